// The Fourier built-ins FFT, IFFT, RFFT and IRFFT: they check and convert their
// operands, run the transforms of arry_fft.h and hand the results to the output
// variables given as arguments.
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/builtins/arg_checks.h"
#include "core/arrays/arry_fft.h"
#include "cmdlang/cmd_context.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"

#include <cmath>

namespace {

const char kNotFinite[] = "Felder mit ungültigen Werten (+/-NAN, +/-INF) können in dieser Funktion "
                          "nicht verwendet werden!";

// Fails when any element (both parts of a complex one) is NaN or infinite.
void RequireFinite(const Arry& a) {
    if (a.Type() != kArryFloat && a.Type() != kArryDouble && a.Type() != kArryComplex) return;
    Arry copy;
    const int32_t type = a.Type() == kArryComplex ? kArryComplex : kArryDouble;
    copy.CopyConstruct(a, type, 0);
    const double* p = reinterpret_cast<const double*>(copy.FirstPtr());
    const int64_t n = int64_t(copy.Count()) * (type == kArryComplex ? 2 : 1);
    for (int64_t i = 0; i < n; ++i)
        FailIf(!std::isfinite(p[i]), kNotFinite);
}

// A compact double array of `shape`'s counts, every element x.
void ConstantLike(Arry& out, const Arry& shape, double x) {
    out.CopyConstruct(shape, kArryDouble, kArryShapeOnly);
    CmdFillArray(out, x);
}

// The real (imaginary) parts of a complex array as a compact double array.
void ComplexPart(Arry& out, const Arry& complex, bool imaginary) {
    out.CopyConstruct(complex, kArryDouble, kArryComplexPart | (imaginary ? kArryImaginary : 0));
}

// Gives the output variable its result: values overwritten when it has the
// result's shape, else the result replaces its array. The variable is reported.
void StoreOutput(CmdValue& target, Arry& values) {
    Arry& out = target.StaticArray(true);
    if (out.Descriptors() && out.NumDims() > 0 && out.CompareShape(values) == 0)
        out.CopyElements(values);
    else
        out.Swap(values);
    NoteArrayChanged(target, true);
}

// Checks an output argument before anything is computed into it.
void CheckOutput(CmdValue& target) {
    target.StaticArray(true);
}

// The real and imaginary parts of FFT and IFFT as two double arrays of one shape.
void ComplexOperands(const CmdValue& re, const CmdValue& im, Arry& outRe, Arry& outIm) {
    FailIf(!re.IsArray() && !im.IsArray(), kNeedArray);
    if (re.IsArray()) RequireFinite(re.Array());
    if (im.IsArray()) RequireFinite(im.Array());
    if (re.IsArray() && im.IsArray()) {
        FailIf(re.Array().CompareShape(im.Array()) != 0,
               "Real- und Imaginärteilfeld haben verschiedene Formen!");
        outRe.CopyConstruct(re.Array(), kArryDouble, 0);
        outIm.CopyConstruct(im.Array(), kArryDouble, 0);
        return;
    }
    const CmdValue& arrayArg = re.IsArray() ? re : im;
    const CmdValue& numberArg = re.IsArray() ? im : re;
    FailIf(!numberArg.IsNumber(), kNeedScalar);
    const double x = numberArg.Number();
    Arry& fromArray = re.IsArray() ? outRe : outIm;
    Arry& constant = re.IsArray() ? outIm : outRe;
    fromArray.CopyConstruct(arrayArg.Array(), kArryDouble, 0);
    ConstantLike(constant, fromArray, x);
}

// Interleaves two one-dimensional double arrays of equal length into a complex one.
void Interleave(const Arry& re, const Arry& im, Arry& out) {
    const int32_t n = re.Count();
    out.Construct1D(kArryComplex, n);
    const double* pr = reinterpret_cast<const double*>(re.FirstPtr());
    const double* pi = reinterpret_cast<const double*>(im.FirstPtr());
    double* p = reinterpret_cast<double*>(out.FirstPtr());
    for (int32_t i = 0; i < n; ++i) {
        p[2 * i] = pr[i];
        p[2 * i + 1] = pi[i];
    }
}

void FourierBuiltin(CmdValue& result, CmdValue* args, int32_t count, bool inverse) {
    FailIf(count < 3, kNeedStatic);
    Arry re(kArryDouble);
    Arry im(kArryDouble);
    ComplexOperands(args[0], args[1], re, im);
    FailIf(count > 4, "Ungeeignete Zahl von Parametern!");
    CheckOutput(args[2]);
    if (count == 4) CheckOutput(args[3]);

    Arry outRe(kArryDouble);
    Arry outIm(kArryDouble);
    const int32_t dims = re.NumDims();
    if (dims == 1) {
        Arry input(kArryComplex);
        Interleave(re, im, input);
        Arry spectrum(kArryComplex);
        if (inverse)
            InverseFftArray(input, spectrum);
        else
            FftArray(input, spectrum);
        ComplexPart(outRe, spectrum, false);
        ComplexPart(outIm, spectrum, true);
    } else if (dims == 2) {
        FftArray2D(re, im, outRe, outIm, inverse);
    } else {
        throw MathError("1D- oder 2D-Feld erwartet!");
    }
    StoreOutput(args[2], outRe);
    if (count == 4) StoreOutput(args[3], outIm);
    result.Assign(args[2]);
}

} // namespace

CMD_HANDLER(BuiltinFFT) {
    (void)symbol;
    FourierBuiltin(result, args, count, false);
}

CMD_HANDLER(BuiltinIFFT) {
    (void)symbol;
    FourierBuiltin(result, args, count, true);
}

CMD_HANDLER(BuiltinRFFT) {
    (void)symbol;
    (void)count;
    const Arry& x = args[0].Array();
    RequireVector(x);
    RequireFinite(x);
    CheckOutput(args[1]);
    CheckOutput(args[2]);
    Arry spectrum(kArryComplex);
    RealFftArray(x, spectrum);
    Arry outRe(kArryDouble);
    Arry outIm(kArryDouble);
    ComplexPart(outRe, spectrum, false);
    ComplexPart(outIm, spectrum, true);
    StoreOutput(args[1], outRe);
    StoreOutput(args[2], outIm);
    result.Assign(args[2]);
}

CMD_HANDLER(BuiltinIRFFT) {
    (void)symbol;
    (void)count;
    const Arry& re = args[0].Array();
    const Arry& im = args[1].Array();
    RequireVector(re);
    RequireVector(im);
    FailIf(re.Count() != im.Count(), "Real- und Imaginärteil-Felder sind verschieden groß!");
    RequireFinite(re);
    RequireFinite(im);
    CheckOutput(args[2]);
    Arry dre(kArryDouble);
    Arry dim(kArryDouble);
    dre.CopyConstruct(re, kArryDouble, 0);
    dim.CopyConstruct(im, kArryDouble, 0);
    Arry spectrum(kArryComplex);
    Interleave(dre, dim, spectrum);
    Arry out(kArryDouble);
    InverseRealFftArray(spectrum, out);
    StoreOutput(args[2], out);
    result.Assign(args[2]);
}
