// Tests of the clipboard containers: the block that wraps a container (header,
// data, text), the formats' priority, pasting data sets and arrays, damaged
// blocks, and copying single records of a file.
#include "datafiles/xdf_clipboard.h"

#include "core/arrays/arry.h"
#include "core/datasets/dptr_set.h"
#include "core/strings/new_str.h"
#include "datafiles/file_errors.h"
#include "platform/base/clipboard.h"
#include "array_slots.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using win::Clipboard;
// The tests have no window of their own. This null handle is also why the source window in the
// block header is expected to be 0.
constexpr win::HWND kWindow = win::HWND::Null;

// Copies the value out because `at` may be unaligned, for instance behind a text of odd length.
// The caller has to make sure that `at + sizeof(T)` lies within `bytes`.
template <class T> T At(const std::vector<char>& bytes, size_t at) {
    T v{};
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// The raw block of a format on the clipboard; empty when it is not there.
std::vector<char> ClipBlock(int32_t format) {
    // The result of GetData is not checked: a missing format leaves the vector empty, and the
    // callers see that from its size. The clipboard is closed again before returning, as the next
    // Open would otherwise fail.
    std::vector<char> block;
    EXPECT_TRUE(Clipboard::Open(kWindow));
    Clipboard::GetData(ClipFormatId(format), block);
    Clipboard::Close();
    return block;
}

// Puts raw blocks of some formats on the clipboard together.
void PutBlocks(const std::vector<std::pair<int32_t, std::vector<char>>>& blocks) {
    // Emptying comes before placing, so the blocks passed in one call are the whole contents
    // afterwards. An empty list therefore just clears the clipboard.
    ASSERT_TRUE(Clipboard::Open(kWindow));
    ASSERT_TRUE(Clipboard::Empty());
    for (const auto& [format, bytes] : blocks)
        ASSERT_TRUE(Clipboard::SetData(ClipFormatId(format), bytes.data(), bytes.size()));
    ASSERT_TRUE(Clipboard::Close());
}

// A block header and data of the given lengths, as another program might send it.
std::vector<char> Block(int32_t format, int32_t dataLength, int32_t textLength, size_t realSize) {
    // `realSize` is independent of the two lengths, so a header can promise more than the block
    // holds. Everything behind the header is zero.
    std::vector<char> block(realSize, 0);
    ClipBlockHeader h{};
    h.format = format;
    h.dataLength = dataLength;
    h.textLength = textLength;
    // A block shorter than its header carries only the header's first bytes.
    std::memcpy(block.data(), &h, std::min(realSize, sizeof h));
    return block;
}

// Gives each test two double arrays of four values and an empty clipboard. The clipboard is
// shared, so whatever an earlier test placed there would otherwise still be found.
class XdfClipboardTest : public ::testing::Test {
protected:
    Arry x, y;
    XdfClipboardTest() {
        // Comes first because PutBlocks and ClipBlock look up the registered numbers through
        // ClipFormatId.
        RegisterClipFormats();
        x.Construct1D(kArryDouble, 4);
        y.Construct1D(kArryDouble, 4);
        for (int32_t i = 0; i < 4; ++i) {
            x.At1D<double>(i) = i;
            // The values are 0.25, 1.25, 4.25 and 9.25, so Y differs from X at every index and
            // swapped arrays would be noticed.
            y.At1D<double>(i) = i * i + 0.25;
        }
        PutBlocks({});
    }
    // A clipboard container with one data set of X and Y.
    void CopyDataSet(int32_t format, const char* text) {
        XtdClipbdFile clip;
        const Arry* xy[3] = {&x, &y, nullptr};
        ASSERT_EQ(clip.WriteDataSetArrays(xy, 2, 0, "Messung", 0), nullptr);
        ASSERT_EQ(clip.CopyToClipboard(kWindow, text, format), nullptr);
        // Taken after the copy, so the tests compare the clipboard with the container in its final
        // state. The copy is needed because `clip` ends with this function.
        containerBytes.assign(clip.Bytes(), clip.Bytes() + clip.Size());
    }
    std::vector<char> containerBytes;
};

TEST_F(XdfClipboardTest, ADataSetTravelsInItsBlockWithTheText) {
    CopyDataSet(kClipDataSet, "neun Zeic");
    const std::vector<char> block = ClipBlock(kClipDataSet);
    const size_t d = containerBytes.size();
    ASSERT_GT(d, 1024u);
    // The block is a header of 24 bytes, the container, then the text. The nine characters of
    // "neun Zeic" and the terminating zero make the 10.
    ASSERT_EQ(block.size(), 24 + d + 10);
    EXPECT_EQ(At<int32_t>(block, 0), kClipDataSet);
    EXPECT_EQ(At<int32_t>(block, 4), static_cast<int32_t>(d));
    EXPECT_EQ(At<int32_t>(block, 8), 10);
    EXPECT_EQ(At<uint32_t>(block, 12), 0u); // source window
    EXPECT_EQ(At<uint64_t>(block, 16), 0u); // source address
    EXPECT_EQ(std::memcmp(block.data() + 24, containerBytes.data(), d), 0);
    EXPECT_STREQ(block.data() + 24 + d, "neun Zeic");

    NewStr text;
    // The text is also placed as ordinary clipboard text, next to the private block that carries
    // its own copy.
    ASSERT_EQ(GetClipboardText(kWindow, text), nullptr);
    EXPECT_STREQ(text.Data(), "neun Zeic");

    {
        // The constructor opens the clipboard and has no return value, so a failure has to be
        // asked for with OpenError.
        XtdClipbdFile clip(kWindow, kClipDataSet);
        ASSERT_EQ(clip.OpenError(), nullptr);
        NewStr carried;
        ASSERT_TRUE(clip.GetText(carried));
        EXPECT_STREQ(carried.Data(), "neun Zeic");
        // The clipboard stays open while the container holds its data.
        EXPECT_FALSE(Clipboard::Open(kWindow));
        EXPECT_EQ(GetClipboardText(kWindow, text), kClipBlockedText);
        Slots s;
        char name[80] = {};
        ASSERT_EQ(clip.ReadDataSetArrays(0, s.a, -3, -1, name, nullptr), nullptr);
        EXPECT_STREQ(name, "Messung");
        EXPECT_EQ(Values(s.a[0]), Values(&x));
        EXPECT_EQ(Values(s.a[1]), Values(&y));
        EXPECT_EQ(s.a[2], nullptr);
        // Release gives up the data and the clipboard, after which GetText finds nothing.
        // ReadClipboardArrays below opens the clipboard itself and would be blocked without this.
        clip.Release();
        EXPECT_FALSE(clip.GetText(carried));
    }
    Slots s;
    char name[80] = {};
    ASSERT_EQ(ReadClipboardArrays(kWindow, s.a, -1, name), nullptr);
    EXPECT_STREQ(name, "Messung");
    EXPECT_EQ(Values(s.a[1]), Values(&y));
}

TEST_F(XdfClipboardTest, WithoutTextOnlyThePrivateFormatIsPlaced) {
    CopyDataSet(kClipDataSet, nullptr);
    const std::vector<char> block = ClipBlock(kClipDataSet);
    ASSERT_EQ(block.size(), 24 + containerBytes.size());
    // Without a text the length is 0, not 1: no lone terminating zero is stored, and the block
    // ends with the container.
    EXPECT_EQ(At<int32_t>(block, 8), 0);
    NewStr text;
    EXPECT_EQ(GetClipboardText(kWindow, text), kClipNoFormatText);
    XtdClipbdFile clip(kWindow, kClipDataSet);
    EXPECT_FALSE(clip.GetText(text));
}

TEST_F(XdfClipboardTest, LowerIndexesComeFirst) {
    // The fixture has just cleared the clipboard, so -1 stands for no known format at all.
    EXPECT_EQ(FindClipboardFormat(), -1);
    Slots none;
    EXPECT_EQ(ReadClipboardArrays(kWindow, none.a, -1, nullptr), kClipNoFormatText);

    // A plot whose container holds a data set, and a curve, on the clipboard at once.
    XtdClipbdFile plot;
    const Arry* xy[3] = {&x, &y, nullptr};
    ASSERT_EQ(plot.WriteDataSetArrays(xy, 2, 0, "im Plot", 0), nullptr);
    // This container is put into its block by hand, without CopyToClipboard, so it has to be
    // closed before Bytes and Size are used.
    ASSERT_EQ(plot.Close(true), nullptr);
    std::vector<char> plotBlock =
        Block(kClipPlot, static_cast<int32_t>(plot.Size()), 0, 24 + plot.Size());
    std::memcpy(plotBlock.data() + 24, plot.Bytes(), plot.Size());
    // The curve block is a bare header without data. That is enough here, because the search goes
    // by which formats are present, not by their contents.
    PutBlocks({{kClipPlot, plotBlock}, {kClipCurve, Block(kClipCurve, 0, 0, 24)}});
    EXPECT_EQ(FindClipboardFormat(), kClipCurve);

    PutBlocks({{kClipPlot, plotBlock}, {kClipArray, Block(kClipArray, 0, 0, 24)}});
    EXPECT_EQ(FindClipboardFormat(), kClipPlot);
    // A paste takes the first data set of the plot's container.
    Slots s;
    char name[80] = {};
    // The arrays were written as double. Asking for kArryFloat converts them while reading, as the
    // type of the Y array shows.
    ASSERT_EQ(ReadClipboardArrays(kWindow, s.a, kArryFloat, name), nullptr);
    EXPECT_STREQ(name, "im Plot");
    ASSERT_NE(s.a[1], nullptr);
    EXPECT_EQ(s.a[1]->Type(), kArryFloat);

    PutBlocks({{kClipLegend, Block(kClipLegend, 0, 0, 24)}});
    // The slots are outputs: a second read gets slots of its own.
    Slots empty;
    // A format is present here, but one that provides no arrays, so the error differs from the one
    // for an empty clipboard above.
    EXPECT_EQ(ReadClipboardArrays(kWindow, empty.a, -1, nullptr), kClipNoArraysText);
}

TEST_F(XdfClipboardTest, AnArrayIsPastedFromItsFormat) {
    XtdClipbdFile clip;
    ASSERT_EQ(clip.WriteArray(x, 0, 0), nullptr);
    ASSERT_EQ(clip.CopyToClipboard(kWindow, nullptr, kClipArray), nullptr);
    Slots s;
    ASSERT_EQ(ReadClipboardArrays(kWindow, s.a, -1, nullptr), nullptr);
    EXPECT_EQ(Values(s.a[0]), Values(&x));
    // A single array fills the first slot and leaves the second one null, so a caller has to check
    // the slots before using them.
    EXPECT_EQ(s.a[1], nullptr);
}

TEST_F(XdfClipboardTest, ADataSetObjectIsPastedOnlyAsDouble) {
    XtdClipbdFile clip;
    // An object record of 44 bytes built by hand: the tag at 0, the number at 4, the flags at 8,
    // and zeros elsewhere.
    std::vector<uint8_t> object(44, 0);
    const uint16_t tag = kXdfDataSetObjectTag;
    const int32_t number = 3;
    const uint32_t flags = 0x3;
    std::memcpy(object.data(), &tag, 2);
    std::memcpy(object.data() + 4, &number, 4);
    std::memcpy(object.data() + 8, &flags, 4);
    uint32_t entry = 0;
    ASSERT_EQ(clip.NewEntry(&entry, 0), nullptr);
    ASSERT_EQ(clip.WriteChecked(object.data(), 44), 0);
    ASSERT_EQ(clip.CompleteEntry(entry, kXdfDataSetObject, 44), nullptr);
    const Arry* xy[3] = {&x, &y, nullptr};
    // The arrays that the paste returns come from this data set, written behind the object into
    // the same container.
    ASSERT_EQ(clip.WriteDataSetArrays(xy, 2, 0, "", 0), nullptr);
    ASSERT_EQ(clip.CopyToClipboard(kWindow, nullptr, kClipDataSetObject), nullptr);

    Slots s;
    // Any other result type than double would need a conversion. Float is refused here before a
    // slot is filled, so `s` can be used again for the second read.
    EXPECT_EQ(ReadClipboardArrays(kWindow, s.a, kArryFloat, nullptr), kClipNoConversionText);
    EXPECT_EQ(s.a[0], nullptr);
    ASSERT_EQ(ReadClipboardArrays(kWindow, s.a, kArryDouble, nullptr), nullptr);
    EXPECT_EQ(Values(s.a[0]), Values(&x));
    EXPECT_EQ(Values(s.a[1]), Values(&y));
}

TEST_F(XdfClipboardTest, AWriteIntoClipboardMemoryIsRefused) {
    CopyDataSet(kClipDataSet, "Text");
    // Read before `clip` exists, because ClipBlock has to open the clipboard itself.
    const std::vector<char> before = ClipBlock(kClipDataSet);
    {
        XtdClipbdFile clip(kWindow, kClipDataSet);
        ASSERT_EQ(clip.OpenError(), nullptr);
        // A copy of the bytes, since `clip` points into clipboard memory and comparing that memory
        // with itself would prove nothing.
        const std::vector<char> image(clip.Bytes(), clip.Bytes() + clip.Size());
        EXPECT_EQ(clip.WriteText("neu", 0), FileErrorText(kFileNotOpenForWrite));
        // Bytes may return null after the refused write. The comparison then falls back to the
        // copy, and the check of the clipboard below decides.
        EXPECT_EQ(
            std::memcmp(clip.Bytes() ? clip.Bytes() : image.data(), image.data(), image.size()), 0);
    }
    // Stands outside the inner block because the clipboard is free again once `clip` is destroyed.
    EXPECT_EQ(ClipBlock(kClipDataSet), before);
}

TEST_F(XdfClipboardTest, BlocksWhoseLengthsExceedThemAreNotRead) {
    struct Case {
        const char* name;
        int32_t dataLength;
        int32_t textLength;
        size_t size;
    };
    // Each case breaks one rule: 10 bytes are less than the header's 24, 5000 data bytes exceed
    // the 100 present, 100 text bytes exceed the 10 present, and a length is negative. In the last
    // case 24 + 2 * 0x7FFFFFFF would wrap to 22 in 32 bits and seem to fit into the 40 bytes.
    const Case cases[] = {
        {"kuerzer als der Kopf", 0, 0, 10},
        {"Daten zu lang", 5000, 0, 24 + 100},
        {"Text zu lang", 0, 100, 24 + 10},
        {"negative Laenge", -1, 0, 24},
        {"Summe zu lang", 0x7FFFFFFF, 0x7FFFFFFF, 24 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutBlocks({{kClipArray, Block(kClipArray, c.dataLength, c.textLength, c.size)}});
        {
            // Lives in its own block so that the clipboard is closed before the two reads below
            // open it.
            XtdClipbdFile clip(kWindow, kClipArray);
            // The data were obtained, but no container is opened on them.
            EXPECT_EQ(clip.OpenError(), nullptr);
            NewStr text;
            EXPECT_FALSE(clip.GetText(text));
            Arry* read = nullptr;
            // The wording of the error is left open here. What counts is that there is one and
            // that the output pointer stays null.
            EXPECT_NE(clip.ReadArray(0, &read, 0, -1), nullptr);
            EXPECT_EQ(read, nullptr);
        }
        char buffer[16] = {};
        EXPECT_EQ(
            ReadClipboardBlock(kWindow, buffer, sizeof buffer, nullptr, ClipFormatId(kClipArray)),
            kClipAccessFailedText);
        Slots s;
        EXPECT_NE(ReadClipboardArrays(kWindow, s.a, -1, nullptr), nullptr);
        EXPECT_EQ(s.a[0], nullptr);
    }
}

TEST_F(XdfClipboardTest, RawBlocksAndTheirTexts) {
    const char record[6] = {1, 2, 3, 4, 5, 6};
    // The six bytes go into the block as they are, without a container around them.
    ASSERT_EQ(PutXdfOnClipboard(kWindow, record, sizeof record, "Legende", kClipLegend), nullptr);
    char buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    NewStr text;
    ASSERT_EQ(ReadClipboardBlock(kWindow, buffer, sizeof buffer, &text, ClipFormatId(kClipLegend)),
              nullptr);
    EXPECT_EQ(std::memcmp(buffer, record, 6), 0);
    EXPECT_EQ(buffer[6], 9); // only the stored bytes
    EXPECT_STREQ(text.Data(), "Legende");
    // The legend is still on the clipboard, but a read looks for exactly the format it is given.
    EXPECT_EQ(ReadClipboardBlock(kWindow, buffer, sizeof buffer, nullptr, ClipFormatId(kClipAxis)),
              kClipNoFormatText);

    // While another user holds the clipboard nothing is placed.
    ASSERT_TRUE(Clipboard::Open(kWindow));
    // The test holds the clipboard itself, which blocks these calls just as another program would.
    EXPECT_EQ(PutXdfOnClipboard(kWindow, record, sizeof record, nullptr, kClipLegend),
              kClipBlockedText);
    EXPECT_EQ(CopyTextToClipboard(kWindow, "x", true), kClipBlockedText);
    Clipboard::Close();
    // Turns the success or failure of opening the clipboard into an error text, with null for
    // success.
    EXPECT_EQ(ClipboardOpenError(false), kClipBlockedText);
    EXPECT_EQ(ClipboardOpenError(true), nullptr);
}

TEST(ClipFormatsTest, NamesTypesAndContents) {
    // An index outside the table gives a placeholder, so callers can print the result without
    // checking the index first.
    EXPECT_STREQ(ClipFormatPluralName(-1), "???");
    EXPECT_STREQ(ClipFormatPluralName(kClipDataSet), "Datensätze");
    EXPECT_STREQ(VelquoClipFormats[kClipBitmapView], "Velquo-Bitmapansicht");
    // Negative results are not format indexes, and -1 and -2 are kept apart. A caller has to test
    // for both before using the result as an index.
    EXPECT_EQ(RecordTypeClipFormat(23), -1);
    EXPECT_EQ(RecordTypeClipFormat(31), -2);
    EXPECT_EQ(RecordTypeClipFormat(14), kClipDataSet);
    EXPECT_EQ(RecordTypeClipFormat(40), kClipBitmapView);
    // Every format provides itself; a plot provides formats 0 to 11 and arrays.
    for (int32_t i = 0; i < kClipFormatCount; ++i)
        EXPECT_TRUE(ClipFormatProvides(i, i)) << i;
    for (int32_t k = 0; k < kClipFormatCount; ++k)
        EXPECT_EQ(ClipFormatProvides(kClipPlot, k), k <= kClipDataSet || k == kClipArray) << k;
    EXPECT_TRUE(IsTextClipFormat(kClipLegend));
    EXPECT_TRUE(IsTextClipFormat(kClipSubtitle));
    EXPECT_FALSE(IsTextClipFormat(kClipColorRef));
    // The registered numbers are private formats, the same on every call.
    EXPECT_GE(ClipFormatId(kClipAxis), 0xC000u);
    EXPECT_EQ(ClipFormatId(kClipAxis), ClipFormatId(kClipAxis));
    // 0 is not a valid format number and stands for an index without a registered format.
    EXPECT_EQ(ClipFormatId(21), 0u);
}

// Adds a file with nine entries, numbered 0 to 8, to the clipboard fixture. The tests address the
// entries by these numbers, so a record inserted in between shifts all that follow.
class CopyObjectTest : public XdfClipboardTest {
protected:
    TempFolder folder;
    std::string name = folder.File("objekte.xdf");
    CopyObjectTest() {
        XtdDataFile xdf;
        // EXPECT is used throughout because the ASSERT macros contain a return statement that a
        // constructor does not allow. The base class is built first, so `x` and `y` already hold
        // their values.
        EXPECT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
        EXPECT_EQ(xdf.WriteText("Ein Text", 0), nullptr); // 0
        EXPECT_EQ(xdf.WriteArray(x, 0, 17), nullptr);     // 1
        const Arry* xy[3] = {&x, &y, nullptr};
        // One data set takes three entries, which is why the object after it is number 5.
        EXPECT_EQ(xdf.WriteDataSetArrays(xy, 2, 0, "Satz", 0), nullptr); // 2, 3, 4
        std::vector<uint8_t> object(44, 0);
        const uint16_t tag = kXdfDataSetObjectTag;
        std::memcpy(object.data(), &tag, 2);
        uint32_t entry = 0;
        EXPECT_EQ(xdf.NewEntry(&entry, 0), nullptr); // 5
        EXPECT_EQ(xdf.WriteChecked(object.data(), 44), 0);
        EXPECT_EQ(xdf.CompleteEntry(entry, kXdfDataSetObject, 44), nullptr);
        const char fit[8] = {};
        EXPECT_EQ(xdf.WriteBlob(kXdfCurveFit, fit, sizeof fit, 0), nullptr); // 6
        // A document with a header of 6 bytes in front of its text.
        const char document[] = "\xAF\x38\x06\x00zzRTF-Text";
        // `sizeof document - 1` leaves out the terminating zero. The 14 stored bytes are the 6 of
        // the header, whose third and fourth bytes hold that length as 06 00, and the 8 of
        // "RTF-Text".
        EXPECT_EQ(xdf.WriteBlob(kXdfRtfDocument, document, sizeof document - 1, 0), nullptr); // 7
        EXPECT_EQ(xdf.WriteBlob(kXdfGaussPeak, fit, sizeof fit, 0), nullptr);                 // 8
        EXPECT_EQ(xdf.Close(true), nullptr);
    }
};

TEST_F(CopyObjectTest, RecordsGoToTheirFormats) {
    // The last argument counts over all entries of the file, unlike the read methods, which count
    // within one record type.
    ASSERT_EQ(CopyObjectToClipboard(kWindow, name.c_str(), 0), nullptr);
    NewStr text;
    ASSERT_EQ(GetClipboardText(kWindow, text), nullptr);
    EXPECT_STREQ(text.Data(), "Ein Text");

    ASSERT_EQ(CopyObjectToClipboard(kWindow, name.c_str(), 1), nullptr);
    EXPECT_EQ(FindClipboardFormat(), kClipArray);
    {
        XtdClipbdFile clip(kWindow, kClipArray);
        EXPECT_EQ(clip.FindEntryId(0, kXdfArray), 17); // the entry's id goes along
    }
    Slots s;
    ASSERT_EQ(ReadClipboardArrays(kWindow, s.a, -1, nullptr), nullptr);
    EXPECT_EQ(Values(s.a[0]), Values(&x));

    // Naming entry 2 is enough: the arrays of the data set are separate entries in the file and
    // are copied along with it.
    ASSERT_EQ(CopyObjectToClipboard(kWindow, name.c_str(), 2), nullptr);
    EXPECT_EQ(FindClipboardFormat(), kClipDataSet);
    Slots t;
    char setName[80] = {};
    ASSERT_EQ(ReadClipboardArrays(kWindow, t.a, -1, setName), nullptr);
    EXPECT_STREQ(setName, "Satz");
    EXPECT_EQ(Values(t.a[1]), Values(&y));

    ASSERT_EQ(CopyObjectToClipboard(kWindow, name.c_str(), 7), nullptr);
    ASSERT_EQ(GetClipboardText(kWindow, text), nullptr);
    // The 6 header bytes are skipped, and the text ends correctly although the record stores no
    // terminating zero.
    EXPECT_STREQ(text.Data(), "RTF-Text");
}

TEST_F(CopyObjectTest, SomeRecordsAreNotCopied) {
    // Placed as a marker: if one of the calls below emptied the clipboard before giving up, this
    // text would be gone at the end.
    ASSERT_EQ(CopyTextToClipboard(kWindow, "bleibt", true), nullptr);
    // A data-set object, a type without format and an empty entry: nothing, silently.
    EXPECT_EQ(CopyObjectToClipboard(kWindow, name.c_str(), 5), nullptr);
    EXPECT_EQ(CopyObjectToClipboard(kWindow, name.c_str(), 8), nullptr);
    // The file was given nine entries, so number 40 is one that was never filled.
    EXPECT_EQ(CopyObjectToClipboard(kWindow, name.c_str(), 40), nullptr);
    // The curve fit is turned down with a message, unlike the three above, but it leaves the
    // clipboard alone as well.
    EXPECT_EQ(CopyObjectToClipboard(kWindow, name.c_str(), 6), kClipTypeNotCopiedText);
    NewStr text;
    ASSERT_EQ(GetClipboardText(kWindow, text), nullptr);
    EXPECT_STREQ(text.Data(), "bleibt");
    // Ordinary text is not one of the private formats, so the search still reports -1.
    EXPECT_EQ(FindClipboardFormat(), -1);
    // A file that cannot be opened is reported as an error, in contrast to an empty entry in an
    // existing file.
    EXPECT_NE(CopyObjectToClipboard(kWindow, folder.File("fehlt.xdf").c_str(), 0), nullptr);
}

} // namespace
