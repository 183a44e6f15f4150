// The test chain of data sets.
#include "fake_data_sets.h"

// Links the nodes before cursor and access are bound to the first; without nodes the chain starts
// at null.
FakeChain::FakeChain(int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        sets.push_back(std::make_unique<DSetList>());
    for (int32_t i = 0; i + 1 < n; ++i)
        sets[size_t(i)]->next = sets[size_t(i) + 1].get();
    chain = DSetChain(n > 0 ? sets[0].get() : nullptr);
    access.SetDataSets(&chain);
}

// Replaces the component's previous contents; n = 3 with offset 5 gives 5, 6, 7.
void FakeChain::Fill(int32_t i, int32_t c, int32_t n, double offset) {
    Arry& a = Field(i, c);
    a.Construct1D(kArryDouble, n);
    for (int32_t k = 0; k < n; ++k)
        a.At1D<double>(k) = k + offset;
}
