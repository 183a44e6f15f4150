// Tests of raw binary reading: the nine element types, offsets and gaps, counts
// beyond the file, the block path of long reads, and byte comparison.
#include "datafiles/random_file.h"

#include "core/arrays/arry.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class RandomFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string name = folder.File("roh.bin");

    std::vector<double> Read(const Bytes& bytes, const BinImportFormat& format,
                             const char** error = nullptr) {
        WriteWholeFile(name, bytes);
        RandomImport file;
        EXPECT_EQ(file.OpenRead(name.c_str(), false), nullptr);
        Arry array;
        const char* text = file.ReadArray(array, format);
        if (error) *error = text;
        std::vector<double> values;
        if (array.Data())
            for (int32_t i = 0; i < array.Length(); ++i)
                values.push_back(array.Value1D(i));
        return values;
    }
};

BinImportFormat Format(int32_t type, int32_t offset = 0, int32_t gap = 0, int32_t count = -1) {
    BinImportFormat f;
    f.elementType = type;
    f.offset = offset;
    f.gap = gap;
    f.count = count;
    return f;
}

} // namespace

TEST(BinaryElementTypes, TableOfNamesSizesAndSigns) {
    const char* names[] = {"Byte", "Short", "Int",    "uByte",  "uShort",
                           "uInt", "Float", "Double", "LDouble"};
    const int32_t sizes[] = {1, 2, 4, 1, 2, 4, 4, 8, 8};
    for (int32_t i = 0; i < kBinElementTypeCount; ++i) {
        EXPECT_STREQ(ElementTypeName(i), names[i]);
        EXPECT_EQ(ElementTypeSize(i), sizes[i]);
        EXPECT_EQ(IsSignedElementType(i), i < 3 || i > 5) << i;
    }
    EXPECT_EQ(ElementTypeName(9), nullptr);
    EXPECT_EQ(ElementTypeSize(-1), 0);
    EXPECT_EQ(DefaultBinImportFormat.offset, 0);
    EXPECT_EQ(DefaultBinImportFormat.gap, 0);
    EXPECT_EQ(DefaultBinImportFormat.count, -1);
    EXPECT_EQ(DefaultBinImportFormat.elementType, 7);
    EXPECT_EQ(DefaultBinImportFormat.targetField, 1);
}

TEST_F(RandomFileTest, LittleEndianElementsOfEveryType) {
    const Bytes ff = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    const double expected[] = {-1, -1, -1, 255, 65535, 4294967295.0};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Read(ff, Format(i, 0, 0, 1)), (std::vector<double>{expected[i]})) << i;
    Bytes f(4);
    const float quarter = 0.25f;
    std::memcpy(f.data(), &quarter, 4);
    EXPECT_EQ(Read(f, Format(6)), (std::vector<double>{0.25}));
    Bytes d(8);
    const double x = -1e300;
    std::memcpy(d.data(), &x, 8);
    EXPECT_EQ(Read(d, Format(7)), (std::vector<double>{x}));
    EXPECT_EQ(Read(d, Format(8)), (std::vector<double>{x}));
}

TEST_F(RandomFileTest, ShortsWithAGap) {
    const Bytes bytes = {1, 0, 0xEE, 0xEE, 2, 0, 0xEE, 0xEE, 0xFD, 0xFF};
    EXPECT_EQ(Read(bytes, Format(1, 0, 2)), (std::vector<double>{1, 2, -3}));
    // From an offset, and with the complement type that skips the dialog.
    EXPECT_EQ(Read(bytes, Format(~4, 4, 2)), (std::vector<double>{2, 65533}));
}

TEST_F(RandomFileTest, CountsBeyondTheFileAndEmptyReads) {
    const Bytes bytes = {1, 2, 3, 4, 5};
    EXPECT_EQ(Read(bytes, Format(3, 0, 0, 100)), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Read(bytes, Format(3, 1, 0, 2)), (std::vector<double>{2, 3}));
    const char* error = "unset";
    EXPECT_TRUE(Read(bytes, Format(7), &error).empty());
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(Read(bytes, Format(0, 50), &error).empty());
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(Read(bytes, Format(0, -1), &error).empty());
    EXPECT_STREQ(error, "Unerwartet Dateiende erreicht");
    EXPECT_TRUE(Read(bytes, Format(12), &error).empty());
    EXPECT_STREQ(error, "Datentyp nicht bekannt");
    // A negative gap is read as none.
    EXPECT_EQ(Read(bytes, Format(3, 0, -3, 3)), (std::vector<double>{1, 2, 3}));
}

TEST_F(RandomFileTest, LongReadsGoInBlocks) {
    Bytes bytes(2500 * 4 + 3);
    for (int32_t i = 0; i < 2500; ++i) {
        const float v = float(i) * 0.5f;
        std::memcpy(bytes.data() + 3 + 4 * i, &v, 4);
    }
    const std::vector<double> values = Read(bytes, Format(6, 3));
    ASSERT_EQ(values.size(), 2500u);
    for (int32_t i = 0; i < 2500; ++i)
        ASSERT_EQ(values[size_t(i)], i * 0.5) << i;
}

TEST_F(RandomFileTest, AnArrayWithRoomIsFilledInPlace) {
    WriteWholeFile(name, Bytes{7, 8});
    RandomImport file;
    ASSERT_EQ(file.OpenRead(name.c_str(), false), nullptr);
    Arry array;
    array.Construct1D(kArryDouble, 4);
    array.Zero();
    EXPECT_EQ(file.ReadValues(array, 0, -1, 0), nullptr);
    ASSERT_EQ(array.Length(), 4);
    EXPECT_EQ(array.Value1D(0), 7);
    EXPECT_EQ(array.Value1D(1), 8);
    EXPECT_EQ(array.Value1D(2), 0);
}
