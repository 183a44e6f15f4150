// MAP: affine mapping of points by a transformation kept in a parameter array.
// The array holds flags, either the parameters (origin, scales, angle) or the
// matrix itself, and optionally reference point pairs from which the parameters
// are solved once.
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/numeric_args.h"
#include "cmdlang/cmd_context.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Maps points in place by a 2D affine transformation: the x and y fields of a data set, an array
// of interleaved pairs, two arrays of one shape, or two numbers. PrepareMap runs before any point
// is touched. It may solve reference pairs and cache the matrix, and it keeps both results in the
// caller's parameter array, so later calls reuse them. In that array m[1] holds the flags, m[2] to
// m[7] the parameters or the matrix, and the pairs start at m[8]. The handler then applies the
// Matrix, writes the points back and reports the change.
const char kBadType[] = "Ungeeigneter Parameter-Typ";
const char kShapes[] = "Arrayformen müssen übereinstimmen!";

// Solved makes PrepareMap ignore the pairs, Store asks for the matrix to be cached, Inverse picks
// the direction, and Matrix says that m[2] to m[7] hold a matrix instead of parameters. Flags 2
// with usable pairs become 3 after solving and 11 after storing.
constexpr int32_t kFlagSolved = 1;
constexpr int32_t kFlagStore = 2;
constexpr int32_t kFlagInverse = 4;
constexpr int32_t kFlagMatrix = 8;
constexpr double kDegree = 0.017453292519943295;

struct Matrix {
    double a11 = 1, a12 = 0, a21 = 0, a22 = 1, tx = 0, ty = 0;
    void Apply(double& x, double& y) const {
        // Both results are formed from the old x and y before either is overwritten.
        const double u = a11 * x + a12 * y + tx;
        const double v = a21 * x + a22 * y + ty;
        x = u;
        y = v;
    }
};

// `values` must not have more elements than `target`, because std::copy does not check the room.
void WriteDoubles(Arry& target, const std::vector<double>& values) {
    Arry built(kArryDouble);
    built.CopyConstruct(target, kArryDouble, kArryShapeOnly);
    std::copy(values.begin(), values.end(), reinterpret_cast<double*>(built.FirstPtr()));
    target.CopyElements(built);
}

// NaN, negative and too large numbers give no flags, which also keeps the cast within the int32
// range; 2.9 gives 2.
int32_t FlagsOf(double x) {
    return x >= 0 && x < 2147483647.0 ? int32_t(x) : 0;
}

// m[2..6] = x0, y0, sx, sy, angle (radians).
Matrix MatrixFromParams(const std::vector<double>& m, bool inverse) {
    // Forward shifts by the origin, rotates, then scales; inverse undoes this and needs non-zero
    // scales. With x0 = 10, sx = 2 and angle 0, forward takes x = 12 to 4 and inverse takes 4 back
    // to 12.
    const double x0 = m[2], y0 = m[3], sx = m[4], sy = m[5], a = m[6];
    const double c = std::cos(a), s = std::sin(a);
    Matrix t;
    if (inverse) {
        t.a11 = c / sx;
        t.a12 = -s / sy;
        t.a21 = s / sx;
        t.a22 = c / sy;
        t.tx = x0;
        t.ty = y0;
        return t;
    }
    t.a11 = sx * c;
    t.a12 = sx * s;
    t.a21 = -sy * s;
    t.a22 = sy * c;
    t.tx = -(x0 * t.a11 + y0 * t.a12);
    t.ty = -(x0 * t.a21 + y0 * t.a22);
    return t;
}

// An angle in degrees from a cosine term and its companion: arccos of the
// normalised value, mirrored to 360 - a when the companion is negative.
double AngleOf(double cosTerm, double sinTerm, double norm) {
    // Rounding can push the quotient slightly past 1, where acos would give NaN. A cosine term of
    // 0 with a companion of -1 gives 90, mirrored to 270.
    const double q = std::clamp(cosTerm / norm, -1.0, 1.0);
    double a = std::acos(q) / kDegree;
    if (sinTerm < 0) a = 360 - a;
    return a;
}

// Solves origin, scales and angle from k reference pairs (X, Y, u, v) at m[8...]
// so that the inverse mapping takes each source (u, v) onto its target (X, Y).
void SolveReference(std::vector<double>& m, int32_t k) {
    auto at = [&m](int32_t pair, int32_t i) { return m[size_t(8 + 4 * pair + i)]; };
    double sx = 1, sy = 1, angle = 0;
    int32_t last = 0;
    // Two pairs fix the scales and the origin but no rotation. An axis on which both targets agree
    // keeps scale 1.
    if (k == 2) {
        const double dX = at(0, 0) - at(1, 0), dY = at(0, 1) - at(1, 1);
        const double du = at(0, 2) - at(1, 2), dv = at(0, 3) - at(1, 3);
        sx = dX == 0 ? 1 : du / dX;
        sy = dY == 0 ? 1 : dv / dY;
        last = 1;
    } else if (k >= 3) {
        // Differences against the third pair remove the translation; pairs after the third are not
        // used.
        const double dX0 = at(0, 0) - at(2, 0), dY0 = at(0, 1) - at(2, 1);
        const double du0 = at(0, 2) - at(2, 2), dv0 = at(0, 3) - at(2, 3);
        const double dX1 = at(1, 0) - at(2, 0), dY1 = at(1, 1) - at(2, 1);
        const double du1 = at(1, 2) - at(2, 2), dv1 = at(1, 3) - at(2, 3);
        // b is the determinant of the source differences, zero when the three source points lie on
        // one line.
        const double b = du1 * dv0 - du0 * dv1;
        FailIf(b == 0, "Division durch 0: neue Punkte angeben!");
        // Divided by b, c and d are the first column of the inverse matrix (cos/sx, sin/sx), and f
        // and g stand for cos/sy and sin/sy. Each column's length therefore gives one scale and
        // its direction one angle.
        const double c = dX1 * dv0 - dX0 * dv1;
        const double d = dv0 * dY1 - dv1 * dY0;
        const double f = du1 * dY0 - du0 * dY1;
        const double g = du0 * dX1 - du1 * dX0;
        const double s = b >= 0 ? 1 : -1;
        const double n1 = std::sqrt(c * c + d * d);
        const double n2 = std::sqrt(f * f + g * g);
        const double a1 = AngleOf(s * c, s * d, n1);
        const double a2 = AngleOf(s * f, s * g, n2);
        angle = a1;
        sx = std::fabs(b) / n1;
        sy = std::fabs(b) / n2;
        // Angles half a turn apart: the image is mirrored.
        if (std::fabs(std::fabs(a1 - a2) - 180) < 20) sy = -sy;
        last = 2;
    }
    const double a = angle * kDegree;
    const double u = at(last, 2), v = at(last, 3);
    double x0 = at(last, 0) - u;
    double y0 = at(last, 1) - v;
    if (k >= 2) {
        // The origin is what remains after rotating and scaling (u, v), so this pair is met
        // exactly. With X = 10, u = 4, sx = 2 and angle 0, x0 is 8.
        x0 = at(last, 0) - (u * std::cos(a) / sx - v * std::sin(a) / sy);
        y0 = at(last, 1) - (u * std::sin(a) / sx + v * std::cos(a) / sy);
    }
    m[2] = x0;
    m[3] = y0;
    m[4] = sx;
    m[5] = sy;
    m[6] = a;
}

// Prepares the parameter array (reference points, stored matrix), writing it back
// when it changed. Returns whether the matrix was stored during this call; `out`
// gets the matrix and `active` whether anything is to be mapped.
bool PrepareMap(CmdValue& arg, Matrix& out, bool& active) {
    FailIf(!arg.IsArray(), kBadType);
    Arry& array = arg.Array1D();
    std::vector<double> m = ArrayDoubles(array);
    FailIf(m.size() < 8, kBadType);
    int32_t flags = FlagsOf(m[1]);
    bool changed = false;
    bool stored = false;
    const double pairs = std::trunc(m[7]);
    if ((flags & kFlagSolved) == 0 && m.size() >= 12 && pairs >= 1) {
        const int32_t available = int32_t((m.size() - 8) / 4);
        // The comparison is made in double, so a huge count is never cast. With 20 elements and
        // m[7] = 5, k is 3.
        const int32_t k = pairs >= available ? available : int32_t(pairs);
        SolveReference(m, k);
        // Solving has overwritten m[2] to m[6] with parameters, so an earlier matrix no longer
        // holds. Clearing its flag lets the next step store a new one.
        flags = (flags & ~kFlagMatrix) | kFlagSolved;
        m[1] = flags;
        changed = true;
    }
    // The direction is fixed when the matrix is stored; changing the inverse flag later has no
    // effect while the matrix flag stays set.
    if ((flags & kFlagStore) && !(flags & kFlagMatrix)) {
        const Matrix t = MatrixFromParams(m, (flags & kFlagInverse) != 0);
        m[2] = t.a11;
        m[3] = t.a12;
        m[4] = t.a21;
        m[5] = t.a22;
        m[6] = t.tx;
        m[7] = t.ty;
        flags |= kFlagMatrix;
        m[1] = flags;
        changed = stored = true;
    }
    if (changed) {
        WriteDoubles(array, m);
        NoteArrayChanged(arg, false);
    }
    // Tests the raw number: 0 switches mapping off, while -1 still maps although FlagsOf reads no
    // flags from it.
    active = m[1] != 0;
    if (flags & kFlagMatrix) {
        out.a11 = m[2];
        out.a12 = m[3];
        out.a21 = m[4];
        out.a22 = m[5];
        out.tx = m[6];
        out.ty = m[7];
    } else {
        out = MatrixFromParams(m, (flags & kFlagInverse) != 0);
    }
    return stored;
}

bool SameShape(const Arry& a, const Arry& b) {
    if (a.NumDims() != b.NumDims()) return false;
    // The dimension counts are known to be equal here, so DimSize is asked only for dimensions
    // both arrays have.
    for (int32_t d = 0; d < a.NumDims(); ++d) {
        if (a.DimSize(d) != b.DimSize(d)) return false;
    }
    return true;
}

// Maps two arrays of equal shape element by element; returns the count.
int32_t MapArrays(Arry& x, Arry& y, const Matrix& t) {
    std::vector<double> xs = ArrayDoubles(x);
    std::vector<double> ys = ArrayDoubles(y);
    for (size_t i = 0; i < xs.size(); ++i)
        t.Apply(xs[i], ys[i]);
    WriteDoubles(x, xs);
    WriteDoubles(y, ys);
    return int32_t(xs.size());
}

} // namespace

CMD_HANDLER(BuiltinMAP) {
    (void)symbol;
    (void)count;
    Matrix t;
    bool active = false;
    if (args[1].IsOmitted()) {
        FailIf(!args[2].IsOmitted(), kBadType);
        result.SetNumber(PrepareMap(args[0], t, active) ? 1 : 0);
        return;
    }
    if (args[2].IsOmitted()) {
        CmdValue& target = args[0];
        if (target.type == kCmdDataSet) {
            const int32_t index = target.DataSetIndex(-1);
            d2DSet* set = GetDataSet(index);
            Arry* fx = DataSetField(set, 0);
            Arry* fy = DataSetField(set, 1);
            FailWrongType(!fx || !fy);
            FailIf(fx->Count() != fy->Count(), kShapes);
            // Here, as in the other forms, the points are checked first, so a call with unsuitable
            // points fails before the parameter array can change.
            PrepareMap(args[1], t, active);
            // An inactive map leaves both the points and `result` untouched.
            if (!active) return;
            result.SetNumber(MapArrays(*fx, *fy, t));
            NoteDataSetChanged(index);
            return;
        }
        FailIf(!target.IsArray(), kBadType);
        Arry& xy = target.Array1D();
        PrepareMap(args[1], t, active);
        if (!active) return;
        std::vector<double> v = ArrayDoubles(xy);
        // An odd last element has no partner and stays as it is: 5 elements give 2 pairs.
        const size_t pairs = v.size() / 2;
        for (size_t i = 0; i < pairs; ++i)
            t.Apply(v[2 * i], v[2 * i + 1]);
        WriteDoubles(xy, v);
        NoteArrayChanged(target, false);
        result.SetNumber(double(pairs));
        return;
    }
    CmdValue& x = args[0];
    CmdValue& y = args[1];
    if (x.IsArray() || y.IsArray()) {
        FailIf(!x.IsArray() || !y.IsArray(), kShapes);
        Arry& xa = CheckArrayData(x.array);
        Arry& ya = CheckArrayData(y.array);
        FailIf(!SameShape(xa, ya), kShapes);
        PrepareMap(args[2], t, active);
        if (!active) return;
        result.SetNumber(MapArrays(xa, ya, t));
        NoteArrayChanged(x, false);
        NoteArrayChanged(y, false);
        return;
    }
    // The mapped values go back through these pointers, so the caller's own numbers change.
    double* px = x.IsNumber() ? x.NumberPtr() : nullptr;
    double* py = y.IsNumber() ? y.NumberPtr() : nullptr;
    FailIf(!px || !py, kBadType);
    PrepareMap(args[2], t, active);
    if (!active) return;
    double u = *px, v = *py;
    t.Apply(u, v);
    *px = u;
    *py = v;
    result.SetNumber(1);
}
