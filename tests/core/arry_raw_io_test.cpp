// Raw transfer of array elements through a file descriptor: exact bytes in walk
// order on a real file, reading back, and short or failed transfers.
#include "core/arrays/arry_scalar_op.h"

#include "arry_scalar_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

class ArryRawIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/arry_raw_io_XXXXXX";
        fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        path = name;
    }
    void TearDown() override {
        if (fd >= 0) close(fd);
        unlink(path.c_str());
    }
    std::vector<unsigned char> FileBytes() const {
        std::vector<unsigned char> bytes(4096);
        const ssize_t n = pread(fd, bytes.data(), bytes.size(), 0);
        bytes.resize(size_t(n < 0 ? 0 : n));
        return bytes;
    }

    int fd = -1;
    std::string path;
};

TEST_F(ArryRawIoTest, WritesTheViewsElementBytesInWalkOrderForEveryType) {
    for (const TypeCase& tc : kAllTypes) {
        SCOPED_TRACE(tc.name);
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        // A 2 × 3 view of a 2 × 6 block (step 2): rows are not contiguous.
        Arry a;
        const int32_t sizes[2] = {2, 6};
        a.ConstructN(tc.type, 2, sizes);
        a.Ramp(0, 11);
        a.SubRangeN(0, 3, 2, 1);
        int32_t slot = fd;
        int32_t count = -7;
        ArryScalarOp(a, kArryRawWrite, &slot, &count);
        EXPECT_EQ(slot, fd);
        EXPECT_EQ(count, a.ElemSize());
        std::vector<unsigned char> expected;
        for (int32_t i = 0; i < 2; ++i) {
            for (int32_t j = 0; j < 3; ++j) {
                const int32_t idx[2] = {i, j};
                const auto* p = static_cast<const unsigned char*>(a.ElementPtr(idx, 1));
                expected.insert(expected.end(), p, p + a.ElemSize());
            }
        }
        EXPECT_EQ(FileBytes(), expected);

        // Reading back into a compact array gives the same elements.
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        Arry b;
        const int32_t sizes2[2] = {2, 3};
        b.ConstructN(tc.type, 2, sizes2);
        b.Zero();
        slot = fd;
        ArryScalarOp(b, kArryRawRead, &slot, &count);
        EXPECT_EQ(slot, fd);
        EXPECT_EQ(count, 3 * a.ElemSize()); // one call per contiguous row
        EXPECT_EQ(Values(b), Values(a));
    }
}

TEST_F(ArryRawIoTest, ShortReadClearsTheDescriptorSlot) {
    const double two[2] = {1.5, 2.5};
    ASSERT_EQ(write(fd, two, sizeof(two)), ssize_t(sizeof(two)));
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    Arry a;
    MakeArry(a, kArryDouble, {0, 0, 0});
    int32_t slot = fd;
    int32_t count = 0;
    ArryScalarOp(a, kArryRawRead, &slot, &count);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(Values(a), (std::vector<double>{1.5, 2.5, 0}));
}

TEST_F(ArryRawIoTest, FailedWriteReportsMinusOne) {
    const int readOnly = open(path.c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    Arry a;
    MakeArry(a, kArryInt32, {1, 2});
    int32_t slot = readOnly;
    int32_t count = 0;
    ArryScalarOp(a, kArryRawWrite, &slot, &count);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(count, -1);
    close(readOnly);
}

TEST(ArryRawIo, ShortWriteClearsTheSlotAndKeepsTheCallsCount) {
    // A non-blocking pipe of one page takes only part of the elements.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_GE(fcntl(pipeFds[1], F_SETPIPE_SZ, 4096), 4096);
    const int capacity = fcntl(pipeFds[1], F_GETPIPE_SZ);
    ASSERT_EQ(fcntl(pipeFds[1], F_SETFL, O_NONBLOCK), 0);
    // A contiguous row goes out in one call: it writes what fits, and the second
    // row is not tried.
    Arry a;
    const int32_t sizes[2] = {2, 2 * capacity};
    a.ConstructN(kArryInt8, 2, sizes);
    a.Zero();
    int32_t slot = pipeFds[1];
    int32_t count = 0;
    ArryScalarOp(a, kArryRawWrite, &slot, &count);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(count, capacity);
    // Element by element (a step-2 view) into the full pipe: the first call fails.
    a.SubRangeN(0, uint32_t(capacity), 2, 1);
    ASSERT_EQ(a.DimSize(1), capacity);
    slot = pipeFds[1];
    ArryScalarOp(a, kArryRawWrite, &slot, &count);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(count, -1);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

} // namespace
