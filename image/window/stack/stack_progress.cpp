#include "image/window/stack/stack_progress.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "image/io/image_file_iter.h"
#include "image/stack/list/image_list.h"
#include "image/stack/combine/stack_align.h"
#include "image/stack/combine/stack_driver.h"
#include "image/window/bitmap_frame.h"
#include "image/stack/list/stack_options.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/files/image_save_dialogs.h"
#include "image/window/stack/stack_command.h"
#include "image/window/stack/stack_mix_dialog.h"
#include "image/window/stack/stack_pass_dialogs.h"
#include "image/window/stack/stack_passes.h"
#include "platform/qt/app.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/message_boxes.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

namespace {

constexpr const char* kCaption = "Bildaddition wird ausgeführt:";
// F1 while frames are stacked: the part on stacking.
constexpr int32_t kStackHelp = 6395;
constexpr const char* kNoMemoryText = "Bildaddition abgebrochen: Nicht genug Speicher verfügbar!";
// What the buttons of the job waiting on an unreadable frame do.
constexpr const char* kReadChoices =
    "\n\nBeenden: Summe der bis hierher addierten Bilder ohne dieses Bild"
    "\nFortsetzen: dieses Bild erneut lesen\nAbbrechen: ohne Summe beenden";

// The sums, one frame per step.
class SumJob final : public StackProgressDialog::Job {
public:
    SumJob(std::unique_ptr<StackDriver> driver, const StackDescriptionInput& description,
           const StackResultPlace& place, double offset, double gain, Arry* master)
        : driver_(std::move(driver)), description_(description), place_(place), offset_(offset),
          gain_(gain) {
        if (master) master_.Swap(*master);
    }

    void Attach(StackProgressDialog& dialog) override { SetFormat(dialog); }

    int Step(StackProgressDialog& dialog) override {
        if (driver_->AtEnd()) return kStepDone;
        const int32_t discardedBefore = driver_->Discarded();
        const int32_t added = driver_->AddNext();
        // The fixed weight of a frame without weights was refused.
        if (added == -2) return kStepCancelled;
        if (added < 0) {
            // The driver stays on the frame: continuing reads it again.
            unread_ = driver_->Path(driver_->Current());
            dialog.ShowUnreadable(unread_, driver_->Error());
            return kStepPause;
        }
        unread_.clear();
        if (driver_->Discarded() != discardedBefore) SetFormat(dialog);
        return driver_->AtEnd() ? kStepDone : driver_->Current();
    }

    void End(ImageWindow& source, bool ok) override {
        if (ok) Finish(source);
        // The frames aligned on the way, and the one the stack ended on unread.
        if (const StackAligner* aligner = driver_->Aligner())
            PostAlignmentLog(ServicesOf(source).GetHandle(),
                             aligner->Log() + UnreadFrameNote(unread_, Later()));
    }

private:
    // The frames after the one the stack ended on: none of them was added.
    std::vector<std::string> Later() const {
        std::vector<std::string> later;
        for (int32_t k = driver_->Current() + 1; !unread_.empty() && k < driver_->Frames(); ++k)
            later.push_back(driver_->Path(k));
        return later;
    }

    void SetFormat(StackProgressDialog& dialog) {
        char text[128];
        const int32_t n = driver_->Frames();
        if (driver_->Discarded() == 0)
            std::snprintf(text, sizeof text, "%%d von %d Bildern verarbeitet", n);
        else
            std::snprintf(text, sizeof text, "%%d von %d Bildern aufaddiert, %d Bilder verworfen",
                          n, driver_->Discarded());
        format_ = text;
        dialog.SetRangeText(format_.c_str(), 0, n);
    }

    // The sum, normalised (and mixed with the master), into a new image window;
    // nothing when no frame was added or the mixing was cancelled.
    void Finish(ImageWindow& source) {
        ImageDocument& doc = DocumentOf(source);
        WindowServices& window = ServicesOf(source);
        // Ended on a frame that cannot be read with fewer frames than a stack
        // needs (one besides a master that is only a template or mixed in at
        // the end): no result.
        const int32_t needed =
            (description_.options & (kStackMasterTemplate | kStackCombineMaster)) ? 1 : 2;
        if (!driver_->Error().empty() && driver_->Added() < needed) return;
        if (driver_->Added() == 0) {
            doc.ShowImageError("Das Bild enthält keine Daten!");
            return;
        }
        StackDescriptionInput in = description_;
        in.added = driver_->Added();
        in.raw = driver_->RawReading();
        if (master_.NumDims() == 2) {
            ImageAccumulator& sums = driver_->Accumulator();
            sums.Normalise(offset_, gain_);
            ImageAccumulator master;
            master.InitCopy(sums);
            ImageFileIter reader(master_);
            if (!master.AddFrame(reader, GetNeutralImageListEntry())) {
                doc.ShowImageError(kNoMemoryText);
                return;
            }
            master.Normalise(0, gain_);
            if (!RunStackMixDialog(window.AsWindow(), doc.List(), sums, master,
                                   [&doc](const char* text) { doc.ShowImageError(text); }))
                return;
            const ImageList& list = doc.List();
            in.mix = true;
            in.mixLow = list.mixLimitLow / 256.0;
            in.mixHigh = list.mixLimitHigh / 256.0;
            in.mixWeight = list.mixWeight;
        }
        std::string description = StackDescription(in);
        // Ended on a frame that could not be read: the sum says which one it lacks.
        if (!unread_.empty()) description += UnreadFrameNote(unread_, Later());
        description += UnalignedFramesNote(doc.List(), driver_->AddedSlots());
        // The sums themselves, in high resolution or with their counts, before
        // they become the 16-bit result.
        if (in.options & kStackExportSums)
            ExportStack(source, window.ImageFiles(), 0, 0x0001, driver_->Accumulator(),
                        uint16_t(offset_), gain_, description.c_str());
        // How evenly the undecoded Bayer frames covered the four phases of the
        // colour pattern, asked before the result normalises the sums.
        const ImageAccumulator& sums = driver_->Accumulator();
        const int32_t quality = sums.PhaseEvenness();
        const int32_t undecoded = int32_t(sums.frames) - int32_t(sums.drizzleFrames);
        Arry sum;
        driver_->Result(offset_, gain_, sum);
        OpenStackResult(source, sum, description, &driver_->AddedSlots(), &place_);
        if (quality >= 1 && quality <= 49) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Achtung: Die Drizzle-Korrektur der %d Bilder ohne Interpolation\n    "
                          "ist von eingeschränkter Qualität (%d%%)!",
                          undecoded, quality);
            win::ShowMessageBox(&window.AsWindow(), text,
                                "Bayer-Drizzling:", win::MB_OK | win::MB_ICONEXCLAMATION);
        }
    }

    std::unique_ptr<StackDriver> driver_;
    StackDescriptionInput description_;
    StackResultPlace place_;
    Arry master_;
    std::string format_;
    std::string unread_; // the frame the job waits on, unreadable
    double offset_;
    double gain_;
};

int TemplateFor(StackProgressDialog::Kind kind) {
    if (kind == StackProgressDialog::Kind::Sum) return 0;
    RegisterImagewinResources();
    return kStackPassProgress;
}

} // namespace

void ShowStackFailure(ImageDocument& doc) {
    std::string why = "Unbekannter Fehler";
    try {
        throw;
    } catch (const std::bad_alloc&) {
        doc.ShowImageError(kNoMemoryText);
        return;
    } catch (const AnyError& e) {
        // The program's own failures say what went wrong.
        if (*e.Message()) why = e.Message();
    } catch (...) {
    }
    doc.ShowImageError(("Bildaddition abgebrochen: " + why).c_str());
}

std::unique_ptr<StackProgressDialog::Job> MakeSumJob(std::unique_ptr<StackDriver> driver,
                                                     const StackDescriptionInput& description,
                                                     const StackResultPlace& place, double offset,
                                                     double gain, Arry* master) {
    return std::make_unique<SumJob>(std::move(driver), description, place, offset, gain, master);
}

VQ_DEFINE_RESPONSE_TABLE(StackProgressDialog, ProgressDialog,
                         win::OnCommand<&StackProgressDialog::CmButton>(IDC_PROGRESS_FINISH),
                         win::OnCommand<&StackProgressDialog::CmOk>(win::IDOK),
                         win::OnCommand<&StackProgressDialog::CmCancel>(win::IDCANCEL))

StackProgressDialog::StackProgressDialog(ImageWindow& source, Kind kind, std::unique_ptr<Job> job)
    : ProgressDialog(&ServicesOf(source).AsWindow(), TemplateFor(kind), kCaption, kStackHelp),
      source_(source), kind_(kind), job_(std::move(job)) {}

StackProgressDialog::~StackProgressDialog() = default;

void StackProgressDialog::SetupWindow() {
    ProgressDialog::SetupWindow();
    ShowButtonText();
}

int StackProgressDialog::OnTick() {
    // A step runs to its end before the next (the combination lets messages
    // through while it reads its frames).
    return stepping_ || ended_ ? 0 : ProgressDialog::OnTick();
}

int StackProgressDialog::RunStep() {
    int r = kStepCancelled;
    stepping_ = true;
    try {
        r = job_->Step(*this);
    } catch (...) {
        ShowStackFailure(DocumentOf(source_));
    }
    stepping_ = false;
    // A window closed while the step ran has ended the job.
    return ended_ ? kStepCancelled : r;
}

void StackProgressDialog::EndSteps(int code) {
    if (ended_)
        EndJob(); // closed while a step ran
    else
        Destroy(code == kStepDone ? win::IDOK : win::IDCANCEL);
}

void StackProgressDialog::ShowPaused(bool paused) {
    // The combination pauses inside its steps (Wait) and keeps its buttons.
    if (kind_ == Kind::Sum) ProgressDialog::ShowPaused(paused);
}

void StackProgressDialog::Destroy(int retValue) {
    ProgressDialog::Destroy(retValue);
    if (ended_) return;
    ended_ = true;
    endValue_ = retValue;
    // A window closed while a step runs ends the job once the step has returned.
    if (!stepping_) EndJob();
}

void StackProgressDialog::EndJob() {
    if (!frameWasDisabled_)
        if (win::Window* frame = ServicesOf(source_).Frame()) frame->EnableWindow(true);
    try {
        job_->End(source_, endValue_ == win::IDOK);
    } catch (...) {
        ShowStackFailure(DocumentOf(source_));
    }
    if (onEnd) onEnd();
    win::App::Instance().Condemn(this);
    win::App::Instance().LetGo(kept_);
}

int32_t StackProgressDialog::CheckAlive() {
    return ended_ ? 0 : ProgressDialog::CheckAlive();
}

void StackProgressDialog::CmOk() {
    if (kind_ == Kind::Sum) {
        PauseOrContinue();
        return;
    }
    // Running: a pause after the band being read; waiting: go on.
    if (paused_)
        continue_ = true;
    else
        pauseAsked_ = true;
}

void StackProgressDialog::CmCancel() {
    if (kind_ == Kind::Sum)
        CmCancelOrPause();
    else
        Destroy(win::IDCANCEL);
}

bool StackProgressDialog::Wait() {
    paused_ = true;
    continue_ = false;
    skip_ = false;
    finish_ = false;
    SetDlgItemText(win::IDOK, "&Fortsetzen");
    // Only the running band is held while the job waits.
    while (IsCreated() && !continue_ && !skip_ && !finish_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    paused_ = false;
    pauseAsked_ = false;
    if (!IsCreated()) return false;
    SetDlgItemText(win::IDOK, "&Pause");
    return std::exchange(continue_, false);
}

bool StackProgressDialog::Advance(int32_t delta) {
    if (ended_ || !ProgressDialog::Advance(delta)) return false;
    if (!pauseAsked_) return true;
    // The finish or skip asked while waiting is taken by the job right after.
    Wait();
    return IsCreated();
}

StackReadAnswer StackProgressDialog::WaitPaused() {
    if (!IsCreated()) return StackReadAnswer::Cancel;
    const bool retry = Wait();
    if (!IsCreated()) return StackReadAnswer::Cancel;
    skip_ = false;
    finish_ = false;
    return retry ? StackReadAnswer::Retry : StackReadAnswer::Finish;
}

void StackProgressDialog::ShowUnreadable(const std::string& path, const std::string& error) {
    const std::string text = error + kReadChoices;
    FileErrorBox(this, path.c_str(), text.c_str(), nullptr, 0);
    if (!IsCreated()) return;
    const size_t slash = path.find_last_of("/\\");
    SetDlgItemText(IDC_PROGRESS_TEXT,
                   "Angehalten: " + path.substr(slash == std::string::npos ? 0 : slash + 1) +
                       " ist nicht lesbar");
}

std::string UnreadFrameNote(const std::string& path, const std::vector<std::string>& later) {
    if (path.empty()) return {};
    std::string note = "\r\nNicht addiert (nicht lesbar): " + path;
    for (const std::string& next : later)
        note += "\r\nNicht addiert (Addition beendet): " + next;
    return note;
}

std::string UnalignedFramesNote(const ImageList& list, const std::vector<int32_t>& added) {
    std::string note;
    int32_t first = 0, last = 0;
    list.BlockRange(first, last);
    for (int32_t p = std::max(0, first); p < std::min(last, int32_t(list.Count())); ++p) {
        const int32_t slot = list.FindByNumber(p);
        if (slot < 0 || slot == list.master || list.Entry(uint32_t(slot))->IsAligned() ||
            std::find(added.begin(), added.end(), slot) != added.end())
            continue;
        note += std::string("\r\nNicht addiert (nicht ausgerichtet): ") + list.Name(uint32_t(slot));
    }
    return note;
}

void StackProgressDialog::ShowButtonText() {
    if (kind_ == Kind::Combine && IsCreated())
        SetDlgItemText(IDC_PROGRESS_FINISH, offered_ ? "&Überspringen" : "&Beenden");
}

void StackProgressDialog::CmButton() {
    if (kind_ == Kind::Sum)
        CmFinish();
    else
        (offered_ ? skip_ : finish_) = true;
}

void StackProgressDialog::OfferSkip(bool offer) {
    offered_ = offer;
    skip_ = false;
    finish_ = false;
    ShowButtonText();
}

bool StackProgressDialog::TakeSkip() {
    return std::exchange(skip_, false);
}

bool StackProgressDialog::TakeFinish() {
    return std::exchange(finish_, false);
}

void StackProgressDialog::ShowPass(int32_t pass, int32_t passes) {
    if (pass < 0) {
        SetCaption(kCaption);
        return;
    }
    char text[96];
    std::snprintf(text, sizeof text,
                  "Bildaddition wird ausgeführt (Durchgang %d von %d):", pass + 1,
                  std::max({pass + 1, passes, 2}));
    SetCaption(text);
}

StackProgressDialog* RunStackJob(ImageWindow& source, StackProgressDialog::Kind kind,
                                 std::unique_ptr<StackProgressDialog::Job> job, bool wait) {
    auto* dialog = new StackProgressDialog(source, kind, std::move(job));
    dialog->job_->Attach(*dialog);
    if (!dialog->Create()) {
        dialog->job_->End(source, false);
        delete dialog;
        return nullptr;
    }
    win::Window* frame = ServicesOf(source).Frame();
    dialog->frameWasDisabled_ = frame ? frame->EnableWindow(false) : true;
    // The job refers to the source window until it has ended, also when the
    // window is closed meanwhile (a new project closes every window): the
    // window is deleted only then, and the closed progress window cancels the
    // job.
    win::Window* sourceWindow = frame ? frame : &ServicesOf(source).AsWindow();
    dialog->kept_ = sourceWindow;
    win::App::Instance().KeepAlive(sourceWindow);
    dialog->ShowWindow(win::SW_SHOW);
    if (!wait) return dialog;
    bool ended = false;
    QEventLoop loop;
    dialog->onEnd = [&] {
        ended = true;
        loop.quit();
    };
    // The caller, a command of the source window, returns through it after the loop.
    win::App::Instance().KeepAlive(sourceWindow);
    if (!ended) loop.exec();
    // The loop also ends when the program quits: the job then no longer reports here.
    if (!ended) dialog->onEnd = nullptr;
    win::App::Instance().LetGo(sourceWindow);
    return nullptr;
}
