// The import target, the record that travels through an import, and the two
// services every importer stores through: choosing the data set that receives the
// data and assigning the imported X, Y and Z arrays to it. The client's data sets,
// dialogs and windows are reached through ImportHost, which the client implements.
#pragma once

#include "core/strings/new_str.h"

#include <cstdint>

class Arry;
class DSetList;

// Option bit: overwrite the data of an existing data set instead of inserting one.
inline constexpr int32_t kImportOverwrite = 8;

struct ImportTarget {
    // The default option word; the last choice in the target dialog.
    void Init(const char* name);

    int32_t index = -1; // data set to fill next; -1 not chosen yet, -2 cancelled
    int32_t count = 0;  // data sets created by this import
    int32_t options = 0;
    uint32_t flags = 0;
    NewStr fileName;
    NewStr error;
};

// What the importers need of the client: its chain of data sets, the target
// dialog, the question and error boxes and the notices to the windows.
class ImportHost {
public:
    virtual ~ImportHost() = default;
    virtual int32_t DataSetCount() = 0;
    // Null for an index without a data set.
    virtual DSetList* DataSetAt(int32_t index) = 0;
    // Appends empty data sets until `index` exists; false when that fails.
    virtual bool EnsureDataSet(int32_t index) = 0;
    // Inserts an empty data set at `index`; false when that fails.
    virtual bool FreeDataSetAt(int32_t index) = 0;
    // The index the target dialog starts at when no index was requested.
    virtual int32_t CurrentTarget() = 0;
    // The index dialog "Datensatzauswahl": `number` (1-based, 1 to max) and the
    // overwrite check box in and out; false when cancelled.
    virtual bool AskTargetIndex(int32_t& number, int32_t max, bool& overwrite) = 0;
    // A question with Yes, No and Cancel; IDYES, IDNO or IDCANCEL.
    virtual int32_t AskYesNoCancel(const char* heading, const char* text) = 0;
    virtual void ShowError(const char* text) = 0;
    // The report of an exception while arrays were assigned.
    virtual void DataSetCreationError(const char* text) = 0;
    virtual void RefreshDataSetViews(int32_t index) = 0;
    // The data set's change flag becomes `changed`.
    virtual void MarkDataSet(int32_t index, bool changed) = 0;
    // The project counts as modified and all windows learn of the change.
    virtual void PropagateDataSet(int32_t index, int32_t mode) = 0;
    // The name and the source text of a data set.
    virtual void SetDataSetTexts(int32_t index, const char* name, const char* source) = 0;
};

// The default option word kept for later imports (only the overwrite bit).
int32_t& DefaultImportOptions();

// The index of the data set that receives imported data, or a negative number when
// the user cancelled or no data set could be made. A requested index beyond the
// end creates the missing empty data sets; an index above 0 whose data set holds
// arrays gets a new data set inserted unless `options` has the overwrite bit; a
// negative index asks with the target dialog, whose answer updates `options` and
// the default option word.
int32_t SelectTargetDataSet(ImportHost& host, int32_t index, int32_t* options);

// Stores imported arrays (each may be null) into the target's data set; the
// settled index is stored back into the target. With mode >= 2 data set
// mode / 2 - 1 lends X and Y for the axes the import does not supply; an odd mode
// copies with flags 2. With `ask`, the fields the new data will not replace are
// named in one question: Cancel ends with false and nothing changed, No keeps
// them, Yes empties them. True on success.
bool AssignImportedDataSet(ImportHost& host, ImportTarget& target, const Arry* x, const Arry* y,
                           const Arry* z, int32_t mode, bool change, bool ask, int32_t* options);

// Before data without Z go into a data set that has a Z array: asks whether to
// delete it. False only for Cancel.
bool AskDeleteZArray(ImportHost& host, int32_t index, bool change);
