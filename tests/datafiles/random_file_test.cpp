// Tests of raw binary reading: the nine element types, offsets and gaps, counts
// beyond the file, the block path of long reads, the bound of one read and its
// progress report.
#include "datafiles/random_file.h"

#include "core/arrays/arry.h"
#include "core/progress/progress_info.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Read writes the bytes to a file, reads them through a fresh RandomImport and returns the values
// as doubles, so that element types can be compared in one form. The folder is declared before
// name because name is built from it.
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
        // An array without data gives an empty vector. A failed read and a read of nothing look
        // alike here, so tests that must tell them apart pass the error pointer.
        if (array.Data())
            for (int32_t i = 0; i < array.Length(); ++i)
                values.push_back(array.Value1D(i));
        return values;
    }
};

// The default count of -1 means as many values as the file holds from the offset on.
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
        // The unsigned types are 3, 4 and 5; the floating types after them count as signed.
        EXPECT_EQ(IsSignedElementType(i), i < 3 || i > 5) << i;
    }
    // Indexes outside the table are allowed and give null as the name and 0 as the size.
    EXPECT_EQ(ElementTypeName(9), nullptr);
    EXPECT_EQ(ElementTypeSize(-1), 0);
    EXPECT_EQ(DefaultBinImportFormat.offset, 0);
    EXPECT_EQ(DefaultBinImportFormat.gap, 0);
    EXPECT_EQ(DefaultBinImportFormat.count, -1);
    EXPECT_EQ(DefaultBinImportFormat.elementType, 7);
    EXPECT_EQ(DefaultBinImportFormat.targetField, 1);
}

TEST_F(RandomFileTest, LittleEndianElementsOfEveryType) {
    // The same bytes show sign and width: the three signed types all read -1, while the unsigned
    // ones read 255, 65535 and 4294967295. The count of 1 keeps the zeros behind them out.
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
    // LDouble has the size of a Double, so the same eight bytes give the same value.
    EXPECT_EQ(Read(d, Format(8)), (std::vector<double>{x}));
}

// A gap of 2 after each 2-byte value makes a step of 4, so values lie at 0, 4 and 8. The last one
// has no gap behind it and must still be read. FD FF is -3 as Short and 65533 as uShort.
TEST_F(RandomFileTest, ShortsWithAGap) {
    const Bytes bytes = {1, 0, 0xEE, 0xEE, 2, 0, 0xEE, 0xEE, 0xFD, 0xFF};
    EXPECT_EQ(Read(bytes, Format(1, 0, 2)), (std::vector<double>{1, 2, -3}));
    // From an offset, and with the complement type that skips the dialog.
    EXPECT_EQ(Read(bytes, Format(~4, 4, 2)), (std::vector<double>{2, 65533}));
}

TEST_F(RandomFileTest, CountsBeyondTheFileAndEmptyReads) {
    const Bytes bytes = {1, 2, 3, 4, 5};
    // A count beyond the file is reduced to what is there, without an error.
    EXPECT_EQ(Read(bytes, Format(3, 0, 0, 100)), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Read(bytes, Format(3, 1, 0, 2)), (std::vector<double>{2, 3}));
    const char* error = "unset";
    // Five bytes hold no complete double. This is an empty result, not an error, and so is an
    // offset behind the end of the file. A negative offset and an unknown type do give an error.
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
    // The extra 3 bytes are skipped by the offset, which puts the floats at odd positions.
    // Multiples of 0.5 are exact in a float, so they can be compared without tolerance.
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

// The array already has room for four values and the file holds two. The read must keep the array
// and its length and leave the rest alone; it is cleared first so that the untouched third value
// can be checked.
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

TEST_F(RandomFileTest, GapsAcrossManyBlocksAndALastValueWithoutItsGap) {
    // 300000 shorts, each followed by 3 bytes of filler except the last: the
    // values run over several blocks of the reader.
    const int32_t n = 300000;
    // The values run from -30000 to 29999 and then start again, so they cover both signs and fit a
    // short. A value lost or shifted at a block border shows at its index.
    auto value = [](int32_t i) { return int16_t(i % 60000 - 30000); };
    Bytes bytes;
    for (int32_t i = 0; i < n; ++i) {
        const int16_t v = value(i);
        bytes.push_back(uint8_t(v & 0xFF));
        bytes.push_back(uint8_t((v >> 8) & 0xFF));
        if (i + 1 < n) bytes.insert(bytes.end(), {0xEE, 0xEE, 0xEE});
    }
    const std::vector<double> values = Read(bytes, Format(1, 0, 3));
    ASSERT_EQ(values.size(), size_t(n));
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(values[size_t(i)], value(i)) << i;
    // A gap larger than a block of the reader: each value comes alone.
    const size_t stride = (size_t(1) << 20) + 7;
    // Values lie at 0, stride and 2 x stride, and the file ends with the last one. The elements
    // are single bytes, so the gap passed below is stride - 1.
    Bytes sparse(2 * stride + 1, 0);
    sparse[0] = 5;
    sparse[stride] = 6;
    sparse[2 * stride] = 7;
    EXPECT_EQ(Read(sparse, Format(3, 0, int32_t(stride) - 1)), (std::vector<double>{5, 6, 7}));
}

namespace {

// A progress report whose person cancels at the given report.
class BinaryReadReport : public ProgressInfo {
public:
    explicit BinaryReadReport(int32_t cancelAt) : cancelAt_(cancelAt) {}
    int32_t CheckAlive() override { return 1; }
    bool IsCancelled() override { return reports >= cancelAt_; }
    // Both ways of setting the range end in SetRange, so the test sees the range whichever one the
    // reader uses.
    void SetRangeText(const char*, int32_t min, int32_t max) override { SetRange(min, max); }
    void SetRange(int32_t, int32_t max) override { range = max; }
    void SetPos(int32_t) override {}
    bool Advance(int32_t delta) override {
        reports += delta;
        return reports < cancelAt_;
    }
    int32_t range = -1;
    int32_t reports = 0;

private:
    int32_t cancelAt_;
};

} // namespace

TEST_F(RandomFileTest, ALongReadReportsItsProgressAndStopsWhenCancelled) {
    Bytes bytes(8 * 400000);
    for (int32_t i = 0; i < 400000; ++i) {
        const double v = i;
        std::memcpy(bytes.data() + 8 * i, &v, 8);
    }
    WriteWholeFile(name, bytes);
    RandomImport file;
    ASSERT_EQ(file.OpenRead(name.c_str(), false), nullptr);
    // This limit is far above the number of reports expected, so the first read runs to its end.
    BinaryReadReport all(1 << 30);
    Arry array;
    ASSERT_EQ(file.ReadArray(array, Format(7), &all), nullptr);
    EXPECT_EQ(array.Length(), 400000);
    // A range above 1 shows that the read was split into parts; otherwise cancelling could not
    // take effect midway.
    EXPECT_GT(all.range, 1);
    EXPECT_EQ(all.reports, all.range) << "one report for each part of the range";

    BinaryReadReport third(3);
    Arry cancelled;
    // The same open file is read again from offset 0, so the position left by the first read must
    // not matter.
    EXPECT_STREQ(file.ReadArray(cancelled, Format(7), &third), kBinaryReadCancelled);
    // No further report may follow the one that returned false.
    EXPECT_EQ(third.reports, 3);
    EXPECT_EQ(cancelled.Data(), nullptr) << "a cancelled read keeps no values";
}

// A sparse file far beyond what a data set holds: the read is refused by a text
// that names the values asked for and the bound, before any memory is taken.
TEST_F(RandomFileTest, AReadBeyondTheBoundIsRefusedBeforeItTakesMemory) {
    WriteWholeFile(name, Bytes{});
    const int64_t length = int64_t(5) << 30;
    // truncate sets the length to 5 GiB without writing data, so the test needs no such amount of
    // disk space on a file system with sparse files.
    ASSERT_EQ(::truncate(name.c_str(), length), 0);
    RandomImport file;
    ASSERT_EQ(file.OpenRead(name.c_str(), false), nullptr);
    // The bound is asked for, not assumed; the test accepts anything from 1 to 536870911. The
    // cases ask for more than that upper limit, the smallest for 5368709120 / 8 = 671088640
    // doubles, so they are refused whatever the bound is.
    const int64_t bound = BinaryReadBound();
    EXPECT_LE(bound, 536870911);
    EXPECT_GT(bound, 0);
    struct Case {
        int32_t type, count, offset;
        int64_t values;
    } cases[] = {
        {7, -1, 0, length / 8}, // doubles, as many as the file holds
        {1, -1, 10, (length - 10) / 2},
        {0, 2000000000, 0, 2000000000},
    };
    for (const Case& c : cases) {
        Arry array;
        const char* error = file.ReadArray(array, Format(c.type, c.offset, 0, c.count));
        ASSERT_NE(error, nullptr) << c.type;
        const std::string text = error;
        EXPECT_NE(text.find("Zu viele Werte"), std::string::npos) << text;
        // The message names the values asked for after the count was fitted to the file, so -1
        // appears as the real number.
        EXPECT_NE(text.find(std::to_string(c.values) + " Werte vom Typ " + ElementTypeName(c.type)),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("höchstens " + std::to_string(bound)), std::string::npos) << text;
        EXPECT_EQ(array.Data(), nullptr) << text;
    }
    // A count within the bound reads as usual.
    Arry some;
    // The file is as long as before; the refusal depends on the number of values asked for, not on
    // the file size.
    EXPECT_EQ(file.ReadArray(some, Format(7, 0, 0, 3)), nullptr);
    EXPECT_EQ(some.Length(), 3);
}
