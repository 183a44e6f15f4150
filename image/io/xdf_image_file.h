// Images kept as array records of XDF files: the pixel arrays the program writes
// (a two-dimensional array of 8-byte pixel records).
#pragma once

#include <cstdint>
#include <vector>

class ImageFileIter;

// Describes (headerOnly) or loads array record `ordinal` (counted among the
// file's array records) into the reader; "Kein 2D-Feld!" or "Kann kein
// 2D-Feld lesen!" for an array of another shape.
bool ReadXdfImageFile(const char* path, int32_t ordinal, ImageFileIter& r, bool headerOnly);

// The number of array records of the file that hold an image (two dimensions of
// 8-byte elements, none empty); `list` becomes that count followed by the
// records' ordinals among the array records. 0 for a file that cannot be read.
int32_t CountXdfImageArrays(const char* path, std::vector<int32_t>& list);
