// The mathematical built-ins run as statements against the recording host:
// printed numbers, array results read from the variables they were assigned to,
// object-notation calls that change arrays in place, and the failure texts.
#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "fake_data_sets.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class MathFunctionsTest : public ScriptTest {
protected:
    static void Reshape(const char* name, std::vector<int32_t> sizes) {
        Var(name).array->SetDimsN(int32_t(sizes.size()), sizes.data());
    }
    static void ConvertTo(const char* name, int32_t type) {
        Arry& a = *Var(name).array;
        Arry converted(type);
        converted.CopyConstruct(a, type, 0);
        a.Swap(converted);
    }
};

TEST_F(MathFunctionsTest, NumbersGiveNumbers) {
    struct Case {
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {"?EXP(0), ?LN(1), ?LOG(1000), ?LN(0)", "1|0|3|-INF"},
        {"?SQR(-3), ?SQRT(16), ?SQRT(-1) != SQRT(-1)", "9|4|1"},
        {"?SIN(0), ?COS(0), ?TAN(0), ?ASIN(1), ?ACOS(1), ?ATAN(1)", "0|1|0|1.5708|0|0.785398"},
        {"?SINH(0), ?COSH(0), ?TANH(1), ?ERF(0), ?ERFC(0)", "0|1|0.761594|0|1"},
        {"?LOGN(2, 8), ?POW(2, 10), ?MOD(-7, 3), ?MOD(7.5, 2)", "3|1024|-1|1.5"},
        {"?ATAN2(1, 0), ?ARG(0, 1), ?ARG(-1, 0)", "1.5708|1.5708|3.14159"},
        {"?ABS(-2), ?ABS(3, 4), ?ABS(-2, ), ?MAG(3, 4)", "2|5|2|5"},
        {"?SIGNUM(+NAN), ?SIGNUM(0), ?SIGNUM(-3), ?SIGNUM(0.1)", "-1|0|-1|1"},
        {"?FIX(2.5), ?FIX(-2.5), ?FIX(2.4999), ?CEIL(1.2), ?FLOOR(-1.2)", "3|-2|2|2|-2"},
        {"?MIN(+NAN, 1), ?MIN(1, +NAN) != MIN(1, +NAN), ?MAX(2, 3), ?MAX(+NAN, 1)", "1|1|3|1"},
        {"?BIT(0, 3), ?BIT(31), ?BIT(2, 2), ?BIT(0.9, -0.5)", "9|2.14748e+09|4|1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Print({c.text}), c.printed) << c.text;
    }
    EXPECT_EQ(Print({"?BIT(31) == 2147483648, ?BIT(0, 31) == 2147483649"}), "1|1");
}

TEST_F(MathFunctionsTest, ArraysGiveNewDoubleArrays) {
    ASSERT_EQ(Failure({"VAR A, B, RES", "ASSIGN(A, 2.5, -2.5)", "RES = FIX(A)"}), "");
    EXPECT_EQ(Values("RES"), "3,-2");
    EXPECT_EQ(Var("RES").array->Type(), kArryDouble);
    struct Case {
        const char* a; // ASSIGN arguments of A and B
        const char* b;
        const char* expression;
        const char* values;
    };
    const Case cases[] = {
        {"3, 3", "4, -4", "MAG(A, B)", "5,5"},
        {"3, 3", "4, -4", "ABS(A, B)", "5,5"},
        {"3, 0", "0", "MAG(A, 4)", "5,4"},
        {"8, 4", "2, 8", "LOGN(2, A)", "3,2"},
        {"8, 4", "2, 8", "LOGN(B, 8)", "3,1"},
        {"8, 4", "2, 8", "LOGN(B, A)", "3,0.666667"},
        {"-7, 7.5", "3, 2", "MOD(A, B)", "-1,1.5"},
        {"-7, 7.5", "3, 2", "MOD(A, 2)", "-1,1.5"},
        {"-7, 7.5", "3, 2", "MOD(7, B)", "1,1"},
        {"1, -1", "0, 0", "ATAN2(A, 0)", "1.5708,-1.5708"},
        {"0, 1", "0, 0", "ATAN2(1, A)", "1.5708,0.785398"},
        {"1, -1", "0, 0", "ARG(A, 0)", "0,3.14159"},
        {"1, -1", "0, 0", "ARG(0, A)", "1.5708,-1.5708"},
        {"1, -1", "1, 1", "ATAN2(A, B) - ARG(B, A)", "0,0"},
        {"1, -1", "1, 1", "ATAN2(A, B)", "0.785398,-0.785398"},
        {"1, 5, 3", "2, 2, 2", "MIN(A, B)", "1,2,2"},
        {"1, 5, 3", "2, 2, 2", "MAX(A, B)", "2,5,3"},
        {"1, 5, 3", "0", "MIN(A, 2)", "1,2,2"},
        {"1, 5, 3", "0", "MAX(2, A)", "2,5,3"},
        {"1, 4, 9", "0", "SQRT(A)", "1,2,3"},
        {"1, -4, 0", "0", "SIGNUM(A)", "1,-1,0"},
        {"1.2, -1.2", "0", "CEIL(A) * 10 + FLOOR(A)", "21,-12"},
        {"0, 1", "0", "EXP(A)", "1,2.71828"},
        {"1, 2, 3", "0", "CSUM(A)", "1,3,6"},
        {"1, 2, 3", "0", "CPROD(A)", "1,2,6"},
        {"3, 1, 2", "0", "CMIN(A)", "3,1,1"},
        {"1, 3, 2", "0", "CMAX(A)", "1,3,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const std::string a = std::string("ASSIGN(A, ") + c.a + ")";
        const std::string b = std::string("ASSIGN(B, ") + c.b + ")";
        const std::string r = std::string("RES = ") + c.expression;
        ASSERT_EQ(Failure({a.c_str(), b.c_str(), r.c_str()}), "");
        EXPECT_EQ(Values("RES"), c.values);
        // The operands are never changed by a plain call.
        std::string original = c.a;
        original.erase(std::remove(original.begin(), original.end(), ' '), original.end());
        EXPECT_EQ(Values("A"), original);
    }
}

TEST_F(MathFunctionsTest, NanElementsInMinimumAndMaximum) {
    // A scalar against a NaN element gives the element; two NaN-free arrays compare.
    ASSERT_EQ(Failure({"VAR A, RES", "ASSIGN(A, 1, +NAN, 3)", "RES = MIN(A, 2)"}), "");
    EXPECT_EQ(Values("RES"), "1,nan,2");
    ASSERT_EQ(Failure({"RES = MAX(2, A)"}), "");
    EXPECT_EQ(Values("RES"), "2,nan,3");
}

TEST_F(MathFunctionsTest, SignumAndRunningKeepTheElementType) {
    ASSERT_EQ(Failure({"VAR I, RES", "ASSIGN(I, 5, -2, 0)"}), "");
    ConvertTo("I", kArryInt32);
    ASSERT_EQ(Failure({"RES = SIGNUM(I)"}), "");
    EXPECT_EQ(Values("RES"), "1,-1,0");
    ASSERT_EQ(Failure({"RES = CSUM(I)"}), "");
    EXPECT_EQ(Values("RES"), "5,3,3");
    // Integer running sums wrap in the element type; the other functions work on
    // double copies.
    ASSERT_EQ(Failure({"ASSIGN(I, 2147483647, 1)"}), "");
    ConvertTo("I", kArryInt32);
    ASSERT_EQ(Failure({"RES = CSUM(I)"}), "");
    EXPECT_EQ(Values("RES"), "2.14748e+09,-2.14748e+09");
    ASSERT_EQ(Failure({"RES = SQR(I)"}), "");
    EXPECT_EQ(Values("RES"), "4.61169e+18,1");
}

TEST_F(MathFunctionsTest, ObjectNotationChangesTheObject) {
    // A number variable takes the value; FIX leaves its object alone.
    EXPECT_EQ(Print({"VAR N = 16", "?N.SQRT(), ?N"}), "4|4");
    EXPECT_EQ(Print({"N = 2.5", "?N.FIX(), ?N"}), "3|2.5");
    EXPECT_EQ(Print({"?(2.5).FIX()", "?(9).SQRT()"}), "3|3");
    // An integer array keeps its element type; mapped functions are copied back.
    ASSERT_EQ(Failure({"VAR I", "ASSIGN(I, 4, 9, 2)"}), "");
    ConvertTo("I", kArryInt32);
    ASSERT_EQ(Failure({"I.SQRT()"}), "");
    EXPECT_EQ(Var("I").array->Type(), kArryInt32);
    EXPECT_EQ(Values("I"), "2,3,1");
    ASSERT_EQ(Failure({"VAR D", "ASSIGN(D, 1.5, -1.5)", "D.FLOOR()"}), "");
    EXPECT_EQ(Values("D"), "1,-2");
    ASSERT_EQ(Failure({"D.SIGNUM()"}), "");
    EXPECT_EQ(Values("D"), "1,-1");
    ASSERT_EQ(Failure({"D.CSUM()"}), "");
    EXPECT_EQ(Values("D"), "1,0");
    // The running operations need a stored array.
    EXPECT_EQ(Failure({"(D * 1).CSUM()"}), "Diese Funktion benötigt ein statisches Array!");
    EXPECT_EQ(Failure({"(2).CSUM()"}), "Diese Funktion benötigt ein Array als Parameter!");
}

TEST_F(MathFunctionsTest, ArrayElementObjectsAndUninitialisedArrays) {
    // An element reference as object takes the value into its array.
    ASSERT_EQ(Failure({"VAR A, U", "ASSIGN(A, 4, 9)", "A[1].SQRT()"}), "");
    EXPECT_EQ(Values("A"), "4,3");
    // An array variable without dimensions is not an operand.
    CmdValue& u = Var("U");
    u.SetEmpty(kCmdArrayVar);
    u.array = new Arry(kArryDouble);
    for (const char* text :
         {"EXP(U)", "MIN(A, U)", "ARRSUM(U)", "CSUM(U)", "COMPARE(A, U)", "RED(U)"}) {
        EXPECT_EQ(Failure({text}), "Dieses Array ist nicht korrekt initialisiert!") << text;
    }
}

TEST_F(MathFunctionsTest, ObjectNotationFlagsTheDataSet) {
    FakeChain chain(2);
    chain.Fill(0, 0, 3, 1); // 1, 2, 3
    DataSetAccess& access = chain.Access();
    ASSERT_EQ(host.Run("X1.SQR()", &access), 0) << host.LastError();
    EXPECT_EQ(chain.Field(0, 0).Value1D(2), 9);
    EXPECT_TRUE(chain.Changed(0));
    EXPECT_FALSE(chain.Changed(1));
    access.ClearModified();
    // A plain call leaves the data set alone.
    ASSERT_EQ(host.Run("VAR RES = SQR(X1)", &access), 0) << host.LastError();
    EXPECT_FALSE(chain.Changed(0));
    EXPECT_EQ(Values("RES"), "1,16,81");
}

TEST_F(MathFunctionsTest, Reductions) {
    ASSERT_EQ(Failure({"VAR M, T, V, RES", "ASSIGN(M, 1, 2, 3, 4, 5, 6)"}), "");
    Reshape("M", {2, 3});
    EXPECT_EQ(Print({"?ARRSUM(M), ?ARRMEAN(M), ?ARRMIN(M), ?ARRMAX(M), ?ARRPROD(M)"}),
              "21|3.5|1|6|720");
    ASSERT_EQ(Failure({"RES = ARRSUM(M, 0)"}), "");
    EXPECT_EQ(Values("RES"), "6,15");
    ASSERT_EQ(Failure({"RES = ARRMAX(M, 1)"}), "");
    EXPECT_EQ(Values("RES"), "4,5,6");
    ASSERT_EQ(Failure({"ASSIGN(V, 1)", "RES = ARRMEAN(M, V)"}), "");
    EXPECT_EQ(Values("RES"), "2.5,3.5,4.5");

    // Three dimensions 2 x 3 x 4 holding 0 .. 23: dimensions 2 and 0 kept give a
    // 2 x 4 result summed over dimension 1.
    ASSERT_EQ(Failure({"ASSIGN(T, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23)"}),
              "");
    Reshape("T", {2, 3, 4});
    ASSERT_EQ(Failure({"RES = ARRSUM(T, 2, 0)"}), "");
    ASSERT_EQ(Var("RES").array->NumDims(), 2);
    EXPECT_EQ(Var("RES").array->DimSize(0), 2);
    EXPECT_EQ(Var("RES").array->DimSize(1), 4);
    EXPECT_EQ(Values("RES"), "12,15,18,21,48,51,54,57");

    struct Case {
        const char* text;
        const char* message;
    };
    const Case failures[] = {
        {"ARRSUM(M, 0, 1)", "Zu viele Dimensionsangaben!"},
        {"ARRSUM(T, 0, 0)", "Ungültige oder doppelte Dimensionsangabe!"},
        {"ARRSUM(T, 3)", "Ungültige oder doppelte Dimensionsangabe!"},
        {"ARRSUM(T, -1)", "Ungültige oder doppelte Dimensionsangabe!"},
        {"ARRSUM(T, M)", "Skalar oder eindimensionales Array erwartet!"},
        {"ARRSUM()", "Zu wenige Parameter!"},
        {"ARRMIN(5)", "Diese Funktion benötigt ein Array als Parameter!"},
        {"ARRMAX(\"s\")", "Diese Funktion benötigt ein Array als Parameter!"},
    };
    for (const Case& c : failures) {
        EXPECT_EQ(Failure({c.text}), c.message) << c.text;
    }
}

TEST_F(MathFunctionsTest, ReductionsCountTheViewAndDoNotWrap) {
    ASSERT_EQ(Failure({"VAR A, B", "ASSIGN(A, 100, 2, 4, 100, 100)", "ASSIGN(B, 100, 100, 100)"}),
              "");
    Var("A").array->SubRangeN(1, 2, 1, 0); // the view 2, 4
    EXPECT_EQ(Print({"?ARRMEAN(A), ?ARRSUM(A), ?ARRMAX(A)"}), "3|6|4");
    // Eight-bit elements sum beyond their own range.
    ConvertTo("B", kArryInt8);
    EXPECT_EQ(Print({"?ARRSUM(B), ?ARRMEAN(B), ?ARRPROD(B)"}), "300|100|1e+06");
}

TEST_F(MathFunctionsTest, BitMasks) {
    ASSERT_EQ(Failure({"VAR A, M", "ASSIGN(A, 1, 1)", "ASSIGN(M, 1, 2, 3, 4)"}), "");
    Reshape("M", {2, 2});
    EXPECT_EQ(Print({"?BIT(A), ?BIT(A, 0, A)"}), "2|3");
    struct Case {
        const char* text;
        const char* message;
    };
    const Case failures[] = {
        {"BIT()", "Zu wenige Parameter!"},
        {"BIT(32)", "Bit zu groß"},
        {"BIT(-1)", "Bit darf nicht negativ sein!"},
        {"BIT(+NAN)", "Bit darf nicht negativ sein!"},
        {"BIT(\"s\")", "Skalar oder eindimensionales Array erwartet!"},
        {"BIT(M)", "Skalar oder eindimensionales Array erwartet!"},
        {"BIT(DS(1))", "Diese Funktion benötigt ein Array als Parameter!"},
        {"BIT(1, , 2)", "Diese Funktion benötigt ein Array als Parameter!"},
    };
    for (const Case& c : failures) {
        EXPECT_EQ(Failure({c.text}), c.message) << c.text;
    }
}

TEST_F(MathFunctionsTest, CompareWithTolerances) {
    ASSERT_EQ(Failure({"VAR A, B, RES", "ASSIGN(A, 1, 2, 3)", "ASSIGN(B, 1, 2.5, 2)"}), "");
    struct Case {
        const char* expression;
        const char* values;
    };
    const Case cases[] = {
        {"COMPARE(A, A)", "1,1,1"},
        {"COMPARE(A, B)", "1,0,0"},
        {"COMPARE(A, B, 10)", "0,1,1"},
        {"COMPARE(A, B, 1, 0)", "1,0,1"},
        {"COMPARE(A, B, 2, 0)", "0,0,1"},
        {"COMPARE(A, B, -1)", "1,1,0"},
        {"COMPARE(A, B, -2)", "0,1,0"},
        {"COMPARE(A, B, 5)", "0,-0.5,1"},
        {"COMPARE(A, B, 0, 0.6)", "1,1,0"},
        // Relative: |t| * (|A| + |B|) = 0.25 * 4.5 allows the difference of 0.5.
        {"COMPARE(A, B, 0, -0.25)", "1,1,1"},
        {"COMPARE(A, B, 0, -0.1)", "1,0,0"},
        {"COMPARE(A * 1000, A * 1000 + 1e-10)", "0,0,0"},
        {"COMPARE(A * 1000, A * 1000 + 1e-10, 0, -1e-12)", "1,1,1"},
    };
    for (const Case& c : cases) {
        const std::string r = std::string("RES = ") + c.expression;
        ASSERT_EQ(Failure({r.c_str()}), "") << c.expression;
        EXPECT_EQ(Values("RES"), c.values) << c.expression;
    }
    EXPECT_EQ(Failure({"COMPARE(1, A)"}), "Diese Funktion benötigt ein Array als Parameter!");
    EXPECT_EQ(Failure({"COMPARE(A, 2)"}), "Diese Funktion benötigt ein Array als Parameter!");
}

TEST_F(MathFunctionsTest, OperandFailures) {
    ASSERT_EQ(Failure({"VAR A", "ASSIGN(A, 1, 2)"}), "");
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"EXP(\"s\")", "Numerischer Parameter erwartet!"},
        {"SQRT(DS(1))", "Numerischer Parameter erwartet!"},
        {"LOGN(2)", "Numerischer Parameter erwartet!"},
        {"MIN(, 2)", "Numerischer Parameter erwartet!"},
        {"MOD(A, \"s\")", "Numerischer Parameter erwartet!"},
        {"ATAN2(\"s\", A)", "Numerischer Parameter erwartet!"},
        {"MAG(A, DS(2))", "Numerischer Parameter erwartet!"},
        {"\"s\".SIN()", "Numerischer Parameter erwartet!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Failure({c.text}), c.message) << c.text;
    }
    // Shapes that do not fit are the engine's error.
    ASSERT_EQ(Failure({"VAR B", "ASSIGN(B, 1, 2, 3)"}), "");
    host.Clear();
    EXPECT_EQ(host.Run("MOD(A, B)"), kCmdArrayError);
}

TEST_F(MathFunctionsTest, TemporariesAreReleased) {
    ASSERT_EQ(Failure({"VAR A, RES", "ASSIGN(A, 1, 2, 3)"}), "");
    // A chain of functions on arrays leaves only what the variable holds.
    CmdContext context(nullptr, "");
    CmdContextScope scope(&context);
    context.SetHost(RecordingHost::Callback, &host);
    ASSERT_EQ(ExecuteCommandText(
                  "RES = ARRSUM(SQRT(A * A) + MIN(A, 2) + COMPARE(A, A) + RED(A) + MAG(A, A)) + "
                  "BIT(A * 1) + ARRMAX(CSUM(A * 1)) + ARRSUM(COLOR(A * 257, 1))",
                  nullptr, RecordingHost::Callback, &host, true),
              0)
        << host.LastError();
    EXPECT_DOUBLE_EQ(Var("RES").number, 6 + 5 + 3 + 6 + 6 * 1.4142135623730951 + 14 + 6 + 6);
    EXPECT_EQ(context.TempCount(), 0);
}

} // namespace
