// The array-shaping built-ins run as statements against the recording host:
// results read back from the variables they were assigned to, in-place changes of
// object-notation calls, data-set fields, and the failure texts.
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "fake_data_sets.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class ShapingFunctionsTest : public ScriptTest {
protected:
    static std::string Shape(const char* name) {
        // Dereferences the array unchecked, so the variable must hold one. Sizes are joined from
        // dimension 0 on: 3 rows and 2 columns give "3x2".
        const Arry& a = *Var(name).array;
        std::string out;
        for (int32_t d = 0; d < a.NumDims(); ++d)
            out += (d ? "x" : "") + std::to_string(a.DimSize(d));
        return out;
    }
    // Runs the statements (each must succeed), then checks values and shape of RS.
    // A first statement that assigns RS starts from a fresh variable (assigning to
    // an array variable would keep its shape).
    void Expect(const std::vector<const char*>& texts, const char* values, const char* shape) {
        // rfind limited to position 0 can match only at the start, so this is a prefix test. A
        // list that starts with another statement works on RS as the previous step left it.
        if (std::string(texts.front()).rfind("RS = ", 0) == 0) Var("RS").ReleaseVariable();
        // A failing ASSERT leaves just this helper; the calling test goes on with its next step.
        ASSERT_EQ(Failure(texts), "") << texts.back();
        EXPECT_EQ(Values("RS"), values) << texts.back();
        // A null shape skips the check, as for results without dimensions, which Values shows as
        // "-".
        if (shape) {
            EXPECT_EQ(Shape("RS"), shape) << texts.back();
        }
    }
};

TEST_F(ShapingFunctionsTest, BuildersAndJoins) {
    ASSERT_EQ(Failure({"VAR A, B, RS, M"}), "");
    struct Case {
        const char* text;
        const char* values;
        const char* shape;
    };
    // Values are listed row by row although MATRIX fills columns: three rows from 1 to 6 have the
    // columns 1,2,3 and 4,5,6 and read 1,4,2,5,3,6. CATENATE widens the rows, LAMINATE adds rows.
    // ROTATE moves elements up by a positive count and down by a negative one; the freed places
    // take the third argument, or the elements pushed out when it is missing.
    const Case cases[] = {
        {"RS = VECTOR(1, VECTOR(2, 3), 4)", "1,2,3,4", "4"},
        {"RS = VECTOR()", "-", nullptr},
        // Columns first: (2, 2) with the missing fourth value 0.
        {"RS = MATRIX(2, 1, 2, 3)", "1,3,2,0", "2x2"},
        {"RS = MATRIX(3, VECTOR(1, 2, 3, 4, 5, 6))", "1,4,2,5,3,6", "3x2"},
        {"RS = CATENATE(1, 2)", "1,2", "2"},
        {"RS = CATENATE(0, VECTOR(1, 2))", "0,1,2", "3"},
        {"RS = CATENATE(VECTOR(1, 2), 3)", "1,2,3", "3"},
        {"RS = CATENATE(VECTOR(1, 2), VECTOR())", "1,2", "2"},
        {"RS = CATENATE(VECTOR(), VECTOR(5))", "5", "1"},
        {"RS = CATENATE(MATRIX(3, VECTOR(1, 2, 3, 4, 5, 6)), MATRIX(3, 7, 8, 9))",
         "1,4,7,2,5,8,3,6,9", "3x3"},
        {"RS = LAMINATE(VECTOR(1, 2), VECTOR(3, 4))", "1,2,3,4", "2x2"},
        {"RS = LAMINATE(VECTOR(5, 6), MATRIX(2, 1, 2, 3, 4))", "5,6,1,3,2,4", "3x2"},
        {"RS = LAMINATE(MATRIX(2, 1, 2, 3, 4), VECTOR(5, 6))", "1,3,2,4,5,6", "3x2"},
        {"RS = ROTATE(VECTOR(1, 2, 3, 4, 5), 2, 0)", "0,0,1,2,3", "5"},
        {"RS = ROTATE(VECTOR(1, 2, 3, 4, 5), -1)", "2,3,4,5,1", "5"},
        {"RS = ROTATE(VECTOR(1, 2, 3, 4, 5), -2, 9)", "3,4,5,9,9", "5"},
        {"RS = TRANS(MATRIX(3, VECTOR(1, 2, 3, 4, 5, 6)))", "1,2,3,4,5,6", "2x3"},
    };
    for (const Case& c : cases)
        Expect({c.text}, c.values, c.shape);
    // CATENATE of (2, 3) and (2, 4) gives (2, 7).
    ASSERT_EQ(Failure({"A = REDIM(VECTOR(1, 2, 3, 4, 5, 6), 2, 3)",
                       "B = REDIM(VECTOR(1, 2, 3, 4, 5, 6, 7, 8), 2, 4)", "RS = CATENATE(A, B)"}),
              "");
    EXPECT_EQ(Shape("RS"), "2x7");
    // Object notation replaces the handle's array.
    Expect({"RS = VECTOR(1, 2)", "RS.CATENATE(VECTOR(3))"}, "1,2,3", "3");
    Expect({"RS = VECTOR(1, 2)", "RS.LAMINATE(VECTOR(3, 4))"}, "1,2,3,4", "2x2");
    Expect({"RS = VECTOR(1, 2, 3)", "RS.ROTATE(1)"}, "3,1,2", "3");
    // The 2 x 3 source has the rows 1,3,5 and 2,4,6, so its transpose reads 1,2 then 3,4 then 5,6.
    Expect({"RS = MATRIX(2, 1, 2, 3, 4, 5, 6)", "RS.TRANS()"}, "1,2,3,4,5,6", "3x2");
    // In place the view is kept: the range of dimension 0 moves to dimension 1.
    ASSERT_EQ(Failure({"RS = MATRIX(3, VECTOR(1, 2, 3, 4, 5, 6))"}), "");
    // Start 1, count 2, step 1 on dimension 0 leaves the rows 2,5 and 3,6 in view. Transposed, the
    // view reads 2,3 and 5,6, and the full view below shows that the hidden elements were
    // transposed too.
    Var("RS").array->SetRangeN(1, 2, 1, 0);
    Expect({"RS.TRANS()"}, "2,3,5,6", "2x2");
    Var("RS").array->FullView();
    EXPECT_EQ(Values("RS"), "1,2,3,4,5,6");
}

TEST_F(ShapingFunctionsTest, FillExchangeAndIndex) {
    ASSERT_EQ(Failure({"VAR A, B, RS", "RS = VECTOR(0, 0, 0, 0, 0)"}), "");
    // The last argument picks the meaning of the two numbers: with 0 they are the first and last
    // value, so five elements run from 1 to 5; with 1 they are start and step, giving 1,3,5,7,9.
    // With 7 the array keeps the values of the step before, so the order of these cases matters.
    Expect({"FILL(RS, 1, 5, 0)"}, "1,2,3,4,5", nullptr);
    Expect({"FILL(RS, 1, 2, 1)"}, "1,3,5,7,9", nullptr);
    Expect({"FILL(RS, 0, 0, 7)"}, "1,3,5,7,9", nullptr);
    // For -1 the test fixes no exact values, just that the five elements lie between 10 and 20.
    ASSERT_EQ(Failure({"FILL(RS, 10, 20, -1)"}), "");
    for (int32_t i = 0; i < 5; ++i) {
        const double x = Var("RS").array->Value1D(i);
        EXPECT_TRUE(x >= 10 && x <= 20) << x;
    }
    Expect({"A = VECTOR(1)", "B = VECTOR(2, 3)", "EXCHANGE(A, B)", "RS = A"}, "2,3", "2");
    EXPECT_EQ(Values("B"), "1");
    // By default an element gets its position along dimension 0, so row 0 is all 0 and row 1 all
    // 1. The next case numbers along dimension 1 and takes 7,8,9 from the given field in place of
    // 0,1,2.
    Expect({"RS = INDEX(MATRIX(2, 1, 2, 3, 4, 5, 6))"}, "0,0,0,1,1,1", "2x3");
    Expect({"RS = INDEX(MATRIX(2, 1, 2, 3, 4, 5, 6), 1, VECTOR(7, 8, 9))"}, "7,8,9,7,8,9", "2x3");
    Expect({"RS = VECTOR(5, 5, 5)", "RS.INDEX()"}, "0,1,2", "3");
    // A restricted view numbers only its positions and keeps the restriction.
    ASSERT_EQ(Failure({"RS = VECTOR(5, 5, 5, 5, 5)"}), "");
    // Start 1, count 2, step 2 leaves positions 1 and 3 in view. They are numbered 0 and 1, and
    // the full view then reads 5,0,5,1,5.
    Var("RS").array->SetRangeN(1, 2, 2, 0);
    ASSERT_EQ(Failure({"RS.INDEX()"}), "");
    EXPECT_EQ(Values("RS"), "0,1");
    Var("RS").array->FullView();
    EXPECT_EQ(Values("RS"), "5,0,5,1,5");
}

TEST_F(ShapingFunctionsTest, ReshapeAndShare) {
    ASSERT_EQ(Failure({"VAR A, RS", "A = VECTOR(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)"}), "");
    // The size left out is worked out from the element count: 12 / 3 = 4 here and 12 / (2 * 3) = 2
    // in the next case. Without sizes the array becomes one-dimensional again.
    Expect({"RS = REDIM(A, 3, )"}, "1,2,3,4,5,6,7,8,9,10,11,12", "3x4");
    Expect({"RS = REDIM(A, , 2, 3)"}, "1,2,3,4,5,6,7,8,9,10,11,12", "2x2x3");
    Expect({"RS = REDIM(REDIM(A, 3, 4))"}, "1,2,3,4,5,6,7,8,9,10,11,12", "12");
    // REDIM and REFTO results share the data.
    Expect({"RS = REFTO(A, 2, 2)"}, "1,2,3,4", "2x2");
    Expect({"RS = REFTO(A)"}, "1,2,3,4,5,6,7,8,9,10,11,12", "12");
    // A scalar has no array to refer to, so the result is an array without dimensions, not an
    // error.
    Expect({"RS = REFTO(5)"}, "-", nullptr);
    Expect({"RS = A", "RS.REDIM(2, 6)"}, "1,2,3,4,5,6,7,8,9,10,11,12", "2x6");
    // DIMS tells the kinds apart: 0 for a scalar, the number of dimensions for an array, -1 for an
    // array without dimensions and -2 for a string.
    EXPECT_EQ(
        Print({"?DIMS(5), ?DIMS(A), ?DIMS(REDIM(A, 2, 2, 3)), ?DIMS(VECTOR()), ?DIMS(\"x\")"}),
        "0|1|3|-1|-2");
    ASSERT_EQ(Failure({"RS = SHAPE(REDIM(A, 2, 3, 2))"}), "");
    EXPECT_EQ(Values("RS"), "2,3,2");
    // For arguments that are not filled arrays SHAPE gives one number: -1 for an empty array, 0
    // for a scalar and 1 for a string, where DIMS gives -2.
    Expect({"RS = SHAPE(VECTOR())"}, "-1", nullptr);
    Expect({"RS = SHAPE(7)"}, "0", nullptr);
    Expect({"RS = SHAPE(\"abc\")"}, "1", nullptr);
}

TEST_F(ShapingFunctionsTest, ConditionsFindTestAndReplace) {
    // Positions 1 and 4 are NaN, 2 and 5 are zero. INDICES with selector 0 finds the NaN positions
    // and with 6 the zeros; VALIDIDX gives the positions that are not NaN.
    ASSERT_EQ(Failure({"VAR A, B, RS, N", "A = VECTOR(1, +NAN, 0, 2, +NAN, 0)"}), "");
    // NaN is not counted as "not zero".
    Expect({"RS = TRUEIDX(A)"}, "0,3", "2");
    Expect({"RS = VALIDIDX(A)"}, "0,2,3,5", "4");
    Expect({"RS = INDICES(A, 0)"}, "1,4", "2");
    Expect({"RS = INDICES(A, 6)"}, "2,5", "2");
    Expect({"RS = INDICES(VECTOR(1, 2), 0)"}, "-", nullptr);
    // In object notation the call returns the number of matches and puts the index list into the
    // variable itself. With no match it prints 0 and RS is left without dimensions, hence -1.
    EXPECT_EQ(Print({"RS = VECTOR(1, 2)", "?RS.INDICES(0)", "?DIMS(RS)"}), "0|-1");
    EXPECT_EQ(Print({"RS = VECTOR(3, 0, 4)", "?RS.TRUEIDX()"}), "2");
    EXPECT_EQ(Values("RS"), "0,2");
    // The variable before the dot receives the indices and the array to search is the argument, so
    // N may start as a scalar.
    EXPECT_EQ(Print({"N = 1", "?N.VALIDIDX(A)"}), "4");
    EXPECT_EQ(Values("N"), "0,2,3,5");
    EXPECT_EQ(Print({"B = VECTOR(1, 2)", "N = 3",
                     "?A.HAS(0), ?B.HAS(0), ?N.HAS(10), ?N.HAS(11), ?A.HAS(12)"}),
              "1|0|1|0|1");
    // Without a replacement value a NaN takes the mean of the nearest valid elements on both
    // sides: (1 + 4) / 2 = 2.5 for both gaps, not the interpolated 2 and 3. At the edge, with one
    // valid neighbour, that value is copied.
    Expect({"RS = VECTOR(1, +NAN, +NAN, 4)", "REPLACE(RS, 0)"}, "1,2.5,2.5,4", nullptr);
    Expect({"RS = VECTOR(+NAN, 2)", "REPLACE(RS, 0)"}, "2,2", nullptr);
    Expect({"RS = VECTOR(1, +NAN, 0)", "RS.REPLACE(4, -1)"}, "1,-1,0", nullptr);
    Expect({"RS = VECTOR(3, 1, 3)", "REPLACE(RS, 12, 0)"}, "0,1,0", nullptr);
    // The second REPLACE finds no NaN any more, so the scalar stays 7.
    EXPECT_EQ(Print({"VAR NN = +NAN", "REPLACE(NN, 0, 7)", "?NN", "REPLACE(NN, 0, 8)", "?NN"}),
              "7|7");
    // Strings keep the text form.
    EXPECT_EQ(Print({"?REPLACE(\"abcabc\", \"b\", \"x\", 2)"}), "axcaxc");
}

TEST_F(ShapingFunctionsTest, DataSets) {
    FakeChain chain(2);
    chain.Fill(0, 0, 3, 1); // X1 = 1, 2, 3
    chain.Fill(0, 1, 3, 0); // Y1 = 0, 1, 2
    DataSetAccess& access = chain.Access();
    // Set 1 has X and Y and gives 2, the unfilled set 2 gives -1, and set 7 lies outside the chain
    // of two and gives -2. The host is not cleared before the next run, so the printed text below
    // covers both.
    ASSERT_EQ(host.Run("?DIMS(DS(1)), ?DIMS(DS(2)), ?DIMS(DS(7))", &access), 0) << host.LastError();
    ASSERT_EQ(host.Run("?DS(1).HAS(6), ?DS(1).HAS(0)", &access), 0) << host.LastError();
    EXPECT_EQ(host.Printed(), "2|-1|-2|1|0");
    // Resets the change marks so that Changed(0) below can come only from REPLACE.
    access.ClearModified();
    // Selector 6 matches zeros: Y1 starts with 0 and gets 5, while X1 = 1, 2, 3 has no match.
    ASSERT_EQ(host.Run("REPLACE(DS(1), 6, 5)", &access), 0) << host.LastError();
    EXPECT_EQ(chain.Field(0, 1).Value1D(0), 5);
    EXPECT_EQ(chain.Field(0, 0).Value1D(0), 1);
    EXPECT_TRUE(chain.Changed(0));
}

TEST_F(ShapingFunctionsTest, SlicesAndRestrictedViews) {
    ASSERT_EQ(Failure({"VAR A, B, RS", "A = MATRIX(3, VECTOR(1, 2, 3, 4, 5, 6))"}), ""); // 3 x 2
    // The arguments are the dimension to fix and the index in it. A has the rows 1,4 and 2,5 and
    // 3,6, so fixing dimension 0 at 1 gives 2,5, and fixing dimension 1 at 1 gives 4,5,6.
    Expect({"RS = SLICE(A, 0, 1)"}, "2,5", "2");
    Expect({"RS = XSECT(A, 1, 1)"}, "4,5,6", "3");
    // Object notation collapses the array itself; UNSLICE undoes it.
    Expect({"RS = A", "RS.SLICE(1, 0)"}, "1,2,3", "3");
    Expect({"RS.UNSLICE()"}, "1,4,2,5,3,6", "3x2");
    // Start 1, count 3, step 2 selects positions 1, 3 and 5, hence 2,4,6.
    Expect({"RS = VECTOR(1, 2, 3, 4, 5, 6, 7)", "RS.SUB(1, 3, 2)"}, "2,4,6", "3");
    EXPECT_EQ(Print({"?RS.ISSUB(), ?RS.ISSUB(0)"}), "1|1");
    // The fifth argument makes the range count within the present view: from position 1 of 2,4,6
    // on, 4,6 remain. UNSUB then brings back all seven elements.
    Expect({"RS.SUB(1, , , , 1)"}, "4,6", "2");
    Expect({"RS.UNSUB()"}, "1,2,3,4,5,6,7", "7");
    EXPECT_EQ(Print({"?RS.ISSUB()"}), "0");
    // Plainly the result is a view sharing the data; SUB(a, b) copies b's ranges.
    Expect({"RS = SUB(VECTOR(1, 2, 3, 4, 5), 3)"}, "4,5", "2");
    ASSERT_EQ(Failure({"B = VECTOR(9, 9, 9, 9, 9)", "B.SUB(1, 2)", "RS = VECTOR(1, 2, 3, 4, 5)",
                       "RS.SUB(B)"}),
              "");
    // B holds nothing but 9, so 2,3 shows that its range (start 1, count 2) was taken and its
    // values were not.
    EXPECT_EQ(Values("RS"), "2,3");
    EXPECT_EQ(Failure({"SUB(A, 0, 5, 0)"}), "Ungültige Schrittweite!");
    EXPECT_EQ(Failure({"SLICE(A, 2, 0)"}), "Ungültige Dimensionsangabe!");
    EXPECT_EQ(Failure({"RS.ISSUB(3)"}), "Ungültige Dimensionsangabe!");
    EXPECT_EQ(Failure({"VAR S = \"x\"", "S.ISSUB()"}),
              "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!");
}

TEST_F(ShapingFunctionsTest, DataSetViews) {
    FakeChain chain(3);
    chain.Fill(0, 0, 5, 0);  // X1 = 0 .. 4
    chain.Fill(0, 1, 5, 10); // Y1 = 10 .. 14
    // Set 2: a 3 x 2 grid over X2 = 0, 1, 2 and Y2 = 5, 6.
    chain.Fill(1, 0, 3, 0);
    chain.Fill(1, 1, 2, 5);
    chain.Fill(1, 2, 6, 100);
    const int32_t grid[2] = {3, 2};
    // As 3 x 2 the values 100 to 105 form the rows 100,101 and 102,103 and 104,105; X indexes the
    // rows and Y the columns.
    chain.Field(1, 2).SetDimsN(2, grid);
    DataSetAccess& access = chain.Access();
    const auto run = [&](const char* text) {
        EXPECT_EQ(host.Run(text, &access), 0) << text << ": " << host.LastError();
    };
    run("DS(1).SUB(1, 3)");
    // One SUB on the set restricts X and Y alike: three points from index 1 on, so the first Y in
    // view is 11.
    EXPECT_EQ(chain.Field(0, 0).Count(), 3);
    EXPECT_EQ(chain.Field(0, 1).Value1D(0), 11);
    EXPECT_TRUE(chain.Changed(0));
    host.Clear();
    run("?DS(1).ISSUB()");
    run("DS(1).UNSUB()");
    run("?DS(1).ISSUB()");
    EXPECT_EQ(host.Printed(), "1|0");
    EXPECT_EQ(chain.Field(0, 1).Count(), 5);
    // Grid: restricting dimension 1 restricts Z's columns and Y alike.
    run("DS(2).SUB(1, 1, 1, 1)");
    EXPECT_EQ(chain.Field(1, 1).Count(), 1);
    EXPECT_EQ(chain.Field(1, 2).DimSize(1), 1);
    run("DS(2).UNSUB(1)");
    EXPECT_EQ(chain.Field(1, 2).DimSize(1), 2);
    // A cut at X index 1: X holds the remaining axis (Y), Y the profile, Z the cut axis.
    run("DS(2).SLICE(0, 1)");
    // Row 1 of the grid is 102,103, drawn over the old Y axis that starts at 5. The three X values
    // now sit in Z.
    EXPECT_EQ(chain.Field(1, 0).Value1D(0), 5);
    EXPECT_EQ(chain.Field(1, 1).Value1D(0), 102);
    EXPECT_EQ(chain.Field(1, 1).Value1D(1), 103);
    EXPECT_EQ(chain.Field(1, 2).Count(), 3);
    // UNSLICE has to put all three fields back in their places: X with 3 values, Y with 5 and 6, Z
    // as the 3 x 2 grid.
    run("DS(2).UNSLICE()");
    EXPECT_EQ(chain.Field(1, 0).Count(), 3);
    EXPECT_EQ(chain.Field(1, 1).Value1D(1), 6);
    EXPECT_EQ(chain.Field(1, 2).NumDims(), 2);
    EXPECT_EQ(chain.Field(1, 2).DimSize(0), 3);
    EXPECT_NE(host.Run("SLICE(DS(2), 0, 1)", &access), 0);
    EXPECT_EQ(host.LastError(), "Hier ist nur OO-Notation möglich!");
}

TEST_F(ShapingFunctionsTest, DimReferAndCut) {
    ASSERT_EQ(Failure({"VAR A, N, S, RS", "A = VECTOR(1, 2, 3, 4, 5, 6)"}), "");
    // DIM drops the old content: the scalar 5 becomes a 2 x 3 array of zeros. Without sizes the
    // variable is left without dimensions, and the single size 0 makes it a scalar zero, so RS + 1
    // prints 1.
    Expect({"RS = 5", "DIM(RS, 2, 3)"}, "0,0,0,0,0,0", "2x3");
    Expect({"DIM(RS)"}, "-", nullptr);
    EXPECT_EQ(Print({"DIM(RS, 0)", "?RS + 1"}), "1");
    EXPECT_EQ(Print({"S = \"abc\"", "S.DIM(4)", "?DIMS(S)"}), "1");
    // REFER: the variable shares the source's data, optionally reshaped.
    ASSERT_EQ(Failure({"RS = 0", "RS.REFER(A, 2, )", "A[5] = 60"}), "");
    EXPECT_EQ(Values("RS"), "1,2,3,4,5,60");
    EXPECT_EQ(Shape("RS"), "2x3");
    // Fewer elements than the source has are allowed: N sees the first two of A, including the
    // later write of 10.
    ASSERT_EQ(Failure({"N = 1", "N.REFER(A, 2)", "A[0] = 10"}), "");
    EXPECT_EQ(Values("N"), "10,2");
    Expect({"RS.REFER(7)"}, "-", nullptr);
    EXPECT_EQ(Failure({"RS.REFER()"}), "Datenquelle fehlt!");
    // 4 x 2 needs eight elements and A has six.
    EXPECT_EQ(Failure({"RS.REFER(A, 4, 2)"}),
              "Das referenzierte Datenfeld enthält nicht genügend Elemente!");
    // The expected text is cut to its first 79 bytes, so it ends before the last words of the
    // sentence.
    EXPECT_EQ(Failure({"RS.REFER(SUB(A, 1), 2)"}),
              std::string(
                  "Das referenzierte Datenfeld enthält Aus- oder Querschnitte, deshalb kann nicht "
                  "redimensioniert werden!")
                  .substr(0, 79));
    // CUT removes the matching elements of a one-dimensional array.
    Expect({"RS = VECTOR(1, +NAN, 3, +NAN)", "RS.CUT(0)"}, "1,3", "2");
    // Selector 5 matches both remaining elements, 1 and 3, and RS ends up without dimensions.
    Expect({"RS.CUT(5)"}, "-", nullptr);
    EXPECT_EQ(Failure({"RS = REDIM(A, 2, 3)", "RS.CUT(0)"}),
              "Diese Funktion kann nur mit eindimensionalen Feldern ausgeführt werden!");
    EXPECT_EQ(Failure({"VAR NC = 2", "NC.CUT(0)"}),
              "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!");
}

TEST_F(ShapingFunctionsTest, DataSetDimReferAndCut) {
    FakeChain chain(3);
    chain.Fill(0, 0, 4, 0);  // X1 = 0, 1, 2, 3
    chain.Fill(0, 1, 4, 10); // Y1 = 10, 11, 12, 13
    DataSetAccess& access = chain.Access();
    const auto run = [&](const char* text) {
        EXPECT_EQ(host.Run(text, &access), 0) << text << ": " << host.LastError();
    };
    // Cutting the zero of X removes the same position from Y.
    run("DS(1).CUT(6)");
    // X1 = 0, 1, 2, 3 loses its zero at position 0, and Y1 loses the 10 there, so it now starts at
    // 11.
    EXPECT_EQ(chain.Field(0, 0).Count(), 3);
    EXPECT_EQ(chain.Field(0, 1).Value1D(0), 11);
    EXPECT_TRUE(chain.Changed(0));
    // DIM with two sizes makes a zero grid.
    run("DS(2).DIM(3, 2)");
    EXPECT_EQ(chain.Field(1, 0).Count(), 3);
    EXPECT_EQ(chain.Field(1, 1).Count(), 2);
    EXPECT_EQ(chain.Field(1, 2).DimSize(0), 3);
    EXPECT_EQ(chain.Field(1, 2).DimSize(1), 2);
    // Index 5 is the last of the 3 x 2 elements, read through the raw pointer.
    EXPECT_EQ(reinterpret_cast<const double*>(chain.Field(1, 2).FirstPtr())[5], 0);
    // Grid: cutting X positions removes Z rows.
    chain.Field(1, 0).At1D<double>(1) = std::nan("");
    // The NaN written at X index 1 is what selector 0 matches. Row 1 of Z goes with it, so the
    // grid shrinks from 3 x 2 to 2 x 2.
    run("DS(2).CUT(0)");
    EXPECT_EQ(chain.Field(1, 0).Count(), 2);
    EXPECT_EQ(chain.Field(1, 2).DimSize(0), 2);
    EXPECT_NE(host.Run("DS(2).DIM(2, 2, 2)", &access), 0);
    EXPECT_EQ(host.LastError(), "Datensätze können nur 2D oder 3D dimensioniert werden!");
    // DIM alone clears the set through the client; REFER asks the client to share.
    host.Clear();
    // The host logs these requests and answers 1 without touching the chain, so the checks look at
    // the log. The counts of 1 rely on its having just been cleared.
    run("DS(1).DIM()");
    run("DS(3).REFER(DS(1))");
    ASSERT_EQ(host.Count(kReqDataSet), 1);
    EXPECT_EQ(host.OfType(kReqDataSet)[0].resultIn, 1);
    ASSERT_EQ(host.Count(kReqDataSetCopy), 1);
    // Sets are passed by zero-based index, target first: DS(3) is 2 and DS(1) is 0.
    EXPECT_EQ(host.OfType(kReqDataSetCopy)[0].param1, 2);
    EXPECT_EQ(host.OfType(kReqDataSetCopy)[0].param2, 0);
    EXPECT_EQ(host.OfType(kReqDataSetCopy)[0].param3, 4);
    EXPECT_NE(host.Run("DS(1).REFER(DS(1))", &access), 0);
    EXPECT_EQ(host.LastError(), "Datensätze können sich nicht selbst referenzieren!");
}

TEST_F(ShapingFunctionsTest, FitAndImageRequests) {
    ASSERT_EQ(Failure({"VAR HF, HI"}), "");
    Var("HF").SetHandle(kCmdFit, 5);
    Var("HI").SetHandle(kCmdImage, 9);
    int32_t range[4] = {};
    double image[4] = {};
    // The log keeps param2 as a bare address, so the records behind it are copied while the
    // request is being served. Returning false leaves the answer to the host's scripted ones.
    host.hook = [&](CmdRequest& request) {
        if (request.type == kReqFit && request.result == 2023)
            std::memcpy(range, reinterpret_cast<const void*>(request.param2), sizeof range);
        if (request.type == kReqImage && request.result == 1038)
            std::memcpy(image, reinterpret_cast<const void*>(request.param2), sizeof image);
        return false;
    };
    // Failure() and Print() clear the host's hook and answers: run directly.
    ASSERT_EQ(host.Run("HF.SUB(2, 5)"), 0) << host.LastError();
    // The two numbers given arrive in order, and the places left out are filled with 1 and 0.
    EXPECT_EQ(range[0], 2);
    EXPECT_EQ(range[1], 5);
    EXPECT_EQ(range[2], 1);
    EXPECT_EQ(range[3], 0);
    host.Answer(kReqFit, {0});
    ASSERT_EQ(host.Run("?HF.ISSUB()"), 0) << host.LastError();
    // The log also holds the request of HF.SUB, so the last entry is the one sent by ISSUB.
    const RecordedRequest last = host.OfType(kReqFit).back();
    EXPECT_EQ(last.resultIn, 2024);
    EXPECT_EQ(last.param2, 0);
    EXPECT_EQ(last.param3, -1);
    host.Answer(kReqImage, {1});
    ASSERT_EQ(host.Run("?HI.DIM(640, 480)"), 0) << host.LastError();
    // The log was not cleared in between: 0 is the answer scripted for the fit and 1 the one for
    // the image.
    EXPECT_EQ(host.Printed(), "0|1");
    EXPECT_EQ(image[0], 640);
    EXPECT_EQ(image[1], 480);
    // The third value is compared by its bits, which fixes the exact double received.
    uint64_t fill = 0;
    std::memcpy(&fill, &image[2], sizeof fill);
    EXPECT_EQ(fill, 0xBF8D000000000000ull);
    // Failure clears the hook and the answers, so these cases must come after the checks of range
    // and image.
    EXPECT_EQ(Failure({"HI.DIM(0, 480)"}), "Ungültige Bildgröße");
    EXPECT_EQ(Failure({"HI.DIM(640)"}), "Zu wenige Parameter!");
    EXPECT_EQ(Failure({"HI.DIM(1, 2, 3, 4, 5)"}), "Zu viele Parameter!");
}

TEST_F(ShapingFunctionsTest, FailureTexts) {
    ASSERT_EQ(Failure({"VAR A, B, N", "A = VECTOR(1, 2, 3)",
                       "B = REDIM(VECTOR(1, 2, 3, 4, 5, 6), 2, 3)"}),
              "");
    struct Case {
        const char* text;
        const char* message;
    };
    // Entries run in order and share variables. An empty message means that the statement must
    // succeed; such entries prepare a later one, as VAR S does for S.HAS, or change A, as
    // A.CATENATE does, so moving entries can alter results.
    const Case cases[] = {
        {"MATRIX(2)", "Felder können nicht leer sein!"},
        {"CATENATE(B, REDIM(VECTOR(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), 4, 3))",
         "Die Datenfelder können nicht aneinandergehängt werden!"},
        {"CATENATE(\"a\", A)", "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!"},
        {"LAMINATE(A, VECTOR(1, 2))", "Die Datenfelder können nicht aneinandergefügt werden!"},
        {"REDIM(VECTOR(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), 5, )",
         "Die unbestimmte Feldgröße kann nicht passend gewählt werden!"},
        {"REDIM(A, , )", "Nur eine Dimensionsangabe darf weggelassen werden!"},
        {"REDIM(A, 2)", "Feldgröße passt nicht!"},
        {"REDIM()", "Zu wenige Parameter!"},
        {"REDIM(B[0])", "Aus- und Querschnitte können nicht berücksichtigt werden!"},
        {"REFTO(A, 2, 2)", "Das referenzierte Datenfeld enthält nicht genügend Elemente!"},
        {"REFTO()", "Datenquelle fehlt!"},
        {"INDICES(A, 14)", "Ungültiger Wertebereich!"},
        {"A.HAS(-1)", "Ungültiger Wertebereich!"},
        {"VAR S = \"x\"", ""},
        {"S.HAS(1)", "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!"},
        {"TRUEIDX(B)", "Diese Funktion benötigt ein eindimensionales Array als Parameter!"},
        {"TRUEIDX(A, A)", "OO-Notation erwartet!"},
        {"REPLACE(A, 0, 1, 2)", "Zu viele Parameter!"},
        {"REPLACE(5, 0, 1)", "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!"},
        {"INDEX(A, 1)", "Ungültige Dimensionsangabe!"},
        {"INDEX(B, 1, VECTOR(1, 2))", "Das Indexfeld muss die gleiche Größe haben!"},
        {"EXCHANGE(A, 5)", "Diese Funktion benötigt ein statisches Array!"},
        {"FILL(VECTOR(1), 1, 2)", "Diese Funktion benötigt ein statisches Array!"},
        {"A.CATENATE(1)", ""},
        {"VAR Q2 = 1", ""},
        {"Q2.CATENATE(A)", "OO-Notation mit Skalar nicht möglich!"},
    };
    // Each statement gets its own Failure call, which clears the log first, so a message cannot
    // come from an earlier case.
    for (const Case& c : cases)
        EXPECT_EQ(Failure({c.text}), c.message) << c.text;
}

} // namespace
