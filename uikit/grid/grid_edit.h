// The in-place cell editors of the grid: TGEdit for texts and TGDoubleEdit for
// doubles. The grid moves one of them over its current cell, and the same editor
// draws every other cell, so cells look exactly like the editor. Outside a grid
// they act as plain edit controls.
#pragma once

#include "platform/qt/controls.h"

#include <QColor>

#include <cstdint>
#include <string>

class QPainter;
class TGrid;

// Directions of TGEdit::Transfer.
enum class GridTransfer { SizeData, GetData, SetData };

class TGEdit : public win::Edit {
public:
    TGEdit(win::Window* parent, int id, int textLimit);
    VQ_DECLARE_RESPONSE_TABLE(TGEdit);

    void SetGrid(TGrid* grid) { grid_ = grid; }
    TGrid* Grid() const { return grid_; }

    // Colours (0x00BBGGRR).
    uint32_t GetBackground() const { return background_; }
    uint32_t GetTextColor() const { return textColor_; }
    // Colours and grid back to the start: window text on window background.
    void ResetColors();

    // The text with trailing white space removed becomes the saved text (which
    // Escape restores) and the window text.
    void SetText(const char* text);
    const std::string& SavedText() const { return saved_; }
    // Selects the whole text and clears the modified flag.
    void SelectAll();

    // The value of a cell in the form of the grid's GetCell: a text here.
    virtual int32_t Transfer(void* buffer, GridTransfer direction);
    // Checks the text, with a message box when `messages`; the text editor has no
    // rule of its own.
    virtual bool Validate(bool messages);
    // The text a cell value shows.
    virtual std::string CellText(const void* value) const;
    // Draws one cell in the grid's painter.
    void PaintCell(QPainter& painter, const win::RECT& rect, int column, const void* value,
                   int alignment);
    // Stepping the value; the text editor cannot (direction 0 asks whether it can).
    virtual bool StepValue(int direction, int amount);

    int TextLimit() const { return textLimit_; }
    int Height() const { return Attr().h; }
    int Width() const { return Attr().w; }
    // Places the caret at a point in the grid's client coordinates.
    void PlaceCaret(const win::POINT& gridPoint);

protected:
    void FocusChanged(bool gained) override;
    win::LRESULT DefWindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;

    virtual void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
    virtual void EvKeyUp(win::UINT key, win::UINT repeat, win::UINT flags);
    void EvChar(win::UINT key, win::UINT repeat, win::UINT flags);
    void EvMouse(win::UINT msg, win::UINT keys, const win::POINT& point);
    void EvLButtonDown(win::UINT keys, const win::POINT& p) {
        EvMouse(win::WM_LBUTTONDOWN, keys, p);
    }
    void EvLButtonUp(win::UINT keys, const win::POINT& p) { EvMouse(win::WM_LBUTTONUP, keys, p); }
    void EvLButtonDblClk(win::UINT keys, const win::POINT& p) {
        EvMouse(win::WM_LBUTTONDBLCLK, keys, p);
    }
    void EvRButtonDown(win::UINT keys, const win::POINT& p) {
        EvMouse(win::WM_RBUTTONDOWN, keys, p);
    }
    void EvRButtonUp(win::UINT keys, const win::POINT& p) { EvMouse(win::WM_RBUTTONUP, keys, p); }
    void EvMouseMove(win::UINT keys, const win::POINT& p) { EvMouse(win::WM_MOUSEMOVE, keys, p); }
    // Pastes: the grid's block paste first, else the clipboard text replaces the
    // selection.
    void Paste();

    TGrid* grid_ = nullptr;
    int textLimit_;
    uint32_t textColor_ = 0;
    uint32_t background_ = 0;
    std::string saved_;
    bool hasSaved_ = false;
    // Spreadsheet keys: the cell is edited in place (F2, double click) rather
    // than offered whole for typing over.
    bool inPlace_ = false;
    win::UINT swallowUp_ = 0; // the key whose WM_KEYUP goes no further
};

// The number editor: one double with a display format, a range and stepping.
class TGDoubleEdit : public TGEdit {
public:
    TGDoubleEdit(win::Window* parent, int id, int textLimit, int digits);
    TGDoubleEdit(win::Window* parent, int id, double value, int textLimit, int digits, double min,
                 double max);

    // n >= 0: fixed-point with n decimals; n < 0: |n| significant digits.
    void SetDigits(int n);
    int Digits() const { return digits_; }
    void SetValue(double x);
    double Value() const { return value_; }
    void SetRange(double min, double max) {
        min_ = min;
        max_ = max;
    }
    double Minimum() const { return min_; }
    void SetArrowStep(bool on) { arrowStep_ = on; }
    void SetAcceptBeyond(bool on) { acceptBeyond_ = on; }
    // The program-wide option that shows 0 as an empty text.
    static void SetZeroBlank(bool on);

    // x formatted as the cells show it.
    std::string Format(double x) const;
    std::string CellText(const void* value) const override;
    int32_t Transfer(void* buffer, GridTransfer direction) override;
    bool Validate(bool messages) override;
    bool StepValue(int direction, int amount) override;
    // value × 1.01^s when stepping up a positive value (or down a negative one),
    // else value / 1.01^s: up always increases, 0 stays 0.
    double StepFactor(int direction, double s) const;
    void Step(int direction, double s);

protected:
    void SetupWindow() override;
    void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags) override;
    void EvKeyUp(win::UINT key, win::UINT repeat, win::UINT flags) override;
    win::LRESULT DefWindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;

private:
    // The step factor of the held keys: 10 with Shift, else 1; × 0.1 with Ctrl.
    static double HeldStep();
    // Reads a modified text quietly before a step.
    void ParseQuietly();

    int digits_ = 0;
    bool arrowStep_ = false;
    bool acceptBeyond_ = false;
    double value_ = 0;
    double min_;
    double max_;
    std::string format_;
};

inline constexpr double kGridDoubleMax = 1.797693e308;

// The clipboard's text (empty when there is none), or an error text when the
// clipboard cannot be opened.
const char* GridClipboardText(win::HWND owner, std::string& text);

// Windows-style colour values of the grid's parts.
QColor GridColor(uint32_t colorref);
// The system colour of a COLOR_* index, from the application's palette.
uint32_t GridSysColor(int index);
inline constexpr int kColorScrollBar = 0, kColorWindow = 5, kColorWindowFrame = 6,
                     kColorWindowText = 8, kColorHighlight = 13, kColorHighlightText = 14,
                     kColorBtnFace = 15, kColorBtnShadow = 16, kColorBtnText = 18,
                     kColorBtnHighlight = 20;
