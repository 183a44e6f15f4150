// The table of the private clipboard formats.
#include "datafiles/clip_formats.h"

#include "datafiles/xdf_layout.h"
#include "platform/base/clipboard.h"

// Describes the private clipboard formats in parallel tables that share one index, the
// ClipFormatIndex value. The registered numbers are kept for the whole process and filled on
// demand, while the other tables are constant. A paste search registers all names first, then
// turns the clipboard's answer back into an index that the remaining lookups accept.
const char* const VelquoClipFormats[kClipFormatCount] = {
    "Velquo-Achse",           "Velquo-Kurve",      "Velquo-Diagramm",    "Velquo-Plot",
    "Velquo-Legende",         "Velquo-AText",      "Velquo-KText",       "Velquo-Titel",
    "Velquo-UTitel",          "Velquo-Farbref",    "Velquo-Polynom",     "Velquo-Datensatz",
    "Velquo-Datensatzobjekt", "Velquo-Array",      "Velquo-Kurvenfit",   "Velquo-Optikauswertung",
    "Velquo-Datenansicht",    "Velquo-Dateiliste", "Velquo-Bilderliste", "Velquo-Farbeinstellungen",
    "Velquo-Bitmapansicht",
};

// Each mask includes the format's own bit. Entry 1, 0x2C02, has bits 1, 10, 11 and 13: a curve
// also yields a polynomial, a data set and an array.
const uint32_t ClipFormatContents[kClipFormatCount] = {
    0x21,   0x2C02, 0x2FF7, 0x2FFF, 0x10,   0x20,    0x40,    0x80,    0x100,   0x200,    0x400,
    0x2800, 0x3800, 0x2000, 0x6800, 0xA800, 0x10000, 0x20000, 0x60000, 0x80000, 0x1C0000,
};

namespace {

// Must follow the enum order; a missing entry would still compile and leave a null pointer that
// ValidIndex lets through.
constexpr const char* kPluralNames[kClipFormatCount] = {
    "Achsen",           "Kurven",         "Diagramme",    "Plots",
    "Legenden",         "Achsentitel",    "Kurventexte",  "Titel",
    "Untertitel",       "Farbreferenzen", "Polynome",     "Datensätze",
    "Datensatzobjekte", "Arrays",         "Kurvenfits",   "Optikauswertungen",
    "Datenansichten",   "Dateilisten",    "Bilderlisten", "Farbeinstellungen",
    "Bitmapansichten",
};

// 0 marks a format without a number, so its registration is tried again at the next request.
uint32_t formatIds[kClipFormatCount] = {};

bool ValidIndex(int32_t index) {
    return index >= 0 && index < kClipFormatCount;
}

} // namespace

void RegisterClipFormats() {
    for (int32_t i = 0; i < kClipFormatCount; ++i) {
        if (formatIds[i] == 0) formatIds[i] = win::Clipboard::RegisterFormat(VelquoClipFormats[i]);
    }
}

uint32_t ClipFormatId(int32_t index) {
    if (!ValidIndex(index)) return 0;
    if (formatIds[index] == 0)
        formatIds[index] = win::Clipboard::RegisterFormat(VelquoClipFormats[index]);
    return formatIds[index];
}

int32_t FindClipboardFormat() {
    RegisterClipFormats();
    const int64_t found = win::Clipboard::GetPriorityFormat(formatIds, kClipFormatCount);
    for (int32_t i = 0; i < kClipFormatCount; ++i) {
        // The test for a positive answer keeps a result of 0 from matching an entry that is still
        // 0.
        if (found > 0 && formatIds[i] == found) return i;
    }
    return -1;
}

bool ClipFormatProvides(int32_t index, int32_t k) {
    // The limit of 32 keeps the shift defined for the 32-bit mask; k from 21 to 31 finds clear
    // bits and gives false.
    if (!ValidIndex(index) || k < 0 || k >= 32) return false;
    return (ClipFormatContents[index] >> k) & 1u;
}

bool IsTextClipFormat(int32_t index) {
    // Relies on the text formats staying adjacent in the enum.
    return index >= kClipLegend && index <= kClipSubtitle;
}

const char* ClipFormatPluralName(int32_t index) {
    return ValidIndex(index) ? kPluralNames[index] : "???";
}

int32_t RecordTypeClipFormat(int32_t type) {
    switch (type) {
    case kXdfArray:
        return kClipArray;
    case kXdfDataSet:
        return kClipDataSet;
    case kXdfDiagram:
        return kClipDiagram;
    case kXdfAxis:
        return kClipAxis;
    case kXdfOptics:
        return kClipOptics;
    case kXdfCurve:
        return kClipCurve;
    case kXdfPlot:
        return kClipPlot;
    case kXdfCurveFit:
        return kClipCurveFit;
    case kXdfDataSetObject:
        return kClipDataSetObject;
    case kXdfFileNameList:
        return kClipFileList;
    case kXdfImageFileList:
        return kClipImageList;
    case kXdfColorSettings:
        return kClipColorSettings;
    case kXdfImageProcessing:
        return kClipBitmapView;
    case kXdfText:
    case kXdfStringList:
    case kXdfRtfDocument:
        return -2;
    default:
        return -1;
    }
}
