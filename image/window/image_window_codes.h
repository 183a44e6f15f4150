// The codes of the image window: the commands its view answers itself, its view
// flags and messages, the words of its settings it reads, and its image sources.
#pragma once

#include "uikit/dialogs/client_messages.h"

#include <cstdint>

// Commands the view answers itself.
enum : int {
    CM_BV_LINKDATASET = 18272,
    CM_BV_FORMAT_RGB8 = 18422,  // format code 0
    CM_BV_FORMAT_RGB16 = 18423, // format code 1
    CM_BV_FORMAT_GREY = 18421,  // format code 2, Bayer off
    CM_BV_MATRIX_0 = 18424,     // Bayer matrix 0 .. 3: 18424 .. 18427
    CM_BV_MATRIX_3 = 18427,
    CM_BV_SECTIONOUTLINES = 17885,
    CM_BV_SECTIONONLY_1 = 17886, // .. 17888
    CM_BV_SECTIONONLY_3 = 17888,
    CM_BV_EXTENDREGIONS = 17890,
    CM_BV_REGIONOUTLINES = 17891,
    CM_BV_EDITREGIONS = 17892,
    CM_BV_DELETEREGIONS = 17893,
    CM_BV_COPYREGIONS = 17894,
    CM_BV_PASTEREGIONS = 17895,
    CM_BV_CLEARSECTION_1 = 18261, // .. 18263
    CM_BV_CLEARSECTION_3 = 18263,
    CM_BV_EXPORTLIST = 18160,   // "Bilder-Li&ste"
    CM_BV_IMPORTLIST = 18161,   // "Liste &importieren"
    CM_BV_STACK = 18252,        // "Bilder add&ieren (stacken)...\tStrg+I"
    CM_BV_CONVERT = 18253,      // "Bilder ko&nvertieren (kalibrieren)..."
    CM_BV_SCRIPT_FIRST = 18471, // the Script menu: 18471 .. 18474, 18480 .. 18499
    CM_BV_SCRIPT_GROUP1_LAST = 18474,
    CM_BV_SCRIPT_GROUP2_FIRST = 18480,
    CM_BV_SCRIPT_LAST = 18499,
};

// Messages of the image window.
inline constexpr uint32_t WM_BV_LISTCHANGED = WM_DATASETNOTICE; // the client's data-set notice
inline constexpr uint32_t WM_BV_SETNOTIFY = 0x400 + 213; // lParam: the window told after paints

// Processing flag (second flag word of the settings): the local image is a
// computed result.
inline constexpr uint16_t kProcComputedResult = 0x2000;
// Format word of the settings: the image height is odd.
inline constexpr uint16_t kFormatOddHeight = 0x0100;
// The fourth pixel word of an image without weights.
inline constexpr uint16_t kNoWeightTag = 0xBF8D;

// The colour of the Bayer mosaic site at x, y (rows from the bottom) for the
// format word's phase: 0 red, 1 green, 2 blue; -1 when the word has no mosaic.
int32_t BayerColourOf(uint32_t formatWord, int32_t x, int32_t y);

// Image sources.
enum ImageSource : int32_t {
    kSourceLocal = 0,
    kSourceList = 1,
    kSourceMasterChange = 2,
    kSourceDataSet = 3,
};
