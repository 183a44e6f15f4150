// The fit sequence: the records that make up one fit in a fit file (*.fmo), a
// project or the clipboard: the fit record, the data, the weights, the three
// curve templates, the fit plot's diagram and the user formula. This is the
// part without windows: it writes the records of a filled fit record and reads
// a whole sequence into a staging object, so that a damaged sequence changes
// nothing in the window that asked for it.
#pragma once

#include "core/arrays/arry.h"
#include "fit/models/fit_model_record.h"
#include "plot/model/diagram_ptr.h"

#include <cstdint>
#include <memory>
#include <string>

class Curve;
class Diagram;
class FitModel;
class xdfile;

// Writer modes.
enum : int32_t {
    kFitWriteModelOnly = 0,
    kFitWriteFile = 1,
    kFitWriteProject = 2,
    kFitWriteClipboard = 3,
};

// Reader modes (bits).
enum : int32_t {
    kFitReadTakeData = 1,
    kFitReadAskData = 2,
    kFitReadProject = 4,
};

// Result bits of a read.
enum : int32_t {
    kFitLoadedModel = 1,
    kFitLoadedData = 2,
    kFitWeightsDropped = 4,
};

// The entry id of a fit's data-set record and of its formula record.
inline constexpr uint16_t kFitDataSetId = 2;
inline constexpr uint16_t kFitFormulaId = 0;
inline constexpr int32_t kFitTemplateCount = 3;
inline constexpr int32_t kFitDescriptionSize = 80;

inline constexpr const char* kFitNoFitData = "Die Datei enthält keine Fitmodelldaten!";
inline constexpr const char* kFitComplexData = "Komplexe Daten können nicht gelesen werden!";
inline constexpr const char* kFitUnsuitableFile =
    "Die gelesenen Daten haben keine geeignete (2D-)Form!";

// What follows the fit record when it is written; the record's follow flags
// (formula, data set, weights, template count, diagram) say which of these are
// used, and each used one must be given.
struct FitSequenceParts {
    const Arry* x = nullptr;
    const Arry* y = nullptr;
    const char* dataName = nullptr;
    const Arry* weights = nullptr;
    const Curve* templates[kFitTemplateCount] = {};
    const Diagram* diagram = nullptr;
    const char* formula = nullptr;
};

// Appends the fit record (type 22, length-prefixed, under the entry id given)
// and the records its follow flags announce, in the sequence's order. Returns the
// first error; the container is left as its writers leave it then.
const char* WriteFitSequence(xdfile& file, const FitModelRecord& record,
                             const FitSequenceParts& parts, uint16_t id = kFitRecordId);

// One sequence as read, before anything of it goes into a window.
struct FitSequence {
    FitModelRecord record{};
    // The fit record's entry id as stored.
    uint16_t recordId = kFitRecordId;
    // The model built from the record and its formula; null for a record that
    // holds no model (key 0xFFFF).
    std::unique_ptr<FitModel> model;
    // The data-set record: present in the sequence, and read.
    bool hasData = false;
    bool dataRead = false;
    Arry x, y;
    char dataName[kFitDescriptionSize] = {};
    bool weightsRead = false;
    Arry weights;
    int32_t templatesRead = 0;
    std::unique_ptr<Curve> templates[kFitTemplateCount];
    DiagramPtr diagram;
    std::string formula;

    FitSequence();
    ~FitSequence();
    FitSequence(const FitSequence&) = delete;
    FitSequence& operator=(const FitSequence&) = delete;
};

// Reads the sequence that starts at fit record `index` (an ordinal among the
// fit records; -1 the container's current entry). Without `withData` the data
// set, weights, curve templates and diagram are passed over unread. A record of
// version 0 announces its data set through the model's stored data-set index.
// Every record is checked: the data must be two one-dimensional arrays of equal
// length ("Die gelesenen Daten haben keine geeignete (2D-)Form!"), complex data
// are refused ("Komplexe Daten können nicht gelesen werden!"), the diagram must
// be two-dimensional. Returns the first error; `out` is then of no use.
const char* ReadFitSequence(xdfile& file, int32_t index, bool withData, FitSequence& out);

// Copies the sequence that starts at fit record `index` (an ordinal among the
// fit records) into `to`, the fit record under its own entry id: each record is
// read and checked as ReadFitSequence reads it, so that a damaged sequence
// copies nothing usable. Returns the first error.
const char* CopyFitSequence(xdfile& from, int32_t index, xdfile& to);

// The number of fit records in the container.
int32_t CountFitRecords(const xdfile& file);
