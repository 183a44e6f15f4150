// Accelerator tables: lookup of key messages and the registry by id.
#include "platform/qt/accel.h"

#include "platform/qt/command_route.h"
#include "platform/qt/keys.h"
#include "platform/qt/resource_text_p.h"
#include "platform/base/win_constants.h"
#include "platform/qt/window.h"

#include <map>
#include <memory>

namespace win {
namespace {

// Turns key messages into command numbers and keeps the tables that say which key means which
// command. One map, made on first use and shared by the whole program, owns the tables by id.
// RegisterAccelTables parses a text and hands its tables to RegisterAccelTable, which fills the
// map; FindAccelTable gives out plain pointers into it. A key message then goes through Translate,
// which asks Lookup for the command and sends it to the target window.
std::map<int, std::unique_ptr<AccelTable>>& AccelRegistry() {
    static std::map<int, std::unique_ptr<AccelTable>> registry;
    return registry;
}

} // namespace

// Entries are tried in table order and the first match wins, so of two entries for one key the
// later is never reached. An entry with command 0 reads as no match to the caller.
int AccelTable::Lookup(const MSG& msg) const {
    const bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool charMsg = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    if (!keyDown && !charMsg) return 0;
    const bool alt = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR;
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    for (const ACCEL& a : entries_) {
        if (a.fVirt & FVIRTKEY) {
            if (!keyDown || a.key != (msg.wParam & 0xFFFF)) continue;
            // Each modifier must agree both ways: an entry for S with only FCONTROL is passed over
            // while Shift is also held, which leaves Ctrl+Shift+S free for an entry of its own.
            if (((a.fVirt & FALT) != 0) != alt || ((a.fVirt & FSHIFT) != 0) != shift ||
                ((a.fVirt & FCONTROL) != 0) != ctrl)
                continue;
            return a.cmd;
        }
        // Shift and Ctrl are not compared here, since the character already reflects them: Shift+a
        // arrives as 'A' (65) and does not match an entry for 'a' (97).
        if (charMsg && a.key == (msg.wParam & 0xFF) && ((a.fVirt & FALT) != 0) == alt) return a.cmd;
    }
    return 0;
}

bool AccelTable::Translate(Window& target, const MSG& msg) const {
    const int cmd = Lookup(msg);
    if (cmd == 0) return false;
    // The key of a command its enabler greys is taken and does nothing, as
    // the menu item it stands for cannot be chosen.
    if (!CommandEnabled(&target, UINT(cmd))) return true;
    // The command fills the low word and the 1 the high word: command 100 is sent as 0x10064.
    target.Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(cmd), 1), 0);
    return true;
}

void RegisterAccelTable(int id, std::vector<ACCEL> entries) {
    // Replaced in place, so a table someone looked up stays valid.
    std::unique_ptr<AccelTable>& slot = AccelRegistry()[id];
    // Assigning into the existing object keeps its address, but iterators into its old entries do
    // not survive.
    if (slot)
        *slot = AccelTable(std::move(entries));
    else
        slot = std::make_unique<AccelTable>(std::move(entries));
}

// Uses find, as operator[] would add an empty slot for an unknown id.
const AccelTable* FindAccelTable(int id) {
    auto it = AccelRegistry().find(id);
    return it == AccelRegistry().end() ? nullptr : it->second.get();
}

namespace {

const std::map<std::string, uint16_t>& VirtualKeyNames() {
    static const std::map<std::string, uint16_t> names = {
        {"VK_BACK", VK_BACK},
        {"VK_TAB", VK_TAB},
        {"VK_RETURN", VK_RETURN},
        {"VK_ESCAPE", VK_ESCAPE},
        {"VK_SPACE", VK_SPACE},
        {"VK_PRIOR", VK_PRIOR},
        {"VK_NEXT", VK_NEXT},
        {"VK_END", VK_END},
        {"VK_HOME", VK_HOME},
        {"VK_LEFT", VK_LEFT},
        {"VK_UP", VK_UP},
        {"VK_RIGHT", VK_RIGHT},
        {"VK_DOWN", VK_DOWN},
        {"VK_INSERT", VK_INSERT},
        {"VK_DELETE", VK_DELETE},
        {"VK_MULTIPLY", VK_MULTIPLY},
        {"VK_ADD", VK_ADD},
        {"VK_SUBTRACT", VK_SUBTRACT},
        {"VK_DECIMAL", VK_DECIMAL},
        {"VK_DIVIDE", VK_DIVIDE},
        {"VK_OEM_PLUS", VK_OEM_PLUS},
        {"VK_OEM_COMMA", VK_OEM_COMMA},
        {"VK_OEM_MINUS", VK_OEM_MINUS},
        {"VK_OEM_PERIOD", VK_OEM_PERIOD},
    };
    return names;
}

// VK_F1 to VK_F24 and VK_NUMPAD0 to VK_NUMPAD9 by their numbers.
bool NumberedKey(const std::string& word, uint16_t& key) {
    long long n = 0;
    // The range is checked before the number is narrowed, and key is written only on success:
    // VK_F5 gives VK_F1 + 4, while VK_F25 is refused.
    if (word.rfind("VK_F", 0) == 0 && resource_text::ParseNumber(word.substr(4), n) && n >= 1 &&
        n <= 24) {
        key = static_cast<uint16_t>(VK_F1 + n - 1);
        return true;
    }
    if (word.rfind("VK_NUMPAD", 0) == 0 && resource_text::ParseNumber(word.substr(9), n) &&
        n >= 0 && n <= 9) {
        key = static_cast<uint16_t>(VK_NUMPAD0 + n);
        return true;
    }
    return false;
}

} // namespace

// Works in two passes: tables collect in a local list, and the registry is touched only once the
// whole text has been read without an error.
int RegisterAccelTables(const std::string& text, std::string* error) {
    using resource_text::ParseNumber;
    std::vector<std::pair<int, std::vector<ACCEL>>> parsed;
    bool open = false;
    resource_text::LineReader lines(text, error);
    std::vector<std::string> w;
    std::vector<bool> q;
    while (lines.Next(w, q)) {
        long long number = 0;
        // A keyword counts only unquoted.
        if (!q[0] && w[0] == "ACCELERATORS") {
            if (open) return lines.Fail("ACCELERATORS inside ACCELERATORS");
            if (w.size() != 2 || !ParseNumber(w[1], number))
                return lines.Fail("ACCELERATORS needs an id");
            parsed.emplace_back(static_cast<int>(number), std::vector<ACCEL>{});
            open = true;
        } else if (!q[0] && w[0] == "END") {
            if (!open) return lines.Fail("END without ACCELERATORS");
            open = false;
        } else if (!open) {
            return lines.Fail("entry outside ACCELERATORS");
        } else {
            if (w.size() < 2) return lines.Fail("an entry needs a key and a command");
            ACCEL entry;
            if (q[0]) {
                if (w[0].size() != 1) return lines.Fail("a quoted key is one character");
                // The cast through unsigned char keeps bytes above 127 positive: 0xE4 becomes 228,
                // not 0xFFE4.
                entry.key = static_cast<unsigned char>(w[0][0]);
            } else if (auto it = VirtualKeyNames().find(w[0]); it != VirtualKeyNames().end()) {
                entry.key = it->second;
                entry.fVirt |= FVIRTKEY;
            } else if (NumberedKey(w[0], entry.key)) {
                entry.fVirt |= FVIRTKEY;
            } else if (ParseNumber(w[0], number) && number >= 0 && number <= 0xFFFF) {
                // A bare number does not imply FVIRTKEY: 65 alone is the character 'A', and needs
                // the VIRTKEY word to mean the key.
                entry.key = static_cast<uint16_t>(number);
            } else {
                return lines.Fail("unknown key");
            }
            if (q[1] || !ParseNumber(w[1], number) || number < 0 || number > 0xFFFF)
                return lines.Fail("an entry needs a command number");
            entry.cmd = static_cast<uint16_t>(number);
            for (std::size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "VIRTKEY")
                    entry.fVirt |= FVIRTKEY;
                else if (w[i] == "ALT")
                    entry.fVirt |= FALT;
                else if (w[i] == "CONTROL")
                    entry.fVirt |= FCONTROL;
                else if (w[i] == "SHIFT")
                    entry.fVirt |= FSHIFT;
                else
                    return lines.Fail("unknown entry flag");
            }
            // A quoted letter as a virtual key is its upper-case key code.
            if ((entry.fVirt & FVIRTKEY) && q[0] && entry.key >= 'a' && entry.key <= 'z')
                entry.key = static_cast<uint16_t>(entry.key - 'a' + 'A');
            // The list has a last table here, because open is set only after one was added.
            parsed.back().second.push_back(entry);
        }
    }
    // The loop also ends when the reader fails, so this is asked before the check for a missing
    // END.
    if (lines.Failed()) return -1;
    if (open) return lines.Fail("ACCELERATORS without END");
    for (auto& [id, entries] : parsed)
        RegisterAccelTable(id, std::move(entries));
    // Counts tables read: an id given twice counts as two, though the later table replaces the
    // earlier.
    return static_cast<int>(parsed.size());
}

} // namespace win
