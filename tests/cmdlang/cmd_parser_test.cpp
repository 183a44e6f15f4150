// The parser: syntax errors and their quoted context, tree shapes (folding and
// rewriting of negations), argument padding, declarations acting while parsing.
#include "cmdlang/cmd_parser.h"

#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_eval.h"
#include "cmdlang/cmd_symbols.h"
#include "recording_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Fixture with two ways into the parser: SyntaxMessage runs a whole statement and returns only the
// error text, while Parse drives the member parser directly and returns the tree for inspection.
class CmdParserTest : public ::testing::Test {
protected:
    // Declared variables outlive a single statement, so leftovers from another test would change
    // results: "A B" must fail on an undeclared A, and FullVariableSection counts from an empty
    // section.
    void SetUp() override { ClearCommandVariables(3); }
    void TearDown() override { ClearCommandVariables(3); }

    // The syntax message of a statement, "" when it parses.
    std::string SyntaxMessage(const char* text) {
        NewStr message;
        const int32_t code = ExecuteCommandText(text, nullptr, nullptr, nullptr, false, &message);
        // Other failures also give "", so an empty result proves that the statement parsed, not
        // that it ran successfully.
        return code == kCmdSyntaxError ? message.Text() : "";
    }

    // Parses in a context that lives as long as the fixture.
    const CmdNode* Parse(const char* text) {
        context.SetSource(text);
        parser.SetText(text, 0);
        const CmdNode* tree = parser.ParseExpression();
        // ParseExpression can stop before the end of the text without an error. Leftover text such
        // as the 2 in "1 2" is turned into an error here, so callers get null instead of a partial
        // tree.
        if (parser.Error() == kSynNone && !parser.AtEnd()) parser.SetError(kSynOperatorExpected);
        return parser.Error() == kSynNone ? tree : nullptr;
    }

    // The order of these members matters: scope takes the address of context, and destruction runs
    // in reverse, so context outlives both scope and parser.
    CmdContext context{nullptr, nullptr};
    CmdContextScope scope{&context};
    CmdParser parser;
};

// Cuts off everything up to and including the six-character marker. A message without the marker
// comes back whole, so "" stays "" and can be compared as success.
std::string Tail(const std::string& message) {
    const size_t at = message.find("<<--  ");
    return at == std::string::npos ? message : message.substr(at + 6);
}

TEST_F(CmdParserTest, ErrorTexts) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"1 +", "Unbekanntes Symbol"},
        {"(1 + 2", "')' erwartet (zu viele Parameter?)"},
        {"SIN(1, 2)", "')' erwartet (zu viele Parameter?)"},
        {"GETERROR", "'(' erwartet"},
        {"PI B", "Operator erwartet"},
        {"1 2", "Operator erwartet"},
        {"VAR SIN", "Der Bezeichner wird schon verwendet"},
        {"VAR 5", "Der Bezeichner wird schon verwendet"},
        {"VAR", "Bezeichner erwartet"},
        {"VAR ABCDEFGHIJKLMNOP", "Der Bezeichner ist zu lang"},
        {"VAR @", "Unbekanntes Zeichen"},
        {"2 ++ 3", "Unbekanntes Zeichen"},
        {"PI - INF", "Operator erwartet"},
        {"A B", "Unbekanntes Symbol"},
        {"SIN.GETTYPE()", "'(' erwartet"},
        {"1 .SIN", "'(' erwartet"},
        {"1 .PI", "OO-Notation ist an dieser Stelle nicht möglich"},
        {"1 .DS()", "OO-Notation ist an dieser Stelle nicht möglich"},
        {"SET(1, 2)", "Diese Funktion kann nur auf Objekte angewandt werden"},
        {"1; 2", "Unbekanntes Zeichen"},
        {"", "Unbekanntes Symbol"},
        {")", "Unbekanntes Symbol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message = SyntaxMessage(c.text);
        EXPECT_EQ(Tail(message), c.error);
        // Searching backwards from position 0 can only match at the very start, so this checks the
        // prefix.
        EXPECT_EQ(message.rfind("\nSyntaxfehler:  ", 0), 0u);
    }
}

TEST_F(CmdParserTest, MessageQuotesTheContext) {
    EXPECT_EQ(SyntaxMessage("1 +"), "\nSyntaxfehler:  1 +...   <<--  Unbekanntes Symbol");
    EXPECT_EQ(SyntaxMessage("pi b"), "\nSyntaxfehler:  pi b...   <<--  Operator erwartet");
    // The context ends 10 characters after the failing token's start.
    EXPECT_EQ(SyntaxMessage("pi bcdefghijklmn"),
              "\nSyntaxfehler:  pi bcdefghijk...   <<--  Operator erwartet");
    // Far into a long statement: "..." and 50 characters from 40 before the token.
    std::string text(80, ' ');
    // Builds "1+1+...1+", which ends in an operator, so the ")" that follows stands where an
    // operand is needed.
    for (int32_t i = 0; i < 80; ++i)
        text[size_t(i)] = (i % 2) ? '+' : '1';
    text += " )" + std::string(18, ' ') + "x";
    text.resize(100, 'x');
    const std::string message = SyntaxMessage(text.c_str());
    const int32_t p = 81; // where ")" starts
    // With p = 81 the quote covers indexes 41 to 90: 40 characters before the bracket and 10 from
    // it onwards. The leading "..." shows that the start was cut off.
    EXPECT_EQ(message, "\nSyntaxfehler:  ..." + text.substr(size_t(p - 40), 50) +
                           "...   <<--  Unbekanntes Symbol");
}

TEST_F(CmdParserTest, NegationsAreFoldedAndRewritten) {
    const CmdNode* t = Parse("-3");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, kNodeConstant);
    EXPECT_EQ(t->value.number, -3);

    t = Parse("-0");
    ASSERT_TRUE(t);
    // -0 equals 0 in a comparison, so only the sign bit shows that folding kept the sign.
    EXPECT_TRUE(std::signbit(t->value.number));

    // Variables are used as operands because constants could be folded away, leaving no operator
    // node to examine.
    CmdSymbolTable::NewVariable("X_", kCmdNumRef);
    CmdSymbolTable::NewVariable("B_", kCmdNumRef);
    t = Parse("-X_");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, kNodeCall);
    EXPECT_EQ(t->symbol, CmdSymbolTable::kNegate);

    // a - -b becomes a + b, and the right operand is the bare variable.
    t = Parse("X_ - -B_");
    ASSERT_TRUE(t);
    EXPECT_STREQ(CmdSymbolTable::At(t->symbol).name, "+");
    EXPECT_EQ(t->right->kind, kNodeVariable);

    // -a + b becomes b - a, so the operands change places and B_ is now on the left.
    t = Parse("-X_ + B_");
    ASSERT_TRUE(t);
    EXPECT_STREQ(CmdSymbolTable::At(t->symbol).name, "-");
    EXPECT_EQ(t->left->symbol, CmdSymbolTable::Find("B_", 0, CmdSymbolTable::kEntryCount));

    // The negation moves out of the product: a * -b becomes -(a * b), with the negation at the
    // root.
    t = Parse("X_ * -B_");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->symbol, CmdSymbolTable::kNegate);
    EXPECT_STREQ(CmdSymbolTable::At(t->right->symbol).name, "*");

    // Two negations in a quotient cancel, leaving plain variables on both sides.
    t = Parse("-X_ / -B_");
    ASSERT_TRUE(t);
    EXPECT_STREQ(CmdSymbolTable::At(t->symbol).name, "/");
    EXPECT_EQ(t->left->kind, kNodeVariable);
    EXPECT_EQ(t->right->kind, kNodeVariable);

    t = Parse("!0");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, kNodeConstant);
    EXPECT_EQ(t->value.number, 1);
}

TEST_F(CmdParserTest, CallsArePaddedWithOmittedArguments) {
    // SIN takes one argument, so the omitted value hangs directly on the call without a comma
    // node.
    const CmdNode* t = Parse("SIN()");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, kNodeCall);
    ASSERT_TRUE(t->right);
    EXPECT_EQ(t->right->value.type, kCmdOmitted);

    t = Parse("EXEC(\"a\", , 3)");
    ASSERT_TRUE(t);
    // comma(comma(comma(a, omitted), 3), omitted)
    const CmdNode* list = t->right;
    // The list leans to the left: the last argument is the right child of the root, and the first
    // lies deepest on the left.
    ASSERT_EQ(list->kind, kNodeComma);
    EXPECT_EQ(list->right->value.type, kCmdOmitted);
    EXPECT_EQ(list->left->right->kind, kNodeConstant);
    EXPECT_EQ(list->left->left->right->value.type, kCmdOmitted);
    EXPECT_EQ(list->left->left->left->kind, kNodeLiteral);

    // Object notation: the object is the first element, the symbol negative.
    t = Parse("2 .SIN()");
    ASSERT_TRUE(t);
    EXPECT_LT(t->symbol, 0);
    EXPECT_EQ(t->right->kind, kNodeConstant);

    // "**" is left-associative, unary minus binds tighter.
    t = Parse("2**3**2");
    ASSERT_TRUE(t);
    // The grouping is (2**3)**2 = 64, not 2**(3**2) = 512, so the inner power is the left child.
    EXPECT_EQ(t->left->kind, 16);
}

TEST_F(CmdParserTest, DeclarationsActWhileParsing) {
    // Parse only builds the tree and evaluates nothing, yet both names are in the table
    // afterwards. Find returns 0 for a missing name.
    ASSERT_TRUE(Parse("VAR A_ = 1, B_"));
    const CmdSections& s = CmdSymbolTable::Sections();
    EXPECT_GT(CmdSymbolTable::Find("A_", s.uis, s.uie), 0);
    EXPECT_GT(CmdSymbolTable::Find("B_", s.uis, s.uie), 0);

    // The answer is already in the node's value after parsing. Lower case, quotes and missing
    // brackets are accepted, and an unknown name gives 0 instead of a syntax error.
    const CmdNode* t = Parse("ISDEF(\"sin\")");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->value.number, 1);
    t = Parse("ISDEF(QQQ)");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->value.number, 0);
    t = Parse("ISDEF \"X12\"");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->value.number, 1);
    t = Parse("ISDEF A_");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->value.number, 1);

    // UNDEF removes the entry during parsing and yields 1; repeating it finds nothing and yields
    // 0, without an error.
    t = Parse("UNDEF A_");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->value.number, 1);
    EXPECT_EQ(CmdSymbolTable::Find("A_", s.uis, s.uie), 0);
    t = Parse("UNDEF A_");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->value.number, 0);
}

TEST_F(CmdParserTest, FullVariableSection) {
    char text[32];
    // N0 to N170 fill the section; each declaration is a separate run, and its variable stays for
    // the next.
    for (int32_t i = 0; i < 171; ++i) {
        std::snprintf(text, sizeof text, "VAR N%d", int(i));
        ASSERT_EQ(SyntaxMessage(text), "") << text;
    }
    EXPECT_EQ(Tail(SyntaxMessage("VAR ONEMORE")), "Zu viele Einträge in der Symboltabelle");
    // N5 already exists, so declaring it again needs no free entry and succeeds even when the
    // section is full.
    EXPECT_EQ(SyntaxMessage("VAR N5"), "");
}

TEST_F(CmdParserTest, DeepNestingIsAnErrorNotACrash) {
    std::string deep(5000, '(');
    deep += "1";
    deep += std::string(5000, ')');
    EXPECT_EQ(Tail(SyntaxMessage(deep.c_str())),
              "Ausdruck zu tief verschachtelt (höchstens 200 Ebenen aus Klammern, Vorzeichen und "
              "Aufrufen)");
    // A long list is flat rather than nested in brackets, so it meets the length limit instead of
    // the depth limit.
    std::string list = "?1";
    for (int32_t i = 0; i < 20000; ++i)
        list += ", ?1";
    const std::string tooLong = "Ausdruck zu lang (höchstens 1000 Operationen hintereinander; "
                                "bitte auf mehrere Zeilen verteilen)";
    EXPECT_EQ(Tail(SyntaxMessage(list.c_str())), tooLong);
    // A long sum on one line is taken up to the limit; beyond it the message
    // names the limit, not an unknown expression.
    for (const int32_t terms : {900, 1100}) {
        // 900 terms need 899 additions and stay under the limit of 1000; 1100 terms need 1099 and
        // exceed it.
        std::string sum = "?1";
        for (int32_t i = 1; i < terms; ++i)
            sum += "+1";
        EXPECT_EQ(Tail(SyntaxMessage(sum.c_str())), terms == 900 ? "" : tooLong) << terms;
    }
    // Prefix operators nest without any brackets. The test only requires some syntax message here,
    // not a particular one.
    std::string minus(20000, '!');
    minus += "1";
    EXPECT_NE(SyntaxMessage(minus.c_str()), "");
}

} // namespace
