// Windows that a command file opens and closes while it goes on running: each
// closed window's widgets are gone before the file ends, so a file that works
// in cycles does not gather the windows of every cycle.
#include "program_windows_fixture.h"

#include "docwin/cmd_frame.h"
#include "docwin/data_view.h"
#include "image/window/bitmap_frame.h"
#include "platform/qt/message_box.h"
#include "shell/client/velquo_data.h"
#include "support/docwin/cmd_frame_fixture.h"

#include <QApplication>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ClosedWindowsTest : public ProgramWindowsTest {
protected:
    void SetUp() override {
        ProgramWindowsTest::SetUp();
        RegisterDataViewWindows();
        RegisterCommandWindow();
        RegisterImageWindows();
        ASSERT_TRUE(client->EnsureDataSet(0));
        VelquoData& set = *client->At(0);
        set.X.Construct1D(kArryDouble, 5);
        set.Y.Construct1D(kArryDouble, 5);
        for (int32_t i = 0; i < 5; ++i) {
            set.X.At1D<double>(i) = i;
            set.Y.At1D<double>(i) = i * i;
        }
        window = FreshCommandWindow(client);
        ASSERT_NE(window, nullptr);
        // The file's boxes count the document windows that exist; a window's
        // question whether to save its work before it closes is answered No.
        win::SetMessageBoxHook([this](const win::MessageBoxRequest& box) {
            if (box.text != "offen" && box.text != "zu") return win::IDNO;
            counted.push_back(SubWindows());
            return win::IDOK;
        });
    }
    void TearDown() override {
        win::SetMessageBoxHook(nullptr);
        ResetCommandVariables();
        ProgramWindowsTest::TearDown();
    }
    // The document windows' frames that exist (shown or not).
    static int SubWindows() {
        int n = 0;
        for (QWidget* w : QApplication::allWidgets())
            if (qobject_cast<QMdiSubWindow*>(w)) ++n;
        return n;
    }

    CmdFrame* window = nullptr;
    std::vector<int> counted;
};

// A window of each kind made, closed, and the file goes on: a PAUSE lets the
// waiting messages through, as a file's every line does, and the closed
// window's frame is gone by the box after it. The lines are typed and run with
// Enter, so the file runs inside the key's handler as it does in the program.
TEST_F(ClosedWindowsTest, AWindowClosedByACommandFileIsGoneWhileTheFileRuns) {
    for (const char* make : {"PLOT()", "FIT()", "IMAGE()", "VIEW(1)"}) {
        SCOPED_TRACE(make);
        counted.clear();
        const std::string script = std::string("HANDLE W = ") + make +
                                   "\nMSGBOX(\"offen\")\nW.CLOSE()\nPAUSE(50)\n"
                                   "MSGBOX(\"zu\")";
        window->ClearWindow();
        TypeInto(window->Edit(), script);
        window->Edit()->SelectAll();
        SendKey(window->Edit(), Qt::Key_Return);
        ASSERT_EQ(counted.size(), 2u) << window->Text();
        EXPECT_EQ(counted[1], counted[0] - 1) << window->Text();
        ResetCommandVariables();
        ClearCommandVariables(3);
    }
}

} // namespace
