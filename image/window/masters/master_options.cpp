// The option dialogs of the master computation: each binds its input rows and
// check boxes to the program-wide values, enables and presets them from the
// window's state before it runs, checks the entries after OK (an error keeps the
// dialog open with what was entered) and hands the computation what it needs.
#include "image/window/masters/master_options.h"
#include "image/calib/masters/master_frame.h"

#include "image/calib/settings/image_settings.h"
#include "image/window/view/auto_rows.h"
#include "image/window/masters/bad_pixel_commands.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/master_raw.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "image/window/display_operations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

MasterOptionValues g_values;

// Check boxes of the dialogs (the first box is bit 0 of the flag word).
constexpr int kFlatFirstBox = 18893, kDarkFirstBox = 18933, kHotFirstBox = 18958;
// Bit k is box first + k; bit 9 has no box in the flat dialog, yet stays in the
// mask so that the boxes after it keep their ids.
constexpr uint32_t kFlatBoxMask = 0x3FFFF;
constexpr uint32_t kDarkBoxMask = 0x1FF;
constexpr uint32_t kHotBoxMask = 0x3FF;
constexpr int kFlatMatrixGroup = 18913;
// The label of the offset field (a bias field for raw data other than camera files).
constexpr int kOffsetLabel = 18932;

// Flat flag bits of boxes the computation does not read.
constexpr uint32_t kFlatOnlySelected = 0x400, kFlatBadPixels = 0x20000;
// The RAW reading boxes (white balance, auto-black, RAW master, auto-saturation).
constexpr RawBoxBits kFlatRawBoxes{11, 12, -1, 14};
constexpr RawBoxBits kDarkRawBoxes{4, 5, 6, 7};
constexpr RawBoxBits kHotRawBoxes{5, 6, 7, 8};
constexpr uint32_t kDarkOnlySelected = 0x2, kDarkBadPixels = 0x100;
constexpr uint32_t kHotOnlySelected = 0x1, kHotBadPixels = 0x200;

constexpr double kLimitMax = 255.9961;
constexpr double kOptionsNoLimit = 255.99;

// Whether the dialogs offer to use only the selected entries of the image list:
// the selected ones (the master entry always counted) are not all, and a single
// one only when the list has no master entry or the master is selected.
bool OffersOnlySelected(ImageDocument& doc) {
    const ImageList& list = doc.List();
    if (!doc.IsImageListActive()) return false;
    const ImageListEntry* master = list.MasterEntry();
    int32_t m = 0;
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (const ImageListEntry* e = list.Entry(i); e && (e->IsMarked() || e == master)) ++m;
    if (m == int32_t(list.Count())) return false;
    return m != 1 || !master || master->IsMarked();
}

class MasterOptionsDialog : public AutoInputDialog {
public:
    MasterOptionsDialog(ImageDocument& doc, win::Window& owner, int32_t kind, AutoDlgSpec* spec,
                        AutoItem* const* items)
        : AutoInputDialog(&owner,
                          HDialogDef{kMasterOptionsHelp,
                                     kind == kComputeFlat   ? kFlatOptionsDialog
                                     : kind == kComputeDark ? kDarkOptionsDialog
                                                            : kHotOptionsDialog,
                                     nullptr, nullptr},
                          spec, items, nullptr),
          doc_(doc), kind_(kind) {}

    // A question of the flat dialog ended the whole command.
    bool Abandoned() const { return abandoned_; }
    // The source's capabilities and the weight edit's value, for the question
    // whether a RAW and a decoded dark go together.
    void SetRawCheck(uint32_t caps, double* weight) {
        caps_ = caps;
        weight_ = weight;
    }

protected:
    void SetupWindow() override {
        AutoInputDialog::SetupWindow();
        if (caps_ & kCapBiasField) SetDlgItemText(kOffsetLabel, "Bias  \n(16 Bit)");
    }

protected:
    bool CanClose() override {
        if (!AutoInputDialog::CanClose()) return false;
        switch (kind_) {
        case kComputeFlat:
            return CheckFlat();
        case kComputeDark:
            return CheckDark();
        default:
            return CheckHot();
        }
    }

private:
    bool Checked(int id) { return IsDlgButtonChecked(id) == win::BST_CHECKED; }
    bool Refuse(const char* text, const char* caption) {
        win::ShowMessageBox(this, text, caption, win::MB_OK | win::MB_ICONEXCLAMATION);
        return false;
    }

    bool CheckFlat() {
        const auto box = [&](uint32_t bit) {
            return Checked(kFlatFirstBox + int(std::countr_zero(bit)));
        };
        const bool mono = box(kFlatMonochrome);
        if (mono && !box(kFlatRed) && !box(kFlatGreen) && !box(kFlatBlue))
            return Refuse("Mindestens ein Farbkanal muss für monochrome Flats ausgewählt werden!",
                          "Flat-Berechnung:");
        if ((doc_.Settings().format & kFormatBayer) && !box(kFlatDebayer)) {
            if (mono)
                return Refuse("Monochrome Flats können nicht als Bayerbilder erzeugt werden!",
                              "Flat-Berechnung:");
            if (box(kFlatMedian) || box(kFlatMean) || g_values.flatPolyOrder != 0) {
                const int answer = win::ShowMessageBox(
                    this,
                    "Bayer-Flat erzeugen und inkompatible Einstellungen ignorieren?\n\n(Flats als "
                    "Bayerbild zu erzeugen ist nur sinnvoll, wenn mit Pixel-Auflösung korrigiert "
                    "werden soll.\nDas Ergebnis ist dann polychrom und wird nicht "
                    "Median/Mittelwert/Polynom-gefiltert!",
                    "Flat-Berechnung:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
                if (answer == win::IDNO) return false;
                if (answer == win::IDCANCEL) abandoned_ = true;
            }
        }
        if (g_values.flatPolyOrder > 0 && g_values.flatTileWidth > 0 && box(kFlatRadial))
            return Refuse("Radialsymmetrische Polynome können nicht abschittsweise angepasst "
                          "werden!",
                          "Flat-Berechnung:");
        return true;
    }

    // The new dark combined with the existing one (weight) or related to its
    // level, while one is a RAW dark and the other not: asked; No overwrites.
    bool CheckDarkKinds() {
        if (!(caps_ & kCapRawOptions) || doc_.Master(kMasterDark)->IsEmpty()) return true;
        const int rawBox = kDarkFirstBox + 6, levelBox = kDarkFirstBox + 2;
        const bool raw = Checked(rawBox) && IsEnabled(rawBox);
        const bool combined = weight_ && *weight_ != 0;
        const bool related = Checked(kDarkFirstBox) && Checked(levelBox) && IsEnabled(levelBox);
        if ((!combined && !related) || raw == doc_.IsRawMarked()) return true;
        const int answer = win::ShowMessageBox(
            this,
            "Das zu berechnende Dark und das vorhandene scheinen vom Typ (-/Raw) nicht "
            "zusammenzupassen!\n\nSollen sie trotzdem aufeinander bezogen bzw. miteinander "
            "verrechnet werden?\n(Mit 'Nein' wird das vorhandene Dark überschrieben. Zurück mit "
            "'abbrechen'.)",
            "Dark-Berechnung:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        if (answer == win::IDNO) {
            if (weight_) *weight_ = 0;
            CheckDlgButton(levelBox, 0);
        }
        return true;
    }

    bool CheckDark() {
        if (!CheckDarkKinds()) return false;
        if (!Checked(kDarkFirstBox)) return true;
        // The cut needs a limit that a pixel can exceed: the colour limits (one
        // for a mosaic) or the mean.
        const bool mosaic = (doc_.Settings().format & kFormatBayer) != 0;
        const int channels = mosaic ? 1 : 3;
        bool colourExceedable = false;
        for (int c = 0; c < channels; ++c)
            if (g_values.darkLimit[c] < kOptionsNoLimit) colourExceedable = true;
        const bool meanExceedable = !mosaic && g_values.darkMeanLimit < kOptionsNoLimit;
        if (!colourExceedable && !meanExceedable)
            return Refuse("Weder das Pixel-Limit der Einzelfarben noch des Mittelwerts kann "
                          "überschritten werden!",
                          "Dark-Berechnung:");
        return true;
    }

    bool CheckHot() {
        const bool add = Checked(kHotFirstBox + 1) && IsEnabled(kHotFirstBox + 1);
        const bool subtract = Checked(kHotFirstBox + 4) && IsEnabled(kHotFirstBox + 4);
        if (!add && !subtract) return true;
        const MasterFrame& dark = *doc_.Master(kMasterDark);
        const Arry* source = doc_.GetSourceArray();
        if (dark.IsEmpty() || !source) return true;
        if (dark.image.NumDims() < 2 || source->NumDims() < 2 ||
            dark.image.DimSize(0) != source->DimSize(0) ||
            dark.image.DimSize(1) != source->DimSize(1))
            return Refuse("Das zu berechnende Dark hat nicht die gleiche Größe wie das "
                          "vorhandene.\nEs kann deshalb nicht auf dieses bezogen bzw. in dieses "
                          "eingerechnet werden!",
                          "Hotpixel-Berechnung:");
        // A RAW hot-pixel image and a decoded dark (or the other way round).
        const int rawBox = kHotFirstBox + 7;
        const bool raw = Checked(rawBox) && IsEnabled(rawBox);
        if ((caps_ & kCapRawOptions) && raw != doc_.IsRawMarked())
            return win::ShowMessageBox(
                       this,
                       "Das zu berechnende Dark und das vorhandene scheinen vom "
                       "Typ (Raw) nicht zusammenzupassen!\n\nSollen sie "
                       "trotzdem aufeinander bezogen bzw. miteinander verrechnet "
                       "werden?",
                       "Hotpixel-Berechnung:", win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
        return true;
    }
    bool IsEnabled(int id) {
        win::Window* w = GetDlgItem(id);
        return w && w->IsWindowEnabled();
    }

    ImageDocument& doc_;
    int32_t kind_;
    bool abandoned_ = false;
    uint32_t caps_ = 0;
    double* weight_ = nullptr;
};

// Runs the dialog over the rows; false on Cancel or an abandoned command.
bool Run(ImageDocument& doc, win::Window& owner, int32_t kind, AutoDlgSpec& spec,
         std::vector<AutoItem>& rows, uint32_t caps = 0, double* weight = nullptr) {
    std::vector<AutoItem*> items;
    for (AutoItem& row : rows)
        items.push_back(&row);
    items.push_back(nullptr);
    MasterOptionsDialog dialog(doc, owner, kind, &spec, items.data());
    dialog.SetRawCheck(caps, weight);
    dialog.RunModal();
    return spec.result == 1 && !dialog.Abandoned();
}

} // namespace

MasterOptionValues& MasterOptions() {
    return g_values;
}

void ResetMasterOptionsForTesting() {
    g_values = MasterOptionValues{};
    RememberedRawChoice() = -1;
}

bool RunMasterOptions(ImageDocument& doc, win::Window& owner, DisplayOperations& display,
                      int32_t kind, bool singleImage, double startWeight, MasterRunOptions& out) {
    RegisterImagecalibResources();
    MasterOptionValues& v = g_values;
    const ImageSettings& settings = doc.Settings();
    const bool mosaic = (settings.format & kFormatBayer) != 0;
    const bool slotHasPixels =
        !doc.Master(kind == kComputeFlat ? kMasterFlat : kMasterDark)->IsEmpty();
    const bool validDark = !doc.Master(kMasterDark)->IsEmpty();
    const bool darkOn = (settings.procFlags & kProcDarkSubtraction) != 0;
    double weight = slotHasPixels ? startWeight : 0.0;
    // The bad-pixel data apply to masters made from files or the image list.
    const bool badPixelsApply = !singleImage && ListedBadPixels(doc) > 0;
    const bool offerSelected = out.fromList && OffersOnlySelected(doc);
    AutoDlgSpec spec{};
    std::vector<AutoItem> rows;
    // The gain and offset are edited for raw sensor frames only.
    const uint32_t caps = out.capabilities;
    const bool rawFields = (caps & kCapRawOptions) != 0;
    // Raw data other than camera files edit the black level in the offset's place.
    const bool biasField = (caps & kCapBiasField) != 0;
    int32_t bias = settings.biasLevel;
    const auto offsetRow = [&](int id) {
        return biasField ? IntItem(&bias, -65535, 65535, id, rawFields)
                         : DblItem(&v.offset, -1e99, 1e99, id, rawFields);
    };

    if (kind == kComputeFlat) {
        rows.push_back(IntItem(&v.flatMedianRadius, 1, 100, 18881));
        rows.push_back(DblItem(&v.flatDarkLimit, 0, kLimitMax, 18882));
        rows.push_back(DblItem(&weight, 0, 1e33, 18883, slotHasPixels));
        rows.push_back(DblItem(&v.gain, 1e-99, 1e99, 18884, rawFields));
        rows.push_back(offsetRow(18885));
        rows.push_back(IntItem(&v.flatMedianCount, 0, 5000, 18886));
        rows.push_back(IntItem(&v.flatMeanRadius, 1, 200, 18887));
        rows.push_back(IntItem(&v.flatPolyOrder, 0, 16, 18888));
        rows.push_back(IntItem(&v.flatTileWidth, 0, 100000, 18889));
        rows.push_back(DblItem(&v.flatBrightLimit, 0, kLimitMax, 18890));
        uint32_t enabled = 0x3FBFF & ~kFlatOnlySelected;
        PresetRawOptions(settings, caps, kFlatRawBoxes, v.flatFlags, enabled, v.gain, v.offset);
        if (offerSelected) enabled |= kFlatOnlySelected;
        if (!badPixelsApply) enabled &= ~kFlatBadPixels;
        if (!mosaic) enabled &= ~kFlatDebayer;
        if (mosaic && (settings.procFlags & kProcDebayer))
            v.flatFlags |= kFlatDebayer;
        else
            v.flatFlags &= ~kFlatDebayer;
        if (validDark) {
            v.flatFlags =
                darkOn ? v.flatFlags | kFlatDarkSubtraction : v.flatFlags & ~kFlatDarkSubtraction;
        } else {
            enabled &= ~kFlatDarkSubtraction;
            v.flatFlags &= ~kFlatDarkSubtraction;
        }
        v.flatMatrix = int16_t(display.BayerMatrixIndex(settings.format));
        spec.checkId = kFlatFirstBox;
        spec.checkMask = kFlatBoxMask;
        spec.flagWord = v.flatFlags;
        spec.checkEnableMask = enabled;
        spec.groupId = kFlatMatrixGroup;
        spec.radioCount = 4;
        spec.radioValue = v.flatMatrix;
        spec.radioEnableMask = mosaic ? 0xF : 0;
        if (!Run(doc, owner, kind, spec, rows, caps)) return false;
        v.flatFlags = spec.flagWord;
        v.flatMatrix = spec.radioValue;
        TakeRawOptions(settings, caps, kFlatRawBoxes, spec.flagWord, enabled, v.gain, v.offset, out,
                       bias);
        out.weight = weight;
        out.flags = spec.flagWord & enabled;
        out.badPixels = (out.flags & kFlatBadPixels) != 0;
        out.onlySelected = (out.flags & kFlatOnlySelected) != 0;
        // The selection shows the matrix as seen from the top row.
        if (mosaic) out.phase = (spec.radioValue ^ display.BayerMatrixIndex(0)) & 3;
        out.subtractDark = validDark && (spec.flagWord & enabled & kFlatDarkSubtraction);
        return true;
    }

    if (kind == kComputeDark) {
        rows.push_back(DblItem(&v.darkLimit[0], 0, kLimitMax, 18921));
        rows.push_back(DblItem(&v.darkLimit[1], 0, kLimitMax, 18922, !mosaic));
        rows.push_back(DblItem(&v.darkLimit[2], 0, kLimitMax, 18923, !mosaic));
        rows.push_back(DblItem(&v.darkMeanLimit, 0.003907, kLimitMax, 18924, !mosaic));
        if (singleImage && v.darkRestorePercent != 0) v.darkRestorePercent = 100;
        rows.push_back(DblItem(&v.darkRestorePercent, 0, 100, 18926, mosaic));
        rows.push_back(DblItem(&v.darkFixedLevel, 0, 255.99609375, 18929, mosaic));
        rows.push_back(DblItem(&weight, -1e33, 1e33, 18925, slotHasPixels));
        rows.push_back(DblItem(&v.gain, 1e-99, 1e99, 18927, rawFields));
        rows.push_back(offsetRow(18928));
        v.darkDoubling = settings.tempCoeff / 256.0;
        rows.push_back(DblItem(&v.darkDoubling, 0.1, 255.99609375, 18930));
        uint32_t enabled = 0xFFFF & ~kDarkOnlySelected;
        PresetRawOptions(settings, caps, kDarkRawBoxes, v.darkFlags, enabled, v.gain, v.offset);
        if (offerSelected) enabled |= kDarkOnlySelected;
        if (!badPixelsApply) enabled &= ~kDarkBadPixels;
        // Not related to a dark already subtracted from the raw data.
        if (!validDark || doc.IsRawMarked()) enabled &= ~kDarkLevelRelative;
        spec.checkId = kDarkFirstBox;
        spec.checkMask = kDarkBoxMask;
        spec.flagWord = v.darkFlags;
        spec.checkEnableMask = enabled;
        if (!Run(doc, owner, kind, spec, rows, caps, &weight)) return false;
        v.darkFlags = spec.flagWord;
        TakeRawOptions(settings, caps, kDarkRawBoxes, spec.flagWord, enabled, v.gain, v.offset, out,
                       bias);
        doc.Settings().tempCoeff = int16_t(std::lround(std::floor(v.darkDoubling * 256)));
        out.weight = weight;
        out.flags = spec.flagWord & enabled;
        out.badPixels = (out.flags & kDarkBadPixels) != 0;
        out.onlySelected = (out.flags & kDarkOnlySelected) != 0;
        if (mosaic) out.phase = (settings.format & kFormatMatrixMask) >> kFormatMatrixShift;
        return true;
    }

    rows.push_back(DblItem(&v.gain, 1e-99, 1e99, 18951, rawFields));
    rows.push_back(offsetRow(18952));
    rows.push_back(DblItem(&v.hotThreshold, 1.0 / 256, 255, 18953));
    rows.push_back(DblItem(&v.hotSaturation, 0, 256, 18955));
    rows.push_back(IntItem(&v.hotRadius, 1, 50, 18954));
    uint32_t enabled = 0xFFFF & ~(kHotOnlySelected | kHotBadPixels);
    PresetRawOptions(settings, caps, kHotRawBoxes, v.hotFlags, enabled, v.gain, v.offset);
    if (offerSelected) enabled |= kHotOnlySelected;
    if (!validDark) enabled &= ~kHotAddIntoDark;
    if (!darkOn) enabled &= ~kHotSubtractDark;
    spec.checkId = kHotFirstBox;
    spec.checkMask = kHotBoxMask;
    spec.flagWord = v.hotFlags;
    spec.checkEnableMask = enabled;
    if (!Run(doc, owner, kind, spec, rows, caps)) return false;
    v.hotFlags = spec.flagWord;
    TakeRawOptions(settings, caps, kHotRawBoxes, spec.flagWord, enabled, v.gain, v.offset, out,
                   bias);
    const uint32_t effective = spec.flagWord & enabled;
    out.onlySelected = (effective & kHotOnlySelected) != 0;
    out.hotThreshold = int32_t(std::lround(v.hotThreshold * 256));
    out.hotSaturation = int32_t(std::lround(v.hotSaturation * 256));
    out.hotRadius = v.hotRadius;
    // The box bits line up with the detection's options.
    out.hotOptions =
        int32_t(effective & (kHotAddIntoDark | kHotMedian | kHotMean | kHotSubtractDark));
    if (!validDark) out.hotOptions &= ~int32_t(kHotSubtractDark | kHotAddIntoDark);
    return true;
}
