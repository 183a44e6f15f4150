// Record type 35: the command variables of a project.
#include "cmdlang/command_variables.h"

#include "cmdlang/cmd_symbols.h"
#include "cmdlang/cmd_value.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/strings/new_str.h"
#include "core/strings/text_helpers.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Command variables are stored as one block, a header and fixed-size entries, followed by one data
// record for each array or string. Numbers and handles fit into the entry itself. Saving lists the
// predefined variables first and then the user's, and the header tells how many belong to the
// first group. Restoring reads entries and records into memory before it clears anything, so a
// read error leaves the present variables as they are. It then finds or creates each variable by
// name and moves the contents in; references are resolved by copying values from their source.
const char kNotSaved[] = "Eine oder mehrere Variable konnten nicht gespeichert werden!";
const char kNotAllRestored[] = "Nicht alle Daten und Referenzen konnten wiederhergestellt werden!";
const char kReferencesLost[] =
    "Eine oder mehrere Referenzen konnten nicht wiederhergestellt werden!";

constexpr uint16_t kHeaderLength = 20;
constexpr uint32_t kEntryLength = 26;
// Entry types that only a reader meets: a reference to a data-set component and
// a reference to the array of another entry; both carry an array record.
constexpr int16_t kDataSetReference = kCmdArrayRef;
// Both codes borrow value types that Storable rejects (4 and 17), so saving does not produce them
// and they cannot be confused with a stored variable.
constexpr int16_t kEntryReference = kCmdOmitted;

#pragma pack(push, 1)
struct VariablesHeader {
    uint16_t zero = 0;
    // Lets a reader find the entries behind a header longer than the one it knows.
    uint16_t length = kHeaderLength;
    int32_t dataRecords = 0;
    int32_t failures = 0;
    int32_t count = 0;
    int32_t predefined = 0;
};
struct VariableEntry {
    char name[16] = {};
    int16_t type = 0;
    // The layout depends on the type: a double over all 8 bytes; for handles the origin at 0, a
    // window id at 2 or a data-set index at 4. References keep a number at 0, and a data-set
    // reference adds the component at 4. Arrays and strings leave it zero.
    uint8_t payload[8] = {};
};
#pragma pack(pop)
// These checks tie the structs to the stored layout; a changed field that shifts it fails to
// compile.
static_assert(sizeof(VariablesHeader) == kHeaderLength);
static_assert(offsetof(VariablesHeader, dataRecords) == 4);
static_assert(offsetof(VariablesHeader, predefined) == 16);
static_assert(sizeof(VariableEntry) == kEntryLength);
static_assert(offsetof(VariableEntry, type) == 16);

// The run of predefined variables from V0 on (the entries with V0's handler).
std::vector<int32_t> PredefinedVariables() {
    const CmdSections& s = CmdSymbolTable::Sections();
    std::vector<int32_t> out;
    const int32_t v0 = CmdSymbolTable::Find("V0", s.scs, s.sce);
    if (v0 <= 0) return out;
    for (int32_t p = v0;
         p < s.sce && CmdSymbolTable::At(p).handler == CmdSymbolTable::At(v0).handler; ++p)
        out.push_back(p);
    return out;
}

bool HasData(int16_t type) {
    return type == kCmdArrayVar || type == kCmdString || type == kCmdStringVar;
}
bool IsNumberType(int16_t type) {
    return type == kCmdNumRef || type == kCmdNumber;
}
bool IsHandleType(int16_t type) {
    return type >= kCmdNoHandle && type <= kCmdImage;
}
// Temporary arrays, element references, literals and borrowed texts are left out, as they depend
// on something outside the variable.
bool Storable(int16_t type) {
    return IsNumberType(type) || IsHandleType(type) || HasData(type);
}
bool IsZero(const CmdValue& v) {
    // Negative zero does not count as zero, so it is saved and keeps its sign. The number is read
    // directly because a symbol entry holds it in place.
    return IsNumberType(v.type) && v.number == 0.0 && !std::signbit(v.number);
}

template <class T> void Put(uint8_t* at, T value) {
    // The payload starts at offset 18 of an entry and has no alignment for a double, hence the
    // byte copy. The type of the value decides how many bytes are written.
    std::memcpy(at, &value, sizeof value);
}
template <class T> T Get(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A stored entry and what its data record held, read before anything changes.
struct Restored {
    VariableEntry entry;
    std::unique_ptr<Arry> array;
    NewStr text;
    // Stays 0 until a variable has been found or made; later entries that refer to this one test
    // it.
    int32_t slot = 0;
};

} // namespace

const char* SaveCommandVariables(xdfile& container, uint16_t id, const char** message) {
    if (message) *message = nullptr;
    std::vector<int32_t> saved;
    int32_t predefined = 0;
    int32_t failures = 0;
    for (int32_t p : PredefinedVariables()) {
        const CmdSymbol& e = CmdSymbolTable::At(p);
        // Zeros can be omitted because restoring first sets the predefined variables to 0.
        if (!e.name[0] || IsZero(e.value)) continue;
        if (!Storable(e.value.type)) {
            ++failures;
            continue;
        }
        saved.push_back(p);
        ++predefined;
    }
    const CmdSections& s = CmdSymbolTable::Sections();
    for (int32_t p = s.uis + 1; p < s.uie; ++p) {
        const CmdSymbol& e = CmdSymbolTable::At(p);
        // Unlike the predefined ones, user variables are saved even when zero, since leaving them
        // out would lose the name.
        if (!e.name[0]) continue;
        if (!Storable(e.value.type)) {
            ++failures;
            continue;
        }
        saved.push_back(p);
    }

    VariablesHeader header;
    header.failures = failures;
    header.count = int32_t(saved.size());
    header.predefined = predefined;
    std::vector<VariableEntry> entries(saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        const CmdSymbol& e = CmdSymbolTable::At(saved[i]);
        VariableEntry& out = entries[i];
        StrCopyN(out.name, e.name, int32_t(sizeof out.name));
        out.type = e.value.type;
        if (IsNumberType(e.value.type)) {
            Put(out.payload, e.value.number);
        } else if (IsHandleType(e.value.type)) {
            Put(out.payload, e.value.origin);
            if (e.value.type == kCmdDataSet)
                Put(out.payload + 4, e.value.index);
            else if (e.value.type != kCmdNoHandle)
                Put(out.payload + 2, uint16_t(e.value.index));
        } else {
            // Counted now because the header is written before the records themselves.
            ++header.dataRecords;
        }
    }

    uint32_t entry = 0;
    if (const char* error = container.NewEntry(&entry, id)) return error;
    int32_t code = container.WriteChecked(&header, sizeof header);
    // The entries go out in one piece right behind the header, and are skipped when there are
    // none.
    if (code == 0 && !entries.empty())
        code = container.WriteChecked(entries.data(), uint32_t(entries.size() * kEntryLength));
    if (code != 0) {
        container.AbortWrite();
        return FileErrorText(code);
    }
    if (const char* error = container.CompleteEntry(
            entry, kXdfCommandVariable, kHeaderLength + uint64_t{kEntryLength} * saved.size())) {
        container.AbortWrite();
        return error;
    }
    // Entries hold no link to their records, so the records must follow in the order of the
    // entries; the reader assigns them by counting along.
    for (int32_t p : saved) {
        const CmdValue& v = CmdSymbolTable::At(p).value;
        const char* error = nullptr;
        if (v.type == kCmdArrayVar) {
            // A variable without an array still writes a record, an empty one. Skipping it would
            // shift the records of all later entries.
            const Arry empty(kArryDouble);
            error = container.WriteArray(v.array ? *v.array : empty, 1, 0);
        } else if (v.type == kCmdString || v.type == kCmdStringVar) {
            const NewStr none = NewStr::NewStrCopy("");
            error =
                v.text ? container.WriteStringList(v.text, 0) : container.WriteStringList(none, 0);
        }
        if (error) return error;
    }
    // Variables left out are reported through the message alone; the return value still means
    // success.
    if (message && failures > 0) *message = kNotSaved;
    return nullptr;
}

const char* RestoreCommandVariables(int32_t n, xdfile& container, const char** message,
                                    DataSetAccess* access) {
    if (message) *message = nullptr;
    if (const char* error = container.SeekEntry(n, kXdfCommandVariable)) return error;
    VariablesHeader header;
    if (const char* error = container.ReadRaw(&header, sizeof header)) return error;
    // A longer header of a later version: its own fields are skipped.
    if (header.length > kHeaderLength && container.SeekRel(header.length - kHeaderLength) < 0)
        return FileErrorText(kFileUnexpectedEnd);
    const int64_t position = container.SeekRel(0);
    const int64_t length = container.Length();
    // The count is checked against the bytes left before memory is requested for it: 100 entries
    // need 2600 bytes. The 64-bit product keeps a huge count from wrapping.
    if (header.count < 0 || header.predefined < 0 || position < 0 ||
        int64_t{header.count} * kEntryLength > length - position)
        return FileErrorText(kFileUnexpectedEnd);

    std::vector<Restored> restored(size_t(header.count));
    for (Restored& r : restored) {
        if (const char* error = container.ReadRaw(&r.entry, sizeof r.entry)) return error;
        // A stored name may fill all 16 bytes, but the comparisons below need a terminator, so at
        // most 15 characters count.
        r.entry.name[sizeof r.entry.name - 1] = 0;
    }
    // The data records, each behind the previous one.
    uint32_t at = container.Current();
    const auto nextRecord = [&]() {
        // Going back to the last record first makes the step independent of where reading its
        // contents left the container.
        container.SetCurrent(at);
        container.NextEntry();
        at = container.Current();
    };
    for (Restored& r : restored) {
        // Numbers and handles have no record and must not advance the container, or later entries
        // would get the wrong data.
        const int16_t type = r.entry.type;
        if (type == kCmdString || type == kCmdStringVar) {
            nextRecord();
            if (const char* error = container.ReadStringList(-1, r.text)) return error;
        } else if (type == kCmdArrayVar || type == kDataSetReference || type == kEntryReference) {
            nextRecord();
            Arry* array = nullptr;
            if (const char* error = container.ReadArray(-1, &array, 1, kArryDouble)) return error;
            // Ownership passes to the unique_ptr at once, so a later read error frees the arrays
            // already loaded.
            r.array.reset(array);
        }
    }

    // Everything is read: the variables are replaced.
    const std::vector<int32_t> predefined = PredefinedVariables();
    ClearCommandVariables(3);
    // Predefined variables that were zero are missing from the block, so all of them start from 0
    // here. Old contents are released before SetEmpty drops the pointers.
    for (int32_t p : predefined) {
        CmdValue& v = CmdSymbolTable::At(p).value;
        v.ReleaseString();
        v.ReleaseVariable();
        v.SetEmpty(kCmdNumRef);
        v.number = 0;
    }
    const CmdSections& s = CmdSymbolTable::Sections();
    bool lost = false;
    bool referenceLost = false;
    for (size_t i = 0; i < restored.size(); ++i) {
        Restored& r = restored[i];
        const char* name = r.entry.name;
        int32_t slot = 0;
        if (int32_t(i) < header.predefined) {
            for (int32_t p : predefined) {
                if (std::strcmp(CmdSymbolTable::At(p).name, name) == 0) slot = p;
            }
        }
        // A predefined name that is no longer in the run is looked up, and if need be created,
        // among the user variables.
        if (slot == 0) slot = CmdSymbolTable::Find(name, s.uis, s.uie);
        // A negative result becomes 0, the mark for no slot, and is then reported as lost. An
        // empty name is not created.
        if (slot == 0 && name[0]) slot = std::max(CmdSymbolTable::NewVariable(name, kCmdNumRef), 0);
        const int16_t type = r.entry.type;
        // A type no variable holds (a damaged record) restores nothing.
        const bool known = Storable(type) || type == kDataSetReference || type == kEntryReference;
        if (slot == 0 || !known) {
            lost = true;
            continue;
        }
        r.slot = slot;
        CmdValue& v = CmdSymbolTable::At(slot).value;
        // Needed even after the clearing: a name that occurs twice in the block finds the variable
        // restored a moment ago, and the later entry replaces it.
        v.ReleaseString();
        v.ReleaseVariable();
        if (r.array) {
            Arry& a = *r.array;
            if (type == kDataSetReference || type == kEntryReference) {
                const Arry* source = nullptr;
                if (type == kDataSetReference && access) {
                    source = DataSetField(access->At(Get<int32_t>(r.entry.payload)),
                                          Get<uint16_t>(r.entry.payload + 4));
                } else if (type == kEntryReference) {
                    const int32_t k = Get<int32_t>(r.entry.payload);
                    // Just earlier entries can be a source, because their variables are already
                    // filled. Entry 2 may refer to 0 or 1, not to itself or to 3.
                    if (k >= 0 && size_t(k) < i && restored[size_t(k)].slot > 0) {
                        const CmdValue& other = CmdSymbolTable::At(restored[size_t(k)].slot).value;
                        if (other.type == kCmdArrayVar) source = other.array;
                    }
                }
                if (!source || !source->Descriptors() || source->NumDims() == 0 ||
                    source->Count() < a.Count()) {
                    CmdSymbolTable::FreeVariable(slot);
                    // With the slot back at 0, later references to this entry fail as well instead
                    // of reading a freed variable.
                    r.slot = 0;
                    referenceLost = true;
                    continue;
                }
                Arry values(kArryDouble);
                // The record supplies the shape and the source the values. They are converted to
                // double first, as the record was read in that type. With 6 elements in the record
                // and 10 in the source, the first 6 are taken.
                values.CopyConstruct(*source, kArryDouble, 0);
                if (a.Count() > 0)
                    std::copy_n(reinterpret_cast<const double*>(values.FirstPtr()), a.Count(),
                                reinterpret_cast<double*>(a.FirstPtr()));
            }
            v.SetEmpty(kCmdArrayVar);
            // From here on the symbol entry owns the array.
            v.array = r.array.release();
            continue;
        }
        if (type == kCmdString || type == kCmdStringVar) {
            if (!r.text.Data()) r.text.Assign("");
            // A temporary string type is restored as a string variable too, so that
            // ReleaseVariable frees the text.
            v.SetEmpty(kCmdStringVar);
            v.text = r.text.Detach();
            continue;
        }
        v.SetEmpty(type);
        if (IsNumberType(type)) {
            v.number = Get<double>(r.entry.payload);
            continue;
        }
        // Reads the offsets used when saving; an undefined handle keeps index 0.
        v.origin = Get<uint16_t>(r.entry.payload);
        if (type == kCmdDataSet)
            v.index = Get<int32_t>(r.entry.payload + 4);
        else if (type != kCmdNoHandle)
            v.index = Get<uint16_t>(r.entry.payload + 2);
    }
    if (message) {
        // One message is given at most, and a lost variable takes precedence over a lost
        // reference. Neither turns the result into an error.
        if (lost)
            *message = kNotAllRestored;
        else if (referenceLost)
            *message = kReferencesLost;
    }
    return nullptr;
}
