// The image window's mouse tools and the commands that choose them.
#pragma once

enum : int {
    // Pixel information and section tools.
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
