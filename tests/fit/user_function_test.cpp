// Tests of user formula functions: the parameter table taken from the
// declarations, evaluation through the bound table, and the command language's
// variables left as they were.
#include "fit/models/user_function.h"

#include "cmdlang/cmd_eval.h"

#include <gtest/gtest.h>

namespace {

TEST(UserFunctionTest, ParametersInDeclarationOrderUnderscoredLast) {
    UserFunction f("x", "y");
    ASSERT_TRUE(f.SetDefinition("Var b_=2, Amp=3;\r\ny = AMP*x + b_;", 0)) << f.compiled.ErrorText();
    ASSERT_EQ(f.params.count, 2);
    EXPECT_EQ(f.fitCount, 1);
    // Names keep the case of their first use in the text.
    EXPECT_STREQ(f.params.names[0], "Amp");
    EXPECT_STREQ(f.params.names[1], "b_");
    EXPECT_DOUBLE_EQ(f.params.values[0], 3.0);
    EXPECT_DOUBLE_EQ(f.params.values[1], 2.0);
    EXPECT_EQ(f.params.flags[0], 1);

    double y = 0;
    ASSERT_TRUE(f.compiled.EvalScalar(2.0, &y));
    EXPECT_DOUBLE_EQ(y, 8.0);
    // The tree reads the table: a changed value changes the result at once.
    f.params.values[0] = 10.0;
    ASSERT_TRUE(f.compiled.Reevaluate(&y));
    EXPECT_DOUBLE_EQ(y, 22.0);
}

TEST(UserFunctionTest, CompilationLeavesCommandVariablesAlone) {
    ASSERT_EQ(ExecuteCommandText("Var ufa = 5, ufb = 7", nullptr, nullptr, nullptr, false), kCmdOk);
    UserFunction f("x", "y");
    ASSERT_TRUE(f.SetDefinition("Var ufa=1; y = ufa + x;", 0)) << f.compiled.ErrorText();
    double y = 0;
    ASSERT_TRUE(f.compiled.EvalScalar(1.0, &y));
    EXPECT_DOUBLE_EQ(y, 2.0);
    double v = 0;
    ASSERT_EQ(EvalScalarExpression("ufa*10 + ufb", nullptr, &v, 0), nullptr);
    EXPECT_DOUBLE_EQ(v, 57.0);
    ExecuteCommandText("undef(ufa, ufb)", nullptr, nullptr, nullptr, false);
}

TEST(UserFunctionTest, RefusedDefinitions) {
    UserFunction f("x", "y");
    EXPECT_FALSE(f.SetDefinition("Var t=\"abc\"; y = x;", 0));
    EXPECT_STREQ(f.compiled.ErrorText(), "Ungültiger Parametertyp!");
    EXPECT_FALSE(f.SetDefinition("y = (x;", 0));
    EXPECT_NE(f.compiled.ErrorText()[0], 0);
    EXPECT_FALSE(f.compiled.IsCompiled());
    double y = 0;
    EXPECT_FALSE(f.compiled.EvalScalar(3.0, &y));
    EXPECT_DOUBLE_EQ(y, 3.0);
    EXPECT_STREQ(f.compiled.ErrorText(), "Die Funktion konnte nicht ausgeführt werden!");
}

}  // namespace
