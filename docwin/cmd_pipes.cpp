// Named pipes of scripts as message sockets.
#include "docwin/cmd_pipes.h"

#include "platform/files/native_path.h"

#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Returned by OpenNamedPipe when the name gives no usable socket path or the connection fails for
// a reason that waiting is not expected to mend.
constexpr const char* kOpenFailed = "Fehler beim Öffnen: Die Pipe reagiert nicht!";
// Returned when the waiting time has run out while the server was still refusing.
constexpr const char* kBusy = "Öffnen der Pipe fehlgeschlagen: Pipe reagiert nicht!";
// Returned when no socket could be created at all, before any connection is tried.
constexpr const char* kConfigure = "Fehler beim Konfigurieren des Pipe-Status!";

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

std::string PipeDirectory() {
    std::string folder =
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
    // Without a runtime folder the pipes are looked for in "/tmp/pipe".
    if (folder.empty()) folder = "/tmp";
    return folder + "/pipe";
}

bool PipeSocketPath(const std::string& name, std::string& nativePath) {
    // \\server\pipe\name, separators of either kind.
    if (name.size() < 2 || !IsSeparator(name[0]) || !IsSeparator(name[1])) return false;
    size_t p = 2;
    // For "\\.\pipe\abc" serverEnd is 3, so the server part is the one character at 2; p then
    // becomes 4, pipeEnd is 8 and the last part is "abc".
    const size_t serverEnd = name.find_first_of("\\/", p);
    if (serverEnd == std::string::npos || name.compare(p, serverEnd - p, ".") != 0) return false;
    p = serverEnd + 1;
    const size_t pipeEnd = name.find_first_of("\\/", p);
    if (pipeEnd == std::string::npos || pipeEnd - p != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        // "PIPE" matches as well. The cast is needed because tolower is undefined for negative
        // char values.
        if (std::tolower(static_cast<unsigned char>(name[p + i])) != "pipe"[i]) return false;
    }
    const std::string last = name.substr(pipeEnd + 1);
    // The last part is joined to the pipe folder, so a separator or ".." in it would lead out of
    // that folder.
    if (last.empty() || last == "." || last == ".." ||
        last.find_first_of("\\/") != std::string::npos)
        return false;
    // Written only on success; a refused name leaves the caller's string as it was.
    nativePath = PipeDirectory() + "/" + win::PathToNative(last);
    return true;
}

const char* OpenNamedPipe(int& fd, const std::string& name, int32_t waitMs) {
    fd = -1;
    std::string path;
    sockaddr_un address{};
    // The path must be shorter than sun_path, not just as long, because the copy below also takes
    // its terminating zero.
    if (!PipeSocketPath(name, path) || path.size() >= sizeof address.sun_path) return kOpenFailed;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Each try gets a new socket, since one whose connect failed is not reliably usable again.
        // SOCK_CLOEXEC keeps it out of programs started while the pipe is open.
        const int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (s < 0) return kConfigure;
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            fd = s;
            return nullptr;
        }
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(s);
        // A server whose queue of connections is full, or that is between two
        // listening sockets, refuses for a moment: that is a busy pipe.
        const bool busy = error == EAGAIN || error == ECONNREFUSED;
        // A missing socket file (ENOENT), for example, ends the call at once, whatever waitMs is.
        if (!busy) return kOpenFailed;
        // With waitMs 0 or less there is a single try. With 50 the refused tries come at about 0,
        // 20, 40 and 60 ms, and the last one gives kBusy.
        if (waitMs <= 0 || std::chrono::steady_clock::now() >= deadline) return kBusy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string EnumeratePipes() {
    std::string list;
    const std::string folder = win::PathFromNative(PipeDirectory());
    std::vector<std::string> names = win::ListDirectory(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name == "." || name == "..") continue;
        struct stat info {};
        const std::string native = PipeDirectory() + "/" + win::PathToNative(name);
        // Plain files and folders are left out, as is an entry that vanished after the folder was
        // listed.
        if (::stat(native.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        list += name;
        list += "\n";
    }
    return list;
}

PipeRead ReadPipeMessage(int fd, std::string& message, int32_t waitMs) {
    message.clear();
    pollfd wanted{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&wanted, 1, waitMs < 0 ? -1 : waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return PipeRead::kFailed;
    if (ready == 0) return PipeRead::kNoData;
    // A hangup or error with nothing left to read. Messages that the peer sent before it went
    // still raise POLLIN and are delivered first.
    if (!(wanted.revents & POLLIN)) return PipeRead::kFailed;
    // The length of the next message, so that it is read whole: a message socket
    // drops what does not fit into the buffer of a read.
    const ssize_t length = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0) return PipeRead::kFailed;
    // A length of 0 can mean an empty message or the end of the connection. The hangup flag
    // decides: without it the empty message is returned as kMessage.
    if (length == 0 && (wanted.revents & POLLHUP)) return PipeRead::kFailed;
    message.resize(size_t(length));
    // The peek left the message in the queue; this read takes it out, so the next call sees the
    // following one.
    const ssize_t got = ::recv(fd, message.data(), message.size(), MSG_DONTWAIT);
    if (got < 0) return PipeRead::kFailed;
    message.resize(size_t(got));
    return PipeRead::kMessage;
}

bool WritePipeMessage(int fd, const char* text, size_t length) {
    ssize_t sent;
    do {
        // With MSG_NOSIGNAL a peer that has gone makes send fail; otherwise SIGPIPE would by
        // default end the whole program.
        sent = ::send(fd, text, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(length);
}
