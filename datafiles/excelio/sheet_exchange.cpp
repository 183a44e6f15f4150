// Spreadsheet import and export.
#include "datafiles/excelio/sheet_exchange.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"
#include "datafiles/excelio/calc_app.h"
#include "datafiles/excelio/cell_conversion.h"
#include "datafiles/excelio/sheet_array_reader.h"
#include "datafiles/excelio/sheet_import.h"
#include "datafiles/path_names.h"
#include "datafiles/sheet_range_options.h"
#include "platform/files/native_path.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace {

// Moves data between spreadsheet ranges and data sets by driving an office program through
// SpreadSheetLink. An import that names a sheet reads one range, takes its labels and then its
// data; one that names none loops over ranges the person marks, with MarkedRangeState carrying the
// next slot and the pending axes from range to range. The SheetArrayReader's position links the
// stages: label collectors advance it, and the data reads start wherever it then stands. An export
// writes one sheet per record and then saves. Failures end up as text in `error`, and an empty
// text at the end means success or, from the interactive import, a cancel.
const char* const kNoSuitableData = "Keine geeigneten Daten gefunden!";
const char* const kCannotActivateImport = "Kann Excel nicht zum Dateiimport aktivieren!";
const char* const kOneSheetPerTextFile =
    "Excel/Calc kann nur immer ein Arbeitsblatt (bzw. Datensatz) in eine Textdatei "
    "exportieren!\nBitte für mehrere "
    "Datensätze pro Textdatei den Export als Textformat wählen.";
const char* const kCannotReplaceTarget =
    "Die vorhandene Zieldatei konnte nicht gelöscht werden!\nBitte in der "
    "Tabellenkalkulation einen neuen Namen wählen.";
const char* const kMarkedNoData = "Keine Daten gefunden!";
const char* const kOneDimensionExpected = "Eindimensionale Datenstruktur erwartet!";

std::string Bounded(const std::string& text, size_t n) {
    return text.size() > n ? text.substr(0, n) : text;
}

// Installs the import's questions for its duration.
class QuestionScope {
public:
    // The previous pointer is kept and put back on every exit, exceptions included, so the shared
    // conversion state does not go on pointing at questions whose import has ended.
    explicit QuestionScope(CellQuestions* questions) : saved_(CellConversion().questions) {
        CellConversion().questions = questions;
    }
    ~QuestionScope() { CellConversion().questions = saved_; }
    // A copy would put the saved pointer back a second time, possibly while the original scope is
    // still in use.
    QuestionScope(const QuestionScope&) = delete;
    QuestionScope& operator=(const QuestionScope&) = delete;

private:
    CellQuestions* saved_;
};

// The labels of the area (step 6 of the file import): collects them into the
// record and moves the reader's position past header rows and label columns.
void CollectLabels(SheetArrayReader& reader, SheetImport& record, uint32_t flags) {
    const bool keepEmpty = (flags & kSheetEmptyLabels) != 0;
    // In this form every cell becomes a text, row by row, and a cell that cannot be fetched counts
    // as an empty one. The position is not moved, so a data read that follows starts at the same
    // cells.
    if (flags & kSheetCellsAsText) {
        for (int32_t r = reader.row; r < reader.rowEnd; ++r) {
            for (int32_t c = reader.column; c < reader.columnEnd; ++c) {
                const CellValue* cell = reader.CellAt(r, c);
                record.AppendCellAsText(cell ? *cell : CellValue{}, keepEmpty);
            }
        }
        return;
    }
    // The two "only" flags exclude each other; with both set no label is taken and the position
    // stays.
    if ((flags & kSheetLabelColumnOnly) && (flags & kSheetLabelRowOnly)) return;
    const int32_t width = reader.columnEnd - reader.column;
    // `b` is how many leading cells of a row may be labels: one when only a label column is
    // wanted, else the full width. With only a label row wanted, the scan ends after the first
    // row, and std::min keeps an empty area empty.
    const int32_t b = (flags & kSheetLabelColumnOnly) ? 1 : width;
    const int32_t lastRow =
        (flags & kSheetLabelRowOnly) ? std::min(reader.row + 1, reader.rowEnd) : reader.rowEnd;
    // `least` becomes the smallest run of leading labels over the scanned rows, that is, the width
    // of the label columns common to them. Rows ("", "x", "y") and ("a", 1, 2) give runs of 3 and
    // 1, so one header row and one label column are skipped and the data start at the 1.
    int32_t least = b;
    int32_t headerRows = 0;
    bool stillHeader = true;
    for (int32_t r = reader.row; r < lastRow; ++r) {
        int32_t leading = 0;
        while (leading < b) {
            // Empty cells count as labels here even when no text is stored for them; a number or a
            // cell that cannot be fetched ends the run.
            const CellValue* cell = reader.CellAt(r, reader.column + leading);
            if (!cell || !record.AppendCellText(*cell, keepEmpty)) break;
            ++leading;
        }
        least = std::min(least, leading);
        // Only an unbroken run of full label rows from the top counts as header. A full label row
        // further down has its texts collected but must not move the start of the data.
        if (leading == b && stillHeader) {
            ++headerRows;
        } else {
            stillHeader = false;
        }
    }
    // With a label column only, `b` is 1 and each labelled row at the top looks like a header, so
    // moving down would skip data. With a label row only, `least` comes from that one row and
    // would skip its columns. Hence each flag blocks one of the two moves.
    if (!(flags & (kSheetKeepHeaders | kSheetLabelColumnOnly))) reader.row += headerRows;
    if (!(flags & (kSheetKeepHeaders | kSheetLabelRowOnly))) reader.column += least;
}

// The data set takes precedence over the array. Without one, every slot leads to the same array,
// which may be null, so callers test the result.
Arry* Target(const SheetRangeOptions& options, int32_t slot) {
    if (!options.dataSet) return options.array;
    return slot == 0 ? &options.dataSet->X : slot == 1 ? &options.dataSet->Y : &options.dataSet->Z;
}

// Step 7 of the file import: the data by the arrays wanted. Null or an error text.
const char* ReadData(SheetArrayReader& reader, const SheetRangeOptions& options) {
    const uint32_t flags = options.flags;
    int32_t wanted[3];
    int32_t n = 0;
    // Flag bits 0, 1 and 2 ask for X, Y and Z. The slots are gathered in ascending order, which
    // the layouts below rely on: bits 0 and 2 give wanted = {0, 2} and n = 2.
    for (int32_t slot = 0; slot < 3; ++slot) {
        if (flags & (1u << slot)) wanted[n++] = slot;
    }
    // Asking for no array is a valid import of labels alone, not an error.
    if (n == 0) return nullptr;
    // Each wanted array is one whole row or column, and the position steps to the next one after
    // each read. A failure stops at once, with the earlier arrays already filled.
    if (flags & kSheetVectorsInTurn) {
        const bool across = (flags & kSheetAcrossRows) != 0;
        for (int32_t k = 0; k < n; ++k) {
            Arry* target = Target(options, wanted[k]);
            if (!target || !reader.ReadVector(*target, across ? 0 : 1, 0)) return kNoSuitableData;
            if (across) {
                ++reader.row;
            } else {
                ++reader.column;
            }
        }
        return nullptr;
    }
    // X stands in the first row and Y in the first column, both starting one cell past the shared
    // corner. They are read before the position moves, since both offsets count from the corner;
    // an area of 4 columns and 3 rows leaves 3 by 2 cells for Z.
    if (n == 3) {
        Arry* x = Target(options, 0);
        Arry* y = Target(options, 1);
        Arry* z = Target(options, 2);
        if (!x || !y || !z) return kNoSuitableData;
        reader.ReadVector(*x, 0, 1);
        reader.ReadVector(*y, 1, 1);
        ++reader.row;
        ++reader.column;
        return reader.ReadBlock(*z);
    }
    if (n == 2) {
        Arry* first = Target(options, wanted[0]);
        Arry* other = Target(options, wanted[1]);
        if (!first || !other) return kNoSuitableData;
        // The lower slot is the vector and the other takes the remaining block. X lies across the
        // top with the block below it; otherwise the pair is Y and Z, with Y down the left side
        // and the block to its right.
        if (wanted[0] == 0) {
            if (!reader.ReadVector(*first, 0, 0)) return kNoSuitableData;
            ++reader.row;
        } else {
            if (!reader.ReadVector(*first, 1, 0)) return kNoSuitableData;
            ++reader.column;
        }
        return reader.ReadBlock(*other);
    }
    Arry* only = Target(options, wanted[0]);
    if (!only) return kNoSuitableData;
    return reader.ReadBlock(*only);
}

} // namespace

namespace {

// Gives 0, 1, ... n - 1, so n = 4 ends at 3. For n = 0 the array stays empty, as an end of -1
// would describe no valid ramp.
void Ramp(Arry& out, int32_t n) {
    out.Construct1D(kArryDouble, n);
    if (n > 0) out.Ramp(0, n - 1);
}

// A cell that cannot be fetched counts as empty, but a text of blanks does not: one space in the
// corner makes TakeMarkedRange look for labels instead of axes.
bool EmptyCell(const CellValue* cell) {
    return !cell || cell->kind == CellKind::Empty || cell->kind == CellKind::Null ||
           (cell->kind == CellKind::Text && cell->text.empty());
}

// The labels at the top-left of a marked block: the corner and then the cells
// across the first row, else down the first column, while they are labels; the
// data then start below (or right of) them.
void CollectBlockLabels(SheetArrayReader& reader, SheetImport& record) {
    // A number in the corner means the block has no labels. Setting the text state to -1 also
    // keeps later ranges of the same record from being searched for them.
    const CellValue* corner = reader.CellAt(reader.row, reader.column);
    if (corner && !corner->IsTextOrEmpty()) {
        record.textState = -1;
        return;
    }
    record.AppendHeaderCell(corner ? *corner : CellValue{});
    const CellValue* right = reader.CellAt(reader.row, reader.column + 1);
    if (reader.column + 1 < reader.columnEnd && right && right->IsTextOrEmpty()) {
        record.labelOrientation = 0;
        for (int32_t c = reader.column + 1; c < reader.columnEnd; ++c) {
            const CellValue* cell = reader.CellAt(reader.row, c);
            // A result other than 1 ends the labels, normally at the first number. In text state
            // -2 numbers are accepted as labels too, and the run goes on across them.
            if (!cell || record.AppendHeaderCell(*cell) != 1) break;
        }
        // The whole first row is given up as header, even when the labels stopped before its end.
        ++reader.row;
        return;
    }
    const CellValue* below = reader.CellAt(reader.row + 1, reader.column);
    if (reader.row + 1 < reader.rowEnd && below && below->IsTextOrEmpty()) {
        record.labelOrientation = 1;
        for (int32_t r = reader.row + 1; r < reader.rowEnd; ++r) {
            const CellValue* cell = reader.CellAt(r, reader.column);
            if (!cell || record.AppendHeaderCell(*cell) != 1) break;
        }
        ++reader.column;
    }
}

} // namespace

// A false result does not by itself mean failure: a single row or column returns false with
// `error` cleared, because further ranges may follow. Callers must look at `error` to tell the two
// apart.
bool TakeMarkedRange(const CellValue& value, SheetImport& record, d2DSet& set, int32_t mode,
                     MarkedRangeState& state, std::string* error) {
    SheetArrayReader reader(value);
    int32_t& step = state.step;
    int32_t& mask = state.mask;
    const int32_t columns = reader.columnEnd - reader.column;
    const int32_t rows = reader.rowEnd - reader.row;
    if (rows == 1 || columns == 1) {
        // The step chooses the slot and moves on only after a successful read, so a rejected range
        // can be marked again for the same slot. Reading an axis also clears its bit in the mask,
        // so it is not generated later.
        Arry& target = step == 0 ? set.X : step == 1 ? set.Y : set.Z;
        set.noZ = step < 2 ? 1 : 0;
        if (reader.ReadVector(target, rows == 1 ? 0 : 1, 0)) {
            error->clear();
            mask &= ~(1 << step);
            ++step;
        } else {
            *error = kOneDimensionExpected;
        }
        return false;
    }
    // A pair counts only as the first range, and not in mode 1, where the block goes into Z whole.
    // A 2 by 2 range is taken as two columns.
    if ((columns == 2 || rows == 2) && step == 0 && mode != 1) {
        const int32_t direction = columns == 2 ? 1 : 0;
        // Returning here leaves `error` as the caller preset it. ImportSheetRanges stores a "no
        // data" text before the call, and that text leads to its retry question.
        if (!reader.ReadVector(set.X, direction, 0)) return false;
        if (direction == 1) {
            ++reader.column;
        } else {
            ++reader.row;
        }
        if (!reader.ReadVector(set.Y, direction, 0)) return false;
        error->clear();
        set.noZ = 1;
        return true;
    }
    set.noZ = 0;
    bool withAxes = false;
    // As the first range a block has no axes yet, so both bits are set (mask 3); after an X vector
    // only Y is missing (bit value 2). At step 2 both have been read and the mask stays. Mode 1
    // generates no axes, as its caller takes only the array.
    if (mode != 1) {
        if (step == 1) mask |= 2;
        if (step == 0) {
            mask = 3;
            withAxes = EmptyCell(reader.CellAt(reader.row, reader.column));
        }
    }
    if (withAxes) {
        record.textState = -1;
        // X starts one cell past the empty corner. Moving down first lets Y start level with the
        // first data row, and moving right then leaves the position on Z: a range of 4 columns and
        // 3 rows gives 3 X values, 2 Y values and a 3 by 2 block.
        if (reader.ReadVector(set.X, 0, 1)) {
            mask &= ~1;
            ++reader.row;
            if (reader.ReadVector(set.Y, 1, 0)) {
                ++reader.column;
                mask &= ~3;
            }
        }
    } else if (record.textState != -1) {
        CollectBlockLabels(reader, record);
    }
    // Generated axes run over the data area, so that they fit Z.
    if (mask & 1) Ramp(set.X, reader.columnEnd - reader.column);
    // A first block of 5 columns and 4 rows with labels across its top gets X from 0 to 4 and Y
    // from 0 to 2, because CollectBlockLabels has already moved the position down a row.
    if (mask & 2) Ramp(set.Y, reader.rowEnd - reader.row);
    if (const char* failure = reader.ReadBlock(set.Z)) {
        *error = failure;
        return false;
    }
    error->clear();
    return true;
}

namespace {

// Restores the program's window however the import ends.
class MinimisedProgram {
public:
    // Without questions there is no window to act on, so both ends of the scope test the pointer.
    explicit MinimisedProgram(CellQuestions* questions) : questions_(questions) {
        if (questions_) questions_->MinimiseProgram(true);
    }
    ~MinimisedProgram() {
        if (questions_) questions_->MinimiseProgram(false);
    }
    MinimisedProgram(const MinimisedProgram&) = delete;
    MinimisedProgram& operator=(const MinimisedProgram&) = delete;

private:
    CellQuestions* questions_;
};

} // namespace

std::string MarkedRangePrompt(int32_t mode) {
    if (mode == 1)
        return "Bitte den gewünschten Datenbereich in einem Arbeitsblatt markieren, dann "
               "bestätigen.";
    std::string prompt = "Bitte den ersten/nächsten gewünschten Datenbereich in einem "
                         "Arbeitsblatt markieren, dann bestätigen.\n\n";
    if (mode == 512) {
        return prompt + "Erlaubte Bereichsformen sind 2 einzelne Zeilen oder Spalten und ein "
                        "2D-Bereich\noder ein 2D-Bereich unter einer X-Zeile und rechts einer "
                        "Y-Spalte.";
    }
    // Mode 256 ends after this sentence; the remaining modes, such as 0 and 768, go on to offer
    // two-dimensional ranges as well.
    prompt += "Erlaubte Bereichsformen sind einzelne Zeilen oder Spalten oder Paare davon";
    if (mode == 256) return prompt + ".";
    return prompt + " und 2D-Bereiche\nmit oder ohne X-Zeile und Y-Spalte sowie sinnvolle "
                    "Kombinationen (X vor Y und 1D- vor 2D-Bereichen).";
}

int32_t ImportSheetRanges(CellQuestions* questions, const char* fileName, SheetImport& record,
                          int32_t mode, std::string* error) {
    error->clear();
    CellConversionState& conversion = CellConversion();
    conversion.invalidValueMode = 0;
    // The negated absolute value keeps the size of the setting and forces its sign, so repeated
    // imports do not flip it: 2 and -2 both become -2.
    conversion.dateImportMode = -std::abs(conversion.dateImportMode);
    QuestionScope scope(questions);
    const std::string prompt = MarkedRangePrompt(mode);
    d2DSet own;
    // If the record has no data set, the ranges go into a local one that is dropped on return;
    // labels and the mask are then the only results.
    d2DSet& set = record.dataSet ? *record.dataSet : own;

    SpreadSheetLink link;
    SpreadSheetApp* app = nullptr;
    try {
        if (!link.Start(fileName, 0, kSheetStartVisible | kSheetStartReadOnly)) {
            *error = link.message;
            return -1;
        }
        app = link.Active();
    } catch (const std::exception& e) {
        *error = Bounded(std::string(kCannotActivateImport) + "\n\r(" + e.what() + ")", 399);
        return -1;
    }
    // Created only after the office has started, so the early returns above leave the window
    // alone, while every later exit restores it.
    MinimisedProgram minimised(questions);
    MarkedRangeState state;
    bool cancelled = false;
    for (;;) {
        // The person marks in the office's window: it comes to the front, above
        // the program's windows, before each question (the box stays above it).
        try {
            app->BringToFront();
        } catch (const std::exception&) {
        }
        // Without questions nobody can confirm a range, so this counts as a cancel: -1 with an
        // empty error.
        if (!questions || !questions->ConfirmMarkedRange(prompt)) {
            cancelled = true;
            break;
        }
        *error = kMarkedNoData;
        bool complete = false;
        try {
            // What cannot be selected or read leaves no value, which the reader
            // refuses below.
            CellValue value;
            try {
                app->SelectRange(2);
                app->ReadRange(&value, 100000);
            } catch (const std::exception&) {
            }
            // An exception ends the loop and its text becomes the result, whereas an error that is
            // only set leads to the retry question below.
            complete = TakeMarkedRange(value, record, set, mode, state, error);
        } catch (const std::exception& e) {
            *error = Bounded(e.what(), 399);
            break;
        } catch (const AnyError& e) {
            *error = Bounded(e.What(), 399);
            break;
        }
        // The sheet name is optional: if it cannot be had, the range just read still counts and
        // the record keeps its earlier name.
        try {
            app->SelectSheet(-1);
            record.sheetName = app->GetSheetName();
        } catch (const std::exception&) {
        }
        if (!error->empty()) {
            // Declining the retry is a cancel, so the message just shown is not reported again.
            // Accepting it returns to the prompt with the step unchanged.
            if (!questions->RetryMarkedRange(*error)) {
                cancelled = true;
                break;
            }
            error->clear();
            continue;
        }
        // A pair or a block completes the data set, mode 1 ends after one range of any shape, and
        // step 3 means that X, Y and Z have all come as vectors.
        if (complete || mode == 1 || state.step >= 3) break;
        // Zero finishes with the ranges read so far, a negative answer discards the import as
        // cancelled, and a positive one asks for the next range.
        const int32_t more = questions->AskMoreRanges();
        if (more < 0) cancelled = true;
        if (more <= 0) break;
    }
    app->Close();
    // A cancel was the person's own: there is nothing left to report.
    if (cancelled) {
        error->clear();
        return -1;
    }
    // The mask is never negative, so it cannot be confused with -1. A row for X followed by a
    // block returns 2 (Y generated); a lone block without axes returns 3.
    return error->empty() ? state.mask : -1;
}

int32_t ImportSpreadsheetFile(CellQuestions* questions, const char* fileName, SheetImport& record,
                              std::string* error, const SheetRangeOptions& options) {
    error->clear();
    // Only when both the name and the number are missing does the person choose the range by hand.
    if (!(options.sheetName && *options.sheetName) && options.sheetNumber == 0) {
        if (options.dataSet) {
            record.dataSet = options.dataSet;
            return ImportSheetRanges(questions, fileName, record, 0, error);
        }
        // One range into the array: a row or column arrives as X, a block as Z.
        d2DSet read;
        record.dataSet = &read;
        const int32_t result = ImportSheetRanges(questions, fileName, record, 1, error);
        // `read` ends with this block, so the record must not keep its address. The target array
        // changes only on success, and noZ tells whether a vector (X) or a block (Z) arrived.
        record.dataSet = nullptr;
        if (result >= 0 && options.array) *options.array = std::move(read.noZ ? read.X : read.Z);
        return result;
    }
    CellConversionState& conversion = CellConversion();
    // Without the ask flags the modes are fixed at 1 for both settings; with them the
    // invalid-value mode is 0 and the date mode keeps its size with a negative sign.
    conversion.invalidValueMode = (options.flags & kSheetAskInvalid) ? 0 : 1;
    conversion.dateImportMode =
        (options.flags & kSheetAskDates) ? -std::abs(conversion.dateImportMode) : 1;
    QuestionScope scope(questions);

    SpreadSheetLink link;
    SpreadSheetApp* app = nullptr;
    try {
        if (!link.Start(fileName, 0, kSheetStartReadOnly)) {
            *error = link.message;
            return -1;
        }
        app = link.Active();
        app->SelectSheetByOptions(options);
        if (record.textState != -1) {
            try {
                record.sheetName = app->GetSheetName();
            } catch (const std::exception&) {
            }
        }
        app->SelectRangeByOptions(options);
    } catch (const std::exception& e) {
        *error = Bounded(std::string(kCannotActivateImport) + "\n\r(" + e.what() + ")", 399);
        // The office stays running and shows nothing: a document left open there
        // could never be closed by the user.
        if (app) app->Close();
        return -1;
    }
    const char* stepText = kNoSuitableData;
    try {
        CellValue value;
        app->ReadRange(&value, 1000000);
        SheetArrayReader reader(value);
        if (record.textState != -1) CollectLabels(reader, record, options.flags);
        if (const char* failure = ReadData(reader, options)) *error = failure;
    } catch (const std::exception& e) {
        *error = Bounded(Bounded(stepText, 350) + "\n\r(" + e.what() + ")", 399);
    } catch (const AnyError& e) {
        *error = Bounded(Bounded(stepText, 350) + "\n\r(" + e.What() + ")", 399);
    }
    // Reached after success and after the caught failures alike, so the document does not stay
    // open in the office.
    app->Close();
    return error->empty() ? 0 : -1;
}

int32_t SheetFormatForFile(const char* fileName) {
    // The lists carry no count, so the closing nullptr marks their end and must stay last.
    static const char* const text[] = {"txt", "asc", nullptr};
    static const char* const html[] = {"html", "htm", nullptr};
    if (HasExtension(fileName, "csv")) return kSheetFormatCsv;
    if (HasExtensionIn(fileName, text)) return kSheetFormatText;
    if (HasExtension(fileName, "xlsx")) return kSheetFormatXlsx;
    if (HasExtension(fileName, "ods")) return kSheetFormatOds;
    if (HasExtensionIn(fileName, html)) return kSheetFormatHtml;
    return kSheetFormatExcel;
}

namespace {

// Writes one data set below the record's texts on the selected sheet.
void WriteDataSet(OpenOfficeCalc& calc, const d2DSet& set, int32_t n) {
    const int32_t kind = ClassifyXYZ(&set.X, &set.Y, set.noZ ? nullptr : &set.Z);
    // The texts fill rows 0 to n - 1. With n = 2, X runs across row 2 from column 1, Y down column
    // 0 from row 3, and Z starts at column 1 of row 3. The corner in column 0 stays empty, which
    // is how TakeMarkedRange recognises a block with axes.
    if (kind & kXyzGrid) {
        calc.WriteVector(set.X, 1, n, false);
        calc.WriteVector(set.Y, 0, n + 1, true);
        calc.WriteMatrix(set.Z, 1, n + 1);
        return;
    }
    // `h` is the next free column: a vector takes one and a matrix as many as WriteMatrix reports,
    // so the arrays stand side by side from row n.
    int32_t h = 0;
    const Arry* arrays[3] = {&set.X, &set.Y, set.noZ ? nullptr : &set.Z};
    for (const Arry* a : arrays) {
        if (!a) continue;
        if (a->NumDims() == 1) {
            calc.WriteVector(*a, h, n, true);
            ++h;
        } else if (a->NumDims() == 2) {
            h += calc.WriteMatrix(*a, h, n);
        }
    }
}

// The export's save over an existing file goes to a temporary file in the same
// folder first, so that a failed save leaves the old file as it was.
std::string TemporaryNameBeside(const std::string& fileName) {
    const size_t slash = fileName.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    // Staying in the target's folder keeps both names on one file system, and the process number
    // keeps two running programs apart. The extension stays last; for a name without a dot,
    // substr(0, npos) yields the whole name and the extension is empty.
    return folder + ".velquo-" + std::to_string(::getpid()) + "-" + name.substr(0, dot) + extension;
}

} // namespace

bool ExportToSpreadsheet(const char* fileName, bool append, SheetImport* records, int32_t count,
                         std::string* error) {
    error->clear();
    const int32_t format = SheetFormatForFile(fileName);
    // Checked before the office is started, so a request that such a format cannot hold costs
    // nothing.
    if ((format == kSheetFormatCsv || format == kSheetFormatText) && (count > 1 || append)) {
        *error = kOneSheetPerTextFile;
        return false;
    }
    SpreadSheetLink link;
    try {
        if (!link.Start(append ? fileName : nullptr, format, 0)) {
            *error = link.message;
            return false;
        }
    } catch (const std::exception& e) {
        *error = Bounded(e.what(), 199);
        return false;
    }
    SpreadSheetApp* app = link.Active();
    try {
        const int32_t existing = app->OpenSheets();
        if (!append) {
            // A new document may bring sheets of its own. Those from index `count` on are surplus,
            // and if they cannot be removed the export goes on with them in place.
            try {
                app->RemoveSheetsFrom(count);
            } catch (const std::exception&) {
            }
        }
        int32_t i = append ? existing : 0;
        OpenOfficeCalc& calc = link.Calc();
        for (int32_t k = 0; k < count; ++k) {
            SheetImport& record = records[k];
            const int32_t n = record.Count();
            // Sheets the document already has are reused before new ones are inserted. With one
            // sheet present and three records, sheet 0 is filled and renamed, and sheets 1 and 2
            // are added.
            const bool isNew = i >= app->GetSheetCount();
            if (isNew) calc.InsertSheet(i, n > 0 ? record.Text(0).c_str() : "");
            app->SelectSheet(i);
            if (n >= 2) {
                for (int32_t j = 0; j < n; ++j)
                    calc.WriteCellText(0, j, record.Text(j).c_str());
            }
            if (!isNew && n > 0) {
                // The office may refuse a name; the data matter more, so the sheet then keeps the
                // name it had.
                try {
                    calc.SetSheetName(record.Text(0).c_str());
                } catch (const std::exception&) {
                }
            }
            if (record.dataSet) WriteDataSet(calc, *record.dataSet, n);
            ++i;
        }
        if (append) {
            app->Save();
        } else {
            const std::string temporary = TemporaryNameBeside(fileName);
            app->SaveAs(temporary.c_str(), format);
            // Reached only when SaveAs did not throw, so until here the old file is untouched. If
            // the rename fails, the temporary file is removed and the export reports the failure.
            if (win::RenameFile(temporary, fileName) != 0) {
                win::RemoveFile(temporary);
                *error = kCannotReplaceTarget;
            }
        }
    } catch (const std::exception& e) {
        *error = Bounded(e.what(), 199);
    } catch (const AnyError& e) {
        *error = Bounded(e.What(), 199);
    }
    app->Close();
    return error->empty();
}
