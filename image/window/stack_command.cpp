/*
 * Stacks the frames of a view's image list and shows the result in a new image window. CmStack
 * gets the options from the dialog and then forks. What StackNeedsAccumulator asks for goes to a
 * StackDriver run by a modeless job, so the command returns while that job is still working. The
 * rest is combined by CombineStack inside the command, converted to 16-bit pixels by ToWord and
 * passed to OpenStackResult with its description. Both ways take their settings from the list
 * after the dialog has returned.
 */
#include "image/window/stack_command.h"

#include "core/arrays/arry.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/pixel_formats.h"
#include "image/stack/image_list.h"
#include "image/stack/stack_combine.h"
#include "image/stack/stack_description.h"
#include "image/stack/stack_driver.h"
#include "image/stack/stack_list_source.h"
#include "image/stack/stack_options.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/image_save_dialogs.h"
#include "image/window/stack_options_dialog.h"
#include "image/window/stack_progress.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

// Returned by reference, so callers read and set one shared count that starts at 1 and lasts until
// the program ends. CmStack raises a smaller value to 1 before using it.
int32_t& StackClipPasses() {
    static int32_t passes = 1;
    return passes;
}

namespace {

constexpr const char* kShrunkBayerFrameText =
    "Mindestens ein Bayer-Bild wird auf weniger als 95% verkleinert und muss deshalb "
    "interpoliert werden!\n(Als Folge müssen außerdem alle Drizzle-Bilder mit "
    "Einzelfarbgewichten berechnet werden.)";

// The negated test sends NaN to 0 together with zero and negative values, because NaN fails the
// comparison. Values from 65535 up are capped before the cast, which could not hold them. The rest
// round half up: 12.4 gives 12, 12.5 gives 13.
uint16_t ToWord(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 65535.0f ? 65535 : uint16_t(v + 0.5f);
}

} // namespace

// Without a client window, or when no frame with a view comes back, it returns without a message.
// The new view is given the source's list before it takes the image.
void OpenStackResult(BitmapView& source, Arry& sum, const std::string& description) {
    if (!source.Client()) return;
    BitmapFrame* frame = NewBitmapFrame(*source.Client(), -1, nullptr, false, nullptr);
    if (!frame || !frame->View()) return;
    NewStr text;
    text.Assign(description.c_str());
    frame->View()->List().Assign(source.List());
    frame->View()->TakeLocalImageNamed(sum, text);
}

void BitmapView::CeStack(win::CommandEnabler& ce) {
    ce.Enable(List().CountFrames() > 0);
}

void BitmapView::CmStack() {
    try {
        ImageList& list = List();
        if (list.CountFrames() <= 0) {
            ShowImageError("Es sind keine Bilder zur Verarbeitung in der Bilderliste eingetragen!");
            return;
        }
        // The options dialog tests the option rules itself and stays open while
        // one is broken.
        uint32_t options = 0;
        if (!RunStackOptionsDialog(*this, options)) return;
        Arry image;
        // Two dimensions are required because the next lines read them as width and height.
        if (!GetImageCopy(image, false, true) || image.NumDims() != 2) {
            ShowImageError("Das Bild enthält keine Daten!");
            return;
        }
        const int32_t w = image.DimSize(0);
        const int32_t h = image.DimSize(1);
        const double scale = StackScalingFactor(list.stackScaling);
        const bool bayer = (Settings().format & 0x10) != 0;

        StackDescriptionInput in;
        in.options = options;
        in.bayer = bayer;
        in.scale = scale;
        // The range goes into the description only while the block is active; otherwise the input
        // keeps its defaults.
        if (list.IsBlockRangeActive()) {
            in.rangeFirst = list.rangeFirst;
            in.rangeLast = list.rangeLast;
        }
        if (StackNeedsAccumulator(options, scale, bayer)) {
            // Drizzle, reduction, Bayer data and weights go through the sums, one
            // frame per step of a modeless job.
            auto driver = std::make_unique<StackDriver>(&Settings(), list, options, scale);
            // The driver makes its own count of frames under the chosen options, so it can be
            // empty although the list passed the first test.
            if (driver->Frames() == 0) {
                ShowImageError(
                    "Es sind keine Bilder zur Verarbeitung in der Bilderliste eingetragen!");
                return;
            }
            if (!driver->Prepare(w, h)) {
                ShowImageError("Bildaddition abgebrochen: Nicht genug Speicher verfügbar!");
                return;
            }
            if (driver->ShrunkBayerFrame())
                win::ShowMessageBox(this, kShrunkBayerFrameText,
                                    "Bayer-Drizzling:", win::MB_OK | win::MB_ICONINFORMATION);
            // The description names the master file first, unless the master serves merely as
            // template or there is none; then it names the first frame. The path and the frame
            // count must be taken here, before the driver is moved into the job.
            in.firstPath = !(options & kStackMasterTemplate) && list.HasMaster()
                               ? std::string(list.MasterFileName())
                               : driver->Path(0);
            in.added = driver->Frames();
            StartStackJob(*this, std::move(driver), in, double(list.zeroOffset),
                          double(list.normalGain),
                          (options & kStackCombineMaster) ? &image : nullptr);
            return;
        }

        StackCombineOptions combine;
        std::string limits;
        if (options & kStackSigmaClip) {
            combine.mode = StackCombineMode::SigmaClip;
            // Kappa is stored in hundredths: 250 means 2.5.
            combine.kappaHigh = list.kappa / 100.0;
            combine.passes = std::max(1, StackClipPasses());
            limits = DescribeSigmaLimits(combine.kappaHigh);
        } else if (options & kStackMeanDeviation) {
            // The first pass gives the plain mean; each further one keeps the
            // values inside the limits around the previous pass's mean.
            combine.mode = StackCombineMode::MeanDeviation;
            // The same stored limits are scaled twice: 500 gives 0.05 for the combination and 5.0
            // for the description. The low limit is stored without its sign, so 300 becomes -0.03
            // and -3.0.
            combine.deviationHigh = list.deviationLimitHigh / 10000.0;
            combine.deviationLow = -(list.varianceClipLow / 10000.0);
            combine.passes = std::max(1, StackClipPasses());
            limits = DescribeDeviationLimits(list.deviationLimitHigh / 100.0,
                                             -(list.varianceClipLow / 100.0));
        }
        ImageListFrameSource source(list, &Settings(), w, h, (options & kStackMasterTemplate) != 0);
        if (source.Frames() == 0) {
            ShowImageError("Es sind keine Bilder zur Verarbeitung in der Bilderliste eingetragen!");
            return;
        }
        // The progress dialog lets messages through while frames are read: the
        // window's frame stays disabled meanwhile, so that it cannot be closed
        // (or start another stack) under the running combination.
        StackCombineResult result;
        {
            SimpleProgressDialog progress(this, 0, "Bildaddition wird ausgeführt:");
            combine.progress = &progress;
            win::Window* frame = Frame();
            // EnableWindow reports whether the frame was disabled before. A frame that already was
            // stays so afterwards, and a missing frame counts as disabled, so nothing is enabled
            // for it.
            const bool wasDisabled = frame ? frame->EnableWindow(false) : true;
            result = CombineStack(source, combine);
            if (frame && !wasDisabled) frame->EnableWindow(true);
            if (progress.IsCreated()) progress.Destroy(win::IDOK);
        }
        if (result.cancelled) return;
        if (result.error) {
            // A failed frame is reported with its path and the source's own error text; other
            // errors have just the text of the result.
            if (source.FailedFrame() >= 0) {
                FileErrorBox(this, source.Path(source.FailedFrame()).c_str(),
                             source.Error().c_str(), nullptr, 0);
                return;
            }
            ShowImageError(result.error);
            return;
        }
        Arry sum;
        MakePixelArray(sum, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Grey frames give one value per pixel, colour frames three.
                const size_t c = size_t(result.channels);
                // The channels of a pixel lie side by side. With w = 100 and three channels, pixel
                // (5, 2) starts at (2 * 100 + 5) * 3 = 615, with green at 616 and blue at 617.
                // With one channel all three indices are equal, which gives grey. The size_t cast
                // keeps the product from overflowing 32 bits.
                const size_t i = (size_t(y) * w + x) * c;
                const size_t g = c > 1 ? i + 1 : i, b = c > 2 ? i + 2 : i;
                dRGB16* p = PixelAt(sum, x, y);
                *p = MakeRGB16(ToWord(result.values[i]), ToWord(result.values[g]),
                               ToWord(result.values[b]));
                // A pixel has one tag for three channels, so it takes the largest of their `used`
                // entries.
                p->tag = std::max({result.used[i], result.used[g], result.used[b]});
            }

        in.firstPath = !(options & kStackMasterTemplate) && list.HasMaster()
                           ? std::string(list.MasterFileName())
                           : source.Path(0);
        in.added = source.Frames();
        // For a plain mean `limits` is empty, and the description then ends with the line break.
        const std::string description = StackDescription(in) + "\r\n" + limits;
        if (options & kStackExportSums)
            ExportStackResult(*this, result, uint32_t(source.Frames()), description.c_str());
        OpenStackResult(*this, sum, description);
    } catch (...) {
        // Exceptions from both ways, as far as they are thrown before CmStack returns, end in this
        // one message.
        ShowImageError("Bildaddition abgebrochen: Nicht genug Speicher verfügbar!");
    }
}
