// xdfile, the XDF container (a 1024-byte header holding a directory of typed
// records, the records appended behind it), built on the DataFile operations, and
// XtdDataFile, the container on disk.
#pragma once

#include "datafiles/data_file.h"
#include "datafiles/xdf_layout.h"
#include "datafiles/xdf_object_list.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class Arry;
class ArryShape;
class BlockChain;
class d2DSet;
class NewStr;

// One piece of a gathered write: `size` bytes at `data`.
struct XdfPiece {
    const void* data;
    uint32_t size;
};

class xdfile : public DataFile {
public:
    xdfile();
    // Closes with the finish step when records were added.
    ~xdfile() override;

    // The finish step: writes the header and the directory's extension blocks.
    // A container opened for adding records is cut back to its length at the
    // open when the step fails, or when it is closed without the step.
    int32_t Finish() override;
    const char* Close(bool finish) override;
    // Writes length words and record headers whose result the writer does not
    // check: the number of bytes written, or -1. A failure is kept and reported by
    // the next checked write (WriteChecked) and by the finish step, so a broken
    // medium is never reported as success.
    virtual int64_t WriteUnchecked(const void* buffer, uint32_t count);

    // Creating, opening, closing; results are error texts, null on success.
    // Creates a new file (an existing one gives "Zieldatei existiert schon") with an
    // empty header in memory; nothing reaches the file before the first record, so
    // a container closed without records stays an empty file. `writeMode` is
    // DataFile::OpenWrite's: with 1 an existing file is replaced at the close,
    // through a temporary file, so a failed record write or finish step leaves the
    // old file as it was; kWriteNewForAppend makes a file an append did not find.
    const char* CreateFile(const char* name, uint32_t kind, const char* description,
                           int32_t writeMode = 0);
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
    // Checked writes of the pieces one after the other, here one by one; the
    // disk container hands them to the system in one call.
    virtual int32_t WritePieces(const XdfPiece* pieces, int32_t count);
    // After a failed record write: closes the container without the finish step,
    // so that the file keeps its previous directory; a replacement is discarded
    // and the replaced file keeps its old contents.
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

    // Text records (type 1 with a uint16 length, other types with a uint32 length;
    // the data padded to an even length). The writer closes the container at once
    // on a write error.
    const char* WriteSizedRecord(const void* data, uint64_t length, uint16_t id, uint16_t type);
    // The text with its terminating 0; a null text is the empty text.
    const char* WriteText(const char* text, uint16_t id, uint16_t type = kXdfText);
    // Text record n into a fixed buffer: at most size - 1 bytes, always terminated.
    const char* ReadStringInto(int32_t n, char* buffer, uint32_t size, uint16_t type = kXdfText);
    // A file name as a text record with id 33056 (flag false) or 33057 (flag true).
    const char* WriteFileName(const char* name, bool flag);
    // A string list (the data pointer of a NewStr list) as a type-31 record: the
    // texts first, then the first element's link word; null is the empty list.
    const char* WriteStringList(const char* list, uint16_t id);
    const char* WriteStringList(const NewStr& list, uint16_t id);
    // Text record n into `text`; on an error the text is emptied.
    const char* ReadString(int32_t n, NewStr& text);
    // Record n of the type (type 1: uint16 length, other types: uint32) into
    // `text`. A type-31 record becomes a string list again when its stored links
    // lie wholly inside the record; otherwise only its first text is kept.
    const char* ReadStringRecord(int32_t n, NewStr& text, uint16_t type);
    const char* ReadStringList(int32_t n, NewStr& list);
    // Text record n whose entry id marks a file name; `flag` = (id is 33057).
    const char* ReadFileName(int32_t n, NewStr& name, bool* flag);

    // A record of fixed size: the bytes as they are, no length word. On an error
    // the write is abandoned (AbortWrite).
    const char* WriteFixedRecord(uint16_t type, const void* data, uint32_t size, uint16_t id);

    // Blocks: a uint32 length, the bytes, no padding.
    const char* WriteBlob(uint16_t type, const void* data, uint64_t length, uint16_t id);
    // Block record n into `chain`, which is emptied and receives one block of the
    // record's length; the entry id into *id when asked.
    const char* ReadBlob(int32_t n, uint16_t type, BlockChain& chain, uint16_t* id);
    // Block record n into a fixed structure of `size` bytes; a stored length other
    // than size gives 17237 and leaves the structure unchanged.
    const char* ReadFixedBlob(int32_t n, uint16_t type, void* buffer, uint32_t size, uint16_t* id);
    // Record n into a buffer of `size` bytes. width 0: size bytes. Otherwise the
    // record starts with a length word counting itself (2 bytes for width 1, else
    // 4): the word, then the rest of the record up to the buffer's size; a longer
    // record's rest is skipped, a shorter one leaves the buffer's tail unchanged.
    const char* ReadSizedBlock(int32_t n, uint16_t type, void* buffer, uint32_t size,
                               int32_t width);

    // Arrays (type 13). flags bit 0 = compact form (the view's elements only),
    // bit 1 = shape only. The full form stores the whole data block, deflated from
    // the compression limit on; a block shared by several arrays is stored once
    // per container and later arrays refer to its record.
    const char* WriteArray(const Arry& array, int32_t flags, uint16_t id);
    // Array record n (-1 = the current entry) into a new array (*array, owned by
    // the caller; null on an error). allowNoData = 1 accepts a record without data
    // (the array gets its shape and no block). wantedType -1 keeps the stored type
    // (float is read as double), otherwise the data are converted to it.
    const char* ReadArray(int32_t n, Arry** array, int32_t allowNoData, int32_t wantedType);
    // Only the dimension list: the sizes (compact) or extents (full form), and the
    // stored element type with float reported as double.
    const char* ReadArrayShape(int32_t n, ArryShape& shape, int32_t* type);

    // Data sets (type 14). Appends the data-set record (entry id = kind: 1 to 3
    // arrays, or 30000 for three) and then its arrays with WriteArray (flags, id);
    // a null slot is written as an array without dimensions.
    const char* WriteDataSetArrays(const Arry* const arrays[], int32_t kind, int32_t flags,
                                   const char* name, uint16_t id);
    // Data-set record n (n-th of the kind for kind > 0; -1 = the current entry):
    // the name (80 characters, may be null), the id of its first array's entry
    // (0xFFFF when there is none) and, when `arrays` is given, its arrays as new
    // arrays owned by the caller. kind < 0 asks for -kind arrays (3 for -30000)
    // when the stored kind differs: missing slots stay null. On an error every
    // slot is null.
    const char* ReadDataSetArrays(int32_t n, Arry* arrays[3], int32_t kind, int32_t wantedType,
                                  char* name, uint16_t* firstArrayId);

    // A data set's X, Y and Z. kind >= 1 writes that many arrays (30000: three);
    // kind < 1 writes up to the last array with dimensions (Z no candidate for
    // kind -1 when the set does not use it), three of them as kind 30000 when Z is
    // a grid over X and Y or a list parallel to them.
    const char* WriteDataSet(const d2DSet& set, int32_t kind, int32_t flags, const char* name,
                             uint16_t id);
    // Data-set record n into the set as double arrays replacing X, Y (and Z when
    // the set uses Z; its no-Z flag clear); a missing array empties its member.
    // kind < 0 asks for two arrays (three with Z). On an error the set is unchanged.
    const char* ReadDataSet(int32_t n, d2DSet& set, int32_t kind, char* name,
                            uint16_t* firstArrayId);

    // Data-set objects of projects (type 29, read only).
    // The leading 44 bytes of record n; 17229 for another tag.
    const char* ReadDataSetObjectHeader(int32_t n, XdfDataSetObjectHeader& header);
    // Record n: its data-set number, its comment (80 characters, may be null; empty
    // without one) and its arrays as double, in the slots its flags name.
    const char* ReadDataSetObject(int32_t n, Arry* arrays[3], char* comment, int32_t* number);
    // The arrays of the first object carrying the number; the current entry is
    // kept. 17228 when no object carries it.
    const char* FindDataSetObject(int32_t number, Arry* arrays[3]);
    // With `current` on the object's last text record read so far: steps over its
    // further sub-records and reads its stored arrays into the slots X, Y, Z that
    // flags bits 0 to 2 name.
    const char* ReadDataSetObjectArrays(uint32_t flags, Arry* arrays[3]);

    // Deflates `length` bytes at the current position in 65472-byte chunks; on
    // success *stored is the compressed size. 17246 (the position back at the
    // start) when zlib fails or the stream does not end.
    int32_t WriteDeflated(const void* data, uint64_t length, uint64_t* stored);
    // Deflates the full data blocks of arrays that WriteArray will deflate, on all
    // cores, ahead of their records: each block is one stream of its own, so the
    // streams can be made in any order. WriteDeflated then writes a block's made
    // stream, byte for byte the one it would make itself. Blocks not taken by the
    // next writes stay until DropPrecompressed or the close.
    void PrecompressArrays(const std::vector<const Arry*>& arrays);
    void DropPrecompressed() { precompressed.clear(); }
    // Inflates the data at the current position of the current entry's record
    // into `size` bytes. The stream is read to its end and its checksum checked;
    // it must fill the block exactly and end where the record ends (at the next
    // directory entry's offset, a record or a block of entries, or at the end of
    // data). A damaged stream gives 17247, a truncated one 17225 when it reaches
    // the end of the container; on any error the whole block is zero.
    int32_t ReadInflated(void* block, uint64_t size);
    // From the begin to the end of a parallel inflation, ReadArray reads the
    // stream of a deflated array that needs no widening or conversion whole and
    // hands it to worker threads on all cores, which inflate it into the array's
    // block while the reading goes on: such a block holds its values only after
    // EndParallelInflate, and nothing may look at them before. The workers keep
    // a reference to each block, so an array dropped meanwhile costs nothing.
    // The end returns 0, or the code of the first block in file order that failed
    // (that block is zero, as ReadInflated leaves it). The container's open,
    // create and destruction end a parallel inflation still running.
    void BeginParallelInflate();
    int32_t EndParallelInflate();
    // Called now and then (about ten times a second) on the calling thread while
    // PrecompressArrays and EndParallelInflate wait for the other cores, so that
    // a long save or load can show its progress; empty calls nothing.
    void SetProgressTick(std::function<void()> tick) { progressTick = std::move(tick); }

    // The directory.
    uint32_t Current() const { return current; }
    void SetCurrent(uint32_t index) { current = index; }
    uint32_t FirstFree() const { return firstFree; }
    uint32_t LastIndex() const { return lastIndex; }
    // The entry at index, null beyond lastIndex.
    const XdfEntry* Entry(int64_t index) const;

protected:
    // Adds n zeroed entries to the in-memory directory, fewer (or none) when the
    // directory would reach 4 GiB or memory runs out; returns the number added.
    uint32_t GrowDirectory(uint32_t n);
    // The directory index of record n of the type, or an error code.
    int32_t LocateEntry(int32_t n, uint16_t type, uint32_t* index);
    // Clears the state of a previous container before a create or an open.
    void ResetState();
    // kFileUnexpectedEnd unless n more bytes lie between the position and the end.
    int32_t CheckAvailable(uint64_t n);
    // The bytes between the position and the end of the file, -1 when unknown.
    int64_t Available();
    // Reads a length word of 2 or 4 bytes and checks the bytes behind it.
    int32_t ReadLengthWord(uint32_t width, uint32_t* length);
    // Reads the data of array record `index` (a positioned record whose header and
    // list were read) into the block of `bytes` bytes.
    // `later`: a deflated block may be left to a running parallel inflation.
    int32_t ReadArrayData(uint32_t index, char* block, uint64_t bytes, uint16_t flags,
                          uint32_t storedLength, bool later = false);
    // Where the record holding the position ends: at the next directory entry's
    // offset, the end of data, or the end of the file; -1 when either is unknown.
    int64_t RecordEnd(int64_t position);
    // Reads the stream at the current position whole and leaves it to the
    // parallel inflation; a stream too long for its block is inflated at once.
    int32_t QueueInflate(char* block, uint64_t size);
    // Reads the data of record `ordinal` for an array that refers to it.
    int32_t ReadReferencedData(Arry& array, int32_t ordinal, int32_t storedType);

    XdfHeaderFields head{};
    std::vector<XdfEntry> directory;
    uint32_t current = 0;
    uint32_t firstFree = 0;
    uint32_t lastIndex = kXdfLastHeaderIndex;
    XdfObjectList objects;
    // The first failure of an unchecked write since the container was opened.
    int32_t uncheckedError = 0;
    // Streams made by PrecompressArrays: block address, its length and level.
    struct Precompressed {
        uint64_t length = 0;
        int32_t level = 0;
        std::vector<unsigned char> stream;
    };
    std::unordered_map<const void*, Precompressed> precompressed;
    std::function<void()> progressTick;
    // The workers and blocks of a parallel inflation (null when none runs).
    struct InflatePool;
    struct InflatePoolEnd {
        void operator()(InflatePool* pool) const;
    };
    std::unique_ptr<InflatePool, InflatePoolEnd> inflatePool;
    // The length of a container opened read-only, taken once at the open: the
    // record readers check it before every allocation. -1 otherwise.
    int64_t readOnlyLength = -1;
    // The length of a container opened for adding records, taken at the open: a
    // failed write cuts the file back to it. -1 otherwise.
    int64_t appendBase = -1;
    // After a failed write to a container opened for adding: the file back to
    // its length at the open, so that no bytes are left that no entry refers to.
    void CutBackAppend();
};

// The container on disk.
class XtdDataFile : public xdfile {
public:
    XtdDataFile() = default;
    ~XtdDataFile() override;

    // One gathered write: a record's header and its data block reach the file
    // straight from where they lie, without a system call for each.
    int32_t WritePieces(const XdfPiece* pieces, int32_t count) override;
};
