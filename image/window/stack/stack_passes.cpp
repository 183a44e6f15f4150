/*
 * Turns the float values of a combination into 16-bit pixels and opens the map of rejected values
 * as an image window; the alignment log is handed on to be shown later. OpenRejectionMap lets
 * CombinedValuesToPixels write the colours with a fourth word of 0, then fills that word with the
 * frame's list position, so the conversion has to come first.
 */
#include "image/window/stack/stack_passes.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "core/strings/new_str.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/combine/stack_combine.h"
#include "image/stack/combine/stack_list_source.h"
#include "image/window/align/auto_align.h"
#include "platform/qt/window.h"
#include "image/window/stack/stack_command.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Explains the map's fourth word and the stored counts to the user, so it has to change together
// with OpenRejectionMap.
constexpr const char* kMapText =
    "Die Pixel der Rejection-Map enthalten den jeweils größten zurückgewiesenen "
    "Helligkeitswert.\r\nIm Pixelgewicht steht der Index des Frames (in der Bilderliste "
    "dieses Bildfensters), von dem der höchste Farbwert des Pixels stammt.\r\nIn der letzten "
    "Reihe der Transformationsdaten der Bilderlisteneinträge ist die Zahl der "
    "zurückgewiesenen Werte abgelegt.\r\n";

uint16_t ToWord(float v) {
    // The negated test also catches values that are not a number. Both limits are tested before
    // the cast, because converting a float outside the word's range is undefined.
    if (!(v > 0.0f)) return 0;
    return v >= 65535.0f ? 65535 : uint16_t(v + 0.5f);
}

} // namespace

void PostAlignmentLog(win::HWND source, const std::string& log) {
    NewStr text;
    text.Assign(log.c_str());
    ShowAlignmentLogLater(source, std::move(text));
}

void CombinedValuesToPixels(Arry& out, std::span<const float> values, int32_t w, int32_t h,
                            int32_t channels, const uint16_t* used) {
    MakePixelArray(out, w, h);
    const size_t c = size_t(channels);
    // Rows on all cores: the pixels of a large stack are written (and their
    // fresh pages first touched) by every worker at once.
    ParallelLines(h, 16, [&](int64_t y0, int64_t y1) {
        for (int32_t y = int32_t(y0); y < int32_t(y1); ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Grey values are one per pixel, colour values three.
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * c;
                // Missing channels fall back to the pixel's first value, so grey fills all three
                // words. In a colour image 10 wide, pixel (2, 1) reads values 36, 37 and 38.
                const size_t g = c > 1 ? i + 1 : i, b = c > 2 ? i + 2 : i;
                dRGB16* p = PixelAt(out, x, y);
                *p = MakeRGB16(ToWord(values[i]), ToWord(values[g]), ToWord(values[b]));
                p->tag = used ? std::max({used[i], used[g], used[b]}) : 0;
            }
    });
}

void OpenRejectionMap(ImageWindow& source, const StackCombineResult& result,
                      const ImageListFrameSource& frames, int32_t passes,
                      const std::string& description, const std::string& limits) {
    const int32_t w = result.width, h = result.height;
    const size_t c = size_t(result.channels);
    Arry map;
    CombinedValuesToPixels(map, result.rejectedMax, w, h, result.channels, nullptr);
    ParallelLines(h, 16, [&](int64_t y0, int64_t y1) {
        for (int32_t y = int32_t(y0); y < int32_t(y1); ++y)
            for (int32_t x = 0; x < w; ++x) {
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * c;
                size_t top = i;
                // A start value that is not a number gives way to the first real one; on a tie the
                // earlier channel stays. Not a number, 500, 500 picks the second channel.
                for (size_t k = i + 1; k < i + c; ++k)
                    if (!std::isnan(result.rejectedMax[k]) &&
                        (std::isnan(result.rejectedMax[top]) ||
                         result.rejectedMax[k] > result.rejectedMax[top]))
                        top = k;
                const int32_t f = result.rejectedFrame[top];
                // The 1 added keeps list position 0 apart from 0 for no rejected value: a frame in
                // slot 4 is stored as 5.
                PixelAt(map, x, y)->tag = f < 0 ? 0 : uint16_t(frames.Slot(f) + 1);
            }
    });
    std::string text = "Rejection-Map ";
    if (passes > 1) {
        char pass[24];
        std::snprintf(pass, sizeof pass, " %d: ", passes);
        text += pass;
    }
    text += description + "\r\n" + limits + kMapText;
    const std::vector<int32_t> added = StackedSlots(frames, frames.Frames());
    StoreRejectedCounts(OpenStackResult(source, map, text, &added), frames, result.rejectedByFrame);
}
