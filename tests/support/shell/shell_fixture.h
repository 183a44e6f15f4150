// A main frame with its MDI client built in the test process, as the program
// builds them, with the shell's resources registered.
#pragma once

#include "platform/qt/app.h"
#include "shell/client/velquo.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/frame/dec_mdi_frame.h"
#include "shell/shell_resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterShellResources();
        arguments = Arguments();
        frame = MakeFrame();
        client = MakeClient(frame.get());
        frame->SetClient(client);
        if (auto menu = win::Menu::Load(7100)) frame->SetMenu(*menu);
        ASSERT_TRUE(frame->Create());
        win::App::Instance().SetMainWindow(frame.get());
        frame->ShowWindow(win::SW_SHOWNORMAL);
    }
    void TearDown() override {
        win::App::Instance().SetMainWindow(nullptr);
        frame->Destroy(0);
        frame.reset();
        win::App::Instance().DeleteCondemned();
    }
    virtual Velquo* MakeClient(win::Window* parent) { return new Velquo(parent); }
    virtual std::unique_ptr<DecMDIFrame> MakeFrame() {
        return std::make_unique<DecMDIFrame>("Velquo", "VelquoApp", int(arguments.size()),
                                             arguments.data());
    }
    // The command line of the program (its name first).
    virtual std::vector<const char*> Arguments() const { return {"velquo"}; }
    // A document window of a kind's counter, created at a size.
    DMDIChild* NewWindow(int32_t* counter, const char* caption = "Fenster") {
        auto* w = new DMDIChild(client, caption, counter);
        w->CreateWithSize(200, 150, -1);
        return w;
    }

    std::vector<const char*> arguments;
    std::unique_ptr<DecMDIFrame> frame;
    Velquo* client = nullptr;
};
