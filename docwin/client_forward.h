// How the command window reaches its client: requests that the client answers
// (a kind and the request record, answered 1000 when done) and notices that are
// only posted. By default both travel as the client-request message to the
// target window; the shell, or a test, may install its own path.
#pragma once

#include "uikit/dialogs/message_boxes.h"

#include <cstdint>

namespace win {
class Window;
}

// The record's fields as the command window fills them: the sub-kind, the
// answer, and parameters 0 to 3 (A, B, C and the text field).
inline int32_t& RequestSubKind(ClientRequest& r) {
    return r.Number;
}
inline int32_t& RequestResult(ClientRequest& r) {
    return r.Value;
}
inline intptr_t RequestParam(const ClientRequest& r, int i) {
    switch (i) {
    case 0:
        return r.ArgA;
    case 1:
        return r.ArgB;
    case 2:
        return r.ArgC;
    default:
        return reinterpret_cast<intptr_t>(r.Text);
    }
}
inline void SetRequestParam(ClientRequest& r, int i, intptr_t value) {
    switch (i) {
    case 0:
        r.ArgA = value;
        return;
    case 1:
        r.ArgB = value;
        return;
    case 2:
        r.ArgC = value;
        return;
    default:
        r.Text = reinterpret_cast<const char*>(value);
        return;
    }
}

using ClientRequestSender = int64_t (*)(win::Window* target, int32_t kind, ClientRequest* record);
using ClientNoticePoster = void (*)(win::Window* target, int32_t kind, intptr_t value);

// Null restores the default path.
void SetClientRequestSenderForTesting(ClientRequestSender sender);

// Sends a request and returns the client's answer (0 without a target).
int64_t SendClientRequest(win::Window* target, int32_t kind, ClientRequest* record);
// Posts a notice (nothing without a target).
void PostClientNotice(win::Window* target, int32_t kind, intptr_t value);
