// The dialog kit's menu and accelerator resources.
#include "uikit/dialogs/uikit_resources.h"

#include "platform/qt/accel.h"
#include "platform/qt/menu.h"
#include "platform/base/win_constants.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/progress_dialog.h"

#include <vector>

using namespace win;

void RegisterUikitResources() {
    RegisterMenuTemplate(MenuTemplate{kApplyMenuId,
                                      {MenuItem{1111, "Aktuelle Änderungen &übernehmen", MF_STRING, {}},
                                       MenuItem{1117, "Änderungen &automatisch übernehmen", MF_STRING, {}}}});

    // With FVIRTKEY the entries name keys, not characters. The virtual-key codes of the digits
    // equal their ASCII codes, so '1' + i can be used directly.
    constexpr uint8_t kAltKey = FVIRTKEY | FALT;
    std::vector<ACCEL> quick;
    for (uint16_t i = 0; i < 9; ++i)
        quick.push_back(ACCEL{kAltKey, static_cast<uint16_t>('1' + i), static_cast<uint16_t>(1120 + i)});
    quick.push_back(ACCEL{kAltKey, '0', 1129});
    // The main keyboard and the keypad have different key codes for minus and plus, so each
    // command needs an entry for both.
    quick.push_back(ACCEL{kAltKey, VK_OEM_MINUS, 1130});
    quick.push_back(ACCEL{kAltKey, VK_SUBTRACT, 1130});
    quick.push_back(ACCEL{kAltKey, VK_OEM_PLUS, 1131});
    quick.push_back(ACCEL{kAltKey, VK_ADD, 1131});
    // The characters themselves, for keyboards where "+" or "-" needs Shift.
    quick.push_back(ACCEL{FALT, '-', 1130});
    quick.push_back(ACCEL{FALT, '+', 1131});
    RegisterAccelTable(kQuickSelectAccelId, std::move(quick));

    RegisterProgressTemplates();
    RegisterInputTemplates();
    RegisterAutoTemplates();
}
