// FITS images through cfitsio: the frame model over a file's image HDUs (2-D
// frames, colour cubes, frame stacks), the Bayer and row-order keywords, reading
// one frame into an ImageFileIter and writing pixel arrays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Arry;
class ImageFileIter;
struct HiRes;

extern const char* const kFitsReadError;
extern const char* const kFitsOpenError;
extern const char* const kFitsNoImageError;
extern const char* const kFitsCreateError;
extern const char* const kFitsWriteError;
extern const char* const kFitsPackedTooLargeError;

// What the Bayer and row-order keywords of a header say.
struct FitsKeywordState {
    int32_t pattern = -1; // 0 "GBRG", 1 "BGGR", 2 "RGGB", 3 "GRBG"
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t topDown = 0;

    // Offsets folded into the pattern and the row-order flag.
    void Finish();
    // The reader's Bayer code for an image of `height` rows delivered bottom row
    // first (-1 without a pattern).
    int32_t BayerCode(int32_t height) const;
};

// Evaluates one header card (80 characters, or shorter).
void ParseFitsKeyword(FitsKeywordState& state, std::string_view card);

// One frame: an HDU's planes [first, first + planes).
struct FitsFrame {
    int32_t hdu = 0;
    int32_t bitpix = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t planes = 1;
    int32_t indexInHdu = 0;
};

class FitsReader {
public:
    FitsReader() = default;
    ~FitsReader();
    FitsReader(const FitsReader&) = delete;
    FitsReader& operator=(const FitsReader&) = delete;

    // Opens a program path read-only and lists its frames; the frame count, -1
    // when the file cannot be opened (it is closed again when it holds no frame).
    // Of a gzipped file only the part up to `frame` is unpacked (all of it up to
    // the bound when `frame` is negative), and the frames listed are those of
    // that part; one whose frame lies beyond the bound is refused with
    // OpenError().
    int32_t Open(std::string_view path, int32_t frame = -1);
    // Why the last Open failed, when the reader can tell more than that the file
    // could not be opened; null otherwise.
    const char* OpenError() const { return openError; }
    // Whether units of a gzipped file after the frames listed were left out.
    bool LeftOut() const { return leftOut; }
    bool Close();
    bool IsOpen() const { return file != nullptr; }
    int32_t FrameCount() const { return int32_t(frames.size()); }
    const FitsFrame* Frame(int32_t n) const;

    // Moves to frame n's HDU, reads its keywords (every card into the reader's
    // info text when it has one) and the sensor temperature, and sets the
    // reader's size and Bayer result.
    bool ReadHeader(int32_t n, ImageFileIter& r);
    // Reads frame n into the reader (a held pixel array). False with the reader's
    // error "Fehler beim Lesen der FITS-Datei" on a failure.
    bool ReadFrame(int32_t n, ImageFileIter& r);

    int32_t status = 0;
    int32_t topDown = 0;

private:
    bool ListFrames(int64_t fileSize);
    bool ReadFrameData(int32_t n, ImageFileIter& r);
    // A read of samples failed: the reader's error, and the file is closed when
    // the frame's read ends.
    void ReadFailed(ImageFileIter& r);
    // A grey frame of 8- or 16-bit integers straight into pixels, a band of rows
    // at a time (`flip`: the list takes an unmarked file as top row first;
    // `reach`: the directions in which the file's values can leave 0 … 65535).
    bool ReadGreyFrameInBands(const FitsFrame& f, bool flip, uint32_t reach, ImageFileIter& r);
    // The same frame straight into the plane of samples a grey frame is held as
    // (ImageFileIter::samplesAsPlane), rows in the plane's order.
    bool ReadGreyFrameIntoPlane(const FitsFrame& f, bool flip, uint32_t reach, ImageFileIter& r);
    // The reader's format, size and notes after a frame of integers was read;
    // `clipped`: the directions in which values were cut to 0 … 65535.
    void FinishIntegerFrame(const FitsFrame& f, bool flip, uint32_t clipped, ImageFileIter& r);

    void* file = nullptr; // fitsfile*
    std::string native;   // the open file's name for the system
    const char* openError = nullptr;
    bool leftOut = false;
    bool failed = false;
    std::vector<FitsFrame> frames;
};

// Number of frames in a FITS file, 0 when it cannot be opened or holds none.
int32_t CountFitsFrames(std::string_view path);

// How images are written.
struct FitsWriteOptions {
    // 0 none, 1 GZIP_1, 2 GZIP_2, 3 RICE_1, 4 HCOMPRESS_1 (RICE_1 for pictures
    // under 4 × 4 pixels and for samples it would not shrink); all lossless.
    int32_t compression = 0;
    bool flip = false; // top row first, marked ROWORDER = 'TOP-DOWN'
};

// While an object of this class lives, the FITS writers of the thread that made
// it keep their memory from file to file instead of asking the system for it
// again (for series of frames); it is given back at the end.
class FitsWriteMemoryOnThisThread {
public:
    FitsWriteMemoryOnThisThread();
    ~FitsWriteMemoryOnThisThread();
    FitsWriteMemoryOnThisThread(const FitsWriteMemoryOnThisThread&) = delete;
    FitsWriteMemoryOnThisThread& operator=(const FitsWriteMemoryOnThisThread&) = delete;

private:
    bool previous_;
};

// The colour word of the FITS writers: 0 writes three planes R, G, B.
enum : uint16_t {
    kFitsGreyPlane = 0x0001,     // one grey plane
    kFitsBayerPlane = 0x0002,    // one Bayer plane, its code in kFitsBayerCodeMask
    kFitsPlaneKindMask = 0x0003, // 0: colour planes
    kFitsBayerCodeMask = 0x0300,
    kFitsBayerCodeShift = 8,
};

// Writes a 16-bit pixel array in the planes its colour word names; alpha adds the
// fourth words as a plane. The file is made beside `path` and renamed over it
// when complete. Null or the error text.
const char* WriteFitsImage(std::string_view path, const Arry& image, bool alpha,
                           uint16_t colourWord, const char* text, const FitsWriteOptions& options);
// A one-plane 16-bit image (grey, or a Bayer plane by colour word 0x0002)
// written a band of rows at a time, straight into its file, in the bytes
// WriteFitsImage writes for the same samples with the default options: a long
// series of frames then needs no frame in memory. The file is made beside the
// target and put in place by Finish; one that is not finished is removed.
class FitsGreyWriter {
public:
    FitsGreyWriter() = default;
    ~FitsGreyWriter();
    FitsGreyWriter(const FitsGreyWriter&) = delete;
    FitsGreyWriter& operator=(const FitsGreyWriter&) = delete;

    // Starts the file with its header; null or the error text.
    const char* Create(std::string_view path, int32_t w, int32_t h, uint16_t colourWord,
                       const char* text);
    // The next `rows` rows (bottom row first, `w` samples each); null or the
    // error text.
    const char* WriteRows(const uint16_t* samples, int32_t rows);
    // Completes the file and renames it over the target once every row is
    // written; null or the error text.
    const char* Finish();

private:
    void Abandon();
    void* file_ = nullptr; // fitsfile*
    std::string temp_;
    std::string path_;
    int64_t next_ = 0; // samples written
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// Writes the 32-bit sums of a stacking result (row 0 the bottom): one plane
// (grey) or R, G and B, and with `alpha` the counts as a further plane; unsigned
// 32-bit samples. Through a temporary file beside `path`. Null or the error text.
const char* WriteFitsStack(std::string_view path, const HiRes* sums, int32_t w, int32_t h,
                           bool grey, bool alpha, const char* text);
