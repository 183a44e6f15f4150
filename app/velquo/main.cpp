// The program's entry: the Qt application, the resources of every folder, the
// desktop's clipboard, then the application object's loop.
#include "datafiles/dialogs/datafiles_resources.h"
#include "datafiles/excelio/office_process.h"
#include "docwin/cmd_frame.h"
#include "docwin/data_view.h"
#include "docwin/grid_frame.h"
#include "docwin/dset_manager.h"
#include "docwin/editor_frame.h"
#include "fit/window/fit_window_register.h"
#include "image/io/image_formats.h"
#include "image/stack/frames/image_scale.h"
#include "image/window/bitmap_frame.h"
#include "optics/window/optics_window_register.h"
#include "core/errors/any_error.h"
#include "platform/qt/app.h"
#include "platform/qt/end_signals.h"
#include "plot/model/diagram_curves.h"
#include "plotwin/info_pictures.h"
#include "plotwin/plot_window.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/client/dset_files.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "platform/qt/settings_failure.h"
#include "platform/qt/system_clipboard.h"
#include "platform/qt/ui_setup.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/draw/surface.h"
#include "plotdlg/plotdlg_install.h"
#include "shell/app/expression_hooks.h"
#include "shell/app/velquo_app.h"
#include "shell/frame/dec_mdi_frame.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/shell_resources.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSessionManager>
#include <QMainWindow>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// The signals that end the program from outside end it as its own end does (the
// settings are written as by "Beenden", without questions, and unsaved work
// goes into the crash save; the loop returns, what must be ended at exit is
// ended, the office with its private folder among it).
void EndOnSignals() {
    win::OnEndSignal([](int) { VelquoApp::EndAtTermination(); });
}

// A lost connection to the X server ends the process in the toolkit: the work
// is kept first, as at SIGTERM.
void KeepWorkWhenTheDisplayBreaks() {
    win::OnDisplayLost([] { VelquoApp::SaveAtTermination(); });
}

// The desktop's session manager asks at a log-out whether the program may end:
// the usual close query where it lets the program ask, and a "no" there
// cancels the log-out.
void AnswerSessionEnd() {
#if QT_CONFIG(sessionmanager)
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager& manager) {
        const bool mayAsk = manager.allowsInteraction();
        if (!VelquoApp::CommitSessionData(mayAsk)) manager.cancel();
        if (mayAsk) manager.release();
    });
#endif
}

// Once the person closed the main window and agreed to the close query, the
// process ends: the loops were told to end, and when a job or a wait of a
// script still runs a loop of its own after a few seconds, the process ends
// without it (the work was saved or given up in the close query).
void EndEvenIfBusy() {
    static bool armed = false;
    if (armed) return;
    armed = true;
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::fflush(nullptr);
        ::_exit(0);
    }).detach();
}

// A self-check for scripts and tests: with VELQUO_SELFCHECK=<png file> the
// program grabs its main window once it runs, lists its menu titles and boxes
// on standard output and ends through its own close query.
void ArmSelfCheck() {
    const char* target = std::getenv("VELQUO_SELFCHECK");
    if (!target || !*target) return;
    win::SetMessageBoxHook([](const win::MessageBoxRequest& box) {
        std::printf("box: %s | %s\n", win::ToQString(box.caption).toUtf8().constData(),
                    win::ToQString(box.text).toUtf8().constData());
        std::fflush(stdout);
        // A question is answered No (the close query then ends the program
        // without saving), any other box with its first button.
        const uint32_t buttons = box.type & 0x0F;
        return buttons == win::MB_YESNO || buttons == win::MB_YESNOCANCEL ? win::IDNO : 1;
    });
    // Dialogs are answered like the boxes: "&Nein" where there is one, else
    // cancelled.
    auto* dialogs = new QTimer(qApp);
    QObject::connect(dialogs, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (!dialog || !dialog->isVisible()) continue;
            std::printf("dialog: %s\n", dialog->windowTitle().toUtf8().constData());
            std::fflush(stdout);
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("&Nein")) {
                    b->click();
                    return;
                }
            dialog->reject();
            return;
        }
    });
    dialogs->start(200);
    const QString file = QString::fromLocal8Bit(target);
    static std::function<void()> check;
    check = [file] {
        auto* frame = dynamic_cast<DecMDIFrame*>(win::App::Instance().GetMainWindow());
        if (!frame || !frame->MainWindow()) {
            std::printf("no main window\n");
            std::exit(3);
        }
        // A command file of the command line is looked at once it has run, so
        // its windows show what its statements made of them; one that still
        // runs after half a minute more is looked at as it stands.
        static int waits = 0;
        if (Velquo* client = frame->Client(); client && waits < 150) {
            for (DMDIChild* w : client->Windows().DocumentWindows()) {
                auto* cmd = dynamic_cast<CmdFrame*>(w);
                if (cmd && cmd->Runner().Running()) {
                    ++waits;
                    QTimer::singleShot(200, qApp, [] { check(); });
                    return;
                }
            }
        }
        QMainWindow* main = frame->MainWindow();
        std::printf("window: %s %dx%d\n", main->windowTitle().toUtf8().constData(), main->width(),
                    main->height());
        for (QAction* a : main->menuBar()->actions())
            std::printf("menu: %s\n", a->text().toUtf8().constData());
        std::printf("splash: %d\n", VelquoApp::SplashShown() ? 1 : 0);
        // The document windows the start-up files opened, with what they show.
        if (Velquo* client = frame->Client()) {
            for (DMDIChild* w : client->Windows().DocumentWindows()) {
                const QString caption = win::ToQString(w->GetWindowText());
                if (auto* plot = dynamic_cast<PlotFrame*>(w)) {
                    int32_t curves = 0;
                    for (int32_t i = 0; i < plot->Plot()->page.Count(); ++i)
                        curves += CurvesOf(*plot->Plot()->page.DiagramAt(i)).curveCount;
                    const QRect g = plot->Plot()->Widget()
                                        ? QRect(plot->Plot()->Widget()->mapTo(main, QPoint(0, 0)),
                                                plot->Plot()->Widget()->size())
                                        : QRect();
                    std::printf("plot: %s | diagrams %d curves %d at %d %d %d %d\n",
                                caption.toUtf8().constData(), int(plot->Plot()->page.Count()),
                                int(curves), g.x(), g.y(), g.width(), g.height());
                } else if (auto* cmd = dynamic_cast<CmdFrame*>(w)) {
                    QString text = win::ToQString(cmd->Text());
                    text.replace('\r', ' ').replace('\n', ' ');
                    std::printf("command: %s | %s\n", caption.toUtf8().constData(),
                                text.toUtf8().constData());
                } else {
                    std::printf("child: %s\n", caption.toUtf8().constData());
                }
            }
        }
        main->grab().save(file, "PNG");
        std::fflush(stdout);
        main->close();
    };
    QTimer::singleShot(3500, qApp, [] { check(); });
}

// A settings folder that cannot be written would lose the session's settings
// without a word: the person is told once, at the first change that fails;
// one during the start (the first run writes the window's place) is told once
// the main window shows.
void WarnOnceWhenSettingsFail() {
    win::SetSettingsWriteFailureHandler([](const std::string& file) {
        const auto warn = [file] {
            const std::string text = "Die Einstellungen können nicht gespeichert werden:\n" + file +
                                     "\n\nÄnderungen der Einstellungen in dieser Sitzung "
                                     "gehen verloren.";
            win::ShowMessageBox(win::App::Instance().GetMainWindow(), text, "Einstellungen",
                                win::MB_OK | win::MB_ICONWARNING);
        };
        if (QThread::currentThread()->loopLevel() == 0)
            QTimer::singleShot(0, qApp, warn);
        else
            warn();
    });
}

} // namespace

int main(int argc, char** argv) {
    // From the first moment on, these end the program as its own end does, once
    // the loop can act on them.
    win::CatchEndSignals({SIGTERM, SIGINT, SIGHUP, SIGQUIT});
    // Overflows and invalid operations give infinities and NaN, never a trap.
    SetupFloatingPoint();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velquo"));
    QApplication::setDesktopFileName(QStringLiteral("velquo"));
    // Numbers are written and read in the "C" locale whatever the desktop's is.
    std::setlocale(LC_NUMERIC, "C");
    win::App::Instance();
    // Qt's own texts in German and the dialog font for the whole program.
    win::SetupUserInterface();
    InstallExpressionHooks();
    InstallCurvePainter2D();
    InstallSurfacePainter();
    InstallPlotDialogs();
    InstallInfoPictures();
    InstallImageFileDescriber();
    InstallImageFormats();
    RegisterPlotFrames();
    RegisterDataViewWindows();
    RegisterInputGridWindows();
    RegisterCommandWindow();
    RegisterFitWindows();
    RegisterOpticsWindows();
    RegisterDataSetManager();
    RegisterEditorWindows();
    RegisterImageWindows();
    InstallImageScaler();
    RegisterUikitResources();
    RegisterDatafilesResources();
    RegisterShellResources();
    win::SystemClipboard::Install();
    WarnOnceWhenSettingsFail();
    ArmSelfCheck();
    // Private folders of offices of earlier runs that ended without removing them.
    OfficeProcess::RemoveStaleProfiles();
    EndOnSignals();
    KeepWorkWhenTheDisplayBreaks();
    AnswerSessionEnd();
    VelquoApp::SetEndHook(EndEvenIfBusy);
    return VelquoApp::Run(argc, argv);
}
