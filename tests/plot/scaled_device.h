// A recording device of 1000 x 1000 pixels, scaled (one page unit is 1000 pixels)
// and with the calls of its set-up forgotten.
#pragma once

#include "plot/device/recording_device.h"

struct ScaledDevice : RecordingDevice {
    ScaledDevice() {
        SetOutputRect(win::RECT{0, 0, 1000, 1000});
        calls.clear();
    }
};
