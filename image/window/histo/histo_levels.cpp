// The level, background, saturation and dark-scaling sliders of the format and
// preview settings dialog.
#include "image/window/histo/histo_levels.h"

#include "image/calib/settings/image_settings.h"
#include "image/calib/masters/master_frame.h"
#include "platform/qt/dialog.h"
#include "uikit/controls/hedit.h"
#include "uikit/controls/slider.h"

#include <algorithm>
#include <cmath>

namespace {

// The dialog's control ids in the order red, green, blue, so the array index is the channel
// number. Store() relies on index 2 being blue.
constexpr int kLevelSliders[3] = {18515, 18517, 18519};
constexpr int kBackgroundSliders[3] = {18528, 18530, 18532};
constexpr int kSaturationSlider = 18563;
constexpr int kLevelsScaleSlider = 18521;

// Needs an argument that already fits 32 bits; anything beyond the 16-bit range stops at its end
// instead of wrapping to the other sign.
int16_t ClampInt16(int32_t v) {
    return int16_t(std::clamp(v, -32768, 32767));
}

// A background correction as the 16-bit value it is kept in.
int32_t Whole(double v) {
    // Cuts toward zero, so -3.7 becomes -3. The limits are applied while the value is still a
    // double, because converting a double outside the integer's range is undefined.
    return int32_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

} // namespace

// The sliders get the addresses of this object's arrays and of the settings' darkScale, so both
// must stay in place as long as the sliders are used.
LevelSliders::LevelSliders(win::Dialog& dialog, ImageSettings& settings)
    : dialog_(dialog), s_(settings) {
    for (int i = 0; i < 3; ++i) {
        level_[i] = new dHSlider(&dialog, kLevelSliders[i], &levels_[i], 100, 0, 0,
                                 kSliderAttachEdit | kSliderDouble);
        background_[i] = new dHSlider(&dialog, kBackgroundSliders[i], &backgrounds_[i], 1, 0, 0,
                                      kSliderAttachEdit | kSliderDouble);
    }
    // Number fields of doubles: a 16-bit slider's field would bring a colour
    // button on the next id.
    saturation_ = new dHSlider(&dialog, kSaturationSlider, &saturationValue_, 1, 0, 0,
                               kSliderAttachEdit | kSliderDouble);
    // Bound straight to the setting, with no buffer in between: Store() and Scrolled() therefore
    // have no dark scale to copy back.
    scale_ = new dHSlider(&dialog, kLevelsScaleSlider, &s_.darkScale, 1000, 0, 0,
                          kSliderAttachEdit | kSliderDouble);
}

void LevelSliders::SetUp() {
    // Setting ranges and refreshing may report back as if a slider had moved. While the flag is
    // set, Scrolled() ignores such calls, so half-filled buffers never reach the settings.
    filling_ = true;
    for (int i = 0; i < 3; ++i) {
        level_[i]->SetRange(0.01, 10.01, 20);
        level_[i]->SetEditRange(0, 65535);
        background_[i]->SetRange(-32768, 32512, 20);
    }
    saturation_->SetRange(-99, 99, 15);
    scale_->SetRange(0.101, 3.01, 20);
    scale_->SetEditRange(0, 65535);
    filling_ = false;
    Fill();
}

void LevelSliders::Fill() {
    filling_ = true;
    for (int i = 0; i < 3; ++i) {
        levels_[i] = GetChannelGain(s_, i);
        backgrounds_[i] = GetChannelOffset(s_, i);
        level_[i]->Refresh();
        background_[i]->Refresh();
    }
    saturationValue_ = s_.saturation;
    saturation_->Refresh();
    scale_->Refresh();
    filling_ = false;
}

// With levels 3, 2, 2 the common level becomes 2 and the relative ones 1.5 and 1. A blue level of
// 0 cannot be divided by, so red and green are then stored unscaled.
void LevelSliders::Store() {
    // Blue is the common value, red and green are kept relative to it.
    s_.level = levels_[2];
    for (int k = 0; k < 2; ++k) {
        s_.channelLevel[k] = levels_[2] != 0 ? levels_[k] / levels_[2] : levels_[k];
        // Both sides are cut to whole numbers before subtracting: 100.7 against 40 gives 60. Two
        // values at opposite ends differ by up to 65535, hence the second clamp.
        s_.channelOffset[k] = ClampInt16(Whole(backgrounds_[k]) - Whole(backgrounds_[2]));
    }
    s_.offset = ClampInt16(Whole(backgrounds_[2]));
}

bool LevelSliders::Scrolled(const MasterFrame& dark) {
    if (filling_) return false;
    bool display = false;
    for (int i = 0; i < 3; ++i) {
        // SyncValue() stands left of the || so that it runs for each slider, even after an earlier
        // one has already reported a change.
        display = level_[i]->SyncValue() || display;
        display = background_[i]->SyncValue() || display;
    }
    if (display) Store();
    if (saturation_->SyncValue()) {
        s_.saturation = ClampInt16(Whole(saturationValue_));
        display = true;
    }
    // The scaling shows only on a dark in use.
    if (scale_->SyncValue() && (s_.procFlags & kProcDarkSubtraction) && !dark.IsEmpty())
        display = true;
    return display;
}

bool LevelSliders::TakeFocusedField() {
    dHSlider* all[] = {level_[0],      level_[1],      level_[2],   background_[0],
                       background_[1], background_[2], saturation_, scale_};
    // The search ends at the first hit, as only one field can hold the keyboard focus.
    for (dHSlider* s : all)
        if (HEdit* field = s->Field(); field && field->HasFocus()) {
            s->SetFocus();
            return true;
        }
    return false;
}
