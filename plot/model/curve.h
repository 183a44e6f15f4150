// The curve record of a diagram, its style operations, and the curve layout a
// data set keeps for the curves made from it.
#pragma once

#include "plot/model/curve_styles.h"
#include "plot/model/dbl_rect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Arry;
class ColorTable;
class CurveData;
class d2DSet;
class d3DPtrSet;
class NewStr;

inline constexpr uint16_t kCurveRecordVersion = 12;
inline constexpr int32_t kCurveTextSize = 256;
inline constexpr int32_t kCurveTextSlots = 3;
// Section modes of Z data drawn flat (0 and above: a section by its index).
inline constexpr int32_t kSectionAbsolute = -1;
inline constexpr int32_t kSectionRelative = -2;
inline constexpr int32_t kSectionAll = -3;

#pragma pack(push, 1)

struct CurveText {
    double x;
    double y;
    char text[kCurveTextSize];
};
static_assert(sizeof(CurveText) == 272);

// The stored part of a curve (1718 bytes, little-endian).
struct CurveRecord {
    int16_t symbolType;
    int16_t patternCode;
    int16_t patternDensity;
    int16_t interpolation;
    int16_t colorIndex;
    int16_t lineWidth;
    uint16_t axisGroupMask;
    int16_t opaque;
    int16_t surfaceLines;
    int16_t oldUnderSideColorIndex;
    CurveText texts[kCurveTextSlots];
    char name[256];
    char name2[256];
    int16_t swapXY;
    double sectionPos;
    int32_t sectionMode;
    int16_t dataKind;
    int32_t topColor;
    int32_t bottomColor;
    int32_t underSideLineColor;
    int32_t borderColor;
    double colorRefZ;
    uint8_t reserved1[6];
    int16_t maxSlope;
    int16_t lockFlags;
    int16_t extraKind;
    double extraConstantsStored[6];
    int16_t extraModesStored[6];
    int16_t polyDegree;
    int16_t polyKind;
    double polyRanges[4];
    double polyCoefficients[11];
    int16_t polyStyle[3];
    uint16_t textFlags;
    int16_t barsShown;
    double barWidth;
    double barBase;
    int16_t oldBorderColorIndex;
    int16_t barDepth;
    int16_t oldTopColorIndex;
    int16_t oldBottomColorIndex;
    uint16_t colorCodeTargets; // stored form
    int16_t colorPathExtension;
    double colorRefX;
    double colorRefY;
    int16_t colorRefWidth; // positive: the colour reference is shown
    int16_t colorRefLabelled;
    int16_t colorRefHeight;
    int16_t colorRefFields; // magnitude: number of fields; negative: framed
    int16_t directionalLight;
    int32_t lowerLimitColor;
    int32_t upperLimitColor;
    uint16_t recordVersion;
    int16_t symbolSize;
    int16_t colorSource;
    int16_t colorEmphasis;
    uint8_t reserved2[50];
    uint8_t reserved3[4];
};

#pragma pack(pop)

static_assert(sizeof(CurveRecord) == 1718, "stored curve record");
static_assert(offsetof(CurveRecord, axisGroupMask) == 12);
static_assert(offsetof(CurveRecord, oldUnderSideColorIndex) == 18);
static_assert(offsetof(CurveRecord, texts) == 20);
static_assert(offsetof(CurveRecord, name) == 836);
static_assert(offsetof(CurveRecord, name2) == 1092);
static_assert(offsetof(CurveRecord, swapXY) == 1348);
static_assert(offsetof(CurveRecord, sectionPos) == 1350);
static_assert(offsetof(CurveRecord, sectionMode) == 1358);
static_assert(offsetof(CurveRecord, dataKind) == 1362);
static_assert(offsetof(CurveRecord, topColor) == 1364);
static_assert(offsetof(CurveRecord, colorRefZ) == 1380);
static_assert(offsetof(CurveRecord, maxSlope) == 1394);
static_assert(offsetof(CurveRecord, extraConstantsStored) == 1400);
static_assert(offsetof(CurveRecord, extraModesStored) == 1448);
static_assert(offsetof(CurveRecord, polyDegree) == 1460);
static_assert(offsetof(CurveRecord, polyRanges) == 1464);
static_assert(offsetof(CurveRecord, polyCoefficients) == 1496);
static_assert(offsetof(CurveRecord, polyStyle) == 1584);
static_assert(offsetof(CurveRecord, textFlags) == 1590);
static_assert(offsetof(CurveRecord, barWidth) == 1594);
static_assert(offsetof(CurveRecord, oldBorderColorIndex) == 1610);
static_assert(offsetof(CurveRecord, colorCodeTargets) == 1618);
static_assert(offsetof(CurveRecord, colorRefX) == 1622);
static_assert(offsetof(CurveRecord, colorRefWidth) == 1638);
static_assert(offsetof(CurveRecord, directionalLight) == 1646);
static_assert(offsetof(CurveRecord, lowerLimitColor) == 1648);
static_assert(offsetof(CurveRecord, recordVersion) == 1656);
static_assert(offsetof(CurveRecord, symbolSize) == 1658);
static_assert(offsetof(CurveRecord, colorEmphasis) == 1662);
static_assert(offsetof(CurveRecord, reserved2) == 1664);
static_assert(offsetof(CurveRecord, reserved3) == 1714);

// The first colour source that takes its colours from an extra data field.
inline constexpr int16_t kColourSourceExternal = 7;

// Modes of an extra data field slot.
enum : int16_t {
    kExtraNone = 0,
    kExtraAbsolute = 1,
    kExtraRelative = 2,
    kExtraArray = 3,
    kExtraOtherSide = 4,
};

struct ExtraSlot {
    Arry* array = nullptr; // owned
    double constant = 0;
    int16_t mode = 0;
};

class Curve;

// The curve style a data set keeps (178 stored bytes and the owned data labels).
#pragma pack(push, 1)
struct CurveLayoutRecord {
    int16_t symbolType;
    int16_t symbolSize;
    LineStyle line;
    uint16_t layoutVersion;
    BarParams bars;
    int32_t reserved1;
    int16_t opaque;
    int16_t surfaceLines;
    CurveColors colors;
    int16_t reserved2;
    int32_t reserved3;
    CurveOptionBlock options;
    int16_t reserved4;
    int16_t maxSlope;
    uint8_t reserved5[54];
};
#pragma pack(pop)
static_assert(sizeof(CurveLayoutRecord) == 178, "stored curve layout");
static_assert(offsetof(CurveLayoutRecord, layoutVersion) == 12);
static_assert(offsetof(CurveLayoutRecord, bars) == 14);
static_assert(offsetof(CurveLayoutRecord, opaque) == 38);
static_assert(offsetof(CurveLayoutRecord, colors) == 42);
static_assert(offsetof(CurveLayoutRecord, options) == 86);
static_assert(offsetof(CurveLayoutRecord, maxSlope) == 122);

inline constexpr uint16_t kCurveLayoutVersion = 47763;

class CurveLayout {
public:
    CurveLayout();
    explicit CurveLayout(const Curve& curve);
    CurveLayout(const CurveLayout& other);
    CurveLayout& operator=(const CurveLayout& other);
    ~CurveLayout();

    // Style from a curve; the version word stays, the data labels are untouched.
    void FillFromCurve(const Curve& curve);
    // The sign of symbolType is the on/off state (0 becomes 4 when switched on).
    void ShowSymbol(bool on);
    // The sign of the pattern density is the on/off state (0 becomes 30).
    void ShowLineOfLayout(bool on);
    void EnableDataLabels(bool on);
    bool HasDataLabels() const;

    CurveLayoutRecord record;
    DataLabelParams* dataLabels = nullptr;
};

// A curve: the stored record and the run-time state after it.
class Curve : public CurveRecord {
public:
    ~Curve();
    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;

    // Defaults only.
    static Curve* ConstructEmpty(int32_t diagramType);
    // Defaults, and the set's arrays (moved, or copied when shared) when they make
    // a curve or a 3-D data set; without usable arrays the curve has no data.
    static Curve* ConstructFromDataSet(d2DSet& set, int32_t diagramType);
    // Over the arrays: owned from now on with adopt, only referenced otherwise.
    static Curve* ConstructFromArrays(Arry* x, Arry* y, Arry* z, bool adopt, int32_t diagramType);
    // The stored record of another curve with copies of its contour parameters and
    // data labels; no data.
    static Curve* ConstructCopy(const Curve& record);
    // ConstructCopy, then the data (shared or copied) and the extra fields.
    static Curve* ConstructFromRecord(const Curve& curve, bool shareData);

    // Every field to its default for the diagram type; releases what the curve
    // held.
    void Reset(int32_t diagramType);

    // Style setters.
    // Stores the type (folding 1-3 and 11-13); a positive size replaces the size.
    // Returns the new size for 2, 3, 12, 13, else type - 1.
    int32_t SetSymbol(int32_t type, int32_t size);
    void SetLineStyle(const LineStyle& style);
    LineStyle GetLineStyle() const;
    void SetStyleParams(const BarParams& bars);
    BarParams GetStyleParams() const;
    void SetDrawMode(int32_t lines, bool opaqueAreas);
    void SetColor(int32_t index) { colorIndex = int16_t(index); }
    void ShowLine(bool on);
    void SetColors(const CurveColors& colors);
    CurveColors GetColors() const;
    // 0 top, 1 bottom, 2 lines of the lower side, 3 border.
    void SetRGBColor(int32_t i, int32_t rgb);
    void SetColorCoding(int32_t targets, int32_t source, int32_t lower, int32_t upper,
                        int32_t extension, int32_t emphasis);
    void SetOptionBlock(const CurveOptionBlock& block);
    CurveOptionBlock GetOptionBlock() const;
    // Only the parts of `mask`: 0x1 flags, 0x2 x, 0x4 y, 0x8 z, 0x10 width,
    // 0x20 height.
    void SetOptionFields(uint32_t mask, const CurveOptionBlock& values);
    // Returns the previous colorRefWidth.
    int32_t ShowColorReference(bool on);
    void ScaleSymbolSize(double percent);
    // 0 or 1 sets, -1 toggles, other values query; returns the previous state.
    bool SwapXY(int32_t mode);
    void SetSection(int32_t mode, double position);

    // Style of successive curves; each returns true when its sequence wrapped.
    bool NextColor(int32_t wrapTo);
    bool NextSymbol(bool allowCharacters);
    bool NextPatternDensity();
    bool NextLineWidth();
    bool NextPatternCode();

    // Data labels and contour parameters.
    DataLabelParams* DataLabels() const { return dataLabels; }
    void SetDataLabels(const DataLabelParams& params);
    void EnableDataLabels(bool on);
    void DropDataLabels();
    void DropDefaultDataLabels();
    void SetContourParams(const ContourParams& params);
    void DropContourParams();
    bool InitContourParams(uint32_t flags);
    ContourParams* Contour() const { return contourParams; }

    // Colour-coding queries.
    bool IsColorCoded() const;
    bool ColorCodes(uint32_t targets) const;
    // For a colour source of 7 or more: the extra field of colour codes it names
    // (source - 7) shaped like the axis data of a diagram of `dims` dimensions
    // (in a flat diagram the current section of a matrix, in a spatial one the
    // matrix as the curve shows its Z, transposed while x and y are exchanged).
    // False for another source, or when that field holds no values.
    bool ColourCodeArray(Arry& out, int32_t dims) const;

    // Style transfer.
    static bool CopyStyle(Curve* dst, const Curve* src);
    void ApplyLayout(const CurveLayout& layout);

    // Curve texts (curve_texts.cpp): three slots of 255 characters; slot indexes
    // outside 0 .. 2 are taken as 0. Bit n of textFlags: slot n stands at its own
    // position; bit 8 + n: slot n continues slot n - 1.
    void TextPos(int32_t n, double& x, double& y) const;
    void SetTextPos(int32_t n, double x, double y);
    // Moves the first slot of n's chain; returns that slot.
    int32_t MoveTextPos(int32_t n, double dx, double dy);
    int32_t SetTextAt(int32_t n, double x, double y, const char* text);
    // Spreads a long text over the following slots unless one of them holds a
    // text of its own; returns the number of characters that did not fit.
    int32_t SetText(int32_t n, const char* text);
    // Slots 0, 1 and 2 take the text in pieces of 255; all three in use.
    void SetAllTexts(const char* text);
    // Slot n with its continuations; returns the number of slots used.
    int32_t TextOf(int32_t n, NewStr& out) const;
    bool IsContinuation(int32_t n) const;
    void SetTextFree(int32_t n, bool on);
    void SetTextInUse(int32_t n, bool on);

    // Names: bounded copies (255 characters). Mode 1 escapes backslashes and
    // control characters, mode 2 does so only for a text that looks like a file
    // path, mode 3 and up escapes tabs and line ends too. Returns the number of
    // characters cut off.
    int32_t SetName(const char* text, int32_t mode = 0);
    int32_t SetName2(const char* text, int32_t mode = 0);

    // An old stored record brought to the current layout (the reader calls this
    // after reading the stored part).
    void UpgradeRecord();
    // Records of version 5 and 6 hold palette indices: turned into colours of the
    // palette (a version-5 symbol size also scaled by a positive
    // `oldSymbolScale`); then the record is of the current version.
    void ResolvePaletteColors(const ColorTable& palette, double oldSymbolScale);

    // Data (curve_data_ops.cpp). Each setter replaces the curve's reference (the
    // old data losing one) and sets dataKind; the extra slots are cleared unless
    // keepExtras is set and the old and new data classify alike.
    // Over the arrays: adopted with adopt, only referenced otherwise; kind 3 with z.
    void SetArrays(Arry* x, Arry* y, Arry* z, bool adopt, bool keepExtras);
    // Referenced with borrow, else owned double copies.
    void SetArraysEx(Arry* x, Arry* y, Arry* z, bool borrow, bool keepExtras);
    // The set's arrays (moved, copied when shared) when they form a curve or
    // 3-D data; false (nothing changed) otherwise.
    bool SetDataFromSet(d2DSet& set, bool keepExtras);
    // The same for a set of plain arrays: referenced with borrow, else copied.
    bool SetDataFromArraySet(d2DSet& set, bool borrow, bool keepExtras);
    // New empty data that only name the data set they come from.
    void SetDataSetReference(int32_t number, bool keepExtras);
    // The other curve's data shared, or its arrays copied; kind and extra slots
    // copied.
    void ShareDataOf(const Curve& other, bool share);
    // Copies X, Y and Z into the set.
    void CopyToSet(d2DSet& set) const;

    CurveData* Data() const { return data; }
    // The data's arrays, or those of one shared empty set.
    const d3DPtrSet& DataArrays() const;
    // Array i (X and Y exchanged while swapped); null above 2.
    Arry* DataArray(int32_t i) const;
    int32_t PointCount() const;
    // Kind 2: X and Y of equal length; kind 3: a grid or a point list.
    bool HasUsableData() const;
    // Data present, every array of the kind present and not empty, and every
    // extra slot of the used axes that is in array mode holding a non-empty array.
    bool HasValidData() const;

    // For kind 2 in relative section mode: the axis of the section position, 1
    // (0 while swapped); else -1.
    int32_t RelativeSectionAxis() const;
    // Replaces the data reference (the new one counted), releasing the old one.
    void AttachData(CurveData* newData);
    // AttachData with the keep rule of the extra slots, and the new kind.
    void ReplaceData(CurveData* newData, int32_t kind, bool keepExtras);
    // Releases the data reference; extra slots cleared unless keepExtras.
    void ReleaseData(bool keepExtras);
    bool HasZMatrix() const;
    // The smallest and largest finite value of the curve's data for one axis of a
    // diagram of `dims` dimensions, with `withExtras` taken at the ends of the
    // error bars or vectors; on a logarithmic axis (bit `axis` of logMask) their
    // decades, the minimum from the positive values and both -308 when the
    // maximum is not positive. False when there is no finite value or no data for
    // the axis (a relative depth, a single section of spatial data).
    bool DataRange(int32_t axis, int32_t dims, double& minimum, double& maximum, bool withExtras,
                   uint32_t logMask) const;
    // The data values moved to the lower (side 0) or upper (side 1) end of the
    // error bars or vectors along the axis; false when no extra field serves.
    bool ApplyExtraValues(int32_t axis, int32_t side, int32_t dims,
                          std::vector<double>& values) const;

    // Data of one axis for a diagram (curve_data_axes.cpp); false when the curve
    // has no data for it. A 2-D diagram draws a Z matrix as sections: the row of
    // Z at one Y position (one X position while swapped), len(X) values.
    bool AxisData2D(Arry& out, int32_t axis) const;
    // 3-D data through the swap (the matrix transposed); flat data with its Y
    // values as a one-column matrix (one row while swapped) and its section
    // position as the depth.
    bool AxisData3D(Arry& out, int32_t axis) const;
    bool AxisData(Arry& out, int32_t axis, int32_t dims) const;
    // The same as a view where no value has to be computed; with allSections in
    // the all-sections mode the whole Z matrix of a flat diagram.
    bool AxisDataView(Arry& out, int32_t axis, int32_t dims, bool allSections) const;
    // Axes 0 .. |count| - 1 as compact double arrays. Points with a missing value
    // in a one-dimensional coordinate (every array but the last) are dropped;
    // `index`, when given, then receives the data index of each remaining point
    // (int32), else it is left empty. With a polyKind above 1 (or a negative
    // count) the last array is combined with the display polynomial.
    bool GetArrays(Arry* out, int32_t count, Arry* index) const;
    // The same, but an array that needs no conversion is a view on the curve's
    // own data (shared, not copied): the caller only reads it, or makes it
    // unique before writing.
    bool GetArrayViews(Arry* out, int32_t count, Arry* index) const;
    // The array of GetArrays (for `dims` arrays) that the polynomial combines:
    // the last, or the first for x/y data shown with the axes exchanged.
    int32_t PolyCombinedAxis(int32_t dims) const;

private:
    bool PrepareArrays(Arry* out, int32_t count, Arry* index, bool views) const;

public:
    // The section position in data units, on the array the sections are located
    // in (Y, X while swapped).
    double SectionValue() const;
    // The current section of a matrix whose second dimension runs across the
    // sections; a one-dimensional z is copied unchanged.
    void ExtractSection(Arry& out, const Arry& z) const;
    // Sections left to draw after the current one, for the all-sections mode.
    void InitSectionCounter(int32_t dims);
    bool NextSection();
    // The array of the slot that serves `slot`, shaped like the axis data; false
    // unless that slot is in array mode.
    bool GetExtraArray(Arry& out, int32_t slot, int32_t dims) const;

    // Extra data fields; slot = axis x 2 + side.
    static int32_t ExtraFieldIndex(int32_t axis, int32_t side) { return axis * 2 + side; }
    // Slots below 4 with bit 2 flipped while swapped.
    int32_t SwappedSlot(int32_t slot) const;
    ExtraSlot& ExtraField(int32_t slot) { return ExtraSlotAt(SwappedSlot(slot)); }
    // The slot that serves `slot` in a diagram of `dims` dimensions (then swapped);
    // -1 when none.
    int32_t ResolveExtraSlot(int32_t slot, int32_t dims) const;
    bool HasExtra(int32_t slot, int32_t dims) const;
    // The serving slot, or its other side when it is in mode 4; -1 when none.
    int32_t ExtraSide(int32_t slot, int32_t dims) const;
    // Replaces the array (owned from now on) and keeps the mode.
    void SetExtraArrayRaw(int32_t slot, Arry* array);
    // Low 4 bits: number of slots holding an array; 0x10 << i for each slot i.
    uint32_t ExtraArrayMask() const;
    ExtraSlot& ExtraSlotAt(int32_t slot) { return extras[slot < 0 || slot > 5 ? 0 : slot]; }
    const ExtraSlot& ExtraSlotAt(int32_t slot) const {
        return extras[slot < 0 || slot > 5 ? 0 : slot];
    }
    // Clears the slot and stores the array (owned from now on): mode 3 with
    // asArrayMode, else the slot's previous mode.
    void SetExtraArray(int32_t slot, Arry* array, bool asArrayMode);
    // Deletes the array and sets the initial mode.
    void ClearExtraSlot(int32_t slot);
    void DeleteExtras();
    // Copies the other curve's arrays (mode 3) and the constant and mode of every
    // slot not in mode 3.
    void CopyExtras(const Curve& from);

    // Run-time part.
    Curve* next = nullptr;
    void* editor = nullptr;
    ContourParams* contourParams = nullptr;
    DataLabelParams* dataLabels = nullptr;
    CurveData* data = nullptr;
    double sectionAbs = 0;
    int32_t sectionCounter = 0;
    DblRect textRects[kCurveTextSlots];
    ExtraSlot extras[6];

private:
    Curve() = default;
    // Run-time pointers cleared after a block copy or before a reset, without
    // releasing anything.
    void ClearRuntime();
    // Whether colour coding applies to dialog-form targets.
    bool CodingApplies(uint16_t dialogTargets) const;
};
