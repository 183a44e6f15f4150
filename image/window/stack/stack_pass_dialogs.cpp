/*
 * Asks the user what happens between the passes of a stack with rejection and answers whether to
 * go on, finish or abandon. AskBetweenPasses is the entry: a state with deviations (state.sigma)
 * is handled as sigma clipping, any other as mean-deviation clipping. The first can export or
 * interpolate noisy values after its unclipped pass; the second asks after each clipping pass for
 * limits, which go into the list and, for another pass, into the state. The limits text is put
 * into the context first, because the intermediate result and the map build their texts from it.
 */
#include "image/window/stack/stack_pass_dialogs.h"

#include "core/strings/str_printf.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/masters/fill_pixels.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/list/image_list.h"
#include "image/stack/combine/stack_combine.h"
#include "image/stack/list/stack_description.h"
#include "image/stack/combine/stack_list_source.h"
#include "image/window/view/auto_rows.h"
#include "image/window/bitmap_frame.h"
#include "image/window/stack/stack_command.h"
#include "image/window/stack/stack_passes.h"
#include "image/window/stack/stack_progress.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/progress_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

SigmaExportValues& StackSigmaExport() {
    static SigmaExportValues values;
    return values;
}

namespace {

constexpr int32_t kPassHelp = 6395;
constexpr const char* kInterpolationCaption = "Pixel-Interpolation";

// The pass's mean as 16-bit pixels, each with the count of its values.
void MeanPixels(Arry& out, const StackPassState& state) {
    CombinedValuesToPixels(out, *state.mean, state.width, state.height, state.channels,
                           state.sums->used.data());
}

// The window's text ends with context.limits, so the limits must be set before the call. The
// rejected counts are stored in the window just opened, hence the nested call.
void ShowIntermediate(StackPassContext& context, const StackPassState& state) {
    Arry image;
    MeanPixels(image, state);
    const std::vector<int32_t> added = StackedSlots(*context.frames, context.frames->Frames());
    StoreRejectedCounts(OpenStackResult(*context.source, image,
                                        context.startLog + context.description + context.limits,
                                        &added),
                        *context.frames, state.sums->rejectedByFrame);
}

// The values whose deviation is above the limit (or the limit times their mean),
// those of bright pixels left out; a grey pixel counts with its three words.
int32_t ListHighSigma(FillPixelList& list, const StackPassState& state,
                      const SigmaExportValues& v) {
    const int32_t c = state.channels;
    // The limit counts in steps of 256 pixel units with its fraction dropped: 5.0 and 5.9 both
    // give 1280. At 256 it becomes 65536, which no 16-bit value reaches.
    const int64_t bright = int64_t(std::trunc(v.brightLimit)) * 256;
    int32_t count = 0;
    for (int32_t y = 0; y < state.height; ++y)
        for (int32_t x = 0; x < state.width; ++x) {
            uint32_t mask = 0;
            for (int32_t k = 0; k < c; ++k) {
                const size_t i = (size_t(y) * size_t(state.width) + size_t(x)) * size_t(c) + k;
                const double mean = (*state.mean)[i], sigma = (*state.sigma)[i];
                // A value without a usable mean or deviation cannot be judged and is not listed.
                if (!std::isfinite(mean) || !std::isfinite(sigma)) continue;
                const double limit = v.relativeLimit ? v.sigmaLimit * mean : v.sigmaLimit;
                // Bit k marks channel k: a noisy first and third channel give mask 5 and add 2 to
                // the count. Grey sets all three bits because its pixel repeats the value in three
                // words, which also fits the total of width * height * 3 in the question.
                if (sigma > limit && int64_t(mean) < bright) mask |= c == 1 ? 7u : 1u << k;
            }
            if (!mask) continue;
            list.Add(x, y, mask);
            count += (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1);
        }
    return count;
}

// The mean with its noisy values filled from their neighbours in a new window;
// false when the user wants another limit.
bool Interpolate(StackPassContext& context, const StackPassState& state,
                 const SigmaExportValues& v) {
    FillPixelList list;
    // The list comes before the question because the text names its count; without a Yes no image
    // is made.
    const int32_t count = ListHighSigma(list, state, v);
    char question[160];
    std::snprintf(question, sizeof question,
                  "Mit dem Interpolationsgrenzwert werden %d von %d Farbwerten "
                  "interpoliert!\r\nGrenzwert ok?",
                  count, state.width * state.height * 3);
    if (win::ShowMessageBox(context.owner, question, kInterpolationCaption,
                            win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
        return false;
    std::string text = context.description + "Interpolation Sigma";
    // The bracket opened here is closed with the count: a ratio limit of 0.5, a brightness limit
    // of 5 and 123 values give "Interpolation Sigma/Mittel (0.50 I<5.00: 123) ".
    text += v.relativeLimit ? StrPrintf("/Mittel (%.2f", v.sigmaLimit)
                            : StrPrintf(" (%.0f", std::fabs(v.sigmaLimit));
    if (v.brightLimit < 255.99) text += StrPrintf(" I<%.2f", v.brightLimit);
    char number[32];
    std::snprintf(number, sizeof number, ": %d) ", count);
    text += number;
    Arry image;
    MeanPixels(image, state);
    int32_t unfilled = 0;
    {
        SimpleProgressDialog progress(context.owner, 0, "Sigma-Interpolation:");
        unfilled = InterpolateRgbPixels(list, image, kFillWhileDecreasing, &progress);
        if (progress.IsCreated()) progress.Destroy(win::IDOK);
    }
    // Unfilled pixels only cause a warning; the image is opened all the same.
    if (unfilled > 0)
        win::ShowMessageBox(context.owner,
                            "Nicht alle ausgewählten Pixel konnten korrigiert werden!",
                            kInterpolationCaption, win::MB_OK | win::MB_ICONEXCLAMATION);
    OpenStackResult(*context.source, image, text);
    return true;
}

// The deviation (or deviation over mean) times the factor as an image; values
// below 0 (a negative factor) give 0.
void ExportSigma(StackPassContext& context, const StackPassState& state,
                 const SigmaExportValues& v) {
    StackValues<float> values(state.sigma->size());
    ParallelLines(int64_t(values.size()), int64_t{1} << 16, [&](int64_t b, int64_t e) {
        for (size_t i = size_t(b); i < size_t(e); ++i) {
            const double mean = (*state.mean)[i];
            double s = double((*state.sigma)[i]) * v.sigmaScale;
            // A mean of 0 or not finite has no usable ratio and gives 0. Sigma 12.5, factor 100
            // and mean 1000 give 1.25, which the next line cuts to 1.
            if (v.relativeExport) s = mean != 0.0 && std::isfinite(mean) ? s / mean : 0.0;
            values[i] = std::isfinite(s) ? float(std::floor(std::clamp(s, 0.0, 65535.0))) : 0.0f;
        }
    });
    Arry image;
    CombinedValuesToPixels(image, values, state.width, state.height, state.channels,
                           state.sums->used.data());
    std::string text = v.relativeExport ? "Sigma/Mean " : "Sigma ";
    text += v.sigmaScale != 1.0 ? StrPrintf("* %.3g {\n\r", v.sigmaScale) : std::string("{\n\r");
    text += context.description + "\n\r}";
    OpenStackResult(*context.source, image, text);
}

// After the first sigma pass: the dialog comes again after every export or
// interpolation until it is cancelled; OK with nothing ticked asks for nothing
// more and ends it as well.
void RunSigmaExportDialog(StackPassContext& context, const StackPassState& state) {
    SigmaExportValues& v = StackSigmaExport();
    // Replaces the start value -1.0 at the first use: kappa 3.0 gives 3.0, kappa 0 gives 0.01.
    // Later stacks find the limit used last, even with another kappa.
    if (v.sigmaLimit < 0.0) v.sigmaLimit = std::max(0.01, context.kappa);
    for (;;) {
        // The rows point straight into the kept values and must stay in the order of the texts
        // below.
        AutoItem rows[7];
        AutoItem::InitInt(rows[0], &v.exportSigma, 0, 1, 1);
        AutoItem::InitDouble(rows[1], &v.sigmaScale, -1e30, 1e30, 1);
        AutoItem::InitInt(rows[2], &v.relativeExport, 0, 1, 1);
        AutoItem::InitInt(rows[3], &v.interpolate, 0, 1, 1);
        AutoItem::InitDouble(rows[4], &v.sigmaLimit, 0, 100000, 1);
        AutoItem::InitInt(rows[5], &v.relativeLimit, 0, 1, 1);
        AutoItem::InitDouble(rows[6], &v.brightLimit, 0.1, 256, 1);
        AutoItem* items[] = {&rows[0], &rows[1], &rows[2], &rows[3],
                             &rows[4], &rows[5], &rows[6], nullptr};
        const AutoText texts[] = {
            {"Sigma als Bild in neuem Bildfenster &anzeigen?", 1},
            {"        &Exportiertes Sigma skalieren mit", 0},
            {"  Sigma/Mittel statt Sigma e&xportieren", 1},
            {"&Pixel mit großem Sigma durch Interpolation entfernen?", 1},
            {"       &Grenzwert: Interpolieren wenn Sigma größer als", 0},
            {"  &Sigma/Mittel statt Sigma als Kriterium verwenden", 1},
            {"       Helle Pixel nicht &interpolieren, wenn Intensität über", 0}};
        AutoNEditDialog dialog(context.owner, HDialogDef{kPassHelp, 0, nullptr, nullptr}, items,
                               texts);
        dialog.SetCaption("Sigma-Export und Interpolation - Abschließen durch <Abbrechen>");
        dialog.RunModal();
        if (!AutoNEditDialog::Confirmed()) return;
        if (!v.interpolate && !v.exportSigma) return;
        // With both boxes ticked the interpolation goes first. A refused limit leads straight back
        // to the dialog, so that round's export is left out too.
        if (v.interpolate) {
            if (!Interpolate(context, state, v)) continue;
            if (!v.exportSigma) continue;
        }
        if (v.exportSigma) ExportSigma(context, state, v);
    }
}

// After a mean-deviation clipping pass: new limits and whether to go on.
StackPassAnswer RunIterationDialog(StackPassContext& context, StackPassState& state) {
    ImageList& list = *context.list;
    // After a skip the pass has no image of its own to show.
    const bool skipped = state.skipped;
    // Tracks whether a window already shows this pass; on finishing this decides whether the stack
    // needs a result window of its own.
    bool shown = context.autoShow && !skipped;
    if (shown) ShowIntermediate(context, state);
    // Bit 0 asks for another pass and starts set unless this was the last one; bit 1 is the
    // automatic display. An earlier pass with autoShow on starts with 3.
    uint32_t flags = (state.last ? 0u : 1u) | (context.autoShow ? 2u : 0u);
    for (;;) {
        // The list holds both limits as positive hundredths of a percent, the dialog shows percent
        // with the lower one negative: 250 and 300 appear as 2.5 and -3.
        double upper = list.deviationLimitHigh / 100.0;
        double lower = -(list.varianceClipLow / 100.0);
        AutoItem rows[] = {DblItem(&upper, -99, 500, kStackIterationUpper),
                           DblItem(&lower, -100, -0.01, kStackIterationLower)};
        AutoItem* items[] = {&rows[0], &rows[1], nullptr};
        AutoDlgSpec spec{};
        spec.firstChoiceId = kStackIterationOk;
        spec.checkId = kStackIterationAgain;
        spec.checkMask = 3;
        spec.flagWord = flags;
        spec.checkEnableMask = 3;
        RegisterImagewinResources();
        AutoInputDialog dialog(
            context.owner,
            HDialogDef{kPassHelp, skipped ? kStackIterationSkippedDialog : kStackIterationDialog,
                       nullptr, nullptr},
            &spec, items, nullptr);
        dialog.RunModal();
        // 1 is OK and 2 the request to show the intermediate result; any other end abandons the
        // stack with the list's limits unchanged.
        if (spec.result != 1 && spec.result != 2) return StackPassAnswer::Abandon;
        flags = spec.flagWord & 3;
        context.autoShow = (flags & 2) != 0;
        if (spec.result == 2) {
            shown = !skipped;
            if (!skipped) ShowIntermediate(context, state);
            continue;
        }
        // Adding 0.499 before the cut rounds to the nearest hundredth: 2.5 becomes 250.499, then
        // 250. The list takes the limits on finishing as well, not only before another pass.
        list.deviationLimitHigh = uint16_t(std::clamp(int32_t(upper * 100 + 0.499), 0, 65535));
        list.varianceClipLow = uint16_t(std::clamp(int32_t(0.499 - lower * 100), 0, 65535));
        if (flags & 1) {
            // The state holds fractions, not percent: 250 gives 0.025, and 300 gives -0.03.
            state.deviationHigh = list.deviationLimitHigh / 10000.0;
            state.deviationLow = -(list.varianceClipLow / 10000.0);
            return StackPassAnswer::Next;
        }
        // The last intermediate window is the result when it shows this pass.
        context.resultShown = shown;
        return StackPassAnswer::Finish;
    }
}

} // namespace

// Takes the state of the pass just run and may change its limits for the following one. Only the
// iteration dialog can lead to Abandon; sigma clipping answers Next or Finish.
StackPassAnswer AskBetweenPasses(StackPassContext& context, StackPassState& state) {
    const bool sigmaMode = state.sigma != nullptr;
    // The pass that follows, counted as the caption counts: a start mean makes
    // the first pass a clipping pass.
    const auto next = [&] {
        // ShowPass adds 1 to the number it is given: state.pass 0 with 2 clipping passes sends 1
        // and 3 and reads "Durchgang 2 von 3". With a start mean it sends 2 and reads "Durchgang 3
        // von 3".
        if (context.progress)
            context.progress->ShowPass(state.pass + (context.startLog.empty() ? 1 : 2),
                                       context.passes + 1);
        return StackPassAnswer::Next;
    };
    if (sigmaMode) {
        context.limits = DescribeSigmaLimits(context.kappa);
        if (!state.clipped) {
            RunSigmaExportDialog(context, state);
            return next();
        }
        if (!state.last) return next();
        // Sigma clipping asks nothing between its clipping passes, so its map opens once, after
        // the last.
        if (context.rejectionMap)
            OpenRejectionMap(*context.source, *state.sums, *context.frames, state.sums->passesRun,
                             context.description, context.limits);
        return StackPassAnswer::Finish;
    }
    // A skipped pass keeps the limits text of the last completed one.
    if (!state.skipped)
        context.limits =
            DescribeDeviationLimits(state.deviationHigh * 100.0, state.deviationLow * 100.0);
    StackPassAnswer answer = StackPassAnswer::Next;
    if (!state.clipped) {
        if (context.firstMean) {
            Arry first;
            CombinedValuesToPixels(first, *state.mean, state.width, state.height, state.channels,
                                   nullptr);
            OpenStackResult(*context.source, first, context.description);
        }
    } else {
        if (context.rejectionMap)
            OpenRejectionMap(*context.source, *state.sums, *context.frames, state.sums->passesRun,
                             context.description, context.limits);
        answer = RunIterationDialog(context, state);
    }
    // Every mean-deviation pass after the first may be skipped.
    if (context.progress) context.progress->OfferSkip(answer == StackPassAnswer::Next);
    // The skip offer above is updated for every answer, so it is withdrawn when the stack ends;
    // the caption moves on only for Next.
    return answer == StackPassAnswer::Next ? next() : answer;
}
