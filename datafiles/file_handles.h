// File access on bare descriptors: opening, exact-count reads and writes with the
// file error codes, deleting and testing files. Every path goes through the
// platform's path boundary.
#pragma once

#include <cstdint>

// Opens the file read-only or read-write; the descriptor (also an invalid one, -1)
// goes to `handle`. Folders cannot be opened ("Zugriff nicht gestattet"). Returns
// the error text, null on success; a failure without a C error gives
// "Pfad/Datei nicht gefunden". A file opened read-write is held under an exclusive
// lock until it is closed (OpenLockedDescriptor); the null and full devices are
// opened write-only for it, as they are never read.
const char* OpenFileHandle(const char* name, bool readWrite, int32_t* handle);

// How long a writer waits for another program that holds the lock of the file.
constexpr int kFileLockWaitMs = 10000;

// OpenDescriptor for a writer that reads what is there before it adds to it: the
// descriptor holds an exclusive lock on the file, so that a second program that
// does the same waits until the first one closed the file. Waits for the lock up to
// kFileLockWaitMs ("gesperrt", kFileLocked, after that); a file that another
// program replaced or removed during the wait is opened again by its name.
int32_t OpenLockedDescriptor(const char* name, int flags, int32_t* code);

// Locks the existing file of that name for the moment its replacement is renamed
// over it, so that no writer of the old file is still adding to it then and no
// second replacement takes the name meanwhile: the lock is on the file that is
// under the name when it is granted. Returns a descriptor to close after the
// rename (0 when no file was there to lock), or -1 with the code of the failure.
int32_t LockFileToReplace(const char* name, int32_t* code);

// Opens with explicit open(2) flags (O_CLOEXEC is added); returns the descriptor
// (never 0, so that an open file is always above 0) or -1 with the file error code
// in `code`. Folders are refused with "Zugriff nicht gestattet".
int32_t OpenDescriptor(const char* name, int flags, int32_t* code);

// Reads exactly n bytes: 0, the code of the C error, or 17225 when the file ended
// first. An invalid handle gives "Ungültiges Datei-Handle".
int32_t ReadHandleCode(int32_t handle, void* buffer, uint32_t n);

// Writes exactly n bytes: 0, the code of the C error (a full disk is 17220), or
// 17220 when fewer bytes could be written.
int32_t WriteHandleCode(int32_t handle, const void* buffer, uint32_t n);

// Deletes the file; true when it was deleted and also when deleting failed for any
// reason but a denied access (a missing file counts as deleted).
bool RemoveFile(const char* name);

// Makes `copy` a second name of the file `name` (a hard link), or where the file
// system has no links a copy of its contents; `copy` must not exist. False when
// neither worked (a partial copy is removed again).
bool KeepCopyOfFile(const char* name, const char* copy);

// Keeps the file `name` as `backup` (KeepCopyOfFile), replacing an earlier
// backup only once the new one is complete; false when it could not be made.
bool KeepBackupOfFile(const char* name, const char* backup);

// True when the file can be opened read-only (folders cannot), or is a device
// that is only written (the null and full devices).
bool FileExists(const char* name);
