// The plot server's main window and its menus.
#include "server/vantrel_frame.h"

#include "datafiles/dialogs/recent_files.h"
#include "platform/qt/menu.h"
#include "plotwin/plot_window.h"
#include "platform/qt/printer.h"
#include "platform/qt/qtext.h"
#include "plotwin/plot_print.h"
#include "plotwin/plotwin_resources.h"
#include "server/vantrel_window.h"
#include "uikit/settings/profile_key.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

#include <vector>

namespace {

win::MenuItem item(int id, const char* text) {
    win::MenuItem m;
    m.id = id;
    m.text = text;
    return m;
}

// The object view's own menu, beside the plot menu.
std::vector<win::MenuItem> ObjectMenuItems() {
    win::MenuItem separator;
    separator.flags = win::MF_SEPARATOR;
    return {item(CM_SERVER_UPDATE, "&Aktualisieren\tStrg+U"),
            item(CM_SERVER_ASINDOCUMENT, "&wie im Dokument"),
            separator,
            item(CM_SERVER_LAYOUT, "&Layout..."),
            item(CM_SERVER_ABSOLUTESCALE, "&Absolut-Skalierung..."),
            separator,
            item(CM_SERVER_CLOSE, "&Schließen\tAlt+F4")};
}

// The recent files go in front of "Beenden", the folders' pop-up behind the
// printer set-up (the places the plot window's recent lists keep).
constexpr int kRecentFileAnchor = kExitCommand, kRecentFolderAnchor = 11714;

// True for the name of a key without Strg, Alt or Umschalt that is no function
// key: such keys reach the view that has the keyboard focus.
bool IsViewKey(const QString& name) {
    static const QRegularExpression functionKey(QStringLiteral("^F[0-9]{1,2}$"));
    return !name.contains('+') && !functionKey.match(name).hasMatch();
}

// The help menu of both views.
std::vector<win::MenuItem> HelpMenuItems() {
    return {item(CM_SERVER_HELP, "I&nhalt\tF1"), item(CM_SERVER_HELP_USE, "&Hilfe verwenden"),
            item(CM_SERVER_ABOUT, "&Info über...")};
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(VantrelFrame, win::Window,
                         win::OnMessage<&VantrelFrame::EvGetProfileKey>(WM_PROFILEKEY))

VantrelFrame::VantrelFrame() : win::Window(nullptr) {
    Attr().style = win::WS_THICKFRAME; // a top-level window, shown by the program
    Attr().w = 800;
    Attr().h = 600;
    Attr().text = "Vantrel";
}

QWidget* VantrelFrame::MakeWidget(QWidget* parentWidget) {
    auto* main = new QMainWindow(parentWidget);
    return main;
}

win::LRESULT VantrelFrame::EvGetProfileKey(win::WPARAM which, win::LPARAM section) {
    return reinterpret_cast<win::LRESULT>(
        OpenServerKey(which, reinterpret_cast<const char*>(section)));
}

void VantrelFrame::SetClient(VantrelWindow* view) {
    client_ = view;
    if (!IsCreated()) Create();
    if (!view->IsCreated()) view->Create();
    if (auto* main = qobject_cast<QMainWindow*>(Widget())) {
        main->setCentralWidget(view->Widget());
        // The view has the keys once the window is active, so its own keys
        // (Strg+N, Entf, the arrows) work before the first click into it.
        view->SetFocus();
        BuildMenuBar();
        // The first window lies wholly on the screen, in its middle.
        if (const QScreen* screen = main->screen()) {
            const QRect area = screen->availableGeometry();
            const QSize size = main->size().boundedTo(area.size() * 9 / 10);
            main->resize(size);
            main->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    view->UpdateCaption(nullptr);
}

bool VantrelFrame::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    if (control == win::HWND::Null && client_ && client_->IsCreated() &&
        client_->EvCommand(id, control, notifyCode))
        return true;
    return win::Window::EvCommand(id, control, notifyCode);
}

bool VantrelFrame::EvCommandEnable(win::CommandEnabler& ce) {
    if (client_ && client_->EvCommandEnable(ce)) return true;
    return win::Window::EvCommandEnable(ce);
}

void VantrelFrame::Destroy(int retValue) {
    win::Window::Destroy(retValue);
    QCoreApplication::quit();
}

void VantrelFrame::BuildMenuBar() {
    auto* main = qobject_cast<QMainWindow*>(Widget());
    if (!main) return;
    RegisterPlotwinResources();
    QMenuBar* bar = main->menuBar();
    bar->clear();
    std::vector<win::MenuItem> popups;
    if (std::unique_ptr<win::Menu> menu = win::Menu::Load(kStandAloneMenu)) popups = menu->Items();
    if (client_ && client_->IsRemote()) {
        win::MenuItem object;
        object.flags = win::MF_POPUP;
        object.text = "&Objekt";
        object.items = ObjectMenuItems();
        popups.insert(popups.begin() + std::min<size_t>(1, popups.size()), object);
    }
    // The server's help menu takes the place of the plot window's one.
    win::MenuItem help;
    help.flags = win::MF_POPUP;
    help.text = "&Hilfe";
    help.items = HelpMenuItems();
    popups.erase(std::remove_if(popups.begin(), popups.end(),
                                [&](const win::MenuItem& p) { return p.text == help.text; }),
                 popups.end());
    popups.push_back(help);
    menuModel_ = std::make_shared<win::Menu>(popups);
    for (size_t i = 0; i < popups.size(); ++i) {
        const win::MenuItem& item = popups[i];
        if (!item.IsPopup()) continue;
        QMenu* popup = bar->addMenu(win::ToQString(item.text));
        // The file menu shows the plots and folders used last behind its anchor.
        const win::Menu holder(item.items);
        if (holder.FindItem(kRecentFileAnchor) || holder.FindItem(kRecentFolderAnchor))
            QObject::connect(popup, &QMenu::aboutToShow, popup,
                             [this, popup, i] { RefreshRecentEntries(popup, i); });
        FillMenu(popup, item.items);
    }
}

void VantrelFrame::RefreshRecentEntries(QMenu* target, size_t popup) {
    if (!menuModel_ || popup >= menuModel_->Items().size()) return;
    KindDirMenu(kPlotRecentKind).UpdateMenu(*menuModel_);
    KindFileMenu(kPlotRecentKind).UpdateMenu(*menuModel_);
    for (QAction* action : target->actions())
        if (QMenu* sub = action->menu()) sub->deleteLater();
    target->clear();
    AddItems(target, menuModel_->Items()[popup].items);
}

void VantrelFrame::FillMenu(QMenu* target, const std::vector<win::MenuItem>& items) {
    QObject::connect(target, &QMenu::aboutToShow, target, [this, target] { RunEnablers(target); });
    // A greyed entry stays greyed only while its menu shows: its key asks the
    // command's enabler when pressed, so Strg+Z works once there is something
    // to undo even if the menu was last opened before.
    QObject::connect(target, &QMenu::aboutToHide, target, [target] {
        for (QAction* action : target->actions())
            if (!action->shortcut().isEmpty()) action->setEnabled(true);
    });
    AddItems(target, items);
}

void VantrelFrame::AddItems(QMenu* target, const std::vector<win::MenuItem>& items) {
    for (const win::MenuItem& item : items) {
        if (item.IsSeparator()) {
            target->addSeparator();
        } else if (item.IsPopup()) {
            FillMenu(target->addMenu(win::ToQString(item.text)), item.items);
        } else {
            QString text = win::ToQString(item.text);
            const int tab = text.indexOf('\t');
            const QString key = tab < 0 ? QString() : text.mid(tab + 1);
            // A key with Strg, Alt or a function key is the window's; a plain key
            // (Entf, Eingabe) belongs to the view, which asks before Entf deletes,
            // so its name is only shown beside the entry.
            const bool windowKey = !key.isEmpty() && !IsViewKey(key);
            QAction* action = target->addAction(windowKey ? text.left(tab) : text);
            if (windowKey) action->setShortcut(QKeySequence(QString(key).replace("Strg", "Ctrl")));
            action->setData(item.id);
            const int id = item.id;
            QObject::connect(action, &QAction::triggered, target, [this, id] { RunCommand(id); });
        }
    }
}

void VantrelFrame::RunCommand(int id) {
    win::CommandEnabler ce;
    ce.id = win::UINT(id);
    if (win::Window::RouteCommandEnable(client_ ? static_cast<win::Window*>(client_) : this, ce) &&
        !ce.enabled)
        return;
    Post(win::WM_COMMAND, win::WPARAM(id), 0);
}

void VantrelFrame::RunEnablers(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu()) continue;
        win::CommandEnabler ce;
        ce.id = win::UINT(action->data().toInt());
        if (!win::Window::RouteCommandEnable(client_ ? static_cast<win::Window*>(client_) : this,
                                             ce))
            continue;
        action->setEnabled(ce.enabled);
        action->setCheckable(ce.checked >= 0);
        if (ce.checked >= 0) action->setChecked(ce.checked == 1);
        if (ce.textSet) action->setText(win::ToQString(ce.text).section('\t', 0, 0));
    }
}

win::Printer* InstallServerPrinter() {
    static win::Printer* printer = new win::Printer;
    SetPrinterLookup([](win::Window*) -> win::Printer* { return printer; });
    return printer;
}
