// Tests of the command variables in projects: the bytes of record type 35 and its
// data records, the round trip through a container, handles, values that cannot
// be stored, the references a reader resolves, and records that change nothing
// because they are missing or damaged.
#include "cmdlang/command_variables.h"

#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "datafiles/xdf_mem_file.h"
#include "fake_data_sets.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Saves the command variables into a container held in memory, restores them from its bytes and
// compares the symbol table before and after. SaveToImage returns the container as a string, so a
// test can read single fields, damage bytes or compare two saves; Restore reads such a string
// back. A non-null return from saving or restoring means failure, while values or references that
// were lost are reported through the separate message. The variables live in one table shared by
// the tests, so they are changed or cleared between saving and restoring to keep old values from
// passing as restored ones.
class CommandVariablesTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // The predefined variables outlive the other tests' variables.
        for (int i = 0; i < 10; ++i)
            Predefined(("V" + std::to_string(i)).c_str()).number = 0.0;
    }

    // The container's bytes after saving the current variables.
    std::string SaveToImage(const char** message = nullptr) {
        XtdMemFile file;
        file.CreateInMemory(0, "Projekt");
        // Starts as null so that a save which reports nothing hands null to the caller.
        const char* warning = nullptr;
        EXPECT_EQ(SaveCommandVariables(file, 0, &warning), nullptr);
        if (message) *message = warning;
        EXPECT_EQ(file.Close(true), nullptr);
        // The bytes are copied because they belong to the file object, which is destroyed on
        // return. The size is passed along since the container holds zero bytes.
        return std::string(file.Bytes(), file.Size());
    }
    const char* Restore(const std::string& image, const char** message,
                        DataSetAccess* access = nullptr) {
        XtdMemFile in;
        EXPECT_EQ(in.OpenImage(image.data(), image.size()), nullptr);
        return RestoreCommandVariables(0, in, message, access);
    }
    // Searches only the section from scs to sce and returns the live slot, so assigning through
    // the reference changes the variable itself.
    static CmdValue& Predefined(const char* name) {
        const CmdSections& s = CmdSymbolTable::Sections();
        return CmdSymbolTable::At(CmdSymbolTable::Find(name, s.scs, s.sce)).value;
    }
    static XdfEntry EntryOf(const std::string& image, uint32_t entry) {
        XtdMemFile in;
        EXPECT_EQ(in.OpenImage(image.data(), image.size()), nullptr);
        const XdfEntry* e = in.Entry(entry);
        // An entry that does not exist gives an empty XdfEntry, so a wrong entry number shows up
        // as a failed comparison and not as a null access.
        return e ? *e : XdfEntry{};
    }
    static uint32_t Offset(const std::string& image, uint32_t entry) {
        return EntryOf(image, entry).offset;
    }
    static uint16_t Type(const std::string& image, uint32_t entry) {
        return EntryOf(image, entry).type;
    }
    template <class T> static T At(const std::string& image, uint32_t offset) {
        T v;
        // Copied bytewise because entries are 26 bytes long and their fields are not aligned; the
        // double in the first entry starts at 18. The offset is not checked against the image
        // size.
        std::memcpy(&v, image.data() + offset, sizeof v);
        return v;
    }
};

TEST_F(CommandVariablesTest, RecordBytesAndRoundTrip) {
    ASSERT_EQ(Run({"V1 = 3", "Var arr = VECTOR(1, 2, 3, 4, 5), str = \"Text\\n\""}), 0)
        << host.LastError();
    // Set to a non-null text so that the null below proves the save wrote to it.
    const char* warning = "unset";
    const std::string image = SaveToImage(&warning);
    EXPECT_EQ(warning, nullptr);

    // Record 35: header, three entries; then the array and the string record.
    ASSERT_EQ(Type(image, 0), kXdfCommandVariable);
    EXPECT_EQ(Type(image, 1), kXdfArray);
    EXPECT_EQ(Type(image, 2), kXdfStringList);
    const uint32_t r = Offset(image, 0);
    EXPECT_EQ(At<uint16_t>(image, r), 0);
    EXPECT_EQ(At<uint16_t>(image, r + 2), 20);
    EXPECT_EQ(At<int32_t>(image, r + 4), 2);  // data records
    EXPECT_EQ(At<int32_t>(image, r + 8), 0);  // not saved
    EXPECT_EQ(At<int32_t>(image, r + 12), 3); // n
    EXPECT_EQ(At<int32_t>(image, r + 16), 1); // m: V1 only
    // The record is a 20-byte header plus three 26-byte entries, 98 bytes, and the array record
    // follows without a gap. Within an entry the name starts at 0, the type at 16 and the value at
    // 18.
    EXPECT_EQ(Offset(image, 1) - r, 20u + 3 * 26);
    const uint32_t e0 = r + 20;
    EXPECT_EQ(std::string(image.data() + e0), "V1");
    EXPECT_EQ(At<int16_t>(image, e0 + 16), kCmdNumRef);
    EXPECT_EQ(At<double>(image, e0 + 18), 3.0);
    // Names are stored in upper case, however the statement spelled them.
    EXPECT_EQ(std::string(image.data() + e0 + 26), "ARR");
    EXPECT_EQ(At<int16_t>(image, e0 + 26 + 16), kCmdArrayVar);
    EXPECT_EQ(std::string(image.data() + e0 + 52), "STR");
    EXPECT_EQ(At<int16_t>(image, e0 + 52 + 16), kCmdStringVar);

    // Restored after the variables changed, and saved again byte for byte.
    ASSERT_EQ(Run({"V1 = 9", "V2 = 4", "ARR = VECTOR(9)", "STR = 2", "Var other = 1"}), 0)
        << host.LastError();
    ASSERT_EQ(Restore(image, &warning), nullptr);
    EXPECT_EQ(warning, nullptr);
    EXPECT_EQ(Predefined("V1").number, 3.0);
    // V2 was zero when saved and got no entry, yet its later value 4 is gone: restoring resets
    // predefined variables the record does not mention.
    EXPECT_EQ(Predefined("V2").number, 0.0);
    EXPECT_EQ(Values("ARR"), "1,2,3,4,5");
    EXPECT_EQ(Print("?str"), "Text\n");
    // OTHER was created after the save. Find returns 0 for an unknown name, so restoring replaces
    // the user variables and does not merge them.
    EXPECT_EQ(CmdSymbolTable::Find("OTHER", CmdSymbolTable::Sections().uis,
                                   CmdSymbolTable::Sections().uie),
              0);
    EXPECT_EQ(SaveToImage(), image);
}

TEST_F(CommandVariablesTest, HandlesKeepTheirObjects) {
    FakeChain chain(2);
    ASSERT_EQ(host.Run("HANDLE hd = DS(2), hn", &chain.Access()), 0) << host.LastError();
    // A window handle of a window that does not exist here.
    const CmdSections& s = CmdSymbolTable::Sections();
    const int32_t hw = CmdSymbolTable::NewVariable("HW", kCmdPlot);
    // The number is stored as it stands; neither saving nor restoring requires the window to
    // exist.
    CmdSymbolTable::At(hw).value.index = 4711;
    const std::string image = SaveToImage();
    ClearCommandVariables(3);
    const char* warning = nullptr;
    // No data-set access is passed, so the handle HD must come back from its stored type and index
    // alone. DS(2) was saved as index 1.
    ASSERT_EQ(Restore(image, &warning), nullptr);
    const CmdValue& hd = Var("HD");
    EXPECT_EQ(hd.type, kCmdDataSet);
    EXPECT_EQ(hd.index, 1);
    EXPECT_EQ(Var("HN").type, kCmdNoHandle);
    const CmdValue& plot = Var("HW");
    EXPECT_EQ(plot.type, kCmdPlot);
    EXPECT_EQ(plot.index, 4711);
    EXPECT_GT(CmdSymbolTable::Find("HW", s.uis, s.uie), 0);
    EXPECT_EQ(SaveToImage(), image);
}

TEST_F(CommandVariablesTest, ValuesThatCannotBeStoredAreReported) {
    ASSERT_EQ(Run({"Var kept = 2"}), 0);
    // A variable that refers to an array it does not own.
    static Arry foreign(kArryDouble);
    const int32_t p = CmdSymbolTable::NewVariable("REFD", kCmdNumRef);
    CmdSymbolTable::At(p).value.SetEmpty(kCmdArrayRef);
    // The array is static, so the pointer in the table stays valid even if a failed assertion
    // leaves the test before the variables are cleared.
    CmdSymbolTable::At(p).value.array = &foreign;
    const char* warning = nullptr;
    const std::string image = SaveToImage(&warning);
    EXPECT_STREQ(warning, "Eine oder mehrere Variable konnten nicht gespeichert werden!");
    const uint32_t r = Offset(image, 0);
    // The skipped variable is counted at offset 8 and has no entry, so n at offset 12 covers KEPT
    // alone and the rest of the record stays readable.
    EXPECT_EQ(At<int32_t>(image, r + 8), 1);
    EXPECT_EQ(At<int32_t>(image, r + 12), 1);
    ClearCommandVariables(3);
    ASSERT_EQ(Restore(image, &warning), nullptr);
    EXPECT_EQ(Var("KEPT").number, 2.0);
}

TEST_F(CommandVariablesTest, RestoreWithAFullVariableSection) {
    ASSERT_EQ(Run({"Var first = 1, second = VECTOR(7, 8)"}), 0);
    const std::string image = SaveToImage();
    // Every slot in use: only clearing them first makes room.
    for (int32_t i = CmdSymbolTable::VariablesInUse(); i < CmdSymbolTable::kVariableSlots; ++i)
        ASSERT_GT(CmdSymbolTable::NewVariable(("FILL" + std::to_string(i)).c_str(), kCmdNumRef), 0);
    // NewVariable answers 0 when no slot is free, which confirms that the table is full.
    ASSERT_EQ(CmdSymbolTable::NewVariable("ONEMORE", kCmdNumRef), 0);
    const char* warning = nullptr;
    ASSERT_EQ(Restore(image, &warning), nullptr);
    EXPECT_EQ(warning, nullptr);
    EXPECT_EQ(Var("FIRST").number, 1.0);
    EXPECT_EQ(Values("SECOND"), "7,8");
    // Exactly the two saved variables remain; the fillers were removed to make room for them.
    EXPECT_EQ(CmdSymbolTable::VariablesInUse(), 2);
}

TEST_F(CommandVariablesTest, MissingOrDamagedRecordsChangeNothing) {
    ASSERT_EQ(Run({"Var a1 = 1, a2 = VECTOR(1, 2, 3)"}), 0);
    std::string image = SaveToImage();
    // Both values are set after the save and are missing from the image. If a failing restore
    // cleared the variables before it had read everything, V3 would be 0 and B1 would be gone.
    ASSERT_EQ(Run({"V3 = 5", "Var b1 = 6"}), 0);

    // A container without the record.
    XtdMemFile empty;
    empty.CreateInMemory(0, "leer");
    ASSERT_EQ(empty.WriteText("x", 0), nullptr);
    ASSERT_EQ(empty.Close(true), nullptr);
    const std::string none(empty.Bytes(), empty.Size());
    const char* warning = nullptr;
    EXPECT_NE(Restore(none, &warning), nullptr);

    // More entries than the file holds, and an array record cut off.
    std::string huge = image;
    const uint32_t r = Offset(image, 0);
    const int32_t many = 100000000;
    // Overwrites the entry count n. At 26 bytes each, 100000000 entries would need 2.6 billion
    // bytes, more than a signed 32-bit size can hold, so the count has to be refused before it is
    // used.
    std::memcpy(huge.data() + r + 12, &many, 4);
    EXPECT_NE(Restore(huge, &warning), nullptr);
    // Record 35 stays whole and only ten bytes of the array record are left. The entries can be
    // read, but the failure must still be noticed before any variable is replaced.
    std::string cut = image.substr(0, Offset(image, 1) + 10);
    EXPECT_NE(Restore(cut, &warning), nullptr);

    EXPECT_EQ(Predefined("V3").number, 5.0);
    EXPECT_EQ(Var("B1").number, 6.0);
    EXPECT_EQ(Var("A1").number, 1.0);
    EXPECT_EQ(Values("A2"), "1,2,3");
}

// Builds a record with the reader-only entry types: a reference to a data-set
// component and a reference to the array of an earlier entry.
TEST_F(CommandVariablesTest, ReferencesOfOlderRecords) {
    FakeChain chain(1);
    chain.Fill(0, 1, 4, 10); // Y = 10, 11, 12, 13
    // The members at18 and at22 are named after their byte offsets in the entry; elements is the
    // length of the array record that goes with it.
    struct Entry {
        const char* name;
        int16_t type;
        int32_t at18;
        uint16_t at22;
        int32_t elements;
    };
    // FROMSET takes three values of component 1 of data set 0, and COPY takes two values from the
    // array of entry 0. NOSET asks for data set 5 in a chain of one, and TOOLONG wants nine values
    // where entry 0 has three.
    const Entry entries[] = {
        {"FROMSET", kCmdArrayRef, 0, 1, 3},
        {"COPY", kCmdOmitted, 0, 0, 2},
        {"NOSET", kCmdArrayRef, 5, 1, 3},
        {"TOOLONG", kCmdOmitted, 0, 0, 9},
    };
    XtdMemFile file;
    file.CreateInMemory(0, "Projekt");
    uint32_t entry = 0;
    // The entry is reserved first, then its bytes are written, and CompleteEntry finally records
    // the type and length.
    ASSERT_EQ(file.NewEntry(&entry, 0), nullptr);
    // The zero fill supplies the header fields not set below and the terminators after the names.
    std::string bytes(20 + 26 * 4, '\0');
    const uint16_t twenty = 20;
    const int32_t four = 4;
    std::memcpy(&bytes[2], &twenty, 2);
    std::memcpy(&bytes[4], &four, 4);
    std::memcpy(&bytes[12], &four, 4);
    for (int i = 0; i < 4; ++i) {
        char* e = &bytes[size_t(20 + 26 * i)];
        std::strcpy(e, entries[i].name);
        std::memcpy(e + 16, &entries[i].type, 2);
        std::memcpy(e + 18, &entries[i].at18, 4);
        std::memcpy(e + 22, &entries[i].at22, 2);
    }
    ASSERT_EQ(file.WriteChecked(bytes.data(), uint32_t(bytes.size())), 0);
    ASSERT_EQ(file.CompleteEntry(entry, kXdfCommandVariable, bytes.size()), nullptr);
    for (const Entry& e : entries) {
        Arry a(kArryDouble);
        a.Construct1D(kArryDouble, e.elements);
        // The records hold only zeros, so the values 10, 11 and 12 found later can come only from
        // the resolved references. They are written in the order of the entries, one for each.
        a.Zero();
        ASSERT_EQ(file.WriteArray(a, 1, 0), nullptr);
    }
    ASSERT_EQ(file.Close(true), nullptr);
    const std::string image(file.Bytes(), file.Size());

    const char* warning = nullptr;
    // An unresolved reference is not a failure: the call still returns null and reports the loss
    // through the message.
    ASSERT_EQ(Restore(image, &warning, &chain.Access()), nullptr);
    EXPECT_STREQ(warning, "Eine oder mehrere Referenzen konnten nicht wiederhergestellt werden!");
    EXPECT_EQ(Values("FROMSET"), "10,11,12");
    EXPECT_EQ(Values("COPY"), "10,11");
    const CmdSections& s = CmdSymbolTable::Sections();
    // Variables whose reference cannot be resolved are left out altogether, not restored with the
    // zeros from their array records.
    EXPECT_EQ(CmdSymbolTable::Find("NOSET", s.uis, s.uie), 0);
    EXPECT_EQ(CmdSymbolTable::Find("TOOLONG", s.uis, s.uie), 0);
}

} // namespace
