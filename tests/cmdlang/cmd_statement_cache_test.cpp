// Statement trees kept by source offset: a kept tree runs exactly like a parsed
// one, changed text or changed names parse again, declarations are never kept,
// and failures report as the entry point reports them.
#include "cmdlang/cmd_eval.h"

#include "cmdlang/cmd_symbols.h"
#include "script_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

class StatementCacheTest : public ScriptTest {
protected:
    int32_t Exec(int64_t offset, const char* text) {
        return cache->Execute(offset, text, nullptr, &RecordingHost::Callback, &host);
    }
    // A new source runs through a new cache, as every command file has its own.
    std::optional<CmdStatementCache> cache{std::in_place};
};

TEST_F(StatementCacheTest, KeptTreesRunAgainWithTheSameResults) {
    ASSERT_EQ(Run({"VAR I = 0, S = 0, T"}), 0);
    for (int32_t pass = 0; pass < 5; ++pass) {
        ASSERT_EQ(Exec(0, "S = S + I * 2"), 0) << host.LastError();
        ASSERT_EQ(Exec(20, "I = I + 1"), 0);
        ASSERT_EQ(Exec(40, "T = \"abcd\" + I"), 0)
            << host.LastError(); // a literal of the source text
    }
    EXPECT_EQ(Var("S").number, 20);
    EXPECT_EQ(Var("I").number, 5);
    ASSERT_TRUE(Var("T").IsString());
    EXPECT_STREQ(Var("T").text, "");
    EXPECT_EQ(cache->Size(), 3u);
}

TEST_F(StatementCacheTest, ChangedTextAtAnOffsetIsParsedAgain) {
    ASSERT_EQ(Run({"VAR XV = 1"}), 0);
    ASSERT_EQ(Exec(7, "XV = XV * 3"), 0);
    ASSERT_EQ(Exec(7, "XV = XV + 3"), 0);
    ASSERT_EQ(Exec(7, "XV = XV * 3 "), 0);
    EXPECT_EQ(Var("XV").number, 18);
}

// A text the caller keeps at its address skips the compare only at that address:
// other text at the same offset, kept or not, is still parsed again.
TEST_F(StatementCacheTest, KeptTextIsKnownByItsAddressOnly) {
    ASSERT_EQ(Run({"VAR XK = 1"}), 0);
    const char kept[] = "XK = XK * 3";
    const char other[] = "XK = XK + 3";
    auto keptExec = [&](const char* text) {
        return cache->Execute(7, text, nullptr, &RecordingHost::Callback, &host, nullptr, true);
    };
    ASSERT_EQ(keptExec(kept), 0);
    ASSERT_EQ(keptExec(kept), 0);
    ASSERT_EQ(keptExec(kept), 0);
    ASSERT_EQ(Exec(7, "XK = XK * 3"), 0);
    ASSERT_EQ(keptExec(other), 0);
    ASSERT_EQ(keptExec(other), 0);
    ASSERT_EQ(keptExec(kept), 0);
    // ((1 * 3 * 3 * 3 * 3) + 3 + 3) * 3
    EXPECT_EQ(Var("XK").number, 261);
}

TEST_F(StatementCacheTest, DeclarationsAreNeverKept) {
    for (int32_t pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(Exec(0, "VAR YV = 4"), 0) << host.LastError();
        ASSERT_EQ(Exec(10, "YV = YV + 1"), 0);
    }
    // Each pass declared Y anew: 4 + 1.
    EXPECT_EQ(Var("YV").number, 5);
    EXPECT_EQ(cache->Size(), 1u);
}

TEST_F(StatementCacheTest, RenamedSymbolsAreResolvedAgain) {
    ASSERT_EQ(Run({"VAR A = 10, B = 20"}), 0);
    ASSERT_EQ(Exec(0, "B = B + 1"), 0);
    EXPECT_EQ(Var("B").number, 21);
    // B now takes the slot that A had, and A another one: the kept tree's
    // positions would name the wrong variable.
    ClearCommandVariables(3);
    ASSERT_EQ(Run({"VAR B = 100, A = 0"}), 0);
    ASSERT_EQ(Exec(0, "B = B + 1"), 0) << host.LastError();
    EXPECT_EQ(Var("B").number, 101);
    EXPECT_EQ(Var("A").number, 0);
}

TEST_F(StatementCacheTest, FailuresReportEveryTime) {
    ASSERT_EQ(Run({"VAR ZV = 0"}), 0);
    for (int32_t pass = 0; pass < 2; ++pass) {
        host.Clear();
        EXPECT_EQ(Exec(0, "ZV = 1 +"), kCmdSyntaxError);
        EXPECT_NE(host.LastError().find("Syntaxfehler"), std::string::npos) << host.LastError();
        host.Clear();
        EXPECT_EQ(Exec(10, "ZV = \"a\" - 1"), kCmdMathError);
        EXPECT_EQ(host.LastError(), "Numerischer Parameter erwartet!");
    }
    // The failing statement parsed and is kept; the syntax error is not.
    EXPECT_EQ(cache->Size(), 1u);
}

TEST_F(StatementCacheTest, NestedRunsThroughTheSameCacheKeepTheRunningTree) {
    ASSERT_EQ(Run({"VAR N = 0"}), 0);
    // EVAL runs nested in the current context; the outer tree stays alive while a
    // clear of the cache happens between the runs.
    ASSERT_EQ(Exec(0, "N = N + EVAL(\"N = N + 1\") + 1"), 0) << host.LastError();
    cache.emplace();
    for (int32_t pass = 0; pass < 2; ++pass)
        ASSERT_EQ(Exec(0, "N = N + EVAL(\"N = N + 1\") + 1"), 0) << host.LastError();
    EXPECT_EQ(cache->Size(), 1u);
}

TEST_F(StatementCacheTest, OnlyStatementsMetAgainAreKept) {
    ASSERT_EQ(Run({"VAR RV = 0"}), 0);
    // A source run straight through keeps nothing.
    for (int64_t offset = 0; offset < 300; offset += 10)
        ASSERT_EQ(Exec(offset, "RV = RV + 1"), 0);
    EXPECT_EQ(cache->Size(), 0u);
    // A jump back to offset 100 (a loop) keeps what runs again.
    for (int32_t pass = 0; pass < 3; ++pass)
        for (int64_t offset = 100; offset < 130; offset += 10)
            ASSERT_EQ(Exec(offset, "RV = RV + 1"), 0);
    EXPECT_EQ(cache->Size(), 3u);
    EXPECT_EQ(Var("RV").number, 39);
    // A new source starts again from its beginning.
    cache.emplace();
    ASSERT_EQ(Exec(100, "RV = RV + 1"), 0);
    EXPECT_EQ(cache->Size(), 0u);
}

} // namespace

// Number statements run again from the cache give what a fresh parse gives, for
// the operators they use, NaN, infinities and the conditions' requests.
TEST_F(StatementCacheTest, NumberStatementsMatchAFreshParse) {
    struct Case {
        const char* statement;
        const char* variable; // assigned, or null for a condition
    };
    const Case cases[] = {
        {"QA = QA + QB * 2 - QC / 4", "QA"},
        {"QA = -QB + -(QC - 1)", "QA"},
        {"QA = QB / 0", "QA"},
        {"QA = (QB < QC) + (QB >= QC) * 10 + (QB == QB) * 100 + (QB != QC) * 1000", "QA"},
        {"QA = QB <= QC", "QA"},
        {"QA = QB > QC", "QA"},
        {"QA = QN + 1", "QA"},
        {"QA = QN == QN", "QA"},
        {"WHILE(QB < QC)", nullptr},
        {"IF(QN)", nullptr},
        {"ELSIF(QB - QB)", nullptr},
        {"IF(QB * 0 == 0)", nullptr},
        {"QA = SQRT(QB * QC) + SQRT(QA)", "QA"},
        {"QA = SQRT(-QB)", "QA"},
        {"QA = EXP(QB) - LN(QC) + LOG(QC * 20)", "QA"},
        {"QA = SIN(QB) * COS(QC) / TAN(QB) + ATAN(-QC)", "QA"},
        {"QA = LN(QB - QB)", "QA"},
        {"QA = SQRT(QN)", "QA"},
        {"WHILE(SQRT(QB) < QC)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // The reference: a fresh parse every time, three passes.
        ClearCommandVariables(3);
        ASSERT_EQ(Run({"VAR QA = 1, QB = 3, QC = 5, QN", "QN = QB - QB", "QN = QN / QN"}), 0);
        host.Clear();
        for (int32_t pass = 0; pass < 3; ++pass)
            ASSERT_EQ(Run({c.statement}), 0) << host.LastError();
        const double expected = c.variable ? Var(c.variable).number : 0;
        const std::vector<RecordedRequest> expectedLog = host.Log();

        ClearCommandVariables(3);
        cache.emplace();
        ASSERT_EQ(Run({"VAR QA = 1, QB = 3, QC = 5, QN", "QN = QB - QB", "QN = QN / QN"}), 0);
        host.Clear();
        for (int32_t pass = 0; pass < 3; ++pass)
            ASSERT_EQ(Exec(100, c.statement), 0) << host.LastError();
        if (c.variable) {
            const double got = Var(c.variable).number;
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(got));
            } else {
                EXPECT_EQ(got, expected);
            }
        }
        ASSERT_EQ(host.Log().size(), expectedLog.size());
        for (size_t i = 0; i < expectedLog.size(); ++i) {
            EXPECT_EQ(host.Log()[i].type, expectedLog[i].type);
            EXPECT_EQ(host.Log()[i].param1, expectedLog[i].param1);
        }
    }
}

// Calls of the plain functions of one number join a statement's number program;
// other built-in calls leave the statement to its tree.
TEST_F(StatementCacheTest, PlainFunctionsOfANumberRunAsNumberPrograms) {
    ASSERT_EQ(Run({"VAR FA = 0, FB = 4"}), 0);
    const char root[] = "FA = FA + SQRT(FB) * EXP(FB - FB)";
    const char other[] = "FA = MAX(FA, FB)";
    for (int32_t pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(Exec(0, root), 0) << host.LastError();
        ASSERT_EQ(Exec(50, other), 0) << host.LastError();
    }
    EXPECT_EQ(Var("FA").number, 8); // 2, MAX 4; 6, 6; 8, 8
    EXPECT_NE(cache->KeptProgram(0, root), nullptr);
    EXPECT_EQ(cache->KeptProgram(50, other), nullptr);
}

// A kept number statement whose variable has become an array or a string runs
// as the tree does: arrays are computed element by element, strings fail.
TEST_F(StatementCacheTest, NumberStatementsFollowVariablesThatChangeKind) {
    ASSERT_EQ(Run({"VAR KA = 1, KB = 2, KS = 1, KT = 2"}), 0);
    ASSERT_EQ(Exec(0, "KA = KA + KB"), 0);
    ASSERT_EQ(Exec(0, "KA = KA + KB"), 0);
    EXPECT_EQ(Var("KA").number, 5);
    ASSERT_EQ(Run({"KB = VECTOR(1, 2, 3)"}), 0) << host.LastError();
    ASSERT_EQ(Exec(0, "KA = KA + KB"), 0) << host.LastError();
    ASSERT_TRUE(Var("KA").IsArray());
    EXPECT_EQ(Var("KA").array->Count(), 3);
    ASSERT_EQ(Exec(20, "KS = KS - KT"), 0);
    ASSERT_EQ(Exec(20, "KS = KS - KT"), 0);
    EXPECT_EQ(Var("KS").number, -3);
    ASSERT_EQ(Run({"KT = \"x\""}), 0) << host.LastError();
    host.Clear();
    EXPECT_EQ(Exec(20, "KS = KS - KT"), kCmdMathError);
    EXPECT_EQ(host.LastError(), "Numerischer Parameter erwartet!");
    EXPECT_EQ(Var("KS").number, -3);
}

// A condition the host cannot serve fails every time, also when its number
// program runs.
TEST_F(StatementCacheTest, RefusedConditionsFailFromTheCache) {
    ASSERT_EQ(Run({"VAR RC = 1"}), 0);
    host.Answer(kReqWhile, {0});
    for (int32_t pass = 0; pass < 3; ++pass) {
        host.ClearLog();
        EXPECT_EQ(Exec(0, "WHILE(RC > 0)"), kCmdOtherError);
        EXPECT_EQ(host.LastError(), "Bedingte Ausführung in diesem Kontext nicht möglich!");
    }
}
