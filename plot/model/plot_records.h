// The plot model's records in XDF containers: diagrams with their axes, curves
// and curve template, and the plot record; how they are written, read back and
// brought up from older layout versions. Plot files, projects and the clipboard
// assemble their containers from these.
#pragma once

#include "platform/base/win_types.h"

#include <cstddef>
#include <cstdint>

class Axis;
class Curve;
class Diagram;
class PlotPage;
class xdfile;

// Entry ids that steer what a diagram writer stores.
enum : uint16_t {
    kPlotRecordId = 27728,
    kDiagramFullId = 12612,     // settings, axes, curves and template
    kDiagramTemplateId = 22084, // no curves; the template, or the first curve as one
    kDiagramBareId = 22596,     // settings and axes only
};

inline constexpr uint16_t kDiagramHeaderTag = 28292;
inline constexpr uint16_t kCurveHeaderTag = 27292;
inline constexpr uint16_t kPlotRecordTag = 26294;
inline constexpr uint16_t kPlotRecordVersion = 3;
inline constexpr int32_t kPlotPaletteSize = 16;
// The file kind of a project with its version byte masked off.
inline constexpr uint32_t kProjectFileFamily = 0x50726A00;

// Flags of ReadDiagram.
enum : uint32_t {
    kReadAxes = 0x1,
    kReadCurves = 0x2,
    kReadTemplate = 0x4,
    kReadAll = 0x7,
};

#pragma pack(push, 1)

struct DiagramRecordHeader {
    uint16_t tag;
    uint32_t settingsLength;
    uint16_t axisCount;
    uint16_t firstAxis; // ordinal among the type-16 records
    uint16_t curveCount;
    uint16_t firstCurve; // ordinal among the type-20 records
    uint16_t hasTemplate;
    uint16_t templateOrdinal; // among the type-27 records
    uint8_t reserved[28];
    char description[80];
};

struct CurveRecordHeader {
    uint16_t tag;
    uint32_t recordLength;
    uint16_t dataSetOrdinal; // 0xFFFF: only a reference to the data-set number
    uint16_t extraArrays;    // low 4 bits the count, 0x10 << i for slot i
    uint16_t firstExtraArray;
    uint16_t contourRecord; // 1 + ordinal among the type-24 records, 0 none
    uint16_t labelRecord;   // 1 + ordinal among the type-25 records, 0 none
    int32_t dataSetNumber;
    uint8_t reserved[24];
    char description[80];
};

// The plot record (followed by colorCount colours of 4 bytes).
struct PlotRecord {
    uint16_t tag;
    uint16_t colorCount;
    uint16_t diagramCount;
    uint16_t firstDiagram; // ordinal among the type-15 records
    int32_t background;    // -5: none
    double paperHeight;    // mm
    double paperWidth;
    int16_t fontValues[5]; // height (tenths of a point), width, escapement, orientation, weight
    uint8_t fontBytes[8];  // italic, underline, strike-out, charset, precisions, quality, pitch
    char faceName[32];
    uint16_t option;
    uint16_t version;
    uint8_t decimalComma;
    uint8_t middleDot;
    uint16_t fileNamePrintPos;
    uint8_t reserved[32];
    char title[80];
};

#pragma pack(pop)

static_assert(sizeof(DiagramRecordHeader) == 126);
static_assert(offsetof(DiagramRecordHeader, settingsLength) == 2);
static_assert(offsetof(DiagramRecordHeader, axisCount) == 6);
static_assert(offsetof(DiagramRecordHeader, templateOrdinal) == 16);
static_assert(offsetof(DiagramRecordHeader, reserved) == 18);
static_assert(offsetof(DiagramRecordHeader, description) == 46);

static_assert(sizeof(CurveRecordHeader) == 124);
static_assert(offsetof(CurveRecordHeader, recordLength) == 2);
static_assert(offsetof(CurveRecordHeader, dataSetOrdinal) == 6);
static_assert(offsetof(CurveRecordHeader, contourRecord) == 12);
static_assert(offsetof(CurveRecordHeader, dataSetNumber) == 16);
static_assert(offsetof(CurveRecordHeader, reserved) == 20);
static_assert(offsetof(CurveRecordHeader, description) == 44);

static_assert(sizeof(PlotRecord) == 198);
static_assert(offsetof(PlotRecord, background) == 8);
static_assert(offsetof(PlotRecord, paperHeight) == 12);
static_assert(offsetof(PlotRecord, paperWidth) == 20);
static_assert(offsetof(PlotRecord, fontValues) == 28);
static_assert(offsetof(PlotRecord, fontBytes) == 38);
static_assert(offsetof(PlotRecord, faceName) == 46);
static_assert(offsetof(PlotRecord, option) == 78);
static_assert(offsetof(PlotRecord, version) == 80);
static_assert(offsetof(PlotRecord, decimalComma) == 82);
static_assert(offsetof(PlotRecord, fileNamePrintPos) == 84);
static_assert(offsetof(PlotRecord, reserved) == 86);
static_assert(offsetof(PlotRecord, title) == 118);

// What a plot window keeps of its plot record.
struct PlotWindowValues {
    int32_t palette[kPlotPaletteSize] = {};
    int32_t paletteCount = 0; // colours taken from the record
    char title[80] = {};
    double paperWidth = 0; // mm
    double paperHeight = 0;
    int16_t fontValues[5] =
        {}; // height (tenths of a point), width, escapement, orientation, weight
    uint8_t fontBytes[8] = {};
    char faceName[32] = {};
    uint8_t decimalComma = 0;
    uint8_t middleDot = 0;
    uint16_t fileNamePrintPos = 0;
    int32_t background = -5;
    bool hasOption = false; // only records of version 0 and 1 carry the option
    uint16_t option = 100;
};

// The window's values from a plot record and its colours (records of version 0
// hold an older font and paper geometry, those before version 3 the background
// as a palette index).
void PlotValuesFromRecord(const PlotRecord& record, const int32_t* colors, PlotWindowValues& out);
// A record of the current version with the window's values, its diagram count
// and 16 colours; the caller writes it with WritePlotRecord.
void PlotRecordFromValues(const PlotWindowValues& values, uint16_t diagramCount, PlotRecord& out);

// Every function returns null on success, else the error text. Writers close the
// container at their first error.

// The diagram record (type 15), then its axes (type 16, entry id = diagram type x
// 4096 + axis id), curves and template as the entry id asks.
const char* WriteDiagram(xdfile& file, const Diagram& diagram, uint16_t entryId,
                         const char* description);
// A curve (type 20) or curve template (type 27) with its data-set record, extra
// arrays and parameter blobs. A curve of a data set is only referenced by number
// in a project container.
const char* WriteCurve(xdfile& file, const Curve& curve, uint16_t entryId, const char* description,
                       bool asTemplate);
// A prepared plot record and its colours (the count taken from the record).
const char* WritePlotRecord(xdfile& file, const PlotRecord& record, const int32_t* colors,
                            uint16_t entryId);

// The n-th diagram record with what `flags` asks for (axes, curves, template),
// brought up to the current layout. The diagram is replaced only when all of it
// was read: on an error it keeps what it held. `description` (80 characters) may
// be null.
const char* ReadDiagram(xdfile& file, int32_t n, Diagram& diagram, uint32_t flags,
                        char* description, bool referencesOnly);
// The n-th axis record. `axisId` and `diagramType` are the caller's knowledge for
// records older than version 3 (-1 when unknown); on return they hold what the
// record and its entry id gave.
const char* ReadAxis(xdfile& file, int32_t n, Axis& axis, int32_t* axisId, int32_t* diagramType);
// The n-th curve (or template) record into a curve made by Curve::ConstructEmpty;
// with referencesOnly a curve stored by data-set number gets only that reference.
const char* ReadCurve(xdfile& file, int32_t n, Curve& curve, char* description, bool asTemplate,
                      bool referencesOnly);
// The n-th plot record; its colours into `colors` (kPlotPaletteSize entries,
// the rest of a longer list skipped); the colour count is 0 when they cannot be
// read.
const char* ReadPlotRecord(xdfile& file, int32_t n, PlotRecord& record, int32_t* colors);

// A whole plot: the plot record (its diagram count and first diagram set here)
// with its colours, then every diagram of the page with everything, named by its
// page entry.
const char* WritePlotPage(xdfile& file, const PlotRecord& record, const int32_t* colors,
                          const PlotPage& page);
// Reads `count` diagram records from ordinal `first` on, with everything, into new
// page entries (undo flag 1, named by their descriptions). The page is replaced
// only when every diagram was read: on an error it keeps what it held.
// referencesOnly as for ReadDiagram.
const char* ReadDiagramPage(xdfile& file, int32_t first, int32_t count, PlotPage& page,
                            bool referencesOnly = false);
// Reads the n-th plot record and all its diagrams into new page entries (undo
// flag 1, named by their descriptions). The page is replaced only when every
// diagram was read: on an error it keeps what it held.
const char* ReadPlotPage(xdfile& file, int32_t n, PlotRecord& record, int32_t* colors,
                         PlotPage& page, bool referencesOnly = false);

// The settings part of a diagram read from an older layout (its stored
// recordVersion) brought to the current one; versions 6 and 9 on stay as they are.
void UpgradeDiagramSettings(Diagram& diagram);

// The copier of diagram, axis, curve and plot records of a file to their
// clipboard formats; InstallPlotClipboardCopier hands it to the clipboard code.
const char* CopyPlotObjectToClipboard(win::HWND window, xdfile& file, uint16_t type,
                                      int32_t ordinal, uint16_t id);
void InstallPlotClipboardCopier();
