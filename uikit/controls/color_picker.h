// The colour popups: a window of colour cells with an optional top button (no
// colour, standard colour, transparent, background) and a bottom button (another
// colour, edit the palette). ColorPicker offers 40 fixed colours and writes the
// chosen one into the colour it edits; PalettePicker offers the 16 palette
// entries and reports the chosen index.
#pragma once

#include "platform/qt/window.h"

#include <cstdint>
#include <string>

class ColorTable;

// Items of a picker besides the cells 0 ... count - 1.
inline constexpr int32_t kPickTop = -1;
inline constexpr int32_t kPickNothing = -2;
inline constexpr int32_t kPickBottom = -3;
// The notification a popup sends its owner after a choice.
inline constexpr uint32_t kPickerChosen = 0x4A4;

class PickerWindow : public win::Window {
public:
    PickerWindow(win::Window* owner, int32_t helpContext, int32_t notifyId, int32_t topString,
                 int32_t bottomString);

    // Shows the popup with its top right corner at the screen point (kept on the
    // screen) and the item selected.
    void PopupAt(win::POINT screenPoint, int32_t selected);
    int32_t GetSelection() const { return selected_; }
    int32_t Hot() const { return hot_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool HasTop() const { return topString_ != 0; }
    bool HasBottom() const { return bottomString_ != 0; }
    const std::string& TopLabel() const { return topLabel_; }
    const std::string& BottomLabel() const { return bottomLabel_; }

    // Geometry: the rectangle of an item, the item at a client point (-2 for none).
    win::RECT ItemRect(int32_t item) const;
    int32_t HitTest(int x, int y) const;
    void SetHot(int32_t item);
    // The user's choice of an item.
    void Choose(int32_t item);
    void Close();
    // The item a key moves to from the hot item (Home, End, arrows); -2 for none.
    int32_t KeyTarget(uint32_t virtualKey) const;

    // Draws an item's content (a cell's colour) inside the rectangle.
    virtual void DrawCell(int32_t item, QPainter& painter, const QRect& rect) = 0;
    // The colour dialog of the bottom button: -1 keeps the popup open, otherwise
    // the item that becomes the choice.
    virtual int32_t EditColors() = 0;
    // The colour of a cell.
    virtual uint32_t CellColour(int32_t cell) const = 0;

    void Paint(QPainter& painter);

protected:
    void SetCellCount(int32_t n);
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    bool NativeEvent(QWidget* target, QEvent* event) override;
    void StatusHint(int32_t stringId);

    win::Window* owner_;
    int32_t helpContext_;
    int32_t notifyId_;
    int32_t topString_;
    int32_t bottomString_;
    bool editing_ = false;
    int32_t hot_ = kPickNothing;
    int32_t selected_ = kPickNothing;
    int32_t rows_ = 0;
    int32_t cells_ = 0;
    int32_t margin_;
    int32_t width_ = 0, height_ = 0;
    std::string topLabel_, bottomLabel_;
};

// The 40 colours, five rows of eight.
extern const uint32_t kPickerColours[40];

class ColorPicker : public PickerWindow {
public:
    ColorPicker(win::Window* owner, uint32_t* colour, int32_t helpContext, int32_t notifyId,
                int32_t topString, int32_t bottomString);
    // Selects the cell of the current colour (-3 when none, -1 for a negative colour
    // with a top button) and pops up.
    void Popup(win::POINT screenPoint);
    void DrawCell(int32_t item, QPainter& painter, const QRect& rect) override;
    int32_t EditColors() override;
    uint32_t CellColour(int32_t cell) const override;
    uint32_t* Colour() const { return colour_; }
    // The program-wide custom colours of the bottom button's dialog.
    static ColorTable& CustomColours();

private:
    uint32_t* colour_;
};

class PalettePicker : public PickerWindow {
public:
    PalettePicker(win::Window* owner, ColorTable* palette, int32_t helpContext, int32_t notifyId,
                  int32_t topString, int32_t bottomString);
    void DrawCell(int32_t item, QPainter& painter, const QRect& rect) override;
    int32_t EditColors() override;
    uint32_t CellColour(int32_t cell) const override;
    void SetPalette(ColorTable* palette) { palette_ = palette; }

private:
    ColorTable* palette_;
};
