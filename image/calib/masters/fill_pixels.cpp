// The lookup of listed pixels, the progress of the pass loop and the filler of
// dRGB16 arrays.
#include "image/calib/masters/fill_pixels.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "core/progress/progress_info.h"
#include "image/calib/pixels/pixel_formats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Fills listed pixels of a dRGB16 image from their neighbours and words the progress and the final
// warning. InterpolateRgbPixels hands an RgbFiller to InterpolatePixelsPass; Gather sums the
// neighbours that IsListed does not rule out for the channel, and Store writes the value of those
// sums. IsListed needs the row order that SortByRow makes.
bool FillPixelList::IsListed(int32_t x, int32_t y, int32_t channel) const {
    const uint32_t bit = 1u << channel;
    // Entries before kept and from next up to passCount count as listed; those in between do not.
    // Both scans start near the current row and stop once past the window: at row 10 with rows 1,
    // an entry in row 8 ends the first and one in row 12 the second.
    for (int32_t i = kept - 1; i >= 0; --i) {
        const FillPixel& e = entries[size_t(i)];
        if (int32_t(e.y) < currentRow - rows) break;
        // The mask decides per channel, so a pixel listed for one channel can still serve as a
        // neighbour for another.
        if (e.x == x && e.y == y) return (e.mask & bit) != 0;
    }
    for (int32_t i = next; i < passCount; ++i) {
        const FillPixel& e = entries[size_t(i)];
        if (int32_t(e.y) > currentRow + rows) break;
        if (e.x == x && e.y == y) return (e.mask & bit) != 0;
    }
    return false;
}

void FillPixelList::SortByRow() {
    const auto before = [](const FillPixel& a, const FillPixel& b) {
        // Row before column: IsListed breaks off at the first row outside its window and would
        // miss entries in any other order.
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    };
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::sort(entries.begin(), entries.end(), before);
}

namespace fill_detail {

void BeginPass(ProgressInfo* progress, int32_t pass, int32_t count) {
    if (!progress) return;
    std::string format;
    if (pass > 1) format = "Durchgang " + std::to_string(pass) + ": ";
    // Formatting a count of 40 into this text gives "%d von 40 Pixeln interpoliert", with a %d
    // still open for the position.
    format += "%%d von %d Pixeln interpoliert";
    progress->SetTotalFormat(format.c_str(), count);
    progress->SetRange(0, count);
    progress->SetPos(0);
}

bool Tick(ProgressInfo* progress) {
    // Without a progress object the result is true, so the work goes on.
    return !progress || progress->Advance(1000);
}

} // namespace fill_detail

namespace {

// Gather and Store share sums, so Store must follow the Gather of the same pixel and channel.
class RgbFiller {
public:
    explicit RgbFiller(Arry& image) {
        it.Init(&image);
        width = it.axis[0].count;
        height = it.axis[1].count;
    }
    int32_t HighestChannel() const { return 2; }
    void Reset() {}
    // Edge and corner neighbours are summed apart for FillSums to combine. The result is 0 to 8
    // usable neighbours; 0 means there is nothing to interpolate from.
    int32_t Gather(const FillPixelList& list, int32_t x, int32_t y, int32_t c) {
        sums.Clear();
        static const int32_t kNear[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        static const int32_t kFar[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const auto& d : kNear)
            if (Usable(list, x + d[0], y + d[1], c)) {
                sums.nearSum += Get(x + d[0], y + d[1]).Word(c);
                ++sums.nearCount;
            }
        for (const auto& d : kFar)
            if (Usable(list, x + d[0], y + d[1], c)) {
                sums.farSum += Get(x + d[0], y + d[1]).Word(c);
                ++sums.farCount;
            }
        return sums.nearCount + sums.farCount;
    }
    void Store(int32_t x, int32_t y, int32_t c) {
        // The whole pixel is read and written back so that its other channels and the tag stay as
        // they are.
        dRGB16 p = Get(x, y);
        p.Word(c) = uint16_t(sums.Value());
        std::memcpy(Address(x, y), &p, sizeof p);
    }
    void Finish(int32_t, int32_t) {}

private:
    char* Address(int32_t x, int32_t y) const {
        return it.ptr + x * it.axis[0].step + y * it.axis[1].step;
    }
    dRGB16 Get(int32_t x, int32_t y) const {
        dRGB16 p;
        std::memcpy(&p, Address(x, y), sizeof p);
        return p;
    }
    bool Usable(const FillPixelList& list, int32_t x, int32_t y, int32_t c) const {
        // The bounds are tested first; at an image corner at most three neighbours remain.
        return x >= 0 && y >= 0 && x < width && y < height && !list.IsListed(x, y, c);
    }

    Arr2DIter it;
    int32_t width = 0, height = 0;
    FillSums sums;
};

} // namespace

int32_t InterpolateRgbPixels(FillPixelList& list, Arry& image, int32_t flags,
                             ProgressInfo* progress) {
    // Get and Store copy 8 bytes per pixel, so other layouts are left untouched and the full count
    // is returned.
    if (image.NumDims() != 2 || image.ElemSize() != 8) return list.Count();
    RgbFiller filler(image);
    return InterpolatePixelsPass(list, filler, flags, progress);
}

const char* FillWarningText(uint32_t unfilled, char* buffer, int32_t size) {
    // Only exactly 1 takes the singular text; 0 would get the plural. Text longer than size is cut
    // off by snprintf.
    if (unfilled == 1)
        std::snprintf(buffer, size_t(size),
                      "Achtung: Ein Pixel konnte nicht rekonstruiert werden!");
    else
        std::snprintf(buffer, size_t(size), "Achtung: %u Pixel konnten nicht rekonstruiert werden!",
                      unfilled);
    return buffer;
}
