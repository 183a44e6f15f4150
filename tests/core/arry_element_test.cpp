// One element as a double and back, by the engine's rule and by the rule for
// values a person types.
#include "core/arrays/arry_element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// The engine's rule wraps where the typed rule clamps: 300.7 is cut to 300, whose low byte is 300
// - 256 = 44, against 127. NaN becomes INT32_MIN as an engine int32 but 0 when typed.
TEST(ArryElement, EngineConversionAndTypedValuesDifferOnlyOutsideTheRange) {
    const struct {
        double value;
        int32_t engine8, typed8, engine32, typed32;
    } cases[] = {
        {300.7, 44, 127, 300, 300},
        {-3.9, -3, -3, -3, -3},
        {NAN, 0, 0, INT32_MIN, 0},
        {1e12, 0, 127, INT32_MIN, INT32_MAX},
        {-1e12, 0, -128, INT32_MIN, INT32_MIN},
    };
    for (const auto& c : cases) {
        int8_t b = 1;
        int32_t i = 1;
        ArryElementFromDouble(kArryInt8, &b, c.value);
        EXPECT_EQ(b, c.engine8) << c.value;
        ArryElementFromTypedDouble(kArryInt8, &b, c.value);
        EXPECT_EQ(b, c.typed8) << c.value;
        ArryElementFromDouble(kArryInt32, &i, c.value);
        EXPECT_EQ(i, c.engine32) << c.value;
        ArryElementFromTypedDouble(kArryInt32, &i, c.value);
        EXPECT_EQ(i, c.typed32) << c.value;
        // A double holds each int32 exactly, so reading back loses nothing.
        EXPECT_EQ(ArryElementAsDouble(kArryInt32, &i), double(c.typed32)) << c.value;
    }
    // A complex element reads as its real part alone, and writing a real number clears the
    // imaginary part.
    ArryComplex z{1, 2};
    EXPECT_EQ(ArryElementAsDouble(kArryComplex, &z), 1.0);
    ArryElementFromTypedDouble(kArryComplex, &z, 5.5);
    EXPECT_EQ(z.re, 5.5);
    EXPECT_EQ(z.im, 0.0);
}

} // namespace
