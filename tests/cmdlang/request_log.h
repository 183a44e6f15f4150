// A readable log of the requests that the document built-ins send: one line per
// request, "type/param1/param2/param3/code", with the int32 records, double
// records and texts that some operations pass by address written out, so that a
// test can compare what a window would receive.
#pragma once

#include "cmdlang/cmd_context.h"
#include "recording_host.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>

// How a parameter that is an address is written out.
enum class LogParam {
    Plain,   // the number itself
    Ints,    // int32 values, as many as the layout's length (or param2 when 0)
    Doubles, // double values
    Text,    // a NUL-terminated text ("null" for no pointer)
    Pointer, // only whether it is null ("p" or "0")
    Texts,   // texts by pointer ("null" for a null one)
};

struct LogLayout {
    LogParam p2 = LogParam::Plain;
    int32_t n2 = 0;
    LogParam p3 = LogParam::Plain;
    int32_t n3 = 0;
    LogParam p1 = LogParam::Plain;
};

class RequestLog {
public:
    // Installs the hook on the host; layouts are looked up by (type, code).
    void Attach(RecordingHost& host) {
        host.hook = [this](CmdRequest& r) {
            Record(r);
            return serve ? serve(r) : false;
        };
    }
    void Layout(int32_t type, int32_t code, LogLayout layout) { layouts[{type, code}] = layout; }
    void Clear() { text.clear(); }
    // Answers requests in place of the host's scripted answers when it returns true.
    std::function<bool(CmdRequest&)> serve;
    const std::string& Text() const { return text; }

private:
    static std::string Number(intptr_t x) { return std::to_string(int64_t(x)); }

    static std::string Param(intptr_t value, LogParam kind, int32_t n) {
        if (kind == LogParam::Plain) return Number(value);
        if (value == 0) return kind == LogParam::Pointer ? "0" : "null";
        if (kind == LogParam::Pointer) return "p";
        if (kind == LogParam::Text)
            return "'" + std::string(reinterpret_cast<const char*>(value)) + "'";
        std::string out = "[";
        for (int32_t i = 0; i < n; ++i) {
            if (i) out += ",";
            if (kind == LogParam::Texts) {
                const char* t = reinterpret_cast<const char* const*>(value)[i];
                out += t ? "'" + std::string(t) + "'" : std::string("null");
            } else if (kind == LogParam::Ints) {
                out += std::to_string(reinterpret_cast<const int32_t*>(value)[i]);
            } else {
                char buffer[40];
                std::snprintf(buffer, sizeof buffer, "%g",
                              reinterpret_cast<const double*>(value)[i]);
                out += buffer;
            }
        }
        return out + "]";
    }

    void Record(const CmdRequest& r) {
        // Output, errors and the window-kind questions of handle texts are not
        // what the built-ins under test send.
        if (r.type == kReqPrintText || r.type == kReqPrintArray || r.type == kReqError) return;
        LogLayout layout;
        if (auto it = layouts.find({r.type, r.result}); it != layouts.end()) layout = it->second;
        const int32_t n2 = layout.n2 ? layout.n2 : int32_t(r.param2);
        const int32_t n3 = layout.n3 ? layout.n3 : int32_t(r.param2);
        if (!text.empty()) text += " ";
        text += Number(r.type) + "/" + Param(r.param1, layout.p1, 0) + "/" +
                Param(r.param2, layout.p2, n2) + "/" + Param(r.param3, layout.p3, n3) + "/" +
                std::to_string(r.result);
    }

    std::map<std::pair<int32_t, int32_t>, LogLayout> layouts;
    std::string text;
};
