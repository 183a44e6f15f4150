// Named pipes of scripts: a pipe name "\\.\pipe\name" is a Unix domain socket of
// message type (SOCK_SEQPACKET) in the folder "pipe" of the user's runtime
// folder, served by another program; scripts connect to it, send messages and
// read the answers in message order.
#pragma once

#include <cstdint>
#include <string>

// The native folder of the pipes (not created here).
std::string PipeDirectory();

// The native socket path of a pipe name ("\" and "/" both separate); false for a
// name that is not a pipe of this computer ("." as server) or whose last part is
// empty, "." or "..", or holds a separator.
bool PipeSocketPath(const std::string& name, std::string& nativePath);

// Connects to a pipe. While the pipe is busy (its server does not take the
// connection yet) it is tried again for up to waitMs milliseconds. Null on
// success, else the error text; `fd` is -1 then.
const char* OpenNamedPipe(int& fd, const std::string& name, int32_t waitMs);

// The names of the pipes in the pipe folder, each followed by "\n"; empty when
// there are none or the folder cannot be read.
std::string EnumeratePipes();

enum class PipeRead { kMessage, kNoData, kFailed };
// Reads the next whole message. With waitMs -1 it waits for one; otherwise at
// most waitMs milliseconds, and kNoData when none came. kFailed when the peer
// has gone or the read failed.
PipeRead ReadPipeMessage(int fd, std::string& message, int32_t waitMs);
// Sends the text as one message; false when it could not be sent.
bool WritePipeMessage(int fd, const char* text, size_t length);
