// HDialog, the base of every dialog of the program: built from an HDialogDef, run
// in the application's modal loop over the main window with a placement word,
// with help, apply and auto-apply, anchor layout with a minimum size, layout rules
// per control, Ctrl+wheel zoom, quick selection in a list by Alt+digit, mnemonic
// accelerators, docking beside the owner, a small icon, the apply menu button and
// the dialog-closed message to its parent. Also TRepaintingControl and the
// dialog-item helpers.
#pragma once

#include "platform/qt/accel.h"
#include "platform/qt/dialog.h"
#include "platform/qt/icon.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class MenuButton;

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
    return DlgAnchor{static_cast<int32_t>((static_cast<uint32_t>(width) << 16) |
                                          (static_cast<uint32_t>(height) & 0xFFFF)),
                     0};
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
// The mode word of RunModal: own modal loop, centred on the main window.
inline constexpr uint32_t kDefaultModeWord = 3413;

// The dock fields of a tool dialog that docks beside its owner window.
struct DockFields {
    win::POINT offset;     // own left minus the owner's right, own top minus the owner's top
    win::POINT prevOffset; // the offset before the last change
    uint32_t flags = 0;    // bits 0 and 1: docked (either suffices); bit 2: a docking move runs
};
inline constexpr uint32_t kDockedBits = 3;
inline constexpr uint32_t kDockMoving = 4;

// Layout rules of SetChildLayout, per edge.
inline constexpr int kLayoutNone = 0;
inline constexpr int kLayoutKeepDistance = 1; // to the dialog's right or bottom edge
inline constexpr int kLayoutPercent = 2;      // of the client width or height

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
    // Ctrl+wheel zoom; true when it acted. A dialog inside a frame window passes
    // the wheel message on to the frame, with the screen point when one is given.
    bool WheelZoom(uint32_t keys, int delta, const win::POINT* screenPos = nullptr);

    // Layout rules of the layout window for a child, from its present place in the
    // client area; see kLayout*. Installs the default anchor table when the dialog
    // has none, so that the layout and the wheel zoom are active.
    void SetChildLayout(win::Window* child, int left, int top, int right, int bottom);
    // The same for a dialog item; null (and no rule) when there is no such item.
    // Before creation an item without an object of its own gets one: a
    // TRepaintingControl for static items with ids 65400 to 65499.
    win::Window* SetCtrlLayout(int ctrlId, int left, int top, int right, int bottom);

    // Quick selection.
    void SetQuickSelectList(win::Control* list, bool numberButtons);
    win::Control* QuickSelectList() const { return quickList_; }
    void SetReverseNumbering(bool on) { reverse_ = on; }
    void CmQuickSelect(win::UINT cmd);
    // Alt+character for each of the count characters; the i-th sends command
    // (returned value + i). Returns the first command id given.
    int AddMnemonicAccelerators(const char* chars, int count);
    int NextMnemonicCommand() const { return nextMnemonic_; }
    const win::AccelTable* MnemonicAccelerators() const { return mnemonics_.get(); }

    // Docking beside the owner (the parent window).
    DockFields& Dock() { return dock_; }
    const DockFields& Dock() const { return dock_; }
    // Moves the dialog beside its owner by the dock offset when force or a docked
    // bit is set; otherwise only records the offset.
    void DockToParent(bool force);
    // Unless a docking move runs: the offset becomes the previous one and the
    // present offset is stored.
    void RecordDockOffset();

    // Creates the dialog modeless and gives it the small icon of the icon resource
    // (at the small-icon size, else its normal size); false when creation fails.
    bool CreateWithIcon(int iconId);
    const win::Icon* SmallIcon() const { return smallIcon_.get(); }

    // The menu button 1112 with the apply menu 1116. Call it before the dialog is
    // created, as for every control object; afterwards it replaces the button.
    MenuButton* CreateMenuButton();

    // Apply.
    virtual void Apply();
    void ToggleAutoApply();
    bool AutoApply() const { return autoApply_; }

    int32_t HelpId() const { return helpId_; }

    bool PreProcessMsg(win::MSG& msg) override;
    // A dialog that lays its controls out (it has an anchor table) may be resized.
    bool IsResizable() const override;

protected:
    void ClientGrown(int dy) override;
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
    // Runs the layout rules of SetChildLayout for the present client size.
    void LayoutChildren();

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
    std::unique_ptr<win::AccelTable> mnemonics_;
    std::unique_ptr<win::Icon> smallIcon_;
    DockFields dock_;
    std::optional<win::POINT> dockedAt_; // where the last docking move put the dialog

    struct ChildRule {
        win::Window* child;
        int mode[4];    // left, top, right, bottom
        int value[4];   // distance or percentage
        win::RECT base; // the child's place (client coordinates) when the rule was made
        bool ready;     // values computed (the windows existed)
    };
    std::vector<ChildRule> childRules_;
    void ComputeRule(ChildRule& rule) const;
};

// A dialog item that the layout moves: after each change of place or size it is
// redrawn with its background erased.
class TRepaintingControl : public win::Static {
public:
    TRepaintingControl(win::Window* parent, int id) : win::Static(parent, id) {}
    VQ_DECLARE_RESPONSE_TABLE(TRepaintingControl);
    int Repaints() const { return repaints_; }

protected:
    void EvWindowPosChanged(const win::WINDOWPOS& pos);

private:
    int repaints_ = 0;
};

// Gives a window the small icon of an icon resource (small size, else the normal
// one); false when no icon could be loaded.
bool SetWindowIcon(win::Window* window, int iconId);

// Dialog-item helpers.
bool EnableDlgItem(win::Dialog* dialog, int id, bool enable); // true when it was disabled before
bool ShowDlgItem(win::Dialog* dialog, int id, bool show);     // true when it was visible before
// Sets the quick-select label ("&1 &2 ... &+") for the registered list.
void SetQuickSelectLabel(HDialog* dialog, int ctrlId);
