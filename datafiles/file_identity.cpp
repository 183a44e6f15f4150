#include "datafiles/file_identity.h"

#include "platform/files/native_path.h"

#include <sys/stat.h>

FileIdentity IdentityOf(const std::string& name) {
    struct stat st {};
    FileIdentity found;
    if (name.empty() || ::stat(win::PathToNative(name).c_str(), &st) != 0) return found;
    found.exists = true;
    found.device = uint64_t(st.st_dev);
    found.inode = uint64_t(st.st_ino);
    found.size = int64_t(st.st_size);
    found.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return found;
}

bool ChangedSince(const FileIdentity& known, const std::string& name) {
    if (!known.exists) return false;
    const FileIdentity now = IdentityOf(name);
    return now.exists && !(now == known);
}
