// Views of the typed array: sub-ranges, absolute ranges, collapsed (fixed)
// dimensions. They change descriptors only; the block stays shared.
#include "core/arrays/arry.h"

uint32_t Arry::RestrictDim(ArryDim& d, const ArryRange& range, bool absolute) {
    if (range.count == 0 || range.step == 0) {
        throw ArryError(ArryError::kBadSize, this, int32_t(range.count));
    }
    // A start beyond the view (or extent) is clamped to its last element; the
    // count is limited to what remains from there with the new step.
    const uint32_t available = absolute ? d.extent : d.count;
    const uint32_t s = range.start < available ? range.start : available - 1;
    const uint32_t unlimited = (available - s - 1) / range.step + 1;
    const uint64_t step = absolute ? uint64_t(range.step) : uint64_t(d.step) * range.step;
    d.start = absolute ? s : d.start + d.step * s;
    d.count = range.count < unlimited ? range.count : unlimited;
    // A step beyond 32 bits leaves a single element, whose address needs no step.
    d.step = step > UINT32_MAX ? UINT32_MAX : uint32_t(step);
    return unlimited;
}

uint32_t Arry::SubRangeN(uint32_t start, uint32_t count, uint32_t step, int32_t d) {
    return RestrictDim(RealDesc(d), ArryRange{start, count, step}, false);
}

uint32_t Arry::SetRangeN(uint32_t start, uint32_t count, uint32_t step, int32_t d) {
    return RestrictDim(RealDesc(d), ArryRange{start, count, step}, true);
}

void Arry::FullRange(int32_t d) {
    ArryDim& desc = RealDesc(d);
    desc.start = 0;
    desc.count = desc.extent;
    desc.step = 1;
}

void Arry::FullView() {
    for (int32_t i = 0; i < numDims; ++i)
        FullRange(i);
}

void Arry::FixDim(int32_t index, int32_t d) {
    ArryDim& desc = RealDesc(d);
    if (numDims < 2) throw ArryError(ArryError::kBadDimension, this, d);
    if (uint32_t(index) >= desc.count) throw ArryError(ArryError::kBadIndex, this, index);
    FixAt(desc, uint32_t(index));
}

void Arry::FixAt(ArryDim& desc, uint32_t index) {
    desc.Fix(index);
    --numDims;
}

void Arry::SetFixed(const int32_t* values, bool raw) {
    // Every value is checked before anything changes, so a refused call leaves the
    // view as it was; at least one real dimension must remain.
    if (raw) {
        int32_t remaining = 0;
        for (int32_t k = 0; k < descCount; ++k) {
            const ArryDim& d = dims[k];
            if (d.IsFixed()) {
                if (values[k] == -1) ++remaining;
                continue;
            }
            if (values[k] == -1) {
                ++remaining;
            } else if (uint32_t(values[k]) >= d.count) {
                throw ArryError(ArryError::kBadIndex, this, values[k]);
            }
        }
        if (remaining == 0) throw ArryError(ArryError::kBadDimension, this, 0);
        for (int32_t k = 0; k < descCount; ++k) {
            ArryDim& d = dims[k];
            if (d.IsFixed()) {
                if (values[k] == -1) {
                    d.fixed = 0;
                    ++numDims;
                }
            } else if (values[k] != -1) {
                FixAt(d, uint32_t(values[k]));
            }
        }
        return;
    }
    int32_t remaining = numDims;
    for (int32_t i = numDims - 1; i >= 0; --i) {
        if (values[i] == -1) continue;
        if (remaining < 2) throw ArryError(ArryError::kBadDimension, this, i);
        if (uint32_t(values[i]) >= DimAt(i).count)
            throw ArryError(ArryError::kBadIndex, this, values[i]);
        --remaining;
    }
    for (int32_t i = numDims - 1; i >= 0; --i) {
        if (values[i] != -1) FixDim(values[i], i);
    }
}

ArryDim& Arry::DescAt(int32_t i, bool raw) {
    if (raw) {
        if (i < 0 || i >= descCount) throw ArryError(ArryError::kBadDimension, this, i);
        return dims[i];
    }
    if (i < 0 || i > numDims) throw ArryError(ArryError::kBadDimension, this, i);
    // The descriptor that follows the first i real ones.
    const int32_t position = i == 0 ? 0 : RealDescIndex(i - 1) + 1;
    if (position >= descCount) throw ArryError(ArryError::kBadDimension, this, i);
    return dims[position];
}

const ArryDim& Arry::DescAt(int32_t i, bool raw) const {
    return const_cast<Arry*>(this)->DescAt(i, raw);
}

void Arry::UnfixAll() {
    for (int32_t k = 0; k < descCount; ++k)
        dims[k].fixed = 0;
    numDims = int8_t(descCount);
}
