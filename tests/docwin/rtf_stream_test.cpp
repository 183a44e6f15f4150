// The editors' RTF: formatting written and read back, RTF of other programs read
// as its text, and broken or hostile streams refused without changing the text.
#include "docwin/rtf_stream.h"

#include "platform/qt/qtext.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives the text as Windows-1252 bytes, so an expected string can name a character by its byte, as
// \x96 for the en dash.
std::string PlainOf(const QTextDocument& doc) {
    return win::FromQString(doc.toPlainText());
}

// Inserts at the start of the document, where a new cursor stands, and passes on whether the
// stream was accepted.
bool Read(QTextDocument& doc, const std::string& rtf) {
    QTextCursor cursor(&doc);
    return rtf::Insert(cursor, rtf);
}

// A cursor's charFormat is that of the character before it, so position 1 gives the first
// character. The const_cast only satisfies the cursor's constructor; nothing is changed through
// it.
QTextCharFormat FormatAt(const QTextDocument& doc, int position) {
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(position);
    return c.charFormat();
}

TEST(RtfStream, FormattingSurvivesWritingAndReading) {
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat colored;
    colored.setForeground(QColor(200, 10, 20));
    colored.setBackground(QColor(250, 250, 0));
    colored.setFontItalic(true);
    colored.setFontStrikeOut(true);
    QTextCharFormat big;
    big.setFontPointSize(18);
    big.setFontUnderline(true);
    big.setFontFamilies({QStringLiteral("Arial")});
    c.insertText(QStringLiteral("a"), bold);
    c.insertText(QStringLiteral("b"), colored);
    // These four characters make the first paragraph a, b, ä, \, {, }, α, so positions 1, 2 and 3
    // below hit one run of each format.
    c.insertText(win::ToQString("\xE4\\{}"), big); // "ä" and the RTF specials
    c.insertText(QString(QChar(0x03B1)));          // outside Windows-1252
    c.insertBlock();
    QTextListFormat list;
    list.setStyle(QTextListFormat::ListDisc);
    c.createList(list);
    c.insertText(QStringLiteral("Punkt"));
    c.insertBlock();
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.setBlockFormat(right);
    // A block inserted after a list item takes over its list. The third paragraph must leave it,
    // or the check for a null textList below would fail.
    if (QTextList* l = c.currentList()) l->remove(c.block());
    c.insertText(QStringLiteral("rechts"));

    const std::string rtf = rtf::Write(doc);
    QTextDocument back;
    ASSERT_TRUE(Read(back, rtf)) << rtf;
    EXPECT_EQ(back.toPlainText(), doc.toPlainText()) << rtf;
    EXPECT_EQ(FormatAt(back, 1).fontWeight(), QFont::Bold);
    const QTextCharFormat b = FormatAt(back, 2);
    EXPECT_EQ(b.foreground().color(), QColor(200, 10, 20));
    EXPECT_EQ(b.background().color(), QColor(250, 250, 0));
    EXPECT_TRUE(b.fontItalic());
    EXPECT_TRUE(b.fontStrikeOut());
    // The bold of "a" must end with its run and not carry over to "b".
    EXPECT_NE(b.fontWeight(), QFont::Bold);
    const QTextCharFormat c3 = FormatAt(back, 3);
    EXPECT_DOUBLE_EQ(c3.fontPointSize(), 18.0);
    EXPECT_TRUE(c3.fontUnderline());
    EXPECT_EQ(c3.font().family(), QStringLiteral("Arial"));
    const QTextBlock second = back.begin().next();
    ASSERT_TRUE(second.isValid());
    EXPECT_NE(second.textList(), nullptr);
    const QTextBlock third = second.next();
    EXPECT_EQ(third.textList(), nullptr);
    EXPECT_EQ(third.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST(RtfStream, RtfOfOtherProgramsReadsAsItsText) {
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                            "{\\*\\generator Other 1.0;}{\\info{\\title Titel}}"
                            "\\viewkind4\\uc1\\pard\\f0\\fs20 Gr\\'fc\\'dfe \\u8364? 5\\par\n"
                            "\\b fett\\b0  \\endash{} ende\\par\n}";
    QTextDocument doc;
    ASSERT_TRUE(Read(doc, rtf));
    EXPECT_EQ(PlainOf(doc), "Grüße € 5\nfett \x96 ende\n");
    // "Grüße € 5" is 9 characters and the paragraph break the 10th, so position 12 reads the "e"
    // of "fett".
    EXPECT_EQ(FormatAt(doc, 12).fontWeight(), QFont::Bold);
}

TEST(RtfStream, BrokenStreamsAreRefused) {
    const char* cases[] = {
        "",                                    // empty
        "plain text",                          // not RTF
        "{\\rtf1 open group",                  // never closed
        "{\\rtf1 a}}",                         // fine, extra brace after the end is ignored
        "{\\rtf1 \\'zz}",                      // bad hex
        "{\\rtf1 \\",                          // cut after the backslash
        "{\\rtf1 {{{{{{{{{{{{{{{{{{{{{{{{{{{", // deep and unbalanced
    };
    // Paired with the cases by index, so a new case needs its entry at the same place here.
    const bool expected[] = {false, false, false, true, false, false, false};
    for (size_t i = 0; i < std::size(cases); ++i) {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("vorher"));
        QTextCursor cursor(&doc);
        // With the cursor behind "vorher", any text inserted before a refusal would show up in the
        // comparison below.
        cursor.movePosition(QTextCursor::End);
        EXPECT_EQ(rtf::Insert(cursor, cases[i]), expected[i]) << cases[i];
        if (!expected[i]) {
            EXPECT_EQ(PlainOf(doc), "vorher") << cases[i];
        }
    }
}

TEST(RtfStream, HostileParametersStayInRange) {
    // Color 1 has components outside 0 to 255, since the empty entry before the first semicolon is
    // color 0. The other parameters are a color number too large for 32 bits, a negative size, an
    // undeclared font and a skip count longer than the text left.
    const std::string rtf = "{\\rtf1{\\colortbl;\\red999\\green-5\\blue20;}"
                            "\\cf99999999999 a\\cf1 b\\fs-4 c\\f77 d\\uc99 \\u-1 x}";
    QTextDocument doc;
    ASSERT_TRUE(Read(doc, rtf));
    // Position 2 is the "b" after \cf1: red 999 is held at 255, green -5 at 0, and blue 20 stays.
    EXPECT_EQ(FormatAt(doc, 2).foreground().color(), QColor(255, 0, 20));
}

} // namespace
