// ChannelView: one 16-bit channel of an image, as the star search reads it, with
// the statistics the search derives its threshold from. The channel is a copy, so
// the image may change while the view lives.
#pragma once

#include "core/arrays/arry_parallel.h"
#include "image/io/raw_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class Arry;

// The values of a channel: from whole 2 MB pages where the system offers them,
// and left unset when the buffer is sized, since every maker writes each value,
// on all cores; so neither a clearing pass on one thread nor a fault for every
// small page comes before the search.
template <class T> struct ChannelAllocator : LargePageAllocator<T> {
    template <class U> struct rebind { using other = ChannelAllocator<U>; };
    ChannelAllocator() = default;
    template <class U> ChannelAllocator(const ChannelAllocator<U>&) {}
    // Plain records (no constructor of their own that matters, nothing to
    // destroy) are left unset as well, so that their first writes happen
    // where their makers fill them.
    template <class U> void construct(U* p) noexcept {
        if constexpr (!(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>))
            ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using ChannelValues = std::vector<uint16_t, ChannelAllocator<uint16_t>>;

// The channels Build can take.
enum : int32_t {
    kChannelLuminance = -3, // mean of each 2 × 2 Bayer cell, or of the three colours
    kChannelGreenMean = -1, // mean of the two green sites of each Bayer cell
    kChannelRed = 0,        // a colour: a Bayer site, or a colour plane
    kChannelGreen = 1,
    kChannelBlue = 2,
};

class ChannelView {
public:
    // The channel of an image array (two dimensions x, y of 8-byte pixels in the
    // data format of the format word) within the crop rectangle {x, y, width,
    // height} (null = whole image). Bayer images (format bit 0x10) give one value
    // per 2 × 2 cell and a step of 2. False (view empty) for an image that is not
    // two-dimensional or a crop that leaves nothing.
    bool Build(const Arry& image, uint32_t formatWord, int32_t channel, const int32_t* crop);

    // A channel of 16-bit values from rows given one by one (row(y) for y = 0 ..
    // height - 1), so that a reader's grey frame is taken without a pixel array in
    // between; origin 0, step 1 and the centre offsets of a width × height image.
    // Computes the statistics.
    template <typename RowFn> void AssignRows(int32_t w, int32_t h, RowFn&& row);

    // Fills median, 40th percentile, maximum and standard deviation.
    void ComputeStatistics();

    uint16_t At(int32_t x, int32_t y) const {
        return pixels[size_t(y) * size_t(width) + size_t(x)];
    }
    const uint16_t* Row(int32_t y) const { return pixels.data() + size_t(y) * size_t(width); }
    bool Empty() const { return width <= 0 || height <= 0; }

    int32_t width = 0;
    int32_t height = 0;
    ChannelValues pixels; // row by row, no padding

    uint16_t median = 0;       // 50th percentile
    uint16_t percentile40 = 0; // 40th percentile
    uint16_t maximum = 0;
    int32_t deviation = 0; // standard deviation (integer)

    uint32_t originX = 0; // image pixel of channel pixel (0, 0)
    uint32_t originY = 0;
    uint32_t stepX = 1; // image pixels per channel pixel
    uint32_t stepY = 1;
    float centreX = 0.0f; // half the image width and height, rounded down
    float centreY = 0.0f;
};

// A (2r + 1) × (2r + 1) moving median of the channel's values (the window is cut
// at the channel's edges; an even count takes the upper middle value).
ChannelValues MedianFiltered(const ChannelView& view, int32_t radius);

template <typename RowFn> void ChannelView::AssignRows(int32_t w, int32_t h, RowFn&& row) {
    *this = ChannelView();
    width = w > 0 && h > 0 ? w : 0;
    height = width > 0 ? h : 0;
    pixels.resize(size_t(width) * size_t(height));
    // Copied on all cores: the rows' first touch of the buffer is shared out too.
    ParallelLines(height, 64, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const uint16_t* from = row(int32_t(y));
            std::copy(from, from + width, pixels.data() + size_t(y) * size_t(width));
        }
    });
    centreX = float(width / 2);
    centreY = float(height / 2);
    ComputeStatistics();
}
