// OpticsEvaluation, the state of one optics evaluation: the measurement and the
// data derived from it, the sample (ambient, angle, substrate, layers), the model
// and difference curves and the work arrays the computation keeps for its callers.
#pragma once

#include "optics/layer_list.h"
#include "optics/optic_data.h"

#include <cstdint>

// The layer fits' replacement of a layer's computed optical constants: bit 1 of
// `given` replaces n by `n`, bit 2 the absorption coefficient by `alpha`.
struct LayerFitOverride {
    int32_t layer = -1;
    int32_t given = 0;
    Arry n;
    Arry alpha;
};

// Measurement kinds.
enum MeasurementKind : int16_t {
    kMeasureSpectral = 0,
    kMeasureKinetic = 1,
    kMeasureGoniometric = 2,
};

// Substrate modelling modes.
enum SubstrateMode : int16_t {
    kSubstrateIncoherent = 0,
    kSubstrateCoherent = 1,
    kSubstrateNoBackSide = 2,
};

class OpticsEvaluation {
public:
    // A new evaluation: one "Glas" layer, single-layer mode, empty measurement.
    OpticsEvaluation();
    OpticsEvaluation(const OpticsEvaluation&) = delete;
    OpticsEvaluation& operator=(const OpticsEvaluation&) = delete;

    int32_t SeriesCount() const { return data.SeriesCount(); }
    // The series combination flags of the measurement.
    int32_t CombinationFlags() const;

    // 1. Measurement: X abscissa, Y series 1, Z series 2.
    OpticData data;
    // 2. Data type and category of series 1 (series 2: data.dataType2).
    int16_t dataType = 0;
    int16_t category = 0;
    // 3. Derived data: X in the display unit, Y and Z the displayed quantities.
    OpticData derived;
    // 4. Model and difference (data minus model) curves per series; bit 0 / 1: the
    // model of series 1 / 2 is computed.
    Arry model[2];
    Arry difference[2];
    int32_t modelMask = 0;
    // 5. Measurement kind; the light's wavenumber (1/cm) for kinetic and
    // goniometric data; the kinetic scale (1 / largest abscissa).
    int16_t kind = kMeasureSpectral;
    double fixedWavenumber = 2.5;
    double kineticScale = 1.0;
    // 6. Angle of incidence (degrees) and ambient index per series.
    double angle = 0.0;
    double ambient[2] = {1.0, 1.0};
    // 7. Substrate.
    double substrateIndex = 1.52;
    double substrateThickness = 1.0; // mm
    int16_t substrateMode = kSubstrateIncoherent;
    int16_t substrateFromData = 0;
    // n, n^2 and k of the substrate over the abscissa, used with substrateFromData.
    Arry substrateN;
    Arry substrateN2;
    Arry substrateK;
    // The substrate's internal transmittance exp(-4 pi k_s nu d) over the abscissa,
    // with substrateFromData (empty or all 1 without absorption).
    Arry substrateTransmittance;
    // Per series: the substrate correction flags (SubstrateCorrectionFlag bits).
    uint8_t referenceState[2] = {0, 0};
    // 8. Layers; current index -1 is a single-layer evaluation.
    LayerList layers;
    // 9. The evaluation's own reference optical data.
    OptikRef reference;
    // 10. Work arrays: thin-film results per polarisation (first pair, second
    // pair, back side), n and n times wavenumber of the current layer, alpha, and
    // the series of the last computation.
    Arry result1[2];
    Arry result2[2];
    Arry backSide[2];
    Arry index;
    Arry indexWavenumber;
    Arry alpha;
    int32_t lastSeries = 0;
    // k of the layer computed last (layer model).
    Arry extinction;
    // 11. What the layer fits put in place of the computed constants.
    LayerFitOverride fitOverride;
    // 12. Single-layer model: the interface reflectances ambient/film (R1) and
    // film/substrate (R2), the interference strength F, as last prepared, and the
    // thickness step (nm) of the average over a thickness range.
    Arry singleR1;
    Arry singleR2;
    Arry singleF;
    double integrationStep = 12.0;
    // The single-film reflectance coefficients P1..P4, Q1, Q2, S1, S2 of the alpha
    // they were last computed for, and per series the inverse reflectance of the
    // substrate's back surface (1/Rb, with its absorption) over the abscissa.
    Arry filmCoefficients[8];
    Arry inverseBackReflectance[2];
    // The single-layer transmission terms B and D (with the scattering factor
    // squared) and the sine-term coefficient F, as last prepared.
    Arry transmissionB;
    Arry transmissionD;
    Arry transmissionF;
    // 13. 1 - s E over the abscissa for the scattering coefficient s of layer 0;
    // empty when there is no scattering or the measurement is not spectral.
    Arry scatteringFactor;
    // 14. The measured values an inversion runs against, while it runs.
    Arry target[2];
};
