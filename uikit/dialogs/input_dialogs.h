// Ready-made input dialogs: one integer (with or without a scroll bar), one
// double, one or two texts, and a prompt with up to three choice buttons. Each
// is built on a fixed template of the kit and filled from a small description
// record of the caller or from constructor arguments.
#pragma once

#include "core/strings/new_str.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>

// Controls of the one-value dialogs.
inline constexpr int IDC_INPUT_PROMPT = 1275;
inline constexpr int IDC_INPUT_EDIT = 1276;
inline constexpr int IDC_INPUT_EDIT2 = 1277;
inline constexpr int IDC_INPUT_SCROLL = 1278;
inline constexpr int IDC_INPUT_OPTION = 1279;
inline constexpr int IDC_INPUT_EXTRA = 1281;
// Choice buttons of the button dialog.
inline constexpr int IDC_CHOICE1 = 1286, IDC_CHOICE2 = 1287, IDC_CHOICE3 = 1288;
inline constexpr int kButtonDialogTemplate = 1285;

// Flags of InputDlgSpec.
inline constexpr int32_t kInputOptionChecked = 0x01;
inline constexpr int32_t kInputScrollBar = 0x02;
inline constexpr int32_t kInputHelpId = 0x40;
inline constexpr int32_t kInputHintText = 0x80;

// Modes of the one-value dialogs.
inline constexpr int kInputNumber = 0, kInputText = 1, kInputTwoTexts = 2;

struct InputDlgSpec {
    const char* caption;
    const char* prompt;
    union {
        int32_t helpId;   // flag 0x40; negative: the template with the negated id
        const char* text; // flag 0x80: hint text; neither flag: caption of the extra button
    } help;
    const char* optionText; // null: no option box
    int32_t flags;
    const char* extraText; // two texts: the label of the second field
    // The topic F1 opens where the union holds no help id (the extra button's
    // text) or the help id names the caller's own template; Init and InitText
    // clear it, the caller sets it after them.
    int32_t topic;

    void Init(const char* caption, const char* prompt, int32_t helpId, const char* optionText,
              bool optionState, const char* extraText = nullptr);
    void InitText(const char* caption, const char* prompt, const char* text, const char* optionText,
                  int32_t flags, const char* extraText = nullptr);
    void SetOption(int32_t bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
    // The text in the union, or null when the union holds a help id.
    const char* UnionText() const { return (flags & kInputHelpId) ? nullptr : help.text; }
};

// The template a spec selects for a mode.
int InputTemplateId(const InputDlgSpec& spec, int mode);

class xxxInputDialog : public HDialog {
public:
    xxxInputDialog(win::Window* parent, InputDlgSpec* spec, int mode);
    xxxInputDialog(win::Window* parent, const char* caption, const char* prompt, const char* hint,
                   int mode);
    xxxInputDialog(win::Window* parent, const char* caption, const char* prompt, int32_t helpId,
                   int mode);

    int Mode() const { return mode_; }

protected:
    void SetupWindow() override;
    bool CanClose() override;
    // Stores the option box into flag 0x01.
    void StoreOption();
    // Grows the option box to its text (which may run over two lines), moving
    // what lies below it and widening the dialog as it needs.
    void FitOptionBox();

    InputDlgSpec own_{};
    InputDlgSpec* spec_;
    int mode_;
};

class IntInputDialog : public xxxInputDialog {
public:
    IntInputDialog(win::Window* parent, InputDlgSpec* spec, int32_t* value, int32_t min,
                   int32_t max);
    IntInputDialog(win::Window* parent, const char* caption, const char* prompt, int32_t* value,
                   int32_t min, int32_t max, int32_t helpId);
    VQ_DECLARE_RESPONSE_TABLE(IntInputDialog);
    IntEdit* Field() const { return field_; }

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void CmExtra();

    IntEdit* field_;
    int32_t* value_;
};

class IntScrollDialog : public IntInputDialog {
public:
    IntScrollDialog(win::Window* parent, const char* caption, const char* prompt, int32_t* value,
                    int32_t min, int32_t max, int32_t helpId);
};

class DblInputDialog : public xxxInputDialog {
public:
    DblInputDialog(win::Window* parent, InputDlgSpec* spec, double* value, const double* min,
                   const double* max);
    DblInputDialog(win::Window* parent, const char* caption, const char* prompt, double* value,
                   const double* min, const double* max, int32_t helpId);
    VQ_DECLARE_RESPONSE_TABLE(DblInputDialog);
    void SetDigits(int16_t digits) { field_->SetDigits(digits); }
    void SetAllowNaN() { field_->SetAllowNaN(true); }
    DblEdit* Field() const { return field_; }

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void CmExtra();

    DblEdit* field_;
    double* value_;
};

class TxtInputDialog : public xxxInputDialog {
public:
    TxtInputDialog(win::Window* parent, InputDlgSpec* spec, NewStr* first, NewStr* second);
    TxtInputDialog(win::Window* parent, const char* caption, const char* prompt, NewStr* text,
                   const char* hint);
    TxtInputDialog(win::Window* parent, const char* caption, const char* prompt, NewStr* text,
                   int32_t helpId);

protected:
    void SetupWindow() override;
    bool CanClose() override;

    TxtEdit* first_;
    TxtEdit* second_ = nullptr;
};

struct ButtonDlgSpec {
    const char* caption;
    const char* prompt;
    const char* buttonText[3]; // null hides the button
    const char* checkText;     // null hides the check box
    int16_t result;            // out: 1 to 3 for the button pressed, else 0
    int16_t checkState;        // in and out
    uint8_t flags;             // 0x01, 0x02, 0x04 disable button 1, 2, 3; 0x80 the check box
    int32_t helpId = 0;        // the topic F1 opens; 0: none
};

class ButtonDialog : public HDialog {
public:
    ButtonDialog(win::Window* parent, ButtonDlgSpec* spec);
    VQ_DECLARE_RESPONSE_TABLE(ButtonDialog);

protected:
    void SetupWindow() override;
    bool IsResizable() const override { return true; }
    void CmChoice(win::UINT id);
    void EvSize(win::UINT sizeType, const win::SIZE& size);

private:
    // The question's lines and the check box's text shown whole: the controls
    // below the question move down, the dialog grows to hold them.
    void FitToTexts();
    // The question and the check box follow the dialog's width.
    void Arrange();

    ButtonDlgSpec* spec_;
    int rightMargin_ = 0;
};
