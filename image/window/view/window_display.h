// The image window's display: the display bitmap, zoom, scrolling, colour planes
// and the outlines drawn over the picture.
#pragma once

#include "image/calib/settings/gradation_lut.h"
#include "image/window/display_operations.h"
#include "image/window/window_part.h"

#include <cstdint>
#include <memory>
#include <string>

class Arry;
class Dib;
class QPainter;
class QRect;
class QScrollBar;
class QWidget;
struct ImageRect;
class DisplayIterHolder;
class ImageIter;

namespace win {
class Window;
}
class WindowDisplay;
// The display part of the image window `window` is (bitmap_view_access.cpp): the way
// the room's response table reaches it without the window's class.
WindowDisplay& DisplayPartOf(win::Window& window);

// The display part; the rooms other than the view reach it through
// DisplayOperations.
class WindowDisplay final : public WindowPart, public DisplayOperations {
public:
    // Out of line: the bitmap is complete only there.
    explicit WindowDisplay(ImageWindow& view);
    ~WindowDisplay();

    // The scroll bars, children of the window's canvas.
    void MakeScrollBars(QWidget* canvas);
    // The picture, the margins and the outlines within the update area.
    void Paint(QWidget* target, const QRect& update);
    // The line step of a scroll bar (1 before the bars exist).
    int32_t ScrollBarStep(bool vertical) const;
    // True while the window's size follows the image (a resize then is the
    // program's own, not the person's).
    bool Fitting() const { return fitting_; }
    // After a size change of the window (maximised: to the maximised state): a
    // frame the person resized no longer follows the image.
    void Resized(bool maximised);
    // The zoom (256 = 100 %) and the view's option bits (kView...).
    uint16_t Zoom() const override { return zoomWord_; }
    uint16_t Flags() const override { return viewFlags_; }
    void FlipFlags(uint16_t bits) override { viewFlags_ ^= bits; }
    void ClearFlags(uint16_t bits) override { viewFlags_ &= uint16_t(~bits); }
    // The zoom and the option bits as a document keeps them, taken over as they are.
    void SetStored(uint16_t zoom, uint16_t flags) override {
        zoomWord_ = zoom;
        viewFlags_ = flags;
    }

    // Takes the view's bitmap away (the view has none afterwards).
    std::unique_ptr<Dib> TakeDib();
    // No-op for null; else replaces the view's bitmap.
    void SetDib(std::unique_ptr<Dib> dib);
    void FreeDib();
    // The iterator through which a writer reads the picture: over the 16-bit
    // array when one is given, else over the display bitmap rendered with the
    // ComputeImage flags (0: the bitmap the window shows). Owned by the holder;
    // null when there is no picture.
    ImageIter* MakeDisplayIter(DisplayIterHolder& holder, const Arry* array,
                               uint32_t flags) override;
    void SetDisplaySize();
    void ZoomBy(int32_t step) override;
    void ZoomToFit(double factor) override;
    void SetViewFlags(uint16_t value, bool toggle) override;
    void CmFitMode(win::UINT id);
    void CmColorPlane(win::UINT id);
    void CmScroll(win::UINT id);
    void CmZoomIn() { ZoomBy(1); }
    void CmZoomOut() { ZoomBy(-1); }
    void CmZoomToFit() { ZoomToFit(0); }
    void CePlane(win::CommandEnabler& ce);
    void CeFitMode(win::CommandEnabler& ce);
    void CeDisplayPresent(win::CommandEnabler& ce);
    // The keys' pop-up menus and main-menu pop-ups (popup_menus.cpp).
    void CmPopupMenu(win::UINT id);
    void CePopupMenu(win::CommandEnabler& ce);
    // The horizontal and vertical scale at which a picture of w x h pixels is
    // shown now: stretched to the window in zoom-to-window mode, else the zoom.
    void DisplayScaleFor(int32_t w, int32_t h, double& sx, double& sy) const override;
    // The client rectangle of an image rectangle (rows from the bottom).
    QRect ImageRectToScreen(const ImageRect& rect) const override;
    void PaintOutlines(QPainter& painter);
    void LayoutScrollBars();
    // The size of the image on display (the loaded image too).
    bool ShownSize(int32_t& width, int32_t& height) const override;
    Dib* GetDib() const override;
    GradationLut& Gradation();
    // The pending recomputation of the display without painting.
    void UpdateDisplay() override;
    void FitWindow(int32_t tries) override;
    void SetZoom(uint16_t zoom) override;
    // The zoom after one step (+1 in, -1 out, 0 100 %, other s: times s / 256);
    // false when it does not change.
    bool StepZoom(int32_t step, uint16_t& zoom) const override;
    // The scroll position and the display size in screen pixels; the zoom scales.
    int32_t ScrollX() const override;
    int32_t ScrollY() const override;
    int32_t DisplayWidth() const override;
    int32_t DisplayHeight() const override;
    double ScaleX() const override;
    double ScaleY() const override;
    void ScrollTo(int32_t x, int32_t y);
    // The file the view reads when it is reloaded (the image file opened last).
    const std::string& ImagePath() const override { return imagePath_; }
    void SetImagePath(const char* path) override { imagePath_ = path ? path : ""; }
    int32_t BayerPhaseForHeight(int32_t phase) const override;
    int32_t BayerMatrixIndex(uint32_t formatWord) const override;
    uint32_t BayerMosaic(bool inSection) const override;
    // Toggles the decoder's row-phase bit (bit 1) for an odd row offset.
    bool ShiftToBayerPhase(int32_t& decoderPhase, int32_t rowOffset) const;
    void CmQuickFormat(win::UINT id);
    void CeQuickFormat(win::CommandEnabler& ce);
    void CeQuickMatrix(win::CommandEnabler& ce);
    // The client area less the scroll bars shown.
    void ClientSize(int32_t& w, int32_t& h) const;
    // The initial window size from an image size (limited to 1024 x 768).
    static void InitialSize(int32_t width, int32_t height, int32_t& w, int32_t& h);
    // The wheel zooms (with Ctrl) or scrolls (sideways with Alt, ten times as far
    // with Shift); the right button opens the picture's pop-up menu.
    win::LRESULT EvMouseWheel(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT EvMouseHWheel(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT EvRButtonDown(win::WPARAM keys, win::LPARAM point);

private:
    std::unique_ptr<Dib> dib_;
    GradationLut gradLut_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    int32_t scrollX_ = 0;
    int32_t scrollY_ = 0;
    int32_t displayW_ = 1;
    int32_t displayH_ = 1;
    int32_t lineX_ = 1;
    int32_t lineY_ = 1;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    bool fitting_ = false;
    uint16_t zoomWord_ = 256;
    uint16_t viewFlags_ = kViewFitFrame | kViewFitPending;
    // The image file opened last, read again by a reload.
    std::string imagePath_;
};
