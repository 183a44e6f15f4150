// The temporary folder of the tests.
#include "support/temp_folder.h"

#include <filesystem>
#include <stdexcept>

#include <stdlib.h>

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velquo-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so the pattern must be writable and afterwards holds
    // the real name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Rights come back first, as entries cannot be removed from a folder without them.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename());
    return names;
}
