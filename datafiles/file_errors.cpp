// The file error table and the mapping of POSIX errors onto it.
#include "datafiles/file_errors.h"

#include "core/errors/any_error.h"
#include "core/strings/text_helpers.h"

#include <cerrno>
#include <cstdio>

namespace {

// Turns failed file operations into codes and German texts. A POSIX errno goes through
// FileErrorFromErrno to a table code, for which FileErrorText then finds the text: in the switch
// for the low codes, in an array for the program's own range. Two further functions bypass the
// table and write into one static buffer, so a caller that needs their text for longer has to copy
// it.
constexpr int32_t kFirstOwnCode = kFileDiskFull;

// Texts of the program's own codes 17220 to 17247, by code - 17220.
constexpr const char* kOwnTexts[] = {
    "Diskette/Platte voll",
    "Keine Datei zum Lesen geöffnet",
    "Überlauf des Dateikopfes",
    "Ungültiger Kommentar-Index",
    "Keine Datei zum Schreiben geöffnet",
    "Unerwartet Dateiende erreicht",
    "Zieldatei existiert schon",
    "Datei ist kein ASYST Data File",
    "Format nicht bekannt (Objekt-Index aus neuerer Programm-Version oder beschädigter Datei)",
    "Datentyp nicht bekannt",
    "Datentyp nicht kompatibel",
    "Konvertierung komplex nach reell nicht möglich",
    "Dateiformat nicht bekannt",
    "Array-Dimensionszahl zu groß",
    "Array zu groß",
    "Maximale Stringlänge überschritten",
    "Diagrammformat nicht bekannt",
    "Ungültige Datenobjektgröße (aus neuerer Programm-Version oder beschädigter Datei)",
    "Kurvenformat nicht bekannt",
    "Keine Daten gefunden",
    "Plotformat nicht bekannt",
    "Nicht genug Speicherplatz für weitere Kurven",
    "Referenzdatenformat nicht bekannt",
    "Das Array besitzt keine Daten",
    "Zu viele Datenwerte gefunden",
    "Zu wenige Datenwerte gefunden",
    "Komprimierung der Daten fehlgeschlagen",
    "Entpacken der Daten nicht möglich",
};
constexpr int32_t kOwnCount = static_cast<int32_t>(sizeof(kOwnTexts) / sizeof(kOwnTexts[0]));
// 17247 - 17220 + 1 gives 28 texts. This catches a missing or surplus entry, but not two in the
// wrong order.
static_assert(kOwnCount == kFileInflateFailed - kFileDiskFull + 1, "one text per own code");

// Shared by InternalFileErrorText and ExceptionErrorText.
char formattedText[81];

} // namespace

const char* FileErrorText(int32_t code) {
    switch (code) {
    case kFileOk:
        return nullptr;
    case kFileNotFound:
        return "Pfad/Datei nicht gefunden";
    case kFileBadHandle:
        return "Ungültiges Datei-Handle";
    case kFileAccessDenied:
        return "Zugriff nicht gestattet";
    case kFileTooManyOpen:
        return "Zu viele Dateien offen";
    case kFileNotRegular:
        return "Keine gewöhnliche Datei (benannte Pipe, Socket oder Gerät): sie wird nicht "
               "geöffnet";
    case kFileLocked:
        return "Die Datei wird gerade von einem anderen Programm beschrieben (gesperrt)";
    case kFileReplaceDeclined:
        // Empty and not null: a caller that tests for null still learns that the file was not
        // replaced, but has nothing to show.
        return "";
    case kFileNameTooLong:
        return "Pfad/Dateiname zu lang (höchstens 255 Zeichen je Name, 4095 im ganzen Pfad)";
    default:
        break;
    }
    // Code 17226 reads index 6, "Zieldatei existiert schon"; 17248 is one past the end and falls
    // through to the unknown text.
    if (code >= kFirstOwnCode && code < kFirstOwnCode + kOwnCount)
        return kOwnTexts[code - kFirstOwnCode];
    return "Unbekannter Fehler";
}

const char* InternalFileErrorText(int32_t n) {
    std::snprintf(formattedText, sizeof(formattedText),
                  "Interner Fehler %d bei einer Dateioperation", static_cast<int>(n));
    return formattedText;
}

const char* ExceptionErrorText(const AnyError& error) {
    // The limit comes from AnyError, not from this buffer, so a larger kMessageSize needs a check
    // of the 81 characters. The copy keeps the text usable once the exception is gone.
    StrCopyN(formattedText, error.Message(), AnyError::kMessageSize);
    return formattedText;
}

int32_t FileErrorFromErrno(int err, int32_t fallback) {
    switch (err) {
    case 0:
        return fallback;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return kFileNotFound;
    case ENXIO:
    case ENODEV:
        return kFileNotRegular;
    // On Linux EAGAIN has the same value, so it lands here too and a separate case for it would
    // not compile.
    case EWOULDBLOCK:
        return kFileLocked;
    case ENAMETOOLONG:
        return kFileNameTooLong;
    case EBADF:
        return kFileBadHandle;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return kFileAccessDenied;
    case EMFILE:
    case ENFILE:
        return kFileTooManyOpen;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kFileDiskFull;
    case EEXIST:
        return kFileTargetExists;
    default:
        // The errno values that equal a low table code (2, 6, 9, 11, 13, 24, 36) all have a case
        // above, so a number passed through here, such as 5 for EIO, cannot pick up the wrong
        // text.
        return err;
    }
}
