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
#include "shell/client/axis_request.h"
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

// Guards the data requests: x and y must both be present, one-dimensional and of equal length, so
// that every index names a point. The length itself is not tested, so two one-dimensional arrays
// without elements pass.
bool SuitablePair(const Arry* x, const Arry* y) {
    return x && y && x->NumDims() == 1 && y->NumDims() == 1 && x->Count() == y->Count();
}

} // namespace

// The handlers of the requests, one per code (two codes share a handler where
// they differ in one step): each finds Value preset to 1 with a model (else 0)
// and ArgA to 0, and leaves its answer there.
struct FitRequests {
    // Handlers call this first when their answer or change depends on values still being typed in
    // the open dialog. The result is dropped, so a negative answer does not stop the request,
    // whereas CloseFitDialog keeps the dialog open on one.
    static void TakeEdits(FitFrame& f) {
        if (f.IsFitDialogOpen()) f.fitDialog->TakeEdits();
    }
    // Handlers may call this without testing for a model; then neither the model nor the modified
    // flag is touched.
    static void NoteModelChange(FitFrame& f) {
        if (!f.model) return;
        f.model->ValuesChanged();
        f.ModifiedState(1);
    }
    static void RefreshParameters(FitFrame& f) {
        if (f.IsFitDialogOpen()) f.fitDialog->ShowParameters(-1);
    }
    // After new data from a data set or arrays.
    static void TakeNewData(FitFrame& f) {
        f.dataArrays = 2;
        // -1 means unchecked: the next RunFit scans the new arrays for non-finite values and asks
        // the user if it finds some. Leaving the old result here would let the answer for the
        // previous data stand for these.
        f.dataCheck = -1;
        f.UpdateCaption();
        f.plotWindow->InvalidateData();
        if (f.model) f.model->ValuesChanged();
        // A curve grid chosen for the former data by an earlier request is given up for the
        // automatic one.
        f.SetCurveGrid(kGridAuto);
        f.ResetPlot();
        f.ModifiedState(1);
    }

    // Answers the state from before the change, so a client can set the flag and later put it
    // back. The dialog's edits are taken first, so that they cannot arrive after the flag was
    // read.
    static void SetDirty(FitFrame& f, ClientRequest& r, int32_t) {
        TakeEdits(f);
        const bool before = (f.State() & kWinModified) != 0;
        f.ModifiedState(r.IntB() != 0 ? 1 : 0);
        r.Value = before ? 1 : 0;
    }

    static void IsDirty(FitFrame& f, ClientRequest& r, int32_t) {
        TakeEdits(f);
        r.Value = (f.State() & kWinModified) != 0 ? 1 : 0;
    }

    // Value keeps its preset here: it tells whether there is a model, not whether there is a
    // comment.
    static void GetComment(FitFrame& f, ClientRequest& r, int32_t) {
        if (auto* text = r.PtrB<NewStr>()) text->Assign(f.description);
    }

    static void SetComment(FitFrame& f, ClientRequest& r, int32_t) {
        f.SetComment(r.PtrB<const char>() ? r.PtrB<const char>() : "");
        f.UpdateCaption();
    }

    // The client counts from 1 and LoadModelFile from 0, so C = 1 becomes 0 and C = 0 becomes -1.
    static void Open(FitFrame& f, ClientRequest& r, int32_t) {
        r.Value = f.LoadModelFile(r.PtrB<const char>(), r.IntC() - 1, 0);
    }

    static void OpenText(FitFrame& f, ClientRequest& r, int32_t) {
        r.Value = f.ImportTextFile(r.PtrB<const char>(), r.PtrC<const TextFormat>()) ? 1 : 0;
    }

    // Serves both save codes; SAVEAS only stores the name first, and an empty or null name also
    // clears hasFitFile. C carries two values: its low byte is passed on as a number and the byte
    // above it as a flag, so 0x0102 gives 2 and true, and 0x0002 gives 2 and false.
    static void Save(FitFrame& f, ClientRequest& r, int32_t code) {
        f.frameFlags = int16_t(f.frameFlags | kFitSaveDataSet);
        if (code == kWinReqSaveAs) {
            f.fitFileName = r.PtrB<const char>() ? r.PtrB<const char>() : "";
            f.hasFitFile = f.fitFileName.empty() ? 0 : 1;
        }
        r.Value = f.SaveFit(false, r.IntC() & 0xFF, (r.IntC() & 0xFF00) != 0) ? 1 : 0;
    }

    static void Copy(FitFrame& f, ClientRequest& r, int32_t) {
        TakeEdits(f);
        r.Value = f.CopyAll() ? 1 : 0;
    }

    static void Paste(FitFrame& f, ClientRequest& r, int32_t) {
        TakeEdits(f);
        r.Value = f.Paste(false) ? 1 : 0;
    }

    // Takes three numbers for the fit curve, the difference curve and the dialog, where a negative
    // one leaves its item alone. The calls for the curves switch the present state over, so each
    // is made only when the wanted state differs. {1, -1, 0} shows the fit curve if it is hidden,
    // skips the difference and closes an open dialog.
    static void SetView(FitFrame& f, ClientRequest& r, int32_t) {
        const auto* v = r.PtrB<const int32_t>();
        if (!f.model || !v) return;
        if (v[0] >= 0 && (v[0] != 0) != ((f.frameFlags & kFitCurveShown) != 0))
            f.ShowFitCurve(false);
        if (v[1] >= 0 && (v[1] != 0) != ((f.frameFlags & kFitDiffShown) != 0)) f.ToggleDifference();
        // Only bit 0 decides whether the dialog is open; the whole value decides about the window.
        // 1 opens the dialog and shows the window, while 3 just opens the dialog. 0 closes it and
        // hides a window that is not on the current layer, while 2 just closes it.
        if (v[2] >= 0 && (v[2] & 1) != (f.IsFitDialogOpen() ? 1 : 0)) {
            if (v[2] & 1)
                f.OpenFitDialog(true, false);
            else
                f.CloseFitDialog();
            if (v[2] == 1) f.ShowWindow(win::SW_SHOWNORMAL);
            if (v[2] == 0 && !f.IsOnCurrentLayer()) f.ShowWindow(win::SW_HIDE);
        }
    }

    // ArgA points into the frame's own string, so the client must copy the text before anything
    // changes the file name.
    static void GetFileName(FitFrame& f, ClientRequest& r, int32_t) {
        r.Value = f.hasFitFile;
        r.ArgA = reinterpret_cast<intptr_t>(f.fitFileName.c_str());
    }

    static void SetFileName(FitFrame& f, ClientRequest& r, int32_t) {
        f.fitFileName = r.PtrB<const char>() ? r.PtrB<const char>() : "";
        f.UpdateCaption();
    }

    static void SetDataLink(FitFrame& f, ClientRequest& r, int32_t) {
        const auto* set = r.PtrB<const d2DSet>();
        if (!set || !SuitablePair(&set->X, &set->Y)) {
            r.Value = 0;
            return;
        }
        const int32_t second = r.IntC();
        // Both copies are complete before either is swapped in. If the second one fails, the
        // window still has its old x and y and never a new x beside an old y.
        Arry x, y;
        x.CopyConstruct(set->X, kArryDouble, 0);
        y.CopyConstruct(set->Y, kArryDouble, 0);
        f.dataX.Swap(x);
        f.dataY.Swap(y);
        // The sign of C selects the kind of link. A negative number is a reference to data set -C
        // - 1, so -1 means set 0 and -3 means set 2; the shift by one lets set 0 be referenced as
        // well. Zero and above name the set the data was copied from.
        if (second < 0) {
            f.dataSetNumber = -second - 1;
            f.SetDataSource(kFitSourceReference);
        } else {
            f.dataSetNumber = second;
            f.SetDataSource(kFitSourceCopy);
        }
        TakeNewData(f);
        r.Value = 1;
    }

    // Like SetDataLink, but the arrays come straight from the client: no data set number is
    // stored, and the source is marked as a command. Unsuitable arrays answer 0 and leave the
    // window's data as it was.
    static void SetData(FitFrame& f, ClientRequest& r, int32_t) {
        const auto* x = r.PtrB<const Arry>();
        const auto* y = r.PtrC<const Arry>();
        if (!SuitablePair(x, y)) {
            r.Value = 0;
            return;
        }
        Arry cx, cy;
        cx.CopyConstruct(*x, kArryDouble, 0);
        cy.CopyConstruct(*y, kArryDouble, 0);
        f.dataX.Swap(cx);
        f.dataY.Swap(cy);
        f.SetDataSource(kFitSourceCommand);
        TakeNewData(f);
        r.Value = 1;
    }

    // C selects the array: 0 for x, 1 for y. Any other number answers 0 and leaves the target
    // alone.
    static void GetData(FitFrame& f, ClientRequest& r, int32_t) {
        Arry* target = r.PtrB<Arry>();
        const int32_t which = r.IntC();
        if (!target || (which != 0 && which != 1)) {
            r.Value = 0;
            return;
        }
        target->Copy(which == 0 ? f.dataX : f.dataY, 0);
        r.Value = 1;
    }

    // A null array keeps the present weights; the model is still told of a change and the answer
    // is 1.
    static void Weights(FitFrame& f, ClientRequest& r, int32_t) {
        if (const auto* w = r.PtrB<const Arry>()) f.SetWeights(*w);
        NoteModelChange(f);
        r.Value = 1;
    }

    static void WeightMode(FitFrame& f, ClientRequest& r, int32_t) {
        r.Value = f.SetWeightMode(r.IntB());
        NoteModelChange(f);
    }

    // Replaces the curve's grid by the client's own abscissae. The array's shape is not tested
    // here, only that there is one.
    static void SimAbscissae(FitFrame& f, ClientRequest& r, int32_t) {
        const auto* x = r.PtrB<const Arry>();
        if (!x) {
            r.Value = 0;
            return;
        }
        Arry cx, cy;
        cx.CopyConstruct(*x, kArryDouble, 0);
        // curveY starts as a copy of the abscissae, which gives it the same length and type as
        // curveX until the model's values are computed.
        cy.CopyConstruct(cx, kArryDouble, 0);
        f.curveX.Swap(cx);
        f.curveY.Swap(cy);
        f.curvePoints = f.curveX.Count();
        f.pending = kFitPendingCurves | kFitPendingRescale;
        f.plotWindow->InvalidateData();
        // Posted rather than called, so the request returns before the command is handled and the
        // new curve is not there yet when the client gets its answer.
        f.Post(win::WM_COMMAND, CM_FIT_RECOMPUTE, 0);
        f.ModifiedState(1);
        r.Value = 1;
    }

    // Serves two codes: SIMOFF puts the curve on the data's own x values, the other code returns
    // to the automatic grid.
    static void SimOff(FitFrame& f, ClientRequest& r, int32_t code) {
        r.Value = f.SetCurveGrid(code == kWinReqSimOff ? kGridDataX : kGridAuto);
        f.ModifiedState(1);
    }

    // Spreads the grid over the range of the data, with B handed to SetCurveGrid. Empty data is
    // refused because the search starts from element 0.
    static void SimPoints(FitFrame& f, ClientRequest& r, int32_t) {
        if (f.dataX.NumDims() != 1 || f.dataX.Count() == 0) {
            r.Value = 0;
            return;
        }
        double lo = f.dataX.Value1D(0), hi = lo;
        // The data need not be sorted, so the limits are searched: x values 3, 1, 7 give 1 and 7.
        // Both must be stored before SetCurveGrid is called.
        for (int32_t i = 1; i < f.dataX.Count(); ++i) {
            lo = std::min(lo, f.dataX.Value1D(i));
            hi = std::max(hi, f.dataX.Value1D(i));
        }
        f.curveXMin = lo;
        f.curveXMax = hi;
        r.Value = f.SetCurveGrid(r.IntB());
        f.ModifiedState(1);
    }

    // Without a range in C the limits of an earlier request or grid stay in force and only the
    // grid is set anew. The two limits are taken as given, without a test of their order.
    static void SimRange(FitFrame& f, ClientRequest& r, int32_t) {
        if (const auto* range = r.PtrC<const double>()) {
            f.curveXMin = range[0];
            f.curveXMax = range[1];
        }
        r.Value = f.SetCurveGrid(r.IntB());
        f.ModifiedState(1);
    }

    // The arrays are copied in either case; Value tells whether they may be relied on, being 1
    // only when the curve is shown and its values are valid.
    static void GetSim(FitFrame& f, ClientRequest& r, int32_t) {
        Arry* target = r.PtrB<Arry>();
        const int32_t which = r.IntC();
        if (!target || (which != 0 && which != 1)) {
            r.Value = 0;
            return;
        }
        target->Copy(which == 0 ? f.curveX : f.curveY, 0);
        r.Value = (f.frameFlags & kFitCurveShown) && f.curvesValid ? 1 : 0;
    }

    // Works in two ways. With B set, the model is evaluated at the client's x values into the
    // client's array and the window's curves are not involved. With B zero, the window's own
    // curves are computed: through Recompute when the fit curve is shown, otherwise by
    // ComputeModelCurves alone.
    static void CalcSim(FitFrame& f, ClientRequest& r, int32_t) {
        if (!f.model) return;
        if (r.ArgB != 0) {
            const auto* x = r.PtrB<const Arry>();
            Arry* result = r.PtrC<Arry>();
            if (!x || !result) {
                r.Value = 0;
                return;
            }
            try {
                f.model->EvalArray(*x, *result);
                r.Value = 1;
            } catch (...) {
                // The result is emptied, so that the client cannot take a partly filled array for
                // an answer.
                result->Destroy();
                r.Value = 0;
            }
            return;
        }
        if (f.frameFlags & kFitCurveShown) {
            f.Recompute();
            r.Value = f.curvesValid ? 1 : 0;
        } else {
            r.Value = f.ComputeModelCurves(false) ? 1 : 0;
        }
    }

    static void ParCount(FitFrame& f, ClientRequest& r, int32_t) {
        r.Value = f.model ? f.model->ParamCount() : 0;
    }

    static void GetParam(FitFrame& f, ClientRequest& r, int32_t) {
        TakeEdits(f);
        // The model is used below without a test of its own, so ParamIndex has to answer a
        // negative number when there is no model.
        const int32_t i = f.ParamIndex(r.IntB());
        auto* value = r.PtrC<double>();
        if (i < 0 || !value) {
            r.Value = 0;
            return;
        }
        *value = f.model->Values()[i];
    }

    // B carries the parameter's index together with flags, and the whole word goes to ParamIndex.
    // The two keep flags make each half optional: with kParKeepFree only the value is set, with
    // kParKeepValue only the free state. Edits are taken first, since taking them afterwards could
    // overwrite the new value.
    static void SetParam(FitFrame& f, ClientRequest& r, int32_t) {
        TakeEdits(f);
        const int32_t word = r.IntB();
        const int32_t i = f.ParamIndex(word);
        if (i < 0) {
            r.Value = 0;
            return;
        }
        if (!(word & kParKeepFree) && f.model->SetFree(i, (word & kParFree) != 0))
            f.ModifiedState(1);
        // A null pointer in C leaves the value as it is, just as the flag does.
        if (!(word & kParKeepValue))
            if (const auto* value = r.PtrC<const double>()) {
                f.model->Values()[i] = *value;
                NoteModelChange(f);
            }
        // Comes after both changes, so an open dialog shows the free state and the value together.
        RefreshParameters(f);
    }

    static void ParName(FitFrame& f, ClientRequest& r, int32_t) {
        const int32_t i = f.ParamIndex(r.IntB());
        if (i < 0) {
            r.Value = 0;
            return;
        }
        r.ArgA = reinterpret_cast<intptr_t>(f.model->ParamName(i));
    }

    // B = 0 asks for the whole label, any other B for the part of one parameter. A parameter
    // without a part in the label format answers 1 with an empty text; an unknown parameter
    // answers 0, also with an empty text, so the client's string never keeps old contents.
    static void ParText(FitFrame& f, ClientRequest& r, int32_t) {
        TakeEdits(f);
        auto* text = r.PtrC<NewStr>();
        std::string out;
        r.Value = 0;
        if (f.model) {
            if (r.IntB() == 0) {
                f.model->FormatLabelStr(out, nullptr);
                r.Value = 1;
            } else if (const int32_t i = f.ParamIndex(r.IntB()); i >= 0) {
                char part[kFitLabelFormatSize] = {};
                if (f.model->FindParamLabel(i, part, int32_t(sizeof part)) > 0)
                    f.model->FormatLabelStr(out, part);
                r.Value = 1;
            }
        }
        if (text) text->Assign(out.c_str());
    }

    static void ParFormat(FitFrame& f, ClientRequest& r, int32_t) {
        if (f.model) {
            f.model->SetLabelFormat(r.PtrB<const char>() ? r.PtrB<const char>() : "");
            // While the dialog is open the label normally stays off the plot, because
            // OpenFitDialog clears it; CloseFitDialog then draws it with the new format.
            if (!f.IsFitDialogOpen()) f.ShowParamLabel();
        }
    }

    // Both pointers are optional. B holds the iteration count and whether errors are shown, C the
    // tolerance. {20, 0} runs 20 iterations without an error box; a missing or non-positive count
    // is passed on as -1, errors are shown when B is null, and the tolerance falls back to 1e-6.
    static void Iterate(FitFrame& f, ClientRequest& r, int32_t) {
        if (!f.model) return;
        TakeEdits(f);
        const auto* values = r.PtrB<const int32_t>();
        const auto* tolerance = r.PtrC<const double>();
        const int32_t n = values && values[0] > 0 ? values[0] : -1;
        const bool flag = values ? values[1] != 0 : true;
        r.Value = f.RunFit(n, flag, tolerance ? *tolerance : 1e-6);
    }

    static void ChiSquare(FitFrame& f, ClientRequest& r, int32_t) {
        // -1 marks a missing model.
        if (auto* chi = r.PtrB<double>()) *chi = f.model ? f.model->ChiSquare() : -1.0;
    }

    static void Undo(FitFrame& f, ClientRequest& r, int32_t) {
        if (!f.model) return;
        TakeEdits(f);
        r.Value = f.model->Undo();
        // Only a positive answer means that values were put back, so only then are the dialog and
        // the shown curve renewed.
        if (r.Value > 0) {
            RefreshParameters(f);
            if (f.frameFlags & kFitCurveShown) f.RequestRecompute(true);
        }
    }

    // Answers the count that was in force before. With 20 set, B = 0 is raised to 1 and the answer
    // is 20. With the dialog closed nothing is changed and the answer is 0.
    static void IterCount(FitFrame& f, ClientRequest& r, int32_t) {
        TakeEdits(f);
        r.Value = f.IsFitDialogOpen() ? f.SetIterations(std::max(1, r.IntB())) : 0;
    }

    // The key in B selects the way: 0 lets the user choose, -1 builds a model from the formula
    // text in C, and other keys look up a known function, with its size in C.
    static void SetModel(FitFrame& f, ClientRequest& r, int32_t) {
        const int32_t key = r.IntB();
        if (key == 0) {
            r.Value = f.ChooseModel(false) ? 1 : 0;
            return;
        }
        // The new model is built completely before the window takes it over, so a refused request
        // leaves the present model in place.
        std::unique_ptr<FitModel> made;
        if (key == -1) {
            made = FitModel::ConstructUser(r.PtrC<const char>() ? r.PtrC<const char>() : "");
            // A formula that does not compile still yields a model object, so its error text has
            // to be looked at: a first character other than the terminator means an error.
            if (!made || *made->Formula().compiled.ErrorText()) {
                r.Value = 0;
                return;
            }
        } else {
            // The range is tested before the cast to 16 bits. Without that, key 65537 would wrap
            // to 1 and find an unrelated function.
            const FitFunctionDesc* desc =
                key > 0 && key < 0xFFFF ? FitFunctionDesc::Find(uint16_t(key)) : nullptr;
            const int32_t size = r.IntC();
            if (!desc || (desc->IsSized() && (size < desc->sizeMin || size > desc->sizeMax))) {
                r.Value = 0;
                return;
            }
            made = FitModel::ConstructFromDesc(desc);
            // As long as InitDefaults answers true, the size is set and the defaults are tried
            // again. The size has passed the function's limits above; a size the model would not
            // accept could keep this loop running.
            while (made->InitDefaults())
                made->SetSize(size);
        }
        f.SetModel(std::move(made), true);
        r.Value = 1;
    }

    static void GetModel(FitFrame& f, ClientRequest& r, int32_t) {
        if (auto* key = r.PtrB<double>(); key && f.model) *key = f.model->Key();
    }

    // A model without a function description leaves ArgA at 0, so the client must test the pointer
    // and not only Value.
    static void ModelName(FitFrame& f, ClientRequest& r, int32_t) {
        if (f.model && f.model->Desc()) r.ArgA = reinterpret_cast<intptr_t>(f.model->Desc()->name);
    }

    static void Equation(FitFrame& f, ClientRequest& r, int32_t) {
        if (f.model) r.ArgA = reinterpret_cast<intptr_t>(ModelFormulaText(*f.model));
    }

    // Narrows the data to a section given by three numbers in B; C must be 0. The window is marked
    // as modified before the arguments are tested, so a refused request marks it too.
    static void FitSection(FitFrame& f, ClientRequest& r, int32_t) {
        const auto* v = r.PtrB<const int32_t>();
        f.ModifiedState(1);
        if (!v || r.IntC() != 0 || f.dataX.NumDims() != 1) {
            r.Value = 0;
            return;
        }
        // x and y get the same section by the same call, which keeps the points paired. v[3]
        // selects between SubRangeN and SetRangeN.
        for (Arry* a : {&f.dataX, &f.dataY}) {
            if (v[3] != 0)
                a->SubRangeN(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), 0);
            else
                a->SetRangeN(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), 0);
        }
        f.SetSection(nullptr);
        f.RefreshData();
        r.Value = 1;
    }

    // With B = 0 this is only a question, answered 1 when the data is narrowed to a section. Any
    // other B restores the full view of both arrays.
    static void FitFullRange(FitFrame& f, ClientRequest& r, int32_t) {
        f.ModifiedState(1);
        if (r.IntC() >= 1 || f.dataX.NumDims() != 1) {
            r.Value = 0;
            return;
        }
        if (r.IntB() == 0) {
            r.Value = f.dataX.IsSubRange(0) ? 1 : 0;
            return;
        }
        f.dataX.FullView();
        // Both arrays must be widened together, or x and y would differ in length.
        f.dataY.FullView();
        f.SetSection(nullptr);
        f.RefreshData();
        r.Value = 1;
    }
    // SETAXIS and SETAXISTEXT on the window's plot.
    static void Axis(FitFrame& f, ClientRequest& r, int32_t code) {
        r.Value = f.plotWindow ? AxisRequestOnWindow(*f.plotWindow, code, r, false) : 0;
    }
};

namespace {

// The handler gets the code as well, because r.Value no longer holds it when the handler runs and
// some handlers serve two codes.
struct FitRequestRow {
    int32_t code;
    void (*handler)(FitFrame& frame, ClientRequest& r, int32_t code);
};

// Plots from the fit are not served here: their code has no row and answers 0.
constexpr FitRequestRow kFitRequestRows[] = {
    {kWinReqSetDirty, FitRequests::SetDirty},
    {kWinReqIsDirty, FitRequests::IsDirty},
    {kWinReqGetComment, FitRequests::GetComment},
    {kWinReqSetComment, FitRequests::SetComment},
    {kWinReqOpen, FitRequests::Open},
    {kWinReqOpenText, FitRequests::OpenText},
    {kWinReqSave, FitRequests::Save},
    {kWinReqSaveAs, FitRequests::Save},
    {kWinReqCopy, FitRequests::Copy},
    {kWinReqPaste, FitRequests::Paste},
    {kWinReqSetView, FitRequests::SetView},
    {kWinReqGetFileName, FitRequests::GetFileName},
    {kWinReqSetFileName, FitRequests::SetFileName},
    {kWinReqSetDataLink, FitRequests::SetDataLink},
    {kWinReqSetData, FitRequests::SetData},
    {kWinReqGetData, FitRequests::GetData},
    {kWinReqWeights, FitRequests::Weights},
    {kWinReqWeightMode, FitRequests::WeightMode},
    {kWinReqSimAbscissae, FitRequests::SimAbscissae},
    {kWinReqSimOff, FitRequests::SimOff},
    {kWinReqSimDefault, FitRequests::SimOff},
    {kWinReqSimPoints, FitRequests::SimPoints},
    {kWinReqSimRange, FitRequests::SimRange},
    {kWinReqGetSim, FitRequests::GetSim},
    {kWinReqCalcSim, FitRequests::CalcSim},
    {kWinReqParCount, FitRequests::ParCount},
    {kWinReqGetParam, FitRequests::GetParam},
    {kWinReqSetParam, FitRequests::SetParam},
    {kWinReqParName, FitRequests::ParName},
    {kWinReqParText, FitRequests::ParText},
    {kWinReqParFormat, FitRequests::ParFormat},
    {kWinReqIterate, FitRequests::Iterate},
    {kWinReqChiSquare, FitRequests::ChiSquare},
    {kWinReqUndo, FitRequests::Undo},
    {kWinReqIterCount, FitRequests::IterCount},
    {kWinReqSetModel, FitRequests::SetModel},
    {kWinReqGetModel, FitRequests::GetModel},
    {kWinReqModelName, FitRequests::ModelName},
    {kWinReqEquation, FitRequests::Equation},
    {kWinReqFitSection, FitRequests::FitSection},
    {kWinReqFitFullRange, FitRequests::FitFullRange},
    {kWinReqAxis, FitRequests::Axis},
    {kWinReqAxisTitle, FitRequests::Axis},
};

} // namespace

// Value carries the request in and the answer out, so the code is saved before the preset
// overwrites it. The first row with that code handles the request; a code without a row answers 0.
void FitFrame::ExecuteRequest(ClientRequest& r) {
    const int32_t code = r.Value;
    r.Value = model ? 1 : 0;
    r.ArgA = 0;
    for (const FitRequestRow& row : kFitRequestRows)
        if (row.code == code) return row.handler(*this, r, code);
    r.Value = 0;
}

// Creation is handled here because there is no window yet to address. Other requests go to the
// window whose id is in A. Either way the request counts as done, and a failure shows only in
// Value.
intptr_t RouteFitRequest(Velquo& client, ClientRequest& r) {
    if (r.Value == kWinReqCreate) {
        const int32_t first = r.IntB();
        // C = 1 only turns a number into a window id, without testing that the window exists: B =
        // 3 answers kFitIdBase + 3. C = 0 creates a window from the file named in B, and C = 2 one
        // without a file. The answer is the new window's id, or 0 if none was made.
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
    // The cast gives null both for an unknown id and for a window of another kind. Both ends of
    // the id range are allowed.
    if (!frame || frame->WindowId() < kFitIdBase || frame->WindowId() > kFitIdLast) {
        r.Value = 0;
        r.ArgA = 0;
        return shell::kRequestDone;
    }
    frame->ExecuteRequest(r);
    return shell::kRequestDone;
}
