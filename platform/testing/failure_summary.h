// A test listener that repeats the messages of every failed test once the run
// is over, after the list of names Google Test prints. A long log shortened in
// its middle (a CI page, a terminal's scroll-back) still shows why a test failed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

class FailureSummary : public ::testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string where = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
        if (result.file_name())
            where += std::string(" (") + result.file_name() + ":" +
                     std::to_string(result.line_number()) + ")";
        failures_.push_back(where + "\n" + result.message());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (failures_.empty()) return;
        std::printf("\nWhy the tests failed (repeated from above):\n");
        for (const std::string& f : failures_)
            std::printf("--- %s\n", f.c_str());
        std::fflush(stdout);
    }

private:
    std::vector<std::string> failures_;
};

// Adds the listener to the run; call after InitGoogleTest.
inline void RepeatFailuresAtTheEnd() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureSummary);
}

} // namespace testing_support
