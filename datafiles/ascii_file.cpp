// AsciiFile: buffered reading of text files and texts in memory, line ends,
// tokens, the numbers, dates and times of a line, rows, columns and chosen lines
// into arrays, and writing with separators; the growth rule of those arrays.
#include "datafiles/ascii_file.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/day_number.h"
#include "core/strings/non_finite.h"
#include "core/strings/number_format.h"
#include "core/strings/text_helpers.h"
#include "datafiles/file_errors.h"
#include "datafiles/path_names.h"
#include "platform/text/codepage.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kCtrlZ = 26;

bool IsBlank(int32_t c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}
bool IsFieldSeparator(int32_t c) {
    return IsBlank(c) || c == ',' || c == ';';
}
// A separator that parts fields one by one, so that two of them with nothing but
// blanks between enclose an empty field: ';' always, ',' where it is not the
// decimal character. Blanks only align columns: a run of them parts one field.
bool IsExplicitSeparator(int32_t c, int32_t decimalChar) {
    return c == ';' || (c == ',' && decimalChar != ',');
}
bool IsDigit(int32_t c) {
    return c >= '0' && c <= '9';
}
// The characters of a line kept for the look at its fields.
constexpr size_t kLookedAtChars = 4096;

// UTF-16 (without its byte-order mark) as program text: Windows-1252, the
// blanks that part digit groups as the no-break space, characters outside
// the code page as '?'; a line end stays as it stands.
std::string Utf16ToProgramText(std::string_view raw, bool bigEndian) {
    std::string text;
    text.reserve(raw.size() / 2);
    const auto unit = [&](size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(raw[i]);
        const auto b = static_cast<unsigned char>(raw[i + 1]);
        return bigEndian ? char32_t(a << 8 | b) : char32_t(b << 8 | a);
    };
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < raw.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c == 0x202F || c == 0x2009) c = 0xA0;
        text += static_cast<char>(win::UnicodeToCp1252(c, '?'));
    }
    return text;
}

// A line seen character by character up to its end: its tabs and semicolons
// outside quotes, whether a comma stands right beside a quoted field, and
// whether anything other than separators and quotes stands on it.
struct LineScan {
    int32_t tabs = 0;
    int32_t semicolons = 0;
    bool quoted = false;
    bool quotedCommas = false;
    bool content = false;
    int32_t previous = 0;
    void Look(int32_t c) {
        if (c == '"') {
            if (!quoted && previous == ',') quotedCommas = true;
            quoted = !quoted;
        } else if (quoted) {
            if (!IsFieldSeparator(c)) content = true;
        } else if (c == '\t') {
            ++tabs;
        } else if (c == ';') {
            ++semicolons;
        } else if (c == ',' && previous == '"') {
            quotedCommas = true;
        } else if (c == ',') {
            wordComma = IsWordEnd(previous);
        } else if (!IsFieldSeparator(c)) {
            if (wordComma && (IsWordEnd(c) || c == '"')) wordCommas = true;
            content = true;
        }
        if (c != ',') wordComma = false;
        if (!quoted && c != '"') {
            // Numbers that blanks part ("1,5 2,5"): commas are not their separators.
            if (c == ' ') {
                blankAfterDigit = blankAfterDigit || IsDigit(previous);
            } else {
                if (blankAfterDigit && (IsDigit(c) || c == '-' || c == '+')) blankNumbers = true;
                blankAfterDigit = false;
            }
        }
        if (c == ',') ++commas;
        previous = c;
    }
    // A comma right between two words ("Nr,Wert") parts the fields of a header.
    static bool IsWordEnd(int32_t c) { return std::isalpha(c) || c == '"' || c >= 0x80; }
    bool wordComma = false;
    bool wordCommas = false;
    bool blankAfterDigit = false;
    bool blankNumbers = false;
    // Commas, quoted or not.
    int32_t commas = 0;
};

// The token as a number the parser reads: digit groups of a formatted cell lose
// their marks (the other of '.' and ',', an apostrophe or a blank), the decimal
// character becomes '.'.
void NormaliseNumber(char* token, int32_t decimalChar) {
    const size_t length = std::strlen(token);
    const int32_t groups[] = {decimalChar == ',' ? '.' : ',', '\'', ' '};
    for (const int32_t group : groups) {
        if (!std::memchr(token, group, length) ||
            GroupedNumberLength(token, group, decimalChar, nullptr) != length)
            continue;
        size_t out = 0;
        for (size_t i = 0; i < length; ++i)
            if (token[i] != group) token[out++] = token[i];
        token[out] = 0;
        break;
    }
    for (char* p = token; *p; ++p)
        if (*p == decimalChar) *p = '.';
}

// Marks that part the digit groups of a field of a line (GroupMarksOfFields).
constexpr uint32_t kBlankGroups = 1;
constexpr uint32_t kCommaGroups = 2;
// Blanks part the fields, commas the digit groups of their numbers.
constexpr uint32_t kBlankFieldGroups = 4;

// Which marks part the digit groups of a number in a field of the line: a
// blank ("1 234.5") where explicit separators part the fields (tabs, ';', or
// ',' where it is no decimal character), a comma ("1,234.5") where tabs or
// ';' do. On such a line only those separators part its fields.
uint32_t GroupMarksOfFields(const std::string& line, int32_t decimalChar) {
    const bool others = line.find_first_of("\t;") != std::string::npos;
    if (!others && decimalChar != ',' && line.find(' ') != std::string::npos) {
        // Fields parted by blanks: commas part digit groups ("1,234.5 2,345.25")
        // when every field that holds one is a number with such groups.
        bool any = false;
        bool all = true;
        size_t begin = 0;
        while (all && begin < line.size()) {
            const size_t end = std::min(line.find(' ', begin), line.size());
            const std::string field = line.substr(begin, end - begin);
            if (field.find(',') != std::string::npos) {
                any = true;
                all = GroupedNumberLength(field.c_str(), ',', '.', nullptr) == field.size();
            }
            begin = end + 1;
        }
        if (any && all) return kBlankFieldGroups;
    }
    const bool commas = decimalChar != ',' && !others;
    const auto parts = [commas](char c) { return c == '\t' || c == ';' || (c == ',' && commas); };
    if (std::none_of(line.begin(), line.end(), parts)) return 0;
    uint32_t marks = 0;
    size_t begin = 0;
    while (begin <= line.size()) {
        size_t end = begin;
        while (end < line.size() && !parts(line[end]))
            ++end;
        size_t a = begin;
        size_t b = end;
        while (a < b && (line[a] == ' ' || line[a] == '"'))
            ++a;
        while (b > a && (line[b - 1] == ' ' || line[b - 1] == '"'))
            --b;
        const std::string field = line.substr(a, b - a);
        const auto grouped = [&](char mark) {
            return field.find(mark) != std::string::npos &&
                   GroupedNumberLength(field.c_str(), mark, decimalChar, nullptr) == field.size();
        };
        if (grouped(' ')) marks |= kBlankGroups;
        if (others && decimalChar != ',' && grouped(',')) marks |= kCommaGroups;
        begin = end + 1;
    }
    return marks;
}

int32_t Lower(int32_t c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

bool EqualNoCase(const char* a, const char* b) {
    while (*a && *b) {
        if (Lower(static_cast<unsigned char>(*a)) != Lower(static_cast<unsigned char>(*b)))
            return false;
        ++a;
        ++b;
    }
    return *a == *b;
}

int32_t CutCapacity(int64_t capacity) {
    if (capacity <= 0) return 1000;
    return static_cast<int32_t>(std::min<int64_t>(capacity, kMaxTextValues));
}

// Element i of the array's block (from its start, whatever the view) as a double.
double BlockValue(const Arry& array, int32_t i) {
    const char* p = array.Data() + static_cast<int64_t>(i) * array.ElemSize();
    return ArryDispatch(array.Type(), [p](auto tag) -> double {
        using T = typename decltype(tag)::type;
        T value;
        std::memcpy(&value, p, sizeof(T));
        return ArryConvert<double>(value);
    });
}

double* DoubleBlock(Arry& array) {
    return reinterpret_cast<double*>(array.Data());
}

// Makes the array's block its own block of doubles, keeping every element.
void OwnDoubleBlock(Arry& array) {
    if (array.Type() == kArryDouble && !array.IsShared()) return;
    const int32_t n = array.BufferCount();
    Arry own;
    own.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        DoubleBlock(own)[i] = BlockValue(array, i);
    array = std::move(own);
}

// The view becomes the first count elements of the block; the rest of the block
// stays behind the view.
void ViewLeading(Arry& array, int32_t count) {
    array.SetDims1(array.BufferCount());
    array.SetRangeN(0, static_cast<uint32_t>(count), 1, 0);
}

} // namespace

uint32_t GroupMarkWidth(const char* s, uint32_t n) {
    const auto at = [s](uint32_t i) { return static_cast<unsigned char>(s[i]); };
    uint32_t width = 0;
    if (n >= 1 && (at(0) == 0xA0 || at(0) == 0x92)) width = 1;
    if (n >= 2 && at(0) == 0xC2 && at(1) == 0xA0) width = 2;
    if (n >= 3 && at(0) == 0xE2 && at(1) == 0x80 &&
        (at(2) == 0xAF || at(2) == 0x89 || at(2) == 0x99))
        width = 3;
    return width > 0 && width < n && IsDigit(at(width)) ? width : 0;
}

// --- Array growth -----------------------------------------------------------

const char* TooManyPointsText() {
    return "Zu viele Datenpunkte: Ein Array hat die maximale Größe erreicht!";
}

int32_t ArryGrowKeep(Arry& array, int32_t capacity, int32_t keep) {
    const int32_t cut = CutCapacity(capacity);
    if (!array.Data()) {
        array.Construct1D(kArryDouble, cut);
        return cut;
    }
    const int32_t current = array.BufferCount();
    if (current >= cut) {
        if (capacity > cut) return 0;
        OwnDoubleBlock(array);
        return cut;
    }
    if (keep <= 0) {
        if (array.Type() == kArryDouble)
            array.SetLength(cut);
        else
            array.Construct1D(kArryDouble, cut);
        return cut;
    }
    Arry grown;
    grown.Construct1D(kArryDouble, cut);
    const int32_t n = std::min(keep, current);
    if (array.Type() == kArryDouble) {
        std::memcpy(grown.Data(), array.Data(), static_cast<size_t>(n) * sizeof(double));
    } else {
        for (int32_t i = 0; i < n; ++i)
            DoubleBlock(grown)[i] = BlockValue(array, i);
    }
    array = std::move(grown);
    return cut;
}

int32_t ArryGrowTo(Arry& array, int32_t capacity) {
    return ArryGrowKeep(array, capacity, array.Data() ? array.BufferCount() : 0);
}

void ArryResizeDim(Arry& array, int32_t dim, int32_t size) {
    const int32_t n = array.CheckDims();
    if (dim < 0 || dim >= n) throw ArryError(ArryError::kBadDimension, &array, dim);
    int32_t oldSizes[Arry::kMaxDims];
    int32_t newSizes[Arry::kMaxDims];
    for (int32_t i = 0; i < n; ++i)
        oldSizes[i] = newSizes[i] = array.DimSize(i);
    newSizes[dim] = size;
    Arry resized;
    resized.ConstructN(kArryDouble, n, newSizes);
    resized.Zero();
    // Walk the common part, dimension 0 fastest.
    int32_t common[Arry::kMaxDims];
    for (int32_t i = 0; i < n; ++i) {
        common[i] = std::min(oldSizes[i], newSizes[i]);
        if (common[i] <= 0) {
            array = std::move(resized);
            return;
        }
    }
    int32_t index[Arry::kMaxDims] = {};
    for (;;) {
        const double value = ArryDispatch(array.Type(), [&](auto tag) -> double {
            using T = typename decltype(tag)::type;
            T element;
            std::memcpy(&element, array.ElementPtr(index, n - 1), sizeof(T));
            return ArryConvert<double>(element);
        });
        std::memcpy(resized.ElementPtr(index, n - 1), &value, sizeof(double));
        int32_t d = 0;
        while (d < n && ++index[d] == common[d])
            index[d++] = 0;
        if (d == n) break;
    }
    array = std::move(resized);
}

// --- File-name tests ----------------------------------------------------------

bool IsSpreadsheetFileName(const char* name) {
    static const char* const kList[] = {"xls", "xlsx", nullptr};
    return HasExtensionIn(name, kList);
}

const char* MatchPrefixNoCase(const char* prefix, const char* text) {
    if (!prefix || !text) return nullptr;
    while (*prefix) {
        if (Lower(static_cast<unsigned char>(*prefix)) != Lower(static_cast<unsigned char>(*text)))
            return nullptr;
        ++prefix;
        ++text;
    }
    return text;
}

// --- AsciiFile: opening ---------------------------------------------------------

AsciiFile::AsciiFile() : missingValue(NaNValue) {}

AsciiFile::~AsciiFile() = default;

void AsciiFile::ClearFlags() {
    endOfData = 0;
    lastError = 0;
    valueWritten = 0;
    commaAfterDigitEnd = -1;
    lineKnown = false;
    lastChar = 0;
    lastWidth = 1;
}

void AsciiFile::ForgetFields() {
    headerTabs = -1;
    commaFile = false;
    lineKnown = false;
}

const char* AsciiFile::OpenFile(const char* name, bool readWrite) {
    ClearFlags();
    decoded = false;
    ForgetFields();
    bufferPosition = 0;
    readPosition = byteCount = 0;
    return OpenRead(name, readWrite);
}

const char* AsciiFile::OpenHandle(int32_t newHandle) {
    ClearFlags();
    decoded = false;
    ForgetFields();
    bufferPosition = 0;
    readPosition = byteCount = 0;
    return Attach(newHandle);
}

const char* AsciiFile::OpenWrite(const char* name, int32_t mode) {
    ClearFlags();
    decoded = false;
    bufferPosition = 0;
    readPosition = byteCount = 0;
    return DataFile::OpenWrite(name, mode);
}

bool AsciiFile::OpenText(const char* text, uint32_t length) {
    ClearFlags();
    decoded = false;
    ForgetFields();
    Close(Written());
    if (!text) length = 0;
    if (!buffer || bufferCapacity < length) {
        const uint32_t capacity = std::max(length, 1u);
        buffer = std::make_unique<char[]>(capacity);
        bufferCapacity = capacity;
    }
    if (length) std::memcpy(buffer.get(), text, length);
    bufferPosition = 0;
    readPosition = 0;
    byteCount = length;
    return true;
}

void AsciiFile::SetMissingValue(const char* text, double value) {
    StrCopyN(missingText, text ? text : "", 10);
    missingValue = value;
}

const char* AsciiFile::ErrorText() const {
    return lastError ? FileErrorText(lastError) : nullptr;
}

// --- Buffered reading -------------------------------------------------------------

bool AsciiFile::FillBuffer(uint32_t keep) {
    if (InMemory()) {
        // A text in memory cannot be refilled.
        if (keep == 0) readPosition = byteCount;
        endOfData = keep == 0 ? 1 : endOfData;
        return false;
    }
    // The bytes not yet read move to the buffer's front; the file's position is
    // the end of what the buffer holds, so no seek is needed to know it.
    keep = std::min(keep, byteCount - std::min(readPosition, byteCount));
    const uint32_t from = byteCount - keep;
    if (!buffer || bufferCapacity < kBufferSize) {
        auto grown = std::make_unique<char[]>(kBufferSize);
        if (keep) std::memcpy(grown.get(), buffer.get() + from, keep);
        buffer = std::move(grown);
        bufferCapacity = kBufferSize;
    } else if (keep) {
        std::memmove(buffer.get(), buffer.get() + from, keep);
    }
    bufferPosition += from;
    readPosition = 0;
    byteCount = keep;
    ssize_t got;
    do {
        got = ::read(handle, buffer.get() + keep, bufferCapacity - keep);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        lastError = FileErrorFromErrno(errno, kFileBadHandle);
        got = 0;
    }
    byteCount = keep + static_cast<uint32_t>(got);
    if (byteCount == 0) endOfData = 1;
    return got > 0;
}

bool AsciiFile::DecodeUtf16(bool bigEndian) {
    // The whole text is read and becomes program text in memory: positions are
    // then those of the decoded text.
    std::string raw(buffer.get() + 2, byteCount - 2);
    for (;;) {
        char chunk[65536];
        ssize_t got;
        do {
            got = ::read(handle, chunk, sizeof chunk);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            lastError = FileErrorFromErrno(errno, kFileBadHandle);
            return false;
        }
        if (got == 0) break;
        raw.append(chunk, static_cast<size_t>(got));
    }
    const std::string text = Utf16ToProgramText(raw, bigEndian);
    buffer = std::make_unique<char[]>(std::max<size_t>(text.size(), 1));
    bufferCapacity = static_cast<uint32_t>(std::max<size_t>(text.size(), 1));
    if (!text.empty()) std::memcpy(buffer.get(), text.data(), text.size());
    byteCount = static_cast<uint32_t>(text.size());
    readPosition = 0;
    bufferPosition = 0;
    decoded = true;
    if (byteCount == 0) endOfData = 1;
    return byteCount != 0;
}

int64_t AsciiFile::Tell() const {
    return InMemory() ? readPosition : bufferPosition + readPosition;
}

int32_t AsciiFile::NextChar() {
    if (endOfData) return 0;
    if (readPosition >= byteCount && !FillBuffer()) return 0;
    if (readPosition == 0 && bufferPosition == 0 && !decoded) {
        // The byte-order mark a UTF-8 text may begin with is no part of its first
        // line; a text in UTF-16 (what spreadsheets save as Unicode text) is
        // read as program text.
        if (byteCount < 3 && !InMemory()) FillBuffer(byteCount);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(buffer.get());
        if (byteCount >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
            const bool big = b[0] == 0xFE;
            if (InMemory()) {
                const std::string text =
                    Utf16ToProgramText(std::string_view(buffer.get() + 2, byteCount - 2), big);
                OpenText(text.data(), static_cast<uint32_t>(text.size()));
                decoded = true;
            } else if (!DecodeUtf16(big)) {
                return 0;
            }
            if (byteCount == 0) {
                endOfData = 1;
                return 0;
            }
        } else if (byteCount >= 3 && std::memcmp(buffer.get(), "\xEF\xBB\xBF", 3) == 0) {
            readPosition = 3;
            if (byteCount == 3 && !FillBuffer()) return 0;
        }
    }
    lastWidth = 1;
    int32_t c = static_cast<unsigned char>(buffer[readPosition]);
    if (c >= 0x80 && IsDigit(lastChar)) {
        // A digit group parted by a mark other than ASCII (a no-break space, a
        // narrow or thin one, a right single quote, in UTF-8 or in
        // Windows-1252) reads as the apostrophe that parts groups.
        if (byteCount - readPosition < 4 && !InMemory()) FillBuffer(byteCount - readPosition);
        const uint32_t width =
            GroupMarkWidth(buffer.get() + readPosition, byteCount - readPosition);
        if (width > 0) {
            readPosition += width - 1;
            lastWidth = static_cast<int32_t>(width);
            c = '\'';
        }
    }
    ++readPosition;
    lastChar = c;
    if (c == kCtrlZ) {
        endOfData = 1;
        return 0;
    }
    if (c != '\r' && c != '\n') return c;
    // A line starts as if a separator stood before it: one at its start encloses
    // an empty first field.
    separatorsSinceField = 1;
    partedBefore = false;
    lineKnown = false;
    // One line end: CR LF, LF CR, a lone CR or LF, or a run of CRs (with its LF).
    auto take = [this]() -> int32_t {
        if (readPosition >= byteCount && !FillBuffer()) return -1;
        return static_cast<unsigned char>(buffer[readPosition++]);
    };
    int32_t next = take();
    if (c == '\r')
        while (next == '\r')
            next = take();
    if (next < 0) {
        // The end comes with the next call; this one delivers the line end.
        if (lastError == 0) endOfData = 0;
        return '\n';
    }
    const int32_t partner = c == '\r' ? '\n' : '\r';
    if (next != partner) --readPosition;
    return '\n';
}

int32_t AsciiFile::SkipSeparators() {
    for (;;) {
        const int32_t c = NextChar();
        if (c == 0 || c == '\n') return 0;
        if (!IsFieldSeparator(c)) return c;
    }
}

AsciiFile::LineLook AsciiFile::LookAhead() {
    LineScan scan;
    // The line's characters for the look at its fields (up to a bound): where
    // the line ends inside the buffer they are taken from there when needed.
    std::string text;
    constexpr uint32_t kCollected = UINT32_MAX;
    auto ahead = [&](uint32_t end) {
        LineLook look;
        look.tabs = scan.tabs;
        look.semicolons = scan.semicolons;
        look.quotedCommas = scan.quotedCommas;
        look.wordCommas = scan.wordCommas;
        look.content = scan.content;
        look.blankNumbers = scan.blankNumbers;
        // Only a line with explicit separators and a blank between digits, or
        // with commas beside tabs or semicolons, can hold such groups.
        const bool others = scan.tabs > 0 || scan.semicolons > 0;
        const bool blanks = scan.blankNumbers && (others || scan.commas > 0);
        if (!blanks && !(others && scan.commas > 0)) return look;
        if (end != kCollected)
            text.assign(buffer.get() + readPosition,
                        std::min<size_t>(end - readPosition, kLookedAtChars));
        look.groupMarks = GroupMarksOfFields(text, decimalChar);
        return look;
    };
    uint32_t i = readPosition;
    for (;;) {
        for (; i < byteCount; ++i) {
            const int32_t c = static_cast<unsigned char>(buffer[i]);
            if (c == '\r' || c == '\n' || c == kCtrlZ) return ahead(i);
            scan.Look(c);
        }
        if (InMemory()) return ahead(byteCount);
        // The line goes on behind the buffer: its start moves to the buffer's
        // front and the file is read on behind it, unless it fills the buffer.
        if (readPosition == 0 && byteCount >= bufferCapacity) break;
        const uint32_t shift = readPosition;
        const bool more = FillBuffer(byteCount - readPosition);
        i -= shift;
        if (!more) return ahead(byteCount);
    }
    // The line goes on behind the buffer: read on to its end, then come back
    // with the reading state as it was.
    if (byteCount > readPosition)
        text.assign(buffer.get() + readPosition,
                    std::min<size_t>(byteCount - readPosition, kLookedAtChars));
    const int64_t start = Tell();
    const uint8_t endBefore = endOfData;
    const int32_t errorBefore = lastError;
    const int64_t commaBefore = commaAfterDigitEnd;
    const int32_t separatorsBefore = separatorsSinceField;
    const int32_t charBefore = lastChar;
    readPosition = byteCount;
    for (;;) {
        const int32_t c = NextChar();
        if (c == 0 || c == '\n') break;
        scan.Look(c);
        if (text.size() < kLookedAtChars) text += static_cast<char>(c);
    }
    Seek(start);
    endOfData = endBefore;
    lastError = errorBefore;
    commaAfterDigitEnd = commaBefore;
    separatorsSinceField = separatorsBefore;
    lastChar = charBefore;
    return ahead(kCollected);
}

void AsciiFile::CheckLine() {
    const LineLook look = LookAhead();
    lineKnown = true;
    tabLine = headerTabs > 0 && look.tabs == headerTabs;
    separatorsOnly = !look.content;
    otherSeparators = look.tabs > 0 || look.semicolons > 0;
    // A line that shows commas parting its fields marks the whole text so; its
    // unquoted fields follow the rule.
    if (look.CommaFields()) commaFile = true;
    commaLine = !tabLine && commaFile && !otherSeparators && !look.blankNumbers;
    blankGroupFields = !tabLine && (look.groupMarks & kBlankFieldGroups) != 0;
    groupLine = !tabLine && !blankGroupFields && look.groupMarks != 0;
    commaGroupLine = groupLine && (look.groupMarks & kCommaGroups) != 0;
}

bool AsciiFile::PartsFields(int32_t c) const {
    if (tabLine) return c == '\t';
    // Fields in quotes parted by commas: a comma outside the quotes parts them,
    // whatever the decimal character.
    if (commaLine) return c == ',' || c == ';';
    if ((commaGroupLine || blankGroupFields) && c == ',') return false;
    return IsExplicitSeparator(c, decimalChar);
}

bool AsciiFile::EndsToken(int32_t c) const {
    if (tabLine) return c == '\t';
    if (blankGroupFields) return c != ',' && IsFieldSeparator(c);
    if (groupLine) return c == '\t' || PartsFields(c);
    return IsFieldSeparator(c);
}

int32_t AsciiFile::NextToken() {
    const int64_t joinAt = std::exchange(commaAfterDigitEnd, -1);
    tokenJoined = false;
    emptyField = false;
    if (!lineKnown) CheckLine();
    if (separatorsOnly) {
        // Separators alone (";;;" as spreadsheets end their sheets) make no
        // fields: the line is empty.
        SkipRestOfLine();
        return 0;
    }
    int32_t first = 0;
    for (;;) {
        const bool afterTab = tabLine && partedBefore;
        first = NextChar();
        if (first == 0 || first == '\n') {
            if (!afterTab || lastError != 0) return 0;
            // A tab at the line's end leaves its last field empty: a missing
            // value in its column, as between two tabs.
            tokenStart = Tell();
            token[0] = 0;
            emptyField = true;
            return '\n';
        }
        if (PartsFields(first) && ++separatorsSinceField >= 2) {
            // Nothing between this separator and the one before: an empty field,
            // the separator ends it.
            separatorsSinceField = 1;
            partedBefore = true;
            tokenStart = Tell() - 1;
            token[0] = 0;
            emptyField = true;
            return first;
        }
        // Blanks in front of a field are passed over; on a line parted by tabs,
        // commas and semicolons begin one.
        if (!(tabLine ? IsBlank(first) : IsFieldSeparator(first))) break;
    }
    tokenStart = Tell() - 1;
    tokenJoined = tokenStart == joinAt && IsDigit(first);
    // Quotes enclose a field as other programs write them ("0,50"): they are not
    // part of it, and separators inside them do not end it.
    bool quoted = first == '"';
    int32_t length = 0;
    if (!quoted) token[length++] = static_cast<char>(first);
    int32_t terminator = first;
    while (length < kTokenSize - 1) {
        // The bytes of a plain token inside the buffer go straight into it;
        // quotes, line ends, marks other than ASCII and the token's end take
        // the way through NextChar.
        if (!quoted && readPosition < byteCount) {
            const auto b = static_cast<unsigned char>(buffer[readPosition]);
            if (b > ' ' && b < 0x80 && b != '"' &&
                !(EndsToken(b) && (b != decimalChar || commaLine))) {
                token[length++] = static_cast<char>(b);
                ++readPosition;
                lastChar = terminator = b;
                lastWidth = 1;
                continue;
            }
        }
        const int32_t c = NextChar();
        if (c == 0 && lastError != 0) {
            token[length] = 0;
            return 0;
        }
        if (c == 0 || c == '\n') {
            terminator = '\n';
            break;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && EndsToken(c) && (c != decimalChar || commaLine)) {
            terminator = c;
            if (c == ',' && length > 0 && IsDigit(static_cast<unsigned char>(token[length - 1])))
                commaAfterDigitEnd = Tell();
            break;
        } else {
            token[length++] = static_cast<char>(c);
        }
        terminator = c;
    }
    if (tabLine) {
        // The field is the token, without the blanks behind it; what does not
        // fit into the token is passed over, so that the next field stays
        // where it is.
        while (length == kTokenSize - 1 && terminator != '\t' && terminator != '\n') {
            const int32_t c = NextChar();
            terminator = c == 0 ? '\n' : c;
        }
    }
    if (tabLine || groupLine) {
        while (length > 0 && IsBlank(static_cast<unsigned char>(token[length - 1])))
            --length;
    }
    token[length] = 0;
    NormaliseNumber(token, decimalChar);
    // A pair of quotes with nothing inside is an empty field as well.
    emptyField = length == 0;
    separatorsSinceField = PartsFields(terminator) ? 1 : 0;
    partedBefore = terminator != '\n' && PartsFields(terminator);
    return terminator;
}

const char* AsciiFile::ReadLine(NewStr& line) {
    line.Assign("");
    char chunk[256];
    int32_t n = 0;
    for (;;) {
        const int32_t c = NextChar();
        if (c == 0 || c == '\n') break;
        chunk[n++] = static_cast<char>(c);
        if (n == static_cast<int32_t>(sizeof(chunk))) {
            line.AppendN(chunk, n);
            n = 0;
        }
    }
    if (n) line.AppendN(chunk, n);
    return ErrorText();
}

void AsciiFile::SkipRestOfLine() {
    for (;;) {
        const int32_t c = NextChar();
        if (c == 0 || c == '\n') return;
    }
}

bool AsciiFile::SkipHeaderLines(int32_t n) {
    ForgetFields();
    if (n <= 0) return true;
    if (!SkipLines(n - 1)) return false;
    // The header is looked at as every line is (CheckLine).
    const LineLook look = LookAhead();
    if (look.tabs > 0) headerTabs = look.tabs;
    if (look.CommaFields()) commaFile = true;
    int32_t c = 0;
    do {
        c = NextChar();
    } while (c != 0 && c != '\n');
    return c != 0;
}

bool AsciiFile::SkipLines(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        for (;;) {
            const int32_t c = NextChar();
            if (c == '\n') break;
            if (c == 0) return false;
        }
    }
    return true;
}

uint32_t AsciiFile::ReadBytes(char* out, uint32_t n) {
    uint32_t got = 0;
    while (got < n) {
        if (readPosition >= byteCount && !FillBuffer()) break;
        const uint32_t take = std::min(n - got, byteCount - readPosition);
        std::memcpy(out + got, buffer.get() + readPosition, take);
        readPosition += take;
        got += take;
    }
    return got;
}

// --- Numbers of a line ------------------------------------------------------------

bool AsciiFile::MatchesMissing() const {
    if (EqualNoCase(token, missingText)) return true;
    const size_t length = std::strlen(missingText);
    if (length == 0 || missingText[length - 1] != '*') return false;
    for (size_t i = 0; i + 1 < length; ++i) {
        if (Lower(static_cast<unsigned char>(token[i])) !=
            Lower(static_cast<unsigned char>(missingText[i])))
            return false;
    }
    return true;
}

int32_t AsciiFile::ReadLineValues(int32_t max, double* values, int32_t* countOut) {
    int32_t count = 0;
    bool ended = false;
    bool pending = false;
    int32_t terminator = 0;
    unreadableAt = -1;
    joinedCommaAt = -1;
    commaParted = false;
    // Fields of a line parted by tabs that held text, and the values that stand
    // for empty or text fields.
    int32_t textFields = 0;
    int32_t placeholders = 0;
    auto finish = [&](int32_t result) {
        if (textFields > 0 && placeholders == count) {
            // Text without a number (a second header line): read as text is
            // elsewhere, the line gives nothing.
            count = 0;
            if (result == 0 || result == 1) result = result == 0 ? 2 : 3;
        }
        if (countOut) *countOut = count;
        return result;
    };
    for (;;) {
        if (ended) return finish(0);
        if (count >= max) {
            const bool afterComma = commaAfterDigitEnd >= 0 && commaAfterDigitEnd == Tell();
            if (const int32_t next = SkipSeparators(); next != 0) {
                // The digits behind "17," belong to the last number read.
                if (afterComma && IsDigit(next) && joinedCommaAt < 0 && count > 0)
                    joinedCommaAt = count - 1;
                SeekRel(-lastWidth);
                return finish(1);
            }
            return finish(lastError ? 4 : 0);
        }
        if (!pending) {
            terminator = NextToken();
            if (terminator == 0) return finish(lastError ? 4 : 0);
        }
        pending = false;
        ended = terminator == '\n';
        // Where semicolons or tabs part the fields, a comma is none.
        if (terminator == ',' && (commaLine || !otherSeparators)) commaParted = true;
        if (tokenJoined && joinedCommaAt < 0) joinedCommaAt = std::max(count - 1, 0);

        if (emptyField) {
            // An empty field between explicit separators: a missing value in its
            // own column.
            values[count++] = NaNValue;
            ++placeholders;
            continue;
        }
        const char* end = token;
        const double number = StrToDoubleX(token, &end);
        if (end != token && *end == 0) {
            values[count++] = number;
            continue;
        }
        if (end != token && *end == '.') {
            const char* dateEnd = token;
            const double day = ParseDate(token, &dateEnd);
            if (dateEnd != token && *dateEnd == 0) {
                // On a line parted by tabs the next field is a column of its own.
                if (ended || tabLine) {
                    values[count++] = day;
                    continue;
                }
                const int32_t next = NextToken();
                if (next == 0) {
                    values[count++] = day;
                    if (lastError) return finish(4);
                    ended = true;
                    continue;
                }
                const char* timeEnd = token;
                const double time = ParseTime(token, &timeEnd);
                if (timeEnd != token && *timeEnd == 0) {
                    values[count++] = day + time;
                    ended = next == '\n';
                    continue;
                }
                values[count++] = day;
                if (count < max) {
                    // The token behind the date is examined as it stands.
                    terminator = next;
                    pending = true;
                    continue;
                }
                // No room for it: the token goes back to the file, to be read again.
                SeekRel(tokenStart - Tell());
                endOfData = 0;
                continue;
            }
            if (tabLine && dateEnd != token && *dateEnd == ' ') {
                // Date and time in one field, parted by blanks.
                const char* at = dateEnd;
                while (*at == ' ')
                    ++at;
                const char* timeEnd = at;
                const double time = ParseTime(at, &timeEnd);
                if (timeEnd != at && *timeEnd == 0) {
                    values[count++] = day + time;
                    continue;
                }
            }
        } else if (end != token && *end == ':') {
            const char* timeEnd = token;
            const double time = ParseTime(token, &timeEnd);
            if (timeEnd != token && *timeEnd == 0) {
                values[count++] = time;
                continue;
            }
        }
        if (tabLine) {
            // The field's column is sure: text there is a missing value in it.
            if (missingText[0] != 0 && MatchesMissing()) {
                values[count++] = missingValue;
                continue;
            }
            // A number written with the other decimal character ("0,5" where it
            // is '.') is not read at another scale, nor passed over unsaid.
            if (end != token && (*end == ',' || *end == '.') &&
                IsDigit(static_cast<unsigned char>(end[1])) && unreadableAt < 0)
                unreadableAt = count;
            values[count++] = NaNValue;
            ++placeholders;
            ++textFields;
            continue;
        }
        if (missingText[0] == 0) {
            if (unreadableAt < 0) unreadableAt = count;
            continue;
        }
        if (MatchesMissing()) {
            values[count++] = missingValue;
            continue;
        }
        return finish(ended ? 2 : 3);
    }
}

uint32_t AsciiFile::ReadValueRow(Arry& array, int32_t n, uint32_t flags, const char** error) {
    uint32_t result = 0;
    int32_t count = 0;
    int32_t capacity = 0;
    const char* text = nullptr;
    const int32_t limit = (flags & kRowLimitN) ? std::max(n, 0) : kMaxTextValues;
    try {
        if ((flags & kRowReuse) && array.Data()) {
            // Written from the block's start, so the block must be this array's own
            // block of doubles.
            OwnDoubleBlock(array);
            capacity = array.BufferCount();
        } else if (n > 0) {
            array.Construct1D(kArryDouble, n);
            capacity = n;
        } else {
            array.Reset();
        }
        for (;;) {
            if (count >= limit) {
                result |= kRowLimitHit;
                break;
            }
            if (count >= capacity) {
                const int32_t grown = ArryGrowTo(array, capacity * 2);
                if (grown <= count) {
                    result |= kRowLimitHit;
                    break;
                }
                capacity = grown;
            }
            double value = 0;
            int32_t got = 0;
            const int32_t code = ReadLineValues(1, &value, &got);
            if (got > 0) DoubleBlock(array)[count++] = value;
            if ((code & 1) == 0) {
                result |= kRowLineDone;
                break;
            }
            if (code == 3 && got == 0) {
                text = ErrorText();
                if (count < n) {
                    if (flags & kRowFill) {
                        const int32_t end = std::min(n, capacity);
                        for (int32_t i = count; i < end; ++i)
                            DoubleBlock(array)[i] = missingValue;
                    }
                    if (flags & kRowReportShort) result |= kRowCutShort;
                }
                break;
            }
        }
    } catch (const AnyError& e) {
        text = ExceptionErrorText(e);
    }
    if (!(result & kRowLineDone) && !endOfData && !(flags & kRowKeepRest)) {
        SkipRestOfLine();
        result |= kRowLineDone;
    }
    if (count > 0) {
        ViewLeading(array, count);
    } else {
        result |= kRowNothingRead;
        if (!(flags & kRowReuse)) array.Reset();
    }
    if (const char* fileError = ErrorText()) {
        text = fileError;
    } else if (!text) {
        if ((result & kRowLimitHit) && !(flags & kRowQuietLimit))
            text = FileErrorText(kFileTooManyValues);
        if ((result & kRowCutShort) && !(flags & kRowQuietShort))
            text = FileErrorText(kFileTooFewValues);
        if (count == 0 && !(flags & kRowQuietEmpty)) text = FileErrorText(kFileNoData);
    }
    if (error) *error = text;
    return result;
}

int32_t AsciiFile::ReadColumns(int32_t skip, int32_t k, Arry* arrays, const int32_t* columns,
                               const char** error) {
    if (error) *error = nullptr;
    if (k <= 0 || !arrays || !columns) return 0;
    const char* text = nullptr;
    int32_t needed = 1;
    for (int32_t i = 0; i < k; ++i)
        needed = std::max(needed, columns[i] + 1);
    std::vector<double> values(static_cast<size_t>(needed));
    if (skip > 0) SkipLines(skip);
    int32_t rows = 0;
    int32_t capacity = 0;
    while (!endOfData) {
        int32_t got = 0;
        const int32_t code = ReadLineValues(needed, values.data(), &got);
        if (code == 1 || code == 3) SkipRestOfLine();
        if (got < needed) {
            if (endOfData) break;
            text = ErrorText();
            if (rows == 0 && got == 0 && code != 4) continue;
            break;
        }
        if (rows >= capacity) {
            const int32_t grown = ArryGrowKeep(arrays[0], capacity ? capacity * 2 : 1000, rows);
            if (grown <= rows) {
                text = FileErrorText(kFileTooManyValues);
                break;
            }
            capacity = grown;
            for (int32_t i = 1; i < k; ++i)
                ArryGrowKeep(arrays[i], capacity, rows);
        }
        for (int32_t i = 0; i < k; ++i)
            DoubleBlock(arrays[i])[rows] =
                columns[i] >= 0 ? values[static_cast<size_t>(columns[i])] : missingValue;
        ++rows;
    }
    if (error) *error = text;
    return rows;
}

int32_t AsciiFile::ReadRows(int32_t k, Arry* arrays, const int32_t* lines, const char** error) {
    if (error) *error = nullptr;
    int32_t next = 0;
    int32_t shortest = k > 0 ? kMaxTextValues : 0;
    for (int32_t round = 0; round < k; ++round) {
        int32_t chosen = -1;
        for (int32_t j = 0; j < k; ++j) {
            if (lines[j] >= next && (chosen < 0 || lines[j] < lines[chosen])) chosen = j;
        }
        if (chosen < 0) {
            if (error) *error = "Ungültige Zeilenangaben!";
            return 0;
        }
        SkipLines(lines[chosen] - next);
        const char* text = nullptr;
        ReadValueRow(arrays[chosen], 1000, 0, &text);
        const int32_t length = arrays[chosen].Data() ? arrays[chosen].Count() : 0;
        if (text) {
            if (error) *error = text;
            if (length == 0 || lastError != 0) return 0;
        }
        shortest = std::min(shortest, length);
        next = lines[chosen] + 1;
    }
    return shortest;
}

const char* AsciiFile::ReadAllValues(Arry& array, int32_t& lineCounter) {
    const char* text = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    for (;;) {
        if (count >= capacity) {
            const int32_t grown = ArryGrowKeep(array, capacity ? capacity * 2 : 1000, count);
            if (grown <= count) {
                text = TooManyPointsText();
                break;
            }
            capacity = grown;
        }
        double value = 0;
        int32_t got = 0;
        const int32_t code = ReadLineValues(1, &value, &got);
        if ((code & 1) == 0) ++lineCounter;
        if (got == 0) {
            if (!endOfData) text = ErrorText();
            break;
        }
        DoubleBlock(array)[count++] = value;
    }
    if (count > 0) {
        ViewLeading(array, count);
    } else {
        array.Reset();
        if (!text) text = FileErrorText(kFileNoData);
    }
    return text;
}

// --- Writing --------------------------------------------------------------------

const char* AsciiFile::WriteFormatted(const char* text) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    if (length == 0) return nullptr;
    written = 1;
    return WriteRaw(text, length);
}

const char* AsciiFile::WriteDoubles(const double* values, int32_t n) {
    char text[64];
    for (int32_t i = 0; i < n; ++i) {
        if (valueWritten) {
            if (const char* error = WriteFormatted(separator)) return error;
        }
        // Infinities and NaN in their signed forms, so that they read back.
        SprintfX(text, sizeof(text), "%G", values[i]);
        if (decimalChar != '.') {
            if (char* point = std::strchr(text, '.')) *point = static_cast<char>(decimalChar);
        }
        if (const char* error = WriteFormatted(text)) return error;
        valueWritten = 1;
    }
    return nullptr;
}

const char* AsciiFile::EndLine() {
    valueWritten = 0;
    return WriteFormatted(lineEnd);
}

const char* AsciiFile::WriteText(const char* text) {
    return text ? WriteFormatted(text) : nullptr;
}

const char* AsciiFile::WriteArrayLine(const Arry& array, const char* text) {
    if (array.NumDims() > 1) throw ArryError(ArryError::kOnlyFor1D, &array, array.NumDims());
    const int32_t n = array.NumDims() == 1 ? array.Length() : 0;
    for (int32_t i = 0; i < n; ++i) {
        const double value = array.Value1D(i);
        if (const char* error = WriteDoubles(&value, 1)) return error;
    }
    if (text) {
        if (const char* error = WriteText(text)) return error;
    }
    return EndLine();
}

// --- Positioning ------------------------------------------------------------------

int64_t AsciiFile::Seek(int64_t position) {
    ClearFlags();
    if (!InMemory()) {
        if (byteCount == 0) {
            const int64_t result = DataFile::Seek(position);
            if (result >= 0) {
                bufferPosition = result;
                readPosition = 0;
            }
            return result;
        }
        return SeekRel(position - bufferPosition - readPosition);
    }
    if (byteCount == 0) return -1;
    readPosition = static_cast<uint32_t>(std::clamp<int64_t>(position, 0, int64_t{byteCount} - 1));
    return readPosition;
}

int64_t AsciiFile::SeekRel(int64_t distance) {
    if (!InMemory()) {
        if (byteCount == 0) {
            const int64_t result = DataFile::SeekRel(distance);
            if (result >= 0) {
                bufferPosition = result;
                readPosition = 0;
            }
            return result;
        }
        const int64_t target = int64_t{readPosition} + distance;
        const bool inside = distance >= 0 ? target < int64_t{byteCount} : target >= 0;
        if (inside) {
            readPosition = static_cast<uint32_t>(target);
            return bufferPosition + target;
        }
        const int64_t absolute = bufferPosition + target;
        byteCount = 0;
        readPosition = 0;
        const int64_t result = DataFile::Seek(absolute);
        if (result >= 0) bufferPosition = result;
        return result;
    }
    if (byteCount == 0) return -1;
    readPosition = static_cast<uint32_t>(
        std::clamp<int64_t>(int64_t{readPosition} + distance, 0, int64_t{byteCount} - 1));
    return readPosition;
}
