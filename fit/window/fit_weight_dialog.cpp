// The weights dialog of the fit window.
#include "fit/window/fit_weight_dialog.h"

#include "fit/window/fit_frame.h"
#include "fit/window/fit_window_register.h"
#include "cmdlang/cmd_eval.h"
#include "cmdlang/data_set_access.h"
#include "core/datasets/dptr_set.h"
#include "core/datasets/dset.h"
#include "core/errors/any_error.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/radio_group.h"
#include "uikit/grid/grid.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/grid/dbl_grid.h"

#include <algorithm>
#include <cstring>
#include <cmath>

namespace {

// The column of weights: Tab stores the cell and goes on to the dialog's next
// control (the arrow keys and Enter move between the weights).
class WeightGrid : public DblGrid {
public:
    using DblGrid::DblGrid;

protected:
    // Passes true as the first argument whatever the caller gave; shift and count go through
    // unchanged.
    bool KeyTab(bool, bool shift, int32_t count) override {
        return DblGrid::KeyTab(true, shift, count);
    }
};

constexpr const char* kShapeMismatch = "Die Form der Daten passt nicht zu den Fit-Daten!";
constexpr const char* kQuestionCaption = "Fitgewichte übernehmen:";
constexpr const char* kShapeChanged =
    "Die Form der Fitdaten wurde geändert und passt nicht mehr zu den Gewichten!\n"
    "                    Trotzdem beenden? (Die Gewichte gehen dabei verloren!)";
constexpr const char* kDataChanged = "Die Fitdaten oder -einstellungen wurden geändert: Die "
                                     "(neuen) Gewichte trotzdem übernehmen?)";
constexpr const char* kSectionChanged = "Der Ausschnitt der Fitdaten wurde geändert!\nSollen die "
                                        "Gewichte auf den neuen Ausschnitt übertragen werden?)";

// Compares which section two arrays show, not their values: each of the three numbers GetDimRange
// reports must agree in every dimension. Arrays of equal length can therefore still differ, and
// two arrays without dimensions count as equal.
bool SameRange(const Arry& a, const Arry& b) {
    if (a.NumDims() != b.NumDims()) return false;
    for (int32_t d = 0; d < a.NumDims(); ++d) {
        uint32_t s1 = 0, c1 = 0, t1 = 0, s2 = 0, c2 = 0, t2 = 0;
        a.GetDimRange(d, &s1, &c1, &t1);
        b.GetDimRange(d, &s2, &c2, &t2);
        if (s1 != s2 || c1 != c2 || t1 != t2) return false;
    }
    return true;
}

} // namespace

// The four commands change only the dialog's working copy; the window receives weights through
// Store alone.
VQ_DEFINE_RESPONSE_TABLE(FitWeightDialog, HDialog,
                         win::OnCommand<&FitWeightDialog::CmFill>(IDC_FITWEIGHT_FILL),
                         win::OnCommand<&FitWeightDialog::CmFromDataSet>(IDC_FITWEIGHT_DATASET),
                         win::OnCommand<&FitWeightDialog::CmFromClipboard>(IDC_FITWEIGHT_CLIPBOARD),
                         win::OnCommand<&FitWeightDialog::CmCompute>(IDC_FITWEIGHT_COMPUTE));

// Builds a working copy with one weight per data point, so that Cancel can drop the edits. The
// window's weights are taken over if they still follow the data, otherwise each weight starts at
// 1.
FitWeightDialog::FitWeightDialog(FitFrame* frame)
    : HDialog(frame, FitwinDialog({kFitWeightHelp, kFitWeightTemplate, nullptr, nullptr})),
      frame_(frame) {
    const Arry& y = frame->dataY;
    const int32_t n = y.NumDims() > 0 ? y.Count() : 0;
    working_.Construct1D(kArryDouble, n);
    const bool fits = frame->WeightsFollowData();
    for (int32_t i = 0; i < n; ++i)
        working_.At1D<double>(i) = fits ? frame->weights.Value1D(i) : 1.0;
    // Shares the storage of the individual weights instead of copying it. Store later uses this to
    // tell whether the window still holds the same weights and section.
    if (fits && std::abs(frame->weightMode) == 3) saved_.Copy(frame->weights, kArryShare);
    // The sign of the mode is dropped and the value capped at 3, the choice for individual
    // weights: -1 gives 1 and -3 gives 3.
    scheme_ = int16_t(std::min(std::abs(int32_t(frame->weightMode)), 3));
    group_ = new RadioGroup(this, IDC_FITWEIGHT_GROUP, 4, 1, &scheme_);
    // Filling belongs to schemes 0 to 2, hence the inverted tie to choice 3; the data set,
    // clipboard and formula controls below belong to choice 3 itself.
    group_->AddDependentId(IDC_FITWEIGHT_FILL, 3, kDepById | kDepInverted);
    formula_ = new TxtEdit(this, IDC_FITWEIGHT_FORMULA, &Formula());
    for (int id : {IDC_FITWEIGHT_DATASET, IDC_FITWEIGHT_CLIPBOARD, IDC_FITWEIGHT_COMPUTE,
                   IDC_FITWEIGHT_FORMULA})
        group_->AddDependentId(id, 3, kDepById);
    // The grid gets the address of the first weight, so working_ must keep its storage while the
    // dialog lives, and later changes are made element by element. Without data there is no first
    // element and grid_ stays null.
    if (n > 0) {
        grid_ = new WeightGrid(this, IDC_FITWEIGHT_GRID, &working_.At1D<double>(0), 1, n, false,
                               nullptr, " Gw. %1d ");
        // The one column of weights takes the grid's width: the values show whole.
        grid_->SetFlag(kGridFillWidth, true);
    }
}

void FitWeightDialog::SetupWindow() {
    HDialog::SetupWindow();
    if (grid_) grid_->SetDigits(6);
    group_->Select(scheme_, false);
}

// Fills the working weights by the chosen scheme: 1, 1/|y| or exp(-|y|). For y = -4 the second
// gives 0.25; y = 0 gets 100 there instead of a division by zero. Store passes on only the number
// of such a scheme, so the filled values reach the window only if choice 3 is selected afterwards.
void FitWeightDialog::CmFill() {
    const int scheme = group_->GetSelection();
    if (scheme < 0 || scheme > 2) return;
    const Arry& y = frame_->dataY;
    // Bounded by both lengths, because the window's data may no longer have the length the dialog
    // started with.
    for (int32_t i = 0, n = working_.Count(); i < n && i < y.Count(); ++i) {
        const double a = std::fabs(y.Value1D(i));
        working_.At1D<double>(i) = scheme == 0   ? 1.0
                                   : scheme == 1 ? (a == 0 ? 100.0 : 1.0 / a)
                                                 : std::exp(-a);
    }
    ShowWorking();
}

bool FitWeightDialog::Ask(const char* question) {
    return TitledMessageBox(this, question, kQuestionCaption,
                            win::MB_OKCANCEL | win::MB_ICONEXCLAMATION) == win::IDOK;
}

// For schemes 0 to 2 only the number is handed over. Individual weights are first checked against
// the present data, with at most one question; refusing it returns false before anything is
// stored.
bool FitWeightDialog::Store() {
    const int scheme = group_->GetSelection();
    if (scheme >= 0 && scheme <= 2) {
        frame_->SetWeightMode(scheme);
    } else {
        // A cell still being edited must be accepted by the grid before the working weights are
        // used.
        if (grid_ && !grid_->CanCloseTable()) return false;
        const Arry& y = frame_->dataY;
        // With 100 weights and data now 80 points long, the user is asked whether to finish
        // without the weights. Agreeing skips SetWeights below but still stores the formula.
        if (y.NumDims() != 1 || working_.Count() != y.Count()) {
            if (!Ask(kShapeChanged)) return false;
        } else if (saved_.NumDims() > 0) {
            // saved_ was made by sharing, so if it is no longer shared, the window has replaced
            // its weights since the dialog opened. If it is still shared, only a different section
            // needs a question.
            if (!saved_.IsShared()) {
                if (!Ask(kDataChanged)) return false;
            } else if (!SameRange(saved_, y)) {
                if (!Ask(kSectionChanged)) return false;
            }
        }
        // Tested again because the shape question may have been answered with OK although the
        // lengths differ.
        if (y.NumDims() == 1 && working_.Count() == y.Count()) frame_->SetWeights(working_);
    }
    formula_->Store();
    frame_->NoteModelChange();
    return true;
}

bool FitWeightDialog::CanClose() {
    return Store();
}

// The result can be ignored, as the dialog stays open either way.
void FitWeightDialog::Apply() {
    Store();
}

// Copies a field of the chosen source into the working weights. A null error means success; an
// empty one ends the command without a message.
void FitWeightDialog::TakeFrom(int32_t kind) {
    d3DPtrSet data;
    int32_t k = kind;
    const char* error = ChooseDataSource(this, &data, nullptr, &k, nullptr);
    if (error) {
        if (*error) ErrorBox(this, error);
        return;
    }
    // The fields of the weights' length are the candidates.
    uint32_t mask = 0;
    // Sets one bit for each usable slot: if slots 0 and 2 are one-dimensional and of the right
    // length, the mask is 5.
    for (int32_t i = 0; i < 3; ++i) {
        const Arry* a = data.Slot(i);
        if (a && a->NumDims() == 1 && a->Count() == working_.Count()) mask |= 1u << i;
    }
    if (mask == 0) {
        ErrorBox(this, kShapeMismatch);
        return;
    }
    // A negative result means that no field was chosen; otherwise the low byte is the slot number.
    const int32_t field = ChooseDataField(this, mask, 1);
    if (field < 0) return;
    const Arry& source = *data.Slot(field & 0xFF);
    // Values are written into the existing storage, since the grid holds its address.
    for (int32_t i = 0, n = working_.Count(); i < n; ++i)
        working_.At1D<double>(i) = source.Value1D(i);
    ShowWorking();
}

// To be called after every change of working_ made outside the grid; with no data there is no grid
// to update.
void FitWeightDialog::ShowWorking() {
    if (!grid_) return;
    // The editor keeps the text it was loaded with until it is told: without
    // this the weight it shows would be the old one.
    grid_->LoadEditor();
    grid_->Invalidate(true);
}

// The static text outlives the dialog. The constructor gives its address to the formula edit, so a
// stored formula appears again in the next dialog.
NewStr& FitWeightDialog::Formula() {
    static NewStr text;
    return text;
}

// Evaluates the formula on copies and writes to working_ only at the end. A syntax error, a wrong
// length or an exception therefore leaves the weights as they were.
void FitWeightDialog::CmCompute() {
    // Brings the typed text into Formula() before it is read from there.
    formula_->Store();
    const char* text = Formula().Text();
    if (!*text) return;
    // Copies of the fit data and the weights, so that the formula changes nothing
    // of the window's.
    d2DSet set;
    set.X.CopyConstruct(frame_->dataX, kArryDouble, 0);
    set.Y.CopyConstruct(frame_->dataY, kArryDouble, 0);
    set.Z.CopyConstruct(working_, kArryDouble, 0);
    set.noZ = 0;
    d2DSet* const sets[1] = {&set};
    // The order matches X, Y and Z of the set, so FW stands for the current working weights.
    static const char* const kNames[3] = {"FX", "FY", "FW"};
    DataSetAccess access;
    access.Init();
    access.SetArrays(1, sets, 3, kNames);
    try {
        Arry result;
        if (const char* error =
                EvalScalarExpression(text, &access, &result, int32_t(std::strlen(text)))) {
            ErrorBox(this, error);
            return;
        }
        const int32_t n = working_.Count();
        // A single value is spread over all weights: a result of 0.5 sets each to 0.5. A result
        // without dimensions counts as 0. An array must have exactly one value per weight.
        if (result.NumDims() == 0 || result.Count() == 1) {
            const double v = result.NumDims() == 0 ? 0.0 : result.Value1D(0);
            for (int32_t i = 0; i < n; ++i)
                set.Z.At1D<double>(i) = v;
        } else if (result.Count() == n) {
            for (int32_t i = 0; i < n; ++i)
                set.Z.At1D<double>(i) = result.Value1D(i);
        } else {
            ErrorBox(this, kShapeMismatch);
            return;
        }
        for (int32_t i = 0; i < n; ++i)
            working_.At1D<double>(i) = set.Z.Value1D(i);
    } catch (const AnyError& e) {
        ErrorBox(this, e.Message());
        return;
    }
    ShowWorking();
}
