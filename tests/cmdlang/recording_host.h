// A recording host for the interpreter's tests: it logs every request with the
// texts it carries, answers from a script of answers per request type (1 when
// none is scripted), refuses the types it is told not to serve, and collects the
// printed output and error messages. Later language tests reuse it.
#pragma once

#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_eval.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class DataSetAccess;

struct RecordedRequest {
    int32_t type = 0;
    intptr_t param1 = 0;
    intptr_t param2 = 0;
    intptr_t param3 = 0;
    int32_t resultIn = 0;
    // The text of param1 for the types that carry one there (2, 3, 28).
    std::string text;
    // The command text of request 4 (param2) and the parameters of request 3
    // (param3), which live only while the request is served.
    std::string text2;
    std::string text3;
};

class RecordingHost {
public:
    RecordingHost() = default;
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // Runs one statement through ExecuteCommandText with this host.
    int32_t Run(const char* text, DataSetAccess* access = nullptr);
    // Runs several statements; stops at the first negative code and returns it, and
    // after a statement during which a dialog was cancelled without the go-on flag,
    // as the command window stops its command file then.
    int32_t RunAll(const std::vector<const char*>& texts, DataSetAccess* access = nullptr);

    // Answers for a request type, used in order; the last one repeats.
    void Answer(int32_t type, std::vector<int32_t> results) {
        answers[type] = {results.begin(), results.end()};
    }
    // Types the host does not serve (answered with type and result -1).
    void Refuse(int32_t type) { refused.insert(type); }
    // Called for every request before the scripted answer is applied; returning
    // true means the hook answered the request itself.
    std::function<bool(CmdRequest&)> hook;

    // All requests, in order, and those of one type.
    const std::vector<RecordedRequest>& Log() const { return log; }
    std::vector<RecordedRequest> OfType(int32_t type) const;
    int32_t Count(int32_t type) const { return int32_t(OfType(type).size()); }
    // The texts printed by request 28, joined with "|".
    std::string Printed() const;
    // The messages received by request 2 (the last one, or "" when none).
    std::string LastError() const;
    void Clear();
    // Forgets the requests and the stop only, keeping answers, refusals and hook.
    void ClearLog() {
        log.clear();
        stopped = false;
    }
    // Whether a dialog was cancelled without the go-on flag since the last Clear.
    bool Stopped() const { return stopped; }

    static void Callback(void* host, CmdRequest& request);

private:
    void Serve(CmdRequest& request);
    void Respond(CmdRequest& request);

    std::vector<RecordedRequest> log;
    std::map<int32_t, std::deque<int32_t>> answers;
    std::set<int32_t> refused;
    bool stopped = false;
    std::vector<ForEachState*> forEach;
    std::vector<ChannelLoopState*> channelLoops;
};
