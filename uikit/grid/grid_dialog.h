// GridDialog, the non-modal data-entry dialog "Dateneingabe": a data-set grid on
// data that belong to another window, its owner, with which it talks through one
// message chosen by the owner (request code in wParam, a request record in
// lParam). It keeps and shows whether its data are in step with the owner's.
#pragma once

#include "uikit/dialogs/hdialog.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdint>
#include <memory>
#include <string>

class Arry;
class d2DSet;
class DSetGrid;
class GridDialog;

// The record of a request to the owner.
struct GridDialogRequest {
    GridDialog* dialog;
    int32_t status; // 0 when sent (code 2: kGridCancelled when the dialog was
                    // cancelled); the owner's answer; the key flags for code 3
    Arry* X;        // code 1 answer: the owner's X, or its data set; code 3: the screen point
    Arry* Y;
    Arry* Z;
};

// Request codes (wParam of the owner message) and answers.
enum : int32_t {
    kGridTakeOver = 0,
    kGridGiveData = 1,
    kGridRelease = 2,
    kGridContextMenu = 3,
    kGridStateChanged = 4, // posted, lParam the dialog
    kGridHelp = 5,
};
inline constexpr int32_t kGridRequestHandled = 1000;
// The status a release (code 2) is sent with when the dialog ends by its cancel.
inline constexpr int32_t kGridCancelled = 1;
inline constexpr int32_t kGridArraysGiven = 100;
// The answer to a take-over (code 0) that wrote only the cells the person
// changed into data the owner had changed meanwhile: the dialog loads them.
inline constexpr int32_t kGridTransferMerged = 3;

// Messages and commands of the dialog.
inline constexpr int IDC_GRIDDLG_GRID = 15406;
inline constexpr int IDC_GRIDDLG_RESTORE = 15408;
inline constexpr int IDC_GRIDDLG_APPLY = 15409;
inline constexpr int CM_GRIDDLG_HELP = 11702;
inline constexpr int kGridDialogAccelerators = 15410;

class GridDialog : public HDialog {
public:
    GridDialog(win::Window* parent, const char* title, uint32_t ownerMessage, Arry* x, Arry* y,
               Arry* z);
    GridDialog(win::Window* parent, const char* title, uint32_t ownerMessage, d2DSet* dataSet);
    ~GridDialog() override;
    VQ_DECLARE_RESPONSE_TABLE(GridDialog);

    bool TransferToOwner();
    bool Reload(bool ask);
    bool TransferToDataSet(d2DSet* dataSet, bool ask);
    bool ApplyIfConfirmed(const char* text);
    void Cancel();
    void ClearModified();
    int32_t GetSyncState() const { return sync_; }
    void SetSyncState(int32_t mode);
    void OnSourceChanged();
    void UpdateCaption(win::Window* window = nullptr);
    void SetEditorFlag(bool on);
    bool IsGridLayout() const;
    bool IsRowWise() const;
    bool IsFocused() const;
    // Sends a request with a record of the grid's arrays; true when the owner
    // answered that it handled it.
    bool Request(int32_t code, GridDialogRequest* record = nullptr);
    bool CommitGrid();
    DSetGrid* Grid() const { return grid_; }
    // The owner's arrays as the grid last took them from it or gave them to it
    // (null arrays empty), against which the owner's later changes are told
    // from the person's; null before the first NoteShown.
    const d2DSet* Shown() const { return shown_.get(); }
    void NoteShown(const Arry* x, const Arry* y, const Arry* z);
    const std::string& Title() const { return title_; }
    // The text the caption marks are put around, for a dialog that shows its
    // caption in its owner (UpdateCaption with the owner).
    void SetCaptionText(const std::string& text) {
        title_ = text;
        captionState_ = -1;
    }

    bool CanClose() override;
    void Destroy(int retValue = 0) override;
    // The dialog's accelerators (keys its owner handles) before the base's keys.
    bool PreProcessMsg(win::MSG& msg) override;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    void Restore() override;
    void CmOk() override;
    void CmCancel() override;
    void CmApply() { TransferToOwner(); }
    void CmRestoreData() { Restore(); }
    void CmGridHelp();
    win::LRESULT EvGridModified(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT EvGridMenu(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT EvSourceChanged(win::WPARAM wParam, win::LPARAM lParam);
    void EvPositionChanged(const win::WINDOWPOS& pos);
    void LayoutControls();

private:
    void Init(const char* title, uint32_t ownerMessage);
    // Every question of the dialog, under its caption (else its parent's, else
    // "Dateneingabe"); the sync state reads 1 while the box is open.
    int AskUser(const char* text, uint32_t type);
    void PostState();

    HDialogDef def_;
    uint32_t ownerMessage_ = 0;
    int32_t sync_ = 0;
    int32_t captionState_ = -1;
    DSetGrid* grid_ = nullptr;
    std::unique_ptr<d2DSet> shown_;
    std::string title_;
    bool hasTitle_ = false;
};
