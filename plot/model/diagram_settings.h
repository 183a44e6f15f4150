// The stored settings record of a diagram and its legend block, with the
// diagram types and the bits of the record's fields: what a reader, a writer
// or a settings dialog needs without the diagram's curves, axes and drawing.
#pragma once

#include <cstddef>
#include <cstdint>

// Diagram types.
enum : int16_t { kDiagram2D = 2, kDiagram3D = 3, kDiagramContour = 4 };

inline constexpr uint16_t kDiagramRecordVersion = 9;
inline constexpr uint16_t kDiagramPaletteVersion = 6;

// Bits of DiagramSettings::legendFlags.
enum : uint16_t {
    kLegendCentred = 0x01,
    kLegendLeft = 0x10,
    kLegendUp = 0x20,
    kLegendFree = 0x40,
    kLegendReversed = 0x80,
    // The union of the four flags from 0x10 to 0x80. kLegendCentred lies outside it, so clearing
    // these bits in 0x31 leaves 0x01.
    kLegendPositionBits = 0x00F0,
};

#pragma pack(push, 1)

// Stored inside DiagramSettings, so its size and field order are part of the stored layout.
struct Lamp {
    int16_t angleXY;
    int16_t angleXZ;
    int32_t color; // below 1: off
};
static_assert(sizeof(Lamp) == 8);

// The stored settings part of a diagram (1910 bytes, little-endian).
struct DiagramSettings {
    // Packing to one byte removes all padding, so the declaration order alone fixes the stored
    // offsets. Doubles may therefore be misaligned, as originX is at offset 4: read and write them
    // through the member, not through a plain double pointer or reference.
    uint16_t recordVersion;
    int16_t diagramType;
    double originX;
    double originY;
    double relWidth;
    double relHeight;
    double relDepth;
    double viewAngle;
    int16_t leadingZeros;
    int16_t oldLabelColorIndex;
    int16_t oldGridColorIndex;
    int16_t oldAxisColorIndex;
    int16_t oldTextColorIndex;
    int16_t textColorAuto;
    int32_t labelColor;
    int32_t titleColor;
    int32_t gridColor;
    int32_t axisColor;
    double relFontSize;
    double oldSymbolScale;
    uint16_t baseFontSize;
    uint16_t axisLineWidth;
    double tickSize;
    double captionGap;
    double titleGap;
    double deviceScale;
    double lineSpacing;
    double subSupSize;
    int16_t axisTitlesCentered;
    int16_t titleCentered;
    uint16_t sampleDensity;
    uint16_t interpolationDensity;
    int16_t frameGap;
    int16_t shadowWidth;
    double subSupShift;
    int16_t legendShown;
    int16_t legendSymbolWidth;
    int16_t legendTextColorAsCurve;
    int16_t legendFramed;
    double legendX;
    double legendY;
    // Fixed size in the record: as zero-terminated text it holds at most 255 bytes. The same goes
    // for caption and legendTitle.
    char title[256];
    char caption[256];
    int16_t symbolScale;
    int16_t oldBackgroundColorIndex;
    int16_t frameShown;
    int16_t oldDataAreaColorIndex;
    int16_t oldLegendColorIndex;
    int16_t legendTransparent;
    // Three lamps of 8 bytes fill offsets 716 to 739, directly before ignoreFaceOrientation at
    // 740.
    Lamp lamps[3];
    int16_t ignoreFaceOrientation;
    uint16_t curveOptionsAll;
    int16_t minorTickSize;
    int16_t gridLineWidth;
    uint16_t frameIncludes;
    char legendTitle[256];
    uint16_t legendFlags;
    uint16_t maxContoursPerLevel;
    int16_t legendFontSize;
    int32_t legendBackground;
    int32_t dataAreaColor;
    int32_t backgroundColor;
    int32_t textColor;
    int16_t arrowSize;
    int16_t arrowFilled;
    uint32_t pointLimit;
    int16_t areaColorDensity;
    // Keeps the record at its full length. A new field placed before it must be paid for from this
    // array: an int32_t would shrink it to 866 bytes and move its start to 1042, while reserved2
    // stays at 1908.
    uint8_t reserved[870];
    int16_t reserved2;
};

// The legend settings as one block (also the clipboard payload of a legend).
struct LegendRecord {
    // The order differs from DiagramSettings, where the same fields are scattered between offsets
    // 168 and 1011. The two therefore have to be copied field by field, never as one block of
    // memory.
    double legendX;
    double legendY;
    int16_t legendShown;
    int16_t legendSymbolWidth;
    int16_t legendTextColorAsCurve;
    int16_t legendFramed;
    int32_t legendBackground;
    int16_t legendTransparent;
    char legendTitle[256];
    uint16_t legendFlags;
    // Unsigned here but signed in DiagramSettings: the 16 bits survive a copy in either direction,
    // yet -1 there reads as 65535 here.
    uint16_t legendFontSize;
};

#pragma pack(pop)

class Diagram;

// The stored settings of a diagram, for code that needs no more of it.
DiagramSettings& SettingsOf(Diagram& diagram);
const DiagramSettings& SettingsOf(const Diagram& diagram);

// These checks stop the build when a field is added, resized or moved so that the stored layout
// would shift. Each pinned offset also narrows down where the mistake lies, since the fields
// between two pins must fill the gap exactly.
static_assert(sizeof(DiagramSettings) == 1910, "stored diagram settings");
static_assert(offsetof(DiagramSettings, diagramType) == 2);
static_assert(offsetof(DiagramSettings, originX) == 4);
// Five doubles from offset 4 on: 4 + 5 * 8 = 44.
static_assert(offsetof(DiagramSettings, viewAngle) == 44);
static_assert(offsetof(DiagramSettings, leadingZeros) == 52);
static_assert(offsetof(DiagramSettings, textColorAuto) == 62);
static_assert(offsetof(DiagramSettings, labelColor) == 64);
static_assert(offsetof(DiagramSettings, axisColor) == 76);
static_assert(offsetof(DiagramSettings, relFontSize) == 80);
static_assert(offsetof(DiagramSettings, baseFontSize) == 96);
static_assert(offsetof(DiagramSettings, tickSize) == 100);
static_assert(offsetof(DiagramSettings, deviceScale) == 124);
static_assert(offsetof(DiagramSettings, subSupSize) == 140);
static_assert(offsetof(DiagramSettings, axisTitlesCentered) == 148);
static_assert(offsetof(DiagramSettings, sampleDensity) == 152);
static_assert(offsetof(DiagramSettings, frameGap) == 156);
static_assert(offsetof(DiagramSettings, subSupShift) == 160);
static_assert(offsetof(DiagramSettings, legendShown) == 168);
static_assert(offsetof(DiagramSettings, legendX) == 176);
static_assert(offsetof(DiagramSettings, title) == 192);
// The title's 256 bytes lie between: 192 + 256 = 448.
static_assert(offsetof(DiagramSettings, caption) == 448);
static_assert(offsetof(DiagramSettings, symbolScale) == 704);
static_assert(offsetof(DiagramSettings, legendTransparent) == 714);
static_assert(offsetof(DiagramSettings, lamps) == 716);
static_assert(offsetof(DiagramSettings, ignoreFaceOrientation) == 740);
static_assert(offsetof(DiagramSettings, frameIncludes) == 748);
static_assert(offsetof(DiagramSettings, legendTitle) == 750);
static_assert(offsetof(DiagramSettings, legendFlags) == 1006);
static_assert(offsetof(DiagramSettings, legendFontSize) == 1010);
static_assert(offsetof(DiagramSettings, legendBackground) == 1012);
static_assert(offsetof(DiagramSettings, textColor) == 1024);
static_assert(offsetof(DiagramSettings, arrowSize) == 1028);
static_assert(offsetof(DiagramSettings, pointLimit) == 1032);
static_assert(offsetof(DiagramSettings, areaColorDensity) == 1036);
static_assert(offsetof(DiagramSettings, reserved) == 1038);
// 1038 + 870 = 1908, and the last two bytes complete the 1910.
static_assert(offsetof(DiagramSettings, reserved2) == 1908);

// Two doubles (16), four 16-bit fields (8), the background (4), the transparency (2), the title
// (256), the flags and the font size (4) make 290.
static_assert(sizeof(LegendRecord) == 290, "legend block");
static_assert(offsetof(LegendRecord, legendBackground) == 24);
static_assert(offsetof(LegendRecord, legendTransparent) == 28);
static_assert(offsetof(LegendRecord, legendTitle) == 30);
static_assert(offsetof(LegendRecord, legendFlags) == 286);
static_assert(offsetof(LegendRecord, legendFontSize) == 288);
