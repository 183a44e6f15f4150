// Taking a loaded measurement into an optics evaluation and changing it there:
// the conversion of abscissa units and measured quantities into the stored form
// (wavenumbers, R, absorption, transmission), the pairing of series that only
// make sense together, the section of the measurement with its smoothing width,
// swapping the two series, renormalising and resampling to equidistant
// abscissa values. No windows: questions go to the OpticsHost.
#pragma once

#include <cstdint>
#include <string>

class Arry;
class DatLdr;
class OpticsEvaluation;
class OpticsHost;

// Data types of measured series (indexes into OpticsDataTypes).
enum MeasuredType : int32_t {
    kTypeTransmission = 0,
    kTypeReflection = 1,
    kTypeR2 = 2,
    kTypeAbsorption = 3,
    kTypeLogAbsorption = 4,
    kTypeExtinction = 5,
    kTypeEps1 = 9,
    kTypeEps2 = 10,
    kTypeN = 11,
    kTypeK = 12,
    kTypePsi = 13,
    kTypeDelta = 14,
};

// The substrate indexes proposed for visible and for infrared measurements.
inline constexpr double kVisibleSubstrateIndex = 1.52;
inline constexpr double kInfraredSubstrateIndex = 3.41;
// Values of R squared at or below 0 are replaced by this before the root.
inline constexpr double kSmallestR2 = 1e-12;

inline constexpr const char* kPairsOnlyText =
    "Diese Art von Messdaten können nur paarweise (n/k, Psi/Delta, Epsilon 1/2) bearbeitet "
    "werden!";
inline constexpr const char* kUnsuitableDataText = "Daten nicht geeignet!";
inline constexpr const char* kUnsuitableSecondText = "2. Datenreihe nicht geeignet!";
inline constexpr const char* kMixedKindsText =
    "Kinetische, goniometrische und spektrale Messungen können nicht gemischt werden!";
inline constexpr const char* kZeroMaximumText = "Skalierung mit Maximum 0 nicht möglich!";
inline constexpr const char* kR2ReplacedText = "Messwerte kleiner/gleich 0 ersetzt durch 1e-12!";
inline constexpr const char* kR2LoadTitle = "R² Messung laden";
inline constexpr const char* kRenormaliseTitle = "Messung renormieren";

// The wavenumber (1/cm) of an abscissa value in a file's unit code (0 1/cm, 1 eV,
// 2 nm, 3 um, 4 eV², 5 Å); other units are returned unchanged. A zero
// wavelength gives an infinite wavenumber, a negative eV² NaN.
double ToWavenumber(double x, int32_t unitCode);
// The abscissa kind of a unit code: 78 wavelengths, 101 energies, 0 others.
int32_t AbscissaKindOfUnit(int32_t unitCode);
// Converts every element of the array's view into wavenumbers.
void ConvertToWavenumbers(Arry& x, int32_t unitCode);
// The stored form of a measured series: R² becomes R (values <= 0 replaced by
// 1e-12 first, with a warning, when the minimum is negative), log(absorption)
// absorption, extinction transmission. Other types are unchanged.
void ConvertSeriesValues(Arry& y, int32_t type, OpticsHost& host);
// The substrate index proposed for a measurement: 3.41 for infrared light (a
// non-spectral one at a photon energy in (0, 0.991848] eV, a spectral one whose
// largest wavenumber is at most 8000 1/cm), else 1.52.
double ProposedSubstrateIndex(int32_t kind, double photonEnergy, double largestWavenumber);

// The smoothing filter width of a newly loaded measurement of `count` points:
// count / 128 with a transmission-like series, else count / 16, at least 3 and
// at most count.
int32_t InitialFilterWidth(int32_t count, bool transmission);
// The width scaled from a section of oldCount points to one of newCount points,
// at least 3 and at most newCount.
int32_t ScaledFilterWidth(int32_t width, int32_t newCount, int32_t oldCount);

// The section of the measurement: start, count and step over the abscissa.
struct MeasurementSection {
    uint32_t start = 0;
    uint32_t count = 0;
    uint32_t step = 1;
};

// What the optics window keeps about its measurement beside the evaluation.
struct MeasurementState {
    MeasurementSection section;
    int32_t filterWidth = 3;
    std::string caption[2];
    // The file unit code of the last raw load and its abscissa kind.
    int32_t unitCode = 0;
    int32_t abscissaKind = 0;
    // -1: resample to equidistant abscissa values when taken.
    int32_t resampling = 0;
};

// The section as the full range of the measured abscissa.
MeasurementSection FullSection(const OpticsEvaluation& eval);
// Applies the section to X and both series and scales the filter width by the
// new section's size.
void ApplySection(OpticsEvaluation& eval, MeasurementState& state,
                  const MeasurementSection& section);

// Takes a raw measurement (unit conversion) or a second series from the loader
// record into the evaluation. The record's loadMode 2 adds its first series as
// series 2 of an existing measurement; otherwise its series replace the
// measurement. False with the record's message set when the data cannot be
// taken; the evaluation is unchanged then.
bool TakeMeasurement(OpticsEvaluation& eval, MeasurementState& state, DatLdr& record,
                     OpticsHost& host);

// Exchanges series 1 and 2 with their types, model, difference and substrate
// arrays, ambient indexes, reference states and captions. False with fewer
// than two series.
bool SwapSeries(OpticsEvaluation& eval, MeasurementState& state);

// Asks for the new maximum of every series whose maximum within the section is
// not 0 and scales the whole series by new / old. The number of series scaled;
// -1 when no series has a maximum other than 0 (the error went to the host).
int32_t Renormalise(OpticsEvaluation& eval, MeasurementState& state, OpticsHost& host);

// Resamples X and the series to as many equidistant abscissa values; with
// `keepSectionOnly` only the section's points are kept. The section becomes the
// full new range.
void ResampleEquidistant(OpticsEvaluation& eval, MeasurementState& state, bool keepSectionOnly);
