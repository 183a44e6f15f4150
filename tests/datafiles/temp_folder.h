// A temporary folder for the data-file tests, removed with its files afterwards,
// and whole-file read and write helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }
    // Names of the files in the folder.
    std::vector<std::string> Names() const;

private:
    std::string path;
};

std::vector<uint8_t> ReadWholeFile(const std::string& name);
void WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes);
