// "Bilder konvertieren (kalibrieren)": every frame of the image list that the
// options take is read, optionally scaled or kept as an undecoded Bayer mosaic,
// and written as a file of the chosen type into the chosen folder; a modeless job
// shows the frames as they are done. The frames' alignments are not applied.
#include "core/arrays/arry.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/image_export.h"
#include "image/io/image_file_iter.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/correction/dark_frame_set.h"
#include "image/stack/combine/frame_conversion.h"
#include "image/stack/list/image_list.h"
#include "image/stack/combine/stack_list_source.h"
#include "image/stack/list/stack_options.h"
#include "image/window/view/auto_rows.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/files/image_save_dialogs.h"
#include "image/window/master_operations.h"
#include "image/window/stack/stack_command.h"
#include "image/window/stack_correction.h"
#include "image/stack/frames/reader_correction.h"
#include "platform/qt/app.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// F1 in the conversion's dialog and while it runs: the part on converting.
constexpr int32_t kConvertProgressHelp = 7770;
constexpr int kConvertDialog = 19200;
constexpr int kConvertFirstBox = 19212;
constexpr int kConvertScalingGroup = 19227;
constexpr int kConvertOk = 19239;
constexpr uint32_t kConvertBoxMask = 0x1FFF;
constexpr uint32_t kKeepMosaic = 0x100;

// The option word's bit 0x100 (keep the mosaic) lives only here.
uint32_t g_keepMosaic = 0;

uint16_t LevelWord(double v) {
    return uint16_t(std::min(65535.0, v * 256));
}

// The job's window: the frames are converted by a queue of worker threads
// (several frames at once, up to the program's thread count), each written into
// a temporary file; every step takes the next frame's outcome in list order and
// puts its file in place, asks about its errors and counts it, so that the boxes
// come one at a time in frame order and a file appears only after the frames
// before it are settled.
class CnvProgressDialog : public ProgressDialog {
public:
    CnvProgressDialog(ImageWindow& view, std::vector<StackFrame> frames,
                      std::unique_ptr<FrameConversionSetup> setup, std::string target,
                      std::unique_ptr<CorrIter> correction)
        : ProgressDialog(&ServicesOf(view).AsWindow(), 0,
                         "Bild-Konvertierung wird ausgeführt:", kConvertProgressHelp),
          setup_(std::move(setup)), correction_(std::move(correction)), frames_(std::move(frames)),
          target_(std::move(target)) {
        setup_->correction = correction_.get();
        std::snprintf(format_, sizeof format_, "%%d von %d Bildern konvertiert",
                      int32_t(frames_.size()));
        SetRangeText(format_, 0, int32_t(frames_.size()));
    }

    ~CnvProgressDialog() override { queue_.reset(); }

    int Step() override {
        if (written_ == 0) HideButton(0);
        if (next_ >= frames_.size()) return kStepDone;
        if (!queue_)
            queue_ =
                std::make_unique<ConversionQueue>(*setup_, frames_, target_, ParallelThreads());
        // Waiting briefly keeps the window answering while the workers run.
        const FrameOutcome* outcome = queue_->Wait(next_, 50);
        if (!outcome) return 0;
        if (outcome->kind == FrameOutcome::kReadError) {
            const std::string path = frames_[next_].path, text = outcome->text;
            queue_->Release(next_);
            ++next_; // continuing goes on with the next frame
            FileErrorBox(this, path.c_str(), text.c_str(), nullptr, 0);
            return kStepPause;
        }
        const std::string name = outcome->output;
        std::string message = outcome->text;
        if (outcome->kind == FrameOutcome::kWritten) {
            const char* placed = PlaceConvertedFrame(*outcome);
            message = placed ? placed : "";
        }
        if (!message.empty()) {
            const std::string text = name + " :\n\n" + message;
            const int answer = win::ShowMessageBox(this, text, "Fehler beim Schreiben:",
                                                   win::MB_ABORTRETRYIGNORE | win::MB_ICONWARNING);
            if (answer == win::IDABORT) {
                queue_->Stop();
                return kStepCancelled;
            }
            if (answer == win::IDRETRY) {
                queue_->Redo(next_); // the same frame again
                return 0;
            }
        } else {
            ++written_;
        }
        queue_->Release(next_);
        ++next_;
        return written_ > 0 ? written_ : 0;
    }

    void Destroy(int retValue) override {
        // The workers end before the window goes; their unplaced files go too.
        if (queue_) queue_->Stop();
        ProgressDialog::Destroy(retValue);
        if (ended_) return;
        ended_ = true;
        win::App::Instance().Condemn(this);
    }

private:
    std::unique_ptr<FrameConversionSetup> setup_;
    std::unique_ptr<CorrIter> correction_;
    std::vector<StackFrame> frames_;
    std::string target_;
    std::unique_ptr<ConversionQueue> queue_;
    char format_[64];
    size_t next_ = 0;
    int32_t written_ = 0;
    bool ended_ = false;
};

} // namespace

void ImageStacking::CeConvertImages(win::CommandEnabler& ce) {
    ce.Enable(doc_.List().Count() > 0);
}

void ImageStacking::CmConvertImages() {
    RegisterImagewinResources();
    ImageList& list = doc_.List();
    if (list.Count() == 0) return;
    // The frames are read as the stack reads them: mosaics of the shown
    // image's pattern, also one its files name themselves.
    const Arry* shown = doc_.GetSourceArray();
    const uint16_t formatWord = shown && shown->NumDims() == 2
                                    ? StackFormatWord(doc_, shown->DimSize(1))
                                    : doc_.Settings().format;
    const bool bayer = (formatWord & kFormatBayer) != 0;
    const int32_t entries = int32_t(list.Count());
    uint32_t options = (list.stackOptions == kStackOptionsUnset ? list.DefaultStackOptions(true)
                                                                : list.stackOptions) &
                       kConvertBoxMask & ~kKeepMosaic;
    options |= g_keepMosaic;
    uint32_t enabled = kConvertBoxMask;
    if (!window_.SectionOps().HasActiveSection()) enabled &= ~kStackSectionOnly;
    if (!bayer) enabled &= ~kKeepMosaic;
    if (bayer) {
        enabled &= ~kStackAlphaWeights;
        options &= ~kStackAlphaWeights;
    }
    // What the conversion does not take: extents, the master's roles, signed
    // sums, weights and the export of the sums.
    enabled &= ~(kStackFullExtent | kStackMasterTemplate | kStackCombineMaster | kStackSignedSums |
                 kStackExportSums | kStackAlphaWeights | kStackLimitInterpolation);
    if (list.rangeLast == 0 || list.rangeLast > entries) {
        list.rangeFirst = 1;
        list.rangeLast = std::max(1, entries);
    }
    double selectLimit = list.selectLimit;
    double difference = list.darkDifferenceLimit / 256.0;
    double intensity = list.darkIntensityLimit / 256.0;
    double zeroOffset = list.zeroOffset / 256.0;
    int32_t quality = doc_.JpegQuality();
    int32_t first = list.rangeFirst, last = list.rangeLast;
    int16_t scaling = int16_t(std::clamp<int32_t>(list.stackScaling, 0, 7));
    for (;;) {
        AutoItem rows[] = {IntItem(&quality, 1, 100, 19205),
                           DblItem(&selectLimit, 0, 1e30, 19201),
                           DblItem(&difference, 0, 255.9961, 19202),
                           DblItem(&intensity, 0, 255.9961, 19203),
                           DblItem(&zeroOffset, 0, 255.9961, 19204, false),
                           IntItem(&first, 1, std::max(1, entries), 19206, entries >= 2),
                           IntItem(&last, 1, std::max(1, entries), 19207, entries >= 2)};
        std::vector<AutoItem*> items;
        for (AutoItem& row : rows)
            items.push_back(&row);
        items.push_back(nullptr);
        AutoDlgSpec spec{};
        spec.firstChoiceId = kConvertOk;
        spec.checkId = kConvertFirstBox;
        spec.checkMask = kConvertBoxMask;
        spec.flagWord = options;
        spec.checkEnableMask = enabled;
        spec.groupId = kConvertScalingGroup;
        spec.radioCount = 8;
        spec.radioValue = scaling;
        spec.radioEnableMask = 0xFF;
        AutoInputDialog dialog(&window_.AsWindow(),
                               HDialogDef{kConvertProgressHelp, kConvertDialog, nullptr, nullptr},
                               &spec, items.data(), nullptr);
        dialog.RunModal();
        if (spec.result != 1) return;
        options = spec.flagWord & enabled;
        scaling = spec.radioValue;
        g_keepMosaic = options & kKeepMosaic;
        list.darkIntensityLimit = LevelWord(intensity);
        list.darkDifferenceLimit = LevelWord(difference);
        list.zeroOffset = LevelWord(zeroOffset);
        list.selectLimit = float(selectLimit);
        doc_.SetJpegQuality(uint16_t(quality));
        list.rangeFirst = first;
        list.rangeLast = last;
        list.stackScaling = scaling;
        list.stackOptions = uint16_t(
            (options & ~kKeepMosaic) |
            (list.stackOptions != kStackOptionsUnset ? list.stackOptions & kStackBayerDrizzle : 0));
        if (bayer && (options & kKeepMosaic) && StackScalingFactor(scaling) != 1.0) {
            win::ShowMessageBox(
                &window_.AsWindow(),
                "Bayer-Bilder können nur mit Skalierungsfaktor eins erzeugt werden!",
                "Nicht erlaubte Kombination von Optionen:", win::MB_OK | win::MB_ICONERROR);
            continue;
        }
        break;
    }
    // Only the section: each frame is cut to its rectangle of the image.
    std::optional<ArrRect> section;
    if (options & kStackSectionOnly) {
        int32_t w = 0, h = 0, x0 = 0, y0 = 0, sw = 0, sh = 0;
        if (!window_.DisplayOps().ShownSize(w, h) ||
            !StackSectionRect(window_, w, h, x0, y0, sw, sh)) {
            doc_.ShowImageError("Kein Bild verfügbar!");
            return;
        }
        // A kept mosaic cut at an odd column or row changes its Bayer pattern.
        if (bayer && (options & kKeepMosaic) && ((x0 & 1) || (y0 & 1)) &&
            win::ShowMessageBox(
                &window_.AsWindow(),
                "Achtung: Der verwendete Ausschnitt ist so gewählt, dass das konvertierte Bild "
                "eine andere Bayermatrix besitzt!\nSoll der Ausschnitt so vergrößert werden, dass "
                "die Bayermatrix erhalten bleibt?",
                "Bilder konvertieren:", win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES) {
            if (x0 & 1) {
                --x0;
                ++sw;
            }
            if (y0 & 1) {
                --y0;
                ++sh;
            }
        }
        section = ArrRect{uint32_t(x0), uint32_t(sw), 1, uint32_t(y0), uint32_t(sh), 1};
    }
    // The masters are fitted to the frames (cut to a changed crop) before they
    // are copied for the job.
    window_.MasterOps().VerifyMasters();
    std::unique_ptr<CorrIterCopy> correction = MakeFrameCorrection(doc_);
    std::vector<StackFrame> frames = CollectStackFrames(list, false);
    if (frames.empty()) {
        doc_.ShowImageError(
            "Es sind keine Bilder zur Verarbeitung in der Bilderliste eingetragen!");
        return;
    }
    static FileDialogData target;
    target.SetParent(&window_.AsWindow());
    target.SetName("Dateiname wird ignoriert - der gewählte Dateityp bestimmt das Format", 0);
    const int32_t type = ChooseConvertFileType(
        &window_.AsWindow(), target, 0, "Zielformat und -verzeichnis für Konvertierung wählen:");
    if (type == 0) return;
    auto setup = std::make_unique<FrameConversionSetup>();
    CopyImageSettings(setup->settings, doc_.Settings());
    setup->settings.format = formatWord;
    // A monochrome picture is never decoded: its frames keep their samples. A
    // single plane whose files name their pattern is a mosaic, not grey.
    const bool mono = doc_.IsMonochrome() && !bayer;
    setup->keepMosaic = (options & kKeepMosaic) != 0 || mono;
    setup->scale = StackScalingFactor(scaling);
    setup->section = section;
    setup->zeroOffset = list.zeroOffset;
    setup->oddCompatibility = list.rawSizeCompat ? 1 : 0;
    setup->type = type;
    setup->quality = doc_.JpegQuality();
    // A kept mosaic is written as one Bayer plane, a monochrome picture as one
    // grey plane (not three equal colours).
    setup->greyOrColourWord = mono ? 1 : setup->keepMosaic ? 3 : 0;
    setup->description = doc_.Description().Text();
    setup->darkPerFrame = DarkFrameSet::IsScalingOn(doc_.Settings());
    std::unique_ptr<CorrIter> owned;
    if (correction)
        owned = std::move(correction);
    else
        owned = std::make_unique<CorrIter>();
    auto* job = new CnvProgressDialog(view_, std::move(frames), std::move(setup), target.GetName(),
                                      std::move(owned));
    job->SetDeleteOnClose(true);
    if (!job->Create()) {
        delete job;
        return;
    }
    job->ShowWindow(win::SW_SHOW);
}
