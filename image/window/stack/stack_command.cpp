#include "image/window/stack/stack_command.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "image/calib/corr_iter.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"
#include "image/stack/image_list.h"
#include "image/stack/stack_align.h"
#include "image/stack/stack_combine.h"
#include "image/stack/stack_description.h"
#include "image/stack/stack_driver.h"
#include "image/stack/stack_list_source.h"
#include "image/stack/stack_options.h"
#include "image/window/bitmap_frame.h"
#include "image/window/align/auto_align.h"
#include "image/window/bitmap_view.h"
#include "image/window/view/window_display.h"
#include "image/window/files/image_save_dialogs.h"
#include "image/window/stack/stack_correction.h"
#include "image/window/stack/stack_describe.h"
#include "image/window/stack/stack_extent_dialog.h"
#include "image/window/stack/stack_options_dialog.h"
#include "image/window/stack/stack_pass_dialogs.h"
#include "image/window/stack/stack_passes.h"
#include "image/window/stack/stack_progress.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"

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

constexpr const char* kShrunkBayerFrameText =
    "Mindestens ein Bayer-Bild wird auf weniger als 95% verkleinert und muss deshalb "
    "interpoliert werden!\n(Als Folge müssen außerdem alle Drizzle-Bilder mit "
    "Einzelfarbgewichten berechnet werden.)";

} // namespace

bool StackSectionRect(const BitmapView& view, int32_t w, int32_t h, int32_t& x0, int32_t& y0,
                      int32_t& sw, int32_t& sh) {
    x0 = 0;
    y0 = 0;
    sw = w;
    sh = h;
    const ImageRect* r = view.GetActiveSection();
    if (!r) return true;
    x0 = int32_t(std::min<uint32_t>(r->x.start, uint32_t(w)));
    y0 = int32_t(std::min<uint32_t>(r->y.start, uint32_t(h)));
    sw = int32_t(std::min<uint64_t>(r->x.count, uint64_t(w - x0)));
    sh = int32_t(std::min<uint64_t>(r->y.count, uint64_t(h - y0)));
    return sw > 0 && sh > 0;
}

BitmapView* OpenStackResult(BitmapView& source, Arry& sum, const std::string& description,
                            const std::vector<int32_t>* added, const StackResultPlace* place) {
    if (!source.Client()) return nullptr;
    BitmapFrame* frame = NewBitmapFrame(*source.Client(), -1, nullptr, false, nullptr);
    if (!frame || !frame->View()) return nullptr;
    BitmapView& result = *frame->View();
    NewStr text;
    text.Assign(description.c_str());
    CopyImageSettings(result.OwnSettings(), source.Settings());
    result.OwnSettings().format = uint16_t(result.OwnSettings().format & ~kFormatBayer);
    ImageList& list = result.List();
    list.Assign(source.List());
    if (place) {
        // The list holds the first two sections.
        *result.UserSection(2) = *source.UserSection(2);
        result.Regions().Copy(source.Regions(), 0);
        result.ShiftSections(place->x, place->y);
        result.ScaleSections(place->scale);
    }
    if (added)
        for (uint32_t s = 0; s < list.Count(); ++s)
            list.Entry(s)->SetMarked(std::find(added->begin(), added->end(), int32_t(s)) !=
                                     added->end());
    // The new window shows its stack; the list it keeps for the record is off
    // from the start, without the warning a list switched off by the user's
    // own step earns.
    list.active = false;
    result.TakeLocalImageNamed(sum, text);
    // The stack's result is shown whole, however far the sum reaches.
    if (added) result.Display().ZoomToFit(0);
    return &result;
}

void StoreRejectedCounts(BitmapView* window, const ImageListFrameSource& frames,
                         const std::vector<int64_t>& byFrame) {
    if (!window) return;
    ImageList& list = window->List();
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
    ce.Enable(view_.GetSourceArray() != nullptr && view_.List().CountFrames() > 0);
}

namespace {

constexpr const char* kUnknownFailure = "Unbekannter Fehler";

std::string StackFailure(const char* why) {
    return std::string("Bildaddition abgebrochen: ") + why;
}

} // namespace

void ImageStacking::CmStack() {
    try {
        ImageList& list = view_.List();
        if (list.CountFrames() <= 0) {
            view_.ShowImageError(
                "Es sind keine Bilder zur Verarbeitung in der Bilderliste eingetragen!");
            return;
        }
        // The options dialog tests the option rules itself and stays open while
        // one is broken.
        uint32_t options = 0;
        if (!RunStackOptionsDialog(view_, options)) return;
        Arry image;
        if (!view_.GetImageCopy(image, false, true) || image.NumDims() != 2) {
            view_.ShowImageError("Das Bild enthält keine Daten!");
            return;
        }
        const int32_t w = image.DimSize(0);
        const int32_t h = image.DimSize(1);
        // Only the active section: the sum covers its rectangle of the master's grid.
        int32_t sx = 0, sy = 0, sw = w, sh = h;
        if ((options & kStackSectionOnly) && !StackSectionRect(view_, w, h, sx, sy, sw, sh)) {
            view_.ShowImageError("Das Bild enthält keine Daten!");
            return;
        }
        const bool section = (options & kStackSectionOnly) != 0;
        // The master dark and flat of the window, copied for the whole stack.
        std::unique_ptr<CorrIterCopy> correction = MakeFrameCorrection(view_);
        const double scale = StackScalingFactor(list.stackScaling);
        const bool bayer = (view_.Settings().format & kFormatBayer) != 0;
        // Frames without an alignment are aligned as they are read, with the
        // settings of the automatic alignment confirmed now.
        std::unique_ptr<StackAligner> aligner;
        if ((options & kStackAutoAlign) && list.CountUnaligned() > 0) {
            if (!RunAutoMatchDialog(view_, true, 0, nullptr)) return;
            aligner = std::make_unique<StackAligner>(view_.Alignment(), view_.MasterStars(),
                                                     view_.FormatWord(), options);
            // The source list takes each alignment over at once; the window stays
            // disabled while the stack runs, so its slots stay where they were.
            aligner->adopt = [this](const StackFrame& f) {
                ImageList& list = view_.List();
                if (f.slot < 0 || uint32_t(f.slot) >= list.Count()) return;
                *list.Entry(uint32_t(f.slot)) = f.entry;
                view_.MarkModified();
            };
        }
        const bool alignOnTheFly = aligner != nullptr;

        StackDescriptionInput in;
        in.options = options;
        in.bayer = bayer;
        in.scale = scale;
        if (list.IsBlockRangeActive()) {
            in.rangeFirst = list.rangeFirst;
            in.rangeLast = list.rangeLast;
        }
        DescribeStackSource(view_, options, in);
        if (StackNeedsAccumulator(options, scale, bayer)) {
            // Drizzle, reduction, Bayer data and weights go through the sums, one
            // frame per step of a modeless job.
            auto driver = std::make_unique<StackDriver>(&view_.Settings(), list, options, scale,
                                                        alignOnTheFly);
            if (section) driver->SetSection(sx, sy, sw, sh);
            driver->SetCorrection(std::move(correction));
            driver->SetAligner(std::move(aligner));
            driver->askFixedWeight = [this](const std::string& path, int32_t& weight) {
                const size_t cut = path.find_last_of("\\/");
                const std::string title = cut == std::string::npos ? path : path.substr(cut + 1);
                IntInputDialog ask(&view_, title.c_str(),
                                   "Dieses Bild enthält keine Gewichtung (Alpha-Layer)! Soll ein "
                                   "fester Wert angenommen werden?",
                                   &weight, 1, 65535, 0);
                return ask.RunModal() == win::IDOK;
            };
            if (driver->Frames() == 0) {
                view_.ShowImageError(
                    "Es sind keine Bilder zur Verarbeitung in der Bilderliste eingetragen!");
                return;
            }
            // A sum over every frame needs the frames' sizes.
            if ((options & kStackFullExtent) &&
                !MeasureStackFrameSizes(&view_, *driver, &view_.Settings()))
                return;
            if (!driver->Prepare(w, h)) {
                view_.ShowImageError("Bildaddition abgebrochen: Nicht genug Speicher verfügbar!");
                return;
            }
            if (driver->ShrunkBayerFrame())
                win::ShowMessageBox(&view_, kShrunkBayerFrameText,
                                    "Bayer-Drizzling:", win::MB_OK | win::MB_ICONINFORMATION);
            in.firstPath = !(options & kStackMasterTemplate) && list.HasMaster()
                               ? std::string(list.MasterFileName())
                               : driver->Path(0);
            in.added = driver->Frames();
            in.onlyPath = driver->Path(0);
            // The sum's origin on the master's grid: the section's, or with the
            // full extent left of and above the master's first pixel.
            const StackResultPlace place{driver->OffsetX(), driver->OffsetY(), scale};
            StartStackJob(view_, std::move(driver), in, place, double(list.zeroOffset),
                          double(list.normalGain),
                          (options & kStackCombineMaster) ? &image : nullptr);
            return;
        }

        ImageListFrameSource source(list, &view_.Settings(), w, h,
                                    (options & kStackMasterTemplate) != 0, alignOnTheFly);
        source.SetAligner(aligner.get());
        source.SetInterpolation(StackInterpolation(options));
        if (source.Frames() == 0) {
            view_.ShowImageError(
                "Es sind keine Bilder zur Verarbeitung in der Bilderliste eingetragen!");
            return;
        }
        if (section) source.SetSection(sx, sy, sw, sh);
        source.SetCorrection(correction.get());

        StackCombineOptions combine;
        std::string limits;
        std::string startLog;
        std::vector<float> startMean;
        if (options & kStackSigmaClip) {
            combine.mode = StackCombineMode::SigmaClip;
            combine.kappaHigh = list.kappa / 100.0;
            combine.passes = std::max(1, StackClipPasses());
            limits = DescribeSigmaLimits(combine.kappaHigh);
        } else if (options & kStackMeanDeviation) {
            // The first pass gives the plain mean; each further one keeps the
            // values inside the limits around the previous pass's mean.
            combine.mode = StackCombineMode::MeanDeviation;
            combine.deviationHigh = list.deviationLimitHigh / 10000.0;
            combine.deviationLow = -(list.varianceClipLow / 10000.0);
            combine.passes = std::max(1, StackClipPasses());
            limits = DescribeDeviationLimits(list.deviationLimitHigh / 100.0,
                                             -(list.varianceClipLow / 100.0));
            combine.keepFirstMean = (options & kStackShowFirstResult) != 0;
            if (options & kStackStartMean) {
                // The first pass tests against the image of another window.
                std::string title;
                switch (ChooseStartMean(view_, sw, sh, source.Channels(), startMean, title)) {
                case StartMeanChoice::Abandon:
                    return;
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
        combine.rejectionMap =
            combine.mode != StackCombineMode::Mean && (options & kStackRejectionMap) != 0;
        in.firstPath = !(options & kStackMasterTemplate) && list.HasMaster()
                           ? std::string(list.MasterFileName())
                           : source.Path(0);
        in.added = source.Frames();
        const std::string stackText = StackDescription(in);
        // The clipping modes ask between their passes (export, interpolation,
        // further passes); the windows those open are made meanwhile.
        StackPassContext asked;
        asked.source = &view_;
        asked.frames = &source;
        asked.description = stackText;
        asked.startLog = startLog;
        asked.kappa = combine.kappaHigh;
        asked.firstMean = combine.keepFirstMean;
        asked.rejectionMap = combine.rejectionMap;
        asked.limits = limits;
        if (combine.mode == StackCombineMode::SigmaClip ||
            combine.mode == StackCombineMode::MeanDeviation) {
            combine.keepFirstMean = false;
            combine.betweenPasses = [this, &asked, &in, &source](StackPassState& state) {
                // Every frame has been read by now: the description names how.
                in.raw = source.RawReading();
                asked.description = StackDescription(in);
                if (source.MixedColourAndBayer()) {
                    ErrorBox(asked.owner ? asked.owner : static_cast<win::Window*>(&view_),
                             "Bei gemischter Addition von RGB- und Bayer-Bildern kann kein "
                             "Sigma-Clipping durchgeführt werden!");
                    return StackPassAnswer::Finish;
                }
                return AskBetweenPasses(asked, state);
            };
        }
        // The progress dialog lets messages through while frames are read: the
        // window's frame stays disabled meanwhile, so that it cannot be closed
        // (or start another stack) under the running combination.
        StackCombineResult result;
        bool endedOnReadError = false;
        {
            StackPassProgress progress(&view_);
            combine.progress = &progress;
            combine.finishNow = [&progress] { return progress.TakeFinish(); };
            asked.owner = &progress;
            if (combine.betweenPasses) {
                asked.progress = &progress;
                progress.ShowPass(combine.startMean ? 1 : 0);
            }
            if (combine.mode == StackCombineMode::MeanDeviation)
                combine.skipPass = [&progress] { return progress.TakeSkip(); };
            // A frame that cannot be read: its file error, then the job waits on
            // it; going on reads it again.
            combine.readFailed = [&](int32_t f) {
                progress.CheckAlive();
                FileErrorBox(&progress, source.Path(f).c_str(), source.Error().c_str(), nullptr, 0);
                // A frame that does not fit the correction frames never will.
                if (source.Error() == "Die Bildgröße passt nicht zum Korrekturbild!")
                    return StackReadAnswer::Cancel;
                const StackReadAnswer answer = progress.WaitPaused();
                if (answer == StackReadAnswer::Finish) endedOnReadError = true;
                return answer;
            };
            win::Window* frame = view_.Frame();
            const bool wasDisabled = frame ? frame->EnableWindow(false) : true;
            result = CombineStack(source, combine);
            if (frame && !wasDisabled) frame->EnableWindow(true);
            if (progress.IsCreated()) progress.Destroy(win::IDOK);
        }
        if (aligner) PostAlignmentLog(view_, aligner->Log());
        if (result.cancelled) return;
        if (result.error) {
            if (source.FailedFrame() >= 0) {
                FileErrorBox(&view_, source.Path(source.FailedFrame()).c_str(),
                             source.Error().c_str(), nullptr, 0);
                return;
            }
            view_.ShowImageError(result.error);
            return;
        }
        if (result.abandoned) return;
        // Finished on a frame that cannot be read with fewer frames than a stack
        // needs: no result.
        const int32_t needed = (options & kStackMasterTemplate) ? 1 : 2;
        if (endedOnReadError && result.finished && result.framesUsed < needed) return;
        limits = asked.limits;
        in.raw = source.RawReading();
        std::string stack = StackDescription(in);
        if (result.finished) {
            // "Beenden": the frames added so far, clipped by the passes completed.
            in.added = result.framesUsed;
            stack = StackDescription(in);
            if (result.passesRun == 0) limits.clear();
        }
        // The first pass's plain mean, then the map of what the passes rejected,
        // each in a window of its own in front of the result.
        if (!result.firstMean.empty()) {
            Arry first;
            CombinedValuesToPixels(first, result.firstMean, sw, sh, result.channels, nullptr);
            OpenStackResult(view_, first, stack);
        }
        const bool mapShown =
            combine.betweenPasses && !(result.finished && result.passesRun > 0 &&
                                       combine.mode == StackCombineMode::SigmaClip);
        if (!result.rejectedMax.empty() && !mapShown)
            OpenRejectionMap(view_, result, source, result.passesRun, stack, limits);
        Arry sum;
        CombinedValuesToPixels(sum, result.values, sw, sh, result.channels, &result.used);
        const std::string description = startLog + stack + limits;
        if (options & kStackExportSums)
            ExportStackResult(view_, result,
                              uint32_t(result.finished ? result.framesUsed : source.Frames()),
                              description.c_str());
        const std::vector<int32_t> added =
            StackedSlots(source, result.finished ? result.framesUsed : source.Frames());
        const StackResultPlace place{sx, sy, 1.0};
        if (!asked.resultShown)
            StoreRejectedCounts(OpenStackResult(view_, sum, description, &added, &place), source,
                                result.rejectedByFrame);
    } catch (const std::bad_alloc&) {
        view_.ShowImageError("Bildaddition abgebrochen: Nicht genug Speicher verfügbar!");
    } catch (const AnyError& e) {
        // The program's own failures say what went wrong.
        view_.ShowImageError(StackFailure(*e.Message() ? e.Message() : kUnknownFailure).c_str());
    } catch (...) {
        view_.ShowImageError(StackFailure(kUnknownFailure).c_str());
    }
}
