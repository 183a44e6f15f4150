// The headless office process.
#include "datafiles/excelio/office_process.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kProfilePrefix = "velquo-office-";
// How long the keeper lets the office end by itself before it kills the group.
constexpr int kKeeperGraceMs = 3000;

// The private folder for the office's profile, named with the program's process
// id so that a later start can tell a stale one.
std::string MakeProfileDir() {
    std::string pattern = OfficeProcess::ProfileRoot() + "/" + kProfilePrefix +
                          std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return {};
    return buffer.data();
}

// The office's windows speak German, as the program does, whatever language
// the desktop's is: the new profile names its user interface's language.
void PresetGermanInterface(const std::string& profileDir) {
    std::error_code ignored;
    std::filesystem::create_directories(profileDir + "/user", ignored);
    std::FILE* out = std::fopen((profileDir + "/user/registrymodifications.xcu").c_str(), "wx");
    if (!out) return;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
               "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
               "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop oor:name=\"ooLocale\" "
               "oor:op=\"fuse\"><value>de-DE</value></prop></item>\n"
               "</oor:items>\n",
               out);
    std::fclose(out);
}

// A file URL of an absolute path, each byte outside the unreserved set escaped.
std::string FileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// The keeper, in the child after fork (only calls that are safe there): its
// own process group, a signal when the program dies, the office started as its
// child. On SIGTERM (the program's death or Stop) it passes the signal to the
// group, waits a while and kills the group, itself included; when the office
// ends first, it sweeps what is left of the group.
[[noreturn]] void RunKeeper(pid_t program, const char* path, char* const* argv, char* const* envp) {
    ::setpgid(0, 0);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGCHLD);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != program) ::_exit(1);
    const pid_t office = ::fork();
    if (office < 0) ::_exit(1);
    if (office == 0) {
        sigprocmask(SIG_UNBLOCK, &signals, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execve(path, argv, envp);
        ::_exit(127);
    }
    for (;;) {
        const int signal = sigwaitinfo(&signals, nullptr);
        if (signal == SIGCHLD) {
            if (::waitpid(office, nullptr, WNOHANG) != office) continue;
            break;
        }
        if (signal != SIGTERM) continue;
        ::kill(-::getpid(), SIGTERM);
        const timespec step{0, 50 * 1000 * 1000};
        for (int waited = 0; waited < kKeeperGraceMs; waited += 50) {
            if (::waitpid(office, nullptr, WNOHANG) == office) break;
            sigtimedwait(&signals, nullptr, &step);
        }
        break;
    }
    ::kill(-::getpid(), SIGKILL);
    ::_exit(0);
}

} // namespace

std::string OfficeProcess::ProfileRoot() {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    return base && *base ? base : "/tmp";
}

void OfficeProcess::RemoveStaleProfiles(const std::string& root) {
    std::error_code error;
    const std::filesystem::path folder = root.empty() ? ProfileRoot() : root;
    const std::string prefix = kProfilePrefix;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // velquo-office-<pid>-XXXXXX; folders of another form are left alone.
        const size_t dash = name.find('-', prefix.size());
        if (dash == std::string::npos) continue;
        const std::string digits = name.substr(prefix.size(), dash - prefix.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::strtol(digits.c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM) continue; // still running
        struct stat info;
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid())
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

OfficeProcess::~OfficeProcess() {
    Stop();
}

std::string OfficeProcess::FindOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + program;
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool OfficeProcess::Start(std::string* error, bool windowed) {
    Stop();
    RemoveStaleProfiles();
    const std::string program = FindOnPath("soffice");
    if (program.empty()) {
        *error = "soffice wurde im Suchpfad nicht gefunden";
        return false;
    }
    profileDir_ = MakeProfileDir();
    if (profileDir_.empty()) {
        *error = "kein Ordner für das Profil von soffice";
        return false;
    }
    if (windowed) PresetGermanInterface(profileDir_);
    static std::atomic<int> serial{0};
    pipeName_ =
        "velquo-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
    std::vector<std::string> args = {program};
    if (!windowed) {
        args.push_back("--headless");
        args.push_back("--invisible");
    }
    args.insert(args.end(),
                {
                    "--nologo",
                    "--norestore",
                    "--nodefault",
                    "--nolockcheck",
                    "--nofirststartwizard",
                    "-env:UserInstallation=" + FileUrl(profileDir_),
                    "--accept=" + ConnectionDescription() + ";urp;StarOffice.ComponentContext",
                });
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The office's window plug-in: the plain X11 one unless the person chose
    // another. The GTK one, asked through the connection to open a document,
    // reads the clipboard from the connection's thread while building the
    // window's menu, and on a busy desktop now and then waits for the answer
    // for ever (the document's window shows, the load never returns).
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    if (windowed && !std::getenv("SAL_USE_VCLPLUGIN"))
        environment.emplace_back("SAL_USE_VCLPLUGIN=gen");
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t programPid = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) RunKeeper(programPid, program.c_str(), argv.data(), envp.data());
    if (pid > 0) ::setpgid(pid, pid); // the keeper's group, whichever runs first
    // The link writes into the office's pipe: an office that dies must come back
    // as a broken connection, not end the program with SIGPIPE. Set in the
    // program only, after the fork, so that the office keeps the default.
    if (pid > 0) std::signal(SIGPIPE, SIG_IGN);
    if (pid < 0) {
        const int rc = errno;
        *error = std::string("soffice konnte nicht gestartet werden: ") + std::strerror(rc);
        std::error_code ignored;
        std::filesystem::remove_all(profileDir_, ignored);
        profileDir_.clear();
        return false;
    }
    pid_ = pid;
    return true;
}

bool OfficeProcess::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        // The leader is gone; what it left in its group goes too.
        ::kill(-pid_, SIGKILL);
        pid_ = -1;
    }
    return pid_ > 0;
}

long long OfficeProcess::CpuTicks() const {
    if (pid_ <= 0) return -1;
    long long ticks = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::FILE* file = std::fopen((entry.path() / "stat").c_str(), "r");
        if (!file) continue;
        char line[1024];
        const size_t got = std::fread(line, 1, sizeof line - 1, file);
        std::fclose(file);
        line[got] = '\0';
        // The command's name is in brackets and may hold spaces; the fields
        // after it start with the state (field 3).
        const char* rest = std::strrchr(line, ')');
        if (!rest) continue;
        long long pgrp = 0, utime = 0, stime = 0, cutime = 0, cstime = 0;
        if (std::sscanf(rest + 1,
                        " %*c %*d %lld %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld %lld %lld", &pgrp,
                        &utime, &stime, &cutime, &cstime) != 5)
            continue;
        if (pgrp == pid_) ticks += utime + stime + cutime + cstime;
    }
    return ticks;
}

void OfficeProcess::Kill() {
    if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

void OfficeProcess::Stop(int graceMs) {
    if (pid_ > 0) {
        ::kill(-pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
        while (Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    if (!profileDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(profileDir_, ignored);
        profileDir_.clear();
    }
}

std::string OfficeProcess::ConnectionDescription() const {
    return "pipe,name=" + pipeName_;
}
