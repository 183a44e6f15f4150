// Windows that a command file opens and closes while it goes on running: each
// closed window's widgets are gone before the file ends, so a file that works
// in cycles does not gather the windows of every cycle.
//
// The examples of the help pages as a reader uses them: each one, copied from
// its page into a command file, runs to its end in the command window of the
// program without an error. The program has five data sets (X and Y of ten
// values), the plot, fit, optics, image and data-view windows; what a person
// would answer is answered: OK in every dialog, the default button in every
// box, a file of the working folder in a file dialog.
#include "program_windows_fixture.h"

#include "datafiles/excelio/calc_app.h"
#include "docwin/cmd_frame.h"
#include "docwin/data_view.h"
#include "image/window/bitmap_frame.h"
#include "optics/window/optics_window_register.h"
#include "platform/qt/app.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "platform/qt/window.h"
#include "shell/client/velquo_data.h"
#include "support/docwin/cmd_frame_fixture.h"
#include "support/temp_folder.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "velquo_source_paths.h"

namespace {

// The program's windows that a command file opens: data views, the command
// window and image windows; the file's variables are cleared after each test.
class CommandFileWindowsTest : public ProgramWindowsTest {
protected:
    void SetUp() override {
        ProgramWindowsTest::SetUp();
        RegisterDataViewWindows();
        RegisterCommandWindow();
        RegisterImageWindows();
    }
    void TearDown() override {
        ResetCommandVariables();
        ProgramWindowsTest::TearDown();
    }
};

class ClosedWindowsTest : public CommandFileWindowsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CommandFileWindowsTest::SetUp());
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
        CommandFileWindowsTest::TearDown();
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

struct Example {
    std::string page;
    std::string text;
};

// The text of a <pre> block as the browser shows it.
std::string Unescaped(std::string text) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : kEntities)
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::char_traits<char>::length(entity), plain);
    return text;
}

// Every example of every page: the blocks after a page's heading "Beispiel",
// and every block of a page without one (the command file a page shows).
std::vector<Example> Examples() {
    std::vector<std::filesystem::path> pages;
    for (const auto& entry :
         std::filesystem::directory_iterator(VELQUO_SOURCE_DIR "/resources/help"))
        if (entry.path().extension() == ".html") pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    static const std::regex pre(R"(<pre>([\s\S]*?)</pre>)");
    static const std::string heading = "<h2>Beispiel";
    std::vector<Example> examples;
    for (const auto& path : pages) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream read;
        read << file.rdbuf();
        std::string text = read.str();
        if (const size_t at = text.find(heading); at != std::string::npos) {
            const size_t next = text.find("<h2>", at + heading.size());
            text = text.substr(at, next == std::string::npos ? next : next - at);
        }
        for (std::sregex_iterator m(text.begin(), text.end(), pre), end; m != end; ++m)
            examples.push_back({path.filename().string(), Unescaped((*m)[1].str())});
    }
    return examples;
}

class HelpExamplesTest : public CommandFileWindowsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CommandFileWindowsTest::SetUp());
        RegisterOpticsWindows();
        // The files the examples name, in the folder they run in.
        // An image with a few stars on a dark sky.
        QImage image(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                double v = 20 + (x * 7 + y * 13) % 5;
                for (const auto& [sx, sy] :
                     {std::pair{30, 25}, {90, 40}, {130, 95}, {55, 80}, {110, 15}, {20, 100}}) {
                    const double r2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
                    v += 200 * std::exp(-r2 / 4.0);
                }
                const int g = std::min(255, int(v));
                image.setPixel(x, y, qRgb(g, g, g));
            }
        ASSERT_TRUE(image.save(QString::fromStdString(folder.File("bild.png"))));
        for (const char* name : {"daten.txt", "probe.txt", "alt.txt", "messung1.txt"})
            std::ofstream(folder.File(name)) << "1 10\n2 20\n3 30\n";
        std::ofstream(folder.File("auswertung.dcm")) << "?1\n";
        ASSERT_EQ(getcwd(before, sizeof before), before);
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);
        // A person answers: OK in a dialog, the default button of a box, a file
        // of the folder in a file dialog.
        win::App::Instance().SetModalHook(
            [](win::Window& dialog) { win::App::Instance().EndModal(dialog, win::IDOK); });
        win::SetMessageBoxHook([](const win::MessageBoxRequest& box) {
            return win::MessageBoxButtonIds(box.type).front();
        });
        win::SetFileDialogHookForTesting([this](const win::FileDialogRequest& request) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {folder.File(request.save ? "aus.txt" : "daten.txt")};
            return std::optional<win::FileDialogResult>(result);
        });
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting(nullptr);
        win::SetMessageBoxHook(nullptr);
        win::App::Instance().SetModalHook(nullptr);
        // The office the workbook examples started ends before the process.
        ShutdownCalcOffice();
        if (*before) {
            EXPECT_EQ(chdir(before), 0);
        }
        CommandFileWindowsTest::TearDown();
    }
    // Five data sets: curves of ten points, but the third a grid (X of 6, Y of
    // 5, Z of 6 × 5 values) and the fourth a list of 12 points in space (X, Y
    // and Z of 12 values each, on a grid of 4 × 3).
    void FillDataSets() {
        ASSERT_TRUE(client->EnsureDataSet(4));
        for (int32_t s = 0; s < 5; ++s) {
            VelquoData& set = *client->At(s);
            set.X.Construct1D(kArryDouble, 10);
            set.Y.Construct1D(kArryDouble, 10);
            for (int32_t i = 0; i < 10; ++i) {
                set.X.At1D<double>(i) = i;
                set.Y.At1D<double>(i) = 0.5 * (s + 1) + i * i;
            }
        }
        VelquoData& grid = *client->At(2);
        grid.X.Construct1D(kArryDouble, 6);
        grid.Y.Construct1D(kArryDouble, 5);
        for (int32_t i = 0; i < 6; ++i)
            grid.X.At1D<double>(i) = i;
        for (int32_t j = 0; j < 5; ++j)
            grid.Y.At1D<double>(j) = j;
        StoreGrid(grid.Z, 6, 5, [](int32_t i, int32_t j) { return double(i + 10 * j); });
        VelquoData& points = *client->At(3);
        for (Arry* a : {&points.X, &points.Y, &points.Z})
            a->Construct1D(kArryDouble, 12);
        for (int32_t k = 0; k < 12; ++k) {
            points.X.At1D<double>(k) = k % 4;
            points.Y.At1D<double>(k) = k / 4;
            points.Z.At1D<double>(k) = k;
        }
        // The windows an example left open read their sets again, as after a
        // command file that changed them.
        for (int32_t s = 0; s < 5; ++s)
            client->DataSetChanged(s, false);
    }

    TempFolder folder;
    char before[4096] = {};
};

TEST_F(HelpExamplesTest, EveryExampleOfEveryPageRunsAsWritten) {
    const std::vector<Example> examples = Examples();
    EXPECT_GT(examples.size(), 270u);
    for (const Example& e : examples) {
        SCOPED_TRACE(e.page);
        FillDataSets();
        CmdFrame* window = FreshCommandWindow(client);
        ASSERT_NE(window, nullptr);
        window->ClearWindow();
        // Copied into a command file as the page shows it (UTF-8, as a browser
        // copies it).
        const std::string name = folder.File("beispiel.dcm");
        std::ofstream(name, std::ios::binary) << e.text;
        window->RunFile(name.c_str(), true, false);
        // A PAUSE lets the file wait; it goes on by itself.
        QElapsedTimer waited;
        waited.start();
        while (window->Runner().Running() && waited.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(window->Runner().Running()) << e.text;
        // A file that ran to its end leaves 0 (or the end of a typed text).
        const int32_t result = window->Runner().LastResult();
        EXPECT_TRUE(result == 0 || result == kRunEnded) << e.page << " (" << result << "):\n"
                                                        << e.text << "\n-> " << window->Text();
        // Each example has a command window of its own, as a person opens one.
        window->Post(win::WM_CLOSE);
        QApplication::processEvents();
        win::App::Instance().DeleteCondemned();
    }
}

} // namespace
