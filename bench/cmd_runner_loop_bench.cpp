// A WHILE loop of a million passes with three statements, run as a person runs
// it: typed into the command window (or read from a command file) and run by the
// window's statement runner, or run by the statement runner without a window.
// Every iteration runs the loop through the runner, through the statement cache
// alone (the interpreter's part of the work) and as a Python function (Debian's
// python3, one timed call in a fresh interpreter); the counter "ratio_python"
// sets the runner's median time against Python's median, "ratio_cache" against
// the cache's. EscapeStopsTheLoop measures how long a running loop goes on after
// an Escape key event reaches the window's queue (goal: well under 100 ms).
#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_symbols.h"
#include "docwin/cmd_frame.h"
#include "docwin/cmd_runner.h"
#include "docwin/cmd_text_view.h"
#include "platform/qt/message_box.h"

#include "bench/bench_application.h"
#include "bench/reference_ratio.h"

#include <QApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kPasses = 1'000'000;
const char kLoop[] = "WHILE(I < 1000000) {\n    S = S + I; I = I + 1\n}\n";
// The same loop typed on one line into the window's input, after a statement.
const char kTypedLoop[] = "S = 0; WHILE(I < 1000000) { S = S + I; I = I + 1 }";

// One call of the loop as a Python function, in milliseconds; NaN without
// Debian's python3.
double PythonLoopMs() {
    FILE* pipe = ::popen("/usr/bin/python3 -c '\n"
                         "import time\n"
                         "def loop():\n"
                         "    i = 0\n"
                         "    s = 0\n"
                         "    while i < 1000000:\n"
                         "        s = s + i\n"
                         "        i = i + 1\n"
                         "    return s\n"
                         "t = time.perf_counter(); loop()\n"
                         "print((time.perf_counter() - t) * 1e3)' 2>/dev/null",
                         "r");
    if (!pipe) return std::numeric_limits<double>::quiet_NaN();
    double value = std::numeric_limits<double>::quiet_NaN();
    if (std::fscanf(pipe, "%lf", &value) != 1) value = std::numeric_limits<double>::quiet_NaN();
    ::pclose(pipe);
    return value;
}

double Variable(const char* name) {
    const CmdSections& s = CmdSymbolTable::Sections();
    return CmdSymbolTable::At(CmdSymbolTable::Find(name, s.uis, s.uie)).value.number;
}

// The loop's statements straight through the statement cache, as the runner
// hands them over, without reading or cutting the source.
double CacheLoopSeconds() {
    struct Host {
        bool condition = false;
        static void Callback(void* host, CmdRequest& request) {
            if (request.type == kReqWhile) {
                static_cast<Host*>(host)->condition = request.param1 != 0;
                request.result = 1;
                return;
            }
            request.type = -1;
            request.result = -1;
        }
    } host;
    ExecuteCommandText("VAR I = 0, S = 0", nullptr, nullptr, nullptr, false);
    CmdStatementCache cache;
    const auto t0 = std::chrono::steady_clock::now();
    for (;;) {
        cache.Execute(0, "WHILE(I < 1000000)", nullptr, &Host::Callback, &host);
        if (!host.condition) break;
        cache.Execute(25, "S = S + I", nullptr, &Host::Callback, &host);
        cache.Execute(36, "I = I + 1", nullptr, &Host::Callback, &host);
    }
    return bench::Seconds(t0, std::chrono::steady_clock::now());
}

// A host without a window (and so without a pump clock): a command file run by
// the statement runner alone.
struct WindowlessHost : CmdRunnerHost {
    void AppendOutput(const char*) override {}
    void NewLine() override {}
    void ShowPrompt() override {}
    void ErrorBox(const char*) override {}
    void FileErrorBox(const char*, const char*) override {}
    bool AskLongLine(const char*, const char*) override { return false; }
};

// Argument 0: the loop as a command text of three lines (as a command file runs);
// 1: typed on one line into the window and run by Return; 2: the command text
// run by a statement runner without a window; 3: the command text run as a
// command file starts, with echo on, so that every statement of every pass is
// shown in the window.
void WhileLoopThroughRunner(benchmark::State& state) {
    const bool typed = state.range(0) == 1;
    const bool windowless = state.range(0) == 2;
    const bool echoed = state.range(0) == 3;
    WindowlessHost host;
    CmdRunner headless(&host, nullptr);
    bench::Application();
    ClearCommandVariables(3);
    CmdFrame window(nullptr, "Befehlseingabe");
    window.Create();
    window.Widget()->show();
    std::vector<double> runner;
    std::vector<double> cache;
    std::vector<double> python;
    for (auto _ : state) {
        state.PauseTiming();
        cache.push_back(CacheLoopSeconds());
        python.push_back(PythonLoopMs() / 1e3);
        ExecuteCommandText("VAR I = 0, S = 0", nullptr, nullptr, nullptr, false);
        window.ClearWindow();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (typed) {
            window.ExecuteInput(kTypedLoop);
        } else if (windowless) {
            headless.RunText(kLoop, true);
        } else if (echoed) {
            window.Runner().SetEcho(true);
            window.Runner().RunText(kLoop, false);
        } else {
            window.Runner().RunText(kLoop, true);
        }
        runner.push_back(bench::Seconds(t0, std::chrono::steady_clock::now()));
        if (Variable("S") != double(kPasses) * (kPasses - 1) / 2) {
            state.SkipWithError("wrong sum");
            break;
        }
    }
    const double median = bench::Median(runner);
    state.counters["ms_median"] = median * 1e3;
    state.counters["ms_cache"] = bench::Median(cache) * 1e3;
    state.counters["ms_python"] = bench::Median(python) * 1e3;
    state.counters["ratio_python"] = median / bench::Median(python);
    state.counters["ratio_cache"] = median / bench::Median(cache);
    window.Destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ClearCommandVariables(3);
}
BENCHMARK(WhileLoopThroughRunner)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// Loops of a million passes whose body holds more than number arithmetic, run by
// the window's runner as a command file runs them, against the same loop as a
// Python function (a fresh interpreter, one timed call): argument 0 a built-in
// call (SQRT) in the body, 1 an IF in the body, 2 the IF loop with echo on, every
// statement of every pass shown in the window. Counters as above.
struct BodyLoop {
    const char* text;   // the command text
    const char* python; // the Python function's body lines
    double sum;         // S at the end
};

double PythonBodyLoopMs(const char* body) {
    const std::string program = std::string("/usr/bin/python3 -c '\n"
                                            "import time, math\n"
                                            "def loop():\n"
                                            "    i = 0\n"
                                            "    s = 0.0\n"
                                            "    while i < 1000000:\n") +
                                body +
                                "    return s\n"
                                "t = time.perf_counter(); loop()\n"
                                "print((time.perf_counter() - t) * 1e3)' 2>/dev/null";
    FILE* pipe = ::popen(program.c_str(), "r");
    if (!pipe) return std::numeric_limits<double>::quiet_NaN();
    double value = std::numeric_limits<double>::quiet_NaN();
    if (std::fscanf(pipe, "%lf", &value) != 1) value = std::numeric_limits<double>::quiet_NaN();
    ::pclose(pipe);
    return value;
}

void BodyLoopThroughRunner(benchmark::State& state) {
    double rootSum = 0;
    for (int32_t i = 0; i < kPasses; ++i)
        rootSum = rootSum + std::sqrt(double(i));
    const BodyLoop loops[] = {
        {"WHILE(I < 1000000) {\n    S = S + SQRT(I)\n    I = I + 1\n}\n",
         "        s = s + math.sqrt(i)\n        i = i + 1\n", rootSum},
        {"WHILE(I < 1000000) {\n    IF(I < 500000) {\n        S = S + I\n    }\n"
         "    I = I + 1\n}\n",
         "        if i < 500000:\n            s = s + i\n        i = i + 1\n",
         500000.0 * 499999 / 2},
    };
    // Argument 2: the IF loop as a command file starts, with echo on.
    const bool echoed = state.range(0) == 2;
    const BodyLoop& loop = loops[echoed ? 1 : state.range(0)];
    bench::Application();
    ClearCommandVariables(3);
    CmdFrame window(nullptr, "Befehlseingabe");
    window.Create();
    window.Widget()->show();
    std::vector<double> runner, python;
    for (auto _ : state) {
        state.PauseTiming();
        python.push_back(PythonBodyLoopMs(loop.python) / 1e3);
        ExecuteCommandText("VAR I = 0, S = 0", nullptr, nullptr, nullptr, false);
        window.ClearWindow();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (echoed) {
            window.Runner().SetEcho(true);
            window.Runner().RunText(loop.text, false);
        } else {
            window.Runner().RunText(loop.text, true);
        }
        runner.push_back(bench::Seconds(t0, std::chrono::steady_clock::now()));
        if (Variable("S") != loop.sum) {
            state.SkipWithError("wrong sum");
            break;
        }
    }
    const double median = bench::Median(runner);
    state.counters["ms_median"] = median * 1e3;
    state.counters["ms_python"] = bench::Median(python) * 1e3;
    state.counters["ratio_python"] = median / bench::Median(python);
    window.Destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ClearCommandVariables(3);
}
BENCHMARK(BodyLoopThroughRunner)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// An endless loop; after 200 ms another thread puts an Escape key event into the
// window's queue, as the window system would, and the question "Programmausführung
// beenden?" is answered with Ja. Counter "ms_after_escape": from the key event to
// the end of the run.
void EscapeStopsTheLoop(benchmark::State& state) {
    bench::Application();
    ClearCommandVariables(3);
    CmdFrame window(nullptr, "Befehlseingabe");
    window.Create();
    window.Widget()->show();
    win::SetMessageBoxHook([](const win::MessageBoxRequest&) { return win::IDYES; });
    double worst = 0;
    for (auto _ : state) {
        ExecuteCommandText("VAR I = 0", nullptr, nullptr, nullptr, false);
        std::atomic<int64_t> pressed{0};
        std::thread presser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            pressed = std::chrono::steady_clock::now().time_since_epoch().count();
            QCoreApplication::postEvent(
                window.Edit(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        window.Runner().RunText("WHILE(1) {\n    I = I + 1\n}\n", true);
        const int64_t ended = std::chrono::steady_clock::now().time_since_epoch().count();
        presser.join();
        const double after =
            std::chrono::duration<double>(std::chrono::steady_clock::duration(ended - pressed))
                .count();
        worst = std::max(worst, after);
        QCoreApplication::processEvents();
    }
    win::SetMessageBoxHook(nullptr);
    state.counters["ms_after_escape"] = worst * 1e3;
    window.Destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ClearCommandVariables(3);
}
BENCHMARK(EscapeStopsTheLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
