// Accelerator tables: lookup of key messages and the registry by id.
#include "platform/qt/accel.h"

#include "platform/qt/keys.h"
#include "platform/base/win_constants.h"
#include "platform/qt/window.h"

#include <map>
#include <memory>

namespace win {
namespace {

std::map<int, std::unique_ptr<AccelTable>>& Registry() {
    static std::map<int, std::unique_ptr<AccelTable>> registry;
    return registry;
}

} // namespace

int AccelTable::Lookup(const MSG& msg) const {
    const bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool charMsg = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    if (!keyDown && !charMsg) return 0;
    const bool alt = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR;
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    for (const ACCEL& a : entries_) {
        if (a.fVirt & FVIRTKEY) {
            if (!keyDown || a.key != (msg.wParam & 0xFFFF)) continue;
            if (((a.fVirt & FALT) != 0) != alt || ((a.fVirt & FSHIFT) != 0) != shift ||
                ((a.fVirt & FCONTROL) != 0) != ctrl)
                continue;
            return a.cmd;
        }
        if (charMsg && a.key == (msg.wParam & 0xFF) && ((a.fVirt & FALT) != 0) == alt) return a.cmd;
    }
    return 0;
}

bool AccelTable::Translate(Window& target, const MSG& msg) const {
    const int cmd = Lookup(msg);
    if (cmd == 0) return false;
    target.Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(cmd), 1), 0);
    return true;
}

void RegisterAccelTable(int id, std::vector<ACCEL> entries) {
    // Replaced in place, so a table someone looked up stays valid.
    std::unique_ptr<AccelTable>& slot = Registry()[id];
    if (slot) *slot = AccelTable(std::move(entries));
    else slot = std::make_unique<AccelTable>(std::move(entries));
}

const AccelTable* FindAccelTable(int id) {
    auto it = Registry().find(id);
    return it == Registry().end() ? nullptr : it->second.get();
}

} // namespace win
