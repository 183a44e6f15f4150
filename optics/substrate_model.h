// The substrate of the optics evaluation: its optical constants over the
// measurement (a constant index without absorption, or a reference interpolated
// at the measured wavenumbers), what a bare substrate would show in every
// display quantity, the two corrections of the measured series (reflection of
// an empty substrate in the reference beam, removal of the substrate's
// absorption) with the per-series flags that say which is chosen and applied,
// and the consistency warnings after the substrate was changed.
#pragma once

#include "optics/optics_values.h"

#include <cstdint>

class Arry;
class OpticsEvaluation;
class OpticsHost;

// Bits of a series' substrate correction flags (OpticsEvaluation::referenceState).
enum SubstrateCorrectionFlag : uint8_t {
    kReflectionCorrectionChosen = 1,
    kReflectionCorrectionApplied = 2,
    kAbsorptionRemovalChosen = 4,
    kAbsorptionRemovalApplied = 8,
};

// From the evaluation's substrate reference (X wavenumber, Y n, Z k), linearly
// interpolated at the measurement's wavenumbers (extrapolated from the end
// segments outside its range): n_s, n_s^2, k_s and the internal transmittance
// x_s = exp(-4 pi k_s nu d / 10), d the substrate thickness in mm. Without
// substrateFromData, or with a reference of fewer than two points, the arrays
// are emptied.
void UpdateSubstrateData(OpticsEvaluation& eval);
// x_s per point: the stored array with substrateFromData (its first value for a
// non-spectral measurement), else 1.
Values SubstrateTransmittanceValues(const OpticsEvaluation& eval, size_t points);

// The substrate's optical constants in display quantity `quantity` (alpha, k,
// eps1, eps2 and the alpha E family). Constant index: zeros, and AnyError
// "log (0)!" for Log(Alpha). Other quantities throw AnyError.
void SubstrateConstants(const OpticsEvaluation& eval, Arry& out, int32_t quantity);
// What a bare substrate shows for series (its ambient index na) in the display
// quantity of `selector` for that series (QuantityOf) into out. Constant index n:
// T = 2 na n / (n^2 + na^2), R = (n - na)^2 / (n^2 + na^2) (the incoherent sum
// over both faces); a reference adds its absorption. False after an error, which
// went to the host's error box.
bool SubstrateModelValues(OpticsEvaluation& eval, OpticsHost& host, int32_t selector,
                          int32_t series, Arry& out);

// Sets or clears a flag bit of series; returns the previous flags.
uint8_t SetCorrectionFlag(OpticsEvaluation& eval, int32_t series, uint8_t bit, bool on);
// 1 when the series' absorption removal is chosen but not applied to the stored
// series (the single-layer transmission then includes x_s), else 0.
int32_t CorrectionState(const OpticsEvaluation& eval, int32_t series);
// The substrate source: 0 the constant index (clears every series' chosen
// absorption removal), otherwise the reference.
void SetSubstrateSource(OpticsEvaluation& eval, int32_t source);

// Multiplies (apply) or divides (take back) the stored series by the bare
// substrate's transmission without absorption (ambient 1 with a constant index)
// and sets or clears the applied bit. Only series of category 0, 1 or 3 are
// touched (true without change for the others). False after an error, shown
// under "Fehler bei Berechnung der Substratkorrektur" or "Fehler bei Rücknahme
// der Substratkorrektur"; series and flags then stay as they were.
bool CorrectSubstrateReflection(OpticsEvaluation& eval, OpticsHost& host, int32_t series,
                                bool apply);
// Divides (apply) or multiplies (take back) the stored series by the
// substrate's transmission and multiplies (divides) it by its transmission
// without absorption; with a constant index the series stays and only the flag
// follows. Errors as above with "... Substratabsorption".
bool RemoveSubstrateAbsorption(OpticsEvaluation& eval, OpticsHost& host, int32_t series,
                               bool apply);
// With a substrate reference: asks whether an absorbing reference shall count
// in single-layer transmission models, and warns when the reference does not
// cover the measured range or the substrate thickness is 0.
void CheckSubstrateData(OpticsEvaluation& eval, OpticsHost& host);
