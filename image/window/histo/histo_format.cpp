// The format and colour controls of the format and preview settings dialog.
#include "image/window/histo/histo_format.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/pixels/pixel_formats.h"

#include "image/calib/settings/image_settings.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/window/histo/histo_calib.h"
#include "platform/qt/dialog.h"
#include "platform/qt/message_box.h"
#include "image/window/display_operations.h"
#include "image/window/window_part.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kLogYBox = 18503;
constexpr int kKeepHueBox = 18504;
constexpr int kApplyRedBox = 18505; // .. 18507 blue
constexpr int kTogetherBox = 18508;
constexpr int kLogXBox = 18509;
constexpr int kShownRedBox = 18567; // .. 18569 blue
constexpr int kDebayerBox = 18570;
constexpr int kBalanceBox = 18571;
constexpr int kDarkBox = 18572;
constexpr int kFlatBox = 18573;
constexpr int kMatrixGroup = 18536;
constexpr int kFringeEdit = 18559;
constexpr int kRedBlueEdit = 18555;
constexpr int kEdgeEdit = 18556;
constexpr int kNoiseEdit = 18592;

// Bit boxes and the flag bits they stand for (display flags or processing flags).
struct BitBox {
    int id;
    uint16_t bit;
    bool processing;
};
constexpr BitBox kBitBoxes[] = {
    {kLogYBox, kHistLogY, false},
    {kKeepHueBox, kHistKeepHue, false},
    {kApplyRedBox, kHistApplyRed, false},
    {kApplyRedBox + 1, kHistApplyGreen, false},
    {kApplyRedBox + 2, kHistApplyBlue, false},
    {kTogetherBox, kHistChannelsTogether, false},
    {kLogXBox, kHistLogX, false},
    {kShownRedBox, kProcBackgroundRed, true},
    {kShownRedBox + 1, kProcBackgroundGreen, true},
    {kShownRedBox + 2, kProcBackgroundBlue, true},
    {kDebayerBox, kProcDebayer, true},
    {kBalanceBox, kProcDebayerBalance, true},
    {kDarkBox, kProcDarkSubtraction, true},
    {kFlatBox, kProcFlatField, true},
    {kMaskGivenBox, kProcMaskGiven, true},
};

// A number edit, its range and its place in the settings (value × scale).
struct NumberEdit {
    int id;
    double low, high;
};
constexpr NumberEdit kFormatEdits[] = {
    {kEdgeEdit, 1, 1000}, {kNoiseEdit, 0, 255}, {kFringeEdit, 0, 1}, {kRedBlueEdit, 0, 1}};

double EditValue(const ImageSettings& s, int id) {
    switch (id) {
    case kEdgeEdit:
        return s.edgeCompression;
    case kNoiseEdit:
        return s.noiseThreshold;
    case kFringeEdit:
        return s.fringeSuppression / 10000.0;
    default:
        return s.redBlueMin;
    }
}

void StoreEditValue(ImageSettings& s, int id, double v) {
    switch (id) {
    case kEdgeEdit:
        s.edgeCompression = uint16_t(std::lround(v));
        return;
    case kNoiseEdit:
        s.noiseThreshold = uint16_t(std::lround(v));
        return;
    case kFringeEdit:
        s.fringeSuppression = int16_t(v * 10000.0);
        return;
    default:
        s.redBlueMin = v;
        return;
    }
}

void EnableFormatItem(win::Dialog& d, int id, bool on) {
    if (win::Window* w = d.GetDlgItem(id)) w->EnableWindow(on);
}

int AppliedChannels(const ImageSettings& s) {
    int n = 0;
    for (uint16_t bit : {kHistApplyRed, kHistApplyGreen, kHistApplyBlue})
        n += (s.histFlags & bit) ? 1 : 0;
    return n;
}

void Show(win::Dialog& d, int id, bool on) {
    if (win::Window* w = d.GetDlgItem(id)) w->ShowWindow(on ? win::SW_SHOW : win::SW_HIDE);
}

// Sensor data the reader decodes itself with the decoding chosen in the dialog.
bool ReaderDecodes(ImageDocument& doc, const ImageSettings& s) {
    return doc.IsRawData() && !(s.rawFlags & kRawMonochrome) && doc.ReaderDebayers() &&
           (s.decoding & 0x7F) != 0;
}

// Sensor data shown without colours of their own (the monochrome switch or a
// monochrome sensor).
bool MonochromeRaw(ImageDocument& doc, const ImageSettings& s) {
    return doc.IsRawData() && ((s.rawFlags & kRawMonochrome) || (doc.LoadedFormatWord() & 0x400));
}

// The data format in effect: that of the settings, or the one the reader gave
// the loaded image (a sensor mosaic the display decodes is Bayer data).
uint32_t ShownFormat(ImageDocument& doc) {
    return doc.FormatWord();
}

// The 16-bit format is fixed while the window may not change it.
bool FormatFixed(ImageDocument& doc) {
    return (ShownFormat(doc) & kFormatDataMask) == 1 && !doc.CanChangeFormatCode();
}

// The data format entries a person may choose (bit i for entry i). While the
// 16-bit format is fixed only its RGB and Bayer entries are left (the RGB one
// alone for monochrome sensor data); decoded sensor data are RGB.
int32_t DataFormatMask(ImageDocument& doc, const ImageSettings& s) {
    int32_t mask = !FormatFixed(doc) ? 0x1F : MonochromeRaw(doc, s) ? 0x02 : 0x12;
    if (doc.IsRawData() && (s.decoding & 0x7F) != 0) mask &= 0x07;
    return mask;
}

// The data format group: the entries' names, which of them may be chosen and
// the one in effect.
void ShowDataFormat(win::Dialog& d, ImageDocument& doc, const ImageSettings& s) {
    const bool fixed = FormatFixed(doc);
    const bool mono = MonochromeRaw(doc, s);
    const int32_t mask = DataFormatMask(doc, s);
    // A file of one grey plane (not a mosaic) is read as 16-bit RGB of equal
    // channels: its entry says that it is monochrome.
    const bool grey = mono || (doc.IsMonochrome() && !(ShownFormat(doc) & kFormatBayer));
    for (int i = 0; i < 5; ++i) {
        // The entries stand in the order of the data formats.
        const char* name = DataFormatName(ImageDataFormat(i));
        if (fixed && i == 1) name = grey ? "RGB (monochrom)" : "RGB";
        if (fixed && i == 4) name = "Bayer-Pattern";
        if (win::Window* w = d.GetDlgItem(kDataFormatFirst + i)) {
            if (w->GetWindowText() != name) w->SetWindowText(name);
            w->EnableWindow((mask >> i) & 1);
        }
    }
    const uint32_t word = ShownFormat(doc);
    const int code = int(word & kFormatDataMask);
    int format = std::min(code, 2);
    if (mono)
        format = 1;
    else if (code <= 1 && (word & kFormatBayer))
        format = 3 + code;
    for (int i = 0; i < 5; ++i)
        d.CheckDlgButton(kDataFormatFirst + i, i == format ? 1 : 0);
}

void UpdateFormatEnables(win::Dialog& d, ImageDocument& doc, const ImageSettings& s) {
    // The corrections need their masters.
    EnableFormatItem(d, kDarkBox, !doc.Master(kMasterDark)->IsEmpty());
    EnableFormatItem(d, kFlatBox, !doc.Master(kMasterFlat)->IsEmpty());
    const bool bayer = (s.format & kFormatBayer) != 0;
    // A reader that decodes the sensor data itself takes the matrix from the
    // file, or from the dialog where it lets the mask be given.
    const bool decodes = ReaderDecodes(doc, s);
    EnableFormatItem(d, kMatrixGroup, bayer || decodes);
    for (int id = kMatrixFirst; id <= kMatrixLast; ++id)
        EnableFormatItem(d, id, bayer || decodes);
    EnableFormatItem(d, kDebayerBox, bayer);
    EnableFormatItem(d, kBalanceBox, bayer);
    Show(d, kDebayerBox, !decodes);
    Show(d, kBalanceBox, !decodes);
    Show(d, kMaskGivenBox, decodes && doc.MaskSelectable());
    const bool several = AppliedChannels(s) > 1;
    EnableFormatItem(d, kTogetherBox, several);
    EnableFormatItem(d, kKeepHueBox, several && (s.histFlags & kHistChannelsTogether));
    // The edge compression works on the gradation functions, not on a free curve.
    EnableFormatItem(d, kEdgeEdit, !(s.gradType == kGradCurve || s.gradType == kGradCurveSpline));
}

} // namespace

void FillFormatControls(win::Dialog& d, ImageDocument& doc, const DisplayOperations& display,
                        const ImageSettings& s) {
    for (const BitBox& b : kBitBoxes)
        d.CheckDlgButton(b.id, ((b.processing ? s.procFlags : s.histFlags) & b.bit) ? 1 : 0);
    ShowDataFormat(d, doc, s);
    const int matrix = display.BayerMatrixIndex(s.format);
    for (int i = 0; i < 4; ++i)
        d.CheckDlgButton(kMatrixFirst + i, i == matrix ? 1 : 0);
    char text[32];
    for (const NumberEdit& e : kFormatEdits) {
        std::snprintf(text, sizeof text, "%g", EditValue(s, e.id));
        d.SetDlgItemText(e.id, text);
    }
    UpdateFormatEnables(d, doc, s);
}

int FormatControlCommand(win::Dialog& d, ImageDocument& doc, const DisplayOperations& display,
                         ImageSettings& s, int id) {
    const uint16_t hist = s.histFlags, proc = s.procFlags, format = s.format;
    int reread = kPreviewDisplay;
    if (id >= kDataFormatFirst && id <= kDataFormatLast) {
        const int k = id - kDataFormatFirst;
        s.format = uint16_t(s.format & ~(kFormatDataMask | kFormatBayer));
        s.format |= k <= 2 ? uint16_t(k) : uint16_t(kFormatBayer | (k - 3));
        for (int i = 0; i < 5; ++i)
            d.CheckDlgButton(kDataFormatFirst + i, i == k ? 1 : 0);
    } else if (id >= kMatrixFirst && id <= kMatrixLast) {
        // The matrix seen from the top row, stored for the image's row order.
        const int k = id - kMatrixFirst;
        const int code = display.BayerPhaseForHeight(k) & 3;
        s.format = uint16_t((s.format & ~kFormatMatrixMask) | (code << kFormatMatrixShift));
        for (int i = 0; i < 4; ++i)
            d.CheckDlgButton(kMatrixFirst + i, i == k ? 1 : 0);
        // Sensor data in colour that the display does not decode are decoded
        // by their reader with the matrix.
        if (doc.IsRawData() && !(s.format & kFormatBayer) && !(s.rawFlags & kRawMonochrome))
            reread = kPreviewReread;
    } else {
        for (const BitBox& b : kBitBoxes) {
            if (b.id != id) continue;
            uint16_t& word = b.processing ? s.procFlags : s.histFlags;
            word = d.IsDlgButtonChecked(id) ? uint16_t(word | b.bit) : uint16_t(word & ~b.bit);
        }
        // The reader decodes with the given mask instead of the file's.
        if (id == kMaskGivenBox) reread = kPreviewReread;
    }
    UpdateFormatEnables(d, doc, s);
    const bool changed = s.histFlags != hist || s.procFlags != proc || s.format != format;
    return changed ? reread : kPreviewNothing;
}

void ShowFormatControls(win::Dialog& d, ImageDocument& doc, const ImageSettings& s) {
    ShowDataFormat(d, doc, s);
    UpdateFormatEnables(d, doc, s);
}

bool FocusInFormatEdit(win::Dialog& d) {
    for (const NumberEdit& e : kFormatEdits)
        if (win::Window* w = d.GetDlgItem(e.id); w && w->HasFocus()) return true;
    return false;
}

bool TakeNumberEdit(win::Dialog& d, int id, double low, double high, const char* caption,
                    double& value) {
    const std::string text = d.GetDlgItemText(id);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const bool number = end != text.c_str() && *end == '\0' && std::isfinite(v);
    if (!number || v < low || v > high) {
        char message[160];
        std::snprintf(message, sizeof message, "Bitte einen Wert zwischen %g und %g eingeben!", low,
                      high);
        win::ShowMessageBox(&d, message, caption, win::MB_OK | win::MB_ICONEXCLAMATION);
        if (win::Window* w = d.GetDlgItem(id)) w->SetFocus();
        return false;
    }
    value = v;
    return true;
}

bool TakeFormatEdits(win::Dialog& d, ImageSettings& s, bool& changed) {
    for (const NumberEdit& e : kFormatEdits) {
        double v = 0;
        if (!TakeNumberEdit(d, e.id, e.low, e.high, "Einstellungen", v)) return false;
        const double before = EditValue(s, e.id);
        StoreEditValue(s, e.id, v);
        if (EditValue(s, e.id) != before) changed = true;
    }
    return true;
}
