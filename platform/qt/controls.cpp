// The standard controls: widgets, control messages and notifications.
#include "platform/qt/controls.h"

#include "platform/qt/dialog.h"
#include "platform/qt/mnemonic_p.h"
#include "platform/qt/qtext.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcutEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cstring>
#include <map>

namespace win {
namespace {

// Keys that leave an open drop-down list for the rest of the dialog: a box that
// opens its list when it gets the focus must not keep the keyboard. Tab closes
// the list and goes on to the next control, as in a closed box. An Alt letter
// or digit closes the list and goes to the dialog as the key of a mnemonic (a
// label's buddy, a button): while the list is open Qt matches no shortcut of
// the dialog, and the letter would stay in the list.
class KeysLeavingList : public QObject {
public:
    // The combo box is the filter's QObject parent, so it deletes the filter and combo_ stays
    // valid as long as the filter lives.
    explicit KeysLeavingList(QComboBox* combo) : QObject(combo), combo_(combo) {}

protected:
    // Watches the key presses of the open list. A key that leaves the list is swallowed here, the
    // list is closed and a copy of the key is posted to its new receiver; other events take their
    // normal way.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        QObject* next = nullptr;
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            next = combo_;
        else if (IsMnemonicKey(*key))
            // Posted, not sent: a key press that did not come from the window
            // system is matched against the shortcuts first, once the list has
            // gone. The dialog, not the box, so that a letter that is no
            // mnemonic does not pick an entry.
            next = combo_->window();
        if (!next) return QObject::eventFilter(watched, event);
        // The list has to be closed before the copy arrives. Posting guarantees that, because the
        // copy is delivered only when the event loop runs again; it must be on the heap, as Qt
        // deletes posted events.
        combo_->hidePopup();
        QApplication::postEvent(
            next, new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers(), key->text()));
        return true;
    }

private:
    // Alt with a letter or digit and no Ctrl; Alt+Up/Down stay the list's own.
    static bool IsMnemonicKey(const QKeyEvent& key) {
        // Ctrl together with Alt is left out because AltGr arrives that way on Windows, and its
        // characters are typed text and no mnemonics.
        const Qt::KeyboardModifiers mods = key.modifiers();
        if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        // Keys such as Alt+Up carry no letter or digit in their text, so they fail this test and
        // remain with the list.
        const QString text = key.text();
        return !text.isEmpty() && text.at(0).isLetterOrNumber();
    }

    QComboBox* combo_;
};

// A static inside the function is built on first use, so classes may be registered from static
// initialisers in other files regardless of their order.
std::map<std::string, Control::Factory>& Factories() {
    static std::map<std::string, Control::Factory> factories;
    return factories;
}

// The control object of exactly this widget (not of an ancestor), or null.
template <class T> T* Owner(const QWidget* w) {
    // The signal handlers below look their control up through this at the time of the signal and
    // do nothing on null, so they need not hold a pointer to the control object.
    return dynamic_cast<T*>(Window::FromExactWidget(w));
}

// A null text argument counts as an empty string, so the message handlers can pass the result on
// without a check.
const char* TextArg(LPARAM l) {
    return l ? reinterpret_cast<const char*>(l) : "";
}

// Copies a text into a caller's buffer that the message protocol assumes large
// enough (LB_GETTEXT, CB_GETLBTEXT); returns the length.
LRESULT CopyOut(const std::string& text, LPARAM buffer) {
    // Without a buffer only the length is reported. With one, size() + 1 bytes are written, so the
    // buffer must have room for the terminator that the returned length leaves out.
    if (!buffer) return static_cast<LRESULT>(text.size());
    std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
}

// Lower-case comparison on Windows-1252 text, as the list boxes sort and search.
std::string Folded(std::string_view s) {
    // The result is meant for comparing only. Sorting compares its bytes, not the alphabet of a
    // language.
    return FromQString(ToQString(s).toCaseFolded());
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // An empty prefix matches every text. A prefix longer than the text never matches: "Ab"
    // against "abc" compares "ab" with "abc".
    const std::string t = Folded(text), p = Folded(prefix);
    return t.compare(0, p.size(), p) == 0;
}

// The search order of LB_FINDSTRING: after `startAfter`, wrapping round.
template <class Get, class Match> int FindFrom(int count, int startAfter, Get get, Match match) {
    if (count <= 0) return LB_ERR;
    // A start outside the list means a search from the top. With 4 entries and startAfter 2 the
    // order is 3, 0, 1, 2, so the start entry itself is tried last; with -1 it is 0, 1, 2, 3.
    // Since k starts at 1, start + k is never negative.
    const int start = (startAfter < -1 || startAfter >= count) ? -1 : startAfter;
    for (int k = 1; k <= count; ++k) {
        const int i = (start + k) % count;
        if (match(get(i))) return i;
    }
    return LB_ERR;
}

// A button that Alt with its letter clicks at once, as the keys come: Qt's own
// shortcut click comes a tenth of a second later, so a Return typed right after
// it would act first (close the dialog with a box still unticked, or before the
// button's own command ran).
template <class Base> class ClickAtOnceWidget : public Base {
public:
    using Base::Base;

protected:
    // A disabled button or a letter shared by several widgets is left to Qt, which does not click
    // in the shared case but moves the focus between the candidates.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Shortcut && this->isEnabled() &&
            !static_cast<QShortcutEvent*>(e)->isAmbiguous()) {
            // The focus moves before the click, so the control that loses it can report its focus
            // change before the button's command runs.
            if (this->focusPolicy() != Qt::NoFocus) this->setFocus(Qt::ShortcutFocusReason);
            this->click();
            return true;
        }
        return Base::event(e);
    }
};

// Check box and radio button widgets whose click follows the auto style.
template <class Base> class CheckWidget : public ClickAtOnceWidget<Base> {
public:
    using ClickAtOnceWidget<Base>::ClickAtOnceWidget;
    // Replaces the toggling when a click must change more than this one widget; the radio button
    // uses it to clear the rest of its group.
    std::function<void()> onClickState; // null: Qt's own toggling
    // False for the styles without AUTO: a click then leaves the mark alone but is still reported,
    // and the program sets the new state itself.
    bool autoCheck = true;

protected:
    // Qt calls this during a click before it emits clicked, so the parent already finds the new
    // state when BN_CLICKED reaches it.
    void nextCheckState() override {
        if (!autoCheck) return;
        if (onClickState)
            onClickState();
        else
            Base::nextCheckState();
    }
};

} // namespace

// ---------------------------------------------------------------------------

Control::Control(Window* parent, int id, ControlKind kind) : Window(parent, id), kind_(kind) {
    // Assigned, not added: this sets the starting style for every kind, and the derived
    // constructors add their own bits afterwards.
    Attr().style = WS_CHILD | WS_VISIBLE;
}

void Control::RegisterClass(const std::string& className, Factory factory) {
    // Registering a name again replaces its earlier factory. Names are compared exactly, including
    // case.
    Factories()[className] = std::move(factory);
}

// Creates the control object only; its widget comes later from MakeWidget. Until then the setters
// mostly store their values in the object, while list entries have nowhere to go and are refused.
Control* Control::Make(ControlKind kind, Window* parent, int id, const std::string& className) {
    switch (kind) {
    case ControlKind::Static:
        return new Static(parent, id);
    case ControlKind::Edit:
        return new Edit(parent, id);
    case ControlKind::Button:
        return new Button(parent, id);
    case ControlKind::CheckBox:
        return new CheckBox(parent, id);
    case ControlKind::RadioButton:
        return new RadioButton(parent, id);
    case ControlKind::GroupBox:
        return new GroupBox(parent, id);
    case ControlKind::ListBox:
        return new ListBox(parent, id);
    case ControlKind::ComboBox:
        return new ComboBox(parent, id);
    case ControlKind::ScrollBar:
        return new ScrollBar(parent, id);
    case ControlKind::Custom: {
        auto it = Factories().find(className);
        // A class name nobody registered gives null, so callers must check the result for custom
        // controls.
        return it == Factories().end() ? nullptr : it->second(parent, id);
    }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Static text and group box.

namespace {

// A one-line edit reached from the keyboard (Tab, Shift+Tab or a label's
// mnemonic) has all its text selected, so that typing replaces the value.
// Qt keeps a selection the edit already had; the dialog manager replaces it.
class DialogLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // The base class runs first so that selectAll has the last word. Focus gained by a mouse click
    // is not in the list, so the click can place the cursor.
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
            e->reason() == Qt::ShortcutFocusReason)
            selectAll();
    }
};

// A multi-line edit of a dialog: without ES_WANTRETURN the Return key is the
// dialog's (its default button), as in a dialog's edit of one line; Ctrl+Return
// still breaks the line.
class DialogTextEdit : public QPlainTextEdit {
public:
    DialogTextEdit(QWidget* parent, bool wantReturn)
        : QPlainTextEdit(parent), wantReturn_(wantReturn) {}

protected:
    // Only Return and Enter are treated specially, and only without wantReturn_; every other key
    // keeps Qt's behaviour.
    void keyPressEvent(QKeyEvent* e) override {
        // Enter on the number pad carries KeypadModifier, so it has to count as a plain key as
        // well.
        const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
        if (!wantReturn_ && plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            // An ignored key event travels on to the parent widget, which is how the dialog gets
            // to press its default button.
            e->ignore();
            return;
        }
        if (!wantReturn_ && e->modifiers() == Qt::ControlModifier &&
            (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            // In a read-only edit the key is still used up, so Ctrl+Return neither changes the
            // text nor reaches the dialog.
            if (!isReadOnly()) insertPlainText(QStringLiteral("\n"));
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }

private:
    bool wantReturn_;
};

// A label whose mnemonic also selects the text of its edit when that edit has
// the focus already (no focus change, so the edit itself is not told).
class MnemonicLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    bool event(QEvent* e) override {
        // QLabel moves the focus to the buddy first. Afterwards hasFocus() holds for an edit just
        // reached as well as for one that had the focus before; other buddies, such as a
        // multi-line edit, fail the cast and keep their selection.
        const bool done = QLabel::event(e);
        if (e->type() == QEvent::Shortcut)
            if (auto* edit = dynamic_cast<DialogLineEdit*>(buddy()); edit && edit->hasFocus())
                edit->selectAll();
        return done;
    }
};

// A group frame as dialog templates place their controls in it: the frame line
// runs through the middle of the title, which interrupts it. Styles that put
// the whole title above the frame move the line down by half a text line, onto
// the first row of controls the template put under the title.
class DialogGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    // The order of drawing matters: first the frame, then a patch of background over its top line,
    // then the title on that patch.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFontMetrics fm(font());
        // The frame is drawn here: a style's own group frame keeps its line
        // below the title.
        const QRectF line = QRectF(rect()).adjusted(
            0.5, title().isEmpty() ? 0.5 : fm.height() / 2 + 0.5, -0.5, -0.5);
        // The half pixels in the rectangle above put the one-pixel pen on pixel centres, so the
        // antialiased line stays sharp. With a font height of 16 the top line lies at 8.5, the
        // middle of the title.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(palette().color(QPalette::Mid));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(line, 2, 2);
        if (title().isEmpty()) return;
        // The title starts one average character in and gets one more character of width, shared
        // between its two sides as a gap. With an indent of 6, a title 40 wide and a box 50 wide,
        // the patch is min(38, 46) = 38 wide, so it stays clear of the right corner.
        const int indent = fm.averageCharWidth();
        const QRect text(indent, 0,
                         std::min(width() - 2 * indent, fm.horizontalAdvance(title()) + indent),
                         fm.height());
        // Erases the frame line behind the title; without it the line would run through the
        // letters.
        p.fillRect(text, palette().brush(backgroundRole()));
        style()->drawItemText(&p, text, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic,
                              palette(), isEnabled(), title(), QPalette::WindowText);
    }
};

} // namespace

Static::Static(Window* parent, int id) : Control(parent, id, ControlKind::Static) {}

QWidget* Static::MakeWidget(QWidget* parentWidget) {
    auto* label = new MnemonicLabel(parentWidget);
    // The low two bits of the style hold the alignment; a value other than centre or right is
    // shown left-aligned.
    const uint32_t align = GetStyle() & 3;
    label->setAlignment((align == SS_CENTER  ? Qt::AlignHCenter
                         : align == SS_RIGHT ? Qt::AlignRight
                                             : Qt::AlignLeft) |
                        Qt::AlignTop);
    // Text wraps only when the control has a height to wrap into, and right-aligned text stays on
    // one line.
    label->setWordWrap(align != SS_RIGHT && Attr().h > 0);
    // Keeps Qt from taking a text with tags in it for HTML.
    label->setTextFormat(Qt::PlainText);
    // The label starts without a buddy, since the control it belongs to may not exist yet;
    // UpdateMnemonic links the two and sets the text again.
    label->setText(DisplayedText(Attr().text, false));
    return label;
}

QString Static::DisplayedText(const std::string& text, bool withBuddy) const {
    // A label with a buddy lets Qt draw the mnemonic; without one Qt would show
    // every "&", so the text is shown as the dialog manager would draw it.
    if ((GetStyle() & SS_NOPREFIX) || withBuddy) return ToQString(text);
    // "&Name" is shown as "Name" here, while with a buddy it goes to Qt unchanged and the N is
    // underlined. UpdateMnemonic gives SS_NOPREFIX texts no buddy, so their "&" stays visible.
    return WithoutMnemonics(ToQString(text));
}

void Static::SetWindowText(std::string_view text) {
    // Has to be stored first, as UpdateMnemonic reads the text from there. Without a widget
    // nothing more is needed, because MakeWidget starts from the same place.
    Attr().text = std::string(text);
    if (!qobject_cast<QLabel*>(Widget())) return;
    UpdateMnemonic();
    if (auto* dialog = dynamic_cast<Dialog*>(Parent()); dialog && dialog->IsWindowVisible())
        dialog->FitStaticText(*this);
}

std::string Static::GetWindowText() const {
    // Read from the attributes and not from the label, whose text may have lost its "&".
    return Attr().text;
}

// Finds the control that the label's mnemonic leads to and redraws the text to match. It depends
// on the siblings and their widgets, so it has to run again once the controls after the label have
// been created.
void Static::UpdateMnemonic() {
    auto* l = qobject_cast<QLabel*>(Widget());
    if (!l) return;
    Window* buddy = nullptr;
    if (!(GetStyle() & SS_NOPREFIX) && MnemonicOf(Attr().text) && Parent()) {
        // The control after the label in creation (tab) order takes the focus;
        // texts and group frames between them cannot take it and are passed by.
        const auto& sibs = Parent()->Children();
        auto next = std::find(sibs.begin(), sibs.end(), this);
        if (next != sibs.end()) ++next;
        // A child window that is no Control counts as able to take the focus and ends the search.
        const auto takesNoFocus = [](const Window* w) {
            auto* c = dynamic_cast<const Control*>(w);
            return c && (c->Kind() == ControlKind::Static || c->Kind() == ControlKind::GroupBox);
        };
        while (next != sibs.end() && takesNoFocus(*next))
            ++next;
        // For the children label, group box, edit the buddy is the edit. The search stops at the
        // first candidate: if that has no widget, the label gets no buddy rather than a later,
        // unrelated one.
        if (next != sibs.end() && (*next)->Widget()) buddy = *next;
    }
    // Null also removes a buddy set earlier, for instance when the new text has no mnemonic any
    // more.
    l->setBuddy(buddy ? buddy->Widget() : nullptr);
    l->setText(DisplayedText(Attr().text, buddy != nullptr));
}

GroupBox::GroupBox(Window* parent, int id) : Control(parent, id, ControlKind::GroupBox) {}

QWidget* GroupBox::MakeWidget(QWidget* parentWidget) {
    auto* box = new DialogGroupBox(ToQString(Attr().text), parentWidget);
    // The frame may cover the controls placed inside it, so mouse events must pass through to what
    // lies beneath.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

void GroupBox::SetWindowText(std::string_view text) {
    Attr().text = std::string(text);
    if (auto* b = qobject_cast<QGroupBox*>(Widget())) b->setTitle(ToQString(text));
}

std::string GroupBox::GetWindowText() const {
    if (auto* b = qobject_cast<QGroupBox*>(Widget())) return FromQString(b->title());
    return Attr().text;
}

// ---------------------------------------------------------------------------
// Edit.

Edit::Edit(Window* parent, int id) : Control(parent, id, ControlKind::Edit) {
    Attr().style |= WS_TABSTOP;
}

// ES_MULTILINE decides in MakeWidget which of the two widget kinds an edit has. At most one of
// LineEdit() and TextEdit() is therefore non-null, and both are null before creation; the methods
// below branch on this.
QLineEdit* Edit::LineEdit() const {
    return qobject_cast<QLineEdit*>(Widget());
}
QPlainTextEdit* Edit::TextEdit() const {
    return qobject_cast<QPlainTextEdit*>(Widget());
}

// In both branches the initial text is set before the signals are connected, so creating the
// control sends no EN_CHANGE and leaves modified_ alone.
QWidget* Edit::MakeWidget(QWidget* parentWidget) {
    const uint32_t style = GetStyle();
    QWidget* w = nullptr;
    if (style & ES_MULTILINE) {
        auto* te = new DialogTextEdit(parentWidget, (style & ES_WANTRETURN) != 0);
        te->setLineWrapMode((style & (ES_AUTOHSCROLL | WS_HSCROLL)) ? QPlainTextEdit::NoWrap
                                                                    : QPlainTextEdit::WidgetWidth);
        te->setReadOnly(style & ES_READONLY);
        // Lets Tab move on to the next control of the dialog instead of entering a tab character.
        te->setTabChangesFocus(true);
        QString t = ToQString(Attr().text);
        // The widget works with single line feeds, the program with CR LF. GetWindowText converts
        // back.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        te->setPlainText(t);
        // This signal comes for the program's own changes too, so SetWindowText has to clear
        // modified_ after setting the text.
        QObject::connect(te, &QPlainTextEdit::textChanged, te, [te] {
            if (auto* self = Owner<Edit>(te)) {
                self->modified_ = true;
                self->NotifyParent(EN_CHANGE);
            }
        });
        w = te;
    } else {
        auto* le = new DialogLineEdit(parentWidget);
        const uint32_t align = style & 3;
        le->setAlignment(align == ES_CENTER  ? Qt::AlignHCenter
                         : align == ES_RIGHT ? Qt::AlignRight
                                             : Qt::AlignLeft);
        le->setReadOnly(style & ES_READONLY);
        if (style & ES_PASSWORD) le->setEchoMode(QLineEdit::Password);
        // With no limit set, Qt's own maximum of 32767 characters stays in force. The limit is
        // applied before the text, so a longer initial text is cut.
        if (limit_ > 0) le->setMaxLength(limit_);
        le->setText(ToQString(Attr().text));
        le->setFrame(true);
        QObject::connect(le, &QLineEdit::textChanged, le, [le] {
            if (auto* self = Owner<Edit>(le)) self->NotifyParent(EN_CHANGE);
        });
        // setText does not emit textEdited, so a text set by the program does not count as the
        // user's change, although EN_CHANGE is still sent for it.
        QObject::connect(le, &QLineEdit::textEdited, le, [le] {
            if (auto* self = Owner<Edit>(le)) self->modified_ = true;
        });
        w = le;
    }
    return w;
}

void Edit::SetWindowText(std::string_view text) {
    Attr().text = std::string(text);
    if (QLineEdit* le = LineEdit())
        le->setText(ToQString(text));
    else if (QPlainTextEdit* te = TextEdit()) {
        QString t = ToQString(text);
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        te->setPlainText(t);
    }
    // Must stay last: in a multi-line edit the assignment above has just set the flag through
    // textChanged.
    modified_ = false;
}

// The widget is the source once it exists; the stored text is not updated while the user types and
// serves only before creation.
std::string Edit::GetWindowText() const {
    if (QLineEdit* le = LineEdit()) return FromQString(le->text());
    if (QPlainTextEdit* te = TextEdit()) {
        QString t = te->toPlainText();
        // "a", line feed, "b" has three characters in the widget and is returned with four.
        t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return FromQString(t);
    }
    return Attr().text;
}

// A negative or too large end means the end of the text, so 0 and -1 select everything. Positions
// are those of the widget's text, in which a line break is one character.
void Edit::SetSelection(int start, int end) {
    if (QLineEdit* le = LineEdit()) {
        const int n = static_cast<int>(le->text().size());
        if (start < 0) {
            le->deselect();
            return;
        }
        const int s = std::min(start, n);
        const int e = (end < 0 || end > n) ? n : end;
        // Qt wants a start and a length: with 5 characters, start 2 and end -1 become
        // setSelection(2, 3).
        le->setSelection(s, e - s);
    } else if (QPlainTextEdit* te = TextEdit()) {
        QTextCursor c = te->textCursor();
        const int n = static_cast<int>(te->toPlainText().size());
        c.setPosition(std::clamp(start, 0, n));
        c.setPosition((end < 0 || end > n) ? n : end, QTextCursor::KeepAnchor);
        // textCursor() returns a copy. The first setPosition places the anchor, the second extends
        // the selection from it, and none of it shows until the cursor is handed back here.
        te->setTextCursor(c);
    }
}

// Without a selection both values are the cursor position, so start == end means nothing is
// selected; without a widget both are 0.
void Edit::GetSelection(int& start, int& end) const {
    start = end = 0;
    if (QLineEdit* le = LineEdit()) {
        if (le->hasSelectedText()) {
            start = le->selectionStart();
            end = le->selectionEnd();
        } else
            start = end = le->cursorPosition();
    } else if (QPlainTextEdit* te = TextEdit()) {
        const QTextCursor c = te->textCursor();
        start = c.selectionStart();
        end = c.selectionEnd();
    }
}

// Both widgets delete the selected text before they insert, so this replaces the selection; an
// empty text just deletes it, which WM_CLEAR relies on.
void Edit::Insert(std::string_view text) {
    if (QLineEdit* le = LineEdit())
        le->insert(ToQString(text));
    else if (QPlainTextEdit* te = TextEdit())
        te->insertPlainText(ToQString(text));
    modified_ = true;
}

bool Edit::IsModified() const {
    return modified_;
}
void Edit::SetModified(bool modified) {
    modified_ = modified;
}

void Edit::SetReadOnly(bool readOnly) {
    // Kept in the style as well, because MakeWidget reads ES_READONLY when the widget is created
    // later.
    if (readOnly)
        Attr().style |= ES_READONLY;
    else
        Attr().style &= ~ES_READONLY;
    if (QLineEdit* le = LineEdit()) le->setReadOnly(readOnly);
    if (QPlainTextEdit* te = TextEdit()) te->setReadOnly(readOnly);
}

void Edit::LimitText(int maxChars) {
    // Remembered for MakeWidget in case the widget does not exist yet. Zero or less lifts the
    // limit, back to Qt's default of 32767.
    limit_ = maxChars;
    if (QLineEdit* le = LineEdit()) le->setMaxLength(maxChars > 0 ? maxChars : 32767);
}

void Edit::FocusChanged(bool gained) {
    NotifyParent(gained ? EN_SETFOCUS : EN_KILLFOCUS);
}

LRESULT Edit::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case EM_GETSEL: {
        int s = 0, e = 0;
        GetSelection(s, e);
        // Both pointers are optional. The result also carries both positions packed together, so a
        // selection from 2 to 5 returns 0x00050002.
        if (wParam) *reinterpret_cast<uint32_t*>(wParam) = static_cast<uint32_t>(s);
        if (lParam) *reinterpret_cast<uint32_t*>(lParam) = static_cast<uint32_t>(e);
        return MAKELPARAM(static_cast<uint32_t>(s), static_cast<uint32_t>(e));
    }
    case EM_SETSEL:
        // Going through intptr_t turns an all-ones wParam back into -1, which SetSelection needs
        // for its special cases.
        SetSelection(static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
        return 0;
    case WM_GETDLGCODE:
        // A multi-line edit takes Enter as a line break instead of the dialog's default button.
        return IsMultiline() && wParam == VK_RETURN ? DLGC_WANTALLKEYS : 0;
    case EM_GETMODIFY:
        return IsModified() ? 1 : 0;
    case EM_SETMODIFY:
        SetModified(wParam != 0);
        return 0;
    case EM_REPLACESEL:
        Insert(TextArg(lParam));
        return 0;
    case EM_LIMITTEXT:
        LimitText(static_cast<int>(wParam));
        return 0;
    case EM_SETREADONLY:
        SetReadOnly(wParam != 0);
        return 1;
    case EM_GETLINECOUNT:
        if (QPlainTextEdit* te = TextEdit()) return te->document()->blockCount();
        return 1;
    case EM_GETRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = GetClientRect();
        return 0;
    case EM_CANUNDO:
        if (QLineEdit* le = LineEdit()) return le->isUndoAvailable() ? 1 : 0;
        return 0;
    case EM_UNDO:
    case WM_UNDO:
        if (QLineEdit* le = LineEdit())
            le->undo();
        else if (QPlainTextEdit* te = TextEdit())
            te->undo();
        return 1;
    case WM_CUT:
        if (QLineEdit* le = LineEdit())
            le->cut();
        else if (QPlainTextEdit* te = TextEdit())
            te->cut();
        return 0;
    case WM_COPY:
        if (QLineEdit* le = LineEdit())
            le->copy();
        else if (QPlainTextEdit* te = TextEdit())
            te->copy();
        return 0;
    case WM_PASTE:
        if (QLineEdit* le = LineEdit())
            le->paste();
        else if (QPlainTextEdit* te = TextEdit())
            te->paste();
        return 0;
    case WM_CLEAR:
        Insert("");
        return 0;
    default:
        return Control::DefWindowProc(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Buttons.

Button::Button(Window* parent, int id) : Button(parent, id, ControlKind::Button) {}

Button::Button(Window* parent, int id, ControlKind kind) : Control(parent, id, kind) {
    Attr().style |= WS_TABSTOP;
}

QAbstractButton* Button::AbstractButton() const {
    return qobject_cast<QAbstractButton*>(Widget());
}

QWidget* Button::MakeWidget(QWidget* parentWidget) {
    QPushButton* b = new ClickAtOnceWidget<QPushButton>(ToQString(Attr().text), parentWidget);
    b->setDefault((GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    // Qt would otherwise make whichever push button has the focus the default one; here the
    // default follows BS_DEFPUSHBUTTON alone.
    b->setAutoDefault(false);
    // The signal comes for the mouse, the keyboard, a mnemonic and Click() alike, so all of them
    // reach the parent as the same BN_CLICKED.
    QObject::connect(b, &QPushButton::clicked, b, [b] {
        if (auto* self = Owner<Button>(b)) self->NotifyParent(BN_CLICKED);
    });
    return b;
}

// The widget's flag counts once there is a widget; before that the style tells what it will be.
bool Button::IsDefault() const {
    if (auto* b = qobject_cast<QPushButton*>(Widget())) return b->isDefault();
    return (GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

void Button::SetWindowText(std::string_view text) {
    Attr().text = std::string(text);
    if (QAbstractButton* b = AbstractButton()) b->setText(ToQString(text));
}

std::string Button::GetWindowText() const {
    if (QAbstractButton* b = AbstractButton()) return FromQString(b->text());
    return Attr().text;
}

// Acts like the user's click, including the change of a check mark and BN_CLICKED. A disabled
// button or one without a widget does nothing.
void Button::Click() {
    if (QAbstractButton* b = AbstractButton()) {
        if (b->isEnabled()) b->click();
    }
}

LRESULT Button::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case BM_CLICK:
        Click();
        return 0;
    case BM_SETSTATE:
        // Only shows the button as pressed and remembers it for BM_GETSTATE; no click is sent.
        pressed_ = wParam != 0;
        if (QAbstractButton* b = AbstractButton()) b->setDown(pressed_);
        return 0;
    case BM_GETSTATE:
        return pressed_ ? BST_PUSHED : 0;
    case BM_SETSTYLE:
        // Swaps the type bits and keeps all other style bits. Check boxes and radio buttons fail
        // the cast below, as they have no default state.
        SetStyle((GetStyle() & ~BS_TYPEMASK) | (static_cast<uint32_t>(wParam) & BS_TYPEMASK));
        if (auto* b = qobject_cast<QPushButton*>(Widget()))
            b->setDefault((wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return 0;
    default:
        return Control::DefWindowProc(msg, wParam, lParam);
    }
}

CheckBox::CheckBox(Window* parent, int id) : CheckBox(parent, id, ControlKind::CheckBox) {}
CheckBox::CheckBox(Window* parent, int id, ControlKind kind) : Button(parent, id, kind) {
    // Type 0 means a plain push button, so a check box without a type gets the automatic one. The
    // test on kind leaves radio buttons out: with BS_AUTOCHECKBOX set here, the RadioButton
    // constructor would no longer find 0 and would not set its own type.
    if (kind == ControlKind::CheckBox && (GetStyle() & BS_TYPEMASK) == 0)
        SetStyle(GetStyle() | BS_AUTOCHECKBOX);
}

// Tells whether a click changes the mark by itself or leaves that to the program.
bool CheckBox::IsAuto() const {
    const uint32_t t = GetStyle() & BS_TYPEMASK;
    return t == BS_AUTOCHECKBOX || t == BS_AUTO3STATE || t == BS_AUTORADIOBUTTON;
}

QWidget* CheckBox::MakeWidget(QWidget* parentWidget) {
    auto* b = new CheckWidget<QCheckBox>(ToQString(Attr().text), parentWidget);
    const uint32_t t = GetStyle() & BS_TYPEMASK;
    b->setTristate(t == BS_3STATE || t == BS_AUTO3STATE);
    b->autoCheck = IsAuto();
    // Takes over a state that SetCheck stored before the widget existed.
    b->setCheckState(pendingState_ == BST_CHECKED         ? Qt::Checked
                     : pendingState_ == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                          : Qt::Unchecked);
    // Connected to clicked and not to a state signal, so SetCheck changes the mark without
    // notifying the parent.
    QObject::connect(b, &QAbstractButton::clicked, b, [b] {
        if (auto* self = Owner<CheckBox>(b)) self->NotifyParent(BN_CLICKED);
    });
    return b;
}

uint32_t CheckBox::GetCheck() const {
    if (auto* cb = qobject_cast<QCheckBox*>(Widget())) {
        switch (cb->checkState()) {
        case Qt::Checked:
            return BST_CHECKED;
        case Qt::PartiallyChecked:
            return BST_INDETERMINATE;
        default:
            return BST_UNCHECKED;
        }
    }
    // Reached for radio buttons, which know only checked and unchecked. The stored state is used
    // only while there is no widget, as the user's clicks do not update it.
    if (QAbstractButton* b = AbstractButton()) return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    return pendingState_;
}

void CheckBox::SetCheck(uint32_t state) {
    pendingState_ = state;
    if (auto* cb = qobject_cast<QCheckBox*>(Widget())) {
        cb->setCheckState(state == BST_CHECKED         ? Qt::Checked
                          : state == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                       : Qt::Unchecked);
    } else if (QAbstractButton* b = AbstractButton()) {
        // A radio button has no third state, so BST_INDETERMINATE leaves it unchecked.
        b->setChecked(state == BST_CHECKED);
    }
}

// Goes from unchecked to checked and back, with the indeterminate state between checked and
// unchecked for the three-state types. No BN_CLICKED is sent.
void CheckBox::Toggle() {
    const uint32_t t = GetStyle() & BS_TYPEMASK;
    const bool three = t == BS_3STATE || t == BS_AUTO3STATE;
    const uint32_t s = GetCheck();
    SetCheck(s == BST_UNCHECKED            ? BST_CHECKED
             : (s == BST_CHECKED && three) ? BST_INDETERMINATE
                                           : BST_UNCHECKED);
}

LRESULT CheckBox::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case BM_GETCHECK:
        return GetCheck();
    case BM_SETCHECK:
        SetCheck(static_cast<uint32_t>(wParam));
        return 0;
    default:
        return Button::DefWindowProc(msg, wParam, lParam);
    }
}

RadioButton::RadioButton(Window* parent, int id) : CheckBox(parent, id, ControlKind::RadioButton) {
    if ((GetStyle() & BS_TYPEMASK) == 0) SetStyle(GetStyle() | BS_AUTORADIOBUTTON);
}

QWidget* RadioButton::MakeWidget(QWidget* parentWidget) {
    auto* b = new CheckWidget<QRadioButton>(ToQString(Attr().text), parentWidget);
    // Qt's exclusion would cover all radio buttons of the parent widget regardless of WS_GROUP. It
    // also refuses to uncheck the checked button, which SetCheck(BST_UNCHECKED) has to be able to
    // do; CheckInGroup does the work instead.
    b->setAutoExclusive(false);
    b->autoCheck = IsAuto();
    b->setChecked(pendingState_ == BST_CHECKED);
    // Runs inside nextCheckState, so the whole group is up to date before the clicked signal below
    // notifies the parent.
    b->onClickState = [b] {
        if (auto* self = Owner<RadioButton>(b)) self->CheckInGroup();
    };
    QObject::connect(b, &QAbstractButton::clicked, b, [b] {
        if (auto* self = Owner<RadioButton>(b)) self->NotifyParent(BN_CLICKED);
    });
    return b;
}

// Checks this button and clears the other radio buttons of its group. A group runs from a sibling
// with WS_GROUP up to the next one that has it, in the order of the parent's children.
void RadioButton::CheckInGroup() {
    SetCheck(BST_CHECKED);
    Window* parent = Parent();
    if (!parent) return;
    const auto& sibs = parent->Children();
    const auto self = std::find(sibs.begin(), sibs.end(), this);
    if (self == sibs.end()) return;
    auto first = self;
    // Goes back to the start of the group, or to the first child when no sibling before has
    // WS_GROUP. If this button carries the style itself, the walk ends at once.
    while (first != sibs.begin() && !((*first)->GetStyle() & WS_GROUP))
        --first;
    for (auto it = first; it != sibs.end(); ++it) {
        // With A (WS_GROUP), B, C, D (WS_GROUP) and a click on B, the loop clears A, skips B,
        // clears C and stops at D. The start is exempt from the test, or the loop would end on A.
        if (it != first && ((*it)->GetStyle() & WS_GROUP)) break;
        if (*it == this) continue;
        if (auto* rb = dynamic_cast<RadioButton*>(*it)) rb->SetCheck(BST_UNCHECKED);
    }
}

// ---------------------------------------------------------------------------
// List box.

ListBox::ListBox(Window* parent, int id) : Control(parent, id, ControlKind::ListBox) {
    // LBS_NOTIFY is on by default; without it the list sends its parent neither selection,
    // double-click nor focus notifications.
    Attr().style |= WS_TABSTOP | LBS_NOTIFY;
}

QListWidget* ListBox::List() const {
    return qobject_cast<QListWidget*>(Widget());
}

QWidget* ListBox::MakeWidget(QWidget* parentWidget) {
    auto* list = new QListWidget(parentWidget);
    const uint32_t style = GetStyle();
    // When both multiple-selection styles are set, the extended one wins.
    list->setSelectionMode((style & LBS_EXTENDEDSEL)   ? QAbstractItemView::ExtendedSelection
                           : (style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                       : QAbstractItemView::SingleSelection);
    // Scrolling by items makes the scroll bar's value an item index, on which GetTopIndex and
    // SetTopIndex rely.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setUniformItemSizes(true);
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list] {
        auto* self = Owner<ListBox>(list);
        // quiet_ is above zero while the program itself changes the list, so only the user's
        // selections are reported.
        if (self && self->quiet_ == 0 && (self->GetStyle() & LBS_NOTIFY))
            self->NotifyParent(LBN_SELCHANGE);
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [list] {
        auto* self = Owner<ListBox>(list);
        if (self && (self->GetStyle() & LBS_NOTIFY)) self->NotifyParent(LBN_DBLCLK);
    });
    return list;
}

int ListBox::AddString(std::string_view text) {
    QListWidget* l = List();
    if (!l) return LB_ERR;
    int index = l->count();
    if (GetStyle() & LBS_SORT) {
        const std::string key = Folded(text);
        index = 0;
        // Entries equal to the new one are passed, so it lands after them. Adding "Banana" to
        // "Apple", "pear" gives index 1. This presumes the list is already in order, which
        // InsertString does not ensure.
        while (index < l->count() && Folded(GetString(index)) <= key)
            ++index;
    }
    return InsertString(text, index);
}

int ListBox::InsertString(std::string_view text, int index) {
    QListWidget* l = List();
    if (!l || index > l->count()) return LB_ERR;
    // A negative index appends; one past the count was refused above, while the count itself is a
    // valid place at the end.
    if (index < 0) index = l->count();
    // Changing the items can change the selection, which must not look like a choice by the user.
    // Every way out after this has to lower the counter again, or the list stays silent for good.
    ++quiet_;
    l->insertItem(index, ToQString(text));
    --quiet_;
    return index;
}

int ListBox::DeleteString(int index) {
    QListWidget* l = List();
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    ++quiet_;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete l->takeItem(index);
    --quiet_;
    return l->count();
}

void ListBox::ClearList() {
    if (QListWidget* l = List()) {
        ++quiet_;
        l->clear();
        --quiet_;
    }
}

int ListBox::GetCount() const {
    return List() ? List()->count() : 0;
}

std::string ListBox::GetString(int index) const {
    QListWidget* l = List();
    if (!l || index < 0 || index >= l->count()) return {};
    return FromQString(l->item(index)->text());
}

int ListBox::GetSelIndex() const {
    QListWidget* l = List();
    if (!l) return LB_ERR;
    // With multiple selection this is the row that has the keyboard focus, whether it is selected
    // or not. With single selection a row can be current without being selected, so the selected
    // items are asked.
    if (IsMultipleSel()) return l->currentRow();
    const auto sel = l->selectedItems();
    return sel.isEmpty() ? LB_ERR : l->row(sel.first());
}

int ListBox::SetSelIndex(int index) {
    QListWidget* l = List();
    if (!l || IsMultipleSel()) return LB_ERR;
    ++quiet_;
    // An index outside the list removes the selection and returns LB_ERR, so for -1 that result is
    // no failure.
    if (index < 0 || index >= l->count()) {
        l->clearSelection();
        --quiet_;
        return LB_ERR;
    }
    l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    --quiet_;
    return index;
}

bool ListBox::GetSel(int index) const {
    QListWidget* l = List();
    return l && index >= 0 && index < l->count() && l->item(index)->isSelected();
}

int ListBox::SetSel(int index, bool select) {
    QListWidget* l = List();
    if (!l || !IsMultipleSel() || index >= l->count()) return LB_ERR;
    ++quiet_;
    // A negative index applies the state to every row and leaves the focus row where it is.
    if (index < 0) {
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setSelected(select);
    } else {
        l->item(index)->setSelected(select);
        // NoUpdate moves only the focus row; any other mode could change the selection just made.
        l->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    }
    --quiet_;
    return 0;
}

int ListBox::GetSelCount() const {
    QListWidget* l = List();
    if (!l || !IsMultipleSel()) return LB_ERR;
    return static_cast<int>(l->selectedItems().size());
}

// Walks the rows so that the indexes come out in ascending order, which selectedItems does not
// promise.
std::vector<int> ListBox::GetSelIndexes() const {
    std::vector<int> out;
    if (QListWidget* l = List())
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->isSelected()) out.push_back(i);
    return out;
}

int ListBox::GetTopIndex() const {
    QListWidget* l = List();
    if (!l || l->count() == 0) return 0;
    // Asks for the row just inside the top left corner. If no row is found there, the scroll
    // position serves, limited to the existing rows.
    const QModelIndex top = l->indexAt(QPoint(2, 2));
    if (top.isValid()) return top.row();
    return std::clamp(l->verticalScrollBar()->value(), 0, l->count() - 1);
}

// Scrolls as far as the list allows: with 10 rows of which 4 fit, index 9 brings row 6 to the top.
// The result is 0 even then.
int ListBox::SetTopIndex(int index) {
    QListWidget* l = List();
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    l->verticalScrollBar()->setValue(index);
    l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
    return 0;
}

intptr_t ListBox::GetItemData(int index) const {
    QListWidget* l = List();
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    // A row whose data was never set gives 0. Stored data of -1 look the same as the error value,
    // so callers have to check the index themselves.
    return static_cast<intptr_t>(l->item(index)->data(Qt::UserRole).toLongLong());
}

int ListBox::SetItemData(int index, intptr_t data) {
    QListWidget* l = List();
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    l->item(index)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
    return 0;
}

int ListBox::FindString(std::string_view prefix, int startAfter) const {
    return FindFrom(
        GetCount(), startAfter, [this](int i) { return GetString(i); },
        [&](const std::string& s) { return StartsWithNoCase(s, prefix); });
}

int ListBox::FindExactString(std::string_view text, int startAfter) const {
    const std::string key = Folded(text);
    return FindFrom(
        GetCount(), startAfter, [this](int i) { return GetString(i); },
        [&](const std::string& s) { return Folded(s) == key; });
}

void ListBox::FocusChanged(bool gained) {
    if (GetStyle() & LBS_NOTIFY) NotifyParent(gained ? LBN_SETFOCUS : LBN_KILLFOCUS);
}

LRESULT ListBox::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Indexes arrive in an unsigned parameter; this brings -1 back, which the calls below use for
    // "none", "at the end" or "from the top".
    const int w = static_cast<int>(static_cast<intptr_t>(wParam));
    switch (msg) {
    case LB_ADDSTRING:
        return AddString(TextArg(lParam));
    case LB_INSERTSTRING:
        return InsertString(TextArg(lParam), w);
    case LB_DELETESTRING:
        return DeleteString(w);
    case LB_RESETCONTENT:
        ClearList();
        return 0;
    case LB_GETCOUNT:
        return GetCount();
    case LB_GETTEXT:
        // The index is checked here because GetString returns an empty text for a bad one, which
        // would look like an empty entry of length 0.
        return w >= 0 && w < GetCount() ? CopyOut(GetString(w), lParam) : LB_ERR;
    case LB_GETTEXTLEN:
        return w >= 0 && w < GetCount() ? static_cast<LRESULT>(GetString(w).size()) : LB_ERR;
    case LB_GETCURSEL:
        return GetSelIndex();
    case LB_SETCURSEL:
        return SetSelIndex(w);
    case LB_GETSEL:
        return w >= 0 && w < GetCount() ? (GetSel(w) ? 1 : 0) : LB_ERR;
    case LB_SETSEL:
        // This message has its arguments the other way round: the row is in lParam and the state
        // in wParam.
        return SetSel(static_cast<int>(lParam), wParam != 0);
    case LB_GETSELCOUNT:
        return GetSelCount();
    case LB_GETSELITEMS: {
        if (!IsMultipleSel()) return LB_ERR;
        const std::vector<int> sel = GetSelIndexes();
        // wParam is the number of entries the caller's array can take; further selected rows are
        // left out, and the result is the number that fitted.
        const int n = std::min(static_cast<int>(sel.size()), w);
        auto* out = reinterpret_cast<int32_t*>(lParam);
        for (int i = 0; i < n && out; ++i)
            out[i] = sel[static_cast<std::size_t>(i)];
        return n;
    }
    case LB_SELITEMRANGE: {
        if (!IsMultipleSel()) return LB_ERR;
        // Both ends are packed into lParam and both are included: 0x00050002 means rows 2 to 5.
        // Rows past the end of the list are ignored.
        const int first = LOWORD(static_cast<uintptr_t>(lParam)),
                  last = HIWORD(static_cast<uintptr_t>(lParam));
        for (int i = first; i <= last && i < GetCount(); ++i)
            SetSel(i, wParam != 0);
        return 0;
    }
    case LB_GETTOPINDEX:
        return GetTopIndex();
    case LB_SETTOPINDEX:
        return SetTopIndex(w);
    case LB_GETITEMDATA:
        return GetItemData(w);
    case LB_SETITEMDATA:
        return SetItemData(w, lParam);
    case LB_FINDSTRING:
        return FindString(TextArg(lParam), w);
    case LB_FINDSTRINGEXACT:
        return FindExactString(TextArg(lParam), w);
    case LB_SELECTSTRING: {
        const int i = FindString(TextArg(lParam), w);
        if (i != LB_ERR) SetSelIndex(i);
        return i;
    }
    default:
        return Control::DefWindowProc(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Combo box.

ComboBox::ComboBox(Window* parent, int id) : Control(parent, id, ControlKind::ComboBox) {
    Attr().style |= WS_TABSTOP | CBS_DROPDOWNLIST;
}

QComboBox* ComboBox::Combo() const {
    return qobject_cast<QComboBox*>(Widget());
}

QWidget* ComboBox::MakeWidget(QWidget* parentWidget) {
    auto* combo = new QComboBox(parentWidget);
    combo->setEditable(!IsDropDownList());
    // Without this, Return in an editable box would add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(20);
    // The filter sits on the list view and not on the box, because the open list receives the
    // keys.
    combo->view()->installEventFilter(new KeysLeavingList(combo));
    // Only an editable box takes its initial text from the attributes; a plain drop-down list
    // starts without that text.
    if (combo->isEditable()) {
        combo->setEditText(ToQString(Attr().text));
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [combo] {
            if (auto* self = Owner<ComboBox>(combo)) self->NotifyParent(CBN_EDITCHANGE);
        });
    }
    // Only a user's choice emits activated; the program's own changes stay silent.
    QObject::connect(combo, &QComboBox::activated, combo, [combo] {
        auto* self = Owner<ComboBox>(combo);
        if (!self || self->quiet_) return;
        self->NotifyParent(CBN_SELCHANGE);
        // The handler of the first notification may have closed the window, so the second goes out
        // only while it still exists. The control object itself must survive the handler, since it
        // is asked here.
        if (self->IsCreated()) self->NotifyParent(CBN_SELENDOK);
    });
    return combo;
}

void ComboBox::ApplySize(int width, int height) {
    QComboBox* c = Combo();
    // The height given includes the dropped list, so only a simple box, whose list is always open,
    // takes it as it is.
    if (!c || IsSimple()) return Control::ApplySize(width, height);
    const int line = std::min(c->sizeHint().height(), height);
    c->resize(width, line);
    // The rest of the height is the list's: as many items as fit there.
    const int item = std::max(QFontMetrics(c->font()).height() + 2, 1);
    // With a height of 120, a closed box of 24 and a font height of 16, an item counts as 18 and
    // (120 - 24) / 18 gives 5 visible rows. At least one row remains even when the height leaves
    // no room for a list.
    c->setMaxVisibleItems(std::max(1, (height - line) / item));
}

int ComboBox::AddString(std::string_view text) {
    QComboBox* c = Combo();
    if (!c) return CB_ERR;
    int index = c->count();
    if (GetStyle() & CBS_SORT) {
        const std::string key = Folded(text);
        index = 0;
        // As in the list box, a new entry goes behind those that compare equal.
        while (index < c->count() && Folded(GetString(index)) <= key)
            ++index;
    }
    return InsertString(text, index);
}

int ComboBox::InsertString(std::string_view text, int index) {
    QComboBox* c = Combo();
    if (!c || index > c->count()) return CB_ERR;
    if (index < 0) index = c->count();
    ++quiet_;
    // Text and selection are noted before the insertion, because Qt selects the first item put
    // into an empty box and a change of selection overwrites the text in the edit line.
    const QString keep = c->isEditable() ? c->currentText() : QString();
    const int sel = c->currentIndex();
    c->insertItem(index, ToQString(text));
    // A Windows combo box keeps "no selection" when items arrive.
    if (sel < 0) c->setCurrentIndex(-1);
    // Put back last, after the selection is settled, so that what the user has typed survives
    // while the list is being filled.
    if (c->isEditable()) c->setEditText(keep);
    --quiet_;
    return index;
}

int ComboBox::DeleteString(int index) {
    QComboBox* c = Combo();
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    ++quiet_;
    c->removeItem(index);
    --quiet_;
    return c->count();
}

void ComboBox::ClearList() {
    if (QComboBox* c = Combo()) {
        ++quiet_;
        c->clear();
        --quiet_;
    }
}

int ComboBox::GetCount() const {
    return Combo() ? Combo()->count() : 0;
}

std::string ComboBox::GetString(int index) const {
    QComboBox* c = Combo();
    if (!c || index < 0 || index >= c->count()) return {};
    return FromQString(c->itemText(index));
}

int ComboBox::GetSelIndex() const {
    QComboBox* c = Combo();
    return c ? c->currentIndex() : CB_ERR;
}

int ComboBox::SetSelIndex(int index) {
    QComboBox* c = Combo();
    if (!c) return CB_ERR;
    ++quiet_;
    // A bad index clears the selection and returns CB_ERR, as in the list box; callers use -1 for
    // this on purpose.
    const bool valid = index >= 0 && index < c->count();
    c->setCurrentIndex(valid ? index : -1);
    --quiet_;
    return valid ? index : CB_ERR;
}

intptr_t ComboBox::GetItemData(int index) const {
    QComboBox* c = Combo();
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    return static_cast<intptr_t>(c->itemData(index).toLongLong());
}

int ComboBox::SetItemData(int index, intptr_t data) {
    QComboBox* c = Combo();
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    c->setItemData(index, QVariant::fromValue<qlonglong>(data));
    return 0;
}

int ComboBox::FindString(std::string_view prefix, int startAfter) const {
    return FindFrom(
        GetCount(), startAfter, [this](int i) { return GetString(i); },
        [&](const std::string& s) { return StartsWithNoCase(s, prefix); });
}

int ComboBox::FindExactString(std::string_view text, int startAfter) const {
    const std::string key = Folded(text);
    return FindFrom(
        GetCount(), startAfter, [this](int i) { return GetString(i); },
        [&](const std::string& s) { return Folded(s) == key; });
}

bool ComboBox::GetDroppedState() const {
    QComboBox* c = Combo();
    // The list counts as dropped while its view is visible, whether the user or ShowDropDown
    // opened it.
    return c && c->view() && c->view()->isVisible();
}

void ComboBox::ShowDropDown(bool show) {
    if (QComboBox* c = Combo()) {
        if (show)
            c->showPopup();
        else
            c->hidePopup();
    }
}

void ComboBox::SetWindowText(std::string_view text) {
    Attr().text = std::string(text);
    QComboBox* c = Combo();
    if (!c) return;
    if (c->isEditable())
        c->setEditText(ToQString(text));
    else {
        // A fixed list can show only its own entries, so the text picks the entry that equals it
        // without regard to case. When there is none, the search gives -1 and SetSelIndex clears
        // the selection.
        const int i = FindExactString(text);
        SetSelIndex(i);
    }
}

std::string ComboBox::GetWindowText() const {
    if (QComboBox* c = Combo()) return FromQString(c->currentText());
    return Attr().text;
}

void ComboBox::FocusChanged(bool gained) {
    NotifyParent(gained ? CBN_SETFOCUS : CBN_KILLFOCUS);
}

LRESULT ComboBox::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const int w = static_cast<int>(static_cast<intptr_t>(wParam));
    switch (msg) {
    case CB_ADDSTRING:
        return AddString(TextArg(lParam));
    case CB_INSERTSTRING:
        return InsertString(TextArg(lParam), w);
    case CB_DELETESTRING:
        return DeleteString(w);
    case CB_RESETCONTENT:
        ClearList();
        return 0;
    case CB_GETCOUNT:
        return GetCount();
    case CB_GETLBTEXT:
        return w >= 0 && w < GetCount() ? CopyOut(GetString(w), lParam) : CB_ERR;
    case CB_GETLBTEXTLEN:
        return w >= 0 && w < GetCount() ? static_cast<LRESULT>(GetString(w).size()) : CB_ERR;
    case CB_GETCURSEL:
        return GetSelIndex();
    case CB_SETCURSEL:
        return SetSelIndex(w);
    case CB_GETITEMDATA:
        return GetItemData(w);
    case CB_SETITEMDATA:
        return SetItemData(w, lParam);
    case CB_FINDSTRING:
        return FindString(TextArg(lParam), w);
    case CB_FINDSTRINGEXACT:
        return FindExactString(TextArg(lParam), w);
    case CB_SELECTSTRING: {
        const int i = FindString(TextArg(lParam), w);
        // FindFrom reports failure as LB_ERR; the comparison works because both error values are
        // -1. The selection stays as it was when nothing matches.
        if (i != CB_ERR) SetSelIndex(i);
        return i;
    }
    case CB_GETDROPPEDSTATE:
        return GetDroppedState() ? 1 : 0;
    case CB_SHOWDROPDOWN:
        ShowDropDown(wParam != 0);
        return 1;
    case CB_GETTOPINDEX:
        return 0;
    case CB_LIMITTEXT:
        // A box without an edit line has nothing to limit. Zero or less restores Qt's default of
        // 32767 characters.
        if (QComboBox* c = Combo(); c && c->lineEdit())
            c->lineEdit()->setMaxLength(w > 0 ? w : 32767);
        return 1;
    default:
        return Control::DefWindowProc(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Scroll bar.

ScrollBar::ScrollBar(Window* parent, int id) : Control(parent, id, ControlKind::ScrollBar) {}

QScrollBar* ScrollBar::Bar() const {
    return qobject_cast<QScrollBar*>(Widget());
}

QWidget* ScrollBar::MakeWidget(QWidget* parentWidget) {
    auto* bar = new QScrollBar(IsVertical() ? Qt::Vertical : Qt::Horizontal, parentWidget);
    bar->setRange(min_, max_);
    bar->setPageStep(page_);
    // Qt limits a value to the current range, so the range has to be set before it.
    bar->setValue(pos_);
    // actionTriggered comes from the user's actions and not from setValue, so SetPosition sends
    // the parent no scroll message.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int action) {
        auto* self = Owner<ScrollBar>(bar);
        if (!self || self->quiet_ || !self->Parent()) return;
        UINT code = SB_ENDSCROLL;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            code = SB_LINEDOWN;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGEUP;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = SB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = SB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            code = SB_THUMBTRACK;
            break;
        // An action without a scroll code of its own is not passed on to the parent.
        default:
            return;
        }
        // Qt updates value() only after this signal, so the new place has to be read from the
        // slider: after one step down from 10 it is 11 while value() still gives 10.
        const int pos = bar->sliderPosition();
        self->pos_ = pos;
        // The scroll message goes to the parent and carries the handle of this bar, by which a
        // parent with several bars can tell them apart.
        self->Parent()->Send(self->IsVertical() ? WM_VSCROLL : WM_HSCROLL,
                             MAKEWPARAM(code, static_cast<uint32_t>(pos)),
                             HandleToLParam(self->GetHandle()));
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar] {
        auto* self = Owner<ScrollBar>(bar);
        if (!self || !self->Parent()) return;
        const UINT msg = self->IsVertical() ? WM_VSCROLL : WM_HSCROLL;
        const LPARAM h = HandleToLParam(self->GetHandle());
        // Letting go of the thumb sends the final position first and then the end of the
        // scrolling, so a parent that ignores the tracking messages still gets one position to act
        // on.
        self->Parent()->Send(msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<uint32_t>(bar->value())),
                             h);
        self->Parent()->Send(msg, MAKEWPARAM(SB_ENDSCROLL, 0), h);
    });
    return bar;
}

void ScrollBar::SetRange(int min, int max) {
    min_ = min;
    // A maximum below the minimum is raised to it. SetPosition needs this order, since std::clamp
    // is undefined when its limits are reversed.
    max_ = std::max(min, max);
    if (QScrollBar* b = Bar()) {
        ++quiet_;
        b->setRange(min_, max_);
        --quiet_;
    }
}

int ScrollBar::SetPosition(int pos) {
    // Read before anything changes, because the previous position is the return value. With a
    // range of 0 to 100, setting 130 stores 100 and still returns the old place.
    const int old = GetPosition();
    pos_ = std::clamp(pos, min_, max_);
    if (QScrollBar* b = Bar()) {
        ++quiet_;
        b->setValue(pos_);
        --quiet_;
    }
    return old;
}

int ScrollBar::GetPosition() const {
    // The bar knows best once it exists; pos_ serves before creation and gives MakeWidget its
    // starting value.
    return Bar() ? Bar()->value() : pos_;
}

void ScrollBar::SetPageSize(int page) {
    // A page is at least one unit, so a click beside the thumb always moves it.
    page_ = std::max(page, 1);
    if (QScrollBar* b = Bar()) b->setPageStep(page_);
}

LRESULT ScrollBar::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case SBM_SETPOS:
        return SetPosition(static_cast<int>(wParam));
    case SBM_GETPOS:
        return GetPosition();
    case SBM_SETRANGE:
        SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case SBM_GETRANGE:
        // Either pointer may be null when the caller wants only one of the limits.
        if (wParam) *reinterpret_cast<int32_t*>(wParam) = min_;
        if (lParam) *reinterpret_cast<int32_t*>(lParam) = max_;
        return 0;
    default:
        return Control::DefWindowProc(msg, wParam, lParam);
    }
}

} // namespace win
