// Camera RAW files through LibRaw: the file's description, its number of raw
// images, and one raw image into an ImageFileIter as its sensor mosaic.
#pragma once

#include <cstdint>
#include <string_view>

class ImageFileIter;

extern const char* const kRawReadError;

// Number of raw images in the file, 0 when LibRaw cannot open it.
int32_t CountRawImages(std::string_view path);

// Size, Bayer code and description of raw image `frame` (with `headerOnly`), or
// the image itself: a Bayer file's visible mosaic through the raw frame
// conversion, other files as RGB. False with "Kann RAW-Datei nicht lesen!".
bool LoadRaw(std::string_view path, int32_t frame, ImageFileIter& r, bool headerOnly);
