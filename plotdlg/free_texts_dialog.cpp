// The free texts dialog and its launcher in the plot window.
#include "plotdlg/free_texts_dialog.h"

#include "plotdlg/curve_switch.h"
#include "plotdlg/diagram_lists.h"

#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_edits.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"

#include <algorithm>

namespace {

enum : int {
    kColour = 2441,
    kCurveColour = 2443,
    // The ids named kFirst are bases: text k (0 to 2) uses base + k in every row of controls. The
    // chained row has only two boxes, 2459 and 2460, because the first text has no text before it.
    kCurves = 2444,
    kFirstY = 2453,
    kFirstRelative = 2456,
    kFirstChained = 2459,
    kFirstText = 2462,
    kFirstX = 2980,
    kQuickLabel = 1136,
};
constexpr double kLimit = 10000;

} // namespace

// Creates three rows of controls with k as the common index. The requested text is limited to the
// existing ones: 5 becomes 2, and any negative value becomes -1 for no focus.
TexteDialog::TexteDialog(win::Window* parent, Diagram* diagram, int32_t curve, int32_t text,
                         const char* title)
    : DiagramDialog(parent, HDialogDef{kFreeTextsHelp, kFreeTextsTemplate, nullptr, nullptr},
                    diagram),
      windowTitle_(title ? title : ""), wanted_(curve), focus_(text < 0 ? -1 : std::min(text, 2)) {
    list_ = new CrvList(this, kCurves, diagram, curve);
    for (int k = 0; k < 3; ++k) {
        texts_[k] = new TxtEdit(this, kFirstText + k, kCurveTextSize);
        x_[k] = new DblEdit(this, kFirstX + k);
        x_[k]->SetRange(-kLimit, kLimit);
        y_[k] = new DblEdit(this, kFirstY + k);
        y_[k]->SetRange(-kLimit, kLimit);
        relative_[k] = new Check16(this, kFirstRelative + k);
    }
    for (int k = 0; k < 2; ++k)
        chained_[k] = new Check16(this, kFirstChained + k);
    colour_ = new ColorPickControl(this, kColour, 0, 0);
    curveColour_ = new Check16(this, kCurveColour);
    SetQuickSelectList(list_, true);
}

void TexteDialog::SetupWindow() {
    DiagramDialog::SetupWindow();
    if (!windowTitle_.empty()) SetWindowText(windowTitle_);
    LoadValues();
}

void TexteDialog::LoadValues() {
    if (!diagram_) return;
    // After the first load shown_ is set, so a reload stays on the curve being edited instead of
    // jumping back to the one the caller wanted.
    list_->Refill(diagram_, shown_ >= 0 ? shown_ : wanted_);
    SetQuickSelectLabel(this, kQuickLabel);
    colour_->SetColour(uint32_t(SettingsOf(*diagram_).textColor));
    curveColour_->SetCheck(SettingsOf(*diagram_).textColorAuto);
    LoadCurve();
}

// Fills the rows from the curve selected in the list. Without a selection the controls and shown_
// keep their old state.
void TexteDialog::LoadCurve() {
    Curve* c = list_->SelectedCurve();
    if (!c) return;
    // shown_ names the curve whose values are in the controls. StoreValues writes to this curve
    // and not to the list's selection, which has already moved on when the user picks another one.
    shown_ = list_->GetCurValue();
    for (int k = 0; k < 3; ++k) {
        texts_[k]->Bind(c->texts[k].text, kCurveTextSize);
        x_[k]->SetValue(c->texts[k].x);
        y_[k]->SetValue(c->texts[k].y);
        // The low flag bits are stored inverted: a set bit k means text k is not relative, so the
        // box shows the opposite of the bit.
        relative_[k]->SetCheck(!(c->textFlags & (1u << k)));
    }
    // Chaining uses bit 8 + k: 0x200 for the second text and 0x400 for the third. The box index is
    // one lower than the text index.
    for (int k = 1; k < 3; ++k)
        chained_[k - 1]->SetCheck((c->textFlags & (1u << (8 + k))) != 0);
    if (focus_ >= 0) {
        // The focus is requested by a posted message, so it is handled after the current one.
        // Clearing focus_ limits it to the first curve loaded.
        Post(WM_FOCUSREQUEST, win::WPARAM(kFirstText + focus_), 0);
        focus_ = -1;
    }
}

bool TexteDialog::StoreValues() {
    Curve* c = diagram_ && shown_ >= 0 ? CurvesOf(*diagram_).CurveAt(shown_) : nullptr;
    if (!c) return true;
    // All six positions are committed before the backup and the first write, so one bad number
    // leaves the curve untouched and returns false.
    for (int k = 0; k < 3; ++k)
        if (!x_[k]->Commit() || !y_[k]->Commit()) return false;
    BackupIfNone(*diagram_);
    // Works on a copy of the flags and changes only the five bits that belong to the boxes. From
    // 0, with only the second text not relative and the third chained, the result is 0x402.
    uint16_t flags = c->textFlags;
    for (int k = 0; k < 3; ++k) {
        c->texts[k].x = x_[k]->Current();
        c->texts[k].y = y_[k]->Current();
        texts_[k]->Store();
        const uint16_t own = uint16_t(1u << k);
        flags = relative_[k]->IsChecked() ? uint16_t(flags & ~own) : uint16_t(flags | own);
    }
    for (int k = 1; k < 3; ++k) {
        const uint16_t chain = uint16_t(1u << (8 + k));
        flags = chained_[k - 1]->IsChecked() ? uint16_t(flags | chain) : uint16_t(flags & ~chain);
    }
    c->textFlags = flags;
    MarkLayoutDirty(*diagram_);
    return true;
}

bool TexteDialog::CanClose() {
    if (!diagram_ || shown_ < 0) return true;
    // The texts go first: if they are refused, the dialog stays open and the colour settings,
    // which belong to the whole diagram, are not written. For an existing curve the backup has
    // then also been made before the colours change.
    if (!StoreValues()) return false;
    SettingsOf(*diagram_).textColor = int32_t(colour_->Colour());
    SettingsOf(*diagram_).textColorAuto = int16_t(curveColour_->GetState());
    ReportDiagramChange(*diagram_, kChangeFreeTexts);
    return true;
}

void TexteDialog::CurveChosen() {
    // The old curve is stored through the callback, and the new one is loaded only if the switch
    // succeeds. Loading first would overwrite the edits still in the controls.
    if (SwitchListedCurve(*list_, shown_, [this] { return StoreValues(); })) LoadCurve();
}

bool TexteDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    if (int(id) == kCurves && notifyCode == win::LBN_SELCHANGE) {
        CurveChosen();
        return true;
    }
    // A picked colour is meant for the texts: they no longer take the curve's.
    if (int(id) == kColour && notifyCode == kColorChanged) curveColour_->SetCheck(0);
    // The colour message is not consumed above: after clearing the box it still reaches the base
    // class.
    return DiagramDialog::EvCommand(id, control, notifyCode);
}

int32_t EditTexts(PlotWindow& window, int32_t curve, int32_t text) {
    return RunDiagramDialog(window, "Freie Texte - ", [&](Diagram& d, const char* title) {
        TexteDialog dialog(&window, &d, curve, text, title);
        return dialog.RunModal();
    });
}
