// The two dockable bars on the main window's tool-bar areas (left, top and
// right; none at the bottom), their groups of buttons, the user buttons, the
// active-set field and the layout kept in the settings.
#include "shell/frame/tool_bars.h"

#include "platform/qt/icon.h"
#include "platform/qt/menu.h"
#include "platform/qt/menu_descr.h"
#include "platform/qt/qtext.h"
#include "platform/qt/reg_key.h"
#include "platform/qt/resources.h"
#include "shell/client/user_tools.h"
#include "shell/client/velquo.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/docwin/window_icons.h"
#include "shell/frame/dec_mdi_frame.h"
#include "shell/shell_messages.h"
#include "uikit/settings/profile_key.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>

using namespace win;
using namespace shell;

namespace {

// A group from its entries written as the table has them: "command/bitmap" for a
// button, "|" for a separator, "command#width" for the number field.
ToolBarGroup Group(const char* name, int32_t first, int32_t last, const std::string& entries) {
    ToolBarGroup g{name, first, last, {}};
    std::size_t at = 0;
    while (at < entries.size()) {
        const std::size_t end = std::min(entries.find(' ', at), entries.size());
        const std::string item = entries.substr(at, end - at);
        at = end + 1;
        if (item.empty()) continue;
        ToolBarEntry e;
        if (item != "|") {
            const std::size_t mark = item.find_first_of("/#");
            assert(mark != std::string::npos && "an entry names its bitmap or width");
            e.command = std::stoi(item.substr(0, mark));
            const int32_t value = std::stoi(item.substr(mark + 1));
            e.bitmap = item[mark] == '#' ? kNumberField : value;
            e.width = item[mark] == '#' ? value : 0;
        }
        g.entries.push_back(e);
    }
    return g;
}

// The text commands that the editor and the project description share.
constexpr const char* kTextCommands =
    "16216/6806 16215/11020 | 24351/11074 24353/11075 24352/11076 | 24321/11077 | 16220/11081 "
    "16221/11082 16222/11083 | 16236/11085 16237/11086 16238/11087 | 16239/11088 | 16233/11080 "
    "16232/11084";

// How often the buttons' enablers run while the program is idle.
constexpr int kEnablerMilliseconds = 250;

// The version of the stored main-window state; a layout of another version is
// not applied.
constexpr int kLayoutVersion = 1;
constexpr const char* kLayoutSection = "ToolBars";

// The tooltip of a command: its text in the main menu, else in the menu of any
// window, else its status hint.
std::string ToolTipText(int id) {
    static const std::unique_ptr<Menu> menu = Menu::Load(kMainMenu);
    std::string text = CommandMenuText(id, menu ? &menu->Items() : nullptr);
    if (text.empty())
        if (const char* hint = FindResourceString(id)) text = hint;
    return text;
}

std::string StatusHint(int id) {
    const char* hint = FindResourceString(id);
    return hint ? hint : ToolTipText(id);
}

// The picture of a button bitmap: its drawing from the icon resources; a bitmap
// without one gets a tinted tile with the initial of the command, so that a
// missing drawing still leaves neighbouring buttons apart.
QIcon ButtonIcon(int bitmap, const QString& label) {
    RegisterWindowIcons();
    const QIcon drawn = win::IconResource(bitmap);
    if (!drawn.isNull()) return drawn;
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const int hue = (bitmap * 47) % 360;
    p.setBrush(QColor::fromHsv(hue, 90, 235));
    p.setPen(QColor::fromHsv(hue, 160, 120));
    p.drawRoundedRect(QRectF(1.5, 1.5, 17, 17), 3, 3);
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, label.left(1).toUpper());
    return QIcon(pixmap);
}

// The spin box behind the number field: its arrows step through the active set,
// the text is the client's.
class ActiveSetBox : public QAbstractSpinBox {
public:
    ActiveSetBox(TBScroll& owner, QWidget* parent) : QAbstractSpinBox(parent), owner_(owner) {
        lineEdit()->setReadOnly(true);
        setFocusPolicy(Qt::NoFocus);
        lineEdit()->setFocusPolicy(Qt::NoFocus);
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    }
    void stepBy(int steps) override { owner_.Step(steps > 0 ? 1 : -1, shift_); }
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void SetShown(const QString& text) { lineEdit()->setText(text); }
    QString Shown() const { return lineEdit()->text(); }

protected:
    // The arrows and keys step with the Shift state of their own event.
    void mousePressEvent(QMouseEvent* event) override {
        shift_ = event->modifiers() & Qt::ShiftModifier;
        QAbstractSpinBox::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        shift_ = event->modifiers() & Qt::ShiftModifier;
        QAbstractSpinBox::keyPressEvent(event);
    }

private:
    TBScroll& owner_;
    bool shift_ = false;
};

} // namespace

const std::vector<ToolBarGroup>& ToolBarGroupTable() {
    using namespace std::string_literals;
    static const std::vector<ToolBarGroup> groups = {
        Group("Anwendungen", 0, 0,
              "7192/11016 | 7492/11011 7496/11032 7187/11090 | 7498/11050 7495/11063 7494/11040 "
              "7493/11100 7497/11070 7119/11069 | 11707/11031 11701/11030"),
        Group("Datenansicht", 100, 5098,
              "7110/11027 7117/11028 | 7161/11012 7163/11013 7162/11017 | 7185/11014 7197#100 | "
              "7186/11015 | 7211/11023 7214/11024"),
        Group("Dateneingabe", 5102, 5201,
              "7110/11027 7117/11028 | 7161/11012 7163/11013 7162/11017 | 7192/11016 7186/11015 | "
              "7246/11091 7247/11092 | 7248/11093 7249/11094"),
        Group("Bildbearbeitung", 20302, 25301,
              "7110/11027 7117/11028 | 17843/11101 17844/11102 17846/11017 | 18125/11103 "
              "18127/11104 18129/11105 18282/11108 18402/11112 | 18251/11107 18252/11109 "
              "18249/11106 18471/11110 18482/11111 | 18422/11113 18423/11114 18421/11115 | "
              "18425/11116 18424/11117 18426/11118 18427/11119"),
        Group("Plots", 15302, 20301,
              "7110/11027 7117/11028 | 6812/6805 6813/6804 6845/11017 | 6846/6806 6912/11021 "
              "6902/11022 6900/6809 6711/6808 6941/6810"),
        Group("Editor", 5202, 5301,
              "7110/11027 7117/11028 | 24332/11072 24333/11071 | "s + kTextCommands),
        Group("Optik", 5302, 10301,
              "7110/11027 7117/11028 | 8305/11056 8319/11057 8318/11017 | 8334/11054 8335/11055 "
              "8361/11052 8382/11051 | 8407/11058 8408/11059 8406/11060 | 8416/11023 8417/11025 "
              "8418/11026 | 8447/11015 8438/11053"),
        Group("Fits", 10302, 15301,
              "7110/11027 7117/11028 | 9311/11065 9312/11066 9314/11017 | 9315/11064 9331/11054 "
              "9332/11055 9319/11014 9361/11015 9358/11053 | 9366/11023 9369/11024"),
        Group("Projektbeschreibung", 5101, 5101,
              "7110/11027 7117/11028 7162/11017 | "s + kTextCommands),
    };
    return groups;
}

int32_t ToolBarGroupOfId(int32_t windowId) {
    const auto& groups = ToolBarGroupTable();
    for (std::size_t i = 1; i < groups.size(); ++i)
        if (windowId >= groups[i].firstId && windowId <= groups[i].lastId) return int32_t(i);
    return -1;
}

// ---------------------------------------------------------------------------
// The active-set field.

TBScroll::TBScroll(Window* frame, int width) : Window(frame, kActiveSetField), width_(width) {}

QWidget* TBScroll::MakeWidget(QWidget* parentWidget) {
    auto* box = new ActiveSetBox(*this, parentWidget);
    box->setFixedWidth(width_);
    box->setFont(QApplication::font());
    return box;
}

void TBScroll::SetupWindow() {
    Window::SetupWindow();
    // The client shows the active set in the field from now on.
    if (Parent()) Parent()->Post(WM_ACTIVESETCONTROL, WPARAM(GetHandle()), MAKELPARAM(0, GetId()));
}

void TBScroll::SetWindowText(std::string_view text) {
    if (auto* box = dynamic_cast<ActiveSetBox*>(Widget())) box->SetShown(ToQString(text));
}

std::string TBScroll::GetWindowText() const {
    auto* box = dynamic_cast<ActiveSetBox*>(Widget());
    return box ? FromQString(box->Shown()) : std::string();
}

void TBScroll::Step(int direction, bool shift) {
    const int step = direction * (shift ? 10 : 1);
    if (Parent())
        Parent()->Post(WM_ACTIVESETCONTROL, WPARAM(GetHandle()),
                       MAKELPARAM(uint32_t(uint16_t(int16_t(step))), uint32_t(GetId())));
}

// ---------------------------------------------------------------------------
// The harbor.

// Right-button releases on the docking areas open the bars' menu; Qt's own menu
// of the areas is not shown.
class HarborEvents : public QObject {
public:
    explicit HarborEvents(GroupHarbor& harbor) : harbor_(harbor) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        QMainWindow* main = harbor_.frame_.MainWindow();
        if (!main || !watched->isWidgetType()) return false;
        // Switched-off tooltips and status hints are not shown; the texts stay on
        // the actions.
        if (event->type() == QEvent::ToolTip) return !harbor_.tooltips_;
        if (event->type() == QEvent::StatusTip) return harbor_.hintMode_ != 2;
        if (event->type() == QEvent::ContextMenu)
            return harbor_.InDockArea(
                main->mapFromGlobal(static_cast<QContextMenuEvent*>(event)->globalPos()));
        if (event->type() != QEvent::MouseButtonRelease &&
            event->type() != QEvent::MouseButtonPress)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) return false;
        const QPoint global = mouse->globalPosition().toPoint();
        if (!harbor_.InDockArea(main->mapFromGlobal(global))) return false;
        if (event->type() == QEvent::MouseButtonRelease) harbor_.ShowContextMenu(global);
        return true;
    }

private:
    GroupHarbor& harbor_;
};

GroupHarbor::GroupHarbor(DecMDIFrame& frame) : frame_(frame) {
    QMainWindow* main = frame_.MainWindow();
    const auto& groups = ToolBarGroupTable();
    events_ = new HarborEvents(*this);
    for (int i = 0; i < 2; ++i) {
        auto* bar = new QToolBar(ToQString(groups[std::size_t(i)].name), main);
        bar->setObjectName(QStringLiteral("ToolBar%1").arg(i));
        bar->setAllowedAreas(Qt::LeftToolBarArea | Qt::TopToolBarArea | Qt::RightToolBarArea);
        bar->setIconSize(QSize(20, 20));
        bar->installEventFilter(events_);
        main->addToolBar(Qt::TopToolBarArea, bar);
        // The button that shows the buttons a short bar has no room for.
        if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
            more->setToolTip(ToQString("Weitere Schaltflächen"));
            more->installEventFilter(events_);
        }
        bars_[i] = bar;
    }
    main->installEventFilter(events_);
    int fieldWidth = 100;
    for (const ToolBarGroup& g : groups)
        for (const ToolBarEntry& e : g.entries)
            if (e.bitmap == kNumberField) fieldWidth = e.width;
    field_ = new TBScroll(&frame_, fieldWidth);
    if (field_->Create()) {
        fieldAction_ = new QWidgetAction(main);
        fieldAction_->setDefaultWidget(field_->Widget());
    }
    Fill(bars_[0], groups[0].entries, nullptr);
    Fill(bars_[1], groups[1].entries, nullptr);
    shownGroup_ = -1;
    flat_ = true;
    ApplyStyle();
    auto* idle = new QTimer(main);
    QObject::connect(idle, &QTimer::timeout, idle, [this] { UpdateButtons(); });
    idle->start(kEnablerMilliseconds);
    idle_ = idle;
}

GroupHarbor::~GroupHarbor() {
    delete idle_;
    delete events_;
}

void GroupHarbor::UpdateButtons() {
    if (!bars_[0] || !bars_[1]) return;
    // The buttons' commands go where the menu bar's go: into the active window.
    Window* start = frame_.CommandStart();
    for (QToolBar* bar : bars_)
        for (QAction* a : bar->actions()) {
            const int id = a->data().toInt();
            if (a->isSeparator() || id <= 0 || a == fieldAction_) continue;
            CommandEnabler ce;
            ce.id = UINT(id);
            // A command nobody answers for stays usable: its handler decides.
            const bool answered = Window::RouteCommandEnable(start, ce);
            a->setEnabled(!answered || ce.enabled);
            // A checked command shows its button pressed, as its menu item shows the mark.
            if (answered && ce.checked >= 0) {
                a->setCheckable(true);
                a->setChecked(ce.checked == 1);
            } else if (a->isCheckable()) {
                a->setChecked(false);
                a->setCheckable(false);
            }
        }
}

QToolBar* GroupHarbor::Bar(int index) const {
    return index >= 0 && index < 2 ? bars_[index] : nullptr;
}

void GroupHarbor::Fill(QToolBar* bar, const std::vector<ToolBarEntry>& entries,
                       const UserTools* tools) {
    for (QAction* a : bar->actions()) {
        // The bar hands a removed action's button to Qt's deferred deletion,
        // which waits for the turn of the event loop that runs the current
        // handler: a command file that opens and closes windows would gather
        // the buttons of every switch. Fill never runs under a button (they
        // post their commands), so the button goes at once.
        const QPointer<QWidget> button = a == fieldAction_ ? nullptr : bar->widgetForAction(a);
        bar->removeAction(a);
        delete button.data();
        // The field's action lives on: it owns the field's widget.
        if (a != fieldAction_) delete a;
    }
    const auto post = [this](int id) { frame_.Post(WM_COMMAND, WPARAM(id), 0); };
    for (const ToolBarEntry& e : entries) {
        if (e.command == 0) {
            bar->addSeparator();
        } else if (e.bitmap == kNumberField) {
            if (!fieldAction_) continue;
            bar->addAction(fieldAction_);
            // Taken from a bar before, the field comes back hidden.
            if (QWidget* w = bar->widgetForAction(fieldAction_)) w->show();
        } else {
            const QString tip = ToQString(ToolTipText(e.command));
            QAction* a = bar->addAction(ButtonIcon(e.bitmap, tip), tip);
            a->setData(e.command);
            a->setStatusTip(ToQString(StatusHint(e.command)));
            const int id = e.command;
            QObject::connect(a, &QAction::triggered, bar, [post, id] { post(id); });
        }
    }
    if (!tools || tools->ButtonCount() == 0) return;
    bar->addSeparator();
    for (const UserTool& t : tools->Tools()) {
        if (!t.IsButton()) continue;
        QAction* a = bar->addAction(ToQString(t.ButtonText()));
        a->setData(t.id);
        a->setToolTip(ToQString(t.ButtonHint()));
        a->setStatusTip(ToQString(t.ButtonHint()));
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        const int id = t.id;
        QObject::connect(a, &QAction::triggered, bar, [post, id] { post(id); });
    }
}

void GroupHarbor::ApplyStyle() {
    for (QToolBar* bar : bars_) {
        if (!bar) continue;
        bar->setMovable(grips_);
        for (QAction* a : bar->actions()) {
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            if (!button) continue;
            button->setAutoRaise(flat_);
            button->removeEventFilter(events_);
            button->installEventFilter(events_);
        }
        bar->update();
    }
}

void GroupHarbor::SwitchGroup(int32_t windowId, int32_t mode) {
    int32_t id = windowId;
    if (mode == -2) {
        id = int32_t(frame_.Send(WM_WINDOWID, 0, 0));
        if (id < 1) return;
    } else if (mode == -1) {
        id = 100;
    } else if (id == 5099 || id == 5100) {
        // The command line shows the data-view group.
        id = 100;
    }
    if (mode == 1 && shownGroup_ >= 0) return;
    const int32_t group = ToolBarGroupOfId(id);
    if (group < 0 || group == shownGroup_ || !bars_[1]) return;
    const ToolBarGroup& g = ToolBarGroupTable()[std::size_t(group)];
    Fill(bars_[1], g.entries, nullptr);
    bars_[1]->setWindowTitle(ToQString(g.name));
    ApplyStyle();
    shownGroup_ = group;
}

bool GroupHarbor::SetUserButtons(const UserTools* tools) {
    if (!bars_[0]) return false;
    Fill(bars_[0], ToolBarGroupTable()[0].entries, tools);
    ApplyStyle();
    return true;
}

bool GroupHarbor::Command(int id) {
    if (!bars_[0] || !bars_[1]) return false;
    switch (id) {
    case CM_GENERALBAR:
    case CM_WINDOWBAR: {
        QToolBar* bar = bars_[id == CM_GENERALBAR ? 0 : 1].data();
        bar->setVisible(!bar->isVisible());
        return true;
    }
    case CM_FLATBARS:
        flat_ = !flat_;
        break;
    case CM_STATUSHINTS:
        hintMode_ = hintMode_ == 2 ? 0 : 2;
        break;
    case CM_TOOLTIPS:
        tooltips_ = !tooltips_;
        break;
    case CM_FIXBARS:
        grips_ = !grips_;
        break;
    default:
        return false;
    }
    ApplyStyle();
    return true;
}

bool GroupHarbor::CommandEnable(CommandEnabler& ce) {
    if (!bars_[0] || !bars_[1]) return false;
    switch (int(ce.id)) {
    case CM_GENERALBAR:
        ce.SetCheck(bars_[0]->isVisible() ? 1 : 0);
        break;
    case CM_WINDOWBAR:
        ce.SetCheck(bars_[1]->isVisible() ? 1 : 0);
        break;
    case CM_FLATBARS:
        ce.SetCheck(flat_ ? 1 : 0);
        break;
    case CM_STATUSHINTS:
        ce.SetCheck(hintMode_ == 2 ? 1 : 0);
        break;
    case CM_TOOLTIPS:
        ce.SetCheck(tooltips_ ? 1 : 0);
        break;
    case CM_FIXBARS:
        ce.SetCheck(grips_ ? 0 : 1);
        break;
    default:
        return false;
    }
    ce.Enable(true);
    return true;
}

bool GroupHarbor::InDockArea(const QPoint& framePoint) const {
    QMainWindow* main = frame_.MainWindow();
    if (!main) return false;
    // The docking areas are the bands the bars take along the edges; a floating
    // bar is not in one.
    for (QToolBar* bar : bars_) {
        if (!bar || !bar->isVisible() || bar->isFloating()) continue;
        const Qt::ToolBarArea area = main->toolBarArea(bar);
        const QRect r = bar->geometry();
        QRect band;
        if (area == Qt::TopToolBarArea)
            band = QRect(0, r.top(), main->width(), r.height());
        else if (area == Qt::LeftToolBarArea)
            band = QRect(r.left(), r.top(), r.width(), main->height() - r.top());
        else if (area == Qt::RightToolBarArea)
            band = QRect(r.left(), r.top(), r.width(), main->height() - r.top());
        if (band.contains(framePoint)) return true;
    }
    return false;
}

void GroupHarbor::ShowContextMenu(const QPoint& global) {
    const std::unique_ptr<Menu> menu = Menu::Load(kToolBarMenu);
    if (!menu) return;
    const MenuItem* popup = nullptr;
    for (const MenuItem& item : menu->Items())
        if (item.IsPopup()) {
            popup = &item;
            break;
        }
    if (!popup) return;
    auto* qmenu = new QMenu(frame_.Widget());
    qmenu->setObjectName(QStringLiteral("ToolBarMenu"));
    qmenu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuItem& item : popup->items) {
        if (item.IsSeparator()) {
            qmenu->addSeparator();
            continue;
        }
        QString text = ToQString(item.text);
        QAction* a = qmenu->addAction(text.left(text.indexOf('\t')));
        a->setData(item.id);
        CommandEnabler ce;
        ce.id = UINT(item.id);
        if (CommandEnable(ce)) {
            a->setCheckable(true);
            a->setChecked(ce.checked == 1);
        }
        const int id = item.id;
        QObject::connect(a, &QAction::triggered, qmenu,
                         [this, id] { frame_.Post(WM_COMMAND, WPARAM(id), 0); });
    }
    qmenu->popup(global);
}

void GroupHarbor::SaveLayout() const {
    QMainWindow* main = frame_.MainWindow();
    if (!main) return;
    RegKey key(RegRoot::CurrentUser, std::string(kProfileRoot) + "\\" + kLayoutSection);
    if (!key.IsOpen()) return;
    const QByteArray state = main->saveState(kLayoutVersion);
    key.SetValue("State", REG_BINARY, state.constData(), uint32_t(state.size()));
    key.SetValue("Flat", uint32_t(flat_ ? 1 : 0));
    key.SetValue("HintMode", uint32_t(hintMode_));
    key.SetValue("Tooltips", uint32_t(tooltips_ ? 1 : 0));
    key.SetValue("Grips", uint32_t(grips_ ? 1 : 0));
}

void GroupHarbor::LoadLayout() {
    QMainWindow* main = frame_.MainWindow();
    if (!main) return;
    RegKey key(RegRoot::CurrentUser, std::string(kProfileRoot) + "\\" + kLayoutSection, KEY_READ,
               false);
    if (!key.IsOpen()) return;
    uint32_t type = 0, size = 0;
    if (key.QueryValue("State", &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY &&
        size > 0) {
        QByteArray state(qsizetype(size), '\0');
        if (key.QueryValue("State", &type, state.data(), &size) == ERROR_SUCCESS)
            main->restoreState(state, kLayoutVersion);
    }
    uint32_t value = 0;
    if (key.QueryDword("Flat", value)) flat_ = value != 0;
    if (key.QueryDword("HintMode", value)) hintMode_ = value == 2 ? 2 : 0;
    if (key.QueryDword("Tooltips", value)) tooltips_ = value != 0;
    if (key.QueryDword("Grips", value)) grips_ = value != 0;
    ApplyStyle();
}
