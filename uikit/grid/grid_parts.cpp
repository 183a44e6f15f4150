// The grid's parts: scroll bars, column title bar, row title bar and frame.
#include "uikit/grid/grid_parts.h"

#include "platform/qt/qtext.h"
#include "uikit/grid/grid.h"
#include "uikit/grid/grid_edit.h"
#include "uikit/grid/grid_p.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace win;

namespace {

// A point of a part's widget in the grid's client coordinates.
POINT ToGrid(const Window& part, const TGrid& grid, const POINT& p) {
    // The part's widget and the grid's are siblings, and Qt maps only between a widget and its
    // ancestors, so the point goes up to the common window and down again. Without both widgets it
    // comes back unchanged.
    if (!part.Widget() || !grid.Widget()) return p;
    const QPoint g = part.Widget()->mapTo(part.Widget()->window(), QPoint(p.x, p.y));
    const QPoint at = grid.Widget()->mapFrom(grid.Widget()->window(), g);
    return POINT{at.x(), at.y()};
}

// The grid's parent widget: the parts sit beside the grid's own widget.
QWidget* BesideGrid(QWidget* gridWidget) {
    return gridWidget ? gridWidget->parentWidget() : nullptr;
}

} // namespace

void GridPartFrame(QPainter& p, int left, int top, int right, int bottom, int count,
                   uint32_t topLeft, uint32_t bottomRight) {
    // The loop ends early once the rectangle has turned inside out, so a count too large for a
    // small box does no harm. The second colour is drawn last and so takes the top right and
    // bottom left corner pixels.
    for (int i = 0; i < count && left <= right && top <= bottom; ++i) {
        p.setPen(GridColor(topLeft));
        p.drawLine(right, top, left, top);
        p.drawLine(left, top, left, bottom);
        p.setPen(GridColor(bottomRight));
        p.drawLine(left, bottom, right, bottom);
        p.drawLine(right, bottom, right, top);
        ++left;
        ++top;
        --right;
        --bottom;
    }
}

// ---------------------------------------------------------------------------
// GScroll.

VQ_DEFINE_RESPONSE_TABLE(GScroll, ScrollBar, OnKey<&GScroll::EvKeyDown>(WM_KEYDOWN))

GScroll::GScroll(TGrid* grid, bool horizontal)
    : ScrollBar(grid, -1), grid_(grid), horizontal_(horizontal) {
    Attr().style = WS_CHILD | WS_VISIBLE | (horizontal ? 0u : static_cast<uint32_t>(SBS_VERT));
    ScrollBar::SetRange(0, range_);
}

QWidget* GScroll::MakeWidget(QWidget* parentWidget) {
    QWidget* w = ScrollBar::MakeWidget(BesideGrid(parentWidget));
    // Clicking the bar must not pull the keyboard focus out of the grid.
    if (w) w->setFocusPolicy(Qt::NoFocus);
    return w;
}

void GScroll::SetRange(int32_t n) {
    // range_ keeps the unscaled range because SetPosition and Action convert with it. When both
    // change, set the range before the position: a position already given to the control is not
    // rescaled here.
    range_ = n < 2 ? 1 : n;
    ScrollBar::SetRange(0, std::min(range_, 32767));
}

void GScroll::SetPosition(int32_t pos) {
    int64_t p = pos;
    // With a range of 100000, position 50000 becomes 50000 * 32767 / 100000 = 16383. The product
    // is formed in 64 bits because it can exceed 32 bits for large ranges.
    if (range_ > 32767) p = p * 32767 / range_;
    ScrollBar::SetPosition(static_cast<int>(std::min<int64_t>(p, 32767)));
}

void GScroll::SetPage(int32_t page) {
    page_ = page;
    // The control gets at least 1, while page_ keeps the value as given for the page actions.
    SetPageSize(std::max(page, 1));
}

// The vertical bar asks the grid for row moves, relative with MoveBy and absolute with MoveCursor.
// The horizontal bar shifts the pixel offset; lineStep_ applies to it alone, as a vertical line
// step is one row.
void GScroll::Action(UINT code, int32_t thumb) {
    switch (code) {
    case SB_LINEUP:
        if (horizontal_)
            grid_->ScrollByX(-lineStep_);
        else
            grid_->MoveBy(-1, true);
        break;
    case SB_LINEDOWN:
        if (horizontal_)
            grid_->ScrollByX(lineStep_);
        else
            grid_->MoveBy(1, true);
        break;
    case SB_PAGEUP:
        if (horizontal_)
            grid_->ScrollByX(-page_);
        else
            grid_->MoveBy(-page_, true);
        break;
    case SB_PAGEDOWN:
        if (horizontal_)
            grid_->ScrollByX(page_);
        else
            grid_->MoveBy(page_, true);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        int64_t t = thumb;
        // Reverses the scaling of SetPosition, with a loss: for a range of 100000, thumb 16383
        // gives 49998, not the 50000 it was set from. Thumb positions of long grids are therefore
        // approximate.
        if (range_ > 32767)
            t = static_cast<int64_t>(std::trunc(double(range_) * double(t) / 32767.0));
        if (horizontal_) {
            // Tracking can report the same place repeatedly; an unchanged offset causes no scroll.
            if (t != grid_->HorizontalOffset()) grid_->ScrollToX(static_cast<int32_t>(t));
        } else {
            grid_->MoveCursor(static_cast<int32_t>(t), true);
        }
        break;
    }
    case SB_TOP:
        if (horizontal_) {
            if (grid_->HorizontalOffset() != 0) grid_->ScrollToX(0);
        } else {
            grid_->MoveCursor(0, true);
        }
        break;
    case SB_BOTTOM:
        if (horizontal_)
            grid_->ScrollToX(range_);
        else
            grid_->MoveCursor(grid_->Rows() - 1, true);
        break;
    default:
        break;
    }
}

void GScroll::EvKeyDown(UINT key, UINT, UINT) {
    // The vertical bar offers Return to the grid first, and the key gets default processing only
    // if the grid declines it. Space selects the current row; the horizontal bar leaves both keys
    // to the default.
    if (!horizontal_ && key == VK_RETURN && grid_->OnKey(key, 1)) return;
    if (!horizontal_ && key == VK_SPACE) {
        grid_->SelectRow(grid_->CurrentRow());
        return;
    }
    DefaultProcessing();
}

// ---------------------------------------------------------------------------
// GPart.

GPart::GPart(TGrid* grid) : Control(grid, -1, ControlKind::Custom), grid_(grid) {
    Attr().style = WS_CHILD | WS_VISIBLE | WS_BORDER;
}

QWidget* GPart::MakeWidget(QWidget* parentWidget) {
    // The paint callback holds a plain pointer to this part, so the part must stay alive as long
    // as its widget can paint.
    return new GridPaintWidget(BesideGrid(parentWidget), Qt::NoFocus,
                               [this](QPainter& p, const QRect& r) { Paint(p, r); });
}

// ---------------------------------------------------------------------------
// GTitle.

VQ_DEFINE_RESPONSE_TABLE(GTitle, GPart, win::OnMouse<&GTitle::EvLButtonDown>(WM_LBUTTONDOWN),
                         win::OnMouse<&GTitle::EvLButtonUp>(WM_LBUTTONUP),
                         win::OnMouse<&GTitle::EvMouseMove>(WM_MOUSEMOVE))

GTitle::GTitle(TGrid* grid) : GPart(grid) {}

int GTitle::Height() const {
    // A fixed height serves until the control exists; after that the grid's font decides, so a
    // font 16 pixels high gives a bar of 20.
    if (!IsCreated()) return 15;
    const QFontMetrics fm(grid_->GetFont());
    return std::max(fm.height() + 4, 8);
}

int GTitle::HitColumnBorder(int x) const {
    // All columns share one width, so border k lies at k * w in scrolled content. The zone reaches
    // from 3 pixels before it to 2 after: with w = 80 and offset 40, x = 118 is content 158,
    // within 157 to 162, and gives column 2. Where narrow columns make zones overlap, the lower
    // column wins.
    const int32_t w = grid_->GetColumnWidth(), at = x + grid_->HorizontalOffset();
    for (int k = 1; k <= grid_->Columns(); ++k) {
        const int32_t b = k * w;
        if (at >= b - 3 && at <= b + 2) return k;
    }
    return 0;
}

int GTitle::CursorAt(const POINT& p) const {
    return (grid_->Flags() & kGridResizeColumns) && HitColumnBorder(p.x) ? Qt::SplitHCursor
                                                                         : Qt::ArrowCursor;
}

void GTitle::EvLButtonDown(UINT keys, const POINT& p) {
    // The assignment in the condition starts a drag: a nonzero resizing_ is the column whose
    // border is held, and the grid does not see this press.
    if ((grid_->Flags() & kGridResizeColumns) && (resizing_ = HitColumnBorder(p.x)) != 0) return;
    grid_->OnMouse(keys, ToGrid(*this, *grid_, p), WM_LBUTTONDOWN, true);
}

void GTitle::EvLButtonUp(UINT keys, const POINT& p) {
    // The release that ends a drag is kept from the grid too. The editor, hidden while the widths
    // changed, is placed again at its cell's new position.
    if (resizing_) {
        resizing_ = 0;
        grid_->Invalidate();
        grid_->PlaceEditor(true);
        return;
    }
    grid_->OnMouse(keys, ToGrid(*this, *grid_, p), WM_LBUTTONUP, true);
}

void GTitle::EvMouseMove(UINT keys, const POINT& p) {
    if (Widget()) Widget()->setCursor(static_cast<Qt::CursorShape>(CursorAt(p)));
    if (resizing_) {
        // Columns 1 to resizing_ share the distance from the content's left edge to the pointer,
        // so the held border follows the mouse. Border 3 dragged to content x 270 makes the
        // columns 90 wide; from a width of 80, WidenColumns gets 10.
        const int32_t width = static_cast<int32_t>(
            std::lround(double(p.x + grid_->HorizontalOffset()) / double(resizing_)));
        grid_->HideEditor();
        grid_->WidenColumns(width - grid_->GetColumnWidth());
        return;
    }
    grid_->OnMouse(keys, ToGrid(*this, *grid_, p), WM_MOUSEMOVE, true);
}

void GTitle::Paint(QPainter& p, const QRect& update) {
    // The widget is marked as painting opaquely, so Qt does not clear it and the whole update area
    // must be filled here.
    p.fillRect(update, GridColor(grid_->PartColor(1)));
    p.setClipRect(update);
    p.setFont(grid_->GetFont());
    const int32_t w = grid_->GetColumnWidth();
    const int h = Widget() ? Widget()->height() : Height();
    const int width = Widget() ? Widget()->width() : 0;
    // The centring flag overrides the grid's own alignment, where 1 is centred, 2 is right and
    // other values mean left.
    const Qt::Alignment align = (grid_->Flags() & kGridCenterTitles) ? Qt::AlignHCenter
                                : grid_->Alignment() == 1            ? Qt::AlignHCenter
                                : grid_->Alignment() == 2            ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
    for (int32_t i = 1; i <= grid_->Columns(); ++i) {
        // The extra pixel leaves room for the separating line: with w = 80 and no offset, column 1
        // starts at 1 and its right line is at 80, the border that HitColumnBorder tests.
        const int32_t x = 1 - grid_->HorizontalOffset() + (i - 1) * w;
        if (x > width) break;
        if (x + w < 0) continue;
        p.setPen(GridColor(grid_->PartColor(4)));
        if (i > 1) p.drawLine(x - 1, 0, x - 1, h - 1);
        // Inner borders are drawn as the left line of the following column; the last column has
        // none after it and draws its own.
        if (i == grid_->Columns()) p.drawLine(x + w - 1, 0, x + w - 1, h - 1);
        GridPartFrame(p, x, 0, x + w - 2, h - 3, 1, grid_->PartColor(2), grid_->PartColor(3));
        p.setPen(GridColor(grid_->PartColor(0)));
        p.drawText(QRect(x + 1, 1, w - 3, h - 4), align | Qt::AlignVCenter | Qt::TextSingleLine,
                   ToQString(grid_->ColumnTitle(i)));
    }
}

// ---------------------------------------------------------------------------
// GVerticalBar.

VQ_DEFINE_RESPONSE_TABLE(GVerticalBar, GPart,
                         win::OnMouse<&GVerticalBar::EvLButtonDown>(WM_LBUTTONDOWN),
                         win::OnMouse<&GVerticalBar::EvLButtonUp>(WM_LBUTTONUP),
                         win::OnMouse<&GVerticalBar::EvMouseMove>(WM_MOUSEMOVE),
                         win::OnMouse<&GVerticalBar::EvLButtonDblClk>(WM_LBUTTONDBLCLK),
                         win::OnMouse<&GVerticalBar::EvRButtonDown>(WM_RBUTTONDOWN),
                         win::OnMouse<&GVerticalBar::EvRButtonUp>(WM_RBUTTONUP))

GVerticalBar::GVerticalBar(TGrid* grid) : GPart(grid) {}

int GVerticalBar::Width() const {
    if (!IsCreated()) return 16;
    const QFontMetrics fm(grid_->GetFont());
    // Room for widthChars_ average characters plus 8 pixels: 4 characters of 7 pixels give 36.
    return std::max(fm.averageCharWidth() * widthChars_ + 8, 16);
}

int GVerticalBar::HitRowBorder(int y) const {
    const int32_t rh = grid_->RowHeight();
    // Adding 3 moves the zone, 3 pixels above a border to 2 below, onto remainders 0 to 5. With
    // rows of 20, y = 17 to 22 gives row 0, y = -3 to 2 gives -1, and y = 10 gives -2. The first
    // two tests keep out a zero divisor and negative remainders.
    if (rh <= 0 || y + 3 < 0 || (y + 3) % rh >= 6) return -2;
    return (y + 3) / rh - 1;
}

int GVerticalBar::CursorAt(const POINT& p) const {
    // The top edge (-1) belongs to no row that could be resized, so it keeps the arrow, and
    // EvLButtonDown passes a press there to the grid.
    return HitRowBorder(p.y) >= 0 ? Qt::SplitVCursor : Qt::ArrowCursor;
}

void GVerticalBar::InvalidateTitle(int k) {
    if (Widget())
        Widget()->update(QRect(0, k * grid_->RowHeight(), Widget()->width(), grid_->RowHeight()));
}

void GVerticalBar::EvLButtonDown(UINT keys, const POINT& p) {
    const int r = HitRowBorder(p.y);
    if (r >= 0) {
        dragRow_ = r;
        grid_->HideEditor();
        return;
    }
    EvOther(WM_LBUTTONDOWN, keys, p);
}

void GVerticalBar::EvLButtonUp(UINT keys, const POINT& p) {
    if (dragRow_ >= 0) {
        // Idle is -1 here, not 0 as in GTitle, because visible rows count from 0 and row 0 can be
        // dragged.
        dragRow_ = -1;
        grid_->Invalidate();
        grid_->PlaceEditor(true);
        return;
    }
    EvOther(WM_LBUTTONUP, keys, p);
}

void GVerticalBar::EvMouseMove(UINT keys, const POINT& p) {
    if (Widget()) Widget()->setCursor(static_cast<Qt::CursorShape>(CursorAt(p)));
    if (dragRow_ < 0) {
        EvOther(WM_MOUSEMOVE, keys, p);
        return;
    }
    const int titleHeight = grid_->TitleBar() ? grid_->TitleBar()->Height() : 0;
    // The pointer is held within the grid's requested height less the title bar, so a drag beyond
    // the grid does not go on enlarging the rows.
    const int y = std::min(p.y, grid_->RequestedHeight() - 1 - titleHeight);
    // Rows 0 to dragRow_ share the distance from the top: visible row 2 dragged to y = 75 gives 25
    // each. Heights of 3 or less are ignored and the last accepted one stays.
    const int32_t h = static_cast<int32_t>(std::lround(double(y) / double(dragRow_ + 1)));
    if (h != grid_->RowHeight() && h > 3) grid_->SetRowHeight(h, true);
    grid_->HideEditor();
}

void GVerticalBar::EvOther(UINT msg, UINT keys, const POINT& p) {
    grid_->OnMouse(keys, ToGrid(*this, *grid_, p), msg, true);
}

void GVerticalBar::PaintRowTitle(QPainter& p, int k, bool current) {
    const int32_t rh = grid_->RowHeight();
    const int width = Widget() ? Widget()->width() : Width();
    const QRect cell(1, k * rh + 1, width - 4, rh - 2);
    p.fillRect(cell, GridColor(grid_->PartColor(1)));
    const int mode = grid_->IndicatorMode();
    if (mode == 3)
        GridPartFrame(p, cell.left() - 1, cell.top() - 1, cell.right() + 1, cell.bottom() + 1, 1,
                      grid_->PartColor(2), grid_->PartColor(3));
    const int32_t row = grid_->TopRow() + k;
    // In mode 1 the marker replaces the current row's text, and drawn rows past the last data row
    // stay blank. A row's own title comes first, then its number counted from 1, then, in a text
    // grid without numbering, the text of its first cell.
    if (!(current && mode == 1) && row < grid_->Rows()) {
        std::string text;
        if (const char* own = grid_->RowTitle(row))
            text = own;
        else if (numbering_)
            text = std::to_string(row + 1);
        else if (grid_->EditorKind() == kEditorText)
            if (const auto* cellText = static_cast<const char*>(grid_->GetCell(row, 0)))
                text = cellText;
        if (!text.empty()) {
            p.setPen(GridColor(grid_->PartColor(0)));
            p.drawText(cell.adjusted(1, 1, -1, -1),
                       Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, ToQString(text));
        }
    }
    if (!current) return;
    if (mode == 3) {
        const QRect grown = cell.adjusted(-1, -1, 1, 1);
        // This raster operation inverts what is already painted, so it must follow the frame and
        // the text; the black of the fill has no effect on the result. Normal composition is
        // restored for the rows painted next.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(grown, Qt::black);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (mode == 1 || mode == 2) {
        // The marker is a triangle pointing right, built of vertical lines that lose a pixel at
        // both ends after every second one. A row of 20 has a cell 18 high: the first line runs
        // from 5 pixels below the cell's top to 5 above its bottom, 8 pixels long, and the lengths
        // go 8, 8, 6, 6, 4, 4, 2, 2.
        int top = cell.top() + (cell.height() - 2) / 4 + 1;
        int bottom = cell.bottom() - (cell.height() - 2) / 4 - 1;
        p.setPen(GridColor(grid_->PartColor(0)));
        for (int x = cell.left() + 4, i = 0; top < bottom && x < cell.right() - 1; ++x, ++i) {
            p.drawLine(x, top, x, bottom);
            if (i % 2 == 1) {
                ++top;
                --bottom;
            }
        }
    }
}

void GVerticalBar::Paint(QPainter& p, const QRect& update) {
    p.fillRect(update, GridColor(grid_->PartColor(1)));
    p.setClipRect(update);
    p.setFont(grid_->GetFont());
    const int32_t rh = grid_->RowHeight();
    if (rh <= 0) return;
    const int width = Widget() ? Widget()->width() : Width();
    for (int k = 0; k < grid_->DrawnRows(); ++k) {
        const int top = k * rh;
        if (top > update.bottom() || top + rh < update.top()) continue;
        GridPartFrame(p, 0, top, width - 1, top + rh - 1, 1, grid_->PartColor(2),
                      grid_->PartColor(3));
        PaintRowTitle(p, k, k == static_cast<int>(grid_->CurrentOffset()));
        p.setPen(GridColor(grid_->PartColor(4)));
        // Drawn last, because the row's frame and the inverted indicator of mode 3 also cover this
        // bottom pixel line.
        p.drawLine(0, top + rh - 1, width - 1, top + rh - 1);
    }
}

// ---------------------------------------------------------------------------
// GFrame.

GFrame::GFrame(TGrid* grid) : GPart(grid) {
    Attr().style = WS_CHILD | WS_VISIBLE | WS_BORDER;
}

void GFrame::Paint(QPainter& p, const QRect& update) {
    p.fillRect(update, GridColor(grid_->PartColor(1)));
    if (!Widget()) return;
    const int w = Widget()->width(), h = Widget()->height();
    // The frame works in coordinates relative to the grid's own position. right and bottom are the
    // last pixels of the cell area: left 36 and width 200 give right 235, so the corner boxes
    // beyond it start at 236.
    const int left = grid_->CellAreaX() - grid_->GetX(), top = grid_->CellAreaY() - grid_->GetY();
    const int right = left + grid_->CellAreaWidth() - 1, bottom = top + grid_->CellAreaHeight() - 1;
    auto box = [&](int l, int t, int r, int b, bool empty) {
        // A corner without any room is skipped, so no inverted rectangle reaches the fill.
        if (r < l || b < t) return;
        if (empty) p.fillRect(QRect(l, t, r - l + 1, b - t + 1), GridColor(grid_->EmptyColor()));
        GridPartFrame(p, l, t, r, b, 1, grid_->PartColor(2), grid_->PartColor(3));
    };
    const bool vShown = grid_->VerticalBarShown(), hShown = grid_->HorizontalBarShown();
    // A corner exists only where two bars meet, so each box depends on both of its neighbours. The
    // one above the vertical scroll bar is filled with the grid's empty colour; the others keep
    // the background painted first.
    if (grid_->TitleBar() && grid_->RowBar()) box(0, 0, left, top, false);
    if (vShown && grid_->TitleBar()) box(right + 1, 0, w - 1, top, true);
    if (vShown && hShown) box(right + 1, bottom + 1, w - 1, h - 1, false);
    if (grid_->RowBar() && hShown) box(0, bottom + 1, left, h - 1, false);
}
