// User buttons and scripts, their waiting requests and their project objects.
#include "shell/client/user_tools.h"

#include "shell/docwin/dmdi_child.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Slots from 0 up to kUserButtonCount - 1 are buttons, slots from kFirstScriptSlot up to -1 are
// scripts. Define and Read both rely on this check before a slot becomes an id.
bool ValidSlot(int32_t slot) {
    return (slot >= 0 && slot < kUserButtonCount) || (slot >= kFirstScriptSlot && slot < 0);
}

// Only the triggers after an optional filter word.
std::size_t FirstTrigger(const UserTool& t) {
    return t.HasFilter() ? 1 : 0;
}

// The filter holds a mask in bits 4 to 11 and a code in bits 0 to 3. An event passes when the
// masks share a bit and the filter's code is 0 or equal. For event 0x201 (mask 0x20, code 1),
// filter bits 0x201 and 0x200 accept it, 0x202 does not. A filter with an empty mask accepts
// nothing.
bool FilterAccepts(const UserTool& t, int32_t event) {
    if (!t.HasFilter()) return true;
    const auto filter = uint32_t(t.triggers[0]);
    const uint32_t mask = (filter >> 4) & 0xFF, code = filter & 0xF;
    const uint32_t eventMask = (uint32_t(event) >> 4) & 0xFF, eventCode = uint32_t(event) & 0xF;
    return (mask & eventMask) != 0 && (code == 0 || code == eventCode);
}

// Stored low byte first whatever the machine's byte order, so 513 gives 1, 2, 0, 0. The caller
// must have sized the vector to hold all four bytes.
void PutInt32(std::vector<uint8_t>& out, std::size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

int32_t GetInt32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

// A text that ends with its NUL inside [p, end); its length, or -1 without one.
int64_t TextLength(const uint8_t* p, const uint8_t* end) {
    const void* nul = std::memchr(p, 0, std::size_t(end - p));
    return nul ? static_cast<const uint8_t*>(nul) - p : -1;
}

} // namespace

std::string UserTool::ButtonText() const {
    return description.substr(0, description.find('\n'));
}

std::string UserTool::ButtonHint() const {
    const std::size_t nl = description.find('\n');
    return nl == std::string::npos ? std::string() : description.substr(nl + 1);
}

// Creates the tool or redefines it in place. Inserting may move the others, so a pointer from Find
// must not be kept across this call. A null command or a slot out of range changes nothing.
bool UserTools::Define(int32_t slot, const char* description, const std::vector<int32_t>& triggers,
                       const char* command, int32_t flags) {
    if (!command || !ValidSlot(slot)) return false;
    const int32_t id = kUserToolBase + slot;
    // The list stays sorted by id, which puts scripts, with their negative slots, before the
    // buttons and makes this binary search valid.
    auto at = std::lower_bound(tools_.begin(), tools_.end(), id,
                               [](const UserTool& t, int32_t v) { return t.id < v; });
    if (at == tools_.end() || at->id != id) {
        UserTool fresh;
        fresh.id = id;
        at = tools_.insert(at, std::move(fresh));
    }
    UserTool& t = *at;
    t.description.clear();
    t.triggers.clear();
    if (slot >= 0) {
        // The line break separates what ButtonText and ButtonHint return: "Plot" with command
        // "run" in slot 0 becomes "Plot", then "ToolButton 1: run" as the hint. A line break
        // inside the given description moves the cut there.
        char number[32];
        std::snprintf(number, sizeof number, "\nToolButton %d: ", int(slot + 1));
        t.description = std::string(description ? description : "") + number + command;
    } else {
        t.triggers = triggers;
    }
    t.command = command;
    t.flags = flags;
    return true;
}

int32_t UserTools::FreeScriptSlot() const {
    for (int32_t slot = kFirstScriptSlot; slot < 0; ++slot) {
        const int32_t id = kUserToolBase + slot;
        if (std::none_of(tools_.begin(), tools_.end(),
                         [&](const UserTool& t) { return t.id == id; }))
            return slot;
    }
    // 0 can mean "none free" because it is a button slot, never a script slot.
    return 0;
}

bool UserTools::Remove(int32_t slot) {
    const auto before = tools_.size();
    std::erase_if(tools_, [&](const UserTool& t) { return t.Slot() == slot; });
    return tools_.size() != before;
}

// Bit 0 of the argument selects the buttons and bit 1 the scripts, so 2 removes the scripts and 3
// removes both.
bool UserTools::RemoveGroup(int32_t which) {
    const auto before = tools_.size();
    std::erase_if(tools_, [&](const UserTool& t) {
        return t.IsButton() ? (which & 1) != 0 : (which & 2) != 0;
    });
    return tools_.size() != before;
}

UserTool* UserTools::Find(int32_t id) {
    for (UserTool& t : tools_)
        if (t.id == id) return &t;
    return nullptr;
}

int32_t UserTools::ButtonCount() const {
    return int32_t(std::count_if(tools_.begin(), tools_.end(),
                                 [](const UserTool& t) { return t.IsButton(); }));
}

void UserTools::DropWindow(int32_t windowId) {
    for (UserTool& t : tools_) {
        if (t.IsButton()) continue;
        // The search starts behind the filter word, which could otherwise be mistaken for a window
        // id of the same value.
        const std::size_t first = FirstTrigger(t);
        t.triggers.erase(
            std::remove(t.triggers.begin() + std::ptrdiff_t(first), t.triggers.end(), windowId),
            t.triggers.end());
    }
    // A script with no trigger left can no longer be matched, so it goes too; one that has only
    // its filter word counts as having none.
    std::erase_if(tools_, [](const UserTool& t) {
        return !t.IsButton() && t.triggers.size() <= FirstTrigger(t);
    });
}

// The callback gets and returns set numbers counted from 0, without the kSetTrigger offset. Window
// triggers and the filter word stay as they are.
void UserTools::RenumberSets(const std::function<int32_t(int32_t)>& newNumber) {
    for (UserTool& t : tools_)
        for (std::size_t i = FirstTrigger(t); i < t.triggers.size(); ++i)
            if (t.triggers[i] >= kSetTrigger)
                t.triggers[i] = kSetTrigger + newNumber(t.triggers[i] - kSetTrigger);
}

// Returns an index into the list, not an id; the caller resumes at index + 1. A script is thus
// reported once per pass, even when several of its triggers match.
int32_t UserTools::MatchEvent(int32_t start, int32_t key, int32_t event) const {
    for (int32_t i = std::max(start, 0); i < int32_t(tools_.size()); ++i) {
        const UserTool& t = tools_[std::size_t(i)];
        if (t.IsButton() || !FilterAccepts(t, event)) continue;
        for (std::size_t k = FirstTrigger(t); k < t.triggers.size(); ++k) {
            const int32_t trigger = t.triggers[k];
            // A trigger from 0 to 9 stands for a window kind and matches each key of that kind;
            // other values must equal the key itself.
            if (trigger == key ||
                (trigger >= 0 && trigger < 10 && ProjectWindowKind(key) == trigger))
                return i;
        }
    }
    return -1;
}

int32_t UserTools::MatchChangedSet(int32_t start, const std::function<bool(int32_t)>& modified,
                                   int32_t* setPlusOne) const {
    for (int32_t i = std::max(start, 0); i < int32_t(tools_.size()); ++i) {
        const UserTool& t = tools_[std::size_t(i)];
        if (t.IsButton()) continue;
        for (std::size_t k = FirstTrigger(t); k < t.triggers.size(); ++k)
            if (t.triggers[k] >= kSetTrigger && modified(t.triggers[k] - kSetTrigger)) {
                // Counted from 1, so set 0 is reported as 1. Only the first modified set in
                // trigger order is reported; without a match the output is left untouched.
                if (setPlusOne) *setPlusOne = t.triggers[k] - kSetTrigger + 1;
                return i;
            }
    }
    return -1;
}

std::vector<std::vector<uint8_t>> UserTools::Write() const {
    std::vector<std::vector<uint8_t>> objects;
    for (const UserTool& t : tools_) {
        // A ten-byte header: byte 1 its own length, byte 2 the slot as a signed byte, byte 3 the
        // low eight bits of the flags, bytes 8 and 9 the trigger length in bytes. Two triggers
        // give length 8, so the command starts at byte 18.
        std::vector<uint8_t> o(10, 0);
        o[1] = 10;
        o[2] = uint8_t(int8_t(t.Slot()));
        o[3] = uint8_t(t.flags);
        if (t.IsButton()) {
            // The length field stays 0 for a button, which tells Read that a NUL-terminated
            // description follows the header.
            o.insert(o.end(), t.description.begin(), t.description.end());
            o.push_back(0);
        } else {
            const std::size_t length = t.triggers.size() * 4;
            o[8] = uint8_t(length);
            o[9] = uint8_t(length >> 8);
            o.resize(10 + length);
            for (std::size_t i = 0; i < t.triggers.size(); ++i)
                PutInt32(o, 10 + 4 * i, t.triggers[i]);
        }
        o.insert(o.end(), t.command.begin(), t.command.end());
        o.push_back(0);
        objects.push_back(std::move(o));
    }
    return objects;
}

// Each check on the bytes comes before Define, so a rejected object leaves the tools unchanged.
bool UserTools::Read(const uint8_t* data, std::size_t size) {
    if (!data || size < 10 || data[0] != 0 || data[1] == 0 || data[4] != 0) return false;
    const int32_t slot = int8_t(data[2]);
    if (!ValidSlot(slot)) return false;
    const uint8_t* end = data + size;
    // The start is taken from the stored header length, capped at the object's size so that the
    // pointer cannot pass the end.
    const uint8_t* p = data + std::min<std::size_t>(data[1], size);
    const std::size_t length = std::size_t(data[8]) | std::size_t(data[9]) << 8;
    std::string description;
    std::vector<int32_t> triggers;
    if (length == 0) {
        const int64_t n = TextLength(p, end);
        if (n < 0) return false;
        description.assign(reinterpret_cast<const char*>(p), std::size_t(n));
        p += n + 1;
    } else {
        if (length > std::size_t(end - p) || length % 4 != 0) return false;
        if (slot >= 0) {
            // With a length given, a button's description fills a field of that size; the second
            // assignment cuts it at its first NUL.
            description.assign(reinterpret_cast<const char*>(p), length);
            description = description.c_str();
        } else {
            for (std::size_t i = 0; i < length; i += 4)
                triggers.push_back(GetInt32(p + i));
        }
        p += length;
    }
    const int64_t n = p < end ? TextLength(p, end) : -1;
    if (n < 0) return false;
    const std::string command(reinterpret_cast<const char*>(p), std::size_t(n));
    // The description is taken as stored, not built again.
    if (!Define(slot, "", triggers, command.c_str(), data[3])) return false;
    // Write stores the full text including the hint line, while Define has just built a hint from
    // an empty description; the stored text replaces it.
    if (slot >= 0) Find(kUserToolBase + slot)->description = description;
    return true;
}

// ---------------------------------------------------------------------------
// Requests.

namespace {
ToolRunner g_toolRunner = nullptr;
} // namespace

// With no runner set, RunToolRequest still takes requests off the queue, but no script runs.
void SetToolRunner(ToolRunner runner) {
    g_toolRunner = runner;
}

ToolRunner CurrentToolRunner() {
    return g_toolRunner;
}

// The first value is the header length h, and the header's last value is the payload length m: h =
// 5 and m = 3 need at least 8 values. The size test comes before the header is indexed, and the
// negated comparison also rejects NaN.
bool ToolBlockValid(const std::vector<double>& block) {
    if (block.empty()) return false;
    const double h = block[0];
    if (h == 0) return true;
    if (!(h >= 5) || h > double(block.size())) return false;
    const double m = block[std::size_t(h) - 1];
    return m >= 0 && h + m <= double(block.size());
}

namespace {

// Needs a block that passed ToolBlockValid and does not start with 0, since h - 1 is used as an
// index unchecked.
std::vector<double> Payload(const std::vector<double>& block) {
    const auto h = std::size_t(block[0]);
    const auto m = std::size_t(block[h - 1]);
    return {block.begin() + std::ptrdiff_t(h), block.begin() + std::ptrdiff_t(h + m)};
}

} // namespace

bool ToolRequests::QueueEvent(const std::vector<double>& block, int32_t slot, bool merge) {
    if (!ToolBlockValid(block) || block[0] == 0) return false;
    for (std::size_t i = FirstWaiting(); i < requests_.size(); ++i) {
        ToolRequest& r = requests_[i];
        if (r.slot != slot || r.block.empty() || r.block[0] == 0) continue;
        if (r.block[1] != block[1] || r.block[2] != block[2]) continue;
        // Without merge, a waiting request for the same script, key and event takes the newest
        // block and keeps its place in the queue. With merge, only an identical payload is
        // dropped; a different one gets its own request.
        if (!merge) {
            r.block = block;
            r.block[3] = slot;
            return true;
        }
        if (Payload(r.block) == Payload(block)) return true;
    }
    ToolRequest r{slot, int32_t(block[1]), block};
    // The fourth value names the script the block is for, as the slot with its sign reversed.
    r.block[3] = slot;
    requests_.push_back(std::move(r));
    return true;
}

void ToolRequests::QueueSetChange(int32_t setPlusOne, int32_t slot, bool merge) {
    if (merge)
        for (std::size_t i = FirstWaiting(); i < requests_.size(); ++i)
            if (requests_[i].slot == slot && requests_[i].block.empty() &&
                requests_[i].key == setPlusOne)
                return;
    // The empty block marks a set change; RunFirst fills it in when the request's turn comes.
    requests_.push_back({slot, setPlusOne, {}});
}

// Handles one request and returns true while others wait, upon which the caller posts the next
// run. A call from inside a running script returns false and changes nothing.
bool ToolRequests::RunFirst(
    const UserTools& tools,
    const std::function<void(const UserTool&, const std::vector<double>&)>& run) {
    if (running_ || requests_.empty()) return false;
    ToolRequest& first = requests_.front();
    const UserTool* script = nullptr;
    // The script is looked up only now, so a request whose script was removed while it waited is
    // dropped without a run.
    for (const UserTool& t : tools.Tools())
        if (t.id == kUserToolBase - first.slot) script = &t;
    if (script && first.block.empty()) {
        // A watched set changed: the block names the script's watched sets.
        std::vector<int32_t> sets;
        for (std::size_t k = FirstTrigger(*script); k < script->triggers.size(); ++k)
            if (script->triggers[k] >= kSetTrigger)
                sets.push_back(script->triggers[k] - kSetTrigger + 1);
        // The payload is a 0, the count and the set numbers from 1, at least three values.
        // Watching sets 1 and 4 when set 4 changed gives 5, 4, 513, slot, 4 and then 0, 2, 1, 4.
        // Only a script without watched sets needs the zero padding.
        const std::size_t m = std::max<std::size_t>(sets.size() + 2, 3);
        first.block = {5, double(first.key),  513, double(first.slot), double(m),
                       0, double(sets.size())};
        for (int32_t s : sets)
            first.block.push_back(s);
        first.block.resize(5 + m, 0);
    }
    if (script && !first.block.empty() && first.block[0] != 0) {
        running_ = true;
        try {
            run(*script, first.block);
        } catch (...) {
            // A script's failure has been reported by the command window; the
            // requests behind it still run.
        }
        running_ = false;
    }
    // Removed only after the run, because Pending hands out the front request's block while the
    // script is running.
    requests_.erase(requests_.begin());
    return !requests_.empty();
}

// The pointer leads into the queue and is meant for use during the run only; outside a run the
// result is null.
const std::vector<double>* ToolRequests::Pending() const {
    if (!running_ || requests_.empty()) return nullptr;
    const ToolRequest& r = requests_.front();
    return !r.block.empty() && r.block[0] != 0 ? &r.block : nullptr;
}
