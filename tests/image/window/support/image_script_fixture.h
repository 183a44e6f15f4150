// A client with the command window, for tests that run command files on image
// windows: RunFile writes the lines as a command file, runs it and returns what
// each line beginning with "?" printed.
#pragma once

#include "image_window_fixture.h"
#include "cmdlang/cmd_symbols.h"
#include "shell/client/client_windows.h"
#include "docwin/cmd_frame.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_request.h"

#include <QApplication>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

class ImageScriptTest : public ImageWindowClientTest {
protected:
    void SetUp() override {
        ImageWindowClientTest::SetUp();
        RegisterCommandWindow();
        ClearCommandVariables(3);
        window = EnsureCommandWindow(client);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        ClearCommandVariables(3);
        SetObjectKindHandler(kCoImage, nullptr);
        ImageWindowClientTest::TearDown();
    }
    // Runs the lines as a command file; what each line beginning with "?" printed.
    std::vector<std::string> RunFile(const std::vector<std::string>& lines) {
        const std::string path = dir.filePath("bild.dcm").toStdString();
        {
            std::ofstream out(path, std::ios::binary);
            for (const std::string& l : lines)
                out << l << "\r\n";
        }
        const size_t before = window->Text().size();
        RunCommandFile(client, true, path.c_str());
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const std::string text = window->Text().substr(before);
        std::vector<std::string> printed;
        size_t at = 0;
        for (const std::string& l : lines) {
            const size_t found = text.find(l, at);
            if (found == std::string::npos) break;
            at = found + l.size();
            // A value stands on the line below its statement.
            if (l[0] != '?') continue;
            if (text.compare(at, 2, "\r\n") == 0) at += 2;
            const size_t end = text.find_first_of("\r\n", at);
            printed.push_back(text.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? text.size() : end;
        }
        return printed;
    }
    ImageWindow* LastImageWindow() {
        for (DMDIChild* child : client->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<BitmapFrame*>(child)) return f->View();
        return nullptr;
    }

    QTemporaryDir dir;
    CmdFrame* window = nullptr;
    win::TestDriver driver;
};
