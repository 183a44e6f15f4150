// Vectors and square matrices indexed from 1.
#include "fit/engines/matrix1.h"

#include <cassert>
#include <cstddef>

double* AllocVector1(int32_t n) {
    assert(n >= 0 && "negative vector size");
    return new double[size_t(n) + 1]();
}

void FreeVector1(double* v) {
    delete[] v;
}

double** AllocMatrix1(int32_t rows, int32_t cols) {
    assert(rows >= 0 && cols >= 0 && "negative matrix size");
    double* block = new double[size_t(rows) * size_t(cols) + 1]();
    double** table = nullptr;
    try {
        table = new double*[size_t(rows) + 1];
    } catch (...) {
        delete[] block;
        throw;
    }
    table[0] = block;
    // Row i starts one double before its first element, so that column 1 is the
    // double (i - 1) × cols + 1 of the block.
    for (int32_t i = 1; i <= rows; ++i)
        table[i] = block + size_t(i - 1) * size_t(cols);
    return table;
}

void FreeMatrix1(double** m) {
    if (!m) return;
    delete[] m[0];
    delete[] m;
}
