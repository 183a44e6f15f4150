// ImageRect, a rectangle of an image as two axis ranges. User sections, the
// active section and crops are kept in this form; the cleared rectangle means
// the whole image.
#pragma once

#include "core/arrays/arry_cursor.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// One axis: first index, number of indices (0xFFFFFFFF: to the end of the image)
// and step.
struct AxisRange {
    uint32_t start = 0;
    uint32_t count = 0xFFFFFFFF;
    int32_t step = 1;

    bool IsWhole() const { return start == 0 && count == 0xFFFFFFFF && step == 1; }
    bool operator==(const AxisRange&) const = default;
};

struct ImageRect {
    AxisRange x;
    AxisRange y;

    void Clear() { *this = ImageRect{}; }
    bool IsWhole() const { return x.IsWhole() && y.IsWhole(); }
    bool operator==(const ImageRect&) const = default;
    // The same rectangle as the crop record of the array cursors.
    ArrRect ToArrRect() const {
        return ArrRect{x.start, x.count, uint32_t(x.step), y.start, y.count, uint32_t(y.step)};
    }
};
#pragma pack(pop)

static_assert(sizeof(AxisRange) == 12);
static_assert(sizeof(ImageRect) == 24, "stored in image-list records");
static_assert(offsetof(ImageRect, y) == 12);
static_assert(sizeof(ImageRect) == sizeof(ArrRect));
