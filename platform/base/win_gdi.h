// The drawing records and constants of the window layer without Qt: the font record
// in the Windows layout (stored inside plot records), text metrics, pen, brush and
// device-capability codes with the numeric values stored data and metafiles use.
#pragma once

#include "platform/base/win_types.h"

#include <cstddef>
#include <cstdint>

namespace win {

#pragma pack(push, 1)
// A font description with the 60-byte layout of the ANSI LOGFONT.
struct LOGFONTA {
    int32_t lfHeight = 0; // < 0: character height, > 0: cell height, in logical units
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0; // tenths of a degree, counter-clockwise
    int32_t lfOrientation = 0;
    int32_t lfWeight = 400;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};
#pragma pack(pop)
static_assert(sizeof(LOGFONTA) == 60, "Windows LOGFONTA layout");
static_assert(offsetof(LOGFONTA, lfWeight) == 16);
static_assert(offsetof(LOGFONTA, lfCharSet) == 23);
static_assert(offsetof(LOGFONTA, lfFaceName) == 28);

// The text metrics a drawing needs, in logical units.
struct TEXTMETRIC {
    int32_t tmHeight = 0; // ascent + descent
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
};

inline constexpr COLORREF RGB(uint32_t r, uint32_t g, uint32_t b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
inline constexpr uint32_t GetRValue(COLORREF c) {
    return c & 0xFF;
}
inline constexpr uint32_t GetGValue(COLORREF c) {
    return (c >> 8) & 0xFF;
}
inline constexpr uint32_t GetBValue(COLORREF c) {
    return (c >> 16) & 0xFF;
}

// Pen styles and brush styles.
inline constexpr int32_t PS_SOLID = 0;
inline constexpr int32_t PS_NULL = 5;
inline constexpr int32_t BS_SOLID = 0;
inline constexpr int32_t BS_NULL = 1;

// Stock objects.
inline constexpr int32_t WHITE_BRUSH = 0;
inline constexpr int32_t BLACK_BRUSH = 4;
inline constexpr int32_t NULL_BRUSH = 5;
inline constexpr int32_t WHITE_PEN = 6;
inline constexpr int32_t BLACK_PEN = 7;
inline constexpr int32_t NULL_PEN = 8;
inline constexpr int32_t SYSTEM_FONT = 13;

// Text alignment, background modes and polygon fill modes.
inline constexpr uint32_t TA_NOUPDATECP = 0;
inline constexpr uint32_t TA_UPDATECP = 1;
inline constexpr uint32_t TA_LEFT = 0;
inline constexpr uint32_t TA_TOP = 0;
inline constexpr uint32_t TA_BASELINE = 24;
inline constexpr int32_t TRANSPARENT = 1;
inline constexpr int32_t OPAQUE = 2;
inline constexpr int32_t ALTERNATE = 1;
inline constexpr int32_t WINDING = 2;

// Font weights and character sets.
inline constexpr int32_t FW_NORMAL = 400;
inline constexpr int32_t FW_BOLD = 700;
inline constexpr uint8_t ANSI_CHARSET = 0;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SYMBOL_CHARSET = 2;
inline constexpr uint8_t GREEK_CHARSET = 161;

// Device capabilities and technologies.
inline constexpr int32_t TECHNOLOGY = 2;
inline constexpr int32_t HORZSIZE = 4;
inline constexpr int32_t VERTSIZE = 6;
inline constexpr int32_t HORZRES = 8;
inline constexpr int32_t VERTRES = 10;
inline constexpr int32_t LOGPIXELSX = 88;
inline constexpr int32_t LOGPIXELSY = 90;
inline constexpr int32_t PHYSICALWIDTH = 110;
inline constexpr int32_t PHYSICALHEIGHT = 111;
inline constexpr int32_t PHYSICALOFFSETX = 112;
inline constexpr int32_t PHYSICALOFFSETY = 113;
inline constexpr int32_t DT_PLOTTER = 0;
inline constexpr int32_t DT_RASDISPLAY = 1;
inline constexpr int32_t DT_RASPRINTER = 2;
inline constexpr int32_t DT_METAFILE = 5;

} // namespace win
