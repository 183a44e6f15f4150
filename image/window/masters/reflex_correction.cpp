// The whole-image reflex and scatter-cone correction: every bright pixel spreads
// its light over a disc through the profile table; the sum goes into the master
// dark.
#include "image/window/masters/reflex_correction.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/fits/peak_fit.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/correction/reflex_light.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/geometry/image_rect.h"
#include "image/window/masters/image_corrections.h"
#include "image/window/section_operations.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/master_raw.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/display_operations.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// F1 in the dialogs of these commands: the part on the corrections of the picture.
constexpr int32_t kReflexHelp = 7765;

// Whether the parameters are asked again after a click on a peak.
int32_t g_askAgain = 0;

// click: the variant for a clicked star.
bool EditReflexParams(const CorrectionParts& parts, ReflexParams& p, bool scatter,
                      bool click = false) {
    // Set before the dialog opens, so the last box starts ticked each time. Unticking it holds
    // until one of these dialogs opens again, the whole-image one included.
    g_askAgain = 1;
    // The rows point straight into `p` and g_askAgain, so both must outlive the dialog. Row n
    // belongs to texts[n] below, and the null pointer ends the item list; a new parameter needs
    // its place in all three arrays.
    AutoItem rows[8];
    AutoItem::InitInt(rows[0], &p.radius, 1, 1000, 1);
    AutoItem::InitDouble(rows[1], &p.strength, 1e-10, 1e8, 1);
    AutoItem::InitDouble(rows[2], &p.red, 0, 111, 1);
    AutoItem::InitDouble(rows[3], &p.green, 0, 111, 1);
    // Row 4 changes its meaning with the kind: the scatter cone reads the exponent and has no
    // displacement, the reflex reads the angle and has a flat profile.
    if (scatter)
        AutoItem::InitDouble(rows[4], &p.exponent, 1e-6, 111, 1);
    else
        AutoItem::InitDouble(rows[4], &p.angle, 0, 11, 1);
    // Row 5 is shared too: the click on a star reads fwhm and never limit, the whole-image run
    // reads limit and never fwhm.
    if (click)
        AutoItem::InitDouble(rows[5], &p.fwhm, 0, 100, 1);
    else
        AutoItem::InitDouble(rows[5], &p.limit, 0, 256, 1);
    // Only the click on a peak reads the extrapolated part.
    AutoItem::InitInt(rows[6], &p.extrapolatedOnly, 0, 1, click ? 1 : -1);
    AutoItem::InitInt(rows[7], &g_askAgain, 0, 1, 1);
    AutoItem* items[] = {&rows[0], &rows[1], &rows[2], &rows[3], &rows[4],
                         &rows[5], &rows[6], &rows[7], nullptr};
    const AutoText texts[] = {
        {"Korrektur-&Radius", 0},
        {"Korrektur-&Stärke", 0},
        {"&Farbkorrekturfaktor für Rot", 0},
        {"Farbkorrekturfaktor für &Grün", 0},
        {scatter ? "&Exponent für den radialen Abfall" : "Koeffizient für die &Winkelkorrektur", 0},
        {click
             ? "&Peak-Breite (FWHM) für gesättigte Peaks vorgeben\n (0 für automatische "
               "Bestimmung)"
             : "&Untergrenze für die Berücksichtigung schwacher Pixel\n (Rohdatenwert, 0.04..256)",
         0},
        {"&Nur für den extrapolierten (abgeschnittenen) Teil des Peaks korrigieren", 1},
        {".Parameter nach Klick auf Peak erneut abfragen", 1}};
    AutoNEditDialog dialog(&parts.owner, HDialogDef{kReflexHelp, 0, nullptr, nullptr}, items,
                           texts);
    dialog.SetCaption(scatter ? "Streukegel-Korrektur:" : "Reflex-Korrektur:");
    dialog.RunModalEx(7673);
    return AutoNEditDialog::Confirmed();
}

// The RAW-dark question; false when the command ends.
bool RemoveRawDark(const CorrectionParts& parts, const char* caption) {
    // The question comes up when dark subtraction is on and the slot holds a dark flagged as RAW;
    // in the other cases the command goes on at once with true.
    ImageDocument& doc = parts.doc;
    ImageSettings& settings = doc.Settings();
    MasterFrame& slot = *doc.Master(kMasterDark);
    if (!(settings.procFlags & kProcDarkSubtraction) || slot.IsEmpty() ||
        !(slot.flags & kMasterRaw))
        return true;
    if (win::ShowMessageBox(&parts.owner,
                            "Die Korrektur kann nicht in RAW-Darks eingearbeitet werden!\n\n"
                            "Soll das vorhandene RAW-Dark gelöscht werden?",
                            caption, win::MB_OKCANCEL | win::MB_ICONQUESTION) != win::IDOK)
        return false;
    // The slot is emptied and switched off before the refresh, so that the refresh no longer finds
    // the RAW dark in use.
    slot.Clear();
    doc.EnableMaster(kMasterDark, false);
    // An image read with the RAW dark is read again without it.
    RefreshForMaster(parts.window, kMasterDark);
    return true;
}

// The format must take exactly one double. snprintf cuts off at 64 bytes and still terminates the
// text; ",s=%g" with 0.01 appends ",s=0.01".
void AppendG(std::string& text, const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    text += buffer;
}

} // namespace

// Hands out a reference to one of two statics, so what a dialog changes is what the next command
// of that kind starts from. The cone's values are given by position and follow the field order of
// ReflexParams: radius 100, strength 0.01, exponent 4, sourceDivisor 10000.
ReflexParams& ReflexDefaults(bool scatter) {
    static ReflexParams reflex;
    static ReflexParams cone{100, 0.01, 0.005, 0, 1.0, 4.0, 1.0, 1.0, 1, 10000};
    return scatter ? cone : reflex;
}

// Gathers the light of all bright pixels in `light` first and touches the master dark after the
// loop, so stopping the progress dialog adds nothing to it.
void CmReflexCorrection(const CorrectionParts& parts, bool scatter) {
    ImageDocument& doc = parts.doc;
    const char* caption = scatter ? "Streukegel-Korrektur" : "Reflex-Korrektur";
    try {
        ImageSettings& settings = doc.Settings();
        MasterFrame& slot = *doc.Master(kMasterDark);
        // This comes before GetImageCopy, so the copy is taken after the image has been refreshed
        // without the RAW dark.
        if (!RemoveRawDark(parts, caption)) return;
        ReflexParams& p = ReflexDefaults(scatter);
        if (!EditReflexParams(parts, p, scatter)) return;
        Arry image;
        bool on[3];
        int32_t planes = 0;
        // The shift relies on the red, green and blue flags being neighbouring bits in this order.
        // The inner assignment yields a bool, so `planes` counts the planes switched on.
        for (int c = 0; c < 3; ++c)
            planes += on[c] = (settings.procFlags & (kProcBackgroundRed << c)) != 0;
        if (!doc.GetImageCopy(image, false, true) || image.NumDims() != 2 || planes == 0) {
            ErrorBox(&parts.owner, "Kein Peak sichtbar!");
            return;
        }
        // The mosaic is later looked up with full image coordinates, not those of the active area,
        // since the colour pattern is counted from the image's origin.
        const bool bayer = (settings.format & kFormatBayer) != 0;
        const uint32_t mosaic = parts.display.BayerMosaic(false);
        ProfileTable table;
        double w = 0;
        if (scatter) {
            table.InitPower(p.radius, p.exponent);
        } else {
            table.InitFlat(p.radius);
            w = p.angle;
        }
        // The area is x, y, width, height. The centre is that of the whole image, expressed
        // relative to the area: W = 1001 and x0 = 100 give 500 - 100 = 400.
        const int32_t W = image.DimSize(0), H = image.DimSize(1);
        int32_t area[4];
        parts.sections.ActiveArea(W, H, area);
        const int32_t x0 = area[0], y0 = area[1], aw = area[2], ah = area[3];
        const double cx = W / 2 - x0, cy = H / 2 - y0;
        ReflexLight light(x0, y0, aw, ah);
        // Brings the limit to 16-bit words: 1.0 becomes 256. The largest entry, 256, would give
        // 65536, which does not fit uint16_t, so it is held at 65535.
        const uint16_t U = uint16_t(std::min(65535.0, p.limit * 256));
        // The division by 2^24 is already part of the amplitudes, which is why AddInto gets the
        // factor 1.0 below. A word of 25600 at strength 0.01 gives 256 / 2^24 = 2^-16.
        const double unit = p.strength / 16777216.0;
        const int32_t R = p.radius;
        // Rows between two progress steps: 3000 rows give 3000 / 100 = 30, and 5 rows give 5 / 10
        // = 0, raised to 1 so that the modulo below never divides by zero.
        const int32_t stepEvery = std::max(1, ah / std::clamp(ah / 10, 10, 100));
        SimpleProgressDialog progress(&parts.owner, 0, caption);
        progress.SetRangeText("%%d von %d Bildzeilen berechnet", 0, ah);
        int32_t shown = 0;
        for (int32_t r = 0; r < ah; ++r) {
            if (r > 0 && r % stepEvery == 0) {
                if (!progress.Advance(r - shown)) return;
                shown = r;
            }
            for (int32_t c = 0; c < aw; ++c) {
                // The landing place lies further from the image centre by the fraction w, cut
                // towards zero: at w = 0.005 a pixel 300 columns out moves by 1, one 100 columns
                // out stays. With w = 0, as for the cone, the light stays centred on its source.
                const int32_t ci = c + int32_t((c - cx) * w), ck = r + int32_t((r - cy) * w);
                const dRGB16& px = *PixelAt(image, x0 + c, y0 + r);
                // A mosaic pixel carries one colour in word 0. Its light goes into the first plane
                // with a step of 2, because the same colour repeats at every second pixel in a
                // Bayer pattern.
                if (bayer) {
                    const int32_t colour = BayerColourOf(mosaic, x0 + c, y0 + r);
                    if (colour < 0 || !on[colour] || px.Word(0) < U) continue;
                    const double f = colour == 0 ? p.red : colour == 1 ? p.green : 1.0;
                    const double a[3] = {px.Word(0) * unit * f, 0, 0};
                    const bool use[3] = {true, false, false};
                    light.Spread(table, R, ci, ck, a, 2, use);
                    continue;
                }
                // A colour pixel is dropped when all three words are below the limit. With U =
                // 256, the pixel (300, 10, 10) still spreads its weak green and blue as well.
                if (px.r < U && px.g < U && px.b < U) continue;
                const double a[3] = {px.r * unit * p.red, px.g * unit * p.green, px.b * unit};
                light.Spread(table, R, ci, ck, a, 1, on);
            }
        }
        progress.Destroy(1);
        // Into the master dark (a black one of the image's size when there is
        // none that fits).
        Arry dark;
        if (!DarkToEdit(parts, nullptr, dark)) return;
        // In a mosaic the whole light lies in the first word, so the switches for green and blue
        // have no say here.
        const bool words[3] = {bayer || on[0], !bayer && on[1], !bayer && on[2]};
        light.AddInto(dark, words, 1.0);
        // The slot's name may be null. The correction is appended to an existing name, so repeated
        // runs stay readable; the cone's defaults give
        // "Streukegel(r=100,Expon=4,s=0.01,R*1,G*1,Limit=1)".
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
        AdoptDark(parts, dark, name.c_str());
    } catch (...) {
        doc.ShowImageError(nullptr);
    }
}

// Prepares the parameters and chooses the tool; the correction itself runs in ReflexAtPeak at the
// click, which learns the kind from the tool. Cancelling either dialog leaves the current tool
// alone.
void CmPeakReflexInterpolation(const CorrectionParts& parts, bool scatter) {
    ImageDocument& doc = parts.doc;
    try {
        if (!RemoveRawDark(parts, scatter ? "Streukegel-Korrektur" : "Reflex-Korrektur")) return;
        if (!EditReflexParams(parts, ReflexDefaults(scatter), scatter, true)) return;
        parts.mouse.SetMouseTool(scatter ? kToolPeakScatter : kToolPeakReflex);
    } catch (...) {
        doc.ShowImageError(nullptr);
    }
}

// Fits a Gauss peak per colour plane around the mark, collects the reflex or halo of the fitted
// model and, after a confirmation, adds it to the master dark. `mark` is read as x start, x
// length, y start, y length.
void ReflexAtPeak(const CorrectionParts& parts, const int32_t mark[4], int32_t tool) {
    ImageDocument& doc = parts.doc;
    const bool scatter = tool == kToolPeakScatter || tool == kToolPeakScatterNext;
    const int32_t nextTool = scatter ? kToolPeakScatterNext : kToolPeakReflexNext;
    try {
        ReflexParams& p = ReflexDefaults(scatter);
        if (g_askAgain && !EditReflexParams(parts, p, scatter, true)) return;
        const ImageSettings& settings = doc.Settings();
        Arry image;
        bool on[4];
        int32_t planes = 0;
        for (int c = 0; c < 3; ++c)
            planes += on[c] = (settings.procFlags & (kProcBackgroundRed << c)) != 0;
        const bool bayer = (settings.format & kFormatBayer) != 0;
        // A Bayer mosaic has two green sites per cell; plane 3 is handled as the second and
        // follows the switch for green.
        on[3] = bayer && on[1];
        if (!doc.GetImageCopy(image, false, true) || image.NumDims() != 2 || planes == 0) {
            ErrorBox(&parts.owner, "Kein Peak sichtbar!");
            return;
        }
        const int32_t W = image.DimSize(0), H = image.DimSize(1);
        const double w = scatter ? 0.0 : p.angle;
        // Mosaic light is spread in steps of 2 pixels, so half the radius covers the same
        // distance: 20 becomes 10 steps. A radius of 1 would halve to 0 and is kept at 1.
        const int32_t R = std::max(bayer ? p.radius / 2 : p.radius, 1);
        ProfileTable table;
        if (scatter)
            table.InitPower(R, p.exponent);
        else
            table.InitFlat(R);
        // The fitted area (a click widened) and the accumulation area around the
        // place where the light lands.
        const int32_t reach = bayer ? 15 : 10;
        // Both arrays hold start and length for x, then for y. The order is turned into x, y,
        // width, height where they are handed on below.
        int32_t fit[4], acc[4];
        for (int a = 0; a < 2; ++a) {
            const int32_t extent = a == 0 ? W : H;
            int32_t start = std::clamp(mark[a * 2], 0, extent - 1);
            int32_t length = std::clamp(mark[a * 2 + 1], 1, extent - start);
            // The middle is taken from the mark before WidenClick changes start and length, so
            // widening at an image border does not shift the landing place.
            int32_t m = start + length / 2;
            WidenClick(start, length, extent, reach);
            fit[a * 2] = start;
            fit[a * 2 + 1] = length;
            m += int32_t(std::floor((m - extent / 2) * w + 0.5));
            // Room for the disc, half the fitted length and 3 pixels of margin: R = 20 and length
            // 21 give 20 + 11 + 3 = 34. If the landing place is so far outside that nothing
            // overlaps the image, the length below becomes 0.
            const int32_t half = R + (length + 1) / 2 + 3;
            const int32_t lo = std::max(0, m - half), hi = std::min(extent - 1, m + half);
            acc[a * 2] = lo;
            acc[a * 2 + 1] = std::max(0, hi - lo + 1);
        }
        const int32_t area[4] = {fit[0], fit[2], fit[1], fit[3]};
        ReflexLight light(acc[0], acc[2], acc[1], acc[3]);
        std::string text = kPeakTableHead;
        bool fitted = false;
        SimpleProgressDialog progress(&parts.owner, 0, "Reflex/Streu-Korrektur für Gauss-Peaks");
        progress.SetRangeText("%d Prozent berechnet", 0, 100);
        // A plane that cannot be loaded is passed over, one whose fit fails leaves its error in
        // the text; the others still count, and one success is enough for `fitted`.
        for (int32_t plane = 0; plane < 4; ++plane) {
            if (!on[plane]) continue;
            PlaneColorPeak peak;
            if (!peak.Load(image, plane, PeakLayout(doc), area)) continue;
            AppendPlaneLabel(text, plane, bayer);
            PeakFitOptions options;
            options.runs1 = 1;
            options.iterations1 = 1000;
            options.saturationWeights = true;
            // In a Gauss curve e^(-(r/b)²) the width b is the FWHM divided by 2·sqrt(ln 2), hence
            // the factor 0.60056. Dividing by the scale brings it to the peak's sampling; with 0
            // no width is preset.
            if (p.fwhm != 0) options.fixedWidth = p.fwhm * 0.6005612043932 / 10 / peak.scale;
            const PeakFitResult result = FitPeak(peak, options);
            if (!progress.Advance(1)) return;
            if (!result.fitted) {
                text += result.error;
                continue;
            }
            PeakTableLine(text, result.params, peak, result.chiSquare);
            fitted = true;
            // The model, or only what the clipping cut off, spread over the disc.
            Arry surface;
            GaussSurface(peak.X, peak.Y, surface, result.params);
            const int32_t colour = plane == 3 ? 1 : plane;
            const double t = colour == 0 ? p.red : colour == 1 ? p.green : 1.0;
            const int32_t target = bayer ? 0 : colour;
            const int32_t step = bayer ? 2 : 1;
            for (int32_t r = 0; r < surface.DimSize(1); ++r)
                for (int32_t c = 0; c < surface.DimSize(0); ++c) {
                    double v = *static_cast<double*>(surface.Array2DElementPtr(c, r));
                    // Taking the measured value off the model leaves what the peak lacks against
                    // its fit, which is the clipped top.
                    if (p.extrapolatedOnly)
                        v -= *static_cast<double*>(peak.Z.Array2DElementPtr(c, r));
                    v *= p.strength;
                    // Written as a negated comparison so that NaN is skipped along with the tiny
                    // contributions.
                    if (!(v > result.params[1] / 10000)) continue;
                    // Samples go back to image pixels, then out to the landing place, rounded by
                    // floor(v + 0.5), and finally into the accumulation area: origin 100, scale 2
                    // and c = 5 give x = 110.
                    int32_t x = peak.originX + c * peak.scale, y = peak.originY + r * peak.scale;
                    x += int32_t(std::floor((x - W / 2) * w + 0.5));
                    y += int32_t(std::floor((y - H / 2) * w + 0.5));
                    light.SpreadSpaced(table, R, x - acc[0], y - acc[2], target, t, v, step);
                }
        }
        progress.Destroy(1);
        text += fitted ? "\n\nPeak korrigieren?" : "\n\nNochmal versuchen?";
        const int answer = win::ShowMessageBox(&parts.owner, text,
                                               "Peak-Analyse mit Gauss-Fit I*e^((r-r0)²/b²) + Io",
                                               win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        // No after a successful fit, and Yes after a failed one, both go on to the next click
        // without changing the dark.
        if (answer == win::IDCANCEL || (answer == win::IDNO && !fitted)) return;
        if (fitted && answer == win::IDYES) {
            Arry dark;
            if (!DarkToEdit(parts, nullptr, dark)) {
                parts.mouse.ResetMouseTool();
                return;
            }
            const bool words[3] = {bayer || on[0], !bayer && on[1], !bayer && on[2]};
            // The strength was applied here without the division by 2^24, so unlike the
            // whole-image run this one passes 2^24 as the factor.
            light.AddInto(dark, words, 16777216.0);
            AdoptDark(parts, dark, nullptr);
        }
        // The follow-up tool stands for the same kind, so further stars can be clicked with the
        // parameters kept.
        parts.mouse.SetMouseTool(nextTool);
    } catch (...) {
        doc.ShowImageError(nullptr);
    }
}
