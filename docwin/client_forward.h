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

// The record's fields as the command window fills them.
inline int32_t& RequestSubKind(ClientRequest& r) {
    return r.value[0];
}
inline int32_t& RequestResult(ClientRequest& r) {
    return r.value[1];
}
inline intptr_t RequestParam(const ClientRequest& r, int i) {
    return reinterpret_cast<intptr_t>(r.data[i]);
}
inline void SetRequestParam(ClientRequest& r, int i, intptr_t value) {
    r.data[i] = reinterpret_cast<void*>(value);
}

// Request kinds of the client-request message used by the command window.
inline constexpr int32_t kClientDataNotice = 8;
inline constexpr int32_t kClientObjectRequest = 13;
inline constexpr int32_t kClientClearEventQueue = 20;

using ClientRequestSender = int64_t (*)(win::Window* target, int32_t kind, ClientRequest* record);
using ClientNoticePoster = void (*)(win::Window* target, int32_t kind, intptr_t value);

// Null restores the default path.
void SetClientRequestSender(ClientRequestSender sender);
void SetClientNoticePoster(ClientNoticePoster poster);

// Sends a request and returns the client's answer (0 without a target).
int64_t SendClientRequest(win::Window* target, int32_t kind, ClientRequest* record);
// Posts a notice (nothing without a target).
void PostClientNotice(win::Window* target, int32_t kind, intptr_t value);
