// PNG images through libpng: reading a file into an ImageFileIter and writing
// pixel arrays (8 or 16 bits, grey or RGB, with or without alpha).
#pragma once

#include <cstdint>
#include <string_view>

class Arry;
class ImageFileIter;

extern const char* const kPngReadError;
extern const char* const kPngStructError;
extern const char* const kPngInfoError;
extern const char* const kPngCreateError;

// Reads the PNG into the reader (its size, channels and bit depth only with
// `headerOnly`). Colour images become a held pixel array (8-bit samples × 256,
// the fourth word the alpha sample or 0xBF8D), grey ones go through the raw frame
// conversion. False with the reader's message.
bool ReadPngFile(std::string_view path, ImageFileIter& r, bool headerOnly);

// Writes the array (row 0 the bottom) with 16- or 8-bit samples, the fourth
// words as alpha, only R with `grey`; through a temporary file beside `path`.
// Null or the error text.
const char* WritePngFile(std::string_view path, const Arry& image, bool sixteen, bool alpha,
                         bool grey);
