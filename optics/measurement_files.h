// Which kind of measurement or evaluation file a name and its content stand for:
// the table of extensions with their file kinds and dialog filters, the content
// probe's verdict, the file rows an open or save dialog switches to, and the
// dialog filters of the optics window.
#pragma once

#include <cstddef>
#include <cstdint>

// File kinds of the optics window; kinds below 12 are measurements.
enum OpticsFileKind : int32_t {
    kOptLambda9Transmission = 0,
    kOptLambda9Reflection = 1,
    kOptCary5 = 2,
    kOptOtherSpectra = 3,
    kOptText = 4,
    kOptPds = 5,
    kOptAsc = 6,
    kOptBrukerIfs25 = 7,
    kOptPeUvText = 8,
    kOptCsv = 9,
    kOptOtherText = 10,
    kOptSpreadsheet = 11,
    kOptAsystEvaluation = 12,
    kOptIrEvaluation = 14,
    kOptPdsEvaluation = 15,
    kOptXdf = 16,
};

// Result codes of a load; values of 0 and above are the kind loaded.
enum OpticsLoadResult : int32_t {
    kLoadReadError = -1,
    kLoadOpenError = -2,
    kLoadDataSetError = -3,
    kLoadNotIdentified = -4,
};

#pragma pack(push, 1)
struct OpticsFileType {
    char extension[4];
    int32_t kind;
    int32_t filter; // 1-based position in the measurement filter
    int32_t pairedKind;
};
#pragma pack(pop)
static_assert(sizeof(OpticsFileType) == 16);
static_assert(offsetof(OpticsFileType, kind) == 4);
static_assert(offsetof(OpticsFileType, filter) == 8);
static_assert(offsetof(OpticsFileType, pairedKind) == 12);

// Rows 0..12 and the row of any other extension.
inline constexpr int32_t kOpticsFileTypeRows = 14;
inline constexpr int32_t kOpticsOtherRow = 13;
extern const OpticsFileType OpticsFileTypes[kOpticsFileTypeRows];

extern const char* const kMeasurementFilter;
extern const char* const kEvaluationFilter;
extern const char* const kEvaluationSaveFilter;
extern const char* const kReferenceFilter;

// True for the kinds read through the text import (4, 6, 8, 9, 10).
bool IsTextKind(int32_t kind);

// The row of the name's extension (case ignored), kOpticsOtherRow for any other;
// `other` (4 bytes, may be null) receives the extension of the name, at most 3
// characters.
int32_t KindFromExtension(const char* name, char* other = nullptr);

// The kind a content probe result (UnknownFile's code) stands for, given the
// kind of the extension and, for ASYST files, their field count. -1 when the
// file cannot be identified.
int32_t KindFromProbe(int32_t probe, int32_t extensionKind, int32_t asystFields);

inline constexpr const char* kCannotIdentifyText = "Kann Dateiformat nicht identifizieren!";

// Probes the file and adjusts `kind` (the extension's kind) by its content; the
// error text (the open error, or kCannotIdentifyText), null on success. `probe`
// receives the probe's code.
const char* IdentifyFile(const char* name, int32_t& kind, int32_t* probe = nullptr);
