// DataFile, the base of every file the program reads or writes record by record:
// one descriptor and virtual positioning, read and write operations that a
// subclass overrides to put the same record code on another medium.
#pragma once

#include "datafiles/file_identity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct stat;

// DataFile::OpenWrite's mode for a file that an append did not find.
inline constexpr int32_t kWriteNewForAppend = 4;

class DataFile {
public:
    DataFile();
    // Closes the descriptor when it is open, without the finish step.
    virtual ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // The virtual operations, in their fixed order.
    virtual bool IsOpen() const;
    // Absolute positioning; the new position, or -1 when it failed (nothing open,
    // a negative position).
    virtual int64_t Seek(int64_t position);
    // Positioning relative to the current position; the new position or -1.
    virtual int64_t SeekRel(int64_t distance);
    // Length of the open file in bytes (-1 when nothing is open); the position is
    // not changed.
    virtual int64_t Length();
    // Writes exactly count bytes: 0, the C error's code, or 17220 for a short write.
    virtual int32_t WriteRawCode(const void* buffer, uint32_t count);
    virtual const char* WriteRaw(const void* buffer, uint32_t count);
    // Reads exactly count bytes: 0, the C error's code, or 17225 for a short read.
    virtual int32_t ReadRawCode(void* buffer, uint32_t count);
    virtual const char* ReadRaw(void* buffer, uint32_t count);
    // True when count is at least the compression limit and compression is on.
    virtual bool ShouldCompress(uint32_t count) const;
    // When open: the finish step (when asked), then the descriptor is closed and
    // the object is without a file. Returns the text of the first failure: the
    // finish step's, then that of completing a replaced file or of close(2). Null
    // when nothing was open.
    virtual const char* Close(bool finish);
    // Completes the file before it is closed; 0 here.
    virtual int32_t Finish();

    // Opens an existing file read-only or read-write (a previous file is closed
    // first, finished when written). Returns the error text, null on success.
    const char* OpenRead(const char* name, bool readWrite);
    // Opens for writing by mode: 0 create a new file only ("Zieldatei existiert
    // schon" when it exists), 1 replace a file or create it, 2 append or create, 3
    // append to an existing file only. Mode 1 writes a temporary file in the same
    // folder that takes the name when it is closed after all writes succeeded (with
    // the old file's permissions); the old file stays untouched until then and
    // after any failed write or abandoned replacement, and no temporary file is left
    // behind. A file without write permission is refused ("Zugriff nicht
    // gestattet"); the null and full devices are written directly (write-only,
    // also by an append: they are never read), a named pipe, socket or other
    // device is refused before it is opened. Appending (2 and 3)
    // holds the file under an exclusive lock from its opening to its close, so
    // that two programs appending to one file take turns. Mode kWriteNewForAppend
    // makes the file an append found missing, under the same lock: when another
    // program made and wrote it in the meantime, the answer is "Zieldatei
    // existiert schon" and the caller appends to it instead.
    const char* OpenWrite(const char* name, int32_t mode);
    // Adopts a descriptor opened elsewhere and positions it at 0; a handle of 0 or
    // below gives "Pfad/Datei nicht gefunden".
    const char* Attach(int32_t handle);
    // The finish step when open and written, then the descriptor is forgotten, not
    // closed: closing it stays with whoever attached it.
    const char* Detach();

    // From here until the file is closed, reads go through a read-ahead buffer
    // and the position is kept here, not in the descriptor: a reader of many small
    // records (a project's) pays no system call for each. Only for a file opened
    // read-only whose descriptor nobody else reads; a write ends it.
    void EnableReadAhead();

    int32_t Handle() const { return handle; }
    bool Written() const { return written != 0; }
    // A writer that gives up half-way: a pending replacement is discarded at the
    // close, so the file keeps its old contents.
    void AbandonReplacement() {
        if (!replaceTemp.empty() && writeError == 0) writeError = kAbandoned;
    }

    // A replacement (OpenWrite mode 1) that must not silently undo another
    // program's save of the same file: when, at the close, the file under the
    // name is no longer the one that was there at the opening (another save
    // renamed its file over it, or someone wrote into it), `confirm` is asked
    // before the rename, without the file's lock held. False keeps that file and
    // discards the new one, and the close answers kFileReplaceDeclined. With a
    // `backup` name, the file that the rename then replaces is kept under it.
    void GuardReplacement(std::string backup, std::function<bool()> confirm);

protected:
    // Remembers the first failed write so that a replaced file keeps its old
    // contents and its close reports the failure.
    void NoteWriteResult(int32_t code) {
        if (code != 0 && writeError == 0) writeError = code;
    }
    // Closes the descriptor and completes or discards a pending replacement; the
    // code of the first failure, 0 when none.
    int32_t CloseHandle();
    int32_t handle = 0;
    uint8_t written = 0;

private:
    // Opening for OpenWrite: the named file itself with the open(2) flags, or a
    // temporary replacement of it (old: the replaced file's status, null when it
    // does not exist yet).
    const char* OpenCreated(const char* name, int flags);
    const char* OpenReplacement(const char* name, const struct stat* old);

    // A replaced file: the descriptor writes `replaceTemp`, which is renamed over
    // `replaceTarget` when the file is closed without a failed write.
    struct ReadAhead;
    std::unique_ptr<ReadAhead> ahead;
    // Ends the read-ahead, the descriptor placed where the reads had come.
    void EndReadAhead();

    // The lock of the file under the target's name (LockFileToReplace) once the
    // guard's question, when there was one, allowed the rename.
    int32_t LockGuardedTarget(int32_t* code);

    std::string replaceTarget;
    std::string replaceTemp;
    FileIdentity replaceFound;
    std::string guardBackup;
    std::function<bool()> guardConfirm;
    // The first failure of a write (or kAbandoned), 0 when none.
    int32_t writeError = 0;
    static constexpr int32_t kAbandoned = -1;
};
