// A stack as a timer-driven job under its progress window "Bildaddition wird
// ausgeführt:": the job runs in steps (a frame of the sums, a band of the
// combination), stays modeless so that every window keeps painting, and at its
// end puts the result into new image windows. The source window stays disabled
// while the job runs, so that it cannot be closed or start a second stack under
// it. Both ways of stacking run under this one window:
//
// - the sums (drizzle, reduction, Bayer data, weights) add one frame per step;
//   "&Pause" halts after the frame, "&Beenden" (while paused) ends with the
//   frames added so far, and a frame that cannot be read pauses the job on it
//   (continuing reads it again);
// - the combination (mean, median, the clipping modes) combines a band per step;
//   "&Beenden" ends at once with what has been added so far
//   (StackCombineOptions::finishNow) and, during the mean-deviation passes after
//   the first, reads "&Überspringen" (StackCombineOptions::skipPass). "&Pause"
//   halts after the frame band being read; the button then reads "&Fortsetzen"
//   until the user continues, finishes (or skips) or cancels.
#pragma once

#include "image/stack/combine/stack_combine.h"
#include "image/stack/list/stack_description.h"
#include "uikit/dialogs/progress_dialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ImageDocument;
class Arry;
class ImageList;
class ImageWindow;
class StackDriver;
struct StackResultPlace;

class StackProgressDialog : public ProgressDialog {
public:
    // The work of one stack. The dialog owns it and runs its steps.
    class Job {
    public:
        virtual ~Job() = default;
        // Called once before the first step, with the dialog the job reports to.
        virtual void Attach(StackProgressDialog& dialog) = 0;
        // One step: a new position (> 0), 0 to go on, kStepDone, kStepCancelled
        // or kStepPause (ProgressDialog::Step).
        virtual int Step(StackProgressDialog& dialog) = 0;
        // After the window is gone: `ok` when the job ran to its end or was
        // finished, false when it was cancelled.
        virtual void End(ImageWindow& source, bool ok) = 0;
    };

    // Combining shows the pass and its own buttons' meanings (see above).
    enum class Kind { Sum, Combine };

    StackProgressDialog(ImageWindow& source, Kind kind, std::unique_ptr<Job> job);
    ~StackProgressDialog() override;
    VQ_DECLARE_RESPONSE_TABLE(StackProgressDialog);

    int OnTick() override;
    int RunStep() override;
    void EndSteps(int code) override;
    void ShowPaused(bool paused) override;
    void Destroy(int retValue) override;
    // Not again once the job has ended.
    int32_t CheckAlive() override;
    // Combining: moves the bar and lets waiting messages through; after a click
    // on "&Pause" the job waits here (nothing more than the running band is
    // held). False when the window was closed (cancelled).
    bool Advance(int32_t delta) override;

    // Combining: the button skips the running pass (or finishes the stack);
    // forgets an earlier click.
    void OfferSkip(bool offer);
    // True once after a click on "&Überspringen".
    bool TakeSkip();
    // True once after a click on "&Beenden".
    bool TakeFinish();
    // The caption for a pass of a stack with rejection (0 the first pass, n ≥ 1
    // clipping pass n) of the passes asked for (at least 2: the first and a
    // clipping pass; a pass beyond them counts as the last); below 0 the
    // plain caption.
    void ShowPass(int32_t pass, int32_t passes);
    // Combining: the job waits (after a frame it could not read): "&Fortsetzen"
    // shows until the user chooses. "&Fortsetzen" gives Retry, "&Beenden" (or
    // "&Überspringen") Finish, "&Abbrechen" or closing the window Cancel.
    StackReadAnswer WaitPaused();
    // A frame that cannot be read: its file error with what each button of the
    // waiting job does, and the line above the bar names the frame.
    void ShowUnreadable(const std::string& path, const std::string& error);

    // True once the job has ended (the window is gone).
    bool Ended() const { return ended_; }
    // Called when the job has ended.
    std::function<void()> onEnd;

protected:
    void SetupWindow() override;

private:
    void CmButton();
    void CmOk();
    void CmCancel();
    void ShowButtonText();
    // Waits until "&Fortsetzen" (true), the finish or skip button or the window's
    // end (false); a finish or skip stays asked for the job to take.
    bool Wait();
    void EndJob();
    friend StackProgressDialog* RunStackJob(ImageWindow&, Kind, std::unique_ptr<Job>, bool);

    ImageWindow& source_;
    Kind kind_;
    std::unique_ptr<Job> job_;
    bool ended_ = false;
    bool stepping_ = false;
    bool frameWasDisabled_ = true;
    win::Window* kept_ = nullptr; // the source window, kept alive until the job has ended
    int endValue_ = 0;
    bool paused_ = false;
    bool pauseAsked_ = false;
    bool continue_ = false;
    bool offered_ = false;
    bool skip_ = false;
    bool finish_ = false;
};

// The lines a stack's description (and the log of the alignment made on the
// way) gets when it was ended on a frame that could not be read: that frame and
// the frames after it (`later`) are not in the sum. Empty for an empty path.
std::string UnreadFrameNote(const std::string& path, const std::vector<std::string>& later = {});

// The lines a stack's description gets for the frames of the list (within the
// block when it is used) that are not aligned and were not added (`added`:
// list slots): a frame chosen after the alignment. Empty when there are none.
std::string UnalignedFramesNote(const ImageList& list, const std::vector<int32_t>& added);

// Starts the job under its window and disables the source's frame; with `wait`
// the call returns when the job has ended (running the event loop meanwhile).
// The window deletes itself (and the job) when the job ends. Returns the running
// window; null after waiting, or when it could not be started (the job is then
// ended as cancelled).
StackProgressDialog* RunStackJob(ImageWindow& source, StackProgressDialog::Kind kind,
                                 std::unique_ptr<StackProgressDialog::Job> job, bool wait);

// The sums of a prepared driver as a job. The description is completed with the
// frames added; with a master (the option "Master mit (Summen-)Bild
// kombinieren") the sum is mixed with it through "Bilder kombinieren:" at the
// end, and cancelling that leaves no result.
std::unique_ptr<StackProgressDialog::Job> MakeSumJob(std::unique_ptr<StackDriver> driver,
                                                     const StackDescriptionInput& description,
                                                     const StackResultPlace& place, double offset,
                                                     double gain, Arry* master);

// What went wrong in a stack, from within a catch block: "Bildaddition
// abgebrochen: " and the failure's own text.
void ShowStackFailure(ImageDocument& doc);
