// The operators run as statements: numbers, arrays element by element, strings,
// the compound assignments and the failures with their messages.
#include "cmdlang/cmd_eval.h"

#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_scalar_op.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fixture for running operators in scripts and looking at the variables afterwards. Scripts set or
// change script variables, Values reads an array variable back as plain doubles, and SetArray
// plants an array directly, which allows a chosen element type and values such as NaN or infinity
// without going through script text.
class OperatorsTest : public ScriptTest {
protected:
    // The elements of an array variable in storage order (as doubles).
    static std::vector<double> Values(const char* name) {
        // A variable that is not an array, or has no array attached, gives an empty vector. A
        // wrong result type therefore shows up as a failed comparison instead of a null access.
        const CmdValue& v = Var(name);
        std::vector<double> out;
        if (v.type != kCmdArrayVar || !v.array) return out;
        Arry flat;
        // Work on a double copy: integer arrays can then be read the same way, and the flattening
        // below does not touch the variable's own dimensions.
        flat.CopyConstruct(*v.array, kArryDouble, 0);
        const int32_t n = flat.Count();
        // Count is taken first, then the copy becomes one-dimensional with that length, so Value1D
        // reaches each element whatever shape the array had.
        flat.SetDims1(n);
        for (int32_t i = 0; i < n; ++i)
            out.push_back(flat.Value1D(i));
        return out;
    }
    // Makes the declared variable an array variable of the element type and values.
    static void SetArray(const char* name, int32_t type, const std::vector<double>& values) {
        // The variable must already be declared by a script, because only its content is replaced
        // here.
        CmdValue& v = Var(name);
        auto* a = new Arry(type);
        a->Construct1D(type, int32_t(values.size()));
        for (size_t i = 0; i < values.size(); ++i) {
            const double x = values[i];
            // Each double is converted into the element type at its place in the array, so an
            // Int32 array really stores integers.
            ArryConvertScalar(&x, kArryDouble, a->Ptr1D(int32_t(i)), type);
        }
        // Order matters: the old content is released while the variable still describes it, then
        // the variable is made an empty array variable, and the pointer goes in last. Nothing here
        // deletes the new array afterwards; the variable holds it.
        v.ReleaseVariable();
        v.SetEmpty(kCmdArrayVar);
        v.array = a;
    }
};

// One script may hold several print statements; their outputs are expected in a single string,
// joined by "|".
struct PrintCase {
    const char* script;
    const char* printed;
};

TEST_F(OperatorsTest, ScalarResults) {
    // Worked values: 7.6 % 3 rounds to 8 % 3 = 2, and 2.5 % 2 to 3 % 2 = 1. 5 & 2.5 is 5 & 3 = 1,
    // while ~2.7 is ~2 = -3. Powers group from the left: (2 ** 3) ** 2 = 64, not 2 ** 9 = 512.
    // Adding a number to a string cuts that many characters from the front: 10 is past the end of
    // "abc" and gives an empty string, -1 cuts nothing. A doubled quote is one quote character,
    // and adjacent literals join before the cut, so "abcd" + 3 is "d".
    const PrintCase cases[] = {
        // Remainder: rounded operands, sign of the dividend, zero divisor gives 0.
        {"?7 % 0, ?7.6 % 3, ?-7 % 3, ?7 % -3, ?2.5 % 2", "0|2|-1|1|1"},
        // Bit operations round, the complement truncates.
        {"?5 & 2.5, ?5 | 2.5, ?5 ^ 2.5, ?~2.7, ?~-2.7", "1|7|6|-3|1"},
        // NaN: relations false except "!=", true for the logical operators.
        {"?+NAN == +NAN, ?+NAN != +NAN, ?+NAN < 1, ?+NAN >= +NAN", "0|1|0|0"},
        {"?+NAN && 1, ?1 && +NAN, ?0 || +NAN, ?!+NAN, ?!0, ?!0.5", "1|1|1|0|1|0"},
        // IEEE division.
        {"?1 / 0, ?-1 / 0, ?0 / 0 != 0 / 0", "+INF|-INF|1"},
        {"?2 ** 3 ** 2, ?2 ** -1, ?(-8) ** (1 / 3) != (-8) ** (1 / 3)", "64|0.5|1"},
        // Strings: concatenation, tail, item lists.
        {"?\"abc\" + 1, ?\"abc\" + 10, ?\"abc\" + \"d\", ?\"abc\" + -1", "bc||abcd|abc"},
        {"?(\"a\" / \"b\")[1], ?(\"a\" / \"b\" / \"c\")[-1], ?(\"a\" / \"b\")[0]", "b|c|a"},
        {"?\"a\"\"b\" + 1, ?\"ab\" \"cd\" + 3", "\"b|d"},
    };
    for (const PrintCase& c : cases) {
        EXPECT_EQ(Print(c.script), c.printed) << c.script;
    }
}

TEST_F(OperatorsTest, StringVariablesAndLists) {
    // T is taken from S before S is extended, so it must stay "b", the tail of the old "ab".
    ASSERT_EQ(Run({"VAR S, T, N", "S = \"ab\"", "T = S + 1", "S += \"cd\"", "N = 5"}), 0)
        << host.LastError();
    // The type is asserted first because the next checks read the text member, which belongs to a
    // string variable.
    ASSERT_EQ(Var("S").type, kCmdStringVar);
    EXPECT_STREQ(Var("S").text, "abcd");
    EXPECT_STREQ(Var("T").text, "b");
    // "/=" builds a list; appending a list appends all its items.
    ASSERT_EQ(Run({"S /= \"x\"", "S /= \"p\" / \"q\""}), 0) << host.LastError();
    // After both "/=" statements S has four items, at indices 0 to 3, and -1 counts from the end.
    EXPECT_EQ(Print("?S[0], ?S[1], ?S[2], ?S[3], ?S[-1]"), "abcd|x|p|q|q");
    // Index 4 is one past the last item and must fail, not give an empty string.
    EXPECT_EQ(host.Run("?S[4]"), -1);
    EXPECT_EQ(host.LastError(), "Ungültiger String-Array Index!");
}

TEST_F(OperatorsTest, Failures) {
    struct Case {
        const char* script;
        const char* message;
    };
    // The message depends on the left operand. A string before "/" starts an item list, so the
    // right side must be a string too, whereas "-" and "*" ask for numbers. "S += 1" is refused
    // although "S + 1" is a valid cut. "N += A2" fails with two elements; CompoundAssignments
    // shows that a one-element array is accepted.
    const Case cases[] = {
        {"\"a\" - 1", "Numerischer Parameter erwartet!"},
        {"1 + \"a\"", "Numerischer Parameter erwartet!"},
        {"\"a\" * 2", "Numerischer Parameter erwartet!"},
        {"\"a\" == \"a\"", "Numerischer Parameter erwartet!"},
        {"\"a\" % 2", "Numerischer Parameter erwartet!"},
        {"!\"a\"", "Numerischer Parameter erwartet!"},
        {"\"a\" / 2", "String-Parameter erwartet!"},
        {"\"a\" += \"b\"", "Die Zuweisung eines Strings ist hier nicht möglich!"},
        {"S += 1", "String-Parameter erwartet!"},
        {"S -= 1", "Diese Zuweisung ist nicht möglich!"},
        {"N += \"x\"", "Numerischer Parameter erwartet!"},
        {"N += A2", "Die Zuweisung eines Arrays an einen Skalar ist nicht sinnvoll!"},
        {"3 += 1", "Diese Zuweisung ist nicht möglich!"},
        {"A2 + EU", "Dieses Array ist nicht korrekt initialisiert!"},
    };
    ASSERT_EQ(Run({"VAR S, N, A2, EU", "S = \"s\"", "ASSIGN(A2, 1, 2)"}), 0) << host.LastError();
    // EU becomes an array variable whose array has an element type but was never given dimensions,
    // which is the state the last row needs.
    Var("EU").SetEmpty(kCmdArrayVar);
    Var("EU").array = new Arry(kArryDouble);
    for (const Case& c : cases) {
        // Clearing before each row ties LastError to this script and not to the previous one.
        host.Clear();
        EXPECT_EQ(host.Run(c.script), -1) << c.script;
        EXPECT_EQ(host.LastError(), c.message) << c.script;
    }
    // A shape mismatch is the array engine's error.
    EXPECT_EQ(Run({"VAR A3", "ASSIGN(A3, 1, 2, 3)", "A3 + A2"}), -2);
}

TEST_F(OperatorsTest, ArraysElementByElement) {
    // A and B run in opposite directions, so one pair of operands covers all three orderings: A is
    // smaller at the first element, equal at the second and larger at the third.
    ASSERT_EQ(Run({"VAR A, B, RES", "ASSIGN(A, 1, 2, 3)", "ASSIGN(B, 3, 2, 1)"}), 0);
    struct Case {
        const char* script;
        std::vector<double> values;
    };
    // Some rows by hand: 7 % A is 7 % 1, 7 % 2, 7 % 3 = 0, 1, 1; A ^ B is 1 ^ 3, 2 ^ 2, 3 ^ 1 = 2,
    // 0, 2; (A - 1) && (B - 1) pairs 0 with 2, 1 with 1 and 2 with 0, so only the middle one is
    // true.
    const Case cases[] = {
        {"RES = A + B", {4, 4, 4}},
        {"RES = 10 - A", {9, 8, 7}},
        {"RES = A - 10", {-9, -8, -7}},
        {"RES = 6 / A", {6, 3, 2}},
        {"RES = A / 2", {0.5, 1, 1.5}},
        {"RES = A ** 2", {1, 4, 9}},
        {"RES = 2 ** A", {2, 4, 8}},
        {"RES = A ** B", {1, 4, 3}},
        {"RES = -A", {-1, -2, -3}},
        {"RES = A % 0", {0, 0, 0}},
        {"RES = A % 2", {1, 0, 1}},
        {"RES = 7 % A", {0, 1, 1}},
        {"RES = B % A", {0, 0, 1}},
        {"RES = A & 2", {0, 2, 2}},
        {"RES = 1 | A", {1, 3, 3}},
        {"RES = A ^ B", {2, 0, 2}},
        {"RES = ~A", {-2, -3, -4}},
        {"RES = !(A - 2)", {0, 1, 0}},
        {"RES = (A - 2) && 1", {1, 0, 1}},
        {"RES = 0 || (A - 1)", {0, 1, 1}},
        {"RES = (A - 1) && (B - 1)", {0, 1, 0}},
        {"RES = A == B", {0, 1, 0}},
        {"RES = A != 2", {1, 0, 1}},
        {"RES = A < B", {1, 0, 0}},
        {"RES = A >= B", {0, 1, 1}},
        // A scalar on the left mirrors the relation: 2 > A equals A < 2.
        {"RES = 2 > A", {1, 0, 0}},
        {"RES = A < 2", {1, 0, 0}},
        {"RES = 2 >= A", {1, 1, 0}},
        {"RES = 2 <= A", {0, 1, 1}},
        {"RES = 2 < A", {0, 0, 1}},
        {"RES = 2 == A", {0, 1, 0}},
    };
    for (const Case& c : cases) {
        host.Clear();
        ASSERT_EQ(host.Run(c.script), 0) << c.script << ": " << host.LastError();
        EXPECT_EQ(Values("RES"), c.values) << c.script;
        // Relations, logical and bit operators on these double arrays also answer with a double
        // array, not an integer one.
        EXPECT_EQ(Var("RES").array->Type(), kArryDouble) << c.script;
    }
    // The operands are left as they were.
    EXPECT_EQ(Values("A"), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values("B"), (std::vector<double>{3, 2, 1}));
}

// The element loops against a reference computed here from the rules (round as
// floor(x + 0.5) clamped to 32 bits, NaN as the most negative value), over values
// at the rounding and range edges, with the operands as variables, as private
// temporaries on either side (which the operators change in place) and as an
// integer array.
TEST_F(OperatorsTest, ElementLoopsFollowTheRulesAtTheEdges) {
    const double inf = INFINITY;
    // The large values sit on both sides of the clamp. 2147483647.4 plus 0.5 floors to the largest
    // 32-bit value, 2147483647.6 floors to one more and is clamped; -2147483648.4 still floors to
    // the smallest value, -2147483648.6 goes below it. Near zero, 0.5 rounds to 1, -0.5 to 0 and
    // -1.5 to -1.
    const std::vector<double> a = {
        0,      0.5, -0.5,         1.5,          -1.5,         2.4999999,     7.6,           -7.6,
        3.0,    -3,  2147483646.5, 2147483647.4, 2147483647.6, -2147483648.4, -2147483648.6, 1e300,
        -1e300, NAN, inf,          -inf};
    std::vector<double> b(a.rbegin(), a.rend());
    // B is A reversed, whose own zero would only face -inf at the last index. This extra zero
    // faces 1.5, so a finite value is also divided by zero and taken modulo zero.
    b[3] = 0;
    ASSERT_EQ(Run({"VAR A, B, IA, RES"}), 0);
    SetArray("A", kArryDouble, a);
    SetArray("B", kArryDouble, b);
    // Same length as A, so both can be combined element by element; the values run from -300 to
    // 403 in steps of 37 and cover both signs.
    std::vector<double> ia(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        ia[i] = double(int32_t(i * 37) - 300);
    SetArray("IA", kArryInt32, ia);
    // NaN and out-of-range values are sorted out before the cast, since converting such a double
    // to int32_t is undefined in C++.
    auto round = [](double x) -> int32_t {
        const double y = std::floor(x + 0.5);
        if (std::isnan(y) || y < -2147483648.0) return INT32_MIN;
        if (y > 2147483647.0) return INT32_MAX;
        return int32_t(y);
    };
    // The zero divisor is tested first, and the remainder is taken in 64 bits because INT32_MIN %
    // -1 overflows in 32.
    auto rem = [](int32_t x, int32_t y) { return y == 0 ? 0.0 : double(int64_t(x) % int64_t(y)); };
    auto truth = [](double x) { return x != 0; };
    struct Case {
        const char* script;
        std::function<double(double, double, double)> expected; // (a, b, ia)
    };
    // "+ 0" and "* 1" keep the numbers but turn a variable into a temporary. The same operator can
    // thus be compared with variables and with temporaries on the left, the right or both sides.
    const Case cases[] = {
        {"RES = A % 3", [&](double x, double, double) { return rem(round(x), 3); }},
        {"RES = 7 % A", [&](double x, double, double) { return rem(7, round(x)); }},
        {"RES = A % B", [&](double x, double y, double) { return rem(round(x), round(y)); }},
        {"RES = (A + 0) % B",
         [&](double x, double y, double) { return rem(round(x + 0), round(y)); }},
        {"RES = 5 | (A * 1)", [&](double x, double, double) { return double(5 | round(x * 1)); }},
        {"RES = (A * 1) & (B * 1)",
         [&](double x, double y, double) { return double(round(x) & round(y)); }},
        {"RES = A ^ (B * 1)",
         [&](double x, double y, double) { return double(round(x) ^ round(y)); }},
        {"RES = (A % 7 | 1) && B",
         [&](double x, double y, double) {
             // The "| 1" sets the lowest bit, so the left side is never zero and the result
             // follows B alone.
             return double(truth(double(int32_t(rem(round(x), 7)) | 1)) && truth(y));
         }},
        {"RES = (A * 1) && 0.5", [&](double x, double, double) { return double(truth(x)); }},
        {"RES = 0 || (B * 1)", [&](double, double y, double) { return double(truth(y)); }},
        {"RES = A || B", [&](double x, double y, double) { return double(truth(x) || truth(y)); }},
        {"RES = IA % 7", [&](double, double, double z) { return rem(round(z), 7); }},
        {"RES = IA & A", [&](double x, double, double z) { return double(round(z) & round(x)); }},
        {"RES = A * 2 + B", [](double x, double y, double) { return x * 2 + y; }},
        {"RES = 2 - A", [](double x, double, double) { return 2 - x; }},
        {"RES = 3 / (A * 1)", [](double x, double, double) { return 3 / x; }},
        {"RES = A / B - A", [](double x, double y, double) { return x / y - x; }},
        {"RES = IA * 2 + A", [](double x, double, double z) { return z * 2 + x; }},
        {"RES = A - IA", [](double x, double, double z) { return x - z; }},
    };
    for (const Case& c : cases) {
        host.Clear();
        ASSERT_EQ(host.Run(c.script), 0) << c.script << ": " << host.LastError();
        const std::vector<double> got = Values("RES");
        // The length must match before got is indexed below.
        ASSERT_EQ(got.size(), a.size()) << c.script;
        for (size_t i = 0; i < a.size(); ++i) {
            const double want = c.expected(a[i], b[i], ia[i]);
            // NaN equals nothing, itself included, so it needs its own check. It does occur: in A
            // / B - A the element inf gives inf / 0.5 - inf.
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got[i])) << c.script << " at " << i;
            } else {
                EXPECT_EQ(got[i], want) << c.script << " at " << i;
            }
        }
    }
    // The variables are left as they were (bit for bit: A holds a NaN).
    const std::vector<double> after = Values("A");
    // An equal length keeps memcmp within both buffers.
    ASSERT_EQ(after.size(), a.size());
    EXPECT_EQ(std::memcmp(after.data(), a.data(), a.size() * sizeof(double)), 0);
}

TEST_F(OperatorsTest, NanElements) {
    // Both operands are the same variable, yet the NaN element must compare unequal: the loop may
    // not take a shortcut for identical operands.
    ASSERT_EQ(Run({"VAR A, RES", "ASSIGN(A, 1, +NAN)", "RES = A == A"}), 0) << host.LastError();
    EXPECT_EQ(Values("RES"), (std::vector<double>{1, 0}));
    ASSERT_EQ(Run({"RES = A != A"}), 0);
    EXPECT_EQ(Values("RES"), (std::vector<double>{0, 1}));
    ASSERT_EQ(Run({"RES = A && 1"}), 0);
    EXPECT_EQ(Values("RES"), (std::vector<double>{1, 1}));
    ASSERT_EQ(Run({"RES = !A"}), 0);
    EXPECT_EQ(Values("RES"), (std::vector<double>{0, 0}));
}

TEST_F(OperatorsTest, CompoundAssignments) {
    ASSERT_EQ(Run({"VAR NV, A1, A2, IA, RES", "NV = 2"}), 0);
    SetArray("A1", kArryDouble, {5});
    SetArray("A2", kArryDouble, {1, 2});
    // Step by step: 2 + 5 = 7, 7 * 2 = 14, 14 - 1 = 13, 13 / 2 = 6.5. A1 has a single element and
    // can therefore be added to a scalar.
    ASSERT_EQ(Run({"NV += A1", "NV *= 2", "NV -= 1", "NV /= 2"}), 0) << host.LastError();
    EXPECT_EQ(Var("NV").number, 6.5);
    // Arrays change in place; the result is the changed value.
    ASSERT_EQ(Run({"RES = (A2 += 1)"}), 0) << host.LastError();
    EXPECT_EQ(Values("A2"), (std::vector<double>{2, 3}));
    EXPECT_EQ(Values("RES"), (std::vector<double>{2, 3}));
    // Target and source are the same array, and each element must still be multiplied by its own
    // old value: 2 * 2 and 3 * 3.
    ASSERT_EQ(Run({"A2 *= A2"}), 0);
    EXPECT_EQ(Values("A2"), (std::vector<double>{4, 9}));
    // An element reference.
    ASSERT_EQ(Run({"A2[1] -= 8"}), 0) << host.LastError();
    EXPECT_EQ(Values("A2"), (std::vector<double>{4, 1}));
    // An integer array keeps its element type; the scalar takes part as an integer.
    SetArray("IA", kArryInt32, {1, 2});
    // 2.7 counts as 2, giving 3 and 4; rounding it to 3 would give 4 and 5.
    ASSERT_EQ(Run({"IA += 2.7"}), 0) << host.LastError();
    EXPECT_EQ(Var("IA").array->Type(), kArryInt32);
    EXPECT_EQ(Values("IA"), (std::vector<double>{3, 4}));
    // A view of a variable is writable and changes the variable.
    SetArray("A2", kArryDouble, {1, 2, 3});
    ASSERT_EQ(Run({"A2[] += 1"}), 0) << host.LastError();
    EXPECT_EQ(Values("A2"), (std::vector<double>{2, 3, 4}));
}

TEST_F(OperatorsTest, TemporariesAreReleased) {
    ASSERT_EQ(Run({"VAR A, RES", "ASSIGN(A, 1, 2, 3)"}), 0);
    // A chain of operators on arrays leaves no temporary behind in the context.
    DataSetAccess* none = nullptr;
    // The test supplies its own context so that TempCount can still be read after the script has
    // finished.
    CmdContext context(none, "");
    // Declared after the context, so it is destroyed before the context it points to.
    CmdContextScope scope(&context);
    context.SetHost(RecordingHost::Callback, &host);
    ASSERT_EQ(ExecuteCommandText("RES = ((A + 1) * 2 - A % 2 > 3) && !(A == 2) | 0", nullptr,
                                 RecordingHost::Callback, &host, true),
              0)
        << host.LastError();
    // By hand for A = 1, 2, 3: (A + 1) * 2 - A % 2 is 3, 6, 7, and "> 3" gives 0, 1, 1. The right
    // side, !(A == 2) | 0, is 1, 0, 1, so only the last element is true in both.
    EXPECT_EQ(Values("RES"), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(context.TempCount(), 0);
}

} // namespace
