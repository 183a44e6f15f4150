// Programs and documents started by scripts: the argument text of a script is
// split into an argument list by the quoting rules of a command line and handed
// to the program directly, never to a shell, so that ";", "$(...)" and the like
// reach the program as plain characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Flags of the second byte of a start request.
inline constexpr uint32_t kStartHidden = 1;
inline constexpr uint32_t kStartInProgramDir = 2;
inline constexpr uint32_t kStartWaitIdle = 4;
inline constexpr uint32_t kStartWaitEnd = 8;

// Splits an argument text: blanks and tabs separate arguments; double quotes
// group (a doubled quote inside quotes is one quote); 2n backslashes before a
// quote give n backslashes, 2n+1 give n and a literal quote; other backslashes
// are plain characters. An empty or null text gives no arguments.
std::vector<std::string> SplitArguments(const char* text);

// Starts a program (program path, or a name searched on the PATH) with the
// arguments of `arguments`. Returns 0 when it started and the start was not
// waited for; with kStartWaitEnd the program's exit code (128 plus the signal
// number when a signal ended it). A program that cannot be started gives a
// system error code: ENOENT when there is no such program, EACCES when the file
// may not be executed, ENOEXEC when it could not be run. Hidden and the wait for
// input have no meaning for a Linux process and are ignored (starting returns
// once the program runs).
int32_t StartProgram(const std::string& program, const char* arguments, uint32_t flags);

// Opens a document or a program as the desktop would: an executable file is
// started like StartProgram (an ".exe" added to a name that exists without it is
// dropped); anything else is handed to the desktop's opener. Returns 0 on
// success, ENOENT for a missing file, ENOEXEC when the desktop could not open it.
int32_t OpenDocument(const std::string& name, const char* arguments, uint32_t flags);

// The desktop's opener of documents and links (a program path or a URL); true
// when it was handed on.
using DocumentOpener = bool (*)(const std::string& target);
