// win::Dialog: a window built from a dialog template, with its controls by id,
// the keyboard of a dialog (Enter sends the default command, Escape IDCANCEL) and
// three ways to run: modeless, the class library's own modal execution, and the
// modal loop over the main window.
#pragma once

#include "platform/qt/controls.h"
#include "platform/qt/dialog_template.h"
#include "platform/qt/window.h"

#include <QFont>

#include <string>
#include <string_view>

namespace win {

class Dialog : public Window {
public:
    // The template is looked up when the dialog is created.
    Dialog(Window* parent, int templateId);
    ~Dialog() override;

    VQ_DECLARE_RESPONSE_TABLE(Dialog);

    int TemplateId() const { return templateId_; }
    const DialogTemplate* Template() const;

    // The control of an id: the program's own control object when one was made
    // for the id, else the one the template made. Null when there is none.
    Window* GetDlgItem(int id) const { return ChildWithId(id); }
    HWND GetDlgItemHandle(int id) const;
    template <class T> T* DlgItem(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }

    // Item helpers.
    void SetDlgItemText(int id, std::string_view text);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, int32_t value);
    int32_t GetDlgItemInt(int id, bool* ok = nullptr) const;
    void CheckDlgButton(int id, uint32_t state);
    uint32_t IsDlgButtonChecked(int id) const;

    // Dialog units of this dialog's font into pixels.
    int DialogUnitsX(int units) const;
    int DialogUnitsY(int units) const;
    QFont DialogFont() const;

    // The class library's own modal execution (a QDialog run): returns the value
    // given to Destroy, or -1 when the dialog cannot be created.
    int Execute();
    bool IsInExecute() const { return inExecute_; }
    // The modal loop over the main window (the main window is disabled while it
    // runs); returns the value given to Destroy, -1 when creation fails.
    int RunOverMainWindow();
    bool IsInOwnModalLoop() const { return inOwnLoop_; }

    void Destroy(int retValue = 0) override;
    void CloseWindow(int retValue = 0) override;
    // The command id Enter sends: the focused push button, else the default
    // push button, else IDOK.
    int DefaultCommandId() const;

    // The dialog manager's mnemonics for hidden or unfocusable push buttons.
    bool PreProcessMsg(MSG& msg) override;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    // Makes controls for the template items without a control object, places all
    // template controls, creates them in template order, then links the labels.
    void SetupWindow() override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    virtual void CmOk();     // CloseWindow(IDOK)
    virtual void CmCancel(); // Destroy(IDCANCEL)

private:
    void ApplyTemplate();
    int templateId_;
    bool inExecute_ = false;
    bool inOwnLoop_ = false;
    int executeResult_ = IDCANCEL;
    mutable int baseX_ = 0, baseY_ = 0;
};

} // namespace win
