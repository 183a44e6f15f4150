// Plots made from an optics evaluation: the plot-options and plot-selection
// dialogs, the curves of current data, measured values, simulation and bare
// substrate in a new or an existing plot window, their names, axis titles and
// parameter texts, and the command language's plot request.
#include "optics/window/trn_frame.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "optics/display_quantities.h"
#include "optics/optic_layer.h"
#include "optics/optics_types.h"
#include "optics/plot_texts.h"
#include "optics/substrate_model.h"
#include "optics/window/trn_plot_dialogs.h"
#include "optics/window/trn_window.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_window.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

// Turns the evaluation into curves of a plot diagram. The commands and the command language fill a
// TrnPlotRequest, which names window, diagram and content, and BuildPlot carries it out, either
// extending an existing diagram or making a new one. The remembered plotRequest is updated with
// the window and diagram used, so a later extension finds the same target; diagrams count from 1
// there, and 0 means none. PlotFromDiagram goes another way and copies the diagram on display as
// it is. Errors inside BuildPlot are collected and shown at one place, and its result is the
// window's id or 0.
constexpr const char* kNoPlotMemory = "Nicht genug Speicher für neuen Plot!";
constexpr double kTextGrid[4] = {0.05, 0.5, 0.2, -0.25};
constexpr double kTextSlotStep = 0.25;

int32_t CurveCount(const Diagram& d) {
    int32_t n = 0;
    for (const Curve* c = d.firstCurve; c; c = c->next)
        ++n;
    return n;
}

// A label as a curve-name prefix: every single backslash becomes a backspace so
// that the name shows it literally; doubled backslashes stay.
std::string NamePrefix(const char* label) {
    // A single backslash before a becomes a backspace followed by a, while two in a row are copied
    // as two. A null label gives an empty prefix.
    std::string out;
    for (const char* p = label ? label : ""; *p; ++p) {
        if (p[0] == '\\' && p[1] == '\\') {
            out += "\\\\";
            // Steps over the second backslash of the pair, which would otherwise be taken as a
            // single one on the next turn.
            ++p;
        } else {
            out += *p == '\\' ? '\b' : *p;
        }
    }
    return out;
}

// The first character of a label is a scale flag, not part of the title; the title starts at the
// second. An empty label leaves the axis untouched.
void TitleAxis(Axis* axis, const char* label) {
    if (!axis || !label || !*label) return;
    ApplyScaleFlag(*axis, label[0]);
    axis->SetTitle(label + 1);
}

} // namespace

// Labels ----------------------------------------------------------------------------------

const char* TrnFrame::QuantityName(int32_t choice, int32_t series) const {
    return OpticsQuantityName(QuantityOf(eval, choice, series));
}

// Gives the label without a scale flag, so whoever passes it to TitleAxis has to put a character
// in front. When one series serves as abscissa, the second series names the axis.
const char* TrnFrame::AbscissaLabel() const {
    if (display->seriesMode == kSeriesAsAbscissa)
        return AxisLabelText(QuantityOf(eval, display->selector, 1), language);
    const char* title = AbscissaTitle(display->unit, language);
    return title && *title ? title + 1 : "";
}

// Commands --------------------------------------------------------------------------------

void TrnFrame::CmPlotOptions() {
    PlotOptDialog dialog(this, plotOptions, PlotStyle(0), PlotStyle(1));
    // OK counts as a change even if the options are the same as before.
    if (dialog.Execute() == win::IDOK) ModifiedState(1);
}

bool TrnFrame::CreatePlot() {
    // Without data the dialog is left out, and BuildPlot reports that there is nothing to plot.
    if (eval.SeriesCount() > 0) {
        TrnPSelDialog dialog(this, Client(), plotRequest);
        if (dialog.Execute() != win::IDOK) return false;
    }
    return BuildPlot(plotRequest) != 0;
}

bool TrnFrame::ExtendPlot() {
    // The remembered window may have been closed since. Its id is then cleared, so that a new
    // window is made.
    if (plotRequest.windowId > 0 && !FindPlotWindow(Client(), PlotNumberOf(plotRequest.windowId)))
        plotRequest.windowId = 0;
    return BuildPlot(plotRequest) != 0;
}

// ArgC holds the content in its low byte and the diagram in the 16 bits above: 0x0203 means
// content 3, diagram 2. The values 0xFF and 0xFFFF keep what is remembered, and a 0 in any of the
// three arguments brings up the dialog. A negative target uses the remembered window without
// asking.
int32_t TrnFrame::PlotByRequest(const ClientRequest& r) {
    const int32_t target = int32_t(r.ArgB);
    const int32_t bits = int32_t(r.ArgC) & 0xFF;
    const int32_t diagram = (int32_t(r.ArgC) >> 8) & 0xFFFF;
    if (target > 0) plotRequest.windowId = target;
    if (bits != 0xFF) plotRequest.content = int16_t(bits);
    if (diagram != 0xFFFF) plotRequest.diagram = diagram;
    if (target == 0 || bits == 0 || diagram == 0) {
        if (eval.SeriesCount() > 0) {
            TrnPSelDialog dialog(this, Client(), plotRequest);
            if (dialog.Execute() != win::IDOK) return 0;
        }
    } else if (!FindPlotWindow(Client(), PlotNumberOf(plotRequest.windowId))) {
        plotRequest.windowId = 0;
    }
    return BuildPlot(plotRequest);
}

bool TrnFrame::ExportPlotObjectInfo() {
    static constexpr const char* kText =
        "Plots können als Objekte in fremde Dokumente eingebunden werden.\nSpezielles "
        "Exportieren ist dazu nicht notwendig, es genügt einen Plot zu erzeugen und\nin die "
        "Zwischenablage zu kopieren oder als '.dgm' Datei zu speichern.\n\nDas Einbinden unter "
        "einer anderen Applikation erfolgt dann durch eine Menü-Funktion der Art\n'Einfügen | "
        "Objekt | Velquo-Diagramm'. (Weitere Informationen dazu können mit <Hilfe> abgerufen "
        "werden.)\n\nSoll aus den aktuellen Daten jetzt ein Plot erzeugt werden?\n";
    if (TitledMessageBox(this, kText, "Plot als Objekt exportieren",
                         win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
        return false;
    // A new plot of what the window shows.
    TrnPlotRequest request;
    request.content = int16_t(kPlotCurrentData | kPlotSimulation);
    return BuildPlot(request) != 0;
}

// Building --------------------------------------------------------------------------------

PlotWindow* TrnFrame::NewPlot(Diagram* diagram, int32_t quantity, int32_t* windowId) {
    // Counted up before the title is made, and also when no window comes about, so numbers can be
    // skipped. A long window text is cut to fit the title buffer.
    ++plotCounter;
    char title[256];
    std::snprintf(title, sizeof title, "%s-Plot (%d): %s", OpticsQuantityName(quantity),
                  int(plotCounter), GetWindowText().c_str());
    return RequestNewPlot(Client(), diagram, title, windowId);
}

Diagram* TrnFrame::NewPlotWindow(Diagram* diagram, int32_t quantity, TrnPlotRequest& request) {
    int32_t id = 0;
    PlotWindow* plot = NewPlot(diagram, quantity, &id);
    if (!plot) return nullptr;
    // Written after success alone, so a failed attempt leaves the request as it was. The diagram
    // is the first of the new window.
    request.windowId = id;
    request.diagram = 1;
    return plot->page.DiagramAt(0);
}

bool TrnFrame::PlotFromDiagram() {
    // A copy of what the window shows, curves and layout as they are; the
    // remembered target of "Plot erweitern" stays.
    const int32_t series = display->seriesMode != kSeriesAsAbscissa && eval.SeriesCount() >= 2 &&
                                   !(display->seriesMode & 1)
                               ? 1
                               : 0;
    PlotWindow* plot = NewPlot(nullptr, QuantityOf(eval, display->selector, series), nullptr);
    if (!plot) {
        ErrorBox("", kTrnNoPlotWindow);
        return false;
    }
    Diagram* copy = plotWindow->CopyToPlotDiagram(plot, true);
    if (!copy) return false;
    std::snprintf(copy->title, sizeof copy->title, "%s", GetWindowText().c_str());
    plot->Redraw(true);
    return true;
}

// The curve must already be in the diagram, because its index is found by walking the diagram's
// list. The texts describe the current layer, or the first one if none is selected.
void TrnFrame::AddModelParameterTexts(Curve& curve, Diagram& diagram) {
    const OpticLayer* layer = eval.layers.At(std::max<int32_t>(eval.layers.Current(), 0));
    if (!layer) return;
    const ModelParameterTexts texts = BuildModelParameterTexts(*layer, plotOptions);
    // All three slots are set and marked unused first, which also clears what the copied plot
    // style may have brought along.
    for (int32_t n = 0; n < 3; ++n) {
        curve.SetTextInUse(n, false);
        curve.SetText(n, texts.slot[n].c_str());
    }
    int32_t index = 0;
    for (const Curve* c = diagram.firstCurve; c && c != &curve; c = c->next)
        ++index;
    diagram.PlaceCurveText(index, kTextGrid, kTextGrid[0]);
    double x = 0, y = 0;
    curve.TextPos(0, x, y);
    for (int32_t n = 1; n < texts.used; ++n) {
        // A slot that continues the one before needs no position of its own. Otherwise it is
        // placed freely beside the first text: slot 2 sits 0.5 to the right of slot 0, at the same
        // height.
        if (texts.continues[n]) {
            curve.SetTextInUse(n, true);
        } else {
            curve.SetTextFree(n, true);
            curve.SetTextPos(n, x + kTextSlotStep * n, y);
        }
    }
}

int32_t TrnFrame::BuildPlot(TrnPlotRequest& request) {
    const int32_t count = eval.SeriesCount();
    if (count == 0) {
        ErrorBox("", kTrnNoPlotData);
        return 0;
    }
    const int16_t bits = int16_t(request.content & kPlotAllContent);
    // Which series: the combined display is one pass.
    int32_t seriesMask = 1;
    if (count >= 2 && display->seriesMode != kSeriesAsAbscissa) {
        const int32_t mode = display->seriesMode;
        // With bit 0 clear just the second series is drawn, with bits 0 and 1 both, with bit 0
        // alone the first. So mode 0 gives mask 2, mode 3 gives 3 and mode 1 gives 1.
        seriesMask = !(mode & 1) ? 2 : (mode & 2) ? 3 : 1;
    }
    const bool both = seriesMask == 3;

    PlotWindow* target = nullptr;
    if (request.windowId > 0) target = FindPlotWindow(Client(), PlotNumberOf(request.windowId));
    Diagram* diagram = nullptr;
    if (target && request.diagram > 0) {
        diagram = target->page.DiagramAt(request.diagram - 1);
        // The window exists but the diagram does not: a new diagram is then added to that window.
        if (!diagram) request.diagram = 0;
    }
    // Counted before any curve is added, since the legend decision below needs the old number.
    const int32_t curvesBefore = diagram ? CurveCount(*diagram) : 0;
    // Owns a new diagram until it is handed to a window, so an exception on the way frees it. It
    // stays null when an existing diagram is extended, and the code below uses that to tell the
    // two cases apart.
    std::unique_ptr<Diagram> made;
    std::string error;
    int32_t result = 0;
    try {
        if (!diagram) {
            made.reset(Diagram::ConstructTyped(kDiagram2D));
            if (!made) throw std::bad_alloc();
            AddDefaultAxes(*made);
            AddDefaultAxis(*made, kAxisX, 1);
            AddDefaultAxis(*made, kAxisY, 1);
            diagram = made.get();
        }
        const bool current = (bits & kPlotCurrentData) != 0;
        // Must run before the curves are made, as they take their points from the derived arrays.
        if (current && !DataCurrent(eval, *display)) ComputeShownSeries(eval, *display, *this);
        // The model is brought up to date just when a simulation is wanted. If that fails, the
        // simulation curve is left out and the other kinds are still drawn.
        const bool simulation = (bits & kPlotSimulation) && EnsureModelValues();
        const int32_t mode = int32_t(plotOptions & kPlotParamModeMask);
        const int32_t firstQuantity = QuantityOf(eval, display->selector, seriesMask == 2 ? 1 : 0);
        int32_t added = 0;
        bool textsPlaced = false;
        for (int32_t s = 0; s < 2; ++s) {
            if (!(seriesMask & (1 << s))) continue;
            const int32_t q = QuantityOf(eval, display->selector, s);
            const std::string prefix =
                both ? NamePrefix(AxisLabelText(q, language)) + " " : std::string();
            std::string series = measurement.caption[s];
            // A series without a caption goes under the window's title.
            if (series.empty()) series = GetWindowText();
            const int32_t type = s == 0 ? eval.dataType : eval.data.dataType2;
            const std::string typeSuffix =
                current ? std::string() : std::string(" (") + MeasurementTypeName(type) + ")";
            Arry& x = eval.derived.X;
            // Declared outside the table because the table keeps a pointer to it; it stays empty
            // until the substrate kind is reached and its values are computed.
            Arry substrate;
            // The order of the table is the order in which the curves enter the diagram.
            struct Kind {
                int16_t bit;
                Arry* y;
                std::string name;
            } kinds[4] = {
                {kPlotCurrentData, s == 0 ? &eval.derived.Y : &eval.derived.Z, prefix + series},
                {kPlotMeasured, s == 0 ? &eval.data.Y : &eval.data.Z, prefix + series},
                {kPlotSimulation, &eval.model[s], prefix + series + ", Simulation" + typeSuffix},
                {kPlotSubstrate, &substrate, prefix + (kUncoatedSubstrateLabel[language] + 1)},
            };
            for (Kind& k : kinds) {
                if (!(bits & k.bit)) continue;
                if (k.bit == kPlotSimulation && !simulation) continue;
                // The order of the tests matters: the substrate is computed only if its curve is
                // allowed, which for kQtyAlpha requires substrateFromData.
                if (k.bit == kPlotSubstrate &&
                    (!(eval.substrateFromData || q != kQtyAlpha) ||
                     !SubstrateModelValues(eval, *this, display->selector, s, substrate)))
                    continue;
                // All kinds share one abscissa, so an ordinate of another length cannot be paired
                // with it and is passed over without a message.
                if (k.y->NumDims() == 0 || k.y->Count() != x.Count() || x.Count() == 0) continue;
                const Curve& style = *PlotStyle(k.bit == kPlotSimulation ? 1 : 0);
                std::unique_ptr<Curve> curve(Curve::ConstructCopy(style));
                curve->SetArraysEx(&x, k.y, nullptr, false, false);
                curve->SetName(k.name.c_str());
                // The second series uses the second axis group only when both are drawn; alone it
                // stays on the first, which is also the group scaled below.
                curve->axisGroupMask = uint16_t(s == 1 && both ? 2 : 1);
                if (s == 1 && style.colorIndex >= 1 && style.colorIndex <= 3) {
                    static constexpr int32_t kSecondColours[3] = {4, 6, 7};
                    // Keeps the second series apart from the first drawn in the same style: colour
                    // 1 becomes 4, 2 becomes 6 and 3 becomes 7. Other colours stay.
                    curve->SetColor(kSecondColours[style.colorIndex - 1]);
                }
                Curve* c = diagram->AddCurve(curve.release());
                ++added;
                // The parameter texts go to the first simulation curve alone. Measured curves get
                // them if bit 2 of the mode is set and no simulation was asked for.
                const bool texts =
                    mode != 0 &&
                    ((k.bit == kPlotSimulation && !textsPlaced) ||
                     (k.bit == kPlotMeasured && (mode & 2) && !(bits & kPlotSimulation)));
                if (c && texts) {
                    AddModelParameterTexts(*c, *diagram);
                    if (k.bit == kPlotSimulation) textsPlaced = true;
                }
            }
        }
        // A new diagram gets a legend from its first curve on, an existing one when it now holds
        // more than one. A single curve added to an empty diagram leaves the legend as it is.
        if (added > 0 && (made || curvesBefore + added > 1)) diagram->ShowLegend(1);
        if (made && simulation)
            made->SetLegendPosition(firstQuantity != 0   ? 0.4
                                    : display->unit <= 1 ? 0.7
                                                         : 0.1,
                                    0.9, 0);
        if (made) {
            // The blank stands in for the scale flag that AbscissaLabel has cut off and TitleAxis
            // expects.
            TitleAxis(made->AxisAt(kAxisX, 0), (std::string(" ") + AbscissaLabel()).c_str());
            for (int32_t s = 0; s < 2; ++s)
                if (seriesMask & (1 << s)) {
                    const OpticsAxisLabel& l = AxisLabelOf(QuantityOf(eval, display->selector, s));
                    // With both series each has its own ordinate axis; a single series is named on
                    // the first axis, even if it is the second series.
                    TitleAxis(made->AxisAt(kAxisY, both ? s : 0), language ? l.english : l.german);
                }
            std::snprintf(made->title, sizeof made->title, "%s", GetWindowText().c_str());
        }
        // A text returned by the scaling is an error and joins the common error path by being
        // thrown.
        if (const char* e =
                seriesMask == 3 ? diagram->AutoScaleAll(true) : diagram->AutoScaleGroup(0, true))
            throw AnyError(e);
        if (target) {
            if (made) {
                const int32_t index = target->AddDiagram(made.release(), 1, nullptr, -1);
                // Stored counting from 1, so the next extension goes into this diagram: index 1 is
                // remembered as 2.
                request.diagram = index + 1;
                target->SelectDiagram(index, 1);
            }
            target->NotifyChanged();
            target->Redraw(true);
            result = request.windowId;
        } else {
            const int32_t before = request.windowId;
            // Without a target window the diagram was necessarily made above, so there is one to
            // hand over here.
            if (!NewPlotWindow(made.release(), firstQuantity, request)) {
                request.windowId = before;
                ErrorBox("", kTrnNoPlotWindow);
                return 0;
            }
            result = request.windowId;
        }
    } catch (const AnyError& e) {
        error = e.What();
    } catch (...) {
        // Whatever is not an AnyError, such as a failed allocation, is reported as lack of memory.
        error = kNoPlotMemory;
    }
    if (!error.empty()) {
        ErrorBox("", error.c_str());
        return 0;
    }
    return result;
}
