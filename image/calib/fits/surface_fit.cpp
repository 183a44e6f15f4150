// Whole-image, radial and tiled polynomial surfaces of image planes, the analysed
// values that feed them, and their evaluation.
#include "image/calib/fits/surface_fit.h"

#include "core/arrays/arry_parallel.h"

#include "core/arrays/arry_poly.h"
#include "core/datasets/dset.h"
#include "core/errors/any_error.h"
#include "core/progress/progress_info.h"
#include "fit/engines/levenmarq_fit.h"
#include "fit/engines/lsq_linear_fit.h"
#include "fit/engines/poly_basis.h"
#include "fit/engines/qr_least_squares.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/pixels/pixel_grid_p.h"
#include "image/calib/fits/tile_walker.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

const char* const kSurfaceFitCaption = "Fehler bei der Polynomanpassung:";
// The fit functions below return nullptr on success, a static text like this one on failure, and
// an empty string when the user's cancellation ended the fit.
const char* const kSurfaceFitFailed =
    "Der Polynomfit konnte nicht durchgeführt werden!\r\nMöglicherweise wurde die "
    "Helligkeitsgrenze zu niedrig\noder die Gewichtungsgrenze zu hoch gewählt.";
const char* const kTileTooSmall = "Die Kachelgröße muss die Polynomordnung übertreffen";

namespace {

// The quiet NaN with the sign bit set that marks an invalid pixel.
const double kInvalid = std::bit_cast<double>(uint64_t{0xFFF8000000000000});

// An array that is not one-dimensional gives an empty vector. The callers rely on this: they
// compare the size with the grid or test it for 0 before they index the values.
std::vector<double> AxisValues(const Arry& axis) {
    std::vector<double> v;
    if (axis.NumDims() != 1) return v;
    const int32_t n = axis.Length();
    v.resize(size_t(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i)
        v[size_t(i)] = axis.Value1D(i);
    return v;
}

// The region test at (x, y): true when the pixel may be used.
bool PassesRegions(const RegionFilter* regions, int32_t x, int32_t y) {
    // An empty list lets every pixel pass, even with `include` set, where the test below would
    // otherwise reject the whole image.
    if (!regions || RegionCount(regions->list) == 0) return true;
    return RegionListContains(regions->list, x, y) == (regions->include != 0);
}

// The analysed value of a pixel (region test aside), NaN when it is not valid.
double AnalysedValue(const dRGB16& px, int32_t plane, const FlattenPlanes& planes, double limit,
                     double weightLimit) {
    double v;
    double top = limit;
    if (planes.combine == 0) {
        v = px.Word(plane);
    } else if (planes.combine < 0) {
        // Starts at the largest 16-bit value, so the first analysed plane always replaces or
        // equals it. Planes that are not analysed have no say in the minimum.
        int32_t smallest = 65535;
        for (int32_t c = 0; c < 3; ++c) {
            if (planes.analysed[c]) smallest = std::min<int32_t>(smallest, px.Word(c));
        }
        v = smallest;
    } else {
        // The sum needs 32 bits, since three words can reach 3 × 65535 = 196605.
        int32_t sum = 0;
        for (int32_t c = 0; c < 3; ++c) {
            if (planes.analysed[c]) sum += px.Word(c);
        }
        v = sum;
        // The limit applies to one plane, so it grows with the number of summed planes: a limit of
        // 60000 with three analysed planes allows sums up to 180000.
        top = limit * planes.AnalysedCount();
    }
    if (v <= top && px.tag >= weightLimit) return v;
    return kInvalid;
}

// Fills a grid of doubles (dx, dy the grid's origin in the image) from the image's
// pixels; `values` may be the image itself.
void FillValues(const PixelGrid& image, int32_t ox, int32_t oy, const PixelGrid& values,
                int32_t plane, const FlattenPlanes& planes, double limit, double weightLimit,
                const RegionFilter* regions) {
    // Each pixel is copied out whole before its double is written. That is what allows `values` to
    // lie on the image itself, where the double overwrites the four 16-bit words it was computed
    // from.
    for (int32_t y = 0; y < values.h; ++y) {
        for (int32_t x = 0; x < values.w; ++x) {
            dRGB16 px;
            std::memcpy(&px, image.At(x + ox, y + oy), sizeof px);
            const double v = PassesRegions(regions, x + ox, y + oy)
                                 ? AnalysedValue(px, plane, planes, limit, weightLimit)
                                 : kInvalid;
            std::memcpy(values.At(x, y), &v, sizeof v);
        }
    }
}

// A grid that already has the right type and size is kept together with its old contents, so
// callers have to write every element themselves.
void MakeDoubleGrid(Arry& a, int32_t w, int32_t h) {
    if (a.NumDims() == 2 && a.Type() == kArryDouble && a.DimSize(0) == w && a.DimSize(1) == h)
        return;
    DimSpec spec;
    spec.Set2(w, h);
    a.ConstructDims(kArryDouble, spec);
}

void MakeAxis(Arry& a, int32_t n, double from, double to) {
    a.Construct1D(kArryDouble, n);
    // A single point would divide by n - 1 = 0 below, so it is put at 0. Otherwise both ends are
    // hit exactly: 11 points from -5 to 5 lie 1 apart.
    if (n == 1) {
        a.At1D<double>(0) = 0.0;
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        a.At1D<double>(i) = from + (to - from) * i / (n - 1);
}

} // namespace

// Converts `values` in place from pixels to doubles and returns the coefficient slot to fill: the
// plane itself, 0 for combined planes, or -1 for a plane that is not analysed. With -1 the array
// is left as it was. After any other result it no longer holds pixels, so the next plane needs a
// fresh copy.
int32_t PrepareFitValues(Arry& values, int32_t plane, const FlattenPlanes& planes, double limit,
                         double weightLimit, const RegionFilter* regions) {
    const bool combined = planes.combine != 0;
    if (!combined && (plane < 0 || plane > 2 || !planes.analysed[plane])) return -1;
    PixelGrid grid;
    if (grid.Attach(values)) {
        // Each pixel becomes its own value: the columns split over the threads.
        ParallelLines(grid.w, 16, [&](int64_t x0, int64_t x1) {
            // The band's base moves to column x0 while the source offset is x0 too, so both
            // address the same cells and the threads write to separate columns.
            PixelGrid band = grid;
            band.base = grid.At(int32_t(x0), 0);
            band.w = int32_t(x1 - x0);
            FillValues(grid, int32_t(x0), 0, band, plane, planes, limit, weightLimit, regions);
        });
    }
    return combined ? 0 : plane;
}

namespace {

// Columns of the grid whose rows one least-squares part takes: a fixed count, so
// that the parts and their merging order do not depend on the number of threads.
constexpr int32_t kPartColumns = 16;

// The polynomial surface (k terms) through a grid of prepared values (NaN left
// out) over the axes xs and ys: the grid's columns in parts, each part factored
// on its own on any thread, the parts merged in their order. False when the
// values do not determine the coefficients.
bool FitGridPolynomial(const PixelGrid& grid, const std::vector<double>& xs,
                       const std::vector<double>& ys, int32_t k, double* coeffs) {
    // Rounds up, so the last part may be narrower: 100 columns make 7 parts, the last with columns
    // 96 to 99.
    const int32_t parts = (grid.w + kPartColumns - 1) / kPartColumns;
    std::vector<std::unique_ptr<QrLeastSquares>> problems(static_cast<size_t>(parts));
    for (auto& problem : problems)
        problem = std::make_unique<QrLeastSquares>(k);
    ParallelLines(parts, 1, [&](int64_t p0, int64_t p1) {
        std::vector<double> basis(static_cast<size_t>(k));
        for (int64_t part = p0; part < p1; ++part) {
            // Each part has its own problem, so the threads add rows without a lock. The basis
            // buffer is local to the call for the same reason.
            QrLeastSquares& problem = *problems[size_t(part)];
            const int32_t x0 = int32_t(part) * kPartColumns;
            const int32_t x1 = std::min(grid.w, x0 + kPartColumns);
            for (int32_t x = x0; x < x1; ++x) {
                for (int32_t y = 0; y < grid.h; ++y) {
                    double z;
                    std::memcpy(&z, grid.At(x, y), sizeof z);
                    if (std::isnan(z)) continue;
                    PolyBasis2D(xs[size_t(x)], ys[size_t(y)], basis.data(), k);
                    problem.AddRow(basis.data(), z, 1.0);
                }
            }
        }
    });
    // Merging runs on the calling thread in ascending order. Floating-point sums depend on their
    // order, so merging parts as they finish could change the last digits from run to run.
    for (int32_t part = 1; part < parts; ++part)
        problems[0]->Merge(*problems[size_t(part)]);
    return problems[0]->Solve(coeffs);
}

} // namespace

// Works on a copy of the set's Z, because preparing the values destroys the pixels. With combined
// planes one fit goes into slot 0; otherwise each analysed plane fills its own slot and the others
// stay untouched. After a failure the slots built so far keep what they hold, so the coefficients
// count only when nullptr is returned.
const char* FitPlanePolynomials(const d2DSet& set, int32_t order, Arry coeffs[3],
                                const FlattenPlanes& planes, double limit, double weightLimit,
                                const RegionFilter* regions) {
    // The number of terms x^i y^j with i + j up to the order: order 2 gives 3 × 4 / 2 = 6.
    const int32_t k = (order + 1) * (order + 2) / 2;
    std::vector<int16_t> free(size_t(std::max(k, 1)), 1);
    const std::vector<double> xs = AxisValues(set.X);
    const std::vector<double> ys = AxisValues(set.Y);
    try {
        Arry values;
        values.Copy(set.Z, 0);
        for (int32_t plane = 0; plane < 3; ++plane) {
            const int32_t slot =
                PrepareFitValues(values, plane, planes, limit, weightLimit, regions);
            if (slot < 0) continue;
            coeffs[slot].Construct1D(kArryDouble, k);
            coeffs[slot].Zero();
            double* c = reinterpret_cast<double*>(coeffs[slot].FirstPtr());
            PixelGrid grid;
            // The fit in parts indexes the axes by grid column and row, so their lengths must
            // match the grid exactly. Everything else goes to the general fit, which reports
            // failure by an exception instead of a return value.
            if (k >= 1 && grid.Attach(values) && int32_t(xs.size()) == grid.w &&
                int32_t(ys.size()) == grid.h) {
                if (!FitGridPolynomial(grid, xs, ys, k, c)) return kSurfaceFitFailed;
            } else {
                LSqLinear2DFit fit(c, k, free.data());
                fit.SetData(&set.X, &set.Y, &values, nullptr);
                fit.Fit();
            }
            if (planes.combine != 0) break;
            // The values now hold this plane's doubles, so the pixels are restored for the next
            // plane.
            values.Copy(set.Z, 0);
        }
    } catch (const AnyError&) {
        return kSurfaceFitFailed;
    }
    return nullptr;
}

// The surface is p2 + p3 r² + p4 r³ + …, with r the distance from the centre (p0, p1); there is no
// term linear in r. On entry `residual` must hold the measured value, from which the model is
// subtracted. Elements 0 to 2 are used whatever n is, so n must be at least 3.
void RadialPolyModel(double x, double y, double* params, double* residual, double* derivatives,
                     int32_t n, void*) {
    const double dx = x - params[0];
    const double dy = y - params[1];
    const double r2 = dx * dx + dy * dy;
    const double r = std::sqrt(r2);
    double f = params[2];
    derivatives[2] = 1.0;
    // The power starts at r² for parameter 3 and gains one factor r per step, so parameter i
    // belongs to r^(i - 1).
    double power = r2;
    for (int32_t i = 3; i < n; ++i) {
        f += params[i] * power;
        derivatives[i] = power;
        power *= r;
    }
    // At the centre the division by r² below would give 0 / 0, and a NaN derivative would spoil
    // the fit; the surface is flat there, so both centre derivatives are 0.
    if (r2 < 1e-20) {
        derivatives[0] = derivatives[1] = 0.0;
    } else {
        const double g = -2.0 * (f - params[2]) / r2;
        derivatives[0] = g * dx;
        derivatives[1] = g * dy;
    }
    *residual -= f;
}

// Evaluates the same surface as RadialPolyModel, so the parameter order of the two must stay in
// step. `out` is left alone when an axis is empty or not one-dimensional. The centre is read for
// any n, so n must be at least 2.
void EvalRadialPolynomial(const Arry& x, const Arry& y, Arry& out, const double* params,
                          int32_t n) {
    const std::vector<double> xs = AxisValues(x);
    const std::vector<double> ys = AxisValues(y);
    const int32_t w = int32_t(xs.size());
    const int32_t h = int32_t(ys.size());
    if (w == 0 || h == 0) return;
    MakeDoubleGrid(out, w, h);
    // The squared X distances are the same in every row, so they are computed once and then just
    // read by the threads.
    std::vector<double> dx2(xs.size());
    for (size_t i = 0; i < xs.size(); ++i)
        dx2[i] = (xs[i] - params[0]) * (xs[i] - params[0]);
    // The grid's raw layout, taken before its rows split over the threads.
    Arr2DIter it;
    it.Init(&out);
    char* const base = it.ptr;
    const int64_t stepCol = it.axis[0].step;
    const int64_t stepRow = it.axis[1].step;
    ParallelLines(h, 16, [&](int64_t row0, int64_t row1) {
        for (int32_t row = int32_t(row0); row < int32_t(row1); ++row) {
            const double dy = ys[size_t(row)] - params[1];
            for (int32_t col = 0; col < w; ++col) {
                const double s = dx2[size_t(col)] + dy * dy;
                double v;
                if (n < 4) {
                    v = n == 3 ? params[2] : 0.0;
                } else {
                    const double r = std::sqrt(s);
                    // Horner's scheme down to parameter 3, then one multiplication by r² because
                    // the r term is missing. For n = 5 the loop gives p4 r + p3, and the last step
                    // gives p2 + p3 r² + p4 r³.
                    v = params[n - 1];
                    for (int32_t i = n - 2; i >= 3; --i)
                        v = v * r + params[i];
                    v = v * s + params[2];
                }
                std::memcpy(base + col * stepCol + row * stepRow, &v, sizeof v);
            }
        }
    });
}

void EvalRadialPolynomialArr(const Arry& x, const Arry& y, Arry& out, const Arry& coeffs) {
    const std::vector<double> p = AxisValues(coeffs);
    if (p.empty()) return;
    EvalRadialPolynomial(x, y, out, p.data(), int32_t(p.size()));
}

// The `radial` flag must match the fit that made the coefficients: elements 0 and 1 are the centre
// of a radial surface but ordinary terms of a polynomial one. The array itself does not tell the
// two apart.
void EvalSurface(const d2DSet& set, Arry& out, const Arry& coeffs, double constant, bool radial) {
    const int32_t w = set.X.NumDims() == 1 ? set.X.Length() : 0;
    const int32_t h = set.Y.NumDims() == 1 ? set.Y.Length() : 0;
    if (w <= 0 || h <= 0) return;
    MakeDoubleGrid(out, w, h);
    // Without coefficients the surface is the constant, so a plane that was never fitted still
    // gets a complete grid.
    if (coeffs.NumDims() == 0 || coeffs.Length() == 0) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x)
                *static_cast<double*>(out.Array2DElementPtr(x, y)) = constant;
        }
        return;
    }
    if (radial) {
        EvalRadialPolynomialArr(set.X, set.Y, out, coeffs);
    } else {
        PolyEval(set.X, set.Y, out, coeffs);
    }
}

namespace {

struct ParabolaFit {
    double c0, c1, c2;
};

// The profile along axis j (0 = X, 1 = Y) of the band of lines [from, to] across,
// and the parabola through it.
ParabolaFit ProfileParabola(const Arry& values, const Arry& axis, int32_t j, int32_t from,
                            int32_t to, int32_t e, double limit) {
    PixelGrid grid;
    grid.Attach(values);
    const int32_t len = j == 0 ? grid.w : grid.h;
    Arry profile;
    profile.Construct1D(kArryDouble, len);
    for (int32_t i = 0; i < len; ++i) {
        // Sums the lines of the band at position i. One invalid pixel (NaN) among them makes the
        // whole profile value NaN.
        double sum = 0.0;
        for (int32_t line = from; line <= to; ++line) {
            double v;
            std::memcpy(&v, j == 0 ? grid.At(i, line) : grid.At(line, i), sizeof v);
            sum += v;
        }
        profile.At1D<double>(i) = sum / (2 * e + 1);
    }
    double c[3];
    try {
        PolyFitCoeffs(axis, profile, 2, c);
    } catch (const AnyError&) {
        c[0] = limit;
        c[1] = 0.0;
        c[2] = -0.01 * limit;
    }
    return ParabolaFit{c[0], c[1], c[2]};
}

} // namespace

// Finds start values from parabolas through a row band and a column band, then refines all
// parameters with a Levenberg-Marquardt fit. `values` must already hold prepared doubles, as
// PrepareFitValues makes them, not pixels.
const char* FitRadialPolynomial(const d2DSet& set, const Arry& values, Arry& coeffs, int32_t order,
                                double limit, ProgressInfo* progress) {
    // Two centre coordinates, the constant and the powers r² to r^order make order + 2 parameters:
    // order 2 gives 4, order 4 gives 6. Below order 2 there would be no parameter 3, which the
    // start values write.
    const int32_t n = order + 2;
    PixelGrid grid;
    if (order < 2 || !grid.Attach(values)) return kSurfaceFitFailed;
    const std::vector<double> xs = AxisValues(set.X);
    const std::vector<double> ys = AxisValues(set.Y);
    if (int32_t(xs.size()) != grid.w || int32_t(ys.size()) != grid.h) return kSurfaceFitFailed;
    try {
        coeffs.Construct1D(kArryDouble, n);
        coeffs.Zero();
        double* p = reinterpret_cast<double*>(coeffs.FirstPtr());
        for (int32_t pass = 1; pass <= 2; ++pass) {
            double firstC0 = 0.0;
            double firstC2 = 0.0;
            for (int32_t j = 0; j < 2; ++j) {
                const int32_t d = j == 0 ? grid.h : grid.w;
                const int32_t e = d >> 4;
                int32_t from;
                int32_t to;
                if (pass == 1) {
                    from = d / 2 - e;
                    to = d / 2 + e;
                } else {
                    const std::vector<double>& a = j == 0 ? xs : ys;
                    const double span = a.back() - a.front();
                    const int32_t g = (span != 0.0 ? int32_t(d * p[j] / span) : 0) + d / 2;
                    from = std::max(0, g - e);
                    to = std::min(g + e, d - 1);
                }
                // Keeps the band inside the grid even when the estimated centre lies outside the
                // image, so the profile reads at least one valid line.
                from = std::clamp(from, 0, d - 1);
                to = std::clamp(to, 0, d - 1);
                const ParabolaFit c =
                    ProfileParabola(values, j == 0 ? set.X : set.Y, j, from, to, e, limit);
                // The vertex of c0 + c1 t + c2 t² lies at -c1 / (2 c2): c1 = 4 and c2 = -2 give 1.
                // A profile with practically no curvature has no usable vertex, so the centre goes
                // to 0.
                p[j] = std::fabs(c.c2) < 1e-33 ? 0.0 : -c.c1 / (2.0 * c.c2);
                if (pass == 1) {
                    p[2] += c.c0 / 2;
                    p[3] += c.c2 / 2;
                } else if (j == 0) {
                    firstC0 = c.c0;
                    firstC2 = c.c2;
                    p[2] = c.c0;
                    p[3] = c.c2;
                } else {
                    // The second pass replaces the constant and the curvature by the mean of its
                    // two profiles, which is why the values for the X axis were kept aside.
                    p[2] = (firstC0 + c.c0) / 2;
                    p[3] = (firstC2 + c.c2) / 2;
                }
            }
        }
        // Makes each higher term start at a tenth of the one before it at a distance equal to the
        // last X. With last X = 5, p4 = p3 / 50, so at r = 5 the cubic term is 2.5 p3 against 25
        // p3.
        for (int32_t i = 4; i < n; ++i)
            p[i] = p[i - 1] / (10.0 * xs.back());

        LevenMarq2DFit fit(p, n, nullptr, RadialPolyModel, nullptr, nullptr);
        // Allowed because RadialPolyModel touches nothing but its arguments and local variables.
        fit.SetThreadSafeModel(true);
        fit.SetData2D(&set.X, &set.Y, &values, nullptr);
        if (fit.Iterate(100, 1e-5, progress) >= 0) return nullptr;
        const int32_t state = progress ? progress->State() : -1;
        // A negative result is not always an error: state 2 returns the empty string, so no
        // message is due, and state 1 accepts the coefficients as they stand. Without a progress
        // object it is always a failure.
        if (state == 2) return "";
        if (state == 1) return nullptr;
        return kSurfaceFitFailed;
    } catch (const AnyError&) {
        return kSurfaceFitFailed;
    }
}

// Fits one polynomial to each of many overlapping tiles and blends them by weight into `out`. For
// each plane the tiles are fitted first and blended afterwards, because the blend needs the
// coefficients of every tile that covers a pixel.
const char* FitTiledPolynomials(const d2DSet& set, TileSpec& spec, Arry& out,
                                const FlattenPlanes& planes, double limit, double weightLimit,
                                ProgressInfo* progress, const RegionFilter* regions) {
    PixelGrid image;
    if (!image.Attach(set.Z)) return kSurfaceFitFailed;
    const int32_t tile = spec.tileSize;
    // The record scales with the tile size: 80 gives {80, 50, 10}. Each axis has its own copy,
    // because PartitionFit works on it with that axis's extent.
    FitTileRecord rx{tile, tile - 3 * (tile / 8), tile / 8};
    FitTileRecord ry = rx;
    PartitionFit(rx, image.w);
    PartitionFit(ry, image.h);
    if (rx.length < spec.order || ry.length < spec.order) return kTileTooSmall;

    const int32_t order = std::max(spec.order, 0);
    const int32_t k = (order + 1) * (order + 2) / 2;
    Arry xAxis;
    Arry yAxis;
    // Every tile has the same size, so one pair of local axes from -5 to 5 serves them all. The
    // coefficients hold for these coordinates alone, so the blend has to evaluate them with the
    // same axes.
    MakeAxis(xAxis, rx.length, -5.0, 5.0);
    MakeAxis(yAxis, ry.length, -5.0, 5.0);
    const std::vector<double> xs = AxisValues(xAxis);
    const std::vector<double> ys = AxisValues(yAxis);
    const int32_t degree = Poly2DOrder(k);

    const bool combined = planes.combine != 0;
    const int32_t analysedCount = planes.AnalysedCount();
    // A combined sum is fitted as a sum, and dividing its coefficients by the number of planes
    // turns the surface into the mean plane. The smallest value and single planes need no
    // division.
    const double divisor = planes.combine > 0 ? std::max(analysedCount, 1) : 1;
    // The walker yields its tiles one after another. Storing its states lets threads reach any
    // tile by index and gives fit and blend the same numbering.
    std::vector<TileWalker> tiles;
    {
        TileWalker walker;
        walker.Start(rx, ry, image.w, image.h);
        do {
            tiles.push_back(walker);
        } while (walker.Next());
    }
    const int64_t tileCount = int64_t(tiles.size());
    int64_t total = TileWalker::Count(rx, ry, image.w, image.h);
    // Separate planes fit every tile once per analysed plane: 40 tiles and 3 planes make 120
    // steps, while combined planes make 40.
    if (!combined) total *= analysedCount;
    if (progress) {
        // The doubled percent sign survives the first formatting as %d, so the running count can
        // be inserted later.
        progress->SetTotalFormat("%%d von %d Polynomen berechnet", int32_t(total));
        progress->SetRange(0, int32_t(total));
    }

    try {
        DimSpec shape;
        shape.Set2(image.w, image.h);
        // Built as doubles for the eight bytes per element, but filled with dRGB16 pixels below.
        out.ConstructDims(kArryDouble, shape);
        PixelGrid outGrid;
        outGrid.Attach(out);
        std::vector<double> sum(size_t(image.w) * size_t(image.h));

        // Per thread its own fit, tile grid and coefficients, made before the
        // threads start; per tile its coefficients (divided for a combined sum) or,
        // where the fit failed, nothing (the tile is neutral).
        const int32_t workers = ParallelThreads();
        struct Worker {
            Arry values;
            PixelGrid grid;
            std::vector<double> coeffs;
            std::vector<int16_t> free;
            std::unique_ptr<LSqLinear2DFit> fit;
        };
        std::vector<Worker> pool(static_cast<size_t>(workers));
        for (Worker& worker : pool) {
            MakeDoubleGrid(worker.values, rx.length, ry.length);
            worker.grid.Attach(worker.values);
            worker.coeffs.assign(size_t(k), 0.0);
            worker.free.assign(size_t(k), 1);
            // The fit keeps working on the worker's coefficient and flag buffers, so those vectors
            // must not be resized while it lives.
            worker.fit =
                std::make_unique<LSqLinear2DFit>(worker.coeffs.data(), k, worker.free.data());
        }
        std::vector<double> tileCoeffs(size_t(tileCount) * size_t(k));
        std::vector<uint8_t> tileFitted(static_cast<size_t>(tileCount));
        std::atomic<int64_t> fitted{0};
        std::atomic<bool> cancelled{false};
        bool firstPlane = true;

        for (int32_t plane = 0; plane < 3; ++plane) {
            if (!combined && !planes.analysed[plane]) continue;
            // The tiles' fits, on all cores; the calling thread reports progress.
            fitted = 0;
            // Used by worker 0 alone while the threads run and read here after they have finished,
            // so it needs no atomic.
            int64_t reported = 0;
            ParallelLinesPerWorker(
                tileCount, 4, workers, [&](int32_t index, int64_t t0, int64_t t1) {
                    Worker& worker = pool[size_t(index)];
                    for (int64_t t = t0; t < t1 && !cancelled; ++t) {
                        const TileWalker& tile = tiles[size_t(t)];
                        FillValues(image, tile.X().start, tile.Y().start, worker.grid, plane,
                                   planes, limit, weightLimit, regions);
                        double* c = &tileCoeffs[size_t(t) * size_t(k)];
                        try {
                            // Clears what the previous tile left in the shared buffer, so that no
                            // tile depends on which one the worker fitted before.
                            std::fill(worker.coeffs.begin(), worker.coeffs.end(), 0.0);
                            worker.fit->SetData(&xAxis, &yAxis, &worker.values, nullptr);
                            worker.fit->Fit();
                            for (int32_t i = 0; i < k; ++i)
                                c[i] = worker.coeffs[size_t(i)] / divisor;
                            tileFitted[size_t(t)] = 1;
                        } catch (const AnyError&) {
                            tileFitted[size_t(t)] = 0;
                        }
                        // Counts the tiles of all threads, while worker 0 passes on just the
                        // growth since its last report: counts 5 and then 12 advance the display
                        // by 7.
                        const int64_t done = fitted.fetch_add(1, std::memory_order_relaxed) + 1;
                        if (index == 0 && progress) {
                            if (!progress->Advance(int32_t(done - reported))) cancelled = true;
                            reported = done;
                        }
                    }
                });
            if (cancelled) return "";
            // Other threads may finish tiles after worker 0's last report. This adds the
            // remainder, so each plane ends at its full count.
            if (progress && reported < tileCount) {
                if (!progress->Advance(int32_t(tileCount - reported))) return "";
            }

            // The blend: every pixel sums its tiles' values in the walker's order,
            // whatever band of rows it lies in, so that the sums are the same for
            // every number of threads. The sums are kept column by column, as the
            // image's pixels are.
            const size_t column = size_t(image.h);
            ParallelLines(image.h, 32, [&](int64_t y0, int64_t y1) {
                for (int32_t gx = 0; gx < image.w; ++gx) {
                    std::fill_n(&sum[size_t(gx) * column + size_t(y0)], y1 - y0, 0.0);
                    for (int64_t gy = y0; gy < y1; ++gy) {
                        auto* px = reinterpret_cast<dRGB16*>(outGrid.At(gx, int32_t(gy)));
                        // The colour words are cleared for the first plane only, since a later
                        // plane would wipe the results of the earlier ones. The tag collects the
                        // weights and has to start at 0 for every plane.
                        if (firstPlane) *px = MakeRGB16(0, 0, 0);
                        px->tag = 0;
                    }
                }
                for (int64_t t = 0; t < tileCount; ++t) {
                    const TileWalker& tile = tiles[size_t(t)];
                    const TileWalker::Axis& ax = tile.X();
                    const TileWalker::Axis& ay = tile.Y();
                    // Cuts the tile to this thread's rows, counted from the tile's top. For rows
                    // 32 to 63 and a tile of 80 rows starting at 20, y runs from 12 to 43.
                    const int32_t from = std::max<int32_t>(0, int32_t(y0) - ay.start);
                    const int32_t to = std::min<int32_t>(ay.length, int32_t(y1) - ay.start);
                    if (from >= to) continue;
                    const double* c = &tileCoeffs[size_t(t) * size_t(k)];
                    const bool good = tileFitted[size_t(t)] != 0;
                    for (int32_t x = 0; x < ax.length; ++x) {
                        const int32_t gx = ax.start + x;
                        double* into = &sum[size_t(gx) * column + size_t(ay.start)];
                        for (int32_t y = from; y < to; ++y) {
                            // The weights add up in the 16-bit tag, and the cap leaves room for
                            // eight full ones: 8 × 8191 = 65528.
                            const int32_t w = int32_t(std::min<uint32_t>(tile.Weight(x, y), 8191));
                            if (w == 0) continue;
                            // A tile without a fit still takes part with its full weight, so its
                            // neighbours fade into the neutral value instead of leaving a hole.
                            const double v =
                                good ? PolyEval2(xs[size_t(x)], ys[size_t(y)], c, degree)
                                     : spec.neutral;
                            into[y] += w * v;
                            reinterpret_cast<dRGB16*>(outGrid.At(gx, ay.start + y))->tag +=
                                uint16_t(w);
                        }
                    }
                }
            });
            firstPlane = false;

            // The weighted means into the plane; the extremes per thread, then of all.
            std::vector<uint16_t> lowest(size_t(workers), 65535);
            std::vector<uint16_t> highest(size_t(workers), 0);
            ParallelLinesPerWorker(
                image.w, 16, workers, [&](int32_t index, int64_t x0, int64_t x1) {
                    // Goes on from the worker's stored extremes, so several column ranges handled
                    // by one worker add up.
                    uint16_t low = lowest[size_t(index)];
                    uint16_t high = highest[size_t(index)];
                    for (int32_t x = int32_t(x0); x < int32_t(x1); ++x) {
                        const double* sums = &sum[size_t(x) * column];
                        for (int32_t y = 0; y < image.h; ++y) {
                            auto* px = reinterpret_cast<dRGB16*>(outGrid.At(x, y));
                            // A pixel that got no weight gives 0 / 0 = NaN and becomes 0 below.
                            // The conversion cuts off the fraction, so 1234.9 is stored as 1234.
                            const double a = sums[y] / px->tag;
                            const uint16_t v =
                                (a < 0 || std::isnan(a)) ? 0 : uint16_t(std::min(a, 65535.0));
                            if (combined) {
                                for (int32_t c = 0; c < 3; ++c) {
                                    if (planes.corrected[c]) px->Word(c) = v;
                                }
                            } else {
                                px->Word(plane) = v;
                            }
                            low = std::min(low, v);
                            high = std::max(high, v);
                        }
                    }
                    lowest[size_t(index)] = low;
                    highest[size_t(index)] = high;
                });
            if (spec.track) {
                for (int32_t i = 0; i < workers; ++i) {
                    // Only widens the range already in `spec`, so it spans all planes, and the
                    // caller must set both ends before the call.
                    spec.minimum = std::min(spec.minimum, lowest[size_t(i)]);
                    spec.maximum = std::max(spec.maximum, highest[size_t(i)]);
                }
            }
            // The single combined surface has already gone into every corrected plane.
            if (combined) break;
        }
    } catch (const AnyError&) {
        return kSurfaceFitFailed;
    }
    return nullptr;
}
