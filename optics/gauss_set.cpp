// A layer's peaks.
#include "optics/gauss_set.h"

#include <algorithm>
#include <new>

GaussSet::GaussSet(const GaussSet& other) {
    *this = other;
}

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
