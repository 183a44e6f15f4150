// The lists of the files and directories used last, kept in the settings section
// of their owner ("MRU%dFile", "MRU%dDir"), and the run of menu items that shows
// a list in a menu: numbered entries, extra items behind them ("Bereinigen",
// "&Suchen", ...) and, for the directories, a pop-up of their own.
#pragma once

#include "datafiles/dialogs/recent_commands.h"
#include "platform/qt/menu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ProfileKey;

namespace win {
class Window;
}

// One list bound to the settings: entry i is the string value named by the format
// with i; empty or missing values are absent entries. Every operation reads and
// writes the settings directly, so all lists of the same values agree.
class RecentProfile {
public:
    static constexpr int32_t kMaxEntries = 25;

    RecentProfile();
    ~RecentProfile();
    RecentProfile(const RecentProfile&) = delete;
    RecentProfile& operator=(const RecentProfile&) = delete;

    // Binds the list to a key (owned from now on) with a value-name format such as
    // "MRU%dFile"; the count value is the format without its conversion and
    // "Count". A null key only unbinds.
    void Load(std::unique_ptr<ProfileKey> key, const char* format, int32_t maxEntries,
              int32_t maxLength);
    bool IsLoaded() const { return key_ != nullptr; }

    // The slots in use: the count value when it exists (never written here), else
    // the maximum; 0 unbound.
    int32_t Count() const;
    bool GetEntry(int32_t i, std::string& out) const;
    // The slot of an entry equal to the text regardless of case, -1 when none.
    int32_t IndexOf(const char* text) const;
    // Puts the text into slot 0; an entry of the same text elsewhere is removed and
    // the last slot's entry drops out when the list is full.
    void AddEntry(const char* text);
    // Adds the directory of a path (with `cut` the file part is cut off first).
    void AddDirectoryOf(const char* path, bool cut);
    void RemoveEntry(int32_t i);
    // Removes every entry for which `missing` says it has vanished.
    void Clean(const std::function<bool(const std::string&)>& missing);
    // The entries in alphabetical order regardless of case.
    void Sort();
    // The entries, each followed by "\n", as a project keeps them.
    std::string ToText() const;
    // A list from a project: its entries (at most the maximum) go first, the
    // present entries that it does not name follow until the list is full. An
    // empty text changes nothing.
    void FromText(const std::string& text);

    const std::string& Format() const { return format_; }

private:
    std::string Read(int32_t i) const;
    void Write(int32_t i, const std::string& text);

    std::unique_ptr<ProfileKey> key_;
    std::string format_;
    std::string countName_;
    int32_t maxEntries_ = 0;
    int32_t maxLength_ = 0;
};

// The tests of Clean: a file that cannot be opened for reading, a directory
// that cannot be found.
bool FileMissing(const std::string& name);
bool DirectoryMissing(const std::string& name);

// A list and the menu run that shows it.
class RecentMenu : public RecentProfile {
public:
    // anchor: the command id next to which the run goes (negative: behind that
    // item, positive: in front of it, 0: not shown); base: the first command id.
    RecentMenu(int32_t anchor, int32_t base) { Reset(anchor, base); }
    void Reset(int32_t anchor, int32_t base);
    void AddExtraItem(const char* text);
    // The run in a pop-up of that title, with one extra item; the separator state
    // becomes the flag minus 1.
    void SetPopup(const char* title, const char* extra, int32_t separator);
    void SetAnchor(int32_t anchor, int32_t separator) {
        anchor_ = anchor;
        separator_ = separator;
    }

    // The text of item i ("&1 ..." numbered, "&a ..." from the eleventh entry of a
    // pop-up); false for an absent entry.
    bool GetItemText(int32_t i, std::string& out) const;
    int32_t ItemIndex(int32_t id) const { return id - base_; }
    int32_t Base() const { return base_; }

    // Replaces the run this menu shows: the one inserted before is removed, the
    // current entries are inserted next to the anchor.
    void UpdateMenu(win::Menu& menu);
    void RemoveItems(win::Menu& menu);
    void InsertItems(win::Menu& menu);
    // Removes the entry of a command of the run.
    void RemoveCommand(int32_t id) { RemoveEntry(ItemIndex(id)); }

private:
    int32_t anchor_ = 0;
    int32_t base_ = 0;
    int32_t lastId_ = 0;
    int32_t separator_ = 0;
    const char* popup_ = nullptr;
    const char* extra_[3] = {};
    bool inserted_ = false;
};

// Choosing an entry of a file list (command id of its run): true with an existing
// file in `out`. A vanished file is offered for a search ("Datei suchen:"), and
// removed from the list when the user says No. The extra item behind the entries
// cleans the list of vanished files.
bool PickRecentFile(win::Window* window, RecentMenu& list, int32_t id, std::string& out);
// Choosing an entry of a directory list: true with a directory to use in `out`.
// The extra items search for a folder, sort the list and clean it.
bool PickRecentDirectory(win::Window* window, RecentMenu& list, int32_t id, std::string& out);

// The program's recent lists of the window kinds (0 the client, 1 the command
// window, 2 editors, 3 optics, 4 fits, 5 plots, 6 images): a file menu (from
// kRecentFileFirst, in front of "Beenden", with "Bereinigen") and a directory
// menu (the pop-up "Ver&zeichnisse" from kRecentFolderFirst) each, one pair for
// all windows of a kind.
inline constexpr int32_t kRecentKindCount = 7;
RecentMenu& KindFileMenu(int32_t kind);
RecentMenu& KindDirMenu(int32_t kind);
// Binds a kind's lists to "MRU%dFile" (10 entries) and "MRU%dDir" (20) of its
// settings section, when not bound yet, with the directory menu's place of the
// kind; the first window of a kind that is set up does it.
void BindKindRecentLists(win::Window* owner, int32_t kind);
// A file used by a window of the kind: its name and its folder go to the front.
void AddKindRecentFile(int32_t kind, const char* name);
