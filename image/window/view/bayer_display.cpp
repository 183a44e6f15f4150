// The Bayer matrix of the displayed image: its phase for the image height and for
// a section, and the quick commands that choose the pixel format and the matrix.
#include "image/window/view/window_display.h"

#include "image/calib/settings/image_settings.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/image_window_codes.h"
#include "image/window/mouse/window_sections.h"

int32_t WindowDisplay::BayerPhaseForHeight(int32_t phase) const {
    return (view_.ImageHeight() & 1) ? phase : phase ^ 2;
}

int32_t WindowDisplay::BayerMatrixIndex(uint32_t formatWord) const {
    return int32_t(((formatWord >> kFormatMatrixShift) + ((view_.ImageHeight() & 1) ? 0 : 2)) & 3);
}

uint32_t WindowDisplay::BayerMosaic(bool inSection) const {
    if (!(view_.Settings().format & kFormatBayer)) return 0;
    int32_t phase = (view_.Settings().format & kFormatMatrixMask) >> kFormatMatrixShift;
    if (inSection && view_.Sections().Active()) {
        const ArrRect r = view_.Sections().Active()->ToArrRect();
        phase = ShiftBayerPhase(phase, &r);
    }
    return uint32_t(phase << kFormatMatrixShift) | kFormatBayer;
}

bool WindowDisplay::ShiftToBayerPhase(int32_t& decoderPhase, int32_t rowOffset) const {
    const int32_t r = (view_.Settings().format & kFormatOddHeight) ? rowOffset - 1 : rowOffset;
    if (!(r & 1)) return false;
    decoderPhase ^= 2;
    return true;
}

void WindowDisplay::CmQuickFormat(win::UINT id) {
    if (id >= CM_BV_MATRIX_0 && id <= CM_BV_MATRIX_3) {
        const int32_t i = int32_t(id - CM_BV_MATRIX_0);
        if ((view_.Settings().format & kFormatBayer) &&
            BayerMatrixIndex(view_.Settings().format) == i) {
            view_.Settings().format &= uint16_t(~kFormatBayer);
        } else {
            const int32_t m = i ^ ((view_.ImageHeight() & 1) ? 0 : 2);
            view_.Settings().format = uint16_t((view_.Settings().format & ~kFormatMatrixMask) |
                                               kFormatBayer | (m << kFormatMatrixShift));
            view_.Settings().procFlags |= kProcDebayer;
        }
    } else if (id == CM_BV_FORMAT_RGB8) {
        view_.SetFormatCode(0);
    } else if (id == CM_BV_FORMAT_RGB16) {
        view_.SetFormatCode(1);
    } else if (id == CM_BV_FORMAT_GREY) {
        view_.SetFormatCode(2);
        view_.Settings().format &= uint16_t(~kFormatBayer);
    } else {
        return;
    }
    view_.MarkModified();
    view_.SetRedrawLevel(2);
    view_.UpdateTitle();
    if (view_.AsWindow().IsCreated()) view_.Invalidate();
}

void WindowDisplay::CeQuickFormat(win::CommandEnabler& ce) {
    const int32_t code = ce.id == CM_BV_FORMAT_RGB8 ? 0 : ce.id == CM_BV_FORMAT_RGB16 ? 1 : 2;
    ce.Enable(view_.CanChangeFormatCode());
    ce.SetCheck(view_.FormatCode() == code ? 1 : 0);
}

void WindowDisplay::CeQuickMatrix(win::CommandEnabler& ce) {
    const int32_t i = int32_t(ce.id - CM_BV_MATRIX_0);
    ce.Enable(view_.FormatCode() != 2);
    ce.SetCheck((view_.Settings().format & kFormatBayer) &&
                BayerMatrixIndex(view_.Settings().format) == i);
}
