// The clipboard image combined with the window's image: the pieces that the
// arithmetic, the channel mix and the hue and intensity combinations share (the
// two colour combinations live with the processing, process/colour_combine.h).
#pragma once

#include "image/calib/pixels/pixel_formats.h"

#include <cstdint>
#include <functional>
#include <string>

class ImageDocument;
class Arry;
class ImageWindow;
class NewStr;
struct ImageRect;

enum : int {
    CM_BV_COMBINE_CHANNELMIX = 18221,
    CM_BV_COMBINE_HUE = 18225,
    CM_BV_COMBINE_INTENSITY = 18226,
};

// The kinds of a combination code (its low three bits).
inline constexpr int32_t kCombineChannelMix = 0, kCombineHue = 5, kCombineIntensity = 6;
// The codes of the colour commands.
inline constexpr int32_t kCodeChannelMix = 32, kCodeHue = 37, kCodeIntensity = 38;

// The clipboard image's name inside a step text: its title in braces, each of
// its lines indented, or "Zwischenablage".
std::string ClipboardSourceName(const NewStr& title);
// The step text after the description (on a line of its own when there is one).
void AppendClipboardStep(ImageDocument& doc, const std::string& step);
// The part of an image a section covers (the whole image without one).
void ClipboardSectionBounds(const Arry& image, const ImageRect* section, int32_t& x0, int32_t& y0,
                            int32_t& w, int32_t& h);
// Whether the clipboard image has the size of the local image, or of its active
// section when one exists; the error box when not. True without a local image.
bool ClipboardImageFits(ImageWindow& view, const Arry& pasted);

// Runs a combination in the window's local image, restricted to the active
// section; without a local image in a new one of the clipboard image's size
// filled with `fill`. `combine` gets the image and the section's start, works on
// the pixels and gives the step text; false (a cancelled dialog) changes nothing.
// Then the step is appended to the description, the image flagged as computed
// and shown. False when the sizes do not fit or `combine` refused.
using ClipboardCombination =
    std::function<bool(Arry& target, int32_t x0, int32_t y0, std::string& step)>;
bool CombineInWindow(ImageWindow& view, const Arry& pasted, const dRGB16& fill,
                     const ClipboardCombination& combine);

// The clipboard image read for a combination into `pasted` and its title, after a
// window showing a loaded image took a copy of it as its local image; false when
// the clipboard holds no image.
bool ReadClipboardToCombine(ImageWindow& view, Arry& pasted, NewStr& title);
