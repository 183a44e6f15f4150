// The data-set manager: the one non-modal dialog in which the user looks at,
// dimensions, edits, copies, transforms, previews and plots the client's data
// sets. The client keeps the manager's state while its window is closed.
#pragma once

#include "core/datasets/color_table.h"
#include "shell/client/dset_dialog_links.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <memory>

class Velquo;
class ASTEdit;
class ColorIndexPicker;
class DListBox;
class DSetGrid;
class DiagControl;
class HTabControl;
class MenuButton;
class VelquoData;
namespace win {
class Edit;
}

// Ids of the manager's template and its resources.
inline constexpr int kManagerTemplate = 11501;
inline constexpr int kManagerAccelerators = 11500;
inline constexpr int32_t kManagerHelpContext = 7610;
// The largest element count of an array.
inline constexpr uint32_t kMaxArrayElements = 536870911;
// A position that says "none" (x << 16 | y otherwise).
inline constexpr int32_t kNoPosition = int32_t(0x80008000u);

// The pages of the tab control.
enum ManagerPage : int32_t {
    kPageLayout = 0,
    kPageEdit = 1,
    kPageGraphics = 2,
    kPageInput = 3,
    kPageCollapseColumn = 4,
    kPageCollapseTop = 5,
    kPageCount = 6
};

// Bits of a scheduled refresh.
inline constexpr int32_t kRefreshEditList = 1;
inline constexpr int32_t kRefreshMainList = 2;
inline constexpr int32_t kRefreshCurrent = 4;

// What survives closing and reopening the manager's window.
struct ZuwsState {
    int32_t current = 0;  // the data set the pages show
    int32_t lastPage = 0; // the last real page shown (0..3)
    bool reopenCollapsed = false;
    int32_t savedWidth = 0, savedHeight = 0; // full size, or the growth while collapsed
    int32_t position = kNoPosition;
    int16_t transferMode = 1; // 0 all, 1 section, 2 reference
};

class ZuwsDialog : public HDialog {
public:
    // start = page + 8 x data-set number.
    ZuwsDialog(Velquo* client, ZuwsState& state, int32_t start);
    ~ZuwsDialog() override;
    VQ_DECLARE_RESPONSE_TABLE(ZuwsDialog);

    // Switches to page start & 7 and selects data set start >> 3 (no refill).
    void OpenAt(int32_t start);
    void SetPosition(int32_t position) { state_.position = position; }
    // Moves the window to the stored position (none: stays).
    void MoveToPosition();
    void RefreshLists();
    void ClientChanged(uint32_t mask);
    void CurveStyleChanged(int32_t n);

    // The data-set number chosen in the main list and in the edit page's list
    // (-1 for none).
    int32_t MainSelection() const;
    int32_t EditSelection() const;
    int32_t Current() const { return state_.current; }
    int32_t ShownPage() const;
    bool IsCollapsed() const { return ShownPage() >= kPageCollapseColumn; }
    int32_t PendingRefresh() const { return pendingRefresh_; }
    int32_t Refreshes() const { return refreshes_; }

    void SelectDataSet(int32_t n, bool refill);
    bool Dimension();
    bool CanLeavePage();
    void CommitName();
    void ReduceGridToCurve();
    void SwitchPage(int32_t k);
    void UpdateTransferButtons();
    void ShowPreview();
    // The window's maximize (true) or minimize.
    void SystemSize(bool maximize);

    bool CanClose() override;
    void Destroy(int retValue = 0) override;
    bool PreProcessMsg(win::MSG& msg) override;
    // The user may resize the manager; it arranges its controls itself.
    bool IsResizable() const override { return true; }

protected:
    void SetupWindow() override;
    win::LRESULT WindowProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    bool EvCommandEnable(win::CommandEnabler& ce) override;
    void EvSize(win::UINT sizeType, const win::SIZE& size);
    // A label that needed room made the window taller: that is its template size.
    void ClientGrown(int dy) override;

private:
    // Commands (dset_manager_commands.cpp).
    bool ManagerCommand(win::UINT id, win::UINT notifyCode);
    void Transfer(int32_t sourceField, int32_t targetField);
    void SwapXY();
    void SetCurveFlag(int id);
    void ColourChosen(int32_t index);
    void PlotSelected(bool refer);
    void ShowInView();
    win::LRESULT ListRequest(win::WPARAM request, win::LPARAM set);
    void FilterEnable(win::CommandEnabler& ce) const;

    // The pages and the layout page (dset_manager.cpp).
    void ScheduleRefresh(int32_t bits);
    void Refresh();
    void TabChanged(int32_t k);
    void ShowCurrentPage(bool refill);
    void FillPage(int32_t page);
    void Collapse(int32_t page);
    void RestoreSize();
    void Arrange();
    void FillLayoutButtons();
    void FillDimensionFields();
    void ApplyFormRules();
    int32_t Form() const;
    void ClearModified();
    bool DimensionFieldModified() const;
    void FillEditList();
    void AttachGrid();
    void ColourDimensionFields();
    VelquoData* CurrentSet() const;

    Velquo* client_;
    ZuwsState& state_;
    int32_t startPage_;
    bool formChanged_ = false;
    int32_t initialWidth_ = 0, initialHeight_ = 0;
    int32_t growthX_ = 0, growthY_ = 0;
    int32_t pendingRefresh_ = 0;
    // The set whose details are shown (compared, never used to reach the set).
    const VelquoData* shownSet_ = nullptr;
    int32_t refreshes_ = 0;
    int32_t shownPage_ = -1;
    bool arranging_ = false;
    ColorTable palette_;

    DListBox* mainList_;
    DListBox* editList_;
    HTabControl* tabs_;
    ASTEdit* dims_[4]; // X, Y, first and second Z dimension
    win::Edit* comment_;
    MenuButton* pasteMenu_;
    MenuButton* setsMenu_;
    MenuButton* filterMenu_;
    MenuButton* mathMenu_;
    DiagControl* preview_;
    ColorIndexPicker* colour_;
    DSetGrid* grid_;
};

// The client's data-set manager: its state and, while open, its window.
class DataSetManager : public DataSetDialogs {
public:
    explicit DataSetManager(Velquo& client) : client_(client) {}
    ~DataSetManager() override;

    // Opens the manager (start = page + 8 x set; -1 keeps the last page and set),
    // or brings it forward when open.
    ZuwsDialog* Open(int32_t start = -1);
    void Close();
    ZuwsDialog* Dialog() const;
    ZuwsState& State() { return state_; }

    void UpdateDataSetDialogs(uint32_t flagWord) override;
    void RefreshLists() override;
    void CurveStyleChanged(int32_t n) override;
    int32_t ProjectPosition() const override;
    void OpenAtPosition(int32_t position) override;
    void CloseForProject() override;

    // The client's manager, made on first use.
    static DataSetManager& Of(Velquo& client);

private:
    Velquo& client_;
    ZuwsState state_;
    std::unique_ptr<ZuwsDialog> dialog_;
};

// The main menu's command: opens the manager, or closes it when it is open.
void ToggleDataSetManager(Velquo& client);
// Installs the command for every client made from now on.
void RegisterDataSetManager();
