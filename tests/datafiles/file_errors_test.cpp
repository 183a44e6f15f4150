// Tests of the file error table and of the mapping of POSIX errors onto it.
#include "datafiles/file_errors.h"

#include "core/errors/any_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

struct CodeText {
    // The codes at the end of the table (3, 17219, 17248 and -1) lie outside the known ones, just
    // beside the ranges or in a gap, and must all give the general text.
    int32_t code;
    const char* text;
};

// Literals in UTF-8 sources become Windows-1252, as the table's texts do.
constexpr CodeText kTable[] = {
    {2, "Pfad/Datei nicht gefunden"},
    {9, "Ungültiges Datei-Handle"},
    {13, "Zugriff nicht gestattet"},
    {24, "Zu viele Dateien offen"},
    {17220, "Diskette/Platte voll"},
    {17221, "Keine Datei zum Lesen geöffnet"},
    {17222, "Überlauf des Dateikopfes"},
    {17223, "Ungültiger Kommentar-Index"},
    {17224, "Keine Datei zum Schreiben geöffnet"},
    {17225, "Unerwartet Dateiende erreicht"},
    {17226, "Zieldatei existiert schon"},
    {17227, "Datei ist kein ASYST Data File"},
    {17228,
     "Format nicht bekannt (Objekt-Index aus neuerer Programm-Version oder beschädigter Datei)"},
    {17229, "Datentyp nicht bekannt"},
    {17230, "Datentyp nicht kompatibel"},
    {17231, "Konvertierung komplex nach reell nicht möglich"},
    {17232, "Dateiformat nicht bekannt"},
    {17233, "Array-Dimensionszahl zu groß"},
    {17234, "Array zu groß"},
    {17235, "Maximale Stringlänge überschritten"},
    {17236, "Diagrammformat nicht bekannt"},
    {17237, "Ungültige Datenobjektgröße (aus neuerer Programm-Version oder beschädigter Datei)"},
    {17238, "Kurvenformat nicht bekannt"},
    {17239, "Keine Daten gefunden"},
    {17240, "Plotformat nicht bekannt"},
    {17241, "Nicht genug Speicherplatz für weitere Kurven"},
    {17242, "Referenzdatenformat nicht bekannt"},
    {17243, "Das Array besitzt keine Daten"},
    {17244, "Zu viele Datenwerte gefunden"},
    {17245, "Zu wenige Datenwerte gefunden"},
    {17246, "Komprimierung der Daten fehlgeschlagen"},
    {17247, "Entpacken der Daten nicht möglich"},
    {3, "Unbekannter Fehler"},
    {17219, "Unbekannter Fehler"},
    {17248, "Unbekannter Fehler"},
    {-1, "Unbekannter Fehler"},
};

TEST(FileErrorText, EveryCodeHasItsExactText) {
    for (const CodeText& c : kTable)
        EXPECT_STREQ(FileErrorText(c.code), c.text) << "code " << c.code;
    // Code 0 stands for success and has no text. Callers get a null pointer, which they must check
    // before using it as a string.
    EXPECT_EQ(FileErrorText(0), nullptr);
}

TEST(FileErrorText, GermanLettersAreWindows1252Bytes) {
    const char* text = FileErrorText(17222);
    // In Windows-1252 this letter is the single byte 0xDC, while UTF-8 would start with 0xC3. The
    // cast is needed because plain char may be signed, and the byte would then compare as -36
    // instead of 220.
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xDC); // Ü
}

TEST(FileErrorText, FormattedTextsShareOneBuffer) {
    EXPECT_STREQ(InternalFileErrorText(1), "Interner Fehler 1 bei einer Dateioperation");
    const char* first = InternalFileErrorText(1);
    const char* second = ExceptionErrorText(AnyError("Nicht ausreichend Speicher verfügbar!"));
    // This compares addresses, not contents. The second call has overwritten the first text, so a
    // caller that needs a text beyond the next call must copy it. The text also outlives the
    // temporary AnyError it was made from.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "Nicht ausreichend Speicher verfügbar!");
}

TEST(FileErrorFromErrno, LinuxErrorsFoldOntoTheTable) {
    const struct {
        int err;
        int32_t code;
    } cases[] = {
        {ENOENT, 2},    {ENOTDIR, 2},    {ENAMETOOLONG, 36}, {EBADF, 9},      {EACCES, 13},
        {ENXIO, 6},     {ENODEV, 6},     {EWOULDBLOCK, 11},  {EPERM, 13},     {EROFS, 13},
        {EISDIR, 13},   {EMFILE, 24},    {ENFILE, 24},       {ENOSPC, 17220}, {EDQUOT, 17220},
        {EFBIG, 17220}, {EEXIST, 17226},
    };
    // Several errors fold onto one code, such as EPERM, EROFS and EISDIR onto 13. Others keep
    // their Linux number although the table has no text for them, such as ENAMETOOLONG with 36.
    for (const auto& c : cases)
        EXPECT_EQ(FileErrorFromErrno(c.err, 17225), c.code) << std::strerror(c.err);
    // EIO ends in the general text. If the fallback 17225 were used for every unlisted error, the
    // text would wrongly speak of an unexpected end of file.
    EXPECT_STREQ(FileErrorText(FileErrorFromErrno(EIO, 17225)), "Unbekannter Fehler");
    // No error number must never read as success.
    EXPECT_EQ(FileErrorFromErrno(0, 17225), 17225);
}

} // namespace
