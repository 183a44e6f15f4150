// PlotWindow, the view of one plot: a page on which several diagrams lie, with a
// current diagram, the undo list of their changes, draft mode, zoom, the caption
// and the plot window's settings.
#pragma once

#include "plot/model/draw_status.h"
#include "plot/model/plot_page.h"
#include "plotwin/diag_window.h"

#include <cstdint>
#include <string>

class Axis;
class Diagram;
class IdxSel;
class IndexList;
class xdfile;

// Commands of the plot window that this class handles itself.
inline constexpr uint32_t CM_PLOT_UNDO = 6830;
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
// The message that asks every window to write its settings.
inline constexpr uint32_t WM_SAVESETTINGS = 0x400 + 182;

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
    // The right-button menu at a client point: paste, curves, axes, printing,
    // diagram choice (with several diagrams), size and labels, draft mode (with
    // several diagrams) and zoom.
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
    // Deletes the marked element: a diagram is removed from the page (kept for
    // undo), anything else deleted from its diagram; diagrams and curves only
    // after a yes with `ask`.
    bool DeleteMarkedElement(bool ask);
    void CmDeleteMarked() { DeleteMarkedElement(false); }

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
    Diagram* NewDiagram(int32_t type, int32_t style);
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
    const char* LoadSelectedDiagrams(xdfile& file, const IndexList& ordinals);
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

protected:
    void SetupWindow() override;
    void FinishGesture(uint32_t keys) override;
    void PointerMoved(uint32_t keys) override;
    bool EditKey(uint32_t key) override;
    void CommitMouseEdit(Diagram& diagram, bool changed) override;
    win::LRESULT EvSaveSettings(win::WPARAM, win::LPARAM);

private:
    // The file name in its corner and the printable area's outline.
    void DrawPageTexts(bool screen);
    // Reports the worst drawing problem once while it persists.
    void ReportDrawProblem(const DrawStatus& worst, const char* caption);
};
