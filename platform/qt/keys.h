// The key table of the window layer: Qt keys to the virtual-key codes the program
// names and back, and the key state taken from the keyboard modifiers.
#pragma once

#include <Qt>

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace win {

// The virtual-key code of a Qt key (0 when the key has none). Keypad keys map to
// their VK_NUMPAD and operator codes when the keypad modifier is set.
uint32_t VirtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The lParam of a key message: repeat count 1, bit 29 with Alt, bit 31 on release.
intptr_t KeyMessageLParam(bool altDown, bool released, bool autoRepeat);

// The state of VK_SHIFT, VK_CONTROL and VK_MENU: bit 15 set (a negative 16-bit
// value) while the key is down. Other keys read as up. GetKeyState gives the
// state that came with the input event being handled (CurrentModifiers);
// GetAsyncKeyState the keyboard's state now.
int16_t GetKeyState(uint32_t virtualKey);
int16_t GetAsyncKeyState(uint32_t virtualKey);

// The modifiers held as the program sees them: those of the input event being
// dispatched to a handler, else the simulated state of a test, else the state
// of the last input event Qt processed. A fast typist has let go of Ctrl before
// Ctrl+PageUp is handled, so the keyboard's live state would be wrong here.
Qt::KeyboardModifiers CurrentModifiers();
// The keyboard's live state (or the simulated one).
Qt::KeyboardModifiers LiveModifiers();
// Tests put a fixed state of the keyboard in place (null: the real one).
void SetSimulatedModifiersForTesting(std::optional<Qt::KeyboardModifiers> modifiers);

// While it lives, CurrentModifiers answers the modifiers of the input event
// being dispatched; scopes nest.
class EventModifierScope {
public:
    explicit EventModifierScope(Qt::KeyboardModifiers modifiers);
    ~EventModifierScope();
    EventModifierScope(const EventModifierScope&) = delete;
    EventModifierScope& operator=(const EventModifierScope&) = delete;

private:
    std::optional<Qt::KeyboardModifiers> saved_;
};

// The MK_* key state of mouse messages for the given modifiers and buttons.
uint32_t MouseKeyState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

} // namespace win
