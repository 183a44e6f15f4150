// German style names and distinct mnemonics in Qt's own dialogs.
#include "platform/qt/qt_dialog_text.h"

#include "platform/qt/window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <set>
#include <vector>

namespace win {
namespace {

// The words of the style names fontconfig reports, one by one, so that a
// combination ("Bold Italic", "SemiBold Oblique") reads German as a whole. The
// upright style of normal weight is "Standard" and a slanted one "Kursiv"
// whatever the font calls them ("Book", "Oblique"), as German dialogs name them.
QString GermanStyleName(const QString& style) {
    static const std::pair<const char16_t*, const char16_t*> kWords[] = {
        {u"Regular", u"Standard"},
        {u"Normal", u"Standard"},
        {u"Book", u"Standard"},
        {u"Roman", u"Standard"},
        {u"Bold", u"Fett"},
        {u"Italic", u"Kursiv"},
        {u"Oblique", u"Kursiv"},
        {u"Light", u"Leicht"},
        {u"Thin", u"Dünn"},
        {u"Medium", u"Mittel"},
        {u"Black", u"Schwarz"},
        {u"Heavy", u"Schwer"},
        {u"Condensed", u"Schmal"},
        {u"Expanded", u"Breit"},
        {u"SemiBold", u"Halbfett"},
        {u"DemiBold", u"Halbfett"},
        {u"ExtraBold", u"Extrafett"},
        {u"ExtraLight", u"Extraleicht"},
        {u"UltraLight", u"Ultraleicht"},
        {u"Semibold", u"Halbfett"},
        {u"Extrabold", u"Extrafett"},
    };
    QStringList words = style.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : words)
        for (const auto& [english, german] : kWords)
            if (word == QString::fromUtf16(english)) {
                word = QString::fromUtf16(german);
                break;
            }
    return words.join(QLatin1Char(' '));
}

class GermanStyleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        return GermanStyleName(QStyledItemDelegate::displayText(value, locale));
    }
};

// The field above a list of the font dialog as a control of its own that Tab
// reaches: the field shows the list's choice, a typed letter moves the choice
// to the next entry that begins with it (as the list shows it), and the arrow
// and page keys move it as in the list.
class FieldOverList : public QObject {
public:
    FieldOverList(QLineEdit* field, QListView* list) : QObject(field), list_(list) {
        field->setFocusProxy(nullptr);
        field->setFocusPolicy(Qt::StrongFocus);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
            QCoreApplication::sendEvent(list_, &copy);
            return true;
        }
        default:
            break;
        }
        const QString text = key->text();
        if (text.size() != 1 || !text[0].isPrint() ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        const QAbstractItemModel* model = list_->model();
        if (!model) return true;
        const int rows = model->rowCount();
        const int current = list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
        const auto* delegate = qobject_cast<const QStyledItemDelegate*>(list_->itemDelegate());
        for (int step = 1; step <= rows; ++step) {
            const QModelIndex at = model->index((current + step) % rows, 0);
            const QVariant value = at.data(Qt::DisplayRole);
            const QString shown =
                delegate ? delegate->displayText(value, QLocale()) : value.toString();
            if (shown.startsWith(text, Qt::CaseInsensitive)) {
                list_->setCurrentIndex(at);
                break;
            }
        }
        return true;
    }

private:
    QListView* list_;
};

QChar MnemonicLetter(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// The text with its mnemonic on the first letter not yet taken; the text as it
// is when every letter is.
QString WithFreeMnemonic(const QString& text, std::set<QChar>& taken) {
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    for (int i = 0; i < plain.size(); ++i) {
        const QChar c = plain[i].toLower();
        if (!c.isLetter() || taken.count(c)) continue;
        taken.insert(c);
        return plain.left(i) + QLatin1Char('&') + plain.mid(i);
    }
    return text;
}

QString TextOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

void SetTextOf(QWidget* w, const QString& text) {
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
}

// A widget that is one control to the person though Qt builds it of several
// (a box with its field and list, a spin box with its field, a list with its
// viewport): the parts inside it are no Tab stops of their own.
bool IsCompositeControl(const QWidget& w) {
    return qobject_cast<const QComboBox*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w) ||
           qobject_cast<const QAbstractItemView*>(&w) || qobject_cast<const QTextEdit*>(&w) ||
           qobject_cast<const QPlainTextEdit*>(&w);
}

// The widget that takes the keys for `w`: the end of its chain of focus
// proxies (the field of a spin box, the bar of a tab widget), else `w`.
QWidget* KeyTaker(QWidget& w) {
    QWidget* taker = &w;
    while (taker->focusProxy())
        taker = taker->focusProxy();
    return taker;
}

// The widget Tab stops at for `w`, null when none: `w` takes the keys by Tab,
// itself or through a part of it. A widget that hands its keys to another
// control is no stop; that control is.
QWidget* TabStopOf(QWidget& w) {
    if (w.isWindow() || w.focusPolicy() == Qt::NoFocus) return nullptr;
    QWidget* taker = KeyTaker(w);
    if (taker != &w && !w.isAncestorOf(taker)) return nullptr;
    return (taker->focusPolicy() & Qt::TabFocus) == Qt::TabFocus ? taker : nullptr;
}

// The Tab stops inside `container` as a person reads them. Each child is a
// block: a control, or a group of controls whose own stops are read together
// before the next block. Blocks are read in rows from the top, left to right
// within a row; a block joins a row when its top or middle is level with the
// row's first block, so a column of groups beside a tall one follows it.
void AppendInReadingOrder(QWidget& container, const QWidget& window, std::vector<QWidget*>& out) {
    struct Block {
        QRect place;
        std::vector<QWidget*> stops;
    };
    std::vector<Block> blocks;
    for (QObject* child : container.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || !w->isVisibleTo(&window)) continue;
        Block block{QRect(w->mapTo(&window, QPoint(0, 0)), w->size()), {}};
        // The stop is the widget that takes the keys, so that Qt chains single
        // widgets and never a control together with the parts after it.
        if (QWidget* stop = TabStopOf(*w)) block.stops.push_back(stop);
        if (!IsCompositeControl(*w)) {
            std::vector<QWidget*> inner;
            AppendInReadingOrder(*w, window, inner);
            for (QWidget* stop : inner)
                if (std::find(block.stops.begin(), block.stops.end(), stop) == block.stops.end())
                    block.stops.push_back(stop);
        }
        if (!block.stops.empty()) blocks.push_back(std::move(block));
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.place.top() < b.place.top(); });
    for (std::size_t begin = 0; begin < blocks.size();) {
        const QRect first = blocks[begin].place;
        std::size_t end = begin + 1;
        while (end < blocks.size()) {
            const QRect next = blocks[end].place;
            const int slack = std::min(first.height(), next.height()) / 2 + 2;
            if (next.top() - first.top() >= slack &&
                std::abs(next.center().y() - first.center().y()) >= slack)
                break;
            ++end;
        }
        std::stable_sort(
            blocks.begin() + std::ptrdiff_t(begin), blocks.begin() + std::ptrdiff_t(end),
            [](const Block& a, const Block& b) { return a.place.left() < b.place.left(); });
        begin = end;
    }
    for (const Block& block : blocks)
        out.insert(out.end(), block.stops.begin(), block.stops.end());
}

// A dialog of Qt's own, not one of the program's.
bool IsQtDialog(const QWidget& w) {
    const auto* dialog = qobject_cast<const QDialog*>(&w);
    return dialog && dialog->isWindow() && !Window::FromExactWidget(dialog);
}

// Whether a dialog of Qt's gets Tab in reading order and boxes as wide as
// their entries: not a message box, whose default button starts with the
// keys, nor the file dialog, whose keys follow the desktop's file dialogs and
// whose folder box lists whole paths.
bool TakesReadingOrder(const QWidget& dialog) {
    return !qobject_cast<const QFileDialog*>(&dialog) && !qobject_cast<const QMessageBox*>(&dialog);
}

// Marks a dialog whose Tab order follows its parts as they come into view.
constexpr char kPrepared[] = "velquoPrepared";
constexpr char kReorderPending[] = "velquoReorderPending";

// Orders Tab once more when the dialog has settled, after a page, a group or
// an extension of it came into view.
void ReorderSoon(QWidget& dialog) {
    if (dialog.property(kReorderPending).toBool()) return;
    dialog.setProperty(kReorderPending, true);
    QTimer::singleShot(0, &dialog, [target = QPointer<QWidget>(&dialog)] {
        if (!target) return;
        target->setProperty(kReorderPending, false);
        if (target->isVisible()) SetReadingTabOrder(*target);
    });
}

class QtDialogPreparer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow()) {
            QWidget* window = widget->window();
            if (window && window->property(kPrepared).toBool()) ReorderSoon(*window);
            return false;
        }
        if (!IsQtDialog(*widget)) return false;
        if (auto* font = qobject_cast<QFontDialog*>(widget)) GermanizeFontDialog(*font);
        MakeMnemonicsDistinct(*widget);
        if (!TakesReadingOrder(*widget)) return false;
        WidenBoxesToTheirEntries(*widget);
        widget->setProperty(kPrepared, true);
        SetReadingTabOrder(*widget);
        return false;
    }
};

} // namespace

void PrepareQtDialogsWhenShown() {
    static QtDialogPreparer* preparer = nullptr;
    if (preparer || !qApp) return;
    preparer = new QtDialogPreparer(qApp);
    qApp->installEventFilter(preparer);
}

void SetReadingTabOrder(QWidget& window) {
    // A group that hands the keys to a part inside it (a button box to its
    // first button, a tab widget to its bar) holds a place of its own in Qt's
    // chain: once its parts are put in reading order, Tab would reach that part
    // a second time from there, or go round the buttons for ever. Its parts are
    // stops of their own instead.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        QWidget* proxy = w->focusProxy();
        if (!proxy || !w->isAncestorOf(proxy) || IsCompositeControl(*w)) continue;
        w->setFocusProxy(nullptr);
        w->setFocusPolicy(Qt::NoFocus);
    }
    std::vector<QWidget*> stops;
    AppendInReadingOrder(window, window, stops);
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void WidenBoxesToTheirEntries(QWidget& window) {
    for (QComboBox* box : window.findChildren<QComboBox*>()) {
        if (box->isEditable()) continue;
        const QFontMetrics fm(box->font());
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(box->itemText(i)));
        if (widest == 0) continue;
        QStyleOptionComboBox option;
        option.initFrom(box);
        const QSize need = box->style()->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                          QSize(widest, fm.height()), box);
        if (need.width() > box->minimumWidth()) box->setMinimumWidth(need.width());
    }
}

void MakeMnemonicsDistinct(QWidget& window) {
    std::set<QChar> taken;
    std::vector<QWidget*> clashing;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const QChar key = MnemonicLetter(TextOf(w));
        if (key.isNull()) continue;
        if (!taken.insert(key).second) clashing.push_back(w);
    }
    for (QWidget* w : clashing)
        SetTextOf(w, WithFreeMnemonic(TextOf(w), taken));
}

void GermanizeFontDialog(QFontDialog& dialog) {
    // Once per dialog: a second call would wrap the fields twice.
    constexpr char kGermanized[] = "velquoGermanized";
    if (dialog.property(kGermanized).toBool()) return;
    dialog.setProperty(kGermanized, true);
    // The lists are made family, style, size, and so are the fields above them.
    const QList<QListView*> lists = dialog.findChildren<QListView*>();
    const QList<QLineEdit*> fields = dialog.findChildren<QLineEdit*>();
    if (lists.size() >= 2) lists[1]->setItemDelegate(new GermanStyleDelegate(lists[1]));
    for (int i = 0; i < 2 && i < lists.size() && i < fields.size(); ++i)
        new FieldOverList(fields[i], lists[i]);
    if (fields.size() >= 2) {
        QLineEdit* style = fields[1];
        const auto translate = [style](const QString& text) {
            const QString german = GermanStyleName(text);
            if (german != text) style->setText(german);
        };
        QObject::connect(style, &QLineEdit::textChanged, style, translate);
        translate(style->text());
    }
    MakeMnemonicsDistinct(dialog);
}

} // namespace win
