// What a stack with rejection shows besides its result: the mean of the first
// pass before any clipping, the map of the rejected values, and the choice of an
// image window whose image is the start mean of the mean-deviation passes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class Arry;
class ImageWindow;
class ImageListFrameSource;
struct StackCombineResult;

// Lets the user choose an image window of the source's client (the prompt as
// the caption); null when none was chosen.
ImageWindow* ChooseImageWindow(ImageWindow& source, const char* prompt);

enum class StartMeanChoice { Chosen, WithoutRejection, Abandon };
// The start mean for a grid of w × h values with `channels` values per pixel:
// the image of a chosen window, or its active section when the image does not
// fit; the window's title into `title`. Asks again for a window that does not
// fit or has no image.
StartMeanChoice ChooseStartMean(ImageWindow& source, int32_t w, int32_t h, int32_t channels,
                                std::vector<float>& mean, std::string& title);

// The lines of the frames aligned on the fly, shown by the source window in
// "Ausrichtungs-Ergebnis" once the stacking has returned; nothing when empty.
void PostAlignmentLog(ImageWindow& source, const std::string& log);

// Combined values (channels per pixel, not a number where nothing was combined)
// as 16-bit pixels rounded and limited; the fourth word the largest count of a
// pixel's values when `used` is given (laid out as the values), else 0.
void CombinedValuesToPixels(Arry& out, std::span<const float> values, int32_t w, int32_t h,
                            int32_t channels, const uint16_t* used);

// The map of the rejected values into a new image window: per channel the
// largest rejected value, in the fourth word the list index + 1 of the frame
// that gave the pixel's highest one; `passes` the clipping passes run.
void OpenRejectionMap(ImageWindow& source, const StackCombineResult& result,
                      const ImageListFrameSource& frames, int32_t passes,
                      const std::string& description, const std::string& limits);
