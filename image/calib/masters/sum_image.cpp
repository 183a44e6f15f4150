// The sum image's storage: allocation within the size limit and the export of
// the sums as a dRGB16 image.
#include "image/calib/masters/sum_image.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/pixels/image_array_ops.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The sums of more pixels than this are refused (16 bytes each, 24 more with a
// drizzle buffer).
constexpr int64_t kMaxSumPixels = int64_t{1} << 27;
// Rows of at least this many go to one thread.
constexpr int64_t kMinSumRowsPerBand = 16;

} // namespace

bool SumImage::Allocate(int32_t w, int32_t h) {
    frames = 0;
    normalised = false;
    sums.clear();
    width = height = 0;
    if (w < 1 || h < 1 || int64_t{w} * h > kMaxSumPixels) return false;
    try {
        sums.assign(size_t(w) * size_t(h), HiRes{0, 0, 0, 0});
    } catch (const std::bad_alloc&) {
        sums.clear();
        return false;
    }
    width = w;
    height = h;
    return true;
}

void SumImage::Release() {
    sums.clear();
    sums.shrink_to_fit();
    width = height = 0;
    frames = 0;
    lastChannel = 2;
    normalised = false;
}

uint32_t SumImage::Export(Arry& target) const {
    if (sums.empty()) return frames;
    MakePixelArray(target, width, height);
    const auto clamp = [](uint32_t v) { return uint16_t(std::min<uint32_t>(v, 0xFFFF)); };
    // The target's raw layout, taken before the rows split over the threads.
    Arr2DIter it;
    it.Init(&target);
    char* const base = it.ptr;
    const int64_t stepX = it.axis[0].step;
    const int64_t stepY = it.axis[1].step;
    ParallelLines(height, kMinSumRowsPerBand, [&](int64_t row0, int64_t row1) {
        for (int32_t y = int32_t(row0); y < int32_t(row1); ++y)
            for (int32_t x = 0; x < width; ++x) {
                const HiRes& cell = sums[size_t(y) * width + x];
                dRGB16 px;
                px.r = clamp(cell.r);
                px.g = lastChannel == 0 ? px.r : clamp(cell.g);
                px.b = lastChannel == 0 ? px.r : clamp(cell.b);
                px.tag = clamp(cell.count);
                std::memcpy(base + x * stepX + y * stepY, &px, sizeof px);
            }
    });
    return frames;
}
