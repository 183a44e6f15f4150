// The tokeniser: numbers in every form, signed infinities and NaN, string
// literals with doubled and joined quotes, names, operators, component references.
#include "cmdlang/cmd_tokeniser.h"

#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_symbols.h"
#include "cmdlang/cmd_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Tokenises a text in a context whose source is the text itself.
class Tokens {
public:
    // The scope refers to the context, so context has to be declared before it: members are built
    // in that order and destroyed in reverse.
    explicit Tokens(const char* text) : context(nullptr, text), scope(&context) {
        // A length of 0 means the whole text up to its terminator.
        tok.SetText(text, 0);
    }
    const CmdToken& Next() {
        tok.NextToken();
        return tok.Token();
    }
    // Public, because tests also call Error, PushBack, Accept and PeekChar on it directly.
    CmdTokeniser tok;

private:
    CmdContext context;
    CmdContextScope scope;
};

struct NumberCase {
    const char* text;
    double value;
};

TEST(CmdTokeniserTest, NumbersInEveryForm) {
    // Edge cases: a prefix without digits is 0, quotes may group binary digits (1010'0101 is 128 +
    // 32 + 4 + 1 = 165), and an E without digits adds no exponent, so 7E is 7.
    const NumberCase cases[] = {
        {"0x1F", 31},  {"0X", 0}, {"0B1010'0101", 165}, {"1.5E-3", 0.0015}, {".5", 0.5}, {"12", 12},
        {"1e3", 1000}, {"2.", 2}, {"0xff", 255},        {"7E", 7},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        Tokens t(c.text);
        const CmdToken& k = t.Next();
        EXPECT_EQ(k.tokenClass, kTokNumber);
        // A number's text is this fixed mark and not its spelling; the value is only in number.
        EXPECT_STREQ(k.text, "#");
        EXPECT_DOUBLE_EQ(k.number, c.value);
    }
}

TEST(CmdTokeniserTest, SignedNonFiniteIsOneToken) {
    {
        Tokens t("-INF");
        const CmdToken& k = t.Next();
        EXPECT_EQ(k.tokenClass, kTokNumber);
        EXPECT_TRUE(std::isinf(k.number) && k.number < 0);
    }
    {
        Tokens t("+nan");
        const CmdToken& k = t.Next();
        EXPECT_EQ(k.tokenClass, kTokNumber);
        EXPECT_TRUE(std::isnan(k.number));
        EXPECT_FALSE(std::signbit(k.number));
    }
    {
        // The sign joins only a complete INF or NAN. With a letter following, the minus is a token
        // of its own and the rest an ordinary name.
        Tokens t("-INFX");
        EXPECT_STREQ(t.Next().text, "-");
        const CmdToken& k = t.Next();
        EXPECT_EQ(k.tokenClass, kTokName);
        EXPECT_STREQ(k.text, "INFX");
    }
}

TEST(CmdTokeniserTest, StringLiteralsRecordTheirStart) {
    // The text reads "ab""c", two blanks, "d", then 1. A doubled quote stands for one quote and
    // neighbouring literals are joined, giving ab"cd.
    const char* text = "\"ab\"\"c\"  \"d\" 1";
    Tokens t(text);
    const CmdToken& k = t.Next();
    EXPECT_EQ(k.tokenClass, kTokString);
    // The index just behind the opening quote, counted in the context's source. The token holds no
    // decoded text; DecodeLiteral produces it from this position.
    EXPECT_EQ(k.literalPos, 1);
    NewStr decoded;
    DecodeLiteral(text, k.literalPos, decoded);
    EXPECT_STREQ(decoded.Text(), "ab\"cd");
    EXPECT_EQ(t.Next().tokenClass, kTokNumber);
}

TEST(CmdTokeniserTest, LiteralWithoutSourceIsUnknownCharacter) {
    // Built by hand instead of with Tokens, which would supply a source. Without one a literal has
    // no position to record and is refused.
    CmdContext context(nullptr, nullptr);
    CmdContextScope scope(&context);
    CmdTokeniser tok;
    tok.SetText("\"x\"", 0);
    tok.NextToken();
    EXPECT_EQ(tok.Token().tokenClass, kTokUnknown);
    EXPECT_EQ(tok.Error(), kSynUnknownChar);
}

TEST(CmdTokeniserTest, NamesAndComponents) {
    // Lower case is accepted and turned into upper case. X3A is a name, since a letter after the
    // digits rules out a component, and myvar is a name although no such variable exists.
    Tokens t("x3 X3A sin pi myvar Z0 y12");
    const CmdToken* k = &t.Next();
    EXPECT_EQ(k->tokenClass, kTokComponent);
    EXPECT_EQ(k->dataSet, 3);
    EXPECT_EQ(k->text[0], 'X');
    EXPECT_EQ(t.Next().tokenClass, kTokName);
    EXPECT_EQ(t.Next().tokenClass, kTokFunction);
    EXPECT_EQ(t.Next().tokenClass, kTokConstant);
    EXPECT_EQ(t.Next().tokenClass, kTokName);
    k = &t.Next();
    EXPECT_EQ(k->tokenClass, kTokComponent);
    EXPECT_EQ(k->dataSet, 0);
    k = &t.Next();
    EXPECT_EQ(k->tokenClass, kTokComponent);
    EXPECT_EQ(k->text[0], 'Y');
    EXPECT_EQ(k->dataSet, 12);
    EXPECT_EQ(t.Next().tokenClass, kTokEnd);
}

TEST(CmdTokeniserTest, NameLengthLimit) {
    {
        Tokens t("ABCDEFGHIJKLMNO");
        EXPECT_EQ(t.Next().tokenClass, kTokName);
        EXPECT_EQ(t.tok.Error(), kSynNone);
    }
    {
        // The limit of fifteen is the one NewVariable has, so a name that passes here also fits
        // the symbol table.
        Tokens t("ABCDEFGHIJKLMNOP");
        EXPECT_EQ(t.Next().tokenClass, kTokUnknown);
        EXPECT_EQ(t.tok.Error(), kSynNameTooLong);
    }
}

TEST(CmdTokeniserTest, OperatorsAndErrors) {
    struct Case {
        const char* text;
        // For an operator the class is its precedence from the symbol table, so ** is expected as
        // 16.
        int32_t tokenClass;
        int32_t error;
    };
    const Case cases[] = {
        {"**", 16, kSynNone},
        {"<=", 12, kSynNone},
        {"+=", 4, kSynNone},
        {"?", 5, kSynNone},
        {"[", 18, kSynNone},
        {"]", 3, kSynNone},
        {"++", kTokUnknown, kSynUnknownChar},
        {";x", kTokUnknown, kSynUnknownChar},
        {"@", kTokUnknown, kSynUnknownChar},
        {"$", kTokUnknown, kSynUnknownChar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tokens t(c.text);
        EXPECT_EQ(t.Next().tokenClass, c.tokenClass);
        EXPECT_EQ(t.tok.Error(), c.error);
    }
}

TEST(CmdTokeniserTest, CommentsTrailingSemicolonsAndPushBack) {
    // The comment ends at the line break, and semicolons with nothing behind them count as the end
    // of the text; the ;x case above is an error.
    Tokens t("  5 // rest ; \n ;; ");
    EXPECT_EQ(t.Next().tokenClass, kTokNumber);
    EXPECT_EQ(t.Next().tokenClass, kTokEnd);
    EXPECT_TRUE(t.tok.AtEnd());

    Tokens u("A + 1");
    u.Next();
    // The next call returns A a second time, so the text is not at its end.
    u.tok.PushBack();
    EXPECT_FALSE(u.tok.AtEnd());
    EXPECT_EQ(u.Next().tokenClass, kTokName);
    // Looks past the blank without consuming anything; Accept consumes the character only if it
    // matches, which is why the second Accept meets the 1 and fails.
    EXPECT_EQ(u.tok.PeekChar(), '+');
    EXPECT_TRUE(u.tok.Accept('+'));
    EXPECT_FALSE(u.tok.Accept('+'));
}

TEST(CmdTokeniserTest, SetTextLengthLimit) {
    Tokens t("12345");
    t.tok.SetText("12345", 3);
    EXPECT_DOUBLE_EQ(t.Next().number, 123);
    // A length beyond the text is harmless to the result: reading stops at the terminator after
    // five digits.
    t.tok.SetText("12345", 9);
    EXPECT_DOUBLE_EQ(t.Next().number, 12345);
}

} // namespace
