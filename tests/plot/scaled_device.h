// A recording device of 1000 x 1000 pixels, scaled (one page unit is 1000 pixels)
// and with the calls of its set-up forgotten. Curve runs are recorded as their
// segments, so that the tests read the lines' geometry call by call.
#pragma once

#include "support/plot/recording_device.h"

struct ScaledDevice : RecordingDevice {
    ScaledDevice() {
        SetOutputRect(win::RECT{0, 0, 1000, 1000});
        curveRunsAsSegments = true;
        calls.clear();
    }
};
