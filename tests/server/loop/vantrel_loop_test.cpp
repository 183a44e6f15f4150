// The plot server's message loop: a failure that escapes a command handler is
// shown under "Unbehandelte Exception abgefangen:" and the loop goes on with the
// next message. Its own main makes the server's application object.
#include "server/vantrel_app.h"

#include "core/errors/any_error.h"
#include "platform/qt/app.h"
#include "platform/qt/response_table.h"
#include "platform/qt/window.h"
#include "platform/testing/test_driver.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr win::UINT kCmOwnError = 9001;
constexpr win::UINT kCmOtherError = 9002;
constexpr win::UINT kCmGoOn = 9003;

class FailingView : public win::Window {
public:
    FailingView() { Attr().style = 0; }
    VQ_DECLARE_RESPONSE_TABLE(FailingView);
    void CmOwnError() { throw AnyError("Diagramm fehlt"); }
    void CmOtherError() { throw std::runtime_error("anything"); }
    void CmGoOn() {
        ++after;
        QCoreApplication::quit();
    }
    int after = 0;
};
VQ_DEFINE_RESPONSE_TABLE(FailingView, win::Window,
                         win::OnCommand<&FailingView::CmOwnError>(kCmOwnError),
                         win::OnCommand<&FailingView::CmOtherError>(kCmOtherError),
                         win::OnCommand<&FailingView::CmGoOn>(kCmGoOn))

TEST(VantrelMessageLoop, AFailureInAHandlerIsShownAndTheLoopGoesOn) {
    win::TestDriver driver;
    FailingView view;
    ASSERT_TRUE(view.Create());
    // Post only queues the commands, so nothing is thrown here: the handlers run inside
    // MessageLoop below, in this order. kCmGoOn has to come last because its handler quits the
    // loop.
    EXPECT_TRUE(view.Post(win::WM_COMMAND, kCmOwnError));
    EXPECT_TRUE(view.Post(win::WM_COMMAND, kCmOtherError));
    EXPECT_TRUE(view.Post(win::WM_COMMAND, kCmGoOn));
    // A loop that hangs ends anyway and fails below.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(7); });
    // The cast holds because main below constructs a VantrelApp before any test runs.
    auto* app = static_cast<VantrelApp*>(QCoreApplication::instance());
    // quit() in CmGoOn ends the loop with 0, the watchdog timer with 7, so the result tells the
    // two endings apart.
    EXPECT_EQ(app->MessageLoop(), 0);
    EXPECT_EQ(view.after, 1);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    // An AnyError is shown with its own text; the runtime_error's "anything" is replaced by the
    // general text.
    const std::vector<std::string> texts = {"Diagramm fehlt", "Fehler unbekannter Herkunft."};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(driver.Boxes()[i].caption, "Unbehandelte Exception abgefangen:");
        EXPECT_EQ(driver.Boxes()[i].text, texts[i]);
        // 0xF0 keeps the icon bits of the box type, so the check does not depend on the buttons.
        EXPECT_EQ(driver.Boxes()[i].type & 0xF0, win::MB_ICONHAND);
        EXPECT_EQ(driver.Boxes()[i].owner, nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // must be set before app; the tests then need no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    VantrelApp app(argc, argv);
    win::App::Instance();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
