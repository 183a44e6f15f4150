// Rich text of diagrams: drawing and measuring texts with escapes through the
// drawing interface of the diagram.
#include "plot/draw/rich_text.h"

#include "plot/device/output_device.h"
#include "plot/model/diagram_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Interprets texts with backslash and control-character escapes, once for measuring and once for
// drawing. WalkRichText reports runs, line ends and vectors to callbacks, from which RichTextWidth
// and RichTextLines add up their results. DrawRichText keeps position, size and baseline in a
// RichTextPen and flushes the pending run before each change of state. The pen calls the measuring
// functions to align lines and to place the whole block. Arguments in parentheses go through one
// evaluator shared by all diagrams.
RichTextEvaluator gEvaluator = nullptr;

// Greek codes of the letters A to Z (Windows-1253, upper case).
constexpr unsigned char kGreek[26] = {0xC1, 0xC2, 0xD7, 0xC4, 0xC5, 0xD6, 0xC3, 0xC7, 0xC9,
                                      0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xD9, 0xD0, 0xC8, 0xD1,
                                      0xD3, 0xD4, 0xD5, 0xCD, 0xD9, 0xCE, 0xD8, 0xC6};
// Pairs with kSpecial by position, so a new key needs its code at the same index; the assertion
// compares the lengths without the string's terminator.
constexpr char kSpecialKeys[] = "+x%*-<>./[]24oO";
constexpr unsigned char kSpecial[] = {0xB1, 0xD7, 0x89, 0x95, 0x96, 0xAB, 0xBB, 0xB7,
                                      0xF7, 0x8B, 0x9B, 0xBD, 0xBC, 0xF8, 0xD8};
static_assert(sizeof kSpecial == sizeof kSpecialKeys - 1);

// Starts a second, smaller set of escapes: the character behind it selects size, baseline or a new
// line.
constexpr char kBackspace = 8;
constexpr double kSteep = 0.4226; // sin of 25 degrees

// The escapes without argument and those with one.
bool PlainEscape(char c) {
    // strchr also finds the terminating zero, so without the first test the end of the text would
    // pass as an escape.
    return c != 0 && std::strchr("biuk-+.^v_~s,{}gmn ", c) != nullptr;
}
bool NumberEscape(char c) {
    return c != 0 && std::strchr("aAcCl/", c) != nullptr;
}

// The character after the hidden group that starts behind "\{", or the end.
const char* SkipGroup(const char* p) {
    // Groups do not nest: the first "\}" ends the group, and an unclosed one swallows the rest of
    // the text.
    for (; *p; ++p) {
        if (p[0] == '\\' && p[1] == '}') return p + 2;
    }
    return p;
}

// True when the text ends a line at p; *p advanced past the line end.
bool LineEnd(const char*& p, const char* start) {
    if (*p == '\n') {
        ++p;
        return true;
    }
    if (*p == '\r') {
        // A carriage return next to a line feed, on either side, does not count itself, so the
        // pair gives one line end. p has moved past it even when the result is false.
        const bool paired = p[1] == '\n' || (p > start && p[-1] == '\n');
        ++p;
        return !paired;
    }
    return false;
}

} // namespace

// A null evaluator switches expressions off: arguments in parentheses then count as not given,
// while plain numbers still work.
void SetRichTextEvaluator(RichTextEvaluator evaluator) {
    gEvaluator = evaluator;
}

bool EvaluateExpression(const char* text, int32_t length, void* context, double* out) {
    if (!gEvaluator || !text || length <= 0) return false;
    double v = 0;
    // A non-null result of the evaluator means failure; *out then keeps its old value.
    if (gEvaluator(text, length, context, &v) != nullptr) return false;
    *out = v;
    return true;
}

void TextParams::Init(const DiagramLayout* diagram) {
    *this = TextParams();
    colour = 0;
    if (!diagram) return;
    colour = diagram->labelColor;
    lineSpacing = diagram->lineSpacing;
}

void TextParams::ToPage(const DiagramLayout& d) {
    // The flag keeps coordinates already on the page from being scaled and shifted a second time.
    if (absolute) return;
    x = x * d.relWidth + d.originX;
    y = y * d.refHeight + d.originY;
    absolute = 1;
}

void TextParams::SetLabelAlign(int32_t code) {
    // Turns a label code into text flags: the low two bits give centred (1) or right-aligned (2),
    // the high bits the vertical position. 0x41 becomes 1 | 0x60, centred both ways. Combined high
    // bits such as 0x60 match no case and leave the vertical part 0.
    const int32_t h = (code & 3) == 1 ? 1 : (code & 3) == 2 ? 2 : 0;
    int32_t v = 0;
    switch (code & 0xE0) {
    case 0x20:
        v = 0x30;
        break;
    case 0x40:
        v = 0x60;
        break;
    case 0x80:
        v = 0x40;
        break;
    default:
        break;
    }
    flags = (flags & ~(kTextAlignMask | kTextVerticalMask)) | h | v;
}

// text starts behind the opening bracket. In "a(b)c)" the inner pair raises and lowers depth, and
// the last parenthesis is returned. An opening character without a partner, such as a comma,
// searches for the next comma and ignores nesting.
const char* MatchBracket(const char* text, char open) {
    if (!text) return nullptr;
    char close = ',';
    switch (open) {
    case '(':
        close = ')';
        break;
    case '[':
        close = ']';
        break;
    case '{':
        close = '}';
        break;
    case '<':
        close = '>';
        break;
    default:
        break;
    }
    int32_t depth = 0;
    for (const char* p = text; *p; ++p) {
        if (close != ',' && *p == open) {
            ++depth;
        } else if (*p == close) {
            if (depth == 0) return p;
            --depth;
        }
    }
    return nullptr;
}

// With out given, returns 1 and stores the value; without it, returns the value cut to an integer,
// so 2.9 gives 2. A closed parenthesis is consumed even if its expression fails, an unclosed one
// takes the rest of the text, and a missing plain number leaves the cursor where it was.
// negativeAllowed concerns plain numbers only.
int32_t ParseNumberArg(const char** cursor, bool negativeAllowed, void* context, double* out) {
    const char* p = *cursor;
    double v = 0;
    bool ok = false;
    if (*p == '(') {
        const char* end = MatchBracket(p + 1, '(');
        if (!end) {
            *cursor = p + std::strlen(p);
            return kNoValue;
        }
        ok = EvaluateExpression(p + 1, int32_t(end - p - 1), context, &v);
        *cursor = end + 1;
    } else {
        const char* q = p;
        if (negativeAllowed && *q == '-') ++q;
        const char* digits = q;
        while (std::isdigit(static_cast<unsigned char>(*q)))
            ++q;
        if (*q == '.') {
            ++q;
            while (std::isdigit(static_cast<unsigned char>(*q)))
                ++q;
        }
        // Needs at least one digit: ".5" and "5." pass, a lone point does not.
        if (q > digits && !(q == digits + 1 && *digits == '.')) {
            // The copy limits strtod to the scanned digits; in "2e3" it would otherwise read 2000
            // although the cursor stops before the "e".
            v = std::strtod(std::string(p, q).c_str(), nullptr);
            ok = true;
            *cursor = q;
        }
    }
    if (!ok || !std::isfinite(v)) return kNoValue;
    if (out) {
        *out = v;
        return 1;
    }
    // Checked before the cast, since converting a double outside the int32_t range is undefined.
    if (v >= 2147483647.0 || v <= -2147483648.0) return kNoValue;
    return int32_t(v);
}

// Reads "(flags,dx,dy)". Both commas are required, but an empty argument keeps its default from
// VectorArg. The cursor moves past the parenthesis even on failure, so a bad argument is not drawn
// as text; *out is written only on success.
bool ParseVectorArg(const char** cursor, void* context, VectorArg* out) {
    const char* p = *cursor;
    if (*p != '(') return false;
    const char* end = MatchBracket(p + 1, '(');
    if (!end) {
        *cursor = p + std::strlen(p);
        return false;
    }
    *cursor = end + 1;
    VectorArg v;
    double values[3] = {double(v.flags), v.dx, v.dy};
    const char* q = p + 1;
    for (int32_t i = 0; i < 3; ++i) {
        const char* comma = i < 2 ? MatchBracket(q, ',') : end;
        if (!comma || comma > end) return false;
        // Nested parentheses may hold commas of their own.
        const char* scan = q;
        // The comma found first may belong to a nested call. In "(1,max(2,3),0)" the second
        // argument first stops inside max; skipping its parentheses puts scan beyond that comma,
        // and the search starts again behind them.
        while (scan < comma) {
            if (*scan == '(') {
                const char* close = MatchBracket(scan + 1, '(');
                if (!close || close >= end) return false;
                scan = close + 1;
                if (i < 2 && scan > comma) comma = MatchBracket(scan, ',');
                if (!comma || comma > end) return false;
            } else {
                ++scan;
            }
        }
        std::string arg(q, comma);
        const auto first = arg.find_first_not_of(' ');
        if (first != std::string::npos) {
            arg.erase(0, first);
            arg.erase(arg.find_last_not_of(' ') + 1);
            bool ok = false;
            if (arg[0] == '(') {
                const char* c = arg.c_str();
                ok = ParseNumberArg(&c, true, context, &values[i]) == 1 && *c == 0;
            } else {
                char* e = nullptr;
                values[i] = std::strtod(arg.c_str(), &e);
                // Only a number filling the whole argument is taken directly; something like "2*3"
                // stops strtod early and goes to the evaluator.
                ok = e && *e == 0 && std::isfinite(values[i]);
                if (!ok)
                    ok = EvaluateExpression(arg.c_str(), int32_t(arg.size()), context, &values[i]);
            }
            if (!ok) return false;
        }
        q = comma + 1;
    }
    out->flags = int32_t(values[0]);
    out->dx = values[1];
    out->dy = values[2];
    return true;
}

const char* RichTextSkipGroups(const char* text) {
    if (!text) return text;
    const char* p = text;
    while (p[0] == '\\' && p[1] == '{')
        p = SkipGroup(p + 2);
    return p;
}

// Hidden groups count as nothing, but a single space already makes the text non-blank. An unclosed
// group reaches to the end and leaves the text blank.
bool RichTextIsBlank(const char* text) {
    if (!text) return true;
    for (const char* p = text; *p;) {
        if (p[0] == '\\' && p[1] == '{') {
            p = SkipGroup(p + 2);
            continue;
        }
        return false;
    }
    return true;
}

// p points at the letter behind the backslash, not at the backslash. The argument is skipped
// without being evaluated, and a letter that is no escape returns p unchanged.
const char* RichTextEscapeEnd(const char* p) {
    if (!p || !*p) return p;
    if (NumberEscape(*p)) {
        const char* q = p + 1;
        if (*q == '(') {
            const char* end = MatchBracket(q + 1, '(');
            return end ? end + 1 : q + std::strlen(q);
        }
        if (*q == '-') ++q;
        while (std::isdigit(static_cast<unsigned char>(*q)) || *q == '.')
            ++q;
        return q;
    }
    if (*p == '>') {
        const char* q = p + 1;
        if (*q != '(') return q;
        const char* end = MatchBracket(q + 1, '(');
        return end ? end + 1 : q + std::strlen(q);
    }
    if (PlainEscape(*p)) return p + 1;
    return p;
}

char GreekLetter(char c) {
    // Goes through unsigned char because plain char may be signed. A small letter takes the entry
    // of its capital plus 0x20.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') return char(kGreek[u - 'A']);
    if (u >= 'a' && u <= 'z') return char(kGreek[u - 'a'] + 0x20);
    return c;
}

char SpecialCharacter(char c) {
    // Without this test strchr would find the terminator of the keys, and the index would lie
    // behind the end of kSpecial.
    if (!c) return c;
    const char* k = std::strchr(kSpecialKeys, c);
    return k ? char(kSpecial[k - kSpecialKeys]) : c;
}

// Measuring ----------------------------------------------------------------------

namespace {

// Walks a text for measuring: runs of plain characters with the size in force,
// line ends with their weight, vectors. The callbacks return false to stop.
template <typename Run, typename LineBreak, typename Vector>
void WalkRichText(const char* text, double size, double subSup, void* context, Run run,
                  LineBreak lineBreak, Vector vector) {
    std::string buffer;
    double weight = 1;
    double s = size;
    bool stop = false;
    // Hands over the collected characters with the size they were read in, so it must run before s
    // changes. Once a callback has asked to stop, later runs are dropped.
    auto flush = [&] {
        if (!buffer.empty() && !stop && !run(buffer, s)) stop = true;
        buffer.clear();
    };
    const char* p = text;
    while (*p && !stop) {
        const char c = *p;
        if (LineEnd(p, text)) {
            flush();
            if (!stop && !lineBreak(weight)) stop = true;
            continue;
        }
        if (c != '\\' && c != kBackspace) {
            buffer += c;
            ++p;
            continue;
        }
        const char e = p[1];
        // A backslash or control character at the very end has nothing to select and is ignored.
        if (e == 0) {
            ++p;
            continue;
        }
        if (c == kBackspace) {
            p += 2;
            flush();
            if (e == '1') s = size;
            if (e == '2') s *= subSup;
            if (e == '3') s /= subSup;
            if (e == 'n' && !stop && !lineBreak(weight)) stop = true;
            continue;
        }
        if (e == '\\') {
            buffer += '\\';
            p += 2;
            continue;
        }
        p += 2;
        switch (e) {
        case '-':
        case '^':
        case '_':
            // With subSup 0.7 and size 1, the "2" in "x\^2\v" is reported at 0.7, and "\v" brings
            // the size back to 1. Baseline shifts do not matter for measuring.
            flush();
            s *= subSup;
            break;
        case '+':
        case 'v':
        case '~':
            flush();
            s /= subSup;
            break;
        case '.':
            flush();
            s = size;
            break;
        case 'n':
            flush();
            if (!stop && !lineBreak(weight)) stop = true;
            break;
        case '{':
            p = SkipGroup(p);
            break;
        case 'g':
            if (*p) buffer += GreekLetter(*p++);
            break;
        case 'm':
            if (*p) buffer += SpecialCharacter(*p++);
            break;
        case 'l': {
            double v;
            // The weight applies to later line ends; it is not multiplied by the text's own line
            // spacing, which VerticalShift does itself.
            if (ParseNumberArg(&p, true, context, &v) == 1) weight = v;
            break;
        }
        case '/':
            flush();
            p = RichTextEscapeEnd(p - 1);
            // Drawing starts a new aligned line at the point where the angle changes. Weight 0
            // ends the measured width here without adding height.
            if (!stop && !lineBreak(0)) stop = true;
            break;
        case '>': {
            VectorArg v;
            flush();
            if (ParseVectorArg(&p, context, &v) && !stop && !vector(v, s, weight)) stop = true;
            break;
        }
        default:
            p = RichTextEscapeEnd(p - 1);
            break;
        }
    }
    flush();
}

} // namespace

double DiagramLayout::RichTextWidth(const char* text, bool allLines, double size) {
    if (!text || !output) return 0;
    // Extents are taken at scale 1 and multiplied by the run's size. The font stays at scale 1
    // afterwards, so a caller in the middle of drawing must set its scale again.
    ScaleFont(1.0);
    double width = 0, widest = 0;
    WalkRichText(
        text, size, subSupSize, exprContext,
        [&](const std::string& run, double s) {
            width += TextExtent(run.c_str()) * s;
            return true;
        },
        [&](double) {
            // With allLines false, returning false stops the walk at the first line end, which
            // gives the width of the current line alone.
            widest = std::max(widest, width);
            width = 0;
            return allLines;
        },
        [&](const VectorArg& v, double s, double) {
            // Flag 8 marks a vector that leaves the text position alone; flag 16 measures in
            // diagram units instead of digit widths.
            if (v.flags & 8) return true;
            width += (v.flags & 16) ? v.dx * relWidth : v.dx * digitWidth * s;
            return true;
        });
    return std::max(widest, width);
}

// Counts the line ends, not the lines: one line gives 0, two lines at weight 1 give 1.
double DiagramLayout::RichTextLines(const char* text, double size) {
    if (!text) return 0;
    double lines = 0;
    WalkRichText(
        text, size, subSupSize, exprContext, [](const std::string&, double) { return true; },
        [&](double weight) {
            lines += weight;
            return true;
        },
        [&](const VectorArg& v, double s, double weight) {
            if (v.flags & 8 || lineHeight <= 0) return true;
            const double dy = (v.flags & 16) ? v.dy * refHeight : v.dy * emHeight * s;
            // A vector pointing down lowers the following text, so its drop is added as a fraction
            // of a line; upward vectors add nothing.
            if (dy < 0) lines += -dy / lineHeight * weight;
            return true;
        });
    return lines;
}

// Drawing ------------------------------------------------------------------------

namespace {

// The state of one rich text being drawn.
struct RichTextPen {
    DiagramLayout& d;
    const TextParams& params;
    double aspect = 1;
    double angle = 0;
    double cosA = 1, sinA = 0;
    double x = 0, y = 0;         // current point on the unshifted baseline
    double lineX = 0, lineY = 0; // start of the current line, before alignment
    double size = 1;             // current size
    double baseline = 0;         // shift in em heights of the base font
    double spacing = 1;          // line spacing factor
    int32_t flags = 0;
    bool verticalDone = false;
    bool anything = false;
    bool runOnLine = false;
    DblRect bounds;
    std::string run;
    const char* text = nullptr;

    // Holds references only, so the diagram and the parameters must outlive the pen.
    RichTextPen(DiagramLayout& diagram, const TextParams& p) : d(diagram), params(p) {}

    void SetAngle(double a) {
        angle = d.SetTextAngle(a);
        cosA = std::cos(angle);
        sinA = std::sin(angle);
    }
    void Include(double px, double py) {
        // The first point replaces the box and later ones widen it. Callers set anything right
        // after their first Include, or the second point would start the box over.
        if (!anything)
            bounds.SetPoint(px, py);
        else
            bounds.IncludePoint(px, py);
    }
    // Moves the line start to the current point and aligns the rest of the line.
    void Align(const char* rest) {
        // The unaligned start is saved before the shift, because NewLine counts from it and each
        // line is aligned by its own width.
        lineX = x;
        lineY = y;
        runOnLine = false;
        const int32_t h = flags & kTextAlignMask;
        if (h == 0) return;
        const double w = d.RichTextWidth(rest, false, size) * (h == 2 ? 1.0 : 0.5);
        // RichTextWidth has left the font at scale 1; without this the next run would be drawn at
        // the wrong size.
        d.ScaleFont(size);
        x -= w * cosA;
        y -= w * sinA * aspect;
    }
    void VerticalShift() {
        // Moves the whole block once, just before the first run or vector. A vertical alignment
        // chosen later in the text has no effect.
        if (verticalDone) return;
        verticalDone = true;
        const double n = d.RichTextLines(text, params.size);
        d.ScaleFont(size);
        const double s = params.lineSpacing;
        double l = 0;
        switch (flags & kTextVerticalMask) {
        case 0x10:
            l = -0.13;
            break;
        case 0x20:
            l = 0.3;
            break;
        case 0x30:
        case 0x70:
            l = 0.75;
            break;
        case 0x40:
            l = -n * s;
            break;
        case 0x50:
            l = -0.13 - n * s;
            break;
        case 0x60:
            // Centres between the top of the first line, 0.75 above its baseline, and the last
            // baseline. With n = 2 and s = 1 this is -0.625, which raises the text by 0.625 lines.
            l = (0.75 - n * s) * 0.5;
            break;
        default:
            break;
        }
        l *= d.lineHeight * params.size;
        // The shift is at right angles to the baseline; aspect converts between the page's
        // horizontal and vertical units. The line start moves along, so later lines keep their
        // distance.
        const double sx = l * sinA / aspect, sy = -l * cosA;
        x += sx;
        y += sy;
        lineX += sx;
        lineY += sy;
    }
    void Flush() {
        if (run.empty()) return;
        VerticalShift();
        d.output->PlaceText(x, y);
        if (baseline != 0) d.output->ShiftBaseline(baseline);
        d.DrawText(run.c_str());
        // Unlike in RichTextWidth, the font is already scaled to the current size, so the extent
        // is not multiplied by it.
        const double w = d.TextExtent(run.c_str());
        const double up = 0.75 * d.lineHeight * size;
        const double ux = -up * sinA / aspect, uy = up * cosA;
        // End of the run along the baseline. Together with the two points above, it gives the
        // corners of the tilted rectangle, so the box also covers rotated text.
        const double ex = x + w * cosA, ey = y + w * sinA * aspect;
        Include(x, y);
        anything = true;
        Include(ex, ey);
        Include(x + ux, y + uy);
        Include(ex + ux, ey + uy);
        x = ex;
        y = ey;
        run.clear();
        runOnLine = true;
    }
    // False when the text ends here (spacing 0).
    bool NewLine(const char* rest) {
        Flush();
        // Spacing 0 makes the next line end finish the text, after the pending run has been drawn.
        if (spacing == 0) return false;
        const double step = d.lineHeight * size * spacing;
        // Moves along x only and still keeps the lines a full step apart: at 30 degrees the sine
        // is 0.5 and the move twice the step. The threshold of 25 degrees keeps the divisor away
        // from zero. If both flags apply, this case wins.
        if (std::fabs(sinA) > kSteep && (flags & kTextSteepAlongX)) {
            lineX += step / sinA / aspect;
        } else if (std::fabs(cosA) > kSteep && (flags & kTextFlatAlongY)) {
            lineY -= step / cosA;
        } else {
            lineY -= step * cosA;
            lineX += step * sinA / aspect;
        }
        x = lineX;
        y = lineY;
        Align(rest);
        return true;
    }
    void Vector(const VectorArg& v, const char* rest) {
        Flush();
        VerticalShift();
        double dx, dy;
        const bool diagramUnits = (v.flags & 16) != 0;
        // Diagram units ignore the text's angle and size; otherwise dx runs along the baseline in
        // digit widths and dy across it in em heights, so the vector turns and scales with the
        // text.
        if (diagramUnits) {
            dx = v.dx * d.relWidth;
            dy = v.dy * d.refHeight;
        } else {
            const double u = v.dx * d.digitWidth * size, w = v.dy * d.emHeight * size;
            dx = u * cosA - w * sinA / aspect;
            dy = u * sinA * aspect + w * cosA;
        }
        double sx = x, sy = y;
        // Lifts the whole vector by one em height, its end included, as ex and ey follow from the
        // raised start.
        if (v.flags & 64) {
            const double e = d.emHeight * size;
            sx -= e * sinA / aspect;
            sy += e * cosA;
        }
        const double ex = sx + dx, ey = sy + dy;
        // Bits 7 to 15 hold how much to cut off at the start, in half digit widths. Flags 385 = 1
        // + 3 * 128 draw a line whose start moves 1.5 digit widths towards its end.
        const int32_t shorten = (v.flags >> 7) & 0x1FF;
        if (shorten > 0) {
            const double t = std::hypot(dx, dy / aspect);
            const double cut = shorten * d.digitWidth * 0.5 * params.size;
            // The cut never exceeds the length, so the start cannot pass the end; a vector of
            // length zero avoids the division.
            const double f = t > 0 ? std::min(cut / t, 1.0) : 1.0;
            sx += dx * f;
            sy += dy * f;
            dx = ex - sx;
            dy = ey - sy;
        }
        const bool bold = (d.output->textStyle & 1) != 0;
        double width = d.axisLineWidth;
        // Lines follow the current size relative to the initial one, so a vector inside a
        // superscript gets thinner. A size of 0 skips the division.
        if (!diagramUnits && params.size != 0) width *= size / params.size;
        if (bold) width *= 1.3;
        d.SetPenWidth(int32_t(std::lround(width)));
        const int32_t fill = (v.flags & 32) ? 0 : 1;
        if (!(v.flags & 32)) d.FillWithPenColor();
        const double head = 120 * (diagramUnits ? params.size : size);
        const bool line = (v.flags & 1) != 0;
        if (v.flags & 2) {
            // The line is requested together with this head through bit 2 of the mode, so no
            // separate line is drawn. The head at the other end below is drawn from there with the
            // direction reversed.
            d.DrawArrow(sx, sy, dx, dy, head, fill | (line ? 2 : 0));
        } else if (line) {
            d.MoveTo(sx, sy);
            d.LineTo(ex, ey);
        }
        if (v.flags & 4) d.DrawArrow(ex, ey, -dx, -dy, head, fill);
        Include(sx, sy);
        anything = true;
        Include(ex, ey);
        if (!(v.flags & 8)) {
            x = ex;
            y = ey;
            // Text behind a vector starts a new line origin at its tip, and later line ends count
            // from there.
            Align(rest);
        }
    }
};

} // namespace

bool DiagramLayout::DrawRichText(const char* text, const TextParams& params, bool addToFrame,
                                 DblRect* boundsOut) {
    // Cleared before the early return, so a text that draws nothing leaves no stale bounds with
    // the caller.
    if (boundsOut) boundsOut->Clear();
    if (!text || !output || params.colour == kNoColor) return false;
    // The pen works on a copy in page coordinates, and the caller's parameters stay unchanged.
    TextParams page = params;
    page.ToPage(*this);
    RichTextPen pen(*this, page);
    pen.text = text;
    pen.aspect = DeviceScale();
    if (pen.aspect == 0) pen.aspect = 1;
    // Colour -1 keeps the pen colour in force.
    if (params.colour != -1) SetPenColor(params.colour);
    pen.SetAngle(params.angle);
    ScaleFont(params.size);
    // Starts from a known style and character set; the mask 15 covers the bits 1, 2, 4 and 8 used
    // by the b, i, k and u escapes.
    ChangeOutputFlags(15, 0);
    SetCharset(1);
    pen.size = params.size;
    pen.spacing = params.lineSpacing;
    pen.flags = params.flags;
    pen.x = page.x;
    pen.y = page.y;
    pen.Align(text);

    const double step = subSupSize;
    const double shift = subSupShift;
    const char* p = text;
    bool ended = false;
    while (*p && !ended) {
        const char c = *p;
        if (c == '\n' || c == '\r') {
            if (LineEnd(p, text)) ended = !pen.NewLine(p);
            continue;
        }
        if (c != '\\' && c != kBackspace) {
            pen.run += c;
            ++p;
            // Long plain text goes out in pieces; Flush leaves the position at the end of the
            // piece, so the next one joins on.
            if (pen.run.size() >= 127) pen.Flush();
            continue;
        }
        const char e = p[1];
        if (e == 0) {
            ++p;
            continue;
        }
        if (e == '\\' && c == '\\') {
            pen.run += '\\';
            p += 2;
            continue;
        }
        p += 2;
        // Everything collected so far belongs to the old size, colour and style, so it is drawn
        // before the escape changes them.
        pen.Flush();
        if (c == kBackspace) {
            switch (e) {
            case '1':
                pen.size = params.size;
                ScaleFont(pen.size);
                break;
            case '2':
                pen.size *= step;
                ScaleFont(pen.size);
                break;
            case '3':
                pen.size /= step;
                ScaleFont(pen.size);
                break;
            case '6':
                // These codes move the baseline without changing the size, and 2 and 3 do the
                // reverse, so a superscript takes a pair of them. The shift depends on the size at
                // that moment, so their order matters.
                pen.baseline += shift * pen.size;
                break;
            case '7':
                pen.baseline -= shift * pen.size;
                break;
            case 'n':
                ended = !pen.NewLine(p);
                break;
            default:
                break;
            }
            continue;
        }
        switch (e) {
        case 'b':
            ChangeOutputFlags(1, 2);
            break;
        case 'i':
            ChangeOutputFlags(2, 2);
            break;
        case 'k':
            ChangeOutputFlags(4, 2);
            break;
        case 'u':
            ChangeOutputFlags(8, 2);
            break;
        case '-':
            pen.size *= step;
            ScaleFont(pen.size);
            break;
        case '+':
            pen.size /= step;
            ScaleFont(pen.size);
            break;
        case '^':
            // Shifts first and shrinks afterwards; "\v" undoes this in reverse order, so both use
            // the outer size. With shift 0.4 and step 0.7 the baseline goes to 0.4 and the size to
            // 0.7, then back to 0 and 1.
            pen.baseline += shift * pen.size;
            pen.size *= step;
            ScaleFont(pen.size);
            break;
        case 'v':
            pen.size /= step;
            pen.baseline -= shift * pen.size;
            ScaleFont(pen.size);
            break;
        case '_':
            pen.baseline -= shift * pen.size;
            pen.size *= step;
            ScaleFont(pen.size);
            break;
        case '~':
            pen.size /= step;
            pen.baseline += shift * pen.size;
            ScaleFont(pen.size);
            break;
        case 's':
            pen.baseline += shift * pen.size;
            break;
        case ',':
            pen.baseline -= shift * pen.size;
            break;
        case '.':
            // Ends any nesting of raised or lowered text at once; style, colour and angle stay.
            pen.size = params.size;
            pen.baseline = 0;
            ScaleFont(pen.size);
            break;
        case 'n':
            ended = !pen.NewLine(p);
            break;
        case 'g':
            if (*p) {
                // The other character set holds for this one letter. It must be flushed before the
                // old set returns, or it would be drawn with the wrong set.
                const int32_t old = SetCharset(2);
                pen.run += GreekLetter(*p++);
                pen.Flush();
                SetCharset(old == 0 ? 1 : old);
            }
            break;
        case 'm':
            if (*p) pen.run += SpecialCharacter(*p++);
            break;
        case '{':
            p = SkipGroup(p);
            break;
        case 'a': {
            const int32_t n = ParseNumberArg(&p, false, exprContext, nullptr);
            if (n == kNoValue) break;
            // Replaces the low four flag bits. A line with nothing drawn yet goes back to its
            // unaligned start and is aligned again; otherwise the change waits for the next line.
            pen.flags = (pen.flags & ~0xF) | (n & 0xF);
            if (!pen.runOnLine) {
                pen.x = pen.lineX;
                pen.y = pen.lineY;
                pen.Align(p);
            }
            break;
        }
        case 'A': {
            const int32_t n = ParseNumberArg(&p, false, exprContext, nullptr);
            // The argument moves into the vertical bits, so 3 becomes 0x30. It counts only before
            // the first run or vector, when VerticalShift reads it.
            if (n != kNoValue) pen.flags = (pen.flags & ~kTextVerticalMask) | ((n * 16) & 0x70);
            break;
        }
        case 'c': {
            const int32_t n = ParseNumberArg(&p, false, exprContext, nullptr);
            if (n != kNoValue) SetPenColor(PaletteColor(n));
            break;
        }
        case 'C': {
            double v;
            // Read as a double and cut to 24 bits, so a value too large for int32_t is still
            // accepted.
            if (ParseNumberArg(&p, false, exprContext, &v) == 1)
                SetPenColor(int32_t(int64_t(v) & 0xFFFFFF));
            break;
        }
        case '/': {
            double v;
            if (ParseNumberArg(&p, true, exprContext, &v) == 1)
                pen.SetAngle(v * 0.017453292519943295);
            else
                pen.SetAngle(params.angle);
            // The turning point becomes the new line start, and what follows up to the line end is
            // aligned along the new angle. Without a valid number the initial angle returns.
            pen.Align(p);
            break;
        }
        case 'l': {
            double v;
            if (ParseNumberArg(&p, true, exprContext, &v) == 1)
                pen.spacing = v * params.lineSpacing;
            break;
        }
        case '>': {
            VectorArg v;
            if (ParseVectorArg(&p, exprContext, &v)) pen.Vector(v, p);
            break;
        }
        default:
            break;
        }
    }
    // Draws what follows the last escape; after a text ended by spacing 0 the run is already
    // empty.
    pen.Flush();
    // A text that drew nothing adds no box, as bounds would then hold no valid point.
    if (addToFrame && pen.anything) frameRect.Include(pen.bounds);
    if (boundsOut && pen.anything) *boundsOut = pen.bounds;
    // Puts scale, angle, style and character set back for the next text. The pen colour is not
    // restored and stays as the last escape set it.
    ScaleFont(1.0);
    SetTextAngle(0);
    ChangeOutputFlags(15, 0);
    SetCharset(1);
    return pen.anything;
}
