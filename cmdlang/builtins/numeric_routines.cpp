// Newton iteration and 16-bit colour brightness scaling.
#include "cmdlang/builtins/numeric_routines.h"

#include "core/arrays/arry.h"

#include <cmath>
#include <cstring>

double NewtonSolve(double x0, void* context, NewtonFunction f, NewtonFunction derivative,
                   double tolerance, int32_t maxSteps) {
    try {
        double x = x0;
        for (int32_t step = 0; step < maxSteps; ++step) {
            const double fx = f(x, context);
            if (std::fabs(fx) <= tolerance) return x;
            x -= fx / derivative(x, context);
        }
        return x;
    } catch (...) {
        // The models treat a failed evaluation as "no solution".
        return 0;
    }
}

namespace {

uint64_t ScaleWord(uint64_t bits, int32_t i, double factor) {
    const uint64_t word = (bits >> (16 * i)) & 0xFFFFu;
    const double product = std::trunc(double(word) * factor);
    // Negative or NaN products (a negative or NaN factor) become 0.
    const uint64_t scaled = product >= 65535.0 ? 65535u : (product > 0 ? uint64_t(product) : 0u);
    return (bits & ~(uint64_t(0xFFFFu) << (16 * i))) | (scaled << (16 * i));
}

} // namespace

void ScaleRgb16(Arry& image, double factor) {
    if (image.Type() != kArryDouble || !image.Descriptors() || image.NumDims() == 0) return;
    Arry copy(kArryDouble);
    copy.CopyConstruct(image, kArryDouble, 0);
    char* p = reinterpret_cast<char*>(copy.FirstPtr());
    for (int32_t k = 0; k < copy.Count(); ++k) {
        uint64_t bits = 0;
        std::memcpy(&bits, p + size_t(k) * 8, 8);
        for (int32_t i = 0; i < 3; ++i)
            bits = ScaleWord(bits, i, factor);
        std::memcpy(p + size_t(k) * 8, &bits, 8);
    }
    image.CopyElements(copy);
}
