// The level-by-level walk over array descriptors.
#include "core/arrays/arry_nditer.h"

void ArryNdIter::Init(const Arry& array) {
    *this = ArryNdIter{};
    dims = array.Descriptors();
    numDesc = array.DescCount();
    realLevels = array.NumDims();
    level[0] = array.Data();
    int32_t k = 0;
    while (k < numDesc && dims[k].IsFixed()) {
        level[k + 1] = level[k] + dims[k].FixedOffset();
        ++k;
    }
    firstReal = k;
    current = k;
}

int32_t ArryNdIter::Descend(uint32_t i) {
    const ArryDim& d = dims[current];
    level[current + 1] = level[current] + (uint64_t(i) * d.step + d.start) * d.stride;
    ++current;
    while (current < numDesc && dims[current].IsFixed()) {
        level[current + 1] = level[current] + dims[current].FixedOffset();
        ++current;
    }
    ++depth;
    return current;
}

void ArryNdIter::Ascend() {
    if (current <= firstReal) return;
    --current;
    while (current > firstReal && dims[current].IsFixed())
        --current;
    --depth;
}

char* ArryNdIter::TrailingPtr(char* address) const {
    for (int32_t k = current + 1; k < numDesc; ++k) {
        if (dims[k].IsFixed()) address += dims[k].FixedOffset();
    }
    return address;
}

char* ArryNdIter::InnerStride(char* address, int64_t* stride) const {
    int64_t last = current < numDesc ? dims[current].stride : 0;
    for (int32_t k = current + 1; k < numDesc && dims[k].IsFixed(); ++k) {
        address += dims[k].FixedOffset();
        last = dims[k].stride;
    }
    if (stride) *stride = last;
    return address;
}

int32_t ArryNdIter::TrailingMatch(const ArryNdIter& operand) const {
    if (operand.realLevels > realLevels) return -1;
    int32_t skip = realLevels - operand.realLevels;
    int32_t j = 0;
    for (int32_t k = 0; k < numDesc; ++k) {
        if (dims[k].IsFixed()) continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        while (operand.dims[j].IsFixed())
            ++j;
        if (dims[k].count != operand.dims[j].count) return k + 1;
        ++j;
    }
    return 0;
}

bool ArryNdIter::PairAdvance(ArryNdIter& operand) {
    const int32_t inner = realLevels - 1; // real level left to the caller's loop
    const int32_t lead = realLevels - operand.realLevels;
    if (!started) {
        started = true;
        for (int32_t j = 0; j < inner; ++j) {
            index[j] = 0;
            Descend(0);
            if (j >= lead) {
                operand.index[j - lead] = 0;
                operand.Descend(0);
            }
        }
        return realLevels > 0;
    }
    for (int32_t j = inner - 1; j >= 0; --j) {
        Ascend();
        if (j >= lead) operand.Ascend();
        if (++index[j] < int32_t(dims[current].count)) {
            Descend(uint32_t(index[j]));
            if (j >= lead) {
                operand.index[j - lead] = index[j];
                operand.Descend(uint32_t(index[j]));
            }
            for (int32_t deeper = j + 1; deeper < inner; ++deeper) {
                index[deeper] = 0;
                Descend(0);
                if (deeper >= lead) {
                    operand.index[deeper - lead] = 0;
                    operand.Descend(0);
                }
            }
            return true;
        }
        index[j] = 0;
    }
    return false;
}

char* ArryNdIter::RowStart(int64_t* byteStep, int32_t* count) const {
    const ArryDim& d = dims[current];
    if (byteStep) *byteStep = d.ByteStep();
    if (count) *count = int32_t(d.count);
    return TrailingPtr(level[current] + uint64_t(d.start) * d.stride);
}
