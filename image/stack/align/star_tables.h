// Star tables: the two-dimensional arrays of doubles in which the command
// language exchanges stars with image windows. One row per star, 17 columns:
// x, y, then amplitude, FWHM, eccentricity, direction and deformation of the
// red (columns 2-6), green (7-11) and blue (12-16) channel; a channel that was
// not measured has zeros.
#pragma once

#include <cstdint>

#include "image/stack/align/star_list.h"

class Arry;

constexpr int32_t kStarTableColumns = 17;

// Sizes the table to (count, 17), zeroes it and writes x, y and every star's five
// values into the columns of the channel (0 red, 1 green, 2 blue).
void StarListToArray(Arry& table, const StarList& list, int32_t channel);

// The stars of a table: x and y, and per value the mean over the channels the
// bits select (all three when none is). A table that is not two-dimensional
// with 17 columns gives no stars. Returns the count.
int32_t StarListFromArray(StarList& list, const Arry& table, int32_t channelBits);

// The eleven parameters of a star search from the command language.
struct StarTableRequest {
    double values[11] = {0, 0, 1000000, 1, 5, 1, 0, 2, 0, 0.5, 0};
};

// Applies the request's detection parameters (maximum stars, hot-pixel radius,
// peak-fit radius, threshold, minimum distance, border) to params where given.
void ApplyStarRequest(StarDetectParams& params, const StarTableRequest& request);

// Finds and measures the stars of an image (the pixel layout of the format word)
// into the table, channel by channel: the first channel that yields stars is the
// reference, the others are re-fitted at its positions or searched by
// themselves. Returns the number of rows, -1 when the image is not
// two-dimensional.
int32_t FitStarProfiles(Arry& table, const Arry& image, const StarTableRequest& request,
                        const StarDetectParams& params, uint32_t formatWord);

// Matches the image's stars to the master's (see MatchStarTables).
int32_t MatchStarLists(Arry& result, const StarList& master, StarList& image, int32_t flags,
                       double tolerance);

// Matches table a (the master) against table b and writes the 23-value TRANS
// into the result: 0 on success, -1 when the tables do not match. flags bits
// 0-1 are the scale mode, bit 3 asks for a cubic fit; tolerance is the pattern
// tolerance.
int32_t MatchStarTables(Arry& result, const Arry& a, const Arry& b, int32_t channelBits,
                        int32_t flags, double tolerance);
