// Small helpers of the kit: the font of text windows made larger, smaller or
// chosen, and a holder that loads a menu resource once.
#pragma once

#include "platform/qt/menu.h"

#include <QFont>

#include <cstdint>
#include <memory>

namespace win {
class Window;
}

// The font of a text window; empty until a font was made.
struct FontHolder {
    std::unique_ptr<QFont> font;
};

// The font dialog of ChangeWindowFont with step 0: true and the chosen font when
// confirmed. Tests install their own answer; null restores the system dialog.
using FontDialogHook = bool (*)(QFont& font);
void SetFontDialogHookForTesting(FontDialogHook hook);

// step != 0: the height in pixels changes by max(1, ceil(|h| * |step|)), larger
// for a positive step; step 0: the font dialog. The holder gets the new font and
// the window shows it.
void ChangeWindowFont(FontHolder& holder, win::Window* window, double step);
void ApplyWindowFont(FontHolder& holder, win::Window* window);
// The LOGFONT height of a font: negative pixels of the character height.
int32_t LogFontHeight(const QFont& font);

class MenuHolder {
public:
    // Loads the menu resource once; false when there is none.
    bool Load(int id);
    win::Menu* Get() const { return menu_.get(); }

private:
    std::unique_ptr<win::Menu> menu_;
};
