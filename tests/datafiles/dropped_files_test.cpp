// Tests of the file-name list: drops with folders, links and excluded extensions,
// the multiple-selection buffer, editing entries, and its XDF record (bytes, prefix
// widening, refusal of a newer layout, damaged records).
#include "datafiles/dropped_files.h"

#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the four bytes out with memcpy because the offsets used below, such as 1024 + 183, are
// not aligned for a uint32_t. The value is in the machine's byte order, and the caller must make
// sure that at + 4 bytes exist.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// Compares lists by name alone: a prefix does not show up here, so tests that care about it look
// at EntryText as well.
std::vector<std::string> Names(const DroppedFiles& list) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.Count(); ++i)
        names.emplace_back(list.Name(i));
    return names;
}

class DroppedFilesTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Initialised from folder, so it has to stay declared after it.
    std::string root = folder.Path();

    void SetUp() override {
        // root/a.dat, root/b.lnk.txt, root/.verborgen, root/sub/c.dat, root/sub/deep/d.dat
        ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
        // mkdir creates one level at a time, so sub must exist before sub/deep.
        ASSERT_EQ(::mkdir((root + "/sub/deep").c_str(), 0755), 0);
        for (const char* f : {"/a.dat", "/b.TXT", "/.verborgen", "/sub/c.dat", "/sub/deep/d.dat"})
            WriteWholeFile(root + f, {1, 2, 3});
    }
};

// Depth is a mode, not a number of levels: -1 takes nothing from a folder, 0 takes its own files,
// and 1 already reaches sub/deep/d.dat two levels down. The hidden file .verborgen is expected at
// no depth. The order counts too, with a folder's own files before those of its subfolders.
TEST_F(DroppedFilesTest, FolderDepthDecidesHowDeepTheDropIsScanned) {
    struct Case {
        int32_t depth;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {-1, {}},
        {0, {"a.dat", "b.TXT"}},
        {1, {"a.dat", "b.TXT", "sub/c.dat", "sub/deep/d.dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        DropHandle drop{{root}};
        DroppedFiles list;
        list.SetFromDrop(drop, c.depth);
        std::vector<std::string> expected;
        for (const std::string& f : c.files)
            expected.push_back(root + "/" + f);
        EXPECT_EQ(Names(list), expected);
        // A scan without an exclusion list must announce as many files as the list really
        // received.
        EXPECT_EQ(DropScan(drop, c.depth, nullptr).total, c.files.size());
    }
}

TEST_F(DroppedFilesTest, ExcludedExtensionsAreSkippedAndCountedIgnoringCase) {
    // The array carries no count, so the nullptr ends it. Extensions are given without the dot,
    // and "txt" has to match b.TXT.
    const char* const excluded[] = {"txt", nullptr};
    // The second path does not exist. It still counts in dropped, but no entry comes of it.
    DropHandle drop{{root, root + "/fehlt.dat"}};
    DropScan scan(drop, 0, excluded);
    EXPECT_EQ(scan.dropped, 2u);
    EXPECT_EQ(scan.total, 2u);
    EXPECT_EQ(scan.excludedCount, 1u);
    DroppedFiles list;
    // The result is the number of entries added: the total of 2 less the 1 excluded.
    EXPECT_EQ(list.AddFromScan(scan), 1u);
    EXPECT_EQ(Names(list), std::vector<std::string>{root + "/a.dat"});
}

TEST_F(DroppedFilesTest, ASymbolicLinkIsTheLinuxShortcutAndAddsItsTarget) {
    ASSERT_EQ(::symlink((root + "/sub/c.dat").c_str(), (root + "/verweis.lnk").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/nirgends").c_str(), (root + "/tot.lnk").c_str()), 0);
    // ResolveShortcut works in place: on success the string holds the target instead of the link.
    std::string name = root + "/verweis.lnk";
    EXPECT_TRUE(ResolveShortcut(name));
    // The expected target also goes through realpath, since the temporary folder's own path may
    // contain links. With a null buffer realpath allocates the result, which is why it is freed
    // below.
    char* real = ::realpath((root + "/sub/c.dat").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string target = real;
    std::free(real);
    EXPECT_EQ(name, target);

    std::string plain = root + "/a.dat";
    // For an ordinary file the answer is false and the name must stay as it was.
    EXPECT_FALSE(ResolveShortcut(plain));
    EXPECT_EQ(plain, root + "/a.dat");

    // A dangling link is skipped without a word.
    DroppedFiles list;
    list.SetFromDrop(DropHandle{{root + "/verweis.lnk", root + "/tot.lnk"}}, 0);
    EXPECT_EQ(Names(list), std::vector<std::string>{target});
}

// A derived list in which each entry takes one following entry with it.
class PairedList : public DroppedFiles {
public:
    using DroppedFiles::DroppedFiles;
    int32_t ExtraEntries(uint32_t) override { return 1; }
};

TEST(DroppedFilesEdit, BuffersTextsAndExtraEntries) {
    DroppedFiles list(2);
    // Each name in the buffer ends with a zero byte, so the buffer's length cannot be found with
    // strlen; the count of 3 says where to stop.
    EXPECT_EQ(list.AddFromBuffer("x\0yy\0zzz\0", 3), 3u);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"x", "yy", "zzz"}));
    EXPECT_EQ(list.RemoveAt(1), 2u);
    // RemoveAt returns the number of entries left. Index 7 is out of range, so nothing is removed
    // and the count stays 2.
    EXPECT_EQ(list.RemoveAt(7), 2u);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"x", "zzz"}));

    PairedList paired;
    // The result counts the 2 names taken from the buffer, while the list ends up with 3 entries:
    // the empty one after "a" comes from ExtraEntries. No such entry follows "b", the last name.
    EXPECT_EQ(paired.AddFromBuffer("a\0b\0", 2), 2u);
    EXPECT_EQ(Names(paired), (std::vector<std::string>{"a", "", "b"}));
}

TEST(DroppedFilesEdit, SetEntryKeepsThePrefixBytes) {
    DroppedFiles list(4);
    // Setting entry 2 of an empty list also creates entries 0 and 1 with empty names. The result 5
    // is one more than the length of "kurz"; the 4 prefix bytes are not part of it.
    EXPECT_EQ(list.SetEntry(2, "kurz"), 5);
    EXPECT_EQ(list.Count(), 3u);
    // The prefix is binary and holds a zero byte, so it is written with memcpy and checked with
    // memcmp; a string comparison would stop at the second byte.
    std::memcpy(list.PrefixBytes(2), "\x01\x00\x02\x03", 4);
    list.SetEntry(2, "ein viel laengerer Name");
    EXPECT_EQ(std::memcmp(list.EntryText(2), "\x01\x00\x02\x03", 4), 0);
    EXPECT_STREQ(list.Name(2), "ein viel laengerer Name");
    EXPECT_STREQ(list.Name(0), "");
}

TEST(DroppedFilesEdit, ReplaceDirectoryKeepsTheFileNameOrTheTailFromN) {
    DroppedFiles list;
    list.SetEntry(0, "C:\\alt\\unter\\bild.fit");
    // With 0 as the last argument only the file name survives. Backslashes count as separators in
    // the old path, and the missing slash after "/neu" is added.
    EXPECT_EQ(list.ReplaceDirectory(0, "/neu", 0), 4);
    EXPECT_STREQ(list.Name(0), "/neu/bild.fit");
    list.SetEntry(0, "/alt/unter/bild.fit");
    // Keeps the old name from index 5 on: "/alt/" is five characters, so "unter/bild.fit" remains.
    // The slash already at the end of "/neu/" is not doubled.
    list.ReplaceDirectory(0, "/neu/", 5);
    EXPECT_STREQ(list.Name(0), "/neu/unter/bild.fit");
}

class DroppedFilesRecordTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string name = folder.File("liste.xdf");
    static constexpr uint16_t kType = 40;

    // The header must be filled from the list before WriteXdf gets it. A failed ASSERT leaves just
    // this helper, not the test that called it.
    void WriteList(DroppedFiles& list, uint16_t value) {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
        DroppedFilesHeader header;
        list.FillXdfHeader(header);
        ASSERT_EQ(list.WriteXdf(xdf, header, value, kType), nullptr);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }

    // Returns ReadXdf's result, nullptr for success or else the error text. Opening is checked
    // with EXPECT because ASSERT needs a function returning void.
    const char* ReadList(DroppedFiles& list, uint16_t* value = nullptr) {
        XtdDataFile xdf;
        EXPECT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
        DroppedFilesHeader header;
        return list.ReadXdf(xdf, header, 0, kType, value);
    }
};

TEST_F(DroppedFilesRecordTest, TheRecordHasItsFixedLayout) {
    DroppedFiles list(2);
    list.SetEntry(0, "a.fit");
    std::memcpy(list.PrefixBytes(0), "PQ", 2);
    list.SetEntry(1, "bc");
    WriteList(list, 77);
    const std::vector<uint8_t> bytes = ReadWholeFile(name);
    // The record starts after 1024 bytes and has a 172-byte header. Each entry is a 4-byte length,
    // then prefix and name without a final zero: 2 + 5 = 7 bytes for "a.fit" and 2 + 2 = 4 for
    // "bc".
    ASSERT_EQ(bytes.size(), 1024u + 172 + (4 + 7) + (4 + 4));
    const uint8_t* r = bytes.data() + 1024;
    EXPECT_EQ(r[0] | r[1] << 8, 172);
    EXPECT_EQ(r[2], 4);
    EXPECT_EQ(r[3], 0);
    // Prefix size and entry count are both 2 here, so this test would not notice if they changed
    // places. The damaged-record test below treats offset 8 as the count.
    EXPECT_EQ(U32At(bytes, 1024 + 4), 2u);
    EXPECT_EQ(U32At(bytes, 1024 + 8), 2u);
    for (size_t k = 12; k < 172; ++k)
        ASSERT_EQ(r[k], 0) << k;
    EXPECT_EQ(U32At(bytes, 1024 + 172), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r) + 176, 7), "PQa.fit");
    // The first entry's text begins at 172 + 4 = 176 and takes 7 bytes, which puts the second
    // length at 183 and its text at 187.
    EXPECT_EQ(U32At(bytes, 1024 + 183), 4u);
    // The second prefix was never set and must be written as zeros. The explicit length 4 keeps
    // those zeros in the expected string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r) + 187, 4), std::string("\0\0bc", 4));

    DroppedFiles back(2);
    uint16_t value = 0;
    ASSERT_EQ(ReadList(back, &value), nullptr);
    // 77 occurs nowhere in the record's bytes, so it has to come back from the 1024 bytes before
    // it.
    EXPECT_EQ(value, 77);
    EXPECT_EQ(Names(back), (std::vector<std::string>{"a.fit", "bc"}));
    EXPECT_EQ(std::memcmp(back.EntryText(0), "PQ", 2), 0);
}

TEST_F(DroppedFilesRecordTest, AnOlderPrefixIsWidenedAndANewerOneRefused) {
    DroppedFiles list(8);
    list.SetEntry(0, "/bilder/eins.fit");
    std::memcpy(list.PrefixBytes(0), "12345678", 8);
    list.SetEntry(1, "/bilder/zwei.fit");
    std::memcpy(list.PrefixBytes(1), "abcdefgh", 8);
    WriteList(list, 1);

    DroppedFiles wider(12);
    ASSERT_EQ(ReadList(wider), nullptr);
    EXPECT_EQ(Names(wider), (std::vector<std::string>{"/bilder/eins.fit", "/bilder/zwei.fit"}));
    // The four added bytes go behind the eight stored ones and in front of the name, and are zero
    // unless a derived class fills them.
    EXPECT_EQ(std::memcmp(wider.EntryText(0), "12345678\0\0\0\0", 12), 0);
    EXPECT_EQ(std::memcmp(wider.EntryText(1), "abcdefgh\0\0\0\0", 12), 0);

    DroppedFiles narrower(4);
    narrower.SetEntry(0, "bleibt");
    // A stored prefix of 8 does not fit a list with 4, and cutting it would lose data. The read is
    // refused before the existing entry is touched.
    EXPECT_STREQ(ReadList(narrower), kWrongObjectTypeText);
    EXPECT_EQ(Names(narrower), std::vector<std::string>{"bleibt"});
}

// A derived list that fills the bytes an older record lacks.
class MarkedList : public DroppedFiles {
public:
    using DroppedFiles::DroppedFiles;
    // Receives just the new bytes: going from prefix 1 to 3, added is 2 and the stored "P" stays
    // out of reach, giving "Pxxn".
    bool FillNewPrefix(char* bytes, uint32_t added) override {
        std::memset(bytes, 'x', added);
        return true;
    }
};

TEST_F(DroppedFilesRecordTest, ADerivedListFillsTheAddedPrefixBytes) {
    DroppedFiles list(1);
    list.SetEntry(0, "n");
    std::memcpy(list.PrefixBytes(0), "P", 1);
    WriteList(list, 1);
    MarkedList marked(3);
    ASSERT_EQ(ReadList(marked), nullptr);
    EXPECT_STREQ(marked.EntryText(0), "Pxxn");
}

TEST_F(DroppedFilesRecordTest, DamagedEntryLengthsAreRefusedAndTheListKept) {
    DroppedFiles list(4);
    list.SetEntry(0, "eins");
    list.SetEntry(1, "zwei");
    WriteList(list, 1);
    struct Case {
        const char* what;
        size_t at; // offset in the record
        uint32_t value;
    };
    // With prefix 4 the first entry takes 4 + 4 + 4 = 12 bytes, so 172 + 12 is the second entry's
    // length. By then the first entry has been read without error, so the old list may be replaced
    // only once the whole record has proved good.
    const std::vector<Case> cases = {
        {"length beyond the file", 172, 0x7FFFFFF0u},
        {"length shorter than the prefix", 172 + 12, 2},
        {"count beyond the file", 8, 0x10000000u},
    };
    const std::vector<uint8_t> good = ReadWholeFile(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case damages a fresh copy, so exactly one field is wrong at a time.
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + 1024 + c.at, &c.value, sizeof c.value);
        WriteWholeFile(name, bad);
        DroppedFiles back(4);
        back.SetEntry(0, "alt");
        EXPECT_NE(ReadList(back), nullptr);
        EXPECT_EQ(Names(back), std::vector<std::string>{"alt"});
    }
}

} // namespace
