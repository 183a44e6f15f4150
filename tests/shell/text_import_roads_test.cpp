// Text tables read by the roads a person and a command file take: DS(1).OPENTXT
// of a file (the format detected as the dialog detects it, silent), and
// DS(1).PASTE() of the clipboard's text. Every cell is the number written, or
// one of the readings the dialog names for an ambiguous number; never a
// missing value, a shifted cell or a row passed over.
#include "support/shell/shell_fixture.h"

#include "support/datafiles/text_tables.h"
#include "support/core/arry_store.h"
#include "support/shell/dset_test_support.h"
#include "support/shell/script_host.h"
#include "support/temp_folder.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/data_set_access.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_forward_request.h"
#include "shell/client/client_request.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

// A namespace of its own: the tests of this folder are compiled together.
namespace text_import_roads {

class TextImportRoadsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        host.client = client;
        access.SetDataSets(client->ScriptChain());
        client->EnsureDataSet(0);
    }
    // The answer the command prints for `statement` ("1" for a set read),
    // followed by the error text when there is one.
    std::string Answer(const std::string& statement) {
        host.printed.clear();
        host.error.clear();
        ExecuteCommandText(("? " + statement).c_str(), &access, &ScriptHost::Callback, &host,
                           false);
        std::string answer = host.printed;
        while (!answer.empty() &&
               (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
            answer.pop_back();
        return answer + host.error;
    }
    // DS(1).OPENTXT of the bytes as a file, silent.
    std::string OpenText(const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        return Answer("DS(1).OPENTXT(\"" + path + "\", 0, 1, -2147483648)");
    }
    // DS(1).PASTE() of the UTF-8 text put on the clipboard: its answer, the
    // error text behind it when there is one.
    std::string Paste(const std::string& utf8) {
        QGuiApplication::clipboard()->setText(
            QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        return Answer("DS(1).PASTE()");
    }
    std::vector<double> X() const { return Values(client->At(0)->X); }
    std::vector<double> Y() const { return Values(client->At(0)->Y); }

    win::TestDriver driver;
    ScriptHost host;
    DataSetAccess access;
    TempFolder folder;
    const std::string path = folder.File("tabelle.txt");
};

bool Near(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= 1e-9 * std::max(1.0, std::fabs(b[i])))) return false;
    return true;
}

std::string Shown(const std::vector<double>& v) {
    std::string text;
    for (double d : v) {
        char number[32];
        std::snprintf(number, sizeof number, "%.10g ", d);
        text += number;
    }
    return text;
}

// The tables of the faults met on these roads, each with what was written.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<double> x, y;
    // The other reading the dialog names for an ambiguous number, if any.
    std::vector<double> otherX, otherY;
    bool pastes; // UTF-8 text a clipboard can hold
};

std::vector<Case> Cases() {
    const std::string nbsp = "\xC2\xA0", narrow = "\xE2\x80\xAF", quote = "\xE2\x80\x99";
    const auto utf16 = [](const std::string& utf8, bool big) {
        std::string out;
        text_tables::Encode(
            utf8, big ? text_tables::Encoding::kUtf16Be : text_tables::Encoding::kUtf16Le, out);
        return out;
    };
    const std::string semicolons = "1;1" + nbsp + "234,5\r\n2;-12" + nbsp + "345,25\r\n3;3,5\r\n";
    std::vector<Case> cases = {
        {"no-break space groups", semicolons, {1, 2, 3}, {1234.5, -12345.25, 3.5}, {}, {}, true},
        {"narrow no-break space groups",
         "1;1" + narrow + "234,5\r\n2;-12" + narrow + "345,25\r\n3;3,5\r\n",
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         true},
        {"right single quote groups",
         "1\t1" + quote + "234.5\n2\t-12" + quote + "345.25\n3\t3.5\n",
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         true},
        {"Windows-1252 no-break space",
         "1;1\xA0"
         "234,5\r\n2;-12\xA0"
         "345,25\r\n3;3,5\r\n",
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         false},
        {"narrow groups before the first plain row",
         "1" + narrow + "234.5\t2" + narrow + "345.25\n12" + narrow + "345.5\t6" + narrow +
             "789.25\n3.5\t4.25\n",
         {1234.5, 12345.5, 3.5},
         {2345.25, 6789.25, 4.25},
         {},
         {},
         true},
        {"Indian groups",
         "1\t12,34,567.8\n2\t-1,23,456.5\n3\t3.5\n",
         {1, 2, 3},
         {1234567.8, -123456.5, 3.5},
         {},
         {},
         true},
        {"groups before an exponent",
         "1\t1,234e3\n2\t2,345.5\n",
         {1, 2},
         {1234000, 2345.5},
         {},
         {},
         true},
        {"blank-separated comma groups",
         "1,234.5 2,345.25\n3,456.75 4,567.5\n",
         {1234.5, 3456.75},
         {2345.25, 4567.5},
         {},
         {},
         true},
        {"blank-separated, ambiguous",
         "587,008 447,265\n123,125 3,250\n",
         {587008, 123125},
         {447265, 3250},
         {587.008, 123.125},
         {447.265, 3.25},
         true},
        {"blank groups, decimal comma, tabs",
         "7 406 993,233\t2 227 832,049\n3 388 603,896\t2 760 838,380\n",
         {7406993.233, 3388603.896},
         {2227832.049, 2760838.38},
         {},
         {},
         true},
        {"apostrophe groups after plain rows",
         "3.5\t4.25\n12.5\t13.75\n1'234.5\t2'345.25\n5.5\t6.5\n",
         {3.5, 12.5, 1234.5, 5.5},
         {4.25, 13.75, 2345.25, 6.5},
         {},
         {},
         true},
        {"UTF-16LE with byte-order mark",
         utf16(semicolons, false),
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         false},
        {"UTF-16BE with byte-order mark",
         utf16(semicolons, true),
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         false},
        {"UTF-8 with byte-order mark",
         "\xEF\xBB\xBF"
         "Nr;Wert\r\n" +
             semicolons,
         {1, 2, 3},
         {1234.5, -12345.25, 3.5},
         {},
         {},
         false},
    };
    return cases;
}

TEST_F(TextImportRoadsTest, EveryCellAsWrittenByOpenTxtAndPaste) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto check = [&](const char* road) {
            const bool written = Near(X(), c.x) && Near(Y(), c.y);
            const bool other = !c.otherX.empty() && Near(X(), c.otherX) && Near(Y(), c.otherY);
            EXPECT_TRUE(written || other) << road << ": X = " << Shown(X()) << "Y = " << Shown(Y());
        };
        EXPECT_EQ(OpenText(c.bytes), "1") << host.error;
        check("OPENTXT");
        if (!c.pastes) continue;
        Store(client->At(0)->Y, {0});
        // A set pasted answers its handle's type code, nothing pasted 0.
        EXPECT_NE(Paste(c.bytes), "0") << host.error;
        EXPECT_TRUE(host.error.empty()) << host.error;
        check("PASTE");
    }
}

// The generated tables through the command's roads: each file read by OPENTXT
// and each table's text pasted compares cell by cell with what was written.
TEST_F(TextImportRoadsTest, GeneratedTablesReadAsWrittenByOpenTxtAndPaste) {
    int32_t tables = 0;
    std::vector<std::string> faults;
    for (const text_tables::Table& t : text_tables::AllTables()) {
        // One line end and no header on these roads; the reader's sweep takes them all.
        if (t.name.find("header") != std::string::npos ||
            t.name.find("line end LF") == std::string::npos)
            continue;
        ++tables;
        const std::string opened = OpenText(t.bytes);
        if (const std::string wrong = text_tables::Compare(t, X(), Y());
            opened != "1" || !wrong.empty())
            faults.push_back("OPENTXT " + t.name + ": " + opened + " " + wrong);
        if (t.name.find("UTF-8,") == std::string::npos) continue;
        const std::string pasted = Paste(t.utf8);
        if (const std::string wrong = text_tables::Compare(t, X(), Y());
            pasted == "0" || !host.error.empty() || !wrong.empty())
            faults.push_back("PASTE " + t.name + ": " + pasted + " " + wrong);
    }
    EXPECT_GT(tables, 300);
    std::string shown;
    for (size_t i = 0; i < faults.size() && i < 20; ++i)
        shown += faults[i] + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << shown;
}

} // namespace text_import_roads
