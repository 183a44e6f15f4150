// Encoding a colour image as a Bayer mosaic.
#include "image/window/process/bayer_encode.h"

#include "core/arrays/arry.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/files/bayer_matrix_dialog.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/view/compute_image.h"
#include "image/window/process/result_placement.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/section_operations.h"

#include <algorithm>
#include <cstdio>
#include <string>

void CmBayerEncode(ImageWindow& view) {
    win::Window* owner = DialogOwner(view);
    const Arry* shown = view.GetSourceArray();
    const bool bayer = (view.FormatWord() & kFormatBayer) != 0;
    if (bayer || !shown || shown->NumDims() < 2 || shown->DimSize(0) < 2 || shown->DimSize(1) < 2) {
        ErrorBox(owner, bayer ? "Das Bild ist bereits Bayer-kodiert!"
                              : "Die Bilddaten sind nicht für eine Bayer-Kodierung geeignet!");
        return;
    }
    try {
        const ImageRect* section = view.SectionOps().GetActiveSection();
        int64_t height = shown->DimSize(1);
        if (section && section->y.count != 0xFFFFFFFF)
            height = std::min<int64_t>(section->y.count, height - int64_t(section->y.start));
        uint32_t checks = 0;
        const int32_t matrix = AskBayerMatrix(view, -1, &checks, (height & 1) != 0);
        if (matrix < 0 || matrix > 3) return;
        const bool newWindow = (checks & kBayerNewWindow) != 0;
        const bool rendered = (checks & kBayerApplyPreview) != 0;
        Arry image;
        if (rendered ? !ComputeImage(view, &image, 0, nullptr)
                     : !view.GetImageCopy(image, true, true))
            return;
        if (image.NumDims() != 2) return;
        // The copy may share its pixels with the image on display.
        image.MakeUnique();
        const int32_t phase = BayerSamplesToGrey(image, matrix);
        char step[64];
        std::snprintf(step, sizeof step, "\r\nBayer-kodiert (%s).\r\n", kBayerMatrixNames[matrix]);
        ImageWindow* target = ShowResult(view, image, newWindow, step, !rendered, true);
        if (!target) return;
        ImageSettings& s = target->Settings();
        s.format = uint16_t((s.format & ~(kFormatBayer | kFormatMatrixMask)) | kFormatBayer |
                            ((phase & 3) << kFormatMatrixShift));
        target->ImageChanged();
        target->Redraw(true);
    } catch (...) {
        view.ShowImageError(nullptr);
    }
}
