// The image writers by type code: the one entry through which the save dialogs
// and batch conversion write a 16-bit pixel array as PNG, JPEG, TIFF, FITS,
// Windows bitmap or XDF array file; and the dialogs' filter and extension lists.
#pragma once

#include <cstdint>
#include <string_view>

class Arry;
class ImageIter;

// Type codes: the 1-based filter index of the image save dialog.
enum : int32_t {
    kExportPng16 = 1,
    kExportPng8 = 2,
    kExportJpeg = 3,
    kExportTiff16 = 4,
    kExportTiff8 = 5,
    kExportFits = 6,
    kExportBmp = 7,
    kExportXdf = 8,
};

// The filter lists of the dialogs, each with its list of extensions (one per
// typed filter entry).
extern const char* const kImageSaveFilter;
extern const char* const kImageSaveExtensions[8];
extern const char* const kWeightsExportFilter;
extern const char* const kWeightsExportExtensions[4];
extern const char* const kStackExportFilter;
extern const char* const kStackExportExtensions[4];

extern const char* const kImageMemoryError;

// Writes the array as type `type` (any other code: a 24-bit Windows bitmap):
// PNG with `greyOrColourWord` ≠ 0 as grey, JPEG with the quality, TIFF and FITS
// with the description, FITS with the value as its colour word, XDF with alpha
// as its weights flag. Null or the error text; out of memory gives
// kImageMemoryError.
const char* WriteImageFile(int32_t type, std::string_view path, const Arry& image, bool alpha,
                           int32_t jpegQuality, int32_t greyOrColourWord, const char* text);

// A new XDF file holding one data set with the array, the description as its
// name, marked as image with or without weights. An existing file is refused,
// or with `replace` replaced once the new one is complete.
const char* WriteXdfImage(std::string_view path, const Arry& image, bool weights, const char* text,
                          bool replace = false);

// The array as a 24-bit Windows bitmap (the high bytes), through a temporary
// file beside the target.
const char* WriteBmpImage(std::string_view path, const Arry& image);
// The pixels of the iterator (row 0 the bottom row) as a 24-bit Windows bitmap
// of its 8-bit components, through a temporary file beside the target.
const char* WriteBmpFile(std::string_view path, ImageIter& it);
