// The main of every test executable: a QApplication on the offscreen platform and
// a temporary settings folder, so no test touches the user's real settings or
// needs a display.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir settingsDir;
    if (settingsDir.isValid()) {
        const QByteArray path = settingsDir.path().toLocal8Bit();
        setenv("XDG_CONFIG_HOME", path.constData(), 1);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }
    QApplication app(argc, argv);
    // Qt sets the process locale from the environment; the program's number
    // formatting and parsing rely on the "C" locale.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
