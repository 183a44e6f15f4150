// The program's expression hooks reach the command language from number fields,
// data-set grid cells and diagram texts.
#include "shell/app/expression_hooks.h"

#include "plot/draw/rich_text.h"
#include "uikit/controls/hedit.h"

#include <gtest/gtest.h>

namespace {

TEST(ExpressionHooks, NumberFieldsAndDiagramTextsEvaluateCommandLanguage) {
    const ScalarEvaluator savedScalar = GetScalarEvaluatorForTesting();
    InstallExpressionHooks();

    double v = 0;
    EXPECT_EQ(EvaluateScalar("= 2 * SQRT(9)", &v), nullptr);
    EXPECT_DOUBLE_EQ(v, 6.0);
    EXPECT_NE(EvaluateScalar("2 *", &v), nullptr);

    // Only the given length of a diagram text's expression counts.
    ASSERT_TRUE(EvaluateExpression("1+2)|rest", 3, nullptr, &v));
    EXPECT_DOUBLE_EQ(v, 3.0);
    EXPECT_FALSE(EvaluateExpression("1+", 2, nullptr, &v));

    SetScalarEvaluator(savedScalar);
    SetRichTextEvaluator(nullptr); // the test programs install none
}

} // namespace
