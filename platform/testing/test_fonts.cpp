/*
 * Makes copies of a system sans font that carry other family names and registers them with Qt.
 * AddFontsNamedLikeStyles reads the first source font it can open, lets FontWithFamilyName rename
 * it once per family, writes the results to a temporary folder and adds them to the font database,
 * which needs a running Qt application object. FontWithFamilyName works on the raw font bytes: it
 * appends the table built by NameTable and redirects the font's directory record to it.
 */
#include "platform/testing/test_fonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <cstdint>
#include <utility>
#include <vector>

namespace testing_support {

namespace {

// Font files store the high byte first. The cast to an unsigned byte stops values from 0x80 up
// from sign-extending over the bytes already read. The caller makes sure that four bytes exist at
// `at`.
std::uint32_t Read32(const QByteArray& data, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | std::uint8_t(data[at + i]);
    return v;
}

void Write16(QByteArray& data, qsizetype at, std::uint16_t v) {
    data[at] = char(v >> 8);
    data[at + 1] = char(v & 0xff);
}

void Write32(QByteArray& data, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        data[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

void Append16(QByteArray& data, std::uint16_t v) {
    data.append(char(v >> 8));
    data.append(char(v & 0xff));
}

// A name table (format 0) with the Windows English names: family, style,
// unique name, full name and PostScript name.
QByteArray NameTable(const QString& family) {
    // PostScript names may not hold spaces: "Probeschrift Extra Bold" becomes
    // "ProbeschriftExtraBold-Regular".
    QString postscript = family;
    postscript.remove(QLatin1Char(' '));
    // The format wants records sorted by name ID, so keep the list ascending.
    const std::vector<std::pair<std::uint16_t, QString>> names = {
        {1, family},
        {2, QStringLiteral("Regular")},
        {3, family + QStringLiteral(" Regular")},
        {4, family},
        {6, postscript + QStringLiteral("-Regular")},
    };
    QByteArray strings;
    QByteArray table;
    Append16(table, 0);
    Append16(table, std::uint16_t(names.size()));
    // Where the strings start: a header of 6 bytes and 12 per record, 66 for five names.
    Append16(table, std::uint16_t(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (QChar c : text)
            Append16(utf16, c.unicode());
        Append16(table, 3);      // Windows
        Append16(table, 1);      // Unicode BMP
        Append16(table, 0x0409); // English (United States)
        Append16(table, id);
        Append16(table, std::uint16_t(utf16.size()));
        // The offset counts from the start of the strings, so it is taken before this text is
        // appended.
        Append16(table, std::uint16_t(strings.size()));
        strings += utf16;
    }
    return table + strings;
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow. The zero padding goes into a
// copy, so the caller still records the unpadded length.
std::uint32_t TableChecksum(const QByteArray& table) {
    QByteArray padded = table;
    while (padded.size() % 4)
        padded.append('\0');
    std::uint32_t sum = 0;
    for (qsizetype at = 0; at < padded.size(); at += 4)
        sum += Read32(padded, at);
    return sum;
}

} // namespace

QByteArray FontWithFamilyName(const QByteArray& font, const QString& family) {
    if (font.size() < 12) return {};
    const std::uint32_t version = Read32(font, 0);
    if (version != 0x00010000u && version != 0x4F54544Fu /* OTTO */) return {};
    const int tables = (std::uint8_t(font[4]) << 8) | std::uint8_t(font[5]);
    // Directory records take 16 bytes, so ten tables need 172 bytes. This check keeps the record
    // reads below inside the data.
    if (font.size() < 12 + 16 * qsizetype(tables)) return {};
    QByteArray copy = font;
    while (copy.size() % 4)
        copy.append('\0');
    const QByteArray name = NameTable(family);
    for (int i = 0; i < tables; ++i) {
        const qsizetype record = 12 + 16 * qsizetype(i);
        if (font.mid(record, 4) != "name") continue;
        // The new table goes after all others; the record points at it.
        Write32(copy, record + 4, TableChecksum(name));
        // The size before appending is the offset of the new table; the padding above made it a
        // multiple of four, as the format requires.
        Write32(copy, record + 8, std::uint32_t(copy.size()));
        Write32(copy, record + 12, std::uint32_t(name.size()));
        copy += name;
        while (copy.size() % 4)
            copy.append('\0');
        return copy;
    }
    return {};
}

QStringList FamiliesNamedLikeStyles() {
    return {QStringLiteral("Probeschrift Semibold"), QStringLiteral("Probeschrift Extra Bold")};
}

QStringList AddFontsNamedLikeStyles() {
    // Static, so the font files stay on disk until the program ends and not just until this call
    // returns.
    static QTemporaryDir folder;
    QByteArray source;
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            source = file.readAll();
            break;
        }
    }
    QStringList added;
    if (source.isEmpty() || !folder.isValid()) return added;
    for (const QString& family : FamiliesNamedLikeStyles()) {
        const QByteArray font = FontWithFamilyName(source, family);
        QString fileName = family;
        fileName.replace(QLatin1Char(' '), QLatin1Char('-'));
        QFile file(QDir(folder.path()).filePath(fileName + QStringLiteral(".ttf")));
        if (font.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(font) != font.size())
            continue;
        // Closing flushes the buffered bytes; the font database opens the file by name and would
        // otherwise find it incomplete.
        file.close();
        const int id = QFontDatabase::addApplicationFont(file.fileName());
        if (id >= 0) added += QFontDatabase::applicationFontFamilies(id);
    }
    return added;
}

} // namespace testing_support
