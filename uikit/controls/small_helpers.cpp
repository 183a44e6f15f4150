// Index mapping, window fonts, parameter blocks and the menu holder.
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

int32_t MapMovedIndex(int32_t i, const ListEditSpec& s) {
    if (i < 0) return i;
    const int32_t from = s.from, to = s.to, count = s.count;
    if (count == 0) return i == from ? to : i == to ? from : i;
    if (to == -1) return i >= from ? i + count : i;
    if (to == from) return i >= from + count ? i - count : i;
    if (to > from) {
        if (i < from) return i;
        if (i < from + count) return i + to - from - count;
        if (i <= to) return i - count;
        return i;
    }
    if (i < to) return i;
    if (i < from) return i + count;
    if (i < from + count) return i + to - from;
    return i;
}

namespace {

FontDialogHook g_fontHook = nullptr;

QFont DefaultFont() {
    QFont f = QApplication::font();
    f.setPixelSize(std::max(QFontInfo(f).pixelSize(), 1));
    return f;
}

} // namespace

void SetFontDialogHook(FontDialogHook hook) {
    g_fontHook = hook;
}

int32_t LogFontHeight(const QFont& font) {
    const int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return -px;
}

void ChangeWindowFont(FontHolder& holder, Window* window, double step) {
    QFont font = holder.font ? *holder.font : DefaultFont();
    if (step != 0) {
        int32_t h = LogFontHeight(font);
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

void EnsureWindowFont(FontHolder& holder, Window* window) {
    if (!holder.font) holder.font = std::make_unique<QFont>(DefaultFont());
    if (window && window->Widget()) window->Widget()->setFont(*holder.font);
}

void ApplyWindowFont(FontHolder& holder, Window* window) {
    if (!holder.font || !window || !window->Widget()) return;
    window->Widget()->setFont(*holder.font);
    window->Widget()->update();
}

void ParamBlockNode::Init(int32_t k, int32_t second) {
    key = k;
    secondKey = second;
    block.clear();
}

bool ParamBlockNode::SetBlock(const double* b, int32_t second) {
    if (!b || b[0] == 0) return false;
    const double n = b[0];
    // The header length and the value count come from the block: sane sizes only.
    if (!(n >= 4 && n <= 1e6)) return false;
    const double m = b[static_cast<size_t>(n) - 1];
    if (!(m >= 0 && m <= 1e7)) return false;
    block.assign(b, b + static_cast<size_t>(n) + static_cast<size_t>(m));
    block[3] = second;
    secondKey = second;
    return true;
}

bool ParamBlockNode::InitBlock(const double* b, int32_t second) {
    next = nullptr;
    key = 0;
    return SetBlock(b, second);
}

bool ParamBlockNode::MakeBlock(int32_t k) {
    if (key == 0) return false;
    const int32_t n = std::max(k, 0);
    block.assign(static_cast<size_t>(n) + 8, 0.0);
    block[0] = 5;
    block[1] = key;
    block[2] = 513;
    block[3] = secondKey;
    block[4] = k < 1 ? 3 : k + 2;
    block[5] = 0;
    block[6] = k;
    return true;
}

bool MenuHolder::Load(int id) {
    if (!menu_) menu_ = Menu::Load(id);
    return menu_ != nullptr;
}
