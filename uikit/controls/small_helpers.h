// Small helpers of the kit: the index of a list entry after a move, insertion,
// removal or exchange; the font of text windows made larger, smaller or chosen;
// parameter-block nodes; and a holder that loads a menu resource once.
#pragma once

#include "platform/qt/menu.h"

#include <QFont>

#include <cstdint>
#include <memory>
#include <vector>

namespace win {
class Window;
}

// A list edit: count entries moved from `from` to before `to`; to = -1 inserts
// count entries before from, to = from removes them, count = 0 exchanges two.
struct ListEditSpec {
    int32_t from;
    int32_t to;
    int32_t count;
};

int32_t MapMovedIndex(int32_t index, const ListEditSpec& spec);

// The font of a text window; empty until a font was made.
struct FontHolder {
    std::unique_ptr<QFont> font;
};

// The font dialog of ChangeWindowFont with step 0: true and the chosen font when
// confirmed. Tests install their own answer; null restores the system dialog.
using FontDialogHook = bool (*)(QFont& font);
void SetFontDialogHook(FontDialogHook hook);

// step != 0: the height in pixels changes by max(1, ceil(|h| * |step|)), larger
// for a positive step; step 0: the font dialog. The holder gets the new font and
// the window shows it.
void ChangeWindowFont(FontHolder& holder, win::Window* window, double step);
void EnsureWindowFont(FontHolder& holder, win::Window* window);
void ApplyWindowFont(FontHolder& holder, win::Window* window);
// The LOGFONT height of a font: negative pixels of the character height.
int32_t LogFontHeight(const QFont& font);

// A node of the client's parameter-block lists: a block of doubles whose element
// 0 is the header length n and element n - 1 the number m of values after it.
class ParamBlockNode {
public:
    void Init(int32_t key, int32_t secondKey);
    // Copies a non-empty block and writes the second key into element 3.
    bool InitBlock(const double* block, int32_t secondKey);
    bool SetBlock(const double* block, int32_t secondKey);
    // A block of k + 8 doubles: 5, key, 513, second key, 3 (k < 1) or k + 2, 0, k.
    bool MakeBlock(int32_t k);

    ParamBlockNode* next = nullptr;
    int32_t key = 0;
    int32_t secondKey = 0;
    std::vector<double> block;
};

class MenuHolder {
public:
    // Loads the menu resource once; false when there is none.
    bool Load(int id);
    win::Menu* Get() const { return menu_.get(); }

private:
    std::unique_ptr<win::Menu> menu_;
};
