// Accelerator tables: keys that become commands before the focused control sees
// them. Tables are registered by numeric id at start-up or built at run time; a
// window's PreProcessMsg translates key messages through them.
#pragma once

#include "platform/qt/win_types.h"

#include <string>
#include <vector>

namespace win {

class Window;

// One entry. With FVIRTKEY, key is a virtual-key code and FSHIFT, FCONTROL and
// FALT must match the keys held; without it, key is a character (Windows-1252)
// matched against WM_CHAR, or with FALT against WM_SYSCHAR.
struct ACCEL {
    uint8_t fVirt = 0;
    uint16_t key = 0;
    uint16_t cmd = 0;
};

class AccelTable {
public:
    AccelTable() = default;
    explicit AccelTable(std::vector<ACCEL> entries) : entries_(std::move(entries)) {}
    const std::vector<ACCEL>& Entries() const { return entries_; }

    // The command of a key message, 0 when no entry matches. Key-down messages
    // match virtual-key entries; Shift and Ctrl are read from the key state, Alt
    // from the message (WM_SYSKEYDOWN). Character messages match character entries.
    int Lookup(const MSG& msg) const;
    // Looks the message up and sends the command to `target` as WM_COMMAND with
    // notification code 1 (accelerator); true when it did.
    bool Translate(Window& target, const MSG& msg) const;

private:
    std::vector<ACCEL> entries_;
};

// Registers an accelerator resource under its id, replacing one registered before.
void RegisterAccelTable(int id, std::vector<ACCEL> entries);
// The accelerator resource of an id, kept for the program's life; null when none.
const AccelTable* FindAccelTable(int id);

// Reads accelerator tables from the small text format and registers them; returns
// the number registered, or -1 with a message in `error` (the line) when the text
// is malformed, in which case nothing is registered. The format:
//   ACCELERATORS <id>
//     <key> <command> [VIRTKEY] [ALT] [CONTROL] [SHIFT]
//   END
// A key is a quoted character ("a"; a character entry unless VIRTKEY), a virtual
// key by name (VK_F1, VK_OEM_PLUS, ...; implies VIRTKEY) or a number.
int RegisterAccelTables(const std::string& text, std::string* error = nullptr);

} // namespace win
