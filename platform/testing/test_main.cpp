// The main of the test executables without windows: no Qt, a temporary folder as
// the user's configuration folder, and the "C" locale for numbers whatever the
// desktop's locale is.
#include "platform/testing/failure_summary.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velquo-test-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    if (made) setenv("XDG_CONFIG_HOME", made, 1);
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::RepeatFailuresAtTheEnd();
    const int result = RUN_ALL_TESTS();
    if (made) {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    }
    return result;
}
