// Packed colours of the command language and the channel operations on whole
// arrays that the colour built-ins, the channel loops (FORRGB and its forms) and
// SETCOLOR use.
//
// An 8-bit colour is a number whose value as a signed 32-bit integer holds red,
// green, blue and alpha in bits 0-7, 8-15, 16-23 and 24-31. A 16-bit colour is a
// double whose 64-bit pattern (not its value) holds four unsigned 16-bit words:
// red, green, blue and alpha from the low word up. Channel -1 is the grey value
// 0.299 red + 0.58699 green + 0.114 blue, channels 0 to 3 red, green, blue, alpha.
#pragma once

#include "cmdlang/cmd_value.h"

#include <cstdint>

class Arry;

// The 16-bit colour of a new colour array without data: black with word 3 0xBF8D.
inline constexpr uint64_t kBlankColor16 = 0xBF8D000000000000ull;

// The bits of an 8-bit colour: the number truncated to an integer, of which the low
// 32 bits count, so that 0xFFFFFFFF written as a number still means white; NaN
// and numbers beyond 64 bits give 0.
inline uint32_t ColorWord8(double colour) {
    if (!(colour > -9.2e18 && colour < 9.2e18)) return 0;
    return uint32_t(uint64_t(int64_t(colour)));
}

// Channel -1 .. 3 of one colour; other channels give 0.
double ColorChannel8(double colour, int32_t channel);
double ColorChannel16(double colour, int32_t channel);

// Every colour of the array's view replaced by its channel -1 .. 3 (in the array's
// element type); any other channel leaves the array unchanged.
void ColorGetChannel8(Arry& array, int32_t channel);
void ColorGetChannel16(Arry& array, int32_t channel);

// Puts the source values into channel 0 .. 3 of the target's colours (clamped to
// 0 .. 255 or 0 .. 65535, truncated). A target of another shape is re-dimensioned
// to the source's shape first: 8-bit colours then become the source values scaled
// into the channel (red, green, blue unclamped), 16-bit colours the blank colour
// with the channel set. Any other channel leaves the target unchanged.
void ColorSetChannel8(Arry& target, const Arry& source, int32_t channel);
void ColorSetChannel16(Arry& target, const Arry& source, int32_t channel);
// Word 0 .. 3 of every 16-bit colour set to the low 16 bits of the value.
void SetColorChannel(Arry& array, int32_t value, int32_t channel);

// The shared bodies of RED .. ALPHA, GREY, COLOR and their 16-bit forms: the
// channel of a number, or a new double array of the channels of an array (a
// temporary argument is released).
void ColorChannelValue8(CmdValue& result, CmdValue& value, int32_t channel);
void ColorChannelValue16(CmdValue& result, CmdValue& value, int32_t channel);

// A colour matrix in fixed point with 12 fractional bits: m[output][input].
struct ColorMatrix {
    int32_t m[3][3];
};
// Reads the first 3 x 3 elements of a two-dimensional array of at least 3 x 3.
void ReadColorMatrix(const Arry& array, ColorMatrix& out);
// The body of XRGB (wide false) and XRGB16: args[0] the colour (number or array),
// args[1] the matrix; an object call transforms the object's array in place.
void ColorTransform(CmdValue& result, CmdValue* args, int32_t count, bool object, bool wide);
