// A small chain of real data sets for the interpreter's tests: list nodes owned
// by the test, a cursor over them and a data access bound to that cursor.
#pragma once

#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/datasets/dset.h"

#include <memory>
#include <vector>

class FakeChain {
public:
    explicit FakeChain(int32_t n);
    FakeChain(const FakeChain&) = delete;
    FakeChain& operator=(const FakeChain&) = delete;

    DataSetAccess& Access() { return access; }
    DSetChain& Chain() { return chain; }
    int32_t Size() const { return int32_t(sets.size()); }
    DSetList& Set(int32_t i) { return *sets[size_t(i)]; }
    d2DSet* Handle(int32_t i) { return sets[size_t(i)].get(); }
    // Component c (0 X, 1 Y, 2 Z) of set i.
    Arry& Field(int32_t i, int32_t c) { return *DataSetField(Handle(i), c); }
    // The modified flag of set i.
    bool Changed(int32_t i) const { return (sets[size_t(i)]->flags & DSetList::kModified) != 0; }
    // Fills component c of set i with the values 0, 1, ... n-1 plus offset.
    void Fill(int32_t i, int32_t c, int32_t n, double offset);

private:
    std::vector<std::unique_ptr<DSetList>> sets;
    DSetChain chain;
    DataSetAccess access;
};
