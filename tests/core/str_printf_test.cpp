// StrPrintf: texts shorter and longer than its first buffer come out whole.
#include "core/strings/str_printf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StrPrintfTest, FormatsTextsOfAnyLength) {
    EXPECT_EQ(StrPrintf("%s", ""), "");
    EXPECT_EQ(StrPrintf("%d, %d, %d", 1, -2, 3), "1, -2, 3");
    for (size_t length : {size_t(255), size_t(256), size_t(257), size_t(5000)}) {
        const std::string filler(length, 'x');
        const std::string text = StrPrintf("<%s>%d", filler.c_str(), 7);
        EXPECT_EQ(text, "<" + filler + ">7") << length;
    }
}

} // namespace
