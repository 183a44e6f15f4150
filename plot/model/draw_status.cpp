// The status of a diagram's last drawing.
#include "plot/model/draw_status.h"

#include "core/strings/text_helpers.h"

#include <cstring>

namespace {

// The position is the operation number callers pass, so new names belong at the end, together with
// a higher bound in OperationName.
const char* const kOperationNames[] = {
    "Zeichnen der Achse",
    "Zeichnen von Kurve",
    "Berechnen der Achse",
    "Vorbereiten der Ausgabe",
    "Nicht genug Speicher, um neue Kurven zu erzeugen!",
    "Zugriff auf Kurve",
};

} // namespace

const char* DrawStatus::OperationName(int32_t operation) {
    // An unknown operation gives an empty text and not null, which SetAt relies on when it
    // measures the name.
    if (operation < 0 || operation > 5) return "";
    return kOperationNames[operation];
}

void DrawStatus::Set(int32_t newCode, int32_t newSeverity, const char* message, int32_t newValue) {
    // On equal severity the first entry stays, and severity 0 is never recorded.
    if (newSeverity <= severity) return;
    text.Assign(message ? message : "");
    value = newValue;
    severity = newSeverity;
    code = newCode;
}

void DrawStatus::SetAt(int32_t newCode, int32_t newSeverity, int32_t operation, int32_t number,
                       const char* message, int32_t newValue) {
    if (newSeverity <= severity) return;
    value = newValue;
    code = newCode;
    severity = newSeverity;
    const char* name = OperationName(operation);
    if (!message) {
        text.Assign(name);
        return;
    }
    // The extra 50 cover " beim ", a number of up to 11 characters and the final zero.
    const int64_t room = int64_t(std::strlen(message)) + int64_t(std::strlen(name)) + 50;
    text.AssignFmtV(int32_t(room), "%s beim %s %d", message, name, number + 1);
}

void DrawStatus::TakeIfWorse(const DrawStatus& other) {
    // Compared as in Set, so a tie keeps this status unchanged.
    if (other.severity <= severity) return;
    text.Assign(other.text.Text());
    severity = other.severity;
    value = other.value;
    code = other.code;
}

void DrawStatus::Clear() {
    text.Assign("");
    severity = 0;
    value = 0;
    code = 0;
}

const char* DrawStatus::Message() const {
    // One buffer per thread: diagrams drawn on different threads do not
    // overwrite each other's message.
    thread_local char buffer[80];
    StrCopyN(buffer, text.Text(), sizeof buffer);
    return buffer;
}
