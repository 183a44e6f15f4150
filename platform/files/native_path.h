// The path boundary: program paths (Windows-1252, "\" or "/" separators) become the
// file system's UTF-8 bytes here, and every open, stat, rename, remove and directory
// scan of the program goes through these functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// Program path to the bytes the file system expects: Windows-1252 to UTF-8, and "\"
// to "/" (paths written by the Windows program use "\").
std::string PathToNative(std::string_view programPath);

// A file-system path (UTF-8) to program text; characters outside Windows-1252
// become '?', so such a name cannot be opened again through the program path.
std::string PathFromNative(std::string_view nativePath);

// Whether a program path names its file without reference to a current folder:
// a path from the root ("/", or "\" in a path written by the Windows program) or a
// Windows drive path ("C:\..." or "C:/...") as older files hold them. Anything
// else, also a name holding ':', '|' or "//" further on, is relative here.
bool IsAbsolutePath(std::string_view programPath);
// A Windows drive path: a letter, ':' and a separator.
bool IsDrivePath(std::string_view programPath);
// The program path made absolute: a relative one against the working folder, then
// "." and ".." parts and doubled separators resolved by the text alone. A Windows
// drive path stays as it is: nothing on this system resolves it.
std::string FullPath(std::string_view programPath);

// open(2) on a program path; returns the descriptor or -1 with errno set. Only
// what CheckFileKind lets pass is opened (write-only for an O_WRONLY open):
// anything else (a named pipe, which would block the open until another program
// opens its other end, a socket, a device) fails with ENXIO without being opened.
int OpenFile(std::string_view programPath, int flags, int mode = 0644);

// Whether the program may open what the path names as a file: 0 for a regular
// file, a folder (its callers refuse it with their own words) or a name that does
// not exist yet; ENXIO for a named pipe, a socket, a block device or a character
// device. The exceptions, for a file that is only written (`writeOnly`), are the
// character devices that take anything and never block (the null, zero and full
// devices); read, they never end or hold nothing, and are refused. The capture
// and port devices are opened by their own code, never through this one.
int CheckFileKind(std::string_view programPath, bool writeOnly = false);

// Takes an exclusive advisory lock on the open file, so that two programs
// writing one file take turns: tries again until `timeoutMs` have passed. 0, or
// EWOULDBLOCK when another holder kept it so long (or the errno of a failure).
// The lock ends with the last close of the descriptor.
int LockFile(int fd, int timeoutMs);
// What a wait for a lock does between its tries once it has waited a moment: the
// windowed program lets its windows repaint (the wait runs on the thread that
// paints them). `over` follows once when such a wait ends, told whether it gave
// up. Null does nothing; the functions decide on which threads they act.
void SetLockWaitPump(void (*pump)(), void (*over)(bool gaveUp));
// Whether the open descriptor is still the file that the path names (it may have
// been replaced or removed since it was opened).
bool IsFileAtPath(int fd, std::string_view programPath);

struct FileStat {
    bool exists = false;
    bool isDirectory = false;
    int64_t size = 0;
    int64_t modifiedSeconds = 0; // seconds since 1970-01-01 UTC
    bool readOnly = false;       // no write permission for anyone: the read-only attribute
};

// stat(2) on a program path; `exists` is false when the path cannot be stat'ed.
FileStat StatFile(std::string_view programPath);

// rename(2) and unlink(2) on program paths; 0 on success, else -1 with errno set.
int RenameFile(std::string_view fromPath, std::string_view toPath);
int RemoveFile(std::string_view programPath);

// Saves that never lose the old file: a temporary file in the target's folder,
// with the permissions a new file gets (not the private ones of mkstemp). Returns
// its descriptor, or -1; `tempNative` receives its file-system path. Its name is
// TempPrefixFor(target) with the process id, "-", a unique part and ".tmp". A
// target that exists but is no regular file is refused (errno EISDIR for a folder,
// ENXIO for a pipe, socket or device).
int CreateTempBeside(std::string_view programPath, std::string& tempNative);
// The start of the names of a target's temporary files: the target's path and ".~".
std::string TempPrefixFor(std::string_view programPath);
// Removes the temporary files that saves into the target's folder left behind
// when their process was killed (RemoveStaleTempsIn of that folder): a killed
// save of one name leaves nothing that a later save of another name beside it
// keeps. The number of files removed.
int RemoveStaleTemps(std::string_view programPath);
// Removes the files of the folder named as TempPrefixFor(a target) with a process
// id, "-", anything and ".tmp", whose process no longer runs. Files of this process
// and of running processes stay, and only regular files go.
int RemoveStaleTempsIn(std::string_view programFolder);
// Renames the finished temporary file over the target when `ok`; otherwise, or
// when the rename fails, removes it. The descriptor must be closed already.
bool FinishTempBeside(const std::string& tempNative, std::string_view programPath, bool ok);

// The names (not paths) of the entries of a folder, "." and ".." left out, in
// program text; empty when the folder cannot be read.
std::vector<std::string> ListDirectory(std::string_view programPath);

} // namespace win
