// The client's data-set transforms: smoothing filters, derivative and integrals,
// exchange, resampling, sorting, reversing, section reduction, grid and list
// forms, triangulation, field arithmetic, and the interpolated arithmetic,
// convolution and Fourier transforms on the first three sets. Results are built
// aside and swapped in, so a refused or failed transform leaves the sets as they
// were.
#include "shell/client/dset_commands.h"

#include "cmdlang/triangulation.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_fft.h"
#include "core/arrays/arry_filter.h"
#include "core/arrays/arry_join.h"
#include "core/arrays/arry_lookup.h"
#include "core/arrays/arry_op.h"
#include "core/arrays/arry_poly.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/arrays/arry_sort.h"
#include "core/datasets/dset_classify.h"
#include "core/datasets/dset_grid.h"
#include "core/errors/any_error.h"
#include "shell/app/app_services.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_p.h"
#include "shell/client/dset_edits.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/input_dialogs.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <exception>
#include <string>

using namespace win;
using namespace dsets;

namespace {

// Values kept from one use of a transform to the next, for the whole process.
struct Remembered {
    // Number of values on either side of the centre, so the window holds 2 * halfWidth + 1 values.
    // The 0 at the start is below the permitted range; SmoothDataSet raises it to 1 before it is
    // offered.
    int32_t halfWidth = 0;
    // Polynomial order, shared by the mean filter's dialog and the separate question asked for the
    // median and Savitzky-Golay filters; every use clamps it first to what the current data
    // permits.
    int32_t order = 0;
    int32_t extra = 0;
    // How many medians to the left and right are averaged as well. It is asked for on grids, where
    // it must stay below the half width.
    int32_t medianAverage = 0;
    int16_t weighting = 0; // 0 rectangle, 1 triangle, 2 Gauss
    double addend = 0.0;
    double factor = 1.0;
    double divisor = 1.0;
};
Remembered g_kept;

// ln 10, which turns a power of ten into an exponential: 10^x = exp(x * ln 10).
constexpr double kLn10 = 2.302585092994046;

// Returns a reference into the set, so a Swap on the result changes the set itself. Any k other
// than 0 and 1 selects Z, hence callers check the range of a field number that comes from outside.
Arry& TransformField(d2DSet& set, int32_t k) {
    return k == 0 ? set.X : (k == 1 ? set.Y : set.Z);
}

// A compact copy of the array's view in its own element type.
Arry CopyOf(const Arry& array) {
    // The copy keeps the element type even when there is nothing to copy: an array without
    // dimensions yields an empty array of the same type.
    Arry copy(array.Type());
    if (array.NumDims() > 0) copy.Copy(array, 0);
    return copy;
}

// A compact double copy of the array's view.
Arry DoublesOf(const Arry& array) {
    Arry copy;
    copy.CopyConstruct(array, kArryDouble, 0);
    return copy;
}

// Reinterprets the memory without converting it, so the array must already hold doubles, as those
// from DoublesOf or constructed with kArryDouble do. The constness of the array does not carry
// over to the elements.
double* Doubles(const Arry& array) {
    return reinterpret_cast<double*>(array.Data());
}

// Runs a transform's work; false after its failure was shown: with
// `creationBox` as "Fehler bei der Erzeugung eines Datensatzes:", otherwise with
// the error's own text, or the memory text for a failed allocation (also a
// buffer the data would make too large).
template <class F> bool Guarded(Velquo& client, F&& work, bool creationBox) {
    // Callers compute their results inside `work` and swap them into the set after a true return,
    // so an exception halfway through leaves the set's arrays in place. Exceptions that are
    // neither an AnyError nor a std::exception pass through to the caller.
    try {
        work();
        return true;
    } catch (const AnyError& e) {
        if (creationBox)
            CreationError(client);
        else
            AppError(&client, e.Message());
    } catch (const std::exception&) {
        if (creationBox)
            CreationError(client);
        else
            AppError(&client, "Nicht ausreichend Speicher verfügbar!");
    }
    return false;
}

// The mean filter's dialog: the title in the caption, and without the
// polynomial order for a grid.
class MeanFilterDialog : public AutoInputDialog {
public:
    MeanFilterDialog(Window* parent, AutoDlgSpec* spec, AutoItem* const* items,
                     const std::string& title, bool grid)
        : AutoInputDialog(parent, HDialogDef{7635, kMeanFilterDialog, nullptr, nullptr}, spec,
                          items, nullptr),
          title_(title), grid_(grid) {}

protected:
    void SetupWindow() override {
        // The base class sets up first; the caption and the controls looked up below belong to a
        // window that must exist by then.
        AutoInputDialog::SetupWindow();
        SetWindowText(title_);
        if (!grid_) return;
        // The caller passes no item for the order when the data is a grid, so its edit field and
        // label would be shown without a value behind them.
        for (int id : {kMeanOrderEdit, kMeanOrderLabel})
            if (Window* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    }

private:
    std::string title_;
    bool grid_;
};

// X becomes the frequency axis of `count` values: a ramp from 0 to the sampling
// rate of the old X (its count - 1 over its range; 1 for a range of 0) times
// `factor`.
Arry FrequencyAxis(const Arry& x, int32_t count, double factor) {
    const Arry values = DoublesOf(x);
    const int32_t k = values.Count();
    // The infinities are starting values that any finite number replaces. The running value is the
    // first argument of min and max, so a NaN in X compares false and leaves the range alone.
    double lo = INFINITY, hi = -INFINITY;
    for (int32_t i = 0; i < k; ++i) {
        lo = std::min(lo, Doubles(values)[i]);
        hi = std::max(hi, Doubles(values)[i]);
    }
    // For example, 101 values of X from 0 to 10 give 100 / 10 = 10. With a factor of 1 the axis
    // then ends at 10, with 0.5 at 5. Fewer than two values, or a range of 0, would otherwise lead
    // to a division by 0 or a meaningless rate.
    const double rate = (k < 2 || hi == lo) ? 1.0 : (k - 1) / (hi - lo);
    Arry axis;
    axis.Construct1D(kArryDouble, count);
    axis.Ramp(0.0, rate * factor);
    return axis;
}

// |z| of every element of a complex array, as doubles of its shape.
Arry Magnitudes(const Arry& complex) {
    // Takes over the shape of the complex array with double elements; the values are filled in
    // below. Both arrays are then walked with one linear index, so the complex data must lie
    // compactly in memory.
    Arry out;
    out.CopyConstruct(complex, kArryDouble, kArryComplexPart);
    const auto* z = reinterpret_cast<const ArryComplex*>(complex.Data());
    const int32_t n = out.Count();
    for (int32_t i = 0; i < n; ++i)
        Doubles(out)[i] = std::hypot(z[i].re, z[i].im);
    // hypot gives 5 for 3 + 4i, and avoids the overflow that squaring very large parts would
    // cause.
    return out;
}

// Returns one part of a complex array: the real part, or the imaginary part when `imaginary` is
// true. The part that isn't wanted is passed to the split as a null pointer.
Arry RealPart(const Arry& complex, bool imaginary) {
    Arry out(kArryDouble);
    ArrySplitComplex(complex, imaginary ? nullptr : &out, imaginary ? &out : nullptr,
                     kArrySplitCopy);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// The command dispatch of one set.

void DataSetEdits::GridTransform(int32_t id, int32_t n) {
    // The three ids map to the field that becomes equidistant: 7139 is X, 7140 is Y and 7141 is Z.
    if (id >= 7139 && id <= 7141) return ResampleDataSet(id - 7139, n);
    // Two blocks of three ids: 7143 to 7145 sort ascending by X, Y or Z, 7146 to 7148 descending.
    // For example, 7147 gives (7147 - 7143) % 3 = 1 and is above 7145, so it sorts by Y,
    // descending.
    if (id >= 7143 && id <= 7148) return SortDataSet(n, (id - 7143) % 3, id <= 7145);
    switch (id) {
    case 7131:
        return SmoothDataSet(kSmoothMean, n);
    case 7132:
        return SmoothDataSet(kSmoothMedian, n);
    case 7133:
        return SmoothDataSet(kSmoothPolynomial, n);
    case 7134:
        return Differentiate(n);
    case 7135:
        return AntiDifferentiate(n);
    case 7136:
        return IntegrateTrapezoid(n);
    case 7137:
        return SwapDataSetXY(n);
    case 7149:
        return ReverseDataSet(n);
    case 7151:
        return ReduceToSection(n);
    case 7155:
        return InterpolateGrid(n, 0);
    case 7156:
        return InterpolateGrid(n, 2);
    default:
        break;
    }
    // The commands handled above look up the set themselves; from here on it is needed directly,
    // and a missing set ends the command without a message.
    VelquoData* set = client_.At(n);
    if (!set) return;
    if (id >= 7152 && id <= 7154) {
        // There are two ways to fail: an exception, which Guarded has already reported, and a
        // returned error text, which has to be shown here. A null text means success.
        const char* error = nullptr;
        const bool done = Guarded(
            client_, [&] { error = id == 7154 ? set->ListToGrid() : set->GridToList(id == 7152); },
            false);
        if (!done) return;
        if (error) {
            AppError(&client_, error);
            return;
        }
        // The new grid is announced before the question below, so declining to fill the gaps still
        // leaves a finished change. Accepting runs InterpolateGrid, which looks the set up again
        // and announces its own result.
        client_.DataSetChanged(n, true);
        if (id == 7154 && HasInvalid(set->Z, false) &&
            AppMessage(&client_,
                       "Sollen fehlende Datenwerte durch lineare Interpolation aufgefüllt "
                       "werden?",
                       "Koordinatenliste auf Grid umrechnen:", MB_YESNO | MB_ICONQUESTION) == IDYES)
            InterpolateGrid(n, 0);
        return;
    }
    if (id != 7157) return;
    // The triangulation is built before the user is asked anything, so data that can't be
    // triangulated produces its error without a pointless question first.
    Triangulation tri;
    const char* error = nullptr;
    {
        // The braces end the lifetime of the busy cursor before the error box or the question can
        // appear.
        BusyCursor busy;
        if (!Guarded(
                client_, [&] { error = tri.Build(*set, 0.0, 0.0); }, false))
            return;
    }
    if (error) {
        AppError(&client_, error);
        return;
    }
    const bool separate =
        AppMessage(&client_,
                   "Sollen die Dreieckskanten durch ungültige Datenpunkte separiert werden?",
                   "Dreiecksvermaschung", MB_YESNO | MB_ICONQUESTION) == IDYES;
    // Decides both which edge list is made and whether Z is replaced. For a set without Z, the
    // two-dimensional edges replace X and Y, and Z stays as it was.
    const bool threeD = set->HasZ();
    d2DSet edges;
    const bool done = Guarded(
        client_,
        [&] {
            if (threeD)
                tri.EdgeList3D(edges, separate);
            else
                tri.EdgeList2D(edges, separate);
        },
        false);
    if (!done) return;
    // The set is touched from here on, after the edge list has been completed. The old arrays move
    // into `edges` and are released with it on return.
    set->X.Swap(edges.X);
    set->Y.Swap(edges.Y);
    if (threeD) {
        set->Z.Swap(edges.Z);
        set->noZ = 0;
    }
    client_.DataSetChanged(n, true);
}

// Triangulates the set's points and lets the triangulation fill a working copy of the set
// according to `mode`. The set's own arrays are replaced at the end, once both steps have
// succeeded.
void DataSetEdits::InterpolateGrid(int32_t n, int32_t mode) {
    VelquoData* set = client_.At(n);
    if (!set) return;
    BusyCursor busy;
    Triangulation tri;
    const char* error = nullptr;
    d2DSet result;
    const bool done = Guarded(
        client_,
        [&] {
            // A refusal comes back as text, not as an exception, so the lambda returns early and
            // Guarded still yields true. That is why `error` is checked separately after `done`.
            error = tri.Build(*set, 0.0, 0.0);
            if (error) return;
            result.CopyFrom(*set, 0);
            tri.InterpolateGrid(result, mode);
        },
        false);
    if (!done) return;
    if (error) {
        AppError(&client_, error);
        return;
    }
    set->X.Swap(result.X);
    set->Y.Swap(result.Y);
    set->Z.Swap(result.Z);
    // The Z flag goes with the arrays, so that it describes the Z that has just been swapped in.
    set->noZ = result.noZ;
    client_.DataSetChanged(n, true);
}

// ---------------------------------------------------------------------------
// Smoothing.

void DataSetEdits::CanSmooth(CommandEnabler& ce, int32_t mode) {
    // Judges the active set, while SmoothDataSet works on the set number it is given and therefore
    // checks the data again for itself.
    const VelquoData* set = client_.At(client_.ActiveDataSet());
    if (!set) {
        ce.Enable(false);
        return;
    }
    const int32_t bits = Classify(*set);
    // A grid has two-dimensional Z data, for which the median and the mean filter are offered; the
    // polynomial filter needs a one-dimensional array.
    if (bits & kXyzGrid) {
        ce.Enable(mode == kSmoothMedian || mode == kSmoothMean);
        return;
    }
    const Arry& data = (bits & kXyzPointList) ? set->Z : set->Y;
    ce.Enable(data.NumDims() == 1);
}

void DataSetEdits::SmoothDataSet(int32_t type, int32_t n) {
    VelquoData* set = client_.At(n);
    if (!set) return;
    const int32_t bits = Classify(*set);
    const bool grid = (bits & kXyzGrid) != 0;
    // Grids and point lists carry their measured values in Z, plain curves in Y. This is a
    // reference, so the CopyElements at the end writes into the set.
    Arry& data = (bits & (kXyzGrid | kXyzPointList)) ? set->Z : set->Y;
    const int32_t d = data.NumDims() > 0 ? data.DimSize(0) : 0;
    // A grid is accepted by the type of filter alone. Other data needs one dimension and at least
    // two elements, whatever the filter.
    const bool allowed =
        grid ? (type == kSmoothMedian || type == kSmoothMean) : (data.NumDims() == 1 && d > 1);
    if (!allowed) {
        AppError(&client_,
                 "Diese Filterfunktion ist nur für 1-dimensionale Felder mit mindestens 2 "
                 "Elementen verfügbar!");
        return;
    }
    const char* kind = type == kSmoothMedian ? "Median"
                       : type == kSmoothMean ? "Mittelwert"
                                             : "Savitzky-Golay";
    char title[96];
    std::snprintf(title, sizeof title, "Datensatz %d: %s Filter-Parameter", n + 1, kind);

    // The mean filter's half width goes up to half the data length, that of the other filters up
    // to the full length. With d = 10 and a mean filter, a kept 8 becomes 5. The inner max keeps
    // the upper bound at 1 or more, since clamp requires that its lower bound doesn't exceed the
    // upper one.
    int32_t m = std::clamp(g_kept.halfWidth, 1, std::max(1, type == kSmoothMean ? d / 2 : d));
    int32_t order = g_kept.order;
    int32_t extra = g_kept.extra;
    int32_t k = 0;
    int16_t weighting = g_kept.weighting;
    if (type == kSmoothMean) {
        order = std::clamp(order, 0, d - 1);
        extra = std::clamp(extra, 0, d / 2);
        AutoItem rows[3];
        AutoItem::InitInt(rows[0], &m, 1, std::max(1, d / 2), kMeanWidthEdit);
        AutoItem::InitInt(rows[1], &extra, 0, d / 2, kMeanExtraEdit);
        AutoItem::InitInt(rows[2], &order, 0, d - 1, kMeanOrderEdit);
        // A null pointer ends the item list. For a grid the third entry is already null, so the
        // list ends before the order.
        AutoItem* items[] = {&rows[0], &rows[1], grid ? nullptr : &rows[2], nullptr};
        AutoDlgSpec spec{};
        spec.groupId = kMeanWeighting;
        spec.radioCount = 3;
        spec.radioValue = weighting;
        spec.radioEnableMask = 7;
        MeanFilterDialog dlg(&client_, &spec, items, title, grid);
        dlg.RunModal();
        if (spec.result != 1) return;
        weighting = spec.radioValue;
        // Stored after the dialog was confirmed, so cancelling keeps the earlier values. The order
        // is left out for a grid, where the dialog hides it and the user could not have chosen it.
        g_kept.weighting = weighting;
        g_kept.extra = extra;
        if (!grid) g_kept.order = order;
    } else {
        IntInputDialog dlg(&client_, title, "Filter über je\n  Werte links und rechts bilden", &m,
                           1, d, 7635);
        if (dlg.RunModal() != IDOK) return;
        if (grid) {
            // The half width was just entered and may be smaller than last time, so the kept value
            // is cut to m - 1: with m = 3, a kept 5 becomes 2.
            k = std::clamp(g_kept.medianAverage, 0, m - 1);
            IntInputDialog more(&client_, title,
                                "Zusätzlich das Mittel aus je\n  Median-Werten links und rechts "
                                "bilden",
                                &k, 0, m - 1, 7635);
            if (more.RunModal() != IDOK) return;
            g_kept.medianAverage = k;
        }
    }
    // Stored before the polynomial order is asked for, so the new half width is remembered even
    // when that next dialog is cancelled.
    g_kept.halfWidth = m;
    k = g_kept.medianAverage;
    // Window widths and central counts of very long data would leave 32 bits.
    const int32_t t = int32_t(std::min<int64_t>(2 * int64_t(m) + 1, INT32_MAX));
    // The side of the central square is 2k + 1, and its area is the count: k = 1 gives 3 * 3 = 9.
    // For comparison, a half width of m = 3 gives a window side of t = 7.
    const int32_t central =
        int32_t(std::min<int64_t>((2 * int64_t(k) + 1) * (2 * int64_t(k) + 1), INT32_MAX));
    const bool weighted = type == kSmoothMean && weighting != 0;

    // The weighted mean uses a convolution kernel and the grid filters use running windows;
    // neither takes a polynomial order, so the question is skipped for them. An order of at most m
    // stays well within what a window of 2m + 1 points can determine.
    if (!grid && !weighted) {
        order = std::clamp(g_kept.order, 0, m);
        if (type != kSmoothMean) {
            IntInputDialog ask(&client_, title,
                               type == kSmoothMedian ? "Ordnung des Basislinien-Polynoms"
                                                     : "Ordnung des Polynoms",
                               &order, 0, m, 7635);
            if (ask.RunModal() != IDOK) return;
            // The unweighted mean already got its order from its own dialog and isn't asked again.
            g_kept.order = order;
        } else {
            order = g_kept.order;
        }
    }

    Guarded(
        client_,
        [&] {
            Arry result;
            // Four ways to a result: a one-dimensional kernel or a polynomial fit for curves and
            // point lists, and a square kernel or a running filter for grids. Each builds `result`
            // apart from the data.
            if (!grid && weighted) {
                Arry kernel;
                kernel.Construct1D(kArryDouble, t);
                MakeFilterKernel(kernel, weighting);
                ArryConvolve(data, kernel, result, 0, 0);
            } else if (!grid) {
                // A polynomial of order 0 is a constant whose fit doesn't depend on the positions,
                // so X matters from order 1 on. It is passed for plain curves; in a point list the
                // filtered Z depends on both X and Y, so X alone can't serve as the abscissa.
                const bool useX = order > 0 && (bits & kXyzCurve) && !(bits & kXyzPointList);
                ArryPolySmooth(data, result, type, t, order, g_kept.extra,
                               useX ? &set->X : nullptr);
            } else if (weighted) {
                Arry kernel;
                const int32_t sizes[2] = {t, t};
                kernel.ConstructN(kArryDouble, 2, sizes);
                MakeFilterKernel(kernel, weighting);
                ArryConvolve(data, kernel, result, 0, central);
            } else {
                // The running filters work in place, so they are given a double copy, and the
                // set's own data stays unchanged until the filter has finished.
                result = DoublesOf(data);
                if (type == kSmoothMedian)
                    RunningMedianFilter(t, t, result, 0).Run(central, 0);
                else
                    RunningMeanFilter(t, t, result, 0).Run(0);
            }
            // Writes the values into the existing array, whereas most other transforms here swap
            // in a new one.
            data.CopyElements(result);
        },
        false);
    client_.DataSetChanged(n, true);
}

// ---------------------------------------------------------------------------
// Derivative and integrals.

namespace {

enum class Calculus { kDerivative, kAntiDerivative, kTrapezoid };

// The new Y of a curve from its X and Y (n >= 2 values each).
void CalculusOf(Calculus what, const double* x, const double* y, double* out, int32_t n) {
    // All three formulas read x and y and write to a separate `out`. The spacing of X may be
    // uneven, as each step uses its own difference.
    switch (what) {
    case Calculus::kDerivative: {
        // `before` and `after` are the slopes left and right of point i, and an inner point gets
        // their mean. The two ends have one neighbour and take that single slope. For x = 0, 1, 2
        // and y = 0, 1, 4 the slopes are 1 and 3, and the result is 1, 2, 3.
        double before = (y[1] - y[0]) / (x[1] - x[0]);
        out[0] = before;
        for (int32_t i = 1; i + 1 < n; ++i) {
            const double after = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
            out[i] = (before + after) / 2;
            before = after;
        }
        out[n - 1] = before;
        return;
    }
    case Calculus::kAntiDerivative: {
        // The inverse of the derivative above: w runs through the slopes.
        double w = y[0];
        out[0] = 0.0;
        for (int32_t k = 0; k + 1 < n; ++k) {
            out[k + 1] = out[k] + (x[k + 1] - x[k]) * w;
            // An inner derivative is the mean of its two slopes, y = (w + next) / 2, hence next =
            // 2y - w. From x = 0, 1, 2 and y = 1, 2, 3 the slopes come out as 1 and 3 and the
            // result as 0, 1, 4, which undoes the derivative's example. The curve's original
            // starting value is lost and replaced by 0.
            w = 2 * y[k + 1] - w;
        }
        return;
    }
    case Calculus::kTrapezoid:
        // The running area under the straight lines between the points, starting at 0. For x = 0,
        // 1, 2 and y = 1, 2, 3 it gives 0, 1.5, 4.
        out[0] = 0.0;
        for (int32_t i = 1; i < n; ++i)
            out[i] = out[i - 1] + (y[i - 1] + y[i]) / 2 * (x[i] - x[i - 1]);
        return;
    }
}

} // namespace

// Shared frame of the three curve operations: checks the set, computes on double copies and
// replaces Y. X stays as it is.
static void RunCalculus(Velquo& client, int32_t n, Calculus what) {
    if (!client.Edits().CheckDataSetDims(n, 2)) return;
    VelquoData* set = client.At(n);
    const int32_t count = set->X.DimSize(0);
    // CalculusOf reads the second point without checking, so a shorter curve has to be turned away
    // here. This happens without a message.
    if (count < 2) return;
    RefreshViews(client, n);
    const bool done = Guarded(
        client,
        [&] {
            const Arry x = DoublesOf(set->X);
            const Arry y = DoublesOf(set->Y);
            // The new Y is a double array whatever the type of the old one, so slopes and areas of
            // integer data keep their fractions.
            Arry out;
            out.Construct1D(kArryDouble, count);
            CalculusOf(what, Doubles(x), Doubles(y), Doubles(out), count);
            set->Y.Swap(out);
        },
        true);
    if (done) client.DataSetChanged(n, true);
}

void DataSetEdits::Differentiate(int32_t n) {
    RunCalculus(client_, n, Calculus::kDerivative);
}

void DataSetEdits::AntiDifferentiate(int32_t n) {
    RunCalculus(client_, n, Calculus::kAntiDerivative);
}

void DataSetEdits::IntegrateTrapezoid(int32_t n) {
    RunCalculus(client_, n, Calculus::kTrapezoid);
}

// ---------------------------------------------------------------------------
// Exchange, resampling, sorting, reversing, sections.

void DataSetEdits::SwapDataSetXY(int32_t n) {
    VelquoData* set = client_.At(n);
    if (!set) return;
    // The exchange runs on views of the set's blocks; the transposed Z gets a
    // block of its own, so a failure leaves the set untouched.
    d2DSet swapped;
    const bool done = Guarded(
        client_,
        [&] {
            swapped.noZ = set->noZ;
            for (int32_t k = 0; k < 3; ++k)
                TransformField(swapped, k).AssignFrom(TransformField(*set, k), kArryShare);
            swapped.SwapXY();
        },
        false);
    if (!done) return;
    for (int32_t k = 0; k < 3; ++k)
        TransformField(*set, k).Swap(TransformField(swapped, k));
    client_.DataSetChanged(n, false);
}

void DataSetEdits::ResampleDataSet(int32_t field, int32_t n) {
    // The field number is tested before TransformField could take an invalid one for Z.
    if (field < 0 || field > 2 || !CheckDataSetDims(n, 2)) return;
    VelquoData* set = client_.At(n);
    const bool list = (Classify(*set) & kXyzPointList) != 0;
    // Z can serve as the equidistant field of a point list, where it runs along with X and Y.
    if (field == 2 && !list) return;
    // The present number of points is the default in the dialog, so confirming it unchanged evens
    // out the spacing and keeps the count. At least two points are needed to span a range.
    int32_t count = TransformField(*set, field).Count();
    if (count < 2) return;
    IntInputDialog dlg(&client_, "Äquidistante Verteilung für y(x) oder z(x,y)",
                       "Stützstellenzahl:", &count, 2, INT32_MAX, 7635);
    if (dlg.RunModal() != IDOK) return;
    RefreshViews(client_, n);
    const bool done = Guarded(
        client_,
        [&] {
            // ResampleSet changes the arrays it is given, so it works on copies. Z goes along for
            // a point list; otherwise a null pointer leaves it out, and the set's Z is not swapped
            // either.
            Arry x = CopyOf(set->X), y = CopyOf(set->Y), z = CopyOf(set->Z);
            ResampleSet(&x, &y, list ? &z : nullptr, field, count, false);
            set->X.Swap(x);
            set->Y.Swap(y);
            if (list) set->Z.Swap(z);
        },
        false);
    if (done) client_.DataSetChanged(n, true);
}

void DataSetEdits::SortDataSet(int32_t n, int32_t field, bool ascending) {
    VelquoData* set = client_.At(n);
    if (!set || field < 0 || field > 2) return;
    const int32_t bits = Classify(*set);
    const int32_t direction = ascending ? 1 : 0;
    const bool done = Guarded(
        client_,
        [&] {
            // In a grid, X and Y are axes: sorting one of them must move the rows or columns of Z
            // along the same dimension, which is why `field` is also passed as the dimension. Z
            // values have no such order of their own, so field 2 changes nothing.
            if (bits & kXyzGrid) {
                if (field == 2) return;
                Arry axis = CopyOf(TransformField(*set, field));
                Arry z = CopyOf(set->Z);
                SortArraysBy(axis, z, field, direction);
                TransformField(*set, field).Swap(axis);
                set->Z.Swap(z);
                return;
            }
            Arry& key = TransformField(*set, field);
            if (key.NumDims() == 0) return;
            Arry order;
            // The order is computed once from the key and applied to every array that belongs to
            // it, so points stay together. A key of 3, 1, 2 with partners a, b, c becomes,
            // ascending, 1, 2, 3 with b, c, a.
            ArrySortIndex(order, key, direction);
            // The arrays that move with the key.
            bool moves[3] = {false, false, false};
            moves[field] = true;
            if (field == 2) {
                // Sorting by Z takes X and Y along if the three form a point list; otherwise Z is
                // sorted by itself.
                moves[0] = moves[1] = (bits & kXyzPointList) != 0;
            } else if (bits & kXyzCurve) {
                // 1 - field is the other one of X and Y. Without a curve there is no partner, and
                // the key is sorted alone.
                moves[1 - field] = true;
                moves[2] = (bits & kXyzPointList) != 0;
            }
            // All gathers come before the first swap: `key` refers to an array of the set, and a
            // failure halfway must not leave sorted and unsorted arrays side by side.
            Arry sorted[3];
            for (int32_t k = 0; k < 3; ++k)
                if (moves[k])
                    ArryGatherTo(sorted[k], TransformField(*set, k), order, kArryGatherTake);
            for (int32_t k = 0; k < 3; ++k)
                if (moves[k]) TransformField(*set, k).Swap(sorted[k]);
        },
        false);
    if (done) client_.DataSetChanged(n, true);
}

void DataSetEdits::ReverseDataSet(int32_t n) {
    if (!CheckDataSetDims(n, 2)) return;
    VelquoData* set = client_.At(n);
    const int32_t bits = Classify(*set);
    const bool done = Guarded(
        client_,
        [&] {
            Arry x = CopyOf(set->X), y = CopyOf(set->Y), z;
            // The argument of the reverse operation is a dimension number carried in a pointer; it
            // is not an address. X and Y are reversed along dimension 0.
            ArryScalarOp(x, kArryReverse, reinterpret_cast<void*>(intptr_t(0)), nullptr);
            ArryScalarOp(y, kArryReverse, reinterpret_cast<void*>(intptr_t(0)), nullptr);
            const bool withZ = (bits & (kXyzGrid | kXyzPointList)) != 0;
            if (withZ) {
                // A point list's Z has one dimension and is reversed once, in step with X and Y. A
                // grid's Z is reversed along each dimension, so every value keeps its pair of axis
                // values.
                z = CopyOf(set->Z);
                // A grid's Z follows both of its axes.
                for (int32_t d = 0; d < z.NumDims(); ++d)
                    ArryScalarOp(z, kArryReverse, reinterpret_cast<void*>(intptr_t(d)), nullptr);
            }
            set->X.Swap(x);
            set->Y.Swap(y);
            if (withZ) set->Z.Swap(z);
        },
        false);
    if (done) client_.DataSetChanged(n, true);
}

void DataSetEdits::ReduceToSection(int32_t n) {
    VelquoData* set = client_.At(n);
    if (!set) return;
    // True if the view shows less than the whole array, either because dimensions are collapsed or
    // because a dimension is limited to part of its range. An array without dimensions has nothing
    // to reduce.
    const auto restricted = [](const Arry& a) {
        if (a.NumDims() == 0) return false;
        if (a.CollapsedCount() > 0) return true;
        for (int32_t d = 0; d < a.NumDims(); ++d)
            if (a.IsSubRange(d)) return true;
        return false;
    };
    bool changes[3] = {};
    Arry copies[3];
    const bool done = Guarded(
        client_,
        [&] {
            // CopyOf copies just the visible part, so swapping the copy in drops the rest of the
            // data for good. All copies are made before the first swap, so a failed allocation
            // can't leave some fields reduced and others not.
            for (int32_t k = 2; k >= 0; --k) {
                changes[k] = restricted(TransformField(*set, k));
                if (changes[k]) copies[k] = CopyOf(TransformField(*set, k));
            }
        },
        true);
    if (!done) return;
    bool any = false;
    for (int32_t k = 2; k >= 0; --k) {
        if (!changes[k]) continue;
        TransformField(*set, k).Swap(copies[k]);
        any = true;
    }
    // If no field was restricted, the set is unchanged and nothing is announced.
    if (any) client_.DataSetChanged(n, false);
}

// ---------------------------------------------------------------------------
// TransformField arithmetic.

namespace {

// Function k of the field arithmetic (0 to 16), or with a number (17 add, 18
// multiply, 19 divide); the same for real (double) and complex elements.
template <class T> T FieldFunction(int32_t k, T x, double v) {
    // Real and complex elements differ outside the real domain: the square root or logarithm of a
    // negative number is NaN for a double, but a proper complex value for a complex element.
    switch (k) {
    case 0:
        return std::log10(x);
    case 1:
        return std::exp(x * kLn10);
    case 2:
        return std::log(x);
    case 3:
        return std::exp(x);
    case 4:
        return 1.0 / x;
    case 5:
        return x * x;
    case 6:
        return std::sqrt(x);
    case 7:
        // The absolute value of a complex number is a real one; the conversion to T puts it in the
        // real part and sets the imaginary part to 0.
        return T(std::abs(x));
    case 8:
        return std::sin(x);
    case 9:
        return std::cos(x);
    case 10:
        return std::tan(x);
    case 11:
        return std::asin(x);
    case 12:
        return std::acos(x);
    case 13:
        return std::atan(x);
    case 14:
        return std::sinh(x);
    case 15:
        return std::cosh(x);
    case 16:
        return std::tanh(x);
    case 17:
        return x + v;
    case 18:
        return x * v;
    default:
        return x / v;
    }
}

} // namespace

void DataSetEdits::AxisArithmetic(int32_t id, int32_t n) {
    if (id < 7302 || id > 7399) return;
    // Ids come in groups of five per function, of which the middle three stand for X, Y and Z.
    // 7302 gives k = 0 and field 0, the decimal logarithm of X; 7389 gives 88 / 5 = 17 and 88 % 5
    // - 1 = 2, adding a number to Z. The first and last id of a group give -1 and 3 and are
    // refused below.
    const int32_t k = (id - 7301) / 5;
    const int32_t field = (id - 7301) % 5 - 1;
    if (field < 0 || field > 2 || k > 19) return;
    VelquoData* set = client_.At(n);
    if (!set || TransformField(*set, field).NumDims() == 0) {
        AppError(&client_, "Das gewählte Datenfeld ist nicht geeignet initialisiert!");
        return;
    }
    double number = 0.0;
    if (k >= 17) {
        static const char* const captions[3] = {
            "Zahlenwert zu einem Datenfeld addieren:", "Datenfeld mit Zahlenwert multiplizieren:",
            "Datenfeld durch Zahlenwert dividieren:"};
        static const char* const prompts[3] = {
            "Zum Datenfeld addieren:", "Datenfeld multiplizieren mit:",
            "Datenfeld dividieren durch:"};
        // Addend, factor and divisor are remembered separately, so a number typed for one
        // operation doesn't turn up as the default of another. The pointer is written back after
        // the dialog is confirmed.
        double* kept = k == 17 ? &g_kept.addend : (k == 18 ? &g_kept.factor : &g_kept.divisor);
        number = *kept;
        const double lo = -1.797693e308, hi = 1.797693e308;
        // F1 opens the part of the help on the transformations of the sets.
        DblInputDialog dlg(&client_, captions[k - 17], prompts[k - 17], &number, &lo, &hi, 7635);
        if (dlg.RunModal() != IDOK) return;
        *kept = number;
    }
    Arry& target = TransformField(*set, field);
    Guarded(
        client_,
        [&] {
            // Complex elements are computed as complex numbers, since a double copy could not
            // carry both parts. Every other type goes through doubles below. Both ways work on a
            // copy and write the finished values back into the field.
            if (target.Type() == kArryComplex) {
                Arry work = CopyOf(target);
                auto* z = reinterpret_cast<ArryComplex*>(work.Data());
                for (int32_t i = 0, count = work.Count(); i < count; ++i) {
                    std::complex<double> v(z[i].re, z[i].im);
                    v = FieldFunction(k, v, number);
                    z[i] = {v.real(), v.imag()};
                }
                target.CopyElements(work);
                return;
            }
            Arry work = DoublesOf(target);
            double* x = Doubles(work);
            for (int32_t i = 0, count = work.Count(); i < count; ++i)
                x[i] = FieldFunction(k, x[i], number);
            target.CopyElements(work);
        },
        false);
    client_.DataSetChanged(n, true);
}

// ---------------------------------------------------------------------------
// Operations on the first three sets.

void DataSetEdits::CombineDataSets(int32_t op) {
    // Operations 0 to 7 combine a code for the arithmetic, op % 4, with the treatment of
    // positions: 0 to 3 interpolate, 4 to 7 extrapolate as well. So 6 is the third arithmetic
    // operation with extrapolation. 8 convolves and 9 deconvolves.
    if (op < 0 || op > 9) return;
    if (!CheckDataSetDims(1, 2) || !CheckDataSetDims(2, 2)) return;
    VelquoData* d1 = client_.At(0);
    VelquoData* d2 = client_.At(1);
    VelquoData* d3 = client_.At(2);
    // In a convolution or its inverse one NaN would spread to many results, so such data is
    // refused up front. The element-wise operations are not subject to this test.
    if (op >= 8 && (HasInvalid(d2->Y, false) || HasInvalid(d3->Y, false))) {
        AppError(&client_, "Die Felder dürfen keine ungültigen Werten (+/-NAN) enthalten!");
        return;
    }
    BusyCursor busy;
    Arry newX, newY;
    const bool done = Guarded(
        client_,
        [&] {
            if (op < 8) {
                Arry positions, values;
                ArryNewLookup(positions, kArryLookupLocate, d3->X, d1->X);
                ArryNewLookup(values, op < 4 ? kArryGatherInterp : kArryGatherExtrap, d3->Y,
                              positions);
                newY = CopyOf(d1->Y);
                ArryOp(newY, kArryAdd + op % 4, values);
                return;
            }
            if (op == 8)
                ConvolveArrays(d2->Y, d3->Y, newY);
            else
                DeconvolveArrays(d2->Y, d3->Y, newY);
            // The result of a convolution has its own length, so the first set's old X can't be
            // kept. The new X simply numbers the values from 0: five results get 0, 1, 2, 3, 4.
            newX.Construct1D(kArryDouble, newY.Count());
            newX.Ramp(0.0, newY.Count() - 1.0);
        },
        true);
    if (!done) return;
    d1->Y.Swap(newY);
    if (op >= 8) d1->X.Swap(newX);
    client_.DataSetChanged(0, true);
}

void DataSetEdits::FourierTransform(int32_t kind) {
    // 10 is the FFT of real data, 11 its inverse, 12 the general complex FFT and 13 the inverse of
    // that. Set 2 supplies the real part and, except for 10, set 3 the imaginary part.
    if (kind < 10 || kind > 13) return;
    VelquoData* d2 = client_.At(1);
    const int32_t bits = d2 ? Classify(*d2) : 0;
    const bool twoD = (bits & kXyzGrid) != 0;
    if (!twoD && !(bits & kXyzCurve)) {
        AppError(&client_, "Datensatz 2 ist für FFT nicht geeignet initialisiert!");
        return;
    }
    VelquoData* d3 = client_.At(2);
    // A grid is transformed over its Z, a curve over its Y. The same choice applies to the third
    // set, so that the shapes of the two parts can be compared.
    const Arry& data2 = twoD ? d2->Z : d2->Y;
    if (kind != 10 && (!d3 || !data2.SameShape(twoD ? d3->Z : d3->Y))) {
        AppError(&client_, "Real- und Imaginärteil (aus Datensatz 2 und 3) passen nicht zusammen!");
        return;
    }
    // Every output of a Fourier transform is a sum over all inputs, so a single NaN or infinity
    // would spoil the whole spectrum. Set 3 is tested when it is an input.
    if (HasInvalid(data2, true) || (kind != 10 && HasInvalid(twoD ? d3->Z : d3->Y, true))) {
        AppError(&client_, "Die Felder dürfen keine ungültigen Werten (+/-NAN, +/-INF) enthalten!");
        return;
    }
    if (twoD && kind < 12) {
        AppError(&client_, "Für zweidimensionale Felder muss die allgemeine FFT verwendet werden!");
        return;
    }
    // The third set receives results of every kind but 11; the real FFT needs no
    // input from it, so it may have to be made.
    if (kind != 11 && !client_.EnsureDataSet(2)) {
        CreationError(client_);
        return;
    }
    // The sets are looked up again because EnsureDataSet may just have made the third one, in
    // which case the earlier d3 was null.
    d2 = client_.At(1);
    d3 = client_.At(2);
    VelquoData* d1 = client_.At(0);
    BusyCursor busy;
    client_.Chain().SetAllFlags(kSetInView, false);

    // Results: [set][0 X, 1 Y, 2 Z]; only those marked are swapped in.
    Arry out[3][3];
    bool put[3][3] = {};
    const bool done = Guarded(
        client_,
        [&] {
            if (twoD) {
                Arry re, im;
                FftArray2D(d2->Z, d3->Z, re, im, kind == 13);
                // Starts as a copy of the real part and is turned into magnitudes in place. It has
                // to be made while `re` is still filled, as `re` is moved into the results further
                // down; the same holds for the sizes read for the two axes.
                Arry magnitude = DoublesOf(re);
                const double* pi = Doubles(im);
                for (int32_t i = 0, count = magnitude.Count(); i < count; ++i)
                    Doubles(magnitude)[i] = std::hypot(Doubles(magnitude)[i], pi[i]);
                const Arry fx = FrequencyAxis(d2->X, re.DimSize(0), 1.0);
                const Arry fy = FrequencyAxis(d2->Y, re.DimSize(1), 1.0);
                // All three sets get copies of the same axes, because each swap below hands an
                // array over to its set.
                for (int32_t s = 0; s < 3; ++s) {
                    out[s][0] = CopyOf(fx);
                    out[s][1] = CopyOf(fy);
                    put[s][0] = put[s][1] = put[s][2] = true;
                }
                out[0][2] = std::move(magnitude);
                out[1][2] = std::move(re);
                out[2][2] = std::move(im);
                return;
            }
            // The inverse of the real FFT yields one real curve. It goes to set 2 alone, and sets
            // 1 and 3 keep their data.
            if (kind == 11) {
                Arry packed, values;
                ArryNewComplex(packed, &d2->Y, &d3->Y, 0, kArryComplexArrays);
                InverseRealFftArray(packed, values);
                out[1][0] = FrequencyAxis(d2->X, values.Count(), 2.0);
                out[1][1] = std::move(values);
                put[1][0] = put[1][1] = true;
                return;
            }
            Arry spectrum;
            double factor = 1.0;
            if (kind == 10) {
                RealFftArray(d2->Y, spectrum);
                // The spectrum of real data covers the frequencies from 0 to half the sampling
                // rate, so the axis ends there: with 10 samples per unit of X it runs to 5. The
                // general transforms keep the factor 1.
                factor = 0.5;
            } else {
                Arry input;
                ArryNewComplex(input, &d2->Y, &d3->Y, 0, kArryComplexArrays);
                if (kind == 12)
                    FftArray(input, spectrum);
                else
                    InverseFftArray(input, spectrum);
            }
            const Arry axis = FrequencyAxis(d2->X, spectrum.Count(), factor);
            for (int32_t s = 0; s < 3; ++s) {
                out[s][0] = CopyOf(axis);
                put[s][0] = put[s][1] = true;
            }
            // The first set receives the magnitude, the second the real part and the third the
            // imaginary part; sets 2 and 3 thus lie ready as input for the inverse transform.
            out[0][1] = Magnitudes(spectrum);
            out[1][1] = RealPart(spectrum, false);
            out[2][1] = RealPart(spectrum, true);
        },
        true);
    if (!done) return;
    // Sets 2 and 3 are inputs as well as targets, so the swaps wait until all results exist. After
    // a failure both still hold their input.
    VelquoData* sets[3] = {d1, d2, d3};
    for (int32_t s = 0; s < 3; ++s) {
        for (int32_t k = 0; k < 3; ++k)
            if (put[s][k]) TransformField(*sets[s], k).Swap(out[s][k]);
        // A Z was swapped in, so the flag that marks the set as having none is cleared.
        if (put[s][2]) sets[s]->noZ = 0;
    }
    client_.MarkDataSet(1, true);
    d2->SetFlag(true, kSetModified);
    // Kind 11 wrote to the second set alone, so the other two are not marked as modified.
    if (kind != 11) {
        client_.MarkDataSet(2, true);
        client_.MarkDataSet(0, true);
        d3->SetFlag(true, kSetModified);
        d1->SetFlag(true, kSetModified);
    }
    client_.NotifyDataSetsChanged(false);
}
