// The polynomial flattening and background subtraction with stripe correction,
// and the manual background brush. Both write a correction frame (a master flat
// or dark) rather than the pixels, so that the image pipeline applies it and the
// master's name records what was done.
#include "image/window/masters/image_corrections.h"
#include "image/window/files/image_texts.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_poly.h"
#include "core/datasets/dset.h"
#include "core/strings/new_str.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/fits/peak_fit.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/fits/plane_cursor.h"
#include "image/calib/fits/region_list.h"
#include "image/calib/fits/surface_flatten.h"
#include "image/calib/fits/tile_walker.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/window/view/compute_image.h"
#include "image/geometry/image_rect.h"
#include "image/window/masters/master_exchange.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/reflex_correction.h"
#include "image/window/process/result_placement.h"
#include "platform/qt/message_box.h"
#include "shell/client/velquo.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"
#include "image/window/file_operations.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Computes corrections of the picture as master frames and measures single peaks.
// PolynomialFlatten runs once from dialog to result: it asks for the values, computes the image,
// fits a surface, turns the fit into a frame and places image and frame in the target window. The
// brush works in many small calls: StartBrush copies image and dark into a BrushWork, BrushPixel
// changes that dark, and AdoptDark gives it back to the window. The dialog values of both live in
// static storage and are shared by the windows of the program. The colour planes to work on come
// from the background bits in the document's processing flags.
void RegisterImagecalibResources();

namespace {

// F1 in the dialogs of these commands: the part on the corrections of the picture.
constexpr int32_t kCorrectionsHelp = 7765;

constexpr int kFlattenDialog = 19060;
constexpr int kFlattenFirstBox = 19068;
constexpr const char* kStripeCaption = "Polynom- und Streifenkorrektur";

// The negated comparison sends NaN to 0 together with zero and negative values. Fractions are cut
// off, not rounded: 511.9 becomes 511.
uint16_t Clamp16(double v) {
    if (!(v > 0)) return 0;
    return v >= 65535 ? uint16_t(65535) : uint16_t(v);
}

// The format must hold exactly one conversion for a double; text beyond 95 characters is cut off.
void Append(std::string& text, const char* format, double a) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, a);
    text += buffer;
}

void AppendInt(std::string& text, const char* format, int64_t a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(a));
    text += buffer;
}

// The dialog and its checks; false when the command ends.
bool AskFlatten(const CorrectionParts& parts, FlattenValues& v, int32_t analysedCount,
                const ImageRect* section, bool regions) {
    ImageDocument& doc = parts.doc;
    // One bit for each of the twelve check boxes that start at kFlattenFirstBox; a cleared bit
    // disables its box. Keeping the whole image and extending need a section, the region choices
    // need a region list, and the choice of all planes is pointless when all three are analysed
    // already.
    uint32_t enabled = 0xFFF;
    if (!section) enabled &= ~uint32_t(kFlKeepWhole | kFlExtend);
    if (!regions) enabled &= ~uint32_t(kFlRegionsIn | kFlRegionsOut);
    if (analysedCount == 3) enabled &= ~uint32_t(kFlAllPlanes);
    // Runs until the values pass the checks or the user gives up. The rows write straight into the
    // caller's values, so a repeated dialog shows the last entries.
    for (;;) {
        AutoItem rows[4];
        AutoItem::InitInt(rows[0], &v.order, -1, 16, 19061);
        AutoItem::InitInt(rows[1], &v.tileSize, 0, 1048575, 19064);
        AutoItem::InitDouble(rows[2], &v.limit, 0.00390625, 256, 19062);
        // Without weights the row's id is negated, as the anti-blooming dialog does with a row
        // that does not apply.
        AutoItem::InitInt(rows[3], &v.weightLimit, 0, 65535, doc.HasWeights() ? 19063 : -19063);
        AutoItem* items[] = {&rows[0], &rows[1], &rows[2], &rows[3], nullptr};
        AutoDlgSpec spec{};
        spec.checkId = kFlattenFirstBox;
        spec.checkMask = 0xFFF;
        spec.flagWord = v.flags;
        spec.checkEnableMask = enabled;
        AutoInputDialog dialog(&parts.owner,
                               HDialogDef{kCorrectionsHelp, kFlattenDialog, nullptr, nullptr},
                               &spec, items, nullptr);
        dialog.RunModalEx(7662);
        if (spec.result == 0) return false;
        // Bits of disabled boxes keep their earlier state, so a choice made with a section comes
        // back when there is one again. Users of the flags must therefore test for the section and
        // the region list themselves, as PolynomialFlatten does.
        v.flags = (spec.flagWord & enabled) | (v.flags & ~enabled);
        const uint32_t f = v.flags;
        const char* warning = nullptr;
        // The radial flag counts from order 1 upwards; with order 0 or -1 it is ignored here and
        // the ordinary checks apply.
        const bool radial = (f & kFlRadial) && v.order > 0;
        if (radial) {
            if (v.order == 1)
                warning =
                    "Radial-symmetrische Polynome müssen von mindestens zweiter Ordnung sein!";
            else if (v.tileSize > 0)
                warning = "Radial-symmetrische Polynome können nicht abschittsweise berechnet "
                          "werden!";
        } else if (v.order < 0 && !(f & (kFlRows | kFlColumns))) {
            // Order -1 switches the polynomial off. One of the stripe corrections must then be on,
            // or there would be nothing to compute.
            warning = "Es wurde keine der Korrekturfunktionen ausgewählt!";
        } else if (v.tileSize > 0 && section && (f & kFlKeepWhole) && (f & kFlExtend)) {
            warning = "Abschittsweise berechnete Polynome können nicht außerhalb des aktuellen "
                      "Ausschnitts angewandt werden!";
        }
        if (!warning && regions && (f & kFlRegionsIn) && (f & kFlRegionsOut))
            warning = "Die Pixelauswahl nach der Bereichsliste ist widersprüchlich!";
        // These checks concern a polynomial fitted in tiles; tile size 0 means one fit over the
        // whole area.
        if (!warning && v.tileSize > 0 && v.order >= 0) {
            int32_t extent[2] = {0, 0};
            doc.ImageSize(extent[0], extent[1]);
            // With a section, its size limits the tiles; it is cut to the image size in case it
            // reaches beyond.
            if (section) {
                extent[0] = int32_t(std::min<uint32_t>(section->x.count, uint32_t(extent[0])));
                extent[1] = int32_t(std::min<uint32_t>(section->y.count, uint32_t(extent[1])));
            }
            bool small = false;
            for (int32_t n : extent) {
                // The record starts with the tile length, five eighths of it as step (plus
                // rounding) and one eighth as margin: a tile size of 64 gives 64, 40 and 8. The
                // values are checked as they stand after PartitionFit.
                FitTileRecord axis{v.tileSize, v.tileSize - 3 * (v.tileSize / 8), v.tileSize / 8};
                PartitionFit(axis, n);
                // The order must stay below the tile length less both margins. A length of 16 with
                // margins of 2 leaves 12, so order 11 passes and order 12 is refused.
                if (v.order >= axis.length - 2 * axis.margin) small = true;
            }
            if (small) warning = "Die innere Kachelgröße muss die Polynomordnung übertreffen!";
            if (!small) {
                // Estimates the number of tiles from the step; the lower bound of 1 prevents a
                // division by zero at tile size 1. An image of 4000 x 3000 with tile size 32 has
                // step 20 and 200 x 150 = 30000 tiles, so the user is asked; tile size 64 gives
                // 100 x 75 = 7500 and passes.
                const int64_t s = std::max(1, 5 * v.tileSize / 8);
                if ((extent[0] / s) * (extent[1] / s) > 10000) {
                    const int answer = win::ShowMessageBox(
                        &parts.owner,
                        "Achtung: Große Kachelzahlen führen zu sehr langen "
                        "Berechnungsdauern!\nTrotzdem fortsetzen?",
                        kStripeCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
                    if (answer == win::IDCANCEL) return false;
                    // No leads back to the dialog with the entered values, whereas Cancel ends the
                    // command.
                    if (answer == win::IDNO) continue;
                }
            }
        }
        if (!warning) return true;
        if (win::ShowMessageBox(&parts.owner, warning, kStripeCaption,
                                win::MB_OKCANCEL | win::MB_ICONEXCLAMATION) != win::IDOK)
            return false;
    }
}

// The fit with the progress dialog its kind shows; the dialog is gone before a
// message of the fit is shown.
const char* FitWithProgress(const CorrectionParts& parts, const Arry& image, const FlattenJob& job,
                            FlattenFit& fit) {
    // A null result means success, a text is an error to show, and an empty text ends the command
    // silently; PolynomialFlatten tells these three apart.
    if (job.values.Tiled()) {
        SimpleProgressDialog progress(&parts.owner, 0, "Polynomabschnitte anpassen");
        const char* message = FitFlattenSurface(image, job, fit, &progress);
        progress.Destroy(1);
        return message;
    }
    if (job.values.Radial()) {
        SimpleProgressDialog progress(&parts.owner, kSimpleProgressOkTemplate,
                                      "Radialsymmetrisches Polynom anpassen");
        const char* message = FitFlattenSurface(image, job, fit, &progress);
        progress.Destroy(1);
        return message;
    }
    return FitFlattenSurface(image, job, fit, nullptr);
}

// The text that names the fit in the master's name and the description.
std::string FlattenParameterText(const FlattenJob& job, const FlattenFit& fit, bool sectionMode) {
    const FlattenValues& v = job.values;
    const uint32_t f = v.flags;
    const bool radial = v.Radial(), tiles = v.Tiled();
    const bool rows = f & kFlRows, columns = f & kFlColumns;
    const int32_t fw = job.area[2], fh = job.area[3];
    std::string params;
    if (v.order >= 0) {
        AppendInt(params, "Poly(%d)", v.order);
        if (radial) params += " radial";
        if (tiles) {
            const int32_t extent[2] = {fw, fh};
            for (int a = 0; a < 2; ++a) {
                // The same start values as in the check of AskFlatten; change both together, or
                // the name will describe other tiles than those checked. Written per axis are
                // length, margin and overlap: 64, 8 and a step of 40 give "64, 8, 24".
                FitTileRecord axis{v.tileSize, v.tileSize - 3 * (v.tileSize / 8), v.tileSize / 8};
                PartitionFit(axis, extent[a]);
                params += a == 0 ? ", Abschnitte(" : ")x(";
                AppendInt(params, "%d, ", axis.length);
                AppendInt(params, "%d, ", axis.margin);
                AppendInt(params, "%d", axis.length - axis.step);
            }
            params += ")";
        }
    }
    // A limit of 255 or more is left out as no real restriction, which covers the dark's default
    // of 256.
    if (v.limit < 254.999) Append(params, ", Intensitätslimit: <=%.3g", v.limit);
    if (v.weightLimit > 0) AppendInt(params, ", Gewichtslimit: >=%d", v.weightLimit);
    if (job.filter) params += job.filter->include ? ", nur Bereichsliste" : ", ohne Bereichsliste";
    if (!tiles && v.order >= 0)
        for (int32_t s : fit.slots) {
            const Arry& c = fit.coeffs[s];
            if (c.Length() == 0) continue;
            params += "\r\n  P";
            // One polynomial for combined planes is headed "Poly:" or "PolyR:". Separate ones
            // carry their colour, so slot 1 becomes "P(g):" or "PR(g):"; the slot numbers index
            // "rgb" and must then lie within 0 to 2.
            if (fit.planes.combine != 0) {
                params += radial ? "olyR: " : "oly: ";
            } else {
                if (radial) params += "R";
                params += std::string("(") + "rgb"[s] + "): ";
            }
            int32_t first = 0;
            if (radial) {
                // The first two coefficients of a radial fit are its centre in the units of the X
                // and Y data. Dividing by the span of the axis and multiplying by its pixel count
                // gives pixels: 0.5 on a span of 2 over 4000 columns is written as 1000.
                const double xs = fit.set.X.Value1D(fw - 1) - fit.set.X.Value1D(0);
                const double ys = fit.set.Y.Value1D(fh - 1) - fit.set.Y.Value1D(0);
                AppendInt(params, "@(%d", int32_t(c.Value1D(0) / xs * fw));
                AppendInt(params, ", %d) ", int32_t(c.Value1D(1) / ys * fh));
                // The centre is already written, so the list of the polynomial's own coefficients
                // starts behind it.
                first = 2;
            }
            for (int32_t i = first; i < c.Length(); ++i)
                Append(params, i + 1 < c.Length() ? "%.3g, " : "%.3g", c.Value1D(i));
        }
    if (rows || columns) {
        if (v.order >= 0) params += ", ";
        if (rows) params += "Hor. ";
        if (rows && columns) params += "+ ";
        if (columns) params += "Vert. ";
        params += "Streifenkorrektur";
        // The offset is held in 16-bit steps and shown in 8.8 units, so -512 appears as -2; zero
        // or a positive offset is not mentioned.
        if (fit.offset < 0) Append(params, " (Offset %.3g)", fit.offset / 256);
    }
    if (sectionMode)
        params += (f & kFlExtend) ? "\r\n Ausschnitt-Korrektur auf Gesamtbild ausgedehnt."
                                  : "\r\n Nur Ausschnitt korrigiert.";
    return params;
}

} // namespace

// Flat and dark keep separate values. Callers get a reference to static storage, so what the
// dialog changes is the starting point of the next run, in whichever window that happens.
FlattenValues& FlattenDefaults(bool flat) {
    static FlattenValues flatValues;
    static FlattenValues darkValues{1, 0, 256, 0, kFlNewWindow | kFlWhite};
    return flat ? flatValues : darkValues;
}

// The steps depend on their order: the values decide how the image is computed, the frame is built
// from the fit, and the description is written before the result is placed.
void PolynomialFlatten(const CorrectionParts& parts, bool flat) {
    ImageDocument& doc = parts.doc;
    RegisterImagecalibResources();
    try {
        // A copy from the start, so that the planes recorded with the master at the end are those
        // the fit used.
        const uint16_t proc = doc.Settings().procFlags;
        FlattenJob job;
        job.flat = flat;
        for (int c = 0; c < 3; ++c)
            job.analysed[c] = (proc & (kProcBackgroundRed << c)) ? 1 : 0;
        const int32_t analysedCount = job.AnalysedCount();
        // With no colour plane chosen for analysis the command ends without a message.
        if (analysedCount == 0) return;
        ImageRect* section = parts.sections.GetActiveSection();
        const bool regionList = RegionCount(parts.sections.Regions()) > 0;
        FlattenValues& v = FlattenDefaults(flat);
        if (!AskFlatten(parts, v, analysedCount, section, regionList)) return;
        job.values = v;
        const uint32_t f = v.flags;
        const bool sectionMode = section && (f & kFlKeepWhole);
        Arry image;
        // To keep the whole image, the whole image is computed and the section is merely marked in
        // the job's area. Otherwise the area is the full extent of what was computed.
        if (!ComputeImage(parts.window, &image, kCiAllChannels | (sectionMode ? kCiWholeImage : 0u),
                          nullptr))
            return;
        const int32_t W = image.DimSize(0), H = image.DimSize(1);
        job.area[2] = W;
        job.area[3] = H;
        if (sectionMode) parts.sections.ActiveArea(W, H, job.area);
        job.extend = sectionMode && (f & kFlExtend);
        RegionFilter regions;
        if (regionList && (f & (kFlRegionsIn | kFlRegionsOut))) {
            // The list is shifted to the section's origin, so it must be a copy; the window's own
            // regions keep their positions.
            regions.list.Copy(parts.sections.Regions(), 0);
            regions.include = (f & kFlRegionsIn) ? 1 : 0;
            if (section) ShiftRegionList(regions.list, section->x.start, section->y.start);
        }
        // The job holds a bare pointer, so the filter must live as long as the job is used; the
        // parameter text still reads it after the fit. Left unset, it means that no region
        // selection applies.
        if (regions.list.NumDims()) job.filter = &regions;

        FlattenFit fit;
        if (const char* message = FitWithProgress(parts, image, job, fit)) {
            if (*message) ErrorBoxTitled(&parts.owner, message, kSurfaceFitCaption);
            return;
        }
        Arry frame;
        BuildFlattenFrame(image, job, fit, frame);
        const std::string params = FlattenParameterText(job, fit, sectionMode);

        // The image as it was (date, sections, corrections, display), then the fit.
        std::string text;
        // Written before PlaceResult, while the settings and sections it describes are still those
        // of the source image.
        parts.files.BuildProcessingText(text, "\r\n", kTextAll);
        text += flat ? "\r\nFlat zur Bildebnung berechnet:\r\n "
                     : "\r\nDark zur Untergrundkorrektur berechnet:\r\n ";
        text += params;
        const uint16_t sourcePlanes = proc & kProcBackgroundAll;
        // The settings are not handed on (they are now part of the pixels); the
        // sections follow the image's origin unless only the section was fitted.
        ImageWindow* target =
            PlaceResult(parts.window, image, text, (f & kFlNewWindow) != 0, false, !sectionMode);
        // Without a target window there is nothing to give the master to, and the computed frame
        // is dropped.
        if (!target) return;
        // The frame goes to the window that took the image, which may be a new one. Its name
        // carries the same parameter text as the description.
        AdoptFittedMaster(*target, flat ? kMasterFlat : kMasterDark, frame,
                          (flat ? "Flat" : "Dark") + std::string(" aus Polynom-Fit: ") + params,
                          sourcePlanes);
    } catch (...) {
        // Every exception from the dialog to the adoption of the master ends here and is reported
        // through the document.
        doc.ShowImageError(nullptr);
    }
}

// First half of a pair with AdoptDark: the caller changes the copy and hands it back there. On
// false the copy is not filled and must not be adopted.
bool DarkToEdit(const CorrectionParts& parts, const Arry* shape, Arry& dark) {
    const Arry* slot = CreateDark(parts.window, shape, true);
    if (!slot) return false;
    // A private copy: the frame may be shared with the clipboard or a document.
    dark.Copy(*slot, 0);
    return true;
}

void AdoptDark(const CorrectionParts& parts, Arry& dark, const char* name) {
    ImageDocument& doc = parts.doc;
    ImageSettings& settings = doc.Settings();
    // Read before AdoptMaster and written back after it, so that whatever the adoption leaves in
    // the settings does not count. With subtraction off so far, the scale starts at 1.
    const double scale = (settings.procFlags & kProcDarkSubtraction) ? settings.darkScale : 1.0;
    // A swap, not a copy: the caller's array holds the previous dark afterwards and must not be
    // taken for the edited one.
    doc.Master(kMasterDark)->image.Swap(dark);
    // The RAW mark of the dark stays; subtraction goes on with the scaling it had.
    AdoptMaster(parts.window, kMasterDark, name, 3, -1);
    settings.darkScale = scale;
    // Comes last, so that the picture is drawn with the restored scale.
    RedrawImage(ServicesOf(parts.window));
}

// False tells the caller that the id belongs to none of these commands. Peak analysis does nothing
// but choose its mouse tool; the fit itself is PeakFit.
bool ImageCorrectionCommand(const CorrectionParts& parts, int32_t id) {
    switch (id) {
    case CM_BV_FLATTEN:
        PolynomialFlatten(parts, true);
        return true;
    case CM_BV_POLYBACKGROUND:
        PolynomialFlatten(parts, false);
        return true;
    case CM_BV_BRUSH:
        // Without a rectangle the brush opens its parameter dialog instead of changing pixels.
        BackgroundBrush(parts, nullptr);
        return true;
    case CM_BV_PEAKANALYSIS:
        parts.mouse.SetMouseTool(kToolPeakFit);
        return true;
    case CM_BV_REFLEX:
        CmReflexCorrection(parts, false);
        return true;
    case CM_BV_SCATTER:
        CmReflexCorrection(parts, true);
        return true;
    case CM_BV_PEAKREFLEX:
        CmPeakReflexInterpolation(parts, false);
        return true;
    case CM_BV_PEAKSCATTER:
        CmPeakReflexInterpolation(parts, true);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// The background brush

namespace {

const char* const kBrushCaption = "Untergrund manuell korrigieren:";

// The state of one brush action, filled by StartBrush and dropped at its end. Limit and residuals
// are 16-bit words here, converted from the 8.8 values of the dialog.
struct BrushWork {
    Arry image;
    Arry dark;
    uint16_t lim = 0;
    uint16_t res[3] = {};
    bool on[3] = {};
    int32_t onCount = 0;
    bool bayer = false;
    // The mosaic's format word (BayerMosaic) when `bayer`.
    uint32_t mosaic = 0;
};

// The common start; false (with the box shown) without image or plane.
bool StartBrush(const CorrectionParts& parts, BrushWork& work) {
    ImageDocument& doc = parts.doc;
    const uint16_t proc = doc.Settings().procFlags;
    for (int c = 0; c < 3; ++c) {
        work.on[c] = (proc & (kProcBackgroundRed << c)) != 0;
        work.onCount += work.on[c];
    }
    // Needs a two-dimensional image and at least one chosen colour plane; BrushPixel relies on
    // both.
    if (!doc.GetImageCopy(work.image, false, true) || work.image.NumDims() != 2 ||
        work.onCount == 0) {
        ErrorBox(&parts.owner, "Kein Bild sichtbar!");
        return false;
    }
    const BrushValues& b = BrushDefaults();
    // The 8.8 value times 256, cut to a whole word: 2.5 becomes 640. The dialog's highest limit,
    // 255.992193, becomes 65534, so a Bayer sample of 65535 stays above it.
    work.lim = Clamp16(std::trunc(b.limit * 256));
    for (int c = 0; c < 3; ++c)
        work.res[c] = Clamp16(std::trunc(b.residual[c] * 256));
    work.bayer = (doc.Settings().format & kFormatBayer) != 0;
    work.mosaic = parts.display.BayerMosaic(false);
    // The image is passed as the shape for the dark, because BrushPixel addresses both arrays with
    // the same coordinates.
    return DarkToEdit(parts, &work.image, work.dark);
}

// One pixel under the rectangle or the brush; `inclusive` takes a Bayer sample
// exactly at the residual too.
void BrushPixel(BrushWork& w, int32_t x, int32_t y, bool inclusive) {
    const dRGB16& px = *PixelAt(w.image, x, y);
    dRGB16& d = *PixelAt(w.dark, x, y);
    if (w.bayer) {
        const int32_t c = BayerColourOf(w.mosaic, x, y);
        // A negative colour means that the position belongs to no colour plane; it is left alone
        // like a plane that is switched off.
        if (c < 0 || !w.on[c]) return;
        const uint16_t v = px.Word(0);
        // The dark receives what exceeds the residual: with a residual of 512, a sample of 700
        // gives 188. At exactly 512 the inclusive form writes 0 over an older dark value, while
        // the other form keeps that value.
        if ((inclusive ? w.res[c] <= v : w.res[c] < v) && v <= w.lim)
            d.Word(0) = uint16_t(v - w.res[c]);
        return;
    }
    int64_t sum = 0;
    for (int c = 0; c < 3; ++c) {
        if (!w.on[c]) continue;
        // One chosen colour below its residual leaves the whole pixel unchanged. This also keeps
        // the unsigned subtraction below from wrapping around.
        if (px.Word(c) < w.res[c]) return;
        sum += px.Word(c);
    }
    // The limit applies to the mean of the chosen colours, compared as a sum to avoid a division.
    // With a limit of 1000, the words 900, 1000 and 1100 add up to 3000 and pass, although one of
    // them is above it.
    if (sum > int64_t(w.lim) * w.onCount) return;
    for (int c = 0; c < 3; ++c)
        if (w.on[c]) d.Word(c) = uint16_t(px.Word(c) - w.res[c]);
}

// The parameter dialog with the limit check; false when the tool ends.
bool AskBrush(const CorrectionParts& parts, const BrushWork& work) {
    // Edits the shared values directly. The words in the BrushWork were converted before and do
    // not follow, so new entries take effect with the next StartBrush.
    BrushValues& b = BrushDefaults();
    for (;;) {
        AutoItem rows[6];
        AutoItem::InitDouble(rows[0], &b.limit, 0, 255.992193, 1);
        for (int c = 0; c < 3; ++c)
            AutoItem::InitDouble(rows[1 + c], &b.residual[c], 0, 255.992193, 1);
        AutoItem::InitInt(rows[4], &b.radius, 0, 50, 1);
        AutoItem::InitInt(rows[5], &b.sampleFirst, 0, 1, 1);
        AutoItem* items[] = {&rows[0], &rows[1], &rows[2], &rows[3], &rows[4], &rows[5], nullptr};
        const AutoText texts[] = {{"&Helligkeitsgrenze für die Korrektur\n (Rohdaten, 8.8 Bit)", 0},
                                  {"&Resthelligkeit rot\n (Rohdaten, 8.8 Bit)", 0},
                                  {" ... &grün", 0},
                                  {" ... &blau", 0},
                                  {"&Pinselradius (Pinsel mit Strg+Mausklick aktivieren)", 0},
                                  {"&Zuerst Hintergrundprobe nehmen", 1}};
        AutoNEditDialog dialog(&parts.owner, HDialogDef{kCorrectionsHelp, 0, nullptr, nullptr},
                               items, texts);
        dialog.SetCaption(kBrushCaption);
        dialog.RunModalEx(7646);
        if (!AutoNEditDialog::Confirmed()) return false;
        bool below = false;
        // Colours that are switched off are not compared, since their residual is never used.
        for (int c = 0; c < 3; ++c)
            if (work.on[c] && b.limit < b.residual[c]) below = true;
        if (!below) return true;
        const int answer = win::ShowMessageBox(
            &parts.owner,
            "Die Helligkeitsgrenze liegt unterhalb der Resthelligkeitseinstellung!\n\n"
            "Helligkeitsgrenze neu angeben?",
            kBrushCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        // No accepts the values as they are. For a Bayer colour with the limit below the residual,
        // no sample can meet both conditions, so its dark stays unchanged.
        if (answer == win::IDNO) return true;
    }
}

} // namespace

// One set for the program's run, used by the dialog, the rectangle and the stroke alike.
BrushValues& BrushDefaults() {
    static BrushValues values;
    return values;
}

// Called in two ways. Without a rectangle, or with a sample requested, it asks for the parameters
// and turns on the rectangle tool; otherwise it corrects the pixels in the rectangle. In both
// cases the dark is adopted at the end.
void BackgroundBrush(const CorrectionParts& parts, const ImageRect* rect) {
    ImageDocument& doc = parts.doc;
    RegisterImagecalibResources();
    try {
        BrushWork work;
        if (!StartBrush(parts, work)) {
            // Without a usable image the tool is dropped, or each further mouse action would bring
            // the same error box.
            parts.mouse.ResetMouseTool();
            return;
        }
        BrushValues& b = BrushDefaults();
        if (!rect || b.sampleFirst) {
            if (rect) {
                // A background sample: the mean of each colour becomes its residual.
                double sum[3] = {}, n[3] = {};
                // Start and count are added in 64 bits so that a large rectangle cannot overflow
                // before it is cut to the image size.
                const int32_t x1 = int32_t(std::min<int64_t>(int64_t(rect->x.start) + rect->x.count,
                                                             work.image.DimSize(0))),
                              y1 = int32_t(std::min<int64_t>(int64_t(rect->y.start) + rect->y.count,
                                                             work.image.DimSize(1)));
                for (int32_t y = int32_t(rect->y.start); y < y1; ++y)
                    for (int32_t x = int32_t(rect->x.start); x < x1; ++x) {
                        const dRGB16& px = *PixelAt(work.image, x, y);
                        if (work.bayer) {
                            const int32_t c = BayerColourOf(work.mosaic, x, y);
                            // A Bayer pixel counts for its own colour alone, so each colour needs
                            // its own number of samples.
                            if (c >= 0) sum[c] += px.Word(0), n[c] += 1;
                        } else {
                            for (int c = 0; c < 3; ++c)
                                sum[c] += px.Word(c), n[c] += 1;
                        }
                    }
                // The mean goes back to 8.8 units: words averaging 768 give a residual of 3. A
                // colour without samples, as in an empty rectangle, keeps its old residual instead
                // of being divided by zero.
                for (int c = 0; c < 3; ++c)
                    if (n[c] > 0) b.residual[c] = sum[c] / n[c] / 256;
            }
            // Reset before the dialog, so a sample is taken once per request; the user has to tick
            // the box again for another.
            b.sampleFirst = 0;
            if (!AskBrush(parts, work)) {
                parts.mouse.ResetMouseTool();
                return;
            }
            parts.mouse.SetMouseTool(kToolBrushRect);
            // No pixel has been changed at this point; the adoption gives the window the dark on
            // which the following rectangles work.
            AdoptDark(parts, work.dark, nullptr);
            return;
        }
        const int32_t x1 = int32_t(std::min<int64_t>(int64_t(rect->x.start) + rect->x.count,
                                                     work.image.DimSize(0))),
                      y1 = int32_t(std::min<int64_t>(int64_t(rect->y.start) + rect->y.count,
                                                     work.image.DimSize(1)));
        // The rectangle uses the exclusive comparison, unlike the stroke, so Bayer samples exactly
        // at the residual keep their dark value.
        for (int32_t y = int32_t(rect->y.start); y < y1; ++y)
            for (int32_t x = int32_t(rect->x.start); x < x1; ++x)
                BrushPixel(work, x, y, false);
        AdoptDark(parts, work.dark, nullptr);
        parts.mouse.SetMouseTool(kToolBrushRect);
    } catch (...) {
        doc.ShowImageError(nullptr);
    }
}

// Corrects a disc around the clicked pixel with the stored values and no dialog. Each call starts
// from fresh copies and adopts its result, so there is nothing to finish after the last one.
void BrushStroke(const CorrectionParts& parts, int32_t x, int32_t y) {
    ImageDocument& doc = parts.doc;
    try {
        BrushWork work;
        if (!StartBrush(parts, work)) {
            parts.mouse.ResetMouseTool();
            return;
        }
        // The first stroke turns the rectangle tool into the painting tool; any other tool stays
        // as it is.
        if (parts.mouse.Tool() == kToolBrushRect) parts.mouse.SetMouseTool(kToolBrushPaint);
        const int32_t r = BrushDefaults().radius;
        const int32_t w = work.image.DimSize(0), h = work.image.DimSize(1);
        // Visits the rows in the order 0, 1, -1, 2, -2 and so on while the distance is below the
        // radius. The test for 0 lets radius 0 through, which corrects just the clicked pixel.
        for (int32_t k = 0; k == 0 || std::abs(k) < r; k = k > 0 ? -k : 1 - k) {
            const int32_t row = y + k;
            // Half the width of the disc in this row: radius 3 gives 3 in the middle row and 2 in
            // the rows at distance 1 and 2. The distance never exceeds the radius, so the root is
            // never taken of a negative number.
            const int32_t half = int32_t(std::floor(std::sqrt(double(r) * r - double(k) * k)));
            // Rows outside the image are skipped rather than ending the loop, since the row on the
            // other side of the centre may still lie inside.
            if (row < 0 || row >= h) continue;
            for (int32_t i = -half; i <= half; ++i)
                if (x + i >= 0 && x + i < w) BrushPixel(work, x + i, row, true);
        }
        AdoptDark(parts, work.dark, nullptr);
    } catch (...) {
        doc.ShowImageError(nullptr);
    }
}

// ---------------------------------------------------------------------------
// The peak fit

int32_t PeakLayout(const ImageDocument& doc) {
    // For Bayer data the layout is the matrix number from the format word; other images use the
    // value for full pixels.
    const uint16_t format = doc.Settings().format;
    if (!(format & kFormatBayer)) return kPlaneFullPixels;
    return (format & kFormatMatrixMask) >> kFormatMatrixShift;
}

// Reads the image and changes no pixels. Each chosen plane is fitted on its own, and the results
// are collected into one message box.
void PeakFit(const CorrectionParts& parts, const ImageRect& mark) {
    ImageDocument& doc = parts.doc;
    try {
        Arry image;
        const uint16_t proc = doc.Settings().procFlags;
        bool on[4];
        int32_t planes = 0;
        for (int c = 0; c < 3; ++c)
            planes += on[c] = (proc & (kProcBackgroundRed << c)) != 0;
        const bool bayer = (doc.Settings().format & kFormatBayer) != 0;
        // Bayer data have two green planes; the fourth entry is the second one and follows the
        // green choice. It is left out of the count above, which merely tests whether any colour
        // is chosen.
        on[3] = bayer && on[1];
        if (!doc.GetImageCopy(image, false, true) || image.NumDims() != 2 || planes == 0) {
            ErrorBox(&parts.owner, "Kein Peak sichtbar!");
            return;
        }
        // A click becomes the area around it.
        const int32_t reach = bayer ? 15 : 10;
        int32_t rect[4];
        const AxisRange* axes[2] = {&mark.x, &mark.y};
        for (int a = 0; a < 2; ++a) {
            const int32_t extent = image.DimSize(a);
            // A mark beyond the edge is moved to the last pixel, and its count is then cut so that
            // start plus count stays within the image.
            int32_t start = int32_t(std::min<uint32_t>(axes[a]->start, uint32_t(extent - 1)));
            int32_t count = int32_t(std::min<int64_t>(axes[a]->count, extent - start));
            WidenClick(start, count, extent, reach);
            rect[a * 2] = start;
            rect[a * 2 + 1] = count;
        }
        // The ranges were stored per axis as start and count; the loader takes both starts first,
        // then width and height.
        const int32_t area[4] = {rect[0], rect[2], rect[1], rect[3]};
        std::string text = kPeakTableHead;
        for (int32_t p = 0; p < 4; ++p) {
            if (!on[p]) continue;
            PlaneColorPeak peak;
            // A plane that cannot be loaded from this area gets no line in the table, not even its
            // label.
            if (!peak.Load(image, p, PeakLayout(doc), area)) continue;
            AppendPlaneLabel(text, p, bayer);
            const PeakFitResult fit = FitPeak(peak);
            // A failed fit puts its error text behind the plane's label, and the other planes are
            // still tried.
            if (!fit.fitted) {
                text += fit.error;
                continue;
            }
            PeakTableLine(text, fit.params, peak, fit.chiSquare);
        }
        // Yes sets the peak tool again for the next mark; with any other answer the tool is not
        // touched here.
        text += "\n\nWeitere Peaks untersuchen?";
        if (win::ShowMessageBox(&parts.owner, text,
                                "Peak-Fit mit Gaussfunktion I*e^((r-r0)²/b²) + Io",
                                win::MB_YESNOCANCEL | win::MB_ICONQUESTION) == win::IDYES)
            parts.mouse.SetMouseTool(kToolPeakFit);
    } catch (...) {
        doc.ShowImageError(nullptr);
    }
}
