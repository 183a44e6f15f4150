// The dispatcher of resource texts by kind, and the string tables.
#include "platform/qt/resources.h"

#include "platform/qt/accel.h"
#include "platform/qt/dialog_template.h"
#include "platform/qt/icon.h"
#include "platform/qt/menu.h"
#include "platform/qt/resource_text_p.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace win {

namespace {

// Built on the first call, so registration works even from another file's static initialiser;
// string tables share this one map and so one range of ids.
std::map<int, std::string>& Strings() {
    static std::map<int, std::string> strings;
    return strings;
}

// The length test must come first, or name + n - e would point before the name. For "main.str" and
// ".str" the comparison starts at 8 - 4 = 4.
bool EndsWith(const char* name, const char* ending) {
    const std::size_t n = std::strlen(name), e = std::strlen(ending);
    return n >= e && std::strcmp(name + n - e, ending) == 0;
}

} // namespace

// Strings are gathered in `parsed` and reach the shared map only once the whole text has passed,
// so a failure halfway changes nothing.
int RegisterStringTables(const std::string& text, std::string* error) {
    std::vector<std::pair<int, std::string>> parsed;
    bool open = false;
    resource_text::LineReader lines(text, error);
    std::vector<std::string> w;
    std::vector<bool> q;
    while (lines.Next(w, q)) {
        long long id = 0;
        if (!q[0] && w[0] == "STRINGTABLE") {
            if (open || w.size() != 1) return lines.Fail("STRINGTABLE stands alone");
            open = true;
        } else if (!q[0] && w[0] == "END") {
            if (!open) return lines.Fail("END without STRINGTABLE");
            open = false;
        } else if (!open) {
            return lines.Fail("string outside STRINGTABLE");
        } else {
            // The count is tested first because q[1] exists only with two words.
            if (w.size() != 2 || q[0] || !q[1] || !resource_text::ParseNumber(w[0], id))
                return lines.Fail("a string needs an id and \"text\"");
            parsed.emplace_back(static_cast<int>(id), w[1]);
        }
    }
    // Next() also returns false on an unclosed quote, with the message already set.
    if (lines.Failed()) return -1;
    if (open) return lines.Fail("STRINGTABLE without END");
    // A repeated id replaces the earlier text but still counts: two lines for id 5 return 2.
    for (auto& [id, value] : parsed)
        Strings()[id] = std::move(value);
    return static_cast<int>(parsed.size());
}

// The pointer stays valid while other ids are added, but not once its own id is registered again.
const char* FindResourceString(int id) {
    const auto it = Strings().find(id);
    return it == Strings().end() ? nullptr : it->second.c_str();
}

void RegisterResourceText(const char* name, const std::string& text) {
    std::string error;
    int result = -1;
    if (EndsWith(name, ".dlg"))
        result = RegisterDialogTemplates(text, &error);
    else if (EndsWith(name, ".menu"))
        result = RegisterMenuTemplates(text, &error);
    else if (EndsWith(name, ".accel"))
        result = RegisterAccelTables(text, &error);
    else if (EndsWith(name, ".str"))
        result = RegisterStringTables(text, &error);
    else if (EndsWith(name, ".svg"))
        result = RegisterSvgIcon(name, text, &error);
    else
        error = "unknown kind of resource";
    // An unknown ending leaves -1 and stops here too; a string table text without strings gives 0
    // and passes.
    if (result < 0) {
        std::fprintf(stderr, "resource %s: %s\n", name, error.c_str());
        std::abort();
    }
}

} // namespace win
