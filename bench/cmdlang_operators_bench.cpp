// The element-wise integer and logical operators, which run through per-element
// functions of the array engine: C = (A % 7 | 1) && B over 10 million elements,
// against a plain C++ loop; the counter "ratio" is interpreter time / loop time.
#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"

#include "bench/reference_ratio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kCount = 10'000'000;

// Halves round up, towards positive infinity: 1.5 gives 2, and -1.5 would give -1. The inputs here
// run from 0 to 72, so the cast to int32_t cannot overflow.
int32_t Rounded(double x) {
    return int32_t(std::floor(x + 0.5));
}

void IntegerLogicBench(benchmark::State& state) {
    ClearCommandVariables(3);
    if (ExecuteCommandText("VAR A, B, CC", nullptr, nullptr, nullptr, false) != kCmdOk) {
        state.SkipWithError("declaration failed");
        return;
    }
    const CmdSections& s = CmdSymbolTable::Sections();
    std::vector<double> a(kCount), b(kCount), c(kCount);
    const char* names[2] = {"A", "B"};
    for (int32_t k = 0; k < 2; ++k) {
        CmdValue& v = CmdSymbolTable::At(CmdSymbolTable::Find(names[k], s.uis, s.uie)).value;
        v.SetEmpty(kCmdArrayVar);
        v.array = new Arry(kArryDouble);
        v.array->Construct1D(kArryDouble, kCount);
        // The loop's vectors get the same values as the interpreter's arrays, so both sides
        // compute from equal input.
        std::vector<double>& mirror = k == 0 ? a : b;
        for (int32_t i = 0; i < kCount; ++i) {
            // A steps by 0.75, so most elements need rounding before the % 7; B is 0 at every
            // third element, so && meets both outcomes.
            const double x = k == 0 ? 0.75 * (i % 97) : double(i % 3);
            v.array->At1D<double>(i) = x;
            mirror[size_t(i)] = x;
        }
    }
    // Keeps the last failing code across runs; a later success does not overwrite it.
    int32_t code = kCmdOk;
    bench::RunAgainstReference(
        state, kCount,
        [&] {
            const int32_t run =
                ExecuteCommandText("CC = (A % 7 | 1) && B", nullptr, nullptr, nullptr, false);
            if (run != kCmdOk) code = run;
        },
        [&] {
            for (size_t i = 0; i < size_t(kCount); ++i) {
                // At i = 5, a is 3.75, which rounds to 4; 4 % 7 | 1 is 5, and b is 2, so c is 1.
                // The | 1 makes r odd, so b alone decides the result.
                const double r = double((Rounded(a[i]) % 7) | 1);
                c[i] = (r != 0 && b[i] != 0) ? 1.0 : 0.0;
            }
            benchmark::DoNotOptimize(c.data());
        });
    if (code != kCmdOk) state.SkipWithError("the statement failed");
    ClearCommandVariables(3);
}
BENCHMARK(IntegerLogicBench)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
