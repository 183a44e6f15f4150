// The smaller image sources behind ImageFileIter: the headerless frames of one
// camera (known by their file size), Andor multi-channel files (a text header
// and 32-bit float frames) and text images (tables of numbers).
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class ImageFileIter;

extern const char* const kTextImageOneImage;
extern const char* const kTooFewColumnsText;
extern const char* const kFormatChangeText;
extern const char* const kTableMemoryText;

// A headerless camera frame: the description only (width and height) with
// `infoOnly`, else the frame into the reader (one channel, 12 bits). False for
// a frame index other than 0 or a file of another size.
bool ReadCameraFrame(const char* path, int32_t frame, ImageFileIter& r, bool infoOnly);

// An Andor multi-channel file: the number of frames up to and including the
// block that holds `frame` (all frames when `r` is null), 0 when the file is
// not one or its sizes do not fit the file. With a reader, width and height
// are set and, unless `infoOnly`, the frame is read into it.
int32_t ReadAndorFile(const char* path, int32_t frame, ImageFileIter* r, bool infoOnly);

// A text image ("#TSG Lock-In data"): the sizes from its first line with
// `infoOnly`, else its table of numbers (decimal comma) as a grey image.
bool ReadTextImage(const char* path, int32_t frame, ImageFileIter& r, bool infoOnly);

// A table of numbers from the lines of `in`: the first line with numbers
// gives the column count c; the first `skip` columns are left out. A shorter
// line keeps the trailing values of the line before; a line with `skip` or
// fewer numbers ends the table with kFormatChangeText in `message`. Values row
// by row into `values`. False with kTooFewColumnsText when c ≤ skip.
bool ReadNumberTable(std::istream& in, int32_t skip, char decimal, std::vector<double>& values,
                     int32_t& columns, int32_t& rows, std::string& message);
