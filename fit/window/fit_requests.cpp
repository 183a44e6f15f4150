// The command language's requests to fit windows: creating them, and setting
// data, models, parameters and flags, running iterations and reading results
// of the addressed window. Nothing here throws to the client: a request that
// cannot be served answers 0 in its record.
#include "fit/window/fit_frame.h"

#include "cmdlang/window_request_codes.h"
#include "core/datasets/dset.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "fit/models/fit_function_desc.h"
#include "fit/models/fit_model.h"
#include "fit/window/fit_param_dialog.h"
#include "fit/window/fit_window.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"
#include "shell/shell_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The last id a fit window may have.
constexpr int32_t kFitIdLast = 15301;

bool SuitablePair(const Arry* x, const Arry* y) {
    return x && y && x->NumDims() == 1 && y->NumDims() == 1 && x->Count() == y->Count();
}

} // namespace

void FitFrame::ExecuteRequest(ClientRequest& r) {
    const int32_t code = r.Value;
    r.Value = model ? 1 : 0;
    r.ArgA = 0;
    const auto takeEdits = [&] {
        if (IsFitDialogOpen()) fitDialog->TakeEdits();
    };
    const auto noteModelChange = [&] {
        if (!model) return;
        model->ValuesChanged();
        ModifiedState(1);
    };
    const auto refreshParameters = [&] {
        if (IsFitDialogOpen()) fitDialog->ShowParameters(-1);
    };
    // After new data from a data set or arrays.
    const auto takeNewData = [&] {
        dataArrays = 2;
        dataCheck = -1;
        UpdateCaption();
        plotWindow->InvalidateData();
        if (model) model->ValuesChanged();
        SetCurveGrid(kGridAuto);
        ResetPlot();
        ModifiedState(1);
    };
    switch (code) {
    case kWinReqSetDirty: {
        takeEdits();
        const bool before = (State() & kWinModified) != 0;
        ModifiedState(r.IntB() != 0 ? 1 : 0);
        r.Value = before ? 1 : 0;
        return;
    }
    case kWinReqIsDirty:
        takeEdits();
        r.Value = (State() & kWinModified) != 0 ? 1 : 0;
        return;
    case kWinReqGetComment:
        if (auto* text = r.PtrB<NewStr>()) text->Assign(description);
        return;
    case kWinReqSetComment:
        SetComment(r.PtrB<const char>() ? r.PtrB<const char>() : "");
        UpdateCaption();
        return;
    case kWinReqOpen:
        r.Value = LoadModelFile(r.PtrB<const char>(), r.IntC() - 1, 0);
        return;
    case kWinReqOpenText:
        r.Value = ImportTextFile(r.PtrB<const char>(), r.PtrC<const TextFormat>()) ? 1 : 0;
        return;
    case kWinReqSave:
    case kWinReqSaveAs:
        frameFlags = int16_t(frameFlags | kFitSaveDataSet);
        if (code == kWinReqSaveAs) {
            fitFileName = r.PtrB<const char>() ? r.PtrB<const char>() : "";
            hasFitFile = fitFileName.empty() ? 0 : 1;
        }
        r.Value = SaveFit(false, r.IntC() & 0xFF, (r.IntC() & 0xFF00) != 0) ? 1 : 0;
        return;
    case kWinReqCopy:
        takeEdits();
        r.Value = CopyAll() ? 1 : 0;
        return;
    case kWinReqPaste:
        takeEdits();
        r.Value = Paste(false) ? 1 : 0;
        return;
    case kWinReqSetView: {
        const auto* v = r.PtrB<const int32_t>();
        if (!model || !v) return;
        if (v[0] >= 0 && (v[0] != 0) != ((frameFlags & kFitCurveShown) != 0)) ShowFitCurve(false);
        if (v[1] >= 0 && (v[1] != 0) != ((frameFlags & kFitDiffShown) != 0)) ToggleDifference();
        if (v[2] >= 0 && (v[2] & 1) != (IsFitDialogOpen() ? 1 : 0)) {
            if (v[2] & 1)
                OpenFitDialog(true, false);
            else
                CloseFitDialog();
            if (v[2] == 1) ShowWindow(win::SW_SHOWNORMAL);
            if (v[2] == 0 && !IsOnCurrentLayer()) ShowWindow(win::SW_HIDE);
        }
        return;
    }
    case kWinReqGetFileName:
        r.Value = hasFitFile;
        r.ArgA = reinterpret_cast<intptr_t>(fitFileName.c_str());
        return;
    case kWinReqSetFileName:
        fitFileName = r.PtrB<const char>() ? r.PtrB<const char>() : "";
        UpdateCaption();
        return;
    case kWinReqSetDataLink: {
        const auto* set = r.PtrB<const d2DSet>();
        if (!set || !SuitablePair(&set->X, &set->Y)) {
            r.Value = 0;
            return;
        }
        const int32_t second = r.IntC();
        Arry x, y;
        x.CopyConstruct(set->X, kArryDouble, 0);
        y.CopyConstruct(set->Y, kArryDouble, 0);
        dataX.Swap(x);
        dataY.Swap(y);
        if (second < 0) {
            dataSetNumber = -second - 1;
            SetDataSource(kFitSourceReference);
        } else {
            dataSetNumber = second;
            SetDataSource(kFitSourceCopy);
        }
        takeNewData();
        r.Value = 1;
        return;
    }
    case kWinReqSetData: {
        const auto* x = r.PtrB<const Arry>();
        const auto* y = r.PtrC<const Arry>();
        if (!SuitablePair(x, y)) {
            r.Value = 0;
            return;
        }
        Arry cx, cy;
        cx.CopyConstruct(*x, kArryDouble, 0);
        cy.CopyConstruct(*y, kArryDouble, 0);
        dataX.Swap(cx);
        dataY.Swap(cy);
        SetDataSource(kFitSourceCommand);
        takeNewData();
        r.Value = 1;
        return;
    }
    case kWinReqGetData: {
        Arry* target = r.PtrB<Arry>();
        const int32_t which = r.IntC();
        if (!target || (which != 0 && which != 1)) {
            r.Value = 0;
            return;
        }
        target->Copy(which == 0 ? dataX : dataY, 0);
        r.Value = 1;
        return;
    }
    case kWinReqWeights:
        if (const auto* w = r.PtrB<const Arry>()) SetWeights(*w);
        noteModelChange();
        r.Value = 1;
        return;
    case kWinReqWeightMode:
        r.Value = SetWeightMode(r.IntB());
        noteModelChange();
        return;
    case kWinReqSimAbscissae: {
        const auto* x = r.PtrB<const Arry>();
        if (!x) {
            r.Value = 0;
            return;
        }
        Arry cx, cy;
        cx.CopyConstruct(*x, kArryDouble, 0);
        cy.CopyConstruct(cx, kArryDouble, 0);
        curveX.Swap(cx);
        curveY.Swap(cy);
        curvePoints = curveX.Count();
        pending = kFitPendingCurves | kFitPendingRescale;
        plotWindow->InvalidateData();
        Post(win::WM_COMMAND, CM_FIT_RECOMPUTE, 0);
        ModifiedState(1);
        r.Value = 1;
        return;
    }
    case kWinReqSimOff:
    case kWinReqSimDefault:
        r.Value = SetCurveGrid(code == kWinReqSimOff ? kGridDataX : kGridAuto);
        ModifiedState(1);
        return;
    case kWinReqSimPoints: {
        if (dataX.NumDims() != 1 || dataX.Count() == 0) {
            r.Value = 0;
            return;
        }
        double lo = dataX.Value1D(0), hi = lo;
        for (int32_t i = 1; i < dataX.Count(); ++i) {
            lo = std::min(lo, dataX.Value1D(i));
            hi = std::max(hi, dataX.Value1D(i));
        }
        curveXMin = lo;
        curveXMax = hi;
        r.Value = SetCurveGrid(r.IntB());
        ModifiedState(1);
        return;
    }
    case kWinReqSimRange: {
        if (const auto* range = r.PtrC<const double>()) {
            curveXMin = range[0];
            curveXMax = range[1];
        }
        r.Value = SetCurveGrid(r.IntB());
        ModifiedState(1);
        return;
    }
    case kWinReqGetSim: {
        Arry* target = r.PtrB<Arry>();
        const int32_t which = r.IntC();
        if (!target || (which != 0 && which != 1)) {
            r.Value = 0;
            return;
        }
        target->Copy(which == 0 ? curveX : curveY, 0);
        r.Value = (frameFlags & kFitCurveShown) && curvesValid ? 1 : 0;
        return;
    }
    case kWinReqCalcSim: {
        if (!model) return;
        if (r.ArgB != 0) {
            const auto* x = r.PtrB<const Arry>();
            Arry* result = r.PtrC<Arry>();
            if (!x || !result) {
                r.Value = 0;
                return;
            }
            try {
                model->EvalArray(*x, *result);
                r.Value = 1;
            } catch (...) {
                result->Destroy();
                r.Value = 0;
            }
            return;
        }
        if (frameFlags & kFitCurveShown) {
            Recompute();
            r.Value = curvesValid ? 1 : 0;
        } else {
            r.Value = ComputeModelCurves(false) ? 1 : 0;
        }
        return;
    }
    case kWinReqParCount:
        r.Value = model ? model->ParamCount() : 0;
        return;
    case kWinReqGetParam: {
        takeEdits();
        const int32_t i = ParamIndex(r.IntB());
        auto* value = r.PtrC<double>();
        if (i < 0 || !value) {
            r.Value = 0;
            return;
        }
        *value = model->Values()[i];
        return;
    }
    case kWinReqSetParam: {
        takeEdits();
        const int32_t word = r.IntB();
        const int32_t i = ParamIndex(word);
        if (i < 0) {
            r.Value = 0;
            return;
        }
        if (!(word & kParKeepFree) && model->SetFree(i, (word & kParFree) != 0)) ModifiedState(1);
        if (!(word & kParKeepValue))
            if (const auto* value = r.PtrC<const double>()) {
                model->Values()[i] = *value;
                noteModelChange();
            }
        refreshParameters();
        return;
    }
    case kWinReqParName: {
        const int32_t i = ParamIndex(r.IntB());
        if (i < 0) {
            r.Value = 0;
            return;
        }
        r.ArgA = reinterpret_cast<intptr_t>(model->ParamName(i));
        return;
    }
    case kWinReqParText: {
        takeEdits();
        auto* text = r.PtrC<NewStr>();
        std::string out;
        r.Value = 0;
        if (model) {
            if (r.IntB() == 0) {
                model->FormatLabelStr(out, nullptr);
                r.Value = 1;
            } else if (const int32_t i = ParamIndex(r.IntB()); i >= 0) {
                char part[kFitLabelFormatSize] = {};
                if (model->FindParamLabel(i, part, int32_t(sizeof part)) > 0)
                    model->FormatLabelStr(out, part);
                r.Value = 1;
            }
        }
        if (text) text->Assign(out.c_str());
        return;
    }
    case kWinReqParFormat:
        if (model) {
            model->SetLabelFormat(r.PtrB<const char>() ? r.PtrB<const char>() : "");
            if (!IsFitDialogOpen()) ShowParamLabel();
        }
        return;
    case kWinReqIterate: {
        if (!model) return;
        takeEdits();
        const auto* values = r.PtrB<const int32_t>();
        const auto* tolerance = r.PtrC<const double>();
        const int32_t n = values && values[0] > 0 ? values[0] : -1;
        const bool flag = values ? values[1] != 0 : true;
        r.Value = RunFit(n, flag, tolerance ? *tolerance : 1e-6);
        return;
    }
    case kWinReqChiSquare:
        if (auto* chi = r.PtrB<double>()) *chi = model ? model->ChiSquare() : -1.0;
        return;
    case kWinReqUndo: {
        if (!model) return;
        takeEdits();
        r.Value = model->Undo();
        if (r.Value > 0) {
            refreshParameters();
            if (frameFlags & kFitCurveShown) RequestRecompute(true);
        }
        return;
    }
    case kWinReqIterCount:
        takeEdits();
        r.Value = IsFitDialogOpen() ? SetIterations(std::max(1, r.IntB())) : 0;
        return;
    case kWinReqSetModel: {
        const int32_t key = r.IntB();
        if (key == 0) {
            r.Value = ChooseModel(false) ? 1 : 0;
            return;
        }
        std::unique_ptr<FitModel> made;
        if (key == -1) {
            made = FitModel::ConstructUser(r.PtrC<const char>() ? r.PtrC<const char>() : "");
            if (!made || *made->Formula().compiled.ErrorText()) {
                r.Value = 0;
                return;
            }
        } else {
            const FitFunctionDesc* desc =
                key > 0 && key < 0xFFFF ? FitFunctionDesc::Find(uint16_t(key)) : nullptr;
            const int32_t size = r.IntC();
            if (!desc || (desc->IsSized() && (size < desc->sizeMin || size > desc->sizeMax))) {
                r.Value = 0;
                return;
            }
            made = FitModel::ConstructFromDesc(desc);
            while (made->InitDefaults())
                made->SetSize(size);
        }
        SetModel(std::move(made), true);
        r.Value = 1;
        return;
    }
    case kWinReqGetModel:
        if (auto* key = r.PtrB<double>(); key && model) *key = model->Key();
        return;
    case kWinReqModelName:
        if (model && model->Desc()) r.ArgA = reinterpret_cast<intptr_t>(model->Desc()->name);
        return;
    case kWinReqEquation:
        if (model) r.ArgA = reinterpret_cast<intptr_t>(ModelFormulaText(*model));
        return;
    case kWinReqFitSection: {
        const auto* v = r.PtrB<const int32_t>();
        ModifiedState(1);
        if (!v || r.IntC() != 0 || dataX.NumDims() != 1) {
            r.Value = 0;
            return;
        }
        for (Arry* a : {&dataX, &dataY}) {
            if (v[3] != 0)
                a->SubRangeN(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), 0);
            else
                a->SetRangeN(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), 0);
        }
        SetSection(nullptr);
        RefreshData();
        r.Value = 1;
        return;
    }
    case kWinReqFitFullRange:
        ModifiedState(1);
        if (r.IntC() >= 1 || dataX.NumDims() != 1) {
            r.Value = 0;
            return;
        }
        if (r.IntB() == 0) {
            r.Value = dataX.IsSubRange(0) ? 1 : 0;
            return;
        }
        dataX.FullView();
        dataY.FullView();
        SetSection(nullptr);
        RefreshData();
        r.Value = 1;
        return;
    default:
        // Plots from the fit and axis requests are not served here.
        r.Value = 0;
        return;
    }
}

intptr_t RouteFitRequest(Velquo& client, ClientRequest& r) {
    if (r.Value == kWinReqCreate) {
        const int32_t first = r.IntB();
        switch (r.IntC()) {
        case 1:
            r.Value = kFitIdBase + first;
            return shell::kRequestDone;
        case 0:
        case 2: {
            const char* file = r.IntC() == 0 ? r.PtrB<const char>() : nullptr;
            FitFrame* frame = NewFitFrame(client, file);
            if (frame) frame->ShowWindow(win::SW_SHOWNORMAL);
            r.Value = frame ? frame->WindowId() : 0;
            return shell::kRequestDone;
        }
        default:
            r.Value = 0;
            return shell::kRequestDone;
        }
    }
    DMDIChild* child = client.Windows().FindChildById(r.IntA());
    auto* frame = dynamic_cast<FitFrame*>(child);
    if (!frame || frame->WindowId() < kFitIdBase || frame->WindowId() > kFitIdLast) {
        r.Value = 0;
        r.ArgA = 0;
        return shell::kRequestDone;
    }
    frame->ExecuteRequest(r);
    return shell::kRequestDone;
}
