#include "image/window/stack/stack_command.h"

#include "core/arrays/arry.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/list/image_list.h"
#include "image/stack/combine/stack_align.h"
#include "image/stack/combine/stack_combine.h"
#include "image/stack/list/stack_description.h"
#include "image/stack/combine/stack_driver.h"
#include "image/stack/combine/stack_list_source.h"
#include "image/stack/list/stack_options.h"
#include "image/window/bitmap_frame.h"
#include "image/window/align/auto_align.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/display_operations.h"
#include "image/window/files/image_save_dialogs.h"
#include "image/window/image_window_codes.h"
#include "image/window/master_operations.h"
#include "image/window/stack_correction.h"
#include "image/window/stack/stack_describe.h"
#include "image/window/stack/stack_extent_dialog.h"
#include "image/window/stack/stack_options_dialog.h"
#include "image/window/stack/stack_pass_dialogs.h"
#include "image/window/stack/stack_passes.h"
#include "image/window/stack/stack_progress.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/dialogs/client_services.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"
#include "image/window/section_operations.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

int32_t& StackClipPasses() {
    static int32_t passes = 1;
    return passes;
}

namespace {

int32_t& BandRows() {
    static int32_t rows = 0;
    return rows;
}

constexpr const char* kShrunkBayerFrameText =
    "Mindestens ein Bayer-Bild wird auf weniger als 95% verkleinert und muss deshalb "
    "interpoliert werden!\n(Als Folge müssen außerdem alle Drizzle-Bilder mit "
    "Einzelfarbgewichten berechnet werden.)";

} // namespace

void SetStackBandRowsForTesting(int32_t rows) {
    BandRows() = rows;
}

// The settings' format word a stack reads its frames with. A sensor mosaic
// the window shows in colour by the file's own pattern (the settings hold no
// Bayer matrix) is a Bayer stack of that pattern: each frame is decoded, or its
// samples kept in their own colours, before its shift moves it, so that an odd
// shift never mixes the colours of the sites.
uint16_t StackFormatWord(const ImageDocument& doc, int32_t height) {
    const uint16_t own = doc.Settings().format;
    const uint32_t shown = doc.FormatWord();
    if ((own & kFormatBayer) || !(shown & kFormatBayer)) return own;
    // The matrix of the shown image's first row; the odd-height bit says which
    // height parity that row phase belongs to.
    const uint16_t mosaic = uint16_t(shown & (kFormatBayer | kFormatMatrixMask));
    const uint16_t odd = (height & 1) ? kFormatOddHeight : 0;
    return uint16_t((own & ~(kFormatBayer | kFormatMatrixMask | kFormatOddHeight)) | mosaic | odd);
}

bool StackSectionRect(const WindowServices& window, int32_t w, int32_t h, int32_t& x0, int32_t& y0,
                      int32_t& sw, int32_t& sh) {
    x0 = 0;
    y0 = 0;
    sw = w;
    sh = h;
    const ImageRect* r = window.SectionOps().GetActiveSection();
    if (!r) return true;
    x0 = int32_t(std::min<uint32_t>(r->x.start, uint32_t(w)));
    y0 = int32_t(std::min<uint32_t>(r->y.start, uint32_t(h)));
    sw = int32_t(std::min<uint64_t>(r->x.count, uint64_t(w - x0)));
    sh = int32_t(std::min<uint64_t>(r->y.count, uint64_t(h - y0)));
    return sw > 0 && sh > 0;
}

ImageWindow* OpenStackResult(ImageWindow& source, Arry& sum, const std::string& description,
                             const std::vector<int32_t>* added, const StackResultPlace* place) {
    ImageDocument& doc = DocumentOf(source);
    WindowServices& window = ServicesOf(source);
    if (!window.Client()) return nullptr;
    BitmapFrame* frame = NewBitmapFrame(*window.Client(), -1, nullptr, false, nullptr);
    if (!frame || !frame->View()) return nullptr;
    ImageWindow& result = *frame->View();
    ImageDocument& resultDoc = DocumentOf(result);
    WindowServices& resultWindow = ServicesOf(result);
    NewStr text;
    text.Assign(description.c_str());
    CopyImageSettings(resultDoc.OwnSettings(), doc.Settings());
    resultDoc.OwnSettings().format = uint16_t(resultDoc.OwnSettings().format & ~kFormatBayer);
    ImageList& list = resultDoc.List();
    list.Assign(doc.List());
    if (place) {
        // The list holds the first two sections.
        *resultWindow.SectionOps().GetSection(2) = *window.SectionOps().GetSection(2);
        resultWindow.SectionOps().Regions().Copy(window.SectionOps().Regions(), 0);
        resultWindow.SectionOps().ShiftSections(place->x, place->y);
        resultWindow.SectionOps().ScaleSections(place->scale);
    }
    if (added)
        for (uint32_t s = 0; s < list.Count(); ++s)
            list.Entry(s)->SetMarked(std::find(added->begin(), added->end(), int32_t(s)) !=
                                     added->end());
    // The new window shows its stack; the list it keeps for the record is off
    // from the start, without the warning a list switched off by the user's
    // own step earns.
    list.active = false;
    resultDoc.TakeLocalImageNamed(sum, text);
    // The stack's result is shown whole, however far the sum reaches.
    if (added) resultWindow.DisplayOps().ZoomToFit(0);
    return &result;
}

void StoreRejectedCounts(ImageWindow* window, const ImageListFrameSource& frames,
                         const std::vector<int64_t>& byFrame) {
    if (!window) return;
    ImageList& list = DocumentOf(*window).List();
    for (size_t f = 0; f < byFrame.size() && f < size_t(frames.Frames()); ++f) {
        const int32_t slot = frames.Slot(int32_t(f));
        if (slot >= 0 && uint32_t(slot) < list.Count())
            list.Entry(uint32_t(slot))->trans.sy = double(byFrame[f]);
    }
}

std::vector<int32_t> StackedSlots(const ImageListFrameSource& frames, int32_t count) {
    std::vector<int32_t> slots;
    for (int32_t f = 0; f < std::min(count, frames.Frames()); ++f)
        if (!frames.Refused(f)) slots.push_back(frames.Slot(f));
    return slots;
}

void ImageStacking::CeStack(win::CommandEnabler& ce) {
    ce.Enable(doc_.HasSourceArray() && doc_.List().CountFrames() > 0);
}

namespace {

constexpr const char* kNoFramesText =
    "Es sind keine Bilder zur Verarbeitung in der Bilderliste eingetragen!";
constexpr const char* kNoDataText = "Das Bild enthält keine Daten!";

constexpr const char* kClipCaption = "Streuungs-Clipping:";

// F1 in the choice of the window with the start mean.
constexpr int32_t kStartMeanHelp = 7650;
// F1 in the question of a fixed weight: the part on the weighting.
constexpr int32_t kFixedWeightHelp = 7767;

// The client's image windows by title, valued by their window ids.
class ImageWindowChooser : public ChildSelDialog {
public:
    ImageWindowChooser(ImageWindow& source, int32_t* result, const char* prompt)
        : ChildSelDialog(&ServicesOf(source).AsWindow(),
                         HDialogDef{kStartMeanHelp, kChildSelTemplate, nullptr, nullptr}, result,
                         256, 0, prompt),
          source_(source), result_(result) {}

protected:
    void SetupWindow() override {
        ChildSelDialog::SetupWindow();
        if (GetClientServices()) return;
        for (DMDIChild* w : ServicesOf(source_).Client()->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<BitmapFrame*>(w); f && f->View())
                List()->AddItem(w->GetWindowText().c_str(), w->WindowId());
        List()->SelectValue(*result_);
    }

private:
    ImageWindow& source_;
    int32_t* result_;
};

// Lets the user choose an image window of the source's client (the prompt as
// the caption); null when none was chosen.
ImageWindow* ChooseImageWindow(ImageWindow& source, const char* prompt) {
    WindowServices& window = ServicesOf(source);
    if (!window.Client()) return nullptr;
    int32_t chosen = window.Frame() ? window.Frame()->WindowId() : -1;
    ImageWindowChooser dialog(source, &chosen, prompt);
    if (dialog.RunModal() != win::IDOK || chosen <= 0) return nullptr;
    auto* frame = dynamic_cast<BitmapFrame*>(window.Client()->Windows().FindChildById(chosen));
    return frame ? frame->View() : nullptr;
}

enum class StartMeanChoice { Chosen, WithoutRejection, Abandon };
// The start mean of the mean-deviation passes for a grid of w × h values with
// `channels` values per pixel: the image of a chosen window, or its active
// section when the image does not fit; the window's title into `title`. Asks
// again for a window that does not fit or has no image.
StartMeanChoice ChooseStartMean(ImageWindow& source, int32_t w, int32_t h, int32_t channels,
                                std::vector<float>& mean, std::string& title) {
    WindowServices& window = ServicesOf(source);
    for (;;) {
        ImageWindow* chosen =
            ChooseImageWindow(source, "Bildfenster mit Mittelwertbild auswählen:");
        if (!chosen) {
            const int answer =
                win::ShowMessageBox(&window.AsWindow(), "Ohne Streuungs-Clipping fortfahren?",
                                    kClipCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
            return answer == win::IDYES ? StartMeanChoice::WithoutRejection
                                        : StartMeanChoice::Abandon;
        }
        WindowServices& chosenWindow = ServicesOf(*chosen);
        Arry image;
        if (!DocumentOf(*chosen).GetImageCopy(image, false, true) || image.NumDims() != 2) {
            win::ShowMessageBox(&window.AsWindow(),
                                "Das gewählte Bildfenster enthält kein geeignetes Bild!",
                                kClipCaption, win::MB_OK | win::MB_ICONERROR);
            continue;
        }
        const auto fits = [&] { return image.DimSize(0) == w && image.DimSize(1) == h; };
        if (!fits() && chosenWindow.SectionOps().HasActiveSection())
            chosenWindow.SectionOps().CutToActiveSection(image);
        if (!fits()) {
            win::ShowMessageBox(&window.AsWindow(),
                                "Das gewählte Mittelwertbild hat nicht die passende Größe!",
                                kClipCaption, win::MB_OK | win::MB_ICONERROR);
            continue;
        }
        mean.resize(size_t(w) * size_t(h) * size_t(channels));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const dRGB16* p = PixelAt(image, x, y);
                float* v = mean.data() + (size_t(y) * size_t(w) + size_t(x)) * size_t(channels);
                for (int32_t c = 0; c < channels; ++c)
                    v[c] = float(p->Word(c));
            }
        title = chosenWindow.Frame() ? chosenWindow.Frame()->GetWindowText() : std::string();
        return StartMeanChoice::Chosen;
    }
}

// One stack from its options to its result: what both ways of combining share
// (the options, the master's image and section, the correction, the
// alignment on the fly, the description) is prepared once; the frames then go
// through the sums (StackDriver, a frame per step) or are combined pixel by
// pixel (StackCombiner, a band per step), both as a job under the one progress
// window. The questions the combination asks while it runs are answered here,
// not by the window.
class StackJob final : public StackProgressDialog::Job {
public:
    explicit StackJob(ImageWindow& view)
        : view_(view), doc_(DocumentOf(view)), window_(ServicesOf(view)),
          list_(DocumentOf(view).List()) {}

    // Prepares the stack and starts it. The combination is waited for, so that
    // its result (and the questions between its passes) are done when the
    // command returns, as a caller such as the alignment dialog expects; the
    // sums run on modeless after the command has returned.
    static void Run(std::unique_ptr<StackJob> job) {
        if (!job->Prepare()) return;
        if (StackNeedsAccumulator(job->options_, job->scale_, job->bayer_)) {
            job->RunAccumulated();
            return;
        }
        if (!job->PrepareCombined()) return;
        ImageWindow& view = job->view_;
        RunStackJob(view, StackProgressDialog::Kind::Combine, std::move(job), true);
    }

private:
    // The options dialog, the master's image and section, the correction and the
    // aligner; false when the stack does not start.
    bool Prepare() {
        if (list_.CountFrames() <= 0) {
            doc_.ShowImageError(kNoFramesText);
            return false;
        }
        // The options dialog tests the option rules itself and stays open while
        // one is broken.
        // Mosaics that name their pattern only in their files are stacked as Bayer
        // frames too, so their Bayer options are offered as well.
        StackOptionsSource offered;
        offered.bayer = (StackFormatWord(doc_, 0) & kFormatBayer) != 0;
        offered.hasSection = window_.SectionOps().HasActiveSection();
        offered.hasWeights = doc_.HasWeights();
        if (!RunStackOptionsDialog(window_.AsWindow(), list_, offered, options_)) return false;
        // The master dark and flat in use are fitted to the frames (cut to a
        // changed crop) before the image or any frame is read with them.
        window_.MasterOps().VerifyMasters();
        if (!doc_.GetImageCopy(image_, false, true) || image_.NumDims() != 2) {
            doc_.ShowImageError(kNoDataText);
            return false;
        }
        w_ = image_.DimSize(0);
        h_ = image_.DimSize(1);
        // Only the active section: the sum covers its rectangle of the master's grid.
        sw_ = w_;
        sh_ = h_;
        section_ = (options_ & kStackSectionOnly) != 0;
        if (section_ && !StackSectionRect(window_, w_, h_, sx_, sy_, sw_, sh_)) {
            doc_.ShowImageError(kNoDataText);
            return false;
        }
        // The master dark and flat of the window, copied for the whole stack.
        correction_ = MakeFrameCorrection(doc_);
        scale_ = StackScalingFactor(list_.stackScaling);
        CopyImageSettings(settings_, doc_.Settings());
        settings_.format = StackFormatWord(doc_, h_);
        bayer_ = (settings_.format & kFormatBayer) != 0;
        // Frames without an alignment are aligned as they are read, with the
        // settings of the automatic alignment confirmed now.
        if ((options_ & kStackAutoAlign) && list_.CountUnaligned() > 0) {
            if (!RunAutoMatchDialog(view_, true, 0, nullptr)) return false;
            aligner_ = std::make_unique<StackAligner>(doc_.Alignment(), doc_.MasterStars(),
                                                      doc_.FormatWord(), options_);
            // The source list takes each alignment over at once; the window stays
            // disabled while the stack runs, so its slots stay where they were.
            // The accumulating job outlives this object: the call holds the window.
            aligner_->adopt = [&doc = doc_](const StackFrame& f) { AdoptAlignment(doc, f); };
        }
        in_.options = options_;
        in_.bayer = bayer_;
        in_.scale = scale_;
        if (list_.IsBlockRangeActive()) {
            in_.rangeFirst = list_.rangeFirst;
            in_.rangeLast = list_.rangeLast;
        }
        DescribeStackSource(StackDescribedSource{doc_.ImageHeight(), doc_.FormatWord(),
                                                 doc_.IsRawData(), doc_.Settings(), list_,
                                                 window_.FileOps(), doc_.Description()},
                            options_, in_);
        return true;
    }

    static void AdoptAlignment(ImageDocument& doc, const StackFrame& f) {
        ImageList& list = doc.List();
        if (f.slot < 0 || uint32_t(f.slot) >= list.Count()) return;
        *list.Entry(uint32_t(f.slot)) = f.entry;
        doc.MarkModified();
    }

    // The path the description names first: the list's master unless it is only
    // the template, else the first frame's.
    std::string FirstPath(const std::string& firstFrame) const {
        return !(options_ & kStackMasterTemplate) && list_.HasMaster()
                   ? std::string(list_.MasterFileName())
                   : firstFrame;
    }

    // Drizzle, reduction, Bayer data and weights go through the sums, one frame
    // per step of a modeless job.
    void RunAccumulated() {
        const bool alignOnTheFly = aligner_ != nullptr;
        auto driver =
            std::make_unique<StackDriver>(&settings_, list_, options_, scale_, alignOnTheFly);
        if (section_) driver->SetSection(sx_, sy_, sw_, sh_);
        driver->SetCorrection(std::move(correction_));
        driver->SetAligner(std::move(aligner_));
        driver->askFixedWeight = [&window = window_](const std::string& path, int32_t& weight) {
            return AskFixedWeight(window, path, weight);
        };
        if (driver->Frames() == 0) {
            doc_.ShowImageError(kNoFramesText);
            return;
        }
        // A sum over every frame needs the frames' sizes.
        if ((options_ & kStackFullExtent) &&
            !MeasureStackFrameSizes(&window_.AsWindow(), *driver, &settings_))
            return;
        if (!driver->Prepare(w_, h_)) {
            doc_.ShowImageError("Bildaddition abgebrochen: Nicht genug Speicher verfügbar!");
            return;
        }
        if (driver->ShrunkBayerFrame())
            win::ShowMessageBox(&window_.AsWindow(), kShrunkBayerFrameText,
                                "Bayer-Drizzling:", win::MB_OK | win::MB_ICONINFORMATION);
        in_.firstPath = FirstPath(driver->Path(0));
        in_.added = driver->Frames();
        in_.onlyPath = driver->Path(0);
        // The sum's origin on the master's grid: the section's, or with the
        // full extent left of and above the master's first pixel.
        const StackResultPlace place{driver->OffsetX(), driver->OffsetY(), scale_};
        RunStackJob(view_, StackProgressDialog::Kind::Sum,
                    MakeSumJob(std::move(driver), in_, place, double(list_.zeroOffset),
                               double(list_.normalGain),
                               (options_ & kStackCombineMaster) ? &image_ : nullptr),
                    false);
    }

    static bool AskFixedWeight(WindowServices& window, const std::string& path, int32_t& weight) {
        const size_t cut = path.find_last_of("\\/");
        const std::string title = cut == std::string::npos ? path : path.substr(cut + 1);
        IntInputDialog ask(&window.AsWindow(), title.c_str(),
                           "Dieses Bild enthält keine Gewichtung (Alpha-Layer)! Soll ein "
                           "fester Wert angenommen werden?",
                           &weight, 1, 65535, kFixedWeightHelp);
        return ask.RunModal() == win::IDOK;
    }

    // The mean, the median or the clipping modes, value by value over every
    // frame, with the passes' questions in between: the source and the
    // combination's options; false when the stack does not start.
    bool PrepareCombined() {
        source_ = std::make_unique<ImageListFrameSource>(
            list_, &settings_, w_, h_, (options_ & kStackMasterTemplate) != 0, aligner_ != nullptr);
        ImageListFrameSource& source = *source_;
        source.SetAligner(aligner_.get());
        source.SetInterpolation(StackInterpolation(options_));
        if (source.Frames() == 0) {
            doc_.ShowImageError(kNoFramesText);
            return false;
        }
        if (section_) source.SetSection(sx_, sy_, sw_, sh_);
        source.SetCorrection(correction_.get());

        StackCombineOptions& combine = combine_;
        combine.bandRows = BandRows();
        if (!ChooseCombination(source, combine, limits_, startLog_, startMean_)) return false;
        combine.rejectionMap =
            combine.mode != StackCombineMode::Mean && (options_ & kStackRejectionMap) != 0;
        in_.firstPath = FirstPath(source.Path(0));
        in_.added = source.Frames();
        // The clipping modes ask between their passes (export, interpolation,
        // further passes); the windows those open are made meanwhile.
        StackPassContext& asked = asked_;
        asked.source = &view_;
        asked.list = &doc_.List();
        asked.frames = &source;
        asked.description = StackDescription(in_);
        asked.startLog = startLog_;
        asked.kappa = combine.kappaHigh;
        asked.firstMean = combine.keepFirstMean;
        asked.rejectionMap = combine.rejectionMap;
        asked.passes = combine.passes;
        asked.limits = limits_;
        if (combine.mode == StackCombineMode::SigmaClip ||
            combine.mode == StackCombineMode::MeanDeviation) {
            combine.keepFirstMean = false;
            combine.betweenPasses = [this](StackPassState& state) {
                return BetweenPasses(asked_, *source_, state);
            };
        }
        return true;
    }

    // The combination reports to the progress window and takes its buttons.
    void Attach(StackProgressDialog& progress) override {
        StackCombineOptions& combine = combine_;
        ImageListFrameSource& source = *source_;
        combine.progress = &progress;
        combine.finishNow = [&progress] { return progress.TakeFinish(); };
        asked_.owner = &progress;
        if (combine.betweenPasses) {
            asked_.progress = &progress;
            // The first pass and the clipping passes asked for.
            progress.ShowPass(combine.startMean ? 1 : 0, asked_.passes + 1);
        }
        if (combine.mode == StackCombineMode::MeanDeviation)
            combine.skipPass = [&progress] { return progress.TakeSkip(); };
        // A frame that cannot be read: its file error, then the job waits on
        // it; going on reads it again.
        combine.readFailed = [this, &progress, &source](int32_t f) {
            if (progress.Ended()) return StackReadAnswer::Cancel;
            progress.CheckAlive();
            // A frame that does not fit the correction frames never will.
            if (source.Error() == "Die Bildgröße passt nicht zum Korrekturbild!") {
                FileErrorBox(&progress, source.Path(f).c_str(), source.Error().c_str(), nullptr, 0);
                return StackReadAnswer::Cancel;
            }
            progress.ShowUnreadable(source.Path(f), source.Error());
            const StackReadAnswer answer = progress.WaitPaused();
            if (answer != StackReadAnswer::Retry) {
                unreadFrame_ = source.Path(f);
                laterFrames_.clear();
                for (int32_t k = f + 1; k < source.Frames(); ++k)
                    laterFrames_.push_back(source.Path(k));
            }
            if (answer == StackReadAnswer::Finish) endedOnReadError_ = true;
            return answer;
        };
        combiner_ = std::make_unique<StackCombiner>(source, combine);
    }

    int Step(StackProgressDialog&) override { return combiner_->Step() ? kStepDone : 0; }

    // The combined stack into new windows, unless it was cancelled or failed.
    void End(ImageWindow&, bool ok) override {
        // The frames aligned on the way, and the one the stack ended on unread.
        if (aligner_)
            PostAlignmentLog(window_.GetHandle(),
                             aligner_->Log() + UnreadFrameNote(unreadFrame_, laterFrames_));
        if (!ok || !combiner_ || !combiner_->Done()) return;
        const ImageListFrameSource& source = *source_;
        const StackCombineResult result = combiner_->Take();
        if (result.cancelled) return;
        if (result.error) {
            if (source.FailedFrame() >= 0) {
                FileErrorBox(&window_.AsWindow(), source.Path(source.FailedFrame()).c_str(),
                             source.Error().c_str(), nullptr, 0);
                return;
            }
            doc_.ShowImageError(result.error);
            return;
        }
        if (result.abandoned) return;
        // Finished on a frame that cannot be read with fewer frames than a stack
        // needs: no result.
        const int32_t needed = (options_ & kStackMasterTemplate) ? 1 : 2;
        if (endedOnReadError_ && result.finished && result.wholeRows == 0 &&
            result.framesUsed < needed)
            return;
        limits_ = asked_.limits;
        ShowCombined(source, combine_, result, asked_, startLog_, limits_);
    }

    // The mode and its limits from the options; false when the choice of a start
    // mean was abandoned.
    bool ChooseCombination(const ImageListFrameSource& source, StackCombineOptions& combine,
                           std::string& limits, std::string& startLog,
                           std::vector<float>& startMean) {
        if (options_ & kStackSigmaClip) {
            combine.mode = StackCombineMode::SigmaClip;
            combine.kappaHigh = list_.kappa / 100.0;
            combine.passes = std::max(1, StackClipPasses());
            limits = DescribeSigmaLimits(combine.kappaHigh);
        } else if (options_ & kStackMeanDeviation) {
            // The first pass gives the plain mean; each further one keeps the
            // values inside the limits around the previous pass's mean.
            combine.mode = StackCombineMode::MeanDeviation;
            combine.deviationHigh = list_.deviationLimitHigh / 10000.0;
            combine.deviationLow = -(list_.varianceClipLow / 10000.0);
            combine.passes = std::max(1, StackClipPasses());
            limits = DescribeDeviationLimits(list_.deviationLimitHigh / 100.0,
                                             -(list_.varianceClipLow / 100.0));
            combine.keepFirstMean = (options_ & kStackShowFirstResult) != 0;
            if (options_ & kStackStartMean) {
                // The first pass tests against the image of another window.
                std::string title;
                switch (ChooseStartMean(view_, sw_, sh_, source.Channels(), startMean, title)) {
                case StartMeanChoice::Abandon:
                    return false;
                case StartMeanChoice::WithoutRejection:
                    combine.mode = StackCombineMode::Mean;
                    combine.keepFirstMean = false;
                    limits.clear();
                    break;
                case StartMeanChoice::Chosen:
                    combine.startMean = &startMean;
                    combine.keepFirstMean = false;
                    startLog = "\r\n------- Externes Startmittelwertbild: " + title +
                               "------------------------------------\r\n";
                    break;
                }
            }
        }
        return true;
    }

    StackPassAnswer BetweenPasses(StackPassContext& asked, const ImageListFrameSource& source,
                                  StackPassState& state) {
        // Every frame has been read by now: the description names how.
        in_.raw = source.RawReading();
        asked.description = StackDescription(in_);
        if (source.MixedColourAndBayer()) {
            ErrorBox(asked.owner ? asked.owner : &window_.AsWindow(),
                     "Bei gemischter Addition von RGB- und Bayer-Bildern kann kein "
                     "Sigma-Clipping durchgeführt werden!");
            return StackPassAnswer::Finish;
        }
        return AskBetweenPasses(asked, state);
    }

    // The combined stack into new windows: the first pass's plain mean and the
    // map of what the passes rejected in front of the result.
    void ShowCombined(const ImageListFrameSource& source, const StackCombineOptions& combine,
                      const StackCombineResult& result, const StackPassContext& asked,
                      const std::string& startLog, std::string& limits) {
        in_.raw = source.RawReading();
        std::string stack = StackDescription(in_);
        // The frames in some part of the result: with "Beenden" those added
        // so far, every frame once a band had them all.
        const int32_t used =
            !result.finished || result.wholeRows > 0 ? source.Frames() : result.framesUsed;
        if (result.finished) {
            // "Beenden": the frames added so far, clipped by the passes completed.
            in_.added = used;
            stack = StackDescription(in_);
            if (result.passesRun == 0) limits.clear();
            const bool clipping = combine.mode == StackCombineMode::SigmaClip ||
                                  combine.mode == StackCombineMode::MeanDeviation;
            // The first pass (or the plain mean) ended after whole bands:
            // which rows hold which frames.
            if (result.wholeRows > 0)
                limits += DescribeFinishedRows(combine.betweenPasses ? result.passesRun + 1 : 0,
                                               result.wholeRows, result.height, result.framesUsed,
                                               source.Frames());
            // A later clipping pass ends with every frame: the passes each part went through.
            else if (clipping && combine.betweenPasses && result.passesRun > 0 &&
                     result.framesUsed == source.Frames())
                limits +=
                    DescribeFinishedPasses(result.passesRun, result.lastPassRows, result.height);
        }
        if (!result.firstMean.empty()) {
            Arry first;
            CombinedValuesToPixels(first, result.firstMean, sw_, sh_, result.channels, nullptr);
            OpenStackResult(view_, first, stack);
        }
        const bool mapShown =
            combine.betweenPasses && !(result.finished && result.passesRun > 0 &&
                                       combine.mode == StackCombineMode::SigmaClip);
        if (!result.rejectedMax.empty() && !mapShown)
            OpenRejectionMap(view_, result, source, result.passesRun, stack, limits);
        Arry sum;
        CombinedValuesToPixels(sum, result.values, sw_, sh_, result.channels, result.used.data());
        std::string description = startLog + stack + limits;
        // A frame left unread is missing where the frames read so far were
        // combined, not after a later pass that had every frame already.
        if (!unreadFrame_.empty() && result.framesUsed < source.Frames())
            description += UnreadFrameNote(unreadFrame_, laterFrames_);
        const std::vector<int32_t> added = StackedSlots(source, used);
        description += UnalignedFramesNote(list_, added);
        if (options_ & kStackExportSums)
            ExportStackResult(view_, result, uint32_t(used), description.c_str());
        const StackResultPlace place{sx_, sy_, 1.0};
        if (!asked.resultShown)
            StoreRejectedCounts(OpenStackResult(view_, sum, description, &added, &place), source,
                                result.rejectedByFrame);
    }

    ImageWindow& view_;
    ImageDocument& doc_;
    WindowServices& window_;
    ImageList& list_;
    // The window's settings with the mosaic of the image on display.
    ImageSettings settings_;
    uint32_t options_ = 0;
    Arry image_;
    int32_t w_ = 0, h_ = 0;
    bool section_ = false;
    int32_t sx_ = 0, sy_ = 0, sw_ = 0, sh_ = 0;
    std::unique_ptr<CorrIterCopy> correction_;
    double scale_ = 1.0;
    bool bayer_ = false;
    std::unique_ptr<StackAligner> aligner_;
    StackDescriptionInput in_;
    // The combination's source, options and questions, and its steps.
    std::unique_ptr<ImageListFrameSource> source_;
    StackCombineOptions combine_;
    std::string limits_;
    std::string startLog_;
    std::vector<float> startMean_;
    StackPassContext asked_;
    bool endedOnReadError_ = false;
    std::string unreadFrame_;              // ended (finished or cancelled) on it, not in the sum
    std::vector<std::string> laterFrames_; // the frames after it, not in the sum either
    std::unique_ptr<StackCombiner> combiner_;
};

} // namespace

void ImageStacking::CmStack() {
    try {
        StackJob::Run(std::make_unique<StackJob>(view_));
    } catch (...) {
        ShowStackFailure(doc_);
    }
}
