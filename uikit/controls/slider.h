// dHSlider, a horizontal slider bound to a double through a
// scaling (SliderScaler: factor, offset, square-root or fourth-root scale), with an
// optional number field beside it that works together with the slider.
#pragma once

#include "platform/qt/controls.h"

#include <climits>
#include <cstdint>

class HEdit;
class DblEdit;

// Slider flags.
enum : uint16_t {
    kSliderShowText = 0x0010,   // without a field: the value as text in item id + 1
    kSliderAttachEdit = 0x0020, // a number field on id + 1
    kSliderFixedPoint = 0x0040, // the value shown is the stored one / 256
    kSliderDouble = 0x0100,
    kSliderDblEdit = 0x1000,
};

struct SliderScaler {
    int32_t factor = 1;
    int32_t offset = 0;
    int16_t scaleMode = 0; // bit 0 square root; bits 0 and 1 fourth root

    // The position of a value, clamped to -32768 ... 32767 and truncated.
    int32_t ToPos(double value) const;
    double ToValue(int32_t position) const;
};

class dHSlider : public win::Control {
public:
    dHSlider(win::Window* parent, int id, double* value, int32_t factor, int32_t offset,
             int16_t scaleMode, uint16_t flags);
    VQ_DECLARE_RESPONSE_TABLE(dHSlider);

    bool SyncValue();
    int SyncFromEdit();
    void SetPosFromValue();
    void ShowValue();
    void Refresh();
    void SetRange(double low, double high, int32_t steps);
    void SetEditRange(double low, double high);
    bool EnableWindow(bool enable);
    bool ShowWindow(int cmd);

    int32_t GetPosition() const;
    HEdit* Field() const { return field_; }
    uint16_t Flags() const { return flags_; }
    double BoundValue() const;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    win::LRESULT EvFieldChanged(win::WPARAM wParam, win::LPARAM lParam);

private:
    void MakeField();
    void Store(double v);
    double FieldValue() const;
    void SetFieldStep();

    double* bound_;
    HEdit* field_ = nullptr;
    int32_t lastPos_ = INT_MAX;
    SliderScaler scaler_;
    uint16_t flags_;
    uint16_t state_ = 0; // bit 0 field change pending, bit 1 the program moves the slider
    int32_t min_ = 0, max_ = 100, page_ = 10;
};
