// Runs a siril-cli script over a folder of frames, as the measuring aid some
// benchmarks set our times against (Debian's siril, installed by hand, never
// used by the program).
#pragma once

#include "bench/reference_ratio.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// What siril-cli took: the median time in milliseconds and the median of its
// peak resident sizes in megabytes; both negative without siril-cli or when a
// run fails.
struct SirilRun {
    double ms = -1.0;
    double peakMB = -1.0;
};

// siril-cli run `runs` times (3 unless given) over
//   requires 1.0.0 / setcpu <threads> / link light -out=seq / cd seq / <command>
// in the folder. The sequence it makes is removed afterwards. The process is
// started directly (no shell), so that its own peak resident size is known.
inline SirilRun RunSiril(const std::filesystem::path& folder, const std::string& scriptName,
                         const std::string& command, int32_t threads, int32_t runs = 3) {
    namespace fs = std::filesystem;
    if (std::system("command -v siril-cli >/dev/null 2>&1") != 0) return {};
    const fs::path script = folder / scriptName;
    std::vector<double> times, peaks;
    for (int32_t run = 0; run < runs; ++run) {
        fs::remove_all(folder / "seq");
        std::ofstream(script) << "requires 1.0.0\nsetcpu " << threads
                              << "\nlink light -out=seq\ncd seq\n"
                              << command << "\n";
        const std::string dir = folder.string(), file = script.string();
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int devNull = ::open("/dev/null", O_WRONLY);
            if (devNull >= 0) {
                ::dup2(devNull, 1);
                ::dup2(devNull, 2);
            }
            ::execlp("siril-cli", "siril-cli", "-d", dir.c_str(), "-s", file.c_str(), nullptr);
            ::_exit(127);
        }
        if (pid < 0) return {};
        int status = 0;
        rusage usage{};
        if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return {};
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e3);
        peaks.push_back(double(usage.ru_maxrss) / 1024.0);
    }
    fs::remove_all(folder / "seq");
    return {Median(times), Median(peaks)};
}

} // namespace bench
