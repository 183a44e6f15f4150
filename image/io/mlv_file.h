// MLV raw video: the typed blocks of a recording indexed by time, and single
// frames (packed 10, 12 or 14 bits, or lossless-JPEG compressed) delivered as raw
// mosaics to the raw frame conversion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ImageFileIter;

extern const char* const kMlvOpenError;
extern const char* const kMlvNoFrameError;
extern const char* const kMlvReadError;
extern const char* const kMlvFormatError;
extern const char* const kMlvFrameNotFound;
extern const char* const kMlvFrameFormatUnknown;

// Packed samples (most significant bits first in 16-bit little-endian words)
// into `count` values of `bits` bits; false when the data are too short.
bool UnpackMlvSamples(const uint8_t* data, size_t size, int32_t bits, uint16_t* out, int64_t count);

// A frame block of the file: its time, size and offset.
struct MlvFramePosition {
    int64_t timeMs;
    uint32_t size;
    int64_t offset; // 64 bits: recordings pass 4 GB
};

class MlvReader {
public:
    using Frame = MlvFramePosition;

    // A frame's exposure from the EXPO blocks.
    struct Exposure {
        int64_t timeMs;
        int32_t iso;
        uint32_t shutterUs;
    };

    ~MlvReader() { Close(); }
    // Opens and indexes the file; null, or the error text (nothing stays open).
    // An extension chunk (.M00, .M01, ...) takes the header blocks of its base
    // file of the same name with the extension mlv. `known` frame positions (an
    // image list's) spare the frame scan: only the header blocks are read.
    const char* Open(std::string_view path, int32_t n, const std::vector<Frame>* known = nullptr);
    void Close();
    bool IsOpen() const { return file >= 0; }
    int32_t FrameCount() const { return int32_t(frames.size()); }
    const std::vector<Frame>& Frames() const { return frames; }
    // Frame n into the reader through the raw frame conversion; false with the
    // reader's message.
    bool ReadFrame(int32_t n, ImageFileIter& r);
    // The frame's description appended to the reader's information text; false
    // with the reader's message when there is no such frame.
    bool DescribeFrame(int32_t n, ImageFileIter& r) const;
    // The exposure in force at frame n (the last one not after it, else the
    // first); zeros without EXPO blocks.
    Exposure ExposureOfFrame(int32_t n) const;
    // "%4d:%02d:%02d %02d:%02d:%02d + %.6g" from the clock block and the frame's
    // time in seconds; empty without a clock block.
    std::string FrameTime(int32_t n) const;

    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t blackLevel = 0;
    int32_t whiteLevel = 0;
    int32_t pattern = 0;
    bool compressed = false;
    uint32_t fpsNumerator = 0;
    uint32_t fpsDenominator = 0;
    std::string camera;
    std::string lens;
    int32_t focalLength = 0;
    int32_t binning[2] = {0, 0};  // x, y
    int32_t skipping[2] = {0, 0}; // x, y
    bool haveClock = false;
    int32_t clock[6] = {}; // second, minute, hour, day, month (0 January), years since 1900
    std::vector<Exposure> exposures;

private:
    // The bytes the block scan last read from the file.
    struct ScanWindow {
        int64_t start = 0;
        std::vector<uint8_t> bytes;
    };
    bool ReadAt(int64_t offset, void* buffer, size_t size) const;
    // The blocks from the start: with `indexFrames` the frames too, else the scan
    // ends at the first frame once the header blocks are known.
    void Scan(bool indexFrames);
    // The header blocks of another file (a chunk's base file).
    bool ScanHeadersOf(std::string_view path);
    // The offset of the next block signature at or after `from`, -1 when none.
    int64_t Resync(int64_t from, ScanWindow& window) const;
    // Whether a frame block of that size can hold the samples of `pixels`
    // pixels: checked before anything is allocated for the frame.
    bool FrameCanHold(uint32_t blockSize, int64_t pixels) const;

    enum : uint32_t {
        kSeenRawi = 1,
        kSeenMlvi = 2,
        kSeenIdnt = 4,
        kSeenRawc = 8,
        kSeenLens = 16,
        kSeenClock = 32,
    };
    uint32_t seen = 0; // the header blocks taken (the first of each type)
    int file = -1;
    int64_t fileSize = 0;
    std::vector<Frame> frames;
    uint32_t largestFrame = 0;
};

// Number of frames in an MLV file, 0 when it cannot be opened. With `index`:
// 3 x count + 1 (its length), then per frame its time in milliseconds, file
// offset and block size, for an image list to keep; left empty when an offset
// lies beyond what the list's 32 bits hold.
int32_t CountMlvFrames(std::string_view path, std::vector<int32_t>* index = nullptr);
