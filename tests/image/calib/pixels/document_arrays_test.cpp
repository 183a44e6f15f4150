// The arrays of an image document taken in the types the image window keeps:
// pixel images only as two-dimensional 8-byte arrays, number tables converted
// to doubles, from containers made here and from damaged *.dim files.
#include "image/calib/pixels/document_arrays.h"

#include "core/arrays/arry.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "datafiles/xdf_mem_file.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/fits/region_list.h"

#include <gtest/gtest.h>

#include <string>
#include "velquo_source_paths.h"

namespace {

// A container holding the arrays, reopened for reading.
class Container {
public:
    // All Add calls must come before Reopen, which closes the writer and then hands its finished
    // bytes to the reader.
    Container() { out.CreateInMemory(0, ""); }
    void Add(const Arry& a) { EXPECT_EQ(out.WriteArray(a, 1, 0), nullptr); }
    // The returned reference is to a member, so the Container must stay in scope as long as the
    // caller reads from it.
    xdfile& Reopen() {
        EXPECT_EQ(out.Close(true), nullptr);
        EXPECT_EQ(in.OpenImage(out.Bytes(), out.Size()), nullptr);
        return in;
    }

private:
    // Members are destroyed in reverse order, so the reader goes first and the writer's bytes
    // outlast it.
    XtdMemFile out;
    XtdMemFile in;
};

// Element (x, y) holds 10 * y + x, so (3, 1) is 13. Up to ten columns the values are all
// different, and the small sizes used here fit even into one-byte elements.
Arry Filled(int32_t type, int32_t w, int32_t h) {
    Arry a;
    const int32_t sizes[2] = {w, h};
    a.ConstructN(type, 2, sizes);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double v = 10 * y + x;
            // The type code is known only at run time. The dispatch calls the lambda with a
            // matching type tag, so each value is stored in the element's own representation
            // rather than always as a double.
            ArryDispatch(type, [&](auto tag) {
                using T = typename decltype(tag)::type;
                // The branch is chosen while compiling for each T, so the two-part initialiser is
                // built only for complex types, with an imaginary part of 0.
                if constexpr (kArryIsComplex<T>)
                    *static_cast<T*>(a.Array2DElementPtr(x, y)) = T{v, 0};
                else
                    *static_cast<T*>(a.Array2DElementPtr(x, y)) = T(v);
            });
        }
    return a;
}

TEST(DocumentArraysTest, PixelImagesAreTakenOnlyAsEightBytePixels) {
    struct Case {
        int32_t type;
        int32_t dims;
        bool taken;
    };
    // The two-dimensional cases differ only in element type. The last one has an accepted element
    // type but a single dimension, so only the dimension count can cause its refusal.
    const Case cases[] = {
        {kArryDouble, 2, true},  {kArryLongDouble, 2, true}, {kArryInt8, 2, false},
        {kArryInt32, 2, false},  {kArryLong, 2, false},      {kArryComplex, 2, false},
        {kArryDouble, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Typ " << c.type << ", " << c.dims << " Dimensionen");
        Container box;
        // Filled makes only two-dimensional arrays. The one-dimensional case starts from the bare
        // type and gets its 6 elements, as many as 3 × 2, on the next line.
        Arry stored = c.dims == 2 ? Filled(c.type, 3, 2) : Arry(c.type);
        if (c.dims == 1) stored.Construct1D(c.type, 6);
        box.Add(stored);
        xdfile& in = box.Reopen();
        Arry target;
        // The target starts at 5 × 5 while the stored image is 3 × 2, so its size afterwards tells
        // whether it was replaced or left alone.
        MakePixelArray(target, 5, 5);
        const char* error = ReadPixelArray(in, 0, target);
        if (c.taken) {
            // The readers return a null pointer on success and otherwise the message text.
            EXPECT_EQ(error, nullptr);
            EXPECT_EQ(target.DimSize(0), 3);
            EXPECT_EQ(target.ElemSize(), 8);
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_STREQ(error, "Datentyp nicht kompatibel");
            // The target keeps what it held.
            EXPECT_EQ(target.DimSize(0), 5);
            EXPECT_EQ(target.DimSize(1), 5);
        }
    }
}

TEST(DocumentArraysTest, NumberTablesAreConvertedToDoubles) {
    for (const int32_t type : {kArryInt8, kArryInt32, kArryFloat, kArryDouble}) {
        SCOPED_TRACE(type);
        Container box;
        box.Add(Filled(type, 4, 2));
        xdfile& in = box.Reopen();
        Arry regions;
        ASSERT_EQ(ReadDoubleArray(in, 0, regions), nullptr);
        EXPECT_EQ(regions.Type(), kArryDouble);
        // In a 4 × 2 table the second dimension counts the regions, and each region is one row of
        // four numbers.
        ASSERT_EQ(RegionCount(regions), 2);
        EXPECT_EQ(regions.Array2DElement(3, 1), 13.0);
        // Shifting writes doubles into the list: it must hold doubles.
        ShiftRegionList(regions, 1.0, 2.0);
        // The shift is subtracted: row 1 held 10, 11, 12, 13, so element 0 becomes 10 - 1 = 9 and
        // element 2 becomes 12 - 2 = 10.
        EXPECT_EQ(regions.Array2DElement(0, 1), 9.0);
        EXPECT_EQ(regions.Array2DElement(2, 1), 10.0);
    }
    Container box;
    box.Add(Filled(kArryComplex, 4, 1));
    xdfile& in = box.Reopen();
    Arry regions;
    // A refused conversion leaves the fresh array without dimensions, so a caller never sees a
    // half-converted table.
    EXPECT_STREQ(ReadDoubleArray(in, 0, regions), "Konvertierung komplex nach reell nicht möglich");
    EXPECT_EQ(regions.NumDims(), 0);
}

// The damaged documents: an image of 1-byte elements is refused, a region list
// of 1-byte elements becomes doubles.
TEST(DocumentArraysTest, DamagedDocumentsGiveTheirArraysInTheKeptTypes) {
    xdfile image;
    ASSERT_EQ(image.OpenFile(
                  VELQUO_TEST_DATA_DIR "/damaged/dim_image_int8_render_heap_overflow.dim", false),
              nullptr);
    Arry pixels;
    EXPECT_STREQ(ReadPixelArray(image, 0, pixels), "Datentyp nicht kompatibel");
    EXPECT_EQ(pixels.NumDims(), 0);
    image.Close(false);

    xdfile regions;
    ASSERT_EQ(
        regions.OpenFile(VELQUO_TEST_DATA_DIR "/damaged/dim_regions_int8_double_store.dim", false),
        nullptr);
    // Array indices count from 0 and the region list is taken from the last array. Without any
    // arrays this would be -1, which the next check stops before it is used as an index.
    const int32_t last = regions.CountEntries(kXdfArray) - 1;
    ASSERT_GE(last, 0);
    Arry list;
    ASSERT_EQ(ReadDoubleArray(regions, last, list), nullptr);
    EXPECT_EQ(list.Type(), kArryDouble);
    // With at least one region the shift below really writes into the converted list.
    EXPECT_GT(RegionCount(list), 0);
    ShiftRegionList(list, 1.0, 1.0);
    regions.Close(false);
}

} // namespace
