// The input grid (Strg+G) walked in the real program under a window manager:
// values typed row after row, each stored with Enter, reach the data set.
#include "real_program_fixture.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

// Values typed into the input grid of data set 2, each stored with Enter, go
// down the column one after the other; "Ok" (Alt+O) then puts them into the
// data set, which the command window shows. The fifth value stays as it was.
TEST_F(RealProgramTest, TheInputGridTakesRowAfterRow) {
    Start();
    CloseDataSetManager();
    ASSERT_NO_FATAL_FAILURE(OpenInputGrid("2"));
    for (const char* value : {"11", "22", "33", "44"}) {
        ASSERT_TRUE(session.Type(value));
        ASSERT_TRUE(session.Keys({"Return"}));
        QThread::msleep(200);
    }
    ASSERT_TRUE(session.Keys({"alt+o"}));
    QThread::msleep(500);
    OpenCommandWindow();
    EXPECT_EQ(AnswersOf({"?DS(2).X()"}), QStringList{"11 22 33 44 4.8"}) << ShownWindows();
}

} // namespace
