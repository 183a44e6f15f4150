// Tests of ASYST data files: the written bytes of header, directory, comments and
// data blocks, reading every type code with its widening, descriptors serving
// several fields, and refusals of foreign, corrupt and truncated files.
#include "datafiles/asyst_file.h"

#include "core/arrays/arry.h"
#include "datafiles/unknown_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Words are stored low byte first. Neither this nor PutWord checks the range, so both bytes must
// already lie inside `b`; the tests therefore resize the buffer before they put data behind the
// header.
uint16_t WordAt(const Bytes& b, size_t offset) {
    return uint16_t(b[offset] | (b[offset + 1] << 8));
}
void PutWord(Bytes& b, size_t offset, uint16_t v) {
    b[offset] = uint8_t(v & 0xFF);
    b[offset + 1] = uint8_t(v >> 8);
}
// memcpy works at any offset, aligned or not, but copies the bytes in the order of the machine
// that runs the test.
template <class T> void PutValue(Bytes& b, size_t offset, T v) {
    std::memcpy(b.data() + offset, &v, sizeof(T));
}

// A header for `fields` fields in `blocks` data blocks and no comments.
Bytes Header(uint16_t fields, uint16_t blocks) {
    // 1024 bytes are the first eight blocks of 128. The words left at zero include the comment
    // count at 6 and the directory end at 12; the reading tests expect such files to open all the
    // same.
    Bytes b(1024, 0);
    PutWord(b, 0, fields);
    PutWord(b, 2, 1024);
    PutWord(b, 4, blocks);
    PutWord(b, 8, 0xA6A6);
    PutWord(b, 10, 0xA6A6);
    return b;
}

// Appends a one-dimensional descriptor at `offset`; returns the next offset.
size_t Descriptor(Bytes& b, size_t offset, uint16_t count, uint16_t blocksPerField, uint16_t code,
                  std::vector<uint16_t> storedSizes, uint16_t firstBlock) {
    // Each stored size adds one word, so the length is 12 + 2k: 14 bytes for one size, 34 for the
    // eleven sizes of the corrupt case. The first block is counted from the end of the header, not
    // from the start of the file.
    const uint16_t k = uint16_t(storedSizes.size());
    PutWord(b, offset, count);
    PutWord(b, offset + 2, uint16_t(12 + 2 * k));
    PutWord(b, offset + 4, blocksPerField);
    PutWord(b, offset + 6, code);
    PutWord(b, offset + 8, k);
    for (uint16_t m = 0; m < k; ++m)
        PutWord(b, offset + 10 + 2 * m, storedSizes[m]);
    PutWord(b, offset + 10 + 2 * k, firstBlock);
    return offset + 12 + 2 * k;
}

class AsystFileTest : public ::testing::Test {
protected:
    // Must stay declared before `name`, whose initializer calls it. Every test gets its own
    // fixture and folder, so Create finds no file of that name at first.
    TempFolder folder;
    std::string name = folder.File("daten.asy");
};

} // namespace

// Writes two fields and three comment slots, checks the raw bytes at fixed offsets, then reads the
// same file back. Checking the bytes as well catches an error that writer and reader would share
// and a mere round trip would hide.
TEST_F(AsystFileTest, WrittenBytesOfHeaderDirectoryCommentsAndData) {
    Arry ints;
    ints.Construct1D(kArryInt8, 3);
    ints.Ramp(1, 3);
    Arry grid;
    const int32_t sizes[2] = {2, 3};
    grid.ConstructN(kArryDouble, 2, sizes);
    grid.Ramp(0, 5);
    {
        AsystDataFile file;
        ASSERT_EQ(file.Create(name.c_str()), nullptr);
        file.InitHeader(3);
        // A comment takes 64 bytes, two to a block, so three comments round up to two blocks: 8
        // header blocks + 2 = 10.
        EXPECT_EQ(file.NextFreeBlock(), 10);
        EXPECT_EQ(file.WriteComment(0, "Erste Zeile"), nullptr);
        // Six characters too long: the text is cut to its 64 byte slot without an error. Index 3
        // below is refused because InitHeader reserved only 0 to 2.
        EXPECT_EQ(file.WriteComment(2, std::string(70, 'z').c_str()), nullptr);
        EXPECT_STREQ(file.WriteComment(3, "zu weit"), "Ungültiger Kommentar-Index");
        const Arry both[2] = {std::move(ints), std::move(grid)};
        EXPECT_EQ(file.WriteFields(2, both), nullptr);
        EXPECT_EQ(file.Close(true), nullptr);
    }
    const Bytes b = ReadWholeFile(name);
    // 8 header blocks, 2 comment blocks and 2 data blocks. The 12 bytes of the integers and the 48
    // of the doubles are each padded to a full block.
    ASSERT_EQ(b.size(), 128u * 12); // blocks 10 and 11 hold the fields
    EXPECT_EQ(WordAt(b, 0), 2);
    EXPECT_EQ(WordAt(b, 2), 1024);
    // Counts data blocks only, one for each field; the comment blocks are left out here, although
    // the first block in a descriptor does include them.
    EXPECT_EQ(WordAt(b, 4), 2);
    EXPECT_EQ(WordAt(b, 6), 3);
    EXPECT_EQ(WordAt(b, 8), 0xA6A6);
    EXPECT_EQ(WordAt(b, 10), 0xA6A6);
    // The end of the directory, 54: the fixed 24 bytes, then a descriptor with one size and one
    // with two.
    EXPECT_EQ(WordAt(b, 12), 24 + 14 + 16);
    // Field 0: int32 of 3 elements in block 10 (first block 2).
    const Bytes first = {1, 0, 14, 0, 1, 0, 0x06, 0x02, 1, 0, 3, 0, 2, 0};
    // In words: 1 field, 14 bytes, 1 block per field, code 0x0206, 1 dimension, size 3, first
    // block 2. The array was made as kArryInt8, yet the data lie in the file as 32 bit integers.
    EXPECT_EQ(Bytes(b.begin() + 24, b.begin() + 38), first);
    // Field 1: doubles 2 x 3, sizes stored last dimension first, block 11.
    const Bytes second = {1, 0, 16, 0, 1, 0, 0x0A, 0x06, 2, 0, 3, 0, 2, 0, 3, 0};
    EXPECT_EQ(Bytes(b.begin() + 38, b.begin() + 54), second);
    EXPECT_EQ(std::string(b.begin() + 1024, b.begin() + 1088),
              "Erste Zeile" + std::string(53, ' '));
    EXPECT_EQ(std::string(b.begin() + 1152, b.begin() + 1216), std::string(64, 'z'));
    int32_t v[3];
    // Block 10 starts at 10 × 128 = 1280, block 11 at 1408.
    std::memcpy(v, b.data() + 1280, sizeof(v));
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[2], 3);
    double d[6];
    std::memcpy(d, b.data() + 1408, sizeof(d));
    EXPECT_EQ(d[1], 1);
    EXPECT_EQ(d[5], 5);

    UnknownFile probe;
    EXPECT_EQ(probe.DetectFile(name.c_str()).kind, kKindAsyst);

    AsystDataFile in;
    ASSERT_EQ(in.OpenFile(name.c_str(), false), nullptr);
    EXPECT_EQ(in.FieldCount(), 2);
    // 64 characters and the terminating zero. Reading drops the blanks that pad the slot, and
    // comment 1, which was never written, comes back empty.
    char comment[65];
    EXPECT_EQ(in.ReadComment(0, comment), nullptr);
    EXPECT_STREQ(comment, "Erste Zeile");
    EXPECT_EQ(in.ReadComment(1, comment), nullptr);
    EXPECT_STREQ(comment, "");
    EXPECT_STREQ(in.ReadComment(3, comment), "Ungültiger Kommentar-Index");
    Arry back;
    ASSERT_EQ(in.ReadField(1, back), nullptr);
    ASSERT_EQ(back.NumDims(), 2);
    EXPECT_EQ(back.DimSize(0), 2);
    EXPECT_EQ(back.DimSize(1), 3);
    // The last element of the ramp 0 to 5. It shows that the sizes, stored as 3, 2, are turned
    // round again to 2 x 3 while the elements keep their order.
    EXPECT_EQ(back.Array2DElement(1, 2), 5);
    ASSERT_EQ(in.ReadField(0, back), nullptr);
    EXPECT_EQ(back.Type(), kArryInt32);
    EXPECT_EQ(back.Value1D(2), 3);
    EXPECT_STREQ(
        in.ReadField(2, back),
        "Format nicht bekannt (Objekt-Index aus neuerer Programm-Version oder beschädigter Datei)");
}

TEST_F(AsystFileTest, FloatArraysAreRefusedAndCloseTheFile) {
    AsystDataFile file;
    ASSERT_EQ(file.Create(name.c_str()), nullptr);
    file.InitHeader(0);
    Arry floats;
    floats.Construct1D(kArryFloat, 4);
    EXPECT_STREQ(file.WriteFields(1, &floats), "Datentyp nicht kompatibel");
    EXPECT_FALSE(file.IsOpen());
    Arry ints;
    ints.Construct1D(kArryInt32, 1);
    // Integers are a type the format takes, so this error is the earlier one, still reported after
    // the file was closed. A file that was never opened answers with a different text, as a later
    // test shows.
    EXPECT_STREQ(file.WriteFields(1, &ints), "Datentyp nicht kompatibel");
}

TEST_F(AsystFileTest, DirectoryOverflow) {
    AsystDataFile file;
    ASSERT_EQ(file.Create(name.c_str()), nullptr);
    file.InitHeader(0);
    Arry one;
    one.Construct1D(kArryInt32, 1);
    const char* error = nullptr;
    int32_t written = 0;
    // The limit of 200 only ends the loop should the overflow never be reported.
    while (!error && written < 200) {
        error = file.WriteFields(1, &one);
        if (!error) ++written;
    }
    EXPECT_STREQ(error, "Überlauf des Dateikopfes");
    // 71 descriptors of 14 bytes end at 24 + 994 = 1018; the 6 bytes left cannot hold another.
    EXPECT_EQ(written, (1024 - 24) / 14);
}

TEST_F(AsystFileTest, ShortFileWithTheMagicIsNoAsystFile) {
    Bytes b(128, 0);
    PutWord(b, 8, 0xA6A6);
    PutWord(b, 10, 0xA6A6);
    WriteWholeFile(name, b);
    UnknownFile probe;
    // Detection is content with the two magic words, while OpenFile also wants the header size
    // 1024 in word 2, which is still zero here.
    EXPECT_EQ(probe.DetectFile(name.c_str()).kind, kKindAsyst);
    AsystDataFile file;
    EXPECT_STREQ(file.OpenFile(name.c_str(), false), "Datei ist kein ASYST Data File");
    EXPECT_FALSE(file.IsOpen());
    // The right header size but no room for the rest of the header.
    PutWord(b, 2, 1024);
    WriteWholeFile(name, b);
    EXPECT_STREQ(file.OpenFile(name.c_str(), false), "Unerwartet Dateiende erreicht");
}

TEST_F(AsystFileTest, Int16FieldsAreWidened) {
    Bytes b = Header(1, 1);
    Descriptor(b, 24, 1, 1, 0x0004, {2}, 0);
    b.resize(1024 + 128, 0);
    PutWord(b, 1024, 0xFFFE);
    // 0x9C40 is 40000 without a sign and 40000 - 65536 = -25536 with it, so widening that ignored
    // the sign would show.
    PutWord(b, 1026, 0x9C40);
    WriteWholeFile(name, b);
    AsystDataFile file;
    ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    Arry a;
    ASSERT_EQ(file.ReadField(0, a), nullptr);
    EXPECT_EQ(a.Type(), kArryInt32);
    EXPECT_EQ(a.At1D<int32_t>(0), -2);
    EXPECT_EQ(a.At1D<int32_t>(1), -25536);
}

TEST_F(AsystFileTest, OneDescriptorServesSeveralFields) {
    Bytes b = Header(4, 7);
    size_t next = Descriptor(b, 24, 3, 2, 0x0406, {2}, 0); // floats at blocks 0, 2, 4
    Descriptor(b, next, 1, 1, 0x050A, {1}, 6);             // complex floats at block 6
    b.resize(1024 + 7 * 128, 0);
    for (int f = 0; f < 3; ++f) {
        // Two blocks per field put field f at 1024 + 256 f. The three fields use blocks 0 to 5,
        // and the next descriptor begins at block 6, byte 768. All values are exact in float, so
        // comparing them as doubles needs no tolerance.
        PutValue<float>(b, 1024 + 256 * f, 1.5f + f);
        PutValue<float>(b, 1024 + 256 * f + 4, -2.0f * f);
    }
    PutValue<float>(b, 1024 + 768, 3.25f);
    PutValue<float>(b, 1024 + 772, -0.5f);
    WriteWholeFile(name, b);
    AsystDataFile file;
    ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    Arry a;
    for (int f = 0; f < 3; ++f) {
        ASSERT_EQ(file.ReadField(f, a), nullptr);
        EXPECT_EQ(a.Type(), kArryDouble);
        EXPECT_EQ(a.Value1D(0), 1.5 + f) << f;
        EXPECT_EQ(a.Value1D(1), -2.0 * f) << f;
    }
    ASSERT_EQ(file.ReadField(3, a), nullptr);
    ASSERT_EQ(a.Type(), kArryComplex);
    std::complex<double> z;
    std::memcpy(&z, a.Ptr1D(0), sizeof(z));
    EXPECT_EQ(z, std::complex<double>(3.25, -0.5));
}

TEST_F(AsystFileTest, CorruptHeadersAreRefusedBeforeAllocating) {
    struct Case {
        const char* what;
        uint16_t code;
        std::vector<uint16_t> sizes;
        uint16_t descriptorSize; // 0: the right size
        const char* error;
    };
    // The huge field would need 65535³ elements, and the one beyond the file 65535 × 8 bytes where
    // only 128 follow the header.
    const Case cases[] = {
        {"unknown type", 0x0999, {4}, 0, "Datentyp nicht bekannt"},
        {"huge field", 0x0712, {65535, 65535, 65535}, 0, "Array zu groß"},
        {"beyond the file", 0x060A, {65535}, 0, "Unerwartet Dateiende erreicht"},
        {"zero size",
         0x060A,
         {0},
         0,
         "Format nicht bekannt (Objekt-Index aus neuerer Programm-Version oder beschädigter "
         "Datei)"},
        {"short descriptor",
         0x060A,
         {4},
         4,
         "Format nicht bekannt (Objekt-Index aus neuerer Programm-Version oder beschädigter "
         "Datei)"},
        {"too many dimensions", 0x060A, std::vector<uint16_t>(11, 1), 0,
         "Array-Dimensionszahl zu groß"},
    };
    for (const Case& c : cases) {
        Bytes b = Header(1, 1);
        Descriptor(b, 24, 1, 1, c.code, c.sizes, 0);
        // Overwrites the descriptor's own length, the word at 24 + 2. A length of 4 is less than
        // the fixed part alone.
        if (c.descriptorSize) PutWord(b, 26, c.descriptorSize);
        b.resize(1024 + 128, 0);
        WriteWholeFile(name, b);
        AsystDataFile file;
        // Opening succeeds for every case: a bad descriptor is reported only when its field is
        // read. The array must then still have no data.
        ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr) << c.what;
        Arry a;
        EXPECT_STREQ(file.ReadField(0, a), c.error) << c.what;
        EXPECT_EQ(a.Data(), nullptr) << c.what;
    }
    // A directory whose fields never reach the index asked for.
    Bytes b = Header(30, 0);
    // Fills the directory with 71 descriptors that serve no field, while the header claims 30.
    // Index 5 thus passes for valid, and the search has to stop at the end of the header.
    for (size_t offset = 24; offset + 14 <= 1024; offset += 14)
        Descriptor(b, offset, 0, 0, 0x060A, {1}, 0);
    WriteWholeFile(name, b);
    AsystDataFile file;
    ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    Arry a;
    EXPECT_STREQ(
        file.ReadField(5, a),
        "Format nicht bekannt (Objekt-Index aus neuerer Programm-Version oder beschädigter Datei)");
}

TEST_F(AsystFileTest, ClosedFilesAndCreatedButUninitialisedFiles) {
    AsystDataFile file;
    Arry a;
    char comment[65];
    EXPECT_STREQ(file.ReadField(0, a), "Keine Datei zum Lesen geöffnet");
    EXPECT_STREQ(file.ReadComment(0, comment), "Keine Datei zum Lesen geöffnet");
    EXPECT_STREQ(file.WriteComment(0, "x"), "Keine Datei zum Schreiben geöffnet");
    EXPECT_STREQ(file.WriteFields(1, &a), "Keine Datei zum Schreiben geöffnet");
    {
        // Written without InitHeader: the file must not pass for an ASYST file.
        AsystDataFile created;
        ASSERT_EQ(created.Create(name.c_str()), nullptr);
        Arry one;
        one.Construct1D(kArryInt32, 1);
        EXPECT_EQ(created.WriteFields(1, &one), nullptr);
    }
    const Bytes b = ReadWholeFile(name);
    // 8 header blocks and one data block, with no blocks for comments.
    ASSERT_EQ(b.size(), 9u * 128);
    // One bit off the magic 0xA6A6, which is enough for detection to answer unknown.
    EXPECT_EQ(WordAt(b, 8), 0xA6A7);
    UnknownFile probe;
    EXPECT_EQ(probe.DetectFile(name.c_str()).kind, kKindUnknown);
    AsystDataFile again;
    EXPECT_STREQ(again.Create(name.c_str()), "Zieldatei existiert schon");
}

TEST_F(AsystFileTest, ComplexFieldsAndViewsRoundTrip) {
    Arry z;
    z.Construct1D(kArryComplex, 3);
    z.Ramp(1, 3);
    Arry view;
    view.Construct1D(kArryDouble, 10);
    view.Ramp(0, 9);
    view.SubRangeN(1, 3, 3, 0); // 1, 4, 7
    {
        AsystDataFile file;
        ASSERT_EQ(file.Create(name.c_str()), nullptr);
        file.InitHeader(1);
        EXPECT_EQ(file.WriteFields(1, &z), nullptr);
        // The view's elements are not adjacent in memory, so the writer has to gather them;
        // copying from the first one on would store 1, 2, 3. This second call adds its descriptor
        // behind the first, at 24 + 14.
        EXPECT_EQ(file.WriteFields(1, &view), nullptr);
    }
    const Bytes b = ReadWholeFile(name);
    EXPECT_EQ(WordAt(b, 24 + 6), 0x0712);
    EXPECT_EQ(WordAt(b, 24 + 14 + 6), 0x060A);
    EXPECT_EQ(b.size() % 128, 0u);
    AsystDataFile in;
    ASSERT_EQ(in.OpenFile(name.c_str(), false), nullptr);
    Arry back;
    ASSERT_EQ(in.ReadField(0, back), nullptr);
    EXPECT_EQ(back.Type(), kArryComplex);
    std::complex<double> c;
    std::memcpy(&c, back.Ptr1D(2), sizeof(c));
    // Ramp fills the real parts and leaves the imaginary ones zero.
    EXPECT_EQ(c, std::complex<double>(3, 0));
    ASSERT_EQ(in.ReadField(1, back), nullptr);
    ASSERT_EQ(back.Length(), 3);
    EXPECT_EQ(back.Value1D(0), 1);
    EXPECT_EQ(back.Value1D(2), 7);
}
