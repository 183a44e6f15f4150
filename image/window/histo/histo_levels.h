// The sliders of "Einstellungen für Dateiformat und Vorschau", each with its
// number field: the levels and background corrections of red, green and blue,
// the colour saturation and the scaling of the master dark. The levels and
// backgrounds are shown per channel; the settings keep the blue one as the
// common value and red and green relative to it.
#pragma once

#include <cstdint>

class ImageSettings;
struct MasterFrame;
class dHSlider;
namespace win {
class Dialog;
}

class LevelSliders {
public:
    // Made with the dialog, before its controls are created.
    LevelSliders(win::Dialog& dialog, ImageSettings& settings);
    // The ranges, once the controls exist.
    void SetUp();
    // The sliders and fields from the settings.
    void Fill();
    // After a slider moved or a field took its value: the values into the
    // settings; true when the display must be computed again (the dark's
    // scaling only while `dark`, the document's master dark, is in use).
    bool Scrolled(const MasterFrame& dark);
    // Whether the keyboard focus is in one of the number fields; it then goes to
    // the field's slider, which makes the field take its value.
    bool TakeFocusedField();

private:
    void Store();

    win::Dialog& dialog_;
    ImageSettings& s_;
    double levels_[3] = {1, 1, 1};
    double backgrounds_[3] = {0, 0, 0};
    double saturationValue_ = 0;
    dHSlider* level_[3] = {};
    dHSlider* background_[3] = {};
    dHSlider* saturation_ = nullptr;
    dHSlider* scale_ = nullptr;
    bool filling_ = false;
};
