// The main frame on a QMainWindow: menu bar from the menu resource, status bar
// with its field, placement and first-run copy, private messages and the window
// list of the menus.
#include "shell/frame/dec_mdi_frame.h"
#include "platform/qt/menu_descr.h"

#include "platform/files/native_path.h"
#include "platform/qt/accel.h"
#include "platform/qt/app.h"
#include "platform/qt/command_route.h"
#include "platform/qt/ended_widgets.h"
#include "platform/qt/qtext.h"
#include "platform/qt/resources.h"
#include "shell/app/app_services.h"
#include "shell/app/velquo_app.h"
#include "shell/client/client_commands.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/app/about_box.h"
#include "shell/frame/app_printer.h"
#include "shell/frame/tool_bars.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <QAction>
#include <QCloseEvent>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <memory>
#include "velquo_source_paths.h"

using namespace win;
using namespace shell;

namespace {

// F1 in the list of all windows: the part on the windows.
constexpr int32_t kWindowListHelp = 7804;

constexpr int32_t kFirstRunMark = -123456;
constexpr int kMaxListed = 16;

// Sections of the old settings file and their keys that stay texts.
const char* const kDiagKeys[] = {"Position", "Size", "Angle", "*.Pos", "*.Grid", nullptr};
const char* const kPlotKeys[] = {"PaperWidth", "PaperHeight", "FontHeight", nullptr};
struct IniSection {
    const char* name;
    const char* const* stringKeys;
};
const IniSection kIniSections[] = {
    {"Links", nullptr},    {"Client", nullptr},   {"PlotWin", nullptr}, {"Cmd", nullptr},
    {"Diag2D", kDiagKeys}, {"Diag3D", kDiagKeys}, {"Frame", nullptr},   {"BmpView", nullptr},
    {"Edit", nullptr},     {"Fit", nullptr},      {"Trn", nullptr},     {"Plot", kPlotKeys},
};

bool EqualNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsStringKey(const std::string& key, const char* const* list) {
    for (; list && *list; ++list) {
        if ((*list)[0] == '*') {
            if (key.find(*list + 1) != std::string::npos) return true;
        } else if (EqualNoCase(key, *list)) {
            return true;
        }
    }
    return false;
}

// An integer text: optional sign and digits with blanks around.
bool ParseIntText(const std::string& text, int32_t& value) {
    std::size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    while (n > i && text[n - 1] == ' ')
        --n;
    std::size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == n) return false;
    for (std::size_t k = i; k < n; ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    const long long v = std::strtoll(text.substr(start, n - start).c_str(), nullptr, 10);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

// The extension of a path: the text after the last "." of its last part.
std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

// The shipped default settings file: beside the installed program's data, or in
// the source tree for a program started from its build folder.
QString DefaultIniFile() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {exeDir + "/../share/velquo/velquo.ini",
          QStringLiteral(VELQUO_SOURCE_DIR "/resources/shell/velquo.ini")})
        if (QFileInfo::exists(candidate)) return candidate;
    return {};
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(DecMDIFrame, Window, OnMessage<&DecMDIFrame::EvStatusText>(WM_STATUSTEXT),
                         OnMessage<&DecMDIFrame::EvNextArgument>(WM_NEXTARGUMENT),
                         OnMessage<&DecMDIFrame::EvProfileKey>(WM_PROFILEKEY),
                         OnMessage<&DecMDIFrame::EvSaveSettings>(WM_SAVESETTINGS),
                         OnMessage<&DecMDIFrame::EvAppPrinter>(WM_APPPRINTER),
                         OnMessage<&DecMDIFrame::EvActiveId>(WM_WINDOWID),
                         OnMessage<&DecMDIFrame::EvToClient>(WM_ACTIVESETCONTROL),
                         OnMessage<&DecMDIFrame::EvOfferToClient>(WM_DATASETOFFER),
                         OnMessage<&DecMDIFrame::EvSwitchToolBar>(WM_SWITCHTOOLBAR),
                         OnMessage<&DecMDIFrame::EvSetUserTools>(WM_SETUSERTOOLS),
                         OnMessage<&DecMDIFrame::EvAbout>(WM_ABOUTBOX),
                         OnMessage<&DecMDIFrame::EvMove>(WM_MOVE),
                         OnMessage<&DecMDIFrame::EvHelp>(WM_HELP),
                         OnMessage<&DecMDIFrame::EvStatusFont>(WM_STATUSFONT),
                         OnMessage<&DecMDIFrame::EvClipboardNames>(WM_CLIPBOARDNAMES),
                         OnMessage<&DecMDIFrame::EvKeyStrokes>(WM_KEYSTROKES),
                         OnMessage<&DecMDIFrame::EvAppendWindowList>(WM_APPENDWINDOWLIST),
                         OnCommand<&DecMDIFrame::CmPrinterSetup>(CM_PRINTERSETUP),
                         OnCommand<&DecMDIFrame::CmSupportMail>(CM_SUPPORTMAIL),
                         OnCommand<&DecMDIFrame::CmKeyNoop>(CM_FRAMEKEYNOOP))

DecMDIFrame::DecMDIFrame(const char* title, const char*, int argc, const char* const* argv)
    : Window(nullptr, 0) {
    Attr().text = title ? title : "";
    Attr().style = 0; // a top-level window, shown by the application
    // The names arrive as the file system's bytes (as the desktop's "open with"
    // passes them) and become program paths here, once; a name that is not
    // UTF-8 keeps its bytes, so that the file is found under it.
    for (int i = 1; i < argc; ++i)
        args_.push_back(win::PathFromNative(argv[i]));
    argCount_ = int32_t(args_.size());
    ReadPlacement();
}

DecMDIFrame::~DecMDIFrame() {
    SetCommandAnswerCheck({});
}

QMainWindow* DecMDIFrame::MainWindow() const {
    return qobject_cast<QMainWindow*>(Widget());
}

Window* DecMDIFrame::GetClientWindow() {
    return client_;
}

QWidget* DecMDIFrame::MakeWidget(QWidget*) {
    auto* main = new QMainWindow;
    main->setObjectName(QStringLiteral("VelquoMainFrame"));
    statusField_ = new QLabel;
    statusField_->setAlignment(Qt::AlignCenter);
    statusField_->setFrameShape(QFrame::Panel);
    statusField_->setFrameShadow(QFrame::Sunken);
    statusField_->setMinimumWidth(statusField_->fontMetrics().averageCharWidth() * 12);
    main->statusBar()->addPermanentWidget(statusField_);
    return main;
}

void DecMDIFrame::SetupWindow() {
    lastPosition_ = {kNoPosition, 0};
    Window::SetupWindow();
    // Without a usable printer the frame simply has none; windows ask for it.
    if (!printer_) {
        try {
            printer_ = std::make_unique<AppPrinter>();
        } catch (const std::exception&) {
            printer_.reset();
        }
    }
    if (client_ && client_->Widget()) MainWindow()->setCentralWidget(client_->Widget());
    MainWindow()->setAcceptDrops(true);
    RebuildMenuBar();
    if (!harbor_) harbor_ = std::make_unique<GroupHarbor>(*this);
    // Pop-up menus of the windows inside the main window grey the items that
    // nobody on the command's way answers, as the menu bar does. Dialogs take
    // their pop-ups' commands themselves.
    SetCommandAnswerCheck([this](Window* start, UINT id) {
        QWidget* inside = start ? start->Widget() : nullptr;
        if (!inside || inside->window() != Widget()) return true;
        return CommandAnswered(start, int(id));
    });
}

void DecMDIFrame::CleanupWindow() {
    // The printer holds font resources of Qt's print engine, which must go while
    // the application object still exists; the frame object itself may outlive it.
    printer_.reset();
    statusFont_.reset();
    harbor_.reset();
    SetCommandAnswerCheck({});
    Window::CleanupWindow();
}

void DecMDIFrame::ReadPlacement() {
    ProfileKey key(SettingsRoot(), "Frame", true);
    if (key.ReadInt("X", kFirstRunMark) == kFirstRunMark) {
        FirstRunCopy(nullptr);
        ProfileKey again(SettingsRoot(), "Frame", true);
        if (again.ReadInt("X", kFirstRunMark) == kFirstRunMark) again.WriteInt("X", 0);
    } else if (!win::RegKey(win::RegRoot::CurrentUser, std::string(SettingsRoot()) + "\\Links",
                            KEY_READ, false)
                    .IsOpen()) {
        // The file links decide what a file on the command line is: without them a
        // command file would be offered as a text import.
        FirstRunCopy("Links");
    }
    ProfileKey placement(SettingsRoot(), "Frame", true);
    showCmd_ = placement.ReadInt("Z", 1) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    Attr().x = placement.ReadInt("X", 0);
    Attr().y = placement.ReadInt("Y", 0);
    Attr().h = placement.ReadInt("H", 480);
    Attr().w = placement.ReadInt("W", 640);
}

void DecMDIFrame::FirstRunCopy(const char* only) {
    std::unique_ptr<char[]> holder;
    const char* path = WindowsDirPath(holder, OldIniName());
    if (!path) return;
    // A user without an old settings file gets the shipped defaults, read where
    // they are installed: copying them beside the settings would leave two
    // settings files that differ only in case.
    std::string source = path;
    if (!QFileInfo::exists(ToQString(path))) {
        const QString shipped = DefaultIniFile();
        if (shipped.isEmpty()) return;
        source = FromQString(shipped);
    }
    for (const IniSection& s : kIniSections)
        if (!only || std::strcmp(only, s.name) == 0) CopyIniSection(source, s.name, s.stringKeys);
}

void DecMDIFrame::CopyIniSection(const std::string& iniPath, const char* section,
                                 const char* const* stringKeys) {
    QFile file(ToQString(iniPath));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    std::istringstream in(std::string(bytes.constData(), std::size_t(bytes.size())));
    std::vector<std::pair<std::string, std::string>> values;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            const std::size_t end = line.find(']');
            inSection = end != std::string::npos && EqualNoCase(line.substr(1, end - 1), section);
            continue;
        }
        if (!inSection || line.empty() || line[0] == ';') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        values.emplace_back(line.substr(0, eq), line.substr(eq + 1, 1000));
    }
    if (values.empty()) return;
    ProfileKey key(SettingsRoot(), section, true);
    for (const auto& [name, text] : values) {
        int32_t number = 0;
        if (ParseIntText(text, number) && !IsStringKey(name, stringKeys))
            key.WriteInt(name.c_str(), number);
        else
            key.WriteString(name.c_str(), text.c_str());
    }
}

// ---------------------------------------------------------------------------
// Menus.

void DecMDIFrame::SetMenu(const Menu& menu) {
    menu_ = menu;
    RebuildMenuBar();
}

void DecMDIFrame::SetMenuAndLayers(const Menu& menu,
                                   const std::vector<std::pair<int, std::string>>& entries) {
    if (entries == layerEntries_ && SameMenuItems(menu.Items(), menu_.Items())) return;
    menu_ = menu;
    layerEntries_ = entries;
    ++menuGeneration_;
    RebuildMenuBar();
}

bool DecMDIFrame::CommandAnswered(Window* start, int id) {
    if (id >= CM_WINDOWLIST_FIRST && id <= CM_WINDOWLIST_LAST) return true;
    if (harbor_ && harbor_->HasCommand(id)) return true;
    if (HandlesCommand(UINT(id)) || VelquoApp::HasCommand(id)) return true;
    if (client_ && ClientAnswersCommand(*client_, id)) return true;
    for (Window* w = start; w && w != this && w != client_; w = w->Parent())
        if (w->HandlesCommand(UINT(id))) return true;
    return false;
}

Window* DecMDIFrame::CommandStart() {
    if (!client_) return this;
    if (DMDIChild* active = client_->Windows().ActiveChild()) return active->CommandStart();
    return client_;
}

void DecMDIFrame::ReplaceMenuItems(const Menu& menu) {
    menu_ = menu;
    ++menuGeneration_;
}

void DecMDIFrame::RefillPopup(QMenu* popup, std::size_t index) {
    if (popup->property("menuGeneration").toUInt() == menuGeneration_) return;
    popup->setProperty("menuGeneration", menuGeneration_);
    if (index >= menu_.Items().size()) return;
    popup->clear();
    // The pop-ups inside are children of their own; they go with their items.
    for (QMenu* sub : popup->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        sub->deleteLater();
    FillMenu(popup, menu_.Items()[index].items);
}

void DecMDIFrame::FillMenu(QMenu* target, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        if (item.IsSeparator()) {
            target->addSeparator();
        } else if (item.IsPopup()) {
            QMenu* sub = target->addMenu(ToQString(item.text));
            if (item.id > 0) sub->menuAction()->setData(item.id);
            FillMenu(sub, item.items);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub] { RunEnablers(sub); });
        } else {
            // The key name after the tab is only shown: the keys are the
            // accelerator tables' (the active window's before the main window's),
            // never shortcuts of Qt that would fire whichever window is active.
            QAction* action = target->addAction(ToQString(item.text));
            action->setData(item.id);
            // The hint in the status bar while the item is highlighted.
            const char* hint = FindResourceString(item.id);
            action->setStatusTip(
                ToQString(hint ? std::string(hint) : CommandMenuText(item.id, &menu_.Items())));
            action->setCheckable(item.IsChecked());
            action->setChecked(item.IsChecked());
            action->setEnabled(item.IsEnabled());
            const int id = item.id;
            QObject::connect(action, &QAction::triggered, target,
                             [this, id] { Post(WM_COMMAND, WPARAM(id), 0); });
        }
    }
}

void DecMDIFrame::RebuildMenuBar() {
    QMainWindow* main = MainWindow();
    if (!main) return;
    QMenuBar* bar = main->menuBar();
    // The bar's clear() only takes the entries off: the pop-ups and actions
    // made for it stay its children. Every window opened or closed rebuilds
    // the bar, so the old ones go here: the layer entries at once (their
    // commands are posted), the pop-ups with the ended windows' widgets at the
    // next turn (a pop-up may be the one whose opening led here).
    const QList<QMenu*> oldPopups = bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    QList<QAction*> oldEntries;
    for (QAction* action : bar->actions())
        if (!action->menu() && action->parent() == bar) oldEntries.push_back(action);
    bar->clear();
    for (QMenu* popup : oldPopups) {
        popup->hide();
        win::CondemnWidget(popup);
    }
    qDeleteAll(oldEntries);
    for (std::size_t index = 0; index < menu_.Items().size(); ++index) {
        const MenuItem& item = menu_.Items()[index];
        if (!item.IsPopup()) continue;
        // Blanks around a title ("     &Ebene", "&Datei  ") spaced the bar out where
        // menu bars drew no gaps of their own; here they only show as holes.
        QMenu* popup = bar->addMenu(ToQString(item.text).trimmed());
        FillMenu(popup, item.items);
        popup->setProperty("menuGeneration", menuGeneration_);
        QObject::connect(popup, &QMenu::aboutToShow, popup, [this, popup, index] {
            // The client learns that the main menu opens before its enablers run (a
            // menu opened during the splash keeps the data-set manager from opening);
            // it may renew the items (its lists of files used last).
            if (client_) client_->Send(WM_COMMAND, CM_INITMENU, 0);
            RefillPopup(popup, index);
            RunEnablers(popup);
        });
    }
    for (const auto& [id, text] : layerEntries_) {
        QAction* a = bar->addAction(ToQString(text));
        const int cmd = id;
        QObject::connect(a, &QAction::triggered, bar,
                         [this, cmd] { Post(WM_COMMAND, WPARAM(cmd), 0); });
    }
}

void DecMDIFrame::RunEnablers(QMenu* menu) {
    // The window list goes where the popup holds its place.
    bool hadList = false;
    for (QAction* a : menu->actions()) {
        const int id = a->data().toInt();
        if (id >= CM_WINDOWLIST_FIRST && id <= CM_WINDOWLIST_LAST) {
            menu->removeAction(a);
            a->deleteLater();
            hadList = true;
        }
    }
    if (hadList) {
        for (const ListEntry& e : BuildWindowList()) {
            QAction* a = menu->addAction(ToQString(e.text));
            a->setData(e.id);
            a->setCheckable(e.checked);
            a->setChecked(e.checked);
            const int id = e.id;
            QObject::connect(a, &QAction::triggered, menu,
                             [this, id] { Post(WM_COMMAND, WPARAM(id), 0); });
        }
    }
    Window* start = CommandStart();
    for (QAction* a : menu->actions()) {
        const int id = a->data().toInt();
        if (id <= 0) continue;
        CommandEnabler ce;
        ce.id = UINT(id);
        if (a->menu()) {
            // A pop-up with an id: its enabler may grey it or set its title.
            if (Window::RouteCommandEnable(start, ce) && ce.handled) {
                a->setEnabled(ce.enabled);
                if (ce.textSet) a->setText(ToQString(ce.text));
            }
            continue;
        }
        if (!Window::RouteCommandEnable(start, ce) || !ce.handled) {
            // No enabler: a command that nobody would answer is greyed.
            a->setEnabled(CommandAnswered(start, id));
            continue;
        }
        a->setEnabled(ce.enabled);
        if (ce.checked >= 0) {
            a->setCheckable(true);
            a->setChecked(ce.checked == 1);
        }
        if (ce.textSet) a->setText(ToQString(ce.text));
    }
}

std::vector<DecMDIFrame::ListEntry> DecMDIFrame::BuildWindowList() {
    std::vector<DMDIChild*> windows;
    DMDIChild* active = nullptr;
    if (client_) {
        for (DMDIChild* d : client_->Windows().DocumentWindows())
            if (d->IsWindowEnabled() && d->IsWindowVisible()) windows.push_back(d);
        active = client_->Windows().ActiveChild();
    }
    std::vector<DMDIChild*> listed = windows;
    const auto activeAt = std::find(windows.begin(), windows.end(), active);
    if (activeAt != windows.end() && activeAt - windows.begin() >= kMaxListed)
        listed[kMaxListed - 1] = active;
    lastList_.clear();
    for (int i = 0; i < int(listed.size()) && i < kMaxListed; ++i) {
        char prefix[8];
        if (i < 9)
            std::snprintf(prefix, sizeof prefix, "&%d ", i + 1);
        else if (i == 9)
            std::snprintf(prefix, sizeof prefix, "&0 ");
        else
            std::snprintf(prefix, sizeof prefix, "  ");
        std::string caption = listed[i]->GetWindowText().substr(0, 119);
        std::string doubled;
        for (char c : caption) {
            doubled += c;
            if (c == '&') doubled += '&';
        }
        const int id = i < 9 ? CM_WINDOWLIST_FIRST + i : CM_WINDOWLIST_FIRST + 1 + i;
        lastList_.push_back({id, prefix + doubled, listed[i] == active, listed[i]});
    }
    std::vector<ListEntry> out = lastList_;
    if (windows.size() > std::size_t(kMaxListed))
        out.push_back({CM_MOREWINDOWS, "&Weitere Fenster", false, nullptr});
    return out;
}

namespace {

// A window chosen by the person from the window list: a minimised one is
// restored first, so that the window that takes the keys is seen.
void ShowChosenWindow(Velquo& client, DMDIChild* window) {
    if (!window) return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->Widget()); sub && sub->isMinimized())
        sub->showNormal();
    client.Windows().ActivateWindow(window);
}

} // namespace

bool DecMDIFrame::WindowListCommand(int id) {
    if (id < CM_WINDOWLIST_FIRST || id > CM_WINDOWLIST_LAST) return false;
    if (id == CM_MOREWINDOWS) {
        ChooseWindow();
        return true;
    }
    const int n = id - CM_WINDOWLIST_FIRST - (id > CM_MOREWINDOWS ? 1 : 0);
    if (n < int(lastList_.size()) && client_)
        ShowChosenWindow(*client_, lastList_[std::size_t(n)].window);
    return true;
}

void DecMDIFrame::ChooseWindow() {
    std::string items;
    int32_t selected = 0;
    DMDIChild* active = client_ ? client_->Windows().ActiveChild() : nullptr;
    for (std::size_t i = 0; i < lastList_.size(); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%d: ", int(i + 1));
        std::string caption = lastList_[i].window ? lastList_[i].window->GetWindowText() : "";
        items += number + caption.substr(0, 254);
        items += '\0';
        if (lastList_[i].window == active) selected = int32_t(i);
    }
    items += '\0';
    StringListGenerator generator(items.c_str(), '\0', selected);
    IndexList result;
    ListSelDialog dialog(this, &result, &generator, "Fenster-Liste",
                         "Fenster auswählen:", kWindowListHelp, kSelSingle);
    if (dialog.RunModal() != IDOK || result.Count() < 1) return;
    const int32_t n = result.At(0);
    if (n >= 0 && n < int32_t(lastList_.size()) && client_)
        ShowChosenWindow(*client_, lastList_[std::size_t(n)].window);
}

bool DecMDIFrame::EvCommand(UINT id, HWND control, UINT notifyCode) {
    // In help mode a command shows its help and is not run.
    if (VelquoApp::CommandAsHelp(int(id))) return true;
    if (WindowListCommand(int(id))) return true;
    if (harbor_ && harbor_->Command(int(id))) return true;
    if (Window::EvCommand(id, control, notifyCode)) return true;
    // Commands from the menu bar go first to the active window and the client.
    Window* start = CommandStart();
    bool handled = false;
    // A handler's failure is shown or ends the program here, never in Qt's loop.
    VelquoApp::Guarded([&] {
        for (Window* w = start; w && w != this && !handled; w = w->Parent())
            handled = w->IsCreated() && w->EvCommand(id, HWND::Null, 0);
        if (!handled) handled = VelquoApp::Command(int(id));
    });
    return handled;
}

bool DecMDIFrame::EvCommandEnable(CommandEnabler& ce) {
    if (harbor_ && harbor_->CommandEnable(ce)) return true;
    return Window::EvCommandEnable(ce);
}

bool DecMDIFrame::PreProcessMsg(MSG& msg) {
    // The active document window's keys come before the main window's, also
    // while the focus is outside it (on a tool bar or the frame).
    if (client_)
        if (DMDIChild* active = client_->Windows().ActiveChild();
            active && active->IsWindowVisible() && active->PreProcessMsg(msg))
            return true;
    if (const AccelTable* keys = FindAccelTable(kMainAccel); keys && keys->Translate(*this, msg))
        return true;
    return Window::PreProcessMsg(msg);
}

bool DecMDIFrame::NativeEvent(QWidget* target, QEvent* event) {
    if (event->type() == QEvent::Close && target == Widget()) {
        event->ignore();
        // The application decides whether the program may end.
        VelquoApp::RequestClose();
        return true;
    }
    if (target == Widget() &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData() && drag->mimeData()->hasUrls()) drag->acceptProposedAction();
        return true;
    }
    if (target == Widget() && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> names;
        if (drop->mimeData())
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile()) names.push_back(FromQString(url.toLocalFile()));
        if (names.empty()) return true;
        drop->acceptProposedAction();
        POINT at{-1, -1};
        if (client_ && client_->Widget()) {
            QWidget* area = client_->Widget();
            const QPoint p = area->mapFrom(Widget(), drop->position().toPoint());
            at = {area->rect().contains(p) ? p.x() : -1, p.y()};
        }
        FilesDropped(std::move(names), &at);
        return true;
    }
    return Window::NativeEvent(target, event);
}

// ---------------------------------------------------------------------------
// Messages.

LRESULT DecMDIFrame::EvStatusText(WPARAM kind, LPARAM textParam) {
    QMainWindow* main = MainWindow();
    if (!main) return 0;
    const char* text = textParam ? reinterpret_cast<const char*>(textParam) : "";
    switch (kind) {
    case 1:
        main->statusBar()->showMessage(ToQString(text));
        break;
    case 2: {
        std::string line;
        // An empty text ends the progress line as a missing one does, so the
        // row of '#' goes when the work is over.
        if (*text) {
            ++progressCounter_;
            line = std::string(text) + " " + std::string(std::size_t(progressCounter_ % 40), '#');
        } else {
            progressCounter_ = 0;
        }
        main->statusBar()->showMessage(ToQString(line));
        main->statusBar()->repaint();
        break;
    }
    case 4:
        statusField_->setText(ToQString(text));
        break;
    default:
        break;
    }
    return 0;
}

std::string DecMDIFrame::StatusTextForTesting() const {
    return MainWindow() ? FromQString(MainWindow()->statusBar()->currentMessage()) : std::string();
}

std::string DecMDIFrame::StatusFieldForTesting() const {
    return statusField_ ? FromQString(statusField_->text()) : "";
}

void DecMDIFrame::SetArguments(std::vector<std::string> names) {
    args_ = std::move(names);
    nextArg_ = 0;
    argCount_ = int32_t(args_.size());
}

LRESULT DecMDIFrame::EvNextArgument(WPARAM, LPARAM recordParam) {
    auto* record = reinterpret_cast<ArgumentRecord*>(recordParam);
    if (!record) return kRequestDone;
    record->remaining = argCount_;
    if (argCount_ <= 0) return kRequestDone;
    --argCount_;
    const std::string& name = args_[nextArg_++];
    record->fileName = name.c_str();
    ProfileKey links(SettingsRoot(), "Links", true);
    const std::string ext = Extension(name);
    record->linkCode = ext.empty() ? 0 : links.ReadInt(ext.c_str(), 0);
    return kRequestDone;
}

LRESULT DecMDIFrame::EvProfileKey(WPARAM machine, LPARAM section) {
    auto* key =
        new ProfileKey(SettingsRoot(), reinterpret_cast<const char*>(section), machine != 3);
    return reinterpret_cast<LRESULT>(key);
}

LRESULT DecMDIFrame::EvSaveSettings(WPARAM, LPARAM) {
    if (client_) client_->Send(WM_SAVESETTINGS, 0, 0);
    QMainWindow* main = MainWindow();
    if (!main) return 0;
    ProfileKey key(SettingsRoot(), "Frame", true);
    key.WriteInt("Z", main->isMaximized() ? 1 : 0);
    // The placement of the restored window, also while maximized; the position is
    // the frame's outer corner, as the placement is applied.
    const QRect r = main->isMaximized() && main->normalGeometry().isValid() ? main->normalGeometry()
                                                                            : main->geometry();
    const QPoint corner = main->isMaximized() ? r.topLeft() : main->pos();
    key.WriteInt("X", corner.x());
    key.WriteInt("Y", corner.y());
    key.WriteInt("H", r.height());
    key.WriteInt("W", r.width());
    return 0;
}

LRESULT DecMDIFrame::EvAppPrinter(WPARAM which, LPARAM) {
    if (which == 0) return reinterpret_cast<LRESULT>(printer_.get());
    if (which == 1) {
        if (printer_) printer_->Setup(this);
        return 1;
    }
    return 0;
}

void DecMDIFrame::CmPrinterSetup() {
    if (printer_) printer_->Setup(this);
}

void DecMDIFrame::CmSupportMail() {
    OpenLinkOrExplain(this, ToQString(SupportMailTarget()));
}

void DecMDIFrame::FilesDropped(std::vector<std::string> names, const POINT* clientPoint) {
    QWidget* main = Widget();
    // No second drop while the first is opened.
    if (main) main->setAcceptDrops(false);
    SetArguments(std::move(names));
    dropPoint_ = clientPoint ? *clientPoint : POINT{-1, -1};
    if (client_) client_->Send(WM_OPENARGUMENTS, WPARAM(-1), clientPoint ? LPARAM(&dropPoint_) : 0);
    if (main) main->setAcceptDrops(true);
}

LRESULT DecMDIFrame::EvMove(WPARAM, LPARAM) {
    QWidget* main = Widget();
    if (!main) return 0;
    if (main->isMinimized() || main->width() == 0) {
        lastPosition_.x = kNoPosition;
        return 0;
    }
    const QPoint now = main->mapToGlobal(QPoint(0, 0));
    if (lastPosition_.x != kNoPosition && client_) {
        const auto dx = uint16_t(now.x() - lastPosition_.x);
        const auto dy = uint16_t(now.y() - lastPosition_.y);
        client_->Post(WM_FRAMEMOVED, 0, LPARAM(uint32_t(dx) | (uint32_t(dy) << 16)));
    }
    lastPosition_ = {now.x(), now.y()};
    return 0;
}

LRESULT DecMDIFrame::EvHelp(WPARAM, LPARAM infoParam) {
    const auto* info = reinterpret_cast<const HELPINFO*>(infoParam);
    if (!info) return 0;
    if (info->iContextType == HELPINFO_MENUITEM)
        ShowHelpOnId(this, info->iCtrlId);
    else if (info->iContextType == HELPINFO_WINDOW && info->iCtrlId == IDHELP &&
             info->dwContextId == 0)
        ShowContextHelp(this);
    return 0;
}

LRESULT DecMDIFrame::EvStatusFont(WPARAM which, LPARAM) {
    // The status bar's font as a font object the caller may use while the frame lives.
    if (which != 1 || !MainWindow()) return 0;
    if (!statusFont_) statusFont_ = std::make_unique<QFont>();
    *statusFont_ = MainWindow()->statusBar()->font();
    return reinterpret_cast<LRESULT>(statusFont_.get());
}

LRESULT DecMDIFrame::EvClipboardNames(WPARAM count, LPARAM) {
    // The names come as the desktop's list of file URLs, as file managers copy them.
    constexpr LRESULT kClipboardNotOpen = 1418, kNoData = 13;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return kClipboardNotOpen;
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasUrls()) return kNoData;
    std::vector<std::string> names;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && names.size() < std::size_t(count))
            names.push_back(FromQString(url.toLocalFile()));
    if (names.empty()) return kNoData;
    SetArguments(std::move(names));
    dropPoint_ = {-1, -1};
    if (client_) client_->Send(WM_OPENARGUMENTS, WPARAM(-1), 0);
    return 0;
}

LRESULT DecMDIFrame::EvKeyStrokes(WPARAM key, LPARAM) {
    // Alt and an access key open the menu-bar popup of that key; Linux menu bars
    // do not react to synthesized Alt presses, so the popup is opened directly.
    QMainWindow* main = MainWindow();
    if (!main || key == 0) return 0;
    const QChar wanted = QChar(char16_t(key)).toUpper();
    QMenuBar* bar = main->menuBar();
    for (QAction* a : bar->actions()) {
        const QString text = a->text();
        const int amp = text.indexOf('&');
        if (amp >= 0 && amp + 1 < text.size() && text[amp + 1].toUpper() == wanted && a->menu()) {
            bar->setActiveAction(a);
            break;
        }
    }
    return 0;
}

LRESULT DecMDIFrame::EvAppendWindowList(WPARAM, LPARAM menuParam) {
    auto* menu = reinterpret_cast<Menu*>(menuParam);
    if (!menu) return 0;
    for (const ListEntry& e : BuildWindowList()) {
        MenuItem item;
        item.id = e.id;
        item.text = e.text;
        item.flags = MF_STRING | (e.checked ? MF_CHECKED : 0);
        menu->Items().push_back(item);
    }
    return 0;
}

LRESULT DecMDIFrame::EvActiveId(WPARAM, LPARAM) {
    DMDIChild* active = client_ ? client_->Windows().ActiveChild() : nullptr;
    return active ? active->WindowId() : 0;
}

LRESULT DecMDIFrame::EvToClient(WPARAM wParam, LPARAM lParam) {
    return client_ ? client_->Send(WM_ACTIVESETCONTROL, wParam, lParam) : 0;
}

LRESULT DecMDIFrame::EvOfferToClient(WPARAM wParam, LPARAM lParam) {
    return client_ ? client_->Send(WM_DATASETOFFER, wParam, lParam) : 0;
}

LRESULT DecMDIFrame::EvSwitchToolBar(WPARAM windowId, LPARAM mode) {
    if (harbor_) harbor_->SwitchGroup(int32_t(windowId), int32_t(mode));
    return 0;
}

LRESULT DecMDIFrame::EvSetUserTools(WPARAM, LPARAM tools) {
    if (!harbor_) return 0;
    return harbor_->SetUserButtons(reinterpret_cast<const UserTools*>(tools)) ? 1 : 0;
}

LRESULT DecMDIFrame::EvAbout(WPARAM, LPARAM) {
    VelquoAboutDialog dialog(this);
    dialog.RunModalEx(kAboutModeWord);
    return 0;
}
