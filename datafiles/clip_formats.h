// The program's 21 private clipboard formats: names, plural names, the record
// type each stands for, which objects its data provide, and the search for the
// best format on the clipboard.
#pragma once

#include <cstdint>

constexpr int32_t kClipFormatCount = 21;

// Format indexes; the index order is the priority order of a paste.
enum ClipFormatIndex : int32_t {
    kClipAxis = 0,
    kClipCurve = 1,
    kClipDiagram = 2,
    kClipPlot = 3,
    kClipLegend = 4,
    kClipAxisText = 5,
    kClipCurveText = 6,
    kClipTitle = 7,
    kClipSubtitle = 8,
    kClipColorRef = 9,
    kClipPolynomial = 10,
    kClipDataSet = 11,
    kClipDataSetObject = 12,
    kClipArray = 13,
    kClipCurveFit = 14,
    kClipOptics = 15,
    kClipDataView = 16,
    kClipFileList = 17,
    kClipImageList = 18,
    kClipColorSettings = 19,
    kClipBitmapView = 20,
};

// The registered names, by index ("Velquo-Achse", ...).
extern const char* const VelquoClipFormats[kClipFormatCount];
// Bit k of format i: data of format i can also be pasted as objects of format k.
extern const uint32_t ClipFormatContents[kClipFormatCount];

// Registers every name not yet registered and keeps the numbers by index.
void RegisterClipFormats();
// The registered number of a format (registered on first use); 0 for an index
// outside the table.
uint32_t ClipFormatId(int32_t index);
// The index of the first of the 21 formats on the clipboard, -1 when none is.
int32_t FindClipboardFormat();
bool ClipFormatProvides(int32_t index, int32_t k);
// True for the text formats 4 to 8.
bool IsTextClipFormat(int32_t index);
// "Achsen", ...; "???" for an index outside the table.
const char* ClipFormatPluralName(int32_t index);
// The format of a record type; -2 for the text types (copied as plain text), -1
// for a type that cannot be copied.
int32_t RecordTypeClipFormat(int32_t type);
