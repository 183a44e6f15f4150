// Text, hex and XDF listings of the file-information dialog.
#include "datafiles/file_info_listing.h"

#include "datafiles/ascii_file.h"
#include "datafiles/asyst_file.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The indentation of a nesting level: two characters of this pattern per level.
constexpr const char kIndentPattern[] = " . . . . . . . . . . . . . . . . . .";
// From this nesting depth on, sub-records stay at the current level.
constexpr int32_t kMaxDepth = 9;

// "%.2x " per byte with a second blank after the fourth; four blanks stand for
// each byte missing up to `width` bytes.
void AppendHexBytes(std::string& line, const uint8_t* bytes, int32_t got, int32_t width) {
    char text[8];
    for (int32_t i = 0; i < width; ++i) {
        if (i < got) {
            std::snprintf(text, sizeof text, "%.2x ", bytes[i]);
            line += text;
            if (i % 8 == 3) line += ' ';
        } else {
            line += "    ";
        }
    }
}

// Bytes below 32 become dots, so a zero byte, tab or line break in the data can neither cut the
// line short nor upset its tab columns. Bytes from 32 up, including those above 127, pass through
// unchanged.
void AppendCharacters(std::string& line, const uint8_t* bytes, int32_t got) {
    for (int32_t i = 0; i < got; ++i)
        line += bytes[i] < 32 ? '.' : static_cast<char>(bytes[i]);
}

// Depth 3 gives the first six characters, " . . .". The minimum keeps the copy inside the pattern,
// whose terminating zero is not counted.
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
        // An empty line ends the loop only when the file is at its end as well; blank lines
        // further up are listed with their numbers.
        if (error || (line.IsEmpty() && file.AtEnd())) break;
        // The limit is tested after the read, so "..." appears only when a 201st line was really
        // there. A file of exactly 200 lines ends without it.
        if (number > kInfoTextLines) {
            listing.lines.push_back("...");
            break;
        }
        std::string text = std::to_string(number) + ": " + line.Text();
        std::replace(text.begin(), text.end(), '\r', ' ');
        listing.lines.push_back(std::move(text));
    }
    // The loop's exits all lead here, so the caller's descriptor is given back after a read error
    // too. Lines listed before the error stay in `listing`.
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
        // For a file of 20 bytes, rows 0 and 1 get 8 bytes, row 2 gets 4 and ends the dump. The
        // clamp turns an offset at or past the end into 0.
        const int32_t got = static_cast<int32_t>(std::clamp<int64_t>(length - offset, 0, 8));
        // Set before the test for 0, so that a file of 16 bytes clears it again in its third pass.
        // It stays true only when all 400 rows, 3200 bytes, were filled, and then "..." follows.
        lastFull = got == 8;
        if (got == 0) break;
        uint8_t bytes[8] = {};
        if (file.Seek(offset) != offset) {
            error = FileErrorText(kFileUnexpectedEnd);
            break;
        }
        if ((error = file.ReadRaw(bytes, static_cast<uint32_t>(got)))) break;
        char text[96];
        // Row 8 starts at offset 64 and is preceded by "------ 0x0040 (64) ------".
        if (row % 8 == 0) {
            std::snprintf(text, sizeof text, "------ 0x%.4x (%d) ------",
                          static_cast<uint32_t>(offset), static_cast<int32_t>(offset));
            listing.lines.emplace_back(text);
        }
        std::snprintf(text, sizeof text, " %.4x:\t", static_cast<uint32_t>(offset));
        std::string line = text;
        AppendHexBytes(line, bytes, got, 8);
        line += '\t';
        AppendCharacters(line, bytes, got);
        listing.lines.push_back(std::move(line));
        if (got < 8) break;
    }
    if (!error && lastFull) listing.lines.push_back("...");
    file.Detach();
    return error;
}

namespace {

// An unknown code yields "?" instead of an error, so its group is still listed with its sizes.
const char* AsystTypeName(uint16_t code) {
    switch (code) {
    case kAsystInt16:
        return "Short";
    case kAsystInt32:
        return "Int";
    case kAsystFloat:
        return "Float";
    case kAsystDouble:
        return "Double";
    case kAsystComplexFloat:
        return "Complex Float";
    case kAsystComplexDouble:
        return "Complex Double";
    default:
        return "?";
    }
}

} // namespace

const char* ListAsystFile(int32_t handle, FileListing& listing) {
    AsystDataFile file;
    if (const char* error = file.OpenHandle(handle)) return error;
    char text[160];
    std::snprintf(text, sizeof text, "%d Kommentar(e):", file.CommentCount());
    listing.lines.emplace_back(text);
    for (int32_t i = 0; i < file.CommentCount(); ++i) {
        char comment[kAsystCommentSize + 1];
        // A comment that cannot be read shows its error text and ends the comments only; the
        // arrays are still listed.
        if (const char* error = file.ReadComment(i, comment)) {
            listing.lines.emplace_back(std::string("  ") + error);
            break;
        }
        listing.lines.emplace_back(std::string("  ") + comment);
    }
    std::snprintf(text, sizeof text, "%d Array(s):", file.FieldCount());
    listing.lines.emplace_back(text);
    // The directory is walked as raw bytes because its descriptors differ in length: two bytes per
    // dimension follow the fixed part. `offset` counts from the start of the header.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&file.Header());
    int32_t offset = offsetof(AsystHeader, directory);
    // One descriptor stands for `fieldCount` fields, so `listed` advances by that number. With a
    // field count of 5, groups of 3 and 2 fields end the loop after two descriptors.
    for (int32_t listed = 0; listed < file.FieldCount();) {
        AsystFieldDescriptor desc{};
        if (offset + int32_t(sizeof desc) > kAsystHeaderSize) break;
        std::memcpy(&desc, bytes + offset, sizeof desc);
        const int32_t k = desc.numDims;
        // These tests keep the walk finite and within the header. A size of 0 would read the same
        // descriptor again, a `fieldCount` of 0 would not advance `listed`, and too many
        // dimensions would read sizes beyond the descriptor. Three dimensions need a size of at
        // least 18.
        if (desc.size < 12 || offset + desc.size > kAsystHeaderSize || k < 1 ||
            12 + 2 * k > desc.size || desc.fieldCount == 0) {
            listing.lines.emplace_back(std::string("  ") + FileErrorText(kFileUnknownObject));
            break;
        }
        std::string line =
            "  " + std::to_string(desc.fieldCount) + " x " + AsystTypeName(desc.typeCode) + " [";
        // The sizes are stored last dimension first.
        for (int32_t m = k - 1; m >= 0; --m) {
            uint16_t size;
            std::memcpy(&size, bytes + offset + 10 + 2 * m, sizeof size);
            line += std::to_string(size);
            if (m > 0) line += ", ";
        }
        listing.lines.push_back(line + "]");
        listed += desc.fieldCount;
        offset += desc.size;
    }
    file.Detach();
    return nullptr;
}

const char* ListXdfFile(int32_t handle, FileListing& listing) {
    xdfile container;
    if (const char* error = container.OpenHandle(handle, false)) return error;
    const int64_t length = container.Length();
    char kind[48];
    std::snprintf(kind, sizeof kind, "XDF (Typ = %u)", container.GetFileKind());
    listing.kindText = kind;
    const char* description = container.GetDescription();
    // The description may fill its whole field without a terminating zero, hence the bounded
    // length here and the explicit length when it is copied.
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
    // Each directory entry adds exactly one line, extensions and damaged entries included. The
    // step from a list line back to its directory index depends on this.
    for (uint32_t index = 0; index <= container.LastIndex(); ++index) {
        const XdfEntry* entry = container.Entry(index);
        if (!entry || entry->type == 0) break;
        // An extension is listed without indentation and does not count as a sub-record of the
        // open levels.
        if (entry->type == kXdfExtension) {
            listing.lines.emplace_back(xdfile::RecordTypeName(kXdfExtension));
            continue;
        }
        char text[kXdfDescriptionSize + 1] = {};
        int32_t subRecords = 0;
        // A record beyond the end is not read. It counts as having no sub-records, but still uses
        // up one place of its parent below, so the entries after it keep their level.
        if (entry->offset >= length) {
            std::snprintf(text, sizeof text, "%s", FileErrorText(kFileUnexpectedEnd));
        } else {
            // `DescribeEntry` takes no index and works on the current entry, so this must come
            // first. Its result is the number of sub-records; a negative one counts as none.
            container.SetCurrent(index);
            subRecords = std::max(container.DescribeEntry(text), 0);
        }
        char head[160];
        // `ListedRecordType` reads the type back from this text. It needs "(ID = " to stand in
        // front of the first tab.
        std::snprintf(head, sizeof head, " %s (ID = %d)\t", xdfile::RecordTypeName(entry->type),
                      entry->type);
        listing.lines.push_back(Indent(open.size()) + head + text);

        // `open` turns the flat directory into a tree. Take a record with two sub-records, the
        // first having one of its own: `open` goes {2}, {1, 1}, then {1} after the inner record,
        // then empty. The four lines are indented by 0, 1, 2 and 1 levels. The depth is noted
        // before the parent's count drops.
        const size_t depth = open.size();
        if (!open.empty()) --open.back();
        if (subRecords > 0) {
            // At the deepest level the sub-records are added to the count of the level already
            // open. They appear with the same indentation, and the levels above still end at the
            // right entry.
            if (depth >= kMaxDepth && !open.empty()) {
                open.back() += subRecords;
            } else {
                open.push_back(subRecords);
            }
        }
        // A parent whose count reached 0 remains under the level of its last sub-record until that
        // has run out, so one entry can close several levels at once.
        while (!open.empty() && open.back() <= 0)
            open.pop_back();
    }
    container.Detach();
    return nullptr;
}

int32_t ListedRecordType(const std::string& line) {
    const size_t at = line.find("(ID = ");
    // The tab test keeps a description that happens to contain "(ID = " from being taken for the
    // type. The 6 below skips that text, and `atoi` stops at the closing parenthesis.
    if (at == std::string::npos || at > line.find('\t')) return -1;
    return std::atoi(line.c_str() + at + 6);
}

namespace {

// The copy allows any alignment, since elements can start at any byte. The caller must have
// checked that `sizeof(T)` bytes are there; they are read in the machine's byte order.
template <class T> T Load(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A formatted value; a value that equals 0 gets one more tab so that the short
// "0" keeps the columns of its neighbours.
void AppendValue(std::string& line, const char* text, bool zero) {
    line += text;
    line += '\t';
    if (zero) line += '\t';
}

} // namespace

int32_t DetailElementSize(int32_t type) {
    static constexpr int32_t kSizes[kDetailTypeCount] = {1, 2, 4, 4, 8, 10};
    return type >= 0 && type < kDetailTypeCount ? kSizes[type] : 0;
}

// Eight bytes hold a whole number of elements for types 0 to 4, so no element is split between two
// lines; type 5 gets a line of ten bytes per element.
int32_t DetailLineBytes(int32_t type) {
    return std::max(DetailElementSize(type), 8);
}

std::string FormatDetailDump(const uint8_t* bytes, uint32_t n, uint32_t position, int32_t type) {
    const int32_t size = std::max(DetailElementSize(type), 1);
    const uint32_t perLine = static_cast<uint32_t>(DetailLineBytes(type));
    std::string dump;
    for (uint32_t start = 0; start < n; start += perLine) {
        const int32_t got = static_cast<int32_t>(std::min(perLine, n - start));
        const uint8_t* line = bytes + start;
        char text[64];
        // The break goes in front of each line but the first, so the dump does not end with one.
        if (!dump.empty()) dump += "\r\n";
        std::snprintf(text, sizeof text, " %.4x:\t", position + start);
        dump += text;
        int32_t used = 0;
        if (type == 0) {
            // A short last line keeps the characters in their column.
            AppendHexBytes(dump, line, got, static_cast<int32_t>(perLine));
            used = got;
        } else if (type == 5) {
            // A Long Double line shows the value of its first eight bytes, as
            // the binary import reads the type.
            if (got >= size) {
                const double value = Load<double>(line);
                std::snprintf(text, sizeof text, "%g", value);
                AppendValue(dump, text, value == 0);
                used = got;
            }
        } else {
            // Only whole elements are formatted. Six bytes read as type 2 give one value, and the
            // two left over follow in hex.
            for (; used + size <= got; used += size) {
                const uint8_t* at = line + used;
                switch (type) {
                case 1: {
                    const uint16_t v = Load<uint16_t>(at);
                    std::snprintf(text, sizeof text, "%.4hx", v);
                    AppendValue(dump, text, v == 0);
                    break;
                }
                case 2: {
                    const uint32_t v = Load<uint32_t>(at);
                    std::snprintf(text, sizeof text, "%.8x", v);
                    AppendValue(dump, text, v == 0);
                    break;
                }
                case 3: {
                    const float v = Load<float>(at);
                    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
                    AppendValue(dump, text, v == 0);
                    break;
                }
                default: {
                    const double v = Load<double>(at);
                    std::snprintf(text, sizeof text, "%.13g", v);
                    AppendValue(dump, text, v == 0);
                    break;
                }
                }
            }
        }
        // Leftover bytes are written without padding. Type 0 has none, but needs the tab that
        // `AppendValue` writes for the other types, to set off the characters.
        if (used < got) {
            AppendHexBytes(dump, line + used, got - used, got - used);
            dump += '\t';
        } else if (type == 0) {
            dump += '\t';
        }
        AppendCharacters(dump, line, got);
    }
    return dump;
}

DetailValues FormatDetailValues(const uint8_t* bytes, uint32_t n) {
    DetailValues values;
    char text[64];
    // Stores whatever `text` holds at that moment, so each call must directly follow the
    // formatting of its field. All fields read from the same first byte: FF FF gives -1 and 255 as
    // one byte, -1 and 65535 as two.
    auto set = [&](int32_t field) { values.fields[field] = text; };
    if (n >= 1) {
        std::snprintf(text, sizeof text, "%d", static_cast<int8_t>(bytes[0]));
        set(0);
        std::snprintf(text, sizeof text, "%u", bytes[0]);
        set(1);
        // A control character is shown by its hex value alone, while 0x41 becomes "'A'  |  0x41".
        if (bytes[0] < 32) {
            std::snprintf(text, sizeof text, "0x%.2x", bytes[0]);
        } else {
            std::snprintf(text, sizeof text, "'%c'  |  0x%.2x", static_cast<char>(bytes[0]),
                          bytes[0]);
        }
        set(2);
    }
    if (n >= 2) {
        const uint16_t v = Load<uint16_t>(bytes);
        std::snprintf(text, sizeof text, "%hd", static_cast<int16_t>(v));
        set(3);
        std::snprintf(text, sizeof text, "%hu", v);
        set(4);
        std::snprintf(text, sizeof text, "0x%.4hx", v);
        set(5);
    }
    if (n >= 4) {
        const uint32_t v = Load<uint32_t>(bytes);
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(v));
        set(6);
        std::snprintf(text, sizeof text, "%u", v);
        set(7);
        std::snprintf(text, sizeof text, "0x%.8x", v);
        set(8);
        if (std::snprintf(text, sizeof text, "%g", static_cast<double>(Load<float>(bytes))) < 0)
            std::snprintf(text, sizeof text, "???");
        set(9);
    }
    // The last field takes the same eight bytes as the Double field, printed with 16 digits
    // instead of 13. Eight bytes are therefore enough for it, not ten.
    if (n >= 8) {
        const double v = Load<double>(bytes);
        std::snprintf(text, sizeof text, "%.13g", v);
        set(10);
        std::snprintf(text, sizeof text, "%.16g", v);
        set(11);
    }
    return values;
}
