// Raw element transfer of arrays (scalar operation codes 16 and 17) through the
// descriptor of an open DataFile, as the array-record writer and reader use it:
// the element bytes in walk order behind what the file already holds, and back.
#include "core/arrays/arry.h"
#include "core/arrays/arry_scalar_op.h"
#include "datafiles/data_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 3 × 4 array of `type` numbered 0 .. 11 in element order, seen through a
// 2 × 2 view (rows 0 and 2, columns 1 and 3): neither rows nor elements are
// contiguous.
void MakeSteppedView(Arry& a, int32_t type) {
    const int32_t sizes[2] = {3, 4};
    a.ConstructN(type, 2, sizes);
    a.Ramp(0, 11);
    a.SubRangeN(0, 2, 2, 0);
    a.SubRangeN(1, 2, 2, 1);
}

std::vector<uint8_t> ViewBytes(const Arry& a) {
    std::vector<uint8_t> bytes;
    int32_t counts[Arry::kMaxDims];
    const int32_t n = a.GetCounts(counts);
    EXPECT_EQ(n, 2);
    for (int32_t i = 0; i < counts[0]; ++i) {
        for (int32_t j = 0; j < counts[1]; ++j) {
            const int32_t idx[2] = {i, j};
            const auto* p = static_cast<const uint8_t*>(a.ElementPtr(idx, 1));
            bytes.insert(bytes.end(), p, p + a.ElemSize());
        }
    }
    return bytes;
}

TEST(ArryRawTransfer, ElementsWrittenToADataFileReadBackIdentical) {
    TempFolder folder;
    const std::string name = folder.File("elemente.dat");
    for (int32_t type = kArryInt8; type <= kArryComplex; ++type) {
        SCOPED_TRACE(type);
        Arry a;
        MakeSteppedView(a, type);
        const std::vector<uint8_t> expected = ViewBytes(a);

        DataFile out;
        ASSERT_EQ(out.OpenWrite(name.c_str(), 1), nullptr);
        ASSERT_EQ(out.WriteRaw("KOPF", 4), nullptr);
        int32_t slot = out.Handle();
        int32_t count = -7;
        ArryScalarOp(a, kArryRawWrite, &slot, &count);
        EXPECT_EQ(slot, out.Handle()) << "a complete write keeps the descriptor";
        EXPECT_EQ(count, a.ElemSize()) << "element by element: the last call's bytes";
        ASSERT_EQ(out.Close(true), nullptr);

        std::vector<uint8_t> file = ReadWholeFile(name);
        ASSERT_EQ(file.size(), 4 + expected.size());
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 4, file.end()), expected);

        // Read back into a compact array: one call per row.
        DataFile in;
        ASSERT_EQ(in.OpenRead(name.c_str(), false), nullptr);
        char head[4];
        ASSERT_EQ(in.ReadRaw(head, 4), nullptr);
        Arry b;
        const int32_t sizes[2] = {2, 2};
        b.ConstructN(type, 2, sizes);
        b.Zero();
        slot = in.Handle();
        ArryScalarOp(b, kArryRawRead, &slot, &count);
        EXPECT_EQ(slot, in.Handle());
        EXPECT_EQ(count, 2 * b.ElemSize());
        EXPECT_EQ(ViewBytes(b), expected);
        EXPECT_EQ(in.Close(false), nullptr);
    }
}

TEST(ArryRawTransfer, ShortReadAtTheEndOfADataFileClearsTheDescriptorSlot) {
    TempFolder folder;
    const std::string name = folder.File("kurz.dat");
    const double stored[3] = {1.5, -2.5, 4.0};
    {
        DataFile out;
        ASSERT_EQ(out.OpenWrite(name.c_str(), 0), nullptr);
        ASSERT_EQ(out.WriteRaw(stored, sizeof(stored)), nullptr);
        ASSERT_EQ(out.Close(true), nullptr);
    }
    DataFile in;
    ASSERT_EQ(in.OpenRead(name.c_str(), false), nullptr);
    // Two rows of two doubles: the second row finds one double left.
    Arry b;
    const int32_t sizes[2] = {2, 2};
    b.ConstructN(kArryDouble, 2, sizes);
    b.Zero();
    int32_t slot = in.Handle();
    int32_t count = 0;
    ArryScalarOp(b, kArryRawRead, &slot, &count);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(count, 8);
    const double* v = reinterpret_cast<const double*>(b.Data());
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], -2.5);
    EXPECT_EQ(v[2], 4.0); // what the short call read stays
    EXPECT_EQ(v[3], 0.0);
    EXPECT_EQ(in.Close(false), nullptr);
}

TEST(ArryRawTransfer, WriteToADataFileOpenedForReadingReportsAnError) {
    TempFolder folder;
    const std::string name = folder.File("lesen.dat");
    WriteWholeFile(name, {1, 2, 3});
    DataFile in;
    ASSERT_EQ(in.OpenRead(name.c_str(), false), nullptr);
    Arry a;
    a.Construct1D(kArryInt32, 3);
    a.Zero();
    int32_t slot = in.Handle();
    int32_t count = 0;
    ArryScalarOp(a, kArryRawWrite, &slot, &count);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(count, -1); // a system error, not a short write
    EXPECT_EQ(in.Close(false), nullptr);
    EXPECT_EQ(ReadWholeFile(name), (std::vector<uint8_t>{1, 2, 3}));
}

} // namespace
