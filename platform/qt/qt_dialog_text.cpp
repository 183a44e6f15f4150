// German style names and distinct mnemonics in Qt's own dialogs.
#include "platform/qt/qt_dialog_text.h"

#include "platform/qt/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontDialog>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QStyledItemDelegate>

#include <set>
#include <vector>

namespace win {
namespace {

// The words of the style names fontconfig reports, one by one, so that a
// combination ("Bold Italic", "SemiBold Oblique") reads German as a whole.
QString GermanStyleName(const QString& style) {
    static const std::pair<const char16_t*, const char16_t*> kWords[] = {
        {u"Regular", u"Standard"},
        {u"Normal", u"Normal"},
        {u"Book", u"Buch"},
        {u"Roman", u"Standard"},
        {u"Bold", u"Fett"},
        {u"Italic", u"Kursiv"},
        {u"Oblique", u"Schräg"},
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

class QtDialogPreparer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || Window::FromExactWidget(dialog)) return false;
        MakeMnemonicsDistinct(*dialog);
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
