// DataSetAccess, the record through which the interpreter reaches the client's
// chain of data sets and the data sets handed to a script as arguments.
#pragma once

#include "core/strings/new_str.h"

#include <cstdint>
#include <vector>

class Arry;
class d2DSet;
class DSetChain; // the client's chain of data sets (its nodes carry the change flag)

class DataSetAccess {
public:
    DataSetAccess() = default;
    DataSetAccess(const DataSetAccess&) = delete;
    DataSetAccess& operator=(const DataSetAccess&) = delete;

    // All fields empty.
    void Init();
    // Sets the chain; clears the argument sets, their flags and the scratch text.
    void SetDataSets(DSetChain* chain);
    // n argument sets with c arrays each (1 to 3: X, Y, Z) and their names,
    // row-major by set and column (null: the default names). Allocates n flags.
    void SetArrays(int32_t n, d2DSet* const* sets, int32_t columns, const char* const* names);

    DSetChain* DataSets() const { return chain; }
    bool IsValidIndex(int32_t i) const;
    d2DSet* At(int32_t i) const;
    int32_t Count() const;

    int32_t ArgumentCount() const { return int32_t(arguments.size()); }
    int32_t Columns() const { return columns; }
    bool HasArgument(int32_t i) const { return i >= 0 && i < ArgumentCount(); }
    d2DSet* ArgumentSet(int32_t i) const { return HasArgument(i) ? arguments[i] : nullptr; }
    // The caller's name of an argument array, null when none was given.
    const char* ArgumentName(int32_t set, int32_t column) const;
    // 1 when the script modified argument set i.
    bool ArgumentModified(int32_t i) const { return HasArgument(i) && flags[i] != 0; }

    // Flags data set i of the chain (and argument set i) as changed.
    void FlagModified(int32_t i);
    // Flags the data sets of the chain and the argument sets that hold the array.
    void FlagArrayModified(const Arry* array);
    // Resets the argument flags, the modified field and the chain's change flags.
    void ClearModified();
    // The changes flagged so far were posted to the windows: the argument flags
    // and the modified field reset, so that the next notice names only newer
    // changes. The chain's change flags stay: the client reads them when the
    // notice arrives and clears them itself.
    void ChangesPosted();
    bool Modified() const { return modified; }

private:
    DSetChain* chain = nullptr;
    bool modified = false;
    std::vector<d2DSet*> arguments;
    const char* const* names = nullptr;
    int32_t columns = 0;
    std::vector<uint8_t> flags;
    NewStr scratch;
};

// The access of the number fields, data labels and dialogs.
DataSetAccess* GetGlobalDataSetAccess();

// The data set at 0-based position i of the current context's access; throws
// "In diesem Kontext kann nicht auf Datensätze zugegriffen werden!" without access
// or chain, "Ungültiger Datensatzindex!" when the position does not exist.
d2DSet* GetDataSet(int32_t i);
// The X, Y or Z array (component 0 to 2) of a data set; null for no set or
// another component.
Arry* DataSetField(d2DSet* set, int32_t component);
