// Tests of the container in memory: the same bytes as on disk, growth beyond the
// first block, and a borrowed image that is read but never written.
#include "datafiles/xdf_mem_file.h"

#include "core/arrays/arry.h"
#include "datafiles/file_errors.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The same records into any container.
void Fill(xdfile& xdf, const Arry& a) {
    ASSERT_EQ(xdf.WriteText("abc", 3), nullptr);
    // The array holds 300 doubles, 2400 bytes, so this record alone passes the first 2048 bytes;
    // the 5000-byte blob goes on well beyond them.
    ASSERT_EQ(xdf.WriteArray(a, 0, 9), nullptr);
    std::vector<char> blob(5000, 'q');
    ASSERT_EQ(xdf.WriteBlob(kXdfRtfDocument, blob.data(), blob.size(), 4), nullptr);
}

class XtdMemFileTest : public ::testing::Test {
protected:
    Arry a;
    XtdMemFileTest() {
        a.Construct1D(kArryDouble, 300);
        for (int32_t i = 0; i < 300; ++i)
            a.At1D<double>(i) = 0.5 * i;
    }
};

TEST_F(XtdMemFileTest, HoldsTheBytesOfTheSameContainerOnDisk) {
    TempFolder folder;
    const std::string name = folder.File("platte.xdf");
    {
        XtdDataFile disk;
        ASSERT_EQ(disk.CreateFile(name.c_str(), 5, "Beschreibung"), nullptr);
        Fill(disk, a);
        // Closed before the file is read back below, so that the comparison sees the finished
        // container.
        ASSERT_EQ(disk.Close(true), nullptr);
    }
    XtdMemFile mem;
    // The same arguments as for the file on disk, because the whole image is compared, including
    // what they put into it.
    mem.CreateInMemory(5, "Beschreibung");
    Fill(mem, a);
    ASSERT_EQ(mem.Close(true), nullptr);
    // The block and its bytes stay after closing, beyond the first 2048 bytes.
    const std::vector<uint8_t> disk = ReadWholeFile(name);
    ASSERT_GT(disk.size(), 2048u);
    // Asserted before the comparison, as memcmp reads disk.size() bytes from both blocks.
    ASSERT_EQ(mem.Size(), disk.size());
    EXPECT_EQ(std::memcmp(mem.Bytes(), disk.data(), disk.size()), 0);
}

TEST_F(XtdMemFileTest, ABorrowedImageIsReadAndNeverWritten) {
    XtdMemFile writer;
    writer.CreateInMemory(0, "");
    Fill(writer, a);
    ASSERT_EQ(writer.Close(true), nullptr);
    const std::vector<char> image(writer.Bytes(), writer.Bytes() + writer.Size());
    const std::vector<char> before = image;

    XtdMemFile reader;
    ASSERT_EQ(reader.OpenImage(image.data(), image.size()), nullptr);
    EXPECT_TRUE(reader.IsForeign());
    Arry* read = nullptr;
    ASSERT_EQ(reader.ReadArray(0, &read, 0, -1), nullptr);
    // The array that ReadArray hands out belongs to the caller, who has to delete it.
    std::unique_ptr<Arry> owned(read);
    EXPECT_EQ(std::memcmp(read->Data(), a.Data(), 300 * 8), 0);

    // Both writes fail for the same reason: the raw one returns the code, the record one its text.
    EXPECT_EQ(reader.WriteRawCode("x", 1), kFileNotOpenForWrite);
    EXPECT_EQ(reader.WriteText("neu", 0), FileErrorText(kFileNotOpenForWrite));
    EXPECT_EQ(image, before);

    // Positions stop at the end of the image; reading there is a short read.
    XtdMemFile again;
    ASSERT_EQ(again.OpenImage(image.data(), image.size()), nullptr);
    EXPECT_EQ(again.Seek(static_cast<int64_t>(image.size()) + 100),
              static_cast<int64_t>(image.size()));
    char c = 0;
    EXPECT_EQ(again.ReadRawCode(&c, 1), kFileUnexpectedEnd);
    // Two bytes are left and three are asked for: a read that could be met in part also counts as
    // short.
    ASSERT_EQ(again.Seek(static_cast<int64_t>(image.size()) - 2),
              static_cast<int64_t>(image.size()) - 2);
    char three[3] = {'a', 'b', 'c'};
    EXPECT_EQ(again.ReadRawCode(three, 3), kFileUnexpectedEnd);
    // Closing with true reports an error on the read-only image but still closes it.
    EXPECT_EQ(again.Close(true), FileErrorText(kFileNotOpenForWrite));
    EXPECT_FALSE(again.IsOpen());
}

TEST_F(XtdMemFileTest, AnImageThatIsNoContainerIsLetGo) {
    // All 2000 bytes are enough to be judged by content and fail as an unknown format; the first
    // 100 fail by length.
    const std::vector<char> junk(2000, 7);
    XtdMemFile mem;
    EXPECT_EQ(mem.OpenImage(junk.data(), junk.size()), FileErrorText(kFileUnknownFormat));
    EXPECT_FALSE(mem.IsOpen());
    EXPECT_EQ(mem.OpenImage(junk.data(), 100), FileErrorText(kFileUnexpectedEnd));
    EXPECT_FALSE(mem.IsOpen());
}

TEST_F(XtdMemFileTest, WritingBehindTheEndFillsTheGapWithZeros) {
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    // A writable container lets Seek pass its end, unlike the borrowed image. The two bytes land
    // at 5000 and 5001, which gives the size 5002, and 4999 is the last byte of the gap.
    ASSERT_EQ(mem.Seek(5000), 5000);
    ASSERT_EQ(mem.WriteRawCode("xy", 2), 0);
    EXPECT_EQ(mem.Size(), 5002u);
    EXPECT_EQ(mem.Bytes()[4999], 0);
    EXPECT_EQ(mem.Bytes()[5001], 'y');
    // A new container starts afresh.
    mem.CreateInMemory(0, "");
    EXPECT_EQ(mem.Size(), 0u);
    EXPECT_FALSE(mem.Written());
}

} // namespace
