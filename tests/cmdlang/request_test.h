// The fixture of the tests of the document built-ins: a chain of real data sets,
// the recording host with a readable request log, and a table runner that
// compares each statement's output (or error) and the requests it sent.
#pragma once

#include "fake_data_sets.h"
#include "request_log.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct RequestCase {
    const char* statement;
    const char* requests; // the request log ("" for none)
    const char* outcome;  // what it printed, or "!" and the error text
};

class RequestTest : public ScriptTest {
protected:
    explicit RequestTest(int32_t sets = 3) : chain(sets) {}

    void SetUp() override {
        ScriptTest::SetUp();
        log.Attach(host);
    }

    // Runs one statement on the chain; the printed text, or "!" and the error.
    // The host keeps its answers and hook.
    std::string Outcome(const char* statement) {
        host.ClearLog();
        log.Clear();
        if (host.Run(statement, &chain.Access()) != 0) return "!" + host.LastError();
        return host.Printed();
    }

    void RunTable(const std::vector<RequestCase>& cases) {
        for (const RequestCase& c : cases) {
            const std::string outcome = Outcome(c.statement);
            EXPECT_EQ(outcome, c.outcome) << c.statement;
            EXPECT_EQ(log.Text(), c.requests) << c.statement;
        }
    }

    // A new handle variable holding a window handle.
    void Window(const char* name, int16_t type, int32_t id) {
        const std::string declare = std::string("HANDLE ") + name;
        ASSERT_EQ(Run({declare.c_str()}, &chain.Access()), 0);
        Var(name).SetHandle(type, id);
    }

    FakeChain chain;
    RequestLog log;
};
