#include "x_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

#include <unistd.h>
#include "test_program_paths.h"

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
    Stop(clipboard_owner_.get());
    Stop(file_list_.get());
    Stop(vantrel_.get());
    Stop(second_program_.get());
    Stop(program_.get());
    Stop(window_manager_.get());
    Stop(server_.get());
}

bool XSession::ToolsAvailable() {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xclip", "xprop", "xwd"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return false;
    return true;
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
        // The frame buffer goes into a file of the home, where ScreenPicture
        // reads what the screen shows.
        QDir(home_.path()).mkpath("screen");
        server_->start("Xvfb", {display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                "-noreset", "-fbdir", home_.path() + "/screen"});
        if (!server_->waitForStarted(5000)) return "Xvfb does not start";
        // Ready once a client can ask it for the screen's size.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && server_->state() == QProcess::Running) {
            QString size;
            if (Xdo({"getdisplaygeometry"}, &size, 2000) && size.startsWith("1280 1024")) {
                if (QString failed = BindGermanLetters(); !failed.isEmpty()) return failed;
                return StartWindowManager();
            }
            QThread::msleep(50);
        }
        Stop(server_.get());
    }
    return "no free display for Xvfb";
}

QString XSession::BindGermanLetters() {
    // A key that is not on the map xdotool puts on a spare key, sends, and takes
    // off again at once. A program that reads the changed map only after that
    // (on a busy machine) finds nothing on the key, and the key pressed is lost;
    // on a person's German keyboard these letters have keys of their own.
    constexpr std::array<std::array<xcb_keysym_t, 2>, 4> kLetters{
        {{0xe4, 0xc4}, {0xf6, 0xd6}, {0xfc, 0xdc}, {0xdf, 0}}}; // ä Ä, ö Ö, ü Ü, ß
    xcb_connection_t* c = xcb_connect(display_.toLatin1().constData(), nullptr);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(c,
                                                                                    xcb_disconnect);
    if (xcb_connection_has_error(c)) return "no connection to the X server for its key map";
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = int(setup->max_keycode) - first + 1;
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, void (*)(void*)> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, uint8_t(count)),
                                       nullptr),
        std::free);
    if (!map) return "the X server gives no key map";
    const int width = map->keysyms_per_keycode;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
    if (width < 2 || xcb_get_keyboard_mapping_keysyms_length(map.get()) < count * width)
        return "the X server's key map is too small";
    size_t letter = 0;
    // From the top, where the default map leaves most keys spare.
    for (int k = count - 1; k >= 0 && letter < kLetters.size(); --k) {
        const xcb_keysym_t* row = symbols + ptrdiff_t(k) * width;
        if (std::any_of(row, row + width, [](xcb_keysym_t s) { return s != 0; })) continue;
        std::vector<xcb_keysym_t> bound(size_t(width), 0);
        std::copy(kLetters[letter].begin(), kLetters[letter].end(), bound.begin());
        const xcb_void_cookie_t cookie = xcb_change_keyboard_mapping_checked(
            c, 1, xcb_keycode_t(first + k), uint8_t(width), bound.data());
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            std::free(error);
            return "the X server does not change its key map";
        }
        ++letter;
    }
    if (letter < kLetters.size()) return "the X server's key map has no spare keys";
    return {};
}

QString XSession::StartWindowManager() {
    // The manager's own settings stay in the private home: its defaults, as a
    // fresh desktop has them.
    window_manager_ = std::make_unique<QProcess>();
    window_manager_->setProcessEnvironment(Environment());
    window_manager_->setProcessChannelMode(QProcess::MergedChannels);
    window_manager_->setWorkingDirectory(home_.path());
    window_manager_->start("openbox", {"--sm-disable"});
    if (!window_manager_->waitForStarted(5000)) return "openbox does not start";
    // It manages the screen once the root window names its check window.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && window_manager_->state() == QProcess::Running) {
        QByteArray out;
        if (Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, &out, 2000).isEmpty() &&
            out.contains("window id"))
            return {};
        QThread::msleep(50);
    }
    return "openbox does not manage the screen: " + QString::fromUtf8(window_manager_->readAll());
}

QString XSession::Launch(const QString& path, const QStringList& args,
                         std::unique_ptr<QProcess>& process) {
    process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment());
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setWorkingDirectory(home_.path());
    process->start(path, args);
    if (!process->waitForStarted(10000)) return QFileInfo(path).fileName() + " does not start";
    return {};
}

std::optional<QStringList> XSession::Search(const QStringList& args, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start("xdotool", QStringList{"search"} + args);
    if (!process.waitForStarted(5000)) return std::nullopt;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return std::nullopt;
    }
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    // xdotool reads every window's name and ends with an X error when a window
    // goes away under it (a menu or dialog closing, a drag's picture): it then
    // neither found a window nor saw that there is none. Without a match it
    // ends with 1 and says nothing.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1 ||
        !err.trimmed().isEmpty())
        return std::nullopt;
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

std::optional<QStringList> XSession::SearchUntilAnswered(const QStringList& args, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (std::optional<QStringList> found = Search(args, 10000)) return found;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

QStringList XSession::Shown(const QProcess& process) {
    return SearchUntilAnswered({"--onlyvisible", "--pid", QString::number(process.processId())})
        .value_or(QStringList());
}

QString XSession::StartedMainWindow(QProcess& process) {
    // The start-up picture goes first, then the program opens the data-set
    // manager over its main window: once the manager shows, the picture has
    // gone and the visible window named "Velquo…" is the main window (names
    // match case-blind in xdotool, so the name is compared again). Keys sent
    // before would go to the manager, which takes the focus as it opens. A
    // file named on the command line takes the manager's place: there the
    // start is over once the picture ("Startbild") has gone again.
    const QRegularExpression manager(QStringLiteral("^Datensatz [0-9]+:"));
    // A start takes a few seconds on a quiet machine, a minute and more on one
    // whose every core is loaded four times over.
    const QDeadlineTimer deadline(180000);
    QString main;
    bool pictureSeen = false;
    while (main.isEmpty() && !deadline.hasExpired() && process.state() == QProcess::Running) {
        const QStringList shown = Shown(process);
        bool started = false;
        bool picture = false;
        QString named;
        for (const QString& w : shown) {
            const QString name = WindowName(w);
            if (manager.match(name).hasMatch()) started = true;
            if (name.startsWith(QStringLiteral("Velquo"))) named = w;
            if (name == QStringLiteral("Startbild")) picture = true;
        }
        pictureSeen = pictureSeen || picture;
        // A project named on the command line gives the main window its name
        // once it is open: a picture that came and went between two looks
        // leaves that sign.
        bool titled = false;
        for (const QString& argument : process.arguments())
            titled = titled || (!named.isEmpty() && argument.endsWith(QStringLiteral(".dpr")) &&
                                WindowName(named).contains(QFileInfo(argument).fileName()));
        if (started || ((pictureSeen || titled) && !picture && process.arguments().size() > 0))
            main = named;
        if (&process == program_.get()) manager_shown_ = started;
        if (main.isEmpty()) QThread::msleep(50);
    }
    return main;
}

QString XSession::LaunchProgramOn(const QString& display, const QString& program,
                                  const QStringList& args) {
    program_ = std::make_unique<QProcess>();
    QProcessEnvironment env = Environment();
    env.insert("DISPLAY", display);
    program_->setProcessEnvironment(env);
    program_->setProcessChannelMode(QProcess::MergedChannels);
    program_->setWorkingDirectory(home_.path());
    program_->start(program, args);
    if (!program_->waitForStarted(10000)) return QFileInfo(program).fileName() + " does not start";
    return {};
}

QString XSession::StartProgram(const QStringList& args, bool focusMain) {
    if (QString failed = Launch(QStringLiteral(VELQUO_PROGRAM), args, program_); !failed.isEmpty())
        return failed;
    return Started(focusMain);
}

QString XSession::StartProgramWithNativeArgument(const QByteArray& argument, bool focusMain) {
    // printf's %b turns each byte written as \0ooo back into that byte; exec
    // keeps the process (and its windows' process id) the program's.
    QString escaped;
    for (const char byte : argument)
        escaped += QStringLiteral("\\0%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
    const QStringList shell = {"-c", "exec \"$0\" \"$(printf '%b' \"$1\")\"",
                               QStringLiteral(VELQUO_PROGRAM), escaped};
    if (QString failed = Launch(QStringLiteral("/bin/sh"), shell, program_); !failed.isEmpty())
        return failed;
    return Started(focusMain);
}

QString XSession::Started(bool focusMain) {
    // A second start (after the first run ended) finds its own main window.
    main_ = StartedMainWindow(*program_);
    if (main_.isEmpty()) return "no main window; output: " + ProgramOutput();
    // The pointer over the main window and the keyboard focus in it, as after
    // a click into it.
    Xdo({"mousemove", "--window", main_, "300", "300"});
    // A program that opens a project named on the command line may still be
    // making its windows, which take the activation meanwhile: the main window
    // is asked again until it has the focus.
    const QDeadlineTimer deadline(60000);
    while (focusMain && !FocusMain()) {
        if (deadline.hasExpired() || !ProgramRunning())
            return "the main window takes no keyboard focus";
        QThread::msleep(100);
    }
    return {};
}

QString XSession::StartSecondProgram(const QStringList& args) {
    if (QString failed = Launch(QStringLiteral(VELQUO_PROGRAM), args, second_program_);
        !failed.isEmpty())
        return failed;
    second_main_ = StartedMainWindow(*second_program_);
    if (second_main_.isEmpty())
        return "no second main window; output: " + QString::fromUtf8(second_program_->readAll());
    Xdo({"mousemove", "--window", second_main_, "300", "300"});
    if (!Focus(second_main_)) return "the second main window takes no keyboard focus";
    return {};
}

QString XSession::StartServerProgram(const QStringList& args, bool focus) {
    // A window of an earlier vantrel of the session is gone with it.
    server_window_.clear();
    if (QString failed = Launch(QStringLiteral(VANTREL_PROGRAM), args, vantrel_); !failed.isEmpty())
        return failed;
    const QDeadlineTimer deadline(180000);
    while (server_window_.isEmpty() && !deadline.hasExpired() && ServerProgramRunning()) {
        for (const QString& w : Shown(*vantrel_))
            if (WindowName(w).startsWith(QStringLiteral("Vantrel"))) server_window_ = w;
        if (server_window_.isEmpty()) QThread::msleep(50);
    }
    if (server_window_.isEmpty())
        return "no Vantrel window; output: " + QString::fromUtf8(vantrel_->readAll());
    if (focus && !FocusServer()) return "the Vantrel window takes no keyboard focus";
    return {};
}

QString XSession::StartFileList(int x, int y, const QStringList& files) {
    const QStringList args = QStringList{QString::number(x), QString::number(y)} + files;
    if (!Launch(QStringLiteral(FILE_DRAG_SOURCE), args, file_list_).isEmpty()) return {};
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && file_list_->state() == QProcess::Running) {
        for (const QString& w : Shown(*file_list_))
            if (WindowName(w) == QStringLiteral("Dateiliste")) return w;
        QThread::msleep(50);
    }
    return {};
}

bool XSession::Focus(const QString& window) {
    // On top of the other program's windows, so that clicks reach it.
    return !window.isEmpty() && Xdo({"windowactivate", "--sync", window}) &&
           Xdo({"windowfocus", "--sync", window});
}

QString XSession::Run(const QString& tool, const QStringList& args, QByteArray* out,
                      int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start(tool, args);
    if (!process.waitForStarted(5000)) return tool + " does not start";
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return tool + " does not end";
    }
    if (out) *out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return tool + " failed: " + QString::fromUtf8(process.readAllStandardError());
    return {};
}

bool XSession::Xdo(const QStringList& args, QString* out, int timeoutMs) {
    QByteArray bytes;
    const bool done = Run("xdotool", args, &bytes, timeoutMs).isEmpty();
    if (out) *out = QString::fromUtf8(bytes).trimmed();
    return done;
}

bool XSession::WaitForFile(const QString& path, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(50);
    return QFile::exists(path);
}

QString XSession::WaitForWindow(const QString& pattern, int timeoutMs) {
    return WaitForWindowWith({}, pattern, timeoutMs);
}

QString XSession::WaitForSecondProgramWindow(const QString& pattern, int timeoutMs) {
    if (!SecondProgramRunning()) return {};
    return WaitForWindowWith({"--pid", QString::number(second_program_->processId())}, pattern,
                             timeoutMs);
}

QString XSession::WaitForWindowWith(const QStringList& args, const QString& pattern,
                                    int timeoutMs) {
    // --sync waits for the window; the time limit ends the wait. A search that
    // broke off on a vanished window is asked again in the time left.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const int left = int(std::max<qint64>(deadline.remainingTime(), 1));
        const std::optional<QStringList> found =
            Search(QStringList{"--sync", "--onlyvisible", "--limit", "1"} + args +
                       QStringList{"--name", pattern},
                   left);
        if (found && !found->isEmpty()) return found->front();
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return {};
}

bool XSession::WaitUntilGone(const QString& pattern, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const std::optional<QStringList> found = Search({"--onlyvisible", "--name", pattern});
        if (found && found->isEmpty()) return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

bool XSession::WaitUntilActive(const QString& window, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QString active;
        if (Xdo({"getactivewindow"}, &active) && active == window) return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

QString XSession::WindowName(const QString& window) {
    QString name;
    Xdo({"getwindowname", window}, &name);
    return name;
}

namespace {

// The picture of an xwd dump; empty when it is not one of 32-bit pixels.
XSession::Picture PictureOfDump(const QByteArray& dump) {
    // The dump's header: 25 big-endian words, its own size first; then the
    // window's name, the colour table (12 bytes an entry) and the rows.
    const auto word = [&](int i) {
        const auto* b = reinterpret_cast<const unsigned char*>(dump.constData()) + 4 * i;
        return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
    };
    if (dump.size() < 100) return {};
    const quint32 headerSize = word(0), width = word(4), height = word(5), byteOrder = word(7),
                  bitsPerPixel = word(11), bytesPerLine = word(12), colours = word(19);
    // Only the 32-bit true-colour pixels of a 24-bit screen are read; xwd
    // names them 24 bits a pixel for some windows (the optics window's) while
    // the rows still hold four bytes a pixel.
    const bool fourBytes = bitsPerPixel == 32 || (bitsPerPixel == 24 && bytesPerLine >= 4 * width);
    if (!fourBytes || width == 0 || width > 8192 || height == 0 || height > 8192 ||
        bytesPerLine < 4 * width || headerSize < 100 || colours > 65536)
        return {};
    const qint64 start = qint64(headerSize) + 12 * qint64(colours);
    if (dump.size() < start + qint64(bytesPerLine) * height) return {};
    XSession::Picture picture;
    picture.width = int(width);
    picture.height = int(height);
    picture.pixels.reserve(size_t(width) * height);
    for (quint32 y = 0; y < height; ++y)
        for (quint32 x = 0; x < width; ++x) {
            const auto* b = reinterpret_cast<const unsigned char*>(dump.constData()) + start +
                            qint64(y) * bytesPerLine + 4 * x;
            const quint32 v =
                byteOrder ? quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]
                          : quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | b[0];
            picture.pixels.push_back(v & 0xFFFFFF);
        }
    return picture;
}

} // namespace

XSession::Picture XSession::Screenshot(const QString& window) {
    QByteArray dump;
    if (!Run("xwd", {"-silent", "-id", window}, &dump, 10000).isEmpty()) return {};
    return PictureOfDump(dump);
}

double XSession::Picture::BlackShare(const QRect& area, const QRect& except) const {
    const QRect inside = area.intersected(QRect(0, 0, width, height));
    qint64 black = 0, counted = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (except.contains(x, y)) continue;
            ++counted;
            if (At(x, y) == 0) ++black;
        }
    return counted == 0 ? 1.0 : double(black) / double(counted);
}

XSession::Picture XSession::ScreenPicture() {
    QFile screen(home_.path() + "/screen/Xvfb_screen0");
    if (!screen.open(QIODevice::ReadOnly)) return {};
    return PictureOfDump(screen.readAll());
}

QRect XSession::WindowRect(const QString& window) {
    QString shape;
    if (!Xdo({"getwindowgeometry", "--shell", window}, &shape)) return {};
    const QRegularExpression values("X=(-?\\d+)\\s+Y=(-?\\d+)\\s+WIDTH=(\\d+)\\s+HEIGHT=(\\d+)");
    const QRegularExpressionMatch m = values.match(shape);
    if (!m.hasMatch()) return {};
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                 m.captured(4).toInt());
}

bool XSession::ResizeWindow(const QString& window, int width, int height) {
    return Xdo({"windowsize", "--sync", window, QString::number(width), QString::number(height)});
}

bool XSession::MoveWindow(const QString& window, int x, int y) {
    const auto place = [&] {
        QString shape;
        Xdo({"getwindowgeometry", "--shell", window}, &shape);
        const QRegularExpression at("X=(-?\\d+)\\s+Y=(-?\\d+)");
        const QRegularExpressionMatch m = at.match(shape);
        return m.hasMatch() ? QPoint(m.captured(1).toInt(), m.captured(2).toInt()) : QPoint();
    };
    if (!Xdo({"windowmove", window, QString::number(x), QString::number(y)})) return false;
    // The client lands inside the frame the manager draws around it: near the
    // point, off by the frame's border and title.
    const QDeadlineTimer deadline(5000);
    do {
        const QPoint now = place();
        if (std::abs(now.x() - x) < 40 && std::abs(now.y() - y) < 60) return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

QStringList XSession::ProgramWindows() {
    return program_ ? Shown(*program_) : QStringList();
}

bool XSession::KeysChangingWindows(const QStringList& keys, int timeoutMs) {
    const QStringList before = ProgramWindows();
    if (!Keys(keys)) return false;
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (ProgramWindows() != before) return true;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return false;
}

bool XSession::Keys(const QStringList& keys) {
    QStringList args{"key", "--delay", "40"};
    args += keys;
    return Xdo(args);
}

bool XSession::Click(const QString& window, int x, int y, int button) {
    // Qt takes two clicks within 400 ms and a few pixels of each other for a
    // double click when no desktop settings say otherwise.
    constexpr qint64 kDoubleClickMs = 600;
    if (last_click_.isValid() && window == last_click_window_ && button == last_click_button_ &&
        std::abs(x - last_click_x_) + std::abs(y - last_click_y_) < 12 &&
        last_click_.elapsed() < kDoubleClickMs)
        QThread::msleep(quint64(kDoubleClickMs - last_click_.elapsed()));
    const bool clicked = Xdo({"mousemove", "--window", window, QString::number(x),
                              QString::number(y), "click", QString::number(button)});
    last_click_.start();
    last_click_window_ = window;
    last_click_x_ = x;
    last_click_y_ = y;
    last_click_button_ = button;
    return clicked;
}

bool XSession::Type(const QString& text) {
    // 30 ms a character and the time the server takes for it: a list of long
    // paths (a deep temporary folder) takes a minute and more.
    return Xdo({"type", "--delay", "30", text}, nullptr, 15000 + 100 * int(text.size()));
}

QString XSession::Clipboard() {
    return QString::fromUtf8(ClipboardData(QStringLiteral("UTF8_STRING")));
}

QByteArray XSession::ClipboardData(const QString& type) {
    QByteArray data;
    Run("xclip", {"-o", "-selection", "clipboard", "-t", type}, &data, 20000);
    return data;
}

bool XSession::WaitForClipboardType(const QString& type, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const QStringList types =
            QString::fromUtf8(ClipboardData(QStringLiteral("TARGETS"))).split('\n');
        if (types.contains(type)) return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

bool XSession::SetClipboardText(const QString& text, bool selection) {
    const QString name = selection ? QStringLiteral("primary") : QStringLiteral("clipboard");
    // xclip keeps the selection while it runs in the foreground; it ends when
    // a program takes the clipboard over.
    Stop(clipboard_owner_.get());
    clipboard_owner_ = std::make_unique<QProcess>();
    clipboard_owner_->setProcessEnvironment(Environment());
    clipboard_owner_->start("xclip", {"-i", "-selection", name, "-quiet"});
    if (!clipboard_owner_->waitForStarted(5000)) return false;
    // Without an event loop the text reaches the pipe only when waited for.
    clipboard_owner_->write(text.toUtf8());
    clipboard_owner_->waitForBytesWritten(5000);
    clipboard_owner_->closeWriteChannel();
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QByteArray now;
        Run("xclip", {"-o", "-selection", name, "-t", "UTF8_STRING"}, &now, 20000);
        if (now == text.toUtf8()) return true;
        QThread::msleep(50);
    }
    return false;
}

QStringList XSession::StackingOrder() {
    QByteArray out;
    if (!Run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}, &out, 5000).isEmpty()) return {};
    QStringList windows;
    const qsizetype hash = out.indexOf('#');
    if (hash < 0) return {};
    for (const QByteArray& id : out.mid(hash + 1).split(',')) {
        bool ok = false;
        const qulonglong value = id.trimmed().toULongLong(&ok, 16);
        if (ok) windows << QString::number(value);
    }
    return windows;
}

qint64 XSession::ClipboardOwnerPid() const {
    return clipboard_owner_ && clipboard_owner_->state() == QProcess::Running
               ? clipboard_owner_->processId()
               : 0;
}

QString XSession::ProgramOutput() {
    if (program_) output_ += QString::fromUtf8(program_->readAll());
    return output_;
}

bool XSession::ProgramRunning() const {
    return program_ && program_->state() == QProcess::Running;
}

qint64 XSession::ProgramPid() const {
    return ProgramRunning() ? program_->processId() : 0;
}

double XSession::ProgramCpuSeconds() const {
    if (!ProgramRunning()) return -1;
    QFile stat(QString("/proc/%1/stat").arg(program_->processId()));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    // The fields after the command's name in parentheses (which may hold
    // blanks): state is field 3, user time 14 and system time 15.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13) return -1;
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(ticks);
}

bool XSession::WaitForProgramEnd(int timeoutMs) {
    if (!program_ || program_->state() == QProcess::NotRunning) return true;
    return program_->waitForFinished(timeoutMs);
}

bool XSession::ProgramEndedCleanly() const {
    return program_ && program_->state() == QProcess::NotRunning &&
           program_->exitStatus() == QProcess::NormalExit && program_->exitCode() == 0;
}

qint64 XSession::SecondProgramPid() const {
    return SecondProgramRunning() ? second_program_->processId() : 0;
}

bool XSession::WaitForSecondProgramEnd(int timeoutMs) {
    if (!second_program_ || second_program_->state() == QProcess::NotRunning) return true;
    return second_program_->waitForFinished(timeoutMs);
}

void XSession::StopServer() {
    Stop(server_.get());
    Stop(window_manager_.get());
}

bool XSession::SecondProgramRunning() const {
    return second_program_ && second_program_->state() == QProcess::Running;
}

bool XSession::ServerProgramRunning() const {
    return vantrel_ && vantrel_->state() == QProcess::Running;
}

qint64 XSession::ServerProgramPid() const {
    return ServerProgramRunning() ? vantrel_->processId() : 0;
}

bool XSession::WaitForServerProgramEnd(int timeoutMs) {
    if (!vantrel_ || vantrel_->state() == QProcess::NotRunning) return true;
    return vantrel_->waitForFinished(timeoutMs);
}

bool XSession::ServerProgramEndedCleanly() const {
    return vantrel_ && vantrel_->state() == QProcess::NotRunning &&
           vantrel_->exitStatus() == QProcess::NormalExit && vantrel_->exitCode() == 0;
}
