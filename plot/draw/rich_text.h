// Rich text of diagrams: the placement of one text, the helpers that read its
// escapes, the character tables of the Greek and special-character escapes, and
// the hook through which number arguments are evaluated as command-language
// expressions.
#pragma once

#include <climits>
#include <cstdint>

class DiagramLayout;

// Bits of TextParams::flags.
enum : int32_t {
    kTextAlignMask = 0x3,     // 0 left, 1 centre, 2 right, 3 centre
    kTextSteepAlongX = 0x4,   // lines of a steep text step along x only
    kTextFlatAlongY = 0x8,    // lines of a flat text step along y only
    kTextVerticalMask = 0x70, // vertical alignment code
};

// The placement of one rich text.
struct TextParams {
    double x = 0;
    double y = 0;
    int32_t absolute = 0; // 1: x, y are page coordinates, else normalised in the box
    int32_t colour = -1;  // -1 keeps the pen colour, -5 draws nothing
    int32_t flags = 0;
    double angle = 0; // radians
    double size = 1;
    double lineSpacing = 1;

    // Everything zero, size and spacing 1; with a diagram its label colour and
    // line spacing.
    void Init(const DiagramLayout* diagram);
    void SetRelative(double px, double py) {
        x = px;
        y = py;
        absolute = 0;
    }
    void SetAbsolute(double px, double py) {
        x = px;
        y = py;
        absolute = 1;
    }
    void ToPage(const DiagramLayout& diagram);
    void Offset(double dx, double dy) {
        x += dx;
        y += dy;
    }
    void SetAngleDegrees(double a) { angle = a * 0.017453292519943295; }
    // The alignment code of data labels turned into flags.
    void SetLabelAlign(int32_t code);
};

// Evaluates `length` characters of a command-language expression in a context
// (a data-access record, may be null); null on success with the value in `out`,
// else an error text.
using RichTextEvaluator = const char* (*)(const char* text, int32_t length, void* context,
                                          double* out);
// Installed by the program at start-up; without one every expression fails.
void SetRichTextEvaluator(RichTextEvaluator evaluator);
// Evaluates through the installed evaluator; false when there is none or it fails.
bool EvaluateExpression(const char* text, int32_t length, void* context, double* out);

inline constexpr int32_t kNoValue = INT32_MAX;

// The matching closing character of "(", "[", "{", "<" (nested pairs counted), or
// the next "," for any other opening character; null when the text ends first.
const char* MatchBracket(const char* text, char open);
// A number argument at the cursor: digits with an optional decimal part (and a
// sign when allowed), or an expression in parentheses. Without `out` returns the
// value truncated, with `out` returns 1 and stores the value; kNoValue when
// nothing could be read. The cursor moves behind what was read.
int32_t ParseNumberArg(const char** cursor, bool negativeAllowed, void* context, double* out);
struct VectorArg {
    int32_t flags = 3;
    double dx = 0;
    double dy = 0;
};
// "(flags, dx, dy)" at the cursor; empty arguments keep their defaults. True only
// when all three were read.
bool ParseVectorArg(const char** cursor, void* context, VectorArg* out);

// True for null or a text of hidden groups only.
bool RichTextIsBlank(const char* text);
// The position after the leading hidden groups.
const char* RichTextSkipGroups(const char* text);
// The end of the escape whose character stands at `p` (just after the backslash).
const char* RichTextEscapeEnd(const char* p);

// The Windows-1253 code of the Greek letter for a Latin letter (unchanged for
// other characters).
char GreekLetter(char c);
// The Windows-1252 special character of the "m" escape (unchanged for others).
char SpecialCharacter(char c);
