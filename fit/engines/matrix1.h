// Vectors and square matrices indexed from 1, the storage of the fit engines'
// normal equations and work vectors.
#pragma once

#include <cstdint>

// A vector of n + 1 doubles, zeroed; elements 1..n are the vector, element 0 is
// addressable scratch. Free it with FreeVector1.
double* AllocVector1(int32_t n);
void FreeVector1(double* v);

// A rows × cols matrix with 1-based rows and columns: one zeroed block of
// rows × cols + 1 doubles and a table of row pointers, so that m[i][1..cols] are the
// doubles (i - 1) × cols + 1 .. i × cols of the block. m[0] points at the block
// itself. Free it with FreeMatrix1 (null is allowed).
double** AllocMatrix1(int32_t rows, int32_t cols);
void FreeMatrix1(double** m);
