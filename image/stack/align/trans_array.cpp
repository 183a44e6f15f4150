/*
 * Reads an alignment from an array and maps an image through it. TransformImageArray lets
 * TransFromArray fill a neutral entry, moves a corner-based transformation to the centre, and then
 * accumulates the image as a single frame to get the mapped picture. A bad alignment array throws
 * ArryError, while image and accumulator problems come back as negative codes.
 */
#include "image/stack/align/trans_array.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "image/io/image_file_iter.h"
#include "image/stack/frames/image_accumulator.h"
#include "image/stack/list/image_list.h"
#include "image/geometry/trans.h"

#include <cmath>

namespace {

double SnapScaling(double s) {
    return std::fabs(s - 1.0) < 1e-7 ? 1.0 : s;
}

} // namespace

void TransFromArray(ImageListEntry& entry, const Arry& array, bool invert) {
    if (array.NumDims() != 1) throw ArryError(ArryError::kOnlyFor1D, &array, 0);
    Arry values;
    values.CopyConstruct(array, kArryDouble, 0);
    const int32_t n = values.Length();
    // A script's array: four values or the 23 of a transformation, all finite,
    // the order one the accumulator knows.
    if (n != 4 && n != 23) throw ArryError(ArryError::kBadSize, &array, n);
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(values.Value1D(i))) throw ArryError(ArryError::kBadIndex, &array, i);
    if (n == 23 && (values.Value1D(0) < 0 || values.Value1D(0) > 4))
        throw ArryError(ArryError::kBadIndex, &array, 0);
    const auto v = [&](int32_t i) { return values.Value1D(i); };
    if (n == 4) {
        // The entry holds the reciprocal of the array's scaling: 2 becomes 0.5, and 0 is taken as
        // 1.
        double s = SnapScaling(v(2) == 0 ? 1.0 : 1.0 / v(2));
        double a = std::fabs(v(3)) < 1e-12 ? 0.0 : v(3);
        double x = v(0), y = v(1);
        if (invert) {
            s = SnapScaling(1.0 / s);
            a = -a;
            // s and a are already inverted here, and the shift is turned and scaled with them: x =
            // 10, y = 0, angle 0 and array scaling 2 give s = 2 and a shift of -20.
            const double c = SnapUnitValue(std::cos(a)), sn = SnapUnitValue(std::sin(a));
            const double ix = -s * (x * c - y * sn), iy = -s * (y * c + x * sn);
            x = ix;
            y = iy;
        }
        // Shifts are stored in 1/256 pixel, so 1.5 becomes 384.
        entry.shiftX = float(x * 256.0);
        entry.shiftY = float(y * 256.0);
        entry.SetScaling(s);
        entry.SetAngle(a);
        entry.DeriveLinearTrans();
        return;
    }
    TRANS t{};
    t.order = int32_t(v(0));
    for (int32_t i = 0; i < 8; ++i) {
        t.cx[i] = v(1 + i);
        t.cy[i] = v(9 + i);
    }
    t.N_match = int32_t(v(17));
    t.N_ok = int32_t(v(18));
    t.N = int32_t(v(19));
    t.sig = v(20);
    t.N_Master = v(21);
    t.sy = v(22);
    // Inverted before it is stored, so that trans and the geometry taken from it agree.
    if (invert) t.InvertLinear();
    entry.trans = t;
    entry.GeometryFromTrans();
}

void AdaptTransToCentre(ImageListEntry& entry, int32_t w, int32_t h) {
    // x' = cx0 + cx1 x + cx2 y about the corner; with x = xc + w/2 and
    // x' = x'c + w/2 the constant term about the centre follows.
    TRANS t = entry.trans;
    const double hx = w / 2, hy = h / 2;
    // With w = 100, cx[1] = 2 and the other terms zero, the constant becomes 0 + 100 - 50 = 50; an
    // identity stays unchanged.
    t.cx[0] += t.cx[1] * hx + t.cx[2] * hy - hx;
    t.cy[0] += t.cy[1] * hx + t.cy[2] * hy - hy;
    entry.trans = t;
    entry.shiftX = float(t.cx[0] * 256.0);
    entry.shiftY = float(t.cy[0] * 256.0);
}

int32_t TransformImageArray(Arry& result, const Arry& image, const Arry& alignment, int32_t flags) {
    if (image.NumDims() != 2 || image.ElemSize() != 8) return -1;
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    ImageListEntry entry = GetNeutralImageListEntry();
    TransFromArray(entry, alignment, (flags & 2) != 0);
    // Four values are an entry's own alignment, about the centre already.
    if (!(flags & 1) && alignment.Length() != 4) AdaptTransToCentre(entry, w, h);
    ImageAccumulator sums;
    sums.InitFromSettings(nullptr);
    if (!sums.SetSize(w, h, 1.0)) return -2;
    sums.Clear(false);
    Arry source;
    source.Copy(image, 0);
    ImageFileIter reader(source);
    if (!sums.AddFrame(reader, entry)) return -2;
    sums.GetResult(0.0, 1.0, result);
    return 0;
}
