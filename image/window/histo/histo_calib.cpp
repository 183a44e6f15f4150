// The RAW and calibration controls of the format and preview settings dialog.
#include "image/window/histo/histo_calib.h"

#include "core/strings/new_str.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/image_file_iter.h"
#include "image/window/masters/bad_pixel_commands.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/window/histo/histo_format.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/process/image_debayer.h"
#include "image/window/raw_dark.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Carries the RAW and calibration settings between an ImageSettings, the document's masters and
// the controls of the dialog, and reports how much of the preview a change makes stale.
// FillCalibControls writes everything out; clicks come back through CalibControlCommand and typed
// numbers through TakeCalibEdits, both changing the settings in place. The preview codes rise with
// the work they ask for, so several changes combine by taking the largest. Boxes for masters act
// on the document at once and are then set again from what it holds. Whether a dark applies to the
// sensor data decides if a dark setting needs a new reading or only a new display.
constexpr int kBadPixelBox = 18586;
constexpr int kMonoBox = 18587;
constexpr int kGainEdit = 18588;
constexpr int kOffsetEdit = 18589;
constexpr int kWhiteBalanceBox = 18590;
constexpr int kDarkRawBox = 18593;
constexpr int kBlackFirst = 18595; // .. 18597: automatic, never, always
constexpr int kBiasBox = 18598;
constexpr int kAutoSaturationBox = 18599;
constexpr int kFlatOffsetBox = 18600;
constexpr int kFlatCutoffEdit = 18601;
constexpr int kDarkInterpolationBox = 18602;
constexpr int kBiasDarkBox = 18603;
constexpr int kDarkTempEdit = 18604;
constexpr int kBiasTempEdit = 18605;
constexpr int kCoefficientEdit = 18606;
constexpr int kBiasEdit = 18607;
constexpr int kHotPixelEdit = 18565;
constexpr int kScaleSlider = 18521;

constexpr const char* kDecodings[] = {"Keine Dekodierung",       "NxN Superpixel",
                                      "Bilineare Interpolation", "VNG-Interpolation",
                                      "PPG-Interpolation",       "AHD-Interpolation"};
constexpr const char* kMonoDecodings[] = {"Keine Dekodierung", "NxN Binning"};

// One number edit with the inclusive limits its value must meet. The order of kEdits matters:
// TakeCalibEdits fetches the values by position, so a new entry belongs at the end or the indices
// there must move too.
struct CalibEdit {
    int id;
    double low, high;
};
constexpr CalibEdit kEdits[] = {{kBiasEdit, -2147483648.0, 2147483647.0},
                                {kOffsetEdit, -65535, 65535},
                                {kGainEdit, 1e-99, 1e99},
                                {kHotPixelEdit, 0.003907, 255.9961},
                                {kDarkTempEdit, -273, 500},
                                {kBiasTempEdit, -273, 500},
                                {kCoefficientEdit, 0.1, 100},
                                {kFlatCutoffEdit, 0, 255}};

void Enable(win::Dialog& d, int id, bool on) {
    if (win::Window* w = d.GetDlgItem(id)) w->EnableWindow(on);
}

// A master counts as present when it holds data or when only its path is set, so a frame that is
// named but empty still enables its controls.
bool Has(ImageDocument& doc, int32_t kind) {
    const MasterFrame* m = doc.Master(kind);
    return m && (!m->IsEmpty() || !m->path.IsEmpty());
}

bool Mono(const ImageSettings& s) {
    return (s.rawFlags & kRawMonochrome) != 0;
}

// The block size of a superpixel or binning decoding, 0 for the others.
int32_t DecodingFactor(uint16_t word) {
    // The low seven bits are the decoding, the nine above them the hot pixel number n. Code 1 is
    // the 2x2 block and codes from 6 up mean code - 3, so 6 is 3x3 and 35 is 32x32. Codes 0 and 2
    // to 5 have no block size.
    const int32_t code = word & 0x7F;
    return code == 1 ? 2 : code >= 6 ? code - 3 : 0;
}

// The dark is used on the sensor data while they are read.
bool DarkOnRaw(ImageDocument& doc, const ImageSettings& s) {
    // All four conditions must hold. The callers use the answer to choose between reading the
    // image again and only computing the display again.
    return (s.rawFlags & kRawDarkIsRaw) && (s.procFlags & kProcDarkSubtraction) &&
           Has(doc, kMasterDark) && doc.IsRawData();
}

// The black level the RAW reader applies in a mode of the black-level group.
double BlackLevelValue(int32_t mode) {
    // Modes 0 and 2 give the same value, so changing between them does not ask for a new reading;
    // only going to or from mode 1 does.
    return mode == 1 ? 0.0 : 1.0;
}

// Rebuilds the list from the settings, because its length and texts depend on the monochrome flag
// and on the block size in use. It also serves to put the selection back after a cancelled choice.
void FillDecodings(win::Dialog& d, const ImageSettings& s) {
    auto* combo = d.DlgItem<win::ComboBox>(kDecodingCombo);
    if (!combo) return;
    combo->ClearList();
    const bool mono = Mono(s);
    if (mono)
        for (const char* t : kMonoDecodings)
            combo->AddString(t);
    else
        for (const char* t : kDecodings)
            combo->AddString(t);
    const int32_t code = s.decoding & 0x7F, n = s.decoding >> 7;
    const int32_t factor = DecodingFactor(s.decoding);
    if (factor > 0) {
        // The factor in use is an entry of its own.
        std::string text = std::to_string(factor) + "x" + std::to_string(factor) +
                           (mono ? " Binning" : " Superpixel");
        // Example: the word 262 is 2 * 128 + 6, so the factor is 3 and n is 2, and the entry reads
        // "3x3 Superpixel F(1/2)". With n = 0 nothing is appended.
        if (n == 1)
            text += " F(1)";
        else if (n > 1)
            text += " F(1/" + std::to_string(n) + ")";
        combo->AddString(text);
        // The extra entry follows the fixed ones, which number two for monochrome and six
        // otherwise. DecodingChoice relies on the same two indices.
        combo->SetSelIndex(mono ? 2 : 6);
    } else {
        // Without a block size the colour codes equal their list positions; the limit of 5 keeps
        // the index inside the six fixed entries.
        combo->SetSelIndex(mono ? 0 : std::min<int32_t>(code, 5));
    }
}

// Derives each enable state afresh from the document and the settings, so it has to run after a
// change to either. It reads no control and changes no setting.
void UpdateEnables(win::Dialog& d, ImageDocument& doc, const ImageSettings& s) {
    const bool raw = doc.IsRawData();
    const bool dark = Has(doc, kMasterDark);
    for (int id : {kDarkInterpolationBox, kBiasDarkBox, kDarkTempEdit, kBiasTempEdit,
                   kCoefficientEdit, kHotPixelEdit, kScaleSlider, kScaleSlider + 1})
        Enable(d, id, dark);
    Enable(d, kNegativeSumsBox, dark && !DarkOnRaw(doc, s));
    Enable(d, kFlatCutoffEdit, Has(doc, kMasterFlat));
    // Without a bias the box is still offered when a dark is subtracted and scaled, by temperature
    // or by a darkScale other than 1, so that the user can load a bias for that scaling.
    Enable(d, kBiasBox,
           Has(doc, kMasterBias) || (dark && (s.procFlags & kProcDarkSubtraction) &&
                                     (s.darkTemp > 0 || s.darkScale != 1.0)));
    const bool offset = doc.IsRawOrKind2();
    Enable(d, kOffsetEdit, offset);
    Enable(d, kBiasEdit, doc.IsRawNotCamera());
    Enable(d, kGainEdit, doc.IsRawOrDeep());
    Enable(d, kFlatOffsetBox, offset && Has(doc, kMasterFlat));
    Enable(d, kMonoBox, raw);
    Enable(d, kDecodingCombo, raw);
    Enable(d, kDarkRawBox, IsDarkApplicable(doc));
    const bool camera = doc.IsCameraRawOrKind21();
    Enable(d, kAutoSaturationBox, camera);
    for (int i = 0; i < 3; ++i)
        Enable(d, kBlackFirst + i, camera);
    Enable(d, kWhiteBalanceBox, doc.IsCameraRaw() && !Mono(s));
}

void ShowNumber(win::Dialog& d, int id, double v, const char* format = "%g") {
    char text[40];
    std::snprintf(text, sizeof text, format, v);
    d.SetDlgItemText(id, text);
}

// The presence boxes show what the window holds.
void ShowMasterBoxes(win::Dialog& d, ImageDocument& doc) {
    const MasterFrame* bias = doc.Master(kMasterBias);
    // The tick can also come from flag bit 0 of a bias without data or path. Clearing such a tick
    // leads to AskRemove, which then has nothing to ask about.
    d.CheckDlgButton(kBiasBox, Has(doc, kMasterBias) || (bias && (bias->flags & 1)) ? 1 : 0);
    d.CheckDlgButton(kBadPixelBox, ListedBadPixels(doc) > 0 ? 1 : 0);
}

// Removes a master after the question; true when it went.
bool AskRemove(win::Dialog& d, ImageDocument& doc, int32_t kind, const char* text,
               const char* caption) {
    // With neither data nor path there is nothing the user could lose: the frame is cleared
    // without a question and the document is not marked as modified.
    if (!Has(doc, kind)) {
        doc.Master(kind)->Clear();
        return true;
    }
    // No and Cancel both keep the master. The box has already lost its tick by then, which is why
    // the callers run ShowMasterBoxes afterwards.
    if (win::ShowMessageBox(&d, text, caption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION) !=
        win::IDYES)
        return false;
    doc.Master(kind)->Clear();
    doc.EnableMaster(kind, false);
    doc.MarkModified();
    return true;
}

// A master bias chosen by the user, read with the window's settings.
bool LoadBias(win::Dialog& d, const CalibParts& parts) {
    ImageDocument& doc = parts.document;
    FileDialogData& files = parts.corrFiles;
    files.SetParent(&d);
    files.SetDialogFlags(kOfnHideReadOnly | kOfnFileMustExist);
    if (!files.RunOpenDialog("Master-Bias für Dark-Skalierung auswählen")) return false;
    const std::string path = files.NameBuffer();
    ImageFileIter reader(&doc.Settings(), nullptr);
    Arry image;
    // The file is read into a local array first, so a failed load leaves the bias held so far
    // untouched.
    if (!reader.Load(path.c_str(), 0, true, 1) || !reader.ReadArray(image)) {
        FileErrorBox(&d, path.c_str(), reader.HasError() ? reader.ErrorText() : "", "Fehler", 0);
        return false;
    }
    MasterFrame& bias = *doc.Master(kMasterBias);
    bias.Clear();
    // The swap hands the pixels over without copying them; it comes after Clear, which would
    // otherwise empty the new image.
    bias.image.Swap(image);
    bias.path.Assign(path.c_str());
    const size_t slash = path.find_last_of('/');
    bias.name.Assign(slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
    doc.MarkModified();
    // With a dark loaded the new bias must pass the window's check. If that drops it, false is
    // returned and CalibControlCommand asks for no new display.
    if (!doc.Master(kMasterDark)->IsEmpty()) return parts.checkBias();
    return true;
}

// "NxN Superpixel" / "NxN Binning": the block size and the hot pixels to drop;
// false when the size was cancelled.
bool AskFactor(win::Dialog& d, const ImageSettings& s, bool askSize, int32_t& factor, int32_t& n) {
    const bool mono = Mono(s);
    const char* title = mono ? "NxN Binning" : "Superpixel Bayerdekodierung";
    // Presets the block size in use, or 2 when the present decoding has none. If the size is not
    // asked for, this value is the result.
    factor = std::max<int32_t>(2, DecodingFactor(s.decoding));
    if (askSize) {
        IntInputDialog ask(&d, title, "Verkleinerungsfaktor:", &factor, 2, 32, kBayerDecodingHelp);
        if (ask.Execute() != win::IDOK) return false;
    }
    // The most pixels of one colour that a block can contain: all of them in monochrome, otherwise
    // those on one diagonal set of the Bayer pattern. A 3x3 block gives 2 * 2 + 1 * 1 = 5, a 2x2
    // block 1 + 1 = 2.
    const int32_t most =
        mono ? factor * factor
             : ((factor + 1) / 2) * ((factor + 1) / 2) + (factor / 2) * (factor / 2);
    n = std::min<int32_t>(s.decoding >> 7, most);
    IntInputDialog hot(&d, title,
                       "Hellste Farbwerte als Hotpixel entfernen? Je einen aus n =\nAbschalten "
                       "mit n = 0, genau einen je Farbe mit n = 1.",
                       &n, 0, most, kBayerDecodingHelp);
    // Cancelling this second question does not cancel the choice: the block size stands and the
    // hot pixel removal is off.
    if (hot.Execute() != win::IDOK) n = 0;
    return true;
}

// Turns the selected entry into a decoding word, asking for block size and hot pixels where the
// entry needs them. The settings change only if the word differs from the stored one.
int DecodingChoice(win::Dialog& d, ImageDocument& doc, ImageSettings& s) {
    auto* combo = d.DlgItem<win::ComboBox>(kDecodingCombo);
    if (!combo) return kPreviewNothing;
    const int32_t index = combo->GetSelIndex();
    const bool mono = Mono(s);
    const int32_t factorEntry = mono ? 2 : 6;
    int32_t code = index, n = 0;
    // Entry 1 asks for the size and the hot pixels; the extra entry keeps its size and asks for
    // the hot pixels only. The remaining entries use their index as the code, with n = 0.
    if (index == 1 || index == factorEntry) {
        int32_t factor = 2;
        if (!AskFactor(d, s, index == 1, factor, n)) {
            // The combo box already shows the new choice, so a cancelled question has to restore
            // the entry that matches the settings.
            FillDecodings(d, s);
            return kPreviewNothing;
        }
        code = BinningToDecoding(factor);
    }
    const uint16_t word = uint16_t(code | (n << 7));
    if (word == s.decoding) return kPreviewNothing;
    // Only the step between undecoded and decoded touches the Bayer flag. Changing from VNG to AHD
    // leaves s.format alone, and switching decoding off in monochrome does not set the flag.
    const bool wasOn = (s.decoding & 0x7F) != 0;
    s.decoding = word;
    // Decoded data are RGB; undecoded sensor data a Bayer pattern.
    const int32_t format = s.format & kFormatDataMask;
    if (!wasOn && code != 0)
        s.format = uint16_t(s.format & ~kFormatBayer);
    else if (wasOn && code == 0 && !mono && format <= 1)
        s.format = uint16_t(s.format | kFormatBayer);
    // The extra entry appears, changes its text or vanishes with the new word, so the list is
    // built again.
    FillDecodings(d, s);
    (void)doc;
    return kPreviewReread;
}

// Temperatures and coefficient from the boxes and edits; the preview they need.
int TemperatureChange(ImageDocument& doc, ImageSettings& s, int16_t dark, int16_t bias,
                      int16_t coefficient) {
    // Compares what takes effect, not the raw codes. A code of 0 or less is switched off, so a
    // different temperature behind it changes nothing visible; the coefficient counts only while
    // the dark interpolation is on.
    const bool same = (dark > 0) == (s.darkTemp > 0) && (bias > 0) == (s.biasTemp > 0) &&
                      (dark <= 0 || (dark == s.darkTemp && coefficient == s.tempCoeff)) &&
                      (bias <= 0 || bias == s.biasTemp);
    // Stored even when nothing visible changes, so that a temperature entered while its box is off
    // is there when the box is ticked.
    s.darkTemp = dark;
    s.biasTemp = bias;
    s.tempCoeff = coefficient;
    if (same) return kPreviewNothing;
    return DarkOnRaw(doc, s) ? kPreviewReread : kPreviewDisplay;
}

// A box can be clicked while its edit holds a number not yet taken over. The typed text wins if it
// is wholly a number from -273 to 500; "20x" or an empty edit falls back to the stored
// temperature.
int16_t TemperatureOfEdit(win::Dialog& d, int id, int16_t stored, bool on) {
    double v = CodeTemperature(stored);
    const std::string text = d.GetDlgItemText(id);
    char* end = nullptr;
    const double typed = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && *end == '\0' && typed >= -273 && typed <= 500) v = typed;
    return TemperatureCode(v, on);
}

} // namespace

// The sign carries the on/off state, the size the temperature: 20 °C gives 294 * 64 = 18816, or
// -18816 when off. The offset of 274 puts -273 °C at 64, not 0, where the sign would be lost. The
// clamp keeps the code within int16_t; 32767 stands for about 238 °C, and higher temperatures end
// there.
int16_t TemperatureCode(double celsius, bool on) {
    const double code = std::clamp((celsius + 274.0) * 64.0, 0.0, 32767.0);
    const auto c = int16_t(code);
    return on ? c : int16_t(-c);
}

// Drops the sign, so a temperature remains readable while its interpolation is off. Widening first
// lets abs handle -32768 as well.
double CodeTemperature(int16_t code) {
    return std::abs(int32_t{code}) / 64.0 - 274.0;
}

// Some flags are stored as "off" and their boxes show the opposite, so those lines have 0 and 1
// exchanged. CalibControlCommand inverts the same flags when it reads the boxes.
void FillCalibControls(win::Dialog& d, ImageDocument& doc, const ImageSettings& s) {
    d.CheckDlgButton(kMonoBox, Mono(s) ? 1 : 0);
    d.CheckDlgButton(kWhiteBalanceBox, (s.rawFlags & kRawCameraWhiteBalanceOff) ? 0 : 1);
    d.CheckDlgButton(kAutoSaturationBox, (s.rawFlags & kRawAutoSaturationOff) ? 0 : 1);
    d.CheckDlgButton(kDarkRawBox, (s.rawFlags & kRawDarkIsRaw) ? 1 : 0);
    d.CheckDlgButton(kFlatOffsetBox, (s.rawFlags & kRawNoFlatOffset) ? 0 : 1);
    const int32_t black = (s.rawFlags & kRawBlackLevelMask) >> kRawBlackLevelShift;
    for (int i = 0; i < 3; ++i)
        d.CheckDlgButton(kBlackFirst + i, i == black ? 1 : 0);
    d.CheckDlgButton(kNegativeSumsBox, (s.procFlags & kProcNegativeSums) ? 1 : 0);
    d.CheckDlgButton(kNonLinearBox, (s.procFlags & kProcNonLinearSaturation) ? 1 : 0);
    d.CheckDlgButton(kDarkInterpolationBox, s.darkTemp > 0 ? 1 : 0);
    d.CheckDlgButton(kBiasDarkBox, s.biasTemp > 0 ? 1 : 0);
    ShowNumber(d, kBiasEdit, s.biasLevel);
    // The settings keep the offset with the opposite sign to the edit; TakeCalibEdits turns it
    // back. Zero is written separately because its negation would appear as "-0".
    ShowNumber(d, kOffsetEdit, s.rawOffset == 0 ? 0.0 : -std::trunc(s.rawOffset));
    // TakeCalibEdits compares the typed gain exactly with the stored one. With the usual six
    // digits, a gain such as 1.2345678 would come back changed and force a new reading.
    ShowNumber(d, kGainEdit, s.rawGain, "%.13g");
    ShowNumber(d, kHotPixelEdit, s.hotPixelLimit / 256.0, "%.7g");
    ShowNumber(d, kDarkTempEdit, CodeTemperature(s.darkTemp), "%.6g");
    ShowNumber(d, kBiasTempEdit, CodeTemperature(s.biasTemp), "%.6g");
    ShowNumber(d, kCoefficientEdit, s.tempCoeff / 256.0, "%.6g");
    ShowNumber(d, kFlatCutoffEdit, s.flatCutoff);
    ShowMasterBoxes(d, doc);
    FillDecodings(d, s);
    UpdateEnables(d, doc, s);
}

// Applies one click to the settings or the masters and returns the preview it needs. The old flag
// words are kept at the start, so a click that ends with the same flags costs no preview.
int CalibControlCommand(win::Dialog& d, const CalibParts& parts, ImageSettings& s, int id) {
    ImageDocument& doc = parts.document;
    if (id == kDecodingCombo) return DecodingChoice(d, doc, s);
    const uint16_t rawFlags = s.rawFlags, proc = s.procFlags;
    const auto setRaw = [&](uint16_t bit, bool on) {
        s.rawFlags = on ? uint16_t(s.rawFlags | bit) : uint16_t(s.rawFlags & ~bit);
    };
    int mode = kPreviewNothing;
    switch (id) {
    case kMonoBox:
    case kWhiteBalanceBox:
    case kAutoSaturationBox:
        // The three boxes are read together whichever was clicked; the comparison with the old
        // flags then finds whether one really changed.
        setRaw(kRawMonochrome, d.IsDlgButtonChecked(kMonoBox));
        setRaw(kRawCameraWhiteBalanceOff, !d.IsDlgButtonChecked(kWhiteBalanceBox));
        setRaw(kRawAutoSaturationOff, !d.IsDlgButtonChecked(kAutoSaturationBox));
        // Monochrome has its own, shorter list of decodings, so the combo box must be refilled
        // when that flag changes.
        if ((rawFlags ^ s.rawFlags) & kRawMonochrome) FillDecodings(d, s);
        if (s.rawFlags != rawFlags) mode = kPreviewReread;
        break;
    case kBlackFirst:
    case kBlackFirst + 1:
    case kBlackFirst + 2: {
        const int32_t before = (s.rawFlags & kRawBlackLevelMask) >> kRawBlackLevelShift;
        const int32_t k = id - kBlackFirst;
        s.rawFlags = uint16_t((s.rawFlags & ~kRawBlackLevelMask) | (k << kRawBlackLevelShift));
        for (int i = 0; i < 3; ++i)
            d.CheckDlgButton(kBlackFirst + i, i == k ? 1 : 0);
        if (BlackLevelValue(before) != BlackLevelValue(k)) mode = kPreviewReread;
        break;
    }
    case kDarkRawBox:
        setRaw(kRawDarkIsRaw, d.IsDlgButtonChecked(kDarkRawBox));
        // If no dark is being subtracted from RAW data, the flag is stored but the picture stays
        // as it is.
        if ((s.procFlags & kProcDarkSubtraction) && Has(doc, kMasterDark) && doc.IsRawData())
            mode = kPreviewReread;
        break;
    case kFlatOffsetBox:
        setRaw(kRawNoFlatOffset, !d.IsDlgButtonChecked(kFlatOffsetBox));
        // Only a flat in use on data with an offset shows the difference.
        if ((s.procFlags & kProcFlatField) && s.rawOffset != 0) mode = kPreviewReread;
        break;
    case kNegativeSumsBox:
    case kNonLinearBox: {
        const uint16_t bit = id == kNegativeSumsBox ? kProcNegativeSums : kProcNonLinearSaturation;
        s.procFlags =
            d.IsDlgButtonChecked(id) ? uint16_t(s.procFlags | bit) : uint16_t(s.procFlags & ~bit);
        if (s.procFlags != proc) mode = kPreviewDisplay;
        break;
    }
    case kDarkInterpolationBox:
    case kBiasDarkBox:
        mode = TemperatureChange(
            doc, s,
            TemperatureOfEdit(d, kDarkTempEdit, s.darkTemp,
                              d.IsDlgButtonChecked(kDarkInterpolationBox)),
            TemperatureOfEdit(d, kBiasTempEdit, s.biasTemp, d.IsDlgButtonChecked(kBiasDarkBox)),
            s.tempCoeff);
        break;
    case kBiasBox:
        // The box has already switched when the command arrives: a tick means a bias is wanted, no
        // tick that it is to go.
        if (d.IsDlgButtonChecked(kBiasBox)) {
            if (LoadBias(d, parts)) mode = kPreviewDisplay;
        } else if (AskRemove(d, doc, kMasterBias,
                             "Soll das Bias-Frame aus dem Speicher entfernt werden?",
                             "Master-Bias entfernen")) {
            mode = kPreviewDisplay;
        }
        // Sets the tick from the document, since a cancelled file dialog, a failed load or a
        // declined question leaves the box contradicting it.
        ShowMasterBoxes(d, doc);
        break;
    case kBadPixelBox: {
        // Kept to notice a change, as loadBadPixels returns nothing. The count alone would miss a
        // master that arrives with no listed bad pixels: before is 0, the master is now present,
        // and the second test asks for the reading.
        const int32_t before = ListedBadPixels(doc);
        if (d.IsDlgButtonChecked(kBadPixelBox))
            parts.loadBadPixels();
        else
            AskRemove(d, doc, kMasterBadPixel,
                      "Sollen die Badpixel- und Crop-Daten aus dem Speicher entfernt werden?",
                      "Badpixel- und Crop-Daten entfernen");
        ShowMasterBoxes(d, doc);
        // The bad pixels are mended while the image is read.
        if (ListedBadPixels(doc) != before || Has(doc, kMasterBadPixel) != (before > 0))
            mode = kPreviewReread;
        break;
    }
    default:
        return kPreviewNothing; // the edits of the range
    }
    // A click may have changed a master or a flag on which other controls depend, such as the
    // negative sums on "Dark ist RAW".
    UpdateEnables(d, doc, s);
    return mode;
}

bool FocusInCalibEdit(win::Dialog& d) {
    for (const CalibEdit& e : kEdits)
        if (win::Window* w = d.GetDlgItem(e.id); w && w->HasFocus()) return true;
    return false;
}

bool TakeCalibEdits(win::Dialog& d, ImageDocument& doc, ImageSettings& s, int& mode) {
    double v[std::size(kEdits)] = {};
    // Every edit is checked before the first setting is written, so a bad number leaves both s and
    // mode as they were.
    for (size_t i = 0; i < std::size(kEdits); ++i)
        if (!TakeNumberEdit(d, kEdits[i].id, kEdits[i].low, kEdits[i].high, "Einstellungen", v[i]))
            return false;
    const auto raise = [&mode](int m) { mode = std::max(mode, m); };
    // Bias, offset and gain are applied while the RAW data are read.
    const auto bias = int32_t(std::trunc(v[0]));
    // The edit shows the offset with its sign reversed, and fractions are cut off: typing 12.7
    // stores -12.
    const double offset = -std::trunc(v[1]);
    if (bias != s.biasLevel || offset != s.rawOffset || v[2] != s.rawGain) raise(kPreviewReread);
    s.biasLevel = bias;
    s.rawOffset = offset;
    s.rawGain = v[2];
    // The limit is kept in 1/256 steps. The top of the range, 255.9961, gives slightly more than
    // 65535 and is held there; the bottom, 0.003907, gives 1, so the limit cannot become 0.
    const auto hot = uint16_t(std::min(65535.0, v[3] * 256.0));
    if (hot != s.hotPixelLimit) raise(DarkOnRaw(doc, s) ? kPreviewReread : kPreviewDisplay);
    s.hotPixelLimit = hot;
    // The edits say nothing about on or off, so the sign of each stored code is carried over to
    // the new one.
    raise(TemperatureChange(doc, s, TemperatureCode(v[4], s.darkTemp > 0),
                            TemperatureCode(v[5], s.biasTemp > 0),
                            int16_t(std::min(32767.0, v[6] * 256.0))));
    const auto cutoff = uint16_t(v[7]);
    if (cutoff != s.flatCutoff) raise(kPreviewDisplay);
    s.flatCutoff = cutoff;
    return true;
}
