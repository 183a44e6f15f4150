// Velquo, the MDI client of the main frame and the one container of the numbered
// data sets: data-set operations, window-id counters, window layers, the palette,
// the section "Client" of the settings, and the walks over its document windows.
#pragma once

#include "core/datasets/color_table.h"
#include "platform/qt/menu.h"
#include "shell/client/user_tools.h"
#include "platform/qt/window.h"
#include "shell/client/velquo_data.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DMDIChild;
class IdxSel;
class IndexList;
class QMdiArea;
class TimedFileData;
class XtdDataFile;
class xdfile;
struct ClientRequest;

// Velquo's response table is split: the client command table of the main menu
// (client_commands.cpp) lies below the client's own entries.
struct VelquoCommandTable {
    static const win::ResponseTable& ClassResponseTable();
};

// "StartupProject" when it is not set: load the default project when its file
// exists (a missing one switches the loading off).
inline constexpr int32_t kStartupProjectDefault = -1;

// The record handed to every document window in a walk.
struct WindowQuery {
    int32_t code = 0;
    int32_t value = 0;
    int32_t arg = 0;
    int32_t extra = 0;
    void* ptr = nullptr;
    void* result = nullptr;
};

// Window-id counters of the client, in their stored order.
enum WindowCounter {
    kCntDataView,
    kCntPlot,
    kCntInputGrid,
    kCntEditor,
    kCntOptics,
    kCntFit,
    kCntImage,
    kCntCount
};

// Flag words of the change notification.
inline constexpr uint32_t kNotifyContents = 525;
inline constexpr uint32_t kNotifyRemoved = 517;
inline constexpr uint32_t kNotifyCountChanged = 16;
inline constexpr uint32_t kNotifyMarks = 32;
inline constexpr uint32_t kNotifyNames = 288;

// The sets that a data-set notice to fit, plot and image windows is about: those
// of the client's sets that carry any of the flag bits.
struct DataSetFlagQuery {
    class Velquo* client;
    uint32_t bits;
};

// The non-modal data-set manager as the client sees it: the client keeps it
// (also while its window is closed) and tells it of changes of the data sets,
// of the active set and of curve styles. The data-set management makes it.
class DataSetDialogs {
public:
    virtual ~DataSetDialogs() = default;
    // The change report with the notification's flag word (0x10 sets added,
    // removed, moved or changed; 0x20 sources or marks set; 0x40 palette and
    // other notices).
    virtual void UpdateDataSetDialogs(uint32_t flagWord) = 0;
    // The active data set changed.
    virtual void RefreshLists() = 0;
    // The curve style of set n (negative: of all) changed.
    virtual void CurveStyleChanged(int32_t n) = 0;
    // The position a project records: the open manager's (x << 16 | y), else
    // 0x80008000.
    virtual int32_t ProjectPosition() const = 0;
    // Opens the manager at a position a project recorded.
    virtual void OpenAtPosition(int32_t position) = 0;
    // A project is cleared: the manager closes and forgets its state.
    virtual void CloseForProject() = 0;
};

// The non-modal section dialog as the client sees it: kept while its window is
// closed, told of changes of the data sets, closed when a project is cleared.
// The data-set management makes it.
class SectionDialogs {
public:
    virtual ~SectionDialogs() = default;
    // The change report with the notification's flag word (0x10: sets added,
    // removed, moved or changed).
    virtual void UpdateDataSetDialogs(uint32_t flagWord) = 0;
    virtual void CloseForProject() = 0;
};

class Velquo : public win::Window {
public:
    static constexpr int kLayerCount = 9;
    static constexpr int kLayerNameSize = 32;

    explicit Velquo(win::Window* frame);
    ~Velquo() override;
    VQ_DECLARE_RESPONSE_TABLE(Velquo);
    friend struct VelquoCommandTable;

    // The one client of the program; null before it is built and after it is gone.
    static Velquo* Global();
    QMdiArea* Area() const;

    // Data sets.
    DataChain& Chain() { return chain_; }
    int32_t Count() const { return int32_t(chain_.Count()); }
    VelquoData* At(int32_t n) const { return chain_.At(n); }
    int32_t ActiveDataSet() const { return active_; }
    int32_t ReadTarget() const { return readTarget_; }
    bool EnsureDataSet(int32_t n);
    bool InsertDataSets(int32_t pos, int32_t count);
    bool MakeEmptyDataSet(int32_t n);
    bool DeleteDataSets(int32_t pos, int32_t count);
    bool MoveDataSets(int32_t pos, int32_t target, int32_t count);
    bool SetActiveDataSet(int32_t n);
    int RenameDataSet(int32_t n, const char* name);
    int AppendDataSetName(int32_t n, const char* text);
    int MarkDataSet(int32_t n, bool on);
    int MarkDataSetQuiet(int32_t n, bool on);
    void DataSetChanged(int32_t n, bool shared);
    void DataSetChangedKeepMark(int32_t n, bool shared);
    void NotifyDataSetsChanged(bool keep);
    bool DataChanged() const { return dataChanged_; }
    void SetDataChanged(bool on) { dataChanged_ = on; }
    // The text the active-set display shows ("%d. Datensatz").
    const std::string& ActiveSetText() const { return activeSetText_; }

    // The change notification of the windows (flag word, then bit 2 cleared on
    // all sets with `clear`).
    virtual void NotifyWindows(uint32_t flagWord, bool clear);
    void SetsMoved(int32_t pos, int32_t target, int32_t count);
    void DataSetGoing(VelquoData* set, int32_t n);

    // Palette.
    const ColorTable& Palette() const { return palette_; }
    void SetPalette(const ColorTable* colours);
    void ResetPalette();

    // Window ids.
    int32_t* Counter(WindowCounter kind) { return &counters_[kind]; }
    int32_t* OtherCounter() { return &otherCounter_; }
    // Document windows in child order.
    std::vector<DMDIChild*> DocumentWindows() const;
    // Calls fn for each child; the next child is fetched first, so fn may destroy
    // the child it was given.
    void ForEachChild(const std::function<void(win::Window&)>& fn);
    // The query walk over the document windows.
    void QueryWindows(WindowQuery& query);
    DMDIChild* FindChildById(int32_t id);
    DMDIChild* ActiveChild() const;
    void ActivateWindow(DMDIChild* child);
    // 0 all may close, 1 any changed since the project was saved.
    bool WindowsQuery(int32_t type, int32_t mask);

    // Layers.
    int32_t CurrentLayer() const { return currentLayer_; }
    const char* LayerName(int k) const { return layerNames_[k - 1]; }
    void SetLayerName(int k, const char* name);
    void SwitchLayer(int32_t k);
    void MoveActiveToLayer(int32_t k);
    // The window joins the current layer (not layer 0) and shows itself; true
    // when it was not on it.
    bool AddToCurrentLayer(DMDIChild* window);
    // The window leaves the current layer (not layer 0) and hides itself; the
    // window below it becomes active. True when it was on the layer.
    bool RemoveFromCurrentLayer(DMDIChild* window);
    // When the window (null: the active one) is hidden, the frame keeps its menu
    // without it. True when a placeholder window exists (never here).
    bool EnsureVisibleActive(DMDIChild* window);
    // With a window: shows it for the current layer, activates it and gives it
    // the focus (a new window is shown this way). Without: no hidden window stays
    // active and the layer menu is rebuilt.
    void ShowWindowLayer(DMDIChild* window);
    // The visible document window on top, null when none is visible.
    DMDIChild* TopVisibleWindow() const;
    bool AddActiveToLayer(int32_t target);
    bool EmptyLayer(int32_t k); // 0 current, -1 all
    bool SelectWindowsForLayer(bool add);
    bool RenameLayer();
    bool CloseChildren();
    void UpdateLayerMenu(DMDIChild* active, bool notify);
    std::vector<DMDIChild*> RecordZOrder();
    void ShowLayer(std::vector<DMDIChild*>* order);
    void UpdateCaption();
    // The menu-bar entries of the layers as the last rebuild made them.
    const std::vector<std::pair<int, std::string>>& LayerMenuEntries() const { return layerMenu_; }

    // Data-set commands (dset_commands.cpp). Numbers count from 0; dialogs and
    // messages show them from 1. The commands return -1 when nothing was done.
    bool CheckDataSetDims(int32_t n, int32_t dims);
    bool ChooseActiveDataSet();
    int32_t AskActiveDataSet(int32_t proposal);
    int32_t CmNewDataSets(int32_t position, int32_t count);
    int32_t CmMoveDataSets(int32_t first, int32_t count);
    int32_t CmDeleteDataSets(int32_t first, int32_t ask);
    void ClearDataSet(int32_t n);
    void ExchangeDataSets(int32_t a, int32_t b);
    bool CopyDataSet(int32_t dest, int32_t src);
    void CopyDataSetArrays(int32_t dest, int32_t src, int32_t mask, int32_t field,
                           int32_t copyFlags);
    void SetDataSetSource(int32_t n, const char* text);
    void SetSourceForSelection(const std::vector<int32_t>& sets, const char* text);

    // Data-set transforms (dset_transforms.cpp): in place on set n, or on the
    // first three sets (D1 = 0, D2 = 1, D3 = 2).
    void GridTransform(int32_t id, int32_t n);
    void AxisArithmetic(int32_t id, int32_t n);
    void CombineDataSets(int32_t op);
    void FourierTransform(int32_t kind);
    void CanSmooth(win::CommandEnabler& ce, int32_t mode);
    void SmoothDataSet(int32_t type, int32_t n);
    void Differentiate(int32_t n);
    void AntiDifferentiate(int32_t n);
    void IntegrateTrapezoid(int32_t n);
    void SwapDataSetXY(int32_t n);
    void ResampleDataSet(int32_t field, int32_t n);
    void SortDataSet(int32_t n, int32_t field, bool ascending);
    void ReverseDataSet(int32_t n);
    void ReduceToSection(int32_t n);
    void InterpolateGrid(int32_t n, int32_t mode);

    // The empty client area (client_area.cpp): panning with the left button, the
    // horizontal wheel and the context menu of the window commands.
    void InstallAreaHandling();
    static std::vector<win::MenuItem> AreaMenuItems();
    // Finders and walks over the document windows (window_queries.cpp). Masks are
    // kind bits (-1 all kinds).
    struct ZEntry {
        win::HWND handle;
        DMDIChild* window;
        int32_t rank;
    };
    // n >= 0: the n-th window of the kinds; -1000: the one with the focus; -999
    // the topmost.
    DMDIChild* FindWindowOfKinds(uint32_t mask, int32_t n);
    // Modes: 0 equal, 2 begins with, 4 ends with, 6 contains; +1 with regard to case.
    DMDIChild* FindChildByTitle(uint32_t mask, const char* text, int32_t mode);
    DMDIChild* FindCommandWindow();
    // id 0: the current plot, or the only plot window.
    DMDIChild* FindPlotWindow(int32_t id);
    int32_t FillWindowList(IdxSel* list, int32_t mask, int32_t excludedId);
    // The diagrams of the plot window with the id into the list, the current one
    // selected (value index + 1); no such plot: value 0 selected, 0 returned.
    int32_t FillDiagramList(IdxSel* list, int32_t plotId);
    void PropagateDataSet(int32_t mode, int32_t n);
    void RefreshDataSetViews(int32_t n) { PropagateDataSet(0, n); }
    void BroadcastSettingsWrite();
    // Layers: duplicate the current layer into another, or (target = current)
    // take the windows that are on other layers too out of it.
    void DuplicateOrReduceLayer(int32_t target, bool onlySingle);
    void CmDuplicateLayer();
    // The layer entries of the menus show the layers' names; the current one is ticked.
    void CeLayerEntry(win::CommandEnabler& ce);
    // The text of a layer entry for layer k with the name (base: the resource text).
    static std::string LayerEntryText(const std::string& base, int k, const char* name);
    // Bit 1 of every listed set; one notification when any changed (1 then).
    int MarkDataSets(const IndexList& sets, bool on);
    // 0 the arrow, 1 the hourglass over the client.
    void SetBusyCursor(int32_t kind);
    // The user buttons and scripts and the requests waiting for the scripts.
    UserTools& Tools() { return userTools_; }
    ToolRequests& ToolQueue() { return toolRequests_; }
    // The tool bars follow the user buttons (WM_USER+102 to the main frame).
    void PostToolBarState();
    // Client request kinds 18 and 19: an event for the scripts (a block of
    // doubles, or null for the changed data sets) and the run of the first
    // waiting request. Sub-kinds 11 and 12 of kind 13: a tool defined or removed,
    // and the running request's block copied out.
    void ToolEvent(const double* block);
    void RunToolRequest();
    void UserToolRequest(ClientRequest& r);
    void ToolBlockRequest(ClientRequest& r);

    // Data-set files (dset_files.cpp): loading and import by file kind, saving and
    // export, and the lists of the data files used last. Numbers count from 0.
    class DsetFiles& Files();
    int32_t ImportFileInto(int32_t mode, const char* name, int32_t index);
    void LoadDataSetFile();
    void CmImportAuto();
    void CmImportAsyst();
    void CmImportText();
    void CmImportCurves();
    void CmImportExcel();
    void CmFileInfo();
    win::LRESULT EvFileInfoRequest(win::WPARAM word, win::LPARAM record);
    void SaveDataSetFile();
    void CmExportText();
    void CmExportExcel();
    void CmExportAsyst();
    void CmImportBitmap();
    void CmImportBinary();
    void CmExportBitmaps();
    void CmExportPlotObject();
    void CeExportDataSets(win::CommandEnabler& ce);
    void AddRecentDataFile(const char* name);
    // The projects used last (command ids 15950 to 15962 and their clean-up).
    void AddRecentProject(const std::string& name);
    void OpenRecentProject(win::UINT id);
    // Removes what killed saves left beside the projects used last.
    void RemoveStaleProjectTemps();
    void CmRecentDataFile(win::UINT id);
    void CmRecentDataDir(win::UINT id);
    // Data set n on the clipboard in the private data-set object format; false
    // when there is no such set or the clipboard refused.
    bool CopyDataSetsToClipboard(int32_t n);
    // Every input grid that edits one of the listed sets is asked to store its
    // pending input first; false when one of them refused (the save stops).
    bool CommitGridEdits(const std::vector<int32_t>& list);
    // The clipboard's data into set n. Flags: bit 0 data only (the name and the
    // curve style stay), bit 1 no error box, bit 2 each array reduced to a
    // private copy of its section. False when nothing was pasted.
    bool PasteIntoDataSet(int32_t n, int32_t flags);

private:
    UserTools userTools_;
    ToolRequests toolRequests_;
    std::shared_ptr<class DsetFiles> files_;

public:
    // Settings.
    int32_t ToolbarShown() const { return toolbar_; }
    int32_t StatusbarShown() const { return statusbar_; }
    int32_t PreviewLimit() const { return previewLimit_; }
    bool CanClose() override;
    int32_t StartupStage() const { return startupStage_; }
    // The application object sets stage 8 when it shows no splash screen.
    void SetStartupStage(int32_t stage) { startupStage_ = stage; }

    // Requests of windows and scripts (client_requests.cpp).
    win::LRESULT EvClientRequest(win::WPARAM kind, win::LPARAM record);
    win::LRESULT EvDataSetOffer(win::WPARAM operation, win::LPARAM arg);
    win::LRESULT EvActiveSetControl(win::WPARAM control, win::LPARAM value);
    void CurveStyleChanged(int32_t n);
    // Plot requests (plot_request_service.cpp): kind 13, sub-kind 4; the code in Value.
    win::LRESULT PlotRequest(ClientRequest& r);
    // The curve-style codes 1051 to 1053 and 1057 on data set n.
    bool DataSetStyleRequest(int32_t n, int32_t code, ClientRequest& r);
    // The cursor over the chain that scripts use, brought up to date.
    DSetChain* ScriptChain();

    // Projects (projects.cpp). OpenProject: null name asks, "" a new project;
    // SaveProject mode 0 normal, 1 template, 2 crash save.
    bool OpenProject(const char* name, bool asTemplate);
    bool SaveProject(const char* name, int32_t mode);
    bool CloseProjectQuery(const char* name, bool split);
    bool ProjectModified();
    const char* WriteProjectDataSet(xdfile& file, int32_t n);
    // The data-set object record into the set it names, or into set `target`
    // when that is 0 or more.
    const char* ReadProjectDataSet(xdfile& file, int32_t ordinal, DataChain& into, bool noStyle,
                                   int32_t* number, int32_t target = -1);
    const std::string& ProjectName() const { return projectName_; }
    std::string& ProjectDescription() { return description_; }
    void SetDescriptionChanged() { descriptionChanged_ = true; }
    bool DescriptionChanged() const { return descriptionChanged_; }
    TimedFileData& ProjectSelector();
    bool ProjectBusy() const { return projectBusy_; }
    int32_t CurrentPlot() const { return currentPlot_; }
    void SetCurrentPlot(int32_t id) { currentPlot_ = id; }
    // Texts meant for the command window (the variables' warnings after opening).
    std::string& ProjectMessages() { return projectMessages_; }
    std::string DefaultProjectName(bool* available);
    int32_t StartupProjectSetting(int32_t fallback, bool* available);

    // Start-up files (startup_files.cpp).
    win::LRESULT EvOpenArguments(win::WPARAM index, win::LPARAM drop);
    win::LRESULT EvFilesDropped(win::WPARAM drop, win::LPARAM);
    void LoadDefaultProject();
    // The data-set manager dialog that the start-up opens (installed by the
    // data-set management).
    void SetManagerOpener(void (*open)(Velquo&)) { openManager_ = open; }
    // The opener every client starts with, installed at start-up.
    static void SetDefaultManagerOpener(void (*open)(Velquo&));
    // The data-set manager the client keeps (null before it was first opened).
    DataSetDialogs* ManagerDialogs() const { return managerDialogs_.get(); }
    void SetManagerDialogs(std::unique_ptr<DataSetDialogs> dialogs) {
        managerDialogs_ = std::move(dialogs);
    }
    // The section dialog the client keeps (null before it was first opened).
    SectionDialogs* SectionDialog() const { return sectionDialog_.get(); }
    void SetSectionDialog(std::unique_ptr<SectionDialogs> dialog) {
        sectionDialog_ = std::move(dialog);
    }

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    void ReadSettings();
    win::LRESULT EvSaveSettings(win::WPARAM, win::LPARAM);
    win::LRESULT EvWindowActive(win::WPARAM id, win::LPARAM window);
    win::LRESULT EvLayer(win::WPARAM, win::LPARAM out);
    win::LRESULT EvChangeState(win::WPARAM, win::LPARAM);
    win::LRESULT EvAltKeyTimer(win::WPARAM period, win::LPARAM);
    win::LRESULT EvFrameMoved(win::WPARAM, win::LPARAM);
    win::LRESULT EvPrinterChanged(win::WPARAM, win::LPARAM);
    bool EvMouseWheel(win::UINT keys, int delta, const win::POINT& at);
    void EvTimer(win::UINT id);
    void CmStartup();
    void CmResetPalette();
    // A new plot of the active data set (plot_frame.cpp).
    void CmCreatePlot();
    void CmLayer(win::UINT id);
    void CmMoveLayer(win::UINT id);
    void CmEmptyLayer(win::UINT id);
    void CmAddToLayer();
    void CmSelectForLayer();
    void CmDeselectFromLayer();
    void CmRenameLayer();
    void CeNeedsLayer(win::CommandEnabler& ce);

    // The project menu.
    void CmOpenProject();
    void CmNewProject();
    void CmSplitProject();
    void CmChooseTemplate();
    void CmNewFromDefault();
    void CmSaveAsDefault();
    void CmToggleStartupProject();
    void CmSaveProject();
    void CmSaveProjectAs();
    void CeStartupProject(win::CommandEnabler& ce);
    void CeProjectNamed(win::CommandEnabler& ce);
    void CmStartupManager();
    void CmMenuOpened();

    // The command table (client_commands.cpp).
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    bool EvCommandEnable(win::CommandEnabler& ce) override;
    bool RunInstalledCommand(int id);
    void CmQuickSelect(win::UINT id);
    void CmToolbarSwitch();
    void CmStatusbarSwitch();
    void CeToolbarSwitch(win::CommandEnabler& ce);
    void CeStatusbarSwitch(win::CommandEnabler& ce);
    win::LRESULT EvOpenRecent(win::WPARAM code, win::LPARAM);
    win::LRESULT EvProjectMenu(win::WPARAM spread, win::LPARAM menu);
    void CmProjectPopup();
    win::LRESULT EvDropDataSets(win::WPARAM code, win::LPARAM record);
    // WM_RUNCOMMANDTEXT: 1 when the command window took the file, else 0.
    win::LRESULT EvRunCommandText(win::WPARAM, win::LPARAM name);

private:
    struct LoadedProject;
    const char* ReadProjectFile(XtdDataFile& file, LoadedProject& p, bool& notAProject);
    // The workspace that is not shown while a project opens: its state, and its
    // windows parked outside every walk over the document windows. Exchanging
    // swaps it with the shown one.
    struct KeptWorkspace;
    void ExchangeWorkspace(KeptWorkspace& kept);
    const char* WriteProjectFile(const std::string& name, const std::vector<DMDIChild*>& windows,
                                 bool withRecent);
    void ClearProject();
    void NewProjectState();
    void SetProjectName(const std::string& name);
    void SetStatus(const char* text);
    // The status-bar progress of a long project save or load, the windows kept
    // painted; unforced steps come at most every 100 ms.
    void ProjectProgress(const char* text, bool force);

    win::LRESULT ObjectRequest(ClientRequest& r);
    void ChainRequest(ClientRequest& r);
    bool DataSetCodeRequest(ClientRequest& r);
    void TransferRequest(int32_t kind, ClientRequest& r);
    // The options of the transfers that choose their set with -4 (bit 8: the
    // overwrite box), kept while the program runs.
    int32_t transferOptions_ = 0;
    void StyleRequest(int32_t n, int32_t code, const int32_t* values);
    void SelectorRequest(ClientRequest& r);
    void ClipboardWriteRequest(ClientRequest& r);
    void ClipboardReadRequest(ClientRequest& r);
    void CopySetRequest(int32_t dest, int32_t src, int32_t copyFlags);

    void ShowActiveSet();
    int NameChanged(VelquoData* set);
    void ShowPlaceholder();

    DataChain chain_;
    int32_t startupStage_ = 0;
    int32_t active_ = 0;
    int32_t readTarget_ = -1;
    std::string activeSetText_;
    char layerNames_[kLayerCount][kLayerNameSize] = {};
    int32_t counters_[kCntCount] = {100, 15302, 5102, 5202, 5302, 10302, 20302};
    int32_t otherCounter_ = 25302;
    int32_t currentPlot_ = 0;
    int32_t toolbar_ = 1;
    int32_t statusbar_ = 1;
    int32_t currentLayer_ = 0;
    int32_t addTarget_ = 1;
    ColorTable palette_;
    int32_t previewLimit_ = 10000;
    bool dataChanged_ = false;
    uint32_t projectKinds_ = 511;
    std::vector<std::pair<int, std::string>> layerMenu_;
    std::string workDir_;
    std::string projectFile_;
    int64_t lastProgress_ = 0;
    // Requests.
    DSetChain scriptChain_;
    win::WPARAM activeSetControl_ = 0;
    std::string projectName_;
    // Projects.
    std::unique_ptr<TimedFileData> projectSelector_;
    std::string description_;
    bool descriptionChanged_ = false;
    bool projectBusy_ = false;
    bool projectLoading_ = false;
    std::string variablesMessage_;
    std::string projectMessages_;
    void (*openManager_)(Velquo&) = nullptr;
    std::unique_ptr<DataSetDialogs> managerDialogs_;
    std::unique_ptr<SectionDialogs> sectionDialog_;
    std::vector<win::Window*> parked_;
};
