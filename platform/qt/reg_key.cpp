// win::RegKey over QSettings INI files.
#include "platform/qt/reg_key.h"

#include "platform/qt/qtext.h"
#include "platform/qt/settings_failure.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>
#include <map>
#include <mutex>

namespace win {
namespace {

// Value names may hold the separators QSettings gives a meaning to.
QString EncodeName(std::string_view name) {
    if (name.empty()) return QStringLiteral("%");
    QString out;
    for (QChar c : ToQString(name)) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else if (c == u'\\')
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

std::string DecodeName(const QString& key) {
    if (key == QStringLiteral("%")) return {};
    QString out = key;
    out.replace(QStringLiteral("%2F"), QStringLiteral("/"))
        .replace(QStringLiteral("%5C"), QStringLiteral("\\"))
        .replace(QStringLiteral("%25"), QStringLiteral("%"));
    return FromQString(out);
}

struct Location {
    QString organization;
    QString application;
    QString group;
};

// "Software\<maker>\<program>\<rest>" names a file per program; other paths go
// into one file of their own with the whole path as group.
Location LocationOf(std::string_view path) {
    QStringList parts =
        ToQString(path).split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    if (parts.size() >= 3 && parts[0].compare(QStringLiteral("Software"), Qt::CaseInsensitive) == 0)
        return {parts[1], parts[2], parts.mid(3).join(u'/')};
    return {QStringLiteral("Velquo"), QStringLiteral("registry"), parts.join(u'/')};
}

std::function<void(const std::string&)>& WriteFailureHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

// A settings file whose folder takes no new file (immutable, mounted so) while
// the file itself may be written: the settings, with the changes the failed
// sync kept, are written into it in place, so that what the next start must
// find (the crash saves to name) is not lost. The text is made by a copy of
// them in a folder of its own, in the settings' own format.
bool WrittenInPlace(const QSettings& settings) {
    const QString path = settings.fileName();
    const QFileInfo info(path);
    if (!info.isFile() || !info.isWritable()) return false;
    QTemporaryDir aside;
    if (!aside.isValid()) return false;
    const QString copyPath = aside.filePath(QStringLiteral("settings.ini"));
    {
        // A second object on the same file sees the changes the first one
        // could not write.
        const QSettings all(path, QSettings::IniFormat);
        QSettings copy(copyPath, QSettings::IniFormat);
        for (const QString& key : all.allKeys())
            copy.setValue(key, all.value(key));
        copy.sync();
        if (copy.status() != QSettings::NoError) return false;
    }
    QFile from(copyPath);
    QFile to(path);
    if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = from.readAll();
    return to.write(text) == text.size() && to.flush();
}

// The status of the last sync: false, and the handler told once, when the file
// could not be written. A file that could not be read (random bytes in it) is
// rewritten all the same: that is no failure to write.
bool Written(const QSettings& settings) {
    if (settings.status() != QSettings::AccessError || WrittenInPlace(settings)) return true;
    static bool told = false;
    if (!told && WriteFailureHandler()) {
        told = true;
        WriteFailureHandler()(FromQString(settings.fileName()));
    }
    return false;
}

// The values that could not be written to their file (a read-only home, a
// folder in the file's place): they hold for the rest of the session, so that
// the defaults the program sets at its start work also then. By the file, the
// group and the value's name.
struct Unwritten {
    std::mutex lock;
    std::map<QString, QString> values;
};

Unwritten& UnwrittenValues() {
    static Unwritten unwritten;
    return unwritten;
}

QString UnwrittenKey(const QSettings& settings, const QString& name) {
    return settings.fileName() + u'\n' + settings.group() + u'/' + name;
}

// Whether values of the settings' group wait in UnwrittenValues.
bool HasUnwritten(const QSettings& settings) {
    Unwritten& unwritten = UnwrittenValues();
    const std::lock_guard<std::mutex> hold(unwritten.lock);
    const QString prefix = UnwrittenKey(settings, {});
    const auto at = unwritten.values.lower_bound(prefix);
    return at != unwritten.values.end() && at->first.startsWith(prefix);
}

} // namespace

void SetSettingsWriteFailureHandler(std::function<void(const std::string& file)> handler) {
    WriteFailureHandler() = std::move(handler);
}

RegKey::RegKey(RegRoot root, std::string_view path, uint32_t access, bool create)
    : root_(root), path_(path) {
    const Location loc = LocationOf(path);
    readOnly_ = root == RegRoot::LocalMachine || (access & KEY_WRITE & ~KEY_READ) == 0;
    auto settings = std::make_unique<QSettings>(
        QSettings::IniFormat,
        root == RegRoot::LocalMachine ? QSettings::SystemScope : QSettings::UserScope,
        loc.organization, loc.application);
    settings->setFallbacksEnabled(false);
    // The file is replaced whole through a new file beside it; where its folder
    // takes no new file (made immutable, its permissions taken) but the file
    // itself may still be written, it is written in place rather than not at
    // all, so that the crash saves named in it are found by the next start.
    settings->setAtomicSyncRequired(false);
    if (!loc.group.isEmpty()) settings->beginGroup(loc.group);
    if (!create && settings->childKeys().isEmpty() && settings->childGroups().isEmpty() &&
        !HasUnwritten(*settings))
        return;
    settings_ = std::move(settings);
}

RegKey::~RegKey() = default;

std::string RegKey::FileName() const {
    return settings_ ? FromQString(settings_->fileName()) : std::string();
}

int32_t RegKey::SetValue(std::string_view name, uint32_t type, const void* data, uint32_t size) {
    if (!settings_) return ERROR_INVALID_HANDLE;
    if (readOnly_) return ERROR_ACCESS_DENIED;
    const char* bytes = static_cast<const char*>(data);
    QString stored;
    if (type == REG_SZ) {
        // The stored size counts the terminating zero; the text ends at the first zero.
        std::string text = bytes ? std::string(bytes, size) : std::string();
        if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
        stored = QStringLiteral("sz:") + ToQString(text);
    } else if (type == REG_DWORD) {
        if (size < 4 || !bytes) return ERROR_INVALID_HANDLE;
        uint32_t v = 0;
        std::memcpy(&v, bytes, 4);
        stored = QStringLiteral("dword:") + QString::number(v);
    } else {
        const QByteArray raw(bytes ? bytes : "", bytes ? static_cast<qsizetype>(size) : 0);
        stored = QStringLiteral("hex(%1):").arg(type) + QString::fromLatin1(raw.toHex());
    }
    const QString key = EncodeName(name);
    settings_->setValue(key, stored);
    settings_->sync();
    const bool written = Written(*settings_);
    Unwritten& unwritten = UnwrittenValues();
    const std::lock_guard<std::mutex> hold(unwritten.lock);
    if (written)
        unwritten.values.erase(UnwrittenKey(*settings_, key));
    else
        unwritten.values[UnwrittenKey(*settings_, key)] = stored;
    return written ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

bool RegKey::Load(std::string_view name, Stored& out) const {
    if (!settings_) return false;
    const QString key = EncodeName(name);
    QString s;
    {
        Unwritten& unwritten = UnwrittenValues();
        const std::lock_guard<std::mutex> hold(unwritten.lock);
        const auto held = unwritten.values.find(UnwrittenKey(*settings_, key));
        if (held != unwritten.values.end()) s = held->second;
    }
    if (s.isNull()) {
        const QVariant v = settings_->value(key);
        if (!v.isValid()) return false;
        s = v.toString();
    }
    if (s.startsWith(QStringLiteral("sz:"))) {
        out.type = REG_SZ;
        out.bytes = FromQString(s.mid(3));
        return true;
    }
    if (s.startsWith(QStringLiteral("dword:"))) {
        bool ok = false;
        const uint32_t d = s.mid(6).toUInt(&ok);
        if (!ok) return false;
        out.type = REG_DWORD;
        out.bytes.assign(reinterpret_cast<const char*>(&d), 4);
        return true;
    }
    if (s.startsWith(QStringLiteral("hex("))) {
        const qsizetype close = s.indexOf(QStringLiteral("):"));
        bool ok = false;
        const uint32_t t = s.mid(4, close - 4).toUInt(&ok);
        if (close < 0 || !ok) return false;
        const QByteArray raw = QByteArray::fromHex(s.mid(close + 2).toLatin1());
        out.type = t;
        out.bytes.assign(raw.constData(), static_cast<std::size_t>(raw.size()));
        return true;
    }
    // A value written by hand into the file: a plain text.
    out.type = REG_SZ;
    out.bytes = FromQString(s);
    return true;
}

int32_t RegKey::QueryValue(std::string_view name, uint32_t* type, void* data,
                           uint32_t* size) const {
    if (!settings_) return ERROR_INVALID_HANDLE;
    Stored v;
    if (!Load(name, v)) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v.type;
    const uint32_t needed = static_cast<uint32_t>(v.bytes.size()) + (v.type == REG_SZ ? 1u : 0u);
    if (!size) return data ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
    if (!data) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, v.bytes.data(), v.bytes.size());
    if (v.type == REG_SZ) static_cast<char*>(data)[v.bytes.size()] = '\0';
    *size = needed;
    return ERROR_SUCCESS;
}

int32_t RegKey::SetValue(std::string_view name, uint32_t value) {
    return SetValue(name, REG_DWORD, &value, 4);
}

int32_t RegKey::SetValue(std::string_view name, std::string_view text) {
    const std::string copy(text);
    return SetValue(name, REG_SZ, copy.c_str(), static_cast<uint32_t>(copy.size() + 1));
}

bool RegKey::QueryString(std::string_view name, std::string& text) const {
    Stored v;
    if (!Load(name, v) || v.type != REG_SZ) return false;
    text = v.bytes;
    return true;
}

bool RegKey::QueryDword(std::string_view name, uint32_t& value) const {
    Stored v;
    if (!Load(name, v) || v.type != REG_DWORD) return false;
    std::memcpy(&value, v.bytes.data(), 4);
    return true;
}

std::vector<std::string> RegKey::ValueNames() const {
    std::vector<std::string> names;
    if (!settings_) return names;
    settings_->sync();
    for (const QString& key : settings_->childKeys())
        names.push_back(DecodeName(key));
    return names;
}

int32_t RegKey::DeleteValues(const std::vector<std::string>& names) {
    if (!settings_) return ERROR_INVALID_HANDLE;
    if (readOnly_) return ERROR_ACCESS_DENIED;
    // The file is written once for all of them: a write per value would make
    // the time grow with the square of their number.
    for (const std::string& name : names) {
        const QString key = EncodeName(name);
        settings_->remove(key);
        Unwritten& unwritten = UnwrittenValues();
        const std::lock_guard<std::mutex> hold(unwritten.lock);
        unwritten.values.erase(UnwrittenKey(*settings_, key));
    }
    settings_->sync();
    return Written(*settings_) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

} // namespace win
