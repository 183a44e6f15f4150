// What the tests against a real headless office share: skipping where no office
// is installed, and a search path without it.
#pragma once

#include "datafiles/excelio/office_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#define SKIP_WITHOUT_OFFICE()                                                                      \
    if (OfficeProcess::FindOnPath("soffice").empty())                                              \
    GTEST_SKIP() << "soffice is not installed (libreoffice-calc-nogui)"

// Sets PATH for its scope and restores it.
class PathOverride {
public:
    explicit PathOverride(const char* path)
        : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", path, 1);
    }
    ~PathOverride() { ::setenv("PATH", saved_.c_str(), 1); }
    PathOverride(const PathOverride&) = delete;
    PathOverride& operator=(const PathOverride&) = delete;

private:
    std::string saved_;
};
