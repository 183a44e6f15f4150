// DataFile: opening, closing and the base forms of the virtual operations on a
// POSIX descriptor.
#include "datafiles/data_file.h"

#include "datafiles/compression_settings.h"
#include "datafiles/file_errors.h"
#include "datafiles/file_handles.h"
#include "platform/files/native_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

static_assert(std::endian::native == std::endian::little, "files hold little-endian values");

// The read-ahead of a read-only file: the bytes from `start` and the position of
// the next read.
struct DataFile::ReadAhead {
    // Small: what follows a record header is often a large array that goes to
    // its place directly, and whatever the buffer took of it is copied twice.
    static constexpr uint32_t kSize = 8 * 1024;
    std::unique_ptr<char[]> bytes{new char[kSize]};
    int64_t start = 0;
    uint32_t fill = 0;
    int64_t position = 0;

    // pread until `count` bytes came or the file ended; the bytes read, -1 with
    // errno on failure.
    static int64_t ReadAt(int fd, char* to, uint32_t count, int64_t at) {
        int64_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(fd, to + done, count - uint32_t(done), off_t(at + done));
            if (got < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            if (got == 0) break;
            done += got;
        }
        return done;
    }

    int32_t Read(int fd, void* buffer, uint32_t count) {
        auto* out = static_cast<char*>(buffer);
        uint32_t left = count;
        const auto take = [&] {
            if (position < start || position >= start + fill) return;
            const uint32_t n = std::min<uint32_t>(left, uint32_t(start + fill - position));
            std::memcpy(out, bytes.get() + (position - start), n);
            position += n;
            out += n;
            left -= n;
        };
        take();
        if (left == 0) return kFileOk;
        if (left >= kSize / 2) {
            // Large reads (array data) go straight to their place.
            const int64_t got = ReadAt(fd, out, left, position);
            if (got < 0) return FileErrorFromErrno(errno, kFileUnexpectedEnd);
            position += got;
            return uint32_t(got) == left ? kFileOk : kFileUnexpectedEnd;
        }
        const int64_t got = ReadAt(fd, bytes.get(), kSize, position);
        if (got < 0) return FileErrorFromErrno(errno, kFileUnexpectedEnd);
        start = position;
        fill = uint32_t(got);
        take();
        return left == 0 ? kFileOk : kFileUnexpectedEnd;
    }
};

DataFile::DataFile() = default;

DataFile::~DataFile() {
    CloseHandle();
}

void DataFile::EnableReadAhead() {
    if (!IsOpen() || ahead) return;
    const off_t at = ::lseek(handle, 0, SEEK_CUR);
    if (at < 0) return;
    ahead = std::make_unique<ReadAhead>();
    ahead->position = at;
}

void DataFile::EndReadAhead() {
    if (!ahead) return;
    if (handle > 0) ::lseek(handle, off_t(ahead->position), SEEK_SET);
    ahead.reset();
}

bool DataFile::IsOpen() const {
    return handle > 0;
}

int64_t DataFile::Seek(int64_t position) {
    if (!IsOpen() || position < 0) return -1;
    if (ahead) return ahead->position = position;
    return static_cast<int64_t>(::lseek(handle, static_cast<off_t>(position), SEEK_SET));
}

int64_t DataFile::SeekRel(int64_t distance) {
    if (!IsOpen()) return -1;
    if (ahead) {
        if (ahead->position + distance < 0) return -1;
        return ahead->position += distance;
    }
    return static_cast<int64_t>(::lseek(handle, static_cast<off_t>(distance), SEEK_CUR));
}

int64_t DataFile::Length() {
    if (!IsOpen()) return -1;
    struct stat st {};
    if (::fstat(handle, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int32_t DataFile::WriteRawCode(const void* buffer, uint32_t count) {
    EndReadAhead();
    const int32_t code = WriteHandleCode(handle, buffer, count);
    NoteWriteResult(code);
    return code;
}

const char* DataFile::WriteRaw(const void* buffer, uint32_t count) {
    return FileErrorText(WriteRawCode(buffer, count));
}

int32_t DataFile::ReadRawCode(void* buffer, uint32_t count) {
    if (ahead && handle > 0) return ahead->Read(handle, buffer, count);
    return ReadHandleCode(handle, buffer, count);
}

const char* DataFile::ReadRaw(void* buffer, uint32_t count) {
    return FileErrorText(ReadRawCode(buffer, count));
}

bool DataFile::ShouldCompress(uint32_t count) const {
    return count >= CompressionLimit() && CompressionLevel() != 0;
}

int32_t DataFile::Finish() {
    return 0;
}

const char* DataFile::Close(bool finish) {
    if (!IsOpen()) return nullptr;
    int32_t code = 0;
    if (finish) {
        code = Finish();
        NoteWriteResult(code);
    }
    const int32_t closeCode = CloseHandle();
    return FileErrorText(code != 0 ? code : closeCode);
}

int32_t DataFile::CloseHandle() {
    ahead.reset();
    const bool replacing = !replaceTemp.empty();
    // A replacement that lost a write is discarded, and its close says why: the
    // file was not saved.
    int32_t code = replacing && writeError > 0 ? writeError : 0;
    if (handle > 0) {
        // The new contents must be on the medium before they take the old ones' place.
        if (replacing && writeError == 0 && ::fsync(handle) != 0)
            code = FileErrorFromErrno(errno, kFileDiskFull);
        if (::close(handle) != 0 && code == 0) code = FileErrorFromErrno(errno, kFileDiskFull);
    }
    handle = 0;
    if (replacing) {
        // A program that still appends to the old file finishes first; one that
        // waits for it finds the new file under the name.
        const int32_t guard = writeError != 0 || code != 0 ? 0 : LockGuardedTarget(&code);
        if (writeError != 0 || code != 0) {
            win::RemoveFile(replaceTemp);
        } else if (win::RenameFile(replaceTemp, replaceTarget) != 0) {
            code = FileErrorFromErrno(errno, kFileAccessDenied);
            win::RemoveFile(replaceTemp);
        }
        if (guard > 0) ::close(guard);
    }
    replaceTemp.clear();
    replaceTarget.clear();
    guardBackup.clear();
    guardConfirm = nullptr;
    writeError = 0;
    return code;
}

void DataFile::GuardReplacement(std::string backup, std::function<bool()> confirm) {
    if (replaceTemp.empty()) return;
    guardBackup = std::move(backup);
    guardConfirm = std::move(confirm);
}

int32_t DataFile::LockGuardedTarget(int32_t* code) {
    FileIdentity allowed = replaceFound;
    for (;;) {
        const int32_t lock = LockFileToReplace(replaceTarget.c_str(), code);
        if (*code != kFileOk || !guardConfirm) return lock;
        const FileIdentity now = IdentityOf(replaceTarget);
        if (now == allowed) {
            // The backup made before the writing holds the file found then; one
            // that came since is kept in its place.
            if (!guardBackup.empty() && now.exists && !(now == replaceFound))
                KeepBackupOfFile(replaceTarget.c_str(), guardBackup.c_str());
            return lock;
        }
        // The question waits without the lock, so that the other program is not
        // held up meanwhile; the file is looked at again under the lock after it.
        if (lock > 0) ::close(lock);
        if (!guardConfirm()) {
            *code = kFileReplaceDeclined;
            return 0;
        }
        allowed = now;
    }
}

const char* DataFile::OpenRead(const char* name, bool readWrite) {
    Close(written != 0);
    written = 0;
    int32_t fd = -1;
    const char* error = OpenFileHandle(name, readWrite, &fd);
    if (error) return error;
    handle = fd;
    return nullptr;
}

namespace {

// A name for the replacement file beside `target`, unique within this process run;
// the process id in it lets a later save remove the file of a killed one.
std::string TemporaryNameFor(const std::string& target, int attempt) {
    // Atomic: saves running on several threads still get names of their own.
    static std::atomic<unsigned> counter{0};
    char suffix[48];
    std::snprintf(suffix, sizeof(suffix), "%d-%u-%d.tmp", static_cast<int>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed) + 1, attempt);
    return win::TempPrefixFor(target) + suffix;
}

} // namespace

const char* DataFile::OpenWrite(const char* name, int32_t mode) {
    Close(written != 0);
    written = 0;
    if (!name || !*name) return FileErrorText(kFileNotFound);
    const std::string native = win::PathToNative(name);
    struct stat st {};
    const bool exists = ::stat(native.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return FileErrorText(kFileAccessDenied);
    switch (mode) {
    case 0:
        if (exists) return FileErrorText(kFileTargetExists);
        // Must not take over a file that appeared in the meantime.
        return OpenCreated(name, O_CREAT | O_EXCL | O_RDWR);
    case 1:
        // A device that may be opened (the null and full ones) is written as it
        // is; renaming over it would replace it. Pipes and the like are refused
        // by the open.
        if (exists && !S_ISREG(st.st_mode)) return OpenCreated(name, O_WRONLY);
        // A file its owner protected is refused, as a truncating open would be.
        if (exists && ::access(native.c_str(), W_OK) != 0)
            return FileErrorText(FileErrorFromErrno(errno, kFileAccessDenied));
        return OpenReplacement(name, exists ? &st : nullptr);
    case 2:
    case 3: {
        if (!exists && mode == 3) return FileErrorText(kFileNotFound);
        // A device that may be written (null, full) has nothing to read or lock:
        // it is only written, as a replacement of it is.
        if (exists && !S_ISREG(st.st_mode)) return OpenCreated(name, O_WRONLY);
        // Under the lock also when the file is made here: a second program that
        // makes it at the same moment waits and then appends.
        int32_t code = kFileOk;
        const int32_t fd = OpenLockedDescriptor(name, O_RDWR | (mode == 2 ? O_CREAT : 0), &code);
        if (fd < 0) return FileErrorText(code);
        handle = fd;
        if (::lseek(handle, 0, SEEK_END) < 0) {
            code = FileErrorFromErrno(errno, kFileBadHandle);
            Close(false);
            return FileErrorText(code);
        }
        return nullptr;
    }
    case kWriteNewForAppend: {
        if (exists && !S_ISREG(st.st_mode)) return OpenCreated(name, O_WRONLY);
        // Nobody uses an exclusive create here: whichever program takes the lock
        // first writes the file, and one that finds it written appends to it.
        int32_t code = kFileOk;
        const int32_t fd = OpenLockedDescriptor(name, O_RDWR | O_CREAT, &code);
        if (fd < 0) return FileErrorText(code);
        struct stat now {};
        if (::fstat(fd, &now) != 0 || now.st_size > 0) {
            ::close(fd);
            return FileErrorText(kFileTargetExists);
        }
        handle = fd;
        written = 0;
        return nullptr;
    }
    default:
        // Never truncating: an unknown mode writes into the file from its start.
        return OpenCreated(name, O_CREAT | O_RDWR);
    }
}

const char* DataFile::OpenCreated(const char* name, int flags) {
    int32_t code = kFileOk;
    const int32_t fd = OpenDescriptor(name, flags, &code);
    if (fd <= 0) return FileErrorText(code);
    handle = fd;
    written = 0;
    return nullptr;
}

const char* DataFile::OpenReplacement(const char* name, const struct stat* old) {
    // The new contents go to a temporary file beside the target, so that the
    // rename at the close stays within one file system and the old file keeps
    // its contents until the new one is complete. What a killed save of the same
    // file left behind goes first.
    win::RemoveStaleTemps(name);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = TemporaryNameFor(name, attempt);
        int32_t code = kFileOk;
        const int32_t fd = OpenDescriptor(temp.c_str(), O_CREAT | O_EXCL | O_RDWR, &code);
        if (fd > 0) {
            // The replacement keeps the permissions of the file it replaces.
            if (old) (void)::fchmod(fd, old->st_mode & 0777);
            handle = fd;
            written = 0;
            replaceTarget = name;
            replaceTemp = std::move(temp);
            replaceFound = IdentityOf(replaceTarget);
            writeError = 0;
            return nullptr;
        }
        if (code != kFileTargetExists) return FileErrorText(code);
    }
    return FileErrorText(kFileTargetExists);
}

const char* DataFile::Attach(int32_t newHandle) {
    Close(written != 0);
    written = 0;
    if (newHandle <= 0) return FileErrorText(kFileNotFound);
    handle = newHandle;
    Seek(0);
    return nullptr;
}

const char* DataFile::Detach() {
    EndReadAhead();
    int32_t code = 0;
    if (IsOpen() && written) {
        code = Finish();
        NoteWriteResult(code);
    }
    // A replacement takes the old file's place now; the caller writes on through
    // the same descriptor.
    if (!replaceTemp.empty()) {
        if (writeError == 0 && win::RenameFile(replaceTemp, replaceTarget) != 0 && code == 0)
            code = FileErrorFromErrno(errno, kFileAccessDenied);
        if (writeError != 0) win::RemoveFile(replaceTemp);
    }
    replaceTemp.clear();
    replaceTarget.clear();
    writeError = 0;
    handle = 0;
    return FileErrorText(code);
}
