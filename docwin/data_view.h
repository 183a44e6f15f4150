// The data view: the quick look at data sets. A document window whose view is a
// diagram window with one curve per shown data set; the curves are rebuilt from
// the data sets whenever the selection or the data change, the diagram kind can
// follow the data (2-D or 3-D), and the caption lists the sets shown.
#pragma once

#include "cmdlang/window_request_codes.h"
#include "docwin/dset_iter.h"
#include "plotwin/diag_prn_win.h"
#include "shell/docwin/dmdi_child.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Diagram;
struct ClientRequest;
class xdfile;
class DrawStatus;
struct DropRecord;
class PlotWindow;
struct ProjectWindowRecord;
struct WindowQuery;

// Display commands of the "Diagramm-Typ" menu.
enum : int32_t {
    CM_DISPLAY2D = 7206,
    CM_DISPLAY3D = 7207,
    CM_DISPLAYCONTOUR = 7208,
    CM_DISPLAYAUTO = 7209,
    CM_SELECTDATA = 7203,
};
// The data view's other commands (frame menu 7200, context menu 7202).
enum : int32_t {
    CM_CONVERTTOPLOT = 7204,
    CM_LOGX = 7211, // 7212 Y, 7213 Z, 7214 the value axis
    CM_LOGVALUE = 7214,
    CM_FITLIMITS = 7215,
    CM_EXACTLIMITS = 7216,
    CM_FIXLIMITS = 7217,
    CM_VIEWTITLE = 7218,
    CM_VIEWLEGEND = 7236,
    CM_AUTOLAYOUT = 7237,
    CM_CURVELINE = 7238, // 7239 symbols, 7240 data labels of the marked curve
    CM_CURVELABELS = 7240,
    CM_OWNSETTINGS = 7241,
    CM_VIEWCOPY = 6672,
    CM_VIEWCUT = 6673,
    CM_VIEWDELETE = 6674,
    CM_VIEWPASTE = 6675,
    // The settings dialogs kept open beside the view.
    CM_VIEWLAYOUTDLG = 7229,
    CM_VIEWAXISDLG = 7230,
    CM_VIEWCURVEDLG = 7231,
    CM_VIEWLEGENDDLG = 7232,
    CM_VIEWPOLYDLG = 7233,
    CM_COPYASCURVE = 7234,
    CM_EDITCURVESET = 6676,
    CM_VIEWPRINT = 7180,
    CM_VIEWHELP = 11702,
};
inline constexpr int kDataViewMenu = 7200;
inline constexpr int kDataViewContextMenu = 7202;
// The main menu's "&Datenansichtsfenster...".
inline constexpr int CM_NEWDATAVIEW = 7492;
// Data views in project window records.
inline constexpr int32_t kDataViewProjectKind = 0;
// The most settings-dialog positions a view's project record holds.
inline constexpr int32_t kProjectDialogPositions = 9;

// State flag bits of the view.
enum : uint32_t {
    kViewLayoutFixed = 0x1,
    kViewLimitsFixed = 0x2,
    kViewLaidOut = 0x4,
    kViewLegendAuto = 0x8,
    kViewDateFormat = 0x10,
    kViewUserTitle = 0x20,
    kViewExactLimits = 0x40,
    kViewOwnSettings = 0x10000,
};

// Codes of ShowSets.
enum : int32_t {
    kShowAdd = kWinReqViewAdd,
    kShowRemove = kWinReqViewDrop,
    kShowOnly = kWinReqViewShow
};

class DataWindow : public DiagPrnWin {
public:
    DataWindow(win::Window* parent, const char* title, Velquo* client, uint32_t mask);
    ~DataWindow() override;
    VQ_DECLARE_RESPONSE_TABLE(DataWindow);

    Diagram& Diag() { return Dgm(); }
    PlotSelection& Selection() { return sel_; }
    bool Stopped() const { return stopped_; }
    int32_t DisplayCommand() const { return displayCommand_; }
    uint32_t StateFlags() const { return Flags(); }
    void SetStateFlag(uint32_t bits, bool on) { SetFlag(bits, on); }

    void Rebuild();
    void UpdateCurveStyles();
    bool SetDiagramKind(bool force);
    int32_t KindFromCommand(int32_t command);
    void SyncDisplayCommand();
    bool UpdateCaption(bool set);
    void SetTitle(const char* text);
    int32_t ShowSets(const int32_t* list, int32_t count, int32_t code);
    // The choice of the data-selection dialog: shown sets, their styles (in the
    // view's entries with own settings, else in the sets' curve styles) and the
    // palette.
    void ApplySelection(PlotSelection& selection, const ColorTable& colours, bool own);
    int32_t CurveDataSet(int32_t k);
    bool ShowsAll(uint32_t mask, int32_t options);
    // The client's notification codes 0 .. 9.
    void Notify(WindowQuery& q);
    bool IsShown(int32_t n);

    // The view's project blob: word count, version 2, index N of the display
    // word, pairs of set number and packed entry (flags << 16 | colour) for the
    // shown sets, the display word (command, 0x10000 limits fixed, 0x20000 never
    // laid out, 0x40000 legend placed automatically) and, with own settings, 16
    // and the palette.
    std::vector<int32_t> ProjectWords();
    // Entries, display command, legend placement and own palette from such a blob.
    void ApplyProjectWords(const std::vector<int32_t>& words);
    // The blob (type 4) and the diagram with its axes, carrying the user title.
    const char* WriteToProject(xdfile& file);
    void SetDisplayCommand(int32_t command) { displayCommand_ = command; }

    int32_t OnDiagramChanged(const void* change) override;
    void Paint(win::DC& dc, bool erase) override;

    // A plot window titled "Plot von " and the caption, holding a copy of the
    // diagram whose curves are named after their sets; null when it failed.
    PlotWindow* ConvertToPlot();
    // Removes the marked diagram's sets (all), the marked curve's set, or deletes
    // any other marked element; nothing without a mark.
    void Delete();
    // The clipboard into the view: a data-set object adds its set; diagrams,
    // curves and plain data sets are refused with a message; anything else goes
    // into the diagram. An unreadable clipboard's error text, else null.
    const char* Paste();
    // The context menu at a point of the view.
    void ContextMenu(win::POINT at);
    // The view's keys (accelerator table 7200) before the diagram's own.
    bool PreProcessMsg(win::MSG& msg) override;

    // Test seam: called with the draw status after every drawing of a view, so a
    // test can make the drawing fail.
    static void SetDrawHookForTesting(void (*hook)(DrawStatus& status));

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    win::LRESULT EvDropDataSets(win::WPARAM code, win::LPARAM record);
    // The selection dialog of the view, and the plot-selection dialog.
    void CmSelectData();
    void CmCreatePlot();
    // A dragged rectangle zooms the axes to it; with Ctrl it opens the section
    // dialog for the shown sets.
    void FinishGesture(uint32_t keys) override;
    // The Delete key removes what is marked.
    bool EditKey(uint32_t key) override;

    void CmDisplay(win::UINT id);
    void CeDisplay(win::CommandEnabler& ce);
    void CmLogAxis(win::UINT id);
    void CeLogAxis(win::CommandEnabler& ce);
    void CmFitLimits();
    void CmExactLimits();
    void CmFixLimits();
    void CmAutoLayout();
    void CmLegend();
    void CeFlag(win::CommandEnabler& ce);
    void CmTitle();
    void CmConvert();
    void CmCopy();
    void CmCut();
    void CmDelete() { Delete(); }
    void CmPaste();
    void CePaste(win::CommandEnabler& ce);
    void CeMarked(win::CommandEnabler& ce);
    // The marked curve's line, symbols and data labels, and the view's own
    // curve settings.
    void CmCurveStyle(win::UINT id);
    void CeCurveStyle(win::CommandEnabler& ce);
    void CmOwnSettings();
    void CeOwnSettings(win::CommandEnabler& ce);
    // The diagram's settings dialogs (7229 .. 7233), non-modal.
    void CmSettingsDialog(win::UINT id);
    // The marked curve copied as a curve; its set in the manager (first page, or
    // with the point coordinates the third).
    void CmCopyAsCurve();
    void CmEditCurveSet();
    void CmPointCoordinates();
    // Print the view, or turn it into a plot window, as the user chooses.
    void CmPrint();
    void CePrint(win::CommandEnabler& ce);
    void CmHelp();
    // The right button (Qt's context-menu event) and the menu key.
    win::LRESULT EvContextMenu(win::WPARAM, win::LPARAM at);
    win::LRESULT EvDropFiles(win::WPARAM drop, win::LPARAM);

private:
    // The data set of the marked curve, -1 when no curve with a set is marked.
    int32_t MarkedCurveSet();
    void FitAxes();
    void NameCurves(bool onlyRenamed);
    void SetStyleChanged(int32_t n);
    void Repaint() { Redraw(true); }
    // The document changed: the frame is told and the view repainted.
    void Changed();

    Velquo* client_;
    PlotSelection sel_;
    int32_t displayCommand_ = CM_DISPLAYAUTO;
    bool stopped_ = false;
};

class DataFrame : public DMDIChild {
public:
    VQ_DECLARE_RESPONSE_TABLE(DataFrame);
    static constexpr int32_t kWidth = 500;
    static constexpr int32_t kHeight = 400;

    DataFrame(Velquo* client, uint32_t mask);
    // A view re-created with the window id of a project.
    DataFrame(Velquo* client, int32_t windowId);
    // The view's part of its project window record: its own record follows, the
    // display command and the state flags.
    void ProjectInfo(ProjectWindowRecord& record) override;
    // The view's own record: the shown sets and the diagram (WriteToProject).
    const char* WriteProjectRecord(xdfile& file) override;
    DataWindow* View() const { return view_; }
    void Query(WindowQuery& query) override;

protected:
    void SetupWindow() override;
    // Ctrl+F1 reaches the active frame: the view shows its topic.
    void CmHelpActive();

private:
    DataWindow* view_;
};

// A data view of every displayable set whose state flags share a bit with mask
// (0: an empty view; -1: none flagged yet); null when it could not be made.
DataFrame* NewDataView(Velquo& client, uint32_t mask);
// The data view that shows every set flagged with mask (option 2: and no other
// set); with option 1 a later matching view wins.
DataFrame* FindDataView(Velquo& client, uint32_t mask, int32_t options);
// Re-creates a data view from its project record and the container's current
// entry (the blob, then the diagram); an error text, or null with *out set.
const char* DataViewFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                int32_t windowId, DataFrame** out);
// Shows set n alone in a data view: with bring, a view that already shows it is
// brought to the top; otherwise a new view is made.
DataFrame* ShowDataSetInView(Velquo& client, int32_t n, bool bring);
// For the command language: a view of the sets flagged "in view" (reusing one that
// shows them all with reuse), hidden when asked.
DataFrame* ShowDataViewForRequest(Velquo& client, bool reuse, bool hidden);
// The client's answer to the drag-and-drop messages: a data view of the dropped
// sets centred on the drop point, or with Ctrl a new plot of them.
int32_t DropDataSetsOnClient(Velquo& client, int32_t code, DropRecord* record);

// The client's data-view requests: kind 3 shows the set Number alone in a data
// view (bringing up one that shows it); the window requests of kind 13 with the
// code in Value: 17 a view of the listed sets (ArgC, ArgB of them; a negative
// first number hides the view), 1010 .. 1012 adds, removes or shows exactly the
// listed sets in the view with the id ArgA, 1014 and 1015 read and set its
// title. The message's result: 1000 when handled, 0 for a code left to others.
intptr_t DataViewRequest(Velquo& client, int32_t kind, ClientRequest& r);

// Hands the client the data view's parts at start-up: the re-making of views from
// projects, the menu command of a new view, the drop of sets on the client, the
// data-view requests and the data-set selection dialogs.
void RegisterDataViewWindows();
