// The windows a grid is made of besides its cell area: the two scroll bars, the
// column title bar, the row title bar and the frame that fills the corners. They
// are children of the grid object but their widgets sit beside the grid's, in the
// grid's parent, so that the grid's own widget covers only the cells.
#pragma once

#include "platform/qt/controls.h"

#include <cstdint>

class QPainter;
class TGrid;

// The scroll bars: the vertical one moves rows, the horizontal one pixels.
class GScroll : public win::ScrollBar {
public:
    GScroll(TGrid* grid, bool horizontal);
    VQ_DECLARE_RESPONSE_TABLE(GScroll);

    // The logical range (at least 1); the control holds 0 .. min(range, 32767).
    void SetRange(int32_t n);
    int32_t Range() const { return range_; }
    // Scaled into the control's range when the logical one exceeds 32767.
    void SetPosition(int32_t pos);
    void SetPage(int32_t page);
    void SetLineStep(int32_t step) { lineStep_ = step; }
    bool Horizontal() const { return horizontal_; }
    // A scroll action (SB_* code, thumb position for the thumb codes).
    void Action(win::UINT code, int32_t thumb);

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);

private:
    int32_t lineStep_ = 1;
    int32_t page_ = 1;
    TGrid* grid_;
    bool horizontal_;
    int32_t range_ = 100;
};

// Common base of the drawn parts: a control whose widget paints through Paint.
class GPart : public win::Control {
public:
    explicit GPart(TGrid* grid);
    TGrid* Grid() const { return grid_; }
    virtual void Paint(QPainter& painter, const QRect& update) = 0;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    // The cursor shape over a point (Qt::CursorShape).
    virtual int CursorAt(const win::POINT&) const { return 0; }
    TGrid* grid_;
};

class GTitle : public GPart {
public:
    explicit GTitle(TGrid* grid);
    VQ_DECLARE_RESPONSE_TABLE(GTitle);
    int Height() const;
    // The column k (1 .. columns) whose right border zone holds x, else 0.
    int HitColumnBorder(int x) const;
    void Paint(QPainter& painter, const QRect& update) override;

protected:
    int CursorAt(const win::POINT& p) const override;
    void EvLButtonDown(win::UINT keys, const win::POINT& p);
    void EvLButtonUp(win::UINT keys, const win::POINT& p);
    void EvMouseMove(win::UINT keys, const win::POINT& p);

private:
    int resizing_ = 0;
};

class GVerticalBar : public GPart {
public:
    explicit GVerticalBar(TGrid* grid);
    VQ_DECLARE_RESPONSE_TABLE(GVerticalBar);
    int Width() const;
    // The visible row whose bottom border zone holds y (-1 for the top edge), or
    // -2 outside every zone.
    int HitRowBorder(int y) const;
    void Paint(QPainter& painter, const QRect& update) override;
    void SetNumbering(bool on) { numbering_ = on; }
    bool Numbering() const { return numbering_; }
    void SetWidthChars(int n) { widthChars_ = n; }
    int WidthChars() const { return widthChars_; }
    // Redraws the title of visible row k (with or without the indicator).
    void InvalidateTitle(int k);

protected:
    int CursorAt(const win::POINT& p) const override;
    void EvLButtonDown(win::UINT keys, const win::POINT& p);
    void EvLButtonUp(win::UINT keys, const win::POINT& p);
    void EvMouseMove(win::UINT keys, const win::POINT& p);
    void EvOther(win::UINT msg, win::UINT keys, const win::POINT& p);
    void EvLButtonDblClk(win::UINT keys, const win::POINT& p) {
        EvOther(win::WM_LBUTTONDBLCLK, keys, p);
    }
    void EvRButtonDown(win::UINT keys, const win::POINT& p) {
        EvOther(win::WM_RBUTTONDOWN, keys, p);
    }
    void EvRButtonUp(win::UINT keys, const win::POINT& p) { EvOther(win::WM_RBUTTONUP, keys, p); }

private:
    void PaintRowTitle(QPainter& painter, int k, bool current);
    bool numbering_ = true;
    int widthChars_ = 4;
    int dragRow_ = -1;
};

class GFrame : public GPart {
public:
    explicit GFrame(TGrid* grid);
    void Paint(QPainter& painter, const QRect& update) override;
};

// count nested 1-pixel rectangles, top and left edges in one colour, bottom and
// right edges in the other, each one pixel smaller than the one before.
void GridPartFrame(QPainter& painter, int left, int top, int right, int bottom, int count,
                   uint32_t topLeft, uint32_t bottomRight);
