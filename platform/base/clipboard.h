// win::Clipboard, the clipboard as the program's code expects it: opened and
// closed around each use, emptied, filled format by format, and registered private
// formats. No Qt here: the formats travel through a backend. Until the program
// installs the system clipboard (platform/qt/system_clipboard.h), a clipboard
// private to the process serves, so code without windows works and is tested
// without a display.
#pragma once

#include "platform/base/win_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win {

// Standard formats.
inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_ENHMETAFILE = 14; // the bytes of an Enhanced Metafile

// Where the formats of one Close go and where GetData reads from. Open/Close
// bookkeeping and format names are kept by Clipboard itself.
class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;
    // Called by Open: forget changes not yet handed over.
    virtual void Begin() = 0;
    // Hands the changes since Begin to the system; nothing when there were none.
    virtual void Commit() = 0;
    // Drops every format of the pending change set.
    virtual void Empty() = 0;
    // Sets one format in the pending change set (the system's other formats are
    // kept unless Empty came first). CF_TEXT data are program text without the
    // terminator.
    virtual bool SetData(UINT format, const char* data, size_t size) = 0;
    // The format's data as the program sees it (pending changes, else the
    // system's); CF_TEXT as program text without the terminator.
    virtual bool GetData(UINT format, std::vector<char>& data) = 0;
    virtual bool IsFormatAvailable(UINT format) = 0;
    // Whether any format at all is there.
    virtual bool HasAnyFormat() = 0;
};

class Clipboard {
public:
    // The number of a private format (0xC000 and above), the same for the same
    // name (compared without regard to case) for the life of the process; 0 for a
    // null or empty name.
    static UINT RegisterFormat(const char* name);
    // The registered name of a private format; empty for any other number.
    static std::string FormatName(UINT format);

    // Opening is exclusive within the process: false while it is open already.
    // `owner` is the window that opens it.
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
    // A copy of a format's data; only while open. CF_TEXT gives the program text
    // with its terminator. False when the format is not there.
    static bool GetData(UINT format, std::vector<char>& data);
    static bool IsFormatAvailable(UINT format);
    // The first of the formats that is available; 0 when the clipboard is empty,
    // -1 when none of them is there.
    static int64_t GetPriorityFormat(const UINT* formats, int32_t count);

    // Installs the backend (not owned; it must outlive its use); null goes back to
    // the clipboard private to the process. Only while the clipboard is closed.
    static void InstallBackend(ClipboardBackend* backend);
    static ClipboardBackend& Backend();
};

} // namespace win
