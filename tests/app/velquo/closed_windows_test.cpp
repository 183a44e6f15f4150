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

#include <QAbstractAnimation>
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

// What a cycle of everyday work leaves behind while the file goes on: the
// widgets of every kind (the fit's progress dialog, the tool bar's buttons of
// each window's group) and the objects Qt keeps for its layouts. A file that
// repeats the cycle for hours would gather them all; after the first cycles
// the counts stay where they are.
TEST_F(ClosedWindowsTest, CyclesOfWorkInACommandFileLeaveNoWidgetsBehind) {
    struct Count {
        int widgets = 0;
        int animations = 0;
    };
    std::vector<Count> after;
    win::SetMessageBoxHook([&after](const win::MessageBoxRequest& box) {
        if (box.text != "Stand") return win::IDNO;
        Count c;
        for (QWidget* w : QApplication::allWidgets()) {
            ++c.widgets;
            for (QObject* child : w->children())
                if (qobject_cast<QAbstractAnimation*>(child)) ++c.animations;
        }
        after.push_back(c);
        return win::IDOK;
    });
    const std::string script =
        "VAR I = 0\n"
        "HANDLE P\nHANDLE F\nHANDLE B\nHANDLE V\n"
        "DIM(DS(1), 200)\n"
        "FILL(DS(1).X(), 0, 10, 0)\n"
        "Y1 = 1.5 * EXP(-(X1 - 4) * (X1 - 4) / 0.8) + 0.01 * SIN(17 * X1)\n"
        "WHILE (I < 5) {\n"
        "  P = PLOT()\n  P.ADDDIAG(2)\n  P.ADDCURVE(1)\n  P.SETDIRTY(0)\n  P.CLOSE()\n"
        "  F = FIT()\n  F.SETDATA(DS(1))\n  F.SETMODEL(3, 1)\n"
        "  F.SETPARAM(1, 1)\n  F.SETPARAM(2, 3.5)\n  F.SETPARAM(3, 1)\n"
        "  F.ITERATE(30, 1e-10)\n  F.CLOSE()\n"
        "  B = IMAGE()\n  B.DIM(160, 120, 0)\n  B.SETDIRTY(0)\n  B.CLOSE()\n"
        "  V = VIEW(1)\n  V.CLOSE()\n"
        "  PAUSE(20)\n"
        "  I = I + 1\n"
        "  IF (I == 2 || I == 5) {\n    MSGBOX(\"Stand\")\n  }\n"
        "}\n";
    TypeInto(window->Edit(), script);
    window->Edit()->SelectAll();
    SendKey(window->Edit(), Qt::Key_Return);
    ASSERT_EQ(after.size(), 2u) << window->Text();
    EXPECT_EQ(after[1].widgets, after[0].widgets) << window->Text();
    EXPECT_EQ(after[1].animations, after[0].animations);
    EXPECT_EQ(after[1].animations, 0);
}

} // namespace
