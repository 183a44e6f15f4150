// InfoGraph, the preview of the file-information dialog: curves of values over
// their abscissa in a plain frame, each curve thinned to at most 5000 points.
#pragma once

#include "platform/qt/controls.h"

#include <cstdint>
#include <vector>

class Arry;

namespace win {
class DC;
}

// The most points of a curve that the preview draws.
inline constexpr int32_t kInfoGraphPoints = 5000;

struct InfoCurve {
    std::vector<double> x;
    std::vector<double> y;
};

// Colours of the preview.
inline constexpr win::COLORREF kInfoGraphBackground = 0xFFFFFF;
inline constexpr win::COLORREF kInfoGraphFrame = 0x000000;
inline constexpr win::COLORREF kInfoGraphCurve = 0xC00000; // blue (COLORREF is BGR)

// The curves of an array: a 1-D array over its index; a 2-D array gives one curve
// over the first index for each value of the second. Empty arrays and arrays of
// more dimensions give none.
std::vector<InfoCurve> CurvesOfArray(const Arry& array);
// The curves of a data set's arrays: Y over X (or over the index without X); a
// 2-D Z (or Y) gives one curve for each value of its second index, over X.
std::vector<InfoCurve> CurvesOfDataSet(const Arry* x, const Arry* y, const Arry* z);

// Draws the frame and the curves into the area; non-finite points are left out.
void DrawInfoGraph(win::DC& dc, const win::RECT& area, const std::vector<InfoCurve>& curves);

class InfoGraph : public win::Control {
public:
    InfoGraph(win::Window* parent, int id);
    void SetCurves(std::vector<InfoCurve> curves);
    const std::vector<InfoCurve>& Curves() const { return curves_; }

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    bool NativeEvent(QWidget* target, QEvent* event) override;

private:
    std::vector<InfoCurve> curves_;
};
