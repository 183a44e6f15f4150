// The dialog, file-selection and time built-ins run as statements against the
// recording host: what each request carries, what the script makes of the
// answers, the argument errors that change nothing, and the host's file service.
#include "cmdlang/cmd_dialog_requests.h"
#include "cmdlang/file_requests.h"
#include "core/strings/new_str.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utime.h>
#include <vector>

namespace {

// Runs script statements against the recording host and compares what the host received with what
// the script printed. A test installs host.hook to play the user's part, then calls Show for
// statements that must succeed or Fails for one that must not. Both start from cleared records, so
// host.OfType and host.Count afterwards speak of that one call. Texts passed by address are copied
// inside the hook and compared after the statement has ended.
class DialogFunctionsTest : public ScriptTest {
protected:
    // Print and Failure of the fixture, keeping the host's hook.
    std::string Show(const std::vector<const char*>& texts) {
        // The hook is saved around Clear and put back, so a test can install it once and call Show
        // many times. Without this the second Show would run with no one answering.
        const auto hook = host.hook;
        host.Clear();
        host.hook = hook;
        for (const char* text : texts)
            EXPECT_EQ(host.Run(text), 0) << text << ": " << host.LastError();
        // The outputs of all the statements are joined, with a bar between them: two ECHO calls
        // that each print 1 give "1|1".
        return host.Printed();
    }
    std::string Show(const char* text) { return Show(std::vector<const char*>{text}); }
    // Returns an empty string when the statements succeed, so comparing the result with an
    // expected message also fails if no error was raised.
    std::string Fails(const std::vector<const char*>& texts) {
        const auto hook = host.hook;
        host.Clear();
        host.hook = hook;
        return Run(texts) == 0 ? std::string() : host.LastError();
    }

    // The texts of the last input request, copied while it was served.
    std::vector<std::string> prompts;
    std::string title;
    // The text "(none)" stands for a null hint pointer, which keeps a missing hint apart from an
    // empty one.
    std::string hint = "(none)";

    // Must be called from within the hook, while the addresses in the request are still valid. It
    // overwrites what the previous request left, so the members describe the latest input request.
    void CaptureInputTexts(const CmdRequest& request) {
        const auto* texts = reinterpret_cast<const CmdInputTexts*>(request.param1);
        title = texts->title;
        hint = texts->hint ? texts->hint : "(none)";
        prompts.clear();
        // Null slots of the prompt array are skipped, so a request for one value leaves a vector
        // of exactly one prompt.
        for (const char* p : texts->prompts) {
            if (p) prompts.push_back(p);
        }
    }
};

// The arguments are text, caption, icon, buttons, go-on and owned. The icon number is multiplied
// by 16 and added to the buttons, and the last two arguments become flags in the request's result
// field on the way in.
TEST_F(DialogFunctionsTest, MessageBoxRequestAndAnswer) {
    std::string text;
    std::string caption;
    // The hook copies both texts, because the recorded request keeps only their addresses.
    // Requests of other types are declined with false.
    host.hook = [&](CmdRequest& r) {
        if (r.type != kReqMessageBox) return false;
        text = reinterpret_cast<const char*>(r.param1);
        caption = reinterpret_cast<const char*>(r.param2);
        r.result = 1;
        return true;
    };
    // Only a text: information icon, OK button, owned by the command window.
    EXPECT_EQ(Show("?MSGBOX(\"Hallo\\nWelt\")"), "1");
    // Taken as a copy, since the next Show clears the host's records.
    const RecordedRequest box = host.OfType(kReqMessageBox).back();
    EXPECT_EQ(text, "Hallo\nWelt");
    EXPECT_EQ(caption, "");
    EXPECT_EQ(box.param3, 4 * 16);
    EXPECT_EQ(box.resultIn, kMsgBoxOwned);

    // A question with Yes and No; buttons keep only their low and default bits.
    EXPECT_EQ(Show("?MSGBOX(\"Weiter?\", \"Frage\", 2, 0x1F4, 1, 0)"), "1");
    EXPECT_EQ(caption, "Frage");
    // From 0x1F4 the low digit 4 and the bit 0x100 survive, giving 0x104. Icon 2 adds 0x20, so the
    // box receives 0x124.
    EXPECT_EQ(host.OfType(kReqMessageBox).back().param3, 0x104 + 2 * 16);
    EXPECT_EQ(host.OfType(kReqMessageBox).back().resultIn, kMsgBoxGoOn);

    EXPECT_EQ(Fails({"MSGBOX(3)"}), "String erwartet!");
    EXPECT_EQ(Fails({"MSGBOX(\"a\", 3)"}), "String erwartet!");
}

// A cancelled box or input ends the run before the next statement, yet the run itself still
// returns 0, because a cancel is no error. The answer is stored in the variable first, so a script
// that goes on can test it.
TEST_F(DialogFunctionsTest, CancelStopsTheCommandFileUnlessAskedToGoOn) {
    struct Case {
        const char* call;
        int32_t answer;
        bool goesOn;
    };
    // Answer 2 cancels a message box and answer 0 cancels an input. The go-on argument is the
    // fifth of MSGBOX and the fourth of INPUT.
    const Case cases[] = {
        {"res = MSGBOX(\"?\", \"\", 2, 1)", 2, false},
        {"res = MSGBOX(\"?\", \"\", 2, 1, 1)", 2, true},
        {"res = MSGBOX(\"?\", \"\", 2, 1)", 1, true},
        {"res = INPUT(num)", 0, false},
        {"res = INPUT(num, \"Wert:\", \"Titel\", 1)", 0, true},
        {"res = INPUT(num)", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Removes the variables of the previous case, so that the Var statement below starts from
        // fresh ones.
        ClearCommandVariables(3);
        host.Clear();
        // Both request types get the answer, although each case sends just one of them; this keeps
        // the loop free of a distinction.
        host.Answer(kReqMessageBox, {c.answer});
        host.Answer(kReqInputNumbers, {c.answer});
        ASSERT_EQ(host.RunAll({"Var num = 1, res = -1, after = 0", c.call, "after = 1"}), 0);
        EXPECT_EQ(Var("RES").number, c.answer);
        // The variable starts at 0 and is set by the statement after the call, so it tells whether
        // the run got that far.
        EXPECT_EQ(Var("AFTER").number, c.goesOn ? 1 : 0);
    }
}

// The type of the target chooses the request: a number or an array element sends kReqInputNumbers,
// a string variable kReqInputString and a whole array kReqInputArray. One hook serves all three
// and stays installed over the Show calls.
TEST_F(DialogFunctionsTest, InputSingleForms) {
    Run({"Var num = 1, arr = VECTOR(0, 0, 0), str = \"alt\""});
    host.hook = [&](CmdRequest& r) {
        if (r.type == kReqInputNumbers) {
            CaptureInputTexts(r);
            // The second parameter is an array of addresses and the third is its length. What is
            // written to an address ends up in the script's variable; target i receives 40 + i, so
            // a single target becomes 40.
            auto** targets = reinterpret_cast<double**>(r.param2);
            for (intptr_t i = 0; i < r.param3; ++i)
                *targets[i] = 40 + double(i);
            r.result = 1;
            return true;
        }
        if (r.type == kReqInputString) {
            CaptureInputTexts(r);
            // The string arrives filled with the variable's present text, which a dialog can offer
            // for editing, and the answer is written over it.
            auto* text = reinterpret_cast<NewStr*>(r.param3);
            EXPECT_STREQ(text->Text(), "alt");
            text->Assign("neu");
            r.result = 1;
            return true;
        }
        if (r.type == kReqInputArray) {
            CaptureInputTexts(r);
            r.result = 1;
            return true;
        }
        return false;
    };
    EXPECT_EQ(Show("?INPUT(num)"), "1");
    EXPECT_EQ(Var("NUM").number, 40);
    // With no further arguments the prompt falls back to a default, the title is empty and the
    // hint pointer is null.
    EXPECT_EQ(prompts, std::vector<std::string>{"Eingabe:"});
    EXPECT_EQ(title, "");
    EXPECT_EQ(hint, "(none)");

    EXPECT_EQ(Show("?INPUT(arr[1], \"Wert\\t1\", \"Titel\")"), "1");
    // Only the addressed element changes; its neighbours stay 0. The prompt shows that the escape
    // for a tab is expanded before the request is sent.
    EXPECT_EQ(Values("ARR"), "0,40,0");
    EXPECT_EQ(prompts, std::vector<std::string>{"Wert\t1"});
    EXPECT_EQ(title, "Titel");

    EXPECT_EQ(Show("?INPUT(str, \"Name:\")"), "1");
    EXPECT_EQ(Show("?str"), "neu");

    EXPECT_EQ(Show("?INPUT(arr)"), "1");
    // A whole array is one request of its own, not one number request for each element.
    EXPECT_EQ(host.Count(kReqInputArray), 1);

    // A literal has no variable behind it that could take the answer.
    EXPECT_EQ(Fails({"INPUT(3)"}), "Skalare, Array- oder String-Variable erwartet!");
    EXPECT_EQ(Fails({"INPUT()"}), "Zu wenige Parameter!");
}

// The hook writes a new text and then answers 0. The variable must still read "alt" afterwards, so
// an answer may be stored only when the request was confirmed. The fourth argument allows the
// script to go on after the cancel.
TEST_F(DialogFunctionsTest, InputCancelLeavesStringVariable) {
    Run({"Var str = \"alt\""});
    host.hook = [&](CmdRequest& r) {
        if (r.type != kReqInputString) return false;
        reinterpret_cast<NewStr*>(r.param3)->Assign("verworfen");
        r.result = 0;
        return true;
    };
    EXPECT_EQ(Show({"?INPUT(str, \"\", \"\", 1)", "?str"}), "0|alt");
}

// Targets and prompts come in pairs, followed by an optional title. All pairs travel in one
// request, with the number of targets in the third parameter.
TEST_F(DialogFunctionsTest, InputMultipleForm) {
    Run({"Var va = 1, vb = 2, vc = VECTOR(0, 0)"});
    intptr_t targets = 0;
    host.hook = [&](CmdRequest& r) {
        if (r.type != kReqInputNumbers) return false;
        CaptureInputTexts(r);
        targets = r.param3;
        r.result = 1;
        return true;
    };
    // Five arguments make two pairs and a title, hence 2 targets and 2 prompts.
    EXPECT_EQ(Show("?INPUT(va, \"erster\", vb, \"zweiter\", \"Titel\")"), "1");
    EXPECT_EQ(targets, 2);
    EXPECT_EQ(prompts, (std::vector<std::string>{"erster", "zweiter"}));
    EXPECT_EQ(title, "Titel");

    // An odd count whose last argument is a string carries a hint.
    EXPECT_EQ(Show("?INPUT(va, \"erster\", vc[0], \"zweiter\", \"Titel\", 0, \"Hinweis\")"), "1");
    EXPECT_EQ(hint, "Hinweis");
    EXPECT_EQ(title, "Titel");

    // Eleven pairs are one too many; nothing is asked then.
    host.Clear();
    // One pair here and ten from the loop make 22 arguments, so the limit is ten pairs.
    std::string eleven = "INPUT(va, \"p\"";
    for (int i = 0; i < 10; ++i)
        eleven += ", vb, \"p\"";
    eleven += ")";
    EXPECT_EQ(Fails({eleven.c_str()}), "Zu viele Parameter!");
    EXPECT_EQ(host.Count(kReqInputNumbers), 0);
    // An array element such as vc[0] was accepted above, but vc as a whole is refused, because
    // each target must be a single number.
    EXPECT_EQ(Fails({"INPUT(va, \"p\", vc, \"q\", \"Titel\")"}),
              "Mehrfach-Eingaben sind nur für skalare Variablen möglich!");
    EXPECT_EQ(Fails({"INPUT(va, 5, vb, \"q\")"}), "String erwartet!");
    // None of the calls above, successful or not, has written to the variable: the hook answers 1
    // without storing a number.
    EXPECT_EQ(Var("VA").number, 1);
}

TEST_F(DialogFunctionsTest, EchoPauseClearAndSelectedFiles) {
    host.Answer(kReqEcho, {1});
    EXPECT_EQ(Show({"?ECHO()", "?ECHO(0)"}), "1|1");
    // The requests are copied out before the next Show clears them. ECHO without an argument sends
    // -1, which keeps it apart from the ECHO(0) that follows.
    const std::vector<RecordedRequest> echo = host.OfType(kReqEcho);
    ASSERT_EQ(echo.size(), 2u);
    EXPECT_EQ(echo[0].param1, -1);
    EXPECT_EQ(echo[1].param1, 0);

    EXPECT_EQ(Show({"?PAUSE(250.7)", "CLS"}), "0");
    // The fraction is cut off, not rounded: 250.7 becomes 250.
    EXPECT_EQ(host.OfType(kReqPause).back().param1, 250);
    EXPECT_EQ(host.Count(kReqClear), 1);

    std::string names;
    host.hook = [&](CmdRequest& r) {
        if (r.type == kReqSelectFiles) {
            const char* p = reinterpret_cast<const char*>(r.param2);
            // Nine bytes are copied by count, as the list contains zero bytes: "a.dat" and its end
            // make 6, "b" and its end 2, and an empty string closing the list 1.
            names.assign(p, p + 9);
            r.result = 2;
            return true;
        }
        if (r.type == kReqSelectedFile) {
            // Scripts count the files from 1 and the host from 0, so SELECTEDFILE(2) arrives as
            // index 1. For another index the string is left as it came, which the script sees as
            // empty.
            if (r.param1 == 1) reinterpret_cast<NewStr*>(r.param2)->Assign("b.xdf");
            return true;
        }
        return false;
    };
    EXPECT_EQ(Show("?SELECTFILES(\"a.dat\", \"b\")"), "2");
    EXPECT_EQ(names, std::string("a.dat\0b\0\0", 9));
    EXPECT_EQ(Show({"?SELECTEDFILE(2)", "?LEN(SELECTEDFILE(0))"}), "b.xdf|0");
    // The last request came from SELECTEDFILE(0): the index 0 - 1 = -1 is passed on to the host
    // instead of being refused.
    EXPECT_EQ(host.OfType(kReqSelectedFile).back().param1, -1);
    EXPECT_EQ(Fails({"SELECTFILES(\"a\", 1)"}), "String erwartet!");
    host.hook = [](CmdRequest& r) {
        r.result = r.type == kReqSelectedCount ? 7 : 1;
        return true;
    };
    EXPECT_EQ(Show("?SELECTEDCOUNT()"), "7");
}

// The second argument is a sum of parts: 1 the extension, 2 the name, 4 the folder. The dot
// appears only between a name and an extension, so 5 gives the folder directly followed by "xdf".
// A dot counts only after the last separator, and the last such dot splits the name.
TEST_F(DialogFunctionsTest, FileNameParts) {
    struct Case {
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {"FILENAME(\"C:\\\\daten\\\\probe.1.xdf\")", "probe.1.xdf"},
        {"FILENAME(\"C:\\\\daten\\\\probe.xdf\", 7)", "C:\\daten\\probe.xdf"},
        {"FILENAME(\"C:\\\\daten\\\\probe.xdf\", 6)", "C:\\daten\\probe"},
        {"FILENAME(\"C:\\\\daten\\\\probe.xdf\", 5)", "C:\\daten\\xdf"},
        {"FILENAME(\"C:\\\\daten\\\\probe.xdf\", 4)", "C:\\daten\\"},
        {"FILENAME(\"C:\\\\daten\\\\probe.xdf\", 2)", "probe"},
        {"FILENAME(\"C:\\\\daten\\\\probe.xdf\", 1)", "xdf"},
        {"FILENAME(\"C:\\\\daten\\\\probe.xdf\", 0)", ""},
        {"FILENAME(\"C:\\\\da.ten\\\\probe\", 1)", ""},
        {"FILENAME(\"C:\\\\da.ten\\\\probe\", 2)", "probe"},
        {"FILENAME(\"/home/x/probe.xdf\", 4)", "/home/x/"},
        // Doubled backslashes stay two characters in a literal.
        {"FILENAME(\"C:\\\\daten\\\\probe.xdf\", 7, \"/\")", "C://daten//probe.xdf"},
        {"FILENAME(\"C:\\daten\\probe.xdf\", 7, \"/\")", "C:/daten/probe.xdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The brackets make an empty part visible: it prints as "[]".
        EXPECT_EQ(Show((std::string("?\"[\" + ") + c.call + " + \"]\"").c_str()),
                  std::string("[") + c.expected + "]");
    }
}

// Days are counted so that 1 January 1900 is 1, and the time of day is the fraction: TIME(12, 30)
// is 12.5 / 24. A single argument is split instead, 36525.75 into 36525 and 0.75. Year 99 is taken
// as 1999, and 30 February gives a fixed negative number rather than an error.
TEST_F(DialogFunctionsTest, DatesAndTimes) {
    struct Case {
        const char* call;
        double expected;
    };
    const Case cases[] = {
        {"DATE(2000, 1, 1)", 36525},     {"DATE(1900, 1, 1)", 1},
        {"DATE(99, 12, 31)", 36525 - 1}, {"DATE(2000, 2, 30)", -2415020},
        {"DATE(36525.75)", 36525},       {"TIME(36525.75)", 0.75},
        {"TIME(12, 30)", 12.5 / 24},     {"TIME(1, 2, 3)", (1 + (2 + 3 / 60.0) / 60.0) / 24.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Run({(std::string("Var v = ") + c.call).c_str()}), 0) << host.LastError();
        EXPECT_DOUBLE_EQ(Var("V").number, c.expected);
        ClearCommandVariables(3);
    }
    ASSERT_EQ(Run({"Var today = DATE(), now = DATE(0), t = TIME()"}), 0);
    EXPECT_EQ(Var("TODAY").number, std::floor(Var("TODAY").number));
    EXPECT_GE(Var("NOW").number, Var("TODAY").number);
    // The two calls read the clock one after the other, so midnight may fall between them. The
    // extra 0.0001 day allows about 8.6 seconds for that.
    EXPECT_LT(Var("NOW").number, Var("TODAY").number + 1.0001);
    EXPECT_GE(Var("T").number, 0.0);
    EXPECT_LT(Var("T").number, 1.0);
    // A date takes no argument, one or three; two are refused, and so is a string in place of the
    // year.
    EXPECT_EQ(Fails({"DATE(2000, 1)"}), "Diese Funktion benötigt einen skalaren Parameter!");
    EXPECT_EQ(Fails({"DATE(\"2000\", 1, 1)"}), "Diese Funktion benötigt einen skalaren Parameter!");
}

TEST_F(DialogFunctionsTest, ClockMeasuresElapsedTimeNotProcessorTime) {
    ASSERT_EQ(Run({"Var t0 = CLOCK()"}), 0);
    // Sleeping uses no processor time: a processor clock would not advance.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    ASSERT_EQ(Run({"Var dt = CLOCK(t0)"}), 0);
    // The bound lies a little under the 0.12 seconds slept, to allow for a coarse clock. The upper
    // bound is loose for slow machines but would still reject a result in milliseconds, about 120.
    EXPECT_GE(Var("DT").number, 0.1);
    EXPECT_LT(Var("DT").number, 60.0);
}

// Connects the script functions to the real file service: the hook passes information and delete
// requests to ServeFileInfoRequest and ServeDeleteRequest, which work on files in a temporary
// folder. Each test gets its own folder, named after the test and removed at the end.
class FileRequestTest : public DialogFunctionsTest {
protected:
    void SetUp() override {
        DialogFunctionsTest::SetUp();
        folder =
            std::filesystem::temp_directory_path() /
            ("velquo_filereq_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        host.hook = [](CmdRequest& r) {
            if (r.type == kReqFileInfo) {
                ServeFileInfoRequest(r);
                return true;
            }
            if (r.type == kReqDelete) {
                ServeDeleteRequest(r);
                return true;
            }
            return false;
        };
    }
    void TearDown() override {
        // The trash function outlives the test object, so it is taken out here; a later test could
        // otherwise find a trash where it expects none.
        SetCmdTrashFunction(nullptr);
        std::filesystem::remove_all(folder);
        DialogFunctionsTest::TearDown();
    }
    std::string Make(const char* name, const std::string& content) {
        const std::string path = (folder / name).string();
        // Binary mode keeps the size equal to the content's length. The temporary stream is closed
        // at the end of the statement, so the file is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Evaluates an expression by assigning it to a script variable. That variable is removed
    // afterwards, so the next call can declare it again.
    double Eval(const std::string& expression) {
        const std::string statement = "Var v = " + expression;
        EXPECT_EQ(host.Run(statement.c_str()), 0) << statement << ": " << host.LastError();
        const double v = Var("V").number;
        Run({"undef(v)"});
        return v;
    }

    std::filesystem::path folder;
};

// The second argument selects the item: 0 existence as a file, 1 the path, 2 the name, 3 the size,
// 6 the last write time. A folder counts as not existing under 0. A missing file has size -1, and
// under code 7 it gives the lowest 32-bit integer.
TEST_F(FileRequestTest, FileInformation) {
    const std::string path = Make("probe.dat", "12345");
    const std::string missing = (folder / "fehlt.dat").string();
    EXPECT_EQ(Eval("GETFILEINFO(\"" + path + "\", 0)"), 1);
    EXPECT_EQ(Eval("GETFILEINFO(\"" + missing + "\", 0)"), 0);
    EXPECT_EQ(Eval("GETFILEINFO(\"" + folder.string() + "\", 0)"), 0);
    EXPECT_EQ(Eval("GETFILEINFO(\"" + path + "\", 3)"), 5);
    EXPECT_EQ(Eval("GETFILEINFO(\"" + missing + "\", 3)"), -1);
    EXPECT_EQ(Eval("GETFILEINFO(\"" + missing + "\", 7)"), -2147483648.0);
    EXPECT_EQ(Eval("GETFILEINFO(\"" + path + "\", 7)"), 0x80);
    // The last write time is a day number of today or so.
    const double written = Eval("GETFILEINFO(\"" + path + "\", 6)");
    // File times run one day ahead of DATE, as shown below, and may also differ by the time zone.
    // Two days cover both.
    EXPECT_NEAR(written, Eval("DATE(0)"), 2.0);
    // File times count from 30 December 1899, taken in UTC: noon of 1 January 2024
    // (UTC) is 45292.5, one more than that date's day number.
    const struct Moment {
        time_t unixSeconds;
        double dayNumber;
    } moments[] = {{1704110400, 45292.5}, {0, 25569.0}, {951782400, 36585.0}};
    // Unix time 0 is day 25569, and 86400 seconds make a day: 1704110400 / 86400 = 19723.5, plus
    // 25569 gives 45292.5.
    for (const Moment& m : moments) {
        const struct utimbuf times = {m.unixSeconds, m.unixSeconds};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
        EXPECT_DOUBLE_EQ(Eval("GETFILEINFO(\"" + path + "\", 6)"), m.dayNumber) << m.unixSeconds;
    }
    EXPECT_EQ(Show(("?GETFILEINFO(\"" + path + "\", 2)").c_str()), "probe.dat");
    EXPECT_EQ(Show(("?GETFILEINFO(\"" + path + "\", 1)").c_str()), path);
    // Codes the host answers but scripts do not know.
    host.hook = [](CmdRequest& r) {
        r.result = 1;
        return true;
    };
    EXPECT_EQ(Fails({("GETFILEINFO(\"" + path + "\", 9)").c_str()}),
              "Ungültiger Parameterwert angegeben!");
}

// The answer is 1 only when the file is gone. A second argument of 1 deletes for good; without it
// the file must go to the trash. The same file is used for the refused and then the successful
// deletion, so the order of the steps matters.
TEST_F(FileRequestTest, DeleteReportsWhatHappened) {
    const std::string path = Make("weg.dat", "x");
    const std::string missing = (folder / "fehlt.dat").string();
    // A missing file is never reported as deleted, in either mode.
    EXPECT_EQ(Eval("DELETE(\"" + missing + "\", 1)"), 0);
    EXPECT_EQ(Eval("DELETE(\"" + missing + "\")"), 0);
    // A folder is not a file to delete.
    EXPECT_EQ(Eval("DELETE(\"" + folder.string() + "\", 1)"), 0);
    EXPECT_TRUE(std::filesystem::exists(folder));
    // Without a trash the file stays when undo was asked for.
    EXPECT_EQ(Eval("DELETE(\"" + path + "\")"), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    // The name goes to the file system as it is: no shell ever reads it.
    const std::string odd = Make("a b;$(touch x)'.dat", "x");
    EXPECT_EQ(Eval("DELETE(\"" + odd + "\", 1)"), 1);
    EXPECT_FALSE(std::filesystem::exists(odd));
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));
    EXPECT_EQ(Eval("DELETE(\"" + path + "\", 1)"), 1);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Static, so that the lambda can reach it without a capture.
    static std::string trashed;
    SetCmdTrashFunction([](const char* name) {
        trashed = name;
        return std::remove(name) == 0;
    });
    const std::string again = Make("papierkorb.dat", "x");
    // With a trash function installed, the call without a second argument succeeds, and the
    // function receives the full path.
    EXPECT_EQ(Eval("DELETE(\"" + again + "\")"), 1);
    EXPECT_EQ(trashed, again);
}

// Two ways to have no service: an expression evaluated with a null host is refused by the
// interpreter itself, while a host that refuses the request makes the run return -3.
TEST_F(DialogFunctionsTest, RequestsNeedAHost) {
    double v = 0;
    EXPECT_STREQ(EvalScalarExpression("MSGBOX(\"x\")", nullptr, &v, 0),
                 "Diese Funktion ist hier nicht erlaubt!");
    host.Refuse(kReqSelectedCount);
    EXPECT_EQ(host.Run("SELECTEDCOUNT()"), -3);
    EXPECT_EQ(host.LastError(), "Dieser Befehl ist im aktuellen Kontext nicht verfügbar!");
}

} // namespace
