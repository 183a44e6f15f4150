// win::Dialog: a window built from a dialog template, with its controls by id,
// the keyboard of a dialog (Enter sends the default command, Escape IDCANCEL) and
// three ways to run: modeless, the class library's own modal execution, and the
// modal loop over the main window.
#pragma once

#include "platform/qt/controls.h"
#include "platform/qt/dialog_template.h"
#include "platform/qt/window.h"

#include <QFont>
#include <QRect>

#include <string>
#include <string_view>

namespace win {

// The font of dialogs whose template names none (Liberation Sans, the metric
// twin of the Windows dialog font, 8 points); also the application's font.
QFont DefaultDialogFont();

// The width a window needs for its title bar to show the whole caption beside
// the frame's icon and buttons (0 without a caption).
int WidthForCaption(const QWidget& window);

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
    template <class T> T* DlgItem(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }

    // Item helpers.
    void SetDlgItemText(int id, std::string_view text);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, int32_t value);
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
    // What Enter and Escape do: the command of the button with the id (with its
    // handle, nothing when that button is disabled).
    void PressDialogButton(int id);

    // The dialog manager's keys: Enter sends DefaultCommandId and Escape IDCANCEL
    // before the focused control sees them (unless it asks for the key with
    // DLGC_WANTALLKEYS, as multi-line edits do for Enter), and the mnemonics of
    // hidden or unfocusable push buttons.
    bool PreProcessMsg(MSG& msg) override;

    // The fonts here are wider than the ones the templates were drawn for: a
    // static whose text does not fit its rectangle is widened when the line fits
    // beside it, else it wraps and grows downwards, and the controls below it and
    // the dialog grow by as much. Runs for every static when the dialog is shown
    // and for a static whose text changes while it is shown.
    void FitStaticText(Static& label);
    void FitStaticTexts();
    // A check box whose text needs more room than its rectangle gives widens
    // (and the dialog with it, keeping its right margin) and grows downwards
    // for more lines, the controls below it and the dialog by as much.
    void FitCheckBox(Button& box);
    // A dialog narrower than its caption widens so that the title bar shows the
    // whole caption beside the frame's buttons; runs when the dialog is shown.
    void FitCaption();

    // Whether the user may resize the dialog: a template with WS_THICKFRAME.
    // Other dialogs keep the size the program gives them.
    virtual bool IsResizable() const;
    // Locks or frees the size by IsResizable; runs when the dialog is shown.
    void ApplyResizePolicy();
    // The smallest size (without the frame) the dialog may get, by the user or
    // by the program.
    void SetMinimumTrackSize(int width, int height);

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    // Makes controls for the template items without a control object, places all
    // template controls, creates them in template order, then links the labels.
    void SetupWindow() override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    virtual void CmOk();     // CloseWindow(IDOK)
    virtual void CmCancel(); // Destroy(IDCANCEL)
    // The client area grew by dy pixels at its bottom because a text needed room.
    virtual void ClientGrown(int dy) { (void)dy; }
    // Grows the control (with rectangle r) by dy downwards: the controls below
    // move, a frame around it and the dialog grow.
    void GrowDownwards(Window& control, const QRect& r, int dy);
    void ApplySize(int width, int height) override;

private:
    void ApplyTemplate();
    int templateId_;
    bool inExecute_ = false;
    bool inOwnLoop_ = false;
    int executeResult_ = IDCANCEL;
    mutable int baseX_ = 0, baseY_ = 0;
    int minTrackWidth_ = 0, minTrackHeight_ = 0;
};

} // namespace win
