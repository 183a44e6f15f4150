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
    // The test's name is kept as it starts: a result arrives while Google Test
    // holds the lock that current_test_info() takes, which would never return.
    void OnTestStart(const ::testing::TestInfo& test) override {
        running_ = std::string(test.test_suite_name()) + "." + test.name();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { running_.clear(); }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        std::string where = running_;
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
    std::string running_;
    std::vector<std::string> failures_;
};

// Adds the listener to the run; call after InitGoogleTest.
inline void RepeatFailuresAtTheEnd() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureSummary);
}

} // namespace testing_support
