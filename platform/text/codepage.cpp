// Windows-1252 to Unicode tables and the UTF-8 conversions built on them.
#include "platform/text/codepage.h"

#include <array>

namespace win {
namespace {

// 0x80..0x9F: the only range where Windows-1252 differs from Latin-1. The
// undefined bytes keep their own value (C1 controls), as Windows converts them.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are enough because the code points come from Cp1252ToUnicode, which returns 16-bit
// values without surrogates. The euro sign U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

char16_t Cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
    return byte;
}

unsigned char UnicodeToCp1252(char32_t codePoint, unsigned char fallback) {
    // Code points 0x80 to 0x9F must go through the table: U+0081 finds itself there, while U+0080
    // has no entry and gives the fallback.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<unsigned char>(codePoint);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        // The index is the distance from 0x80: U+20AC at index 0 gives 0x80, U+0178 at index 31
        // gives 0x9F.
        if (kHighControls[i] == codePoint) return static_cast<unsigned char>(0x80 + i);
    }
    return fallback;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8, unsigned char fallback) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            out.push_back(static_cast<char>(fallback));
            ++i;
            continue;
        }
        // The last byte of the sequence must lie inside the text, so a character cut off at the
        // end counts as malformed.
        bool ok = i + extra < utf8.size();
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(utf8[i + k]);
            if ((cont & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cont & 0x3F);
        }
        if (!ok) {
            out.push_back(static_cast<char>(fallback));
            // Just the lead byte is skipped, so the bytes after it are read afresh: E2 41 gives
            // the fallback and then "A", and a cut-off E2 82 gives two fallbacks.
            ++i;
            continue;
        }
        // A well-formed character outside the code page gives one fallback, however many bytes it
        // had.
        out.push_back(static_cast<char>(UnicodeToCp1252(cp, fallback)));
        i += extra + 1;
    }
    return out;
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    std::size_t extra = 0;
    char32_t cp = 0, least = 0;
    // C0 and C1 could only begin overlong forms of ASCII, and leads above F4 would pass U+10FFFF,
    // so neither is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // With this check the loop below can read the continuation bytes without leaving the text.
    if (at + extra >= text.size()) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // `least` is the smallest code point that needs this length. E0 80 80 decodes to 0, below
    // 0x800, and is refused; ED A0 80 gives the surrogate D800 and F4 90 80 80 gives 0x110000,
    // which are refused too.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return extra + 1;
}

} // namespace win
