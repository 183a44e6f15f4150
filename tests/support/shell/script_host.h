// The interpreter's host as the command window is for the client's requests:
// statements run against the real client, their errors and printed text kept
// for the checks.
#pragma once

#include "cmdlang/cmd_eval.h"
#include "shell/client/client_forward_request.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"

#include <string>

struct ScriptHost {
    Velquo* client = nullptr;
    std::string printed;
    std::string error;

    static void Callback(void* self, CmdRequest& request) {
        auto* host = static_cast<ScriptHost*>(self);
        if (request.type == kReqError || request.type == kReqPrintText) {
            const char* text = reinterpret_cast<const char*>(request.param1);
            (request.type == kReqError ? host->error : host->printed) += text ? text : "";
            request.result = 1;
            return;
        }
        if (ForwardRequestToClient(host->client, request) == ClientForward::Done) return;
        request.type = -1;
        request.result = -1;
    }
};
