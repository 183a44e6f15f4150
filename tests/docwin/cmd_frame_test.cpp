// The command window as a person meets it: typed lines and Enter, selected
// blocks, dropped files, and the trimming of long output.
#include "support/docwin/cmd_frame_fixture.h"
#include "docwin/client_forward.h"

#include "support/shell/shell_fixture.h"
#include "cmdlang/clipboard_request.h"
#include "cmdlang/cmd_symbols.h"
#include "docwin/cmd_runner.h"
#include "core/arrays/arry.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST_F(CmdFrameTest, TypedExpressionShowsItsValue) {
    EXPECT_EQ(Text(), ">");
    Type("?1+1");
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(), ">?1+1\r\n2\r\n>");
}

TEST_F(CmdFrameTest, SelectedBlockWithLoopRuns) {
    Type("VAR I\nI=0\nWHILE(I<3) {\n?I\nI=I+1\n}");
    window->Edit()->SelectAll();
    Key(Qt::Key_Return);
    EXPECT_NE(Text().find("}\r\n012\r\n>"), std::string::npos) << Text();
}

// Loops of number statements run as one block once they come round again; what
// they leave must be what running them statement by statement leaves, at the
// loop's end and for the statements after it too.
TEST_F(CmdFrameTest, NumberLoopsLeaveTheirValues) {
    struct Case {
        const char* script;
        const char* name;
        double value;
    };
    const Case cases[] = {
        {"VAR I, S\nI=0\nS=0\nWHILE(I < 100000) {\n  S = S + I // the sum\n\n  I = I + 1\n}", "S",
         4999950000.0},
        {"VAR I\nI=0\nWHILE(I < 70000) { I = I + 1 }", "I", 70000},
        {"VAR I\nI=1\nWHILE(I < 70000)\n{\nI = I * 3 - I\n}", "I", 131072},
        {"VAR I, J, S\nI=0\nS=0\nWHILE(I < 300) {\nJ=0\nWHILE(J < 300) {\nS = S + J\nJ = J + "
         "1\n}\nI = I + 1\n}",
         "S", 13455000},
        {"VAR I\nI=0\nWHILE(I < 70000) {\nI = I + 1\n} I = I * 2", "I", 140000},
        {"VAR I, HITS\nI=0\nHITS=0\nWHILE(I < 70000) {\nI = I + 1\n}\nIF(I == 70000) {\nHITS = "
         "5\n}",
         "HITS", 5},
        {"VAR I, HITS\nI=0\nHITS=0\nWHILE(I < 70000) {\nI = I + 1\nIF(I == 60000) {\nHITS = "
         "I\n}\n}",
         "HITS", 60000},
        // IF blocks in the body: an ELSE and an ELSIF chain whose branches take
        // turns (P goes round), an ELSIF whose condition also holds after a taken
        // IF (skipped), ELSE on the line after the brace, nested IFs, and false
        // branches followed by the rest of the body.
        {"VAR I, S, P\nI=0\nS=0\nP=0\nWHILE(I < 70000) {\n  IF(P == 0) {\n    S = S + 1; P = "
         "1\n  } ELSE {\n    S = S + 1000; P = 0\n  }\n  I = I + 1\n}",
         "S", 35035000},
        {"VAR I, S, P\nI=0\nS=0\nP=0\nWHILE(I < 90000) { IF(P == 0) { S = S + 1 } ELSIF(P <= 1) { "
         "S = S + 100 }\nELSE { S = S + 10000; P = -1 }; P = P + 1; I = I + 1 }",
         "S", 303030000},
        {"VAR I, S\nI=0\nS=0\nWHILE(I < 70000)\n{\nIF(I > 100)\n{\nIF(I < 200) {\nS = S + I\n}\n}"
         "\nELSE\n{\nS = S - 1\n}\nI = I + 1\n}",
         "S", 14850 - 101},
        {"VAR I, S\nI=0\nS=0\nWHILE(I < 70000) {\nIF(I > 5) {\nS = S + 2\n}\nS = S * 1\nIF(I == "
         "3) {\nS = S + 7\n} ELSIF(I == 4) {\nS = S + 11\n}\nI = I + 1\n}",
         "S", 2 * 69994 + 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ClearCommandVariables(3);
        window->ClearWindow();
        Type(c.script);
        window->Edit()->SelectAll();
        Key(Qt::Key_Return);
        EXPECT_EQ(Text().find("erwartet"), std::string::npos) << Text();
        const CmdSections& s = CmdSymbolTable::Sections();
        EXPECT_EQ(CmdSymbolTable::At(CmdSymbolTable::Find(c.name, s.uis, s.uie)).value.number,
                  c.value);
    }
}

TEST_F(CmdFrameTest, ErrorOfTypedLineIsShown) {
    Type("IF(1)");
    Key(Qt::Key_Return);
    EXPECT_NE(Text().find("'{' erwartet"), std::string::npos) << Text();
    EXPECT_EQ(Text().substr(Text().size() - 3), "\r\n>");
}

TEST_F(CmdFrameTest, DroppedCommandFileIsLoadedNotRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = dir.path().toStdString() + "/abgelegt.dcm";
    {
        std::ofstream out(name, std::ios::binary);
        out << "?40+2\r\n";
    }
    window->RecentFiles().Clean([](const std::string&) { return true; });
    Drop({name});
    EXPECT_EQ(Text(), ">?40+2\r\n");
    EXPECT_EQ(Text().find("42"), std::string::npos);
    // It is offered again among the command files used last.
    EXPECT_EQ(window->RecentFiles().IndexOf(name.c_str()), 0);
    window->RecentFiles().Clean([](const std::string&) { return true; });
    window->RecentFolders().Clean([](const std::string&) { return true; });
}

TEST_F(CmdFrameTest, DroppedFilesBecomeSelectedFiles) {
    Drop({"/tmp/a.txt"});
    EXPECT_NE(Text().find("1 Dateiname bereit zur Bearbeitung.\r\n"), std::string::npos) << Text();
    Drop({"/tmp/b.txt"}, Qt::ControlModifier);
    EXPECT_NE(Text().find("2 Dateinamen bereit zur Bearbeitung.\r\n"), std::string::npos) << Text();
    EXPECT_EQ(window->SelectedFiles().size(), 2u);
    Drop({"/tmp/c.txt", "/tmp/d.dcm"});
    EXPECT_EQ(window->SelectedFiles().size(), 2u);
    EXPECT_EQ(window->SelectedFiles()[0], "/tmp/c.txt");
}

TEST_F(CmdFrameTest, LongOutputIsTrimmedByFiveThousand) {
    // Lines of 98 characters and a line end: 100 characters each, as counted.
    const std::string line = "A" + std::string(97, 'x') + "\n";
    std::string first = "FIRST" + std::string(93, 'y') + "\n";
    window->ClearWindow();
    window->AppendOutput(first.c_str());
    int32_t largest = 0;
    for (int i = 0; i < 600; ++i) {
        window->AppendOutput(line.c_str());
        largest = std::max(largest, window->TextLength());
    }
    EXPECT_LE(largest, CmdFrame::kTextLimit);
    EXPECT_EQ(Text().find("FIRST"), std::string::npos);
    // 60100 characters appended, trimmed in steps of 5000.
    EXPECT_EQ((60100 - window->TextLength()) % 5000, 0) << window->TextLength();
    EXPECT_EQ(Text().substr(0, 1), "A");
}

// While statements run, output is held back from the text box; a trim due
// then cuts the text box and the held-back output as one text. The result
// must be the text that trimming the shown text gives, wherever the cut falls:
// in the text box, in its last line that the held-back output continues, in
// the held-back output, or just behind a line end it must not split.
TEST_F(CmdFrameTest, TrimmingDuringARunCutsWhatTheShownTextWouldLose) {
    struct Case {
        const char* what;
        std::string before; // shown before the run
        std::string line;   // repeated during the run
        int count;
    };
    const std::string block = std::string(998, 'b') + "\n";
    std::string tenBlocks;
    for (int i = 0; i < 10; ++i)
        tenBlocks += block;
    const Case cases[] = {
        {"cut inside the text box", tenBlocks, std::string(98, 'r') + "\n", 400},
        {"cut in the text box's last line", std::string(5500, 'p'), std::string(98, 'r') + "\n",
         420},
        {"cut where the held-back output goes on with that line", std::string(4990, 'p'),
         std::string(30, 'q') + "\n", 1500},
        {"cut in the held-back output", ">", std::string(98, 'r') + "\n", 460},
        {"cut behind a line end", "", "x\n", 15500},
        {"a long line ends at the cut", std::string(4999, 'L') + "\n", std::string(48, 's') + "\n",
         900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fill = [&](bool hidden) {
            window->ClearWindow();
            window->AppendOutput(c.before.c_str());
            if (hidden) window->BeginStatement();
            for (int i = 0; i < c.count; ++i)
                window->AppendOutput(c.line.c_str());
            if (hidden) window->RunFinished();
            return Text();
        };
        const std::string shown = fill(false);
        const std::string held = fill(true);
        EXPECT_LE(window->TextLength(), CmdFrame::kTextLimit);
        EXPECT_LT(shown.size(), c.before.size() + size_t(c.count) * (c.line.size() + 1));
        EXPECT_EQ(held.size(), shown.size());
        EXPECT_EQ(held, shown);
    }
}

// Output held back in one piece looks at the budget where the shown window
// does, behind each line's text and each line end: streams that end anywhere
// around the first trim (at the character that brings the budget under its
// check point, inside the line holding it, or behind it) leave the same text.
TEST_F(CmdFrameTest, HeldBackOutputTrimsWhereTheShownTextDoes) {
    // The first trim is due at the check point after the 40,000th character.
    std::string stream;
    while (stream.size() < 42500)
        stream += std::string(197, 'x') + "\r\n";
    for (size_t end = 39900; end < 42500; end += 3) {
        SCOPED_TRACE(end);
        const std::string part = stream.substr(0, end);
        window->ClearWindow();
        for (size_t start = 0; start < part.size();) {
            const size_t next = std::min(part.find('\n', start), part.size() - 1) + 1;
            window->AppendOutput(part.substr(start, next - start).c_str());
            start = next;
        }
        const std::string shown = Text();
        window->ClearWindow();
        window->BeginStatement();
        window->AppendOutput(part.c_str());
        window->RunFinished();
        ASSERT_EQ(window->TextLength(), int32_t(shown.size()));
        ASSERT_TRUE(Text() == shown);
    }
}

// Many copies of a pass's echo handed over at once during a run leave the text
// (and the budget that later output meets) that the same copies written out in
// one piece leave: wherever the trims cut (also between "\r" and "\n"), with
// text already in the window, and with copies longer than a trim.
TEST_F(CmdFrameTest, RepeatedEchoLeavesTheTextOfAllItsCopies) {
    struct Case {
        const char* what;
        std::string before;
        std::string unit;
        int64_t count;
    };
    std::string lines;
    for (int i = 0; i < 450; ++i)
        lines += "line " + std::to_string(i) + std::string(90, '.') + "\r\n";
    const Case cases[] = {
        {"short lines", "", "ab\r\n", 100000},
        {"a pass whose line stays open", ">", "\r\n    S = S + I; I = I + 1 // step\r\n}", 30000},
        {"every trim cuts between \\r and \\n", "", "x\r\n", 90000},
        {"a full window before", lines, "  IF(I < 2500) { S = S + 1 }\r\n", 20000},
        {"the window's last line goes on", std::string(4990, 'p'), "q\r\nrr", 70000},
        {"copies longer than a trim", "start\r\n", std::string(6000, 'w') + "\r\n" + "v", 200},
    };
    std::string after;
    for (int i = 0; i < 300; ++i)
        after += "after " + std::to_string(i) + std::string(93, ',') + "\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string texts[2];
        int32_t lengths[2] = {};
        for (int k = 0; k < 2; ++k) {
            window->ClearWindow();
            window->AppendOutput(c.before.c_str());
            window->BeginStatement();
            if (k == 0) {
                std::string all;
                for (int64_t i = 0; i < c.count; ++i)
                    all += c.unit;
                window->AppendOutput(all.c_str());
            } else {
                window->AppendRepeated(c.unit, c.count);
            }
            lengths[k] = window->TextLength();
            // Output after the copies trims where it would have.
            window->AppendOutput(after.c_str());
            window->RunFinished();
            texts[k] = Text();
        }
        EXPECT_EQ(lengths[1], lengths[0]);
        EXPECT_EQ(texts[1].size(), texts[0].size());
        EXPECT_TRUE(texts[1] == texts[0]);
    }
}

// The window counts what it appended; text its user deleted is not counted off.
// A trim then due finds less text than it would take and keeps all of it.
TEST_F(CmdFrameTest, TextTheUserShortenedIsNotTrimmedAway) {
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "during a run" : "shown");
        window->ClearWindow();
        const std::string line = std::string(98, 'z') + "\n";
        for (int i = 0; i < 399; ++i)
            window->AppendOutput(line.c_str());
        window->Edit()->SelectAll();
        window->Edit()->RemoveSelectedText();
        if (hidden) window->BeginStatement();
        std::string expected;
        // Enough to pass the next point where the window checks its length.
        for (int i = 0; i < 300; ++i) {
            const std::string kept = "kept " + std::to_string(i) + "\n";
            window->AppendOutput(kept.c_str());
            expected += kept.substr(0, kept.size() - 1) + "\r\n";
        }
        if (hidden) window->RunFinished();
        EXPECT_EQ(Text(), expected);
    }
}

double NumberVariable(const char* name) {
    const CmdSections& s = CmdSymbolTable::Sections();
    return CmdSymbolTable::At(CmdSymbolTable::Find(name, s.uis, s.uie)).value.number;
}

// The output calls a runner without a window makes, in order (a new line and
// the prompt as the texts they append, marked by their own kinds).
struct RecordedOutput : CmdRunnerHost {
    enum Kind { kText, kNewLine, kPrompt };
    std::vector<std::pair<Kind, std::string>> calls;
    void AppendOutput(const char* piece) override { calls.emplace_back(kText, piece); }
    void NewLine() override { calls.emplace_back(kNewLine, "\r\n"); }
    void ShowPrompt() override { calls.emplace_back(kPrompt, ">"); }
    void ErrorBox(const char*) override {}
    void FileErrorBox(const char*, const char*) override {}
    bool AskLongLine(const char*, const char*) override { return false; }
    std::string Stream() const {
        std::string all;
        for (const auto& call : calls)
            all += call.second;
        return all;
    }
};

// A command file whose loop echoes every statement of every pass (far more text
// than the window keeps) ends with the text its echo gives when every output
// call of the run reaches the shown window at once, line by line: the loop run
// as one block, and the same loop kept on the statement path by a hidden
// statement the block cannot run ("@ZZ = ECHO(-1)" asks the window). Both
// echo the same text.
TEST_F(CmdFrameTest, EchoedLoopOfACommandFileEndsWithTheTextOfItsLines) {
    struct Case {
        const char* what;
        const char* loop; // "%" marks where the hidden statement goes
        int32_t passes;
    };
    const Case cases[] = {
        {"statements and a comment",
         "WHILE(I < 4000) {\n%    S = S + I; I = I + 1 // step\n}\n?S\n", 4000},
        {"an IF whose branch runs in some passes",
         "WHILE(I < 5000) {\n%  IF(I < 2500) { S = S + 1 }\n  @I = I + 1\n}\n?S\n", 5000},
        {"one short statement a line (a check point at nearly every line end)",
         "WHILE(I < 9000)\n{\n%I = I + 1\n}\n", 9000},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&](const std::string& name, const std::string& text) {
        const std::string path = folder.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string loop = c.loop;
        const size_t mark = loop.find('%');
        const std::string head = "@VAR I, S, ZZ\n@I = 0\n@S = 0\n";
        const std::string files[] = {
            write("block.cmd", head + std::string(loop).erase(mark, 1)),
            write("lines.cmd", head + std::string(loop).replace(mark, 1, "@ZZ = ECHO(-1)\n"))};
        std::string streams[2];
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(files[k]);
            // The run's output calls, made by a runner without a window.
            ClearCommandVariables(3);
            RecordedOutput recorded;
            CmdRunner plain(&recorded, nullptr);
            plain.SetEcho(true);
            ASSERT_TRUE(plain.OpenSource(files[k].c_str()));
            plain.RunSources(true, false);
            ASSERT_EQ(NumberVariable("I"), c.passes);
            streams[k] = recorded.Stream();
            ASSERT_GT(streams[k].size(), size_t(3 * CmdFrame::kTextLimit));
            // Those calls reaching the shown window one by one.
            window->ClearWindow();
            for (const auto& call : recorded.calls) {
                if (call.first == RecordedOutput::kNewLine)
                    window->NewLine();
                else if (call.first == RecordedOutput::kPrompt)
                    window->ShowPrompt();
                else
                    window->AppendOutput(call.second.c_str());
            }
            const std::string expected = Text();
            ASSERT_LE(expected.size(), size_t(CmdFrame::kTextLimit));

            ClearCommandVariables(3);
            window->ClearWindow();
            window->Runner().SetEcho(true);
            window->RunFile(files[k].c_str(), true, false);
            EXPECT_EQ(NumberVariable("I"), c.passes);
            const std::string shown = Text();
            const auto differ =
                std::mismatch(shown.begin(), shown.end(), expected.begin(), expected.end());
            EXPECT_TRUE(shown == expected)
                << shown.size() << " characters shown, " << expected.size()
                << " expected; from character " << (differ.first - shown.begin()) << ": \""
                << shown.substr(size_t(differ.first - shown.begin()), 80) << "\" against \""
                << expected.substr(size_t(differ.second - expected.begin()), 80) << "\"";
        }
        EXPECT_TRUE(streams[0] == streams[1]);
    }
}

TEST_F(CmdFrameTest, UnknownRequestIsNotServed) {
    CmdRequest request;
    request.type = 99;
    window->Runner().HandleRequest(request);
    EXPECT_EQ(request.type, -1);
    EXPECT_EQ(request.result, -1);
}

TEST_F(CmdFrameTest, RefusedClientRequestIsNotAvailable) {
    std::vector<std::string> boxes;
    win::SetMessageBoxHook([&](const win::MessageBoxRequest& box) {
        boxes.push_back(box.text);
        return win::IDOK;
    });
    SetClientRequestSenderForTesting(
        [](win::Window*, int32_t, ClientRequest*) { return int64_t(1001); });
    Type("?GETEVENTINFO()");
    Key(Qt::Key_Return);
    SetClientRequestSenderForTesting(nullptr);
    win::SetMessageBoxHook(nullptr);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find("Dieser Befehl ist im aktuellen Kontext nicht verfügbar!"),
              std::string::npos)
        << boxes[0];
}

// Each request type that the client answers reaches it as its sub-kind with the
// arguments in the client's order: a paste hands over its wishes, the array to
// fill and the text, never the address of its slots as the wishes.
TEST_F(CmdFrameTest, ObjectRequestsGoToTheClientWithTheirSubKinds) {
    struct Case {
        int32_t type;
        int32_t subKind;
        int32_t resultIn; // what the client sees in the result field
    };
    const Case cases[] = {{4, 11, 7}, {9, 0, 7},  {10, 1, 0}, {11, 3, 7},  {12, 4, 7}, {13, 5, 7},
                          {14, 6, 7}, {15, 7, 7}, {16, 8, 7}, {19, 12, 7}, {33, 9, 7}, {34, 10, 7}};
    static ClientRequest seen;
    static int32_t seenKind;
    SetClientRequestSenderForTesting([](win::Window*, int32_t kind, ClientRequest* record) {
        seen = *record;
        seenKind = kind;
        RequestResult(*record) = 42;
        SetRequestParam(*record, 1, 555);
        return int64_t(1000);
    });
    Arry pasted(kArryDouble);
    CmdPasteSlots slots;
    slots.array = &pasted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const bool paste = c.type == kReqPaste;
        CmdRequest request;
        request.type = c.type;
        request.param1 = paste ? reinterpret_cast<intptr_t>(&slots) : 11;
        request.param2 = 22;
        request.param3 = 33;
        request.result = 7;
        window->HandleRequest(request);
        EXPECT_EQ(seenKind, 13);
        EXPECT_EQ(RequestSubKind(seen), c.subKind);
        EXPECT_EQ(RequestResult(seen), c.resultIn);
        EXPECT_EQ(RequestParam(seen, 0), paste ? 22 : 11);
        if (paste) {
            EXPECT_EQ(RequestParam(seen, 1), reinterpret_cast<intptr_t>(&pasted));
        }
        EXPECT_EQ(RequestParam(seen, 2), 33);
        EXPECT_EQ(request.result, 42);
        // The paste's slots stay where the interpreter reads them.
        EXPECT_EQ(request.param2, paste ? 22 : 555);
    }
    SetClientRequestSenderForTesting(nullptr);
}

// What COPY put on the clipboard comes back through PASTE typed in the command
// window line by line, value for value: an array into a number variable (which
// becomes an array), a text into a string variable.
// Only keys that type or delete change the window: Ctrl, Shift, Alt or moving
// the caret alone (as Strg+Umschalt+O begins) leave the saved project unchanged.
TEST_F(CmdFrameTest, OnlyKeysThatTypeOrDeleteChangeTheWindow) {
    window->ModifiedState(-4);
    for (int key : {int(Qt::Key_Control), int(Qt::Key_Shift), int(Qt::Key_Alt), int(Qt::Key_Left),
                    int(Qt::Key_End)})
        Key(key);
    EXPECT_FALSE(window->ModifiedState(-3));
    Type("1");
    EXPECT_TRUE(window->ModifiedState(-3));
    window->ModifiedState(-4);
    Key(Qt::Key_Backspace);
    EXPECT_TRUE(window->ModifiedState(-3));
}

TEST_F(CmdFrameTest, PasteTypedInTheWindowBringsBackWhatCopyPut) {
    struct Line {
        const char* statement;
        const char* answer; // null: the statement prints nothing
    };
    const std::vector<std::vector<Line>> cases = {
        {{"VAR A, B", nullptr},
         {"ASSIGN(A, 1.5, -2.25, 3.5)", nullptr},
         {"B = 7", nullptr},
         {"?COPY(A)", "1"},
         {"?PASTE(B)", "4"},
         {"?B.DIMS()", "1"},
         {"?B[0]", "1.5"},
         {"?B[1]", "-2.25"},
         {"?B[2]", "3.5"}},
        {{"VAR S = \"Messreihe 7\", T = \"\"", nullptr},
         {"?COPY(S)", "1"},
         {"?PASTE(T)", "8"},
         {"?T", "Messreihe 7"}},
    };
    for (const auto& lines : cases) {
        SCOPED_TRACE(lines.front().statement);
        // Something else on the clipboard first, so that nothing of an earlier
        // case can pass for the copy.
        QApplication::clipboard()->setText(QStringLiteral("vorher"));
        ClearCommandVariables(3);
        window->ClearWindow();
        for (const Line& line : lines) {
            Type(line.statement);
            Key(Qt::Key_Return);
        }
        const std::string text = Text();
        for (const Line& line : lines)
            if (line.answer) {
                const std::string shown =
                    std::string(">") + line.statement + "\r\n" + line.answer + "\r\n>";
                EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
            }
    }
}

TEST_F(CmdFrameTest, MessageBoxCancelStopsUnlessTheScriptHandlesIt) {
    struct Case {
        const char* script;
        bool goesOn;
    };
    // The fifth argument is the go-on option (bit 0 of the option word).
    const Case cases[] = {{"?MSGBOX(\"a\", \"b\", 4, 1)\n?7", false},
                          {"?MSGBOX(\"a\", \"b\", 4, 1, 1)\n?7", true}};
    win::SetMessageBoxHook([](const win::MessageBoxRequest&) { return win::IDCANCEL; });
    for (const Case& c : cases) {
        window->ClearWindow();
        Type(c.script);
        window->Edit()->SelectAll();
        Key(Qt::Key_Return);
        EXPECT_EQ(Text().find("\r\n27") != std::string::npos, c.goesOn) << c.script << Text();
    }
    win::SetMessageBoxHook(nullptr);
}

TEST_F(CmdFrameTest, InputDialogFillsNumbersOrStopsOnCancel) {
    win::TestDriver driver;
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, 1221, "3");
        win::TestDriver::TypeText(w, 1222, "4");
        win::TestDriver::Click(w, win::IDOK);
    });
    Type("VAR VA, VB\nINPUT(VA, \"p:\", VB, \"q:\", \"Titel\", 0)\n?VA+VB");
    window->Edit()->SelectAll();
    Key(Qt::Key_Return);
    EXPECT_NE(Text().find("\r\n7\r\n>"), std::string::npos) << Text();

    window->ClearWindow();
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
    Type("INPUT(VA, \"p:\", VB, \"q:\", \"Titel\", 0)\n?VA+VB+100");
    window->Edit()->SelectAll();
    Key(Qt::Key_Return);
    EXPECT_EQ(Text().find("107"), std::string::npos) << Text();
}

TEST_F(CmdFrameTest, TextInputFillsTheStringOrStopsOnCancel) {
    win::TestDriver driver;
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, 1276, "neu");
        win::TestDriver::Click(w, win::IDOK);
    });
    Type("VAR STR = \"alt\"\nINPUT(STR, \"Name:\")\n?STR");
    window->Edit()->SelectAll();
    Key(Qt::Key_Return);
    EXPECT_NE(Text().find("\r\nneu\r\n>"), std::string::npos) << Text();

    struct Case {
        const char* script;
        bool goesOn;
    };
    const Case cases[] = {{"INPUT(STR, \"Name:\")\n?STR", false},
                          {"INPUT(STR, \"Name:\", \"Titel\", 1)\n?STR", true}};
    for (const Case& c : cases) {
        window->ClearWindow();
        driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
        Type(c.script);
        window->Edit()->SelectAll();
        Key(Qt::Key_Return);
        EXPECT_EQ(Text().find("\r\nneu\r\n>") != std::string::npos, c.goesOn) << Text();
    }
}

TEST_F(CmdFrameTest, ArrayInputRunsTheGridDialog) {
    win::TestDriver driver;
    int32_t shown = 0;
    driver.OnNextModal([&](win::Window& w) {
        ++shown;
        win::TestDriver::Click(w, win::IDOK);
    });
    Type("VAR ARR = VECTOR(1, 2, 3)\n?INPUT(ARR, \"Werte\", \"Titel\")");
    window->Edit()->SelectAll();
    Key(Qt::Key_Return);
    EXPECT_EQ(shown, 1);
    EXPECT_NE(Text().find("\r\n1\r\n>"), std::string::npos) << Text();
}

TEST_F(CmdFrameTest, PrintedArrayReachesTheWindow) {
    Type("VAR AA = VECTOR(1, 2, 3)\n?AA");
    window->Edit()->SelectAll();
    Key(Qt::Key_Return);
    EXPECT_NE(Text().find("1  2  3"), std::string::npos) << Text();
}

TEST_F(CmdFrameTest, ProjectRecordKeepsTextAndSelection) {
    window->AppendOutput("?1+1\n2\n");
    window->Edit()->SetSelection(1, 7); // "?1+1" and the line end
    const std::vector<uint8_t> record = window->ProjectRecord();
    ASSERT_GT(record.size(), 36u);
    int32_t start = 0, end = 0;
    std::memcpy(&start, record.data() + 8, 4);
    std::memcpy(&end, record.data() + 12, 4);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 7);

    window->ClearWindow();
    window->RestoreProjectRecord(record.data(), record.size());
    EXPECT_EQ(Text(), ">?1+1\r\n2\r\n");
    EXPECT_EQ(window->Edit()->SelectedText(), "?1+1\r\n");
}

TEST_F(CmdFrameTest, PrintCallbackIsRefusedWhileStopping) {
    EXPECT_EQ(OpenCommandWindow(client, "abc"), 0);
    window->Runner().Stop();
    EXPECT_EQ(OpenCommandWindow(client, "def"), -1);
    EXPECT_EQ(Text(), ">abc");
}

TEST_F(CmdFrameTest, EscapeDuringPauseEndsThePauseOrTheRun) {
    struct Case {
        int answer;
        bool goesOn;
    };
    const Case cases[] = {{win::IDYES, true}, {win::IDCANCEL, false}};
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        win::SetMessageBoxHook([&](const win::MessageBoxRequest& box) {
            asked.push_back(box.caption + "|" + box.text);
            return c.answer;
        });
        window->ClearWindow();
        // The key comes while the statement waits, as a person presses it.
        QTimer::singleShot(20, [this] { Key(Qt::Key_Escape); });
        Type("PAUSE(600000)\n?55");
        window->Edit()->SelectAll();
        Key(Qt::Key_Return);
        win::SetMessageBoxHook(nullptr);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0],
                  "Befehlszeile:|Pause beenden?\n<Abbrechen>, um die Programmausführung zu "
                  "beenden?");
        EXPECT_EQ(Text().find("55\r\n>") != std::string::npos, c.goesOn) << Text();
        EXPECT_EQ(window->WaitState(), 0);
    }
}

// Escape pressed while a loop runs (the key event arrives as the loop goes on)
// asks, and Ja ends the run there: the lines after the loop do not run.
TEST_F(CmdFrameTest, EscapeStopsARunningLoop) {
    std::vector<std::string> asked;
    win::SetMessageBoxHook([&](const win::MessageBoxRequest& box) {
        asked.push_back(box.caption + "|" + box.text);
        return win::IDYES;
    });
    // The key comes once the loop has gone round: on a busy machine a key sent
    // after a fixed time may arrive while the lines before the loop run.
    const CmdSections& s = CmdSymbolTable::Sections();
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&] {
        const int32_t n = CmdSymbolTable::Find("N", s.uis, s.uie);
        if (!window->Runner().Running() || n == 0 || CmdSymbolTable::At(n).value.number <= 0)
            return;
        escape.stop();
        Key(Qt::Key_Escape);
    });
    escape.start(10);
    Type("VAR N\nN=0\nWHILE(N >= 0) {\nN = N + 1\n}\n?70+7");
    window->Edit()->SelectAll();
    Key(Qt::Key_Return);
    win::SetMessageBoxHook(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Befehlszeile:|Programmausführung beenden?");
    EXPECT_FALSE(window->Runner().Running());
    EXPECT_EQ(Text().find("77"), std::string::npos);
    EXPECT_EQ(Text().substr(Text().size() - 1), ">");
    EXPECT_GT(CmdSymbolTable::At(CmdSymbolTable::Find("N", s.uis, s.uie)).value.number, 0);
    // The window takes the next line.
    Type("?N > 0");
    Key(Qt::Key_Return);
    EXPECT_EQ(Text().substr(Text().size() - 4), "1\r\n>") << Text();
}

// Keys typed while a line runs (they come as the run goes on, as a person
// types ahead): characters, a paste, a key of the window between them and
// Return wait for the prompt and make the next line there, whole and in the
// order typed; nothing of them lands in the output of the running line.
TEST_F(CmdFrameTest, KeysTypedWhileALineRunsMakeTheNextLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string go = dir.path().toStdString() + "/weiter";
    QApplication::clipboard()->setText(QStringLiteral("0+"));
    // The window has the keys, as for the person typing in it.
    QApplication::setActiveWindow(window->Edit()->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->Edit()->window()));
    window->Edit()->setFocus();
    bool typed = false;
    QTimer::singleShot(20, [&] {
        Type("?4");
        Key(Qt::Key_V, Qt::ControlModifier);
        Key(Qt::Key_End, Qt::ControlModifier);
        Type("2");
        Key(Qt::Key_Return);
        std::ofstream(go).put('x');
        typed = true;
    });
    const std::string first = "?7; WHILE(GETFILEINFO(\"" + go + "\", 0) == 0) {}";
    Type(first);
    Key(Qt::Key_Return);
    ASSERT_TRUE(typed);
    const std::string expected = ">" + first + "\r\n7\r\n>?40+2\r\n42\r\n>";
    // The typed line runs from the event loop once the first one ended.
    (void)QTest::qWaitFor([&] { return Text() == expected; }, 30000);
    EXPECT_EQ(Text(), expected);
}

} // namespace
