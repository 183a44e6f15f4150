// One curve from the ranges a person marks in the office's window.
#include "plotwin/marked_curve.h"

#include "core/datasets/dset.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/sheet_split.h"
#include "datafiles/excelio/cell_questions_dialogs.h"
#include "datafiles/excelio/office_start_dialog.h"
#include "datafiles/excelio/sheet_exchange.h"
#include "datafiles/excelio/sheet_import.h"

#include <utility>
#include <vector>

namespace {

// Lets a person mark ranges in the office's window and makes one curve of what was read. The
// import fills a data set and its texts, then the shape of the data decides: a two-dimensional Z
// is split into columns and its first pair taken, while single vectors are taken over as they are,
// with an index for a missing abscissa. The arrays are moved out of the data set, not copied.
constexpr const char* kNoData = "Keine Daten gefunden!";

// The first pair of a marked block: its columns split as a person splits a
// block into curves, the first column the abscissa unless the block brought
// its own axes.
bool TakeBlock(const SheetImport& record, d2DSet& read, int32_t generated, MarkedCurve& curve) {
    SheetFieldTexts texts;
    record.CollectTexts(texts.headers, false);
    texts.acrossColumns = record.labelOrientation == 0;
    texts.sheet = record.sheetName;
    SheetSplitOptions columns;
    columns.choice = kSplitColumns;
    columns.flags = kSplitFirstIsAbscissa;
    // Only bit 0 counts: with 2 the block brought its own axes, with 3 it did not.
    const bool ownAxes = (generated & 1) == 0;
    std::vector<SheetSplitPart> parts = SplitSheetField(read.Z, !ownAxes, texts, columns);
    if (parts.empty()) return false;
    SheetSplitPart& first = parts.front();
    curve.y = std::move(first.y);
    // The ordinate must be in place before this test, because the block's Y column is accepted
    // only when it has as many values.
    if (ownAxes && read.Y.NumDims() == 1 && read.Y.Length() == curve.y.Length())
        curve.x = std::move(read.Y);
    else
        curve.x = std::move(first.x);
    bool named = false;
    for (const std::string& h : texts.headers)
        named = named || !h.empty();
    // When every header is empty, the name from the split is ignored and the curve keeps the one
    // it had.
    if (named) curve.name = first.name;
    return true;
}

} // namespace

int32_t MarkRangesInOffice(win::Window* owner, const char* fileName, int32_t mode,
                           SheetImport& record, d2DSet& read, std::string* error) {
    error->clear();
    if (!StartCalcOfficeWithProgress(owner, true)) return -1;
    record.dataSet = &read;
    record.textState = 0;
    DialogCellQuestions questions(owner);
    return ImportSheetRanges(&questions, fileName, record, mode, error);
}

const char* ImportMarkedCurve(win::Window* owner, const char* fileName, int32_t mode,
                              MarkedCurve& curve) {
    // Static because the returned pointer has to outlive the call; the next call overwrites the
    // text.
    static std::string error;
    SheetImport record;
    d2DSet read;
    const int32_t generated = MarkRangesInOffice(owner, fileName, mode, record, read, &error);
    if (generated < 0) return error.c_str();
    curve.sheet = record.sheetName;
    if (read.Z.NumDims() == 2) {
        if (!TakeBlock(record, read, generated, curve)) error = kNoData;
        return error.empty() ? nullptr : error.c_str();
    }
    curve.x = std::move(read.X);
    curve.y = std::move(read.Y);
    if (!read.noZ && read.Z.NumDims() == 1) curve.z = std::move(read.Z);
    // A single vector is the ordinate.
    if (curve.y.NumDims() == 0) curve.y = std::move(curve.x);
    if (curve.y.NumDims() != 1) {
        error = kNoData;
        return error.c_str();
    }
    if (curve.x.NumDims() == 0) {
        // Five values get the indices 0 to 4.
        curve.x.Construct1D(kArryDouble, curve.y.Length());
        curve.x.Ramp(0, curve.y.Length() - 1);
    }
    NewStr name;
    record.JoinTexts(name, " vs. ", true);
    if (!name.IsEmpty()) curve.name = name.Text();
    return nullptr;
}
