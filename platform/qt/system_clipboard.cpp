// The desktop's clipboard over QClipboard: changes between Open and Close are
// collected in one set of MIME data and handed to Qt at Close.
#include "platform/qt/system_clipboard.h"

#include "platform/qt/qtext.h"
#include "platform/qt/xcb_atom_p.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>

#include <xcb/xcb.h>

#include <poll.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace win {

namespace {

// How long the program that holds the clipboard has to answer before a paste
// gives up on it.
constexpr int kOwnerAnswerMs = 3000;

QClipboard* System() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

// Asks the owner of an X selection ("CLIPBOARD" or "PRIMARY") for its list of
// formats on a connection of its own and waits at most `timeoutMs` for the
// answer: true when it came, or when nothing can be asked (no connection);
// false only when the owner was asked and kept silent. Qt's own request would
// wait inside the GUI thread, several seconds for every format asked, with no
// window painted meanwhile.
bool X11OwnerAnswers(const QByteArray& display, const char* selection, int timeoutMs) {
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return true;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const xcb_atom_t clipboard = XcbAtom(c, selection);
    const xcb_atom_t targets = XcbAtom(c, "TARGETS");
    const xcb_atom_t property = XcbAtom(c, "VELQUO_CLIPBOARD_PROBE");
    bool answered = true;
    if (screen && clipboard != XCB_ATOM_NONE && targets != XCB_ATOM_NONE &&
        property != XCB_ATOM_NONE) {
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        xcb_convert_selection(c, window, clipboard, targets, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        answered = false;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!answered && !xcb_connection_has_error(c)) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) answered = true;
                std::free(event);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (answered || left <= 0) break;
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
        xcb_destroy_window(c, window);
    }
    xcb_disconnect(c);
    return answered;
}

// Whether the owner of the desktop's clipboard (or of its mouse selection)
// answers, asked from a worker while the windows go on being painted (input
// waits); true off X and when this process owns it.
bool OwnerAnswers(QClipboard& clipboard, QClipboard::Mode mode = QClipboard::Clipboard) {
    const bool selection = mode == QClipboard::Selection;
    if ((selection ? clipboard.ownsSelection() : clipboard.ownsClipboard()) ||
        QGuiApplication::platformName() != QStringLiteral("xcb"))
        return true;
    const QByteArray display = qgetenv("DISPLAY");
    std::atomic<bool> answered{true};
    QEventLoop loop;
    std::thread worker([&] {
        answered = X11OwnerAnswers(display, selection ? "PRIMARY" : "CLIPBOARD", kOwnerAnswerMs);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return answered;
}

// A copy of every format of `from`, the image among them.
std::unique_ptr<QMimeData> CopyOf(const QMimeData& from) {
    auto copy = std::make_unique<QMimeData>();
    for (const QString& type : from.formats())
        copy->setData(type, from.data(type));
    if (from.hasImage()) copy->setImageData(from.imageData());
    return copy;
}

// How often the desktop's clipboard has changed hands or content since the
// program first asked.
uint64_t& ClipboardChanges() {
    static uint64_t changes = 0;
    return changes;
}

void WatchClipboardChanges(QClipboard& clipboard) {
    static bool watching = false;
    if (watching) return;
    watching = true;
    QObject::connect(&clipboard, &QClipboard::dataChanged, [] { ++ClipboardChanges(); });
}

class QtClipboard final : public ClipboardBackend {
public:
    void Begin() override { pending.reset(); }
    void Commit() override {
        if (pending) {
            if (QClipboard* clipboard = System()) clipboard->setMimeData(pending.release());
            pending.reset();
        }
    }
    void Empty() override { pending = std::make_unique<QMimeData>(); }
    bool SetData(UINT format, const char* data, size_t size) override {
        const QString type = SystemClipboard::MimeType(format);
        if (type.isEmpty()) return false;
        QMimeData& mime = Pending();
        if (format == CF_TEXT) {
            mime.setText(ToQString(std::string_view(data, size)));
        } else {
            mime.setData(type, QByteArray(data, static_cast<qsizetype>(size)));
        }
        return true;
    }
    bool GetData(UINT format, std::vector<char>& data) override {
        // The data are asked for now: an owner that answered before may have
        // stopped since, and Qt would wait for it, unpainted, format by format.
        const QMimeData* mime = Current(true);
        if (!mime) return false;
        if (format == CF_TEXT) {
            if (!mime->hasText()) return false;
            // Narrow and thin no-break spaces (digit groups in French and
            // Swiss numbers) have no place in the code page: they come as the
            // no-break space, not as '?'.
            QString unicode = mime->text();
            unicode.replace(QChar(0x202F), QChar(0xA0)).replace(QChar(0x2009), QChar(0xA0));
            const std::string text = FromQString(unicode);
            data.assign(text.begin(), text.end());
            return true;
        }
        if (format == CF_DIB) {
            if (!mime->hasImage()) return false;
            const QImage image = qvariant_cast<QImage>(mime->imageData());
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (image.isNull() || !image.save(&buffer, "PNG")) return false;
            data.assign(png.begin(), png.end());
            return true;
        }
        const QString type = SystemClipboard::MimeType(format);
        if (type.isEmpty() || !mime->hasFormat(type)) return false;
        const QByteArray bytes = mime->data(type);
        data.assign(bytes.begin(), bytes.end());
        return true;
    }
    bool IsFormatAvailable(UINT format) override {
        const QMimeData* mime = Current();
        if (!mime) return false;
        if (format == CF_TEXT) return mime->hasText();
        if (format == CF_DIB) return mime->hasImage();
        const QString type = SystemClipboard::MimeType(format);
        return !type.isEmpty() && mime->hasFormat(type);
    }
    bool HasAnyFormat() override {
        const QMimeData* mime = Current();
        return mime && !mime->formats().isEmpty();
    }
    bool OwnerSilent() const { return !pending && owner == Owner::Silent; }
    bool Text(QClipboard::Mode mode, QString& text) {
        text.clear();
        QClipboard* clipboard = System();
        if (!clipboard) return true;
        if (mode == QClipboard::Selection) {
            // The mouse selection changes hands with every selection made: its
            // owner is asked each time.
            if (!clipboard->supportsSelection()) return true;
            if (!OwnerAnswers(*clipboard, mode)) return false;
        } else if (!Answers(*clipboard, true)) {
            return false;
        }
        text = clipboard->text(mode);
        return true;
    }

    // A copy of what the program sees now; null when the owner does not answer.
    std::unique_ptr<QMimeData> Copy() {
        const QMimeData* mime = Current(true);
        return mime ? CopyOf(*mime) : nullptr;
    }

    bool SetImage(const QImage& image) {
        Pending().setImageData(image);
        return true;
    }
    bool SetMime(const QString& type, const QByteArray& data) {
        Pending().setData(type, data);
        return true;
    }

private:
    // The data the program sees: pending changes, else the system clipboard;
    // nothing while its owner does not answer.
    const QMimeData* Current(bool askAgain = false) {
        if (pending) return pending.get();
        QClipboard* clipboard = System();
        if (!clipboard || !Answers(*clipboard, askAgain)) return nullptr;
        return clipboard->mimeData();
    }
    // An owner that answered is asked again before its data are read and when
    // the clipboard changes hands, not for its formats (Qt keeps them); a
    // silent one is asked again after a while, not at every question (the
    // tool bars ask for theirs all the time). A question asked while one is
    // out (a window painted during the wait) gets nothing.
    bool Answers(QClipboard& clipboard, bool askAgain) {
        if (!watching) {
            watching = true;
            QObject::connect(&clipboard, &QClipboard::dataChanged, [this] {
                if (owner != Owner::Asking) owner = Owner::Unknown;
            });
        }
        if (owner == Owner::Unknown || (askAgain && owner == Owner::Answers) ||
            (owner == Owner::Silent && silentSince.hasExpired(kSilentHeldMs))) {
            owner = Owner::Asking;
            owner = OwnerAnswers(clipboard) ? Owner::Answers : Owner::Silent;
            silentSince.start();
        }
        return owner == Owner::Answers;
    }
    // Starts the pending set from the system's formats when nothing is pending yet.
    QMimeData& Pending() {
        if (!pending) {
            const QMimeData* now = nullptr;
            if (QClipboard* clipboard = System(); clipboard && Answers(*clipboard, false))
                now = clipboard->mimeData();
            pending = now ? CopyOf(*now) : std::make_unique<QMimeData>();
        }
        return *pending;
    }

    // What will replace the system clipboard at Close; null while unchanged.
    std::unique_ptr<QMimeData> pending;
    enum class Owner { Unknown, Asking, Answers, Silent };
    Owner owner = Owner::Unknown;
    QElapsedTimer silentSince;
    static constexpr qint64 kSilentHeldMs = 10000;
    bool watching = false;
};

QtClipboard& Instance() {
    static QtClipboard* clipboard = new QtClipboard; // lives for the process
    return *clipboard;
}

} // namespace

void SystemClipboard::Install() {
    Clipboard::InstallBackend(&Instance());
}

QString SystemClipboard::MimeType(UINT format) {
    if (format == CF_TEXT) return QStringLiteral("text/plain");
    if (format == CF_DIB) return QStringLiteral("image/png");
    if (format == CF_ENHMETAFILE) return QStringLiteral("image/emf");
    const std::string name = Clipboard::FormatName(format);
    if (name.empty()) return QString();
    QString type = QString::fromLatin1(kPrivateMimePrefix);
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::strchr("-._+", c)) {
            type += QChar(u);
        } else {
            type += QString::asprintf("%%%02X", static_cast<unsigned>(u));
        }
    }
    return type;
}

bool SystemClipboard::ReadText(bool selection, QString& text) {
    return Instance().Text(selection ? QClipboard::Selection : QClipboard::Clipboard, text);
}

bool SystemClipboard::OwnerSilent() {
    return &Clipboard::Backend() == &Instance() && Instance().OwnerSilent();
}

bool SystemClipboard::SetImage(const QImage& image) {
    if (!Clipboard::IsOpen() || image.isNull() || &Clipboard::Backend() != &Instance())
        return false;
    return Instance().SetImage(image);
}

bool SystemClipboard::SetMimeData(const QString& type, const QByteArray& data) {
    if (!Clipboard::IsOpen() || type.isEmpty() || &Clipboard::Backend() != &Instance())
        return false;
    return Instance().SetMime(type, data);
}

std::shared_ptr<const ClipboardMoment> ClipboardMoment::Now() {
    std::shared_ptr<ClipboardMoment> moment(new ClipboardMoment);
    QClipboard* clipboard = System();
    if (!clipboard) return moment;
    WatchClipboardChanges(*clipboard);
    moment->changes_ = ClipboardChanges();
    moment->data_ = Instance().Copy();
    return moment;
}

ClipboardMoment::~ClipboardMoment() = default;

void ClipboardMoment::PasteWith(const std::function<void()>& paste) const {
    QClipboard* clipboard = System();
    if (!clipboard || !data_ || ClipboardChanges() == changes_) {
        paste();
        return;
    }
    // The content of now goes back as a copy: another program that held the
    // clipboard hands it to this one, with the same formats.
    std::unique_ptr<QMimeData> now = Instance().Copy();
    clipboard->setMimeData(CopyOf(*data_).release());
    paste();
    if (now) clipboard->setMimeData(now.release());
}

} // namespace win
