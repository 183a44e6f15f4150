// Test fixtures for dialogs that run modally over a main window, with the test
// driver acting as the user.
#pragma once

#include "platform/qt/app.h"
#include "platform/testing/test_driver.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The same with a temporary folder for the files the dialogs read.
class MainFrameFileTest : public MainFrameTest {
protected:
    // Writes the text as a file of the folder; returns its path.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = folder.File(name);
        WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    }
    TempFolder folder;
};
