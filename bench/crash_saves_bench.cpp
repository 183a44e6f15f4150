// A start that names the crash saves noted in the settings: N noted saves are
// read, named in one box (answered here by the box hook) and removed. The
// settings file is written once however many they are, so the time grows
// with N, not with N squared (with a write per value, 4,000 saves held a start
// for a minute).
#include "platform/qt/message_box.h"
#include "uikit/settings/crash_saves.h"
#include "uikit/settings/profile_key.h"

#include <benchmark/benchmark.h>

#include "bench/bench_application.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

void NameNotedCrashSaves(benchmark::State& state) {
    static QTemporaryDir settings;
    setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
    bench::Application();
    win::SetMessageBoxHook([](const win::MessageBoxRequest&) { return win::IDOK; });
    const auto open = [] {
        return std::make_unique<ProfileKey>(kProfileRoot, kCrashSaveSection, true);
    };
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            QSettings file(QSettings::IniFormat, QSettings::UserScope, "Halvorn", "Velquo");
            file.beginGroup(kCrashSaveSection);
            for (int i = 0; i < count; ++i)
                file.setValue(QString("2026-12-17_10-00-00_%1").arg(1000 + i),
                              QString("sz:/tmp/CrashSave-%1.dpr").arg(i));
        }
        state.ResumeTiming();
        NameCrashSaves(open, nullptr, "Projekt gesichert");
    }
    win::SetMessageBoxHook(nullptr);
    if (!open()->ValueNames().empty()) state.SkipWithError("the noted saves stayed");
    state.SetComplexityN(count);
}

BENCHMARK(NameNotedCrashSaves)
    ->RangeMultiplier(2)
    ->Range(500, 4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
