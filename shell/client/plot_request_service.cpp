// The client's plot requests: creating plot windows and reading or changing the
// diagrams, axes and curves of an existing plot window for the command language
// and the other windows. Copying a curve style asks the executor again for the
// source curve, so the executor is re-entrant.
#include "shell/client/projects.h"
#include "shell/client/axis_request.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_p.h"

#include "cmdlang/plot_requests.h"
#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "core/datasets/color_table.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "core/strings/text_helpers.h"
#include "plot/draw/label_format.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_edits.h"
#include "plot/model/plot_styles.h"
#include "plot/model/scale_type_change.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_clipboard.h"
#include "plotwin/plot_diagrams.h"
#include "plotwin/plot_window.h"
#include "shell/app/app_services.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using shell::kRequestDone;

namespace {

// Plot windows take the ids from the one after the counter's start onwards.
// The first plot window id is the plot counter's base.
constexpr int32_t kPlotIdBase = kPlotCounterBase;
// Inclusive upper bound: PlotOfWindowId turns away larger ids before it searches the client's
// windows.
constexpr int32_t kPlotIdLast = 20301;
// A geometry value at or below this keeps the diagram's own.
constexpr double kKeepGeometry = -1000000.0;
// The code 1061 marker of a diagram made from the stored diagram styles.
constexpr int32_t kStyledDiagram = -11111;
// Bounds both the copy into a plot's title and the length scan when the title is read back.
constexpr int32_t kPlotNameSize = 80;
constexpr int32_t kDiagramTextSize = 256;

// Flags of the axis settings (L[2]).
enum : int32_t {
    // Also opens the operation field L[3]: with an operation below -2 the request deletes or links
    // the axis and leaves ranges and format alone.
    kAxisScaleType = 0x01,
    kAxisMinimum = 0x02,
    kAxisMaximum = 0x04,
    kAxisStep = 0x08,
    kAxisFormat = 0x10,
};

// The index is passed on unchanged. The open code hands in its argument less one, so 1 arrives as
// 0, while creating a window hands in -2.
bool LoadPlotFileInto(PlotWindow& plot, const char* name, int32_t plotIndex) {
    return plot.LoadPlotFile(name, plotIndex);
}

// An id outside the range, an id with no window and a child that is not a plot frame all give
// null, so callers need a single test.
PlotWindow* PlotOfWindowId(Velquo& client, int32_t id) {
    if (id < kPlotIdBase || id > kPlotIdLast) return nullptr;
    auto* frame = dynamic_cast<PlotFrame*>(client.Windows().FindChildById(id));
    return frame ? frame->Plot() : nullptr;
}

// The diagram a list names: 0 the current one, above 0 that number, below 0 the
// first. Its page index goes to `index`.
Diagram* ListedDiagram(const PlotWindow& plot, int32_t number, int32_t& index) {
    // With number 3 the index is 2, with -5 it is 0, and with 0 it is the page's current index.
    // That last one can be negative, which the next line turns into null. The index is written
    // even when no diagram comes back.
    index = number == 0 ? plot.page.CurrentIndex() : number > 0 ? number - 1 : 0;
    return index >= 0 ? plot.page.DiagramAt(index) : nullptr;
}

// The curve a list names (0 counts as 1), or null.
Curve* ListedCurve(const Diagram& diagram, int32_t number) {
    // Numbers are one-based: 0 and 1 both give CurveAt(0), 3 gives CurveAt(2), and a negative
    // number gives null.
    if (number == 0) number = 1;
    return number >= 1 ? diagram.CurveAt(number - 1) : nullptr;
}

// New arrays of doubles from the single arrays of a curve source (Z may be
// missing): views on their blocks when the source shares, else copies of their
// values. Owned until released to a curve.
struct ArrayCopies {
    std::unique_ptr<Arry> x, y, z;

    explicit ArrayCopies(const CmdCurveSource& source)
        : x(Copy(source.x, source.link != 0)), y(Copy(source.y, source.link != 0)),
          z(Copy(source.z, source.link != 0)) {}

    // A missing source array stays null, which is how an absent Z reaches the curve. The element
    // type asked for is double in both modes; sharing changes just the flag.
    static std::unique_ptr<Arry> Copy(const Arry* from, bool share) {
        if (!from) return nullptr;
        auto out = std::make_unique<Arry>();
        out->CopyConstruct(*from, kArryDouble, share ? kArryShare : 0);
        return out;
    }
};

// A curve made from a data set of the client: a borrowing curve records the
// set's number; the curve is named after the set and the name goes into its
// first text. The client's set, or null when the number names none.
const VelquoData* TieToDataSet(Velquo& client, Curve& curve, int32_t number, bool borrow) {
    // An unknown number returns before anything is written, so the curve keeps its name and first
    // text.
    const VelquoData* set = client.At(number);
    if (!set) return nullptr;
    if (borrow && curve.data) curve.data->dataSetNumber = number;
    curve.SetName(set->Name(), 3);
    // Built from the curve's own name, so it has to follow SetName; earlier it would pick up the
    // previous name.
    curve.SetText(0, (std::string("\\{") + curve.name).c_str());
    return set;
}

// The style a curve made from a data set takes from it.
void StyleFromDataSet(Curve& curve, const VelquoData& set, const ColorTable& palette,
                      int32_t diagramType) {
    const CurveLayoutRecord& style = set.layout.record;
    curve.SetLineStyle(style.line);
    curve.SetColor(style.colors.colorIndex);
    // The set's colour index counts from 1 and the palette from 0, hence the minus one: index 4
    // reads entry 3. Colour number 2 is that of the lower side lines, as kListedColourNumber
    // shows.
    curve.SetRGBColor(2, int32_t(ScaleColor(palette.Get(style.colors.colorIndex - 1), 0.625)));
    if (set.layout.HasDataLabels()) curve.SetDataLabels(*set.layout.dataLabels);
    // Contour curves get contour parameters in place of a symbol; the set's symbol type and size
    // are not applied to them.
    if (diagramType == kDiagramContour)
        curve.InitContourParams(0);
    else
        curve.SetSymbol(style.symbolType, style.symbolSize);
}

// The curve colours in the order the requests list them: border, top, bottom,
// lower side lines.
int32_t* ListedColour(Curve& curve, int32_t i) {
    // The order must match kListedColourNumber and the request's values from L[3] on, since one
    // loop index serves all three. The index has to lie in 0 to 3; it is not checked here.
    int32_t* fields[4] = {&curve.borderColor, &curve.topColor, &curve.bottomColor,
                          &curve.underSideLineColor};
    return fields[i];
}
// Translates a list position into the number SetRGBColor takes: position 0, the border, is colour
// 3, and position 1, the top, is colour 0.
constexpr int32_t kListedColourNumber[4] = {3, 0, 1, 2};

// C chooses how the diagram is made: by template name and number, from the stored styles for a
// given type, or through the style dialog when the type is 0. The answer is the page's diagram
// count after adding, so a page that held two answers 3. On failure the zero set by the caller
// stands.
bool AddDiagramRequest(PlotWindow& plot, ClientRequest& r) {
    Diagram* diagram = nullptr;
    if (r.IntC() != kStyledDiagram) {
        // ArgB is a name here but a type number in the next branch, so C has to be tested before B
        // is read.
        diagram = ChooseDiagramTemplateHook(&plot, r.PtrB<const char>(), r.IntC() - 1);
    } else if (const int32_t type = r.IntB(); type != 0) {
        // Type 3 makes a 3D diagram and 4 a contour one; other non-zero types give a 2D diagram.
        // Contour diagrams read the same settings section as 2D ones, because the section depends
        // on the 3D test alone.
        const int32_t made = type == 3 ? kDiagram3D : type == 4 ? kDiagramContour : kDiagram2D;
        std::unique_ptr<ProfileKey> section{DiagSettingsSection(&plot, made == kDiagram3D)};
        diagram = CreateDiagramFromStyleHook(made, 0, section.get());
    } else {
        diagram = RunDiagramStyleDialogHook(&plot, kDiagram2D);
    }
    if (!diagram || plot.AddDiagram(diagram, 1, nullptr, -1) < 0) return false;
    r.Value = plot.page.Count();
    return true;
}

// A negative index means the curve comes from loose arrays; otherwise it comes from the source's
// point set, and the index is the number of the client's data set.
Curve* AddSourceCurve(Velquo& client, Diagram& diagram, const CmdCurveSource& source) {
    if (source.index < 0) {
        // X and Y are required; Z may be null and is then passed on as null.
        if (!source.x || !source.y) return nullptr;
        ArrayCopies copies(source);
        // The curve owns the copies (and deletes them when it cannot be made).
        return diagram.AddCurveFromArrays(copies.x.release(), copies.y.release(),
                                          copies.z.release(), source.option, true, true);
    }
    if (!source.set) return nullptr;
    const bool borrow = source.link != 0;
    Curve* curve = diagram.AddCurveFromPointSet(*source.set, source.option, borrow, true);
    if (!curve) return nullptr;
    // A number that names no data set is not a failure: the curve stays in the diagram, without
    // the set's name and style.
    if (const VelquoData* set = TieToDataSet(client, *curve, source.index, borrow))
        StyleFromDataSet(*curve, *set, client.Palette(), diagram.diagramType);
    return curve;
}

bool AddCurveRequest(Velquo& client, Diagram& diagram, const CmdCurveSource* source) {
    if (!source) return false;
    // The first curve of a diagram sets its axes, as a plot made from the menu
    // has them: a new diagram's axes know nothing of the data yet.
    const bool first = diagram.curveCount == 0;
    // The count had to be read before this call, because the new curve raises it and the test for
    // a first curve would then fail.
    if (!AddSourceCurve(client, diagram, *source)) return false;
    if (first) diagram.AutoScaleAll(true);
    return true;
}

// The second list entry chooses what goes: -2 removes diagrams, -1 is passed to DeleteCurve as it
// stands, and 0 or above names one curve. The return value tells the caller whether to announce a
// change; the answer goes to the requester separately.
bool DeleteRequest(PlotWindow& plot, Diagram& diagram, int32_t index, const int32_t* list,
                   int32_t& answer) {
    (void)diagram;
    if (list[1] == -2) {
        // Tests the raw number, not the index: ListedDiagram has already mapped -1 to index 0, so
        // going by the index would remove just the first diagram.
        if (list[0] == -1) {
            plot.RemoveAllDiagrams();
            answer = 1;
            return true;
        }
        plot.RemoveDiagram(index, true);
        answer = list[0] >= -1 ? 1 : 0;
        return true;
    }
    if (list[1] == -1) {
        diagram.DeleteCurve(-1);
        answer = 1;
        return true;
    }
    // 0 counts as 1, as in ListedCurve. {1, 3} deletes index 2 of the first diagram if it has at
    // least three curves; with no curves even 1 is out of range and the request is refused.
    const int32_t n = list[1] == 0 ? 1 : list[1];
    if (n < 1 || n > diagram.curveCount) return false;
    diagram.DeleteCurve(n - 1);
    answer = 1;
    return true;
}

// The curve that a style source {plot window id, diagram, curve} names, asked
// of the executor itself; null when there is none.
const Curve* FetchPlotCurve(Velquo& client, const int32_t* source) {
    // The window id travels in ArgA, so just the diagram and curve numbers go into the list. It
    // lives on this stack frame, which suffices because the request is carried out before the call
    // returns.
    int32_t list[2] = {source[1], source[2]};
    ClientRequest fetch;
    fetch.Value = kWinReqObjects;
    fetch.ArgA = source[0];
    fetch.ArgB = reinterpret_cast<intptr_t>(list);
    // Goes through PlotRequest rather than ExecutePlotRequest, so an exception in the nested
    // request is reported there and does not unwind the outer one.
    client.D().PlotRequest(fetch);
    // ArgC carries the curve only when Value is 1, so Value is tested first. The pointer is
    // borrowed from the plot window and must not be deleted or kept.
    return fetch.Value == 1 ? fetch.PtrC<const Curve>() : nullptr;
}

// A first entry of 0 makes the second a data set number; any other first entry is a plot window id
// followed by diagram and curve. The answer stays 0 on each path that fails.
bool CopyStyleRequest(Velquo& client, Curve& curve, const int32_t* source, int32_t& answer) {
    answer = 0;
    if (!source) return false;
    if (source[0] == 0) {
        const VelquoData* set = client.At(source[1]);
        if (!set) return false;
        curve.ApplyLayout(set->layout);
        // Labels are handled apart from the layout. Without the drop, a curve that had labels
        // would keep them after taking the style of a set that has none.
        if (set->layout.HasDataLabels())
            curve.SetDataLabels(*set->layout.dataLabels);
        else
            curve.DropDataLabels();
        answer = 1;
        return true;
    }
    const Curve* from = FetchPlotCurve(client, source);
    if (!from || !Curve::CopyStyle(&curve, from)) return false;
    answer = 1;
    return true;
}

// Takes the same two kinds of source as AddSourceCurve, but leaves the curve's style alone. A data
// set source still renames the curve through TieToDataSet; an array source keeps the name.
bool ReplaceDataRequest(Velquo& client, Curve& curve, const CmdCurveSource* source) {
    if (!source) return false;
    if (source->index < 0) {
        if (!source->x || !source->y) return false;
        ArrayCopies copies(*source);
        curve.SetArrays(copies.x.release(), copies.y.release(), copies.z.release(), true, true);
        return true;
    }
    if (!source->set) return false;
    const bool borrow = source->link != 0;
    // The new data must be in place before the curve is tied to the set; on failure the old name
    // and set number stay.
    if (!curve.SetDataFromArraySet(*source->set, borrow, true)) return false;
    TieToDataSet(client, curve, source->index, borrow);
    return true;
}

// The style codes 1050 to 1055 on a curve; true when the curve changed.
bool CurveStyleRequest(Diagram* diagram, Curve& curve, int32_t code, ClientRequest& r) {
    // The return value and r.Value differ in purpose: a query answers 1 in Value yet returns
    // false, so that the plot is not marked as changed. The list's first two entries have already
    // picked the diagram and curve, so settings start at entry 2.
    const int32_t* list = r.PtrB<const int32_t>();
    switch (code) {
    case kWinReqCurveStyle: {
        // Reads the style, patches it and writes it back, so that -1 can mean "keep". Entries 2 to
        // 5 of {1, 1, -1, -1, 3, -1} change the line width to 3 and nothing else.
        LineStyle line = curve.GetLineStyle();
        int16_t* fields[] = {&line.patternCode, &line.patternDensity, &line.lineWidth,
                             &line.interpolation};
        for (int i = 0; i < 4; ++i)
            if (list[2 + i] != -1) *fields[i] = int16_t(list[2 + i]);
        curve.SetLineStyle(line);
        r.Value = 1;
        return true;
    }
    case kWinReqCurveColour: {
        auto* values = r.PtrB<int32_t>();
        r.Value = 1;
        // A non-zero ArgC turns the request into a query that writes entries 2 to 6 of the
        // caller's own list, so the list must be writable and hold seven values.
        if (r.ArgC) {
            values[2] = curve.colorIndex;
            for (int i = 0; i < 4; ++i) {
                const int32_t c = *ListedColour(curve, i);
                values[3 + i] = c == kDefaultColor ? -1 : c;
            }
            return false;
        }
        // Here -1 keeps the colour index. For the four colours below, -2 keeps and -1 restores the
        // default, which is also how the query reports a default, so a list that was read can be
        // sent back unaltered.
        if (values[2] != -1) curve.SetColor(values[2]);
        for (int i = 0; i < 4; ++i)
            if (values[3 + i] != -2)
                curve.SetRGBColor(kListedColourNumber[i],
                                  values[3 + i] == -1 ? kDefaultColor : values[3 + i]);
        return true;
    }
    case kWinReqColourCoding:
        curve.SetColorCoding(list[2], list[3], list[4], list[5], list[6], list[7]);
        r.Value = 1;
        return true;
    case kWinReqColourRef: {
        const double* v = r.PtrC<const double>();
        if (!v) return false;
        // Starting from the curve's current block fills the fields the six doubles do not cover.
        // The low six bits of L[2] are passed on as the field mask: 0x43 becomes 0x03.
        CurveOptionBlock block = curve.GetOptionBlock();
        block.flags = uint16_t(v[0]);
        block.x = v[1];
        block.y = v[2];
        block.z = v[3];
        block.width = int16_t(v[4]);
        block.height = int16_t(v[5]);
        curve.SetOptionFields(uint32_t(list[2]) & 0x3F, block);
        r.Value = 1;
        return true;
    }
    case kWinReqSymbol: {
        // A negative type keeps the curve's symbol, so the size can be changed alone.
        const int32_t type = list[2] < 0 ? curve.symbolType : SymbolOfRequest(list[2]);
        curve.SetSymbol(type, list[3]);
        r.Value = 1;
        return true;
    }
    case kWinReqLegend: {
        int32_t shown = list[2];
        // With -1 the request names the curve, and a non-empty name also switches the legend on.
        // Other values leave the name alone and go into the legend's shown field.
        if (shown == -1) {
            const char* name = r.PtrC<const char>();
            curve.SetName(name ? name : "", 0);
            if (!name || !*name) return false;
            shown = 1;
        }
        // DataSetStyleRequest passes no diagram, and without one there is no legend to change.
        if (!diagram) return false;
        // The whole record is read first so that setting the shown field does not disturb the rest
        // of the legend.
        LegendRecord legend;
        diagram->GetLegend(legend);
        legend.legendShown = int16_t(shown);
        diagram->SetLegend(legend);
        r.Value = 1;
        return true;
    }
    default:
        return false;
    }
}

// Handles the codes that need an existing curve and passes the style codes on. True makes the
// caller announce a change, so the queries return false even when they succeed.
bool CurveRequest(Velquo& client, PlotWindow& plot, Diagram& diagram, Curve& curve, int32_t code,
                  ClientRequest& r) {
    const int32_t* list = r.PtrB<const int32_t>();
    switch (code) {
    case kWinReqObjects:
        // The three arguments are overwritten with raw pointers into the live window. They stay
        // the window's property and are good only while the plot, diagram and curve exist.
        r.ArgA = reinterpret_cast<intptr_t>(&plot);
        r.ArgB = reinterpret_cast<intptr_t>(&diagram);
        r.ArgC = reinterpret_cast<intptr_t>(&curve);
        r.Value = 1;
        return false;
    case kWinReqCopyStyles:
        return CopyStyleRequest(client, curve, r.PtrC<const int32_t>(), r.Value);
    case kWinReqPlotGetData: {
        auto* out = r.PtrC<Arry>();
        if (!out) return false;
        // The low two bits pick the axis and 0x10 picks the source: 0x12 asks AxisData for axis 2,
        // while 0x02 copies the curve's stored array 2. If that array is missing, the answer is 0
        // and the caller's array is untouched.
        const int32_t axis = list[2] & 3;
        if (list[2] & 0x10) {
            r.Value = curve.AxisData(*out, axis, diagram.diagramType == kDiagram2D ? 2 : 3) ? 1 : 0;
            return false;
        }
        if (const Arry* data = curve.DataArray(axis)) {
            out->Copy(*data, 0);
            r.Value = 1;
        }
        return false;
    }
    case kWinReqPlotSetData:
        r.Value = ReplaceDataRequest(client, curve, r.PtrC<const CmdCurveSource>()) ? 1 : 0;
        return r.Value != 0;
    default:
        return CurveStyleRequest(&diagram, curve, code, r);
    }
}

// Works in stages: creation, which has no window yet; codes for a whole plot; codes that name a
// diagram; and codes that name a curve. Value is zeroed early, so an early exit reads as a
// refusal.
win::LRESULT ExecutePlotRequest(Velquo& client, ClientRequest& r) {
    // Value holds the code on entry and the answer on exit, so the code must be saved before Value
    // is cleared.
    const int32_t code = r.Value;
    if (code == kWinReqCreate) {
        r.Value = 0;
        const int32_t mode = r.IntC();
        // Mode 1 only converts a plot number to a window id: 0 gives the base id. No window is
        // made or looked up.
        if (mode == 1) {
            r.Value = r.IntB() + kPlotIdBase;
            return kRequestDone;
        }
        if (mode != 0 && mode != 2) return kRequestDone;
        int32_t id = 0;
        PlotWindow* made = NewPlotFrame(&client, nullptr, nullptr, &id, nullptr);
        if (!made) return kRequestDone;
        // The id is stored before the file is loaded, and the result of loading is not reported.
        r.Value = id;
        if (mode == 0) LoadPlotFileInto(*made, r.PtrB<const char>(), -2);
        return kRequestDone;
    }

    // A null window is not refused yet: an unknown code must first return 0, whereas a known code
    // without a window returns kRequestDone with Value 0.
    PlotWindow* plot = PlotOfWindowId(client, r.IntA());
    r.Value = 0;
    r.ArgA = 0;
    switch (code) {
    case kWinReqSetDirty:
    case kWinReqGetComment:
    case kWinReqSetComment:
    case kWinReqOpen:
    case kWinReqIsDirty:
    case kWinReqCopy:
    case kWinReqPaste:
    case kWinReqRedraw:
    case kWinReqAddDiagram:
        break;
    default:
        // This range test relies on the numeric order of the codes; a new diagram or curve code
        // outside it must be added to the cases above or it is never reached.
        if (code < kWinReqAddCurve || code > kWinReqSelection) return 0;
        break;
    }
    if (!plot) return kRequestDone;

    switch (code) {
    case kWinReqSetDirty:
        // Answers the state from before the change, so it has to be read ahead of SetModified.
        r.Value = plot->modified ? 1 : 0;
        plot->SetModified(r.IntB() != 0);
        return kRequestDone;
    case kWinReqGetComment:
        // The scan is bounded, so a title without a terminator in its first 80 characters is cut
        // there.
        if (auto* text = r.PtrB<NewStr>())
            text->AssignN(plot->title, int32_t(strnlen(plot->title, kPlotNameSize)));
        return kRequestDone;
    case kWinReqSetComment:
        StrCopyN(plot->title, r.PtrB<const char>() ? r.PtrB<const char>() : "", kPlotNameSize);
        plot->UpdateCaption(nullptr);
        return kRequestDone;
    case kWinReqOpen:
        r.Value = LoadPlotFileInto(*plot, r.PtrB<const char>(), r.IntC() - 1) ? 1 : 0;
        return kRequestDone;
    case kWinReqIsDirty:
        r.Value = plot->modified ? 1 : 0;
        return kRequestDone;
    case kWinReqCopy:
        r.Value = plot->CopyPlot() ? 1 : 0;
        return kRequestDone;
    case kWinReqPaste:
        plot->SetModified(false);
        r.Value = PasteIntoPlot(*plot, nullptr, false) ? 1 : 0;
        plot->SetModified(true);
        return kRequestDone;
    case kWinReqRedraw: {
        // The stored flag is the inverse of the request's: the answer is 1 if drawing was on. A
        // redraw that was held back runs only when drawing goes from off to on, and a B of 2
        // switches it on without that redraw.
        const bool wasOn = plot->redrawSuspended == 0;
        r.Value = wasOn ? 1 : 0;
        const int32_t on = r.IntB();
        plot->redrawSuspended = on != 0 ? 0 : 1;
        if (!wasOn && on != 0 && on != 2 && plot->redrawPending) plot->Redraw(true);
        return kRequestDone;
    }
    case kWinReqAddDiagram:
        if (AddDiagramRequest(*plot, r)) plot->NotifyChanged();
        return kRequestDone;
    default:
        break;
    }

    const int32_t* list = r.PtrB<const int32_t>();
    if (!list) return kRequestDone;
    int32_t index = 0;
    Diagram* diagram = ListedDiagram(*plot, list[0], index);
    // Comes before the null test because a missing diagram is a valid answer here, reported as 0.
    // With {0, 0}, a current index of 2 and at least one curve, ArgB is 3 and ArgC is 1.
    if (code == kWinReqSelection) {
        r.Value = 1;
        r.ArgA = reinterpret_cast<intptr_t>(plot);
        r.ArgB = diagram ? index + 1 : 0;
        r.ArgC = diagram && ListedCurve(*diagram, list[1]) ? (list[1] == 0 ? 1 : list[1]) : 0;
        return kRequestDone;
    }
    if (!diagram) return kRequestDone;

    bool changed = true;
    switch (code) {
    case kWinReqAddCurve:
        changed = AddCurveRequest(client, *diagram, r.PtrC<const CmdCurveSource>());
        r.Value = changed ? diagram->curveCount : 0;
        break;
    case kWinReqAxis:
        changed = AxisRequest(*diagram, list, r.PtrC<CmdAxisValues>(), r.Value);
        break;
    case kWinReqAxisTitle:
        if (Axis* axis = diagram->AxisById(list[1])) {
            axis->SetTitle(r.PtrC<const char>() ? r.PtrC<const char>() : "");
            r.Value = 1;
        } else {
            changed = false;
        }
        break;
    case kWinReqPlotRemove:
        // The diagram may be gone after this call, so nothing past the switch may use it; only the
        // plot is touched there.
        changed = DeleteRequest(*plot, *diagram, index, list, r.Value);
        break;
    case kWinReqLayout:
        if (const double* g = r.PtrC<const double>()) {
            // The origin is a field of a byte-packed record: it is read as a
            // value, never bound where it stands.
            const double originX = diagram->originX, originY = diagram->originY;
            // Each coordinate is kept on its own: -1000000 in g[0] with 5 in g[1] leaves X where
            // it is and moves Y to 5. The array must hold six doubles unless the diagram is a
            // contour one, which does not read g[5].
            diagram->SetOrigin(g[0] > kKeepGeometry ? g[0] : originX,
                               g[1] > kKeepGeometry ? g[1] : originY);
            if (diagram->diagramType == kDiagramContour)
                diagram->SetSize(g[2], -1, g[3] / 2);
            else
                diagram->SetSize(g[2], g[3], g[5]);
            if (g[4] > kKeepGeometry) diagram->SetViewAngle(g[4]);
        }
        break;
    case kWinReqDiagText:
        // Two pointers are expected. A null one keeps the present text, while an empty string
        // clears it.
        if (const auto* texts = r.PtrC<const char* const>()) {
            if (texts[0]) StrCopyN(diagram->title, texts[0], kDiagramTextSize);
            if (texts[1]) StrCopyN(diagram->caption, texts[1], kDiagramTextSize);
            diagram->layoutDirty = 1;
        }
        break;
    default: {
        Curve* curve = ListedCurve(*diagram, list[1]);
        if (!curve) return kRequestDone;
        changed = CurveRequest(client, *plot, *diagram, *curve, code, r);
        break;
    }
    }
    if (changed) plot->NotifyChanged();
    return kRequestDone;
}

} // namespace

// The sign of the axis id and the operation select between auto-scaling groups, deleting or
// linking an axis, and changing its scale, range and format. Ranges build on the scale type, so
// the steps run in that order. The return value says whether to redraw; the answer says whether
// the request succeeded.
bool AxisRequest(Diagram& diagram, const int32_t* list, CmdAxisValues* values, int32_t& answer) {
    const int32_t id = list[1];
    const int32_t flags = list[2];
    const int32_t operation = list[3];
    if (id < 0) {
        // A negative id is a negated bit mask: -5 gives mask 5 and scales groups 0 and 2. Widening
        // before negation avoids overflow for the smallest 32-bit value. A true result from
        // AutoScaleGroup turns the answer to 0, but the remaining groups are still tried.
        const uint32_t mask = uint32_t(-int64_t(id));
        answer = 1;
        for (int32_t g = 0; g < 31; ++g)
            if (((mask >> g) & 1) && diagram.AutoScaleGroup(g, true)) answer = 0;
        return true;
    }
    Axis* axis = diagram.AxisById(id);
    // Handled before a missing axis is created, so that deleting or linking never makes one.
    // Operation -3 deletes, -9 unlinks, and -4 to -8 are refused.
    if ((flags & kAxisScaleType) && operation < -2) {
        answer = 0;
        if (!axis) return false;
        if (operation == -3) {
            diagram.DeleteAxisKeepLinks(id);
        } else if (operation == -9) {
            axis->link = 0;
        } else if (operation < -9) {
            // -10 stands for axis 0, so -14 links to axis 4. The link is stored one higher, as 5,
            // because 0 means unlinked.
            const int32_t target = -operation - 10;
            if (!diagram.AxisById(target)) return false;
            axis->link = int16_t(target + 1);
        } else {
            return false;
        }
        answer = 1;
        return true;
    }
    // The id packs two numbers: 7 splits into 1 and 2. A missing axis is thus created the first
    // time it is set.
    if (!axis) axis = AddDefaultAxis(diagram, id % 3, id / 3);
    if (!axis) {
        answer = 0;
        return false;
    }
    // Setting the scale or range detaches a linked axis; a request for the format alone keeps the
    // link.
    if (flags & (kAxisScaleType | kAxisMinimum | kAxisMaximum | kAxisStep)) axis->link = 0;
    if (flags & kAxisScaleType) ChangeScaleType(diagram, id, operation, -1, true);
    CmdAxisValues none;
    CmdAxisValues& v = values ? *values : none;
    const bool both = (flags & kAxisMinimum) && (flags & kAxisMaximum);
    // Equal limits ask for auto-scaling. The step is applied afterwards, because the interval
    // count needs the range just found: 0 to 10 with a step of 2 gives 5.
    if (both && v.lo == v.hi) {
        diagram.AutoScaleAxis(id, v.lo >= 0, true);
        if ((flags & kAxisStep) && v.n != 0)
            axis->SetRange(0, 0, int32_t(std::fabs((axis->rangeMax - axis->rangeMin) / v.n)));
    } else if (flags & (kAxisMinimum | kAxisMaximum | kAxisStep)) {
        // A limit that was not sent is taken from the axis. Since v refers to the caller's record
        // when there is one, the filled-in value is visible to the caller afterwards.
        if (!(flags & kAxisMinimum)) v.lo = axis->rangeMin;
        if (!(flags & kAxisMaximum)) v.hi = axis->rangeMax;
        // The step becomes a whole interval count, fraction dropped: 0 to 10 by 4 gives 2. The
        // absolute value covers reversed limits, and a step of 0 passes a count of 0.
        const int32_t intervals =
            (flags & kAxisStep) && v.n != 0 ? int32_t(std::fabs((v.hi - v.lo) / v.n)) : 0;
        axis->SetRange(v.lo, v.hi, intervals);
        axis->reversed = v.lo > v.hi ? 1 : 0;
    }
    answer = 1;
    if (flags & kAxisFormat) {
        if (!v.formatText || !*v.formatText) {
            axis->SetLabelFormat(nullptr);
        } else {
            int32_t formatFlags = 0;
            char message[128] = {};
            // A format that does not parse leaves the old one in place and answers 0, but the
            // range changes above stand and the function still returns true.
            if (ParseLabelFormat(&formatFlags, message, sizeof message, v.formatText, nullptr) >= 0)
                axis->SetLabelFormat(v.formatText);
            else
                answer = 0;
        }
    }
    diagram.layoutDirty = 1;
    return true;
}

// Applies the axis codes to a window that holds a single diagram, so the list's diagram number is
// not consulted. Any code other than kWinReqAxis is taken as a title change. A refusal returns
// before the redraw.
int32_t AxisRequestOnWindow(DiagPrnWin& window, int32_t code, const ClientRequest& r, bool notice) {
    const auto* list = r.PtrB<const int32_t>();
    if (!list) return 0;
    Diagram& diagram = window.Dgm();
    int32_t answer = 0;
    if (code == kWinReqAxis) {
        if (!AxisRequest(diagram, list, r.PtrC<CmdAxisValues>(), answer)) return answer;
        // Ranges set by a script hold when the window's content is recomputed,
        // until the user fits the limits again.
        if (list[1] >= 0) window.SetFlag(kPrnAxesFixed, true);
    } else {
        Axis* axis = AxesOf(diagram).AxisById(list[1]);
        if (!axis) return 0;
        axis->SetTitle(r.PtrC<const char>() ? r.PtrC<const char>() : "");
        MarkLayoutDirty(diagram);
        answer = 1;
    }
    window.Redraw(true);
    if (notice) window.NotifyChanged();
    return answer;
}

// Keeps exceptions from passing into the message handling: both kinds caught are shown to the
// user, and the request still counts as handled.
win::LRESULT VelquoPrivate::PlotRequest(ClientRequest& r) {
    try {
        return ExecutePlotRequest(q, r);
    } catch (const AnyError& error) {
        DataSetCreationError(nullptr, error.Message());
    } catch (const std::bad_alloc&) {
        DataSetCreationError(nullptr, nullptr);
    }
    return kRequestDone;
}

// False means just that n names no data set; a known set returns true even if the request failed,
// with the outcome in Value.
bool VelquoPrivate::DataSetStyleRequest(int32_t n, int32_t code, ClientRequest& r) {
    VelquoData* set = q.At(n);
    if (!set) return false;
    CurveLayoutRecord& style = set->layout.record;
    // A copy from before the edit, needed because the record is changed in place through the
    // reference.
    const CurveLayoutRecord before = style;
    if (code == kWinReqCopyStyles) {
        const int32_t* source = r.PtrC<const int32_t>();
        r.Value = 0;
        if (!source) return true;
        if (source[0] != 0) {
            const Curve* from = FetchPlotCurve(q, source);
            if (!from) return true;
            set->layout.FillFromCurve(*from);
        } else {
            const VelquoData* from = q.At(source[1]);
            if (!from) return true;
            // Copying a set's style onto itself is skipped but still answers 1.
            if (from != set) set->layout = from->layout;
        }
        r.Value = 1;
    } else {
        // The curve code works on a curve that carries the set's style; only the
        // fields of the code go back into the set.
        std::unique_ptr<Curve> scratch(Curve::ConstructEmpty(kDiagram2D));
        scratch->ApplyLayout(set->layout);
        CurveStyleRequest(nullptr, *scratch, code, r);
        const CurveColors colours = scratch->GetColors();
        if (code == kWinReqCurveColour) {
            style.colors.colorIndex = colours.colorIndex;
            style.colors.borderColor = colours.borderColor;
            style.colors.topColor = colours.topColor;
            style.colors.bottomColor = colours.bottomColor;
            style.colors.underSideLineColor = colours.underSideLineColor;
        } else if (code == kWinReqColourCoding) {
            style.colors.targets = colours.targets;
            style.colors.colorSource = colours.colorSource;
            style.colors.lowerLimitColor = colours.lowerLimitColor;
            style.colors.upperLimitColor = colours.upperLimitColor;
            style.colors.colorPathExtension = colours.colorPathExtension;
            style.colors.colorEmphasis = colours.colorEmphasis;
        } else if (code == kWinReqColourRef) {
            style.options = scratch->GetOptionBlock();
        }
    }
    // The byte comparison keeps queries and settings that alter nothing in the record from
    // announcing a style change.
    if (std::memcmp(&before, &style, sizeof style) != 0) q.CurveStyleChanged(n);
    return true;
}
