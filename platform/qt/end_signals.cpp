/*
 * Carries end signals from the signal handler into the event loop and keeps the state that tells
 * whether anybody can still be asked. The handler writes a byte into a pipe, and a socket notifier
 * reads it back and calls the stored function. CatchEndSignals has to come before OnEndSignal,
 * which sets up no notifier without the pipe.
 */
#include "platform/qt/end_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace win {

namespace {

int g_pipe[2] = {-1, -1};
bool g_ending = false;
int g_nobodyToAsk = 0;

void WriteSignal(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    // Only the pipe is touched here, and errno is kept for the code that was
    // interrupted.
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

std::function<void(int)>& Handler() {
    static std::function<void(int)> handler;
    return handler;
}

} // namespace

void CatchEndSignals(std::initializer_list<int> signals) {
    // The pipe must exist before the handlers that write to it. Being non-blocking, it never
    // stalls a handler when full, and it lets the reading loop stop when empty.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : signals)
        ::sigaction(signal, &action, nullptr);
}

void OnEndSignal(std::function<void(int signal)> handler) {
    const bool first = !Handler();
    Handler() = std::move(handler);
    if (!first || g_pipe[0] < 0 || !QCoreApplication::instance()) return;
    auto* notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) > 0)
            if (Handler()) Handler()(byte);
    });
}

void OnDisplayLost(std::function<void()> keep) {
    static std::function<void()> kept;
    // Static because a lambda without captures is needed to convert to a plain function pointer.
    static QtMessageHandler previous = nullptr;
    kept = std::move(keep);
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (previous)
                previous(type, context, message);
            else
                std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
            static bool done = false;
            if (done || type != QtWarningMsg ||
                !message.startsWith(QStringLiteral("The X11 connection broke")) ||
                !QCoreApplication::instance() ||
                QThread::currentThread() != QCoreApplication::instance()->thread())
                return;
            // Set before the call, so a warning raised inside kept cannot run it again.
            done = true;
            if (kept) kept();
            std::fflush(nullptr);
        });
}

void MarkEnding() {
    g_ending = true;
}

bool Ending() {
    return g_ending;
}

NobodyToAsk::NobodyToAsk() {
    // A count lets these objects overlap: when one of two goes, 1 remains and still nobody is
    // asked.
    ++g_nobodyToAsk;
}

NobodyToAsk::~NobodyToAsk() {
    --g_nobodyToAsk;
}

bool AskingNobody() {
    return g_ending || g_nobodyToAsk > 0;
}

} // namespace win
