// HEdit, the base of the program's validated edit fields: an edit control bound
// to a variable, with the input-error box, the change notification to the parent,
// stepping by keys and scroll messages, and the evaluation of typed expressions
// through an evaluator that the application installs.
#pragma once

#include "platform/qt/controls.h"

#include <cstdint>
#include <string>

// Behaviour bits of the number fields.
inline constexpr uint16_t kEditNotifyStep = 0x0001;   // notify the parent after a step
inline constexpr uint16_t kEditAcceptNotify = 0x0002; // accept on leaving/Enter, then notify
inline constexpr uint16_t kEditAccept = 0x0004;       // accept on leaving/Enter
inline constexpr uint16_t kEditStoreAtOnce = 0x0008;  // store after each step and accepted input
inline constexpr uint16_t kEditBlank = 0x0020;    // show no text until focus loss or a scroll step
inline constexpr uint16_t kEditAllowNaN = 0x0040; // DblEdit: empty is NaN, NaN is valid
inline constexpr uint16_t kEditCommandNotify = 0x0080;  // notify as command 317 with the id as code
inline constexpr uint16_t kEditSiblingNotify = 0x0100;  // notify by message 317 to the item id - 1
inline constexpr uint16_t kEditChangeKindMask = 0x0600; // kind of the last change: 1 step, 2 input
inline constexpr int kEditChangeKindShift = 9;

// The change notification (command id or code, or the message to a sibling) and
// the key-forwarding message of the number fields.
inline constexpr win::UINT kEditChangeCode = 317;
inline constexpr win::UINT WM_EDITFORWARDKEY = 318;

// The evaluator of command-language expressions: evaluates text to one number
// into *result and returns null, or returns the error text (result unchanged).
// The application installs one over the command language; without one, only
// plain numbers are read.
using ScalarEvaluator = const char* (*)(const char* text, double* result);
void SetScalarEvaluator(ScalarEvaluator evaluator);
ScalarEvaluator GetScalarEvaluatorForTesting();
// Evaluates once through the installed evaluator.
const char* EvaluateScalar(const char* text, double* result);
// Evaluates; when that fails and the text holds a "," but no ".", evaluates
// again with the commas read as decimal points. Null on success, else the error
// of the last evaluation.
const char* EvaluateWithCommaRetry(const char* text, double* result);

class HEdit : public win::Edit {
public:
    HEdit(win::Window* parent, int id, int textLimit);
    VQ_DECLARE_RESPONSE_TABLE(HEdit);

    // Composes the input-error text for kind (1 above the maximum, 2 below the
    // minimum, 3 inside the excluded band, other positive kinds the text and ")",
    // negative kinds the text alone, 0 nothing) and shows it under
    // "Eingabefehler"; counts it in InputErrorCount and puts the focus back here.
    void ShowInputError(int kind, const char* text);
    // The message ShowInputError shows.
    std::string InputErrorText(int kind, const char* text) const;
    // Replaces the text (nothing inserted for null) and clears the modified flag;
    // 0 when the window does not exist.
    win::LRESULT ReplaceText(const char* text);
    using win::Edit::SetModified;
    // Marks the field as changed, so that its text is read at the next commit.
    void SetModified() { win::Edit::SetModified(true); }
    // Sends the change notification of kind (1 step, 2 accepted input).
    void NotifyChange(int kind);

    uint16_t Flags() const { return flags_; }
    void SetFlags(uint16_t flags) { flags_ = flags; }
    int TextLimit() const { return textLimit_; }
    // The first line of the text.
    std::string FirstLine() const;

    // What each typed field does.
    virtual void Step(int dir, double factor) = 0;
    virtual void AcceptInput() = 0;

protected:
    void SetupWindow() override;
    void FocusChanged(bool gained) override;
    // Shows the current value (ending the blank state).
    virtual void ShowCurrent() = 0;
    void EndBlank();

    void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
    void EvKeyUp(win::UINT key, win::UINT repeat, win::UINT flags);
    void EvChar(win::UINT key, win::UINT repeat, win::UINT flags);
    win::LRESULT EvVScroll(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT EvForwardKey(win::WPARAM wParam, win::LPARAM lParam);
    // Handles a key of the step table; false for other keys.
    bool StepKey(win::UINT key);

    uint16_t flags_ = kEditNotifyStep;
    int textLimit_;
    win::UINT handledKey_ = 0; // the last key WM_KEYDOWN handled (its WM_KEYUP is swallowed)
};
