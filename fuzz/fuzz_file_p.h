// The input of a fuzz run as a file: the readers take paths, as the program
// gives them the files a person opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

// A file holding the bytes under a name with the extension, removed again when
// the object goes.
class FuzzFile {
public:
    FuzzFile(const uint8_t* data, size_t size, const char* extension) {
        path = "/tmp/velquo_fuzz_" + std::to_string(::getpid()) + extension;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            if (size) std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    ~FuzzFile() { std::remove(path.c_str()); }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;
    const char* Path() const { return path.c_str(); }

private:
    std::string path;
};
