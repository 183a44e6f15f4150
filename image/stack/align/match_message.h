// The star matcher's last-message buffer: every diagnostic of the matcher and of
// the transformation fit replaces the previous one; a failing run returns it.
#pragma once

// Formats a message (printf rules) into the buffer of the calling thread.
void SetMatchMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The last message of the calling thread ("" when none).
const char* LastMatchMessage();

// Empties the buffer.
void ClearMatchMessage();
