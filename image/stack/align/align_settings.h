// The alignment settings as the star search and the star matcher read and write
// them: the detection parameters, the matching options and the result of the last
// match.
#pragma once

#include <cstdint>

#include "image/stack/align/star_list.h"
#include "image/geometry/trans.h"

// Option bits the matcher reads.
constexpr uint32_t kAlignCubicFit = 0x800;         // fit of order 3
constexpr uint32_t kAlignLinearThenCubic = 0x2000; // linear match, then a distortion fit

// Scale modes.
enum : uint16_t {
    kScaleExact = 0,      // 1x, within 5 percent
    kScaleIsotropic = 1,  // free, isotropic
    kScaleSnap = 2,       // isotropic, snapped to an integer
    kScaleAnisotropic = 3 // general linear map
};

// The leading fields of an image-list entry that a match fills.
struct MatchResult {
    float shiftX = 0.0f; // 1/256 pixel
    float shiftY = 0.0f;
    float angle = 0.0f; // radians
    float scaling = 1.0f;
    TRANS trans;

    // Shift, scaling and angle from the linear part of trans (the record itself
    // unchanged).
    void GeometryFromTrans(const TRANS& t);
    // Stores a match: a linear TRANS replaces only the linear part and the counts
    // (an order-4 record keeps its distortion terms), a higher order the whole one.
    void SetTrans(const TRANS& t);
};

struct AlignSettings {
    StarDetectParams stars;
    uint32_t options = 0x12AE;
    uint16_t scaleMode = kScaleSnap;
    int32_t minStars = 6; // minimum identified stars
    double selectionLimit = 10.0;
    double weights[5] = {1.0, 10.0, 1.0, 0.0, 0.0};
    int32_t masterSection[6] = {-1, 0, 1, 0, 0, 1}; // x start, count, step, y ...
    uint16_t patternTolerance = 3;
    MatchResult match;
    int32_t matchedCount = 0; // images matched in this run
};

AlignSettings DefaultAlignSettings();
