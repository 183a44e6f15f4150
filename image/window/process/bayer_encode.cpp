// Encoding a colour image as a Bayer mosaic.
#include "image/window/process/bayer_encode.h"

#include "image/calib/render/demosaic.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/settings/image_settings.h"
#include "image/geometry/image_rect.h"
#include "image/window/document/image_document.h"
#include "image/window/files/bayer_matrix_dialog.h"
#include "image/window/view/compute_image.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/section_operations.h"

#include <algorithm>
#include <cstdio>

// Checks the image, asks for matrix and options, fetches the pixels and reduces them to the
// mosaic, filling `result` on the way. Images that are already Bayer-coded, or smaller than 2 × 2,
// are refused before the dialog opens. Use `result` only after a true return, since a failure can
// leave its flags or image already changed.
bool EncodeBayer(ImageDocument& doc, WindowDisplay& display, const SectionOperations& sections,
                 win::Window* owner, BayerEncoding& result) {
    const Arry* shown = doc.GetSourceArray();
    const bool bayer = (doc.FormatWord() & kFormatBayer) != 0;
    if (bayer || !shown || shown->NumDims() < 2 || shown->DimSize(0) < 2 || shown->DimSize(1) < 2) {
        ErrorBox(owner, bayer ? "Das Bild ist bereits Bayer-kodiert!"
                              : "Die Bilddaten sind nicht für eine Bayer-Kodierung geeignet!");
        return false;
    }
    try {
        const ImageRect* section = sections.GetActiveSection();
        int64_t height = shown->DimSize(1);
        // The section is cut off at the image's lower edge: 500 rows from row 900 of 1000 leave
        // 100. Only the parity of this height goes to the dialog.
        if (section && section->y.count != 0xFFFFFFFF)
            height = std::min<int64_t>(section->y.count, height - int64_t(section->y.start));
        uint32_t checks = 0;
        const int32_t matrix = AskBayerMatrix(owner, -1, &checks, (height & 1) != 0);
        // The range check also guards the index into kBayerMatrixNames below.
        if (matrix < 0 || matrix > 3) return false;
        result.newWindow = (checks & kBayerNewWindow) != 0;
        result.rendered = (checks & kBayerApplyPreview) != 0;
        Arry& image = result.image;
        if (result.rendered ? !ComputeImage(doc, display, sections, &image, 0, nullptr)
                            : !doc.GetImageCopy(image, true, true))
            return false;
        if (image.NumDims() != 2) return false;
        // The copy may share its pixels with the image on display.
        image.MakeUnique();
        result.phase = BayerSamplesToGrey(image, matrix);
        char step[64];
        std::snprintf(step, sizeof step, "\r\nBayer-kodiert (%s).\r\n", kBayerMatrixNames[matrix]);
        result.step = step;
        return true;
    } catch (...) {
        // An exception from any step above, the dialog included, ends as the document's image
        // error.
        doc.ShowImageError(nullptr);
        return false;
    }
}
