// The command language's window requests answered by the client, run from a
// command file in the command window: windows found by kind, number and caption,
// checked, titled, shown, moved, sized, coloured, given axis ranges and titles,
// and closed.
#include "docwin/window_requests.h"

#include "support/docwin/cmd_frame_fixture.h"
#include "plot/model/diagram_axes.h"
#include "shell/client/client_windows.h"
#include "data_view_fixture.h"
#include "plot/model/axis.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_window.h"
#include "shell/client/client_request.h"
#include "shell/docwin/dmdi_child.h"
#include "platform/qt/controls.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using win::TestDriver;

class WindowRequestsTest : public DataViewTest {
protected:
    void SetUp() override {
        DataViewTest::SetUp();
        RegisterCommandWindow();
        MakeNamedCurves(3);
        window = FreshCommandWindow(client);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        ResetCommandVariables();
        DataViewTest::TearDown();
    }
    // Runs the lines as a command file; what each line beginning with "?" printed
    // (the window echoes the line and prints its value on the line below).
    std::vector<std::string> RunFile(const std::vector<std::string>& lines) {
        const std::string path = dir.filePath("fenster.dcm").toStdString();
        {
            std::ofstream out(path, std::ios::binary);
            for (const std::string& l : lines)
                out << l << "\r\n";
        }
        const size_t before = window->Text().size();
        RunCommandFile(client, true, path.c_str());
        const std::string text = window->Text().substr(before);
        std::vector<std::string> printed;
        size_t at = 0;
        for (const std::string& l : lines) {
            const size_t found = text.find(l, at);
            if (found == std::string::npos) break;
            at = found + l.size();
            if (l[0] != '?') continue;
            if (text.compare(at, 2, "\r\n") == 0) at += 2;
            const size_t end = text.find_first_of("\r\n", at);
            printed.push_back(text.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? text.size() : end;
        }
        return printed;
    }

    QTemporaryDir dir;
    CmdFrame* window = nullptr;
    win::TestDriver driver;
};

TEST_F(WindowRequestsTest, AScriptFindsShowsMovesTitlesAndClosesADataView) {
    for (int32_t n : {0, 1})
        client->At(n)->SetFlag(true, kSetInView);
    DataFrame* view = NewDataView(*client, kSetInView);
    ASSERT_NE(view, nullptr);
    const int32_t id = view->WindowId();
    PlotWindow* plot =
        NewPlotFrame(client, NewDefaultDiagram(kDiagram2D), nullptr, nullptr, nullptr);
    ASSERT_NE(plot, nullptr);
    const int32_t plotId = dynamic_cast<DMDIChild*>(plot->Parent())->WindowId();

    const std::vector<std::string> out = RunFile({
        "HANDLE W = FIND(1, 1)",
        "?W.HANDLE()",
        "?W.ISVALID()",
        "?W.SETTITLE(\"Messung A\") > 0",
        "?W.GETTITLE()",
        "?FIND(1, \"Messung A\", 0).HANDLE()",
        "?FIND(2, 1).HANDLE()",
        "?FIND(1, 2).HANDLE()",
        "?W.SETPOS(30, 40) > 0",
        "?W.SETSIZE(320, 210) > 0",
        "?W.SHOW(3) > 0",
        "?W.SHOW(5)",
        "?W.SETCOLOR(0x0000FF) > 0",
        "?W.SETAXIS(0, , 2, 8)",
        "?W.SETAXISTEXT(0, \"Zeit [s]\")",
        "?W.CLOSE()",
        "?W.ISVALID()",
    });
    ASSERT_EQ(out.size(), 16u) << window->Text();
    EXPECT_EQ(out[0], std::to_string(id));
    EXPECT_EQ(out[1], "1");
    EXPECT_EQ(out[2], "1");
    EXPECT_EQ(out[3], "Messung A");
    EXPECT_EQ(out[4], std::to_string(id));
    EXPECT_EQ(out[5], std::to_string(plotId));
    EXPECT_EQ(out[6], "0"); // no second data view
    EXPECT_EQ(out[7], "1");
    EXPECT_EQ(out[8], "1");
    EXPECT_EQ(out[9], "1");
    EXPECT_EQ(out[10], "0"); // modes 4 to 7 do nothing
    EXPECT_EQ(out[11], "1");
    EXPECT_EQ(out[12], "1");
    EXPECT_EQ(out[13], "1");
    EXPECT_EQ(out[14], "1");
    EXPECT_EQ(out[15], "0");
    EXPECT_EQ(client->Windows().FindChildById(id), nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(WindowRequestsTest, TheWindowChangesAsTheScriptAsked) {
    client->At(0)->SetFlag(true, kSetInView);
    DataFrame* view = NewDataView(*client, kSetInView);
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> out = RunFile({
        "HANDLE W = FIND(1, 1)",
        "?W.SETPOS(30, 40) > 0",
        "?W.SETSIZE(320, 210) > 0",
        "?W.SETCOLOR(0x0000FF) > 0",
        "?W.SETAXIS(0, , 2, 8)",
        "?W.SETAXISTEXT(0, \"Zeit [s]\")",
    });
    ASSERT_EQ(out.size(), 5u) << window->Text();
    const win::RECT r = view->GetWindowRect();
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(r.bottom - r.top, 210);
    const win::POINT at = client->ScreenToClient(win::POINT{r.left, r.top});
    EXPECT_EQ(at.x, 30);
    EXPECT_EQ(at.y, 40);
    EXPECT_EQ(view->View()->DiagWindow::backgroundColor, 0x0000FF);
    const Axis* x = AxesOf(view->View()->Diag()).AxisById(0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->rangeMin, 2);
    EXPECT_EQ(x->rangeMax, 8);
    EXPECT_STREQ(x->title, "Zeit [s]");
    EXPECT_TRUE(view->View()->StateFlags() & kViewLimitsFixed);
}

// Scaling axis groups automatically leaves the view free to follow its data;
// the user's fixed limits stay as they were.
TEST_F(WindowRequestsTest, AnAutomaticScalingOfTheAxesFixesNoLimits) {
    client->At(0)->SetFlag(true, kSetInView);
    DataFrame* view = NewDataView(*client, kSetInView);
    ASSERT_NE(view, nullptr);
    view->View()->SetStateFlag(kViewLimitsFixed, false);
    view->View()->modified = 0;
    const std::vector<std::string> out = RunFile({"HANDLE W = FIND(1, 1)", "?W.SETAXIS(-1)"});
    ASSERT_EQ(out.size(), 1u) << window->Text();
    EXPECT_EQ(out[0], "1");
    EXPECT_FALSE(view->View()->StateFlags() & kViewLimitsFixed);
    EXPECT_TRUE(view->View()->modified);
}

// FIND with a number below 1 lets the user choose among the windows of the
// kind: the script's text is the chooser's caption, the active window (the view
// made last) is offered, Up and Enter take the one above; Escape gives none.
TEST_F(WindowRequestsTest, FindWithoutANumberLetsTheUserChooseByKeys) {
    std::vector<DataFrame*> views;
    for (int32_t n : {0, 1}) {
        client->Chain().SetAllFlags(kSetInView, false);
        client->At(n)->SetFlag(true, kSetInView);
        views.push_back(NewDataView(*client, kSetInView));
        ASSERT_NE(views.back(), nullptr);
        views.back()->SetWindowText(n == 0 ? "Messung A" : "Messung B");
    }
    std::vector<std::string> listed;
    int offered = -1;
    std::string caption;
    driver.OnNextModal([&](win::Window& d) {
        caption = d.GetWindowText();
        auto* list = dynamic_cast<win::ListBox*>(d.ChildWithId(IDC_CHILD_LIST));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->GetCount(); ++i)
            listed.push_back(list->GetString(i));
        offered = list->GetSelIndex();
        // Keys to the list as they reach it when it holds the focus.
        QWidget* keys = list->Widget();
        if (auto* inner = keys->findChild<QListWidget*>()) keys = inner;
        QTest::keyClick(keys, Qt::Key_Up);
        QTest::keyClick(keys, Qt::Key_Return);
    });
    driver.OnNextModal([](win::Window& d) { TestDriver::PressKey(d, Qt::Key_Escape); });
    const std::vector<std::string> out = RunFile({
        "?FIND(1, 0, \"Datenfenster wählen:\").HANDLE()",
        "?FIND(1, 0, \"Datenfenster wählen:\").HANDLE()",
    });
    ASSERT_EQ(out.size(), 2u) << window->Text();
    EXPECT_EQ(caption, "Datenfenster wählen:");
    EXPECT_EQ(listed, (std::vector<std::string>{"Messung A", "Messung B"}));
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(out[0], std::to_string(views[0]->WindowId()));
    EXPECT_EQ(out[1], "0");
    EXPECT_TRUE(driver.Boxes().empty());
}

// Windows of every kind FIND takes, one each made with an id of its kind's
// counter (as the menus and scripts make them) and one with a fixed id (as a
// project makes them): found by number, by caption and in the chooser, and
// nothing past the last one. THIS is the command window's own handle.
TEST_F(WindowRequestsTest, FindReachesEveryKindOfWindowByNumberCaptionAndChoice) {
    struct Kind {
        int32_t kind;
        WindowCounter counter;
        int32_t fixedId;
        const char* caption;
    };
    const Kind kinds[] = {
        {3, kCntFit, 10320, "Kurvenfit"},
        {4, kCntOptics, 5320, "Optik"},
        {5, kCntImage, 20320, "Bild"},
        {6, kCntInputGrid, 5120, "Dateneingabe"},
    };
    for (const Kind& k : kinds) {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < 2; ++i) {
            const std::string caption = std::string(k.caption) + " " + std::to_string(i + 1);
            auto* w = i == 0 ? new DMDIChild(client, caption.c_str(),
                                             client->Windows().Counter(k.counter))
                             : new DMDIChild(client, caption.c_str(), k.fixedId);
            ASSERT_TRUE(w->CreateWithSize(300, 200, -1)) << caption;
            w->SetWindowText(caption);
            ids.push_back(w->WindowId());
        }
        std::vector<std::string> listed;
        driver.OnNextModal([&](win::Window& d) {
            auto* list = dynamic_cast<win::ListBox*>(d.ChildWithId(IDC_CHILD_LIST));
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->GetCount(); ++i)
                listed.push_back(list->GetString(i));
            list->SetSelIndex(1);
            TestDriver::PressKey(d, Qt::Key_Return);
        });
        const std::string n = std::to_string(k.kind);
        const std::vector<std::string> out = RunFile({
            "?FIND(" + n + ", 1).HANDLE()",
            "?FIND(" + n + ", 2).HANDLE()",
            "?FIND(" + n + ", 3).HANDLE()",
            "?FIND(" + n + ", \"" + k.caption + " 2\").HANDLE()",
            "?FIND(" + n + ", 0).HANDLE()",
        });
        ASSERT_EQ(out.size(), 5u) << window->Text();
        EXPECT_EQ(out[0], std::to_string(ids[0])) << n;
        EXPECT_EQ(out[1], std::to_string(ids[1])) << n;
        EXPECT_EQ(out[2], "0") << n;
        EXPECT_EQ(out[3], std::to_string(ids[1])) << n;
        EXPECT_EQ(out[4], std::to_string(ids[1])) << n;
        EXPECT_EQ(listed, (std::vector<std::string>{std::string(k.caption) + " 1",
                                                    std::string(k.caption) + " 2"}))
            << n;
    }
    const std::vector<std::string> self = RunFile({"?THIS.HANDLE()", "?THIS.ISVALID()"});
    ASSERT_EQ(self.size(), 2u) << window->Text();
    EXPECT_EQ(self[0], std::to_string(window->WindowId()));
    EXPECT_EQ(self[1], "1");
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

TEST_F(WindowRequestsTest, RequestCodesAnswerAsTheClientHoldsTheWindows) {
    client->At(0)->SetFlag(true, kSetInView);
    DataFrame* view = NewDataView(*client, kSetInView);
    ASSERT_NE(view, nullptr);
    auto request = [&](int32_t code, intptr_t a, intptr_t b = 0, intptr_t c = 0) {
        ClientRequest r;
        r.Number = kCoDataView;
        r.Value = code;
        r.ArgA = a;
        r.ArgB = b;
        r.ArgC = c;
        EXPECT_EQ(
            client->Send(shell::WM_CLIENTREQUEST, kCrObject, reinterpret_cast<win::LPARAM>(&r)),
            shell::kRequestDone);
        return r.Value;
    };
    const int32_t id = view->WindowId();
    // The kind of an id, and of no window.
    EXPECT_EQ(request(18, -1, id), kHandleDataView);
    EXPECT_EQ(request(18, -1, 4711), kHandleOther);
    // Every diagram kind (0x200); the top of the z order (-999).
    EXPECT_EQ(request(18, 0x200, 0), int32_t(uint32_t(id) | (uint32_t(kHandleDataView) << 24)));
    EXPECT_EQ(request(18, 0x200, -999) & 0xFFFFFF, id);
    // A kind index of 10 or more finds nothing.
    EXPECT_EQ(request(18, 10, 0), 0);
    // Codes on a window that is not there answer 0.
    for (int32_t code = 1000; code <= 1008; ++code)
        EXPECT_EQ(request(code, 4711), 0) << code;
    // The command window pastes the clipboard into its input.
    EXPECT_EQ(request(1029, window->WindowId()), 1);
    EXPECT_EQ(request(1029, id), 0);
}

} // namespace
