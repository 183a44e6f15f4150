/*
 * Copies a finished match from the settings into an image-list entry and turns it into one rating
 * that can set or clear the entry's mark. StoreMatch writes geometry, transformation and star
 * statistics first, because EvaluateMatch reads nothing but the entry for them. EvaluateMatches
 * repeats the rating later over a range of the list, for example with other weights or another
 * limit, without a new match.
 */
#include "image/stack/align/match_store.h"

#include "image/stack/align/align_settings.h"
#include "image/stack/list/image_list.h"
#include "image/stack/align/star_list.h"

#include <algorithm>
#include <cmath>

int32_t EvaluateMatch(ImageListEntry& entry, const AlignSettings& settings, int32_t flags) {
    // The record is packed: its transformation is read from an aligned copy.
    const TRANS t = entry.trans;
    if (t.order <= 0 || t.N_match < 3) return kRatingNone;
    const double* w = settings.weights;
    // With the default weights, sigma 0.5, drift 0.25 and 30 of 40 master stars identified give
    // 0.5 + 2.5 + 0.25 = 3.25, stored below as 832.
    double x = std::fabs(1.0 - entry.scaling) * w[4] + entry.drift * w[1] + t.sig * w[0] +
               (entry.fwhm - 1.0) * w[3];
    if (t.N_Master > 0.0) x += (t.N_Master - t.N_ok) * w[2] / t.N_Master;
    const double scaled = std::trunc(x * 256.0);
    // The negated test also sends a NaN to 0, and the upper bound keeps the conversion within 16
    // bits.
    entry.deviation = !(scaled > 0.0) ? 0 : scaled >= 65535.0 ? 65535 : uint16_t(scaled);
    if (x < settings.selectionLimit && (flags & kRateMarkGood)) {
        if (entry.IsMarked()) return kRatingConfirmed;
        entry.SetMarked(true);
        return kRatingMarked;
    }
    if (!(x < settings.selectionLimit) && (flags & kRateUnmarkBad)) {
        if (!entry.IsMarked()) return kRatingStaysOff;
        entry.SetMarked(false);
        return kRatingUnmarked;
    }
    return kRatingUnchanged;
}

void EvaluateMatches(ImageList& list, const AlignSettings& settings, int32_t flags,
                     int32_t* counts) {
    int32_t first = 0, last = 0;
    list.BlockRange(first, last);
    if (last > int32_t(list.Count())) last = int32_t(list.Count());
    for (int32_t s = first < 0 ? 0 : first; s < last; ++s) {
        const int32_t outcome = EvaluateMatch(*list.Entry(uint32_t(s)), settings, flags);
        // Outcome 5 has no slot, since counts holds five elements.
        if (counts && outcome < 5) ++counts[outcome];
    }
}

void StoreStarStatistics(ImageListEntry& entry, const StarList& stars) {
    entry.starsInSection = stars.sectionCount >= 0 ? stars.sectionCount : stars.Count();
    entry.stars = stars.Count();
    entry.fwhm = stars.meanFwhm;
    entry.eccentricity = stars.meanEccentricity;
    entry.ellipticityAngle = stars.meanDirection;
    entry.chi2 = stars.meanDeformation;
    entry.drift = stars.drift;
}

bool StoreMatch(ImageListEntry& entry, const StarList& image, const AlignSettings& settings,
                int32_t width, int32_t height) {
    const MatchResult& m = settings.match;
    entry.width = uint16_t(std::clamp(width, 0, 65535));
    entry.height = uint16_t(std::clamp(height, 0, 65535));
    entry.shiftX = m.shiftX;
    entry.shiftY = m.shiftY;
    entry.angle = m.angle;
    entry.scaling = m.scaling;
    TRANS t = m.trans;
    // The rating takes N_Master as the total for the share of missed stars, so it must be set
    // before EvaluateMatch runs.
    t.N_Master = double(t.N);
    entry.trans = t;
    StoreStarStatistics(entry, image);
    entry.flags = int16_t(entry.flags | kEntryMatchStored);
    int32_t flags = kRateMarkGood;
    if (settings.options & kAlignUnmarkBad) flags |= kRateUnmarkBad;
    return EvaluateMatch(entry, settings, flags) != kRatingNone;
}
