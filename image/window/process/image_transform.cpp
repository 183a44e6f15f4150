// The transformation dialog of the image window and its run: the source (the
// image or its active section, corrected, or rendered with the display settings),
// the Bayer decoding, the scaling (whole reductions by blocks, other factors and
// any turn by resampling), the colour-plane shifts, the mirroring, the median and
// mean filters, and the description of the step.
#include "image/window/process/image_transform.h"
#include "core/strings/str_printf.h"
#include "image/window/files/image_texts.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_filter.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/view/auto_rows.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "platform/qt/window.h"
#include "image/window/view/compute_image.h"
#include "image/geometry/trans.h"
#include "image/window/process/image_debayer.h"
#include "platform/qt/message_box.h"
#include "image/window/file_operations.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Turns the values of one modal dialog into a new image and a text describing the step.
// CmTransform repeats the dialog until the values are accepted, fetches a corrected or rendered
// source, and takes one of two routes: whole blocks with quarter turns, or ResampleImage for the
// rest. Mirroring, filters and text follow, in that order. The small phase helpers track where the
// mosaic's colour sites end up. The result leaves through TransformResult; placing it is up to the
// caller.
constexpr int kTransformDialog = 19000;
constexpr int kTransformOk = 19030;

// The dialog's values, kept while the program runs.
struct TransformMemory {
    double scale = 1;
    double angle = 0;
    double direction = 90;
    // Shifts of the red and blue planes in pixels of the result, along direction; green stays in
    // place as the reference.
    double redShift = 0;
    double blueShift = 0;
    int32_t medianRadius = 0;
    int32_t medianCount = 0;
    int32_t meanRadius = 0;
    uint32_t options = kTransformNewWindow | kTransformSettingsFirst;
    // Button of the Bayer group: 0 leaves the mosaic undecoded, 1 to 4 pick a decoder through
    // DecoderOf.
    int16_t choice = 0;
};

TransformMemory& TransformMemoryStore() {
    static TransformMemory memory;
    return memory;
}

// The decoder of a choice of the Bayer group (1 bilinear, 2 AHD, 3 PPG, 4 VNG).
int32_t DecoderOf(int32_t choice) {
    static const int32_t kTypes[5] = {0, kDecodeBilinear, kDecodeAHD, kDecodePPG, kDecodeVNG};
    // Values outside 0 to 4 take the nearest entry. The 0 entry reaches no decoder, because
    // CmTransform decodes only when the choice is not 0.
    return kTypes[std::clamp(choice, 0, 4)];
}

// Cuts off the fraction: 10.75 becomes 10. A caller that wants rounding adds 0.5 first, as
// ResampleImage does.
uint16_t Clamp16(double v) {
    return v <= 0 ? 0 : v >= 65535 ? 65535 : uint16_t(v);
}

// Each pixel keeps only its mosaic sample, in the channel of its colour site.
void SplitMosaicColours(Arry& image, BayerPhase phase) {
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            dRGB16& p = *PixelAt(image, x, y);
            // The sample is taken from the red word and copied before p is overwritten; what the
            // other words held is lost.
            const uint16_t v = p.r;
            const int32_t c = phase.ColourAt(x, y);
            p = dRGB16{uint16_t(c == kBayerRed ? v : 0), uint16_t(c == kBayerGreen ? v : 0),
                       uint16_t(c == kBayerBlue ? v : 0), kNoWeightTag};
        }
}

// The phase of a mosaic whose pixels were moved: transposed (a sample keeps its
// colour, so the red and blue rows become columns and both parities flip), or
// mirrored left to right (width w) or top to bottom (height h).
BayerPhase TransposedPhase(BayerPhase p) {
    return BayerPhase{uint8_t((p.py ^ 1) & 1), uint8_t((p.px ^ 1) & 1)};
}

BayerPhase MirroredPhase(BayerPhase p, int32_t mirror, int32_t w, int32_t h) {
    // Column x moves to w - 1 - x, so the parity flips for an even width and stays for an odd one:
    // w = 6 adds 5, w = 5 adds 4.
    if (mirror & kMirrorRows) p.px = uint8_t((p.px + w - 1) & 1);
    if (mirror & kMirrorColumns) p.py = uint8_t((p.py + h - 1) & 1);
    return p;
}

// The phase after `turn` quarter turns counter-clockwise of a w x h mosaic, done
// as TransformImageArray does them.
BayerPhase TurnedPhase(BayerPhase p, int32_t turn, int32_t w, int32_t h) {
    if (turn == 2) return MirroredPhase(p, kMirrorRows | kMirrorColumns, w, h);
    // A quarter turn is a transposition followed by one mirroring. After the transposition the
    // width is h, hence the exchanged extents.
    if (turn == 1) return MirroredPhase(TransposedPhase(p), kMirrorRows, h, w);
    if (turn == 3) return MirroredPhase(TransposedPhase(p), kMirrorColumns, h, w);
    return p;
}

} // namespace

// Averages blocks of n x n pixels and multiplies the mean by v, so v = 1 gives the mean and v = n²
// the sum. Columns and rows that fill no whole block are dropped: 101 columns with n = 4 give 25,
// and the last column is lost.
void ReduceImageBlocks(const Arry& source, Arry& target, int32_t n, double v) {
    const int32_t W = source.DimSize(0), H = source.DimSize(1);
    // Keeps the block inside the image, so a factor larger than a side still gives at least one
    // pixel.
    const int32_t k = std::max(1, std::min({n, W, H}));
    const int32_t w = W / k, h = H / k;
    // The first pixel decides for the whole image whether the tags are weights to be reduced like
    // a colour.
    const bool weights = W > 0 && H > 0 && PixelAt(source, 0, 0)->tag != kNoWeightTag;
    const double level = v / (double(k) * k);
    // Built apart and swapped in at the end, so source and target may be the same array, as in the
    // calls that only scale by v.
    Arry out;
    MakePixelArray(out, w, h);
    for (int32_t oy = 0; oy < h; ++oy)
        for (int32_t ox = 0; ox < w; ++ox) {
            double sum[4] = {};
            for (int32_t y = oy * k; y < oy * k + k; ++y)
                for (int32_t x = ox * k; x < ox * k + k; ++x) {
                    const dRGB16* p = PixelAt(source, x, y);
                    sum[0] += p->r;
                    sum[1] += p->g;
                    sum[2] += p->b;
                    sum[3] += p->tag;
                }
            *PixelAt(out, ox, oy) =
                dRGB16{Clamp16(sum[0] * level), Clamp16(sum[1] * level), Clamp16(sum[2] * level),
                       weights ? Clamp16(sum[3] * level) : kNoWeightTag};
        }
    target.Swap(out);
}

// Walks over the output pixels and looks up each one's source point, so the result has no holes.
// Each plane is sampled on its own because red and blue may be shifted; weights are not carried
// over.
void ResampleImage(const Arry& source, Arry& target, double s, double a, double phi, double red,
                   double blue) {
    const int32_t W = source.DimSize(0), H = source.DimSize(1);
    // Negated because the loop maps output points back to the source, which is the inverse turn.
    const double rad = -a * M_PI / 180.0;
    const double c = SnapUnitValue(std::cos(rad)), sn = SnapUnitValue(std::sin(rad));
    double Wr = W, Hr = H;
    if (c != 1) {
        // The frame grows to hold the turned image: 100 x 50 at 90° becomes 50 x 100. The 0.01
        // keeps rounding noise from adding a pixel, so 50.000001 still gives 50.
        Wr = std::ceil(std::max(std::fabs(W * c + H * sn), std::fabs(W * c - H * sn)) - 0.01);
        Hr = std::ceil(std::max(std::fabs(H * c + W * sn), std::fabs(W * sn - H * c)) - 0.01);
    }
    const int32_t w = std::max(1, int32_t(std::floor(Wr * s + 0.5)));
    const int32_t h = std::max(1, int32_t(std::floor(Hr * s + 0.5)));
    const double cp = std::cos(phi * M_PI / 180.0), sp = std::sin(phi * M_PI / 180.0);
    // Divided by s because the lookup works in source pixels: a red shift of 3 at s = 0.5 is 6
    // source pixels.
    const double shiftX[3] = {red / s * cp, 0, blue / s * cp};
    const double shiftY[3] = {red / s * sp, 0, blue / s * sp};
    // One channel at a source point, from the neighbours inside the image.
    const auto sample = [&](double sx, double sy, int32_t channel) {
        // Pixel centres lie at half coordinates, so 0.5 is taken off to get the lower neighbour
        // and the fractions.
        const double fx = sx - 0.5, fy = sy - 0.5;
        const int32_t x0 = int32_t(std::floor(fx)), y0 = int32_t(std::floor(fy));
        const double tx = fx - x0, ty = fy - y0;
        double sum = 0, weight = 0;
        for (int32_t dy = 0; dy < 2; ++dy)
            for (int32_t dx = 0; dx < 2; ++dx) {
                const int32_t x = x0 + dx, y = y0 + dy;
                // Neighbours outside are left out and the sum is divided by the weight that
                // remains, so edges do not darken. At sx = 0.25, x0 is -1 and tx 0.75: column -1
                // is skipped and column 0 alone gives its full value. A point with no neighbour
                // inside becomes 0.
                if (x < 0 || y < 0 || x >= W || y >= H) continue;
                const double g = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty);
                if (g <= 0) continue;
                sum += g * PixelAt(source, x, y)->Word(channel);
                weight += g;
            }
        return weight > 1e-9 ? sum / weight : 0.0;
    };
    Arry out;
    MakePixelArray(out, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Position of the output pixel's centre relative to the middle of the turned frame, in
            // source pixels.
            const double u = (x + 0.5) / s - Wr / 2, v = (y + 0.5) / s - Hr / 2;
            uint16_t words[3];
            for (int32_t ch = 0; ch < 3; ++ch) {
                const double uu = u - shiftX[ch], vv = v - shiftY[ch];
                // The output shows the source turned counter-clockwise by a.
                const double sx = c * uu - sn * vv + W / 2.0;
                const double sy = sn * uu + c * vv + H / 2.0;
                words[ch] = Clamp16(std::floor(sample(sx, sy, ch) + 0.5));
            }
            *PixelAt(out, x, y) = dRGB16{words[0], words[1], words[2], kNoWeightTag};
        }
    target.Swap(out);
}

// Returns false without an image, on cancel and on failure, and true once out is filled. The
// dialog edits the kept values directly, so they are the starting point of the next run.
bool CmTransform(const TransformParts& parts, TransformResult& out) {
    ImageDocument& doc = parts.doc;
    if (!doc.HasSourceArray()) return false;
    RegisterImagewinResources();
    TransformMemory& m = TransformMemoryStore();
    const uint32_t fmt = doc.FormatWord();
    const bool bayer = (fmt & kFormatBayer) != 0;
    if (bayer) {
        // The group follows the image's own setting: undecoded if decoding is switched off there,
        // otherwise the last decoder used, or bilinear when the last choice was 0.
        if (fmt & kFormatNoDebayer)
            m.choice = 0;
        else if (m.choice == 0)
            m.choice = 1;
    }
    const ImageRect* active = parts.sections.GetActiveSection();
    bool keepMosaic = false, directRgb = false;
    int32_t q = 0;
    bool oddAngle = false, colourShift = false;
    for (;;) {
        AutoItem rows[] = {
            DblItem(&m.scale, 1e-6, 100, 19001),     DblItem(&m.angle, -360, 360, 19002),
            IntItem(&m.medianRadius, 0, 100, 19003), IntItem(&m.medianCount, 0, 5000, 19004),
            IntItem(&m.meanRadius, 0, 200, 19005),   DblItem(&m.redShift, -100, 100, 19006),
            DblItem(&m.blueShift, -100, 100, 19007), DblItem(&m.direction, -360, 360, 19008)};
        AutoItem* items[] = {&rows[0], &rows[1], &rows[2], &rows[3], &rows[4],
                             &rows[5], &rows[6], &rows[7], nullptr};
        AutoDlgSpec spec{};
        spec.firstChoiceId = kTransformOk;
        spec.checkId = 19010;
        spec.checkMask = 0xFF;
        spec.flagWord = m.options;
        // Boxes without meaning here are disabled: settings first for a Bayer image, direct RGB
        // for any other, and the whole image when no section is active.
        spec.checkEnableMask = 0xFF & ~(bayer ? kTransformSettingsFirst : kTransformDirectRgb) &
                               ~(active ? 0u : kTransformWholeImage);
        spec.groupId = 19020;
        spec.radioCount = 5;
        spec.radioValue = m.choice;
        spec.radioEnableMask = bayer ? 0x1F : 0;
        AutoInputDialog dialog(&parts.owner, HDialogDef{7663, kTransformDialog, nullptr, nullptr},
                               &spec, items, nullptr);
        dialog.RunModal();
        if (spec.result != 1) return false;
        m.options = spec.flagWord;
        m.choice = spec.radioValue;
        colourShift = m.redShift != 0 || m.blueShift != 0;
        // Nearest number of quarter turns: 270° gives 3, -90° gives -1. For 45° q is 1, but 0.5
        // differs from 1, so the angle counts as odd and needs resampling.
        q = int32_t(std::floor(m.angle / 90 + 0.5));
        oddAngle = std::fabs(m.angle / 90 - std::trunc(double(q))) >= 1e-8;
        keepMosaic = bayer && m.choice == 0 && !(m.options & kTransformDirectRgb);
        directRgb = bayer && m.choice == 0 && (m.options & kTransformDirectRgb);
        // Quarter turns and mirrorings still count as trivial, since they only move whole pixels;
        // the other steps mix neighbouring samples, which have different colours in a mosaic.
        const bool trivial =
            m.scale == 1 && !oddAngle && !colourShift && m.medianRadius <= 0 && m.meanRadius <= 0;
        if ((keepMosaic || directRgb) && !trivial) {
            const int answer = win::ShowMessageBox(
                &parts.owner,
                "Undekodierte Bayer-Bilder können nicht korrekt skaliert, farbkorrigiert oder "
                "gefiltert und nur um Vielfache von 90° rotiert werden!\n(Bitte zuerst RGB-Bild "
                "und anschließend daraus ein Bayer-Bild erzeugen.)\n\nTrotzdem fortfahren?",
                "Bildtransformation:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
            if (answer == win::IDCANCEL) return false;
            // No opens the dialog again with the values just entered.
            if (answer == win::IDNO) continue;
        }
        break;
    }
    const double s = m.scale, a = m.angle;
    const uint32_t opt = m.options;
    const bool useSection = active && !(opt & kTransformWholeImage);
    try {
        // The source: rendered with the display settings first, or the image
        // corrected with the masters in use.
        Arry image;
        bool computed = false;
        if ((opt & kTransformDisplaySettings) && (opt & kTransformSettingsFirst)) {
            const uint32_t flags =
                (useSection ? 0u : uint32_t(kCiWholeImage)) | (keepMosaic  ? uint32_t(kCiUndecoded)
                                                               : directRgb ? uint32_t(kCiNoDecode)
                                                                           : uint32_t(kCiDecode));
            if (!ComputeImage(doc, parts.display, parts.sections, &image, flags, nullptr))
                return false;
            // ComputeImage was told through its flags how to treat the mosaic, so the decoding and
            // the colour split below are skipped.
            computed = true;
        } else {
            if (!doc.GetImageCopy(image, useSection, true)) return false;
            // The correction, the decoding and the colour split write into image, so it must own
            // its pixels.
            image.MakeUnique();
            if (!(fmt & kFormatNoCalibration)) CorrectWithMasters(doc, image);
        }
        BayerPhase phase =
            BayerPhase::FromCode(int32_t((fmt & kFormatMatrixMask) >> kFormatMatrixShift));
        if (useSection && phase.IsMosaic()) {
            // An odd start of the section shifts the colour sites by one column or row.
            phase.px = uint8_t((phase.px + active->x.start) & 1);
            phase.py = uint8_t((phase.py + active->y.start) & 1);
        }
        // Taken before reduction and turn, because the matrix name in the text depends on the
        // parity of the source's rows.
        const int32_t sourceHeight = image.DimSize(1);
        const bool decode = bayer && !keepMosaic && !directRgb && !computed;
        const int32_t type = DecoderOf(m.choice);
        // Whole reduction factor, 0 if there is none: s = 0.5 gives 2, s = 0.3 gives 0 because
        // 3.33 is not whole. The 1e-8 absorbs the rounding of 1 / s.
        int32_t n = 0;
        if (s == 1)
            n = 1;
        else if (s < 1 && std::fabs(1 / s - std::floor(1 / s + 1e-8)) < 1e-8)
            n = int32_t(std::floor(1 / s + 1e-8));
        const bool summing = (opt & kTransformSum) && s < 1;
        // Turns a mean into a sum over the source area of an output pixel: s = 0.5 gives 4. Sums
        // above 65535 are clipped by Clamp16.
        const double v = summing ? 1 / (s * s) : 1;
        Arry result;
        // Brings negative turns into 0 to 3: q = -1 becomes 3.
        const int32_t turn = ((q % 4) + 4) % 4;
        if (!colourShift && n >= 1 && !oddAngle) {
            // Only the bilinear choice is binned from the raw mosaic; the other decoders
            // interpolate at full size and are reduced afterwards.
            if (decode && n > 1 && type == kDecodeBilinear) {
                // Binning: each colour averaged over the block, times n² when summing.
                ReduceBayerMosaic(image, result, n, 0, phase);
                if (summing) ReduceImageBlocks(result, result, 1, v);
            } else {
                if (decode) DemosaicByCode(type, phase, image);
                ReduceImageBlocks(image, result, n, v);
                // Before the turn, because phase still describes the unturned grid.
                if (directRgb && !computed) SplitMosaicColours(result, phase);
            }
            // Turned after the reduction, so the blocks start at the source's origin and the
            // incomplete ones are dropped at its far edges whatever the angle.
            if (turn == 1) TransformImageArray(result, 1);
            if (turn == 3) TransformImageArray(result, 3);
            if (turn == 2) TransformImageArray(result, 2);
        } else {
            if (decode) DemosaicByCode(type, phase, image);
            if (directRgb && !computed) SplitMosaicColours(image, phase);
            // The full angle goes in, quarter turns included, so turn is not applied again on this
            // route.
            ResampleImage(image, result, s, a, m.direction, m.redShift, m.blueShift);
            if (v != 1) ReduceImageBlocks(result, result, 1, v);
        }
        // Mirrored after the turn, so horizontal and vertical refer to the turned image.
        const int32_t mirror = ((opt & kTransformMirrorH) ? kMirrorRows : 0) |
                               ((opt & kTransformMirrorV) ? kMirrorColumns : 0);
        if (mirror) MirrorImageArray(result, mirror);
        // A kept mosaic's phase follows its pixels through the turns and mirrors
        // (the reduction and resampling of a mosaic were warned about).
        BayerPhase resultPhase = phase;
        if (keepMosaic && phase.IsMosaic()) {
            const int32_t w = result.DimSize(0), h = result.DimSize(1);
            // The extents before the turn: a quarter turn exchanged them.
            const bool across = turn == 1 || turn == 3;
            // For example, a result of 40 x 60 after a quarter turn came from 60 x 40, and those
            // are the extents passed on.
            resultPhase = TurnedPhase(phase, turn, across ? h : w, across ? w : h);
            resultPhase = MirroredPhase(resultPhase, mirror, w, h);
        }

        // The description of the step.
        std::string t = "\r\n";
        // Says whether the line already has an entry: it decides on the comma before the next one
        // and on the line break at the end.
        bool any = false;
        const auto part = [&](const std::string& text) {
            if (any) t += ", ";
            t += text;
            any = true;
        };
        if (decode || (computed && bayer && !keepMosaic)) {
            t += directRgb ? std::string("Bayer als RGB, Matrix ") +
                                 kBayerMatrixNames[(int32_t((fmt & kFormatMatrixMask) >>
                                                            kFormatMatrixShift) +
                                                    ((sourceHeight & 1) ? 0 : 2)) &
                                                   3]
                           : DescribeDebayer(type, 1, 0, fmt, sourceHeight);
            if (s != 1 || a != 0) t += "\r\n";
        }
        // A whole factor of 4 reads " x 1/4" or "Sum(4x4)"; s = 0.4 has none and reads " / 2.5" or
        // "Sum(2.5 x 2.5)".
        if (n >= 2) {
            any = true;
            t += summing ? StrPrintf("Sum(%d", n) + StrPrintf("x%d)", n) : StrPrintf(" x 1/%d", n);
        } else if (s < 1) {
            any = true;
            t += summing ? StrPrintf("Sum(%.3g", 1 / s) + StrPrintf(" x %.3g)", 1 / s)
                         : StrPrintf(" / %.3g", 1 / s);
        } else if (s > 1) {
            any = true;
            t += StrPrintf(" x%g", s);
        }
        if (a != 0) part(StrPrintf("Rot. %g°", a));
        if (colourShift)
            part(StrPrintf("Farbshift: %g°", m.direction) + StrPrintf(" R=%g", m.redShift) +
                 StrPrintf(" B=%g", m.blueShift));
        if (mirror)
            part(mirror == (kMirrorRows | kMirrorColumns) ? "Flip(H,V)"
                 : (mirror & kMirrorRows)                 ? "Flip(H)"
                                                          : "Flip(V)");
        if (any) t += "\r\n";
        std::string filters;
        // The filters run on the finished geometry, so their radii count pixels of the result. The
        // median comes first, and the mean then smooths its output.
        if (m.medianRadius > 0) {
            for (int32_t ch = 0; ch < 3; ++ch)
                RunningMedianFilter16(m.medianRadius, result, ch).Run(m.medianCount, 0);
            filters += StrPrintf("\r\nMedian(R=%d", m.medianRadius);
            filters += m.medianCount >= 2 ? StrPrintf(", [%d])", m.medianCount) : ")";
        }
        if (m.meanRadius > 0) {
            for (int32_t ch = 0; ch < 3; ++ch)
                RunningMeanFilter16(m.meanRadius, result, ch).Run(0);
            filters +=
                StrPrintf(m.medianRadius > 0 ? ", Mean(R=%d)" : "\r\nMean(R=%d)", m.meanRadius);
        }

        // The step with its date, the section and corrections, the display
        // settings when the pixels hold them, then the filters.
        std::string described;
        parts.files.BuildProcessingText(described, t.c_str(), kTextDescription);
        parts.files.BuildProcessingText(described, nullptr,
                                        computed
                                            ? kTextCorrections | (useSection ? kTextSection : 0u)
                                            : kTextSection | kTextCorrections);
        if (computed) parts.files.AppendDisplaySettingsText(described, 0);
        // Reached only when the steps before succeeded; a cancelled dialog or an exception in them
        // leaves out untouched.
        out.image.Swap(result);
        out.described = described + filters;
        out.newWindow = (opt & kTransformNewWindow) != 0;
        out.useSection = useSection;
        out.scale = s;
        out.keepMosaic = keepMosaic;
        // The phase code is handed on only for a kept mosaic; -1 stands for none.
        out.phaseCode = keepMosaic && resultPhase.IsMosaic() ? resultPhase.Code() : -1;
        out.computed = computed;
        // Also true when the settings are already in the pixels; computed tells the two cases
        // apart.
        out.displaySettingsAfter = (opt & kTransformDisplaySettings) != 0;
        return true;
    } catch (...) {
        doc.ShowImageError(nullptr);
        return false;
    }
}

bool ImageTransformCommand(const TransformParts& parts, int32_t id, TransformResult& result) {
    // The id is tested first, so another command opens no dialog. False therefore covers a foreign
    // id as well as a cancelled or failed run.
    return id == CM_BV_TRANSFORM && CmTransform(parts, result);
}
