// The derived dark: temperature scaling of the master dark by the doubling
// coefficient of the dark current, interpolation between master dark and bias
// taken at two temperatures, weighting, and the cache of the last computation.
#include "image/calib/correction/dark_frame_set.h"

#include "image/calib/correction/corr_iter.h"
#include "image/calib/settings/image_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kLn2 = 0.6931471805599453;
// The factor c that marks "the bias alone is the dark".
constexpr double kBiasAlone = -1000.0;

// A double truncated toward zero and kept to 0 … 65535; NaN gives 0.
uint16_t TruncClamp16(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return static_cast<uint16_t>(v);
}

// An out-of-range double is undefined to convert, so such a value and NaN give 0 rather than the
// nearest limit.
int32_t TruncInt(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int32_t>(v);
}

bool Exists(const Arry& a) {
    return a.NumDims() > 0;
}

// In pixel layout c picks one of the element's 16-bit words. A compact plane has one sample per
// position, so c is ignored and each channel sees the same value; this lets a plane bias be
// combined with a pixel master.
uint16_t Sample(const char* p, int32_t layout, int32_t c) {
    uint16_t v;
    std::memcpy(&v, p + (layout == kDarkPixels ? 2 * c : 0), sizeof v);
    return v;
}

// A plane of the given size, samples zero.
void MakePlane(Arry& plane, int32_t width, int32_t height) {
    const int64_t elements = CompactPlaneElements(width, height);
    if (elements > INT32_MAX) throw ArryError(ArryError::kOutOfMemory, &plane, 0);
    plane.Construct1D(kArryDouble, static_cast<int32_t>(elements));
    // The zeroing must come before the header is written, because the header lies in the first
    // elements of the same array.
    std::memset(plane.FirstPtr(), 0, static_cast<size_t>(elements) * 8);
    const CompactPlaneHeader header{kCompactPlaneTag, width, height, 0, {0, 0, 0, 0}};
    std::memcpy(plane.FirstPtr(), &header, sizeof header);
}

} // namespace

bool DarkFrameSet::IsScalingOn(const ImageSettings& settings) {
    return settings.darkTemp > 0 || settings.darkScale != 1.0;
}

void DarkFrameSet::TakeSettings(const ImageSettings& settings) {
    scale = settings.darkScale;
    hotLimit = settings.hotPixelLimit;
    coefficient = settings.tempCoeff / 256.0;
    // A code of 0 becomes exactly -274, which the "greater than kNoTemperature" tests reject as
    // not given. A code of 18816 gives 294 - 274 = 20 °C.
    biasTemp = settings.biasTemp / 64.0 - 274.0;
    darkTemp = settings.darkTemp / 64.0 - 274.0;
    dirty = true;
}

// The cached factors may stay, since without a derived dark they are not consulted. Clearing dirty
// means ComputeScaledDark returns false until TakeSettings is called again, so when both are
// needed this call comes first.
void DarkFrameSet::FreeDerived() {
    derivedDark.Reset();
    compactDerived.Reset();
    compactMaster.Reset();
    compactBias.Reset();
    dirty = false;
}

int32_t DarkFrameSet::GetOffset() const {
    return HasDerived() ? offset : 0;
}

int32_t DarkFrameSet::BindCursor(Arr2DIter& cursor, const Arry& array,
                                 const Arry* compactArray) const {
    cursor.Clear();
    // This depends on compactMode, so the mode has to be set before any source is bound.
    const Arry* use = compactMode && compactArray && Exists(*compactArray) ? compactArray : &array;
    if (!Exists(*use)) return kDarkUnbound;
    CompactPlaneHeader header;
    if (IsCompactPlane(*use, &header)) {
        cursor.InitRaw(reinterpret_cast<char*>(CompactPlaneSamples(*use)), header.width,
                       header.height, 2, 2 * int64_t{header.width});
        return kDarkCompactPlane;
    }
    if (use->NumDims() != 2 || use->ElemSize() != 8) return kDarkUnbound;
    cursor.Init(use);
    return cursor.end ? kDarkUnbound : kDarkPixels;
}

bool DarkFrameSet::ComputeScaledDark(bool compact, int32_t b, double temperature,
                                     const ArrRect* rect) {
    // Needs either an earlier derived dark or fresh settings. The flag is cleared before the work
    // starts, so an early false return below also leaves the set clean.
    if (!HasDerived() && !dirty) return false;
    dirty = false;
    const bool two = (Exists(bias) || Exists(compactBias)) && biasTemp > kNoTemperature;

    // These factors stand when a temperature is missing or the frame is exactly as warm as the
    // master. They sum to 1, so blending master and bias keeps the black level.
    double c = scale;
    double d = 1.0 - scale;
    direction = 0;
    const double w = scale;
    const double t = temperature;
    if (t > kNoTemperature && darkTemp > kNoTemperature && t != darkTemp) {
        direction = 1;
        if (!two || t != biasTemp) {
            // This is 2^((t - darkTemp) / coefficient): a frame at 25° with a dark at 20° and a
            // coefficient of 5 gives c = 2.
            c = std::exp((t - darkTemp) * kLn2 / coefficient);
            if (two && darkTemp != biasTemp) {
                direction = -1;
                d = std::exp((t - biasTemp) * kLn2 / coefficient);
                // l is the master's share, chosen so that c * l + d * (1 - l) = 1. For t = 20,
                // dark 25, bias 15 and coefficient 5, c = 0.5, d = 2 and l = 2/3, giving final
                // factors 1/3 and 2/3 at weight 1. Currents of 4 and 1 then mix to 2, the current
                // at 20°. Unequal frame temperatures keep c - d from being zero.
                const double l = (1.0 - d) / (c - d);
                c = c * w * l;
                d = d * (1.0 - l) * w;
            } else {
                c = c * w;
                d = 1.0 - c;
            }
        } else {
            // The bias was taken at the frame's own temperature, so no scaling is needed and only
            // the weight applies.
            d = w;
            c = kBiasAlone;
            direction = 0;
        }
    }

    // Reuse is decided by the factors, hot limit and black offset alone. Neither the frames nor
    // rect are compared, so after exchanging a frame the old derived dark must be freed first.
    const bool derivedExists = Exists(derivedDark) || (compact && Exists(compactDerived));
    // The same factor makes another dark once the bias joins or leaves it.
    if (derivedExists && c == cachedC && two == cachedTwo &&
        (hotLimit == cachedHotLimit || c >= 1.0) && b == blackOffset) {
        // With direction -1 the two factors vary independently, so d has to match as well.
        if (direction >= 0 || d == cachedD) return true;
    }
    cachedHotLimit = hotLimit;
    cachedC = c;
    cachedD = d;
    cachedTwo = two;
    blackOffset = b;
    // Set before the sources are bound below, because BindCursor picks the compact arrays by it.
    compactMode = compact;

    // The target, of the source's size.
    Arry* target = nullptr;
    if (compact) {
        int32_t width = 0;
        int32_t height = 0;
        const Arry& sizeFrom = Exists(compactMaster) ? compactMaster : masterDark;
        if (!FrameSize(sizeFrom, width, height)) return false;
        int32_t oldWidth = -1;
        int32_t oldHeight = -1;
        if (!FrameSize(compactDerived, oldWidth, oldHeight) || oldWidth != width ||
            oldHeight != height || !IsCompactPlane(compactDerived))
            MakePlane(compactDerived, width, height);
        // Only one form of derived dark is kept; CopyFrom looks at derivedDark first and would
        // otherwise take an old one.
        derivedDark.Reset();
        target = &compactDerived;
    } else {
        if (!Exists(masterDark)) return false;
        if (IsCompactPlane(masterDark)) {
            int32_t width = 0;
            int32_t height = 0;
            int32_t oldWidth = -1;
            int32_t oldHeight = -1;
            FrameSize(masterDark, width, height);
            if (!FrameSize(derivedDark, oldWidth, oldHeight) || oldWidth != width ||
                oldHeight != height || !IsCompactPlane(derivedDark))
                MakePlane(derivedDark, width, height);
        } else if (!derivedDark.SameShape(masterDark) || derivedDark.Type() != masterDark.Type()) {
            derivedDark.Copy(masterDark, kArryShapeOnly);
        }
        compactDerived.Reset();
        target = &derivedDark;
    }

    Arr2DIter out;
    // The null compact array stops BindCursor from redirecting the output to anything but the
    // chosen target.
    const int32_t outLayout = BindCursor(out, *target, nullptr);
    Arr2DIter src;
    int32_t srcLayout = BindCursor(src, masterDark, &compactMaster);
    Arr2DIter second;
    int32_t secondLayout = two ? BindCursor(second, bias, &compactBias) : kDarkUnbound;
    // All cursors are cropped alike so they stay in step; output samples outside rect are not
    // written.
    if (rect) {
        out.Crop(*rect);
        src.Crop(*rect);
        if (secondLayout != kDarkUnbound) second.Crop(*rect);
    }
    // A bias of another size cannot take part.
    if (secondLayout != kDarkUnbound &&
        (second.axis[0].count != src.axis[0].count || second.axis[1].count != src.axis[1].count))
        secondLayout = kDarkUnbound;
    if (outLayout == kDarkUnbound) return false;
    // A pixel element holds four 16-bit words, of which the first three are computed.
    const int32_t channels = outLayout == kDarkPixels ? 3 : 1;

    if (c != kBiasAlone && secondLayout != kDarkUnbound) {
        if (srcLayout == kDarkUnbound) return false;
        offset = 0;
        double g = 0.0;
        if (direction == -1) {
            // In this case c + d equals w instead of 1, so the missing share of the black level is
            // added back: w = 0.5 and b = 512 give 256.
            g = (1.0 - w) * b;
            offset = TruncInt(g);
        }
        const double limit = cachedHotLimit;
        while (!src.end && !out.end && !second.end) {
            for (int32_t ch = 0; ch < channels; ++ch) {
                const uint16_t s = Sample(src.ptr, srcLayout, ch);
                const uint16_t sb = Sample(second.ptr, secondLayout, ch);
                // Hot pixels pass unscaled when the dark is scaled down.
                const uint16_t r =
                    c < 1.0 && s > limit ? s : TruncClamp16(std::trunc(sb * d + s * c + g));
                std::memcpy(out.ptr + 2 * ch, &r, sizeof r);
            }
            src.Next();
            second.Next();
            out.Next();
        }
        return true;
    }

    // One dark: the master scaled by c, or the bias alone weighted by w.
    if (c == kBiasAlone) {
        // Without a usable bias the layout copied here is kDarkUnbound, and the check below
        // returns false.
        src = second;
        srcLayout = secondLayout;
        d = w;
    } else {
        d = c;
    }
    if (srcLayout == kDarkUnbound) return false;
    // Scales only the part above the black level. With d = 2, b = 100 and a sample of 150, f is
    // -100 and the result 200: the current of 50 doubles and the level stays 100.
    const double f = (1.0 - d) * b;
    const double limit = cachedHotLimit;
    while (!src.end && !out.end) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            const uint16_t s = Sample(src.ptr, srcLayout, ch);
            const uint16_t r = d < 1.0 && s > limit ? s : TruncClamp16(std::trunc(s * d + f));
            std::memcpy(out.ptr + 2 * ch, &r, sizeof r);
        }
        src.Next();
        out.Next();
    }
    offset = TruncInt(f);
    return true;
}

void DarkFrameSet::CopyFrom(const DarkFrameSet& src, const ArrRect* rect) {
    darkTemp = src.darkTemp;
    biasTemp = src.biasTemp;
    coefficient = src.coefficient;
    scale = src.scale;
    hotLimit = src.hotLimit;
    blackOffset = src.blackOffset;
    compactMode = src.compactMode;
    dirty = src.dirty;
    offset = src.offset;
    cachedC = src.cachedC;
    cachedD = src.cachedD;
    cachedTwo = src.cachedTwo;
    cachedHotLimit = src.cachedHotLimit;
    direction = src.direction;

    // A plane is copied whole: rectangles apply to pixel arrays.
    auto copy = [rect](Arry& dst, const Arry& from) {
        CopyArrayInRect(dst, &from, IsCompactPlane(from) ? nullptr : rect);
    };
    // One frame is enough for applying the correction, so the first that exists is taken, derived
    // before master.
    if (Exists(src.derivedDark)) {
        copy(derivedDark, src.derivedDark);
    } else if (Exists(src.compactDerived)) {
        copy(compactDerived, src.compactDerived);
    } else if (Exists(src.masterDark)) {
        copy(masterDark, src.masterDark);
    }
    // A clean source has nothing left to compute, so the copy needs no separate master and bias.
    if (!src.dirty) return;
    auto plane = [rect](Arry& dst, const Arry& from) {
        if (IsCompactPlane(from)) {
            CopyArrayInRect(dst, &from, nullptr);
        } else {
            CopyPlaneInRect(dst, &from, rect);
        }
    };
    if (Exists(src.bias)) plane(compactBias, src.bias);
    if (Exists(src.masterDark)) plane(compactMaster, src.masterDark);
}

void EffectiveTemperature::Add(double celsius) {
    // The negated comparisons also turn away NaN.
    if (!(celsius > kNoTemperature) || !(doubling_ > 0)) return;
    // Later frames are summed relative to the first, whose own term is 2^0 = 1.
    if (known_++ == 0) {
        first_ = celsius;
        sum_ = 1;
    } else {
        sum_ += std::exp2((celsius - first_) / doubling_);
    }
}

double EffectiveTemperature::Value() const {
    if (known_ == 0) return kNoTemperature;
    // For 20° and 25° with a doubling of 5 the sum is 1 + 2, the mean 1.5, and the result about
    // 22.9°, above the plain average because the warmer frame contributes more current.
    return doubling_ * std::log2(sum_ / known_) + first_;
}
