// A small chain of data sets for the interpreter's tests, reached through the
// data-access hooks the way the data-set library reaches its own chain.
#pragma once

#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"

#include <memory>
#include <vector>

struct FakeDataSet {
    Arry xyz[3];
    bool changed = false;
};

class FakeChain {
public:
    explicit FakeChain(int32_t n);
    ~FakeChain();
    FakeChain(const FakeChain&) = delete;
    FakeChain& operator=(const FakeChain&) = delete;

    DataSetAccess& Access() { return access; }
    int32_t Size() const { return int32_t(sets.size()); }
    FakeDataSet& Set(int32_t i) { return *sets[size_t(i)]; }
    d2DSet* Handle(int32_t i) { return reinterpret_cast<d2DSet*>(sets[size_t(i)].get()); }
    // Fills component c of set i with the values 0, 1, ... n-1 plus offset.
    void Fill(int32_t i, int32_t c, int32_t n, double offset);

private:
    std::vector<std::unique_ptr<FakeDataSet>> sets;
    DataSetAccess access;
};
