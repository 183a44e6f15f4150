// The free gradation curve of the format and preview settings: its support
// points (X increasing, X and Y in 0 … 1) as the histogram control edits them,
// and the dialog that makes a new curve.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ImageSettings;
namespace win {
class Window;
}

struct CurvePoints {
    std::vector<double> x, y;
    int32_t Count() const { return int32_t(x.size()); }
};

// The settings' curve (empty without one).
CurvePoints GetCurvePoints(const ImageSettings& s);
// Stores the points as the curve; no points remove the curve (a curve type
// then becomes linear). The type stays a curve type when it is one, else it
// becomes "frei definiert".
void SetCurvePoints(ImageSettings& s, const CurvePoints& p);
// Inserts (x, y) in X order; the index of the new point.
int32_t InsertCurvePoint(CurvePoints& p, double x, double y);
// Moves point i to (x, y) (clamped to 0 … 1); while it passes a neighbour in X the
// two exchange places, or with `dropNeighbour` the neighbour is deleted. With
// `drag` (Shift held) the points within 0.11 in X follow the change of height,
// weighted with e^(-230 d²), and none stays above the point on its left or below
// it on its right; a passed neighbour gives its place to the point and takes its
// X. The point's final index.
int32_t MoveCurvePoint(CurvePoints& p, int32_t i, double x, double y, bool dropNeighbour,
                       bool drag = false);
// The nearest point within the distances, -1 none.
int32_t CurvePointAt(const CurvePoints& p, double x, double y, double dx, double dy);
// Neutral: X equally spaced from 0 to 1 (one point: 0.5) and Y = X.
void NeutralCurve(CurvePoints& p);

// The display's transfer function at the 256 levels (the curve's table when a
// free curve is in use, as the display builds it).
void TransferTable(const ImageSettings& s, uint16_t table[256]);
// The name of the histogram: "Stretch-Bereich: low - high" in 8-bit levels, with
// more decimals the narrower the range, and the channels the gradation applies
// to when that is not all three.
std::string StretchRangeName(const ImageSettings& s);

// "Freie Gradationskurve neu anlegen": the number of points (at least `minimum`)
// and whether they follow the present gradation; the curve is made (0 points
// remove it). The number, or -1 when cancelled.
int32_t RunNewCurveDialog(win::Window* parent, ImageSettings& s, int32_t minimum);
