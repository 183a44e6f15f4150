// The colour fields and colour buttons.
#include "uikit/controls/color_controls.h"

#include "core/datasets/color_table.h"
#include "platform/qt/modal_keys.h"
#include "platform/qt/qtext.h"
#include "uikit/controls/colorref_p.h"
#include "uikit/dialogs/color_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstdlib>

using namespace win;

namespace {

// Top button strings of ColorPickControl by kind.
int32_t TopString(int32_t kind) {
    // An unknown kind gives 0 like kind 0, and ResourceString in the picker turns 0 into an empty
    // label.
    switch (kind) {
    case 1:
        return 1250;
    case 2:
        return 1253;
    case 3:
        return 1265;
    case 4:
        return 1262;
    default:
        return 0;
    }
}

constexpr int32_t kColorPickerHelp = 5011, kPalettePickerHelp = 5012;
// The notify ids travel as the command id of the popup's message. ColorPickButton::EvCommand does
// not test them; it recognises the popup by its window.
constexpr int32_t kColorPickerNotify = 24712, kPalettePickerNotify = 24713;

// The button's face: the push button, then the swatch and the drop-down arrow.
class PickButtonWidget : public QPushButton {
public:
    PickButtonWidget(const QString& text, QWidget* parent, ColorPickButton* owner)
        : QPushButton(text, parent), owner_(owner) {}

protected:
    // The base class paints first, as the arrow and the swatch lie on top of the button face. The
    // colour comes from the virtual SwatchColour, so one widget class serves the buttons of both
    // kinds.
    void paintEvent(QPaintEvent* e) override {
        QPushButton::paintEvent(e);
        QPainter p(this);
        if (!(owner_->PickStyle() & kPickNoArrow)) {
            // The arrow spans from 11 to 4 pixels before the right edge, inside the strip that
            // SwatchRect keeps free for it. Changing one means changing the other.
            const int cx = width() - 8, cy = height() / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(isEnabled() ? palette().color(QPalette::ButtonText)
                                   : palette().color(QPalette::Dark));
            const QPoint tri[3] = {QPoint(cx - 3, cy - 1), QPoint(cx + 4, cy - 1),
                                   QPoint(cx, cy + 3)};
            p.drawPolygon(tri, 3);
        }
        if (!(owner_->PickStyle() & kPickNoSwatch)) owner_->PaintColor(p, owner_->SwatchColour());
    }

private:
    ColorPickButton* owner_;
};

} // namespace

// ---------------------------------------------------------------------------
// ColorEdit

VQ_DEFINE_RESPONSE_TABLE(ColorEdit, S16Edit)

ColorEdit::ColorEdit(Window* parent, int id, ColorTable* palette, int32_t helpContext)
    : ColorEdit(parent, id, palette, helpContext, false) {}

// The companions use the ids that follow the field: id + 1 for the pick button, id + 2 for the
// check box. The check box is made only for ColChkEdit.
ColorEdit::ColorEdit(Window* parent, int id, ColorTable* palette, int32_t helpContext,
                     bool withCheck)
    : S16Edit(parent, id, nullptr, 0, 16), palette_(palette), helpContext_(helpContext) {
    button_ = new AssociatedButton(id + 1, this);
    button_->SetOwnerSlot(&button_);
    if (withCheck) {
        check_ = new ColorCheck(parent, id + 2, false);
        // A negative mode makes ColChkEdit::UpdateEnabling enable the field while the box is
        // unchecked; with other values it would be the reverse.
        checkMode_ = -1;
    }
    flags_ = 0; // changes are announced as colour changes
}

// Runs SetPalette again with the palette already held, because the text colour needs the line
// edit, which did not exist before.
void ColorEdit::SetupWindow() {
    S16Edit::SetupWindow();
    SetPalette(palette_);
}

// The button needs a palette as well as an enabled field. The modified mark is cleared after
// DisplayValue, so that text written by the program does not count as an edit and Commit does not
// announce it.
void ColorEdit::SetPalette(ColorTable* palette) {
    palette_ = palette;
    if (button_) button_->EnableWindow(palette_ != nullptr && enabled_ && IsWindowEnabled());
    UpdateEnabling();
    DisplayValue(current_);
    SetModified(false);
    Invalidate();
}

// The value is one-based and its sign is ignored: 3 and -3 both read palette entry 2. Zero, values
// beyond 16 and a missing palette give -1, which the wider return type keeps apart from 32-bit
// colours.
int64_t ColorEdit::TextColour() const {
    const int index = std::abs(current_);
    if (!palette_ || index <= 0 || index > 16) return -1;
    return palette_->Get(index - 1);
}

// Without a line edit there is nothing to colour yet; SetupWindow catches up later. The normal
// colour is taken from the application's palette, as the field's own one may still hold the last
// index colour.
void ColorEdit::ApplyTextColour() {
    auto* le = LineEdit();
    if (!le) return;
    QPalette pal = le->palette();
    const int64_t c = TextColour();
    pal.setColor(QPalette::Text, c >= 0 ? QColorFromRef(static_cast<uint32_t>(c))
                                        : QApplication::palette().color(QPalette::Text));
    le->setPalette(pal);
}

void ColorEdit::DisplayValue(int16_t value) {
    S16Edit::DisplayValue(value);
    ApplyTextColour();
}

// Result 2 needs both a user edit and a different value: with 3 bound, typing 5 gives 2, retyping
// 3 gives 1.
int ColorEdit::Commit() {
    // A nested call, for instance through FocusChanged while the base class is still committing,
    // returns as unchanged and does not store or announce twice.
    if (busy_) return 1;
    busy_ = true;
    const int16_t before = *Bound();
    // Taken before the base class commits, so that the result does not depend on what the commit
    // does to the modified mark.
    const bool modified = IsCreated() && IsModified();
    int result = 1;
    if (!S16Edit::Commit())
        result = 0;
    else if (modified && *Bound() != before)
        result = 2;
    // Released before Changed, so a parent that reacts to the announcement can commit again.
    busy_ = false;
    if (result == 2) Changed();
    return result;
}

void ColorEdit::NotifyColour() {
    if (Window* parent = Parent())
        parent->Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(GetId()), kColorChanged),
                     HandleToLParam(GetHandle()));
}

// Repaints before telling the parent. It does not store: callers must have stored the value first,
// since the parent may read it while handling the message.
void ColorEdit::Changed() {
    ApplyTextColour();
    Invalidate();
    NotifyColour();
}

// Without the store-at-once flag, which the constructor clears, the stepped value is stored here
// so that it is in place when Changed announces it.
void ColorEdit::Step(int dir, double factor) {
    S16Edit::Step(dir, factor);
    if (flags_ & kEditStoreAtOnce)
        ApplyTextColour();
    else
        Store();
    Changed();
}

// Unlike Commit called directly, leaving the field commits only a pending edit, and not when
// win::FocusLeftWithoutMovingOn reports true.
void ColorEdit::FocusChanged(bool gained) {
    S16Edit::FocusChanged(gained);
    if (!gained && IsCreated() && IsModified() && !win::FocusLeftWithoutMovingOn(*this)) Commit();
}

// The request is remembered in enabled_, because SetPalette has to combine it with the presence of
// a palette later.
bool ColorEdit::EnableWindow(bool enable) {
    enabled_ = enable;
    const bool was = S16Edit::EnableWindow(enable);
    if (button_) button_->EnableWindow(enable && palette_ != nullptr);
    UpdateEnabling();
    return was;
}

// The dialog counts from 0 and the field from 1: choosing entry 4 shows 5. A negative result
// leaves the field untouched. DisplayValue is virtual, so in ColChkEdit the positive value also
// unchecks the box.
void ColorEdit::PickColour() {
    if (!palette_) return;
    const int32_t index = ChooseColorIndex(this, palette_, helpContext_);
    if (index < 0) return;
    DisplayValue(static_cast<int16_t>(index + 1));
    Store();
    Changed();
}

// Matches the command posted by AssociatedButton, which carries no control handle; a real control
// with the same id goes to the base class.
bool ColorEdit::EvCommand(UINT id, HWND control, UINT notifyCode) {
    if (id == CM_ASSOCIATEDBUTTON && control == HWND::Null) {
        PickColour();
        return true;
    }
    return S16Edit::EvCommand(id, control, notifyCode);
}

// ---------------------------------------------------------------------------
// ColChkEdit

ColChkEdit::ColChkEdit(Window* parent, int id, ColorTable* palette, int32_t helpContext)
    : ColorEdit(parent, id, palette, helpContext, true) {
    // The box exists by now, since the base constructor was called with withCheck set.
    check_->SetOnClick([this] { BoxClicked(); });
}

// The value is split for display: -5 checks the box and shows 5. The base class is given the
// magnitude, so current_ is set to the signed value afterwards. The colour and enabling steps come
// last because they read current_ and the box.
void ColChkEdit::DisplayValue(int16_t value) {
    if (check_) check_->Put(value < 0);
    S16Edit::DisplayValue(static_cast<int16_t>(std::abs(value)));
    current_ = value;
    ApplyTextColour();
    UpdateEnabling();
}

// Returns the magnitude and leaves the signed value in current_. With -3 bound, the box checked
// and 7 typed, it returns 7 and current_ becomes -7. Text that is not a whole number from 0 to
// 32767 falls back to the bound magnitude, here 3.
int16_t ColChkEdit::ParseValue(double* out) {
    const int16_t magnitude = static_cast<int16_t>(std::abs(*Bound()));
    int16_t index = magnitude;
    const std::string line = FirstLine();
    char* end = nullptr;
    const long v = std::strtol(line.c_str(), &end, 10);
    if (!line.empty() && end && *end == '\0' && v >= 0 && v <= 32767)
        index = static_cast<int16_t>(v);
    if (out) *out = index;
    // Until the box is created its check says nothing yet, so the sign of the bound value decides.
    const bool checked = check_ && check_->IsCreated() ? check_->IsChecked() : (*Bound() < 0);
    current_ = checked ? static_cast<int16_t>(-index) : index;
    return index;
}

// Choosing a new index takes the check away: the value becomes positive and is stored again before
// the base class tells the parent. This is why BoxClicked must not end in Changed.
void ColChkEdit::Changed() {
    if (check_ && check_->IsChecked()) {
        check_->SetCheck(static_cast<int16_t>(0));
        current_ = static_cast<int16_t>(std::abs(current_));
        Store();
        UpdateEnabling();
    }
    ColorEdit::Changed();
}

// A click changes the sign and keeps the index: 4 becomes -4 and, with the next click, 4 again.
// Index 0 has no negative form, so its check is not kept in the value.
void ColChkEdit::BoxClicked() {
    const int16_t magnitude = static_cast<int16_t>(std::abs(current_));
    current_ = check_->IsChecked() ? static_cast<int16_t>(-magnitude) : magnitude;
    Store();
    UpdateEnabling();
    // Changed would clear the check that was just set, so only the notification is sent.
    NotifyColour();
}

// The box follows the request directly, whatever its check, since unchecking it is what brings the
// field back. The state of the field is worked out in UpdateEnabling.
bool ColChkEdit::EnableWindow(bool enable) {
    enabled_ = enable;
    if (check_) check_->win::CheckBox::EnableWindow(enable);
    UpdateEnabling();
    return !enable;
}

// The field and its button are usable if the control is enabled and the check allows it. Before
// the box is created its initial state stands in for the check.
void ColChkEdit::UpdateEnabling() {
    const bool checked = check_ && (check_->IsCreated() ? check_->IsChecked() : check_->Initial());
    const bool on = enabled_ && (checkMode_ < 0 ? !checked : checked);
    // Calls the base version on purpose: the virtual EnableWindow comes back to this method and
    // would recurse without end, and it would overwrite enabled_ with the derived state.
    S16Edit::EnableWindow(on);
    if (button_) button_->EnableWindow(on && palette_ != nullptr);
}

// ---------------------------------------------------------------------------
// ColorPickButton

ColorPickButton::ColorPickButton(Window* parent, int id, int32_t style)
    : Button(parent, id), style_(style) {}

// Replaces the base widget with one that paints the swatch. Auto-default is switched off because
// Qt would otherwise let Enter in a dialog press this button when it has the focus.
QWidget* ColorPickButton::MakeWidget(QWidget* parentWidget) {
    auto* b = new PickButtonWidget(ToQString(Attr().text), parentWidget, this);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, b, [this] { OpenPopup(); });
    return b;
}

void ColorPickButton::SetupWindow() {
    Button::SetupWindow();
    // A small button keeps the small font of the popups.
    if (QWidget* w = Widget(); w && (style_ & kPickSmallFont)) {
        QFont f = w->font();
        // One point smaller but not below 6: 9 becomes 8, 6 stays 6.
        f.setPointSize(std::max(f.pointSize() - 1, 6));
        w->setFont(f);
    }
}

// All paddings come off the client area. A 100 by 20 button with an arrow and no text gives left
// 3, top 3, width 100 - 6 - 14 = 80 and height 20 - 6 - 1 = 13. Without a widget the rectangle is
// empty and PaintColor draws nothing.
QRect ColorPickButton::SwatchRect() const {
    QWidget* w = Widget();
    if (!w) return {};
    const int arrow = (style_ & kPickNoArrow) ? 0 : 14;
    const int inset = 3, vinset = w->height() < 12 ? 2 : 3;
    QRect r(inset, vinset, w->width() - 2 * inset - arrow, w->height() - 2 * vinset - 1);
    if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty()) {
        const int text = w->fontMetrics().horizontalAdvance(b->text()) + 8;
        // Only the left edge moves, so the swatch shrinks and still ends before the arrow.
        r.setLeft(r.left() + text);
    }
    // A narrow swatch is cut to about four times its height and keeps its right end: with height
    // 13, a width of 80 is reduced.
    if ((style_ & kPickNarrowSwatch) && r.width() > 4 * r.height())
        r.setLeft(r.right() - 4 * r.height());
    return r;
}

void ColorPickButton::PaintColor(QPainter& p, uint32_t colour) {
    QWidget* w = Widget();
    if (!w) return;
    const QRect r = SwatchRect();
    if (r.width() <= 0 || r.height() <= 0) return;
    const bool enabled = w->isEnabled();
    const QColor face = w->palette().color(QPalette::Button);
    // Ordinary colours use the low 24 bits, so a set top bit marks the value as no colour.
    const bool none = static_cast<int32_t>(colour) < 0;
    QColor shown = none ? face : QColorFromRef(colour);
    if (style_ & kPickLineStyle) {
        p.fillRect(r, enabled ? QBrush(Qt::white) : QBrush(face, Qt::Dense4Pattern));
        if (!none) {
            p.setPen(QColorFromRef(colour));
            p.drawLine(r.left() + 3, r.center().y(), r.right() - 2, r.center().y());
        }
        shown = Qt::white;
    } else {
        p.fillRect(r, shown);
        // A disabled button shows its colour through a pattern of the face colour, so it looks
        // faded but can still be recognised.
        if (!enabled) p.fillRect(r, QBrush(face, Qt::Dense4Pattern));
    }
    QColor frame;
    switch (style_ & kPickFrameMask) {
    case 0: {
        // Without a frame style the frame contrasts with the fill: components adding up to 128 get
        // a white frame, those adding up to 384 a black one. The line style has a white ground and
        // takes black.
        const int sum = shown.red() + shown.green() + shown.blue();
        frame = !enabled                                    ? Qt::gray
                : ((style_ & kPickLineStyle) || sum >= 192) ? Qt::black
                                                            : Qt::white;
        break;
    }
    case kPickFrameBlack:
        frame = enabled ? Qt::black : Qt::gray;
        break;
    case kPickFrameSunken:
        frame = w->palette().color(QPalette::Dark);
        break;
    // Both frame bits together select no case; the colour stays invalid and the test below then
    // draws no frame.
    default:
        break;
    }
    if (frame.isValid()) {
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (none && !(style_ & kPickNoCross)) {
        p.setPen(w->palette().color(QPalette::Dark));
        const QRect c = r.adjusted(4, 2, -4, -2);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.bottomLeft(), c.topRight());
    }
}

// This is the bottom right corner. PopupAt takes it as the popup's top right corner, which aligns
// the two on the right.
POINT ColorPickButton::PopupPoint() const {
    const RECT c = GetClientRect();
    return ClientToScreen(POINT{c.right, c.bottom});
}

void ColorPickButton::Announce() {
    Invalidate();
    if (Window* parent = Parent())
        parent->Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(GetId()), kColorChanged),
                     HandleToLParam(GetHandle()));
}

// A choice is accepted only from a picker whose parent is this button, so the id is not needed.
// Other senders with the same code go on to the base class.
bool ColorPickButton::EvCommand(UINT id, HWND control, UINT notifyCode) {
    if (notifyCode == kPickerChosen)
        if (auto* popup = dynamic_cast<PickerWindow*>(Window::FromHandle(control));
            popup && popup->Parent() == this) {
            (void)id;
            PopupChose(popup);
            return true;
        }
    return Button::EvCommand(id, control, notifyCode);
}

// ---------------------------------------------------------------------------
// ColorPickControl and ColorIndexPicker

ColorPickControl::ColorPickControl(Window* parent, int id, int32_t style, int32_t topKind)
    : ColorPickButton(parent, id, style),
      popup_(new ColorPicker(this, &colour_, kColorPickerHelp, kColorPickerNotify,
                             TopString(topKind), 1256)) {}

ColorPickControl::ColorPickControl(Window* parent, int id, int32_t style, int32_t topKind,
                                   int32_t* bound)
    : ColorPickControl(parent, id, style, topKind) {
    // The variable is read once, here. After that colour_ is the working value, and the variable
    // changes only when Store is called.
    bound_ = bound;
    if (bound_) colour_ = static_cast<uint32_t>(*bound_);
}

void ColorPickControl::SetupWindow() {
    ColorPickButton::SetupWindow();
    // The popup is created along with the button, though PopupAt would also create it on first
    // use.
    popup_->Create();
}

void ColorPickControl::Store() {
    if (bound_) *bound_ = static_cast<int32_t>(colour_);
}

// Sets the colour without telling the parent; only a choice in the popup is announced.
void ColorPickControl::SetColour(uint32_t colour) {
    colour_ = colour;
    Invalidate();
}

void ColorPickControl::OpenPopup() {
    popup_->Popup(PopupPoint());
}

// Cells and the custom dialog have already written colour_ through the pointer given to the popup,
// so the top button is the one choice that still needs a value here.
void ColorPickControl::PopupChose(PickerWindow* popup) {
    const int32_t item = popup->GetSelection();
    if (item == kPickNothing) return;
    if (item == kPickTop) colour_ = kColorReserved;
    Announce();
}

ColorIndexPicker::ColorIndexPicker(Window* parent, int id, int32_t style, ColorTable* palette)
    : ColorPickButton(parent, id, style), palette_(palette),
      popup_(
          new PalettePicker(this, palette, kPalettePickerHelp, kPalettePickerNotify, 1253, 1259)) {}

void ColorIndexPicker::SetupWindow() {
    ColorPickButton::SetupWindow();
    popup_->Create();
}

// A negative index is the top button's choice and, like a missing palette, has no entry to show.
uint32_t ColorIndexPicker::SwatchColour() const {
    if (index_ < 0 || !palette_) return kColorReserved;
    return palette_->Get(index_);
}

void ColorIndexPicker::SetIndex(int16_t index) {
    index_ = index;
    Invalidate();
}

void ColorIndexPicker::OpenPopup() {
    PickerWindow* p = popup_;
    // A negative index is marked on the top button; any other is the number of its cell as well.
    p->PopupAt(PopupPoint(), index_ < 0 ? kPickTop : index_);
}

// The item can be taken as the index: cells are numbered like the palette entries, and the top
// button's negative code is what SwatchColour and OpenPopup test for. The bottom button does not
// arrive here, since PalettePicker::EditColors returns a cell in its place.
void ColorIndexPicker::PopupChose(PickerWindow* popup) {
    const int32_t item = popup->GetSelection();
    if (item == kPickNothing) return;
    index_ = static_cast<int16_t>(item);
    Announce();
}
