// Contour levels, contour lines and areas, colour maps of projection sheets and
// level labels.
#include "plot/draw/contour.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_element.h"
#include "plot/draw/color_coding.h"
#include "plot/draw/contour_mesh.h"
#include "plot/draw/label_format.h"
#include "plot/draw/rich_text.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/tick_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The code, value and text go together to drawStatus.Set when a level stops at the line limit with
// crossings still open.
constexpr int32_t kLimitCode = 10;
constexpr int32_t kLimitValue = 4600;
constexpr const char* kLimitText = "Die maximale Anzahl von Konturlinien wurde überschritten: "
                                   "nicht alle Konturlinien wurden angezeigt!";
// Cap on the quads of one grid cell, not of the whole map.
constexpr int32_t kMaxMapQuads = 1000;

// Each placement owns five bits, so placement 1 is shifted down by 5 and placement 2 by 10. A word
// of 0x60 gives 3 for placement 1, which is shown with areas.
uint16_t PlacementBits(uint16_t word, int32_t placement) {
    return uint16_t((word >> (5 * placement)) & 0x1F);
}

// Page point of a grid position on a sheet at page height `sheet`.
DblPoint SheetPoint(const DiagramLayout& d, double x, double y, double sheet) {
    // In a 3-D diagram y is a depth and is sheared into both page directions; `sheet` already
    // contains originY there, so it is not added again. With projCos and projSin 0.5, the position
    // (10, 4) at sheet height 20 lands at (12, 22).
    if (d.diagramType == kDiagram3D) return {x + y * d.projCos, y * d.projSin + sheet};
    return {x, y + d.originY};
}

} // namespace

// The list is split first and the item picked afterwards, so n can wrap around: "a%|b" has two
// items, and n = 3 takes 3 % 2 = 1, which is "b".
std::string LabelFormatItem(const char* list, int32_t n) {
    // Starting with one empty item keeps the modulo below from dividing by zero, even for an empty
    // list.
    std::vector<std::string> items(1);
    for (const char* p = list; *p; ++p) {
        if (p[0] == '%' && p[1] == '|') {
            items.emplace_back();
            ++p;
            continue;
        }
        // The pair is copied whole and stays escaped for the formatter. Stepping over both
        // characters also keeps "%%|" from being split at its second percent sign.
        if (p[0] == '%' && p[1] == '%') {
            items.back() += "%%";
            ++p;
            continue;
        }
        items.back() += *p;
    }
    return items[size_t(n < 0 ? 0 : n) % items.size()];
}

namespace {

// Colours of a contour pass (step 5 of the pass).
struct PassColors {
    int32_t mode = 0; // 0 monochrome, 1 colour coding, 2 own colour
    int32_t fill = kNoColor;
    int32_t line = kNoColor;
    int32_t boundary = kNoColor;
};

// Resolves the curve's colour settings once per pass. Without coding or an own colour, the sign of
// depthDy picks the top or the bottom colours, and unset bottom colours fall back to the top
// colour and the palette colour.
PassColors ColorsOf(const DiagramLayout& d, const Curve& c, const ContourParams& p) {
    PassColors out;
    out.mode = p.Int16At(kContourColorModeOffset);
    out.boundary = p.ColorAt(kContourColor2Offset);
    const int32_t palette = d.PaletteColor(c.colorIndex);
    // The fill stays unset because Draw looks up the coded colour level by level. The line colour
    // 0 then serves the labels of areas that have no boundary colour.
    if (out.mode == 1) {
        out.line = 0;
    } else if (out.mode == 2) {
        out.line = out.fill = p.ColorAt(kContourColorOffset);
    } else if (d.depthDy >= 0) {
        out.fill = c.topColor;
        out.line = palette;
    } else {
        out.fill = c.bottomColor != kNoColor ? c.bottomColor : c.topColor;
        out.line = c.underSideLineColor != kNoColor ? c.underSideLineColor : palette;
    }
    return out;
}

// Everything a pass needs to draw one level.
struct LevelPass {
    // The references belong to the caller and must outlive the pass. Draw changes the mesh state,
    // so levels have to be drawn one after the other.
    DiagramLayout& d;
    Curve& curve;
    const ContourParams& params;
    ContourMesh& mesh;
    const ColourSource& source;
    PassColors colors;
    LabelFactory* labels = nullptr;
    // Counted per call of Draw, so a level that is cut short in space and on a sheet adds more
    // than one.
    int32_t limited = 0;

    // Traces and draws one level; areas: filled polygons (placement 1 only),
    // else lines in `lineColor`. `areaPlacement`: the placement shows areas
    // (its labels then take the coded colour only with boundary lines).
    void Draw(double fraction, int32_t index, double sheet, bool areas, bool areaPlacement,
              int32_t lineColor) {
        // This resets the edge states and drops old paths, which lets one mesh serve all levels
        // and placements.
        mesh.SetLevel(fraction);
        const int32_t limit = d.maxContoursPerLevel;
        const int32_t interpolation = params.Int16At(kContourInterpolationOffset);
        int32_t traced = 0;
        for (;;) {
            // Up to limit + 1 paths are traced, so a limit of 3 stops after the fourth. The
            // message is set only if crossings remain, not when the last path happened to finish
            // the level. A limit of 0 or less means no limit.
            if (limit > 0 && traced >= limit + 1) {
                if (mesh.HasOpenCrossing()) {
                    d.drawStatus.Set(kLimitCode, 1, kLimitText, kLimitValue);
                    ++limited;
                }
                break;
            }
            // False can also mean that tracing met a dead end; the paths found up to then are
            // still drawn.
            if (!mesh.NextPath(interpolation, d.interpolationDensity, areas)) break;
            ++traced;
        }
        const int32_t coded = colors.mode == 1 ? source.ColourAt(fraction) : kNoColor;
        int32_t pen = lineColor;
        // Areas ignore `lineColor` and are outlined in the boundary colour, or in their own fill
        // if there is none. For lines, kNoColor under colour coding asks for the coded colour,
        // while a real colour, such as the boundary of a sheet map, is kept.
        if (areas) {
            const int32_t fill = colors.mode == 1 ? coded : colors.fill;
            pen = colors.boundary != kNoColor ? colors.boundary : fill;
            d.SetFillColor(fill);
        } else if (colors.mode == 1 && lineColor == kNoColor) {
            pen = coded;
        }
        d.SetPenColor(pen);
        for (const ContourPath& path : mesh.paths) {
            std::vector<DblPoint> page(path.points.size());
            for (size_t j = 0; j < page.size(); ++j)
                page[j] = SheetPoint(d, path.points[j].x, path.points[j].y, sheet);
            if (areas)
                d.Polyline(page.data(), int32_t(page.size()), true);
            else if (d.output)
                d.output->Polyline(page.data(), int32_t(page.size()));
        }
        // Labels come after the lines of their level and before ClearPaths, because the label
        // point is searched among these paths.
        if (labels) {
            int32_t labelColor = pen;
            if (areaPlacement)
                labelColor = colors.boundary != kNoColor && colors.mode == 1 ? coded : colors.line;
            DrawLabel(index, sheet, labelColor);
        }
        mesh.ClearPaths();
    }

    // A level gets at most one label, however many paths it has. The point is chosen in grid
    // coordinates and only then projected onto the page.
    void DrawLabel(int32_t index, double sheet, int32_t pen) {
        const int32_t position = params.Int16At(kContourLabelPositionOffset);
        DblPoint at;
        if (!ContourLabelPoint(mesh.paths, position, at)) return;
        const ContourLabelPlacement& place = ContourLabelPlacementOf(position);
        const DblPoint page = SheetPoint(d, at.x, at.y, sheet);
        // The stored format may fill its field without a terminator; the extra zeroed byte
        // supplies one.
        char format[kContourFormatSize + 1] = {};
        std::memcpy(format, params.bytes + kContourFormatOffset, kContourFormatSize);
        // The level's index selects the item, so a list with two items alternates from level to
        // level.
        const std::string item = LabelFormatItem(format, index);
        labels->Format(item.c_str(), false);
        TextParams tp;
        tp.Init(&d);
        tp.SetLabelAlign(place.alignment);
        const int32_t angle = params.Int16At(kContourAngleOffset);
        // A negative angle is added to the angle of the label position, others are taken as they
        // are: -360 at position 3, whose own angle is 45, gives -315, the same direction as 45.
        tp.SetAngleDegrees(angle >= 0 ? angle : angle + place.angle);
        // The size is stored in hundredths, so 150 becomes 1.5; zero or a negative size falls back
        // to 1.
        tp.size = params.Int16At(kContourLabelSizeOffset) / 100.0;
        if (!(tp.size > 0)) tp.size = 1;
        if (params.Int16At(kContourLabelColorOffset)) tp.colour = pen;
        // The shift is scaled with the text size, so that it stays a whole line of the label's own
        // height.
        tp.SetAbsolute(page.x, page.y + place.verticalOffset * d.lineHeight * tp.size);
        DblRect box;
        if (d.DrawRichText(labels->text.c_str(), tp, false, &box)) d.rectB.Include(box);
    }
};

} // namespace

// Levels come from the z axis ticks in modes 0 and 1, and from the values stored with the curve in
// other modes. Both end in the sort below, which fixes the order in which DrawContours paints
// them.
bool ContourLevels(Diagram& diagram, TickList& levels, const Curve& curve) {
    DiagramLayout& d = LayoutOf(diagram);
    // Emptied before the checks, so a false return leaves no old levels behind.
    levels.Reset(0);
    const Axis* z = AxesOf(diagram).CurveAxis(kAxisZ, &curve);
    const ContourParams* p = curve.Contour();
    if (!z || !p) return false;
    // A constant surface scales its z axis to no span (or the range is left
    // open); no level can be placed between equal limits.
    if (!(std::fabs(z->rangeMax - z->rangeMin) > 0) || !std::isfinite(z->rangeMax - z->rangeMin))
        return false;
    const Arry* zData = curve.DataArray(2);
    if (zData) {
        const std::vector<double> v = ArryToDoubles(*zData);
        // The first finite value is the reference, and one other finite value that differs is
        // enough. NaN, 2, 2 has no spread; NaN, 2, 3 has. Without a z matrix this test is skipped.
        const auto first =
            std::find_if(v.begin(), v.end(), [](double a) { return std::isfinite(a); });
        if (first == v.end()) return false;
        const bool spread =
            std::any_of(first, v.end(), [&](double a) { return std::isfinite(a) && a != *first; });
        if (!spread) return false;
    }
    const int32_t mode = p->Int16At(kContourLevelModeOffset);
    if (mode == 0 || mode == 1) {
        z->MakeTicks(levels, false);
        if (mode == 0) levels.KeepLabelled();
    } else {
        // The clamp keeps mode 2 from reading past the stored values; it also bounds the number of
        // evenly spaced levels.
        const int32_t count =
            std::clamp<int32_t>(p->Int16At(kContourLevelCountOffset), 0, kContourValueCount);
        // Copies: the axis record is packed, std::min/max take references.
        const double rangeMin = z->rangeMin, rangeMax = z->rangeMax;
        // The limits can stand in either order, so they are sorted for the range test.
        const double lo = std::min(rangeMin, rangeMax);
        const double hi = std::max(rangeMin, rangeMax);
        std::vector<double> taken;
        for (int32_t i = 0; i < count; ++i) {
            // Mode 2 reads a list of doubles. Otherwise the first double is the start and the
            // second the step: 10 and 5 with a count of 3 give 10, 15 and 20.
            double v = mode == 2 ? p->DoubleAt(kContourValuesOffset + 8 * i)
                                 : p->DoubleAt(kContourValuesOffset) +
                                       i * p->DoubleAt(kContourValuesOffset + 8);
            // The conversion must precede the range test, because the levels and the axis limits
            // are compared in decades here. The negated test also drops a NaN.
            if (z->IsLogMapped()) v = Log10IfKind(v, kAxisZ, 4);
            if (!(v >= lo && v <= hi)) continue;
            // Repeated values would draw the same lines twice; a step of 0 therefore yields a
            // single level.
            if (std::find(taken.begin(), taken.end(), v) != taken.end()) continue;
            taken.push_back(v);
        }
        levels.Reset(int32_t(taken.size()));
        for (double v : taken)
            levels.Push(v, true, false);
    }
    // Levels are put in painting order. A reversed axis and a negative depthDy each turn the order
    // round, and together they cancel: neither or both gives ascending, just one gives descending.
    const bool ascending = (z->reversed != 0) == (d.depthDy < 0);
    levels.Sort(!ascending);
    return true;
}

// Cuts each grid cell into small quads and fills every quad with the colour at its middle,
// interpolated from the four corners. The cell's size on the page decides how many quads it gets,
// up to a cap.
void FillColourMap(Diagram& diagram, const ContourGrid& grid, double sheet, const TickList* levels,
                   const Curve& curve) {
    DiagramLayout& d = LayoutOf(diagram);
    const ContourParams* p = curve.Contour();
    const Axis* z = AxesOf(diagram).CurveAxis(kAxisZ, &curve);
    if (!p || !z) return;
    const PassColors colors = ColorsOf(d, curve, *p);
    const bool coded = colors.mode == 1;
    ColourSource source;
    if (coded) SetupLevelColours(d, curve, source);
    std::vector<double> bands;
    // The levels may arrive in descending order, but the band search below stops at the first
    // larger one and so needs them ascending.
    if (levels) {
        for (int32_t i = 0; i < levels->Count(); ++i)
            bands.push_back(levels->FractionOf(i, *z));
        std::sort(bands.begin(), bands.end());
    }
    // The small quadrilaterals join without seams: outlined in their fill.
    auto fillWith = [&d](int32_t colour) {
        d.SetFillColor(colour);
        d.SetPenColor(colour);
    };
    // One colour serves the whole map here, so it is set once instead of for each quad.
    if (!coded) fillWith(colors.fill);
    const double density = d.areaColorDensity;
    // In a 3-D diagram the depth direction is shortened by projSin on the page, so fewer quads are
    // needed along it.
    const double s = d.diagramType == kDiagram3D ? std::fabs(d.projSin) : 1;
    GridCellCursor cell(grid);
    for (bool ok = cell.Start(); ok; ok = cell.Next()) {
        const double w = std::fabs(cell.x1 - cell.x0), h = std::fabs(cell.y1 - cell.y0);
        // Quads across and along the cell; a cell far beyond the plot (or not a
        // number) is cut to the limit before any count is made of it.
        auto quads = [](double v) {
            // The result is at least 1: 0.4 gives 1 and 2.7 gives 3. The comparison is false for a
            // NaN, which gets the upper bound without being converted.
            v = std::fabs(v);
            return v < kMaxMapQuads ? int32_t(v) + 1 : int32_t(kMaxMapQuads) + 1;
        };
        double dens = density;
        int32_t a = quads(dens * w), b = quads(dens * h * s);
        // Both counts shrink by the root of the excess. With 100 by 40 quads the ratio is 4, so
        // the density is halved and about 50 by 20 remain. A density truncated to 0 leaves one
        // quad.
        if (double(a) * b > kMaxMapQuads) {
            dens = std::trunc(dens / std::sqrt(double(a) * b / kMaxMapQuads));
            a = quads(dens * w);
            b = quads(dens * h * s);
            // Rounding up can still exceed the cap, and a huge cell stays at the bound. Then b
            // takes what a leaves over: 300 by 4 becomes 300 by 3.
            if (double(a) * b > kMaxMapQuads) {
                a = std::min(a, kMaxMapQuads);
                b = std::max(1, kMaxMapQuads / a);
            }
        }
        for (int32_t u = 0; u < a; ++u) {
            for (int32_t v = 0; v < b; ++v) {
                const double fu = (u + 0.5) / a, fv = (v + 0.5) / b;
                double value = (cell.z[0] * (1 - fu) + cell.z[1] * fu) * (1 - fv) +
                               (cell.z[2] * (1 - fu) + cell.z[3] * fu) * fv;
                // Values outside the axis range leave a hole in the map. One NaN corner makes all
                // values of the cell NaN and so leaves the whole cell open.
                if (!(value >= 0 && value <= 1)) continue;
                // With levels at 0.25 and 0.5, a value of 0.3 becomes 0.375, 0.1 becomes 0.125 and
                // 0.9 becomes 0.75. A value equal to a level belongs to the band above it.
                if (levels) {
                    double below = 0, above = 1;
                    for (double l : bands) {
                        if (l <= value) below = l;
                        if (l > value) {
                            above = l;
                            break;
                        }
                    }
                    value = (below + above) / 2;
                }
                if (coded) fillWith(source.ColourAt(value));
                // The far edge of one quad uses the same expression as the near edge of the next,
                // so neighbours meet exactly.
                const double xa = cell.x0 + (cell.x1 - cell.x0) * u / a;
                const double xb = cell.x0 + (cell.x1 - cell.x0) * (u + 1) / a;
                const double ya = cell.y0 + (cell.y1 - cell.y0) * v / b;
                const double yb = cell.y0 + (cell.y1 - cell.y0) * (v + 1) / b;
                const DblPoint quad[4] = {
                    SheetPoint(d, xa, ya, sheet), SheetPoint(d, xb, ya, sheet),
                    SheetPoint(d, xb, yb, sheet), SheetPoint(d, xa, yb, sheet)};
                d.Polyline(quad, 4, true);
            }
        }
    }
}

// Prepares labels, mesh and colours once, then paints from far to near, slipping each projection
// sheet in between the levels in space where its height belongs.
int32_t DrawContours(Diagram& diagram, const ContourGrid& grid, const TickList& levels,
                     int32_t pass, Curve& curve) {
    DiagramLayout& d = LayoutOf(diagram);
    const ContourParams* params = curve.Contour();
    const Axis* zAxis = AxesOf(diagram).CurveAxis(kAxisZ, &curve);
    if (!params || !zAxis || grid.Nx() < 2 || grid.Ny() < 2 || levels.Count() == 0) return 0;
    const uint16_t word = params->OptionWord();
    // A placement takes part if its over-curve bit agrees with the pass, so a shown placement is
    // drawn in one of the two passes and not in both.
    bool inPass[3];
    bool labelled = false;
    for (int32_t k = 0; k < 3; ++k) {
        const uint16_t bits = PlacementBits(word, k);
        inPass[k] = (bits & kContourShown) && ((bits & kContourOverCurve) != 0) == (pass == 2);
        labelled = labelled || (inPass[k] && (bits & kContourLabelled));
    }
    if (!inPass[0] && !inPass[1] && !inPass[2]) return 0;

    LabelFactory factory(&d);
    bool withLabels = false;
    // Labels are dropped for the whole pass if the format is empty or Prepare reports a negative
    // result; the contours are drawn all the same.
    if (labelled) {
        factory.entries[0].axis = zAxis;
        factory.count = 1;
        char format[kContourFormatSize + 1] = {};
        std::memcpy(format, params->bytes + kContourFormatOffset, kContourFormatSize);
        int32_t flags = 0;
        withLabels = format[0] && factory.Prepare(&flags, format, "zZ") >= 0;
        // "!" conversions take their decimals from the levels.
        if (withLabels && (flags & kLabelTickStyle))
            zAxis->ChooseLabelDecimals(levels, factory.entries[0].params);
    }

    ContourMesh mesh;
    // Built once, since the mesh depends on the grid alone; Draw sets the level on it each time.
    mesh.Build(grid);
    ColourSource source;
    SetupLevelColours(d, curve, source);
    LevelPass level{d, curve, *params, mesh, source, ColorsOf(d, curve, *params)};

    // Projection sheets of this pass, the farther first.
    struct Sheet {
        int32_t placement;
        double height; // fraction of the z axis
    };
    std::vector<Sheet> sheets;
    if (inPass[1]) sheets.push_back({1, params->DoubleAt(kContourLevelOffsetA)});
    if (inPass[2]) sheets.push_back({2, params->DoubleAt(kContourLevelOffsetB)});
    // A true result means that the first height is painted after the second. The loop over the
    // levels below uses the comparison in the same sense.
    if (sheets.size() == 2 && d.DepthCompare(sheets[0].height, sheets[1].height))
        std::swap(sheets[0], sheets[1]);

    // Fraction 0 is the page height originY and 1 lies verticalLength above it: with 200 and 50, a
    // fraction of 0.25 gives 100.
    auto pageHeight = [&d](double fraction) { return fraction * d.verticalLength + d.originY; };
    // Areas on a sheet come from FillColourMap, so Draw is called for lines only, and the area
    // flag just affects the label colour.
    auto drawSheet = [&](const Sheet& s) {
        const uint16_t bits = PlacementBits(word, s.placement);
        const bool areas = (bits & kContourAreas) != 0;
        const double h = pageHeight(s.height);
        if (areas)
            FillColourMap(diagram, grid, h, (bits & kContourSteps) ? &levels : nullptr, curve);
        const int32_t lineColor = areas                    ? level.colors.boundary
                                  : level.colors.mode == 1 ? kNoColor
                                                           : level.colors.line;
        // Without a boundary colour the map stands alone: the labels are drawn by Draw and are
        // left out together with the lines.
        if (areas && lineColor == kNoColor) return;
        if (!areas && level.colors.mode != 1 && lineColor == kNoColor) return;
        level.labels = withLabels && (bits & kContourLabelled) ? &factory : nullptr;
        for (int32_t i = 0; i < levels.Count(); ++i) {
            const double f = levels.FractionOf(i, *zAxis);
            if (withLabels) {
                // Value and index must be in the factory before Draw, which formats the label text
                // from them.
                factory.SetFraction(0, f);
                factory.entries[0].index = i;
            }
            level.Draw(f, i, h, false, areas, lineColor);
        }
    };

    // Shared by both loops below and only moved forward, so each sheet is drawn exactly once.
    size_t nextSheet = 0;
    if (inPass[0]) {
        const uint16_t bits = PlacementBits(word, 0);
        const bool areas = (bits & kContourAreas) != 0;
        for (int32_t i = 0; i < levels.Count(); ++i) {
            const double f = levels.FractionOf(i, *zAxis);
            while (nextSheet < sheets.size() && !d.DepthCompare(sheets[nextSheet].height, f))
                drawSheet(sheets[nextSheet++]);
            // Set again for each level, because drawSheet may just have changed it for its own
            // placement.
            level.labels = withLabels && (bits & kContourLabelled) ? &factory : nullptr;
            if (withLabels) {
                factory.SetFraction(0, f);
                factory.entries[0].index = i;
            }
            const int32_t lineColor = areas                    ? level.colors.boundary
                                      : level.colors.mode == 1 ? kNoColor
                                                               : level.colors.line;
            level.Draw(f, i, pageHeight(f), areas, areas, lineColor);
        }
    }
    // Draws the sheets nearer than the last level, or all of them if no contours in space belong
    // to this pass.
    while (nextSheet < sheets.size())
        drawSheet(sheets[nextSheet++]);
    return level.limited;
}
