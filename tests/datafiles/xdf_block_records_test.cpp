// Tests of the string-list, file-name and block records: their stored bytes, the
// way back, and records whose lengths do not fit the file or the caller's buffer.
#include "datafiles/xdf_container.h"

#include "core/containers/block_chain.h"
#include "core/strings/new_str.h"
#include "datafiles/file_errors.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Goes through memcpy because `at` may be unaligned. There is no bounds check: `at + 4` must lie
// within `bytes`. The word comes out in the machine's own byte order.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

class XdfBlockRecordsTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Built from `folder`, so it has to stay declared behind it: members are initialised in the
    // order of their declaration.
    std::string name = folder.File("bloecke.xdf");

    // Creates the container, lets `fill` write records, closes it.
    template <class F> void Write(F&& fill) {
        // The assertions return from the function they stand in, so this helper has to be void.
        // One that fails inside `fill` ends that lambda alone, and Close still runs. The caller
        // goes on in either case.
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
        fill(xdf);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
};

TEST_F(XdfBlockRecordsTest, AStringListStoresItsLinkWordBehindTheTexts) {
    NewStr list;
    list.AppendItem("eins");
    list.AppendItem("zwei");
    list.AppendItem("drei");
    // Taken before writing, because the expected offsets below are computed from it.
    const int32_t size = StrListSize(list.Data());
    Write([&](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteStringList(list, 5), nullptr);
        ASSERT_EQ(xdf.WriteStringList(nullptr, 6), nullptr);
    });
    const std::vector<uint8_t> bytes = ReadWholeFile(name);
    // The first record starts at byte 1024 with its length word, so its contents start at 1028.
    ASSERT_EQ(U32At(bytes, 1024), static_cast<uint32_t>(size));
    // The texts first (from the first element's text on), then its link word.
    EXPECT_EQ(std::memcmp(bytes.data() + 1028, list.Data(), size - 4), 0);
    // The link word fills the last four of the `size` bytes, which is why the comparison above
    // stops at `size - 4`.
    EXPECT_EQ(U32At(bytes, 1028 + size - 4), static_cast<uint32_t>(list.Link()));
    // The empty list: length 5, one text byte, link 0, a padding byte.
    const size_t second = 1028 + size + (size & 1);
    // `size & 1` adds a byte when the length is odd, so the second record starts at an even
    // offset. Byte 132 of the file, 120 + 8 + 4, has to hold that offset.
    EXPECT_EQ(U32At(bytes, 120 + 8 + 4), second);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + second, bytes.end()),
              (std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    NewStr back;
    // The first argument is a position, not an id: the lists were written with the ids 5 and 6 and
    // are read back as 0 and 1.
    ASSERT_EQ(xdf.ReadStringList(0, back), nullptr);
    EXPECT_EQ(StrListCount(back.Data()), 3);
    EXPECT_STREQ(back.ItemAt(0), "eins");
    EXPECT_STREQ(back.ItemAt(2), "drei");
    // `back` still holds three texts here. The count of 1 afterwards shows that a read replaces
    // the old list instead of adding to it.
    ASSERT_EQ(xdf.ReadStringList(1, back), nullptr);
    EXPECT_EQ(StrListCount(back.Data()), 1);
    EXPECT_STREQ(back.Text(), "");
}

TEST_F(XdfBlockRecordsTest, AStringListWhoseLinksLeaveTheRecordKeepsOnlyItsFirstText) {
    NewStr list;
    list.AppendItem("erste");
    list.AppendItem("zweite");
    Write([&](XtdDataFile& xdf) { ASSERT_EQ(xdf.WriteStringList(list, 0), nullptr); });
    std::vector<uint8_t> bytes = ReadWholeFile(name);
    const uint32_t length = U32At(bytes, 1024);
    const uint32_t far = 1000;
    // Overwrites the link word of the first element, which is stored as the last four bytes of the
    // contents. A link of 1000 points far past this short record, so following it would leave the
    // data that was read.
    std::memcpy(bytes.data() + 1028 + length - 4, &far, 4);
    WriteWholeFile(name, bytes);

    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    NewStr back;
    ASSERT_EQ(xdf.ReadStringList(0, back), nullptr);
    EXPECT_STREQ(back.Text(), "erste");
    // The link is reset to 0, so code that walks the list later stops after the first text.
    EXPECT_EQ(back.Link(), 0);
}

TEST_F(XdfBlockRecordsTest, FileNamesCarryTheirFlagInTheId) {
    Write([](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteFileName("/daten/messung.xdf", true), nullptr);
        ASSERT_EQ(xdf.WriteFileName("b.dat", false), nullptr);
        ASSERT_EQ(xdf.WriteText("kein Name", 7), nullptr);
    });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    // The two ids differ in the lowest bit alone: 33057 with the flag set, 33056 without it.
    EXPECT_EQ(xdf.FindEntryId(0, kXdfText), 33057);
    EXPECT_EQ(xdf.FindEntryId(1, kXdfText), 33056);
    NewStr text;
    bool flag = false;
    ASSERT_EQ(xdf.ReadFileName(0, text, &flag), nullptr);
    EXPECT_STREQ(text.Text(), "/daten/messung.xdf");
    EXPECT_TRUE(flag);
    ASSERT_EQ(xdf.ReadFileName(1, text, &flag), nullptr);
    EXPECT_FALSE(flag);
    // Entry 2 has the same record type as the file names but the id 7, so the id decides whether a
    // text counts as a file name. On this error the caller's text is emptied, and "b.dat" from the
    // previous read does not remain.
    EXPECT_STREQ(xdf.ReadFileName(2, text, &flag), "Dateinamenseintrag nicht gefunden!");
    EXPECT_STREQ(text.Text(), "");
    ASSERT_EQ(xdf.ReadString(2, text), nullptr);
    EXPECT_STREQ(text.Text(), "kein Name");
}

TEST_F(XdfBlockRecordsTest, BlocksAreLengthAndBytesWithoutPadding) {
    const char data[] = {1, 2, 3};
    Write([&](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteBlob(kXdfInt16Block, data, sizeof data, 9), nullptr);
        ASSERT_EQ(xdf.WriteBlob(kXdfRtfDocument, "abcde", 5, 4), nullptr);
    });
    const std::vector<uint8_t> bytes = ReadWholeFile(name);
    // The first record takes 4 + 3 = 7 bytes, so the second starts at the odd offset 1031. String
    // lists get a padding byte in this position, blocks do not.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1024, bytes.end()),
              (std::vector<uint8_t>{3, 0, 0, 0, 1, 2, 3, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'}));

    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    BlockChain back;
    uint16_t id = 0;
    // Position 0 counts within the record type: the document was written second but is the first
    // of its type.
    ASSERT_EQ(xdf.ReadBlob(0, kXdfRtfDocument, back, &id), nullptr);
    EXPECT_EQ(id, 4);
    ASSERT_EQ(back.TotalSize(), 5u);
    EXPECT_EQ(std::memcmp(back.Bytes(), "abcde", 5), 0);
}

TEST_F(XdfBlockRecordsTest, AFixedBlockOfAnotherSizeIsRefusedAndTheStructureKept) {
    const uint8_t stored[6] = {10, 20, 30, 40, 50, 60};
    Write([&](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteBlob(kXdfAxis, stored, sizeof stored, 0), nullptr);
    });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    // The sevens are a marker. Stored are 6 bytes and 7 are asked for, so a partial copy would
    // show up as 10, 20 and so on.
    uint8_t larger[7] = {7, 7, 7, 7, 7, 7, 7};
    EXPECT_STREQ(
        xdf.ReadFixedBlob(0, kXdfAxis, larger, sizeof larger, nullptr),
        "Ungültige Datenobjektgröße (aus neuerer Programm-Version oder beschädigter Datei)");
    EXPECT_EQ(std::vector<uint8_t>(larger, larger + 7), std::vector<uint8_t>(7, 7));
    uint8_t exact[6] = {};
    // The refusal does not spoil the open container: the same record can still be read with its
    // exact size.
    ASSERT_EQ(xdf.ReadFixedBlob(0, kXdfAxis, exact, sizeof exact, nullptr), nullptr);
    EXPECT_EQ(std::memcmp(exact, stored, 6), 0);
}

TEST_F(XdfBlockRecordsTest, SizedBlocksReadWhatFitsAndSkipTheRest) {
    // Records whose first word counts the whole record: 2-byte and 4-byte words.
    const uint8_t shortWord[] = {6, 0, 'a', 'b', 'c', 'd'};
    const uint8_t longWord[] = {8, 0, 0, 0, 1, 2, 3, 4};
    Write([&](XtdDataFile& xdf) {
        // A record made by hand takes three steps in this order: reserve an entry, write the
        // bytes, then complete the entry with its type and length. WriteChecked reports success as
        // 0, the other two as a null text.
        uint32_t entry = 0;
        ASSERT_EQ(xdf.NewEntry(&entry, 0), nullptr);
        ASSERT_EQ(xdf.WriteChecked(shortWord, sizeof shortWord), 0);
        ASSERT_EQ(xdf.CompleteEntry(entry, kXdfView, sizeof shortWord), nullptr);
        ASSERT_EQ(xdf.NewEntry(&entry, 0), nullptr);
        ASSERT_EQ(xdf.WriteChecked(longWord, sizeof longWord), 0);
        ASSERT_EQ(xdf.CompleteEntry(entry, kXdfView, sizeof longWord), nullptr);
    });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    uint8_t small[4] = {9, 9, 9, 9};
    // The last argument selects the width of the length word, here 1 for two bytes. The record has
    // 6 bytes and the buffer 4, so the word and 'a', 'b' arrive, and the cut still counts as
    // success.
    ASSERT_EQ(xdf.ReadSizedBlock(0, kXdfView, small, sizeof small, 1), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(small, small + 4), (std::vector<uint8_t>{6, 0, 'a', 'b'}));
    uint8_t large[12];
    std::memset(large, 9, sizeof large);
    // With 2 the length word has four bytes. The record gives 8 bytes for a buffer of 12, and the
    // last four keep their nines.
    ASSERT_EQ(xdf.ReadSizedBlock(1, kXdfView, large, sizeof large, 2), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(large, large + 12),
              (std::vector<uint8_t>{8, 0, 0, 0, 1, 2, 3, 4, 9, 9, 9, 9}));
    uint8_t raw[3] = {};
    // With 0 the read simply fills the 3 bytes of the buffer: the two bytes of the word, then 'a'.
    ASSERT_EQ(xdf.ReadSizedBlock(0, kXdfView, raw, sizeof raw, 0), nullptr);
    EXPECT_EQ(raw[2], 'a');
}

TEST_F(XdfBlockRecordsTest, LengthsBeyondTheFileAreRefusedBeforeAnyAllocation) {
    Write([](XtdDataFile& xdf) {
        const char text[] = "Text";
        ASSERT_EQ(xdf.WriteBlob(kXdfRtfDocument, text, 4, 0), nullptr);
        // Five bytes, so that the terminating zero of "Text" is stored as well.
        ASSERT_EQ(xdf.WriteSizedRecord(text, 5, 0, kXdfStringList), nullptr);
    });
    std::vector<uint8_t> bytes = ReadWholeFile(name);
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(bytes.data() + 1024, &huge, 4);
    // The block takes 4 + 4 = 8 bytes from 1024 on, which puts the length word of the list at
    // 1032. The value used is so close to the 32-bit limit that adding an offset of 16 or more
    // would wrap round to a small number.
    std::memcpy(bytes.data() + 1032, &huge, 4);
    WriteWholeFile(name, bytes);
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    BlockChain chain;
    NewStr text;
    EXPECT_STREQ(xdf.ReadBlob(0, kXdfRtfDocument, chain, nullptr), "Unerwartet Dateiende erreicht");
    EXPECT_EQ(chain.TotalSize(), 0u);
    EXPECT_STREQ(xdf.ReadStringList(0, text), "Unerwartet Dateiende erreicht");
    EXPECT_STREQ(text.Text(), "");
}

} // namespace
