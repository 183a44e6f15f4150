// A temporary folder for the files one test writes, removed with everything in
// it when the test is done.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TempFolder {
public:
    // Makes a new, empty folder below the system's temporary folder; throws
    // std::runtime_error when none can be made.
    TempFolder();
    // Removes the folder and its contents, even where a test took away the
    // owner's rights on it.
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path; }
    // The path of a file or folder named `name` inside the folder.
    std::string File(const std::string& name) const { return path + "/" + name; }
    // The names of the entries in the folder, in no particular order.
    std::vector<std::string> Names() const;
    // How many entries the folder holds.
    size_t Count() const { return Names().size(); }

private:
    std::string path;
};
