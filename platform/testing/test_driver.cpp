// The test driver: hooks into modal runs and message boxes.
#include "platform/testing/test_driver.h"

#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/help.h"
#include "platform/qt/keys.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QPointer>
#include <QTest>
#include <QKeyEvent>
#include <QMimeData>
#include <QDeadlineTimer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace win {
namespace {

// The tests whose OnQtModal actions wait for their window, one entry per
// action: while one of the running test waits, the test itself drives the next
// window of Qt's, a file dialog included.
std::vector<const testing::TestInfo*> g_waitingQtModalActions;

const testing::TestInfo* RunningTest() {
    return testing::UnitTest::GetInstance()->current_test_info();
}

int WaitingQtModalActions() {
    return static_cast<int>(
        std::count(g_waitingQtModalActions.begin(), g_waitingQtModalActions.end(), RunningTest()));
}

void EndWaiting(const testing::TestInfo* test) {
    const auto it = std::find(g_waitingQtModalActions.begin(), g_waitingQtModalActions.end(), test);
    if (it != g_waitingQtModalActions.end()) g_waitingQtModalActions.erase(it);
}

// How long a Qt modal window may take to show, and to be closed by its action,
// on a busy machine.
constexpr int kQtModalWaitMs = 30000;

// Looks for the modal window every few milliseconds until it shows. An action
// belongs to the test that set it: once that test is over it acts on no window
// of a later test.
void PollQtModal(const std::shared_ptr<std::function<void(QWidget&)>>& action,
                 const testing::TestInfo* test, QDeadlineTimer deadline) {
    if (RunningTest() != test) {
        // Its own test is over (the driver has reported the action as unused).
        EndWaiting(test);
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        if (deadline.hasExpired()) {
            EndWaiting(test);
            ADD_FAILURE() << "no modal window appeared";
            return;
        }
        QTimer::singleShot(5, [action, test, deadline] { PollQtModal(action, test, deadline); });
        return;
    }
    EndWaiting(test);
    (*action)(*modal);
    QTimer::singleShot(kQtModalWaitMs, [w = QPointer<QWidget>(modal)] {
        if (w && w->isVisible()) {
            ADD_FAILURE() << "the modal window was left open";
            if (auto* d = qobject_cast<QDialog*>(w.data())) {
                d->reject();
                // A box without Cancel (Yes/No) refuses the rejection.
                if (d->isVisible()) d->done(QDialog::Rejected);
            }
        }
    });
}

} // namespace

TestDriver::TestDriver() {
    App::Instance().SetModalHook([this](Window& dialog) {
        ++modalRuns_;
        const HWND handle = dialog.GetHandle();
        const int run = modalRuns_;
        if (modalActions_.empty()) {
            ADD_FAILURE() << "a modal run started without a test action";
            dialog.Destroy(IDCANCEL);
            return;
        }
        // Every dialog a person meets opens its help with F1; a dialog of the
        // program's (one that says what F1 opens) without a topic fails here,
        // on whichever road it shows.
        if (QWidget* w = topicsOptional_ ? nullptr : dialog.Widget()) {
            const QVariant topic = w->property(kHelpTopicProperty);
            if (topic.isValid() && topic.toInt() == 0)
                ADD_FAILURE() << "F1 opens no help topic in the dialog \""
                              << w->windowTitle().toStdString() << "\"";
        }
        auto action = std::move(modalActions_.front());
        modalActions_.pop_front();
        action(dialog);
        // The watchdog counts from the action's end: an action that takes long
        // (a slow machine, the sanitized build) lets events through while it
        // works, and a dialog destroyed under it would be used after its end.
        QTimer::singleShot(watchdogMs_, [handle, run] {
            if (Window* w = Window::FromHandle(handle)) {
                ADD_FAILURE() << "modal run " << run << " was not ended by its test action";
                w->Destroy(IDCANCEL);
            }
        });
    });
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
        RecordedBox box{r.caption, r.text, r.type, {}, r.owner};
        for (int id : MessageBoxButtonIds(r.type))
            box.buttons.push_back(MessageBoxButtonText(id));
        if (r.type & MB_HELP) box.buttons.push_back(MessageBoxButtonText(IDHELP));
        boxes_.push_back(std::move(box));
        if (answers_.empty()) return MessageBoxDefaultId(r.type);
        const int id = answers_.front();
        answers_.pop_front();
        return id;
    });
    // A file dialog is a Qt dialog of its own that no modal action reaches: shown
    // in a test without a scripted answer it would wait for a user for ever.
    // A test that drives Qt's windows itself (OnQtModal) gets the real dialog.
    SetFileDialogHookForTesting([](const FileDialogRequest& r) -> std::optional<FileDialogResult> {
        if (WaitingQtModalActions() > 0) return std::nullopt;
        ADD_FAILURE() << "a file dialog (\"" << r.title
                      << "\") was shown without a scripted answer";
        return FileDialogResult{};
    });
    SetPopupMenuHookForTesting([this](const PopupMenuRequest& r) {
        menus_.push_back(RecordedMenu{r.owner, r.anchor, r.flags, r.items});
        if (menuChoices_.empty()) return 0;
        const int id = menuChoices_.front();
        menuChoices_.pop_front();
        return id;
    });
}

TestDriver::~TestDriver() {
    ReleaseModifiers();
    App::Instance().SetModalHook(nullptr);
    SetMessageBoxHook(nullptr);
    SetFileDialogHookForTesting(nullptr);
    SetPopupMenuHookForTesting(nullptr);
    EXPECT_TRUE(modalActions_.empty()) << modalActions_.size() << " modal action(s) left unused";
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " box answer(s) left unused";
    EXPECT_TRUE(menuChoices_.empty()) << menuChoices_.size() << " menu choice(s) left unused";
    EXPECT_EQ(WaitingQtModalActions(), 0) << "action(s) for windows of Qt's left unused";
}

void TestDriver::OnNextModal(std::function<void(Window& dialog)> action) {
    modalActions_.push_back(std::move(action));
}

void TestDriver::AnswerNextBox(int id) {
    answers_.push_back(id);
}

void TestDriver::ChooseNextMenuItem(int id) {
    menuChoices_.push_back(id);
}

void TestDriver::Focus(Window& dialog, int id) {
    Window* c = dialog.ChildWithId(id);
    if (!c || !c->Widget()) {
        ADD_FAILURE() << "no control " << id;
        return;
    }
    QWidget* w = c->Widget();
    QWidget* old = QApplication::focusWidget();
    w->setFocus(Qt::MouseFocusReason);
    // An inactive offscreen window gets no focus events; send them as a click would.
    if (QApplication::focusWidget() != w || !w->hasFocus()) {
        if (old && old != w) {
            QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
            QApplication::sendEvent(old, &out);
        }
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(w, &in);
    }
}

void TestDriver::TypeText(Window& dialog, int id, std::string_view text) {
    Window* c = dialog.ChildWithId(id);
    if (!c || !c->Widget()) {
        ADD_FAILURE() << "no control " << id;
        return;
    }
    Focus(dialog, id);
    QWidget* target = c->Widget()->focusProxy() ? c->Widget()->focusProxy() : c->Widget();
    // Select all, then type over it.
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(target, &selectAll);
    if (text.empty()) {
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(target, &del);
    }
    const QString q = ToQString(text);
    for (QChar ch : q) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

void TestDriver::Click(Window& dialog, int id) {
    auto* b = dynamic_cast<Button*>(dialog.ChildWithId(id));
    if (!b || !b->AbstractButton()) {
        ADD_FAILURE() << "no button " << id;
        return;
    }
    EXPECT_TRUE(b->IsWindowEnabled()) << "button " << id << " is disabled";
    b->Click();
}

void TestDriver::PressKey(Window& window, int qtKey, Qt::KeyboardModifiers modifiers) {
    QWidget* target = QApplication::focusWidget();
    if (!target || !window.Widget() || target->window() != window.Widget()->window())
        target = window.Widget();
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers);
    QApplication::sendEvent(target, &release);
    if (modifiers != Qt::NoModifier) ReleaseModifiers();
}

bool TestDriver::WaitForButtonsUp(QWidget& window) {
    const QPointer<QWidget> guarded(&window);
    return QTest::qWaitFor(
        [&] {
            if (!guarded) return true;
            for (const QAbstractButton* b : guarded->findChildren<QAbstractButton*>())
                if (b->isDown()) return false;
            return true;
        },
        kQtModalWaitMs);
}

void TestDriver::OnQtModal(std::function<void(QWidget&)> action) {
    auto shared = std::make_shared<std::function<void(QWidget&)>>(std::move(action));
    const testing::TestInfo* test = RunningTest();
    g_waitingQtModalActions.push_back(test);
    QTimer::singleShot(
        0, [shared, test] { PollQtModal(shared, test, QDeadlineTimer(kQtModalWaitMs)); });
}

bool TestDriver::DropFiles(QWidget* target, const std::vector<std::string>& paths,
                           Qt::KeyboardModifiers keys) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls.push_back(QUrl::fromLocalFile(ToQString(p)));
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    SetSimulatedModifiersForTesting(keys);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    bool taken = enter.isAccepted();
    if (taken) {
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, keys);
        QApplication::sendEvent(target, &drop);
        taken = drop.isAccepted();
    }
    QApplication::processEvents();
    SetSimulatedModifiersForTesting(std::nullopt);
    return taken;
}

void TestDriver::ReleaseModifiers() {
    // Qt records the state from key presses that reach a widget: a key without
    // meaning and without modifiers goes to a hidden widget of the driver's own.
    static QWidget* sink = new QWidget;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
    QApplication::sendEvent(sink, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier);
    QApplication::sendEvent(sink, &release);
}

} // namespace win
