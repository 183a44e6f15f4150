// The key table: Qt keys and virtual-key codes, and the modifier state.
#include "platform/qt/keys.h"

#include "platform/base/win_constants.h"

#include <QGuiApplication>

namespace win {
namespace {

// Translates Qt keys, modifiers and buttons into the virtual-key codes, key states and message
// bits of the window layer. Modifier queries share two optional overrides: one that
// EventModifierScope sets while an input event is handled, and one that tests set.
// CurrentModifiers looks at both before asking Qt, LiveModifiers only at the test one. GetKeyState
// and GetAsyncKeyState differ only in which of these two functions they read.
struct KeyPair {
    int qt;
    uint32_t vk;
};

// Keys that do not follow the letter, digit and function-key runs.
constexpr KeyPair kKeyTable[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},           {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},    {Qt::Key_Enter, VK_RETURN},      {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},  {Qt::Key_Alt, VK_MENU},          {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},     {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},     {Qt::Key_PageDown, VK_NEXT},     {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},        {Qt::Key_Left, VK_LEFT},         {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},      {Qt::Key_Down, VK_DOWN},         {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},    {Qt::Key_Plus, VK_OEM_PLUS},     {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},  {Qt::Key_Period, VK_OEM_PERIOD},
};

// Keypad keys that have codes of their own.
constexpr KeyPair kKeypadTable[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},      {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

// An empty optional means no override; one that holds NoModifier is an override too and reports
// the modifiers as up.
std::optional<Qt::KeyboardModifiers>& Simulated() {
    static std::optional<Qt::KeyboardModifiers> state;
    return state;
}

std::optional<Qt::KeyboardModifiers>& Dispatching() {
    static std::optional<Qt::KeyboardModifiers> state;
    return state;
}

int16_t StateOf(uint32_t vk, Qt::KeyboardModifiers m) {
    bool down = false;
    if (vk == VK_SHIFT)
        down = m & Qt::ShiftModifier;
    else if (vk == VK_CONTROL)
        down = m & Qt::ControlModifier;
    else if (vk == VK_MENU)
        down = m & Qt::AltModifier;
    // 0x8000 as a signed 16-bit value is -32768, so both a test for below zero and a test of bit
    // 15 see the key as down.
    return down ? static_cast<int16_t>(0x8000) : 0;
}

} // namespace

uint32_t VirtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return VK_NUMPAD0 + static_cast<uint32_t>(qtKey - Qt::Key_0);
        // The keypad table has to come before the general one, which also lists plus, minus, comma
        // and period: a keypad plus gives VK_ADD, the plus of the main keys VK_OEM_PLUS. Keypad
        // keys not found here, such as Enter, fall through to the tables below.
        for (const KeyPair& k : kKeypadTable)
            if (k.qt == qtKey) return k.vk;
    }
    // Qt numbers digits and capital letters by their character codes, as the virtual-key codes do,
    // so Key_A (0x41) needs no table.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint32_t>(qtKey);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint32_t>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + static_cast<uint32_t>(qtKey - Qt::Key_F1);
    for (const KeyPair& k : kKeyTable)
        if (k.qt == qtKey) return k.vk;
    return 0;
}

intptr_t KeyMessageLParam(bool altDown, bool released, bool autoRepeat) {
    uint32_t bits = 1;
    if (altDown) bits |= 1u << 29;
    if (autoRepeat || released) bits |= 1u << 30;
    // A release sets bit 30 as well, since the key was down before it: releasing a key with Alt
    // held gives 0xE0000001.
    if (released) bits |= 1u << 31;
    // The step through int32_t carries bit 31 into the upper half of a 64-bit intptr_t, so the
    // value of a release is negative.
    return static_cast<intptr_t>(static_cast<int32_t>(bits));
}

Qt::KeyboardModifiers CurrentModifiers() {
    if (Dispatching()) return *Dispatching();
    if (Simulated()) return *Simulated();
    return QGuiApplication::keyboardModifiers();
}

Qt::KeyboardModifiers LiveModifiers() {
    if (Simulated()) return *Simulated();
    return QGuiApplication::queryKeyboardModifiers();
}

// The outer state, which may be empty, is saved before the body replaces it. Scopes must end in
// the reverse order of their making, or a destructor puts back a state that is already over.
EventModifierScope::EventModifierScope(Qt::KeyboardModifiers modifiers) : saved_(Dispatching()) {
    Dispatching() = modifiers;
}

EventModifierScope::~EventModifierScope() {
    Dispatching() = saved_;
}

void SetSimulatedModifiersForTesting(std::optional<Qt::KeyboardModifiers> modifiers) {
    Simulated() = modifiers;
}

int16_t GetKeyState(uint32_t vk) {
    return StateOf(vk, CurrentModifiers());
}

int16_t GetAsyncKeyState(uint32_t vk) {
    return StateOf(vk, LiveModifiers());
}

// Alt and buttons other than these three have no bit in the result.
uint32_t MouseKeyState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    uint32_t keys = 0;
    if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

} // namespace win
