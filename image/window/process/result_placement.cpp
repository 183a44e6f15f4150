// Placing a processing result.
#include "image/window/process/result_placement.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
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
    ImageDocument& doc = DocumentOf(view);
    WindowServices& window = ServicesOf(view);
    if (doc.List().Count() >= 2) return;
    const uint32_t format = doc.FormatWord();
    // A Bayer image counts as decoded unless kFormatNoDebayer is set too. Bayer alone removes both
    // masters whatever their own bits say; Bayer with kFormatNoDebayer removes just those whose
    // dark or flat bit is set.
    const bool decoded = (format & kFormatBayer) && !(format & kFormatNoDebayer);
    if ((format & kFormatDark) || decoded) window.MasterOps().RemoveMaster(kMasterDark);
    if ((format & kFormatFlat) || decoded) window.MasterOps().RemoveMaster(kMasterFlat);
}

// The failing returns all come before the image is taken, so on null the caller still holds its
// image and this window keeps its own.
ImageWindow* PlaceResult(ImageWindow& view, Arry& image, const std::string& text, bool newWindow,
                         bool keepSettings, bool shiftSections) {
    ImageDocument& doc = DocumentOf(view);
    NewStr description;
    description.Assign(text.c_str());
    // The section's start before anything moves it.
    ImageRect start{};
    const ImageRect* section = nullptr;
    if (shiftSections && ServicesOf(view).SectionOps().GetActiveSection()) {
        start = *ServicesOf(view).SectionOps().GetActiveSection();
        // Stays null when no shift is asked for or no section is active; both paths below pass it
        // on as it is.
        section = &start;
    }
    if (newWindow) {
        // There is no fallback to this window here. PlaceTransformResult avoids the null by
        // dropping the wish for a new window when there is no client.
        if (!ServicesOf(view).Client()) return nullptr;
        BitmapFrame* frame =
            NewBitmapFrame(*ServicesOf(view).Client(), -1, nullptr, false, nullptr);
        if (!frame || !frame->View()) return nullptr;
        ImageWindow& target = *frame->View();
        // Copied before the image is taken: taking it switches the masters off in the settings,
        // and a later copy would bring this window's flags back.
        if (keepSettings) CopyImageSettings(DocumentOf(target).OwnSettings(), doc.Settings());
        // The new window starts with this window's sections and regions, which
        // then follow the result's origin.
        for (int32_t k = 0; k < 3; ++k)
            *ServicesOf(target).SectionOps().GetSection(k) =
                *ServicesOf(view).SectionOps().GetSection(k);
        ServicesOf(target).SectionOps().Regions().Copy(ServicesOf(view).SectionOps().Regions(), 0);
        ServicesOf(target).SectionOps().ShiftSectionsByRect(section);
        DocumentOf(target).TakeLocalImageNamed(image, description);
        return &target;
    }
    // Goes by the format word of the image still in place, so it has to run before the settings
    // are reset and the image is replaced.
    RemoveUsedMasters(view);
    if (!keepSettings) InitImageSettings(doc.OwnSettings());
    ServicesOf(view).SectionOps().ShiftSectionsByRect(section);
    // Taking the image switches the masters off and makes it 16-bit RGB.
    doc.TakeLocalImageNamed(image, description);
    // Marks the in-place result. The new-window path returns without this, so CmDebayer and
    // PlaceTransformResult mark their target themselves.
    doc.MarkModified();
    return &view;
}

void TakeKeepingMasters(ImageDocument& doc, Arry& image, NewStr& description) {
    // Taking the image clears these bits, so they are saved here and ORed back afterwards; a
    // correction that was off stays off.
    uint16_t masters = doc.Settings().procFlags & (kProcDarkSubtraction | kProcFlatField);
    // Read with the dark subtracted: the pixels hold it already.
    if (doc.IsRawMarked()) masters &= uint16_t(~kProcDarkSubtraction);
    // A file's sensor frame brings its own mosaic and phase (its first row's),
    // which the window's own copy keeps through the settings.
    const uint32_t loaded = doc.HasLoadedImage() ? uint32_t(doc.FormatOverride()) : 0;
    doc.TakeLocalImageNamed(image, description);
    ImageSettings& settings = doc.Settings();
    settings.procFlags |= masters;
    // Bit 0 says there is an override, bit 1 that it is a mosaic, bits 2 and 3 hold the phase.
    // With 11 (binary 1011) the Bayer bit is set with phase 2; with 1 mosaic and phase are
    // cleared; with 0 the settings stay as they are. The old phase is cleared first, or its bits
    // would mix with the new ones.
    if (loaded & 1) {
        settings.format = uint16_t(settings.format & ~(kFormatBayer | kFormatMatrixMask));
        if (loaded & 2)
            settings.format |= uint16_t(kFormatBayer | (((loaded >> 2) & 3) << kFormatMatrixShift));
    }
}

ImageWindow* ShowResult(ImageWindow& view, Arry& image, bool newWindow, const std::string& stepText,
                        bool keepSettings, bool shiftSections) {
    ImageDocument& doc = DocumentOf(view);
    // Text() may be null, which counts as an empty description. It is read before PlaceResult puts
    // the new text in its place.
    std::string text = doc.Description().Text() ? doc.Description().Text() : "";
    text += stepText;
    return PlaceResult(view, image, text, newWindow, keepSettings, shiftSections);
}

// Simpler than PlaceResult: no masters are removed, no sections move, and a new window does not
// get this window's settings.
ImageWindow* TakeResultImage(ImageWindow& view, Arry& image, bool newWindow, const char* suffix) {
    WindowServices& window = ServicesOf(view);
    NewStr description;
    description.Assign(DescriptionAppended(view, suffix).c_str());
    ImageWindow* target = &view;
    if (newWindow) {
        if (!window.Client()) return nullptr;
        BitmapFrame* frame = NewBitmapFrame(*window.Client(), -1, nullptr, false, nullptr);
        if (!frame || !frame->View()) return nullptr;
        target = frame->View();
    }
    ImageDocument& result = DocumentOf(*target);
    result.TakeLocalImageNamed(image, description);
    // Set after the image is taken, because taking it changes procFlags.
    result.Settings().procFlags |= kProcComputedResult;
    return target;
}

ImageWindow* PlaceTransformResult(ImageWindow& view, TransformResult& result) {
    ImageWindow* target =
        PlaceResult(view, result.image, result.described,
                    result.newWindow && ServicesOf(view).Client(), true, result.useSection);
    if (!target) return nullptr;
    ImageDocument& doc = DocumentOf(*target);
    WindowServices& window = ServicesOf(*target);
    // PlaceResult has already shifted the sections in old pixels, so scaling comes second. With a
    // section start of 100 and scale 0.5, a position of 140 becomes 40, then 20; scaling first
    // would give 70 and then -30.
    window.SectionOps().ScaleSections(result.scale);
    uint16_t& format = doc.Settings().format;
    // A kept mosaic gets both bits, so it is known as Bayer data but shown undecoded. Otherwise
    // both go, or colour pixels would be decoded once more.
    format = result.keepMosaic ? uint16_t(format | kFormatBayer | kFormatNoDebayer)
                               : uint16_t(format & ~(kFormatBayer | kFormatNoDebayer));
    // A negative code leaves the phase bits alone.
    if (result.phaseCode >= 0)
        format = uint16_t((format & ~kFormatMatrixMask) | (result.phaseCode << kFormatMatrixShift));
    if (result.computed) {
        // The rendering holds the display settings and the corrections.
        ResetImageAdjustments(doc.Settings());
        format |= kFormatNoCalibration;
    } else if (result.displaySettingsAfter) {
        // The display settings applied after the transformation: the result
        // rendered with them (neither decoded nor corrected again) becomes the
        // image, and the display turns neutral so they do not apply twice.
        Arry rendered;
        // Renders the image just placed in the target, so it must run before the adjustments are
        // reset. If it fails or gives no two-dimensional array, the transformed image stays and
        // its display settings remain in force.
        if (ComputeImage(*target, &rendered, kCiWholeImage | kCiNoDecode | kCiNoCorrection,
                         nullptr) &&
            rendered.NumDims() == 2) {
            doc.TakeLocalImage(rendered);
            ResetImageAdjustments(doc.Settings());
        }
    }
    doc.MarkModified();
    window.Redraw(true);
    return target;
}
