/*
 * Stands between X clients and a real X server on a Unix socket: it accepts connections on a spare
 * display number and leaves them unanswered until released, then copies bytes both ways. The
 * constructor claims the number and starts one thread, which runs the poll loop and alone touches
 * the held and passed connections until the destructor has joined it. Other threads reach it
 * through atomic flags and a pipe whose byte ends the wait in poll.
 */
#include "held_display.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString SocketOf(int display) {
    return QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
}

bool FillAddress(sockaddr_un& address, const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    // A path that fills sun_path exactly is refused too, since the zeroed rest of the array has to
    // end the string.
    if (size_t(bytes.size()) >= sizeof address.sun_path) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// Copies what `from` has to `to`; false once either side is closed.
bool Pass(int from, int to) {
    char buffer[65536];
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    // A read of 0 means the peer has closed; an interrupted or empty read keeps the pair alive for
    // the next poll.
    if (got <= 0) return got < 0 && (errno == EINTR || errno == EAGAIN);
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = ::write(to, buffer + sent, size_t(got - sent));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

} // namespace

HeldDisplay::HeldDisplay(const QString& server) {
    bool ok = false;
    const int serverNumber = server.mid(1).toInt(&ok);
    if (!ok || ::pipe2(wake_, O_CLOEXEC) != 0) return;
    serverPath_ = SocketOf(serverNumber);
    // For ":99" the numbers 499 to 538 are tried, and the first that can be bound and listened on
    // ends the loop. If none can, the name stays empty and no thread starts.
    for (int n = serverNumber + 400; n < serverNumber + 440 && listen_ < 0; ++n) {
        if (QFile::exists(SocketOf(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        sockaddr_un address{};
        if (!FillAddress(address, SocketOf(n))) return;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 8) != 0) {
            ::close(fd);
            continue;
        }
        listen_ = fd;
        socketPath_ = SocketOf(n);
        name_ = QStringLiteral(":%1").arg(n);
    }
    // Started last, so the thread finds the listening socket and the server's path already set.
    if (listen_ >= 0) thread_ = std::thread([this] { Run(); });
}

HeldDisplay::~HeldDisplay() {
    ending_ = true;
    if (wake_[1] >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], "e", 1);
    }
    // The flag and the byte come before the join, because poll waits without a timeout; the
    // descriptors are closed after it, when the thread no longer uses them.
    if (thread_.joinable()) thread_.join();
    for (const int fd : held_)
        ::close(fd);
    for (const auto& [client, server] : passed_) {
        ::close(client);
        ::close(server);
    }
    if (listen_ >= 0) ::close(listen_);
    // Closing a bound Unix socket leaves its file behind, and a leftover file would make the
    // search above skip this number.
    if (!socketPath_.isEmpty()) QFile::remove(socketPath_);
    for (const int fd : wake_)
        if (fd >= 0) ::close(fd);
}

bool HeldDisplay::WaitForClient(int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    while (clients_ == 0) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

void HeldDisplay::Release() {
    // Set before the byte is written, so that the woken loop sees it at its next turn.
    released_ = true;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], "r", 1);
}

int HeldDisplay::ConnectToServer() const {
    sockaddr_un address{};
    if (!FillAddress(address, serverPath_)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void HeldDisplay::Run() {
    while (!ending_) {
        if (released_) {
            // What a client sent while held was never read and still waits in its socket, so the
            // server gets the stream from its first byte.
            for (const int client : held_) {
                const int server = ConnectToServer();
                if (server < 0) {
                    ::close(client);
                    continue;
                }
                passed_.emplace_back(client, server);
            }
            held_.clear();
        }
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
        for (const auto& [client, server] : passed_) {
            watched.push_back({client, POLLIN, 0});
            watched.push_back({server, POLLIN, 0});
        }
        if (::poll(watched.data(), nfds_t(watched.size()), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[0].revents) {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(wake_[0], &byte, 1);
        }
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // After the release, too, a new client goes here first; the next turn of the loop
                // connects it before polling again.
                held_.push_back(client);
                ++clients_;
            }
        }
        // Each pair passes its data on; a pair with a closed side is closed.
        std::vector<std::pair<int, int>> open;
        for (size_t i = 0; i < passed_.size(); ++i) {
            const auto [client, server] = passed_[i];
            // Pair i sits behind the pipe and the listening socket, so pair 1 has entries 4 and 5.
            // This holds because passed_ is unchanged since the list was built.
            const short fromClient = watched[2 + 2 * i].revents;
            const short fromServer = watched[3 + 2 * i].revents;
            bool alive = true;
            // Any event counts, not just POLLIN: on a hang-up the read in Pass finds the end.
            if (fromClient) alive = Pass(client, server);
            if (alive && fromServer) alive = Pass(server, client);
            if (alive) {
                open.emplace_back(client, server);
            } else {
                ::close(client);
                ::close(server);
            }
        }
        passed_ = std::move(open);
    }
}
