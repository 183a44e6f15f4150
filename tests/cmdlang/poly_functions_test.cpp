// Polynomial, curve-difference, curve-sum and block-reduction built-ins run as
// statements: coefficients and values read back from variables, the in-place
// changes of object-notation calls and the failure texts.
#include "core/arrays/arry.h"
#include "fake_data_sets.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PolyFunctionsTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_EQ(Failure({"VAR A, B, CC, RS"}), "");
    }
    // Assigning to an array variable keeps its shape: every case starts from
    // released variables.
    static void Fresh() {
        for (const char* name : {"A", "B", "CC", "RS"})
            Var(name).ReleaseVariable();
    }
    static std::string Shape(const char* name) {
        const Arry& a = *Var(name).array;
        std::string out;
        for (int32_t d = 0; d < a.NumDims(); ++d)
            out += (d ? "x" : "") + std::to_string(a.DimSize(d));
        return out;
    }
    // Runs the statements (each must succeed), then gives "name=values;..." for the
    // named variables.
    std::string Run2(const std::vector<const char*>& texts, const std::vector<const char*>& names) {
        Fresh();
        const std::string failure = Failure(texts);
        if (!failure.empty()) return "failed: " + failure;
        std::string got;
        for (const char* name : names)
            got += std::string(name) + "=" + Values(name) + ";";
        return got;
    }
};

TEST_F(PolyFunctionsTest, CoefficientLists) {
    struct Case {
        std::vector<const char*> texts;
        std::vector<const char*> names;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{"RS = DIFFPOLY(VECTOR(1, 2, 3))"}, {"RS"}, "RS=2,6;"},
        {{"RS = INTPOLY(VECTOR(1, 2, 3))"}, {"RS"}, "RS=0,1,1,1;"},
        {{"A = VECTOR(1, 2, 3)", "RS = A.INTPOLY()"}, {"A", "RS"}, "A=0,1,1,1;RS=0,1,1,1;"},
        {{"A = VECTOR(1, 2, 3)", "A.DIFFPOLY()"}, {"A"}, "A=2,6;"},
        {{"RS = POLY(VECTOR(2), VECTOR(1, 2, 3))"}, {"RS"}, "RS=17;"},
        {{"RS = POLY(REDIM(VECTOR(0, 1, 2, 3), 2, 2), VECTOR(1, 1))"}, {"RS"}, "RS=1,2,3,4;"},
        // Four 2-D coefficients: degree 1 (1 + 2x + 3y), the fourth is ignored.
        {{"RS = POLY(VECTOR(1, 2), VECTOR(10, 20), VECTOR(1, 2, 3, 100))"},
         {"RS"},
         "RS=33,63,35,65;"},
        {{"RS = FITPOLY(VECTOR(0, 1, 2, 3), VECTOR(1, 3, 5, 7), 1)"}, {"RS"}, "RS=1,2;"},
        {{"RS = FITPOLY(VECTOR(0, 1, 2, 3), VECTOR(1, 4, 11, 22), 2.7)"}, {"RS"}, "RS=1,1,2;"},
        // z = 1 + 2x + 3y on a grid of len(x) rows and len(y) columns.
        {{"RS = FITPOLY(VECTOR(0, 1, 2), VECTOR(0, 1, 2), REDIM(VECTOR(1, 4, 7, 3, 6, 9, 5, 8, "
          "11), 3, 3), 1)"},
         {"RS"},
         "RS=1,2,3;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run2(c.texts, c.names), c.expected) << c.texts.back();
}

TEST_F(PolyFunctionsTest, DifferencesAndSums) {
    struct Case {
        std::vector<const char*> texts;
        std::vector<const char*> names;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // With x the value is the interval midpoints; x itself stays.
        {{"A = VECTOR(0, 1, 4, 9)", "B = VECTOR(0, 1, 2, 3)", "RS = A.DIFF(B)"},
         {"A", "RS", "B"},
         "A=1,3,5;RS=0.5,1.5,2.5;B=0,1,2,3;"},
        {{"A = VECTOR(0, 1, 4, 9)", "RS = A.DIFF()"}, {"A", "RS"}, "A=1,3,5;RS=1,3,5;"},
        {{"A = VECTOR(0, 2, 8)", "B = VECTOR(0, 2, 4)", "A.DIFF(B)"}, {"A"}, "A=1,3;"},
        {{"A = VECTOR(0, 1, 4, 9)", "B = VECTOR(0, 1, 2, 3)", "A.DIFF(B, 0, 1)"},
         {"A"},
         "A=1,2,4,5;"},
        {{"A = VECTOR(1, 1, 1)", "A.INT()"}, {"A"}, "A=0,1,2;"},
        {{"A = VECTOR(1, 2, 4, 5)", "B = VECTOR(0, 1, 2, 3)", "A.INT(B, 0, 1)"},
         {"A"},
         "A=0,1,4,9;"},
        {{"A = VECTOR(1, 3)", "B = VECTOR(0, 2)", "A.INT(B)"}, {"A"}, "A=0,4;"},
        // DIFF then INT with mode 1 gives back the curve minus its first value.
        {{"A = VECTOR(5, 6, 9, 14)", "B = VECTOR(0, 1, 3, 4)", "A.DIFF(B, 0, 1)", "A.INT(B, , 1)"},
         {"A"},
         "A=0,1,4,9;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run2(c.texts, c.names), c.expected) << c.texts.back();
}

TEST_F(PolyFunctionsTest, ShrinksByBlocks) {
    std::string zeros = "A = REDIM(VECTOR(0";
    for (int i = 1; i < 35; ++i)
        zeros += ", 0";
    zeros += "), 5, 7)";
    EXPECT_EQ(Run2({zeros.c_str(), "A.FILL(1, 35)", "A.SHRINK(2)"}, {"A"}), "A=5,7,9,19,21,23;");
    EXPECT_EQ(Shape("A"), "2x3");
    // A factor above the smaller size is cut to it.
    EXPECT_EQ(Run2({zeros.c_str(), "A.FILL(1, 35)", "A.SHRINK(9)"}, {"A"}), "A=17;");
    EXPECT_EQ(Run2({"A = REDIM(VECTOR(1, 2, 3, 4), 2, 2)", "A.SHRINK(1)"}, {"A"}), "A=1,2,3,4;");
    EXPECT_EQ(Run2({"A = VECTOR(1, 2, 3, 4)", "A.SHRINK(2)"}, {"A"}), "A=1,2,3,4;");
    // The maximum passes over NaN; a block of only NaN keeps the lowest double.
    EXPECT_EQ(Run2({"A = REDIM(VECTOR(1, +NAN, +NAN, +NAN, +NAN, 2, +NAN, +NAN), 2, 4)",
                    "A.SHRINK(2, 1)"},
                   {"A"}),
              "A=2,-1.79769e+308;");
    EXPECT_EQ(Run2({"A = REDIM(VECTOR(1, 2, 3, 4, 5, 6, 7, 8), 2, 4)", "A.SHRINK(2, 1)"}, {"A"}),
              "A=6,8;");
}

TEST_F(PolyFunctionsTest, JoinsCurvesAtCommonAbscissae) {
    struct Case {
        std::vector<const char*> texts;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{"A = VECTOR(1, 2, 3)", "B = VECTOR(10, 20, 30)",
          "RS = JOIN(A, B, VECTOR(2.05, 5), VECTOR(7, 8), 0.1)"},
         "RS=1;A=20;B=7;"},
        {{"A = VECTOR(1, 2, 3)", "B = VECTOR(10, 20, 30)",
          "RS = JOIN(A, B, VECTOR(2.05, 5), VECTOR(7, 8), 0.01)"},
         "RS=0;A=-;B=-;"},
        // x1 is sorted first (NaN goes last); without y2 the index of x2 is taken.
        {{"A = VECTOR(3, +NAN, 1)", "B = VECTOR(30, 99, 10)",
          "RS = JOIN(A, B, VECTOR(3, 1, 7), , 0)"},
         "RS=2;A=30,10;B=0,1;"},
        // A negative tolerance counts in index units.
        {{"A = VECTOR(0, 10, 20)", "B = VECTOR(1, 2, 3)",
          "RS = JOIN(A, B, VECTOR(4, 9, 21, 25), , -0.2)"},
         "RS=2;A=2,3;B=1,2;"},
    };
    for (const Case& c : cases) {
        Fresh();
        ASSERT_EQ(Failure(c.texts), "") << c.texts.back();
        EXPECT_EQ("RS=" + Print("?RS") + ";A=" + Values("A") + ";B=" + Values("B") + ";",
                  c.expected)
            << c.texts.back();
    }
}

TEST_F(PolyFunctionsTest, JoinsDataSets) {
    FakeChain chain(2);
    chain.Fill(0, 0, 3, 1);
    chain.Fill(0, 1, 3, 10);
    chain.Fill(1, 0, 2, 2);
    chain.Fill(1, 1, 2, 7);
    host.Clear();
    ASSERT_EQ(host.Run("?DS(1).JOIN(DS(2), 0), A = X1, B = Y1", &chain.Access()), 0)
        << host.LastError();
    EXPECT_EQ(host.Printed(), "2");
    EXPECT_TRUE(chain.Changed(0));
    EXPECT_EQ(Values("A"), "11,12");
    EXPECT_EQ(Values("B"), "7,8");
    Fresh();
    EXPECT_NE(host.Run("A = VECTOR(1), B = VECTOR(1), JOIN(A, B, DS(2), 0, 1)", &chain.Access()),
              0);
    EXPECT_EQ(host.LastError(), "Zu viele Parameter!");
}

TEST_F(PolyFunctionsTest, Failures) {
    struct Case {
        std::vector<const char*> texts;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"RS = FITPOLY(VECTOR(1, 2), VECTOR(1, 2))"},
         "Polynomfits erwarten X-, Y-, ggf. Z-Feld und die Ordnung!"},
        {{"RS = POLY(VECTOR(1, 2))"},
         "Polynomberechnungen erwarten X-, ggf. Y- und das Koeffizientenfeld!"},
        {{"RS = FITPOLY(VECTOR(1, 2), VECTOR(1, 2), -1)"}, "LinFit: Keine Parameter anzupassen!"},
        {{"A = VECTOR(1, 2, 3)", "A.DIFF(VECTOR(1, 2))"},
         "Das X- und das Y-Feld müssen die gleiche Größe haben!"},
        {{"A = VECTOR(1, 2, 3)", "A.INT(, 1)"}, "Ungültige Dimensionsangabe!"},
        {{"A = VECTOR(1)", "A.DIFF()"},
         "Felder mit nur einem Element können nicht differenziert werden!"},
        {{"A = VECTOR(1)", "A.INT()"},
         "Felder mit nur einem Element können nicht integriert werden!"},
        {{"A = REDIM(VECTOR(1, 2, 3, 4), 2, 2)", "A.DIFF()"},
         "Diese Funktion benötigt ein eindimensionales Array als Parameter!"},
    };
    for (const Case& c : cases) {
        Fresh();
        EXPECT_EQ(Failure(c.texts), c.message) << c.texts.back();
    }
    // DIFF changes nothing when a check fails.
    Fresh();
    EXPECT_NE(Failure({"A = VECTOR(1, 2, 3)", "A.DIFF(VECTOR(1, 2))"}), "");
    EXPECT_EQ(Values("A"), "1,2,3");
}

} // namespace
