// TextFormat, the arrangement of the numbers in a text data file (comment lines,
// the lines or columns of X, Y and Z, layout, decimal character, missing values),
// its detection from a file's first data line and the readers that fill arrays or
// a data set according to a layout.
#pragma once

#include <cstdint>
#include <string>

class AsciiFile;
class Arry;
class d2DSet;
class FileDialogData;
class ProgressInfo;

// Receives the warnings of the text readers that do not end a reading (an array at
// its size limit, a short first line, a format change inside a matrix). The dialog
// layer shows them in the error box "Fehler beim Textimport".
class TextImportNotices {
public:
    virtual ~TextImportNotices() = default;
    virtual void Warn(const char* text) = 0;
    // A yes/no question to the person (caption "Textdatei importieren:"); true
    // for yes. Without a person to ask, the answer is yes.
    virtual bool Ask(const char* text) {
        (void)text;
        return true;
    }
};

// The beginning of a text file that the detection of its format and the format
// dialog's preview read: a file of any size, or one that holds no text at
// all, is judged by this many bytes.
inline constexpr uint32_t kTextHeadBytes = 65536;
// That beginning from the file's current position: at most kTextHeadBytes,
// cut behind its last whole line when the file goes on, every line end as
// '\n'; a zero byte or ^Z ends the text. Empty when the file cannot be read.
std::string ReadTextHead(AsciiFile& file);
std::string ReadTextHead(const char* fileName);

// A table of numbers as text in memory (copied from another program) read as a
// text file is: its format detected, its columns into the set (X from the
// first, Y from the second). The set keeps its arrays on an error. Null or the
// error text; the lines not read whole are told to `notices`.
const char* ReadTextTable(const char* text, d2DSet& result, TextImportNotices* notices);

// The question whether coordinate triples are arranged in a grid.
extern const char* const kGridQuestion;

// Layouts of a text import.
enum : int32_t {
    kTextRows = 0,       // data series in lines
    kTextColumns = 1,    // data series in columns
    kTextMatrixXY = 2,   // matrix with a Y line and an X value in front of each row
    kTextMatrix = 3,     // matrix of Z values only
    kTextRowTriples = 4, // X, Y and Z in three lines
    kTextColTriples = 5, // X, Y and Z in three columns
    kTextFreeSeries = 6, // every number from a line on forms one series
    kTextLayoutCount = 7,
};

// Flags of TextFormat::flags.
enum : uint32_t {
    kTextLayoutOffMask = 0x7F, // bit i: layout i is not offered
    kTextOkForAll = 0x1000,    // the user pressed "Ok für alle"
    kTextOfferOkForAll = 0x2000,
    kTextSilent = 0x80000000u, // no questions, the format is not remembered
};

// Bit 31 of the comment lines: the value is a minimum that detection may raise.
inline constexpr uint32_t kTextCommentMinimum = 0x80000000u;
// Bit 0 of TextFormat::options: every ordinate set gets its own abscissa.
inline constexpr uint8_t kTextOwnAbscissa = 0x01;

class TextFormat {
public:
    // A copy of the program's default format.
    TextFormat();
    TextFormat(const TextFormat& other) { Assign(other); }
    TextFormat& operator=(const TextFormat& other) {
        Assign(other);
        return *this;
    }
    // Copies everything but the owner.
    void Assign(const TextFormat& other);
    // The program's default format, which new formats copy.
    static TextFormat& Default();

    // Detection over the head of the data from its current start (ReadTextHead
    // for a file): the comment lines become the number of lines before the
    // first line that starts with a number (raised only when bit 31 marks them
    // as a minimum) and, unless the decimal character is fixed (negative), the
    // decimal character most data lines show is taken; when none tells it but
    // a number reads two ways, that number is kept in ambiguousNumber. Nothing
    // changes when no line starts with a number. True when a data line was found.
    bool DetectFromMemory(const char* text);

    // What becomes of the coordinate triples of layouts 4 and 5: the import into
    // one data set arranges them as a grid; a look at the data as read (the
    // dialog's preview) keeps them as the list of points. Points that would make a
    // grid of mostly empty cells are arranged only when `notices` says yes to the
    // grid question; a grid too large for its points (GridFitsItsPoints) is not
    // made, with a warning: either way the points stay a list.
    enum class Triples { kGrid, kList };
    // Sets the decimal character, the missing-value text and its value on the file,
    // skips the comment lines and reads the file by layout into the set: X, Y (and
    // Z). The set is filled only when the reading succeeded; on an error it keeps
    // its old arrays. Null or the error text.
    const char* ReadIntoDataSet(AsciiFile& file, d2DSet& set, TextImportNotices* notices = nullptr,
                                ProgressInfo* progress = nullptr,
                                Triples triples = Triples::kGrid) const;
    // The point list arranged as a grid, as ReadIntoDataSet arranges it: null, or
    // the error text of a set that is no point list.
    static const char* ArrangeAsGrid(d2DSet& points, TextImportNotices* notices);

    // --- Readers. Each reads from the file's current position (behind the comment
    // lines) and returns null or an error text; warnings go to `notices` (none
    // without). Error texts with numbers live in a static buffer until the next one.
    // n lines (0-based, negative ones ignored) into n arrays; equal lines share the
    // values of the first.
    static const char* ReadRowSet(AsciiFile& file, const int32_t* lines, Arry* arrays, int32_t n,
                                  TextImportNotices* notices);
    // 1-based lines; a line of 0 is not read.
    static const char* ReadRowPair(AsciiFile& file, int32_t xLine, int32_t yLine, d2DSet& set,
                                   TextImportNotices* notices);
    static const char* ReadRowTriple(AsciiFile& file, int32_t xLine, int32_t yLine, int32_t zLine,
                                     Arry* arrays, TextImportNotices* notices);
    // Arrays: X, then k ordinates. Column x (1-based, below 1 for none), ordinates
    // from column y on, skipping x when it lies inside their run. A cancelled
    // progress ends the reading with "Import abgebrochen!" and empties the arrays.
    // A value that cannot be read is missing (NaN); the lines that could not be
    // read whole are told to `notices` with the number of the first, counted
    // from firstLine (the 1-based number of the file's line read first).
    static const char* ReadColumnTable(AsciiFile& file, int32_t x, int32_t y, int32_t k,
                                       Arry* arrays, TextImportNotices* notices,
                                       ProgressInfo* progress = nullptr, int32_t firstLine = 1);
    // A matrix from column c on into the set's Z (rows along X); with X and Y, the
    // first line holds Y and each row starts with its X value.
    static const char* ReadMatrix(AsciiFile& file, int32_t c, d2DSet& set, bool withXY,
                                  TextImportNotices* notices);
    // Arrays: X, Y, then k Z columns from column z on. Inside the list a line
    // that gives no point is told to `notices` as ReadColumnTable tells its
    // lines (firstLine the same), and empty lines are passed over.
    static const char* ReadColumnTriples(AsciiFile& file, int32_t x, int32_t y, int32_t z,
                                         int32_t k, Arry* arrays, TextImportNotices* notices,
                                         int32_t firstLine = 1);
    // Every number from line f (1-based) on into the set's Y.
    static const char* ReadFreeSeries(AsciiFile& file, int32_t f, d2DSet& set);

    int32_t commentLines = 0; // bit 31: a minimum (kTextCommentMinimum)
    int32_t xIndex = 1;
    int32_t yIndex = 2;
    int32_t zIndex = 3;
    int32_t ordinateSets = -1; // 0 or below: fixed at its absolute value (at least 1)
    int32_t layout = kTextColumns;
    uint32_t flags = 0;
    uint8_t options = 0;
    char decimalChar[2] = {'.', 0}; // negative: fixed by the caller
    char missingText[16] = "#NV";
    double replacement = 0;
    // A number of the text that reads two ways ("1,234": 1234 with digit
    // groups, or 1.234 with a decimal comma) when no line of its head tells
    // the decimal character; empty otherwise. The format dialog shows both
    // readings.
    char ambiguousNumber[24] = {};
    FileDialogData* owner = nullptr; // not copied

private:
    struct DefaultTag {};
    explicit TextFormat(DefaultTag) {}
    bool Detect(class TextLineReader& reader);
};
