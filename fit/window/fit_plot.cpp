// Ordinary plots made from a fit: the plot dialog, the new plot window and the
// curves of data, fit and differences with the styles of the fit's templates.
#include "fit/window/fit_frame.h"

#include "core/errors/any_error.h"
#include "fit/models/fit_model.h"
#include "fit/window/fit_plot_dialog.h"
#include "fit/window/fit_window.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_window.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/shell_messages.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

// Turns the data, fit and difference arrays of a fit frame into curves of ordinary plots. CmPlot
// asks for the choice in a dialog and CmReplot repeats the last one; both hand it to
// CreateFitPlot, which brings the model curves up to date, fills a diagram and puts it into the
// chosen plot or a new one. The choice is shared, and CreateFitPlot writes the plot and diagram
// numbers back into it, so a later replot adds to the same place. PlotFromFitDiagram instead
// copies the whole diagram of the fit window.
constexpr const char* kTargetGone = "Ziel-Plot nicht gefunden - es wird ein neuer Plot erzeugt!";
constexpr const char* kNoPlotWindow = "Kann Plotfenster nicht erzeugen!";
constexpr const char* kNoPlotMemory = "Nicht genug Speicher für neuen Plot!";
constexpr size_t kSimulationNameLimit = 100;
constexpr double kLabelRect[4] = {0.05, 0.45, 0.15, -0.25};

int32_t CurveCount(const Diagram& d) {
    int32_t n = 0;
    for (const Curve* c = d.firstCurve; c; c = c->next)
        ++n;
    return n;
}

// A curve in the template's style over copies of the arrays.
std::unique_ptr<Curve> TemplateCurve(const Curve& style, Arry& x, Arry& y, const char* name) {
    // The style is copied, so the template keeps its own arrays and name and can serve the next
    // plot.
    std::unique_ptr<Curve> curve(Curve::ConstructCopy(style));
    curve->SetArraysEx(&x, &y, nullptr, false, false);
    curve->SetName(name);
    return curve;
}

} // namespace

void FitFrame::AddParamLabel(Curve* curve, Diagram* diagram) {
    if (!curve || !diagram) return;
    std::string label = ModelLabel();
    // The label is cut to the limit before it is set on the curve.
    if (label.size() > kFitLabelLimit) label.resize(kFitLabelLimit);
    curve->SetAllTexts(label.c_str());
    diagram->PlaceCurveText(-1, kLabelRect, kLabelRect[0]);
}

PlotWindow* FitFrame::NewFitPlot(Diagram* diagram, int32_t* number) {
    // Counts attempts: the number is used up even when no window comes about. Overlong window
    // titles are cut by snprintf to fit the buffer.
    ++plotCounter;
    char title[256];
    std::snprintf(title, sizeof title, "Fit-Plot (%d): %s", int(plotCounter),
                  GetWindowText().c_str());
    int32_t id = 0;
    PlotWindow* plot = RequestNewPlot(Client(), diagram, title, &id);
    // The number is written only on success, so callers must preset it.
    if (plot && number) *number = PlotNumberOf(id);
    return plot;
}

Diagram* FitFrame::NewFitPlotWindow(Diagram* diagram, int32_t* number) {
    PlotWindow* plot = NewFitPlot(diagram, number);
    return plot ? plot->page.DiagramAt(0) : nullptr;
}

bool FitFrame::PlotFromFitDiagram() {
    // The plot is requested without a diagram, as CopyToPlotDiagram supplies it afterwards.
    PlotWindow* plot = NewFitPlot(nullptr, nullptr);
    if (!plot) {
        ShowError(kNoPlotWindow);
        return false;
    }
    Diagram* copy = plotWindow->CopyToPlotDiagram(plot, true);
    if (!copy) return false;
    std::snprintf(copy->title, sizeof copy->title, "%s", description);
    plot->Redraw(true);
    return true;
}

// Returns 1 on success and 0 when nothing was chosen or an error was met. Messages are shown here,
// so callers need not report anything.
int32_t FitFrame::CreateFitPlot(FitPlotChoice& choice) {
    const uint16_t bits = choice.curveBits & (kPlotFitCurve | kPlotDataCurve | kPlotDiffCurve);
    if (!bits) return 0;
    PlotWindow* target = nullptr;
    if (choice.plotNumber > 0) {
        target = FindPlotWindow(Client(), choice.plotNumber);
        if (!target) {
            ShowError(kTargetGone);
            // Plot number 0 means a new plot, so the work goes on after the message.
            choice.plotNumber = 0;
        }
    }
    if (bits & (kPlotFitCurve | kPlotDiffCurve)) {
        if (!model) {
            ShowError(kFitNoParams);
            return 0;
        }
        // The curves on hand are reused only if they are shown, valid and have no work pending,
        // and for a difference curve only if differences are shown too. Otherwise they are
        // computed now, since the plot copies the arrays at once.
        const bool current = (frameFlags & kFitCurveShown) && curvesValid && pending == 0 &&
                             (!(bits & kPlotDiffCurve) || (frameFlags & kFitDiffShown));
        if (!current && !ComputeModelCurves((bits & kPlotDiffCurve) != 0)) return 0;
    }
    Diagram* diagram = nullptr;
    if (target && choice.diagramNumber >= 1) {
        diagram = target->page.DiagramAt(choice.diagramNumber - 1);
        // Diagram numbers count from 1, and 0 asks for a new diagram in the target plot.
        if (!diagram) choice.diagramNumber = 0;
    }
    // Owns a new diagram until it is handed to a plot, so an exception before that frees it. An
    // existing diagram of the target is never held here.
    std::unique_ptr<Diagram> made;
    std::string error;
    const char* scaleError = nullptr;
    try {
        if (!diagram) {
            made.reset(NewDefaultDiagram(kDiagram2D));
            if (!made) throw std::bad_alloc();
            diagram = made.get();
        }
        int32_t added = 0;
        if (bits & kPlotDataCurve) {
            std::string name = description;
            // A description that merely repeats the model's title says nothing about the data, so
            // the source text is used instead. For files only the part after the last slash or
            // backslash is kept: data/run7.dat becomes run7.dat.
            if (name.empty() || (model && name == model->Title())) {
                name = SourceText();
                if (hasFitFile || dataSource == kFitSourceDataFile) {
                    const size_t cut = name.find_last_of("/\\");
                    if (cut != std::string::npos) name = name.substr(cut + 1);
                }
                if (name.empty()) name = description;
            }
            auto curve = TemplateCurve(*curveTemplates[0], dataX, dataY, name.c_str());
            Curve* c = diagram->AddCurve(curve.release());
            // With a fit curve in the plot the label goes there instead, so it appears once. Flag
            // 1 alone puts no label on a plot of data only.
            if ((plotLabelFlags & 2) && !(bits & kPlotFitCurve)) AddParamLabel(c, diagram);
            ++added;
        }
        if (bits & kPlotFitCurve) {
            std::string name = std::string("Simulation ") + description;
            // The limit includes the prefix of 11 characters, which leaves 89 for the description.
            if (name.size() > kSimulationNameLimit) name.resize(kSimulationNameLimit);
            auto curve = TemplateCurve(*curveTemplates[1], curveX, curveY, name.c_str());
            Curve* c = diagram->AddCurve(curve.release());
            if (plotLabelFlags & 3) AddParamLabel(c, diagram);
            ++added;
        }
        if (bits & kPlotDiffCurve) {
            auto curve = TemplateCurve(*curveTemplates[2], dataX, diffValues, "Differenz");
            diagram->AddCurve(curve.release());
            ++added;
        }
        // Counts the curves that were in the diagram before as well, so adding one curve to an
        // existing one brings up the legend.
        diagram->ShowLegend(added > 0 && CurveCount(*diagram) > 1 ? 1 : 0);
        if (made) std::snprintf(made->title, sizeof made->title, "%s", plotWindow->Dgm().title);
        // The message is kept and shown only after the diagram has been placed, so a result of 0
        // for this reason still leaves the curves in the plot.
        scaleError = diagram->AutoScaleGroup(0, true);
        if (target) {
            if (made) {
                const int32_t index = target->AddDiagram(made.release(), 1, nullptr, -1);
                // AddDiagram gives an index from 0, the choice counts from 1: index 2 is stored as
                // 3.
                choice.diagramNumber = index + 1;
                target->SelectDiagram(index, 1);
            }
            target->NotifyChanged();
            target->Redraw(true);
        } else {
            int32_t number = 0;
            // Without a target no existing diagram could be picked, so made is always set here.
            if (!NewFitPlotWindow(made.release(), &number)) {
                ShowError(kNoPlotWindow);
                return 0;
            }
            choice.plotNumber = number;
            choice.diagramNumber = 1;
        }
    } catch (const AnyError& e) {
        error = e.What();
    } catch (...) {
        error = kNoPlotMemory;
    }
    if (!error.empty()) {
        ShowError(error.c_str());
        return 0;
    }
    if (scaleError) {
        ShowError(scaleError);
        return 0;
    }
    return 1;
}

void FitFrame::CmPlot() {
    FitPlotChoice& choice = TheFitPlotChoice();
    // Without a model only the data curve can be chosen; -1 sets all bits and allows every curve.
    choice.choiceMask = model ? -1 : kPlotDataCurve;
    if (!model) choice.curveBits = kPlotDataCurve;
    if (RunFitPlotDialog(this, choice) != win::IDOK) return;
    CreateFitPlot(choice);
}

void FitFrame::CmReplot() {
    FitPlotChoice& choice = TheFitPlotChoice();
    // Clearing the number of a closed plot beforehand makes CreateFitPlot open a new one without
    // its message about the lost target.
    if (choice.plotNumber > 0 && !FindPlotWindow(Client(), choice.plotNumber))
        choice.plotNumber = 0;
    CreateFitPlot(choice);
}
