// The interpreter's access to the client's data sets and to argument data sets.
#include "cmdlang/data_set_access.h"

#include "cmdlang/cmd_context.h"
#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/errors/any_error.h"

#include <cstddef>

// Gives the interpreter one view of two groups of data sets, the client's linked chain and the
// sets passed to a script. Both are addressed by 0-based position, and one index passed to
// FlagModified is tried in both groups. Changes to the chain set the modified field, while changes
// to arguments set a byte in flags, which runs parallel to arguments. GetDataSet looks in the
// chain alone and turns a missing one or a bad index into a MathError.
Arry* DataSetField(d2DSet* set, int32_t component) {
    if (!set) return nullptr;
    switch (component) {
    case 0:
        return &set->X;
    case 1:
        return &set->Y;
    case 2:
        return &set->Z;
    default:
        return nullptr;
    }
}

void DataSetAccess::Init() {
    chain = nullptr;
    modified = false;
    arguments.clear();
    names = nullptr;
    columns = 0;
    flags.clear();
    scratch.Free();
}

void DataSetAccess::SetDataSets(DSetChain* dataSets) {
    chain = dataSets;
    arguments.clear();
    names = nullptr;
    columns = 0;
    flags.clear();
    scratch.Free();
}

void DataSetAccess::SetArrays(int32_t n, d2DSet* const* sets, int32_t c,
                              const char* const* argumentNames) {
    arguments.clear();
    flags.clear();
    names = argumentNames;
    // The clamp keeps columns within the components that DataSetField knows: 0 becomes 1 and 7
    // becomes 3. It happens before the early return, so columns is set even without argument sets.
    columns = c < 1 ? 1 : (c > 3 ? 3 : c);
    if (n <= 0 || !sets) return;
    arguments.assign(sets, sets + n);
    flags.assign(size_t(n), 0);
}

int32_t DataSetAccess::Count() const {
    if (!chain) return 0;
    int32_t n = 0;
    // The nodes are counted anew on each call, and IsValidIndex calls this too, so a loop should
    // fetch the count once.
    for (const DSetList* node = chain->firstNode; node && n < INT32_MAX; node = node->next)
        ++n;
    return n;
}

bool DataSetAccess::IsValidIndex(int32_t i) const {
    return i >= 0 && i < Count();
}

d2DSet* DataSetAccess::At(int32_t i) const {
    if (!chain || i < 0) return nullptr;
    return chain->At(i);
}

const char* DataSetAccess::ArgumentName(int32_t set, int32_t column) const {
    if (!names || !HasArgument(set) || column < 0 || column >= columns) return nullptr;
    // With two columns, the name of set 1, column 0 is names[2].
    return names[set * columns + column];
}

void DataSetAccess::FlagModified(int32_t i) {
    if (chain && chain->FlagShared(i, false)) modified = true;
    if (HasArgument(i)) flags[i] = 1;
}

void DataSetAccess::FlagArrayModified(const Arry* array) {
    if (!array) return;
    // A view sharing a data set's block changes that data set as well.
    if (chain && chain->FlagArray(array, true)) modified = true;
    // Without data the comparison below is limited to the array's own address; otherwise two empty
    // arrays with null data would pass as the same block.
    const bool shared = array->Data() && array->IsShared();
    for (int32_t i = 0; i < ArgumentCount(); ++i) {
        for (int32_t k = 0; k < columns; ++k) {
            const Arry* field = DataSetField(arguments[i], k);
            if (field == array || (shared && field && field->Data() == array->Data())) flags[i] = 1;
        }
    }
}

void DataSetAccess::ClearModified() {
    modified = false;
    for (uint8_t& f : flags)
        f = 0;
    if (!chain) return;
    for (DSetList* node = chain->firstNode; node; node = node->next)
        node->SetFlag(false, DSetList::kModified);
}

void DataSetAccess::ChangesPosted() {
    modified = false;
    for (uint8_t& f : flags)
        f = 0;
}

DataSetAccess* GetGlobalDataSetAccess() {
    // Created on the first call and kept until the program ends, so callers may hold the pointer.
    static DataSetAccess global;
    return &global;
}

d2DSet* GetDataSet(int32_t i) {
    DataSetAccess* access = CurrentAccess();
    if (!access || !access->DataSets())
        throw MathError("In diesem Kontext kann nicht auf Datensätze zugegriffen werden!");
    d2DSet* set = access->At(i);
    if (!set) throw MathError("Ungültiger Datensatzindex!");
    return set;
}
