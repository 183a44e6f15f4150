// A test fixture for dialogs that run modally over a main window, with the test
// driver acting as the user.
#pragma once

#include "platform/qt/app.h"
#include "platform/testing/test_driver.h"

#include <gtest/gtest.h>

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.Attr().style = 0;
        ASSERT_TRUE(frame.Create());
        frame.ShowWindow(win::SW_SHOW);
        win::App::Instance().SetMainWindow(&frame);
    }
    void TearDown() override { win::App::Instance().SetMainWindow(nullptr); }
    win::Window frame;
    win::TestDriver driver;
};
