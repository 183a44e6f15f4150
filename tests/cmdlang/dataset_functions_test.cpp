// The data-set built-ins against five real data sets and the recording host:
// the data-set requests and window requests they send, the handles they return,
// their argument errors, and the conversions they make in the sets themselves.
#include "cmdlang/data_set_access.h"
#include "request_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class DataSetFunctionsTest : public RequestTest {
protected:
    DataSetFunctionsTest() : RequestTest(5) {}

    void SetUp() override {
        RequestTest::SetUp();
        for (int32_t code : {17, 1010, 1011, 1012})
            log.Layout(kReqWindow, code, {LogParam::Plain, 0, LogParam::Ints, 0});
        log.Layout(kReqWindow, 1030, {LogParam::Ints, 5, LogParam::Plain, 0});
        log.Layout(kReqImage, 1030, {LogParam::Ints, 5, LogParam::Plain, 0});
        log.Layout(kReqPlot, 1047, {LogParam::Ints, 2, LogParam::Plain, 0});
    }

    // Makes set i a 2 x 3 grid with z = 10 x + y.
    void MakeGrid(int32_t i) {
        chain.Fill(i, 0, 2, 0.0);
        chain.Fill(i, 1, 3, 0.0);
        const int32_t sizes[2] = {2, 3};
        Arry& z = chain.Field(i, 2);
        z.ConstructN(kArryDouble, 2, sizes);
        double* p = reinterpret_cast<double*>(z.FirstPtr());
        for (int32_t x = 0; x < 2; ++x) {
            for (int32_t y = 0; y < 3; ++y)
                p[x * 3 + y] = 10.0 * x + y;
        }
        chain.Handle(i)->noZ = 0;
    }
};

TEST_F(DataSetFunctionsTest, HandlesAndChainRequests) {
    RunTable({
        {"?DS(3)", "", "Datensatz 3"},
        {"?DS(2.4)", "", "Datensatz 2"},
        {"?DS(2.5)", "", "Datensatz 3"},
        {"?DS()", "", "Datensatz (ungültig)"},
        {"?DS(0)", "", "!Ungültiger Datensatzindex!"},
        {"?DS(\"a\")", "", "!Datensatzindex erwartet"},
        // A set that exists and no count: nothing to ask the client.
        {"?CREATE(2)", "", "Datensatz 2"},
        {"?CREATE(2, 1)", "9/1/1/0/0", "Datensatz 2"},
        {"?CREATE(9)", "9/8/0/0/0", "Datensatz 9"},
        {"?CREATE(, 3)", "9/-1/3/0/0", "Datensatz 2"},
        {"?CREATE()", "9/-1/0/0/0", "Datensatz 2"},
        {"?CREATE(DS())", "9/-1/0/0/0", "Datensatz 2"},
        {"?CREATE(, 0)", "", "!Ungültige Anzahl von Datensätzen!"},
        {"?CREATE(2, -1)", "", "!Ungültige Anzahl von Datensätzen!"},
        {"?DS(2).REMOVE()", "9/1/1/0/2", "1"},
        {"?DS(2).REMOVE(10)", "9/1/10/0/2", "1"},
        {"?DS(2).REMOVE(1, 2)", "", "!Zu viele Parameter!"},
        // A set that does not exist is not removed, and the client is not asked.
        {"?DS(7).REMOVE()", "", "0"},
        {"?DS(1).MOVETO(4)", "9/0/1/3/3", "1"},
        {"?DS(1).MOVETO(DS(4), 2)", "9/0/2/3/3", "1"},
        {"?DS(8).MOVETO(4)", "", "!Ungültiger Datensatzindex!"},
        {"?DS(3).SETACTIVE()", "16/2/0/0/1063", "Datensatz 2"},
        {"?DS(9).SETACTIVE()", "", "!Ungültiger Datensatzindex!"},
        {"?DS(9).GETACTIVE()", "16/0/0/0/1064", "Datensatz 2"},
        {"?\"a\".GETACTIVE()", "", "!Datensatzindex erwartet"},
    });
}

TEST_F(DataSetFunctionsTest, RefusedRequestsGiveTheFailureResults) {
    host.Answer(kReqDataSet, {0});
    EXPECT_EQ(Outcome("?DS(2).REMOVE()"), "0");
    EXPECT_EQ(Outcome("?DS(2).MOVETO(1)"), "0");
    host.Answer(kReqDataSet, {-1});
    EXPECT_EQ(Outcome("?CREATE(2, 1)"), "Datensatz 2");
}

TEST_F(DataSetFunctionsTest, CreateAndGetActiveSetTheHandleVariable) {
    ASSERT_EQ(Run({"HANDLE HV, GV", "HV = DS()"}, &chain.Access()), 0);
    host.Answer(kReqDataSet, {6});
    EXPECT_EQ(Outcome("HV.CREATE(2)"), "");
    EXPECT_EQ(log.Text(), "9/-1/2/0/0");
    EXPECT_EQ(Outcome("?HV"), "Datensatz 7");
    host.Answer(kReqDataSetObject, {3});
    ASSERT_EQ(Run({"GV = DS(1)"}, &chain.Access()), 0);
    EXPECT_EQ(Outcome("GV.GETACTIVE()"), "");
    EXPECT_EQ(Outcome("?GV"), "Datensatz 4");
}

TEST_F(DataSetFunctionsTest, ViewsAndViewRequests) {
    host.Answer(kReqWindow, {12});
    ASSERT_EQ(Run({"HANDLE VW", "VW = VIEW()"}, &chain.Access()), 0);
    log.serve = [](CmdRequest& r) {
        if (r.type != kReqWindow || r.result != 1002) return false;
        static const char kTitle[] = "Liste";
        r.param1 = reinterpret_cast<intptr_t>(kTitle);
        r.result = 1;
        return true;
    };
    EXPECT_EQ(Outcome("?VIEW()"), "Datenansicht 1 (\"Liste\")")
        << "the handle text asks the window for its number and name";
    log.serve = nullptr;
    RunTable({
        {"?VIEW(1, DS(3), VECTOR(4, 5)).GETTYPE()", "11/0/4/[0,2,3,4]/17", "48"},
        {"?VW.VIEW(2, 3)", "11/12/2/[1,2]/1012", "1"},
        {"?VW.ADD(VECTOR(1, 2))", "11/12/2/[0,1]/1010", "1"},
        {"?VW.ADD()", "", "!Zu wenige Parameter!"},
        {"?DS(1).ADD(2)", "", "!Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!"},
        {"?VW.REMOVE(DS(2))", "11/12/1/[1]/1011", "1"},
    });
}

TEST_F(DataSetFunctionsTest, ViewOfFitOpticsAndImageWindowsAndPlotRemoval) {
    Window("FW", kCmdFit, 3);
    Window("OW", kCmdOptics, 4);
    Window("IW", kCmdImage, 5);
    Window("PW", kCmdPlot, 6);
    RunTable({
        {"?FW.VIEW()", "11/3/[-1,-1,-1,0,0]/0/1030", "1"},
        {"?FW.VIEW(1.9, , 3)", "11/3/[1,-1,3,0,0]/0/1030", "1"},
        {"?OW.VIEW(1, 2, 3, 4)", "", "!Zu viele Parameter!"},
        {"?IW.VIEW(-1, -1, -1, -1, 0.5)", "15/5/[-1,-1,-1,-1,32768]/0/1030", "1"},
        {"?IW.VIEW(, , , , 1e-9)", "15/5/[-1,-1,-1,-1,1]/0/1030", "1"},
        {"?IW.VIEW(, , , , 1e6)", "15/5/[-1,-1,-1,-1,-1]/0/1030", "1"},
        {"?IW.VIEW(1, 2, 3, 4, 5, 6)", "", "!Zu viele Parameter!"},
        {"?PW.REMOVE()", "12/6/[0,0]/0/1047", "1"},
        {"?PW.REMOVE(2, 3)", "12/6/[2,3]/0/1047", "1"},
        {"?PW.REMOVE(2, 3, 4)", "", "!Zu viele Parameter!"},
    });
}

TEST_F(DataSetFunctionsTest, FieldsAndConversions) {
    chain.Fill(0, 0, 3, 0.0);
    chain.Fill(0, 1, 3, 5.0);
    EXPECT_EQ(Outcome("?X(1)[2]"), "2");
    EXPECT_EQ(Outcome("?DS(1).Y()[0]"), "5");
    EXPECT_EQ(Outcome("?DS(1).ARRAY(1)[1]"), "6");
    EXPECT_EQ(Outcome("?DS(1).ARRAY(3)"), "!Ungültige Dimensionsangabe!");
    EXPECT_EQ(Outcome("?X(7)"), "!Ungültiger Datensatzindex!");

    // Writing through the reference changes the set and flags it.
    chain.Access().ClearModified();
    EXPECT_EQ(Outcome("Y(1)[0] = 9"), "");
    EXPECT_TRUE(chain.Changed(0));

    chain.Access().ClearModified();
    EXPECT_EQ(Outcome("?EXCHXY(1)"), "0");
    EXPECT_TRUE(chain.Changed(0));
    EXPECT_EQ(Outcome("?X(1)[0] + 100 * Y(1)[2]"), "209");

    // No grid: MAKELINE leaves the set alone.
    EXPECT_EQ(Outcome("?MAKELINE(1)"), "0");
    EXPECT_EQ(chain.Field(0, 0).Count(), 3);

    MakeGrid(1);
    EXPECT_EQ(Outcome("?MAKELINE(2)"), "1");
    EXPECT_EQ(chain.Field(1, 0).Count(), 6);
    EXPECT_EQ(chain.Field(1, 2).NumDims(), 1);
    EXPECT_EQ(Outcome("?Z(2)[4], ?X(2)[4], ?Y(2)[4]"), "11|1|1");
    EXPECT_EQ(Outcome("?DS(2).MAKEGRID()"), "Datensatz 2");
    EXPECT_EQ(chain.Field(1, 0).Count(), 2);
    EXPECT_EQ(chain.Field(1, 1).Count(), 3);
    EXPECT_EQ(Outcome("?Z(2)[1, 2]"), "12");
    EXPECT_EQ(Outcome("?MAKEGRID(1)"),
              "!Der Datensatz hat nicht die Form einer 3D Koordinatenliste!");
}

// MAKEGRID with a mode other than 0 turns scattered points into a grid: a
// coordinate list of 400 points on a 20 x 20 raster, given in an order that is
// not the raster's, becomes a grid that holds the plane z = x + 2 y at its nodes.
TEST_F(DataSetFunctionsTest, MakeGridByInterpolationBuildsAGrid) {
    constexpr int32_t n = 20;
    for (int32_t c = 0; c < 3; ++c)
        chain.Fill(0, c, n * n, 0.0);
    double* x = reinterpret_cast<double*>(chain.Field(0, 0).FirstPtr());
    double* y = reinterpret_cast<double*>(chain.Field(0, 1).FirstPtr());
    double* z = reinterpret_cast<double*>(chain.Field(0, 2).FirstPtr());
    for (int32_t k = 0; k < n * n; ++k) {
        const int32_t p = (k * 7) % (n * n); // 7 and 400 are coprime: each point once
        x[k] = p % n;
        y[k] = 0.5 * (p / n);
        z[k] = x[k] + 2.0 * y[k];
    }
    chain.Handle(0)->noZ = 0;
    for (const char* call : {"?MAKEGRID(DS(1), 1)", "?DS(1).MAKEGRID(3)"}) {
        SCOPED_TRACE(call);
        chain.Access().ClearModified();
        EXPECT_EQ(Outcome(call), "Datensatz 1");
        EXPECT_TRUE(chain.Changed(0));
        const Arry& gx = chain.Field(0, 0);
        const Arry& gy = chain.Field(0, 1);
        const Arry& gz = chain.Field(0, 2);
        ASSERT_EQ(gz.NumDims(), 2);
        ASSERT_EQ(gz.DimSize(0), gx.Count());
        ASSERT_EQ(gz.DimSize(1), gy.Count());
        ASSERT_GT(gx.Count(), 1);
        ASSERT_GT(gy.Count(), 1);
        EXPECT_EQ(gx.Value1D(0), 0.0);
        EXPECT_EQ(gx.Value1D(gx.Count() - 1), 19.0);
        EXPECT_EQ(gy.Value1D(0), 0.0);
        EXPECT_EQ(gy.Value1D(gy.Count() - 1), 9.5);
        // Every node lies in the points' hull, on the plane z = x + 2 y.
        const double* zz = reinterpret_cast<const double*>(gz.Data());
        for (int32_t i = 0; i < gx.Count(); ++i) {
            for (int32_t j = 0; j < gy.Count(); ++j)
                EXPECT_NEAR(zz[i * gy.Count() + j], gx.Value1D(i) + 2.0 * gy.Value1D(j), 1e-9)
                    << i << ", " << j;
        }
    }
    // A grid with a hole keeps its nodes and gets the hole filled.
    MakeGrid(1);
    reinterpret_cast<double*>(chain.Field(1, 2).FirstPtr())[4] = NAN;
    EXPECT_EQ(Outcome("?MAKEGRID(2, 1)"), "Datensatz 2");
    EXPECT_EQ(chain.Field(1, 0).Count(), 2);
    EXPECT_EQ(chain.Field(1, 1).Count(), 3);
    EXPECT_EQ(Outcome("?Z(2)[1, 1]"), "11");
    // Points without z are no coordinate list: the call fails and the set stays.
    chain.Fill(2, 0, 5, 0.0);
    chain.Fill(2, 1, 5, 3.0);
    chain.Handle(2)->noZ = 1;
    EXPECT_EQ(Outcome("?MAKEGRID(3, 1)"),
              "!Der Datensatz hat nicht die Form einer 3D Koordinatenliste!");
    EXPECT_EQ(chain.Field(2, 0).Count(), 5);
    EXPECT_EQ(chain.Field(2, 1).Count(), 5);
}

TEST_F(DataSetFunctionsTest, RasterizeAndTriangulate) {
    MakeGrid(0);
    // Set 2: four corner points of the unit square with z = x + y.
    const double xs[4] = {0, 1, 0, 1};
    const double ys[4] = {0, 0, 1, 1};
    chain.Fill(1, 0, 4, 0.0);
    chain.Fill(1, 1, 4, 0.0);
    chain.Fill(1, 2, 4, 0.0);
    double* x = reinterpret_cast<double*>(chain.Field(1, 0).FirstPtr());
    double* y = reinterpret_cast<double*>(chain.Field(1, 1).FirstPtr());
    double* z = reinterpret_cast<double*>(chain.Field(1, 2).FirstPtr());
    for (int32_t k = 0; k < 4; ++k) {
        x[k] = xs[k];
        y[k] = ys[k];
        z[k] = xs[k] + ys[k];
    }
    chain.Handle(1)->noZ = 0;

    EXPECT_EQ(Outcome("?RASTERIZE(3, 2)"), "!Der Zieldatensatz hat keine geeignete Form!");
    EXPECT_EQ(Outcome("?RASTERIZE(1, 2, 0, 0, 3)"), "!Ungültiger Optionsparameter!");
    EXPECT_EQ(Outcome("?RASTERIZE(1, 3)"), "!2D- oder 3D-Koordinatenliste erwartet!");
    // The grid of set 1 (x 0..1, y 0..2) takes the plane z = x + y inside the square.
    chain.Access().ClearModified();
    EXPECT_EQ(Outcome("?RASTERIZE(1, 2)"), "Datensatz 1");
    EXPECT_TRUE(chain.Changed(0));
    EXPECT_EQ(Outcome("?Z(1)[0, 0], ?Z(1)[1, 1], ?ISVALID(Z(1)[0, 2])"), "0|2|0");
    // Option 2 chooses the grid itself, even for a target without a grid.
    EXPECT_EQ(Outcome("?DS(3).RASTERIZE(2, 0, 0, 2)"), "Datensatz 3");
    EXPECT_EQ(Outcome("?DIMS(Z(3))"), "2");

    // The triangulation of the square: 5 edges, separated by invalid points.
    EXPECT_EQ(Outcome("?TRIANGULATE(4, 2, 0, 0, 0)"), "Datensatz 4");
    EXPECT_EQ(chain.Field(3, 0).Count(), 10);
    EXPECT_EQ(chain.Field(3, 2).Count(), 10);
    EXPECT_EQ(Outcome("?TRIANGULATE(4, 2)"), "Datensatz 4");
    EXPECT_EQ(chain.Field(3, 0).Count(), 14);
    // Points without z give X and Y only.
    chain.Fill(4, 0, 3, 0.0);
    chain.Fill(4, 1, 3, 1.0);
    y = reinterpret_cast<double*>(chain.Field(4, 1).FirstPtr());
    y[2] = 0.0;
    EXPECT_EQ(Outcome("?DS(4).TRIANGULATE(5, 0, 0, 0)"), "Datensatz 4");
    EXPECT_EQ(chain.Field(3, 0).Count(), 6);
    EXPECT_EQ(chain.Field(3, 2).NumDims(), 0);
}

} // namespace
