// Size bounds and the sensor-frame conversion shared by the image readers.
#include "image/io/raw_frame.h"

#include "core/arrays/arry.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/correction/dark_frame_set.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/pixels/grey_records.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_file_iter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

// Refuses impossible sizes before multiplying, so the arithmetic itself can't overflow. A file
// size of 0 or less skips the comparison with the stored data. `expansion` is a divisor and must
// be at least 1 whenever a file size is given.
bool ImageSizeAllowed(int64_t w, int64_t h, int64_t planes, int64_t bytesPerSample,
                      int64_t fileSize, int64_t expansion) {
    if (w <= 0 || h <= 0 || planes <= 0 || bytesPerSample <= 0) return false;
    // The sides are bounded one by one first, so the product is at most 2^56 and fits 64 bits.
    if (w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxImagePixels) return false;
    // With at most 2^28 pixels, 2^10 planes and 2^4 bytes, the stored size below stays within
    // 2^42.
    if (planes > 1024 || bytesPerSample > 16) return false;
    if (fileSize > 0) {
        const int64_t stored = w * h * planes * bytesPerSample;
        // The division truncates: with expansion 1 a file of 1000 bytes admits 1000 stored bytes
        // and refuses 1001; with a larger expansion the remainder is forgiven.
        if (stored / expansion > fileSize) return false;
    }
    return true;
}

// Both comparisons are false for NaN, so undefined values pass; an empty or all-NaN array also
// counts as in range.
bool FloatsInUnitRange(const float* values, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (values[i] < 0.0f || values[i] > 1.0f) return false;
    return true;
}

// `clipped` is set but not cleared here, so one flag can gather the result over many samples; the
// caller must initialise it.
uint16_t SampleToWord(float v, bool& clipped) {
    // NaN would fail both range tests below and reach lround, whose result is then unspecified.
    if (std::isnan(v)) return 0;
    if (v < 0.0f || v > 65535.0f) {
        clipped = true;
        return v < 0.0f ? 0 : 65535;
    }
    // Halves round away from zero: 0.5 gives 1 and 2.4 gives 2.
    return uint16_t(std::lround(v));
}

PixelGrid::PixelGrid(const Arry& image)
    : base(static_cast<char*>(image.Array2DElementPtr(0, 0))), stepX(0), stepY(0) {
    // A step is the byte distance between two neighbouring elements. A dimension of one element
    // has no neighbour to measure, so its step stays 0, which suits its single valid index.
    if (image.DimSize(0) > 1) stepX = static_cast<char*>(image.Array2DElementPtr(1, 0)) - base;
    if (image.DimSize(1) > 1) stepY = static_cast<char*>(image.Array2DElementPtr(0, 1)) - base;
}

// When a column's pixels lie next to each other, the whole frame goes to the column routine in one
// call; other layouts are filled run by run through FillPixelColumns.
void SamplesToPixels(const Arry& image, const uint16_t* samples, int32_t w, int32_t h,
                     bool topFirst) {
    if (w > 0 && h > 0) {
        const PixelGrid at(image);
        if (h == 1 || &at(0, 1) == &at(0, 0) + 1) {
            char* first = reinterpret_cast<char*>(&at(0, 0));
            // The distance is in bytes, taken between char pointers, and is 0 for a single column,
            // where pixel (1, 0) doesn't exist.
            const int64_t columnStep = w > 1 ? reinterpret_cast<char*>(&at(1, 0)) - first : 0;
            GreySamplesToColumns(first, columnStep, samples, w, h, topFirst,
                                 GreyTag{false, dRGB16::kTag});
            return;
        }
    }
    // The frame's row of picture row y, going up or down with y.
    const int64_t step = topFirst ? -int64_t{w} : int64_t{w};
    FillPixelColumns(image, w, h, [&](int32_t x, int32_t y0, int32_t y1, dRGB16* out) {
        // Example with w = 3, h = 4 and the top row first: the run at x = 1, y0 = 0 starts at
        // sample 3 * 3 + 1 = 10 and steps by -3 to 7, 4 and 1.
        const uint16_t* in = samples + (topFirst ? int64_t{h} - 1 - y0 : y0) * w + x;
        for (int32_t y = y0; y < y1; ++y, in += step, ++out) {
            const uint16_t v = *in;
            *out = MakeRGB16(v, v, v);
        }
    });
}

namespace {

// Colour index (0 R, 1 G of the first mosaic row, 2 B, 3 G of the second) of
// pixel (x, y) of the pixel array (row 0 the bottom) for the Bayer code of the
// picture's top row.
struct MosaicColours {
    int32_t bottomCode;
    // The mosaic repeats every two pixels both ways, so the low bits of x and y are enough to pick
    // the colour.
    int32_t At(int32_t x, int32_t y) const {
        const BayerRowCodes codes = ComputeBayerRowCodes(uint32_t(bottomCode), y & 1);
        return codes.first[x & 1];
    }
};

// The bottom row lies h - 1 rows below the top one. With an even height that is an odd distance,
// so the row bit of the code flips: code 1 becomes 3 for h = 4 and stays 1 for h = 5.
MosaicColours ColoursFor(int32_t code, int32_t h) {
    return MosaicColours{(h & 1) == 0 ? (code ^ 2) : code};
}

// Folds the two greens into one channel, for tables and sums that hold just R, G and B.
int32_t Channel(int32_t colour) {
    return colour == 3 ? 1 : colour;
}

// Truncates instead of rounding, so 99.9 becomes 99. The negated test also sends NaN to 0, and
// both limits are checked before the cast, which is undefined for values out of range.
uint16_t RawClamp16(double v) {
    if (!(v > 0)) return 0;
    return v >= 65535.0 ? 65535 : uint16_t(v);
}

// The sample of the frame at pixel-array position (x, y).
struct FrameAt {
    // Borrowed from the sample buffer: the buffer must neither be moved nor resized while this
    // accessor is in use.
    const uint16_t* samples;
    int32_t w, h;
    bool topFirst;
    uint16_t operator()(int32_t x, int32_t y) const {
        return samples[int64_t{topFirst ? h - 1 - y : y} * w + x];
    }
};

} // namespace

// Changes the frame only after every check has passed, so on false the caller can still apply the
// black level itself.
bool SubtractRawDark(ImageFileIter& r, SampleBuffer& samples, int32_t w, int32_t h, bool topFirst,
                     int32_t black) {
    if (!(r.raw.rawFlags & kRawDarkIsRaw) || !r.darkSource) return false;
    DarkFrameSet& set = *r.darkSource;
    set.ComputeScaledDark(true, black, r.temperature, nullptr);
    // The first dark there is: compact derived, derived, compact master, master.
    Arr2DIter dark;
    for (const Arry* candidate :
         {&set.compactDerived, &set.derivedDark, &set.compactMaster, &set.masterDark})
        if (set.BindCursor(dark, *candidate, nullptr) != 0) break;
    // Only the first dark that binds is considered: if its size differs, the later candidates
    // aren't tried. A row count of 0 is taken as one row.
    if (!dark.ptr || dark.axis[0].count != w || std::max(dark.axis[1].count, 1) != h) return false;
    const int32_t zero = r.PendingZeroOffset();
    // The dark's rows run from the picture's bottom like the pixel arrays'.
    for (int32_t y = 0; y < h; ++y) {
        // With the top row first, row y of the dark belongs to buffer row h - 1 - y.
        uint16_t* row = samples.data() + int64_t{topFirst ? h - 1 - y : y} * w;
        for (int32_t x = 0; x < w; ++x) {
            uint16_t d;
            std::memcpy(&d, dark.Seek(x, y), sizeof d);
            // The difference is formed in signed 32 bits so that it can fall below zero before it
            // is cut off: sample 100, dark 90 and zero offset 20 give -10, stored as 0.
            row[x] = uint16_t(std::max(0, int32_t(row[x]) - int32_t(d) - zero));
        }
    }
    // RawFrameToImage and AppendRawLevelsInfo read this flag later to tell that the black level
    // went with the dark.
    r.format |= kImageDarkSubtracted;
    return true;
}

void InterpolateRawBadPixels(ImageFileIter& r, SampleBuffer& samples, int32_t w, int32_t h,
                             bool topFirst, int32_t code) {
    // Nothing is done unless the data is a one-dimensional table whose first value is positive.
    if (!r.badPixelData || r.badPixelData->NumDims() != 1 || r.badPixelData->Count() < 1 ||
        !(r.badPixelData->Value1D(0) > 0))
        return;
    struct Rows {
        uint16_t* data;
        int32_t w;
    } rows{samples.data(), w};
    RawRowSource source;
    source.width = w;
    source.height = h;
    source.topDown = topFirst;
    source.phase = code & 3;
    source.context = &rows;
    // The lambda captures nothing and gets the frame through `context`. It takes the row's index
    // in the buffer, without mirroring; `topDown` tells the reader which way the rows run.
    source.row = [](void* context, int32_t stored) -> uint16_t* {
        auto* c = static_cast<Rows*>(context);
        return c->data + int64_t{stored} * c->w;
    };
    BadPixelReader reader;
    reader.Open(r.badPixelData);
    reader.InterpolateRaw(source, (r.raw.rawFlags & kRawMonochrome) != 0);
}

void AppendCropInfo(ImageFileIter& r) {
    const CropMargins& m = r.crop;
    if (!r.infoText || (m.left == 0 && m.right == 0 && m.top == 0 && m.bottom == 0)) return;
    // Four numbers of up to 11 characters, 35 fixed characters and the terminator need 80 bytes at
    // most.
    char text[96];
    std::snprintf(text, sizeof text, "Crop (Lft, Rgt, Top, Btm): %d, %d, %d, %d\r\n", m.left,
                  m.right, m.top, m.bottom);
    r.infoText->Append(text);
}

// Must follow the frame conversion, because the dark flag in `format` decides which level counts
// as applied. For a black level of 512 and a dark offset of 500 the text is "Raw Black level: 512
// (500 applied)". No line end is appended.
void AppendRawLevelsInfo(ImageFileIter& r, int32_t black, int32_t white) {
    if (!r.infoText) return;
    // The black level the reading applied: the dark's offset when a dark was
    // subtracted, none when the settings keep the black level, else the camera's.
    int32_t applied = black;
    if (r.format & kImageDarkSubtracted)
        applied = r.darkSource ? r.darkSource->GetOffset() : 0;
    else if (((r.raw.rawFlags & kRawBlackLevelMask) >> kRawBlackLevelShift) == 1)
        applied = 0;
    char text[160];
    std::snprintf(text, sizeof text, "Raw Black level: %d", int(black));
    r.infoText->Append(text);
    if (applied != 0 && applied != black) {
        std::snprintf(text, sizeof text, " (%d applied)", int(applied));
        r.infoText->Append(text);
    } else if (applied == 0 && black != 0) {
        r.infoText->Append(" (not applied)");
    }
    std::snprintf(text, sizeof text, ", Raw White level: %d%s", int(white),
                  (r.raw.rawFlags & kRawAutoSaturationOff) ? " (not applied)" : "");
    r.infoText->Append(text);
}

namespace {

// The scaled value of a sample of colour c.
uint16_t Scaled(const ImageFileIter& r, uint16_t v, int32_t c) {
    // The black level comes off before the gain: (1000 - 200) * 1.5 gives 1200, and a sample below
    // black gives 0.
    return RawClamp16((double(v) - r.blackOffsets[c]) * r.gains[c]);
}

// Turns each a × a block into one pixel, either as a grey mean, as a 2 × 2 superpixel or as one
// mean per channel.
bool BinFrame(ImageFileIter& r, const FrameAt& at, const MosaicColours& colours, int32_t a) {
    const int32_t n = int32_t(r.raw.decoding >> 7);
    // Columns and rows that don't fill a block are dropped: a width of 11 with a = 2 gives 5
    // pixels.
    const int32_t ow = at.w / a, oh = at.h / a;
    std::unique_ptr<Arry> image = r.NewImageArray(std::max(ow, 1), std::max(oh, 1));
    if (!image) return false;
    const PixelGrid out(*image);
    const bool mono = r.raw.rawFlags & kRawMonochrome;
    for (int32_t oy = 0; oy < oh; ++oy)
        for (int32_t ox = 0; ox < ow; ++ox) {
            const int32_t x0 = ox * a, y0 = oy * a;
            auto value = [&](const BrightSum& s, int32_t c) {
                // Black and gain act once on the block's mean, not on the single samples; an empty
                // sum gives 0 instead of a division by zero.
                const double mean = s.count > 0 ? double(s.sum / s.count) : 0.0;
                return RawClamp16((mean - r.blackOffsets[c]) * r.gains[c]);
            };
            if (mono) {
                BrightSum s;
                // The limit must be set before the first sample is added, and is capped at
                // kMaxKept; the drop step after the loop gets the uncapped count.
                s.n = std::min(BayerBlockPixelCount(a, n), int32_t(BrightSum::kMaxKept));
                for (int32_t y = y0; y < y0 + a; ++y)
                    for (int32_t x = x0; x < x0 + a; ++x)
                        BrightSumAdd(s, at(x, y));
                BrightSumDrop(s, BayerBlockPixelCount(a, n));
                const uint16_t v = value(s, 0);
                out(ox, oy) = MakeRGB16(v, v, v);
            } else if (a == 2 && n == 0) {
                // Superpixel: each sample scaled by its own colour.
                double v[4] = {0, 0, 0, 0};
                for (int32_t y = y0; y < y0 + 2; ++y)
                    for (int32_t x = x0; x < x0 + 2; ++x) {
                        const int32_t c = colours.At(x, y);
                        // The two greens keep separate slots, 1 and 3. Values aren't clamped yet,
                        // so a green below black still counts in the average: -10 and 30 give 10.
                        v[c] = std::trunc((double(at(x, y)) - r.blackOffsets[Channel(c)]) *
                                          r.gains[Channel(c)]);
                    }
                const double g = std::trunc((v[1] + v[3]) / 2);
                out(ox, oy) = MakeRGB16(RawClamp16(v[0]), g >= 0x20000 ? 0xFFFF : RawClamp16(g),
                                        RawClamp16(v[2]));
            } else {
                BrightSum sums[3];
                // Red and blue occur equally often in a block and share a count; green has its
                // own.
                sums[0].n = sums[2].n =
                    std::min(BayerBlockRedCount(a, n), int32_t(BrightSum::kMaxKept));
                sums[1].n = std::min(BayerBlockGreenCount(a, n), int32_t(BrightSum::kMaxKept));
                for (int32_t y = y0; y < y0 + a; ++y)
                    for (int32_t x = x0; x < x0 + a; ++x)
                        BrightSumAdd(sums[Channel(colours.At(x, y))], at(x, y));
                BrightSumDrop(sums[0], BayerBlockRedCount(a, n));
                BrightSumDrop(sums[1], BayerBlockGreenCount(a, n));
                BrightSumDrop(sums[2], BayerBlockRedCount(a, n));
                out(ox, oy) = MakeRGB16(value(sums[0], 0), value(sums[1], 1), value(sums[2], 2));
            }
        }
    r.HoldArray(std::move(image));
    return true;
}

// Scales every sample by its colour's black offset and gain into R = G = B.
bool ScaleFrame(ImageFileIter& r, const FrameAt& at, const MosaicColours& colours,
                std::unique_ptr<Arry>& image) {
    // The array goes back to the caller instead of to the reader, because demosaicing may still
    // have to work on it in place.
    image = r.NewImageArray(at.w, at.h);
    if (!image) return false;
    const PixelGrid out(*image);
    for (int32_t y = 0; y < at.h; ++y)
        for (int32_t x = 0; x < at.w; ++x) {
            const uint16_t v = Scaled(r, at(x, y), Channel(colours.At(x, y)));
            out(x, y) = MakeRGB16(v, v, v);
        }
    return true;
}

// Runs last, since it reports the channel count, the code after cropping and the crop margins that
// the conversion has set.
void AppendRawInfo(ImageFileIter& r, int32_t q, int32_t code) {
    if (!r.infoText) return;
    static const char* const kMatrices[4] = {"GB/RG", "BG/GR", "RG/GB", "GR/BG"};
    char text[160];
    std::snprintf(text, sizeof text, "Raw colors: %d", r.channels);
    std::string line = text;
    if (code >= 0 && code < 4) line += std::string(", Matrix ") + kMatrices[code];
    if (q != -1) {
        line += "  -  Decoding: ";
        // A negative quality holds the block side: -2 is printed as x2. The caller has already
        // excluded -1, which means no decoding.
        if (q < 0) {
            const int32_t n = int32_t(r.raw.decoding >> 7);
            std::snprintf(text, sizeof text,
                          (r.raw.rawFlags & kRawMonochrome) ? "x%d Binning" : "x%d Superpixel", -q);
            line += text;
            if (n >= 1) line += ", Max-Filter 1";
            if (n > 1) {
                std::snprintf(text, sizeof text, " aus %d", n);
                line += text;
            }
        } else {
            static const char* const kKinds[4] = {"Bilinear ", "VNG-", "PPG-", "AHD-"};
            line += q < 4 ? kKinds[q]
                          : "?"
                            "?"
                            "?-";
            line += "Interpolation";
        }
    }
    line += "\r\n";
    r.infoText->Append(line.c_str());
    AppendCropInfo(r);
}

} // namespace

// The order matters: dark and bad pixels need the full, unscaled frame, cropping then shifts the
// mosaic's code, and only after that is the frame binned, demosaiced or scaled. A forced matrix is
// first turned into the top row's code: phase 17 with h = 4 gives 1 ^ 2 = 3.
bool RawFrameToImage(ImageFileIter& r, SampleBuffer& samples, int32_t w, int32_t h, bool topFirst,
                     int32_t bayerCode, int32_t whiteLevel, const RawLevels* levels) {
    // A matrix forced by the settings wins over the file's. Otherwise the file
    // decides: a frame its reader reports without a mosaic is grey, whatever
    // matrix the window's settings hold for mosaics. The settings hold the
    // matrix of the image's first array row (the picture's bottom), the frame's
    // code is that of its top row.
    if (r.bayerPhase >= 16) bayerCode = (r.bayerPhase & 3) ^ ((h & 1) ? 0 : 2);
    r.width = w;
    r.height = h;
    r.format |= kImageRawConverted | kImageRawConverted40;
    // From here on q selects the path: 0 and above a demosaicing kind, -1 no decoding, -2 and
    // below binning with side -q.
    const int32_t q = bayerCode >= 0 ? GetReaderDecodingQuality(r.raw) : -1;
    if (bayerCode < 0) {
        // A grey frame: copied sample for sample, no black, gain or bad pixels.
        if (r.keepSamples && int64_t(samples.size()) >= int64_t{w} * h) {
            r.HoldSamples(std::move(samples), w, h, topFirst);
        } else {
            std::unique_ptr<Arry> image = r.SpareOrNewImageArray(w, h);
            if (!image) return false;
            SamplesToPixels(*image, samples.data(), w, h, topFirst);
            r.HoldArray(std::move(image));
        }
        r.channels = 1;
        r.bayerResult = -1;
        return true;
    }
    int32_t code = bayerCode & 3;
    r.format |= 0x100;
    r.channels = (q >= 0 || q <= -2) && !(r.raw.rawFlags & kRawMonochrome) ? 3 : 1;
    // Dark and black: a matching dark takes the black level with it.
    int32_t black = r.raw.bias + r.PendingZeroOffset();
    // The call takes off the pending zero offset itself, so `black`, which includes it, must
    // become 0 or it would be subtracted twice.
    if (SubtractRawDark(r, samples, w, h, topFirst, r.raw.bias)) black = 0;
    black = std::clamp(black, -0xFFFE, 0xFFFE);
    for (int32_t c = 0; c < 4; ++c) {
        r.blackOffsets[c] = float(black);
        // A white level is stretched to full scale: gain 1 with white 4095 gives about 16.004.
        // Below 1 it counts as not given.
        r.gains[c] = float(whiteLevel < 1 ? r.raw.gain : r.raw.gain * 65535.0 / whiteLevel);
        if (levels) {
            const int32_t ch = c == 3 ? 1 : c;
            // The camera's levels replace both values set above. The flag is tested as well
            // because `black` can be 0 without any dark, and then the camera's black level still
            // applies.
            r.blackOffsets[c] =
                black == 0 && (r.format & kImageDarkSubtracted) ? 0.0f : levels->black[ch];
            r.gains[c] = levels->gain[ch];
        }
    }
    // Done before the crop, while the positions, the row width and `code` still describe the whole
    // frame.
    InterpolateRawBadPixels(r, samples, w, h, topFirst, code);
    r.bayerResult = code;
    // The crop of the bad-pixel data (at least one binning block); the mosaic's
    // code follows the new corner.
    const int32_t parity = r.SetCropFromBadPixelData(q <= -2 ? -q : 1, topFirst);
    const CropRect& rect = r.cropRect;
    const int32_t cw = rect.x1 - rect.x0, ch = rect.y1 - rect.y0;
    if ((cw != w || ch != h) && cw > 0 && ch > 0) {
        // The cut rows are packed tightly, because everything below uses w as the distance between
        // rows.
        SampleBuffer cut(size_t(int64_t{cw} * ch));
        for (int32_t y = 0; y < ch; ++y) {
            const uint16_t* from = samples.data() + int64_t{rect.y0 + y} * w + rect.x0;
            std::copy(from, from + cw, cut.begin() + int64_t{y} * cw);
        }
        samples = std::move(cut);
        w = cw;
        h = ch;
        code ^= parity;
        // An odd number of binned rows keeps the result's phase as it was.
        if (!(q <= -2 && ((h / -q) & 1))) r.bayerResult = code;
    }
    // Built only now, since the crop may have replaced the buffer, the size and the code.
    const FrameAt at{samples.data(), w, h, topFirst};
    const MosaicColours colours = ColoursFor(code, h);
    // With no offset and unit gain for all four colours scaling would change nothing, so the
    // samples can be kept or demosaiced directly.
    bool identity = true;
    for (int32_t c = 0; c < 4; ++c)
        identity = identity && r.blackOffsets[c] == 0.0f && r.gains[c] == 1.0f;
    if (q <= -2) {
        if (!BinFrame(r, at, colours, -q)) return false;
        r.bayerResult |= kBayerResultDecoded;
    } else if (q == -1 && identity && r.keepSamples && int64_t(samples.size()) >= int64_t{w} * h) {
        r.HoldSamples(std::move(samples), w, h, topFirst);
    } else if (q == 0 && identity && int64_t(samples.size()) >= int64_t{w} * h) {
        // Bilinear straight from the samples, each pixel written once; the phase
        // is that of the array's first row, the picture's bottom.
        std::unique_ptr<Arry> image = r.SpareOrNewImageArray(w, h);
        if (!image) return false;
        // With the top row first the bottom row is the last one stored: for w = 6 and h = 4
        // reading starts at sample 18 and steps by -6.
        const uint16_t* bottom = samples.data() + (topFirst ? int64_t{h - 1} * w : 0);
        DemosaicBilinearSamples(bottom, topFirst ? -int64_t{w} : int64_t{w},
                                BayerPhase::FromCode((h & 1) ? code : code ^ 2), *image);
        r.bayerResult |= kBayerResultDecoded;
        r.HoldArray(std::move(image));
    } else {
        std::unique_ptr<Arry> image;
        if (!ScaleFrame(r, at, colours, image)) return false;
        if (q >= 0) {
            // The mosaic's samples go into the words of their own colours first.
            const int32_t phase = BayerSamplesToGrey(*image, code);
            // Uses the phase returned by the preceding step, not `code`, which refers to the
            // picture's top row.
            DemosaicByCode(kDecodeBilinear + q, BayerPhase::FromCode(phase), *image);
            r.bayerResult |= kBayerResultDecoded;
        } else if (r.raw.rawFlags & kRawMonochrome) {
            // A monochrome frame needs no colour interpolation, so its scaled samples already
            // count as decoded.
            r.bayerResult |= kBayerResultDecoded;
        }
        r.HoldArray(std::move(image));
    }
    AppendRawInfo(r, q, code);
    return true;
}
