// ProfileKey: one settings section under "Software\Halvorn\Velquo": integers,
// doubles, number lists, strings and the file dialogs' directories, also under
// value names numbered by a printf format.
#pragma once

#include "platform/qt/reg_key.h"
#include "platform/qt/win_types.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdint>
#include <memory>
#include <string>

namespace win {
class Window;
}

// The root of the program's settings.
inline constexpr const char* kProfileRoot = "Software\\Halvorn\\Velquo";
// The main frame's message that hands out a section (wParam 3: the machine-wide
// key, read-only; lParam: the section name).

class ProfileKey : public win::RegKey {
public:
    // The key root\section (root alone for an empty section), under the user's or
    // the machine's settings.
    ProfileKey(const char* root, const char* section, bool currentUser);

    void SetNameFormat(const char* format) { nameFormat_ = format; }
    const char* NameFormat() const { return nameFormat_; }

    // Reading: missing or unreadable values give the default or leave the
    // caller's values.
    int32_t ReadInt(const char* name, int32_t defaultValue) const;
    double ReadDouble(const char* name, double defaultValue) const;
    int ReadDoubles(const char* name, double* values, int count) const;
    bool ReadString(const char* name, char* buffer, int bufferSize, const char* defaultText) const;
    // The same whatever the text's length; `text` is left as it was when the
    // value is missing.
    bool ReadString(const char* name, std::string& text) const;

    // The file dialogs' data: any type with SetName(const char* name, int flags).
    template <class FileData> bool ReadFileName(const char* name, FileData& data) const {
        std::string text;
        if (!ReadString(name, text) || text.empty()) return false;
        data.SetName(text.c_str(), 0);
        return true;
    }
    template <class FileData> bool ReadWorkDir(FileData& data) const {
        std::string dir;
        if (!WorkDir(dir)) return false;
        data.SetName(dir.c_str(), 0);
        return true;
    }
    // The directory ReadWorkDir gives: "WorkDir", else "RcntDir"; false for "-"
    // (the dialog keeps its own directory) or when both are empty.
    bool WorkDir(std::string& dir) const;

    // Writing: true when the value was stored.
    bool WriteInt(const char* name, int32_t value);
    bool WriteDouble(const char* name, double value);
    bool WriteDoubles(const char* name, const double* values, int count);
    bool WriteString(const char* name, const char* text);
    // The last directory used ("RcntDir"); null or empty takes the current directory.
    bool WriteRecentDir(const char* dir);

    // The same under a value name built from a printf format with one integer.
    int32_t ReadIntF(const char* format, int index, int32_t defaultValue) const;
    int ReadDoublesF(const char* format, int index, double* values, int count) const;
    bool ReadStringF(const char* format, int index, char* buffer, int bufferSize,
                     const char* defaultText) const;
    bool WriteIntF(const char* format, int index, int32_t value);
    bool WriteDoublesF(const char* format, int index, const double* values, int count);
    bool WriteStringF(const char* format, int index, const char* text);

    // The value name of a format and index (empty when the format does not hold
    // exactly one integer conversion).
    static std::string NumberedName(const char* format, int index);

private:
    bool ReadListText(const char* name, std::string& text) const;
    const char* nameFormat_ = nullptr;
};

// Asks the main frame for a section (WM_USER+181), else the window itself; stores
// the value-name format in the key. The caller owns the key; null when nobody
// hands one out.
ProfileKey* GetProfileKey(win::Window* window, const char* section, const char* nameFormat);

// The path of an old settings file: null for an empty name; a name that is a path
// already ("\..", "/..", "X:..") unchanged; otherwise the name in the settings
// folder, in a buffer kept by `holder`; null when that passes 255 characters.
const char* WindowsDirPath(std::unique_ptr<char[]>& holder, const char* name);
