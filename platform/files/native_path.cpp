// POSIX implementation of the path boundary.
#include "platform/files/native_path.h"

#include "platform/text/codepage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

bool IsDrivePath(std::string_view programPath) {
    if (programPath.size() < 3 || programPath[1] != ':') return false;
    const char drive = programPath[0];
    const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    return letter && (programPath[2] == '/' || programPath[2] == '\\');
}

bool IsAbsolutePath(std::string_view programPath) {
    if (programPath.empty()) return false;
    return programPath[0] == '/' || programPath[0] == '\\' || IsDrivePath(programPath);
}

std::string FullPath(std::string_view programPath) {
    if (programPath.empty() || IsDrivePath(programPath)) return std::string(programPath);
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::absolute(std::filesystem::path(PathToNative(programPath)), error);
    if (error) return std::string(programPath);
    return PathFromNative(path.lexically_normal().string());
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

std::string TempPrefixFor(std::string_view programPath) {
    return std::string(programPath) + ".~";
}

int CreateTempBeside(std::string_view programPath, std::string& tempNative) {
    RemoveStaleTemps(programPath);
    // The process id in the name tells a later run whether the save still runs.
    tempNative =
        PathToNative(TempPrefixFor(programPath)) + std::to_string(::getpid()) + "-XXXXXX.tmp";
    const int fd = ::mkstemps(tempNative.data(), 4);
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

int RemoveStaleTemps(std::string_view programPath) {
    const std::string native = PathToNative(programPath);
    const size_t slash = native.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    const std::string prefix =
        (slash == std::string::npos ? native : native.substr(slash + 1)) + ".~";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() + 6 || name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - 4) != ".tmp")
            continue;
        // The process id: digits up to the "-".
        size_t i = prefix.size();
        long pid = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000)
            pid = pid * 10 + (name[i++] - '0');
        if (i == prefix.size() || i >= name.size() || name[i] != '-' || pid <= 0) continue;
        if (pid == long(::getpid())) continue;
        // A process that runs (or that we may not signal) keeps its file.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        stale.emplace_back(name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : stale) {
        const std::string path = slash == std::string::npos ? name : folder + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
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
