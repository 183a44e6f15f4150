// "Bilder konvertieren (kalibrieren)": every frame of the image list that the
// options take is read, optionally scaled or kept as an undecoded Bayer mosaic,
// and written as a file of the chosen type into the chosen folder, one frame per
// step of a modeless job. The frames' alignments are not applied.
#include "core/arrays/arry.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/corr_iter.h"
#include "image/calib/image_settings.h"
#include "image/io/image_export.h"
#include "image/io/image_file_iter.h"
#include "image/stack/image_accumulator.h"
#include "image/stack/image_list.h"
#include "image/stack/stack_list_source.h"
#include "image/stack/stack_options.h"
#include "image/window/auto_rows.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/image_save_dialogs.h"
#include "image/window/stack_command.h"
#include "image/window/stack_correction.h"
#include "image/stack/reader_correction.h"
#include "platform/qt/app.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kConvertDialog = 19200;
constexpr int kConvertFirstBox = 19212;
constexpr int kConvertScalingGroup = 19227;
constexpr int kConvertOk = 19239;
constexpr uint32_t kConvertBoxMask = 0x1FFF;
constexpr uint32_t kKeepMosaic = 0x100;

// The option word's bit 0x100 (keep the mosaic) lives only here.
uint32_t g_keepMosaic = 0;

// Turns a level into 1/256 steps, the inverse of the division by 256 in CmConvertImages, and drops
// the remainder: 1.5 gives 384. The dialog's upper limit 255.9961 gives slightly more than 65535,
// which the cap catches. The value must not be negative; the dialog rows start at 0.
uint16_t LevelWord(double v) {
    return uint16_t(std::min(65535.0, v * 256));
}

// The name a frame is written under: the target's folder, the frame's file name
// (with "_%04u" for a frame other than the first of its file) and the target's
// extension.
std::string OutputName(const std::string& target, const StackFrame& frame) {
    namespace fs = std::filesystem;
    // Target "/out/x.tif" and frame 7 of "/in/m31.avi" give "/out/m31_0007.tif". Only the last
    // extension is dropped, so "a.b.tif" keeps "a.b". Frames from different folders can end up
    // with the same name; Step then finds the file already there and asks the user.
    const fs::path t(target);
    std::string name = fs::path(frame.path).stem().string();
    if (frame.index != 0) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%04u", unsigned(frame.index));
        name += suffix;
    }
    return (t.parent_path() / (name + t.extension().string())).string();
}

// The conversion as a job that handles one frame per step. `next_` is the place in the list of
// frames and `written_` the number of files made, which is also the bar's position. The two drift
// apart as soon as a frame is skipped.
class CnvProgressDialog : public ProgressDialog {
public:
    // `section` (may be null) the rectangle each frame is cut to; `correction`
    // (may be null) the master dark and flat applied to each frame.
    CnvProgressDialog(BitmapView& view, std::vector<StackFrame> frames, int32_t type,
                      std::string target, double scale, bool keepMosaic, const ArrRect* section,
                      std::unique_ptr<CorrIter> correction)
        : ProgressDialog(&view, 0, "Bild-Konvertierung wird ausgeführt:"), view_(view),
          frames_(std::move(frames)), type_(type), target_(std::move(target)), scale_(scale),
          keepMosaic_(keepMosaic), offset_(view.List().zeroOffset), quality_(view.JpegQuality()),
          section_(section ? std::optional<ArrRect>(*section) : std::nullopt),
          correction_(correction ? std::move(correction) : std::make_unique<CorrIter>()) {
        // The doubled percent sign survives this formatting, so 12 frames give "%d von 12 Bildern
        // konvertiert", with the place for the running count still open.
        std::snprintf(format_, sizeof format_, "%%d von %d Bildern konvertiert",
                      int32_t(frames_.size()));
        SetRangeText(format_, 0, int32_t(frames_.size()));
    }

    int Step() override {
        if (written_ == 0) HideButton(0);
        if (next_ >= frames_.size()) return kStepDone;
        const StackFrame& f = frames_[next_];
        const ImageSettings& settings = view_.Settings();
        const bool bayer = (settings.format & kFormatBayer) != 0;
        ImageFileIter reader(&settings, nullptr);
        // The correction and the size setting have to be in the reader before Load, which reads
        // the frame with them.
        ApplyCorrectionToReader(correction_.get(), reader);
        reader.oddCompatibility = view_.List().rawSizeCompat ? 1 : 0;
        const bool read = reader.Load(f.path.c_str(), f.index, true, 1);
        // A frame that was read still counts as failed when RawDarkMissed returns a text, and that
        // text then takes precedence over the reader's own.
        const char* missed = read ? RawDarkMissed(reader) : nullptr;
        if (!read || missed) {
            const char* text = missed ? missed : reader.ErrorText();
            FileErrorBox(this, f.path.c_str(), text && *text ? text : "Lesefehler!", nullptr, 0);
            ++next_; // continuing goes on with the next frame
            return kStepPause;
        }
        Arry out;
        const char* message = nullptr;
        ImageAccumulator sums;
        // The accumulator gets the settings only for Bayer data that is to be decoded. Null stands
        // for both other cases, a kept mosaic and data that is not Bayer.
        sums.InitFromSettings(bayer && !keepMosaic_ ? &settings : nullptr);
        // The cursor must be set up before its width and height are asked for. A height below 1
        // counts as one row.
        reader.InitCursor();
        const int32_t fw = reader.CursorWidth(), fh = std::max(reader.CursorHeight(), 1);
        const bool sized =
            section_ ? sums.SetSizeForRegion(fw, fh, int32_t(section_->start0),
                                             int32_t(section_->start1), int32_t(section_->count0),
                                             int32_t(section_->count1), scale_)
                     : sums.SetSize(fw, fh, scale_);
        // A Bayer frame is corrected only when its entry asks for it.
        CorrIter& corr = *correction_;
        // One correction object serves all frames, so it is set to the temperature of each frame
        // before it is used.
        corr.PrepareForFrame(reader.temperature);
        // An entry with bit 0x1 set and bit 0x10 clear switches to mode 0 for this frame; 0x00,
        // 0x10 and 0x11 leave the mode alone. The value kept here is the one put back after
        // adding.
        const int32_t mode =
            (f.entry.format & 0x11) == 0x1 ? corr.SetMode(0) : int32_t(corr.Mode());
        // Dark and flat are read along with the frame, so they must start from their beginning
        // again for each one.
        if (corr.darkOn) corr.dark.Rewind();
        if (corr.flatOn) corr.flat.Rewind();
        // The neutral entry takes the place of the frame's own, which keeps its alignment out of
        // the result. When the size could not be set nothing is added, and the case is reported
        // like a failed read.
        const bool added =
            sized && sums.AddTransformedFrame(reader, GetNeutralImageListEntry(), corr, 0, nullptr);
        // Restored before the result is looked at, so that a failed frame does not pass its mode
        // on to the next.
        corr.SetMode(mode);
        if (!added) {
            const char* text = reader.ErrorText();
            message = text && *text ? text : "Die Datei konnte nicht gelesen werden!";
        } else if (sums.GetResult(offset_, 1.0, out) == 0) {
            message = "Die Datei konnte nicht gelesen werden!";
        }
        const std::string name = OutputName(target_, f);
        // An existing file is never overwritten. The user can delete it and choose Retry while the
        // message is open.
        if (!message && std::filesystem::exists(name))
            message = "Eine Datei dieses Namens existiert bereits - bitte zuerst löschen!";
        // A null return means the file was written. The view's description goes into each file.
        if (!message)
            message = WriteImageFile(type_, name, out, false, quality_, keepMosaic_ ? 3 : 0,
                                     view_.Description().Text());
        if (message) {
            const std::string text = name + " :\n\n" + message;
            const int answer = win::ShowMessageBox(this, text, "Fehler beim Schreiben:",
                                                   win::MB_ABORTRETRYIGNORE | win::MB_ICONWARNING);
            // Files written before the abort stay on disk.
            if (answer == win::IDABORT) return kStepCancelled;
            // Since `next_` has not moved, the next step reads and converts this frame from the
            // start. Ignore instead falls through to the increment and leaves `written_` as it is.
            if (answer == win::IDRETRY) return 0; // the same frame again
        } else {
            ++written_;
        }
        ++next_;
        // The count is the new position of the bar; as long as nothing has been written it is 0,
        // which means go on.
        return written_ > 0 ? written_ : 0;
    }

    void Destroy(int retValue) override {
        ProgressDialog::Destroy(retValue);
        // The flag lets the dialog be handed to Condemn just once, even if Destroy is called
        // again.
        if (ended_) return;
        ended_ = true;
        win::App::Instance().Condemn(this);
    }

private:
    // Settings, size compatibility and description are read from the view at each step, whereas
    // offset and JPEG quality are fixed at the start. The view therefore has to outlive the job.
    BitmapView& view_;
    std::vector<StackFrame> frames_;
    int32_t type_;
    std::string target_;
    double scale_;
    bool keepMosaic_;
    double offset_;
    int32_t quality_;
    // A copy, because the rectangle the constructor gets is a local of CmConvertImages, which
    // returns while the job is running.
    std::optional<ArrRect> section_;
    // Never null: without a correction the constructor puts in an empty one, so Step can use it
    // without a test.
    std::unique_ptr<CorrIter> correction_;
    char format_[64];
    size_t next_ = 0;
    int32_t written_ = 0;
    bool ended_ = false;
};

} // namespace

void BitmapView::CeConvertImages(win::CommandEnabler& ce) {
    ce.Enable(List().Count() > 0);
}

// Runs the options dialog until the choice is allowed, stores it in the list, fixes the section,
// collects the frames, asks for the target and starts the job. The choices stay stored when a
// later stage is cancelled or fails.
void BitmapView::CmConvertImages() {
    RegisterImagewinResources();
    ImageList& list = List();
    if (list.Count() == 0) return;
    const bool bayer = (Settings().format & kFormatBayer) != 0;
    const int32_t entries = int32_t(list.Count());
    // An unset option word is replaced by the defaults. Bit 0x100 is cleared from the list's word,
    // because the box for the mosaic gets its state from `g_keepMosaic`.
    uint32_t options = (list.stackOptions == kStackOptionsUnset ? list.DefaultStackOptions(false)
                                                                : list.stackOptions) &
                       kConvertBoxMask & ~kKeepMosaic;
    options |= g_keepMosaic;
    uint32_t enabled = kConvertBoxMask;
    if (!HasActiveSection()) enabled &= ~kStackSectionOnly;
    if (!bayer) enabled &= ~kKeepMosaic;
    if (bayer) {
        enabled &= ~kStackAlphaWeights;
        options &= ~kStackAlphaWeights;
    }
    // What the conversion does not take: extents, the master's roles, signed
    // sums, weights and the export of the sums.
    enabled &= ~(kStackFullExtent | kStackMasterTemplate | kStackCombineMaster | kStackSignedSums |
                 kStackExportSums | kStackAlphaWeights | kStackLimitInterpolation);
    // The range counts from 1. With 5 entries, a last frame of 0 or 8 resets it to 1 to 5, in the
    // list itself and thus even if the dialog is cancelled.
    if (list.rangeLast == 0 || list.rangeLast > entries) {
        list.rangeFirst = 1;
        list.rangeLast = std::max(1, entries);
    }
    double selectLimit = list.selectLimit;
    double difference = list.darkDifferenceLimit / 256.0;
    double intensity = list.darkIntensityLimit / 256.0;
    double zeroOffset = list.zeroOffset / 256.0;
    int32_t quality = jpegQuality_;
    int32_t first = list.rangeFirst, last = list.rangeLast;
    int16_t scaling = int16_t(std::clamp<int32_t>(list.stackScaling, 0, 7));
    // The rows point at the variables above, so after a refused combination the dialog opens again
    // with what was entered.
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
        // The dialog gets the rows without a count; the null pointer marks their end.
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
        AutoInputDialog dialog(this, HDialogDef{0, kConvertDialog, nullptr, nullptr}, &spec,
                               items.data(), nullptr);
        dialog.RunModal();
        if (spec.result != 1) return;
        // A box that was disabled counts as not set, whatever state it showed.
        options = spec.flagWord & enabled;
        scaling = spec.radioValue;
        g_keepMosaic = options & kKeepMosaic;
        list.darkIntensityLimit = LevelWord(intensity);
        list.darkDifferenceLimit = LevelWord(difference);
        list.zeroOffset = LevelWord(zeroOffset);
        list.selectLimit = float(selectLimit);
        jpegQuality_ = uint16_t(quality);
        list.rangeFirst = first;
        list.rangeLast = last;
        list.stackScaling = scaling;
        // The mosaic bit is not stored with the list. The Bayer drizzle bit is carried over from
        // the old word, unless that was still unset.
        list.stackOptions = uint16_t(
            (options & ~kKeepMosaic) |
            (list.stackOptions != kStackOptionsUnset ? list.stackOptions & kStackBayerDrizzle : 0));
        if (bayer && (options & kKeepMosaic) && StackScalingFactor(scaling) != 1.0) {
            win::ShowMessageBox(
                this, "Bayer-Bilder können nur mit Skalierungsfaktor eins erzeugt werden!",
                "Nicht erlaubte Kombination von Optionen:", win::MB_OK | win::MB_ICONERROR);
            continue;
        }
        break;
    }
    // Only the section: each frame is cut to its rectangle of the image.
    std::optional<ArrRect> section;
    if (options & kStackSectionOnly) {
        int32_t w = 0, h = 0, x0 = 0, y0 = 0, sw = 0, sh = 0;
        if (!ShownSize(w, h) || !StackSectionRect(*this, w, h, x0, y0, sw, sh)) {
            ShowImageError("Kein Bild verfügbar!");
            return;
        }
        // A kept mosaic cut at an odd column or row changes its Bayer pattern.
        if (bayer && (options & kKeepMosaic) && ((x0 & 1) || (y0 & 1)) &&
            win::ShowMessageBox(
                this,
                "Achtung: Der verwendete Ausschnitt ist so gewählt, dass das konvertierte Bild "
                "eine andere Bayermatrix besitzt!\nSoll der Ausschnitt so vergrößert werden, dass "
                "die Bayermatrix erhalten bleibt?",
                "Bilder konvertieren:", win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES) {
            // The start moves back by one and the size grows by one, so the far edge stays where
            // it was: start 5 with size 10 covers 5 to 14, and becomes start 4 with size 11. An
            // odd start is at least 1, so it cannot fall below 0.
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
    std::unique_ptr<CorrIterCopy> correction = MakeFrameCorrection(*this);
    // The frames are collected from the list alone, so the range and limits from the dialog must
    // already be stored there.
    std::vector<StackFrame> frames = CollectStackFrames(list, false);
    if (frames.empty()) {
        ShowImageError("Es sind keine Bilder zur Verarbeitung in der Bilderliste eingetragen!");
        return;
    }
    // Static, so the last target is still there at the next conversion. The parent is set each
    // time because the command may come from another view.
    static FileDialogData target;
    target.SetParent(this);
    target.SetName("Dateiname wird ignoriert - der gewählte Dateityp bestimmt das Format", 0);
    const int32_t type = ChooseConvertFileType(
        this, target, 0, "Zielformat und -verzeichnis für Konvertierung wählen:");
    if (type == 0) return;
    auto* job = new CnvProgressDialog(*this, std::move(frames), type, target.GetName(),
                                      StackScalingFactor(scaling), (options & kKeepMosaic) != 0,
                                      section ? &*section : nullptr, std::move(correction));
    // The job runs on after this method has returned, so its window has to delete it on closing.
    // If the window cannot be created, that never happens and the job is deleted here.
    job->SetDeleteOnClose(true);
    if (!job->Create()) {
        delete job;
        return;
    }
    job->ShowWindow(win::SW_SHOW);
}
