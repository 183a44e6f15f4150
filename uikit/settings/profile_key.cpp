// ProfileKey: the text forms of numbers, lists and strings in a settings section.
#include "uikit/settings/profile_key.h"

#include "core/strings/text_helpers.h"
#include "platform/files/native_path.h"
#include "platform/qt/app.h"
#include "platform/qt/qtext.h"
#include "platform/qt/window.h"

#include <QFileInfo>
#include <QSettings>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <unistd.h>

using namespace win;

namespace {

// Number lists are queried into a buffer of this size; longer values count as
// missing.
constexpr uint32_t kListBufferSize = 199;
// NumberedName builds value names in a buffer of this size, so snprintf cuts a longer result to
// 207 characters plus the terminator.
constexpr std::size_t kNameBufferSize = 208;

// Numbers are written and read in the "C" locale whatever the desktop's is.
class CLocale {
public:
    // uselocale switches the calling thread only and returns the locale that was active, which is
    // kept for the destructor. Formatting and parsing are covered only while the object lives, so
    // it must be declared before the snprintf or strtod call.
    CLocale() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))), old_(uselocale(c_)) {}
    ~CLocale() {
        // The old locale goes back first, because a locale must not be freed while the thread
        // still uses it.
        uselocale(old_);
        freelocale(c_);
    }
    // A copy would restore and free the same locale a second time.
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    // Must stay declared before old_: members are initialised in this order, and the initialiser
    // of old_ passes c_ to uselocale.
    locale_t c_;
    locale_t old_;
};

// "%g" keeps six significant digits, so 3.14159265 becomes "3.14159". The "C" locale makes the
// decimal sign a point, which leaves the comma free to separate list items.
std::string FormatDouble(double v) {
    CLocale c;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The length test comes first so that text[n - 1] is never read for an empty string. The casts
// matter because isspace is undefined for negative char values, such as bytes of non-ASCII text.
bool HasEdgeSpace(const char* text) {
    const std::size_t n = std::strlen(text);
    return n > 0 && (std::isspace(static_cast<unsigned char>(text[0])) ||
                     std::isspace(static_cast<unsigned char>(text[n - 1])));
}

std::string Quoted(const char* text) {
    return HasEdgeSpace(text) ? "\"" + std::string(text) + "\"" : std::string(text);
}

// Parses the list: a number at the start, then after each ",", until count
// values are read or one does not parse.
template <class T, class Parse>
int ParseList(const std::string& text, T* values, int count, Parse parse) {
    CLocale c;
    int i = 0;
    const char* p = text.c_str();
    while (i < count) {
        char* end = nullptr;
        T v{};
        // A failed parse leaves values[i] untouched, so the caller's defaults survive from there
        // on. "1,,3" gives 1 value: the empty item does not parse and ends the list.
        if (!parse(p, &end, v)) break;
        values[i++] = v;
        if (i >= count) break;
        // The search starts where the number ended, so other text before the comma is skipped: "3
        // mm,4" gives 3 and 4.
        const char* comma = std::strchr(end, ',');
        if (!comma) break;
        p = comma + 1;
    }
    return i;
}

bool ParseDouble(const char* p, char** end, double& v) {
    v = std::strtod(p, end);
    // strtod leaves end at p when it finds no number; this tells a real 0 from text that is not
    // numeric.
    return *end != p;
}

} // namespace

// A null root counts as empty. The backslash is added only when there is a section, so "A" with
// "B" opens "A\B" and "A" with null opens "A".
ProfileKey::ProfileKey(const char* root, const char* section, bool currentUser)
    : RegKey(currentUser ? RegRoot::CurrentUser : RegRoot::LocalMachine,
             (section && *section) ? std::string(root ? root : "") + "\\" + section
                                   : std::string(root ? root : ""),
             KEY_ALL_ACCESS, true) {}

// The format reaches snprintf at run time, so it is checked first: a conversion such as "%s", or a
// second integer, would read arguments that are not passed. "Item%02d" with 7 gives "Item07";
// "%s", "%d%d" and plain "Item" give an empty name.
std::string ProfileKey::NumberedName(const char* format, int index) {
    if (!format) return {};
    // Exactly one integer conversion (d, i, u, x, with an optional "l"); "%%" is text.
    int conversions = 0;
    bool isLong = false;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("-+ #0123456789", *p))
            ++p;
        if (*p == 'l') {
            isLong = true;
            ++p;
        }
        // Also catches a format that ends inside a conversion, such as "Item%", where p is already
        // at the terminator.
        if (!*p || !std::strchr("diux", *p)) return {};
        ++conversions;
    }
    if (conversions != 1) return {};
    char buf[kNameBufferSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The argument's type must match the length modifier, so "%ld" gets a long and "%d" an int.
    if (isLong)
        std::snprintf(buf, sizeof buf, format, static_cast<long>(index));
    else
        std::snprintf(buf, sizeof buf, format, index);
#pragma GCC diagnostic pop
    return buf;
}

int32_t ProfileKey::ReadInt(const char* name, int32_t defaultValue) const {
    uint32_t v = 0;
    // The cast undoes the one in WriteInt: -1 is stored as 4294967295 and comes back as -1.
    return QueryDword(name ? name : "", v) ? static_cast<int32_t>(v) : defaultValue;
}

bool ProfileKey::ReadListText(const char* name, std::string& text) const {
    char buf[kListBufferSize];
    uint32_t type = 0, size = kListBufferSize;
    if (QueryValue(name ? name : "", &type, buf, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    text = buf;
    return true;
}

double ProfileKey::ReadDouble(const char* name, double defaultValue) const {
    double v = defaultValue;
    // The count can be ignored, since v keeps the default unless a number was parsed.
    ReadDoubles(name, &v, 1);
    return v;
}

int ProfileKey::ReadDoubles(const char* name, double* values, int count) const {
    std::string text;
    if (!values || count <= 0 || !ReadListText(name, text)) return 0;
    return ParseList(text, values, count, ParseDouble);
}

bool ProfileKey::ReadString(const char* name, char* buffer, int bufferSize,
                            const char* defaultText) const {
    // Checked before the cast below, which would turn a negative size into a huge one.
    if (!buffer || bufferSize <= 0) return false;
    uint32_t type = 0, size = static_cast<uint32_t>(bufferSize);
    if (QueryValue(name ? name : "", &type, buffer, &size) == ERROR_SUCCESS && type == REG_SZ)
        return true;
    // Runs after the query, so the default replaces anything a failed or wrongly typed read left
    // in the buffer.
    StrCopyN(buffer, defaultText, bufferSize);
    return false;
}

bool ProfileKey::ReadString(const char* name, std::string& text) const {
    return QueryString(name ? name : "", text);
}

bool ProfileKey::WorkDir(std::string& dir) const {
    std::string work;
    ReadString("WorkDir", work);
    // Tested before the fallback, so "-" in "WorkDir" never leads on to "RcntDir". dir is assigned
    // only on success.
    if (work == "-") return false;
    if (work.empty()) {
        ReadString("RcntDir", work);
        if (work.empty()) return false;
    }
    dir = work;
    return true;
}

bool ProfileKey::WriteInt(const char* name, int32_t value) {
    return SetValue(name ? name : "", static_cast<uint32_t>(value)) == ERROR_SUCCESS;
}

bool ProfileKey::WriteDouble(const char* name, double value) {
    return WriteDoubles(name, &value, 1);
}

bool ProfileKey::WriteDoubles(const char* name, const double* values, int count) {
    std::string text;
    // Each number gets a leading comma and substr(1) drops the first: 1.5 and 2 make ",1.5,2",
    // stored as "1.5,2". A null array or a count of zero stores an empty text, which ReadDoubles
    // reads back as no values.
    for (int i = 0; i < count && values; ++i)
        text += "," + FormatDouble(values[i]);
    return SetValue(name ? name : "", text.empty() ? text : text.substr(1)) == ERROR_SUCCESS;
}

bool ProfileKey::WriteString(const char* name, const char* text) {
    return SetValue(name ? name : "", Quoted(text ? text : "")) == ERROR_SUCCESS;
}

bool ProfileKey::WriteRecentDir(const char* dir) {
    std::string value;
    if (dir && *dir)
        value = dir;
    else {
        char cwd[4096];
        // On failure nothing is written and the stored directory stays.
        if (!getcwd(cwd, sizeof cwd)) return false;
        value = PathFromNative(cwd);
    }
    return SetValue("RcntDir", Quoted(value.c_str())) == ERROR_SUCCESS;
}

int32_t ProfileKey::ReadIntF(const char* format, int index, int32_t defaultValue) const {
    const std::string n = NumberedName(format, index);
    // An empty name means the format was rejected; it must not be passed on, because ReadInt would
    // query the value with the empty name.
    return n.empty() ? defaultValue : ReadInt(n.c_str(), defaultValue);
}
int ProfileKey::ReadDoublesF(const char* format, int index, double* values, int count) const {
    const std::string n = NumberedName(format, index);
    return n.empty() ? 0 : ReadDoubles(n.c_str(), values, count);
}
bool ProfileKey::ReadStringF(const char* format, int index, char* buffer, int bufferSize,
                             const char* defaultText) const {
    const std::string n = NumberedName(format, index);
    if (n.empty()) {
        // The buffer gets the default even for a rejected format, so callers can use it whatever
        // the result, as with ReadString.
        if (buffer && bufferSize > 0) StrCopyN(buffer, defaultText, bufferSize);
        return false;
    }
    return ReadString(n.c_str(), buffer, bufferSize, defaultText);
}
bool ProfileKey::WriteIntF(const char* format, int index, int32_t value) {
    const std::string n = NumberedName(format, index);
    return !n.empty() && WriteInt(n.c_str(), value);
}
bool ProfileKey::WriteDoublesF(const char* format, int index, const double* values, int count) {
    const std::string n = NumberedName(format, index);
    return !n.empty() && WriteDoubles(n.c_str(), values, count);
}
bool ProfileKey::WriteStringF(const char* format, int index, const char* text) {
    const std::string n = NumberedName(format, index);
    return !n.empty() && WriteString(n.c_str(), text);
}

ProfileKey* GetProfileKey(Window* window, const char* section, const char* nameFormat) {
    const LPARAM name = reinterpret_cast<LPARAM>(section);
    ProfileKey* key = nullptr;
    if (Window* main = App::Instance().GetMainWindow())
        key = reinterpret_cast<ProfileKey*>(main->Send(WM_PROFILEKEY, 0, name));
    // Reached when there is no main window or it answered with null.
    if (!key && window) key = reinterpret_cast<ProfileKey*>(window->Send(WM_PROFILEKEY, 0, name));
    // The key stores only the pointer, so nameFormat must outlive it; a null format keeps the one
    // already set.
    if (key && nameFormat) key->SetNameFormat(nameFormat);
    return key;
}

const char* WindowsDirPath(std::unique_ptr<char[]>& holder, const char* name) {
    if (!name || !*name) return nullptr;
    // Here the result is the caller's own pointer and holder is unchanged; otherwise the result
    // lives only as long as holder's buffer.
    if (win::IsAbsolutePath(name)) return name;
    // The folder of the program's settings file stands in for the Windows folder.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvorn"),
                             QStringLiteral("Velquo"));
    std::string dir = FromQString(QFileInfo(settings.fileName()).absolutePath());
    if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '/';
    const std::string path = dir + name;
    // 255 characters and the terminator exactly fill the 256-byte buffer, so the copy below never
    // truncates.
    if (path.size() > 255) return nullptr;
    holder.reset(new char[256]);
    StrCopyN(holder.get(), path.c_str(), 256);
    return holder.get();
}
