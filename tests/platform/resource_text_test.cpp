// Accelerator tables and string tables in their text formats, the dispatch of
// resource texts by kind, and the resources compiled into the program.
#include "platform/base/win_constants.h"
#include "platform/qt/accel.h"
#include "platform/qt/dialog_template.h"
#include "platform/qt/resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace win;

// The spelling of a key decides its kind: a VK_ name sets FVIRTKEY by itself, while a quoted
// character or a number stays a plain character code unless VIRTKEY follows. So "s" with VIRTKEY
// is expected as 'S', but 0x41 alone keeps fVirt 0.
TEST(AccelResource, TextFormatReadsKeysByNameCharacterAndNumber) {
    std::string error;
    // The result counts tables, not entries: one ACCELERATORS block with six entries gives 1.
    ASSERT_EQ(RegisterAccelTables(R"(
# comment
ACCELERATORS 9401
  VK_F5 301
  "s" 302 VIRTKEY CONTROL SHIFT
  "+" 303 ALT
  VK_OEM_MINUS 304 CONTROL
  0x41 305
  VK_NUMPAD7 306 ALT
END
)",
                                  &error),
              1)
        << error;
    const AccelTable* t = FindAccelTable(9401);
    ASSERT_NE(t, nullptr);
    const auto& e = t->Entries();
    ASSERT_EQ(e.size(), 6u);
    struct Want {
        uint8_t fVirt;
        uint16_t key;
        uint16_t cmd;
    };
    const Want want[] = {{FVIRTKEY, static_cast<uint16_t>(VK_F1 + 4), 301},
                         {FVIRTKEY | FCONTROL | FSHIFT, 'S', 302},
                         {FALT, '+', 303},
                         {FVIRTKEY | FCONTROL, static_cast<uint16_t>(VK_OEM_MINUS), 304},
                         {0, 0x41, 305},
                         {FVIRTKEY | FALT, static_cast<uint16_t>(VK_NUMPAD0 + 7), 306}};
    // Entries are compared by index, so the rows of want must stand in the order of the text; the
    // size check above keeps the index inside want.
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].fVirt, want[i].fVirt) << i;
        EXPECT_EQ(e[i].key, want[i].key) << i;
        EXPECT_EQ(e[i].cmd, want[i].cmd) << i;
    }
}

TEST(AccelResource, MalformedTextRegistersNothingAndNamesTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"ACCELERATORS 9402\n  VK_NOPE 1\nEND\n", "line 2: unknown key"},
        {"ACCELERATORS 9402\n  \"ab\" 1\nEND\n", "line 2: a quoted key is one character"},
        {"ACCELERATORS 9402\n  VK_F1 x\nEND\n", "line 2: an entry needs a command number"},
        {"ACCELERATORS 9402\n  VK_F1 1 META\nEND\n", "line 2: unknown entry flag"},
        {"ACCELERATORS 9402\n  VK_F1 1\n", "line 2: ACCELERATORS without END"},
        {"  VK_F1 1\n", "line 1: entry outside ACCELERATORS"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(RegisterAccelTables(c.text, &error), -1) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(FindAccelTable(9402), nullptr) << c.text;
    }
}

TEST(StringResource, TableKeepsProgramTextAndEscapes) {
    std::string error;
    // Here the result counts strings, not tables: one STRINGTABLE with two entries gives 2. The
    // doubled backslashes leave \" and \n for the parser to resolve.
    ASSERT_EQ(
        RegisterStringTables(
            "STRINGTABLE\n  9501 \"Größe: \\\"%d\\\"\\nZeile 2\"\n  0x2520 \"\"\nEND\n", &error),
        2)
        << error;
    ASSERT_NE(FindResourceString(9501), nullptr);
    EXPECT_STREQ(FindResourceString(9501), "Größe: \"%d\"\nZeile 2");
    // An empty text is still an entry: it is found as "", while an id that was not registered
    // gives null.
    EXPECT_STREQ(FindResourceString(0x2520), "");
    EXPECT_EQ(FindResourceString(9502), nullptr);
    EXPECT_EQ(RegisterStringTables("STRINGTABLE\n  9503 unquoted\nEND\n", &error), -1);
    EXPECT_EQ(error, "line 2: a string needs an id and \"text\"");
    EXPECT_EQ(FindResourceString(9503), nullptr);
}

TEST(ResourceText, DispatchesByKindAndStopsOnAMalformedText) {
    RegisterResourceText("test/one.dlg", "DIALOG 9601 0 0 10 10 \"x\"\nEND\n");
    EXPECT_NE(FindDialogTemplate(9601), nullptr);
    RegisterResourceText("test/one.str", "STRINGTABLE\n 9602 \"y\"\nEND\n");
    EXPECT_STREQ(FindResourceString(9602), "y");
    // EXPECT_DEATH runs the call in a child process, so the test goes on after the program ends
    // there, and matches the message as a regular expression against its error output.
    EXPECT_DEATH(RegisterResourceText("test/bad.dlg", "DIALOG 9603\n"),
                 "resource test/bad.dlg: line 1: DIALOG needs id x y cx cy");
    EXPECT_DEATH(RegisterResourceText("test/bad.txt", ""), "unknown kind of resource");
}

} // namespace
