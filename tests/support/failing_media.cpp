// Child processes with a file-size limit or a small tmpfs for the save tests.
#include "support/failing_media.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Both public functions run their scenario through RunInChild, which forks, lets a prepare step
// set the limit or the mount inside the child, and carries the scenario's text back through a
// pipe. The test process itself therefore keeps its own limits and mounts. Exit code 3 means the
// medium could not be set up: RunInChild adds no error text for it, and RunOnSmallFileSystem turns
// it into `available`.
constexpr int kUnavailable = 3;

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too, so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, text);
    ::close(fd);
    return ok;
}

// Forks; the child runs `prepare` (its exit code when it fails) and then the
// scenario, and hands the scenario's text back through a pipe.
std::string RunInChild(const std::function<int()>& prepare,
                       const std::function<std::string()>& scenario, int* childExit) {
    int fds[2];
    if (::pipe(fds) != 0) return "child: no pipe";
    // Text still buffered in stdio would be copied by the fork and could come out twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "child: no fork";
    }
    if (pid == 0) {
        ::close(fds[0]);
        // _exit skips the exit handlers and static destructors the child inherited from the
        // parent.
        if (const int code = prepare()) ::_exit(code);
        const std::string text = scenario();
        ::_exit(WriteAll(fds[1], text) ? 0 : 1);
    }
    ::close(fds[1]);
    // The pipe is drained before waitpid: a text larger than the pipe's buffer would otherwise
    // block the child while the parent waited for it. The read ends only because the parent has
    // closed its own write end.
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    *childExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status)) return "child: signal " + std::to_string(WTERMSIG(status));
    // A failed setrlimit, for example, exits with 2 and gives "child: exit 2", while 3 returns the
    // empty text.
    if (*childExit != 0 && *childExit != kUnavailable)
        return "child: exit " + std::to_string(*childExit);
    return text;
}

} // namespace

std::string RunWithFileSizeLimit(uint64_t limitBytes,
                                 const std::function<std::string()>& scenario) {
    int exitCode = 0;
    return RunInChild(
        [limitBytes] {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit { limitBytes, limitBytes };
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 2;
        },
        scenario, &exitCode);
}

std::string RunOnSmallFileSystem(const std::string& folder, uint64_t sizeBytes,
                                 const std::function<std::string()>& scenario, bool* available) {
    int exitCode = 0;
    // Taken before the fork, since in a new user namespace getuid and getgid give the overflow ids
    // until the maps are written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const std::string text = RunInChild(
        [&] {
            if (::unshare(CLONE_NEWNS) != 0) {
                // Without the right to mount: a user namespace gives it for the
                // child's own mount namespace.
                if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kUnavailable;
                // An unprivileged process may write gid_map only once setgroups is denied, so this
                // comes first.
                WriteProcFile("/proc/self/setgroups", "deny");
                // Maps id 0 inside to the user's own id outside, one id long: uid 1000 gives "0
                // 1000 1".
                if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                    !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                    return kUnavailable;
            }
            // Keep the mount out of the parent's namespace.
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
            const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0777";
            if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
                0)
                return kUnavailable;
            return 0;
        },
        scenario, &exitCode);
    *available = exitCode != kUnavailable;
    return text;
}
