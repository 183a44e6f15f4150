// The plot frame, the creator of new plots and the plot-making step that turns
// data sets into curves.
#include "shell/plotframe/plot_frame.h"

#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"
#include "core/strings/text_helpers.h"
#include "datafiles/xdf_container.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_layout.h"
#include "core/strings/new_str.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_records.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_diagrams.h"
#include "plotwin/plot_window.h"
#include "plotwin/plotwin_resources.h"
#include "shell/client/client_commands.h"
#include "shell/client/projects.h"
#include "shell/client/startup_files.h"
#include "shell/docwin/window_icons.h"
#include "shell/client/velquo.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int32_t kPlotWindowHelp = 4300; // the plot window's own help topic

// The first plot id of a program run is the counter's start plus one.
// The first plot window id is the plot counter's base.
constexpr int32_t kFramePlotIdBase = kPlotCounterBase;
// Caps the axis group index in CreatePlot. The index is also the bit position in a curve's mask,
// so the highest mask is 1 << 14 = 16384, and further curves share that last group.
constexpr int32_t kMaxAxisGroup = 14;
// Both limits serve PlotTitle: the list of set numbers takes no new run once the text has 190
// characters, and a title ending in a set's name is cut at 199.
constexpr size_t kTitleListLimit = 190;
constexpr size_t kTitleNameLimit = 199;
constexpr int32_t kPlotProjectKind = 1;
// The plot frame's own record in projects: record type 1 with the second field 1.
constexpr uint16_t kPlotRecordType = 1;
constexpr const char* kPlotCreateFailed = "Erzeugen eines Plots fehlgeschlagen!";

} // namespace

// Frame -------------------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(PlotFrame, DMDIChild,
                         win::OnMessage<&PlotFrame::EvSaveSettings>(WM_SAVESETTINGS),
                         win::OnMessage<&PlotFrame::EvDataSetNotice>(shell::WM_DATASETNOTICE),
                         win::OnCommand<&PlotFrame::CmHelpActive>(shell::CM_HELPACTIVE));

// A new plot hands the base class the client's plot counter; the other constructor passes a fixed
// window id, as a plot restored from a project needs. Both make the plot window as a child of this
// frame.
PlotFrame::PlotFrame(Velquo* client, const char* caption)
    : DMDIChild(client, caption, client->Windows().Counter(kCntPlot)),
      plot_(new PlotWindow(this, caption)) {
    SetMenuAndKeys();
}

PlotFrame::PlotFrame(Velquo* client, const char* caption, int32_t windowId)
    : DMDIChild(client, caption, windowId), plot_(new PlotWindow(this, caption)) {
    SetMenuAndKeys();
}

void PlotFrame::SetMenuAndKeys() {
    SetMenuDescr(win::MenuDescr::Load(kPlotMenu, {1, 5, 1, -1, 0, 0}));
    SetAccelTable(kPlotAccelerators);
}

void PlotFrame::SetupWindow() {
    SetIcon(kPlotWindowIcon);
    DMDIChild::SetupWindow();
    if (plot_) FillViewArea(*plot_);
}

// Code -4 ends the binding to the plot file but keeps its name in the caption. The caption flag
// must take over the binding before it is cleared: boundToFile 1 and fileInCaption 0 become 0 and
// 1.
bool PlotFrame::ModifiedState(int32_t code) {
    if (code == -4 && plot_) {
        plot_->fileInCaption |= plot_->boundToFile;
        plot_->boundToFile = 0;
    }
    return DMDIChild::ModifiedState(code);
}

bool PlotFrame::OpenRecent(win::UINT id) {
    // Ids from CM_RECENTCLIENT_FIRST up belong to the base class. Lower ones go to the plot window
    // packed as kind * 256 + offset: kind index 2 and the fourth entry (offset 3) give 515.
    if (!plot_ || int32_t(id) >= shell::CM_RECENTCLIENT_FIRST) return DMDIChild::OpenRecent(id);
    plot_->Send(WM_OPENRECENT,
                win::WPARAM(KindIndex() * 256 + (int32_t(id) - shell::CM_WINRECENT_FIRST)), 0);
    return true;
}

void PlotFrame::ProjectInfo(ProjectWindowRecord& record) {
    if (!plot_) return;
    record.recordType = kPlotRecordType;
    record.second = 1;
    // ReadProjectRecord applies values[1] only when this word is not zero, so the two must be set
    // together.
    record.values[0] = 1; // a view-state word follows
    record.values[1] = plot_->ViewState();
}

// Writes the plot first and its file name behind it; ReadProjectRecord relies on that order when
// it searches for the name. The result is an error text, or null on success.
const char* PlotFrame::WriteProjectRecord(xdfile& file) {
    if (!plot_) return kPlotCreateFailed;
    if (const char* error = plot_->WritePlot(file)) return error;
    // The entry's flag says whether the caption names the file; a reader binds
    // no plot re-made from a project to it whatever the flag says.
    return file.WriteFileName(plot_->plotFileName.c_str(),
                              plot_->boundToFile != 0 || plot_->fileInCaption != 0);
}

const char* PlotFrame::ReadProjectRecord(const ProjectWindowRecord& record, xdfile& file) {
    if (!plot_) return kPlotCreateFailed;
    // Noted before RestorePlot reads from the file, because the search for the file name further
    // down starts one entry behind this one.
    const int32_t plotEntry = int32_t(file.Current());
    const int32_t ordinal = file.GetTypeOrdinal(plotEntry, kXdfPlot);
    // A negative ordinal means that the current entry is not a plot, so nothing is restored from
    // it.
    if (ordinal < 0) return FileErrorText(kFileUnknownObject);
    if (const char* error = plot_->RestorePlot(ordinal, file, false)) return error;
    if (record.values[0] != 0) plot_->SetViewState(record.values[1]);
    // Curves that refer to data sets show those sets of the project again.
    if (Velquo* client = Client()) {
        for (int32_t i = 0; i < plot_->page.Count(); ++i) {
            Diagram* d = plot_->page.DiagramAt(i);
            for (int32_t k = 0; d && k < d->curveCount; ++k) {
                Curve* c = d->CurveAt(k);
                // Curves without data count as -1 and are passed over, as are those whose set is
                // absent from the client or holds no arrays; they stay as RestorePlot left them.
                const int32_t number = c && c->data ? c->data->dataSetNumber : -1;
                VelquoData* set = number >= 0 ? client->At(number) : nullptr;
                if (!set || !set->HoldsArrays()) continue;
                // Z is linked only if the curve was stored as 3-D and the set still has a Z array;
                // otherwise the curve gets X and Y alone.
                const bool withZ = c->dataKind == 3 && set->HasZ();
                c->SetArraysEx(&set->X, &set->Y, withZ ? &set->Z : nullptr, true, true);
                // Written again after the arrays are exchanged, so that the curve still names its
                // set the next time the project is read.
                if (c->data) c->data->dataSetNumber = number;
            }
        }
    }
    // The plot file's name follows the plot's diagrams: the first file-name entry
    // behind the plot record. A plot re-made from a project is never bound to it
    // (the project's copy may differ from the file, which its save therefore
    // does not overwrite unasked), but one that came from its file keeps the
    // file's name in its caption.
    for (uint32_t i = uint32_t(plotEntry) + 1; i <= file.LastIndex(); ++i) {
        // A view entry ends the search: a name behind it is not taken for this plot. Without a
        // name entry before it, plotFileName and fileInCaption stay as they are.
        if (file.GetEntryType(i) == kXdfView) break;
        if (file.GetEntryType(i) != kXdfText) continue;
        file.SetCurrent(i);
        NewStr name;
        bool flag = false;
        if (const char* error = file.ReadFileName(-1, name, &flag)) return error;
        plot_->plotFileName = name.Text() ? name.Text() : "";
        // An empty name is never announced in the caption, whatever the stored flag says.
        plot_->fileInCaption = flag && !plot_->plotFileName.empty();
        break;
    }
    // Cleared whether or not a name was found, and before UpdateCaption, which has to see the
    // final state of both flags.
    plot_->boundToFile = 0;
    plot_->UpdateCaption(nullptr);
    return nullptr;
}

// Makes a frame with the id given by the caller, places it as the record says and fills it from
// the file. Returns null on success, else an error text.
const char* PlotFrameFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                 int32_t id) {
    auto* frame = new PlotFrame(&client, "", id);
    if (!frame->Plot()) {
        delete frame;
        return kPlotCreateFailed;
    }
    // Until the window has been created, a failure deletes the frame here. After that the frame
    // stays open, even when ReadProjectRecord returns an error text.
    if (!frame->CreateRestored(PlacementFromRecord(record, 609, 452), record.layerWord)) {
        delete frame;
        return kPlotCreateFailed;
    }
    // Record type 0 carries no plot content: the frame keeps its restored place and stays empty.
    if (record.recordType == 0) return nullptr;
    return frame->ReadProjectRecord(record, file);
}

// Opens an empty plot frame first and loads the file into its plot window. The result is null only
// when the frame could not be made.
PlotWindow* OpenPlotFileWindow(Velquo& client, const char* path, const win::POINT* drop) {
    PlotWindow* plot = NewPlotFrame(&client, nullptr, nullptr, nullptr, drop);
    if (plot) plot->LoadPlotFile(path, -1);
    return plot;
}

// Hooks the plot frames into the project reader, the clipboard copier and the file links, so that
// those reach them through registered functions.
void RegisterPlotFrames() {
    SetProjectWindowMaker(kPlotProjectKind, &PlotFrameFromProject);
    // The file information copies the diagrams, axes, curves and plots of a file
    // through the plot model's own formats.
    InstallPlotClipboardCopier();
    FileLinkHandlers().plot = [](Velquo& client, const char* path, const win::POINT* drop) {
        OpenPlotFileWindow(client, path, drop);
    };
}

win::LRESULT PlotFrame::EvSaveSettings(win::WPARAM wParam, win::LPARAM lParam) {
    return plot_ ? plot_->Send(WM_SAVESETTINGS, wParam, lParam) : 0;
}

// The client's data-set notices concern the plot's curves.
win::LRESULT PlotFrame::EvDataSetNotice(win::WPARAM notice, win::LPARAM arg) {
    return plot_ ? plot_->Send(shell::WM_DATASETNOTICE, notice, arg) : 0;
}

// Derives the window size from the paper's proportions. Paper of 297 by 210 has r = 1.414 and
// gives 609 by 452, the pair PlotFrameFromProject passes too; 210 by 297 gives 308 by 450. A paper
// height of zero or less counts as square, which gives 436 by 450.
void PlotFrameSize(double paperWidth, double paperHeight, int32_t& width, int32_t& height) {
    double r = paperHeight > 0 ? paperWidth / paperHeight : 1;
    r = std::clamp(r, 0.333, 3.0);
    double w, h;
    if (r > 1) {
        w = 640 / 1.05;
        h = 640 / r;
    } else {
        w = 450 / 1.03 * r;
        h = 450;
    }
    // The limits do take effect: r = 0.333 gives a width of 145, raised to 150, and r = 1.2 a
    // height of 533, lowered to 460.
    width = int32_t(std::clamp(w, 150.0, 650.0));
    height = int32_t(std::clamp(h, 100.0, 460.0));
}

// Takes ownership of `first` in every case: it is deleted when there is no client and otherwise
// goes to the plot. After a null result the caller must not touch the diagram again.
PlotWindow* NewPlotFrame(Velquo* client, Diagram* first, const char* caption, int32_t* outId,
                         const win::POINT* placement) {
    if (!client) {
        delete first;
        return nullptr;
    }
    char defaultCaption[32];
    if (!caption) {
        // Read before the frame is constructed, since the constructor receives the same counter. A
        // counter still at the base gives "Plot 1".
        std::snprintf(defaultCaption, sizeof defaultCaption, "Plot %d",
                      int(*client->Windows().Counter(kCntPlot) - (kFramePlotIdBase - 1)));
        caption = defaultCaption;
    }
    auto* frame = new PlotFrame(client, caption);
    PlotWindow* plot = frame->Plot();
    if (first) plot->AddDiagram(first, 1, nullptr, -1);
    plot->ReadPlotDefaults();
    int32_t width = 0, height = 0;
    // Comes after ReadPlotDefaults, so that the paper size in force then decides the window's
    // shape.
    PlotFrameSize(plot->paperWidth, plot->paperHeight, width, height);
    if (!frame->CreateWithSize(width, height, client->Layers().CurrentLayer() - 1, placement)) {
        frame->Destroy(0);
        return nullptr;
    }
    if (outId) *outId = frame->WindowId();
    // A plot made with curves holds work that no file has yet: closing it asks.
    if (first && first->curveCount > 0) plot->SetModified(true);
    return plot;
}

// Plot numbers start at 1; number 3 is looked up as window id kFramePlotIdBase + 3. A child with
// that id that is no plot frame gives null.
PlotWindow* FindPlotWindow(Velquo* client, int32_t number) {
    if (!client || number <= 0) return nullptr;
    auto* frame =
        dynamic_cast<PlotFrame*>(client->Windows().FindChildById(kFramePlotIdBase + number));
    return frame ? frame->Plot() : nullptr;
}

int32_t PlotNumberOf(int32_t windowId) {
    // The inverse of the lookup in FindPlotWindow. Ids at or below the base give zero or a
    // negative number, which that function refuses.
    return windowId - kFramePlotIdBase;
}

void ListClientPlots(Velquo& client, PlotSelDialog& dialog, const int32_t target[2]) {
    for (DMDIChild* w : client.Windows().DocumentWindows())
        if (auto* frame = dynamic_cast<PlotFrame*>(w))
            dialog.Plots()->AddItem(frame->GetWindowText().c_str(),
                                    PlotNumberOf(frame->WindowId()));
    // The order matters: the plot is selected before the diagram list is filled, and the diagram
    // is selected once its list exists.
    dialog.Plots()->SelectValue(target[0]);
    dialog.FillDiagrams();
    dialog.Diagrams()->SelectValue(target[1]);
}

// Creation ----------------------------------------------------------------------------

PlotCreation::PlotCreation(Velquo* client) : client_(client) {}

// Grows the list up to n, which must not be negative. Growing can move the entries, so a reference
// from an earlier call must not be kept across another one.
PlotCreationEntry& PlotCreation::Entry(int32_t n) {
    if (n >= int32_t(entries_.size())) entries_.resize(size_t(n) + 1);
    return entries_[size_t(n)];
}

// Builds "title: " followed by the one set's name or by set numbers counted from 1, with runs
// drawn together. Sets 0, 1, 2, 4, 6, 7 give "D1 - D3, D5, D7, D8". The sets must be in ascending
// order for runs to be found.
std::string PlotCreation::PlotTitle(const char* title, const std::vector<int32_t>& sets,
                                    const char* singleName) {
    std::string out = std::string(title ? title : "") + ": ";
    if (sets.size() == 1 && singleName && *singleName) {
        out += singleName;
        return out.substr(0, kTitleNameLimit);
    }
    char piece[32];
    // The length is tested only between runs, so the last run may carry the text somewhat past the
    // limit but is never cut in half.
    for (size_t i = 0; i < sets.size() && out.size() < kTitleListLimit;) {
        size_t j = i;
        while (j + 1 < sets.size() && sets[j + 1] == sets[j] + 1)
            ++j;
        std::snprintf(piece, sizeof piece, i == 0 ? "D%d" : ", D%d", int(sets[i] + 1));
        out += piece;
        const size_t run = j - i + 1;
        if (run >= 3) {
            std::snprintf(piece, sizeof piece, " - D%d", int(sets[j] + 1));
            out += piece;
        } else if (run == 2) {
            std::snprintf(piece, sizeof piece, ", D%d", int(sets[j] + 1));
            out += piece;
        }
        i = j + 1;
    }
    return out;
}

namespace {

// 3 for 3-D data, else 2 (a set that cannot be drawn gives an empty curve).
int32_t DimensionKind(const VelquoData& set) {
    const int32_t kind =
        SetKindFromFlags(ClassifyXYZ(&set.X, &set.Y, set.HasZ() ? &set.Z : nullptr));
    return kind == 3 ? 3 : 2;
}

bool KindFits(const Diagram& d, int32_t kind) {
    // Contour diagrams count as fitting 3-D data, as does every type other than the 2-D one.
    return kind == 2 ? d.diagramType == kDiagram2D : d.diagramType != kDiagram2D;
}

// The value axis of group g (Y, or Z outside 2-D diagrams), made to scale on its
// own; created when missing.
void PrepareValueAxis(Diagram& d, int32_t g) {
    const int32_t kind = d.diagramType == kDiagram2D ? kAxisY : kAxisZ;
    if (Axis* axis = d.AxisAt(kind, g)) {
        // An existing axis is changed only as far as needed: a scale type of 2 or more stays, and
        // the option bit is set only when neither bit of 0x30 is.
        axis->link = 0;
        if (axis->scaleType < 2) axis->SetScaleType(2, 0);
        if (!(axis->tickFlags & 0x30)) axis->SetOptionBits(1, 0);
        return;
    }
    AddDefaultAxis(d, kind, g);
}

// A curve of the set's arrays: referenced, or owned double copies.
Curve* CurveOfSet(Diagram& d, VelquoData& set, int32_t n, int32_t mask, bool reference,
                  bool withZ) {
    // A referenced curve uses the set's own arrays and records the set's number, by which
    // ReadProjectRecord links it again. The other way gives the curve its own copies, which later
    // changes to the set do not reach.
    if (reference) {
        Curve* c =
            d.AddCurveFromArrays(&set.X, &set.Y, withZ ? &set.Z : nullptr, mask, false, false);
        if (c && c->data) c->data->dataSetNumber = n;
        return c;
    }
    auto copy = [](const Arry& a) {
        auto* out = new Arry;
        out->CopyConstruct(a, kArryDouble, 0);
        return out;
    };
    return d.AddCurveFromArrays(copy(set.X), copy(set.Y), withZ ? copy(set.Z) : nullptr, mask, true,
                                false);
}

} // namespace

// target holds the plot number and the diagram number, both counted from 1, with 0 for a new one;
// it is updated to what was really used. Null comes back when a target plot is named but no set is
// chosen, when the style dialog is cancelled or when the window cannot be made.
PlotWindow* PlotCreation::CreatePlot(int32_t target[2], win::Window* messageWindow,
                                     const ColorTable* palette, bool load) {
    std::vector<int32_t> sets;
    int32_t kind = 2;
    if (!load) {
        for (int32_t n = 0; n < int32_t(entries_.size()) && n < client_->Count(); ++n) {
            if (!(entries_[size_t(n)].flags & kPlotThisSet)) continue;
            sets.push_back(n);
            // One 3-D set is enough to make the whole creation 3-D.
            kind = std::max(kind, DimensionKind(*client_->At(n)));
        }
    }
    // Keeps two empty cases apart: -1 is a plot to be loaded from a file, 0 means that no set was
    // chosen, which without a target plot still opens an empty one.
    const int32_t n = load ? -1 : int32_t(sets.size());

    PlotWindow* plot = nullptr;
    Diagram* diagram = nullptr;
    int32_t group = 0;
    if (target[0] > 0) {
        if (n == 0) return nullptr;
        plot = FindPlotWindow(client_, target[0]);
        if (!plot) {
            ErrorBox(messageWindow, "Ziel-Plot nicht gefunden - es wird ein neuer Plot erzeugt!");
            target[0] = 0;
        }
    }
    if (plot && target[1] > 0 && n > 0) {
        diagram = plot->page.DiagramAt(target[1] - 1);
        if (!diagram) {
            ErrorBox(messageWindow,
                     "Ziel-Diagramm nicht gefunden - es wird ein neues Diagramm erzeugt!");
            target[1] = 0;
        } else if (!KindFits(*diagram, kind)) {
            const int answer =
                TitledMessageBox(messageWindow,
                                 "Die Dimensionalität des Zieldiagramms passt nicht zu den Daten!\n"
                                 "Soll ein neues Diagramm erzeugt werden?",
                                 "Plotauswahl:", win::MB_YESNO | win::MB_ICONQUESTION);
            // Any other answer keeps the target diagram, and the curves are added to it despite
            // the mismatch.
            if (answer == win::IDYES) {
                diagram = nullptr;
                target[1] = 0;
            }
        }
        // New curves start behind the groups already there: a diagram with two groups, 0 and 1,
        // goes on with group 2.
        if (diagram) group = diagram->axisGroups.Count();
    } else {
        target[1] = 0;
    }

    bool madeHere = false;
    int16_t contourLines = 0;
    if (!diagram && n > 0) {
        // The data decide the dimensionality: the dialog offers only the types
        // that fit them.
        diagram = RunDiagramStyleDialogHook(messageWindow, kind == 2 ? kDiagram2D : kDiagram3D,
                                            &contourLines, false);
        if (!diagram) return nullptr;
        madeHere = true;
        group = 0;
        // Group 0 is kept free for the sets marked for the first group. With A marked and B and C
        // not, the masks are 1, 2 and 4; with no set marked, B and C get 1 and 2.
        for (int32_t s : sets)
            if (entries_[size_t(s)].flags & kPlotFirstGroup) group = 1;
    }

    try {
        for (int32_t s : sets) {
            const PlotCreationEntry& entry = entries_[size_t(s)];
            VelquoData& set = *client_->At(s);
            int32_t mask = 1;
            if (!(entry.flags & kPlotFirstGroup)) {
                group = std::min(group, kMaxAxisGroup);
                PrepareValueAxis(*diagram, group);
                mask = 1 << group;
                ++group;
            }
            Curve* c = CurveOfSet(*diagram, set, s, mask, entry.flags & kPlotReference, kind == 3);
            if (!c) {
                ErrorBox(messageWindow, "Nicht genug Speicher für alle Kurven!");
                // Ends only the loop: the curves made so far still go into the plot.
                break;
            }
            c->SetName(set.Name(), 3);
            c->SetText(0, (std::string("\\{") + c->name).c_str());
            c->ApplyLayout(set.layout);
            // Follows ApplyLayout so that the colour chosen in the entry has the last word over
            // the set's layout.
            c->SetColor(entry.colour);
            if (set.layout.HasDataLabels()) c->SetDataLabels(*set.layout.dataLabels);
            if (diagram->diagramType == kDiagramContour) {
                c->InitContourParams(0);
                // Contour lines asked for: the areas get black boundary lines.
                if (contourLines && c->Contour()) c->Contour()->SetColorAt(kContourColor2Offset, 0);
            } else {
                c->SetSymbol(set.layout.record.symbolType, set.layout.record.symbolSize);
            }
        }
    } catch (const AnyError& error) {
        ErrorBox(messageWindow, error.Message());
        // A diagram made here has not been handed to a plot yet and must be deleted; a target
        // diagram belongs to its plot and stays.
        if (madeHere) delete diagram;
        return plot;
    }

    const char* scaleError = nullptr;
    // Only a new diagram is scaled; a target diagram keeps its scaling. The error text waits until
    // the plot has been set up.
    if (madeHere) scaleError = diagram->AutoScaleAll(true);

    if (plot) {
        if (madeHere) {
            // AddDiagram returns an index from 0 while target counts from 1, so index 2 is
            // reported as 3.
            target[1] = plot->AddDiagram(diagram, 1, nullptr, -1) + 1;
            plot->ApplyTemplateRules(diagram);
        }
        if (n >= 0) plot->NotifyChanged();
    } else {
        int32_t id = 0;
        plot = NewPlotFrame(client_, diagram, nullptr, &id, nullptr);
        if (plot) {
            target[0] = id - kFramePlotIdBase;
            target[1] = 1;
            plot->SetPalette(palette);
            if (n > 0) {
                // The diagram is new here, so with a single set its first curve is that set's and
                // supplies the name for the title.
                const Curve* only = sets.size() == 1 ? diagram->CurveAt(0) : nullptr;
                const std::string text = PlotTitle(plot->title, sets, only ? only->name : nullptr);
                StrCopyN(plot->title, text.c_str(), sizeof plot->title);
                plot->UpdateCaption(nullptr);
            }
        }
    }
    if (scaleError) ErrorBox(messageWindow, scaleError);
    if (load && plot) {
        // The plot file comes into the target plot once the creation is over.
        plot->SetFocus();
        plot->Post(win::WM_COMMAND, CM_LOAD_PLOT, 0);
    }
    return plot;
}

void CreateActiveSetPlot(Velquo& client) {
    // The plot-selection dialog belongs to the document windows, which hand it in
    // at start-up; the shell on its own plots the active data set.
    if (ClientCommandHandler dialog = FindClientCommand(CM_CREATEPLOT)) {
        dialog(client, CM_CREATEPLOT);
        return;
    }
    const VelquoData* set = client.At(client.ActiveDataSet());
    if (!set || !set->HoldsArrays()) return;
    PlotCreation creation(&client);
    // Earlier entries come into being by growth alone; only the active set's entry is given the
    // plot flag.
    creation.Entry(client.ActiveDataSet()) = {kPlotThisSet, set->layout.record.colors.colorIndex};
    // Two zeros ask for a new plot with a new diagram.
    int32_t target[2] = {0, 0};
    creation.CreatePlot(target, &client, &client.Palette(), false);
}

void PlotFrame::CmHelpActive() {
    ShowHelpOnId(this, kPlotWindowHelp);
}
