// The colour dialog: basic colours, the sixteen custom colours (the program's
// palette), red, green and blue fields, a sample and a Help button; and the
// palette helpers around it: choosing a colour with the palette as custom colours,
// and keeping the palette in a settings section.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class ColorTable;
class ProfileKey;
class ColorGrid;
class U16Edit;

inline constexpr int kColorDialogTemplate = 1240;
inline constexpr int IDC_COLOR_BASIC = 1241;
inline constexpr int IDC_COLOR_CUSTOM = 1242;
inline constexpr int IDC_COLOR_SAMPLE = 1243;
inline constexpr int IDC_COLOR_ADD = 1244;
inline constexpr int IDC_COLOR_RED = 706, IDC_COLOR_GREEN = 707, IDC_COLOR_BLUE = 708;
inline constexpr int IDC_COLOR_HELP = 1038;

// A grid of colour cells, eight a row; a click selects a cell and tells the parent
// (BN_CLICKED with the control id).
class ColorGrid : public win::Control {
public:
    ColorGrid(win::Window* parent, int id, uint32_t* colours, int count);
    int Selected() const { return selected_; }
    void Select(int cell);
    uint32_t ColourAt(int cell) const { return cell >= 0 && cell < count_ ? colours_[cell] : 0; }
    void SetColour(int cell, uint32_t colour);
    int Count() const { return count_; }
    // The cell under a point of the control, -1 for none.
    int CellAt(int x, int y) const;
    win::RECT CellRect(int cell) const;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    bool NativeEvent(QWidget* target, QEvent* event) override;

private:
    uint32_t* colours_; // not owned
    int count_;
    int selected_ = -1;
};

class HColorDialog : public HDialog {
public:
    // custom: the sixteen custom colours, changed in place on OK.
    HColorDialog(win::Window* parent, uint32_t* colour, uint32_t* custom, int32_t helpContext);
    VQ_DECLARE_RESPONSE_TABLE(HColorDialog);

    uint32_t Current() const { return current_; }

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void BasicClicked();
    void CustomClicked();
    void CmAdd();
    void CmColorHelp();
    void RgbChanged();

private:
    void ShowColour(uint32_t colour, bool fields);

    uint32_t* colour_;
    uint32_t* customOut_;
    uint32_t custom_[16];
    uint32_t basic_[48];
    uint32_t current_;
    int32_t helpContext_;
    ColorGrid* basicGrid_;
    ColorGrid* customGrid_;
    U16Edit* rgb_[3];
    uint16_t rgbValue_[3] = {};
    int nextCustom_ = 0;
    bool showing_ = false;
};

// The index of a custom colour in the result of ChooseColorWithCustom when none
// equals the chosen colour but the palette changed.
inline constexpr int32_t kNoCustomColour = 0xFFFF;
inline constexpr uint32_t kPaletteChanged = 0x80000000u;

// Runs the colour dialog with black and the palette as custom colours. -1 for
// Cancel, and for OK when no custom colour equals the chosen one and the palette
// stayed as it was. Otherwise the low 16 bits hold the index of the last custom
// colour equal to the chosen one (kNoCustomColour for none), and bit 31 tells that
// custom colours were changed (copied into the palette).
int32_t ChooseColorWithCustom(win::Window* window, ColorTable* palette, int32_t helpContext);
// -1 or the palette index (0 to 15) of ChooseColorWithCustom.
int32_t ChooseColorIndex(win::Window* window, ColorTable* palette, int32_t helpContext);
// Entry i is the value named by the format with i + first, holding one packed
// colour (0x00BBGGRR); an entry whose value is missing keeps its colour.
void ReadPackedColors(ColorTable& palette, const ProfileKey& key, const char* format, int first);
