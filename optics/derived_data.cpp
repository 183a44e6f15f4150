// The derived data of the optics evaluation: measured series converted into the
// displayed quantity.
#include "optics/derived_data.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "optics/display_quantities.h"
#include "optics/inversion.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_host.h"
#include "optics/optics_model.h"
#include "optics/optics_types.h"
#include "optics/single_layer.h"

#include <cmath>
#include <complex>
#include <cstdio>

namespace {

using cd = std::complex<double>;

// Turns the measured series into the displayed quantity and writes it to derived.Y and derived.Z.
// ComputeDerived decides whether one series or both are filled in a single run and hands the work
// to a Derivation object. A complete measured pair goes through optical constants point by point
// or through InvertPair; other data are copied, combined through T + R + A = 1, or inverted with
// the layer model. The result is the quantity's number, or a negative value on failure.
constexpr char kComputeError[] = "Fehler bei der Berechnung der Daten!";
constexpr char kNotFromPair[] = "Diese Größe kann nicht aus Psi/Delta berechnet werden";
constexpr char kTitle[] = "Datenberechnung";
constexpr char kAmbientWarning[] =
    "Achtung: Die für die Berechnung der Daten verwendeten Messungen wurden bei\n"
    "unterschiedlichem Umgebungsbrechungsindex durchgeführt!";
// The argument order is fixed: first the 1-based number of the measurement to convert as an int,
// then the target ambient index as a double.
constexpr char kAmbientQuestion[] =
    "Achtung: Die für die Berechnung der Daten verwendeten Messungen wurden bei\n"
    "unterschiedlichem Umgebungsbrechungsindex durchgeführt!\n"
    "Soll die %d. Messung näherungsweise auf den Brechungsindex %.2f umgerechnet werden?";
constexpr char kConversionFailed[] = "Fehler bei der Umrechnung des Umgebungsbrechungsindex!";
constexpr char kConversionTitle[] = "Fehler bei der Umrechnung des Umgebungsbrechungsindex:";
constexpr char kNoTransmissionConversion[] =
    "Die Umrechnung der Transmission ist noch nicht implementiert!";

// ComputeShownSeries compares with the literal -2 to drop a series without a message, so this
// value must stay in step with it and distinct from -1.
constexpr int32_t kCannot = -2;

int32_t TypeOf(const OpticsEvaluation& eval, int32_t series) {
    return series == 0 ? eval.dataType : eval.data.dataType2;
}

int32_t CategoryOf(const OpticsEvaluation& eval, int32_t series) {
    return OpticsDataTypeAt(TypeOf(eval, series)).category;
}

const Arry& Measured(const OpticsEvaluation& eval, int32_t series) {
    return series == 0 ? eval.data.Y : eval.data.Z;
}

// kQtyRs and kQtyRp are left out: they cannot be read off psi and delta directly and go through
// the optical constants instead.
bool IsPsiFamily(int32_t q) {
    return q == kQtyPsi || q == kQtyDelta || q == kQtyTanPsi || q == kQtyCosDelta ||
           q == kQtyDelta2;
}

// Extinction is shown from the stored transmission, R^2 from the stored
// reflection.
void FinalConversion(Arry& a, int32_t q) {
    // Other quantities stay untouched. A transmission of 0.1 becomes an extinction of 1, a
    // reflection of 0.2 becomes 0.04.
    if (q != kQtyExt && q != kQtyR2) return;
    Values v = ReadValues(a);
    for (double& x : v)
        x = q == kQtyExt ? -std::log10(x) : x * x;
    WriteArray(a, v);
}

// One computation for series b. s refers to the derived array of b and o to the other one, so
// results go straight into the evaluation, which has to outlive this object.
class Derivation {
public:
    Derivation(OpticsEvaluation& eval, const OpticsDisplay& display, OpticsHost& host,
               int32_t selector, int32_t b, bool pairComputation)
        : eval(eval), display(display), host(host), selector(selector), b(b), pair(pairComputation),
          s(b == 0 ? eval.derived.Y : eval.derived.Z), o(b == 0 ? eval.derived.Z : eval.derived.Y) {
        q = ComputedQuantity(QuantityOf(eval, selector, b));
        q2 = pair ? ComputedQuantity(QuantityOf(eval, selector, 1 - b)) : 0;
    }

    int32_t Run() {
        // Equality is meant here, not a bit test: a paired flag with further bits set takes
        // SingleBranch, which tests the bit by itself.
        if (PairAnalysis(eval) == kSeriesPaired) return PairBranch();
        return SingleBranch();
    }

    int32_t q = 0;
    int32_t q2 = 0;

private:
    bool SecondShown() const { return (display.shownMask & 2) != 0; }

    void AlphaToKIfSecondIsK() {
        if (q2 == kQtyK && pair && SecondShown()) AlphaToK(eval, o);
    }

    // --- A complete measured pair.
    int32_t PairBranch() {
        const size_t points = PointCount(eval);
        const Values y = ReadArray(eval.data.Y, points);
        const Values z = ReadArray(eval.data.Z, points);
        // The first series' type alone picks the reading of y and z: 2 takes them as psi and
        // delta, 3 as n and k, 1 as real and imaginary part of epsilon.
        const int32_t kind = eval.dataType == 13 || eval.dataType == 14   ? 2
                             : eval.dataType == 11 || eval.dataType == 12 ? 3
                                                                          : 1;
        // If only one of two outputs could be copied, the method goes on and the later steps write
        // both again.
        if (selector <= 0 && CopiedEpsilon()) return q;
        if (IsPsiFamily(q) && kind == 2) {
            WriteArray(s, PsiDeltaOutput(q, y, z));
            if (pair) WriteArray(o, PsiDeltaOutput(q2, y, z));
            return q;
        }
        // A positive selector asks for a layer property, which needs the model inversion; the two
        // reflection quantities are excepted since they follow from the constants in the loop
        // below.
        if (selector > 0 && selector != kQtyRfl && selector != kQtyR2) {
            const int32_t r = InvertPair(eval, host, q, s, pair ? &o : nullptr);
            if (r < 0) {
                host.ErrorBox(kComputeError, kNotFromPair);
                return -1;
            }
            AlphaToKIfSecondIsK();
            return q;
        }
        const double phi = IncidenceAngleForPairs(eval);
        const double n0 = eval.ambient[b];
        // The tangential component n0 * sin(phi) is the same in each medium (Snell's law), so the
        // formulas need no refraction angle.
        const double w = n0 * std::sin(phi);
        const Values nu = Wavenumbers(eval);
        Values first(points), second(points);
        for (size_t i = 0; i < points; ++i) {
            cd eps, N;
            if (kind == 2) {
                eps = PseudoEpsilon(y[i], z[i], phi, n0);
                N = std::sqrt(eps);
            } else if (kind == 3) {
                N = cd(y[i], z[i]);
                eps = N * N;
            } else {
                eps = cd(y[i], z[i]);
                N = std::sqrt(eps);
            }
            if (!PointFromConstants(eps, N, n0, w, phi, nu[i], first[i], second[i])) {
                host.ErrorBox(kComputeError, kNotFromPair);
                return -1;
            }
        }
        // Final is not called on this path, so conversions such as the square for kQtyR2 are done
        // in PointFromConstants.
        WriteArray(s, first);
        if (pair) WriteArray(o, second);
        return q;
    }

    // Outputs whose quantity is eps1 (eps2) and whose own series is measured as
    // eps1 (eps2) are copies; true when every output was so filled.
    bool CopiedEpsilon() {
        auto copy = [&](int32_t quantity, int32_t series, Arry& out) {
            const int32_t type = TypeOf(eval, series);
            if (!((quantity == kQtyEps1 && type == 9) || (quantity == kQtyEps2 && type == 10)))
                return false;
            AssignOrCopy(out, Measured(eval, series));
            return true;
        };
        const bool own = copy(q, b, s);
        const bool other = pair ? copy(q2, 1 - b, o) : true;
        return own && other;
    }

    static Values PsiDeltaOutput(int32_t quantity, const Values& psi, const Values& delta) {
        Values v(psi.size());
        for (size_t i = 0; i < v.size(); ++i) {
            switch (quantity) {
            case kQtyPsi:
                v[i] = psi[i];
                break;
            case kQtyTanPsi:
                v[i] = std::tan(psi[i] * kDegToRad);
                break;
            case kQtyCosDelta:
                v[i] = std::cos(delta[i] * kDegToRad);
                break;
            case kQtyDelta2:
                v[i] = WrapAngleAbove180(delta[i]);
                break;
            default:
                v[i] = delta[i];
                break;
            }
        }
        return v;
    }

    // One point of s (first) and o (second) from the optical constants.
    bool PointFromConstants(cd eps, cd N, double n0, double w, double phi, double nu, double& first,
                            double& second) const {
        switch (q) {
        case kQtyPsi:
        case kQtyDelta:
        case kQtyTanPsi:
        case kQtyCosDelta:
        case kQtyDelta2: {
            // rho is the ratio r_p / r_s of a bulk sample, with numerator and denominator divided
            // by n0 * sin(phi) * tan(phi).
            const cd X = std::sqrt(eps / (w * w) - 1.0) / std::tan(phi);
            const cd rho = (1.0 - X) / (1.0 + X);
            first = EllipsometricValue(q, rho);
            second = EllipsometricValue(q2, rho);
            return true;
        }
        case kQtyRfl:
        case kQtyR2: {
            // std::norm is the squared magnitude, so this is the reflectance at normal incidence:
            // N = 1.5 against n0 = 1 gives (0.5 / 2.5)^2 = 0.04, and 0.0016 for kQtyR2.
            const double r = std::norm((N - n0) / (N + n0));
            first = q == kQtyR2 ? r * r : r;
            return true;
        }
        case kQtyK:
            first = N.imag();
            second = N.real();
            return true;
        case kQtyEps1:
            first = eps.real();
            second = eps.imag();
            return true;
        case kQtyEps2:
            first = eps.imag();
            return true;
        case kQtyMeasuredIndex:
            first = N.real();
            // The first form is alpha = 4 * pi * k * nu with nu in 1/cm: k = 0.01 at nu = 10000
            // gives about 1257 1/cm.
            second = selector == -5 || selector == 1000 ? N.imag() * kFourPi * nu : N.imag();
            return true;
        case kQtyAlphaE:
        case kQtySqrtAlphaE:
        case kQtyInvAlphaNE:
        case kQtyAlphaE2: {
            const double n = N.real();
            // One factor nu turns k into alpha, the second, with kEnergyPerWavenumber, multiplies
            // by the photon energy.
            const double ae = kFourPi * N.imag() * nu * nu * kEnergyPerWavenumber;
            second = n;
            first = q == kQtyAlphaE2      ? ae * ae
                    : q == kQtySqrtAlphaE ? std::sqrt(ae)
                    : q == kQtyInvAlphaNE ? 1.0 / (ae * n)
                                          : ae;
            return true;
        }
        case kQtyRs:
        case kQtyRp: {
            // Snell's law in the sample: sin(theta) = w / N, hence cos^2(theta) = 1 - w^2 / eps,
            // which is complex for an absorbing sample.
            const cd cosTheta = std::sqrt(1.0 - w * w / eps);
            const double cosPhi = std::cos(phi);
            const cd a = cosPhi / n0;
            const double rp = std::norm((N * a - cosTheta) / (N * a + cosTheta));
            const double rs =
                std::norm((n0 * cosPhi - N * cosTheta) / (n0 * cosPhi + N * cosTheta));
            first = q == kQtyRs ? rs : rp;
            second = q == kQtyRs ? rp : rs;
            return true;
        }
        default:
            return false;
        }
    }

    static double EllipsometricValue(int32_t quantity, cd rho) {
        switch (quantity) {
        case kQtyPsi:
            return std::atan(std::abs(rho)) * kRadToDeg;
        case kQtyTanPsi:
            return std::abs(rho);
        case kQtyCosDelta:
            return std::cos(std::arg(rho));
        case kQtyDelta2:
            // Delta is minus the argument of rho. Here it keeps the range from -180 to 180
            // degrees, while the default case passes it through WrapNegativeAngle.
            return -std::arg(rho) * kRadToDeg;
        default:
            return WrapNegativeAngle(-std::arg(rho) * kRadToDeg);
        }
    }

    // --- Transmission-, reflection- and absorption-like series.
    int32_t SingleBranch() {
        const int32_t t = MeasuredTypeOf(q);
        const int32_t flags = PairAnalysis(eval);
        // A negative type means that no measurement delivers this quantity directly, so the layer
        // model must be inverted; ln((1 - R) / T) is excepted because it follows from two measured
        // series by arithmetic.
        if (t < 0 && q != kQtyLnRT) {
            if ((flags & kSeriesPaired) && selector >= 1000) {
                if (InvertTR(eval, host, q, s, &o) < 0) return -1;
                AlphaToKIfSecondIsK();
                return q;
            }
            const int32_t series = (flags & kSeriesPaired) && !eval.layers.IsSingleLayer() ? -1 : b;
            return InvertSeries(eval, host, q, s, series) < 0 ? -1 : q;
        }
        const int32_t count = eval.SeriesCount();
        const int32_t other = 1 - b;
        if (IsMeasuredQuantity(eval, q, b)) {
            AssignOrCopy(s, Measured(eval, b));
            if (pair && count > 1) AssignOrCopy(o, Measured(eval, other));
            return Final();
        }
        // The quantity was measured as the other series, so the roles are exchanged: s receives
        // that measurement and, in a pair computation, o receives series b.
        if (count > 1 && IsMeasuredQuantity(eval, q, other)) {
            AssignOrCopy(s, Measured(eval, other));
            if (pair) AssignOrCopy(o, Measured(eval, b));
            return Final();
        }
        if (count < 2) return kCannot;
        const int32_t c[2] = {CategoryOf(eval, 0), CategoryOf(eval, 1)};
        // Transmission, reflection and absorptance (categories 0, 1, 3) become bits 1, 2, 4.
        // Measured T and R give 3, and a wanted absorptance adds 4 to make 7, so one minus the sum
        // yields it. Two series of the same category set a single bit and are refused.
        auto trA = [](int32_t cat) { return cat == 0 ? 1 : cat == 1 ? 2 : cat == 3 ? 4 : 0; };
        const int32_t present = trA(c[0]) | trA(c[1]);
        if (present == 0) return kCannot;
        if (q != kQtyLnRT && (present | trA(OpticsDataTypeAt(t).category)) != 7) return kCannot;
        if (present != 7 && __builtin_popcount(static_cast<unsigned>(present)) < 2) return kCannot;

        bool convert = false;
        const double n01 = eval.ambient[0], n02 = eval.ambient[1];
        if (display.seriesMode != kSeriesAsAbscissa) {
            if (n01 != n02) {
                // k is the series whose ambient index is kept: the second if it was measured at
                // exactly 1.0, otherwise the first. While series k is shown, a request for the
                // other one returns kCannot. The question numbers measurements from 1: for k = 1,
                // 2 - k names the first.
                const int32_t k = n02 == 1.0 ? 1 : 0;
                if ((display.shownMask & (1 << k)) && b != k) return kCannot;
                char text[400];
                std::snprintf(text, sizeof text, kAmbientQuestion, 2 - k, eval.ambient[k]);
                convert = host.AskYesNo(kTitle, text);
            } else if ((display.shownMask & 1) && b == 1) {
                // With equal ambient indexes both series would yield the same curve, so series 1
                // is left out while series 0 is shown.
                return kCannot;
            }
        } else if (n01 != n02 && b == 0) {
            host.ErrorBox("Datenberechnung:", kAmbientWarning);
        }

        const size_t points = PointCount(eval);
        Values mine = ReadArray(Measured(eval, b), points);
        Values theirs = ReadArray(Measured(eval, other), points);
        if (convert) ConvertAmbient(theirs, other, points);

        Values v(points);
        if (q == kQtyLnRT) {
            for (size_t i = 0; i < points; ++i) {
                const double value[2] = {b == 0 ? mine[i] : theirs[i],
                                         b == 0 ? theirs[i] : mine[i]};
                double T = 0, R = 0, A = 0;
                for (int32_t j = 0; j < 2; ++j) {
                    if (c[j] == 0) T = value[j];
                    if (c[j] == 1) R = value[j];
                    if (c[j] == 3) A = value[j];
                }
                const bool hasT = c[0] == 0 || c[1] == 0;
                const bool hasR = c[0] == 1 || c[1] == 1;
                // A missing T or R is replaced through the sum of one: T = 0.5 with R = 0.2, or T
                // = 0.5 with A = 0.3, both give ln(0.8 / 0.5), about 0.47.
                const double trans = hasT ? T : 1.0 - (R + A);
                const double oneMinusR = hasR ? 1.0 - R : T + A;
                v[i] = std::log(oneMinusR / trans);
            }
        } else {
            for (size_t i = 0; i < points; ++i)
                v[i] = 1.0 - (theirs[i] + mine[i]);
        }
        WriteArray(s, v);
        return Final();
    }

    // The other series brought to the ambient index of series b by the model's
    // ratio of reflectance or absorptance at both indexes.
    void ConvertAmbient(Values& values, int32_t other, size_t points) {
        const int32_t category = CategoryOf(eval, other);
        // The values stay as they were here, and the caller goes on with them after the message.
        if (category == 0) {
            host.ErrorBox(kConversionTitle, kNoTransmissionConversion);
            return;
        }
        try {
            Arry mine, theirs;
            if (category == 1) {
                ModelReflection(eval, mine, b);
                ModelReflection(eval, theirs, other);
            } else {
                ModelAbsorptance(eval, mine, b);
                ModelAbsorptance(eval, theirs, other);
            }
            const Values m = ReadSpread(mine, points);
            const Values t = ReadSpread(theirs, points);
            // The work is done in a copy, so an exception leaves the values whole. A reading of
            // 0.2 with model values 0.03 for series b and 0.04 for the other becomes 0.15.
            Values converted = values;
            for (size_t i = 0; i < points; ++i)
                converted[i] *= m[i] / t[i];
            values = converted;
        } catch (const AnyError& e) {
            host.ErrorBox(kConversionFailed, e.What());
        }
    }

    // This has to be the last step, since the sums above need T and R themselves, not extinction
    // or R^2.
    int32_t Final() {
        FinalConversion(s, q);
        if (pair) FinalConversion(o, q2);
        return q;
    }

    OpticsEvaluation& eval;
    const OpticsDisplay& display;
    OpticsHost& host;
    int32_t selector;
    int32_t b;
    bool pair;
    Arry& s;
    Arry& o;
};

} // namespace

int32_t ComputeDerived(OpticsEvaluation& eval, const OpticsDisplay& display, OpticsHost& host,
                       int32_t selector, int32_t b, bool both) {
    const bool pair = (both && selector < 1) || selector >= 1000;
    // A lone request for such a selector runs as series 0, so that s is derived.Y and o is
    // derived.Z.
    if (!both && selector >= 1000) b = 0;
    // The run for series 0 has already filled derived.Z, so this call only reports the quantity.
    if (pair && b == 1) return QuantityOf(eval, selector, 1);
    Derivation d(eval, display, host, selector, b, pair);
    // The derived arrays stay untouched, yet the caller sees a success.
    if (!display.computable) return d.q;
    try {
        return d.Run();
    } catch (const AnyError& e) {
        host.ErrorBox(kComputeError, e.What());
        host.StatusText(nullptr);
        return -1;
    }
}
