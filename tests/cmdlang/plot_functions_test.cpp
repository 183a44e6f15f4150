// The plot built-ins against the recording host: the records they send to plot
// windows and to the client for data sets, the handle numbers they change, and
// their argument errors.
#include "cmdlang/plot_requests.h"
#include "request_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture with prepared window handles for checking which requests a plot built-in sends. A logged
// record reads type/number/param2/param3/message, and the layouts tell the log how to print the
// two parameters: as a plain number, a text, a list of values behind an address, or just "p" for a
// pointer.
class PlotFunctionsTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        // The same messages can go to several kinds of receiver, so each kind gets the same
        // layouts.
        for (int32_t type :
             {kReqWindow, kReqPlot, kReqFit, kReqOptics, kReqImage, kReqDataSetObject}) {
            log.Layout(type, 1060, {LogParam::Ints, 2, LogParam::Plain, 0});
            log.Layout(type, 1044, {LogParam::Ints, 2, LogParam::Pointer, 0});
            log.Layout(type, 1045, {LogParam::Ints, 4, LogParam::Pointer, 0});
            log.Layout(type, 1046, {LogParam::Ints, 2, LogParam::Text, 0});
            log.Layout(type, 1048, {LogParam::Ints, 2, LogParam::Doubles, 6});
            log.Layout(type, 1049, {LogParam::Ints, 2, LogParam::Texts, 2});
            log.Layout(type, 1050, {LogParam::Ints, 6, LogParam::Plain, 0});
            log.Layout(type, 1051, {LogParam::Ints, 7, LogParam::Plain, 0});
            log.Layout(type, 1052, {LogParam::Ints, 8, LogParam::Plain, 0});
            log.Layout(type, 1053, {LogParam::Ints, 3, LogParam::Doubles, 6});
            log.Layout(type, 1054, {LogParam::Ints, 4, LogParam::Plain, 0});
            log.Layout(type, 1055, {LogParam::Ints, 3, LogParam::Plain, 0});
            log.Layout(type, 1057, {LogParam::Ints, 2, LogParam::Ints, 3});
            log.Layout(type, 1015, {LogParam::Text, 0, LogParam::Plain, 0});
        }
        // PLOT() and PLOT(3) pass plain numbers here; the test that passes a file name switches
        // this layout to text first.
        log.Layout(kReqPlot, 17, {LogParam::Plain, 0, LogParam::Plain, 0});
        ASSERT_EQ(Run({"HANDLE PW, QP, FW, IW, VW, UH", "VAR A = VECTOR(1, 2), B = VECTOR(3, 4)"},
                      &chain.Access()),
                  0);
        // The handles get their kind and number directly, without a request that opens a window.
        Var("PW").SetHandle(kCmdPlot, 6);
        Var("QP").SetHandle(kCmdPlot, 8);
        // Non-zero diagram and curve numbers make it visible that they are passed on, as in the
        // [2,5] of the QP records.
        Var("QP").diagram = 2;
        Var("QP").curve = 5;
        Var("FW").SetHandle(kCmdFit, 3);
        Var("IW").SetHandle(kCmdImage, 5);
        Var("VW").SetHandle(kCmdDataView, 7);
    }
};

// A leading "!" in an expected outcome marks an error message instead of printed output.
constexpr const char* kWrongKind =
    "!Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!";

TEST_F(PlotFunctionsTest, RequestsAndRecords) {
    host.Answer(kReqPlot, {9});
    // Each row holds the script, the records it must send and its outcome. An empty record column
    // means that no request may leave, which is how argument errors are shown to be caught
    // beforehand.
    RunTable({
        {"?PLOT().HANDLE()", "12/0/0/2/17", "9"},
        {"?PLOT(3).GETTYPE()", "12/0/3/1/17", "49"},
    });
    // From here plot requests are answered with 1, and the rows below depend on that number.
    host.Answer(kReqPlot, {1});
    log.Layout(kReqPlot, 17, {LogParam::Text, 0, LogParam::Plain, 0});
    // The rows share the handles, so their order counts. ADDDIAG is answered 1 and stores it as
    // the diagram of PW, ADDCURVE then sends [1,0] and stores curve 1, and later rows send [1,1].
    // Data sets count from 1 in scripts but from 0 in records: DS(2) is sent as 1. Omitted
    // arguments still fill their place, with -1e+06 in SETDIAGLAYOUT, -1 in SETCURVESTYLE, -2 in
    // SETCURVECOLOR and 0 in SETCOLORREF.
    RunTable({
        {"?PLOT(\"k.dgm\").HANDLE()", "12/0/'k.dgm'/0/17", "1"},
        {"?PW.GETSEL(3)", "", "0"},
        {"?PW.GETSEL(0)", "12/6/[0,0]/0/1060", "1"},
        {"?DS(1).GETSEL()", "", kWrongKind},
        {"?DS(2).ADDTOPLOT(PW, 2, 3).HANDLE()", "16/1/6/515/1036", "1"},
        {"?FW.ADDTOPLOT().HANDLE()", "13/3/0/-1/1036", "1"},
        {"?PW.ADDDIAG(2)", "12/6/2/-11111/1061", "1"},
        {"?PW.ADDCURVE(DS(2))", "12/6/[1,0]/p/1044", "1"},
        {"?PW.ADDCURVE(DS(7))", "", "!Ungültiger Datensatzindex!"},
        {"?PW.ADDCURVE(A, B, , 1)", "",
         "!Einzelfelder können von Kurven derzeit nicht referenziert werden!"},
        {"?PW.ADDCURVE(DS(1), 1, 1, 0)", "", "!Zu viele Parameter!"},
        {"?FW.ADDCURVE(DS(1))", "", kWrongKind},
        {"?QP.SETDIAGTEXT(\"Titel\")", "12/8/[2,5]/['Titel',null]/1049", "1"},
        {"?QP.SETDIAGLAYOUT(0.1, , 0.5)", "12/8/[2,5]/[0.1,-1e+06,0.5,-1e+06,-1e+06,-1e+06]/1048",
         "1"},
        {"?QP.SETAXIS(1, 2, 0, 10, , \"%g\")", "12/8/[2,1,23,2]/p/1045", "1"},
        {"?PW.SETAXIS(-3)", "12/6/[1,-3,0,0]/p/1045", "1"},
        {"?PW.SETAXIS(-1, 0, 1)", "",
         "!Zu Achsengruppen kann kein weiterer Parameter angegeben werden!"},
        {"?IW.SETAXIS(-1, 1, 5)", "", "!Ausschnitt deaktivieren: Kein weiterer Parameter erlaubt!"},
        {"?DS(1).SETAXIS(1)", "", kWrongKind},
        {"?VW.SETAXISTEXT(2, \"Zeit\")", "11/7/[0,2]/'Zeit'/1046", "1"},
        {"?IW.SETAXISTEXT(2, \"Zeit\")", "", kWrongKind},
        {"?QP.SETCURVESTYLE(1, , 3)", "12/8/[2,5,1,-1,3,-1]/0/1050", "1"},
        {"?DS(3).SETCURVESTYLE(4)", "16/2/[0,0,4,-1,-1,-1]/0/1050", "1"},
        {"?DS(4).SETCURVESTYLE(4)", "", "!Ungültiger Datensatzindex!"},
        {"?FW.SETCURVESTYLE(4)", "", kWrongKind},
        {"?PW.SETSYMBOL(3)", "12/6/[1,1,3,0]/0/1054", "1"},
        {"?PW.SETCURVECOLOR(18)", "12/6/[1,1,2,-2,-2,-2,-2]/0/1051", "1"},
        {"?PW.SETCURVECOLOR(-5, 3)", "12/6/[1,1,11,3,-2,-2,-2]/0/1051", "1"},
        {"?PW.SETCURVECOLOR(QP, 1)", "",
         "!Nach einem Handle als Farbquelle sind keine weiteren Angaben erlaubt!"},
        {"?PW.SETCOLORCODING(1, 2)", "12/6/[1,1,1,2,-2,-2,2147483647,-1]/0/1052", "1"},
        {"?PW.SETCOLORREF(1, , 3)", "12/6/[1,1,5]/[1,0,3,0,0,0]/1053", "1"},
        {"?PW.SETSTYLES(QP)", "12/6/[1,1]/[8,2,5]/1057", "1"},
        {"?DS(1).SETSTYLES(DS(2))", "16/0/[0,0]/[0,1,0]/1057", "1"},
        {"?DS(1).SETSTYLES(DS(9))", "", "!Ungültiger Datensatzindex!"},
        {"?PW.SETLEGEND(0)", "12/6/[1,1,0]/0/1055", "1"},
        {"?DS(2).SETLEGEND(\"Name\")", "16/1/'Name'/0/1015", "1"},
        {"?DS(2).SETLEGEND(1)", "", kWrongKind},
    });
    // The numbers that ADDDIAG and ADDCURVE answered stay in the handle.
    EXPECT_EQ(Var("PW").diagram, 1);
    EXPECT_EQ(Var("PW").curve, 1);
    // Texts by address.
    log.Layout(kReqPlot, 1061, {LogParam::Text, 0, LogParam::Plain, 0});
    log.Layout(kReqPlot, 1055, {LogParam::Ints, 3, LogParam::Text, 0});
    // A name without extension gets ".dgm", one with an extension stays as it is, and the position
    // -5 is sent as -1.
    RunTable({
        {"?PW.ADDDIAG(\"vorlage\", -5)", "12/6/'vorlage.dgm'/-1/1061", "1"},
        {"?PW.ADDDIAG(\"v.dat\", 2)", "12/6/'v.dat'/2/1061", "1"},
        {"?PW.SETLEGEND(\"Kurve\")", "12/6/[1,1,-1]/'Kurve'/1055", "1"},
    });
}

TEST_F(PlotFunctionsTest, HandleNumbersChange) {
    EXPECT_EQ(Outcome("PW.SELECT(2, 1)"), "");
    EXPECT_EQ(Var("PW").diagram, 2);
    EXPECT_EQ(Var("PW").curve, 1);
    // With two arguments SELECT only changes the numbers in the handle and sends nothing.
    EXPECT_EQ(log.Text(), "");
    // The omitted first argument keeps diagram 2; giving the third one is what makes SELECT send a
    // request.
    EXPECT_EQ(Outcome("PW.SELECT(, 4, 0)"), "");
    EXPECT_EQ(Var("PW").diagram, 2);
    EXPECT_EQ(Var("PW").curve, 4);
    EXPECT_EQ(log.Text(), "12/6/0/0/1037");
    EXPECT_EQ(Outcome("VW.SELECT(1, 2)"), "!Zu viele Parameter!");
    // A data view takes a single number, and it is stored as the curve.
    EXPECT_EQ(Outcome("VW.SELECT(3)"), "");
    EXPECT_EQ(Var("VW").curve, 3);
    EXPECT_EQ(Outcome("IW.SELECT(3)"), kWrongKind);
    EXPECT_EQ(Outcome("5 .SELECT(3)"), "!Diese Funktion benötigt ein Handle");

    // The same answer ends up in different places: ADDCURVE stores it as the curve, ADDDIAG as the
    // diagram.
    host.Answer(kReqPlot, {3});
    EXPECT_EQ(Outcome("?PW.ADDCURVE(A, B)"), "3");
    EXPECT_EQ(Var("PW").curve, 3);
    EXPECT_EQ(Outcome("?PW.ADDDIAG()"), "3");
    EXPECT_EQ(Var("PW").diagram, 3);
    // A refused operation leaves the handle alone.
    host.Answer(kReqPlot, {0});
    // The script still gets the 0, but the handle keeps curve 3 from before.
    EXPECT_EQ(Outcome("?PW.ADDCURVE(DS(1))"), "0");
    EXPECT_EQ(Var("PW").curve, 3);

    // The selection answer comes back in the parameters.
    log.serve = [](CmdRequest& r) {
        // The result field carries the message number on the way in and the answer on the way out.
        // Returning false leaves a request to the ordinary answers.
        if (r.type != kReqPlot || r.result != 1060) return false;
        // The parameters themselves are overwritten, not the two integers that param2 pointed to.
        r.param2 = 4;
        r.param3 = 7;
        r.result = 1;
        return true;
    };
    // Argument 1 picks the first returned number, 2 the second, and -1 gives the second here as
    // well.
    EXPECT_EQ(Outcome("?PW.GETSEL(1), ?PW.GETSEL(2), ?PW.GETSEL(-1)"), "4|7|7");
}

TEST_F(PlotFunctionsTest, CurveSourcesAndColourSources) {
    CmdCurveSource seen;
    int32_t colourAsked = 0;
    log.serve = [&](CmdRequest& r) {
        // The record is copied while the request is being served, since only its address is passed
        // and the checks run later.
        if (r.result == 1044) seen = *reinterpret_cast<const CmdCurveSource*>(r.param3);
        // A 1 in param3 asks for the colours of a curve: the receiver fills the record behind
        // param2. The first two entries name diagram and curve, the other five become 12 to 16.
        if (r.result == 1051 && r.param3 == 1) {
            int32_t* record = reinterpret_cast<int32_t*>(r.param2);
            EXPECT_EQ(record[0], 2);
            EXPECT_EQ(record[1], 5);
            for (int32_t i = 2; i < 7; ++i)
                record[i] = 10 + i;
            ++colourAsked;
        }
        // Returning false after looking on lets the usual answer of 1 follow.
        return false;
    };
    EXPECT_EQ(Outcome("?PW.ADDCURVE(DS(2), 0)"), "1");
    EXPECT_EQ(seen.index, 1);
    EXPECT_EQ(seen.set, chain.Handle(1));
    EXPECT_EQ(seen.link, 0);
    EXPECT_EQ(seen.option, 1);
    EXPECT_EQ(Outcome("?PW.ADDCURVE(A, B, , , 2)"), "1");
    // The record holds the variables' own arrays by address, not copies, and the omitted third
    // array arrives as null.
    EXPECT_EQ(seen.x, Var("A").array);
    EXPECT_EQ(seen.y, Var("B").array);
    EXPECT_EQ(seen.z, nullptr);
    EXPECT_EQ(seen.option, 2);

    EXPECT_EQ(Outcome("?PW.SETCURVECOLOR(QP)"), "1");
    EXPECT_EQ(colourAsked, 1);
    // Two requests: the first asks QP for its colours and is logged before the callback fills it,
    // hence the zeros; the second hands 12 to 16 on to PW. PW is at diagram 0 and curve 1, because
    // the ADDCURVE calls above were answered 1 and no diagram was added.
    EXPECT_EQ(log.Text(), "12/8/[2,5,0,0,0,0,0]/1/1051 12/6/[0,1,12,13,14,15,16]/0/1051");
}

} // namespace
