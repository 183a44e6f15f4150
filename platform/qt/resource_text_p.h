// Shared by the readers of the small resource text formats (dialogs, menus,
// accelerators): splitting a line into words and reading numbers.
#pragma once

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace win::resource_text {

// Splits a line into words; a quoted word keeps its blanks and loses its quotes
// ("\"" and "\\" escape inside quotes, "\n" is a line break, "\t" a tab).
// False for an unclosed quote.
inline bool SplitLine(const std::string& line, std::vector<std::string>& words,
                      std::vector<bool>& quoted) {
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\' && i < line.size()) {
                    const char next = line[i++];
                    word.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
                    continue;
                }
                if (c == '"') {
                    closed = true;
                    break;
                }
                word.push_back(c);
            }
            if (!closed) return false;
            words.push_back(word);
            quoted.push_back(true);
            continue;
        }
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            word.push_back(line[i++]);
        words.push_back(word);
        quoted.push_back(false);
    }
    return true;
}

// A decimal or 0x hexadecimal number filling the whole word.
inline bool ParseNumber(const std::string& word, long long& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(word.c_str(), &end, 0);
    return end && *end == '\0';
}

// True for an empty line or a comment line ("#" first, unquoted).
inline bool IsBlankOrComment(const std::vector<std::string>& words,
                             const std::vector<bool>& quoted) {
    return words.empty() || (!quoted[0] && words[0][0] == '#');
}

// Reads a resource text line by line, giving the words of every line that is
// neither blank nor a comment, and words failures as "line N: why".
class LineReader {
public:
    LineReader(const std::string& text, std::string* error) : lines_(text), error_(error) {}

    // The words of the next line; false at the end, or on an unclosed quote (then
    // Failed() is true and the error is set).
    bool Next(std::vector<std::string>& words, std::vector<bool>& quoted) {
        std::string line;
        while (std::getline(lines_, line)) {
            ++lineNo_;
            words.clear();
            quoted.clear();
            if (!SplitLine(line, words, quoted)) {
                Fail("unclosed quote");
                return false;
            }
            if (!IsBlankOrComment(words, quoted)) return true;
        }
        return false;
    }
    // Records why the current line is wrong; -1, the readers' failure result.
    int Fail(const char* why) {
        failed_ = true;
        if (error_) *error_ = "line " + std::to_string(lineNo_) + ": " + why;
        return -1;
    }
    bool Failed() const { return failed_; }

private:
    std::stringstream lines_;
    std::string* error_;
    int lineNo_ = 0;
    bool failed_ = false;
};

} // namespace win::resource_text
