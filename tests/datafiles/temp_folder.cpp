// Temporary folders and whole-file helpers for the data-file tests.
#include "temp_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <stdlib.h>

// Makes a uniquely named directory under the system's temporary path and deletes it with its
// contents on destruction; the free functions read and write whole files as raw bytes.
TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velquo-df-XXXXXX").string();
    // Fills in the X's in place, so pattern is the real path only afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Without owner rights on the folder, remove_all could not empty it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    // Not recursive, and in unspecified order.
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename());
    return names;
}

std::vector<uint8_t> ReadWholeFile(const std::string& name) {
    // A file that cannot be opened yields an empty vector, like an empty file.
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}
