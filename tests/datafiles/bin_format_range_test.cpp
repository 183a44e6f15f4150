// Tests of the range check and the element codes of the raw binary format.
#include "datafiles/bin_format_range.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// An offset equal to the length already counts as behind the end, so an empty file has no valid
// start. Type 2 takes 4 bytes: 4 + 24 × 4 = 100 just fits, 25 elements do not. INT32_MAX × 8 would
// wrap to -8 in 32 bits and pass.
TEST(BinFormatRange, StartAndDataRange) {
    struct Case {
        int32_t offset, count, type;
        int64_t length;
        const char* error;
    };
    const char* start = "Die angegebene Startposition liegt hinter dem Dateiende!";
    const char* range = "Der angegebene Datenbereich reicht über das Dateiende hinaus!";
    const Case cases[] = {
        {0, -1, 7, 8, nullptr},
        {8, -1, 7, 8, start},
        {0, 0, 7, 0, start},
        {0, 1, 7, 8, nullptr},
        {1, 1, 7, 8, range},
        {4, 24, 2, 100, nullptr},
        {4, 25, 2, 100, range},
        // count × size beyond 32 bits must not wrap into a small number
        {0, INT32_MAX, 7, 100, range},
    };
    for (const Case& c : cases) {
        BinImportFormat format;
        format.offset = c.offset;
        format.count = c.count;
        format.elementType = c.type;
        // EXPECT_STREQ takes two null pointers as equal, so the cases without an error need no
        // branch.
        EXPECT_STREQ(CheckBinImportRange(format, c.length), c.error) << c.offset << " " << c.count;
    }
}

TEST(BinFormatRange, ElementCodesOfTheFormatGroup) {
    const int32_t withSign[6] = {0, 1, 2, 6, 7, 8};
    const int32_t withoutSign[6] = {3, 4, 5, 6, 7, 8};
    for (int32_t choice = 0; choice < 6; ++choice) {
        // The sign matters only for choices 0 to 2; from 3 on both tables agree, and both codes
        // lead back to one choice.
        EXPECT_EQ(BinElementCode(choice, true), withSign[choice]);
        EXPECT_EQ(BinElementCode(choice, false), withoutSign[choice]);
        EXPECT_EQ(BinElementChoice(withSign[choice]), choice);
        EXPECT_EQ(BinElementChoice(withoutSign[choice]), choice);
    }
}

} // namespace
