// The fit and difference curves of the curve-fit window: the x grid of the fit
// curve, their computation after every change, showing and hiding them, and
// their export to data sets and the clipboard.
#include "fit/window/fit_frame.h"

#include "core/arrays/arry_lookup.h"
#include "core/errors/any_error.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "fit/models/fit_model.h"
#include "fit/window/fit_window.h"
#include "plot/model/axis.h"
#include "plot/model/diagram_axes.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "plot/model/curve.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Automatic settings choose by the number of data: 30 values get a grid of 50 points, 1000 values
// one of 200, and 120 values, lying between the two limits, are computed at the data's own x.
constexpr int32_t kFewPoints = 50;
constexpr int32_t kManyPoints = 200;
constexpr size_t kNameLimit = 80;

// The extremes of the array's elements (NaN skipped); false when none is finite.
bool ValueRange(const Arry& a, double& low, double& high) {
    bool any = false;
    for (int32_t i = 0, n = a.Count(); i < n; ++i) {
        const double v = a.Value1D(i);
        if (std::isnan(v)) continue;
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    // The first counted element replaces both extremes outright, so the caller's starting values
    // have no influence; on false they are left as they were.
    return any;
}

// A curve name from a model label: a doubled backslash becomes one, a backslash
// before any other character becomes the code 8 before that character.
std::string ExportName(const std::string& label) {
    std::string out;
    // The limit is tested before each step, and a step can append two characters, the code 8 and
    // the one after it. From 79 characters the text can reach 81, which is why it is cut once more
    // after the loop.
    for (size_t i = 0; i < label.size() && out.size() < kNameLimit; ++i) {
        // A single backslash at the very end has no character to mark and is copied as it is.
        if (label[i] == '\\' && i + 1 < label.size()) {
            ++i;
            if (label[i] != '\\') out += '\b';
        }
        out += label[i];
    }
    if (out.size() > kNameLimit) out.resize(kNameLimit);
    return out;
}

} // namespace

// Chooses where the fit curve is computed and requests the computation. A positive setting is a
// number of points between curveXMin and curveXMax; zero and the negative settings take their
// range from the data. Only the grid is built here: curveY gets its values later, when Recompute
// calls ComputeModelCurves.
int32_t FitFrame::SetCurveGrid(int32_t setting) {
    // The sign goes first, so that mode -3 also passes the test for 3 below.
    if (weightMode < 0) weightMode = int16_t(-weightMode);
    if (weightMode == 3 && weights.NumDims() == dataY.NumDims() &&
        weights.Count() == dataY.Count() && weights.NumDims() == 1 && dataY.IsSubRange(0)) {
        uint32_t start = 0, count = 0, step = 0;
        dataY.GetDimRange(0, &start, &count, &step);
        weights.SetRangeN(start, count, step, 0);
    }
    const int32_t m = dataX.NumDims() > 0 ? dataX.Count() : 0;
    // Without data only a fixed number of points is possible, since the other settings need the
    // data's x. A setting of 100 still builds its grid from the limits already held.
    if (m == 0 && setting < 1) return 0;
    curvePoints = setting;
    int32_t points = setting;
    if (setting <= 0 && setting >= kGridAutoDataX) {
        double low = 0, high = 0;
        // When all x are NaN the former limits stay in force.
        if (ValueRange(dataX, low, high)) {
            curveXMin = low;
            curveXMax = high;
        }
        if (setting < 0) {
            if (m < kFewPoints) {
                points = kFewPoints;
                curvePoints = kGridAuto;
            } else if (m > kManyPoints) {
                points = kManyPoints;
                curvePoints = kGridAuto;
            } else {
                curvePoints = kGridAutoDataX;
            }
        }
    }
    // With the grid on the data's x, ComputeModelCurves can subtract the curve point by point and
    // needs no interpolation.
    if (curvePoints == kGridAutoDataX || curvePoints == kGridDataX) {
        curveX.Copy(dataX, kArryShare);
    } else {
        ComputeGridValues(points);
    }
    // This gives curveY the length of the grid in double precision. Until the model is evaluated
    // it holds x values, so the pending bits below must be set along with it.
    Arry values;
    values.CopyConstruct(curveX, kArryDouble, 0);
    curveY.Swap(values);
    pending = kFitPendingCurves | kFitPendingRescale;
    plotWindow->InvalidateData();
    Post(win::WM_COMMAND, CM_FIT_RECOMPUTE, 0);
    return 1;
}

// Fills curveX from curveXMin to curveXMax. On a logarithmic x axis with both limits positive the
// steps are equal in the logarithm: three points from 1 to 100 are 1, 10, 100, while a linear axis
// gives 1, 50.5, 100.
void FitFrame::ComputeGridValues(int32_t n) {
    // Two points at least, because the step is divided by n - 1.
    n = std::max(n, 2);
    curveX.Construct1D(kArryDouble, n);
    const Axis* x = AxesOf(plotWindow->Dgm()).AxisAt(kAxisX, 0);
    const bool geometric = x && x->IsLogarithmic() && curveXMin > 0 && curveXMax > 0;
    const double a = geometric ? std::log(curveXMin) : curveXMin;
    const double b = geometric ? std::log(curveXMax) : curveXMax;
    for (int32_t i = 0; i < n; ++i) {
        const double v = a + (b - a) * double(i) / double(n - 1);
        curveX.At1D<double>(i) = geometric ? std::exp(v) : v;
    }
    // The ends exactly, whatever the rounding of the steps.
    curveX.At1D<double>(0) = curveXMin;
    curveX.At1D<double>(n - 1) = curveXMax;
}

// Leaves pending alone: Recompute evaluates the model again only if the curve bit was set
// elsewhere. With invalidate the command is posted even when no curve is shown, and Recompute then
// just redraws.
void FitFrame::RequestRecompute(bool invalidate) {
    if (invalidate) plotWindow->InvalidateData();
    if ((frameFlags & (kFitCurveShown | kFitDiffShown)) || invalidate)
        Post(win::WM_COMMAND, CM_FIT_RECOMPUTE, 0);
}

// Evaluates the model on curveX into curveY and, if asked, fills diffValues with data minus model.
// False means there is no model, or that the evaluation failed and the person has already seen the
// message.
bool FitFrame::ComputeModelCurves(bool withDifference) {
    if (!model) return false;
    const char* error = nullptr;
    // Declared outside the try because error points into it until the message box has been shown.
    std::string text;
    try {
        ++computations;
        model->EvalArray(curveX, curveY);
        if (withDifference) {
            const int32_t n = dataY.Count();
            // The model at the data's x: the curve itself when it lies on them,
            // else interpolated linearly between its grid points.
            Arry atData;
            if (curvePoints == kGridDataX || curvePoints == kGridAutoDataX) {
                atData.Copy(curveY, kArryShare);
            } else {
                // Finds where each data x lies in the grid and interpolates there. With grid x 10
                // and 20 and curve values 100 and 400, a datum at x = 15 is compared with 250.
                Arry positions;
                ArryLocate(positions, curveX, dataX);
                ArryGatherTo(atData, curveY, positions, kArryGatherInterp);
            }
            Arry diff;
            diff.Construct1D(kArryDouble, n);
            for (int32_t i = 0; i < n; ++i)
                diff.At1D<double>(i) =
                    dataY.Value1D(i) - (i < atData.Count() ? atData.Value1D(i) : NAN);
            // Swapped in only when complete, so an exception on the way leaves the former
            // differences in place.
            diffValues.Swap(diff);
        }
    } catch (const AnyError& e) {
        text = e.What();
        error = text.c_str();
    } catch (...) {
        error = "Ursache unklar";
    }
    if (!error) return true;
    TitledMessageBox(this, error, kModelErrorCaption, win::MB_OK | win::MB_ICONERROR);
    return false;
}

// Works off the pending bits. The order is fixed: compute the arrays, switch the plot's slots to
// match the flags, then fit the limits to what is shown.
void FitFrame::Recompute() {
    if (!(frameFlags & (kFitCurveShown | kFitDiffShown))) {
        plotWindow->Redraw(false);
        return;
    }
    // busy is 0 when idle, 1 while computing and 2 when another request came in meanwhile, for
    // instance while an error message was open. The running call then goes round once more instead
    // of being entered twice.
    if (busy != 0) {
        busy = 2;
        return;
    }
    do {
        busy = 1;
        // Taken and cleared before the work, so that bits set during the computation survive for
        // the next round.
        const uint32_t taken = pending;
        pending = 0;
        try {
            if ((taken & kFitPendingCurves) &&
                !ComputeModelCurves((frameFlags & kFitDiffShown) != 0)) {
                // The bits go back, so a later request tries the model again; until then ResetPlot
                // leaves the data alone on view.
                pending |= taken;
                ResetPlot();
                break;
            }
            if (!curvesValid) {
                plotWindow->SetCurveSlot(kFitSlotModel, (frameFlags & kFitCurveShown) != 0);
                plotWindow->SetCurveSlot(kFitSlotDiff, (frameFlags & kFitDiffShown) != 0);
                curvesValid = 1;
            }
            if (taken & kFitPendingRescale) Rescale();
        } catch (const AnyError& e) {
            ShowError(e.What());
            ResetPlot();
            break;
        }
    } while (busy == 2);
    busy = 0;
    plotWindow->Redraw(false);
}

// Toggles the fit curve. hideAll counts only when the curve is shown, and then takes the
// difference away with it.
void FitFrame::ShowFitCurve(bool hideAll) {
    if (frameFlags & kFitCurveShown) {
        if (hideAll) {
            frameFlags = int16_t(frameFlags & ~(kFitCurveShown | kFitDiffShown));
            plotWindow->FreeBackBuffer();
            plotWindow->ShowDataOnly();
        } else {
            frameFlags = int16_t(frameFlags & ~kFitCurveShown);
            plotWindow->SetCurveSlot(kFitSlotModel, false);
            Rescale();
        }
        plotWindow->Redraw(true);
        return;
    }
    if (!model) return;
    frameFlags = int16_t(frameFlags | kFitCurveShown);
    plotWindow->SetCurveLabel(kFitSlotModel, ModelLabel().c_str());
    pending = kFitPendingCurves | kFitPendingRescale;
    // The slot is not switched on here: with curvesValid at 0, Recompute does it once curveY holds
    // the new values.
    curvesValid = 0;
    plotWindow->InvalidateData();
    Post(win::WM_COMMAND, CM_FIT_RECOMPUTE, 0);
}

void FitFrame::ShowFitCurveIfHidden() {
    // ShowFitCurve toggles, so without the test on the flag a visible curve would be hidden.
    if (model && !(frameFlags & kFitCurveShown)) ShowFitCurve(false);
}

void FitFrame::HideCurves() {
    if (!(frameFlags & (kFitCurveShown | kFitDiffShown))) return;
    frameFlags = int16_t(frameFlags & ~(kFitCurveShown | kFitDiffShown));
    plotWindow->FreeBackBuffer();
    plotWindow->ShowDataOnly();
    plotWindow->Redraw(true);
}

void FitFrame::ToggleDifference() {
    frameFlags = int16_t(frameFlags ^ kFitDiffShown);
    // Switching on has to go through Recompute, because the difference is computed only while its
    // flag is set. Switching off needs no computation.
    if (frameFlags & kFitDiffShown) {
        curvesValid = 0;
        pending = kFitPendingCurves | kFitPendingRescale;
        plotWindow->InvalidateData();
        Post(win::WM_COMMAND, CM_FIT_RECOMPUTE, 0);
        return;
    }
    plotWindow->SetCurveSlot(kFitSlotDiff, false);
    Rescale();
    plotWindow->Redraw(true);
}

void FitFrame::ResetPlot() {
    if (plotWindow->SlotState(kFitSlotData) == kSlotEmpty)
        plotWindow->SetSlotData(kFitSlotData, &dataX, &dataY, 1);
    if (plotWindow->SlotState(kFitSlotModel) == kSlotEmpty)
        if (Curve* c = plotWindow->SetSlotData(kFitSlotModel, &curveX, &curveY, 2))
            c->SetTextPos(0, 0.03, 0.5);
    if (plotWindow->SlotState(kFitSlotDiff) == kSlotEmpty)
        plotWindow->SetSlotData(kFitSlotDiff, &dataX, &diffValues, 3);
    plotWindow->ShowDataOnly();
    // The plot starts with its drawing stopped until it has data to show.
    plotWindow->SetDrawingStopped(false);
    curvesValid = 0;
    plotWindow->InvalidateData();
}

void FitFrame::Rescale() {
    // Limits that are fixed stay untouched, and nothing is redrawn either; callers that changed a
    // slot therefore redraw themselves.
    if (plotWindow->LimitsFixed()) return;
    plotWindow->FitLimits();
    plotWindow->Redraw(true);
}

// kind 0 exports the data, 1 the fit curve and 2 the difference, which lies over the data's x. The
// target is the clipboard or a new data set in the client.
bool FitFrame::ExportCurve(int32_t kind, bool toClipboard) {
    if (kind != 0) {
        if (!model) return false;
        // Arrays that match the plot are used as they are. A hidden curve, or one with a request
        // still pending, is computed here first, so the export does not depend on what is shown.
        const bool current = (frameFlags & kFitCurveShown) && pending == 0 && curvesValid &&
                             (kind != 2 || (frameFlags & kFitDiffShown));
        if (!current && !ComputeModelCurves(kind == 2)) return false;
    }
    Arry* x = kind == 1 ? &curveX : &dataX;
    Arry* y = kind == 0 ? &dataY : kind == 1 ? &curveY : &diffValues;
    const std::string name = kind == 1 ? ExportName(ModelLabel()) : std::string(description);
    if (toClipboard) {
        const Arry* arrays[2] = {x, y};
        // Only the unchanged data of a referenced set carry that set's number; computed curves and
        // other sources get 0xFFFF.
        const uint16_t id = kind == 0 && dataSource == kFitSourceReference && dataSetNumber >= 0
                                ? uint16_t(dataSetNumber)
                                : uint16_t(0xFFFF);
        XtdClipbdFile clip;
        if (clip.WriteDataSetArrays(arrays, 2, 0, name.c_str(), id)) return false;
        return clip.CopyToClipboard(GetHandle(), nullptr, kClipDataSet) == nullptr;
    }
    ClientRequest r;
    // The request points at the window's arrays and the local name; Send returns only after it has
    // been handled, so they outlive their use. The client puts the new set's number into Number,
    // and a negative one counts as failure.
    r.Number = -2;
    r.ArgA = reinterpret_cast<intptr_t>(x);
    r.ArgB = reinterpret_cast<intptr_t>(y);
    r.Text = name.c_str();
    if (!Client() ||
        Client()->Send(shell::WM_CLIENTREQUEST, kCrTransferIn, reinterpret_cast<win::LPARAM>(&r)) !=
            shell::kRequestDone ||
        r.Number < 0)
        return false;
    ClientRequest show;
    show.Number = r.Number;
    Client()->Send(shell::WM_CLIENTREQUEST, kCrShowInView, reinterpret_cast<win::LPARAM>(&show));
    return true;
}
