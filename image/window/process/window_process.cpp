// The processing room's commands, each range to the handler of its kind.
#include "image/window/process/window_process.h"

#include "image/calib/masters/master_frame.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/window_part.h"
#include "image/window/section_operations.h"
#include "image/window/process/bayer_artefacts.h"
#include "image/window/process/colour_combine.h"
#include "image/window/process/crop_command.h"
#include "image/window/process/description_command.h"
#include "image/window/process/image_debayer.h"
#include "image/window/process/image_transform.h"
#include "image/window/process/pixel_weights.h"
#include "image/window/process/processing_commands.h"
#include "image/window/process/raw_size_command.h"
#include "image/window/process/result_placement.h"
#include "core/arrays/arry.h"
#include "image/window/display_operations.h"
#include "image/window/file_operations.h"
#include "image/window/master_operations.h"
#include "platform/qt/response_table.h"

namespace {

// Gathers what the crop functions work on. CmCrop and the two functions below build it afresh for
// each call, so nothing is kept between commands.
CropParts CropPartsOf(ImageWindow& view) {
    WindowServices& window = ServicesOf(view);
    return CropParts{DocumentOf(view), window.AsWindow(), window.SectionOps(), window.MasterOps(),
                     window.FileOps()};
}

} // namespace

// The first argument picks the overload: this one takes the window and hands on to the one taking
// CropParts, so it does not call itself.
bool ChangeCrop(ImageWindow& view, const int32_t crop[4]) {
    return ChangeCrop(CropPartsOf(view), crop);
}

bool ConfirmCropOfImage(ImageWindow& view) {
    return ConfirmCropOfImage(CropPartsOf(view));
}

void WindowProcess::CmColourCombine(win::UINT id) {
    CombineColoursFromClipboard(view_, int32_t(id));
}

void WindowProcess::CmDescription(win::UINT id) {
    // False means there is nothing to record: the document is not marked and the title stays.
    if (!DescriptionCommand(doc_.Description(), window_.FileOps(), window_.Frame(), int32_t(id)))
        return;
    doc_.MarkModified();
    window_.UpdateTitle();
}

void WindowProcess::CmCrop(win::UINT id) {
    CropCommand(CropPartsOf(view_), int32_t(id));
}

void WindowProcess::CmPixelWeights(win::UINT id) {
    PixelWeightCommand(view_, int32_t(id));
}

void WindowProcess::CmDebayer(win::UINT id) {
    DebayerResult result;
    const DebayerParts parts{doc_, window_.AsWindow(), window_.SectionOps(), window_.FileOps()};
    // On false the result is not used and the window keeps its image.
    if (!ImageDebayerCommand(parts, int32_t(id), result)) return;
    // The settings stay with the colour image (they still apply to it); the
    // sections follow the decoded section's origin.
    ImageWindow* target =
        PlaceResult(view_, result.image, result.described, result.newWindow, true, true);
    // Null when a new window was asked for but could not be made.
    if (!target) return;
    // The kept settings still carry the source's Bayer bits. They are cleared on the target, which
    // may be another window, so that the colour image is not decoded again.
    DocumentOf(*target).Settings().format &= uint16_t(~(kFormatBayer | kFormatNoDebayer));
    // The sections were shifted to the new origin in sensor pixels and now shrink with the image:
    // a factor of 2 gives a scale of 0.5, so a section 40 pixels wide becomes 20.
    if (result.factor != 1) ServicesOf(*target).SectionOps().ScaleSections(1.0 / result.factor);
    DocumentOf(*target).MarkModified();
    ServicesOf(*target).Redraw(true);
}

void WindowProcess::CmTransform(win::UINT id) {
    TransformResult result;
    const TransformParts parts{doc_, window_.Display(), window_.AsWindow(), window_.SectionOps(),
                               window_.FileOps()};
    if (!ImageTransformCommand(parts, int32_t(id), result)) return;
    // Covers the placing, including the rendering of display settings into the pixels. An
    // exception there ends as an image error on this window's document, even when the target is a
    // new window; one from ImageTransformCommand above passes through.
    try {
        PlaceTransformResult(view_, result);
    } catch (...) {
        doc_.ShowImageError(nullptr);
    }
}

void WindowProcess::CmProcessing(win::UINT id) {
    ProcessingCommand(view_, int32_t(id));
}

void WindowProcess::CmRawSize(win::UINT id) {
    RawSizeCommand(view_, int32_t(id));
}

void WindowProcess::CmBayerArtefacts(win::UINT) {
    // Brings the display up to date first, since the correction is given the Dib fetched next.
    window_.DisplayOps().UpdateDisplay();
    const Dib* shown = window_.DisplayOps().GetDib();
    if (!shown) return;
    Arry image;
    bool newWindow = false;
    // The leading :: is needed: inside the class the plain name would find this member, not the
    // free function. A false return leaves the window's image as it is.
    if (::CmBayerArtefacts(doc_, window_.Display(), window_.SectionOps(), window_.AsWindow(),
                           *shown, image, newWindow))
        TakeResultImage(view_, image, newWindow, ", Bayer-Artefaktkorrektur");
}

// An id the handler does not know stays enabled, as any command without an
// enabler of its own.
void WindowProcess::CeDescription(win::CommandEnabler& ce) {
    // The enabler returns false for an id it does not handle; the two enablers below follow the
    // same pattern.
    if (!DescriptionEnabler(ce)) ce.Enable(true);
}

void WindowProcess::CePixelWeights(win::CommandEnabler& ce) {
    if (!PixelWeightEnabler(view_, ce)) ce.Enable(true);
}

void WindowProcess::CeRawSize(win::CommandEnabler& ce) {
    if (!RawSizeEnabler(view_, ce)) ce.Enable(true);
}

void WindowProcess::CeProcessing(win::CommandEnabler& ce) {
    // Takes the Dib as it stands, without updating the display as CmBayerArtefacts does.
    const bool displayed = window_.DisplayOps().GetDib() != nullptr;
    switch (int(ce.id)) {
    case CM_BV_TRANSFORM:
    case CM_BV_BAYERARTEFACTS:
        ce.Enable(displayed);
        break;
    case CM_BV_CROPTOSECTION:
        ce.Enable(displayed && window_.SectionOps().HasActiveSection());
        break;
    case CM_BV_SHOWBADPIXELMAP: {
        // The master may be null or present without data; either disables the entry.
        const MasterFrame* badPixels = doc_.Master(kMasterBadPixel);
        ce.Enable(badPixels && !badPixels->IsEmpty());
        break;
    }
    case CM_BV_CROPFROMSECTION:
        // Asks for the source array rather than the Dib, unlike the cut to the section above.
        ce.Enable(doc_.HasSourceArray() && window_.SectionOps().HasActiveSection());
        break;
    default: // the crop dialog is always possible
        ce.Enable(true);
        break;
    }
}
