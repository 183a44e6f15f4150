// Infinity and NaN: their signed text forms "+INF", "-INF", "+NAN", "-NAN", the
// stored constants, and the sign-aware NaN test of doubles.
#pragma once

#include <bit>
#include <complex>
#include <cstdint>
#include <limits>

// The quiet NaN with the sign bit set.
inline constexpr double NaNValue = std::bit_cast<double>(uint64_t{0xFFF8000000000000});
inline constexpr double kNegInfinity = -std::numeric_limits<double>::infinity();
// The address of a stored double -infinity.
inline constexpr const double* NegInfinityPtr = &kNegInfinity;
// Single-precision -infinity.
inline constexpr float NegInfinityF = -std::numeric_limits<float>::infinity();

// For a non-finite x writes its sign ("-" when the sign bit is set, else "+") and
// "NAN" or "INF", terminated, and returns 4; for a finite x writes nothing and
// returns 0. The buffer holds at least 5 bytes.
int32_t FormatNonFinite(char* buffer, double x);

// Reads "+INF", "-INF", "+NAN" or "-NAN" (sign required, capitals) when the
// character behind them is not a letter or digit; stores the value (a NaN is the
// quiet NaN of that sign) and returns 4. Otherwise returns 0 and stores nothing.
int32_t ParseNonFinite(const char* text, double* out);

// 1 for a positive and -1 for a negative NaN (exponent all ones, mantissa not 0),
// else 0.
int32_t IsNaNSigned(double x);
