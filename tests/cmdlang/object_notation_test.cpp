// The shared argument checks and list readers of the built-ins, the index
// operator, ISVALID, the data-set field literals and the change notes that reach
// real data sets through the data access.
#include "cmdlang/builtins/arg_checks.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_dim.h"
#include "core/errors/any_error.h"
#include "fake_data_sets.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string MathMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const MathError& e) {
        return e.Message();
    }
    return "";
}

CmdValue Num(double x) {
    CmdValue v;
    v.SetNumber(x);
    return v;
}

CmdValue Omitted() {
    CmdValue v;
    v.SetEmpty(kCmdOmitted);
    return v;
}

CmdValue ArrayRef(Arry& a) {
    CmdValue v;
    v.SetEmpty(kCmdArrayRef);
    v.array = &a;
    return v;
}

Arry Vector(std::vector<double> values) {
    Arry a;
    a.Construct1D(kArryDouble, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.At1D<double>(int32_t(i)) = values[i];
    return a;
}

std::vector<int32_t> Entries(const ArryShape& list) {
    return std::vector<int32_t>(list.Sizes(), list.Sizes() + list.Count());
}

const char kTooMany[] = "Zu viele Parameter!";
const char kTooFew[] = "Zu wenige Parameter!";
const char kWrongType[] = "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!";

TEST(ArgChecksTest, ChecksFailWithTheirTexts) {
    Arry matrix;
    const int32_t sizes[] = {2, 3};
    matrix.ConstructN(kArryDouble, 2, sizes);
    Arry vector = Vector({1, 2});
    CmdValue literal;
    literal.SetLiteral(0);
    struct Case {
        std::function<void()> check;
        const char* message; // "" when the check passes
    };
    const Case cases[] = {
        {[] { FailIf(true, "Text"); }, "Text"},
        {[] { FailIf(false, "Text"); }, ""},
        {[] { FailWithText("Anderer Text"); }, "Anderer Text"},
        {[] { FailWithText(nullptr); }, ""},
        {[] { FailTooMany(true); }, kTooMany},
        {[] { FailTooFew(true); }, kTooFew},
        {[] { FailTooFew(false); }, ""},
        {[] { CheckArgSurplus(1); }, kTooMany},
        {[] { CheckArgSurplus(-2); }, kTooFew},
        {[] { CheckArgSurplus(0); }, ""},
        {[] { RejectExtraArg(Num(0)); }, kTooMany},
        {[] { RejectExtraArg(Omitted()); }, ""},
        {[] { FailWrongType(true); }, kWrongType},
        {[&] { RequireVector(matrix); },
         "Diese Funktion kann nur mit eindimensionalen Feldern ausgeführt werden!"},
        {[&] { RequireVector(vector); }, ""},
        {[] { CheckDimIndex(2, 2); }, "Ungültige Dimensionsangabe!"},
        {[] { CheckDimIndex(-1, 2); }, "Ungültige Dimensionsangabe!"},
        {[] { CheckDimIndex(0, -1); }, "Ungültige Dimensionsangabe!"},
        {[] { CheckDimIndex(1, 2); }, ""},
        {[] { RequireStringTarget(Num(1)); },
         "Die Zuweisung eines Strings ist hier nicht möglich!"},
        {[&] { RequireStringTarget(literal); },
         "Die Zuweisung eines Strings ist hier nicht möglich!"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(MathMessage(cases[i].check), cases[i].message) << "case " << i;
    }
}

TEST(ArgChecksTest, ReadIntListModes) {
    Arry two = Vector({3.9, -1.2});
    const CmdValue args[] = {Num(2), ArrayRef(two), Omitted()};
    ArryShape list;
    // Indices: the omitted position means the whole dimension; arrays truncate.
    EXPECT_EQ(ReadIntList(args, 3, list, kIntListIndices), 1);
    EXPECT_EQ(Entries(list), (std::vector<int32_t>{2, 3, -1, kWholeDim}));
    // A given index equal to the whole-dimension marker stays a given index.
    const CmdValue marker[] = {Num(2147483647.0)};
    EXPECT_EQ(ReadIntList(marker, 1, list, kIntListIndices), 0);
    EXPECT_EQ(Entries(list), (std::vector<int32_t>{kWholeDim - 1}));
    // No argument: one whole dimension (mode 0) or one size to compute (mode 2).
    EXPECT_EQ(ReadIntList(args, 0, list, kIntListIndices), 1);
    EXPECT_EQ(Entries(list), (std::vector<int32_t>{kWholeDim}));
    EXPECT_EQ(ReadIntList(args, 0, list, kIntListOptSizes), 1);
    EXPECT_EQ(Entries(list), (std::vector<int32_t>{0}));
    // Sizes: the product; with omitted sizes the count of them.
    const CmdValue sizes[] = {Num(3), Num(4), Omitted()};
    EXPECT_EQ(ReadIntList(sizes, 2, list, kIntListSizes), 12);
    EXPECT_EQ(ReadIntList(sizes, 3, list, kIntListOptSizes), 1);
    EXPECT_EQ(Entries(list), (std::vector<int32_t>{3, 4, 0}));
    // Handles: data-set handles give their 1-based number; no limit on the count.
    CmdValue set;
    set.SetDataSet(4);
    Arry many = Vector(std::vector<double>(12, 7));
    const CmdValue handles[] = {set, ArrayRef(many)};
    EXPECT_EQ(ReadIntList(handles, 2, list, kIntListHandles), 13);
    EXPECT_EQ(list[0], 5);
    EXPECT_EQ(list[12], 7);
}

TEST(ArgChecksTest, ReadIntListFailures) {
    Arry eleven = Vector(std::vector<double>(11, 2));
    Arry matrix;
    const int32_t sizes[] = {2, 2};
    matrix.ConstructN(kArryDouble, 2, sizes);
    CmdValue text;
    text.SetBorrowed("x");
    CmdValue set;
    set.SetDataSet(0);
    struct Case {
        std::vector<CmdValue> args;
        int32_t mode;
        const char* message;
    };
    const Case cases[] = {
        {{ArrayRef(eleven)}, kIntListSizes, "Die Dimensionszahl ist zu groß!"},
        {{ArrayRef(eleven)}, kIntListIndices, "Die Dimensionszahl ist zu groß!"},
        {{Num(3), Num(0)}, kIntListSizes, "Dimensionsgrößen dürfen nicht null sein!"},
        {{Num(3), Num(-1)},
         kIntListOptSizes,
         "Ungültige Dimensionsgröße (negativ oder keine Zahl)!"},
        {{Num(65536), Num(65536)}, kIntListSizes, "Zu viele Elemente für ein Array!"},
        {{Num(+NAN)}, kIntListSizes, "Ungültige Dimensionsgröße (negativ oder keine Zahl)!"},
        {{Num(2), Omitted()}, kIntListSizes, "Diese Funktion benötigt einen skalaren Parameter!"},
        {{Omitted()}, kIntListHandles, "Diese Funktion benötigt einen skalaren Parameter!"},
        {{set}, kIntListSizes, "Diese Funktion benötigt einen skalaren Parameter!"},
        {{ArrayRef(matrix)}, kIntListIndices, "Skalar oder eindimensionales Array erwartet!"},
        {{text}, kIntListIndices, "Skalar oder eindimensionales Array erwartet!"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ArryShape list;
        EXPECT_EQ(
            MathMessage([&] { ReadIntList(c.args.data(), int32_t(c.args.size()), list, c.mode); }),
            c.message)
            << "case " << i;
    }
}

TEST(ArgChecksTest, VectorsFromArguments) {
    Arry two = Vector({1.5, 2.5});
    CmdValue set;
    set.SetDataSet(0);
    const CmdValue args[] = {Num(-3.7), ArrayRef(two), Num(9)};
    EXPECT_EQ(CountVectorElements(args, 3), 4);
    const CmdValue withHandle[] = {set, Omitted(), ArrayRef(two)};
    EXPECT_EQ(CountVectorElements(withHandle, 3), 4);
    CmdValue text;
    text.SetBorrowed("x");
    EXPECT_EQ(MathMessage([&] { CountVectorElements(&text, 1); }),
              "Skalar oder eindimensionales Array erwartet!");

    // Elements converted to the target's type, in argument order.
    Arry target;
    target.Construct1D(kArryInt32, 4);
    FillVectorFromArgs(args, 3, target);
    EXPECT_EQ(target.At1D<int32_t>(0), -3);
    EXPECT_EQ(target.At1D<int32_t>(1), 1);
    EXPECT_EQ(target.At1D<int32_t>(2), 2);
    EXPECT_EQ(target.At1D<int32_t>(3), 9);
    EXPECT_EQ(MathMessage([&] { FillVectorFromArgs(withHandle, 3, target); }),
              "Diese Funktion benötigt ein Array als Parameter!");
}

TEST(ArgChecksTest, ObjListRequestSendsZeroBasedNumbers) {
    RecordingHost host;
    CmdContext context(nullptr, "");
    CmdContextScope scope(&context);
    context.SetHost(RecordingHost::Callback, &host);
    std::vector<int32_t> seen;
    host.hook = [&](CmdRequest& request) {
        const auto* numbers = reinterpret_cast<const int32_t*>(request.param3);
        seen.assign(numbers, numbers + request.param2);
        request.result = 42;
        return true;
    };
    CmdValue plot;
    plot.SetHandle(kCmdPlot, 300);
    CmdValue set;
    set.SetDataSet(2);
    Arry two = Vector({5, 6});
    const CmdValue args[] = {set, ArrayRef(two), Num(1)};
    EXPECT_EQ(ObjListRequest(1005, &plot, args, 3), 42);
    ASSERT_EQ(host.Count(kReqWindow), 1);
    const RecordedRequest r = host.OfType(kReqWindow)[0];
    EXPECT_EQ(r.param1, 300);
    EXPECT_EQ(r.param2, 4);
    EXPECT_EQ(r.resultIn, 1005);
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 4, 5, 0}));
    // Without a handle the window id is 0; a number in its place is refused.
    EXPECT_EQ(ObjListRequest(1005, nullptr, args, 1), 42);
    EXPECT_EQ(host.OfType(kReqWindow)[1].param1, 0);
    const CmdValue number = Num(3);
    EXPECT_EQ(MathMessage([&] { ObjListRequest(1005, &number, args, 1); }),
              "Diese Funktion benötigt ein Handle");
}

class ObjectNotationTest : public ScriptTest {
protected:
    // Makes the declared variable a rows x columns matrix of 0, 1, 2, ...
    static Arry& SetMatrix(const char* name, int32_t rows, int32_t columns) {
        CmdValue& v = Var(name);
        auto* a = new Arry(kArryDouble);
        const int32_t sizes[] = {rows, columns};
        a->ConstructN(kArryDouble, 2, sizes);
        double* p = reinterpret_cast<double*>(a->Data());
        for (int32_t i = 0; i < rows * columns; ++i)
            p[i] = i;
        v.ReleaseVariable();
        v.SetEmpty(kCmdArrayVar);
        v.array = a;
        return *a;
    }
};

TEST_F(ObjectNotationTest, IndexingVectorsAndStrings) {
    ASSERT_EQ(Run({"VAR A, S, RES", "ASSIGN(A, 10, 20, 30)", "S = \"a\" / \"bb\" / \"ccc\""}), 0)
        << host.LastError();
    EXPECT_EQ(Print("?A[0], ?A[-1], ?A[-3], ?A[][1], ?(A * 2)[2], ?(A * 2)[-2]"),
              "10|30|10|20|60|40");
    EXPECT_EQ(Print("?\"xyz\"[0], ?S[-1], ?S[1] + 1"), "xyz|ccc|b");
    // a[] is a view of the whole array; assigning through an element changes it.
    ASSERT_EQ(Run({"RES = A[]", "A[1] = 5"}), 0) << host.LastError();
    ASSERT_EQ(Var("RES").type, kCmdArrayVar);
    EXPECT_EQ(Var("RES").array->Count(), 3);
    EXPECT_EQ(Var("A").array->Value1D(1), 5);

    struct Case {
        const char* script;
        int32_t code;
        const char* message;
    };
    const Case failures[] = {
        {"A[3]", kCmdArrayError, nullptr},
        {"A[-4]", kCmdArrayError, nullptr},
        {"A[0, 0]", kCmdArrayError, nullptr},
        {"S[0, 0]", kCmdMathError, "Ungültiger String-Array Index!"},
        {"S[3]", kCmdMathError, "Ungültiger String-Array Index!"},
        {"S[-4]", kCmdMathError, "Ungültiger String-Array Index!"},
        {"S[]", kCmdMathError, "Ungültiger String-Array Index!"},
        {"A[\"x\"]", kCmdMathError, "Skalar oder eindimensionales Array erwartet!"},
        {"PI[0]", kCmdMathError, "Diese Funktion benötigt ein Array als Parameter!"},
    };
    for (const Case& c : failures) {
        host.Clear();
        EXPECT_EQ(host.Run(c.script), c.code) << c.script;
        if (c.message) {
            EXPECT_EQ(host.LastError(), c.message) << c.script;
        }
    }
}

TEST_F(ObjectNotationTest, IndexingMatrices) {
    ASSERT_EQ(Run({"VAR M, RES"}), 0);
    Arry& m = SetMatrix("M", 3, 4);
    EXPECT_EQ(Print("?M[1, 2], ?M[-1, -1], ?M[2][3], ?M[, 1][2]"), "6|11|11|9");
    // m[2] on a 3 x 4 matrix: a one-dimensional view sharing the matrix's data.
    ASSERT_EQ(Run({"RES = M[2].GETTYPE()"}), 0) << host.LastError();
    EXPECT_EQ(Var("RES").number, 6);
    ASSERT_EQ(Run({"M[2] += 100", "M[0, 1] = -1", "M[, 3] *= 0"}), 0) << host.LastError();
    const double* p = reinterpret_cast<const double*>(m.Data());
    EXPECT_EQ(p[8], 108);
    EXPECT_EQ(p[10], 110);
    EXPECT_EQ(p[1], -1);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(p[11], 0);
    EXPECT_EQ(p[4], 4);
    // More indices than dimensions is the array engine's dimension error.
    host.Clear();
    EXPECT_EQ(host.Run("M[1, 2, 3]"), kCmdArrayError);
    EXPECT_EQ(host.Run("M[3, 0]"), kCmdArrayError);
}

TEST_F(ObjectNotationTest, IsValid) {
    FakeChain chain(2);
    ASSERT_EQ(Run({"VAR HW, U, A, EU"}), 0);
    Var("HW").SetHandle(kCmdPlot, 7);
    Var("U").SetHandle(kCmdNoHandle, 0);
    Var("EU").SetEmpty(kCmdArrayVar);
    Var("EU").array = new Arry(kArryDouble);
    ASSERT_EQ(Run({"ASSIGN(A, 1, 2)"}), 0);
    EXPECT_EQ(
        Print(
            "?ISVALID(+NAN), ?ISVALID(1), ?ISVALID(-INF), ?ISVALID(U), ?ISVALID(A), ?ISVALID(EU)"),
        "0|1|0|0|1|0");
    EXPECT_EQ(Print("?ISVALID(DS(2)), ?ISVALID(DS(3)), ?DS(1).ISVALID()", &chain.Access()),
              "1|0|1");
    EXPECT_EQ(Print("?ISVALID(DS(1))"), "0");
    // A window handle asks the host (window request 1000 with the window id).
    host.Clear();
    host.Answer(kReqWindow, {1, 0});
    ASSERT_EQ(host.Run("?ISVALID(HW), ?HW.ISVALID()"), 0) << host.LastError();
    EXPECT_EQ(host.Printed(), "1|0");
    const auto requests = host.OfType(kReqWindow);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].param1, 7);
    EXPECT_EQ(requests[0].resultIn, 1000);
    host.Clear();
    EXPECT_EQ(host.Run("ISVALID(\"s\")"), kCmdMathError);
    EXPECT_EQ(host.LastError(), kWrongType);
}

TEST_F(ObjectNotationTest, FieldLiteralsAndChangeNotes) {
    FakeChain chain(3);
    chain.Fill(0, 0, 3, 0);
    chain.Fill(0, 1, 3, 5);
    chain.Fill(2, 0, 2, 0);
    DataSetAccess& access = chain.Access();
    EXPECT_EQ(Print("?Y1[2], ?X1[-1] + Y1[0], ?ISVALID(X3)", &access), "7|7|1");
    EXPECT_FALSE(access.Modified());
    // An element of a field changed in place flags its data set only.
    ASSERT_EQ(Run({"Y1[0] += 1"}, &access), 0) << host.LastError();
    EXPECT_EQ(chain.Field(0, 1).Value1D(0), 6);
    EXPECT_TRUE(chain.Changed(0));
    EXPECT_FALSE(chain.Changed(2));
    EXPECT_TRUE(access.Modified());
    access.ClearModified();
    EXPECT_FALSE(chain.Changed(0));
    // A view of a field shares its block: changing the view changes the data set.
    ASSERT_EQ(Run({"X3[] -= 1"}, &access), 0) << host.LastError();
    EXPECT_EQ(chain.Field(2, 0).Value1D(1), 0);
    EXPECT_TRUE(chain.Changed(2));
    EXPECT_FALSE(chain.Changed(0));
    access.ClearModified();
    ASSERT_EQ(Run({"X3[] = 7"}, &access), 0) << host.LastError();
    EXPECT_EQ(chain.Field(2, 0).Value1D(0), 7);
    EXPECT_TRUE(chain.Changed(2));
    access.ClearModified();
    // A variable holds its own copy: changing it leaves the data set alone.
    ASSERT_EQ(Run({"VAR V", "V = X3", "V += 1", "V[0] = 2"}, &access), 0) << host.LastError();
    EXPECT_EQ(chain.Field(2, 0).Value1D(0), 7);
    EXPECT_FALSE(access.Modified());

    // The change notes directly: a field, a data set, an array reference.
    {
        CmdContext context(&access, "");
        CmdContextScope scope(&context);
        NoteFieldChanged(&chain.Field(1, 2));
        EXPECT_TRUE(chain.Changed(1));
        NoteDataSetChanged(0);
        EXPECT_TRUE(chain.Changed(0));
        access.ClearModified();
        // A private array is no data set's: nothing flagged, also under the strict rule.
        Arry own = Vector({1});
        CmdValue temp;
        temp.SetEmpty(kCmdArrayVar);
        temp.array = &own;
        NoteArrayChanged(temp, true);
        EXPECT_FALSE(access.Modified());
        CmdValue ref = ArrayRef(chain.Field(2, 0));
        NoteArrayChanged(ref, false);
        EXPECT_TRUE(chain.Changed(2));
    }

    // A view of an argument array flags the argument set.
    d2DSet* sets[] = {chain.Handle(2)};
    access.SetArrays(1, sets, 1, nullptr);
    ASSERT_EQ(Run({"AX1[] *= 2"}, &access), 0) << host.LastError();
    EXPECT_EQ(chain.Field(2, 0).Value1D(0), 14);
    EXPECT_TRUE(access.ArgumentModified(0));
    access.SetDataSets(&chain.Chain());

    EXPECT_EQ(Run({"?X4"}, &access), kCmdMathError);
    EXPECT_EQ(host.LastError(), "Ungültiger Datensatzindex!");
}

TEST_F(ObjectNotationTest, CallForms) {
    // Object notation on a plain-only built-in, and a plain call of an object-only
    // one, are syntax errors, not run-time errors.
    EXPECT_EQ(host.Run("VAR D"), 0);
    EXPECT_EQ(host.Run("ARRAY(D, 0)"), kCmdSyntaxError);
    EXPECT_EQ(host.Run("D.DS()"), kCmdSyntaxError);
}

} // namespace
