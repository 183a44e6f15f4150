// The text built-ins run as statements against the recording host: printing with
// precision and separator lists, FORMAT, SCAN, VALUE, cutting and searching,
// character codes, escapes, and the routines that other built-ins share.
#include "cmdlang/builtins/text_functions.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Runs statements through the interpreter and compares either the printed text or the error text.
// Separate outputs of one script are joined with "|", so "?1, ?2" would be expected as "1|2"; some
// cases append a "|" of their own to make an empty result visible.
class TextFunctionsTest : public ScriptTest {
protected:
    // The base part comes first because ResetPrecision already runs a statement on the host.
    void SetUp() override {
        ScriptTest::SetUp();
        ResetPrecision();
    }
    // Called by the test framework even when a test stops early, so a PREC set by one test cannot
    // shape the numbers expected by later ones. The reset needs the host and therefore precedes
    // the base part.
    void TearDown() override {
        ResetPrecision();
        ScriptTest::TearDown();
    }
    // The precision is shared by every interpreter context of the process.
    void ResetPrecision() { ASSERT_EQ(Run({"PREC(6)"}), 0) << host.LastError(); }

    // The statements run in order. The script must not be empty, since its last statement labels a
    // failure through back().
    struct Case {
        std::vector<const char*> script;
        const char* expected;
    };
    // Compares with EXPECT, so a failing case does not keep the following ones from running.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script.back());
            // The scripts reuse names such as SS and NN with differing types; each case has to
            // declare them anew without values left by the one before.
            ClearCommandVariables(3);
            EXPECT_EQ(Print(c.script), c.expected);
        }
    }
    void CheckFailures(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script.back());
            ClearCommandVariables(3);
            EXPECT_EQ(Failure(c.script), c.expected);
        }
    }
};

// Positive precisions count significant digits, negative ones count decimals. The huge negative
// value at the end is held to 1100 decimals: "25" and 1098 zeros.
TEST_F(TextFunctionsTest, PrintPrecision) {
    // PREC returns the precision that was in force before the call, yet the result is printed
    // after the change: coming from 6, ?PREC(-2) gives 6.00 and not 6.
    EXPECT_EQ(Print({"?1/3"}), "0.333333");
    // PREC() answers without changing the precision, and is printed with it.
    EXPECT_EQ(Print({"?PREC(-2)", "?1/3", "?PREC()", "?2/3"}), "6.00|0.33|-2.00|0.67");
    // The fraction of 3.9 is dropped, so PI shows three digits. PREC(0) brings back six
    // significant digits: 3141592.65 prints as 3.14159e+06.
    EXPECT_EQ(Print({"PREC(3.9)", "?PI", "PREC(0)", "?PI*1e6"}), "3.14|3.14159e+06");
    // A precision far beyond every digit a double has is bounded, not passed on.
    EXPECT_EQ(Print({"PREC(-2000000000)", "?1/4"}), "0.25" + std::string(1098, '0'));
}

// Backslashes are doubled for C++, so the script receives a backslash and a letter. A real tab or
// line feed in the expected text therefore shows that PRINT did the conversion.
TEST_F(TextFunctionsTest, PrintStringsAndLists) {
    // In the long escape case, \r\n and \n\r each shrink to one line feed, a doubled backslash
    // becomes a single one and shields the n behind it, and the unknown \q stays as written. The
    // last case shows that a ? expression also yields the value it printed.
    Check({
        {{"PRINT(\"a\" / \"b\")"}, "a /\nb"},
        {{"PRINT(\"a\" / \"b\", \"; \")"}, "a; b"},
        // Separators in turn, starting again after the last.
        {{"PRINT(\"a\" / \"b\" / \"c\" / \"d\", \"1\" / \"2\")"}, "a1b2c1d"},
        {{"PRINT(\"a\\tb\")"}, "a\tb"},
        {{"PRINT(\"a\\tb\", 1)"}, "a\\tb"},
        // A mode keeps the escapes but still joins with the default separator.
        {{"PRINT(\"a\\t\" / \"b\", 1)"}, "a\\t /\nb"},
        // A separator argument always converts, also escapes in the separator.
        {{"PRINT(\"a\" / \"b\", \"\\t\")"}, "a\tb"},
        {{"PRINT(\"x\\r\\ny\\n\\rz\\\\n\\q\")"}, "x\ny\nz\\n\\q"},
        {{"?\"v\" / \"w\""}, "v /\nw"},
        {{"VAR SS", "SS = ?\"r\"", "?SS"}, "r|r"},
    });
}

TEST_F(TextFunctionsTest, PrintOtherValuesAndFailures) {
    // PRINT hands its argument back, so 2 is printed first and the sum 3 afterwards.
    EXPECT_EQ(Print({"?PRINT(2) + 1"}), "2|3");
    std::string format;
    // Copies the format text while the request is being handled, so the comparison after Run does
    // not rely on the request's pointer.
    host.hook = [&](CmdRequest& r) {
        if (r.type == kReqPrintArray && r.param2) format = reinterpret_cast<const char*>(r.param2);
        return false;
    };
    ASSERT_EQ(host.Run("VAR AA"), 0);
    ASSERT_EQ(host.Run("ASSIGN(AA, 1, 2), ?AA"), 0) << host.LastError();
    EXPECT_EQ(host.Count(kReqPrintArray), 1);
    // The array request carries the precision as a C format: six significant digits, as set by
    // PREC(6), followed by two blanks.
    EXPECT_EQ(format, "%.6lg  ");

    CheckFailures({
        {{"PRINT(5, \"x\")"}, "Diese Funktion benötigt einen skalaren Parameter!"},
        {{"PRINT()"}, "Daten dieses Typs können nicht angezeigt werden!"},
    });
    NewStr message;
    // Bypasses the recording host and passes null for the three pointers after the text. PRINT and
    // PREC are then refused with an error code and a message.
    EXPECT_EQ(ExecuteCommandText("PRINT(1)", nullptr, nullptr, nullptr, false, &message),
              kCmdOtherError);
    EXPECT_STREQ(message.Text(), "Diese Funktion ist hier nicht erlaubt!");
    EXPECT_EQ(ExecuteCommandText("PREC(3)", nullptr, nullptr, nullptr, false, &message),
              kCmdOtherError);
    EXPECT_STREQ(message.Text(), "Diese Funktion ist hier nicht erlaubt!");
    // Had the refused PREC(3) taken effect, this would print 0.333.
    EXPECT_EQ(Print({"?1/3"}), "0.333333");
}

// Numbers are fitted to the conversion instead of being handed on as they are: %i cuts 7.9 to 7
// and holds 3e12 at 2147483647, %x holds 1e20 at 7fffffff, and NaN becomes the smallest 32-bit
// integer. %f turns to exponent notation for 1e20.
TEST_F(TextFunctionsTest, Format) {
    // A backslash before % keeps the conversion as text, so the 5 in that case goes unused. An
    // underscore in the conversion adds a blank behind the number, p shortens 1500 to 1.5k, and ^
    // writes the exponent as a marked-up power of ten.
    Check({
        {{"?FORMAT(\"%5.1f|%i|%s\", 3.14159, 7.9, \"ab\")"}, "  3.1|7|ab"},
        {{"?FORMAT(1/3)"}, "0.333333"},
        {{"?FORMAT(\"100%% \\%i\", 5)"}, "100% \\%i"},
        {{"?FORMAT(\"%x %X %+5i %.3i\", 255, -1, 42, 7)"}, "ff FFFFFFFF   +42 007"},
        {{"?FORMAT(\"%i\", 3e12)"}, "2147483647"},
        {{"?FORMAT(\"[%.5s][%-4s][%4s]\", \"abcdefgh\", \"ab\", \"ab\")"}, "[abcde][ab  ][  ab]"},
        {{"?FORMAT(\"%f\", 1e20)"}, "1e+20"},
        {{"?FORMAT(\"%.2f__\", 1/0)"}, "+INF__"},
        {{"?FORMAT(\"%.1_f;\", 2)"}, "2.0 ;"},
        {{"?FORMAT(\"%.3p\", 1500)"}, "1.5k"},
        {{"?FORMAT(\"%e\", 12345)"}, "1.234500e+04"},
        {{"?FORMAT(\"%.1^e\", 2000)"}, "2.0×10\\^3\\v"},
        {{"?FORMAT(\"%^g\", 1.5e-7)"}, "1.5×10\\^-7\\v"},
        {{"?FORMAT(\"%i|%x\", +NAN, 1e20)"}, "-2147483648|7fffffff"},
        // Arguments beyond the last conversion are ignored.
        {{"?FORMAT(\"x%iy\", 1, 2, 3)"}, "x1y"},
        // Widths and precisions are bounded.
        {{"VAR SS = FORMAT(\"%99999999999f\", 1)", "?LEN(SS)"}, "1024"},
        {{"VAR SS = FORMAT(\"%.99999999s\", \"abc\")", "?SS"}, "abc"},
    });
    // Only a set of conversions of its own is accepted: integers use %i, while C's %d, %F and %n
    // are refused. A bracket pattern without its closing bracket is refused too. Each conversion
    // checks the type of its argument, and a missing argument is an error, unlike a surplus one.
    CheckFailures({
        {{"FORMAT()"}, "Diese Funktion erwartet mindestens einen Format-String!"},
        {{"FORMAT(\"%d\", 1)"}, "Ungültiges Format-Zeichen!"},
        {{"FORMAT(\"%F\", 1)"}, "Ungültiges Format-Zeichen!"},
        {{"FORMAT(\"%s%n\", \"a\", 1)"}, "Ungültiges Format-Zeichen!"},
        {{"FORMAT(\"%[hh:mm\", 1)"}, "Ungültiges Format-Zeichen!"},
        {{"FORMAT(\"%i %i\", 1)"}, "Weiterer Parameter erwartet!"},
        {{"FORMAT(\"%s\", 1)"}, "String erwartet!"},
        {{"FORMAT(\"%f\", \"a\")"}, "Diese Funktion benötigt einen skalaren Parameter!"},
        {{"VAR AA", "ASSIGN(AA, 1, 2), FORMAT(AA)"}, "String erwartet!"},
    });
}

// The fraction is the part of the day: 0.75 * 24 hours = 18:00.
TEST_F(TextFunctionsTest, FormatOfDayNumbers) {
    // A bracket pattern formats a day number as date and time.
    EXPECT_EQ(Print({"?FORMAT(\"%[hh:mm]\", 0.75)"}), "18:00");
}

// SCAN returns the number of targets filled. %*d and %% do not count, and reading stops at the
// first mismatch: "1;2" against "%d,%d" gives 1. A set that matches no character still counts and
// stores an empty string.
TEST_F(TextFunctionsTest, ScanIntoVariables) {
    // %i takes the base from the prefix: 0x1F is 31 and 017 is 15. %u reads -1 as 4294967295,
    // while %X reads ffffffff as -1. Plain %c stores a signed character code (228 - 256 = -28) and
    // skips blanks before it; with a width it stores a string and keeps the blanks.
    Check({
        {{"VAR NN, SS", "?SCAN(\"12 abc\", \"%d %s\", NN, SS)", "?NN", "?SS"}, "2|12|abc"},
        {{"VAR NN", "?SCAN(\"101\", \"%o\", NN)", "?NN"}, "1|5"},
        {{"VAR NN, MM", "?SCAN(\"0x1F 017\", \"%i%i\", NN, MM)", "?NN", "?MM"}, "2|31|15"},
        {{"VAR NN, MM", "?SCAN(\"ff -1\", \"%x%u\", NN, MM)", "?NN", "?MM"}, "2|255|4.29497e+09"},
        {{"VAR NN", "?SCAN(\"ffffffff\", \"%X\", NN)", "?NN"}, "1|-1"},
        {{"VAR NN, MM", "?SCAN(\"12345\", \"%2d%3d\", NN, MM)", "?NN", "?MM"}, "2|12|345"},
        {{"VAR NN, MM", "?SCAN(\"ä  b\", \"%c%c\", NN, MM)", "?NN", "?MM"}, "2|-28|98"},
        {{"VAR NN, SS", "?SCAN(\"a  b\", \"%c%2c\", NN, SS)", "?\"[\" + SS + \"]\""}, "2|[  ]"},
        {{"VAR NN", "?SCAN(\"1 2\", \"%*d %d\", NN)", "?NN"}, "1|2"},
        {{"VAR NN, MM", "?SCAN(\"1;2\", \"%d,%d\", NN, MM)", "?NN"}, "1|1"},
        {{"VAR NN", "?SCAN(\"50%\", \"%d%%\", NN)", "?NN"}, "1|50"},
        {{"VAR NN, MM", "?SCAN(\" -INF,2.5e1\", \"%f,%g\", NN, MM)", "?NN", "?MM"}, "2|-INF|25"},
        {{"VAR NN", "?SCAN(\"x\", \"%f\", NN)"}, "0"},
        // Character sets: ranges, negation, a backslash, and a set reading nothing.
        {{"VAR SS, NN", "?SCAN(\"abc123\", \"%[a-z]%d\", SS, NN)", "?SS", "?NN"}, "2|abc|123"},
        {{"VAR SS, TT", "?SCAN(\"a b,c\", \"%[^,],%s\", SS, TT)", "?SS", "?TT"}, "2|a b|c"},
        {{"VAR SS", "?SCAN(\"a-]z\", \"%[a\\]-]\", SS)", "?SS"}, "1|a-]"},
        {{"VAR SS, NN", "?SCAN(\"123\", \"%[a-z]%d\", SS, NN)", "?LEN(SS)", "?NN"}, "1|0|123"},
        {{"VAR SS", "?SCAN(\"abcdef\", \"%4c\", SS)", "?SS"}, "1|abcd"},
        // A string variable that receives a number becomes a number variable.
        {{"VAR SS = \"t\"", "SCAN(\"7\", \"%d\", SS)", "?SS + 1"}, "8"},
    });
}

TEST_F(TextFunctionsTest, ScanIntoArrays) {
    // The array is set up outside Print because the following scans build on each other's
    // contents.
    ASSERT_EQ(host.Run("VAR AA, NN, SS"), 0);
    ASSERT_EQ(host.Run("ASSIGN(AA, 0, 0, 0)"), 0);
    EXPECT_EQ(Print({"?SCAN(\"1,2,3\", \"%f,%f,%f\", AA)"}), "3");
    // Stops the test here if AA is no array, since the next lines go through its array pointer.
    ASSERT_EQ(Var("AA").type, kCmdArrayVar);
    EXPECT_EQ(Var("AA").array->Value1D(0), 1);
    EXPECT_EQ(Var("AA").array->Value1D(2), 3);
    // A full array passes on to the next target; a string ends the filling.
    EXPECT_EQ(Print({"?SCAN(\"4 5 6 7\", \"%d %d %d %d\", AA, NN)", "?NN"}), "4|7");
    EXPECT_EQ(Var("AA").array->Value1D(0), 4);
    // 8 goes into AA[0]; the string conversion then leaves the array for SS, and 9 goes on to NN
    // instead of back to AA. AA[1] therefore still holds the 5 of the scan before.
    EXPECT_EQ(Print({"?SCAN(\"8 w 9\", \"%d %s %d\", AA, SS, NN)", "?SS", "?NN"}), "3|w|9");
    EXPECT_EQ(Var("AA").array->Value1D(0), 8);
    EXPECT_EQ(Var("AA").array->Value1D(1), 5);
    // An element reference takes one number.
    EXPECT_EQ(Print({"SCAN(\"3.5\", \"%f\", AA[1])", "?AA[1]"}), "3.5");
}

// Format errors are found only when scanning reaches them, not before the first assignment.
TEST_F(TextFunctionsTest, ScanFailuresKeepWhatWasAssigned) {
    CheckFailures({
        {{"VAR NN", "SCAN(\"1\", \"%d\")"}, "Diese Funktion erwartet mindestens 3 Parameter!"},
        {{"VAR NN", "SCAN(1, \"%d\", NN)"}, "String erwartet!"},
        {{"VAR NN", "SCAN(\"a\", \"%q\", NN)"}, "Ungültige Formatangabe!"},
        {{"VAR NN", "SCAN(\"a\", \"%S\", NN)"}, "Ungültige Formatangabe!"},
        {{"VAR NN", "SCAN(\"a\", \"%\", NN)"}, "Ungültige Formatangabe!"},
        {{"VAR SS", "SCAN(\"a\", \"%[a\", SS)"}, "Ungültige Zeichensatzangabe!"},
        {{"SCAN(\"1\", \"%d\", \"lit\")"}, "Ziel-Parameter kann keinen Zahlenwert aufnehmen!"},
        {{"SCAN(\"a\", \"%s\", 5)"}, "Die Zuweisung eines Strings ist hier nicht möglich!"},
        {{"VAR NN", "SCAN(\"1 2\", \"%d %d\", NN)"}, "Zu wenige Ziel-Parameter angegeben!"},
    });
    // NN is left over from the last failing script and would otherwise already exist here.
    ClearCommandVariables(3);
    ASSERT_EQ(host.Run("VAR NN, MM"), 0);
    // %d stores 4 and 5 before the invalid %q is met; both values survive the failure.
    EXPECT_NE(host.Run("SCAN(\"4 5 x\", \"%d %d %q\", NN, MM)"), 0);
    EXPECT_EQ(Print({"?NN", "?MM"}), "4|5");
}

// A negative count leaves characters out: LEFT with -2 drops the last two, RIGHT with -2 the first
// two. A negative start of MID counts from the end, so -3 in "abcdef" is position 3 and gives
// "de". Positions and counts beyond the text are held to its ends, and fractions are dropped.
TEST_F(TextFunctionsTest, ValueAndCutting) {
    // LEN of a list measures its first string. In the last case the escape is still a backslash
    // and a t when TRIM sees it, so only PRINT makes a tab of it and the blank behind it is kept.
    Check({
        {{"?VALUE(\"3.5abc\"), ?VALUE(\"abc\"), ?VALUE(\"-INF\"), ?VALUE(\"1e3\")"},
         "3.5|0|-INF|1000"},
        {{"?LEFT(\"abcdef\", -2), ?RIGHT(\"abcdef\", -2), ?MID(\"abcdef\", -3, 2)"},
         "abcd|cdef|de"},
        {{"?LEFT(\"abcdef\", 2), ?RIGHT(\"abcdef\", 2), ?MID(\"abcdef\", 1, 3)"}, "ab|ef|bcd"},
        {{"?LEFT(\"abc\", 10), ?RIGHT(\"abc\", 10), ?LEFT(\"abc\", -10) + \"|\", ?RIGHT(\"abc\", "
          "-10) + \"|\""},
         "abc|abc||||"},
        {{"?MID(\"abc\", 3, 1) + \"|\", ?MID(\"abc\", 1, 0) + \"|\", ?MID(\"abc\", -10, 2), "
          "?LEFT(\"abc\", 1.9)"},
         "||||ab|a"},
        {{"?LEN(\"abc\"), ?LEN(\"\"), ?\"ab\".LEN(), ?LEN(\"x\" / \"yyy\")"}, "3|0|2|1"},
        {{"?\"[\" + TRIM(\"  a b  \") + \"]\" + LTRIM(\"  a \") + \"]\" + RTRIM(\" a  \") + \"]\""},
         "[a b]a ] a]"},
        {{"?\"[\" + TRIM(\"\\t a\") + \"]\""}, "[\t a]"},
    });
    // A missing count is reported as a missing scalar, the same text as for a parameter of the
    // wrong type.
    CheckFailures({
        {{"MID(\"abc\", 1)"}, "Diese Funktion benötigt einen skalaren Parameter!"},
        {{"LEFT(\"abc\")"}, "Diese Funktion benötigt einen skalaren Parameter!"},
        {{"LEFT(1, 2)"}, "String erwartet!"},
        {{"LEN(5)"}, "String erwartet!"},
        {{"VALUE(5)"}, "String erwartet!"},
    });
}

// SECTION numbers sections from 0. Its last parameter decides about separators: omitted keeps
// those between the sections ("b,c"), -1 drops them ("bc"), 0 also keeps the one behind the last
// ("b,c,"). The separator may be a string or a character code, 44 being the comma; an empty one or
// 0 leaves the text as a single section.
TEST_F(TextFunctionsTest, SectionAndInstr) {
    // An omitted or negative separator means line ends. A negative start makes INSTR search
    // backwards from that place: in "abcabc", -3 is position 3, and the nearest "bc" at or before
    // it begins at 1. An empty search text is found even at the very end, but not beyond it.
    Check({
        {{"?SECTION(\"a,b,c,d\", 1, 2, \",\")"}, "b,c"},
        {{"?SECTION(\"a,b,c,d\", 1, 2, \",\", -1)"}, "bc"},
        {{"?SECTION(\"a,b,c,d\", 1, 2, \",\", 0)"}, "b,c,"},
        {{"?SECTION(\"a,b,c,d\", 5, 2, \",\") + \"|\""}, "|"},
        {{"?SECTION(\"a,b,c,d\", 2, 9, \",\")"}, "c,d"},
        {{"?SECTION(\"a,b,c,d\", 1, 0, \",\") + \"|\""}, "|"},
        {{"?SECTION(\"a,b,c,d\", 0, 1, 44), ?SECTION(\"a::b::c\", 1, 1, \"::\")"}, "a|b"},
        {{"?SECTION(\"abc\", 0, 1, 0), ?SECTION(\"abc\", 1, 1, \"\") + \"|\""}, "abc||"},
        // Line ends: either pair counts as one separator.
        {{"VAR SS = CNVESC(\"l1\\r\\nl2\\n\\rl3\\nl4\\rl5\")",
          "?SECTION(SS, 1), ?SECTION(SS, 2), ?SECTION(SS, 3, 1, -1), ?SECTION(SS, 4)"},
         "l2|l3|l4|l5"},
        {{"VAR SS = CNVESC(\"l1\\r\\nl2\\nl3\")", "?SECTION(SS, 0, 1, -2), ?SECTION(SS, 1, 1, -5)"},
         "l1|l2"},
        {{"?INSTR(\"abcabc\", -1, \"bc\"), ?INSTR(\"abcabc\", 5, \"bc\"), ?INSTR(\"abcabc\", 0, "
          "\"bc\")"},
         "4|-1|1"},
        {{"?INSTR(\"abcabc\", , \"c\"), ?INSTR(\"abc\", 4, \"\"), ?INSTR(\"abcabc\", -3, \"bc\")"},
         "2|-1|1"},
        {{"?INSTR(\"abc\", -4, \"a\"), ?INSTR(\"abc\", 2, \"a\"), ?INSTR(\"abc\", 3, \"\")"},
         "-1|-1|3"},
    });
}

// With a number, SUBST changes case: 0 to lower and 1 to upper, for the letters A to Z only, so
// umlauts stay. 2 changes nothing.
TEST_F(TextFunctionsTest, SubstAndObjectNotation) {
    Check({
        {{"?SUBST(\"a-b-c\", \"-\", \"+\")"}, "a+b+c"},
        {{"?SUBST(\"AbÄ\", 0), ?SUBST(\"abä\", 1), ?SUBST(\"ab\", 2)"}, "abÄ|ABä|ab"},
        // The string functions in object notation store into the variable.
        {{"VAR SS = \"  ab \"", "SS.TRIM()", "?\"[\" + SS + \"]\""}, "[ab]"},
        {{"VAR SS = \"ab  \"", "SS.LTRIM()", "SS.RTRIM()", "?SS + \"]\""}, "ab]"},
        {{"VAR SS = \"a.b\"", "?SS.SUBST(\".\", \",\")", "SS.SUBST(1)", "?SS"}, "a,b|A,B"},
        {{"VAR SS = \"a\\\\tb\"", "SS.CNVESC()", "PRINT(SS, 1)"}, "a\\tb"},
        {{"VAR SS = \"x\"", "?SS.LEN()", "?SS"}, "1|x"},
    });
    // Replacing works character by character, so both texts must be exactly one character long.
    // Object notation needs a variable to store into, hence the failure on a literal.
    CheckFailures({
        {{"SUBST(\"abc\", \"ab\", \"x\")"}, "Nur einzelne Zeichen können ersetzt werden!"},
        {{"SUBST(\"abc\", \"a\", \"\")"}, "Nur einzelne Zeichen können ersetzt werden!"},
        {{"SUBST(\"abc\", 1, \"x\")"}, "String erwartet!"},
        {{"SUBST(\"abc\")"}, "Diese Funktion benötigt einen skalaren Parameter!"},
        {{"\"abc\".TRIM()"}, "Variable nicht gefunden!"},
        {{"VAR NN = 1", "NN.TRIM()"}, "String erwartet!"},
    });
}

// Codes are signed bytes, so ä is -28, but CHR takes either sign and keeps the low byte: 65 + 256
// gives A. CODE of a longer string yields an array. CHR of an array drops fractions and ends at
// the first 0, so 72, 105.7, 0, 65 becomes "Hi".
TEST_F(TextFunctionsTest, CharacterCodesAndEscapes) {
    Check({
        {{"?CODE(\"ä\"), ?CHR(-28), ?CHR(228), ?CHR(65 + 256)"}, "-28|ä|ä|A"},
        {{"?CODE(\"\"), ?CODE(\"A\"), ?LEN(CHR(0)), ?LEN(CHR(+NAN))"}, "0|65|0|0"},
        {{"VAR AA", "AA = CODE(\"Aÿ\")", "?AA.GETTYPE()", "?AA[0], ?AA[1]"}, "4|65|-1"},
        {{"VAR AA", "ASSIGN(AA, 72, 105.7, 0, 65)", "?CHR(AA)"}, "Hi"},
        {{"?CHR(CODE(\"Grüße\"))"}, "Grüße"},
        // The plain form keeps a carriage return and does not merge pairs.
        {{"VAR SS = CNVESC(\"a\\rb\\r\\nc\\\\d\\qe\")", "PRINT(SS, 1)"}, "a\rb\r\nc\\d\\qe"},
    });
    CheckFailures({
        {{"CODE(5)"}, "String erwartet!"},
        {{"CHR(\"a\")"}, "Diese Funktion benötigt einen skalaren Parameter!"},
        {{"CNVESC(1)"}, "String erwartet!"},
    });
}

// Formats typed by a user reach no C formatting unchecked: random formats made of
// conversion characters either give a text or fail with a language error.
TEST_F(TextFunctionsTest, RandomFormatsFailCleanly) {
    // The repeated % makes conversions more frequent. There is no quotation mark, because one
    // would end the string literal inside the generated statement.
    const char alphabet[] = "%%%-+ #0123456789.^_[]eEfgGpPiIxXsSdcn*\\lu,a";
    // A fixed seed, so that a failing statement can be met again in the next run.
    std::mt19937 random(4711);
    // The largest index is sizeof - 2, because sizeof also counts the terminating zero, which must
    // not be picked.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::uniform_int_distribution<int32_t> length(1, 16);
    int32_t succeeded = 0;
    for (int32_t i = 0; i < 3000; ++i) {
        std::string format;
        for (int32_t k = length(random); k > 0; --k)
            format += alphabet[pick(random)];
        // Odd rounds test SCAN and even rounds FORMAT. Both get parameters of mixed types, so that
        // many conversions meet an unsuitable one.
        const std::string statement = (i % 2 ? "SCAN(\"12 ab,3.5 x\", \"" : "FORMAT(\"") + format +
                                      (i % 2 ? "\", NN, SS, AA)" : "\", 3.25, \"ab\", 1e300, -7)");
        host.Clear();
        // A SCAN of an earlier round may have changed the values or types of the targets.
        ClearCommandVariables(3);
        ASSERT_EQ(host.Run("VAR NN, SS, AA"), 0);
        ASSERT_EQ(host.Run("ASSIGN(AA, 1, 2)"), 0);
        const int32_t code = host.Run(statement.c_str());
        // Only success, a math error or a syntax error may come back; the first other code ends
        // the test and shows the statement.
        ASSERT_TRUE(code == 0 || code == kCmdMathError || code == kCmdSyntaxError)
            << statement << " " << code;
        if (code == 0) ++succeeded;
    }
    // Keeps the test from passing when practically every format is refused: more than 100 of the
    // 3000 have to succeed.
    EXPECT_GT(succeeded, 100);
}

// The print form turns \r into a line feed and merges a pair of different line ends into one; the
// plain form converts each escape by itself.
TEST(ConvertEscapesTest, BothForms) {
    struct Case {
        const char* text;
        const char* print;
        const char* plain;
    };
    // Merging goes from left to right: \r\n\r is one pair and a single \r, so two line feeds. Two
    // equal escapes are no pair, and neither are two with a character between them.
    const Case cases[] = {
        {"a\\nb", "a\nb", "a\nb"},
        {"a\\rb", "a\nb", "a\rb"},
        {"\\r\\n\\n\\r", "\n\n", "\r\n\n\r"},
        {"\\n\\n", "\n\n", "\n\n"},
        {"\\r\\n\\r", "\n\n", "\r\n\r"},
        {"\\n.\\r", "\n.\n", "\n.\r"},
        {"\\\\n", "\\n", "\\n"},
        {"\\t\\x\\", "\t\\x\\", "\t\\x\\"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string print = c.text;
        // The conversion works inside the buffer and returns the new length. Escapes only shrink,
        // so the text always fits, and the resize cuts off what is left behind it.
        print.resize(size_t(ConvertEscapes(print.data(), true)));
        EXPECT_EQ(print, c.print);
        std::string plain = c.text;
        plain.resize(size_t(ConvertEscapes(plain.data(), false)));
        EXPECT_EQ(plain, c.plain);
    }
    EXPECT_EQ(ConvertEscapes(nullptr, true), 0);
}

// Calls the routine behind REPLACE directly with prepared values, without a script. The type of
// the second argument chooses the form: a string is searched for, a number is the start of a
// range.
class ReplaceInStringTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (CmdValue& v : args)
            v.ReleaseString();
        result.ReleaseString();
        ResetCommandVariables();
    }
    // The remaining arguments keep their former contents, so tests set unused ones to kCmdOmitted
    // first.
    CmdValue& Text(int32_t i, const char* text) {
        args[i].SetText(text, 0);
        return args[i];
    }
    // Runs REPLACE's string form on the four arguments (omitted unless set).
    std::string Replace(int32_t symbol = 1) {
        // The result starts as a number, so the type check below shows that the call itself stored
        // a string, even when nothing was replaced.
        result.ReleaseString();
        result.SetNumber(0);
        ReplaceInString(result, symbol, args, 4);
        EXPECT_EQ(result.type, kCmdString);
        return result.text;
    }

    CmdValue args[4];
    CmdValue result;
};

// The fourth argument limits the number of replacements. Omitted means one; 0 or less means none.
TEST_F(ReplaceInStringTest, FindAndReplace) {
    struct Case {
        const char* s;
        const char* find;
        const char* with;
        double n; // -1000: omitted
        const char* expected;
    };
    // "ab" with a replaced by "aa" up to five times ends as "aab": the inserted letters are not
    // searched again, which would otherwise use up the limit. An empty search text matches
    // nothing.
    const Case cases[] = {
        {"aXbXc", "X", "--", -1000, "a--bXc"},
        {"aXbXc", "X", "--", 5, "a--b--c"},
        {"aXbXc", "X", "--", 0, "aXbXc"},
        {"aXbXc", "X", "--", -1, "aXbXc"},
        // The search continues behind the inserted text.
        {"ab", "a", "aa", 5, "aab"},
        {"abc", "", "x", 5, "abc"},
        {"abc", "bc", "", 1, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        // Without this, the limit set by one case would still apply in the next case that omits
        // it.
        for (CmdValue& v : args) {
            v.ReleaseString();
            v.SetEmpty(kCmdOmitted);
        }
        Text(0, c.s);
        Text(1, c.find);
        Text(2, c.with);
        if (c.n != -1000) args[3].SetNumber(c.n);
        EXPECT_EQ(Replace(), c.expected);
    }
}

// A negative start counts from the end and an omitted count means one character: -2 in "abcdef" is
// position 4, so only the e is replaced.
TEST_F(ReplaceInStringTest, ReplaceARange) {
    struct Case {
        double start;
        double count; // -1000: omitted
        const char* with;
        const char* expected;
    };
    // Ranges are held to the text: 10 characters from position 4 reach only to its end, start 10
    // appends, and start -10 with count 0 inserts at the front.
    const Case cases[] = {
        {2, 3, "XY", "abXYf"},   {-2, -1000, "Z", "abcdZf"}, {4, 10, "Z", "abcdZ"},
        {10, 1, "Z", "abcdefZ"}, {-10, 0, "Z", "Zabcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        for (CmdValue& v : args) {
            v.ReleaseString();
            v.SetEmpty(kCmdOmitted);
        }
        Text(0, "abcdef");
        args[1].SetNumber(c.start);
        if (c.count != -1000) args[2].SetNumber(c.count);
        Text(3, c.with);
        EXPECT_EQ(Replace(), c.expected);
    }
}

// The symbol -1 selects object notation, where the result goes into the variable as well as into
// the return value.
TEST_F(ReplaceInStringTest, ObjectNotationStoresIntoTheVariable) {
    RecordingHost host;
    ASSERT_EQ(host.Run("VAR SS = \"a-b\""), 0);
    const CmdSections& s = CmdSymbolTable::Sections();
    // A reference to the table entry itself, so reading it after the call shows what the variable
    // holds then.
    CmdValue& stored = CmdSymbolTable::At(CmdSymbolTable::Find("SS", s.uis, s.uie)).value;
    args[0] = stored; // the variable's value, as object notation passes it
    Text(1, "-");
    Text(2, "+");
    args[3].SetEmpty(kCmdOmitted);
    EXPECT_EQ(Replace(-1), "a+b");
    EXPECT_STREQ(stored.text, "a+b");
    // Nothing replaced: the variable is left as it is.
    args[0] = stored;
    Text(1, "?");
    EXPECT_EQ(Replace(-1), "a+b");
    // Leaves no string in args[0], so TearDown does not release the variable's text through it;
    // the variable itself is cleared by ResetCommandVariables.
    args[0].SetEmpty(kCmdNumber);
}

} // namespace
