// CorrIter, the correcting pixel iterator: master dark subtraction and master
// flat division applied while an image is read, through cursors over the master
// frames that walk in step with the image; CorrIterCopy owns copies of its frames.
// Also the CompactPlane form of a dark, the flat-division table and the Bayer
// samples of a master flat.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "image/calib/correction/dark_frame_set.h"
#include "image/calib/pixels/pixel_formats.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// --- CompactPlane: one 16-bit plane in a one-dimensional double array: this
// header, then width × height samples row by row. A plane stands for grey pixel
// records whose R, G and B are its sample; their tag word is the sample too
// (wordThree 0) or one value for all (wordThree = kPlaneTagFixed | value).
constexpr int32_t kCompactPlaneTag = 8;
constexpr uint32_t kPlaneTagFixed = 0x10000;
#pragma pack(push, 1)
struct CompactPlaneHeader {
    int32_t tag; // kCompactPlaneTag
    int32_t width;
    int32_t height;
    uint32_t wordThree;
    int32_t zero[4];
};
#pragma pack(pop)
static_assert(sizeof(CompactPlaneHeader) == 32);
static_assert(offsetof(CompactPlaneHeader, height) == 8);

// The number of doubles of a plane, (width × height + 22) / 4.
int64_t CompactPlaneElements(int32_t width, int32_t height);
// Makes the array a compact plane of width × height samples with its header; the
// samples are left as they are.
void CreateCompactPlane(Arry& array, int32_t width, int32_t height);
// A one-dimensional array of more than 4 elements whose first int32 is the tag;
// `header` (may be null) receives the header. False as well when the array is
// too short for the samples its header announces.
bool IsCompactPlane(const Arry& array, CompactPlaneHeader* header = nullptr);
// The first sample of a plane.
uint16_t* CompactPlaneSamples(const Arry& array);
// The plane of a grey pixel array (two dimensions laid out as MakePixelArray
// lays them, R = G = B in every record, the tag words all equal or each equal
// to its sample) into `plane`; false, `plane` unchanged, for any other array.
bool GreyRecordsToPlane(const Arry& records, Arry& plane);
// The plane GreyRecordsToPlane makes of the pixel records of w × h samples, each
// record R = G = B = its sample with the program's tag (dRGB16::kTag), without
// making the records: row 0 of the plane (the picture's bottom) is `bottomRow`,
// row y is `bottomRow + y * rowStep`. False, `plane` unchanged, when no plane of
// that size can be made.
bool GreySamplesToPlane(const uint16_t* bottomRow, int64_t rowStep, int32_t w, int32_t h,
                        Arry& plane);
// A plane of w × h samples for a writer that fills every sample itself (the
// bytes after the samples zero); false, `plane` unchanged, when no plane of that
// size can be formed, ArryError on a lack of memory. FinishSamplePlane follows
// once the samples are written: it sets the rule of the records' tags as
// GreySamplesToPlane does.
bool CreateSamplePlane(Arry& plane, int32_t w, int32_t h);
void FinishSamplePlane(Arry& plane);
// The pixel records a plane stands for, byte for byte those it was made from.
void PlaneToGreyRecords(const Arry& plane, Arry& records);
// The record at (x, y) of a pixel array or of the records a plane stands for;
// the position must lie inside.
dRGB16 FramePixelAt(const Arry& frame, int32_t x, int32_t y);
// Width and height of a pixel array or of a plane; false for anything else.
bool FrameSize(const Arry& frame, int32_t& width, int32_t& height);
// Word 3 of the record at a plane's sample.
inline uint16_t PlaneWordThree(uint32_t wordThree, uint16_t sample) {
    return (wordThree & kPlaneTagFixed) ? uint16_t(wordThree) : sample;
}

// A deep copy of the source restricted to the rectangle (or whole); false for an
// absent or empty source, the target unchanged.
bool CopyArrayInRect(Arry& dst, const Arry* src, const ArrRect* rect);
// The first word of each pixel of the (restricted) source packed into a plane;
// false for an absent or empty source.
bool CopyPlaneInRect(Arry& dst, const Arry* src, const ArrRect* rect);

// --- The flat-division table: 65536 factors, 1.0 up to the smallest R, G or B
// value m of the flat (pixel records or a plane) above the threshold, m / v above
// it (all 1.0 when no value lies above the threshold).
constexpr int32_t kFlatTableSize = 65536;
// With `rect` only the flat's values inside it count (a flat of the whole area a
// crop was cut from, used through the part under the cropped image).
void BuildFlatTable(const Arry& flat, uint32_t threshold, float* table,
                    const ArrRect* rect = nullptr);

// The dark cursor's layouts.
enum : int32_t {
    kDarkUnbound = 0,
    kDarkCompactPlane = 1,
    kDarkPixels = 3,
};
// The flat cursor's layouts: pixel records, or a plane whose sample stands for
// R, G and B (word 3 by the plane's rule, flatWordThree).
enum : int32_t {
    kFlatPixels = 0,
    kFlatCompactPlane = 1,
};

class CorrIter {
public:
    CorrIter() = default;
    virtual ~CorrIter() = default;
    CorrIter(const CorrIter&) = delete;
    CorrIter& operator=(const CorrIter&) = delete;

    // Binds the dark cursor (restricted to the rectangle when given); false
    // without an array or for an array that is neither pixels nor a plane.
    virtual bool SetDark(const Arry* array, const ArrRect* rect);
    // Binds the flat cursor to the array (pixel records or a plane) restricted to
    // the rectangle.
    virtual bool SetFlat(const Arry* array, const ArrRect* rect);
    // The 65536 factors of the flat division, not owned.
    virtual void SetFlatTable(const float* table);
    // The bad-pixel data a frame reader interpolates with; null for none.
    virtual const Arry* BadPixelData() const { return nullptr; }
    // Called by the frame readers of long jobs after each frame is read, before
    // it is corrected: a correction whose dark depends on the frame (its sensor
    // temperature) derives that dark here. Nothing to do for a fixed dark.
    virtual void PrepareForFrame(double /*temperature*/) {}
    // The dark frames a reader subtracts from a sensor frame before decoding
    // (a RAW dark); null when the dark is not applied that way.
    virtual DarkFrameSet* RawDarks() { return nullptr; }

    // Mode m (0 for a negative m) with its flags; returns the previous mode.
    int32_t SetMode(int32_t m);
    // True when the dark (or, without dark, the flat) covers the source's extent.
    bool FitsImage(const Arr2DIter& source) const;
    void InitDarkCursor(const Arry* array);

    // One pixel at the cursors' position, then the cursors step (dark in modes 1
    // and 3, flat in modes 2 and 3). Unsigned results, 0 where negative.
    void CorrectPixel(dRGB16& pixel);
    // Every pixel of the image (restricted to the rectangle when given) in the
    // walk's order (axis 0 first), as CorrectPixel from the cursors' current
    // positions. The cursors end where the per-pixel walk leaves them.
    void CorrectImage(Arry& image, const ArrRect* rect);
    // True when CorrectGreyRows serves a grey image of w × h: a mode on, no
    // negative sums, and each master used of that size with its cursor at its
    // first pixel (as after a rewind).
    bool FitsGreyRows(int32_t w, int32_t h) const;
    // Rows [y0, y0 + rows) of a grey image (one sample a pixel, `width` a row,
    // row 0 at `in`) corrected into `out` as CorrectImage corrects word 0 of
    // the same pixels: the masters paired pixel for pixel, the cursors left
    // where they are. Only after FitsGreyRows(width, …) was true.
    void CorrectGreyRows(const uint16_t* in, uint16_t* out, int32_t width, int32_t y0,
                         int32_t rows) const;
    // Three signed values, keeping negative results when negative sums are on.
    void CorrectValues(int32_t values[3]);
    // CorrectPixel, or with negative sums the signed values in the pixel.
    void CorrectPixelSigned(dRGB16& pixel);

    uint8_t Mode() const { return mode; }
    // Word c (0 to 3) of the flat's record at the cursor; the cursor must not
    // have ended.
    uint16_t FlatWord(int32_t c) const;

    Arr2DIter flat;
    Arr2DIter dark;
    int32_t darkLayout = kDarkUnbound;
    int32_t flatLayout = kFlatPixels;
    uint32_t flatWordThree = 0;
    bool flatOn = false;
    bool darkOn = false;
    bool negativeSums = false;
    uint8_t mode = 0;
    const float* flatTable = nullptr;
    int32_t offset[3] = {0, 0, 0};
    int32_t meanOffset = 0;

protected:
    // The dark value of channel c at the cursor (0 past the dark's end).
    uint16_t DarkValue(int32_t c) const;
    // The flat factor of channel c (1.0 past the flat's end or without a table).
    float FlatFactor(uint16_t sample) const;
    uint16_t FlatSample(int32_t c) const;
    // The dark's three values (a plane's sample in all three) and the flat's three
    // factors at the cursors.
    void DarkPixel(uint16_t d[3]) const;
    void FlatFactors(float t[3]) const;
    void StepCursors();
    // `count` pixels `step` bytes apart (a row of an image), each corrected exactly
    // as CorrectPixel would, with the cursors stepping along; the correction is
    // chosen once and runs over whole rows of the master frames. `tame` when the
    // factors and offsets keep every product finite and within 32 bits (checked by
    // the caller once per frame).
    void CorrectRuns(char* first, int64_t step, int32_t count, bool tame);
};

// The iterator that owns copies of its frames and table, for long jobs during
// which the window's masters may change.
class CorrIterCopy : public CorrIter {
public:
    // A deep copy of the (restricted) array; false for an absent or empty one.
    // After ShareWholeFrames an unrestricted array, and a plane with or without
    // a rectangle, is held by sharing its block.
    bool SetDark(const Arry* array, const ArrRect* rect) override;
    bool SetFlat(const Arry* array, const ArrRect* rect) override;
    // The dark and flat set from here on without a rectangle share their owner's
    // pixel block instead of copying it, so that a master is held once. For owners
    // that never write into a block they share (the image window replaces its
    // masters, and writes into one only after making its block its own).
    void ShareWholeFrames() { shareWhole = true; }
    // Copies the table when there is one.
    void SetFlatTable(const float* table) override;
    // Gives every pixel of the flat set last its value at its own Bayer site as
    // the sample that corrections of single samples (mosaics and grey frames,
    // the fourth word) divide by: a grey flat its value, a colour flat the
    // channel of the pixel's colour in the phase (green without a mosaic
    // phase). The frames shared with the window are not written into.
    void UseFlatSiteSamples(BayerPhase phase);
    // A copy of the window's bad-pixel array with its Bayer matrix (-1: no
    // Bayer image); null empties it.
    void SetBadPixels(const Arry* data, int32_t bayerMatrix);
    const Arry* BadPixelData() const override {
        return badPixels.NumDims() > 0 ? &badPixels : nullptr;
    }

    // A copy of the window's dark frames for the readers' RAW dark subtraction;
    // the derived dark is computed again for every frame's temperature.
    void SetRawDarks(const DarkFrameSet& darks);
    DarkFrameSet* RawDarks() override { return rawDarks.get(); }

    const Arry& DarkCopy() const { return darkCopy; }
    const Arry& BadPixels() const { return badPixels; }
    int32_t BayerMatrix() const { return bayerMatrix; }

private:
    bool HoldFrame(Arry& held, const Arry* array, const ArrRect* rect,
                   const ArrRect*& cursorRect) const;

    Arry darkCopy;
    Arry flatCopy;
    Arry badPixels;
    int32_t bayerMatrix = -1;
    bool shareWhole = false;
    std::unique_ptr<float[]> table;
    std::unique_ptr<DarkFrameSet> rawDarks;
};
