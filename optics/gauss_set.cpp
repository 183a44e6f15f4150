// A layer's peaks.
#include "optics/gauss_set.h"

#include "core/errors/any_error.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Keeps the peaks in one owned array whose first `count` entries are valid. Insert, Resize and
// assignment fill a second array and swap it in once it is complete, so a failed allocation leaves
// the set as it was; they also invalidate pointers taken from Peaks(). Delete, SetKind and Sort
// work in place.
[[noreturn]] void ThrowNoPeaks() {
    throw AnyError("Kann Gauss-Daten nicht erzeugen!");
}

} // namespace

GaussSet::GaussSet(const GaussSet& other) {
    *this = other;
}

// Uses the throwing new, unlike Resize and Insert, so lack of memory surfaces as std::bad_alloc
// before peaks and count are touched.
GaussSet& GaussSet::operator=(const GaussSet& other) {
    if (this == &other) return *this;
    std::unique_ptr<GaussPeak[]> copy;
    if (other.count > 0) {
        copy.reset(new GaussPeak[other.count]);
        std::copy_n(other.peaks.get(), other.count, copy.get());
    }
    peaks = std::move(copy);
    count = other.count;
    return *this;
}

bool GaussSet::Resize(uint16_t n) {
    std::unique_ptr<GaussPeak[]> fresh;
    if (n > 0) {
        fresh.reset(new (std::nothrow) GaussPeak[n]());
        if (!fresh) return false;
    }
    peaks = std::move(fresh);
    count = n;
    return true;
}

GaussPeak GaussSet::DefaultPeak() {
    GaussPeak peak{};
    peak.amplitude = 0.0;
    peak.width = 100.0;
    peak.position = 1000.0;
    peak.fraction = 0.0;
    peak.kind = 0;
    return peak;
}

int32_t GaussSet::Insert(int32_t i, const GaussPeak* peak) {
    if (count == std::numeric_limits<uint16_t>::max()) ThrowNoPeaks();
    // Taken by value before the array is replaced, so `peak` may point into this same set.
    const GaussPeak inserted = peak ? *peak : DefaultPeak();
    if (i < 0 || i > count) i = count;
    std::unique_ptr<GaussPeak[]> fresh(new (std::nothrow) GaussPeak[count + 1]);
    if (!fresh) ThrowNoPeaks();
    std::copy_n(peaks.get(), i, fresh.get());
    fresh[i] = inserted;
    // Shifts the tail up by one: with 4 peaks and i = 1, old peaks 1 to 3 land at 2 to 4.
    std::copy(peaks.get() + i, peaks.get() + count, fresh.get() + i + 1);
    peaks = std::move(fresh);
    ++count;
    return i;
}

bool GaussSet::Delete(int32_t i) {
    if (i < 0 || i >= count) return false;
    // Closes the gap front to back within the same array, which keeps its size; for the last peak
    // nothing is copied.
    std::copy(peaks.get() + i + 1, peaks.get() + count, peaks.get() + i);
    --count;
    if (count == 0) peaks.reset();
    return true;
}

bool GaussSet::SetKind(int32_t i, int16_t kind) {
    if (i < 0 || i >= count) return false;
    peaks[i].kind = kind;
    return true;
}

bool GaussSet::IsActive(int32_t i) const {
    return i >= 0 && i < count && peaks[i].kind != 0;
}

void GaussSet::Sort(bool byAmplitude, int32_t direction) {
    const bool descending = direction < 0;
    auto key = [byAmplitude](const GaussPeak& peak) {
        return byAmplitude ? peak.amplitude : peak.position;
    };
    // NaN keys go last so that the comparison stays a strict weak order.
    std::stable_sort(peaks.get(), peaks.get() + count,
                     [&key, descending](const GaussPeak& a, const GaussPeak& b) {
                         const double ka = key(a);
                         const double kb = key(b);
                         if (std::isnan(ka)) return false;
                         if (std::isnan(kb)) return true;
                         return descending ? ka > kb : ka < kb;
                     });
}

bool GaussSet::Equals(const GaussPeak& a, const GaussPeak& b) {
    // Works because the packed struct has no padding. 0.0 and -0.0 count as different, and a NaN
    // equals one with the same bits.
    return std::memcmp(&a, &b, sizeof(GaussPeak)) == 0;
}
