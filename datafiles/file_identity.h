// What tells whether a file under a name is still the one that was there: its
// device and inode (another file renamed over it), its size and the time of
// its last write (the same file written). The one answer to "changed since?"
// of the saves: a document's guard, the project selector and the replacement
// of a file by its new contents.
#pragma once

#include <cstdint>
#include <string>

struct FileIdentity {
    bool exists = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file under `name` (a program path) now; not `exists`
// when there is none or it cannot be looked at.
FileIdentity IdentityOf(const std::string& name);

// Whether the file under `name` is another than `known` now: false when
// nothing was known or the file is gone (no one's work that could be lost).
bool ChangedSince(const FileIdentity& known, const std::string& name);
