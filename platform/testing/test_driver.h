// win::TestDriver, linked into tests only: it acts as the user in modal runs,
// answers message boxes and records every box shown, so a test can assert the
// exact German texts and press the buttons a user would.
#pragma once

#include "platform/qt/menu.h"
#include "platform/qt/window.h"

#include <Qt>

class QWidget;

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

struct RecordedBox {
    std::string caption;
    std::string text;
    uint32_t type = 0;
    std::vector<std::string> buttons; // German texts in order, "Hilfe" last with MB_HELP
    Window* owner = nullptr;
};

// A popup menu as it was shown: its items after the owner's command enablers.
struct RecordedMenu {
    Window* owner = nullptr;
    POINT anchor;
    uint32_t flags = 0;
    std::vector<MenuItem> items;
};

class TestDriver {
public:
    // Installs the driver's hooks; only one driver at a time. A file dialog shown
    // while no other file-dialog hook answers it and no OnQtModal action waits
    // for it fails the test and is cancelled.
    TestDriver();
    // Removes the hooks; scripted actions or answers left over fail the test.
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    // The next modal run (in order) calls `action` once its loop runs. A modal run
    // without an action fails the test and is cancelled. An action that leaves
    // the dialog open is ended by the watchdog, which fails the test.
    void OnNextModal(std::function<void(Window& dialog)> action);
    // A dialog of the program's that opens no help topic with F1 fails the test
    // as it shows; a test of the dialog library's own templates without Help
    // lets its dialogs go without one.
    void AllowDialogsWithoutTopic() { topicsOptional_ = true; }
    int ModalRuns() const { return modalRuns_; }

    // Answers for the next message boxes, in order; without one a box gets the
    // result of its default button.
    void AnswerNextBox(int id);
    const std::vector<RecordedBox>& Boxes() const { return boxes_; }
    void ClearBoxes() { boxes_.clear(); }

    // Choices for the next popup menus, in order (a command id, 0 dismisses);
    // without one a popup menu is dismissed.
    void ChooseNextMenuItem(int id);
    const std::vector<RecordedMenu>& Menus() const { return menus_; }

    // Acting as the user.
    // Focuses the control and types the text key by key (replacing its content).
    static void TypeText(Window& dialog, int id, std::string_view text);
    // Clicks a button (or check box, radio button) as the mouse would.
    static void Click(Window& dialog, int id);
    // Sends a key press and release to the focused widget of the window; held
    // modifiers are let go afterwards.
    static void PressKey(Window& window, int qtKey,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Waits until no button of `window` is held down: the click of a button's
    // letter (Alt and its mnemonic) comes after its short press flash, which a
    // busy machine may hold up. False when one is still down after half a minute.
    static bool WaitForButtonsUp(QWidget& window);
    // Lets go of Alt, Ctrl and Shift. Qt takes the modifier state it reports from
    // the last key press, so a test that sends its own key events with modifiers
    // calls this afterwards; the driver also does it when it goes.
    static void ReleaseModifiers();
    // Drags the files (program paths) from the desktop onto the middle of the
    // widget and drops them there with the keys held; whether the widget took
    // the drag and the drop.
    static bool DropFiles(QWidget* target, const std::vector<std::string>& paths,
                          Qt::KeyboardModifiers keys = Qt::NoModifier);
    // Focuses a control (with the focus events a user's click causes).
    static void Focus(Window& dialog, int id);
    // Runs `action` once the next window of Qt's own modal loops shows (a message
    // box of Qt's, or the real file dialog: while an action waits, a file dialog
    // is not answered by the driver); no such window within half a minute (a busy
    // machine), or one that the action leaves open as long, fails the test.
    static void OnQtModal(std::function<void(QWidget& window)> action);

private:
    std::deque<std::function<void(Window&)>> modalActions_;
    std::deque<int> answers_;
    std::vector<RecordedBox> boxes_;
    std::deque<int> menuChoices_;
    std::vector<RecordedMenu> menus_;
    int modalRuns_ = 0;
    int watchdogMs_ = 10000;
    bool topicsOptional_ = false;
};

} // namespace win
