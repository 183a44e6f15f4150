// Reading the image-processing record and the linked set's image without a
// window.
#include "image/window/document/dim_record.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/calib/pixels/document_arrays.h"
#include "image/calib/pixels/pixel_formats.h"

#include <cstring>
#include <memory>

namespace {

// Whether an axis names positions an image's integers hold, going forward.
bool AxisFitsIntPositions(const AxisRange& a) {
    constexpr uint32_t kMost = uint32_t(INT32_MAX);
    const bool toEnd = a.count == 0xFFFFFFFF;
    // The count is compared with what is left above the start instead of adding the two, which
    // could wrap around in 32 bits. With start 10 the largest count accepted is 2147483637. The
    // start is tested first, so the subtraction cannot go below zero.
    return a.start <= kMost && a.step >= 1 && (toEnd || a.count <= kMost - a.start);
}

} // namespace

const char* ReadDimRecord(xdfile& file, int32_t n, ImageProcessingRecord& h) {
    if (const char* e = file.ReadSizedBlock(n, kXdfImageProcessing, &h, sizeof h, 1)) return e;
    // One bad axis clears both, so the section is not left half restricted.
    if (!AxisFitsIntPositions(h.thirdSection.x) || !AxisFitsIntPositions(h.thirdSection.y))
        h.thirdSection.Clear();
    return nullptr;
}

bool ReadLinkedSetImage(xdfile& file, int32_t number, Arry& target) {
    target.Reset();
    Arry* arrays[3] = {};
    const char* error = file.FindDataSetObject(number, arrays);
    // The arrays are taken into ownership before the error is looked at, so whatever was handed
    // out is freed on each way out.
    const std::unique_ptr<Arry> owned[3] = {std::unique_ptr<Arry>(arrays[0]),
                                            std::unique_ptr<Arry>(arrays[1]),
                                            std::unique_ptr<Arry>(arrays[2])};
    if (error || !owned[2] || !IsPixelImage(*owned[2])) return false;
    target.Swap(*owned[2]);
    return true;
}

void ValuesToPixelWords(Arry& target, int32_t code) {
    target.MakeUnique();
    const int32_t n = target.Count();
    // Elements of another size become doubles first, so each one fills the eight bytes that its
    // pixel overwrites in place below.
    if (target.ElemSize() != 8) {
        Arry d;
        d.CopyConstruct(target, kArryDouble, 0);
        target.Swap(d);
    }
    auto* p = reinterpret_cast<unsigned char*>(target.Data());
    for (int32_t i = 0; i < n; ++i, p += 8) {
        double v;
        std::memcpy(&v, p, 8);
        uint16_t w[4];
        if (code == 2) {
            const double g = v * 256.0;
            // A value of 0.5 gives 128 and 300 gives the full 65535. NaN fails both comparisons
            // and ends as 0.
            const uint16_t u = g >= 65535.0 ? 65535 : g > 0.0 ? uint16_t(g) : 0;
            w[0] = w[1] = w[2] = u;
        } else {
            // The range is tested before the conversion, which is undefined for a double that does
            // not fit. The value 0x112233 gives the words 0x3300, 0x2200 and 0x1100.
            const auto packed = v > -9.2e18 && v < 9.2e18 ? uint32_t(int64_t(v)) : 0u;
            w[0] = uint16_t((packed & 0xFF) << 8);
            w[1] = uint16_t(((packed >> 8) & 0xFF) << 8);
            w[2] = uint16_t(((packed >> 16) & 0xFF) << 8);
        }
        w[3] = dRGB16::kTag;
        std::memcpy(p, w, 8);
    }
}
