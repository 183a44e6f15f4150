// The label format language and the standard tick-label texts.
#include "plot/draw/label_format.h"

#include "plot/draw/rich_text.h"
#include "plot/model/axis.h"
#include "core/strings/text_helpers.h"
#include "plot/model/tick_list.h"
#include "core/errors/any_error.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "support/plot/diagram_builder.h"
#include "support/core/test_arrays.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Runs the parser and returns its message, or an empty string when the format is accepted. The
// outputs are optional; result receives the length estimate, or -1 on an error.
std::string Check(const char* format, const char* allowed, int32_t* result = nullptr,
                  int32_t* flags = nullptr) {
    char message[200] = {};
    int32_t f = 0;
    const int32_t n = ParseLabelFormat(&f, message, int32_t(sizeof message), format, allowed);
    if (result) *result = n;
    if (flags) *flags = f;
    return n < 0 ? message : "";
}

TEST(LabelFormatCheck, EachMessageFromAFormatThatProvokesIt) {
    // The messages are compared byte by byte, so the encoding of this source has to match that of
    // the parser's texts. The allowed set matters too: with "-xyXY" an index is accepted for X but
    // refused for Y and Z.
    const struct {
        const char* format;
        const char* allowed;
        const char* message;
    } cases[] = {
        {"%(y*2", nullptr, "Ungültiger Ausdruck: y*2!"},
        {"%()f", nullptr, "Ungültiger Ausdruck: )f!"},
        {"%Iyi", "-xyXY", "Der Index der Y-Achse kann hier nicht verwendet werden!"},
        {"%Izi", "-xyXY", "Der Index der Z-Achse kann hier nicht verwendet werden!"},
        {"%x[dd.mm.yyyy", nullptr, "Unvollständiges Datum/Zeit-Format!"},
        {"Wert %y", nullptr, "Das Format enthält kein Typ-Zeichen!"},
        {"%*f", nullptr,
         "Ungültiges Format-Zeichen ('*'): indirekte Breitenangaben sind nicht möglich!"},
        {"%yq", nullptr, "Ungültiges Typ-Zeichen im Format: 'q' ist nicht in [feEgGpP] enthalten!"},
        {"%yz", nullptr, "Die Z-Achse kann hier nicht als Quelle verwendet werden!"},
    };
    for (const auto& c : cases) {
        int32_t n = 0;
        EXPECT_EQ(Check(c.format, c.allowed, &n), c.message) << c.format;
        EXPECT_EQ(n, -1) << c.format;
    }
}

TEST(LabelFormatCheck, FlagsAndLengthEstimate) {
    int32_t n = 0, flags = 0;
    EXPECT_EQ(Check(" %!", nullptr, &n, &flags), "");
    // The leading space accounts for the literal flag and for the 1 in the estimate below.
    EXPECT_EQ(flags, kLabelLiteral | kLabelTickStyle);
    EXPECT_EQ(n, 1 + 12 + 5);
    EXPECT_EQ(Check("%y.2f%|%.3e", nullptr, &n, &flags), "");
    EXPECT_EQ(flags, kLabelFloating);
    EXPECT_EQ(n, 3 + 5); // the larger alternative: precision 3
    EXPECT_EQ(Check("%Ixi", "-xyXY", &n, &flags), "");
    EXPECT_EQ(flags, kLabelIndex);
    EXPECT_EQ(Check("%x[dd.MMMM]", nullptr, &n, &flags), "");
    EXPECT_EQ(flags, kLabelFloating | kLabelLiteral);
    // Two characters for dd, one for the point and nine for the month name.
    EXPECT_EQ(n, 2 + 1 + 9);
    // A typed width does not make the estimate (and with it a buffer) huge.
    EXPECT_EQ(Check("%999999999f", nullptr, &n), "");
    EXPECT_LE(n, 300);
    // An index on the one axis of a single-letter context is allowed.
    EXPECT_EQ(Check("%Izi", "zZ"), "");
}

// An evaluator that knows products of a number and a number.
const char* Multiplier(const char* text, int32_t length, void*, double* out) {
    // The text comes with a length and need not end there, so it is copied before anything is
    // searched or converted.
    const std::string s(text, size_t(length));
    const auto star = s.find('*');
    if (star == std::string::npos) return "Ungültiger Ausdruck";
    // The parts live as long as the pointers strtod leaves into them.
    const std::string left = s.substr(0, star), right = s.substr(star + 1);
    char* end = nullptr;
    const double a = std::strtod(left.c_str(), &end);
    // Anything left after the number is an error. Thus "q" is refused, while "y*2" works only
    // because the formatter has put the value of y in place before calling.
    if (*end) return "Ungültiger Ausdruck";
    const double b = std::strtod(right.c_str(), &end);
    if (*end) return "Ungültiger Ausdruck";
    *out = a * b;
    return nullptr;
}

// The entries store the addresses of the fixture's own axes, so an object of this type must not be
// copied or moved. Entry 1, Y with the value 1.5, is the current one; entry 0 supplies the index
// 4.
struct Factory {
    Axis x, y;
    LabelFactory f;
    Factory() {
        y.rangeMax = 10;
        f.entries[0] = {&x, 0.25, 4, {}};
        f.entries[1] = {&y, 1.5, 0, {}};
        f.entries[1].params.decimals = 2;
        f.count = 2;
        f.current = 1;
    }
};

TEST(LabelFormatWrite, ConversionsOfOneLabel) {
    // The evaluator is global state and is taken out again at the end. The checks in between are
    // EXPECTs, so a failing case cannot skip that step.
    SetRichTextEvaluator(&Multiplier);
    Factory t;
    const struct {
        const char* format;
        bool errorSigns;
        // Null where only the length of the output is checked.
        const char* text;
    } cases[] = {
        {" %!", false, " 1.50"},
        {"%y.2f", false, "1.50"},
        {"%y.3e", false, "1.500e+00"},
        {"%Ixi", true, "5"},
        {"%ixi", true, "4"},
        {"%I", false, "5"},
        {"%(y*2).1f", false, "3.0"},
        {"%(q*2).1f", false, "q*2"},
        {"100%%|%y.1f", false, "100%|1.5"},
        {"a%y.1f%|b", false, "a1.5"},
        {"\\%y%y.1f", false, "\\%y1.5"},
        {"%y_i", false, "1"},
        {"%y999999999i", false, nullptr},
    };
    // "I" counts from one and "i" from zero, so index 4 gives 5 and 4. An expression that cannot
    // be evaluated appears as its own text. In "100%%|" the doubled percent sign is consumed
    // first, which leaves a plain bar and no separator; a real "%|" ends the output.
    for (const auto& c : cases) {
        const std::string out = t.f.Format(c.format, c.errorSigns);
        if (c.text)
            EXPECT_EQ(out, c.text) << c.format;
        else
            EXPECT_LE(out.size(), 300u) << c.format;
    }
    SetRichTextEvaluator(nullptr);
}

TEST(LabelFormatWrite, AlternativesTakenInTurn) {
    Factory t;
    const char* format = "%y.2f%|%y.3e";
    int32_t flags = 0;
    ASSERT_GE(t.f.Prepare(&flags, format, nullptr), 0);
    for (int32_t n = 0; n < 4; ++n) {
        int32_t length = 0;
        // The returned pointer leads into the whole format, so for even n the text still contains
        // the second alternative. Format stops at the separator by itself, which is why the length
        // is not needed.
        const char* alt = PickCyclic(format, n, &length);
        (void)length;
        EXPECT_EQ(std::string(t.f.Format(alt, false)), n % 2 == 0 ? "1.50" : "1.500e+00") << n;
    }
    // On failure the message is left in the factory's text.
    EXPECT_EQ(t.f.Prepare(&flags, "%y", nullptr), -1);
    EXPECT_EQ(t.f.text, "Das Format enthält kein Typ-Zeichen!");
}

TEST(TickLabels, StandardTexts) {
    Axis lin;
    lin.rangeMax = 1e9;
    std::string s;
    TickLabelParams p;
    EXPECT_EQ(lin.FormatTickLabel(s, 2e8, p, 0), 2);
    // The literal is split because a hex escape takes in all hex digits that follow, and "10"
    // would become part of it.
    EXPECT_EQ(s, "2\xD7"
                 "10\\^8\\v");
    Axis small;
    small.rangeMin = -1;
    // A value this tiny compared with the axis range is rounding noise from the tick computation
    // and is written as a plain zero.
    EXPECT_EQ(small.FormatTickLabel(s, 1e-12, p, 0), 0);
    EXPECT_EQ(s, "0");
    p.decimals = 2;
    small.FormatTickLabel(s, 0.25, p, 0);
    EXPECT_EQ(s, "0.25");
    Axis log3;
    log3.scaleType = 3;
    log3.maxRoundingError = 4;
    // Ticks of a logarithmic axis are passed as exponents: log10(2000) = 3.301 becomes the
    // mantissa 2 and the power 3. For a whole exponent the mantissa 1 is omitted.
    log3.FormatTickLabel(s, std::log10(2000.0), p, 0);
    EXPECT_EQ(s, "2\xD7"
                 "10\\^3\\v");
    log3.FormatTickLabel(s, 3, p, 0);
    EXPECT_EQ(s, "10\\^3\\v");
    Axis log4;
    log4.scaleType = 4;
    // Exponents within the limit are written out, so 2 gives 100 and -2 gives 0.01, while 5
    // exceeds it and stays a power.
    p.plainLimit = 4;
    log4.FormatTickLabel(s, 2, p, 0);
    EXPECT_EQ(s, "100");
    log4.FormatTickLabel(s, -2, p, 0);
    EXPECT_EQ(s, "0.01");
    log4.FormatTickLabel(s, 5, p, 0);
    EXPECT_EQ(s, "10\\^5\\v");
}

TEST(TickLabels, DecimalsFromTheLabelledTicks) {
    Axis a;
    TickList t;
    t.Reset(3);
    t.Push(0, true, false);
    t.Push(0.25, true, false);
    t.Push(0.5, true, false);
    TickLabelParams p;
    // The step 0.25 needs two decimals. Only labelled ticks count, so the list below, whose one
    // tick has no label, gives a negative result.
    a.ChooseLabelDecimals(t, p);
    EXPECT_EQ(p.decimals, 2);
    TickList none;
    none.Reset(1);
    none.Push(1, false, false);
    EXPECT_LT(a.ChooseLabelDecimals(none, p), 0);
}

} // namespace

namespace {

TEST(DataLabels, ErrorValuesOfTheCurrentPoint) {
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDescEx desc;
        desc.Init(kind, 0);
        AddAxisFromDescEx(d, desc);
    }
    Curve* c = AddCurveFromArrays(d, Ramp(3), Ramp(3), nullptr, 1, true, false);
    ASSERT_TRUE(c);
    DataLabelFactory f(&d, c);
    ASSERT_TRUE(f.PrepareAxisEntries());
    EXPECT_EQ(f.count, 2);
    f.current = 1;
    // The point is taken from entry 0 although entry 1 is current; the current entry only selects
    // the axis whose error is wanted.
    f.entries[0].index = 1;
    EXPECT_EQ(f.Value(true, '+'), 0); // no upper error array
    // The ramp holds 0.5, 1.5 and 2.5, so the point 1 has the error 1.5. With a display factor of
    // 2 the first argument decides between the stored 1.5 and the scaled 3.0.
    Arry* upper = Ramp(3, 0.5);
    c->SetExtraArray(Curve::ExtraFieldIndex(1, 1), upper, true);
    EXPECT_EQ(f.Value(true, '+'), 1.5);
    AxesOf(d).AxisAt(kAxisY, 0)->displayFactor = 2;
    EXPECT_EQ(f.Value(false, '+'), 3.0);
    EXPECT_EQ(f.Value(true, '-'), 0);
    f.entries[0].index = 7;
    EXPECT_THROW(f.Value(true, '+'), ArryError);
    // In the label language the error value is reached as "%+y".
    f.entries[0].index = 2;
    // A value different from the error 2.5 shows that the sign in the format really selects the
    // error and not the value itself.
    f.entries[1].value = 1;
    EXPECT_EQ(std::string(f.Format("%+Y.1f", true)), "2.5");
    // A curve without its axes: no entries and the draw status says why.
    DiagramPtr bareOwned = MakeDiagram(kDiagram2D);
    Diagram& bare = *bareOwned;
    Curve* lone = AddCurveFromArrays(bare, Ramp(2), Ramp(2), nullptr, 1, true, false);
    // Preparing the entries fails here without an exception. The reason goes to the layout's draw
    // status, where curves are numbered from one.
    DataLabelFactory g(&bare, lone);
    EXPECT_FALSE(g.PrepareAxisEntries());
    EXPECT_STREQ(LayoutOf(bare).drawStatus.Text(), "Bezugsachse fehlt beim Zeichnen von Kurve 1");
}

} // namespace
