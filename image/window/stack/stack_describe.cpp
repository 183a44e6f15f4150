#include "image/window/stack/stack_describe.h"
#include "core/strings/new_str.h"

#include "core/strings/day_number.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/settings/image_settings.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/stack_description.h"
#include "image/stack/list/stack_options.h"
#include "image/window/process/image_debayer.h"
#include "image/window/file_operations.h"

namespace {

// How the window turns its Bayer or RAW data into colour, as the debayer step
// names it; empty for an image the window does not decode.
std::string DescribeWindowDecoding(const StackDescribedSource& source) {
    const int32_t height = source.height;
    const uint32_t format = source.formatWord;
    if (source.rawData) {
        // Decoded by the reader with the window's RAW settings.
        RawReadSettings raw;
        CopyRawReadSettings(raw, &source.settings);
        const int32_t q = GetReaderDecodingQuality(raw);
        if (q >= 0) return DescribeDebayer(kDecodeBilinear + q, 1, 0, format, height);
        if (q == -2) return DescribeDebayer(kDecodeSuperpixel, 2, 0, format, height);
        if (q <= -3)
            return DescribeDebayer(kDecodeSuperpixel, -q,
                                   int32_t(raw.decoding >> kDecodingRejectShift), format, height);
    }
    // A mosaic the window decodes for display (bilinear, as the stack decodes it).
    if ((format & kFormatBayer) && !(format & kFormatNoDebayer))
        return DescribeDebayer(kDecodeBilinear, 1, 0, format, height);
    return {};
}

} // namespace

void DescribeStackSource(const StackDescribedSource& source, uint32_t options,
                         StackDescriptionInput& in) {
    const ImageList& list = source.list;
    in.day = NowDayNumber();
    in.log = "\r\n";
    if (options & kStackSectionOnly) source.texts.AppendSectionsText(in.log, 0);
    // The window's corrections that every frame goes through.
    if (!(source.formatWord & kFormatNoCalibration))
        source.texts.AppendCorrectionsText(in.log, true);
    const std::string decoding = DescribeWindowDecoding(source);
    if (!decoding.empty()) in.log += "\r\n" + decoding;
    in.normalGain = list.normalGain;
    in.selectLimit = list.selectLimit;
    in.darkDifferenceLimit = list.darkDifferenceLimit;
    in.darkIntensityLimit = list.darkIntensityLimit;
    if (!source.description.IsEmpty()) in.windowDescription = source.description.Text();
}
