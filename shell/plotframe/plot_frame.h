// PlotFrame, the document window of a plot whose view is a PlotWindow; the
// client's creator of new plots, and the turning of data sets chosen in a plot
// selection into curves of a new or an existing diagram.
#pragma once

#include "shell/docwin/dmdi_child.h"

#include <cstdint>
#include <string>
#include <vector>

class ColorTable;
class Diagram;
class PlotSelDialog;
class PlotWindow;
class Velquo;

// The client's command that makes a plot of data sets.
inline constexpr uint32_t CM_CREATEPLOT = 7496;

class PlotFrame : public DMDIChild {
public:
    // The frame makes its plot window (titled with the caption) as its child; the
    // window id comes from the client's plot counter.
    PlotFrame(Velquo* client, const char* caption);
    // A frame re-made from a project keeps its stored window id.
    PlotFrame(Velquo* client, const char* caption, int32_t windowId);
    VQ_DECLARE_RESPONSE_TABLE(PlotFrame);

    PlotWindow* Plot() const { return plot_; }
    // Code -4 (the project was saved with this window) unbinds the plot from its
    // file first.
    bool ModifiedState(int32_t code) override;
    // Recent-list commands go to the plot window, which loads the file.
    bool OpenRecent(win::UINT id) override;
    // Projects: the record announces the frame's own record (the plot with its
    // diagrams and the plot file's name) and carries the view-state word.
    void ProjectInfo(ProjectWindowRecord& record) override;
    const char* WriteProjectRecord(xdfile& file) override;
    // Reads what WriteProjectRecord wrote, the file standing on the plot record,
    // and links the curves that refer to data sets to the client's sets.
    const char* ReadProjectRecord(const ProjectWindowRecord& record, xdfile& file);

protected:
    void SetupWindow() override;
    win::LRESULT EvSaveSettings(win::WPARAM wParam, win::LPARAM lParam);
    // Strg+F1: the plot window's help page.
    void CmHelpActive();
    win::LRESULT EvDataSetNotice(win::WPARAM notice, win::LPARAM arg);

private:
    // The plot's menu and keys, which a frame re-made from a project needs as
    // much as a new one.
    void SetMenuAndKeys();

    PlotWindow* plot_;
};

// The frame size of a plot for its paper (mm): the aspect ratio clamped to
// 1/3 .. 3, landscape pages 609.5 wide, others 450 high, then limited to
// 150 .. 650 by 100 .. 460 and truncated.
void PlotFrameSize(double paperWidth, double paperHeight, int32_t& width, int32_t& height);

// A new plot window in a new frame on the current layer, holding the first
// diagram when one is given; caption null: "Plot %d". Null when the window could
// not be made (the diagram is then deleted).
PlotWindow* NewPlotFrame(Velquo* client, Diagram* first, const char* caption, int32_t* outId,
                         const win::POINT* placement);

// The plot frame re-made from a project record (the project opener's maker of
// the plot kind); an error text or null.
const char* PlotFrameFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                 int32_t id);
// A new plot window that shows the plot file (the file link of plot files):
// placed at the drop point when given; the window stays when the file cannot be
// read, which the loader reports.
PlotWindow* OpenPlotFileWindow(Velquo& client, const char* path, const win::POINT* drop);
// Installs the plot frames in the client at start-up: their project maker and the
// opener of plot files given on the command line or dropped on the frame.
void RegisterPlotFrames();

// The plot window of the 1-based plot number, or null.
PlotWindow* FindPlotWindow(Velquo* client, int32_t number);
// The client's command for a new plot: the plot-selection dialog when the
// document windows installed one, else a plot of the active data set.
void CreateActiveSetPlot(Velquo& client);
// The plot number of a plot frame's window id.
int32_t PlotNumberOf(int32_t windowId);
// Lists the client's plots by their numbers in the plot list of a plot-choice
// dialog and selects the target plot {plot, diagram}.
void ListClientPlots(Velquo& client, PlotSelDialog& dialog, const int32_t target[2]);

// Entry flags of a plot creation; the same bits as in the data-set selections
// of the document windows, which fill a creation from their tables.
enum : int16_t {
    kPlotThisSet = 1,    // plot this data set
    kPlotFirstGroup = 2, // put its curve into the first axis group
    kPlotReference = 4,  // refer to the data set's arrays instead of copying them
};

struct PlotCreationEntry {
    int16_t flags = 0;
    int16_t colour = 0; // palette index of the curve
};

// The plot-making step of a choice of data sets: the entries say, per data set
// of the client, whether and how it is plotted; the choice itself is made by
// the data-set selections of the document windows.
class PlotCreation {
public:
    explicit PlotCreation(Velquo* client);

    // The entry of set n (made empty when missing).
    PlotCreationEntry& Entry(int32_t n);

    // Curves of the sets flagged kPlotThisSet into a new or an existing diagram.
    // target holds the 1-based plot and diagram numbers (0 or less: new) and
    // receives where the curves went; messageWindow owns the message boxes;
    // palette is that of a new plot. With `load` no data are taken and the target
    // plot is asked to load a plot file. The plot window, or null.
    PlotWindow* CreatePlot(int32_t target[2], win::Window* messageWindow, const ColorTable* palette,
                           bool load);

    // The title of a new plot: "%s: " and the plotted sets ("D1 - D3, D5, D6"),
    // or the one set's curve name.
    static std::string PlotTitle(const char* title, const std::vector<int32_t>& sets,
                                 const char* singleName);

private:
    Velquo* client_;
    std::vector<PlotCreationEntry> entries_;
};
