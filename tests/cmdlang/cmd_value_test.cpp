// Run-time values: readers and their messages, copies of owned and variable
// strings, string references, data-set numbers, type codes and handle texts.
#include "cmdlang/cmd_value.h"

#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_symbols.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Builds CmdValue objects by hand, without running statements, and checks what their readers,
// copies and type queries give back. A value gets its type code from SetEmpty and then the
// matching pointer, so the local number or array behind it must outlive the value. Readers report
// an unsuitable value by throwing MathError; MathMessage returns that error's text, or an empty
// string when nothing was thrown, and lets other exceptions through. Tests that need a source text
// or a data-set lookup first install a CmdContext through a CmdContextScope.
std::string MathMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const MathError& e) {
        return e.Message();
    }
    return "";
}

TEST(CmdValueTest, NumbersFromEveryNumericForm) {
    CmdValue v;
    v.SetNumber(2.5);
    EXPECT_EQ(v.Number(), 2.5);
    double stored = 4;
    CmdValue ref;
    ref.SetEmpty(kCmdNumRef);
    ref.numRef = &stored;
    EXPECT_EQ(ref.Number(), 4);
    EXPECT_EQ(ref.NumberPtr(), &stored);

    Arry one;
    one.Construct1D(kArryDouble, 1);
    one.At1D<double>(0) = 9;
    CmdValue arr;
    arr.SetEmpty(kCmdArrayRef);
    arr.array = &one;
    // An array with a single element reads as a scalar. With two elements Number throws, while
    // NumberPtr answers null instead, so its callers must test the result.
    EXPECT_EQ(arr.Number(), 9);
    EXPECT_EQ(arr.OptInt(0), 9);
    Arry two;
    two.Construct1D(kArryDouble, 2);
    arr.array = &two;
    EXPECT_EQ(MathMessage([&] { arr.Number(); }),
              "Diese Funktion benötigt einen skalaren Parameter!");
    EXPECT_EQ(arr.NumberPtr(), nullptr);

    CmdValue omitted;
    omitted.SetEmpty(kCmdOmitted);
    // An omitted argument yields the caller's default; CheckNumber has no default to fall back on
    // and throws.
    EXPECT_EQ(omitted.OptInt(-7), -7);
    EXPECT_EQ(omitted.OptDouble(1.5), 1.5);
    EXPECT_EQ(MathMessage([&] { omitted.CheckNumber(); }), "Numerischer Parameter erwartet!");
}

TEST(CmdValueTest, ArrayReadersAndMessages) {
    CmdValue v;
    v.SetNumber(1);
    EXPECT_EQ(MathMessage([&] { v.Array(); }), "Diese Funktion benötigt ein Array als Parameter!");
    // The type code is right but the array was never given a shape, which is reported with a
    // message of its own.
    Arry empty;
    v.SetEmpty(kCmdArrayRef);
    v.array = &empty;
    EXPECT_EQ(MathMessage([&] { v.Array(); }), "Dieses Array ist nicht korrekt initialisiert!");
    Arry grid;
    const int32_t sizes[] = {2, 3};
    grid.ConstructN(kArryDouble, 2, sizes);
    v.array = &grid;
    EXPECT_EQ(&v.Array2D(), &grid);
    EXPECT_EQ(MathMessage([&] { v.Array1D(); }),
              "Diese Funktion benötigt ein eindimensionales Array als Parameter!");
    CmdValue temp;
    temp.SetEmpty(kCmdTempArray);
    temp.array = &grid;
    EXPECT_EQ(MathMessage([&] { temp.StaticArray(false); }),
              "Diese Funktion benötigt ein statisches Array!");
}

TEST(CmdValueTest, DataSetNumbersRoundHalfUp) {
    CmdValue v;
    v.SetNumber(2.5);
    // Commands count data sets from 1, the index counts from 0: 2.5 rounds to 3 and gives 2, while
    // 0.4 rounds to 0 and gives -1. NAN also ends as -1 rather than as an error.
    EXPECT_EQ(v.DataSetIndex(0), 2);
    v.SetNumber(0.4);
    EXPECT_EQ(v.DataSetIndex(0), -1);
    v.SetNumber(NAN);
    EXPECT_EQ(v.DataSetIndex(0), -1);
    v.SetNumber(3);
    // Called with -1 instead of 0, the reader refuses plain numbers. A data-set handle still
    // passes, and its index comes back without the shift by one.
    EXPECT_EQ(MathMessage([&] { v.DataSetIndex(-1); }), "Datensatzindex erwartet");
    v.SetDataSet(4);
    EXPECT_EQ(v.DataSetIndex(-1), 4);

    CmdContext context(nullptr, nullptr);
    CmdContextScope scope(&context);
    EXPECT_EQ(MathMessage([] { GetDataSet(0); }),
              "In diesem Kontext kann nicht auf Datensätze zugegriffen werden!");
}

TEST(CmdValueTest, OwnedStringsAreCopiedVariablesShared) {
    CmdValue owned;
    owned.SetText("abc", 0);
    CmdValue copy;
    copy.Assign(owned);
    EXPECT_NE(copy.text, owned.text);
    EXPECT_STREQ(copy.text, "abc");
    copy.text[0] = 'X';
    EXPECT_STREQ(owned.text, "abc");

    CmdValue variable;
    // Only the type code tells Assign to share the pointer here. Three values now name the same
    // buffer, and the test releases it once, through owned.
    variable.SetEmpty(kCmdStringVar);
    variable.text = owned.text;
    CmdValue shared;
    shared.Assign(variable);
    EXPECT_EQ(shared.text, owned.text);

    CmdValue sized;
    // A null source with a length gives an empty string, not a null pointer.
    sized.SetText(nullptr, 5);
    EXPECT_EQ(std::strlen(sized.text), 0u);
    // A negative length takes that many leading characters of the source: -3 keeps "abc" of
    // "abcdef".
    sized.SetText("abcdef", -3);
    EXPECT_STREQ(sized.text, "abc");

    owned.ReleaseString();
    copy.ReleaseString();
    sized.ReleaseString();
    EXPECT_EQ(owned.type, kCmdNumber);
}

TEST(CmdValueTest, LiteralsAndStringReferences) {
    const char source[] = "\"ab\"\"c\" \"de\" + 1";
    CmdContext context(nullptr, source);
    CmdContextScope scope(&context);
    CmdValue literal;
    // Position 1 is the character after the opening quote. The doubled quote becomes one
    // character, and the adjoining literal is appended, giving six characters in all.
    literal.SetLiteral(1);
    NewStr text;
    literal.GetString(text);
    EXPECT_STREQ(text.Text(), "ab\"cde");

    CmdStrRef ref;
    ref.Set(literal);
    EXPECT_EQ(ref.Length(), 6);
    // Counted from position 1, the first three characters a, b and the quote use four source
    // characters, because the quote is doubled. Five characters reach the d at position 9, so the
    // closing quote, blank and opening quote between the two literals are counted too.
    EXPECT_EQ(ref.SourceChars(3), 4);
    EXPECT_EQ(ref.SourceChars(5), 9);

    CmdValue number;
    number.SetNumber(1);
    EXPECT_EQ(MathMessage([&] { number.GetString(text); }), "String erwartet!");
}

TEST(CmdValueTest, TypeCodesAndHandleTexts) {
    struct Case {
        int16_t type;
        int32_t code;
    };
    const Case cases[] = {{kCmdNumRef, 1},   {kCmdNumber, 1},    {kCmdElemRef, 3},
                          {kCmdLiteral, 8},  {kCmdBorrowed, 8},  {kCmdNoHandle, 0},
                          {kCmdDataSet, 32}, {kCmdDataView, 48}, {kCmdPlot, 49},
                          {kCmdFit, 50},     {kCmdOptics, 51},   {kCmdImage, 52},
                          {kCmdOmitted, 0}};
    for (const Case& c : cases) {
        CmdValue v;
        v.SetEmpty(c.type);
        EXPECT_EQ(v.TypeCode(), c.code) << c.type;
    }
    Arry a;
    a.Construct1D(kArryDouble, 2);
    CmdValue v;
    v.SetEmpty(kCmdArrayVar);
    v.array = &a;
    EXPECT_EQ(v.TypeCode(), 4);
    Arry b;
    // Sharing changes the code of the array that is shared from, although v itself was not
    // touched.
    b.ShareData(a);
    EXPECT_EQ(v.TypeCode(), 6);

    NewStr name;
    v.SetDataSet(2);
    v.HandleName(name);
    EXPECT_STREQ(name.Text(), "Datensatz 3");
    v.SetDataSet(-1);
    v.HandleName(name);
    EXPECT_STREQ(name.Text(), "Datensatz (ungültig)");
    v.SetEmpty(kCmdNoHandle);
    v.HandleName(name);
    EXPECT_STREQ(name.Text(), "Undefiniertes Handle");

    // The two mappings are offset by one: kind -1 is the data set with number 0, and kind 4 is the
    // image with number 5. Number 6 stands for no handle and 7 for a type that is no handle.
    EXPECT_EQ(HandleTypeOfKind(-1), kCmdDataSet);
    EXPECT_EQ(HandleTypeOfKind(4), kCmdImage);
    EXPECT_EQ(HandleTypeOfKind(5), kCmdNoHandle);
    EXPECT_EQ(KindNumberOfType(kCmdDataSet), 0);
    EXPECT_EQ(KindNumberOfType(kCmdImage), 5);
    EXPECT_EQ(KindNumberOfType(kCmdNoHandle), 6);
    EXPECT_EQ(KindNumberOfType(kCmdNumber), 7);
}

TEST(CmdValueTest, VariablesMadeFromValues) {
    ClearCommandVariables(3);
    const int32_t p = CmdSymbolTable::NewVariable("VV", kCmdNumRef);
    CmdValue v;
    v.SetEmpty(kCmdNumRef);
    // The variable is found by address: numRef must point at the number inside its own table slot.
    // Each conversion then also updates v, so the next call can start from it.
    v.numRef = &CmdSymbolTable::At(p).value.number;
    MakeStringVariable(v, "hello");
    EXPECT_EQ(CmdSymbolTable::At(p).value.type, kCmdStringVar);
    EXPECT_EQ(v.text, CmdSymbolTable::At(p).value.text);
    MakeArrayVariable(v);
    EXPECT_EQ(CmdSymbolTable::At(p).value.type, kCmdArrayVar);
    EXPECT_EQ(v.array, CmdSymbolTable::At(p).value.array);
    MakeNumberVariable(v);
    EXPECT_EQ(CmdSymbolTable::At(p).value.type, kCmdNumRef);
    EXPECT_EQ(v.numRef, &CmdSymbolTable::At(p).value.number);

    double elsewhere = 0;
    CmdValue loose;
    // This number lies in no table slot, so the search by address fails and the conversion throws.
    loose.SetEmpty(kCmdNumRef);
    loose.numRef = &elsewhere;
    EXPECT_EQ(MathMessage([&] { MakeArrayVariable(loose); }), "Variable nicht gefunden!");
    ClearCommandVariables(3);
}

} // namespace
