#include "image/window/stack/stack_progress.h"

#include "core/arrays/arry.h"
#include "image/io/image_file_iter.h"
#include "image/stack/image_list.h"
#include "image/stack/stack_align.h"
#include "image/stack/stack_driver.h"
#include "image/window/bitmap_frame.h"
#include "image/stack/stack_options.h"
#include "image/window/bitmap_view.h"
#include "image/window/files/image_save_dialogs.h"
#include "image/window/stack/stack_command.h"
#include "image/window/stack/stack_mix_dialog.h"
#include "image/window/stack/stack_passes.h"
#include "platform/qt/app.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"

#include <cstdio>

class StackProgressDialog : public ProgressDialog {
public:
    StackProgressDialog(BitmapView& source, std::unique_ptr<StackDriver> driver,
                        const StackDescriptionInput& description, const StackResultPlace& place,
                        double offset, double gain, Arry* master)
        : ProgressDialog(&source, 0, "Bildaddition wird ausgeführt:"), source_(source),
          driver_(std::move(driver)), description_(description), place_(place), offset_(offset),
          gain_(gain) {
        if (master) master_.Swap(*master);
        SetFormat();
    }

    int Step() override {
        if (driver_->AtEnd()) return kStepDone;
        const int32_t discardedBefore = driver_->Discarded();
        const int32_t added = driver_->AddNext();
        // The fixed weight of a frame without weights was refused.
        if (added == -2) return kStepCancelled;
        if (added < 0) {
            // The driver stays on the frame: continuing reads it again.
            FileErrorBox(this, driver_->Path(driver_->Current()).c_str(), driver_->Error().c_str(),
                         nullptr, 0);
            return kStepPause;
        }
        if (driver_->Discarded() != discardedBefore) SetFormat();
        return driver_->AtEnd() ? kStepDone : driver_->Current();
    }

    void Destroy(int retValue) override {
        ProgressDialog::Destroy(retValue);
        if (ended_) return;
        ended_ = true;
        if (win::Window* frame = source_.Frame()) frame->EnableWindow(true);
        if (retValue == win::IDOK) Finish();
        if (const StackAligner* aligner = driver_->Aligner())
            PostAlignmentLog(source_, aligner->Log());
        win::App::Instance().Condemn(this);
    }

private:
    void SetFormat() {
        char text[128];
        const int32_t n = driver_->Frames();
        if (driver_->Discarded() == 0)
            std::snprintf(text, sizeof text, "%%d von %d Bildern verarbeitet", n);
        else
            std::snprintf(text, sizeof text, "%%d von %d Bildern aufaddiert, %d Bilder verworfen",
                          n, driver_->Discarded());
        format_ = text;
        SetRangeText(format_.c_str(), 0, n);
    }

    // The sum, normalised (and mixed with the master), into a new image window;
    // nothing when no frame was added or the mixing was cancelled.
    void Finish() {
        // Ended on a frame that cannot be read with fewer frames than a stack
        // needs (one besides a master that is only a template or mixed in at
        // the end): no result.
        const int32_t needed =
            (description_.options & (kStackMasterTemplate | kStackCombineMaster)) ? 1 : 2;
        if (!driver_->Error().empty() && driver_->Added() < needed) return;
        if (driver_->Added() == 0) {
            source_.ShowImageError("Das Bild enthält keine Daten!");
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
                source_.ShowImageError("Bildaddition abgebrochen: Nicht genug Speicher verfügbar!");
                return;
            }
            master.Normalise(0, gain_);
            if (!RunStackMixDialog(source_, sums, master)) return;
            const ImageList& list = source_.List();
            in.mix = true;
            in.mixLow = list.mixLimitLow / 256.0;
            in.mixHigh = list.mixLimitHigh / 256.0;
            in.mixWeight = list.mixWeight;
        }
        const std::string description = StackDescription(in);
        // The sums themselves, in high resolution or with their counts, before
        // they become the 16-bit result.
        if (in.options & kStackExportSums)
            ExportStack(source_, source_.ImageFiles(), 0, 0x0001, driver_->Accumulator(),
                        uint16_t(offset_), gain_, description.c_str());
        // How evenly the undecoded Bayer frames covered the four phases of the
        // colour pattern, asked before the result normalises the sums.
        const ImageAccumulator& sums = driver_->Accumulator();
        const int32_t quality = sums.PhaseEvenness();
        const int32_t undecoded = int32_t(sums.frames) - int32_t(sums.drizzleFrames);
        Arry sum;
        driver_->Result(offset_, gain_, sum);
        OpenStackResult(source_, sum, description, &driver_->AddedSlots(), &place_);
        if (quality >= 1 && quality <= 49) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Achtung: Die Drizzle-Korrektur der %d Bilder ohne Interpolation\n    "
                          "ist von eingeschränkter Qualität (%d%%)!",
                          undecoded, quality);
            win::ShowMessageBox(&source_, text,
                                "Bayer-Drizzling:", win::MB_OK | win::MB_ICONEXCLAMATION);
        }
    }

    BitmapView& source_;
    std::unique_ptr<StackDriver> driver_;
    StackDescriptionInput description_;
    StackResultPlace place_;
    Arry master_;
    std::string format_;
    double offset_;
    double gain_;
    bool ended_ = false;
};

StackProgressDialog* StartStackJob(BitmapView& source, std::unique_ptr<StackDriver> driver,
                                   const StackDescriptionInput& description,
                                   const StackResultPlace& place, double offset, double gain,
                                   Arry* master) {
    auto* dialog = new StackProgressDialog(source, std::move(driver), description, place, offset,
                                           gain, master);
    dialog->SetDeleteOnClose(true);
    if (!dialog->Create()) {
        delete dialog;
        return nullptr;
    }
    if (win::Window* frame = source.Frame()) frame->EnableWindow(false);
    dialog->ShowWindow(win::SW_SHOW);
    return dialog;
}
