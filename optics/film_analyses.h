// The two automatic analyses that give the current layer start values from a
// measured spectrum: the interference analysis (extrema of the transparent
// region -> thickness, n(E=0) and a single-oscillator resonance) and the
// band-edge analysis (absorption edge -> band gap and absorption strength).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class OpticsEvaluation;

inline constexpr const char* kInterferenceNotSpectral =
    "Interferenzanalysen können nur für spektroskopische Messungen durchgeführt werden!";
inline constexpr const char* kInterferenceNoSeries =
    "Für diesen Spektrentyp kann keine Interferenzanalyse durchgeführt werden!";
inline constexpr const char* kInterferenceUnsuitable =
    "Das Spektrum ist nicht zur Interferenzanalyse geeignet!";
inline constexpr const char* kInterferenceNoExtrema = "Keine Extremwerte gefunden!";
inline constexpr const char* kInterferenceOneExtremum =
    "Nur einen Extremwert gefunden: keine Analyse möglich!";
inline constexpr const char* kBandEdgeNoTransmission =
    "Die Bandkantenanalyse kann derzeit nur an Transmissionsdaten durchgeführt werden!";
inline constexpr const char* kBandEdgeNoRange = "Kein Bereich geeignet für die Bandkantenanalyse!";

// What the interference analysis found besides what it wrote into the layer.
struct InterferenceFindings {
    // The extrema from the parabola fits: wavenumber (1/cm) and value, in
    // ascending wavenumber; whether the smoothed spectrum rises at the start.
    std::vector<double> positions;
    std::vector<double> values;
    bool risingAtStart = false;
    // The refractive index from the envelope of the largest extremum.
    double envelopeIndex = 0.0;
};

// Extrema of a series from its cumulative sum `cumsum` (n points), smoothed by
// windows of 2 halfWidth + 1 points. list[0] = 1 when the smoothed series rises
// at the start, list[1] the number stored, list[2...] the point index of each
// extremum (at most maxCount of them; the list holds maxCount + 2 entries).
// Returns the number of direction changes found, which may exceed maxCount.
int32_t FindExtrema(const double* cumsum, int32_t n, int32_t halfWidth, int32_t* list,
                    int32_t maxCount);

// The interference analysis with the smallest smoothing width `minFilterWidth`
// (points). On success the current layer gets thickness, n(E=0), resonance
// energy and damping, thickness range 0 and coherence 1, and the text is
// empty; otherwise the text says why and the layer is unchanged.
std::string InterferenceAnalysis(OpticsEvaluation& eval, int32_t minFilterWidth,
                                 InterferenceFindings* findings = nullptr);

// The band-edge analysis of the transmission series: the absorption coefficient
// of the strongly absorbing part of the edge in the strong-absorption
// approximation, a straight line through (alpha E)^(1/exponent) over E. On
// success the current layer gets band gap and absorption strength with its band
// edge on (not in the n alpha E form) and the text is empty; otherwise the text
// says why and the layer is unchanged.
std::string BandEdgeAnalysis(OpticsEvaluation& eval);
