// Copies and shares of arrays: AssignFrom with its flags and the operations on it.
#include "core/arrays/arry.h"

#include "core/arrays/arry_op.h"

void Arry::AssignFrom(const Arry& source, int32_t flags) {
    const bool part = (flags & kArryComplexPart) != 0;
    // A part of a complex array is read as doubles of half its element size;
    // anything else would view beyond the block or read the wrong bytes.
    if (part && source.dims && source.type != kArryComplex) {
        throw ArryError(ArryError::kBadType, this, source.type);
    }
    if (flags & kArryShare) {
        if (part && kArryElemSize[type] != kArryElemSize[kArryDouble]) {
            throw ArryError(ArryError::kBadType, this, type);
        }
        const int8_t newType = part ? type : source.type;
        Reset();
        type = newType;
        if (!source.dims) return;
        AllocDescriptors(source.descCount);
        for (int32_t k = 0; k < descCount; ++k)
            dims[k] = source.dims[k];
        numDims = source.numDims;
        ArryBuf::AddRef(data, source.data);
        if (flags & kArryFullView) {
            for (int32_t k = 0; k < descCount; ++k) {
                dims[k].start = 0;
                dims[k].count = dims[k].extent;
                dims[k].step = 1;
                dims[k].fixed = 0;
            }
            numDims = int8_t(descCount);
        }
        if (part) {
            ArryDim& last = dims[descCount - 1];
            last.extent *= 2;
            last.stride /= 2;
            last.start *= 2;
            last.step *= 2;
            if (flags & kArryImaginary) {
                last.start += 1;
                if (last.IsFixed()) last.fixed += last.stride;
            }
        }
        return;
    }

    if (!source.dims) throw ArryError(ArryError::kBadSize, this, 0);
    int32_t code = kArryAssign;
    if (part) code = (flags & kArryImaginary) ? int32_t(kArryImagPart) : int32_t(kArryRealPart);
    int32_t sizes[kMaxDims];
    try {
        if (flags & kArryWholeBlock) {
            const int32_t n = source.GetExtents(sizes);
            ConstructN(type, n, sizes);
            if (!(flags & kArryShapeOnly)) {
                Arry full;
                full.AssignFrom(source, kArryShare | kArryFullView);
                ArryOp(*this, code, full);
            }
            if (!(flags & kArryFullView)) CopyView(source);
        } else {
            const int32_t n = source.GetCounts(sizes);
            ConstructN(type, n, sizes);
            if (!(flags & kArryShapeOnly)) ArryOp(*this, code, source);
        }
    } catch (...) {
        Reset();
        throw;
    }
}

void Arry::CopyConstruct(const Arry& source, int32_t elementType, int32_t flags) {
    ArryCheckType(elementType);
    Reset();
    type = int8_t(elementType);
    AssignFrom(source, flags);
}

void Arry::Copy(const Arry& source, int32_t flags) {
    // Built aside and swapped in, so a refused copy leaves this array as it was and
    // a copy of the array onto itself reads its old contents.
    Arry result(type);
    if (source.dims) result.AssignFrom(source, flags);
    Swap(result);
}

void Arry::MakeUnique(int32_t flags) {
    if (IsShared()) Copy(*this, flags);
}
