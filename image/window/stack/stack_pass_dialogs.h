// The questions between the passes of a stack with rejection: after the first
// sigma-clipping pass the sigma export and interpolation dialog, after every
// mean-deviation clipping pass the rejection map, the intermediate result and
// the iteration dialog that asks whether to go on with which limits.
#pragma once

#include "image/stack/stack_combine.h"
#include "uikit/dialogs/progress_dialog.h"

#include <cstdint>
#include <string>

class BitmapView;
class ImageListFrameSource;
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

// The progress window of a stack, "Bildaddition wird ausgeführt:". Its button
// reads "&Beenden" (finish the stack with what has been added so far,
// StackCombineOptions::finishNow) and, during the mean-deviation passes after
// the first, "&Überspringen" (end the running pass early,
// StackCombineOptions::skipPass). "&Pause" halts the job after the frame band
// being read; the button then reads "&Fortsetzen" until the user continues,
// finishes (or skips) or cancels.
class StackPassProgress : public SimpleProgressDialog {
public:
    explicit StackPassProgress(win::Window* parent);
    VQ_DECLARE_RESPONSE_TABLE(StackPassProgress);

    // Moves the bar and lets waiting messages through; after a click on
    // "&Pause" the job waits here (nothing more than the running band is held).
    // False when the window was closed (cancelled).
    bool Advance(int32_t delta) override;

    // The button skips the running pass (or finishes the stack); forgets an
    // earlier click.
    void OfferSkip(bool offer);
    // True once after a click on "&Überspringen".
    bool TakeSkip();
    // True once after a click on "&Beenden".
    bool TakeFinish();
    // The caption for a pass of a stack with rejection (0 the first pass,
    // n ≥ 1 clipping pass n); below 0 the plain caption.
    void ShowPass(int32_t pass);
    // The job waits (after a frame it could not read): "&Fortsetzen" shows until
    // the user chooses. "&Fortsetzen" gives Retry, "&Beenden" (or "&Überspringen")
    // Finish, "&Abbrechen" or closing the window Cancel.
    StackReadAnswer WaitPaused();

protected:
    void SetupWindow() override;

private:
    void CmButton();
    void CmContinue();
    void ShowButtonText();
    // Waits until "&Fortsetzen" (true), the finish or skip button or the window's
    // end (false); a finish or skip stays asked for the job to take.
    bool Wait();
    bool paused_ = false;
    bool pauseAsked_ = false;
    bool continue_ = false;
    bool offered_ = false;
    bool skip_ = false;
    bool finish_ = false;
};

// What the questions need of the running stack. The windows they open are new
// image windows of the source's client with a copy of the source's list.
struct StackPassContext {
    BitmapView* source = nullptr;
    win::Window* owner = nullptr;          // of the dialogs: the progress window
    StackPassProgress* progress = nullptr; // offers the skip in later passes, or null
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
