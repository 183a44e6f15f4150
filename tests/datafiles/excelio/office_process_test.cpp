// The headless office ends with the program however the program ends, and the
// private folder a killed program leaves behind goes at the next start.
#include "datafiles/excelio/office_process.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int ProfileFolders(const std::string& root) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename().string().rfind("velquo-office-", 0) == 0) ++n;
    return n;
}

bool GroupGone(pid_t group, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A program (a child process) that starts the office and waits to be killed.
struct OfficeProgram {
    pid_t program = -1;
    pid_t keeper = -1;
    explicit OfficeProgram() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        program = ::fork();
        if (program == 0) {
            ::close(fds[0]);
            OfficeProcess office;
            std::string error;
            const pid_t pid = office.Start(&error) ? office.Pid() : -1;
            [[maybe_unused]] const ssize_t n = ::write(fds[1], &pid, sizeof pid);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        if (::read(fds[0], &keeper, sizeof keeper) != ssize_t(sizeof keeper)) keeper = -1;
        ::close(fds[0]);
    }
};

class OfficeProcessTest : public ::testing::TestWithParam<int> {};

TEST_P(OfficeProcessTest, EndsWithTheProgramAndItsFolderGoesAtTheNextStart) {
    if (OfficeProcess::FindOnPath("soffice").empty()) GTEST_SKIP() << "no soffice";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string folder = root.path().toStdString();
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);

    OfficeProgram program;
    ASSERT_GT(program.program, 0);
    ASSERT_GT(program.keeper, 0);
    // The office runs in the keeper's group for a while.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(::kill(-program.keeper, 0), 0);
    EXPECT_EQ(ProfileFolders(folder), 1);

    ::kill(program.program, GetParam());
    ::waitpid(program.program, nullptr, 0);
    EXPECT_TRUE(GroupGone(program.keeper, 15)) << "office still running";

    // The folder of the dead program goes at the next start.
    OfficeProcess::RemoveStaleProfiles(folder);
    EXPECT_EQ(ProfileFolders(folder), 0);

    if (before) {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, OfficeProcessTest, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Killed" : "Terminated");
                         });

} // namespace
