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
    // Bits of values[0], the channels.
    enum : int32_t {
        kChannelMask = 0x07,      // red, green, blue; none means all three
        kGreenFirst = 0x08,       // green is searched first
        kBlueFirst = 0x10,        // blue is searched first (without kGreenFirst)
        kFromLuminance = 0x40,    // the positions from the luminance
        kEachChannelAlone = 0x80, // every channel searched by itself
    };
    // Bits of values[1], the positions and the source.
    enum : int32_t {
        kFromCentre = 0x01,  // positions relative to the image centre
        kYUpwards = 0x02,    // y counted from the bottom row
        kLoadedImage = 0x08, // the loaded image instead of the one on display
        kKeepParams = 0x40,  // the window's detection parameters stay as they are
    };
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

// MatchStarTables' flags.
enum : int32_t {
    kStarMatchScaleModeMask = 0x03, // the alignment's scale mode
    kStarMatchCubic = 0x08,         // a cubic fit
};

// Matches table a (the master) against table b and writes the 23-value TRANS
// into the result: 0 on success, -1 when the tables do not match. flags are
// kStarMatch…; tolerance is the pattern tolerance.
int32_t MatchStarTables(Arry& result, const Arry& a, const Arry& b, int32_t channelBits,
                        int32_t flags, double tolerance);
