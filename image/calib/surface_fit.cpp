// Whole-image, radial and tiled polynomial surfaces of image planes, the analysed
// values that feed them, and their evaluation.
#include "image/calib/surface_fit.h"

#include "core/arrays/arry_parallel.h"

#include "core/arrays/arry_poly.h"
#include "core/datasets/dset.h"
#include "core/errors/any_error.h"
#include "core/progress/progress_info.h"
#include "fit/engines/levenmarq_fit.h"
#include "fit/engines/lsq_linear_fit.h"
#include "image/calib/pixel_formats.h"
#include "image/calib/pixel_grid_p.h"
#include "image/calib/tile_walker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

const char* const kSurfaceFitCaption = "Fehler bei der Polynomanpassung:";
// Each fit below returns nullptr when its result can be used and a non-null text otherwise, also
// when the progress object stops it.
const char* const kSurfaceFitFailed =
    "Der Polynomfit konnte nicht durchgeführt werden!\r\nMöglicherweise wurde die "
    "Helligkeitsgrenze zu niedrig\noder die Gewichtungsgrenze zu hoch gewählt.";
const char* const kTileTooSmall = "Die Kachelgröße muss die Polynomordnung übertreffen";

namespace {

// The quiet NaN with the sign bit set that marks an invalid pixel.
const double kInvalid = std::bit_cast<double>(uint64_t{0xFFF8000000000000});

// Copies the axis so that the loops can index plain doubles. An axis that is not one-dimensional
// gives an empty vector, which the callers take as no data.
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
    // A missing filter or an empty list lets every pixel pass, even when include is set. Otherwise
    // a non-zero include keeps the listed pixels and 0 keeps the others.
    if (!regions || RegionCount(regions->list) == 0) return true;
    return RegionListContains(regions->list, x, y) == (regions->include != 0);
}

// The analysed value of a pixel (region test aside), NaN when it is not valid.
double AnalysedValue(const dRGB16& px, int32_t plane, const FlattenPlanes& planes, double limit,
                     double weightLimit) {
    // The sign of combine picks the value: 0 reads the one plane, a negative value takes the
    // smallest analysed plane, a positive one their sum. The plane argument matters only for 0.
    double v;
    double top = limit;
    if (planes.combine == 0) {
        v = px.Word(plane);
    } else if (planes.combine < 0) {
        int32_t smallest = 65535;
        for (int32_t c = 0; c < 3; ++c) {
            if (planes.analysed[c]) smallest = std::min<int32_t>(smallest, px.Word(c));
        }
        v = smallest;
    } else {
        int32_t sum = 0;
        for (int32_t c = 0; c < 3; ++c) {
            if (planes.analysed[c]) sum += px.Word(c);
        }
        v = sum;
        // A sum needs a limit on the same scale: with a limit of 60000 and three analysed planes,
        // sums up to 180000 stay valid.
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
    // The window must lie inside the image, as nothing is checked here. Each pixel is copied to px
    // before its cell is written and both element types take 8 bytes, which lets PrepareFitValues
    // use one grid as source and target.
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

// An array that already has the right type and size is kept with its old contents, so the caller
// must write or zero the cells before reading them.
void MakeDoubleGrid(Arry& a, int32_t w, int32_t h) {
    if (a.NumDims() == 2 && a.Type() == kArryDouble && a.DimSize(0) == w && a.DimSize(1) == h)
        return;
    DimSpec spec;
    spec.Set2(w, h);
    a.ConstructDims(kArryDouble, spec);
}

void MakeAxis(Arry& a, int32_t n, double from, double to) {
    a.Construct1D(kArryDouble, n);
    // A single point would make the division by n - 1 below a division by zero. With n = 11 from
    // -5 to 5 the points lie 1 apart.
    if (n == 1) {
        a.At1D<double>(0) = 0.0;
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        a.At1D<double>(i) = from + (to - from) * i / (n - 1);
}

} // namespace

int32_t PrepareFitValues(Arry& values, int32_t plane, const FlattenPlanes& planes, double limit,
                         double weightLimit, const RegionFilter* regions) {
    const bool combined = planes.combine != 0;
    // The test comes before values is touched, so after -1 the caller can use the same copy for
    // the next plane. In combined mode the plane is not tested and the result is slot 0.
    if (!combined && (plane < 0 || plane > 2 || !planes.analysed[plane])) return -1;
    PixelGrid grid;
    if (grid.Attach(values))
        FillValues(grid, 0, 0, grid, plane, planes, limit, weightLimit, regions);
    return combined ? 0 : plane;
}

const char* FitPlanePolynomials(const d2DSet& set, int32_t order, Arry coeffs[3],
                                const FlattenPlanes& planes, double limit, double weightLimit,
                                const RegionFilter* regions) {
    // The number of terms whose powers of x and y add up to at most order: order 2 gives 3 · 4 / 2
    // = 6.
    const int32_t k = (order + 1) * (order + 2) / 2;
    std::vector<int16_t> free(size_t(std::max(k, 1)), 1);
    try {
        Arry values;
        // PrepareFitValues overwrites pixels with doubles, so it works on a copy and set.Z keeps
        // its pixels for the other planes.
        values.Copy(set.Z, 0);
        for (int32_t plane = 0; plane < 3; ++plane) {
            const int32_t slot =
                PrepareFitValues(values, plane, planes, limit, weightLimit, regions);
            if (slot < 0) continue;
            coeffs[slot].Construct1D(kArryDouble, k);
            coeffs[slot].Zero();
            LSqLinear2DFit fit(reinterpret_cast<double*>(coeffs[slot].FirstPtr()), k, free.data());
            fit.SetData(&set.X, &set.Y, &values, nullptr);
            fit.Fit();
            // In combined mode the first round already covers all analysed planes. Otherwise the
            // copy now holds doubles and must be renewed from set.Z before another plane is read.
            if (planes.combine != 0) break;
            values.Copy(set.Z, 0);
        }
    } catch (const AnyError&) {
        return kSurfaceFitFailed;
    }
    return nullptr;
}

// params holds the centre's x and y, the constant, then the factors of r², r³ and so on, so
// params[i] belongs to r^(i-1) from i = 3. There is no term in r itself. The model value is
// subtracted from what residual already holds, and n must be at least 3.
void RadialPolyModel(double x, double y, double* params, double* residual, double* derivatives,
                     int32_t n, void*) {
    const double dx = x - params[0];
    const double dy = y - params[1];
    const double r2 = dx * dx + dy * dy;
    const double r = std::sqrt(r2);
    double f = params[2];
    derivatives[2] = 1.0;
    // The power starts at r² and gains one factor r per round. It is also the derivative by its
    // own factor, because the model is linear in the factors.
    double power = r2;
    for (int32_t i = 3; i < n; ++i) {
        f += params[i] * power;
        derivatives[i] = power;
        power *= r;
    }
    // At the centre the quotient below would be 0/0. The slope there is 0, as the model has no
    // linear term in r.
    if (r2 < 1e-20) {
        derivatives[0] = derivatives[1] = 0.0;
    } else {
        // With a single r² term of factor 3, f - params[2] is 3·r², so g is -6 and the derivative
        // by the centre's x is -6·dx.
        const double g = -2.0 * (f - params[2]) / r2;
        derivatives[0] = g * dx;
        derivatives[1] = g * dy;
    }
    *residual -= f;
}

void EvalRadialPolynomial(const Arry& x, const Arry& y, Arry& out, const double* params,
                          int32_t n) {
    const std::vector<double> xs = AxisValues(x);
    const std::vector<double> ys = AxisValues(y);
    const int32_t w = int32_t(xs.size());
    const int32_t h = int32_t(ys.size());
    if (w == 0 || h == 0) return;
    MakeDoubleGrid(out, w, h);
    // The squared x distances are the same in every row, so they are computed once per column.
    std::vector<double> dx2(xs.size());
    for (size_t i = 0; i < xs.size(); ++i)
        dx2[i] = (xs[i] - params[0]) * (xs[i] - params[0]);
    // The grid's raw layout, taken before its rows split over the threads.
    Arr2DIter it;
    it.Init(&out);
    char* const base = it.ptr;
    const int64_t stepCol = it.axis[0].step;
    const int64_t stepRow = it.axis[1].step;
    // Each range computes its addresses from base and the two steps and writes only its own rows,
    // so the threads share no moving iterator.
    ParallelLines(h, 16, [&](int64_t row0, int64_t row1) {
        for (int32_t row = int32_t(row0); row < int32_t(row1); ++row) {
            const double dy = ys[size_t(row)] - params[1];
            for (int32_t col = 0; col < w; ++col) {
                const double s = dx2[size_t(col)] + dy * dy;
                double v;
                // Below four parameters there is no power term left, so the surface is the
                // constant, or 0 without one.
                if (n < 4) {
                    v = n == 3 ? params[2] : 0.0;
                } else {
                    // Horner's scheme from the highest factor down: for n = 6 it computes ((p5·r +
                    // p4)·r + p3)·s + p2. The last factor s is r², which raises all terms to their
                    // proper powers.
                    const double r = std::sqrt(s);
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

void EvalSurface(const d2DSet& set, Arry& out, const Arry& coeffs, double constant, bool radial) {
    const int32_t w = set.X.NumDims() == 1 ? set.X.Length() : 0;
    const int32_t h = set.Y.NumDims() == 1 ? set.Y.Length() : 0;
    if (w <= 0 || h <= 0) return;
    MakeDoubleGrid(out, w, h);
    // The constant is used only when there are no coefficients; otherwise it is ignored. If an
    // axis was not one-dimensional, out has been left unchanged above.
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
    // Each profile point gathers the band's lines at one position along axis j. Nothing is
    // filtered here, so one NaN in the band makes that point NaN.
    for (int32_t i = 0; i < len; ++i) {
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
        // When the parabola cannot be fitted, a flat dome stands in: its top is at position 0 with
        // height limit. For a limit of 50000 the square factor is -500.
        c[0] = limit;
        c[1] = 0.0;
        c[2] = -0.01 * limit;
    }
    return ParabolaFit{c[0], c[1], c[2]};
}

} // namespace

const char* FitRadialPolynomial(const d2DSet& set, const Arry& values, Arry& coeffs, int32_t order,
                                double limit, ProgressInfo* progress) {
    // Two centre coordinates, the constant and the factors of r² to r^order: order 4 gives 6
    // parameters. Orders below 2 are refused because p[3] is written in any case.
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
        // The first pass uses bands through the middle of the image to get a rough centre; the
        // second places its bands with that estimate. The results are only start values for the
        // iteration further down.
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
                from = std::clamp(from, 0, d - 1);
                to = std::clamp(to, 0, d - 1);
                const ParabolaFit c =
                    ProfileParabola(values, j == 0 ? set.X : set.Y, j, from, to, e, limit);
                // The vertex of the parabola: c1 = 4 and c2 = -2 give 1. A nearly straight profile
                // has no usable vertex, so the centre falls back to 0.
                p[j] = std::fabs(c.c2) < 1e-33 ? 0.0 : -c.c1 / (2.0 * c.c2);
                if (pass == 1) {
                    // Adding half of each axis's value gives the mean of both. The second pass
                    // replaces these sums instead of adding to them.
                    p[2] += c.c0 / 2;
                    p[3] += c.c2 / 2;
                } else if (j == 0) {
                    firstC0 = c.c0;
                    firstC2 = c.c2;
                    p[2] = c.c0;
                    p[3] = c.c2;
                } else {
                    p[2] = (firstC0 + c.c0) / 2;
                    p[3] = (firstC2 + c.c2) / 2;
                }
            }
        }
        // Start values for the higher powers: at a radius of xs.back() each term is a tenth of the
        // one before. With xs.back() = 5, p[4] starts at p[3] / 50.
        for (int32_t i = 4; i < n; ++i)
            p[i] = p[i - 1] / (10.0 * xs.back());

        LevenMarq2DFit fit(p, n, nullptr, RadialPolyModel, nullptr, nullptr);
        fit.SetData2D(&set.X, &set.Y, &values, nullptr);
        if (fit.Iterate(100, 1e-5, progress) >= 0) return nullptr;
        // A negative result of Iterate need not be a failure: in state 1 the parameters reached so
        // far are accepted. Without a progress object it counts as a failed fit.
        const int32_t state = progress ? progress->State() : -1;
        if (state == 2) return "";
        if (state == 1) return nullptr;
        return kSurfaceFitFailed;
    } catch (const AnyError&) {
        return kSurfaceFitFailed;
    }
}

const char* FitTiledPolynomials(const d2DSet& set, TileSpec& spec, Arry& out,
                                const FlattenPlanes& planes, double limit, double weightLimit,
                                ProgressInfo* progress, const RegionFilter* regions) {
    PixelGrid image;
    if (!image.Attach(set.Z)) return kSurfaceFitFailed;
    const int32_t tile = spec.tileSize;
    // A tile size of 80 starts the record as 80, 50, 10. The axes have records of their own
    // because the image's width and height differ, and the lengths used from here on are read
    // after PartitionFit.
    FitTileRecord rx{tile, tile - 3 * (tile / 8), tile / 8};
    FitTileRecord ry = rx;
    PartitionFit(rx, image.w);
    PartitionFit(ry, image.h);
    if (rx.length < spec.order || ry.length < spec.order) return kTileTooSmall;

    const int32_t order = std::max(spec.order, 0);
    const int32_t k = (order + 1) * (order + 2) / 2;
    Arry xAxis;
    Arry yAxis;
    // All tiles share these axes from -5 to 5, whatever their place in the image. Fit and
    // evaluation must use the same axes, or the coefficients would describe another surface.
    MakeAxis(xAxis, rx.length, -5.0, 5.0);
    MakeAxis(yAxis, ry.length, -5.0, 5.0);
    std::vector<double> coeffs(static_cast<size_t>(k));
    std::vector<int16_t> free(static_cast<size_t>(k), 1);
    // The fit works on the storage of coeffs, so that vector must not be resized while the fit is
    // in use; each tile only refills it.
    LSqLinear2DFit fit(coeffs.data(), k, free.data());
    Arry coeffArray;
    coeffArray.Construct1D(kArryDouble, k);

    const bool combined = planes.combine != 0;
    const int32_t analysedCount = planes.AnalysedCount();
    int64_t total = TileWalker::Count(rx, ry, image.w, image.h);
    // Separate planes walk all tiles once per analysed plane, while combined mode walks them once.
    if (!combined) total *= analysedCount;
    if (progress) {
        progress->SetTotalFormat("%%d von %d Polynomen berechnet", int32_t(total));
        progress->SetRange(0, int32_t(total));
    }

    try {
        Arry sum;
        MakeDoubleGrid(sum, image.w, image.h);
        DimSpec shape;
        shape.Set2(image.w, image.h);
        // The cells of out are created as doubles but used as 8-byte pixels. While the tiles are
        // walked, the tag of a cell collects the weights and sum collects the weighted values.
        out.ConstructDims(kArryDouble, shape);
        PixelGrid outGrid;
        outGrid.Attach(out);
        const dRGB16 zero = MakeRGB16(0, 0, 0);
        for (int32_t y = 0; y < image.h; ++y) {
            for (int32_t x = 0; x < image.w; ++x)
                std::memcpy(outGrid.At(x, y), &zero, 8);
        }
        Arry tileValues;
        MakeDoubleGrid(tileValues, rx.length, ry.length);
        PixelGrid tileGrid;
        tileGrid.Attach(tileValues);
        PixelGrid sumGrid;
        sumGrid.Attach(sum);

        for (int32_t plane = 0; plane < 3; ++plane) {
            if (!combined && !planes.analysed[plane]) continue;
            // Sum and tag start anew for each plane, while the colour words stay, so the results
            // of earlier planes survive.
            sum.Zero();
            for (int32_t y = 0; y < image.h; ++y) {
                for (int32_t x = 0; x < image.w; ++x)
                    reinterpret_cast<dRGB16*>(outGrid.At(x, y))->tag = 0;
            }
            TileWalker walker;
            walker.Start(rx, ry, image.w, image.h);
            do {
                // A stop leaves out partly filled, with tags that may still hold partial weights.
                if (progress && !progress->Advance(1)) return "";
                const TileWalker::Axis& ax = walker.X();
                const TileWalker::Axis& ay = walker.Y();
                FillValues(image, ax.start, ay.start, tileGrid, plane, planes, limit, weightLimit,
                           regions);
                try {
                    std::fill(coeffs.begin(), coeffs.end(), 0.0);
                    fit.SetData(&xAxis, &yAxis, &tileValues, nullptr);
                    fit.Fit();
                    // A surface fitted to a sum is brought back to the level of one plane: a sum
                    // of 90000 over three planes becomes 30000. The smallest value and a single
                    // plane need no division.
                    const double divisor = planes.combine > 0 ? std::max(analysedCount, 1) : 1;
                    for (int32_t i = 0; i < k; ++i)
                        coeffArray.At1D<double>(i) = coeffs[size_t(i)] / divisor;
                    // The surface overwrites the tile's measured values; the next tile's
                    // FillValues renews them before its fit.
                    PolyEval(xAxis, yAxis, tileValues, coeffArray);
                } catch (const AnyError&) {
                    // A tile whose fit fails takes the neutral value and is blended like the
                    // others, so one bad tile does not end the whole run.
                    for (int32_t y = 0; y < tileGrid.h; ++y) {
                        for (int32_t x = 0; x < tileGrid.w; ++x)
                            std::memcpy(tileGrid.At(x, y), &spec.neutral, sizeof(double));
                    }
                }
                const uint32_t border = walker.Border();
                for (int32_t y = 0; y < ay.length; ++y) {
                    // The weight falls by 1 per pixel from the tile's centre and reaches 0 at a
                    // distance of half. Overlapping tiles thus fade into each other without a
                    // visible edge.
                    const int32_t wy = ay.half - std::abs(y - ay.centre);
                    const bool outerY =
                        (border & TileWalker::kColumnEnd) &&
                        ((ay.remaining <= 0 && y > ay.centre) || (ay.start == 0 && y < ay.centre));
                    for (int32_t x = 0; x < ax.length; ++x) {
                        const int32_t wx = ax.half - std::abs(x - ax.centre);
                        int32_t w = 0;
                        // Inside both ranges the weight is a product: 7 across and 4 down give 28.
                        // Beyond a range, only the sides of border tiles that face the image's
                        // edge get a weight: the other axis's weight, or 1 where both sides are
                        // outer.
                        if (wx > 0 && wy > 0) {
                            w = wx * wy;
                        } else if (wx > 0) {
                            w = outerY ? wx : 0;
                        } else {
                            const bool outerX = (border & TileWalker::kRowEnd) &&
                                                ((ax.remaining <= 0 && x > ax.centre) ||
                                                 (ax.start == 0 && x < ax.centre));
                            if (outerX) w = outerY ? 1 : std::max(0, wy);
                        }
                        // The cap keeps the 16-bit tag from overflowing while up to eight tiles
                        // overlap: 8 · 8191 = 65528.
                        w = std::min(w, 8191);
                        if (w == 0) continue;
                        double v;
                        std::memcpy(&v, tileGrid.At(x, y), sizeof v);
                        const int32_t gx = ax.start + x;
                        const int32_t gy = ay.start + y;
                        *reinterpret_cast<double*>(sumGrid.At(gx, gy)) += w * v;
                        reinterpret_cast<dRGB16*>(outGrid.At(gx, gy))->tag += uint16_t(w);
                    }
                }
            } while (walker.Next());

            for (int32_t y = 0; y < image.h; ++y) {
                for (int32_t x = 0; x < image.w; ++x) {
                    auto* px = reinterpret_cast<dRGB16*>(outGrid.At(x, y));
                    // Dividing by the summed weights gives the weighted mean: 1000 with weight 28
                    // and 2000 with weight 12 give 52000 / 40 = 1300. A cell without any weight
                    // gives 0/0, and the NaN becomes 0 below.
                    const double a = *reinterpret_cast<const double*>(sumGrid.At(x, y)) / px->tag;
                    const uint16_t v =
                        (a < 0 || std::isnan(a)) ? 0 : uint16_t(std::min(a, 65535.0));
                    if (combined) {
                        for (int32_t c = 0; c < 3; ++c) {
                            if (planes.corrected[c]) px->Word(c) = v;
                        }
                    } else {
                        px->Word(plane) = v;
                    }
                    // The extremes are only widened here and run on over all planes, so the caller
                    // has to set their start values.
                    if (spec.track) {
                        spec.minimum = std::min(spec.minimum, v);
                        spec.maximum = std::max(spec.maximum, v);
                    }
                }
            }
            if (combined) break;
        }
    } catch (const AnyError&) {
        return kSurfaceFitFailed;
    }
    return nullptr;
}
