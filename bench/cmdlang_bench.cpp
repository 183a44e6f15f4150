// The interpreter's speed: a scalar statement evaluated a million times (parsed
// once, and parsed on every run as the command window does), and one array
// expression over 10 million elements, each against a plain C++ loop; the counter
// "ratio" is interpreter time / loop time.
#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_parser.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"

#include "bench/reference_ratio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t kScalarRuns = 1'000'000;
constexpr int32_t kArrayCount = 10'000'000;

void DeclareScalars() {
    ClearCommandVariables(3);
    ExecuteCommandText("VAR A = 0, B = 0.5", nullptr, nullptr, nullptr, false);
}

// The tree parsed once and evaluated a million times.
void ScalarTreeBench(benchmark::State& state) {
    DeclareScalars();
    CmdContext context(nullptr, "A = A + SIN(B) * 2");
    CmdContextScope scope(&context);
    CmdParser parser;
    parser.SetText("A = A + SIN(B) * 2", 0);
    const CmdNode* tree = parser.ParseExpression();
    volatile double sink = 0.5;
    bench::RunAgainstReference(
        state, kScalarRuns,
        [&] {
            CmdEvalNesting evaluating;
            for (int32_t i = 0; i < kScalarRuns; ++i) {
                CmdValue result;
                EvalExpressionTree(result, tree);
            }
        },
        [&] {
            // b is read anew each time, as the interpreter reads its variable.
            double a = 0;
            for (int32_t i = 0; i < kScalarRuns; ++i)
                a = a + std::sin(sink) * 2;
            benchmark::DoNotOptimize(a);
        });
    ClearCommandVariables(3);
}
BENCHMARK(ScalarTreeBench)->Unit(benchmark::kMillisecond)->Iterations(3);

// The statement text run through the entry point every time.
void ScalarStatementBench(benchmark::State& state) {
    DeclareScalars();
    volatile double sink = 0.5;
    bench::RunAgainstReference(
        state, kScalarRuns,
        [&] {
            for (int32_t i = 0; i < kScalarRuns; ++i)
                ExecuteCommandText("A = A + SIN(B) * 2", nullptr, nullptr, nullptr, false);
        },
        [&] {
            // b is read anew each time, as the interpreter reads its variable.
            double a = 0;
            for (int32_t i = 0; i < kScalarRuns; ++i)
                a = a + std::sin(sink) * 2;
            benchmark::DoNotOptimize(a);
        });
    ClearCommandVariables(3);
}
BENCHMARK(ScalarStatementBench)->Unit(benchmark::kMillisecond)->Iterations(3);

// CC = A * 2 + B over 10 million elements (C itself is a constant and cannot be
// assigned). The statement's result code is checked, so a failing statement
// cannot pass for a fast one.
void ArrayExpressionBench(benchmark::State& state) {
    ClearCommandVariables(3);
    if (ExecuteCommandText("VAR A, B, CC", nullptr, nullptr, nullptr, false) != kCmdOk) {
        state.SkipWithError("declaration failed");
        return;
    }
    const CmdSections& s = CmdSymbolTable::Sections();
    Arry* arrays[2] = {};
    const char* names[2] = {"A", "B"};
    for (int32_t k = 0; k < 2; ++k) {
        CmdValue& v = CmdSymbolTable::At(CmdSymbolTable::Find(names[k], s.uis, s.uie)).value;
        v.SetEmpty(kCmdArrayVar);
        v.array = new Arry(kArryDouble);
        v.array->Construct1D(kArryDouble, kArrayCount);
        for (int32_t i = 0; i < kArrayCount; ++i)
            v.array->At1D<double>(i) = 0.25 * (i % 9) + k;
        arrays[k] = v.array;
    }
    std::vector<double> a(kArrayCount), b(kArrayCount), c(kArrayCount);
    for (int32_t i = 0; i < kArrayCount; ++i) {
        a[i] = arrays[0]->At1D<double>(i);
        b[i] = arrays[1]->At1D<double>(i);
    }
    int32_t code = kCmdOk;
    bench::RunAgainstReference(
        state, kArrayCount,
        [&] {
            const int32_t run =
                ExecuteCommandText("CC = A * 2 + B", nullptr, nullptr, nullptr, false);
            if (run != kCmdOk) code = run;
        },
        [&] {
            for (int32_t i = 0; i < kArrayCount; ++i)
                c[i] = a[i] * 2 + b[i];
            benchmark::DoNotOptimize(c.data());
        });
    if (code != kCmdOk) state.SkipWithError("CC = A * 2 + B failed");
    ClearCommandVariables(3);
}
BENCHMARK(ArrayExpressionBench)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
