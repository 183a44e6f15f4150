// The clipboard image mixed into one colour plane (or the weights) of the
// window's image, and the hue or the intensity of the window's image taken
// from the clipboard image.
#include "image/window/process/colour_combine.h"
#include "image/window/files/clipboard_combine.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/view/compute_image.h"
#include "image/window/process/result_placement.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

constexpr int32_t kChannelMixHelp = 7675;
constexpr int32_t kHueIntensityHelp = 7664;
constexpr int kHueIntensityDialog = 19030;
constexpr int kHueOffsetEdit = 19031;
constexpr int kHueFirstBox = 19034; // … 19041: bits 0 … 7 of the option word

// The option word of the hue and intensity dialog.
enum : uint32_t {
    kUseRed = 0x01,
    kUseGreen = 0x02,
    kUseBlue = 0x04,
    kEyeWeights = 0x08,
    kCorrectLevel = 0x10,
    kOnRawImage = 0x20,
    kNewWindow = 0x40,
    kBySaturation = 0x80,
    kAllColours = kUseRed | kUseGreen | kUseBlue,
};

constexpr const char* kHueCaption = "Farbton und Intensität kombinieren";

// The values of the last run of each dialog, kept for the next one.
int32_t g_mixPlane = 1;
double g_mixOwn = 0;
double g_mixWeights[4] = {1, 0, 0, 0};
uint32_t g_hueOptions = kUseGreen | kEyeWeights | kNewWindow;
double g_hueOffset = 0;

// The numbered-edit dialog of the channel mix; false on Cancel.
bool AskChannelMix(ImageWindow& view) {
    AutoItem rows[6];
    AutoItem::InitInt(rows[0], &g_mixPlane, 1, 4, 1);
    AutoItem::InitDouble(rows[1], &g_mixOwn, -1000, 1000, 1);
    for (int i = 0; i < 4; ++i)
        AutoItem::InitDouble(rows[2 + i], &g_mixWeights[i], -1000, 1000, 1);
    AutoItem* items[] = {&rows[0], &rows[1], &rows[2], &rows[3], &rows[4], &rows[5], nullptr};
    const AutoText texts[] = {
        {"In welche &Farbebene des Bildes soll die Mischung eingefügt werden?  (1..4 für Rot, "
         "Grün, Blau, Gewichtung)",
         0},
        {"Beitrag der &Ziel-Farbebene\r\n (1.0 für volle Helligkeit)", 0},
        {"Beiträge des Bildes in der Zwischenablage:\r\nGewichtung des &Rot-Kanals", 0},
        {"Gewichtung des &Grün-Kanals ...", 0},
        {"Gewichtung des &Blau-Kanals ...", 0},
        {"Gewichtung des Ge&wicht-Kanals ...", 0}};
    AutoNEditDialog dialog(DialogOwner(view), HDialogDef{kChannelMixHelp, 0, nullptr, nullptr},
                           items, texts);
    dialog.SetCaption("Farbebenen mischen und einfügen:");
    dialog.RunModal();
    return AutoNEditDialog::Confirmed();
}

// The mix over the clipboard image's extent, from (x0, y0) of the target: plane
// word `plane` (0 … 3) becomes the weighted sum in single precision, cut to
// 0 … 65535.
void MixPixels(Arry& target, int32_t x0, int32_t y0, const Arry& pasted, int32_t plane, float own) {
    const float wr = float(g_mixWeights[0]), wg = float(g_mixWeights[1]),
                wb = float(g_mixWeights[2]), ww = float(g_mixWeights[3]);
    const int32_t w = pasted.DimSize(0), h = pasted.DimSize(1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const dRGB16 c = *PixelAt(pasted, x, y);
            uint16_t& t = PixelAt(target, x0 + x, y0 + y)->Word(plane);
            const float v = wr * float(c.r) + wg * float(c.g) + wb * float(c.b) +
                            ww * float(c.tag) + own * float(t);
            t = v < 0 ? 0 : uint16_t(std::min(65535.0f, v));
        }
}

// The hue and intensity dialog until at least one colour is chosen; false on
// Cancel.
bool AskHueIntensity(ImageWindow& view) {
    for (;;) {
        AutoDlgSpec spec{};
        spec.checkId = kHueFirstBox;
        spec.checkMask = 0xFF;
        spec.flagWord = g_hueOptions;
        spec.checkEnableMask = 0xFF;
        double offset = g_hueOffset;
        AutoItem item;
        AutoItem::InitDouble(item, &offset, -255.993, 255.993, kHueOffsetEdit);
        AutoInputDialog dialog(DialogOwner(view),
                               HDialogDef{kHueIntensityHelp, kHueIntensityDialog, nullptr, nullptr},
                               &spec, &item, nullptr);
        dialog.RunModal();
        if (spec.result != 1) return false;
        g_hueOptions = spec.flagWord & 0xFF;
        g_hueOffset = offset;
        if (g_hueOptions & kAllColours) return true;
        win::ShowMessageBox(
            DialogOwner(view),
            "Mindestens eine Farbebene muss für die Intensitätsberechnung ausgewählt werden!",
            kHueCaption, win::MB_OK | win::MB_ICONEXCLAMATION);
    }
}

// The weights of the colours: the full ones (eye sensitivity or a third each)
// and the used ones (the chosen colours', levelled to a sum of 1 when asked).
struct HueWeights {
    double full[3];
    double used[3];
    double sum; // of the used weights before levelling
};

HueWeights WeightsOf(uint32_t options) {
    HueWeights w{};
    const double eye[3] = {0.299, 0.587, 0.114};
    for (int c = 0; c < 3; ++c) {
        w.full[c] = options & kEyeWeights ? eye[c] : 1.0 / 3.0;
        w.used[c] = options & (kUseRed << c) ? w.full[c] : 0;
        w.sum += w.used[c];
    }
    if (options & kCorrectLevel)
        for (double& u : w.used)
            u /= w.sum;
    return w;
}

// Per pixel of the target (as large as the clipboard image): the intensity of
// one image and the colour of the other, the colour's values shifted by k.
void HuePixels(Arry& target, int32_t x0, int32_t y0, const Arry& pasted, bool hue,
               const HueWeights& w, int32_t k, bool bySaturation) {
    const int32_t width = pasted.DimSize(0), height = pasted.DimSize(1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            dRGB16& p = *PixelAt(target, x0 + x, y0 + y);
            const dRGB16 c = *PixelAt(pasted, x, y);
            const dRGB16 in = hue ? p : c, colour = hue ? c : p;
            const double kr = double(colour.r) + k, kg = double(colour.g) + k,
                         kb = double(colour.b) + k;
            double h = w.used[0] * in.r + w.used[1] * in.g + w.used[2] * in.b;
            const double g = w.full[0] * kr + w.full[1] * kg + w.full[2] * kb;
            if (g > 0) h /= g;
            if (bySaturation) {
                const uint16_t lo = std::min({in.r, in.g, in.b});
                const uint16_t hi = std::max({in.r, in.g, in.b});
                h = lo == 0 ? 0 : h * lo / hi;
            }
            const auto scaled = [h](double v) {
                return uint16_t(std::min(65535.0, std::max(0.0, v) * h));
            };
            p.r = scaled(kr);
            p.g = scaled(kg);
            p.b = scaled(kb);
        }
}

// The step text of the hue and intensity combination (without its line break).
std::string HueStepText(bool hue, uint32_t options, const HueWeights& w,
                        const std::string& source) {
    std::string part = "Intensität";
    bool open = false;
    const uint32_t colours = options & kAllColours;
    if (colours != kAllColours) {
        const bool one = colours == kUseRed || colours == kUseGreen || colours == kUseBlue;
        part += one ? " (aus Farbe: " : " (aus Farben ";
        const char* names[3] = {"R", "G", "B"};
        bool first = true;
        for (int c = 0; c < 3; ++c)
            if (colours & (kUseRed << c)) {
                if (!first) part += ",";
                part += names[c];
                first = false;
            }
        open = true;
    }
    if (options & kEyeWeights) {
        part += open ? ", gewichtet" : "(gewichtet";
        open = true;
    }
    if ((options & kCorrectLevel) && colours != kAllColours) {
        char level[48];
        std::snprintf(level, sizeof level, ", Pegel x %.3lf", 1.0 / w.sum);
        part += level;
    }
    if (open) part += ")";
    std::string text = hue ? part + " kombiniert mit Farbton" : "Farbton kombiniert mit " + part;
    return text + " aus { " + source + "\r\n}\n\r";
}

} // namespace

bool MixChannelsFromClipboard(ImageWindow& view, const Arry& pasted, const std::string& source) {
    ImageDocument& doc = DocumentOf(view);
    const bool weighted = doc.HasWeights();
    const bool done = CombineInWindow(
        view, pasted, MakeRGB16(0, 0, 0),
        [&](Arry& target, int32_t x0, int32_t y0, std::string& step) {
            if (!AskChannelMix(view)) return false;
            const int32_t plane = std::clamp(g_mixPlane, 1, 4) - 1;
            const double own = weighted ? g_mixOwn : 0;
            MixPixels(target, x0, y0, pasted, plane, float(own));
            // A mix into the weights makes the image weighted; the first
            // pixel's word tells.
            dRGB16& first = *PixelAt(target, 0, 0);
            if (plane == 3 && first.tag == kNoWeightTag) first.tag = kNoWeightTag - 1;
            static const char* const kPlanes[4] = {"Rot", "Grün", "Blau", "Gewichtung"};
            char text[160];
            std::snprintf(text, sizeof text,
                          " eingefügt (zu RGBA,E = %.2g|%.2g|%.2g|%.2g|%.2g) aus ", g_mixWeights[0],
                          g_mixWeights[1], g_mixWeights[2], g_mixWeights[3], g_mixOwn);
            step = std::string(kPlanes[plane]) + text + source;
            return true;
        });
    if (done) doc.CheckWeights();
    return done;
}

bool CombineHueOrIntensity(ImageWindow& view, int32_t code, const Arry& pasted,
                           const std::string& source) {
    ImageDocument& doc = DocumentOf(view);
    if (!ClipboardImageFits(view, pasted)) return false;
    if (!AskHueIntensity(view)) return false;
    const uint32_t options = g_hueOptions;
    const bool hue = (code & 7) == kCombineHue;
    const HueWeights weights = WeightsOf(options);
    const double scaled = std::min(65535.0, std::fabs(g_hueOffset) * 256);
    const int32_t k = int32_t(g_hueOffset < 0 ? -scaled : scaled);
    const bool bySaturation = (options & kBySaturation) != 0;
    const std::string step = HueStepText(hue, options, weights, source);

    if (doc.LocalImage().NumDims() != 2) {
        // A grey image of mean brightness, weighted, takes the combination.
        dRGB16 grey = MakeRGB16(32768, 32768, 32768);
        grey.tag = 1;
        return CombineInWindow(view, pasted, grey,
                               [&](Arry& target, int32_t x0, int32_t y0, std::string& text) {
                                   HuePixels(target, x0, y0, pasted, hue, weights, k, bySaturation);
                                   text = step;
                                   return true;
                               });
    }
    // The window's image as it is (cut to the section) or as the display renders
    // it becomes the target, shown as a processing result.
    Arry target;
    const bool raw = (options & kOnRawImage) != 0;
    if (raw) {
        if (!doc.GetImageCopy(target, true, true) || target.NumDims() != 2) return false;
    } else {
        doc.UseSettings(nullptr);
        if (!ComputeImage(view, &target, 0, nullptr)) return false;
    }
    if (target.NumDims() != 2 || target.DimSize(0) != pasted.DimSize(0) ||
        target.DimSize(1) != pasted.DimSize(1)) {
        win::ShowMessageBox(DialogOwner(view),
                            "Das Bild in der Zwischenablage hat nicht die passende Größe!",
                            "Fehler beim Einfügen", win::MB_OK | win::MB_ICONEXCLAMATION);
        return false;
    }
    target.MakeUnique();
    HuePixels(target, 0, 0, pasted, hue, weights, k, bySaturation);
    return ShowResult(view, target, (options & kNewWindow) != 0, "\r\n" + step, raw, true) !=
           nullptr;
}

void CombineColoursFromClipboard(ImageWindow& view, int32_t id) {
    if (id != CM_BV_COMBINE_CHANNELMIX && id != CM_BV_COMBINE_HUE && id != CM_BV_COMBINE_INTENSITY)
        return;
    Arry pasted;
    NewStr title;
    if (!ReadClipboardToCombine(view, pasted, title)) return;
    try {
        if (id == CM_BV_COMBINE_CHANNELMIX)
            MixChannelsFromClipboard(view, pasted, ClipboardSourceName(title));
        else
            CombineHueOrIntensity(view, id == CM_BV_COMBINE_HUE ? kCodeHue : kCodeIntensity, pasted,
                                  ClipboardSourceName(title));
    } catch (const std::bad_alloc&) {
        DocumentOf(view).ShowImageError(nullptr);
    }
}
