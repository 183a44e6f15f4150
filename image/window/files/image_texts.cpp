// The texts an image window builds from its document: the default description,
// the processing text that describes an exported or computed image (description,
// step with date and time, section, corrections, display settings) and the image
// information shown by "Bild-Info anzeigen" or copied by "Bild-Info kopieren".
#include "image/window/files/image_texts.h"
#include "core/strings/new_str.h"
#include "image/calib/masters/master_frame.h"

#include "core/strings/day_number.h"
#include "core/strings/format_value.h"
#include "core/strings/str_printf.h"
#include "datafiles/path_names.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/window/display_operations.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "image/window/view/live_capture.h"
#include "datafiles/xdf_clipboard.h"
#include "platform/files/native_path.h"
#include "platform/qt/message_box.h"
#include "image/window/section_operations.h"
#include "image/window/files/window_files.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// A day number written by a date template ("[ (dd/MM/yyyy hh:mm:ss)").
void AppendDate(std::string& text, const char* pattern, double day) {
    char buffer[64];
    FormatValue(buffer, int32_t(sizeof buffer), pattern, day, 0, false, 0.0);
    text += buffer;
}

// The order matches the `masters` array in ImageInfoText, which picks names by the same index and
// treats index 1 as the flat; reordering one without the other would mislabel the masters.
const char* const kKindNames[3] = {"Dark", "Flat", "Bias"};

// The master's file (when kept as one) or its name in double quotes.
std::string MasterSource(const MasterFrame& m) {
    // A master marked as kept by path but with an empty path falls through to its quoted name, so
    // the text doesn't end up with a blank source.
    if (m.KeptByPath() && !m.path.IsEmpty()) return m.path.Text();
    return std::string("\"") + m.name.Text() + "\"";
}

// The number of bad pixels is held as a double in the first bytes of the master's image; memcpy
// reads it without assuming the type or alignment of that storage. An empty master, an empty
// image, or a zero, negative or NaN value gives 0, which the callers take as "write no bad pixel
// line".
int32_t BadPixelCount(const MasterFrame& bad) {
    if (bad.IsEmpty() || bad.image.Length() < 1) return 0;
    double n = 0;
    std::memcpy(&n, bad.image.FirstPtr(), sizeof n);
    return n > 0 ? int32_t(n) : 0;
}

} // namespace

// Returns the document's description, or the default one when it has none, with `text` added; the
// document itself is not changed. A bracketed addition is merged into a closing bracket that is
// already there: "M31 (Dark)" plus " (Flat)" becomes "M31 (Dark, Flat)". A null `text` adds
// nothing.
std::string DescriptionAppended(ImageWindow& view, const char* text) {
    ImageDocument& doc = DocumentOf(view);
    std::string out;
    if (doc.Description().IsEmpty())
        ServicesOf(view).Files().BuildDefaultDescription(out);
    else
        out = doc.Description().Text();
    std::string add = text ? text : "";
    // Only a description of the document's own is merged into; a default description ending in ")"
    // keeps its bracket and the addition follows in a new one. An addition shorter than two
    // characters compares unequal here and is appended as it is.
    if (!doc.Description().IsEmpty() && !out.empty() && out.back() == ')' &&
        add.compare(0, 2, " (") == 0) {
        out.pop_back();
        add.replace(0, 2, ", ");
    }
    return out + add;
}

// Bit 0 stands for R, bit 1 for G and bit 2 for B: bits 5 appends "R, B: ". With none of the three
// set the text stays untouched and the result is false, so a caller can hang the rest of its line
// on the return value.
bool AppendChannelLetters(std::string& text, uint32_t bits) {
    bool any = false;
    for (int c = 0; c < 3; ++c) {
        if (!(bits & (1u << c))) continue;
        if (any) text += ", ";
        text += "RGB"[c];
        any = true;
    }
    if (any) text += ": ";
    return any;
}

// Replaces what `out` held, whereas BuildProcessingText appends to it.
void WindowFiles::BuildDefaultDescription(std::string& out) {
    out = doc_.DefaultDescription();
}

// Appends the parts chosen by `flags` in a fixed order: 1 the description, 2 the active section, 4
// the corrections, 8 the display settings. The step comes between description and section whenever
// `step` is not null, whatever the flags. Corrections are also left out when the format word
// switches calibration off.
void WindowFiles::BuildProcessingText(std::string& out, const char* step, uint32_t flags) {
    if (flags & 1) {
        std::string d =
            doc_.Description().IsEmpty() ? doc_.DefaultDescription() : doc_.Description().Text();
        // The cut to 500 bytes applies only when `out` already holds text; in an empty `out` the
        // description goes in whole.
        if (!out.empty() && d.size() > 500) d.resize(500);
        out += d;
    }
    if (step) {
        out += step;
        // The time stamp belongs to the step: without a step no date is written.
        AppendDate(out, "[ (dd/MM/yyyy hh:mm:ss)", NowDayNumber());
    }
    if (flags & 2) AppendSectionsText(out, 0);
    if ((flags & 4) && !(doc_.FormatWord() & kFormatNoCalibration))
        AppendCorrectionsText(out, false);
    if (flags & 8) AppendDisplaySettingsText(out, 0);
}

// Mode -1 lists all three sections that restrict the picture and marks the active one with [*];
// other modes write the active one only, -2 in the compact "Sub(...)" form without line break or
// remark, the rest as a line of its own. Without a source size nothing is appended.
void WindowFiles::AppendSectionsText(std::string& text, int32_t mode) {
    uint32_t W = 0, H = 0;
    if (!doc_.SourceSize(W, H)) return;
    for (int32_t i = 0; i < 3; ++i) {
        const ImageRect* rect = window_.SectionOps().GetSection(i);
        const bool active = rect && rect == window_.SectionOps().Active();
        if (!rect || (mode != -1 && !active) || !window_.SectionOps().SectionRestricts(rect))
            continue;
        const int64_t x = rect->x.start;
        // Signed 64-bit arithmetic keeps a section that starts beyond the picture from wrapping to
        // a huge width; its size comes out as zero or less, and the line forms mark it "außerhalb"
        // below.
        const int64_t w = std::min<int64_t>(rect->x.count, int64_t(W) - x);
        const int64_t h = std::min<int64_t>(rect->y.count, int64_t(H) - int64_t(rect->y.start));
        // The section's rows are counted from the opposite edge to the y shown, so y is turned
        // over using the height already cut to the picture. With H = 1000, start 100 and count 200
        // give y = 700; start 900 and count 200 are cut to h = 100 and give y = 0.
        const int64_t y = int64_t(H) - int64_t(rect->y.start) - h;
        if (mode == -2) {
            text += StrPrintf("Sub(%d,%d  %dx%d)", int(x), int(y), int(w), int(h));
            continue;
        }
        if (mode == -1)
            text += StrPrintf("\r\nAusschnitt %d:%s\tx = %d, y = %d, Größe = %d x %d Pixel", i + 1,
                              active ? " [*]" : "", int(x), int(y), int(w), int(h));
        else
            text += StrPrintf("\r\nAusschnitt: (%d, %d), %d x %d Pixel", int(x), int(y), int(w),
                              int(h));
        // These tests use the section's stored start and count, not the cut w and h, which would
        // hide that it reaches past the edge. The sums are taken in 64 bits so that a large count
        // cannot overflow.
        if (rect->x.start >= W || rect->y.start >= H)
            text += " : außerhalb";
        else if (uint64_t(rect->x.start) + rect->x.count > W ||
                 uint64_t(rect->y.start) + rect->y.count > H)
            text += " : teilweise außerhalb";
    }
}

// The dark and the flat are named only when the master exists and its bit in the format word is
// on; the bad pixel line depends on the count alone. `withOffset` affects nothing but the "Neg.
// ZwSumme" remark, which is also left out for a raw dark.
void WindowFiles::AppendCorrectionsText(std::string& text, bool withOffset) {
    const ImageSettings& s = doc_.Settings();
    const MasterFrame& bad = *doc_.Master(kMasterBadPixel);
    if (const int32_t n = BadPixelCount(bad))
        text += StrPrintf("\r\nBadpixel: %d Pixel (aus %s)", n, bad.name.Text());
    const uint32_t format = doc_.FormatWord();
    const MasterFrame& dark = doc_.Corrections().dark;
    if (!dark.IsEmpty() && (format & kFormatDark)) {
        const bool rawDark = (s.rawFlags & kRawDarkIsRaw) && doc_.IsRawData();
        text += rawDark ? "\r\nRaw Dark: " : "\r\nDark: ";
        text += dark.KeptByPath() ? dark.path.Text()
                                  : "(intern) \"" + std::string(dark.name.Text()) + "\"";
        // Remembers that the scaling line was written, so that the next remark joins it after a
        // comma instead of starting a line.
        bool lineOpen = false;
        if (s.darkScale != 1.0) {
            text += StrPrintf("\r\n Skalierung x %.3lf", s.darkScale);
            lineOpen = true;
        }
        // The stacking offset of negative intermediate sums is not kept in the
        // document, so the text names the switch only.
        if (withOffset && (s.procFlags & kProcNegativeSums) && !rawDark)
            text += lineOpen ? ", Neg. ZwSumme" : "\r\n Neg. ZwSumme";
        // A dark temperature of 0 means no interpolation. Temperatures are held in 64ths of a
        // degree counted from -274 °C: 16896 / 64 - 274 = -10.0 °C. The coefficient shown as dT2
        // is in 256ths, so 1536 reads 6.0 °C.
        const bool interpolation = s.darkTemp > 0;
        if (interpolation) {
            text += StrPrintf("\r\n Temperaturinterpolation: %.1f°C", s.darkTemp / 64.0 - 274);
            if (!doc_.Corrections().bias.IsEmpty() && s.biasTemp > 0)
                text += StrPrintf(" - %.1f°C", s.biasTemp / 64.0 - 274);
            text += StrPrintf(", dT2: %.1f°C", s.tempCoeff / 256.0);
        }
        // The bias master is named only where it matters to the dark: with interpolation or a
        // scale other than 1. When both temperatures are set, that slot is reported as the second
        // dark, the one whose temperature closes the range written above.
        if (!doc_.Corrections().bias.IsEmpty() && (interpolation || s.darkScale != 1.0)) {
            if (s.darkTemp > 0 && s.biasTemp > 0)
                text += "\r\n Dark 2: " + MasterSource(doc_.Corrections().bias);
            else
                text += " \r\n Bias-Frame: " + MasterSource(doc_.Corrections().bias);
        }
    }
    const MasterFrame& flat = *doc_.Master(kMasterFlat);
    if (!flat.IsEmpty() && (format & kFormatFlat)) {
        text += "\r\nFlat: ";
        text += flat.KeptByPath() ? flat.path.Text()
                                  : "(intern) \"" + std::string(flat.name.Text()) + "\"";
    }
}

// Starts on a new line and ends without a line break, so a caller can add its own. Bit 4 of
// `flags` leaves out the Bayer lines; the other bits are not read.
void WindowFiles::AppendDisplaySettingsText(std::string& text, uint32_t flags) {
    const ImageSettings& s = doc_.Settings();
    text += "\r\n";
    // A factor of exactly 1 is not mentioned. Otherwise its magnitude is shown, limited to 0.001
    // to 1000, so -2 reads as 2.
    const double level = doc_.GetLevelCorrection();
    if (level != 1.0)
        text += StrPrintf("Pegelkorrektur = %.3g\r\n", std::clamp(std::fabs(level), 0.001, 1000.0));
    const uint32_t format = doc_.FormatWord();
    if (!(flags & 4) && (format & kFormatBayer) && !(format & kFormatNoDebayer)) {
        const int32_t matrix = window_.DisplayOps().BayerMatrixIndex(format);
        text += StrPrintf("Dekodiert für Bayer-Matrix %s\r\n",
                          kBayerMatrixNames[std::clamp(matrix, 0, 3)]);
        if ((s.procFlags & kProcDebayerBalance) &&
            (s.bayerBalanceRed != 1.0 || s.bayerBalanceGreen != 1.0))
            text += StrPrintf("Bayerbalance: Rot %.3g, Grün %.3g\r\n", s.bayerBalanceRed,
                              s.bayerBalanceGreen);
    }
    // Offsets and levels: one line when the three channels agree.
    const uint32_t active = (s.histFlags & kHistApplyRed ? 1u : 0u) |
                            (s.histFlags & kHistApplyGreen ? 2u : 0u) |
                            (s.histFlags & kHistApplyBlue ? 4u : 0u);
    // Offsets are shown in units of 256: a stored 384 reads +1.5. Gains are shown as they are.
    int32_t offset[3];
    double gain[3];
    for (int32_t c = 0; c < 3; ++c) {
        offset[c] = GetChannelOffset(s, c);
        gain[c] = GetChannelGain(s, c);
    }
    // The comparison is exact: any difference in one offset or gain leads to three separate lines,
    // each with its own inactive mark.
    const bool same = offset[0] == offset[1] && offset[1] == offset[2] && gain[0] == gain[1] &&
                      gain[1] == gain[2];
    if (same) {
        text += "R, G, B: ";
        text += StrPrintf("Offset = %+.3g, ", offset[0] / 256.0);
        text += StrPrintf("Pegel = %.3g", gain[0]);
        text += active == 0 ? ", inaktiv\r\n" : "\r\n";
    } else {
        for (int32_t c = 0; c < 3; ++c) {
            text += StrPrintf("%c: ", "RGB"[c]);
            text += StrPrintf("Offset = %+.3g, ", offset[c] / 256.0);
            text += StrPrintf("Pegel = %.3g", gain[c]);
            text += (active & (1u << c)) ? "\r\n" : ", inaktiv\r\n";
        }
    }
    // The common line above says "inaktiv" only when no channel is active; when some are, the
    // inactive ones are named here. With red and green active, `active` is 3, 7 & ~3 is 4, and the
    // line reads "B: inaktiv". The call writes the letters itself, so it has to stay last in the
    // condition.
    if (same && active != 0 && active != 7 && AppendChannelLetters(text, 7 & ~active))
        text += "inaktiv\r\n";
    // The gradation.
    if (HasFreeCurveGradation(s)) {
        // Curve points are written on a 16-bit scale, so 0.5 becomes 32768. The bracket gives the
        // full number of points, but at most 50 are listed, with " .." standing for the rest.
        const int32_t n = s.curve.X.Length();
        text += StrPrintf("Grad(%d):", n);
        for (int32_t i = 0; i < n && i < 50; ++i) {
            text += StrPrintf(" %d,", int32_t(std::lround(s.curve.X.Value1D(i) * 65535)));
            text += StrPrintf(" %d;", int32_t(std::lround(s.curve.Y.Value1D(i) * 65535)));
        }
        if (n > 50) text += " ..";
    } else {
        NewStr grad;
        GradationDescription(s, grad);
        text += grad.Text();
        if (HasLevelStretch(s))
            text += StrPrintf("%sHistogrammstreckung: [%.4g - %.4g] >> [%.4g - %.4g]",
                              grad.IsEmpty() ? "" : ", ", s.blackPoint / 65535.0,
                              s.whitePoint / 65535.0, 0.0, 1.0);
    }
    if (s.histFlags & kHistChannelsTogether)
        text += (s.histFlags & kHistKeepHue) ? " (alle Farben gemeinsam, Farbton erhalten)"
                                             : " (alle Farben gemeinsam)";
    text += "\r\n";
    if (s.saturation != 0) {
        text += StrPrintf("Farbsättigung: %+d", int(s.saturation));
        if (s.procFlags & kProcNonLinearSaturation) text += " (nichtlinear)";
        text += "\r\n";
    }
    if (s.fringeSuppression > 0)
        text += StrPrintf("Farbsaumunterdrückung = %.3g, Rot/Blau-Minimum = %.3g\r\n",
                          s.fringeSuppression / 10000.0, s.redBlueMin);
    // Each block above closes its own line. If no noise filter line follows, the last line break
    // is removed again so that the text does not end in an empty line.
    if (s.noiseThreshold)
        text += StrPrintf("Rauschfilterschwelle: %d", int(s.noiseThreshold));
    else if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
}

// Builds the report from the top down: live capture, source file, list, masters, bad pixels, size
// and depth, sections, scale, description. `full` lifts the shortening of master names and of the
// description; everything else is the same in both forms.
std::string WindowFiles::ImageInfoText(bool full) {
    std::string t;
    t.reserve(2000);
    const LiveCapture* live = window_.Frame() ? window_.Frame()->CaptureIfMade() : nullptr;
    if (live && live->PreviewOn())
        t += StrPrintf("Live-Capture:\t%s\r\n", live->DriverName().c_str());
    t += "Master-Frame:\t";
    // The list's master is the picture described when the list is on, or when the document has
    // neither a local image nor a linked data set. A parked link is negative too and so counts as
    // none.
    const bool listMaster =
        doc_.List().HasMaster() &&
        (doc_.List().active || (doc_.LocalImage().NumDims() == 0 && doc_.LinkedDataSet() < 0));
    std::string file;
    int32_t frameIndex = 0;
    if (listMaster) {
        // A master without a file name leaves `file` empty, and the report takes the "Keine Datei"
        // branch below.
        file = doc_.List().MasterFileName() ? doc_.List().MasterFileName() : "";
        frameIndex = int32_t(doc_.List().MasterEntry()->frame);
    } else if (doc_.LoadedOnDisplay() && !window_.DisplayOps().ImagePath().empty()) {
        file = window_.DisplayOps().ImagePath(); // an image file opened by itself
    }
    if (!file.empty()) {
        NewStr folder;
        // This call also fills `folder`, which the path line further down needs. A file that no
        // longer exists is still named, only without its date.
        t += SplitDirectory(file.c_str(), folder, false);
        if (frameIndex != 0) t += StrPrintf(", Frame %d", frameIndex);
        // The name is program text: stat'ed through the path boundary, so that
        // a name with an umlaut finds its file.
        const win::FileStat st = win::StatFile(file);
        if (st.exists)
            AppendDate(t, "[  (dd.MM.yyyy hh:mm:ss)",
                       UnixSecondsToLocalDayNumber(st.modifiedSeconds));
        t += std::string("\r\nDatei-Pfad:\t") + folder.Text();
    } else {
        if (doc_.LocalImage().NumDims() > 0)
            t += "Lokales Bild";
        else if (doc_.LinkedDataSet() >= 0)
            t += StrPrintf("Datensatz %d", doc_.LinkedDataSet() + 1);
        else
            t += "(Kein Bild vorhanden)";
        t += "\r\nDatei-Pfad:\t(Keine Datei)";
    }
    const int32_t count = int32_t(doc_.List().Count());
    if (count == 0) {
        t += "\r\nDatei-Liste:\t(leer)";
    } else {
        // The line is put together in pieces: "1 Bild", "5 Bilder (inaktiv)" or "5 Bilder (3
        // ausgewählt)". A single active entry gets neither a count of marked images nor a master
        // number.
        t += StrPrintf("\r\nDatei-Liste:\t%d Bild", count);
        if (!doc_.List().active) {
            if (count > 1) t += "er";
            t += " (inaktiv)";
        } else if (count > 1) {
            t += StrPrintf("er (%d ausgewählt)", doc_.List().CountMarked(false));
            if (doc_.List().HasMaster())
                t += StrPrintf(", Master = Bild %d", std::max(0, doc_.List().MasterPosition()) + 1);
        }
    }
    const uint32_t format = doc_.FormatWord();
    const MasterFrame* masters[3] = {&doc_.Corrections().dark, doc_.Master(kMasterFlat),
                                     &doc_.Corrections().bias};
    for (int32_t k = 0; k < 3; ++k) {
        const MasterFrame& m = *masters[k];
        t += StrPrintf("\r\nMaster-%s", kKindNames[k]);
        if (m.IsEmpty()) {
            t += ":     \t-";
            continue;
        }
        // Dark and bias share the dark switch; only the flat has its own.
        const bool on = k == 1 ? (format & kFormatFlat) != 0 : (format & kFormatDark) != 0;
        if (k == 1)
            t += ":     \t";
        else if (doc_.IsRawMarked())
            t += " (Raw):\t";
        else if (m.flags & kMasterRaw)
            t += " (Raw?):\t";
        else
            t += ":     \t";
        if (!on) t += "Inaktiv, ";
        if (m.weight != 0) t += StrPrintf("Gewicht %d, ", m.weight);
        std::string source = MasterSource(m);
        // The short form keeps each master on one line: line feeds become "/", carriage returns
        // go, and beyond 112 bytes the rest is replaced by "..".
        if (!full) {
            std::replace(source.begin(), source.end(), '\n', '/');
            source.erase(std::remove(source.begin(), source.end(), '\r'), source.end());
            if (source.size() > 112) source = source.substr(0, 112) + "..";
        }
        t += source;
    }
    const MasterFrame& bad = *doc_.Master(kMasterBadPixel);
    if (const int32_t n = BadPixelCount(bad))
        t += StrPrintf("\r\nBadpixel: %d Pixel (aus %s)", n, bad.name.Text());
    t += "\r\n~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ ";
    uint32_t W = 0, H = 0;
    if (doc_.SourceSize(W, H)) {
        const bool masterSize = doc_.List().active && doc_.List().HasMaster();
        if (masterSize) {
            t += StrPrintf("\r\nGröße (Master):\t%d x %d Pixel", int(W), int(H));
            // The size the reader gave before its crop and decoding, else the source's.
            const int32_t* crop = doc_.RecordedImageSize();
            // The first two numbers are the recorded width and height, the last four the crop. A
            // recorded 6000 x 4000 for a source of 5984 x 3984 adds "(Raw: 6000 x 4000)"; equal
            // sizes add nothing.
            const bool recorded = crop[0] > 0;
            const int32_t rw = recorded ? crop[0] : doc_.SourceWidth();
            const int32_t rh = recorded ? crop[1] : doc_.SourceHeight();
            if (rw > 0 && (uint32_t(rw) != W || uint32_t(rh) != H))
                t += StrPrintf(" (Raw: %d x %d)", rw, rh);
            if (crop[2] || crop[3] || crop[4] || crop[5])
                t += StrPrintf(", Crop(%d, %d, %d, %d)", crop[2], crop[3], crop[4], crop[5]);
        } else {
            t += StrPrintf("\r\nGröße:\t\t%d x %d Pixel", int(W), int(H));
        }
        t += "\r\nFarbtiefe:   \t";
        const bool bayer = (format & kFormatBayer) != 0;
        // A file on display, a list's master or opened by itself, is described
        // by what its reader found: its channels (a grey FITS is "1 x 16 Bit",
        // however it was opened).
        const bool fromFile = masterSize || !file.empty();
        // For a Bayer picture the channel count is capped at 3, so four loaded channels read "3 x
        // 16 Bit". If the reader left no channel count, the format word decides between 8 and 16
        // bits.
        if (fromFile && doc_.LoadedChannels() > 0) {
            t +=
                StrPrintf("%d", bayer ? std::min(doc_.LoadedChannels(), 3) : doc_.LoadedChannels());
            t += StrPrintf(" x %d Bit", doc_.LoadedBitsPerSample());
        } else {
            // The format of the image on display: a file's own (a 16-bit FITS is
            // 16 bits whatever the settings hold for other images).
            t += StrPrintf("%d Bit", (format & kFormatDataMask) == 0 ? 8 : 16);
        }
        if (bayer)
            t += StrPrintf(
                ", Bayer-Matrix (Anordnung %s)",
                kBayerMatrixNames[std::clamp(window_.DisplayOps().BayerMatrixIndex(format), 0, 3)]);
        else if (!fromFile || doc_.LoadedChannels() <= 0)
            t += (format & kFormatDataMask) == 2 ? " Graustufen" : " RGB";
        if (doc_.HasWeights()) t += " + Alpha/Gewichtung";
        AppendSectionsText(t, -1);
    } else {
        t += "\r\n\r\nKeine Bilddaten vorhanden!";
    }
    // The scale of the last paint; a live picture's from the window and the
    // video as they are now (the frames come faster than the paints).
    double sx = window_.DisplayOps().ScaleX(), sy = window_.DisplayOps().ScaleY();
    if (live && live->PreviewOn())
        window_.DisplayOps().DisplayScaleFor(live->VideoFormat().width, live->VideoFormat().height,
                                             sx, sy);
    // A scale of 0.5 reads 50%; the vertical one is added only when it differs from the horizontal
    // one.
    t += StrPrintf("\r\nSkalierung:\t%d%%", int32_t(std::lround(sx * 100)));
    if (sy != sx) t += StrPrintf(" x %d%%", int32_t(std::lround(sy * 100)));
    if (window_.DisplayOps().Flags() & kViewZoomToWindow) t += " (auf Fenstergröße)";
    const std::string about =
        doc_.Description().IsEmpty() ? doc_.StarText().Text() : doc_.Description().Text();
    if (!about.empty()) {
        t += "\r\n---------- Beschreibung: ---------\r\n";
        if (full) {
            t += about;
        } else {
            // After the loop `at` is just past the 15th line feed, or npos when the description
            // has fewer, in which case it is shown whole.
            size_t at = 0;
            for (int32_t line = 0; line < 15 && at != std::string::npos; ++line) {
                at = about.find('\n', at);
                if (at != std::string::npos) ++at;
            }
            if (at == std::string::npos) {
                t += about;
            } else {
                // A carriage return before the removed line feed goes as well, because the line
                // end is written anew in front of the dots.
                std::string shown = about.substr(0, at - 1); // without the 15th line's end
                if (!shown.empty() && shown.back() == '\r') shown.pop_back();
                t += shown + "\r\n...";
            }
        }
    }
    return t;
}

// `copy` chooses both the target and the length: the clipboard gets the full text, the message box
// the shortened one.
void WindowFiles::CmImageInfo(bool copy) {
    const std::string text = ImageInfoText(copy);
    if (copy) {
        CopyTextToClipboard(window_.GetHandle(), text.c_str(), true);
        return;
    }
    std::string caption = "Info: ";
    if (window_.NamesDimFile() && window_.DimFiles().GetFileNamePart()) {
        caption += window_.DimFiles().GetFileNamePart();
    } else {
        char number[32];
        // The number is the window id less 20302, so id 20303 gives "Bild 1"; without a frame it
        // is 0.
        std::snprintf(number, sizeof number, "Bild %d",
                      window_.Frame() ? window_.Frame()->WindowId() - 20302 : 0);
        caption += number;
    }
    win::ShowMessageBox(&window_.AsWindow(), text.c_str(), caption.c_str(),
                        win::MB_OK | win::MB_ICONINFORMATION);
}
