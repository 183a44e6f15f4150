// The master frames of an image document: one record per kind (dark, flat, bias,
// bad-pixel and crop data) and the correction record that holds the dark and the
// bias with the sensor temperatures.
#pragma once

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/dark_frame_set.h"

#include <cstdint>

enum MasterKind : int32_t {
    kMasterDark = 0,
    kMasterFlat = 1,
    kMasterBias = 2,
    kMasterBadPixel = 3,
};

// Flag bits of a master.
enum : uint32_t {
    kMasterByPath = 0x00001,       // kept in its own file (bits 0-1 = 1)
    kMasterStoreAnyway = 0x00002,  // stored in the document although it has a file
    kMasterSizeAccepted = 0x00004, // a size mismatch was accepted
    kMasterRaw = 0x00008,          // a RAW frame
    kMasterRawSettled = 0x00010,   // the RAW question is answered
    kMasterGrey = 0x00020,         // a RAW frame that is grey (no colour matrix)
    kMasterDarkOn = 0x00080,       // dark: its use is switched on
    kMasterOtherOn = 0x00200,      // other kinds: use switched on
    kMasterBiasPresent = 0x10000,  // bias: marks a present bias in the document head
    kMasterSourceBits = 0x00014,   // cleared at every change of the image source
};

struct MasterFrame {
    Arry image;
    NewStr name;
    int32_t weight = 0; // frames the master stands for, 0 unknown
    uint32_t flags = 0;
    NewStr path;

    bool IsEmpty() const { return image.NumDims() == 0; }
    // Kept by its path: read from the file, not stored while the file exists.
    bool KeptByPath() const { return (flags & 3) == kMasterByPath; }
    void Clear() {
        image.Reset();
        name.Assign(nullptr);
        path.Assign(nullptr);
        weight = 0;
        flags = 0;
    }
};

// The dark master, the bias master, the derived darks and the temperatures.
struct CorrectionData {
    MasterFrame dark;
    MasterFrame bias;
    DarkFrameSet darks;
    double darkTemperature = kNoTemperature;
    double biasTemperature = kNoTemperature;
    double doubling = 4.5; // °C per doubling of the dark current
};
