// The application object: start-up with its splash window, the help keys and
// help commands, the close query and the top-level failure handling.
#include "shell/app/velquo_app.h"

#include "datafiles/excelio/calc_app.h"

#include "core/errors/any_error.h"
#include "platform/qt/app.h"
#include "platform/qt/end_signals.h"
#include "platform/qt/help.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "shell/app/app_services.h"
#include "shell/client/velquo.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "shell/docwin/window_icons.h"
#include "plotwin/plot_print.h"
#include "shell/frame/app_printer.h"
#include "shell/frame/dec_mdi_frame.h"
#include "shell/frame/tool_bars.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/message_boxes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <utility>

using namespace win;
using namespace shell;

namespace {

DecMDIFrame* g_frame = nullptr;
bool g_helpMode = false;
bool g_splashShown = false;
std::function<void()> g_endHook;

// The splash: held for its display time, then faded out in steps of 9 from 230;
// at the end the client gets its start-up command.
class Splash : public QLabel {
public:
    explicit Splash(int ms)
        : QLabel(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          phase_(ms + 2) {
        QPixmap picture(420, 220);
        picture.fill(QColor(250, 250, 245));
        QPainter p(&picture);
        p.setPen(QColor(30, 60, 120));
        QFont big(QStringLiteral("Liberation Sans"), 40, QFont::Bold);
        p.setFont(big);
        p.drawText(QRect(0, 30, 420, 100), Qt::AlignCenter, ToQString(AppName()));
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 11));
        p.drawText(QRect(0, 140, 420, 40), Qt::AlignCenter, ToQString(AppVersionText()));
        p.drawRect(0, 0, 419, 219);
        p.end();
        setPixmap(picture);
        setAttribute(Qt::WA_DeleteOnClose);
        resize(picture.size());
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start(1);
    }

private:
    void Tick() {
        if (phase_ > 1) {
            raise();
            timer_.start(phase_ - 2);
            phase_ = 1;
            return;
        }
        if (phase_ == 1) {
            alpha_ = 230;
            phase_ = -25;
            timer_.start(30);
        }
        setWindowOpacity(alpha_ / 255.0);
        alpha_ -= 9;
        if (alpha_ < 0) {
            timer_.stop();
            if (Window* main = App::Instance().GetMainWindow())
                main->Post(WM_COMMAND, CM_STARTUP, 0);
            close();
        }
    }
    QTimer timer_;
    int phase_;
    int alpha_ = 255;
};

// The help keys: F1 contents, Shift+F1 help mode, Ctrl+F1 the active window's
// help, Escape leaves help mode, Ctrl+Shift+F4 is swallowed.
class HelpKeyFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && g_frame &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
            (qobject_cast<QMenu*>(watched) ||
             qobject_cast<QMenu*>(QApplication::activePopupWidget()))) {
            // F1 in an open menu is the menu's key, not the shortcut of "Inhalt".
            event->accept();
            return true;
        }
        if (event->type() != QEvent::KeyPress || !g_frame)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers();
        // A window that answers the key itself (a dialog's F1 shows its page, a
        // window's Ctrl+F1 accelerator its help) already did: a second answer
        // would put the contents over the page, or open it twice.
        if (key->key() == Qt::Key_F1 && App::Instance().KeyTakenByWindow(*key))
            return QObject::eventFilter(watched, event);
        if (key->key() == Qt::Key_F1) {
            // F1 in an open menu: the highlighted command arrives in help mode.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) menu = qobject_cast<QMenu*>(watched);
            if (menu && !(mods & Qt::ControlModifier)) {
                QAction* action = menu->activeAction();
                if (action && !action->menu() && action->isEnabled()) {
                    VelquoApp::SetHelpMode(true);
                    while (QWidget* popup = QApplication::activePopupWidget())
                        popup->close();
                    menu->close();
                    action->trigger();
                }
                return true;
            }
            if (mods & Qt::ShiftModifier) {
                VelquoApp::SetHelpMode(true);
            } else if (mods & Qt::ControlModifier) {
                if (Velquo* client = g_frame->Client())
                    if (Window* active = reinterpret_cast<Window*>(client->Windows().ActiveChild()))
                        active->Post(WM_COMMAND, CM_HELPACTIVE, 0);
            } else {
                ShowAppHelp(g_frame, 3, 0);
            }
            return true;
        }
        if (key->key() == Qt::Key_Escape && g_helpMode) {
            VelquoApp::SetHelpMode(false);
            return true;
        }
        if (key->key() == Qt::Key_F4 && (mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

class AppHelpLauncher : public HelpLauncher {
public:
    void ShowHelp(Window* window, uint32_t command, uintptr_t data) override {
        ShowAppHelp(window, command, data);
    }
};

std::string ExtensionOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    const char* last = slash > back ? slash : back;
    const char* dot = std::strrchr(path, '.');
    if (!dot || (last && dot < last)) return {};
    std::string ext = dot + 1;
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

void CrashSave() {
    // The unsaved work goes into the crash save; the settings are kept so that
    // the next start finds the frame where it was.
    if (Velquo* client = Velquo::Global())
        client->Projects().SaveProject(nullptr, ClientProjects::kSaveAfterCrash);
    if (g_frame) g_frame->Send(WM_SAVESETTINGS, 0, 0);
}

} // namespace

bool VelquoApp::IsProjectArgument(int argc, const char* const* argv) {
    return argc > 1 && argv[1] && ExtensionOf(argv[1]) == "dpr";
}

bool VelquoApp::HelpModeForTesting() {
    return g_helpMode;
}

void VelquoApp::InstallHelpKeys(DecMDIFrame* frame) {
    static AppHelpLauncher launcher;
    static HelpKeyFilter keys;
    g_frame = frame;
    SetHelpLauncher(frame ? &launcher : nullptr);
    if (frame)
        qApp->installEventFilter(&keys);
    else
        qApp->removeEventFilter(&keys);
}

void VelquoApp::SetHelpMode(bool on) {
    if (on == g_helpMode) return;
    g_helpMode = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool VelquoApp::CommandAsHelp(int id) {
    // A window that holds the mouse (a drag in progress) gets its commands as usual.
    if (!g_helpMode || QWidget::mouseGrabber()) return false;
    SetHelpMode(false);
    ShowAppHelp(g_frame, 1, uintptr_t(id));
    return true;
}
bool VelquoApp::SplashShown() {
    return g_splashShown;
}

void VelquoApp::ShowSplash(int milliseconds) {
    g_splashShown = true;
    auto* splash = new Splash(milliseconds);
    splash->setObjectName(QStringLiteral("VelquoSplash"));
    // Named for the desktop's window list and for those who wait for it to go.
    splash->setWindowTitle(QStringLiteral("Startbild"));
    splash->show();
}

DecMDIFrame* VelquoApp::InitMainWindow(int argc, const char* const* argv) {
    if (!IsProjectArgument(argc, argv)) ShowSplash(2000);
    RegisterWindowIcons();
    auto* frame = new DecMDIFrame(AppName(), AppFrameName(), argc, argv);
    auto* client = new Velquo(frame);
    // Without the splash no fade-out moves the start-up on a second time.
    if (!g_splashShown) client->SetStartupStage(8);
    frame->SetClient(client);
    if (auto menu = Menu::Load(kMainMenu)) frame->SetMenu(*menu);
    InstallHelpKeys(frame);
    // The plot windows print on the frame's printer.
    SetPrinterLookup([](win::Window* window) -> win::Printer* { return GetAppPrinter(window); });
    frame->Create();
    // The layer keeps the main window by its handle, which exists from creation on.
    App::Instance().SetMainWindow(frame);
    frame->ShowWindow(frame->ShowCommand());
    // The bars go where the person left them, once the window has its size.
    if (GroupHarbor* harbor = frame->Harbor()) harbor->LoadLayout();
    return frame;
}

bool VelquoApp::CanClose() {
    if (!g_frame) return true;
    if (Velquo* client = g_frame->Client(); client && !client->CanClose()) return false;
    ShowAppHelp(g_frame, 2, 0);
    SaveSettings();
    return true;
}

void VelquoApp::SaveSettings() {
    if (!g_frame) return;
    if (GroupHarbor* harbor = g_frame->Harbor()) harbor->SaveLayout();
    g_frame->Send(WM_SAVESETTINGS, 0, 0);
}

namespace {

// The person agreed to the end of the session in its close query: the work was
// saved or given up there, and the SIGTERM that follows keeps nothing more.
bool g_sessionEndAgreed = false;
// A signal ended the program; the main loop does not run any more.
bool g_terminated = false;

void SaveWorkWithoutQuestion() {
    const win::NobodyToAsk quiet;
    if (Velquo* client = Velquo::Global())
        client->Projects().SaveProject(nullptr, ClientProjects::kSaveAtEnd);
}

} // namespace

void VelquoApp::SaveAtTermination() {
    // From here on nobody answers: no box shows, a command file stops before
    // it acts on an answer, and the next start's naming of crash saves waits
    // for that start.
    win::MarkEnding();
    if (!g_sessionEndAgreed) SaveWorkWithoutQuestion();
    const win::NobodyToAsk quiet;
    SaveSettings();
}

void VelquoApp::EndAtTermination() {
    if (g_terminated) return;
    g_terminated = true;
    SaveAtTermination();
    QCoreApplication::exit(0);
    // A job or a wait of a script that runs a loop of its own does not hold the
    // end.
    if (g_endHook) g_endHook();
}

bool VelquoApp::CommitSessionData(bool mayAsk) {
    if (!mayAsk) {
        SaveWorkWithoutQuestion();
        const win::NobodyToAsk quiet;
        SaveSettings();
        return true;
    }
    g_sessionEndAgreed = CanClose();
    return g_sessionEndAgreed;
}

void VelquoApp::RequestClose() {
    if (!CanClose()) return;
    // The close query stopped the command files; what still runs on the stack
    // (a stopped runner, a job, a dialog's loop) unwinds into windows that
    // still exist: they are only hidden now and destroyed once the main loop
    // has returned.
    for (QWidget* top : QApplication::topLevelWidgets())
        top->hide();
    // Ends the main loop and every nested one (modal dialogs, message boxes);
    // a loop started later returns at once. No window is asked again.
    QCoreApplication::exit(0);
    if (g_endHook) g_endHook();
}

void VelquoApp::SetEndHook(std::function<void()> hook) {
    g_endHook = std::move(hook);
}

bool VelquoApp::HasCommand(int id) {
    return id == CM_HELPMODE || id == CM_HELPCONTENTS || id == CM_HELPUSING || id == CM_ABOUT ||
           id == CM_EXIT;
}

bool VelquoApp::Command(int id) {
    switch (id) {
    case CM_HELPMODE:
        SetHelpMode(true);
        return true;
    case CM_HELPCONTENTS:
        ShowAppHelp(g_frame, 3, 0);
        return true;
    case CM_HELPUSING:
        ShowAppHelp(g_frame, 1, 7692);
        return true;
    case CM_ABOUT:
        if (g_frame) g_frame->Post(WM_ABOUTBOX, 0, 0);
        return true;
    case CM_EXIT:
        RequestClose();
        return true;
    default:
        return false;
    }
}

bool VelquoApp::Guarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const AnyError& error) {
        ShowMessageBox(nullptr, error.Message(), "Unbehandelte Exception:", MB_OK | MB_ICONERROR);
    } catch (const std::exception&) {
        CrashSave();
        QCoreApplication::exit(0);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Help.

bool ShowAppHelp(Window* window, uint32_t command, uintptr_t data) {
    return ShowHelpPage(window, command, data, g_frame ? g_frame->MainWindow() : nullptr);
}

int VelquoApp::Run(int argc, char** argv) {
    int result = 0;
    const bool ok = Guarded([&] {
        InitMainWindow(argc, argv);
        // The main loop would forget an end asked for while the windows were
        // made (in a loop the start ran).
        if (!g_terminated) result = QApplication::exec();
        if (g_frame && g_frame->IsCreated()) g_frame->Destroy(0);
    });
    // A spreadsheet office started for an import or export ends with the program.
    ShutdownCalcOffice();
    return ok ? result : 0;
}
