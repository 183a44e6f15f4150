// Tests of the file-information listings: the XDF tree with its indentation and
// header lines, a damaged container, the text listing's limit and the hex dump.
#include "datafiles/file_info_listing.h"

#include "core/arrays/arry.h"
#include "datafiles/asyst_file.h"
#include "datafiles/file_handles.h"
#include "datafiles/xdf_container.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Values equal their index, so Ramp(3) holds 0, 1 and 2.
Arry Ramp(int32_t n) {
    Arry array;
    array.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        array.At1D<double>(i) = i;
    return array;
}

// Leaves four directory entries in this order: the data set (type 14), its two arrays (13) and the
// text (1). The listing tests rely on that order and count. The function returns void because
// ASSERT_* can leave only a void function; a failed assertion ends this helper, not the calling
// test.
void WriteContainer(const std::string& name, const char* description) {
    XtdDataFile xdf;
    ASSERT_EQ(xdf.CreateFile(name.c_str(), 7, description), nullptr);
    const Arry x = Ramp(3);
    const Arry y = Ramp(3);
    // The third slot stays null: the count of 2 passed below covers X and Y.
    const Arry* xy[3] = {&x, &y, nullptr};
    ASSERT_EQ(xdf.WriteDataSetArrays(xy, 2, 0, "Messung", 0), nullptr);
    ASSERT_EQ(xdf.WriteText("Notiz", 0), nullptr);
    ASSERT_EQ(xdf.Close(true), nullptr);
}

// Opens the file, hands the raw handle to one of the List functions and returns its error text, or
// null on success. If opening fails, that error is returned at once and the listing stays
// untouched.
template <class F> const char* WithHandle(const std::string& name, FileListing& listing, F&& list) {
    int32_t handle = -1;
    if (const char* error = OpenFileHandle(name.c_str(), false, &handle)) return error;
    const char* error = list(handle, listing);
    // Closed before the result is looked at, so a listing that fails does not leak the handle.
    close(handle);
    return error;
}

// Runs once without and once with a description, because the description decides whether header
// lines stand before the tree.
TEST(FileInfoListing, XdfTreeIndentsTheArraysOfADataSet) {
    TempFolder folder;
    for (const char* description : {"", "Probe A"}) {
        SCOPED_TRACE(description);
        // Both passes share one folder, so the description picks the name: baum0.xdf without it,
        // baum1.xdf with it.
        const std::string name =
            folder.File(std::string("baum") + (*description ? "1" : "0") + ".xdf");
        WriteContainer(name, description);
        FileListing listing;
        ASSERT_EQ(WithHandle(name, listing, ListXdfFile), nullptr);
        EXPECT_EQ(listing.kindText, "XDF (Typ = 7)");
        const int32_t head = *description ? 3 : 0;
        EXPECT_EQ(listing.headerLines, head);
        // Four tree lines follow the header: one data set, two arrays and one text. That makes 7
        // lines with a description and 4 without.
        ASSERT_EQ(listing.lines.size(), static_cast<size_t>(head + 4));
        if (head) {
            EXPECT_EQ(listing.lines[0], "Kommentar:");
            EXPECT_EQ(listing.lines[1], "Probe A");
            EXPECT_EQ(listing.lines[2], "Objekte:");
        }
        const std::string set = listing.lines[static_cast<size_t>(head)];
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        // What follows the tab is left open here.
        EXPECT_EQ(set.rfind(" Datensatz (ID = 14)\t", 0), 0u) << set;
        // The " . " prefix marks an array as belonging to the data set above it. The text further
        // down is back at the top level with a single leading blank.
        EXPECT_EQ(listing.lines[static_cast<size_t>(head + 1)].rfind(" . Array (ID = 13)\t", 0),
                  0u);
        EXPECT_EQ(listing.lines[static_cast<size_t>(head + 2)].rfind(" . Array (ID = 13)\t", 0),
                  0u);
        EXPECT_EQ(listing.lines[static_cast<size_t>(head + 3)].rfind(" String (64K) (ID = 1)\t", 0),
                  0u);
        // The type is taken back out of the displayed line, so the "(ID = 14)" part is more than
        // decoration. A header line has no such part and gives -1.
        EXPECT_EQ(ListedRecordType(set), 14);
        EXPECT_EQ(ListedRecordType("Kommentar:"), -1);
    }
}

// Damage to one record must not stop the listing: the tree still shows its line, with the error
// text in place of the details. An error is returned just for a file that cannot be read as a
// container at all.
TEST(FileInfoListing, DamagedContainerListsWhatCanBeRead) {
    TempFolder folder;
    const std::string name = folder.File("kaputt.xdf");
    WriteContainer(name, "");
    std::vector<uint8_t> bytes = ReadWholeFile(name);
    // Cut the file inside the last record (the text).
    uint32_t textAt = 0;
    // Directory entries take 8 bytes from offset 120, and the second 4 bytes hold the position of
    // the record. The text is entry 3, so its position is read at 120 + 24 + 4 = 148.
    std::memcpy(&textAt, bytes.data() + 120 + 8 * 3 + 4, 4);
    // The file now ends where the text record would start, while the directory still names that
    // record. The three entries before it keep their data.
    bytes.resize(textAt);
    WriteWholeFile(name, bytes);
    FileListing listing;
    ASSERT_EQ(WithHandle(name, listing, ListXdfFile), nullptr);
    ASSERT_EQ(listing.lines.size(), 4u);
    EXPECT_EQ(listing.lines[1].rfind(" . Array (ID = 13)\t", 0), 0u);
    EXPECT_EQ(listing.lines[3], " String (64K) (ID = 1)\tUnerwartet Dateiende erreicht");

    const std::string text = folder.File("kein.xdf");
    // Two bytes are too short for a container, so here the call itself reports the error.
    WriteWholeFile(text, {'a', 'b'});
    FileListing none;
    EXPECT_NE(WithHandle(text, none, ListXdfFile), nullptr);
}

// The limit counts lines of the file. The closing "..." comes on top of it, which makes 201
// entries for a file of 250 lines.
TEST(FileInfoListing, TextListingStopsAfter200Lines) {
    TempFolder folder;
    const std::string name = folder.File("lang.txt");
    std::string text;
    // The lines end in "\r\n", yet the expected entries end with the number: both characters are
    // dropped from the listing.
    for (int32_t i = 1; i <= 250; ++i)
        text += "Zeile " + std::to_string(i) + "\r\n";
    WriteWholeFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    FileListing listing;
    ASSERT_EQ(WithHandle(name, listing, ListTextFile), nullptr);
    ASSERT_EQ(listing.lines.size(), 201u);
    EXPECT_EQ(listing.lines[0], "1: Zeile 1");
    EXPECT_EQ(listing.lines[199], "200: Zeile 200");
    EXPECT_EQ(listing.lines[200], "...");

    const std::string shortName = folder.File("kurz.txt");
    // The last line has no line break and must still be listed. Below the limit no "..." is added.
    WriteWholeFile(shortName, {'a', '\n', 'b'});
    FileListing shortListing;
    ASSERT_EQ(WithHandle(shortName, shortListing, ListTextFile), nullptr);
    EXPECT_EQ(shortListing.lines, (std::vector<std::string>{"1: a", "2: b"}));
}

// Rows hold 8 bytes, and a header line with the offset in hex and decimal stands before each group
// of 8 rows, that is, every 64 bytes.
TEST(FileInfoListing, HexDump) {
    TempFolder folder;
    const std::string name = folder.File("roh.bin");
    std::vector<uint8_t> bytes;
    // The first 8 bytes are 0 to 7, which appear as dots in the character column. From i = 8 on
    // the bytes are letters: 'A' + 8 is 'I' (0x49), and the last, 'A' + 19, is 'T' (0x54).
    for (int32_t i = 0; i < 20; ++i)
        bytes.push_back(static_cast<uint8_t>(i < 8 ? i : 'A' + i));
    WriteWholeFile(name, bytes);
    FileListing listing;
    ASSERT_EQ(WithHandle(name, listing, ListHexDump), nullptr);
    // Twenty bytes give two full rows and one of four. The short row is filled with four blanks
    // for each missing byte, 4 x 4 = 16, although a printed byte takes three columns.
    EXPECT_EQ(listing.lines, (std::vector<std::string>{
                                 "------ 0x0000 (0) ------",
                                 " 0000:\t00 01 02 03  04 05 06 07 \t........",
                                 " 0008:\t49 4a 4b 4c  4d 4e 4f 50 \tIJKLMNOP",
                                 " 0010:\t51 52 53 54  " + std::string(16, ' ') + "\tQRST",
                             }));

    const std::string big = folder.File("gross.bin");
    WriteWholeFile(big, std::vector<uint8_t>(5000, 'x'));
    FileListing bigListing;
    ASSERT_EQ(WithHandle(big, bigListing, ListHexDump), nullptr);
    // 5000 bytes would need 625 rows, but the dump stops after 400. Those rows need 400 / 8 = 50
    // headers, and the "..." is the last line.
    EXPECT_EQ(bigListing.lines.size(), 400u + 50u + 1u);
    // A header and its 8 rows make 9 lines, so index 72 is the header of group 8, at offset 8 x 64
    // = 512.
    EXPECT_EQ(bigListing.lines[72], "------ 0x0200 (512) ------");
    EXPECT_EQ(bigListing.lines.back(), "...");
}

} // namespace

namespace {

// Writes a file with two comments and two arrays of different shape, then lists it. The arrays are
// left without values because the listing shows just type and dimensions.
TEST(FileInfoListing, AsystCommentsAndArrayGroups) {
    TempFolder folder;
    const std::string name = folder.File("asyst.dat");
    {
        // The inner block ends the life of the writer before the file is opened again for the
        // listing.
        AsystDataFile file;
        ASSERT_EQ(file.Create(name.c_str()), nullptr);
        // The header is set up for two comments before they are written at indexes 0 and 1; the
        // arrays follow last.
        file.InitHeader(2);
        ASSERT_EQ(file.WriteComment(0, "Probe 1"), nullptr);
        ASSERT_EQ(file.WriteComment(1, "Temperatur 20 C"), nullptr);
        Arry arrays[2];
        // Dimensions 3 and 4 must come out in this order, as "[3, 4]".
        const int32_t sizes[2] = {3, 4};
        arrays[0].ConstructN(kArryDouble, 2, sizes);
        arrays[1].Construct1D(kArryDouble, 5);
        ASSERT_EQ(file.WriteFields(2, arrays), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    FileListing listing;
    ASSERT_EQ(WithHandle(name, listing, ListAsystFile), nullptr);
    EXPECT_EQ(listing.lines,
              (std::vector<std::string>{"2 Kommentar(e):", "  Probe 1", "  Temperatur 20 C",
                                        "2 Array(s):", "  1 x Double [3, 4]", "  1 x Double [5]"}));
    // Not an ASYST file: the error, nothing listed.
    const std::string text = folder.File("text.dat");
    // The error has to be noticed before any line is added, so the listing must still be empty
    // afterwards.
    WriteWholeFile(text, std::vector<uint8_t>(2000, 'a'));
    FileListing none;
    EXPECT_NE(WithHandle(text, none, ListAsystFile), nullptr);
    EXPECT_TRUE(none.lines.empty());
}

// The details dump by element type: values per line, the extra tab after a zero,
// the hex bytes of a rest too short for a value, and the characters.
TEST(FileInfoListing, DetailDumpByElementType) {
    // Layout of the 28 bytes: "ABCDEFGH" at 0, the float 1.5 at 8, four zero bytes at 12, "QRST"
    // at 16 and the double -0.25 at 20. The cases below cut their pieces out of it.
    uint8_t bytes[28] = {};
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>('A' + i);
    const float one = 1.5f;
    std::memcpy(bytes + 8, &one, 4); // 00 00 c0 3f, then four zero bytes
    for (int i = 16; i < 20; ++i)
        bytes[i] = static_cast<uint8_t>('Q' + i - 16);
    const double half = -0.25;
    std::memcpy(bytes + 20, &half, 8);
    // The fields from and n pick the bytes. The position is just the address printed in front, so
    // it may differ from where the bytes lie in the buffer.
    struct Case {
        int32_t type;
        uint32_t from, n, position;
        std::string dump;
    };
    // Values are little-endian: 41 42 prints as 4241 for type 1, and the bytes of 1.5f print as
    // 3fc00000 for type 2. A "\r\n" stands between rows but not after the last one. In the
    // character column, bytes such as 0xC0 are kept as they are, while zero bytes become dots.
    const std::vector<Case> cases = {
        {0, 0, 10, 0x20,
         " 0020:\t41 42 43 44  45 46 47 48 \tABCDEFGH\r\n 0028:\t00 00 " + std::string(24, ' ') +
             "\t.."},
        {1, 0, 8, 0, " 0000:\t4241\t4443\t4645\t4847\tABCDEFGH"},
        // A rest of three bytes: no 32-bit value, the hex bytes and a tab.
        {2, 0, 3, 0x10, " 0010:\t41 42 43 \tABC"},
        {2, 8, 12, 8, " 0008:\t3fc00000\t00000000\t\t..\xC0?....\r\n 0010:\t54535251\tQRST"},
        {3, 8, 8, 8, " 0008:\t1.5\t0\t\t..\xC0?...."},
        {4, 20, 8, 20, " 0014:\t-0.25\t......\xD0\xBF"},
        // Long Double lines are ten bytes; eight are too few for a value.
        {5, 20, 8, 20, " 0014:\t00 00 00 00  00 00 d0 bf \t......\xD0\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(FormatDetailDump(bytes + c.from, c.n, c.position, c.type), c.dump);
    }
}

// The fields go from narrow to wide types, and a field stays empty when its type needs more bytes
// than are given. Three bytes fill the 8-bit and 16-bit fields, while fields from 6 on need at
// least four.
TEST(FileInfoListing, DetailValuesEmptyWhenTooFewBytes) {
    // One buffer serves several widths: FF is -1 or 255 as a byte, FF 7F is 32767 as a 16-bit
    // value, and the following zeros keep 32767 for 32 bits. As a double it is 1 + 32767 x 2^-52,
    // about 1.000000000007276.
    const uint8_t bytes[8] = {0xFF, 0x7F, 0, 0, 0, 0, 0xF0, 0x3F};
    const DetailValues three = FormatDetailValues(bytes, 3);
    EXPECT_EQ(three.fields[0], "-1");
    EXPECT_EQ(three.fields[1], "255");
    EXPECT_EQ(three.fields[2], "'\xFF'  |  0xff");
    EXPECT_EQ(three.fields[3], "32767");
    EXPECT_EQ(three.fields[5], "0x7fff");
    for (int i = 6; i < kDetailValueFields; ++i)
        EXPECT_EQ(three.fields[i], "") << i;
    const DetailValues all = FormatDetailValues(bytes, 8);
    EXPECT_EQ(all.fields[6], "32767");
    EXPECT_EQ(all.fields[8], "0x00007fff");
    // The same double is shown twice, with 12 and with 15 decimals.
    EXPECT_EQ(all.fields[10], "1.000000000007");
    EXPECT_EQ(all.fields[11], "1.000000000007276");
    // A control character has no readable form, so the quoted character is left out and just the
    // hex value remains, unlike 0xFF above.
    const uint8_t control[1] = {7};
    EXPECT_EQ(FormatDetailValues(control, 1).fields[2], "0x07");
}

} // namespace
