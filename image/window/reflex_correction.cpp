// The whole-image reflex and scatter-cone correction: every bright pixel spreads
// its light over a disc through the profile table; the sum goes into the master
// dark.
#include "image/window/reflex_correction.h"

#include "core/arrays/arry.h"
#include "image/calib/dib.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"
#include "image/window/bitmap_view.h"
#include "image/window/geometry/image_rect.h"
#include "image/window/master_frame.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Whether the parameters are asked again after a click on a peak.
int32_t g_askAgain = 0;

// Edits p in place: the rows hold pointers to its fields, so the caller reads the new values from
// the same object once this returns true.
bool EditReflexParams(BitmapView& view, ReflexParams& p, bool scatter) {
    g_askAgain = 1;
    AutoItem rows[8];
    AutoItem::InitInt(rows[0], &p.radius, 1, 1000, 1);
    AutoItem::InitDouble(rows[1], &p.strength, 1e-10, 1e8, 1);
    AutoItem::InitDouble(rows[2], &p.red, 0, 111, 1);
    AutoItem::InitDouble(rows[3], &p.green, 0, 111, 1);
    if (scatter)
        AutoItem::InitDouble(rows[4], &p.exponent, 1e-6, 111, 1);
    else
        AutoItem::InitDouble(rows[4], &p.angle, 0, 11, 1);
    AutoItem::InitDouble(rows[5], &p.limit, 0, 256, 1);
    // Only the click on a peak reads the extrapolated part.
    AutoItem::InitInt(rows[6], &p.extrapolatedOnly, 0, 1, -1);
    AutoItem::InitInt(rows[7], &g_askAgain, 0, 1, 1);
    // Rows and texts belong together by position, so they have to be reordered together; row 4 and
    // its label switch on the same scatter flag. The null ends the item list.
    AutoItem* items[] = {&rows[0], &rows[1], &rows[2], &rows[3], &rows[4],
                         &rows[5], &rows[6], &rows[7], nullptr};
    const AutoText texts[] = {
        {"Korrektur-&Radius", 0},
        {"Korrektur-&Stärke", 0},
        {"&Farbkorrekturfaktor für Rot", 0},
        {"Farbkorrekturfaktor für &Grün", 0},
        {scatter ? "&Exponent für den radialen Abfall" : "Koeffizient für die &Winkelkorrektur", 0},
        {"&Untergrenze für die Berücksichtigung schwacher Pixel\n (Rohdatenwert, 0.04..256)", 0},
        {"&Nur für den extrapolierten (abgeschnittenen) Teil des Peaks korrigieren", 1},
        {".Parameter nach Klick auf Peak erneut abfragen", 1}};
    AutoNEditDialog dialog(&view, HDialogDef{0, 0, nullptr, nullptr}, items, texts);
    dialog.SetCaption(scatter ? "Streukegel-Korrektur:" : "Reflex-Korrektur:");
    dialog.RunModalEx(7673);
    return AutoNEditDialog::Confirmed();
}

void AppendG(std::string& text, const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    text += buffer;
}

} // namespace

// There is one static set per kind for the whole program. The caller gets a reference and lets the
// dialog write into it, so the values entered last are proposed at the next call.
ReflexParams& ReflexDefaults(bool scatter) {
    static ReflexParams reflex;
    static ReflexParams cone{100, 0.01, 0.005, 0, 1.0, 4.0, 1.0, 1.0, 1, 10000};
    return scatter ? cone : reflex;
}

// Sizes the table for lookups by squared distance: values is indexed by i*i + j*j, which avoids a
// square root per position. halfWidth[j] is the widest i still inside the disc in row j, so the
// index stays within n. Radius 5 gives n = 25 and half widths 5, 4, 4, 4, 3, 0.
void ProfileTable::Init(int32_t radius) {
    n = radius * radius;
    values.assign(size_t(n) + 2, 0);
    halfWidth.assign(size_t(radius) + 1, 0);
    for (int32_t j = 0; j <= radius; ++j)
        halfWidth[size_t(j)] = uint16_t(std::floor(std::sqrt(double(n) - double(j) * j)));
}

void ProfileTable::InitFlat(int32_t radius) {
    Init(radius);
    // Index n, a position exactly on the rim, is filled as well; the entry behind it keeps the 0
    // from Init.
    std::fill(values.begin(), values.begin() + n + 1, uint16_t(65535));
    const int32_t J = std::min(3, n / 8);
    for (int32_t j = J; j >= 1; --j)
        values[size_t(n - 1 - j)] = uint16_t(j * 65535 / 4);
}

// The weight falls with the distance as (1 - d / radius) to the exponent, scaled to 65535, where d
// is the root of the index. At radius 10 and index 25 the base is 0.5, so exponent 1 gives 32767
// and exponent 2 gives 16383. Exponent 0 would be 1 everywhere and is handed to the flat table.
void ProfileTable::InitPower(int32_t radius, double exponent) {
    if (exponent == 0) {
        InitFlat(radius);
        return;
    }
    Init(radius);
    for (int32_t m = 1; m <= n; ++m)
        values[size_t(m)] = uint16_t(
            std::min(65535.0, std::pow(1 - std::sqrt(double(m)) / radius, exponent) * 65535));
    // Index 0 is the centre itself, so in the cone a bright pixel adds nothing to its own
    // position.
    values[0] = 0;
}

// Runs in three stages: settle the parameters and the source image, sum the spread light as floats
// for the active section, then add the sums to a copy of the master dark. The copy is swapped into
// the slot at the end, so a cancelled calculation leaves no half-corrected dark behind.
void CmReflexCorrection(BitmapView& view, bool scatter) {
    const char* caption = scatter ? "Streukegel-Korrektur" : "Reflex-Korrektur";
    try {
        ImageSettings& settings = view.Settings();
        MasterFrame& slot = *view.GetMaster(kMasterDark);
        if ((settings.procFlags & kProcDarkSubtraction) && !slot.IsEmpty() &&
            (slot.flags & kMasterRaw)) {
            if (win::ShowMessageBox(
                    &view,
                    "Die Korrektur kann nicht in RAW-Darks eingearbeitet werden!\n\n"
                    "Soll das vorhandene RAW-Dark gelöscht werden?",
                    caption, win::MB_OKCANCEL | win::MB_ICONQUESTION) != win::IDOK)
                return;
            slot.Clear();
            view.EnableMaster(kMasterDark, false);
        }
        // A reference on purpose: the dialog's changes go into the remembered set of this kind.
        ReflexParams& p = ReflexDefaults(scatter);
        if (!EditReflexParams(view, p, scatter)) return;
        Arry image;
        bool on[3];
        int32_t planes = 0;
        for (int c = 0; c < 3; ++c)
            planes += on[c] = (settings.procFlags & (kProcBackgroundRed << c)) != 0;
        // With no colour plane switched on there is nothing that could receive light, so that case
        // ends with the same message as a missing image.
        if (!view.GetImageCopy(image, false, true) || image.NumDims() != 2 || planes == 0) {
            ErrorBox(&view, "Kein Peak sichtbar!");
            return;
        }
        const bool bayer = (settings.format & kFormatBayer) != 0;
        ProfileTable table;
        double w = 0;
        if (scatter) {
            table.InitPower(p.radius, p.exponent);
        } else {
            table.InitFlat(p.radius);
            // The displacement factor stays 0 for the cone, which centres its discs on the bright
            // pixels themselves.
            w = p.angle;
        }
        const int32_t W = image.DimSize(0), H = image.DimSize(1);
        int32_t x0 = 0, y0 = 0, aw = W, ah = H;
        // From here on rows and columns count from the section's corner, and light outside the
        // section is neither read nor written. The limits are cut to the image: with W = 1000,
        // start 900 and count 300 give x0 = 900 and aw = 100.
        if (const ImageRect* s = view.GetActiveSection()) {
            x0 = std::min<int32_t>(int32_t(s->x.start), W - 1);
            y0 = std::min<int32_t>(int32_t(s->y.start), H - 1);
            aw = int32_t(std::min<int64_t>(s->x.count, W - x0));
            ah = int32_t(std::min<int64_t>(s->y.count, H - y0));
        }
        // The middle of the whole image, expressed in section coordinates, because the
        // displacement below is measured from there even when a section is active.
        const double cx = W / 2 - x0, cy = H / 2 - y0;
        std::vector<float> sums(size_t(aw) * ah * 3, 0.0f);
        // The limit is given as a raw value while the pixel words hold 256 times that: 4 becomes
        // 1024. The top setting 256 would be 65536 and is capped to fit the word.
        const uint16_t U = uint16_t(std::min(65535.0, p.limit * 256));
        // The divisor is 256 * 65536 and takes out the table's 16-bit scale along with a factor of
        // 256. At strength 1 and full weight a pixel word of 25600 adds about 100 to a position.
        const double unit = p.strength / 16777216.0;
        const int32_t R = p.radius;
        // Aims at 10 to 100 progress steps: 2000 rows report every 20 rows, 50 rows every 5, and
        // fewer than 10 rows after each one.
        const int32_t stepEvery = std::max(1, ah / std::clamp(ah / 10, 10, 100));
        SimpleProgressDialog progress(&view, 0, caption);
        progress.SetRangeText("%%d von %d Bildzeilen berechnet", 0, ah);
        // Adds light a[p] over the disc around (ci, ck), every `step`-th position.
        const auto spread = [&](int32_t ci, int32_t ck, const double a[3], int32_t step,
                                const bool use[3]) {
            for (int32_t j = -R; j <= R; j += step) {
                const int32_t k = ck + j;
                if (k < 0 || k >= ah) continue;
                const int32_t hw = table.halfWidth[size_t(std::abs(j))];
                // Starts at a multiple of step, so i = 0 is met and step 2 stays on columns of the
                // same parity as ci: a half width of 5 gives -4, -2, 0, 2, 4.
                for (int32_t i = -(hw - (hw % step)); i <= hw; i += step) {
                    const int32_t x = ci + i;
                    if (x < 0 || x >= aw) continue;
                    const double v = table.values[size_t(i * i + j * j)];
                    float* cell = &sums[(size_t(k) * aw + x) * 3];
                    for (int c = 0; c < 3; ++c)
                        if (use[c]) cell[c] += float(v * a[c]);
                }
            }
        };
        int32_t shown = 0;
        for (int32_t r = 0; r < ah; ++r) {
            if (r > 0 && r % stepEvery == 0) {
                // Advance takes the rows done since the last report, not the total. Leaving here
                // is possible without undoing anything, since the sums have not reached the dark
                // yet.
                if (!progress.Advance(r - shown)) return;
                shown = r;
            }
            for (int32_t c = 0; c < aw; ++c) {
                // The disc's centre moves away from the image's middle in proportion to the
                // distance. With cx = 500 and w = 0.5, column 700 spreads around 800 and column
                // 300 around 200.
                const int32_t ci = c + int32_t((c - cx) * w), ck = r + int32_t((r - cy) * w);
                const dRGB16& px = *PixelAt(image, x0 + c, y0 + r);
                if (bayer) {
                    const int32_t colour = view.BayerColorAt(x0 + c, y0 + r, false);
                    if (colour < 0 || !on[colour] || px.Word(0) < U) continue;
                    // Red and green are weighted relative to blue, whose factor is fixed at 1.
                    const double f = colour == 0 ? p.red : colour == 1 ? p.green : 1.0;
                    const double a[3] = {px.Word(0) * unit * f, 0, 0};
                    const bool use[3] = {true, false, false};
                    spread(ci, ck, a, 2, use);
                    continue;
                }
                // One channel at or above the limit is enough; the pixel's weaker channels are
                // then spread along with it.
                if (px.r < U && px.g < U && px.b < U) continue;
                const double a[3] = {px.r * unit * p.red, px.g * unit * p.green, px.b * unit};
                spread(ci, ck, a, 1, on);
            }
        }
        progress.Destroy(1);
        // Into the master dark (a black one of the image's size when there is
        // none that fits).
        const double scale = (settings.procFlags & kProcDarkSubtraction) ? settings.darkScale : 1.0;
        Arry dark;
        // An existing dark is extended only if it matches the image's size, because the sums are
        // added position by position.
        if (!slot.IsEmpty() && slot.image.NumDims() == 2 && slot.image.DimSize(0) == W &&
            slot.image.DimSize(1) == H) {
            dark.Copy(slot.image, 0);
        } else {
            MakePixelArray(dark, W, H);
            ClearImagePixels(dark);
            slot.name.Assign(nullptr);
            slot.path.Assign(nullptr);
            slot.weight = 0;
            slot.flags = kMasterRawSettled;
        }
        for (int32_t r = 0; r < ah; ++r)
            for (int32_t c = 0; c < aw; ++c) {
                dRGB16& d = *PixelAt(dark, x0 + c, y0 + r);
                const float* cell = &sums[(size_t(r) * aw + c) * 3];
                for (int k = 0; k < 3; ++k) {
                    // Bayer data carries its single value in word 0, so the other words are left
                    // alone there; colour data skips the planes switched off.
                    if (bayer ? k != 0 : !on[k]) continue;
                    // Saturates instead of wrapping: 65000 plus 1000 is stored as 65535.
                    d.Word(k) = uint16_t(std::min(65535.0, double(d.Word(k)) + cell[k]));
                }
            }
        // The correction is appended to the dark's name, so a dark corrected several times lists
        // the steps in order, joined by " + ".
        std::string name = slot.name.Text() ? slot.name.Text() : "";
        if (!name.empty()) name += " + ";
        if (scatter) {
            name += "Streukegel(r=" + std::to_string(R);
            AppendG(name, ",Expon=%g", p.exponent);
        } else {
            name += "Reflex(r=" + std::to_string(R);
            AppendG(name, ",w=%g)", w);
        }
        AppendG(name, ",s=%g", p.strength);
        AppendG(name, ",R*%g", p.red);
        AppendG(name, ",G*%g", p.green);
        AppendG(name, ",Limit=%g)", p.limit);
        slot.image.Swap(dark);
        slot.name.Assign(name.c_str());
        slot.flags &= ~uint32_t(3);
        view.EnableMaster(kMasterDark, true);
        // If dark subtraction was on, the previous factor stays; otherwise 1 is set, since a
        // factor left from an earlier dark would weight the new sums.
        settings.darkScale = scale;
        view.MarkModified();
        view.Redraw(true);
    } catch (...) {
        view.ShowImageError(nullptr);
    }
}
