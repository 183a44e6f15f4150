// Opening FITS files for reading, the one road by which every reader of the
// program hands a FITS file to cfitsio: the headers are walked before the
// library takes the file in, and an image unit is read only once its sizes fit
// the file and, when it is compressed, each of its tiles was checked by its
// method. cfitsio trusts what a header and a tile say; these checks are what
// keep a damaged file from making it divide by zero, write past its buffers or
// inflate without end.
#pragma once

#include <fitsio.h>

#include <cstdint>
#include <string_view>

// Opens the file at a program path read-only (a name is never read as cfitsio's
// filter syntax) once its headers were walked. Null when the walk refuses the
// file (`status` 0) or cfitsio cannot open it (`status` its code). `dataBytes`
// gets the most bytes the file's data can take: its size, or for a gzipped file
// what that can unpack to.
fitsfile* OpenFitsChecked(std::string_view path, int64_t& dataBytes, int& status);

// Whether an image unit of the file has more pixels than a frame may have
// (kMaxImagePixels) while the file holds its data: the first such unit's axis
// lengths go to `width` and `height`. False also when the file cannot be opened.
bool FitsImageTooLarge(std::string_view path, int64_t& width, int64_t& height);

// The current unit's image as cfitsio names it (a compressed one as the image
// it holds): sample type, axes and the first three axis lengths.
struct FitsImageShape {
    int bitpix = 0;
    int naxis = 0;
    long naxes[3] = {0, 0, 0};
};

// Whether the current unit is an image that may be read: of at least two axes,
// whose sizes the file's data can hold (a compressed image at most the
// compression's ratio beyond them), and, when compressed, whose tiles all fit
// their data. `dataBytes` as OpenFitsChecked gave it.
bool FitsImageReadable(fitsfile* f, int64_t dataBytes, FitsImageShape& shape);
