// Tests of the data-set records (the 84-byte record, its kind in the entry id, its
// arrays as the next array records), the reading of data-set objects of projects
// and skipping over objects with sub-records.
#include "datafiles/xdf_container.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/strings/new_str.h"
#include "datafiles/file_errors.h"
#include "array_slots.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

template <class T> T AtXdfDatasetRecords(const std::vector<uint8_t>& bytes, size_t at) {
    T v{};
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

void Ramp(Arry& a, int32_t n, double factor) {
    a.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        a.At1D<double>(i) = i * factor;
}

// Appends a raw record of the type: NewEntry, the bytes, CompleteEntry.
void RawRecord(xdfile& xdf, uint16_t type, uint16_t id, const std::vector<uint8_t>& bytes) {
    uint32_t entry = 0;
    // NewEntry gives the index that CompleteEntry needs, and CompleteEntry gets type and size once
    // the bytes are written. A failed ASSERT_ leaves just this helper, and the calling test goes
    // on.
    ASSERT_EQ(xdf.NewEntry(&entry, id), nullptr);
    ASSERT_EQ(xdf.WriteChecked(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    ASSERT_EQ(xdf.CompleteEntry(entry, type, bytes.size()), nullptr);
}

// The 44 bytes a project writes at the start of a data-set object, and a tail of
// its own.
std::vector<uint8_t> ObjectRecord(int32_t number, uint32_t flags,
                                  uint16_t tag = kXdfDataSetObjectTag) {
    // The number lies at 4 and the flags at 8. Everything from 12 on keeps the pattern 0xAB,
    // including the 16 bytes behind the first 44, so a reader that took a value from there would
    // not get a harmless zero.
    std::vector<uint8_t> r(60, 0xAB);
    std::memcpy(r.data(), &tag, 2);
    std::memset(r.data() + 2, 0, 2);
    std::memcpy(r.data() + 4, &number, 4);
    std::memcpy(r.data() + 8, &flags, 4);
    return r;
}

class XdfDataSetRecordsTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Uses folder, so it has to stay declared after it: members are initialised in the order of
    // declaration.
    std::string name = folder.File("sets.xdf");
    Arry x, y, z;

    XdfDataSetRecordsTest() {
        Ramp(x, 3, 1.0);
        Ramp(y, 3, 10.0);
        const int32_t sizes[2] = {3, 3};
        z.ConstructN(kArryDouble, 2, sizes);
        // Fills the 3 by 3 array through its raw bytes with 100 to 108 in storage order. No value
        // of x (0, 1, 2) or y (0, 10, 20) is among them, so a slot holding the wrong array is
        // noticed.
        for (int32_t i = 0; i < 9; ++i) {
            const double v = 100.0 + i;
            std::memcpy(z.Data() + 8 * i, &v, 8);
        }
    }
    // Creates the file anew, lets fill add the records and closes it with the directory.
    // CreateFile refuses an existing file, so a test that calls this twice has to remove the file
    // between the calls.
    template <class F> void Write(F&& fill) {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
        fill(xdf);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
};

TEST_F(XdfDataSetRecordsTest, TheRecordNamesItsFirstArrayAndCountAndTheKindIsTheId) {
    const Arry* xyz[3] = {&x, &y, &z};
    Write([&](XtdDataFile& xdf) {
        // With this record in front, the set is entry 1 and its arrays are array records 1 to 3.
        // An ordinal counted within the set would show as 0.
        ASSERT_EQ(xdf.WriteArray(x, 0, 0), nullptr); // one array record before the set
        ASSERT_EQ(xdf.WriteDataSetArrays(xyz, kXdfGridKind, 0, "Raster", 5), nullptr);
    });
    const std::vector<uint8_t> bytes = ReadWholeFile(name);
    // Entry 1: the data set, id = kind, type 14.
    EXPECT_EQ(AtXdfDatasetRecords<uint16_t>(bytes, 120 + 8), kXdfDataSet);
    EXPECT_EQ(AtXdfDatasetRecords<uint16_t>(bytes, 120 + 8 + 2), kXdfGridKind);
    const uint32_t at = AtXdfDatasetRecords<uint32_t>(bytes, 120 + 8 + 4);
    EXPECT_EQ(AtXdfDatasetRecords<uint16_t>(bytes, at), 1);     // ordinal of its first array
    EXPECT_EQ(AtXdfDatasetRecords<uint16_t>(bytes, at + 2), 3); // arrays
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + at + 4), "Raster");
    EXPECT_EQ(bytes[at + 4 + 79], 0);
    // The arrays follow directly, with the id given.
    for (int i = 2; i <= 4; ++i) {
        EXPECT_EQ(AtXdfDatasetRecords<uint16_t>(bytes, 120 + 8 * i), kXdfArray) << i;
        EXPECT_EQ(AtXdfDatasetRecords<uint16_t>(bytes, 120 + 8 * i + 2), 5) << i;
    }
    // The record is 2 bytes ordinal + 2 bytes count + 80 bytes name = 84, so the first array
    // starts right behind it.
    EXPECT_EQ(AtXdfDatasetRecords<uint32_t>(bytes, 120 + 8 * 2 + 4), at + 84);

    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    Slots s;
    char setName[80] = "alt";
    uint16_t firstId = 0;
    // Kind 0 takes the set whatever its kind is. The id returned is that of the arrays, 5, not the
    // kind kept in the id of the set's own entry.
    ASSERT_EQ(xdf.ReadDataSetArrays(0, s.a, 0, -1, setName, &firstId), nullptr);
    EXPECT_STREQ(setName, "Raster");
    EXPECT_EQ(firstId, 5);
    EXPECT_EQ(Values(s.a[0]), Values(&x));
    EXPECT_EQ(Values(s.a[1]), Values(&y));
    ASSERT_NE(s.a[2], nullptr);
    EXPECT_EQ(s.a[2]->NumDims(), 2);
    EXPECT_EQ(Values(s.a[2]), Values(&z));
}

TEST_F(XdfDataSetRecordsTest, AKindAsksForSlotsAndAnOrdinalAmongItsKind) {
    const Arry* xy[3] = {&x, &y, nullptr};
    const Arry* xyz[3] = {&x, &y, &z};
    Write([&](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteDataSetArrays(xy, 2, 0, "zwei", 0), nullptr);
        ASSERT_EQ(xdf.WriteDataSetArrays(xyz, 3, 0, "drei", 0), nullptr);
    });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    {
        // Three wanted of a set of two: X and Y filled, Z empty.
        Slots s;
        // A negative kind gives the number of slots wanted and leaves the ordinal counting over
        // all sets; a positive one, as in the next block, selects by kind and counts only within
        // it.
        ASSERT_EQ(xdf.ReadDataSetArrays(0, s.a, -3, -1, nullptr, nullptr), nullptr);
        EXPECT_EQ(Values(s.a[0]), Values(&x));
        EXPECT_EQ(Values(s.a[1]), Values(&y));
        EXPECT_EQ(s.a[2], nullptr);
    }
    {
        // The first set of kind 3 is the container's second data set.
        Slots s;
        char setName[80] = {};
        ASSERT_EQ(xdf.ReadDataSetArrays(0, s.a, 3, kArryFloat, setName, nullptr), nullptr);
        EXPECT_STREQ(setName, "drei");
        ASSERT_NE(s.a[2], nullptr);
        EXPECT_EQ(s.a[2]->Type(), kArryFloat);
    }
    {
        // One wanted of a set of three reads only X.
        Slots s;
        ASSERT_EQ(xdf.ReadDataSetArrays(1, s.a, -1, -1, nullptr, nullptr), nullptr);
        EXPECT_NE(s.a[0], nullptr);
        EXPECT_EQ(s.a[1], nullptr);
        EXPECT_EQ(s.a[2], nullptr);
    }
    Slots s;
    // EXPECT_EQ compares the two pointers and not the letters, so it needs FileErrorText to return
    // the same address for a code each time.
    EXPECT_EQ(xdf.ReadDataSetArrays(5, s.a, 0, -1, nullptr, nullptr),
              FileErrorText(kFileUnknownObject));
}

TEST_F(XdfDataSetRecordsTest, AnArrayThatCannotBeReadLeavesEverySlotEmpty) {
    Arry shapeOnly;
    const int32_t size = 3;
    // An array with a shape of 3 doubles and no data. It can be written, and only reading it back
    // fails; the slot of the readable x in front of it must then come back empty too.
    shapeOnly.ConstructSharedN(nullptr, kArryDouble, 1, &size);
    const Arry* xy[3] = {&x, &shapeOnly, nullptr};
    Write(
        [&](XtdDataFile& xdf) { ASSERT_EQ(xdf.WriteDataSetArrays(xy, 2, 0, "halb", 0), nullptr); });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    Slots s;
    EXPECT_EQ(xdf.ReadDataSetArrays(0, s.a, 0, -1, nullptr, nullptr),
              FileErrorText(kFileArrayWithoutData));
    EXPECT_EQ(s.a[0], nullptr);
    EXPECT_EQ(s.a[1], nullptr);
}

TEST_F(XdfDataSetRecordsTest, DataSetObjectsFillTheSlotsTheirFlagsName) {
    // The set stores its arrays without gaps, so Z is the second one here. The flags of the object
    // tell the slots: in 0x5 bits 0 and 2 are set, for X and Z, and the second array goes to slot
    // 2. 0x2 names Y alone, so the only array goes to slot 1.
    const Arry* xz[3] = {&x, &z, nullptr};
    const Arry* y1[3] = {&y, nullptr, nullptr};
    Write([&](XtdDataFile& xdf) {
        // Object 7: X and Z stored, a comment, a second text and data labels.
        RawRecord(xdf, kXdfDataSetObject, 0, ObjectRecord(7, 0x5u | (7u << 17)));
        NewStr comment, second;
        comment.Assign("Kommentar zu sieben");
        second.Assign("zweiter Text");
        ASSERT_EQ(xdf.WriteStringList(comment, 0), nullptr);
        ASSERT_EQ(xdf.WriteStringList(second, 0), nullptr);
        RawRecord(xdf, kXdfDataLabelParams, 0, std::vector<uint8_t>(12, 1));
        ASSERT_EQ(xdf.WriteDataSetArrays(xz, 2, 0, "", 0), nullptr);
        // Object 9: Y only, no texts.
        RawRecord(xdf, kXdfDataSetObject, 0, ObjectRecord(9, 0x2u));
        ASSERT_EQ(xdf.WriteDataSetArrays(y1, 1, 0, "", 0), nullptr);
        // Object 11: nothing stored.
        RawRecord(xdf, kXdfDataSetObject, 0, ObjectRecord(11, 0));
    });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    {
        Slots s;
        char comment[80] = "alt";
        int32_t number = 0;
        ASSERT_EQ(xdf.ReadDataSetObject(0, s.a, comment, &number), nullptr);
        EXPECT_EQ(number, 7);
        EXPECT_STREQ(comment, "Kommentar zu sieben");
        EXPECT_EQ(Values(s.a[0]), Values(&x));
        EXPECT_EQ(s.a[1], nullptr);
        EXPECT_EQ(Values(s.a[2]), Values(&z));
    }
    {
        // Without a wanted comment the comment record is still stepped over.
        Slots s;
        ASSERT_EQ(xdf.ReadDataSetObject(0, s.a, nullptr, nullptr), nullptr);
        EXPECT_NE(s.a[2], nullptr);
    }
    {
        Slots s;
        char comment[80] = "alt";
        ASSERT_EQ(xdf.ReadDataSetObject(1, s.a, comment, nullptr), nullptr);
        EXPECT_STREQ(comment, "");
        EXPECT_EQ(s.a[0], nullptr);
        EXPECT_EQ(Values(s.a[1]), Values(&y));
    }
    {
        xdf.SetCurrent(2);
        Slots s;
        // Looks the object up by its number, 7, and not by its ordinal, and finds it although the
        // current entry, 2, lies behind its record.
        ASSERT_EQ(xdf.FindDataSetObject(7, s.a), nullptr);
        EXPECT_EQ(Values(s.a[2]), Values(&z));
        EXPECT_EQ(xdf.Current(), 2u); // kept
        Slots none;
        // Object 11 exists but has no arrays, which is success with empty slots, unlike the
        // missing number 8.
        EXPECT_EQ(xdf.FindDataSetObject(11, none.a), nullptr);
        EXPECT_EQ(none.a[0], nullptr);
        EXPECT_EQ(xdf.FindDataSetObject(8, none.a), FileErrorText(kFileUnknownObject));
    }
    // The object with its sub-records and the data set's arrays is one object.
    ASSERT_EQ(xdf.SkipObject(0, kXdfDataSetObject, false), nullptr);
    // Object 7 takes entries 0 to 6: its record, two texts, the data labels, the data set and two
    // arrays. Stopping earlier would take a part of the object for a new one.
    EXPECT_EQ(xdf.GetEntryType(xdf.Current()), kXdfDataSetObject);
    EXPECT_EQ(xdf.Current(), 7u);
}

TEST_F(XdfDataSetRecordsTest, AnObjectOfAnotherTagIsRefused) {
    Write(
        [&](XtdDataFile& xdf) { RawRecord(xdf, kXdfDataSetObject, 0, ObjectRecord(1, 0, 26190)); });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    XdfDataSetObjectHeader header{};
    // A value set beforehand shows that a refused record leaves the caller's number untouched.
    header.number = 42;
    EXPECT_EQ(xdf.ReadDataSetObjectHeader(0, header), FileErrorText(kFileUnknownDataType));
    EXPECT_EQ(header.number, 42);
    Slots s;
    EXPECT_EQ(xdf.ReadDataSetObject(0, s.a, nullptr, nullptr), FileErrorText(kFileUnknownDataType));
}

TEST_F(XdfDataSetRecordsTest, SkippingADataSetPassesItsArrays) {
    const Arry* xyz[3] = {&x, &y, &z};
    Write([&](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteDataSetArrays(xyz, 3, 0, "drei", 0), nullptr);
        ASSERT_EQ(xdf.WriteText("danach", 0), nullptr);
    });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    ASSERT_EQ(xdf.SkipObject(0, kXdfDataSet, false), nullptr);
    EXPECT_EQ(xdf.Current(), 4u);
    EXPECT_EQ(xdf.GetEntryType(xdf.Current()), kXdfText);
}

TEST_F(XdfDataSetRecordsTest, WritingASetChoosesItsKind) {
    Arry list, odd;
    Ramp(list, 3, 2.0);
    Ramp(odd, 5, 1.0);
    struct Case {
        const char* name;
        const Arry* z;
        uint8_t noZ;
        int32_t kind;
        uint16_t storedKind;
        uint16_t arrays;
    };
    // Kind 0 lets the set decide by its Z: a grid or a list as long as X gives the grid kind, no Z
    // gives 2, and five values against three give 3. With -1 noZ is respected and Z is left out;
    // with 0 it is stored all the same. A fixed kind of 1 stores X alone.
    const Case cases[] = {
        {"Raster", &z, 0, 0, kXdfGridKind, 3},
        {"nur X und Y", nullptr, 0, 0, 2, 2},
        {"Punktliste", &list, 0, 0, kXdfGridKind, 3},
        {"Z passt nicht", &odd, 0, 0, 3, 3},
        {"Z nicht benutzt", &z, 1, -1, 2, 2},
        {"Z nicht benutzt, Art 0", &z, 1, 0, kXdfGridKind, 3},
        {"Art 1", &z, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3DSet set;
        set.SetArrays(&x, &y, c.z, 2);
        set.noZ = c.noZ;
        Write([&](XtdDataFile& xdf) {
            ASSERT_EQ(xdf.WriteDataSet(set, c.kind, 0, c.name, 0), nullptr);
        });
        const std::vector<uint8_t> bytes = ReadWholeFile(name);
        EXPECT_EQ(AtXdfDatasetRecords<uint16_t>(bytes, 120 + 2), c.storedKind);
        const uint32_t at = AtXdfDatasetRecords<uint32_t>(bytes, 124);
        // The check after this one looks at the entry behind the arrays: two arrays are entries 1
        // and 2, and the type at 120 + 8 * 3 = 144 has to be 0, a free slot.
        EXPECT_EQ(AtXdfDatasetRecords<uint16_t>(bytes, at + 2), c.arrays);
        // Exactly the arrays follow.
        EXPECT_EQ(AtXdfDatasetRecords<uint16_t>(bytes, 120 + 8 * (c.arrays + 1)), 0);
        std::remove(name.c_str());
    }
}

TEST_F(XdfDataSetRecordsTest, ReadingASetReplacesTheArraysItUses) {
    Arry floats;
    floats.Construct1D(kArryFloat, 3);
    for (int32_t i = 0; i < 3; ++i)
        floats.At1D<float>(i) = 0.5f * i;
    const Arry* xyz[3] = {&floats, &y, &z};
    const Arry* xy[3] = {&x, &y, nullptr};
    Write([&](XtdDataFile& xdf) {
        ASSERT_EQ(xdf.WriteDataSetArrays(xyz, kXdfGridKind, 0, "Raster", 0), nullptr);
        ASSERT_EQ(xdf.WriteDataSetArrays(xy, 2, 0, "Kurve", 0), nullptr);
    });
    XtdDataFile xdf;
    ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    {
        d3DSet set;
        char setName[80] = {};
        ASSERT_EQ(xdf.ReadDataSet(0, set, -1, setName, nullptr), nullptr);
        EXPECT_STREQ(setName, "Raster");
        EXPECT_EQ(set.X.Type(), kArryDouble);
        // The stored floats come back as doubles; 0, 0.5 and 1 are exact in both types, so they
        // can be compared for equality.
        EXPECT_EQ(Values(&set.X), (std::vector<double>{0.0, 0.5, 1.0}));
        EXPECT_TRUE(set.HasZ());
        EXPECT_EQ(Values(&set.Z), Values(&z));
        // A curve read into the same set empties its Z.
        ASSERT_EQ(xdf.ReadDataSet(1, set, -1, nullptr, nullptr), nullptr);
        EXPECT_EQ(Values(&set.X), Values(&x));
        EXPECT_EQ(set.Z.NumDims(), 0);
    }
    {
        // A set that does not use Z keeps it.
        d3DSet set;
        set.SetArrays(nullptr, nullptr, &x, 2);
        // With noZ set the third array of the grid is not taken over: Z keeps the values of x,
        // while Y is replaced.
        set.noZ = 1;
        ASSERT_EQ(xdf.ReadDataSet(0, set, -1, nullptr, nullptr), nullptr);
        EXPECT_EQ(Values(&set.Y), Values(&y));
        EXPECT_EQ(Values(&set.Z), Values(&x));
        // The second data set of kind 2 does not exist: nothing changes.
        EXPECT_NE(xdf.ReadDataSet(1, set, 2, nullptr, nullptr), nullptr);
        EXPECT_EQ(Values(&set.Y), Values(&y));
    }
}

} // namespace
