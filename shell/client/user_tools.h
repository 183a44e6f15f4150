// The user tools of the client: user buttons (slots 0 to 19, commands 15970 to
// 15989) and user scripts (slots -127 to -1) that the command language defines,
// the requests waiting for the scripts, and their records in project files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int32_t kUserToolBase = 15970;
inline constexpr int32_t kUserButtonCount = 20;
inline constexpr int32_t kFirstScriptSlot = -127;
// Flags of a tool: its command text holds statements (else a command file's name);
// a script's waiting requests are merged.
inline constexpr int32_t kToolStatements = 1;
inline constexpr int32_t kToolMergeMask = 2 | 4;
// A script's trigger list: an optional filter word first (bit 31; bits 4 to 11 the
// event mask, bits 0 to 3 the event code, 0 for any), then window ids, window kinds
// below 10, or data sets as 0x10000 + number.
inline constexpr uint32_t kTriggerFilter = 0x80000000u;
inline constexpr int32_t kSetTrigger = 0x10000;
// The project object of one tool.
inline constexpr int32_t kUserToolObjectType = 41;

class Velquo;

struct UserTool {
    int32_t id = 0;
    int32_t flags = 0;
    std::string description;       // buttons: label, then "\nToolButton n: " and the command
    std::vector<int32_t> triggers; // scripts
    std::string command;

    int32_t Slot() const { return id - kUserToolBase; }
    bool IsButton() const { return id >= kUserToolBase; }
    bool HasFilter() const { return !triggers.empty() && (uint32_t(triggers[0]) & kTriggerFilter); }
    // A button's text is the first line of its description, the hint the rest.
    std::string ButtonText() const;
    std::string ButtonHint() const;
};

class UserTools {
public:
    // Nothing without a command text, or for a slot outside the buttons and
    // scripts (false). A script's triggers may begin with a filter word.
    bool Define(int32_t slot, const char* description, const std::vector<int32_t>& triggers,
                const char* command, int32_t flags);
    // The lowest unused script slot from -127 up; 0 when all are in use.
    int32_t FreeScriptSlot() const;
    bool Remove(int32_t slot);
    // Bit 1 the buttons, bit 2 the scripts; true when any went.
    bool RemoveGroup(int32_t which);
    UserTool* Find(int32_t id);
    int32_t ButtonCount() const;
    const std::vector<UserTool>& Tools() const { return tools_; }
    void Clear() { tools_.clear(); }

    // A window closed: its id leaves every trigger list; a script left without a
    // trigger goes.
    void DropWindow(int32_t windowId);
    // Data sets moved: newNumber(n) is the new number of set n.
    void RenumberSets(const std::function<int32_t(int32_t)>& newNumber);
    // The index of the next script from `start` that an event with the key (a
    // window id or a data-set key) and event word matches; -1 when none.
    int32_t MatchEvent(int32_t start, int32_t key, int32_t event) const;
    // The index of the next script from `start` that watches a modified data set,
    // with the number + 1 of the first such set; -1 when none.
    int32_t MatchChangedSet(int32_t start, const std::function<bool(int32_t)>& modified,
                            int32_t* setPlusOne) const;

    // Project objects, one per tool in list order.
    std::vector<std::vector<uint8_t>> Write() const;
    // Defines the tool an object describes; false for an object of another form.
    bool Read(const uint8_t* data, std::size_t size);

private:
    std::vector<UserTool> tools_; // sorted by id
};

// A request waiting for a script: its slot as a positive number (15970 - id), a
// key, and a block of doubles: block[0] the header length h (0: no block),
// block[1] the key, block[2] the event word, block[3] the slot, block[h - 1] the
// number m of payload values that follow.
struct ToolRequest {
    int32_t slot = 0;
    int32_t key = 0;
    std::vector<double> block;
};

class ToolRequests {
public:
    // An event for a script; with `merge` only a request with a different payload
    // is added, without it a waiting request of the same key and event takes the
    // new block. False for a block that is not well formed.
    bool QueueEvent(const std::vector<double>& block, int32_t slot, bool merge);
    // A change of a watched set (number + 1) for a script.
    void QueueSetChange(int32_t setPlusOne, int32_t slot, bool merge);
    // Runs the first request's script through `run` (nothing while one runs or
    // none waits); failures of the script are ignored. True when more wait.
    bool RunFirst(const UserTools& tools,
                  const std::function<void(const UserTool&, const std::vector<double>&)>& run);
    // The block of the running request, when it has one.
    const std::vector<double>* Pending() const;
    void Clear() { requests_.clear(); }
    std::size_t Count() const { return requests_.size(); }
    const std::vector<ToolRequest>& Requests() const { return requests_; }

private:
    std::size_t FirstWaiting() const { return running_ ? 1 : 0; }

    std::vector<ToolRequest> requests_;
    bool running_ = false;
};

// How a tool's command runs: the command window installs it when it registers;
// without it tools do not run.
using ToolRunner = void (*)(Velquo& client, const UserTool& tool);
void SetToolRunner(ToolRunner runner);
ToolRunner CurrentToolRunner();

// The block of an event: well formed when its header and payload fit in it.
bool ToolBlockValid(const std::vector<double>& block);
