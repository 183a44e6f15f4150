// Placing a processing result.
#include "image/window/process/result_placement.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/window/master_operations.h"
#include "image/geometry/image_rect.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/files/image_texts.h"
#include "image/window/process/image_transform.h"
#include "image/window/view/compute_image.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

void RemoveUsedMasters(ImageWindow& view) {
    if (view.List().Count() >= 2) return;
    const uint32_t format = view.FormatWord();
    const bool decoded = (format & kFormatBayer) && !(format & kFormatNoDebayer);
    if ((format & kFormatDark) || decoded) view.MasterOps().RemoveMaster(kMasterDark);
    if ((format & kFormatFlat) || decoded) view.MasterOps().RemoveMaster(kMasterFlat);
}

ImageWindow* PlaceResult(ImageWindow& view, Arry& image, const std::string& text, bool newWindow,
                         bool keepSettings, bool shiftSections) {
    NewStr description;
    description.Assign(text.c_str());
    // The section's start before anything moves it.
    ImageRect start{};
    const ImageRect* section = nullptr;
    if (shiftSections && view.SectionOps().GetActiveSection()) {
        start = *view.SectionOps().GetActiveSection();
        section = &start;
    }
    if (newWindow) {
        if (!view.Client()) return nullptr;
        BitmapFrame* frame = NewBitmapFrame(*view.Client(), -1, nullptr, false, nullptr);
        if (!frame || !frame->View()) return nullptr;
        ImageWindow& target = *frame->View();
        if (keepSettings) CopyImageSettings(target.OwnSettings(), view.Settings());
        // The new window starts with this window's sections and regions, which
        // then follow the result's origin.
        for (int32_t k = 0; k < 3; ++k)
            *target.SectionOps().GetSection(k) = *view.SectionOps().GetSection(k);
        target.SectionOps().Regions().Copy(view.SectionOps().Regions(), 0);
        target.SectionOps().ShiftSectionsByRect(section);
        target.TakeLocalImageNamed(image, description);
        return &target;
    }
    RemoveUsedMasters(view);
    if (!keepSettings) InitImageSettings(view.OwnSettings());
    view.SectionOps().ShiftSectionsByRect(section);
    // Taking the image switches the masters off and makes it 16-bit RGB.
    view.TakeLocalImageNamed(image, description);
    view.MarkModified();
    return &view;
}

void TakeKeepingMasters(ImageWindow& view, Arry& image, NewStr& description) {
    uint16_t masters = view.Settings().procFlags & (kProcDarkSubtraction | kProcFlatField);
    // Read with the dark subtracted: the pixels hold it already.
    if (view.IsRawMarked()) masters &= uint16_t(~kProcDarkSubtraction);
    // A file's sensor frame brings its own mosaic and phase (its first row's),
    // which the window's own copy keeps through the settings.
    const uint32_t loaded = view.HasLoadedImage() ? uint32_t(view.FormatOverride()) : 0;
    view.TakeLocalImageNamed(image, description);
    ImageSettings& settings = view.Settings();
    settings.procFlags |= masters;
    if (loaded & 1) {
        settings.format = uint16_t(settings.format & ~(kFormatBayer | kFormatMatrixMask));
        if (loaded & 2)
            settings.format |= uint16_t(kFormatBayer | (((loaded >> 2) & 3) << kFormatMatrixShift));
    }
}

ImageWindow* ShowResult(ImageWindow& view, Arry& image, bool newWindow, const std::string& stepText,
                        bool keepSettings, bool shiftSections) {
    std::string text = view.Description().Text() ? view.Description().Text() : "";
    text += stepText;
    return PlaceResult(view, image, text, newWindow, keepSettings, shiftSections);
}

ImageWindow* TakeResultImage(ImageWindow& view, Arry& image, bool newWindow, const char* suffix) {
    NewStr description;
    description.Assign(DescriptionAppended(view, suffix).c_str());
    ImageWindow* target = &view;
    if (newWindow) {
        if (!view.Client()) return nullptr;
        BitmapFrame* frame = NewBitmapFrame(*view.Client(), -1, nullptr, false, nullptr);
        if (!frame || !frame->View()) return nullptr;
        target = frame->View();
    }
    target->TakeLocalImageNamed(image, description);
    target->Settings().procFlags |= kProcComputedResult;
    return target;
}

ImageWindow* PlaceTransformResult(ImageWindow& view, TransformResult& result) {
    ImageWindow* target = PlaceResult(view, result.image, result.described,
                                      result.newWindow && view.Client(), true, result.useSection);
    if (!target) return nullptr;
    target->SectionOps().ScaleSections(result.scale);
    uint16_t& format = target->Settings().format;
    format = result.keepMosaic ? uint16_t(format | kFormatBayer | kFormatNoDebayer)
                               : uint16_t(format & ~(kFormatBayer | kFormatNoDebayer));
    if (result.phaseCode >= 0)
        format = uint16_t((format & ~kFormatMatrixMask) | (result.phaseCode << kFormatMatrixShift));
    if (result.computed) {
        // The rendering holds the display settings and the corrections.
        ResetImageAdjustments(target->Settings());
        format |= kFormatNoCalibration;
    } else if (result.displaySettingsAfter) {
        // The display settings applied after the transformation: the result
        // rendered with them (neither decoded nor corrected again) becomes the
        // image, and the display turns neutral so they do not apply twice.
        Arry rendered;
        if (ComputeImage(*target, &rendered, kCiWholeImage | kCiNoDecode | kCiNoCorrection,
                         nullptr) &&
            rendered.NumDims() == 2) {
            target->TakeLocalImage(rendered);
            ResetImageAdjustments(target->Settings());
        }
    }
    target->MarkModified();
    target->Redraw(true);
    return target;
}
