// The error bars and vectors dialog and its launcher in the plot window.
#include "plotdlg/error_bars_dialog.h"

#include "plotdlg/axis_groups_dialog.h"
#include "plotdlg/curve_dialog.h"
#include "plotdlg/diagram_lists.h"
#include "plotdlg/extra_data_dialog.h"

#include "core/arrays/arry.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "platform/qt/qtext.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_edits.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"
#include "uikit/dialogs/menu_button.h"
#include "uikit/dialogs/message_boxes.h"

#include <QTabBar>

#include <cstdio>

namespace {

// Edits how error bars or vectors of a diagram's curves are drawn, one extra data field at a time.
// curve_, shownKind_ and the accepted tab together name the field whose values the controls hold.
// A switch of curve, kind or tab first writes the controls back with StoreField, is undone if that
// fails, and then loads the new field. The array commands work on that same field, and FollowArray
// brings the controls back in line after an array was fetched or moved out.
enum : int {
    kCurveBox = 2471,
    kValueLabel = 2474,
    kValue = 2475,
    kCrossBars = 2478,
    kTabs = 2479,
    kFetch = 2480,
    kArrayMenu = 2481,
    kDeleteArray = 2482,
    kMoveOut = 2483,
    kCopyArray = 2484,
    kKindGroup = 2485,
    kModeGroup = 2489,
};

// Number of mode buttons, and the bound LoadField checks a stored mode against.
constexpr int32_t kModeCount = 5;
constexpr char kAxisLetters[] = "XYZ";

} // namespace

// Error bars get two tabs per axis, minus before plus, so the tab index equals the field index:
// three axes give six tabs, and "+ Y" is tab 3. Vectors get one tab per axis. The kind
// kShowNothing has the error bar tabs too.
std::vector<std::string> ExtraFieldTabs(int32_t kind, int32_t dims) {
    std::vector<std::string> tabs;
    char text[32];
    for (int32_t axis = 0; axis < dims && axis < 3; ++axis) {
        if (kind == kShowVectors) {
            std::snprintf(text, sizeof text, "%c-Komponente", kAxisLetters[axis]);
            tabs.emplace_back(text);
        } else {
            std::snprintf(text, sizeof text, "- %c", kAxisLetters[axis]);
            tabs.emplace_back(text);
            text[0] = '+';
            tabs.emplace_back(text);
        }
    }
    return tabs;
}

// The axis survives a change of kind but the sign does not: "+ Y" (3) becomes the Y component (3 /
// 2 = 1), and going back gives 1 * 2 = 2, "- Y".
int32_t CarriedTab(int32_t tab, int32_t fromKind, int32_t toKind) {
    if (tab < 0) return 0;
    const bool fromVectors = fromKind == kShowVectors, toVectors = toKind == kShowVectors;
    if (!fromVectors && toVectors) return tab / 2;
    if (fromVectors && !toVectors) return tab * 2;
    return tab;
}

// FieldTabs ------------------------------------------------------------------------------

FieldTabs::FieldTabs(win::Window* parent, int id) : Control(parent, id, win::ControlKind::Custom) {}

QWidget* FieldTabs::MakeWidget(QWidget* parentWidget) {
    auto* bar = new QTabBar(parentWidget);
    QObject::connect(bar, &QTabBar::currentChanged, bar, [this, bar](int index) {
        // quiet_ marks changes the class makes itself, which must not reach the dialog as a user's
        // choice.
        if (quiet_ || !IsCreated()) return;
        // The bar has already switched when the signal arrives, but shown_ still holds the old
        // tab. The handler can therefore store the controls into the old field, and a refusal has
        // an index to return to.
        if (onChange && !onChange(shown_, index)) {
            quiet_ = true;
            bar->setCurrentIndex(shown_);
            quiet_ = false;
            return;
        }
        shown_ = index;
    });
    return bar;
}

void FieldTabs::SetTabs(const std::vector<std::string>& texts, int32_t selected) {
    auto* bar = qobject_cast<QTabBar*>(Widget());
    if (!bar) return;
    // Removing and adding tabs changes the current index and would otherwise call onChange for
    // tabs that are being rebuilt.
    quiet_ = true;
    while (bar->count() > 0)
        bar->removeTab(0);
    for (const std::string& text : texts)
        bar->addTab(win::ToQString(text));
    // An index past the end falls back to the last tab; with no texts it becomes -1, as does
    // shown_.
    if (selected >= bar->count()) selected = bar->count() - 1;
    bar->setCurrentIndex(selected);
    shown_ = bar->currentIndex();
    quiet_ = false;
}

// Returns the last accepted tab, which differs from the bar's own index while onChange is running.
int32_t FieldTabs::Selected() const {
    return shown_;
}

// FehlerbDialog --------------------------------------------------------------------------

// The field menu's commands come from a popup menu: they need entries of their own.
VQ_DEFINE_RESPONSE_TABLE(FehlerbDialog, DiagramDialog,
                         win::OnCommand<&FehlerbDialog::DeleteArray>(kDeleteArray),
                         win::OnCommand<&FehlerbDialog::MoveArrayOut>(kMoveOut),
                         win::OnCommand<&FehlerbDialog::CopyArray>(kCopyArray));

FehlerbDialog::FehlerbDialog(win::Window* parent, Diagram* diagram, const char* title)
    : DiagramDialog(parent,
                    HDialogDef{kErrorBarsDialogHelp, kErrorBarsDialogTemplate, nullptr, nullptr},
                    diagram),
      title_(title ? title : ""), box_(new CrvBox(this, kCurveBox, diagram, 0)),
      kind_(new RadioGroup(this, kKindGroup, 3, 1)), tabs_(new FieldTabs(this, kTabs)),
      mode_(new RadioGroup(this, kModeGroup, kModeCount, 1)), value_(new DblEdit(this, kValue)),
      crossBars_(new S16Edit(this, kCrossBars, nullptr, 0, 32767)),
      arrayMenu_(new MenuButton(this, kArrayMenu)) {
    // A negative old tab means there is no field to store. Loading is posted, not called, because
    // shown_ moves to the new tab only after this handler returns; a direct LoadField would read
    // the old field.
    tabs_->onChange = [this](int32_t from, int32_t) {
        if (from >= 0 && !StoreField()) return false;
        Post(win::WM_COMMAND, kTabs, 0);
        return true;
    };
    SetQuickSelectList(box_, true);
}

void FehlerbDialog::SetupWindow() {
    DiagramDialog::SetupWindow();
    if (!title_.empty()) SetWindowText(title_);
    LoadValues();
}

// Also 2 when no curve is set.
int32_t FehlerbDialog::Dims() const {
    return curve_ && curve_->dataKind >= 3 ? 3 : 2;
}

void FehlerbDialog::LoadValues() {
    if (!diagram_) return;
    // This value belongs to the diagram, not to the curve, so LoadCurve leaves it alone.
    crossBars_->SetValue(SettingsOf(*diagram_).symbolScale);
    box_->Refill(diagram_, curveIndex_ < 0 ? 0 : curveIndex_);
    LoadCurve();
}

void FehlerbDialog::LoadCurve() {
    curveIndex_ = box_->GetCurValue();
    curve_ = diagram_ ? CurvesOf(*diagram_).CurveAt(curveIndex_) : nullptr;
    // -1 says that no field is shown yet. KindChanged then skips its store, which would otherwise
    // write the previous curve's values into the new one.
    shownKind_ = -1;
    if (!curve_) return;
    const int32_t kind = curve_->extraKind;
    // StoreField keeps "nothing" as -1; any kind other than 0 or 1 selects that button.
    kind_->Select(kind == 0 || kind == 1 ? kind : kShowNothing, false);
    KindChanged();
}

void FehlerbDialog::KindChanged() {
    if (!curve_) return;
    const int32_t kind = kind_->GetSelection();
    // shownKind_ is still the old kind here, so FieldIndex in StoreField finds the field on
    // display, although the radio group has already moved on.
    if (shownKind_ >= 0 && tabs_->Selected() >= 0 && !StoreField()) {
        kind_->Select(shownKind_, false);
        return;
    }
    const int32_t tab = shownKind_ < 0 ? 0 : CarriedTab(tabs_->Selected(), shownKind_, kind);
    tabs_->SetTabs(ExtraFieldTabs(kind, Dims()), tab);
    // Must be set before LoadField, which gets its field through FieldIndex and so depends on the
    // new kind.
    shownKind_ = kind;
    LoadField();
}

// Vectors live in the plus fields: tabs 0, 1 and 2 give 1, 3 and 5. A missing tab counts as tab 0.
int32_t FehlerbDialog::FieldIndex() const {
    const int32_t tab = tabs_->Selected() < 0 ? 0 : tabs_->Selected();
    return shownKind_ == kShowVectors ? tab * 2 + 1 : tab;
}

void FehlerbDialog::LoadField() {
    if (!curve_) return;
    const ExtraSlot& slot = curve_->ExtraField(FieldIndex());
    value_->SetValue(slot.constant);
    int32_t mode = slot.mode >= 0 && slot.mode < kModeCount ? slot.mode : 0;
    // Vectors have no opposite side, so that mode is shown as none and its button is disabled
    // below.
    if (shownKind_ == kShowVectors && mode == kExtraOtherSide) mode = kExtraNone;
    mode_->Select(mode, false);
    previousMode_ = mode;
    // The array mode can be chosen only while the field has an array.
    mode_->EnableButton(kExtraArray, slot.array != nullptr);
    EnableDlgItem(this, kArrayMenu, slot.array != nullptr);
    mode_->EnableButton(kExtraOtherSide, shownKind_ != kShowVectors);
    UpdateValueField(mode);
}

// The same number is a value or, in array mode, a scale. Enabling it matters beyond looks, since
// StoreField commits the edit only while it is enabled. The range test relies on the order of the
// mode constants.
void FehlerbDialog::UpdateValueField(int32_t mode) {
    EnableDlgItem(this, kValue, mode >= kExtraAbsolute && mode <= kExtraArray);
    SetDlgItemText(kValueLabel, mode == kExtraArray ? "&Skalierung" : "&Wert:");
}

void FehlerbDialog::ModeChanged() {
    const int32_t mode = mode_->GetSelection();
    const bool valued = previousMode_ >= kExtraAbsolute && previousMode_ <= kExtraArray;
    const bool stays = mode >= kExtraAbsolute && mode <= kExtraArray;
    // Typed text has to be committed before the edit is disabled, as StoreField would skip it
    // afterwards. Text that is not accepted puts the old mode back.
    if (valued && !stays && !value_->Commit()) {
        mode_->Select(previousMode_, false);
        return;
    }
    previousMode_ = mode;
    UpdateValueField(mode);
}

bool FehlerbDialog::StoreField() {
    if (!curve_) return true;
    if (value_->IsWindowEnabled() && !value_->Commit()) return false;
    Diagram& d = *diagram_;
    // Called before the first write, as in StoreCrossBars and DeleteArray.
    BackupIfNone(d);
    const int32_t kind = kind_->GetSelection();
    // The button for nothing (2), or no selection, is stored as -1.
    curve_->extraKind = int16_t(kind >= 0 && kind < 2 ? kind : -1);
    ExtraSlot& slot = curve_->ExtraField(FieldIndex());
    // No selection gives -1, which is stored as mode 0.
    slot.mode = int16_t(std::max(mode_->GetSelection(), 0));
    slot.constant = value_->Current();
    MarkLayoutDirty(d);
    ReportDiagramChange(d, 0);
    return true;
}

bool FehlerbDialog::StoreCrossBars() {
    if (!crossBars_->Commit()) return false;
    BackupIfNone(*diagram_);
    SettingsOf(*diagram_).symbolScale = crossBars_->Current();
    ReportDiagramChange(*diagram_, 0);
    return true;
}

bool FehlerbDialog::StoreValues() {
    if (!diagram_) return true;
    // The field goes first, so it is already stored when the cross bar value is refused.
    // kChangeErrorBars is reported once both have succeeded.
    if (!StoreField() || !StoreCrossBars()) return false;
    ReportDiagramChange(*diagram_, kChangeErrorBars);
    return true;
}

void FehlerbDialog::CurveChosen() {
    const int32_t chosen = box_->GetCurValue();
    // CurveChosen can run for either of two box notifications; once LoadCurve has taken the new
    // index, a repeat ends here.
    if (chosen == curveIndex_) return;
    // The old curve is shown again while its values are stored, so a refusal leaves box and
    // controls in agreement. The choice is then restored, because LoadCurve takes its index from
    // the box.
    box_->SelectValue(curveIndex_);
    if (!StoreField() || !StoreCrossBars()) return;
    box_->SelectValue(chosen);
    LoadCurve();
}

// Brings the mode in line with whether the field now has an array: a new array selects array mode,
// a lost one falls back to none. Only controls change here; the slot gets the mode at the next
// StoreField.
void FehlerbDialog::FollowArray() {
    if (!curve_) return;
    const bool has = curve_->ExtraField(FieldIndex()).array != nullptr;
    mode_->EnableButton(kExtraArray, has);
    EnableDlgItem(this, kArrayMenu, has);
    const int32_t mode = mode_->GetSelection();
    if (mode == kExtraArray && !has) mode_->Select(kExtraNone, false);
    if (mode != kExtraArray && has) mode_->Select(kExtraArray, false);
    previousMode_ = mode_->GetSelection();
    UpdateValueField(previousMode_);
}

void FehlerbDialog::FetchArray() {
    if (!curve_) return;
    ExtraDataRequest request{FieldIndex(), curveIndex_, kExtraCheckOnClose | kExtraSetArrayMode};
    RunExtraDataDialog(this, diagram_, &request, "Vektor- und Fehler-Datenfelder verwalten",
                       NestedModeWord(*this));
    FollowArray();
}

void FehlerbDialog::DeleteArray() {
    if (!curve_) return;
    ExtraSlot& slot = curve_->ExtraField(FieldIndex());
    if (!slot.array) return;
    BackupIfNone(*diagram_);
    // The selection leaves array mode before that button is disabled.
    if (mode_->GetSelection() == kExtraArray) mode_->Select(kExtraNone, false);
    mode_->EnableButton(kExtraArray, false);
    mode_->EnableButton(kExtraOtherSide, false);
    EnableDlgItem(this, kArrayMenu, false);
    // The slot owns its array. The pointer is cleared right after the delete because LoadField and
    // FollowArray take non-null as a usable array.
    delete slot.array;
    slot.array = nullptr;
    previousMode_ = mode_->GetSelection();
    UpdateValueField(previousMode_);
    ReportDiagramChange(*diagram_, 0);
}

void FehlerbDialog::CopyArray() {
    if (!curve_) return;
    const Arry* array = curve_->ExtraField(FieldIndex()).array;
    if (!array) return;
    XtdClipbdFile clip;
    const char* error = clip.WriteArray(*array, 0, 0);
    // The copy to the clipboard runs only if writing the array succeeded, so the message shows the
    // first error.
    if (!error) error = clip.CopyToClipboard(GetHandle(), nullptr, kClipArray);
    if (error) ErrorBoxTitled(this, error, "Fehler beim Kopieren der Daten!");
}

void FehlerbDialog::MoveArrayOut() {
    // The controls are adjusted only when the array was really moved.
    if (curve_ && MoveExtraArrayOut(this, *diagram_, *curve_, FieldIndex(), "Fehlerdaten %s"))
        FollowArray();
}

bool FehlerbDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    switch (int(id)) {
    case kCurveBox:
        // Other notifications of the box go on to the base class.
        if (notifyCode != win::CBN_SELCHANGE && notifyCode != win::CBN_SELENDOK) break;
        CurveChosen();
        return true;
    case kKindGroup:
        KindChanged();
        return true;
    case kModeGroup:
        ModeChanged();
        return true;
    case kTabs:
        // The command posted by onChange carries no control handle, which tells it apart from
        // messages of the tab control itself.
        if (control == win::HWND::Null) LoadField();
        return true;
    case kFetch:
        if (notifyCode == win::BN_CLICKED) FetchArray();
        return true;
    default:
        break;
    }
    return DiagramDialog::EvCommand(id, control, notifyCode);
}

int32_t EditErrorBars(PlotWindow& window) {
    return RunDiagramDialog(window, "Fehlerbalken - ", [&](Diagram& d, const char* title) {
        FehlerbDialog dialog(&window, &d, title);
        return dialog.RunModal();
    });
}
