// Radix-2 Fourier transforms, the two-dimensional transform and convolution by
// transforms. Twiddle factors come from the trigonometric recurrence (two sine
// evaluations per stage), not from tables.
#include "core/arrays/arry_fft.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kTwoPi = 6.283185307179586;
const char kTooMuchData[] = "FFT: Zu viele Daten";

// The first element of a compact array (the arrays made here never have views).
double* Doubles(const Arry& a) {
    return reinterpret_cast<double*>(a.FirstPtr());
}

// A compact double copy of the one-dimensional view.
void DoubleCopy(Arry& out, const Arry& in) {
    out.CopyConstruct(in, kArryDouble, 0);
}

// The wrapped response of n values whose zero lag is element floor(m/2).
std::vector<double> WrappedResponse(const Arry& response, uint32_t n) {
    Arry r;
    DoubleCopy(r, response);
    const uint32_t m = uint32_t(r.Count());
    const double* p = Doubles(r);
    const uint32_t zero = m / 2;
    std::vector<double> wrapped(n, 0.0);
    for (uint32_t j = 0; zero + j < m; ++j)
        wrapped[j] = p[zero + j];
    for (uint32_t j = 1; j <= zero; ++j)
        wrapped[n - j] = p[zero - j];
    return wrapped;
}

} // namespace

void ThrowMathError(const char* text) {
    throw MathError(text);
}

uint32_t NextPowerOfTwo(uint32_t n) {
    uint32_t p = 2;
    while (p < n) {
        p <<= 1;
        if (p == 0) ThrowMathError(kTooMuchData);
    }
    return p;
}

int32_t PadToPowerOfTwo(Arry& out, const Arry& in) {
    const uint32_t length = uint32_t(in.Count());
    const uint32_t n = NextPowerOfTwo(length);
    if (n > 0x7FFFFFFFu) ThrowMathError(kTooMuchData);
    out.Construct1D(out.Type(), int32_t(n));
    out.Zero();
    if (length > 0) {
        Arry flat;
        flat.CopyConstruct(in, in.Type(), 0);
        flat.SetDims1(int32_t(length));
        out.SetRangeN(0, length, 1, 0);
        out.CopyElements(flat);
        out.FullView();
    }
    return int32_t(n);
}

void PadToPowerOfTwoDims(Arry& out, const Arry& in) {
    const int32_t dims = in.NumDims();
    int32_t sizes[Arry::kMaxDims] = {};
    int32_t padded[Arry::kMaxDims] = {};
    uint64_t total = 1;
    for (int32_t d = 0; d < dims; ++d) {
        sizes[d] = in.DimSize(d);
        padded[d] = int32_t(NextPowerOfTwo(uint32_t(sizes[d])));
        total *= uint64_t(padded[d]);
        if (total > 0x7FFFFFFFu) ThrowMathError(kTooMuchData);
    }
    out.ConstructN(out.Type(), dims, padded);
    out.Zero();
    for (int32_t d = 0; d < dims; ++d)
        out.SetRangeN(0, uint32_t(sizes[d]), 1, d);
    out.CopyElements(in);
    out.FullView();
}

namespace {

// The cache blocking of the complex transform. The stages whose butterfly groups
// fit in a block of 2^kBlockBits complex values (128 KiB) run block by block, so
// that the data pass through memory once for all of them; the larger stages walk
// the whole array once each, with the twiddle factors of a chunk of kTwiddleChunk
// butterflies at a time. The bit reversal moves tiles of 2^kTileBits rows.
constexpr uint32_t kBlockBits = 13;
constexpr uint32_t kTileBits = 5;
constexpr uint64_t kTwiddleChunk = 512;

// The trigonometric recurrence of one stage: w starts at 1 + 0i and moves on by
// w = w + w * (wpr + i wpi), wpr = -2 sin(d)^2, wpi = sin(2d), d = sign pi / mmax.
struct Twiddle {
    double wr = 1.0;
    double wi = 0.0;
    double wpr;
    double wpi;

    Twiddle(uint64_t mmax, int32_t sign) {
        const double d = sign * kPi / double(mmax);
        const double s = std::sin(d);
        wpr = -2.0 * s * s;
        wpi = std::sin(2.0 * d);
    }
    // The next `count` factors as (re, im) pairs: the values the recurrence
    // gives, in its order, so that every butterfly gets exactly the factor of
    // the plain stage loop.
    void Fill(double* out, uint64_t count) {
        for (uint64_t j = 0; j < count; ++j) {
            out[2 * j] = wr;
            out[2 * j + 1] = wi;
            Step();
        }
    }
    // Moves on by one factor.
    void Step() {
        const double w = wr;
        wr = w * wpr - wi * wpi + w;
        wi = wi * wpr + w * wpi + wi;
    }
};

// `count` butterflies of one group: x[i] and x[i + mmax] (spans in doubles) for
// consecutive complex positions i from p, with the factors tw.
inline void Butterflies(double* p, uint64_t mmax, const double* tw, uint64_t count) {
    double* q = p + mmax;
    for (uint64_t j = 0; j < count; ++j) {
        const double wr = tw[2 * j];
        const double wi = tw[2 * j + 1];
        const double tr = wr * q[2 * j] - wi * q[2 * j + 1];
        const double ti = wr * q[2 * j + 1] + wi * q[2 * j];
        q[2 * j] = p[2 * j] - tr;
        q[2 * j + 1] = p[2 * j + 1] - ti;
        p[2 * j] += tr;
        p[2 * j + 1] += ti;
    }
}

uint32_t ReverseBits(uint32_t x, uint32_t bits) {
    uint32_t r = 0;
    for (uint32_t b = 0; b < bits; ++b) {
        r = (r << 1) | (x & 1);
        x >>= 1;
    }
    return r;
}

// The bit-reversal permutation, element i to position reverse(i), by pairwise
// swaps in index order.
void BitReverseSwaps(double* data, uint32_t n) {
    uint32_t j = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (j > i) {
            std::swap(data[2 * j], data[2 * i]);
            std::swap(data[2 * j + 1], data[2 * i + 1]);
        }
        uint32_t m = n >> 1;
        while (m >= 1 && j >= m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
}

// The same permutation in tiles. An index is split into its top t bits h, middle
// bits m and low t bits l; reversal maps (h, m, l) to (rev l, rev m, rev h). The
// elements of middle value m (a tile of 2^t rows of 2^t neighbours) therefore all
// go to the tile of middle value rev m, transposed: each pair of tiles is read
// into two small buffers and written back exchanged, row by row.
void BitReverseTiled(double* data, uint32_t n) {
    const uint32_t bits = uint32_t(std::countr_zero(n));
    if (bits < 2 * kTileBits + 2) {
        BitReverseSwaps(data, n);
        return;
    }
    constexpr uint32_t t = kTileBits;
    constexpr uint32_t side = 1u << t;
    const uint32_t midBits = bits - 2 * t;
    uint32_t rev[side];
    for (uint32_t k = 0; k < side; ++k)
        rev[k] = ReverseBits(k, t);
    std::vector<double> buffer(size_t(4) * side * side);
    double* tileA = buffer.data();
    double* tileB = tileA + size_t(2) * side * side;
    auto at = [&](uint32_t h, uint32_t m, uint32_t l) {
        return data + 2 * ((uint64_t(h) << (midBits + t)) | (uint64_t(m) << t) | l);
    };
    auto load = [&](double* tile, uint32_t m) {
        for (uint32_t h = 0; h < side; ++h)
            std::memcpy(tile + size_t(2) * side * h, at(h, m, 0), sizeof(double) * 2 * side);
    };
    // Destination (h, m, l) takes the source element (rev l, source middle, rev h).
    auto store = [&](const double* tile, uint32_t m) {
        for (uint32_t h = 0; h < side; ++h) {
            double* row = at(h, m, 0);
            for (uint32_t l = 0; l < side; ++l) {
                const double* e = tile + 2 * (size_t(rev[l]) * side + rev[h]);
                row[2 * l] = e[0];
                row[2 * l + 1] = e[1];
            }
        }
    };
    for (uint32_t m = 0; m < (1u << midBits); ++m) {
        const uint32_t rm = ReverseBits(m, midBits);
        if (rm < m) continue; // the pair was done from its other tile
        load(tileA, m);
        if (rm != m) load(tileB, rm);
        store(tileA, rm);
        if (rm != m) store(tileB, m);
    }
}

} // namespace

void ComplexFftInPlace(double* data, uint32_t n, int32_t sign) {
    if (n < 2) return;
    BitReverseTiled(data, n);
    // Danielson-Lanczos stages; spans counted in doubles. Every butterfly computes
    // what the plain stage loop computes with the same factor, only in an order
    // that keeps the data in cache, so the results are identical.
    const uint64_t total = uint64_t(n) * 2;
    const uint64_t block = std::min<uint64_t>(total, uint64_t(2) << kBlockBits);
    // The stages within a block: their factors once, stage after stage.
    std::vector<double> factors(block);
    {
        uint64_t offset = 0;
        for (uint64_t mmax = 2; 2 * mmax <= block; mmax <<= 1) {
            Twiddle(mmax, sign).Fill(factors.data() + offset, mmax / 2);
            offset += mmax;
        }
    }
    for (uint64_t b0 = 0; b0 < total; b0 += block) {
        uint64_t offset = 0;
        for (uint64_t mmax = 2; 2 * mmax <= block; mmax <<= 1) {
            const double* tw = factors.data() + offset;
            for (uint64_t i0 = b0; i0 < b0 + block; i0 += 2 * mmax)
                Butterflies(data + i0, mmax, tw, mmax / 2);
            offset += mmax;
        }
    }
    // The larger stages, two at a time where two are left: a group of the second
    // stage (4 mmax doubles) holds two groups of the first, and each position m
    // of a chunk takes its four values through both stages while they are in
    // cache, so the data pass through memory once for two stages. The second
    // stage needs its factors m and m + mmax/2 together: a second copy of its
    // recurrence is run ahead by mmax/2 steps.
    double chunk[2 * kTwiddleChunk];
    double second[2 * kTwiddleChunk];
    double secondHigh[2 * kTwiddleChunk];
    uint64_t mmax = block;
    for (; 2 * mmax < total; mmax <<= 2) {
        Twiddle first(mmax, sign);
        Twiddle next(2 * mmax, sign);
        Twiddle nextHigh = next;
        for (uint64_t j = 0; j < mmax / 2; ++j)
            nextHigh.Step();
        for (uint64_t m0 = 0; m0 < mmax; m0 += 2 * kTwiddleChunk) {
            const uint64_t count = std::min<uint64_t>(kTwiddleChunk, (mmax - m0) / 2);
            first.Fill(chunk, count);
            next.Fill(second, count);
            nextHigh.Fill(secondHigh, count);
            for (uint64_t i0 = 0; i0 < total; i0 += 4 * mmax) {
                double* a = data + i0 + m0;
                Butterflies(a, mmax, chunk, count);
                Butterflies(a + 2 * mmax, mmax, chunk, count);
                Butterflies(a, 2 * mmax, second, count);
                Butterflies(a + mmax, 2 * mmax, secondHigh, count);
            }
        }
    }
    // A last single stage.
    for (; mmax < total; mmax <<= 1) {
        Twiddle twiddle(mmax, sign);
        for (uint64_t m0 = 0; m0 < mmax; m0 += 2 * kTwiddleChunk) {
            const uint64_t count = std::min<uint64_t>(kTwiddleChunk, (mmax - m0) / 2);
            twiddle.Fill(chunk, count);
            for (uint64_t i0 = 0; i0 < total; i0 += 2 * mmax)
                Butterflies(data + i0 + m0, mmax, chunk, count);
        }
    }
}

void RealFftInPlace(double* data, uint32_t n, int32_t sign) {
    const double c1 = 0.5;
    double c2;
    double theta;
    if (sign == 1) {
        c2 = -0.5;
        theta = kTwoPi / double(n);
        ComplexFftInPlace(data, n >> 1, 1);
    } else {
        c2 = 0.5;
        theta = -kTwoPi / double(n);
    }
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s;
    const double wpi = std::sin(theta);
    double wr = 1.0 + wpr;
    double wi = wpi;
    for (uint32_t k = 1; k < (n >> 2); ++k) {
        const uint32_t i1 = 2 * k;
        const uint32_t i2 = i1 + 1;
        const uint32_t i3 = n - i1;
        const uint32_t i4 = i3 + 1;
        const double h1r = c1 * (data[i1] + data[i3]);
        const double h1i = c1 * (data[i2] - data[i4]);
        const double h2r = -c2 * (data[i2] + data[i4]);
        const double h2i = c2 * (data[i1] - data[i3]);
        data[i1] = h1r + wr * h2r - wi * h2i;
        data[i2] = h1i + wr * h2i + wi * h2r;
        data[i3] = h1r - wr * h2r + wi * h2i;
        data[i4] = -h1i + wr * h2i + wi * h2r;
        const double w = wr;
        wr = w * wpr - wi * wpi + w;
        wi = wi * wpr + w * wpi + wi;
    }
    const double d0 = data[0];
    if (sign == 1) {
        data[0] = d0 + data[1];
        data[1] = d0 - data[1];
    } else {
        data[0] = c1 * (d0 + data[1]);
        data[1] = c1 * (d0 - data[1]);
        ComplexFftInPlace(data, n >> 1, -1);
    }
}

void TwoRealFft(const double* data1, const double* data2, double* spectrum1, double* spectrum2,
                uint32_t n) {
    for (uint32_t j = 0; j < n; ++j) {
        spectrum1[2 * j] = data1[j];
        spectrum1[2 * j + 1] = data2[j];
    }
    ComplexFftInPlace(spectrum1, n, 1);
    spectrum2[0] = spectrum1[1];
    spectrum1[1] = spectrum2[1] = 0.0;
    for (uint32_t j = 1; j <= n / 2; ++j) {
        const uint32_t a = 2 * j;
        const uint32_t b = 2 * (n - j);
        const double rep = 0.5 * (spectrum1[a] + spectrum1[b]);
        const double rem = 0.5 * (spectrum1[a] - spectrum1[b]);
        const double aip = 0.5 * (spectrum1[a + 1] + spectrum1[b + 1]);
        const double aim = 0.5 * (spectrum1[a + 1] - spectrum1[b + 1]);
        spectrum1[a] = rep;
        spectrum1[a + 1] = aim;
        spectrum1[b] = rep;
        spectrum1[b + 1] = -aim;
        spectrum2[a] = aip;
        spectrum2[a + 1] = -rem;
        spectrum2[b] = aip;
        spectrum2[b + 1] = rem;
    }
}

void ConvolveSpectral(const double* data, uint32_t n, double* response, uint32_t m, int32_t sign,
                      double* answer) {
    if (m > 0) {
        for (uint32_t i = 1; i <= (m - 1) / 2; ++i)
            response[n - i] = response[m - i];
        for (uint32_t i = (m + 3) / 2; i <= n - (m - 1) / 2; ++i)
            response[i - 1] = 0.0;
    }
    std::vector<double> spectrum(size_t(n) * 2);
    TwoRealFft(data, response, spectrum.data(), answer, n);
    const uint32_t half = n >> 1;
    const double scale = double(half);
    for (uint32_t i = 0; i <= half; ++i) {
        const double dr = spectrum[2 * i];
        const double di = spectrum[2 * i + 1];
        const double rr = answer[2 * i];
        const double ri = answer[2 * i + 1];
        if (sign == 1) {
            answer[2 * i] = (dr * rr - di * ri) / scale;
            answer[2 * i + 1] = (di * rr + dr * ri) / scale;
        } else {
            const double mag2 = rr * rr + ri * ri;
            if (mag2 == 0.0) {
                spectrum = std::vector<double>();
                ThrowMathError("Deconvolving at response zero in convlv");
            }
            answer[2 * i] = (dr * rr + di * ri) / mag2 / scale;
            answer[2 * i + 1] = (di * rr - dr * ri) / mag2 / scale;
        }
    }
    answer[1] = answer[2 * half];
    RealFftInPlace(answer, n, -1);
}

void Fft2DInPlace(double* re, double* im, uint32_t rowLength, uint32_t rows, bool inverse) {
    const int32_t sign = inverse ? -1 : 1;
    std::vector<double> scratch(size_t(rowLength) * 2);
    double scale = inverse ? 1.0 / double(rowLength) : 1.0;
    for (uint32_t r = 0; r < rows; ++r) {
        double* pr = re + size_t(r) * rowLength;
        double* pi = im + size_t(r) * rowLength;
        for (uint32_t c = 0; c < rowLength; ++c) {
            scratch[2 * c] = pr[c];
            scratch[2 * c + 1] = pi[c];
        }
        ComplexFftInPlace(scratch.data(), rowLength, sign);
        for (uint32_t c = 0; c < rowLength; ++c) {
            pr[c] = scratch[2 * c] * scale;
            pi[c] = scratch[2 * c + 1] * scale;
        }
    }
    if (rows != rowLength) scratch.assign(size_t(rows) * 2, 0.0);
    scale = inverse ? 1.0 / double(rows) : 1.0;
    for (uint32_t c = 0; c < rowLength; ++c) {
        for (uint32_t r = 0; r < rows; ++r) {
            scratch[2 * r] = re[size_t(r) * rowLength + c];
            scratch[2 * r + 1] = im[size_t(r) * rowLength + c];
        }
        ComplexFftInPlace(scratch.data(), rows, sign);
        for (uint32_t r = 0; r < rows; ++r) {
            re[size_t(r) * rowLength + c] = scratch[2 * r] * scale;
            im[size_t(r) * rowLength + c] = scratch[2 * r + 1] * scale;
        }
    }
}

void FftArray(const Arry& in, Arry& out) {
    Arry padded(kArryComplex);
    const int32_t n = PadToPowerOfTwo(padded, in);
    ComplexFftInPlace(Doubles(padded), uint32_t(n), 1);
    out.Swap(padded);
}

void InverseFftArray(const Arry& in, Arry& out) {
    Arry padded(kArryComplex);
    const int32_t n = PadToPowerOfTwo(padded, in);
    double* p = Doubles(padded);
    ComplexFftInPlace(p, uint32_t(n), -1);
    const double scale = 1.0 / double(n);
    for (int64_t i = 0; i < int64_t(n) * 2; ++i)
        p[i] *= scale;
    out.Swap(padded);
}

void FftArray2D(const Arry& re, const Arry& im, Arry& outRe, Arry& outIm, bool inverse) {
    Arry paddedRe(kArryDouble);
    Arry paddedIm(kArryDouble);
    PadToPowerOfTwoDims(paddedRe, re);
    PadToPowerOfTwoDims(paddedIm, im);
    const int32_t last = paddedRe.NumDims() - 1;
    Fft2DInPlace(Doubles(paddedRe), Doubles(paddedIm), uint32_t(paddedRe.DimSize(last)),
                 uint32_t(paddedRe.DimSize(0)), inverse);
    outRe.Swap(paddedRe);
    outIm.Swap(paddedIm);
}

void RealFftArray(const Arry& in, Arry& out) {
    Arry padded(kArryDouble);
    const int32_t n = PadToPowerOfTwo(padded, in);
    RealFftInPlace(Doubles(padded), uint32_t(n), 1);
    Arry spectrum(kArryComplex);
    spectrum.Construct1D(kArryComplex, n / 2);
    std::memcpy(spectrum.FirstPtr(), padded.FirstPtr(), size_t(n) * sizeof(double));
    out.Swap(spectrum);
}

void InverseRealFftArray(const Arry& in, Arry& out) {
    Arry padded(kArryComplex);
    const int32_t m = PadToPowerOfTwo(padded, in);
    const uint32_t n = uint32_t(m) * 2;
    if (n > 0x7FFFFFFFu) ThrowMathError(kTooMuchData);
    double* p = Doubles(padded);
    RealFftInPlace(p, n, -1);
    Arry values(kArryDouble);
    values.Construct1D(kArryDouble, int32_t(n));
    double* v = Doubles(values);
    const double scale = 1.0 / double(m);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = p[i] * scale;
    out.Swap(values);
}

void ConvolveArrays(const Arry& data, const Arry& response, Arry& out) {
    Arry d;
    DoubleCopy(d, data);
    const uint32_t a = uint32_t(d.Count());
    const uint32_t b = uint32_t(response.Count());
    const uint32_t n = NextPowerOfTwo(a + b);
    std::vector<double> work(n, 0.0);
    std::memcpy(work.data() + b / 2, Doubles(d), size_t(a) * sizeof(double));
    std::vector<double> wrapped = WrappedResponse(response, n);
    std::vector<double> answer(size_t(n) * 2);
    ConvolveSpectral(work.data(), n, wrapped.data(), 0, 1, answer.data());
    const int32_t length = int32_t(a + b) - 1;
    Arry result(kArryDouble);
    result.Construct1D(kArryDouble, length);
    std::memcpy(result.FirstPtr(), answer.data(), size_t(length) * sizeof(double));
    out.Swap(result);
}

void DeconvolveArrays(const Arry& data, const Arry& response, Arry& out) {
    Arry d;
    DoubleCopy(d, data);
    const uint32_t n = uint32_t(d.Count());
    const uint32_t m = uint32_t(response.Count());
    if (m >= n) ThrowMathError("Entfaltung: Antwortfunktion zu lang");
    const uint32_t size = NextPowerOfTwo(n);
    std::vector<double> work(size, 0.0);
    std::memcpy(work.data(), Doubles(d), size_t(n) * sizeof(double));
    std::vector<double> wrapped = WrappedResponse(response, size);
    std::vector<double> answer(size_t(size) * 2);
    ConvolveSpectral(work.data(), size, wrapped.data(), 0, -1, answer.data());
    const int32_t length = int32_t(n - m) + 1;
    Arry result(kArryDouble);
    result.Construct1D(kArryDouble, length);
    std::memcpy(result.FirstPtr(), answer.data() + m / 2, size_t(length) * sizeof(double));
    out.Swap(result);
}
