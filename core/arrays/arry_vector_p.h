// Private to the array engine: the vectorised row kernels of the reductions, each
// built twice (generic and AVX2, the AVX2 one chosen at run time on processors
// that have it). Both versions perform the same operations in the same order, so
// their results are identical.
#pragma once

#include <cstdint>

// Lanes of the lane-wise sums: element k of a view is added into lane k mod 8.
inline constexpr int32_t kArrySumLanes = 8;

// Adds the row's n elements (byte step `step`) into the lanes, the first element
// being element `k` of the view; returns k + n.
int64_t ArrySumLanesDouble(double* lanes, int64_t k, const char* p, int64_t step, int32_t n);
int64_t ArrySumLanesFloat(float* lanes, int64_t k, const char* p, int64_t step, int32_t n);

// The least (Max false) or greatest value of n contiguous elements and `start`,
// by strict comparison, NaN elements never taken. Equal values may come from any
// position, so the sign of a zero result is the caller's to settle.
double ArryExtremeRowDouble(bool max, const double* x, int32_t n, double start);
float ArryExtremeRowFloat(bool max, const float* x, int32_t n, float start);

void ArrySetVectorKernelsForTesting(bool enabled);
