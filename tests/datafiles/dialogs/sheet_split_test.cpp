// The split of a spreadsheet's field into data sets, and the dialog that
// chooses it, driven as a person does.
#include "datafiles/dialogs/sheet_split.h"

#include "main_frame_test.h"
#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

using SheetSplitTest = MainFrameTest;

// A field of 3 columns and 2 rows: column j, row i holds 10 j + i.
Arry Field() {
    Arry z;
    const int32_t sizes[2] = {3, 2};
    z.ConstructN(kArryDouble, 2, sizes);
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 2; ++i)
            *static_cast<double*>(z.Array2DElementPtr(j, i)) = 10.0 * j + i;
    return z;
}

std::vector<double> ValuesSheetSplit(const Arry& a) {
    std::vector<double> out;
    for (int32_t i = 0; a.NumDims() == 1 && i < a.Length(); ++i)
        out.push_back(a.At1D<double>(i));
    return out;
}

struct SplitCase {
    const char* what;
    int16_t choice;
    uint32_t flags;
    bool acrossColumns;
    std::vector<std::string> names;
    std::vector<double> firstX, lastY;
    std::string extra;
};

TEST(SheetSplit, PartsByChoiceAndOptions) {
    const SplitCase cases[] = {
        // The first column is X and named by the first header text.
        {"Spalten",
         kSplitColumns,
         kSplitFirstIsAbscissa,
         true,
         {"Wert vs. Zeit", "Druck vs. Zeit"},
         {0, 1},
         {20, 21},
         ""},
        // Without it every column is a series over the row numbers, named from
        // the first header text on; the sheet's name goes into the names.
        {"ohne Abszisse",
         kSplitColumns,
         kSplitSheetName,
         true,
         {"Zeit", "Wert", "Druck"},
         {0, 1},
         {20, 21},
         "Tabelle1"},
    };
    SheetFieldTexts texts;
    texts.headers = {"Zeit", "Wert", "Druck"};
    texts.sheet = "Tabelle1";
    for (const SplitCase& c : cases) {
        SheetSplitOptions options;
        options.choice = c.choice;
        options.flags = c.flags;
        texts.acrossColumns = c.acrossColumns;
        const std::vector<SheetSplitPart> parts = SplitSheetField(Field(), true, texts, options);
        std::vector<std::string> names;
        for (const SheetSplitPart& p : parts)
            names.push_back(p.name);
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(ValuesSheetSplit(parts.front().x), c.firstX) << c.what;
        EXPECT_EQ(ValuesSheetSplit(parts.back().y), c.lastY) << c.what;
        EXPECT_EQ(parts.front().extra, c.extra) << c.what;
        EXPECT_FALSE(parts.front().withFile) << c.what;
    }
    // Rows: the first row is X (0, 10, 20), the second the one series; texts that
    // name the columns are dropped.
    SheetSplitOptions options;
    options.choice = kSplitRows;
    texts.acrossColumns = true;
    std::vector<SheetSplitPart> parts = SplitSheetField(Field(), true, texts, options);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "Zeile 2");
    EXPECT_EQ(ValuesSheetSplit(parts[0].x), (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(ValuesSheetSplit(parts[0].y), (std::vector<double>{1, 11, 21}));
    // Kept whole: the field as Z over two index ramps, named by the texts from the
    // last; a 3-D line takes the three columns.
    options.choice = kSplitKeep2D;
    parts = SplitSheetField(Field(), true, texts, options);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "Druck vs. Wert vs. Zeit");
    EXPECT_EQ(parts[0].z.DimSize(0), 3);
    EXPECT_EQ(ValuesSheetSplit(parts[0].y), (std::vector<double>{0, 1}));
    EXPECT_TRUE(parts[0].withFile);
    options.choice = kSplit3DLine;
    texts.headers.clear();
    parts = SplitSheetField(Field(), true, texts, options);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "Excel-Import");
    EXPECT_EQ(ValuesSheetSplit(parts[0].z), (std::vector<double>{20, 21}));
}

TEST_F(SheetSplitTest, TheDialogPresetsFromTheShapeAndRemembersTheChoice) {
    TestDriver driver;
    bool lineEnabled = true;
    int checkedRadio = 0;
    driver.OnNextModal([&](Window& w) {
        auto& d = static_cast<Dialog&>(w);
        lineEnabled = d.GetDlgItem(15839)->IsWindowEnabled();
        for (int id = 15836; id <= 15839; ++id)
            if (d.IsDlgButtonChecked(id) == BST_CHECKED) checkedRadio = id;
        TestDriver::Click(w, 15832);
        TestDriver::Click(w, 15836);
        TestDriver::Click(w, IDOK);
    });
    SheetSplitOptions options;
    // Four columns of ten rows: series down the columns, no 3-D line.
    ASSERT_TRUE(AskSheetSplit(&frame, 4, 10, true, options));
    EXPECT_FALSE(lineEnabled);
    EXPECT_EQ(checkedRadio, 15837);
    EXPECT_EQ(options.choice, kSplitRows);
    EXPECT_EQ(options.flags, kSplitFirstIsAbscissa | kSplitOwnAbscissa);
    EXPECT_EQ(RememberedSheetSplit().flags, options.flags);
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, IDCANCEL); });
    EXPECT_FALSE(AskSheetSplit(&frame, 3, 10, false, options));
}

} // namespace
