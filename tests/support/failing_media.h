// Scenarios run in a child process on a medium that fills up half-way through a
// write: a file-size limit (writes beyond it fail with EFBIG) or a small file
// system of the child's own. The child's result comes back as a text, so the
// scenario checks what it needs itself and says what it found.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Runs `scenario` in a child whose files cannot grow beyond `limitBytes`
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that the write fails instead of killing
// the process). Returns the scenario's text, or one starting with "child:" when
// the child did not come back normally.
std::string RunWithFileSizeLimit(uint64_t limitBytes, const std::function<std::string()>& scenario);

// Mounts a tmpfs of `sizeBytes` on `folder` in a child with a mount namespace of
// its own (a user namespace as well when the process may not mount) and runs the
// scenario there; the mount is gone when the child ends. `available` becomes
// false, and nothing runs, when the system lets no such file system be made.
std::string RunOnSmallFileSystem(const std::string& folder, uint64_t sizeBytes,
                                 const std::function<std::string()>& scenario, bool* available);
