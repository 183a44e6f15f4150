// Field tables copy a packed record's fields to and from a class in both
// directions, converting where the types differ.
#include "core/containers/record_fields.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Params {
    double thickness = 0;
    bool enabled = false;
    int32_t count = 0;
    double carriers[3] = {};
};

#pragma pack(push, 1)
struct Record {
    uint8_t tag;
    double thickness;
    int16_t enabled;
    float count;
    double carriers[3];
};
#pragma pack(pop)
static_assert(sizeof(Record) == 39);

using Fields =
    RecordFields<Field<&Params::thickness, &Record::thickness>,
                 Field<&Params::enabled, &Record::enabled>, Field<&Params::count, &Record::count>,
                 ArrayField<&Params::carriers, &Record::carriers>>;

TEST(RecordFields, CopyBothWaysThroughOneList) {
    const Params p{2.5e-7, true, 42, {1.5, -2, 3e20}};
    Record r{};
    r.tag = 0x5A;
    Fields::ToRecord(p, r);
    EXPECT_EQ(r.tag, 0x5A); // fields outside the list stay as they were
    EXPECT_EQ(r.thickness, 2.5e-7);
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(r.count, 42.0f);
    EXPECT_EQ(r.carriers[2], 3e20);

    Params back;
    Fields::FromRecord(r, back);
    EXPECT_EQ(back.thickness, p.thickness);
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.count, 42);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.carriers[i], p.carriers[i]) << i;
}

} // namespace
