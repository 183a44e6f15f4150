// Choosing the target data set of an import and assigning the imported arrays.
#include "datafiles/import_target.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/errors/any_error.h"
#include "platform/base/win_constants.h"

#include <cstdio>

namespace {

constexpr const char* kCannotCreate = "Kann Datensatz nicht erzeugen!";
constexpr const char* kAssignHeading = "Datensatz zuweisen:";
// The extra rows the target dialog offers beyond the last data set.
constexpr int32_t kTargetRoom = 3000;

// A null pointer, an array without a buffer and one without dimensions all count as empty. The
// choice of the target and the assignment both rest on this test.
bool HoldsData(const Arry* array) {
    return array && array->Data() && array->NumDims() > 0;
}

bool HoldsAnyArray(const DSetList* set) {
    return set && (HoldsData(&set->X) || HoldsData(&set->Y) || HoldsData(&set->Z));
}

// The choice goes into the word kept for later imports even when the caller passes no options. The
// other bits of both words stay as they are.
void SetOverwrite(int32_t* options, bool overwrite) {
    int32_t& remembered = DefaultImportOptions();
    remembered = overwrite ? (remembered | kImportOverwrite) : (remembered & ~kImportOverwrite);
    if (!options) return;
    *options = overwrite ? (*options | kImportOverwrite) : (*options & ~kImportOverwrite);
}

} // namespace

// One word for the whole process, returned by reference so that `SetOverwrite` can change it and
// `ImportTarget::Init` can start from it.
int32_t& DefaultImportOptions() {
    static int32_t options = 0;
    return options;
}

void ImportTarget::Init(const char* name) {
    index = -1;
    count = 0;
    options = DefaultImportOptions();
    flags = 0;
    fileName.Assign(name ? name : "");
    error.Assign("");
}

int32_t SelectTargetDataSet(ImportHost& host, int32_t index, int32_t* options) {
    const bool overwrite = options && (*options & kImportOverwrite);
    int32_t start = -1; // the dialog's first data set; -1 the client's current target
    // A requested index that can be served returns without a dialog; after a failure the loop
    // below asks instead. An index equal to the count is the first one missing and is created
    // here.
    if (index >= 0) {
        if (index >= host.DataSetCount()) {
            if (host.EnsureDataSet(index)) return index;
            host.ShowError(kCannotCreate);
            start = 0;
        } else if (index > 0 && !overwrite && HoldsAnyArray(host.DataSetAt(index))) {
            // Index 0 does not come here: requested directly, it is returned even when it holds
            // arrays. Chosen in the dialog below, it is treated like the others.
            if (host.FreeDataSetAt(index)) return index;
            host.ShowError(kCannotCreate);
        } else {
            return index;
        }
    }
    for (;;) {
        // Read anew in each round, because the attempts to create or insert a data set can change
        // the count.
        const int32_t count = host.DataSetCount();
        // The dialog counts from 1: a current target of 4 is offered as 5, and a `start` of 0 as
        // 1.
        int32_t number = (start >= 0 ? start : host.CurrentTarget()) + 1;
        // With options given, the box shows the answer of the previous round, since `SetOverwrite`
        // has stored it there. Without them it starts cleared each time.
        bool choice = options ? (*options & kImportOverwrite) != 0 : overwrite;
        // Cancelling returns before the choice is stored, so the remembered option does not
        // change.
        if (!host.AskTargetIndex(number, count + kTargetRoom, choice)) return -2;
        SetOverwrite(options, choice);
        const int32_t chosen = number - 1;
        if (chosen < 0) return -2;
        if (chosen >= count) {
            if (host.EnsureDataSet(chosen)) return chosen;
            host.ShowError(kCannotCreate);
            start = 0;
            continue;
        }
        if (!choice && HoldsAnyArray(host.DataSetAt(chosen))) {
            if (host.FreeDataSetAt(chosen)) return chosen;
            host.ShowError(kCannotCreate);
            start = -1;
            continue;
        }
        return chosen;
    }
}

bool AssignImportedDataSet(ImportHost& host, ImportTarget& target, const Arry* x, const Arry* y,
                           const Arry* z, int32_t mode, bool change, bool ask, int32_t* options) {
    try {
        const int32_t index = SelectTargetDataSet(host, target.index, options);
        // Stored before the test, so that the caller finds -2 in the target after a cancelled
        // dialog.
        target.index = index;
        if (index < 0) return false;
        DSetList* set = host.DataSetAt(index);
        if (!set) throw AnyError("Kann Datensatz nicht erzeugen!");
        // Modes 2 and 3 name data set 0, modes 4 and 5 data set 1. Without such a data set
        // `reference` is null and nothing is lent.
        const DSetList* reference = mode >= 2 ? host.DataSetAt(mode / 2 - 1) : nullptr;

        // Which field stays unreplaced: given without data, or not given and not
        // lent by the reference data set.
        const bool keepX = x ? !HoldsData(x) : !((y || z) && reference);
        // Y is lent only to an imported Z, while X is lent to an imported Y or Z. An import of Z
        // alone can thus borrow both.
        const bool keepY = y ? !HoldsData(y) : !(z && reference);
        const bool keepZ = !HoldsData(z);
        bool agreed = false;
        if (ask) {
            // Only fields that hold data in the target are worth a question; an empty one loses
            // nothing.
            const bool fields[3] = {keepX && HoldsData(&set->X), keepY && HoldsData(&set->Y),
                                    keepZ && HoldsData(&set->Z)};
            NewStr question;
            int32_t named = 0;
            for (int32_t i = 0; i < 3; ++i) {
                if (!fields[i]) continue;
                char part[24];
                // The parts join to "Das X- und das Y-Feld von Datensatz 3 sind ...", the later
                // ones bringing the hyphen for the name before them.
                std::snprintf(part, sizeof part, named == 0 ? "Das %c" : "- und das %c", 'X' + i);
                question.Append(part);
                ++named;
            }
            if (named > 0) {
                char part[48];
                std::snprintf(part, sizeof part, "-Feld von Datensatz %d ", index + 1);
                question.Append(part);
                question.Append(
                    named == 1
                        ? "ist im neuen Datensatz nicht vorhanden!\nSoll dieses Feld gelöscht "
                          "werden?"
                        : "sind im neuen Datensatz nicht vorhanden!\nSollen diese Felder gelöscht "
                          "werden?");
                // Asked before the first array is touched, so Cancel can still leave them all as
                // they were. Without `ask`, `agreed` stays false and unreplaced fields are kept.
                const int32_t answer = host.AskYesNoCancel(kAssignHeading, question.Text());
                if (answer == win::IDCANCEL) return false;
                agreed = answer == win::IDYES;
            }
        }

        host.RefreshDataSetViews(index);
        const int32_t copyFlags = (mode & 1) ? 2 : 0;
        const Arry* given[3] = {x, y, z};
        Arry* fields[3] = {&set->X, &set->Y, &set->Z};
        const bool lend[3] = {!x && (y || z) && reference, !y && z && reference, false};
        bool deleted = false;
        for (int32_t i = 0; i < 3; ++i) {
            // The order decides: imported data first, then a lent axis, and only then the emptying
            // agreed to. An array given without data is not copied.
            if (HoldsData(given[i])) {
                fields[i]->Copy(*given[i], copyFlags);
                if (i == 2) set->noZ = 0;
            } else if (lend[i]) {
                fields[i]->Copy(i == 0 ? reference->X : reference->Y, 4);
            } else if (agreed && HoldsData(fields[i])) {
                fields[i]->Reset();
                deleted = true;
            }
        }
        if (deleted || change) host.MarkDataSet(index, change);
        host.PropagateDataSet(index, 1);
        return true;
    } catch (const AnyError& e) {
        // Fields copied before the exception keep their new contents, and `target.index` keeps the
        // chosen data set.
        host.DataSetCreationError(e.Message());
        return false;
    }
}

bool AskDeleteZArray(ImportHost& host, int32_t index, bool change) {
    DSetList* set = host.DataSetAt(index);
    if (!set || !HoldsData(&set->Z)) {
        host.MarkDataSet(index, change);
        return true;
    }
    char question[80];
    std::snprintf(question, sizeof question, "Bestehendes Z-Array von Datensatz %d löschen?",
                  index + 1);
    const int32_t answer = host.AskYesNoCancel(kAssignHeading, question);
    if (answer == win::IDCANCEL) return false;
    if (answer == win::IDYES) {
        set->Z.Reset();
        host.MarkDataSet(index, change);
    } else if (change) {
        // After No the Z array stays. The change flag is set if the caller announced a change and
        // is otherwise left alone.
        host.MarkDataSet(index, true);
    }
    return true;
}
