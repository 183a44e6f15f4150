// Velquo, the MDI client of the main frame and the one container of the numbered
// data sets: data-set operations, window-id counters, window layers, the palette,
// the section "Client" of the settings, and the walks over its document windows.
#pragma once

#include "core/datasets/color_table.h"
#include "platform/qt/window.h"
#include "shell/client/velquo_data.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DMDIChild;
class QMdiArea;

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

class Velquo : public win::Window {
public:
    static constexpr int kLayerCount = 9;
    static constexpr int kLayerNameSize = 32;

    explicit Velquo(win::Window* frame);
    ~Velquo() override;
    VQ_DECLARE_RESPONSE_TABLE(Velquo);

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
    void SaveDataSetFile();
    void CmExportText();
    void CmExportExcel();
    void CmExportAsyst();
    void AddRecentDataFile(const char* name);
    void CmRecentDataFile(win::UINT id);
    void CmRecentDataDir(win::UINT id);

private:
    std::shared_ptr<class DsetFiles> files_;

public:
    // Settings.
    int32_t ToolbarShown() const { return toolbar_; }
    int32_t StatusbarShown() const { return statusbar_; }
    int32_t PreviewLimit() const { return previewLimit_; }
    bool CanClose() override;
    int32_t StartupStage() const { return startupStage_; }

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
    void CmLayer(win::UINT id);
    void CmMoveLayer(win::UINT id);
    void CmEmptyLayer(win::UINT id);
    void CmAddToLayer();
    void CmSelectForLayer();
    void CmDeselectFromLayer();
    void CmRenameLayer();
    void CeNeedsLayer(win::CommandEnabler& ce);

private:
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
};
