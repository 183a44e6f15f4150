// The clipboard's bookkeeping (open state, private format names) and the
// clipboard private to the process that serves until the system's is installed.
#include "platform/base/clipboard.h"

#include <cctype>
#include <cstring>
#include <map>
#include <optional>

namespace win {

namespace {

// Keeps one clipboard state for the process and passes the data through a replaceable backend.
// Open begins a change set, Empty and SetData alter it, and Close commits it; these changes and
// GetData need the open state, whereas the format queries also work while closed. Text loses its
// terminator on the way to the backend and regains it on the way back. The built-in backend holds
// uncommitted changes apart from the committed contents.
constexpr UINT kFirstPrivateFormat = 0xC000;
constexpr UINT kLastPrivateFormat = 0xFFFF;

// Formats as byte strings; CF_DIB has no meaning without an image library.
class ProcessClipboard final : public ClipboardBackend {
public:
    void Begin() override { pending.reset(); }
    // Without a pending set the contents stay untouched, so opening and closing just to read
    // changes nothing.
    void Commit() override {
        if (pending) contents = std::move(*pending);
        pending.reset();
    }
    // Creates an empty pending set, which is not the same as none: committing it clears the
    // contents.
    void Empty() override { pending.emplace(); }
    bool SetData(UINT format, const char* data, size_t size) override {
        if (format == CF_DIB) return false;
        // The first change without Empty starts from a copy of the contents, so the other formats
        // survive the commit.
        if (!pending) pending = contents;
        (*pending)[format].assign(data, data + size);
        return true;
    }
    bool GetData(UINT format, std::vector<char>& data) override {
        const auto& now = Current();
        const auto it = now.find(format);
        if (it == now.end()) return false;
        data = it->second;
        return true;
    }
    bool IsFormatAvailable(UINT format) override { return Current().count(format) != 0; }
    bool HasAnyFormat() override { return !Current().empty(); }

private:
    using Formats = std::map<UINT, std::vector<char>>;
    // Reads see the pending set first, so data set since Open can be read back before Close.
    const Formats& Current() const { return pending ? *pending : contents; }
    Formats contents;
    std::optional<Formats> pending;
};

struct ClipboardState {
    // Registered names by number, and numbers by upper-cased name.
    std::map<UINT, std::string> names;
    std::map<std::string, UINT> numbers;
    bool open = false;
    ProcessClipboard process;
    ClipboardBackend* backend = &process;
};

ClipboardState& State() {
    static ClipboardState* state = new ClipboardState; // lives for the process
    return *state;
}

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF.
std::string Upper(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool Known(UINT format) {
    return format == CF_TEXT || format == CF_DIB || format == CF_ENHMETAFILE ||
           State().names.count(format) != 0;
}

} // namespace

UINT Clipboard::RegisterFormat(const char* name) {
    if (!name || !*name) return 0;
    ClipboardState& s = State();
    const std::string key = Upper(name);
    if (auto it = s.numbers.find(key); it != s.numbers.end()) return it->second;
    // Names are never removed, so the map's size gives the next free number: the first name gets
    // 0xC000, the third 0xC002.
    const UINT number = kFirstPrivateFormat + static_cast<UINT>(s.names.size());
    if (number > kLastPrivateFormat) return 0;
    s.names[number] = name;
    s.numbers[key] = number;
    return number;
}

std::string Clipboard::FormatName(UINT format) {
    const auto it = State().names.find(format);
    return it == State().names.end() ? std::string() : it->second;
}

bool Clipboard::Open(HWND) {
    ClipboardState& s = State();
    if (s.open) return false;
    s.open = true;
    s.backend->Begin();
    return true;
}

bool Clipboard::Close() {
    ClipboardState& s = State();
    if (!s.open) return false;
    s.open = false;
    s.backend->Commit();
    return true;
}

bool Clipboard::IsOpen() {
    return State().open;
}

bool Clipboard::Empty() {
    ClipboardState& s = State();
    if (!s.open) return false;
    s.backend->Empty();
    return true;
}

bool Clipboard::SetData(UINT format, const void* data, size_t size) {
    ClipboardState& s = State();
    // Null data is accepted with size 0 and stored as an empty format.
    if (!s.open || (!data && size > 0) || !Known(format) || format == CF_DIB) return false;
    const char* bytes = static_cast<const char*>(data);
    // Cuts text at its first terminator without reading past size: the five bytes "ab\0cd" are
    // stored as two.
    if (format == CF_TEXT) size = bytes ? strnlen(bytes, size) : 0;
    if (!s.backend->SetData(format, bytes ? bytes : "", size)) return false;
    return true;
}

bool Clipboard::GetData(UINT format, std::vector<char>& data) {
    data.clear();
    ClipboardState& s = State();
    if (!s.open || !Known(format)) return false;
    if (!s.backend->GetData(format, data)) {
        data.clear();
        return false;
    }
    if (format == CF_TEXT) data.push_back('\0');
    return true;
}

bool Clipboard::IsFormatAvailable(UINT format) {
    return Known(format) && State().backend->IsFormatAvailable(format);
}

int64_t Clipboard::GetPriorityFormat(const UINT* formats, int32_t count) {
    // Tested first so that an empty clipboard gives 0 and not the -1 for no match.
    if (!State().backend->HasAnyFormat()) return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (IsFormatAvailable(formats[i])) return formats[i];
    }
    return -1;
}

void Clipboard::InstallBackend(ClipboardBackend* backend) {
    ClipboardState& s = State();
    // A switch while open would send Begin to one backend and Commit to another.
    if (s.open) return;
    s.backend = backend ? backend : &s.process;
}

ClipboardBackend& Clipboard::Backend() {
    return *State().backend;
}

} // namespace win
