// Layout checks and screenshots of offscreen windows.
#include "platform/testing/layout_check.h"

#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"
#include "platform/qt/mnemonic_p.h"
#include "platform/qt/qtext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <map>
#include <set>

namespace win {
namespace {

std::string Describe(const QWidget& w) {
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(&w))
        text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(&w))
        text = b->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(&w))
        text = g->title();
    else if (auto* c = qobject_cast<const QComboBox*>(&w)) {
        // Its widest entry, the one that must fit.
        const QFontMetrics fm(c->font());
        for (int i = 0; i < c->count(); ++i)
            if (fm.horizontalAdvance(c->itemText(i)) > fm.horizontalAdvance(text))
                text = c->itemText(i);
    }
    return std::string(w.metaObject()->className()) + " \"" + text.toStdString() + "\" " +
           QString("(%1,%2 %3x%4)")
               .arg(w.x())
               .arg(w.y())
               .arg(w.width())
               .arg(w.height())
               .toStdString();
}

// A box that holds paths: the folder box of Qt's file dialog, which shortens a
// long path in its middle ("/tmp/a-long-f…/messung"), or a name field with a
// list of files used last. A path may be longer than its box, as in any name
// field; the field scrolls and the list shows it whole.
bool IsPathBox(const QComboBox& box) {
    if (box.objectName() == QLatin1String("lookInCombo") &&
        qobject_cast<const QFileDialog*>(box.window()))
        return true;
    if (!box.isEditable() || box.count() == 0) return false;
    for (int i = 0; i < box.count(); ++i)
        if (!QDir::isAbsolutePath(box.itemText(i))) return false;
    return true;
}

// The room a control's text needs (width, height); an invalid size when the
// control shows no text of its own. For a combo box it is the room its widest
// entry needs in the closed box.
QSize TextNeed(const QWidget& w) {
    const QFontMetrics fm(w.font());
    if (auto* l = qobject_cast<const QLabel*>(&w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull()) return {};
        if (l->wordWrap()) return {0, l->heightForWidth(w.width())};
        return l->sizeHint();
    }
    if (qobject_cast<const QToolButton*>(&w)) return {};
    if (auto* b = qobject_cast<const QAbstractButton*>(&w)) {
        if (b->text().isEmpty()) return {};
        // A text of several lines needs its widest line and a line for each.
        const QStringList lines = ShownText(b->text()).split(QLatin1Char('\n'));
        int text = 0;
        for (const QString& line : lines)
            text = std::max(text, fm.horizontalAdvance(line));
        const int height = fm.height() * int(lines.size());
        if (qobject_cast<const QCheckBox*>(&w) || qobject_cast<const QRadioButton*>(&w)) {
            const bool check = qobject_cast<const QCheckBox*>(&w) != nullptr;
            const int indicator = w.style()->pixelMetric(
                check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth);
            const int spacing = w.style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                                             : QStyle::PM_RadioButtonLabelSpacing);
            return {indicator + spacing + text, height};
        }
        // A push button's text with a little air at each end.
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        return {text + icon + 4, height};
    }
    if (auto* g = qobject_cast<const QGroupBox*>(&w)) {
        if (g->title().isEmpty()) return {};
        return {fm.horizontalAdvance(ShownText(g->title())), fm.height()};
    }
    if (auto* c = qobject_cast<const QComboBox*>(&w)) {
        if (IsPathBox(*c)) return {};
        // The closed box shows the chosen entry; any entry may be chosen, so the
        // widest must fit beside the arrow.
        int widest = 0;
        for (int i = 0; i < c->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(c->itemText(i)));
        if (widest == 0) return {};
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        const QSize need =
            c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(widest, fm.height()), c);
        // Only the width: the template gives the box its own height.
        return {need.width(), 0};
    }
    return {};
}

bool IsControl(const QWidget& w) {
    return qobject_cast<const QLabel*>(&w) || qobject_cast<const QAbstractButton*>(&w) ||
           qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QComboBox*>(&w) ||
           qobject_cast<const QAbstractScrollArea*>(&w) || qobject_cast<const QScrollBar*>(&w) ||
           qobject_cast<const QGroupBox*>(&w);
}

// Parts of composite widgets are their owner's business, not the window's.
bool IsInsideComposite(const QWidget& w) {
    for (const QWidget* p = w.parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractScrollArea*>(p) ||
            qobject_cast<const QLineEdit*>(p))
            return true;
    return false;
}

// A label without text or picture only decorates (the size grip's corner
// statics, frames): it covers nothing a person reads or clicks.
bool IsDecoration(const QWidget& w) {
    const auto* label = qobject_cast<const QLabel*>(&w);
    return label && label->text().isEmpty() && label->pixmap().isNull();
}

void Check(const QWidget& parent, std::vector<std::string>& problems) {
    std::vector<const QWidget*> kids;
    for (QObject* o : parent.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisible() || w->width() <= 2 || w->height() <= 2) continue;
        if (IsControl(*w) && !IsInsideComposite(*w)) {
            kids.push_back(w);
            const QSize need = TextNeed(*w);
            if (need.isValid() && (need.width() > w->width() || need.height() > w->height()))
                problems.push_back("text cut off: " + Describe(*w) + " needs " +
                                   std::to_string(need.width()) + "x" +
                                   std::to_string(need.height()));
            if (!parent.rect().contains(w->geometry()))
                problems.push_back("outside its parent: " + Describe(*w));
        }
        Check(*w, problems);
    }
    for (std::size_t i = 0; i < kids.size(); ++i)
        for (std::size_t j = i + 1; j < kids.size(); ++j) {
            const QWidget* a = kids[i];
            const QWidget* b = kids[j];
            if (qobject_cast<const QGroupBox*>(a) || qobject_cast<const QGroupBox*>(b)) continue;
            if (IsDecoration(*a) || IsDecoration(*b)) continue;
            if (a->geometry().intersects(b->geometry()))
                problems.push_back("overlap: " + Describe(*a) + " and " + Describe(*b));
        }
}

// The kind of a dialog's child: its own for the platform's controls, else the
// kind of its template item (a program's control class over a template item).
ControlKind KindOf(const Dialog& dialog, const Window& child) {
    if (auto* c = dynamic_cast<const Control*>(&child)) return c->Kind();
    if (const DialogTemplate* t = dialog.Template())
        for (const ControlTemplate& item : t->controls)
            if (item.id == child.GetId()) return EffectiveKind(item);
    return ControlKind::Custom;
}

bool IsShown(const Window& w) {
    return w.IsCreated() && w.Widget() && w.Widget()->isVisible();
}

// The direct child of the dialog's widget that holds a widget (the focus may sit
// in a part of a composite control).
QWidget* ChildOfDialog(QWidget* w, const QWidget* dialog) {
    while (w && w->parentWidget() && w->parentWidget() != dialog)
        w = w->parentWidget();
    return w && w->parentWidget() == dialog ? w : nullptr;
}

void CheckGroupFrames(const Dialog& dialog, std::vector<std::string>& problems) {
    std::vector<const QGroupBox*> groups;
    std::vector<const QWidget*> others;
    for (Window* c : dialog.Children()) {
        if (!IsShown(*c)) continue;
        if (auto* g = qobject_cast<const QGroupBox*>(c->Widget()))
            groups.push_back(g);
        else if (IsControl(*c->Widget()) && !IsDecoration(*c->Widget()))
            others.push_back(c->Widget());
    }
    // A control's widget may stand inside another control (a grid's cell
    // editor): each place is taken in the dialog's coordinates.
    const QWidget* top = dialog.Widget();
    const auto place = [top](const QWidget* w) {
        return top && w->parentWidget() != top && top->isAncestorOf(w)
                   ? QRect(w->mapTo(top, QPoint(0, 0)), w->size())
                   : w->geometry();
    };
    for (const QGroupBox* g : groups) {
        const QFontMetrics fm(g->font());
        const int title = g->title().isEmpty() ? 2 : fm.height() - 1;
        const QRect frame = place(g);
        const QRect inner = frame.adjusted(2, title, -2, -2);
        for (const QWidget* w : others)
            if (place(w).intersects(frame) && !inner.contains(place(w)))
                problems.push_back("on the frame of the group " + Describe(*g) + ": " +
                                   Describe(*w));
    }
}

void CheckMnemonics(const Dialog& dialog, std::vector<std::string>& problems) {
    std::map<char, std::vector<std::string>> users;
    for (Window* c : dialog.Children()) {
        if (!IsShown(*c)) continue;
        const ControlKind kind = KindOf(dialog, *c);
        if (kind != ControlKind::Static && kind != ControlKind::Button &&
            kind != ControlKind::CheckBox && kind != ControlKind::RadioButton &&
            kind != ControlKind::GroupBox)
            continue;
        if (kind == ControlKind::Static && (c->GetStyle() & SS_NOPREFIX)) continue;
        const std::string text = c->GetWindowText();
        if (const char key = MnemonicOf(text)) users[key].push_back(text);
    }
    for (const auto& [key, texts] : users) {
        if (texts.size() < 2) continue;
        std::string line = "mnemonic used twice:";
        for (const std::string& t : texts)
            line += " \"" + ToQString(t).toStdString() + "\"";
        problems.push_back(line);
    }
}

void PressTab(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(target, &release);
}

void CheckTabReach(const Dialog& dialog, std::vector<std::string>& problems) {
    QWidget* self = dialog.Widget();
    // The controls a person must reach; the buttons of a radio group count as one.
    std::vector<std::vector<const QWidget*>> stops;
    bool lastWasRadio = false;
    for (Window* c : dialog.Children()) {
        // A control without room (a grid's cell editor while no cell is edited)
        // is nothing a person can see or reach.
        if (!IsShown(*c) || !c->Widget()->isEnabled() || c->Widget()->width() <= 2 ||
            c->Widget()->height() <= 2) {
            lastWasRadio = false;
            continue;
        }
        // A control placed inside another (a grid's cell editor) is reached
        // with the control that holds it.
        if (c->Widget()->parentWidget() != self) {
            lastWasRadio = false;
            continue;
        }
        const ControlKind kind = KindOf(dialog, *c);
        switch (kind) {
        case ControlKind::RadioButton:
            if (!lastWasRadio || (c->GetStyle() & WS_GROUP)) stops.emplace_back();
            stops.back().push_back(c->Widget());
            lastWasRadio = true;
            continue;
        case ControlKind::Edit:
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::ListBox:
        case ControlKind::ComboBox:
            stops.push_back({c->Widget()});
            break;
        case ControlKind::Custom:
            if (c->Widget()->focusPolicy() & Qt::TabFocus) stops.push_back({c->Widget()});
            break;
        default:
            break;
        }
        lastWasRadio = false;
    }
    if (stops.empty()) return;
    std::set<const QWidget*> reached;
    const std::size_t presses = 2 * dialog.Children().size() + 4;
    for (std::size_t i = 0; i < presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        // The list a drop-down box opened is a window of its own owned by the box.
        QWidget* inDialog = focus;
        while (inDialog && inDialog->window() != self && inDialog->window()->parentWidget())
            inDialog = inDialog->window()->parentWidget();
        if (!focus || !inDialog || inDialog->window() != self) {
            problems.push_back("Tab leaves the dialog or no control has the focus");
            return;
        }
        reached.insert(ChildOfDialog(inDialog, self));
        PressTab(focus);
        QApplication::processEvents();
    }
    for (const auto& stop : stops) {
        bool hit = false;
        for (const QWidget* w : stop)
            hit = hit || reached.count(w) > 0;
        if (!hit) problems.push_back("not reached by Tab: " + Describe(*stop.front()));
    }
}

// Tab walks a window as a person reads it: down the page, left to right along
// a row. A step to a control above the last one is only right when it starts a
// column further right (the next group, the buttons beside the fields) that
// the walk has not been in yet: nothing read before lies in that column below
// the control. A step within one row goes to the right. `order` holds the
// controls in the order Tab reached them, from the one a person reads first,
// with their places in the window.
void CheckReadingOrder(const std::vector<std::pair<const QWidget*, QRect>>& order,
                       std::vector<std::string>& problems) {
    for (std::size_t i = 1; i < order.size(); ++i) {
        const QRect a = order[i - 1].second, b = order[i].second;
        const int slack = std::min(a.height(), b.height()) / 2 + 2;
        const bool sameRow = std::abs(a.center().y() - b.center().y()) < slack;
        const std::string step = Describe(*order[i - 1].first) + " to " + Describe(*order[i].first);
        if (sameRow) {
            if (b.left() < a.left()) problems.push_back("Tab goes left from " + step);
            continue;
        }
        if (b.top() >= a.top()) continue;
        if (b.left() <= a.left()) {
            problems.push_back("Tab goes up from " + step);
            continue;
        }
        for (std::size_t j = 0; j + 1 < i; ++j) {
            const QRect c = order[j].second;
            if (c.top() > b.top() && c.left() < b.right() && c.right() > b.left()) {
                problems.push_back("Tab goes up from " + step + ", above " +
                                   Describe(*order[j].first) + " that it reached before");
                break;
            }
        }
    }
}

// Walks the window with Tab from the focused control: `stopOf` names the
// control a focused widget belongs to (null when none of the window's). The
// controls in the order reached; `closed` tells whether the walk came back to
// where it began.
std::vector<const QWidget*> TabWalk(QWidget& window, std::size_t presses,
                                    const std::function<const QWidget*(QWidget*)>& stopOf,
                                    bool* closed) {
    std::vector<const QWidget*> order;
    *closed = false;
    for (std::size_t i = 0; i < presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        // The list a drop-down box opened is a window of its own owned by the box.
        QWidget* inWindow = focus;
        while (inWindow && inWindow->window() != &window && inWindow->window()->parentWidget())
            inWindow = inWindow->window()->parentWidget();
        if (!inWindow || inWindow->window() != &window) return order;
        const QWidget* stop = stopOf(inWindow);
        if (!stop) return order;
        if (!order.empty() && stop == order.front() && order.back() != stop) {
            *closed = true;
            return order;
        }
        if (order.empty() || order.back() != stop) order.push_back(stop);
        PressTab(focus);
        QApplication::processEvents();
    }
    return order;
}

// The walk's controls with their places in the window, from the one at
// `first` on.
std::vector<std::pair<const QWidget*, QRect>>
FromFirst(const QWidget& window, std::vector<const QWidget*> order, std::size_t first) {
    std::rotate(order.begin(), order.begin() + std::ptrdiff_t(first), order.end());
    std::vector<std::pair<const QWidget*, QRect>> placed;
    for (const QWidget* w : order)
        placed.emplace_back(w, QRect(w->mapTo(&window, QPoint(0, 0)), w->size()));
    return placed;
}

void CheckTabOrder(const Dialog& dialog, std::vector<std::string>& problems) {
    QWidget* self = dialog.Widget();
    QWidget* start = QApplication::focusWidget();
    if (!start || start->window() != self) return;
    bool closed = false;
    const std::vector<const QWidget*> order = TabWalk(
        *self, 2 * dialog.Children().size() + 4,
        [self](QWidget* focus) -> const QWidget* { return ChildOfDialog(focus, self); }, &closed);
    if (order.empty()) return;
    if (!closed && order.size() > 1)
        problems.push_back("Tab does not come back to " + Describe(*order.front()));
    // The walk begins at the control the dialog's list of controls names first.
    std::size_t first = 0, firstRank = dialog.Children().size();
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::size_t rank = 0; rank < firstRank; ++rank)
            if (dialog.Children()[rank]->Widget() == order[i]) {
                first = i;
                firstRank = rank;
            }
    CheckReadingOrder(FromFirst(*self, order, first), problems);
}

// Words of Qt's and the font system's English texts that a German interface
// never shows; loanwords German uses as well stay out, and so do the words of
// font family names ("Condensed", "Light", "Black").
const std::set<QString>& EnglishWords() {
    static const std::set<QString> words = [] {
        std::set<QString> w;
        for (const char* e :
             {"Bold",       "Italic",    "Regular",    "Oblique", "Semibold", "SemiBold",
              "Cancel",     "Apply",     "Help",       "Close",   "Yes",      "Open",
              "Save",       "File",      "Files",      "Edit",    "View",     "Options",
              "Properties", "Settings",  "Print",      "Printer", "Page",     "Pages",
              "Size",       "Style",     "Font",       "Family",  "Effects",  "Strikeout",
              "Underline",  "Sample",    "Writing",    "Color",   "Colour",   "Custom",
              "Basic",      "Select",    "Add",        "Remove",  "Delete",   "Type",
              "Date",       "Modified",  "Back",       "Forward", "Look",     "Orientation",
              "Portrait",   "Landscape", "Paper",      "Source",  "Margins",  "Left",
              "Right",      "Bottom",    "Preview",    "Reset",   "Next",     "Previous",
              "Finish",     "Browse",    "Directory",  "Folder",  "Search",   "Find",
              "Replace",    "Undo",      "Redo",       "Cut",     "Copy",     "Paste",
              "Range",      "Current",   "Selection",  "Copies",  "Collate",  "Reverse",
              "Duplex",     "Quality",   "Resolution", "Unit",    "Units",    "Inches",
              "Points",     "Width",     "Height",     "Hide",    "Show",     "List",
              "Up",         "Down",      "New",        "Rename",  "Location", "Advanced",
              "General",    "the",       "and",        "with",    "from",     "of"})
            w.insert(QString::fromLatin1(e));
        return w;
    }();
    return words;
}

void CheckWords(const QString& text, const std::string& where, std::vector<std::string>& problems) {
    // The default button of the formula dialog names the edit field as its
    // texts always have.
    if (ShownText(text) == QString::fromUtf16(u"Enter in Edit einf\u00fcgen")) return;
    const QStringList words =
        ShownText(text).split(QRegularExpression(QStringLiteral("[^\\p{L}]+")), Qt::SkipEmptyParts);
    for (const QString& word : words)
        if (EnglishWords().count(word)) {
            problems.push_back("English word \"" + word.toStdString() + "\" in " + where);
            return;
        }
}

} // namespace

std::vector<std::string> DialogProblems(Dialog& dialog) {
    std::vector<std::string> problems;
    if (!dialog.Widget()) return problems;
    CheckGroupFrames(dialog, problems);
    CheckMnemonics(dialog, problems);
    CheckTabReach(dialog, problems);
    CheckTabOrder(dialog, problems);
    return problems;
}

std::vector<std::string> PageProblems(Dialog& dialog, int tabsId, int pages,
                                      const std::function<std::vector<std::string>()>& more) {
    std::vector<std::string> problems;
    Window* item = dialog.GetDlgItem(tabsId);
    auto* bar = item ? qobject_cast<QTabBar*>(item->Widget()) : nullptr;
    if (!bar) return {"no tab bar " + std::to_string(tabsId)};
    const int count = pages < 0 ? bar->count() : std::min(pages, bar->count());
    for (int page = 0; page < count; ++page) {
        const std::string name = "page \"" + ShownText(bar->tabText(page)).toStdString() + "\": ";
        if (!bar->isTabEnabled(page) || !bar->isTabVisible(page)) continue;
        const QPointF at(bar->tabRect(page).center());
        const QPointF global(bar->mapToGlobal(at.toPoint()));
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
        QApplication::processEvents();
        if (bar->currentIndex() != page) {
            problems.push_back(name + "not shown by a click on its tab");
            continue;
        }
        std::vector<std::string> found = LayoutProblems(*dialog.Widget());
        for (std::string& p : DialogProblems(dialog))
            found.push_back(std::move(p));
        if (more)
            for (std::string& p : more())
                found.push_back(std::move(p));
        for (const std::string& p : found)
            problems.push_back(name + p);
    }
    return problems;
}

std::vector<std::string> TabProblems(QWidget& window) {
    std::vector<std::string> problems;
    // The controls that take the keys by Tab; a widget that hands its keys to
    // another (a focus proxy) is that other one.
    // Radio buttons that exclude each other are one stop, as Tab reaches only
    // the chosen one: the first of them stands for all.
    std::vector<QWidget*> stops;
    std::map<const QWidget*, QWidget*> standsFor;
    std::map<const QObject*, QWidget*> firstOfGroup;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisible() || !w->isEnabled() || w->focusProxy() ||
            !(w->focusPolicy() & Qt::TabFocus) || IsInsideComposite(*w))
            continue;
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            const QObject* group = radio->group() && radio->group()->exclusive()
                                       ? static_cast<const QObject*>(radio->group())
                                   : radio->autoExclusive() ? radio->parent()
                                                            : nullptr;
            if (group) {
                auto [at, first] = firstOfGroup.emplace(group, w);
                standsFor[w] = at->second;
                if (!first) continue;
            }
        }
        stops.push_back(w);
    }
    if (stops.empty()) return problems;
    const auto stopOf = [&stops, &standsFor](QWidget* focus) -> const QWidget* {
        for (QWidget* w = focus; w; w = w->parentWidget()) {
            const auto group = standsFor.find(w);
            QWidget* stop = group != standsFor.end() ? group->second : w;
            if (std::find(stops.begin(), stops.end(), stop) != stops.end()) return stop;
        }
        return nullptr;
    };
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != &window || !stopOf(focus)) {
        problems.push_back("no control has the keys");
        return problems;
    }
    bool closed = false;
    const std::vector<const QWidget*> order =
        TabWalk(window, 2 * stops.size() + 4, stopOf, &closed);
    for (const QWidget* w : stops)
        if (std::find(order.begin(), order.end(), w) == order.end())
            problems.push_back("not reached by Tab: " + Describe(*w));
    if (!closed && order.size() > 1)
        problems.push_back("Tab does not come back to " + Describe(*order.front()));
    // Tab goes round: the walk is read from the control where it reads best,
    // as the person who begins there reads it.
    std::vector<std::string> best;
    for (std::size_t first = 0; first < order.size(); ++first) {
        std::vector<std::string> found;
        CheckReadingOrder(FromFirst(window, order, first), found);
        if (first == 0 || found.size() < best.size()) best = std::move(found);
        if (best.empty()) break;
    }
    problems.insert(problems.end(), best.begin(), best.end());
    return problems;
}

std::vector<std::string> SharedLetterProblems(const QWidget& window) {
    std::map<QChar, std::vector<QString>> users;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow() || IsInsideComposite(*w)) continue;
        QString text;
        if (auto* l = qobject_cast<const QLabel*>(w); l && l->textFormat() != Qt::RichText)
            text = l->text();
        else if (auto* b = qobject_cast<const QAbstractButton*>(w))
            text = b->text();
        else if (auto* g = qobject_cast<const QGroupBox*>(w))
            text = g->title();
        for (int i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != QLatin1Char('&')) continue;
            if (text[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            users[text[i + 1].toUpper()].push_back(text);
            break;
        }
    }
    std::vector<std::string> problems;
    for (const auto& [key, texts] : users) {
        if (texts.size() < 2) continue;
        std::string line = "mnemonic used twice:";
        for (const QString& t : texts)
            line += " \"" + t.toStdString() + "\"";
        problems.push_back(line);
    }
    return problems;
}

std::vector<std::string> ForeignWordProblems(const QWidget& window) {
    std::vector<std::string> problems;
    // The names of the installed fonts are the fonts' own ("Lato Semibold",
    // "Cantarell Extra Bold"): no interface translates them, so a list, box or
    // field that shows one is judged by its other entries only.
    const QStringList families = QFontDatabase::families();
    const std::set<QString> fontNames(families.begin(), families.end());
    const auto checkEntry = [&fontNames, &problems](const QString& text, const std::string& where) {
        if (!fontNames.count(text)) CheckWords(text, where, problems);
    };
    CheckWords(window.windowTitle(), "the title", problems);
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow()) continue;
        const std::string where = std::string(w->metaObject()->className());
        if (auto* l = qobject_cast<const QLabel*>(w)) CheckWords(l->text(), where, problems);
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            CheckWords(b->text(), where, problems);
        if (auto* g = qobject_cast<const QGroupBox*>(w)) CheckWords(g->title(), where, problems);
        if (auto* e = qobject_cast<const QLineEdit*>(w); e && e->isReadOnly())
            checkEntry(e->text(), where);
        if (auto* t = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                CheckWords(t->tabText(i), where, problems);
        if (auto* c = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                checkEntry(c->itemText(i), where);
        // A list shows its entries through its delegate, which may translate them.
        if (auto* v = qobject_cast<const QAbstractItemView*>(w); v && v->model()) {
            if (qobject_cast<const QComboBox*>(v->parentWidget())) continue;
            const auto* delegate = qobject_cast<const QStyledItemDelegate*>(v->itemDelegate());
            const QAbstractItemModel& m = *v->model();
            const int rows = std::min(m.rowCount(v->rootIndex()), 500);
            for (int r = 0; r < rows; ++r) {
                const QVariant value = m.data(m.index(r, 0, v->rootIndex()), Qt::DisplayRole);
                checkEntry(delegate ? delegate->displayText(value, QLocale()) : value.toString(),
                           where);
            }
        }
    }
    // One line for each word and kind of control.
    std::sort(problems.begin(), problems.end());
    problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
    return problems;
}

QString ShownText(const QString& text) {
    return WithoutMnemonics(text);
}

std::vector<std::string> LayoutProblems(const QWidget& window) {
    std::vector<std::string> problems;
    Check(window, problems);
    // A shown window's title bar, as wide as the window, holds its whole caption
    // (one longer than the screen allows is cut in any case).
    if (window.isWindow() && window.isVisible()) {
        const int need = WidthForCaption(window);
        const QScreen* screen = window.screen();
        const int most = screen ? screen->availableGeometry().width() * 9 / 10 : need;
        if (need > window.width() && need <= most)
            problems.push_back("title \"" + FromQString(window.windowTitle()) + "\" needs " +
                               std::to_string(need) + " pixels, window is " +
                               std::to_string(window.width()));
    }
    return problems;
}

bool IsCentredOver(const QWidget& window, const QWidget& owner, int tolerance) {
    const QPoint a = window.frameGeometry().center(), b = owner.frameGeometry().center();
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

bool FollowsAPullAtItsFrame(QWidget& window) {
    const QSize before = window.size();
    window.resize(before + QSize(60, 40));
    const bool followed = window.size() != before;
    window.resize(before);
    return followed;
}

std::string ScreenshotFolder() {
    if (const char* kept = std::getenv("VELQUO_TEST_SCREENSHOTS"); kept && *kept) {
        QDir().mkpath(QString::fromLocal8Bit(kept));
        return kept;
    }
    static QTemporaryDir dir;
    return dir.path().toStdString();
}

std::string SaveScreenshot(QWidget& window, const std::string& folder, const std::string& name) {
    const QString path =
        QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(name) + ".png");
    if (!window.grab().save(path, "PNG")) return {};
    return path.toStdString();
}

} // namespace win
