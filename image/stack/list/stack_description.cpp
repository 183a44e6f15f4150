/*
 * Composes the German text that records how a stack was made. StackDescription appends its parts
 * to one string in a fixed order: file name, mix, frame counts and scale on the first line, then
 * date, RAW reading, log, level correction, selection and the window's own description. An
 * optional part is skipped when its input holds the neutral value. The Describe functions are
 * independent of it and of each other: each returns one finished line ending in a line break,
 * ready to be appended to such a text.
 */
#include "image/stack/list/stack_description.h"

#include "core/strings/format_value.h"
#include "core/strings/str_printf.h"
#include "image/io/image_format_word.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/stack_options.h"

#include <cmath>
#include <cstdio>

std::string StackDescription(const StackDescriptionInput& in) {
    // Both separators count, so "C:\a/m31.fit" gives "m31.fit"; a path without one is taken whole.
    const size_t cut = in.firstPath.find_last_of("\\/");
    std::string text = cut == std::string::npos ? in.firstPath : in.firstPath.substr(cut + 1);
    if (in.mix) {
        char buffer[96];
        // Three %.3g values take at most ten characters each, so the text stays well inside the 96
        // bytes.
        std::snprintf(buffer, sizeof buffer, " : Mix(%.3g..%.3g, %.3g)", in.mixLow, in.mixHigh,
                      in.mixWeight);
        text += buffer;
        // The single frame combined with the master is named, since the Stack(...) part below
        // appears only from two frames on.
        if (in.added == 1 && !in.onlyPath.empty()) {
            const size_t at = in.onlyPath.find_last_of("\\/");
            text += " : " + (at == std::string::npos ? in.onlyPath : in.onlyPath.substr(at + 1));
        }
    }
    // Background-only frames are included in `added`, so they are taken off first and shown apart:
    // 12 added with 2 of them reads "Stack(10+2)".
    if (in.added > 1) {
        text += StrPrintf(" : Stack(%d", in.added - in.backgroundOnly);
        if (in.backgroundOnly != 0) text += StrPrintf("+%d", in.backgroundOnly);
        text += ")";
        if (in.rangeLast != 0) {
            text += StrPrintf(" aus [%d-", in.rangeFirst);
            text += StrPrintf("%d]", in.rangeLast);
        }
    }
    // One significant digit turns the inverse back into the whole divisor: a scale of 1/3 gives
    // "x1/3". A scale of exactly 1 adds nothing.
    if (in.scale < 1.0) {
        text += StrPrintf(", x1/%.1g", 1.0 / in.scale);
    } else if (in.scale > 1.0) {
        text += StrPrintf(", x%g", in.scale);
        // The no-interpolation bit wins over the limit bit, as in StackInterpolation, so the two
        // interpolation notes cannot appear together.
        if ((in.options & kStackLimitInterpolation) && !(in.options & kStackNoInterpolation))
            text += " (begrenzte Interpolation)";
    }
    if (in.scale >= 1.0) {
        if (in.bayer && (in.options & kStackBayerDrizzle)) text += ", Bayer-Drizzle";
        if (in.options & kStackNoInterpolation) text += " (keine Interpolation)";
    }
    if (in.day > 0.0) {
        char date[64];
        FormatValue(date, int32_t(sizeof date), "[\r\ndd/MM/yyyy hh:mm:ss", in.day, 0, false, 0.0);
        text += date;
    }
    // Raw data of another kind than camera RAW or MLV frames take the bias.
    const bool otherRaw = IsOtherRawFormat(in.raw.format);
    // Gain 1 and offset 0 are neutral and not worth a line, but a format that takes the bias gets
    // the line even then.
    if (in.raw.gain != 1.0 || in.raw.offset != 0.0 || otherRaw) {
        text += "\r\n";
        if (otherRaw) text += StrPrintf("Bias = %g, ", double(in.raw.bias));
        text += StrPrintf("Raw Gain = %.4g", in.raw.gain);
        // The cast cuts the fraction off: an offset of 12.7 is written as 12.
        text += StrPrintf(", Offset = %d", int32_t(in.raw.offset));
    }
    text += in.log;
    if (in.normalGain != 1.0)
        text += StrPrintf("\r\nPegelkorrektur nach Summation: x%g", in.normalGain);
    // With a limit, the unmarked bit adds where the frames were picked from; without a limit, that
    // bit alone leads to "Alle".
    if (in.options & (kStackSelectLimit | kStackUnmarked)) {
        text += "\r\nAuswahl: ";
        if (in.options & kStackSelectLimit) {
            text += StrPrintf("Limit = %.3g", in.selectLimit);
            if (in.options & kStackUnmarked)
                text += (in.options & kStackUnmarkedUnaligned) ? " (aus allen)"
                                                               : " (aus allen ausgerichteten)";
            if (in.darkDifferenceLimit != 0 && in.darkIntensityLimit != 0) {
                text += StrPrintf(", bei Abweichung < %.3g für Hintergrund bis ",
                                  in.darkDifferenceLimit / 256.0);
                // Both limits are held in 1/256 steps. The subtracted value is just over one step,
                // so the text names a brightness below the limit: 128 gives 0.5 - 0.003907, shown
                // as 0.496.
                text += StrPrintf("Helligkeit %.3g", in.darkIntensityLimit / 256.0 - 0.003907);
            }
        } else {
            text += "Alle";
            if (!(in.options & kStackUnmarkedUnaligned)) text += " ausgerichtete";
        }
    }
    text += "\r\n";
    if (!in.windowDescription.empty()) {
        text += "\r\n" + in.windowDescription;
        // What follows (the limits of a clipping stack, a note) starts a line
        // of its own, after a description that ends without a line break too.
        if (text.back() != '\n') text += "\r\n";
    }
    return text;
}

std::string DescribeSigmaLimits(double kappa) {
    return StrPrintf("Sigma-Clipping < %.2g Sigma\r\n", kappa);
}

namespace {

// Both formats take the same single number; only 1 needs the singular.
std::string Passes(int32_t n) {
    return StrPrintf(n == 1 ? "%d Durchgang" : "%d Durchgängen", n);
}

} // namespace

std::string DescribeFinishedPasses(int32_t passes, int32_t rows, int32_t height) {
    // Counted as the progress window counts them: the plain mean is the first.
    const int32_t done = passes + 1;
    // A split inside the image needs two counts: passes 3, rows 100 and height 400 read "Zeilen
    // 0-99 nach 4 Durchgängen, Zeilen 100-399 nach 3 Durchgängen".
    if (rows > 0 && rows < height)
        return StrPrintf("Beendet in Durchgang %d: Zeilen 0-%d nach ", done, rows - 1) +
               Passes(done) + StrPrintf(", Zeilen %d-%d nach ", rows, height - 1) +
               Passes(done - 1) + ", jeweils alle Bilder\r\n";
    return "Beendet nach " + Passes(done) + ", alle Bilder\r\n";
}

std::string DescribeFinishedRows(int32_t pass, int32_t rows, int32_t height, int32_t frames,
                                 int32_t all) {
    // Both row ranges are written without a test, so `rows` is expected to lie between 1 and
    // height - 1.
    std::string text = pass > 0 ? StrPrintf("Beendet in Durchgang %d: ", pass) : "Beendet: ";
    text += StrPrintf("Zeilen 0-%d aus allen %d Bildern, ", rows - 1, all);
    text += StrPrintf("Zeilen %d-%d ", rows, height - 1);
    if (frames == 0) return text + "ohne Bild\r\n";
    if (frames == 1) return text + "aus dem ersten Bild\r\n";
    return text + StrPrintf("aus den ersten %d Bildern\r\n", frames);
}

std::string DescribeDeviationLimits(double highPercent, double lowPercent) {
    // Rounds halves upwards, for negative values too: 12.5 becomes 13 and -12.5 becomes -12.
    const auto whole = [](double v) { return int32_t(std::floor(v + 0.5)); };
    // A lower limit at or below -100 is shown as -100; the upper one is rounded but not clamped.
    return StrPrintf("Mittel-Abweichung [%+d%%", lowPercent <= -100.0 ? -100 : whole(lowPercent)) +
           StrPrintf(" ... %+d%%]\r\n", whole(highPercent));
}
