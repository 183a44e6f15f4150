// InfoGraph, the preview of the file-information dialog: curves of values over
// their abscissa in a plain frame, each curve thinned to at most 5000 points.
#pragma once

#include "platform/qt/controls.h"

#include <cstdint>
#include <memory>
#include <vector>

class Arry;
class xdfile;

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

// A record that only a higher layer can read and draw (diagrams, axes, curves,
// plots), read once and painted into the preview's area at every paint.
class InfoPicture {
public:
    virtual ~InfoPicture() = default;
    virtual void Paint(win::DC& dc, const win::RECT& area) = 0;
};
// Reads the container's current entry of the record type into a picture; null
// for a type it does not draw, or with `error` set when reading failed.
using InfoPictureReader = std::unique_ptr<InfoPicture> (*)(xdfile& container, int32_t type,
                                                           const char*& error);
// Installed by the plot windows at start-up; without one only arrays and data
// sets are drawn.
void SetInfoPictureReader(InfoPictureReader reader);
InfoPictureReader GetInfoPictureReader();

class InfoGraph : public win::Control {
public:
    InfoGraph(win::Window* parent, int id);
    ~InfoGraph() override;
    // Curves, or a picture in their place (null: none).
    void SetCurves(std::vector<InfoCurve> curves);
    void SetPicture(std::unique_ptr<InfoPicture> picture);
    const std::vector<InfoCurve>& Curves() const { return curves_; }
    bool HasPicture() const { return picture_ != nullptr; }

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    bool NativeEvent(QWidget* target, QEvent* event) override;

private:
    std::vector<InfoCurve> curves_;
    std::unique_ptr<InfoPicture> picture_;
};
