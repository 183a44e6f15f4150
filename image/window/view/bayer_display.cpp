// The Bayer matrix of the displayed image: its phase for the image height and for
// a section, and the quick commands that choose the pixel format and the matrix.
#include "image/window/view/window_display.h"

#include "image/calib/settings/image_settings.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/image_window_codes.h"
#include "image/window/mouse/window_sections.h"

// Flips bit 1 for an even image height, so phase 1 becomes 3; applying it twice gives the phase
// back.
int32_t WindowDisplay::BayerPhaseForHeight(int32_t phase) const {
    return (doc_.ImageHeight() & 1) ? phase : phase ^ 2;
}

// Adding 2 modulo 4 is the same flip of bit 1: a stored 3 at even height gives (3 + 2) & 3 = 1.
// The mask also drops the format bits above the matrix.
int32_t WindowDisplay::BayerMatrixIndex(uint32_t formatWord) const {
    return int32_t(((formatWord >> kFormatMatrixShift) + ((doc_.ImageHeight() & 1) ? 0 : 2)) & 3);
}

// Returns the phase packed as in the format word, or 0 without the Bayer flag; an active section
// shifts it by its origin.
uint32_t WindowDisplay::BayerMosaic(bool inSection) const {
    if (!(doc_.Settings().format & kFormatBayer)) return 0;
    int32_t phase = (doc_.Settings().format & kFormatMatrixMask) >> kFormatMatrixShift;
    if (inSection && window_.Sections().Active()) {
        const ArrRect r = window_.Sections().Active()->ToArrRect();
        phase = ShiftBayerPhase(phase, &r);
    }
    return uint32_t(phase << kFormatMatrixShift) | kFormatBayer;
}

// With the odd-height flag one row is taken off first: offset 5 becomes 4 and the phase stays,
// while without the flag 5 turns phase 1 into 3. The result tells whether it changed.
bool WindowDisplay::ShiftToBayerPhase(int32_t& decoderPhase, int32_t rowOffset) const {
    const int32_t r = (doc_.Settings().format & kFormatOddHeight) ? rowOffset - 1 : rowOffset;
    if (!(r & 1)) return false;
    decoderPhase ^= 2;
    return true;
}

void WindowDisplay::CmQuickFormat(win::UINT id) {
    if (id >= CM_BV_MATRIX_0 && id <= CM_BV_MATRIX_3) {
        const int32_t i = int32_t(id - CM_BV_MATRIX_0);
        // Choosing the matrix already in force switches the mosaic off; its matrix bits stay in
        // the format word.
        if ((doc_.Settings().format & kFormatBayer) &&
            BayerMatrixIndex(doc_.Settings().format) == i) {
            doc_.Settings().format &= uint16_t(~kFormatBayer);
        } else {
            // Undoes BayerMatrixIndex: at even height item 1 is stored as 3, which reads back as
            // 1.
            const int32_t m = i ^ ((doc_.ImageHeight() & 1) ? 0 : 2);
            doc_.Settings().format = uint16_t((doc_.Settings().format & ~kFormatMatrixMask) |
                                              kFormatBayer | (m << kFormatMatrixShift));
            doc_.Settings().procFlags |= kProcDebayer;
        }
    } else if (id == CM_BV_FORMAT_RGB8) {
        doc_.SetFormatCode(0);
    } else if (id == CM_BV_FORMAT_RGB16) {
        doc_.SetFormatCode(1);
    } else if (id == CM_BV_FORMAT_GREY) {
        doc_.SetFormatCode(2);
        doc_.Settings().format &= uint16_t(~kFormatBayer);
    } else {
        // Other ids leave before the document is marked modified.
        return;
    }
    doc_.MarkModified();
    window_.SetRedrawLevel(2);
    window_.UpdateTitle();
    if (window_.AsWindow().IsCreated()) window_.Invalidate();
}

void WindowDisplay::CeQuickFormat(win::CommandEnabler& ce) {
    const int32_t code = ce.id == CM_BV_FORMAT_RGB8 ? 0 : ce.id == CM_BV_FORMAT_RGB16 ? 1 : 2;
    ce.Enable(doc_.CanChangeFormatCode());
    ce.SetCheck(doc_.FormatCode() == code ? 1 : 0);
}

void WindowDisplay::CeQuickMatrix(win::CommandEnabler& ce) {
    const int32_t i = int32_t(ce.id - CM_BV_MATRIX_0);
    ce.Enable(doc_.FormatCode() != 2);
    // The same test as in CmQuickFormat, so the checked item is the one that a second choice
    // switches off.
    ce.SetCheck((doc_.Settings().format & kFormatBayer) &&
                BayerMatrixIndex(doc_.Settings().format) == i);
}
