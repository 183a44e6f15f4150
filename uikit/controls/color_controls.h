// The colour controls of the settings dialogs: ColorEdit, a number field of a
// palette index drawn in that colour with a pick button; ColChkEdit, the same
// with a check box whose check is kept as the sign of the value; and the colour
// buttons that drop down a popup: ColorPickControl (40 colours, bound to a
// COLORREF variable) and ColorIndexPicker (the 16 palette entries).
#pragma once

#include "uikit/controls/bound_check.h"
#include "uikit/controls/color_picker.h"
#include "uikit/controls/edit_variants.h"

#include <cstdint>

class ColorTable;

// The notification of a colour control to its parent after a change.
inline constexpr uint32_t kColorChanged = 0x4A5;

using ColorCheck = edCheck;

class ColorEdit : public S16Edit {
public:
    ColorEdit(win::Window* parent, int id, ColorTable* palette, int32_t helpContext);
    VQ_DECLARE_RESPONSE_TABLE(ColorEdit);

    void SetPalette(ColorTable* palette);
    ColorTable* Palette() const { return palette_; }
    AssociatedButton* PickButton() const { return button_; }
    // The text colour the field shows: the palette entry of a positive index, else
    // -1 for the normal text colour.
    int64_t TextColour() const;
    // 0 invalid, 1 unchanged, 2 changed (and announced).
    int Commit();
    // The change announcement (kColorChanged to the parent).
    virtual void Changed();
    // Enables or disables the field with its pick button (which stays disabled
    // without a palette).
    virtual bool EnableWindow(bool enable);
    void DisplayValue(int16_t value) override;
    void Step(int dir, double factor) override;
    // The palette's colour dialog of the pick button.
    void PickColour();

protected:
    ColorEdit(win::Window* parent, int id, ColorTable* palette, int32_t helpContext,
              bool withCheck);
    void SetupWindow() override;
    void FocusChanged(bool gained) override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    void ApplyTextColour();
    void NotifyColour();
    virtual void UpdateEnabling() {}

    AssociatedButton* button_ = nullptr;
    ColorTable* palette_;
    ColorCheck* check_ = nullptr;
    int32_t helpContext_;
    bool busy_ = false;
    int32_t checkMode_ = 0;
    bool enabled_ = true;
};

class ColChkEdit : public ColorEdit {
public:
    ColChkEdit(win::Window* parent, int id, ColorTable* palette, int32_t helpContext);
    void DisplayValue(int16_t value) override;
    int16_t ParseValue(double* out = nullptr) override;
    void Changed() override;
    bool EnableWindow(bool enable) override;
    ColorCheck* Check() const { return check_; }

protected:
    void UpdateEnabling() override;
    void BoxClicked();
};

// Style bits of the colour buttons.
enum : int32_t {
    kPickNoSwatch = 0x01,
    kPickNarrowSwatch = 0x02,
    kPickLineStyle = 0x04,
    kPickFrameMask = 0x18,
    kPickFrameBlack = 0x08,
    kPickFrameSunken = 0x10,
    kPickNoCross = 0x20,
    kPickNoArrow = 0x40,
    kPickSmallFont = 0x80,
};

class ColorPickButton : public win::Button {
public:
    ColorPickButton(win::Window* parent, int id, int32_t style);
    int32_t PickStyle() const { return style_; }
    // The colour the swatch shows (-5 and other negative values: no colour).
    virtual uint32_t SwatchColour() const = 0;
    // The swatch rectangle in the button's client area.
    QRect SwatchRect() const;
    void PaintColor(QPainter& painter, uint32_t colour);

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    // Opens the popup below the button, right-aligned with it.
    virtual void OpenPopup() = 0;
    // The popup reported a choice.
    virtual void PopupChose(PickerWindow* popup) = 0;
    win::POINT PopupPoint() const;
    void Announce();

    int32_t style_;
};

class ColorPickControl : public ColorPickButton {
public:
    // topKind: 0 none, 1 "Standardfarbe", 2 "Keine Farbe", 3 "Transparent",
    // 4 "Keine eigene Farbe".
    ColorPickControl(win::Window* parent, int id, int32_t style, int32_t topKind);
    ColorPickControl(win::Window* parent, int id, int32_t style, int32_t topKind, int32_t* bound);
    void Store();
    uint32_t Colour() const { return colour_; }
    void SetColour(uint32_t colour);
    ColorPicker* Popup() const { return popup_; }
    uint32_t SwatchColour() const override { return colour_; }

protected:
    void SetupWindow() override;
    void OpenPopup() override;
    void PopupChose(PickerWindow* popup) override;

private:
    int32_t* bound_ = nullptr;
    uint32_t colour_ = 0xFFFFFF;
    ColorPicker* popup_;
};

class ColorIndexPicker : public ColorPickButton {
public:
    ColorIndexPicker(win::Window* parent, int id, int32_t style, ColorTable* palette);
    void SetIndex(int16_t index);
    int16_t Index() const { return index_; }
    PalettePicker* Popup() const { return popup_; }
    uint32_t SwatchColour() const override;

protected:
    void SetupWindow() override;
    void OpenPopup() override;
    void PopupChose(PickerWindow* popup) override;

private:
    int16_t index_ = 0;
    ColorTable* palette_;
    PalettePicker* popup_;
};
