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
#include <limits>
#include <string_view>

// The most bytes of a gzipped file that are unpacked for cfitsio, which reads
// such a file from memory.
inline constexpr int64_t kFitsGzipUnpackedBound = int64_t{256} << 20;

// The `status` of an open refused because the part of a gzipped file that holds
// the image asked for unpacks to more than kFitsGzipUnpackedBound.
inline constexpr int kFitsUnpackedTooLarge = -1000;

// Which part of a gzipped file is unpacked: the units up to the one that holds
// image unit `images` - 1 (an image, or a compressed one, counted from 0), and
// no more than kFitsGzipUnpackedBound. A plain file is read where it lies.
struct FitsUnpacking {
    int32_t images = std::numeric_limits<int32_t>::max();
    // Set by the open: units after those unpacked were left out.
    bool leftOut = false;
};

// Opens the file at a program path read-only (a name is never read as cfitsio's
// filter syntax) once its headers were walked. A gzipped file is unpacked here,
// as far as `unpacking` asks and its headers declare, a unit at a time as the
// walk streams through it, and cfitsio reads that part from memory. Null when
// the walk refuses the file (`status` 0), the part asked for unpacks to more
// than the bound (`status` kFitsUnpackedTooLarge) or cfitsio cannot open it
// (`status` its code). `dataBytes` gets the most bytes the file's data can
// take: its size, or the bytes unpacked. Closed by CloseFitsChecked.
fitsfile* OpenFitsChecked(std::string_view path, int64_t& dataBytes, int& status,
                          FitsUnpacking* unpacking = nullptr);
// Closes a file of OpenFitsChecked and frees what was unpacked for it.
void CloseFitsChecked(fitsfile* f);

// Reads `count` samples of the current image from element `first` (counted from
// 1) as 16-bit words, values cut to 0 … 65535 as cfitsio cuts them (the same
// in a compressed image as in the plain one), or as floats. cfitsio's report
// of values cut (NUM_OVERFLOW) does not tell a complete read: it is also set
// by the conversion of the words read before a read that failed, and a
// compressed image is not decoded past the tile that held such a value. Such a
// read is made again as doubles, which nothing cuts, and cut here. The status
// of the read, 0 also when values were cut (`clipped` set; a float beyond the
// range of floats becomes the largest of its sign; undefined pixels of floats
// come as NaN).
int ReadFitsWords(fitsfile* f, int64_t first, int64_t count, uint16_t* out, bool& clipped);
int ReadFitsFloats(fitsfile* f, int64_t first, int64_t count, float* out);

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
    // The planes (along the third axis) whose samples the file holds: of a
    // file cut short only those before the cut.
    int64_t planesInFile = 0;
};

// Whether the current unit is an image that may be read: of at least two axes,
// whose sizes the file's data can hold (a compressed image at most the
// compression's ratio beyond them), of which the file holds at least the first
// plane, and, when compressed, whose tiles all fit their data. `dataBytes` as
// OpenFitsChecked gave it.
bool FitsImageReadable(fitsfile* f, int64_t dataBytes, FitsImageShape& shape);
