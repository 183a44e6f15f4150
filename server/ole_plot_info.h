// OlePlotInfo, the diagram object's plot information: the screen on which its
// size was last set and the resolution at which its page is drawn. Stored as the
// first record of the object's "Diagramm" stream (block type 28).
#pragma once

#include "datafiles/xdf_layout.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct OlePlotInfo {
    int32_t dpiX = 0;         // LOGPIXELSX of the screen the extent was set on
    int32_t dpiY = 0;         // LOGPIXELSY
    int16_t resolution = 100; // percent, 1 .. 30000; 200 draws the page at half size
};
#pragma pack(pop)

static_assert(sizeof(OlePlotInfo) == 10);
static_assert(offsetof(OlePlotInfo, dpiY) == 4);
static_assert(offsetof(OlePlotInfo, resolution) == 8);
