// Fonts of the program's drawings on Linux: the Windows font names the program
// stores are mapped to metric-compatible free fonts in one table, so text widths
// match what the layouts expect; program text becomes Unicode by the font's
// character set (Windows-1252, Greek, Symbol).
#pragma once

#include "platform/base/win_gdi.h"

#include <QFont>
#include <QString>

#include <string_view>

namespace win {

struct FontMapEntry {
    const char* windowsName;
    const char* freeName;
};

// The mapping table, searched without regard to case.
const FontMapEntry* FontMapTable(int* count);

// The free family for a Windows face name; an unknown name is kept as it is (the
// font system substitutes its nearest font).
QString FreeFontFamily(std::string_view windowsFace);

// The font of a font record. A negative height is the character height (em) in
// pixels, a positive one the cell height; the escapement is not part of the font
// (drawing code rotates).
QFont FontFromLogFont(const LOGFONTA& font);

// Program text as Unicode for a font of the character set: Windows-1252 for ANSI
// and other sets, Windows-1253 for Greek, the Symbol font's letters for Symbol.
QString TextForCharset(std::string_view text, uint8_t charset);

} // namespace win
