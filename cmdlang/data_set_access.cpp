// The interpreter's access to the client's data sets and to argument data sets.
#include "cmdlang/data_set_access.h"

#include "cmdlang/cmd_context.h"
#include "core/errors/any_error.h"

#include <cstddef>

namespace {

DataSetHooks gHooks;

}  // namespace

void SetDataSetHooks(const DataSetHooks& hooks) {
    gHooks = hooks;
}

const DataSetHooks& GetDataSetHooks() {
    return gHooks;
}

Arry* DataSetField(d2DSet* set, int32_t component) {
    if (!set || !gHooks.field || component < 0 || component > 2) return nullptr;
    return gHooks.field(set, component);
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

void DataSetAccess::SetDataSets(DataChain* dataSets) {
    chain = dataSets;
    arguments.clear();
    names = nullptr;
    columns = 0;
    flags.clear();
    scratch.Free();
}

void DataSetAccess::SetArrays(int32_t n, d2DSet* const* sets, int32_t c, const char* const* argumentNames) {
    arguments.clear();
    flags.clear();
    names = argumentNames;
    columns = c < 1 ? 1 : (c > 3 ? 3 : c);
    if (n <= 0 || !sets) return;
    arguments.assign(sets, sets + n);
    flags.assign(size_t(n), 0);
}

int32_t DataSetAccess::Count() const {
    if (!chain || !gHooks.count) return 0;
    return gHooks.count(chain);
}

bool DataSetAccess::IsValidIndex(int32_t i) const {
    return i >= 0 && i < Count();
}

d2DSet* DataSetAccess::At(int32_t i) const {
    if (!IsValidIndex(i) || !gHooks.at) return nullptr;
    return gHooks.at(chain, i);
}

const char* DataSetAccess::ArgumentName(int32_t set, int32_t column) const {
    if (!names || !HasArgument(set) || column < 0 || column >= columns) return nullptr;
    return names[set * columns + column];
}

void DataSetAccess::FlagModified(int32_t i) {
    if (IsValidIndex(i)) {
        if (gHooks.setChanged) gHooks.setChanged(chain, i, true);
        modified = true;
    }
    if (HasArgument(i)) flags[i] = 1;
}

void DataSetAccess::FlagArrayModified(const Arry* array) {
    if (!array) return;
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) {
        d2DSet* set = At(i);
        for (int32_t k = 0; k < 3; ++k) {
            if (DataSetField(set, k) == array) {
                if (gHooks.setChanged) gHooks.setChanged(chain, i, true);
                modified = true;
            }
        }
    }
    for (int32_t i = 0; i < ArgumentCount(); ++i) {
        for (int32_t k = 0; k < columns; ++k) {
            if (DataSetField(arguments[i], k) == array) flags[i] = 1;
        }
    }
}

void DataSetAccess::ClearModified() {
    modified = false;
    for (uint8_t& f : flags)
        f = 0;
    const int32_t n = Count();
    if (gHooks.setChanged) {
        for (int32_t i = 0; i < n; ++i)
            gHooks.setChanged(chain, i, false);
    }
}

DataSetAccess* GetGlobalDataSetAccess() {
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
