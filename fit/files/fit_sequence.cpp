// Writing and reading the records of one fit: the fit record and what its
// follow flags announce.
#include "fit/files/fit_sequence.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"
#include "fit/models/fit_model.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_ptr.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/plot_records.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Steps from the object at entry `index` (over its sub-records unless `into`)
// to the next entry, which must be of `type`.
const char* StepTo(xdfile& file, uint32_t index, uint16_t type, bool into) {
    // The file's cursor may have been moved by reading an array or curve, so the walk starts from
    // the given index. On a wrong type the cursor stays on the entry found.
    file.SetCurrent(index);
    if (!into) {
        if (const char* error = file.SkipObject(-1, file.GetEntryType(index), true)) return error;
    }
    file.NextEntry();
    const uint16_t found = file.GetEntryType(file.Current());
    // An empty entry means that the records ended too early, which is reported differently from a
    // record of another kind.
    if (found == kXdfEmpty) return FileErrorText(kFileUnexpectedEnd);
    if (found != type) return FileErrorText(kFileUnknownObject);
    return nullptr;
}

// The reading calls want the position among entries of one type, not the entry index on which
// StepTo leaves the cursor.
int32_t Ordinal(const xdfile& file, uint16_t type) {
    return file.GetTypeOrdinal(int32_t(file.Current()), type);
}

// Frees the array slots of a data-set read.
struct Slots {
    // The slots start as null, so the destructor can delete all three however many the read
    // filled, on an early return or an exception as well.
    Arry* a[3] = {};
    ~Slots() {
        for (Arry* p : a)
            delete p;
    }
};

bool IsPlainVector(const Arry* a) {
    return a && a->NumDims() == 1;
}

// Takes a stored array as the double array `out`; complex data are refused.
// flags as Arry::CopyConstruct: 0 the view's elements, kArryWholeBlock the whole
// stored block with the view.
const char* TakeDouble(const Arry& in, Arry& out, int32_t flags = 0) {
    if (in.Type() == kArryComplex) return kFitComplexData;
    // The conversion goes into a local array, so out keeps its old contents if CopyConstruct
    // throws; the swap then hands over the result.
    Arry copy;
    copy.CopyConstruct(in, kArryDouble, flags);
    out.Swap(copy);
    return nullptr;
}

} // namespace

FitSequence::FitSequence() = default;
FitSequence::~FitSequence() = default;

int32_t CountFitRecords(const xdfile& file) {
    return file.CountEntries(kXdfCurveFit);
}

// The order fit record, data set, weights, templates, diagram, formula is the one
// ReadSequenceRecords steps through, so both must change together. A flag without its part is an
// error, since the reader would look for a record that is not there. Records already written are
// not taken back here when a later one fails.
const char* WriteFitSequence(xdfile& file, const FitModelRecord& record,
                             const FitSequenceParts& parts, uint16_t id) {
    if (const char* error = file.WriteBlob(kXdfCurveFit, &record, sizeof record, id)) return error;
    if (record.hasDataSet) {
        const Arry* arrays[2] = {parts.x, parts.y};
        if (!parts.x || !parts.y) return FileErrorText(kFileUnknownObject);
        if (const char* error =
                file.WriteDataSetArrays(arrays, 2, 0, parts.dataName ? parts.dataName : "", 0))
            return error;
    }
    if (record.hasWeights) {
        if (!parts.weights) return FileErrorText(kFileUnknownObject);
        if (const char* error = file.WriteArray(*parts.weights, 0, 0)) return error;
    }
    // Keeps the index inside parts.templates. The record has gone out with its own count by now,
    // so the caller must set curveTemplates to the number of templates it supplies, as
    // CopyFitSequence does.
    const int32_t templates = std::min<int32_t>(record.curveTemplates, kFitTemplateCount);
    for (int32_t i = 0; i < templates; ++i) {
        if (!parts.templates[i]) return FileErrorText(kFileUnknownObject);
        if (const char* error = WriteCurve(file, *parts.templates[i], 0, nullptr, true))
            return error;
    }
    if (record.hasDiagram) {
        if (!parts.diagram) return FileErrorText(kFileUnknownObject);
        if (const char* error = WriteDiagram(file, *parts.diagram, kDiagramBareId, nullptr))
            return error;
    }
    if (record.isUserModel) {
        // A null formula still writes a string list, because isUserModel makes the reader expect
        // one.
        const NewStr text = NewStr::NewStrCopy(parts.formula ? parts.formula : "");
        if (const char* error = file.WriteStringList(text, kFitFormulaId)) return error;
    }
    return nullptr;
}

namespace {

// The error of a formula that does not compile, kept beyond the model that
// reported it: the caller shows it after the sequence is gone.
const char* KeptFormulaError(const char* text) {
    // The text stays valid until the next formula error on the same thread; other threads have
    // their own copy.
    thread_local std::string kept;
    kept = text ? text : "";
    return kept.c_str();
}

// Each flag of the record announces the next records to step to. Without withData the arrays,
// curves and diagram are only stepped over and their types checked, while the model and its
// formula are still loaded. On an error, out may be partly filled.
const char* ReadSequenceRecords(xdfile& file, int32_t index, bool withData, FitSequence& out) {
    if (const char* error =
            file.ReadFixedBlob(index, kXdfCurveFit, &out.record, sizeof out.record, &out.recordId))
        return error;
    const uint32_t fitEntry = file.Current();
    FitModelRecord& r = out.record;
    // The record comes from the file as raw bytes, so the last byte of both texts is forced to 0
    // before anything reads them as strings.
    r.model.title[kFitRecordTitleSize - 1] = 0;
    r.model.labelFormat[kFitLabelFormatSize - 1] = 0;
    // The flags must be settled before the walk below, which trusts them to tell which records
    // follow.
    if (r.version == 0) {
        // The oldest records carry only the model part and its data-set index.
        r.isUserModel = r.hasWeights = r.curveTemplates = r.hasDiagram = 0;
        r.hasDataSet = r.model.dataSetRecord >= 0 ? 1 : 0;
        r.dataArrays = 2;
    }
    if (r.model.key != kFitRecordNoModel) {
        auto model = std::make_unique<FitModel>(nullptr);
        if (const char* error = model->LoadRecord(&r.model, kFitModelPartSize)) return error;
        out.model = std::move(model);
    }

    uint32_t cursor = fitEntry;
    // Only the first step starts at the fit entry and goes into it; later ones pass over the
    // object just handled. With the fit at entry 10 and a data set filling 11 to 13, the first
    // step lands on 11 and the next on 14.
    const auto step = [&](uint16_t type) {
        const char* error = StepTo(file, cursor, type, cursor == fitEntry);
        cursor = file.Current();
        return error;
    };

    out.hasData = r.hasDataSet != 0;
    if (out.hasData) {
        if (const char* error = step(kXdfDataSet)) return error;
        if (withData) {
            Slots slots;
            const int32_t kind = r.dataArrays == 2 ? -2 : -int32_t{kXdfGridKind};
            if (const char* error =
                    file.ReadDataSetArrays(-1, slots.a, kind, -1, out.dataName, nullptr))
                return error;
            // Checked ahead of the shape, so complex data get their own error text even when the
            // lengths differ too. The loop also covers the third slot, which TakeDouble never
            // sees.
            for (Arry* a : slots.a)
                if (a && a->Type() == kArryComplex) return kFitComplexData;
            // x and y are taken as pairs, so both must be present, one-dimensional and equally
            // long.
            if (!IsPlainVector(slots.a[0]) || !IsPlainVector(slots.a[1]) ||
                slots.a[0]->Count() != slots.a[1]->Count())
                return kFitUnsuitableFile;
            if (const char* error = TakeDouble(*slots.a[0], out.x)) return error;
            if (const char* error = TakeDouble(*slots.a[1], out.y)) return error;
            out.dataRead = true;
        }
    }
    if (r.hasWeights) {
        if (const char* error = step(kXdfArray)) return error;
        if (withData) {
            Arry* read = nullptr;
            if (const char* error = file.ReadArray(Ordinal(file, kXdfArray), &read, 0, -1))
                return error;
            // Ownership is taken at once, so the array is freed if TakeDouble refuses it or
            // throws.
            std::unique_ptr<Arry> owned(read);
            // The weights of points outside the fit range stay with them.
            if (const char* error = TakeDouble(*owned, out.weights, kArryWholeBlock)) return error;
            out.weightsRead = true;
        }
    }
    // The count is not clamped, because every stored template has to be stepped over to reach the
    // diagram or formula. With five stored and room for three, indexes 0 to 2 are read and 3 and 4
    // only passed.
    const int32_t templates = r.curveTemplates;
    for (int32_t i = 0; i < templates; ++i) {
        if (const char* error = step(kXdfCurveTemplate)) return error;
        if (!withData || i >= kFitTemplateCount) continue;
        std::unique_ptr<Curve> curve(Curve::ConstructEmpty(kDiagram2D));
        if (const char* error =
                ReadCurve(file, Ordinal(file, kXdfCurveTemplate), *curve, nullptr, true, true))
            return error;
        out.templates[i] = std::move(curve);
        out.templatesRead = i + 1;
    }
    if (r.hasDiagram) {
        if (const char* error = step(kXdfDiagram)) return error;
        if (withData) {
            DiagramPtr diagram = MakeDiagram(kDiagram2D);
            if (const char* error = ReadDiagram(file, Ordinal(file, kXdfDiagram), *diagram,
                                                kReadAxes, nullptr, true))
                return error;
            // The stored type is known only after reading; the diagram reaches out only if it is
            // two-dimensional.
            if (SettingsOf(*diagram).diagramType != kDiagram2D)
                return FileErrorText(kFileUnknownDataType);
            out.diagram = std::move(diagram);
        }
    }
    // Read without withData as well, since a user model cannot be used until its formula is
    // loaded.
    if (r.isUserModel) {
        if (const char* error = step(kXdfStringList)) return error;
        NewStr text;
        if (const char* error = file.ReadStringList(Ordinal(file, kXdfStringList), text))
            return error;
        out.formula = text.Text() ? text.Text() : "";
        if (out.model && out.model->Key() == kFitUser) {
            if (const char* error = out.model->LoadUserFormula(out.formula.c_str()))
                return KeptFormulaError(error);
        }
    } else if (out.model && out.model->Key() == kFitUser) {
        // A user model without its formula cannot compute anything.
        return FileErrorText(kFileUnknownObject);
    }
    // Puts the file back on the fit record after a successful read; an error return leaves the
    // cursor where the walk stopped.
    file.SetCurrent(fitEntry);
    return nullptr;
}

} // namespace

const char* ReadFitSequence(xdfile& file, int32_t index, bool withData, FitSequence& out) {
    // Array errors of damaged records (sizes, shapes) end the read with their
    // text like every other error of the file.
    try {
        // Turns exceptions into the error texts that the other failures return, so callers have
        // one kind of result to check.
        return ReadSequenceRecords(file, index, withData, out);
    } catch (const AnyError& e) {
        return ExceptionErrorText(e);
    } catch (const std::bad_alloc&) {
        return "Nicht ausreichend Speicher verfügbar!";
    }
}

const char* CopyFitSequence(xdfile& from, int32_t index, xdfile& to) {
    auto sequence = std::make_unique<FitSequence>();
    FitSequence& s = *sequence;
    // Everything is read before the first write, so a source that cannot be read leaves the target
    // file unchanged.
    if (const char* error = ReadFitSequence(from, index, true, s)) return error;
    // Templates beyond the three a window keeps are passed over by the reader.
    FitModelRecord& r = s.record;
    // The count must match the templates written after the record: a source with five gives 3
    // here, and the copy is then read back without looking for two more.
    r.curveTemplates = uint16_t(s.templatesRead);
    FitSequenceParts parts;
    // The parts only borrow from the sequence, which lives until the write returns. Pointers to
    // empty arrays do no harm, because the writer looks at a part only when its flag is set.
    parts.x = &s.x;
    parts.y = &s.y;
    parts.dataName = s.dataName;
    parts.weights = &s.weights;
    for (int32_t i = 0; i < kFitTemplateCount; ++i)
        parts.templates[i] = s.templates[i].get();
    parts.diagram = s.diagram.get();
    parts.formula = s.formula.c_str();
    return WriteFitSequence(to, r, parts, s.recordId);
}
