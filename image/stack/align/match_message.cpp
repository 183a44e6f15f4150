// The star matcher's last-message buffer, one per thread so that jobs running
// side by side do not overwrite each other's diagnostics.
#include "image/stack/align/match_message.h"

#include <cstdarg>
#include <cstdio>

namespace {
// Long enough for the longest diagnostic with its numbers.
constexpr int kMatchMessageSize = 512;
thread_local char g_message[kMatchMessageSize] = "";
} // namespace

void SetMatchMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_message, sizeof g_message, format, args);
    va_end(args);
}

const char* LastMatchMessage() {
    return g_message;
}

void ClearMatchMessage() {
    g_message[0] = '\0';
}
