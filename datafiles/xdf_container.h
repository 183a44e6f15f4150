// xdfile, the XDF container (a 1024-byte header holding a directory of typed
// records, the records appended behind it), built on the DataFile operations, and
// XtdDataFile, the container on disk.
#pragma once

#include "datafiles/data_file.h"
#include "datafiles/xdf_layout.h"
#include "datafiles/xdf_object_list.h"

#include <cstdint>
#include <vector>

class xdfile : public DataFile {
public:
    xdfile();
    // Closes with the finish step when records were added.
    ~xdfile() override;

    // The finish step: writes the header and the directory's extension blocks.
    int32_t Finish() override;
    // Writes length words and record headers whose result the writer does not
    // check: the number of bytes written, or -1. A failure is kept and reported by
    // the next checked write (WriteChecked) and by the finish step, so a broken
    // medium is never reported as success.
    virtual int64_t WriteUnchecked(const void* buffer, uint32_t count);

    // Creating, opening, closing; results are error texts, null on success.
    // Creates a new file (an existing one gives "Zieldatei existiert schon") with an
    // empty header in memory; nothing reaches the file before the first record, so
    // a container closed without records stays an empty file.
    const char* CreateFile(const char* name, uint32_t kind, const char* description);
    // Opens an existing container and reads its header and directory; on an error
    // the file is closed again.
    const char* OpenFile(const char* name, bool readWrite);
    // The same on a descriptor opened by the caller; on an error the descriptor is
    // positioned back at 0 and given back, not closed.
    const char* OpenHandle(int32_t handle, bool readWrite);
    // An empty header and directory in memory (magic, kind, 8, 1024, end of data
    // 1024, the description cut to 79 characters, 113 empty entries).
    void SetupHeader(uint32_t kind, const char* description);
    // Reads header and directory from position 0; an error code, 0 on success.
    int32_t ReadDirectory();
    // Writes the directory's extension blocks and the header; an error code.
    int32_t WriteDirectory();

    void SetFileKind(uint32_t kind) { head.kind = kind; }
    uint32_t GetFileKind() const { return head.kind; }
    // The 80-character description field; callers may change it before closing.
    char* GetDescription() { return head.description; }
    const XdfHeaderFields& Header() const { return head; }

    // Allocating a record. Reserves the next directory entry for a record about
    // to be written at the end of data, positions the file there and stores the
    // entry's index in `entry`. The caller writes the record, then completes the
    // entry with CompleteEntry (or SetEntryType and AddToDataEnd).
    const char* NewEntry(uint32_t* entry, uint16_t id);
    // Sets the entry's type and advances the end of data by the record's size.
    const char* CompleteEntry(uint32_t entry, uint16_t type, uint64_t size);
    void SetEntryType(uint32_t entry, uint16_t type);
    // Advances the end of data; "Überlauf des Dateikopfes" when the container
    // would grow beyond the 4 GiB its offsets can address.
    const char* AddToDataEnd(uint64_t n);
    uint32_t DataEnd() const { return head.dataEnd; }
    // A checked write for record writers: the kept failure of an earlier unchecked
    // write, else WriteRawCode.
    int32_t WriteChecked(const void* buffer, uint32_t count);
    // After a failed record write: closes the container without the finish step,
    // so that the file keeps its previous directory.
    void AbortWrite();

    // Navigation. n is an ordinal among the entries of one type (0 = the first);
    // n = -1 means the current entry; type 0 accepts any type.
    const char* SeekEntry(int32_t n, uint16_t type);
    int32_t FindEntryIndex(int32_t n, uint16_t type);
    uint16_t FindEntryId(int32_t n, uint16_t type);
    int32_t FindEntryFrom(uint16_t type, int32_t index) const;
    int32_t GetTypeOrdinal(int32_t index, uint16_t type) const;
    void NextEntry();
    uint16_t GetCurrentId() const;
    uint16_t GetEntryType(int64_t index) const;
    int32_t CountEntries(uint16_t type) const;
    int32_t CountDataSets(int32_t kind) const;
    // The ordinal among all data-set records of the n-th one whose id is kind; n
    // itself for n = -1 or kind <= 0; the number of data-set records (an ordinal
    // that does not exist) when there is no such record.
    int32_t DataSetOrdinal(int32_t n, int32_t kind) const;
    uint32_t FirstFreeFrom(uint32_t index) const;

    // The record catalogue.
    static const char* RecordTypeName(int32_t type);
    // The number of sub-records of the current entry and a short description in
    // `text` (80 characters, may be null); 0 and an empty text when the record
    // cannot be read or its tag does not match.
    int32_t DescribeEntry(char* text);
    // Moves `current` past a record and all its sub-records (with stopAtEnd, onto
    // the object's last record).
    const char* SkipObject(int32_t n, uint16_t type, bool stopAtEnd);
    // Positions at the record and reads its leading uint32 length.
    const char* ReadBlobLength(int32_t n, uint16_t type, uint32_t* length);
    // Reads an unsigned little-endian value of 0 to 4 bytes (3: top byte 0); a
    // wider value skips all but its last four bytes.
    const char* ReadUInt(uint32_t* value, uint32_t width);

    // Text records (type 1 with a uint16 length, other types with a uint32 length;
    // the data padded to an even length). The writer closes the container at once
    // on a write error.
    const char* WriteSizedRecord(const void* data, uint64_t length, uint16_t id, uint16_t type);
    // The text with its terminating 0; a null text is the empty text.
    const char* WriteText(const char* text, uint16_t id, uint16_t type = kXdfText);
    // Text record n into a fixed buffer: at most size - 1 bytes, always terminated.
    const char* ReadStringInto(int32_t n, char* buffer, uint32_t size, uint16_t type = kXdfText);

    // The directory.
    uint32_t Current() const { return current; }
    void SetCurrent(uint32_t index) { current = index; }
    uint32_t FirstFree() const { return firstFree; }
    uint32_t LastIndex() const { return lastIndex; }
    // The entry at index, null beyond lastIndex.
    const XdfEntry* Entry(int64_t index) const;
    XdfObjectList& Objects() { return objects; }

protected:
    // Adds n zeroed entries to the in-memory directory, fewer (or none) when the
    // directory would reach 4 GiB or memory runs out; returns the number added.
    uint32_t GrowDirectory(uint32_t n);
    // The directory index of record n of the type, or an error code.
    int32_t LocateEntry(int32_t n, uint16_t type, uint32_t* index);
    // Clears the state of a previous container before a create or an open.
    void ResetState();

    XdfHeaderFields head{};
    std::vector<XdfEntry> directory;
    uint32_t current = 0;
    uint32_t firstFree = 0;
    uint32_t lastIndex = kXdfLastHeaderIndex;
    XdfObjectList objects;
    // The first failure of an unchecked write since the container was opened.
    int32_t uncheckedError = 0;
};

// The container on disk.
class XtdDataFile : public xdfile {
public:
    XtdDataFile() = default;
    ~XtdDataFile() override;
};
