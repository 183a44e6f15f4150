// A temporary folder for the files a test writes, removed with its contents.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class OpticsTempDir {
public:
    OpticsTempDir() {
        std::string pattern = testing::TempDir() + "opticsXXXXXX";
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~OpticsTempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    OpticsTempDir(const OpticsTempDir&) = delete;
    OpticsTempDir& operator=(const OpticsTempDir&) = delete;
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};
