// Command ids, menus and keys of the image window's display, mouse tools and
// file commands (the ids of its command table).
#pragma once

enum : int {
    // Menus and keys.
    kImageMenuFull = 17810,
    kImageMenuReduced = 17811,
    kImageAccelerators = 17812,
    kImageContextMenu = 17814,
    // Scrolling by keys: 17860 .. 17875.
    CM_BV_SCROLL_FIRST = 17860,
    CM_BV_SCROLL_LAST = 17875,
    // Zoom.
    CM_BV_ESCAPE = 17880,
    CM_BV_ZOOMIN = 17881,
    CM_BV_ZOOMOUT = 17882,
    CM_BV_ZOOMTOWINDOW = 17883,
    CM_BV_FITFRAME = 17884,
    CM_BV_ZOOMTOFIT = 17899,
    // Colour planes: all, red, green, blue.
    CM_BV_PLANE_ALL = 18430,
    CM_BV_PLANE_BLUE = 18433,
    CM_BV_COPYBITMAP = 18191,
    CM_BV_COPYALL = 18190,
    CM_BV_PASTEALL = 18219,
    CM_BV_PASTEIMAGE = 18237,
    // Files.
    CM_BV_OPENDIM = 17843,
    CM_BV_SAVE = 17844,
    CM_BV_OPENIMAGE = 18125,
    CM_BV_ADDIMAGES = 18127,
    CM_BV_USELIST = 18162,
    CM_BV_RELOAD = 18435,
    // Data sets.
    // Export into a data set: 18265 image 16 bits, 18266 image 8 bits, 18269 raw
    // image 16 bits, 18270 raw image 8 bits.
    CM_BV_EXPORT_FIRST = 18265,
    CM_BV_EXPORT_LAST = 18270,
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
