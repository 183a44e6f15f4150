// PlotWindow, the view of one plot: a page on which several diagrams lie, with a
// current diagram, the undo list of their changes, draft mode, zoom, the caption
// and the plot window's settings.
#pragma once

#include "datafiles/dialogs/document_file_guard.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "plot/model/draw_status.h"
#include "plot/model/plot_page.h"
#include "plotwin/diag_window.h"
#include "plotwin/plot_files.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Axis;
class ColorPicker;
class Curve;
class Diagram;
class FileDialogData;
class IdxSel;
class IndexList;
class xdfile;
struct ClientRequest;
struct ElementDialogRequest;
struct PlotWindowValues;

// Commands of the plot window that this class handles itself.
inline constexpr uint32_t CM_PLOT_UNDO = 6830;
inline constexpr uint32_t CM_COPY_PLOT = 6832;
inline constexpr uint32_t CM_PLOT_REDO = 6831;
inline constexpr uint32_t CM_PLOT_UNDODEPTH = 6833;
inline constexpr uint32_t CM_PLOT_PASTE = 6675;
// View options, paper and file-name commands of the plot menu.
inline constexpr uint32_t CM_RULE_COLOURS = 6775; // .. 6779: template rule bits 1 .. 16
inline constexpr uint32_t CM_SHOW_INDEXES = 6782;
inline constexpr uint32_t CM_DRAFT = 6881;
inline constexpr uint32_t CM_DRAFT_ALL = 6882;
inline constexpr uint32_t CM_ASPECT_WINDOW = 6884; // .. 6887: size modes 0, 2, 3, 1
inline constexpr uint32_t CM_ZOOM = 6888;
inline constexpr uint32_t CM_SHOW_PRINTABLE = 6889;
inline constexpr uint32_t CM_PORTRAIT = 6913;
inline constexpr uint32_t CM_LANDSCAPE = 6914;
inline constexpr uint32_t CM_FILENAME_BOTTOMLEFT = 6917; // .. 6920: positions 1 .. 4
inline constexpr uint32_t CM_STANDARD_PALETTE = 6922;
inline constexpr uint32_t CM_CAPTURE_RANGE = 6678;
inline constexpr uint32_t CM_HIT_TOLERANCE = 6679;
inline constexpr uint32_t CM_DELETE_MARKED = 6674;
// Plot file commands.
inline constexpr uint32_t CM_NEW_PLOT = 6811;
inline constexpr uint32_t CM_LOAD_PLOT = 6812;
inline constexpr uint32_t CM_SAVE_PLOT = 6813;
inline constexpr uint32_t CM_LOAD_ELEMENTS = 6814;
inline constexpr uint32_t CM_EXPORT_OBJECT = 6823;
inline constexpr uint32_t CM_PLOT_DESCRIPTION = 6921;
inline constexpr uint32_t CM_PLOT_FILE_INFO = 6845;
// The message that asks every window to write its settings.
// A recent-list command of the window's menu: wParam the kind times 256 plus the
// item number.
// The index of the plot windows' recent lists.
inline constexpr int32_t kPlotRecentKind = 5;

class PlotWindow : public DiagWindow {
public:
    // Count diagrams are put on the page in order; a negative count stands for
    // that many diagrams whose entries take part in undo.
    PlotWindow(win::Window* parent, const char* title, int32_t count = 0,
               Diagram* const* diagrams = nullptr);
    ~PlotWindow() override;
    VQ_DECLARE_RESPONSE_TABLE(PlotWindow);

    // Inserts a page entry at the position (negative or past the end: appends);
    // the name is cut to 79 characters. The entry's index, -1 for no diagram.
    int32_t AddDiagram(Diagram* diagram, uint8_t undoFlag, const char* name, int32_t position);
    // Makes the diagram at index current (-1 keeps it). Mode above 0: full
    // redraw; 0: as draft mode and zoom ask; below 0: none. False out of range.
    bool SelectDiagram(int32_t index, int32_t redrawMode);
    // Removes the diagram at index, kept in the undo list when asked.
    void RemoveDiagram(int32_t index, bool keepForUndo);
    void RemoveAllDiagrams();
    // Records a copy of the current diagram for undo; the current diagram, or
    // null for an empty page.
    Diagram* SnapshotCurrent();
    Diagram* Current() const { return page.DiagramAt(page.CurrentIndex()); }
    // Marks the current diagram's body and shows its markers, as a click on a
    // diagram does; false when nothing can be marked.
    bool MarkCurrentBody();

    // Draws the page into the context: the output rectangle is the page, the
    // sub-rectangle (when given) the part of it to fill.
    void DrawPage(win::DC& dc, bool erase, const win::RECT& paint, const win::RECT& output,
                  const win::RECT* sub = nullptr);
    void Paint(win::DC& dc, bool erase) override;

    // The caption (valid until the next call) and the parent's caption set from it.
    const char* MakeCaption(const char* text, bool withDiagram);
    virtual void UpdateCaption(const char* text);
    void SetModified(bool flag);

    // The view options in one word: bits 0-1 draft mode (3 for -1), bit 2 point
    // indexes, bit 3 printable area, bit 4 zoom, bits 5-6 the size mode.
    int32_t ViewState() const;
    void SetViewState(int32_t word);

    // The section "Plot" (paper, font, palette, background) and "PlotWin".
    void ReadPlotDefaults();
    bool WriteSettings();

    bool CanClose() override;

    // Undo and redo of the current diagram's changes and of removals.
    void CmUndo();
    void CmRedo();
    void CmUndoDepth();
    void CeUndo(win::CommandEnabler& ce);
    void CeRedo(win::CommandEnabler& ce);

    // The small commands of the plot menu (plot_window_commands.cpp).
    void CmDraft();
    void CmDraftAll();
    void CmAspect(win::UINT id);
    void CmZoom();
    void CmShowPrintable();
    void CmShowIndexes();
    void CmPortrait();
    void CmLandscape();
    void CmFileNamePos(win::UINT id);
    void CmStandardPalette();
    void CmTemplateRule(win::UINT id);
    // Paste with errors shown, and its enabler (plot_clipboard.cpp).
    void CmPaste();
    void CePaste(win::CommandEnabler& ce);
    // The keys of the plot menu.
    bool PreProcessMsg(win::MSG& msg) override;
    // The right-button menu at a client point: first, with a marked element, a
    // submenu under the element's name with the lines of its text (to edit it)
    // and, for a curve, the coordinates of its data point there; then paste,
    // curves, axes, printing, diagram choice (with several diagrams), size and
    // labels, draft mode (with several diagrams) and zoom.
    void ContextMenu(win::POINT at);
    void EvRButtonDown(win::UINT keys, const win::POINT& at);
    win::LRESULT EvContextMenu(win::WPARAM window, win::LPARAM screenPoint);
    // The enabling rules of the plot menu's items, then the table's enablers.
    bool EvCommandEnable(win::CommandEnabler& ce) override;

    // Mouse work on the page (plot_mouse.cpp): the diagram whose frame holds a
    // client point (the current one first with skip -1, skipped with skip 1),
    // -1 for none; the rescaling of an axis group to a dragged range.
    int32_t DiagramAtPoint(win::POINT at, int32_t skip);
    bool RescaleToRange(uint32_t keys);

    // The marked element and data handed over (plot_elements.cpp). Deletes the
    // marked element: a diagram is removed from the page (kept for undo),
    // anything else deleted from its diagram; diagrams and curves only after a
    // yes with `ask`.
    bool DeleteMarkedElement(bool ask);
    void CmDeleteMarked() { DeleteMarkedElement(false); }
    // Opens the settings dialog that fits the element; false when none does.
    bool EditElement(const DiagElement& element);
    // The one way to the settings dialogs of elements; true when one opened.
    bool OpenElementDialog(const ElementDialogRequest& request);
    // The plot menu's settings commands of the current diagram.
    void CmSettingsDialog(win::UINT id);
    // Lets the user choose a diagram (kind 0), an axis (1) or a curve (2) and
    // marks it; false when nothing was marked.
    bool MarkFromList(int32_t kind);
    void CmMarkFromList(win::UINT id);
    // The plot and its diagrams onto the clipboard in the plot format; false
    // when writing or the clipboard failed.
    bool CopyPlot();
    void CmCopyPlot();
    // Copies the marked element to the clipboard; an error is shown.
    bool CopyMarked();
    void CmCopyMarked() { CopyMarked(); }
    void CmCutMarked();
    void CmEditMarked();
    void CmEditMarkedText();
    // The data editor of the marked curve (the coordinate lines of the menu).
    void CmEditMarkedCurveData();
    void EvLButtonDblClk(win::UINT keys, const win::POINT& at);
    // Data sets dropped from a data-set list become curves; the client's data-set
    // notices keep the curves that refer to data sets up to date.
    win::LRESULT EvDropDataSets(win::WPARAM code, win::LPARAM record);
    win::LRESULT EvDataSetNotice(win::WPARAM notice, win::LPARAM arg);

    // Printing and the metafile export (plot_print.cpp).
    void CmPrint();
    void CmMetafile(win::UINT id);

    // Curve commands (plot_curves.cpp). The curve chosen from the current
    // diagram (index in and out; a negative index presets the marked curve),
    // null when cancelled or there is none.
    Curve* ChooseCurve(int32_t& index, const char* prompt, const char* title);
    // Several curves of the diagram (the current one when null); mode 2 lists
    // only curves that refer to data sets. False when none was chosen.
    bool ChooseCurves(IndexList& out, Diagram*& diagram, int32_t mode, const char* prompt);
    // The data editors of the listed curves (a negative entry: all) are asked
    // whether they may close, then closed; false at the first refusal.
    bool QueryCloseCurveEditors(int32_t diagramIndex, const IndexList& curves);
    // The question alone (all curves of the diagram without a list).
    bool CurveEditorsMayClose(int32_t diagramIndex, const IndexList* curves);
    bool QueryCloseOneEditor(int32_t curve);
    // Closes the editors of one curve (-1: all curves) without asking.
    void CloseCurveEditors(int32_t diagramIndex, int32_t curve);
    // Advances the diagram's curve template by the template rules.
    void ApplyTemplateRules(Diagram* diagram);
    // Opens or activates the data editor of a curve.
    void EditCurveData(Diagram* diagram, int32_t index);
    // The arrays of a client transfer record into the curve; an error text or null.
    const char* SetCurveData(Curve& curve, const ClientRequest& record, bool keepReference);
    void CmCurveStyle(win::UINT id);
    // The curve style dialog through the element-dialog hook (6711, 6944).
    void CmCurveDialog(win::UINT id);
    void EvBorderColourChosen();
    void CmCurveTemplate(win::UINT id);
    // The curve template from a curve or the template of a diagram in a plot
    // file (6771, through CmCurveTemplate).
    void CmLoadTemplate();
    void LoadTemplateFromFile(const char* fileName);
    void CmNewCurve();
    void CmDeleteCurves();
    void CmOrderCurves();
    void CmSwapCurveXY();
    void CmEditCurveData();
    void CmCurvesToDataSets(win::UINT id);
    void CmCurvesFromDataSets(win::UINT id);
    void CmCurveFromCurve(win::UINT id);
    // Curve data read from a file into curve `target` of the diagram, or into up
    // to -target new curves; false when nothing was taken. snapshot: the
    // diagram's state is kept for undo once the file is read.
    void CmCurveDataFromFile();
    bool LoadCurveData(const char* fileName, Diagram* diagram, int32_t target,
                       bool snapshot = true);
    // The data of a file as curves of diagram `target` (none: a new 2-D diagram):
    // into curve targetCurve (1-based), or a new curve for 0; false when nothing
    // was taken. snapshot: an existing diagram's state is kept for undo.
    bool LoadDataOnly(const char* name, int32_t target, int32_t targetCurve, bool snapshot = true);
    win::LRESULT EvCurveEditor(win::WPARAM code, win::LPARAM record);
    // The data editor of a curve just made by "Neue Kurve", until it hands
    // over the curve's first data: cancelled before that, the curve goes again.
    const void* newCurveEditor = nullptr;
    ColorPicker* borderColorPicker = nullptr;

    // Plot files (plot_files.cpp). Loads ask first whether unsaved changes are
    // saved; a plot that cannot be read completely leaves the page as it was.
    // QuerySave: true when the caller may go on (after saving on Yes).
    bool QuerySave(const char* question);
    // Plot number -1 asks when the file holds several plots, -2 takes the last.
    bool LoadPlotFile(const char* name, int32_t plotNumber);
    bool ReadPlotFile(xdfile& file, FileDialogData& selector, bool settingsOnly,
                      int32_t plotNumber);
    // Null, the error text, or "" when the save question was refused.
    const char* InsertPlot(xdfile& file, int32_t record, bool insert);
    const char* RestorePlot(int32_t record, xdfile& file, bool referencesOnly);
    const char* WritePlot(xdfile& file);
    // Through a temporary file: a failed save leaves an existing file as it was.
    bool SavePlot();
    void CmNewPlot();
    void CmLoadPlot() { LoadPlotFile(nullptr, -1); }
    // A recent-list command: a file entry is loaded, a folder entry opens the
    // load dialog there; a loaded file goes to the front of the lists. Always 1,
    // so the command does not go on to the client.
    win::LRESULT LoadRecent(win::WPARAM code, win::LPARAM lists);
    void CmSavePlot() { SavePlot(); }
    void CmExportObject();
    void EditDescription();
    void CmLoadElements();
    // The number of elements loaded, 0 for none.
    int32_t LoadPlotElements(const char* name, int32_t targetIndex);
    int32_t LoadElementsFromFile(int32_t handle, const char* name, PlotLoadChoices& choices,
                                 int32_t kind);
    // Files dropped at a client point go, one after the other, into the diagram
    // there (a new one when there is none); cancelling the dialog stops the rest.
    // The number of files loaded.
    int32_t DropFiles(const std::vector<std::string>& names, win::POINT at);
    // WM_DROPFILES: the main frame comes to the front and the dropped files, links
    // resolved to their targets, go to DropFiles at the drop point.
    win::LRESULT EvDropFiles(win::WPARAM drop, win::LPARAM);
    // The file-information dialog, whose chosen objects come back as
    // WM_FILEINFO_REQUEST: a diagram is added, a plot replaces the plot, a curve
    // goes into the current diagram (a new one on an empty page), a template
    // becomes its template; a whole file loads its diagrams.
    void CmFileInfo();
    win::LRESULT LoadFileObject(win::WPARAM flag, win::LPARAM request);
    // The values of the plot record and back.
    void GetPlotValues(PlotWindowValues& out) const;
    void SetPlotValues(const PlotWindowValues& values);
    PlotLoadChoices loadChoices;

    // Diagram management (plot_diagrams.cpp). Arranges the diagrams in a grid of
    // `count` rows (or columns); margin and spacing in mm, flags kArrange*; false
    // for an empty page.
    bool ArrangeInGrid(int32_t count, double margin, double spacing, int32_t reference,
                       uint32_t flags);
    void CmArrangeDiagrams();
    void CmOrderDiagrams();
    void CmChooseDiagram();
    // The index the user chose from the list of diagrams, -1 when cancelled.
    int32_t ChooseDiagram(const char* prompt, const char* caption);
    // Key 0 .. 8 the diagram of that index, 9 the last, 10 the previous, above
    // the next one.
    win::LRESULT QuickSelect(win::WPARAM key, win::LPARAM);
    void CmNewDiagram();
    // Scales and adds a made diagram; null (the diagram deleted, the error shown)
    // when that fails.
    Diagram* AddNewDiagram(Diagram* diagram);
    void CmDeleteDiagrams();
    void CmComment();
    // 1 Ok, 0 "&Alle ok" (with several), -1 cancelled, -2 no such diagram; *out
    // receives the entry's name.
    int32_t EditComment(int32_t index, const char** out, bool several);
    void CmSaveDiagrams();
    void SaveDiagrams(const IndexList& indices, bool asTemplate);
    // Diagram records of a container onto the page; the first error, or null.
    const char* ReadDiagrams(xdfile& file, int32_t first, int32_t count, bool referencesOnly);
    // "Diagramm %d (title)" entries with values first, first + 1, ...
    int32_t ListDiagramNames(IdxSel& list, int32_t first);
    void CmSelectedToParent();
    void CmFitAllAxes();
    void CmSwapXY();
    void CmAxisStyle(win::UINT id);
    void CmSaveDefaults();
    // One axis of the current diagram chosen by the user; *id (negative: the
    // marked axis, else 0) preselects and receives the choice. Null when cancelled.
    Axis* ChooseAxis(int32_t* id, const char* prompt, const char* caption);

    PlotPage page;
    DiagramUndo undoList;
    int32_t draftMode = 0; // 0 off, 1 all but the current as placeholders, -1 all
    uint8_t showIndexes = 0;
    uint8_t showPrintable = 1;
    uint8_t zoom = 0;
    uint8_t paintCurrentOnly = 0;
    uint8_t printing = 0;
    int16_t templateRules = 15;
    // The plot's file and whether the plot was loaded from or saved to it.
    std::string plotFileName;
    uint8_t boundToFile = 0;
    // The plot file as it was last read or written here: a save into it asks
    // when another program wrote it since.
    DocumentFileGuard plotFileGuard;
    // The caption names the plot's file: set while the plot is bound to it, and
    // kept when a project's save unbinds the plot or a project re-makes it, so
    // that the person still sees which file the plot came from; a new plot
    // clears it.
    uint8_t fileInCaption = 0;
    // The selector of the exported metafiles.
    FileDialogData metafileFile;

protected:
    void SetupWindow() override;
    void FinishGesture(uint32_t keys) override;
    void PointerMoved(uint32_t keys) override;
    bool EditKey(uint32_t key) override;
    void CommitMouseEdit(Diagram& diagram, bool changed) override;
    win::LRESULT EvSaveSettings(win::WPARAM, win::LPARAM);

private:
    // The page replaced by the entries of `fresh` (emptied); undo starts anew.
    void TakePage(PlotPage& fresh);
    void BindToFile(const char* name);
    // Plot record n (with all its diagrams, or only the settings) made the
    // window's; the error text, and nothing changed, when it cannot be read.
    const char* TakePlot(xdfile& file, int32_t record, bool referencesOnly);
    const char* TakePlotSettings(xdfile& file, int32_t record);
    // Entry `index` of the container (any type) into the plot; "" when the user
    // refused, else null or the error text.
    const char* LoadObject(xdfile& file, int32_t index, const char* name);
    const char* LoadCurveObject(xdfile& file, int32_t ordinal, bool asTemplate);
    const char* LoadDataObject(xdfile& file, int32_t ordinal, uint16_t type);
    const char* LoadAxisObject(xdfile& file, int32_t ordinal);
    // A curve into the current diagram (a template replaces its template); an
    // empty page gets a diagram for it first.
    const char* PlaceCurve(std::unique_ptr<Curve> curve, bool asTemplate);
    int32_t LoadDiagramsFrom(xdfile& file, FileDialogData& selector, int32_t target);
    // Axes, layout, curve template and curves of one diagram of the file into the
    // target diagram of the choices (a new one for 0).
    int32_t LoadDiagramParts(xdfile& file, FileDialogData& selector,
                             const PlotLoadChoices& choices);
    // The curves the user picks of the read diagram, inserted at the target curve
    // (1-based; 0 appends), overwriting the curves there when the user says so.
    void MoveReadCurves(Diagram& read, Diagram& into, int32_t targetCurve);
    // The file name in its corner and the printable area's outline.
    void DrawPageTexts(bool screen);
    // Reports the worst drawing problem once while it persists.
    void ReportDrawProblem(const DrawStatus& worst, const char* caption);
};
