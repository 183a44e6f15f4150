// Programs and documents started by scripts.
#include "docwin/cmd_programs.h"

#include "platform/files/native_path.h"
#include "platform/qt/qtext.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <cerrno>

namespace {

bool DesktopOpen(const std::string& target) {
    const QString text = QString::fromUtf8(win::PathToNative(target));
    // AssumeLocalFile makes a bare name such as "a.txt" a local file even when it does not exist,
    // not a web address.
    const QUrl url = QUrl::fromUserInput(text, QString(), QUrl::AssumeLocalFile);
    return url.isValid() && QDesktopServices::openUrl(url);
}

// OpenDocument hands both URLs and documents to this pointer; programs it starts itself do not
// pass through it.
DocumentOpener gOpener = &DesktopOpen;

// The program as a file-system path: a name with a folder as it is, a bare
// name from the PATH; empty when there is none.
QString ProgramPath(const std::string& program) {
    const QString path = QString::fromUtf8(win::PathToNative(program));
    // A relative path with a folder is not searched for on the PATH; it stays relative to the
    // current folder.
    if (path.contains(QLatin1Char('/'))) return path;
    return QStandardPaths::findExecutable(path);
}

bool HasUrlScheme(const std::string& name) {
    const size_t colon = name.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

} // namespace

// Splits at blanks and tabs outside quotes. A quote may open or close in the middle of an
// argument, and "" alone gives an empty argument. An unclosed quote runs to the end of the text.
std::vector<std::string> SplitArguments(const char* text) {
    std::vector<std::string> arguments;
    if (!text) return arguments;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p) return arguments;
        std::string argument;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                // Backslashes count as escapes only before a quote, so the run is measured first
                // and paths like C:\x keep theirs. Before a quote each pair gives one backslash,
                // and an odd one left over makes the quote literal: a\\\"b becomes a\"b. After an
                // even run p stays on the quote, which the next pass treats as opening or closing.
                size_t backslashes = 0;
                while (*p == '\\') {
                    ++backslashes;
                    ++p;
                }
                if (*p != '"') {
                    argument.append(backslashes, '\\');
                    continue;
                }
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument.push_back('"');
                    ++p;
                }
                continue;
            }
            if (*p == '"') {
                // A doubled quote inside quotes is one literal quote and the quoting goes on:
                // "a""b" gives a"b. Reading p[1] is within the text because p is not yet at its
                // terminating zero.
                if (quoted && p[1] == '"') {
                    argument.push_back('"');
                    p += 2;
                    continue;
                }
                quoted = !quoted;
                ++p;
                continue;
            }
            argument.push_back(*p++);
        }
        arguments.push_back(std::move(argument));
    }
}

// Failures before the start give errno values. After it the result is 0, or with kStartWaitEnd the
// exit code of the program.
int32_t StartProgram(const std::string& program, const char* arguments, uint32_t flags) {
    const QString path = ProgramPath(program);
    if (path.isEmpty()) return ENOENT;
    const QFileInfo info(path);
    if (!info.exists()) return ENOENT;
    // Folders are tested separately because they usually carry the execute permission too.
    if (info.isDir() || !info.isExecutable()) return EACCES;
    QStringList list;
    for (const std::string& argument : SplitArguments(arguments))
        list.push_back(win::ToQString(argument));

    QProcess process;
    process.setProgram(path);
    process.setArguments(list);
    if (flags & kStartInProgramDir) process.setWorkingDirectory(info.absolutePath());
    // The program gets no input of ours and writes where the program's own
    // output goes, as a program started from a desktop would.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // A detached program outlives the local QProcess object, whose destructor would kill a program
    // started with start().
    if (!(flags & kStartWaitEnd)) return process.startDetached() ? 0 : ENOEXEC;
    process.start();
    if (!process.waitForStarted(-1)) return ENOEXEC;
    // Blocks the calling thread without a time limit until the program ends.
    process.waitForFinished(-1);
    // Follows the shell convention for a program ended by a signal: an exitCode of 9 gives 137.
    if (process.exitStatus() == QProcess::CrashExit) return 128 + process.exitCode();
    return process.exitCode();
}

int32_t OpenDocument(const std::string& name, const char* arguments, uint32_t flags) {
    if (HasUrlScheme(name)) return gOpener(name) ? 0 : ENOEXEC;
    std::string target = name;
    // The suffix is dropped only if no file has the full name, so "tool.exe" becomes "tool". The
    // length test keeps a bare ".exe" from becoming an empty name.
    if (!win::StatFile(target).exists && target.size() > 4) {
        const std::string tail = target.substr(target.size() - 4);
        if (tail == ".exe" || tail == ".EXE") target.resize(target.size() - 4);
    }
    // Asked again because the name may have been shortened.
    const win::FileStat stat = win::StatFile(target);
    if (!stat.exists) {
        // A bare program name is looked for on the PATH.
        if (target.find_first_of("/\\") == std::string::npos && !ProgramPath(target).isEmpty())
            return StartProgram(target, arguments, flags);
        return ENOENT;
    }
    const QFileInfo info(QString::fromUtf8(win::PathToNative(target)));
    // Executable files are run with the arguments; folders and other files go to the opener, where
    // arguments and flags have no effect.
    if (!stat.isDirectory && info.isExecutable()) return StartProgram(target, arguments, flags);
    return gOpener(target) ? 0 : ENOEXEC;
}
