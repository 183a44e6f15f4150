// Reference optical data from the evaluation, and the lists of reference records.
#include "optics/reference_data.h"

#include "core/arrays/arry.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "core/errors/any_error.h"
#include "optics/display_quantities.h"
#include "optics/inversion.h"
#include "optics/layer_model.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_host.h"
#include "optics/optics_model.h"
#include "optics/optics_records.h"
#include "optics/optics_types.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Obtains n and k per point for reference data, from the layer model, from measured optical
// constants or from displayed and measured curves, and lists the references stored in a container.
// The main path takes n from the model, tries to turn a displayed curve directly into k, and falls
// back to inverting the measurements for alpha. Alpha and k are linked by alpha = 4 pi k nu, with
// nu from the abscissa or the fixed wavenumber. Questions and error boxes go through the host.
constexpr char kMultilayerCaption[] = "Referenzdaten berechnen:";
constexpr char kMultilayerQuestion[] =
    "Die Berechnung der Referenzdaten auf der Basis eines Multilayermodells ist nicht "
    "möglich!\nSoll stattdessen - wenig sinnvoll - der Brechungsindex der aktuellen Schicht "
    "verwendet werden?";
constexpr char kAlphaCaption[] = "Fehler beim Berechnen des Absorptionskoeffizienten:";
constexpr char kNoAlpha[] = "Aus den vorliegenden Daten kann Alpha nicht berechnet werden!";

// The result is picked up from eval.index after the computation; a single value there is spread
// over all points.
Values ModelIndex(OpticsEvaluation& eval) {
    ComputeLayerNK(eval, ModelLayerIndex(eval), false);
    return ReadSpread(eval.index, PointCount(eval));
}

} // namespace

std::vector<std::string> ListReferences(xdfile& file) {
    std::vector<std::string> list;
    const int32_t count = file.CountEntries(kXdfOpticsReference);
    for (int32_t i = 0; i < count; ++i) {
        XdfOpticsReferenceRecord record{};
        // Both calls report success as null or 0, so a record that cannot be reached or read is
        // left out of the list.
        if (file.SeekEntry(i, kXdfOpticsReference)) continue;
        if (file.ReadRawCode(&record, sizeof record)) continue;
        list.emplace_back(record.description, strnlen(record.description, kXdfDescriptionSize));
    }
    return list;
}

const char* ListReferences(const char* name, std::vector<std::string>& descriptions) {
    descriptions.clear();
    xdfile file;
    if (const char* error = file.OpenFile(name, false)) return error;
    descriptions = ListReferences(file);
    file.Close(false);
    return nullptr;
}

bool IsReferenceQuantity(int32_t quantity) {
    switch (quantity) {
    case kQtyAlpha:
    case kQtyLogAlpha:
    case kQtyK:
    case kQtyEps1:
    case kQtyEps2:
    case kQtyAlphaE:
    case kQtySqrtAlphaE:
    case kQtyInvAlphaNE:
    case kQtyAlphaE2:
        return true;
    default:
        return false;
    }
}

// Solves the definition of each quantity for k. Returns false, with k untouched, when the quantity
// does not determine k or when d and n do not match the abscissa point for point.
bool ExtinctionFromDisplayed(const OpticsEvaluation& eval, int32_t quantity, const Values& d,
                             const Values& n, Values& k) {
    const Values nu = Wavenumbers(eval);
    if (!IsReferenceQuantity(quantity) || d.size() != nu.size() || n.size() != nu.size())
        return false;
    k.resize(d.size());
    for (size_t i = 0; i < d.size(); ++i) {
        const double w = kFourPi * nu[i];
        // The factor in alpha E = k ew: at nu = 10000 the energy is 1.23981 eV and ew about
        // 155799, so a displayed alpha E of 155799 gives k = 1.
        const double ew = nu[i] * kEnergyPerWavenumber * w;
        switch (quantity) {
        case kQtyK:
            k[i] = d[i];
            break;
        case kQtyEps1:
            k[i] = std::sqrt(n[i] * n[i] - d[i]);
            break;
        case kQtyEps2:
            k[i] = d[i] / (2.0 * n[i]);
            break;
        case kQtyAlphaE:
            k[i] = d[i] / ew;
            break;
        case kQtySqrtAlphaE:
            k[i] = d[i] * d[i] / ew;
            break;
        case kQtyAlphaE2:
            k[i] = std::sqrt(d[i]) / ew;
            break;
        case kQtyInvAlphaNE:
            k[i] = 1.0 / (d[i] * n[i] * ew);
            break;
        default: // Alpha; Log(Alpha) holds alpha shown on a logarithmic axis
            k[i] = d[i] / w;
            break;
        }
    }
    return true;
}

Values ExtinctionFromAlpha(const OpticsEvaluation& eval, const Values& alpha) {
    const Values nu = Wavenumbers(eval);
    Values k = alpha;
    // An alpha longer than the abscissa uses the last wavenumber for the surplus; without any
    // points the values return undivided.
    for (size_t i = 0; i < k.size() && !nu.empty(); ++i)
        k[i] /= kFourPi * nu[std::min(i, nu.size() - 1)];
    return k;
}

void ReferenceFromModel(OpticsEvaluation& eval, int32_t layer, Values& n, Values& k) {
    Arry alpha;
    ComputeLayerAlphaFull(eval, layer, alpha);
    const size_t points = PointCount(eval);
    n = ReadSpread(eval.index, points);
    k = ExtinctionFromAlpha(eval, ReadSpread(alpha, points));
}

void ReferenceFromMeasurements(OpticsEvaluation& eval, Values& n, Values& k) {
    Arry first, second;
    ConvertPairData(eval, 3, first, second);
    n = ReadValues(first);
    k = ReadValues(second);
}

// Inverts T = 2n / (n² + 1), a transparent plate with both faces reflecting: T = 0.8 gives (1 +
// 0.6) / 0.8 = 2. The absolute value keeps the root real for T above 1.
double IndexFromTransmission(double t) {
    return (1.0 + std::sqrt(std::fabs(1.0 - t * t))) / t;
}

// Inverts R = ((n - 1) / (n + 1))² for n above 1: R = 0.04 gives 1.2 / 0.8 = 1.5.
double IndexFromSingleFaceReflection(double r) {
    const double root = std::sqrt(r);
    return (1.0 + root) / (1.0 - root);
}

void ReferenceFromTransparentSpectrum(const Values& series, bool reflection, bool singleFace,
                                      Values& n, Values& k) {
    n.resize(series.size());
    for (size_t i = 0; i < series.size(); ++i) {
        const double v = series[i];
        if (reflection && singleFace) {
            n[i] = IndexFromSingleFaceReflection(v);
        } else {
            // Without absorption T = 1 - R, so a reflection of 0.2 is handled as a transmission of
            // 0.8.
            n[i] = IndexFromTransmission(reflection ? 1.0 - v : v);
        }
    }
    k.assign(series.size(), 0.0);
}

int32_t AlphaFromMeasuredData(OpticsEvaluation& eval, OpticsHost& host, Values& alpha) {
    const int32_t flags = eval.CombinationFlags();
    const int32_t c1 = OpticsDataTypeAt(eval.dataType).category;
    const int32_t c2 = OpticsDataTypeAt(eval.data.dataType2).category;
    if ((flags & kSeriesPaired) && c1 == 9) {
        Values n, k;
        ReferenceFromMeasurements(eval, n, k);
        const Values nu = Wavenumbers(eval);
        alpha = ReadSpread(ToArry(k), nu.size());
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] *= kFourPi * nu[i];
        return kQtyAlpha;
    }
    Arry result;
    int32_t found = -1;
    // By the pairing rules, a pair that gets here is two intensity series in the same ambient,
    // inverted together. Otherwise the first intensity series alone decides.
    if (flags & kSeriesPaired) {
        found = InvertTR(eval, host, kQtyAlpha, result, nullptr);
    } else if (eval.SeriesCount() >= 1 && IsIntensityCategory(c1)) {
        found = InvertSeries(eval, host, kQtyAlpha, result, 0);
    } else if (eval.SeriesCount() >= 2 && IsIntensityCategory(c2)) {
        found = InvertSeries(eval, host, kQtyAlpha, result, 1);
    }
    if (found < 0) return -1;
    alpha = ReadValues(result);
    return kQtyAlpha;
}

bool ReferenceFromData(OpticsEvaluation& eval, OpticsHost& host, int32_t selector, Values& n,
                       Values& k) {
    if (eval.layers.Count() > 1 && !host.AskYesNo(kMultilayerCaption, kMultilayerQuestion))
        return false;
    // Needed before the loop, because Eps1, Eps2 and 1/(a*n*E) can only be solved for k with n at
    // hand.
    n = ModelIndex(eval);
    const int32_t count = std::min(eval.SeriesCount(), 2);
    for (int32_t s = 0; s < count; ++s) {
        const int32_t quantity = QuantityOf(eval, selector, s);
        if (!IsReferenceQuantity(quantity)) continue;
        const Values d = ReadValues(s == 0 ? eval.derived.Y : eval.derived.Z);
        if (!d.empty() && ExtinctionFromDisplayed(eval, quantity, d, n, k)) return true;
        // Only the first suitable series is tried; when its curve is empty or does not fit the
        // abscissa, the measurements are inverted instead.
        break;
    }
    Values alpha;
    try {
        if (AlphaFromMeasuredData(eval, host, alpha) < 0) {
            host.ErrorBox(kAlphaCaption, kNoAlpha);
            return false;
        }
    } catch (const AnyError& e) {
        host.ErrorBox(kAlphaCaption, e.What());
        return false;
    }
    // Computed again because the inversion had eval for writing; n thus matches the state eval is
    // in on return.
    n = ModelIndex(eval);
    k = ExtinctionFromAlpha(eval, alpha);
    return true;
}
