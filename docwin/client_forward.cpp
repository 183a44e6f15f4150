// The command window's path to its client.
#include "docwin/client_forward.h"

#include "platform/qt/window.h"
#include "shell/shell_messages.h"

namespace {

// Carries requests and notices to the client through replaceable function pointers, with the kind
// in WPARAM and the record or value in LPARAM.
int64_t SendMessage(win::Window* target, int32_t kind, ClientRequest* record) {
    return int64_t(target->Send(shell::WM_CLIENTREQUEST, win::WPARAM(kind),
                                reinterpret_cast<win::LPARAM>(record)));
}

void PostMessage(win::Window* target, int32_t kind, intptr_t value) {
    // The value is handled after this returns, so it must not point to data that ends with the
    // call.
    target->Post(shell::WM_CLIENTREQUEST, win::WPARAM(kind), win::LPARAM(value));
}

ClientRequestSender gSender = &SendMessage;
ClientNoticePoster gPoster = &PostMessage;

} // namespace

void SetClientRequestSenderForTesting(ClientRequestSender sender) {
    // Keeps gSender non-null, which SendClientRequest relies on.
    gSender = sender ? sender : &SendMessage;
}

int64_t SendClientRequest(win::Window* target, int32_t kind, ClientRequest* record) {
    return target ? gSender(target, kind, record) : 0;
}

void PostClientNotice(win::Window* target, int32_t kind, intptr_t value) {
    if (target) gPoster(target, kind, value);
}
