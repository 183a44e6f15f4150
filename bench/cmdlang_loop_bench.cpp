// A WHILE loop of a million passes summing a counter, run the way the command
// window runs loops: each pass hands the three statements (the WHILE header and
// the two body statements) to the interpreter again, read from their offsets in
// the source. Compare the time with a Python function doing the same loop
// (bench/reference_timings.py prints it); counter "ns_per_statement".
#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_symbols.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPasses = 1'000'000;

const char kSource[] = "WHILE(I < 1000000) {\n    S = S + I; I = I + 1\n}\n";

// The host of the loop: the WHILE request records the condition.
struct LoopHost {
    bool condition = false;

    static void Callback(void* host, CmdRequest& request) {
        auto* self = static_cast<LoopHost*>(host);
        if (request.type == kReqWhile) {
            self->condition = request.param1 != 0;
            request.result = 1;
            return;
        }
        if (request.type == kReqError) return;
        request.type = -1;
        request.result = -1;
    }
};

struct Statement {
    int32_t offset;
    int32_t length;
};

// The statements of kSource with their offsets, cut at ";", "{" and "}".
std::vector<Statement> CutStatements() {
    std::vector<Statement> out;
    const int32_t n = int32_t(std::strlen(kSource));
    int32_t start = 0;
    for (int32_t i = 0; i <= n; ++i) {
        const char c = i < n ? kSource[i] : ';';
        if (c != ';' && c != '{' && c != '}') continue;
        int32_t s = start, e = i;
        while (s < e && (kSource[s] == ' ' || kSource[s] == '\n'))
            ++s;
        while (e > s && (kSource[e - 1] == ' ' || kSource[e - 1] == '\n'))
            --e;
        if (e > s) out.push_back({s, e - s});
        start = i + 1;
    }
    return out;
}

template <class RunFn> void RunLoop(benchmark::State& state, RunFn&& run) {
    const std::vector<Statement> statements = CutStatements();
    LoopHost host;
    char line[4001];
    double best = 1e300;
    auto execute = [&](const Statement& s) {
        std::memcpy(line, kSource + s.offset, size_t(s.length));
        line[s.length] = 0;
        return run(s.offset, line, host);
    };
    for (auto _ : state) {
        state.PauseTiming();
        ClearCommandVariables(3);
        ExecuteCommandText("VAR I = 0, S = 0", nullptr, nullptr, nullptr, false);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        int32_t code = 0;
        for (;;) {
            code = execute(statements[0]);
            if (code != kCmdOk || !host.condition) break;
            code = execute(statements[1]);
            if (code == kCmdOk) code = execute(statements[2]);
            if (code != kCmdOk) break;
        }
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (code != kCmdOk) {
            state.SkipWithError("a statement of the loop failed");
            break;
        }
        const CmdSections& s = CmdSymbolTable::Sections();
        const double sum = CmdSymbolTable::At(CmdSymbolTable::Find("S", s.uis, s.uie)).value.number;
        if (sum != double(kPasses) * (kPasses - 1) / 2) {
            state.SkipWithError("wrong sum");
            break;
        }
    }
    state.counters["ns_per_statement"] = best * 1e9 / (3.0 * kPasses + 1);
    ClearCommandVariables(3);
}

// Every statement parsed anew on every pass.
void WhileLoopParsedEachPass(benchmark::State& state) {
    RunLoop(state, [](int32_t, const char* text, LoopHost& host) {
        return ExecuteCommandText(text, nullptr, &LoopHost::Callback, &host, false);
    });
}
BENCHMARK(WhileLoopParsedEachPass)->Unit(benchmark::kMillisecond)->Iterations(3);

// The statements' trees kept by their source offsets and run again.
void WhileLoopTreesKept(benchmark::State& state) {
    CmdStatementCache cache;
    RunLoop(state, [&cache](int32_t offset, const char* text, LoopHost& host) {
        return cache.Execute(offset, text, nullptr, &LoopHost::Callback, &host);
    });
}
BENCHMARK(WhileLoopTreesKept)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
