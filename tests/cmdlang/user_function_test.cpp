// Tests of user formula functions: the parameter table taken from the
// declarations, evaluation for numbers and arrays through the bound table, the
// refused definitions with their messages, the keep mode, the command language's
// variables left as they were, and record type 36 in an XDF container.
#include "cmdlang/user_function.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "datafiles/xdf_mem_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(UserFunctionTest, ParametersInDeclarationOrderUnderscoredLast) {
    UserFunction f("x", "y");
    ASSERT_TRUE(f.SetDefinition("Var b_=2, Amp=3;\r\ny = AMP*x + b_;", false))
        << f.compiled.ErrorText();
    ASSERT_EQ(f.params.count, 2);
    EXPECT_EQ(f.plainCount, 1);
    EXPECT_TRUE(f.Taken());
    // Names keep the case of their first use in the text.
    EXPECT_STREQ(f.params.Name(0), "Amp");
    EXPECT_STREQ(f.params.Name(1), "b_");
    EXPECT_DOUBLE_EQ(f.params.values[0], 3.0);
    EXPECT_DOUBLE_EQ(f.params.values[1], 2.0);
    EXPECT_EQ(f.params.flags[0], 1);

    double y = 0;
    ASSERT_TRUE(f.compiled.EvalNumber(2.0, y));
    EXPECT_DOUBLE_EQ(y, 8.0);
    // The tree reads the table: a changed value changes the result at once.
    f.params.values[0] = 10.0;
    ASSERT_TRUE(f.compiled.EvalNumber(2.0, y));
    EXPECT_DOUBLE_EQ(y, 22.0);
}

TEST(UserFunctionTest, WithoutAFormulaTheOutputIsTheInput) {
    UserFunction identity("x", "y");
    double n = 0;
    EXPECT_FALSE(identity.compiled.EvalNumber(3.0, n));
    EXPECT_DOUBLE_EQ(n, 3.0);
    EXPECT_STREQ(identity.compiled.ErrorText(), "Die Funktion konnte nicht ausgeführt werden!");
}

TEST(UserFunctionTest, RefusedDefinitionsChangeNothing) {
    struct Case {
        const char* text;
        const char* message; // the whole text, or its start when it ends in "*"
    };
    const Case cases[] = {
        {"Var t=\"abc\"; y = x;", "Ungültiger Parametertyp!"},
        {"Var a=1; Var b=2;", "Funktionsdefinition fehlt!"},
        {"// nichts\n", "Funktionsdefinition fehlt!"},
        {"Var a=1; y = a*x; y = 2;",
         "Nach der Funktion darf keine weitere Anweisung (nach einem Strichpunkt) folgen!"},
        // The array evaluation sees a dimension the number evaluation does not.
        {"Var a=1; y = a*x + DIMS(x);", "Unterschiedliches Ergebnis für Skalare und Felder!*"},
        {"Var a=1; y = VECTOR(x, a);", "Lokale Variable können keine Felder aufnehmen!"},
        {"Var a=1; y = SQRT(\"s\");", "Numerischer Parameter erwartet!"},
    };
    UserFunction f("x", "y");
    ASSERT_TRUE(f.SetDefinition("Var kk=4; y = kk*x;", false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(f.SetDefinition(c.text, false));
        const std::string message = c.message;
        if (message.back() == '*')
            EXPECT_EQ(std::string(f.compiled.ErrorText()).substr(0, message.size() - 1),
                      message.substr(0, message.size() - 1));
        else
            EXPECT_EQ(f.compiled.ErrorText(), message);
        // The taken formula still runs.
        EXPECT_STREQ(f.Definition(), "Var kk=4; y = kk*x;");
        double y = 0;
        ASSERT_TRUE(f.compiled.EvalNumber(2.0, y));
        EXPECT_DOUBLE_EQ(y, 8.0);
    }
    // A name that was never declared is unknown to the parser.
    EXPECT_FALSE(f.SetDefinition("y = a*x;", false));
    EXPECT_NE(std::strstr(f.compiled.ErrorText(), "Unbekanntes Symbol"), nullptr)
        << f.compiled.ErrorText();
}

TEST(UserFunctionTest, KeepModeKeepsFittedValues) {
    UserFunction f("x", "y");
    ASSERT_TRUE(f.SetDefinition("Var a=1, b=2; y = a*x + b;", false));
    f.params.values[0] = 7;
    f.params.values[1] = 8;
    f.params.flags[1] = 0;
    // Same count: the new formula takes the old values and flags.
    ASSERT_TRUE(f.SetDefinition("Var a=1, b=2; y = a*x - b;", true)) << f.compiled.ErrorText();
    EXPECT_DOUBLE_EQ(f.params.values[0], 7);
    EXPECT_EQ(f.params.flags[1], 0);
    double y = 0;
    ASSERT_TRUE(f.compiled.EvalNumber(1.0, y));
    EXPECT_DOUBLE_EQ(y, -1.0);
    // Another count is refused with keep, taken without.
    EXPECT_FALSE(f.SetDefinition("Var a=1; y = a*x;", true));
    EXPECT_STREQ(
        f.compiled.ErrorText(),
        "Parameter können nur dann übernommen werden, wenn sich ihre Anzahl nicht ändert!");
    EXPECT_EQ(f.params.count, 2);
    ASSERT_TRUE(f.SetDefinition("Var a=1; y = a*x;", false));
    EXPECT_EQ(f.params.count, 1);
    EXPECT_DOUBLE_EQ(f.params.values[0], 1);
}

TEST(UserFunctionTest, DefineTestsAndEmptyDefinitions) {
    UserFunction f("x", "y");
    double y = 0;
    const double x = 3;
    EXPECT_EQ(f.Define("Var a=2, b_=1; y = a*x + b_;", &x, &y, nullptr, false), 2);
    EXPECT_DOUBLE_EQ(y, 7);
    // Only checked: nothing was compiled for use.
    EXPECT_FALSE(f.compiled.IsCompiled());
    EXPECT_EQ(f.params.count, 0);
    // Empty definitions: the tests copy their inputs.
    d2DSet set;
    set.X.Construct1D(kArryDouble, 2);
    set.X.At1D<double>(0) = 4;
    set.X.At1D<double>(1) = 5;
    EXPECT_EQ(f.Define("  ", &x, &y, &set, true), 0);
    EXPECT_DOUBLE_EQ(y, 3);
    EXPECT_DOUBLE_EQ(set.Y.At1D<double>(1), 5);
    EXPECT_EQ(f.Define("  ", &x, &y, &set, false), -1);
    // The test data set receives the array evaluation.
    EXPECT_EQ(f.Define("Var a=2; y = a*x;", nullptr, nullptr, &set, false), 1);
    EXPECT_DOUBLE_EQ(set.Y.At1D<double>(1), 10);
    // An empty text makes the identity.
    ASSERT_TRUE(f.SetDefinition("", false));
    EXPECT_FALSE(f.compiled.IsCompiled());
    EXPECT_EQ(f.params.count, 0);
}

TEST(UserFunctionTest, CompilationLeavesCommandVariablesAlone) {
    ASSERT_EQ(ExecuteCommandText("Var ufa = 5, ufb = 7", nullptr, nullptr, nullptr, false), kCmdOk);
    const int32_t used = CmdSymbolTable::VariablesInUse();
    UserFunction f("x", "y");
    ASSERT_TRUE(f.SetDefinition("Var ufa=1; y = ufa + x;", false)) << f.compiled.ErrorText();
    EXPECT_FALSE(f.SetDefinition("Var ufa=1; y = ufa + ;", false));
    double y = 0;
    ASSERT_TRUE(f.compiled.EvalNumber(1.0, y));
    EXPECT_DOUBLE_EQ(y, 2.0);
    double v = 0;
    ASSERT_EQ(EvalScalarExpression("ufa*10 + ufb", nullptr, &v, 0), nullptr);
    EXPECT_DOUBLE_EQ(v, 57.0);
    EXPECT_EQ(CmdSymbolTable::VariablesInUse(), used);
    ExecuteCommandText("undef(ufa, ufb)", nullptr, nullptr, nullptr, false);
}

TEST(UserFunctionTest, AssignCopiesDefinitionAndTable) {
    UserFunction source("x", "y");
    ASSERT_TRUE(source.SetDefinition("Var pp=1, qq=2; y = pp + qq*x;", false));
    source.params.values[1] = 5;
    UserFunction copy("z", "w");
    copy.Assign(source);
    EXPECT_EQ(copy.InputName(), "x");
    EXPECT_STREQ(copy.params.Name(1), "qq");
    double y = 0;
    ASSERT_TRUE(copy.compiled.EvalNumber(2.0, y));
    EXPECT_DOUBLE_EQ(y, 11.0);
    EXPECT_DOUBLE_EQ(copy.params.values[1], 5);
    // The copy's tree reads the copy's table.
    copy.params.values[0] = 100;
    ASSERT_TRUE(copy.compiled.EvalNumber(2.0, y));
    EXPECT_DOUBLE_EQ(y, 110.0);
}

class FunctionRecordTest : public ::testing::Test {
protected:
    XtdMemFile file;
    void SetUp() override { file.CreateInMemory(0, "Test"); }
    const XdfEntry& EntryAt(uint32_t i) { return *file.Entry(i); }
};

TEST_F(FunctionRecordTest, RoundTripIsByteExact) {
    UserFunction f("x", "y");
    ASSERT_TRUE(f.SetDefinition("Var a=1.5, b_=-2; y = a*x + b_;", false));
    f.params.values[0] = 0.25;
    f.params.flags[1] = 0;
    // A string record in front, so that the ordinal of the definition's is 1.
    ASSERT_EQ(file.WriteStringList(NewStr::NewStrCopy("davor"), 0), nullptr);
    ASSERT_EQ(f.Save(file), nullptr);
    UserFunction empty("x", "y");
    ASSERT_EQ(empty.Save(file), nullptr);

    // The record: the 64-byte header, then the string record with the values and
    // flags directly behind it.
    const XdfEntry& record = EntryAt(1);
    EXPECT_EQ(record.type, kXdfMathFunction);
    EXPECT_EQ(record.id, 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.Bytes());
    const uint8_t* h = bytes + record.offset;
    const uint8_t expectedHead[8] = {0, 0, 1, 0, 2, 0, 10, 0};
    EXPECT_EQ(std::memcmp(h, expectedHead, 8), 0);
    for (int i = 8; i < 64; ++i)
        EXPECT_EQ(h[i], 0) << i;
    const XdfEntry& text = EntryAt(2);
    EXPECT_EQ(text.type, kXdfStringList);
    EXPECT_EQ(text.offset, record.offset + 64);
    const std::string definition = "Var a=1.5, b_=-2; y = a*x + b_;";
    uint32_t length = 0;
    std::memcpy(&length, bytes + text.offset, 4);
    EXPECT_EQ(length, definition.size() + 1 + 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + text.offset + 4)), definition);
    const uint8_t* tail = bytes + text.offset + 4 + length + (length & 1);
    double v[2];
    int16_t flags[2];
    std::memcpy(v, tail, sizeof v);
    std::memcpy(flags, tail + 16, sizeof flags);
    EXPECT_EQ(v[0], 0.25);
    EXPECT_EQ(v[1], -2.0);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    // The empty function: header only, string number -1, count 0.
    const XdfEntry& second = EntryAt(3);
    EXPECT_EQ(second.type, kXdfMathFunction);
    EXPECT_EQ(second.offset, uint32_t(tail + 20 - bytes));
    const uint8_t emptyHead[8] = {0, 0, 0xFF, 0xFF, 0, 0, 10, 0};
    EXPECT_EQ(std::memcmp(bytes + second.offset, emptyHead, 8), 0);

    // Read back through a container image of those bytes, then written again.
    ASSERT_EQ(file.Close(true), nullptr);
    const std::string image(file.Bytes(), file.Size());
    XtdMemFile in;
    ASSERT_EQ(in.OpenImage(image.data(), image.size()), nullptr);
    UserFunction loaded("x", "y");
    ASSERT_EQ(loaded.Load(in, 0), nullptr) << loaded.compiled.ErrorText();
    EXPECT_STREQ(loaded.Definition(), definition.c_str());
    EXPECT_EQ(loaded.params.count, 2);
    EXPECT_EQ(loaded.params.values[0], 0.25);
    EXPECT_EQ(loaded.params.flags[1], 0);
    double y = 0;
    ASSERT_TRUE(loaded.compiled.EvalNumber(4.0, y));
    EXPECT_DOUBLE_EQ(y, -1.0);
    UserFunction untouched("x", "y");
    ASSERT_TRUE(untouched.SetDefinition("Var cc=3; y = cc;", false));
    ASSERT_EQ(untouched.Load(in, 1), nullptr);
    EXPECT_STREQ(untouched.Definition(), "Var cc=3; y = cc;");

    XtdMemFile again;
    again.CreateInMemory(0, "Test");
    ASSERT_EQ(again.WriteStringList(NewStr::NewStrCopy("davor"), 0), nullptr);
    ASSERT_EQ(loaded.Save(again), nullptr);
    ASSERT_EQ(empty.Save(again), nullptr);
    ASSERT_EQ(again.Close(true), nullptr);
    ASSERT_EQ(again.Size(), image.size());
    EXPECT_EQ(std::memcmp(again.Bytes(), image.data(), image.size()), 0);
}

TEST_F(FunctionRecordTest, UnknownFormatAndDamagedRecords) {
    UserFunction f("x", "y");
    ASSERT_TRUE(f.SetDefinition("Var a=1; y = a*x;", false));
    ASSERT_EQ(f.Save(file), nullptr);
    ASSERT_EQ(file.Close(true), nullptr);
    std::string image(file.Bytes(), file.Size());
    const uint32_t at = file.Entry(0)->offset;
    image[at + 6] = 9;
    XtdMemFile in;
    ASSERT_EQ(in.OpenImage(image.data(), image.size()), nullptr);
    UserFunction loaded("x", "y");
    ASSERT_TRUE(loaded.SetDefinition("Var qq=1; y = qq;", false));
    EXPECT_STREQ(loaded.Load(in, 0), "Unbekanntes Funktionsformat");
    EXPECT_STREQ(loaded.Definition(), "");
    EXPECT_EQ(loaded.params.count, 0);
    EXPECT_FALSE(loaded.compiled.IsCompiled());

    // A definition that does not compile is reported and leaves nothing behind.
    XtdMemFile bad;
    bad.CreateInMemory(0, "Test");
    UserFunction broken("x", "y");
    broken.SetDefinitionText("y = (x;");
    ASSERT_EQ(broken.Save(bad), nullptr);
    ASSERT_EQ(bad.Close(true), nullptr);
    const std::string badImage(bad.Bytes(), bad.Size());
    XtdMemFile badIn;
    ASSERT_EQ(badIn.OpenImage(badImage.data(), badImage.size()), nullptr);
    EXPECT_NE(loaded.Load(badIn, 0), nullptr);
    EXPECT_EQ(loaded.params.count, 0);
    // No record 36 at all.
    EXPECT_NE(loaded.Load(in, 1), nullptr);
}

} // namespace
