// A star match stored into an image-list entry, and the rating that decides
// whether the frame takes part in stacking.
#pragma once

#include <cstdint>

class ImageList;
class StarList;
struct AlignSettings;
struct ImageListEntry;

// Outcomes of a rating.
enum : int32_t {
    kRatingNone = 0,      // no usable transformation: nothing changed
    kRatingMarked = 1,    // newly marked
    kRatingConfirmed = 2, // below the limit and already marked
    kRatingUnmarked = 3,  // newly unmarked
    kRatingStaysOff = 4,  // at or above the limit and already unmarked
    kRatingUnchanged = 5, // rated, mark left as it was
};
// Flags of a rating.
enum : int32_t {
    kRateMarkGood = 1,  // mark entries below the limit
    kRateUnmarkBad = 2, // unmark entries at or above it
};

// Rates the entry's match by the selection limit and the five weights of the
// settings (sigma, drift, share of master stars not identified, FWHM - 1,
// deviation of the scale from 1), stores the rating times 256 as its deviation
// and marks or unmarks it by the flags.
int32_t EvaluateMatch(ImageListEntry& entry, const AlignSettings& settings, int32_t flags);
// Rates every entry (over the block range when it is on); counts[5] per outcome
// 0 to 4 when given.
void EvaluateMatches(ImageList& list, const AlignSettings& settings, int32_t flags,
                     int32_t* counts);
// Stores the settings' match result, the image size and the image stars'
// statistics into the entry and rates it (marking always, unmarking when option
// bit 1 is set); true when the entry was rated.
bool StoreMatch(ImageListEntry& entry, const StarList& image, const AlignSettings& settings,
                int32_t width, int32_t height);
// The star statistics of a list into an entry (section count, count, averages).
void StoreStarStatistics(ImageListEntry& entry, const StarList& stars);
