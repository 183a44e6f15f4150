// DroppedFiles, the program's list of file names: filled from dropped files (links
// resolved, folders scanned), from the multiple selection of the open-file dialog,
// from packed text buffers or from another list, and kept as one XDF record. Each
// entry may carry a fixed number of bytes in front of its name for derived lists.
#pragma once

#include "platform/base/drop_handle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class xdfile;

// The names of one drop, as the window layer received them (program text).
using DropHandle = win::DropHandle;

// The 172-byte head of a file-name list record.
#pragma pack(push, 1)
struct DroppedFilesHeader {
    uint16_t headerSize; // 172
    uint8_t lengthWidth; // width of the entry length fields: 1, 2 or 4
    uint8_t reserved;    // 0
    uint32_t prefixSize; // prefix bytes in front of each name of the writer
    uint32_t count;      // number of entries
    uint8_t free[160];   // zero; available to derived lists
};
#pragma pack(pop)
static_assert(sizeof(DroppedFilesHeader) == 172, "file-name list record head is 172 bytes");
static_assert(offsetof(DroppedFilesHeader, lengthWidth) == 2);
static_assert(offsetof(DroppedFilesHeader, prefixSize) == 4);
static_assert(offsetof(DroppedFilesHeader, count) == 8);
static_assert(offsetof(DroppedFilesHeader, free) == 12);

inline constexpr uint16_t kDroppedFilesHeaderSize = 172;
// The answer to a record written with a larger prefix than the reader knows.
extern const char* const kWrongObjectTypeText;

// A scan of one drop: how many files it will give. depth -1 takes files only, 0
// the files of dropped folders as well, 1 also those of all their subfolders.
class DropScan {
public:
    DropScan(const DropHandle& handle, int32_t depth, const char* const* excluded);

    const DropHandle* handle;
    const char* const* excluded; // null-terminated extensions (no dot), or null
    int32_t depth;
    uint32_t dropped = 0;       // names in the drop
    uint32_t excludedCount = 0; // files skipped for their extension
    uint32_t total = 0;         // files found, the excluded ones included
};

class DroppedFiles {
public:
    explicit DroppedFiles(uint32_t prefixSize = 0) : prefix(prefixSize) {}
    virtual ~DroppedFiles() = default;
    DroppedFiles(const DroppedFiles&) = delete;
    DroppedFiles& operator=(const DroppedFiles&) = delete;

    // How many entries after entry `index` belong to it (skipped when names are
    // filled in).
    virtual int32_t ExtraEntries(uint32_t index);
    // Fills the `added` prefix bytes at `bytes` that a record of an older layout
    // lacks; false leaves them to be zeroed.
    virtual bool FillNewPrefix(char* bytes, uint32_t added);

    uint32_t Count() const { return static_cast<uint32_t>(entries.size()); }
    // Entry i from its first prefix byte (prefix size + name length bytes, then a 0).
    const char* EntryText(uint32_t i) const;
    // The name of entry i (behind the prefix); "" for i >= count.
    const char* Name(uint32_t i) const;
    char* PrefixBytes(uint32_t i);

    // Appends n empty entries; returns the old count.
    uint32_t Grow(uint32_t n);
    void Clear();
    // Removes entry i; returns the new count. Nothing for i >= count.
    uint32_t RemoveAt(uint32_t i);
    // Grows the list so that i exists and puts the name behind entry i's prefix
    // (the prefix bytes stay); returns the name length + 1.
    int32_t SetEntry(uint32_t i, const char* name);
    // Entry i becomes a copy of n bytes (the prefix included); returns n.
    int32_t SetEntryBytes(uint32_t i, const char* text, uint32_t n);
    // Entry i becomes its prefix, the directory, a "\" unless the directory ends
    // with a separator, and the old name's file-name part; with 0 < n < the length
    // of the old directory part, the old name from character n on instead.
    // Returns the directory's length.
    int32_t ReplaceDirectory(uint32_t i, const char* directory, int32_t n);
    void CopyFrom(const DroppedFiles& other);
    // n zero-terminated texts one after the other; the extra entries that follow
    // each entry are skipped. Returns the number of entries added.
    uint32_t AddFromBuffer(const char* texts, uint32_t n);
    void SetFromDrop(const DropHandle& handle, int32_t depth);
    // Adds the files of the scan; returns the number added.
    uint32_t AddFromScan(const DropScan& scan);
    // Adds the file or the files of the folder at path from entry `index` on;
    // returns the number of entries used.
    uint32_t AddPath(uint32_t index, const std::string& path, int32_t depth,
                     const char* const* excluded);

    // The record head: 172, width 4, the prefix size, the count, zeros.
    void FillXdfHeader(DroppedFilesHeader& header) const;
    // Appends the list as one record; an error text or null.
    const char* WriteXdf(xdfile& xdf, const DroppedFilesHeader& header, uint16_t recordValue,
                         uint16_t recordType);
    // Reads record n of the type (-1 = the current entry) and appends its entries;
    // the record head into `header`, the record value into *recordValue when asked.
    const char* ReadXdf(xdfile& xdf, DroppedFilesHeader& header, int32_t n, uint16_t recordType,
                        uint16_t* recordValue);

private:
    std::string& EntryAt(uint32_t i);

    // Each entry holds its prefix bytes and its name, without a terminator.
    std::vector<std::string> entries;
    uint32_t prefix;
};

// Files below path: 1 for a file (counted as excluded when its extension is in the
// list), for a folder with depth >= 0 the files of its entries not beginning with
// "." (at depth -1 when depth is 0), 0 for a missing path.
uint32_t CountFiles(const std::string& path, int32_t depth, uint32_t* excludedCount,
                    const char* const* excluded);
// The i-th dropped name into `name`; with `resolve` the result of ResolveShortcut,
// else whether the name exists in the drop.
bool GetDroppedFileName(const DropHandle& handle, uint32_t i, std::string& name, bool resolve);
// Shortcuts on this system are symbolic links: a name that is a symbolic link is
// replaced by the path of its final target. True when replaced; false for other
// names and for links whose target does not exist.
bool ResolveShortcut(std::string& name);
// The entries of a folder not beginning with ".", in byte order.
std::vector<std::string> DirScan(const std::string& directory);
