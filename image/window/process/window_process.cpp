// The processing room's commands, each range to the handler of its kind.
#include "image/window/process/window_process.h"

#include "image/calib/masters/master_frame.h"
#include "image/window/image_window.h"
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
#include "image/window/display_operations.h"
#include "platform/qt/response_table.h"

void WindowProcess::CmColourCombine(win::UINT id) {
    CombineColoursFromClipboard(view_, int32_t(id));
}

void WindowProcess::CmDescription(win::UINT id) {
    DescriptionCommand(view_, int32_t(id));
}

void WindowProcess::CmCrop(win::UINT id) {
    CropCommand(view_, int32_t(id));
}

void WindowProcess::CmPixelWeights(win::UINT id) {
    PixelWeightCommand(view_, int32_t(id));
}

void WindowProcess::CmDebayer(win::UINT id) {
    ImageDebayerCommand(view_, int32_t(id));
}

void WindowProcess::CmTransform(win::UINT id) {
    ImageTransformCommand(view_, int32_t(id));
}

void WindowProcess::CmProcessing(win::UINT id) {
    ProcessingCommand(view_, int32_t(id));
}

void WindowProcess::CmRawSize(win::UINT id) {
    RawSizeCommand(view_, int32_t(id));
}

void WindowProcess::CmBayerArtefacts(win::UINT) {
    ::CmBayerArtefacts(view_);
}

// An id the handler does not know stays enabled, as any command without an
// enabler of its own.
void WindowProcess::CeDescription(win::CommandEnabler& ce) {
    if (!DescriptionEnabler(ce)) ce.Enable(true);
}

void WindowProcess::CePixelWeights(win::CommandEnabler& ce) {
    if (!PixelWeightEnabler(view_, ce)) ce.Enable(true);
}

void WindowProcess::CeRawSize(win::CommandEnabler& ce) {
    if (!RawSizeEnabler(view_, ce)) ce.Enable(true);
}

void WindowProcess::CeProcessing(win::CommandEnabler& ce) {
    const bool displayed = view_.DisplayOps().GetDib() != nullptr;
    switch (int(ce.id)) {
    case CM_BV_TRANSFORM:
    case CM_BV_BAYERARTEFACTS:
        ce.Enable(displayed);
        break;
    case CM_BV_CROPTOSECTION:
        ce.Enable(displayed && view_.SectionOps().HasActiveSection());
        break;
    case CM_BV_SHOWBADPIXELMAP: {
        const MasterFrame* badPixels = view_.Master(kMasterBadPixel);
        ce.Enable(badPixels && !badPixels->IsEmpty());
        break;
    }
    case CM_BV_CROPFROMSECTION:
        ce.Enable(view_.HasSourceArray() && view_.SectionOps().HasActiveSection());
        break;
    default: // the crop dialog is always possible
        ce.Enable(true);
        break;
    }
}
