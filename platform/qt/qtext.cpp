// Conversion between program text and QString over the Windows-1252 table.
#include "platform/qt/qtext.h"

#include "platform/text/codepage.h"

namespace win {

// Turns each byte into one UTF-16 unit through the code page table, and goes back with one byte
// per code point. The length is therefore known up front, and the loop fills every unit of the
// uninitialized string.
QString ToQString(std::string_view programText) {
    QString out(static_cast<qsizetype>(programText.size()), Qt::Uninitialized);
    QChar* dst = out.data();
    for (char c : programText)
        *dst++ = QChar(Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

QString ToQString(const char* programText) {
    return programText ? ToQString(std::string_view(programText)) : QString();
}

std::string FromQString(const QString& text, char fallback) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            // A surrogate pair counts as one character, so an emoji leaves one fallback byte, not
            // two.
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        out.push_back(static_cast<char>(UnicodeToCp1252(cp, static_cast<unsigned char>(fallback))));
    }
    return out;
}

} // namespace win
