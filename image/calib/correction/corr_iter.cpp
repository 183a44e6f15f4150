// The correcting pixel iterator and its frames: compact planes, the flat-division
// table, the Bayer samples of a flat, and the per-pixel corrections.
#include "image/calib/correction/corr_iter.h"

#include "core/arrays/arry_parallel.h"
#include "image/calib/pixels/grey_records.h"
#include "image/calib/pixels/image_array_ops.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

// A float truncated toward zero; NaN gives 0, values from 2147483520 (the
// largest float below 2^31) up give INT32_MAX, those below -2^31 INT32_MIN.
int32_t TruncFloatChecked(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The same for the pixel loops: the processor's truncation first, whose result
// for NaN and out-of-range values (and the one in-range value that saturates)
// sends the rare case to the checked form.
inline int32_t TruncFloat(float v) {
#if defined(__SSE__)
    const int32_t r = _mm_cvtt_ss2si(_mm_set_ss(v));
    if (r == INT32_MIN || r == 2147483520) [[unlikely]]
        return TruncFloatChecked(v);
    return r;
#else
    return TruncFloatChecked(v);
#endif
}

int32_t ClampToInt32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

uint16_t WordAt(const char* pixel, int32_t c) {
    uint16_t v;
    std::memcpy(&v, pixel + 2 * c, sizeof v);
    return v;
}

void SetWordAt(char* pixel, int32_t c, uint16_t v) {
    std::memcpy(pixel + 2 * c, &v, sizeof v);
}

// A view of the source restricted to the rectangle (rectangles apply to arrays
// of two or more dimensions).
void RestrictedView(Arry& view, const Arry& src, const ArrRect* rect) {
    view.Copy(src, kArryShare);
    if (!rect || view.NumDims() < 2) return;
    view.SubRangeN(rect->start0, rect->count0, rect->step0, 0);
    view.SubRangeN(rect->start1, rect->count1, rect->step1, 1);
}

} // namespace

// --- Compact planes ----------------------------------------------------------------

int64_t CompactPlaneElements(int32_t width, int32_t height) {
    return (int64_t{width} * height + 22) / 4;
}

void CreateCompactPlane(Arry& array, int32_t width, int32_t height) {
    array.Construct1D(kArryDouble, static_cast<int32_t>(CompactPlaneElements(width, height)));
    CompactPlaneHeader header{};
    header.tag = kCompactPlaneTag;
    header.width = width;
    header.height = height;
    std::memcpy(array.Data(), &header, sizeof header);
}

bool IsCompactPlane(const Arry& array, CompactPlaneHeader* header) {
    if (array.NumDims() != 1 || array.ElemSize() != 8) return false;
    int64_t step = 0;
    const char* first = array.FirstPtr(&step);
    const int64_t n = array.DimSize(0);
    if (!first || step != 8 || n <= 4) return false;
    CompactPlaneHeader h;
    std::memcpy(&h, first, sizeof h);
    if (h.tag != kCompactPlaneTag || h.width <= 0 || h.height <= 0) return false;
    if (n * 8 < int64_t{sizeof h} + 2 * int64_t{h.width} * h.height) return false;
    if (header) *header = h;
    return true;
}

uint16_t* CompactPlaneSamples(const Arry& array) {
    return reinterpret_cast<uint16_t*>(array.FirstPtr() + sizeof(CompactPlaneHeader));
}

bool CopyArrayInRect(Arry& dst, const Arry* src, const ArrRect* rect) {
    if (!src || src->NumDims() == 0) return false;
    Arry view;
    RestrictedView(view, *src, rect);
    Arry copy;
    copy.Copy(view, 0);
    dst.Swap(copy);
    return true;
}

bool CopyPlaneInRect(Arry& dst, const Arry* src, const ArrRect* rect) {
    if (!src || src->NumDims() < 2) return false;
    Arry view;
    RestrictedView(view, *src, rect);
    Arr2DIter it;
    it.Init(&view);
    if (it.end) return false;
    const int32_t width = it.axis[0].count;
    const int32_t height = it.axis[1].count;
    const int64_t elements = CompactPlaneElements(width, height);
    if (elements > INT32_MAX) throw ArryError(ArryError::kOutOfMemory, &dst, 0);
    Arry plane;
    plane.Construct1D(kArryDouble, static_cast<int32_t>(elements));
    std::memset(plane.FirstPtr(), 0, static_cast<size_t>(elements) * 8);
    const CompactPlaneHeader header{kCompactPlaneTag, width, height, 0, {0, 0, 0, 0}};
    std::memcpy(plane.FirstPtr(), &header, sizeof header);
    char* samples = plane.FirstPtr() + sizeof header;
    do {
        const int64_t at = int64_t{it.axis[1].index} * width + it.axis[0].index;
        std::memcpy(samples + 2 * at, it.ptr, 2);
    } while (it.Next());
    dst.Swap(plane);
    return true;
}

namespace {

// The walk of a pixel array in the layout MakePixelArray gives it: a whole
// block of records, a column (axis 1) one record after another, the columns
// one after another. False for any other array.
bool PixelArrayLayout(const Arry& records, Arr2DIter& it) {
    if (records.NumDims() != 2 || records.DescCount() != 2 || records.Type() != kArryDouble ||
        records.IsSubRange(0) || records.IsSubRange(1))
        return false;
    it.Init(&records);
    const int32_t w = records.DimSize(0), h = records.DimSize(1);
    return !it.end && it.ptr == records.Data() && it.axis[0].count == w && it.axis[1].count == h &&
           it.axis[1].step == int64_t{sizeof(dRGB16)} &&
           it.axis[0].step == int64_t{sizeof(dRGB16)} * h;
}

// Word three of a plane's header: each record's tag is its sample, or all are
// `firstTag`; the first rule wins where both hold.
void SetPlaneTagRule(Arry& plane, bool sampleTag, uint16_t firstTag) {
    CompactPlaneHeader header;
    std::memcpy(&header, plane.FirstPtr(), sizeof header);
    header.wordThree = sampleTag ? 0u : (kPlaneTagFixed | firstTag);
    std::memcpy(plane.FirstPtr(), &header, sizeof header);
}

} // namespace

bool GreyRecordsToPlane(const Arry& records, Arry& plane) {
    Arr2DIter it;
    if (!PixelArrayLayout(records, it)) return false;
    const int32_t w = records.DimSize(0), h = records.DimSize(1);
    const int64_t n = int64_t{w} * h;
    const char* p = records.Data();
    // One pass decides the tag rule: the same tag everywhere, or each tag equal
    // to its sample; a record that fits neither (or colour) ends the attempt.
    const uint16_t firstTag = WordAt(p, 3);
    bool fixedTag = true, sampleTag = true;
    for (int64_t i = 0; i < n; ++i) {
        const char* r = p + i * int64_t{sizeof(dRGB16)};
        const uint16_t v = WordAt(r, 0), tag = WordAt(r, 3);
        if (WordAt(r, 1) != v || WordAt(r, 2) != v) return false;
        fixedTag = fixedTag && tag == firstTag;
        sampleTag = sampleTag && tag == v;
        if (!fixedTag && !sampleTag) return false;
    }
    Arry made;
    if (CompactPlaneElements(w, h) > INT32_MAX || !CopyPlaneInRect(made, &records, nullptr))
        return false;
    SetPlaneTagRule(made, sampleTag, firstTag);
    plane.Swap(made);
    return true;
}

bool CreateSamplePlane(Arry& plane, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0 || CompactPlaneElements(w, h) > INT32_MAX) return false;
    Arry made;
    CreateCompactPlane(made, w, h);
    // The bytes after the samples are zero, as in a plane made of records.
    const size_t used = sizeof(CompactPlaneHeader) + 2 * size_t(int64_t{w} * h);
    std::memset(made.FirstPtr() + used, 0, size_t(made.DimSize(0)) * 8 - used);
    plane.Swap(made);
    return true;
}

void FinishSamplePlane(Arry& plane) {
    CompactPlaneHeader header;
    std::memcpy(&header, plane.FirstPtr(), sizeof header);
    // The records' tags are all the program's tag; they are also each their
    // sample when every sample has the tag's value.
    const uint16_t* in = CompactPlaneSamples(plane);
    const uint16_t* end = in + int64_t{header.width} * header.height;
    const bool sampleTag = std::all_of(in, end, [](uint16_t v) { return v == dRGB16::kTag; });
    SetPlaneTagRule(plane, sampleTag, dRGB16::kTag);
}

bool GreySamplesToPlane(const uint16_t* bottomRow, int64_t rowStep, int32_t w, int32_t h,
                        Arry& plane) {
    Arry made;
    if (!CreateSamplePlane(made, w, h)) return false;
    uint16_t* out = CompactPlaneSamples(made);
    for (int32_t y = 0; y < h; ++y, out += w)
        std::memcpy(out, bottomRow + y * rowStep, 2 * size_t(w));
    FinishSamplePlane(made);
    plane.Swap(made);
    return true;
}

void PlaneToGreyRecords(const Arry& plane, Arry& records) {
    CompactPlaneHeader header;
    if (!IsCompactPlane(plane, &header)) throw ArryError(ArryError::kBadDimension, &plane, 1);
    Arry made;
    MakePixelArray(made, header.width, header.height);
    Arr2DIter it;
    if (!PixelArrayLayout(made, it)) throw ArryError(ArryError::kBadDimension, &made, 2);
    const int32_t w = header.width, h = header.height;
    const GreyTag tag{(header.wordThree & kPlaneTagFixed) == 0, uint16_t(header.wordThree)};
    GreySamplesToColumns(made.Data(), int64_t{h} * int64_t{sizeof(dRGB16)},
                         CompactPlaneSamples(plane), w, h, false, tag);
    records.Swap(made);
}

dRGB16 FramePixelAt(const Arry& frame, int32_t x, int32_t y) {
    CompactPlaneHeader header;
    if (!IsCompactPlane(frame, &header)) return *PixelAt(frame, x, y);
    const uint16_t v = CompactPlaneSamples(frame)[int64_t{y} * header.width + x];
    return dRGB16{v, v, v, PlaneWordThree(header.wordThree, v)};
}

bool FrameSize(const Arry& frame, int32_t& width, int32_t& height) {
    CompactPlaneHeader header;
    if (IsCompactPlane(frame, &header)) {
        width = header.width;
        height = header.height;
        return true;
    }
    if (frame.NumDims() != 2) return false;
    width = frame.DimSize(0);
    height = frame.DimSize(1);
    return true;
}

// --- The flat ----------------------------------------------------------------------

void BuildFlatTable(const Arry& flat, uint32_t threshold, float* table, const ArrRect* rect) {
    uint32_t m = 65535;
    Arr2DIter it;
    CompactPlaneHeader header;
    if (IsCompactPlane(flat, &header)) {
        const uint16_t* samples = CompactPlaneSamples(flat);
        const int64_t x0 = rect ? rect->start0 : 0, y0 = rect ? rect->start1 : 0;
        const int64_t w = rect ? std::min<int64_t>(rect->count0, header.width - x0) : header.width;
        const int64_t h =
            rect ? std::min<int64_t>(rect->count1, header.height - y0) : header.height;
        for (int64_t y = y0; y < y0 + h; ++y)
            for (int64_t x = x0; x < x0 + w; ++x) {
                const uint16_t v = samples[y * header.width + x];
                if (v > threshold && v < m) m = v;
            }
    } else if (flat.ElemSize() == 8) {
        if (rect)
            it.InitRect(&flat, *rect);
        else
            it.Init(&flat);
        while (!it.end) {
            for (int32_t c = 0; c < 3; ++c) {
                const uint32_t v = WordAt(it.ptr, c);
                if (v > threshold && v < m) m = v;
            }
            if (!it.Next()) break;
        }
    }
    for (uint32_t v = 0; v < kFlatTableSize; ++v)
        table[v] = v <= m ? 1.0f : static_cast<float>(m) / static_cast<float>(v);
}

// --- CorrIter ----------------------------------------------------------------------

bool CorrIter::SetDark(const Arry* array, const ArrRect* rect) {
    if (!array) return false;
    InitDarkCursor(array);
    // An array of another kind would leave the cursor without data to read.
    if (darkLayout == kDarkUnbound) return false;
    if (rect) dark.Crop(*rect);
    return true;
}

bool CorrIter::SetFlat(const Arry* array, const ArrRect* rect) {
    if (!array) return false;
    flatLayout = kFlatPixels;
    flatWordThree = 0;
    CompactPlaneHeader header;
    if (IsCompactPlane(*array, &header)) {
        flat.InitRaw(reinterpret_cast<char*>(CompactPlaneSamples(*array)), header.width,
                     header.height, 2, 2 * int64_t{header.width});
        if (rect) flat.Crop(*rect);
        flatLayout = kFlatCompactPlane;
        flatWordThree = header.wordThree;
        return !flat.end;
    }
    if (rect) {
        flat.InitRect(array, *rect);
    } else {
        flat.Init(array);
    }
    return !flat.end && array->ElemSize() == 8;
}

void CorrIter::SetFlatTable(const float* table) {
    flatTable = table;
}

int32_t CorrIter::SetMode(int32_t m) {
    const int32_t previous = mode;
    if (m < 0) m = 0;
    mode = static_cast<uint8_t>(m & 3);
    darkOn = (mode & 1) != 0;
    flatOn = (mode & 2) != 0;
    return previous;
}

bool CorrIter::FitsImage(const Arr2DIter& source) const {
    auto same = [&source](const Arr2DIter& c) {
        return c.axis[0].count == source.axis[0].count && c.axis[1].count == source.axis[1].count;
    };
    if (darkOn) return same(dark);
    if (flatOn) return same(flat);
    return true;
}

void CorrIter::InitDarkCursor(const Arry* array) {
    dark.Clear();
    darkLayout = kDarkUnbound;
    if (!array) return;
    if (array->NumDims() == 2 && array->ElemSize() == 8) {
        dark.Init(array);
        if (!dark.end) darkLayout = kDarkPixels;
        return;
    }
    CompactPlaneHeader header;
    if (!IsCompactPlane(*array, &header)) return;
    dark.InitRaw(reinterpret_cast<char*>(CompactPlaneSamples(*array)), header.width, header.height,
                 2, 2 * int64_t{header.width});
    darkLayout = kDarkCompactPlane;
}

uint16_t CorrIter::DarkValue(int32_t c) const {
    if (dark.end) return 0;
    if (darkLayout == kDarkPixels) return WordAt(dark.ptr, c);
    if (darkLayout == kDarkCompactPlane) return WordAt(dark.ptr, 0);
    return 0;
}

uint16_t CorrIter::FlatWord(int32_t c) const {
    if (flatLayout == kFlatPixels) return WordAt(flat.ptr, c);
    const uint16_t v = WordAt(flat.ptr, 0);
    return c == 3 ? PlaneWordThree(flatWordThree, v) : v;
}

uint16_t CorrIter::FlatSample(int32_t c) const {
    return flat.end ? 0 : FlatWord(c);
}

float CorrIter::FlatFactor(uint16_t sample) const {
    return flatTable ? flatTable[sample] : 1.0f;
}

namespace {

// Arr2DIter::Next written out for the per-pixel path: one step along axis 0, at
// the end of a row the start of the next one, the end flag after the last.
inline void Advance(Arr2DIter& c) {
    if (c.end) return;
    c.ptr += c.axis[0].step;
    if (++c.axis[0].index < c.axis[0].count) return;
    c.ptr -= c.axis[0].index * c.axis[0].step;
    c.axis[0].index = 0;
    c.ptr += c.axis[1].step;
    if (++c.axis[1].index < c.axis[1].count) return;
    c.end = 1;
}

} // namespace

inline void CorrIter::StepCursors() {
    if (mode & 1) Advance(dark);
    if (mode & 2) Advance(flat);
}

inline void CorrIter::DarkPixel(uint16_t d[3]) const {
    if (dark.end || darkLayout == kDarkUnbound) {
        d[0] = d[1] = d[2] = 0;
    } else if (darkLayout == kDarkPixels) {
        std::memcpy(d, dark.ptr, 3 * sizeof(uint16_t));
    } else {
        std::memcpy(d, dark.ptr, sizeof(uint16_t));
        d[1] = d[2] = d[0];
    }
}

inline void CorrIter::FlatFactors(float t[3]) const {
    if (flat.end || !flatTable) {
        t[0] = t[1] = t[2] = 1.0f;
        return;
    }
    t[0] = flatTable[FlatWord(0)];
    t[1] = flatTable[FlatWord(1)];
    t[2] = flatTable[FlatWord(2)];
}

void CorrIter::CorrectPixel(dRGB16& pixel) {
    uint16_t p[3] = {pixel.r, pixel.g, pixel.b};
    uint16_t d[3];
    float t[3];
    switch (mode) {
    case 0:
        return;
    case 1:
        DarkPixel(d);
        for (int32_t c = 0; c < 3; ++c)
            p[c] = p[c] < d[c] ? 0 : static_cast<uint16_t>(p[c] - d[c]);
        break;
    case 2:
        if (flat.end) break;
        FlatFactors(t);
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t o = offset[c];
            const float v = static_cast<float>(p[c] - o) * t[c] + static_cast<float>(o);
            p[c] = static_cast<uint16_t>(v < 0.0f ? 0 : TruncFloat(v));
        }
        break;
    default:
        DarkPixel(d);
        FlatFactors(t);
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t o = offset[c];
            int32_t r =
                ClampToInt32(int64_t{o} + TruncFloat(static_cast<float>(p[c] - d[c] - o) * t[c]));
            p[c] = static_cast<uint16_t>(r < 0 ? 0 : r);
        }
        break;
    }
    pixel.r = p[0];
    pixel.g = p[1];
    pixel.b = p[2];
    StepCursors();
}

namespace {

// Moves a cursor on by n steps along axis 0, n at most the rest of its row; at
// the row's end like Advance.
inline void AdvanceBy(Arr2DIter& c, int32_t n) {
    c.ptr += n * c.axis[0].step;
    c.axis[0].index += n;
    if (c.axis[0].index < c.axis[0].count) return;
    c.ptr -= c.axis[0].index * c.axis[0].step;
    c.axis[0].index = 0;
    c.ptr += c.axis[1].step;
    if (++c.axis[1].index < c.axis[1].count) return;
    c.end = 1;
}

// One word of a pixel, as CorrectPixel computes it.
template <int32_t Mode, bool Plane, bool Tame>
inline uint16_t CorrectWord(uint16_t v, uint16_t dk, float t, int32_t o) {
    if constexpr (Mode == 1) {
        return v < dk ? 0 : static_cast<uint16_t>(v - dk);
    } else if constexpr (Mode == 2) {
        const float x = static_cast<float>(v - o) * t + static_cast<float>(o);
        if constexpr (Tame) {
            return static_cast<uint16_t>(x < 0.0f ? 0 : static_cast<int32_t>(x));
        } else {
            return static_cast<uint16_t>(x < 0.0f ? 0 : TruncFloat(x));
        }
    } else {
        const float x = static_cast<float>(v - dk - o) * t;
        int32_t r;
        if constexpr (Tame) {
            r = o + static_cast<int32_t>(x);
        } else {
            r = ClampToInt32(int64_t{o} + TruncFloat(x));
        }
        return static_cast<uint16_t>(r < 0 ? 0 : r);
    }
}

// One pixel with both cursors inside their rows: Mode 1 dark, 2 flat, 3 both;
// Plane: the dark is a compact plane (one sample for all three words); FlatPlane
// the same for the flat; Tame: the
// factors keep every product in range (TameFactors). The arithmetic is that of
// CorrectPixel; the words are read and written one by one (no small arrays,
// whose mixed-width copies stall the processor's store forwarding).
template <int32_t Mode, bool Plane, bool FlatPlane, bool Tame>
inline void CorrectOne(char* __restrict p, const char* __restrict d, const char* __restrict f,
                       const float* __restrict table, const int32_t* offset) {
    uint16_t d0 = 0, d1 = 0, d2 = 0;
    if constexpr ((Mode & 1) != 0) {
        d0 = WordAt(d, 0);
        if constexpr (Plane) {
            d1 = d2 = d0;
        } else {
            d1 = WordAt(d, 1);
            d2 = WordAt(d, 2);
        }
    }
    float t0 = 1.0f, t1 = 1.0f, t2 = 1.0f;
    if constexpr ((Mode & 2) != 0) {
        if (table) {
            t0 = table[WordAt(f, 0)];
            if constexpr (FlatPlane) {
                t1 = t2 = t0;
            } else {
                t1 = table[WordAt(f, 1)];
                t2 = table[WordAt(f, 2)];
            }
        }
    }
    SetWordAt(p, 0, CorrectWord<Mode, Plane, Tame>(WordAt(p, 0), d0, t0, offset[0]));
    SetWordAt(p, 1, CorrectWord<Mode, Plane, Tame>(WordAt(p, 1), d1, t1, offset[1]));
    SetWordAt(p, 2, CorrectWord<Mode, Plane, Tame>(WordAt(p, 2), d2, t2, offset[2]));
}

// A run of pixels with both cursors inside their rows.
template <int32_t Mode, bool Plane, bool FlatPlane, bool Tame>
void CorrectRun(char* p, int64_t pStep, const char* d, int64_t dStep, const char* f, int64_t fStep,
                const float* table, const int32_t* offset, int32_t n) {
    constexpr int64_t kPixel = sizeof(dRGB16);
    constexpr int64_t kDarkStep = Plane ? int64_t{sizeof(uint16_t)} : kPixel;
    constexpr int64_t kFlatStep = FlatPlane ? int64_t{sizeof(uint16_t)} : kPixel;
    const bool compact = pStep == kPixel && ((Mode & 1) == 0 || dStep == kDarkStep) &&
                         ((Mode & 2) == 0 || fStep == kFlatStep);
    if (compact) {
        // Contiguous frames: indexed addressing the compiler can unroll.
        for (int64_t i = 0; i < n; ++i) {
            CorrectOne<Mode, Plane, FlatPlane, Tame>(
                p + i * kPixel, (Mode & 1) ? d + i * kDarkStep : d,
                (Mode & 2) ? f + i * kFlatStep : f, table, offset);
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i, p += pStep, d += dStep, f += fStep)
        CorrectOne<Mode, Plane, FlatPlane, Tame>(p, d, f, table, offset);
}

using RunFn = void (*)(char*, int64_t, const char*, int64_t, const char*, int64_t, const float*,
                       const int32_t*, int32_t);

// The run loop of a mode (1 to 3), the masters' layouts and the factor range,
// chosen once per row or frame.
template <bool FlatPlane, bool Tame> RunFn RunForRange(int32_t mode, bool plane) {
    switch (mode) {
    case 1:
        return plane ? &CorrectRun<1, true, false, Tame> : &CorrectRun<1, false, false, Tame>;
    case 2:
        return &CorrectRun<2, false, FlatPlane, Tame>;
    default:
        return plane ? &CorrectRun<3, true, FlatPlane, Tame>
                     : &CorrectRun<3, false, FlatPlane, Tame>;
    }
}
RunFn RunFor(int32_t mode, bool plane, bool flatPlane, bool tame) {
    if (flatPlane)
        return tame ? RunForRange<true, true>(mode, plane) : RunForRange<true, false>(mode, plane);
    return tame ? RunForRange<false, true>(mode, plane) : RunForRange<false, false>(mode, plane);
}

// True when no product of a 16-bit difference (with the offsets) and a factor
// can be NaN or leave the 32-bit range: then plain truncation and addition give
// exactly what the checked forms give. The flat division's own tables always
// qualify; the test reads the table once per frame.
bool TameFactors(const float* table, const int32_t* offset) {
    double maxOffset = 0;
    for (int32_t c = 0; c < 3; ++c)
        maxOffset = std::max(maxOffset, std::fabs(double(offset[c])));
    double maxFactor = 1.0;
    if (table) {
        for (int32_t i = 0; i < kFlatTableSize; ++i) {
            const double t = std::fabs(double(table[i]));
            if (!(t <= maxFactor)) {
                if (t != t) return false;
                maxFactor = t;
            }
        }
    }
    return (65536.0 + maxOffset) * maxFactor + maxOffset < 2.0e9;
}

// True when the cursor stands at its first pixel and walks the source's shape.
bool StartsLike(const Arr2DIter& c, const Arr2DIter& source) {
    return !c.end && c.axis[0].index == 0 && c.axis[1].index == 0 &&
           c.axis[0].count == source.axis[0].count && c.axis[1].count == source.axis[1].count;
}

// Grey rows: word 0 of each pixel with word 0 of its master pixels, column by
// column through the rows, so that the masters (kept by columns) are read in
// memory order while the rows stay in the cache.
template <int32_t Mode, bool Plane, bool Tame>
void CorrectGrey(const uint16_t* in, uint16_t* out, int32_t width, int32_t rows, const char* d,
                 int64_t dColumn, int64_t dRow, const char* f, int64_t fColumn, int64_t fRow,
                 const float* table, int32_t offset) {
    for (int32_t x = 0; x < width; ++x) {
        const char* dx = (Mode & 1) ? d + x * dColumn : nullptr;
        const char* fx = (Mode & 2) ? f + x * fColumn : nullptr;
        for (int32_t r = 0; r < rows; ++r) {
            const uint16_t dk = (Mode & 1) ? WordAt(dx + r * dRow, 0) : uint16_t{0};
            const float t = (Mode & 2) && table ? table[WordAt(fx + r * fRow, 0)] : 1.0f;
            const int64_t i = int64_t{r} * width + x;
            out[i] = CorrectWord<Mode, Plane, Tame>(in[i], dk, t, offset);
        }
    }
}

using GreyFn = void (*)(const uint16_t*, uint16_t*, int32_t, int32_t, const char*, int64_t, int64_t,
                        const char*, int64_t, int64_t, const float*, int32_t);

template <bool Tame> GreyFn GreyForRange(int32_t mode, bool plane) {
    switch (mode) {
    case 1:
        return plane ? &CorrectGrey<1, true, Tame> : &CorrectGrey<1, false, Tame>;
    case 2:
        return &CorrectGrey<2, false, Tame>;
    default:
        return plane ? &CorrectGrey<3, true, Tame> : &CorrectGrey<3, false, Tame>;
    }
}

} // namespace

bool CorrIter::FitsGreyRows(int32_t w, int32_t h) const {
    const auto fits = [w, h](const Arr2DIter& c) {
        return !c.end && c.axis[0].index == 0 && c.axis[1].index == 0 && c.axis[0].count == w &&
               std::max(c.axis[1].count, 1) == h;
    };
    if (mode == 0 || mode > 3 || negativeSums) return false;
    if ((mode & 1) && (darkLayout == kDarkUnbound || !fits(dark))) return false;
    return !(mode & 2) || fits(flat);
}

void CorrIter::CorrectGreyRows(const uint16_t* in, uint16_t* out, int32_t width, int32_t y0,
                               int32_t rows) const {
    const bool useDark = (mode & 1) != 0;
    const bool useFlat = (mode & 2) != 0;
    const bool plane = darkLayout == kDarkCompactPlane;
    const bool tame = TameFactors(flatTable, offset);
    const GreyFn run = tame ? GreyForRange<true>(mode, plane) : GreyForRange<false>(mode, plane);
    const char* d = useDark ? dark.ptr + y0 * dark.axis[1].step : nullptr;
    const char* f = useFlat ? flat.ptr + y0 * flat.axis[1].step : nullptr;
    run(in, out, width, rows, d, useDark ? dark.axis[0].step : 0, useDark ? dark.axis[1].step : 0,
        f, useFlat ? flat.axis[0].step : 0, useFlat ? flat.axis[1].step : 0, flatTable, offset[0]);
}

void CorrIter::CorrectRuns(char* first, int64_t step, int32_t count, bool tame) {
    if (mode == 0 || count <= 0) return;
    const bool useDark = (mode & 1) != 0;
    const bool useFlat = (mode & 2) != 0;
    const bool plane = darkLayout == kDarkCompactPlane;
    while (count > 0) {
        // Where a cursor has run out (or the dark is unbound) the pixels take the
        // per-pixel path, which knows what an ended cursor gives.
        const bool darkReady = !useDark || (!dark.end && darkLayout != kDarkUnbound);
        const bool flatReady = !useFlat || !flat.end;
        if (!darkReady || !flatReady) {
            for (; count > 0; --count, first += step)
                CorrectPixel(*reinterpret_cast<dRGB16*>(first));
            return;
        }
        int32_t run = count;
        if (useDark) run = std::min(run, dark.axis[0].count - dark.axis[0].index);
        if (useFlat) run = std::min(run, flat.axis[0].count - flat.axis[0].index);
        const char* d = useDark ? dark.ptr : nullptr;
        const char* f = useFlat ? flat.ptr : nullptr;
        const int64_t dStep = useDark ? dark.axis[0].step : 0;
        const int64_t fStep = useFlat ? flat.axis[0].step : 0;
        RunFor(mode, plane, flatLayout == kFlatCompactPlane, tame)(first, step, d, dStep, f, fStep,
                                                                   flatTable, offset, run);
        if (useDark) AdvanceBy(dark, run);
        if (useFlat) AdvanceBy(flat, run);
        first += run * step;
        count -= run;
    }
}

void CorrIter::CorrectImage(Arry& image, const ArrRect* rect) {
    Arr2DIter it;
    if (rect) {
        it.InitRect(&image, *rect);
    } else {
        it.Init(&image);
    }
    if (it.end || mode == 0) return;
    const bool useDark = (mode & 1) != 0;
    const bool useFlat = (mode & 2) != 0;
    const int32_t rows = std::max(it.axis[1].count, 1);
    // Frames stored with axis 1 contiguous are walked along it when every master
    // pairs pixel for pixel with the image (same shape, cursors at their start):
    // the pairs are then those of the axis-0 walk, in memory order.
    const bool alongAxis1 = it.axis[1].count > 1 &&
                            std::abs(it.axis[1].step) < std::abs(it.axis[0].step) &&
                            (!useDark || (darkLayout != kDarkUnbound && StartsLike(dark, it))) &&
                            (!useFlat || StartsLike(flat, it));
    const bool tame = TameFactors(flatTable, offset);
    if (!alongAxis1) {
        for (int32_t r = 0; r < rows; ++r)
            CorrectRuns(it.ptr + r * it.axis[1].step, it.axis[0].step, it.axis[0].count, tame);
        return;
    }
    const RunFn run =
        RunFor(mode, darkLayout == kDarkCompactPlane, flatLayout == kFlatCompactPlane, tame);
    // Each line reads its own pixels and master pixels only: the lines split over
    // the threads, with the cursors' raw positions taken before.
    const char* darkFirst = useDark ? dark.ptr : nullptr;
    const char* flatFirst = useFlat ? flat.ptr : nullptr;
    const int64_t darkLine = useDark ? dark.axis[0].step : 0;
    const int64_t flatLine = useFlat ? flat.axis[0].step : 0;
    const int64_t darkStep = useDark ? dark.axis[1].step : 0;
    const int64_t flatStep = useFlat ? flat.axis[1].step : 0;
    char* first = it.ptr;
    const int64_t imageLine = it.axis[0].step;
    const int64_t imageStep = it.axis[1].step;
    const int32_t count = it.axis[1].count;
    const float* table = flatTable;
    const int32_t* offsets = offset;
    ParallelLines(it.axis[0].count, 8, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            run(first + i * imageLine, imageStep, darkFirst ? darkFirst + i * darkLine : nullptr,
                darkStep, flatFirst ? flatFirst + i * flatLine : nullptr, flatStep, table, offsets,
                count);
        }
    });
    // The cursors end where the axis-0 walk leaves them.
    for (int32_t r = 0; r < rows; ++r) {
        if (useDark) AdvanceBy(dark, dark.axis[0].count);
        if (useFlat) AdvanceBy(flat, flat.axis[0].count);
    }
}

void CorrIter::CorrectValues(int32_t values[3]) {
    if (mode == 0) return;
    for (int32_t c = 0; c < 3; ++c) {
        const int64_t v = values[c];
        switch (mode) {
        case 1: {
            const int64_t r = v - DarkValue(c);
            values[c] = r < 0 && !negativeSums ? 0 : ClampToInt32(r);
            break;
        }
        case 2: {
            if (flat.end) break;
            const int64_t o = offset[c];
            values[c] =
                ClampToInt32(o + TruncFloat(static_cast<float>(v - o) * FlatFactor(FlatSample(c))));
            break;
        }
        default: {
            const int64_t d = DarkValue(c);
            const int64_t o = offset[c];
            const float factor = flat.end ? 1.0f : FlatFactor(FlatSample(c));
            values[c] = ClampToInt32(o + TruncFloat(static_cast<float>(v - d - o) * factor));
            break;
        }
        }
        // Without negative sums every road gives what CorrectPixel gives: a value
        // below its dark (or below 0 after the flat) is 0, never left as read.
        if (!negativeSums && values[c] < 0) values[c] = 0;
    }
    StepCursors();
}

void CorrIter::CorrectPixelSigned(dRGB16& pixel) {
    if (!negativeSums) {
        CorrectPixel(pixel);
        return;
    }
    if (mode == 0) return;
    int32_t v[3] = {pixel.r, pixel.g, pixel.b};
    CorrectValues(v);
    pixel.tag = dRGB16::kTag;
    for (int32_t c = 0; c < 3; ++c) {
        pixel.Word(c) = static_cast<uint16_t>(v[c]);
        if (v[c] < 0) pixel.tag = static_cast<uint16_t>(pixel.tag | (dRGB16::kNegativeRed << c));
    }
}

// --- CorrIterCopy ------------------------------------------------------------------

namespace {

// The array held by sharing its block (a new view of the same pixels).
bool ShareArray(Arry& dst, const Arry* src) {
    if (!src || src->NumDims() == 0) return false;
    Arry view;
    view.Copy(*src, kArryShare);
    dst.Swap(view);
    return true;
}

} // namespace

// A plane is held whole (shared or copied as the pixel arrays are) and the
// rectangle applied to the cursor; a pixel array is shared whole or copied
// restricted to the rectangle. `cursorRect` receives the rectangle the cursor
// still has to apply.
bool CorrIterCopy::HoldFrame(Arry& held, const Arry* array, const ArrRect* rect,
                             const ArrRect*& cursorRect) const {
    cursorRect = nullptr;
    if (array && IsCompactPlane(*array)) {
        cursorRect = rect;
        return shareWhole ? ShareArray(held, array) : CopyArrayInRect(held, array, nullptr);
    }
    return shareWhole && !rect ? ShareArray(held, array) : CopyArrayInRect(held, array, rect);
}

bool CorrIterCopy::SetDark(const Arry* array, const ArrRect* rect) {
    const ArrRect* cursorRect = nullptr;
    if (!HoldFrame(darkCopy, array, rect, cursorRect)) return false;
    return CorrIter::SetDark(&darkCopy, cursorRect);
}

bool CorrIterCopy::SetFlat(const Arry* array, const ArrRect* rect) {
    const ArrRect* cursorRect = nullptr;
    if (!HoldFrame(flatCopy, array, rect, cursorRect)) return false;
    return CorrIter::SetFlat(&flatCopy, cursorRect);
}

void CorrIterCopy::SetFlatTable(const float* source) {
    if (!source) {
        flatTable = nullptr;
        return;
    }
    if (!table) table = std::make_unique<float[]>(kFlatTableSize);
    std::memcpy(table.get(), source, sizeof(float) * kFlatTableSize);
    flatTable = table.get();
}

void CorrIterCopy::UseFlatSiteSamples(BayerPhase phase) {
    // A plane's fourth word is its sample by the plane's own rule.
    if (flatLayout == kFlatCompactPlane) {
        flatWordThree = 0;
        return;
    }
    if (flatCopy.NumDims() != 2 || flatCopy.ElemSize() != 8) return;
    Arry sites;
    sites.Copy(flatCopy, 0);
    const int32_t w = sites.DimSize(0), h = sites.DimSize(1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            dRGB16* p = PixelAt(sites, x, y);
            p->Word(3) = p->Word(phase.IsMosaic() ? phase.ColourAt(x, y) : kBayerGreen);
        }
    flatCopy.Swap(sites);
    CorrIter::SetFlat(&flatCopy, nullptr);
}

void CorrIterCopy::SetRawDarks(const DarkFrameSet& darks) {
    rawDarks = std::make_unique<DarkFrameSet>();
    rawDarks->CopyFrom(darks, nullptr);
}

void CorrIterCopy::SetBadPixels(const Arry* data, int32_t matrix) {
    if (data && data->NumDims() > 0) {
        badPixels.Copy(*data, 0);
    } else {
        badPixels.Reset();
    }
    bayerMatrix = matrix;
}
