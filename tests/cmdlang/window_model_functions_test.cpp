// The fit, optics and image built-ins against the recording host: the codes and
// parameters they send, what they make of the windows' answers, and their
// argument errors.
#include "cmdlang/plot_requests.h"
#include "request_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Expected when the handle is a window, but of a kind that lacks the function, such as UNDO on an
// image; the rows that use it also expect no request.
constexpr const char* kWrongKindWindowModelFunctions =
    "!Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!";

class WindowModelFunctionsTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        // Layouts belong to a pair of request type and code and tell the log how to read the
        // second and third parameters; the number after Ints or Doubles is how many array elements
        // to print. A wrong count or kind changes the logged text, so it must match what the
        // built-in sends.
        log.Layout(kReqFit, 2006, {LogParam::Plain, 0, LogParam::Doubles, 2});
        log.Layout(kReqFit, 2011, {LogParam::Plain, 0, LogParam::Doubles, 1});
        log.Layout(kReqFit, 2015, {LogParam::Ints, 2, LogParam::Doubles, 1});
        log.Layout(kReqFit, 2019, {LogParam::Plain, 0, LogParam::Plain, 0});
        log.Layout(kReqFit, 2014, {LogParam::Text, 0, LogParam::Plain, 0});
        // This loop gives its codes a common layout, a pointer and a plain number. The lines after
        // it replace that layout for 2010, 2013, 2008 and 1034, so they must stay below the loop.
        for (int32_t code : {1035, 2007, 2008, 2000, 2002, 2010, 2013, 2016, 2020, 1034, 1033})
            log.Layout(kReqFit, code, {LogParam::Pointer, 0, LogParam::Plain, 0});
        log.Layout(kReqFit, 2010, {LogParam::Plain, 0, LogParam::Pointer, 0});
        log.Layout(kReqFit, 2013, {LogParam::Plain, 0, LogParam::Pointer, 0});
        log.Layout(kReqFit, 2008, {LogParam::Pointer, 0, LogParam::Pointer, 0});
        log.Layout(kReqFit, 1034, {LogParam::Pointer, 0, LogParam::Pointer, 0});
        log.Layout(kReqOptics, 2007, {LogParam::Pointer, 0, LogParam::Plain, 0});
        log.Layout(kReqOptics, 2010, {LogParam::Plain, 0, LogParam::Pointer, 0});
        log.Layout(kReqOptics, 2011, {LogParam::Plain, 0, LogParam::Doubles, 1});
        // Code 1035 is laid out again for images because the third parameter differs by window: a
        // fit sends one number, an image two integers, as in p/2 against p/[1,2].
        log.Layout(kReqImage, 1035, {LogParam::Pointer, 0, LogParam::Ints, 2});
        log.Layout(kReqImage, 1033, {LogParam::Pointer, 0, LogParam::Plain, 0});
        log.Layout(kReqImage, 1039, {LogParam::Pointer, 0, LogParam::Plain, 0});
        log.Layout(kReqImage, 1040, {LogParam::Pointer, 0, LogParam::Doubles, 11});
        log.Layout(kReqImage, 1041, {LogParam::Pointer, 0, LogParam::Doubles, 5});
        log.Layout(kReqImage, 1042, {LogParam::Plain, 0, LogParam::Pointer, 0});
        log.Layout(kReqImage, 1043, {LogParam::Plain, 0, LogParam::Pointer, 0});
        log.Layout(kReqImage, 1045, {LogParam::Ints, 4, LogParam::Doubles, 4});
        log.Layout(kReqImage, 17, {LogParam::Plain, 0, LogParam::Plain, 0});
        log.Layout(kReqPlot, 1058, {LogParam::Ints, 3, LogParam::Pointer, 0});
        log.Layout(kReqPlot, 1059, {LogParam::Ints, 2, LogParam::Pointer, 0});
        ASSERT_EQ(Run({"HANDLE PW, FW, OW, IW", "VAR A = VECTOR(1, 2), M = MATRIX(2, 2)"},
                      &chain.Access()),
                  0);
        Var("PW").SetHandle(kCmdPlot, 6);
        Var("FW").SetHandle(kCmdFit, 3);
        Var("OW").SetHandle(kCmdOptics, 4);
        Var("IW").SetHandle(kCmdImage, 5);
    }
};

TEST_F(WindowModelFunctionsTest, FitRequests) {
    // A set pointer is logged as p and a null one as 0, since addresses change from run to run.
    // Nothing writes through the pointers here, so results show their starting values: -1 for
    // GETMODEL, 0 for GETPARAM, and -1 from DIMS. SETSIM picks its code by argument: 0 sends 2003,
    // none 2004, 50 sends 2005, an array 2002 and three numbers 2006. SETPARAM adds a flag to the
    // parameter number: 2 becomes 8194 (8192 + 2) with the value skipped, 16386 (16384 + 2) with a
    // value alone, and 32770 (32768 + 2) with a value and 1.
    RunTable({
        {"?FIT().HANDLE()", "13/0/0/2/17", "1"},
        {"?OPTICS(4).GETTYPE()", "14/0/4/1/17", "51"},
        {"?FW.SETWEIGHT(2)", "13/3/2/0/2001", "1"},
        {"?FW.SETWEIGHT(A)", "13/3/p/0/2000", "1"},
        {"?FW.SETSIM(0)", "13/3/0/0/2003", "1"},
        {"?FW.SETSIM()", "13/3/0/0/2004", "1"},
        {"?FW.SETSIM(50)", "13/3/50/0/2005", "1"},
        {"?FW.SETSIM(A)", "13/3/p/0/2002", "1"},
        {"?FW.SETSIM(20, 1, 3)", "13/3/20/[1,3]/2006", "1"},
        {"?PW.SETSIM(0)", "", kWrongKindWindowModelFunctions},
        {"?FW.CALCSIM()", "13/3/0/0/2008", "1"},
        {"?DIMS(FW.CALCSIM(A))", "13/3/p/p/2008", "-1"},
        {"?DIMS(OW.GETSIM(1))", "14/4/p/1/2007", "-1"},
        {"?FW.GETSIM()", "", "!Diese Funktion benötigt einen skalaren Parameter!"},
        {"?DIMS(FW.GETDATA(2))", "13/3/p/2/1035", "-1"},
        {"?FW.GETDATA(0, 1)", "", "!Zu viele Parameter!"},
        {"?DIMS(PW.GETDATA(1))", "12/6/[0,0,1]/p/1058", "-1"},
        {"?DIMS(IW.GETDATA(1, 2))", "15/5/p/[1,2]/1035", "-1"},
        {"?OW.GETDATA()", "", kWrongKindWindowModelFunctions},
        {"?FW.GETMODEL()", "13/3/p/0/2020", "-1"},
        {"?FW.SETMODEL(4, 2)", "13/3/4/2/2019", "1"},
        {"?FW.SETMODEL(\"a\", 2)", "", "!Zu viele Parameter!"},
        {"?FW.GETPARCOUNT()", "13/3/0/0/2009", "1"},
        {"?FW.GETPARAM(2)", "13/3/2/p/2010", "0"},
        {"?FW.SETPARAM(2, , 0)", "13/3/8194/[0]/2011", "1"},
        {"?FW.SETPARAM(2, 1.5)", "13/3/16386/[1.5]/2011", "1"},
        {"?FW.SETPARAM(2, 1.5, 1)", "13/3/32770/[1.5]/2011", "1"},
        // An optics window's parameter n is the thickness of layer n.
        {"?OW.GETPARAM(0)", "14/4/0/p/2010", "0"},
        {"?OW.SETPARAM(1, 250)", "14/4/16385/[250]/2011", "1"},
        {"?PW.SETPARAM(1, 250)", "", kWrongKindWindowModelFunctions},
        {"?FW.GETPARSTR()", "13/3/0/p/2013", ""},
        {"?FW.SETPARFMT(\"%.3g\")", "13/3/'%.3g'/0/2014", "1"},
        {"?FW.SETPARFMT(3)", "", "!String erwartet!"},
        {"?FW.SETITERCOUNT(20)", "13/3/20/0/2018", "1"},
        {"?FW.ITERATE(10, 0.001)", "13/3/[10,1]/[0.001]/2015", "1"},
        {"?FW.ITERATE()", "13/3/[0,1]/[1e-06]/2015", "1"},
        {"?FW.GETCHISQR()", "13/3/p/0/2016", "0"},
        {"?FW.UNDO()", "13/3/0/0/2017", "1"},
        {"?IW.UNDO()", "", kWrongKindWindowModelFunctions},
    });
}

TEST_F(WindowModelFunctionsTest, ChiResolutionZeroAndOneAreRefused) {
    // The error record keeps the first 80 characters of the text.
    const std::string text = "!Ungültiger Wert für Parameter chi_resolution! (War vor Version 5.5";
    for (const char* statement : {"?FW.ITERATE(10, 1)", "?FW.ITERATE(10, 0)"}) {
        // Only the start of the message is compared, as the rest is cut off in the record. The
        // empty log shows that the value is refused before a request goes out.
        EXPECT_EQ(Outcome(statement).substr(0, text.size()), text) << statement;
        EXPECT_EQ(log.Text(), "") << statement;
    }
}

TEST_F(WindowModelFunctionsTest, FitAnswers) {
    std::string formula;
    // Stands in for the fit window: result holds the code on entry, and numbers are written
    // through whichever parameter the layouts above mark as a pointer. Returning false leaves the
    // host's usual answer in place, which is why SETMODEL still gives 1.
    log.serve = [&](CmdRequest& r) {
        if (r.type != kReqFit) return false;
        if (r.result == 2020) *reinterpret_cast<double*>(r.param2) = 7;
        if (r.result == 2010) *reinterpret_cast<double*>(r.param3) = 2.5;
        if (r.result == 2016) *reinterpret_cast<double*>(r.param2) = 0.125;
        // A model given as text sends -1 where the model number would be and the string in the
        // third parameter. It is copied here because the buffer need not outlive the request.
        if (r.result == 2019 && r.param2 == -1) formula = reinterpret_cast<const char*>(r.param3);
        if (r.result == 2021 || r.result == 2012) {
            static const char kName[] = "Gauss";
            r.param1 = reinterpret_cast<intptr_t>(kName);
            // Parameter 9 is answered with 0 although a name is set, so GETPARNAME(9) must go by
            // the result and give an empty string.
            r.result = r.param2 == 9 ? 0 : 1;
            return true;
        }
        return false;
    };
    EXPECT_EQ(Outcome("?FW.GETMODEL()"), "7");
    EXPECT_EQ(Outcome("?FW.GETPARAM(1)"), "2.5");
    EXPECT_EQ(Outcome("?FW.GETCHISQR()"), "0.125");
    EXPECT_EQ(Outcome("?FW.GETNAME()"), "Gauss");
    EXPECT_EQ(Outcome("?FW.GETPARNAME(1)"), "Gauss");
    EXPECT_EQ(Outcome("?FW.GETPARNAME(9)"), "");
    EXPECT_EQ(Outcome("?FW.SETMODEL(\"a*x\\n+b\\q\")"), "1");
    // The script text holds backslash sequences: \n becomes a line break, while the unknown \q
    // keeps its backslash.
    EXPECT_EQ(formula, "a*x\n+b\\q");
}

TEST_F(WindowModelFunctionsTest, ImageRequests) {
    // The third parameter of code 17 tells what the window is made from: 2 for no argument, 1 for
    // a number, 3 for a data set, whose index counts from 0, so DS(2) sends 1. Omitted or skipped
    // arguments are filled in: ADDSTARS(M, , 3) sends [0,3,1,0,1]. MATCHSTARS without a window
    // sends window 0.
    RunTable({
        {"?IMAGE().HANDLE()", "15/0/0/2/17", "1"},
        {"?IMAGE(DS(2)).HANDLE()", "15/0/1/3/17", "1"},
        {"?IMAGE(2).GETTYPE()", "15/0/2/1/17", "52"},
        {"?IMAGE(A)", "", "!Diese Funktion benötigt ein zweidimensionales Array als Parameter!"},
        {"?IW.SETGRADATION(A, A, 2)", "15/5/p/2/1039", "1"},
        {"?IW.SETGRADATION(M, A)", "",
         "!Diese Funktion benötigt ein eindimensionales Array als Parameter!"},
        {"?DIMS(IW.FINDSTARS(1))", "15/5/p/[1,0,1e+06,1,5,1,0,2,0,0.5,0]/1040", "-1"},
        {"?IW.ADDSTARS(M, , 3)", "15/5/p/[0,3,1,0,1]/1041", "0"},
        {"?DIMS(IW.MATCHSTARS(M))", "15/5/0/p/1042", "-1"},
        {"?DIMS(MATCHSTARS(M, M))", "15/0/0/p/1042", "-1"},
        {"?FW.MATCHSTARS(M)", "", kWrongKindWindowModelFunctions},
        {"?IW.SETRANGE(1, 0, 5, 6)", "15/5/[0,1,7,0]/[5,6,0,0]/1045", "1"},
        {"?IW.SETRANGE(-1, 0)", "", "!Ausschnitt deaktivieren: Kein weiterer Parameter erlaubt!"},
        {"?IW.SETRANGE(-1)", "15/5/[0,-1,0,0]/[0,0,0,0]/1045", "1"},
        {"?IW.SETRANGE(A, 1)", "", "!Zu viele Parameter!"},
        {"?PW.SETRANGE(1)", "", kWrongKindWindowModelFunctions},
        {"?PW.SETDATA(DS(2), 0)", "12/6/[0,0]/p/1059", "1"},
        {"?PW.SETDATA(DS(2), 1, 1)", "", "!Zu viele Parameter!"},
        {"?FW.SETDATA(DS(2))", "13/3/p/-2/1033", "1"},
        {"?IW.SETDATA(DS(2), 0)", "15/5/p/1/1033", "1"},
        {"?FW.SETDATA(A, A)", "13/3/p/p/1034", "1"},
        {"?OW.SETDATA(A, A)", "", kWrongKindWindowModelFunctions},
    });
    // The image window's star search answer is kept for GETERROR.
    host.Answer(kReqImage, {-7});
    EXPECT_EQ(Outcome("IW.FINDSTARS(), ?GETERROR()"), "-7");
}

TEST_F(WindowModelFunctionsTest, MapImageChecksTheMatrix) {
    // M10 and M20 both start with 2, so the refusal of M10 turns on its length. L20 differs from
    // M20 in its first element alone, and setting that must leave M20 unchanged, or the inversion
    // row below would not be refused.
    ASSERT_EQ(Run({"VAR M10 = VECTOR(2, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
                   "VAR M20 = VECTOR(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
                   "VAR L20 = M20", "L20[0] = 1", "VAR M4 = VECTOR(1, 0, 0, 1)"},
                  &chain.Access()),
              0);
    // With the same last arguments 0 and 2, M20 is refused as not linear and L20, which starts
    // with 1, is sent. M20 itself is accepted when no inversion is asked for. A matrix as the
    // source sends window 0 in place of 5.
    RunTable({
        {"?DIMS(MAPIMAGE(IW, M4))", "15/5/0/p/1043", "-1"},
        {"?MAPIMAGE(IW, M10)", "", "!Ungültige Transformationsmatrix!"},
        {"?MAPIMAGE(IW, M20, 0, 2)", "", "!Nur lineare Transformationen können invertiert werden!"},
        {"?DIMS(MAPIMAGE(M, L20, 0, 2))", "15/0/0/p/1043", "-1"},
        {"?DIMS(MAPIMAGE(IW, M20, 3))", "15/5/0/p/1043", "-1"},
    });
}

} // namespace
