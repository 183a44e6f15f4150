// The status of a diagram's last drawing: the most severe message recorded.
#pragma once

#include "core/strings/new_str.h"

#include <cstdint>

// Severity 0 nothing, 1 note, 2 warning, 3 error (3 stops the drawing). A later
// entry replaces an earlier one only when it is more severe.
class DrawStatus {
public:
    // The operation names of SetAt, indexed 0 to 5.
    static const char* OperationName(int32_t operation);

    // Records text, value, severity and code when the severity exceeds the
    // current one; a null text empties the message.
    void Set(int32_t code, int32_t severity, const char* text, int32_t value);
    // As Set, the message being the operation's name alone (null text) or
    // "<text> beim <operation> <number + 1>".
    void SetAt(int32_t code, int32_t severity, int32_t operation, int32_t number, const char* text,
               int32_t value);
    // Takes the other status over when it is more severe.
    void TakeIfWorse(const DrawStatus& other);
    // Empties the message and sets everything to 0.
    void Clear();
    // The message cut to 79 characters in a buffer of the calling thread,
    // overwritten by that thread's next call.
    const char* Message() const;

    const char* Text() const { return text.Text(); }
    int32_t Severity() const { return severity; }
    int32_t Value() const { return value; }
    int32_t Code() const { return code; }

private:
    NewStr text;
    int32_t severity = 0;
    int32_t value = 0;
    int32_t code = 0;
};
