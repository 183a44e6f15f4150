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

class MlvReader {
public:
    struct Frame {
        int64_t timeMs;
        uint32_t size;
        int64_t offset; // 64 bits: recordings pass 4 GB
    };

    ~MlvReader() { Close(); }
    // Opens and indexes the file; null, or the error text (nothing stays open).
    const char* Open(std::string_view path, int32_t n);
    void Close();
    bool IsOpen() const { return file >= 0; }
    int32_t FrameCount() const { return int32_t(frames.size()); }
    const std::vector<Frame>& Frames() const { return frames; }
    // Frame n into the reader through the raw frame conversion; false with the
    // reader's message.
    bool ReadFrame(int32_t n, ImageFileIter& r);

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

private:
    // The bytes the block scan last read from the file.
    struct ScanWindow {
        int64_t start = 0;
        std::vector<uint8_t> bytes;
    };
    bool ReadAt(int64_t offset, void* buffer, size_t size) const;
    void Scan();
    // The offset of the next block signature at or after `from`, -1 when none.
    int64_t Resync(int64_t from, ScanWindow& window) const;
    // Whether a frame block of that size can hold the samples of `pixels`
    // pixels: checked before anything is allocated for the frame.
    bool FrameCanHold(uint32_t blockSize, int64_t pixels) const;

    int file = -1;
    int64_t fileSize = 0;
    std::vector<Frame> frames;
    uint32_t largestFrame = 0;
};

// Number of frames in an MLV file, 0 when it cannot be opened.
int32_t CountMlvFrames(std::string_view path);
