// The alignment settings as the star search and the star matcher read and write
// them: the detection parameters, the matching options and the result of the last
// match.
#pragma once

#include <cstdint>

#include "image/stack/align/star_list.h"
#include "image/geometry/trans.h"

// The bits of the alignment options, as the dialog of the automatic alignment
// sets them and the search, the matcher and the ratings read them.
enum : uint32_t {
    kAlignSectionOnly = 0x1,  // search stars in the active section only
    kAlignUnmarkBad = 0x2,    // unmark entries whose rating is bad
    kAlignSkipMarked = 0x4,   // leave marked entries out
    kAlignHotPixels = 0x8,    // remove hot pixels before the search
    kAlignKeepMaster = 0x10,  // keep the master's star list
    kAlignPeakFits = 0x20,    // fit each star's profile
    kAlignBlock = 0x40,       // align the list block by block
    kAlignSkipAligned = 0x80, // leave aligned entries out
    kAlignPlanes = 0x700,     // the colour planes searched
    kAlignGreen = 0x200,      //   of them the green plane
    kAlignCubicFit = 0x800,   // fit of order 3
    kAlignTemplateMaster = 0x1000,
    kAlignLinearThenCubic = 0x2000, // linear match, then a distortion fit
};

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
