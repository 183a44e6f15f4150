// HEdit: the input-error box, notifications, keys and scroll steps of the
// validated edit fields, and the expression evaluator hook.
#include "uikit/controls/hedit.h"

#include "core/strings/number_format.h"
#include "platform/qt/keys.h"
#include "platform/qt/modal_keys.h"
#include "uikit/dialogs/message_boxes.h"

#include <cstring>

using namespace win;

namespace {

// Turns key, scroll and forwarded-key messages into calls of Step and AcceptInput, which the
// derived field supplies, and lets the field report the result to the parent through NotifyChange.
// Typed expressions go through one evaluator pointer shared by all fields; while it is null, plain
// numbers are still read. flags_ holds the behaviour bits together with the kind of the last
// change, and handledKey_ ties a handled key press to the character and release messages that
// follow it.
ScalarEvaluator g_evaluator = nullptr;

// Without an installed evaluator only plain numbers are read.
const char* PlainNumber(const char* text, double* result) {
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '=') ++text;
    // Refusing before *result is written keeps the caller's number unchanged on an error.
    if (CheckNumberText(text, true) != 1) return "Der Ausdruck kann hier nicht ausgewertet werden!";
    *result = StrToDoubleX(text, static_cast<const char**>(nullptr));
    return nullptr;
}

} // namespace

void SetScalarEvaluator(ScalarEvaluator evaluator) {
    g_evaluator = evaluator;
}
ScalarEvaluator GetScalarEvaluatorForTesting() {
    return g_evaluator;
}

const char* EvaluateScalar(const char* text, double* result) {
    return g_evaluator ? g_evaluator(text, result) : PlainNumber(text, result);
}

const char* EvaluateWithCommaRetry(const char* text, double* result) {
    const char* error = EvaluateScalar(text, result);
    // A text that also holds a point keeps its first error, because its commas can hardly be
    // decimal ones. If "2,5*2" fails it is tried again as "2.5*2", while "1,5+2.5" is not retried.
    if (!error || std::strchr(text, '.') || !std::strchr(text, ',')) return error;
    std::string dotted(text);
    for (char& c : dotted)
        if (c == ',') c = '.';
    return EvaluateScalar(dotted.c_str(), result);
}

VQ_DEFINE_RESPONSE_TABLE(HEdit, Edit, OnKey<&HEdit::EvKeyDown>(WM_KEYDOWN),
                         OnKey<&HEdit::EvKeyUp>(WM_KEYUP), OnKey<&HEdit::EvChar>(WM_CHAR),
                         OnMessage<&HEdit::EvVScroll>(WM_VSCROLL),
                         OnMessage<&HEdit::EvForwardKey>(WM_EDITFORWARDKEY))

HEdit::HEdit(Window* parent, int id, int textLimit) : Edit(parent, id), textLimit_(textLimit) {}

void HEdit::SetupWindow() {
    Edit::SetupWindow();
    LimitText(textLimit_);
}

std::string HEdit::FirstLine() const {
    const std::string text = GetWindowText();
    // Either character ends the line, so "12\r\n34" gives "12" and a text that starts with a line
    // break gives an empty line.
    const size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

std::string HEdit::InputErrorText(int kind, const char* text) const {
    std::string msg = "Ungültige Eingabe   »»»»»   ";
    // Quoting at most 19 characters of the input leaves room in the limited message for the reason
    // that follows.
    msg += FirstLine().substr(0, 19);
    msg += "   «««««\n\n";
    const char* value = text ? text : "";
    switch (kind) {
    case 0:
        break;
    case 1:
        msg += std::string("(Größter erlaubter Wert ist ") + value + ")";
        break;
    case 2:
        msg += std::string("(Kleinster erlaubter Wert ist ") + value + ")";
        break;
    case 3:
        msg += std::string("(Nicht erlaubter Bereich ist ") + value + ")";
        break;
    default:
        msg += value;
        if (kind > 0) msg += ")";
    }
    // The message is composed in a buffer of 200 characters.
    if (msg.size() > 199) msg.resize(199);
    return msg;
}

void HEdit::ShowInputError(int kind, const char* text) {
    // ShowEditError counts the box, brings the parent to the top and focuses us.
    ShowEditError(this, InputErrorText(kind, text).c_str(), "Eingabefehler");
}

LRESULT HEdit::ReplaceText(const char* text) {
    if (!IsCreated()) return 0;
    SetWindowText(text ? text : "");
    // Cleared after the text is set, so that a replacement by the program does not count as
    // typing; DisplayValue sets the flag again where it needs it.
    Edit::SetModified(false);
    return 1;
}

void HEdit::NotifyChange(int kind) {
    // The kind is recorded even when no notification goes out. Kind 2 shifted by 9 becomes 0x0400,
    // and the mask keeps the behaviour bits untouched.
    flags_ = static_cast<uint16_t>(
        (flags_ & ~kEditChangeKindMask) |
        ((static_cast<unsigned>(kind) << kEditChangeKindShift) & kEditChangeKindMask));
    // The kind doubles as the flag bit that allows it: 1 is kEditNotifyStep and 2 is
    // kEditAcceptNotify. A field with only kEditAccept therefore takes input without telling the
    // parent.
    if ((static_cast<unsigned>(kind) & flags_) == 0) return;
    Window* parent = Parent();
    if (!parent) return;
    const UINT id = static_cast<UINT>(GetId());
    // The sibling form wins when both notify bits are set, and without a control at id - 1 nothing
    // is sent at all.
    if (flags_ & kEditSiblingNotify) {
        if (Window* sibling = parent->ChildWithId(GetId() - 1))
            sibling->Send(kEditChangeCode, id, reinterpret_cast<LPARAM>(this));
    } else if (flags_ & kEditCommandNotify) {
        // The two words are swapped against the usual WM_COMMAND order below: 317 stands in the
        // low word as the command and the field's id in the high word.
        parent->Send(WM_COMMAND, MAKEWPARAM(kEditChangeCode, id), HandleToLParam(GetHandle()));
    } else {
        parent->Send(WM_COMMAND, MAKEWPARAM(id, kEditChangeCode), HandleToLParam(GetHandle()));
    }
}

void HEdit::EndBlank() {
    if (!(flags_ & kEditBlank)) return;
    // Cleared before the redisplay, since DisplayValue writes no text while the bit is set.
    flags_ &= static_cast<uint16_t>(~kEditBlank);
    ShowCurrent();
}

void HEdit::FocusChanged(bool gained) {
    if (!gained && !win::FocusLeftWithoutMovingOn(*this)) {
        // A blank field shows no text, so text in it is the user's input, which
        // stays; only an empty one shows the current value again.
        if ((flags_ & kEditBlank) && !FirstLine().empty())
            flags_ &= static_cast<uint16_t>(~kEditBlank);
        else
            EndBlank();
        // Called on each such focus loss; NumberEdit checks its flags and the modified state
        // itself and does nothing for untouched text.
        AcceptInput();
    }
    Edit::FocusChanged(gained);
}

bool HEdit::StepKey(UINT key) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    double s = GetKeyState(VK_SHIFT) < 0 ? 10 : 1;
    // The factor is 1 alone, 10 with Shift, 0.1 with Ctrl and 1 again with both.
    if (ctrl) s *= 0.1;
    switch (key) {
    case VK_ADD:
    case VK_OEM_PLUS:
        // Without Ctrl, plus and minus must stay typeable. Since Ctrl has already scaled s to 0.1,
        // the 10 below brings the step back to 1, or to 10 with Shift.
        if (!ctrl) return false;
        Step(+1, 10 * s);
        return true;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        if (!ctrl) return false;
        Step(-1, 10 * s);
        return true;
    case VK_PRIOR:
        // Factor 0 makes NumberEdit::Step jump to a limit, so Ctrl with Page Up goes to the
        // maximum. Otherwise the direction of 10 combines with the factor, and Shift gives 100
        // steps.
        Step(+10, ctrl ? 0 : s);
        return true;
    case VK_NEXT:
        Step(-10, ctrl ? 0 : s);
        return true;
    case VK_UP:
        Step(+1, s);
        return true;
    case VK_DOWN:
        Step(-1, s);
        return true;
    default:
        return false;
    }
}

void HEdit::EvKeyDown(UINT key, UINT, UINT) {
    if (StepKey(key)) {
        // Remembered so that EvChar and EvKeyUp can swallow the messages that belong to this
        // press.
        handledKey_ = key;
        return;
    }
    handledKey_ = 0;
    DefaultProcessing();
}

void HEdit::EvKeyUp(UINT key, UINT, UINT) {
    if (key != 0 && key == handledKey_) {
        handledKey_ = 0;
        return;
    }
    DefaultProcessing();
}

void HEdit::EvChar(UINT key, UINT, UINT) {
    if (key == '\r') {
        // Enter ends here and is not passed on, so it types no line break.
        AcceptInput();
        return;
    }
    // The character of a step key with Ctrl is not typed.
    if (handledKey_ != 0 && (key == '+' || key == '-')) return;
    DefaultProcessing();
}

LRESULT HEdit::EvVScroll(WPARAM wParam, LPARAM) {
    // Must come before Step, whose result would otherwise stay invisible in a blank field.
    EndBlank();
    const UINT code = LOWORD(static_cast<uintptr_t>(wParam));
    // Other scroll codes give direction 0, which NumberEdit::Step ignores.
    const int dir = code == SB_LINEUP ? 1 : code == SB_LINEDOWN ? -1 : 0;
    double factor = GetKeyState(VK_SHIFT) < 0 ? 10 : 1;
    if (GetKeyState(VK_CONTROL) < 0) factor *= 0.1;
    Step(dir, factor);
    return 0;
}

LRESULT HEdit::EvForwardKey(WPARAM wParam, LPARAM lParam) {
    if (lParam != 0) return 1;
    const UINT key = static_cast<UINT>(wParam);
    // Enter is accepted directly because the key messages sent below produce no WM_CHAR, where
    // EvChar would handle it.
    if (key == VK_RETURN) {
        AcceptInput();
        return 1;
    }
    // Scan codes have no meaning here; the key messages carry repeat count 1.
    Send(WM_KEYDOWN, key, 1);
    Send(WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    return 1;
}
