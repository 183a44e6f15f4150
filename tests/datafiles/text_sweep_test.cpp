// The text import over generated tables: every way of writing a table that the
// generator knows (separators, digit groups with ASCII and other marks, Indian
// groups, decimal marks, exponents, encodings with and without byte-order
// marks, line ends) is read as the format dialog detects it from the file and
// as a table pasted from the clipboard; every cell must be the number written,
// or the table's lines named in a warning. Never a missing value, a shifted
// cell or a row passed over without a word.
#include "support/datafiles/text_tables.h"

#include "core/datasets/dset.h"
#include "datafiles/ascii_file.h"
#include "datafiles/text_format.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Warnings : TextImportNotices {
    void Warn(const char* text) override {
        texts += std::string(texts.empty() ? "" : " | ") + text;
    }
    std::string texts;
};

std::vector<double> Column(const Arry& array) {
    std::vector<double> values;
    if (array.NumDims() == 0) return values;
    for (int32_t i = 0; i < array.Length(); ++i)
        values.push_back(array.Value1D(i));
    return values;
}

// What a reading gave for one table: empty when it is right or its lines were
// named, else what went wrong.
std::string Judge(const text_tables::Table& t, const char* error, const d2DSet& set,
                  const Warnings& warnings) {
    const std::string wrong = error ? std::string("error \"") + error + "\""
                                    : text_tables::Compare(t, Column(set.X), Column(set.Y));
    if (wrong.empty()) return {};
    // A reading that names its lines is no silent fault.
    if (!error && warnings.texts.find("Zeile") != std::string::npos) return {};
    return t.name + ": " + wrong + (warnings.texts.empty() ? "" : " [" + warnings.texts + "]");
}

TEST(TextImportSweep, EveryGeneratedTableReadsAsWrittenFromFileAndClipboard) {
    TempFolder folder;
    const std::string path = folder.File("tabelle.txt");
    const std::vector<text_tables::Table> tables = text_tables::AllTables();
    ASSERT_GT(tables.size(), 1000u);
    std::vector<std::string> fileFaults;
    std::vector<std::string> pasteFaults;
    std::vector<std::string> named;
    for (const text_tables::Table& t : tables) {
        std::ofstream(path, std::ios::binary) << t.bytes;
        {
            // The dialog's road: the format detected from the file's head,
            // then the file read by it.
            TextFormat format;
            format.flags |= kTextSilent;
            format.DetectFromMemory(ReadTextHead(path.c_str()).c_str());
            AsciiFile file;
            ASSERT_EQ(file.OpenFile(path.c_str(), false), nullptr);
            d2DSet set;
            Warnings warnings;
            const char* error = format.ReadIntoDataSet(file, set, &warnings);
            if (const std::string fault = Judge(t, error, set, warnings); !fault.empty())
                fileFaults.push_back(fault);
            if (!warnings.texts.empty()) named.push_back(t.name + ": " + warnings.texts);
        }
        {
            d2DSet set;
            Warnings warnings;
            const std::string text = text_tables::ClipboardText(t);
            const char* error = ReadTextTable(text.c_str(), set, &warnings);
            if (const std::string fault = Judge(t, error, set, warnings); !fault.empty())
                pasteFaults.push_back(fault);
        }
    }
    // The faults by kind of table (separator, groups, decimal mark), each kind
    // with its count and its first table.
    const auto show = [](const std::vector<std::string>& faults) {
        std::map<std::string, std::pair<int32_t, std::string>> kinds;
        for (const std::string& fault : faults) {
            auto& kind = kinds[fault.substr(0, fault.find(", decimal") + 11)];
            if (kind.first++ == 0) kind.second = fault;
        }
        std::string text;
        for (const auto& [name, kind] : kinds)
            text += std::to_string(kind.first) + " x " + kind.second + "\n";
        return text;
    };
    EXPECT_TRUE(fileFaults.empty())
        << fileFaults.size() << " of " << tables.size() << " tables read wrong from the file:\n"
        << show(fileFaults);
    EXPECT_TRUE(pasteFaults.empty()) << pasteFaults.size() << " of " << tables.size()
                                     << " tables read wrong from the clipboard:\n"
                                     << show(pasteFaults);
    // These tables are all well formed: none needs a warning.
    EXPECT_TRUE(named.empty()) << named.size() << " tables named lines:\n" << show(named);
}

} // namespace
