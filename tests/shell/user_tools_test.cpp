// User buttons and scripts: definitions, triggers, waiting requests and their
// project objects.
#include "shell/client/user_tools.h"

#include <gtest/gtest.h>

namespace {
// Lays out a request block: a header of five values (the 5 itself, key, event word, slot, payload
// count), then the payload. The slot stays 0 here because the caller of QueueEvent passes it
// separately.
std::vector<double> EventBlock(int32_t key, int32_t event, std::vector<double> payload) {
    std::vector<double> b{5, double(key), double(event), 0, double(payload.size())};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
} // namespace

TEST(UserTools, ButtonsKeepTheirOrderTextAndHint) {
    UserTools tools;
    // A button without a command is refused, and so is one whose slot lies beyond the bar's range,
    // such as 20.
    EXPECT_FALSE(tools.Define(3, "Ohne Befehl", {}, nullptr, 1));
    EXPECT_FALSE(tools.Define(20, "Zu weit", {}, "x=1", 1));
    ASSERT_TRUE(tools.Define(3, "Glätten", {}, "smooth(1)", 1));
    // The first line break splits the text: what stands before it labels the button, the rest
    // opens the hint. Slot 0 is defined after slot 3 yet must come first, since tools are kept in
    // slot order.
    ASSERT_TRUE(tools.Define(0, "Spektrum\nLädt das Spektrum", {}, "spek.dcm", 0));
    ASSERT_EQ(tools.ButtonCount(), 2);
    EXPECT_EQ(tools.Tools()[0].Slot(), 0);
    EXPECT_EQ(tools.Tools()[1].Slot(), 3);
    const UserTool& first = tools.Tools()[0];
    EXPECT_EQ(first.ButtonText(), "Spektrum");
    // The appended line counts buttons from 1, so slot 0 reads ToolButton 1 and slot 3 reads
    // ToolButton 4.
    EXPECT_EQ(first.ButtonHint(), "Lädt das Spektrum\nToolButton 1: spek.dcm");
    EXPECT_EQ(tools.Tools()[1].description, "Glätten\nToolButton 4: smooth(1)");
    // Defining the slot again replaces it.
    ASSERT_TRUE(tools.Define(3, "Neu", {}, "y=2", 1));
    EXPECT_EQ(tools.ButtonCount(), 2);
    // A tool's id is kUserToolBase plus its slot, so slot 3 is found as 15973.
    EXPECT_EQ(tools.Find(15973)->command, "y=2");
}

TEST(UserTools, ScriptSlotsRunOut) {
    UserTools tools;
    // Script slots are negative and handed out from -127 upwards. 0 belongs to a button, so it can
    // serve as the answer for "none free".
    EXPECT_EQ(tools.FreeScriptSlot(), -127);
    for (int32_t slot = -127; slot < 0; ++slot)
        ASSERT_TRUE(tools.Define(slot, nullptr, {101}, "x", 1));
    EXPECT_EQ(tools.FreeScriptSlot(), 0);
    tools.Remove(-5);
    EXPECT_EQ(tools.FreeScriptSlot(), -5);
    ASSERT_TRUE(tools.Define(2, "Knopf", {}, "x", 1));
    // 126 scripts and one button are present here. The group call takes the scripts and leaves the
    // button, and a second call returns false because nothing is left to remove.
    EXPECT_TRUE(tools.RemoveGroup(2));
    EXPECT_EQ(tools.Tools().size(), 1u);
    EXPECT_FALSE(tools.RemoveGroup(2));
}

TEST(UserTools, ClosedWindowsAndMovedSetsChangeTheTriggers) {
    UserTools tools;
    const int32_t filter = int32_t(kTriggerFilter | (1u << 4));
    tools.Define(-1, nullptr, {filter, 15400}, "a", 1);          // only that window
    tools.Define(-2, nullptr, {15400, kSetTrigger + 2}, "b", 1); // window and set 2
    tools.Define(-3, nullptr, {kSetTrigger + 4, kSetTrigger + 0}, "c", 1);
    // The window's key is struck from each trigger list. A filter word alone cannot keep a script
    // alive, while the script of -2 lives on through its set trigger.
    tools.DropWindow(15400);
    ASSERT_EQ(tools.Tools().size(), 2u); // the script of -1 had nothing left
    EXPECT_EQ(tools.Find(kUserToolBase - 2)->triggers, std::vector<int32_t>{kSetTrigger + 2});
    // The callback maps old set numbers to new ones: 4 becomes 1 and 0 becomes 1, so the script of
    // -3 ends with the same trigger twice. Duplicates are not folded together.
    tools.RenumberSets([](int32_t n) { return n == 4 ? 1 : n + 1; });
    EXPECT_EQ(tools.Find(kUserToolBase - 3)->triggers,
              (std::vector<int32_t>{kSetTrigger + 1, kSetTrigger + 1}));
    EXPECT_EQ(tools.Find(kUserToolBase - 2)->triggers, std::vector<int32_t>{kSetTrigger + 3});
}

TEST(UserTools, EventsFindTheirScripts) {
    UserTools tools;
    // The filter word carries the event code in its low four bits and the mask above them, the
    // same layout as an event word: 0x13 is mask 1 with code 3.
    const auto filter = [](uint32_t mask, uint32_t code) {
        return int32_t(kTriggerFilter | (mask << 4) | code);
    };
    tools.Define(-3, nullptr, {filter(0x2, 0), 15400}, "a", 1); // mask 2, any code
    tools.Define(-2, nullptr, {filter(0x1, 3), 1}, "b", 1);     // plots (kind 1), code 3
    tools.Define(-1, nullptr, {kSetTrigger + 2}, "c", 1);
    // The expected values are positions in slot order: -3 is 0, -2 is 1, -1 is 2, and -1 means no
    // match. Key 15400 with 0x10 fails because the first script wants mask 2 and the second wants
    // code 3. With 0x20 it matches, unless the search starts at 1 and so passes over that script.
    const struct {
        int32_t start, key, event, found;
    } cases[] = {
        {0, 15400, 0x20, 0}, {0, 15400, 0x10, -1}, {0, 15999, 0x13, 1},        {0, 15999, 0x12, -1},
        {0, 5200, 0x13, -1}, {1, 15400, 0x20, -1}, {0, kSetTrigger + 2, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tools.MatchEvent(c.start, c.key, c.event), c.found) << c.key << " " << c.event;
    int32_t set = 0;
    // The predicate is asked with the plain set number, but the set handed back is that number
    // plus 1, here 3 for set 2.
    EXPECT_EQ(tools.MatchChangedSet(
                  0, [](int32_t n) { return n == 2; }, &set),
              2);
    EXPECT_EQ(set, 3);
    EXPECT_EQ(tools.MatchChangedSet(
                  0, [](int32_t) { return false; }, &set),
              -1);
}

TEST(ToolRequests, MergingFollowsTheScriptsFlag) {
    ToolRequests merged;
    // With the flag true, an identical block that already waits is not queued again, though the
    // call still succeeds. A different payload makes a request of its own.
    EXPECT_TRUE(merged.QueueEvent(EventBlock(7, 0x20, {1, 2}), 3, true));
    EXPECT_TRUE(merged.QueueEvent(EventBlock(7, 0x20, {1, 2}), 3, true));
    EXPECT_EQ(merged.Count(), 1u);
    EXPECT_TRUE(merged.QueueEvent(EventBlock(7, 0x20, {1, 5}), 3, true));
    EXPECT_EQ(merged.Count(), 2u);

    ToolRequests replaced;
    // With the flag false, a newer event with the same key and event word takes the waiting one's
    // place, so only the payload 9 survives. Another key still waits separately.
    replaced.QueueEvent(EventBlock(7, 0x20, {1}), 3, false);
    replaced.QueueEvent(EventBlock(7, 0x20, {9}), 3, false);
    ASSERT_EQ(replaced.Count(), 1u);
    EXPECT_EQ(replaced.Requests()[0].block.back(), 9);
    EXPECT_EQ(replaced.Requests()[0].block[3], 3); // the slot is set when queued
    replaced.QueueEvent(EventBlock(8, 0x20, {9}), 3, false);
    EXPECT_EQ(replaced.Count(), 2u);

    // A block whose payload runs past its end is refused.
    std::vector<double> broken = EventBlock(7, 0x20, {1, 2});
    // The header now promises 40 payload values where only two follow.
    broken[4] = 40;
    EXPECT_FALSE(merged.QueueEvent(broken, 3, false));
    EXPECT_FALSE(merged.QueueEvent({9, 1}, 3, false));

    ToolRequests sets;
    sets.QueueSetChange(3, 1, true);
    sets.QueueSetChange(3, 1, true);
    sets.QueueSetChange(3, 1, false);
    EXPECT_EQ(sets.Count(), 2u);
}

TEST(ToolRequests, RunFirstHandsTheWatchedSetsToTheScript) {
    UserTools tools;
    tools.Define(-2, nullptr, {kSetTrigger + 4, 15400, kSetTrigger + 0}, "zeige()", 1);
    ToolRequests requests;
    // The key is the set number plus 1, so 5 means set 4. The slot is given without its sign: 2
    // stands for the script in slot -2.
    requests.QueueSetChange(5, 2, false);
    requests.QueueEvent(EventBlock(15400, 0x20, {1}), 2, false);
    std::vector<std::vector<double>> ran;
    int pendingSeen = 0;
    auto run = [&](const UserTool& t, const std::vector<double>& block) {
        EXPECT_EQ(t.command, "zeige()");
        ran.push_back(block);
        // The request stays at the head of the queue while its script runs, and Pending points at
        // its block for that time.
        if (requests.Pending() == &requests.Requests()[0].block) ++pendingSeen;
        // A request that arrives while the script runs waits behind it.
        EXPECT_FALSE(requests.RunFirst(tools, [](const UserTool&, const std::vector<double>&) {
            ADD_FAILURE() << "ran twice at once";
        }));
        // A failing script must not stop the queue: RunFirst catches the exception and still
        // removes the request, so the next call reaches the second one.
        throw std::runtime_error("Skriptfehler");
    };
    // The result tells whether more requests wait: true after the first run, false once the second
    // has emptied the queue.
    EXPECT_TRUE(requests.RunFirst(tools, run));
    EXPECT_FALSE(requests.RunFirst(tools, run));
    ASSERT_EQ(ran.size(), 2u);
    // Key 5, event word 513, slot 2 and four payload values: 0, the count of watched sets, then
    // sets 4 and 0 as 5 and 1. The window trigger 15400 is left out.
    EXPECT_EQ(ran[0], (std::vector<double>{5, 5, 513, 2, 4, 0, 2, 5, 1}));
    EXPECT_EQ(ran[1][1], 15400);
    EXPECT_EQ(pendingSeen, 2);
    EXPECT_EQ(requests.Pending(), nullptr);
}

TEST(UserTools, ProjectObjectsKeepTheirBytes) {
    UserTools tools;
    tools.Define(1, "Knopf", {}, "a=1", 1);
    tools.Define(-1, nullptr, {int32_t(kTriggerFilter | 0x10), kSetTrigger + 3}, "b.dcm", 2);
    const auto objects = tools.Write();
    ASSERT_EQ(objects.size(), 2u);
    // The script comes first (lower id): slot -1, flags 2, eight bytes of triggers.
    const std::vector<uint8_t> script{0, 10,   0xFF, 2, 0, 0, 0,   0,   8,   0,   0x10, 0,
                                      0, 0x80, 3,    0, 1, 0, 'b', '.', 'd', 'c', 'm',  0};
    EXPECT_EQ(objects[0], script);
    const std::string text = "Knopf\nToolButton 2: a=1";
    // Ten header bytes, the description with its closing zero, then "a=1" with its own zero, which
    // makes the last 4. Byte 2 holds the slot and byte 8 the size of the triggers, 0 for a button.
    ASSERT_EQ(objects[1].size(), 10 + text.size() + 1 + 4);
    EXPECT_EQ(objects[1][2], 1);
    EXPECT_EQ(objects[1][8], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(objects[1].data() + 10)), text);

    UserTools read;
    for (const auto& o : objects)
        EXPECT_TRUE(read.Read(o.data(), o.size()));
    ASSERT_EQ(read.Tools().size(), 2u);
    // The ToolButton line was saved as part of the description, so reading must not append it
    // again.
    EXPECT_EQ(read.Tools()[1].description, text);
    EXPECT_EQ(read.Tools()[1].command, "a=1");
    EXPECT_EQ(read.Tools()[0].triggers, tools.Tools()[0].triggers);
    EXPECT_EQ(read.Tools()[0].flags, 2);
    // Cut objects are refused.
    EXPECT_FALSE(read.Read(script.data(), 15));
    // Only the command's closing zero is missing here, and that is enough to refuse the object.
    EXPECT_FALSE(read.Read(objects[1].data(), objects[1].size() - 1));
}
