// The command window in a main frame as the program builds it, with the keys,
// typing and file drops a person uses.
#pragma once

#include "docwin/cmd_frame.h"

#include "support/shell/shell_fixture.h"
#include "cmdlang/cmd_symbols.h"
#include "platform/qt/qtext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include "docwin/cmd_text_view.h"
#include <QUrl>

#include <string>
#include <vector>

// The client's command window with the script variables of earlier tests
// cleared (ResetCommandVariables after the test); null when it was not made.
inline CmdFrame* FreshCommandWindow(Velquo* client) {
    ClearCommandVariables(3);
    CmdFrame* window = EnsureCommandWindow(client);
    return window && window->Edit() ? window : nullptr;
}

// A key press and release sent to a widget as the keyboard does.
inline void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}
// Types the text key by key; a line break is Ctrl+Enter, which starts a new
// line without running it.
inline void TypeInto(QWidget* target, const std::string& text) {
    for (char c : text) {
        if (c == '\n')
            SendKey(target, Qt::Key_Return, Qt::ControlModifier);
        else
            SendKey(target, 0, Qt::NoModifier, QString(QChar(c)));
    }
}

// A key pressed and released in the command window's input.
inline void CommandKey(CmdFrame* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                       const QString& text = {}) {
    SendKey(window->Edit(), key, modifiers, text);
}

class CmdFrameTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = FreshCommandWindow(client);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        ResetCommandVariables();
        ShellTest::TearDown();
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        SendKey(window->Edit(), key, modifiers, text);
    }
    void Type(const std::string& text) { TypeInto(window->Edit(), text); }
    void Drop(const std::vector<std::string>& files,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& f : files)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
        data.setUrls(urls);
        QWidget* target = window->Edit()->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &drop);
    }
    std::string Text() const { return window->Text(); }

    CmdFrame* window = nullptr;
};
