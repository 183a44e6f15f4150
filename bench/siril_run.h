// Runs a siril-cli script over a folder of frames, as the measuring aid some
// benchmarks set our times against (Debian's siril, installed by hand, never
// used by the program).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// siril-cli's best time in milliseconds of two runs of
//   requires 1.0.0 / setcpu <threads> / link light -out=seq / cd seq / <command>
// in the folder, or -1 without siril-cli or when a run fails. The sequence it
// makes is removed afterwards.
inline double SirilBestMs(const std::filesystem::path& folder, const std::string& scriptName,
                          const std::string& command, int32_t threads) {
    namespace fs = std::filesystem;
    if (std::system("command -v siril-cli >/dev/null 2>&1") != 0) return -1.0;
    double best = -1.0;
    const fs::path script = folder / scriptName;
    for (int32_t run = 0; run < 2; ++run) {
        fs::remove_all(folder / "seq");
        std::ofstream(script) << "requires 1.0.0\nsetcpu " << threads
                              << "\nlink light -out=seq\ncd seq\n"
                              << command << "\n";
        const std::string cmd =
            "siril-cli -d " + folder.string() + " -s " + script.string() + " >/dev/null 2>&1";
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) return -1.0;
        const double ms =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e3;
        if (best < 0 || ms < best) best = ms;
    }
    fs::remove_all(folder / "seq");
    return best;
}
