// The option dialogs of the master computation (flat, dark or bias, hot-pixel
// image). Their values live for the program run: they start with the defaults and
// keep the user's last entries.
#pragma once

#include "image/calib/masters/sum_image.h"

#include <cstdint>

class DisplayOperations;
class ImageDocument;
namespace win {
class Window;
}

// F1 in the three dialogs and in the questions of the master's computation: the
// part on making masters.
inline constexpr int32_t kMasterOptionsHelp = 7655;

// Templates and buttons of the three dialogs.
enum : int {
    kFlatOptionsDialog = 18880,
    kDarkOptionsDialog = 18920,
    kHotOptionsDialog = 18950,
};

// The stored values of the three dialogs (flag words: bit k is the check box of
// the dialog's first box id + k).
struct MasterOptionValues {
    // Flat.
    int32_t flatMedianRadius = 5;
    double flatDarkLimit = 10.0;
    double flatBrightLimit = 255.9961;
    int32_t flatMedianCount = 0;
    int32_t flatMeanRadius = 5;
    int32_t flatPolyOrder = 0;
    int32_t flatTileWidth = 0;
    uint32_t flatFlags = 0x18003;
    int16_t flatMatrix = 2;
    // Dark.
    double darkLimit[3] = {255.996, 255.996, 255.996};
    double darkMeanLimit = 255.996;
    double darkRestorePercent = 90.0;
    double darkFixedLevel = 0.0;
    double darkDoubling = 5.0;
    uint32_t darkFlags = 0x8;
    // Hot-pixel image.
    double hotThreshold = 1.0;
    double hotSaturation = 256.0;
    int32_t hotRadius = 1;
    uint32_t hotFlags = kHotMedian | kHotSubtractDark;
    // Common RAW reading values.
    double gain = 1.0;
    double offset = 0.0;
};

// Flag bits of the dialogs that the computation reads.
inline constexpr uint32_t kFlatDarkSubtraction = 0x8;
inline constexpr uint32_t kDarkCutBright = 0x1;
inline constexpr uint32_t kDarkLevelRelative = 0x4;
inline constexpr uint32_t kDarkCloseGaps = 0x8;

// What one run of a dialog hands to the computation.
struct MasterRunOptions {
    double weight = 0;          // weight of the master's own pixels (0: replaced)
    bool subtractDark = false;  // flat: the master dark subtracted from the sums
    int32_t hotThreshold = 256; // hot-pixel image: 16-bit units
    int32_t hotRadius = 1;
    int32_t hotSaturation = 65536;
    int32_t hotOptions =
        int32_t(kHotMedian | kHotSubtractDark); // ImageAccumulator::DetectHotPixels options
    uint32_t flags = 0;                 // the dialog's effective boxes (checked and enabled)
    int32_t phase = -1;                 // Bayer phase of the computation, -1: no mosaic
    double effectiveTemperature = -274; // of the frames read, -274: unknown
    bool badPixels = false;             // the bad-pixel data applied to the result at once
    // In: the frames are the image list's; out: only its selected entries are used.
    bool fromList = false;
    bool onlySelected = false;
    // RAW reading of the job (raw_master.h): the source's capabilities, and with
    // RAW options the flags, gain and offset (as the reader takes it) handed to
    // its readers; a RAW master is read and kept as the sensor's mosaic.
    uint32_t capabilities = 0;
    bool rawMaster = false;
    uint16_t rawFlags = 0;
    double rawGain = 1.0;
    double rawOffset = 0.0;
    int32_t rawBias = 0; // the black level, edited in place of the offset (kCapBiasField)
};

// Flat flag bits read by the finishing steps.
inline constexpr uint32_t kFlatRed = 0x1, kFlatGreen = 0x2, kFlatBlue = 0x4, kFlatDebayer = 0x10,
                          kFlatMonochrome = 0x20, kFlatMedian = 0x40, kFlatMean = 0x80,
                          kFlatRemovePixels = 0x100, kFlatRadial = 0x2000, kFlatEqualise = 0x8000,
                          kFlatProportional = 0x10000;

// The program-wide values (tests set them back with ResetMasterOptionsForTesting).
MasterOptionValues& MasterOptions();
void ResetMasterOptionsForTesting();

// Runs the option dialog of the kind (kComputeDark, kComputeFlat or
// kComputeHotPixels) for the document's master computation, over `owner`, with
// the Bayer matrix of the window's display: `singleImage` when the frame is the
// image on display, `startWeight` the weight of the slot's pixels. False on
// Cancel (and when a question ends the command).
bool RunMasterOptions(ImageDocument& doc, win::Window& owner, DisplayOperations& display,
                      int32_t kind, bool singleImage, double startWeight, MasterRunOptions& out);

void RegisterImagecalibResources();
