// The desktop's clipboard over QClipboard: changes between Open and Close are
// collected in one set of MIME data and handed to Qt at Close.
#include "platform/qt/system_clipboard.h"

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
#include <memory>

namespace win {

namespace {

QClipboard* System() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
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
        const QMimeData* mime = Current();
        if (!mime) return false;
        if (format == CF_TEXT) {
            if (!mime->hasText()) return false;
            const std::string text = FromQString(mime->text());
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

    bool SetImage(const QImage& image) {
        Pending().setImageData(image);
        return true;
    }
    bool SetMime(const QString& type, const QByteArray& data) {
        Pending().setData(type, data);
        return true;
    }

private:
    // The data the program sees: pending changes, else the system clipboard.
    const QMimeData* Current() const {
        if (pending) return pending.get();
        QClipboard* clipboard = System();
        return clipboard ? clipboard->mimeData() : nullptr;
    }
    // Starts the pending set from the system's formats when nothing is pending yet.
    QMimeData& Pending() {
        if (!pending) {
            pending = std::make_unique<QMimeData>();
            if (QClipboard* clipboard = System()) {
                if (const QMimeData* now = clipboard->mimeData()) {
                    for (const QString& type : now->formats())
                        pending->setData(type, now->data(type));
                    if (now->hasImage()) pending->setImageData(now->imageData());
                }
            }
        }
        return *pending;
    }

    // What will replace the system clipboard at Close; null while unchanged.
    std::unique_ptr<QMimeData> pending;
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

} // namespace win
