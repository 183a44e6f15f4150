// The display polynomial of a curve: its record (copied in and out of the
// curve's polynomial fields), its ranges, evaluation and least-squares fit; and
// the interpolated value of a Z grid.
#pragma once

#include <cstddef>
#include <cstdint>

class Arry;
class Curve;

inline constexpr int32_t kPolyMaxCoefficients = 11;

#pragma pack(push, 1)
// The display polynomial of a curve as the polynomial dialog edits it.
struct PolynomialRecord {
    double rangeA[2]; // 1-D: the drawn x range; 2-D: the y fit range
    double rangeB[2]; // the x fit range
    int16_t order;
    int16_t dimension; // 2 = y(x), 3 = z(x, y)
    double coefficients[kPolyMaxCoefficients];

    // order + 1 for dimension 2, (order + 1)(order + 2) / 2 for dimension 3; 0 for
    // a negative order.
    int32_t CoefficientCount() const;
    // 10 for dimension 2, 3 for dimension 3.
    int32_t MaxOrder() const;
    void ClearCoefficients();
};
#pragma pack(pop)
static_assert(sizeof(PolynomialRecord) == 124);
static_assert(offsetof(PolynomialRecord, order) == 32);
static_assert(offsetof(PolynomialRecord, dimension) == 34);
static_assert(offsetof(PolynomialRecord, coefficients) == 36);

// The polynomial of the curve. A wanted dimension of 2 on spatial data gives the
// polynomial of its cross-section (dimension 2); otherwise the data form decides.
void GetPolynomial(const Curve& curve, PolynomialRecord& record, int32_t dimensionWanted);
// False (nothing changed) for a record of another dimension than GetPolynomial
// would give.
bool SetPolynomial(Curve& curve, const PolynomialRecord& record, int32_t dimensionWanted);
// Flag 1: range B from the X data; flag 2: range A (x padded by a third of the mean
// point distance, or the Y data of spatial data). Nothing without data.
void PolynomialRange(const Curve& curve, PolynomialRecord& record, uint32_t flags);
// Fits the coefficients of the record to the curve's data within its ranges; null
// on success, else the error text (a static text, or the error's text in the
// shared buffer of the program's errors). `dims` is the dimension count of the
// diagram that shows the curve: spatial data in a 2-D diagram are shown as a
// cross-section, which a 1-D polynomial fits. An order above the record's maximum
// is lowered to it.
const char* FitPolynomial(const Curve& curve, PolynomialRecord& record, int32_t dims);
// The curve's polynomial at x, or at (a, b) for a surface polynomial.
double PolyValue(const Curve& curve, double x);
double PolyValue2D(const Curve& curve, double a, double b);
// Evaluation on arrays (made one-dimensional, or two-dimensional, double arrays):
// y = P(x), with fillX first x spread evenly over range A keeping its length;
// z[i][j] = P(x[i], y[j]) over the grid of x and y; z[i] = P(x[i], y[i]) for the
// pairs of parallel x and y.
void PolySample(const Curve& curve, Arry& x, Arry& y, bool fillX);
void PolySurface(const Curve& curve, const Arry& x, const Arry& y, Arry& z);
void PolyOnGrid(const Curve& curve, const Arry& x, const Arry& y, Arry& z);
// End `which` of the polynomial's ranges for a polynomial of `dimension` 2 (y(x))
// or 3 (z(x, y)): 0 and 1 the ends along its first variable, 2 and 3 along the
// second. A surface keeps x in range B and y in range A; a one-variable
// polynomial runs over range A, and across it lies the section position of
// spatial data (NaN for other curves and other ends).
double PolyRangeEnd(const Curve& curve, int32_t which, int32_t dimension);
// A stored polynomial is drawn with the curve.
bool ShowsPolynomial(const Curve& curve);

// The bilinearly interpolated value of a Z grid (X count by Y count) at (x, y)
// given in the units of the X and Y arrays; positions outside are clamped. NaN
// when the grid does not match the arrays.
double GridValueAt(const Arry& grid, const Arry& x, const Arry& y, double x0, double y0);
