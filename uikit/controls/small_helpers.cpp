// Window fonts and the menu holder.
#include "uikit/controls/small_helpers.h"

#include "platform/qt/qt_dialog_text.h"
#include "platform/qt/window.h"

#include <QApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace win;

namespace {

// Keeps the font of a text window in a holder and loads a menu on demand. ChangeWindowFont works
// on a copy of the held font, or of the application font while the holder is empty; it resizes the
// copy or lets a dialog replace it, then stores it and calls ApplyWindowFont. A cancelled dialog
// leaves holder and window as they were.
FontDialogHook g_fontHook = nullptr;

QFont DefaultFont() {
    QFont f = QApplication::font();
    f.setPixelSize(std::max(QFontInfo(f).pixelSize(), 1));
    return f;
}

} // namespace

void SetFontDialogHookForTesting(FontDialogHook hook) {
    g_fontHook = hook;
}

int32_t LogFontHeight(const QFont& font) {
    // A font sized in points reports pixelSize() as -1, so QFontInfo supplies the pixels.
    const int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return -px;
}

void ChangeWindowFont(FontHolder& holder, Window* window, double step) {
    QFont font = holder.font ? *holder.font : DefaultFont();
    if (step != 0) {
        int32_t h = LogFontHeight(font);
        // Heights are negative here, so enlarging subtracts: 12 px with step 0.1 gives h = -12, d
        // = ceil(1.2) = 2 and 14 px; step -0.1 gives 10 px.
        const int32_t d =
            std::max<int32_t>(1, static_cast<int32_t>(std::ceil(std::fabs(h) * std::fabs(step))));
        h = ((h < 0) != (step < 0)) ? h - d : h + d;
        font.setPixelSize(std::max(std::abs(h), 1));
    } else {
        bool ok = false;
        if (g_fontHook)
            ok = g_fontHook(font);
        else {
            QFontDialog dialog(font, window ? window->Widget() : nullptr);
            dialog.setOption(QFontDialog::DontUseNativeDialog);
            win::GermanizeFontDialog(dialog);
            ok = dialog.exec() == QDialog::Accepted;
            if (ok) font = dialog.selectedFont();
        }
        if (!ok) return;
    }
    holder.font = std::make_unique<QFont>(font);
    ApplyWindowFont(holder, window);
}

void ApplyWindowFont(FontHolder& holder, Window* window) {
    if (!holder.font || !window || !window->Widget()) return;
    window->Widget()->setFont(*holder.font);
    window->Widget()->update();
}

bool MenuHolder::Load(int id) {
    // A failed load leaves menu_ null, so the next call tries again; after a success the id is
    // ignored.
    if (!menu_) menu_ = Menu::Load(id);
    return menu_ != nullptr;
}
