// A display of the test's own in front of the session's X server: a program
// started on it is held in its first connection (the toolkit waits for the
// server's answer, before any window is made) until the test releases it;
// from then on every connection is passed through to the real server.
#pragma once

#include <QString>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

class HeldDisplay {
public:
    // Listens as a free display beside `server` (":N", a server on this
    // machine's socket folder).
    explicit HeldDisplay(const QString& server);
    ~HeldDisplay();
    HeldDisplay(const HeldDisplay&) = delete;
    HeldDisplay& operator=(const HeldDisplay&) = delete;

    // ":n" for DISPLAY; empty when no display could be made.
    QString Name() const { return name_; }
    // Waits until a program has connected; false when none did in time.
    bool WaitForClient(int timeoutMs) const;
    // Passes the held connections and every later one through to the server.
    void Release();

private:
    void Run();
    int ConnectToServer() const;

    QString name_;
    QString socketPath_;
    QString serverPath_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<int> clients_{0};
    std::atomic<bool> released_{false};
    std::atomic<bool> ending_{false};
    std::vector<int> held_;
    std::vector<std::pair<int, int>> passed_;
    std::thread thread_;
};
