#include "x_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

// Ends a started process: a polite request first, then SIGKILL.
void Stop(QProcess* process) {
    if (!process || process->state() == QProcess::NotRunning) return;
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

} // namespace

XSession::~XSession() {
    Stop(program_.get());
    Stop(server_.get());
}

bool XSession::ServerAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

QProcessEnvironment XSession::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("VELQUO_SELFCHECK");
    env.remove("WAYLAND_DISPLAY");
    env.remove("XAUTHORITY");
    const QString home = home_.path();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    return env;
}

QString XSession::StartServer() {
    if (!home_.isValid()) return "no temporary folder";
    QDir(home_.path()).mkpath("run");
    QFile::setPermissions(home_.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A display number no other server holds: its lock file is absent and the
    // server itself did not give up on it.
    const int first = 100 + int(::getpid() % 400);
    for (int n = first; n < first + 40; ++n) {
        if (QFile::exists(QString("/tmp/.X%1-lock").arg(n)) ||
            QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        display_ = QString(":%1").arg(n);
        server_ = std::make_unique<QProcess>();
        server_->setProcessChannelMode(QProcess::MergedChannels);
        server_->start("Xvfb",
                       {display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
        if (!server_->waitForStarted(5000)) return "Xvfb does not start";
        // Ready once a client can ask it for the screen's size.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && server_->state() == QProcess::Running) {
            QString size;
            if (Xdo({"getdisplaygeometry"}, &size, 2000) && size.startsWith("1280 1024")) return {};
            QThread::msleep(50);
        }
        Stop(server_.get());
    }
    return "no free display for Xvfb";
}

QString XSession::StartProgram(const QStringList& args) {
    program_ = std::make_unique<QProcess>();
    program_->setProcessEnvironment(Environment());
    program_->setProcessChannelMode(QProcess::MergedChannels);
    program_->setWorkingDirectory(home_.path());
    program_->start(QStringLiteral(VELQUO_PROGRAM), args);
    if (!program_->waitForStarted(10000)) return "velquo does not start";
    // The program's visible windows: the main window is the one named
    // "Velquo…" (names match case-blind, so the name is compared again), and
    // keys are sent once the start-up picture has gone.
    const QString pid = QString::number(program_->processId());
    const auto shown = [&] {
        QString list;
        Xdo({"search", "--onlyvisible", "--pid", pid}, &list);
        return list.split('\n', Qt::SkipEmptyParts);
    };
    const QDeadlineTimer deadline(20000);
    while (main_.isEmpty() && !deadline.hasExpired() && ProgramRunning()) {
        for (const QString& w : shown())
            if (WindowName(w).startsWith(QStringLiteral("Velquo"))) main_ = w;
        if (main_.isEmpty()) QThread::msleep(50);
    }
    if (main_.isEmpty()) return "no main window; output: " + ProgramOutput();
    const QDeadlineTimer alone(10000);
    while (!alone.hasExpired() && shown() != QStringList{main_})
        QThread::msleep(50);
    // The pointer over the main window and the keyboard focus in it, as after
    // a click into it.
    Xdo({"mousemove", "--window", main_, "300", "300"});
    if (!FocusMain()) return "the main window takes no keyboard focus";
    return {};
}

bool XSession::FocusMain() {
    return Xdo({"windowfocus", "--sync", main_});
}

bool XSession::Xdo(const QStringList& args, QString* out, int timeoutMs) {
    QProcess xdo;
    xdo.setProcessEnvironment(Environment());
    xdo.start("xdotool", args);
    if (!xdo.waitForStarted(5000)) return false;
    if (!xdo.waitForFinished(timeoutMs)) {
        xdo.kill();
        xdo.waitForFinished(2000);
        return false;
    }
    if (out) *out = QString::fromUtf8(xdo.readAllStandardOutput()).trimmed();
    return xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
}

QString XSession::WaitForWindow(const QString& pattern, int timeoutMs) {
    // --sync waits for the window; the time limit ends the wait.
    QString found;
    if (!Xdo({"search", "--sync", "--onlyvisible", "--limit", "1", "--name", pattern}, &found,
             timeoutMs))
        return {};
    return found.section('\n', 0, 0);
}

bool XSession::WaitUntilGone(const QString& pattern, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QString found;
        if (!Xdo({"search", "--onlyvisible", "--name", pattern}, &found) || found.isEmpty())
            return true;
        QThread::msleep(50);
    }
    return false;
}

QString XSession::WindowName(const QString& window) {
    QString name;
    Xdo({"getwindowname", window}, &name);
    return name;
}

bool XSession::Keys(const QStringList& keys) {
    QStringList args{"key", "--delay", "40"};
    args += keys;
    return Xdo(args);
}

bool XSession::Type(const QString& text) {
    return Xdo({"type", "--delay", "30", text}, nullptr, 30000);
}

QString XSession::Clipboard() {
    QProcess clip;
    clip.setProcessEnvironment(Environment());
    clip.start("xclip", {"-o", "-selection", "clipboard"});
    if (!clip.waitForFinished(5000)) {
        clip.kill();
        clip.waitForFinished(2000);
        return {};
    }
    return QString::fromUtf8(clip.readAllStandardOutput());
}

QString XSession::ProgramOutput() {
    if (program_) output_ += QString::fromUtf8(program_->readAll());
    return output_;
}

bool XSession::ProgramRunning() const {
    return program_ && program_->state() == QProcess::Running;
}
