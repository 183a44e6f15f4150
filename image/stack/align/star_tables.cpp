/*
 * Turns star lists into 17-column tables of doubles and back, measures an image's stars into such
 * a table, and matches two tables into a TRANS. A measurement takes its rows from one reference
 * channel, fills the other selected channels at those rows, patches the gaps and only then
 * converts the positions. Matching first averages the channels of both tables back into star
 * lists. An amplitude of exactly zero marks a channel as not measured.
 */
#include "image/stack/align/star_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/arrays/arry.h"
#include "core/arrays/arry_dim.h"
#include "image/calib/settings/image_settings.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/frames/channel_view.h"
#include "image/stack/list/image_list.h"
#include "image/stack/align/star_match.h"

namespace {

double& Cell(Arry& table, int32_t row, int32_t column) {
    return *static_cast<double*>(table.Array2DElementPtr(row, column));
}

// The five measured values of a star in the order of the table's columns.
void WriteValues(Arry& table, int32_t row, int32_t channel, const StarRecord& s) {
    const double values[5] = {s.amplitude, s.fwhm, s.eccentricity, s.direction, s.deformation};
    // Each channel owns five adjacent columns after x and y: channel 1 with k = 1 gives 2 + 5 + 1
    // = 8, the green FWHM.
    for (int32_t k = 0; k < 5; ++k)
        Cell(table, row, 2 + 5 * channel + k) = values[k];
}

// The view of one colour channel; a Bayer image's green is the mean of its two
// green sites.
bool BuildChannel(ChannelView& view, const Arry& image, uint32_t formatWord, int32_t channel) {
    const bool bayer = (formatWord & kFormatBayer) != 0;
    return view.Build(image, formatWord, bayer && channel == 1 ? kChannelGreenMean : channel,
                      nullptr);
}

} // namespace

void StarListToArray(Arry& table, const StarList& list, int32_t channel) {
    const int32_t n = list.Count();
    if (n == 0) {
        table.Reset();
        return;
    }
    DimSpec dims;
    dims.Set2(n, kStarTableColumns);
    table.ConstructDims(kArryDouble, dims);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t c = 0; c < kStarTableColumns; ++c)
            Cell(table, i, c) = 0.0;
        Cell(table, i, 0) = list[i].x;
        Cell(table, i, 1) = list[i].y;
        WriteValues(table, i, std::clamp(channel, 0, 2), list[i]);
    }
}

int32_t StarListFromArray(StarList& list, const Arry& table, int32_t channelBits) {
    list.Clear();
    if (table.NumDims() != 2 || table.DimSize(1) != kStarTableColumns) return 0;
    // Only the low three bits count; with none of them set all three channels are taken, so the
    // divisor below is at least 1.
    const int32_t bits = (channelBits & 7) ? (channelBits & 7) : 7;
    int32_t channels = 0;
    for (int32_t c = 0; c < 3; ++c)
        channels += (bits >> c) & 1;
    const int32_t n = table.DimSize(0);
    std::vector<StarRecord> stars(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        double sums[5] = {};
        for (int32_t c = 0; c < 3; ++c) {
            if (!((bits >> c) & 1)) continue;
            // A selected channel that holds zeros still counts in the mean: a red amplitude of 900
            // alone, with all three channels selected, gives 900 / 3 = 300.
            for (int32_t k = 0; k < 5; ++k)
                sums[k] += table.Array2DElement(i, 2 + 5 * c + k);
        }
        StarRecord& s = stars[size_t(i)];
        s.x = table.Array2DElement(i, 0);
        s.y = table.Array2DElement(i, 1);
        s.amplitude = sums[0] / channels;
        s.fwhm = sums[1] / channels;
        s.eccentricity = sums[2] / channels;
        s.direction = sums[3] / channels;
        s.deformation = sums[4] / channels;
        s.key = -s.amplitude;
    }
    // Rows without a position (the table of a search that found nothing) hold
    // no star.
    stars.erase(std::remove_if(
                    stars.begin(), stars.end(),
                    [](const StarRecord& s) { return !std::isfinite(s.x) || !std::isfinite(s.y); }),
                stars.end());
    // Counted before the move, after which the vector's size can no longer be relied on.
    const int32_t kept = int32_t(stars.size());
    list.Adopt(std::move(stars), n + 1);
    list.RecomputeBoundingBox();
    return kept;
}

// What counts as not given differs by value: zero or less for the star count, hot-pixel radius and
// threshold, zero for the peak-fit radius, and -1 for the distance and border. A request left at
// its defaults still overwrites params, for example with a threshold of 1 and a peak-fit radius of
// 5.
void ApplyStarRequest(StarDetectParams& params, const StarTableRequest& request) {
    const double* p = request.values;
    // Capped below the int32_t limit of 2147483647, because converting a larger double is
    // undefined.
    if (p[2] > 0) params.maxStars = int32_t(std::min(p[2], 2.0e9));
    if (p[3] > 0) params.hotPixelRadius = int32_t(p[3]);
    if (p[4] != 0) params.peakFitRadius = int32_t(p[4]);
    if (p[5] > 0) params.threshold = p[5];
    if (p[9] != -1) params.minStarDistance = p[9];
    if (p[10] != -1) params.borderWidth = int32_t(p[10]);
}

// Detection settings come from params alone, so a caller who wants the request's values 2 to 5, 9
// and 10 runs ApplyStarRequest first; only values 0, 1 and 6 to 8 are read here.
int32_t FitStarProfiles(Arry& table, const Arry& image, const StarTableRequest& request,
                        const StarDetectParams& params, uint32_t formatWord) {
    if (image.NumDims() != 2) return -1;
    const double* p = request.values;
    const int32_t channelFlags = int32_t(p[0]);
    const int32_t positionFlags = int32_t(p[1]);
    const int32_t selected = (channelFlags & StarTableRequest::kChannelMask)
                                 ? (channelFlags & StarTableRequest::kChannelMask)
                                 : StarTableRequest::kChannelMask;
    const bool ownSearch = (channelFlags & StarTableRequest::kEachChannelAlone) != 0;
    const double factor = p[6] > 0 ? p[6] : 0.5;
    const double reach = p[7];
    int32_t order[3] = {0, 1, 2};
    // The order decides which channel becomes the reference: green first gives 1, 0, 2 and blue
    // first gives 2, 1, 0.
    if (channelFlags & StarTableRequest::kGreenFirst) {
        order[0] = 1;
        order[1] = 0;
    } else if (channelFlags & StarTableRequest::kBlueFirst) {
        order[0] = 2;
        order[2] = 0;
    }

    StarList reference(params);
    int32_t referenceChannel = -1;
    table.Reset();
    if (channelFlags & StarTableRequest::kFromLuminance) {
        // The positions from the luminance, written under the first selected channel.
        ChannelView view;
        if (view.Build(image, formatWord, kChannelLuminance, nullptr) &&
            reference.DetectInChannel(view, kStarRawMode) > 0) {
            for (int32_t c : order)
                if ((selected >> c) & 1) {
                    referenceChannel = c;
                    break;
                }
        }
    }
    // Also reached when the luminance was asked for but gave no star.
    if (referenceChannel < 0) {
        for (int32_t c : order) {
            if (!((selected >> c) & 1)) continue;
            ChannelView view;
            StarList found(params);
            if (BuildChannel(view, image, formatWord, c) &&
                found.DetectInChannel(view, kStarRawMode) > 0) {
                reference = std::move(found);
                referenceChannel = c;
                break;
            }
        }
    }
    if (referenceChannel < 0) {
        // No star. Arrays cannot be empty, so the table is one row of 17
        // not-a-numbers: a script can still hold it in a variable (GETERROR tells
        // that no star was found).
        DimSpec dims;
        dims.Set2(1, kStarTableColumns);
        table.ConstructDims(kArryDouble, dims);
        for (int32_t c = 0; c < kStarTableColumns; ++c)
            Cell(table, 0, c) = std::numeric_limits<double>::quiet_NaN();
        return 0;
    }
    // From here on table row i belongs to reference[i]; the later steps index both with the same
    // row.
    StarListToArray(table, reference, referenceChannel);
    const int32_t rows = reference.Count();

    // The further channels, the reference's earlier failures among them; their
    // threshold is lowered by the factor.
    StarDetectParams further = params;
    further.threshold = params.threshold * factor;
    for (int32_t c : order) {
        if (c == referenceChannel || !((selected >> c) & 1)) continue;
        ChannelView view;
        if (!BuildChannel(view, image, formatWord, c)) continue;
        if (ownSearch) {
            StarList found(further);
            found.DetectInChannel(view, kStarRawMode);
            int32_t last = 0;
            for (const StarRecord& s : found.stars) {
                // From the row of the previous assignment alternately up and down.
                for (int32_t step = 0; step < 2 * rows; ++step) {
                    // Offsets run 0, -1, +1, -2, +2, so from last = 4 the rows tried are 4, 3, 5,
                    // 2, 6. Twice the row count of steps reaches every row from any start. The
                    // first row within reach wins, not the nearest, and a later star landing on
                    // the same row overwrites it.
                    const int32_t offset = (step + 1) / 2;
                    const int32_t row = step % 2 ? last - offset : last + offset;
                    if (row < 0 || row >= rows) continue;
                    if (std::hypot(s.x - reference[row].x, s.y - reference[row].y) < reach) {
                        WriteValues(table, row, c, s);
                        last = row;
                        break;
                    }
                }
            }
        } else {
            StarList refit(further);
            // Copying the reference's stars gives the refit the same row numbers; it must keep
            // their count and order, as the loop below pairs them by index.
            refit.stars = reference.stars;
            for (StarRecord& s : refit.stars)
                s.amplitude = 0.0;
            refit.RefitProfiles(view, true);
            for (int32_t row = 0; row < rows; ++row) {
                const StarRecord& s = refit[row];
                if (s.amplitude > 0 && std::hypot(s.x, s.y) < reach) WriteValues(table, row, c, s);
            }
        }
    }
    // Rows a further channel missed get the reference's FWHM and, when asked, a
    // part of its amplitude.
    for (int32_t c = 0; c < 3; ++c) {
        if (c == referenceChannel || !((selected >> c) & 1)) continue;
        for (int32_t row = 0; row < rows; ++row) {
            // The test relies on the zero fill of StarListToArray. It also holds for a channel
            // whose view could not be built, so all its rows are filled here.
            if (Cell(table, row, 2 + 5 * c) != 0.0) continue;
            Cell(table, row, 3 + 5 * c) = reference[row].fwhm;
            // With p[8] = 0.5 a reference amplitude of 3000 gives 1500; without a positive p[8]
            // the amplitude stays zero while the FWHM is set.
            if (p[8] > 0)
                Cell(table, row, 2 + 5 * c) = std::min(65535.0, p[8] * reference[row].amplitude);
        }
    }
    const int32_t width = image.DimSize(0), height = image.DimSize(1);
    // The flip must come before the shift to the centre, since it counts from the corner: at
    // height 100, y = 10 becomes 89 and then 39. The halves are whole numbers, so a width of 101
    // subtracts 50.
    for (int32_t row = 0; row < rows; ++row) {
        if (positionFlags & StarTableRequest::kYUpwards)
            Cell(table, row, 1) = height - 1 - Cell(table, row, 1);
        if (positionFlags & StarTableRequest::kFromCentre) {
            Cell(table, row, 0) -= width / 2;
            Cell(table, row, 1) -= height / 2;
        }
    }
    return rows;
}

int32_t MatchStarLists(Arry& result, const StarList& master, StarList& image, int32_t flags,
                       double tolerance) {
    if (master.Count() == 0 || image.Count() == 0) return -1;
    AlignSettings settings = DefaultAlignSettings();
    settings.scaleMode = uint16_t(flags & kStarMatchScaleModeMask);
    settings.patternTolerance = uint16_t(std::clamp(tolerance, 0.0, 65535.0));
    if (flags & kStarMatchCubic)
        settings.options |= kAlignCubicFit;
    else
        settings.options &= ~kAlignCubicFit;
    // The transformation is read back from settings, so it is taken only after a null return; on
    // failure result is left as it was.
    if (reset_A_coords(master, image, settings, nullptr) != nullptr) return -1;
    TRANS t = settings.match.trans;
    t.N = master.HasSection() ? master.sectionCount : master.Count();
    // The master's whole star count, section or not.
    t.N_Master = master.Count();
    TransToArray(t, result);
    return 0;
}

// Both tables are averaged over the same channels, so their amplitudes are comparable. A table of
// the wrong shape, or the NaN row of an empty search, yields no stars and ends as -1.
int32_t MatchStarTables(Arry& result, const Arry& a, const Arry& b, int32_t channelBits,
                        int32_t flags, double tolerance) {
    StarList master, image;
    StarListFromArray(master, a, channelBits);
    StarListFromArray(image, b, channelBits);
    return MatchStarLists(result, master, image, flags, tolerance);
}
