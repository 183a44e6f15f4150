// The display polynomial of a curve: record, ranges, fits and evaluation, and
// the interpolated value of a Z grid.
#include "plot/model/curve_polynomial.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_poly.h"
#include "core/errors/any_error.h"
#include "plot/model/array_values_p.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Fits, stores and evaluates the display polynomial of a curve and interpolates in Z grids.
// FitPolynomial chooses between Fit1D and Fit2D and writes coefficients into a PolynomialRecord
// only; the curve takes them over through SetPolynomial. The evaluating functions read the curve's
// own fields, so a fit shows there only after that call. Fits report by text, with null for
// success. Cross-sections of spatial data are first sampled with GridValueAt and then fitted as
// y(x).
const char* const kDimensionMismatchText =
    "Die Polynom-Dimensionalität passt nicht zur dargestellten Kurve!";
const char* const kNoValidPointsText = "Keine gültigen Datenpunkte!";
const char* const kTooFewPointsText = "Zu wenige Datenpunkte für die gewünschte Polynom-Ordnung!";
const char* const kTooFewRowsText =
    "Zu wenige Datenpunkte in Y-Richtung für die gewünschte Polynom-Ordnung!";
const char* const kUnexpectedErrorText = "Ausnahmefehler";

Arry ToArray(const std::vector<double>& values) {
    Arry a;
    a.Construct1D(kArryDouble, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.At1D<double>(int32_t(i)) = values[i];
    return a;
}

int32_t DataDimension(const Curve& curve, int32_t wanted) {
    // X-Y data give 2 whatever is wanted; spatial data give 3 unless 2 is asked for.
    if (curve.dataKind != 3) return 2;
    return wanted == 2 ? 2 : 3;
}

void Coefficients(const Curve& curve, double out[kPolyMaxCoefficients]) {
    std::memcpy(out, curve.polyCoefficients, sizeof(double) * kPolyMaxCoefficients);
}

// The fractional position of v in ascending or descending values, clamped to the
// ends.
double FractionalIndex(const std::vector<double>& a, double v) {
    const size_t n = a.size();
    if (n < 2) return 0;
    // The direction is judged by the two ends alone, so the values are expected to be monotonic.
    const bool ascending = a.back() >= a.front();
    for (size_t i = 0; i + 1 < n; ++i) {
        const double lo = a[i];
        const double hi = a[i + 1];
        const bool inside = ascending ? (v >= lo && v <= hi) : (v <= lo && v >= hi);
        if (!inside) continue;
        // In 10, 20, 40 the value 25 gives 1 + 5/20 = 1.25. Equal neighbours return their index,
        // which avoids dividing by zero.
        return hi == lo ? double(i) : double(i) + (v - lo) / (hi - lo);
    }
    const bool beforeStart = ascending ? v < a.front() : v > a.front();
    return beforeStart ? 0 : double(n - 1);
}

// The position of the curve's cross-section along Y (X while swapped).
double SectionValue(const Curve& curve, const std::vector<double>& across) {
    if (across.empty()) return 0;
    // Mode -1 holds the position itself and a mode from 0 up is an index, limited to the last
    // element. Other negative modes take sectionPos as a share of the range: 0.25 between 10 and
    // 30 gives 15.
    if (curve.sectionMode == -1) return curve.sectionPos;
    if (curve.sectionMode >= 0)
        return across[std::min<size_t>(size_t(curve.sectionMode), across.size() - 1)];
    const auto [lo, hi] = std::minmax_element(across.begin(), across.end());
    return *lo + (*hi - *lo) * curve.sectionPos;
}

const char* Fit1D(std::vector<double> x, std::vector<double> y, PolynomialRecord& record) {
    std::vector<double> xs;
    std::vector<double> ys;
    bool anyValid = false;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (std::isnan(x[i]) || std::isnan(y[i])) continue;
        // Set before the range test, so that data lying wholly outside the range are reported as
        // too few points, not as no valid ones.
        anyValid = true;
        if (x[i] < record.rangeB[0] || x[i] > record.rangeB[1]) continue;
        xs.push_back(x[i]);
        ys.push_back(y[i]);
    }
    if (!anyValid) return kNoValidPointsText;
    // Order n needs n + 1 points: order 2 passes with 3 points and falls short with 2.
    const bool tooFew = int32_t(xs.size()) <= record.order;
    double c[kPolyMaxCoefficients] = {};
    try {
        PolyFitCoeffs(ToArray(xs), ToArray(ys), record.order, c);
    } catch (const AnyError& error) {
        // A shortage explains the failure better than the solver's own text. The record keeps its
        // old coefficients here.
        if (tooFew) return kTooFewPointsText;
        return error.What();
    }
    std::memcpy(record.coefficients, c, sizeof c);
    // With too few points the solver may still deliver; the coefficients are then stored and the
    // text is returned all the same.
    return tooFew ? kTooFewPointsText : nullptr;
}

const char* Fit2D(const Curve& curve, PolynomialRecord& record) {
    const d3DPtrSet& set = curve.DataArrays();
    const std::vector<double> x = Values(set.X);
    const std::vector<double> y = Values(set.Y);
    const std::vector<double> z = Values(set.Z);
    // A two-dimensional Z of matching size is a grid; otherwise element i of X, Y and Z form one
    // point.
    const bool grid = set.Z && set.Z->NumDims() == 2 && z.size() == x.size() * y.size();
    std::vector<double> px, py, pz;
    bool anyValid = false;
    int32_t inX = 0;
    for (size_t i = 0; i < (grid ? x.size() * y.size() : z.size()); ++i) {
        // Grid elements run along Y fastest within an X column.
        const double xv = grid ? x[i / y.size()] : (i < x.size() ? x[i] : NAN);
        const double yv = grid ? y[i % y.size()] : (i < y.size() ? y[i] : NAN);
        if (std::isnan(xv) || std::isnan(yv) || std::isnan(z[i])) continue;
        anyValid = true;
        if (xv < record.rangeB[0] || xv > record.rangeB[1]) continue;
        ++inX;
        if (yv < record.rangeA[0] || yv > record.rangeA[1]) continue;
        px.push_back(xv);
        py.push_back(yv);
        pz.push_back(z[i]);
    }
    if (!anyValid) return kNoValidPointsText;
    // A grid counts its columns and rows, scattered data their points.
    int32_t inY = int32_t(pz.size());
    if (grid) {
        // Many points in few columns do not determine a high order in x: 2 columns of 50 rows are
        // 100 points, yet too few for order 2. Hence distinct columns and rows are counted
        // instead.
        inX = int32_t(std::count_if(x.begin(), x.end(), [&](double v) {
            return v >= record.rangeB[0] && v <= record.rangeB[1];
        }));
        inY = int32_t(std::count_if(y.begin(), y.end(), [&](double v) {
            return v >= record.rangeA[0] && v <= record.rangeA[1];
        }));
    }
    const char* shortage = nullptr;
    // X is checked first, so a shortage in both directions is reported with the general text.
    if (inX <= record.order) {
        shortage = kTooFewPointsText;
    } else if (inY <= record.order) {
        shortage = kTooFewRowsText;
    }
    double c[kPolyMaxCoefficients] = {};
    try {
        PolyFit2DCoeffsInto(ToArray(px), ToArray(py), ToArray(pz), record.order, c);
    } catch (const AnyError& error) {
        return shortage ? shortage : error.What();
    }
    std::memcpy(record.coefficients, c, sizeof c);
    return shortage;
}

} // namespace

// Polynomial record -------------------------------------------------------------------

int32_t PolynomialRecord::CoefficientCount() const {
    if (order < 0) return 0;
    return dimension == 3 ? (order + 1) * (order + 2) / 2 : order + 1;
}

int32_t PolynomialRecord::MaxOrder() const {
    // These limits give at most 11 and 10 coefficients, so both forms fit the kPolyMaxCoefficients
    // entries of the record.
    return dimension == 3 ? 3 : 10;
}

void PolynomialRecord::ClearCoefficients() {
    std::memset(coefficients, 0, sizeof coefficients);
}

void GetPolynomial(const Curve& curve, PolynomialRecord& record, int32_t dimensionWanted) {
    // The curve keeps range A in elements 0 and 1 of polyRanges and range B in 2 and 3;
    // SetPolynomial and PolyRangeEnd rely on the same order.
    std::memcpy(record.rangeA, &curve.polyRanges[0], 2 * sizeof(double));
    std::memcpy(record.rangeB, &curve.polyRanges[2], 2 * sizeof(double));
    record.order = curve.polyDegree;
    record.dimension = int16_t(DataDimension(curve, dimensionWanted));
    std::memcpy(record.coefficients, curve.polyCoefficients, sizeof record.coefficients);
}

bool SetPolynomial(Curve& curve, const PolynomialRecord& record, int32_t dimensionWanted) {
    if (record.dimension != DataDimension(curve, dimensionWanted)) return false;
    std::memcpy(&curve.polyRanges[0], record.rangeA, 2 * sizeof(double));
    std::memcpy(&curve.polyRanges[2], record.rangeB, 2 * sizeof(double));
    curve.polyDegree = record.order;
    std::memcpy(curve.polyCoefficients, record.coefficients, sizeof record.coefficients);
    return true;
}

void PolynomialRange(const Curve& curve, PolynomialRecord& record, uint32_t flags) {
    // While swapped, a cross-section runs along Y, so its range comes from the Y data.
    const bool swappedSection = record.dimension == 2 && curve.dataKind == 3 && curve.swapXY;
    const d3DPtrSet& set = curve.DataArrays();
    std::vector<double> values = Values(swappedSection ? set.Y : set.X);
    // NaN must go first, since it breaks the ordering that minmax_element needs.
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    if (values.empty()) return;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const double a = *lo;
    const double b = *hi;
    if (flags & 1) {
        record.rangeB[0] = a * 0.999;
        record.rangeB[1] = b * 1.001;
    }
    if (!(flags & 2)) return;
    if (record.dimension == 3) {
        std::vector<double> other = Values(set.Y);
        other.erase(
            std::remove_if(other.begin(), other.end(), [](double v) { return std::isnan(v); }),
            other.end());
        if (other.empty()) return;
        const auto [olo, ohi] = std::minmax_element(other.begin(), other.end());
        record.rangeA[0] = *olo * 0.9999;
        record.rangeA[1] = *ohi * 1.0001;
        return;
    }
    const auto n = double(values.size());
    // Five values from 0 to 12 have a mean distance of 3, so d is 1 and the range becomes -1 to
    // 13. A single value gets no padding, which also avoids a division by zero.
    const double d = n > 1 ? (b - a) / (3 * n - 3) : 0;
    record.rangeA[0] = a - d;
    record.rangeA[1] = b + d;
}

const char* FitPolynomial(const Curve& curve, PolynomialRecord& record, int32_t dims) {
    // The record has room for the coefficients of the highest order only.
    if (record.order > record.MaxOrder()) record.order = int16_t(record.MaxOrder());
    // Only a 2-D diagram may fit a y(x) record to spatial data; elsewhere the record must have the
    // dimension of the data.
    const bool section = dims == 2 && record.dimension == 2 && curve.dataKind == 3;
    if (!section && record.dimension != DataDimension(curve, 3)) return kDimensionMismatchText;
    try {
        const d3DPtrSet& set = curve.DataArrays();
        if (record.dimension == 3) return Fit2D(curve, record);
        if (!section) return Fit1D(Values(set.X), Values(set.Y), record);
        // A cross-section of spatial data: its values along X (Y while swapped).
        const Arry* along = curve.swapXY ? set.Y : set.X;
        const Arry* across = curve.swapXY ? set.X : set.Y;
        const std::vector<double> x = Values(along);
        const double g = SectionValue(curve, Values(across));
        std::vector<double> z(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            // The grid is always addressed as X, then Y, so the fixed position g is the X argument
            // while swapped. A missing array yields NaN throughout, which Fit1D reports as no
            // valid points.
            z[i] = set.Z && set.X && set.Y
                       ? (curve.swapXY ? GridValueAt(*set.Z, *set.X, *set.Y, g, x[i])
                                       : GridValueAt(*set.Z, *set.X, *set.Y, x[i], g))
                       : NAN;
        }
        return Fit1D(x, z, record);
    } catch (const AnyError& error) {
        // Errors inside the block become texts, so callers need to check only the result.
        return error.What();
    } catch (...) {
        return kUnexpectedErrorText;
    }
}

double PolyValue(const Curve& curve, double x) {
    double c[kPolyMaxCoefficients];
    Coefficients(curve, c);
    // Limits the degree so that evaluation stays within the 11 local coefficients.
    return PolyEval1(x, c, std::min<int32_t>(curve.polyDegree, kPolyMaxCoefficients - 1));
}

double PolyValue2D(const Curve& curve, double a, double b) {
    double c[kPolyMaxCoefficients];
    Coefficients(curve, c);
    // A surface of order 3 uses 10 coefficients; order 4 would need 15, more than the array holds.
    return PolyEval2(a, b, c, std::min<int32_t>(curve.polyDegree, 3));
}

void PolySample(const Curve& curve, Arry& x, Arry& y, bool fillX) {
    if (fillX) {
        // The length must be read before Construct1D sets the array up anew. Five elements over 0
        // to 8 become 0, 2, 4, 6, 8, and a single one takes the range start.
        const int32_t n = x.NumDims() > 0 ? int32_t(x.Count()) : 0;
        double range[2];
        std::memcpy(range, &curve.polyRanges[0], sizeof range);
        x.Construct1D(kArryDouble, n);
        for (int32_t i = 0; i < n; ++i)
            x.At1D<double>(i) = n > 1 ? range[0] + (range[1] - range[0]) * i / (n - 1) : range[0];
    }
    double c[kPolyMaxCoefficients];
    Coefficients(curve, c);
    PolyEvalArray(x, c, std::min<int32_t>(curve.polyDegree, kPolyMaxCoefficients - 1), y);
}

void PolySurface(const Curve& curve, const Arry& x, const Arry& y, Arry& z) {
    double c[kPolyMaxCoefficients];
    Coefficients(curve, c);
    PolyEvalGrid(x, y, z, c, std::min<int32_t>(curve.polyDegree, 3));
}

void PolyOnGrid(const Curve& curve, const Arry& x, const Arry& y, Arry& z) {
    double c[kPolyMaxCoefficients];
    Coefficients(curve, c);
    PolyEvalList(x, y, z, c, std::min<int32_t>(curve.polyDegree, 3));
}

double PolyRangeEnd(const Curve& curve, int32_t which, int32_t dimension) {
    if (which < 0 || which > 3) return std::numeric_limits<double>::quiet_NaN();
    const bool second = which >= 2;
    const int32_t end = which & 1;
    // The surface's first variable is x, kept in range B, so the pairs change places: end 0 reads
    // element 2 and end 3 reads element 1.
    if (dimension == 3) return curve.polyRanges[(second ? 0 : 2) + end];
    if (!second) return curve.polyRanges[end];
    // Ends 2 and 3 are the same here, as a section has one position, not an extent.
    return curve.dataKind == 3 ? curve.SectionValue() : std::numeric_limits<double>::quiet_NaN();
}

bool ShowsPolynomial(const Curve& curve) {
    // SetPolynomial leaves polyKind alone, so storing coefficients does not by itself make the
    // polynomial visible.
    return curve.polyKind == 1 && curve.polyDegree >= 0;
}

double GridValueAt(const Arry& grid, const Arry& x, const Arry& y, double x0, double y0) {
    const std::vector<double> xs = Values(&x);
    const std::vector<double> ys = Values(&y);
    const std::vector<double> z = Values(&grid);
    // The size check guards the indexing below: with m rows, column col starts at z[col * m].
    if (xs.empty() || ys.empty() || z.size() != xs.size() * ys.size())
        return std::numeric_limits<double>::quiet_NaN();
    const size_t m = ys.size();
    const double fx = FractionalIndex(xs, x0);
    const auto i = size_t(std::floor(fx));
    const double f = fx - double(i);
    const double fy = FractionalIndex(ys, y0);
    const auto j = size_t(std::floor(fy));
    const double g = fy - double(j);
    auto column = [&](size_t col) {
        const double a = z[col * m + j];
        // Interpolates along Y within one column: 2 and 6 with g 0.25 give 3. With g 0 the
        // neighbour is not read, so a NaN there cannot spoil a value lying exactly on a row; the
        // index test covers the last row.
        return j + 1 < m && g > 0 ? a + (z[col * m + j + 1] - a) * g : a;
    };
    const double v = column(i);
    // Blends with the next column unless the position practically lies on this one or this is the
    // last, where no neighbour exists.
    if (f > 1e-5 && i + 1 < xs.size()) return v + (column(i + 1) - v) * f;
    return v;
}
