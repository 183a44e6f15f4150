// BayerRowDecoder: decodes a Bayer mosaic into red, green and blue while the
// mosaic is read row by row. It keeps three rows of 32-bit samples (previous,
// current, next), applies the level and the dark and flat correction to each
// fetched sample once, and computes one column at a time by bilinear means, by a
// forward 2 × 2 estimate or not at all; it also keeps the phase statistics from
// which undecoded Bayer sums are normalised.
#pragma once

#include "core/arrays/arry_cursor.h"
#include "image/calib/pixels/pixel_formats.h"

#include <cstdint>
#include <memory>

class Arry;
class CorrIter;
class ImageSettings;

// Decoder flags.
enum : uint8_t {
    kDecodeSourceKindMask = 0x03, // below
    kDecodeRowsOnDemand = 0x04,   // ask the source for its next row before reading it
    kDecodeNotMosaic = 0x08,
    kDecodeUndecoded = 0x10, // the mosaic is shown undecoded
    kDecodeFlag5 = 0x20,     // kept for batch conversion
};
// Source kinds: what one source element holds.
enum : uint8_t {
    kDecodeSourceDouble = 0, // a double whose low byte is the 8-bit sample
    kDecodeSourceWord = 1,   // a 16-bit word, the element's first
    kDecodeSourceByte2 = 2,  // byte 2 of the element, an 8-bit sample
    kDecodeSourceInt32 = 3,
};

// Moves the dark cursor (when the dark is on) and then the flat cursor (when the
// flat is on and the dark could move) of a correction along one axis (0 columns,
// 1 rows); false when a position does not exist.
bool CorrIterSeekAxis(CorrIter& corr, int32_t axis, int32_t index);

class BayerRowDecoder {
public:
    BayerRowDecoder() = default;
    BayerRowDecoder(const BayerRowDecoder&) = delete;
    BayerRowDecoder& operator=(const BayerRowDecoder&) = delete;

    // Phase statistics, phase modifier and balance off, width 0, level 256,
    // flags 0, bilinear mode.
    void Init();
    void SetPhase(BayerPhase phase) {
        px = phase.px;
        py = phase.py;
    }
    // On: the data is a mosaic; off: it is not.
    void SetInterpolation(bool on);
    void SetNoDecoding(bool on);
    void SetSourceKind(uint8_t kind) {
        flags = uint8_t((flags & ~kDecodeSourceKindMask) | (kind & 3));
    }
    // The settings' colour balance for demosaicing; true when a balance is on.
    bool SetColourBalance(const ImageSettings& settings);
    bool SetBalanceFactors(double red, double green);

    uint32_t PackState() const;
    void UnpackState(uint32_t state);

    // Makes the rows wide enough for n columns; width = n.
    void ReserveRows(uint32_t n);
    // Row 0 over the whole width of the source, whose cursor stands on its
    // first element; the correction (may be null) walks along.
    void Begin(Arr2DIter& source, CorrIter* corr);
    // Row r, columns s … s + count - 1.
    void BeginRect(Arr2DIter& source, CorrIter* corr, int32_t r, int32_t s, int32_t count);
    // The next row; false after the last.
    bool NextRow(Arr2DIter& source, CorrIter* corr);
    // Every row of a pixel array, each pixel's sample in the word the source
    // kind names, decoded into the array's own pixels (the decoder has read the
    // row after the one it writes), without a correction.
    void DecodeInPlace(Arry& image);

    // Red, green and blue of the current column.
    void DecodePixel();
    // With a level above 1, values above 65535 become 65535.
    void ClampToLevel();
    // From the current column to the end column into a row of dRGB16 pixels,
    // advancing column and cursor: the low 16 bits, negatives with their sign
    // bits in the tag.
    void DecodeRow16Signed(Arr2DIter& out);

    // The current row's sample at column x (after the level and the correction).
    int32_t CurrentSample(uint32_t x) const { return rows[1][x]; }

    // The shift of one frame added undecoded.
    void AddShiftToPhaseStatistics(double dx, double dy);
    // Factors that turn undecoded sums into full colour; a vector is red, green,
    // blue. NormalisationFactors: 0 (one vector, all x = 1), 1 (four vectors by
    // sub-lattice index) or -1 (one vector).
    bool BalanceFactors(double v[3], double x) const;
    bool PhaseFactors(double v[4][3], double x) const;
    int32_t NormalisationFactors(double v[4][3], double x) const;
    int32_t PhaseEvenness(int32_t& out) const;

    bool IsMosaic() const { return !(flags & kDecodeNotMosaic); }
    bool IsSigned() const { return signedRow != 0; }

    uint8_t px = kNoBayerPhase;
    uint8_t py = kNoBayerPhase;
    uint32_t capacity = 0;
    uint32_t column = 0;
    uint32_t row = 0;
    uint32_t width = 0;
    int32_t startColumn = 0;
    uint32_t endColumn = 0;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t redFactor = 0; // 16.16; 0 = balance off
    int32_t greenFactor = 0;
    uint32_t level = 256;
    double s1 = 0;
    double s2 = 0;
    double s3 = 0;
    uint32_t frames = 0;
    uint8_t phaseModifier = 0;
    uint32_t rowParity = 0;
    uint8_t flags = 0;
    int8_t mode = 1;
    uint8_t signedRow = 0;

private:
    void FetchRow(int32_t index, Arr2DIter& source, CorrIter* corr);
    void SynthesiseRow(int32_t index);
    void ZeroRow(int32_t index);
    bool IsGreenColumn(uint32_t x) const { return ((px + x) & 1) == rowParity; }
    void ResetStatistics();
    // The row into dRGB16 pixels: low 16 bits, negatives as 0, or with sign bits.
    enum : int32_t { kRow16Plain, kRow16Signed };
    template <int32_t kForm> void DecodeRow16Form(Arr2DIter& out);

    std::unique_ptr<int32_t[]> block;
    int32_t* rows[3] = {nullptr, nullptr, nullptr}; // previous, current, next
    int32_t sourceHeight = 0;
    void (*rowRequest)(void*) = nullptr;
    void* rowRequestContext = nullptr;
};
