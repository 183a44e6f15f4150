// The main of the test executables with windows: a QApplication on the offscreen
// platform, the desktop's clipboard and a temporary settings folder, so no test
// touches the user's real settings or needs a display.
#include "platform/qt/app.h"
#include "platform/qt/system_clipboard.h"
#include "platform/qt/ui_setup.h"
#include "platform/testing/failure_summary.h"
#include "platform/testing/test_fonts.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

QtMessageHandler g_qtHandler = nullptr;

// The offscreen platform warns on every window that it cannot size or raise it
// as a window manager would; thousands of such lines bury the messages of a
// failing test, so they are dropped. Every other message goes on as before.
void QuietPlatformWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_qtHandler) g_qtHandler(type, context, text);
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless a run asks for another platform on purpose (xcb under
    // xvfb-run, to see the dialogs as an X server shows them).
    const char* platform = std::getenv("VELQUO_TEST_PLATFORM");
    setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
    QTemporaryDir settingsDir;
    // A test that starts this executable again hands it its settings folder, so
    // the second process sees what the first one stored.
    const char* given = std::getenv("VELQUO_TEST_SETTINGS_DIR");
    const QString settingsPath =
        given && *given ? QString::fromLocal8Bit(given) : settingsDir.path();
    if (given || settingsDir.isValid()) {
        const QByteArray path = settingsPath.toLocal8Bit();
        setenv("XDG_CONFIG_HOME", path.constData(), 1);
        setenv("VELQUO_TEST_SETTINGS_DIR", path.constData(), 1);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsPath);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsPath);
        // The machine-wide settings (read-only to the program) get a folder of their own.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, settingsPath + "/system");
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                           settingsPath + "/system");
    }
    g_qtHandler = qInstallMessageHandler(QuietPlatformWarnings);
    QApplication app(argc, argv);
    // Qt sets the process locale from the environment; the program's number
    // formatting and parsing rely on the "C" locale.
    std::setlocale(LC_NUMERIC, "C");
    // The window layer's keyboard pre-filter is installed on the application.
    win::App::Instance();
    win::SystemClipboard::Install();
    // Qt's own texts in German and one font for all windows, as in the program.
    win::SetupUserInterface();
    // Fonts whose family names hold English style words, as many machines have:
    // what the windows show is judged the same with them.
    testing_support::AddFontsNamedLikeStyles();
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::RepeatFailuresAtTheEnd();
    return RUN_ALL_TESTS();
}
