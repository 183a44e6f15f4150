// The clipboard over QClipboard: changes between Open and Close are collected in
// one set of MIME data and handed to Qt at Close.
#include "platform/qt/clipboard.h"

#include "platform/qt/qtext.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>

namespace win {

namespace {

// Translates the program's numbered formats to MIME types and keeps one process-wide state behind
// the static methods. Open drops leftovers, the setters build up a pending set and Close gives
// that set to Qt, so setting and reading data are refused outside Open and Close. A setter used
// without Empty starts from a copy of what the system holds, while Empty starts from nothing.
// Readers look at the pending set first and at the system clipboard otherwise, so the program can
// read back its own changes before Close.
constexpr UINT kFirstPrivateFormat = 0xC000;
// The range holds 16384 names (0xFFFF - 0xC000 + 1); RegisterFormat returns 0 for a new name
// beyond that.
constexpr UINT kLastPrivateFormat = 0xFFFF;

struct ClipboardState {
    // Registered names by number, and numbers by upper-cased name.
    std::map<UINT, std::string> names;
    std::map<std::string, UINT> numbers;
    bool open = false;
    HWND openedBy = HWND::Null;
    HWND owner = HWND::Null;
    // What will replace the system clipboard at Close; null while unchanged.
    std::unique_ptr<QMimeData> pending;
};

ClipboardState& State() {
    // Never deleted, so code that still runs while static objects are destroyed at exit can use
    // it.
    static ClipboardState* state = new ClipboardState; // lives for the process
    return *state;
}

QClipboard* System() {
    // Null without an application object or with a plain QCoreApplication; changes then live in
    // the pending set only.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

std::string Upper(const std::string& text) {
    std::string out = text;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // accented letters have where char is signed.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The data the program sees: pending changes, else the system clipboard.
const QMimeData* Current() {
    if (State().pending) return State().pending.get();
    QClipboard* clipboard = System();
    return clipboard ? clipboard->mimeData() : nullptr;
}

// Starts the pending set from the system's formats when nothing is pending yet.
QMimeData& Pending() {
    ClipboardState& s = State();
    if (!s.pending) {
        s.pending = std::make_unique<QMimeData>();
        if (QClipboard* clipboard = System()) {
            if (const QMimeData* now = clipboard->mimeData()) {
                // Close replaces the whole system clipboard, so a format not copied here would be
                // lost when the program only adds one.
                for (const QString& type : now->formats()) s.pending->setData(type, now->data(type));
                if (now->hasImage()) s.pending->setImageData(now->imageData());
            }
        }
    }
    return *s.pending;
}

} // namespace

UINT Clipboard::RegisterFormat(const char* name) {
    if (!name || !*name) return 0;
    ClipboardState& s = State();
    const std::string key = Upper(name);
    if (auto it = s.numbers.find(key); it != s.numbers.end()) return it->second;
    // Names are never removed, so the count gives the next free number: the first name gets
    // 0xC000, the second 0xC001.
    const UINT number = kFirstPrivateFormat + static_cast<UINT>(s.names.size());
    if (number > kLastPrivateFormat) return 0;
    s.names[number] = name;
    s.numbers[key] = number;
    return number;
}

QString Clipboard::MimeType(UINT format) {
    if (format == CF_TEXT) return QStringLiteral("text/plain");
    if (format == CF_DIB) return QStringLiteral("image/png");
    const auto it = State().names.find(format);
    if (it == State().names.end()) return QString();
    QString type = QString::fromLatin1(kPrivateMimePrefix);
    for (char c : it->second) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::strchr("-._+", c)) {
            type += QChar(u);
        } else {
            // "My Data" becomes "My%20Data"; a percent sign in a name becomes %25, so an escaped
            // character cannot be confused with a literal one.
            type += QString::asprintf("%%%02X", static_cast<unsigned>(u));
        }
    }
    return type;
}

bool Clipboard::Open(HWND owner) {
    ClipboardState& s = State();
    if (s.open) return false;
    s.open = true;
    s.openedBy = owner;
    s.pending.reset();
    return true;
}

bool Clipboard::Close() {
    ClipboardState& s = State();
    if (!s.open) return false;
    s.open = false;
    if (s.pending) {
        // The owner changes only when something was set or emptied; opening just to read leaves it
        // as it was.
        s.owner = s.openedBy;
        // Qt takes ownership of the released set. Without a clipboard nothing is released, and the
        // reset below frees the set.
        if (QClipboard* clipboard = System()) clipboard->setMimeData(s.pending.release());
        s.pending.reset();
    }
    return true;
}

bool Clipboard::IsOpen() { return State().open; }

HWND Clipboard::Owner() { return State().owner; }

bool Clipboard::Empty() {
    ClipboardState& s = State();
    if (!s.open) return false;
    // An empty set differs from no set: it keeps Pending() from copying the system's formats and
    // makes Close clear the clipboard.
    s.pending = std::make_unique<QMimeData>();
    return true;
}

bool Clipboard::SetData(UINT format, const void* data, size_t size) {
    if (!State().open || (!data && size > 0)) return false;
    const QString type = MimeType(format);
    // Refusals come before Pending(), since merely creating the pending set would make Close
    // rewrite the clipboard. Images go through SetImage.
    if (type.isEmpty() || format == CF_DIB) return false;
    QMimeData& mime = Pending();
    if (format == CF_TEXT) {
        const char* text = static_cast<const char*>(data);
        // The text ends at its terminator or at size, whichever comes first: "abc", a zero and "x"
        // with size 5 give "abc".
        mime.setText(ToQString(std::string_view(text ? text : "", text ? strnlen(text, size) : 0)));
        return true;
    }
    mime.setData(type, QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size)));
    return true;
}

bool Clipboard::SetImage(const QImage& image) {
    if (!State().open || image.isNull()) return false;
    Pending().setImageData(image);
    return true;
}

bool Clipboard::GetData(UINT format, std::vector<char>& data) {
    data.clear();
    if (!State().open) return false;
    const QMimeData* mime = Current();
    if (!mime) return false;
    if (format == CF_TEXT) {
        if (!mime->hasText()) return false;
        const std::string text = FromQString(mime->text());
        data.assign(text.begin(), text.end());
        data.push_back('\0');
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
    const QString type = MimeType(format);
    if (type.isEmpty() || !mime->hasFormat(type)) return false;
    const QByteArray bytes = mime->data(type);
    data.assign(bytes.begin(), bytes.end());
    return true;
}

bool Clipboard::IsFormatAvailable(UINT format) {
    const QMimeData* mime = Current();
    if (!mime) return false;
    if (format == CF_TEXT) return mime->hasText();
    if (format == CF_DIB) return mime->hasImage();
    const QString type = MimeType(format);
    return !type.isEmpty() && mime->hasFormat(type);
}

int64_t Clipboard::GetPriorityFormat(const UINT* formats, int32_t count) {
    const QMimeData* mime = Current();
    // Having no data at all counts as empty (0), which callers can tell from data in other formats
    // only (-1).
    if (!mime || mime->formats().isEmpty()) return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (IsFormatAvailable(formats[i])) return formats[i];
    }
    return -1;
}

} // namespace win
