// A help launcher for tests: it keeps the topics (context ids) asked for.
#pragma once

#include "platform/base/win_constants.h"
#include "platform/qt/help.h"

#include <cstdint>
#include <vector>

class HelpTopicRecorder : public win::HelpLauncher {
public:
    HelpTopicRecorder() { win::SetHelpLauncher(this); }
    ~HelpTopicRecorder() override { win::SetHelpLauncher(nullptr); }
    void ShowHelp(win::Window*, uint32_t command, uintptr_t data) override {
        if (command == win::HELP_CONTEXT) topics.push_back(data);
    }
    std::vector<uintptr_t> topics;
};
