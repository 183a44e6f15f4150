// Requests to the client: scripts run against the real client (their data-set
// requests answered by the client's dispatcher), and the request kinds that
// windows send directly.
#include "support/shell/shell_fixture.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/xdf_container.h"
#include "platform/qt/controls.h"
#include "platform/testing/test_driver.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_curves.h"
#include "plotwin/plot_window.h"
#include "shell/client/client_forward_request.h"
#include "shell/client/client_request.h"
#include "shell/shell_messages.h"
#include "support/core/arry_store.h"
#include "support/datafiles/text_tables.h"
#include "support/shell/dset_test_support.h"
#include "support/shell/script_host.h"
#include "support/temp_folder.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class RequestTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        host.client = client;
        access.SetDataSets(client->ScriptChain());
    }
    int32_t Run(const char* text) {
        return ExecuteCommandText(text, &access, &ScriptHost::Callback, &host, false);
    }
    win::LRESULT Request(int kind, ClientRequest& r) {
        return client->Send(shell::WM_CLIENTREQUEST, kind, reinterpret_cast<win::LPARAM>(&r));
    }
    // A request of kind 13 that the client must answer.
    ClientRequest Object(int32_t subKind, int32_t value, intptr_t a, intptr_t b, intptr_t c) {
        ClientRequest r;
        r.Number = subKind;
        r.Value = value;
        r.ArgA = a;
        r.ArgB = b;
        r.ArgC = c;
        EXPECT_EQ(Request(kCrObject, r), shell::kRequestDone);
        return r;
    }
    ClientRequest Chain(int32_t op, int32_t pos, int32_t count, int32_t target = 0) {
        return Object(kCoChain, op, pos, count, target);
    }
    ClientRequest SetCode(int32_t code, int32_t n, intptr_t b = 0, intptr_t c = 0) {
        return Object(kCoDataSet, code, n, b, c);
    }
    void Name(std::initializer_list<const char*> names) {
        int32_t i = 0;
        for (const char* n : names) {
            client->EnsureDataSet(i);
            client->RenameDataSet(i++, n);
        }
    }
    std::string Names() const {
        std::string out;
        for (int32_t i = 0; i < client->Count(); ++i)
            out += std::string(i ? "," : "") + client->At(i)->Name();
        return out;
    }

    win::TestDriver driver;
    ScriptHost host;
    DataSetAccess access;
};

// The file imports of the command language overwrite the set they name: a text
// file through the text-import dialog (again from the set's own file when no name
// is given), and raw doubles without the binary-format dialog.
TEST_F(RequestTest, ScriptsImportTextAndBinaryFilesIntoTheirSet) {
    TempFolder folder;
    Name({"A", "B"});
    const std::string text = folder.File("werte.txt");
    std::ofstream(text) << "1 10\n2 20\n3 30\n";
    int32_t dialogs = 0;
    const auto confirm = [&] {
        driver.OnNextModal([&](win::Window& w) {
            ++dialogs;
            win::TestDriver::Click(w, win::IDOK);
        });
    };
    confirm();
    EXPECT_EQ(Run(("? DS(2).OPENTXT(\"" + text + "\")").c_str()), kCmdOk) << host.error;
    EXPECT_EQ(host.printed.find('1'), 0u) << host.printed; // one set filled
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(client->Count(), 2) << "the set is overwritten, none inserted";
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(client->At(1)->Source(), text);

    std::ofstream(text) << "1 7\n2 8\n";
    confirm();
    EXPECT_EQ(Run("DS(2).OPENTXT()"), kCmdOk) << host.error;
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{7, 8}))
        << "the set's own file is read again";

    const std::string raw = folder.File("roh.bin");
    const double values[3] = {1.5, -2, 4};
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(values), sizeof values);
    // Type 7 (Double), all values, offset 0, no gap, into Y, without the dialog.
    host.printed.clear();
    // The first set holds an X, which the user keeps when asked.
    const std::vector<double> oldX = Values(client->At(0)->X);
    ASSERT_FALSE(oldX.empty());
    driver.AnswerNextBox(win::IDNO);
    EXPECT_EQ(Run(("? DS(1).OPENBIN(\"" + raw + "\", 7, -1, 0, 0, 1, -1)").c_str()), kCmdOk)
        << host.error;
    EXPECT_EQ(host.printed.find('1'), 0u) << host.printed;
    EXPECT_EQ(dialogs, 2);
    ASSERT_EQ(client->Count(), 2);
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{1.5, -2, 4}));
    EXPECT_EQ(std::strncmp(client->At(0)->Name(), "Binärimport @ 0, Typ Double", 27), 0)
        << client->At(0)->Name();
    EXPECT_EQ(Values(client->At(0)->X), oldX);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Das X-Feld von Datensatz 1"), std::string::npos);
}

// The binary import of the command language: the format dialog's Abbrechen
// answers 0 and leaves the set; a read beyond what a set holds is refused in a
// box that names it; a long read shows its progress, whose Abbrechen stops it
// without a box.
TEST_F(RequestTest, ScriptsBinaryImportAnswersCancelAndRefusesTooManyValues) {
    TempFolder folder;
    Name({"A", "B", "C"});
    const std::vector<double> before = Values(client->At(2)->Y);
    const std::string raw = folder.File("roh.bin");
    const double values[3] = {1.5, -2, 4};
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(values), sizeof values);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Auswahl von Binärdaten:");
        win::TestDriver::Click(w, win::IDCANCEL);
    });
    EXPECT_EQ(Run(("? DS(3).OPENBIN(\"" + raw + "\")").c_str()), kCmdOk) << host.error;
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(host.printed.find('0'), 0u) << host.printed;
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(Values(client->At(2)->Y), before);
    EXPECT_STREQ(client->At(2)->Name(), "C");

    // A sparse file of 50 GB: no memory is taken for it.
    const std::string empty = folder.File("leer.bin");
    std::ofstream(empty).close();
    ASSERT_EQ(::truncate(empty.c_str(), int64_t(50) << 30), 0);
    host.printed.clear();
    EXPECT_EQ(Run(("? DS(3).OPENBIN(\"" + empty + "\", 4, -1, 0, 0, 1, -1)").c_str()), kCmdOk)
        << host.error;
    EXPECT_EQ(host.printed.find('0'), 0u) << host.printed;
    ASSERT_EQ(driver.Boxes().size(), 1u);
    const std::string text = driver.Boxes()[0].text;
    EXPECT_NE(text.find("Zu viele Werte"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string((int64_t(50) << 30) / 2) + " Werte vom Typ uShort"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("höchstens"), std::string::npos) << text;
    EXPECT_EQ(Values(client->At(2)->Y), before);
}

TEST_F(RequestTest, ScriptsLongBinaryImportShowsProgressAndCanBeCancelled) {
    TempFolder folder;
    Name({"A", "B"});
    const std::string raw = folder.File("lang.bin");
    std::vector<double> values(1 << 20);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = double(i);
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()),
               std::streamsize(values.size() * sizeof(double)));
    const auto shown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Binärdatei importieren"))
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    const std::string statement = "? DS(2).OPENBIN(\"" + raw + "\", 7, -1, 0, 0, 1, -1)";
    // Read to its end under the progress window, which goes with the reading.
    bool seen = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] { seen = seen || shown(); });
    poll.start();
    EXPECT_EQ(Run(statement.c_str()), kCmdOk) << host.error;
    poll.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(host.printed.find('1'), 0u) << host.printed;
    ASSERT_EQ(client->At(1)->Y.Count(), int32_t(values.size()));
    EXPECT_EQ(client->At(1)->Y.Value1D(int32_t(values.size()) - 1), double(values.size() - 1));

    // Abbrechen in the progress window: no box, the answer 0, the set as it was.
    client->RenameDataSet(1, "B");
    const std::vector<double> read = Values(client->At(1)->Y);
    seen = false;
    QObject::disconnect(&poll, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* progress = shown();
        if (!progress || seen) return;
        seen = true;
        for (QAbstractButton* b : progress->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("&Abbrechen")) b->click();
    });
    poll.start();
    host.printed.clear();
    driver.ClearBoxes();
    EXPECT_EQ(Run(statement.c_str()), kCmdOk) << host.error;
    poll.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(host.printed.find('0'), 0u) << host.printed;
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_STREQ(client->At(1)->Name(), "B");
    EXPECT_EQ(Values(client->At(1)->Y), read);
}

TEST_F(RequestTest, ScriptsCreateInsertAndRemoveSetsOfTheClient) {
    Name({"A", "B"});
    EXPECT_EQ(Run("? CREATE(,3)"), kCmdOk) << host.error;
    EXPECT_EQ(client->Count(), 5);
    EXPECT_NE(host.printed.find('3'), std::string::npos) << host.printed; // the first new set
    EXPECT_EQ(Run("DS(2).CREATE(1)"), kCmdOk) << host.error;
    EXPECT_EQ(Names(), "A,,B,,,");
    // The script sees the chain as it is now: set 3 is B after the insertion.
    EXPECT_EQ(Run("DS(3).SETCMNT(\"Bü\")"), kCmdOk) << host.error;
    EXPECT_STREQ(client->At(2)->Name(), "Bü");
    EXPECT_EQ(Run("DS(1).REMOVE(10)"), kCmdOk) << host.error;
    EXPECT_EQ(client->Count(), 1); // one set always stays
}

TEST_F(RequestTest, ScriptsCopyAndDimensionSets) {
    Name({"Wort", "Sinus"});
    EXPECT_EQ(Run("DS(4) = DS(2)"), kCmdOk) << host.error;
    ASSERT_EQ(client->Count(), 4);
    EXPECT_STREQ(client->At(3)->Name(), "Sinus");
    ASSERT_EQ(client->At(3)->X.DimSize(0), 5);
    EXPECT_DOUBLE_EQ(client->At(3)->Y.At1D<double>(4), client->At(1)->Y.At1D<double>(4));
    // A copy, not a shared block: changing the copy leaves the source alone.
    EXPECT_EQ(Run("Y(DS(4)) = 0"), kCmdOk) << host.error;
    EXPECT_NE(client->At(1)->Y.At1D<double>(4), 0.0);
    EXPECT_EQ(Run("DIM(DS(6), 4)"), kCmdOk) << host.error;
    ASSERT_EQ(client->Count(), 6);
    EXPECT_EQ(client->At(5)->X.DimSize(0), 4);
    EXPECT_EQ(client->At(5)->Y.DimSize(0), 4);
    EXPECT_EQ(Run("DIM(DS(6))"), kCmdOk) << host.error;
    EXPECT_FALSE(client->At(5)->HoldsArrays());
}

TEST_F(RequestTest, ScriptsReadAndSetTheActiveSetAndMarks) {
    EXPECT_EQ(Run("DS(2).SETACTIVE()"), kCmdOk) << host.error;
    EXPECT_EQ(client->ActiveDataSet(), 1);
    EXPECT_EQ(Run("? DS(1).GETACTIVE()"), kCmdOk) << host.error;
    EXPECT_NE(host.printed.find('2'), std::string::npos) << host.printed;
    EXPECT_EQ(Run("DS(1).SETDIRTY(1)"), kCmdOk) << host.error;
    EXPECT_TRUE(client->At(0)->flags & kSetUnsaved);
    host.printed.clear();
    EXPECT_EQ(Run("? DS(1).ISDIRTY()"), kCmdOk) << host.error;
    EXPECT_NE(host.printed.find('1'), std::string::npos) << host.printed;
}

TEST_F(RequestTest, InsertingBeyondAMillionSetsIsRefused) {
    driver.AnswerNextBox(win::IDOK);
    const ClientRequest r = Chain(0, -1, int32_t(kMaxDataSets) - 1);
    EXPECT_EQ(r.Value, -1);
    EXPECT_EQ(client->Count(), 2);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes().back().text.find("Zu viele Datensätze!"), std::string::npos);
    // Inserting inside the chain is counted against the chain's length too.
    EXPECT_EQ(Chain(0, 1, 3).Value, 1);
    EXPECT_EQ(client->Count(), 5);
}

TEST_F(RequestTest, MovesWithoutCountOrOntoThemselvesDoNothing) {
    Name({"A", "B", "C"});
    EXPECT_EQ(Chain(3, 0, 0, 2).Value, 0);
    EXPECT_EQ(Chain(3, 1, 1, 1).Value, 0);
    EXPECT_EQ(Names(), "A,B,C");
    EXPECT_EQ(Chain(2, 0, 5).Value, 1);
    EXPECT_EQ(client->Count(), 1);
}

TEST_F(RequestTest, MovesPutTheBlockInFrontOfTheTargetSet) {
    struct Case {
        int32_t pos, count, target;
        int32_t value;
        const char* names;
    };
    const Case cases[] = {
        {0, 2, 4, 1, "C,D,A,B,E"}, // forward: in front of E
        {0, 2, 5, 1, "C,D,E,A,B"}, // to the end
        {3, 2, 1, 1, "A,D,E,B,C"}, // backward: in front of B
        {3, 1, 0, 1, "D,A,B,C,E"}, // to the front
        {1, 1, 3, 1, "A,C,B,D,E"}, // one forward
        {1, 2, 2, 0, "A,B,C,D,E"}, // inside the block
        {1, 2, 3, 0, "A,B,C,D,E"}, // right behind the block: nowhere to go
        {1, 2, 6, 0, "A,B,C,D,E"}, // beyond the end
    };
    for (const Case& k : cases) {
        while (client->Count() > 1)
            client->DeleteDataSets(client->Count() - 1, 1);
        Name({"A", "B", "C", "D", "E"});
        EXPECT_EQ(Chain(3, k.pos, k.count, k.target).Value, k.value)
            << k.pos << " " << k.count << " -> " << k.target;
        EXPECT_EQ(Names(), k.names) << k.pos << " " << k.count << " -> " << k.target;
    }
}

TEST_F(RequestTest, ScriptMovesSetsInFrontOfTheTarget) {
    Name({"A", "B", "C", "D", "E"});
    // Sets 1 and 2 go in front of set 5.
    EXPECT_EQ(Run("DS(1).MOVETO(DS(5), 2)"), kCmdOk) << host.error;
    EXPECT_EQ(Names(), "C,D,A,B,E");
}

TEST_F(RequestTest, FindsSetsByNameInEveryMode) {
    Name({"Messung", "Probe A", "ab", "Referenz"});
    struct Case {
        const char* pattern;
        int32_t mode;
        int32_t found;
    };
    const Case cases[] = {
        {"messung", 0, 0}, {"messung", 1, -1}, {"PRO", 2, 1},       {"Pro", 3, 1},
        {"ENZ", 4, 3},     {"enz", 5, 3},      {"probe ab", 4, -1}, // longer than every name
        {"E A", 6, 1},     {"e A", 7, 1},      {"E A", 7, -1},
    };
    for (const Case& c : cases) {
        const ClientRequest r = SetCode(18, 1, reinterpret_cast<intptr_t>(c.pattern), c.mode);
        EXPECT_EQ(r.Value, c.found) << c.pattern << " mode " << c.mode;
    }
}

TEST_F(RequestTest, CodesOfAMissingSetAnswerZero) {
    const ClientRequest r = SetCode(1064, 7);
    EXPECT_EQ(r.Value, 0);
    EXPECT_EQ(SetCode(1064, 1).Value, 0);
    EXPECT_EQ(SetCode(1063, 1).Value, 0);
    EXPECT_EQ(client->ActiveDataSet(), 1);
    EXPECT_EQ(SetCode(1013, 1, 1).Value, 0);
    EXPECT_EQ(SetCode(1027, 1).Value, 1);
    EXPECT_EQ(SetCode(1013, 1, 0).Value, 1);
    EXPECT_EQ(SetCode(1027, 1).Value, 0);
}

TEST_F(RequestTest, SymbolAndLineStyleFollowTheValueLists) {
    const int16_t width = client->At(1)->layout.record.line.lineWidth;
    const int32_t symbol[] = {0, 0, 3, 250};
    SetCode(1054, 1, reinterpret_cast<intptr_t>(symbol));
    EXPECT_EQ(client->At(1)->layout.record.symbolType, 6);
    EXPECT_EQ(client->At(1)->layout.record.symbolSize, 250);
    // Numbers 1 to 17 count the shapes from the circle (code 4); others are codes,
    // a negative number keeps the symbol.
    const struct {
        int32_t number, stored;
    } numbers[] = {{1, 4}, {7, 10}, {8, 11}, {17, 20}, {18, 18}, {0, 0}, {65, 65}, {-1, 65}};
    for (const auto& c : numbers) {
        const int32_t values[] = {0, 0, c.number, 0};
        SetCode(1054, 1, reinterpret_cast<intptr_t>(values));
        EXPECT_EQ(client->At(1)->layout.record.symbolType, c.stored) << c.number;
    }
    const int32_t line[] = {0, 0, 5, -1, -1, 1};
    SetCode(1050, 1, reinterpret_cast<intptr_t>(line));
    EXPECT_EQ(client->At(1)->layout.record.line.patternCode, 5);
    EXPECT_EQ(client->At(1)->layout.record.line.lineWidth, width);
    EXPECT_EQ(client->At(1)->layout.record.line.interpolation, 1);
}

TEST_F(RequestTest, TransfersInAndOut) {
    ClientRequest count;
    count.Number = -3;
    EXPECT_EQ(Request(kCrTransferOut, count), shell::kRequestDone);
    EXPECT_EQ(count.Value, 2);

    Arry x, y;
    x.Copy(client->At(1)->X, 0);
    y.Copy(client->At(1)->Y, 0);
    ClientRequest in;
    in.Number = 4;
    in.ArgA = reinterpret_cast<intptr_t>(&x);
    in.ArgB = reinterpret_cast<intptr_t>(&y);
    in.Text = "Übertragen";
    EXPECT_EQ(Request(kCrTransferIn, in), shell::kRequestDone);
    ASSERT_EQ(client->Count(), 5);
    EXPECT_EQ(in.Value, 4);
    EXPECT_EQ(in.ArgA, reinterpret_cast<intptr_t>(&client->At(4)->X));
    EXPECT_EQ(in.ArgC, 0);
    EXPECT_STREQ(client->At(4)->Name(), "Übertragen");

    ClientRequest out;
    out.Number = -1; // the active set
    client->SetActiveDataSet(4);
    EXPECT_EQ(Request(kCrTransferOut, out), shell::kRequestDone);
    EXPECT_EQ(out.Value, 4);
    EXPECT_STREQ(out.Text, "Übertragen");
    EXPECT_EQ(out.ArgB, reinterpret_cast<intptr_t>(&client->At(4)->Y));
    EXPECT_EQ(out.Number & 0x100, 0x100);

    ClientRequest missing;
    missing.Number = 9;
    EXPECT_EQ(Request(kCrTransferOut, missing), shell::kRequestDone);
    EXPECT_EQ(missing.Number, -2);
}

// Transfers with -2 let the user pick the set; into the client without the
// overwrite box a new set is inserted at the choice; a cancelled choice ends the
// request with Number negative.
TEST_F(RequestTest, TransfersLetTheUserPickTheSet) {
    const auto pick = [&](const char* number, bool overwrite, std::string* prompt = nullptr) {
        driver.OnNextModal([=](win::Window& w) {
            if (prompt) *prompt = w.ChildWithId(IDC_INPUT_PROMPT)->GetWindowText();
            win::TestDriver::TypeText(w, IDC_INPUT_EDIT, number);
            if (overwrite) win::TestDriver::Click(w, IDC_INPUT_OPTION);
            win::TestDriver::Click(w, win::IDOK);
        });
    };
    std::string prompt;
    ClientRequest out;
    out.Number = -2;
    pick("2", false, &prompt);
    EXPECT_EQ(Request(kCrTransferOut, out), shell::kRequestDone);
    EXPECT_EQ(prompt, "Datensatz für den Transfer auswählen:");
    EXPECT_EQ(out.Value, 1);
    EXPECT_EQ(out.ArgB, reinterpret_cast<intptr_t>(&client->At(1)->Y));

    Arry y;
    y.Copy(client->At(1)->Y, 0);
    ClientRequest in;
    in.Number = -2;
    in.ArgB = reinterpret_cast<intptr_t>(&y);
    in.Text = "eingefügt";
    const std::string second = client->At(1)->Name();
    pick("2", false);
    EXPECT_EQ(Request(kCrTransferIn, in), shell::kRequestDone);
    ASSERT_EQ(client->Count(), 3) << "inserted, not overwritten";
    EXPECT_STREQ(client->At(1)->Name(), "eingefügt");
    EXPECT_EQ(client->At(2)->Name(), second);

    ClientRequest cancelled;
    cancelled.Number = -2;
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
    EXPECT_EQ(Request(kCrTransferOut, cancelled), shell::kRequestDone);
    EXPECT_LT(cancelled.Number, 0);
    EXPECT_EQ(cancelled.ArgA, 0);
}

// The choice of the first of several sets to read (-4) asks whether the further
// sets keep their former spacing; the answer carries the box's state, the box
// is preset from the last choice, and no set is inserted.
TEST_F(RequestTest, TheChoiceOfASeriesOfSetsAsksToKeepTheirSpacing) {
    client->EnsureDataSet(3);
    const int32_t count = client->Count();
    const auto pick = [&](const char* number, bool click, std::string* option, bool* preset) {
        driver.OnNextModal([=](win::Window& w) {
            auto* box = dynamic_cast<win::CheckBox*>(w.ChildWithId(IDC_INPUT_OPTION));
            ASSERT_NE(box, nullptr);
            *option = box->GetWindowText();
            *preset = box->GetCheck() == win::BST_CHECKED;
            win::TestDriver::TypeText(w, IDC_INPUT_EDIT, number);
            if (click) win::TestDriver::Click(w, IDC_INPUT_OPTION);
            win::TestDriver::Click(w, win::IDOK);
        });
    };
    std::string option;
    bool preset = true;
    ClientRequest first;
    first.Number = -4;
    first.Value = 1;
    pick("3", true, &option, &preset);
    EXPECT_EQ(Request(kCrTransferOut, first), shell::kRequestDone);
    EXPECT_EQ(option, "Weitere Datensätze in der bisherigen Abfolge (statt aufeinanderfolgend)");
    EXPECT_FALSE(preset);
    EXPECT_EQ(first.Value, 2);
    EXPECT_EQ(first.ArgB, reinterpret_cast<intptr_t>(&client->At(2)->Y));
    EXPECT_EQ(first.Number & kTransferKeepSpacing, kTransferKeepSpacing);
    EXPECT_EQ(client->Count(), count);

    ClientRequest again;
    again.Number = -4;
    pick("2", true, &option, &preset);
    EXPECT_EQ(Request(kCrTransferOut, again), shell::kRequestDone);
    EXPECT_TRUE(preset);
    EXPECT_EQ(again.Value, 1);
    EXPECT_EQ(again.Number & kTransferKeepSpacing, 0);
    EXPECT_EQ(client->Count(), count);
}

TEST_F(RequestTest, TheToolBarControlMovesTheActiveSetWithinTheChain) {
    client->EnsureDataSet(4);
    client->SetActiveDataSet(2);
    const auto step = [&](int16_t s) {
        client->Send(shell::WM_ACTIVESETCONTROL, 77, win::MAKELPARAM(uint16_t(s), 7197));
    };
    step(-5);
    EXPECT_EQ(client->ActiveDataSet(), 0);
    step(10);
    EXPECT_EQ(client->ActiveDataSet(), 4);
    client->Send(shell::WM_ACTIVESETCONTROL, 77, win::MAKELPARAM(uint16_t(-1), 7000));
    EXPECT_EQ(client->ActiveDataSet(), 4);
}

// The colour, colour-coding and option-block codes fill the set's curve style
// field by field, keeping what their keep values say; a style is copied between
// sets, and read back through a data-set handle as the colour source.
TEST_F(RequestTest, ScriptsSetAndCopyTheColoursOfASet) {
    ASSERT_EQ(Run("DS(2).SETCURVECOLOR(3, 255, -1)"), kCmdOk) << host.error;
    const CurveColors& c = client->At(1)->layout.record.colors;
    EXPECT_EQ(c.colorIndex, 3);
    EXPECT_EQ(c.borderColor, 255);
    EXPECT_EQ(c.topColor, kDefaultColor);

    ASSERT_EQ(Run("DS(2).SETCOLORCODING(21, 2, -1, 77, 12, 50)"), kCmdOk) << host.error;
    EXPECT_EQ(c.targets, 5) << "only the low four bits";
    EXPECT_EQ(c.colorSource, 2);
    EXPECT_EQ(c.lowerLimitColor, kDefaultColor);
    EXPECT_EQ(c.upperLimitColor, 77);
    EXPECT_EQ(c.colorPathExtension, 12);
    EXPECT_EQ(c.colorEmphasis, 50);
    const CurveColors before = c;
    ASSERT_EQ(Run("DS(2).SETCOLORCODING(-1, 9, -2, -2, 2147483647, 50)"), kCmdOk) << host.error;
    EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0) << "keep values change nothing";

    const CurveOptionBlock options = client->At(1)->layout.record.options;
    ASSERT_EQ(Run("DS(2).SETCOLORREF(3, 0.25)"), kCmdOk) << host.error;
    const CurveOptionBlock& now = client->At(1)->layout.record.options;
    EXPECT_EQ(now.flags, 3);
    EXPECT_EQ(now.x, 0.25);
    EXPECT_EQ(now.y, options.y);
    EXPECT_EQ(now.width, options.width);

    ASSERT_EQ(Run("DS(1).SETSTYLES(DS(2))"), kCmdOk) << host.error;
    EXPECT_EQ(std::memcmp(&client->At(0)->layout.record, &client->At(1)->layout.record,
                          sizeof(CurveLayoutRecord)),
              0);
    ASSERT_EQ(Run("DS(2).SETCURVECOLOR(7, 1, 2, 3, 4)"), kCmdOk) << host.error;
    ASSERT_EQ(Run("DS(1).SETCURVECOLOR(DS(2))"), kCmdOk) << host.error;
    const CurveColors& copied = client->At(0)->layout.record.colors;
    EXPECT_EQ(copied.colorIndex, 7);
    EXPECT_EQ(copied.borderColor, 1);
    EXPECT_EQ(copied.topColor, 2);
    EXPECT_EQ(copied.bottomColor, 3);
    EXPECT_EQ(copied.underSideLineColor, 4);
}

// Texts and arrays go through the clipboard and come back; a text on the
// clipboard reaches a string, a private array format an array.
TEST_F(RequestTest, ClipboardWritesAndReadsTextsAndArrays) {
    ASSERT_EQ(Run("VAR S = \"Messreihe 7\", T = \"\""), kCmdOk) << host.error;
    ASSERT_EQ(Run("? COPY(S)"), kCmdOk) << host.error;
    EXPECT_EQ(host.printed, "1");
    host.printed.clear();
    ASSERT_EQ(Run("? PASTE(T)"), kCmdOk) << host.error;
    EXPECT_EQ(host.printed, "8");
    host.printed.clear();
    ASSERT_EQ(Run("? T"), kCmdOk) << host.error;
    EXPECT_EQ(host.printed, "Messreihe 7");

    Arry source;
    source.Copy(client->At(1)->Y, 0);
    EXPECT_EQ(Object(kCoClipboardWrite, 0, 2, reinterpret_cast<intptr_t>(&source), 0).Value, 1);
    Arry pasted(kArryDouble);
    NewStr text;
    const ClientRequest read = Object(kCoClipboardRead, 0, 4, reinterpret_cast<intptr_t>(&pasted),
                                      reinterpret_cast<intptr_t>(&text));
    EXPECT_EQ(read.Value, 4);
    EXPECT_EQ(Values(pasted), Values(client->At(1)->Y));

    EXPECT_EQ(Object(kCoClipboardWrite, 0, 7, 0, 0).Value, 0) << "an unknown form";
}

// The selectors: the data-file selector with its filter (-1 meaning all files)
// and the directory selector.
TEST_F(RequestTest, SelectorsAreHandedOut) {
    const ClientRequest files = Object(kCoSelectors, 0, 1, -1, 0);
    EXPECT_EQ(files.Value, 1);
    auto* data = reinterpret_cast<FileDialogData*>(files.ArgA);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->FilterIndex(), 7);
    const ClientRequest dirs = Object(kCoSelectors, 0, 0, 0, 0);
    ASSERT_NE(dirs.ArgA, 0);
    EXPECT_NE(dirs.ArgA, files.ArgA);
    EXPECT_EQ(reinterpret_cast<FileDialogData*>(dirs.ArgA)->DefaultExtension(), "xdf");
}

// SAVEAS writes the set to the named file, which OPEN reads back into another
// set; SAVETXT writes a text file.
TEST_F(RequestTest, ScriptsSaveAndExportSetsByName) {
    TempFolder folder;
    const std::string xdf = folder.File("satz.xdf");
    ASSERT_EQ(Run(("? DS(2).SAVEAS(\"" + xdf + "\", 1, 0)").c_str()), kCmdOk) << host.error;
    EXPECT_EQ(host.printed, "1");
    host.printed.clear();
    client->EnsureDataSet(3);
    ASSERT_EQ(Run(("? DS(4).OPEN(\"" + xdf + "\", 1)").c_str()), kCmdOk) << host.error;
    EXPECT_EQ(Values(client->At(3)->Y), Values(client->At(1)->Y));

    host.printed.clear();
    const std::string txt = folder.File("satz.txt");
    ASSERT_EQ(Run(("? DS(2).SAVETXT(\"" + txt + "\", 1)").c_str()), kCmdOk) << host.error;
    EXPECT_EQ(host.printed, "1");
    std::ifstream in(txt);
    std::string first;
    EXPECT_TRUE(std::getline(in, first));
}

// An append that waits for another program's lock on its file keeps the
// program's events going (here a timer that repaints, and then lets go of the
// lock), and appends as soon as the lock is free.
TEST_F(RequestTest, AnAppendWaitingForALockKeepsTheWindowsGoing) {
    TempFolder folder;
    const std::string xdf = folder.File("protokoll.xdf");
    ASSERT_EQ(Run(("? DS(2).SAVEAS(\"" + xdf + "\", 1, 0)").c_str()), kCmdOk) << host.error;
    const int holder = ::open(xdf.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3) ::close(holder);
    });
    timer.start(50);
    host.printed.clear();
    ASSERT_EQ(Run(("? DS(2).SAVEAS(\"" + xdf + "\", 2, 0)").c_str()), kCmdOk) << host.error;
    timer.stop();
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(host.printed, "1");
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    xdfile file;
    ASSERT_EQ(file.OpenFile(xdf.c_str(), false), nullptr);
    EXPECT_EQ(file.CountDataSets(0), 2);
}

// An append that makes its file when none is there finds an empty file that
// another program, appending at the same moment, has made and not yet taken:
// it makes the file itself, and the other program appends to it then.
TEST_F(RequestTest, AnAppendFindingAnEmptyFileJustMadeMakesIt) {
    TempFolder folder;
    const std::string xdf = folder.File("neu.xdf");
    std::ofstream(xdf).flush();
    ASSERT_EQ(Run(("? DS(2).SAVEAS(\"" + xdf + "\", 2, 0)").c_str()), kCmdOk) << host.error;
    EXPECT_EQ(host.printed, "1");
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    host.printed.clear();
    ASSERT_EQ(Run(("? DS(2).SAVEAS(\"" + xdf + "\", 2, 0)").c_str()), kCmdOk) << host.error;
    EXPECT_EQ(host.printed, "1");
    xdfile file;
    ASSERT_EQ(file.OpenFile(xdf.c_str(), false), nullptr);
    EXPECT_EQ(file.CountDataSets(0), 2);
}

// Kind 4 finds the current plot, kind 7 makes a new one.
TEST_F(RequestTest, PlotWindowsAreMadeAndFound) {
    ClientRequest none;
    EXPECT_EQ(Request(kCrFindPlot, none), shell::kRequestDone);
    EXPECT_EQ(none.ArgA, 0);
    ClientRequest make;
    make.ArgB = reinterpret_cast<intptr_t>("Anfrage");
    EXPECT_EQ(Request(kCrNewPlot, make), shell::kRequestDone);
    ASSERT_NE(make.ArgA, 0);
    EXPECT_GE(make.ArgB, 15302);
    ClientRequest find;
    find.Number = int32_t(make.ArgB);
    EXPECT_EQ(Request(kCrFindPlot, find), shell::kRequestDone);
    EXPECT_NE(find.ArgA, 0);
    EXPECT_EQ(find.ArgB, make.ArgA) << "the frame's plot window";

    // Kind 6 lists the plot's diagrams and selects the current one.
    auto* plot = reinterpret_cast<PlotWindow*>(make.ArgA);
    plot->AddDiagram(NewDefaultDiagram(kDiagram2D), 0, nullptr, -1);
    plot->AddDiagram(NewDefaultDiagram(kDiagram2D), 0, nullptr, -1);
    plot->SelectDiagram(1, -1);
    IdxSel list(-4, 0);
    ClientRequest diagrams;
    diagrams.Number = int32_t(make.ArgB);
    diagrams.ArgA = reinterpret_cast<intptr_t>(&list);
    EXPECT_EQ(Request(kCrFillDiagramList, diagrams), shell::kRequestDone);
    EXPECT_EQ(diagrams.Value, 2);
    EXPECT_EQ(list.GetSelValue(), 2);
    IdxSel empty(-4, 0);
    ClientRequest missing;
    missing.Number = 20000;
    missing.ArgA = reinterpret_cast<intptr_t>(&empty);
    EXPECT_EQ(Request(kCrFillDiagramList, missing), shell::kRequestDone);
    EXPECT_EQ(missing.Value, 0);
}

TEST_F(RequestTest, UnknownKindsAndTheGridProbe) {
    ClientRequest r;
    EXPECT_EQ(Request(14, r), 0);
    EXPECT_EQ(Request(21, r), 0);
    EXPECT_EQ(client->Send(shell::WM_CLIENTREQUEST, kCrInputGrid, -1), shell::kRequestDone);
}

} // namespace

// Text tables read by the roads a person and a command file take: DS(1).OPENTXT
// of a file (the format detected as the dialog detects it, silent), and
// DS(1).PASTE() of the clipboard's text. Every cell is the number written, or
// one of the readings the dialog names for an ambiguous number; never a
// missing value, a shifted cell or a row passed over.
// A namespace of its own: the tests of this folder are compiled together.
namespace text_import_roads {

class TextImportRoadsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        host.client = client;
        access.SetDataSets(client->ScriptChain());
        client->EnsureDataSet(0);
    }
    // The answer the command prints for `statement` ("1" for a set read),
    // followed by the error text when there is one.
    std::string Answer(const std::string& statement) {
        host.printed.clear();
        host.error.clear();
        ExecuteCommandText(("? " + statement).c_str(), &access, &ScriptHost::Callback, &host,
                           false);
        std::string answer = host.printed;
        while (!answer.empty() &&
               (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
            answer.pop_back();
        return answer + host.error;
    }
    // DS(1).OPENTXT of the bytes as a file, silent.
    std::string OpenText(const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        return Answer("DS(1).OPENTXT(\"" + path + "\", 0, 1, -2147483648)");
    }
    // DS(1).PASTE() of the UTF-8 text put on the clipboard: its answer, the
    // error text behind it when there is one.
    std::string Paste(const std::string& utf8) {
        QGuiApplication::clipboard()->setText(
            QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        return Answer("DS(1).PASTE()");
    }
    std::vector<double> X() const { return Values(client->At(0)->X); }
    std::vector<double> Y() const { return Values(client->At(0)->Y); }

    win::TestDriver driver;
    ScriptHost host;
    DataSetAccess access;
    TempFolder folder;
    const std::string path = folder.File("tabelle.txt");
};

bool Near(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= 1e-9 * std::max(1.0, std::fabs(b[i])))) return false;
    return true;
}

std::string Shown(const std::vector<double>& v) {
    std::string text;
    for (double d : v) {
        char number[32];
        std::snprintf(number, sizeof number, "%.10g ", d);
        text += number;
    }
    return text;
}

// The tables of the faults met on these roads, each with what was written.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<double> x, y;
    // The other reading the dialog names for an ambiguous number, if any.
    std::vector<double> otherX, otherY;
    bool pastes; // UTF-8 text a clipboard can hold
};

std::vector<Case> Cases() {
    const std::string nbsp = "\xC2\xA0", narrow = "\xE2\x80\xAF", quote = "\xE2\x80\x99";
    const auto utf16 = [](const std::string& utf8, bool big) {
        std::string out;
        text_tables::Encode(
            utf8, big ? text_tables::Encoding::kUtf16Be : text_tables::Encoding::kUtf16Le, out);
        return out;
    };
    const std::string semicolons = "1;1" + nbsp + "234,5\r\n2;-12" + nbsp + "345,25\r\n3;3,5\r\n";
    std::vector<Case> cases = {
        {"no-break space groups", semicolons, {1, 2, 3}, {1234.5, -12345.25, 3.5}, {}, {}, true},
        {"narrow no-break space groups",
         "1;1" + narrow + "234,5\r\n2;-12" + narrow + "345,25\r\n3;3,5\r\n",
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         true},
        {"right single quote groups",
         "1\t1" + quote + "234.5\n2\t-12" + quote + "345.25\n3\t3.5\n",
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         true},
        {"Windows-1252 no-break space",
         "1;1\xA0"
         "234,5\r\n2;-12\xA0"
         "345,25\r\n3;3,5\r\n",
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         false},
        {"narrow groups before the first plain row",
         "1" + narrow + "234.5\t2" + narrow + "345.25\n12" + narrow + "345.5\t6" + narrow +
             "789.25\n3.5\t4.25\n",
         {1234.5, 12345.5, 3.5},
         {2345.25, 6789.25, 4.25},
         {},
         {},
         true},
        {"Indian groups",
         "1\t12,34,567.8\n2\t-1,23,456.5\n3\t3.5\n",
         {1, 2, 3},
         {1234567.8, -123456.5, 3.5},
         {},
         {},
         true},
        {"groups before an exponent",
         "1\t1,234e3\n2\t2,345.5\n",
         {1, 2},
         {1234000, 2345.5},
         {},
         {},
         true},
        {"blank-separated comma groups",
         "1,234.5 2,345.25\n3,456.75 4,567.5\n",
         {1234.5, 3456.75},
         {2345.25, 4567.5},
         {},
         {},
         true},
        {"blank-separated, ambiguous",
         "587,008 447,265\n123,125 3,250\n",
         {587008, 123125},
         {447265, 3250},
         {587.008, 123.125},
         {447.265, 3.25},
         true},
        {"blank groups, decimal comma, tabs",
         "7 406 993,233\t2 227 832,049\n3 388 603,896\t2 760 838,380\n",
         {7406993.233, 3388603.896},
         {2227832.049, 2760838.38},
         {},
         {},
         true},
        {"apostrophe groups after plain rows",
         "3.5\t4.25\n12.5\t13.75\n1'234.5\t2'345.25\n5.5\t6.5\n",
         {3.5, 12.5, 1234.5, 5.5},
         {4.25, 13.75, 2345.25, 6.5},
         {},
         {},
         true},
        {"UTF-16LE with byte-order mark",
         utf16(semicolons, false),
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         false},
        {"UTF-16BE with byte-order mark",
         utf16(semicolons, true),
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         false},
        {"UTF-8 with byte-order mark",
         "\xEF\xBB\xBF"
         "Nr;Wert\r\n" +
             semicolons,
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         false},
    };
    return cases;
}

TEST_F(TextImportRoadsTest, EveryCellAsWrittenByOpenTxtAndPaste) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto check = [&](const char* road) {
            const bool written = Near(X(), c.x) && Near(Y(), c.y);
            const bool other = !c.otherX.empty() && Near(X(), c.otherX) && Near(Y(), c.otherY);
            EXPECT_TRUE(written || other) << road << ": X = " << Shown(X()) << "Y = " << Shown(Y());
        };
        EXPECT_EQ(OpenText(c.bytes), "1") << host.error;
        check("OPENTXT");
        if (!c.pastes) continue;
        Store(client->At(0)->Y, {0});
        // A set pasted answers its handle's type code (32, a data set), as
        // the help page says; nothing pasted 0.
        EXPECT_EQ(Paste(c.bytes), "32") << host.error;
        EXPECT_TRUE(host.error.empty()) << host.error;
        check("PASTE");
    }
}

// The generated tables through the command's roads: each file read by OPENTXT
// and each table's text pasted compares cell by cell with what was written.
TEST_F(TextImportRoadsTest, GeneratedTablesReadAsWrittenByOpenTxtAndPaste) {
    int32_t tables = 0;
    std::vector<std::string> faults;
    for (const text_tables::Table& t : text_tables::AllTables()) {
        // One line end and no header on these roads; the reader's sweep takes them all.
        if (t.name.find("header") != std::string::npos ||
            t.name.find("line end LF") == std::string::npos)
            continue;
        ++tables;
        const std::string opened = OpenText(t.bytes);
        if (const std::string wrong = text_tables::Compare(t, X(), Y());
            opened != "1" || !wrong.empty())
            faults.push_back("OPENTXT " + t.name + ": " + opened + " " + wrong);
        if (t.name.find("UTF-8,") == std::string::npos) continue;
        const std::string pasted = Paste(t.utf8);
        if (const std::string wrong = text_tables::Compare(t, X(), Y());
            pasted == "0" || !host.error.empty() || !wrong.empty())
            faults.push_back("PASTE " + t.name + ": " + pasted + " " + wrong);
    }
    EXPECT_GT(tables, 300);
    std::string shown;
    for (size_t i = 0; i < faults.size() && i < 20; ++i)
        shown += faults[i] + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << shown;
}

} // namespace text_import_roads
