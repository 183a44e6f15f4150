// The client command table: each command reaches its operation, enablers follow
// the data sets and grey what is not installed, the quick selection, the project
// menu and the main accelerators.
#include "support/shell/shell_fixture.h"

#include "core/arrays/arry.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "platform/qt/accel.h"
#include "platform/qt/menu.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "shell/shell_messages.h"

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

// Sends command messages to the client of the fixture and checks which operation each one reaches
// and with what numbers. SetUp swaps entries of the shared operations table for lambdas that
// append one line of text to this list, so the data-set commands are recorded instead of carried
// out. The tests read the list back as one string and ask the enablers through the same routing.
// Clearing the list before a command is up to the test, because the entries pile up otherwise.
// TearDown puts the table back, while a handler installed with SetClientCommand is removed by the
// test itself.
std::vector<std::string> g_calls;

void Record(const std::string& call) {
    g_calls.push_back(call);
}

// A document window that notes the quick-selection messages it gets.
class NotingWindow : public DMDIChild {
public:
    using DMDIChild::DMDIChild;
    // The message is noted and still handed to the base class, so the window goes on behaving like
    // an ordinary document window.
    win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override {
        if (msg == WM_QUICKSELECT) codes.push_back(int(wParam));
        return DMDIChild::WindowProc(msg, wParam, lParam);
    }
    std::vector<int> codes;
};

// Gives the set an X and a Y of the same length n. Z is left as it was, so a test that depends on
// the shape sets Z itself.
void Fill(VelquoData* set, int32_t n) {
    set->X.Reset();
    set->X.Construct1D(kArryDouble, n);
    set->Y.Reset();
    set->Y.Construct1D(kArryDouble, n);
}

class CommandTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        g_calls.clear();
        DataSetOperations& ops = DataSetCommandOperations();
        // The copy has to be taken before the first assignment below: ops is a reference to the
        // live table, and a later copy would save the recorders.
        saved = ops;
        // The recorders change no data sets, so the client's count stays the same after a recorded
        // command. The 1 they return stands for success.
        ops.deleteDataSets = [](Velquo&, int32_t first, int32_t ask) {
            Record("delete " + std::to_string(first) + " " + std::to_string(ask));
            return 1;
        };
        ops.moveDataSets = [](Velquo&, int32_t first, int32_t count) {
            Record("move " + std::to_string(first) + " " + std::to_string(count));
            return 1;
        };
        ops.newDataSets = [](Velquo&, int32_t position, int32_t count) {
            Record("new " + std::to_string(position) + " " + std::to_string(count));
            return 1;
        };
        ops.gridTransform = [](Velquo&, int32_t id, int32_t set) {
            Record("transform " + std::to_string(id) + " " + std::to_string(set));
        };
        ops.axisArithmetic = [](Velquo&, int32_t id, int32_t set) {
            Record("arithmetic " + std::to_string(id) + " " + std::to_string(set));
        };
        ops.copyDataSet = [](Velquo&, int32_t dest, int32_t src) {
            Record("copy " + std::to_string(dest) + " " + std::to_string(src));
            return true;
        };
        ops.combineDataSets = [](Velquo&, int32_t op) { Record("combine " + std::to_string(op)); };
        ops.fourierTransform = [](Velquo&, int32_t kind) { Record("fft " + std::to_string(kind)); };
        // Answers by mode alone, whatever the set holds, so that a test can see the enabler's
        // refusal for mode 0.
        ops.canSmooth = [](Velquo&, int32_t mode) { return mode != 0; };
    }
    void TearDown() override {
        // The client's own operations (the recent lists among them) come back for
        // the tests that follow.
        DataSetCommandOperations() = saved;
        ShellTest::TearDown();
    }
    DataSetOperations saved;
    // The tests look at the recorded calls right after this returns, so they rely on the command
    // being handled within Send.
    void Command(int id) { client->Send(win::WM_COMMAND, win::WPARAM(id), 0); }
    // Each query starts with a fresh enabler, so no state is carried over from an earlier one.
    bool Enabled(int id) {
        win::CommandEnabler ce;
        ce.id = win::UINT(id);
        win::Window::RouteCommandEnable(client, ce);
        return ce.enabled;
    }
    // Joins the calls in the order they came: a copy followed by a combination reads "copy 0
    // 1|combine 0". No calls give an empty string.
    std::string Calls() const {
        std::string out;
        for (const std::string& c : g_calls)
            out += (out.empty() ? "" : "|") + c;
        return out;
    }
};

TEST_F(CommandTest, TheDeleteCommandProposesTheSetAtTheEnd) {
    // The argument is an index, not a count: 3 makes sure that sets 0 to 3 exist.
    client->EnsureDataSet(3);
    for (int32_t i = 0; i < 4; ++i)
        client->At(i)->Clear();
    struct Case {
        std::vector<int32_t> filled;
        const char* call;
    };
    // The proposal is the first set of the empty run at the end: with 0 and 1 filled it is 2. If
    // the last set is filled, that set itself is proposed, here 3. With nothing filled the answer
    // is 1 and not 0, so the first set is kept.
    const Case cases[] = {
        {{0, 1}, "delete 2 1"}, {{0, 1, 3}, "delete 3 1"}, {{0}, "delete 1 1"}, {{}, "delete 1 1"}};
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 4; ++i)
            client->At(i)->Clear();
        for (int32_t i : c.filled)
            Fill(client->At(i), 3);
        g_calls.clear();
        Command(shell::CM_DELETESETS);
        EXPECT_EQ(Calls(), c.call);
    }
}

TEST_F(CommandTest, DeletingAndMovingNeedTwoSetsAndAnOperation) {
    // Leaves a single set, the case in which there is nothing to delete or move.
    client->DeleteDataSets(1, 1);
    ASSERT_EQ(client->Count(), 1);
    EXPECT_FALSE(Enabled(shell::CM_DELETESETS));
    EXPECT_FALSE(Enabled(shell::CM_MOVESETS));
    client->EnsureDataSet(1);
    EXPECT_TRUE(Enabled(shell::CM_DELETESETS));
    EXPECT_TRUE(Enabled(shell::CM_MOVESETS));
    // An empty entry must both grey the command and make sending it harmless. The string expected
    // below therefore holds only the call for new sets, at position 2, behind the two existing
    // ones.
    DataSetCommandOperations().moveDataSets = nullptr;
    EXPECT_FALSE(Enabled(shell::CM_MOVESETS));
    Command(shell::CM_MOVESETS);
    Command(shell::CM_NEWSETS);
    EXPECT_EQ(Calls(), "new 2 1");
}

TEST_F(CommandTest, TransformEntriesFollowTheShapeOfTheActiveSet) {
    client->EnsureDataSet(2);
    Fill(client->At(2), 3);
    // Without a Z the set is a plain X/Y list, which rules out the grid entries until the 3 by 3
    // array is built below.
    client->At(2)->Z.Reset();
    client->SetActiveDataSet(2);
    EXPECT_TRUE(Enabled(7134));  // dY/dX: X and Y of equal length
    EXPECT_FALSE(Enabled(7152)); // grid to list: needs a Z grid
    EXPECT_FALSE(Enabled(7141)); // needs a Z list as well
    EXPECT_FALSE(Enabled(7132)); // the smoothing enabler says no for mode 0
    EXPECT_TRUE(Enabled(7131));
    const int32_t sizes[2] = {3, 3};
    client->At(2)->Z.ConstructN(kArryDouble, 2, sizes);
    client->At(2)->noZ = 0;
    EXPECT_TRUE(Enabled(7152));
    EXPECT_TRUE(Enabled(7157));
    EXPECT_FALSE(Enabled(7154));
    // The shape still fits here, so the entry turns grey only because its operation is gone.
    DataSetCommandOperations().gridTransform = nullptr;
    EXPECT_FALSE(Enabled(7152));
}

TEST_F(CommandTest, CommandsReachTheirOperations) {
    client->SetActiveDataSet(1);
    struct Case {
        int id;
        const char* calls;
    };
    // 7414 and 7421 first copy the active set 1 into set 0 and then combine; 7424 combines without
    // a copy. The operation number is the id less 7415 for 7421, 7424, 7425 and 7428 (7421 gives
    // 6), but 7414 gives 0. The move starts at set 0 although set 1 is active.
    const Case cases[] = {
        {7134, "transform 7134 1"},
        {7308, "arithmetic 7308 1"},
        {7414, "copy 0 1|combine 0"},
        {7421, "copy 0 1|combine 6"},
        {7424, "combine 9"},
        {7425, "fft 10"},
        {7428, "fft 13"},
        {shell::CM_MOVESETS, "move 0 1"},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        Command(c.id);
        EXPECT_EQ(Calls(), c.calls) << c.id;
    }
}

TEST_F(CommandTest, CommandsOfMissingSubsystemsStayGreyUntilInstalled) {
    EXPECT_FALSE(Enabled(7181));
    // Loading, importing and saving data sets are the client's own.
    EXPECT_TRUE(Enabled(7165));
    EXPECT_TRUE(Enabled(7161));
    EXPECT_TRUE(Enabled(7163));
    EXPECT_FALSE(Enabled(7494));
    EXPECT_TRUE(Enabled(shell::CM_OPTICSWINDOW));
    // Both ends of the id range belong to it, and one handler serves them all, so it is given the
    // id that was sent.
    SetClientCommand(7492, 7497, [](Velquo&, int id) { Record("window " + std::to_string(id)); });
    EXPECT_TRUE(Enabled(7494));
    Command(7494);
    // The handler is taken out again here because TearDown restores only the operations table.
    SetClientCommand(7492, 7497, nullptr);
    EXPECT_EQ(Calls(), "window 7494");
}

TEST_F(CommandTest, QuickSelectionPicksSetsOrGoesToThePlot) {
    // Five sets, 0 to 4. From 7010 on, an id picks the set by its distance, so 7012 picks set 2
    // and 7018 would need a set 8; 7019 means the last set instead.
    client->EnsureDataSet(4);
    Command(7019); // Alt+0: the last set
    EXPECT_EQ(client->ActiveDataSet(), 4);
    Command(7021); // Alt++ on the last set: nothing
    EXPECT_EQ(client->ActiveDataSet(), 4);
    Command(7020);
    EXPECT_EQ(client->ActiveDataSet(), 3);
    Command(7012);
    EXPECT_EQ(client->ActiveDataSet(), 2);
    Command(7018); // set 8 does not exist
    EXPECT_EQ(client->ActiveDataSet(), 2);

    auto* plot = new NotingWindow(client, "Plot", client->Windows().Counter(kCntPlot));
    plot->CreateWithSize(200, 150, -1);
    client->Windows().ActivateWindow(plot);
    ASSERT_EQ(client->Windows().ActiveChild(), plot);
    Command(7012); // Alt+3
    // Lets a queued message arrive before the codes are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(plot->codes, std::vector<int>{2});
    EXPECT_EQ(client->ActiveDataSet(), 2);
}

TEST_F(CommandTest, TheSwitchesOfTheBarsAreChecked) {
    EXPECT_EQ(client->ToolbarShownForTesting(), 1);
    win::CommandEnabler ce;
    ce.id = shell::CM_TOOLBARSWITCH;
    win::Window::RouteCommandEnable(client, ce);
    EXPECT_EQ(ce.checked, 1);
    Command(shell::CM_TOOLBARSWITCH);
    EXPECT_EQ(client->ToolbarShownForTesting(), 0);
    // Clears the 1 left by the first query, which could otherwise pass for the new answer.
    ce = {};
    ce.id = shell::CM_TOOLBARSWITCH;
    win::Window::RouteCommandEnable(client, ce);
    EXPECT_EQ(ce.checked, 0);
}

TEST_F(CommandTest, TheProjectMenuJoinsAPopupMenu) {
    win::MenuItem file;
    file.flags = win::MF_POPUP;
    file.text = "&Datei";
    win::MenuItem open;
    open.id = 7161;
    open.text = "Laden";
    file.items.push_back(open);
    // Each menu gets its own copy of the popup, so the entries joined to the first do not show up
    // in the second.
    win::Menu whole({file}), spread({file});
    // With 0 the project menu goes in as one nested popup ahead of "Laden", which makes two items;
    // with 1 its entries are spread out in front, closed off by a separator.
    client->Send(shell::WM_PROJECTMENU, 0, reinterpret_cast<win::LPARAM>(&whole));
    const auto& items = whole.Items().front().items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.front().text, "Pro&jekt\tAlt-P");
    EXPECT_TRUE(items.front().IsPopup());

    client->Send(shell::WM_PROJECTMENU, 1, reinterpret_cast<win::LPARAM>(&spread));
    const auto& flat = spread.Items().front().items;
    ASSERT_GT(flat.size(), 3u);
    EXPECT_EQ(flat.front().id, shell::CM_OPENPROJECT);
    EXPECT_EQ(flat[flat.size() - 2].flags & win::MF_SEPARATOR, win::MF_SEPARATOR);
    EXPECT_EQ(flat.back().id, 7161);
    // Keeps the entries short enough for a menu; size() counts bytes, so an umlaut in UTF-8 counts
    // as two.
    for (const auto& item : flat)
        EXPECT_LE(item.text.size(), 38u);
}

TEST_F(CommandTest, TheLayerQueryAnswersOnlyItsOwnCode) {
    // An arbitrary start value that shows whether the query wrote to the target: code 1 must leave
    // it alone, code 0 replaces it with -1.
    int32_t target = 77;
    EXPECT_EQ(client->Send(shell::WM_LAYER, 1, reinterpret_cast<win::LPARAM>(&target)), 0);
    EXPECT_EQ(target, 77);
    EXPECT_EQ(client->Send(shell::WM_LAYER, 0, reinterpret_cast<win::LPARAM>(&target)), 1);
    EXPECT_EQ(target, -1);
}

TEST_F(CommandTest, CtrlARunsACommandFileAndNothingElse) {
    const win::AccelTable* keys = win::FindAccelTable(shell::kMainAccel);
    ASSERT_NE(keys, nullptr);
    std::vector<int> commands;
    for (const win::ACCEL& a : keys->Entries())
        if (a.key == 'A' && (a.fVirt & win::FCONTROL)) commands.push_back(a.cmd);
    // Comparing the whole list also fails on a second Ctrl+A entry, not just on a wrong id.
    EXPECT_EQ(commands, std::vector<int>{7181});
    int altZero = 0;
    for (const win::ACCEL& a : keys->Entries())
        if (a.key == '0' && (a.fVirt & win::FALT)) altZero = a.cmd;
    EXPECT_EQ(altZero, 7019);

    // Pressed in the main window, the key reaches the installed command.
    SetClientCommand(7181, 7181, [](Velquo&, int id) { Record("run " + std::to_string(id)); });
    // The key goes to the frame rather than the client, so the accelerator table and the routing
    // down to the client are both exercised.
    win::TestDriver::PressKey(*frame, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::processEvents();
    SetClientCommand(7181, 7181, nullptr);
    EXPECT_EQ(Calls(), "run 7181");
}

} // namespace
