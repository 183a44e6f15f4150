// TIFF images through libtiff: the sample layouts read at full precision, the
// rest through libtiff's RGBA interface at 8 bits, and the writer of 8-, 16- and
// 32-bit images with a FITS-style header in the description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Arry;
class ImageFileIter;
struct HiRes;

extern const char* const kTiffReadError;
extern const char* const kTiffCreateError;
extern const char* const kTiffWriteError;

// Whether libtiff opens the file (no message either way).
bool IsTiffFile(std::string_view path);

// Reads the file into the reader: 1 when a grey frame went through the raw frame
// conversion, 0 when the image was read into the reader's own array or only the
// header was asked, -1 on failure (the reader's message). `page` counts the
// file's images from 0.
int32_t ReadTiffFile(std::string_view path, ImageFileIter& r, bool headerOnly, int32_t page);

// The description to store: a text whose second line begins with "SIMPLE" gets
// its first line (the title) moved behind the header.
std::string MakeTiffDescription(const char* text);

// Writes the array (row 0 the bottom) uncompressed with 16- or 8-bit samples,
// grey (one sample, black is zero) or RGB, the fourth words as alpha, and the
// description; through a temporary file beside `path`. Null or the error text.
const char* WriteTiffImage(std::string_view path, const Arry& image, bool sixteen, bool alpha,
                           bool grey, const char* text);
// Writes the 32-bit sums of a stacking result (row 0 the bottom) as unsigned
// 32-bit samples, grey (the first word) or RGB, the counts as alpha with
// `alpha`; through a temporary file beside `path`. Null or the error text.
const char* WriteTiffHiRes(std::string_view path, const HiRes* sums, int32_t w, int32_t h,
                           bool grey, bool alpha, const char* text);
