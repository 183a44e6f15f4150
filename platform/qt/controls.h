// The standard controls of the window layer: static text, edit, push button,
// check box, radio button, group box, list box, combo box and scroll bar. Each
// owns a thin Qt widget, answers the control messages the program sends and turns
// the widget's signals into the notifications its parent expects.
#pragma once

#include "platform/qt/dialog_template.h"
#include "platform/qt/window.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QScrollBar;
class QString;

namespace win {

// Common base of the controls: a child window with an id.
class Control : public Window {
public:
    Control(Window* parent, int id, ControlKind kind);
    ControlKind Kind() const { return kind_; }

    // Makes the control object for a template item's kind (a Custom kind through
    // its registered factory; null when the class is unknown).
    static Control* Make(ControlKind kind, Window* parent, int id,
                         const std::string& className = {});
    using Factory = std::function<Control*(Window* parent, int id)>;
    static void RegisterClass(const std::string& className, Factory factory);

private:
    ControlKind kind_;
};

class Static : public Control {
public:
    Static(Window* parent, int id);
    void SetText(std::string_view text) { SetWindowText(text); }
    std::string GetText() const { return GetWindowText(); }
    void SetWindowText(std::string_view text) override;
    std::string GetWindowText() const override;
    // Gives a text with a mnemonic ("&x", unless SS_NOPREFIX) the next control in
    // creation order that is neither a text nor a group frame as its buddy, as
    // the dialog manager does; the text is shown
    // with the mnemonic underlined and "&&" as one "&".
    void UpdateMnemonic();

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;

private:
    QString DisplayedText(const std::string& text, bool withBuddy) const;
};

class GroupBox : public Control {
public:
    GroupBox(Window* parent, int id);
    void SetWindowText(std::string_view text) override;
    std::string GetWindowText() const override;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
};

class Edit : public Control {
public:
    Edit(Window* parent, int id);
    bool IsMultiline() const { return (GetStyle() & ES_MULTILINE) != 0; }
    void SetText(std::string_view text) { SetWindowText(text); }
    std::string GetText() const { return GetWindowText(); }
    // Multi-line texts use "\r\n" between lines, as the program expects.
    void SetWindowText(std::string_view text) override;
    std::string GetWindowText() const override;
    void SetSelection(int start, int end); // end -1 = to the end; start -1 = none
    void GetSelection(int& start, int& end) const;
    void Insert(std::string_view text); // replaces the selection
    bool IsModified() const;
    void SetModified(bool modified);
    void SetReadOnly(bool readOnly);
    void LimitText(int maxChars);
    QLineEdit* LineEdit() const;
    QPlainTextEdit* TextEdit() const;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void FocusChanged(bool gained) override;

private:
    bool modified_ = false;
    int limit_ = 0;
};

class Button : public Control {
public:
    Button(Window* parent, int id);
    void SetWindowText(std::string_view text) override;
    std::string GetWindowText() const override;
    void Click();
    bool IsDefault() const;
    QAbstractButton* AbstractButton() const;

protected:
    Button(Window* parent, int id, ControlKind kind);
    QWidget* MakeWidget(QWidget* parentWidget) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool pressed_ = false;
};

// Check box and radio button share the check state (BST_*). Without the auto
// style a click only notifies; the program sets the state itself.
class CheckBox : public Button {
public:
    CheckBox(Window* parent, int id);
    uint32_t GetCheck() const;
    void SetCheck(uint32_t state);
    void Check() { SetCheck(BST_CHECKED); }
    void Toggle();
    bool IsAuto() const;

protected:
    CheckBox(Window* parent, int id, ControlKind kind);
    QWidget* MakeWidget(QWidget* parentWidget) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    uint32_t pendingState_ = BST_UNCHECKED;

private:
    friend class CheckWidgetAccess;
};

class RadioButton : public CheckBox {
public:
    RadioButton(Window* parent, int id);
    // Checks this button and clears the other radio buttons of its group (the
    // run of siblings from the last WS_GROUP item up to the next one).
    void CheckInGroup();

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
};

class ListBox : public Control {
public:
    ListBox(Window* parent, int id);
    int AddString(std::string_view text);               // sorted with LBS_SORT
    int InsertString(std::string_view text, int index); // -1 appends
    int DeleteString(int index);                        // remaining count, or LB_ERR
    void ClearList();
    int GetCount() const;
    std::string GetString(int index) const;
    int GetSelIndex() const;    // single selection; LB_ERR when none
    int SetSelIndex(int index); // -1 clears; no notification
    bool GetSel(int index) const;
    int SetSel(int index, bool select); // multiple selection; -1 = all
    int GetSelCount() const;
    std::vector<int> GetSelIndexes() const;
    int GetTopIndex() const;
    int SetTopIndex(int index);
    intptr_t GetItemData(int index) const;
    int SetItemData(int index, intptr_t data);
    int FindString(std::string_view prefix, int startAfter = -1) const;
    int FindExactString(std::string_view text, int startAfter = -1) const;
    bool IsMultipleSel() const { return (GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
    QListWidget* List() const;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void FocusChanged(bool gained) override;

private:
    int quiet_ = 0; // >0 while the program changes the selection: no notification
};

class ComboBox : public Control {
public:
    ComboBox(Window* parent, int id);
    int AddString(std::string_view text);
    int InsertString(std::string_view text, int index);
    int DeleteString(int index);
    void ClearList();
    int GetCount() const;
    std::string GetString(int index) const;
    int GetSelIndex() const;
    int SetSelIndex(int index);
    intptr_t GetItemData(int index) const;
    int SetItemData(int index, intptr_t data);
    int FindString(std::string_view prefix, int startAfter = -1) const;
    int FindExactString(std::string_view text, int startAfter = -1) const;
    bool GetDroppedState() const;
    void ShowDropDown(bool show);
    bool IsDropDownList() const { return (GetStyle() & 3) == CBS_DROPDOWNLIST; }
    bool IsSimple() const { return (GetStyle() & 3) == CBS_SIMPLE; }
    void SetWindowText(std::string_view text) override;
    std::string GetWindowText() const override;
    QComboBox* Combo() const;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void FocusChanged(bool gained) override;
    // The height given is that of the dropped-down list; the closed box is one
    // line high (a simple combo box shows its list all the time and keeps it).
    void ApplySize(int width, int height) override;

private:
    int quiet_ = 0;
};

class ScrollBar : public Control {
public:
    ScrollBar(Window* parent, int id);
    bool IsVertical() const { return (GetStyle() & SBS_VERT) != 0; }
    void SetRange(int min, int max);
    int SetPosition(int pos); // returns the previous position
    int GetPosition() const;
    void SetPageSize(int page);
    QScrollBar* Bar() const;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    int min_ = 0, max_ = 100, pos_ = 0, page_ = 10;
    int quiet_ = 0;
};

} // namespace win
