// The plot server's entry: the Qt application, the resources and plot hooks the
// view needs, the main window with one view, and the event loop. A file argument
// that is a diagram object file opens the object; plot files open in the
// stand-alone view. The signals that end a program from outside (SIGTERM,
// SIGINT, SIGHUP, SIGQUIT) and a lost display end it as they end Velquo: a
// changed diagram goes into a crash save of its own without any question, and
// the next start names it. A failure in a handler is shown and the loop goes
// on.
#include "datafiles/dialogs/datafiles_resources.h"
#include "image/io/image_formats.h"
#include "core/errors/any_error.h"
#include "platform/qt/app.h"
#include "platform/qt/end_signals.h"
#include "platform/qt/icon.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "platform/qt/ui_setup.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/draw/surface.h"
#include "plotdlg/plotdlg_install.h"
#include "plotwin/info_pictures.h"
#include "plotwin/plotwin_resources.h"
#include "server/storage/object_storage.h"
#include "server/vantrel_app.h"
#include "server/vantrel_frame.h"
#include "server/vantrel_window.h"
#include "platform/qt/help.h"
#include "uikit/dialogs/help_pages.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>

#include <clocale>
#include <csignal>
#include <string>
#include <vector>

namespace {

// Vantrel's help commands open Velquo's help pages at their topic.
class HelpPagesLauncher : public win::HelpLauncher {
public:
    void ShowHelp(win::Window* window, uint32_t command, uintptr_t data) override {
        ShowHelpPage(window, command, data, nullptr);
    }
};

} // namespace

int main(int argc, char** argv) {
    // Overflows and invalid operations give infinities and NaN, never a trap.
    SetupFloatingPoint();
    // Caught from the first moment on: one that comes while the windows are
    // made closes them once they are there.
    win::CatchEndSignals({SIGTERM, SIGINT, SIGHUP, SIGQUIT});
    VantrelApp app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setDesktopFileName(QStringLiteral("vantrel"));
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");
    win::App::Instance();
    win::SetupUserInterface();
    InstallCurvePainter2D();
    InstallSurfacePainter();
    InstallPlotDialogs();
    InstallInfoPictures();
    // Files offered as curve data are probed as Velquo probes them, so that an
    // image is named as one instead of being read as text.
    InstallImageFormats();
    RegisterUikitResources();
    RegisterDatafilesResources();
    RegisterPlotwinResources();
    RegisterPlotdlgResources();
    InstallServerPrinter();
    RegisterServerResources();
    static HelpPagesLauncher help;
    win::SetHelpLauncher(&help);
    // The program's own icon on its windows, in place of the toolkit's.
    QApplication::setWindowIcon(win::NamedIconResource("vantrel"));

    // File names arrive as the file system's bytes and become program paths.
    std::vector<std::string> files;
    for (const QString& a : QApplication::arguments().mid(1))
        files.push_back(win::FromQString(a));
    bool remote = false;
    for (const std::string& f : files)
        if (!f.empty() && f[0] != '-') {
            remote = ObjectStorage::IsStorageFile(f.c_str());
            break;
        }

    VantrelFrame frame;
    win::App::Instance().SetMainWindow(&frame);
    auto* view = new VantrelWindow(&frame, remote, files);
    frame.SetClient(view);
    frame.Widget()->show();

    // Nobody is asked any more: the changed diagram is kept in a file of its
    // own, and the view counts as unchanged.
    const auto keep = [view] {
        if (win::Ending()) return;
        win::MarkEnding();
        // A diagram that could be kept nowhere is given up: nobody is asked.
        view->KeepAtEnd();
        view->SetModified(false);
        view->objectModified = 0;
    };
    // The window then closes as by its close box, with nothing left to ask.
    win::OnEndSignal([keep, &frame](int) {
        keep();
        frame.Post(win::WM_CLOSE);
    });
    win::OnDisplayLost(keep);
    // The crash saves of the last runs are named over the shown window (a box
    // only when there are any).
    view->NameLastCrashSave();
    const int result = app.MessageLoop();
    win::App::Instance().SetMainWindow(nullptr);
    return result;
}
