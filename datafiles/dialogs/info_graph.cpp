// The preview of the file-information dialog.
#include "datafiles/dialogs/info_graph.h"

#include "core/arrays/arry.h"
#include "platform/qt/dc.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace win;

namespace {

// The most curves a 2-D array gives; more rows would only blacken the preview.
constexpr int32_t kMaxCurves = 64;

// Accepts null, so callers can pass a missing column straight in and need no test of their own.
bool HoldsValues(const Arry* array) {
    return array && array->Data() && array->NumDims() > 0 && array->Count() > 0;
}

// An abscissa is a list of values; anything else is drawn over the index.
bool IsList(const Arry* array) {
    return HoldsValues(array) && array->NumDims() == 1;
}

// A 2-D array as curves over the first index, one for each value of the second.
std::vector<InfoCurve> GridCurves(const Arry& grid, const Arry* x) {
    // Each curve carries its own copy of the abscissa, since InfoCurve keeps x and y side by side.
    // A grid of 200 by 100 gives 64 curves of 200 points.
    std::vector<InfoCurve> curves;
    const int32_t rows = grid.DimSize(0);
    const int32_t columns = std::min(grid.DimSize(1), kMaxCurves);
    for (int32_t j = 0; j < columns; ++j) {
        InfoCurve curve;
        for (int32_t i = 0; i < rows; ++i) {
            // Where x is missing, not 1-D or shorter than the rows, the row index stands in. With
            // 3 abscissa values and 5 rows, the last two points lie at 3 and 4.
            curve.x.push_back(IsList(x) && i < x->Length() ? x->Value1D(i) : i);
            curve.y.push_back(grid.Array2DElement(i, j));
        }
        curves.push_back(std::move(curve));
    }
    return curves;
}

// Has no paint code of its own; InfoGraph::NativeEvent catches the paint event and draws into it.
class GraphWidget : public QWidget {
public:
    GraphWidget(QWidget* parent) : QWidget(parent) {}
};

} // namespace

// The result is an empty list, not a curve without points, when there is nothing to draw.
std::vector<InfoCurve> CurvesOfArray(const Arry& array) {
    if (HoldsValues(&array) && array.NumDims() == 2) return GridCurves(array, nullptr);
    if (!IsList(&array)) return {};
    InfoCurve curve;
    for (int32_t i = 0; i < array.Length(); ++i) {
        curve.x.push_back(i);
        curve.y.push_back(array.Value1D(i));
    }
    return {curve};
}

// The order of the tests sets the precedence: a 2-D z wins over y, then y, then a 1-D z as
// ordinate. With neither y nor z, x itself is drawn over its index.
std::vector<InfoCurve> CurvesOfDataSet(const Arry* x, const Arry* y, const Arry* z) {
    if (HoldsValues(z) && z->NumDims() == 2) return GridCurves(*z, x);
    const Arry* ordinate = HoldsValues(y) ? y : (HoldsValues(z) ? z : nullptr);
    if (!ordinate) return HoldsValues(x) ? CurvesOfArray(*x) : std::vector<InfoCurve>{};
    if (ordinate->NumDims() == 2) return GridCurves(*ordinate, x);
    // An ordinate of three or more dimensions gives no curves.
    if (ordinate->NumDims() != 1) return {};
    InfoCurve curve;
    for (int32_t i = 0; i < ordinate->Length(); ++i) {
        curve.x.push_back(IsList(x) && i < x->Length() ? x->Value1D(i) : i);
        curve.y.push_back(ordinate->Value1D(i));
    }
    return {curve};
}

// Works in two passes: the first finds the range of values over all curves, the second scales
// every curve by that common range, so that curves stay comparable. Each pen is deselected before
// it is deleted.
void DrawInfoGraph(DC& dc, const RECT& area, const std::vector<InfoCurve>& curves) {
    const HGDIOBJ background = dc.CreateSolidBrush(kInfoGraphBackground);
    dc.FillRect(area, background);
    dc.DeleteObject(background);
    const HGDIOBJ framePen = dc.CreatePen(PS_SOLID, 1, kInfoGraphFrame);
    const HGDIOBJ oldPen = dc.SelectObject(framePen);
    const HGDIOBJ oldBrush = dc.SelectObject(DC::GetStockObject(NULL_BRUSH));
    dc.Rectangle(area.left, area.top, area.right, area.bottom);
    dc.SelectObject(oldBrush);

    // The range starts inverted, from plus to minus infinity. If no finite point turns up it stays
    // so, the test xMin <= xMax fails, and only background and frame are drawn.
    double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin;
    double yMin = xMin, yMax = -xMin;
    for (const InfoCurve& c : curves) {
        for (size_t i = 0; i < std::min(c.x.size(), c.y.size()); ++i) {
            // A point counts only when both coordinates are finite, the same test as in the
            // drawing loop below.
            if (!std::isfinite(c.x[i]) || !std::isfinite(c.y[i])) continue;
            xMin = std::min(xMin, c.x[i]);
            xMax = std::max(xMax, c.x[i]);
            yMin = std::min(yMin, c.y[i]);
            yMax = std::max(yMax, c.y[i]);
        }
    }
    // Keeps the curves off the frame: an area from 0 to 100 leaves 6 to 93 for them.
    const int32_t margin = 6;
    const double left = area.left + margin, right = area.right - 1 - margin;
    const double top = area.top + margin, bottom = area.bottom - 1 - margin;
    if (xMin <= xMax && right > left && bottom > top) {
        // A constant curve lies in the middle rather than on the frame.
        if (xMax == xMin) {
            // Widening also keeps the divisor of the scaling from being zero. A constant 5 gets
            // the range 4 to 6 and lands at one half.
            xMin -= 1;
            xMax += 1;
        }
        if (yMax == yMin) {
            yMin -= 1;
            yMax += 1;
        }
        const HGDIOBJ curvePen = dc.CreatePen(PS_SOLID, 1, kInfoGraphCurve);
        dc.SelectObject(curvePen);
        for (const InfoCurve& c : curves) {
            const size_t n = std::min(c.x.size(), c.y.size());
            // Rounded up, so that the limit holds: 12000 points give a stride of 3 and 4000 drawn
            // points, 5001 give 2 and 2501.
            const size_t stride =
                std::max<size_t>(1, (n + kInfoGraphPoints - 1) / kInfoGraphPoints);
            std::vector<POINT> run;
            // Draws the points gathered so far as one line. A lone point between two gaps is
            // stretched by one pixel, since a polyline needs two points to show anything.
            auto flush = [&] {
                if (run.size() == 1) run.push_back(POINT{run[0].x + 1, run[0].y});
                if (run.size() > 1) dc.Polyline(run.data(), static_cast<int32_t>(run.size()));
                run.clear();
            };
            // Only every stride-th point is looked at. A non-finite value that the stride passes
            // over therefore leaves no gap, while a skipped peak still counts in the range found
            // above.
            for (size_t i = 0; i < n; i += stride) {
                if (!std::isfinite(c.x[i]) || !std::isfinite(c.y[i])) {
                    flush();
                    continue;
                }
                const double px = left + (c.x[i] - xMin) / (xMax - xMin) * (right - left);
                // Device y grows downwards, so yMin maps to the bottom and yMax to the top.
                const double py = bottom - (c.y[i] - yMin) / (yMax - yMin) * (bottom - top);
                run.push_back(POINT{static_cast<int32_t>(std::lround(px)),
                                    static_cast<int32_t>(std::lround(py))});
            }
            flush();
        }
        // Selects the frame pen again, because a pen must not be deleted while the context holds
        // it.
        dc.SelectObject(framePen);
        dc.DeleteObject(curvePen);
    }
    dc.SelectObject(oldPen);
    dc.DeleteObject(framePen);
}

namespace {
InfoPictureReader g_pictureReader = nullptr;
} // namespace

void SetInfoPictureReader(InfoPictureReader reader) {
    g_pictureReader = reader;
}

InfoPictureReader GetInfoPictureReader() {
    return g_pictureReader;
}

InfoGraph::InfoGraph(Window* parent, int id) : Control(parent, id, ControlKind::Custom) {}

InfoGraph::~InfoGraph() = default;

// Curves and picture exclude each other: setting one drops the other, and the repaint is requested
// after both are in their new state.
void InfoGraph::SetCurves(std::vector<InfoCurve> curves) {
    curves_ = std::move(curves);
    picture_.reset();
    Invalidate();
}

void InfoGraph::SetPicture(std::unique_ptr<InfoPicture> picture) {
    curves_.clear();
    picture_ = std::move(picture);
    Invalidate();
}

QWidget* InfoGraph::MakeWidget(QWidget* parentWidget) {
    return new GraphWidget(parentWidget);
}

// Handles only the paint of the control's own widget; everything else goes to the base class. A
// picture takes the place of frame and curves alike.
bool InfoGraph::NativeEvent(QWidget* target, QEvent* event) {
    if (event->type() == QEvent::Paint && target == Widget()) {
        WidgetDC dc(Widget());
        if (picture_) {
            const win::RECT area = GetClientRect();
            dc.FillRect(area, dc.CreateSolidBrush(kInfoGraphBackground));
            picture_->Paint(dc, area);
        } else {
            DrawInfoGraph(dc, GetClientRect(), curves_);
        }
        return true;
    }
    return Control::NativeEvent(target, event);
}
