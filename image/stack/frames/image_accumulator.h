// ImageAccumulator: the sum image of stacking, batch conversion, master frames and
// the geometric transforms of the image window. Frames from an image reader are
// corrected, optionally demosaiced, shifted, rotated, scaled or transformed by
// their alignment and added into 32-bit sums with a count per pixel; the sums are
// then normalised into means and exported as 16-bit RGB pixels. Undecoded Bayer
// frames go into their own colours, with phase statistics or in a channel-weighted
// drizzle buffer. The sums themselves, their export and the master-frame
// operations on them are the SumImage it builds on.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "image/calib/render/bayer_row_decoder.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/masters/sum_image.h"

#include <cstdint>
#include <memory>
#include <vector>

class CorrIter;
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

class ImageAccumulator : public SumImage {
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

    // Adds one frame with its alignment; weights from the frames' fourth word with
    // weight shift 8.
    bool AddFrame(ImageFileIter& reader, const ImageListEntry& entry);
    // The general addition: limit 0 = none, else pixels with a channel above it
    // are left out; the sink (may be null) receives the drizzle samples.
    bool AddTransformedFrame(ImageFileIter& reader, const ImageListEntry& entry, CorrIter& corr,
                             int32_t limit, AccumulatorSink* sink);
    // Sums into means, with offset a (signed sums and drizzle) and level x.
    void Normalise(double a, double x);
    // Normalise, then Export; the frame count.
    uint32_t GetResult(double a, double x, Arry& target);
    // -1 for data that are not an undecoded mosaic; else the evenness of the
    // frames' Bayer phases in percent (0 when it cannot be judged).
    int32_t PhaseEvenness() const;

    const HiResWeighted* DrizzleBuffer() const { return drizzleBuffer.get(); }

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
    // One more frame in the sums, grey or colour as the reader read it (a
    // corrected frame counts as colour).
    void CountFrame(const ImageFileIter& reader, bool corrected);
    // Allocates the sums and drops the drizzle buffer.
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

    std::unique_ptr<HiResWeighted[]> drizzleBuffer;
};
