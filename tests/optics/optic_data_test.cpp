// Tests of the optics data sets: series count, reference data with their source
// text in XDF containers, and copying three arrays into a set.
#include "optics/optic_data.h"

#include "optics/dat_ldr.h"
#include "datafiles/xdf_mem_file.h"
#include "optics/optics_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Gives the array a new one-dimensional double layout and copies the values in. Tests call it
// again on an array already in use to change its length, as with ref.X going from one point to
// two.
void FillOpticData(Arry& a, const std::vector<double>& values) {
    a.Construct1D(kArryDouble, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        a.At1D<double>(int32_t(i)) = values[i];
}

// Collects the elements as doubles so that one EXPECT_EQ checks length and contents together. That
// comparison cannot succeed on data holding a NaN, because NaN is unequal to itself.
std::vector<double> ArryValues(const Arry& a) {
    std::vector<double> v;
    for (int32_t i = 0; i < a.Length(); ++i)
        v.push_back(a.Value1D(i));
    return v;
}

TEST(OpticData, SeriesCount) {
    OpticData data;
    EXPECT_EQ(data.SeriesCount(), 0);
    EXPECT_EQ(data.dataType2, -1);
    FillOpticData(data.X, {1, 2});
    FillOpticData(data.Y, {3, 4});
    EXPECT_EQ(data.SeriesCount(), 1);
    // Filling Z as well raises the count from 1 to 2, while X and Y together make one series.
    FillOpticData(data.Z, {5, 6});
    EXPECT_EQ(data.SeriesCount(), 2);
}

TEST(DatLdr, StartsEmpty) {
    DatLdr loader("probe.dat");
    EXPECT_STREQ(loader.fileName, "probe.dat");
    EXPECT_EQ(loader.result, -4);
    EXPECT_EQ(loader.dataType[0], 15);
    EXPECT_EQ(loader.unitCode, 1);
    EXPECT_EQ(loader.abscissaKind, 78);
    EXPECT_EQ(loader.layers.Count(), 0);
    EXPECT_EQ(loader.settings, nullptr);
    EXPECT_EQ(loader.substrateIndex, 1.52);
    EXPECT_TRUE(loader.message.IsEmpty());
}

TEST(OptikRef, SourceAndData) {
    OptikRef ref;
    EXPECT_FALSE(ref.HasData());
    EXPECT_FALSE(ref.SourceIs(""));
    EXPECT_STREQ(ref.description, "");
    // A single point does not count as data; HasData turns true with the second one.
    FillOpticData(ref.X, {1000});
    EXPECT_FALSE(ref.HasData());
    FillOpticData(ref.X, {1000, 2000});
    EXPECT_TRUE(ref.HasData());
    ref.SetSource("C:/Daten/Si.NK", 7);
    // The match ignores case but needs the whole stored path, so the bare file name on the next
    // line fails.
    EXPECT_TRUE(ref.SourceIs("c:/daten/si.nk"));
    EXPECT_FALSE(ref.SourceIs("si.nk"));
    EXPECT_EQ(ref.SourceId(), 7);
    // An empty name clears the source, and a cleared source does not match an empty name either.
    ref.SetSource("");
    EXPECT_TRUE(ref.source.IsEmpty());
    EXPECT_FALSE(ref.SourceIs(""));
}

TEST(OptikRef, WriteAndReadBackWithSource) {
    OptikRef ref;
    FillOpticData(ref.X, {1000, 2000, 3000});
    FillOpticData(ref.Y, {1.5, 1.6, 1.7});
    FillOpticData(ref.Z, {0.0, 0.01, 0.02});
    std::strcpy(ref.description, "Quarz");
    ref.SetSource("quarz.nk", 321);

    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    ASSERT_EQ(ref.Write(mem), nullptr);
    // The container is closed before its bytes are handed to the reader. ASSERT stops the test
    // here, since the later steps need a complete image.
    ASSERT_EQ(mem.Close(true), nullptr);

    XtdMemFile reader;
    ASSERT_EQ(reader.OpenImage(mem.Bytes(), mem.Size()), nullptr);
    // Starting from null pointers keeps the delete loop below valid for a slot that was not
    // filled, as deleting null does nothing.
    Arry* arrays[3] = {};
    char description[80] = {};
    ASSERT_EQ(ReadOpticsReference(reader, 0, arrays, description), nullptr);
    EXPECT_STREQ(description, "Quarz");
    ASSERT_NE(arrays[1], nullptr);
    EXPECT_EQ(ArryValues(*arrays[1]), (std::vector<double>{1.5, 1.6, 1.7}));
    // The caller owns the arrays that ReadOpticsReference hands out.
    for (Arry* a : arrays)
        delete a;

    // The source is read by a separate call into a fresh object, so its name and id can only come
    // from the container.
    OptikRef back;
    ASSERT_EQ(back.ReadSource(reader, 0), nullptr);
    EXPECT_STREQ(back.Source(), "quarz.nk");
    EXPECT_EQ(back.SourceId(), 321);
}

TEST(OptikRef, WithoutSourceNoTextRecordIsWritten) {
    OptikRef ref;
    FillOpticData(ref.X, {1000, 2000});
    FillOpticData(ref.Y, {1.5, 1.6});
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    ASSERT_EQ(ref.Write(mem), nullptr);
    EXPECT_EQ(mem.CountEntries(kXdfText), 0);
}

TEST(CopyDataSet, SortedUnsortedAndWithoutZ) {
    Arry x, y, z;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN sits at index 1 with partners 99 and 0.9, which show whether Y and Z move along with
    // X. Sorting must give X = 1, 2, 3, NaN and Y = 10, 20, 30, 99.
    FillOpticData(x, {3, nan, 1, 2});
    FillOpticData(y, {30, 99, 10, 20});
    FillOpticData(z, {0.3, 0.9, 0.1, 0.2});
    d2DSet set;
    CopyDataSet(set, x, y, &z, true);
    const std::vector<double> sx = ArryValues(set.X);
    ASSERT_EQ(sx.size(), 4u);
    EXPECT_EQ(sx[0], 1);
    EXPECT_EQ(sx[2], 3);
    EXPECT_TRUE(std::isnan(sx[3]));
    EXPECT_EQ(ArryValues(set.Y), (std::vector<double>{10, 20, 30, 99}));
    EXPECT_EQ(ArryValues(set.Z), (std::vector<double>{0.1, 0.2, 0.3, 0.9}));

    // Copying into the same set replaces the sorted result. Without sorting the input order stays,
    // and a null z yields a Z of four zeros, which still counts as present for HasZ.
    CopyDataSet(set, x, y, nullptr, false);
    EXPECT_EQ(ArryValues(set.Y), (std::vector<double>{30, 99, 10, 20}));
    EXPECT_EQ(ArryValues(set.Z), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_TRUE(set.HasZ());

    // Arrays of different lengths: as many points as the shortest.
    FillOpticData(y, {5, 6});
    // x still has four points and y now two, so X and the zero-filled Z both end up with two.
    CopyDataSet(set, x, y, nullptr, false);
    EXPECT_EQ(set.X.Length(), 2);
    EXPECT_EQ(set.Z.Length(), 2);
}

} // namespace
