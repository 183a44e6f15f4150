// Statements run through ExecuteCommandText against the recording host: result
// codes and messages, assignments and their rules, control-flow requests, EXEC,
// EVAL, tool buttons, event links, data sets, and the number-field entry point.
#include "cmdlang/builtins/builtin_handlers.h"
#include "cmdlang/clipboard_request.h"
#include "cmdlang/cmd_eval.h"

#include "cmdlang/cmd_nesting.h"
#include "cmdlang/cmd_symbols.h"
#include "fake_data_sets.h"
#include "recording_host.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs command texts through a recording host and reads back their codes, printed texts and
// requests. The variables live in a static symbol table shared by all tests, so they are cleared
// before each test and reset after it.
class CmdEvalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCommandVariables(3);
        // GETERROR reports the last star search, which an earlier test may have run.
        SetLastStarError(0);
    }
    void TearDown() override { ResetCommandVariables(); }

    // Looks a name up in one section of the symbol table and then in a second one; position 0
    // means not found. The reference leads into the table itself, so it shows the variable's
    // present value and not a copy.
    static CmdValue& Var(const char* name) {
        const CmdSections& s = CmdSymbolTable::Sections();
        int32_t p = CmdSymbolTable::Find(name, s.uis, s.uie);
        if (!p) p = CmdSymbolTable::Find(name, s.scs, s.sce);
        EXPECT_GT(p, 0) << name;
        return CmdSymbolTable::At(p).value;
    }
    // Runs the statements and returns what they printed (request 28 texts).
    std::string Print(const char* text) { return Print(std::vector<const char*>{text}); }
    // Clears the host's log first, so the result holds only what these texts print. Several
    // outputs come back joined by "|", and every text has to succeed.
    std::string Print(std::vector<const char*> texts) {
        host.Clear();
        for (const char* text : texts)
            EXPECT_EQ(host.Run(text), 0) << text << ": " << host.LastError();
        return host.Printed();
    }
    // Declares a variable and runs the statements; the last one's code.
    int32_t Run(std::vector<const char*> texts) {
        // Only the last code is returned, so a failure in an earlier text shows up only through
        // its effect on the later ones.
        int32_t code = 0;
        for (const char* text : texts)
            code = host.Run(text);
        return code;
    }

    RecordingHost host;
};

TEST_F(CmdEvalTest, ResultCodesAndMessages) {
    struct Case {
        const char* text;
        int32_t code;
        const char* message;
    };
    // The codes tell the failures apart: -4 for a syntax error, where nothing runs, -3 for
    // something the host does not serve, and -1 for a wrong parameter or operand.
    const Case cases[] = {
        {"1 + 2", 0, ""},
        {"1 +", -4, "\nSyntaxfehler:  1 +...   <<--  Unbekanntes Symbol"},
        {"SIN(\"x\")", -1, "Numerischer Parameter erwartet!"},
        {"ELSE", -3, ""}, // answered 1 by default: fine
        // The clipboard request is refused below: a built-in the host cannot serve.
        {"COPY(1)", -3, "Dieser Befehl ist im aktuellen Kontext nicht verfügbar!"},
        {"PI[5]", -1, "Diese Funktion benötigt ein Array als Parameter!"},
        {"2 ** \"s\"", -1, "Numerischer Parameter erwartet!"},
        {"COPY(1) + 1", -3, "Dieser Befehl ist im aktuellen Kontext nicht verfügbar!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host.Clear();
        host.Refuse(kReqCopyToClipboard);
        const int32_t code = host.Run(c.text);
        // ELSE is judged here and not by its table row: the host answers the request with 1, which
        // places the keyword correctly, so the code is 0.
        if (std::strcmp(c.text, "ELSE") == 0) {
            EXPECT_EQ(code, 0);
            continue;
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(host.LastError(), c.message);
        // A failure with a message reaches the host as exactly one error request; without a
        // message none is sent.
        EXPECT_EQ(host.Count(kReqError), *c.message ? 1 : 0);
    }
}

TEST_F(CmdEvalTest, ArrayErrorGivesMinusTwo) {
    // A has three elements and B two, so the addition fails inside the array code, which has its
    // own result code.
    ASSERT_EQ(Run({"VAR A, B", "ASSIGN(A, 1, 2, 3)", "ASSIGN(B, 1, 2)"}), 0) << host.LastError();
    EXPECT_EQ(host.Run("A + B"), -2);
    EXPECT_FALSE(host.LastError().empty());
}

TEST_F(CmdEvalTest, PrintsNumbersStringsAndHandles) {
    EXPECT_EQ(Print("?2*3"), "6");
    EXPECT_EQ(Print("? PI"), "3.14159");
    // Commas separate statements within one text, so two outputs arrive here.
    EXPECT_EQ(Print("?1/0, ?-1/0"), "+INF|-INF");
    EXPECT_EQ(Print("PRINT(\"a\\tb\")"), "a\tb");
    // With 1 as second argument PRINT leaves the escape as backslash and t; without it the two
    // characters become a tab.
    EXPECT_EQ(Print("PRINT(\"a\\tb\", 1)"), "a\\tb");
    // Inside a string a doubled quote stands for one quote, and neighbouring strings are joined
    // without an operator.
    EXPECT_EQ(Print("? \"He said \"\"hi\"\"\" \" there\""), "He said \"hi\" there");
    EXPECT_EQ(Print("?DS(3)"), "Datensatz 3");
    EXPECT_EQ(Print({"HANDLE HH", "?HH"}), "Undefiniertes Handle");
}

// DS() is the invalid handle; a number that names no data set (below 1 after
// rounding, NaN) fails.
TEST_F(CmdEvalTest, DataSetHandlesFromNumbers) {
    EXPECT_EQ(Print("?DS()"), "Datensatz (ungültig)");
    // The number is rounded before it is checked: 0.5 goes up to 1 and 1.4 down to 1, while 0.4
    // below becomes 0 and fails.
    EXPECT_EQ(Print("?DS(0.5), ?DS(1.4)"), "Datensatz 1|Datensatz 1");
    for (const char* text : {"?DS(0)", "?DS(-1)", "?DS(0.4)", "?DS(0/0)"}) {
        SCOPED_TRACE(text);
        host.Clear();
        EXPECT_EQ(host.Run(text), -1);
        EXPECT_EQ(host.LastError(), "Ungültiger Datensatzindex!");
    }
}

TEST_F(CmdEvalTest, ShortCircuitYieldsTheLeftValue) {
    // When the left side decides, its own value is the result, so 5 || ... gives 5 and not 1. When
    // both sides are evaluated the result is 0 or 1, as in 2 && 3. NaN counts as true and
    // therefore ends an || at once.
    EXPECT_EQ(Print("?0 && OPTICS(1)"), "0");
    EXPECT_EQ(Print("?5 || OPTICS(1)"), "5");
    EXPECT_EQ(Print("?2 && 3"), "1");
    EXPECT_EQ(Print("?0 || 0"), "0");
    EXPECT_EQ(Print("?+NAN || OPTICS(1)"), "+NAN");
}

TEST_F(CmdEvalTest, OperatorsOnNumbers) {
    // Powers group from the left: 2**3**2 is 8**2 = 64, not 2**9 = 512. The minus sign binds more
    // tightly than **, so -2**2 is 4. The remainder takes the sign of the dividend, and a
    // remainder by zero gives 0.
    EXPECT_EQ(Print("?2**3**2, ?-2**2, ?7 % 3, ?-7 % 3, ?7 % 0"), "64|4|1|-1|0");
    EXPECT_EQ(Print("?1 < 2, ?2 <= 1, ?+NAN != +NAN, ?+NAN == +NAN"), "1|0|1|0");
    // The circumflex is the bitwise exclusive or, 6 ^ 3 = 5, and no power. Since NaN counts as
    // true, its negation is 0.
    EXPECT_EQ(Print("?6 & 3, ?6 | 3, ?6 ^ 3, ?~0, ?!0, ?!+NAN"), "2|7|5|-1|1|0");
    // The compound assignments run from left to right: 2 + 3 = 5, then 5 * 2 = 10.
    EXPECT_EQ(Print({"VAR A = 2", "A += 3, A *= 2, ?A"}), "10");
}

TEST_F(CmdEvalTest, AssignmentRules) {
    ASSERT_EQ(Run({"VAR A", "ASSIGN(A, 1, 2, 3)"}), 0) << host.LastError();
    EXPECT_EQ(Var("A").type, kCmdArrayVar);
    // A number fills an array variable; ASSIGN replaces it.
    EXPECT_EQ(host.Run("A = 5"), 0);
    // The type has to be certain before the next lines follow the array pointer, so this check
    // ends the test on failure.
    ASSERT_EQ(Var("A").type, kCmdArrayVar);
    EXPECT_EQ(Var("A").array->Count(), 3);
    EXPECT_EQ(Var("A").array->Value1D(2), 5);
    EXPECT_EQ(host.Run("ASSIGN(A, 5)"), 0);
    EXPECT_EQ(Var("A").type, kCmdNumRef);
    EXPECT_EQ(Var("A").number, 5);
    // Strings and numbers change the kind of a variable back and forth.
    EXPECT_EQ(host.Run("A = \"text\""), 0);
    ASSERT_EQ(Var("A").type, kCmdStringVar);
    EXPECT_STREQ(Var("A").text, "text");
    EXPECT_EQ(host.Run("A = 4"), 0);
    EXPECT_EQ(Var("A").type, kCmdNumRef);
    EXPECT_EQ(Var("A").number, 4);
    // Right-associative chains.
    EXPECT_EQ(Run({"VAR B, CC", "B = CC = 7"}), 0);
    EXPECT_EQ(Var("B").number, 7);
    EXPECT_EQ(Var("CC").number, 7);
    // An array source makes a number variable an array variable.
    EXPECT_EQ(Run({"VAR D", "ASSIGN(D, 1, 2), B = D * 2"}), 0) << host.LastError();
    ASSERT_EQ(Var("B").type, kCmdArrayVar);
    EXPECT_EQ(Var("B").array->Value1D(1), 4);
    EXPECT_EQ(Var("D").array->Value1D(1), 2);
    // A shape that differs replaces the target.
    EXPECT_EQ(host.Run("ASSIGN(D, 1, 2, 3, 4), B = D"), 0);
    EXPECT_EQ(Var("B").array->Count(), 4);
    // The predefined variables are variables.
    EXPECT_EQ(host.Run("V1 = 3, V2 = V1 + 1"), 0);
    EXPECT_EQ(Var("V2").number, 4);
    EXPECT_EQ(host.Run("V1 = 0, V2 = 0"), 0);
}

TEST_F(CmdEvalTest, AssignmentErrors) {
    struct Case {
        const char* setup;
        const char* text;
        int32_t code;
        const char* message;
    };
    // A setup of "1" declares nothing, for cases that need no variable. Plain "=" lets neither a
    // handle into an ordinary variable nor a number into a handle variable. "A += B" is refused
    // where "A = B" would turn A into an array, since the compound form works on the existing
    // scalar.
    const Case cases[] = {
        {"1", "1 = 2", -1, "Die Zuweisung an Zahlenwerte ist nicht sinnvoll!"},
        {"1", "1 = \"s\"", -1, "Die Zuweisung eines Strings ist hier nicht möglich!"},
        {"VAR A", "A = DS(1)", -1,
         "Handles können nicht in anderen Variablentypen gespeichert werden!"},
        {"HANDLE HH", "HH = 5", -1,
         "Handles können andere Variablentypen nur mit Set() bzs. DS() zugewiesen werden!"},
        {"1", "ASSIGN(1)", -1, "Zu wenige Parameter!"},
        {"1", "ASSIGN(1, 2, 3)", -1, "Vektor-Assign() ist nur für lokale Variablen möglich!"},
        {"VAR A", "ASSIGN(A, 1, \"s\")", -1, "Skalar oder eindimensionales Array erwartet!"},
        {"VAR A", "ASSIGN(A, 1, DS(1))", -1, "Diese Funktion benötigt ein Array als Parameter!"},
        {"VAR A, B", "ASSIGN(B, 1, 2), A = B, SIN(A) = 1", -1,
         "Die Zuweisung an temporäre Felder ist nicht sinnvoll!"},
        {"VAR A, B", "ASSIGN(B, 1, 2), A += B", -1,
         "Die Zuweisung eines Arrays an einen Skalar ist nicht sinnvoll!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host.Clear();
        // Several cases use A, and some leave it changed, so each one starts from cleared
        // variables.
        ClearCommandVariables(3);
        EXPECT_EQ(host.Run(c.setup), 0);
        EXPECT_EQ(host.Run(c.text), c.code);
        EXPECT_EQ(host.LastError(), c.message);
    }
}

TEST_F(CmdEvalTest, DeclarationsSurviveAFailingStatement) {
    host.Refuse(kReqCopyToClipboard);
    // Parsing declares QQ before the assignment runs. The refused COPY stops only the assignment,
    // so QQ remains as a numeric variable.
    EXPECT_EQ(host.Run("VAR QQ = COPY(1)"), -3) << host.LastError();
    EXPECT_EQ(Var("QQ").type, kCmdNumRef);
    EXPECT_EQ(host.Run("ISDEF(QQ)"), 0);
}

// A statement with a syntax error never runs: the declarations its parse made are
// taken back, new names go and redeclared ones keep their values.
TEST_F(CmdEvalTest, SyntaxErrorLeavesNoDeclaration) {
    struct Case {
        const char* text;
        const char* check;
        const char* printed;
    };
    // Each check shows what is left after the failed text: 0 for a new name that must be gone,
    // otherwise the old value from the setup below. In the row that declares A twice, A must
    // return to 5 and not to the state between the two declarations.
    const Case cases[] = {
        {"HANDLE QX = PLOT() +", "?ISDEF(QX)", "0"},
        {"HANDLE QX = PLOT(", "?ISDEF(QX)", "0"},
        {"VAR QA, QB = 1 +", "?ISDEF(QA), ?ISDEF(QB)", "0|0"},
        {"VAR QA = 1) 2", "?ISDEF(QA)", "0"},
        {"VAR A = 1 +", "?A", "5"},
        {"VAR A = 1, A = 2, QC = 3 +", "?A, ?ISDEF(QC)", "5|0"},
        {"HANDLE T = PLOT() +", "?T", "abc"},
        {"VAR V = 7 +", "?V[1]", "2"},
        {"HANDLE HD = PLOT() +", "?HD.HANDLE()", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClearCommandVariables(3);
        // The old values cover each kind of variable that a redeclaration may hit: the number A,
        // the string T, the array V and the data set handle HD.
        ASSERT_EQ(Run({"VAR A = 5, T = \"abc\", V", "ASSIGN(V, 1, 2)", "HANDLE HD = DS(2)"}), 0)
            << host.LastError();
        host.Clear();
        EXPECT_EQ(host.Run(c.text), kCmdSyntaxError);
        EXPECT_EQ(Print(c.check), c.printed);
    }
    // The same declarations without the error are made.
    ClearCommandVariables(3);
    EXPECT_EQ(Print({"VAR QA, QB = 1 + 1", "?ISDEF(QA), ?QB"}), "1|2");
}

TEST_F(CmdEvalTest, TypesAndVersion) {
    // The blank after a number keeps the following dot from being read as a decimal point, so that
    // GETTYPE is applied to the number.
    EXPECT_EQ(Print("?1 .GETTYPE(), ?\"s\".GETTYPE(), ?DS(1).GETTYPE()"), "1|8|32");
    // An array variable and a temporary array report the same type, so a script cannot tell them
    // apart by it.
    EXPECT_EQ(Print({"VAR A", "ASSIGN(A, 1, 2), ?A.GETTYPE(), ?(A * 2).GETTYPE()"}), "4|4");
    EXPECT_EQ(Print("?GETVERSION(), ?GETVERSION(0), ?GETVERSION(1), ?GETERROR()"), "5.57|5.57|0|0");
    // HANDLE() gives the number counted from 1, as DS() takes it; 2.5 is rounded up to 3.
    EXPECT_EQ(Print("?DS(2).HANDLE(), ?DS(2.5).HANDLE(), ?2 .GETTYPE()"), "2|3|1");
}

TEST_F(CmdEvalTest, KeywordsAndConditionsGoToTheHost) {
    EXPECT_EQ(host.Run("IF(+NAN)"), 0);
    EXPECT_EQ(host.Run("IF(0)"), 0);
    EXPECT_EQ(host.Run("ELSIF(2)"), 0);
    EXPECT_EQ(host.Run("WHILE(1), DO, BREAK, CONTINUE, EXIT, QUIT"), 0);
    const auto ifs = host.OfType(kReqIf);
    ASSERT_EQ(ifs.size(), 2u);
    // IF hands its condition to the host as a flag in param1, and NaN counts as true here as well.
    EXPECT_NE(ifs[0].param1, 0);
    EXPECT_EQ(ifs[1].param1, 0);
    EXPECT_NE(host.OfType(kReqElsIf)[0].param1, 0);
    for (int32_t type : {kReqWhile, kReqDo, kReqBreak, kReqContinue, kReqExit, kReqQuit})
        EXPECT_EQ(host.Count(type), 1) << type;

    struct Case {
        const char* text;
        int32_t type;
        const char* message;
    };
    // These requests are answered with 0, not refused: the host knows the keyword but has no place
    // for it. The code is -3 either way, but the message then names the misplaced keyword or the
    // missing context.
    const Case refused[] = {
        {"ELSE", kReqElse, "Falsch platzierte 'else' Anweisung!"},
        {"BREAK", kReqBreak, "Falsch platzierte 'break' Anweisung!"},
        {"CONTINUE", kReqContinue, "Falsch platzierte 'continue' Anweisung!"},
        {"IF(1)", kReqIf, "Bedingte Ausführung in diesem Kontext nicht möglich!"},
        {"WHILE(1)", kReqWhile, "Bedingte Ausführung in diesem Kontext nicht möglich!"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        host.Clear();
        host.Answer(c.type, {0});
        EXPECT_EQ(host.Run(c.text), -3);
        EXPECT_EQ(host.LastError(), c.message);
    }
}

TEST_F(CmdEvalTest, HostRefusalsAndMissingHost) {
    host.Refuse(kReqPrintText);
    EXPECT_EQ(host.Run("PRINT(1)"), -3);
    EXPECT_EQ(host.LastError(), "Dieser Befehl ist im aktuellen Kontext nicht verfügbar!");
    host.Clear();
    host.Refuse(kReqError);
    EXPECT_EQ(host.Run("1 +"), -4); // the refused error output is not an error itself

    NewStr message;
    // Without a host there is nobody to send the error request to, so the message is returned
    // through the last argument.
    EXPECT_EQ(ExecuteCommandText("PRINT(1)", nullptr, nullptr, nullptr, false, &message), -3);
    EXPECT_STREQ(message.Text(), "Diese Funktion ist hier nicht erlaubt!");
    EXPECT_EQ(ExecuteCommandText("EXIT", nullptr, nullptr, nullptr, false, &message), -3);
    // A failed run must also put back the context that was current before it, here none.
    EXPECT_EQ(CmdContext::Current(), nullptr);
}

TEST_F(CmdEvalTest, EvalRunsNestedAndQuietly) {
    // EVAL turns the result code of the inner text into its value. The inner syntax error
    // therefore prints -4, while the outer statement succeeds and no error request goes out.
    EXPECT_EQ(Print("?EVAL(\"1 +\")"), "-4");
    EXPECT_EQ(host.Count(kReqError), 0);
    // The inner text runs first and prints "in", then EVAL's code 0 is printed. The 3 shows that
    // the inner text wrote to the same A as the outer one.
    EXPECT_EQ(Print({"VAR A", "?EVAL(\"A = 3, ?\"\"in\"\"\"), ?A"}), "in|0|3");
    host.Clear();
    host.Refuse(kReqCopyToClipboard);
    EXPECT_EQ(host.Run("?EVAL(\"COPY(1)\")"), 0) << host.LastError();
    EXPECT_EQ(host.Printed(), "-3");
    // A text that runs itself ends with an error, not with a crash.
    // The innermost run fails (-3); each outer one succeeds with that value.
    EXPECT_EQ(Print({"VAR S = \"EVAL(S)\"", "?EVAL(S)"}), "0");
}

// A command file that runs itself: the host runs the file's statement for its
// EXEC again, one level inside the other, as the command window does. The
// deepest level fails with the nesting error before the stack runs out (once,
// a mathematical error); the levels above it end normally, and the next
// statement runs.
TEST_F(CmdEvalTest, ACommandFileThatRunsItselfEndsWithTheNestingError) {
    std::vector<int32_t> codes;
    // Each EXEC request starts the same statement again, so the host calls itself until a level
    // fails. A code is stored only once its run has returned, so the codes stand in the order from
    // the innermost level outwards.
    host.hook = [&](CmdRequest& r) {
        if (r.type != kReqExec) return false;
        codes.push_back(host.Run("EXEC(\"selbst\")"));
        r.result = 1;
        return true;
    };
    EXPECT_EQ(host.Run("EXEC(\"selbst\")"), 0);
    // The hook refers to the local vector and would start the recursion again, so it is removed
    // before anything else runs.
    host.hook = nullptr;
    ASSERT_FALSE(codes.empty());
    // Far more levels than any real nesting of command files needs, in the
    // sanitized build too.
    EXPECT_GT(codes.size(), 200u);
    // The first code stored belongs to the deepest level, the only one that fails. All others are
    // kCmdOk, because the hook answers their request with 1 whatever the inner run gave.
    EXPECT_EQ(codes.front(), kCmdMathError);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kCmdOk), std::ptrdiff_t(codes.size() - 1));
    EXPECT_EQ(host.Count(kReqError), 1);
    EXPECT_EQ(host.LastError(), kCmdNestedTooDeep);
    EXPECT_EQ(Print("?6*7"), "42");
}

// On a thread with a small stack the levels fit into it as well: the reserve
// a level keeps shrinks with the stack, and the run still ends with the error.
TEST_F(CmdEvalTest, NestingOnASmallStackEndsWithTheErrorToo) {
    constexpr size_t kStack = 1024 * 1024;
    // A quarter of the stack is kept in reserve: 256 KB of 1 MB. For 64 MB a quarter would be 16
    // MB, but the reserve is limited to 4 MB at most.
    EXPECT_EQ(CmdNestingReserve(kStack), kStack / 4);
    EXPECT_LE(CmdNestingReserve(size_t(64) << 20), size_t(4) << 20);
    // A thread body gets a single pointer, so the host and the results travel together in this
    // struct. It stays valid because the test joins the thread before the struct goes out of
    // scope.
    struct Job {
        RecordingHost* host;
        int32_t levels = 0;
        int32_t code = 0;
    } job{&host};
    host.hook = [&](CmdRequest& r) {
        if (r.type != kReqExec) return false;
        // Only the depth is counted here; the codes of the inner levels are not kept.
        ++job.levels;
        host.Run("EXEC(\"selbst\")");
        r.result = 1;
        return true;
    };
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kStack), 0);
    pthread_t thread;
    auto body = [](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        j->code = j->host->Run("EXEC(\"selbst\")");
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &job), 0);
    // The join comes before the hook is removed and the results are read, because the thread uses
    // both while it runs.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    host.hook = nullptr;
    EXPECT_EQ(job.code, kCmdOk);
    // The bound is much lower than in the test on the normal stack, since fewer levels fit into 1
    // MB.
    EXPECT_GT(job.levels, 10);
    EXPECT_EQ(host.LastError(), kCmdNestedTooDeep);
}

TEST_F(CmdEvalTest, NestedRunInsideACallbackKeepsTheOuterContext) {
    host.hook = [&](CmdRequest& r) {
        if (r.type != kReqDo) return false;
        // The inner run has a host of its own, which keeps its requests out of the outer log and
        // away from this hook.
        RecordingHost inner;
        EXPECT_EQ(inner.Run("VAR INNER = 2 * 21"), 0);
        r.result = 1;
        return true;
    };
    // The assignment after DO is the real check: it still has to run in the outer context once the
    // inner run has ended, and turns the element 2 into 4.
    EXPECT_EQ(Run({"VAR OUTER", "ASSIGN(OUTER, 1, 2), DO, OUTER = OUTER * 2"}), 0)
        << host.LastError();
    EXPECT_EQ(Var("INNER").number, 42);
    EXPECT_EQ(Var("OUTER").array->Value1D(1), 4);
}

TEST_F(CmdEvalTest, ExecToolButtonsAndEventLinks) {
    // A name without an extension gets one that depends on the second argument: .dcm when it is
    // left out and .exe for 4 below.
    EXPECT_EQ(host.Run("EXEC(\"job\")"), 0);
    auto r = host.OfType(kReqExec).back();
    EXPECT_EQ(r.text, "job.dcm");
    EXPECT_EQ(r.param2, 0);
    EXPECT_EQ(r.param3, 0);
    EXPECT_EQ(host.Run("EXEC(\"/bin/tool\", 4, 2, \"-v\")"), 0);
    r = host.OfType(kReqExec).back();
    EXPECT_EQ(r.text, "/bin/tool.exe");
    // The two numbers share one parameter, the third argument in the upper part: 2 * 256 + 4 =
    // 516.
    EXPECT_EQ(r.param2, 2 * 256 + 4);
    EXPECT_EQ(r.text3, "-v");
    EXPECT_EQ(host.Run("EXEC(\"a.txt\", 1, 0, \"x\")"), -1);
    EXPECT_EQ(host.LastError(), "Zu viele Parameter!");
    EXPECT_EQ(host.Run("EXEC(5)"), -1);

    host.Clear();
    EXPECT_EQ(host.Run("TOOLBUTTON(0, \"L\", \"C\")"), -1);
    EXPECT_EQ(host.LastError(), "Ungültiger Tool-Button-Index!");
    // The index is checked before any request is built, so a wrong one never reaches the host as a
    // tool button command.
    EXPECT_EQ(host.Log().size(), 1u); // only the error output
    host.Answer(kReqUserCommand, {3});
    EXPECT_EQ(host.Run("TOOLBUTTON(3, \"L\", \"C\", 2)"), 0);
    r = host.OfType(kReqUserCommand).back();
    EXPECT_EQ(r.resultIn, 2);
    EXPECT_EQ(r.param3, 1);
    EXPECT_EQ(r.text2, "C");
    // An answer of 0 from the host counts as failure and makes the statement end with -1.
    host.Answer(kReqUserCommand, {0});
    EXPECT_EQ(host.Run("TOOLBUTTON(3)"), -1);
    EXPECT_EQ(host.Run("TOOLBUTTON(3, \"L\", \"C\", 7)"), -1);
    EXPECT_EQ(host.LastError(), "Ungültiger Modus-Parameter!");

    host.Clear();
    EXPECT_EQ(host.Run("SETEVENTLINK(200)"), -1);
    EXPECT_EQ(host.LastError(), "Ungültiger Link-Index!");
    EXPECT_EQ(host.Run("SETEVENTLINK(5, 7)"), -1);
    EXPECT_EQ(host.LastError(), "Ungültige Ereignisquellen-Kategorie!");
    ASSERT_EQ(Run({"VAR H63", "ASSIGN(H63, 1, 2, 3, 4, 5, 6, 7)"}), 0);
    // ASSIGN strings the elements of its arrays together, ten times seven, which exceeds the
    // number of handles one link accepts.
    EXPECT_EQ(Run({"VAR HV", "ASSIGN(HV, H63, H63, H63, H63, H63, H63, H63, H63, H63, H63)"}), 0)
        << host.LastError(); // 70 elements
    EXPECT_EQ(host.Run("SETEVENTLINK(5, HV, \"cmd\", 1)"), -1);
    EXPECT_EQ(host.LastError(), "Zu viele Handles!");
    host.hook = [](CmdRequest& req) {
        if (req.type != kReqUserCommand) return false;
        // The handles and the further arguments travel in a block of integers whose address is in
        // param3; the 9 from the end of the statement is its second entry. The link index 5
        // arrives in the result field as -5 - 2 = -7.
        const int32_t* block = reinterpret_cast<const int32_t*>(req.param3);
        EXPECT_EQ(block[0], 1);
        EXPECT_EQ(block[1], 9);
        EXPECT_EQ(block[2], 2);
        EXPECT_EQ(req.param1, 1);
        EXPECT_EQ(req.result, -5 - 2);
        req.result = 5;
        return true;
    };
    EXPECT_EQ(host.Run("SETEVENTLINK(5, 3, \"cmd\", 1, 9)"), 0) << host.LastError();
}

TEST_F(CmdEvalTest, ForEachAndChannelLoopsHandTheirStateOver) {
    ForEachState* state = nullptr;
    // The hook only notes the address of the loop state and returns false, so the request still
    // gets the host's usual answer.
    host.hook = [&](CmdRequest& r) {
        if (r.type == kReqForEach) state = reinterpret_cast<ForEachState*>(r.param1);
        return false;
    };
    ASSERT_EQ(Run({"VAR A, EL, I", "ASSIGN(A, 4, 5, 6), I = 9, A.FOREACH(EL, I)"}), 0)
        << host.LastError();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->dims, 1);
    EXPECT_EQ(Var("EL").number, 4);
    EXPECT_EQ(Var("I").number, 0);
    // The state writes straight into the number of the variable in the symbol table, so the entry
    // must stay where it is while the loop runs.
    EXPECT_EQ(state->vars[1], &Var("EL").number);

    ChannelLoopState* loop = nullptr;
    host.hook = [&](CmdRequest& r) {
        if (r.type == kReqChannelLoop) loop = reinterpret_cast<ChannelLoopState*>(r.param1);
        return false;
    };
    // 0x00030201: red 1, green 2, blue 3.
    ASSERT_EQ(Run({"VAR COL, LP, KN", "ASSIGN(COL, 197121, 197121), COL.FORRGB(LP, KN)"}), 0)
        << host.LastError();
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(Var("KN").number, 0);
    EXPECT_EQ(Var("LP").array->Value1D(0), 1);
    // Next only moves on to the next channel, and Load then fills LP with its values, here green
    // with 2.
    ASSERT_TRUE(loop->Next());
    loop->Load();
    EXPECT_EQ(Var("LP").array->Value1D(1), 2);
    CmdFillArray(*Var("LP").array, 9);
    // Store writes LP back into the current channel alone: green goes from 2 to 9, while red 1 and
    // blue 3 stay, which gives 0x030901.
    loop->Store();
    EXPECT_EQ(Var("COL").array->Value1D(0), double(0x030901));
    // This step reaches blue, the last of the three channels, so the next call has to report the
    // end.
    ASSERT_TRUE(loop->Next());
    EXPECT_FALSE(loop->Next());
    EXPECT_EQ(Run({"VAR M", "ASSIGN(M, 1, 2), M.FORRGB(5)"}), -1);
    EXPECT_EQ(host.LastError(), "Die erste Variable muss ein Feld aufnehmen können!");
}

TEST_F(CmdEvalTest, DataSetsThroughTheAccess) {
    FakeChain chain(3);
    // The arguments are the set, the field (0 for X, 1 for Y), the number of values and the first
    // value; the values rise by one, so X2 holds 10, 11, 12.
    chain.Fill(0, 0, 3, 0);
    chain.Fill(1, 0, 3, 10);
    chain.Fill(1, 1, 3, 20);
    DataSetAccess& access = chain.Access();
    // X1 = X2 copies the values.
    ASSERT_EQ(host.Run("X1 = X2", &access), 0) << host.LastError();
    EXPECT_EQ(chain.Field(0, 0).Value1D(2), 12);
    // Only the target is marked as changed; reading X2 leaves its set unmarked. ClearModified
    // below resets the access and the marks of the sets together.
    EXPECT_TRUE(chain.Changed(0));
    EXPECT_FALSE(chain.Changed(1));
    EXPECT_TRUE(access.Modified());
    access.ClearModified();
    EXPECT_FALSE(chain.Changed(0));
    // Reading an element, and assigning a number to a data-set array.
    EXPECT_EQ(host.Run("Y2 = 1", &access), 0);
    EXPECT_EQ(chain.Field(1, 1).Value1D(0), 1);
    EXPECT_TRUE(chain.Changed(1));
    // A set beyond the three in the chain is found missing only when the statement runs, hence -1
    // and not a syntax error.
    EXPECT_EQ(host.Run("X9 = 1", &access), -1);
    EXPECT_EQ(host.LastError(), "Ungültiger Datensatzindex!");
    EXPECT_EQ(host.Run("X1 = 1"), -1);
    EXPECT_EQ(host.LastError(), "In diesem Kontext kann nicht auf Datensätze zugegriffen werden!");

    // DS(1) = DS(2): request 10 with mode 0; ASSIGN with mode 2.
    host.Clear();
    EXPECT_EQ(host.Run("DS(1) = DS(2)", &access), 0) << host.LastError();
    auto copies = host.OfType(kReqDataSetCopy);
    ASSERT_EQ(copies.size(), 1u);
    // The copy request carries target and source as indices from 0: DS(1) is 0 and DS(2) is 1.
    EXPECT_EQ(copies[0].param1, 0);
    EXPECT_EQ(copies[0].param2, 1);
    EXPECT_EQ(copies[0].param3, 0);
    EXPECT_EQ(host.Count(kReqDataSet), 0); // the target exists
    EXPECT_EQ(host.Run("ASSIGN(DS(5), DS(3))", &access), 0);
    EXPECT_EQ(host.Count(kReqDataSet), 1); // data set 5 is asked for first
    EXPECT_EQ(host.OfType(kReqDataSetCopy).back().param3, 2);
    // A missing target is requested from the host, but a missing source is an error, since there
    // is nothing to copy from.
    EXPECT_EQ(host.Run("DS(1) = DS(7)", &access), -1);

    // Handle variables: "=" copies the data, SET rebinds the variable.
    host.Clear();
    ASSERT_EQ(host.Run("HANDLE H1 = DS(1), H2 = DS(2)", &access), 0) << host.LastError();
    EXPECT_EQ(Var("H1").type, kCmdDataSet);
    EXPECT_EQ(Var("H1").index, 0);
    // The index of H1 stays 0 after "=", because the data of set 2 go into set 1. SET below sends
    // no copy request and changes the index to 1 instead.
    EXPECT_EQ(host.Run("H1 = H2", &access), 0);
    EXPECT_EQ(host.Count(kReqDataSetCopy), 1);
    EXPECT_EQ(Var("H1").index, 0);
    EXPECT_EQ(host.Run("H1.SET(H2)", &access), 0);
    EXPECT_EQ(host.Count(kReqDataSetCopy), 1);
    EXPECT_EQ(Var("H1").index, 1);
    EXPECT_EQ(Print("?H1.HANDLE(), ?H1.GETTYPE()"), "2|32");
    // CLRHNDLS drops the handles, CLRVARS the rest.
    EXPECT_EQ(Run({"VAR N = 1", "CLRHNDLS"}), 0);
    EXPECT_EQ(Print("?ISDEF(H1), ?ISDEF(N)"), "0|1");
}

TEST_F(CmdEvalTest, ArgumentArraysAreBoundToTheContext) {
    FakeChain chain(2);
    chain.Fill(0, 0, 3, 1);
    chain.Fill(0, 1, 3, 5);
    chain.Fill(1, 0, 2, 0);
    chain.Fill(1, 1, 2, 0);
    d2DSet* sets[] = {chain.Handle(0), chain.Handle(1)};
    DataSetAccess& access = chain.Access();
    // Two sets with two fields each are passed without names, so they are reached as AX1, AY1, AX2
    // and AY2.
    access.SetArrays(2, sets, 2, nullptr);
    ASSERT_EQ(host.Run("AY2 = AX1 * 2", &access), 0) << host.LastError();
    // X of the first set holds 1, 2, 3, so the last value is 6. The target had only two elements
    // and has taken the shape of the source.
    EXPECT_EQ(chain.Field(1, 1).Value1D(2), 6);
    EXPECT_FALSE(access.ArgumentModified(0));
    EXPECT_TRUE(access.ArgumentModified(1));
    // The argument names exist only for the sets passed, so AX3 is already unknown to the parser
    // and gives -4, unlike X9 on a chain of three sets, which fails with -1.
    EXPECT_EQ(host.Run("AX3 = 1", &access), -4); // only two argument sets

    const char* const names[] = {"U", "I"};
    access.SetArrays(1, sets, 2, names);
    EXPECT_EQ(Print(std::vector<const char*>{}), "");
    ASSERT_EQ(host.Run("I += U", &access), 0) << host.LastError();
    EXPECT_EQ(chain.Field(0, 1).Value1D(0), 6);
    EXPECT_TRUE(access.ArgumentModified(0));
    // Without arguments the names are gone again.
    EXPECT_EQ(host.Run("U", nullptr), -4);
}

TEST_F(CmdEvalTest, WindowHandlesAskTheHost) {
    host.hook = [](CmdRequest& r) {
        if (r.type == kReqWindow && r.result == kOpWindowKind) {
            // The host decides what a window number stands for: 300 is reported as kind 1 and any
            // other as 9, which makes the declaration with 301 fail below.
            r.result = r.param2 == 300 ? 1 : 9;
            return true;
        }
        if (r.type == kReqWindowNumber) {
            r.result = int32_t(r.param1) - 290;
            return true;
        }
        if (r.type == kReqWindow && r.result == kOpWindowName) {
            // The name is handed back as an address in param1 and read after the hook has
            // returned, so it must not be a local array.
            static const char name[] = "Kurven";
            r.param1 = reinterpret_cast<intptr_t>(name);
            r.result = 1;
            return true;
        }
        return false;
    };
    ASSERT_EQ(Run({"HANDLE P = 300", "?P, ?P.GETTYPE(), ?P.HANDLE()"}), 0) << host.LastError();
    // The printed text combines three answers: the kind gives "Plot", the window number 300 - 290
    // = 10, and the name request the part in brackets.
    EXPECT_EQ(host.Printed(), "Plot 10 (\"Kurven\")|49|300");
    EXPECT_EQ(host.Run("HANDLE W = 301"), -1);
    EXPECT_EQ(host.LastError(), "Kein gültiges Fenster-Id!");
}

TEST_F(CmdEvalTest, EvalScalarExpression) {
    double x = 0;
    // Success is a null pointer and failure is the message. The result goes through the third
    // argument, and a leading "=", with or without blanks before it, is skipped.
    EXPECT_EQ(EvalScalarExpression("=2*3", nullptr, &x, 0), nullptr);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(EvalScalarExpression("  =PI", nullptr, &x, 0), nullptr);
    EXPECT_DOUBLE_EQ(x, 3.141592653589793);
    // A negative last argument gives the number of characters to read, counting the "=": -4 covers
    // "=2*3".
    EXPECT_EQ(EvalScalarExpression("=2*3+100", nullptr, &x, -4), nullptr); // "2*3" only
    EXPECT_EQ(x, 6);
    const char* error = EvalScalarExpression("A = 1", nullptr, &x, 0);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::strstr(error, "Unbekanntes Symbol"), nullptr);
    ClearCommandVariables(3);
    // With A declared, the name is accepted and the "=" is what fails: a number field may read
    // variables but not assign to them.
    CmdSymbolTable::NewVariable("A", kCmdNumRef);
    error = EvalScalarExpression("A = 1", nullptr, &x, 0);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::strstr(error, "Operator erwartet"), nullptr);
    EXPECT_STREQ(EvalScalarExpression("\"s\"", nullptr, &x, -3),
                 "\nSyntaxfehler:  \"s\"...   <<--  Unbekanntes Zeichen");
    EXPECT_STREQ(EvalScalarExpression("SIN(DS(1))", nullptr, &x, 0),
                 "Numerischer Parameter erwartet!");
    EXPECT_STREQ(EvalScalarExpression("DS(1)", nullptr, &x, 0),
                 "Das Ergebnis ist kein skalarer Zahlenwert!");
    EXPECT_STREQ(EvalScalarExpression("PRINT(1)", nullptr, &x, 0),
                 "Diese Funktion ist hier nicht erlaubt!");
    // A built-in that needs the host is not allowed here, whether it is available
    // or not.
    EXPECT_STREQ(EvalScalarExpression("PAUSE(100)", nullptr, &x, 0),
                 "Diese Funktion ist hier nicht erlaubt!");
    EXPECT_STREQ(EvalScalarExpression("ECHO(1)", nullptr, &x, 0),
                 "Diese Funktion ist hier nicht erlaubt!");

    // Arrays: a number fills, an array is copied or must fit.
    ASSERT_EQ(Run({"VAR ARR", "ASSIGN(ARR, 1, 2, 3)"}), 0);
    Arry out;
    // With 1 as last argument the result goes into an array. An empty target takes the shape of
    // the source, here three elements; the 7 that follows then fills those three.
    EXPECT_EQ(EvalScalarExpression("ARR * 2", nullptr, &out, 1), nullptr);
    ASSERT_EQ(out.Count(), 3);
    EXPECT_EQ(out.Value1D(2), 6);
    EXPECT_EQ(EvalScalarExpression("7", nullptr, &out, 1), nullptr);
    EXPECT_EQ(out.Value1D(0), 7);
    EXPECT_EQ(out.Value1D(2), 7);
    Arry two;
    two.Construct1D(kArryDouble, 2);
    // A target that already has elements keeps its size, so three values do not go into two.
    EXPECT_STREQ(EvalScalarExpression("ARR", nullptr, &two, 1),
                 "Hier wird ein Feld geeigneter Größe oder ein Zahlenwert erwartet!");
    Arry fresh;
    EXPECT_EQ(EvalScalarExpression("5", nullptr, &fresh, 1), nullptr);
    // An empty target has no shape to fill, so a number creates a single element.
    EXPECT_EQ(fresh.Count(), 1);
    EXPECT_EQ(fresh.Value1D(0), 5);
    // The std::string makes this a comparison of the texts; two plain character pointers would be
    // compared by address.
    EXPECT_EQ(EvalScalarExpression("ARR", nullptr, &x, 0),
              std::string("Das Ergebnis ist kein skalarer Zahlenwert!"));
    EXPECT_EQ(CmdContext::Current(), nullptr);
}

TEST_F(CmdEvalTest, EvalScalarExpressionRestoresTheCaller) {
    // A host request served in a statement evaluates a number field meanwhile.
    host.hook = [](CmdRequest& r) {
        if (r.type != kReqDo) return false;
        CmdContext* before = CmdContext::Current();
        double x = 0;
        EXPECT_EQ(EvalScalarExpression("=2*3", nullptr, &x, 0), nullptr);
        EXPECT_EQ(x, 6);
        // The number field runs in a context of its own, so the statement that is waiting for the
        // answer must find its context unchanged. The output after DO confirms that it goes on.
        EXPECT_EQ(CmdContext::Current(), before);
        r.result = 1;
        return true;
    };
    EXPECT_EQ(host.Run("DO, ?\"after\""), 0);
    EXPECT_EQ(host.Printed(), "after");
}

} // namespace
