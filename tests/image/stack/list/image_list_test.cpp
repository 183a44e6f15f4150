/*
 * Checks the image list from single entries up to stored records: entry geometry and its linear
 * transformation, adding files and video frames, lookup, marking, master handling, removal, and
 * writing and reading back. The list tests share a fixture that installs FakeReader as the global
 * frame counter, so frame counts come from the path text and no image file is opened for them. A
 * slot is an entry's index in the list, while its position is a separate number stored in the
 * entry; many expectations rest on the two differing. Record tests write into a memory file, close
 * it, and open its bytes with a second reader object.
 */
#include "image/stack/list/image_list.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_mem_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>
#include "velquo_source_paths.h"

namespace {

// Paths one after the other, ended by an empty text.
std::string Texts(const std::vector<std::string>& names) {
    // Appending the character '\0' keeps the terminator inside the std::string, which a C string
    // literal would not. {"a", "b"} gives the five bytes a, 0, b, 0, 0, and an empty vector gives
    // a single 0.
    std::string s;
    for (const std::string& n : names)
        s += n + '\0';
    return s + '\0';
}

// Names come in slot order, whatever positions the entries hold.
std::vector<std::string> NamesImageList(const ImageList& list) {
    std::vector<std::string> out;
    for (uint32_t s = 0; s < list.Count(); ++s)
        out.push_back(list.Name(s));
    return out;
}

// The reader's frame counts by file name, as the image reader will give them.
struct FakeReader {
    // Static because the counter is installed as a plain function pointer and can carry no object.
    // The number therefore lasts from test to test until SetUp sets it back to 0.
    static inline int32_t calls = 0;
    static int32_t Count(const char* path, std::vector<int32_t>& list) {
        ++calls;
        const std::string p(path);
        if (p.find("video100") != std::string::npos) {
            // 100 frames of which 10 key frames at 0, 10, ..., 90.
            list = {10};
            // The leading 10 is the number of key frames, and the frame numbers follow it. The
            // positive return value 100 goes with this key-frame form of the list; a negative one
            // goes with the per-frame form below.
            for (int k = 0; k < 10; ++k)
                list.push_back(10 * k);
            return 100;
        }
        if (p.find("clip3") != std::string::npos) {
            // Three frames counted from 0 with their frame index.
            list = {10, 100, 5000, 7, 133, 6000, 8, 166, 7000, 9};
            // After the leading word come three words per frame, which end up in frameTime,
            // frameFilePos and frameCache. Frame 0 has 100, 5000, 7 and frame 2 has 166, 7000, 9.
            // The sign marks this form and the amount is the frame count.
            return -3;
        }
        if (p.find("single") != std::string::npos) return -1;
        return 0;
    }
};

// Stands in for the user's answer: it records how many key frames the list reported and returns
// the prepared choice. The start value -1 of asked tells "never asked" from a question about 0 key
// frames.
class Owner : public ImageListOwner {
public:
    int32_t ChooseVideoFrames(int32_t keyFrames) override {
        asked = keyFrames;
        return choice;
    }
    int32_t choice = 0;
    int32_t asked = -1;
};

// The frame counter is process-wide state, so TearDown has to take it out again; otherwise later
// tests in the same program would still run with the fake. Tests that add files belong under
// TEST_F for this reason.
class ImageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeReader::calls = 0;
        SetImageFrameCounter(&FakeReader::Count);
    }
    void TearDown() override { SetImageFrameCounter(nullptr); }
    // The joined text is held in a local so that the pointer stays valid for the whole call. The
    // count is passed besides the closing empty text, and both must agree with the names.
    void Add(ImageList& list, const std::vector<std::string>& names) {
        const std::string t = Texts(names);
        list.AddFromBuffer(t.data(), uint32_t(names.size()));
    }
    // Index is the slot, value is the position: {2, 1, 0} means that slot 0 is shown last.
    static std::vector<int32_t> Positions(const ImageList& list) {
        std::vector<int32_t> p;
        for (uint32_t s = 0; s < list.Count(); ++s)
            p.push_back(list.Entry(s)->position);
        return p;
    }
};

// Covers two separate questions: whether the geometry is neutral, and whether the entry counts as
// aligned. The setters must pull values a hair off neutral back to it, since IsUntransformed would
// otherwise report a turn or scale made only of rounding noise.
TEST(ImageListEntry, NeutralEntryAndGeometrySnapping) {
    const ImageListEntry& n = GetNeutralImageListEntry();
    EXPECT_EQ(n.scaling, 1.0f);
    EXPECT_EQ(n.aspect, 1.0f);
    EXPECT_EQ(n.preamp, 1.0f);
    EXPECT_EQ(n.trans.order, 0);
    EXPECT_TRUE(n.IsUntransformed());
    EXPECT_FALSE(n.IsAligned());

    ImageListEntry e = n;
    e.SetAngle(5e-13);
    e.SetScaling(1.0 + 5e-8);
    EXPECT_TRUE(e.IsUntransformed());
    e.aspect = 2.0f; // not looked at
    e.preamp = 3.0f;
    EXPECT_TRUE(e.IsUntransformed());
    // A deviation alone is enough to make the entry aligned, although its geometry is still
    // neutral.
    e.deviation = 1;
    EXPECT_TRUE(e.IsAligned());
}

// Shifts are held in 1/256 pixel but the transformation works in pixels, so 512 becomes 2.0 and
// -256 becomes -1.0. The linear terms are divided by the scaling: cos 30° / 2 is about 0.433, and
// sin 30° / 2 is 0.25, negative in cx[2] and positive in cy[1].
TEST(ImageListEntry, LinearTransformationAndBack) {
    ImageListEntry e = GetNeutralImageListEntry();
    e.shiftX = 512.0f;
    e.shiftY = -256.0f;
    e.angle = float(std::numbers::pi / 6);
    e.scaling = 2.0f;
    e.DeriveLinearTrans();
    EXPECT_EQ(e.trans.order, 1);
    EXPECT_EQ(e.trans.N_match, 2);
    EXPECT_DOUBLE_EQ(e.trans.cx[0], 2.0);
    EXPECT_DOUBLE_EQ(e.trans.cy[0], -1.0);
    EXPECT_NEAR(e.trans.cx[1], std::cos(std::numbers::pi / 6) / 2, 1e-7);
    EXPECT_NEAR(e.trans.cx[2], -0.25, 1e-7);
    EXPECT_NEAR(e.trans.cy[1], 0.25, 1e-7);
    EXPECT_TRUE(TransIsSimilarity(e.trans));

    // Only trans is copied into a neutral entry, so shift, angle and scaling can come from nowhere
    // but the coefficients.
    ImageListEntry back = GetNeutralImageListEntry();
    back.trans = e.trans;
    back.GeometryFromTrans();
    EXPECT_EQ(back.shiftX, 512.0f);
    EXPECT_EQ(back.shiftY, -256.0f);
    EXPECT_NEAR(back.angle, std::numbers::pi / 6, 1e-6);
    EXPECT_NEAR(back.scaling, 2.0, 1e-6);

    // cy[2] grows from about 0.433 to 0.65 and no longer equals cx[1], which a turn with uniform
    // scaling requires.
    e.trans.cy[2] *= 1.5; // a stretch along y is no similarity
    EXPECT_FALSE(TransIsSimilarity(e.trans));
}

// Pins the order of the flat array: order at 0, the eight cx at 1 to 8, the eight cy from 9 to 16,
// then N_match, N_ok and N at 17 to 19, and sy last at 22. Distinct values make a swapped pair of
// fields show up.
TEST(TransArray, TwentyThreeValuesAndWrongShape) {
    TRANS t;
    t.order = 2;
    t.cx[7] = 7.5;
    t.cy[0] = -3.0;
    t.N_match = 11;
    t.N_ok = 12;
    t.N = 13;
    t.sig = 0.25;
    t.N_Master = 13.0;
    t.sy = 0.125;
    Arry a;
    TransToArray(t, a);
    ASSERT_EQ(a.Length(), 23);
    EXPECT_EQ(a.Value1D(0), 2);
    EXPECT_EQ(a.Value1D(8), 7.5);
    EXPECT_EQ(a.Value1D(9), -3.0);
    EXPECT_EQ(a.Value1D(17), 11);
    EXPECT_EQ(a.Value1D(18), 12);
    EXPECT_EQ(a.Value1D(19), 13);
    EXPECT_EQ(a.Value1D(22), 0.125);

    // An array without a shape is given its 23 elements by the call, but one that already has
    // another shape is refused with an exception instead of being reshaped.
    Arry grid;
    const int32_t sizes[2] = {3, 3};
    grid.ConstructN(kArryDouble, 2, sizes);
    EXPECT_THROW(TransToArray(t, grid), ArryError);
}

// Row 0 of the 2 x 6 template feeds cx and row 1 feeds cy; column j lands at index j + 2, behind
// the three linear terms. So column 1 of row 0 (11) becomes cx[3], and column 5 of row 1 (25)
// becomes cy[7].
TEST(TransDistortion, TemplateSetCopiedAndDropped) {
    Arry tmpl;
    const int32_t sizes[2] = {2, 6};
    tmpl.ConstructN(kArryDouble, 2, sizes);
    for (int j = 0; j < 6; ++j) {
        *static_cast<double*>(tmpl.Array2DElementPtr(0, j)) = 10 + j;
        *static_cast<double*>(tmpl.Array2DElementPtr(1, j)) = 20 + j;
    }
    TRANS t;
    t.order = 1;
    TransSetDistortion(t, &tmpl);
    EXPECT_EQ(t.order, 4);
    EXPECT_EQ(t.cx[3], 11);
    EXPECT_EQ(t.cy[7], 25);

    // Starts with order 4 and a leftover coefficient, to show that copying from a source without
    // distortion clears the old terms as well as lowering the order to 1.
    TRANS linear;
    linear.order = 4;
    linear.cx[5] = 1.0;
    TransCopyDistortion(linear, TRANS{}, true); // source without distortion
    EXPECT_EQ(linear.order, 1);
    EXPECT_EQ(linear.cx[5], 0.0);
    TransCopyDistortion(linear, t, true);
    EXPECT_EQ(linear.order, 4);
    EXPECT_EQ(linear.cx[3], 11);
    // A null template removes the distortion: the order falls back to 1 and the higher terms
    // become 0.
    TransSetDistortion(linear, nullptr);
    EXPECT_EQ(linear.order, 1);
    EXPECT_EQ(linear.cy[7], 0.0);
}

TEST_F(ImageListTest, AddedFilesGetNeutralEntriesWithTheirSlotAsPosition) {
    ImageList list;
    Add(list, {"/d/a.png", "/d/b.png", "/d/c.fits"});
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(NamesImageList(list),
              (std::vector<std::string>{"/d/a.png", "/d/b.png", "/d/c.fits"}));
    EXPECT_EQ(Positions(list), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(list.Entry(1)->IsUntransformed());
    EXPECT_EQ(list.Entry(1)->scaling, 1.0f);
    // Plain image types are not probed; the FITS file is.
    EXPECT_EQ(FakeReader::calls, 1);
}

// The FITS file at the end would normally be probed, but by then more than 100 files have gone by
// without a multi-frame one. The upper-case extension also shows that plain types are recognised
// in either case.
TEST_F(ImageListTest, AfterHundredPlainFilesNothingIsProbedButVideosStill) {
    ImageList list;
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i)
        names.push_back("/p/f" + std::to_string(i) + ".PNG");
    names.push_back("/p/other.fits");
    Add(list, names);
    EXPECT_EQ(FakeReader::calls, 0);
    EXPECT_EQ(list.skippedProbes, 101); // counting stops above 100

    // The video is still probed despite the high count, and finding several frames sets the count
    // back to 0, so later files are probed again. The 151 files of the first call are joined by
    // three frames.
    Add(list, {"/p/clip3.avi"});
    EXPECT_EQ(FakeReader::calls, 1);
    EXPECT_EQ(list.Count(), 151u + 3u);
    EXPECT_EQ(list.skippedProbes, 0);
}

// Plain files on both sides of the video show that its extra entries are inserted directly behind
// it and that the following file moves on, with positions running through without a gap.
TEST_F(ImageListTest, VideoKeyFramesWithoutTheFirst) {
    Owner owner;
    owner.choice = 2;
    ImageList list(&owner);
    Add(list, {"/v/a.png", "/v/video100.avi", "/v/b.png"});
    EXPECT_EQ(owner.asked, 10);
    // The first entry takes the second key frame, 8 more follow it.
    ASSERT_EQ(list.Count(), 1u + 9u + 1u);
    std::vector<uint32_t> frames;
    for (uint32_t s = 1; s <= 9; ++s) {
        EXPECT_STREQ(list.Name(s), "/v/video100.avi");
        frames.push_back(list.Entry(s)->frame);
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(Positions(list), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_STREQ(list.Name(10), "/v/b.png");
}

TEST_F(ImageListTest, VideoChoicesAndNoOwner) {
    struct Case {
        int32_t choice;
        bool owner;
        uint32_t count;
        uint32_t firstFrame;
        uint32_t lastFrame;
    };
    const Case cases[] = {
        {0, true, 100, 0, 99},  // all frames
        {1, true, 10, 0, 90},   // key frames
        {2, true, 9, 10, 90},   // key frames without the first
        {-1, true, 100, 0, 99}, // cancelled: all frames
        {2, false, 100, 0, 99}, // nobody to ask: all frames
    };
    // The owner is declared before the list, so it is destroyed after it and the list's pointer to
    // it stays valid throughout. In the row without an owner the choice value has no effect.
    for (const Case& c : cases) {
        Owner owner;
        owner.choice = c.choice;
        ImageList list(c.owner ? &owner : nullptr);
        Add(list, {"/v/video100.avi"});
        ASSERT_EQ(list.Count(), c.count) << c.choice;
        EXPECT_EQ(list.Entry(0)->frame, c.firstFrame);
        EXPECT_EQ(list.Entry(c.count - 1)->frame, c.lastFrame);
        EXPECT_EQ(list.Entry(c.count - 1)->position, int32_t(c.count - 1));
    }
}

TEST_F(ImageListTest, VideoFrameIndexWordsAndSingleFrameFiles) {
    ImageList list;
    Add(list, {"/v/clip3.avi", "/v/single.ser"});
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.Entry(0)->frame, 0u);
    EXPECT_EQ(list.Entry(0)->frameTime, 100);
    EXPECT_EQ(list.Entry(0)->frameFilePos, 5000);
    EXPECT_EQ(list.Entry(0)->frameCache, 7);
    EXPECT_EQ(list.Entry(2)->frame, 2u);
    EXPECT_EQ(list.Entry(2)->frameTime, 166);
    EXPECT_EQ(list.Entry(2)->frameCache, 9);
    EXPECT_STREQ(list.Name(3), "/v/single.ser");
    // The clip leaves the count at 0 and the single-frame file after it raises it to 1: a file
    // that was probed but holds one frame counts too.
    EXPECT_EQ(list.skippedProbes, 1);
    EXPECT_EQ(list.FindByNameAndFrame("/v/clip3.avi", 1, 0), 1);
    EXPECT_EQ(list.FindByNameAndFrame("/v/clip3.avi", 5, 0), -1);
    // Paths are compared exactly: on Linux another case names another file.
    EXPECT_EQ(list.FindByNameAndFrame("/V/CLIP3.AVI", 1, 0), -1);
}

// The first and last slots swap positions, so the entry sought lies at the opposite end of the
// list from the slot with the same number. Position 0 is in slot 6 and position 6 in slot 0, while
// position 3 is still in slot 3. Numbers that no entry holds give -1.
TEST_F(ImageListTest, ReorderedPositionsAreFoundInBothDirections) {
    ImageList list;
    Add(list, {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png"});
    // Move the entry of slot 6 to the front and the entry of slot 0 to the end.
    const std::vector<int32_t> positions = {6, 1, 2, 3, 4, 5, 0};
    for (uint32_t s = 0; s < 7; ++s)
        list.Entry(s)->position = positions[s];
    EXPECT_EQ(list.FindByNumber(0), 6);
    EXPECT_EQ(list.FindByNumber(6), 0);
    EXPECT_EQ(list.FindByNumber(3), 3);
    EXPECT_EQ(list.FindByNumber(7), -1);
    EXPECT_EQ(list.FindByNumber(-1), -1);
}

TEST_F(ImageListTest, MarkingCountsAndStackCandidates) {
    ImageList list;
    Add(list, {"m.png", "a.png", "b.png", "c.png"});
    list.active = true;
    ASSERT_TRUE(list.SetMaster(0));
    // Nothing is marked yet; the 1 is the master itself.
    EXPECT_EQ(list.CountMarked(false), 1); // the master counts
    EXPECT_EQ(list.DefaultStackOptions(false), 0x10080u);
    EXPECT_EQ(list.DefaultStackOptions(true), 0x11084u);
    list.Entry(1)->SetMarked(true);
    list.Entry(3)->SetMarked(true);
    EXPECT_EQ(list.CountMarked(false), 3);
    EXPECT_EQ(list.DefaultStackOptions(false), 128u);
    // An inactive list reports no marked frames even though its entries keep their marks.
    list.active = false;
    EXPECT_EQ(list.CountMarked(false), 0);
    list.active = true;

    // StackCandidate returns the slot if the frame may be stacked and -1 if not. With true as last
    // argument the master is left out, with false it is accepted. The limit starts at -1 so that
    // the value written by the call can be seen.
    list.stackOptions = 0;
    int32_t limit = -1;
    EXPECT_EQ(list.StackCandidate(0, limit, true), -1);
    EXPECT_EQ(list.StackCandidate(0, limit, false), 0);
    EXPECT_EQ(list.StackCandidate(1, limit, true), 1);
    EXPECT_EQ(limit, 0);
    EXPECT_EQ(list.StackCandidate(2, limit, true), -1); // unmarked
    // An unmarked frame without alignment needs both options; kStackUnmarked alone is not enough.
    list.stackOptions = kStackUnmarked;
    EXPECT_EQ(list.StackCandidate(2, limit, true), -1); // unmarked and not aligned
    list.stackOptions = kStackUnmarked | kStackUnmarkedUnaligned;
    EXPECT_EQ(list.StackCandidate(2, limit, true), 2);

    // Beyond the select limit only with a deviation below the difference limit.
    list.stackOptions = kStackSelectLimit;
    // Deviations are in 1/256 pixel, so 512 is 2 pixels and lies beyond the select limit of 1. The
    // frame is then accepted because 512 is below 600, and refused once the difference limit drops
    // to 500.
    list.selectLimit = 1.0f;
    list.Entry(3)->deviation = 512;
    list.darkDifferenceLimit = 600;
    EXPECT_EQ(list.StackCandidate(3, limit, true), 3);
    EXPECT_EQ(limit, 512);
    list.darkDifferenceLimit = 500;
    EXPECT_EQ(list.StackCandidate(3, limit, true), -1);

    // Block range over slots 2 to 3.
    list.SetBlockRange(3, 4);
    // SetBlockRange counts from 1, so 3 to 4 are slots 2 and 3. Of these only slot 3 is marked,
    // and the master in slot 0 lies outside the block, hence a count of 1.
    EXPECT_TRUE(list.IsBlockRangeActive());
    EXPECT_EQ(list.CountMarked(true), 1);
    list.SetBlockRange(0, 0);
    EXPECT_FALSE(list.IsBlockRangeActive());
    // A last value of 0 behind a valid first one means up to the end, here 4; two zeros switch the
    // range off.
    list.SetBlockRange(2, 0);
    EXPECT_EQ(list.rangeLast, 4);
}

// Walks through the return codes: -4 for a slot beyond the end, -3 without a master, -2 for the
// slot that is already master, and 1 while no frame has an alignment. Once slot 2 is shifted, the
// unaligned slot 1 gives 0 and the aligned slot 2 gives -1.
TEST_F(ImageListTest, MasterChangeChecks) {
    ImageList list;
    Add(list, {"m.png", "a.png", "b.png"});
    EXPECT_EQ(list.CheckMasterChange(3), -4);
    EXPECT_EQ(list.CheckMasterChange(1), -3);
    list.SetMaster(0);
    EXPECT_EQ(list.CheckMasterChange(0), -2);
    EXPECT_EQ(list.CheckMasterChange(1), 1);
    list.Entry(2)->shiftX = 10.0f;
    EXPECT_EQ(list.CheckMasterChange(1), 0);
    EXPECT_EQ(list.CheckMasterChange(2), -1);
    // Neither count includes the master: two other frames exist, and only slot 1 has no alignment.
    EXPECT_EQ(list.CountUnaligned(), 1);
    EXPECT_EQ(list.CountFrames(), 2);
    // A refused slot must leave the present master in place.
    EXPECT_FALSE(list.SetMaster(3));
    EXPECT_EQ(list.master, 0);
}

TEST_F(ImageListTest, RemovingSlotsKeepsPositionsAndMaster) {
    ImageList list;
    Add(list, {"a.png", "b.png", "c.png", "d.png"});
    // Positions become 3, 1, 2, 0, so slot and position differ for two entries and a removal that
    // mixes them up is noticed.
    list.Entry(0)->position = 3;
    list.Entry(3)->position = 0;
    ASSERT_TRUE(list.SetMaster(2));
    list.resumePosition = 2;

    list.RemoveSlot(2); // the enabled master stays
    EXPECT_EQ(list.Count(), 4u);
    // Positions above the removed one drop by one: 3 becomes 2, 2 becomes 1, and 0 stays. The
    // master's slot follows from 2 to 1, and the pending resume position is given up.
    list.RemoveSlot(1); // position 1 goes
    EXPECT_EQ(NamesImageList(list), (std::vector<std::string>{"a.png", "c.png", "d.png"}));
    EXPECT_EQ(Positions(list), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(list.master, 1);
    EXPECT_STREQ(list.MasterFileName(), "c.png");
    EXPECT_EQ(list.resumePosition, -1);

    // A switched-off master (stored as its complement): the complement follows,
    // its own removal clears it.
    list.master = ~list.master;
    EXPECT_EQ(list.master, ~1);
    EXPECT_FALSE(list.HasMaster());
    EXPECT_EQ(list.MasterEntry(), nullptr);
    // The position is returned as a complement too, so a caller can tell from the sign that the
    // master is switched off.
    EXPECT_EQ(list.MasterPosition(), ~1);
    list.RemoveSlot(0);
    EXPECT_EQ(list.master, ~0);
    EXPECT_EQ(Positions(list), (std::vector<int32_t>{1, 0}));
    // Unlike an enabled master, a switched-off one does not protect its slot: the entry really
    // goes and d.png is left alone.
    list.RemoveSlot(0);
    EXPECT_EQ(list.master, -1);
    EXPECT_EQ(NamesImageList(list), (std::vector<std::string>{"d.png"}));
}

TEST_F(ImageListTest, RecordRoundTripAndHeaderBytes) {
    ImageList list;
    Add(list, {"/img/a.png", "/img/b.png"});
    list.Entry(1)->shiftX = -300.0f;
    list.Entry(1)->SetMarked(true);
    list.active = true;
    list.master = 0;
    list.sections[1].x = AxisRange{10, 20, 1};
    list.stackOptions = 0x2802;
    list.mixWeight = 2.5;
    list.selectLimit = 1.5f;
    list.kappa = 250;
    list.rangeFirst = 2;
    list.rangeLast = 2;
    list.varianceClipLow = 9000;
    list.masterFrameOption = true;

    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    ASSERT_EQ(list.Write(mem), nullptr);
    // The file has to be closed before its bytes are taken, as the reader needs the finished file.
    ASSERT_EQ(mem.Close(true), nullptr);

    XtdMemFile reader;
    ASSERT_EQ(reader.OpenImage(mem.Bytes(), mem.Size()), nullptr);
    ImageList back;
    ASSERT_EQ(back.ReadRecord(reader, 0), nullptr);
    EXPECT_EQ(NamesImageList(back), NamesImageList(list));
    // Compares the fixed part of the entry byte by byte, which also covers fields that are not
    // named here. The name lies outside this part and is compared above.
    EXPECT_EQ(std::memcmp(back.Entry(1), list.Entry(1), kImageListEntrySize), 0);
    EXPECT_TRUE(back.active);
    EXPECT_EQ(back.master, 0);
    EXPECT_EQ(back.sections[1], list.sections[1]);
    EXPECT_TRUE(back.sections[0].IsWhole());
    EXPECT_EQ(back.stackOptions, 0x2802);
    EXPECT_EQ(back.mixWeight, 2.5);
    EXPECT_EQ(back.selectLimit, 1.5f);
    EXPECT_EQ(back.kappa, 250);
    // This and the next limit were never set in the test, so the defaults have to survive the
    // record as well.
    EXPECT_EQ(back.darkIntensityLimit, 512);
    EXPECT_EQ(back.mixLimitLow, 10240);
    EXPECT_EQ(back.rangeFirst, 2);
    EXPECT_EQ(back.varianceClipLow, 9000);
    EXPECT_TRUE(back.masterFrameOption);
    EXPECT_FALSE(back.rawSizeCompat);

    // Appending keeps the fields and moves the new positions behind the old.
    XtdMemFile again;
    ASSERT_EQ(again.OpenImage(mem.Bytes(), mem.Size()), nullptr);
    ImageList target;
    Add(target, {"x.png"});
    // The record's positions 0 and 1 become 1 and 2 behind x.png. Its active flag and master 0
    // must not replace those of the target.
    ASSERT_EQ(target.AppendRecord(again, 0), nullptr);
    EXPECT_EQ(Positions(target), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(target.active);
    EXPECT_EQ(target.master, -1);
}

TEST_F(ImageListTest, MixWeightKeepsItsFullPrecisionThroughTheRecord) {
    // A ratio of a third came back as the float 0.3333333432674408.
    ImageList list;
    Add(list, {"a.png"});
    list.mixWeight = 1.0 / 3.0;
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    ASSERT_EQ(list.Write(mem), nullptr);
    ASSERT_EQ(mem.Close(true), nullptr);
    XtdMemFile reader;
    ASSERT_EQ(reader.OpenImage(mem.Bytes(), mem.Size()), nullptr);
    ImageList back;
    ASSERT_EQ(back.ReadRecord(reader, 0), nullptr);
    // Compared for exact equality on purpose: a tolerance could hide a trip through a narrower
    // type.
    EXPECT_EQ(back.mixWeight, 1.0 / 3.0);
}

TEST_F(ImageListTest, AppendedRecordWhosePositionOverflowsIsRefusedWhole) {
    std::ifstream in(VELQUO_TEST_DATA_DIR "/damaged/imagelist_append_position_overflow.xdf",
                     std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields an empty string, so the test stops here with a clear
    // cause.
    ASSERT_FALSE(bytes.empty());
    // Read alone, the record is taken as it is stored.
    {
        XtdMemFile reader;
        ASSERT_EQ(reader.OpenImage(bytes.data(), bytes.size()), nullptr);
        ImageList alone;
        ASSERT_EQ(alone.ReadRecord(reader, 0), nullptr);
        ASSERT_GT(alone.Count(), 0u);
    }
    // Appended behind two frames, a position would pass the integer range: the
    // reader's error, and the list keeps its two frames.
    XtdMemFile reader;
    ASSERT_EQ(reader.OpenImage(bytes.data(), bytes.size()), nullptr);
    ImageList target;
    Add(target, {"x.png", "y.png"});
    // The refusal must come before any entry is added; names and positions are checked afterwards
    // to show that no part of the record got in.
    EXPECT_STREQ(target.AppendRecord(reader, 0), FileErrorText(kFileBadObjectSize));
    EXPECT_EQ(NamesImageList(target), (std::vector<std::string>{"x.png", "y.png"}));
    EXPECT_EQ(Positions(target), (std::vector<int32_t>{0, 1}));
}

// Writes a record with a hand-made head and entries of a stored prefix size.
std::string OldRecord(int32_t flags, uint16_t intensity, uint32_t prefix,
                      const std::vector<std::string>& entries) {
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    // The prefix size is set freely here, which lets a test store entries shorter or longer than
    // the present entry. The strings passed in must hold that many bytes ahead of the name.
    DroppedFiles raw(prefix);
    for (uint32_t i = 0; i < entries.size(); ++i)
        raw.SetEntryBytes(i, entries[i].data(), uint32_t(entries[i].size()));
    DroppedFilesHeader h;
    raw.FillXdfHeader(h);
    const int32_t master = -1;
    // The list's own head fields lie at fixed offsets in the free area: master at 24, flags at 28,
    // and the 16-bit intensity limit at 32.
    std::memcpy(h.free + 24, &master, 4);
    std::memcpy(h.free + 28, &flags, 4);
    std::memcpy(h.free + 32, &intensity, 2);
    EXPECT_EQ(raw.WriteXdf(mem, h, 0, kImageListRecordType), nullptr);
    EXPECT_EQ(mem.Close(true), nullptr);
    // Built with an explicit size because the file bytes contain zeros.
    return std::string(mem.Bytes(), mem.Size());
}

TEST_F(ImageListTest, OlderRecordsScaleUnitsAndUpgradeShortEntries) {
    // An 18-byte entry: x = -8 (1/8 pixel), y = 4, angle 128 (1 degree), flags 1,
    // deviation 300, position 5, frame 2.
    std::string e(18, '\0');
    // Five 16-bit words plus two 32-bit values make up the 18 bytes. In today's units of 1/256
    // pixel, -8 eighths are -1 pixel or -256, and 4 eighths are half a pixel or 128.
    const int16_t words[5] = {-8, 4, 128, 1, 300};
    std::memcpy(e.data(), words, 10);
    const int32_t position = 5;
    const uint32_t frame = 2;
    std::memcpy(e.data() + 10, &position, 4);
    std::memcpy(e.data() + 14, &frame, 4);
    const std::string bytes = OldRecord(0x004, 3, 18, {e + "old.png"});

    XtdMemFile reader;
    ASSERT_EQ(reader.OpenImage(bytes.data(), bytes.size()), nullptr);
    ImageList list;
    ASSERT_EQ(list.ReadRecord(reader, 0), nullptr);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_STREQ(list.Name(0), "old.png");
    const ImageListEntry* x = list.Entry(0);
    EXPECT_EQ(x->shiftX, -256.0f);
    EXPECT_EQ(x->shiftY, 128.0f);
    EXPECT_NEAR(x->angle, std::numbers::pi / 180, 1e-7);
    EXPECT_EQ(x->flags, 1);
    EXPECT_EQ(x->deviation, 300);
    EXPECT_EQ(x->position, 5);
    EXPECT_EQ(x->frame, 2u);
    // The short entry has no scaling or transformation. The scaling comes out neutral, and a
    // linear transformation is derived from the converted shift: -256 / 256 = -1.0.
    EXPECT_EQ(x->scaling, 1.0f);
    EXPECT_EQ(x->trans.order, 1);
    EXPECT_DOUBLE_EQ(x->trans.cx[0], -1.0);
    // No 0x100: whole units; no 0x080: the clip defaults.
    EXPECT_EQ(list.darkIntensityLimit, 3 * 256);
    EXPECT_EQ(list.kappa, 300);
    EXPECT_EQ(list.varianceClipLow, 10000);
    EXPECT_EQ(list.normalGain, 1.0f);
    EXPECT_EQ(list.rangeFirst, 1);
    EXPECT_TRUE(list.rawSizeCompat);
}

TEST_F(ImageListTest, LargerPrefixIsRefusedAndListStaysEmpty) {
    // The entry has 300 bytes ahead of its name, so it is complete for the prefix the record
    // states; the reader turns it down for that prefix size and adds nothing.
    const std::string bytes = OldRecord(0x3FC, 512, 300, {std::string(300, '\0') + "n.png"});
    XtdMemFile reader;
    ASSERT_EQ(reader.OpenImage(bytes.data(), bytes.size()), nullptr);
    ImageList list;
    const char* error = list.ReadRecord(reader, 0);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, kWrongObjectTypeText);
    EXPECT_EQ(list.Count(), 0u);
}

TEST(SnapUnit, QuarterTurns) {
    EXPECT_EQ(SnapUnitValue(std::cos(std::numbers::pi / 2)), 0.0);
    EXPECT_EQ(SnapUnitValue(std::sin(std::numbers::pi / 2)), 1.0);
    EXPECT_EQ(SnapUnitValue(std::cos(std::numbers::pi)), -1.0);
    EXPECT_EQ(SnapUnitValue(0.5), 0.5);
}

} // namespace
