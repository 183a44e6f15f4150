/*
 * Keeps lists of recently used files and directories in the settings and shows them as menu items.
 * RecentProfile stores each entry under a numbered name, newest first, and reads the settings
 * afresh on every access, so it holds no copy of the list. RecentMenu puts the entries and up to
 * three extra commands next to an anchor item, numbering them by slot. The PickRecent functions
 * turn such a command back into a slot, check that the target exists and offer help when it does
 * not. One pair of lists per window kind is shared by all its windows, and must be bound to the
 * settings before it stores anything.
 */
#include "datafiles/dialogs/recent_files.h"

#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/import_files.h"
#include "datafiles/file_handles.h"
#include "platform/files/native_path.h"
#include "platform/qt/win_types.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"
#include "datafiles/path_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Compares byte by byte and needs equal lengths first, so a name never matches a mere beginning of
// another.
bool SameNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    // The cast matters: tolower is undefined for negative values, which plain char can give for
    // bytes above 127.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Names that differ only in case count as equal here, and the stable sort then keeps their order.
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The format with its first "%d" kept and any other "%" sequence dropped ("%d"
// appended when there was none), and the count name: every "%" sequence dropped,
// then "Count".
void SplitFormat(const char* format, std::string& entry, std::string& count) {
    // Traced for "MRU%dDir": the entry format stays "MRU%dDir" and the count name becomes
    // "MRUDirCount". Both strings are appended to, so the caller passes them empty.
    bool haveD = false;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            entry += *p;
            count += *p;
            continue;
        }
        const char* q = p + 1;
        // Skips flags and width up to the letter, so "%5d" is kept as a plain "%d". A second "%"
        // also ends the sequence, which drops "%%" as a whole.
        while (*q && !std::isalpha(static_cast<unsigned char>(*q)) && *q != '%')
            ++q;
        // A sequence that the string's end cuts off is dropped.
        if (!*q) break;
        if (*q == 'd' && !haveD) {
            entry += "%d";
            haveD = true;
        }
        p = q;
    }
    if (!haveD) entry += "%d";
    count += "Count";
}

} // namespace

RecentProfile::RecentProfile() = default;
RecentProfile::~RecentProfile() = default;

// Takes over the key. Without a key or format the list stays unloaded: Count gives 0, Read gives
// empty text and writes do nothing. An earlier binding is dropped in either case.
void RecentProfile::Load(std::unique_ptr<ProfileKey> key, const char* format, int32_t maxEntries,
                         int32_t maxLength) {
    key_.reset();
    format_.clear();
    countName_.clear();
    if (!key || !format) return;
    key_ = std::move(key);
    SplitFormat(format, format_, countName_);
    maxEntries_ = std::clamp(maxEntries, 0, kMaxEntries);
    maxLength_ = std::max<int32_t>(maxLength, 1);
}

// This is the number of slots to look at, not of filled entries, so callers must expect empty
// ones. A count stored in the settings overrides maxEntries_, limited to kMaxEntries.
int32_t RecentProfile::Count() const {
    if (!key_) return 0;
    uint32_t count = 0;
    if (key_->QueryDword(countName_, count))
        return int32_t(std::min<uint32_t>(count, uint32_t(kMaxEntries)));
    return maxEntries_;
}

// A missing value and an empty one look the same to callers: both mean a free slot. The length
// limit counts bytes.
std::string RecentProfile::Read(int32_t i) const {
    if (!key_ || i < 0) return {};
    std::string text;
    if (!key_->QueryString(ProfileKey::NumberedName(format_.c_str(), i), text)) return {};
    if (int32_t(text.size()) > maxLength_) text.resize(size_t(maxLength_));
    return text;
}

void RecentProfile::Write(int32_t i, const std::string& text) {
    if (key_) key_->SetValue(ProfileKey::NumberedName(format_.c_str(), i), text);
}

bool RecentProfile::GetEntry(int32_t i, std::string& out) const {
    out = Read(i);
    return !out.empty();
}

// Empty slots are passed over; -1 means that the text is not in the list.
int32_t RecentProfile::IndexOf(const char* text) const {
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) {
        const std::string entry = Read(i);
        if (!entry.empty() && SameNoCase(entry, text)) return i;
    }
    return -1;
}

// Moves the text to the front. Adding C to A, B, C first closes the gap to A, B and then shifts to
// C, A, B.
void RecentProfile::AddEntry(const char* text) {
    if (!key_ || !text || !*text) return;
    // Searches again after each removal, so that several spellings of the same name all go. An
    // entry already in front ends the call and keeps its stored spelling.
    for (int32_t at = IndexOf(text); at != -1; at = IndexOf(text)) {
        if (at == 0) return;
        RemoveEntry(at);
    }
    const int32_t c = Count();
    if (c <= 0) return;
    // With all 10 of 10 slots in use, n is 9: the loop ends at the last slot and the oldest entry
    // drops out.
    const int32_t n = c < maxEntries_ ? c : std::max(maxEntries_ - 1, 0);
    std::string carry = std::string(text).substr(0, size_t(maxLength_));
    // Each slot takes the text carried from the one before and hands on its own; the old text must
    // be read before the slot is overwritten. The first empty slot absorbs the shift, and the
    // slots behind it stay untouched.
    for (int32_t i = 0; i <= n; ++i) {
        const std::string old = Read(i);
        Write(i, carry);
        if (old.empty()) break;
        carry = old;
    }
}

// With cut, path names a file and its last part is removed; otherwise it is a directory already.
// "C:\data\a.txt" gives "C:\data", while "C:\a.txt" keeps the separator and gives "C:\".
void RecentProfile::AddDirectoryOf(const char* path, bool cut) {
    if (!path) return;
    std::string dir = path;
    if (cut) {
        const size_t slash = dir.find_last_of("/\\");
        // A name without any separator has no directory; the empty text passes through the steps
        // below and AddEntry ignores it.
        dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    }
    // A trailing separator goes, except behind a drive's colon and for the root.
    if (dir.size() > 1 && IsPathSeparator(dir.back()) && dir[dir.size() - 2] != ':') dir.pop_back();
    if (dir == "\\") return;
    // A bare drive gets its separator, so "C:" and "C:\" end up as one entry.
    if (!dir.empty() && dir.back() == ':') dir += '\\';
    AddEntry(dir.c_str());
}

// Moves the later entries up by one and empties the last slot. An index at or beyond the count
// changes nothing.
void RecentProfile::RemoveEntry(int32_t i) {
    const int32_t c = Count();
    if (i < 0) return;
    for (int32_t j = i; j < c; ++j)
        Write(j, j + 1 < c ? Read(j + 1) : std::string());
}

// The predicate sees only filled entries. The number of slots is read once, which holds because
// RemoveEntry shifts texts and leaves the count alone.
void RecentProfile::Clean(const std::function<bool(const std::string&)>& missing) {
    const int32_t c = Count();
    for (int32_t i = 0; i < c;) {
        const std::string entry = Read(i);
        if (!entry.empty() && missing(entry))
            RemoveEntry(i); // the next entry moved into this slot is tested next
        else
            ++i;
    }
}

// Sorting also closes gaps: the filled entries come first and the remaining slots are emptied.
// With fewer than two entries nothing is written.
void RecentProfile::Sort() {
    const int32_t c = Count();
    std::vector<std::string> entries;
    for (int32_t i = 0; i < c; ++i)
        if (std::string e = Read(i); !e.empty()) entries.push_back(std::move(e));
    if (entries.size() < 2) return;
    std::stable_sort(entries.begin(), entries.end(), LessNoCase);
    for (int32_t i = 0; i < c; ++i)
        Write(i, size_t(i) < entries.size() ? entries[size_t(i)] : std::string());
}

// One entry per line with a line feed behind each, the form that FromText reads.
std::string RecentProfile::ToText() const {
    std::string text;
    const int32_t c = Count();
    for (int32_t i = 0; i < c; ++i)
        if (const std::string e = Read(i); !e.empty()) {
            text += e;
            text += '\n';
        }
    return text;
}

// Puts the lines of the text in front, in their order. With room for 4, the text A, B and the
// stored entries b, C, D give A, B, C, D.
void RecentProfile::FromText(const std::string& text) {
    if (!key_) return;
    std::vector<std::string> entries;
    for (size_t start = 0; start < text.size() && int32_t(entries.size()) < maxEntries_;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start)
            entries.push_back(text.substr(start, std::min(end - start, size_t(maxLength_))));
        start = end + 1;
    }
    // A text without entries leaves the stored list as it is, rather than emptying it.
    if (entries.empty()) return;
    // The entries of the settings that the text does not name stay behind it.
    const int32_t c = Count();
    // The text has precedence: stored entries only fill the room that its lines leave, and those
    // named in it, whatever their case, are not repeated.
    for (int32_t i = 0; i < c && int32_t(entries.size()) < maxEntries_; ++i) {
        const std::string e = Read(i);
        if (e.empty()) continue;
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const std::string& known) { return SameNoCase(known, e.c_str()); }))
            entries.push_back(e);
    }
    // Runs over the old slots too, so that a shorter new list leaves no old entries behind its
    // end.
    const int32_t filled = std::max(c, int32_t(entries.size()));
    for (int32_t i = 0; i < filled; ++i)
        Write(i, size_t(i) < entries.size() ? entries[size_t(i)] : std::string());
}

bool FileMissing(const std::string& name) {
    return !FileExists(name.c_str());
}

// The separator at the end is taken off before the lookup, except from a name of one character
// such as the root. An empty name counts as missing, and so does a file of that name.
bool DirectoryMissing(const std::string& name) {
    std::string dir = name;
    if (dir.size() > 1 && IsPathSeparator(dir.back())) dir.pop_back();
    if (dir.empty()) return true;
    const win::FileStat stat = win::StatFile(dir);
    return !stat.exists || !stat.isDirectory;
}

// A positive anchor puts the items in front of the menu item with that id, a negative one behind
// it, and 0 keeps the list out of menus. It also forgets the pop-up and the extra commands.
void RecentMenu::Reset(int32_t anchor, int32_t base) {
    anchor_ = anchor;
    base_ = base;
    lastId_ = base;
    separator_ = 0;
    popup_ = nullptr;
    extra_[0] = extra_[1] = extra_[2] = nullptr;
}

// Only the pointer is kept, so the text must outlive the list, as a string literal does. A fourth
// text finds no free slot and is dropped.
void RecentMenu::AddExtraItem(const char* text) {
    for (const char*& slot : extra_)
        if (!slot) {
            slot = text;
            return;
        }
}

// Overwrites the extra commands, so AddExtraItem has to come after it.
void RecentMenu::SetPopup(const char* title, const char* extra, int32_t separator) {
    extra_[0] = extra;
    extra_[1] = extra_[2] = nullptr;
    popup_ = title;
    // Three states: -1 for no separator, 0 for one that is wanted but not in the menu, 1 for one
    // that InsertItems has put there.
    separator_ = separator - 1;
}

bool RecentMenu::GetItemText(int32_t i, std::string& out) const {
    std::string entry;
    if (!GetEntry(i, entry)) {
        out.clear();
        return false;
    }
    // From the eleventh entry on, a pop-up uses letters: slot 10 gets "&a" and slot 35 "&z". Later
    // slots fall back to numbers.
    if (popup_ && i >= 10 && i < 36) {
        out = std::string("&") + char('a' + (i - 10)) + " " + entry;
        return true;
    }
    // The mnemonic goes in front of the last digit: &1 ... 1&0.
    std::string number = std::to_string(i + 1);
    // Slot 0 gives "&1" and slot 9 "1&0".
    number.insert(number.size() - 1, "&");
    out = number + "  " + entry;
    return true;
}

namespace {

// The position of the item with the id in a list of items (searched from the
// back), -1 when none.
int FindPosition(const std::vector<win::MenuItem>& items, int id) {
    // Pop-ups are passed over even if their id matches; FindHolder goes into them instead.
    for (int i = int(items.size()) - 1; i >= 0; --i)
        if (items[size_t(i)].id == id && !items[size_t(i)].IsPopup()) return i;
    return -1;
}

// The item list that holds the id anywhere in the tree, with its position.
std::vector<win::MenuItem>* FindHolder(std::vector<win::MenuItem>& items, int id, int& position) {
    // The current level is searched before its pop-ups. The returned pointer refers into the
    // menu's own tree and holds only until the lists around it change.
    position = FindPosition(items, id);
    if (position >= 0) return &items;
    for (win::MenuItem& item : items)
        if (item.IsPopup())
            if (auto* found = FindHolder(item.items, id, position)) return found;
    return nullptr;
}

} // namespace

// Builds the whole run first and inserts it in one step, so a list without anything to show leaves
// the menu unchanged. RemoveItems must come first if the items are already there, as UpdateMenu
// sees to.
void RecentMenu::InsertItems(win::Menu& menu) {
    if (anchor_ == 0) return;
    int position = 0;
    std::vector<win::MenuItem>* holder = FindHolder(menu.Items(), std::abs(anchor_), position);
    if (!holder) return;
    if (anchor_ < 0) ++position;
    const int32_t c = Count();
    std::vector<win::MenuItem> run;
    // The extra commands follow the last slot. With 10 slots from 15900 the files take up to 15909
    // and "Bereinigen" gets 15910.
    for (int32_t j = 0; c > 0 && j < c + 3; ++j) {
        std::string text;
        if (j < c) {
            if (!GetItemText(j, text)) continue;
        } else {
            const char* extra = extra_[j - c];
            // Extra commands need at least one entry beside them, unless they stand in a pop-up,
            // which may hold them alone.
            if (!extra || (run.empty() && !popup_)) continue;
            text = extra;
        }
        win::MenuItem item;
        // The number follows the slot, not the position in the menu. An empty slot leaves a gap,
        // so that a command still leads back to its slot.
        item.id = base_ + j;
        item.text = text;
        run.push_back(std::move(item));
        // Remembered for RemoveItems, because the count may have changed by the time the items are
        // taken out.
        lastId_ = base_ + j;
    }
    if (run.empty()) return;
    if (popup_) {
        win::MenuItem pop;
        pop.text = popup_;
        pop.flags = win::MF_POPUP;
        pop.items = std::move(run);
        run.clear();
        run.push_back(std::move(pop));
    }
    // The separator goes between the anchor and the run, hence in front of the run when it stands
    // behind the anchor, and at its end otherwise.
    if (separator_ >= 0) {
        win::MenuItem separator;
        separator.flags = win::MF_SEPARATOR;
        if (anchor_ < 0)
            run.insert(run.begin(), separator);
        else
            run.push_back(separator);
        separator_ = 1;
    }
    holder->insert(holder->begin() + position, run.begin(), run.end());
    inserted_ = true;
}

// Does not look for single items but starts at the anchor and removes what adjoins it, so the
// anchor must still be in the menu and the run must still lie next to it.
void RecentMenu::RemoveItems(win::Menu& menu) {
    if (!inserted_) return;
    inserted_ = false;
    const auto inRun = [this](const win::MenuItem& item) {
        // The pop-up is known by its title, as InsertItems gives it no id.
        if (item.IsPopup()) return popup_ && item.text == popup_;
        return item.id >= base_ && item.id <= lastId_ && !item.IsSeparator();
    };
    int position = 0;
    std::vector<win::MenuItem>* holder = FindHolder(menu.Items(), std::abs(anchor_), position);
    if (!holder) return;
    std::vector<win::MenuItem>& items = *holder;
    if (anchor_ < 0) {
        size_t at = size_t(position) + 1;
        // The separator goes only when an item of the run follows it; one that belongs to the menu
        // itself stays.
        if (separator_ == 1 && at < items.size() && items[at].IsSeparator() &&
            at + 1 < items.size() && inRun(items[at + 1]))
            items.erase(items.begin() + long(at));
        while (at < items.size() && inRun(items[at]))
            items.erase(items.begin() + long(at));
    } else {
        // Walks backwards from the anchor. Each erase moves the anchor down by one, so the
        // position has to follow.
        size_t at = size_t(position);
        if (separator_ == 1 && at > 0 && items[at - 1].IsSeparator() && at > 1 &&
            inRun(items[at - 2])) {
            items.erase(items.begin() + long(at - 1));
            --at;
        }
        while (at > 0 && inRun(items[at - 1])) {
            items.erase(items.begin() + long(at - 1));
            --at;
        }
    }
    // Back to wanted but not inserted, so that the next InsertItems adds it again.
    if (separator_ == 1) separator_ = 0;
}

void RecentMenu::UpdateMenu(win::Menu& menu) {
    RemoveItems(menu);
    InsertItems(menu);
}

namespace {

// The question about a vanished entry: Yes, No or Cancel.
int AskSearch(win::Window* window, const char* what, const std::string& entry, const char* offer) {
    const std::string text =
        std::string(what) + "\n\n   " + entry + "\n\nkonnte nicht gefunden werden! " + offer;
    return TitledMessageBox(window, text.c_str(),
                            "Fehler:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
}

} // namespace

// True means that out names the file to open. A file that exists keeps its place in the list here;
// one found through the search dialog goes to the front.
bool PickRecentFile(win::Window* window, RecentMenu& list, int32_t id, std::string& out) {
    const int32_t i = list.ItemIndex(id);
    if (list.GetEntry(i, out)) {
        if (FileExists(out.c_str())) return true;
        const int answer =
            AskSearch(window, "Die ausgewählte Datei", out, "Möchten Sie nach der Datei suchen?");
        // Cancel and No both end without a file, but only No touches the list.
        if (answer == win::IDNO) list.RemoveCommand(id);
        if (answer != win::IDYES) return false;
        FileDialogData search;
        search.SetParent(window);
        search.SetName(out.c_str(), 0);
        const char* dot = std::strrchr(out.c_str(), '.');
        // The last dot counts only when no separator follows it, so the dot of a directory name is
        // not taken for an extension.
        const std::string ext = dot && !std::strpbrk(dot, "/\\") ? dot + 1 : "";
        // Pairs of a description and its patterns, divided by "|". The type of the lost file comes
        // first.
        const std::string filter =
            "Gesuchter Dateityp|*." + ext +
            "|Velquo Dateien|*.xdf;*.dgm;*.dcm;*.fmo;*.dim|Optik-Dateien|*.trn;*.rfl;*.pds;*.spc;"
            "*.trd;*.ird;*.pdd;*.ord|Importierbare Dateien |*.txt;*.asc;*.csv;*.dat;*.bmp;*.xls|"
            "Alle Dateien  (*.*)|*.*|";
        search.SetFilter(filter.c_str());
        search.SetDefaultExtension(ext.c_str());
        if (!search.Select(kSelectOpenDialog, "Datei suchen:")) return false;
        out = search.GetName();
        list.AddEntry(out.c_str());
        return true;
    }
    // The index just behind the last slot is the "Bereinigen" command. It changes the list but
    // chooses no file, hence the false.
    if (i == list.Count()) list.Clean(FileMissing);
    out.clear();
    return false;
}

// Unlike a file, a directory that still exists moves to the front when chosen. True does not
// promise that it exists: after Yes the vanished name itself is handed back.
bool PickRecentDirectory(win::Window* window, RecentMenu& list, int32_t id, std::string& out) {
    const int32_t i = list.ItemIndex(id);
    const int32_t c = list.Count();
    if (i >= 0 && i < c) {
        if (!list.GetEntry(i, out)) return false;
        if (!DirectoryMissing(out)) {
            list.AddDirectoryOf(out.c_str(), false);
            return true;
        }
        const int answer = AskSearch(window, "Das ausgewählte Verzeichnis", out,
                                     "Möchten Sie nach dem Verzeichnis suchen?");
        if (answer == win::IDYES) return true;
        if (answer == win::IDNO) list.RemoveEntry(i);
        return false;
    }
    // The three tests follow the order in which KindLists sets up the extra commands: search,
    // sort, clean. With 20 slots they are the indices 20, 21 and 22.
    if (i == c) {
        if (!BrowseForDirectory(window, out)) return false;
        list.AddDirectoryOf(out.c_str(), false);
        return true;
    }
    if (i == c + 1) list.Sort();
    if (i == c + 2) list.Clean(DirectoryMissing);
    out.clear();
    return false;
}

namespace {

// The files stand directly in the menu in front of the exit command, the directories in a pop-up.
// The anchor 0 keeps the pop-up out of menus until BindKindRecentLists sets the real one.
struct KindLists {
    RecentMenu files{kExitCommand, kRecentFileFirst};
    RecentMenu dirs{0, kRecentFolderFirst};
    KindLists() {
        files.AddExtraItem("Bereinigen");
        dirs.SetPopup("Ver&zeichnisse", "&Suchen", 0);
        dirs.AddExtraItem("S&ortieren");
        dirs.AddExtraItem("Be&reinigen");
    }
};

KindLists& ListsOfKind(int32_t kind) {
    // Built on the first call and kept until the program ends, so references to a list stay valid.
    // A kind out of range is moved to the nearest valid one.
    static KindLists lists[kRecentKindCount];
    return lists[std::clamp(kind, int32_t(0), kRecentKindCount - 1)];
}

} // namespace

RecentMenu& KindFileMenu(int32_t kind) {
    return ListsOfKind(kind).files;
}

RecentMenu& KindDirMenu(int32_t kind) {
    return ListsOfKind(kind).dirs;
}

// Can be called for every new window: a loaded list is left alone, and one whose key could not be
// had is tried again at the next call.
void BindKindRecentLists(win::Window* owner, int32_t kind) {
    static constexpr const char* kSections[kRecentKindCount] = {
        "Client", "Cmd", "Edit", "Trn", "Fit", "PlotWin", "BmpView"};
    // The directory pop-up goes behind "Befehlsdatei ausführen" of the client and
    // the command window, behind the printer set-up of the evaluation windows and
    // behind "Datei-Info" of image windows.
    static constexpr int32_t kDirAnchors[kRecentKindCount] = {-7181,  -7181,  -11714, -11714,
                                                              -11714, -11714, -17846};
    if (kind < 0 || kind >= kRecentKindCount) return;
    KindLists& lists = ListsOfKind(kind);
    // Each list asks for a key of its own, because Load takes ownership of it. Both use the same
    // section, kept apart by their formats.
    if (!lists.dirs.IsLoaded())
        if (std::unique_ptr<ProfileKey> key(GetProfileKey(owner, kSections[kind], nullptr)); key) {
            lists.dirs.Load(std::move(key), "MRU%dDir", 20, 1024);
            lists.dirs.SetAnchor(kDirAnchors[kind], kind == 1 ? -1 : 0);
        }
    if (!lists.files.IsLoaded())
        if (std::unique_ptr<ProfileKey> key(GetProfileKey(owner, kSections[kind], nullptr)); key)
            lists.files.Load(std::move(key), "MRU%dFile", 10, 1024);
}

// Stores the full name in the file list and its directory in the other. Before the lists are
// bound, both calls do nothing.
void AddKindRecentFile(int32_t kind, const char* name) {
    if (!name || !*name) return;
    KindLists& lists = ListsOfKind(kind);
    lists.files.AddEntry(name);
    lists.dirs.AddDirectoryOf(name, true);
}
