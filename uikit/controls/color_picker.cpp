// The colour popups: geometry, drawing, mouse, keys and the choice.
#include "uikit/controls/color_picker.h"

#include "core/datasets/color_table.h"
#include "platform/qt/keys.h"
#include "platform/qt/qtext.h"
#include "platform/qt/resources.h"
#include "uikit/controls/colorref_p.h"
#include "uikit/dialogs/color_dialog.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

using namespace win;

// Cells in reading order, kPerRow to a row. ColorPicker::Popup finds the current colour by exact
// comparison with these values, so a changed entry makes saved colours with the old value appear
// as custom ones.
const uint32_t kPickerColours[40] = {
    0x000080, 0x006080, 0x008080, 0x008000, 0x808000, 0x800000, 0x800080, 0x000000,
    0x0000C0, 0x0080C0, 0x00C0C0, 0x00C000, 0xC0C000, 0xC00000, 0xC000C0, 0x808080,
    0x0000FF, 0x00C0FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xC0C0C0,
    0xC0C0FF, 0xC0F0FF, 0xC0FFFF, 0xC0FFC0, 0xFFFFC0, 0xFFC0C0, 0xFFC0FF, 0xE0E0E0,
    0xE0E0FF, 0xE0F4FF, 0xE0FFFF, 0xE0FFE0, 0xFFFFE0, 0xFFE0E0, 0xFFE0FF, 0xFFFFFF,
};

namespace {

constexpr int kCell = 18;
constexpr int kPerRow = 8;
constexpr int kBorder = 1; // the thin frame of a popup window

// Registers the strings before the lookup, since labels are fetched as early as the constructor of
// a picker. An id of 0 or below and an unknown id both give an empty text.
std::string ResourceString(int32_t id) {
    RegisterUikitResources();
    const char* s = id > 0 ? FindResourceString(id) : nullptr;
    return s ? s : "";
}

// The popup's widget: it paints through its window and keeps the mouse while shown.
class PickerWidget : public QWidget {
public:
    PickerWidget(QWidget* parent, PickerWindow* picker)
        : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), picker_(picker) {
        // Without tracking, Qt reports mouse moves only while a button is held, and the highlight
        // could not follow the pointer.
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        // The popup needs the focus itself, as the arrow keys, Enter and Escape are handled in
        // NativeEvent.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        picker_->Paint(p);
    }

private:
    PickerWindow* picker_;
};

// The light falls from the top left; a sunken edge swaps the two colours. Bottom and right are
// drawn last and so own the corners they share.
void RaisedEdge(QPainter& p, const QRect& r, const QPalette& pal, bool sunken) {
    p.setPen(sunken ? pal.color(QPalette::Dark) : pal.color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(sunken ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

// ---------------------------------------------------------------------------
// PickerWindow

PickerWindow::PickerWindow(Window* owner, int32_t helpContext, int32_t notifyId, int32_t topString,
                           int32_t bottomString)
    : Window(owner, 0), owner_(owner), helpContext_(helpContext), notifyId_(notifyId),
      topString_(topString), bottomString_(bottomString), margin_(kBorder + 5),
      topLabel_(ResourceString(topString)), bottomLabel_(ResourceString(bottomString)) {
    Attr().style = 0; // a top-level popup owned by the owner window
}

// Fixes the size of the popup from the cell count. For 40 cells with both buttons: 5 rows, width 8
// * 18 + 12 = 156, height 5 * 18 + 12 + 28 + 26 = 156. The division rounds up, so 17 cells take 3
// rows. The derived constructors call it, and SetupWindow relies on the result.
void PickerWindow::SetCellCount(int32_t n) {
    const int m = margin_;
    cells_ = n;
    rows_ = (n - 1) / kPerRow + 1;
    width_ = kPerRow * kCell + 2 * m;
    height_ = rows_ * kCell + 2 * m + (HasBottom() ? 28 : 0) + (HasTop() ? 26 : 0);
}

// Drawing and hit testing share these rectangles, whose right and bottom are exclusive. Cell 10 is
// in column 2 of row 1: x = 6 + 36 = 42, y = 6 + 18 = 24, or 50 below a top button. An item out of
// range gets an empty rectangle.
RECT PickerWindow::ItemRect(int32_t item) const {
    const int m = margin_;
    if (item == kPickTop) return RECT{m, m, width_ - m, m + 22};
    if (item == kPickBottom) return RECT{m, height_ - m - 20, width_ - m, height_ - m};
    if (item < 0 || item >= cells_) return RECT{};
    const int x = m + (item % kPerRow) * kCell;
    // The 26 pixels are the top button's 22 and a gap of 4; the same number is part of the height
    // in SetCellCount.
    const int y = m + (item / kPerRow) * kCell + (HasTop() ? 26 : 0);
    return RECT{x, y, x + kCell, y + kCell};
}

// The half-open test gives a pixel on a shared edge to one cell only. The margin, the gaps and the
// separator yield kPickNothing.
int32_t PickerWindow::HitTest(int x, int y) const {
    auto inside = [x, y](const RECT& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    if (HasTop() && inside(ItemRect(kPickTop))) return kPickTop;
    if (HasBottom() && inside(ItemRect(kPickBottom))) return kPickBottom;
    for (int32_t i = 0; i < cells_; ++i)
        if (inside(ItemRect(i))) return i;
    return kPickNothing;
}

QWidget* PickerWindow::MakeWidget(QWidget* parentWidget) {
    auto* w = new PickerWidget(parentWidget, this);
    // Paint covers only the frame and the items, so Qt has to fill the space between them.
    w->setAutoFillBackground(true);
    return w;
}

void PickerWindow::SetupWindow() {
    Window::SetupWindow();
    if (QWidget* w = Widget()) w->resize(width_, height_);
}

// The point is the top right corner wanted for the popup: x 500 with width 156 puts the left edge
// at 344. The position is then moved to keep the popup on the screen.
void PickerWindow::PopupAt(POINT point, int32_t selected) {
    if (!IsCreated() && !Create()) return;
    selected_ = selected;
    // No item is highlighted at first, which makes the arrow keys start from the selected item.
    hot_ = kPickNothing;
    editing_ = false;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    int x = point.x - width_, y = point.y;
    if (y < 0) y = 0;
    if (y + height_ >= screenH) y = screenH - height_ - 1;
    if (x < 0) x = 0;
    if (point.x >= screenW) x = screenW - width_ - 1;
    SetWindowPos(x, y, width_, height_, SWP_SHOWWINDOW);
    if (QWidget* w = Widget()) {
        w->raise();
        w->setFocus();
    }
}

// Only hides the widget. The window stays created, and the next PopupAt shows it again.
void PickerWindow::Close() {
    StatusHint(0);
    if (QWidget* w = Widget()) w->hide();
}

// Looks for the frame window up the chain of parents and sends it the messages a menu would, so
// its status line can explain the buttons. Without a frame nothing happens.
void PickerWindow::StatusHint(int32_t stringId) {
    Window* frame = owner_;
    while (frame && !frame->IsFrameWindow())
        frame = frame->Parent();
    if (!frame) return;
    if (stringId > 0) {
        // The hint's number is one above that of the button's label.
        frame->Send(WM_MENUSELECT, MAKEWPARAM(static_cast<uint32_t>(stringId + 1), 0), 0);
        frame->Send(WM_ENTERIDLE, 2, 0);
    } else {
        // Flags of 0xFFFF with no menu are the window system's sign that a menu was closed, which
        // ends the hint.
        frame->Send(WM_MENUSELECT, 0xFFFF0000u, 0);
    }
}

void PickerWindow::SetHot(int32_t item) {
    // Moving over a gap keeps the last highlight, so Enter still has an item to choose.
    if (item == hot_ || item == kPickNothing) return;
    hot_ = item;
    Invalidate();
    if (item == kPickTop)
        StatusHint(topString_);
    else if (item == kPickBottom)
        StatusHint(bottomString_);
    else
        StatusHint(0);
}

// The order matters: the colour is written first, then the owner is told, then the popup closes.
// The owner reads the selection and the colour while it handles the message, which is sent and not
// posted.
void PickerWindow::Choose(int32_t item) {
    if (item == kPickBottom) {
        editing_ = true;
        const int32_t r = EditColors();
        editing_ = false;
        if (r == -1) {
            // Stays open: the window system closes popups while a modal dialog runs.
            if (QWidget* w = Widget()) {
                w->show();
                w->setFocus();
            }
            return;
        }
        // EditColors names the item that was really chosen: a cell for the palette popup, the
        // bottom button itself for the other one.
        item = r;
    }
    // A click on a gap, or Enter without a highlight, leaves the popup open and reports nothing.
    if (item == kPickNothing) return;
    // Only ColorPicker carries a colour variable. For a palette popup the selected index is the
    // whole result.
    if (auto* cp = dynamic_cast<ColorPicker*>(this);
        cp && item >= 0 && item < cells_ && cp->Colour())
        *cp->Colour() = CellColour(item);
    selected_ = item;
    if (owner_)
        owner_->Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(notifyId_), kPickerChosen),
                     HandleToLParam(GetHandle()));
    Close();
}

// The items form a ring: top button, cells, bottom button, and back to the top. Buttons that do
// not exist are left out through first and end. Keys that do not move the highlight return
// kPickNothing.
int32_t PickerWindow::KeyTarget(uint32_t vk) const {
    const int32_t last = cells_ - 1;
    const int32_t first = HasTop() ? kPickTop : 0;
    const int32_t end = HasBottom() ? kPickBottom : last;
    // The highlight is the starting point, then the selection, then cell 0.
    const int32_t h = hot_ == kPickNothing ? (selected_ != kPickNothing ? selected_ : 0) : hot_;
    switch (vk) {
    case VK_HOME:
        return first;
    case VK_END:
        return end;
    case VK_RIGHT:
        if (h == kPickTop) return 0;
        if (h == kPickBottom) return first;
        return h < last ? h + 1 : end;
    case VK_LEFT:
        if (h == kPickTop) return end;
        if (h == kPickBottom) return last;
        return h > 0 ? h - 1 : (HasTop() ? kPickTop : end);
    case VK_DOWN:
        if (h == kPickTop) return 0;
        if (h == kPickBottom) return first;
        // A step below the last row goes to the end: with 40 cells, 31 moves to 39, but 33 would
        // be 41 and moves to the bottom button.
        return h + kPerRow <= last ? h + kPerRow : end;
    case VK_UP:
        if (h == kPickTop) return end;
        if (h == kPickBottom) return last;
        // From the first row the way leads to the top button, or round to the end if there is
        // none.
        return h - kPerRow >= 0 ? h - kPerRow : (HasTop() ? kPickTop : end);
    default:
        return kPickNothing;
    }
}

void PickerWindow::Paint(QPainter& p) {
    const QPalette pal = Widget() ? Widget()->palette() : QPalette();
    RaisedEdge(p, QRect(0, 0, width_, height_).adjusted(0, 0, -1, -1), pal, false);
    auto drawItem = [&](int32_t item) {
        const QRect r = QRectFromRect(ItemRect(item));
        const bool hot = item == hot_, sel = item == selected_;
        // The selected item is sunken even under the pointer, a merely highlighted one is raised,
        // and the others get an edge in the face colour.
        if (hot && !sel)
            RaisedEdge(p, r.adjusted(0, 0, -1, -1), pal, false);
        else if (sel)
            RaisedEdge(p, r.adjusted(0, 0, -1, -1), pal, true);
        else {
            p.setPen(pal.color(QPalette::Button));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        const QRect fill = r.adjusted(2, 2, -2, -2);
        if (sel && !hot)
            p.fillRect(fill, QBrush(pal.color(QPalette::Light), Qt::Dense4Pattern));
        else
            p.fillRect(fill, pal.color(QPalette::Button));
        const QRect inner = fill.adjusted(1, 1, -1, -1);
        if (item != kPickBottom) {
            p.setPen(pal.color(QPalette::Dark));
            p.drawRect(inner.adjusted(0, 0, -1, -1));
        }
        const QRect content = inner.adjusted(1, 1, -1, -1);
        // The look of a cell is left to the derived class; what follows is for the two buttons
        // only.
        if (item >= 0) {
            DrawCell(item, p, content);
            return;
        }
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(content, Qt::AlignCenter | Qt::TextSingleLine,
                   ToQString(item == kPickTop ? topLabel_ : bottomLabel_));
        if (item == kPickBottom) {
            auto* cp = dynamic_cast<ColorPicker*>(this);
            // The bottom button shows a sample of the current colour only while it is the selected
            // item, which is when ColorPicker::Popup did not find the colour among the cells.
            if (cp && sel && cp->Colour() && static_cast<int32_t>(*cp->Colour()) >= 0) {
                const QRect sw(content.left(), content.top(), content.height(), content.height());
                p.setPen(pal.color(QPalette::Dark));
                p.drawRect(sw.adjusted(0, 0, -1, -1));
                p.fillRect(sw.adjusted(1, 1, -1, -1), QColorFromRef(*cp->Colour()));
            }
        }
    };
    if (HasTop()) drawItem(kPickTop);
    if (HasBottom()) {
        // A dark line over a light one looks engraved. It lies at the top of the 8 pixels that
        // SetCellCount leaves between the last row and the bottom button.
        const RECT b = ItemRect(kPickBottom);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(b.left, b.top - 8, b.right - 1, b.top - 8);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(b.left, b.top - 7, b.right - 1, b.top - 7);
        drawItem(kPickBottom);
    }
    for (int32_t i = 0; i < cells_; ++i)
        drawItem(i);
}

// True means the event is finished here; false and the base class leave it to further handling.
bool PickerWindow::NativeEvent(QWidget* target, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        SetHot(HitTest(int(me->position().x()), int(me->position().y())));
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint p = me->position().toPoint();
        // Qt sends presses outside an open popup to the popup, so this is how a click elsewhere
        // dismisses it.
        if (!target->rect().contains(p)) {
            Close();
            return true;
        }
        if (me->button() == Qt::LeftButton) Choose(HitTest(p.x(), p.y()));
        return true;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        const uint32_t vk = VirtualKeyFromQtKey(ke->key(), ke->modifiers());
        // Enter and the space bar choose the highlighted item, not the selected one; without a
        // highlight Choose ignores the call.
        if (vk == VK_RETURN || vk == VK_SPACE)
            Choose(hot_);
        else if (vk == VK_ESCAPE)
            Close();
        else if (vk == VK_F1)
            ShowHelpOnId(this, helpContext_);
        else if (const int32_t t = KeyTarget(vk); t != kPickNothing)
            SetHot(t);
        // The key is consumed even if it meant nothing here, so it does not reach another control
        // while the popup is open.
        return true;
    }
    case QEvent::ToolTip: {
        auto* he = static_cast<QHelpEvent*>(event);
        const int32_t item = HitTest(he->pos().x(), he->pos().y());
        const int32_t id = item == kPickTop ? topString_ : item == kPickBottom ? bottomString_ : 0;
        // The tip's number is two above the label's, after the status hint. If that string is
        // missing the label serves as the tip. Cells have id 0 and show no tip.
        std::string tip = ResourceString(id + 2);
        if (tip.empty()) tip = item == kPickTop ? topLabel_ : bottomLabel_;
        if (id > 0)
            QToolTip::showText(he->globalPos(), ToQString(tip), target);
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::Close:
        // Closing a popup only hides it; it lives as long as its button.
        Close();
        event->accept();
        return true;
    case QEvent::Hide:
        // Qt can hide a popup without passing through Close, so the status line is cleared here
        // too.
        StatusHint(0);
        return false;
    default:
        return Window::NativeEvent(target, event);
    }
}

// ---------------------------------------------------------------------------
// ColorPicker and PalettePicker

ColorPicker::ColorPicker(Window* owner, uint32_t* colour, int32_t helpContext, int32_t notifyId,
                         int32_t topString, int32_t bottomString)
    : PickerWindow(owner, helpContext, notifyId, topString, bottomString), colour_(colour) {
    // Has to match the length of kPickerColours, as do the limits in Popup and CellColour.
    SetCellCount(40);
}

// One table for the whole program: colours defined through one button are offered by the others
// too, and they last until the program ends.
ColorTable& ColorPicker::CustomColours() {
    static ColorTable table = [] {
        ColorTable t;
        t.InitDefault();
        return t;
    }();
    return table;
}

// Marks the current colour. A value found in the table selects its cell, so 0 selects cell 7. A
// colour that is not found keeps the bottom button, as does a negative one when there is no top
// button. A missing variable counts as 0.
void ColorPicker::Popup(POINT point) {
    int32_t sel = kPickBottom;
    const uint32_t c = colour_ ? *colour_ : 0;
    if (HasTop() && static_cast<int32_t>(c) < 0)
        sel = kPickTop;
    else
        for (int32_t i = 0; i < 40; ++i)
            if (kPickerColours[i] == c) {
                sel = i;
                break;
            }
    PopupAt(point, sel);
}

void ColorPicker::DrawCell(int32_t item, QPainter& p, const QRect& r) {
    p.fillRect(r, QColorFromRef(CellColour(item)));
}

uint32_t ColorPicker::CellColour(int32_t cell) const {
    return cell >= 0 && cell < 40 ? kPickerColours[cell] : 0;
}

int32_t ColorPicker::EditColors() {
    ColorTable& custom = CustomColours();
    // Offers the current colour as the first custom entry, replacing what was there. A negative
    // value is no colour and is not entered.
    if (colour_ && static_cast<int32_t>(*colour_) >= 0) custom.entries[0] = *colour_;
    const int32_t index = ChooseColorIndex(owner_, &custom, helpContext_);
    // Tells Choose that the dialog was left without a choice, so the popup stays open and the
    // variable keeps its value.
    if (index < 0) return -1;
    if (colour_) *colour_ = custom.entries[index];
    // The colour was written here: the bottom button is the choice, so that no
    // cell of the fixed table overwrites it.
    return kPickBottom;
}

PalettePicker::PalettePicker(Window* owner, ColorTable* palette, int32_t helpContext,
                             int32_t notifyId, int32_t topString, int32_t bottomString)
    : PickerWindow(owner, helpContext, notifyId, topString, bottomString), palette_(palette) {
    SetCellCount(16);
}

void PalettePicker::DrawCell(int32_t item, QPainter& p, const QRect& r) {
    p.fillRect(r, QColorFromRef(CellColour(item)));
}

// Without a palette the cells are drawn in colour 0. They can still be chosen, since the choice is
// an index.
uint32_t PalettePicker::CellColour(int32_t cell) const {
    return palette_ ? palette_->Get(cell) : 0;
}

int32_t PalettePicker::EditColors() {
    const int32_t r = ChooseColorWithCustom(owner_, palette_, helpContext_);
    // Cancelling is tested first because -1 has all bits set and would look like a changed
    // palette. The repaint shows edited entries in the cells.
    if (r != -1 && (static_cast<uint32_t>(r) & kPaletteChanged)) Invalidate();
    if (r == -1) return -1;
    // The low 16 bits hold the chosen entry. One beyond the 16 cells is returned as -1, which
    // Choose handles like a cancelled dialog.
    const int32_t index = r & 0xFFFF;
    return index < 16 ? index : -1;
}
