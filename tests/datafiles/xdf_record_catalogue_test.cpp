// Tests of the record catalogue: type names, the sub-record counts and
// descriptions read from record headers, skipping objects, and navigation.
#include "datafiles/xdf_container.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The leading bytes of a record of another subsystem, built field by field.
struct Record {
    // The bytes start as zeros, so a field that a test does not set reads as 0. The setters return
    // the record for chaining and check no bounds: offset plus field size must stay within the
    // size given here.
    explicit Record(size_t size) : bytes(size, 0) {}
    Record& U16(size_t at, uint16_t v) {
        // Copied as bytes because an offset need not be aligned for its type.
        std::memcpy(bytes.data() + at, &v, sizeof v);
        return *this;
    }
    Record& U32(size_t at, uint32_t v) {
        std::memcpy(bytes.data() + at, &v, sizeof v);
        return *this;
    }
    Record& Byte(size_t at, uint8_t v) {
        bytes[at] = v;
        return *this;
    }
    Record& Text(size_t at, const char* text) {
        // The terminating zero is copied too, so the text needs its length plus one byte.
        std::memcpy(bytes.data() + at, text, std::strlen(text) + 1);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

class XdfCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        name = folder.File("katalog.xdf");
        ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
    }

    // Appends a record the way record writers do.
    void Add(uint16_t type, uint16_t id, const Record& r) {
        // NewEntry comes first and hands out the entry number, then the bytes are written, and
        // CompleteEntry records type and length for that number. The id is already given to
        // NewEntry.
        uint32_t entry = 0;
        ASSERT_EQ(xdf.NewEntry(&entry, id), nullptr);
        ASSERT_EQ(xdf.WriteChecked(r.bytes.data(), static_cast<uint32_t>(r.bytes.size())), 0);
        ASSERT_EQ(xdf.CompleteEntry(entry, type, r.bytes.size()), nullptr);
    }
    void AddArray() { Add(kXdfArray, 0, Record(14).U16(0, 29292)); }
    // The kind becomes the id of the entry, the array count goes to offset 2 and the name to
    // offset 4. The array entries have to follow directly, so a data set takes 1 + arrays places
    // in the catalogue.
    void AddDataSet(uint16_t kind, uint16_t arrays, const char* setName) {
        Add(kXdfDataSet, kind, Record(84).U16(2, arrays).Text(4, setName));
        for (uint16_t i = 0; i < arrays; ++i)
            AddArray();
    }
    // Describes entry `index` after the container was written and reopened.
    int32_t Describe(uint32_t index, std::string* text = nullptr) {
        // DescribeEntry works on the current entry, so the index is set first. Its text has to fit
        // into 80 bytes with the terminator, at most 79 characters.
        xdf.SetCurrent(index);
        char buffer[80];
        const int32_t count = xdf.DescribeEntry(buffer);
        if (text) *text = buffer;
        return count;
    }
    // Opens whatever name holds, so a test that creates a second container has to change name
    // before it calls this.
    void Reopen() {
        ASSERT_EQ(xdf.Close(true), nullptr);
        ASSERT_EQ(xdf.OpenFile(name.c_str(), false), nullptr);
    }

    TempFolder folder;
    std::string name;
    XtdDataFile xdf;
};

TEST(XdfRecordTypeName, CatalogueNames) {
    // The names end with 42; 0, 43 and numbers far outside, negative ones too, give the text for
    // unknown types.
    const struct {
        int32_t type;
        const char* name;
    } cases[] = {
        {0, "unbekannt"},
        {1, "String (64K)"},
        {2, "[int16]"},
        {12, "[xtd complex]"},
        {13, "Array"},
        {17, "Gaußpeak"},
        {18, "Gauß-Set"},
        {26, "Erweiterung Inhaltsverzeichnis"},
        {29, "Velquo Datensatz"},
        {39, "Farb- und Histogrammeinstellungen"},
        {42, "Ebenennamen"},
        {43, "unbekannt"},
        {-1, "unbekannt"},
        {65535, "unbekannt"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(xdfile::RecordTypeName(c.type), c.name) << c.type;
}

TEST_F(XdfCatalogueTest, DataSetsAndTheirArrays) {
    ASSERT_EQ(xdf.WriteText("Kopf", 1), nullptr); // 0
    AddDataSet(2, 2, "zwei");                     // 1, arrays 2 and 3
    AddDataSet(3, 3, "drei");                     // 4, arrays 5 to 7
    AddDataSet(30000, 3, "Raster");               // 8, arrays 9 to 11
    ASSERT_EQ(xdf.WriteText("Ende", 0), nullptr); // 12
    Reopen();

    EXPECT_EQ(xdf.CountEntries(kXdfArray), 8);
    // Type 0 counts entries of every type: 2 texts, 3 data sets and 2 + 3 + 3 arrays make 13.
    EXPECT_EQ(xdf.CountEntries(0), 13);
    EXPECT_EQ(xdf.CountDataSets(0), 3);
    EXPECT_EQ(xdf.CountDataSets(3), 1);
    // Turns an ordinal among the data sets of one kind into the ordinal among all data sets. The
    // first of kind 3 is the second data set in the container, hence 1.
    EXPECT_EQ(xdf.DataSetOrdinal(0, 3), 1);
    EXPECT_EQ(xdf.DataSetOrdinal(0, 30000), 2);
    EXPECT_EQ(xdf.DataSetOrdinal(1, 3), 3); // none: an ordinal that does not exist
    // A negative ordinal comes back as -1, and with kind 0 below an ordinal stands for itself.
    EXPECT_EQ(xdf.DataSetOrdinal(-1, 3), -1);
    EXPECT_EQ(xdf.DataSetOrdinal(2, 0), 2);
    EXPECT_EQ(xdf.FindEntryIndex(1, kXdfDataSet), 4);
    EXPECT_EQ(xdf.FindEntryId(2, kXdfDataSet), 30000);
    // With three data sets, ordinal 3 finds nothing. A missing id is 0xFFFF, a missing index -1.
    EXPECT_EQ(xdf.FindEntryId(3, kXdfDataSet), 0xFFFF);
    EXPECT_EQ(xdf.FindEntryIndex(3, kXdfDataSet), -1);
    EXPECT_EQ(xdf.FindEntryFrom(kXdfArray, 4), 5);
    EXPECT_EQ(xdf.FindEntryFrom(kXdfDiagram, 0), -1);
    // Type 0 takes the entry's own type: entry 6 is an array behind the arrays 2, 3 and 5, so its
    // ordinal is 3. A type that does not match, or an index past the last entry 12, gives -1.
    EXPECT_EQ(xdf.GetTypeOrdinal(6, 0), 3);
    EXPECT_EQ(xdf.GetTypeOrdinal(6, kXdfDataSet), -1);
    EXPECT_EQ(xdf.GetTypeOrdinal(13, 0), -1);
    EXPECT_EQ(xdf.GetEntryType(8), kXdfDataSet);
    EXPECT_EQ(xdf.GetEntryType(500), 0);
    // The 9 is an ordinal among the arrays, not an entry index: entry 9 is an array, but the eight
    // arrays end with ordinal 7.
    EXPECT_STREQ(
        xdf.SeekEntry(9, kXdfArray),
        "Format nicht bekannt (Objekt-Index aus neuerer Programm-Version oder beschädigter Datei)");

    std::string text;
    EXPECT_EQ(Describe(4, &text), 3);
    EXPECT_EQ(text, "drei");
    EXPECT_EQ(Describe(0, &text), 0);
    EXPECT_EQ(text, "\"Kopf\"");

    // Skipping a data set of three arrays ends on the record after the third.
    ASSERT_EQ(xdf.SkipObject(1, kXdfDataSet, false), nullptr);
    EXPECT_EQ(xdf.Current(), 8u);
    EXPECT_EQ(xdf.GetCurrentId(), 30000);
    ASSERT_EQ(xdf.SkipObject(1, kXdfDataSet, true), nullptr);
    EXPECT_EQ(xdf.Current(), 7u);
    ASSERT_EQ(xdf.SkipObject(-1, 0, false), nullptr); // from the third array: itself
    EXPECT_EQ(xdf.Current(), 8u);

    uint32_t length = 0;
    // The first four bytes of the record are read as one number: 0 in the low half and the array
    // count 2 in the high half make 131072.
    ASSERT_EQ(xdf.ReadBlobLength(0, kXdfDataSet, &length), nullptr);
    EXPECT_EQ(length, 2u << 16); // first ordinal 0, two arrays
}

TEST_F(XdfCatalogueTest, APlotWithItsDiagramsCurvesAndAxes) {
    Add(kXdfPlot, 0, Record(198).U16(0, 26294).U16(4, 2).Text(118, "Mein Plot"));       // 0
    // One curve at offset 6 and two axes at offset 10 give the 3 sub-records expected below. The
    // curve's own data set is not counted here but with the curve.
    Add(kXdfDiagram, 0, Record(126).U16(0, 28292).U16(6, 1).U16(10, 2).Text(46, "D1")); // 1
    // The 0 at offset 6 still declares a data set, so the count is 1; 0xFFFF in the same field, as
    // in entry 9, declares none.
    Add(kXdfCurve, 0, Record(124).U16(0, 27292).U16(6, 0).Text(44, "K1"));              // 2: + data
    AddDataSet(2, 2, "Daten");                                                          // 3..5
    Add(kXdfAxis, 0, Record(548));                                                      // 6
    Add(kXdfAxis, 0, Record(548));                                                      // 7
    Add(kXdfDiagram, 0, Record(126).U16(0, 28292).U16(6, 1).U16(10, 0).U16(14, 1));     // 8
    Add(kXdfCurve, 0, Record(124).U16(0, 27292).U16(6, 0xFFFF).U32(8, 2).U16(14, 1));   // 9
    ASSERT_EQ(xdf.WriteText("a", 0), nullptr);                                          // 10
    ASSERT_EQ(xdf.WriteText("b", 0), nullptr);                                          // 11
    ASSERT_EQ(xdf.WriteText("danach", 0), nullptr);                                     // 12
    Reopen();

    std::string text;
    EXPECT_EQ(Describe(0, &text), 2);
    EXPECT_EQ(text, "Mein Plot");
    EXPECT_EQ(Describe(1, &text), 3);
    EXPECT_EQ(text, "D1");
    EXPECT_EQ(Describe(2, &text), 1);
    EXPECT_EQ(text, "K1");
    // No curve templates and no data-label records in the container: the counts
    // that depend on them do not apply.
    EXPECT_EQ(Describe(8), 1);
    EXPECT_EQ(Describe(9), 2);

    // Skipping follows the parts of parts. The first diagram reaches through its curve, that
    // curve's data set and two axes to entry 7, the second from 8 through its curve to the texts
    // 10 and 11, so the next object is 12.
    ASSERT_EQ(xdf.SkipObject(0, kXdfPlot, false), nullptr);
    EXPECT_EQ(xdf.Current(), 12u);

    // A record whose tag does not match declares nothing.
    xdf.Close(false);
    name = folder.File("tag.xdf");
    ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
    // Built like the plot above except for the tag at offset 0, so the missing count and name come
    // from the tag alone.
    Add(kXdfPlot, 0, Record(198).U16(0, 1234).U16(4, 2).Text(118, "falsch"));
    Reopen();
    EXPECT_EQ(Describe(0, &text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(XdfCatalogueTest, CountsOfOtherRecordFamilies) {
    // Four bits are set in the word at offset 8 but 3 sub-records are expected, so not every bit
    // stands for one.
    Add(kXdfDataSetObject, 0, Record(44).U16(0, 26191).U32(8, 0x5 | (1u << 17) | (1u << 19))); // 0
    Add(kXdfGaussSet, 0, Record(86).U16(0, 17233).U16(4, 4).Text(6, "Peaks"));                 // 1
    Add(kXdfOpticsReference, 0, Record(122).U16(0, 27299).U16(22, 0).Text(42, "Referenz"));    // 2
    // Four separate counts add up: 1 + 2 + 3 + 4 = 10.
    Add(kXdfView, 0, Record(88).U16(0, 26113).U16(32, 1).U16(34, 2).U16(36, 3).U16(38, 4));    // 3
    Add(kXdfCommandVariable, 0, Record(20).U32(4, 5));                                         // 4
    Add(kXdfMathFunction, 0, Record(64).U16(2, 0xFFFF));                                       // 5
    // The first word is the length of what follows, 256 - 4 = 252, and the later offsets are
    // counted from behind it. Of 0x0103 just the low byte, 3, enters the count.
    Add(kXdfColorSettings, 0, Record(256).U32(0, 252).U16(4 + 118, 0x0103));                   // 6
    // Here too the length word leaves itself out, 1704 - 4 = 1700; the two counts behind it give 1
    // + 2 = 3.
    Add(kXdfCurveFit, 0, Record(1704).U32(0, 1700).U16(4 + 1690, 1).U16(4 + 1698, 2));         // 7
    Add(kXdfImageProcessing, 0, [] {
        Record r(336);
        // Marks the nine words from offset 2 to 18 as unused. This has to come before the setters
        // below, which overwrite two of them.
        for (size_t at = 2; at <= 18; at += 2)
            r.U16(at, 0xFFFF);
        r.U16(4, 0).U16(12, 7).U16(290, 1).Text(52, "Bild");
        return r;
    }()); // 8
    Add(kXdfProject, 0,
        Record(560).U16(0, 26147).U32(4, 2).U32(12, 0x3 | (1u << 9)).U16(52, 1).U16(74, 1)); // 9
    Add(kXdfOptics, 0,
        Record(106)
            .U16(0, 23816)
            .U16(2, 0)
            .U16(4, 0)
            .U16(6, 0xFFFF)
            .U16(10, 0xFFFF)
            .U16(18, 2)
            .U16(20, 1)
            .U16(22, 0)
            .U32(12, 0x0000A001)
            .Text(26, "Optik")); // 10
    Reopen();

    const struct {
        uint32_t index;
        int32_t count;
        const char* text;
    } cases[] = {
        {0, 3, ""}, {1, 4, "Peaks"}, {2, 1, "Referenz"}, {3, 10, ""}, {4, 5, ""},       {5, 0, ""},
        {6, 3, ""}, {7, 3, ""},      {8, 5, "Bild"},     {9, 8, ""},  {10, 7, "Optik"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(Describe(c.index, &text), c.count) << c.index;
        EXPECT_EQ(text, c.text) << c.index;
    }
}

TEST_F(XdfCatalogueTest, TextDescriptions) {
    ASSERT_EQ(xdf.WriteText(std::string(100, 'x').c_str(), 0), nullptr); // 0
    // A string list with the elements "eins" and "zwei", the first link word
    // moved behind the texts.
    const Record list = Record(21).U32(0, 3).Text(4, "eins").U32(12, 0).Text(16, "zwei");
    ASSERT_EQ(xdf.WriteSizedRecord(list.bytes.data(), list.bytes.size(), 0, 30001), nullptr); // 1
    // The length 12 leaves out its own four bytes. The byte 7 at offset 4 + 2 appears as the
    // number in front of the text.
    Add(kXdfUserButton, 0,
        Record(4 + 12).U32(0, 12).Byte(4 + 1, 4).Byte(4 + 2, 7).Text(4 + 4, "Knopf")); // 2
    // Many texts that do not all fit into one description.
    Record many(5 * 24);
    int32_t pos = 4;
    for (int i = 0; i < 5; ++i) {
        // A link and a text of 19 letters with its terminator take 4 + 20 = 24 bytes, hence the
        // link 6; the fifth link is 0.
        many.U32(static_cast<size_t>(pos - 4), i == 4 ? 0 : 6);
        many.Text(static_cast<size_t>(pos), std::string(19, static_cast<char>('a' + i)).c_str());
        pos += 24;
    }
    ASSERT_EQ(xdf.WriteSizedRecord(many.bytes.data(), static_cast<uint64_t>(pos - 4), 0, 30001),
              nullptr); // 3
    Reopen();

    std::string text;
    EXPECT_EQ(Describe(0, &text), 0);
    // Two quotes and 77 letters fill the 79 characters that the buffer leaves beside the
    // terminator.
    EXPECT_EQ(text, "\"" + std::string(77, 'x') + "\"");
    EXPECT_EQ(Describe(1, &text), 0);
    EXPECT_EQ(text, "\"eins\",\"zwei\"");
    EXPECT_EQ(Describe(2, &text), 0);
    EXPECT_EQ(text, "7: Knopf");
    Describe(3, &text);
    EXPECT_LE(text.size(), 79u);
    // Three whole texts with quotes and commas take 3 * 22 = 66 characters, the shortened fourth
    // 10 and the closing mark 3, together 79.
    EXPECT_EQ(text, "\"" + std::string(19, 'a') + "\",\"" + std::string(19, 'b') + "\",\"" +
                        std::string(19, 'c') + "\",\"dddddd..\",..");
}

TEST_F(XdfCatalogueTest, DamagedRecordsDescribeNothing) {
    // 1700 is the right length for this type, so the record fails because its bytes are missing;
    // the next one fails by the length itself.
    Add(kXdfCurveFit, 0, Record(8).U32(0, 1700));         // length says 1700, file ends
    Add(kXdfColorSettings, 0, Record(8).U32(0, 999));     // wrong length
    Add(kXdfStringList, 0, Record(4).U32(0, 0x7FFFFFF0)); // list far beyond the end
    Reopen();
    for (uint32_t i = 0; i < 3; ++i) {
        // Starts with a mark so that the empty text is known to come from the call.
        std::string text = "?";
        EXPECT_EQ(Describe(i, &text), 0) << i;
        EXPECT_EQ(text, "") << i;
    }
    EXPECT_EQ(Describe(500), 0);
    // A damaged record declares no parts: skipping passes just the record.
    EXPECT_STREQ(xdf.SkipObject(0, 0, false), nullptr);
}

TEST_F(XdfCatalogueTest, SkippingPastTheEndIsAnError) {
    AddDataSet(3, 3, "voll");
    Reopen();
    // The object ends with the last entry, and moving to the place right behind it is not yet an
    // error.
    ASSERT_EQ(xdf.SkipObject(0, kXdfDataSet, false), nullptr);
    // Claims ten parts with three present.
    ASSERT_EQ(xdf.Close(false), nullptr);
    name = folder.File("zuviel.xdf");
    ASSERT_EQ(xdf.CreateFile(name.c_str(), 0, nullptr), nullptr);
    Add(kXdfDataSet, 3, Record(84).U16(2, 10));
    AddArray();
    Reopen();
    EXPECT_STREQ(xdf.SkipObject(0, kXdfDataSet, false), "Unerwartet Dateiende erreicht");
}

// Sub-record counts at the ends of their range: the smallest makes the record the
// object's last, the largest runs past the end of the container; neither wraps.
TEST_F(XdfCatalogueTest, ExtremeSubRecordCountsDoNotWrap) {
    // The count is read as a signed number, so this is the smallest int32_t. Being negative it
    // declares no parts, and skipping from 0 stops at 1.
    Add(kXdfCommandVariable, 0, Record(20).U32(4, 0x80000000u));
    Add(kXdfCommandVariable, 0, Record(20).U32(4, 0x7FFFFFFFu));
    AddArray();
    Reopen();
    xdf.SetCurrent(0);
    // Without a buffer the call returns just the count.
    EXPECT_EQ(xdf.DescribeEntry(nullptr), INT32_MIN);
    ASSERT_EQ(xdf.SkipObject(0, 0, false), nullptr);
    EXPECT_EQ(xdf.Current(), 1u);
    ASSERT_EQ(xdf.SkipObject(0, 0, true), nullptr);
    EXPECT_EQ(xdf.Current(), 0u);
    // Entry 1 plus its 2147483647 parts would overflow a 32-bit index, so the end has to be
    // noticed without wrapping.
    EXPECT_STREQ(xdf.SkipObject(1, 0, false), "Unerwartet Dateiende erreicht");
}

} // namespace
