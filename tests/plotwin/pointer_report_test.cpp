// The pointer read-out: the status-bar text, the report to the user tools and the
// report that is not sent again when nothing changed.
#include "plotwin/pointer_report.h"

#include "platform/qt/app.h"
#include "core/arrays/arry.h"
#include "plot/model/axis.h"
#include "plot/model/diagram_settings.h"
#include "support/plot/diagram_builder.h"
#include "plotwin/diag_window.h"
#include "uikit/dialogs/client_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

// The MDI client: keeps the value blocks it is handed.
class Client : public Window {
public:
    using Window::Window;
    VQ_DECLARE_RESPONSE_TABLE(Client);
    std::vector<std::vector<double>> blocks;
    // The block describes its own length: b[0] is the header length h and b[h - 1] the number of
    // values after it. With b[0] = 5 and b[4] = 12, 17 doubles are copied. The copy lets the tests
    // look at a block after the message has returned.
    LRESULT EvRequest(WPARAM kind, LPARAM data) {
        if (kind == kCrToolEvent && data) {
            const double* b = reinterpret_cast<const double*>(data);
            const int32_t h = int32_t(b[0]);
            blocks.emplace_back(b, b + h + int32_t(b[h - 1]));
        }
        return 1000;
    }
};
VQ_DEFINE_RESPONSE_TABLE(Client, Window, OnMessage<&Client::EvRequest>(WM_CLIENTREQUEST));

// The main frame: shows status texts, answers window numbers, owns the client.
class Frame : public Window {
public:
    using Window::Window;
    VQ_DECLARE_RESPONSE_TABLE(Frame);
    Client* client = nullptr;
    std::vector<std::string> texts;
    Window* GetClientWindow() override { return client; }
    LRESULT EvStatus(WPARAM field, LPARAM text) {
        // Only field 4 is recorded. A null text is stored as "", so clearing the field also leaves
        // an entry.
        if (field == 4) texts.push_back(text ? reinterpret_cast<const char*>(text) : "");
        return 0;
    }
    // The fixed number turns up again as b[1] of each report.
    LRESULT EvNumber(WPARAM, LPARAM) { return 7; }
};
VQ_DEFINE_RESPONSE_TABLE(Frame, Window, OnMessage<&Frame::EvStatus>(WM_STATUSTEXT),
                         OnMessage<&Frame::EvNumber>(WM_WINDOWID));

struct PlotSetupPointerReport {
    Frame frame;
    Client* client = new Client(&frame);
    DiagWindow* window = new DiagWindow(&frame, "Plot");
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    PlotSetupPointerReport() {
        frame.client = client;
        frame.Create();
        App::Instance().SetMainWindow(&frame);
        // Two axes, both from 0 to 100, so a data value is simply 100 times the frame coordinate.
        for (int32_t kind = 0; kind < 2; ++kind) {
            AxisDesc desc;
            desc.InitDefaultName(kind, 0);
            Axis* a = AddAxisFromDesc(d, desc);
            a->rangeMin = 0;
            a->rangeMax = 100;
        }
        // A curve whose axes give the data values.
        auto* x = new Arry;
        auto* y = new Arry;
        x->Construct1D(kArryDouble, 2);
        y->Construct1D(kArryDouble, 2);
        for (int32_t i = 0; i < 2; ++i)
            x->At1D<double>(i) = y->At1D<double>(i) = 100.0 * i;
        AddCurveFromArrays(d, x, y, nullptr, 1, true, false);
        SettingsOf(d).deviceScale = 1;
        // Runs after the axes, the curve and the device scale are set, as the layout is worked out
        // from the diagram's state at this point.
        ComputeLayout(d);
        window->currentDiagram = &d;
        window->SetOutputRect(RECT{0, 0, 1000, 1000});
        // lastReport is static and outlives the window. Left over from an earlier test, an equal
        // block would keep the first report from being sent.
        DiagWindow::lastReport = ValueBlockCopy{};
    }
    // The frame is destroyed with the fixture, so the application must not keep pointing to it.
    ~PlotSetupPointerReport() { App::Instance().SetMainWindow(nullptr); }
};

TEST(PointerReport, PageFrameAndDataCoordinates) {
    PlotSetupPointerReport s;
    s.window->pointerX = 0.525; // middle of the frame 0.15 .. 0.9
    // (0.3 - 0.15) / 0.75 = 0.2 of the frame's height, hence 20 on the axis.
    s.window->pointerY = 0.3;   // a fifth up
    s.window->ShowPointerPosition(MK_SHIFT | MK_CONTROL, 0);
    s.window->ShowPointerPosition(MK_SHIFT, 0);
    s.window->ShowPointerPosition(0, 0);
    // Shift with Ctrl gives page coordinates, Shift alone frame coordinates, and no key data
    // values.
    const std::vector<std::string> expected = {"0.525 : 0.3", "0.5 : 0.2", "50 : 20"};
    EXPECT_EQ(s.frame.texts, expected);
    // The pointer never moved, but the keys are part of the block, so the three reports differ and
    // all are sent.
    ASSERT_EQ(s.client->blocks.size(), 3u);
    const std::vector<double>& b = s.client->blocks.back();
    ASSERT_EQ(b.size(), 17u);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(b[1], 7);  // the window number from the frame
    EXPECT_EQ(b[2], 17); // a diagram window
    EXPECT_EQ(b[4], 12);
    EXPECT_EQ(b[5], 2); // two coordinates, no keys
    // Frame and data coordinates both travel in the block, whichever of them the status text
    // shows.
    EXPECT_DOUBLE_EQ(b[6], 0.5);
    EXPECT_NEAR(b[7], 0.2, 1e-12);
    EXPECT_NEAR(b[9], 50, 1e-9);
    EXPECT_NEAR(b[10], 20, 1e-9);
    EXPECT_EQ(s.client->blocks[0][5], 2 + 8 + 0x10);
}

TEST(PointerReport, OutsideTheFrameNoTextAndEqualReportsAreNotSentAgain) {
    PlotSetupPointerReport s;
    s.window->pointerX = 0.05;
    s.window->pointerY = 0.5;
    s.window->ShowPointerPosition(0, -1);
    s.window->ShowPointerPosition(0, -1);
    // The text is set again on each call; only the repeated block is held back.
    EXPECT_EQ(s.frame.texts, (std::vector<std::string>{"", ""}));
    ASSERT_EQ(s.client->blocks.size(), 1u);
    EXPECT_EQ(s.client->blocks[0][2], 33); // a diagram control
    EXPECT_EQ(s.client->blocks[0][5], 2 + 0x40);
    // Forced, the same block goes again.
    PointerReport r;
    std::copy(s.client->blocks[0].begin(), s.client->blocks[0].end(), r.values);
    EXPECT_TRUE(ForwardValueBlock(s.window, r.values, DiagWindow::lastReport, true));
    // Now unforced and equal to the last report, so it is not sent and the count stays at two.
    EXPECT_FALSE(ForwardValueBlock(s.window, r.values, DiagWindow::lastReport, false));
    EXPECT_EQ(s.client->blocks.size(), 2u);
}

TEST(PointerReport, BlocksThatDoNotDescribeThemselvesAreNotSent) {
    ValueBlockCopy copy;
    // A header length of 0 leaves no place for the value count; even force does not send such a
    // block.
    const double zero[3] = {0, 1, 2};
    EXPECT_FALSE(ForwardValueBlock(nullptr, zero, copy, true));
    // Claims 2 + 1000 values while the array holds 3, so it must be refused from the header alone.
    const double huge[3] = {2, 1000, 0};
    EXPECT_FALSE(ForwardValueBlock(nullptr, huge, copy, true));
    // The smallest header: 2 + 2 = 4 values, which fits the array. The block is accepted and
    // copied even without a window.
    const double small[4] = {2, 2, 3.5, 4.5};
    EXPECT_TRUE(ForwardValueBlock(nullptr, small, copy, false));
    EXPECT_EQ(copy.values[3], 4.5);
}

} // namespace
