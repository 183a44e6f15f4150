// Text, hex and XDF listings of the file-information dialog.
#include "datafiles/file_info_listing.h"

#include "datafiles/ascii_file.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The indentation of a nesting level: two characters of this pattern per level.
constexpr const char kIndentPattern[] = " . . . . . . . . . . . . . . . . . .";
// From this nesting depth on, sub-records stay at the current level.
constexpr int32_t kMaxDepth = 9;

std::string Indent(size_t depth) {
    const size_t n = std::min(depth * 2, sizeof kIndentPattern - 1);
    return std::string(kIndentPattern, n);
}

} // namespace

const char* ListTextFile(int32_t handle, FileListing& listing) {
    AsciiFile file;
    if (const char* error = file.OpenHandle(handle)) return error;
    NewStr line;
    const char* error = nullptr;
    for (int32_t number = 1;; ++number) {
        error = file.ReadLine(line);
        if (error || (line.IsEmpty() && file.AtEnd())) break;
        if (number > kInfoTextLines) {
            listing.lines.push_back("...");
            break;
        }
        std::string text = std::to_string(number) + ": " + line.Text();
        std::replace(text.begin(), text.end(), '\r', ' ');
        listing.lines.push_back(std::move(text));
    }
    file.Detach();
    return error;
}

const char* ListHexDump(int32_t handle, FileListing& listing) {
    DataFile file;
    if (const char* error = file.Attach(handle)) return error;
    const int64_t length = file.Length();
    bool lastFull = false;
    const char* error = nullptr;
    for (int32_t row = 0; row < kInfoHexLines; ++row) {
        const int64_t offset = int64_t{row} * 8;
        const int32_t got = static_cast<int32_t>(std::clamp<int64_t>(length - offset, 0, 8));
        lastFull = got == 8;
        if (got == 0) break;
        uint8_t bytes[8] = {};
        if (file.Seek(offset) != offset) {
            error = FileErrorText(kFileUnexpectedEnd);
            break;
        }
        if ((error = file.ReadRaw(bytes, static_cast<uint32_t>(got)))) break;
        char text[96];
        if (row % 8 == 0) {
            std::snprintf(text, sizeof text, "------ 0x%.4x (%d) ------",
                          static_cast<uint32_t>(offset), static_cast<int32_t>(offset));
            listing.lines.emplace_back(text);
        }
        std::snprintf(text, sizeof text, " %.4x:\t", static_cast<uint32_t>(offset));
        std::string line = text;
        for (int32_t i = 0; i < 8; ++i) {
            if (i < got) {
                std::snprintf(text, sizeof text, "%.2x ", bytes[i]);
                line += text;
                if (i == 3) line += ' ';
            } else {
                line += "    ";
            }
        }
        line += '\t';
        for (int32_t i = 0; i < got; ++i)
            line += bytes[i] < 32 ? '.' : static_cast<char>(bytes[i]);
        listing.lines.push_back(std::move(line));
        if (got < 8) break;
    }
    if (!error && lastFull) listing.lines.push_back("...");
    file.Detach();
    return error;
}

const char* ListXdfFile(int32_t handle, FileListing& listing) {
    xdfile container;
    if (const char* error = container.OpenHandle(handle, false)) return error;
    const int64_t length = container.Length();
    char kind[48];
    std::snprintf(kind, sizeof kind, "XDF (Typ = %u)", container.GetFileKind());
    listing.kindText = kind;
    const char* description = container.GetDescription();
    const size_t described = strnlen(description, kXdfDescriptionSize);
    listing.headerLines = 0;
    if (described > 0) {
        listing.lines.emplace_back("Kommentar:");
        listing.lines.emplace_back(description, described);
        listing.lines.emplace_back("Objekte:");
        listing.headerLines = 3;
    }
    // Sub-records still to come at each open nesting level.
    std::vector<int64_t> open;
    for (uint32_t index = 0; index <= container.LastIndex(); ++index) {
        const XdfEntry* entry = container.Entry(index);
        if (!entry || entry->type == 0) break;
        if (entry->type == kXdfExtension) {
            listing.lines.emplace_back(xdfile::RecordTypeName(kXdfExtension));
            continue;
        }
        char text[kXdfDescriptionSize + 1] = {};
        int32_t subRecords = 0;
        if (entry->offset >= length) {
            std::snprintf(text, sizeof text, "%s", FileErrorText(kFileUnexpectedEnd));
        } else {
            container.SetCurrent(index);
            subRecords = std::max(container.DescribeEntry(text), 0);
        }
        char head[160];
        std::snprintf(head, sizeof head, " %s (ID = %d)\t", xdfile::RecordTypeName(entry->type),
                      entry->type);
        listing.lines.push_back(Indent(open.size()) + head + text);

        const size_t depth = open.size();
        if (!open.empty()) --open.back();
        if (subRecords > 0) {
            if (depth >= kMaxDepth && !open.empty()) {
                open.back() += subRecords;
            } else {
                open.push_back(subRecords);
            }
        }
        while (!open.empty() && open.back() <= 0)
            open.pop_back();
    }
    container.Detach();
    return nullptr;
}

int32_t ListedRecordType(const std::string& line) {
    const size_t at = line.find("(ID = ");
    if (at == std::string::npos || at > line.find('\t')) return -1;
    return std::atoi(line.c_str() + at + 6);
}
