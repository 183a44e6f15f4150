// POSIX implementation of the path boundary.
#include "platform/files/native_path.h"

#include "platform/text/codepage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace win {

namespace {

std::string WithSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

bool Exists(const std::string& native) {
    struct stat st {};
    return ::lstat(native.c_str(), &st) == 0;
}

} // namespace

std::string PathToNative(std::string_view programPath) {
    std::string native = WithSlashes(Cp1252ToUtf8(programPath));
    const bool plain = std::all_of(programPath.begin(), programPath.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (plain || Exists(native)) return native;
    // A name that another program wrote in a single-byte form (Latin-1 or
    // Windows-1252, not UTF-8) is found under its bytes as they stand: its file
    // name alone, or the whole path.
    const std::string raw = WithSlashes(std::string(programPath));
    const size_t cut = raw.rfind('/');
    if (cut != std::string::npos) {
        const std::string mixed = native.substr(0, native.rfind('/')) + raw.substr(cut);
        if (Exists(mixed)) return mixed;
    }
    return Exists(raw) ? raw : native;
}

std::string PathFromNative(std::string_view nativePath) {
    std::string program;
    program.reserve(nativePath.size());
    for (size_t i = 0; i < nativePath.size();) {
        const size_t length = Utf8SequenceLength(nativePath, i);
        if (length == 0) {
            // Not UTF-8: a byte of a single-byte name, kept as it is, so that
            // PathToNative finds the file again.
            program.push_back(nativePath[i++]);
            continue;
        }
        program += Utf8ToCp1252(nativePath.substr(i, length));
        i += length;
    }
    return program;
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

namespace {

// Regular files and folders; to be written only, also the devices that take
// anything and never block. Read, those devices never end (zero, full) or give
// nothing that a file would (null), so nothing reads them.
bool IsOpenableKind(const struct stat& st, bool writeOnly) {
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return true;
    if (!writeOnly || !S_ISCHR(st.st_mode)) return false;
    // The memory devices: 1,3 null, 1,5 zero, 1,7 full.
    const unsigned minorNumber = minor(st.st_rdev);
    return major(st.st_rdev) == 1 && (minorNumber == 3 || minorNumber == 5 || minorNumber == 7);
}

} // namespace

int CheckFileKind(std::string_view programPath, bool writeOnly) {
    struct stat st {};
    if (::stat(PathToNative(programPath).c_str(), &st) != 0) return 0;
    return IsOpenableKind(st, writeOnly) ? 0 : ENXIO;
}

int OpenFile(std::string_view programPath, int flags, int mode) {
    const std::string native = PathToNative(programPath);
    const bool writeOnly = (flags & O_ACCMODE) == O_WRONLY;
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0 && !IsOpenableKind(st, writeOnly)) {
        errno = ENXIO;
        return -1;
    }
    // Without waiting, should a pipe have taken the name since: the kind is
    // checked again on what was opened.
    const int fd = ::open(native.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !IsOpenableKind(st, writeOnly)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

std::atomic<void (*)()> lockWaitPump{nullptr};
std::atomic<void (*)(bool)> lockWaitOver{nullptr};

} // namespace

void SetLockWaitPump(void (*pump)(), void (*over)(bool gaveUp)) {
    lockWaitPump.store(pump);
    lockWaitOver.store(over);
}

int LockFile(int fd, int timeoutMs) {
    constexpr int kPauseMs = 10;
    // A wait shorter than this passes unseen; a longer one keeps the windows painted.
    constexpr int kPumpAfterMs = 100;
    bool pumped = false;
    const auto over = [&pumped](int result) {
        if (pumped)
            if (void (*done)(bool) = lockWaitOver.load()) done(result != 0);
        return result;
    };
    for (int waited = 0;; waited += kPauseMs) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return over(0);
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return over(errno);
        if (waited >= timeoutMs) return over(EWOULDBLOCK);
        ::usleep(kPauseMs * 1000);
        if (waited >= kPumpAfterMs)
            if (void (*pump)() = lockWaitPump.load()) {
                pump();
                pumped = true;
            }
    }
}

bool IsFileAtPath(int fd, std::string_view programPath) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::stat(PathToNative(programPath).c_str(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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
    // The rename at the end would put a file in the place of a pipe or device.
    struct stat st {};
    if (::stat(PathToNative(programPath).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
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

namespace {

// The process id in a temporary file's name "<target>.~<pid>-<unique>.tmp", 0 when
// the name is none.
long TempFileProcess(std::string_view name) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".tmp") return 0;
    for (size_t at = name.find(".~", 1); at != std::string_view::npos;
         at = name.find(".~", at + 1)) {
        size_t i = at + 2;
        long pid = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000)
            pid = pid * 10 + (name[i++] - '0');
        if (i > at + 2 && i + 4 < name.size() && name[i] == '-' && pid > 0) return pid;
    }
    return 0;
}

} // namespace

int RemoveStaleTemps(std::string_view programPath) {
    const std::string native = PathToNative(programPath);
    const size_t slash = native.find_last_of('/');
    return RemoveStaleTempsIn(
        PathFromNative(slash == std::string::npos ? "." : native.substr(0, slash + 1)));
}

int RemoveStaleTempsIn(std::string_view programFolder) {
    std::string folder = PathToNative(programFolder);
    if (folder.empty()) folder = ".";
    if (folder.back() != '/') folder += '/';
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const long pid = TempFileProcess(name);
        if (pid <= 0 || pid == long(::getpid())) continue;
        // A process that runs (or that we may not signal) keeps its file.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        stale.emplace_back(name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : stale) {
        const std::string path = folder + name;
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
