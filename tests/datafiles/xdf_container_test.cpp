// Tests of the XDF container: the stored bytes of header and directory, directory
// growth through extension blocks, opening damaged and older files, and write
// failures.
#include "datafiles/xdf_container.h"

#include "datafiles/file_errors.h"
#include "datafiles/file_handles.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Copies bytewise, so the position needs no alignment, and reads in host byte order, which the
// tests expect to match the stored one. Nothing checks the range: the caller has to keep at + 4
// within the vector.
uint32_t U32AtXdfContainer(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

// The directory starts at byte 120 with 8 bytes an entry: type, id, offset. Index 112 therefore
// lies at 120 + 896 = 1016 and is the last one in front of byte 1024, where the records begin. A
// larger index would write into the records.
void PutEntry(std::vector<uint8_t>& bytes, size_t index, uint16_t type, uint16_t id,
              uint32_t offset) {
    const XdfEntry e{type, id, offset};
    std::memcpy(bytes.data() + 120 + 8 * index, &e, sizeof e);
}

std::string RecordText(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "r%d", i);
    return text;
}

class XdfContainerTest : public ::testing::Test {
protected:
    TempFolder folder;

    // A container of `count` text records "r0", "r1", ..., closed.
    std::string WriteTextRecords(const char* file, int count) {
        const std::string name = folder.File(file);
        XtdDataFile xdf;
        EXPECT_EQ(xdf.CreateFile(name.c_str(), 0, "Liste"), nullptr);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(xdf.WriteText(RecordText(i).c_str(), 0), nullptr);
        EXPECT_EQ(xdf.Close(true), nullptr);
        return name;
    }
};

TEST_F(XdfContainerTest, AContainerWithoutRecordsStaysEmpty) {
    const std::string name = folder.File("leer.xdf");
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, "nichts"), nullptr);
    }
    EXPECT_TRUE(ReadWholeFile(name).empty());
    XtdDataFile xdf;
    // An existing file is refused although it is empty. Opening it fails as well, because zero
    // bytes are fewer than the 1024 of header and directory.
    EXPECT_STREQ(xdf.CreateFile(name.c_str(), 0, nullptr), "Zieldatei existiert schon");
    EXPECT_STREQ(xdf.OpenFile(name.c_str(), false), "Unerwartet Dateiende erreicht");
}

TEST_F(XdfContainerTest, OneTextRecordGivesTheExactFile) {
    const std::string name = folder.File("eins.xdf");
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(name.c_str(), 0x12345678, "Beschreibung ä"), nullptr);
        ASSERT_EQ(xdf.WriteText("abc", 7), nullptr);
        // The destructor completes the file.
    }
    // Starting from zeros makes the comparison cover what is not set below as well: the reserved
    // words from 20 to 39, the rest of the description and the 112 unused entries. The size is
    // 1024 + 2 for the length word + 4 for "abc" and its terminator.
    std::vector<uint8_t> expected(1030, 0);
    PutU32(expected, 0, 0x17A6BB14);
    PutU32(expected, 4, 0x12345678);
    PutU32(expected, 8, 8);
    PutU32(expected, 12, 1024);
    PutU32(expected, 16, 1030);
    const char description[] = "Beschreibung ä"; // Windows-1252: one byte for ä
    // Guards the encoding of this source: twelve letters, a space, one byte for the umlaut and the
    // terminator give 15, while UTF-8 would give 16 and change the expected bytes.
    ASSERT_EQ(sizeof description, 15u);
    std::memcpy(expected.data() + 40, description, sizeof description);
    PutEntry(expected, 0, 1, 7, 1024);
    const uint8_t record[] = {4, 0, 'a', 'b', 'c', 0};
    std::memcpy(expected.data() + 1024, record, sizeof record);
    EXPECT_EQ(ReadWholeFile(name), expected);

    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    EXPECT_EQ(xdf.GetFileKind(), 0x12345678u);
    EXPECT_STREQ(xdf.GetDescription(), "Beschreibung ä");
    char text[16];
    EXPECT_EQ(xdf.ReadStringInto(0, text, sizeof text), nullptr);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(xdf.ReadStringInto(0, text, 3), nullptr);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(xdf.FindEntryId(0, kXdfText), 7);
}

TEST_F(XdfContainerTest, OddAndEvenTextLengths) {
    const std::string name = folder.File("pad.xdf");
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
        ASSERT_EQ(xdf.WriteText("abcd", 0), nullptr);  // length 5, one padding byte
        ASSERT_EQ(xdf.WriteText(nullptr, 0), nullptr); // the empty text: length 1, padded
        // The first record takes 2 + 5 + 1 = 8 bytes, the second 2 + 1 + 1 = 4, so both start on
        // an even offset.
        EXPECT_EQ(xdf.DataEnd(), 1024u + 8 + 4);
    }
    const std::vector<uint8_t> bytes = ReadWholeFile(name);
    ASSERT_EQ(bytes.size(), 1036u);
    const std::vector<uint8_t> records(bytes.begin() + 1024, bytes.end());
    EXPECT_EQ(records, (std::vector<uint8_t>{5, 0, 'a', 'b', 'c', 'd', 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(U32AtXdfContainer(bytes, 120 + 12), 1032u); // offset of the second record
}

// Checks the growth in memory first, then in the stored bytes, then after reopening. With 112
// records in the header, 225 in the first block and one in the second, 338 is the smallest count
// that needs both blocks.
TEST_F(XdfContainerTest, TheDirectoryGrowsThroughExtensionBlocks) {
    const std::string name = folder.File("viele.xdf");
    uint32_t endBefore113 = 0;
    uint32_t endBefore338 = 0;
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
        for (int i = 0; i < 338; ++i) {
            // Taken before the write that needs a new block, as the block goes to the current end
            // of the data and the record behind it. The 112 records before it take 10 * 6 + 90 * 6
            // + 12 * 8 = 696 bytes, so the first block starts at 1720.
            if (i == 112) endBefore113 = xdf.DataEnd();
            // Record 337 is not entry 337: the extension entry at 112 moves the later records up
            // by one, so record 336 sits at 337 and the next slot, 338, has to become the second
            // extension entry.
            if (i == 337) endBefore338 = xdf.DataEnd();
            ASSERT_EQ(xdf.WriteText(RecordText(i).c_str(), 0), nullptr);
        }
        // The header keeps 112 records; entry 112 chains to 226 further entries.
        const XdfEntry* ext = xdf.Entry(112);
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ext->type, 26);
        EXPECT_EQ(ext->id, 226);
        EXPECT_EQ(ext->offset, endBefore113);
        EXPECT_EQ(xdf.Entry(113)->offset, endBefore113 + 1808);
        // The last entry of the first block chains to 256 more.
        const XdfEntry* ext2 = xdf.Entry(338);
        EXPECT_EQ(ext2->type, 26);
        EXPECT_EQ(ext2->id, 256);
        EXPECT_EQ(ext2->offset, endBefore338);
        // The first block ends at 1720 + 1808 = 3528 and 225 records of 8 bytes follow, so the
        // second block starts at 5328 and its record at 5328 + 2048 = 7376.
        EXPECT_EQ(xdf.Entry(339)->offset, endBefore338 + 2048);
        EXPECT_EQ(xdf.LastIndex(), 594u);
        EXPECT_EQ(xdf.CountEntries(kXdfText), 338);
        EXPECT_EQ(xdf.CountEntries(0), 340);
        EXPECT_EQ(xdf.Close(true), nullptr);
    }
    const std::vector<uint8_t> bytes = ReadWholeFile(name);
    // Entry 112 in the header, and the first block's last entry in the file.
    EXPECT_EQ(U32AtXdfContainer(bytes, 120 + 8 * 112), 26u | (226u << 16));
    EXPECT_EQ(U32AtXdfContainer(bytes, 120 + 8 * 112 + 4), endBefore113);
    EXPECT_EQ(U32AtXdfContainer(bytes, endBefore113 + 8 * 225), 26u | (256u << 16));
    EXPECT_EQ(U32AtXdfContainer(bytes, endBefore113 + 8 * 225 + 4), endBefore338);

    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    EXPECT_EQ(xdf.LastIndex(), 594u);
    EXPECT_EQ(xdf.FirstFree(), 340u);
    std::vector<XdfEntry> stored;
    for (uint32_t i = 0; i <= xdf.LastIndex(); ++i)
        stored.push_back(*xdf.Entry(i));
    EXPECT_EQ(stored[112].offset, endBefore113);
    EXPECT_EQ(stored[338].offset, endBefore338);
    EXPECT_EQ(stored[113].offset, endBefore113 + 1808);
    // These are ordinals among the texts, not directory indexes, and they lie on both sides of the
    // two changes of block. Ordinal 112 is entry 113, ordinal 337 is entry 339.
    for (int n : {0, 111, 112, 336, 337}) {
        char text[16];
        ASSERT_EQ(xdf.ReadStringInto(n, text, sizeof text), nullptr) << n;
        EXPECT_EQ(text, RecordText(n));
    }
    // Navigation steps over the extension entries.
    xdf.SetCurrent(111);
    xdf.NextEntry();
    EXPECT_EQ(xdf.Current(), 113u);
    xdf.SetCurrent(112);
    // An ordinal of -1 looks forward from the current entry instead of counting from the start;
    // entry 112 is no text, so the search ends at 113.
    ASSERT_EQ(xdf.SeekEntry(-1, kXdfText), nullptr);
    EXPECT_EQ(xdf.Current(), 113u);
    EXPECT_EQ(xdf.FindEntryIndex(112, kXdfText), 113);
    EXPECT_EQ(xdf.GetTypeOrdinal(113, 0), 112);
    EXPECT_EQ(xdf.FindEntryFrom(kXdfExtension, 113), 338);
}

TEST_F(XdfContainerTest, AppendingToAnExtendedContainerKeepsItsEntries) {
    // 120 records fill entries 0 to 111 and 113 to 120, with the extension entry between them. The
    // append therefore goes to 121 inside the existing block and must not start another one.
    const std::string name = WriteTextRecords("anhang.xdf", 120);
    std::vector<XdfEntry> before;
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.OpenFile(name.c_str(), true), nullptr);
        for (uint32_t i = 0; i <= xdf.LastIndex(); ++i)
            before.push_back(*xdf.Entry(i));
        ASSERT_EQ(xdf.WriteText("neu", 0), nullptr);
    }
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    EXPECT_EQ(xdf.LastIndex(), 338u);
    for (uint32_t i = 0; i < before.size(); ++i) {
        // Free slots were copied too, and one of them, 121, has meanwhile taken the new record, so
        // they are left out of the comparison.
        if (before[i].type == 0) continue;
        EXPECT_EQ(xdf.Entry(i)->offset, before[i].offset) << i;
    }
    char text[16];
    ASSERT_EQ(xdf.ReadStringInto(120, text, sizeof text), nullptr);
    EXPECT_STREQ(text, "neu");
    EXPECT_EQ(xdf.CountEntries(kXdfText), 121);
}

TEST_F(XdfContainerTest, RejectsUnknownHeaders) {
    const std::string name = WriteTextRecords("kopf.xdf", 1);
    std::vector<uint8_t> bytes = ReadWholeFile(name);
    XtdDataFile xdf;

    PutU32(bytes, 12, 1025);
    WriteWholeFile(name, bytes);
    EXPECT_STREQ(xdf.OpenFile(name.c_str(), false), "Dateiformat nicht bekannt");
    EXPECT_FALSE(xdf.IsOpen());

    PutU32(bytes, 12, 1024);
    PutU32(bytes, 0, 0x17A6BB15);
    WriteWholeFile(name, bytes);
    EXPECT_STREQ(xdf.OpenFile(name.c_str(), false), "Dateiformat nicht bekannt");

    PutU32(bytes, 0, 0x17A6BB14);
    WriteWholeFile(name, bytes);
    EXPECT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    EXPECT_EQ(XdfMagicVersion(0x17A6BB13), 1);
    EXPECT_EQ(XdfMagicVersion(0x17A6BB14), 2);
    EXPECT_EQ(XdfMagicVersion(0), 0);
}

TEST_F(XdfContainerTest, TruncatedAndCorruptedDirectoriesAreErrors) {
    const std::string name = WriteTextRecords("lang.xdf", 113);
    const std::vector<uint8_t> good = ReadWholeFile(name);
    const uint32_t block = U32AtXdfContainer(good, 120 + 8 * 112 + 4);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"shorter than the header",
         {good.begin(), good.begin() + 1000},
         "Unerwartet Dateiende erreicht"},
        {"ends inside the extension block",
         {good.begin(), good.begin() + block + 100},
         "Unerwartet Dateiende erreicht"},
        {"block far beyond the end",
         [&] {
             auto b = good;
             // 65535 entries take 524280 bytes, and with the offset 0x7FFFFFF0 the end lies beyond
             // the signed 32-bit range. The check against the file length has to hold for that sum
             // as well.
             PutEntry(b, 112, 26, 65535, 0x7FFFFFF0);
             return b;
         }(),
         "Unerwartet Dateiende erreicht"},
        {"chain that loops on itself",
         [&] {
             auto b = good;
             // A block of one entry is its own last entry, and the copy put there points to the
             // same block again. Following the chain without a limit would not end; the open has
             // to report an error instead.
             PutEntry(b, 112, 26, 1, block);
             std::memcpy(b.data() + block, b.data() + 120 + 8 * 112, 8);
             return b;
         }(),
         "Unerwartet Dateiende erreicht"},
    };
    for (const auto& c : cases) {
        const std::string damaged = folder.File("kaputt.xdf");
        WriteWholeFile(damaged, c.bytes);
        XtdDataFile xdf;
        EXPECT_STREQ(xdf.OpenFile(damaged.c_str(), false), c.error) << c.what;
        EXPECT_FALSE(xdf.IsOpen()) << c.what;
        EXPECT_EQ(xdf.LastIndex(), 112u) << c.what;
        EXPECT_EQ(ReadWholeFile(damaged), c.bytes) << c.what;
    }
}

TEST_F(XdfContainerTest, AnOlderFileIsCleanedInMemoryOnly) {
    std::vector<uint8_t> bytes(1024 + 6, 0);
    PutU32(bytes, 0, 0x17A6BB13);
    PutU32(bytes, 8, 8);
    PutU32(bytes, 12, 1024);
    PutU32(bytes, 16, 1030);
    for (size_t at = 20; at < 40; at += 4)
        PutU32(bytes, at, 0xDEADBEEF);
    std::memcpy(bytes.data() + 40, "alt", 4);
    PutEntry(bytes, 0, 1, 0, 1024);
    // Entry 1 stays zero and ends the used part of the directory. The entries behind it look used,
    // with type 5, but the open has to treat them as free.
    for (size_t i = 2; i < 113; ++i)
        PutEntry(bytes, i, 5, 99, 0x12345);
    // Offset 2000 lies beyond the 1030 bytes of the file, so following this entry would make the
    // open fail.
    PutEntry(bytes, 112, 26, 10, 2000); // no chain is followed in the older version
    const uint8_t record[] = {4, 0, 'x', 'y', 'z', 0};
    std::memcpy(bytes.data() + 1024, record, sizeof record);
    const std::string name = folder.File("alt.xdf");
    WriteWholeFile(name, bytes);

    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
        const uint32_t magic = xdf.Header().magic;
        EXPECT_EQ(magic, 0x17A6BB14u);
        uint32_t reserved[5];
        std::memcpy(reserved, xdf.Header().reserved, sizeof reserved);
        for (uint32_t word : reserved)
            EXPECT_EQ(word, 0u);
        EXPECT_EQ(xdf.CountEntries(0), 1);
        EXPECT_EQ(xdf.GetEntryType(5), 0);
        EXPECT_EQ(xdf.GetEntryType(112), 0);
        EXPECT_EQ(xdf.FirstFree(), 1u);
        EXPECT_EQ(xdf.LastIndex(), 112u);
    }
    EXPECT_EQ(ReadWholeFile(name), bytes); // opened read-only: unchanged
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.OpenFile(name.c_str(), true), nullptr);
    }
    EXPECT_EQ(ReadWholeFile(name), bytes); // nothing written: unchanged
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.OpenFile(name.c_str(), true), nullptr);
        // The first added record brings the cleaned header and directory to the disk. "neu" takes
        // 6 bytes, which moves the end of the data from 1030 to 1036.
        ASSERT_EQ(xdf.WriteText("neu", 3), nullptr);
    }
    const std::vector<uint8_t> upgraded = ReadWholeFile(name);
    ASSERT_EQ(upgraded.size(), 1036u);
    EXPECT_EQ(U32AtXdfContainer(upgraded, 0), 0x17A6BB14u);
    EXPECT_EQ(U32AtXdfContainer(upgraded, 20), 0u);
    EXPECT_EQ(U32AtXdfContainer(upgraded, 16), 1036u);
    EXPECT_EQ(U32AtXdfContainer(upgraded, 120 + 8), 1u | (3u << 16));
    EXPECT_EQ(U32AtXdfContainer(upgraded, 120 + 8 * 5), 0u);
}

TEST_F(XdfContainerTest, AppendingNeedsAConsistentEndOfData) {
    const std::string name = WriteTextRecords("ende.xdf", 2);
    std::vector<uint8_t> bytes = ReadWholeFile(name);
    PutU32(bytes, 16, 0); // appending would overwrite the header
    WriteWholeFile(name, bytes);
    XtdDataFile xdf;
    EXPECT_STREQ(xdf.OpenFile(name.c_str(), true), "Dateiformat nicht bekannt");
    // The records are 6 bytes each, at 1024 and 1030, so the right value is 1036. With 1028 an
    // append would write over the end of the first record and over the second.
    PutU32(bytes, 16, 1028); // before the second record
    WriteWholeFile(name, bytes);
    EXPECT_STREQ(xdf.OpenFile(name.c_str(), true), "Dateiformat nicht bekannt");
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr); // reading is fine
    char text[8];
    EXPECT_EQ(xdf.ReadStringInto(1, text, sizeof text), nullptr);
    EXPECT_STREQ(text, "r1");
    xdf.Close(false);
    EXPECT_EQ(ReadWholeFile(name), bytes);
}

TEST_F(XdfContainerTest, OpenHandleGivesTheHandleBackOnErrors) {
    const std::string name = folder.File("h.xdf");
    WriteWholeFile(name, std::vector<uint8_t>(1024, 0x55));
    int32_t fd = -1;
    ASSERT_EQ(OpenFileHandle(name.c_str(), false, &fd), nullptr);
    {
        XtdDataFile xdf;
        EXPECT_STREQ(xdf.OpenHandle(fd, false), "Dateiformat nicht bekannt");
        EXPECT_FALSE(xdf.IsOpen());
    }
    // Checked after the container is destroyed: a closed descriptor would give -1, and a position
    // other than 0 would show what the failed open had read.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    ::close(fd);

    const std::string good = WriteTextRecords("g.xdf", 1);
    ASSERT_EQ(OpenFileHandle(good.c_str(), false, &fd), nullptr);
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenHandle(fd, false), nullptr);
    EXPECT_EQ(xdf.CountEntries(kXdfText), 1);
    xdf.Close(false);
}

// A disk container whose medium fills up after a number of bytes, or fails one
// write of a given size.
class FailingContainer : public XtdDataFile {
public:
    int64_t budget = 1 << 30;
    // A write of exactly this many bytes is refused once; the value is then reset, so a repeated
    // write of the same size gets through.
    uint32_t failSize = 0;
    // A refused write passes nothing on and costs no budget, so there are no partial writes, and a
    // smaller write may still succeed afterwards.
    int32_t WriteRawCode(const void* buffer, uint32_t count) override {
        if (count == failSize) {
            failSize = 0;
            return kFileDiskFull;
        }
        if (count > budget) return kFileDiskFull;
        budget -= count;
        return XtdDataFile::WriteRawCode(buffer, count);
    }
};

// Records added to an existing container on a medium that fills up: the write
// fails, and the file is the old one byte for byte, without the start of the
// records that could not be completed; as much when the records were written
// but the directory was not.
TEST_F(XdfContainerTest, AFailedAppendLeavesTheOldFileAsItWas) {
    struct Case {
        const char* what;
        int64_t budget;       // bytes the medium takes after the open
        int32_t records;      // records written before the close
        bool failsAtTheClose; // the records fit, the directory does not
    };
    // A record of 250 letters takes 2 + 251 + 1 = 254 bytes. With 3 bytes only the length word
    // fits; with 600 the third text fails after two whole records; with 1000 both records fit, and
    // the 492 left are too few for the 1024 of header and directory.
    for (const Case& c : {Case{"record", 3, 1, false}, Case{"long record", 600, 3, false},
                          Case{"directory", 1000, 2, true}}) {
        SCOPED_TRACE(c.what);
        const std::string name = WriteTextRecords((std::string(c.what) + ".xdf").c_str(), 1);
        const std::vector<uint8_t> before = ReadWholeFile(name);
        {
            FailingContainer xdf;
            ASSERT_EQ(xdf.OpenFile(name.c_str(), true), nullptr);
            xdf.budget = c.budget;
            const std::string text(250, 'x');
            const char* error = nullptr;
            for (int32_t i = 0; i < c.records && !error; ++i)
                error = xdf.WriteText(text.c_str(), 0);
            if (c.failsAtTheClose) {
                ASSERT_EQ(error, nullptr);
                error = xdf.Close(true);
            }
            EXPECT_STREQ(error, "Diskette/Platte voll");
            EXPECT_FALSE(xdf.IsOpen());
        }
        EXPECT_EQ(ReadWholeFile(name), before);
        XtdDataFile xdf;
        ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
        EXPECT_EQ(xdf.CountEntries(0), 1);
    }
}

// Records added to a container and finished (the descriptor handed on to whoever
// writes further): the old length is no longer one to cut back to, not even for
// a file whose descriptor the same object adopts afterwards and closes unfinished.
TEST_F(XdfContainerTest, AFinishedAppendCutsNothingBackLater) {
    struct Handing : XtdDataFile {
        int32_t Descriptor() const { return handle; }
    };
    const std::string first = WriteTextRecords("erste.xdf", 1);
    // Six records make 1060 bytes, more than the 1030 the first file had before its append. A
    // remembered old length of 1030 would cut this file and show up in the comparison.
    const std::string second = WriteTextRecords("zweite.xdf", 6);
    const std::vector<uint8_t> secondBefore = ReadWholeFile(second);
    Handing xdf;
    ASSERT_EQ(xdf.OpenFile(first.c_str(), true), nullptr);
    ASSERT_EQ(xdf.WriteText("neu", 0), nullptr);
    const int32_t firstHandle = xdf.Descriptor();
    ASSERT_EQ(xdf.Detach(), nullptr);
    ::close(firstHandle);
    int32_t secondHandle = -1;
    // Opened for writing, because a read-only descriptor could not be cut and the test would prove
    // nothing.
    ASSERT_EQ(OpenFileHandle(second.c_str(), true, &secondHandle), nullptr);
    ASSERT_EQ(xdf.Attach(secondHandle), nullptr);
    xdf.Close(false);
    EXPECT_EQ(ReadWholeFile(second), secondBefore);
    XtdDataFile check;
    ASSERT_EQ(check.OpenFile(first.c_str(), false), nullptr);
    EXPECT_EQ(check.CountEntries(0), 2);
}

TEST_F(XdfContainerTest, AFailedUncheckedWriteIsNeverSuccess) {
    const std::string name = folder.File("u.xdf");
    FailingContainer xdf;
    ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
    // The budget stays large and failSize is reset after the refusal, so the text behind the
    // length word would be accepted. The error must survive such a later success.
    xdf.failSize = 2; // the length word of the text record
    EXPECT_STREQ(xdf.WriteText("abc", 0), "Diskette/Platte voll");
    EXPECT_FALSE(xdf.IsOpen());
}

TEST_F(XdfContainerTest, AFailedDirectoryWriteFailsTheClose) {
    const std::string name = folder.File("d.xdf");
    FailingContainer xdf;
    ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
    ASSERT_EQ(xdf.WriteText("abc", 0), nullptr);
    // Lowered only now, so the record is written and the 1024 bytes of header and directory are
    // what fails.
    xdf.budget = 100;
    EXPECT_STREQ(xdf.Close(true), "Diskette/Platte voll");
    EXPECT_FALSE(xdf.IsOpen());
}

TEST_F(XdfContainerTest, NoRecordsWithoutAFile) {
    XtdDataFile xdf;
    uint32_t entry = 0;
    EXPECT_STREQ(xdf.NewEntry(&entry, 0), "Keine Datei zum Schreiben geöffnet");
    EXPECT_STREQ(xdf.SeekEntry(0, kXdfText), "Keine Datei zum Lesen geöffnet");
    EXPECT_STREQ(xdf.SeekEntry(-1, 0), "Unerwartet Dateiende erreicht");
    EXPECT_STREQ(xdf.WriteText("x", 0), "Keine Datei zum Schreiben geöffnet");
}

TEST_F(XdfContainerTest, LongTextsAreRefused) {
    const std::string name = folder.File("lang.xdf");
    XtdDataFile xdf;
    ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
    const std::string text(65535, 'a'); // 65536 bytes with the terminator
    // The length word has 16 bits and ends at 65535, one less than this text needs. Unlike a
    // failed write, the refusal leaves the file open and adds no entry: the string list that
    // follows is the only record.
    EXPECT_STREQ(xdf.WriteText(text.c_str(), 0), "Maximale Stringlänge überschritten");
    EXPECT_EQ(xdf.WriteText(text.c_str(), 0, kXdfStringList), nullptr);
    EXPECT_EQ(xdf.CountEntries(0), 1);
}

} // namespace
