// Menu lines made from a text, for the context menus of the diagram windows.
#include "plotwin/menu_text.h"

#include "plot/draw/rich_text.h"

#include <cctype>
#include <string>
#include <string_view>

namespace {

constexpr size_t kLineWidth = 40;
// How far before the end of a line too long a break may lie.
constexpr size_t kBreakReach = 7;
constexpr size_t kMaxLines = 10;

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Where a line longer than kLineWidth ends: before its last white space or
// behind its last punctuation within reach of the width, else at the width.
size_t BreakPosition(std::string_view line) {
    const std::string_view head = line.substr(0, kLineWidth);
    const size_t reach = kLineWidth - kBreakReach;
    for (size_t i = head.size(); i-- > reach;)
        if (IsBlank(head[i])) return i;
    for (size_t i = head.size(); i-- > reach;)
        if (std::ispunct(static_cast<unsigned char>(head[i]))) return i + 1;
    return kLineWidth;
}

// Adds the line, wrapped, to the menu lines (at most kMaxLines in all).
void AddWrapped(std::string_view line, std::vector<std::string>& lines) {
    while (lines.size() < kMaxLines) {
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        if (line.empty()) return;
        const size_t end = line.size() > kLineWidth ? BreakPosition(line) : line.size();
        lines.emplace_back(line.substr(0, end));
        line.remove_prefix(end);
    }
}

} // namespace

int32_t AppendMenuFromText(std::vector<win::MenuItem>& items, const char* text, int id) {
    if (!text) return 0;
    std::vector<std::string> lines;
    std::string line;
    const auto endLine = [&] {
        AddWrapped(line, lines);
        line.clear();
    };
    // A text without line breaks is read no further than its lines can show.
    for (const char* p = text;
         *p && lines.size() < kMaxLines && line.size() <= kLineWidth * kMaxLines;) {
        if (*p == '\r' || *p == '\n') {
            endLine();
            ++p;
        } else if (*p != '\\') {
            line += *p++;
        } else if (p[1] == 'n') {
            endLine();
            p += 2;
        } else if (p[1] == '\\') {
            line += '\\';
            p += 2;
        } else {
            // A formatting code: left out; a backslash before anything else alone.
            p = RichTextEscapeEnd(p + 1);
        }
    }
    endLine();
    if (lines.empty()) return 0;
    items.push_back({0, "", win::MF_SEPARATOR, {}});
    for (std::string& l : lines)
        items.push_back({id, std::move(l), win::MF_STRING, {}});
    items.push_back({id, "... bearbeiten", win::MF_STRING, {}});
    return int32_t(lines.size()) + 1;
}
