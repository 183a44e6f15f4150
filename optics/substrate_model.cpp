// The substrate model and the substrate corrections of the measured series.
#include "optics/substrate_model.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "optics/display_quantities.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_host.h"
#include "optics/optics_model.h"
#include "optics/optics_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr char kLogZero[] = "log (0)!";
constexpr char kConstantsNotImplemented[] =
    "Die Modellierung dieser Datenform für Substrate ist noch nicht implementiert!";
constexpr char kQuantityNotImplemented[] =
    "Die Modellierung dieser Datenform ist für Substrate noch nicht implementiert!";
constexpr char kModelCaption[] = "Fehler bei der Substrat-Modellierung!";
constexpr char kReflectionApplyCaption[] = "Fehler bei Berechnung der Substratkorrektur";
constexpr char kReflectionTakeBackCaption[] = "Fehler bei Rücknahme der Substratkorrektur";
constexpr char kAbsorptionApplyCaption[] = "Fehler bei Berechnung der Substratabsorption";
constexpr char kAbsorptionTakeBackCaption[] = "Fehler bei Rücknahme der Substratabsorption";
constexpr char kAbsorptionQuestionCaption[] = "Substratkorrektur";
constexpr char kAbsorptionQuestion[] =
    "Die Substratabsorption wird bei Singlelayer-Transmissionsauswertungen\n"
    "nur näherungsweise berücksichtigt. Dies kann besonders\n"
    "bei hochbrechenden Substraten zu merklichen Fehlern führen!\n"
    "Soll die Substratabsorption trotzdem bei der Modellierung berücksichtigt werden?";
// Takes four doubles in eV, in the order reference minimum, reference maximum, data minimum, data
// maximum. CheckSubstrateData formats it into a 512-byte buffer, and snprintf cuts off what does
// not fit.
constexpr char kRangeWarning[] =
    "Der Bereich, für den Substratreferenzdaten vorliegen (%.2g .. %.2g eV),\n"
    "deckt den Datenbereich (%.2g .. %.2g eV) nicht vollständig ab!\n"
    "Für den nicht abgedeckten Spektralbereich werden die vorliegenden Daten "
    "extrapoliert.\n";
constexpr char kZeroThicknessWarning[] =
    "\nWarnung:\nDie Substratdicke wurde mit 0 angegeben - dies kann zu unerwünschten "
    "Effekten führen!";
constexpr char kWarningCaption[] = "Substratdaten - Achtung:";

// mm to cm, and the 4 pi of alpha = 4 pi k nu.
constexpr double kMmToCm = 0.1;

// Selects between the two substrate descriptions used below: one real index, substrateIndex, for
// all points, or n, k and internal transmittance taken from reference data.
bool HasReference(const OpticsEvaluation& eval) {
    return eval.substrateFromData != 0;
}

// Anything that is not one-dimensional also counts as empty, so callers may read element 0 once
// this returns false.
bool SubstrateEmpty(const Arry& a) {
    return a.NumDims() != 1 || a.Length() == 0;
}

// Linear interpolation of (x, y) at t; x ascending with at least two points.
// Outside the range the end segments are extended.
double Interpolate(const Values& x, const Values& y, double t) {
    const auto upper = std::upper_bound(x.begin(), x.end(), t);
    size_t i = static_cast<size_t>(upper - x.begin());
    // Keeps a full segment i-1..i at both ends. With x = {1, 2, 4} and y = {10, 20, 40}, t = 3
    // gives 30; t = 5 finds the end, is clamped to i = 2 and gives 20 + 20 * 3 / 2 = 50. Fewer
    // than two points would leave no valid clamp range, which UpdateSubstrateData rules out
    // beforehand.
    i = std::clamp<size_t>(i, 1, x.size() - 1);
    const double x0 = x[i - 1], x1 = x[i];
    // Inside the range upper_bound ensures x0 <= t < x1, so equal abscissae can meet here only in
    // a clamped end segment, where the slope would divide by zero.
    if (x1 == x0) return y[i];
    return y[i - 1] + (y[i] - y[i - 1]) * (t - x0) / (x1 - x0);
}

struct SubstrateValues {
    Values n, k, xs;
};

SubstrateValues Substrate(const OpticsEvaluation& eval, size_t points) {
    return {SubstrateIndexValues(eval, points), SubstrateKValues(eval, points),
            SubstrateTransmittanceValues(eval, points)};
}

// Fresnel reflectance at normal incidence of one boundary between the ambient na and n + ik. For n
// = 1.5, k = 0, na = 1 it is 0.25 / 6.25 = 0.04.
double SingleFaceReflectance(double n, double k, double na) {
    return ((n - na) * (n - na) + k * k) / ((n + na) * (n + na) + k * k);
}

// Transmittance of the bare substrate with the multiple reflections between its two faces summed
// as intensities, without interference.
Values TransmissionValues(const OpticsEvaluation& eval, size_t points, double na) {
    if (!HasReference(eval)) {
        const double n = eval.substrateIndex;
        // Equals (1 - R) / (1 + R) for a face reflectance R without absorption: n = 1.5 in air
        // gives 3 / 3.25 = 0.923.
        return Values(points, 2.0 * na * n / (n * n + na * na));
    }
    const SubstrateValues s = Substrate(eval, points);
    Values t(points);
    for (size_t i = 0; i < points; ++i) {
        const double n = s.n[i], k = s.k[i], x = s.xs[i];
        const double plus = (na + n) * (na + n) + k * k;
        const double minus = (na - n) * (na - n) + k * k;
        // This is (1 - R)^2 (1 + k^2/n^2) x / (1 - R^2 x^2) with R = minus / plus, multiplied out
        // by plus^2. For n = 1.5, k = 0, x = 1 it gives 36 / 39 = 0.923, the same as the
        // constant-index formula.
        t[i] = 16.0 * na * na * (n * n + k * k) * x / (plus * plus - minus * minus * x * x);
    }
    return t;
}

// Uses n alone and leaves out k and the internal transmittance, so its ratio to TransmissionValues
// is the pure absorption loss. Without reference data the two are identical.
Values TransmissionNoAbsorptionValues(const OpticsEvaluation& eval, size_t points, double na) {
    if (!HasReference(eval)) return TransmissionValues(eval, points, na);
    Values t = SubstrateIndexValues(eval, points);
    for (double& n : t)
        n = 2.0 * na * n / (n * n + na * na);
    return t;
}

// Works in place: t enters as the result of TransmissionValues for the same na and leaves as the
// reflectance. Callers that still need the transmittance must keep a copy.
void ReflectionFromTransmissionValues(const OpticsEvaluation& eval, Values& t, double na) {
    if (!HasReference(eval)) {
        // Without absorption, what is not transmitted is reflected.
        for (double& v : t)
            v = 1.0 - v;
        return;
    }
    // The reflectance is the front face's R plus the light returned from the back face, R * T * x.
    // For n = 1.5 without absorption this is 1.923 * 0.04 = 0.077, which matches 1 - 0.923.
    const SubstrateValues s = Substrate(eval, t.size());
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = (1.0 + t[i] * s.xs[i]) * SingleFaceReflectance(s.n[i], s.k[i], na);
}

Values ReflectionValues(const OpticsEvaluation& eval, size_t points, double na) {
    if (!HasReference(eval)) {
        const double n = eval.substrateIndex;
        // The closed form of 1 - 2 na n / (n^2 + na^2); n = 1.5 in air gives 0.25 / 3.25 = 0.077.
        return Values(points, (n - na) * (n - na) / (n * n + na * na));
    }
    Values r = TransmissionValues(eval, points, na);
    ReflectionFromTransmissionValues(eval, r, na);
    return r;
}

int32_t CategoryOf(const OpticsEvaluation& eval, int32_t series) {
    return OpticsDataTypeAt(series == 0 ? eval.dataType : eval.data.dataType2).category;
}

Arry& SeriesData(OpticsEvaluation& eval, int32_t series) {
    return series == 0 ? eval.data.Y : eval.data.Z;
}

// The range test comes first because series then indexes the per-series data. The correction
// functions treat false as nothing to do and report success without setting a flag.
bool Correctable(const OpticsEvaluation& eval, int32_t series) {
    if (series < 0 || series > 1 || series >= eval.SeriesCount()) return false;
    return IsIntensityCategory(CategoryOf(eval, series));
}

// series = series * f (or / f when `divide`); the series stays unchanged when
// anything fails.
void ScaleSeries(OpticsEvaluation& eval, int32_t series, const Values& f, bool divide) {
    Arry& data = SeriesData(eval, series);
    Values v = ReadArray(data, f.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = divide ? v[i] / f[i] : v[i] * f[i];
    // The series is written only after the whole product has been computed in the copy.
    WriteArray(data, v);
}

} // namespace

// Resamples the reference data onto the wavenumbers of the measurement and stores the results in
// eval. They are snapshots, so this has to run again after a change of the reference, the
// thickness, the source or the measured abscissa.
void UpdateSubstrateData(OpticsEvaluation& eval) {
    const OptikRef& ref = eval.reference;
    const Values rx = ReadValues(ref.X);
    const Values rn = ReadValues(ref.Y);
    Values rk = ReadValues(ref.Z);
    // Interpolation needs two points and an n for each abscissa. Otherwise all four derived arrays
    // are cleared together so that no stale ones remain.
    if (!HasReference(eval) || rx.size() < 2 || rn.size() != rx.size()) {
        eval.substrateN.Reset();
        eval.substrateN2.Reset();
        eval.substrateK.Reset();
        eval.substrateTransmittance.Reset();
        return;
    }
    // A reference without a matching k column counts as non-absorbing, which makes the internal
    // transmittance 1 throughout.
    if (rk.size() != rx.size()) rk.assign(rx.size(), 0.0);
    const Values nu = Wavenumbers(eval);
    Values n(nu.size()), n2(nu.size()), k(nu.size()), xs(nu.size());
    const double d = eval.substrateThickness * kMmToCm;
    for (size_t i = 0; i < nu.size(); ++i) {
        n[i] = Interpolate(rx, rn, nu[i]);
        k[i] = Interpolate(rx, rk, nu[i]);
        n2[i] = n[i] * n[i];
        // Beer-Lambert loss of a single pass, with nu in 1/cm and d in cm. For k = 1e-5, nu =
        // 10000 and a thickness of 1 mm, alpha is 1.257 per cm and the result exp(-0.1257) =
        // 0.882.
        xs[i] = std::exp(-kFourPi * k[i] * nu[i] * d);
    }
    WriteArray(eval.substrateN, n);
    WriteArray(eval.substrateN2, n2);
    WriteArray(eval.substrateK, k);
    WriteArray(eval.substrateTransmittance, xs);
}

Values SubstrateTransmittanceValues(const OpticsEvaluation& eval, size_t points) {
    const Arry& xs = eval.substrateTransmittance;
    if (!HasReference(eval) || SubstrateEmpty(xs)) return Values(points, 1.0);
    // Outside spectral measurements the first value stands for all points.
    if (eval.kind != kMeasureSpectral) return Values(points, xs.Value1D(0));
    return ReadArray(xs, points);
}

// Derives absorption and dielectric quantities from n and k. Failures are thrown as AnyError;
// SubstrateModelValues turns them into a message box.
void SubstrateConstants(const OpticsEvaluation& eval, Arry& out, int32_t quantity) {
    const bool known = quantity == kQtyAlpha || quantity == kQtyLogAlpha ||
                       (quantity >= kQtyK && quantity <= kQtyEps2) ||
                       (quantity >= kQtyAlphaE && quantity <= kQtyInvAlphaNE) ||
                       quantity == kQtyAlphaE2;
    if (!known) throw AnyError(kConstantsNotImplemented);
    const size_t points = PointCount(eval);
    if (!HasReference(eval)) {
        // Without reference data alpha is zero and has no place on a logarithmic axis.
        if (quantity == kQtyLogAlpha) throw AnyError(kLogZero);
        WriteArray(out, Values(points, 0.0));
        return;
    }
    const Values nu = Wavenumbers(eval);
    const Values n = SubstrateIndexValues(eval, points);
    Values v = SubstrateKValues(eval, points);
    for (size_t i = 0; i < points; ++i) {
        // v holds k on entry and is overwritten with the result, so k is saved first.
        const double k = v[i];
        const double alpha = k * kFourPi * nu[i];
        // Alpha times photon energy in eV: at nu = 10000 the energy is about 1.24 eV, so alpha =
        // 100 gives about 124.
        const double ae = alpha * nu[i] * kEnergyPerWavenumber;
        switch (quantity) {
        case kQtyK:
            break;
        case kQtyEps1:
            // Real part of (n + ik)^2; with n = 3 and k = 1 it is 8, and the imaginary part below
            // is 6.
            v[i] = n[i] * n[i] - k * k;
            break;
        case kQtyEps2:
            v[i] = 2.0 * n[i] * k;
            break;
        case kQtyAlphaE:
            v[i] = ae;
            break;
        case kQtySqrtAlphaE:
            v[i] = std::sqrt(ae);
            break;
        case kQtyAlphaE2:
            v[i] = ae * ae;
            break;
        case kQtyInvAlphaNE:
            v[i] = 1.0 / (ae * n[i]);
            break;
        // For kQtyLogAlpha the linear alpha is returned; no logarithm is taken here.
        default: // alpha, also shown on a logarithmic axis
            v[i] = alpha;
            break;
        }
    }
    WriteArray(out, v);
}

// Computes what the bare substrate would show for the selected quantity. An AnyError ends in an
// error box and false; other exceptions pass through to the caller.
bool SubstrateModelValues(OpticsEvaluation& eval, OpticsHost& host, int32_t selector,
                          int32_t series, Arry& out) {
    const int32_t quantity = QuantityOf(eval, selector, series);
    try {
        const double na = eval.ambient[series != 0 ? 1 : 0];
        const size_t points = PointCount(eval);
        Values v;
        switch (quantity) {
        case kQtyExt:
            v = TransmissionValues(eval, points, na);
            for (double& t : v)
                t = -std::log10(t);
            break;
        case kQtyAbs:
        case kQtyLogAbs: {
            // A constant real index absorbs nothing, so the result is set to exactly zero without
            // rounding residue from 1 - T - R.
            if (!HasReference(eval)) {
                v.assign(points, 0.0);
                break;
            }
            v = TransmissionValues(eval, points, na);
            // The copy is needed because the conversion overwrites its argument while T still
            // enters the difference below.
            Values r = v;
            ReflectionFromTransmissionValues(eval, r, na);
            for (size_t i = 0; i < points; ++i)
                v[i] = 1.0 - v[i] - r[i];
            break;
        }
        case kQtyRfl:
            v = ReflectionValues(eval, points, na);
            break;
        case kQtyTrn:
            v = TransmissionValues(eval, points, na);
            break;
        case kQtyMeasuredIndex:
            v = SubstrateIndexValues(eval, points);
            break;
        case kQtyR2:
            v = ReflectionValues(eval, points, na);
            for (double& r : v)
                r *= r;
            break;
        // With a constant index 1 - R equals T, so this logarithm is zero apart from rounding.
        case kQtyLnRT: {
            v = ReflectionValues(eval, points, na);
            const Values t = TransmissionValues(eval, points, na);
            for (size_t i = 0; i < points; ++i)
                v[i] = std::log((1.0 - v[i]) / t[i]);
            break;
        }
        case kQtyIndex:
        case kQtyPhase:
        case kQtyIntensity:
        case kQtySignal:
            throw AnyError(kQuantityNotImplemented);
        default:
            // Quantities inside the range that have no case above go to SubstrateConstants, which
            // throws for those it does not know; the catch below reports that too.
            if (quantity < kQtyAlpha || quantity > kQtyLnRT)
                throw AnyError(kQuantityNotImplemented);
            SubstrateConstants(eval, out, quantity);
            SpreadSingleValue(eval, out);
            return true;
        }
        WriteArray(out, v);
        SpreadSingleValue(eval, out);
        return true;
    } catch (const AnyError& e) {
        host.ErrorBox(kModelCaption, e.What());
    }
    return false;
}

// Changes only the flag, never the data, and returns the whole previous flag byte rather than the
// single bit. Clearing bit 4 in flags 5 leaves 1 and returns 5.
uint8_t SetCorrectionFlag(OpticsEvaluation& eval, int32_t series, uint8_t bit, bool on) {
    uint8_t& flags = eval.referenceState[series != 0 ? 1 : 0];
    const uint8_t previous = flags;
    flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
    return previous;
}

// Returns 1 while the absorption removal is chosen but not yet applied to the data, otherwise 0.
int32_t CorrectionState(const OpticsEvaluation& eval, int32_t series) {
    const uint8_t flags = eval.referenceState[series != 0 ? 1 : 0];
    return (flags & kAbsorptionRemovalChosen) && !(flags & kAbsorptionRemovalApplied) ? 1 : 0;
}

// Going back to the constant index withdraws the choice of absorption removal for both series. The
// applied bits stay, since the series themselves are not rescaled here.
void SetSubstrateSource(OpticsEvaluation& eval, int32_t source) {
    eval.substrateFromData = static_cast<int16_t>(source != 0 ? 1 : 0);
    if (source != 0) return;
    for (uint8_t& flags : eval.referenceState)
        flags = static_cast<uint8_t>(flags & ~kAbsorptionRemovalChosen);
}

bool CorrectSubstrateReflection(OpticsEvaluation& eval, OpticsHost& host, int32_t series,
                                bool apply) {
    if (!Correctable(eval, series)) return true;
    try {
        const size_t points = PointCount(eval);
        // An empty substrate in the reference beam sits in air.
        const double na = HasReference(eval) ? eval.ambient[series] : 1.0;
        // Applying multiplies by the loss-free transmittance, taking back divides by it: a reading
        // of 0.5 on n = 1.5 in air becomes 0.46. Taking back restores the data only if index,
        // source and ambient are unchanged. The applied flag is not consulted, so callers must
        // alternate the two directions.
        ScaleSeries(eval, series, TransmissionNoAbsorptionValues(eval, points, na), !apply);
        // Set only after the scaling succeeded, so that flag and data stay in step when an error
        // is thrown.
        SetCorrectionFlag(eval, series, kReflectionCorrectionApplied, apply);
        return true;
    } catch (const AnyError& e) {
        host.ErrorBox(apply ? kReflectionApplyCaption : kReflectionTakeBackCaption, e.What());
    }
    return false;
}

bool RemoveSubstrateAbsorption(OpticsEvaluation& eval, OpticsHost& host, int32_t series,
                               bool apply) {
    if (!Correctable(eval, series)) return true;
    try {
        // Without reference data the factor would be 1, so only the flag changes.
        if (HasReference(eval)) {
            const size_t points = PointCount(eval);
            const double na = eval.ambient[series];
            const Values t = TransmissionValues(eval, points, na);
            // The factor is loss-free over real transmittance. For n = 1.5 in air with an internal
            // transmittance of 0.882 it is 0.923 / 0.814 = 1.134, which lifts a reading of 0.5 to
            // 0.567.
            Values f = TransmissionNoAbsorptionValues(eval, points, na);
            for (size_t i = 0; i < points; ++i)
                f[i] /= t[i];
            ScaleSeries(eval, series, f, !apply);
        }
        SetCorrectionFlag(eval, series, kAbsorptionRemovalApplied, apply);
        return true;
    } catch (const AnyError& e) {
        host.ErrorBox(apply ? kAbsorptionApplyCaption : kAbsorptionTakeBackCaption, e.What());
    }
    return false;
}

// Settles the choice of absorption removal for each series, then collects the warnings about range
// and thickness into one message.
void CheckSubstrateData(OpticsEvaluation& eval, OpticsHost& host) {
    if (!HasReference(eval)) return;
    const Values rk = ReadValues(eval.reference.Z);
    const bool absorbing = std::any_of(rk.begin(), rk.end(), [](double k) { return k > 0.0; });
    const int32_t count = std::min(eval.SeriesCount(), 2);
    for (int32_t s = 0; s < count; ++s) {
        const uint8_t flags = eval.referenceState[s];
        // A removal already applied, or a stack that is not a single layer, keeps its present
        // choice.
        if ((flags & kAbsorptionRemovalApplied) || !eval.layers.IsSingleLayer()) continue;
        const bool ask =
            CategoryOf(eval, s) == 0 && !(flags & kReflectionCorrectionApplied) && absorbing;
        // The question appears only when ask is true. In the other cases yes is false and the call
        // below clears an earlier choice.
        const bool yes = ask && host.AskYesNo(kAbsorptionQuestionCaption, kAbsorptionQuestion);
        SetCorrectionFlag(eval, s, kAbsorptionRemovalChosen, yes);
    }
    const Values nu = Wavenumbers(eval);
    const Values rx = ReadValues(eval.reference.X);
    std::string text;
    if (!nu.empty() && !rx.empty()) {
        const auto [dataMin, dataMax] = std::minmax_element(nu.begin(), nu.end());
        const auto [refMin, refMax] = std::minmax_element(rx.begin(), rx.end());
        // Warns when the data extend past the reference at either end, where Interpolate continues
        // the end segments. A reference of 1.0 to 3.0 eV with data from 0.8 to 2.5 eV triggers it.
        if (*refMin > *dataMin || *refMax < *dataMax) {
            char buffer[512];
            std::snprintf(buffer, sizeof buffer, kRangeWarning, *refMin * kEnergyPerWavenumber,
                          *refMax * kEnergyPerWavenumber, *dataMin * kEnergyPerWavenumber,
                          *dataMax * kEnergyPerWavenumber);
            text = buffer;
        }
    }
    // With zero thickness the exponent in UpdateSubstrateData vanishes, so k no longer reduces the
    // internal transmittance.
    if (eval.substrateThickness == 0.0) text += kZeroThicknessWarning;
    if (!text.empty()) host.Warning(kWarningCaption, text.c_str());
}
