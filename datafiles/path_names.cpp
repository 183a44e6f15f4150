// Helpers on file names and paths.
#include "datafiles/path_names.h"

#include "core/strings/new_str.h"

#include <strings.h>

#include <cstring>

namespace {} // namespace

// Cuts at the last separator of either kind, so "a/b\c.txt" gives "c.txt" and "a/" gives an empty
// text.
std::string LastPathPart(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The result points into the argument and is valid only as long as that text is.
const char* FindFileNamePart(const char* path) {
    if (!path) return nullptr;
    const char* part = path;
    for (const char* p = path; *p; ++p) {
        if (IsPathSeparator(*p)) part = p + 1;
    }
    return part;
}

// The dot is looked for behind the last separator only: "dir.v2/data" has an empty extension here,
// while FindExtension gives "v2/data".
const char* FileExtension(const char* path) {
    if (!path) return nullptr;
    const char* part = FindFileNamePart(path);
    const char* dot = std::strrchr(part, '.');
    return dot ? dot + 1 : part + std::strlen(part);
}

const char* FindExtension(const char* name) {
    if (!name) return nullptr;
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : name + std::strlen(name);
}

bool HasExtension(const char* path, const char* ext) {
    if (!path || !ext) return false;
    return ::strcasecmp(FileExtension(path), ext) == 0;
}

bool HasExtensionIn(const char* path, const char* const* list) {
    if (!path || !list) return false;
    const char* ext = FileExtension(path);
    // Without this, an empty entry in the list would match a name without an extension.
    if (!*ext) return false;
    for (; *list; ++list) {
        if (::strcasecmp(ext, *list) == 0) return true;
    }
    return false;
}

bool IsPlainFileName(const char* name) {
    return name && *name && !std::strchr(name, '*') && !std::strchr(name, '?');
}

bool IsDeviceName(const char*) {
    return false;
}

bool IsNamedPipe(const char*) {
    return false;
}

const char* SplitDirectory(const char* path, NewStr& dir, bool withSlash) {
    if (!path) return nullptr;
    const char* part = FindFileNamePart(path);
    int32_t length = static_cast<int32_t>(part - path);
    // Drops the separator itself: for "a/b.txt" the file name starts at 2, so one character, "a",
    // is stored.
    if (length > 0 && !withSlash) --length;
    dir.AssignN(path, length);
    return part;
}

const char* AddDefaultExt(NewStr& name, const char* ext) {
    if (name.IsEmpty()) return nullptr;
    // The whole text is searched, so a dot in a directory name also keeps the extension from being
    // added.
    if (ext && *ext && !std::strchr(name.Text(), '.') && !IsDeviceName(name.Text()) &&
        !IsNamedPipe(name.Text()))
        name.Append(ext);
    return name.Data();
}
