// The file-name list: filling it from drops, selections, buffers and folder scans,
// and its XDF record.
#include "datafiles/dropped_files.h"

#include "datafiles/file_errors.h"
#include "datafiles/path_names.h"
#include "datafiles/xdf_container.h"
#include "platform/files/native_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

// Keeps a list of file names in which each entry is one string: a prefix of a fixed number of raw
// bytes, then the name. Folder drops are handled in two passes, a scan that counts files and a
// second walk that fills the entries; both must apply the same depth and exclusion rules. Names
// can also come from a buffer, another list or a stored record. The record holds a head and then
// each entry with its length, and reading it can widen an older, shorter prefix to the present
// one.
const char* const kWrongObjectTypeText =
    "Falscher Objekttyp (aus neuerer Programm-Version oder beschädigter Datei)!";

namespace {

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    // An empty directory yields "/name", a path from the root; callers that want a bare name must
    // handle that themselves.
    return EndsWithSeparator(directory) ? directory + name : directory + "/" + name;
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers

std::vector<std::string> DirScan(const std::string& directory) {
    std::vector<std::string> names = win::ListDirectory(directory);
    // Dropping names with a leading dot also removes "." and "..", without which a recursive scan
    // would not end.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.empty() || n[0] == '.'; }),
                names.end());
    // Folder order is whatever the file system gives; sorted, a scan is repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// True means that `name` was a symbolic link and now holds its target. For an ordinary file the
// result is false and the name is unchanged, so false is not an error.
bool ResolveShortcut(std::string& name) {
    if (name.empty()) return false;
    const std::string native = win::PathToNative(name);
    struct stat info {};
    // lstat looks at the link itself; stat would follow it and S_ISLNK could not be true.
    if (::lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    // With a null buffer realpath allocates the result, which must be released with free. It
    // follows a chain of links to its end.
    char* target = ::realpath(native.c_str(), nullptr);
    if (!target) return false; // a dangling link or a loop
    name = win::PathFromNative(target);
    std::free(target);
    return true;
}

// With `resolve` the result says whether a link was replaced, not whether a name was found: an
// ordinary file gives false although `name` is filled.
bool GetDroppedFileName(const DropHandle& handle, uint32_t i, std::string& name, bool resolve) {
    if (i >= handle.names.size()) return false;
    name = handle.names[i];
    if (resolve) return ResolveShortcut(name);
    return true;
}

uint32_t CountFiles(const std::string& path, int32_t depth, uint32_t* excludedCount,
                    const char* const* excluded) {
    const win::FileStat info = win::StatFile(path);
    if (!info.exists) return 0;
    if (!info.isDirectory) {
        // Excluded files are still part of the returned total; the caller subtracts excludedCount.
        if (excludedCount && HasExtensionIn(path.c_str(), excluded)) ++*excludedCount;
        return 1;
    }
    if (depth < 0) return 0;
    uint32_t total = 0;
    // Depth 0 becomes -1 for the entries, so only files directly in the folder count; any other
    // depth becomes 1 and stays 1, which descends without limit. For a folder with a.txt and
    // sub/b.txt, depth 0 gives 1 and depth 1 gives 2. A negative depth skips folders altogether.
    for (const std::string& entry : DirScan(path))
        total += CountFiles(JoinPath(path, entry), depth != 0 ? 1 : -1, excludedCount, excluded);
    return total;
}

// The scan keeps a pointer to the handle, and AddFromScan reads the names through it again, so the
// handle must outlive the scan.
DropScan::DropScan(const DropHandle& h, int32_t d, const char* const* ex)
    : handle(&h), excluded(ex), depth(d) {
    dropped = static_cast<uint32_t>(h.names.size());
    std::string name;
    for (uint32_t i = 0; i < dropped; ++i) {
        // The result is ignored on purpose: it is false for each ordinary file, and the name is
        // filled all the same.
        GetDroppedFileName(h, i, name, true);
        total += CountFiles(name, depth, &excludedCount, excluded);
    }
}

// ---------------------------------------------------------------------------
// The list

int32_t DroppedFiles::ExtraEntries(uint32_t) {
    // The number of further entries that belong to entry i. The filling methods skip that many
    // indexes behind each name.
    return 0;
}

bool DroppedFiles::FillNewPrefix(char*, uint32_t) {
    // False tells ReadXdf to fill the new prefix bytes with zeros.
    return false;
}

// Creates the entry if needed and pads it to the full prefix, so callers can write the prefix
// bytes directly. The reference lasts until the list next grows or loses entries.
std::string& DroppedFiles::EntryAt(uint32_t i) {
    if (i >= entries.size()) entries.resize(size_t{i} + 1);
    std::string& e = entries[i];
    if (e.size() < prefix) e.resize(prefix, '\0');
    return e;
}

const char* DroppedFiles::EntryText(uint32_t i) const {
    return i < entries.size() ? entries[i].c_str() : "";
}

const char* DroppedFiles::Name(uint32_t i) const {
    // Entries made by Grow or SetEntryBytes can be shorter than the prefix; they have no name yet.
    if (i >= entries.size() || entries[i].size() < prefix) return "";
    return entries[i].c_str() + prefix;
}

char* DroppedFiles::PrefixBytes(uint32_t i) {
    return EntryAt(i).data();
}

// The new entries are empty, without even a prefix, until EntryAt touches them. Returns the index
// of the first.
uint32_t DroppedFiles::Grow(uint32_t n) {
    const uint32_t old = Count();
    entries.resize(size_t{old} + n);
    return old;
}

void DroppedFiles::Clear() {
    entries.clear();
}

uint32_t DroppedFiles::RemoveAt(uint32_t i) {
    if (i < entries.size()) entries.erase(entries.begin() + i);
    return Count();
}

// Replaces the name and keeps the prefix bytes. `name` must not point into this list, because its
// storage can move or be cut before the name is copied. Returns the name's length with its zero
// byte.
int32_t DroppedFiles::SetEntry(uint32_t i, const char* name) {
    if (!name) name = "";
    std::string& e = EntryAt(i);
    e.resize(prefix);
    e.append(name);
    return static_cast<int32_t>(std::strlen(name)) + 1;
}

// Replaces the whole entry, prefix included, by n raw bytes that may contain zeros. A null text
// empties the entry, yet n is still returned.
int32_t DroppedFiles::SetEntryBytes(uint32_t i, const char* text, uint32_t n) {
    if (i >= entries.size()) entries.resize(size_t{i} + 1);
    entries[i].assign(text ? text : "", text ? n : 0);
    return static_cast<int32_t>(n);
}

// Exchanges the first n characters of the old directory and keeps the rest below it. For
// "/a/b/c.txt" and the directory "/x", n = 3 gives "/x/b/c.txt"; n = 0, or n covering the whole
// old directory, gives "/x/c.txt".
int32_t DroppedFiles::ReplaceDirectory(uint32_t i, const char* directory, int32_t n) {
    const std::string dir = directory ? directory : "";
    const std::string oldName = Name(i);
    const char* filePart = FindFileNamePart(oldName.c_str());
    const auto oldDirLength = static_cast<int32_t>(filePart - oldName.c_str());
    std::string name = EndsWithSeparator(dir) || dir.empty() ? dir : dir + "/";
    if (n > 0 && n < oldDirLength)
        name += oldName.substr(static_cast<size_t>(n));
    else
        name += filePart;
    SetEntry(i, name.c_str());
    // The length as passed in, without a separator added above.
    return static_cast<int32_t>(dir.size());
}

void DroppedFiles::CopyFrom(const DroppedFiles& other) {
    // Clearing would otherwise destroy the source.
    if (&other == this) return;
    entries.clear();
    for (uint32_t i = 0; i < other.Count(); ++i) {
        // Keep the other list's prefix bytes as far as ours reach, then its name.
        std::string& e = EntryAt(i);
        const std::string& o = other.entries[i];
        const size_t common = std::min<size_t>(prefix, std::min<size_t>(other.prefix, o.size()));
        std::memcpy(e.data(), o.data(), common);
        e.append(other.Name(i));
    }
}

// The buffer must hold n zero-terminated texts back to back; its end is not checked. The result
// counts names, not the entries skipped for ExtraEntries.
uint32_t DroppedFiles::AddFromBuffer(const char* texts, uint32_t n) {
    if (!texts) return 0;
    uint32_t added = 0;
    uint32_t index = Count();
    for (uint32_t k = 0; k < n; ++k) {
        SetEntry(index, texts);
        texts += std::strlen(texts) + 1;
        ++added;
        const int32_t extra = ExtraEntries(index);
        // With two extra entries per name, the names land at 0, 3, 6 and so on.
        index += 1 + static_cast<uint32_t>(std::max(extra, 0));
    }
    return added;
}

void DroppedFiles::SetFromDrop(const DropHandle& handle, int32_t depth) {
    Clear();
    AddFromScan(DropScan(handle, depth, nullptr));
}

uint32_t DroppedFiles::AddFromScan(const DropScan& scan) {
    // An estimate from the scan; the minimum keeps the unsigned subtraction from wrapping.
    const uint32_t first = Grow(scan.total - std::min(scan.excludedCount, scan.total));
    uint32_t index = first;
    std::string name;
    for (uint32_t i = 0; i < scan.dropped; ++i) {
        // Asked without resolving, so that false here means a missing index and not merely an
        // ordinary file.
        if (!GetDroppedFileName(*scan.handle, i, name, false)) continue;
        ResolveShortcut(name);
        index += AddPath(index, name, scan.depth, scan.excluded);
    }
    // The folders may have changed since the scan counted them.
    entries.resize(index);
    return index - first;
}

// Follows the depth rule of CountFiles, and the two must change together. Returns the number of
// entries used, extra ones included, by which the caller advances its index.
uint32_t DroppedFiles::AddPath(uint32_t index, const std::string& path, int32_t depth,
                               const char* const* excluded) {
    const win::FileStat info = win::StatFile(path);
    if (!info.exists) return 0;
    if (info.isDirectory) {
        if (depth < 0) return 0;
        uint32_t used = 0;
        for (const std::string& entry : DirScan(path))
            used += AddPath(index + used, JoinPath(path, entry), depth != 0 ? 1 : -1, excluded);
        return used;
    }
    if (HasExtensionIn(path.c_str(), excluded)) return 0;
    SetEntry(index, path.c_str());
    return 1 + static_cast<uint32_t>(std::max(ExtraEntries(index), 0));
}

// ---------------------------------------------------------------------------
// The record

void DroppedFiles::FillXdfHeader(DroppedFilesHeader& header) const {
    // Zeroes reserved and padding bytes too, so that no stray memory gets into the file.
    std::memset(&header, 0, sizeof header);
    header.headerSize = kDroppedFilesHeaderSize;
    header.lengthWidth = 4;
    header.prefixSize = prefix;
    header.count = Count();
}

const char* DroppedFiles::WriteXdf(xdfile& xdf, const DroppedFilesHeader& header,
                                   uint16_t recordValue, uint16_t recordType) {
    // Summed in 64 bits so that the limit below can be tested. An entry shorter than the prefix
    // counts as the prefix, because the writing loop pads it: with prefix 8, an 18-byte entry
    // takes 22 bytes and an empty one 12.
    uint64_t size = sizeof header;
    for (const std::string& e : entries)
        size += 4 + std::max<uint64_t>(e.size(), prefix);
    if (size > 0xFFFFFFFFull) return FileErrorText(kFileBadObjectSize);
    // The head as it is stored: always the list's own width, count and prefix, so
    // that a derived list's head can never disagree with the entries behind it.
    DroppedFilesHeader head = header;
    head.headerSize = kDroppedFilesHeaderSize;
    head.lengthWidth = 4;
    head.reserved = 0;
    head.prefixSize = prefix;
    head.count = Count();
    uint32_t entry = 0;
    if (const char* error = xdf.NewEntry(&entry, recordValue)) return error;
    int32_t code = xdf.WriteChecked(&head, sizeof head);
    for (uint32_t i = 0; i < Count() && code == 0; ++i) {
        // EntryAt pads the entry to the prefix, which makes the length agree with the size
        // computed above.
        std::string& e = EntryAt(i);
        const auto length = static_cast<uint32_t>(e.size());
        code = xdf.WriteChecked(&length, sizeof length);
        if (code == 0 && length > 0) code = xdf.WriteChecked(e.data(), length);
    }
    if (code != 0) {
        // The entry has already been begun, so each failure from here on must abort it before
        // returning.
        xdf.AbortWrite();
        return FileErrorText(code);
    }
    if (const char* error = xdf.CompleteEntry(entry, recordType, size)) {
        xdf.AbortWrite();
        return error;
    }
    return nullptr;
}

const char* DroppedFiles::ReadXdf(xdfile& xdf, DroppedFilesHeader& header, int32_t n,
                                  uint16_t recordType, uint16_t* recordValue) {
    std::memset(&header, 0, sizeof header);
    if (const char* error = xdf.ReadSizedBlock(n, recordType, &header, sizeof header, 1))
        return error;
    if (recordValue) *recordValue = xdf.GetCurrentId();
    if (header.headerSize < offsetof(DroppedFilesHeader, free))
        return FileErrorText(kFileBadObjectSize);
    const uint32_t stored = header.prefixSize;
    // A narrower stored prefix can be widened below; a wider one has bytes for which this list has
    // no place.
    if (stored > prefix) return kWrongObjectTypeText;
    // Lengths of one and two bytes are accepted as well; any other width is read as four.
    const uint32_t width =
        header.lengthWidth == 1 || header.lengthWidth == 2 ? header.lengthWidth : 4;

    // Sizes come from the file: every length is checked against what is left of it
    // before anything is allocated, and a failure leaves the list as it was.
    const int64_t fileLength = xdf.Length();
    int64_t position = xdf.SeekRel(0);
    if (fileLength < 0 || position < 0) return FileErrorText(kFileUnexpectedEnd);
    // Each entry needs at least its length field, so a count too large for the rest of the file is
    // refused before the loop. The product is formed in 64 bits and cannot wrap.
    if (uint64_t{header.count} * width > static_cast<uint64_t>(fileLength - position))
        return FileErrorText(kFileUnexpectedEnd);
    // Entries are appended to those already present; on an error the list is cut back to this
    // count.
    const uint32_t first = Count();
    const char* error = nullptr;
    for (uint32_t k = 0; k < header.count && !error; ++k) {
        unsigned char word[4] = {};
        if ((error = xdf.ReadRaw(word, width))) break;
        uint32_t length = 0;
        if (width == 1)
            length = word[0];
        else if (width == 2)
            length = static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8;
        else
            std::memcpy(&length, word, sizeof length);
        position += width;
        if (length > static_cast<uint64_t>(fileLength - position)) {
            error = FileErrorText(kFileUnexpectedEnd);
            break;
        }
        // The stored length includes the stored prefix, so a smaller one contradicts the head.
        if (length < stored) {
            error = FileErrorText(kFileBadObjectSize);
            break;
        }
        // Sized for the present prefix. With length 20, stored prefix 4 and prefix 8 the string
        // has 24 bytes: 4 read, 4 new, then 16 of name from offset 8.
        std::string e(size_t{length} + (prefix - stored), '\0');
        if (stored > 0 && (error = xdf.ReadRaw(e.data(), stored))) break;
        if (prefix > stored && !FillNewPrefix(e.data() + stored, prefix - stored))
            std::memset(e.data() + stored, 0, prefix - stored);
        if (length > stored && (error = xdf.ReadRaw(e.data() + prefix, length - stored))) break;
        position += length;
        // A stored name ends at its first zero byte, as the text it is used as.
        const size_t nameEnd = std::strlen(e.c_str() + prefix);
        e.resize(prefix + nameEnd);
        entries.push_back(std::move(e));
    }
    if (error) entries.resize(first);
    return error;
}
