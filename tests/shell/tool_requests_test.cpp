// The client's user-tool requests: buttons and scripts defined and removed the
// way the command language asks, the tool bar told of every change, events and
// data-set changes queued for the scripts and run one after another, and the
// running request's block handed out.
#include "support/shell/shell_fixture.h"

#include "core/arrays/arry.h"
#include "shell/client/velquo_data.h"
#include "shell/client/client_request.h"
#include "shell/client/user_tools.h"
#include "shell/frame/tool_bars.h"
#include "shell/shell_messages.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>

using namespace shell;

namespace {

struct Run {
    int32_t id;
    std::vector<double> block;
};
std::vector<Run> g_runs;

// Stands in for the command window: notes each run with the block its script
// asks for (sub-kind 12, header and payload).
void RecordingRunner(Velquo& client, const UserTool& tool) {
    Arry block(kArryDouble);
    ClientRequest r;
    r.Number = kCoToolBlock;
    r.ArgA = reinterpret_cast<intptr_t>(&block);
    r.ArgB = 1;
    client.Send(WM_CLIENTREQUEST, kCrObject, win::LPARAM(&r));
    std::vector<double> values;
    if (r.Value == 1) {
        const auto* p = reinterpret_cast<const double*>(block.FirstPtr());
        values.assign(p, p + block.Count());
    }
    g_runs.push_back({tool.id, values});
}

class ToolRequestsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        g_runs.clear();
        SetToolRunner(&RecordingRunner);
    }
    void TearDown() override {
        SetToolRunner(nullptr);
        ShellTest::TearDown();
    }
    int32_t Tool(int32_t value, intptr_t a, const char* text, intptr_t c) {
        ClientRequest r;
        r.Number = kCoUserTool;
        r.Value = value;
        r.ArgA = a;
        r.ArgB = reinterpret_cast<intptr_t>(text);
        r.ArgC = c;
        EXPECT_EQ(client->Send(WM_CLIENTREQUEST, kCrObject, win::LPARAM(&r)), kRequestDone);
        return r.Value;
    }
    int32_t Script(int32_t value, std::vector<int32_t> sources, int32_t flags = kToolStatements) {
        return Tool(value, flags, "x=1", reinterpret_cast<intptr_t>(sources.data()));
    }
    static void Settle() {
        for (int i = 0; i < 8; ++i)
            QApplication::processEvents();
    }
    std::vector<int> BarIds() {
        std::vector<int> ids;
        for (QAction* a : frame->Harbor()->Bar(0)->actions())
            if (a->data().toInt() >= kUserToolBase) ids.push_back(a->data().toInt());
        return ids;
    }
};

} // namespace

TEST_F(ToolRequestsTest, ButtonsDefinedAndRemovedReachTheBar) {
    const auto label = [](const char* s) { return reinterpret_cast<intptr_t>(s); };
    EXPECT_EQ(Tool(4, label("Vier"), "?4", 1), 1);
    EXPECT_EQ(Tool(1, label("Eins"), "?1", 1), 1);
    EXPECT_EQ(Tool(20, label("Zu weit"), "?20", 1), 0);
    Settle();
    EXPECT_EQ(BarIds(), (std::vector<int>{kUserToolBase + 1, kUserToolBase + 4}));
    EXPECT_EQ(Tool(4, 0, nullptr, 0), 1);
    Settle();
    EXPECT_EQ(BarIds(), (std::vector<int>{kUserToolBase + 1}));
}

TEST_F(ToolRequestsTest, ScriptSlotsAreTakenAndRemovedAsTheLanguageNamesThem) {
    EXPECT_EQ(Script(-1, {1, 0, 4711}), 127); // the lowest free slot, -127
    EXPECT_EQ(Script(-1, {1, 0, 4712}), 126);
    EXPECT_EQ(Script(-3, {1, 0, 4713}), 1); // slot -1
    EXPECT_EQ(Script(-2, {1, 0, 4714}), 0); // names no slot
    EXPECT_EQ(Tool(-3, 0, nullptr, 0), 1);  // removes slot -1
    EXPECT_EQ(client->Tools().Find(kUserToolBase - 1), nullptr);
    // The filter word comes first when the script names events.
    EXPECT_EQ(Script(-5, {2, 0x30, 4715, 0x10003}), 3);
    const UserTool* t = client->Tools().Find(kUserToolBase - 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->triggers, (std::vector<int32_t>{int32_t(kTriggerFilter | 0x30), 4715, 0x10003}));
    EXPECT_EQ(Tool(-2, 0, nullptr, 0), 1); // all scripts go
    EXPECT_EQ(client->Tools().Tools().size(), 0u);
}

TEST_F(ToolRequestsTest, EventsRunTheirScriptsOneAfterAnotherWithTheirBlocks) {
    ASSERT_EQ(Script(-1, {1, 0, 4711}), 127);
    ASSERT_EQ(Script(-1, {1, 0, 4712}), 126);
    const double first[] = {5, 4711, 0x10, 0, 2, 1.5, 2.5};
    const double other[] = {5, 4712, 0x10, 0, 1, 9};
    const double ignored[] = {0};
    client->Send(WM_CLIENTREQUEST, kCrToolEvent, win::LPARAM(first));
    client->Send(WM_CLIENTREQUEST, kCrToolEvent, win::LPARAM(other));
    client->Send(WM_CLIENTREQUEST, kCrToolEvent, win::LPARAM(ignored));
    EXPECT_TRUE(g_runs.empty()) << "runs wait for the event loop";
    Settle();
    ASSERT_EQ(g_runs.size(), 2u);
    EXPECT_EQ(g_runs[0].id, kUserToolBase - 127);
    EXPECT_EQ(g_runs[0].block, (std::vector<double>{5, 4711, 0x10, 127, 2, 1.5, 2.5}));
    EXPECT_EQ(g_runs[1].id, kUserToolBase - 126);
    EXPECT_EQ(client->ToolQueueForTesting().Count(), 0u);
}

TEST_F(ToolRequestsTest, AChangedWatchedSetRunsItsScriptAndDroppedRequestsDoNot) {
    ASSERT_TRUE(client->EnsureDataSet(3));
    ASSERT_EQ(Script(-1, {1, 0, kSetTrigger + 2}), 127);
    client->At(2)->SetFlag(true, kSetModified);
    client->Send(WM_CLIENTREQUEST, kCrToolEvent, 0);
    client->At(2)->SetFlag(false, kSetModified);
    Settle();
    ASSERT_EQ(g_runs.size(), 1u);
    // Header 5: key (set + 1), event word 513, slot, payload count; then 0, one
    // watched set, its number + 1.
    EXPECT_EQ(g_runs[0].block, (std::vector<double>{5, 3, 513, 127, 3, 0, 1, 3}));

    // Requests dropped before the loop runs them never run.
    g_runs.clear();
    const double event[] = {5, kSetTrigger + 2, 0x10, 0, 0};
    client->Send(WM_CLIENTREQUEST, kCrToolEvent, win::LPARAM(event));
    EXPECT_EQ(client->ToolQueueForTesting().Count(), 1u);
    client->Send(WM_CLIENTREQUEST, kCrToolDrop, 0);
    Settle();
    EXPECT_TRUE(g_runs.empty());
}
