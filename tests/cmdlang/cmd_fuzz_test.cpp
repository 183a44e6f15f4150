// Random and truncated statements never crash the interpreter: each one ends
// with one of the result codes, and the interpreter is left without a context.
#include "cmdlang/cmd_eval.h"

#include "cmdlang/cmd_symbols.h"
#include "fake_data_sets.h"
#include "recording_host.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Pieces that statements are made of: names of every section, numbers in their
// forms, literals, operators, brackets and declaration words.
const char* const kPieces[] = {
    "A",
    "B",
    "V1",
    "X1",
    "Y2",
    "THIS",
    "PI",
    "E",
    "1",
    "0x1F",
    "0B101",
    ".5",
    "1E3",
    "-INF",
    "+NAN",
    "\"s\"",
    "\"a\"\"b\"",
    "+",
    "-",
    "*",
    "/",
    "%",
    "**",
    "==",
    "!=",
    "<",
    ">=",
    "&&",
    "||",
    "&",
    "|",
    "^",
    "~",
    "!",
    "?",
    "=",
    "+=",
    "-=",
    "*=",
    "/=",
    ",",
    "(",
    ")",
    "[",
    "]",
    ".",
    "VAR",
    "HANDLE",
    "ISDEF",
    "UNDEF",
    "SIN(",
    "DS(",
    "ASSIGN(",
    "SET(",
    "GETTYPE(",
    "EVAL(",
    "IF(",
    "ELSE",
    "WHILE(",
    "EXP(",
    "PRINT(",
    "EXEC(",
    "FOREACH(",
    "FORRGB(",
    "HANDLE()",
    "TOOLBUTTON(",
    "SETEVENTLINK(",
    "//",
    ";",
    "@",
    "CLRVARS",
    "CLRHNDLS",
    "GETEVENTINFO(",
    "ABCDEFGHIJKLMNOP",
    "\"",
    " ",
};

TEST(CmdFuzzTest, RandomStatementsEndWithAResultCode) {
    std::mt19937 random(12345);
    const int32_t pieceCount = int32_t(sizeof(kPieces) / sizeof(kPieces[0]));
    std::uniform_int_distribution<int32_t> piece(0, pieceCount - 1);
    std::uniform_int_distribution<int32_t> length(1, 12);
    RecordingHost host;
    int32_t counts[5] = {};
    for (int32_t i = 0; i < 4000; ++i) {
        std::string text;
        const int32_t n = length(random);
        for (int32_t k = 0; k < n; ++k) {
            text += kPieces[piece(random)];
            if (random() % 2) text += ' ';
        }
        // Every fourth statement is cut off somewhere.
        if (i % 4 == 3 && !text.empty()) text.resize(random() % text.size());
        host.Clear();
        const int32_t code = host.Run(text.c_str());
        ASSERT_TRUE(code <= 0 && code >= -4) << text;
        ++counts[-code];
        ASSERT_EQ(CmdContext::Current(), nullptr) << text;
        if (i % 500 == 0) ClearCommandVariables(3);

        double x = 0;
        const char* error = EvalScalarExpression(text.c_str(), nullptr, &x, 0);
        (void)error;
        ASSERT_EQ(CmdContext::Current(), nullptr) << text;
    }
    // The generator reaches both good statements and every kind of failure.
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[4], 0);
    ClearCommandVariables(3);
}

// Well-formed pieces joined into statements: variables change their kind, are
// cleared and undefined while operands still refer to them, arrays go in and out
// of data sets, and nested runs change the source text.
const char* const kStatements[] = {
    "VAR A",
    "VAR B",
    "HANDLE H",
    "ASSIGN(A, 1, 2, 3)",
    "ASSIGN(B, A, A)",
    "A = A * 2",
    "B = A + SIN(A)",
    "A = \"s\"",
    "A = 5",
    "CLRVARS",
    "CLRHNDLS",
    "UNDEF A",
    "UNDEF B",
    "A += A",
    "B = A == 2",
    "A * (CLRVARS, 1)",
    "(UNDEF A) + A",
    "EVAL(\"A = 1\")",
    "EVAL(\"VAR A\")",
    "A.FOREACH(B)",
    "X1 = A",
    "A = X2",
    "Y1 = 3",
    "H = DS(1)",
    "H.SET(DS(2))",
    "DS(1) = DS(2)",
    "?A",
    "?B",
    "A = A",
    "ASSIGN(A, A)",
    "A = -A",
    "B = A ** 2",
    "IF(A)",
    "ELSE",
    "A.FORRGB(B, A)",
    "ASSIGN(A, B)",
    "ASSIGN(B, 1)",
    "A.GETTYPE()",
    "SIN(A) = 1",
    "EVAL(\"CLRVARS\")",
};

TEST(CmdFuzzTest, WellFormedPiecesKeepValuesValid) {
    std::mt19937 random(4711);
    const int32_t count = int32_t(sizeof(kStatements) / sizeof(kStatements[0]));
    std::uniform_int_distribution<int32_t> pick(0, count - 1);
    std::uniform_int_distribution<int32_t> length(1, 5);
    FakeChain chain(3);
    chain.Fill(0, 0, 3, 0);
    chain.Fill(1, 0, 3, 1);
    RecordingHost host;
    int32_t good = 0;
    for (int32_t i = 0; i < 3000; ++i) {
        std::string text = kStatements[pick(random)];
        const int32_t n = length(random);
        for (int32_t k = 1; k < n; ++k) {
            text += ", ";
            text += kStatements[pick(random)];
        }
        host.Clear();
        const int32_t code = host.Run(text.c_str(), &chain.Access());
        ASSERT_TRUE(code <= 0 && code >= -4) << text;
        if (code == 0) ++good;
    }
    EXPECT_GT(good, 100);
    ClearCommandVariables(3);
}

} // namespace
