// The editor windows in a main frame, with the keys, typing and file dialogs a
// person uses.
#pragma once

#include "docwin/editor_frame.h"

#include "support/shell/shell_fixture.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

// A key pressed and released; held modifiers are let go afterwards.
inline void EditorKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
    if (modifiers != Qt::NoModifier) win::TestDriver::ReleaseModifiers();
}

// Types program text key by key; "\n" is the Enter key.
inline void EditorType(QWidget* target, const std::string& text) {
    for (const QChar c : win::ToQString(text)) {
        if (c == QLatin1Char('\n'))
            EditorKey(target, Qt::Key_Return);
        else
            EditorKey(target, 0, Qt::NoModifier, QString(c));
    }
}

// The file dialogs answered with one name (an empty one cancels); the requests
// are kept.
struct DialogAnswers {
    std::vector<win::FileDialogRequest> requests;
    std::string answer;
    explicit DialogAnswers(std::string name) : answer(std::move(name)) {
        win::SetFileDialogHookForTesting([this](const win::FileDialogRequest& r) {
            requests.push_back(r);
            win::FileDialogResult result;
            result.accepted = !answer.empty();
            if (result.accepted) result.names = {answer};
            return std::optional<win::FileDialogResult>(result);
        });
    }
    ~DialogAnswers() { win::SetFileDialogHookForTesting(nullptr); }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;
};

// The editor windows installed in the client, a folder for files and the driver.
class EditorWindowsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        RegisterEditorWindows();
        ASSERT_TRUE(dir.isValid());
    }
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }
    static std::string Text(const QTextEdit* edit) { return win::FromQString(edit->toPlainText()); }

    QTemporaryDir dir;
    win::TestDriver driver;
};
