// Printing of arrays through the installed print function: row separators, slice
// headers, per-type element formatting, failing writes and the missing function.
#include "core/arrays/arry_print.h"

#include "core/arrays/arry_scalar_op.h"

#include "arry_scalar_test_util.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Checks the text and the sequence of calls that array printing sends to an installed print
// function. That function is a plain pointer without a context argument, so Capture records into
// globals, which the fixture resets before each of its tests. The fixture also installs Capture
// and afterwards puts the earlier function back; the last test does its own swap because it needs
// no function at all.
std::string gOutput;
int gCalls = 0;
int gFailCall = -1; // the call number (from 0) that fails, or -1

// A failing call is counted but adds no text, so the output shows just what was written before and
// after it.
int Capture(const char* format, ...) {
    const int call = gCalls++;
    if (call == gFailCall) return -1;
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    gOutput += buffer;
    return n;
}

class ArryPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        gOutput.clear();
        gCalls = 0;
        gFailCall = -1;
        // Installing returns the function that was active, which TearDown needs to restore it.
        previous = ArrySetPrintFunc(&Capture);
    }
    void TearDown() override { ArrySetPrintFunc(previous); }

    ArryPrintFunc previous = nullptr;
};

TEST_F(ArryPrintTest, RowsAreSeparatedByOneNewline) {
    Arry a;
    const int32_t sizes[2] = {2, 2};
    a.ConstructN(kArryDouble, 2, sizes);
    a.Ramp(1, 4);
    // Print returns the array itself. The newline comes before each row except the first, so the
    // text does not end with one.
    EXPECT_EQ(&a.Print(), &a);
    EXPECT_EQ(gOutput, "1.000000 2.000000 \n3.000000 4.000000 ");
}

TEST_F(ArryPrintTest, SlicesOfHigherDimensionsGetHeaders) {
    Arry a;
    // The last two dimensions form the rows and columns of a slice; the leading ones are counted
    // through in the headers.
    const int32_t sizes[3] = {2, 2, 2};
    a.ConstructN(kArryInt32, 3, sizes);
    a.Ramp(1, 8);
    a.Print();
    EXPECT_EQ(gOutput, "[0,*,*]\n1 2 \n3 4 \n[1,*,*]\n5 6 \n7 8 ");
    gOutput.clear();
    Arry b;
    const int32_t sizes4[4] = {1, 2, 1, 2};
    b.ConstructN(kArryInt8, 4, sizes4);
    b.Ramp(-1, 2);
    // A caller's format replaces the default one including its trailing space, but headers and
    // newlines stay the same.
    b.Print("%d;");
    EXPECT_EQ(gOutput, "[0,0,*,*]\n-1;0;\n[0,1,*,*]\n1;2;");
}

TEST_F(ArryPrintTest, EveryTypeWithItsDefaultFormat) {
    struct Case {
        int32_t type;
        const char* expected;
    };
    const Case cases[] = {
        {kArryInt8, "-3 2 "},
        {kArryInt32, "-3 2 "},
        {kArryLong, "-3 2 "},
        {kArryFloat, "-3.000000 2.000000 "},
        {kArryDouble, "-3.000000 2.000000 "},
        {kArryLongDouble, "-3.000000 2.000000 "},
        {kArryComplex, "-3.000000,i0.000000 2.000000,i0.000000 "},
    };
    for (const Case& c : cases) {
        gOutput.clear();
        Arry a;
        MakeArry(a, c.type, {-3, 2});
        a.Print();
        EXPECT_EQ(gOutput, c.expected) << c.type;
    }
}

TEST_F(ArryPrintTest, FloatsAndDoublesWriteNonFiniteValuesInTheProgramsForm) {
    Arry a;
    // Negating the NaN sets its sign, which the output shows as -NAN. The precision in the format
    // has no effect on such values.
    MakeArry(
        a, kArryDouble,
        {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::quiet_NaN(), 1});
    a.Print("%.1f ");
    EXPECT_EQ(gOutput, "+INF -NAN 1.0 ");
    gOutput.clear();
    MakeArry(a, kArryFloat, {-std::numeric_limits<double>::infinity()});
    a.Print();
    EXPECT_EQ(gOutput, "-INF ");
}

TEST_F(ArryPrintTest, AFailedWriteEndsTheRowOnly) {
    Arry a;
    const int32_t sizes[2] = {2, 3};
    a.ConstructN(kArryInt32, 2, sizes);
    a.Ramp(1, 6);
    // Call 0 writes 1, call 1 fails and the 3 is not tried. Call 2 is the newline, and calls 3 to
    // 5 write the second row.
    gFailCall = 1; // the second element of the first row
    a.Print();
    EXPECT_EQ(gOutput, "1 \n4 5 6 ");
    // A failing row separator ends that row as well.
    gOutput.clear();
    gCalls = 0;
    // Calls 0 to 2 write the first row, so call 3 is the newline before the second. Numbering
    // starts again only because gCalls was reset.
    gFailCall = 3;
    a.Print();
    EXPECT_EQ(gOutput, "1 2 3 ");
}

TEST(ArryPrint, WithoutAPrintFunctionRaisesError11) {
    const ArryPrintFunc previous = ArrySetPrintFunc(nullptr);
    Arry a;
    MakeArry(a, kArryDouble, {1});
    // This proves that Print throws; the block below then looks at the message and the array
    // carried by the error.
    ExpectArryError([&] { a.Print(); }, ArryError::kNoPrintFunction, 0);
    try {
        a.Print();
    } catch (const ArryError& e) {
        EXPECT_STREQ(e.Message(), "Print-Funktion nicht initialisiert");
        EXPECT_EQ(e.Array(), &a);
    }
    // The operation code itself prints nothing without a function.
    ArryScalarOp(a, kArryPrint, const_cast<char*>("%f"), nullptr);
    // The print function is shared by the whole process, so it has to be put back for the tests
    // that follow.
    ArrySetPrintFunc(previous);
}

} // namespace
