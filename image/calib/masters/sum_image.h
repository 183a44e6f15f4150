// SumImage: the 32-bit sum image that frames are added into, one HiRes pixel
// (red, green and blue sums and a count) per image pixel with the number of frames,
// and the operations of master-frame computation on it: adding frames with the
// optional bright-pixel cut, dark subtraction, hot-pixel detection, the finishing
// steps of darks and flats and the store into a master. The accumulator of
// stacking builds its frame additions on top of it.
#pragma once

#include "image/calib/pixels/pixel_formats.h"

#include <cstdint>
#include <vector>

class Arry;
class FillPixelList;
class ProgressInfo;

// Options of the hot-pixel detection (SumImage::DetectHotPixels), as the
// hot-pixel dialog's check boxes set them.
inline constexpr uint32_t kHotAddIntoDark = 0x2;
inline constexpr uint32_t kHotMedian = 0x4;
inline constexpr uint32_t kHotMean = 0x8;
inline constexpr uint32_t kHotSubtractDark = 0x10;

class SumImage {
public:
    SumImage() = default;
    SumImage(const SumImage&) = delete;
    SumImage& operator=(const SumImage&) = delete;

    // --- Master frames (master_sums.cpp). Texts are the error messages, null
    // for none. A frame of dRGB16 pixels: the first sets the size (every count 1),
    // later ones must match ("Bildgröße passt nicht!"); one channel (word 0) when
    // lastChannel is 0.
    const char* AddMasterFrame(const Arry& frame);
    // AddMasterFrame for an image in memory (a non-two-dimensional array adds nothing).
    const char* AddArray(const Arry& image);
    // Every channel word of a pixel counted more than once divided by its count
    // (integer division), once.
    void DivideByCounts();
    // Subtracts k times the dark (dRGB16, the sums' size) from the channel words;
    // a word that would not stay above 0 becomes 0 and the pixel's count 0.
    const char* SubtractDark(const Arry& dark, int32_t k);
    // Finds pixels that stand more than T (16-bit units) above their background and
    // writes their excess into the target (a dRGB16 image, made the sums' size when
    // it is not): options kHotAddIntoDark add into the target instead of replacing
    // it, kHotMedian median background, kHotMean mean background (both: the mean of
    // the values near the window mean), kHotSubtractDark subtract the target before
    // detection; r the window
    // radius, S the level from which a hot value counts whole, p the Bayer phase
    // (-1 none). Returns the number of hot words.
    int32_t DetectHotPixels(Arry& target, int32_t T, int32_t options, int32_t r, int32_t S,
                            int32_t p);
    // Writes the mean of the frames into the target, combined with the target's
    // own pixels of weight W when W is not 0 and the sizes agree; returns the total
    // weight (0: nothing written).
    double StoreMaster(Arry& target, double W);

    // --- Finishing steps of master frames (master_finish.cpp).
    // Means of words 0 … 2 over all pixels (p < 0), or of word 0 per site colour
    // of a mosaic of phase p (green: the mean of both green positions). The
    // channels listed in `leaveOut` (word 0 of a mosaic) are left out.
    void ChannelMeans(double means[3], int32_t p, const FillPixelList* leaveOut = nullptr) const;
    // Lists the pixels with a selected channel word below `low` or above `high`
    // (limits per colour; a mosaic compares word 0 against its site colour's
    // limit and lists it with mask 1), row by row; counts how many were listed
    // below and how many only above.
    void CollectOutside(FillPixelList& list, const int64_t low[3], const int64_t high[3], int32_t p,
                        uint32_t mask, int32_t& below, int32_t& above) const;
    // Lists (x, y, 7) for every pixel whose count is below c; the list's length.
    int32_t CollectUncounted(FillPixelList& list, uint32_t c) const;
    // Bayer cut: pixels accepted in at most R frames get back the values that
    // were cut; returns their number.
    int32_t RestoreCutValues(uint32_t R);
    // Pixels accepted in at most R frames get count 1 and the level v.
    int32_t SetHotLevel(uint32_t R, uint32_t v);
    void ScaleChannel(int32_t c, double f);
    // Word 0 × f[2 × (row & 1) + (column & 1)].
    void ScaleBayerPositions(const double f[4]);
    // Median (the mean of `count` central values) or mean over a w × h window of
    // each channel in mask (-1: all used channels); divides by the counts first.
    void FilterChannels(int32_t mask, int32_t w, int32_t h, bool median, int32_t count);
    // A one-channel mosaic of phase p demosaiced in place (bilinear): three channels.
    void DemosaicSums(int32_t p);
    // Word 0 of every pixel = (sum of the channels in mask) / n; one channel.
    void MergeChannels(uint32_t mask, int32_t n);
    // Fills the listed pixels of the sums from their neighbours (phase p, -1: no
    // mosaic; flags of InterpolatePixelsPass, kFillSameColour: every site from
    // same-colour neighbours two pixels away; kFillWeightedCounts: a neighbour
    // serves when its count is not 0 instead of when it is not listed). Returns
    // the number left unfilled.
    int32_t InterpolateSumPixels(FillPixelList& list, int32_t p, int32_t flags,
                                 ProgressInfo* progress);
    // Replaces the selected channels by a fitted polynomial surface of order n:
    // b = 0 one polynomial over the image, b > 0 polynomials of tiles of width b
    // blended; radial: one radially symmetric polynomial. Null, "" (cancelled) or
    // the message.
    const char* FitMasterPolynomials(int32_t mask, int32_t n, int32_t b, bool radial,
                                     ProgressInfo* progress);

    // The sums as dRGB16 pixels (word 3 the count), values above 65535 clamped;
    // with one channel the grey word in all three. Returns the frame count.
    uint32_t Export(Arry& target) const;

    // The bright-pixel cut of AddMasterFrame: limits in 16-bit units; mode 0 none,
    // > 0 the mean limit, < 0 the complement of a Bayer phase (-1 - p); the
    // reference dark (dRGB16, the frames' size) is subtracted before comparing.
    int32_t cutLimit[3] = {65535, 65535, 65535};
    int32_t cutMode = 0;
    const Arry* referenceDark = nullptr;

    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    HiRes* Sums() { return sums.data(); }
    const HiRes* Sums() const { return sums.data(); }
    const HiRes& At(int32_t x, int32_t y) const { return sums[size_t(y) * width + x]; }

    uint32_t frames = 0;
    int32_t lastChannel = 2;
    bool normalised = false;

protected:
    // Zeroed sums of w × h pixels, no frames, not normalised. Sizes that are not
    // positive or too large leave the sums empty and return false.
    bool Allocate(int32_t w, int32_t h);
    // No sums, no frames, three channels, not normalised.
    void Release();

    std::vector<HiRes> sums;
    int32_t width = 0;
    int32_t height = 0;

private:
    const char* AddCutFrame(const Arry& frame);
};
