// VantrelApp, the plot server's application: the Qt application whose message
// loop survives a failure in any message handler. A failure that escapes a
// handler is shown under "Unbehandelte Exception abgefangen:" and the loop goes
// on with the next message.
#pragma once

#include <QApplication>

#include <functional>

class VantrelApp : public QApplication {
public:
    VantrelApp(int& argc, char** argv);

    // Runs the message loop until the program quits; its exit code.
    int MessageLoop();

    // Every message of the loop is delivered through Guard.
    bool notify(QObject* receiver, QEvent* event) override;

    // Runs `deliver` and gives its result. An exception out of it is shown in a
    // box without owner: the program's own errors (AnyError) with their message,
    // anything else as "Fehler unbekannter Herkunft."; the result is then false.
    static bool Guard(const std::function<bool()>& deliver);
};
