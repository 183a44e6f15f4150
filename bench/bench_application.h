// The one QApplication of the benchmarks that need windows, on the offscreen
// platform. Made on first use and never deleted: Qt's own globals are gone by the
// time static objects are destroyed.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace bench {

inline QApplication& Application() {
    static int argc = 1;
    static char name[] = "velquo_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace bench
