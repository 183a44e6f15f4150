// Packing of images into the compact single-channel 16-bit form and back.
#include "image/geometry/compact_image.h"

#include <cstring>
#include <vector>

#include "core/arrays/arry.h"
#include "image/calib/pixel_formats.h"

namespace CompactImage {

namespace {
// The element count of the block for a width × height image.
int64_t BlockElements(int64_t width, int64_t height) {
    // Counted in 16-bit words, the header takes 16 and a double holds 4; the sum rounds up and can
    // leave a spare element. A 3 × 1 image gives 25 / 4 = 6 elements, 48 bytes for the 38 used.
    return (width * height + 22) / 4;
}
} // namespace

bool FromArray(Arry& block, const Arry& image) {
    if (image.NumDims() != 2 || image.ElemSize() != 8) return false;
    const int32_t width = image.DimSize(0), height = image.DimSize(1);
    if (width <= 0 || height <= 0) return false;
    const int64_t elements = BlockElements(width, height);
    if (elements > INT32_MAX) return false;
    // Filling with zeros gives the spare bytes after the last pixel a defined value.
    std::vector<char> bytes(static_cast<size_t>(elements) * 8, 0);
    const int32_t header[8] = {kTag, width, height, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data(), header, sizeof header);
    char* out = bytes.data() + kHeaderBytes;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The first word of the element, red in an image pixel.
            std::memcpy(out, image.Array2DElementPtr(x, y), 2);
            out += 2;
        }
    }
    // The block is built aside and swapped in last, so a failure leaves the old one intact and
    // image may even be the same array.
    Arry result;
    const int32_t n = static_cast<int32_t>(elements);
    result.ConstructN(kArryDouble, 1, &n);
    std::memcpy(result.FirstPtr(), bytes.data(), bytes.size());
    block.Swap(result);
    return true;
}

bool ToImage(const Arry& block, Arry& image) {
    if (block.NumDims() != 1 || block.ElemSize() != 8) return false;
    const int32_t length = block.DimSize(0);
    // The header may only be read once the block is known to hold its 32 bytes; the 64-bit product
    // cannot overflow.
    if (length * int64_t{8} < kHeaderBytes) return false;
    // Gather the block's elements, which may be a strided view.
    std::vector<char> bytes(static_cast<size_t>(length) * 8);
    for (int32_t i = 0; i < length; ++i)
        std::memcpy(&bytes[size_t(i) * 8], block.Ptr1D(i), 8);
    int32_t header[3];
    std::memcpy(header, bytes.data(), sizeof header);
    const int32_t width = header[1], height = header[2];
    if (header[0] != kTag || width <= 0 || height <= 0) return false;
    // This is the same formula as in packing, spare element included: a block of 5 elements is
    // refused for 3 × 1 pixels although their bytes would fit. The sizes were found positive
    // before.
    if (BlockElements(width, height) > length) return false;

    Arry result;
    const int32_t sizes[2] = {width, height};
    result.ConstructN(kArryDouble, 2, sizes);
    const char* in = bytes.data() + kHeaderBytes;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint16_t v;
            std::memcpy(&v, in, 2);
            in += 2;
            const dRGB16 pixel{v, v, v, dRGB16::kTag};
            std::memcpy(result.Array2DElementPtr(x, y), &pixel, sizeof pixel);
        }
    }
    image.Swap(result);
    return true;
}

} // namespace CompactImage
