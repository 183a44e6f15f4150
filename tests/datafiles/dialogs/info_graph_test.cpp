// The preview graph of the file information drawn into an image: curves of data
// sets and grids, gaps at values that are not numbers, long curves thinned.
#include "datafiles/dialogs/info_graph.h"

#include "core/arrays/arry.h"
#include "platform/qt/dc.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace win;

constexpr int kSize = 200;

QImage Draw(const std::vector<InfoCurve>& curves) {
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(Qt::gray);
    {
        BitmapDC dc(image);
        DrawInfoGraph(dc, RECT{0, 0, kSize, kSize}, curves);
    }
    return image;
}

bool IsCurve(QRgb pixel) {
    return pixel == qRgb(0, 0, 0xC0);
}

// The rows of the curve's pixels in a column, -1 when it has none.
int CurveRowIn(const QImage& image, int x) {
    for (int y = 1; y < image.height() - 1; ++y)
        if (IsCurve(image.pixel(x, y))) return y;
    return -1;
}

Arry Values(std::initializer_list<double> values) {
    Arry array;
    array.Construct1D(kArryDouble, static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (double v : values)
        array.At1D<double>(i++) = v;
    return array;
}

TEST(InfoGraph, DataSetCurveOverItsAbscissa) {
    const Arry x = Values({0, 1, 10});
    const Arry y = Values({0, 1, 10});
    const std::vector<InfoCurve> curves = CurvesOfDataSet(&x, &y, nullptr);
    ASSERT_EQ(curves.size(), 1u);
    const QImage image = Draw(curves);
    // The frame and the background.
    EXPECT_EQ(image.pixel(0, 100), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(3, 3), qRgb(255, 255, 255));
    // Y = X is the diagonal whatever the spacing of X.
    for (int x : {20, 100, 180}) {
        const int row = CurveRowIn(image, x);
        EXPECT_NEAR(row, kSize - 1 - x, 3) << x;
    }
}

TEST(InfoGraph, GridGivesOneCurvePerColumnOverX) {
    const int32_t sizes[2] = {3, 2};
    Arry z;
    z.ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 2; ++j)
            *static_cast<double*>(z.Array2DElementPtr(i, j)) = i + 10 * j;
    const Arry x = Values({5, 6, 7});
    const std::vector<InfoCurve> curves = CurvesOfDataSet(&x, nullptr, &z);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[1].x, (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(curves[1].y, (std::vector<double>{10, 11, 12}));
    // An array alone runs over its index.
    const std::vector<InfoCurve> single = CurvesOfArray(Values({4, 5}));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].x, (std::vector<double>{0, 1}));
}

TEST(InfoGraph, ValuesThatAreNotNumbersLeaveAGap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    InfoCurve curve;
    curve.x = {0, 1, 2, 3, 4};
    curve.y = {1, 1, nan, 1, 1};
    // The constant curve lies in the middle; no line crosses x = 2.
    const QImage image = Draw({curve});
    EXPECT_NEAR(CurveRowIn(image, 30), kSize / 2, 2);
    EXPECT_EQ(CurveRowIn(image, kSize / 2), -1);
    EXPECT_NEAR(CurveRowIn(image, 170), kSize / 2, 2);
}

TEST(InfoGraph, LongCurvesAreThinnedButKeepTheirShape) {
    InfoCurve curve;
    for (int i = 0; i < 200000; ++i) {
        curve.x.push_back(i);
        curve.y.push_back(std::sin(i * 2 * M_PI / 200000));
    }
    const QImage image = Draw({curve});
    // The top of the sine at a quarter, its bottom at three quarters.
    EXPECT_LT(CurveRowIn(image, kSize / 4), 12);
    int lowest = -1;
    for (int y = kSize - 2; y > 0 && lowest < 0; --y)
        if (IsCurve(image.pixel(kSize * 3 / 4, y))) lowest = y;
    EXPECT_GT(lowest, kSize - 12);
}

} // namespace
