// Exact-count reads and writes on POSIX descriptors, with the file error codes.
#include "datafiles/file_handles.h"

#include "datafiles/file_errors.h"
#include "platform/files/native_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

int32_t OpenDescriptor(const char* name, int flags, int32_t* code) {
    *code = kFileOk;
    if (!name || !*name) {
        *code = kFileNotFound;
        return -1;
    }
    int fd = win::OpenFile(name, flags, 0666);
    if (fd < 0) {
        *code = FileErrorFromErrno(errno, kFileNotFound);
        return -1;
    }
    // A handle of 0 means "no file" to the data-file classes; should the process run
    // with its standard input closed, move the file off descriptor 0.
    if (fd == 0) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        const int err = errno;
        ::close(fd);
        if (moved < 0) {
            *code = FileErrorFromErrno(err, kFileTooManyOpen);
            return -1;
        }
        fd = moved;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        *code = kFileAccessDenied;
        return -1;
    }
    return fd;
}

namespace {

// A device that is only ever written (null, full): there to write, never read.
bool IsWriteOnlyDevice(const char* name) {
    struct stat st {};
    return name && ::stat(win::PathToNative(name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           win::CheckFileKind(name, true) == 0;
}

} // namespace

const char* OpenFileHandle(const char* name, bool readWrite, int32_t* handle) {
    int32_t code = kFileOk;
    if (readWrite && IsWriteOnlyDevice(name))
        *handle = OpenDescriptor(name, O_WRONLY, &code);
    else
        *handle = readWrite ? OpenLockedDescriptor(name, O_RDWR, &code)
                            : OpenDescriptor(name, O_RDONLY, &code);
    return FileErrorText(code);
}

namespace {

// The lock on an open descriptor within what is left of the wait; 0 or the code.
int32_t LockWithin(int32_t fd, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int err = win::LockFile(fd, int(std::max<int64_t>(0, left.count())));
    return err == 0 ? kFileOk : FileErrorFromErrno(err, kFileLocked);
}

} // namespace

int32_t OpenLockedDescriptor(const char* name, int flags, int32_t* code) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kFileLockWaitMs);
    for (;;) {
        const int32_t fd = OpenDescriptor(name, flags, code);
        if (fd < 0) return fd;
        *code = LockWithin(fd, deadline);
        if (*code == kFileOk && win::IsFileAtPath(fd, name)) return fd;
        ::close(fd);
        if (*code != kFileOk) return -1;
        // The name took another file while we waited: that one is locked now.
        if (std::chrono::steady_clock::now() >= deadline) {
            *code = kFileLocked;
            return -1;
        }
    }
}

int32_t LockFileToReplace(const char* name, int32_t* code) {
    // The file that is under the name once the lock is there: a second program
    // that replaced it during the wait has its file locked in turn.
    const int32_t fd = OpenLockedDescriptor(name, O_RDONLY, code);
    if (fd >= 0) return fd;
    // Nothing to wait for where no file is, or none that can be opened to lock.
    if (*code == kFileLocked) return -1;
    *code = kFileOk;
    return 0;
}

int32_t ReadHandleCode(int32_t handle, void* buffer, uint32_t n) {
    if (handle <= 0) return kFileBadHandle;
    auto* at = static_cast<char*>(buffer);
    uint32_t left = n;
    while (left > 0) {
        const ssize_t got = ::read(handle, at, left);
        if (got < 0) {
            if (errno == EINTR) continue;
            return FileErrorFromErrno(errno, kFileUnexpectedEnd);
        }
        if (got == 0) return kFileUnexpectedEnd;
        at += got;
        left -= static_cast<uint32_t>(got);
    }
    return kFileOk;
}

int32_t WriteHandleCode(int32_t handle, const void* buffer, uint32_t n) {
    if (handle <= 0) return kFileBadHandle;
    const auto* at = static_cast<const char*>(buffer);
    uint32_t left = n;
    while (left > 0) {
        const ssize_t put = ::write(handle, at, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            return FileErrorFromErrno(errno, kFileDiskFull);
        }
        if (put == 0) return kFileDiskFull;
        at += put;
        left -= static_cast<uint32_t>(put);
    }
    return kFileOk;
}

bool RemoveFile(const char* name) {
    if (!name) return false;
    if (win::RemoveFile(name) == 0) return true;
    return FileErrorFromErrno(errno, kFileNotFound) != kFileAccessDenied;
}

bool KeepCopyOfFile(const char* name, const char* copy) {
    if (!name || !copy) return false;
    if (::link(win::PathToNative(name).c_str(), win::PathToNative(copy).c_str()) == 0) return true;
    int32_t code = kFileOk;
    const int32_t from = OpenDescriptor(name, O_RDONLY, &code);
    if (from < 0) return false;
    const int32_t to = OpenDescriptor(copy, O_CREAT | O_EXCL | O_WRONLY, &code);
    if (to < 0) {
        ::close(from);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (WriteHandleCode(to, buffer, static_cast<uint32_t>(got)) != kFileOk) {
            ok = false;
            break;
        }
    }
    ::close(from);
    if (::close(to) != 0) ok = false;
    if (!ok) win::RemoveFile(copy);
    return ok;
}

bool KeepBackupOfFile(const char* name, const char* backup) {
    if (!name || !backup) return false;
    // Made under a name of its own and then renamed, so that a backup that cannot
    // be made leaves the previous one in place.
    const std::string fresh = std::string(backup) + ".~new";
    RemoveFile(fresh.c_str());
    const bool kept = KeepCopyOfFile(name, fresh.c_str()) && win::RenameFile(fresh, backup) == 0;
    // A backup that already was a name of the old file leaves the fresh name in
    // place after the rename: it goes in any case.
    RemoveFile(fresh.c_str());
    return kept;
}

bool FileExists(const char* name) {
    int32_t code = kFileOk;
    const int32_t fd = OpenDescriptor(name, O_RDONLY, &code);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return IsWriteOnlyDevice(name);
}
