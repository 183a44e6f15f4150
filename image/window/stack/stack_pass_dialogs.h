// The questions between the passes of a stack with rejection: after the first
// sigma-clipping pass the sigma export and interpolation dialog, after every
// mean-deviation clipping pass the rejection map, the intermediate result and
// the iteration dialog that asks whether to go on with which limits.
#pragma once

#include "image/stack/combine/stack_combine.h"
#include "uikit/dialogs/progress_dialog.h"

#include <cstdint>
#include <string>

class ImageList;
class ImageListFrameSource;
class ImageWindow;
class StackProgressDialog;
namespace win {
class Window;
}

enum : int {
    kStackIterationDialog = 18760,
    kStackIterationSkippedDialog = 18761,
    kStackPassProgress = 18767,
    kStackIterationLower = 18762,
    kStackIterationUpper = 18763,
    kStackIterationAgain = 18765,
    kStackIterationAutoShow = 18766,
    kStackIterationOk = 18769,
    kStackIterationShow = 18770,
};

// The values of the sigma export and interpolation dialog, kept while the
// program runs.
struct SigmaExportValues {
    int32_t exportSigma = 0;
    double sigmaScale = 1.0;
    int32_t relativeExport = 0;
    int32_t interpolate = 0;
    double sigmaLimit = -1.0; // below 0: not used yet (then the larger of 0.01 and kappa)
    int32_t relativeLimit = 0;
    double brightLimit = 5.0;
};
SigmaExportValues& StackSigmaExport();

// What the questions need of the running stack. The windows they open are new
// image windows of the source's client with a copy of the source's list.
struct StackPassContext {
    ImageWindow* source = nullptr;
    ImageList* list = nullptr;               // the source's list: its clipping limits
    win::Window* owner = nullptr;            // of the dialogs: the progress window
    StackProgressDialog* progress = nullptr; // offers the skip in later passes, or null
    const ImageListFrameSource* frames = nullptr;
    std::string description;   // the stack's description
    std::string startLog;      // the start-mean lines, or empty
    double kappa = 3.0;        // of sigma clipping
    bool firstMean = false;    // mean deviation: show the first pass's mean
    bool rejectionMap = false; // show the map after every clipping pass
    bool autoShow = true;      // show every intermediate result at once
    int32_t passes = 1;        // clipping passes asked for in the options
    std::string limits;        // out: the limits of the last pass
    // Set when the intermediate windows already hold the result (the stack ends
    // without a result window of its own).
    bool resultShown = false;
};

// The call between passes for StackCombineOptions::betweenPasses; `context`
// must outlive the combination.
StackPassAnswer AskBetweenPasses(StackPassContext& context, StackPassState& state);
