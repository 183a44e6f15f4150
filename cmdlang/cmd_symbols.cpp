// The global symbol table built from its rows, its section positions, lookups and
// the variable slots.
#include "cmdlang/cmd_symbols.h"

#include "cmdlang/cmd_symbol_rows.h"
#include "cmdlang/data_set_access.h"
#include "core/strings/text_helpers.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Publishes the entries for the inline access once the table is built.
struct SymbolTableAccess {
    // The entry pointer is private to the table, and this friend sets it. Once it is non-null, At
    // indexes the array directly and no longer goes through FirstAt.
    static void Publish(CmdSymbol* entries) { CmdSymbolTable::entries_ = entries; }
};

namespace {

// The names of the entries in a hash table (open addressing, linear probing), so
// that a lookup costs a hash and a few compares instead of a walk over the whole
// table. Every change of an entry's name goes through the table's Rename or a
// rebuild, which also count the name generation.
class NameIndex {
public:
    // Probing wraps by masking with kSlots - 1, which works only for a power of two. A probe ends
    // at an empty slot; with at most 536 names and a rebuild at 512 removed marks, some always
    // remain.
    static constexpr int32_t kSlots = 2048; // a power of two, well above the entry count
    static_assert(kSlots > 2 * CmdSymbolTable::kEntryCount);

    // Throws away the removed marks along with the old contents. Nameless entries are left out, so
    // a free slot of the table never turns up in a lookup.
    void Rebuild(const CmdSymbol* entries, int32_t n) {
        for (int16_t& slot : slots)
            slot = kEmpty;
        removed = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (entries[i].name[0]) Insert(entries[i].name, i);
        }
    }

    // Does not look whether the name is there already: equal names at different positions each get
    // a slot, and Find picks among them. Reusing a removed slot lowers the count of marks.
    void Insert(const char* name, int32_t position) {
        for (uint32_t h = Hash(name);; h = (h + 1) & (kSlots - 1)) {
            if (slots[h] == kEmpty || slots[h] == kRemoved) {
                if (slots[h] == kRemoved) --removed;
                slots[h] = int16_t(position);
                return;
            }
        }
    }

    // False when the table should be rebuilt (too many removed marks).
    bool Remove(const char* name, int32_t position) {
        // The name only fixes where the probe starts; the slot is recognised by its position,
        // since several entries may share a name. So the name must still be the one it was
        // inserted under.
        for (uint32_t h = Hash(name); slots[h] != kEmpty; h = (h + 1) & (kSlots - 1)) {
            if (slots[h] == position) {
                // A mark instead of kEmpty, because a probe stops at the first empty slot and
                // would miss names that were pushed past this one.
                slots[h] = kRemoved;
                ++removed;
                break;
            }
        }
        return removed < kSlots / 4;
    }

    // The lowest position strictly between from and to holding the name; 0 none.
    int32_t Find(const CmdSymbol* entries, const char* name, int32_t from, int32_t to) const {
        int32_t best = INT32_MAX;
        for (uint32_t h = Hash(name); slots[h] != kEmpty; h = (h + 1) & (kSlots - 1)) {
            const int32_t p = slots[h];
            // Removed marks are negative and drop out here. The probe goes on after a match,
            // because slot order says nothing about table order and a lower position may follow.
            if (p < 0 || p <= from || p >= to || p >= best) continue;
            if (entries[p].name[0] == name[0] && std::strcmp(entries[p].name, name) == 0) best = p;
        }
        return best == INT32_MAX ? 0 : best;
    }

private:
    static constexpr int16_t kEmpty = -1;
    static constexpr int16_t kRemoved = -2;

    // FNV-1a over the name's bytes.
    static uint32_t Hash(const char* name) {
        uint32_t h = 2166136261u;
        for (; *name; ++name)
            h = (h ^ uint8_t(*name)) * 16777619u;
        return h & (kSlots - 1);
    }

    int16_t slots[kSlots];
    int32_t removed = 0;
};

// Counts every change of a name (see NameGeneration); read before every kept
// statement runs, so it is a plain variable rather than a member of the table.
uint64_t gNameGeneration = 0;

struct SymbolTable {
    CmdSymbol entries[CmdSymbolTable::kEntryCount] = {};
    CmdSections sections;
    int32_t argumentEntry[CmdSymbolTable::kArgumentArrays] = {};
    // The variable section set aside by SaveVariables.
    CmdSymbol saved[CmdSymbolTable::kVariableSlots] = {};
    int32_t savedCount = 0;
    NameIndex index;
    // The argument entries are empty from a binding without access.
    bool argumentsUnbound = false;
    // The last entry made from a constant row (a fixed value).
    int32_t lastConstant = 0;

    SymbolTable() {
        int32_t rowCount = 0;
        const CmdSymbolRow* rows = CmdSymbolRows(&rowCount);
        int32_t n = 0;
        int32_t argument = 0;
        auto add = [&](const char* name, int32_t count, CmdHandler handler) -> CmdSymbol& {
            // The rows are checked against kEntryCount by the tests; a surplus row
            // would be a programming error and is dropped rather than overrun.
            static CmdSymbol overflow;
            if (n >= CmdSymbolTable::kEntryCount) return overflow;
            CmdSymbol& e = entries[n++];
            StrCopyN(e.name, name, CmdSymbol::kNameSize);
            e.count = count;
            e.value = CmdValue{};
            e.handler = handler;
            return e;
        };
        for (int32_t r = 0; r < rowCount; ++r) {
            const CmdSymbolRow& row = rows[r];
            switch (row.kind) {
            case kRowInternal: {
                CmdSymbol& e = add(row.name, row.count, row.handler);
                e.value.SetEmpty(row.flags);
                if (n - 1 == CmdSymbolTable::kOmitted) e.value.SetEmpty(kCmdOmitted);
                break;
            }
            case kRowDelimiter:
            case kRowOperator:
                add(row.name, row.count, row.handler);
                break;
            case kRowConstant:
                add(row.name, 0, row.handler).value.SetNumber(row.value);
                // IsFixedConstant takes everything after scs up to this position as fixed, so
                // constant rows have to come before the other rows of their section.
                lastConstant = n - 1;
                break;
            case kRowKeyword:
                add(row.name, 0, row.handler).value.SetEmpty(kCmdNumRef);
                break;
            case kRowPredefined:
                add(row.name, 0, row.handler).value.SetEmpty(row.flags);
                break;
            case kRowArgumentArray:
                // Noted before the call to add, while n is still the position the entry is about
                // to get.
                if (argument < CmdSymbolTable::kArgumentArrays) argumentEntry[argument++] = n;
                add(row.name, row.count, row.handler);
                break;
            case kRowVariableSlots:
            case kRowUserSlots:
                for (int32_t k = 0; k < row.count; ++k)
                    add("", 0, row.handler);
                break;
            case kRowFunction:
                add(row.name, row.count, row.handler).value.SetEmpty(row.flags);
                break;
            default:
                break;
            }
        }
        // Reads the entries directly: asking CmdSymbolTable here would re-enter Table() while its
        // static is still being built.
        RecordSections(n);
        index.Rebuild(entries, CmdSymbolTable::kEntryCount);
    }

    // Gives entry i the name (empty: none), keeping the index and generation.
    void Rename(int32_t i, const char* name) {
        CmdSymbol& e = entries[i];
        // Most calls keep the name (contexts rebind the same argument names).
        if (e.name[0] == name[0] &&
            (!name[0] || std::strncmp(e.name, name, CmdSymbol::kNameSize - 1) == 0))
            return;
        ++gNameGeneration;
        bool keep = true;
        // Taken out under the old name, hence before the copy overwrites it. When that asks for a
        // rebuild, the rebuild picks up the new name itself, and a further Insert would list the
        // entry twice.
        if (e.name[0]) keep = index.Remove(e.name, i);
        StrCopyN(e.name, name, CmdSymbol::kNameSize);
        if (!keep) {
            index.Rebuild(entries, CmdSymbolTable::kEntryCount);
        } else if (e.name[0]) {
            index.Insert(e.name, i);
        }
    }

    // After names were changed in bulk.
    void Reindex() {
        ++gNameGeneration;
        index.Rebuild(entries, CmdSymbolTable::kEntryCount);
    }

    void RecordSections(int32_t n) {
        struct Mark {
            const char* name;
            int32_t* position;
        };
        // The delimiters are lower case, while SetText upper-cases a statement, so no name typed
        // in one can match them. A delimiter that is not found leaves its position at 0.
        const Mark marks[] = {{"ops", &sections.ops}, {"ope", &sections.ope},
                              {"scs", &sections.scs}, {"sce", &sections.sce},
                              {"uis", &sections.uis}, {"uie", &sections.uie},
                              {"ufs", &sections.ufs}, {"ufe", &sections.ufe},
                              {"sfs", &sections.sfs}, {"sfe", &sections.sfe}};
        for (int32_t i = 0; i < n; ++i) {
            if (std::strcmp(entries[i].name, "end") == 0) {
                sections.end = i;
                break;
            }
            for (const Mark& m : marks) {
                if (std::strcmp(entries[i].name, m.name) == 0) *m.position = i;
            }
        }
    }
};

SymbolTable& Table() {
    static SymbolTable table;
    // A local static is initialised once, and this one after table, so the pointer is handed out
    // only when the constructor has finished.
    static const bool published = (SymbolTableAccess::Publish(table.entries), true);
    (void)published;
    return table;
}

void ReleaseEntryValue(CmdValue& value) {
    value.ReleaseString();
    value.ReleaseVariable();
}

} // namespace

CmdSymbol& CmdSymbolTable::FirstAt(int32_t position) {
    return Table().entries[position];
}

const CmdSections& CmdSymbolTable::Sections() {
    return Table().sections;
}

int32_t CmdSymbolTable::Find(const char* name, int32_t from, int32_t to) {
    if (!name || !*name) return 0;
    SymbolTable& t = Table();
    if (from < -1) from = -1;
    if (to > kEntryCount) to = kEntryCount;
    return t.index.Find(t.entries, name, from, to);
}

uint64_t CmdSymbolTable::NameGeneration() {
    return gNameGeneration;
}

// Position 0, which Find returns for no match, gives false, so a lookup result can be passed
// unchecked.
bool CmdSymbolTable::IsFixedConstant(int32_t p) {
    return p > Sections().scs && p <= Table().lastConstant;
}

int32_t CmdSymbolTable::NewVariable(const char* name, int16_t type) {
    if (!name || std::strlen(name) > size_t(kMaxNameLength)) return -1;
    SymbolTable& t = Table();
    const int32_t uis = t.sections.uis;
    // The count is the highest slot in use, not the number of names, since FreeVariable can leave
    // gaps below it. With slots 1 to 3 taken and 2 freed it stays 3; the next new variable goes
    // into slot 2 and it is still 3.
    const int32_t used = t.entries[uis].count;
    const int32_t existing = Find(name, uis, uis + used + 1);
    if (existing) return existing;
    for (int32_t i = uis + 1; i < t.sections.uie; ++i) {
        CmdSymbol& e = t.entries[i];
        if (e.name[0]) continue;
        t.Rename(i, name);
        e.value.SetEmpty(type);
        if (i == uis + used + 1) t.entries[uis].count = used + 1;
        return i;
    }
    return 0;
}

void CmdSymbolTable::FreeVariable(int32_t position) {
    if (!IsVariable(position)) return;
    SymbolTable& t = Table();
    CmdSymbol& e = t.entries[position];
    ReleaseEntryValue(e.value);
    t.Rename(position, "");
    e.value = CmdValue{};
    const int32_t uis = t.sections.uis;
    int32_t& used = t.entries[uis].count;
    // Only freeing the last slot shrinks the count, and then past older gaps too. With a count of
    // 3 and slot 2 already free, freeing slot 3 brings it to 1.
    if (position == uis + used) {
        while (used > 0 && t.entries[uis + used].name[0] == 0)
            --used;
    }
}

// Compares identity, not content: the value must point at the same array or text as the entry, or
// at the entry's own number field. Null pointers match nothing. Variables are searched from the
// highest used slot down, then the constant section upwards.
int32_t CmdSymbolTable::FindVariableOf(const CmdValue& value) {
    SymbolTable& t = Table();
    auto matches = [&](const CmdSymbol& e) {
        switch (value.type) {
        case kCmdTempArray:
        case kCmdArrayRef:
        case kCmdArrayVar:
            return e.value.IsArray() && e.value.array == value.array && value.array != nullptr;
        case kCmdStringVar:
            return (e.value.type == kCmdStringVar || e.value.type == kCmdString) &&
                   e.value.text == value.text && value.text != nullptr;
        case kCmdNumRef:
            return value.numRef != nullptr && &e.value.number == value.numRef;
        default:
            return false;
        }
    };
    const int32_t uis = t.sections.uis;
    for (int32_t i = uis + t.entries[uis].count; i > uis; --i) {
        if (t.entries[i].name[0] && matches(t.entries[i])) return i;
    }
    for (int32_t i = t.sections.scs + 1; i < t.sections.sce; ++i) {
        if (matches(t.entries[i])) return i;
    }
    return 0;
}

void CmdSymbolTable::SaveVariables() {
    SymbolTable& t = Table();
    const int32_t uis = t.sections.uis;
    // Relies on the variable section having kVariableSlots entries directly after uis; a shorter
    // one would make this copy run into the entries behind it.
    for (int32_t k = 0; k < kVariableSlots; ++k)
        t.saved[k] = t.entries[uis + 1 + k];
    t.savedCount = t.entries[uis].count;
}

void CmdSymbolTable::EmptyVariables() {
    SymbolTable& t = Table();
    const int32_t uis = t.sections.uis;
    // Drops the values without ReleaseEntryValue, unlike ClearCommandVariables, so it belongs
    // after SaveVariables, whose copy RestoreVariables puts back. The names are cleared past
    // Rename, which is why Reindex has to follow.
    for (int32_t k = 0; k < kVariableSlots; ++k) {
        CmdSymbol& e = t.entries[uis + 1 + k];
        e.name[0] = 0;
        e.value = CmdValue{};
    }
    t.entries[uis].count = 0;
    t.Reindex();
}

void CmdSymbolTable::RestoreVariables() {
    SymbolTable& t = Table();
    const int32_t uis = t.sections.uis;
    for (int32_t k = 0; k < kVariableSlots; ++k) {
        CmdSymbol& e = t.entries[uis + 1 + k];
        // Releases what the section holds now, before the saved entry overwrites it.
        if (e.name[0]) ReleaseEntryValue(e.value);
        e = t.saved[k];
    }
    t.entries[uis].count = t.savedCount;
    t.Reindex();
}

void CmdSymbolTable::BindArgumentArrays(const DataSetAccess* access) {
    SymbolTable& t = Table();
    // Every statement's context binds; without argument sets the entries stay
    // empty once they are (nothing can name an entry without a name).
    const int32_t n = access ? access->ArgumentCount() : 0;
    const int32_t c = access ? access->Columns() : 1;
    if (n * c <= 0 && t.argumentsUnbound) return;
    t.argumentsUnbound = n * c <= 0;
    for (int32_t k = 0; k < kArgumentArrays; ++k) {
        const int32_t position = t.argumentEntry[k];
        CmdSymbol& e = t.entries[position];
        e.value = CmdValue{};
        if (k >= n * c) {
            t.Rename(position, "");
            continue;
        }
        // Arrays are laid out set by set. With three columns, k = 4 is set 1, column 1, and
        // without a name of its own it becomes AY2. The division is reached only when k < n * c,
        // so c is not 0 here.
        const int32_t set = k / c, column = k % c;
        e.value.SetEmpty(kCmdArrayRef);
        e.value.array = DataSetField(access->ArgumentSet(set), column);
        const char* name = access->ArgumentName(set, column);
        char made[CmdSymbol::kNameSize] = {};
        if (name && *name) {
            StrCopyN(made, name, CmdSymbol::kNameSize);
        } else {
            static const char* const kFormats[] = {"AX%d", "AY%d", "AZ%d"};
            std::snprintf(made, sizeof made, kFormats[column], int(set + 1));
        }
        // Rename returns at once when the name is unchanged, so binding the same arguments again
        // for another statement leaves the name generation alone.
        t.Rename(position, made);
    }
}

void ClearCommandVariables(int32_t mode) {
    SymbolTable& t = Table();
    const int32_t uis = t.sections.uis;
    if ((mode & 3) == 3) {
        for (int32_t i = uis + 1; i < t.sections.uie; ++i) {
            ReleaseEntryValue(t.entries[i].value);
            t.entries[i].name[0] = 0;
            t.entries[i].value = CmdValue{};
        }
        t.entries[uis].count = 0;
        t.Reindex();
        return;
    }
    const bool handles = (mode & 2) != 0;
    // Downwards, because FreeVariable lowers the count when the last slot goes; the start value
    // was read before that, and the slots still to visit lie below.
    for (int32_t i = uis + t.entries[uis].count; i > uis; --i) {
        const CmdSymbol& e = t.entries[i];
        if (e.name[0] && e.value.IsHandle() == handles) CmdSymbolTable::FreeVariable(i);
    }
}

void ResetCommandVariables() {
    ClearCommandVariables(3);
    SymbolTable& t = Table();
    // Only the values are released; the names stay, so the index needs no update.
    for (int32_t i = t.sections.scs + 1; i < t.sections.sce; ++i)
        ReleaseEntryValue(t.entries[i].value);
}

void SetThisWindow(int32_t windowId) {
    SymbolTable& t = Table();
    const int32_t p = CmdSymbolTable::Find("THIS", t.sections.scs, t.sections.sce);
    if (p <= 0) return;
    CmdValue& v = t.entries[p].value;
    ReleaseEntryValue(v);
    v.SetHandle(kCmdDataView, windowId);
}
