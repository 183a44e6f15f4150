// The file-type table of the optics window and the identification of a file
// from its name and its content.
#include "optics/measurement_files.h"

#include "datafiles/unknown_file.h"

#include <cctype>
#include <cstring>

// Settles a file's kind from its name and then from its content. KindFromExtension turns the name
// into a row of this table, not into a kind: "irs" is row 1 but kind 7. IdentifyFile takes the
// kind of the extension, probes the content and lets KindFromProbe confirm, replace or refuse it.
// The "xxx" row at the end stands for other extensions and is not searched.
const OpticsFileType OpticsFileTypes[kOpticsFileTypeRows] = {
    {"trn", 0, 1, 12},   {"irs", 7, 2, 14},  {"cry", 2, 3, 12}, {"txt", 4, 4, 12},
    {"rfl", 1, 5, 12},   {"pds", 5, 6, 15},  {"trd", 12, 8, 0}, {"ird", 14, 9, 7},
    {"pdd", 15, 10, 5},  {"asc", 6, 4, 12},  {"csv", 9, 4, 12}, {"spc", 3, 7, 12},
    {"xls", 11, 11, 12}, {"xxx", 0, 12, 12},
};

// The filter column of the table counts the entries of this string from 1, so both must change
// together: "trd" has filter 8, the eighth entry, and txt, asc and csv share entry 4.
const char* const kMeasurementFilter =
    "Messung Lambda9  (*.trn)|*.trn|Messung Bruker IFS25  (*.irs)|*.irs|Messung Cary5  "
    "(*.cry)|*.cry|Textformate  (*.txt, *.asc, *.csv)|*.txt;*.asc;*.csv|Reflexion Lambda9  "
    "(*.rfl)|*.rfl|PDS-Messung  (*.pds)|*.pds|Andere Spektren (Grams, ...) (*.spc)|*.spc|"
    "Optikauswertung  (*.trd)|*.trd|IR-Auswertung  (*.ird)|*.ird|PDS-Auswertung  "
    "(*.pdd)|*.pdd|Excel Arbeitsmappe  (*.xls)|*.xls|Alle Dateien  (*.*)|*.*|";
const char* const kEvaluationFilter =
    "Trn-Auswertung  (*.trd)|*.trd|IR-Auswertung  (*.ird)|*.ird|PDS-Auswertung  "
    "(*.pdd)|*.pdd|Alle Dateien  (*.*)|*.*|";
const char* const kEvaluationSaveFilter =
    "Optikauswertung  (*.trd)|*.trd|IR-Auswertung  (*.ird)|*.ird|PDS-Auswertung  "
    "(*.pdd)|*.pdd|Alle Dateien  (*.*)|*.*|";
const char* const kReferenceFilter =
    "Referenzdatei  (*.ord)|*.ord|Daten im Textformat (*.txt, *.asc, *.csv)|*.txt;*.asc;*.csv|"
    "Transmission Lambda9  (*.trn)|*.trn|Reflexion Lambda9  (*.rfl)|*.rfl|Alle Dateien  "
    "(*.*)|*.*|";

bool IsTextKind(int32_t kind) {
    return kind == kOptText || kind == kOptAsc || kind == kOptPeUvText || kind == kOptCsv ||
           kind == kOptOtherText;
}

int32_t KindFromExtension(const char* name, char* other) {
    if (other) other[0] = 0;
    if (!name) return kOpticsOtherRow;
    const char* dot = std::strrchr(name, '.');
    // A separator after the last dot means the dot belongs to a directory, as in "a.b/file", so
    // the name has no extension.
    if (!dot || std::strpbrk(dot, "/\\")) return kOpticsOtherRow;
    const char* ext = dot + 1;
    if (other) {
        // strncpy writes no terminator when the extension has three or more characters, hence the
        // explicit zero.
        std::strncpy(other, ext, 3);
        other[3] = 0;
    }
    if (std::strlen(ext) != 3) return kOpticsOtherRow;
    for (int32_t row = 0; row < kOpticsOtherRow; ++row) {
        bool same = true;
        for (int i = 0; i < 3; ++i)
            same = same && std::tolower(static_cast<unsigned char>(ext[i])) ==
                               OpticsFileTypes[row].extension[i];
        if (same) return row;
    }
    return kOpticsOtherRow;
}

int32_t KindFromProbe(int32_t probe, int32_t extensionKind, int32_t asystFields) {
    switch (probe) {
    case kKindUnknown:
        // Content without a known signature leaves the decision to the extension.
        return extensionKind >= 0 && extensionKind <= kOptXdf ? extensionKind : -1;
    case kKindXdf:
        return kOptXdf;
    case kKindAsyst:
        return asystFields >= 2 ? kOptAsystEvaluation : -1;
    case kKindSpectrometer:
        return kOptCary5;
    case kKindSpectrometer2:
        return kOptBrukerIfs25;
    case kKindSpreadsheet:
        return kOptSpreadsheet;
    case kKindText:
        // Plain text can't contradict a text-like extension, so "pds" stays kind 5, while text
        // inside a "trn" file becomes kOptOtherText.
        return extensionKind == kOptText || extensionKind == kOptPds || extensionKind == kOptAsc ||
                       extensionKind == kOptCsv || extensionKind == kOptOtherText
                   ? extensionKind
                   : kOptOtherText;
    case kKindUvText:
        return kOptPeUvText;
    default:
        return -1;
    }
}

const char* IdentifyFile(const char* name, int32_t& kind, int32_t* probe) {
    UnknownFile file;
    const FileKindInfo info = file.DetectFile(name);
    if (probe) *probe = info.kind;
    // Failures return before `kind` is assigned, so the caller keeps the extension's kind.
    if (info.kind == kKindNotOpened)
        return file.OpenError() ? file.OpenError() : kCannotIdentifyText;
    const int32_t identified = KindFromProbe(info.kind, kind, info.word0);
    if (identified < 0) return kCannotIdentifyText;
    kind = identified;
    return nullptr;
}
