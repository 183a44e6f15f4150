// The exception classes, the floating-point set-up and the saturating conversions.
#include "core/errors/any_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// A message holds at most 79 characters plus the terminating null; anything longer is cut without
// an error. A null pointer is accepted as input and reads back as the empty string, so Message()
// still returns a usable C string.
TEST(AnyError, MessageIsCutAfter79Characters) {
    const std::string text79(79, 'x');
    // The 80th character is a z among y's, so a cut that came one character late would show in the
    // comparison.
    const std::string text80 = std::string(79, 'y') + "z";
    EXPECT_EQ(std::string(AnyError(text79.c_str()).Message()), text79);
    EXPECT_EQ(std::string(MathError(text80.c_str()).Message()), std::string(79, 'y'));
    EXPECT_STREQ(AnyError(nullptr).Message(), "");
}

// Both calls return the same address although the objects and even their classes differ, so the
// second What() overwrites the text the first pointer refers to. Whoever needs the text beyond the
// next What() call has to copy it.
TEST(AnyError, WhatSharesOneBuffer) {
    const AnyError first("erster Fehler");
    const MathError second("zweiter Fehler");
    const char* a = first.What();
    const char* b = second.What();
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "zweiter Fehler");
}

TEST(AnyError, ThrownByValueAndCaughtAsBase) {
    try {
        // The enumerator has the value 10, which selects entry 10 of the message table checked in
        // the next test.
        throw ArryError(ArryError::kIncompatibleShapes, 3);
    } catch (const AnyError& e) {
        EXPECT_STREQ(e.What(), "Arrayformen sind nicht kompatibel");
        EXPECT_EQ(e.Code(), 10);
        // The cast succeeds only because the handler binds a reference: catching by value would
        // slice the object to AnyError and lose Value().
        const auto* arry = dynamic_cast<const ArryError*>(&e);
        ASSERT_NE(arry, nullptr);
        EXPECT_EQ(arry->Value(), 3);
    }
}

// The code is the position in this list, so inserting or reordering a message changes the meaning
// of the codes after it.
TEST(ArryError, TableOfTwelveMessages) {
    const char* expected[] = {
        "Unbekannter Fehler",
        "Ungültiger Array-Index",
        "Ungültige Array-Dimension",
        "Nicht genügend Speicher",
        "Unzulässige Arraygröße",
        "Ungleiche Arraygrößen",
        "Operation nicht zulässig für 1D-Arrays",
        "Operation nur für 1D-Arrays zulässig",
        "Operation für Datentyp nicht möglich",
        "Ungleiche Datentypen",
        "Arrayformen sind nicht kompatibel",
        "Print-Funktion nicht initialisiert",
    };
    for (int32_t code = 0; code < 12; ++code) {
        const ArryError e(code, 7);
        EXPECT_STREQ(e.Message(), expected[code]) << code;
        EXPECT_EQ(e.Code(), code);
    }
    const ArryError size(4, 0);
    EXPECT_STREQ(size.Message(), "Unzulässige Arraygröße");
    EXPECT_EQ(size.Value(), 0);
    EXPECT_EQ(size.Array(), nullptr);

    // A thrown object may be copied on its way to the handler, so a copy has to keep both the text
    // and the code.
    const ArryError copy = size;
    EXPECT_STREQ(copy.Message(), "Unzulässige Arraygröße");
    EXPECT_EQ(copy.Code(), 4);
}

// The result tells whether the value lay within the type's limits before truncation, not whether
// it was a whole number: 32766.9 gives 32766 and true, 32767.9 gives 32767 and false. NaN stores 0
// and counts as true.
TEST(SaturatingConversion, Int16AndUInt16Bounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int16_t expected;
        bool exact;
    };
    const Case int16Cases[] = {
        {32767.0, 32767, true},   {32767.9, 32767, false},  {32766.9, 32766, true},
        {32768.0, 32767, false},  {-32768.0, -32768, true}, {-32768.5, -32768, false},
        {-32767.9, -32767, true}, {1e300, 32767, false},    {nan, 0, true},
    };
    for (const Case& c : int16Cases) {
        // No row expects 1, so a conversion that left its output unwritten would fail here.
        int16_t v = 1;
        EXPECT_EQ(ClampToInt16(c.value, &v), c.exact) << c.value;
        EXPECT_EQ(v, c.expected) << c.value;
    }
    struct UCase {
        double value;
        uint16_t expected;
        bool exact;
    };
    // -0.5 would truncate to a valid 0, yet it lies below the lower limit and so reports false.
    const UCase uint16Cases[] = {
        {65535.0, 65535, true}, {65536.0, 65535, false}, {0.0, 0, true},
        {-0.5, 0, false},       {12.9, 12, true},        {nan, 0, true},
    };
    for (const UCase& c : uint16Cases) {
        uint16_t v = 1;
        EXPECT_EQ(ClampToUInt16(c.value, &v), c.exact) << c.value;
        EXPECT_EQ(v, c.expected) << c.value;
    }
}

// NaN differs by signedness here: the signed conversion stores INT32_MIN, the unsigned one 0, and
// both return true.
TEST(SaturatingConversion, Int32AndUInt32Bounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int32_t expected;
        bool exact;
    };
    const Case int32Cases[] = {
        {2147483647.0, 2147483647, true},
        {2147483647.5, 2147483647, false},
        {2147483648.0, 2147483647, false},
        {-2147483648.0, INT32_MIN, true},
        {-2147483649.0, INT32_MIN, false},
        {-7.9, -7, true},
        {nan, INT32_MIN, true},
    };
    for (const Case& c : int32Cases) {
        int32_t v = 1;
        EXPECT_EQ(ClampToInt32(c.value, &v), c.exact) << c.value;
        EXPECT_EQ(v, c.expected) << c.value;
    }
    struct UCase {
        double value;
        uint32_t expected;
        bool exact;
    };
    // 3000000000.7 exceeds INT32_MAX, so it shows that the upper half of the unsigned range
    // survives the conversion.
    const UCase uint32Cases[] = {
        {4294967295.0, 4294967295u, true},
        {4294967296.0, 4294967295u, false},
        {-0.5, 0, false},
        {3000000000.7, 3000000000u, true},
        {nan, 0, true},
    };
    for (const UCase& c : uint32Cases) {
        uint32_t v = 1;
        EXPECT_EQ(ClampToUInt32(c.value, &v), c.exact) << c.value;
        EXPECT_EQ(v, c.expected) << c.value;
    }
}

TEST(FloatingPoint, OverflowAndInvalidYieldInfinityAndNaN) {
    SetupFloatingPoint();
    // The volatile operands keep the compiler from folding the expressions, so they are evaluated
    // at run time under the state SetupFloatingPoint() has left. 1e308 times 10 exceeds the
    // largest double, about 1.8e308.
    volatile double zero = 0.0;
    volatile double big = 1e308;
    EXPECT_EQ(1.0 / zero, std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(zero / zero));
    EXPECT_TRUE(std::isinf(big * 10.0));
    EXPECT_TRUE(std::isnan(std::sqrt(-1.0 + zero)));
}

} // namespace
