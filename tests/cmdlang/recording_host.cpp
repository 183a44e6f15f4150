// The recording test host.
#include "recording_host.h"

#include "cmdlang/cmd_dialog_requests.h"

// Passes command texts to ExecuteCommandText with this object as the host pointer, so a request
// comes back through the static Callback to Serve. Serve has Respond log and answer it, then
// decides whether a cancelled dialog stops the script. OfType, Printed and LastError read that
// log. Loop states taken from requests belong to this object and are freed here, not by Clear.
RecordingHost::~RecordingHost() {
    for (ForEachState* s : forEach)
        delete s;
    for (ChannelLoopState* s : channelLoops)
        delete s;
}

int32_t RecordingHost::Run(const char* text, DataSetAccess* access) {
    return ExecuteCommandText(text, access, &RecordingHost::Callback, this, false);
}

int32_t RecordingHost::RunAll(const std::vector<const char*>& texts, DataSetAccess* access) {
    for (const char* t : texts) {
        const int32_t code = Run(t, access);
        // A positive code does not end the run; it is dropped and the loop goes on to the next
        // text.
        if (code < 0) return code;
        if (stopped) break;
    }
    return 0;
}

std::vector<RecordedRequest> RecordingHost::OfType(int32_t type) const {
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : log) {
        if (r.type == type) out.push_back(r);
    }
    return out;
}

std::string RecordingHost::Printed() const {
    std::string out;
    for (const RecordedRequest& r : log) {
        if (r.type != kReqPrintText) continue;
        if (!out.empty()) out += "|";
        out += r.text;
    }
    return out;
}

std::string RecordingHost::LastError() const {
    std::string out;
    for (const RecordedRequest& r : log) {
        if (r.type == kReqError) out = r.text;
    }
    return out;
}

void RecordingHost::Clear() {
    log.clear();
    answers.clear();
    refused.clear();
    hook = nullptr;
    stopped = false;
}

void RecordingHost::Callback(void* host, CmdRequest& request) {
    static_cast<RecordingHost*>(host)->Serve(request);
}

void RecordingHost::Serve(CmdRequest& request) {
    // The go-on flag arrives in bit 0 of result, the field Respond overwrites with the answer, so
    // it must be read first.
    const int32_t goOn = request.result & 1;
    Respond(request);
    // Cancel of a message box (button 2) or of an input dialog (answer 0) ends the
    // command file unless the script asked to go on.
    const bool dialog = request.type == kReqMessageBox ||
                        (request.type >= kReqInputNumbers && request.type <= kReqInputString);
    const int32_t cancel = request.type == kReqMessageBox ? 2 : 0;
    // The type is looked at after Respond: a refused request then has type -1, counts as no dialog
    // and cannot stop the script.
    if (dialog && request.result == cancel && !goOn) stopped = true;
}

void RecordingHost::Respond(CmdRequest& request) {
    RecordedRequest r;
    r.type = request.type;
    r.param1 = request.param1;
    r.param2 = request.param2;
    r.param3 = request.param3;
    r.resultIn = request.result;
    if ((request.type == kReqError || request.type == kReqPrintText || request.type == kReqExec) &&
        request.param1) {
        r.text = reinterpret_cast<const char*>(request.param1);
    }
    if (request.type == kReqUserCommand && request.param2)
        r.text2 = reinterpret_cast<const char*>(request.param2);
    if (request.type == kReqExec && request.param2 >= 0 && request.param3)
        r.text3 = reinterpret_cast<const char*>(request.param3);
    // Logged before hook, refusal or answer can change the request, so the entry keeps the values
    // as they were sent.
    log.push_back(r);
    if (hook && hook(request)) return;
    if (refused.count(request.type)) {
        request.type = -1;
        request.result = -1;
        return;
    }
    // Reached only when neither the hook nor a refusal has ended the call, so loop states from
    // those requests are not taken over.
    if (request.type == kReqForEach)
        forEach.push_back(reinterpret_cast<ForEachState*>(request.param1));
    if (request.type == kReqChannelLoop)
        channelLoops.push_back(reinterpret_cast<ChannelLoopState*>(request.param1));
    auto it = answers.find(request.type);
    if (it == answers.end() || it->second.empty()) {
        request.result = 1;
        return;
    }
    request.result = it->second.front();
    // The last answer stays in the queue: answers 1, 2 give 1, 2, 2 and so on.
    if (it->second.size() > 1) it->second.pop_front();
}
