// The command window running a 10,000-line command file that assigns and prints
// (every second line a dot line that ends the printed line),
// against the same statements run one by one through ExecuteCommandText with a
// host that only collects the printed text; the counter "ratio" is window time /
// direct time (goal: at most 1.5, i.e. the output is not repainted per line).
#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_symbols.h"
#include "docwin/cmd_frame.h"

#include "bench/bench_application.h"
#include "bench/reference_ratio.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t kLines = 10000;

std::vector<std::string> Statements() {
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int32_t i = 0; i < kLines; ++i)
        lines.push_back(i % 2 == 0 ? "BX = BX + 1.5, ?BX" : "..");
    return lines;
}

void Collect(void* host, CmdRequest& request) {
    auto* out = static_cast<std::string*>(host);
    if (request.type == kReqPrintText || request.type == kReqError) {
        out->append(reinterpret_cast<const char*>(request.param1));
        request.result = 1;
        return;
    }
    request.type = -1;
    request.result = -1;
}

void CommandFileInWindow(benchmark::State& state) {
    bench::Application();
    ClearCommandVariables(3);
    ExecuteCommandText("VAR BX = 0", nullptr, nullptr, nullptr, false);
    const std::vector<std::string> lines = Statements();
    std::string file;
    for (const std::string& line : lines)
        file += line + "\r\n";
    CmdFrame window(nullptr, "Befehlseingabe");
    window.Create();
    window.Widget()->show();
    std::string collected;
    bench::RunAgainstReference(
        state, kLines,
        [&] {
            window.ClearWindow();
            window.Runner().RunText(file.c_str(), true);
        },
        [&] {
            collected.clear();
            for (const std::string& line : lines) {
                if (line[0] == '.') {
                    collected += "\r\n";
                    continue;
                }
                ExecuteCommandText(line.c_str(), nullptr, &Collect, &collected, false);
            }
        });
    benchmark::DoNotOptimize(collected.size());
    window.Destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

BENCHMARK(CommandFileInWindow)->Unit(benchmark::kMillisecond);
