// What a stack with rejection shows besides its result: the mean of the first
// pass before any clipping and the map of the rejected values, and the log of
// the alignment on the fly.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class Arry;
class ImageWindow;
class ImageListFrameSource;
struct StackCombineResult;

// The lines of the frames aligned on the fly, shown by the source window (its
// handle) in "Ausrichtungs-Ergebnis" once the stacking has returned; nothing
// when empty.
void PostAlignmentLog(win::HWND source, const std::string& log);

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
