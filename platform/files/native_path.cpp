// POSIX implementation of the path boundary.
#include "platform/files/native_path.h"

#include "platform/text/codepage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace win {

std::string PathToNative(std::string_view programPath) {
    std::string native = Cp1252ToUtf8(programPath);
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}

std::string PathFromNative(std::string_view nativePath) {
    return Utf8ToCp1252(nativePath);
}

int OpenFile(std::string_view programPath, int flags, int mode) {
    const std::string native = PathToNative(programPath);
    return ::open(native.c_str(), flags | O_CLOEXEC, mode);
}

FileStat StatFile(std::string_view programPath) {
    const std::string native = PathToNative(programPath);
    struct stat st {};
    FileStat result;
    if (::stat(native.c_str(), &st) != 0) return result;
    result.exists = true;
    result.isDirectory = S_ISDIR(st.st_mode);
    result.size = static_cast<int64_t>(st.st_size);
    result.modifiedSeconds = static_cast<int64_t>(st.st_mtime);
    result.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return result;
}

int RenameFile(std::string_view fromPath, std::string_view toPath) {
    return std::rename(PathToNative(fromPath).c_str(), PathToNative(toPath).c_str());
}

int RemoveFile(std::string_view programPath) {
    return ::unlink(PathToNative(programPath).c_str());
}

int CreateTempBeside(std::string_view programPath, std::string& tempNative) {
    tempNative = PathToNative(programPath) + ".XXXXXX";
    const int fd = ::mkstemp(tempNative.data());
    if (fd < 0) return -1;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return fd;
}

bool FinishTempBeside(const std::string& tempNative, std::string_view programPath, bool ok) {
    if (ok) ok = std::rename(tempNative.c_str(), PathToNative(programPath).c_str()) == 0;
    if (!ok) ::unlink(tempNative.c_str());
    return ok;
}

std::vector<std::string> ListDirectory(std::string_view programPath) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(PathToNative(programPath).c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(PathFromNative(name));
    }
    ::closedir(dir);
    return names;
}

} // namespace win
