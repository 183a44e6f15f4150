// The colour built-ins (RGB, RED .. ALPHA, GREY, COLOR, XRGB and their 16-bit
// forms) and the channel operations on whole colour arrays. Every array operation
// is one pass of the engine's walk with a typed per-element body.
#include "cmdlang/builtins/colour_functions.h"

#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/builtin_handlers.h"
#include "cmdlang/builtins/numeric_args.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_op.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/arrays/arry_walk.h"
#include "core/errors/any_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

const char kBadIndex[] = "Ungültiger Farbindex!";
const char kShapesDiffer[] = "Alle Felder müssen dieselbe Form und Größe haben!";

// The weights add up to 0.99999, so grey of 8-bit white is 254.99745 and not 255. Nothing rounds
// the sum here.
constexpr double kGreyRed = 0.299;
constexpr double kGreyGreen = 0.58699;
constexpr double kGreyBlue = 0.114;

// Copies the bit pattern and not the value. A 16-bit colour lives in the pattern, so a numeric
// conversion to uint64_t would destroy its four words.
uint64_t Bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double FromBits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// The index must be 0 to 3, because a shift of 64 or more would be undefined. Callers check the
// channel first or loop over fixed bounds.
uint32_t Word16(uint64_t bits, int32_t i) {
    return uint32_t(bits >> (16 * i)) & 0xFFFFu;
}

// Clears the word and then sets it, leaving the other three as they were. With kBlankColor16, i =
// 0 and word 0xFFFF the result is 0xBF8D00000000FFFF.
uint64_t WithWord16(uint64_t bits, int32_t i, uint32_t word) {
    const uint64_t mask = uint64_t{0xFFFF} << (16 * i);
    return (bits & ~mask) | (uint64_t{word & 0xFFFFu} << (16 * i));
}

// Truncated and held to 0 .. limit; NaN gives 0.
uint32_t ClampChannel(double x, double limit) {
    // The negated test also catches NaN. Together with the upper test below it leaves only values
    // that fit uint32_t for the cast, for example 254.9 gives 254 and 300 with limit 255 gives
    // 255.
    if (!(x > 0)) return 0;
    if (x >= limit) return uint32_t(limit);
    return uint32_t(x);
}

bool HasData(const Arry& a) {
    return a.Descriptors() && a.Data() && a.NumDims() > 0;
}

// Replaces every element x of the view by f(x), read and stored as a double in
// the array's own element type.
template <class F> void MapValues(Arry& array, F f) {
    if (!HasData(array)) return;
    // The element type is resolved once for the whole array, so the loop inside runs on a concrete
    // T. The step counts bytes, which is why p stays a char pointer until it is read.
    ArryDispatch(array.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        ArryWalk(ArryStrided(array), [&](char* p, int64_t step, int32_t n) {
            for (int32_t i = 0; i < n; ++i, p += step) {
                T& x = *reinterpret_cast<T*>(p);
                x = ArryConvert<T>(f(ArryConvert<double>(x)));
            }
        });
    });
}

// Replaces every target element t by f(t, s) with the source element s at the same
// position (the shapes are equal).
template <class F> void MapPairs(Arry& target, const Arry& source, F f) {
    // There is no check for data or shape here. Callers must have compared the shapes or given the
    // target the source's shape, since both pointers advance by the same count n.
    ArryDispatch2(target.Type(), source.Type(), [&](auto targetTag, auto sourceTag) {
        using T = typename decltype(targetTag)::type;
        using S = typename decltype(sourceTag)::type;
        ArryWalkPair(ArryStrided(target), ArryStrided(source),
                     [&](char* t, int64_t ts, const char* s, int64_t ss, int32_t n) {
                         for (int32_t i = 0; i < n; ++i, t += ts, s += ss) {
                             T& x = *reinterpret_cast<T*>(t);
                             const double v = ArryConvert<double>(*reinterpret_cast<const S*>(s));
                             x = ArryConvert<T>(f(ArryConvert<double>(x), v));
                         }
                     });
    });
}

// The target takes the source's shape (its block reused where it is large enough).
void TakeShape(Arry& target, const Arry& source) {
    int32_t sizes[Arry::kMaxDims];
    const int32_t n = source.GetCounts(sizes);
    target.RedimN(n, sizes);
    target.Zero();
}

// Each output is a matrix row times red, green and blue. Adding 2048, half of 4096, rounds to
// nearest before the shift by 12: a coefficient of 0.5 (2048) on 201 gives 411648 + 2048 = 413696,
// and that shifted is 101. Negative sums become 0 before the shift. The result is built from zero,
// so its alpha byte is 0.
double Transform8(double colour, const ColorMatrix& cm) {
    const uint32_t word = ColorWord8(colour);
    const int64_t in[3] = {word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF};
    uint32_t out = 0;
    for (int32_t i = 0; i < 3; ++i) {
        // 64-bit sums: a large matrix cannot overflow them.
        const int64_t sum = cm.m[i][0] * in[0] + cm.m[i][1] * in[1] + cm.m[i][2] * in[2] + 2048;
        const int64_t v = sum < 0 ? 0 : std::min<int64_t>(sum >> 12, 255);
        out |= uint32_t(v) << (8 * i);
    }
    return double(out);
}

// Starts from the colour's own pattern and replaces words 0 to 2, so alpha is kept, unlike in
// Transform8. The inputs are read before the loop, otherwise the new red would feed into the green
// and blue rows.
double Transform16(double colour, const ColorMatrix& cm) {
    uint64_t bits = Bits(colour);
    const int64_t in[3] = {Word16(bits, 0), Word16(bits, 1), Word16(bits, 2)};
    for (int32_t i = 0; i < 3; ++i) {
        const int64_t sum = cm.m[i][0] * in[0] + cm.m[i][1] * in[1] + cm.m[i][2] * in[2] + 2048;
        const int64_t v = sum < 0 ? 0 : std::min<int64_t>(sum >> 12, 65535);
        bits = WithWord16(bits, i, uint32_t(v));
    }
    return FromBits(bits);
}

// The channel index of COLOR and COLOR16: -1 .. 3, truncated; omitted is invalid.
int32_t ChannelIndex(const CmdValue& v) {
    if (v.IsOmitted()) throw MathError(kBadIndex);
    CheckNumericArg(v);
    const double x = v.Number();
    // Written as a negated range so that NaN is rejected too. The open bounds match the truncation
    // below: -1.9 becomes -1, -0.5 becomes 0 and 3.9 becomes 3.
    if (!(x > -2 && x < 4)) throw MathError(kBadIndex);
    return int32_t(std::trunc(x));
}

// The argument that a negative RGB or RGB16 argument names: -1 .. -4 name
// arguments 1 .. 4 (rounded as floor(0.5 - x)).
CmdValue& NamedArgument(CmdValue* args, int32_t count, double x) {
    // -1 gives floor(1.5) = 1 and -1.5 gives floor(2.0) = 2, while -0.4 gives 0 and is an error.
    // The range is tested on the double, before the cast, so huge values and NaN never reach the
    // conversion.
    const double k = std::floor(0.5 - x);
    if (!(k >= 1 && k <= 4) || int32_t(k) > count) throw MathError(kBadIndex);
    return args[int32_t(k) - 1];
}

// An 8-bit channel value in place: (trunc(min(255, e)) & 0xFF) << 8i for red,
// green and blue, trunc(min(255, e)) << 24 for alpha (negative values unclamped).
int32_t ChannelBits8(double e, int32_t i) {
    // NaN would fall into the 255 branch, so callers replace it by 0 or exclude it beforehand. A
    // negative value wraps in its byte: -1 gives 255.
    const int32_t v = ArryDoubleToInt32(std::trunc(e < 255 ? e : 255));
    if (i == 3) return int32_t(uint32_t(v) << 24);
    return int32_t((uint32_t(v) & 0xFFu) << (8 * i));
}

void Rgb8(CmdValue& result, CmdValue* args, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (!args[i].IsOmitted()) CheckNumericArg(args[i]);
    }
    // Each channel fills its own byte, so adding them is the same as joining bits. The unsigned
    // type lets a set alpha byte wrap without signed overflow. RGB(300, 10) gives 255 + 2560 =
    // 2815.
    uint32_t sum = 0;
    std::unique_ptr<Arry> out;
    for (int32_t i = 0; i < 4 && i < count; ++i) {
        const CmdValue* source = &args[i];
        if (source->IsOmitted()) continue;
        if (source->IsNumber()) {
            const double x = source->Number();
            if (!(x < 0)) {
                sum += uint32_t(ChannelBits8(x == x ? x : 0, i));
                continue;
            }
            source = &NamedArgument(args, count, x);
            if (source->IsOmitted()) continue;
            if (source->IsNumber()) {
                const double y = source->Number();
                // Names are followed one step only. A negative number or NaN found in the named
                // argument adds nothing.
                if (y >= 0) sum += uint32_t(ChannelBits8(y, i));
                continue;
            }
        }
        // Works on a copy because the same argument can supply several channels: RGB(a, -1, -1)
        // uses array a for red, green and blue.
        auto channel = NewDoubleCopy(*source->array);
        MapValues(*channel, [i](double e) { return double(ChannelBits8(e == e ? e : 0, i)); });
        // The first channel array becomes the accumulator, and later ones must match its shape
        // before they are added.
        if (!out) {
            out = std::move(channel);
            continue;
        }
        if (!out->SameShape(*channel)) throw MathError(kShapesDiffer);
        ArryOp(*out, kArryAdd, *channel);
    }
    if (!out) {
        result.SetNumber(double(int32_t(sum)));
        return;
    }
    // The channels given as plain numbers were collected in sum and are added to every element in
    // one go. The signed form keeps the result within the 32-bit colour range.
    if (sum != 0) {
        double s = double(int32_t(sum));
        ArryScalarOp(*out, kArryAdd, &s, nullptr);
    }
    SetTempResult(result, std::move(out));
    // Temporaries are released only after all channels are done, since a later negative number may
    // still name an earlier argument.
    for (int32_t i = 0; i < count; ++i)
        args[i].ReleaseTemp();
}

void Rgb16(CmdValue& result, CmdValue* args, int32_t count) {
    // All array arguments are compared with the first one before anything is built, so the passes
    // below can rely on equal shapes, also for arrays reached through a negative number.
    const Arry* first = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (args[i].IsOmitted()) continue;
        CheckNumericArg(args[i]);
        if (!args[i].IsArray()) continue;
        if (!first) {
            first = args[i].array;
        } else if (!first->SameShape(*args[i].array)) {
            throw MathError(kShapesDiffer);
        }
    }
    uint64_t pattern = kBlankColor16;
    const Arry* sources[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        // A missing or omitted channel is 0 and not its blank value, so RGB16(1, 2, 3) has the
        // words 1, 2, 3, 0 and no 0xBF8D in alpha.
        if (i >= count || args[i].IsOmitted()) {
            pattern = WithWord16(pattern, i, 0);
            continue;
        }
        if (args[i].IsArray()) {
            sources[i] = args[i].array;
            continue;
        }
        const double x = args[i].Number();
        if (!(x < 0)) {
            pattern = WithWord16(pattern, i, ClampChannel(x, 65535));
            continue;
        }
        // A negative number names an argument; only an array there supplies the
        // word, a number leaves it at its blank value.
        const CmdValue& named = NamedArgument(args, count, x);
        if (named.IsArray()) sources[i] = named.array;
    }
    if (!first) {
        result.SetNumber(FromBits(pattern));
        return;
    }
    auto out = std::make_unique<Arry>(kArryDouble);
    out->CopyConstruct(*first, kArryDouble, kArryShapeOnly);
    double* p = reinterpret_cast<double*>(out->FirstPtr());
    // Every element starts with the words already known from numbers. Each array channel then
    // needs one pass that replaces just its own word, so the order of the passes does not matter.
    const double blank = FromBits(pattern);
    const int32_t n = out->Count();
    for (int32_t k = 0; k < n; ++k)
        std::memcpy(&p[k], &blank, sizeof blank);
    for (int32_t i = 0; i < 4; ++i) {
        if (!sources[i]) continue;
        MapPairs(*out, *sources[i], [i](double t, double e) {
            return FromBits(WithWord16(Bits(t), i, ClampChannel(e, 65535)));
        });
    }
    SetTempResult(result, std::move(out));
    for (int32_t i = 0; i < count; ++i)
        args[i].ReleaseTemp();
}

} // namespace

// --- Channels ---------------------------------------------------------------------------

double ColorChannel8(double colour, int32_t channel) {
    const uint32_t word = ColorWord8(colour);
    if (channel == -1)
        return kGreyRed * (word & 0xFF) + kGreyGreen * ((word >> 8) & 0xFF) +
               kGreyBlue * ((word >> 16) & 0xFF);
    // Keeps the shift below within 0 to 24 bits.
    if (channel < 0 || channel > 3) return 0;
    return double((word >> (8 * channel)) & 0xFF);
}

double ColorChannel16(double colour, int32_t channel) {
    const uint64_t bits = Bits(colour);
    if (channel == -1)
        return kGreyRed * Word16(bits, 0) + kGreyGreen * Word16(bits, 1) +
               kGreyBlue * Word16(bits, 2);
    if (channel < 0 || channel > 3) return 0;
    return double(Word16(bits, channel));
}

void ColorGetChannel8(Arry& array, int32_t channel) {
    // An invalid channel leaves the array alone, whereas ColorChannel8 answers 0 for a single
    // number.
    if (channel < -1 || channel > 3) return;
    if (channel == -1) {
        MapValues(array, [](double c) { return ColorChannel8(c, -1); });
        return;
    }
    const int32_t shift = 8 * channel;
    MapValues(array, [shift](double c) { return double((ColorWord8(c) >> shift) & 0xFFu); });
}

void ColorGetChannel16(Arry& array, int32_t channel) {
    if (channel < -1 || channel > 3) return;
    MapValues(array, [channel](double c) { return ColorChannel16(c, channel); });
}

void ColorSetChannel8(Arry& target, const Arry& source, int32_t channel) {
    if (channel < 0 || channel > 3 || !HasData(source)) return;
    const int32_t shift = 8 * channel;
    if (!target.Descriptors() || !target.SameShape(source)) {
        TakeShape(target, source);
        // The source values scaled into the channel, the other channels 0; alpha is
        // clamped like a channel write so that it stays a valid colour.
        MapPairs(target, source, [channel, shift](double, double v) {
            // The cast to int32_t gives the signed form of the colour: alpha 200 is stored as
            // 0xC8000000, that is -939524096.
            if (channel == 3) return double(int32_t(ClampChannel(v, 255) << 24));
            return v * double(uint32_t{1} << shift);
        });
        return;
    }
    MapPairs(target, source, [shift](double t, double v) {
        // Only the byte of this channel is replaced. Writing 255 to channel 1 of 0x00112233 gives
        // 0x0011FF33.
        const uint32_t cleared = ColorWord8(t) & ~(uint32_t{0xFF} << shift);
        return double(int32_t(cleared | (ClampChannel(v, 255) << shift)));
    });
}

void ColorSetChannel16(Arry& target, const Arry& source, int32_t channel) {
    if (channel < 0 || channel > 3 || !HasData(source)) return;
    if (!target.Descriptors() || !target.SameShape(source)) {
        TakeShape(target, source);
        const double blank = FromBits(kBlankColor16);
        // The fresh elements must hold the blank pattern first, because the pass below changes one
        // word and keeps the other three.
        MapValues(target, [blank](double) { return blank; });
    }
    MapPairs(target, source, [channel](double t, double v) {
        return FromBits(WithWord16(Bits(t), channel, ClampChannel(v, 65535)));
    });
}

void SetColorChannel(Arry& array, int32_t value, int32_t channel) {
    if (channel < 0 || channel > 3) return;
    // The value is masked, not clamped: 65536 becomes 0 and -1 becomes 65535.
    const uint32_t word = uint32_t(value) & 0xFFFFu;
    MapValues(array,
              [channel, word](double t) { return FromBits(WithWord16(Bits(t), channel, word)); });
}

void ColorChannelValue8(CmdValue& result, CmdValue& value, int32_t channel) {
    CheckNumericArg(value);
    if (value.IsNumber()) {
        result.SetNumber(ColorChannel8(value.Number(), channel));
        return;
    }
    // The channel is taken in a double copy, so the caller's array keeps its colours and
    // fractional grey values are not cut to its element type.
    auto out = NewDoubleCopy(*value.array);
    ColorGetChannel8(*out, channel);
    SetTempResult(result, std::move(out));
    value.ReleaseTemp();
}

void ColorChannelValue16(CmdValue& result, CmdValue& value, int32_t channel) {
    CheckNumericArg(value);
    if (value.IsNumber()) {
        result.SetNumber(ColorChannel16(value.Number(), channel));
        return;
    }
    auto out = NewDoubleCopy(*value.array);
    ColorGetChannel16(*out, channel);
    SetTempResult(result, std::move(out));
    value.ReleaseTemp();
}

// --- Colour matrices --------------------------------------------------------------------

void ReadColorMatrix(const Arry& array, ColorMatrix& out) {
    // Checks no dimensions itself; ColorTransform does that before the call. The first index is
    // the output channel, the second the input channel.
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            const int32_t indices[2] = {i, j};
            double x = 0;
            ArryConvertScalar(array.ElementPtr(indices, 1), array.Type(), &x, kArryDouble);
            // Truncation goes towards zero, so 0.299 becomes 1224 (from 1224.704).
            out.m[i][j] = ArryDoubleToInt32(std::trunc(x * 4096));
        }
    }
}

void ColorTransform(CmdValue& result, CmdValue* args, int32_t count, bool object, bool wide) {
    if (count < 2 || !args[1].IsArray())
        throw MathError("Diese Funktion benötigt ein Array als Parameter!");
    CmdValue& colour = args[0];
    CmdValue& matrix = args[1];
    const Arry& m = matrix.Array();
    if (m.NumDims() != 2 || m.DimSize(0) < 3 || m.DimSize(1) < 3)
        throw MathError("Die Transformationsmatrix muss (mindestens) 3x3 Elemente groß sein!");
    CheckNumericArg(colour);
    ColorMatrix cm;
    // The coefficients are copied out before any colour is written, so a transform in place cannot
    // alter the matrix it is using.
    ReadColorMatrix(m, cm);
    auto transform = [&cm, wide](double c) {
        return wide ? Transform16(c, cm) : Transform8(c, cm);
    };
    if (colour.IsNumber()) {
        result.SetNumber(transform(colour.Number()));
    } else if (object) {
        // An object call writes into the array itself and keeps its element type, then reports the
        // change. A plain call leaves the array as it was and returns a new double array.
        MapValues(*colour.array, transform);
        NoteArrayChanged(colour, false);
        result.Assign(colour);
    } else {
        auto out = NewDoubleCopy(*colour.array);
        MapValues(*out, transform);
        SetTempResult(result, std::move(out));
        colour.ReleaseTemp();
    }
    matrix.ReleaseTemp();
}

// --- Handlers ---------------------------------------------------------------------------

CMD_HANDLER(BuiltinRGB) {
    (void)symbol;
    Rgb8(result, args, count);
}

CMD_HANDLER(BuiltinRGB16) {
    (void)symbol;
    Rgb16(result, args, count);
}

#define VQ_CHANNEL(NAME, CHANNEL, BODY)                                                            \
    CMD_HANDLER(Builtin##NAME) {                                                                   \
        (void)symbol;                                                                              \
        if (count < 1) throw MathError("Numerischer Parameter erwartet!");                         \
        BODY(result, args[0], CHANNEL);                                                            \
    }

VQ_CHANNEL(RED, 0, ColorChannelValue8)
VQ_CHANNEL(GREEN, 1, ColorChannelValue8)
VQ_CHANNEL(BLUE, 2, ColorChannelValue8)
VQ_CHANNEL(ALPHA, 3, ColorChannelValue8)
VQ_CHANNEL(GREY, -1, ColorChannelValue8)
VQ_CHANNEL(RED16, 0, ColorChannelValue16)
VQ_CHANNEL(GREEN16, 1, ColorChannelValue16)
VQ_CHANNEL(BLUE16, 2, ColorChannelValue16)
VQ_CHANNEL(ALPHA16, 3, ColorChannelValue16)
VQ_CHANNEL(GREY16, -1, ColorChannelValue16)

#undef VQ_CHANNEL

CMD_HANDLER(BuiltinCOLOR) {
    (void)symbol;
    if (count < 2) throw MathError(kBadIndex);
    // The index is checked before the colour is touched, so a bad index raises the error before
    // any result is set. The shared body releases only the colour argument, which leaves the index
    // argument to be released here.
    const int32_t channel = ChannelIndex(args[1]);
    ColorChannelValue8(result, args[0], channel);
    args[1].ReleaseTemp();
}

CMD_HANDLER(BuiltinCOLOR16) {
    (void)symbol;
    if (count < 2) throw MathError(kBadIndex);
    const int32_t channel = ChannelIndex(args[1]);
    ColorChannelValue16(result, args[0], channel);
    args[1].ReleaseTemp();
}

CMD_HANDLER(BuiltinXRGB) {
    // A negative symbol marks the object call, which makes the transform work in place.
    ColorTransform(result, args, count, symbol < 0, false);
}

CMD_HANDLER(BuiltinXRGB16) {
    ColorTransform(result, args, count, symbol < 0, true);
}
