// The client's side of the user tools: buttons and scripts defined by the command
// language, the events and data-set changes that queue script runs, the runs one
// after another, and the running request's block handed to its script.
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_p.h"

#include "core/arrays/arry.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace win;
using namespace shell;

namespace {

// Bounds of a block that arrives as a bare pointer: its header names its length.
constexpr double kMaxHeader = 64;
constexpr double kMaxPayload = 1 << 20;
// A script's sources as the language passes them: count, event word, sources.
constexpr int32_t kMaxSources = 64;

// The block behind the pointer, as long as its header says; empty when the header
// is not sane (a first value of 0 gives the one-value block "none").
std::vector<double> ReadBlock(const double* block) {
    const double h = block[0];
    if (h == 0) return {0};
    if (!(h >= 5 && h <= kMaxHeader) || h != double(int32_t(h))) return {};
    const double m = block[int32_t(h) - 1];
    if (!(m >= 0 && m <= kMaxPayload) || m != double(int32_t(m))) return {};
    return std::vector<double>(block, block + int32_t(h) + int32_t(m));
}

// The trigger list of a script: a filter word when an event word is given, then
// the sources.
std::vector<int32_t> TriggersOf(const int32_t* sources) {
    std::vector<int32_t> triggers;
    if (!sources) return triggers;
    const int32_t count = std::min(std::max(sources[0], 0), kMaxSources);
    if (sources[1] != 0) triggers.push_back(int32_t(kTriggerFilter | uint32_t(sources[1])));
    triggers.insert(triggers.end(), sources + 2, sources + 2 + count);
    return triggers;
}

} // namespace

void VelquoPrivate::PostToolBarState() {
    MainFrameMessage(&q, WM_SETUSERTOOLS, 0, reinterpret_cast<LPARAM>(&userTools_), kMfmPost);
}

void VelquoPrivate::ToolEvent(const double* block) {
    const auto merge = [](const UserTool& t) { return (t.flags & kToolMergeMask) != 0; };
    const auto& tools = userTools_.Tools();
    if (block) {
        const std::vector<double> b = ReadBlock(block);
        if (b.size() < 5) return;
        const auto key = int32_t(b[1]), event = int32_t(b[2]);
        for (int32_t i = userTools_.MatchEvent(0, key, event); i >= 0;
             i = userTools_.MatchEvent(i + 1, key, event)) {
            const UserTool& t = tools[std::size_t(i)];
            toolRequests_.QueueEvent(b, kUserToolBase - t.id, merge(t));
        }
    } else {
        const auto modified = [this](int32_t n) {
            const VelquoData* set = q.At(n);
            return set && (set->flags & kSetModified) != 0;
        };
        int32_t set = 0;
        for (int32_t i = userTools_.MatchChangedSet(0, modified, &set); i >= 0;
             i = userTools_.MatchChangedSet(i + 1, modified, &set)) {
            const UserTool& t = tools[std::size_t(i)];
            toolRequests_.QueueSetChange(set, kUserToolBase - t.id, merge(t));
        }
    }
    q.Post(WM_CLIENTREQUEST, kCrToolRun, 0);
}

void VelquoPrivate::RunToolRequest() {
    const ToolRunner runner = CurrentToolRunner();
    const bool more = toolRequests_.RunFirst(
        userTools_, [this, runner](const UserTool& tool, const std::vector<double>&) {
            if (runner) runner(q, tool);
        });
    if (more) q.Post(WM_CLIENTREQUEST, kCrToolRun, 0);
}

void VelquoPrivate::UserToolRequest(ClientRequest& r) {
    const int32_t value = r.Value;
    if (value >= kUserButtonCount) {
        r.Value = 0;
        return;
    }
    if (value >= 0) {
        if (r.ArgA)
            userTools_.Define(value, reinterpret_cast<const char*>(r.ArgA), {},
                              reinterpret_cast<const char*>(r.ArgB), int32_t(r.ArgC));
        else
            userTools_.Remove(value);
        r.Value = 1;
        PostToolBarState();
        return;
    }
    if (!r.ArgA) {
        if (value == -2)
            userTools_.RemoveGroup(2);
        else
            userTools_.Remove(value + 2);
        r.Value = 1;
        PostToolBarState();
        return;
    }
    int32_t slot = 0;
    if (value == -1)
        slot = userTools_.FreeScriptSlot();
    else if (value <= -3 && value + 2 >= kFirstScriptSlot)
        slot = value + 2;
    if (slot == 0) {
        r.Value = 0;
        return;
    }
    const auto* sources = reinterpret_cast<const int32_t*>(r.ArgC);
    userTools_.Define(slot, nullptr, TriggersOf(sources), reinterpret_cast<const char*>(r.ArgB),
                      int32_t(r.ArgA) & 0xFF);
    r.Value = userTools_.Find(kUserToolBase + slot) ? -slot : 0;
    PostToolBarState();
}

void VelquoPrivate::ToolBlockRequest(ClientRequest& r) {
    const std::vector<double>* block = toolRequests_.Pending();
    auto* target = reinterpret_cast<Arry*>(r.ArgA);
    if (!block || !target) return;
    const auto h = std::size_t((*block)[0]);
    const auto m = std::size_t((*block)[h - 1]);
    const std::size_t first = r.ArgB == 0 ? h : 0;
    const std::size_t n = h + m - first;
    target->Construct1D(kArryDouble, int32_t(n));
    if (n) std::memcpy(target->FirstPtr(), block->data() + first, n * sizeof(double));
    r.Value = 1;
}
