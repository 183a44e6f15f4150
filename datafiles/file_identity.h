// What tells whether a file under a name is still the one that was there: its
// device and inode (another file renamed over it), its size and the time of
// its last write (the same file written). The one answer to "changed since?"
// of the saves: a document's guard, the project selector and the replacement
// of a file by its new contents. Where an answer kept for a file's bytes must
// never be stale, its identity also holds a digest of all its bytes: a file
// written anew can keep its size and be given back its time (as copies and
// archives do), its bytes cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct FileIdentity {
    bool exists = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modifiedNs = 0;
    // A keyed digest of the file's bytes (DigestedIdentityOf; 0 without it).
    uint64_t digest = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file under `name` (a program path) now; not `exists`
// when there is none or it cannot be looked at.
FileIdentity IdentityOf(const std::string& name);

// The identity of the open file `fd` with the digest of all its bytes, read
// once from its start; each part read is handed to `take` as well (when set),
// so that what a caller makes of the bytes is of the bytes digested. The key
// of the digest is drawn once a process from the system's random source, so
// that no file can be made to match another's digest. Not `exists` when the
// file cannot be read whole or another identity shows after the read than
// before (written meanwhile).
FileIdentity DigestedIdentityOf(int fd,
                                const std::function<void(const unsigned char*, size_t)>& take = {});

// Whether the file under `name` is another than `known` now: false when
// nothing was known or the file is gone (no one's work that could be lost).
bool ChangedSince(const FileIdentity& known, const std::string& name);
