// The client's workbooks of data sets: their import and export through the
// office program.
#include "shell/client/dset_files.h"

#include "core/strings/new_str.h"
#include "datafiles/dialogs/sheet_split.h"
#include "datafiles/excelio/cell_questions_dialogs.h"
#include "datafiles/excelio/office_start_dialog.h"
#include "datafiles/excelio/sheet_exchange.h"
#include "datafiles/excelio/sheet_import.h"
#include "shell/client/dset_files_p.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"

#include <string>
#include <vector>

using namespace win;

// Exchanges data sets with workbooks through the office program. The import starts the office,
// lets ImportSheetRanges fill a local data set, and stores that either as one set or, for a
// two-dimensional Z block, as the parts that SplitSheetField makes of it; both ways go through
// TextSeries. The export gathers one record of texts and a set pointer per list entry and hands
// them all over in a single call.
const char* DsetFiles::ImportSpreadsheet(ImportTarget& target) {
    // Static because the caller gets a pointer into this string; the text holds until the next
    // call clears it.
    static std::string error;
    error.clear();
    // The workbook opens in the office's window, where the person marks the
    // ranges one after the other.
    SheetImport record;
    d2DSet read;
    // The record only points at `read`, so the ranges arrive there and `read` has to outlive the
    // call that fills it.
    record.dataSet = &read;
    record.textState = 0;
    DialogCellQuestions questions(&client_);
    // The office starts in the background (if its file dialog did not start it
    // already) while the windows stay painted.
    if (!StartCalcOfficeWithProgress(&client_, true)) {
        target.index = -2;
        return "";
    }
    const int32_t generated =
        ImportSheetRanges(&questions, target.fileName.Text(), record, 0, &error);
    if (generated < 0) {
        target.index = -2;
        return error.c_str();
    }
    AddRecentFile(target.fileName.Text());
    // Turns an empty array into null, the form in which the store takes a missing axis.
    const auto given = [](const Arry& a) { return a.NumDims() ? &a : nullptr; };
    TextSeries series(*this, client_, target);
    if (generated == 0 || read.Z.NumDims() != 2) {
        // The ranges form one data set as they were marked.
        if (!series.Store(given(read.X), given(read.Y), read.noZ ? nullptr : given(read.Z), false,
                          0))
            return "";
        NewStr name;
        record.JoinTexts(name, " vs. ", true);
        if (name.IsEmpty()) name.Assign("Excel-Import");
        NameImportedDataSet(target, name.Text(), record.sheetName.c_str(), true);
        return nullptr;
    }
    // A block: the person chooses how its field becomes data sets.
    const Arry& z = read.Z;
    SheetSplitOptions split = RememberedSheetSplit();
    if (!AskSheetSplit(&client_, z.DimSize(0), z.DimSize(1), (generated & 1) != 0, split)) {
        target.index = -2;
        return "";
    }
    SheetFieldTexts texts;
    record.CollectTexts(texts.headers, false);
    texts.acrossColumns = record.labelOrientation == 0;
    texts.sheet = record.sheetName;
    // With this flag each part keeps its own X. Without it the later parts get a copy of the first
    // part's X, while Y is always stored from the part itself.
    const uint8_t own = (split.flags & kSplitOwnAbscissa) ? kTextOwnAbscissa : 0;
    for (SheetSplitPart& part :
         SplitSheetField(z, (generated & 1) != 0, texts, split, &read.X, &read.Y)) {
        // A part that cannot be stored ends the loop; the parts before it stay in their sets.
        if (!series.Store(given(part.x), given(part.y), given(part.z), false, own)) return "";
        NameImportedDataSet(target, part.name.c_str(), part.extra.c_str(), part.withFile);
    }
    return nullptr;
}

// Exports the list to one workbook, new or appended to by the mode chosen in the file dialog. The
// override name is cleared on each way out, so it cannot carry over to a later file selection.
bool DsetFiles::ExportDataSetsExcel(uint32_t selectFlags, const std::vector<int32_t>& list) {
    importData.SetDefaultExtension("xls");
    importData.SetFilterIndex(4);
    importData.StripForeignExtension();
    if (!importData.Select(selectFlags, "Datensätze als Excel Arbeitsmappe exportieren (*.xls)")) {
        importData.SetOverrideName(nullptr);
        return false;
    }
    const std::string name = importData.GetName();
    const bool append = (importData.SelectFlags() & kSelectModeMask) == kSaveModeAppend;
    std::vector<SheetImport> records(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        VelquoData* set = client_.At(list[i]);
        // A missing set leaves its record without texts, so records and list keep the same
        // positions.
        if (!set) continue;
        // Numbers shown to the user count from 1: index 0 becomes "Datensatz1".
        records[i].AppendText(("Datensatz" + std::to_string(list[i] + 1)).c_str());
        records[i].AppendText(set->Name());
        records[i].AppendText(set->Source().c_str());
        records[i].dataSet = set;
    }
    std::string error;
    const bool ok =
        ExportToSpreadsheet(name.c_str(), append, records.data(), int32_t(records.size()), &error);
    // The sets' sources are recorded only once the workbook was written.
    if (ok)
        RecordExportSources(list, name.c_str());
    else
        importData.ShowError(error.c_str());
    importData.SetOverrideName(nullptr);
    return ok;
}
