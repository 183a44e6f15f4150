// The program's message boxes: captions, padding, file texts, help ids, input
// errors and the messages to the main frame and its client.
#include "uikit/dialogs/window_messages.h"
#include "uikit/dialogs/message_boxes.h"

#include "platform/qt/app.h"
#include "platform/qt/help.h"
#include "platform/qt/window.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/help_services.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace win;

std::string Blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// Null and empty texts both count as no message. The titled boxes then return 1 and the file boxes
// 0, even when a caption or a file name was given.
TEST(MessageBoxes, EmptyTextsShowNoBox) {
    TestDriver driver;
    ErrorBox(nullptr, nullptr);
    ErrorBox(nullptr, "");
    WarningBox(nullptr, "");
    ErrorBoxHelp(nullptr, "", 5);
    EXPECT_EQ(ErrorBoxTitled(nullptr, "", "x"), 1);
    EXPECT_EQ(ErrorBoxTitledHelp(nullptr, nullptr, "x", 3), 1);
    EXPECT_EQ(FileErrorBox(nullptr, "a.xdf", "", nullptr, 0), 0);
    EXPECT_EQ(FileWarningBox(nullptr, "", nullptr, nullptr, 0), 0);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST(MessageBoxes, ShortTextsArePaddedOnBothSides) {
    struct Case {
        int length, before, after;
    };
    // The rows fit this pattern: blanks before are 26 minus half the length rounded up, and blanks
    // after are 24 more than that, but at most 42. Length 11 gives 26 - 6 = 20 before and 42 after
    // (44 capped); length 39 gives 26 - 20 = 6 and 30.
    for (const Case c :
         {Case{11, 20, 42}, Case{20, 16, 40}, Case{10, 21, 42}, Case{39, 6, 30}, Case{0, 26, 42}}) {
        const std::string text(static_cast<std::size_t>(c.length), 'x');
        EXPECT_EQ(PadShortText(text.c_str()), Blanks(c.before) + text + Blanks(c.after))
            << c.length;
    }
    // Forty characters is the first length left unpadded; 39 in the table above still gets blanks.
    const std::string longText(40, 'y');
    EXPECT_EQ(PadShortText(longText.c_str()), longText);
}

TEST(MessageBoxes, ErrorAndWarningBoxesHaveTheirCaptions) {
    TestDriver driver;
    ErrorBox(nullptr, "Fehlerhaft!"); // 11 characters
    WarningBox(nullptr, "Datei fehlt!");
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler:");
    EXPECT_EQ(driver.Boxes()[0].text, Blanks(20) + "Fehlerhaft!" + Blanks(42));
    EXPECT_EQ(driver.Boxes()[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(driver.Boxes()[1].caption, "Achtung:");
    // The mask leaves the icon bits, so the buttons of the warning box are not part of this check.
    EXPECT_EQ(driver.Boxes()[1].type & MB_ICONMASK, MB_ICONEXCLAMATION);
}

// At 30 characters the text is short enough for padding, so the caption decides: 45 characters
// suppress it, a missing one does not. The queued IDNO answers the first box and comes back as its
// result.
TEST(MessageBoxes, TitledBoxPadsOnlyWithAShortCaption) {
    TestDriver driver;
    const std::string text(30, 't');
    const std::string longCaption(45, 'c');
    driver.AnswerNextBox(IDNO);
    EXPECT_EQ(TitledMessageBox(nullptr, text.c_str(), longCaption.c_str(), MB_YESNO), IDNO);
    TitledMessageBox(nullptr, text.c_str(), nullptr, MB_OK);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].text, text);
    EXPECT_EQ(driver.Boxes()[1].text, PadShortText(text.c_str()));
    EXPECT_EQ(driver.Boxes()[1].caption, "");
}

TEST(MessageBoxes, FileBoxesNameTheFile) {
    TestDriver driver;
    FileErrorBox(nullptr, "C:\\daten\\probe.xdf", "Datei nicht gefunden!", nullptr, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "C:\\daten\\probe.xdf :\n\nDatei nicht gefunden!");
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler:");
    // Clearing lets the next step count and index its boxes from zero again.
    driver.ClearBoxes();

    // With no file name the error box replaces the message by the complaint about the name, under
    // the caller's caption. The warning box further down differs: it puts up the complaint under
    // its own caption and then the message as a second box.
    FileErrorBox(nullptr, nullptr, "Lesefehler", "Import:", 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Kein Dateiname angegeben!");
    EXPECT_EQ(driver.Boxes()[0].caption, "Import:");
    driver.ClearBoxes();

    FileWarningBox(nullptr, "", "Lesefehler", "Import:", 0);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].text, "Kein Dateiname angegeben!");
    EXPECT_EQ(driver.Boxes()[0].caption, "Achtung:");
    EXPECT_EQ(driver.Boxes()[1].text, "Lesefehler");
    EXPECT_EQ(driver.Boxes()[1].caption, "Import:");
}

// The help launcher of the shell, recording the context ids asked for.
class ContextHelp : public HelpLauncher {
public:
    // The launcher is registered for the lifetime of this object, so the global pointer is reset
    // before the object is gone.
    ContextHelp() { SetHelpLauncher(this); }
    ~ContextHelp() override { SetHelpLauncher(nullptr); }
    std::vector<uintptr_t> contexts;
    void ShowHelp(Window*, uint32_t command, uintptr_t data) override {
        // Other help commands are ignored, so the size of the list equals the number of topics
        // asked for.
        if (command == HELP_CONTEXT) contexts.push_back(data);
    }
};

TEST(MessageBoxes, HelpBoxesSetTheHelpContextAndAddTheHelpButton) {
    TestDriver driver;
    ContextHelp help;
    // The driver answers the box itself, so the call returns at once. The context 7715 is still
    // set afterwards, which is what the next call relies on.
    ErrorBoxHelp(nullptr, "Ungültige Eingabe", 7715);
    ShowContextHelp(nullptr); // what F1 asks for while the box is up
    EXPECT_EQ(help.contexts, std::vector<uintptr_t>{7715});
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Ungültige Eingabe"); // no padding
    EXPECT_TRUE(driver.Boxes()[0].type & MB_HELP);
    EXPECT_EQ(driver.Boxes()[0].buttons.back(), "Hilfe");
    // Context 0 replaces the earlier 7715; otherwise the following help request would add a second
    // entry.
    HelpMessageBox(nullptr, 0, "x", "y", MB_OK);
    ShowContextHelp(nullptr);
    EXPECT_EQ(help.contexts.size(), 1u); // no context: no topic
    EXPECT_FALSE(driver.Boxes()[1].type & MB_HELP);
}

TEST(MessageBoxes, EditErrorsAreCountedAndFocusTheEdit) {
    TestDriver driver;
    Window dialog;
    dialog.Attr().style = 0;
    ASSERT_TRUE(dialog.Create());
    auto* edit = new Window(&dialog, 10);
    ASSERT_TRUE(edit->Create());
    // The counter is global, so it starts from zero here. The call with a null text neither raises
    // it nor shows a box, which leaves one of each.
    InputErrorCount = 0;
    ShowEditError(edit, "Zahl erwartet", nullptr);
    ShowEditError(edit, nullptr, nullptr);
    EXPECT_EQ(InputErrorCount, 1);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Eingabefehler");
    EXPECT_EQ(driver.Boxes()[0].owner, edit);
}

// A fake main frame with an MDI client, as the application shell provides them.
class FakeClient : public Window {
public:
    VQ_DECLARE_RESPONSE_TABLE(FakeClient);
    std::vector<std::pair<UINT, WPARAM>> got;
    LRESULT EvAny(WPARAM w, LPARAM) {
        got.emplace_back(WM_ALTKEYTIMER, w);
        // The value differs from the 1 returned for a posted message, so the test can tell that
        // the handler's own result came back.
        return 1000;
    }
};
VQ_DEFINE_RESPONSE_TABLE(FakeClient, Window, OnMessage<&FakeClient::EvAny>(WM_ALTKEYTIMER))

class FakeFrame : public Window {
public:
    FakeFrame() { Attr().style = 0; }
    VQ_DECLARE_RESPONSE_TABLE(FakeFrame);
    FakeClient* client = nullptr;
    // Returns null until a test assigns a client, which covers the case of a frame without one.
    Window* GetClientWindow() override { return client; }
    LRESULT EvStatus(WPARAM, LPARAM text) {
        // The text is copied into a string because the pointer need not outlive the message. Null
        // gets a marker of its own, since a std::string must not be built from a null pointer.
        texts.push_back(text ? reinterpret_cast<const char*>(text) : "(null)");
        return 7;
    }
    std::vector<std::string> texts;
};
VQ_DEFINE_RESPONSE_TABLE(FakeFrame, Window, OnMessage<&FakeFrame::EvStatus>(WM_STATUSTEXT))

TEST(MainFrameMessage, SendsOrPostsToTheFrameOrItsClient) {
    EXPECT_EQ(MainFrameMessage(nullptr, WM_STATUSTEXT, 2, 0, 0), 0); // no main window
    FakeFrame frame;
    ASSERT_TRUE(frame.Create());
    // The frame is a local object, so the main window has to be reset before the test ends.
    App::Instance().SetMainWindow(&frame);
    EXPECT_EQ(MainFrameMessage(nullptr, WM_STATUSTEXT, 2, 0, 0), 7);
    EXPECT_EQ(MainFrameMessage(nullptr, WM_ALTKEYTIMER, 100, 0, kMfmClient), 0); // no client yet
    FakeClient client;
    ASSERT_TRUE(client.Create());
    frame.client = &client;
    // Posting returns 1 at once; the client gets the message when processEvents() runs the queue.
    // Without the post flag, the call below runs the handler directly and returns its 1000.
    EXPECT_EQ(MainFrameMessage(nullptr, WM_ALTKEYTIMER, 100, 0, kMfmPost | kMfmClient), 1);
    EXPECT_TRUE(client.got.empty()); // posted, not sent
    QCoreApplication::processEvents();
    ASSERT_EQ(client.got.size(), 1u);
    EXPECT_EQ(client.got[0].second, 100u);
    EXPECT_EQ(MainFrameMessage(nullptr, WM_ALTKEYTIMER, 5, 0, kMfmClient), 1000);
    App::Instance().SetMainWindow(nullptr);
}

// A status text posted by a window reaches the frame as it was when posted,
// though its owner (a window closed before the frame handles the message)
// changed or freed it; a missing text stays missing.
TEST(MainFrameMessage, APostedStatusTextIsACopy) {
    FakeFrame frame;
    ASSERT_TRUE(frame.Create());
    App::Instance().SetMainWindow(&frame);
    // The text lives on the heap so that it can be overwritten and freed while the message is
    // still queued. A message that kept the bare pointer could not deliver the original words.
    auto owned = std::make_unique<std::string>("Befehlsfenster bereit");
    EXPECT_EQ(MainFrameMessage(nullptr, WM_STATUSTEXT, 1, LPARAM(owned->c_str()), kMfmPost), 1);
    EXPECT_EQ(MainFrameMessage(nullptr, WM_STATUSTEXT, 1, 0, kMfmPost), 1);
    owned->assign(40, 'x');
    owned.reset();
    EXPECT_TRUE(frame.texts.empty()); // posted, not sent
    QCoreApplication::processEvents();
    // Both messages arrive in the order they were posted, the missing text second.
    ASSERT_EQ(frame.texts.size(), 2u);
    EXPECT_EQ(frame.texts[0], "Befehlsfenster bereit");
    EXPECT_EQ(frame.texts[1], "(null)");
    App::Instance().SetMainWindow(nullptr);
}

// Filling the object with 0xAB first makes a byte that the clearing skips visible, including
// padding between members.
TEST(ClientRequest, ClearingZeroesAllFortyBytes) {
    ClientRequest r;
    std::memset(static_cast<void*>(&r), 0xAB, sizeof r);
    ClearTransferRequest(r);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    for (std::size_t i = 0; i < sizeof r; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

} // namespace
