// The data view's commands as a person reaches them through the frame menu, the
// context menu and the keys: the diagram kind, logarithmic axes, the limits, the
// layout, the legend, the title, conversion into a plot window, the clipboard,
// deleting, and files dropped from the desktop.
#include "docwin/data_view.h"

#include "datafiles/clip_formats.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_layout.h"
#include "platform/base/drop_handle.h"
#include "platform/qt/accel.h"
#include "platform/qt/menu.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plot/model/element_address.h"
#include "plotwin/menu_text.h"
#include "plotwin/plot_clipboard.h"
#include "plotwin/plot_window.h"
#include "shell/client/velquo.h"
#include "shell/client/dset_files.h"
#include "shell/client/velquo_data.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"

#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Paste gives this refusal for curve, diagram, plot, polynomial and array formats, and the next
// one for a plain data set. The third is for a data-set object whose number leads to no
// displayable set.
constexpr const char* kViewRefusesDiagramsText =
    "Diagramme und Kurven können nicht in Datenansichten eingefügt werden!";
constexpr const char* kOnlyObjectsText = "Datenansichten können nur Datensatz-Objekte darstellen!";
constexpr const char* kNotDisplayableText =
    "Der Datensatz in der Zwischenablage ist nicht in Datenansichten darstellbar!";
constexpr const char* kOverwriteOwnStylesText =
    "Alle lokalen Einstellungen zur Kurvendarstellung überschreiben?";
constexpr const char* kCopySetFailedText = "Fehler beim Kopieren des Datensatzes!";
constexpr const char* kTitlePrompt =
    "Titel für Datenansicht vorgeben (leer für automatische Titelerzeugung)";

// The axis of a log command: 0 X, 1 Y, 2 Z, 3 the value axis (Y in 2-D diagrams,
// Z otherwise); null when the diagram has none.
Axis* LogAxis(Diagram& d, int32_t kind) {
    // The value axis has to be resolved first: in a 2-D diagram kind 3 becomes Y and passes the
    // next test, while an explicit Z command (kind 2) there means the second Y axis,
    // AxisAt(kAxisY, 1).
    if (kind == 3) kind = d.diagramType == kDiagram2D ? kAxisY : kAxisZ;
    if (kind == kAxisZ && d.diagramType == kDiagram2D) return d.AxisAt(kAxisY, 1);
    return d.AxisAt(kind, 0);
}

} // namespace

// Commands ---------------------------------------------------------------------------

void DataWindow::CmDisplay(win::UINT id) {
    // The choice is stored before SetDiagramKind is called and stays stored when that call returns
    // false; CeDisplay then marks the new command although nothing is rebuilt.
    displayCommand_ = int32_t(id);
    if (!SetDiagramKind(false)) return;
    Rebuild();
    // The fit comes after Rebuild so that it works on the curves made for the new diagram kind,
    // and before the repaint so that the new limits are drawn at once.
    if (flags_ & kViewLimitsFixed) FitAxes();
    Repaint();
}

void DataWindow::CeDisplay(win::CommandEnabler& ce) {
    // The check follows the chosen command, not the kind the diagram has at the moment, so the
    // automatic choice stays recognisable as such.
    ce.SetCheck(int32_t(ce.id) == displayCommand_ ? 1 : 0);
}

void DataWindow::CmLogAxis(win::UINT id) {
    // The command's distance from CM_LOGX is the axis kind: 7211 gives 0 for X, 7214 gives 3 for
    // the value axis. The four command ids must therefore stay consecutive.
    Axis* axis = LogAxis(Dgm(), int32_t(id) - CM_LOGX);
    if (!axis) return;
    // A toggle with its boundary between 2 and 3: scale types 0 to 2 switch to index 3, types from
    // 3 up go back to index 0. CeLogAxis uses the same boundary for its check mark, so both must
    // change together.
    axis->SetScaleTypeByIndex(axis->scaleType < 3 ? 3 : 0);
    FitAxes();
    Changed();
}

void DataWindow::CeLogAxis(win::CommandEnabler& ce) {
    // A stopped view counts as having no axis, so the command is disabled without consulting the
    // diagram.
    const Axis* axis = stopped_ ? nullptr : LogAxis(Dgm(), int32_t(ce.id) - CM_LOGX);
    ce.Enable(axis != nullptr);
    if (axis) ce.SetCheck(axis->scaleType > 2 ? 1 : 0);
}

void DataWindow::CmFitLimits() {
    FitAxes();
    Changed();
}

void DataWindow::CmExactLimits() {
    // The flag flips before the fit, so that the fit and repaint that follow already run under the
    // new setting.
    flags_ ^= kViewExactLimits;
    CmFitLimits();
}

void DataWindow::CmFixLimits() {
    // Only the flag changes; the present limits stay as they are and nothing is redrawn.
    flags_ ^= kViewLimitsFixed;
}

void DataWindow::CmAutoLayout() {
    // The flag means "fixed", the opposite of the menu text, which is why CeFlag shows the check
    // mark when it is clear.
    flags_ ^= kViewLayoutFixed;
    // Back to the automatic layout: the diagram is laid out anew.
    if (!(flags_ & kViewLayoutFixed)) Changed();
}

void DataWindow::CmLegend() {
    // While the legend is still placed automatically and hidden, it gets a starting position
    // before ShowLegend runs. This test has to precede the clearing of the flag below; once the
    // flag is gone, later calls leave the position alone.
    if ((flags_ & kViewLegendAuto) && !Dgm().legendShown)
        Dgm().SetLegendPosition(0.995, 0.995, 0x50);
    flags_ &= ~kViewLegendAuto;
    Dgm().ShowLegend(2);
    Changed();
}

void DataWindow::CeFlag(win::CommandEnabler& ce) {
    switch (ce.id) {
    case CM_AUTOLAYOUT:
        ce.SetCheck(flags_ & kViewLayoutFixed ? 0 : 1);
        break;
    case CM_FIXLIMITS:
        ce.SetCheck(flags_ & kViewLimitsFixed ? 1 : 0);
        break;
    case CM_EXACTLIMITS:
        ce.SetCheck(flags_ & kViewExactLimits ? 1 : 0);
        break;
    case CM_VIEWLEGEND:
        ce.SetCheck(Dgm().legendShown ? 1 : 0);
        break;
    case CM_VIEWTITLE:
        ce.SetCheck(flags_ & kViewUserTitle ? 1 : 0);
        break;
    default:
        break;
    }
}

void DataWindow::CmTitle() {
    // Room for 80 characters and the terminator; a longer current title is cut before the dialog
    // shows it.
    char line[81] = {};
    std::snprintf(line, sizeof line, "%s", DiagWindow::title);
    CmntDialog dialog(this, line, int32_t(sizeof line), nullptr, kTitlePrompt);
    dialog.SetSkipButton(true, "&Automatischer Titel");
    const int result = dialog.Execute();
    // OK takes the edited line, the skip button passes null to return to the automatic title, and
    // any other result leaves the title unchanged.
    if (result == win::IDOK)
        SetTitle(line);
    else if (result == kCommentSkipResult)
        SetTitle(nullptr);
}

void DataWindow::CmConvert() {
    ConvertToPlot();
    SetFocus();
    // The close is posted rather than sent, so the frame handles it after this method has returned
    // and the view is not destroyed while its own code is running.
    if (Parent()) Parent()->Post(win::WM_CLOSE, 0, 0);
}

PlotWindow* DataWindow::ConvertToPlot() {
    // The whole caption is limited to 199 characters. The prefix takes 9 of them, leaving at most
    // 190 for the frame's title.
    const std::string caption =
        ("Plot von " + (Parent() ? Parent()->GetWindowText() : std::string())).substr(0, 199);
    Diagram* copy = Diagram::ConstructCopy(Dgm(), true);
    if (!copy) return nullptr;
    PlotWindow* plot = NewPlotFrame(client_, copy, caption.c_str(), nullptr, nullptr);
    if (!plot) return nullptr;
    plot->SetPalette(&palette);
    // Curves are numbered by shown sets only, in ascending set order, so k advances just for
    // those. With sets 0, 2 and 5 shown, curves 0, 1 and 2 get their names. The loop ends at the
    // first missing curve or set.
    int32_t k = 0;
    for (int32_t n = 0; n < sel_.Count(); ++n) {
        if (!IsShown(n)) continue;
        Curve* c = copy->CurveAt(k++);
        const VelquoData* set = client_->At(n);
        if (!c || !set) break;
        const std::string name = set->Name();
        c->SetName(name.c_str(), 3);
        c->SetAllTexts(name.c_str());
    }
    copy->SetAutoColor(-5);
    // A legend already shown keeps its place; otherwise one is placed and switched on, so that the
    // names just given to the curves can be read in the plot.
    if (!copy->legendShown) {
        copy->SetLegendPosition(0.1, 0.9, 0);
        copy->ShowLegend(1);
    }
    plot->Redraw(true);
    return plot;
}

// The clipboard ---------------------------------------------------------------------

void DataWindow::CmCopy() {
    const DiagElement* marked = MarkedObject();
    if (marked && marked->type == kElemCurve) {
        // For a marked curve the data set behind it is copied, not the curve as a diagram element;
        // CmCopyAsCurve is the command for the latter. A curve without a set gives the same
        // message as a failed copy.
        const int32_t n = CurveDataSet(marked->index);
        if (n < 0 || !client_->Files().CopyDataSetsToClipboard(n))
            ErrorBox(this, kCopySetFailedText);
        return;
    }
    CmCopyDiagram();
}

void DataWindow::CmCut() {
    // Copying comes first and an error ends the command, so nothing is deleted that did not reach
    // the clipboard. A marked curve is copied here as a diagram element, unlike in CmCopy.
    if (const char* error = CopyDiagramElement(GetHandle(), &Dgm(), MarkedObject())) {
        ErrorBox(this, error);
        return;
    }
    Delete();
}

void DataWindow::Delete() {
    const DiagElement* marked = MarkedObject();
    if (!marked) return;
    // The element is copied so that the steps below do not depend on the mark, which may go away
    // while things are removed.
    const DiagElement e = *marked;
    if (e.type == kElemDiagram || e.type == kElemDataArea) {
        // Curves are derived from the selection, so removing them means clearing the shown flag
        // and rebuilding; a curve deleted only from the diagram would return with the next
        // Rebuild. The data sets themselves stay in the client.
        sel_.ChangeAllFlags(kSelShown, false);
    } else if (e.type == kElemCurve) {
        const int32_t n = CurveDataSet(e.index);
        if (n < 0 || !sel_.GoTo(n)) return;
        *sel_.CurrentEntry() &= ~uint32_t(kSelShown);
    } else {
        DeleteMarked();
        if (Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
        return;
    }
    if (Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
    selection.CloseContext();
    Rebuild();
}

bool DataWindow::EditKey(uint32_t key) {
    if (key != win::VK_DELETE) return false;
    // The key counts as handled even when nothing is marked and Delete does nothing.
    Delete();
    return true;
}

// Errors in opening or reading the clipboard are returned for the caller to show. Refusals and
// failed insertions are reported here and return null, so null does not mean that something was
// pasted.
const char* DataWindow::Paste() {
    const int32_t format = FindClipboardFormat();
    switch (format) {
    case kClipCurve:
    case kClipDiagram:
    case kClipPlot:
    case kClipPolynomial:
    case kClipArray:
        ErrorBox(this, kViewRefusesDiagramsText);
        return nullptr;
    case kClipDataSet:
        ErrorBox(this, kOnlyObjectsText);
        return nullptr;
    case kClipDataSetObject: {
        XtdClipbdFile file(GetHandle(), kClipDataSetObject);
        if (const char* error = file.OpenError()) return error;
        XdfDataSetObjectHeader header{};
        if (const char* error = file.ReadDataSetObjectHeader(0, header)) return error;
        // The header's set number is all that is needed, so the clipboard file is released before
        // the view is changed or a message box waits for the user.
        file.Release();
        const int32_t n = header.number;
        const VelquoData* set = client_->At(n);
        const bool shown = set && DimensionKind(*set) != 0;
        if (shown) ShowSets(&n, 1, kShowAdd);
        if (Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
        if (!shown) {
            Rebuild();
            ErrorBox(this, kNotDisplayableText);
        }
        return nullptr;
    }
    default: {
        // The insertion gets its own copy of the mark, or an empty element when nothing is marked.
        DiagElement marked = MarkedObject() ? *MarkedObject() : DiagElement{};
        if (const char* error = PasteIntoDiagram(GetHandle(), &Dgm(), &marked))
            ErrorBoxTitled(this, error, "Fehler beim Einfügen");
        else
            Changed();
        return nullptr;
    }
    }
}

void DataWindow::CmPaste() {
    if (const char* error = Paste()) ErrorBox(this, error);
}

void DataWindow::CePaste(win::CommandEnabler& ce) {
    const int32_t format = FindClipboardFormat();
    // These two formats are ruled out before the diagram is asked. A data-set object enables the
    // command regardless of the diagram, and whether its set can be displayed is settled only in
    // Paste.
    if (format == kClipPlot || format == kClipPolynomial) {
        ce.Enable(false);
        return;
    }
    ce.Enable(format == kClipDataSetObject || CanPasteIntoDiagram(&Dgm(), MarkedObject()));
}

void DataWindow::CeMarked(win::CommandEnabler& ce) {
    ce.Enable(MarkedObject() != nullptr);
}

// Curve styles ----------------------------------------------------------------------

int32_t DataWindow::MarkedCurveSet() {
    const DiagElement* marked = MarkedObject();
    return marked && marked->type == kElemCurve ? CurveDataSet(marked->index) : -1;
}

void DataWindow::CmCurveStyle(win::UINT id) {
    const int32_t n = MarkedCurveSet();
    if (n < 0 || !sel_.GoTo(n)) return;
    // The command's distance from CM_CURVELINE shifts the line bit: 7238 by 0, 7239 by 1 for
    // symbols, 7240 by 2 for labels. The commands and the selection bits must keep the same order
    // without gaps.
    const uint32_t bit = uint32_t(kSelLine) << (int32_t(id) - CM_CURVELINE);
    uint32_t& entry = *sel_.CurrentEntry();
    if (flags_ & kViewOwnSettings) {
        // Only this view's curve changes.
        entry ^= bit;
        if (stopped_)
            Rebuild();
        else
            UpdateCurveStyles();
    } else if (VelquoData* set = client_->At(n)) {
        // The set's own style: every window showing it follows.
        const bool on = !(entry & bit);
        if (bit == kSelLine)
            set->layout.ShowLineOfLayout(on);
        else if (bit == kSelSymbols)
            set->layout.ShowSymbol(on);
        else
            set->layout.EnableDataLabels(on);
        client_->CurveStyleChanged(n);
    }
    Changed();
}

void DataWindow::CeCurveStyle(win::CommandEnabler& ce) {
    const int32_t n = MarkedCurveSet();
    // GoTo also positions the selection, so CurrentEntry may be read below only when this is true.
    const bool marked = n >= 0 && sel_.GoTo(n);
    ce.Enable(marked);
    const uint32_t bit = uint32_t(kSelLine) << (int32_t(ce.id) - CM_CURVELINE);
    ce.SetCheck(marked && (*sel_.CurrentEntry() & bit) ? 1 : 0);
}

void DataWindow::CmOwnSettings() {
    if (!(flags_ & kViewOwnSettings)) {
        // The entries keep their values; from now on they are the view's own.
        flags_ |= kViewOwnSettings;
    } else {
        const std::string caption = Parent() ? Parent()->GetWindowText() : std::string();
        // Any answer but Yes leaves before the flag or an entry has changed, so the view keeps its
        // own styles.
        if (TitledMessageBox(this, kOverwriteOwnStylesText, caption.c_str(),
                             win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
            return;
        flags_ &= ~kViewOwnSettings;
        // The result tells whether the refresh altered anything; without a difference the curves
        // need no restyling, except that a stopped view is rebuilt in either case.
        const bool differed = sel_.RefreshAll(true);
        if (stopped_)
            Rebuild();
        else if (differed)
            UpdateCurveStyles();
    }
    Changed();
}

void DataWindow::CeOwnSettings(win::CommandEnabler& ce) {
    ce.SetCheck(flags_ & kViewOwnSettings ? 1 : 0);
}

// Menus and drops ---------------------------------------------------------------------

void DataWindow::ContextMenu(win::POINT at) {
    const std::unique_ptr<win::Menu> menu = win::Menu::Load(kDataViewContextMenu);
    if (!menu || menu->Items().empty()) return;
    // Brings the display command up to date before the menu opens, since CeDisplay takes its check
    // mark from it.
    SyncDisplayCommand();
    std::vector<win::MenuItem> items = menu->Items().front().items;
    std::string name;
    std::vector<win::MenuItem> sub = ContextSubmenu(name);
    // The element's name without a diagram number.
    if (name.rfind("Diagramm", 0) == 0) name = "Diagramm";
    const int32_t set = MarkedCurveSet();
    if (!sub.empty() && name.rfind("Kurve", 0) == 0) {
        // A marked curve: its style toggles, its data set and the point clicked.
        sub.push_back({0, "", win::MF_SEPARATOR, {}});
        sub.push_back({CM_CURVELINE, "K&urvenlinie", win::MF_STRING, {}});
        sub.push_back({CM_CURVELINE + 1, "&Symbole", win::MF_STRING, {}});
        sub.push_back({CM_CURVELABELS, "&Datenpunktbeschriftung", win::MF_STRING, {}});
        sub.push_back({CM_OWNSETTINGS, "&Eigene Einstellungen", win::MF_STRING, {}});
        if (set >= 0 && client_ && client_->At(set)) {
            const char* setName = client_->At(set)->Name();
            // An unnamed set appears by its number counted from 1: set index 4 becomes "D5".
            const std::string shown = setName[0] ? setName : "D" + std::to_string(set + 1);
            AppendMenuFromText(sub, shown.c_str(), CM_EDITCURVESET);
        }
        const auto copy = std::find_if(sub.begin(), sub.end(),
                                       [](const win::MenuItem& i) { return i.id == CM_VIEWCOPY; });
        // The entry goes directly before the normal copy command, or at the end of the submenu
        // when that command is absent.
        sub.insert(copy, {CM_COPYASCURVE, "K&opieren als Kurve", win::MF_STRING, {}});
        if (set >= 0) CopyCoordinates(sub, at);
    }
    if (!sub.empty()) {
        win::MenuItem popup{0, name, win::MF_POPUP, {}};
        popup.items = std::move(sub);
        items.insert(items.begin(), {popup, win::MenuItem{0, "", win::MF_SEPARATOR, {}}});
    }
    const win::Menu popup(std::move(items));
    const win::POINT screen = ClientToScreen(at);
    TrackPopupMenu(popup, win::TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

win::LRESULT DataWindow::EvDropFiles(win::WPARAM drop, win::LPARAM) {
    if (!client_) return 0;
    // Further drops are refused while the client works on this one. The message is sent, not
    // posted, so its handling is over before drops are accepted again and the sets are searched.
    DragAcceptFiles(false);
    SyncDisplayCommand();
    client_->Send(shell::WM_FILESDROPPED, drop, 1);
    DragAcceptFiles(true);
    std::vector<int32_t> added;
    for (int32_t n = 0; n < client_->Count(); ++n) {
        const VelquoData* set = client_->At(n);
        // Sets flagged as new are picked out after the drop, and only those of dimension kind 2 or
        // more; Paste, in contrast, accepts any kind other than 0.
        if (set && (set->flags & kSetNew) && DimensionKind(*set) >= 2) added.push_back(n);
    }
    if (added.empty()) return 0;
    if (Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
    ShowSets(added.data(), int32_t(added.size()), kShowAdd);
    return 0;
}

bool DataWindow::PreProcessMsg(win::MSG& msg) {
    // Without a loaded table, or when it does not translate the message, the diagram window's own
    // handling gets it.
    if (const win::AccelTable* keys = win::FindAccelTable(kDataViewMenu);
        keys && keys->Translate(*this, msg))
        return true;
    return DiagWindow::PreProcessMsg(msg);
}

void DataWindow::Changed() {
    // Sent, so the frame has dealt with the change before the repaint is requested.
    if (Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
    Repaint();
}
