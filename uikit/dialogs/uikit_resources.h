// The resources of the dialog kit (the apply menu, the quick-selection keys),
// registered explicitly at start-up.
#pragma once

// The apply menu of the dialogs' menu button: "Aktuelle Änderungen &übernehmen"
// (1111) and "Änderungen &automatisch übernehmen" (1117).
inline constexpr int kApplyMenuId = 1116;
// The shared quick-selection keys: Alt+1 ... Alt+9, Alt+0 = 1120 ... 1129,
// Alt+- = 1130, Alt++ = 1131 (also on the keypad).
inline constexpr int kQuickSelectAccelId = 1135;

// Registers the kit's menus, accelerator tables and dialog templates; calling it
// again does no harm.
void RegisterUikitResources();
