// The one road of the interpreter's host requests that the client answers into
// client requests of kind 13, for every host that runs scripts: the command
// window with its own path to its target and the hosts without a window.
#pragma once

#include <cstdint>

struct ClientRequest;
struct CmdRequest;
class Velquo;

// What became of an interpreter host request offered to the client.
enum class ClientForward : int32_t {
    NotClients, // a type the client does not answer: the caller answers it
    Done,       // the request holds the client's answer
    Refused,    // the client (or a missing client) refused it
};

// How a forwarded request travels: sends the record as a client request of
// kind 13 and gives the client's answer (kRequestDone when done).
using ClientRecordSender = intptr_t (*)(void* context, ClientRequest& record);

// An interpreter host request that belongs to the client (data sets, data-set
// objects and the object handles of windows, user tools, clipboard) as a client
// request of kind 13: the sub-kind by the request type, the request's arguments
// in the order the client takes them (a paste hands over its wishes, its array
// and its text), and the answer's slots and Value back into the request. `send`
// with `context` carries the record; null sends it as WM_USER+120 to `client`.
// The client's script chain is brought up to date afterwards. A refused request
// keeps its result field for the caller to answer.
ClientForward ForwardRequestToClient(Velquo* client, CmdRequest& request,
                                     ClientRecordSender send = nullptr, void* context = nullptr);
