// The headless office process that the spreadsheet exchange drives: found on the
// search path, started with a private profile and a private pipe name, and ended
// (with its whole process group) when this object goes.
#pragma once

#include <string>
#include <sys/types.h>

class OfficeProcess {
public:
    OfficeProcess() = default;
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // The full path of `program` in the PATH folders, empty when none holds an
    // executable file of that name.
    static std::string FindOnPath(const char* program);

    // Starts "soffice" headless, accepting connections on a pipe of a name no
    // other process uses. False with `error` set when soffice is not on the path
    // or cannot be started.
    bool Start(std::string* error);

    // Whether the process still runs (collects it when it has ended).
    bool Running();

    // Ends the process group: SIGTERM, after `graceMs` SIGKILL; then removes the
    // private profile. Harmless when nothing runs.
    void Stop(int graceMs = 3000);

    // Kills the process group at once (the watchdog's way out of a hung call).
    void Kill();

    // The UNO connection string of the office's pipe.
    std::string ConnectString() const;

    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string pipeName_;
    std::string profileDir_;
};
