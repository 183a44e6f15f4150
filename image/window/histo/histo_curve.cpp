// The free gradation curve's support points and the new-curve dialog.
#include "image/window/histo/histo_curve.h"

#include "core/arrays/arry.h"
#include "image/calib/settings/gradation_lut.h"
#include "image/calib/settings/image_settings.h"
#include "uikit/dialogs/input_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

// F1 in the question of a new curve: the part on the gradation curve.
constexpr int32_t kFreeCurveHelp = 18701;

// Arrays that are not one-dimensional give no values. The elements are read as doubles without
// looking at the type, so curve arrays have to be made as in ToArray.
std::vector<double> Values(const Arry& a) {
    std::vector<double> v;
    if (a.NumDims() != 1) return v;
    const auto* p = reinterpret_cast<const double*>(a.Data());
    v.assign(p, p + a.DimSize(0));
    return v;
}

Arry ToArray(const std::vector<double>& v) {
    Arry a;
    a.Construct1D(kArryDouble, int32_t(v.size()));
    std::copy(v.begin(), v.end(), reinterpret_cast<double*>(a.Data()));
    return a;
}

// The present gradation at x (0 … 1), through its 8-bit table.
double GradationAt(const uint16_t* table, double x) {
    // Interpolates between neighbouring entries: x = 0.5 falls at 127.5, halfway between 127 and
    // 128. Limiting i to 254 keeps i + 1 inside the table, and x = 1 still reaches entry 255
    // because f is then 1.
    const double at = std::clamp(x, 0.0, 1.0) * 255.0;
    const int32_t i = std::min(254, int32_t(at));
    const double f = at - i;
    return ((1 - f) * table[i] + f * table[i + 1]) / 65535.0;
}

// The curve's value at x: linear between the points, constant beyond them.
double CurveAt(const CurvePoints& p, double x) {
    if (p.Count() == 0) return x;
    if (x <= p.x.front()) return p.y.front();
    // Needs the points in ascending x; the first one not left of x closes the segment. Between
    // (0.2, 0.1) and (0.6, 0.5), x = 0.3 gives f = 0.25 and the value 0.2.
    for (int32_t i = 1; i < p.Count(); ++i)
        if (x <= p.x[size_t(i)]) {
            const double span = p.x[size_t(i)] - p.x[size_t(i - 1)];
            const double f = span > 0 ? (x - p.x[size_t(i - 1)]) / span : 1.0;
            return p.y[size_t(i - 1)] + f * (p.y[size_t(i)] - p.y[size_t(i - 1)]);
        }
    return p.y.back();
}

} // namespace

CurvePoints GetCurvePoints(const ImageSettings& s) {
    CurvePoints p;
    p.x = Values(s.curve.X);
    p.y = Values(s.curve.Y);
    // Coordinates of unequal number cannot be paired, so they count as no curve at all.
    if (p.x.size() != p.y.size()) p = CurvePoints{};
    return p;
}

void SetCurvePoints(ImageSettings& s, const CurvePoints& p) {
    if (p.Count() == 0) {
        s.curve.X.Reset();
        s.curve.Y.Reset();
        DropCurveGradation(s);
        return;
    }
    // The spline choice is taken from the type already set, so a caller that wants another type
    // must change it before storing the points.
    const bool spline = s.gradType == kGradCurveSpline;
    SetGradationCurve(s, ToArray(p.x), ToArray(p.y), spline);
}

// Both coordinates are limited to 0 … 1. A point with an x already present goes behind its equals,
// and the index returned is where it landed.
int32_t InsertCurvePoint(CurvePoints& p, double x, double y) {
    x = std::clamp(x, 0.0, 1.0);
    y = std::clamp(y, 0.0, 1.0);
    const auto at = std::upper_bound(p.x.begin(), p.x.end(), x);
    // The index is taken before the insertion into p.x, which makes the iterator invalid, and is
    // then used for p.y.
    const auto i = at - p.x.begin();
    p.x.insert(at, x);
    p.y.insert(p.y.begin() + i, y);
    return int32_t(i);
}

// Returns the point's index after the move, which can differ from i; the caller must go on with
// that one. An index outside the curve inserts a new point instead.
int32_t MoveCurvePoint(CurvePoints& p, int32_t i, double x, double y, bool dropNeighbour,
                       bool drag) {
    if (i < 0 || i >= p.Count()) return InsertCurvePoint(p, x, y);
    x = std::clamp(x, 0.0, 1.0);
    y = std::clamp(y, 0.0, 1.0);
    if (drag) {
        // The neighbourhood follows the point's change of height, less with the
        // distance, and stays on its side of the new height.
        const double change = y - p.y[size_t(i)];
        for (int32_t n = 0; n < p.Count(); ++n) {
            if (n == i) continue;
            const double d = p.x[size_t(n)] - x;
            // Only points within 0.11 of the new x follow. With a change of 0.1, a point 0.05 away
            // moves by about 0.056 and one at the limit by about 0.006.
            if (std::fabs(d) > 0.11) continue;
            double& v = p.y[size_t(n)];
            v = std::clamp(v + change * std::exp(-230.0 * d * d), 0.0, 1.0);
            if ((d < 0 && v > y) || (d > 0 && v < y)) v = y;
        }
    }
    // The point is written at its old place first and then walks until the x values ascend again.
    // Equal x values do not count as passed.
    p.x[size_t(i)] = x;
    p.y[size_t(i)] = y;
    const auto passLeft = [&] { return i > 0 && p.x[size_t(i)] < p.x[size_t(i - 1)]; };
    const auto passRight = [&] { return i + 1 < p.Count() && p.x[size_t(i)] > p.x[size_t(i + 1)]; };
    // With the neighbourhood dragged along, a passed neighbour gives its place
    // up: the X values change places and the neighbour's place takes the point.
    while (passLeft()) {
        // Example: points at 0.2 and 0.4, the second dragged to 0.1. The point takes place 0,
        // place 1 gets x = 0.2 and keeps the new height y, so the neighbour's own height is lost
        // but the count stays.
        if (drag) {
            const double neighbour = p.x[size_t(i - 1)];
            p.x[size_t(i - 1)] = x;
            p.y[size_t(i - 1)] = y;
            p.x[size_t(i)] = neighbour;
            --i;
            continue;
        }
        if (dropNeighbour) {
            p.x.erase(p.x.begin() + (i - 1));
            p.y.erase(p.y.begin() + (i - 1));
        } else {
            std::swap(p.x[size_t(i)], p.x[size_t(i - 1)]);
            std::swap(p.y[size_t(i)], p.y[size_t(i - 1)]);
        }
        --i;
    }
    while (passRight()) {
        if (drag) {
            const double neighbour = p.x[size_t(i + 1)];
            p.x[size_t(i + 1)] = x;
            p.y[size_t(i + 1)] = y;
            p.x[size_t(i)] = neighbour;
            ++i;
            continue;
        }
        // Erasing the right neighbour leaves the point's index unchanged, hence no step here; on
        // the left side the erased place shifts the point down by one.
        if (dropNeighbour) {
            p.x.erase(p.x.begin() + (i + 1));
            p.y.erase(p.y.begin() + (i + 1));
            continue;
        }
        std::swap(p.x[size_t(i)], p.x[size_t(i + 1)]);
        std::swap(p.y[size_t(i)], p.y[size_t(i + 1)]);
        ++i;
    }
    return i;
}

// dx and dy are the reach in each direction and must be above 0. Distances are measured in these
// units, so the nearest point is found even if the axes are scaled differently; -1 means none is
// within reach.
int32_t CurvePointAt(const CurvePoints& p, double x, double y, double dx, double dy) {
    int32_t best = -1;
    double bestDistance = 2.0;
    for (int32_t i = 0; i < p.Count(); ++i) {
        const double ex = std::fabs(p.x[size_t(i)] - x) / dx,
                     ey = std::fabs(p.y[size_t(i)] - y) / dy;
        if (ex > 1 || ey > 1) continue;
        if (ex + ey < bestDistance) {
            bestDistance = ex + ey;
            best = i;
        }
    }
    return best;
}

// Spreads the existing points evenly along the diagonal, keeping their number. A single point goes
// to the middle, which also avoids dividing by 0.
void NeutralCurve(CurvePoints& p) {
    const int32_t n = p.Count();
    for (int32_t i = 0; i < n; ++i)
        p.x[size_t(i)] = p.y[size_t(i)] = n == 1 ? 0.5 : double(i) / (n - 1);
}

std::string StretchRangeName(const ImageSettings& s) {
    // The points are in 1/256 units, and a narrower range gets more decimals: 256 to 1536 spans
    // 1280 and reads "1.00 - 6.00". The subtraction is done in 64 bits so that it cannot overflow.
    const int64_t span = int64_t{s.whitePoint} - int64_t{s.blackPoint};
    const int digits = span < 129 ? 3 : span < 1281 ? 2 : span < 12801 ? 1 : 0;
    char text[120];
    std::snprintf(text, sizeof text, "Stretch-Bereich: %.*f - %.*f", digits, s.blackPoint / 256.0,
                  digits, s.whitePoint / 256.0);
    std::string name = text;
    const uint16_t all = kHistApplyRed | kHistApplyGreen | kHistApplyBlue;
    if ((s.histFlags & all) != all) {
        const auto part = [&s](uint16_t bit, const char* colour) {
            return (s.histFlags & bit) ? colour : " - ";
        };
        name += std::string(" (") + part(kHistApplyRed, "rot") + ", " +
                part(kHistApplyGreen, "grün") + ", " + part(kHistApplyBlue, "blau") + ")";
    }
    return name;
}

// Fills 256 entries from the free curve if it is in force, otherwise from the gradation function.
// The step 257 / 65535 equals 1 / 255, the spacing of 256 values from 0 to 1.
void TransferTable(const ImageSettings& s, uint16_t table[256]) {
    if (HasFreeCurveGradation(s))
        CurveGradationLut(table, 8, s.curve.X, s.curve.Y, s.gradType);
    else
        BuildGradationLut(table, 256, 257.0 / 65535.0, s);
}

int32_t RunNewCurveDialog(win::Window* parent, ImageSettings& s, int32_t minimum) {
    // The number and the option stay from one call to the next.
    static int32_t count = 20;
    static bool followPresent = true;
    InputDlgSpec spec{};
    spec.Init("Freie Gradationskurve neu anlegen",
              "&Anzahl der Stützpunkte (1..255)\n (Gradationskurve löschen mit 0):", kFreeCurveHelp,
              "&Vorgabe nach aktueller Gradations-Funktion", followPresent);
    // The remembered number can be below this call's minimum, for instance 0 after a deletion.
    int32_t n = std::max(count, minimum);
    IntInputDialog dialog(parent, &spec, &n, minimum, 255);
    // Cancelling returns -1, distinct from 0 for a deleted curve, and leaves the remembered
    // answers as they were.
    if (dialog.Execute() != win::IDOK) return -1;
    count = n;
    followPresent = (spec.flags & kInputOptionChecked) != 0;
    if (n == 0) {
        SetCurvePoints(s, CurvePoints{});
        return 0;
    }
    CurvePoints p;
    p.x.resize(size_t(n));
    // The points run evenly from 0.001 to 1; one point alone sits at 0.5, where the division by n
    // - 1 would fail.
    for (int32_t i = 0; i < n; ++i)
        p.x[size_t(i)] = n == 1 ? 0.5 : 0.001 + (1.0 - 0.001) * i / (n - 1);
    p.y = p.x;
    // The present gradation must be sampled before the type and the points are replaced below.
    // Without the option y stays equal to x.
    if (followPresent) {
        const CurvePoints old = GetCurvePoints(s);
        if (IsCurveGradationType(s.gradType) && old.Count() > 0) {
            for (int32_t i = 0; i < n; ++i)
                p.y[size_t(i)] = CurveAt(old, p.x[size_t(i)]);
        } else {
            uint16_t table[256];
            TransferTable(s, table);
            for (int32_t i = 0; i < n; ++i)
                p.y[size_t(i)] = GradationAt(table, p.x[size_t(i)]);
        }
    }
    // A midtone parameter is converted back when the type becomes a curve.
    if (!IsCurveGradationType(s.gradType)) SetCurveGradationType(s, 1);
    // Comes after the type change because SetCurvePoints reads the type to decide about the
    // spline.
    SetCurvePoints(s, p);
    return n;
}
