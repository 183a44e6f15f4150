// The data view: its window, the rebuilding of curves from the shown data sets,
// the automatic diagram kind, the caption, the client's notifications and the
// drop of data sets.
#include "docwin/data_view.h"

#include "docwin/window_requests.h"

#include "core/containers/block_chain.h"
#include "datafiles/xdf_container.h"
#include "docwin/dset_dialogs.h"
#include "docwin/dset_list.h"
#include "plotwin/plot_clipboard.h"
#include "platform/qt/dc.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_records.h"
#include "core/strings/new_str.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/shell_messages.h"
#include "shell/client/projects.h"
#include "shell/client/velquo.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "shell/plotframe/plot_frame.h"
#include "uikit/dialogs/message_boxes.h"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Called by Paint after each Draw and before the severity is read. It gets the status by non-const
// reference, so a hook can change which message box follows, or whether the view stops. Null means
// no call.
void (*g_drawHook)(DrawStatus&) = nullptr;

// Compared with the byte length before each part is appended, not after, so a list of 199 bytes
// still takes one more part. The name of a single set and the suffix of a user title are added
// without regard to it.
constexpr int32_t kCaptionLimit = 200;

// The set's own name if it has one, else its number counted from 1: an unnamed set at index 4
// becomes "D5". UpdateCaption numbers the sets the same way, so caption and curve names agree.
std::string CurveName(const VelquoData& set, int32_t n) {
    if (set.Name()[0]) return set.Name();
    char text[16];
    std::snprintf(text, sizeof text, "D%d", n + 1);
    return text;
}

} // namespace

void DataWindow::SetDrawHookForTesting(void (*hook)(DrawStatus&)) {
    g_drawHook = hook;
}

// The range entries send each command id between their two ends to one handler, so the ids from
// CM_DISPLAY2D to CM_DISPLAYAUTO, CM_LOGX to CM_LOGVALUE and the other pairs have to stay
// contiguous. An id placed between them would reach that handler too.
VQ_DEFINE_RESPONSE_TABLE(
    DataWindow, DiagPrnWin, win::OnMessage<&DataWindow::EvDropDataSets>(WM_DROPDATASETS),
    win::OnMessage<&DataWindow::EvDropFiles>(win::WM_DROPFILES),
    win::OnMessage<&DataWindow::EvContextMenu>(win::WM_CONTEXTMENU),
    win::OnCommand<&DataWindow::CmSelectData>(CM_SELECTDATA),
    win::OnCommand<&DataWindow::CmCreatePlot>(CM_CREATEPLOT),
    win::OnCommand<&DataWindow::CmConvert>(CM_CONVERTTOPLOT),
    win::OnCommandRange<&DataWindow::CmDisplay>(CM_DISPLAY2D, CM_DISPLAYAUTO),
    win::OnCommandEnableRange<&DataWindow::CeDisplay>(CM_DISPLAY2D, CM_DISPLAYAUTO),
    win::OnCommandRange<&DataWindow::CmLogAxis>(CM_LOGX, CM_LOGVALUE),
    win::OnCommandEnableRange<&DataWindow::CeLogAxis>(CM_LOGX, CM_LOGVALUE),
    win::OnCommand<&DataWindow::CmFitLimits>(CM_FITLIMITS),
    win::OnCommand<&DataWindow::CmExactLimits>(CM_EXACTLIMITS),
    win::OnCommand<&DataWindow::CmFixLimits>(CM_FIXLIMITS),
    win::OnCommand<&DataWindow::CmAutoLayout>(CM_AUTOLAYOUT),
    win::OnCommand<&DataWindow::CmLegend>(CM_VIEWLEGEND),
    win::OnCommand<&DataWindow::CmTitle>(CM_VIEWTITLE),
    win::OnCommandEnable<&DataWindow::CeFlag>(CM_EXACTLIMITS),
    win::OnCommandEnable<&DataWindow::CeFlag>(CM_FIXLIMITS),
    win::OnCommandEnable<&DataWindow::CeFlag>(CM_AUTOLAYOUT),
    win::OnCommandEnable<&DataWindow::CeFlag>(CM_VIEWLEGEND),
    win::OnCommandEnable<&DataWindow::CeFlag>(CM_VIEWTITLE),
    win::OnCommand<&DataWindow::CmCopy>(CM_VIEWCOPY),
    win::OnCommand<&DataWindow::CmCut>(CM_VIEWCUT),
    win::OnCommand<&DataWindow::CmDelete>(CM_VIEWDELETE),
    win::OnCommand<&DataWindow::CmPaste>(CM_VIEWPASTE),
    win::OnCommandEnable<&DataWindow::CeMarked>(CM_VIEWCUT),
    win::OnCommandEnable<&DataWindow::CeMarked>(CM_VIEWDELETE),
    win::OnCommandEnable<&DataWindow::CePaste>(CM_VIEWPASTE),
    win::OnCommandRange<&DataWindow::CmCurveStyle>(CM_CURVELINE, CM_CURVELABELS),
    win::OnCommandEnableRange<&DataWindow::CeCurveStyle>(CM_CURVELINE, CM_CURVELABELS),
    win::OnCommand<&DataWindow::CmOwnSettings>(CM_OWNSETTINGS),
    win::OnCommandEnable<&DataWindow::CeOwnSettings>(CM_OWNSETTINGS),
    win::OnCommandRange<&DataWindow::CmSettingsDialog>(CM_VIEWLAYOUTDLG, CM_VIEWPOLYDLG),
    win::OnCommand<&DataWindow::CmCopyAsCurve>(CM_COPYASCURVE),
    win::OnCommand<&DataWindow::CmEditCurveSet>(CM_EDITCURVESET),
    win::OnCommand<&DataWindow::CmPointCoordinates>(kCmPointCoordinates),
    win::OnCommand<&DataWindow::CmPrint>(CM_VIEWPRINT),
    win::OnCommandEnable<&DataWindow::CePrint>(CM_VIEWPRINT),
    win::OnCommand<&DataWindow::CmHelp>(CM_VIEWHELP))

win::LRESULT DataWindow::EvContextMenu(win::WPARAM, win::LPARAM at) {
    // From the keyboard (no point) the menu opens at the top left corner.
    const auto x = int16_t(win::LOWORD(uintptr_t(at))), y = int16_t(win::HIWORD(uintptr_t(at)));
    // The coordinates were narrowed to int16_t first, so that points left of or above the screen
    // origin stay negative and 0xFFFF compares equal to -1.
    ContextMenu(x == -1 && y == -1 ? win::POINT{0, 0} : ScreenToClient(win::POINT{x, y}));
    return 0;
}

// The mask picks the first content. 0 gives an empty view that asks for its sets in SetupWindow,
// 0xFFFFFFFF leaves the selection alone for ApplyProjectWords to fill, and another value shows the
// sets that have one of its flag bits. The curves themselves are not built here but in
// SetupWindow, through Rebuild.
DataWindow::DataWindow(win::Window* parent, const char* title, Velquo* client, uint32_t mask)
    : DiagPrnWin(parent, title), client_(client), sel_(client) {
    InitSettings();
    // The view's diagram fills the window whatever its aspect.
    SetFixedAspect(false);
    flags_ = 0;
    ResetDiagram(kDiagram2D);
    // The view's diagram keeps no undo copies.
    Dgm().CommitBackup(false);
    if (client_) SetPalette(&client_->Palette());
    sel_.RefreshAll(false);
    stopped_ = mask == 0;
    if (mask != 0 && mask != 0xFFFFFFFF)
        for (VelquoData* set = sel_.GoTo(0); set; set = sel_.Next())
            if ((set->flags & mask) && DimensionKind(*set) != 0) *sel_.CurrentEntry() |= kSelShown;
    Dgm().SetLegendLayout(3, false, false, true, -5);
    displayCommand_ = CM_DISPLAYAUTO;
    flags_ |= kViewDateFormat;
}

DataWindow::~DataWindow() {
    currentDiagram = nullptr;
}

// Inside a DMDIChild that has a view area the widget goes there, not under the given parent. A
// layout already on that area is reused, because a Qt widget can hold just one, and the zero
// margins let the view fill the area.
QWidget* DataWindow::MakeWidget(QWidget* parentWidget) {
    auto* frame = dynamic_cast<DMDIChild*>(Parent());
    QWidget* host = frame && frame->ViewArea() ? frame->ViewArea() : parentWidget;
    auto* w = new QWidget(host);
    w->setAutoFillBackground(false);
    if (frame && host == frame->ViewArea()) {
        auto* layout = host->layout() ? host->layout() : new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(w);
    }
    return w;
}

void DataWindow::SetupWindow() {
    DiagWindow::SetupWindow();
    DragAcceptFiles(true);
    // A view fresh from the constructor is forced to a new diagram. One read from a project has
    // kViewLaidOut set and keeps its diagram with the axes read from the file, unless its kind
    // differs from what the display command asks for.
    SetDiagramKind(!(flags_ & kViewLaidOut));
    // Taken before Rebuild, which overwrites stopped_. Afterwards the flag is cleared even with no
    // curve, so a new empty view still draws its diagram.
    const bool wasStopped = stopped_;
    Rebuild();
    stopped_ = false;
    // A view made empty asks at once which sets it shall show.
    if (wasStopped) Post(win::WM_COMMAND, CM_SELECTDATA, 0);
}

void DataWindow::CmSelectData() {
    RunDataViewDialog(this, client_);
}

void DataWindow::CmCreatePlot() {
    RunPAuswahlDialog(client_);
}

// The shown bit alone is not enough: the set must exist and have a dimension. One-dimensional sets
// pass here, but Rebuild clears their bit, so after a rebuild the k-th set that passes belongs to
// the k-th curve. CurveDataSet, UpdateCurveStyles, NameCurves and OnDiagramChanged count on that
// pairing.
bool DataWindow::IsShown(int32_t n) {
    if (!(sel_.Entry(n) & kSelShown) || n >= sel_.Count()) return false;
    const VelquoData* set = client_ ? client_->At(n) : nullptr;
    return set && DimensionKind(*set) > 0;
}

// Deletes the curves and adds one for each shown set, in chain order. With the automatic command
// and free limits, a first round may find that the diagram kind does not suit the sets; the kind
// is then switched and a second round builds the curves again. Two rounds are the limit, so the
// kind cannot flip back and forth.
void DataWindow::Rebuild() {
    // While this is set Paint fills the background and returns, so no half-built diagram is drawn.
    // It also stands for a view with nothing to show, which is why the end of the method sets it
    // from the count.
    stopped_ = true;
    Dgm().DeleteCurve(-1);
    const bool automatic = displayCommand_ == CM_DISPLAYAUTO && !(flags_ & kViewLimitsFixed);
    bool switchKind = automatic;
    int32_t count = 0;
    for (int32_t round = 0; round < 2; ++round) {
        count = 0;
        bool leave = false;
        for (VelquoData* set = sel_.GoTo(0); set && !leave; set = sel_.Next()) {
            uint32_t& entry = *sel_.CurrentEntry();
            if (!(entry & kSelShown)) continue;
            const int32_t d = DimensionKind(*set);
            if (d < 2) {
                // The bit goes as well as the curve, since a shown set without a curve would shift
                // the pairing of sets and curves for those after it. A failed AddCurveFromArrays
                // is treated alike below.
                entry &= ~uint32_t(kSelShown);
                continue;
            }
            ++count;
            const int32_t f = Dgm().diagramType == kDiagram2D ? 2 : 3;
            // A 3-D set in a 2-D diagram ends the round at once. With D1 two-dimensional and D2
            // three-dimensional, D1 matches and clears switchKind, then D2 has d = 3 above f = 2
            // and sets it again, so round two builds both in a 3-D diagram. The set is already
            // counted, so count is above 0 when the switch is decided.
            if (d > f && automatic) {
                switchKind = true;
                leave = true;
                break;
            }
            // One set that matches the diagram's kind cancels the switch. If none does, as with
            // 2-D sets alone in a 3-D or contour diagram, the value stays true through the round
            // and the diagram goes back to 2-D.
            const bool nextSwitch = d == f ? false : switchKind;
            Curve* c = Dgm().AddCurveFromArrays(&set->X, &set->Y, d == 3 ? &set->Z : nullptr, 1,
                                                false, false);
            if (!c) {
                entry &= ~uint32_t(kSelShown);
                --count;
            } else {
                // The set's number goes with the curve's data, so the curve's
                // element name and the plot requests name the set.
                if (c->data) c->data->dataSetNumber = sel_.Index();
                c->ApplyLayout(set->layout);
                c->SetName(CurveName(*set, sel_.Index()).c_str(), 2);
                if (Dgm().diagramType == kDiagramContour && d == 3) {
                    c->InitContourParams(0);
                    c->SetDrawMode(0, false);
                }
            }
            switchKind = nextSwitch;
        }
        if (!(count > 0 && switchKind) || round == 1) break;
        // The shown sets call for the other kind: switch and build again.
        Dgm().DeleteCurve(-1);
        displayCommand_ = CM_DISPLAYAUTO;
        // Forced, because the diagram has to be made anew. With CM_DISPLAYAUTO in force the kind
        // comes from the shown bits, which survive the deletion of the curves.
        SetDiagramKind(true);
        // The new diagram has not been scaled for the window yet. Paint sets the flag again once
        // it has done so.
        flags_ &= ~kViewLaidOut;
        switchKind = automatic;
    }
    if (count > 0) {
        // Fitting waits until the curves are in, as it works from them. An automatic legend
        // appears from the second curve on.
        if (!(flags_ & kViewLimitsFixed)) FitAxes();
        if (flags_ & kViewLegendAuto) Dgm().ShowLegend(count > 1 ? 1 : 0);
    }
    UpdateCurveStyles();
    UpdateCaption(false);
    stopped_ = count == 0;
    Repaint();
}

void DataWindow::FitAxes() {
    Dgm().AutoScaleAll(!(flags_ & kViewExactLimits));
}

// The way back from a curve to its set: with sets 1, 4 and 6 shown, curve 1 gives set 4. The
// counter moves for shown sets alone, because && skips i++ for the others. -1 means there is no
// such curve.
int32_t DataWindow::CurveDataSet(int32_t k) {
    int32_t i = 0;
    for (int32_t n = 0; n < sel_.Count(); ++n)
        if (IsShown(n) && i++ == k) return n;
    return -1;
}

// Gives the existing curves the line, symbol, label and colour state of their selection entries
// without building them again. k advances once per shown set, in step with the order in which
// Rebuild added the curves.
void DataWindow::UpdateCurveStyles() {
    int32_t k = 0;
    const bool own = flags_ & kViewOwnSettings;
    for (int32_t n = 0; n < sel_.Count(); ++n) {
        if (!IsShown(n)) continue;
        Curve* c = Dgm().CurveAt(k++);
        const VelquoData* set = client_->At(n);
        if (!c || !set) break;
        const uint32_t e = sel_.Entry(n);
        if (e & kSelLabels) {
            if (!own && set->layout.dataLabels)
                c->SetDataLabels(*set->layout.dataLabels);
            else
                c->EnableDataLabels(true);
        } else {
            c->EnableDataLabels(false);
        }
        c->ShowLine((e & kSelLine) != 0);
        c->SetDrawMode((e & kSelLine) && Dgm().diagramType != kDiagramContour ? 3 : 0, false);
        // The layout's symbol number may carry either sign. Its absolute value keeps the symbol
        // type, and the sign is then set from the entry's bit: type 4 goes in as 4 when symbols
        // are on and as -4 when they are off.
        const int32_t symbol = std::abs(int32_t(set->layout.record.symbolType));
        c->SetSymbol((e & kSelSymbols) ? symbol : -symbol, 0);
        c->SetColors(set->layout.record.colors);
        // Comes after SetColors, so that the colour held in the view's entry wins over the one in
        // the set's layout. With own settings the two can differ.
        c->SetColor(PlotSelection::Value(e));
    }
}

// For the automatic command one shown 3-D set is enough for a 3-D diagram; contour is never chosen
// by itself. The search moves the current entry of sel_, so this must not be called inside another
// GoTo/Next loop over it.
int32_t DataWindow::KindFromCommand(int32_t command) {
    if (command == CM_DISPLAY2D) return kDiagram2D;
    if (command == CM_DISPLAY3D) return kDiagram3D;
    if (command == CM_DISPLAYCONTOUR) return kDiagramContour;
    for (VelquoData* set = sel_.GoTo(0); set; set = sel_.Next())
        if ((*sel_.CurrentEntry() & kSelShown) && DimensionKind(*set) == 3) return kDiagram3D;
    return kDiagram2D;
}

// Brings the command into line with a diagram whose kind no longer follows from it. An automatic
// command that still yields the present kind stays automatic. Otherwise the explicit command
// replaces it, and from then on Rebuild leaves the kind alone.
void DataWindow::SyncDisplayCommand() {
    const int32_t kind = Dgm().diagramType;
    if (kind == KindFromCommand(displayCommand_)) return;
    displayCommand_ = kind == kDiagram3D        ? CM_DISPLAY3D
                      : kind == kDiagramContour ? CM_DISPLAYCONTOUR
                                                : CM_DISPLAY2D;
}

// Makes a new diagram of the kind the display command asks for and returns false if nothing had to
// be done. The curves are deleted on the way, so a caller has to rebuild them afterwards, as
// SetupWindow, ShowSets and Rebuild do.
bool DataWindow::SetDiagramKind(bool force) {
    const int32_t kind = KindFromCommand(displayCommand_);
    if (!force && Dgm().diagramType == kind) return false;
    // The value axis is Y in 2-D and Z otherwise: its scale kind moves with it.
    const bool was2D = Dgm().diagramType == kDiagram2D;
    // -2 marks an axis the old diagram did not use. Going from 2-D with scale kinds {0, 1} the
    // array is {0, 1, -2}, and the swap makes it {0, -2, 1}: the Y scale passes to Z, and Y keeps
    // the new diagram's default because just values above 0 are set again.
    int32_t scale[3] = {-2, -2, -2};
    for (int32_t k = 0; k < Dgm().KindsInUse(); ++k)
        scale[k] = AxisKind(k, 0);
    if (was2D != (kind == kDiagram2D)) std::swap(scale[1], scale[2]);
    Dgm().DeleteCurve(-1);
    ResetDiagram(kind);
    Dgm().CommitBackup(false);
    // Logarithmic kinds come back; the axes are fitted once the curves are.
    for (int32_t k = 0; k < Dgm().KindsInUse(); ++k)
        if (Axis* a = Dgm().AxisAt(k, 0); a && scale[k] > 0) a->SetScaleTypeByIndex(scale[k]);
    if (kind == kDiagram2D)
        for (int32_t k = 0; k < 2; ++k)
            if (Axis* a = Dgm().AxisAt(k, 0)) a->gridSegment = -0.01;
    if (Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
    return true;
}

// Builds the caption from a prefix, the list of shown sets and a suffix. A user title is a
// pattern: its first %s takes the list and %% stands for a percent sign, so "50%% of %s!" gives
// the prefix "50% of " and the suffix "!". A second %s stays as it is written.
bool DataWindow::UpdateCaption(bool set) {
    std::string prefix = "Datenansicht ", suffix;
    if (flags_ & kViewUserTitle) {
        std::string before, after;
        bool found = false;
        for (const char* p = DiagWindow::title; *p; ++p) {
            std::string& part = found ? after : before;
            if (p[0] == '%' && p[1] == '%') {
                part.push_back('%');
                ++p;
            } else if (p[0] == '%' && p[1] == 's' && !found) {
                found = true;
                ++p;
            } else {
                part.push_back(*p);
            }
        }
        if (!found) {
            // A user title without %s does not depend on the sets, so the window text is written
            // just when the title itself has been set, not at each rebuild.
            if (set && Parent()) Parent()->SetWindowText(before);
            return set;
        }
        prefix.swap(before);
        suffix.swap(after);
    }
    std::string text = prefix;
    // Neighbouring sets are joined into runs. Indexes 0, 1, 2, 4 and 5 give "D1 - D3, D5, D6": a
    // run of two is listed with a comma, a longer one with a dash. previous starts at -2, because
    // -1 would make index 0 look like the continuation of a run.
    int32_t shown = 0, single = -1, runStart = -1, previous = -2;
    auto closeRun = [&] {
        if (runStart < 0 || previous == runStart) return;
        char part[24];
        std::snprintf(part, sizeof part, previous == runStart + 1 ? ", D%d" : " - D%d",
                      previous + 1);
        text += part;
    };
    for (int32_t n = 0; n < sel_.Count(); ++n) {
        if (!IsShown(n)) continue;
        ++shown;
        single = n;
        if (n == previous + 1) {
            previous = n;
            continue;
        }
        if (int32_t(text.size()) < kCaptionLimit) closeRun();
        // Asked again, as closing the run may just have reached the limit. The text only grows, so
        // once the limit is passed no later part of the list gets in.
        if (int32_t(text.size()) < kCaptionLimit) {
            char part[24];
            std::snprintf(part, sizeof part, runStart < 0 ? "D%d" : ", D%d", n + 1);
            text += part;
        }
        runStart = previous = n;
    }
    if (int32_t(text.size()) < kCaptionLimit) closeRun();
    if (shown == 1 && client_->At(single) && client_->At(single)->Name()[0]) {
        text += ": ";
        for (const char* p = client_->At(single)->Name(); *p; ++p)
            if (*p != '\n' && *p != '\r') text += *p;
    }
    text += suffix;
    // An equal text is not set again, which also spares the settings dialogs an update at each
    // rebuild.
    if (Parent() && Parent()->GetWindowText() != text) {
        Parent()->SetWindowText(text);
        // The open settings dialogs carry the caption in their titles.
        UpdateSettingsDialogs();
    }
    return false;
}

// A text longer than the title field is cut and terminated. Null or an empty text drops the user
// title and brings back the automatic caption.
void DataWindow::SetTitle(const char* text) {
    if (text && *text) {
        flags_ |= kViewUserTitle;
        std::strncpy(DiagWindow::title, text, sizeof DiagWindow::title - 1);
        DiagWindow::title[sizeof DiagWindow::title - 1] = 0;
        UpdateCaption(true);
        return;
    }
    if (!(flags_ & kViewUserTitle)) return;
    flags_ &= ~kViewUserTitle;
    UpdateCaption(false);
}

// Applies a list of sets to the selection: kShowOnly clears it first, kShowRemove takes the sets
// out, other codes add them. Indexes without a set are skipped. The result counts the listed sets
// with two or more dimensions, so a caller can compare it with the list length to see whether some
// cannot be displayed.
int32_t DataWindow::ShowSets(const int32_t* list, int32_t count, int32_t code) {
    if (code == kShowOnly) sel_.ChangeAllFlags(kSelShown, false);
    int32_t displayable = 0;
    for (int32_t i = 0; i < count; ++i) {
        VelquoData* set = sel_.GoTo(list[i]);
        if (!set) continue;
        if (DimensionKind(*set) >= 2) ++displayable;
        uint32_t& e = *sel_.CurrentEntry();
        e = code == kShowRemove ? e & ~uint32_t(kSelShown) : e | kSelShown;
        if (!(flags_ & kViewOwnSettings)) sel_.RefreshStyle();
    }
    SetDiagramKind(false);
    Rebuild();
    return displayable;
}

// The words are: total count, version, index of the display word, then a pair of set index and
// entry for each shown set, the display word and, with own settings, the colour count and the
// colours. Two shown sets without own colours give w[2] = 3 + 4 = 7 and w[0] = 8.
std::vector<int32_t> DataWindow::ProjectWords() {
    std::vector<int32_t> w = {0, 2, 0};
    for (VelquoData* set = sel_.GoTo(0); set; set = sel_.Next()) {
        const uint32_t e = *sel_.CurrentEntry();
        if (!(e & kSelShown)) continue;
        w.push_back(sel_.Index());
        // The halves of the entry change places: 0x00050003 is stored as 0x00030005.
        // ApplyProjectWords turns them back, so both sides have to change together.
        w.push_back(int32_t((e & 0xFFFF) << 16 | e >> 16));
    }
    w[2] = int32_t(w.size());
    int32_t display = displayCommand_ & 0xFFFF;
    if (flags_ & kViewLimitsFixed) display |= 0x10000;
    if (!(flags_ & kViewLaidOut)) display |= 0x20000;
    if (flags_ & kViewLegendAuto) display |= 0x40000;
    w.push_back(display);
    if (flags_ & kViewOwnSettings) {
        w.push_back(ColorTable::kCount);
        for (int i = 0; i < ColorTable::kCount; ++i)
            w.push_back(int32_t(palette.entries[i]));
    }
    w[0] = int32_t(w.size());
    return w;
}

// The counterpart of ProjectWords. The pairs are matched in one pass over the chain, so they must
// be in ascending set order, as they are written. With pairs for sets 1 and 3, sets 0 and 2 are
// hidden while the pair index waits for its set. Fewer than four words change nothing.
void DataWindow::ApplyProjectWords(const std::vector<int32_t>& w) {
    const int32_t size = int32_t(w.size());
    if (size < 4) return;
    const int32_t version = w[1];
    // The stored index is forced into 3 to size - 1, so that reading the display word at n stays
    // inside the vector whatever the file says.
    const int32_t n = std::clamp(w[2], 3, size - 1);
    int32_t pair = 3;
    for (VelquoData* set = sel_.GoTo(0); set; set = sel_.Next()) {
        uint32_t& e = *sel_.CurrentEntry();
        if (pair + 1 >= n || w[size_t(pair)] != sel_.Index()) {
            e &= ~uint32_t(kSelShown);
            continue;
        }
        uint32_t packed = uint32_t(w[size_t(pair) + 1]);
        // Records of version 0 had no line bit: their curves always had a line.
        if (version == 0 && !(packed & 0x380000)) packed |= uint32_t(kSelLine) << 16;
        e = (packed & 0xFFFF) << 16 | packed >> 16;
        pair += 2;
    }
    const uint32_t display = uint32_t(w[size_t(n)]);
    displayCommand_ = int32_t(display & 0xFFFF);
    SetStateFlag(kViewLegendAuto, (display & 0x40000) != 0);
    // The flag must already hold the saved state, which is why DataViewFromProject sets the state
    // flags first. The number of colours is bounded by the stated count, the table size and the
    // words left after it; a negative count copies none.
    if ((flags_ & kViewOwnSettings) && n + 1 < size) {
        const int32_t count =
            std::min({w[size_t(n) + 1], int32_t(ColorTable::kCount), size - n - 2});
        for (int32_t i = 0; i < count; ++i)
            palette.entries[i] = uint32_t(w[size_t(n + 2 + i)]);
    }
}

const char* DataWindow::WriteToProject(xdfile& file) {
    const std::vector<int32_t> words = ProjectWords();
    // Each shown set takes two words after the three at the head, so this is the number of sets.
    // The blob goes before the diagram, and DataViewFromProject reads them in that order.
    const int32_t listed = (words[2] - 3) / 2;
    if (const char* error =
            file.WriteBlob(4, words.data(), words.size() * sizeof(int32_t), uint16_t(listed)))
        return error;
    // The user title travels in the diagram's caption field for this write only.
    std::strncpy(Dgm().caption, DiagWindow::title, sizeof Dgm().caption - 1);
    const char* error = WriteDiagram(file, Dgm(), kDiagramBareId, nullptr);
    Dgm().caption[0] = 0;
    return error;
}

// Takes over the choices of the settings dialog. With own settings the styles and colours stay in
// this view's entries and palette. Without them they are written to the layouts of the sets and to
// the client's palette, and the other views are told.
void DataWindow::ApplySelection(PlotSelection& dialog, const ColorTable& colours, bool own) {
    SetStateFlag(kViewOwnSettings, own);
    if (!own && client_)
        client_->SetPalette(&colours);
    else if (own && SetPalette(&colours))
        Repaint();
    // Has to run before the new shown bits are taken. Otherwise a newly chosen 3-D set would make
    // the automatic command differ from the present 2-D diagram, the command would be pinned to
    // 2-D, and Rebuild could not switch the kind.
    SyncDisplayCommand();
    bool changed = false, stylesChanged = false;
    const uint32_t styleMask = 0xFFFF0000 | kSelStyleBits;
    for (VelquoData* set = sel_.GoTo(0); set; set = sel_.Next()) {
        const int32_t n = sel_.Index();
        const uint32_t want = dialog.GoTo(n) ? *dialog.CurrentEntry() : 0;
        uint32_t& e = *sel_.CurrentEntry();
        if ((e ^ want) & kSelShown) changed = true;
        e = (e & ~uint32_t(kSelShown)) | (want & kSelShown);
        if (own) {
            e = (e & ~styleMask) | (want & styleMask);
            continue;
        }
        // Brings the entry up to the set's present style first, so the comparison finds just what
        // the dialog changed, and sets whose style is unchanged keep their layout untouched.
        sel_.RefreshStyle();
        if ((e & styleMask) == (want & styleMask)) continue;
        stylesChanged = true;
        CurveLayout& layout = set->layout;
        layout.ShowLineOfLayout((want & kSelLine) != 0);
        layout.ShowSymbol((want & kSelSymbols) != 0);
        layout.EnableDataLabels((want & kSelLabels) != 0);
        layout.record.colors.colorIndex = int16_t(PlotSelection::Value(want));
    }
    if (Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
    // Serves as a request to rebuild. The branches below test it, and so does SetStyleChanged,
    // which this view reaches through Notify when the style query goes out.
    if (changed) stopped_ = true;
    if (own) {
        if (stopped_)
            Rebuild();
        else
            UpdateCurveStyles();
        Repaint();
        return;
    }
    if (stylesChanged && client_) {
        // Every view that shows these sets takes their new styles, this one too.
        WindowQuery q;
        q.code = kWqCurveStyle;
        q.value = -1;
        client_->Windows().QueryWindows(q);
        return;
    }
    const bool differed = sel_.RefreshAll(!stopped_);
    if (stopped_) {
        Rebuild();
    } else if (differed) {
        UpdateCurveStyles();
        Repaint();
    }
}

// True if each set with a bit of the mask is shown here; option bit 2 also demands that no other
// set is. A view of sets 1, 2 and 3 passes for flagged sets 1 and 2 with options 0, but not with
// 2.
bool DataWindow::ShowsAll(uint32_t mask, int32_t options) {
    for (VelquoData* set = sel_.GoTo(0); set; set = sel_.Next()) {
        const bool shown = IsShown(sel_.Index());
        if ((set->flags & mask) && !shown) return false;
        if ((options & 2) && shown && !(set->flags & mask)) return false;
    }
    return true;
}

void DataWindow::NameCurves(bool onlyRenamed) {
    int32_t k = 0;
    bool changed = false;
    for (int32_t n = 0; n < sel_.Count(); ++n) {
        if (!IsShown(n)) continue;
        Curve* c = Dgm().CurveAt(k++);
        const VelquoData* set = client_->At(n);
        // The curve index has already moved on in the line before the check, so a skipped set does
        // not upset the pairing of the sets after it.
        if (!c || !set || (onlyRenamed && !(set->flags & kSetRenamed))) continue;
        c->SetName(CurveName(*set, n).c_str(), 2);
        changed = true;
    }
    if (!changed) return;
    if (Dgm().curveCount == 1) UpdateCaption(false);
    Repaint();
}

// A negative n stands for all sets. With own settings the entries are left alone and the view is
// just repainted. A stopped view is rebuilt in full, since its curves may not match the selection.
void DataWindow::SetStyleChanged(int32_t n) {
    if (n >= 0 && !IsShown(n)) return;
    bool differed = false;
    if (!(flags_ & kViewOwnSettings)) {
        if (n < 0) {
            differed = sel_.RefreshAll(true);
        } else if (sel_.GoTo(n)) {
            const uint32_t before = *sel_.CurrentEntry();
            sel_.RefreshStyle();
            differed = before != *sel_.CurrentEntry();
        }
    }
    if (stopped_)
        Rebuild();
    else if (differed)
        UpdateCurveStyles();
    Repaint();
}

void DataWindow::Notify(WindowQuery& q) {
    // Every notice may follow a change of the chain: the cached node's links are
    // not to be trusted any more.
    sel_.DropCache();
    switch (q.code) {
    case kWqRedraw:
        Repaint();
        break;
    case kWqSetsInView: {
        if (flags_ & kViewLimitsFixed) break;
        for (int32_t n = 0; n < sel_.Count(); ++n)
            if (IsShown(n) && (client_->At(n)->flags & kSetInView)) {
                FitAxes();
                Repaint();
                break;
            }
        break;
    }
    case kWqSetsModified: {
        SyncDisplayCommand();
        // A set that goes is emptied and flagged modified before it leaves the
        // chain: it is no longer drawable, so the shown bit is asked, not IsShown,
        // and the rebuild drops its curve before the arrays are gone.
        bool rebuild = false;
        for (int32_t n = 0; n < sel_.Count(); ++n)
            if ((sel_.Entry(n) & kSelShown) && (client_->At(n)->flags & kSetModified))
                rebuild = true;
        if (rebuild) Rebuild();
        break;
    }
    case kWqNames:
        NameCurves(true);
        break;
    case kWqSetReplaced:
        if (IsShown(q.arg)) {
            // Value 0 stops the view, so that Paint does not draw from the set; any other value
            // rebuilds the curves from its arrays.
            stopped_ = q.value == 0;
            if (!stopped_) Rebuild();
        }
        break;
    case kWqSearch:
        // Without bit 1 in the options the first matching view keeps the result. With it each
        // later match overwrites the result, so the last one asked wins.
        if (ShowsAll(uint32_t(q.value), q.arg) && (!q.result || (q.arg & 1))) q.result = this;
        break;
    case kWqPalette:
        if (!(flags_ & kViewOwnSettings) && SetPalette(static_cast<ColorTable*>(q.ptr))) Repaint();
        break;
    case kWqCurveStyle:
        if (!(flags_ & kViewOwnSettings)) SetStyleChanged(q.value);
        break;
    case kWqSetsMoved: {
        // The entries follow their sets first. A shown set that moved then needs a rebuild,
        // because its index is part of the curve's data, of the caption and, for an unnamed set,
        // of the curve name.
        sel_.FollowRearrange(ChainMove{q.value, q.arg, q.extra});
        bool affected = false;
        for (int32_t n = 0; n < int32_t(sel_.Size()); ++n)
            if ((sel_.Entry(n) & (kSelShown | kSelMoved)) == (kSelShown | kSelMoved))
                affected = true;
        if (affected) Rebuild();
        break;
    }
    default:
        break;
    }
}

// Carries an edit made in the diagram back to the sets. Code 6 writes the curve styles into their
// layouts and code 12 passes the curve names on to them, while codes 14 and 12 also end the
// automatic layout and the automatic legend. Styles are left out when the view has its own
// settings.
int32_t DataWindow::OnDiagramChanged(const void* change) {
    // The edit code travels in the record's pointer value (low byte the code).
    const int32_t code = int32_t(reinterpret_cast<intptr_t>(change)) & 0xFF;
    if (code == 14) flags_ |= kViewLayoutFixed;
    if (code == 12) flags_ &= ~kViewLegendAuto;
    // The shown sets with their curves, taken first: renaming a set notifies the
    // views, this one too.
    std::vector<std::pair<int32_t, const Curve*>> shown;
    int32_t k = 0;
    for (int32_t n = 0; n < sel_.Count(); ++n)
        if (IsShown(n))
            if (const Curve* c = Dgm().CurveAt(k++)) shown.emplace_back(n, c);
    if (code == 6 && !(flags_ & kViewOwnSettings) && client_) {
        for (auto [n, c] : shown) {
            CurveLayout& layout = client_->At(n)->layout;
            layout.FillFromCurve(*c);
            // The layout owns its label parameters. The old ones are freed and the curve's are
            // copied, so that the layout does not depend on a curve the next rebuild deletes.
            delete layout.dataLabels;
            layout.dataLabels = c->DataLabels() ? new DataLabelParams(*c->DataLabels()) : nullptr;
        }
        WindowQuery q;
        q.code = kWqCurveStyle;
        q.value = -1;
        client_->Windows().QueryWindows(q);
    }
    if (code == 12 && client_) {
        // The names are copied as well, because the notice sent by the first renaming can give
        // curves of this view new names while the loop still needs the edited ones.
        std::vector<std::pair<int32_t, std::string>> names;
        for (auto [n, c] : shown)
            names.emplace_back(n, c->name);
        for (const auto& [n, name] : names)
            if (client_->RenameDataSet(n, name.c_str())) client_->MarkDataSet(n, true);
    }
    if (!(flags_ & kViewOwnSettings) && client_) client_->SetPalette(&palette);
    return DiagPrnWin::OnDiagramChanged(change);
}

// The background is filled before stopped_ is tested, so a stopped view is blank and does not keep
// an old picture. Until the layout is fixed by an edit, the diagram is scaled to the window at
// each paint.
void DataWindow::Paint(win::DC& dc, bool) {
    if (!Widget()) return;
    const win::RECT area{0, 0, Widget()->width(), Widget()->height()};
    dc.FillRect(area, dc.CreateSolidBrush(0xFFFFFF));
    if (stopped_) return;
    AttachOutput(&dc);
    SetOutputRect(area);
    if (!(flags_ & kViewLayoutFixed)) {
        ScaleForOutput(Dgm(), 0, 0);
        flags_ |= kViewLaidOut;
        if (flags_ & kViewLegendAuto) Dgm().SetLegendPosition(0.995, 0.995, 0x50);
    }
    Dgm().Draw(this, 0, 0);
    DetachOutput();
    if (g_drawHook) g_drawHook(Dgm().drawStatus);
    const int32_t severity = Dgm().drawStatus.Severity();
    if (severity >= 3) {
        // Set before the box opens, so that a paint arriving meanwhile returns early and does not
        // run into the same error again. The view stays blank until a rebuild finds curves.
        stopped_ = true;
        ErrorBoxTitled(this, Dgm().drawStatus.Text(), "Fehler: Datenanzeige gestoppt!");
    } else if (severity > 0) {
        TitledMessageBox(this, Dgm().drawStatus.Text(),
                         "Fehler bei der Datenanzeige:", win::MB_ICONEXCLAMATION);
    }
}

// A query is answered without touching the record. A drop adds the sets to those already shown,
// and a message tells when none or just some of them can be displayed.
win::LRESULT DataWindow::EvDropDataSets(win::WPARAM code, win::LPARAM lParam) {
    if (code == kDropQuery) return 2;
    if (code != kDropTake) return kDropRefused;
    if (!lParam) return 1;
    auto* record = reinterpret_cast<DropRecord*>(lParam);
    std::vector<int32_t> sets;
    for (int32_t i = 0; i < record->sets.Count(); ++i)
        sets.push_back(record->sets.At(i));
    const int32_t shown = ShowSets(sets.data(), int32_t(sets.size()), kShowAdd);
    if (Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
    SyncDisplayCommand();
    if (shown == 0)
        ErrorBox(this,
                 "Der oder die übergebenen Datensätze sind nicht in Datenansichten darstellbar!");
    else if (shown < int32_t(sets.size()))
        ErrorBox(this, "Nicht alle übergebenen Datensätze sind in Datenansichten darstellbar!");
    return 1;
}

// DataFrame ----------------------------------------------------------------------

DataFrame::DataFrame(Velquo* client, int32_t windowId)
    : DMDIChild(client, "Datenansicht ", windowId),
      view_(new DataWindow(this, "", client, 0xFFFFFFFF)) {}

void DataFrame::ProjectInfo(ProjectWindowRecord& record) {
    if (!view_) return;
    record.recordType = 2;
    record.values[0] = view_->DisplayCommand();
    // The settings dialogs beside the view: their count in the top byte of the
    // state word, their positions after it.
    const int32_t count = view_->GetDialogPositions(record.values + 2, kProjectDialogPositions);
    record.values[1] = int32_t((view_->StateFlags() & 0x00FFFFFF) | uint32_t(count) << 24);
}

const char* DataFrame::WriteProjectRecord(xdfile& file) {
    return view_ ? view_->WriteToProject(file) : nullptr;
}

DataFrame::DataFrame(Velquo* client, uint32_t mask)
    : DMDIChild(client, "Datenansicht ", client->Windows().Counter(kCntDataView)),
      view_(new DataWindow(this, "", client, mask)) {}

VQ_DEFINE_RESPONSE_TABLE(DataFrame, DMDIChild,
                         win::OnCommand<&DataFrame::CmHelpActive>(CM_VIEWHELP))

void DataFrame::CmHelpActive() {
    if (view_) view_->Send(win::WM_COMMAND, win::WPARAM(CM_VIEWHELP), 0);
}

void DataFrame::SetupWindow() {
    DMDIChild::SetupWindow();
    // The view's display pop-up joins the main menu, whose file pop-up (with
    // the project menu) stays.
    SetMenuDescr(win::MenuDescr::Load(kDataViewMenu, {0, 0, 1, 0, 0, 0}), false);
    SetAccelTable(kDataViewMenu);
    // If the view's window cannot be made, the frame goes on without a view. That is why the other
    // methods test view_ before using it.
    if (view_ && !view_->Create()) view_ = nullptr;
    // The view hears of the frame being shown and hidden (its dialogs follow).
    if (view_) SetView(view_);
}

void DataFrame::Query(WindowQuery& query) {
    if (view_) view_->Notify(query);
}

// Client operations --------------------------------------------------------------

DataFrame* NewDataView(Velquo& client, uint32_t mask) {
    // A mask of 0 gives the empty view that asks for its sets once it is set up. If the window
    // cannot be created the frame still belongs to this function, so it is deleted and null
    // returned.
    auto* frame = new DataFrame(&client, mask);
    if (!frame->CreateWithSize(DataFrame::kWidth, DataFrame::kHeight,
                               client.Layers().CurrentLayer() - 1)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

// Returns the first data view that ShowsAll accepts, or the last one if bit 1 of the options is
// set. Bit 2 is passed on and demands that no other sets are shown.
DataFrame* FindDataView(Velquo& client, uint32_t mask, int32_t options) {
    DataFrame* found = nullptr;
    for (DMDIChild* w : client.Windows().DocumentWindows()) {
        auto* frame = dynamic_cast<DataFrame*>(w);
        if (!frame || !frame->View() || !frame->View()->ShowsAll(mask, options)) continue;
        found = frame;
        if (!(options & 1)) break;
    }
    return found;
}

// Reads the view's words and then its diagram, restores title, flags and selection, and creates
// the window last, since SetupWindow builds the curves from that state. The result is null on
// success, otherwise an error text; *out is then still null.
const char* DataViewFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                int32_t windowId, DataFrame** out) {
    *out = nullptr;
    BlockChain blob;
    if (const char* error = file.ReadBlob(-1, 4, blob, nullptr)) return error;
    std::vector<int32_t> words(blob.TotalSize() / sizeof(int32_t));
    BlockChainReader(&blob).Read(words.data(), words.size() * sizeof(int32_t));
    // Each error return before the release at the end frees the frame together with what was read
    // into it.
    auto frame = std::make_unique<DataFrame>(&client, windowId);
    DataWindow* view = frame->View();
    file.NextEntry();
    char description[81] = {};
    if (const char* error = ReadDiagram(file, -1, view->Diag(), kReadAxes, description, false))
        return error;
    std::memcpy(view->DiagWindow::title, view->Diag().caption, sizeof view->DiagWindow::title - 1);
    view->DiagWindow::title[sizeof view->DiagWindow::title - 1] = 0;
    view->Diag().caption[0] = 0;
    const int32_t display = record.values[0];
    const uint32_t state = uint32_t(record.values[1]);
    view->SetDisplayCommand(display);
    // Clears what the constructor set, so that the saved bits alone count. kViewLaidOut is added
    // in any case, because without it SetupWindow would force a new diagram and lose the axes just
    // read.
    view->SetStateFlag(0xFFFFFFFF, false);
    view->SetStateFlag((state & 0x00FFFFFF) | kViewLaidOut, true);
    view->ApplyProjectWords(words);
    // The saved diagram keeps its limits while the window is made.
    const bool limitsFixed = view->StateFlags() & kViewLimitsFixed;
    // Creating the window runs Rebuild, which with this flag neither fits the axes nor switches
    // the diagram kind. The saved value comes back once the window stands.
    view->SetStateFlag(kViewLimitsFixed, true);
    // At the saved placement and on the saved layers; a record without a size
    // (never shown) gets the default one.
    const bool sized = record.w > 0 && record.h > 0;
    const win::POINT at{record.x, record.y};
    frame->SetLayerWord(record.layerWord);
    if (!frame->CreateWithSize(sized ? record.w : DataFrame::kWidth,
                               sized ? record.h : DataFrame::kHeight,
                               record.layerWord ? -1 : client.Layers().CurrentLayer() - 1, &at))
        return "Fehler beim Erzeugen der Datenansicht";
    view->SetStateFlag(kViewLimitsFixed, limitsFixed);
    // Passes true because a title without %s is not written to the window otherwise.
    if (view->StateFlags() & kViewUserTitle) view->UpdateCaption(true);
    view->RestoreDialogs(record.values + 2,
                         std::min<int32_t>(int32_t(state >> 24), kProjectDialogPositions));
    frame.release();
    *out = static_cast<DataFrame*>(view->Parent());
    return nullptr;
}

// Marks set n alone with kSetInView and uses that flag as the mask. With bring, an existing view
// that shows the set is restored and activated, even if it shows others too; if there is none, a
// new view is made.
DataFrame* ShowDataSetInView(Velquo& client, int32_t n, bool bring) {
    client.Chain().SetAllFlags(kSetInView, false);
    if (VelquoData* set = client.At(n)) set->SetFlag(true, kSetInView);
    if (bring)
        if (DataFrame* view = FindDataView(client, kSetInView, 0)) {
            view->ShowWindow(win::SW_RESTORE);
            client.Windows().ActivateWindow(view);
            return view;
        }
    return NewDataView(client, kSetInView);
}

// Works on the sets that carry kSetInView, so the caller has to clear and set that flag first, as
// DataViewRequest does.
DataFrame* ShowDataViewForRequest(Velquo& client, bool reuse, bool hidden) {
    if (reuse)
        if (DataFrame* view = FindDataView(client, kSetInView, 0)) {
            view->ShowWindow(hidden ? win::SW_HIDE : win::SW_SHOWNORMAL);
            return view;
        }
    DataFrame* view = NewDataView(client, kSetInView);
    if (view && hidden) view->ShowWindow(win::SW_HIDE);
    return view;
}

int32_t DropDataSetsOnClient(Velquo& client, int32_t code, DropRecord* record) {
    if (code == kDropQuery) return record && (record->keys & kDropKeyCtrl) ? 4 : 1;
    if (code != kDropTake) return kDropRefused;
    if (!record) return 1;
    if (record->keys & kDropKeyCtrl) {
        // With Ctrl the sets become curves of a new plot, in their styles' colours.
        PlotSelection selection(&client);
        for (int32_t i = 0; i < record->sets.Count(); ++i) {
            const VelquoData* set = selection.GoTo(record->sets.At(i));
            if (!set) continue;
            uint32_t& e = *selection.CurrentEntry();
            // The low half keeps the entry's bits with the shown bit added, and the high half
            // takes the colour from the set's style.
            e = (e & 0xFFFF) | kSelShown | (EntryFromStyle(*set) & 0xFFFF0000);
        }
        int32_t target[2] = {0, 0};
        selection.CreatePlot(target, &client, &client.Palette(), false);
        return 1;
    }
    client.Chain().SetAllFlags(kSetInView, false);
    for (int32_t i = 0; i < record->sets.Count(); ++i)
        if (VelquoData* set = client.At(record->sets.At(i))) set->SetFlag(true, kSetInView);
    DataFrame* view = NewDataView(client, kSetInView);
    if (!view) return 1;
    const win::POINT at = client.ScreenToClient(win::POINT{record->x, record->y});
    const win::RECT r = view->GetWindowRect();
    // Centres the window on the drop point but keeps its top edge in the client area: a drop at
    // (500, 100) with a window of 400 by 300 gives x = 300 and y = max(0, -50) = 0.
    view->SetWindowPos(at.x - r.Width() / 2, std::max(0, at.y - r.Height() / 2), 0, 0,
                       win::SWP_NOSIZE | win::SWP_NOZORDER);
    return 1;
}

// Answers requests for data views. 0 means that the request is not one of these; a handled one
// returns kRequestDone and carries its result in r.Value, with 0 there when no view was made or
// found.
intptr_t DataViewRequest(Velquo& client, int32_t kind, ClientRequest& r) {
    if (kind == kCrShowInView) {
        ShowDataSetInView(client, r.Number, true);
        return shell::kRequestDone;
    }
    const int32_t* list = r.PtrC<const int32_t>();
    const int32_t count = list ? std::max(0, r.IntB()) : 0;
    const int32_t code = r.Value;
    if (code == kWinReqCreate) {
        client.Chain().SetAllFlags(kSetInView, false);
        // A negative first number is not a set but asks for a hidden view: {-1, 2, 5} shows sets 2
        // and 5 in one. Without a list a new view without sets is made, and since its mask is not
        // 0 it does not open the selection dialog.
        const bool hidden = count > 0 && list[0] < 0;
        for (int32_t i = hidden ? 1 : 0; i < count; ++i)
            if (VelquoData* set = list[i] >= 0 ? client.At(list[i]) : nullptr)
                set->SetFlag(true, kSetInView);
        DataFrame* view = ShowDataViewForRequest(client, count > 0, hidden);
        r.Value = view ? view->WindowId() : 0;
        return shell::kRequestDone;
    }
    if (AnswerWindowRequest(client, r)) return shell::kRequestDone;
    if (code < kWinReqViewAdd || code > kWinReqSetComment || code == kWinReqSetDirty) return 0;
    auto* frame = dynamic_cast<DataFrame*>(client.Windows().FindChildById(r.IntA()));
    DataWindow* view = frame ? frame->View() : nullptr;
    if (!view) {
        r.Value = 0;
        return shell::kRequestDone;
    }
    switch (code) {
    case kWinReqGetComment:
        // Hands out the title as it was set, with its %s, not the caption made from it, so it can
        // be passed back to SetTitle unchanged.
        if (auto* text = r.PtrB<NewStr>()) text->Assign(view->DiagWindow::title);
        r.Value = r.IntA();
        break;
    case kWinReqSetComment:
        view->SetTitle(r.PtrB<const char>());
        r.Value = r.IntA();
        break;
    default:
        // The request code goes to ShowSets as it is, so the request codes and the kShow codes
        // must keep equal values.
        r.Value = view->ShowSets(list, count, code);
        break;
    }
    return shell::kRequestDone;
}

// Start-up registration ------------------------------------------------------------

void RegisterDataViewWindows() {
    // Hooks the data view into the client: reading from projects, the command for a new view,
    // drops on the client area and requests. Until this has run, none of these reaches the
    // functions above by way of the client.
    SetProjectWindowMaker(kDataViewProjectKind,
                          [](Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                             int32_t id) -> const char* {
                              DataFrame* frame = nullptr;
                              return DataViewFromProject(client, record, file, id, &frame);
                          });
    SetClientCommand(CM_NEWDATAVIEW, CM_NEWDATAVIEW,
                     [](Velquo& client, int) { NewDataView(client, 0); });
    SetClientDropHandler([](Velquo& client, int32_t code, void* record) -> intptr_t {
        return DropDataSetsOnClient(client, code, static_cast<DropRecord*>(record));
    });
    SetDataViewRequestHandler(&DataViewRequest);
    RegisterDataSetDialogs();
}
