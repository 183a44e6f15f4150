// Command ids, menus and keys of the image window's display and file commands
// (the ids of its command table; the mouse tools' own are in mouse/mouse_tools.h).
#pragma once

#include "image/window/mouse/mouse_tools.h"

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
};
