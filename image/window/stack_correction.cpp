#include "image/window/stack_correction.h"
#include "image/calib/masters/master_frame.h"

#include "core/arrays/arry_cursor.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/correction/dark_frame_set.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/document/image_document.h"
#include "image/window/raw_dark.h"

#include <vector>

namespace {

// A correction whose dark is derived for each frame from its own copies of the
// master dark and bias.
class FrameDarkCorrection final : public CorrIterCopy {
public:
    FrameDarkCorrection(const ImageSettings& settings, const MasterFrame& bias) {
        set_.TakeSettings(settings);
        if (!bias.IsEmpty()) set_.bias.Copy(bias.image.Records(), 0);
    }

    bool SetDark(const Arry* array, const ArrRect* rect) override {
        // The derived darks are computed from pixel records.
        if (array && IsCompactPlane(*array)) {
            PlaneToGreyRecords(*array, set_.masterDark);
            if (rect && !CopyArrayInRect(set_.masterDark, &set_.masterDark, rect)) return false;
        } else if (!CopyArrayInRect(set_.masterDark, array, rect)) {
            return false;
        }
        set_.derivedDark.Reset();
        set_.dirty = true;
        return CorrIter::SetDark(&set_.masterDark, nullptr);
    }

    void PrepareForFrame(double temperature) override {
        if (!darkOn) return;
        // Returns at once while the factors stay those of the frame before.
        set_.ComputeScaledDark(false, 0, temperature, nullptr);
        CorrIter::SetDark(set_.derivedDark.NumDims() == 2 ? &set_.derivedDark : &set_.masterDark,
                          nullptr);
    }

private:
    DarkFrameSet set_;
};

} // namespace

bool MasterPartUnderImage(ImageDocument& doc, const Arry& frame, int32_t imageW, int32_t imageH,
                          ArrRect& rect, bool& cut) {
    cut = false;
    int32_t w = 0, h = 0;
    if (!FrameSize(frame, w, h)) return false;
    if (w == imageW && h == imageH) return true;
    BadPixelCrop crop{};
    const MasterFrame* bad = doc.Master(kMasterBadPixel);
    if (!bad || bad->IsEmpty() || !BadPixelData::GetCrop(bad->image.Records(), crop)) return false;
    if (imageW <= 0 || imageH <= 0 || w != imageW + crop.left + crop.right ||
        h != imageH + crop.top + crop.bottom)
        return false;
    // Rows count from the bottom: the bottom margin lies below the image.
    rect = ArrRect{crop.left, uint32_t(imageW), 1, crop.bottom, uint32_t(imageH), 1};
    cut = true;
    return true;
}

bool CopyMasterCorrection(ImageDocument& doc, CorrIterCopy& corr, const Arry* darkImage,
                          bool forReaders, const ArrRect* darkRect, const ArrRect* flatRect) {
    const MasterFrame& dark = *doc.Master(kMasterDark);
    const MasterFrame& flat = *doc.Master(kMasterFlat);
    // The window replaces its masters rather than writing into them: the
    // correction holds the same pixels, not a second copy of each master.
    corr.ShareWholeFrames();
    // A RAW dark goes to the readers, which subtract it before decoding.
    const bool rawDark = RawDarkInUse(doc);
    if (rawDark && forReaders) CopyRawDarkForReaders(doc, corr);
    const bool useDark =
        !rawDark && !dark.IsEmpty() && (doc.Settings().procFlags & kProcDarkSubtraction);
    const bool useFlat = !flat.IsEmpty() && (doc.Settings().procFlags & kProcFlatField);
    // The bad pixels are interpolated by the reader, as when the window opens a file.
    const MasterFrame& bad = *doc.Master(kMasterBadPixel);
    if (!bad.IsEmpty()) corr.SetBadPixels(&bad.image.Records(), -1);
    if (!useDark && !useFlat) return (rawDark && forReaders) || !bad.IsEmpty();
    // A job's correction turns a grey master into the plane of samples it is
    // held as from then on (a dark that is scaled stays in the records the
    // derived darks are computed from); the display's takes the form held, so
    // that a job that holds a master's records keeps them.
    const auto form = [forReaders](const MasterImage& m) -> const Arry& {
        return forReaders ? m.CorrectionForm() : m.HeldForm();
    };
    const Arry* darkFrame = darkImage;
    if (useDark && !darkFrame)
        darkFrame =
            DarkFrameSet::IsScalingOn(doc.Settings()) ? &dark.image.Records() : &form(dark.image);
    if (useDark && !corr.SetDark(darkFrame, darkRect)) return false;
    if (useFlat) {
        const Arry& flatFrame = form(flat.image);
        if (!corr.SetFlat(&flatFrame, flatRect)) return false;
        // A job's mosaic sample is divided by the flat at its own site (the
        // display corrects the mosaic's pixels, whose three words are the
        // sample): the flat has the shown image's size, so the shown image's
        // phase names the sites.
        const uint32_t shown = doc.FormatWord();
        if (forReaders)
            corr.UseFlatSiteSamples(BayerPhase::FromCode(
                (shown & kFormatBayer) ? int32_t((shown & kFormatMatrixMask) >> kFormatMatrixShift)
                                       : -1));
        // The correction keeps its own copy of the table.
        std::vector<float> table(kFlatTableSize);
        BuildFlatTable(flatFrame, uint32_t(doc.Settings().flatCutoff) * 256, table.data(),
                       flatRect);
        corr.SetFlatTable(table.data());
    }
    corr.SetMode((useDark ? 1 : 0) | (useFlat ? 2 : 0));
    return true;
}

std::unique_ptr<CorrIterCopy> MakeFrameCorrection(ImageDocument& doc) {
    std::unique_ptr<CorrIterCopy> corr;
    if (DarkFrameSet::IsScalingOn(doc.Settings()))
        corr = std::make_unique<FrameDarkCorrection>(doc.Settings(), *doc.Master(kMasterBias));
    else
        corr = std::make_unique<CorrIterCopy>();
    if (!CopyMasterCorrection(doc, *corr)) corr.reset();
    return corr;
}

std::unique_ptr<CorrIterCopy> MakeReaderCorrection(ImageDocument& doc) {
    auto corr = std::make_unique<CorrIterCopy>();
    const bool rawDark = IsRawDarkActive(doc, false);
    if (rawDark) corr->SetRawDarks(PrepareScaledDark(doc));
    const MasterFrame& bad = *doc.Master(kMasterBadPixel);
    if (!bad.IsEmpty()) corr->SetBadPixels(&bad.image.Records(), -1);
    if (!rawDark && bad.IsEmpty()) corr.reset();
    return corr;
}
