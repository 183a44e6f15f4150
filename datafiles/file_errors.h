// The file error channel: codes (0 = success, C error numbers 2, 9, 13 and 24, and
// the program's own 17220 to 17247) and the German texts every caller shows.
#pragma once

#include <cstdint>

class AnyError;

// The program's own file error codes.
enum FileErrorCode : int32_t {
    kFileOk = 0,
    kFileNotFound = 2,      // C runtime ENOENT
    kFileNotRegular = 6,    // ENXIO: a named pipe, socket or device, never opened
    kFileBadHandle = 9,     // C runtime EBADF
    kFileLocked = 11,       // EWOULDBLOCK: another program kept its lock on the file
    kFileAccessDenied = 13, // C runtime EACCES
    kFileTooManyOpen = 24,  // C runtime EMFILE
    kFileNameTooLong = 36,  // ENAMETOOLONG
    // The person kept a file that another program saved while this one wrote
    // its replacement: nothing to report, the empty text.
    kFileReplaceDeclined = -2,
    kFileDiskFull = 17220,
    kFileNotOpenForRead = 17221,
    kFileHeaderOverflow = 17222,
    kFileBadCommentIndex = 17223,
    kFileNotOpenForWrite = 17224,
    kFileUnexpectedEnd = 17225,
    kFileTargetExists = 17226,
    kFileNotAsyst = 17227,
    kFileUnknownObject = 17228,
    kFileUnknownDataType = 17229,
    kFileIncompatibleType = 17230,
    kFileComplexToReal = 17231,
    kFileUnknownFormat = 17232,
    kFileTooManyDimensions = 17233,
    kFileArrayTooLarge = 17234,
    kFileStringTooLong = 17235,
    kFileUnknownDiagram = 17236,
    kFileBadObjectSize = 17237,
    kFileUnknownCurve = 17238,
    kFileNoData = 17239,
    kFileUnknownPlot = 17240,
    kFileNoRoomForCurves = 17241,
    kFileUnknownReference = 17242,
    kFileArrayWithoutData = 17243,
    kFileTooManyValues = 17244,
    kFileTooFewValues = 17245,
    kFileCompressFailed = 17246,
    kFileInflateFailed = 17247,
};

// The text of a code; null for 0 and "Unbekannter Fehler" for any code outside the
// table. The texts are constants.
const char* FileErrorText(int32_t code);

// "Interner Fehler %d bei einer Dateioperation" with n, in the static buffer shared
// with ExceptionErrorText (81 characters); the next call of either overwrites it.
const char* InternalFileErrorText(int32_t n);

// The message of a caught program exception as a file error text, in the same
// static buffer.
const char* ExceptionErrorText(const AnyError& error);

// The table code for a POSIX errno value. The numbers the table shares with the C
// runtime (ENOENT, EBADF, EACCES, EMFILE) keep their meaning; Linux errors that
// have a Windows counterpart in the table are folded onto it (ENOSPC, EDQUOT and
// EFBIG are a full disk, EPERM, EROFS and EISDIR a denied access, ENFILE too many
// open files, ENOTDIR a path not found, EEXIST an existing target); ENXIO and
// ENODEV (what is not a file), EWOULDBLOCK (a lock kept by another program) and
// ENAMETOOLONG keep codes and texts of their own;
// any other errno stays as it is and reads as "Unbekannter Fehler". An errno of 0
// gives `fallback`, so that a failure is never reported as success.
int32_t FileErrorFromErrno(int err, int32_t fallback);
