// The array-shaping built-ins: exchange, transpose, fill, rotate, build vectors and
// matrices, join, reshape, dimension and share arrays, slice and restrict views of
// arrays and data sets, report dimensions and shapes, number positions, and find,
// test, replace and cut elements by condition. They call the array engine; new
// results are temporary arrays, object-notation calls change the array of their
// handle argument in place and return a copy of it. Data sets, fits and images are
// reached through the data access and host requests.
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/numeric_args.h"
#include "cmdlang/builtins/text_functions.h"
#include "cmdlang/cmd_context.h"
#include "cmdlang/data_set_access.h"
#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_index.h"
#include "core/arrays/arry_join.h"
#include "core/arrays/arry_lookup.h"
#include "core/arrays/arry_new_op.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool HasDims(const Arry* a) {
    // False for a null pointer, for an array without descriptors and for one with zero dimensions,
    // so callers can pass a field pointer untested.
    return a && a->Descriptors() && a->NumDims() > 0;
}

// Object notation: the argument's array takes `built` and is reported; the
// result is a copy of the argument. Plain: `built` becomes the new result.
void Deliver(CmdValue& result, int32_t symbol, CmdValue& arg, Arry& built) {
    if (symbol < 0) {
        // In object notation there must be an array to take the result; it is checked before the
        // swap, so a failure leaves the argument as it was.
        FailIf(!arg.IsArray() || !arg.array, kNeedArray);
        arg.array->Swap(built);
        NoteArrayChanged(arg, false);
        result.Assign(arg);
        return;
    }
    auto out = std::make_unique<Arry>(built.Type());
    out->Swap(built);
    SetTempResult(result, std::move(out));
}

void SetCopyResult(CmdValue& result, const Arry& source) {
    auto out = std::make_unique<Arry>(source.Type());
    // A source without dimensions is not copied; the result is then an empty array of the same
    // element type.
    if (HasDims(&source)) out->CopyConstruct(source, source.Type(), 0);
    SetTempResult(result, std::move(out));
}

// A compact double array of n elements.
std::unique_ptr<Arry> NewVector(int32_t n) {
    auto out = std::make_unique<Arry>(kArryDouble);
    // For n = 0 the array stays without dimensions, which HasDims reports as false.
    if (n > 0) out->Construct1D(kArryDouble, n);
    return out;
}

// The element condition 0 to 13 of HAS, CUT, INDICES and REPLACE.
int32_t ElementCondition(const CmdValue& v) {
    const double x = v.Number();
    // The range test is negated so that NaN fails as well, and the comparison with floor rejects
    // fractions such as 2.5.
    FailIf(!(x >= 0 && x <= 13) || x != std::floor(x), "Ungültiger Wertebereich!");
    return int32_t(x);
}

// Whether any element of the array meets condition k.
bool AnyElementMeets(Arry& a, int32_t k) {
    // An array without dimensions or data has no matching element, so it answers false instead of
    // failing.
    if (!HasDims(&a) || !a.Data()) return false;
    // The condition is evaluated for the whole array into a separate one of 0 and 1, leaving `a`
    // unchanged; the scan then stops at the first 1.
    Arry hits(kArryDouble);
    ArryNewUnaryOp(hits, kArryLong, a, 1000 + k); // int32 0 or 1
    const int32_t* p = reinterpret_cast<const int32_t*>(hits.FirstPtr());
    for (int32_t i = 0; i < hits.Count(); ++i) {
        if (p[i] != 0) return true;
    }
    return false;
}

// The X, Y and Z arrays of the data set a handle or number names.
d2DSet* HandleDataSet(const CmdValue& v) {
    return v.DataSetChecked(-1);
}

// Sizes of REDIM and REFTO read in the optional-size mode: at most one omitted,
// which is computed from the element count. Without sizes one dimension.
void ReadShape(const CmdValue* args, int32_t count, int32_t elements, ArryShape& shape,
               bool atLeast) {
    // Omitted sizes arrive as 0 in `shape`, which is how the loop below finds the open one.
    const int32_t omitted = ReadIntList(args, count, shape, kIntListOptSizes);
    FailIf(omitted > 1, "Nur eine Dimensionsangabe darf weggelassen werden!");
    // 64 bits, because the product of two int32 sizes can exceed the int32 range.
    int64_t product = 1;
    int32_t open = -1;
    for (int32_t i = 0; i < shape.Count(); ++i) {
        if (shape[i] == 0)
            open = i;
        else
            product *= shape[i];
    }
    // The open size is the element count divided by the other sizes and must come out whole: 12
    // elements with 3 and an omitted size give 4, with 5 they fail.
    if (open >= 0) {
        FailIf(product == 0 || elements % product != 0,
               "Die unbestimmte Feldgröße kann nicht passend gewählt werden!");
        // The sizes now multiply to exactly `elements`, which meets both the exact and the
        // at-least rule, so the checks below can be skipped.
        shape.Sizes()[open] = int32_t(elements / product);
        return;
    }
    // A reference may cover fewer elements than its source has, while REDIM has to account for the
    // exact number.
    if (atLeast)
        FailIf(product > elements, "Das referenzierte Datenfeld enthält nicht genügend Elemente!");
    else
        FailIf(product != elements, "Feldgröße passt nicht!");
}

// Tells whether the view is the complete element block, with no fixed dimension, no subrange,
// start 0 and step 1. New sizes are laid over the whole block, which would not agree with the
// element count of a partial view.
bool CoversBlock(const Arry& a) {
    if (a.CollapsedCount() != 0) return false;
    for (int32_t d = 0; d < a.NumDims(); ++d) {
        if (a.IsSubRange(d)) return false;
        uint32_t start = 0, count = 0, step = 0;
        a.GetDimRange(d, &start, &count, &step);
        if (start != 0 || step != 1) return false;
    }
    return true;
}

// Indices of matching elements (TRUEIDX, VALIDIDX, INDICES).
void FindIndicesBuiltin(CmdValue& result, int32_t symbol, CmdValue* args, int32_t k,
                        const CmdValue* second) {
    // Three forms share this code. With a second array, args[0] receives its indices; in object
    // notation without one, the object's array is replaced by its own indices; both return the
    // number found. The plain form returns the indices as a new array.
    const int32_t code = 1000 + k;
    if (second && !second->IsOmitted()) {
        // A separate source makes sense in object notation only, where the value before the dot is
        // the target.
        FailIf(symbol >= 0, "OO-Notation erwartet!");
        const Arry& source = second->Array1D();
        CmdValue& target = args[0];
        // The target is written to, so it has to be an array variable and not an intermediate
        // value.
        FailIf(!target.IsVariableHeld(),
               "Indexfelder können nur Arrayvariablen zugewiesen werden!");
        Arry& out = target.StaticArray(true);
        const int32_t n = ArryFindIndices(out, code, source);
        NoteArrayChanged(target, false);
        result.SetNumber(n);
        return;
    }
    const Arry& source = args[0].Array1D();
    if (symbol < 0) {
        // `source` is the object's own array, so the indices are collected aside and swapped in
        // once the search is done.
        Arry built(source.Type());
        const int32_t n = ArryFindIndices(built, code, source);
        args[0].Array().Swap(built);
        NoteArrayChanged(args[0], false);
        result.SetNumber(n);
        return;
    }
    auto out = std::make_unique<Arry>(kArryDouble);
    ArryFindIndices(*out, code, source);
    SetTempResult(result, std::move(out));
}

// Replaces the elements of the array that meet condition k: by the value, or
// (without one) runs of them by the means of their valid neighbours.
void ReplaceInArray(Arry& a, int32_t k, const CmdValue* value) {
    // The engine wants a scalar address for the gap filling too (it is not read).
    alignas(16) unsigned char element[16] = {};
    if (value) {
        const double x = value->Number();
        // The scalar operation takes the value by address without a type of its own, so it is
        // first converted to the element type of the array.
        ArryConvertScalar(&x, kArryDouble, element, a.Type());
        ArryScalarOp(a, kArryReplaceIf + k, element, nullptr);
    } else {
        ArryScalarOp(a, kArryFillGaps + k, element, nullptr);
    }
}

// The value of FILL mode -1: a pseudo-random number between start and end.
double RandomFillElement(double start, double end) {
    // Combines two draws of 15 bits for a finer result than one could give. `c` is the coarse
    // step, `d` the fine one, and r * d + s * (c - d) runs from 0 to end - start: with r = s =
    // 32767 the `d` terms cancel and 32767 * c remains.
    const double c = (end - start) / 32767.0;
    const double d = c / 32767.0;
    const double lo = d < 0 ? start - d : start;
    // The remainder brings the draw into 0 to 32767, whatever larger range std::rand has on the
    // platform.
    const double r = double(std::rand() % 32768);
    const double s = double(std::rand() % 32768);
    return lo + r * d + s * (c - d);
}

} // namespace

CMD_HANDLER(BuiltinEXCHANGE) {
    (void)symbol;
    (void)count;
    Arry& a = args[0].StaticArray(false);
    Arry& b = args[1].StaticArray(false);
    a.Swap(b);
    NoteArrayChanged(args[0], false);
    result.Assign(args[0]);
}

CMD_HANDLER(BuiltinTRANS) {
    (void)count;
    if (symbol < 0) {
        // The whole array is transposed; the view ranges of dimensions 0 and 1 trade
        // places, the others stay.
        Arry& a = args[0].StaticArray(false);
        CheckArrayData(&a);
        // The view ranges as start, count and step per dimension, saved because FullView below
        // discards them.
        uint32_t ranges[Arry::kMaxDims][3] = {};
        const int32_t dims = a.NumDims();
        for (int32_t d = 0; d < dims; ++d)
            a.GetDimRange(d, &ranges[d][0], &ranges[d][1], &ranges[d][2]);
        a.FullView();
        a.Transpose();
        for (int32_t d = 0; d < dims; ++d) {
            // Dimension 0 takes the saved range of dimension 1 and the reverse, so the view still
            // shows the same elements: a row range of a matrix becomes a column range.
            const int32_t from = d == 0 ? 1 : (d == 1 ? 0 : d);
            a.SetRangeN(ranges[from][0], ranges[from][1], ranges[from][2], d);
        }
        NoteArrayChanged(args[0], false);
        result.Assign(args[0]);
        return;
    }
    const Arry& a = InitArray(args[0]);
    auto out = std::make_unique<Arry>(a.Type());
    // The plain form transposes a copy, leaving the argument and its view unchanged.
    out->CopyConstruct(a, a.Type(), 0);
    out->Transpose();
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinFILL) {
    (void)symbol;
    (void)count;
    Arry& a = args[0].StaticArrayData();
    const double start = args[1].Number();
    const double end = args[2].Number();
    const int32_t mode = args[3].OptInt(0);
    // Modes 0 and 1 are the engine's two ramps from start to end, and -1 draws random values.
    // Other modes leave the elements alone, though the array is still reported as changed.
    if (mode == 0) {
        a.Ramp(start, end);
    } else if (mode == 1) {
        double s = start;
        double q = end;
        ArryScalarOp(a, kArryRampDouble, &s, &q);
    } else if (mode == -1) {
        Arry values(kArryDouble);
        // The random values go into a double array of the same shape first, so this loop need not
        // know the element type or the view of `a`.
        values.CopyConstruct(a, kArryDouble, kArryShapeOnly);
        double* p = reinterpret_cast<double*>(values.FirstPtr());
        for (int32_t i = 0; i < values.Count(); ++i)
            p[i] = RandomFillElement(start, end);
        a.CopyElements(values);
    }
    NoteArrayChanged(args[0], false);
    result.Assign(args[0]);
}

CMD_HANDLER(BuiltinROTATE) {
    (void)count;
    Arry& a = InitArray(args[0]);
    const double shift = args[1].Number();
    // Written as a negated comparison so that NaN is refused before the conversion to int32; a
    // fractional shift is cut towards zero.
    FailIf(!(std::fabs(shift) < 2147483647.0), "Ungültiger Wertebereich!");
    const int32_t n = int32_t(shift);
    Arry built(kArryDouble);
    // Object notation copies the elements back into `a` and so keeps its type, while the plain
    // result is double.
    const int32_t type = symbol < 0 ? a.Type() : kArryDouble;
    ArryNewScalarOp(built, type, &n, a, kArryNewRotate);
    if (!args[2].IsOmitted()) {
        const double fill = args[2].Number();
        const int32_t size = built.DimSize(0);
        // A shift beyond the size replaces the whole dimension, no more. The shift is widened to
        // 64 bits before its absolute value is taken.
        const int32_t m = int32_t(std::min<int64_t>(std::llabs(int64_t(n)), size));
        if (m > 0) {
            // The fill value goes where elements wrapped round: at the front for a positive shift,
            // at the back for a negative one. With size 5, shift 2 fills positions 0 and 1, shift
            // -2 fills 3 and 4.
            built.SetRangeN(n > 0 ? 0u : uint32_t(size - m), uint32_t(m), 1, 0);
            CmdFillArray(built, fill);
            // Without this the result would stay restricted to the strip just filled.
            built.FullView();
        }
    }
    if (symbol < 0) {
        a.CopyElements(built);
        NoteArrayChanged(args[0], false);
        result.Assign(args[0]);
        return;
    }
    auto out = std::make_unique<Arry>(built.Type());
    out->Swap(built);
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinVECTOR) {
    (void)symbol;
    // No arguments is a valid call and gives an empty vector.
    if (count <= 0) {
        SetTempResult(result, NewVector(0));
        return;
    }
    // The arguments are counted first so that the vector can be created in its final size and then
    // filled in a second pass. A negative count reports too many elements.
    const int32_t n = CountVectorElements(args, count);
    FailIf(n < 0, "Zu viele Vektor-Elemente!");
    auto out = NewVector(n);
    if (n > 0) FillVectorFromArgs(args, count, *out);
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinMATRIX) {
    (void)symbol;
    FailIf(count < 2, "Felder können nicht leer sein!");
    const double columnsArg = args[0].Number();
    // NaN fails this negated test too, and the upper bound keeps the conversion to int32 defined.
    FailIf(!(columnsArg >= 1 && columnsArg <= 2147483647.0), "Ungültige Dimensionsangabe!");
    const int32_t columns = int32_t(columnsArg);
    const int32_t n = CountVectorElements(args + 1, count - 1);
    FailIf(n < 0, "Zu viele Matrix-Elemente!");
    FailIf(n == 0, "Felder können nicht leer sein!");
    auto values = NewVector(n);
    FillVectorFromArgs(args + 1, count - 1, *values);
    // Rounds up, so an incomplete last row still gets its place: 5 values in 3 columns give (5 +
    // 2) / 3 = 2 rows. The sum is formed in 64 bits because it can exceed int32.
    const int32_t rows = int32_t((int64_t(n) + columns - 1) / columns);
    const int32_t sizes[2] = {rows, columns};
    auto out = std::make_unique<Arry>(kArryDouble);
    out->ConstructN(kArryDouble, 2, sizes);
    // The values may end before the last row is full; the rest stays 0, in the example above one
    // element.
    out->Zero();
    std::memcpy(out->FirstPtr(), values->FirstPtr(), size_t(n) * sizeof(double));
    // The values were laid down row by row, so the exchange must come after the copy. It makes the
    // column count the size of dimension 0, turning 2 by 3 into 3 by 2.
    out->Transpose();
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinCATENATE) {
    (void)count;
    CmdValue& a = args[0];
    CmdValue& b = args[1];
    FailWrongType(!a.IsNumber() && !a.IsArray());
    FailWrongType(!b.IsNumber() && !b.IsArray());
    Arry built(kArryDouble);
    if (a.IsNumber()) {
        // A number before the dot has no array that could take the result.
        FailIf(symbol < 0, "OO-Notation mit Skalar nicht möglich!");
        Arry front(kArryDouble);
        front.Construct1D(kArryDouble, 1);
        front.At1D<double>(0) = a.Number();
        if (b.IsNumber()) {
            built.Construct1D(kArryDouble, 2);
            built.At1D<double>(0) = a.Number();
            built.At1D<double>(1) = b.Number();
        } else {
            // Joining a number to an empty array gives the number alone, as a one-element array.
            if (!HasDims(b.array)) {
                SetTempResult(result, std::make_unique<Arry>(std::move(front)));
                return;
            }
            // A single number can be joined to a one-dimensional array but not to one of more
            // dimensions.
            RequireVector(*b.array);
            ArryNewJoin(built, front, 0, *b.array);
        }
        // Object notation was refused above for a number, so this delivers a new array.
        Deliver(result, symbol, a, built);
        return;
    }
    FailIf(!a.array, kNeedArray);
    Arry& left = *a.array;
    // An empty right side adds nothing: the object is returned as it is, and the plain form
    // returns a copy so that the result is independent of the argument.
    if (b.IsArray() && !HasDims(b.array)) {
        if (symbol < 0)
            result.Assign(a);
        else
            SetCopyResult(result, left);
        return;
    }
    // An empty left side takes over the other operand, including the element type of an array.
    if (!HasDims(&left)) {
        if (b.IsNumber()) {
            built.Construct1D(kArryDouble, 1);
            built.At1D<double>(0) = b.Number();
        } else {
            built.CopyConstruct(*b.array, b.array->Type(), 0);
        }
        Deliver(result, symbol, a, built);
        return;
    }
    if (b.IsNumber()) {
        RequireVector(left);
        Arry back(kArryDouble);
        back.Construct1D(kArryDouble, 1);
        back.At1D<double>(0) = b.Number();
        ArryNewJoin(built, left, 0, back);
    } else {
        const int32_t shape = left.CompareShape(*b.array);
        // Two of the answers of CompareShape allow the join. They differ from those LAMINATE
        // accepts, because here the arrays are joined in mode 0 and there in mode 1.
        FailIf(shape != 0 && shape != 3, "Die Datenfelder können nicht aneinandergehängt werden!");
        ArryNewJoin(built, left, 0, *b.array);
    }
    Deliver(result, symbol, a, built);
}

CMD_HANDLER(BuiltinLAMINATE) {
    (void)count;
    CmdValue& a = args[0];
    CmdValue& b = args[1];
    // Unlike CATENATE, neither side may be a number.
    FailWrongType(!a.IsArray() || !b.IsArray());
    FailIf(!a.array, kNeedArray);
    Arry& left = *a.array;
    if (!HasDims(b.array)) {
        if (symbol < 0)
            result.Assign(a);
        else
            SetCopyResult(result, left);
        return;
    }
    Arry built(kArryDouble);
    // With nothing on the left, the result is a copy of the right array, with its type and without
    // an added dimension.
    if (!HasDims(&left)) {
        built.CopyConstruct(*b.array, b.array->Type(), 0);
    } else {
        const int32_t shape = left.CompareShape(*b.array);
        const int32_t diff = left.NumDims() - b.array->NumDims();
        // Arrays of equal shape fit, and so do those whose dimension counts differ by exactly one,
        // if CompareShape answers 1 or 2. A matrix can thus take a further vector from either
        // side.
        const bool fits = shape == 0 || ((shape == 1 || shape == 2) && (diff == 1 || diff == -1));
        FailIf(!fits, "Die Datenfelder können nicht aneinandergefügt werden!");
        ArryNewJoin(built, left, 1, *b.array);
    }
    Deliver(result, symbol, a, built);
}

CMD_HANDLER(BuiltinREDIM) {
    FailTooFew(count < 1);
    Arry& a = InitArray(args[0]);
    // New sizes redistribute the complete element block, so a sliced or restricted view cannot be
    // used.
    FailIf(!CoversBlock(a), "Aus- und Querschnitte können nicht berücksichtigt werden!");
    ArryShape shape;
    // Without the at-least option the sizes must multiply to exactly the element count, since no
    // element may be lost or added.
    ReadShape(args + 1, count - 1, a.Count(), shape, false);
    if (symbol < 0) {
        a.SetDimsShape(shape);
        NoteArrayChanged(args[0], false);
        result.Assign(args[0]);
        return;
    }
    auto out = std::make_unique<Arry>(a.Type());
    // The plain form sets up a second array of the new shape over the elements of `a` and leaves
    // the shape of `a` unchanged.
    out->ReshapeShared(a, shape);
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinREFTO) {
    (void)symbol;
    FailIf(count < 1, "Datenquelle fehlt!");
    auto out = std::make_unique<Arry>(kArryDouble);
    const CmdValue& source = args[0];
    // A source that is no array, or has no data, is not an error; the result is then an empty
    // array.
    if (source.IsArray() && HasDims(source.array) && source.array->Data()) {
        const Arry& src = *source.array;
        // New sizes need the complete block of the source. Without sizes the array is shared as it
        // is, so slices and restricted views are accepted.
        if (count > 1) {
            FailIf(!CoversBlock(src),
                   "Das referenzierte Datenfeld enthält Aus- oder Querschnitte, deshalb kann nicht "
                   "redimensioniert werden!");
            ArryShape shape;
            ReadShape(args + 1, count - 1, src.Count(), shape, true);
            out->ReshapeShared(src, shape);
        } else {
            out->AssignFrom(src, kArryShare);
        }
    }
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinDIMS) {
    (void)symbol;
    (void)count;
    const CmdValue& x = args[0];
    if (x.type == kCmdDataSet) {
        DataSetAccess* access = CurrentAccess();
        // A handle to a data set that does not exist answers -2, like a value of unsuitable type;
        // an existing set without a dimensioned field answers -1.
        if (!access || !access->IsValidIndex(x.index)) {
            result.SetNumber(-2);
            return;
        }
        d2DSet* set = access->At(x.index);
        const Arry* fx = DataSetField(set, 0);
        const Arry* fy = DataSetField(set, 1);
        const Arry* fz = DataSetField(set, 2);
        if (!HasDims(fx) && !HasDims(fy) && !HasDims(fz)) {
            result.SetNumber(-1);
            return;
        }
        // For a data set the answer is its kind, derived from which fields exist and how they fit
        // together, and not a count of dimensions.
        result.SetNumber(SetKindFromFlags(ClassifyXYZ(fx, fy, fz)));
        return;
    }
    if (x.IsNumber()) {
        result.SetNumber(0);
    } else if (x.IsArray()) {
        result.SetNumber(HasDims(x.array) ? x.array->NumDims() : -1);
    } else {
        result.SetNumber(-2);
    }
    // The argument is released after its dimension count has been read; an earlier release could
    // take the array away.
    args[0].ReleaseTemp();
}

CMD_HANDLER(BuiltinSHAPE) {
    (void)symbol;
    (void)count;
    const CmdValue& x = args[0];
    // A dimensioned array gives one element per dimension: a 3 by 4 array gives the vector 3, 4.
    // Everything below returns a single number instead.
    if (x.IsArray() && HasDims(x.array)) {
        auto out = NewVector(x.array->NumDims());
        for (int32_t d = 0; d < x.array->NumDims(); ++d)
            out->At1D<double>(d) = x.array->DimSize(d);
        SetTempResult(result, std::move(out));
        return;
    }
    // Stays -1 for an array without dimensions and for values that are neither number nor string.
    double value = -1;
    if (x.IsNumber()) {
        value = 0;
    } else if (x.type == kCmdLiteral || x.type == kCmdBorrowed) {
        // Literal and borrowed texts hold a single string, so there is no list to count.
        value = 1;
    } else if (x.IsString()) {
        // An owned text or string variable may hold a list of strings.
        NewStr list;
        if (x.text) list.AssignList(x.text);
        value = StrListCount(list.Data());
    }
    auto out = NewVector(1);
    out->At1D<double>(0) = value;
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinINDEX) {
    (void)count;
    // Object notation writes into the array itself, so it needs its data; the plain form reads
    // only its shape.
    Arry& a = symbol < 0 ? args[0].StaticArrayData() : InitArray(args[0]);
    const int32_t dim = args[1].OptInt(0);
    CheckDimIndex(dim, a.NumDims());
    const Arry* idx = nullptr;
    if (!args[2].IsOmitted()) {
        idx = &args[2].Array1D();
        // The index array supplies one value per position along the dimension, hence the equal
        // size.
        FailIf(idx->Count() != a.DimSize(dim), "Das Indexfeld muss die gleiche Größe haben!");
    }
    std::unique_ptr<Arry> fresh;
    Arry* target = &a;
    if (symbol >= 0) {
        fresh = std::make_unique<Arry>(kArryDouble);
        // A double array in the shape of `a` takes the indices, so the argument keeps its
        // elements.
        fresh->CopyConstruct(a, kArryDouble, kArryShapeOnly);
        target = fresh.get();
    }
    uint32_t start = 0, n = 0, step = 1;
    target->GetDimRange(dim, &start, &n, &step);
    for (uint32_t k = 0; k < n; ++k) {
        // The view is narrowed to one position of the dimension, which lets a single fill reach
        // all elements sharing that index. With start 2, step 3 and three positions, the positions
        // 2, 5 and 8 receive 0, 1 and 2.
        target->SetRangeN(start + k * step, 1, 1, dim);
        CmdFillArray(*target, idx ? idx->Value1D(int32_t(k)) : double(k));
    }
    // The loop leaves the view on the last position, so the range saved before it is put back.
    target->SetRangeN(start, n, step, dim);
    if (symbol < 0) {
        NoteArrayChanged(args[0], false);
        result.Assign(args[0]);
        return;
    }
    SetTempResult(result, std::move(fresh));
}

CMD_HANDLER(BuiltinTRUEIDX) {
    (void)count;
    // The condition is fixed here, which leaves args[1] free for the optional source array.
    FindIndicesBuiltin(result, symbol, args, 7, &args[1]);
}

CMD_HANDLER(BuiltinVALIDIDX) {
    (void)count;
    FindIndicesBuiltin(result, symbol, args, 5, &args[1]);
}

CMD_HANDLER(BuiltinINDICES) {
    (void)count;
    const int32_t k = ElementCondition(args[1]);
    // args[1] already holds the condition, so there is no form with a separate source; object
    // notation replaces the array by its own indices.
    FindIndicesBuiltin(result, symbol, args, k, nullptr);
}

CMD_HANDLER(BuiltinHAS) {
    (void)symbol;
    (void)count;
    const CmdValue& a = args[0];
    const int32_t k = ElementCondition(args[1]);
    bool found = false;
    if (a.type == kCmdDataSet) {
        d2DSet* set = HandleDataSet(a);
        // The search ends at the first field with a match.
        for (int32_t c = 0; c < 3 && !found; ++c) {
            if (Arry* field = DataSetField(set, c)) found = AnyElementMeets(*field, k);
        }
    } else if (a.IsArray()) {
        found = AnyElementMeets(CheckArrayData(a.array), k);
    } else if (a.IsNumber()) {
        // The conditions are evaluated by the array engine, so a number is wrapped into a
        // one-element array.
        Arry one(kArryDouble);
        one.Construct1D(kArryDouble, 1);
        one.At1D<double>(0) = a.Number();
        found = AnyElementMeets(one, k);
    } else {
        FailWrongType(true);
    }
    result.SetBool(found);
}

CMD_HANDLER(BuiltinREPLACE) {
    CmdValue& a = args[0];
    // Strings share the name of the call but have arguments of their own, so they branch off
    // before args[1] is read as a condition.
    if (a.IsString()) {
        ReplaceInString(result, symbol, args, count);
        return;
    }
    const int32_t k = ElementCondition(args[1]);
    // Without a value, matching elements are filled from their valid neighbours instead of being
    // overwritten.
    const CmdValue* value = args[2].IsOmitted() ? nullptr : &args[2];
    RejectExtraArg(args[3]);
    if (a.type == kCmdDataSet) {
        d2DSet* set = HandleDataSet(a);
        for (int32_t c = 0; c < 3; ++c) {
            Arry* field = DataSetField(set, c);
            // Fields without a match are skipped, so they are neither touched nor reported as
            // changed.
            if (!field || !AnyElementMeets(*field, k)) continue;
            ReplaceInArray(*field, k, value);
            NoteFieldChanged(field);
        }
        result.Assign(a);
        return;
    }
    if (a.IsArray()) {
        ReplaceInArray(CheckArrayData(a.array), k, value);
        NoteArrayChanged(a, false);
        result.Assign(a);
        return;
    }
    // The new value has to be stored somewhere, so a number must come from a variable or an array
    // element.
    FailWrongType(a.type != kCmdNumRef && a.type != kCmdElemRef);
    double* target = a.NumberPtr();
    FailWrongType(!target);
    Arry one(kArryDouble);
    one.Construct1D(kArryDouble, 1);
    one.At1D<double>(0) = *target;
    if (AnyElementMeets(one, k)) {
        // A lone number has no neighbours to fill from, so a value is required, but only once the
        // condition is met.
        FailIf(!value, "Diese Funktion benötigt einen skalaren Parameter!");
        *target = value->Number();
        NoteArrayChanged(a, false);
    }
    result.Assign(a);
}

// --- Views of arrays and data sets: slices and restricted ranges --------------------------

namespace {

const char kOnlyObject[] = "Hier ist nur OO-Notation möglich!";

// The X, Y and Z arrays of a data set with their classification.
struct SetFields {
    // Kept beside the fields because reporting the change of a whole set needs the index.
    int32_t index = -1;
    Arry* x = nullptr;
    Arry* y = nullptr;
    Arry* z = nullptr;
    // Flags from ClassifyXYZ, taken when the object is built; they do not follow later changes to
    // the fields.
    int32_t kind = 0;

    explicit SetFields(const CmdValue& handle) {
        // Looks up the fields once and borrows them from the data set. A swap of contents between
        // them leaves these pointers valid, and each then refers to its new contents.
        index = handle.DataSetIndex(0);
        d2DSet* set = GetDataSet(index);
        x = DataSetField(set, 0);
        y = DataSetField(set, 1);
        z = DataSetField(set, 2);
        kind = ClassifyXYZ(x, y, z);
    }
    bool Grid() const { return (kind & kXyzGrid) != 0; }
    bool Curve() const { return (kind & kXyzCurve) != 0; }
    // The axis array of grid dimension d (X for 0, Y for 1).
    Arry* Axis(int32_t d) const { return d == 0 ? x : y; }
};

// Restricts dimension d: absolutely against the extent (mode 0) or within the view.
void Restrict(Arry& a, const uint32_t* range, int32_t d, int32_t mode) {
    if (mode == 0)
        a.SetRangeN(range[0], range[1], range[2], d);
    else
        a.SubRangeN(range[0], range[1], range[2], d);
}

// Each dimension of `a` takes the view range of the same dimension of `b`.
void CopyViewRanges(Arry& a, const Arry& b) {
    for (int32_t i = 0; i < a.NumDims(); ++i) {
        // `b` needs at least as many dimensions as `a`; further ones of `b` are ignored.
        CheckDimIndex(i, b.NumDims());
        uint32_t r[3] = {};
        b.GetDimRange(i, &r[0], &r[1], &r[2]);
        a.SetRangeN(r[0], r[1], r[2], i);
    }
}

// Whether dimension `dim` (-1: any) of the array is restricted.
bool Restricted(const Arry& a, int32_t dim) {
    if (!HasDims(&a)) return false;
    // A dimension the array does not have counts as unrestricted.
    if (dim >= 0) return dim < a.NumDims() && a.IsSubRange(dim);
    for (int32_t d = 0; d < a.NumDims(); ++d) {
        if (a.IsSubRange(d)) return true;
    }
    return false;
}

void Unrestrict(Arry& a, int32_t dim) {
    if (!HasDims(&a)) return;
    // A dimension from 0 up opens that one, if it exists; a negative one opens the whole array.
    if (dim >= 0) {
        if (dim < a.NumDims()) a.FullRange(dim);
        return;
    }
    for (int32_t d = 0; d < a.NumDims(); ++d)
        a.FullRange(d);
}

// ISSUB (reset false) and UNSUB (reset true).
void SubRangeState(CmdValue& result, CmdValue* args, bool reset) {
    CmdValue& a = args[0];
    // An omitted dimension becomes -1, which Restricted and Unrestrict read as the whole array.
    const int32_t dim = args[1].IsOmitted() ? -1 : args[1].OptInt(-1);
    bool restricted = false;
    if (a.type == kCmdDataSet) {
        SetFields f(a);
        // In a grid the Z matrix and its two axes are restricted together, so they have to be
        // opened together, or the axis lengths would no longer agree with the matrix.
        if (f.Grid()) {
            if (!args[1].IsOmitted()) CheckDimIndex(dim, 2);
            if (reset) {
                for (int32_t d = 0; d < 2; ++d) {
                    if (dim >= 0 && d != dim) continue;
                    Unrestrict(*f.z, d);
                    // The axis has its own dimension count, so it is opened completely instead of
                    // by the grid dimension `d`.
                    Unrestrict(*f.Axis(d), -1);
                    NoteFieldChanged(f.Axis(d));
                }
                NoteFieldChanged(f.z);
            } else {
                // The state is read from Z alone, because SUB restricts Z whenever it restricts an
                // axis.
                restricted = Restricted(*f.z, dim);
            }
        } else {
            // Outside a grid, points run along a single dimension, so 0 is the one index accepted.
            if (!args[1].IsOmitted()) CheckDimIndex(dim, 1);
            if (reset) {
                Unrestrict(*f.y, -1);
                Unrestrict(*f.x, -1);
                NoteFieldChanged(f.x);
            } else if (f.Curve()) {
                restricted = Restricted(*f.y, -1);
            }
        }
    } else if (a.type == kCmdFit) {
        CmdRequest request;
        // The host holds the range of a fit: 1 asks it to open the range, 0 only to report it, and
        // a nonzero answer means restricted.
        restricted = FitRequest(request, a, kWinReqFitFullRange, reset ? 1 : 0, dim) != 0;
    } else if (a.IsArray()) {
        Arry& array = CheckArrayData(a.array);
        if (!args[1].IsOmitted()) CheckDimIndex(dim, array.NumDims());
        if (reset) {
            Unrestrict(array, dim);
            NoteArrayChanged(a, false);
        } else {
            restricted = Restricted(array, dim);
        }
    } else {
        FailWrongType(true);
    }
    if (reset)
        result.Assign(a);
    else
        result.SetBool(restricted);
}

} // namespace

CMD_HANDLER(BuiltinSLICE) {
    (void)count;
    CmdValue& a = args[0];
    const int32_t dim = args[1].OptInt(0);
    if (a.type == kCmdDataSet) {
        // The slice rearranges the fields of the set itself, so there is no separate array to
        // return in a plain call.
        FailIf(symbol >= 0, kOnlyObject);
        SetFields f(a);
        if (f.Grid()) {
            CheckDimIndex(dim, 2);
            const double pos = args[2].Number();
            FailIf(!(std::fabs(pos) < 2147483647.0), "Ungültiger Array-Index");
            // Z becomes one row or column here, before the fields trade places, because `dim`
            // refers to its original layout.
            f.z->FixDim(int32_t(pos), dim);
            NoteFieldChanged(f.z);
            // The remaining axis must end up in X. With dimension 0 fixed that is Y, so the two
            // trade places; with dimension 1 fixed X already fits.
            if (dim == 0) f.x->Swap(*f.y);
            // The slice becomes the Y values of a curve, and the axis of the fixed dimension is
            // parked in Z, where UNSLICE finds it again.
            f.y->Swap(*f.z);
            NoteDataSetChanged(f.index);
        }
        result.Assign(a);
        return;
    }
    Arry& source = InitArray(a);
    CheckDimIndex(dim, source.NumDims());
    const double pos = args[2].Number();
    FailIf(!(std::fabs(pos) < 2147483647.0), "Ungültiger Array-Index");
    if (symbol < 0) {
        source.FixDim(int32_t(pos), dim);
        NoteArrayChanged(a, false);
        result.Assign(a);
        return;
    }
    auto out = std::make_unique<Arry>(source.Type());
    // The result shares the elements of the source but has a view of its own, so fixing a
    // dimension leaves the source unsliced.
    out->AssignFrom(source, kArryShare);
    out->FixDim(int32_t(pos), dim);
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinUNSLICE) {
    (void)symbol;
    (void)count;
    CmdValue& a = args[0];
    if (a.type == kCmdDataSet) {
        SetFields f(a);
        // These three tests recognise a set as SLICE leaves it: X and Y of equal length, a vector
        // in Z, and a Y showing one dimension but described by two. Sets that do not look like
        // this are returned unchanged.
        const bool equal = HasDims(f.x) && HasDims(f.y) && f.x->Count() == f.y->Count();
        const bool zVector = HasDims(f.z) && f.z->NumDims() == 1;
        const bool ySlice = HasDims(f.y) && f.y->NumDims() == 1 && f.y->DescCount() == 2;
        if (equal && zVector && ySlice) {
            // Which dimension was fixed must be read now, because UnfixAll below removes that
            // mark.
            const bool firstCut = f.y->DescAt(0, true).IsFixed();
            NoteFieldChanged(f.y);
            // Undoes the exchanges of SLICE in reverse order: the matrix returns to Z and the
            // parked axis comes to Y. If dimension 0 was cut, that axis is X, so X and Y trade
            // places as well.
            f.y->Swap(*f.z);
            f.z->UnfixAll();
            if (firstCut) f.x->Swap(*f.y);
            NoteDataSetChanged(f.index);
        }
        result.Assign(a);
        return;
    }
    Arry& array = InitArray(a);
    array.UnfixAll();
    NoteArrayChanged(a, false);
    result.Assign(a);
}

CMD_HANDLER(BuiltinSUB) {
    (void)count;
    CmdValue& a = args[0];
    bool onlyTwo = true;
    // The copying form applies only if nothing follows the second argument; the number form may
    // use up to args[5].
    for (int32_t i = 2; i < 6; ++i)
        onlyTwo = onlyTwo && args[i].IsOmitted();
    const bool bothArrays = a.IsArray() && args[1].IsArray();
    const bool bothSets = a.type == kCmdDataSet && args[1].type == kCmdDataSet;
    if (onlyTwo && (bothArrays || bothSets)) {
        if (bothSets) {
            FailIf(symbol >= 0, kOnlyObject);
            SetFields fa(a);
            SetFields fb(args[1]);
            Arry* ta[3] = {fa.x, fa.y, fa.z};
            Arry* tb[3] = {fb.x, fb.y, fb.z};
            for (int32_t c = 0; c < 3; ++c) {
                // Fields missing on either side are passed over, so a curve and a grid can still
                // exchange the ranges they have in common.
                if (!HasDims(ta[c]) || !HasDims(tb[c])) continue;
                CopyViewRanges(*ta[c], *tb[c]);
                NoteFieldChanged(ta[c]);
            }
            result.Assign(a);
            return;
        }
        Arry& target = InitArray(a);
        const Arry& from = InitArray(args[1]);
        if (symbol < 0) {
            CopyViewRanges(target, from);
            NoteArrayChanged(a, false);
            result.Assign(a);
            return;
        }
        auto out = std::make_unique<Arry>(target.Type());
        // The plain form restricts a sharing array, so the view of the argument stays as it is.
        out->AssignFrom(target, kArryShare);
        CopyViewRanges(*out, from);
        SetTempResult(result, std::move(out));
        return;
    }
    // The second to sixth arguments are start, count, step, dimension and mode, with defaults that
    // start at 0 with step 1 in dimension 0, against the full extent.
    const int32_t start = args[1].OptInt(0);
    const int32_t n = args[2].OptInt(-1);
    const int32_t step = args[3].OptInt(1);
    FailIf(step < 1, "Ungültige Schrittweite!");
    const int32_t dim = args[4].OptInt(0);
    const int32_t mode = args[5].OptInt(0);
    // Conversion to unsigned wraps negative numbers: the default count of -1 is passed on as
    // 4294967295.
    const uint32_t range[3] = {uint32_t(start), uint32_t(n), uint32_t(step)};
    if (a.type == kCmdDataSet) {
        FailIf(symbol >= 0, kOnlyObject);
        SetFields f(a);
        if (f.Grid()) {
            CheckDimIndex(dim, 2);
            // Z is restricted in dimension `dim`, and its axis, being a vector, in dimension 0,
            // with the same range, so coordinates and values stay aligned.
            Restrict(*f.z, range, dim, mode);
            Restrict(*f.Axis(dim), range, 0, mode);
            NoteFieldChanged(f.z);
            NoteFieldChanged(f.Axis(dim));
        } else if (f.Curve()) {
            CheckDimIndex(dim, 1);
            // X and Y take the same range so that the points of the curve keep their pairs.
            Restrict(*f.x, range, 0, mode);
            Restrict(*f.y, range, 0, mode);
            NoteFieldChanged(f.y);
        }
        result.Assign(a);
        return;
    }
    if (a.type == kCmdFit) {
        // The host receives the address of these four values, which exist only until this branch
        // returns.
        int32_t values[4] = {start, n, step, mode};
        CmdRequest request;
        FitRequest(request, a, kWinReqFitSection, reinterpret_cast<intptr_t>(values), dim);
        result.Assign(a);
        return;
    }
    FailWrongType(!a.IsArray());
    Arry& source = InitArray(a);
    if (symbol < 0) {
        Restrict(source, range, dim, mode);
        NoteArrayChanged(a, false);
        result.Assign(a);
        return;
    }
    auto out = std::make_unique<Arry>(source.Type());
    // As in SLICE, the restriction applies to a sharing array and the argument keeps its view.
    out->AssignFrom(source, kArryShare);
    Restrict(*out, range, dim, mode);
    SetTempResult(result, std::move(out));
}

CMD_HANDLER(BuiltinISSUB) {
    (void)symbol;
    (void)count;
    SubRangeState(result, args, false);
}

CMD_HANDLER(BuiltinUNSUB) {
    (void)symbol;
    (void)count;
    SubRangeState(result, args, true);
}

// --- Dimensioning, references and removal ---------------------------------------------------

namespace {

// Makes sure data set `index` exists, asking the client to create it.
void EnsureDataSet(int32_t index) {
    if (index < 0) GetDataSet(index); // rejects with the language's message
    // A request is sent if there is no data access or the index is not in use yet; an existing set
    // is left untouched.
    DataSetAccess* access = CurrentAccess();
    if (!(access && access->IsValidIndex(index))) SendDataSetRequest(index, 0, 0, 0);
}

// A field of a data set becomes a zero-filled array of the sizes, keeping its
// element type when it has one.
void SizeField(Arry& field, int32_t n, const int32_t* sizes) {
    // The type has to be read before ConstructN gives the field its new form.
    const int32_t type = HasDims(&field) ? field.Type() : kArryDouble;
    field.ConstructN(type, n, sizes);
    field.Zero();
    NoteFieldChanged(&field);
}

// The image form of DIM: width, height, fill value, flags.
void DimImage(CmdValue& result, CmdValue* args, int32_t count) {
    // Passes the distance from the permitted 3 to 5 arguments: 7 arguments give 2, 2 give -1, and
    // anything between gives 0.
    CheckArgSurplus(count > 5 ? count - 5 : (count < 3 ? count - 3 : 0));
    const double width = args[1].Number();
    const double height = args[2].Number();
    // The product is formed in double, so large sizes cannot overflow before they are compared;
    // NaN fails the negated test.
    FailIf(!(width >= 1 && height >= 1 && width * height <= 1e9), "Ungültige Bildgröße");
    double values[4] = {width, height, 0.0, 0.0};
    const uint64_t emptyPixel = 0xBF8D000000000000ull;
    // The bits are copied unchanged into the double, as the default used when no fill value is
    // given.
    std::memcpy(&values[2], &emptyPixel, sizeof(double));
    if (count > 3 && !args[3].IsOmitted()) values[2] = args[3].Number();
    if (count > 4 && !args[4].IsOmitted()) values[3] = args[4].Number();
    CmdRequest request;
    const int32_t answer =
        ImageRequest(request, args[0], kWinReqDim, reinterpret_cast<intptr_t>(values), 0);
    result.SetNumber(answer);
}

// Whether the value is a variable that holds a number, array or string.
bool IsVariableValue(const CmdValue& v) {
    return v.type == kCmdNumRef || v.type == kCmdArrayVar || v.type == kCmdStringVar;
}

// Removes from the one-dimensional array the elements meeting condition k; the
// positions removed are left in `positions` (none: false, nothing changed).
bool CutMatching(Arry& a, int32_t k, Arry& positions) {
    // Removing single elements would leave a matrix with gaps, so arrays of other than one
    // dimension are left alone.
    if (!HasDims(&a) || a.NumDims() != 1) return false;
    if (ArryFindIndices(positions, 1000 + k, a) == 0) return false;
    // `positions` keeps its contents for the caller, which uses them to shorten the partner arrays
    // in the same places.
    ArryRemoveAt(a, positions, 0, 1);
    return true;
}

// Removes the positions along dimension d (emptied when all go).
void CutPositions(Arry& a, const Arry& positions, int32_t d) {
    if (!HasDims(&a)) return;
    ArryRemoveAt(a, positions, d, 1);
}

} // namespace

CMD_HANDLER(BuiltinDIM) {
    (void)symbol;
    FailTooFew(count < 1);
    CmdValue& a = args[0];
    if (a.type == kCmdImage) {
        DimImage(result, args, count);
        return;
    }
    // DIM with the single size 0 means removal; for a variable it differs from the call without
    // sizes, as the branches below show.
    const bool zeroOnly = count == 2 && args[1].IsNumber() && args[1].Number() == 0;
    if (count == 1 || zeroOnly) {
        if (a.type == kCmdDataSet) {
            const int32_t index = a.DataSetIndex(0);
            if (index < 0) GetDataSet(index);
            // Data sets belong to the client, so removing their contents is left to a request.
            SendDataSetRequest(index, 1, 0, 0);
        } else if (count == 1) {
            // Without sizes, a variable becomes an empty array, whatever it held before.
            MakeArrayVariable(a);
            FailIf(!a.array, kNeedArray);
            Arry empty(a.array->Type());
            a.array->Swap(empty);
            NoteArrayChanged(a, false);
        } else if (IsVariableValue(a)) {
            // With size 0, a variable goes back to holding a number.
            MakeNumberVariable(a);
        } else {
            FailWrongType(!a.IsArray() || !a.array);
            // An array that is not a variable cannot change its kind, so it is emptied and keeps
            // its element type.
            Arry empty(a.array->Type());
            a.array->Swap(empty);
            NoteArrayChanged(a, false);
        }
        result.Assign(a);
        return;
    }
    ArryShape shape;
    ReadIntList(args + 1, count - 1, shape, kIntListSizes);
    if (a.type == kCmdDataSet) {
        FailIf(shape.Count() > 2, "Datensätze können nur 2D oder 3D dimensioniert werden!");
        const int32_t index = a.DataSetIndex(0);
        // The set must exist before its fields can be fetched and sized.
        EnsureDataSet(index);
        d2DSet* set = GetDataSet(index);
        Arry* x = DataSetField(set, 0);
        Arry* y = DataSetField(set, 1);
        Arry* z = DataSetField(set, 2);
        // One size gives a curve with X and Y of that length. Two sizes give a grid: 10 and 20
        // make X 10 long, Y 20 long and Z 10 by 20.
        if (shape.Count() == 1) {
            SizeField(*x, 1, shape.Sizes());
            SizeField(*y, 1, shape.Sizes());
        } else {
            SizeField(*x, 1, shape.Sizes());
            SizeField(*y, 1, shape.Sizes() + 1);
            SizeField(*z, 2, shape.Sizes());
        }
        NoteDataSetChanged(index);
        result.Assign(a);
        return;
    }
    // Variables holding a number or string are turned into arrays first, since the sizes need an
    // array to act on.
    if (a.type == kCmdNumRef || a.type == kCmdStringVar) MakeArrayVariable(a);
    FailIf(!a.IsArray() || !a.array, kNeedArray);
    Arry& array = *a.array;
    // An array that has descriptors keeps its element type; otherwise the new one is double.
    const int32_t type = array.Descriptors() ? array.Type() : kArryDouble;
    array.ConstructShape(type, shape);
    array.Zero();
    NoteArrayChanged(a, false);
    result.Assign(a);
}

// REFER (object notation, target before the dot) and REFTO (plain, new target).
CMD_HANDLER(BuiltinREFER) {
    FailIf(count < 2, "Datenquelle fehlt!");
    CmdValue& target = args[0];
    if (target.type == kCmdDataSet) {
        FailTooMany(count > 2);
        const int32_t to = target.DataSetIndex(0);
        const int32_t from = args[1].DataSetIndex(0);
        // The target may be a set that does not exist yet, so it is created before the host is
        // asked to refer it to the source.
        EnsureDataSet(to);
        FailIf(to == from, "Datensätze können sich nicht selbst referenzieren!");
        CmdRequest request;
        request.type = kReqDataSetCopy;
        request.param1 = to;
        request.param2 = from;
        request.param3 = 4;
        SendHostRequest(request);
        result.Assign(target);
        return;
    }
    (void)symbol;
    if (target.type == kCmdNumRef || target.type == kCmdStringVar) MakeArrayVariable(target);
    FailIf(!target.IsArray() || !target.array,
           "Nur Array-Variable können andere Datenfelder referenzieren!");
    Arry& to = *target.array;
    const CmdValue& source = args[1];
    const bool usable = source.IsArray() && HasDims(source.array) && source.array->Data();
    // A source without data, or the target itself, leaves nothing to refer to; the target is then
    // emptied but keeps its element type.
    if (!usable || source.array == &to) {
        Arry empty(to.Type());
        to.Swap(empty);
        NoteArrayChanged(target, false);
        result.Assign(target);
        return;
    }
    const Arry& src = *source.array;
    // The reference is completed in a separate array, so an unsuitable size fails before the
    // target has changed.
    Arry view(src.Type());
    if (count > 2) {
        FailIf(!CoversBlock(src),
               "Das referenzierte Datenfeld enthält Aus- oder Querschnitte, deshalb kann nicht "
               "redimensioniert werden!");
        ArryShape shape;
        // The sizes may cover fewer elements than the source has, but not more.
        ReadShape(args + 2, count - 2, src.Count(), shape, true);
        view.ReshapeShared(src, shape);
    } else {
        view.AssignFrom(src, kArryShare);
    }
    to.Swap(view);
    NoteArrayChanged(target, false);
    result.Assign(target);
}

CMD_HANDLER(BuiltinCUT) {
    (void)symbol;
    (void)count;
    CmdValue& a = args[0];
    const int32_t k = ElementCondition(args[1]);
    if (a.type == kCmdDataSet) {
        SetFields f(a);
        Arry* fields[3] = {f.x, f.y, f.z};
        bool changed = false;
        // Removals take effect at once, so later fields are searched in their already shortened
        // form and their positions agree with the partner arrays.
        for (int32_t c = 0; c < 3; ++c) {
            Arry positions(kArryLong);
            if (!CutMatching(*fields[c], k, positions)) continue;
            changed = true;
            if (f.Grid()) {
                // Matches in an axis also remove the corresponding row or column of Z, with `c`
                // being both the axis and the dimension. Matches within Z remove nothing, as
                // CutMatching refuses a matrix.
                if (c < 2) CutPositions(*f.z, positions, c);
            } else if (f.Curve()) {
                for (int32_t o = 0; o < 3; ++o) {
                    // The partner arrays lose the same positions, so the remaining points keep
                    // their coordinates; the field that was searched is already shortened.
                    if (o == c) continue;
                    // Z takes part only in a list of points, where it holds one value per point.
                    if (o == 2 && !(f.kind & kXyzPointList)) continue;
                    CutPositions(*fields[o], positions, 0);
                }
            }
        }
        if (changed) NoteDataSetChanged(f.index);
        result.Assign(a);
        return;
    }
    FailWrongType(!a.IsArray());
    Arry& array = InitArray(a);
    RequireVector(array);
    Arry positions(kArryLong);
    // The change is reported only if something was removed.
    if (CutMatching(array, k, positions)) NoteArrayChanged(a, false);
    result.Assign(a);
}
