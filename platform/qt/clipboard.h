// win::Clipboard, the system clipboard as the program's code expects it: opened
// and closed around each use, emptied, filled format by format, and registered
// private formats that other processes of the program on the same desktop see.
#pragma once

#include "platform/qt/win_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QImage;
class QString;

namespace win {

// Standard formats.
inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_DIB = 8;

// A registered format name becomes the MIME type kPrivateMimePrefix + name
// (characters outside letters, digits and "-._+" written as %XX), so the formats
// of one copy travel together in one set of MIME data.
inline constexpr const char* kPrivateMimePrefix = "application/x-velquo-";

class Clipboard {
public:
    // The number of a private format (0xC000 and above), the same for the same
    // name (compared without regard to case) for the life of the process; 0 for a
    // null or empty name.
    static UINT RegisterFormat(const char* name);
    // The MIME type of a format: "text/plain" for CF_TEXT, "image/png" for CF_DIB,
    // the private type of a registered format, empty for anything else.
    static QString MimeType(UINT format);

    // Opening is exclusive within the process: false while it is open already.
    // `owner` is remembered as the clipboard's owner for the next change.
    static bool Open(HWND owner);
    // Hands what was set since the clipboard was opened to the system, all formats
    // together; false when it was not open.
    static bool Close();
    static bool IsOpen();
    // Drops every format; only while open.
    static bool Empty();
    // Sets a format's data; only while open. Without Empty first, the formats on
    // the clipboard are kept and this one replaced or added. CF_TEXT data are
    // program text up to its terminator (or the size).
    static bool SetData(UINT format, const void* data, size_t size);
    static bool SetImage(const QImage& image);
    // A copy of a format's data; only while open. CF_TEXT gives the program text
    // with its terminator. False when the format is not there.
    static bool GetData(UINT format, std::vector<char>& data);
    static bool IsFormatAvailable(UINT format);
    // The first of the formats that is available; 0 when the clipboard is empty,
    // -1 when none of them is there.
    static int64_t GetPriorityFormat(const UINT* formats, int32_t count);
    // The window that last changed the clipboard through this class.
    static HWND Owner();
};

} // namespace win
