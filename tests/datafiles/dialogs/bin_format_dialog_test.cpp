// The binary-format dialog driven as a user meets it: typed positions and counts,
// the format and sign choice, the refusals of ranges beyond the end of the file.
#include "datafiles/dialogs/bin_format_dialog.h"

#include "main_frame_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace win;

using BinFormatDialogTest = MainFrameTest;

TEST_F(BinFormatDialogTest, ShowsTheFormatAndTheFileLength) {
    BinImportFormat format;
    format.offset = 12;
    format.count = 5;
    format.elementType = 1; // signed 16-bit
    format.targetField = 2;
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        EXPECT_EQ(d.GetWindowText(), "Auswahl von Binärdaten:");
        EXPECT_EQ(d.GetDlgItemText(IDC_BIN_OFFSET), "12");
        EXPECT_EQ(d.GetDlgItemText(IDC_BIN_COUNT), "5");
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_BIN_BYTE + 1), BST_CHECKED);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_BIN_SIGNED), BST_CHECKED);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_BIN_TARGET_X + 2), BST_CHECKED);
        EXPECT_EQ(d.GetDlgItemText(IDC_BIN_LENGTH), "messung.bin (100 Bytes)");
        // A float format disables the sign.
        TestDriver::Click(d, IDC_BIN_BYTE + 3);
        EXPECT_FALSE(d.GetDlgItem(IDC_BIN_SIGNED)->IsWindowEnabled());
        TestDriver::Click(d, IDC_BIN_BYTE);
        EXPECT_TRUE(d.GetDlgItem(IDC_BIN_SIGNED)->IsWindowEnabled());
        TestDriver::Click(d, IDCANCEL);
    });
    EXPECT_EQ(RunBinFmtDialog(&frame, &format, 100, "messung.bin"), 0);
    EXPECT_EQ(format.elementType, 1);
}

TEST_F(BinFormatDialogTest, RefusesRangesBeyondTheEnd) {
    BinImportFormat format;
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        // Start at the file's length.
        TestDriver::TypeText(d, IDC_BIN_OFFSET, "100");
        TestDriver::Click(d, IDOK);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(
            driver.Boxes()[0].text.find("Die angegebene Startposition liegt hinter dem Dateiende!"),
            std::string::npos);
        EXPECT_TRUE(d.Widget()->isVisible());
        // 25 longs from 4 need 100 bytes, 96 are left.
        TestDriver::TypeText(d, IDC_BIN_OFFSET, "4");
        TestDriver::TypeText(d, IDC_BIN_COUNT, "25");
        TestDriver::Click(d, IDC_BIN_BYTE + 2);
        // The default Double counts as signed; the user turns the sign off.
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_BIN_SIGNED), BST_CHECKED);
        TestDriver::Click(d, IDC_BIN_SIGNED);
        TestDriver::Click(d, IDOK);
        ASSERT_EQ(driver.Boxes().size(), 2u);
        EXPECT_NE(driver.Boxes()[1].text.find(
                      "Der angegebene Datenbereich reicht über das Dateiende hinaus!"),
                  std::string::npos);
        TestDriver::TypeText(d, IDC_BIN_COUNT, "24");
        TestDriver::Click(d, IDC_BIN_TARGET_X);
        TestDriver::Click(d, IDOK);
    });
    EXPECT_EQ(RunBinFmtDialog(&frame, &format, 100, "messung.bin"), 1);
    EXPECT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(format.offset, 4);
    EXPECT_EQ(format.count, 24);
    EXPECT_EQ(format.elementType, 5); // Long without sign
    EXPECT_EQ(format.targetField, 0);
}

} // namespace
