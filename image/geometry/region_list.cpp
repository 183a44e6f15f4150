/*
 * Stores regions as 4 x n doubles with y counted from the image's bottom, and converts them to and
 * from a table measured from the top. Merge, Remove and FromTable copy the rows into a vector and
 * rebuild the array through Store, while SetRect, Scale and FromScriptForm overwrite values in
 * place. Visible yields the top-edge form for EditTable and Describe, and FromTable reverses it.
 * The functions on a single ImageRect work without the list.
 */
#include "image/geometry/region_list.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "image/calib/fits/region_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kToEnd = 0xFFFFFFFF;

// A stored value truncated towards zero; outside the 32-bit range the smallest.
int32_t Whole(double v) {
    // The test is negated so that NaN, for which both comparisons are false, also ends up here
    // instead of in an undefined conversion.
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
    return int32_t(v);
}

double Value(const Arry& a, int32_t field, int32_t i) {
    return a.Array2DElement(field, i);
}

void Set(Arry& a, int32_t field, int32_t i, double v) {
    *static_cast<double*>(a.Array2DElementPtr(field, i)) = v;
}

void Make(Arry& a, int32_t n) {
    const int32_t sizes[2] = {4, n};
    a.ConstructN(kArryDouble, 2, sizes);
}

struct Region {
    double v[4]; // x, width, y, height
    bool operator==(const Region&) const = default;
};

std::vector<Region> Regions(const Arry& list) {
    std::vector<Region> out;
    for (int32_t i = 0; i < RegionList::Count(list); ++i)
        out.push_back(
            Region{{Value(list, 0, i), Value(list, 1, i), Value(list, 2, i), Value(list, 3, i)}});
    return out;
}

// An empty result resets the array instead of building one of size 4 x 0.
void Store(Arry& list, const std::vector<Region>& regions) {
    if (regions.empty()) {
        list.Reset();
        return;
    }
    Make(list, int32_t(regions.size()));
    for (size_t i = 0; i < regions.size(); ++i)
        for (int32_t f = 0; f < 4; ++f)
            Set(list, f, int32_t(i), regions[i].v[f]);
}

} // namespace

bool RectRestrictsImage(uint32_t w, uint32_t h, const ImageRect* rect) {
    if (!rect || h == 0) return false;
    return rect->x.start > 0 || rect->y.start > 0 || rect->x.count < w || rect->y.count < h;
}

bool RectStartsRestrict(const ImageRect& rect) {
    return rect.x.start > 0 || rect.y.start > 0;
}

int32_t RectCentreOffset(const AxisRange& range, int32_t size) {
    if (range.count == kToEnd) return 0;
    // Twice the centre difference times 128 gives 1/256 pixels without halving. Start 100, count
    // 200 and size 1000 give (200 + 200 - 1000) * 128 = -76800, which is -300 pixels. The sum is
    // formed in 64 bits so that large ranges do not overflow.
    return int32_t((2 * int64_t(range.start) + int64_t(range.count) - size) * 128);
}

void ShiftImageRect(ImageRect& rect, int32_t dx, int32_t dy) {
    // An axis that covers the whole image stays whole, and a start never wraps
    // below the image's first pixel.
    for (auto [a, d] : {std::pair{&rect.x, dx}, std::pair{&rect.y, dy}}) {
        if (a->count == 0 || (a->count == kToEnd && a->start == 0)) continue;
        // A positive d lowers the start: 10 shifted by 15 gives -5, stored as 0. The count is not
        // shortened by what was cut off.
        const int64_t start = int64_t(a->start) - d;
        a->start = uint32_t(start < 0 ? 0 : start);
    }
}

void ScaleImageRect(ImageRect& rect, double s) {
    if (s == 1.0) return;
    for (AxisRange* a : {&rect.x, &rect.y}) {
        // A cleared axis (to the end of the image) stays cleared.
        if (a->count == 0 || a->count == kToEnd) continue;
        // Start and count are rounded separately, halves upwards: 5 * 0.5 = 2.5 becomes 3. A small
        // count can become 0, and such an axis is skipped by later shifts and scalings.
        a->start = uint32_t(std::floor(a->start * s + 0.5));
        a->count = uint32_t(std::floor(a->count * s + 0.5));
    }
}

namespace RegionList {

int32_t Count(const Arry& list) {
    return RegionCount(list);
}

bool GetRect(const Arry& list, int32_t i, ImageRect& rect) {
    if (i < 0 || i >= Count(list)) return false;
    // The conversion through int32_t lets a stored count of -1 come back as 0xFFFFFFFF, to the end
    // of the image. Regions hold no step, so it is set to 1.
    rect.x = AxisRange{uint32_t(Whole(Value(list, 0, i))), uint32_t(Whole(Value(list, 1, i))), 1};
    rect.y = AxisRange{uint32_t(Whole(Value(list, 2, i))), uint32_t(Whole(Value(list, 3, i))), 1};
    return true;
}

bool SetRect(Arry& list, int32_t i, const ImageRect& rect) {
    if (i < 0 || i >= Count(list)) return false;
    Set(list, 0, i, rect.x.start);
    Set(list, 1, i, rect.x.count);
    Set(list, 2, i, rect.y.start);
    Set(list, 3, i, rect.y.count);
    return true;
}

void Append(Arry& list, const ImageRect& rect) {
    AddRegion(list, RegionRect{int32_t(rect.x.start), int32_t(rect.x.count), int32_t(rect.y.start),
                               int32_t(rect.y.count)});
}

void Merge(Arry& list, const Arry& add, bool append) {
    const int32_t dims = add.NumDims();
    if ((dims != 1 && dims != 2) || add.DimSize(0) != 4) return;
    Arry values;
    // The new rows are read completely from this copy before Store rebuilds the list, so add may
    // be the list itself. Unlike FromTable, equal regions are kept.
    values.CopyConstruct(add, kArryDouble, 0);
    std::vector<Region> fresh;
    const int32_t m = dims == 1 ? 1 : values.DimSize(1);
    for (int32_t i = 0; i < m; ++i) {
        Region r{};
        for (int32_t f = 0; f < 4; ++f)
            r.v[f] = dims == 1 ? values.Value1D(f) : Value(values, f, i);
        fresh.push_back(r);
    }
    std::vector<Region> all = append ? Regions(list) : std::vector<Region>{};
    all.insert(all.end(), fresh.begin(), fresh.end());
    Store(list, all);
}

void Remove(Arry& list, int32_t i) {
    std::vector<Region> r = Regions(list);
    if (i < 0 || size_t(i) >= r.size()) return;
    r.erase(r.begin() + i);
    Store(list, r);
}

void Scale(Arry& list, double s) {
    if (s == 1.0) return;
    for (int32_t i = 0; i < Count(list); ++i)
        for (int32_t f = 0; f < 4; ++f)
            Set(list, f, i, std::floor(Value(list, f, i) * s + 0.5));
}

void Shift(Arry& list, int32_t dx, int32_t dy) {
    if (dx != 0 || dy != 0) ShiftRegionList(list, dx, dy);
}

// Region i as the user sees it on a w x h image: left edge, distance of its top
// from the image's top, and the width and height inside the image (the minima
// taken unsigned).
struct VisibleRegion {
    uint32_t x, top, width, height;
};
static VisibleRegion Visible(const Arry& list, int32_t i, uint32_t w, uint32_t h) {
    const auto x = uint32_t(Whole(Value(list, 0, i)));
    const auto rw = uint32_t(Whole(Value(list, 1, i)));
    const auto y = uint32_t(Whole(Value(list, 2, i)));
    const auto rh = uint32_t(Whole(Value(list, 3, i)));
    // For y up to h the height is cut at the image's top. With h = 100, y = 20 and a height of 30,
    // the top distance is 100 - 20 - 30 = 50. A height stored as -1 is huge when unsigned and
    // becomes h - y.
    const uint32_t hh = std::min(rh, h - y);
    return VisibleRegion{x, h - y - hh, std::min(rw, w - x), hh};
}

void EditTable(const Arry& list, uint32_t w, uint32_t h, Arry& table) {
    table.Copy(list, 0);
    if (h == 0) return;
    for (int32_t i = 0; i < Count(list); ++i) {
        const VisibleRegion v = Visible(list, i, w, h);
        Set(table, 0, i, v.x);
        Set(table, 1, i, v.top);
        Set(table, 2, i, v.width);
        Set(table, 3, i, v.height);
    }
}

int32_t FromTable(Arry& list, const Arry& table, uint32_t w, uint32_t h, bool append) {
    // Both checks come before any change, so the list keeps its regions even when it was to be
    // replaced.
    if (w == 0 || h == 0 || table.NumDims() == 0) return -1;
    if (table.NumDims() != 2) throw ArryError(ArryError::kBadDimension, &table, 0);
    std::vector<Region> all = append ? Regions(list) : std::vector<Region>{};
    const int32_t first = int32_t(all.size());
    for (int32_t i = 0; i < table.DimSize(1); ++i) {
        const int64_t left = Whole(Value(table, 0, i));
        const int64_t top = Whole(Value(table, 1, i));
        const int32_t width = Whole(Value(table, 2, i));
        // A height of zero or less becomes one row.
        const int64_t height = std::max<int64_t>(1, Whole(Value(table, 3, i)));
        const int64_t x = std::min<int64_t>(int64_t(w) - 1, std::max<int64_t>(0, left));
        const auto room = uint32_t(int64_t(w) - x);
        // A negative width is huge when unsigned and so reaches the right edge: w = 100, left 90
        // and width -1 give 10. A width of 0 stays 0.
        const uint32_t rw = uint32_t(width) < room ? uint32_t(width) : room;
        const int64_t t = std::min<int64_t>(int64_t(h) - 1, std::max<int64_t>(0, top));
        // m counts the rows from the top edge t down to the image's bottom. With h = 100, top 50
        // and height 30, m is 50 and y becomes 50 - 30 = 20, the reverse of Visible.
        const int64_t m = int64_t(h) - t;
        const int64_t rh = std::min(height, m);
        const int64_t y = std::max<int64_t>(0, m - rh);
        const Region r{{double(x), double(rw), double(y), double(rh)}};
        // The search also covers rows added earlier from this table. Without append, repeated rows
        // are all kept.
        if (append && std::find(all.begin(), all.end(), r) != all.end()) continue;
        all.push_back(r);
    }
    Store(list, all);
    // When every row was a repeat, this index equals the list's count and names no region.
    return first;
}

// With w = 100, a width of 20 and x = -5, x becomes 75, leaving 5 columns on the right. With h =
// 100 and a height of 30, y = 20 becomes 50, while y = -20 becomes 20 from the bottom. Converting
// a region twice would move it again, so first must skip those already converted.
void FromScriptForm(Arry& list, int32_t first, int32_t w, int32_t h) {
    for (int32_t i = std::max(first, 0); i < Count(list); ++i) {
        const double x = Value(list, 0, i);
        if (x < 0) Set(list, 0, i, w - Value(list, 1, i) + x);
        const double y = Value(list, 2, i);
        Set(list, 2, i, -y < 0 ? h - Value(list, 3, i) - y : -y);
    }
}

void Describe(const Arry& list, uint32_t w, uint32_t h, const char* separator, std::string& text) {
    for (int32_t i = 0; i < Count(list); ++i) {
        const VisibleRegion v = Visible(list, i, w, h);
        // Four numbers of up to 11 characters and 4 characters between them need 49 bytes with the
        // terminator.
        char line[80];
        std::snprintf(line, sizeof line, "%d,%d  %dx%d", int32_t(v.x), int32_t(v.top),
                      int32_t(v.width), int32_t(v.height));
        text += line;
        if (separator && *separator) text += separator;
    }
}

} // namespace RegionList
