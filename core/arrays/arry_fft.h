// Radix-2 fast Fourier transforms and the convolution built on them: the in-place
// kernels on plain double buffers and the array-level operations that pad their
// input to powers of two. The array-level operations are also used by the
// client's data-set transforms and the fit engines.
//
// Sign convention of every transform: forward F(k) = sum x(j) exp(+2 pi i j k / N),
// unscaled; inverse with the negative exponent. Packed real spectrum of N values:
// N/2 complex elements, element 0 holding F(0) (real part) and F(N/2) (imaginary
// part), element k the value F(k).
#pragma once

#include <cstdint>

class Arry;

// Throws MathError carrying the text.
[[noreturn]] void ThrowMathError(const char* text);

// The smallest power of two that is >= n and >= 2; "FFT: Zu viele Daten" above 2^31.
uint32_t NextPowerOfTwo(uint32_t n);

// out becomes one-dimensional with NextPowerOfTwo(length of in) elements of out's
// own element type: the converted input, then zeros. Returns that length.
int32_t PadToPowerOfTwo(Arry& out, const Arry& in);
// out gets in's shape with every dimension raised to a power of two (at least 2):
// in's values at the leading indices, zeros elsewhere; out keeps its element type.
void PadToPowerOfTwoDims(Arry& out, const Arry& in);

// In-place kernels. `data` holds n complex values as 2n interleaved doubles (n a
// power of two); sign +1 forward, -1 inverse; nothing is scaled.
void ComplexFftInPlace(double* data, uint32_t n, int32_t sign);
// n real values (n a power of two, at least 2). Forward: the packed spectrum in
// place. Inverse (sign -1): from the packed spectrum back to n/2 times the values.
void RealFftInPlace(double* data, uint32_t n, int32_t sign);
// Spectra of two real arrays of n values by one complex transform; each spectrum
// holds n complex values (2n doubles).
void TwoRealFft(const double* data1, const double* data2, double* spectrum1, double* spectrum2,
                uint32_t n);
// Convolution (sign +1) or deconvolution (-1) of n data values (n a power of two)
// with a response in wrap-around order; m > 0 first spreads a response given in
// its first m places over n. `answer` takes 2n doubles, the result in its first n.
// The data are left unchanged; the response is changed only when m > 0.
void ConvolveSpectral(const double* data, uint32_t n, double* response, uint32_t m, int32_t sign,
                      double* answer);
// Two-dimensional transform of rows x rowLength complex values held as separate
// real and imaginary blocks, rows running along the contiguous direction; the
// inverse is scaled by 1/(rows x rowLength).
void Fft2DInPlace(double* re, double* im, uint32_t rowLength, uint32_t rows, bool inverse);

// Array-level operations (MathError, or ArryError from the array engine).
// out (complex) = the padded input transformed forward.
void FftArray(const Arry& in, Arry& out);
// As FftArray with the inverse transform, every element divided by the length.
void InverseFftArray(const Arry& in, Arry& out);
// outRe, outIm (double) = the padded inputs transformed along both dimensions; the
// last dimension is the row direction.
void FftArray2D(const Arry& re, const Arry& im, Arry& outRe, Arry& outIm, bool inverse);
// out (complex) = the packed spectrum of the one-dimensional input padded to N.
void RealFftArray(const Arry& in, Arry& out);
// out (double) = the 2M' values of a packed spectrum of M complex elements padded
// to M' = NextPowerOfTwo(M).
void InverseRealFftArray(const Arry& in, Arry& out);
// out (double) = the full linear convolution, a + b - 1 values.
void ConvolveArrays(const Arry& data, const Arry& response, Arry& out);
// out (double) = the deconvolved signal, n - m + 1 values.
void DeconvolveArrays(const Arry& data, const Arry& response, Arry& out);
