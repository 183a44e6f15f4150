// The image window's mouse tools and the commands that choose them.
#pragma once

#include <cstdint>

enum : int {
    // Pixel information and section tools.
    CM_BV_ESCAPE = 17880, // ends a drag or the pick of a tool
    CM_BV_PIXELINFOSHIFT = 18247,
    CM_BV_PIXELINFOCOPY = 18248,
    CM_BV_SECTIONTOOL_1 = 18257,
    CM_BV_SECTIONTOOL_3 = 18259,
    CM_BV_SECTIONNUMBERS = 18260, // a section given by numbers
};

// Mouse tools.
inline constexpr int kToolNone = -1;
inline constexpr int kToolPixelInfo = 34;
inline constexpr int kToolRectangle = 200;
inline constexpr int kToolRegionList = 201; // each rectangle drawn joins the region list

// The tools of the corrections that write into the master dark (the masters
// room carries them out): the peak fit; the reflex (17, 18) and the scatter
// cone (27, 28) at a clicked star, the first and the further stars; the
// background brush on a rectangle (Ctrl paints) and painting; a blooming
// source, 100 asking for the settings first, 101 repeating the last run's.
inline constexpr int32_t kToolPeakFit = 16;
inline constexpr int32_t kToolPeakReflex = 17, kToolPeakReflexNext = 18;
inline constexpr int32_t kToolPeakScatter = 27, kToolPeakScatterNext = 28;
inline constexpr int32_t kToolBrushRect = 32;
inline constexpr int32_t kToolBrushPaint = 33;
inline constexpr int32_t kToolBloomingSource = 100;
inline constexpr int32_t kToolBloomingRepeat = 101;
