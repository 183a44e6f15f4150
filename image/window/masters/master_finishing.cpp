// The finishing steps of master darks and flats, run by the master computation
// between the summing of the frames and the store into the master slot.
#include "image/window/masters/master_finishing.h"

#include "image/calib/masters/fill_pixels.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/frames/image_accumulator.h"
#include "platform/qt/window.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/masters/master_options.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/progress_dialog.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace {

// Dark flag bits.
constexpr uint32_t kCutBright = 0x1, kLevelRelative = 0x4, kCloseGaps = 0x8;
// Limits are given on a scale of 256 levels. A mean limit from here up is left out of the suffix,
// although it still goes into cutMode.
constexpr double kNoLimit = 255.99;

// Each piece is cut at 159 characters. The arguments pass through C varargs, so they must match
// the format exactly and a std::string cannot be passed.
template <typename... Args> void Append(std::string& text, const char* format, Args... args) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, args...);
    text += buffer;
}

// The channels of a monochrome flat (all when the option is off) and their number
// (0 when off).
uint32_t FlatMask(const MasterRunOptions& o) {
    // Bits 0 to 2 stand for red, green and blue.
    return (o.flags & kFlatMonochrome) ? (o.flags & 7) : 7;
}
// Red and blue (5) give 2. FinishFlatSums reads 0 as a colour flat and 1 as a single channel that
// needs no balancing against others.
int32_t FlatMonoCount(const MasterRunOptions& o) {
    return (o.flags & kFlatMonochrome) ? std::popcount(o.flags & 7) : 0;
}

// Fills the listed pixels under a progress window; the number left unfilled.
int32_t FillUnderProgress(win::Window& owner, ImageAccumulator& sums, FillPixelList& list,
                          int32_t p, int32_t flags, const char* caption) {
    // The progress window is closed before returning, so it is gone when a caller shows its
    // warning about unfilled pixels.
    SimpleProgressDialog progress(&owner, 0, caption);
    const int32_t left = sums.InterpolateSumPixels(list, p, flags, &progress);
    progress.Destroy(1);
    return left;
}

} // namespace

// Sets the cut limits in the accumulator and notes them in the suffix as entered, not scaled.
// Without the cut flag both stay untouched.
void PrepareDarkCut(const MasterFrame& dark, ImageAccumulator& sums, const MasterRunOptions& o,
                    std::string& suffix) {
    if (!(o.flags & kCutBright)) return;
    const MasterOptionValues& v = MasterOptions();
    // Limits are scaled to 16 bits and capped: 200 becomes 51200, while 256 would give 65536 and
    // is held at 65535.
    for (int32_t c = 0; c < 3; ++c)
        sums.cutLimit[c] = int32_t(std::min(v.darkLimit[c] * 256, 65535.0));
    const bool mosaic = o.phase >= 0;
    // One field carries two meanings, told apart by the sign: phases 0 to 3 become -1 to -4,
    // anything from 0 up is a mean limit. The extra -1 keeps phase 0 distinct from a mean limit of
    // zero.
    sums.cutMode = mosaic ? -1 - o.phase : int32_t(std::min(v.darkMeanLimit * 256, 65535.0));
    // A RAW dark is not related to the existing dark's level.
    sums.referenceDark = (o.flags & kLevelRelative) && !dark.IsEmpty() && !o.rawMaster
                             ? &dark.image.Records()
                             : nullptr;
    Append(suffix, " Limits %.3g", v.darkLimit[0]);
    Append(suffix, ",%.3g", v.darkLimit[1]);
    Append(suffix, ",%.3g", v.darkLimit[2]);
    if (!mosaic && v.darkMeanLimit < kNoLimit) Append(suffix, ",%.3g", v.darkMeanLimit);
}

// A mosaic has one value per pixel and a red-only flat needs just the first channel, so the sums
// are limited to channel 0. Green or blue alone keep the later channels, since their data lies
// there.
void PrepareFlatChannels(ImageAccumulator& sums, const MasterRunOptions& o) {
    if (o.phase >= 0 || FlatMask(o) == kFlatRed) sums.lastChannel = 0;
}

// Works on the summed dark in a fixed order: cut hot values are put back first, then the pixels
// still without a count are interpolated. Each step that applies adds its note to the suffix.
void FinishDarkSums(win::Window& owner, ImageSettings& settings, int32_t listedBadPixels,
                    ImageAccumulator& sums, const MasterRunOptions& o, std::string& suffix) {
    const MasterOptionValues& v = MasterOptions();
    const double F = sums.frames;
    if (o.badPixels) Append(suffix, " BadPix(%d)", listedBadPixels);
    // Values of -274 or less, below absolute zero, mean that no temperature is known. The offset
    // keeps the stored amount from going negative, which leaves the sign free as the off mark: -10
    // °C gives 264 * 64 = 16896, stored as -16896.
    if (o.effectiveTemperature > -274) {
        Append(suffix, " Teff=%.1f°C", o.effectiveTemperature);
        // Stored switched off: the dark's temperature for a later interpolation.
        settings.darkTemp = int16_t(-std::lround(std::floor((o.effectiveTemperature + 274) * 64)));
    }
    // Only a mosaic dark that was cut gets hot values back. A percentage below 100 also keeps the
    // difference below positive for the unsigned conversion.
    if ((o.flags & kCutBright) && o.phase >= 0 && v.darkRestorePercent < 100) {
        const double P = v.darkRestorePercent;
        // The remaining share of the frames, rounded half up: 90 % of 20 frames gives 2, 50 % of 5
        // frames gives 3, and 90 % of 4 frames gives 0.
        const uint32_t R = uint32_t(std::floor((100 - P) * F * 0.01 + 0.5));
        // A fixed level above zero is used for the hot pixels; zero selects restoring the values
        // that were cut.
        if (v.darkFixedLevel > 0) {
            sums.SetHotLevel(R, uint32_t(std::min(v.darkFixedLevel * 256, 65535.0)));
            Append(suffix, " Hot-Limit %.3g%%", P);
            Append(suffix, " -> %.3g", v.darkFixedLevel);
        } else {
            sums.RestoreCutValues(R);
            Append(suffix, " Hot-Restore-Limit %.3g%%", P);
        }
    }
    if (!(o.flags & kCloseGaps)) return;
    FillPixelList list;
    // Collected only after the hot values were handled, so the list reflects the sums as that step
    // left them. With no gaps, neither a progress window nor a note appears.
    const int32_t k = sums.CollectUncounted(list, 1);
    if (k <= 0) return;
    const int32_t j =
        FillUnderProgress(owner, sums, list, o.phase, 10, "Dark Pixel-Interpolation:");
    // The count is of the pixels found, including those that could not be filled: 12 found with 3
    // left reads "12 Pixel interpoliert - 3 unkorrigiert".
    Append(suffix, ", %d Pixel interpoliert", k);
    if (j > 0) {
        char text[120];
        win::ShowMessageBox(&owner, FillWarningText(uint32_t(j), text, sizeof text),
                            "Hot-Pixel-Interpolation:", win::MB_OK | win::MB_ICONHAND);
        Append(suffix, " - %d unkorrigiert", j);
    }
}

// Removes outliers, equalises the colours, then demosaics, merges, smooths and fits polynomials,
// each as the options ask. The order matters because the colour factors need means without bad
// pixels and must be applied while each mosaic position still holds one colour. Returns false only
// when the polynomial fit ends with an empty message.
bool FinishFlatSums(win::Window& owner, int32_t listedBadPixels, ImageAccumulator& sums,
                    const MasterRunOptions& o, std::string& suffix) {
    const MasterOptionValues& v = MasterOptions();
    const int32_t p = o.phase;
    // Such a flat stays a mosaic and returns right after the equalising, so merging, smoothing and
    // the polynomial do not apply to it.
    const bool keepMosaic = p >= 0 && !(o.flags & kFlatDebayer);
    const uint32_t f = FlatMask(o);
    const int32_t N = FlatMonoCount(o);
    const double F = sums.frames;
    if (keepMosaic) {
        suffix += std::string(" ") + kBayerMatrixNames[v.flatMatrix & 3];
    }
    if (o.badPixels) Append(suffix, " BadPix(%d)", listedBadPixels);

    // Channel means for the proportional limits and the equalisation; L the
    // largest of the selected channels.
    double means[3] = {0, 0, 0};
    double L = 0;
    // May run twice, first over all pixels for the proportional limits, then without the outliers
    // for the factors, so the maximum starts again from zero each time.
    const auto takeMeans = [&](const FillPixelList* leaveOut) {
        sums.ChannelMeans(means, p, leaveOut);
        L = 0;
        for (int32_t c = 0; c < 3; ++c) {
            if (means[c] <= 0) means[c] = 0;
            if (f & (1u << c)) L = std::max(L, means[c]);
        }
    };
    // A single channel has nothing to be matched to, so both options are dropped for it.
    const bool equalise = (o.flags & kFlatEqualise) && N != 1;
    const bool proportional =
        (o.flags & kFlatRemovePixels) && (o.flags & kFlatProportional) && N != 1;
    // With removal on but not proportional, this pass is skipped, because the equalising takes its
    // means later, once the outliers are listed.
    if (proportional || (equalise && !(o.flags & kFlatRemovePixels))) takeMeans(nullptr);

    if (o.flags & kFlatRemovePixels) {
        int64_t low[3], high[3];
        const bool useLow = v.flatDarkLimit > 0;
        const bool useHigh = v.flatBrightLimit > 0 && v.flatBrightLimit < 255.9;
        // The limits are compared with sums, so they are scaled by the frame count as well: 10
        // frames, a limit of 20 and a channel half as bright as the brightest give 10 * 20 * 256 *
        // 0.5 = 25600. The values -1 and INT64_MAX leave a side open.
        for (int32_t c = 0; c < 3; ++c) {
            const double k = proportional && L > 0 ? means[c] / L : 1.0;
            low[c] = useLow ? int64_t(F * v.flatDarkLimit * 256 * k) : -1;
            high[c] = useHigh ? int64_t(F * v.flatBrightLimit * 256 * k) : INT64_MAX;
        }
        FillPixelList list;
        int32_t below = 0, above = 0;
        sums.CollectOutside(list, low, high, p, f, below, above);
        // The colour factors come from the good pixels only: a dead or saturated
        // pixel would pull its channel's mean and so every factor.
        if (equalise) takeMeans(&list);
        if (below > 0) {
            Append(suffix, ", Low-Cut %.3g", v.flatDarkLimit);
            Append(suffix, ": %d", below);
        }
        if (above > 0) {
            Append(suffix, ", High-Cut %.3g", v.flatBrightLimit);
            Append(suffix, ": %d", above);
        }
        // Filling comes before the equalising, so a filled pixel is scaled by the same colour
        // factor as its neighbours.
        if (list.Count() > 0) {
            const int32_t k =
                FillUnderProgress(owner, sums, list, p, 266, "Flat Pixel-Interpolation:");
            if (k > 0) {
                Append(suffix, " - %d Pixel nicht rekonstruiert!", k);
                char text[120];
                win::ShowMessageBox(&owner, FillWarningText(uint32_t(k), text, sizeof text),
                                    "Flat-Berechnung:", win::MB_OK | win::MB_ICONEXCLAMATION);
            }
        }
    }

    if (equalise) {
        double factor[3] = {1, 1, 1};
        for (int32_t c = 0; c < 3; ++c) {
            // Darker channels are raised to the brightest selected one: means of 20000, 40000 and
            // 30000 give factors 2, 1 and 1.333. Channels that are not selected keep 1, as do
            // those with a zero mean, which would divide by zero.
            if (!(f & (1u << c)) || means[c] == 0 || means[c] == L) continue;
            factor[c] = L / means[c];
        }
        if (p >= 0) {
            // Each mosaic position by the factor of its colour.
            double positions[4];
            // The low bit of the position is the first coordinate in the 2 × 2 cell and the high
            // bit the second.
            for (int32_t pos = 0; pos < 4; ++pos) {
                positions[pos] = factor[BayerPhase::FromCode(p).ColourAt(pos & 1, pos >> 1)];
            }
            sums.ScaleBayerPositions(positions);
        } else {
            // Stops at the last channel in use, since PrepareFlatChannels may have limited the
            // sums to the first.
            for (int32_t c = 0; c <= sums.lastChannel; ++c)
                if (factor[c] != 1.0) sums.ScaleChannel(c, factor[c]);
        }
        for (int32_t c = 0; c < 3; ++c)
            if (factor[c] != 1.0) Append(suffix, ", %c * %.4g", "RGB"[c], factor[c]);
    }

    if (keepMosaic) return true;
    if (p >= 0) sums.DemosaicSums(p);
    if (N > 0) {
        // Red alone is already in channel 0, where the steps below expect a monochrome flat.
        if (f != kFlatRed) sums.MergeChannels(f, N);
        suffix += " Monochrom(";
        for (int32_t c = 0; c < 3; ++c)
            if (f & (1u << c)) suffix += "RGB"[c];
        suffix += ")";
    }
    // One bit per channel: 1 restricts the following steps to channel 0, -1 has every bit set and
    // covers all of them.
    const int32_t mask = N > 0 ? 1 : -1;
    if (o.flags & kFlatMedian) {
        const int32_t r = v.flatMedianRadius;
        // A radius of 2 gives a 5 × 5 window. The count is raised to at least 1, and the suffix
        // names it only above 1.
        sums.FilterChannels(mask, 2 * r + 1, 2 * r + 1, true, std::max(1, v.flatMedianCount));
        Append(suffix, " Median r=%d", r);
        if (v.flatMedianCount > 1) Append(suffix, " Mean %d", v.flatMedianCount);
    }
    // Runs on the result of the median when both are switched on.
    if (o.flags & kFlatMean) {
        const int32_t r = v.flatMeanRadius;
        sums.FilterChannels(mask, 2 * r + 1, 2 * r + 1, false, 1);
        Append(suffix, " Mean r=%d", r);
    }
    // The order itself is the switch: zero skips the fit.
    if (v.flatPolyOrder > 0) {
        Append(suffix, "Poly(%d", v.flatPolyOrder);
        if (v.flatTileWidth > 0) Append(suffix, ", b=%d", v.flatTileWidth);
        suffix += ")";
        SimpleProgressDialog progress(&owner, 0, "Polynom anpassen");
        const char* message = sums.FitMasterPolynomials(mask, v.flatPolyOrder, v.flatTileWidth,
                                                        (o.flags & kFlatRadial) != 0, &progress);
        progress.Destroy(1);
        // Null means success. An empty message ends the run without a box, while any other text is
        // shown and the flat is still kept, marked in the suffix.
        if (message && !*message) return false;
        if (message) {
            win::ShowMessageBox(&owner, message,
                                "Flat-Berechnung:", win::MB_OK | win::MB_ICONEXCLAMATION);
            suffix += " - FEHLERHAFT";
        }
    }
    return true;
}
