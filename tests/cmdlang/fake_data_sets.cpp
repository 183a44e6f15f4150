// The fake data-set chain.
#include "fake_data_sets.h"

namespace {

FakeChain* AsChain(const DataChain* chain) {
    return reinterpret_cast<FakeChain*>(const_cast<DataChain*>(chain));
}

}  // namespace

FakeChain::FakeChain(int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        sets.push_back(std::make_unique<FakeDataSet>());
    DataSetHooks hooks;
    hooks.count = [](const DataChain* chain) { return AsChain(chain)->Size(); };
    hooks.at = [](DataChain* chain, int32_t i) { return AsChain(chain)->Handle(i); };
    hooks.field = [](d2DSet* set, int32_t c) -> Arry* {
        if (!set || c < 0 || c > 2) return nullptr;
        return &reinterpret_cast<FakeDataSet*>(set)->xyz[c];
    };
    hooks.setChanged = [](DataChain* chain, int32_t i, bool on) { AsChain(chain)->Set(i).changed = on; };
    SetDataSetHooks(hooks);
    access.SetDataSets(reinterpret_cast<DataChain*>(this));
}

FakeChain::~FakeChain() {
    SetDataSetHooks(DataSetHooks{});
}

void FakeChain::Fill(int32_t i, int32_t c, int32_t n, double offset) {
    Arry& a = Set(i).xyz[c];
    a.Construct1D(kArryDouble, n);
    for (int32_t k = 0; k < n; ++k)
        a.At1D<double>(k) = k + offset;
}
