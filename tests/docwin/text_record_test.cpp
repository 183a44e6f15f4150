// The text record's bytes and its reading, with and without header.
#include "docwin/text_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pins the layout byte for byte: signature, header length 36 at offset 2, selection start at 8 and
// end at 12, low byte first. The text follows at offset 36 with its closing zero, 43 bytes in all.
TEST(TextRecord, WritesHeaderSelectionTextAndZero) {
    const std::vector<uint8_t> blob = TextRecord::FromWindowText(">?1\r\n2", 3, 5);
    const uint8_t expected[] = {0xAF, 0x38, 36, 0, 0, 0, 0,   0,   3,   0,    0,    0,   5, 0, 0,
                                0,    0,    0,  0, 0, 0, 0,   0,   0,   0,    0,    0,   0, 0, 0,
                                0,    0,    0,  0, 0, 0, '>', '?', '1', '\r', '\n', '2', 0};
    ASSERT_EQ(blob.size(), sizeof expected);
    EXPECT_EQ(std::memcmp(blob.data(), expected, sizeof expected), 0);
}

// A round trip alone would miss an error made alike in writing and reading; the byte comparison
// above covers that.
TEST(TextRecord, ReadsBackWhatItWrote) {
    const std::vector<uint8_t> blob = TextRecord::FromWindowText("Zeile\r\n>", 2, 4);
    const WindowText back = TextRecord::ToWindowText(blob.data(), blob.size());
    EXPECT_EQ(back.text, "Zeile\r\n>");
    EXPECT_EQ(back.selStart, 2);
    EXPECT_EQ(back.selEnd, 4);
    EXPECT_TRUE(back.hasPageSetup);
}

TEST(TextRecord, BlobWithoutSignatureIsPlainTextWithCaretAtEnd) {
    const char plain[] = "?1+1";
    const WindowText back =
        TextRecord::ToWindowText(reinterpret_cast<const uint8_t*>(plain), sizeof plain - 1);
    EXPECT_EQ(back.text, "?1+1");
    EXPECT_EQ(back.selStart, 4);
    EXPECT_EQ(back.selEnd, 4);
    EXPECT_FALSE(back.hasPageSetup);
}

TEST(TextRecord, HeaderLongerThanBlobGivesNoText) {
    // The header claims 200 bytes but the blob has 6, so the text would start past its end.
    const uint8_t blob[] = {0xAF, 0x38, 200, 0, 'x', 'y'};
    const WindowText back = TextRecord::ToWindowText(blob, sizeof blob);
    EXPECT_EQ(back.text, "");
}

TEST(TextRecord, ShortHeaderCarriesNoPageSetup) {
    uint8_t blob[20 + 3] = {0xAF, 0x38, 20, 0};
    blob[8] = 1;
    blob[12] = 2;
    // Copies the closing zero too, which must not become part of the text read back.
    std::memcpy(blob + 20, "ab", 3);
    const WindowText back = TextRecord::ToWindowText(blob, sizeof blob);
    EXPECT_EQ(back.text, "ab");
    EXPECT_EQ(back.selStart, 1);
    EXPECT_EQ(back.selEnd, 2);
    EXPECT_FALSE(back.hasPageSetup);
}

} // namespace
