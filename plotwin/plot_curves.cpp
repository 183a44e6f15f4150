// The curve commands of the plot window: styles of all curves, the curve
// template and its rules, deleting, ordering and swapping curves, curve data
// exchanged with the client's data sets and with other curves, and the curve
// data editors.
#include "plotwin/plot_curves.h"
#include "core/strings/str_printf.h"
#include "plotwin/marked_curve.h"

#include "plotwin/plot_elements.h"
#include "plotwin/plot_window.h"

#include "core/arrays/arry.h"
#include "core/datasets/color_table.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "core/strings/new_str.h"
#include "platform/qt/app.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram.h"
#include "uikit/controls/color_picker.h"
#include "uikit/controls/drag_list.h"
#include "uikit/dialogs/drag_list_dialog.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/client_messages.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/grid/grid_dialog.h"

#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/sheet_split.h"
#include "datafiles/excelio/sheet_import.h"
#include "datafiles/dialogs/text_import.h"
#include "datafiles/unknown_file.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "plot/model/plot_records.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Element types of a marked curve and of a legend entry.
constexpr int32_t kMarkCurve = 32;
// The value 1056 is 1024 + 32, so it includes the kMarkCurve bit. CancelMarkIn gets it after
// curves were deleted or reordered, because a mark holds a curve index and that index may then
// belong to another curve.
constexpr int32_t kCurveMarks = 1056;
// Both masks test the form flags in ClientRequest::Number. kDataWithZ (0x600) is a subset of
// kDataUsable (0x700), so an answer with 0x100 alone passes as usable but is taken without a Z
// array.
constexpr int32_t kDataUsable = 0x700;
constexpr int32_t kDataWithZ = 0x600;
// The answer that tells a request was dealt with. SendToClient is compared with it here, and
// EvCurveEditor returns it to the curve data editors, even when the request itself failed and the
// reason is in the status field.
constexpr int32_t kRequestHandled = 1000;
// The list mode of ChooseCurves that offers only curves referring to data sets.
constexpr int32_t kReferencedCurves = 2;
constexpr int32_t kWithTemplate = 1;
constexpr int32_t kCurveOrderHelp = 4580;
constexpr int32_t kColourPickerHelp = 5011;
// F1 where a workbook's field is split into curves: the part on workbooks.
constexpr int32_t kWorkbookFieldHelp = 7761;
constexpr int32_t kNoColourString = 1250, kOtherColourString = 1256;
constexpr const char* kTransferFailed = "Datentransfer nicht möglich!";

// The curves of a diagram by their display names; mode 1 adds the curve
// template, mode 2 lists only the curves that refer to a data set.
class CurveListBox : public IdxListBox {
public:
    CurveListBox(win::Window* parent, int id, const Diagram& diagram, int32_t preset, int32_t mode)
        : IdxListBox(parent, id, 0, preset), diagram_(diagram), mode_(mode) {}
    // Returns 1 for an inserted curve, 0 for one that mode 2 leaves out and -1 for a value that
    // has no entry. In mode 1 a diagram with three curves and a template has the values 0 to 2 for
    // the curves and 3 for the template.
    int AddEntry(int value) override {
        std::string text;
        const uint32_t style = mode_ == kWithTemplate ? uint32_t(kCdnTemplate) : 0u;
        if (!CurveDisplayName(text, diagram_, value, style)) return -1;
        const Curve* c = diagram_.CurveAt(value);
        if (mode_ == kReferencedCurves && c && !(c->data && c->data->dataSetNumber >= 0)) return 0;
        InsertString(text.c_str(), -1);
        return 1;
    }

private:
    const Diagram& diagram_;
    int32_t mode_;
};

// Makes the list box for a ListSelDialog. Only a reference to the diagram is kept and passed on to
// the box, so the diagram must outlive the dialog; the callers therefore keep generator and dialog
// as locals beside it.
class CurveListGenerator : public ListGenerator {
public:
    CurveListGenerator(const Diagram& diagram, int32_t preset, int32_t mode = 0)
        : diagram_(diagram), preset_(preset), mode_(mode) {}
    IdxListBox* Create(win::Window* dialog, int id) override {
        return new CurveListBox(dialog, id, diagram_, preset_, mode_);
    }

private:
    const Diagram& diagram_;
    int32_t preset_;
    int32_t mode_;
};

// The order of the curves as the drag list changes it: each move is applied to
// the diagram when the list is applied, in the order the moves were made.
class CurveSort : public DragListData {
public:
    CurveSort(Diagram& diagram) : diagram_(diagram) {}
    void Fill(HDragList* list) override {
        std::string text;
        for (int32_t i = 0; i < diagram_.curveCount; ++i) {
            CurveDisplayName(text, diagram_, i, 0);
            list->AddWithData(text.c_str(), 0);
        }
    }
    // Replays the logged moves. Each step's indices refer to the order left by the steps before
    // it, so the steps must not be sorted or merged. The curve is unlinked before it is inserted,
    // so the target position counts in the list without it. Steps with a negative target are
    // skipped.
    bool Apply(HDragList*) override {
        for (const dragresult& step : Log()) {
            if (step.to < 0) continue;
            if (Curve* c = diagram_.UnlinkCurve(step.from)) diagram_.InsertCurve(c, step.to);
            ++moves;
        }
        // The log is emptied so that a second call does not repeat the moves: CmOrderCurves calls
        // Apply once more after OK, whether or not the list was applied while the dialog was open.
        ClearLog();
        return false;
    }
    // Steps applied so far, summed over all calls of Apply. CmOrderCurves decides by this count,
    // not by the dialog's result, whether the diagram has changed.
    int32_t moves = 0;

private:
    Diagram& diagram_;
};

// The dialog "Neue Kurve erzeugen": a curve to copy, the kind of the new curve
// and whether a copy shares its data; the choices are kept program-wide.
constexpr int kNewCurveTemplate = 2660;
constexpr int32_t kNewCurveHelp = 4540;
constexpr int IDC_NEWCURVE_LIST = 2662;
// The three ids must stay consecutive, because the offset from the first one is stored as
// newCurveType: 0 for 2-D, 1 for 3-D, 2 for a copy.
constexpr int IDC_NEWCURVE_2D = 2664; // .. 2666: 2-D, 3-D, copy
constexpr int IDC_NEWCURVE_REFERENCE = 2667;

class NewCurveDialog : public HDialog {
public:
    NewCurveDialog(win::Window* parent, const Diagram& diagram)
        : HDialog(parent, HDialogDef{kNewCurveHelp, kNewCurveTemplate, nullptr, nullptr}),
          diagram_(diagram), list_(new CurveListBox(this, IDC_NEWCURVE_LIST, diagram, 0, 0)) {}
    // Index of the curve to copy, filled in by CanClose and therefore valid only after the dialog
    // was closed with OK.
    int32_t chosenCurve = -1;

protected:
    void SetupWindow() override {
        HDialog::SetupWindow();
        CurveCommandSettings& s = CurveSettings();
        const bool curves = diagram_.curveCount > 0;
        const int32_t byDiagram = diagram_.diagramType == kDiagram2D ? 0 : 1;
        // Of the remembered kinds only "copy" is kept, and only while there is a curve to copy.
        // Otherwise the diagram decides: if the last choice was 3-D (1) and the dialog now opens
        // for a 2-D diagram, the preset is 0.
        if (!curves || s.newCurveType != 2) s.newCurveType = byDiagram;
        list_->Fill(0, 0);
        for (int i = 0; i < 3; ++i)
            CheckDlgButton(IDC_NEWCURVE_2D + i,
                           i == s.newCurveType ? win::BST_CHECKED : win::BST_UNCHECKED);
        EnableDlgItem(this, IDC_NEWCURVE_2D + 2, curves);
        CheckDlgButton(IDC_NEWCURVE_REFERENCE,
                       s.referenceOnly ? win::BST_CHECKED : win::BST_UNCHECKED);
    }
    // Writes the choices to the program-wide settings, from where CmNewCurve reads the kind and
    // the reference flag after the dialog. If no button is checked, the kind set in SetupWindow
    // stays.
    bool CanClose() override {
        CurveCommandSettings& s = CurveSettings();
        for (int i = 0; i < 3; ++i)
            if (IsDlgButtonChecked(IDC_NEWCURVE_2D + i) == win::BST_CHECKED) s.newCurveType = i;
        s.referenceOnly = IsDlgButtonChecked(IDC_NEWCURVE_REFERENCE) == win::BST_CHECKED;
        chosenCurve = list_->GetCurValue();
        return HDialog::CanClose();
    }

private:
    const Diagram& diagram_;
    CurveListBox* list_;
};

// A symbol code by a style command: 6788 on, 6789 off, 6791 filled, 6792 open.
int32_t SymbolFor(uint32_t id, int32_t s) {
    // The sign of a symbol code tells whether the symbol is shown, and the amount which one it is,
    // so switching off and on again brings back the same symbol. Codes 1 to 10 have their filled
    // partners at 11 to 20.
    switch (id) {
    case CM_CURVES_SYMBOLON:
        // A hidden symbol -7 becomes 7 again, a curve that never had one (0) gets symbol 14, and a
        // visible one stays as it is.
        return s < 0 ? -s : (s == 0 ? 14 : s);
    case CM_CURVES_SYMBOLON + 1:
        // Taking the amount first makes the command repeatable: 7 and -7 both give -7, and 0 stays
        // 0.
        return -std::abs(s);
    case CM_CURVES_SYMBOLON + 3:
        // Code 3 becomes 13 here, and the opposite command below turns 13 back into 3. Codes
        // outside the range, hidden negative ones among them, pass unchanged.
        return s >= 1 && s <= 10 ? s + 10 : s;
    case CM_CURVES_SYMBOLON + 4:
        return s >= 11 && s <= 20 ? s - 10 : s;
    default:
        return s;
    }
}

// The cast is unchecked, so nothing but a GridDialog may be stored in Curve::editor. EditCurveData
// sets the pointer; CloseCurveEditors and the release request in EvCurveEditor reset it.
GridDialog* EditorOf(const Curve& curve) {
    return static_cast<GridDialog*>(curve.editor);
}

// Steps a curve's style as the template rules (`templateRules`) say: the
// next colour with its darker fill from the device's palette, symbol, pattern,
// pattern density and line width, each for its bit.
void StepStyleByRules(Curve& c, int32_t rules, const OutputDevice& palette) {
    // The rules are independent bits: 5, for example, steps the colour (1) and the pattern (4) and
    // leaves symbol, density and line width alone. With 0 the style stays the same.
    if (rules & 1) {
        // The colour index must be stepped first, since the fill in the next line is derived from
        // the palette colour of the new index.
        c.NextColor(1);
        c.SetRGBColor(2, int32_t(ScaleColor(uint32_t(palette.PaletteColor(c.colorIndex)), 0.625)));
    }
    if (rules & 2) c.NextSymbol(false);
    if (rules & 4) c.NextPatternCode();
    if (rules & 8) c.NextPatternDensity();
    if (rules & 16) c.NextLineWidth();
}

// Fits the axes of a diagram whose curve data were replaced to the data, so that
// they are in view; a scaling error is shown.
void FitAxesToData(win::Window* owner, Diagram& d) {
    // An error is shown but not passed on, so the callers go on and report the change of the
    // diagram even when scaling failed.
    if (const char* error = d.AutoScaleAll(true)) ErrorBoxHelp(owner, error, 0);
}

} // namespace

// Builds the text from up to three parts. Index 2 with data set number 4 and the name "abc" gives
// "Kurve 3 (DS 5): abc" for style 0 and "3: abc" with kCdnBareNumber. Both numbers are stored from
// 0 and shown from 1. Returns false with an empty text when the index has no entry.
bool CurveDisplayName(std::string& out, const Diagram& diagram, int32_t index, uint32_t style) {
    out.clear();
    if (style & kCdnLeadComma) out = ", ";
    const Curve* curve = index >= 0 ? diagram.CurveAt(index) : nullptr;
    if (curve) {
        const bool named = curve->name[0] != 0 && !(style & kCdnNoName);
        const int32_t number = index + 1;
        // The bare number is used only together with a name; an unnamed curve still gets "Kurve
        // 3", so that the entry does not consist of a lone digit.
        if ((style & kCdnBareNumber) && named)
            out += std::to_string(number);
        else
            out += StrPrintf(style & kCdnNumberFirst ? "%d. Kurve" : "Kurve %d", number);
        const int32_t set = curve->data ? curve->data->dataSetNumber : -1;
        if (!(style & (kCdnNoDataSet | kCdnBareNumber)) && set >= 0)
            out += StrPrintf(" (DS %d)", set + 1);
        if (named) {
            out += ": ";
            out += curve->name;
        }
    } else if ((style & kCdnTemplate) && index == diagram.curveCount && diagram.curveTemplate) {
        // The template is not in the curve list, so it is addressed by the index one past the last
        // curve. LoadTemplateFromFile relies on the same rule when it interprets the user's
        // choice.
        out += "Kurvenvorlage";
    } else {
        // Drops a leading comma that may already have been written, so a caller that appends the
        // result adds nothing for a missing curve.
        out.clear();
        return false;
    }
    if (style & kCdnTrailColon) out += ": ";
    return true;
}

// One instance shared by all plot windows, which lives until the program ends. This matters
// because the border colour picker is given a pointer to borderColour and stays around after the
// command that created it.
CurveCommandSettings& CurveSettings() {
    static CurveCommandSettings settings;
    return settings;
}

// Choosing curves ------------------------------------------------------------------

Curve* PlotWindow::ChooseCurve(int32_t& index, const char* prompt, const char* title) {
    Diagram* d = Current();
    if (!d || d->curveCount <= 0) return nullptr;
    // The index serves as input and output: a value of 0 or more is the preset, a negative one
    // asks for the marked curve, or the first if no curve is marked. A preset past the end, such
    // as a stale index, falls back to the first curve.
    int32_t preset = index;
    if (preset < 0) {
        const DiagElement* marked = MarkedObject();
        preset = marked && (marked->type & kMarkCurve) ? marked->index : 0;
    }
    if (preset < 0 || preset >= d->curveCount) preset = 0;
    std::string caption = title ? title : "Kurvenauswahl";
    if (page.Count() > 1) caption += StrPrintf(" aus Diagramm %d", page.CurrentIndex() + 1);
    IndexList chosen;
    CurveListGenerator generator(*d, preset);
    ListSelDialog dialog(this, &chosen, &generator, caption.c_str(), prompt, 0, kSelSingle);
    if (dialog.RunModal() != win::IDOK || chosen.Count() < 1) return nullptr;
    // Written only after a choice, so a caller that passed -1 still has -1 when the dialog was
    // cancelled.
    index = chosen.At(0);
    return d->CurveAt(index);
}

// Lets the user pick several curves. A null diagram is replaced by the current one and handed back
// through the reference, so callers can use it afterwards. True means that at least one index is
// in the list; on cancel the list is emptied.
bool PlotWindow::ChooseCurves(IndexList& out, Diagram*& diagram, int32_t mode, const char* prompt) {
    if (!diagram) diagram = Current();
    out.Prepare(0);
    const std::string caption = CaptionText() ? CaptionText() : "";
    if (!diagram || diagram->curveCount <= 0) {
        TitledMessageBox(this, "Es sind keine (geeigneten) Kurven vorhanden!",
                         ("Fehler in " + caption).c_str(), win::MB_OK | win::MB_ICONERROR);
        return false;
    }
    // The mark is only looked up for the current diagram; its index would point at an unrelated
    // curve in another one.
    const DiagElement* marked = diagram == Current() ? MarkedObject() : nullptr;
    const int32_t preset = marked && (marked->type & kMarkCurve) ? marked->index : -1;
    CurveListGenerator generator(*diagram, preset, mode);
    ListSelDialog dialog(this, &out, &generator, caption.c_str(), prompt, 0, 0);
    if (dialog.RunModal() != win::IDOK) {
        out.Prepare(0);
        return false;
    }
    return out.Count() > 0;
}

// Curve editors --------------------------------------------------------------------

bool PlotWindow::CurveEditorsMayClose(int32_t diagramIndex, const IndexList* curves) {
    const Diagram* d = page.DiagramAt(diagramIndex);
    if (!d) return true;
    // A curve without an editor, or with one whose window does not exist, has nothing to ask and
    // counts as agreeing. CanClose is called on the others and may refuse.
    auto agrees = [&](const Curve* c) {
        GridDialog* editor = c ? EditorOf(*c) : nullptr;
        return !editor || !editor->IsCreated() || editor->CanClose();
    };
    // Without a list the loop runs once with -1, which stands for all curves of the diagram; a
    // negative entry in a list means the same. Nothing is closed here, so a refusal by a later
    // editor leaves the earlier ones open.
    const int32_t n = curves ? curves->Count() : 1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = curves ? curves->At(i) : -1;
        if (k < 0) {
            for (const Curve* c = d->firstCurve; c; c = c->next)
                if (!agrees(c)) return false;
        } else if (!agrees(d->CurveAt(k))) {
            return false;
        }
    }
    return true;
}

// Works in two passes: every editor concerned must agree before the first one is closed. Commands
// that delete curves or replace their data call this first and stop when it returns false.
bool PlotWindow::QueryCloseCurveEditors(int32_t diagramIndex, const IndexList& curves) {
    if (!CurveEditorsMayClose(diagramIndex, &curves)) return false;
    for (int32_t i = 0; i < curves.Count(); ++i)
        CloseCurveEditors(diagramIndex, curves.At(i) < 0 ? -1 : curves.At(i));
    return true;
}

// Closes without asking and discards input that was not taken over; callers that must not lose it
// ask CurveEditorsMayClose first. A negative curve index closes the editors of all curves in the
// diagram.
void PlotWindow::CloseCurveEditors(int32_t diagramIndex, int32_t curve) {
    const Diagram* d = page.DiagramAt(diagramIndex);
    if (!d) return;
    for (Curve* c = d->firstCurve; c; c = c->next) {
        if (curve >= 0 && c != d->CurveAt(curve)) continue;
        GridDialog* editor = EditorOf(*c);
        // The link is cut before the window is destroyed. A release request sent by the closing
        // dialog then finds no curve in EvCurveEditor, so it cannot take the close for a cancelled
        // new curve and delete that curve.
        c->editor = nullptr;
        if (editor && editor->IsCreated()) {
            editor->ClearModified();
            editor->Destroy(win::IDCANCEL);
        }
    }
}

bool PlotWindow::QueryCloseOneEditor(int32_t curve) {
    IndexList list;
    list.Append(curve);
    return QueryCloseCurveEditors(page.CurrentIndex(), list);
}

// Template rules ---------------------------------------------------------------------

void PlotWindow::ApplyTemplateRules(Diagram* diagram) {
    // Steps the template itself, not a curve, so the next curve that takes its style from the
    // template looks different from the last one. Without a diagram or a template nothing happens.
    Curve* t = diagram ? diagram->curveTemplate : nullptr;
    if (t) StepStyleByRules(*t, templateRules, *this);
}

// Styles of all curves ---------------------------------------------------------------

void PlotWindow::CmCurveDialog(win::UINT id) {
    if (!Current()) return;
    OpenElementDialog({ElementDialog::Curves, 0, id == CM_CURVE_COLOURSCALES ? 32 : 0});
}

void PlotWindow::CmCurveStyle(win::UINT id) {
    // The undo state is saved before the commands branch. This also covers the border colour: its
    // change is made later by EvBorderColourChosen, which takes no snapshot of its own.
    Diagram* d = SnapshotCurrent();
    if (!d) return;
    if (id == CM_CURVES_BORDERCOLOUR) {
        if (!borderColorPicker)
            borderColorPicker =
                new ColorPicker(this, &CurveSettings().borderColour, kColourPickerHelp,
                                kBorderPickerId, kNoColourString, kOtherColourString);
        const win::RECT r = GetClientRect();
        // The picker opens centred horizontally and a quarter down the window, at (400, 150) in a
        // client area of 800 by 600. The command ends here; the colour is applied when
        // EvBorderColourChosen runs.
        borderColorPicker->Popup(ClientToScreen(win::POINT{r.Width() / 2, r.Height() / 4}));
        return;
    }
    if (id == CM_CURVES_SYMBOLON + 2) {
        int32_t& percent = CurveSettings().symbolPercent;
        IntInputDialog dialog(this, "Stile aller Kurven ändern:", "Symbolgröße skalieren in %",
                              &percent, 1, 10000, 4408);
        if (dialog.RunModal() != win::IDOK) return;
    }
    for (Curve* c = d->firstCurve; c; c = c->next) {
        switch (id) {
        case CM_CURVES_LINEON:
        case CM_CURVES_LINEON + 1:
            c->ShowLine(id == CM_CURVES_LINEON);
            break;
        case CM_CURVES_SYMBOLON + 2:
            c->ScaleSymbolSize(CurveSettings().symbolPercent);
            break;
        default:
            // The new code is computed from each curve's own symbol, so curves with different
            // symbols stay different after all are switched, filled or opened.
            c->SetSymbol(SymbolFor(id, c->symbolType), 0);
            break;
        }
    }
    OnDiagramChanged(nullptr);
}

void PlotWindow::EvBorderColourChosen() {
    Diagram* d = Current();
    if (!d || !borderColorPicker) return;
    const int32_t chosen = borderColorPicker->GetSelection();
    if (chosen == kPickNothing) return;
    // The picker was created with a pointer to this setting, so a chosen colour is read from here.
    // Only the top entry, which stands for no colour, has to be stored by hand before the curves
    // are painted with it.
    uint32_t& colour = CurveSettings().borderColour;
    if (chosen == kPickTop) colour = uint32_t(kNoColor);
    for (Curve* c = d->firstCurve; c; c = c->next)
        c->SetRGBColor(3, int32_t(colour));
    OnDiagramChanged(nullptr);
}

// Curve template -------------------------------------------------------------------

void PlotWindow::CmCurveTemplate(win::UINT id) {
    Diagram* d = Current();
    if (!d) return;
    switch (id) {
    case CM_TEMPLATE_FROMCURVE: {
        int32_t index = -1;
        if (!ChooseCurve(index, "Kurve, die als Vorlage für neue Kurven dienen soll, aus&wählen:",
                         "Kurvenvorlage"))
            return;
        // Saved after the choice and before the change, so a cancelled dialog leaves no undo step.
        // The other cases below follow the same order.
        SnapshotCurrent();
        d->MakeTemplateFromCurve(index);
        SetModified(true);
        return;
    }
    case CM_TEMPLATE_LOAD:
        CmLoadTemplate();
        return;
    case CM_TEMPLATE_APPLY: {
        if (!d->curveTemplate) return;
        IndexList chosen;
        Diagram* target = d;
        const std::string caption = "Kurvenvorlage anwenden";
        CurveListGenerator generator(*d, -1);
        ListSelDialog dialog(this, &chosen, &generator, caption.c_str(),
                             "Kurven, auf die die Vorlage für neue Kurven angewendet werden soll, "
                             "auswählen:",
                             0, 0);
        if (dialog.RunModal() != win::IDOK || chosen.Count() == 0) return;
        SnapshotCurrent();
        for (int32_t i = 0; i < chosen.Count(); ++i) {
            Curve* c = target->CurveAt(chosen.At(i));
            if (!c) continue;
            // The curve keeps its own axis groups: the mask is saved and put back around
            // ApplyTemplateStyle, so that taking over the look cannot move the curve to other
            // axes.
            const uint16_t groups = c->axisGroupMask;
            target->ApplyTemplateStyle(c, -1);
            c->axisGroupMask = groups;
            // Stepping after each curve gives the first one the template as it is, the second the
            // template after one step, and so on. The template itself ends up one step further for
            // each curve it was applied to.
            ApplyTemplateRules(target);
        }
        OnDiagramChanged(nullptr);
        return;
    }
    case CM_TEMPLATE_DELETE:
        if (!d->curveTemplate) return;
        SnapshotCurrent();
        d->SetCurveTemplate(nullptr);
        SetModified(true);
        return;
    case CM_TEMPLATE_RUNRULES:
        if (!d->curveTemplate) return;
        SnapshotCurrent();
        ApplyTemplateRules(d);
        OnDiagramChanged(nullptr);
        return;
    default:
        return;
    }
}

// Deleting, ordering, swapping -----------------------------------------------------------

void PlotWindow::CmDeleteCurves() {
    IndexList chosen;
    Diagram* d = nullptr;
    if (!ChooseCurves(chosen, d, 0, "Kurven, die gelöscht werden sollen, aus&wählen:")) return;
    // Asked before the snapshot and the first deletion, because an open editor is linked to its
    // curve. If one editor refuses, no curve is deleted.
    if (!QueryCloseCurveEditors(page.CurrentIndex(), chosen)) return;
    SnapshotCurrent();
    // Deletes from the highest index down, so the remaining indices stay right. For curves 1 and
    // 3, deleting 1 first would move the old curve 3 to index 2 and the wrong curve would go.
    chosen.Sort(true);
    for (int32_t i = 0; i < chosen.Count(); ++i) {
        d->DeleteCurve(chosen.At(i));
        CancelMarkIn(d, kCurveMarks, -1);
    }
    OnDiagramChanged(nullptr);
}

void PlotWindow::CmOrderCurves() {
    Diagram* d = Current();
    if (!d || d->curveCount < 2) return;
    // The state must be saved before the dialog opens, because CurveSort changes the diagram
    // directly and may be applied while the dialog is still open.
    SnapshotCurrent();
    CurveSort sort(*d);
    DragListDialog dialog(
        this, &sort,
        "Reihenfolge, in der die Kurven  übereinander liegen, ordnen:", kCurveOrderHelp, nullptr);
    const int result = dialog.RunModal();
    if (result == win::IDOK) sort.Apply(nullptr);
    // Moves applied before the dialog was cancelled count as well, so the refresh below depends on
    // the moves made and not on the OK button.
    if (sort.moves == 0) return;
    CancelMarkIn(d, kCurveMarks, -1);
    OnDiagramChanged(nullptr);
}

void PlotWindow::CmSwapCurveXY() {
    IndexList chosen;
    Diagram* d = nullptr;
    if (!ChooseCurves(chosen, d, 0, "Kurven, in denen X und Y vertauscht werden soll, aus&wählen:"))
        return;
    SnapshotCurrent();
    for (int32_t i = chosen.Count() - 1; i >= 0; --i)
        if (Curve* c = d->CurveAt(chosen.At(i))) c->SwapXY(-1);
    OnDiagramChanged(nullptr);
}

// Curve data editor ------------------------------------------------------------------

void PlotWindow::CmEditCurveData() {
    Diagram* d = Current();
    if (!d || d->curveCount <= 0) return;
    int32_t index = 0;
    if (d->curveCount > 1 &&
        !ChooseCurve(index, "Kurve, die bearbeitet werden soll, aus&wählen:", nullptr))
        return;
    EditCurveData(d, index);
}

void PlotWindow::EditCurveData(Diagram* diagram, int32_t index) {
    if (!diagram) return;
    Curve* c = diagram->ValidCurveAt(index);
    if (!c) {
        const char* text = diagram->drawStatus.Message();
        ErrorBox(this, text && *text ? text : "Ungültiger Kurvenindex!");
        return;
    }
    // There is at most one editor per curve; a second request brings the open one to the front
    // instead of starting another with its own state of the data.
    if (GridDialog* editor = EditorOf(*c); editor && editor->IsCreated()) {
        editor->SetFocus();
        return;
    }
    CurveData* data = c->data;
    const bool shared = data && data->IsShared();
    // For data that belong to a data set the client is asked first, with -1 as a probe, whether it
    // offers an editor of its own. If so, it gets the set number and edits the set itself;
    // otherwise the curve's editor is used after the warning below.
    if (data && shared && data->dataSetNumber >= 0 &&
        SendToClient(this, kCrInputGrid, win::LPARAM(-1)) == kRequestHandled) {
        SendToClient(this, kCrInputGrid, win::LPARAM(data->dataSetNumber));
        return;
    }
    const std::string caption = CaptionText() ? CaptionText() : "";
    // Changes to shared data show up elsewhere, so the user must confirm. The text depends on the
    // kind of sharing: with a borrowed array the original is changed, otherwise the curve data are
    // shared with other holders such as undo copies.
    if (shared) {
        const char* question =
            data->FirstBorrowed(-1) >= 0
                ? "Achtung: Die Daten werden so referenziert, dass Änderungen auch in das "
                  "Original eingehen!\n\nTrotzdem bearbeiten?"
                : "Achtung: Die Kurve wird referenziert, so dass Änderungen z.B. auch in "
                  "Wiederherstellungs-Kopien eingehen!\n\nTrotzdem bearbeiten?";
        if (TitledMessageBox(this, question, caption.c_str(),
                             win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
            return;
    }
    std::string title;
    CurveDisplayName(title, *diagram, index, 0);
    if (!caption.empty()) title += " - " + caption;
    auto* editor = new GridDialog(this, title.c_str(), WM_GRIDOWNERREQUEST, c->DataArray(0),
                                  c->DataArray(1), c->DataArray(2));
    // The link is set before Create, since EvCurveEditor finds the curve by this pointer and
    // requests sent while the window is being built would otherwise be answered with -2. If
    // creation fails, link and dialog are removed again.
    c->editor = editor;
    if (!editor->Create()) {
        c->editor = nullptr;
        delete editor;
        return;
    }
    editor->ShowWindow(win::SW_SHOW);
}

// Serves the editors of all curves on the page. The dialog's address identifies the curve, and the
// outcome goes into the request's status: 0 done, 2 done with a data set told about it, -1
// unusable data or unknown request, -2 no such curve, -3 shape not changeable.
win::LRESULT PlotWindow::EvCurveEditor(win::WPARAM code, win::LPARAM lParam) {
    if (int32_t(code) == kGridStateChanged) {
        // Posted: lParam is the dialog, whose caption shows its new state.
        for (int32_t i = 0; i < page.Count(); ++i)
            if (Curve* c = page.DiagramAt(i)->FindCurveByEditor(reinterpret_cast<void*>(lParam)))
                EditorOf(*c)->UpdateCaption();
        return kRequestHandled;
    }
    auto* r = reinterpret_cast<GridDialogRequest*>(lParam);
    if (!r) return 0;
    // An editor that goes is deleted from the event loop once its closing is
    // done, so that its copies of the data do not stay with the window.
    if (int32_t(code) == kGridRelease && r->dialog && r->dialog->Parent() == this)
        win::App::Instance().Condemn(r->dialog);
    Diagram* d = nullptr;
    Curve* c = nullptr;
    // The search ends with the first match, so d is the diagram that owns the curve. It need not
    // be the current one, because editors stay open when the user turns to another diagram.
    for (int32_t i = 0; i < page.Count() && !c; ++i) {
        d = page.DiagramAt(i);
        c = d->FindCurveByEditor(r->dialog);
    }
    // This happens when CloseCurveEditors has already cut the link. A dialog being released was
    // condemned before the search, so it is disposed of even without a curve.
    if (!c) {
        r->status = -2;
        return kRequestHandled;
    }
    // CmNewCurve sets newCurveEditor, and the first successful take-over clears it. It therefore
    // marks the time in which the curve holds nothing but placeholder data and may be deleted on
    // cancel.
    const bool newCurve = newCurveEditor && newCurveEditor == r->dialog;
    switch (int32_t(code)) {
    case kGridRelease:
        c->editor = nullptr;
        if (newCurve) {
            newCurveEditor = nullptr;
            // A new curve whose editor was cancelled before it took any data
            // is no curve the person wanted: its placeholder data go with it.
            if (r->status == kGridCancelled) {
                const int32_t index = d->IndexOfCurve(c);
                if (index >= 0) {
                    d->DeleteCurve(index);
                    CancelMarkIn(d, kCurveMarks, -1);
                    OnDiagramChanged(nullptr);
                }
            }
        }
        r->status = 0;
        break;
    case kGridGiveData:
        r->X = c->DataArray(0);
        r->Y = c->DataArray(1);
        r->Z = c->DataArray(2);
        r->status = kGridArraysGiven;
        break;
    case kGridTakeOver: {
        CurveData* data = c->data;
        // Determined before the data are changed, because the data set is still to be informed at
        // the end, when c->data may already be another object.
        const bool shared = data && data->IsShared();
        const int32_t kind = SetKindFromFlags(ClassifyXYZ(r->X, r->Y, r->Z));
        if (kind == 0) {
            r->status = -1;
            break;
        }
        // The arrays can be filled in place only if the curve exists in the same form: kind 2
        // needs X and Y, kind 3 also Z. For example, a Z grid entered for an X-Y curve takes the
        // other branch.
        const bool sameKind =
            data && kind == c->dataKind && data->X && data->Y && (kind == 2 || data->Z);
        // A change of shape needs new arrays, and these would reach this curve alone while the
        // other holders kept the old ones. It is therefore refused for shared data.
        if (!sameKind && shared) {
            r->status = -3;
            break;
        }
        if (sameKind) {
            // Copies the values into the existing arrays instead of exchanging them, so that
            // everyone who shares or borrows the arrays sees the edited data.
            data->X->Copy(*r->X, 0);
            data->Y->Copy(*r->Y, 0);
            if (kind == 3) data->Z->Copy(*r->Z, 0);
        } else {
            c->SetArraysEx(r->X, r->Y, kind == 3 ? r->Z : nullptr, false, true);
        }
        r->status = 0;
        // Edited data, the first of a new curve as well as new values of an
        // existing one, are shown where they lie.
        if (newCurve) newCurveEditor = nullptr;
        FitAxesToData(this, *d);
        OnDiagramChanged(nullptr);
        // The set's number goes to the main frame if the curve shared its data with a set when the
        // request came. Status 2 reports this to the editor in place of the plain 0.
        if (c->data && c->data->dataSetNumber >= 0 && shared) {
            MainFrameMessage(this, WM_DATASETOFFER, 22, c->data->dataSetNumber, kMfmClient);
            r->status = 2;
        }
        break;
    }
    default:
        r->status = -1;
        break;
    }
    return kRequestHandled;
}

// Data sets ----------------------------------------------------------------------------

const char* PlotWindow::SetCurveData(Curve& curve, const ClientRequest& r, bool keepReference) {
    // After the client's answer Number no longer names a set: a negative value means there is
    // none, otherwise it holds the form flags. The set used is in Value. Returns null or the error
    // text, and on an error the curve is untouched.
    if (r.Number < 0) return "Datensatz nicht verfügbar!";
    if (!(r.Number & kDataUsable)) return "Die Daten haben eine ungegeignete Form!";
    Arry* z = (r.Number & kDataWithZ) ? r.PtrC<Arry>() : nullptr;
    curve.SetArraysEx(r.PtrA<Arry>(), r.PtrB<Arry>(), z, keepReference, false);
    // The set number is recorded only for referenced data. A copy keeps no number, so it is no
    // longer listed as a curve with a data set and later changes to the set do not concern it.
    if (keepReference && curve.data) curve.data->dataSetNumber = r.Value;
    if (r.Text && *r.Text) {
        curve.SetName(r.Text, 3);
        // The curve's name always follows the set, but its first text is filled only when empty,
        // so a text the user has written is kept.
        if (curve.texts[0].text[0] == 0) curve.SetText(0, (std::string("\\{") + r.Text).c_str());
    }
    OnDiagramChanged(nullptr);
    return nullptr;
}

// Sends the curves to the client one after the other. The first request carries -2, as no target
// is fixed yet; the client reports the set it used in Value, and each further curve goes to the
// next one. If the first curve lands in set 4, the others go to 5, 6 and so on.
void PlotWindow::CmCurvesToDataSets(win::UINT id) {
    IndexList chosen;
    Diagram* d = nullptr;
    if (!ChooseCurves(chosen, d, 0, "Kurven, deren Daten exportiert werden sollen, aus&wählen:"))
        return;
    chosen.Sort(false);
    const bool move = id == CM_CURVE_MOVETOSET;
    // A plain export leaves the curves alone and needs no undo state. When moving, each curve is
    // bound to its new set and the diagram changes.
    if (move) SnapshotCurrent();
    int32_t target = -2;
    for (int32_t i = 0; i < chosen.Count(); ++i) {
        const int32_t index = chosen.At(i);
        Curve* c = d->CurveAt(index);
        ClientRequest r;
        ClearTransferRequest(r);
        r.Number = target;
        const char* error = nullptr;
        if (!c) {
            error = "Zugriff auf Kurvendaten nicht möglich!";
        } else {
            r.ArgA = reinterpret_cast<intptr_t>(c->DataArray(0));
            r.ArgB = reinterpret_cast<intptr_t>(c->DataArray(1));
            r.ArgC = reinterpret_cast<intptr_t>(c->DataArray(2));
            r.Text = c->name;
            // After the call -1 in Number ends the command without a message. An unhandled
            // request, a -2 that is still there or any lower value counts as a failed transfer.
            if (SendToClient(this, kCrTransferIn, &r) != kRequestHandled || r.Number == -2 ||
                r.Number < -1)
                error = kTransferFailed;
            else if (r.Number == -1)
                return;
        }
        if (error) {
            const std::string text =
                StrPrintf("Übertragung von Kurve %d in Datensatz %d: ", index + 1,
                          (target < 0 ? r.Value : target) + 1) +
                error;
            ErrorBoxHelp(this, text.c_str(), 0);
            return;
        }
        if (move) {
            // The set holds the data as shown (X and Y exchanged for a swapped
            // curve); the curve keeps its swap flag, so it takes them back the
            // other way round and looks as before.
            Arry* x = r.PtrA<Arry>();
            Arry* y = r.PtrB<Arry>();
            if (c->swapXY) std::swap(x, y);
            // The curve now refers to the arrays returned by the client instead of its own. Z is
            // passed on only if the curve had Z before, and the set number stored next marks it as
            // a referencing curve.
            c->SetArraysEx(x, y, c->DataArray(2) ? r.PtrC<Arry>() : nullptr, true, true);
            if (c->data) c->data->dataSetNumber = r.Value;
        }
        target = r.Value + 1;
    }
    if (move) OnDiagramChanged(nullptr);
}

void PlotWindow::CmCurvesFromDataSets(win::UINT id) {
    // 6717 takes each curve's own data set back as a copy.
    const bool ownSets = id == CM_CURVE_DEREFERENCE;
    IndexList chosen;
    Diagram* d = nullptr;
    if (!ChooseCurves(chosen, d, ownSets ? kReferencedCurves : 0,
                      ownSets ? "Kurven, deren Daten de-referenziert werden sollen, aus&wählen:"
                              : "Kurven, deren Daten ersetzt werden sollen, aus&wählen:"))
        return;
    if (!QueryCloseCurveEditors(page.CurrentIndex(), chosen)) return;
    chosen.Sort(false);
    // The client takes the curves' own sets (-4) when every curve refers to one
    // and their numbers are not consecutive.
    bool every = true, consecutive = true;
    // Compares each curve with the one before it in ascending order. Own sets 3, 4, 5 count as
    // consecutive, 3, 5, 9 do not; two curves on the same set also break the sequence, because the
    // second number is not one higher.
    for (int32_t i = 0; i < chosen.Count(); ++i) {
        const Curve* c = d->CurveAt(chosen.At(i));
        const int32_t set = c && c->data ? c->data->dataSetNumber : -1;
        if (set < 0) every = false;
        if (i > 0) {
            const Curve* p = d->CurveAt(chosen.At(i - 1));
            if (!p || !p->data || set != p->data->dataSetNumber + 1) consecutive = false;
        }
    }
    // In that mode the user picks the first curve's set; the box of the choice
    // says whether the further sets keep the spacing of the curves' own sets or
    // follow one after the other.
    const bool ownMode = !ownSets && every && !consecutive;
    int32_t number = ownMode ? -4 : -2;
    bool keepSpacing = false;
    int32_t previousOwn = -1;
    SnapshotCurrent();
    for (int32_t i = 0; i < chosen.Count(); ++i) {
        const int32_t index = chosen.At(i);
        Curve* c = d->CurveAt(index);
        ClientRequest r;
        ClearTransferRequest(r);
        const int32_t set = c && c->data ? c->data->dataSetNumber : -1;
        // The -4 choice starts at the curve's set given in Value.
        if (set >= 0) r.Value = set;
        // A curve without a set of its own ends the kept spacing.
        if (set < 0) keepSpacing = false;
        // Adds the gap between the curves' own sets to the number already advanced by one. With
        // own sets 3, 5, 9 and set 10 picked first, the next is 11 + (5 - 3 - 1) = 12, then 13 +
        // (9 - 5 - 1) = 16. Two curves on one set give -1 and so share the new set too.
        if (keepSpacing && set >= 0 && previousOwn >= 0) number += set - previousOwn - 1;
        previousOwn = set;
        const bool asking = number == -4;
        r.Number = ownSets ? set : number;
        // When de-referencing, a curve without a set of its own causes no request; the answer 0
        // leads to the transfer error below.
        const int64_t answer = ownSets && set < 0 ? 0 : SendToClient(this, kCrTransferOut, &r);
        // The user broke off the choice. Curves already served keep their new data, which is why
        // the loop is left and the axes are still fitted afterwards.
        if (!ownSets && answer == kRequestHandled && r.Number == -1) break;
        const char* error = nullptr;
        if (!c)
            error = "Kurve nicht gefunden!";
        else if (answer != kRequestHandled)
            error = kTransferFailed;
        else
            error = SetCurveData(*c, r, id == CM_CURVE_FROMSETREF);
        if (error) {
            const std::string text =
                StrPrintf("Übernahme von Datensatz %d in Kurve %d: ", r.Value + 1, index + 1) +
                error;
            ErrorBoxHelp(this, text.c_str(), 0);
            break;
        }
        if (ownSets) continue;
        // Only the request with -4 brings back the choice about the spacing. The number is
        // replaced at the end of this round, so the question is put for the first curve alone.
        if (asking) keepSpacing = (r.Number & kTransferKeepSpacing) != 0;
        // A curve of a 2-D diagram with a Z grid keeps the set for the next,
        // unless the sets keep their spacing.
        const bool keepSet =
            !keepSpacing && d->diagramType == kDiagram2D && (r.Number & kDataWithZ);
        // If set 4 holds a Z grid and the diagram is 2-D, the next curve is offered set 4 again
        // and can show another cut through it; in other cases it goes on with set 5.
        number = keepSet ? r.Value : r.Value + 1;
    }
    FitAxesToData(this, *d);
    OnDiagramChanged(nullptr);
}

void PlotWindow::CmCurveFromCurve(win::UINT id) {
    Diagram* d = Current();
    int32_t target = -1;
    Curve* to =
        ChooseCurve(target, "Kurve, deren Daten ersetzt werden sollen, aus&wählen:", nullptr);
    if (!to || !QueryCloseOneEditor(target)) return;
    int32_t source = -1;
    const Curve* from =
        ChooseCurve(source, "Kurve, deren Daten kopiert werden sollen, aus&wählen:", nullptr);
    if (!from) {
        const std::string text =
            StrPrintf("Übernahme der Daten von Kurve %d in Kurve %d: ", source + 1, target + 1) +
            kTransferFailed;
        ErrorBoxHelp(this, text.c_str(), 0);
        return;
    }
    // Copying a curve onto itself would change nothing, so the command ends before an undo step is
    // saved.
    if (from == to) return;
    SnapshotCurrent();
    // Both curves are looked up again by index, so that nothing depends on pointers obtained
    // before SnapshotCurrent.
    to = d->CurveAt(target);
    from = d->CurveAt(source);
    // The arrays are shared through the counted data rather than borrowed, so
    // that deleting the source curve leaves the target's data intact.
    if (id == CM_CURVE_FROMCURVEALL)
        to->ShareDataOf(*from, true);
    else if (from->data)
        to->ReplaceData(from->data, from->dataKind, false);
    FitAxesToData(this, *d);
    OnDiagramChanged(nullptr);
}

// New curve ------------------------------------------------------------------------------

void PlotWindow::CmNewCurve() {
    Diagram* d = Current();
    if (!d) return;
    NewCurveDialog dialog(this, *d);
    if (dialog.RunModal() != win::IDOK) return;
    CurveCommandSettings& s = CurveSettings();
    Curve* made = nullptr;
    if (s.newCurveType == 2) {
        const Curve* original = d->CurveAt(dialog.chosenCurve);
        if (!original) return;
        SnapshotCurrent();
        // The copy is appended, so the new curve is the last one in the diagram. With
        // referenceOnly set it shares the original's data.
        if (d->AddCopyOfCurve(*original, s.referenceOnly)) made = d->CurveAt(d->curveCount - 1);
    } else {
        // Builds an array of two values. The arrays go to AddCurveFromArrays and are not deleted
        // here. Together with the optional 2 by 2 grid they are placeholder data that give the
        // editor something to show.
        auto ramp = [](double from, double to) {
            auto* a = new Arry;
            a->Construct1D(kArryDouble, 2);
            a->Ramp(from, to);
            return a;
        };
        Arry* z = nullptr;
        if (s.newCurveType == 1) {
            const int32_t sizes[2] = {2, 2};
            z = new Arry;
            z->ConstructN(kArryDouble, 2, sizes);
            z->Ramp(0, 1);
        }
        SnapshotCurrent();
        made = d->AddCurveFromArrays(ramp(s.nextStart, s.nextStart + 1), ramp(0, 1), z, -1, true,
                                     true);
        // Shifts the placeholder of the next new curve a little. If one runs from 0 to 1 in X, the
        // next runs from 0.02 to 1.02, so curves created in a row do not cover each other.
        s.nextStart += 0.02;
        // Without a template the new curve took the style of the first one;
        // the one before it, stepped by the template rules, keeps successive
        // new curves apart (a template is stepped below instead).
        if (made && !d->curveTemplate && d->curveCount > 1) {
            Curve::CopyStyle(made, d->CurveAt(d->curveCount - 2));
            StepStyleByRules(*made, templateRules, *this);
        }
        if (made && z && d->diagramType == kDiagramContour) made->InitContourParams(0);
    }
    if (!made) {
        ErrorBox(this, "Es konnte keine Kurve erzeugt werden!");
        return;
    }
    OnDiagramChanged(nullptr);
    // The new curve has already taken its style, so stepping the template now affects the next
    // one. This is also done after a copy.
    ApplyTemplateRules(d);
    if (s.newCurveType == 2) return;
    EditCurveData(d, d->curveCount - 1);
    // The editor stays open after EditCurveData returns, so it is remembered here for the release
    // request, which deletes the curve if the user cancels. If no editor could be created the
    // pointer is null, and the curve stays with its placeholder data.
    newCurveEditor = made->editor;
}

// Template from a plot file -------------------------------------------------------------

void PlotWindow::CmLoadTemplate() {
    // The plot files' selector: plot files first, the last folder kept.
    static FileDialogData selector = [] {
        FileDialogData s;
        s.SetFilter("Plot-Dateien (*.dgm)|*.dgm|Alle Dateien (*.*)|*.*|");
        s.SetDefaultExtension("dgm");
        return s;
    }();
    selector.SetParent(this);
    if (!selector.RunOpenDialog("Kurvenvorlage laden (*.dgm)")) return;
    LoadTemplateFromFile(selector.GetName());
}

void PlotWindow::LoadTemplateFromFile(const char* fileName) {
    Diagram* d = Current();
    if (!d || !fileName) return;
    const std::string shortName = std::filesystem::path(fileName).filename().string();
    xdfile file;
    if (const char* error = file.OpenFile(fileName, false)) {
        FileErrorBox(this, fileName, error, nullptr, 0);
        return;
    }
    const int32_t count = file.CountEntries(kXdfDiagram);
    if (count <= 0) {
        FileErrorBox(this, fileName, "Die Datei enthält keine Diagramme!", nullptr, 0);
        return;
    }
    int32_t n = 0;
    if (count > 1) {
        // Asked only when the file holds several diagrams; a single one is read straight away as
        // number 0. A negative result means the user cancelled.
        n = InputIndex(this, 0, count, shortName.c_str(), "Welches Diagramm soll geöffnet werden?",
                       kPlotLoadHelp);
        if (n < 0) return;
    }
    // The file's diagram is read into a temporary one, from which only the template or one curve
    // is taken. The current diagram is untouched until the user has chosen, so every earlier exit
    // leaves it as it was.
    auto read = std::make_unique<Diagram>(kDiagram2D);
    if (const char* error = ReadDiagram(file, n, *read, kReadAll, nullptr, false)) {
        FileErrorBox(this, fileName, error, nullptr, 0);
        return;
    }
    if (!read->curveTemplate && read->curveCount == 0) {
        ErrorBox(this, "Das Diagramm enthält keine Kurvenvorlage und keine Kurve!");
        return;
    }
    IndexList chosen;
    // The template is offered as an additional entry with the index curveCount and is preselected
    // if present; otherwise the first curve is.
    CurveListGenerator generator(*read, read->curveTemplate ? read->curveCount : 0, kWithTemplate);
    ListSelDialog dialog(this, &chosen, &generator, shortName.c_str(),
                         "Quelle für die Kurvenvorlage auswählen:", 0, kSelSingle);
    if (dialog.RunModal() != win::IDOK || chosen.Count() < 1) return;
    const int32_t source = chosen.At(0);
    SnapshotCurrent();
    // The index curveCount means the file's own template, a lower one a curve. The curve must be
    // unlinked before it is handed over, since otherwise the temporary diagram would still own it
    // and delete it at the end of the function.
    if (source >= read->curveCount)
        read->MoveContents(*d, kMoveTemplate);
    else
        d->SetCurveTemplate(read->UnlinkCurve(source));
    SetModified(true);
}

// Curve data from a file ------------------------------------------------------------------

namespace {

// One data set read for a curve, with the name and comment that came with it.
struct SetForCurve {
    d2DSet set;
    std::string name;
    std::string comment;
};
using SetsForCurves = std::vector<std::unique_ptr<SetForCurve>>;

constexpr const char* kNoSuitableSets = "Die Datei enthält keine geeigneten Datensätze!";

// 2 for X/Y data (a 3-D line counts as such), 3 for data with Z, 0 unusable.
int32_t KindOf(const d2DSet& set) {
    return SetKindFromFlags(ClassifyXYZ(&set.X, &set.Y, set.HasZ() ? &set.Z : nullptr));
}

// The curves stored in an XDF container, as data sets.
const char* ReadCurvesOfFile(win::Window* owner, xdfile& file, const char* caption, bool single,
                             int32_t diagramType, SetsForCurves& out) {
    const int32_t count = file.CountEntries(kXdfCurve);
    IndexList chosen;
    EnumListGenerator generator(count, 0, "Kurve %d");
    ListSelDialog dialog(owner, &chosen, &generator, caption,
                         single ? "Kurve, aus der der Datensatz gelesen werden soll:"
                                : "Kurven, aus denen die Daten gelesen werden sollen, aus&wählen:",
                         0, single ? kSelSingle : 0);
    if (dialog.RunModal() != win::IDOK || chosen.Count() == 0) return "";
    for (int32_t i = 0; i < chosen.Count(); ++i) {
        // Each stored curve is read into a temporary one and converted to a data set, so that
        // curves and data sets take the same path in LoadCurveData. On an error the sets read so
        // far stay in the output, which the caller then discards.
        std::unique_ptr<Curve> curve(Curve::ConstructEmpty(diagramType));
        if (const char* error = ReadCurve(file, chosen.At(i), *curve, nullptr, false, false))
            return error;
        auto item = std::make_unique<SetForCurve>();
        curve->CopyToSet(item->set);
        item->name = curve->name;
        out.push_back(std::move(item));
    }
    return nullptr;
}

// The data sets of an XDF container of the wanted kind (0: asked when the file
// holds both kinds).
const char* ReadSetsOfFile(win::Window* owner, xdfile& file, const char* caption, bool single,
                           int32_t kind, SetsForCurves& out) {
    const int32_t count = file.CountEntries(kXdfDataSet);
    // All sets are read before the list is shown, because their kind can only be told from the
    // data. Those not chosen are freed on return.
    SetsForCurves all;
    // Indexed by the result of KindOf, which is 0, 2 or 3; entry 0 collects the unusable sets and
    // is not asked for.
    bool kinds[4] = {};
    for (int32_t n = 0; n < count; ++n) {
        auto item = std::make_unique<SetForCurve>();
        char name[256] = {};
        if (const char* error = file.ReadDataSet(n, item->set, -1, name, nullptr)) return error;
        item->name = name;
        kinds[KindOf(item->set)] = true;
        all.push_back(std::move(item));
    }
    if (kind == 0) {
        kind = kinds[2] ? 2 : 3;
        if (kinds[2] && kinds[3]) {
            int32_t wanted = 2;
            IntInputDialog dialog(owner, caption, "Gewünschte Dimensionalität der Daten:", &wanted,
                                  2, 3, 4540);
            if (dialog.RunModal() != win::IDOK) return "";
            kind = wanted;
        }
    }
    std::string items;
    // Maps positions in the list to records in the file, as the list shows only sets of the wanted
    // kind. If records 0 and 3 fit, the second entry reads "Datensatz 4" and position 1 leads back
    // to record 3.
    std::vector<int32_t> records;
    for (int32_t n = 0; n < count; ++n)
        if (KindOf(all[size_t(n)]->set) == kind) {
            items += (records.empty() ? "Datensatz " : "\nDatensatz ") + std::to_string(n + 1);
            records.push_back(n);
        }
    if (records.empty()) return kNoSuitableSets;
    const char* prefix = kind == 3 ? "3D-" : "";
    char prompt[120];
    std::snprintf(prompt, sizeof prompt,
                  single ? "Welcher %sDatensatz soll gelesen werden?"
                         : "%sDatensätze, die gelesen werden sollen, aus&wählen:",
                  prefix);
    IndexList chosen;
    StringListGenerator generator(items.c_str(), '\n', 0);
    ListSelDialog dialog(owner, &chosen, &generator, caption, prompt, 0, single ? kSelSingle : 0);
    if (dialog.RunModal() != win::IDOK || chosen.Count() == 0) return "";
    for (int32_t i = 0; i < chosen.Count(); ++i)
        out.push_back(std::move(all[size_t(records[size_t(chosen.At(i))])]));
    return nullptr;
}

// The plot windows' text format: the choices of the last text import of any
// plot window.
TextFormat& PlotTextFormat() {
    static TextFormat format(TextFormat::Default());
    return format;
}

const char* ReadTextFile(win::Window* owner, const char* fileName, SetsForCurves& out) {
    TextFormat& format = PlotTextFormat();
    // Clears the low eight flag bits left from the last import; the other remembered choices
    // remain as presets for this one.
    format.flags &= ~uint32_t(0xFF);
    auto item = std::make_unique<SetForCurve>();
    if (!ImportTextIntoDataSet(owner, fileName, item->set, format)) return "";
    // A matrix file supplies only Z, but a curve needs both axes, so they are filled with the
    // indices. A 3 by 4 matrix gets X = 0, 1, 2 and Y = 0, 1, 2, 3, and the set is then marked as
    // having Z.
    if (format.layout == kTextMatrix && item->set.Z.NumDims() == 2) {
        const int32_t m = item->set.Z.DimSize(0), k = item->set.Z.DimSize(1);
        item->set.X.Construct1D(kArryDouble, m);
        item->set.X.Ramp(0, m - 1);
        item->set.Y.Construct1D(kArryDouble, k);
        item->set.Y.Ramp(0, k - 1);
        item->set.noZ = 0;
    }
    out.push_back(std::move(item));
    return nullptr;
}

// The ranges a person marks in the office's window; a block is split as the
// person chooses in "2D Datenfeld importieren:".
const char* ReadSheetFile(win::Window* owner, const char* fileName, SetsForCurves& out) {
    // Must be static, because its characters are returned to the caller and have to outlive the
    // function. The text is valid until the next call.
    static std::string error;
    SheetImport record;
    d2DSet read;
    const int32_t generated = MarkRangesInOffice(owner, fileName, 0, record, read, &error);
    if (generated < 0) return error.c_str();
    const std::string file = std::filesystem::path(fileName).filename().string();
    if (generated == 0 || read.Z.NumDims() != 2) {
        // The ranges form one data set as they were marked.
        auto item = std::make_unique<SetForCurve>();
        if (read.X.NumDims() == 0 && read.Y.NumDims() == 1) {
            // Without marked X values the series runs over its index: five Y values get X from 0
            // to 4.
            read.X.Construct1D(kArryDouble, read.Y.Length());
            read.X.Ramp(0, read.Y.Length() - 1);
        }
        item->set.X = std::move(read.X);
        item->set.Y = std::move(read.Y);
        item->set.noZ = read.noZ;
        if (!read.noZ) item->set.Z = std::move(read.Z);
        NewStr name;
        record.JoinTexts(name, " vs. ", true);
        // The name is made of the texts at the ranges, or "Excel-Import" without any, followed by
        // the source. With no texts, file m.xlsx and sheet S1 it reads "Excel-Import (m.xlsx,
        // S1)".
        item->name = name.IsEmpty() ? "Excel-Import" : name.Text();
        const std::string& sheet = record.sheetName;
        item->name += " (" + (sheet.empty() ? file : file + ", " + sheet) + ")";
        out.push_back(std::move(item));
        return nullptr;
    }
    const Arry& z = read.Z;
    SheetSplitOptions split = RememberedSheetSplit();
    // Handed both to the question and to the split itself, so that the field is divided in the way
    // the dialog presented it.
    const bool firstIsAbscissa = (generated & 1) != 0;
    if (!AskSheetSplit(owner, z.DimSize(0), z.DimSize(1), firstIsAbscissa, split)) return "";
    SheetFieldTexts texts;
    record.CollectTexts(texts.headers, false);
    texts.acrossColumns = record.labelOrientation == 0;
    texts.sheet = record.sheetName;
    for (SheetSplitPart& part :
         SplitSheetField(z, firstIsAbscissa, texts, split, &read.X, &read.Y)) {
        auto item = std::make_unique<SetForCurve>();
        // A curve needs its abscissa: a series without one runs over its index.
        if (part.x.NumDims() == 0 && part.y.NumDims() == 1) {
            part.x.Construct1D(kArryDouble, part.y.Length());
            part.x.Ramp(0, part.y.Length() - 1);
        }
        item->set.X = std::move(part.x);
        item->set.Y = std::move(part.y);
        item->set.Z = std::move(part.z);
        // The flag is derived from the part that was just moved in, as SplitSheetField may deliver
        // plain series as well as fields with Z. KindOf relies on it when the sets are checked
        // against the diagram.
        item->set.noZ = item->set.Z.NumDims() ? 0 : 1;
        item->name = part.name;
        std::string extra = part.extra;
        // The file name is placed in front of the part's own addition: "B" from m.xlsx becomes
        // "(m.xlsx, B)". Without an addition only the file name appears in the brackets.
        if (part.withFile) extra = extra.empty() ? file : file + ", " + extra;
        if (!extra.empty()) item->name += " (" + extra + ")";
        out.push_back(std::move(item));
    }
    return out.empty() ? kNoSuitableSets : nullptr;
}

} // namespace

void PlotWindow::CmCurveDataFromFile() {
    int32_t target = -1;
    if (!ChooseCurve(target, "Kurve, deren Daten ersetzt werden sollen, aus&wählen:", nullptr) ||
        !QueryCloseOneEditor(target))
        return;
    // The data files' choice: data files first.
    static FileDialogData selector = [] {
        FileDialogData s;
        s.SetFilter("Plot-Dateien (*.dgm)|*.dgm|Datendateien (*.xdf)|*.xdf|Textdateien "
                    "(*.txt;*.dat;*.csv)|*.txt;*.dat;*.csv|Excel Arbeitsmappen (*.xls, *.xlsx)|"
                    "*.xls;*.xlsx|Alle Dateien (*.*)|*.*|");
        s.SetDefaultExtension("xdf");
        s.SetFilterIndex(2);
        return s;
    }();
    selector.SetParent(this);
    if (!selector.RunOpenDialog(target < 0 ? "Datensatz als Kurve laden"
                                           : "Datensatz in eine Kurve laden"))
        return;
    LoadCurveData(selector.GetName(), Current(), target);
}

// Reads sets from a file and puts them into curves. A target of 0 or more is the curve to fill, -1
// makes one new curve, and -5 allows up to five. False is returned while all curves are still
// untouched; a failure during the transfer shows a box, keeps the curves already filled and
// returns true.
bool PlotWindow::LoadCurveData(const char* fileName, Diagram* diagram, int32_t target,
                               bool snapshot) {
    if (!diagram || !fileName) return false;
    const std::string caption = std::filesystem::path(fileName).filename().string();
    const bool single = target >= 0 || target == -1;
    const int32_t wanted = diagram->diagramType == kDiagram2D ? 2 : 3;
    SetsForCurves sets;
    const char* error = nullptr;
    UnknownFile probe;
    switch (probe.DetectFile(fileName).kind) {
    case kKindXdf: {
        xdfile file;
        if ((error = file.OpenFile(fileName, false))) break;
        const int32_t curves = file.CountEntries(kXdfCurve);
        const int32_t dataSets = file.CountEntries(kXdfDataSet);
        // A file with curves alone is read through them, one with data sets alone through the
        // sets. If it has both, the user decides, because curves that merely refer to data cannot
        // be offered in the list of curves.
        bool fromCurves = curves > 0 && dataSets == 0;
        if (curves > 0 && dataSets > 0)
            fromCurves = TitledMessageBox(
                             this,
                             "Die Datei enthält neben anderen Daten auch Kurven. "
                             "Datensatzauswahl auf Kurvenobjekte beschränken?\n(Kurven, die "
                             "Daten referenzieren, stehen sonst nicht zur Auswahl!)",
                             caption.c_str(), win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
        if (fromCurves)
            error =
                ReadCurvesOfFile(this, file, caption.c_str(), single, diagram->diagramType, sets);
        else if (dataSets > 0)
            error = ReadSetsOfFile(this, file, caption.c_str(), single, wanted, sets);
        else
            error = kNoSuitableSets;
        break;
    }
    case kKindText:
    case kKindUvText:
        error = ReadTextFile(this, fileName, sets);
        break;
    default:
        if (FileKindGroup(probe.DetectFile(fileName).kind) == kKindSpreadsheet)
            error = ReadSheetFile(this, fileName, sets);
        else
            error = "Ungeeignetes oder unbekanntes Dateiformat!";
        break;
    }
    if (error) {
        // The readers return null on success. A text that contains characters is shown as an
        // error, while one without any ends the load silently.
        if (*error) FileErrorBox(this, fileName, error, nullptr, 0);
        return false;
    }
    // Every set must fit the diagram (and so the first set).
    for (const auto& item : sets)
        if (KindOf(item->set) != wanted) {
            // Checked for all sets before the snapshot and before the first curve changes, so a
            // single unsuitable set refuses the whole load instead of leaving half of it in the
            // diagram.
            ErrorBox(this, "Die Form (Dimensionalität) der Daten passt nicht zum Diagramm!");
            return false;
        }
    // The state before is kept for the diagram that changes, which need not be
    // the current one.
    if (snapshot)
        if (const int32_t index = page.IndexOf(diagram); index >= 0)
            undoList.PushSnapshot(page.EntryAt(index));
    // Counts how many more sets may be placed: one for a chosen curve, or the number given by a
    // negative target, so -3 allows three. The question below can raise it.
    int32_t left = target >= 0 ? 1 : -target;
    // Several parts of one field for one curve: the curves after it may take the
    // further parts, or new curves are made for them.
    bool newAfterTarget = false;
    if (target >= 0 && sets.size() > 1 && target + 1 < diagram->curveCount) {
        ButtonDlgSpec spec{"2D Datenfeld splitten:",
                           "\nSollen die Daten aus den folgenden Zeilen bzw. Spalten in die "
                           "folgenden Kurven aufgenommen werden?",
                           {"Kurven &überschreiben", "&Neue Kurven erzeugen", "Abbrechen"},
                           nullptr,
                           0,
                           0,
                           0,
                           kWorkbookFieldHelp};
        ButtonDialog dialog(this, &spec);
        dialog.RunModal();
        if (spec.result != 1 && spec.result != 2) return false;
        // Overwriting is limited by the curves from the target to the last. With five parts, four
        // curves and target 1 the count is min(5, 4 - 1) = 3.
        if (spec.result == 1)
            left = int32_t(std::min<size_t>(sets.size(), size_t(diagram->curveCount - target)));
        else
            newAfterTarget = true;
    }
    int32_t next = target; // the curve the next part goes into; negative: a new one
    for (size_t i = 0; i < sets.size(); ++i) {
        auto& item = sets[i];
        if (newAfterTarget && i == 1) {
            // The first part went into the chosen curve; the others make new ones.
            next = -1;
            // Set before the count is checked and reduced below. With three parts the first has
            // used up the single place of the chosen curve, and this opens two more for the new
            // curves.
            left = int32_t(sets.size()) - 1;
        }
        if (left-- <= 0) {
            ErrorBox(this, "Die Daten konnten nicht übernommen werden!");
            break;
        }
        Curve* c = nullptr;
        if (next >= 0) {
            // Moves on with each part, so the parts of a field go into consecutive curves starting
            // at the target. For new curves the number stays negative and this branch is not
            // entered.
            c = diagram->CurveAt(next++);
            if (!c || !c->SetDataFromSet(item->set, false)) {
                ErrorBox(this, "Die Daten konnten nicht übernommen werden!");
                break;
            }
        } else {
            c = diagram->AddCurveFromDataSet(item->set, -1, true);
            if (!c) {
                ErrorBox(this, "Aus dem Datensatz konnte keine Kurve erzeugt werden!");
                break;
            }
            if (diagram->diagramType == kDiagramContour) c->InitContourParams(0);
        }
        if (!item->name.empty()) c->SetName(item->name.c_str(), 3);
        if (!item->comment.empty()) c->SetText(0, item->comment.c_str());
    }
    // Data read into existing curves are shown where they lie.
    if (target >= 0) FitAxesToData(this, *diagram);
    // Also reached after the loop was left early, because the curves filled before the failure
    // keep their new data and have to be redrawn.
    OnDiagramChanged(nullptr);
    return true;
}
