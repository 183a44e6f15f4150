// Checks a dialog the way a person asks it for help: F1 opens the dialog's own
// topic, and the dialog names that topic as every dialog of the program does.
#pragma once

#include "platform/base/win_constants.h"
#include "platform/qt/help.h"
#include "platform/qt/window.h"
#include "platform/testing/test_driver.h"

#include <QVariant>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

inline void ExpectF1OpensTopic(win::Window& dialog, int32_t topic) {
    ASSERT_NE(dialog.Widget(), nullptr);
    EXPECT_EQ(dialog.Widget()->property(win::kHelpTopicProperty).toInt(), topic);
    struct Recorder : win::HelpLauncher {
        std::vector<uintptr_t> topics;
        void ShowHelp(win::Window*, uint32_t command, uintptr_t data) override {
            if (command == win::HELP_CONTEXT) topics.push_back(data);
        }
    } help;
    win::HelpLauncher* const before = win::GetHelpLauncher();
    win::SetHelpLauncher(&help);
    win::TestDriver::PressKey(dialog, Qt::Key_F1);
    win::SetHelpLauncher(before);
    EXPECT_EQ(help.topics, std::vector<uintptr_t>{uintptr_t(topic)});
}
