// The extra data fields dialog, the move of an extra field into a data set, and
// the launcher in the plot window.
#include "plotdlg/extra_data_dialog.h"

#include "plotdlg/axis_groups_dialog.h"
#include "plotdlg/curve_dialog.h"
#include "plotdlg/diagram_lists.h"

#include "core/arrays/arry.h"
#include "core/datasets/dptr_set.h"
#include "core/strings/new_str.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_edits.h"
#include "plotwin/plot_curves.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/hedit.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"
#include "uikit/dialogs/client_messages.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <cstdio>
#include <memory>

namespace {

// The radio buttons inside kFieldGroup follow the group's id: LoadCurve addresses button i as
// kFieldGroup + 1 + i, so the six fields occupy 2573 to 2578 and those ids must stay free for
// them.
enum : int {
    kCurveBox = 2571,
    kFieldGroup = 2572,
    kSetNumber = 2580,
    kSetField = 2581,
    kCopyFromSet = 2586,
    kReferenceSet = 2587,
    kPaste = 2588,
    kClipField = 2589,
    kDeleteField = 2593,
    kCopyField = 2594,
    kMoveOut = 2595,
    kContent = 2596,
    kOnlyFitting = 2597,
    kSetText = 2598,
    kClipText = 2599,
};

// kStateSet and kStateClip record that the last read of the data set or the clipboard ended
// without a message. kStateBusy is set while ReadSource runs and blocks a nested call.
enum : uint32_t { kStateSet = 1, kStateClip = 2, kStateBusy = 4 };

constexpr int32_t kCountQuery = -3;
constexpr const char* kTransferFailed = "Datentransfer nicht möglich!";

// Asks the client for the number of data sets by sending the count query in Number and reading the
// answer from Value. A refused request and a negative answer both give 0, which SetupWindow treats
// as having no data set to offer.
int32_t DataSetCount(win::Window* window) {
    ClientRequest r;
    ClearTransferRequest(r);
    r.Number = kCountQuery;
    return SendToClient(window, kCrTransferOut, &r) == kRequestDone ? std::max(r.Value, 0) : 0;
}

// The curve's array along an axis, in displayed directions.
const Arry* CurveAxisArray(const Curve& curve, int32_t axis) {
    // An empty array counts as no array, so callers need only one null test before they compare
    // shapes.
    const Arry* a = curve.DataArray(axis);
    return a && a->Count() > 0 ? a : nullptr;
}

} // namespace

// Fields come in pairs per axis, the even one minus and the odd one plus. Field 0 gives "&1.
// Datenfeld { - X}" and field 3 gives "&4. Datenfeld {+ Y}", since 3 / 2 is 1. The precision
// argument prints one blank before the minus and none before the plus.
std::string ExtraFieldButtonText(int32_t field, bool filled) {
    char text[64];
    const bool plus = field % 2 == 1;
    std::snprintf(text, sizeof text, "&%d. Datenfeld {%.*s%c %c}", field + 1, plus ? 0 : 1, " ",
                  plus ? '+' : '-', "XYZ"[field / 2 % 3]);
    std::string out = text;
    if (filled) out += " <...>";
    return out;
}

// Builds the text piece by piece: a shared array of 10 by 20 values reads "Referenz auf 2D
// Datenfeld [10] [20]". A null pointer is allowed and gives "(leer)".
std::string ExtraArrayDescription(const Arry* array) {
    if (!array) return "(leer)";
    std::string out = array->IsShared() ? "Referenz auf " : "";
    char text[48];
    std::snprintf(text, sizeof text, "%dD Datenfeld", array->NumDims());
    out += text;
    for (int32_t i = 0; i < array->NumDims(); ++i) {
        std::snprintf(text, sizeof text, " [%d]", array->DimSize(i));
        out += text;
    }
    return out;
}

bool ExtraArrayFits(const Curve& curve, int32_t axis, const Arry& candidate) {
    const Arry* own = CurveAxisArray(curve, axis);
    if (!own || candidate.SameShape(*own)) return true;
    // X and Y may be given per grid point instead of per row or column. If X holds 10 values and Z
    // is 10 by 20, a 10 by 20 candidate differs from X but still fits through Z.
    if (axis < 2 && curve.dataKind >= 3)
        if (const Arry* z = CurveAxisArray(curve, 2)) return candidate.SameShape(*z);
    return false;
}

// Moves the array of the curve's field into a data set the client lets the
// user choose; with the reference option the field then shares that data set's
// array. False when nothing was moved.
bool MoveExtraArrayOut(win::Window* window, Diagram& diagram, Curve& curve, int32_t field,
                       const char* nameFormat) {
    // The field number is in displayed directions, while the curve stores its arrays by slot.
    // ExtraField takes the displayed number, ExtraSlotAt and the setters take the slot, so the
    // number must be converted first.
    const int32_t slot = curve.SwappedSlot(field);
    Arry* array = curve.ExtraSlotAt(slot).array;
    if (!array) return false;
    const int32_t chosen = ChooseDataField(window, 7 | 0x100, 0);
    if (chosen < 0) return false;
    // The low byte of the answer picks the data set component, and bit 0x100 reports the reference
    // option. An answer of 0x102 therefore puts the array into ArgC and later makes the field
    // share the stored array.
    const int32_t target = chosen & 0xFF;
    char name[160];
    std::snprintf(name, sizeof name, nameFormat, curve.name);
    ClientRequest r;
    ClearTransferRequest(r);
    // Number goes out as -2 and is read again after the call: a value still below -1 counts as a
    // failed transfer, -1 as nothing moved without a message, and 0 or more as success.
    r.Number = -2;
    intptr_t* argSlots[3] = {&r.ArgA, &r.ArgB, &r.ArgC};
    *argSlots[target] = reinterpret_cast<intptr_t>(array);
    // The request points into the local buffer, so the name is valid only until this function
    // returns.
    r.Text = name;
    const int64_t answer = SendToClient(window, kCrTransferIn, &r);
    if (answer != kRequestDone || r.Number < -1) {
        ErrorBox(window, kTransferFailed);
        return false;
    }
    if (r.Number == -1) return false;
    if (chosen & 0x100) {
        // The slot that carried the array out is read back as the stored array. If it still holds
        // the field's own pointer there is nothing to share, and the curve stays as it is.
        if (auto* stored = reinterpret_cast<const Arry*>(*argSlots[target]);
            stored && stored != array) {
            // The backup comes before the field is replaced, so that it holds the diagram with the
            // old array.
            BackupIfNone(diagram);
            auto view = std::make_unique<Arry>();
            view->Copy(*stored, kArryShare);
            // release() gives up the view here, and the curve's slot holds the pointer from now
            // on.
            curve.SetExtraArrayRaw(slot, view.release());
            ReportDiagramChange(diagram, 0);
        }
    }
    return true;
}

// ExtraDataDialog ------------------------------------------------------------------------

ExtraDataDialog::ExtraDataDialog(win::Window* parent, Diagram* diagram, ExtraDataRequest* request,
                                 const char* title)
    : DiagramDialog(parent,
                    HDialogDef{kExtraDataDialogHelp, kExtraDataDialogTemplate, nullptr, nullptr},
                    diagram),
      title_(title ? title : ""), request_(request), box_(new CrvBox(this, kCurveBox, diagram, 0)),
      fields_(new RadioGroup(this, kFieldGroup, 6, 1)), setNumber_(new U32Edit(this, kSetNumber)),
      setField_(new RadioGroup(this, kSetField, 3, 1)),
      clipField_(new RadioGroup(this, kClipField, 3, 1)),
      onlyFitting_(new Check16(this, kOnlyFitting)) {}

// With no button selected the result is field 0, so callers can always use it as an index and
// derive the axis as Field() / 2.
int32_t ExtraDataDialog::Field() const {
    return std::max(fields_->GetSelection(), 0);
}

// Prepares the controls in the order the last step needs: LoadCurve reads both sources and filters
// them by the selected field, the set number and the fitting option, so all of these must have
// their values first.
void ExtraDataDialog::SetupWindow() {
    DiagramDialog::SetupWindow();
    if (!title_.empty()) SetWindowText(title_);
    state_ = 0;
    int32_t curve = 0;
    // A negative request encodes a preselection: -1 gives curve 0 and -3 gives curve 2. Only a
    // request of 0 or more locks the curve box below.
    if (request_) curve = request_->curve < 0 ? -1 - request_->curve : request_->curve;
    box_->Refill(diagram_, curve);
    if (request_ && request_->curve >= 0) box_->EnableWindow(false);
    const bool choose = request_ && (request_->flags & kExtraChooseSource);
    ShowDlgItem(this, win::IDCANCEL, choose);
    if (choose) SetDlgItemText(win::IDOK, "Als &Quelle auswählen");
    setField_->Select(0, false);
    clipField_->Select(0, false);
    onlyFitting_->SetCheck(1);
    setCount_ = DataSetCount(this);
    if (setCount_ > 0) {
        // The user counts data sets from 1, the client from 0. ReadSource and Assign subtract the
        // 1 again.
        setNumber_->SetRange(1, uint32_t(setCount_));
        setNumber_->SetValue(1);
    } else {
        setNumber_->SetValue(0);
        setNumber_->EnableWindow(false);
    }
    curve_ = diagram_ ? CurvesOf(*diagram_).CurveAt(box_->GetCurValue()) : nullptr;
    const int32_t e = request_ ? request_->field : -1;
    if (e >= 0) {
        // A requested field of 0 or more is fixed, so only its own button stays enabled.
        for (int32_t i = 0; i < 6; ++i)
            fields_->EnableButton(i, i == e);
        fields_->Select(e, false);
    } else {
        // A negative field only preselects, coded like the curve: -1 gives field 0 and -4 gives
        // field 3. Without a request the first field is selected.
        fields_->Select(request_ ? -1 - e : 0, false);
    }
    LoadCurve();
}

// Takes the curve from the box again, marks which of its fields hold data and passes on to
// LoadField. Assign, DeleteField and a completed move also come through here, so the button texts
// and the content line follow each change. Without a diagram curve_ becomes null and all fields
// show as empty.
void ExtraDataDialog::LoadCurve() {
    curve_ = diagram_ ? CurvesOf(*diagram_).CurveAt(box_->GetCurValue()) : nullptr;
    for (int32_t i = 0; i < 6; ++i) {
        const bool filled = curve_ && curve_->ExtraField(i).array;
        SetDlgItemText(kFieldGroup + 1 + i, ExtraFieldButtonText(i, filled).c_str());
    }
    LoadField();
}

// Both sources are read again because the selected field decides the axis, and with it which
// arrays pass the shape test in Fitting.
void ExtraDataDialog::LoadField() {
    const Arry* array = curve_ ? curve_->ExtraField(Field()).array : nullptr;
    SetDlgItemText(kContent, ExtraArrayDescription(array).c_str());
    for (int id : {kCopyField, kDeleteField, kMoveOut})
        EnableDlgItem(this, id, array != nullptr);
    ReadSource(1, true);
    ReadSource(2, true);
}

// Returns one bit per component that can be used: with the first and third usable the mask is 5.
// Missing and empty arrays never set a bit. The shape is tested only when the option is on and a
// curve is selected.
uint32_t ExtraDataDialog::Fitting(const Arry* const candidates[3], bool onlyFitting) const {
    uint32_t mask = 0;
    // Two neighbouring fields share an axis: fields 4 and 5 both give axis 2.
    const int32_t axis = Field() / 2;
    for (int32_t i = 0; i < 3; ++i) {
        const Arry* c = candidates[i];
        if (!c || c->Count() == 0) continue;
        if (onlyFitting && curve_ && !ExtraArrayFits(*curve_, axis, *c)) continue;
        mask |= 1u << i;
    }
    return mask;
}

// Fetches up to three candidate arrays from the chosen source, lets Fitting reduce them to a mask
// and sets buttons, text and state bits from it. On failure the candidates stay null, so the mask
// is 0 and the controls for that source are disabled without a separate path. Returns true if the
// source could be read, even when none of its arrays fits.
bool ExtraDataDialog::ReadSource(int32_t source, bool quiet) {
    if (state_ & kStateBusy) return false;
    state_ |= kStateBusy;
    // The success bit is dropped before reading, so a failed read cannot leave the mark of an
    // earlier one.
    state_ &= ~(source == 1 ? kStateSet : kStateClip);
    const Arry* candidates[3] = {nullptr, nullptr, nullptr};
    std::string description, message;
    // Declared outside the branch because the candidates are taken from its slots and are still
    // used by Fitting further down.
    d3DPtrSet clip;
    if (source == 1) {
        if (setCount_ > 0 && setNumber_->IsValid(true)) {
            ClientRequest r;
            ClearTransferRequest(r);
            r.Number = int32_t(setNumber_->ParseValue()) - 1;
            // Two refusals are possible: an answer other than kRequestDone, or a negative Number
            // written into the request.
            if (SendToClient(this, kCrTransferOut, &r) == kRequestDone && r.Number >= 0) {
                candidates[0] = r.PtrA<const Arry>();
                candidates[1] = r.PtrB<const Arry>();
                candidates[2] = r.PtrC<const Arry>();
                description = r.Text ? r.Text : "";
            } else {
                message = kTransferFailed;
            }
        } else {
            message = "Kein Datensatz gewählt!";
        }
    } else {
        NewStr name;
        int32_t kind = 1;
        if (const char* error = ChooseDataSource(this, &clip, &name, &kind, nullptr)) {
            message = error;
        } else {
            for (int32_t i = 0; i < 3; ++i)
                candidates[i] = clip.Slot(i);
            description = name.Text();
        }
    }
    const uint32_t mask = Fitting(candidates, onlyFitting_->IsChecked());
    RadioGroup* group = source == 1 ? setField_ : clipField_;
    for (int32_t i = 0; i < 3; ++i)
        group->EnableButton(i, (mask >> i) & 1);
    if (source == 1) {
        setMask_ = mask;
        EnableDlgItem(this, kCopyFromSet, mask != 0);
        EnableDlgItem(this, kReferenceSet, mask != 0);
        SetDlgItemText(kSetText, description.c_str());
    } else {
        clipMask_ = mask;
        EnableDlgItem(this, kPaste, mask != 0);
        SetDlgItemText(kClipText, description.c_str());
    }
    // Only trouble with the data set is ever shown here. A clipboard without usable data just
    // disables pasting, whatever quiet says.
    if (!message.empty() && source == 1 && !quiet)
        ErrorBoxTitled(this, message.c_str(), "Fehler bei der Datenauswahl:");
    if (message.empty()) state_ |= source == 1 ? kStateSet : kStateClip;
    state_ &= ~kStateBusy;
    return message.empty();
}

// Puts the chosen component of a source into the selected field. Everything that can fail, the
// reading, the choice and the shape, is checked before the backup, so a refused assignment leaves
// the diagram unchanged.
void ExtraDataDialog::Assign(int32_t how) {
    if (!curve_) return;
    const int32_t source = how == 2 ? 2 : 1;
    // The source is read once more: the data may have changed since.
    const Arry* candidates[3] = {nullptr, nullptr, nullptr};
    d3DPtrSet clip;
    std::string message;
    if (source == 1) {
        ClientRequest r;
        ClearTransferRequest(r);
        // An invalid number becomes -1, which stops the condition below before the client is
        // asked.
        r.Number = setNumber_->IsValid(true) ? int32_t(setNumber_->ParseValue()) - 1 : -1;
        if (r.Number >= 0 && SendToClient(this, kCrTransferOut, &r) == kRequestDone &&
            r.Number >= 0) {
            candidates[0] = r.PtrA<const Arry>();
            candidates[1] = r.PtrB<const Arry>();
            candidates[2] = r.PtrC<const Arry>();
        } else {
            message = kTransferFailed;
        }
    } else {
        NewStr name;
        int32_t kind = 1;
        // ChooseDataSource returns null on success and otherwise the text of the error, which also
        // keeps the loop below from reading the slots.
        if (const char* error = ChooseDataSource(this, &clip, &name, &kind, nullptr))
            message = error;
        for (int32_t i = 0; i < 3 && message.empty(); ++i)
            candidates[i] = clip.Slot(i);
    }
    if (!message.empty()) {
        ErrorBoxTitled(this, message.c_str(), "Fehler bei der Datenauswahl:");
        return;
    }
    const int32_t chosen = (source == 1 ? setField_ : clipField_)->GetSelection();
    const uint32_t mask = Fitting(candidates, onlyFitting_->IsChecked());
    // The enabled buttons reflect the earlier read. The mask is computed anew from the arrays just
    // fetched, so a component that has since vanished or changed shape is refused here.
    if (chosen < 0 || !((mask >> chosen) & 1)) {
        ErrorBox(this, "Die Form der Daten passt nicht zu dieser Kurve!");
        return;
    }
    BackupIfNone(*diagram_);
    const bool arrayMode = request_ && (request_->flags & kExtraSetArrayMode);
    const int32_t slot = curve_->SwappedSlot(Field());
    auto array = std::make_unique<Arry>();
    // Only how 1 shares the data set's array. Copying and pasting build an array of doubles; for
    // pasting the source belongs to the local clip, which ends with this method.
    if (how == 1)
        array->Copy(*candidates[chosen], kArryShare);
    else
        array->CopyConstruct(*candidates[chosen], kArryDouble, 0);
    // The curve receives the array through release(). The flag from the request tells it whether
    // the field also switches its mode.
    curve_->SetExtraArray(slot, array.release(), arrayMode);
    LoadCurve();
    ReportDiagramChange(*diagram_, 0);
}

void ExtraDataDialog::DeleteField() {
    if (!curve_) return;
    const int32_t slot = curve_->SwappedSlot(Field());
    // An empty field returns early, so deleting nothing makes no backup and reports no change.
    if (!curve_->ExtraSlotAt(slot).array) return;
    BackupIfNone(*diagram_);
    curve_->SetExtraArrayRaw(slot, nullptr);
    LoadCurve();
    ReportDiagramChange(*diagram_, 0);
}

void ExtraDataDialog::CopyField() {
    const Arry* array = curve_ ? curve_->ExtraField(Field()).array : nullptr;
    if (!array) return;
    XtdClipbdFile clip;
    const char* error = clip.WriteArray(*array, 0, 0);
    // The clipboard is touched only if writing the array succeeded, and error holds the first
    // failure of the two steps.
    if (!error) error = clip.CopyToClipboard(GetHandle(), nullptr, kClipArray);
    if (error) ErrorBoxTitled(this, error, "Fehler beim Kopieren der Daten!");
    // The clipboard has new content now, so the paste buttons and their description are brought up
    // to date, also after an error.
    ReadSource(2, true);
}

// Assignments and deletions have already changed the curve when this runs. What remains is to
// check the set number, to put the closing questions and to hand the chosen field back through the
// request.
bool ExtraDataDialog::StoreValues() {
    // A typed set number that is no number is named and keeps the dialog open
    // rather than being passed over.
    if (setNumber_->IsCreated() && setNumber_->IsWindowEnabled() && setNumber_->IsModified() &&
        !setNumber_->IsValid(false)) {
        setNumber_->SetFocus();
        return false;
    }
    if (request_) {
        const Arry* array = curve_ ? curve_->ExtraField(Field()).array : nullptr;
        const char* question = nullptr;
        // The shape is questioned only if the caller set kExtraCheckOnClose, but an empty field is
        // questioned for each request. Without a request neither question is asked.
        if (array && (request_->flags & kExtraCheckOnClose) && curve_ &&
            !ExtraArrayFits(*curve_, Field() / 2, *array))
            question = "Die gewählten Daten passen nicht zu den Kurvendaten!\n(Achtung: Ggf. "
                       "Achsenrichtung beachten.)\nAuswahl trotzdem abschließen?";
        else if (!array)
            question = "Der gewählte Datenspeicher enthält (noch) keine Daten! Auswahl trotzdem "
                       "abschließen?";
        // Any answer but yes keeps the dialog open and leaves the caller's request unwritten.
        if (question && TitledMessageBox(this, question, "Datenauswahl",
                                         win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
            return false;
        request_->field = Field();
    }
    if (diagram_) ReportDiagramChange(*diagram_, kChangeErrorBars);
    return true;
}

bool ExtraDataDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    const bool clicked = notifyCode == win::BN_CLICKED;
    switch (int(id)) {
    case kCurveBox:
        if (notifyCode != win::CBN_SELCHANGE && notifyCode != win::CBN_SELENDOK) break;
        LoadCurve();
        return true;
    case kFieldGroup:
        LoadField();
        return true;
    case kSetNumber:
        // Typed changes come as the kit's change code or the plain one.
        if (notifyCode != win::EN_CHANGE && notifyCode != kEditChangeCode) break;
        // This runs while the user types, so the read is quiet: an incomplete number disables the
        // copy buttons instead of raising a message box. The focus then returns to the number for
        // further typing.
        ReadSource(1, true);
        setNumber_->SetFocus();
        return true;
    case kOnlyFitting:
        if (!clicked) break;
        // The option changes the filter for both sources, so both masks are computed again.
        ReadSource(1, true);
        ReadSource(2, true);
        return true;
    case kCopyFromSet:
    case kReferenceSet:
    case kPaste:
        if (clicked) Assign(int(id) == kCopyFromSet ? 0 : int(id) == kReferenceSet ? 1 : 2);
        return true;
    case kDeleteField:
        if (clicked) DeleteField();
        return true;
    case kCopyField:
        if (clicked) CopyField();
        return true;
    case kMoveOut:
        if (clicked && curve_ && diagram_ &&
            MoveExtraArrayOut(this, *diagram_, *curve_, Field(), "Extra-/Fehlerdaten %s")) {
            LoadCurve();
            setCount_ = DataSetCount(this);
            if (setCount_ > 0) {
                // SetupWindow disables the number when there are no data sets. A move may have
                // created the first one, so the field is enabled and its range follows the new
                // count.
                setNumber_->EnableWindow(true);
                setNumber_->SetRange(1, uint32_t(setCount_));
            }
        }
        return true;
    default:
        break;
    }
    return DiagramDialog::EvCommand(id, control, notifyCode);
}

// Launchers -------------------------------------------------------------------------------

int32_t RunExtraDataDialog(win::Window* owner, Diagram* diagram, ExtraDataRequest* request,
                           const char* title, uint32_t modeWord) {
    ExtraDataDialog dialog(owner, diagram, request, title);
    return dialog.RunModalEx(int(modeWord));
}

// Runs without a request, so the curve box and all six fields stay free to choose and closing asks
// no question about the data.
int32_t ManageExtraData(PlotWindow& window) {
    return RunDiagramDialog(window, "Vektor-, Fehler- und Zusatzdatenfelder verwalten - ",
                            [&](Diagram& d, const char* title) {
                                ExtraDataDialog dialog(&window, &d, nullptr, title);
                                return dialog.RunModal();
                            });
}
