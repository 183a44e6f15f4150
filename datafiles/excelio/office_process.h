// The headless office process that the spreadsheet exchange drives: found on the
// search path, started with a private profile and a private pipe name, and ended
// (with its whole process group) when this object goes. A keeper process
// stands between the program and the office: it gets a signal when the program
// dies, however it dies, and then ends the office's whole group.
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

    // Starts "soffice", accepting connections on a pipe of a name no other
    // process uses: headless, or with `windowed` on the person's display, where
    // the documents it opens visibly show in windows of their own. False with
    // `error` set when soffice is not on the path or cannot be started.
    bool Start(std::string* error, bool windowed = false);

    // Whether the process still runs (collects it when it has ended).
    bool Running();

    // Ends the process group: SIGTERM, after `graceMs` SIGKILL; then removes the
    // private profile. Harmless when nothing runs.
    void Stop(int graceMs = 3000);

    // Kills the process group at once (the watchdog's way out of a hung call).
    void Kill();

    // The connection description of the office's pipe ("pipe,name=…"), as the
    // office accepts it and a connector connects to it.
    std::string ConnectionDescription() const;

    pid_t Pid() const { return pid_; }

    // The processor time the office's whole group has used so far, in clock
    // ticks (its ended children's included): what tells a slow office that
    // works from a hung one. -1 when nothing runs.
    long long CpuTicks() const;

    // Removes the private profile folders of offices whose program has ended
    // without removing them (killed, or ended by a signal); the program calls
    // this when it starts. The folder of `root` (empty: the runtime folder, else
    // the temporary folder).
    static void RemoveStaleProfiles(const std::string& root = {});
    // The folder the private profiles are made in.
    static std::string ProfileRoot();

private:
    pid_t pid_ = -1;
    std::string pipeName_;
    std::string profileDir_;
};
