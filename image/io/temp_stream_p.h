// The temporary file a writer of this folder fills before it replaces the
// target, opened as a stream.
#pragma once

#include "platform/files/native_path.h"

#include <cstdio>
#include <string>
#include <string_view>

#include <unistd.h>

// A new temporary file beside `path` (its name into `temp`) opened for writing;
// the writer closes it and finishes it with win::FinishTempBeside. Null when it
// cannot be made or opened, with nothing left behind.
inline std::FILE* OpenTempStreamBeside(std::string_view path, std::string& temp) {
    const int fd = win::CreateTempBeside(path, temp);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        win::FinishTempBeside(temp, path, false);
    }
    return file;
}
