// The stars found in one image: positions, brightness and shape, the search
// parameters, the bounding box, an optional section that restricts which stars
// take part in matching, and averages over the stars; and the star search itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/stack/frames/channel_view.h"

class Arry;
struct TRANS;
struct AlignSettings;

#pragma pack(push, 1)
// The parameter header of every star list and of the alignment settings.
struct StarDetectParams {
    int32_t peakFitRadius = 4;     // > 0 fit box half size, 0 automatic, < 0 no fit (~radius)
    int32_t hotPixelRadius = 1;    // median filter radius before the search; 0 none
    double threshold = 7.0;        // in standard deviations above the median
    int32_t maxStars = 1000;       // the brightest this many are kept
    int32_t colourChannels = 1;    // bit 0 red, bit 1 green, bit 2 blue; 0 or 7 luminance
    int32_t borderWidth = 0;       // excluded border; negative: search only in that band
    double minStarDistance = 10.0; // >= 0 in FWHM of the new star, < 0 in pixels
};
#pragma pack(pop)
static_assert(sizeof(StarDetectParams) == 36);
static_assert(offsetof(StarDetectParams, threshold) == 8);
static_assert(offsetof(StarDetectParams, minStarDistance) == 28);

// One star: eight doubles.
struct StarRecord {
    double amplitude = 0.0; // above the background (/ 65535 unless raw)
    double fwhm = 0.0;      // pixels
    double eccentricity = 0.0;
    double direction = 0.0;   // of the long axis, radians
    double deformation = 0.0; // relative chi-square of the profile fit; 0 without fit
    double x = 0.0;
    double y = 0.0;
    double key = 0.0; // the negated amplitude: smaller is brighter
};
static_assert(sizeof(StarRecord) == 64);

// The program-wide default parameter header.
StarDetectParams DefaultStarParams();

// Flags of the search.
constexpr int32_t kStarRawMode = 1; // image pixels, 16-bit amplitudes, no sort, no averages

// One axis of a star list: during the search the channel's origin (low) and step
// (high) in image pixels; with a section its bounds [low, high). centre is the
// offset of the image centre in both cases.
struct StarAxis {
    uint32_t low = 0;
    uint32_t high = 1;
    float centre = 0.0f;
};

// A section window: x, width, y, height in image pixel coordinates, standing for
// [x, x + width + 1) × [y, y + height + 1).
struct StarWindow {
    int32_t x = 0;
    int32_t width = 0;
    int32_t y = 0;
    int32_t height = 0;
};

class StarList {
public:
    StarList() = default;
    explicit StarList(const StarDetectParams& p) : params(p) {}

    // Detects the stars of an image array (pixels in the format of the format word)
    // in the channel the colour channels select, within the crop rectangle {x, y,
    // width, height} (null = whole image). Returns the star count.
    int32_t Detect(const Arry& image, uint32_t formatWord, const int32_t* crop, int32_t flags);
    // The search on one channel; returns the star count (0 and the list unchanged
    // for a channel too small for the border).
    int32_t DetectInChannel(const ChannelView& channel, int32_t flags);

    // Measures every star again at its stored position (quick walk or profile fit
    // by the peak-fit radius); x and y become the offsets of the measured centre
    // from the stored position. Returns the number of stars measured; a rejected
    // fit leaves the star with amplitude 0.
    int32_t RefitProfiles(const ChannelView& channel, bool raw);

    // Restricts the stars taking part in matching to a window; null removes the
    // section. Returns the number of stars inside (all stars without a section).
    int32_t SetSection(const StarWindow* window);
    // The section as a window; false without one.
    bool SectionWindow(StarWindow& window) const;
    bool HasSection() const { return sectionCount >= 0; }
    bool InSection(const StarRecord& s) const;
    // The coordinate range of an axis (0 x, 1 y): the bounding box without a
    // section, else the section bounds less the centre offset.
    double ExtentLow(int32_t axisIndex) const;
    double ExtentHigh(int32_t axisIndex) const;

    // Moves every star by the distortion terms of an order-4 TRANS (other orders
    // change nothing) and recomputes the bounding box.
    void ApplyDistortion(const TRANS& trans);
    // The same with the TRANS of a 2 × 5 (or 2 × 6) distortion template.
    void ApplyDistortionTemplate(const Arry& distortion);

    void ComputeStatistics(bool drift);
    void Clear();
    // Takes over a star array; the capacity is at least its size.
    void Adopt(std::vector<StarRecord>&& stars, int32_t capacity);
    void RecomputeBoundingBox();

    // Matches this (image) list to the master's stars: the distortion template of
    // the match result first corrects the stars, and with the two-stage option a
    // cubic match on the pre-transformed stars follows the linear one. Null on
    // success, else the matcher's message; the options and scale mode of the
    // settings are the same afterwards.
    const char* MatchTo(const StarList& master, AlignSettings& settings);

    int32_t Count() const { return int32_t(stars.size()); }
    StarRecord& operator[](int32_t i) { return stars[size_t(i)]; }
    const StarRecord& operator[](int32_t i) const { return stars[size_t(i)]; }

    StarDetectParams params = DefaultStarParams();
    int32_t sectionCount = -1; // stars inside the section, -1 without one
    double meanFwhm = 0.0;
    double meanEccentricity = 0.0;
    double meanDirection = 0.0;
    double meanDeformation = 0.0;
    double drift = 0.0;
    std::vector<StarRecord> stars;
    int32_t capacity = 0; // maximum stars + 1 after a search
    double minX = 1e22, minY = 1e22, maxX = -1e22, maxY = -1e22;
    StarAxis axis[2];
};

// Brightest first (element 7 ascending; NaN last).
void SortStars(StarRecord* stars, int32_t n);

// Appends the rating of the last match to text (the count of matched images in
// the settings grows by one); with an explicit text that text. True when the match
// counts as a success.
bool StarMatchResult(std::string& text, AlignSettings& settings, const char* explicitText);

// Appends the star averages of a list, in the long or the short form; nothing
// when peak fits are off.
void StarListStatistics(const StarList& list, std::string& text, bool longForm);
