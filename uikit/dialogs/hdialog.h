// HDialog, the base of every dialog of the program: built from an HDialogDef, run
// in the application's modal loop over the main window with a placement word,
// with help, apply and auto-apply, anchor layout with a minimum size, Ctrl+wheel
// zoom, quick selection in a list by Alt+digit, and the dialog-closed message to
// its parent. Also the dialog-item helpers.
#pragma once

#include "platform/qt/dialog.h"

#include <cstdint>

// The description a dialog is built from.
struct HDialogDef {
    int32_t helpId;             // help context of the dialog; 0 = none
    int templateId;             // the dialog template
    const char* hint;           // shown by F1 and Help when there is no help id; may be null
    const int32_t* ctrlHelpIds; // (control id, help id) pairs ended by a 0 id; null = default table
};

// One entry of an anchor table; the table ends with a control id of 0. When the
// first entry has flags 0, its id holds the minimum window size: width in the
// upper 16 bits, height in the lower 16 bits.
struct DlgAnchor {
    int32_t ctrlId;
    int32_t flags; // 1 move right, 2 widen, 4 move down, 8 make taller (by the size change)
};
inline constexpr int32_t kAnchorMoveX = 1, kAnchorGrowX = 2, kAnchorMoveY = 4, kAnchorGrowY = 8;
// A minimum-size entry: (width << 16) | height, flags 0.
constexpr DlgAnchor DlgMinSize(int width, int height) {
    return DlgAnchor{static_cast<int32_t>((static_cast<uint32_t>(width) << 16) | (static_cast<uint32_t>(height) & 0xFFFF)), 0};
}

// Commands and messages of the dialog base.
inline constexpr int CM_APPLY = 1111;
inline constexpr int CM_APPLYMENU = 1112;
inline constexpr int CM_DLGHELP = 1113;
inline constexpr int CM_HINTHELP = 1114;
inline constexpr int CM_RESTORE = 1115;
inline constexpr int CM_AUTOAPPLY = 1117;
inline constexpr int CM_QUICKSELECT_FIRST = 1120; // Alt+1 ... Alt+9, Alt+0 = 1129
inline constexpr int CM_QUICKSELECT_MINUS = 1130;
inline constexpr int CM_QUICKSELECT_PLUS = 1131;
inline constexpr int IDC_QUICKSELECT_LABEL = 1136;
inline constexpr int CM_FIRSTMNEMONIC = 1160;
inline constexpr uint32_t WM_DIALOGCLOSED = 0x400 + 162;
inline constexpr uint32_t WM_FOCUSREQUEST = 0x400 + 163;
// The mode word of RunModal: own modal loop, centred on the main window.
inline constexpr uint32_t kDefaultModeWord = 3413;

// The default control-help table (apply, apply menu, restore, quick-select label,
// Help and "?" buttons).
extern const int32_t kDefaultCtrlHelpIds[];

class HDialog : public win::Dialog {
public:
    HDialog(win::Window* parent, const HDialogDef& def);
    HDialog(win::Window* parent, const HDialogDef& def, const DlgAnchor* anchors);
    ~HDialog() override;

    VQ_DECLARE_RESPONSE_TABLE(HDialog);

    // Runs with the mode word 3413; see RunModalEx.
    int RunModal();
    // Bit 0 with an enabled main window: the own modal loop over the main window;
    // else the class library's modal execution. -1 when creation fails.
    int RunModalEx(int mode);
    void Destroy(int retValue = 0) override;
    void CloseWindow(int retValue = 0) override;
    // CloseWindow, then deferred deletion of a heap dialog marked for it.
    void CloseWithResult(int retValue);
    void SetDeleteOnClose(bool on) { deleteOnClose_ = on; }

    uint32_t ModeWord() const { return modeWord_; }
    bool InOwnModalLoop() const { return IsInOwnModalLoop(); }
    // Positions the dialog by the placement bits of the mode word.
    void PlaceInitially(uint32_t modeWord);

    // Layout.
    void SetAnchors(const DlgAnchor* anchors);
    const DlgAnchor* Anchors() const { return anchors_; }
    void InitLayout();
    bool LayoutInitialised() const { return layoutInitialised_; }
    int32_t MinWidth() const { return minWidth_; }
    int32_t MinHeight() const { return minHeight_; }
    void EvWindowPosChanged(const win::WINDOWPOS& pos);
    // Ctrl+wheel zoom; true when it acted.
    bool WheelZoom(uint32_t keys, int delta);

    // Quick selection.
    void SetQuickSelectList(win::Control* list, bool numberButtons);
    win::Control* QuickSelectList() const { return quickList_; }
    void SetReverseNumbering(bool on) { reverse_ = on; }
    void CmQuickSelect(win::UINT cmd);

    // Apply.
    virtual void Apply();
    void ToggleAutoApply();
    bool AutoApply() const { return autoApply_; }

    int32_t HelpId() const { return helpId_; }
    const char* Hint() const { return hint_; }
    const int32_t* CtrlHelpIds() const { return ctrlHelpIds_; }

    bool PreProcessMsg(win::MSG& msg) override;

protected:
    void SetupWindow() override;
    virtual void Restore() {}
    virtual void SetupLayout() {}

    void CmApply() { Apply(); }
    void CmRestore() { Restore(); }
    void CmHelp();
    void CmToggleAutoApply() { ToggleAutoApply(); }
    void CeAutoApply(win::CommandEnabler& ce) { ce.SetCheck(autoApply_ ? 1 : 0); }
    void CmForwardKey(win::UINT cmd);
    win::LRESULT EvFocusRequest(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT EvHelp(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT EvContextMenuMsg(win::WPARAM wParam, win::LPARAM lParam);
    void EvSize(win::UINT sizeType, const win::SIZE& size);
    bool EvMouseWheel(win::UINT keys, int delta, const win::POINT& pos);
    void EvPosChanged(const win::WINDOWPOS& pos) { EvWindowPosChanged(pos); }

private:
    void Init(const HDialogDef& def);
    bool UnderLibraryModal() const;
    const int32_t* HelpTableFor(int ctrlId) const;

    const int32_t* ctrlHelpIds_ = nullptr;
    int32_t helpId_ = 0;
    const char* hint_ = nullptr;
    uint32_t modeWord_ = 0;
    win::Control* quickList_ = nullptr;
    bool reverse_ = false;
    int32_t nextMnemonic_ = CM_FIRSTMNEMONIC;
    int32_t lastWidth_ = 0, lastHeight_ = 0;
    const DlgAnchor* anchors_ = nullptr;
    bool autoApply_ = false;
    bool layoutInitialised_ = false;
    int32_t minWidth_ = 0, minHeight_ = 0;
    bool deleteOnClose_ = false;
};

// Dialog-item helpers.
bool EnableDlgItem(win::Dialog* dialog, int id, bool enable); // true when it was disabled before
bool ShowDlgItem(win::Dialog* dialog, int id, bool show);     // true when it was visible before
void EnableDlgItems(win::Dialog* dialog, const uint16_t* ids, int count, bool enable);
void ShowDlgItems(win::Dialog* dialog, const uint16_t* ids, int count, bool show);
// The focused control when its id is one of ids (and not 0), else null.
win::Window* GetFocusedDlgItem(win::Dialog* dialog, const uint16_t* ids, int count);
// Sets the quick-select label ("&1 &2 ... &+") for the registered list.
void SetQuickSelectLabel(HDialog* dialog, int ctrlId);
