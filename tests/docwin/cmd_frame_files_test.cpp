// Scripts in the command window that start programs, read and write text files,
// talk to named pipes, pick files and delete them, as a person runs them: the
// statements are typed and run with Enter, and the window's output and the boxes
// shown are checked.
#include "support/docwin/cmd_frame_fixture.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include "cmdlang/cmd_nesting.h"
#include "docwin/client_forward.h"
#include "docwin/cmd_pipes.h"
#include "docwin/cmd_programs.h"
#include "docwin/cmd_runner.h"
#include "platform/files/native_path.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include "test_program_paths.h"

namespace {

class CmdFilesTest : public CmdFrameTest {
protected:
    void SetUp() override {
        CmdFrameTest::SetUp();
        win::SetMessageBoxHook([this](const win::MessageBoxRequest& box) {
            boxes.push_back(box.caption + "\n" + box.text);
            return win::IDOK;
        });
        // The client hands out its shared file selection and refuses the rest.
        SetClientRequestSenderForTesting([](win::Window*, int32_t, ClientRequest* record) {
            static FileDialogData shared;
            if (RequestSubKind(*record) != 2) return int64_t(1001);
            SetRequestParam(*record, 0, reinterpret_cast<intptr_t>(&shared));
            return int64_t(1000);
        });
    }
    void TearDown() override {
        win::SetMessageBoxHook(nullptr);
        SetClientRequestSenderForTesting(nullptr);
        CmdFrameTest::TearDown();
    }
    // Types a script (lines split by "\n"), selects it and presses Enter; returns
    // the output that followed.
    std::string Run(const std::string& script) {
        window->ClearWindow();
        Type(script);
        window->Edit()->SelectAll();
        Key(Qt::Key_Return);
        return Text();
    }
    // The value printed by "?expression" as the window shows it.
    std::string Value(const std::string& expression, const std::string& before = {}) {
        const std::string text = Run("VAR S, T\n" + before + "?" + expression);
        const size_t start = text.rfind("\r\n?");
        if (start == std::string::npos) return text;
        return ValueAfter(text, start + 2);
    }
    static std::string ValueAfter(const std::string& text, size_t from) {
        const size_t start = text.find("\r\n", from);
        if (start == std::string::npos) return text;
        const size_t end = text.find("\r\n", start + 2);
        return text.substr(start + 2, end == std::string::npos ? end : end - start - 2);
    }
    bool BoxSaid(const std::string& text) const {
        for (const std::string& box : boxes)
            if (box.find(text) != std::string::npos) return true;
        return false;
    }

    TempFolder temp;
    const std::string folder = temp.Path();
    std::vector<std::string> boxes;
};

TEST_F(CmdFilesTest, ProgramsReportStartsAndExitCodes) {
    struct Case {
        const char* call;
        const char* value;
    };
    // Kind 3 starts a program, kind 4 opens it as the desktop would; flag 8
    // waits for the end and gives the exit code, without it the start counts.
    const Case cases[] = {
        {"EXEC(\"/bin/true\", 3, 8)", "0"},
        {"EXEC(\"/bin/false\", 3, 8)", "1"},
        {"EXEC(\"/bin/false\", 3, 0)", "0"},
        {"EXEC(\"/bin/false\", 3, 4)", "0"},
        {"EXEC(\"/bin/true\", 4, 8)", "0"},
        {"EXEC(\"/bin/false\", 4, 8)", "1"},
        {"EXEC(\"false\", 4, 8)", "1"},
        {"EXEC(\"/bin/false\", 3, 10)", "1"},
        {"EXEC(\"/nonexistent/program\", 3, 8)", "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(c.call), c.value) << c.call << "\n" << Text();
}

TEST_F(CmdFilesTest, ArgumentsReachTheProgramLiterallyWithoutAShell) {
    const std::string out = folder + "/args.txt";
    const std::string marker = folder + "/marker";
    const std::string script = "?EXEC(\"" VELQUO_PRINT_ARGS "\", 5, 8, \"" + out +
                               " \"\"a; rm -rf " + folder + "\"\" \"\"$(touch " + marker +
                               ")\"\" `id` x|y 'q'\")";
    EXPECT_NE(Run(script).find("\r\n0\r\n"), std::string::npos) << Text();
    EXPECT_EQ(ReadWholeFile<std::string>(out),
              "a; rm -rf " + folder + "\n$(touch " + marker + ")\n`id`\nx|y\n'q'\n");
    EXPECT_FALSE(win::StatFile(marker).exists);
}

TEST_F(CmdFilesTest, ArgumentTextIsSplitByCommandLineQuoting) {
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"", {}},
        {"  a   b ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a\\\"b", {"a\"b"}},
        {"\"c:\\dir\\\\\" x", {"c:\\dir\\", "x"}},
        {"a\\b", {"a\\b"}},
        {"\"\"", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitArguments(c.text), c.arguments) << c.text;
}

TEST_F(CmdFilesTest, ExecRunsCommandTextsAndFiles) {
    EXPECT_NE(Run("?EXEC(\"?6*7\", 1)").find("42"), std::string::npos) << Text();
    // A command file found beside the command file that runs it, without a dialog.
    const std::string sub = folder + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    WriteWholeFile(sub + "/first.dcm", "?11\r\nEXEC(\"second\")\r\n?33\r\n");
    WriteWholeFile(sub + "/second.dcm", "?22\r\n");
    win::TestDriver driver;
    window->ClearWindow();
    window->RunFile((sub + "/first.dcm").c_str(), true, true);
    // Run quietly: the values follow each other without the statements.
    EXPECT_NE(Text().find("112233"), std::string::npos) << Text();
    EXPECT_EQ(driver.ModalRuns(), 0);
}

// A command file that runs itself through EXEC, and a command text that does
// the same, end with the nesting error before the stack runs out: the error is
// shown once, no line after the EXEC runs at any level, and the window answers
// the next line.
TEST_F(CmdFilesTest, ACommandFileThatRunsItselfEndsWithTheNestingError) {
    const std::string file = folder + "/selbst.dcm";
    WriteWholeFile(file, "EXEC(\"" + file + "\")\r\n?1234567\r\n");
    struct Case {
        const char* name;
        std::function<void()> run;
        // How often the window shows 1234567 when nothing after an EXEC ran:
        // a typed text stands in the window itself, and the failing line of
        // the text is quoted after the error.
        size_t mentions;
    };
    const Case cases[] = {
        {"file", [&] { window->RunFile(file.c_str(), true, false); }, 0},
        {"text", [&] { Run("VAR T = \"EXEC(T, 1); ?1234567\"\nEXEC(T, 1)"); }, 2},
    };
    win::TestDriver driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->ClearWindow();
        c.run();
        const std::string text = Text();
        const size_t first = text.find(kCmdNestedTooDeep);
        EXPECT_NE(first, std::string::npos) << text.substr(0, 2000);
        EXPECT_EQ(text.find(kCmdNestedTooDeep, first + 1), std::string::npos);
        size_t mentions = 0;
        for (size_t at = text.find("1234567"); at != std::string::npos;
             at = text.find("1234567", at + 1))
            ++mentions;
        EXPECT_EQ(mentions, c.mentions);
        EXPECT_FALSE(window->Runner().Running());
        EXPECT_EQ(Value("6*7"), "42");
    }
    EXPECT_EQ(driver.ModalRuns(), 0);
}

// A command file run with its echo shows each answer on a line of its own
// under its statement, the message of a failed statement too.
TEST_F(CmdFilesTest, AnEchoedFilesAnswersStandBelowTheirStatements) {
    const std::string file = folder + "/antwort.dcm";
    WriteWholeFile(file, "VAR A = 2\r\n?A*21\r\n?A; ?A+1\r\n?X(9999)*2\r\n");
    win::TestDriver driver;
    window->ClearWindow();
    window->RunFile(file.c_str(), true, false);
    const std::string text = Text();
    EXPECT_NE(text.find("VAR A = 2\r\n?A*21\r\n42\r\n?A;\r\n2\r\n ?A+1\r\n3\r\n?X(9999)*2\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("*2Ung"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nUngültiger Datensatzindex!"), std::string::npos) << text;
}

TEST_F(CmdFilesTest, TextFilesAreReadInLinesAndBytes) {
    const std::string name = folder + "/lines.txt";
    WriteWholeFile(name, "l1\r\nl2\r\nl3\r\nl4\r\nl5\r\n");
    struct Case {
        const char* call;
        const char* value;
        const char* text;
    };
    const Case cases[] = {
        {"S.OPENTXT(N, 2, 2)", "8", "l3\r\nl4\r\n"},
        {"S.OPENTXT(N, 4)", "4", "l5\r\n"},
        {"S.OPENTXT(N, 9, 1)", "0", ""},
        {"S.OPEN(N, 4, 2)", "2", "l2"},
        {"S.OPEN(N, 18, 10)", "2", "\r\n"},
    };
    for (const Case& c : cases) {
        const std::string text = Run("VAR S, T, N\nN=\"" + name + "\"\nS=\"\"\n?" + c.call +
                                     "\nS.SAVEAS(\"" + folder + "/out.txt\", 1)");
        EXPECT_NE(text.find("\r\n" + std::string(c.value) + "\r\n"), std::string::npos)
            << c.call << "\n"
            << text;
        EXPECT_EQ(ReadWholeFile<std::string>(folder + "/out.txt"), c.text) << c.call;
    }
}

TEST_F(CmdFilesTest, FilesThatFailGiveTheirMessages) {
    // A folder opens but cannot be read as a file.
    const std::string unreadable = folder + "/folder.txt";
    ASSERT_EQ(mkdir(unreadable.c_str(), 0700), 0);
    // Appending to a device that is always full fails while writing.
    const std::string full = folder + "/full.txt";
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    // Reading a device that never ends is refused, as is a text larger than a
    // string may be read from (a sparse file here).
    const std::string zero = folder + "/zero.txt";
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    const std::string large = folder + "/gross.txt";
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(kMaxWholeFileBytes) + 1), 0);
    ::close(fd);
    struct Case {
        std::string call;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"S.OPENTXT(\"" + folder + "/missing.txt\")", "-1", "Datei nicht gefunden!"},
        {"S.OPENTXT(\"" + unreadable + "\")", "-1", "Fehler beim Lesen der Datei!"},
        {"T.SAVEAS(\"" + full + "\", 2)", "0", "Fehler beim Schreiben der Datei"},
        {"S.OPENTXT(\"" + zero + "\")", "-1", "Keine gewöhnliche Datei"},
        {"S.OPENTXT(\"" + large + "\")", "-1", "größer als 256 MB"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        EXPECT_EQ(Value(c.call, "T=\"abc\"\n"), c.value) << c.call << "\n" << Text();
        EXPECT_TRUE(BoxSaid(c.message)) << c.call << "\n" << (boxes.empty() ? "" : boxes[0]);
    }
}

TEST_F(CmdFilesTest, SavedTextReplacesOrExtendsTheFile) {
    const std::string name = folder + "/saved.txt";
    WriteWholeFile(name, "old");
    EXPECT_EQ(Value("T.SAVEAS(\"" + name + "\", 1)", "T=\"neu\"\n"), "1") << Text();
    EXPECT_EQ(ReadWholeFile<std::string>(name), "neu");
    EXPECT_EQ(Value("T.SAVEAS(\"" + name + "\", 2)", "T=\"+mehr\"\n"), "1") << Text();
    EXPECT_EQ(ReadWholeFile<std::string>(name), "neu+mehr");
}

TEST_F(CmdFilesTest, DeleteReportsOnlyWhatItDeleted) {
    const std::string name = folder + "/gone.txt";
    WriteWholeFile(name, "x");
    EXPECT_EQ(Value("DELETE(\"" + name + "\", 1)"), "1");
    EXPECT_FALSE(win::StatFile(name).exists);
    EXPECT_EQ(Value("DELETE(\"" + name + "\", 1)"), "0");
    EXPECT_EQ(Value("DELETE(\"" + folder + "\", 1)"), "0");
    EXPECT_TRUE(win::StatFile(folder).exists);
}

// A pipe server as another program would run it.
class PipePeer {
public:
    explicit PipePeer(const std::string& name) {
        const std::string directory = PipeDirectory();
        mkdir(directory.c_str(), 0700);
        path = directory + "/" + name;
        unlink(path.c_str());
        fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(fd, 4) == 0;
    }
    ~PipePeer() {
        if (worker.joinable()) worker.join();
        close(fd);
        unlink(path.c_str());
    }
    // Serves `connections` clients: reads one message from each and sends the
    // answers to the last.
    void Serve(int connections, std::vector<std::string> answers) {
        worker = std::thread([this, connections, answers] {
            for (int k = 0; k < connections; ++k) {
                const int client = accept(fd, nullptr, nullptr);
                if (client < 0) return;
                char buffer[4096];
                const ssize_t got = recv(client, buffer, sizeof buffer, 0);
                if (got >= 0) received.emplace_back(buffer, size_t(got));
                if (k + 1 == connections) {
                    for (const std::string& answer : answers)
                        send(client, answer.data(), answer.size(), 0);
                }
                close(client);
            }
        });
    }
    void Wait() {
        if (worker.joinable()) worker.join();
    }

    std::string path;
    int fd = -1;
    bool bound = false;
    std::thread worker;
    std::vector<std::string> received;
};

TEST_F(CmdFilesTest, PipeMessagesArriveInOrderAndAnswersComeBack) {
    const std::string name = "velquo_test_" + std::to_string(getpid());
    PipePeer peer(name);
    ASSERT_TRUE(peer.bound);
    const std::string longAnswer(500, 'A');
    peer.Serve(4, {longAnswer, "zwei"});
    const std::string pipe = "\\\\.\\pipe\\" + name;
    const std::string text =
        Run("VAR S, T\nT=\"eins\"\n?T.SAVEAS(\"" + pipe + "\")\nT=\"zwei\"\n?T.SAVEAS(\"" + pipe +
            "\")\nT=\"drei\"\n?T.SAVEAS(\"" + pipe + "\")\n?S.OPENTXT(\"" + pipe +
            ":frage\", 0, 2)\nS.SAVEAS(\"" + folder + "/answer.txt\", 1)");
    peer.Wait();
    EXPECT_EQ(peer.received, (std::vector<std::string>{"eins", "zwei", "drei", "frage"}));
    // Three messages sent, then two answers read.
    EXPECT_NE(text.find("\r\n1112\r\n>"), std::string::npos) << text;
    EXPECT_EQ(ReadWholeFile<std::string>(folder + "/answer.txt"), longAnswer + "\nzwei");
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
}

TEST_F(CmdFilesTest, PeerThatGoesAwayGivesAnErrorNotAHang) {
    const std::string name = "velquo_gone_" + std::to_string(getpid());
    PipePeer peer(name);
    ASSERT_TRUE(peer.bound);
    peer.Serve(1, {});
    const std::string pipe = "\\\\.\\pipe\\" + name;
    // "*": the script waits for the answer, which never comes.
    EXPECT_EQ(Value("S.OPENTXT(\"" + pipe + "*:frage\", 0, 1)"), "0") << Text();
    peer.Wait();
    EXPECT_TRUE(BoxSaid("Lesen der Pipe fehlgeschlagen!"));
}

TEST_F(CmdFilesTest, MissingPipeCannotBeOpened) {
    EXPECT_EQ(Value("T.SAVEAS(\"\\\\.\\pipe\\velquo_no_such_pipe\")", "T=\"x\"\n"), "0") << Text();
    EXPECT_TRUE(BoxSaid("Fehler beim Öffnen: Die Pipe reagiert nicht!"));
}

TEST_F(CmdFilesTest, OpenDialogWithMultipleSelectionFillsTheSelectedFiles) {
    const std::string a = folder + "/a.txt";
    const std::string b = folder + "/b.txt";
    WriteWholeFile(a, "a");
    WriteWholeFile(b, "b");
    bool multi = false;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        multi = request.multiSelect;
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {a, b};
        return std::optional<win::FileDialogResult>(result);
    });
    const std::string text = Run("VAR S\n?S.OPENDLG(\"Wahl\", 4)\n?S\n?SELECTEDCOUNT()");
    win::SetFileDialogHookForTesting(nullptr);
    EXPECT_TRUE(multi);
    EXPECT_NE(text.find("\r\n1" + a + "2\r\n>"), std::string::npos) << text;
    EXPECT_EQ(window->SelectedFiles(), (std::vector<std::string>{a, b}));
}

TEST_F(CmdFilesTest, CancelledFileDialogStopsUnlessTheScriptHandlesIt) {
    win::SetFileDialogHookForTesting([](const win::FileDialogRequest&) {
        return std::optional<win::FileDialogResult>(win::FileDialogResult{});
    });
    EXPECT_EQ(Run("VAR S\nS.OPENDLG(\"Wahl\", 0)\n?77").find("\r\n77\r\n"), std::string::npos)
        << Text();
    EXPECT_NE(Run("VAR S\nS.OPENDLG(\"Wahl\", 1)\n?77").find("\r\n77\r\n"), std::string::npos)
        << Text();
    win::SetFileDialogHookForTesting(nullptr);
}

} // namespace
