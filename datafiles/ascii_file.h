// Text data files: AsciiFile reads a text file or a text in memory through one
// buffer, cuts it into lines, tokens and numbers (also dates and times) and writes
// numbers with a chosen separator, line end and decimal character. TextLineReader
// reads whole lines with a movable position, keyword tables and the evidence of
// which decimal character a text uses. The growth rule of the arrays the readers
// fill lives here as well.
#pragma once

#include "core/strings/new_str.h"
#include "core/strings/number_format.h"
#include "datafiles/data_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Arry;

// Result bits of AsciiFile::ReadValueRow.
enum : uint32_t {
    kRowLineDone = 0x01, // the line is finished (read or skipped to its end)
    kRowLimitHit = 0x20, // the value limit was reached with more on the line
    kRowCutShort = 0x40, // a stopping token ended the row before n values
    kRowNothingRead = 0x80,
};

// Flags of AsciiFile::ReadValueRow.
enum : uint32_t {
    kRowReuse = 0x01,
    kRowLimitN = 0x02,
    kRowReportShort = 0x04,
    kRowKeepRest = 0x08,
    kRowFill = 0x10,
    kRowQuietLimit = 0x20,
    kRowQuietShort = 0x40,
    kRowQuietEmpty = 0x80,
};

// The most values an array read from text holds (2^29 - 1).
inline constexpr int32_t kMaxTextValues = 536870911;

class AsciiFile : public DataFile {
public:
    static constexpr uint32_t kBufferSize = 1u << 16;
    static constexpr int32_t kTokenSize = 128;
    static constexpr int32_t kMissingTextSize = 11;

    AsciiFile();
    ~AsciiFile() override;

    // --- Opening. Each clears the end-of-data flag, the last error and the
    // value-written flag first.
    const char* OpenFile(const char* name, bool readWrite);
    const char* OpenHandle(int32_t handle);
    const char* OpenWrite(const char* name, int32_t mode);
    // Reads from a copy of the text (length bytes); any handle is closed.
    bool OpenText(const char* text, uint32_t length);

    void SetDecimalChar(int32_t character) { decimalChar = character; }
    int32_t DecimalChar() const { return decimalChar; }
    // The text is cut to 9 characters.
    void SetMissingValue(const char* text, double value);
    double MissingValue() const { return missingValue; }
    // Not owned; must outlive the writing. Null restores the default.
    void SetSeparator(const char* text) { separator = text ? text : " "; }

    // The text of the last failed read, null when none.
    const char* ErrorText() const;
    bool AtEnd() const { return endOfData != 0; }
    int32_t LastError() const { return lastError; }
    const char* Token() const { return token; }

    // --- Reading.
    // The next byte; every line end ('\r', '\n', "\r\n", "\n\r", a run of '\r')
    // is given as one '\n'; 0 at the end of the data or at ^Z.
    int32_t NextChar();
    // Skips white space, ',' and ';'; the first other character (consumed), or 0
    // when the line (its end consumed) or the data ended first.
    int32_t SkipSeparators();
    // One token into Token(); the character that ended it ('\n' for a line end or
    // the end of the data), 0 when there was none on this line or a read failed.
    // Runs of blanks part tokens; ';', and ',' where it is not the decimal
    // character, part fields one by one, so that two of them enclose an empty
    // field. On a line with as many tab-parted fields as the header (see
    // SkipHeaderLines) only tabs part fields: a field is one token, blanks,
    // commas and semicolons inside it included. A line that holds nothing but
    // separators has no token.
    int32_t NextToken();
    const char* ReadLine(NewStr& line);
    bool SkipLines(int32_t n);
    // Passes over the n lines in front of the data as SkipLines does. The last
    // of them is the header: when tabs part its fields, a line with as many
    // tab-parted fields is read by them (see NextToken); otherwise, and with no
    // header, tabs are blanks.
    bool SkipHeaderLines(int32_t n);
    // Passes over the rest of the current line, its end included.
    void SkipRestOfLine();
    // Up to max numbers of the current line: 0 the line has ended, 1 max values
    // were read and more stands on the line, 2 / 3 a token that is neither a
    // number nor the missing-value text stopped (2 at the line's end), 4 read error.
    // An empty field is a missing value (NaN) in its own column; on a line parted
    // by tabs a field of other text is one as well, unless no number came
    // before the values ran out, when the line reads as text as elsewhere.
    int32_t ReadLineValues(int32_t max, double* values, int32_t* count);
    // The number of values read in the last ReadLineValues before a token that
    // is neither a number nor the missing-value text was passed over; -1 when
    // every token of it could be read.
    int32_t UnreadableAt() const { return unreadableAt; }
    // The number of values read in the last ReadLineValues before a number that
    // a lone comma joined to the next digits ("17,5" where the decimal character
    // is '.'); -1 when there was none. In a file whose columns are parted by
    // commas that is a separator; elsewhere it is a decimal comma, and the
    // number was not read whole.
    int32_t JoinedCommaAt() const { return joinedCommaAt; }
    // Whether a comma ended a number in the last ReadLineValues.
    bool CommaParted() const { return commaParted; }
    uint32_t ReadValueRow(Arry& array, int32_t n, uint32_t flags, const char** error);
    int32_t ReadColumns(int32_t skip, int32_t k, Arry* arrays, const int32_t* columns,
                        const char** error);
    int32_t ReadRows(int32_t k, Arry* arrays, const int32_t* lines, const char** error);
    const char* ReadAllValues(Arry& array, int32_t& lineCounter);

    // --- Writing (each returns null or the error text of the write).
    const char* WriteDoubles(const double* values, int32_t n);
    const char* EndLine();
    const char* WriteText(const char* text);
    // Raises ArryError 7 for an array of more than one dimension.
    const char* WriteArrayLine(const Arry& array, const char* text);

    // --- Positioning over the buffer.
    int64_t Seek(int64_t position) override;
    int64_t SeekRel(int64_t distance) override;
    // The position of the next byte to be read.
    int64_t Tell() const;

protected:
    // Reads on from the file behind the buffer's bytes; the last `keep` bytes
    // not yet read stay in front of the new ones. False when nothing more came.
    bool FillBuffer(uint32_t keep = 0);
    // Whether the bytes come from memory: a text given to OpenText, or a file
    // in UTF-16 decoded whole into program text.
    bool InMemory() const { return decoded || !IsOpen(); }
    void ClearFlags();
    // Forgets what the header and the lines read so far said about the fields.
    void ForgetFields();
    // Reads up to n bytes at the current position through the buffer into out
    // (the probe of UnknownFile); returns the number read.
    uint32_t ReadBytes(char* out, uint32_t n);

    uint8_t endOfData = 0;
    int32_t lastError = 0;
    char token[kTokenSize] = {};

private:
    // Reads the rest of a file that began with a UTF-16 byte-order mark and
    // holds it decoded in the buffer; false when nothing could be read.
    bool DecodeUtf16(bool bigEndian);
    const char* WriteFormatted(const char* text);
    // Parses the token as a number, date or time; true when all of it is one.
    bool TokenNumber(double* value, bool* date) const;
    bool MatchesMissing() const;
    // Looks at the current line ahead of the reading: whether it is parted by
    // tabs as the header is, and whether it holds nothing but separators.
    void CheckLine();
    // Looks over the line from the read position to its end (the position
    // stays): its unquoted tabs and semicolons, commas beside quotes, and
    // whether anything other than separators stands there.
    struct LineLook {
        int32_t tabs = 0;
        int32_t semicolons = 0;
        bool quotedCommas = false;
        // A comma right between two words ("Nr,Wert").
        bool wordCommas = false;
        bool content = false;
        // Numbers stand parted by blanks.
        bool blankNumbers = false;
        // The marks that part the digit groups of a number in a field: bit 0
        // a blank ("1 234.5"), bit 1 a comma where tabs or ';' part the fields.
        uint32_t groupMarks = 0;
        // Whether the line shows a text whose fields commas part, as the office
        // writes it with its defaults: no tab or semicolon parts its fields,
        // and a comma stands beside a quoted field or right between two words.
        bool CommaFields() const {
            return tabs == 0 && semicolons == 0 && (quotedCommas || wordCommas);
        }
    };
    LineLook LookAhead();
    // Whether c parts fields one by one on the current line, and whether it ends
    // a token there.
    bool PartsFields(int32_t c) const;
    bool EndsToken(int32_t c) const;

    const char* separator = " ";
    const char* lineEnd = "\r\n";
    int32_t decimalChar = '.';
    uint8_t valueWritten = 0;
    char missingText[kMissingTextSize] = {};
    double missingValue;
    uint32_t bufferCapacity = 0;
    std::unique_ptr<char[]> buffer;
    int64_t bufferPosition = 0;
    uint32_t readPosition = 0;
    uint32_t byteCount = 0;
    int64_t tokenStart = 0;
    int32_t unreadableAt = -1;
    int32_t joinedCommaAt = -1;
    bool commaParted = false;
    // The file was decoded whole into the buffer (DecodeUtf16).
    bool decoded = false;
    // The last character NextChar gave and how many bytes it took (a group
    // mark in UTF-8 takes more than one).
    int32_t lastChar = 0;
    int32_t lastWidth = 1;
    // Where the last token ended when a comma right behind a digit ended it
    // (-1 otherwise), and whether the token just read began there with a digit.
    int64_t commaAfterDigitEnd = -1;
    bool tokenJoined = false;
    // Explicit separators (';', a ',' that is no decimal character) passed since
    // the last field ended; a line start counts as one. Two make an empty field,
    // which the token just read is when emptyField is set.
    int32_t separatorsSinceField = 1;
    // Whether the last field of the current line ended at a separator that
    // parts fields (so that another, maybe empty, follows).
    bool partedBefore = false;
    bool emptyField = false;
    // Unquoted tabs of the header line, -1 when tabs do not part its fields.
    int32_t headerTabs = -1;
    // Whether the current line was looked at (CheckLine), is parted by tabs, and
    // holds nothing but separators; whether commas part its quoted fields
    // ("0,1","2,5" as spreadsheets write them), and whether semicolons or tabs
    // part its fields, so that a comma between digits is no separator.
    bool lineKnown = false;
    bool tabLine = false;
    bool separatorsOnly = false;
    bool commaLine = false;
    bool otherSeparators = false;
    // Whether blanks or commas part the digit groups of a number on the
    // current line, so that only its explicit separators part its fields (and
    // commas none, when they part groups).
    bool groupLine = false;
    bool commaGroupLine = false;
    // Blanks part the fields of the current line and commas the digit groups
    // of its numbers ("1,234.5 2,345.25").
    bool blankGroupFields = false;
    // Commas part the fields of this text (its header or a line with quoted
    // fields said so).
    bool commaFile = false;
};

// The width of a mark other than ASCII that parts digit groups at s (n bytes
// there), when a digit follows it: a no-break space, a narrow or a thin one,
// or a right single quote, in UTF-8 (2 or 3 bytes) or in Windows-1252 (0xA0,
// 0x92); 0 when none stands there. In UTF-8 those single bytes never follow
// a digit, so the two encodings do not mix up. The readers take such a mark
// behind a digit as the apostrophe that parts groups.
uint32_t GroupMarkWidth(const char* s, uint32_t n);

// A keyword table ends with an entry whose text is null.
struct KeywordEntry {
    int32_t value;
    const char* text;
};

class TextLineReader {
public:
    explicit TextLineReader(AsciiFile* file);
    explicit TextLineReader(const char* text);

    bool ReadLine();
    void Rewind();
    bool NextDataLine();
    int32_t SkipBlanks();
    int32_t SkipSeparators();
    int32_t NextChar();
    int32_t TrimSeparators(int32_t character);
    int32_t MatchKeyword(const KeywordEntry* table);
    int32_t FindKeyword(const KeywordEntry* table) const;
    bool ReadNumber(double* value, int32_t columnSeparator);

    const char* Line() const { return line.Text(); }
    const char* Current() const { return line.Text() + position; }
    int32_t Position() const { return position; }
    void SetPosition(int32_t p) { position = p; }
    int32_t LineNumber() const { return lineNumber; }
    int32_t DecimalFound() const { return decimalFound; }
    // The mark of the first number that read two ways ("1,234": 1234 or
    // 1.234) on a line that told nothing else, 0 when none; and that number.
    int32_t AmbiguousMark() const { return ambiguousMark; }
    const std::string& AmbiguousNumber() const { return ambiguousNumber; }
    // Forgets what the lines read so far told of the decimal character.
    void ForgetDecimal() {
        decimalFound = 0;
        ambiguousMark = 0;
        ambiguousNumber.clear();
    }

private:
    // The decimal character a line shows (its text from the read position,
    // ambiguous numbers without their marks; `whole` the whole line); 0 when
    // nothing decides it.
    static int32_t DecimalEvidence(const char* s, const char* whole, int32_t columnSeparator);
    // Length of the keyword at the read position, 0 when it does not stand there.
    int32_t KeywordLength(const char* keyword) const;
    int32_t LineLength() const;

    int32_t decimalFound = 0;
    int32_t ambiguousMark = 0;
    std::string ambiguousNumber;
    AsciiFile* file = nullptr;
    const char* text = nullptr;
    uint32_t textPosition = 0;
    NewStr line{200};
    int32_t position = 0;
    int32_t lineNumber = -1;
};

// The position behind the prefix when the text begins with it (case ignored),
// else null.
const char* MatchPrefixNoCase(const char* prefix, const char* text);

// File-name tests by extension, case ignored.
bool IsSpreadsheetFileName(const char* name);

// Array growth for readers: a capacity of 0 means 1000, any capacity is cut to
// kMaxTextValues. Growing makes a one-dimensional array of doubles holding the
// kept leading elements. Each returns the new capacity, 0 when the array already
// holds the cut capacity and more was asked for.
int32_t ArryGrowTo(Arry& array, int32_t capacity);
int32_t ArryGrowKeep(Arry& array, int32_t capacity, int32_t keep);
// New array of doubles of the same shape except dimension `dim` (of `size`), the
// old content in its leading part of that dimension.
void ArryResizeDim(Arry& array, int32_t dim, int32_t size);
const char* TooManyPointsText();
