// Parsing the bad-pixel and crop text file. Lines of any length are read whole:
// a long comment must not cut the list short.
#include "image/calib/badpixels/bad_pixel_file.h"

#include "platform/files/native_path.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// Whether the line's first non-blank characters are the word (any case); the
// position after it.
bool StartsWithWord(const std::string& line, const char* word, size_t& after) {
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
        ++i;
    size_t k = 0;
    // Only the line's side is lowered, so the word must be given in lower case; nothing has to
    // separate it from what follows.
    for (; word[k]; ++k, ++i)
        if (i >= line.size() || std::tolower(static_cast<unsigned char>(line[i])) !=
                                    static_cast<unsigned char>(word[k]))
            return false;
    after = i;
    return true;
}

// Letters add up in any order and other characters are skipped: " rb" gives 1 | 4 = 5, and no
// colour letter at all gives 7.
uint8_t ColourMask(const char* rest) {
    uint8_t mask = 0;
    for (const char* c = rest; *c; ++c) {
        switch (*c) {
        case 'r':
        case 'R':
            mask |= 0x1;
            break;
        case 'g':
        case 'G':
            mask |= 0x2;
            break;
        case 'b':
        case 'B':
            mask |= 0x4;
            break;
        default:
            break;
        }
    }
    return mask ? mask : kBadAllChannels;
}

void ParseLine(std::string line, BadPixelFileContents& out) {
    // Cut first, so that letters in a comment never reach ColourMask.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    size_t after = 0;
    if (StartsWithWord(line, "crop", after)) {
        // Read into a local array: a line with fewer than four numbers leaves an earlier crop
        // whole, and a later complete line replaces it.
        int32_t v[4];
        if (std::sscanf(line.c_str() + after, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) == 4)
            for (int i = 0; i < 4; ++i)
                out.crop[i] = v[i];
        return;
    }
    if (StartsWithWord(line, "height", after)) {
        int32_t h;
        if (std::sscanf(line.c_str() + after, "%d", &h) == 1) out.referenceHeight = h;
        return;
    }
    int32_t x = 0, y = 0, end = 0;
    // The skipped separator (at least one comma or space) and %n do not count as conversions,
    // hence 2. For "12, 34 rb" end is 6, where the colour letters' scan starts.
    if (std::sscanf(line.c_str(), "%d%*[, ] %d%n", &x, &y, &end) != 2) return;
    BadPixelEntry e{};
    e.x = int16_t(x);
    e.y = int16_t(y);
    e.mask = ColourMask(line.c_str() + end);
    out.entries.push_back(e);
}

} // namespace

BadPixelFileContents ParseBadPixelText(std::string_view text) {
    BadPixelFileContents out;
    out.entries.reserve(1000);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line feed runs to the end of the text; start then passes the size
        // and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        ParseLine(std::string(text.substr(start, end - start)), out);
        start = end + 1;
    }
    return out;
}

BadPixelFileContents ReadBadPixelTextFile(const std::string& path) {
    if (win::CheckFileKind(path) != 0) return {};
    std::ifstream in(win::PathToNative(path), std::ios::binary);
    if (!in) return {};
    // The extra parentheses keep this from being read as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseBadPixelText(text);
}
