// The statement runner: logical lines, statements, blocks and loops, echo, dot
// lines and the errors of the block structure, run over real interpreter
// statements with a host that records what the window would show.
#include "docwin/cmd_runner.h"

#include "cmdlang/cmd_symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class RecordingWindow : public CmdRunnerHost {
public:
    void AppendOutput(const char* text) override { output += text; }
    void NewLine() override { output += "\r\n"; }
    void ShowPrompt() override { output += ">"; }
    void ErrorBox(const char* text) override { boxes.emplace_back(text); }
    void FileErrorBox(const char* name, const char* text) override {
        boxes.push_back(std::string(name) + ": " + text);
    }
    bool AskLongLine(const char* question, const char* caption) override {
        questions.push_back(std::string(caption) + question);
        return goOnAfterLongLine;
    }

    std::string output;
    std::vector<std::string> boxes;
    std::vector<std::string> questions;
    bool goOnAfterLongLine = false;
};

// A command file of `text` in /tmp; its name, empty when it cannot be written.
std::string TempCommandFile(const std::string& text) {
    char name[] = "/tmp/velquo_runner_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return {};
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if (!written) unlink(name);
    return written ? name : std::string();
}

class CmdRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCommandVariables(3); }
    void TearDown() override { ResetCommandVariables(); }

    // Runs a script as a command file would run (echo as set, not quiet) and
    // returns the run's result.
    int32_t Run(const std::string& script) {
        window.output.clear();
        EXPECT_TRUE(runner.RunText(script.c_str(), false));
        return runner.LastResult();
    }
    // The output without the final new line and prompt.
    std::string Shown() const {
        std::string s = window.output;
        if (s.size() >= 3 && s.compare(s.size() - 3, 3, "\r\n>") == 0) s.resize(s.size() - 3);
        return s;
    }

    RecordingWindow window;
    CmdRunner runner{&window, nullptr};
};

TEST_F(CmdRunnerTest, TypedExpressionPrintsItsValueAndPrompt) {
    runner.SetEcho(false);
    EXPECT_EQ(Run("?1+1"), kRunEnded);
    EXPECT_EQ(window.output, "2\r\n>");
    EXPECT_FALSE(runner.Running());
}

struct BlockCase {
    const char* name;
    const char* script;
    const char* printed;
};

class BlockScripts : public CmdRunnerTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockScripts, PrintWhatTheBlocksSelect) {
    runner.SetEcho(false);
    EXPECT_EQ(Run(GetParam().script), kRunEnded) << window.output;
    EXPECT_EQ(Shown(), GetParam().printed);
    EXPECT_EQ(runner.BlockDepth(), 0);
}

const BlockCase kBlockCases[] = {
    {"IfTrue", "IF(1) {\n?1\n}\n?9", "19"},
    {"IfFalse", "IF(0) {\n?1\n}\n?9", "9"},
    {"IfElse", "IF(0) {\n?1\n} ELSE {\n?2\n}", "2"},
    {"ElsifTaken", "IF(0) {\n?1\n} ELSIF(1) {\n?2\n} ELSE {\n?3\n}", "2"},
    // A branch already taken skips ELSIF whatever its condition, and ELSE too.
    {"ElsifAfterTrueIf", "IF(1) {\n?1\n} ELSIF(1) {\n?2\n} ELSE {\n?3\n}\n?4", "14"},
    {"While", "VAR I\nI=0\nWHILE(I<3) {\n?I\nI=I+1\n}\n?9", "0129"},
    {"WhileOnOneLine", "VAR I; I=0; WHILE(I<3) { ?I; I=I+1; } ?9", "0129"},
    {"WhileNeverEntered", "VAR I\nI=5\nWHILE(I<3) {\n?I\n}\n?9", "9"},
    {"NestedWhile",
     "VAR I, J\nI=0\nWHILE(I<2) {\n J=0\n WHILE(J<2) {\n  ?I*10+J\n  J=J+1\n }\n I=I+1\n}",
     "011011"},
    {"DoRunsThreeTimes", "VAR N\nN=0\nDO {\nN=N+1\n?N\n} WHILE(N<3)\n?9", "1239"},
    {"DoRunsOnceWithFalseCondition", "VAR N\nN=5\nDO {\n?N\n}\nWHILE(N<3)\n?9", "59"},
    {"BreakInIfInWhile", "VAR I\nI=0\nWHILE(1) {\nIF(I==2) {\nBREAK\n}\n?I\nI=I+1\n}\n?9", "019"},
    {"ContinueSkipsRest", "VAR I\nI=0\nWHILE(I<4) {\nI=I+1\nIF(I==2) {\nCONTINUE\n}\n?I\n}", "134"},
    {"BreakInDo", "VAR I\nI=0\nDO {\nI=I+1\nIF(I==2) {\nBREAK\n}\n?I\n} WHILE(I<5)\n?9", "19"},
    {"BreakAtTopLevelChangesNothing", "BREAK\n?1", "1"},
    {"ContinuedLinesKeepOffsets", "VAR I\nI=0\nWHILE(I<3) \\\n{ ?I; \\\n I=I+1 }\n?9", "0129"},
    {"ContinuationBeforeComment", "VAR I\nI=0\nWHILE(I<2) \\ // loop\n{ ?I; I=I+1 }", "01"},
    {"ForEachWritesBack",
     "VAR ARR, EL, I\nASSIGN(ARR, 4, 5, 6)\nARR.FOREACH(EL, I) {\n?I*10+EL\nEL=EL*2\n}\n?ARR[2]",
     "4152612"},
    {"SemicolonInStringDoesNotEndStatement", "?\"a;b\"", "a;b"},
    {"DoubledQuoteStaysInString", "?\"a\"\";b\"", "a\";b"},
    {"CommentAfterStatement", "?1; // ?2", "1"},
    // Passes beyond the second run lines kept from the ones before: the same
    // statements, offsets and blocks as read from the text.
    {"ManyPassesOnOneLine", "VAR I; I=0; WHILE(I<6) { ?I; I=I+1; } ?9", "0123459"},
    {"ManyPassesOverContinuedLines", "VAR I\nI=0\nWHILE(I<6) \\\n{ ?I; \\\n I=I+1 }\n?9",
     "0123459"},
    {"ManyNestedPasses",
     "VAR I, J\nI=0\nWHILE(I<3) {\n J=0\n WHILE(J<3) {\n  IF(J==1) {\n   J=J+1\n   "
     "CONTINUE\n  }\n  ?I*10+J\n  J=J+1\n }\n I=I+1\n}\n?9",
     "02101220229"},
    {"ManyDoPasses", "VAR N\nN=0\nDO {\nN=N+1; ?N\n} WHILE(N<5)\n?9", "123459"},
};

INSTANTIATE_TEST_SUITE_P(Runner, BlockScripts, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    const char* script;
    int32_t result;
    const char* appended;
    const char* box;
};

class BlockErrors : public CmdRunnerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(BlockErrors, EndTheRunWithTheirCode) {
    runner.SetEcho(false);
    EXPECT_EQ(Run(GetParam().script), GetParam().result);
    EXPECT_NE(window.output.find(GetParam().appended), std::string::npos) << window.output;
    if (*GetParam().box) {
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0], GetParam().box);
    } else {
        EXPECT_TRUE(window.boxes.empty());
    }
    EXPECT_EQ(runner.BlockDepth(), 0);
    EXPECT_FALSE(runner.Running());
}

const ErrorCase kErrorCases[] = {
    {"IfWithoutBrace", "IF(1)\n?1", -1, "\r\n'{' erwartet", ""},
    {"IfFollowedBySemicolon", "IF(1);", -1, "\r\n'{' erwartet", ""},
    {"WhileHeaderAtEnd", "WHILE(0)", -1, "\r\n'{' erwartet", ""},
    {"UnpairedClose", "?1\n}", -3, "\r\nUngepaartes '}'", ""},
    {"UnpairedOpen", "IF(1) {\n?1", -3, "\r\nUngepaartes '{'", ""},
    {"DoWithoutWhile", "DO {\n?1\n}\n?2", -5, "", "do {...} ohne while()"},
    {"InterpreterError", "?1+", -4, "", ""},
    {"ElseWithoutIf", "ELSE {\n}", -3, "Falsch platzierte 'else' Anweisung!", ""},
};

INSTANTIATE_TEST_SUITE_P(Runner, BlockErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CmdRunnerTest, ErrorWithEchoOffNamesTheLine) {
    runner.SetEcho(false);
    Run("?1\nIF(1)\n?2");
    EXPECT_NE(window.output.find("'{' erwartet\r\n in Zeile: ?2"), std::string::npos)
        << window.output;
    EXPECT_TRUE(runner.Stopped());
}

// A command file's failure names the file and the line it stands on (a line
// joined by a backslash counts from its first physical line), with echo on and
// off; a typed text has no file to name.
TEST_F(CmdRunnerTest, AFailingCommandFileNamesItsFileAndLine) {
    struct Case {
        const char* text;
        bool echo;
        int32_t line;
    };
    const Case cases[] = {
        {"VAR A\r\nA = 1\r\nA = SINN(2)\r\n?7\r\n", false, 3},
        {"VAR A\nA = 1\nA = SINN(2)\n?7\n", true, 3},
        {"?1\n?2 + \\\n  3\n?1+\n", false, 4},
        {"IF(1) {\n?1\n", false, 2},
    };
    for (const Case& c : cases) {
        const std::string name = TempCommandFile(c.text);
        ASSERT_FALSE(name.empty());
        window.output.clear();
        runner.SetEcho(c.echo);
        ASSERT_TRUE(runner.OpenSource(name.c_str()));
        EXPECT_LT(runner.RunSources(true, false), 0);
        const std::string named =
            std::string("\r\n in Befehlsdatei: ") + name + ", Zeile " + std::to_string(c.line);
        EXPECT_NE(window.output.find(named), std::string::npos) << c.text << "\n" << window.output;
        EXPECT_EQ(window.output.find("?7"), std::string::npos) << window.output;
        unlink(name.c_str());
    }
    window.output.clear();
    runner.SetEcho(false);
    Run("?1\n?1+");
    EXPECT_NE(window.output.find("in Zeile: ?1+"), std::string::npos) << window.output;
    EXPECT_EQ(window.output.find("Befehlsdatei"), std::string::npos) << window.output;
}

TEST_F(CmdRunnerTest, EchoShowsStatementsCommentsAndBracesButNotAtLines) {
    runner.SetEcho(true);
    Run("VAR AB; AB=1; // set\n@?7\nIF(1) {\n?AB\n}");
    const std::string out = Shown();
    EXPECT_NE(out.find("VAR AB; AB=1; // set\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("7"), std::string::npos);
    EXPECT_EQ(out.find("?7"), std::string::npos) << out;
    EXPECT_NE(out.find("IF(1){\r\n?AB\r\n1\r\n}\r\n"), std::string::npos) << out;
}

// Each answer of an echoed statement stands on its own line, below its
// statement, as a typed statement's answer does; the next echo starts below it.
TEST_F(CmdRunnerTest, EchoedStatementsAnswerOnLinesOfTheirOwn) {
    struct Case {
        const char* script;
        const char* shown;
    };
    const Case cases[] = {
        {"?1+1", "?1+1\r\n2"},
        {"?1; ?2\n?3", "?1;\r\n1\r\n ?2\r\n2\r\n?3\r\n3"},
        {"VAR A; A=4; ?A*2", "VAR A; A=4; ?A*2\r\n8"},
        {"?7 // seven", "?7// seven\r\n7"},
        // Without data sets the failure's message is this one.
        {"?X(99)*2", "?X(99)*2\r\nIn diesem Kontext kann nicht auf Datensätze zugegriffen werden!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        runner.SetEcho(true);
        Run(c.script);
        std::string out = Shown();
        // A failed run ends with its own new line and prompt.
        while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)
            out.resize(out.size() - 2);
        EXPECT_EQ(out, c.shown);
    }
}

TEST_F(CmdRunnerTest, EchoRequestReportsAndSwitches) {
    runner.SetEcho(true);
    Run("?ECHO(-1)\n?ECHO(0)");
    EXPECT_FALSE(runner.Echo());
}

TEST_F(CmdRunnerTest, DotLinesAreOutputNotExecuted) {
    runner.SetEcho(false);
    EXPECT_EQ(Run(".hello\n..x\n.\"a\\tb\\\\c\"\n.l1\\r\\nl2\n.?1"), kRunEnded);
    EXPECT_EQ(Shown(), "hello\r\nx"
                       "a\tb\\c"
                       "l1\nl2"
                       "?1");
}

TEST_F(CmdRunnerTest, DotLinesInSkippedBlockAreNotOutput) {
    runner.SetEcho(false);
    Run("IF(0) {\n.hidden\n}\n.shown");
    EXPECT_EQ(Shown(), "shown");
}

TEST_F(CmdRunnerTest, LongLineAsksAndNoEndsTheRun) {
    runner.SetEcho(false);
    const std::string script = "?1\n?" + std::string(4100, '1') + "\n?2";
    EXPECT_EQ(Run(script), kRunEnded);
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_NE(window.questions[0].find("Zeile in Befehlsdatei zu lang:Die Zeile:\n '?111"),
              std::string::npos);
    EXPECT_NE(window.questions[0].find("enthält mehr als 4000 Zeichen"), std::string::npos);
    EXPECT_EQ(Shown(), "1");
}

TEST_F(CmdRunnerTest, MissingCommandFileIsNotRun) {
    EXPECT_FALSE(runner.OpenSource("/nonexistent/velquo/x.dcm"));
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0], "/nonexistent/velquo/x.dcm: Kann Befehlsdatei nicht öffnen!");
    EXPECT_FALSE(runner.Running());
}

TEST_F(CmdRunnerTest, CommandFileWithCrLfLinesRuns) {
    const std::string name =
        TempCommandFile("VAR I\r\nI=0\r\nWHILE(I<2) {\r\n?I\r\nI=I+1\r\n}\r\n");
    ASSERT_FALSE(name.empty());
    runner.SetEcho(false);
    ASSERT_TRUE(runner.OpenSource(name.c_str()));
    EXPECT_EQ(runner.RunSources(true, true), kRunEnded);
    EXPECT_EQ(window.output, "01");
    unlink(name.c_str());
}

// A window whose PAUSE handler starts a nested text, as a line typed while a
// file runs does.
struct NestingWindow : RecordingWindow {
    CmdRunner* runner = nullptr;
    const char* nestedText = "";
    void HandleRequest(CmdRequest& request) override {
        if (request.type == kReqPause) {
            runner->RunText(nestedText, true);
            request.result = 1;
            return;
        }
        RecordingWindow::HandleRequest(request);
    }
};

TEST(CmdRunnerNesting, NestedTextReturnsToTheInterruptedSource) {
    ClearCommandVariables(3);
    NestingWindow window;
    CmdRunner runner(&window, nullptr);
    window.runner = &runner;
    window.nestedText = "?5\n?6";
    runner.SetEcho(false);
    ASSERT_TRUE(runner.RunText("VAR I\nI=0\nWHILE(I<2) {\n?I\nPAUSE(0)\nI=I+1\n}\n?9", false));
    EXPECT_EQ(runner.LastResult(), kRunEnded);
    EXPECT_EQ(window.output, "0561569\r\n>");
    ResetCommandVariables();
}

TEST(CmdRunnerNesting, ErrorInNestedSourceEndsTheOuterRun) {
    ClearCommandVariables(3);
    NestingWindow window;
    CmdRunner runner(&window, nullptr);
    window.runner = &runner;
    window.nestedText = "?5\n}";
    runner.SetEcho(false);
    ASSERT_TRUE(runner.RunText("?1\nPAUSE(0)\n?2", false));
    EXPECT_NE(window.output.find("15\r\nUngepaartes '}'"), std::string::npos) << window.output;
    EXPECT_EQ(window.output.find("2"), std::string::npos) << window.output;
    EXPECT_FALSE(runner.Running());
    ResetCommandVariables();
}

TEST_F(CmdRunnerTest, UnknownRequestIsRefused) {
    CmdRequest request;
    request.type = 99;
    runner.HandleRequest(request);
    EXPECT_EQ(request.type, -1);
    EXPECT_EQ(request.result, -1);
}

TEST_F(CmdRunnerTest, ExitStopsTheRunAndIsReported) {
    runner.SetEcho(false);
    Run("?1\nEXIT\n?2");
    EXPECT_TRUE(runner.ExitRequested());
    EXPECT_EQ(window.output.find("2"), std::string::npos) << window.output;
}

} // namespace

// Every kind of line end separates lines, a last line without one runs too, and
// a loop goes back to the right place whichever line ends the file has.
TEST_F(CmdRunnerTest, AllLineEndsSeparateLinesAndLoopsFindTheirStart) {
    struct Case {
        const char* name;
        const char* lineEnd;
    };
    const Case cases[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}, {"LF CR", "\n\r"}};
    runner.SetEcho(false);
    std::string first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string e = c.lineEnd;
        EXPECT_EQ(Run("VAR LI = 0" + e + "WHILE(LI < 3) {" + e + "?LI" + e + "LI = LI + 1" + e +
                      "}" + e + "?LI*10"),
                  kRunEnded);
        EXPECT_NE(Shown().find("012"), std::string::npos) << Shown();
        EXPECT_EQ(Shown().substr(Shown().size() - 2), "30");
        if (first.empty()) first = Shown();
        EXPECT_EQ(Shown(), first);
        // A file that ends in empty lines.
        Run("?7" + e + e);
        EXPECT_EQ(Shown(), "7");
    }
}

namespace {

// A runner without a window and without a pump clock, as a command file runs
// without the command window: its pump is counted, and the n-th pump ends the
// run as Escape does.
struct PumpedWindow : RecordingWindow {
    CmdRunner* runner = nullptr;
    int32_t pumps = 0;
    int32_t stopAt = 0;
    void Pump() override {
        ++pumps;
        if (stopAt && pumps == stopAt) {
            runner->CloseAllSources();
            runner->Stop();
        }
    }
};

double NumberVariableCmdRunner(const char* name) {
    const CmdSections& s = CmdSymbolTable::Sections();
    return CmdSymbolTable::At(CmdSymbolTable::Find(name, s.uis, s.uie)).value.number;
}

// Number loops with IF blocks run as one block without a window too: the
// values are those of statement-by-statement runs, and messages still get
// through every few thousand passes.
TEST(CmdRunnerWithoutWindow, NumberLoopsWithIfBlocksLeaveTheirValuesAndPump) {
    ClearCommandVariables(3);
    PumpedWindow window;
    CmdRunner runner(&window, nullptr);
    window.runner = &runner;
    constexpr int32_t kPasses = 100000;
    // P goes 0, 1, 2 round and round: every branch runs in every third pass,
    // and at P = 0 the ELSIF's condition holds too but the IF's branch was taken.
    ASSERT_TRUE(runner.RunText("VAR I, S, T, P\nI=0\nS=0\nT=0\nP=0\nWHILE(I < 100000) {\n"
                               "  IF(P == 0) {\n    S = S + 1\n  } ELSIF(P <= 1) {\n"
                               "    S = S + 10; T = T + 1\n  } ELSE {\n    S = S + 100; P = -1\n"
                               "  }\n  P = P + 1\n  I = I + 1\n}\n",
                               true));
    EXPECT_EQ(runner.LastResult(), kRunEnded) << window.output;
    EXPECT_EQ(NumberVariableCmdRunner("I"), kPasses);
    EXPECT_EQ(NumberVariableCmdRunner("S"), 33334.0 + 333330.0 + 3333300.0);
    EXPECT_EQ(NumberVariableCmdRunner("T"), 33333);
    EXPECT_GE(window.pumps, kPasses / CmdRunner::kPassesBetweenPumps);
    // Pumped per line, the loop's lines would have cost far more pumps.
    EXPECT_LT(window.pumps, kPasses);
    ResetCommandVariables();
}

TEST(CmdRunnerWithoutWindow, StopFromThePumpEndsAnEndlessNumberLoop) {
    ClearCommandVariables(3);
    PumpedWindow window;
    CmdRunner runner(&window, nullptr);
    window.runner = &runner;
    window.stopAt = 40;
    ASSERT_TRUE(runner.RunText("VAR I, P\nI=0\nP=0\nWHILE(1) {\n  IF(P == 0) {\n    P = 1\n  } "
                               "ELSE {\n    P = 0\n  }\n  I = I + 1\n}\n?9",
                               true));
    EXPECT_EQ(runner.LastResult(), kRunEnded);
    // A few passes run line by line before the loop runs as one block (each
    // statement run twice); forty pumps line by line would not have reached a
    // hundred passes.
    EXPECT_GT(NumberVariableCmdRunner("I"), 100);
    EXPECT_EQ(window.output.find("9"), std::string::npos) << window.output;
    EXPECT_FALSE(runner.Running());
    ResetCommandVariables();
}

// A command file runs with echo on; its number loops still run as one block,
// and show every statement and brace of every pass as a loop run statement by
// statement does. A hidden statement that cannot run as a number program
// ("@ZZ = ECHO(-1)" asks the window) keeps the same loop on the statement path:
// both runs must show the same text and leave the same values, and only the
// first may have run its passes as one block (a pump per line otherwise).
TEST(CmdRunnerWithoutWindow, EchoedCommandFileLoopsShowEveryPassAsStatementByStatement) {
    struct Case {
        const char* name;
        const char* head;
        const char* body; // "%" marks where the hidden statement goes
        double sum;
    };
    const Case cases[] = {
        {"statements and a comment", "VAR I, S\nI=0\nS=0\nWHILE(I < 60) {\n",
         "%    S = S + I; I = I + 1 // step\n}\n?S\n", 1770},
        {"IF, ELSIF and ELSE with hidden pieces and comments",
         "VAR I, S, P\nI=0\nS=0\nP=0\nWHILE(I < 60) { // loop\n",
         "%  IF(P == 0) {\n    S = S + 1\n  } ELSIF(P <= 1) { // second\n"
         "    S = S + 10; @P = P\n  } ELSE {\n    S = S + 100; P = -1\n  }\n"
         "  // a note\n  @I = I + 1\n  P = P + 1 ;\n  ;\n}\n?S\n",
         20 * 111},
        {"nested IF whose outer branch is skipped",
         "VAR I, S, P\nI=0\nS=0\nP=0\nWHILE(I < 60)\n{\n",
         "%  IF(I > 2) {\n    IF(P == 0) { S = S + 1000; P = 1 } ELSE { S = S + 1; P = 0 }\n  }\n"
         "  I = I + 1 }\n?S\n",
         29 * 1000 + 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string shown[2];
        int32_t pumps[2] = {0, 0};
        for (int32_t spoiled = 0; spoiled < 2; ++spoiled) {
            ClearCommandVariables(3);
            PumpedWindow window;
            CmdRunner runner(&window, nullptr);
            window.runner = &runner;
            std::string body = c.body;
            body.replace(body.find('%'), 1, spoiled ? "@ZZ = ECHO(-1)\n" : "");
            const std::string name =
                TempCommandFile(std::string(spoiled ? "VAR ZZ\n" : "@VAR ZZ\n") + c.head + body);
            ASSERT_FALSE(name.empty());
            ASSERT_TRUE(runner.OpenSource(name.c_str()));
            EXPECT_EQ(runner.RunSources(true, false), kRunEnded) << window.output;
            unlink(name.c_str());
            EXPECT_EQ(NumberVariableCmdRunner("S"), c.sum);
            EXPECT_EQ(NumberVariableCmdRunner("I"), 60);
            shown[spoiled] = window.output;
            pumps[spoiled] = window.pumps;
            ResetCommandVariables();
        }
        // The first line differs ("@VAR ZZ" is not shown, "VAR ZZ" is).
        ASSERT_EQ(shown[1].rfind("VAR ZZ\r\n", 0), 0u) << shown[1];
        EXPECT_EQ(shown[0], shown[1].substr(8));
        // Line by line the runner lets messages through after every line; a
        // loop run as one block, once all its statements ran once, far less often.
        EXPECT_LT(pumps[0] * 4, pumps[1]);
    }
}

// What an echoed loop shows, pass by pass, spelled out for a small one.
TEST(CmdRunnerWithoutWindow, EchoedLoopShowsEachPassStatements) {
    ClearCommandVariables(3);
    PumpedWindow window;
    CmdRunner runner(&window, nullptr);
    window.runner = &runner;
    ASSERT_TRUE(runner.RunText("@VAR I\n@I=0\nWHILE(I < 3) {\n  IF(I == 1) { I = I + 0.5 }\n"
                               "  I = I + 1 }",
                               false));
    // I: 0, then 1 (the IF's branch runs), then 2.5; the failing condition
    // shows its brace but not the body it skips.
    const std::string skip = "WHILE(I < 3){\r\n  IF(I == 1){\r\n  I = I + 1}\r\n";
    const std::string take = "WHILE(I < 3){\r\n  IF(I == 1){ I = I + 0.5}\r\n  I = I + 1}\r\n";
    EXPECT_EQ(window.output, skip + take + skip + "WHILE(I < 3){\r\n\r\n>");
    EXPECT_EQ(NumberVariableCmdRunner("I"), 3.5);
    ResetCommandVariables();
}

} // namespace
