// win::RegKey, the registry stand-in: "HKEY_CURRENT_USER\Software\<maker>\<program>\<key>"
// is the group <key> of the INI file <maker>/<program>.ini in the user's settings
// folder (QSettings, user scope); HKEY_LOCAL_MACHINE is the same file in the
// system scope and is read-only. Values keep their types (REG_DWORD, REG_SZ,
// REG_BINARY); texts are program text (Windows-1252) and stored as Unicode.
#pragma once

#include "platform/base/win_constants.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace win {

enum class RegRoot { CurrentUser, LocalMachine };

class RegKey {
public:
    // Opens the key `path` ("Software\Halvorn\Velquo\Frame", "\" or "/" between
    // parts). Without `create` a key that holds no values yet is not open.
    RegKey(RegRoot root, std::string_view path, uint32_t access = KEY_ALL_ACCESS,
           bool create = true);
    ~RegKey();
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    bool IsOpen() const { return settings_ != nullptr; }
    bool IsReadOnly() const { return readOnly_; }
    RegRoot Root() const { return root_; }
    const std::string& Path() const { return path_; }
    // The INI file that holds the key.
    std::string FileName() const;

    // The registry calls: ERROR_SUCCESS or an ERROR_* code. QueryValue takes the
    // buffer size in *size and returns the size of the value there (REG_SZ
    // counts its terminating zero); a buffer too small gives ERROR_MORE_DATA;
    // a null buffer only asks for type and size.
    int32_t SetValue(std::string_view name, uint32_t type, const void* data, uint32_t size);
    int32_t QueryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const;

    // Typed conveniences.
    int32_t SetValue(std::string_view name, uint32_t value);
    int32_t SetValue(std::string_view name, std::string_view text);
    bool QueryString(std::string_view name, std::string& text) const;
    bool QueryDword(std::string_view name, uint32_t& value) const;

    // The names of the key's values as its file holds them now, values that
    // other programs wrote meanwhile among them.
    std::vector<std::string> ValueNames() const;
    // Removes the values `names` with one write of the key's file, however many
    // they are; ERROR_SUCCESS also for those that were not there.
    int32_t DeleteValues(const std::vector<std::string>& names);

private:
    struct Stored {
        uint32_t type = REG_NONE;
        std::string bytes; // REG_SZ without the terminating zero
    };
    bool Load(std::string_view name, Stored& out) const;

    RegRoot root_;
    std::string path_;
    bool readOnly_ = false;
    std::unique_ptr<QSettings> settings_;
};

} // namespace win
