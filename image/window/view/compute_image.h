// The window half of the image pipeline: ComputeImage turns the image of an image
// window (or an array handed in) into the display bitmap or a 16-bit RGB array,
// through the window's gradation table and the pixel pass, which runs on all
// cores in bands of rows where the pass allows it; ScopedViewImage renders with
// special flags and gives the view its normal bitmap back afterwards.
#pragma once

#include "image/calib/render/image_render.h"

#include <cstdint>
#include <memory>

class Arry;
class ImageDocument;
class ImageWindow;
class Dib;
class ImageIter;
struct ImageRect;
class SectionOperations;
class WindowDisplay;

// Flags of ComputeImage.
enum : uint32_t {
    kCiTransposed = 0x02,   // the output array is (height, width), written transposed
    kCiUndecoded = 0x04,    // a mosaic shown undecoded, one channel per pixel
    kCiWholeImage = 0x08,   // ignore the crop and the active section
    kCiNoCorrection = 0x10, // no dark or flat
    kCiAllChannels = 0x20,  // all three channels enabled
    kCiGivenSource = 0x40,  // the array is the source
    kCiDecode = 0x80,       // decode the mosaic
    kCiNoDecode = 0x100,    // do not decode the mosaic
};

// array: the output (null: the view's display bitmap), or the source with
// kCiGivenSource. rect: restricts source and output (the bitmap must then exist
// with the source's size). False when there is no image or memory ran out (the
// view then shows its image error). The image is the document's, rendered
// through the display's gradation into its bitmap, over the active one of
// `sections` unless a rect is given.
bool ComputeImage(ImageDocument& doc, WindowDisplay& display, const SectionOperations& sections,
                  Arry* array, uint32_t flags, const ImageRect* rect);
// The same on the parts of a window (image_display.cpp).
bool ComputeImage(ImageWindow& view, Arry* array, uint32_t flags, const ImageRect* rect);

// The Bayer phase code (px + 2 py) with which ComputeImage decodes the window's
// image over the section (null: the whole image): the loaded sensor frame's own
// phase, or the settings' matrix adjusted for the window's odd-height flag; both
// shifted by the section's start. -1 when the image is not a mosaic.
int32_t RenderedBayerPhase(const ImageDocument& doc, const WindowDisplay& display,
                           const ImageRect* section);
int32_t RenderedBayerPhase(const ImageWindow& view, const ImageRect* section);

// The image corrected with the master dark and flat the settings switch on
// (display_correction.cpp): in place; false when a master could not be applied.
bool CorrectWithMasters(ImageDocument& doc, Arry& image);
// A corrected copy of the image for the display; false (nothing copied) when no
// correction is on or the masters do not fit the image.
bool DisplayCorrection(ImageDocument& doc, const Arry& image, Arry& corrected);
// Whether the display would apply a master dark or flat (of any size).
bool DisplayCorrectionWanted(ImageDocument& doc);

// Runs the pixel pass of `job` in bands of rows on up to `threads` threads (0:
// every core) when the pass has no state that runs from row to row (no decoded
// mosaic, no correction); otherwise on this thread. The result is the same as
// RenderImagePixels on one thread.
// A job whose source is a plane of grey samples (ImageRenderJob::greySamples)
// is drawn only where the plain pass draws it: false, nothing drawn, elsewhere.
bool RenderImageInBands(ImageRenderJob& job, int32_t threads);

class ScopedViewImage {
public:
    ScopedViewImage(ImageDocument& doc, WindowDisplay& display, const SectionOperations& sections);
    // On the parts of a window (image_display.cpp).
    explicit ScopedViewImage(ImageWindow& view);
    ~ScopedViewImage();
    ScopedViewImage(const ScopedViewImage&) = delete;
    ScopedViewImage& operator=(const ScopedViewImage&) = delete;
    // The view's bitmap rendered with the flags (0: the view's own one).
    Dib* Compute(uint32_t flags);

private:
    ImageDocument& doc_;
    WindowDisplay& display_;
    const SectionOperations& sections_;
    std::unique_ptr<Dib> previous_;
    bool computed_ = false;
};

// What the image writers read the displayed picture through
// (BitmapView::MakeDisplayIter): owns the iterator and, when the view's bitmap
// was rendered anew for the output, gives the view its previous bitmap back.
class DisplayIterHolder {
public:
    // Made on the parts of the window (image_display.cpp).
    explicit DisplayIterHolder(ImageWindow& view);
    ~DisplayIterHolder();
    DisplayIterHolder(const DisplayIterHolder&) = delete;
    DisplayIterHolder& operator=(const DisplayIterHolder&) = delete;

private:
    friend class ImageWindow;
    friend class WindowDisplay;
    ScopedViewImage image_;
    std::unique_ptr<ImageIter> iter_;
};
