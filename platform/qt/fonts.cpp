// The font mapping table and the character-set conversions of drawn text.
#include "platform/qt/fonts.h"

#include "platform/qt/qtext.h"
#include "platform/text/codepage.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace win {

namespace {

// Windows fonts and their metric twins from fonts-liberation2; the Symbol font's
// letters are Greek, which DejaVu Sans has.
const FontMapEntry kFontMap[] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"MS Serif", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Symbol", "DejaVu Sans"},
};

// Lengths are compared first, so "Arial" doesn't match the entry "Arial Narrow", and `a` needs no
// terminator. Only A to Z are folded, independent of the locale; bytes above 0x7F must be equal.
bool SameName(std::string_view a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// Windows-1253 bytes 0xB4..0xFE: the Greek letters and accents (0 where the code
// page has no character or keeps the Windows-1252 one).
char16_t GreekChar(unsigned char c) {
    // These two accents lie below the run that starts at 0xB4, so they are matched singly.
    if (c == 0xA1) return 0x0385;
    if (c == 0xA2) return 0x0386;
    if (c == 0xB4) return 0x0384;
    if (c >= 0xB8 && c <= 0xBA) return char16_t(0x0388 + (c - 0xB8));
    if (c == 0xBC) return 0x038C;
    // The run is a constant offset: 0xE1 gives 0x038E + 0x23 = 0x03B1, small alpha. 0xD2 is left
    // out because it would land on 0x03A2, which Unicode leaves unassigned.
    if (c >= 0xBE && c <= 0xFE && c != 0xD2) return char16_t(0x038E + (c - 0xBE));
    return 0;
}

// The Symbol font's code points 0x41..0x7A: Greek letters where its table has them.
char16_t SymbolChar(unsigned char c) {
    // Indexed by the letter's distance from 'A', in the Symbol font's own order rather than the
    // Greek alphabet's: 'C' gives chi (0x03A7) and 'G' gamma (0x0393). Both tables need all 26
    // entries.
    static const char16_t kUpper[26] = {0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393,
                                        0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D,
                                        0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5,
                                        0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396};
    static const char16_t kLower[26] = {0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
                                        0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD,
                                        0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5,
                                        0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6};
    if (c >= 'A' && c <= 'Z') return kUpper[c - 'A'];
    if (c >= 'a' && c <= 'z') return kLower[c - 'a'];
    // Letters have returned by now, so only signs and high bytes get here.
    switch (c) {
    case 0x22:
        return 0x2200; // for all
    case 0x24:
        return 0x2203; // there exists
    case 0x27:
        return 0x220B;
    case 0x2A:
        return 0x2217;
    case 0x2D:
        return 0x2212; // minus
    case 0x40:
        return 0x2245;
    case 0x5E:
        return 0x22A5;
    case 0x60:
        return 0x203E;
    case 0x7E:
        return 0x223C;
    case 0xA5:
        return 0x221E; // infinity
    case 0xB0:
        return 0x00B0;
    case 0xB1:
        return 0x00B1;
    case 0xB4:
        return 0x00D7;
    case 0xB6:
        return 0x2202; // partial
    case 0xB7:
        return 0x2022;
    case 0xB8:
        return 0x00F7;
    case 0xB9:
        return 0x2260;
    case 0xBA:
        return 0x2261;
    case 0xBB:
        return 0x2248;
    case 0xA3:
        return 0x2264;
    case 0xB3:
        return 0x2265;
    case 0xD6:
        return 0x221A; // square root
    case 0xE5:
        return 0x2211; // sum
    case 0xF2:
        return 0x222B; // integral
    case 0xD1:
        return 0x2207; // nabla
    case 0xAE:
        return 0x2192;
    case 0xAC:
        return 0x2190;
    case 0xAD:
        return 0x2191;
    case 0xAF:
        return 0x2193;
    // Zero sends the caller to Windows-1252, which keeps digits and spaces as they are.
    default:
        return 0;
    }
}

} // namespace

// `count` may be null. The table is static, so the caller doesn't free it.
const FontMapEntry* FontMapTable(int* count) {
    if (count) *count = int(std::size(kFontMap));
    return kFontMap;
}

QString FreeFontFamily(std::string_view face) {
    for (const FontMapEntry& e : kFontMap)
        if (SameName(face, e.windowsName)) return QString::fromLatin1(e.freeName);
    return ToQString(face);
}

QFont FontFromLogFont(const LOGFONTA& lf) {
    // The length is bounded by the array, since a name that fills it has no terminator.
    const std::string_view face(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
    // The Symbol character set overrides the face name, because TextForCharset turns such text
    // into Greek letters and signs that the family must contain.
    QFont f(lf.lfCharSet == SYMBOL_CHARSET ? FreeFontFamily("Symbol") : FreeFontFamily(face));
    f.setStyleStrategy(QFont::PreferOutline);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Without pair kerning a character's advance doesn't depend on its neighbour.
    f.setKerning(false);
    // A weight of zero or less counts as normal; the clamp keeps the rest within the range QFont
    // accepts.
    f.setWeight(QFont::Weight(std::clamp(lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight, 1, 1000)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    int32_t px = lf.lfHeight == 0 ? 16 : std::abs(lf.lfHeight);
    if (lf.lfHeight > 0) {
        // A positive height is the cell (ascent + descent); the em is smaller.
        QFont probe(f);
        // Measuring at an em of 1000 keeps rounding small. If the cell measures 1117 there, a
        // height of 20 gives 20 * 1000 / 1117 = 17.9, so 18 pixels.
        probe.setPixelSize(1000);
        const QFontMetricsF m(probe);
        const double cell = m.ascent() + m.descent();
        if (cell > 0) px = int32_t(std::lround(lf.lfHeight * 1000.0 / cell));
    }
    // QFont rejects a pixel size of zero, which a tiny height could round to.
    f.setPixelSize(std::max(1, px));
    return f;
}

QString TextForCharset(std::string_view text, uint8_t charset) {
    if (charset != GREEK_CHARSET && charset != SYMBOL_CHARSET) return ToQString(text);
    QString out;
    out.reserve(qsizetype(text.size()));
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and miss every range check.
        const unsigned char c = static_cast<unsigned char>(ch);
        char16_t u = charset == GREEK_CHARSET ? GreekChar(c) : SymbolChar(c);
        if (!u) u = Cp1252ToUnicode(c);
        out.append(QChar(u));
    }
    return out;
}

} // namespace win
