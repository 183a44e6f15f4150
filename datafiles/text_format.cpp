// The text format record, its detection and the layout readers of text imports.
#include "datafiles/text_format.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_grid.h"
#include "core/errors/any_error.h"
#include "core/progress/progress_info.h"
#include "core/strings/new_str.h"
#include "core/strings/non_finite.h"
#include "datafiles/ascii_file.h"
#include "datafiles/file_errors.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <limits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char* const kGridQuestion = "Koordinatenliste(n) in ein 2D-Grid einordnen?\n"
                                  "(Weitere Umrechnungen s. Menü \"Filter | Umformen\")";

namespace {

constexpr const char* kBadColumns = "Ungültige Spaltenindizes";
constexpr const char* kNoData = "Kann keine Daten finden!";
constexpr const char* kUnknownLayout = "Kann Dateiformat nicht erkennen!";
constexpr const char* kTooFewColumns = "Zu wenige Spalten gefunden!";
constexpr const char* kCancelled = "Import abgebrochen!";
constexpr const char* kLayoutNotHere =
    "Das gewählte Dateiformat kann hier nicht verarbeitet werden!";

// Rows between two looks at the progress report.
constexpr int32_t kProgressRows = 4096;

// The buffer of the error texts with numbers.
char messageBuffer[128];

// "Nicht genügend Daten gefunden: %d %s%s" with the missing count and the word
// stem ("Reih" or "Spalt").
const char* NotEnoughData(int32_t missing, const char* stem) {
    std::snprintf(messageBuffer, sizeof messageBuffer, "Nicht genügend Daten gefunden: %d %s%s",
                  missing, stem, missing == 1 ? "e fehlt!" : "en fehlen!");
    return messageBuffer;
}

void Warn(TextImportNotices* notices, const char* text) {
    if (notices && text) notices->Warn(text);
}

void WarnRows(TextImportNotices* notices, const char* format, int32_t rows) {
    if (!notices) return;
    const NewStr text = NewStr::NewStrPlural(format, static_cast<uint32_t>(std::max(rows, 0)));
    notices->Warn(text.Data());
}

// The lines of a table that could not be read whole: counted with the number
// of the first, and told to the user once the table is read.
struct UnreadableLines {
    int32_t count = 0;
    int32_t first = 0;
    // Whether commas part the columns, as the table's first row shows (-1 before
    // it): then "1,5" is two values; else it is a number with a decimal comma,
    // which the file's decimal point cannot read whole.
    int32_t commaColumns = -1;

    // How many values of the line just read stand in their columns (the rest
    // are missing); a line short of `needed` values, with a token passed over or
    // with a decimal comma is counted.
    int32_t Readable(const AsciiFile& file, int32_t got, int32_t needed, int32_t line) {
        int32_t readable = got;
        if (file.UnreadableAt() >= 0) readable = std::min(readable, file.UnreadableAt());
        if (commaColumns < 0) commaColumns = file.CommaParted() ? 1 : 0;
        if (commaColumns == 0 && file.JoinedCommaAt() >= 0)
            readable = std::min(readable, file.JoinedCommaAt());
        if (readable < needed) Count(line);
        return readable;
    }
    void Count(int32_t line) {
        if (count++ == 0) first = line;
    }
    void Report(TextImportNotices* notices) const {
        if (!notices || count == 0) return;
        char text[160];
        if (count == 1) {
            std::snprintf(text, sizeof text,
                          "Zeile %d konnte nicht ganz gelesen werden; ihre Werte fehlen.", first);
        } else {
            std::snprintf(text, sizeof text,
                          "%d Zeilen konnten nicht ganz gelesen werden (die erste ist Zeile %d); "
                          "ihre Werte fehlen.",
                          count, first);
        }
        notices->Warn(text);
    }
};

double* Block(Arry& array) {
    return reinterpret_cast<double*>(array.Data());
}

// The array becomes exactly its first `rows` elements as doubles (emptied for
// none); a large spare room of the growth goes, a small one (an eighth at most,
// as the array blocks keep it) stays behind the elements rather than the
// whole array being copied.
void CutTo(Arry& array, int32_t rows) {
    if (rows <= 0 || !array.Data()) {
        array.Reset();
        return;
    }
    if (array.Type() == kArryDouble && !array.IsShared() && array.BufferCount() >= rows &&
        array.BufferCount() - rows <= rows / 8) {
        array.SetDims1(rows);
        return;
    }
    Arry cut;
    cut.Construct1D(kArryDouble, rows);
    std::memcpy(cut.Data(), array.Data(), static_cast<size_t>(rows) * sizeof(double));
    array = std::move(cut);
}

// Grows all arrays to twice the capacity (1000 at first), or to `expected`
// rows when more, keeping the rows; false when any of them cannot grow.
bool GrowAll(Arry* const* arrays, int32_t n, int32_t& capacity, int32_t rows,
             int64_t expected = 0) {
    const int64_t doubled = capacity ? int64_t{capacity} * 2 : 1000;
    const auto wanted = static_cast<int32_t>(
        std::min<int64_t>(std::max(doubled, expected), std::numeric_limits<int32_t>::max()));
    int32_t grown = 0;
    for (int32_t i = 0; i < n; ++i) {
        grown = ArryGrowKeep(*arrays[i], wanted, rows);
        if (grown <= rows) return false;
    }
    capacity = grown;
    return true;
}

// Reads up to `needed` numbers of one line into values and passes over the rest of
// the line. Returns ReadLineValues' code.
int32_t ReadLine(AsciiFile& file, int32_t needed, double* values, int32_t* got) {
    const int32_t code = file.ReadLineValues(needed, values, got);
    if (code == 1 || code == 3) file.SkipRestOfLine();
    return code;
}

// Whether a token begins as a number does: a digit, maybe behind a sign or a
// decimal mark, and not a word that starts with digits.
bool NumberLike(const char* token) {
    const char* p = token;
    if (*p == '+' || *p == '-') ++p;
    if (*p == '.' || *p == ',') ++p;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9')
        ++p;
    // "1st" or "2D" is a word.
    return !std::isalpha(static_cast<unsigned char>(*p));
}

// The rows a table will have, judged by the bytes its first `rows` rows took
// (from `start` on) and the bytes of the file behind them, with a little room
// for longer lines; 0 when the file does not tell its size. One growth to
// about the right size spares the copies and the spare room of doubling.
int64_t ExpectedRows(AsciiFile& file, int64_t start, int32_t rows) {
    const int64_t read = file.Tell() - start;
    if (rows < 1000 || read <= 0) return 0;
    const int64_t size = file.Length();
    if (size <= file.Tell()) return 0;
    const double perRow = static_cast<double>(read) / rows;
    const double total = rows + static_cast<double>(size - file.Tell()) / perRow;
    return static_cast<int64_t>(std::min(total * 1.03 + 64, 2.0e9));
}

// Every few thousand rows: reports the position in kilobytes and asks whether the
// user cancelled.
bool Cancelled(ProgressInfo* progress, AsciiFile& file, int64_t rows) {
    if (!progress || rows % kProgressRows != 0) return false;
    progress->SetPos(static_cast<int32_t>(std::min<int64_t>(file.Tell() >> 10, INT32_MAX)));
    return !progress->Advance(0);
}

} // namespace

// --- The record --------------------------------------------------------------

TextFormat::TextFormat() {
    Assign(Default());
}

TextFormat& TextFormat::Default() {
    static TextFormat instance{DefaultTag{}};
    return instance;
}

void TextFormat::Assign(const TextFormat& other) {
    if (this == &other) return;
    commentLines = other.commentLines;
    xIndex = other.xIndex;
    yIndex = other.yIndex;
    zIndex = other.zIndex;
    ordinateSets = other.ordinateSets;
    layout = other.layout;
    flags = other.flags;
    options = other.options;
    std::memcpy(decimalChar, other.decimalChar, sizeof decimalChar);
    std::memcpy(missingText, other.missingText, sizeof missingText);
    missingText[sizeof missingText - 1] = 0;
    std::memcpy(ambiguousNumber, other.ambiguousNumber, sizeof ambiguousNumber);
    ambiguousNumber[sizeof ambiguousNumber - 1] = 0;
    replacement = other.replacement;
}

// --- Detection ---------------------------------------------------------------

std::string ReadTextHead(AsciiFile& file) {
    std::string head;
    head.reserve(kTextHeadBytes);
    while (head.size() < kTextHeadBytes) {
        const int32_t c = file.NextChar();
        if (c == 0) return head;
        head += static_cast<char>(c);
    }
    // The file goes on: its last line here may be cut, and is left to the reading.
    const size_t end = head.find_last_of('\n');
    if (end != std::string::npos) head.resize(end + 1);
    return head;
}

std::string ReadTextHead(const char* fileName) {
    AsciiFile file;
    if (!fileName || !*fileName || file.OpenFile(fileName, false)) return {};
    return ReadTextHead(file);
}

bool TextFormat::Detect(TextLineReader& reader) {
    int32_t hint = 0;
    bool found = false;
    // Every data line of the text tells the decimal character it shows; the
    // one most lines show is taken (the first told on a tie).
    int32_t points = 0;
    int32_t commas = 0;
    int32_t first = 0;
    std::string ambiguous;
    while (reader.NextDataLine()) {
        reader.ForgetDecimal();
        double value = 0;
        if (!reader.ReadNumber(&value, hint)) {
            if (!found) hint = reader.TrimSeparators(hint);
            continue;
        }
        if (!found) {
            found = true;
            const int32_t evidence = reader.LineNumber();
            if (static_cast<uint32_t>(commentLines) & kTextCommentMinimum) {
                const int32_t minimum = commentLines & 0x7FFFFFFF;
                if (evidence > minimum)
                    commentLines = evidence | static_cast<int32_t>(kTextCommentMinimum);
            } else {
                commentLines = evidence;
            }
        }
        if (const int32_t shown = reader.DecimalFound()) {
            ++(shown == ',' ? commas : points);
            if (first == 0) first = shown;
        } else if (ambiguous.empty() && reader.AmbiguousMark() != 0) {
            ambiguous = reader.AmbiguousNumber();
        }
    }
    if (!found) return false;
    std::memset(ambiguousNumber, 0, sizeof ambiguousNumber);
    if (static_cast<signed char>(decimalChar[0]) < 0) return true;
    const int32_t decided = points > commas ? '.' : commas > points ? ',' : first;
    if (decided != 0) {
        decimalChar[0] = static_cast<char>(decided);
        decimalChar[1] = 0;
    } else {
        ambiguous.copy(ambiguousNumber, sizeof ambiguousNumber - 1);
    }
    return true;
}

const char* ReadTextTable(const char* text, d2DSet& result, TextImportNotices* notices) {
    const char* chars = text ? text : "";
    TextFormat format;
    format.DetectFromMemory(chars);
    AsciiFile file;
    file.OpenText(chars, static_cast<uint32_t>(std::strlen(chars)));
    return format.ReadIntoDataSet(file, result, notices);
}

bool TextFormat::DetectFromMemory(const char* text) {
    TextLineReader reader(text ? text : "");
    return Detect(reader);
}

// --- Readers -----------------------------------------------------------------

const char* TextFormat::ReadRowSet(AsciiFile& file, const int32_t* lines, Arry* arrays, int32_t n,
                                   TextImportNotices* notices) {
    std::vector<int32_t> order;
    for (int32_t i = 0; i < n; ++i) {
        if (lines[i] >= 0) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [lines](int32_t a, int32_t b) { return lines[a] < lines[b]; });
    int32_t nextLine = 0;
    bool limitHit = false;
    const char* result = nullptr;
    for (size_t i = 0; i < order.size(); ++i) {
        const int32_t entry = order[i];
        const int32_t line = lines[entry];
        if (i > 0 && line == lines[order[i - 1]]) {
            arrays[entry].Copy(arrays[order[i - 1]], 0);
            continue;
        }
        file.SkipLines(line - nextLine);
        nextLine = line + 1;
        const char* error = nullptr;
        const uint32_t got = file.ReadValueRow(arrays[entry], 1000, 0, &error);
        if (got & kRowNothingRead) {
            result = NotEnoughData(static_cast<int32_t>(order.size() - i), "Reih");
            break;
        }
        if (got & kRowLimitHit) {
            limitHit = true;
            continue;
        }
        if (error) {
            result = error;
            break;
        }
    }
    if (limitHit) Warn(notices, TooManyPointsText());
    return result;
}

const char* TextFormat::ReadRowPair(AsciiFile& file, int32_t xLine, int32_t yLine, d2DSet& set,
                                    TextImportNotices* notices) {
    const int32_t lines[2] = {xLine - 1, yLine - 1};
    Arry pair[2];
    const char* error = ReadRowSet(file, lines, pair, 2, notices);
    set.X = std::move(pair[0]);
    set.Y = std::move(pair[1]);
    return error;
}

const char* TextFormat::ReadRowTriple(AsciiFile& file, int32_t xLine, int32_t yLine, int32_t zLine,
                                      Arry* arrays, TextImportNotices* notices) {
    const int32_t lines[3] = {xLine - 1, yLine - 1, zLine - 1};
    return ReadRowSet(file, lines, arrays, 3, notices);
}

const char* TextFormat::ReadColumnTable(AsciiFile& file, int32_t x, int32_t y, int32_t k,
                                        Arry* arrays, TextImportNotices* notices,
                                        ProgressInfo* progress, int32_t firstLine) {
    if (y < 1 || k < 1) k = 0;
    if (x < 1 && k == 0) return kBadColumns;
    // 0-based positions of the ordinate columns, x skipped inside their run.
    std::vector<int32_t> columns(static_cast<size_t>(k));
    const bool skipX = x > y && x < y + k;
    for (int32_t i = 0; i < k; ++i) {
        const int32_t column = y + i + ((skipX && y + i >= x) ? 1 : 0);
        columns[static_cast<size_t>(i)] = column - 1;
    }
    int32_t needed = std::max(x, k > 0 ? columns.back() + 1 : 0);
    const int32_t least = x >= 1 ? x : y; // values that make a row
    std::vector<double> values(static_cast<size_t>(needed));
    Arry* ordinates = arrays + 1;
    int32_t rows = 0;
    int32_t capacity = 0;
    int32_t lastGot = 0;
    const char* error = nullptr;
    bool cancelled = false;
    std::vector<Arry*> grow;
    if (x >= 1) grow.push_back(arrays);
    for (int32_t i = 0; i < k; ++i)
        grow.push_back(ordinates + i);
    UnreadableLines unreadable;
    // A value the line does not hold is missing (the missing-value text's
    // replacement stands only for that text).
    const double missing = NaNValue;

    // Lines without numbers passed over in front of the table; the progress
    // is reported over them too, since a file may hold nothing else.
    int64_t passed = 0;
    // Where the table's first line starts, for the guess of its size.
    int64_t tableStart = 0;
    for (int64_t line = firstLine;; ++line) {
        const int64_t lineStart = file.Tell();
        int32_t got = 0;
        const int32_t code = ReadLine(file, needed, values.data(), &got);
        lastGot = got;
        if (code == 4) {
            error = file.ErrorText();
            break;
        }
        if (rows == 0 && got > 0) {
            tableStart = lineStart;
            // The first line with data decides which columns there are.
            if ((x >= 1 && got < x) || (k > 0 && got < y)) break;
            if (got < needed) {
                Warn(notices, NotEnoughData(needed - got, "Spalt"));
                int32_t kept = 0;
                while (kept < k && columns[static_cast<size_t>(kept)] < got)
                    ++kept;
                for (int32_t i = kept; i < k; ++i)
                    ordinates[i].Reset();
                k = kept;
                grow.resize(static_cast<size_t>(k + (x >= 1 ? 1 : 0)));
                needed = std::max(x, k > 0 ? columns[static_cast<size_t>(k - 1)] + 1 : 0);
            }
        }
        if (got < least) {
            // Lines without numbers in front of the table, and empty lines
            // inside it, are passed over; the table ends with the file. A line
            // inside it that cannot give its values is one whose values are
            // missing, told with the others.
            const bool empty = got == 0 && (rows == 0 || (code == 0 && file.UnreadableAt() < 0));
            // In front of the table a line that starts with a number it cannot
            // read is passed over, but named with the others.
            if (empty && rows == 0 && (code == 2 || code == 3) && NumberLike(file.Token()))
                unreadable.Count(static_cast<int32_t>(std::min<int64_t>(line, INT32_MAX)));
            if (empty && file.AtEnd()) break;
            if (empty) {
                if (!Cancelled(progress, file, ++passed)) continue;
                cancelled = true;
                break;
            }
        }
        if (rows >= capacity && !GrowAll(grow.data(), static_cast<int32_t>(grow.size()), capacity,
                                         rows, ExpectedRows(file, tableStart, rows))) {
            Warn(notices, TooManyPointsText());
            break;
        }
        // A value that could not be read is missing, never a number in its place;
        // behind a token passed over, the values stand in the wrong columns.
        const int32_t readable = unreadable.Readable(
            file, got, needed, static_cast<int32_t>(std::min<int64_t>(line, INT32_MAX)));
        if (x >= 1) Block(arrays[0])[rows] = x - 1 < readable ? values[size_t(x - 1)] : missing;
        for (int32_t i = 0; i < k; ++i) {
            const int32_t column = columns[static_cast<size_t>(i)];
            Block(ordinates[i])[rows] =
                column < readable ? values[static_cast<size_t>(column)] : missing;
        }
        ++rows;
        if (Cancelled(progress, file, rows)) {
            cancelled = true;
            break;
        }
        if (file.AtEnd()) break;
    }

    if (rows > 0) unreadable.Report(notices);
    const int32_t total = 1 + k;
    if (cancelled) rows = 0;
    for (int32_t i = 0; i < total; ++i) {
        if (i == 0 && x < 1) continue;
        CutTo(arrays[i], rows);
    }
    if (cancelled) return kCancelled;
    if (error) return error;
    if (rows > 0) return nullptr;
    if (lastGot > 0) return NotEnoughData(std::max(needed - lastGot, 1), "Spalt");
    return kNoData;
}

const char* TextFormat::ReadColumnTriples(AsciiFile& file, int32_t x, int32_t y, int32_t z,
                                          int32_t k, Arry* arrays, TextImportNotices* notices,
                                          int32_t firstLine) {
    if (x < 1 || y < 1 || z < 1) return kBadColumns;
    k = std::max(k, 1);
    const int32_t needed = std::max({x, y, z + k - 1});
    const int32_t least = std::max({x, y, z});
    std::vector<double> values(static_cast<size_t>(needed));
    const double missing = file.MissingValue();
    const int32_t total = 2 + k;
    std::vector<Arry*> grow;
    for (int32_t i = 0; i < total; ++i)
        grow.push_back(arrays + i);
    int32_t rows = 0;
    int32_t capacity = 0;
    int32_t lastGot = 0;
    const char* error = nullptr;
    UnreadableLines unreadable;
    for (int64_t line = firstLine;; ++line) {
        int32_t got = 0;
        const int32_t code = ReadLine(file, needed, values.data(), &got);
        if (code == 4) {
            error = file.ErrorText();
            break;
        }
        if (got == 0 && file.AtEnd()) break;
        if (rows > 0 && got < least) {
            // Inside the list an empty line is passed over; a line that gives
            // no point is told with the others, never the silent end.
            if (got > 0 || code != 0 || file.UnreadableAt() >= 0)
                unreadable.Count(static_cast<int32_t>(std::min<int64_t>(line, INT32_MAX)));
            if (file.AtEnd()) break;
            continue;
        }
        lastGot = got;
        if (got < least) break;
        if (rows >= capacity && !GrowAll(grow.data(), total, capacity, rows)) {
            Warn(notices, TooManyPointsText());
            break;
        }
        Block(arrays[0])[rows] = values[static_cast<size_t>(x - 1)];
        Block(arrays[1])[rows] = values[static_cast<size_t>(y - 1)];
        for (int32_t i = 0; i < k; ++i) {
            const int32_t column = z - 1 + i;
            Block(arrays[2 + i])[rows] =
                column < got ? values[static_cast<size_t>(column)] : missing;
        }
        ++rows;
        if (file.AtEnd()) break;
    }
    if (rows > 0) unreadable.Report(notices);
    for (int32_t i = 0; i < total; ++i)
        CutTo(arrays[i], rows);
    if (error) return error;
    if (rows > 0) return nullptr;
    if (lastGot > 0) return NotEnoughData(least - lastGot, "Spalt");
    return kNoData;
}

const char* TextFormat::ReadMatrix(AsciiFile& file, int32_t c, d2DSet& set, bool withXY,
                                   TextImportNotices* notices) {
    const int32_t m = std::max(c - 1, 0);
    const double missing = file.MissingValue();
    const char* error = nullptr;
    Arry yLine;
    int32_t rowLength = 300;
    uint32_t firstFlags = kRowReuse;
    if (withXY) {
        const uint32_t got = file.ReadValueRow(yLine, 300, 0, &error);
        if (got & kRowNothingRead) return error ? error : kNoData;
        if (error && !(got & kRowLimitHit)) return error;
        const int32_t count = yLine.Length();
        if (count <= m) return kTooFewColumns;
        rowLength = count + 1;
        firstFlags = kRowReuse | kRowLimitN | kRowFill | kRowQuietLimit;
    }
    const int32_t lead = withXY ? m + 1 : m; // values in front of the Z values

    Arry row;
    const uint32_t got = file.ReadValueRow(row, rowLength, firstFlags, &error);
    const int32_t count = (got & kRowNothingRead) ? 0 : row.Length();
    if (withXY && count < rowLength) return count == 0 && error ? error : kUnknownLayout;
    if (count <= lead) return (got & kRowNothingRead) && error ? error : kTooFewColumns;
    if (!withXY) rowLength = count;
    const int32_t width = count - lead;
    const int32_t limit = 536870911 / width;
    int32_t room = std::min(200, limit);

    Arry z;
    Arry xs;
    try {
        const int32_t sizes[2] = {room, width};
        z.ConstructN(kArryDouble, 2, sizes);
        if (withXY) xs.Construct1D(kArryDouble, room);
    } catch (const AnyError& e) {
        return ExceptionErrorText(e);
    }
    std::vector<double> values(static_cast<size_t>(rowLength));
    int32_t rows = 0;
    auto store = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            values[static_cast<size_t>(i)] = row.Value1D(i);
        for (int32_t i = n; i < rowLength; ++i)
            values[static_cast<size_t>(i)] = missing;
        double* target = Block(z);
        for (int32_t j = 0; j < width; ++j)
            target[static_cast<int64_t>(rows) * width + j] = values[static_cast<size_t>(lead + j)];
        if (withXY) Block(xs)[rows] = values[static_cast<size_t>(m)];
        ++rows;
    };
    store(count);
    try {
        for (;;) {
            if (file.AtEnd()) break;
            const uint32_t flags = kRowReuse | kRowLimitN | kRowFill | kRowQuietLimit |
                                   kRowQuietShort | kRowQuietEmpty;
            const uint32_t result = file.ReadValueRow(row, rowLength, flags, &error);
            if (error) {
                Warn(notices, error);
                break;
            }
            if (result & kRowNothingRead) break;
            const int32_t n = row.Length();
            if (n <= lead) {
                WarnRows(notices, "Einlesen beendet wegen Formatänderung nach %d Zeile||n|!", rows);
                break;
            }
            if (rows >= room) {
                if (room >= limit) {
                    WarnRows(notices, "Abbruch wegen Speichermangel nach %d Zeile||n|!", rows);
                    break;
                }
                room = static_cast<int32_t>(std::min<int64_t>(int64_t{room} * 2, limit));
                ArryResizeDim(z, 0, room);
                if (withXY) ArryGrowKeep(xs, room, rows);
            }
            store(n);
        }
        ArryResizeDim(z, 0, rows);
    } catch (const AnyError& e) {
        return ExceptionErrorText(e);
    }
    if (withXY) {
        CutTo(xs, rows);
        Arry ys;
        ys.Construct1D(kArryDouble, width);
        for (int32_t j = 0; j < width; ++j)
            Block(ys)[j] = yLine.Value1D(m + j);
        set.X = std::move(xs);
        set.Y = std::move(ys);
    } else {
        set.X.Reset();
        set.Y.Reset();
    }
    set.Z = std::move(z);
    set.noZ = 0;
    return nullptr;
}

const char* TextFormat::ReadFreeSeries(AsciiFile& file, int32_t f, d2DSet& set) {
    if (f > 1) file.SkipLines(f - 1);
    int32_t lines = 0;
    return file.ReadAllValues(set.Y, lines);
}

// --- Import by layout ----------------------------------------------------------

const char* TextFormat::ArrangeAsGrid(d2DSet& points, TextImportNotices* notices) {
    const int64_t cells = ListGridCells(points);
    const int64_t n = points.Z.Length();
    if (cells > 0 && notices && GridMuchLargerThanPoints(cells, n) && !notices->Ask(kGridQuestion))
        return nullptr;
    const char* error = points.ListToGrid();
    if (error && cells > 0 && !GridFitsItsPoints(cells, n)) {
        // Too large a grid: the points stay the list they are.
        if (notices) notices->Warn(error);
        return nullptr;
    }
    return error;
}

const char* TextFormat::ReadIntoDataSet(AsciiFile& file, d2DSet& set, TextImportNotices* notices,
                                        ProgressInfo* progress, Triples triples) const {
    const int32_t decimal =
        std::abs(static_cast<int32_t>(static_cast<signed char>(decimalChar[0])));
    if (decimal != 0) file.SetDecimalChar(decimal);
    file.SetMissingValue(missingText, replacement);
    file.SkipHeaderLines(commentLines & 0x7FFFFFFF);

    // Read into a fresh set, so that a failed or cancelled reading leaves the
    // target as it was.
    d2DSet read;
    const char* error = nullptr;
    try {
        switch (layout) {
        case kTextRows:
            error = ReadRowPair(file, xIndex, yIndex, read, notices);
            break;
        case kTextColumns: {
            Arry arrays[2];
            error = ReadColumnTable(file, xIndex, yIndex, 1, arrays, notices, progress,
                                    (commentLines & 0x7FFFFFFF) + 1);
            read.X = std::move(arrays[0]);
            read.Y = std::move(arrays[1]);
            break;
        }
        case kTextMatrixXY:
        case kTextMatrix:
            error = ReadMatrix(file, xIndex, read, layout == kTextMatrixXY, notices);
            break;
        case kTextRowTriples:
        case kTextColTriples: {
            Arry arrays[3];
            error = layout == kTextRowTriples
                        ? ReadRowTriple(file, xIndex, yIndex, zIndex, arrays, notices)
                        : ReadColumnTriples(file, xIndex, yIndex, zIndex, 1, arrays, notices,
                                            (commentLines & 0x7FFFFFFF) + 1);
            read.X = std::move(arrays[0]);
            read.Y = std::move(arrays[1]);
            read.Z = std::move(arrays[2]);
            if (!error && triples == Triples::kGrid) error = ArrangeAsGrid(read, notices);
            break;
        }
        case kTextFreeSeries:
            error = ReadFreeSeries(file, xIndex, read);
            break;
        default:
            error = kLayoutNotHere;
            break;
        }
    } catch (const AnyError& e) {
        error = ExceptionErrorText(e);
    }
    if (error) return error;
    if (read.Z.NumDims() > 0) set.noZ = 0;
    set.X = std::move(read.X);
    set.Y = std::move(read.Y);
    set.Z = std::move(read.Z);
    return nullptr;
}
