// Opening FITS files for reading, the one road by which every reader of the
// program hands a FITS file to cfitsio: the headers are walked before the
// library takes the file in, and an image unit is read only once its sizes fit
// the file and, when it is compressed, each of its tiles was checked by its
// method. cfitsio trusts what a header and a tile say; these checks are what
// keep a damaged file from making it divide by zero, write past its buffers or
// inflate without end.
#pragma once

#include <fitsio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

// The most bytes of a gzipped file that are unpacked for cfitsio, which reads
// such a file from memory.
inline constexpr int64_t kFitsGzipUnpackedBound = int64_t{256} << 20;

// The `status` of an open refused because the part of a gzipped file that holds
// the image asked for unpacks to more than kFitsGzipUnpackedBound.
inline constexpr int kFitsUnpackedTooLarge = -1000;

// The status of a read refused because a compressed tile it decoded does not
// fit its data (the damage FitsTilesReadable finds before a read).
inline constexpr int kFitsTileDamaged = -1001;

// Which part of a gzipped file is unpacked: the units up to the one that holds
// image unit `images` - 1 (an image, or a compressed one, counted from 0), and
// no more than kFitsGzipUnpackedBound. A plain file is read where it lies.
struct FitsUnpacking {
    int32_t images = std::numeric_limits<int32_t>::max();
    // Set by the open: units after those unpacked were left out.
    bool leftOut = false;
    // Set by the open: the file was gzipped, and cfitsio reads what was
    // unpacked of it; otherwise the file's bytes are those cfitsio reads.
    bool packed = false;
};

// Opens the file at a program path read-only (a name is never read as cfitsio's
// filter syntax) once its headers were walked. A gzipped file is unpacked here,
// as far as `unpacking` asks and its headers declare, a unit at a time as the
// walk streams through it, and cfitsio reads that part from memory; the data
// of units no reader reads (tables other than compressed images) are passed
// over and read as zeros. The headers are walked to the file's end (or the
// bound) however far it is unpacked, so that a file gets one verdict. The part
// unpacked last serves the next opens of the same file, its bytes unchanged,
// as far as it reaches. Null when the walk refuses the file (`status` 0), the
// part asked for unpacks to more than the bound (`status`
// kFitsUnpackedTooLarge) or cfitsio cannot open it (`status` its code).
// `dataBytes` gets the most bytes the file's data can take: its size, or the
// bytes unpacked. Closed by CloseFitsChecked.
fitsfile* OpenFitsChecked(std::string_view path, int64_t& dataBytes, int& status,
                          FitsUnpacking* unpacking = nullptr);
// Closes a file of OpenFitsChecked and frees what was unpacked for it.
void CloseFitsChecked(fitsfile* f);

// The directions in which a value left 0 … 65535 on its way to a word.
enum : uint32_t { kFitsCutBelow = 1, kFitsCutAbove = 2 };

// The 16-bit word of a sample's value, the one rule of every road that reads
// integer FITS samples as words: rounded to the nearest whole number, cut to
// 0 … 65535 (`cut` gets the direction), an undefined pixel (NaN) 0.
uint16_t FitsValueWord(double value, uint32_t& cut);

// How the current unit's stored integers become values, as cfitsio applies it
// in its reads: value = stored × scale + zero; the stored integer `blank` marks
// an undefined pixel.
struct FitsWordRule {
    int32_t bits = 0; // 8 (unsigned) or 16 (signed, big-endian)
    double scale = 1.0;
    double zero = 0.0;
    bool blankSet = false;
    int64_t blank = 0;
    bool operator==(const FitsWordRule&) const = default;

    // Whether every value is a whole number and none undefined: cfitsio's own
    // conversion to 16-bit words then gives the words of FitsValueWord.
    bool Whole() const;
    // `n` stored samples as they lie in the file (big-endian words or bytes)
    // into words; `stored` may be `out` itself. The directions of values cut.
    uint32_t StoredToWords(const void* stored, size_t n, uint16_t* out) const;
    // The same of `n` stored integers as the host holds them (int16_t, or
    // bytes), as a tile decoder gives them.
    uint32_t HeldToWords(const void* held, size_t n, uint16_t* out) const;
};

// The rule of the current unit, when it is an image of 8- or 16-bit integers
// (of a compressed one the rule its tiles are decoded by), taken through the
// library's search of keys by name; false otherwise, and when that search may
// read other values than the library's parse of the header applies (BSCALE,
// BZERO or BLANK given twice, quoted, in lower case or another form): then
// only the library's own reads apply the rule.
bool FitsUnitWordRule(fitsfile* f, FitsWordRule& rule);

// Reads `count` samples of the current image from element `first` (counted from
// 1) as 16-bit words by FitsValueWord (the same in a compressed image as in the
// plain one), or as floats. The 16-bit samples of a plain image on disk are
// read as its bytes and turned into words by its rule (FitsWordRule) in one
// pass; RICE tiles of whole rows are decoded here (FitsTilesCheckedAsRead).
// Other whole values of a plain image go through cfitsio's
// own conversion to words, whose report of values cut (NUM_OVERFLOW) does not
// tell a complete read: it is also set by the conversion of the words read
// before a read that failed. Every other image (scaled to fractions, with
// undefined pixels, compressed: a compressed image is not decoded past the
// tile that held a value its conversion cut, and GZIP_2 tiles report such a
// value as OVERFLOW_ERR) is read as doubles, which nothing cuts, and turned
// into words here. The status of the read, 0 also when values were cut
// (`clipped` set; a float beyond the range of floats becomes the largest of its
// sign; undefined pixels of floats come as NaN).
int ReadFitsWords(fitsfile* f, int64_t first, int64_t count, uint16_t* out, bool& clipped);
int ReadFitsFloats(fitsfile* f, int64_t first, int64_t count, float* out);
// Reads `count` samples as doubles (undefined pixels NaN), a part at a time,
// each part handed to `take` (its first index within the range, the values,
// their count). cfitsio's status.
int ReadFitsDoubles(fitsfile* f, int64_t first, int64_t count,
                    const std::function<void(int64_t, const double*, int64_t)>& take);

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
// OpenFitsChecked gave it. Without `tilesNow` the tiles of a compressed image
// are left unchecked: the caller checks them (FitsTilesReadable) before its
// first read, so that a frame opened only to look at it costs no decoding.
bool FitsImageReadable(fitsfile* f, int64_t dataBytes, FitsImageShape& shape, bool tilesNow = true);
// Whether every tile of the current unit, a compressed image, may be handed to
// the library's decoders (the check FitsImageReadable makes).
bool FitsTilesReadable(fitsfile* f, int64_t dataBytes);
// Whether the reads of the current unit (ReadFitsWords) decode its compressed
// tiles themselves, each checked as FitsTilesReadable checks it as it is
// decoded for the read, so that no check before them is needed: a RICE image
// of 8- or 16-bit integers in tiles of whole rows, without columns of its own
// for undefined values or scaling. A tile that does not fit its data then
// fails the read with kFitsTileDamaged.
bool FitsTilesCheckedAsRead(fitsfile* f);
// The compressed tiles the checks have decoded (or walked) since the program
// started, for the benchmarks.
int64_t CompressedTilesCheckedForTesting();
