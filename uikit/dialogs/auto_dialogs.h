// Dialogs assembled from descriptions: AutoDialog (choice buttons, option check
// boxes bound to a flag word, a radio group), AutoInputDialog (rows of integer,
// double and check-box inputs) and AutoNEditDialog (1 to 10 labelled rows on the
// kit's common templates).
#pragma once

#include "uikit/controls/bound_check.h"
#include "uikit/controls/radio_group.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <vector>

struct AutoDlgSpec {
    int32_t firstChoiceId; // 0: the OK button is the only choice
    int32_t checkId;       // first option check box
    int32_t groupId;       // group box of the radio group
    int16_t result; // in: negative = mask of choice buttons to disable; out: choice from 1, else 0
    uint32_t checkMask; // bits of the flag word with a box; 0 = none
    uint32_t flagWord;
    uint32_t checkEnableMask;
    int16_t radioCount; // 0 = no group
    int16_t radioValue;
    uint32_t radioEnableMask;
};

// An item text; id 0 is the dialog caption. Lists end with a null text.
struct AutoText {
    const char* text;
    int32_t id;
};

// Item types.
inline constexpr int32_t kAutoIntEdit = 0, kAutoS32Edit = 1, kAutoDblEdit = 2;

struct AutoItem {
    int32_t type;
    int32_t editId;      // negative: the row is shown disabled
    int32_t enableBoxId; // 0 or the box that switches the value by its sign; positive: checked =
                         // negative
    int32_t checkIdOrDigits; // negative: a check-box row with that (negated) id; positive with
                             // doubles: digits
    void* variable;          // int32_t* or double*
    win::Window* control;
    win::CheckBox* enableBox;
    union {
        struct {
            int32_t min, max;
        } i;
        struct {
            double min, max;
        } d;
    } limits;

    static void InitInt(AutoItem& item, int32_t* variable, int32_t min, int32_t max,
                        int32_t editId);
    static void InitDouble(AutoItem& item, double* variable, double min, double max,
                           int32_t editId);
    void SetCheckBoxId(int32_t id) { enableBoxId = id; }
    bool IsCheckRow() const { return checkIdOrDigits < 0; }
};

class AutoDialog : public HDialog {
public:
    AutoDialog(win::Window* parent, const HDialogDef& def, AutoDlgSpec* spec,
               const AutoText* texts);
    // Whether a command id counts as a choice button.
    bool IsChoice(win::UINT id) const;

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

    AutoDlgSpec* spec_;
    const AutoText* texts_;
    BitCheck* bits_ = nullptr;
    RadioGroup* group_ = nullptr;
};

class AutoInputDialog : public AutoDialog {
public:
    // items: ended by a null pointer.
    AutoInputDialog(win::Window* parent, const HDialogDef& def, AutoDlgSpec* spec,
                    AutoItem* const* items, const AutoText* texts);
    AutoInputDialog(win::Window* parent, const HDialogDef& def, AutoDlgSpec* spec, AutoItem* item,
                    const AutoText* texts);

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void MakeControls();

    std::vector<AutoItem*> items_;
};

class AutoNEditDialog : public AutoInputDialog {
public:
    static constexpr int kMaxRows = 10;
    // items: ended by a null pointer (rows beyond ten are left out); texts: one
    // entry per item or null.
    AutoNEditDialog(win::Window* parent, const HDialogDef& def, AutoItem* const* items,
                    const AutoText* texts);
    // Whether the last N-edit dialog was closed with OK.
    static bool Confirmed();

protected:
    void SetupWindow() override;

private:
    std::vector<AutoText> rowTexts_;
    bool hasHelp_;
};
