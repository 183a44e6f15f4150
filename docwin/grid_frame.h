// The data-entry grid window: a document window whose whole client area is the
// grid data-entry dialog on one data set of the client. Typed values stay in the
// grid until they are transferred into the set; the window follows the set's
// changes, renaming and deletion, and is saved in projects with its pending input.
#pragma once

#include "shell/docwin/dmdi_child.h"
#include "shell/shell_messages.h"

#include <cstdint>

class GridDialog;
class d2DSet;
class Velquo;
class VelquoData;
class xdfile;
struct GridDialogRequest;
struct ProjectWindowRecord;

// Menu and help of the window.
inline constexpr int kGridFrameMenu = 7244;
inline constexpr int32_t kGridFrameHelp = 7688;
// The main menu's "&Eingabefenster...".
inline constexpr int CM_INPUTGRID = 7187;
// Input grids in project window records.
inline constexpr int32_t kInputGridProjectKind = 2;

// Commands of the window's menu.
enum : int {
    CM_GF_INSERTROW = 7246,
    CM_GF_INSERTCOLUMN = 7247,
    CM_GF_DELETEROW = 7248,
    CM_GF_DELETECOLUMN = 7249,
    CM_GF_ROWWISE = 7250,
    CM_GF_FONT = 7251,
    CM_GF_DIGITS = 7252,
    CM_GF_UPPERLIMIT = 7253,
    CM_GF_LOWERLIMIT = 7254,
    CM_GF_DATASET = 7255,
    CM_GF_HELP = 11702,
};

// Messages: the grid dialog's requests and the client's notices.

// Notice codes of the client (wParam of WM_GRIDREQUEST).
enum : int32_t {
    kGridNoticeChanged = 0,     // the set changed; lParam the addressed window
    kGridNoticeDeleted = 1,     // the set goes; lParam the addressed window
    kGridNoticeBeforeSave = 2,  // the set is about to be saved; lParam the addressed window
    kGridNoticeRenamed = 3,     // a set was renamed or moved
    kGridNoticeNamesFlagged = 4 // the sets flagged as renamed
};
// The answer to kGridNoticeBeforeSave that stops the save.
inline constexpr int32_t kInputGridRefused = 1001;
// Bits of the state word in the window's project record.
inline constexpr uint32_t kGridStatePending = 0x2;          // input not transferred yet
inline constexpr uint32_t kGridStateNotInStep = 0x10000000; // not synchronized with the set

class GridFrame : public DMDIChild {
public:
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kGridWidth = 640; // a Z grid over X and Y
    static constexpr int32_t kHeight = 480;

    // A window that edits `edited` and shows the arrays of `shown` (null: the
    // set's own; else a set read from a project), with an id from the client's
    // counter or the given one.
    GridFrame(Velquo* client, VelquoData* edited, d2DSet* shown);
    GridFrame(Velquo* client, VelquoData* edited, d2DSet* shown, int32_t windowId);
    ~GridFrame() override;
    VQ_DECLARE_RESPONSE_TABLE(GridFrame);

    GridDialog* Dialog() const { return dialog_; }
    // The edited set: the one whose grid pointer is this window; n its number.
    VelquoData* DataSet(int32_t* n = nullptr) const;
    // The grid dialog ended by its OK or Cancel: the window closes.
    void DialogEnded();

    // Edits set n instead: null on success or after a refusal shown here (a set
    // the grid cannot show), else the error text.
    const char* ChangeDataSet(int32_t n);
    // "DS%d: name", "Datensatz %d" without a name, "Datensatz (?)" without a set;
    // the grid dialog adds its marks.
    void UpdateCaption();

    bool ModifiedState(int32_t code) override;
    void ProjectInfo(ProjectWindowRecord& record) override;
    const char* WriteProjectRecord(xdfile& file) override;
    bool CanClose() override;
    void CloseWindow(int retValue = 0) override;
    void Destroy(int retValue = 0) override;

    win::LRESULT EvGridRequest(win::WPARAM code, win::LPARAM request);
    win::LRESULT EvClientNotice(win::WPARAM code, win::LPARAM window);

protected:
    void SetupWindow() override;
    void FocusChanged(bool gained) override;

private:
    void Init(VelquoData* edited, d2DSet* shown);
    // Transfer of the grid's arrays into the set (request code 0).
    void TransferIn(GridDialogRequest& r);
    // Whether the set holds what the grid last showed of it.
    bool ShowsSetAsItIs() const;
    win::LRESULT EvDropDataSets(win::WPARAM code, win::LPARAM record);
    // Files dropped from the desktop are imported by the client.
    win::LRESULT EvDropFiles(win::WPARAM drop, win::LPARAM);
    void CmGridCommand(win::UINT id);
    void CeRowCommand(win::CommandEnabler& ce);
    void CeColumnCommand(win::CommandEnabler& ce);
    void CeRowWise(win::CommandEnabler& ce);
    void CeFont(win::CommandEnabler& ce);
    void CmDataSet();
    void CmHelp();

    Velquo* client_;
    GridDialog* dialog_ = nullptr;
    bool closing_ = false;
};

// Opens the grid window of set n or brings up the one it has; a negative or
// unknown n asks for the set. Null when none was opened or brought up.
GridFrame* OpenInputGrid(Velquo& client, int32_t n);
// Re-makes a grid window from its project record; the container stands on the
// window's own record (the pending input) when the record announces one. An error
// text or null.
const char* InputGridFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                 int32_t windowId);
// The test of a grid window's project record: its set must be there, and be one
// the grid can show unless the record brings input of its own. An error text or null.
const char* CheckInputGridRecord(Velquo& client, const ProjectWindowRecord& record);
// Hands the client the grid window's parts at start-up: the request kind 16, the
// main menu's command and the re-making from projects.
void RegisterInputGridWindows();
