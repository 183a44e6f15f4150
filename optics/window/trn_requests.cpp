// The optics window's answers to the command language: the client's router of
// optics requests (new windows, the addressed window) and the window's
// executor of each request code.
#include "optics/window/trn_frame.h"

#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "optics/display_quantities.h"
#include "optics/optic_layer.h"
#include "optics/optics_model.h"
#include "optics/window/trn_window.h"
#include "shell/client/axis_request.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"

namespace {

// The layer number in the low bits of the parameter word of GETPARAM and
// SETPARAM (whose flags stand above it).
constexpr int32_t kParNumberMask = 0x1FFF;
constexpr int32_t kTrnIdLast = 10301;

} // namespace

bool TrnFrame::EnsureModelValues() {
    if (eval.modelMask == 0 || eval.SeriesCount() == 0) return false;
    if (ModelCurrent(eval, *display)) return true;
    display->stateBits &= ~0xff00;
    ++computations;
    try {
        if (Model(eval, *this, display->selector, false) != 0) return true;
    } catch (const AnyError& error) {
        ErrorBox("", error.What());
    }
    display->stateBits |= 0x8000;
    return false;
}

int32_t TrnFrame::DisplayRequest(const int32_t* values) {
    if (!values) return 0;
    int32_t result = 1;
    const int32_t mode = values[0];
    // 1, 2, 3: that series display mode; with the bit of 4 the second series
    // as abscissa.
    const int32_t wanted = mode <= 0 ? -1 : (mode & 4) ? int32_t(kSeriesAsAbscissa) : (mode & 3);
    const bool inForce = wanted < 0 || display->seriesMode == wanted;
    if (wanted > 0 && !inForce) {
        SetSeriesMode(eval, *display, *this, wanted);
        ShowDataSlots(display->dataCurvesShown);
        result = display->seriesMode == wanted ? 1 : 0;
        RequestModel(true);
    }
    if (mode >= 0 && display->simulationShown) {
        ToggleLayerSimulation();
        if (inForce) result = display->computable && !display->simulationShown ? 1 : 0;
    }
    if (values[1] >= 0 && (values[1] != 0) != differenceShown) ToggleDifferenceCurves();
    // The model-parameter dialog: bit 0 is whether it is wanted open; 1 also
    // shows the window, 0 hides it when it is not on the current layer.
    if (values[2] >= 0) {
        const bool wanted = (values[2] & 1) != 0;
        if (wanted != (ModelDialog() != nullptr)) {
            if (wanted)
                ShowModelDialog();
            else
                CloseModelDialog();
        }
        if (values[2] == 1)
            ShowWindow(win::SW_SHOW);
        else if (values[2] == 0 && !IsOnCurrentLayer())
            ShowWindow(win::SW_HIDE);
    }
    return result;
}

void TrnFrame::ExecuteRequest(ClientRequest& r) {
    const int32_t code = r.Value;
    r.Value = r.IntA();
    r.ArgA = 0;
    switch (code) {
    case kWinReqGetComment:
        if (auto* text = r.PtrB<NewStr>()) text->Assign(GetWindowText().c_str());
        return;
    case kWinReqSetComment:
        SetCaption(0, r.PtrB<const char>());
        SetCaption(1, "");
        return;
    case kWinReqOpen:
        LoadFile(r.PtrB<const char>(), r.ArgC != 0 ? 2 : 0);
        return;
    case kWinReqCopy:
        r.Value = CopyAll() ? 1 : 0;
        return;
    case kWinReqPaste:
        r.Value = Paste(false) ? 1 : 0;
        return;
    case kWinReqSetView:
        r.Value = DisplayRequest(r.PtrB<const int32_t>());
        return;
    case kWinReqAddToPlot:
        r.Value = PlotByRequest(r);
        return;
    case kWinReqAxis:
    case kWinReqAxisTitle:
        r.Value = plotWindow ? AxisRequestOnWindow(*plotWindow, code, r, false) : 0;
        return;
    case kWinReqGetSim: {
        Arry* target = r.PtrB<Arry>();
        const int32_t which = r.IntC();
        r.Value = 0;
        if (!target || which < 0 || which > 2 || (which == 2 && eval.SeriesCount() < 2)) return;
        if (!EnsureModelValues()) return;
        const Arry& source = which == 0 ? eval.derived.X : eval.model[which - 1];
        if (source.NumDims() == 0) return;
        target->CopyConstruct(source, kArryDouble, 0);
        r.Value = 1;
        return;
    }
    case kWinReqGetParam:
    case kWinReqSetParam: {
        // Parameter n is the thickness (nm) of layer n.
        auto* value = r.PtrC<double>();
        OpticLayer* layer = eval.layers.At(r.IntB() & kParNumberMask);
        r.Value = 0;
        if (!layer || !value) return;
        if (code == kWinReqGetParam) {
            *value = layer->p.thickness;
        } else if (!(r.IntB() & kParKeepValue)) {
            if (!(*value >= 0.0)) return;
            layer->p.thickness = *value;
            ParametersChanged();
        }
        r.Value = 1;
        return;
    }
    default:
        r.Value = 0;
        return;
    }
}

// Routes the command language's optics requests (sub-kind 6 of the client's
// object requests): request 17 makes windows, every other code goes to the
// addressed optics window.
intptr_t RouteOpticsRequest(Velquo& client, ClientRequest& r) {
    if (r.Value == kWinReqCreate) {
        const int32_t subKind = r.IntC();
        if (subKind == 1) {
            r.Value = kTrnIdBase + r.IntB();
        } else if (subKind == 0 || subKind == 2) {
            TrnFrame* frame = NewTrnFrame(client, subKind == 0 ? r.PtrB<const char>() : nullptr);
            if (frame) frame->ShowWindow(win::SW_SHOWNORMAL);
            r.Value = frame ? frame->WindowId() : 0;
        }
        return shell::kRequestDone;
    }
    DMDIChild* child = client.Windows().FindChildById(r.IntA());
    auto* frame = dynamic_cast<TrnFrame*>(child);
    if (!frame || frame->WindowId() < kTrnIdBase || frame->WindowId() > kTrnIdLast) {
        r.Value = 0;
        if (child) r.ArgA = 0;
        return shell::kRequestDone;
    }
    frame->ExecuteRequest(r);
    return shell::kRequestDone;
}
