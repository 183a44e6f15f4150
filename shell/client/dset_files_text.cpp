// The client's text files of data sets: the text import in its layouts (rows,
// columns, matrices, triples, free series) and the text export.
#include "shell/client/dset_files.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"
#include "core/strings/str_printf.h"
#include "datafiles/ascii_file.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/dialogs/text_import.h"
#include "datafiles/dialogs/text_import_dialog.h"
#include "datafiles/file_errors.h"
#include "datafiles/text_format.h"
#include "shell/client/dset_files_p.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/message_boxes.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace win;

namespace {

// The kind of a set for the text export (1 single array, 2 curve, 3 grid or point
// list, 0 unsuitable) and its main array.
int32_t ExportKind(const d2DSet& set, const Arry** main) {
    const Arry* z = set.noZ ? nullptr : &set.Z;
    const int32_t kind = SetKindFromFlags(ClassifyXYZ(&set.X, &set.Y, z));
    *main = nullptr;
    if (kind == 2 || kind == 3) {
        *main = &set.X;
    } else {
        const Arry* present[3] = {&set.X, &set.Y, z};
        int count = 0;
        for (const Arry* a : present)
            if (a && a->NumDims() > 0) {
                ++count;
                *main = a;
            }
        if (count != 1) {
            *main = nullptr;
            return 0;
        }
        return 1;
    }
    return kind;
}

bool SuitableForText(const d2DSet& set) {
    const Arry* main = nullptr;
    const int32_t kind = ExportKind(set, &main);
    return kind != 0 && main && main->NumDims() <= 2;
}

void Ramp(Arry& out, int32_t n) {
    out.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        out.At1D<double>(i) = i;
}

// The header fields of a text file's header line, split at the separator (a
// run of blanks separates once).
std::vector<std::string> SplitHeader(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == separator) {
            if (separator != ' ' || !field.empty()) fields.push_back(field);
            field.clear();
        } else if (c != '\r' && c != '\n') {
            field += c;
        }
    }
    fields.push_back(field);
    while (!fields.empty() && fields.back().find_first_not_of(" \t") == std::string::npos)
        fields.pop_back();
    for (std::string& f : fields) {
        const size_t a = f.find_first_not_of(" \t\"");
        const size_t b = f.find_last_not_of(" \t\"");
        f = a == std::string::npos ? std::string() : f.substr(a, b - a + 1);
    }
    return fields;
}

} // namespace

namespace {

// The warnings of a text import (lines that could not be read whole, columns
// missing), shown to the user once the data are in their set.
class ImportNotices : public TextImportNotices {
public:
    void Warn(const char* text) override {
        if (!texts_.empty()) texts_ += "\n";
        texts_ += text;
    }
    void Show(win::Window* window, bool silent) const {
        if (!silent && !texts_.empty()) WarningBox(window, texts_.c_str());
    }

private:
    std::string texts_;
};

// The name of an ordinate by the header's fields (counted from 1): the
// ordinate's field, " vs. " and the abscissa's; empty when either is missing.
std::string HeaderName(const std::vector<std::string>& header, int32_t xField, int32_t yField) {
    const auto fields = int32_t(header.size());
    if (xField < 1 || yField < 1 || xField > fields || yField > fields) return {};
    return header[size_t(yField - 1)] + " vs. " + header[size_t(xField - 1)];
}

// The format of one text import: the caller's, or the one remembered from the
// last import, adjusted to the file; the person confirms it in the import
// dialog unless the format is silent or a series of files took it for all.
// False when the person cancelled.
bool ChooseTextFormat(Velquo& client, ImportTarget& target, TextFormat* given, TextFormat& format) {
    TextFormat& remembered = TextFormat::Default();
    format = given ? *given : remembered;
    // The menu's import lets the person choose how many series to read; only a
    // caller's own format may fix the count.
    if (!given && format.ordinateSets < 0) format.ordinateSets = -format.ordinateSets;
    const char* fileName = target.fileName.Text();
    format.DetectFromMemory(ReadTextHead(fileName).c_str());
    // "Ok für alle" belongs to one series of files; a remembered format must not
    // offer it to a later single file.
    format.flags &= ~uint32_t(kTextOfferOkForAll | kTextOkForAll);
    if ((target.flags & 3) == 3) {
        format.flags |= kTextOfferOkForAll | kTextOkForAll;
    } else {
        if (target.flags & 1) format.flags |= kTextOfferOkForAll;
        if (!(format.flags & kTextSilent) && !RunTextInDialog(&client, &format, fileName))
            return false;
        if (format.flags & kTextOkForAll) target.flags |= 2;
    }
    if (given) *given = format;
    if (!(format.flags & kTextSilent)) remembered = format;
    return true;
}

// The header line of a text file: the last comment line, unless it starts with
// a number, and its fields split at its separator.
struct TextHeader {
    std::string line;
    std::vector<std::string> fields;
};

// The separator of a header line: a tab, a semicolon or (unless it is the
// decimal character) a comma, the first of them the line holds; a blank only
// when it holds none. Names with units ("Spannung [V]") keep their blanks.
char HeaderSeparator(const std::string& line, char decimal) {
    // Without a digit the line holds no decimal comma ("Nr,Wert" as the office
    // writes a header).
    const bool digits = line.find_first_of("0123456789") != std::string::npos;
    for (char separator : {'\t', ';', ','})
        if ((separator != ',' || decimal != ',' || !digits) &&
            line.find(separator) != std::string::npos)
            return separator;
    return ' ';
}

TextHeader ReadTextHeader(AsciiFile& head, int32_t comments, char decimal) {
    TextHeader header;
    if (comments <= 0) return header;
    head.SkipLines(comments - 1);
    NewStr line;
    head.ReadLine(line);
    header.line = line.Text() ? line.Text() : "";
    const size_t first = header.line.find_first_not_of(" \t");
    const bool numeric = first != std::string::npos &&
                         (std::isdigit(static_cast<unsigned char>(header.line[first])) ||
                          header.line[first] == '-' || header.line[first] == '.');
    if (numeric) {
        header.line.clear();
        return header;
    }
    header.fields = SplitHeader(header.line, HeaderSeparator(header.line, decimal));
    return header;
}

// The reading of one text file in its layout, from the first data line on, and
// the storing and naming of the sets it yields. Each layout answers the error
// text, "" when a set could not be stored or the person cancelled, or null.
class TextImportRun {
public:
    TextImportRun(DsetFiles& files, Velquo& client, ImportTarget& target, const TextFormat& format,
                  AsciiFile& file, std::unique_ptr<TextReadProgress>& progress,
                  const TextHeader& header, int32_t comments)
        : files_(files), client_(client), target_(target), format_(format), file_(file),
          progress_(progress), header_(header), comments_(comments),
          k_(std::max(std::abs(format.ordinateSets), 1)), ask_(!(format.flags & kTextSilent)),
          series_(files, client, target) {}

    const char* Read() {
        switch (format_.layout) {
        case kTextRows:
            return Rows();
        case kTextColumns:
            return Columns();
        case kTextMatrixXY:
        case kTextMatrix:
            return Matrix(format_.layout == kTextMatrixXY);
        case kTextRowTriples:
        case kTextColTriples:
            return Triples(format_.layout == kTextRowTriples);
        case kTextFreeSeries:
            return FreeSeries();
        default:
            progress_.reset();
            return "Kann Datenformat nicht bearbeiten!";
        }
    }

private:
    bool Question(const char* text) const {
        return ask_ &&
               TitledMessageBox(&client_, text,
                                "Textdatei importieren:", MB_YESNO | MB_ICONQUESTION) == IDYES;
    }

    // The reading is over: the progress window goes, the warnings are shown.
    void ReadDone() {
        progress_.reset();
        notices_.Show(&client_, !ask_);
    }

    // Stores an ordinate of rows or columns in the series and names its set: by
    // the header's fields when there is a header, and with the abscissa's and the
    // ordinate's line or column (`field`) by one of the two formats. False when
    // the set could not be stored.
    bool StoreOrdinate(const Arry* x, Arry& y, const char* withoutHeader, const char* withHeader,
                       int32_t field) {
        if (!series_.Store(x, &y, nullptr, false, format_.options)) return false;
        const std::string extra =
            StrPrintf(header_.fields.empty() ? withoutHeader : withHeader, format_.xIndex, field);
        files_.NameImportedDataSet(target_,
                                   HeaderName(header_.fields, format_.xIndex, field).c_str(),
                                   extra.c_str(), true);
        return true;
    }

    // X line, then k ordinate lines from the Y line on, the X line skipped.
    const char* Rows() {
        std::vector<int32_t> lines{format_.xIndex - 1};
        for (int32_t line = format_.yIndex; int32_t(lines.size()) <= k_; ++line)
            if (line != format_.xIndex) lines.push_back(line - 1);
        std::vector<Arry> arrays(lines.size());
        const char* error = TextFormat::ReadRowSet(file_, lines.data(), arrays.data(),
                                                   int32_t(lines.size()), &notices_);
        ReadDone();
        // Lines missing at the end still leave the sets read before them.
        for (int32_t m = 0; m < k_ && target_.index >= -1; ++m) {
            Arry& y = arrays[size_t(m) + 1];
            if (y.NumDims() == 0) break;
            const int32_t line = lines[size_t(m) + 1] + 1;
            if (!StoreOrdinate(&arrays[0], y, "X, Y = Datenzeile %d, %d", "Zeile %d, %d", line))
                return "";
        }
        return error;
    }

    const char* Columns() {
        std::vector<Arry> arrays(size_t(k_) + 1);
        const char* error =
            TextFormat::ReadColumnTable(file_, format_.xIndex, format_.yIndex, k_, arrays.data(),
                                        &notices_, progress_->Info(), comments_ + 1);
        progress_.reset();
        if (error) return error;
        notices_.Show(&client_, !ask_);
        int32_t column = format_.yIndex;
        for (int32_t m = 0; m < k_ && target_.index >= -1; ++m, ++column) {
            if (column == format_.xIndex) ++column;
            Arry& y = arrays[size_t(m) + 1];
            if (y.NumDims() == 0) break;
            const Arry* x = arrays[0].NumDims() ? &arrays[0] : nullptr;
            if (!StoreOrdinate(x, y, "X, Y = Spalte %d, %d", "Spalte %d, %d", column)) return "";
        }
        return nullptr;
    }

    const char* Matrix(bool withXY) {
        d2DSet read;
        const char* error = TextFormat::ReadMatrix(file_, format_.xIndex, read, withXY, &notices_);
        progress_.reset();
        if (error) return error;
        notices_.Show(&client_, !ask_);
        if (!withXY) {
            const int32_t index = SelectTargetDataSet(files_, target_.index, &target_.options);
            target_.index = index;
            if (index < 0) return nullptr;
        }
        if (!AssignImportedDataSet(files_, target_, withXY ? &read.X : nullptr,
                                   withXY ? &read.Y : nullptr, &read.Z, 0, true, true,
                                   &target_.options))
            return "";
        if (!withXY && Question("3D-Datensatz konstruieren?")) {
            if (VelquoData* set = client_.At(target_.index)) {
                Ramp(set->X, set->Z.DimSize(0));
                Ramp(set->Y, set->Z.DimSize(1));
                files_.MarkDataSet(target_.index, false);
            }
        }
        files_.NameImportedDataSet(target_, header_.line.c_str(), "3D Textimport", true);
        return nullptr;
    }

    const char* Triples(bool rows) {
        std::vector<Arry> arrays(size_t(k_) + 2);
        const char* error = nullptr;
        if (rows) {
            std::vector<int32_t> lines = {format_.xIndex - 1, format_.yIndex - 1};
            for (int32_t m = 0; m < k_; ++m)
                lines.push_back(format_.zIndex - 1 + m);
            error = TextFormat::ReadRowSet(file_, lines.data(), arrays.data(),
                                           int32_t(lines.size()), &notices_);
        } else {
            error =
                TextFormat::ReadColumnTriples(file_, format_.xIndex, format_.yIndex, format_.zIndex,
                                              k_, arrays.data(), &notices_, comments_ + 1);
        }
        progress_.reset();
        if (error) return error;
        notices_.Show(&client_, !ask_);
        // Scattered points stay a point list unless the user wants a grid.
        const bool grid = Question(kGridQuestion);
        std::string gridError;
        const char* result = nullptr;
        for (int32_t m = 0; m < k_ && target_.index >= -1; ++m) {
            Arry& z = arrays[size_t(m) + 2];
            if (z.NumDims() == 0) break;
            d2DSet points;
            points.X.Copy(arrays[0], 0);
            points.Y.Copy(arrays[1], 0);
            points.Z = std::move(z);
            points.noZ = 0;
            // A list that forms no grid is kept as the point list it is. With
            // grids every set has X and Y of its own.
            if (grid)
                if (const char* e = points.ListToGrid(); e && gridError.empty()) gridError = e;
            if (!series_.Store(&points.X, &points.Y, &points.Z, true,
                               grid ? uint8_t(kTextOwnAbscissa) : format_.options)) {
                result = "";
                break;
            }
            const std::string extra =
                StrPrintf(rows ? "X, Y, Z = Datenzeile %d, %d, %d" : "X, Y, Z = Spalte %d, %d, %d",
                          format_.xIndex, format_.yIndex, format_.zIndex + m);
            files_.NameImportedDataSet(target_, header_.line.c_str(), extra.c_str(), true);
        }
        // A grid that could not be formed is reported even when a set was not
        // stored.
        if (gridError.empty()) return result;
        static std::string kept;
        kept = gridError;
        return kept.c_str();
    }

    const char* FreeSeries() {
        d2DSet read;
        const char* error = TextFormat::ReadFreeSeries(file_, format_.xIndex, read);
        progress_.reset();
        if (error) return error;
        if (Question("2D-Datensatz konstruieren?")) Ramp(read.X, read.Y.Length());
        if (!AssignImportedDataSet(files_, target_, read.X.NumDims() ? &read.X : nullptr, &read.Y,
                                   nullptr, 0, true, true, &target_.options))
            return "";
        const std::string extra = StrPrintf("Y = Daten ab Zeile %d...", format_.xIndex);
        files_.NameImportedDataSet(target_, header_.line.c_str(), extra.c_str(), true);
        return nullptr;
    }

    DsetFiles& files_;
    Velquo& client_;
    ImportTarget& target_;
    const TextFormat& format_;
    AsciiFile& file_;
    std::unique_ptr<TextReadProgress>& progress_;
    const TextHeader& header_;
    const int32_t comments_;
    const int32_t k_;
    const bool ask_;
    ImportNotices notices_;
    // Stores one set of a series: the first keeps its abscissa (and Y of
    // triples), the later ones share the first one's unless each gets its own.
    TextSeries series_;
};

} // namespace

const char* DsetFiles::ImportTextData(int32_t handle, ImportTarget& target, TextFormat* given) {
    TextFormat format;
    if (!ChooseTextFormat(client_, target, given, format)) {
        target.index = -2;
        return "";
    }
    const int32_t comments = format.commentLines & ~int32_t(kTextCommentMinimum);
    AsciiFile head;
    if (const char* error = head.OpenHandle(handle)) return error;
    const auto decimal =
        static_cast<char>(std::abs(static_cast<signed char>(format.decimalChar[0])));
    const TextHeader header = ReadTextHeader(head, comments, decimal);
    head.Detach();
    AsciiFile file;
    if (const char* error = file.OpenHandle(handle)) return error;
    AddRecentFile(target.fileName.Text());

    // A large file is read under a progress window whose "Abbrechen" ends the
    // import with nothing taken.
    auto progress = std::make_unique<TextReadProgress>(&client_, file.Length());
    file.SetDecimalChar(decimal);
    file.SetMissingValue(format.missingText, format.replacement);
    file.SkipHeaderLines(comments);
    const char* error = nullptr;
    try {
        error =
            TextImportRun(*this, client_, target, format, file, progress, header, comments).Read();
    } catch (const AnyError& e) {
        progress.reset();
        error = ExceptionErrorText(e);
    }
    file.Detach();
    if (TextReadProgress::IsCancel(error)) {
        target.index = -2;
        return "";
    }
    return error;
}

const char* DsetFiles::WriteTextNumbers(AsciiFile& file, int32_t n, int32_t layout,
                                        const TextExportFormat& format) {
    VelquoData* set = client_.At(n);
    const Arry* main = nullptr;
    const int32_t kind = set ? ExportKind(*set, &main) : 0;
    if (!set || kind == 0 || !main || main->NumDims() > 2)
        return "Datensatz für Export nicht geeignet initialisiert!";
    const Arry* z = set->HasZ() ? &set->Z : nullptr;
    const int32_t bits = ClassifyXYZ(&set->X, &set->Y, z);
    const bool list = (bits & kXyzPointList) != 0;
    const bool grid = (bits & kXyzGrid) != 0;
    const auto line = [&](std::initializer_list<double> values) -> const char* {
        for (double v : values)
            if (const char* e = file.WriteDoubles(&v, 1)) return e;
        return file.EndLine();
    };
    if (((layout == kExportColumns || layout == kExportRows) && list) ||
        (layout == kExportCoordinates && (list || grid))) {
        if (list) {
            for (int32_t i = 0; i < set->Z.Length(); ++i)
                if (const char* e = line({set->X.Value1D(i), set->Y.Value1D(i), set->Z.Value1D(i)}))
                    return e;
        } else {
            for (int32_t j = 0; j < set->Z.DimSize(1); ++j)
                for (int32_t i = 0; i < set->Z.DimSize(0); ++i)
                    if (const char* e = line(
                            {set->X.Value1D(i), set->Y.Value1D(j), set->Z.Array2DElement(i, j)}))
                        return e;
        }
        return nullptr;
    }
    const auto prefix = [&]() { return format.prefix ? file.WriteText(format.prefix) : nullptr; };
    const auto suffix = [&]() { return format.suffix ? file.WriteText(format.suffix) : nullptr; };
    if (kind == 3 || (kind == 1 && main->NumDims() == 2)) {
        if (layout != kExportMatrix && layout != kExportMatrixXY)
            return "Daten nicht geeignet zum Schreiben in Zeilen- oder Spaltenanordnung!";
        const Arry& m = kind == 3 ? set->Z : *main;
        const bool withXY = layout == kExportMatrixXY && kind == 3;
        if (withXY) {
            if (const char* e = file.WriteText(" ")) return e;
            for (int32_t i = 0; i < m.DimSize(0); ++i) {
                const double v = set->X.Value1D(i);
                if (const char* e = file.WriteDoubles(&v, 1)) return e;
            }
            if (const char* e = file.EndLine()) return e;
        }
        for (int32_t j = 0; j < m.DimSize(1); ++j) {
            if (const char* e = prefix()) return e;
            if (withXY) {
                const double v = set->Y.Value1D(j);
                if (const char* e = file.WriteDoubles(&v, 1)) return e;
            }
            for (int32_t i = 0; i < m.DimSize(0); ++i) {
                const double v = m.Array2DElement(i, j);
                if (const char* e = file.WriteDoubles(&v, 1)) return e;
            }
            if (const char* e = suffix()) return e;
            if (const char* e = file.EndLine()) return e;
        }
        return nullptr;
    }
    if (layout == kExportMatrix || layout == kExportMatrixXY)
        return "Daten nicht geeignet zum Schreiben als Matrix!";
    if (layout == kExportRows) {
        for (const Arry* a : {main, kind == 2 ? static_cast<const Arry*>(&set->Y) : nullptr}) {
            if (!a) continue;
            if (const char* e = prefix()) return e;
            if (const char* e = file.WriteArrayLine(*a, format.suffix)) return e;
        }
        return nullptr;
    }
    for (int32_t i = 0; i < main->Length(); ++i) {
        if (const char* e = prefix()) return e;
        double v = main->Value1D(i);
        if (const char* e = file.WriteDoubles(&v, 1)) return e;
        if (kind == 2) {
            v = set->Y.Value1D(i);
            if (const char* e = file.WriteDoubles(&v, 1)) return e;
        }
        if (const char* e = suffix()) return e;
        if (const char* e = file.EndLine()) return e;
    }
    return nullptr;
}

bool DsetFiles::ExportDataSetText(uint32_t selectFlags, const std::vector<int32_t>& list,
                                  int32_t layout, int32_t options, const TextExportFormat& format) {
    for (int32_t n : list) {
        VelquoData* set = client_.At(n);
        if (!set || !SuitableForText(*set)) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "Datensatz %d ist für den Export nicht geeignet initialisiert!", n + 1);
            ErrorBox(&client_, text);
            return false;
        }
    }
    importData.SetDefaultExtension("txt");
    importData.SetFilterIndex(1);
    importData.SetFileType(kFileTypeText);
    importData.StripForeignExtension();
    std::unique_ptr<DataFile> object;
    if (!importData.ReplaceDataFile(object, selectFlags | kSelectOpenNow,
                                    "Datensatz im Textformat exportieren (*.txt)", nullptr))
        return false;
    auto* file = dynamic_cast<AsciiFile*>(object.get());
    if (!file) return false;
    const std::string name = importData.GetName();
    if (options & kExportDecimalComma) file->SetDecimalChar(',');
    if (format.separator) file->SetSeparator(format.separator);
    std::string error;
    try {
        for (int32_t n : list) {
            VelquoData* set = client_.At(n);
            if (options & kExportComments) {
                char lines[4][kCommentLineWidth] = {};
                CommentLines& comment = *reinterpret_cast<CommentLines*>(lines);
                ClearCommentLines(comment, set->Name());
                if (!(options & kExportNoSourceComment))
                    SetCommentLine(comment, 1, set->Source().c_str());
                char caption[64];
                std::snprintf(caption, sizeof caption, "Kommentar(e) zu Datensatz %d:", n + 1);
                CmntCheck tab{0, "&Tabulator als Trennzeichen verwenden"};
                CmntDialog dialog(&client_, 4, lines, format.separator ? nullptr : &tab, caption);
                if (dialog.RunModal() != IDOK) {
                    // A cancelled export leaves an existing file as it was; it
                    // counts as done, without a message.
                    file->AbandonReplacement();
                    file->Close(false);
                    return true;
                }
                if (!format.separator) file->SetSeparator(tab.state > 0 ? "\t" : " ");
                for (int i = 0; i < 4 && error.empty(); ++i) {
                    if (!lines[i][0]) continue;
                    if (const char* e = file->WriteText(lines[i])) error = e;
                    if (const char* e = file->EndLine()) error = e;
                }
                if (lines[0][0]) client_.RenameDataSet(n, lines[0]);
            } else if (options & kExportName) {
                if (const char* e = file->WriteText(set->Name())) error = e;
                if (const char* e = file->EndLine()) error = e;
            }
            if (error.empty() && (options & kExportSource)) {
                if (const char* e = file->WriteText(set->Source().c_str())) error = e;
                if (const char* e = file->EndLine()) error = e;
            }
            if (error.empty())
                if (const char* e = WriteTextNumbers(*file, n, layout, format)) error = e;
            if (!error.empty()) break;
        }
    } catch (const AnyError& e) {
        error = ExceptionErrorText(e);
    }
    if (error.empty()) {
        if (const char* e = file->Close(true)) error = e;
    } else {
        // A failed export never replaces the file that was there.
        file->AbandonReplacement();
        file->Close(false);
    }
    if (error.empty()) RecordExportSources(list, name.c_str());
    if (!error.empty()) importData.ShowError(error.c_str());
    // The answer says whether the file was written: a full disk keeps the old
    // file, and the caller must not take that for a save.
    return error.empty();
}
