// Tests of the optics records: the stored bytes of Gauss sets with their peaks and
// of reference data with their data set, reading them back, and damaged records.
#include "optics/optics_records.h"

#include "core/arrays/arry.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_mem_file.h"
#include "xdf_image_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each peak gets its own amplitude, position and kind, so peaks read in the wrong order are
// noticed. The check is an EXPECT because ASSERT cannot be used in a function that returns a
// value.
GaussSet ThreePeaks() {
    GaussSet set;
    EXPECT_TRUE(set.Resize(3));
    for (int i = 0; i < 3; ++i)
        set.Peaks()[i] = GaussPeak{1.0 + i, 100.0, 1000.0 + 10 * i, 0.5, int16_t(i)};
    return set;
}

// Frees the arrays a read has put into the slots, also when an ASSERT leaves the test early. Slots
// that stay null are harmless to delete.
struct Slots {
    Arry* a[3] = {};
    ~Slots() {
        for (Arry* p : a)
            delete p;
    }
};

TEST(GaussSetRecordTest, StoresTheSetThenOnePeakRecordPerPeak) {
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    GaussSet other;
    ASSERT_TRUE(other.Resize(1));
    // A set with one peak goes first, so that the second set's peaks start at ordinal 1. With a
    // single set the stored ordinal would be 0 and a missing count would go unnoticed.
    ASSERT_EQ(WriteGaussSet(mem, other, "erste"), nullptr);
    ASSERT_EQ(WriteGaussSet(mem, ThreePeaks(), "Schicht 1"), nullptr);
    ASSERT_EQ(mem.Close(true), nullptr);

    // Entries: set, peak, set, peak, peak, peak.
    const Entry set = EntryAt(mem, 2);
    EXPECT_EQ(set.type, kXdfGaussSet);
    EXPECT_EQ(set.id, 0);
    EXPECT_EQ(At<uint16_t>(mem.Bytes(), set.offset), 17233);
    EXPECT_EQ(At<uint16_t>(mem.Bytes(), set.offset + 2), 1); // first peak ordinal
    EXPECT_EQ(At<uint16_t>(mem.Bytes(), set.offset + 4), 3);
    EXPECT_STREQ(mem.Bytes() + set.offset + 6, "Schicht 1");
    for (int i = 0; i < 3; ++i) {
        const Entry peak = EntryAt(mem, 3 + i);
        EXPECT_EQ(peak.type, kXdfGaussPeak);
        EXPECT_EQ(peak.id, 5888 + i);
        // The set takes 86 bytes, 6 for tag, first ordinal and count plus 80 for the name. Each
        // peak takes 38: a 4-byte length and 34 bytes of data, which are four doubles and a 16-bit
        // kind.
        EXPECT_EQ(peak.offset, set.offset + 86 + 38 * i);
        EXPECT_EQ(At<uint32_t>(mem.Bytes(), peak.offset), 34u);
        EXPECT_EQ(At<double>(mem.Bytes(), peak.offset + 4), 1.0 + i);
        EXPECT_EQ(At<double>(mem.Bytes(), peak.offset + 4 + 16), 1000.0 + 10 * i);
        EXPECT_EQ(At<int16_t>(mem.Bytes(), peak.offset + 4 + 32), i);
    }
    EXPECT_EQ(mem.Header().dataEnd, set.offset + 86 + 3 * 38);

    XtdMemFile reader;
    ASSERT_EQ(reader.OpenImage(mem.Bytes(), mem.Size()), nullptr);
    GaussSet back;
    char name[80] = {};
    // Sets are counted from 0, so 1 is "Schicht 1". Its peaks are found through the stored
    // ordinal, not by their position after the set.
    ASSERT_EQ(ReadGaussSet(reader, 1, back, name), nullptr);
    EXPECT_STREQ(name, "Schicht 1");
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Peaks()[2].position, 1020.0);
    EXPECT_EQ(back.Peaks()[2].kind, 2);
    // The set and its peaks are one object.
    ASSERT_EQ(reader.SkipObject(0, kXdfGaussSet, false), nullptr);
    // Skipping the first set passes entries 0 and 1, so the reader stands on the second set.
    EXPECT_EQ(reader.Current(), 2u);
}

TEST(GaussSetRecordTest, DamagedSetsLeaveTheSetAlone) {
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    ASSERT_EQ(WriteGaussSet(mem, ThreePeaks(), "drei"), nullptr);
    // Shorter than the 34 bytes of a peak. It becomes the fourth peak of the container, ordinal 3,
    // and must be refused without touching the target.
    const char wrongSize[30] = {};
    ASSERT_EQ(mem.WriteBlob(kXdfGaussPeak, wrongSize, sizeof wrongSize, 0), nullptr);
    ASSERT_EQ(mem.Close(true), nullptr);
    std::vector<char> image(mem.Bytes(), mem.Bytes() + mem.Size());

    XtdMemFile reader;
    ASSERT_EQ(reader.OpenImage(image.data(), image.size()), nullptr);
    GaussPeak peak{7, 7, 7, 7, 7};
    EXPECT_EQ(ReadGaussPeak(reader, 3, peak), FileErrorText(kFileBadObjectSize));
    EXPECT_EQ(peak.amplitude, 7);

    // A set that claims more peaks than the container holds.
    const uint32_t setAt = EntryAt(mem, 0).offset;
    const uint16_t many = 9;
    // Overwrites the count at offset 4 of the set. The container holds four peak records, so nine
    // cannot be read.
    std::memcpy(image.data() + setAt + 4, &many, 2);
    ASSERT_EQ(reader.OpenImage(image.data(), image.size()), nullptr);
    GaussSet kept = ThreePeaks();
    char name[80] = {};
    EXPECT_EQ(ReadGaussSet(reader, 0, kept, name), FileErrorText(kFileUnknownObject));
    EXPECT_EQ(kept.Count(), 3);
    // The name is filled in although the read fails, whereas the peaks are replaced only once all
    // of them have been read.
    EXPECT_STREQ(name, "drei");

    const uint16_t badTag = 17234;
    std::memcpy(image.data() + setAt, &badTag, 2);
    ASSERT_EQ(reader.OpenImage(image.data(), image.size()), nullptr);
    // A wrong tag gives a different error than a missing peak, and the name may be null when the
    // caller does not want it.
    EXPECT_EQ(ReadGaussSet(reader, 0, kept, nullptr), FileErrorText(kFileUnknownDataType));
}

class OpticsReferenceTest : public ::testing::Test {
protected:
    Arry e, n, k;
    OpticsReferenceTest() {
        for (Arry* a : {&e, &n, &k})
            a->Construct1D(kArryDouble, 5);
        for (int32_t i = 0; i < 5; ++i) {
            e.At1D<double>(i) = 1000.0 * (i + 1);
            n.At1D<double>(i) = 1.5 + 0.01 * i;
            k.At1D<double>(i) = 0.001 * i;
        }
    }
};

TEST_F(OpticsReferenceTest, TheRecordNamesItsDataSetOfKindThree) {
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    const Arry* xyz[3] = {&e, &n, &k};
    const Arry* xy[3] = {&e, &n, nullptr};
    // Data sets before the reference: one of kind 3 counts, one of kind 2 does not.
    ASSERT_EQ(mem.WriteDataSetArrays(xyz, 3, 0, "vorher", 0), nullptr);
    ASSERT_EQ(mem.WriteDataSetArrays(xy, 2, 0, "zwei", 0), nullptr);
    ASSERT_EQ(WriteOpticsReference(mem, xyz, "Silizium"), nullptr);
    ASSERT_EQ(mem.Close(true), nullptr);

    // A data set takes one entry plus one per array: entries 0 to 3 for "vorher" and 4 to 6 for
    // "zwei". The reference follows at 7, its data set at 8 and the three arrays at 9 to 11.
    const Entry ref = EntryAt(mem, 7);
    ASSERT_EQ(ref.type, kXdfOpticsReference);
    const char* r = mem.Bytes() + ref.offset;
    EXPECT_EQ(At<uint16_t>(r, 0), 27299);
    for (int i = 2; i < 22; ++i)
        EXPECT_EQ(r[i], 0) << i;
    // The ordinal of the data set among those of kind 3. "vorher" is 0, so this one is 1; counting
    // "zwei" too would give 2 and lead to the wrong set.
    EXPECT_EQ(At<uint16_t>(r, 22), 1);
    EXPECT_EQ(At<uint16_t>(r, 24), 3);
    // The cast is needed where char is signed, since 0xFF would otherwise compare as -1.
    for (int i = 26; i < 42; ++i)
        EXPECT_EQ(static_cast<uint8_t>(r[i]), 0xFF) << i;
    EXPECT_STREQ(r + 42, "Silizium");
    const Entry set = EntryAt(mem, 8);
    EXPECT_EQ(set.type, kXdfDataSet);
    EXPECT_EQ(set.id, 3);
    // The reference record is 122 bytes long: 42 up to the description and 80 for the text.
    EXPECT_EQ(set.offset, ref.offset + 122);
    EXPECT_STREQ(mem.Bytes() + set.offset + 4, "n,k vs. E/cm");

    XtdMemFile reader;
    ASSERT_EQ(reader.OpenImage(mem.Bytes(), mem.Size()), nullptr);
    Slots s;
    char description[80] = {};
    ASSERT_EQ(ReadOpticsReference(reader, 0, s.a, description), nullptr);
    EXPECT_STREQ(description, "Silizium");
    ASSERT_NE(s.a[2], nullptr);
    EXPECT_EQ(s.a[2]->Value1D(4), 0.004);
    ASSERT_EQ(reader.SkipObject(0, kXdfOpticsReference, false), nullptr);
    // The reference, its data set and the arrays are skipped as one object, which ends after entry
    // 11.
    EXPECT_EQ(reader.Current(), 12u);
}

TEST_F(OpticsReferenceTest, AnotherLayoutIsRefused) {
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    const Arry* xyz[3] = {&e, &n, &k};
    ASSERT_EQ(WriteOpticsReference(mem, xyz, "Glas"), nullptr);
    ASSERT_EQ(mem.Close(true), nullptr);
    const uint32_t at = EntryAt(mem, 0).offset;
    // Flips the lowest bit of the tag, 27299 to 27298, and then of the data set kind, 3 to 2. Each
    // round starts from a fresh image so that one field at a time is wrong. Either must be refused
    // before the description or the slots are touched.
    for (const size_t offset : {size_t{0}, size_t{24}}) {
        std::vector<char> image(mem.Bytes(), mem.Bytes() + mem.Size());
        image[at + offset] ^= 1;
        XtdMemFile reader;
        ASSERT_EQ(reader.OpenImage(image.data(), image.size()), nullptr);
        Slots s;
        char description[80] = "alt";
        EXPECT_STREQ(ReadOpticsReference(reader, 0, s.a, description),
                     "Referenzdatenformat nicht bekannt");
        EXPECT_STREQ(description, "alt");
        EXPECT_EQ(s.a[0], nullptr);
    }
}

} // namespace
