// The window built-ins against the recording host: the window requests they
// send, FIND's search requests and the handles made of their answers, and the
// colour channels SETCOLOR and SETCOLOR16 set in arrays.
#include "request_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Expected when a window function is called on a data set such as DS(1); the table rows pair it
// with an empty request, so the refusal has to come before anything is sent.
constexpr const char* kNotForDataSets =
    "!Dieser Befehl kann auf Datensätze nicht angewendet werden!";

class WindowFunctionsTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        // Codes 1003 and 1004 carry a string in their second parameter; this layout has the log
        // print it quoted, or as null when none was given.
        for (int32_t code : {1003, 1004})
            log.Layout(kReqWindow, code, {LogParam::Text, 0, LogParam::Plain, 0});
        // The handles must be declared before Var can set them. UH stays unset, and its CLOSE goes
        // out with window 0.
        ASSERT_EQ(Run({"HANDLE PW, VW, UH"}, &chain.Access()), 0);
        Var("PW").SetHandle(kCmdPlot, 6);
        Var("VW").SetHandle(kCmdDataView, 7);
    }
};

TEST_F(WindowFunctionsTest, WindowRequests) {
    // A row holds the statement, the request as type/window/second parameter/third parameter/code,
    // and the result; an empty request means none was sent. Fractions are cut towards zero, so
    // SETPOS(10.7, -2.5) sends 10 and -2. A skipped argument still counts, which gives
    // SETCOLOR16(0xFF, , 1) too many.
    RunTable({
        {"?PW.CLOSE()", "11/6/0/0/1001", "1"},
        {"?DS(1).CLOSE()", "", kNotForDataSets},
        {"?UH.CLOSE()", "11/0/0/0/1001", "1"},
        {"?5 .CLOSE()", "", "!Diese Funktion benötigt ein Handle"},
        {"?VW.SETTITLE(\"Messung\")", "11/7/'Messung'/0/1003", "1"},
        {"?VW.SETTITLE(3)", "", "!String erwartet!"},
        {"?VW.SHOWTOOLTIP(\"Hinweis\", 500)", "11/7/'Hinweis'/500/1004", "1"},
        {"?VW.SHOWTOOLTIP()", "11/7/null/0/1004", "1"},
        {"?PW.SHOW(3, 9)", "11/6/3/0/1005", "1"},
        {"?PW.SHOW()", "", "!Diese Funktion benötigt einen skalaren Parameter!"},
        {"?PW.SETPOS(10.7, -2.5)", "11/6/10/-2/1006", "1"},
        {"?PW.SETSIZE(300, 200)", "11/6/300/200/1007", "1"},
        {"?PW.SETSIZE(300)", "", "!Diese Funktion benötigt einen skalaren Parameter!"},
        {"?PW.SETCOLOR()", "11/6/16777215/0/1008", "1"},
        {"?PW.SETCOLOR(0xFF0000)", "11/6/16711680/0/1008", "1"},
        {"?PW.SETCOLOR(0xFF0000, 1)", "", "!Zu viele Parameter!"},
        {"?PW.SETCOLOR16(0xFF, , 1)", "", "!Zu viele Parameter!"},
        {"?DS(2).SETCOLOR(1)", "", kNotForDataSets},
    });
}

TEST_F(WindowFunctionsTest, TitleAnswer) {
    log.serve = [](CmdRequest& r) {
        // On entry result holds the request code; the handler replaces it with the answer. The
        // title is static because it is read after the handler has returned.
        if (r.result != 1002) return false;
        static const char kTitle[] = "Plot A";
        r.param1 = reinterpret_cast<intptr_t>(kTitle);
        r.result = r.param1 ? 1 : 0;
        return true;
    };
    EXPECT_EQ(Outcome("?PW.GETTITLE()"), "Plot A");
    EXPECT_EQ(Outcome("?DS(1).GETTITLE()"), kNotForDataSets);
}

TEST_F(WindowFunctionsTest, Find) {
    log.Layout(kReqWindow, 18, {LogParam::Plain, 0, LogParam::Plain, 0});
    // The answer's top byte is the window kind, the rest its index: 0x01000009 gives type 49 and
    // handle 9. Arguments go out counted from 0, so FIND(2, 3) sends 1 and 2.
    host.Answer(kReqWindow, {int32_t(0x01000009)});
    RunTable({
        {"?FIND(7)", "", "!Ungültiger Handle-Typ!"},
        {"?FIND(-1)", "", "!Ungültiger Handle-Typ!"},
        {"?FIND().GETTYPE()", "11/512/-1/0/18", "49"},
        {"?FIND(2, 3).HANDLE()", "11/1/2/0/18", "9"},
    });
    // Code 18 now carries text in its second parameter, so the layout has to change first. A
    // search by name adds 256 to the kind, making the plot's 1 into 257.
    log.Layout(kReqWindow, 18, {LogParam::Text, 0, LogParam::Plain, 0});
    RunTable({
        {"?FIND(PW, \"Messung\", 2).HANDLE()", "11/257/'Messung'/2/18", "9"},
    });
    log.Layout(kReqWindow, 18, {LogParam::Plain, 0, LogParam::Text, 0});
    RunTable({
        {"?FIND(3, 1, \"x\").HANDLE()", "11/2/0/'x'/18", "9"},
        {"?FIND(3, 1, 2)", "", "!String erwartet!"},
    });
    // An answer with kind 255 is an undefined handle.
    host.Answer(kReqWindow, {int32_t(0xFF000000u)});
    EXPECT_EQ(Outcome("?FIND(2, 3).GETTYPE()"), "0");

    // For data sets the answer is a plain index from 0, so 2 prints as Datensatz 3.
    host.Answer(kReqDataSetObject, {2});
    log.Layout(kReqDataSetObject, 18, {LogParam::Plain, 0, LogParam::Plain, 0});
    EXPECT_EQ(Outcome("?FIND(0, 2)"), "Datensatz 3");
    EXPECT_EQ(log.Text(), "16/0/2/0/18");
    log.Layout(kReqDataSetObject, 18, {LogParam::Text, 0, LogParam::Plain, 0});
    EXPECT_EQ(Outcome("?FIND(DS(1), \"Kalibrierung\")"), "Datensatz 3");
    EXPECT_EQ(log.Text(), "16/1/'Kalibrierung'/0/18");

    // In object notation the handle itself becomes the found one.
    host.Answer(kReqWindow, {int32_t(0x0100000B)});
    log.Layout(kReqWindow, 18, {LogParam::Plain, 0, LogParam::Plain, 0});
    EXPECT_EQ(Outcome("PW.FIND(5)"), "");
    EXPECT_EQ(log.Text(), "11/1/4/0/18");
    EXPECT_EQ(Var("PW").type, kCmdPlot);
    EXPECT_EQ(Var("PW").index, 11);
}

TEST_F(WindowFunctionsTest, ColourChannelsOfArrays) {
    ASSERT_EQ(Run({"VAR A = VECTOR(0, 0xFFFFFF)", "VAR N = 0x123456"}, &chain.Access()), 0);
    EXPECT_EQ(Outcome("A.SETCOLOR(4, 0)"), "!Ungültiger Farbindex!");
    EXPECT_EQ(Outcome("A.SETCOLOR(-1, 0)"), "!Ungültiger Farbindex!");
    // Channel 1 is the second lowest byte: 0x80 there turns 0 into 0x8000, which is 32768, and
    // 0xFFFFFF into 0xFF80FF.
    EXPECT_EQ(Outcome("A.SETCOLOR(1, 0x80)"), "");
    EXPECT_EQ(Outcome("?A[0], ?A[1] == 0xFF80FF"), "32768|1");
    EXPECT_EQ(Outcome("A.SETCOLOR(0, VECTOR(1, 2))"), "");
    EXPECT_EQ(Outcome("?A[0], ?A[1] == 0xFF8002"), "32769|1");
    // A number variable becomes an array variable (new, so of one black colour).
    EXPECT_EQ(Outcome("N.SETCOLOR(2, 0x40)"), "");
    EXPECT_EQ(Outcome("?N[0] == 0x400000, ?DIMS(N)"), "1|1");
    // 16-bit colours: the fourth word of every colour.
    ASSERT_EQ(Run({"VAR B = VECTOR(0, 0)"}, &chain.Access()), 0);
    EXPECT_EQ(Outcome("B.SETCOLOR16(3, 7), ?ALPHA16(B[0]), ?ALPHA16(B[1]), ?RED16(B[1])"), "7|7|0");
}

} // namespace
