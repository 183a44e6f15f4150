// The drag lists on the screen: owner drawing of checks and tags, the insertion
// band, mouse dragging from the list's events, the drag cursor, and the context
// menu with its commands.
#include "uikit/controls/drag_list.h"

#include "platform/qt/menu.h"
#include "uikit/controls/colorref_p.h"

#include <QContextMenuEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

using namespace win;

namespace {

// Puts a drag list on a Qt list widget and turns the widget's events into drag steps and menu
// commands. MakeWidget installs a delegate that paints the entries, an event filter on the
// viewport and a hidden child widget used as the insertion band. The filter feeds ViewportMouse,
// which runs BeginDrag, Dragging and Dropped in that order, and ContextMenuAt, which has the owner
// fill the menu. MenuCommand offers a chosen command to the owner before it acts itself or passes
// it to ChkCommand. Painting, hit testing and the band share ItemHeight and CheckWidth, so they
// must keep using the same values.
constexpr int kListBorder = 1; // SM_CXBORDER

// Menu commands of the drag lists.
enum : UINT {
    // MenuCommand accepts ids from CM_DRAG_TAG to CM_DRAG_EDIT, so these two must stay the lowest
    // and highest of the drag commands.
    CM_DRAG_TAG = 1361,
    CM_DRAG_CHECK = 1362,
    CM_DRAG_CHECKALL = 1363,
    CM_DRAG_INVERT = 1364,
    CM_DRAG_UNCHECKALL = 1365,
    CM_DRAG_DELETE = 1366,
    CM_DRAG_REMOVEUNCHECKED = 1367,
    CM_DRAG_REMOVEALL = 1369,
    CM_DRAG_DELETEMATCH = 1370,
    CM_DRAG_DELETEMATCHALL = 1371,
    CM_DRAG_PREVIEW = 1372,
    CM_DRAG_OWNERFIRST = 1373,
    CM_DRAG_OWNERLAST = 1376,
    CM_DRAG_EDIT = 1377,
    CM_HELP_ACTIVE = 11702,
};

// Paints the entries of a drag list: background by state and tag, the check box
// and the text.
class DragListDelegate : public QStyledItemDelegate {
public:
    DragListDelegate(QObject* parent, HDragList* list) : QStyledItemDelegate(parent), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // BandRect and ContextMenuAt turn rows into pixels and back with ItemHeight, so the drawn
        // rows must have exactly that height.
        s.setHeight(list_->ItemHeight());
        return s;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const intptr_t data = static_cast<intptr_t>(index.data(Qt::UserRole).toLongLong());
        const bool selected = option.state & QStyle::State_Selected;
        const bool tagged = (data & kEntryTagged) != 0;
        // Tag colours exist only in a ChkDragList; in another drag list a tagged entry keeps the
        // palette colours.
        auto* chk = dynamic_cast<ChkDragList*>(list_);
        QColor back = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (tagged && chk) {
            back = QColorFromRef(selected ? chk->selTagBack : chk->tagBack);
            text = QColorFromRef(selected ? chk->selTagText : chk->tagText);
        }
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, back);
        int x = r.left();
        if (const int cw = list_->CheckWidth(); cw > 0) {
            // The box is centred in the row: with a row of 16 and a check width of 12 it starts 2
            // pixels from the left and 2 from the top.
            const QRect box(r.left() + 2 * kListBorder, r.top() + (r.height() - cw) / 2, cw, cw);
            p->setPen(text);
            p->setBrush(Qt::NoBrush);
            // A one-pixel pen draws the right and bottom edges of a rectangle one pixel further
            // out, so the size is reduced by one to stay inside the box.
            p->drawRect(box.adjusted(0, 0, -1, -1));
            if (data & kEntryChecked) {
                // The tick: left middle, down to a third of the width at the bottom,
                // up to the top right corner, and back.
                const QRect in = box.adjusted(2, 2, -3, -3);
                // For a 12 pixel box the inner area is 7 by 7, and the tick runs from (0,3) to
                // (2,6) to (6,0) within it. The second pair of lines, one pixel higher, thickens
                // the stroke.
                const QPoint a(in.left(), in.center().y()),
                    b(in.left() + in.width() / 3, in.bottom()), c(in.right(), in.top());
                p->drawLine(a, b);
                p->drawLine(b, c);
                p->drawLine(a + QPoint(0, -1), b + QPoint(0, -1));
                p->drawLine(b + QPoint(0, -1), c + QPoint(0, -1));
            }
            // InCheckColumn uses the same width plus four borders, so a click left of the text's
            // start counts as a click on the box.
            x += cw + 4 * kListBorder;
        } else {
            x += 2 * kListBorder;
        }
        p->setPen(text);
        p->drawText(QRect(x, r.top(), r.right() - x, r.height()),
                    Qt::AlignVCenter | Qt::TextExpandTabs, index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(text, 1, Qt::DotLine));
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

private:
    HDragList* list_;
};

// Hands the viewport's mouse events to the list.
class ViewportFilter : public QObject {
public:
    ViewportFilter(QObject* parent, HDragList* list) : QObject(parent), list_(list) {}
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            // A true result keeps the event from the list widget; ViewportMouse decides this for
            // each event type.
            return list_->ViewportMouse(static_cast<QMouseEvent*>(e));
        case QEvent::ContextMenu: {
            // The list's own context menu event comes through its viewport.
            const QPoint g = static_cast<QContextMenuEvent*>(e)->globalPos();
            list_->ContextMenuAt(POINT{g.x(), g.y()});
            return true;
        }
        default:
            return false;
        }
    }

private:
    HDragList* list_;
};

} // namespace

QWidget* HDragList::MakeWidget(QWidget* parentWidget) {
    QWidget* w = ListBox::MakeWidget(parentWidget);
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        // The delegate and the filter are children of the list widget and go with it, but they
        // hold a plain pointer to this object, which must exist as long as they are used.
        l->setItemDelegate(new DragListDelegate(l, this));
        l->setUniformItemSizes(true);
        l->viewport()->installEventFilter(new ViewportFilter(l, this));
        l->setContextMenuPolicy(Qt::DefaultContextMenu);
        // As a child of the viewport the band takes the viewport coordinates that BandRect
        // computes. It lets mouse events through, so it does not get in the way of the drag it
        // marks.
        auto* band = new QWidget(l->viewport());
        band->setAttribute(Qt::WA_TransparentForMouseEvents);
        band->setAutoFillBackground(true);
        band->setBackgroundRole(QPalette::Window);
        QPalette pal = band->palette();
        // The background role is Window, so giving that role the text colour fills the band with
        // the text colour.
        pal.setColor(QPalette::Window, pal.color(QPalette::WindowText));
        band->setPalette(pal);
        band->hide();
        band_ = band;
    }
    return w;
}

int HDragList::ItemHeight() const {
    QWidget* w = Widget();
    const QFontMetrics fm(w ? w->font() : QFont());
    // The text needs its descent as well as its ascent.
    return std::max(fm.height(), 8);
}

int32_t HDragList::EntryAt(POINT p) const {
    auto* l = List();
    if (!l) return -1;
    // The point is relative to the list widget, while itemAt expects viewport coordinates. A point
    // on no entry gives -1.
    const QPoint vp = l->viewport()->mapFrom(l, QPoint(p.x, p.y));
    QListWidgetItem* item = l->itemAt(vp);
    return item ? l->row(item) : -1;
}

bool HDragList::InCheckColumn(POINT p) const {
    const int cw = CheckWidth();
    return cw > 0 && p.x >= 0 && p.x < cw + 4 * kListBorder;
}

RECT HDragList::BandRect() const {
    auto* l = List();
    if (!l || insertLine < 0) return RECT{};
    const int h = ItemHeight();
    const int top = GetTopIndex();
    if (insertLine < top) return RECT{}; // not drawn above the top of the list
    // The band lies at the top edge of the row insertLine: with rows of 16, insertLine 5 and top
    // index 2 it starts at y = 48.
    const int y = h * (insertLine - top);
    // The thickness grows with the row height: 16 gives 20 / 8 + 1 = 3 pixels, and the minimum
    // height of 8 gives 2.
    const int bh = (h + 4) / 8 + 1;
    const int width = std::min(10 * h, l->viewport()->width());
    return RECT{0, y, width, y + bh};
}

void HDragList::UpdateBand() {
    if (!band_) return;
    const RECT r = BandRect();
    if (r.Width() <= 0) {
        band_->hide();
        return;
    }
    band_->setGeometry(QRectFromRect(r));
    band_->show();
    band_->raise();
}

bool HDragList::ViewportMouse(QMouseEvent* e) {
    auto* l = List();
    if (!l) return false;
    const QPoint vp = e->position().toPoint();
    // The event is relative to the viewport, but EntryAt and InCheckColumn take points relative to
    // the list widget.
    const QPoint lp = l->viewport()->mapTo(l, vp);
    const POINT p{lp.x(), lp.y()};
    const int32_t entry = EntryAt(p);
    // During a drag the viewport keeps getting moves from outside its area, so whether the pointer
    // is still over it must be tested.
    const bool over = l->viewport()->rect().contains(vp);
    // True for every position above the lower edge of the first visible row: with rows of 16, y =
    // 15 and negative values count, y = 16 does not.
    const bool aboveFirst = vp.y() < ItemHeight();
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (e->button() != Qt::LeftButton) return false;
        // BeginDrag decides whether a press starts a drag; without its consent the later moves and
        // the release go to the list widget untouched.
        mouseDragging_ = BeginDrag(entry, InCheckColumn(p));
        if (mouseDragging_ && (options & kDragCursorShown))
            l->viewport()->setCursor(Qt::DragMoveCursor);
        return false; // the list still selects the entry
    case QEvent::MouseMove:
        if (!mouseDragging_ || !(e->buttons() & Qt::LeftButton)) return false;
        if (options & kDragEnabled) {
            const int32_t pos = Dragging(entry, over, aboveFirst);
            // A negative position from Dragging means that nothing can be dropped here, which the
            // cursor shows.
            l->viewport()->setCursor(pos < 0 ? Qt::ForbiddenCursor : Qt::DragMoveCursor);
            UpdateBand();
        }
        // The move is consumed, so the list widget does not change its selection while entries are
        // dragged.
        return true;
    case QEvent::MouseButtonRelease: {
        if (!mouseDragging_ || e->button() != Qt::LeftButton) return false;
        // The drag state and cursor are cleared before Dropped runs, so code called from there
        // already finds the drag ended.
        mouseDragging_ = false;
        l->viewport()->unsetCursor();
        options &= ~kDragCursorShown;
        Dropped(entry, over, aboveFirst, InCheckColumn(p));
        UpdateBand();
        return false;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Context menu and commands.

int32_t HDragList::MenuEntry() const {
    // With kDragMenuAtMouse commands act on the entry under the pointer, which ContextMenuAt
    // stores in currentEntry; otherwise they act on the selection.
    return (options & kDragMenuAtMouse) ? currentEntry : GetSelIndex();
}

LRESULT HDragList::EvContextMenu(WPARAM, LPARAM lParam) {
    ContextMenuAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
}

void HDragList::ContextMenuAt(POINT screen) {
    if (!owner) {
        DefaultProcessing();
        return;
    }
    Menu menu;
    const intptr_t answer =
        owner->Request(this, DragListData::kReqMenu, reinterpret_cast<intptr_t>(&menu));
    // A zero answer from the owner means no menu, and the selection and currentEntry stay as they
    // were.
    if (!answer) return;
    const POINT client = ScreenToClient(screen);
    const int h = ItemHeight();
    // With rows of 16 and top index 3, a click at y = 40 gives 2 + 3 = row 5. Rows beyond the last
    // entry become -1 below.
    const int32_t row = h > 0 ? client.y / h + GetTopIndex() : -1;
    currentEntry = row < GetCount() ? row : -1;
    // MenuEntry reads the selection in this mode, so the clicked entry has to be selected before
    // the menu opens.
    if (!(options & kDragMenuAtMouse) && currentEntry >= 0) SetSelIndex(currentEntry);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending it, so the command is
    // run here; 0 means that nothing was chosen.
    const int cmd = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, this);
    if (cmd > 0) MenuCommand(static_cast<UINT>(cmd));
    NotifySelection(DragListData::kReqSelect);
}

bool HDragList::MenuCommand(UINT id) {
    if (id < CM_DRAG_TAG || id > CM_DRAG_EDIT) return false;
    if (owner) {
        // The owner answers 0 to leave the command to the list; any other answer ends it here, and
        // 2 also refills the list.
        const intptr_t r =
            owner->Request(this, DragListData::kReqCommand, static_cast<intptr_t>(id));
        if (r == 2) Refill();
        if (r != 0) return true;
    }
    const int32_t entry = MenuEntry();
    switch (id) {
    case CM_DRAG_DELETE:
        // The three delete commands differ only in the mouse key flags they pass, as if Ctrl or
        // Ctrl+Shift were held.
        DeleteEntry(0, entry);
        break;
    case CM_DRAG_DELETEMATCH:
        DeleteEntry(MK_CONTROL, entry);
        break;
    case CM_DRAG_DELETEMATCHALL:
        DeleteEntry(MK_CONTROL | MK_SHIFT, entry);
        break;
    case CM_DRAG_REMOVEALL:
        RemoveEntries(-1);
        NotifyIfChanged();
        break;
    case CM_DRAG_PREVIEW:
        options ^= kDragNoPreview;
        break;
    case CM_DRAG_EDIT:
        if (entry >= 0) {
            Invalidate();
            if (owner && owner->Request(this, DragListData::kReqEdit, entry) == 2) Refill();
        }
        break;
    default:
        // Check and tag commands go to ChkCommand, as do owner commands that the owner left
        // unhandled.
        return ChkCommand(id, entry);
    }
    return true;
}

bool HDragList::EvCommand(UINT id, HWND control, UINT notifyCode) {
    // A null control marks a menu command; with a control handle the id belongs to a notification,
    // which ListBox handles.
    if (control == HWND::Null && MenuCommand(id)) return true;
    if (control == HWND::Null && id == CM_HELP_ACTIVE) {
        // Help on the active window: the dialog answers for the list.
        HELPINFO info;
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = GetId();
        info.hItemHandle = GetHandle();
        if (Window* parent = Parent()) parent->Send(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return true;
    }
    return ListBox::EvCommand(id, control, notifyCode);
}

bool HDragList::EvCommandEnable(CommandEnabler& ce) {
    const int32_t entry = MenuEntry();
    switch (ce.id) {
    case CM_DRAG_DELETE:
        ce.Enable((options & kDragMenuDelete) && CanDelete(entry));
        return true;
    case CM_DRAG_DELETEMATCH:
    case CM_DRAG_DELETEMATCHALL:
        ce.Enable((options & kDragDeletable) && CanDelete(entry));
        return true;
    case CM_DRAG_PREVIEW:
        // The option is stored in the negative, so the item is checked while kDragNoPreview is
        // clear.
        ce.SetCheck((options & kDragNoPreview) ? 0 : 1);
        return true;
    default:
        if (ce.id >= CM_DRAG_OWNERFIRST && ce.id <= CM_DRAG_OWNERLAST && owner) {
            // The owner's commands show bits 4 to 7 of its options: id 1373 reads bit 4 and id
            // 1376 bit 7.
            ce.SetCheck((owner->options >> (4 + ce.id - CM_DRAG_OWNERFIRST)) & 1);
            return true;
        }
        return ListBox::EvCommandEnable(ce);
    }
}

int32_t ChkDragList::CheckWidth() const {
    if (!(options & kDragCheckBoxes)) return 0;
    const int h = ItemHeight();
    // Three quarters of the row height, rounded up: 16 gives 12 and 18 gives 14.
    return h - h / 4;
}

bool ChkDragList::InCheckColumn(POINT p) const {
    return HDragList::InCheckColumn(p);
}

bool ChkDragList::ChkCommand(UINT id, int32_t entry) {
    switch (id) {
    case CM_DRAG_TAG:
        // The commands for a single entry return at once; those for the whole list go on to the
        // shared repaint and notification at the end.
        ToggleTag(entry);
        return true;
    case CM_DRAG_CHECK:
        ToggleCheck(entry);
        return true;
    case CM_DRAG_CHECKALL:
        SetChecks(-1, 1);
        break;
    case CM_DRAG_INVERT:
        SetChecks(-1, 2);
        break;
    case CM_DRAG_UNCHECKALL:
        SetChecks(-1, 0);
        break;
    case CM_DRAG_REMOVEUNCHECKED:
        RemoveEntries(-2);
        break;
    default:
        return false;
    }
    Invalidate();
    NotifyIfChanged();
    return true;
}
