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
// The Qt key of a virtual-key code (0 when there is none).
int QtKeyFromVirtualKey(uint32_t virtualKey);

// The lParam of a key message: repeat count 1, bit 29 with Alt, bit 31 on release.
intptr_t KeyMessageLParam(bool altDown, bool released, bool autoRepeat);

// The state of VK_SHIFT, VK_CONTROL and VK_MENU: bit 15 set (a negative 16-bit
// value) while the key is down. Other keys read as up.
int16_t GetKeyState(uint32_t virtualKey);
int16_t GetAsyncKeyState(uint32_t virtualKey);

// The modifiers the layer sees as held; tests can put a fixed state in place.
Qt::KeyboardModifiers CurrentModifiers();
void SetSimulatedModifiers(std::optional<Qt::KeyboardModifiers> modifiers);

// The MK_* key state of mouse messages for the given modifiers and buttons.
uint32_t MouseKeyState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

} // namespace win
