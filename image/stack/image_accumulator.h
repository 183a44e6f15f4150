// ImageAccumulator: the sum image of stacking, batch conversion and the geometric
// transforms of the image window. Frames from an image reader are corrected,
// optionally demosaiced, shifted, rotated, scaled or transformed by their
// alignment and added into 32-bit sums with a count per pixel; the sums are then
// normalised into means and exported as 16-bit RGB pixels. Undecoded Bayer frames
// go into their own colours, with phase statistics or in a channel-weighted
// drizzle buffer.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "image/calib/bayer_row_decoder.h"
#include "image/calib/pixel_formats.h"

#include <cstdint>
#include <memory>
#include <vector>

class CorrIter;
class FillPixelList;
class ProgressInfo;
class ImageFileIter;
class ImageSettings;
class FrameSampler;
struct ImageListEntry;

// Receives the samples that go into the drizzle buffer; the accumulator's own
// default adds them plainly. Stacking with rejection installs its own.
class AccumulatorSink {
public:
    virtual ~AccumulatorSink() = default;
    // A raw Bayer sample: per colour the weighted value and its weight (1/256).
    virtual void AddBayerSample(HiResWeighted& cell, const int32_t sample[6]);
    // An interpolated colour sample with the weight 256 per channel.
    virtual void AddColourSample(HiResWeighted& cell, const int32_t rgb[3]);
};

class ImageAccumulator {
public:
    ImageAccumulator();
    ~ImageAccumulator();
    ImageAccumulator(const ImageAccumulator&) = delete;
    ImageAccumulator& operator=(const ImageAccumulator&) = delete;

    // Empty sums, no frames, three channels, the decoder from the settings' format
    // (null: not a mosaic); every option off.
    void InitFromSettings(const ImageSettings* settings);
    // As InitFromSettings, but the decoder's state, balance, scale and centre come
    // from the other; the sums get its size, empty.
    void InitCopy(const ImageAccumulator& other);
    // countOnly: frames 0; otherwise the sums are zeroed too. The drizzle buffer
    // is zeroed in both cases.
    void Clear(bool countOnly);
    // Sizes that are not positive or too large leave the accumulator empty and
    // return false.
    bool SetSizeUnscaled(int32_t w, int32_t h);
    bool SetSize(int32_t w, int32_t h, double s);
    bool SetSizeAt(int32_t w, int32_t h, double cx, double cy, double s);
    bool SetSizeForRegion(int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t w, int32_t h,
                          double s);
    // The drizzle buffer of the sums' size, allocated zeroed when there is none.
    HiResWeighted* GetDrizzleBuffer();

    // The frame replaces the sums with count 1 per pixel; frames = 1.
    bool LoadFrame(ImageFileIter& source, CorrIter* corr);
    // Adds one frame with its alignment; weights from the frames' fourth word with
    // weight shift 8.
    bool AddFrame(ImageFileIter& reader, const ImageListEntry& entry);
    // The general addition: limit 0 = none, else pixels with a channel above it
    // are left out; the sink (may be null) receives the drizzle samples.
    bool AddTransformedFrame(ImageFileIter& reader, const ImageListEntry& entry, CorrIter& corr,
                             int32_t limit, AccumulatorSink* sink);
    // Multiplies the sums by the Bayer normalisation factors for level 1; false
    // when there is nothing to do.
    bool ApplyPhaseFactors();
    // Sums into means, with offset a (signed sums and drizzle) and level x.
    void Normalise(double a, double x);
    // Normalise, then Export; the frame count.
    uint32_t GetResult(double a, double x, Arry& target);
    // The sums as dRGB16 pixels (word 3 the count), values above 65535 clamped;
    // with one channel the grey word in all three. Returns the frame count.
    uint32_t Export(Arry& target) const;
    // -1 for data that are not an undecoded mosaic; else the evenness of the
    // frames' Bayer phases in percent (0 when it cannot be judged).
    int32_t PhaseEvenness() const;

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
    // it is not): options 0x2 add into the target instead of replacing it, 0x4
    // median background, 0x8 mean background (both: the mean of the values near
    // the window mean), 0x10 subtract the target before detection; r the window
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
    const HiResWeighted* DrizzleBuffer() const { return drizzleBuffer.get(); }

    uint32_t frames = 0;
    int32_t lastChannel = 2;
    bool normalised = false;
    BayerRowDecoder decoder;
    uint32_t drizzleFrames = 0;
    double scale = 1.0;
    double centreX = 0.0;
    double centreY = 0.0;
    bool unitScale = true;
    bool signedSums = false;
    bool drizzle = false;
    bool anyCoverage = false;
    int32_t weightShift = 0;
    int32_t interpolation = 0;

private:
    const char* AddCutFrame(const Arry& frame);
    bool Allocate(int32_t w, int32_t h);
    // The overlap of a frame of w × h shifted by whole pixels with the sums.
    struct Overlap {
        int32_t frameX, frameY, sumX, sumY, columns, rows;
    };
    bool WholePixelOverlap(int32_t w, int32_t h, const ImageListEntry& entry, Overlap& o) const;
    bool AddWholePixelColour(ImageFileIter& reader, const Overlap& o, CorrIter& corr, int32_t limit,
                             double preamp, uint32_t v);
    bool AddWholePixelMosaic(ImageFileIter& reader, const Overlap& o, CorrIter& corr, int32_t limit,
                             double preamp, const ImageListEntry& entry);
    bool AddMapped(ImageFileIter& reader, const ImageListEntry& entry, CorrIter& corr,
                   int32_t limit, AccumulatorSink* sink);
    bool AddWeighted(ImageFileIter& reader, const ImageListEntry& entry);
    // Sets up the sampler's mapping and sampling mode for a frame.
    void SetUpSampler(FrameSampler& sampler, const ImageListEntry& entry, bool bayer) const;
    // The sampler's interpolation limit for the accumulator's mode and scale.
    int32_t SamplerLimit(bool bayer) const;
    // Calls visit(mapped sampler, x, y) for every covered sum pixel (rows and spans
    // without rotation, every pixel otherwise); in parallel, bands of rows at once
    // on the cores, each with a copy of the sampler.
    template <typename Visit>
    void ForCovered(const FrameSampler& sampler, bool rotated, bool parallel, Visit visit);
    bool SignedSumsFor(const CorrIter* corr) const;

    std::vector<HiRes> sums;
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<HiResWeighted[]> drizzleBuffer;
};
