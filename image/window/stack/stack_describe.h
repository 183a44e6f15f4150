// What a stack's description takes from the window it was started from.
#pragma once

#include <cstdint>

class ImageWindow;
struct StackDescriptionInput;

// The time of the stack, the active section (when only it is stacked), the
// window's corrections and its Bayer or RAW decoding, the list's level
// correction and selection limits, and the window's own description.
void DescribeStackSource(ImageWindow& view, uint32_t options, StackDescriptionInput& in);
