// The interpolation and lookup built-ins run as statements: positions in tables,
// nearest and interpolated lookups, linear interpolation held or extrapolated
// outside the table (checked against the piecewise-linear reference inside it),
// and the bilinear and triangulated interpolation of data sets.
#include "cmdlang/cmd_eval.h"
#include "core/arrays/arry.h"
#include "fake_data_sets.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

class LookupFunctionsTest : public ScriptTest {
protected:
    double Eval(const char* expression, DataSetAccess* access = nullptr) {
        const std::string statement = std::string("Var lv = ") + expression;
        EXPECT_EQ(host.Run(statement.c_str(), access), 0) << expression << ": " << host.LastError();
        const double v = Var("LV").number;
        host.Run("undef(lv)");
        return v;
    }

    static void SetVector(Arry& a, const std::vector<double>& values) {
        a.Construct1D(kArryDouble, int32_t(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            a.At1D<double>(int32_t(i)) = values[i];
    }
};

TEST_F(LookupFunctionsTest, TableCases) {
    struct Case {
        const char* expression;
        double expected;
    };
    const Case cases[] = {
        {"IPOL(VECTOR(1, 2, 3), VECTOR(10, 20, 40), 2.5)", 30},
        {"IPOL(VECTOR(1, 2, 3), VECTOR(10, 20, 40), 0)", 10},
        {"IPOL(VECTOR(1, 2, 3), VECTOR(10, 20, 40), 9)", 40},
        {"XPOL(VECTOR(1, 2, 3), VECTOR(10, 20, 40), 0)", 0},
        {"XPOL(VECTOR(1, 2, 3), VECTOR(10, 20, 40), 4)", 60},
        {"LOOKUP(VECTOR(5, 6, 7), 1.49)", 6},
        {"LOOKUP(VECTOR(5, 6, 7), -3)", 5},
        {"LOOKUP(VECTOR(5, 6, 7), 2.5)", 7},
        {"LOOKUPIPOL(VECTOR(5, 6, 7), 1.25)", 6.25},
        {"LOOKUPIPOL(VECTOR(5, 6, 7), 7)", 7},
        {"LOOKUPXPOL(VECTOR(5, 6, 7), 3)", 8},
        {"LOOKUPXPOL(VECTOR(5, 6, 7), -1)", 4},
        {"IDXIPOL(VECTOR(10, 20, 40), 30)", 1.5},
        {"IDXIPOL(VECTOR(40, 20, 10), 30)", 0.5},
        {"IDXIPOL(VECTOR(10, 20, 40), 0)", -1},
        // A missing neighbour gives the finite one instead of NaN.
        {"LOOKUPIPOL(VECTOR(5, +NAN, 7), 0.5)", 5},
        {"LOOKUPIPOL(VECTOR(+NAN, 6, 7), 0.5)", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_DOUBLE_EQ(Eval(c.expression), c.expected);
    }
    EXPECT_TRUE(std::isnan(Eval("IPOL(VECTOR(1, 2, 3), VECTOR(10, 20, 40), +NAN)")));
}

TEST_F(LookupFunctionsTest, ArrayQueriesKeepTheirShape) {
    EXPECT_EQ(Print({"Var qa = IPOL(VECTOR(1, 2, 3), VECTOR(10, 20, 40), REDIM(VECTOR(1, 1.5, 2.5, "
                     "5), 2, 2))",
                     "?DIMS(qa)"}),
              "2");
    EXPECT_EQ(Values("QA"), "10,15,30,40");
    EXPECT_EQ(Print({"Var pa = LOOKUP(VECTOR(5, 6, 7), VECTOR(0, 2, 1.6))"}), "");
    EXPECT_EQ(Values("PA"), "5,7,7");
}

// Inside the table the interpolation is the piecewise-linear function through the
// table's points (what numpy.interp gives there), for random tables and queries.
TEST_F(LookupFunctionsTest, InterpolationMatchesPiecewiseLinearReference) {
    FakeChain chain(1);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(0.01, 2.0);
    std::uniform_real_distribution<double> value(-100, 100);
    for (int round = 0; round < 20; ++round) {
        std::vector<double> x(2 + round * 3), y(x.size());
        double at = value(random);
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = at;
            at += step(random);
            y[i] = value(random);
        }
        SetVector(chain.Field(0, 0), x);
        SetVector(chain.Field(0, 1), y);
        std::uniform_real_distribution<double> inside(x.front(), x.back());
        for (int k = 0; k < 20; ++k) {
            // The query as the script reads it.
            const std::string text = std::to_string(inside(random));
            const double q = std::stod(text);
            size_t i = 0;
            while (i + 2 < x.size() && q >= x[i + 1])
                ++i;
            const double exact = y[i] + (q - x[i]) / (x[i + 1] - x[i]) * (y[i + 1] - y[i]);
            const std::string call = "IPOL(DS(1), " + text + ")";
            EXPECT_NEAR(Eval(call.c_str(), &chain.Access()), exact, 1e-9 * (1 + std::fabs(exact)))
                << call;
            EXPECT_NEAR(Eval(("XPOL(DS(1), " + text + ")").c_str(), &chain.Access()), exact,
                        1e-9 * (1 + std::fabs(exact)));
        }
        // Outside: held by IPOL, continued along the end interval by XPOL.
        const double below = x.front() - 1.0;
        const std::string b = std::to_string(below);
        const double bb = std::stod(b);
        EXPECT_DOUBLE_EQ(Eval(("IPOL(DS(1), " + b + ")").c_str(), &chain.Access()), y.front());
        const double slope = (y[1] - y[0]) / (x[1] - x[0]);
        EXPECT_NEAR(Eval(("XPOL(DS(1), " + b + ")").c_str(), &chain.Access()),
                    y[0] + (bb - x[0]) * slope, 1e-7 * (1 + std::fabs(y[0])));
    }
}

TEST_F(LookupFunctionsTest, Failures) {
    FakeChain chain(3);
    chain.Fill(0, 0, 3, 0);
    chain.Fill(0, 1, 3, 10);
    // Set 2: a coordinate list of two points; set 3: two equal points and one other.
    chain.Fill(1, 0, 2, 0);
    chain.Fill(1, 1, 2, 0);
    chain.Fill(1, 2, 2, 0);
    chain.Handle(1)->noZ = 0;
    chain.Fill(2, 0, 3, 0);
    chain.Fill(2, 1, 3, 0);
    chain.Fill(2, 2, 3, 0);
    chain.Handle(2)->noZ = 0;
    chain.Field(2, 0).At1D<double>(1) = 0;
    chain.Field(2, 1).At1D<double>(1) = 0;
    struct Case {
        const char* statement;
        const char* message;
    };
    const Case cases[] = {
        {"Var f = IPOL(1, VECTOR(1, 2), 1)", "Diese Funktion benötigt ein Array als Parameter!"},
        {"Var f = IPOL(DS(1), 1, 2)", "Zu viele Parameter!"},
        {"Var f = LOOKUP(\"abc\", 1)", "Diese Funktion benötigt ein Array als Parameter!"},
        {"Var f = IPOL2D(DS(1), 1, 1)", "3D-Datensatz erwartet!"},
        {"Var f = DS(1).IPOL2D(1)",
         "Beim Aufruf als Objekt-Funktion kann kein weiterer Parameter verwendet werden!"},
        {"DS(1).IPOL2D()", "3D-Datensatz erwartet!"},
        {"DS(2).IPOL2D()", "Zu wenige Punkte für eine Triangulation!"},
        {"DS(3).IPOL2D()", "Zu wenige Punkte für eine Triangulation!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        host.Clear();
        EXPECT_NE(host.Run(c.statement, &chain.Access()), 0);
        EXPECT_EQ(host.LastError(), c.message);
        // The failed statement declared nothing it could have changed.
        for (int32_t i = 0; i < chain.Size(); ++i)
            EXPECT_FALSE(chain.Changed(i));
        ClearCommandVariables(3);
    }
}

TEST_F(LookupFunctionsTest, GridInterpolation) {
    // z = x + 10 y on a 3 x 2 grid: bilinear interpolation reproduces it inside.
    FakeChain chain(1);
    d2DSet& set = *chain.Handle(0);
    SetVector(set.X, {0, 1, 2});
    SetVector(set.Y, {0, 1});
    const int32_t sizes[2] = {3, 2};
    set.Z.ConstructN(kArryDouble, 2, sizes);
    double* z = reinterpret_cast<double*>(set.Z.FirstPtr());
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j)
            z[i * 2 + j] = i + 10 * j;
    }
    set.noZ = 0;
    EXPECT_DOUBLE_EQ(Eval("IPOL2D(DS(1), 0.5, 0.25)", &chain.Access()), 3.0);
    EXPECT_DOUBLE_EQ(Eval("IPOL2D(1, 1.75, 1)", &chain.Access()), 11.75);
    // Held at the edges.
    EXPECT_DOUBLE_EQ(Eval("IPOL2D(DS(1), 5, -1)", &chain.Access()), 2.0);
    ASSERT_EQ(host.Run("Var gr = IPOL2D(DS(1), VECTOR(0, 2), VECTOR(0, 0.5, 1))", &chain.Access()),
              0)
        << host.LastError();
    EXPECT_EQ(Values("GR"), "0,5,10,2,7,12");
    EXPECT_FALSE(chain.Changed(0));
}

TEST_F(LookupFunctionsTest, ObjectCallFillsGapsOfTheGrid) {
    FakeChain chain(1);
    d2DSet& set = *chain.Handle(0);
    SetVector(set.X, {0, 1, 2});
    SetVector(set.Y, {0, 1, 2});
    const int32_t sizes[2] = {3, 3};
    set.Z.ConstructN(kArryDouble, 2, sizes);
    double* z = reinterpret_cast<double*>(set.Z.FirstPtr());
    for (int i = 0; i < 9; ++i)
        z[i] = (i / 3) + 2.0 * (i % 3);
    z[4] = std::nan(""); // the centre
    z[8] = std::nan(""); // a corner: outside the remaining points' hull
    set.noZ = 0;
    ASSERT_EQ(host.Run("DS(1).IPOL2D()", &chain.Access()), 0) << host.LastError();
    EXPECT_TRUE(chain.Changed(0));
    const double* filled = reinterpret_cast<const double*>(set.Z.FirstPtr());
    EXPECT_DOUBLE_EQ(filled[4], 3.0);
    EXPECT_TRUE(std::isnan(filled[8]));
    EXPECT_DOUBLE_EQ(filled[7], 2.0 + 2.0);
}

} // namespace
