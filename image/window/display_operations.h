// What the image window's rooms ask of its display (the view room's part,
// WindowDisplay): the picture on display and its recomputation, the zoom and the
// option bits, the mapping between the image and the window, the image file read
// last and the Bayer mosaic as the picture lies. The mouse, which maps the pointer
// through the display but sits below the view, and the rooms above the view
// depend on this interface alone instead of on the view room's part.
#pragma once

#include <cstdint>
#include <string>

class Arry;
class Dib;
class DisplayIterHolder;
class ImageIter;
class QRect;
struct ImageRect;

// The view's option bits (DisplayOperations::Flags()); *.dim files and projects
// store them as they are, all but kViewFitPending.
// "Bild auf Fenstergröße zoomen": the picture stretched to the window.
inline constexpr uint16_t kViewZoomToWindow = 0x01;
// The frame fitted to the picture, following it.
inline constexpr uint16_t kViewFitFrame = 0x02;
// The outlines of the user sections not drawn.
inline constexpr uint16_t kViewSectionOutlinesHidden = 0x04;
// The frame is fitted at the window's next size change (a new or reopened view).
inline constexpr uint16_t kViewFitPending = 0x08;
// Zoomed to the window while maximised: restoring the window ends the zoom, and
// with kViewRestoreFit the frame follows the picture again.
inline constexpr uint16_t kViewFromMaximised = 0x10;
inline constexpr uint16_t kViewRestoreFit = 0x20;
// The outlines of the regions not drawn.
inline constexpr uint16_t kViewRegionOutlinesHidden = 0x40;

class DisplayOperations {
public:
    // --- The picture: the display bitmap (null while there is none), computed
    // again when pending without painting; the size of the image on display
    // (false without one).
    virtual Dib* GetDib() const = 0;
    virtual void UpdateDisplay() = 0;
    virtual bool ShownSize(int32_t& width, int32_t& height) const = 0;
    // The iterator through which a writer reads the picture: over the 16-bit
    // array when one is given, else over the display bitmap rendered with the
    // ComputeImage flags (0: the bitmap the window shows). Owned by the holder;
    // null when there is no picture.
    virtual ImageIter* MakeDisplayIter(DisplayIterHolder& holder, const Arry* array,
                                       uint32_t flags) = 0;

    // --- The zoom (256 = 100 %) and the view's option bits (kView...).
    virtual uint16_t Zoom() const = 0;
    virtual uint16_t Flags() const = 0;
    virtual void ClearFlags(uint16_t bits) = 0;
    virtual void FlipFlags(uint16_t bits) = 0;
    // With `toggle` the bits of `value` flip (zoom to the window and the frame
    // fitted to the image exclude each other); else the bits of `value` are set
    // and its choice of those two replaces the old one.
    virtual void SetViewFlags(uint16_t value, bool toggle) = 0;
    // The zoom and the option bits as a document keeps them, taken over as they are.
    virtual void SetStored(uint16_t zoom, uint16_t flags) = 0;
    virtual void SetZoom(uint16_t zoom) = 0;
    // One zoom step (+1 in, -1 out, 0 100 %, other s: times s / 256).
    virtual void ZoomBy(int32_t step) = 0;
    // The zoom after such a step; false when it does not change.
    virtual bool StepZoom(int32_t step, uint16_t& zoom) const = 0;
    // The zoom stepped to the nearest step at or below 1 / factor (factor 0: the
    // one at which the picture fits the program's window area).
    virtual void ZoomToFit(double factor) = 0;
    // The frame fitted around the display where the view follows the image, the
    // scroll bars laid out again.
    virtual void FitWindow(int32_t tries) = 0;

    // --- Image and window: the scroll position and the display size in screen
    // pixels, the horizontal and vertical scale (the zoom, or the stretch to the
    // window); the scale at which a picture of w x h pixels is shown now; the
    // client rectangle of an image rectangle (rows from the bottom).
    virtual int32_t ScrollX() const = 0;
    virtual int32_t ScrollY() const = 0;
    virtual int32_t DisplayWidth() const = 0;
    virtual int32_t DisplayHeight() const = 0;
    virtual double ScaleX() const = 0;
    virtual double ScaleY() const = 0;
    virtual void DisplayScaleFor(int32_t w, int32_t h, double& sx, double& sy) const = 0;
    virtual QRect ImageRectToScreen(const ImageRect& rect) const = 0;

    // --- The file the view reads when it is reloaded (the image file opened last).
    virtual const std::string& ImagePath() const = 0;
    virtual void SetImagePath(const char* path) = 0;

    // --- The Bayer mosaic: the matrix index of a format word and the decoder
    // phase for the image's height (both count the rows from the bottom of an
    // image of odd or even height); the format word of the settings' mosaic as it
    // lies under pixel (0, 0) of the image (of the active section with
    // `inSection`), 0 when the settings decode no mosaic. A loop over pixels takes
    // the word once and asks BayerColourOf (image_window_codes.h) per pixel.
    virtual int32_t BayerMatrixIndex(uint32_t formatWord) const = 0;
    virtual int32_t BayerPhaseForHeight(int32_t phase) const = 0;
    virtual uint32_t BayerMosaic(bool inSection) const = 0;

protected:
    ~DisplayOperations() = default;
};
