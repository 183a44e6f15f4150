// The mnemonic character of a control text ("&x"), shared by the dialog's
// keyboard and the labels that pass the focus to their buddy.
#pragma once

#include <QString>

#include <string>

namespace win {

// A Windows-1252 character in upper case (ASCII letters and the accented letters
// of the Latin-1 range and their 0x8A-0x9F pairs).
inline char UpperCp1252(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 0x20);
    if (u == 0x9A || u == 0x9C || u == 0x9E) return static_cast<char>(u - 0x10);
    if (u == 0xFF) return static_cast<char>(0x9F);
    return c;
}

// The mnemonic character of a text ("&x"), upper-cased; 0 when none ("&&" is a
// literal ampersand).
inline char MnemonicOf(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return UpperCp1252(text[i + 1]);
    }
    return 0;
}

// The text as a control shows it: "&x" is x (underlined on screen), "&&" is
// one "&", and a lone "&" at the end is dropped.
inline QString WithoutMnemonics(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        else if (text[i] == QLatin1Char('&'))
            continue;
        shown += text[i];
    }
    return shown;
}

} // namespace win
