// The compact form of a single-channel 16-bit image: a one-dimensional array of
// doubles used as a byte block (int32 8, int32 width, int32 height, five int32
// zeros, then width × height uint16 values, x fastest).
#pragma once

#include <cstdint>

class Arry;

namespace CompactImage {

// Bytes of the block header.
constexpr int32_t kHeaderBytes = 32;
// The value of the block's first word.
constexpr int32_t kTag = 8;

// Packs the first 16-bit word (red) of every element of a two-dimensional image
// array of 8-byte elements into block; false (block unchanged) for an empty, not
// two-dimensional or differently typed image.
bool FromArray(Arry& block, const Arry& image);

// Unpacks a compact image into a width × height image array whose elements carry
// the value in red, green and blue and the no-weight tag. False (image unchanged)
// for an empty block, or one whose header is not a compact image or whose length
// does not hold the pixels its header names.
bool ToImage(const Arry& block, Arry& image);

} // namespace CompactImage
