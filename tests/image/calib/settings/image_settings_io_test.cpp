// Tests of the image settings as XDF record type 39: the stored bytes, reading
// back with the curve, the upgrade of every older version, and damaged records.
#include "image/calib/settings/image_settings.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_mem_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the bytes instead of casting the pointer, since a field in the container need not be
// aligned for its type. The caller must see to it that the value lies within the buffer.
template <class T> T AtImageSettingsIo(const char* bytes, size_t at) {
    T v{};
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
}

// The container's directory begins at byte 120 with 8 bytes per entry: a 16-bit type at its start
// and the 32-bit position of the data 4 bytes later. Entry 1 thus has its type at 128 and its
// position at 132.
uint16_t EntryType(const XtdMemFile& mem, int index) {
    return AtImageSettingsIo<uint16_t>(mem.Bytes(), 120 + 8 * index);
}
uint32_t EntryOffset(const XtdMemFile& mem, int index) {
    return AtImageSettingsIo<uint32_t>(mem.Bytes(), 124 + 8 * index);
}

// Divides by n - 1, so n must be at least 2. Five points from 0 to 0.5 give 0.25 at index 2.
void FillRamp(Arry& a, int n, double first, double last) {
    a.Construct1D(kArryDouble, n);
    for (int i = 0; i < n; ++i)
        a.At1D<double>(i) = first + (last - first) * i / (n - 1);
}

// X runs over 0 to 1 and Y only up to 0.5, so exchanged axes would be noticed. ASSERT_EQ leaves
// only this helper when it fails; the calling test goes on.
void SetCurve(ImageSettings& s, int n) {
    Arry x;
    Arry y;
    FillRamp(x, n, 0.0, 1.0);
    FillRamp(y, n, 0.0, 0.5);
    ASSERT_EQ(SetGradationCurve(s, x, y, true), nullptr);
}

// A container holding the given records (raw type-39 blobs), reopened for reading.
class ContainerImageSettingsIo {
public:
    ContainerImageSettingsIo() { out.CreateInMemory(0, ""); }
    xdfile& Out() { return out; }
    // Closing completes the container's bytes, which the second file then opens, so all writing
    // has to come before this call. It uses EXPECT because ASSERT cannot stand in a function that
    // returns a value.
    xdfile& Reopen() {
        EXPECT_EQ(out.Close(true), nullptr);
        EXPECT_EQ(in.OpenImage(out.Bytes(), out.Size()), nullptr);
        return in;
    }
    // The finished bytes for checks of the stored layout; they are to be looked at after Reopen().
    const XtdMemFile& Written() const { return out; }

private:
    // The writer is declared first and so is destroyed last: its bytes exist for as long as the
    // reader opened on them.
    XtdMemFile out;
    XtdMemFile in;
};

TEST(ImageSettingsRecordTest, FreshRecordIsStoredAsItsBytesAndReadBackUnchanged) {
    ImageSettings s;
    InitImageSettings(s);
    // Neither this field nor the added flag bits have their default values, so the comparisons
    // below would catch a writer or reader that fills them in from the defaults.
    s.reserved88 = 0x1234; // kept and stored
    s.rawFlags |= 0x0003;
    ContainerImageSettingsIo c;
    ASSERT_EQ(WriteImageSettings(s, c.Out()), nullptr);
    xdfile& in = c.Reopen();

    const XtdMemFile& mem = c.Written();
    EXPECT_EQ(EntryType(mem, 0), kXdfColorSettings);
    EXPECT_EQ(EntryType(mem, 1), kXdfEmpty); // no curve
    // The data of an entry starts with its 32-bit length, 252, and the record follows directly. A
    // field at offset n of the record is therefore found at `at + 4 + n`.
    const uint32_t at = EntryOffset(mem, 0);
    EXPECT_EQ(AtImageSettingsIo<uint32_t>(mem.Bytes(), at), 252u);
    EXPECT_EQ(std::memcmp(mem.Bytes() + at + 4, &s.Record(), 252), 0);
    // A few fields at their fixed places.
    EXPECT_EQ(AtImageSettingsIo<double>(mem.Bytes(), at + 4 + 48), 0.8);
    EXPECT_EQ(AtImageSettingsIo<uint32_t>(mem.Bytes(), at + 4 + 68), 65535u);
    EXPECT_EQ(AtImageSettingsIo<uint16_t>(mem.Bytes(), at + 4 + 82), 0x083C);
    EXPECT_EQ(AtImageSettingsIo<uint16_t>(mem.Bytes(), at + 4 + 90), 6);
    EXPECT_EQ(AtImageSettingsIo<int16_t>(mem.Bytes(), at + 4 + 124), -18816);
    EXPECT_EQ(AtImageSettingsIo<uint16_t>(mem.Bytes(), at + 4 + 130), 49152);

    ImageSettings back;
    ASSERT_EQ(ReadImageSettings(back, in, 0), nullptr);
    // Compares all 252 bytes, reserved ones included, so reading must not tidy up a record of the
    // current version.
    EXPECT_EQ(std::memcmp(&back.Record(), &s.Record(), 252), 0);
    EXPECT_FALSE(GradationHasCurve(back));
}

TEST(ImageSettingsRecordTest, CurveFollowsAsDataSetAndIsReadBack) {
    ImageSettings s;
    InitImageSettings(s);
    SetCurve(s, 5);
    ImageSettings plain;
    InitImageSettings(plain);
    ContainerImageSettingsIo c;
    ASSERT_EQ(WriteImageSettings(s, c.Out()), nullptr);
    // Written behind the record with a curve, this makes three entries in the container: settings,
    // data set, settings.
    ASSERT_EQ(WriteImageSettings(plain, c.Out()), nullptr);
    // The record itself announces its curve through subRecords; the reader relies on this to know
    // that a data set belongs to it.
    EXPECT_EQ(s.subRecords, 1);
    xdfile& in = c.Reopen();
    EXPECT_EQ(EntryType(c.Written(), 1), kXdfDataSet);

    ImageSettings back;
    InitImageSettings(back);
    ASSERT_EQ(ReadImageSettings(back, in, 0), nullptr);
    EXPECT_EQ(back.gradType, kGradCurveSpline);
    ASSERT_TRUE(GradationHasCurve(back));
    ASSERT_EQ(back.curve.X.Length(), 5);
    ASSERT_EQ(back.curve.Y.Length(), 5);
    EXPECT_DOUBLE_EQ(back.curve.X.Value1D(4), 1.0);
    EXPECT_DOUBLE_EQ(back.curve.Y.Value1D(2), 0.25);
    EXPECT_FALSE(back.curve.HasZ());

    // The second record has no curve: reading it clears the one held.
    ASSERT_EQ(ReadImageSettings(back, in, 1), nullptr);
    EXPECT_FALSE(GradationHasCurve(back));
    EXPECT_EQ(back.subRecords, 0);
}

TEST(ImageSettingsRecordTest, RecordsOfOtherSizesAreRefusedAndChangeNothing) {
    // One size lies just below the 252 bytes of the record and one above it, so neither a
    // shortened nor a longer record may be taken in part.
    for (uint32_t size : {250u, 260u}) {
        SCOPED_TRACE(size);
        std::vector<char> bytes(size, 0);
        ContainerImageSettingsIo c;
        ASSERT_EQ(c.Out().WriteBlob(kXdfColorSettings, bytes.data(), size, 0), nullptr);
        xdfile& in = c.Reopen();
        ImageSettings s;
        InitImageSettings(s);
        // Differs from the default 1.0, so both a partly copied record and a reset to defaults
        // would be seen after the refusal.
        s.level = 3.0;
        const char* error = ReadImageSettings(s, in, 0);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, FileErrorText(kFileBadObjectSize));
        EXPECT_EQ(s.level, 3.0);
        EXPECT_EQ(s.version, 6);
    }
}

TEST(ImageSettingsRecordTest, MissingRecordIsAnError) {
    ContainerImageSettingsIo c;
    ImageSettings s;
    InitImageSettings(s);
    ASSERT_EQ(WriteImageSettings(s, c.Out()), nullptr);
    xdfile& in = c.Reopen();
    // Only one record was written, so index 1 is the first one past the end.
    EXPECT_NE(ReadImageSettings(s, in, 1), nullptr);
}

// A stored record of an older version, with values that each upgrade step changes.
ImageSettingsRecord OldRecord(uint16_t version) {
    // Starts from the current defaults and then sets only fields that some upgrade step touches.
    // Each gets a value unlike its default, so a step that resets a field can be told from one
    // that leaves it alone.
    ImageSettings s;
    InitImageSettings(s);
    ImageSettingsRecord r = s.Record();
    r.version = version;
    r.offset = 3;
    r.channelOffset[0] = -2;
    r.channelOffset[1] = 1;
    r.format = 0x0011;
    r.rawGain = 2.5;
    r.rawOffset = -7.0;
    r.rawFlags = 0x0010 | 0x0040;
    r.blackPoint = 10;
    r.whitePoint = 255;
    r.darkTemp = 5000;
    r.biasTemp = 6000;
    r.tempCoeff = 77;
    r.hotPixelLimit = 99;
    // Together 0x09BC: the default flags plus the two bits 0x0100 and 0x0080, which the step to
    // version 6 removes.
    r.procFlags = 0x083C | 0x0100 | 0x0080;
    return r;
}

// One row holds the stored version and the fields expected after reading. The remaining fields
// follow from these: the loop derives rawOffset from rawGain, and the other temperature fields
// from darkTemp.
struct UpgradeCase {
    uint16_t version;
    int16_t offset;
    int16_t channel0;
    uint16_t format;
    double rawGain;
    uint16_t rawFlags;
    uint32_t blackPoint;
    uint32_t whitePoint;
    int16_t darkTemp;
    uint16_t procFlags;
};

TEST(ImageSettingsRecordTest, OlderVersionsAreBroughtUpToVersion6) {
    // Steps add up, so each row shows what is still to be done from its version on. Only version 0
    // has its offsets multiplied by 256 (3 to 768); below 2 the format gains 0x0040; below 3 the
    // raw gain and offset are reset; below 4 the raw flags 0x0050 become 0x0030; below 5 the
    // points are scaled by 65535 / 255 (10 to 2570); below 6 the temperature fields return to
    // their defaults.
    const UpgradeCase cases[] = {
        // version 0: every step
        {0, 768, -512, 0x0051, 1.0, 0x0030, 2570, 65535, -18816, 0x083C},
        {1, 3, -2, 0x0051, 1.0, 0x0030, 2570, 65535, -18816, 0x083C},
        {2, 3, -2, 0x0011, 1.0, 0x0030, 2570, 65535, -18816, 0x083C},
        {3, 3, -2, 0x0011, 2.5, 0x0030, 2570, 65535, -18816, 0x083C},
        {4, 3, -2, 0x0011, 2.5, 0x0050, 2570, 65535, -18816, 0x083C},
        {5, 3, -2, 0x0011, 2.5, 0x0050, 10, 255, -18816, 0x083C},
        // version 6 and newer: unchanged
        {6, 3, -2, 0x0011, 2.5, 0x0050, 10, 255, 5000, 0x09BC},
        {7, 3, -2, 0x0011, 2.5, 0x0050, 10, 255, 5000, 0x09BC},
    };
    for (const UpgradeCase& t : cases) {
        SCOPED_TRACE(t.version);
        const ImageSettingsRecord stored = OldRecord(t.version);
        ContainerImageSettingsIo c;
        ASSERT_EQ(c.Out().WriteBlob(kXdfColorSettings, &stored, sizeof stored, 0), nullptr);
        xdfile& in = c.Reopen();
        ImageSettings s;
        ASSERT_EQ(ReadImageSettings(s, in, 0), nullptr);
        // An older record is raised to 6, but a newer one keeps its number, here 7, and none of
        // its fields is converted.
        EXPECT_EQ(s.version, t.version > 6 ? t.version : 6);
        EXPECT_EQ(s.offset, t.offset);
        EXPECT_EQ(s.channelOffset[0], t.channel0);
        EXPECT_EQ(s.format, t.format);
        EXPECT_EQ(s.rawGain, t.rawGain);
        EXPECT_EQ(s.rawOffset, t.rawGain == 1.0 ? 0.0 : -7.0);
        EXPECT_EQ(s.rawFlags, t.rawFlags);
        EXPECT_EQ(s.blackPoint, t.blackPoint);
        EXPECT_EQ(s.whitePoint, t.whitePoint);
        EXPECT_EQ(s.darkTemp, t.darkTemp);
        EXPECT_EQ(s.biasTemp, t.darkTemp == 5000 ? 6000 : -18816);
        EXPECT_EQ(s.tempCoeff, t.darkTemp == 5000 ? 77 : 1280);
        EXPECT_EQ(s.hotPixelLimit, t.darkTemp == 5000 ? 99 : 49152);
        EXPECT_EQ(s.procFlags, t.procFlags);
    }
}

TEST(ImageSettingsRecordTest, OldDarkSwitchIsOnlyClearedWhenSet) {
    ImageSettingsRecord r = OldRecord(5);
    // Bit 0x0100 is missing here, and then 0x0080 has to stay. In the table above both are set and
    // both go, so 0x0080 may only be cleared together with 0x0100.
    r.procFlags = 0x0080 | 0x0200;
    UpgradeImageSettings(r);
    EXPECT_EQ(r.procFlags, 0x0280);
}

TEST(ImageSettingsRecordTest, LargeOldPointsWrapInUnsigned32BitArithmetic) {
    ImageSettingsRecord r = OldRecord(4);
    r.whitePoint = 70000; // 70000 × 65535 passes 2^32
    UpgradeImageSettings(r);
    // The product 4587450000 wraps to 292482704, and divided by 255 this gives 1146990. Computing
    // in 64 bits would give 17990000 instead, so the upgrade has to multiply in 32 bits and before
    // dividing.
    EXPECT_EQ(r.whitePoint, static_cast<uint32_t>(70000u * 65535u) / 255u);
}

// Reads the first settings record of `in` into `back`, which has sub-records of a
// newer program: the answer says so, and the next entry is the text "danach"
// behind the object.
void ReadAndStepOver(xdfile& in, ImageSettings& back) {
    // The answer is not null although the settings have been read, so a caller must not take every
    // non-null answer as a failed read. The tests check the contents of `back` afterwards.
    InitImageSettings(back);
    const char* error = ReadImageSettings(back, in, 0);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "");
    // One step has to pass the settings record together with all its sub-records; stopping at one
    // of them would make the text below differ.
    in.NextEntry();
    NewStr text;
    ASSERT_EQ(in.ReadString(-1, text), nullptr);
    EXPECT_STREQ(text.Text(), "danach");
}

TEST(ImageSettingsRecordTest, SubRecordsOfANewerProgramAreSkipped) {
    ImageSettings s;
    InitImageSettings(s);
    SetCurve(s, 3);
    ContainerImageSettingsIo c;
    xdfile& out = c.Out();
    // The record claims a curve and one further sub-record: a text.
    ImageSettingsRecord r = s.Record();
    // Each set bit stands for one sub-record: bit 0 for the curve, the other for something this
    // reader does not know. The parts are written one by one, in the order in which the reader
    // expects them behind the record.
    r.subRecords = 0x0003;
    ASSERT_EQ(out.WriteBlob(kXdfColorSettings, &r, sizeof r, 0), nullptr);
    ASSERT_EQ(out.WriteDataSet(s.curve, 2, 0, nullptr, 0), nullptr);
    ASSERT_EQ(out.WriteText("neu", 0), nullptr);
    ASSERT_EQ(out.WriteText("danach", 0), nullptr);
    xdfile& in = c.Reopen();

    ImageSettings back;
    ReadAndStepOver(in, back);
    // The known sub-record is still taken over; only the unknown one behind it is passed by.
    EXPECT_EQ(back.curve.X.Length(), 3);
}

TEST(ImageSettingsRecordTest, DamagedCurveLeavesSettingsUnchanged) {
    ImageSettings s;
    InitImageSettings(s);
    ContainerImageSettingsIo c;
    ImageSettingsRecord r = s.Record();
    r.subRecords = 1; // but no data set follows
    // Must not arrive in `back`. The reader can copy the record into the target only once the
    // curve it announces has been read as well.
    r.level = 9.0;
    ASSERT_EQ(c.Out().WriteBlob(kXdfColorSettings, &r, sizeof r, 0), nullptr);
    xdfile& in = c.Reopen();
    ImageSettings back;
    InitImageSettings(back);
    EXPECT_NE(ReadImageSettings(back, in, 0), nullptr);
    EXPECT_EQ(back.level, 1.0);
}

// A newer sub-record whose own count is the smallest 32-bit number ends the
// object there: the settings are read and the object stepped over.
TEST(ImageSettingsRecordTest, ASubRecordWithTheSmallestCountEndsTheObject) {
    ImageSettings s;
    InitImageSettings(s);
    ContainerImageSettingsIo c;
    xdfile& out = c.Out();
    ImageSettingsRecord r = s.Record();
    r.subRecords = 0x0006; // two sub-records of a newer program, no curve
    r.level = 7.0;
    ASSERT_EQ(out.WriteBlob(kXdfColorSettings, &r, sizeof r, 0), nullptr);
    // The first of the four numbers is the sub-record's own count. INT32_MIN has no positive
    // counterpart in 32 bits, so the reader must not simply negate it or count down from it.
    const int32_t smallest[4] = {INT32_MIN, 0, 0, 0};
    ASSERT_EQ(out.WriteBlob(kXdfCommandVariable, smallest, sizeof smallest, 0), nullptr);
    // The record announces two sub-records but only one was written. As the object ends at the bad
    // count, this text must not be swallowed as the second one.
    ASSERT_EQ(out.WriteText("danach", 0), nullptr);
    xdfile& in = c.Reopen();

    ImageSettings back;
    ReadAndStepOver(in, back);
    EXPECT_EQ(back.level, 7.0);
}

} // namespace
