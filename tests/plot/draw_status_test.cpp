// The draw status keeps the most severe entry and forms its messages.
#include "plot/model/draw_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Severity, the second argument, decides and not the code: 240 at severity 2 loses to the earlier
// 200 at severity 2. A null text is stored as an empty string.
TEST(DrawStatus, OnlyAMoreSevereEntryReplaces) {
    DrawStatus s;
    s.Set(200, 2, "erste", 7);
    s.Set(10, 1, "Notiz", 0);
    s.Set(240, 2, "gleich schwer", 0);
    EXPECT_STREQ(s.Text(), "erste");
    EXPECT_EQ(s.Code(), 200);
    EXPECT_EQ(s.Value(), 7);
    s.Set(610, 3, nullptr, 0);
    EXPECT_STREQ(s.Text(), "");
    EXPECT_EQ(s.Severity(), 3);
    s.Clear();
    EXPECT_EQ(s.Severity(), 0);
    EXPECT_EQ(s.Code(), 0);
}

TEST(DrawStatus, SetAtFormsTheOperationMessage) {
    DrawStatus s;
    // The curve index 2 counts from 0 and appears as "Kurve 3". When the text is null, as in the
    // second case, the operation alone supplies the whole message.
    s.SetAt(410, 3, 5, 2, "Kurve nicht vorhanden", 0);
    EXPECT_STREQ(s.Text(), "Kurve nicht vorhanden beim Zugriff auf Kurve 3");
    DrawStatus t;
    t.SetAt(310, 2, 4, 0, nullptr, 0);
    EXPECT_STREQ(t.Text(), "Nicht genug Speicher, um neue Kurven zu erzeugen!");
    t.TakeIfWorse(s);
    EXPECT_EQ(t.Code(), 410);
    EXPECT_STREQ(t.Text(), s.Text());
    // An empty status has severity 0 and so cannot displace anything.
    s.TakeIfWorse(DrawStatus());
    EXPECT_EQ(s.Severity(), 3);
}

// Message gives the shortened form, while Text still returns all 120 characters.
TEST(DrawStatus, MessageIsCutToSeventyNineCharacters) {
    DrawStatus s;
    const std::string longText(120, 'a');
    s.Set(1, 1, longText.c_str(), 0);
    EXPECT_EQ(std::string(s.Message()), std::string(79, 'a'));
    EXPECT_EQ(std::string(s.Text()).size(), 120u);
}

} // namespace
