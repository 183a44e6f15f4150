// Memory blocks written behind a container record and read back.
#include "core/containers/nmmgr.h"

#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(NMMgrFileIo, BlocksReadBackIdentical) {
    TempFolder folder;
    const std::string name = folder.File("blocks.xdf");

    NewMem<int32_t> out;
    for (int32_t i = 0; i < 300; ++i) {
        // Reserve is given the index about to be written: Reserve(0) comes before out[0].
        out.Reserve(static_cast<size_t>(i));
        out[static_cast<size_t>(i)] = i * i - 7;
    }
    {
        XtdDataFile file;
        ASSERT_EQ(file.CreateFile(name.c_str(), 0, "Blöcke"), nullptr);
        uint32_t entry = 0;
        // The block needs an entry to belong to, so entry and type come before WriteTo.
        ASSERT_EQ(file.NewEntry(&entry, 5), nullptr);
        file.SetEntryType(entry, 2);
        ASSERT_EQ(out.WriteTo(&file, 300), nullptr);
        // 300 values of 4 bytes follow the start of the data at 1024. Writing 0 elements
        // afterwards is no error.
        EXPECT_EQ(file.DataEnd(), 1024u + 1200u);
        EXPECT_EQ(out.WriteTo(&file, 0), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    XtdDataFile file;
    ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    // Finds the entry by the type 2 set above and places the file at its data.
    ASSERT_EQ(file.SeekEntry(0, 2), nullptr);
    NewMem<int32_t> in;
    ASSERT_EQ(in.ReadFrom(&file, 300), nullptr);
    ASSERT_EQ(in.Count(), 300u);
    EXPECT_EQ(std::memcmp(in.Data(), out.Data(), 1200), 0);

    // Reading beyond the end reports the short read.
    NewMem<int32_t> more;
    // The first read used up the block, so this one starts at the end of the file.
    EXPECT_STREQ(more.ReadFrom(&file, 10), FileErrorText(17225));
}

} // namespace
