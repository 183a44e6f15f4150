// The text-import dialog driven as a user meets it: the preview follows the typed
// comment lines, columns, decimal character and missing-value text at once and
// shows the reading's error; OK and "Ok für alle" store the format.
#include "datafiles/dialogs/text_import_dialog.h"

#include "main_frame_test.h"
#include "platform/qt/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

std::vector<std::string> Preview(Dialog& d) {
    std::vector<std::string> lines;
    auto* list = d.DlgItem<ListBox>(IDC_TEXT_PREVIEW);
    if (!list) return lines;
    for (int i = 0; i < list->GetCount(); ++i)
        lines.push_back(list->GetString(i));
    return lines;
}

using TextImportDialogTest = MainFrameFileTest;

TEST_F(TextImportDialogTest, PreviewFollowsEveryChange) {
    const std::string name = Write("messung.txt", "Probe 7\nt U I\n1,5;2,5;#NV\n2,5;3,5;4\n");
    TextFormat format;
    format.commentLines = 2;
    format.decimalChar[0] = ',';
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        EXPECT_EQ(d.GetWindowText(), "Datei im Textformat laden");
        EXPECT_EQ(d.GetDlgItemText(IDC_TEXT_FILE_NAME), name);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_TEXT_COMMA), BST_CHECKED);
        EXPECT_EQ(d.GetDlgItemText(IDC_TEXT_X_LABEL), "Spalte &X:");
        // The note says how the columns are counted, as the reading does.
        EXPECT_EQ(d.GetDlgItemText(IDC_TEXT_COLUMN_NOTE),
                  "(Leere Felder zwischen ; , oder\n  Tabulator zählen mit, Folgen\n  von "
                  "Leerzeichen nicht!)");
        EXPECT_EQ(Preview(d), (std::vector<std::string>{"1.5\t2.5", "2.5\t3.5"}));
        // The third column with the placeholder and a replacement value.
        TestDriver::TypeText(d, IDC_TEXT_Y, "3");
        TestDriver::TypeText(d, IDC_TEXT_REPLACEMENT, "-1");
        EXPECT_EQ(Preview(d), (std::vector<std::string>{"1.5\t-1", "2.5\t4"}));
        TestDriver::TypeText(d, IDC_TEXT_MISSING, "");
        EXPECT_EQ(Preview(d),
                  (std::vector<std::string>{"Nicht genügend Daten gefunden: 1 Spalte fehlt!"}));
        // A point as the decimal character cannot read "1,5" on a line that
        // semicolons part: the values are missing, not taken from the wrong
        // columns.
        TestDriver::TypeText(d, IDC_TEXT_MISSING, "#NV");
        TestDriver::Click(d, IDC_TEXT_POINT);
        EXPECT_EQ(Preview(d), (std::vector<std::string>{"-nan\t-nan", "-nan\t-nan"}));
        TestDriver::Click(d, IDC_TEXT_COMMA);
        // No header skipped: the text lines are passed over.
        TestDriver::TypeText(d, IDC_TEXT_COMMENTS, "0");
        EXPECT_EQ(Preview(d), (std::vector<std::string>{"1.5\t-1", "2.5\t4"}));
        TestDriver::TypeText(d, IDC_TEXT_X, "0");
        TestDriver::TypeText(d, IDC_TEXT_Y, "0");
        EXPECT_EQ(Preview(d), (std::vector<std::string>{"Ungültige Spaltenindizes"}));
        TestDriver::TypeText(d, IDC_TEXT_X, "1");
        TestDriver::TypeText(d, IDC_TEXT_Y, "2");
        // A matrix whose rows leave no room for their X value.
        TestDriver::Click(d, IDC_TEXT_LAYOUT0 + kTextMatrixXY);
        EXPECT_EQ(d.GetDlgItemText(IDC_TEXT_X_LABEL), "&Erste Spalte:");
        EXPECT_FALSE(d.GetDlgItem(IDC_TEXT_Y)->IsWindowEnabled());
        TestDriver::TypeText(d, IDC_TEXT_COMMENTS, "2");
        EXPECT_EQ(Preview(d), (std::vector<std::string>{"Kann Dateiformat nicht erkennen!"}));
        TestDriver::Click(d, IDC_TEXT_LAYOUT0 + kTextColumns);
        TestDriver::Click(d, IDOK);
    });
    EXPECT_TRUE(RunTextInDialog(&frame, &format, name.c_str()));
    EXPECT_EQ(format.commentLines, 2);
    EXPECT_EQ(format.xIndex, 1);
    EXPECT_EQ(format.yIndex, 2);
    EXPECT_EQ(format.layout, kTextColumns);
    EXPECT_EQ(format.decimalChar[0], ',');
    EXPECT_EQ(format.replacement, -1);
    EXPECT_STREQ(format.missingText, "#NV");
    EXPECT_EQ(format.flags & kTextOkForAll, 0u);
}

TEST_F(TextImportDialogTest, NoDataAndOfferedLayouts) {
    const std::string name = Write("text.txt", "nur Text\nund mehr Text\n");
    TextFormat format;
    format.layout = kTextRows;
    format.flags = 0x03 | kTextOfferOkForAll; // layouts 0 and 1 not offered
    format.commentLines = static_cast<int32_t>(kTextCommentMinimum | 1);
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        EXPECT_FALSE(d.GetDlgItem(IDC_TEXT_LAYOUT0)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(IDC_TEXT_LAYOUT0 + 1)->IsWindowEnabled());
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_TEXT_LAYOUT0 + kTextMatrixXY), BST_CHECKED);
        EXPECT_EQ(d.GetDlgItemText(IDC_TEXT_COMMENTS), "1");
        EXPECT_TRUE(d.GetDlgItem(IDC_TEXT_OK_FOR_ALL)->IsWindowEnabled());
        TestDriver::Click(d, IDC_TEXT_LAYOUT0 + kTextColTriples);
        EXPECT_EQ(Preview(d), (std::vector<std::string>{"Kann keine Daten finden!"}));
        TestDriver::Click(d, IDC_TEXT_OK_FOR_ALL);
    });
    EXPECT_TRUE(RunTextInDialog(&frame, &format, name.c_str()));
    EXPECT_EQ(format.layout, kTextColTriples);
    EXPECT_EQ(format.commentLines, 1);
    EXPECT_NE(format.flags & kTextOkForAll, 0u);
}

TEST_F(TextImportDialogTest, CancelKeepsTheFormat) {
    const std::string name = Write("a.txt", "1 2\n");
    TextFormat format;
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        TestDriver::TypeText(d, IDC_TEXT_COMMENTS, "5");
        TestDriver::Click(d, IDCANCEL);
    });
    EXPECT_FALSE(RunTextInDialog(&frame, &format, name.c_str()));
    EXPECT_EQ(format.commentLines, 0);
}

} // namespace
