// The writers' row sources: sample order, sample width, saturation of the sums,
// row order and the end of the rows.
#include "image/io/export_rows.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// 2 × 2 pixels; pixel (x, y) has R = 0x1000 x + 0x100 y + 0x12, G = R + 1,
// B = R + 2 and the fourth word 0xA0B0 + x.
Arry PixelsExportRows() {
    Arry a;
    DimSpec spec;
    spec.Set2(2, 2);
    a.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) {
            const uint16_t r = uint16_t(0x1000 * x + 0x100 * y + 0x12);
            dRGB16 px = MakeRGB16(r, uint16_t(r + 1), uint16_t(r + 2));
            px.Word(3) = uint16_t(0xA0B0 + x);
            std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
        }
    return a;
}

template <class T> std::vector<T> Samples(const uint8_t* row, size_t n) {
    std::vector<T> out(n);
    std::memcpy(out.data(), row, n * sizeof(T));
    return out;
}

TEST(ExportRowsTest, PixelRowsInEveryLayout) {
    const Arry image = PixelsExportRows();
    struct Case {
        ExportRowFormat format;
        std::vector<uint32_t> firstRow; // the picture's top row
    };
    const Case cases[] = {
        // Top row first: the array's row 1.
        {{2, false, false, true}, {0x112, 0x113, 0x114, 0x1112, 0x1113, 0x1114}},
        {{2, true, false, true}, {0x112, 0x113, 0x114, 0xA0B0, 0x1112, 0x1113, 0x1114, 0xA0B1}},
        {{2, false, true, true}, {0x112, 0x1112}},
        {{2, true, true, true}, {0x112, 0xA0B0, 0x1112, 0xA0B1}},
        {{1, false, false, true}, {0x01, 0x01, 0x01, 0x11, 0x11, 0x11}},
        {{1, true, true, true}, {0x01, 0xA0, 0x11, 0xA0}},
        // Not bottom-up: the array's row 0 first.
        {{2, false, true, false}, {0x12, 0x1012}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.format.bytes << c.format.alpha << c.format.grey << c.format.bottomUp);
        dRGB16ExportIter rows(c.format, image);
        ASSERT_EQ(rows.RowBytes(), int64_t(c.firstRow.size()) * c.format.bytes);
        const uint8_t* row = rows.NextRow();
        ASSERT_NE(row, nullptr);
        std::vector<uint32_t> got;
        if (c.format.bytes == 2)
            for (uint16_t v : Samples<uint16_t>(row, c.firstRow.size()))
                got.push_back(v);
        else
            got.assign(row, row + c.firstRow.size());
        EXPECT_EQ(got, c.firstRow);
        ASSERT_NE(rows.NextRow(), nullptr);
        EXPECT_EQ(rows.NextRow(), nullptr);
        EXPECT_EQ(rows.NextRow(), nullptr); // stays at the end
    }
}

TEST(ExportRowsTest, SumsSaturateInNarrowSamples) {
    // One row of two sums: one small, one beyond 16 bits and a negative one.
    const HiRes sums[2] = {{200, 300, 0x10000, 7}, {0xFFFFFFFFu, 0xFFFF, 255, 0x20000}};
    struct Case {
        int32_t bytes;
        std::vector<uint32_t> row;
    };
    const Case cases[] = {
        {4, {200, 300, 0x10000, 7, 0xFFFFFFFFu, 0xFFFF, 255, 0x20000}},
        {2, {200, 300, 0xFFFF, 7, 0xFFFF, 0xFFFF, 255, 0xFFFF}},
        {1, {200, 255, 255, 7, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        HiResExportIter rows({c.bytes, true, false, true}, sums, 2, 1);
        const uint8_t* row = rows.NextRow();
        ASSERT_NE(row, nullptr);
        std::vector<uint32_t> got;
        for (size_t i = 0; i < c.row.size(); ++i) {
            uint32_t v = 0;
            std::memcpy(&v, row + i * size_t(c.bytes), size_t(c.bytes));
            got.push_back(v);
        }
        EXPECT_EQ(got, c.row);
        EXPECT_EQ(rows.NextRow(), nullptr);
    }
    // Without sums there is no row.
    HiResExportIter none({4, false, false, true}, nullptr, 2, 1);
    EXPECT_EQ(none.NextRow(), nullptr);
}

} // namespace
