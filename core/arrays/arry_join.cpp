// Joined and complex arrays, and the double views that move between the real and
// imaginary parts of complex data.
#include "core/arrays/arry_join.h"

#include "core/arrays/arry_op.h"
#include "core/arrays/arry_walk.h"

#include <cmath>
#include <cstdlib>

namespace {

// An operand that must hold elements: real dimensions and a block.
void CheckOperand(const Arry& array) {
    array.CheckDims();
    if (!array.Data()) throw ArryError(ArryError::kOutOfMemory, &array, 0);
    ArryCheckType(array.Type());
}

// A count made by adding to another; beyond 32 bits the result cannot be formed.
int32_t CheckedCount(const Arry& result, int64_t count) {
    if (count > INT32_MAX) throw ArryError(ArryError::kBadSize, &result, 0);
    return int32_t(count);
}

// Copies `operand` (converting) into the part of `target` that dimension d's range
// start .. start + count - 1 shows.
void PlaceRange(Arry& target, const Arry& operand, int32_t d, int32_t start, int32_t count) {
    Arry view;
    view.AssignFrom(target, kArryShare);
    view.SubRangeN(uint32_t(start), uint32_t(count), 1, d);
    view.CopyElements(operand);
}

// Copies `operand` into slice `index` of target's first dimension.
void PlaceSlice(Arry& target, const Arry& operand, int32_t index) {
    Arry view;
    view.AssignFrom(target, kArryShare);
    view.FixDim(index, 0);
    view.CopyElements(operand);
}

// Writes `value` into every element of a double view.
void FillDoubles(const Arry& view, double value) {
    ArryWalk(ArryStrided(view), [value](char* p, int64_t step, int32_t n) {
        for (int32_t i = 0; i < n; ++i, p += step)
            *reinterpret_cast<double*>(p) = value;
    });
}

// True when the last descriptor's view, started at `start` with the count and step
// given, stays inside its extent.
bool ViewFits(const ArryDim& d, uint64_t start, uint64_t count, uint64_t step) {
    return count == 0 || start + (count - 1) * step < d.extent;
}

} // namespace

void ArryNewJoin(Arry& result, const Arry& a, int32_t stack, const Arry& b) {
    CheckOperand(a);
    CheckOperand(b);
    const int32_t type = a.Type() > b.Type() ? a.Type() : b.Type();
    int32_t ca[Arry::kMaxDims], cb[Arry::kMaxDims], counts[Arry::kMaxDims];
    const int32_t na = a.GetCounts(ca);
    const int32_t nb = b.GetCounts(cb);
    Arry work;

    if (!stack) {
        if (na != nb) throw ArryError(ArryError::kUnequalSizes, &b, na);
        for (int32_t i = 0; i < na - 1; ++i) {
            if (ca[i] != cb[i]) throw ArryError(ArryError::kUnequalSizes, &b, i + 1);
            counts[i] = ca[i];
        }
        const int32_t last = na - 1;
        counts[last] = CheckedCount(result, int64_t(ca[last]) + cb[last]);
        work.ConstructN(type, na, counts);
        PlaceRange(work, a, last, 0, ca[last]);
        PlaceRange(work, b, last, ca[last], cb[last]);
        result.Swap(work);
        return;
    }

    if (std::abs(na - nb) > 1) throw ArryError(ArryError::kUnequalSizes, &b, na);
    if (na == nb) {
        for (int32_t i = 0; i < na; ++i) {
            if (ca[i] != cb[i]) throw ArryError(ArryError::kUnequalSizes, &b, ca[i]);
        }
        if (na > Arry::kMaxDims - 1) throw ArryError(ArryError::kUnequalSizes, &b, na);
        counts[0] = 2;
        for (int32_t i = 0; i < na; ++i)
            counts[i + 1] = ca[i];
        work.ConstructN(type, na + 1, counts);
        PlaceSlice(work, a, 0);
        PlaceSlice(work, b, 1);
    } else if (nb == na + 1) {
        for (int32_t i = 0; i < na; ++i) {
            if (ca[i] != cb[i + 1]) throw ArryError(ArryError::kUnequalSizes, &b, ca[i]);
        }
        for (int32_t i = 0; i < nb; ++i)
            counts[i] = cb[i];
        counts[0] = CheckedCount(result, int64_t(cb[0]) + 1);
        work.ConstructN(type, nb, counts);
        PlaceSlice(work, a, 0);
        PlaceRange(work, b, 0, 1, cb[0]);
    } else {
        for (int32_t i = 0; i < nb; ++i) {
            if (ca[i + 1] != cb[i]) throw ArryError(ArryError::kUnequalSizes, &b, ca[i + 1]);
        }
        for (int32_t i = 0; i < na; ++i)
            counts[i] = ca[i];
        counts[0] = CheckedCount(result, int64_t(ca[0]) + 1);
        work.ConstructN(type, na, counts);
        PlaceRange(work, a, 0, 0, ca[0]);
        PlaceSlice(work, b, ca[0]);
    }
    result.Swap(work);
}

void ArryNewComplex(Arry& result, const void* first, const void* second, int32_t polar,
                    int32_t kind) {
    if (kind < kArryComplexArrays || kind > kArryComplexNumbers) {
        throw ArryError(ArryError::kUnknown, &result, kind);
    }
    const bool firstIsArray = kind == kArryComplexArrays || kind == kArryComplexArrayNumber;
    const bool secondIsArray = kind == kArryComplexArrays || kind == kArryComplexNumberArray;
    const Arry* inputs[2] = {firstIsArray ? static_cast<const Arry*>(first) : nullptr,
                             secondIsArray ? static_cast<const Arry*>(second) : nullptr};
    for (const Arry* input : inputs) {
        if (!input) continue;
        CheckOperand(*input);
        // The parts are read as doubles; a complex input has no one double to give.
        if (input->Type() == kArryComplex)
            throw ArryError(ArryError::kBadType, input, kArryComplex);
    }

    int32_t counts[Arry::kMaxDims];
    int32_t n = 1;
    counts[0] = 1;
    if (inputs[0]) {
        n = inputs[0]->GetCounts(counts);
    } else if (inputs[1]) {
        n = inputs[1]->GetCounts(counts);
    }
    if (inputs[0] && inputs[1]) {
        const Arry& other = *inputs[1];
        if (other.NumDims() != n) {
            throw ArryError(ArryError::kIncompatibleShapes, &other, other.NumDims());
        }
        int32_t otherCounts[Arry::kMaxDims];
        other.GetCounts(otherCounts);
        for (int32_t i = 0; i < n; ++i) {
            if (otherCounts[i] != counts[i]) {
                throw ArryError(ArryError::kUnequalSizes, &other, otherCounts[i]);
            }
        }
    }

    Arry work;
    work.ConstructN(kArryComplex, n, counts);
    const void* sources[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        Arry part(kArryDouble);
        part.AssignFrom(work, kArryShare | kArryComplexPart | (k == 1 ? kArryImaginary : 0));
        if (inputs[k]) {
            part.CopyElements(*inputs[k]);
        } else {
            FillDoubles(part, *static_cast<const double*>(sources[k]));
        }
    }
    if (polar) {
        ArryComplex* z = reinterpret_cast<ArryComplex*>(work.Data());
        const int32_t total = work.Count();
        for (int32_t i = 0; i < total; ++i) {
            const double r = z[i].re, phase = z[i].im;
            z[i] = ArryComplex{r * std::cos(phase), r * std::sin(phase)};
        }
    }
    result.Swap(work);
}

void ArrySplitComplex(const Arry& source, Arry* realTarget, Arry* imagTarget, int32_t mode) {
    CheckOperand(source);
    if (source.Type() != kArryComplex) {
        throw ArryError(ArryError::kBadType, &source, source.Type());
    }
    // A target that shares the source's block would overwrite parts still to be
    // read; the parts are then taken from a private copy.
    Arry snapshot;
    const Arry* from = &source;
    if ((realTarget && realTarget->SameData(source)) ||
        (imagTarget && imagTarget->SameData(source))) {
        snapshot.CopyConstruct(source, kArryComplex, 0);
        from = &snapshot;
    }
    Arry view(kArryDouble);
    view.AssignFrom(*from, kArryShare | kArryComplexPart);

    // Per target: a compact copy built aside, or a check of the element-wise write.
    Arry* targets[2] = {realTarget, imagTarget};
    Arry copies[2];
    bool copied[2] = {false, false};
    for (int k = 0; k < 2; ++k) {
        Arry* target = targets[k];
        if (!target) continue;
        const bool copy =
            mode == kArrySplitCopy || (mode == kArrySplitFitShape && !target->SameShape(source));
        if (!copy) {
            ArryCheckOperands(*target, kArryAssign, view);
            continue;
        }
        Arry part(kArryDouble);
        part.AssignFrom(view, kArryShare);
        if (k == 1) part.ToImagView();
        copies[k].SetElementType(target->Type());
        copies[k].AssignFrom(part, 0);
        copied[k] = true;
    }

    // Nothing can fail from here on.
    for (int k = 0; k < 2; ++k) {
        if (!targets[k]) continue;
        if (copied[k]) {
            targets[k]->Swap(copies[k]);
        } else {
            if (k == 1) view.ToImagView();
            targets[k]->CopyElements(view);
        }
    }
}

// --- Double views of complex data -------------------------------------------------------

void Arry::ToImagView() {
    if (!dims || descCount == 0) return;
    ArryDim& d = dims[descCount - 1];
    if (d.start % 2 != 0) return;
    if (!ViewFits(d, uint64_t(d.start) + 1, d.count, d.step)) {
        throw ArryError(ArryError::kBadIndex, this, int32_t(d.start + 1));
    }
    d.start += 1;
    if (d.IsFixed()) d.fixed += d.stride;
}
