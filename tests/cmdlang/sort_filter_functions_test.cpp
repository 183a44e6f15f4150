// The sorting, reversing, smoothing and kernel-filter built-ins run as statements:
// values read back from the variables, companion arrays changed in place, the
// window rules at the array ends and the failure texts.
#include "fake_data_sets.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SortFilterFunctionsTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_EQ(Failure({"VAR A, B, CC, KK, RS"}), "");
    }
    // Assigning to an array variable keeps its shape: every case starts from
    // released variables.
    static void Fresh() {
        for (const char* name : {"A", "B", "CC", "KK", "RS"})
            Var(name).ReleaseVariable();
    }
    // Runs the statements (each must succeed), then compares the named variables'
    // values, "name=values;..." for every name in `names`.
    void Expect(const std::vector<const char*>& texts, const std::vector<const char*>& names,
                const char* expected) {
        Fresh();
        ASSERT_EQ(Failure(texts), "") << texts.back();
        std::string got;
        for (const char* name : names)
            got += std::string(name) + "=" + Values(name) + ";";
        EXPECT_EQ(got, expected) << texts.back();
    }
};

TEST_F(SortFilterFunctionsTest, SortsAndCompanions) {
    struct Case {
        std::vector<const char*> texts;
        std::vector<const char*> names;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{"A = VECTOR(3, 1, 2)", "B = VECTOR(30, 10, 20)", "A.SORT(B)"},
         {"A", "B"},
         "A=1,2,3;B=10,20,30;"},
        {{"A = VECTOR(3, 1, 2)", "A.SORTREV()"}, {"A"}, "A=3,2,1;"},
        {{"A = VECTOR(3, 1, 2)", "B = VECTOR(30, 10, 20)", "CC = VECTOR(7, 8, 9)",
          "A.SORTREV(B, CC)"},
         {"A", "B", "CC"},
         "A=3,2,1;B=30,20,10;CC=7,9,8;"},
        // The value of the object-notation call is the sorted object.
        {{"A = VECTOR(2, 1)", "RS = A.SORT()"}, {"RS"}, "RS=1,2;"},
        {{"RS = SORTIDX(VECTOR(3, 1, 2))"}, {"RS"}, "RS=1,2,0;"},
        {{"RS = SORTIDX(VECTOR(3, 1, 2), 0)"}, {"RS"}, "RS=0,2,1;"},
        {{"RS = SORTED(VECTOR(3, 1, 2), 0)"}, {"RS"}, "RS=3,2,1;"},
        // The argument of SORTED stays as it was.
        {{"A = VECTOR(3, 1, 2)", "RS = SORTED(A)"}, {"RS", "A"}, "RS=1,2,3;A=3,1,2;"},
        // Rows (dim 0) or columns (dim 1) of a matrix follow the key.
        {{"A = VECTOR(2, 1)", "B = REDIM(VECTOR(1, 2, 3, 4), 2, 2)", "A.SORT(B, 0)"},
         {"A", "B"},
         "A=1,2;B=3,4,1,2;"},
        {{"A = VECTOR(2, 1)", "B = REDIM(VECTOR(1, 2, 3, 4), 2, 2)", "A.SORT(B, 1)"},
         {"A", "B"},
         "A=1,2;B=2,1,4,3;"},
        // A grid: rows of Z follow X, then its columns follow Y.
        {{"A = VECTOR(2, 1)", "B = VECTOR(20, 10, 30)",
          "CC = REDIM(VECTOR(1, 2, 3, 4, 5, 6), 2, 3)", "A.SORT(B, CC)"},
         {"A", "B", "CC"},
         "A=1,2;B=10,20,30;CC=5,4,6,2,1,3;"},
        {{"A = VECTOR(10, 20, 30)", "A.SORTBYINDEX(VECTOR(2, 0, 1))"}, {"A"}, "A=30,10,20;"},
        // Indices are rounded and held to the valid range.
        {{"A = VECTOR(10, 20, 30)", "A.SORTBYINDEX(VECTOR(1.6, -5, 7))"}, {"A"}, "A=30,10,30;"},
        {{"A = REDIM(VECTOR(1, 2, 3, 4, 5, 6), 2, 3)", "A.SORTBYINDEX(VECTOR(2, 0, 1), 1)"},
         {"A"},
         "A=3,1,2,6,4,5;"},
    };
    for (const Case& c : cases)
        Expect(c.texts, c.names, c.expected);
}

// Reordering through a view (SUB, SLICE of a referenced array) moves only the
// view's elements; the rest of the shared block stays, as with REV.
TEST_F(SortFilterFunctionsTest, ReorderingAViewKeepsTheRestOfTheBlock) {
    // B is 3 x 4, listed row by row: 1,4,7,10 / 2,5,8,11 / 3,6,9,12.
    const char* matrix = "B = MATRIX(3, VECTOR(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12))";
    Expect(
        {matrix, "A = 0", "A.REFER(B)", "A.SUB(1, 1, 1, 1)", "A.SORTBYINDEX(VECTOR(2, 1, 0), 0)"},
        {"B", "A"}, "B=1,6,7,10,2,5,8,11,3,4,9,12;A=6,5,4;");
    Expect({matrix, "A = 0", "A.REFER(B)", "A.SUB(1, 2, 1, 0)",
            "A.SORTBYINDEX(VECTOR(1, 0, 2, 3), 1)"},
           {"B"}, "B=1,4,7,10,5,2,8,11,6,3,9,12;");
    Expect({"B = VECTOR(1, 2, 3, 4, 5, 6)", "A = 0", "A.REFER(B)", "A.SUB(1, 3)",
            "A.SORTBYINDEX(VECTOR(2, 1, 0))"},
           {"B", "A"}, "B=1,4,3,2,5,6;A=4,3,2;");
    // A slice of a three-dimensional array, reordered and reversed alike.
    const char* cube = "KK = REDIM(VECTOR(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), 2, 3, 2)";
    for (const char* reorder : {"RS.SORTBYINDEX(VECTOR(2, 1, 0), 1)", "RS.REV(1)"})
        Expect({cube, "RS = 0", "RS.REFER(KK)", "RS.SLICE(2, 1)", reorder}, {"KK", "RS"},
               "KK=1,6,3,4,5,2,7,12,9,10,11,8;RS=6,4,2,12,10,8;");
    // The matrix of SORT: the columns 0 to 2 of a 3 x 4 matrix follow the key.
    Expect({"CC = VECTOR(3, 2, 1)", "KK = MATRIX(3, VECTOR(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12))",
            "RS = 0", "RS.REFER(KK)", "RS.SUB(0, 3, 1, 1)", "CC.SORT(RS, 0)"},
           {"KK", "CC"}, "KK=3,6,9,10,2,5,8,11,1,4,7,12;CC=1,2,3;");
}

TEST_F(SortFilterFunctionsTest, Reverses) {
    Expect({"RS = REV(REDIM(VECTOR(1, 2, 3, 4, 5, 6), 2, 3), 1)"}, {"RS"}, "RS=3,2,1,6,5,4;");
    Expect({"RS = REV(REDIM(VECTOR(1, 2, 3, 4, 5, 6), 2, 3))"}, {"RS"}, "RS=4,5,6,1,2,3;");
    Expect({"A = VECTOR(1, 2, 3)", "RS = REV(A)"}, {"RS", "A"}, "RS=3,2,1;A=1,2,3;");
    Expect({"A = VECTOR(1, 2, 3)", "A.REV()"}, {"A"}, "A=3,2,1;");
}

TEST_F(SortFilterFunctionsTest, SmoothsByWindow) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // The window shrinks at the ends: the end points keep their values.
        {"RS = MEAN(VECTOR(1, 2, 3, 10), 1)", "1,2,5,10"},
        {"RS = MEDIAN(VECTOR(1, 9, 2, 8, 3), 1)", "1,2,8,3,3"},
        // The half width is at least 1, so n = 0 still averages three values.
        {"RS = MEAN(VECTOR(1, 2, 3, 10), 0)", "1,2,5,10"},
        // A line is reproduced by a local first-order polynomial.
        {"RS = MEDIAN(VECTOR(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 1, 1)", "1,2,3,4,5,6,7,8,9,10"},
        // Two dimensions: a spike lies once in every edge-replicated 3 x 3 window.
        {"RS = MEAN(REDIM(VECTOR(0, 0, 0, 0, 9, 0, 0, 0, 0), 3, 3), 1)", "1,1,1,1,1,1,1,1,1"},
        {"RS = MEDIAN(REDIM(VECTOR(0, 0, 0, 0, 9, 0, 0, 0, 0), 3, 3), 1)", "0,0,0,0,0,0,0,0,0"},
        // Three dimensions: a cube kernel of weight 1/27, and the median.
        {"RS = MEAN(REDIM(CATENATE(CATENATE(VECTOR(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 27),"
         " VECTOR(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)), 3, 3, 3), 1)",
         "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"},
        {"RS = MEDIAN(REDIM(CATENATE(CATENATE(VECTOR(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 27),"
         " VECTOR(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)), 3, 3, 3), 1)",
         "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"},
    };
    for (const Case& c : cases)
        Expect({c.text}, {"RS"}, (std::string("RS=") + c.expected + ";").c_str());
    // Object notation replaces the array itself.
    Expect({"A = VECTOR(1, 2, 3, 10)", "A.MEAN(1)"}, {"A"}, "A=1,2,5,10;");
}

TEST_F(SortFilterFunctionsTest, FiltersWithKernels) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // The kernel is not mirrored: weight 1 on the left neighbour shifts right.
        {"RS = FILTER(VECTOR(1, 2, 3, 4), VECTOR(1, 0, 0), 0)", "1,1,2,3"},
        {"RS = FILTER(VECTOR(1, 2, 3, 4), VECTOR(1, 1, 1), 3)", "1,1,2,3"},
        {"RS = FILTER(VECTOR(1, 2, 3, 4), VECTOR(1, 1, 1), 4)", "2,3,4,4"},
        {"RS = FILTER(VECTOR(1, 9, 2, 8), VECTOR(1, 1, 1), 2)", "1,2,8,8"},
        {"RS = FILTER(VECTOR(1, 2, 3, 4), VECTOR(1, 2, 1), 1)", "4,12,48,96"},
        {"KK = VECTOR(0, 0, 0, 0), RS = KK.FILTERWEIGHTS(0)", "0.25,0.25,0.25,0.25"},
        {"KK = VECTOR(0, 0, 0), RS = KK.FILTERWEIGHTS(2)", "0.106507,0.786986,0.106507"},
        {"KK = VECTOR(0, 0, 0, 0), RS = KK.FILTERWEIGHTS(1)",
         "0.166667,0.333333,0.333333,0.166667"},
    };
    for (const Case& c : cases)
        Expect({c.text}, {"RS"}, (std::string("RS=") + c.expected + ";").c_str());
    Expect({"A = VECTOR(1, 2, 3, 4)", "A.FILTER(VECTOR(1, 0, 0), 0)"}, {"A"}, "A=1,1,2,3;");
}

TEST_F(SortFilterFunctionsTest, CountsIntoBins) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // The maximum is enlarged a little, so 4 falls into the last bin.
        {"RS = DISTRIB(VECTOR(0, 1, 2, 3, 4), 1)", "1,1,1,1,1"},
        {"RS = HISTOGRAM(VECTOR(0, 1, 2, 3, 4), -2)", "3,2"},
        // [start, end, width]: outside values count only with flag 1.
        {"RS = DISTRIB(VECTOR(0, 1, 2, 3, 3.5, 4), VECTOR(0, 4, 1))", "1,1,1,1"},
        {"RS = DISTRIB(VECTOR(0, 1, 2, 3, 3.5, 4), VECTOR(0, 4, 1), , 1)", "1,1,1,3"},
        // Flag 2: three elements are an edge table; the last edge has its own entry.
        {"RS = DISTRIB(VECTOR(0, 1, 5, 9, 10, 11), VECTOR(0, 5, 10), , 2)", "2,2,1"},
        {"RS = DISTRIB(VECTOR(-1, 0, 1, 5, 9, 10, 11), VECTOR(0, 5, 10), , 3)", "3,2,2"},
        {"RS = DISTRIB(REDIM(VECTOR(0, 2, 4, 6), 2, 2), VECTOR(0, 3, 6, 9))", "2,1,1,0"},
        // Pairs: x bins by y bins; the y bins repeat the x interval when omitted.
        // Without flag 1 a position counts only when its ceiling is a bin, so the
        // inside of the last bin is not counted.
        {"RS = DISTRIB2D(VECTOR(0, 1, 1, 3), VECTOR(0, 0, 2, 3), VECTOR(0, 4, 2))", "2,1,0,0"},
        {"RS = HISTOGRAM2D(VECTOR(0, 1, 5), VECTOR(0, 3, 1), VECTOR(0, 4, 2), VECTOR(0, 4, 4))",
         "1,0"},
        {"RS = DISTRIB2D(VECTOR(0, 1, 5), VECTOR(0, 3, 1), VECTOR(0, 4, 2), VECTOR(0, 4, 4), , 1)",
         "2,1"},
        // NaN is never counted.
        {"RS = DISTRIB(VECTOR(0, +NAN, 2), VECTOR(0, 4, 2), , 1)", "1,1"},
    };
    for (const Case& c : cases)
        Expect({c.text}, {"RS"}, (std::string("RS=") + c.expected + ";").c_str());

    FakeChain chain(1);
    host.Clear();
    ASSERT_EQ(
        host.Run("?DS(1).DISTRIB(VECTOR(0, 1, 2, 3, 3.5, 4), VECTOR(0, 4, 1))", &chain.Access()), 0)
        << host.LastError();
    EXPECT_EQ(host.Printed(), "4");
    EXPECT_TRUE(chain.Changed(0));
    ASSERT_EQ(host.Run("A = X1, B = Y1", &chain.Access()), 0) << host.LastError();
    EXPECT_EQ(Values("A"), "0,1,2,3");
    EXPECT_EQ(Values("B"), "1,1,1,1");

    host.Clear();
    ASSERT_EQ(host.Run("?DS(1).DISTRIB2D(VECTOR(0, 1, 5), VECTOR(0, 3, 1), VECTOR(0, 4, 2), "
                       "VECTOR(0, 4, 4), , 1)",
                       &chain.Access()),
              0)
        << host.LastError();
    EXPECT_EQ(host.Printed(), "2");
    ASSERT_EQ(host.Run("A = X1, B = Y1, CC = Z1", &chain.Access()), 0) << host.LastError();
    EXPECT_EQ(Values("A"), "0,2");
    EXPECT_EQ(Values("B"), "0");
    EXPECT_EQ(Values("CC"), "2,1");
}

TEST_F(SortFilterFunctionsTest, MapsByAffineTransformation) {
    // Parameters of the identity with flag 2: the matrix is stored and flag 8 set.
    // (The zeros of the stored matrix may be negative zeros: + 0 shows them as 0.)
    Fresh();
    EXPECT_EQ(
        Print(
            {"B = VECTOR(0, 2, 0, 0, 1, 1, 0, 0)",
             "?MAP(B), ?B[1], ?B[2], ?B[3] + 0, ?B[4] + 0, ?B[5], ?B[6] + 0, ?B[7] + 0, ?MAP(B)"}),
        "1|10|1|0|0|1|0|0|0");
    Expect({"B = VECTOR(0, 2, 0, 0, 1, 1, 0, 0)", "A = VECTOR(3, 4, 5, 6)", "RS = MAP(A, B)"},
           {"A"}, "A=3,4,5,6;");
    EXPECT_EQ(Print({"B = VECTOR(0, 2, 0, 0, 1, 1, 0, 0)", "A = VECTOR(3, 4, 5, 6)", "?MAP(A, B)"}),
              "2");
    // With m[1] = 0 nothing is mapped.
    EXPECT_EQ(
        Print({"B = VECTOR(0, 0, 5, 5, 2, 2, 1, 0)", "A = VECTOR(3, 4)", "?MAP(A, B), ?A[0]"}),
        "0|3");
    // Forward: shift by the origin, then scale.
    EXPECT_EQ(Print({"B = VECTOR(0, 1, 1, 2, 2, 3, 0, 0)", "A = VECTOR(3, 4)",
                     "?MAP(A, B), ?A[0], ?A[1]"}),
              "1|4|6");
    // Inverse: scale down, then shift.
    EXPECT_EQ(Print({"B = VECTOR(0, 5, 1, 2, 2, 4, 0, 0)", "A = VECTOR(4, 8)",
                     "?MAP(A, B), ?A[0], ?A[1]"}),
              "1|3|4");
    // Three reference pairs: scale 0.5 and a quarter turn about (10, 20); the
    // inverse direction takes the sources onto their targets.
    Expect({"B = VECTOR(0, 4, 0, 0, 0, 0, 0, 3, 10, 22, 1, 0, 8, 20, 0, 1, 10, 20, 0, 0)",
            "A = VECTOR(1, 0, 0, 1, 2, 2)", "MAP(A, B)"},
           {"A"}, "A=10,22,8,20,6,24;");
    EXPECT_EQ(Print({"?B[1], ?B[2], ?B[3], ?B[4], ?B[5], ?B[6] * 2 / PI"}), "5|10|20|0.5|0.5|1");
    // One pair: a pure shift; x and y as two arrays.
    Expect({"B = VECTOR(0, 4, 0, 0, 0, 0, 0, 1, 5, 7, 1, 1)", "A = VECTOR(0, 1)",
            "CC = VECTOR(0, 2)", "MAP(A, CC, B)"},
           {"A", "CC"}, "A=4,5;CC=6,8;");
    // Numbers in variables are changed in place.
    EXPECT_EQ(Print({"VAR PP = 1, QQ = 2", "B = VECTOR(0, 4, 0, 0, 0, 0, 0, 1, 5, 7, 1, 1)",
                     "MAP(PP, QQ, B), ?PP, ?QQ"}),
              "5|8");
    // A data set's X and Y, in object notation.
    FakeChain chain(1);
    chain.Fill(0, 0, 3, 0);
    chain.Fill(0, 1, 3, 10);
    host.Clear();
    ASSERT_EQ(host.Run("?DS(1).MAP(VECTOR(0, 4, 0, 0, 0, 0, 0, 1, 5, 7, 1, 1)), A = X1, B = Y1",
                       &chain.Access()),
              0)
        << host.LastError();
    EXPECT_EQ(host.Printed(), "3");
    EXPECT_TRUE(chain.Changed(0));
    EXPECT_EQ(Values("A"), "4,5,6");
    EXPECT_EQ(Values("B"), "16,17,18");
    // The forward direction of the solved parameters undoes the inverse.
    Expect({"B = VECTOR(0, 0, 0, 0, 0, 0, 0, 3, 10, 22, 1, 0, 8, 20, 0, 1, 10, 20, 0, 0)",
            "A = VECTOR(10, 22, 8, 20)", "MAP(A, B)"},
           {"A"}, "A=1,0,0,1;");
}

TEST_F(SortFilterFunctionsTest, Failures) {
    struct Case {
        std::vector<const char*> texts;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"A = REDIM(VECTOR(1, 2, 3, 4), 2, 2)", "A.SORT()"}, "Ungeeignet dimensioniertes Array!"},
        {{"A = VECTOR(1, 2)", "A.SORT(REDIM(VECTOR(1, 2, 3, 4), 2, 2))"},
         "Ungeeignet dimensioniertes Array!"},
        {{"A = VECTOR(1, 2)",
          "A.SORT(VECTOR(1, 2), REDIM(VECTOR(1, 2, 3, 4, 5, 6, 7, 8), 2, 2, 2))"},
         "Ungeeignet dimensioniertes Array!"},
        {{"A = VECTOR(1, 2)", "A.SORT(REDIM(VECTOR(1, 2, 3, 4), 2, 2), 2)"},
         "Ungültige Dimensionsangabe!"},
        {{"A = VECTOR(1, 2)", "A.SORT(A, A, A, A)"}, "Zu viele Parameter!"},
        {{"RS = SORTED(REDIM(VECTOR(1, 2, 3, 4), 2, 2))"},
         "Diese Funktion benötigt ein eindimensionales Array als Parameter!"},
        {{"A = REDIM(VECTOR(1, 2, 3, 4, 5, 6, 7, 8), 2, 2, 2)", "A.SORTBYINDEX(VECTOR(0, 1))"},
         "Nur 1D- oder 2D  Felder können sortiert werden!"},
        {{"A = VECTOR(1, 2, 3)", "A.SORTBYINDEX(VECTOR(0, 1))"},
         "Nur passende Indexfelder sind erlaubt!"},
        {{"A = VECTOR(1, 2, 3)", "A.SORTBYINDEX(VECTOR(0, 1, 2), 1)"},
         "Ungültige Dimensionsangabe!"},
        {{"RS = REV(VECTOR(1, 2), 1)"}, "Ungültige Dimensionsangabe!"},
        {{"RS = REV(5)"}, "Diese Funktion benötigt ein Array als Parameter!"},
        {{"RS = MEAN(REDIM(VECTOR(1, 2, 3, 4), 2, 2), 1, 1)"},
         "Basislinien-Polynome stehen nur für 1D-Felder zur Verfügnung!"},
        {{"RS = MEDIAN(REDIM(VECTOR(1, 2, 3, 4), 2, 2), 1, 0, 1)"},
         "Basislinien-Polynome stehen nur für 1D-Felder zur Verfügnung!"},
        {{"RS = MEAN(VECTOR(1, 2, 3, 4), 1, 1, 0, VECTOR(1, 2))"},
         "X und Y müssen dieselbe Form haben!"},
        {{"RS = MEAN(REDIM(VECTOR(1, 2, 3, 4, 5, 6, 7, 8), 2, 2, 2), 1)"},
         "Die Filtermatrix ist breiter als das Datenfeld!"},
        {{"RS = FILTER(VECTOR(1, 2), VECTOR(1, 1, 1), 0)"},
         "Die Filtermatrix ist breiter als das Datenfeld!"},
        {{"RS = FILTER(VECTOR(1, 2), REDIM(VECTOR(1, 1, 1, 1), 2, 2), 0)"},
         "Daten- und Filterarray müssen dieselbe Dimensionalität haben!"},
        {{"KK = VECTOR(1, 2)", "KK.FILTERWEIGHTS(5)"}, "Ungültiger Typparameter!"},
        {{"RS = DISTRIB(VECTOR(0, 0), 1)"}, "Ungültige Intervall-Angabe!"},
        {{"B = VECTOR(0, 0, 0, 0, 0, 0, 0, 3, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3)", "MAP(B)"},
         "Division durch 0: neue Punkte angeben!"},
        {{"B = VECTOR(0, 1, 0, 0, 1, 1, 0, 0)", "MAP(VECTOR(1, 2), VECTOR(1, 2, 3), B)"},
         "Arrayformen müssen übereinstimmen!"},
        {{"B = VECTOR(0, 1, 0, 0, 1, 1, 0, 0)", "MAP(1, \"s\", B)"}, "Ungeeigneter Parameter-Typ"},
        {{"RS = DISTRIB2D(VECTOR(0, 1), VECTOR(0), 1)"},
         "Die Datenfelder müssen die gleiche Elementezahl haben."},
        {{"RS = DISTRIB2D(VECTOR(0, 1), VECTOR(0, 1), 1, 1, , , 1)"}, "Zu viele Parameter!"},
        {{"RS = DISTRIB(VECTOR(0, 1), VECTOR(1, 1, 1))"}, "Ungültige Intervall-Angabe!"},
        {{"RS = DISTRIB(VECTOR(0, 1), 1, 4)"}, "Ungültiger Farb-Index"},
        {{"RS = DISTRIB(VECTOR(0, 1), 1, , , 1)"}, "Zu viele Parameter!"},
        {{"KK = VECTOR(1, 2)", "KK.FILTERWEIGHTS(-1)"}, "Ungültiger Typparameter!"},
    };
    for (const Case& c : cases) {
        Fresh();
        EXPECT_EQ(Failure(c.texts), c.message) << c.texts.back();
    }
}

} // namespace
