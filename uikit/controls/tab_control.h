// HTabControl, a tab control whose pages are groups of dialog controls; the
// mnemonic of each tab text selects its page with Alt.
#pragma once

#include "platform/qt/controls.h"

#include <cstdint>

class HDialog;

struct TabPageDef {
    const uint16_t* ids; // the controls of the page
    int32_t count;
    const char* text; // the tab text with a "&" mnemonic
};

class HTabControl : public win::Control {
public:
    HTabControl(HDialog* dialog, int id, const TabPageDef* pages, int32_t pageCount);

    // Shows the selected tab's page (n = -1: all its controls; n >= 0: its first n)
    // and hides and disables the page shown before; returns the selected tab.
    int32_t ShowPage(int32_t n);
    int32_t GetSel() const;
    void SetSel(int32_t tab);
    int32_t LastPage() const { return lastPage_; }
    // A mnemonic command of the dialog (first command + tab index): selects the
    // tab as a click on it does (its page shown, the dialog's own page change
    // run); false for other commands.
    bool MnemonicCommand(win::UINT id);
    int32_t FirstCommand() const { return firstCommand_; }

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;

private:
    void SetPageState(int32_t page, int32_t from, bool on);

    HDialog* dialog_;
    const TabPageDef* pages_;
    int32_t pageCount_;
    int32_t lastPage_ = -1;
    int32_t firstCommand_ = 0;
    int32_t pendingSel_ = 0;
};
