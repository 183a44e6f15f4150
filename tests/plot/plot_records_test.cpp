// The plot model's records in XDF containers: layouts of the written bytes, round
// trips of diagrams with axes, curves, templates and plot records, the upgrades of
// old diagram records, and damaged records.
#include "plot/model/plot_records.h"

#include "core/arrays/arry.h"
#include "datafiles/clip_formats.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_mem_file.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "support/plot/diagram_builder.h"
#include "plot/model/plot_page.h"
#include "support/plot/plot_fixtures.h"
#include "record_bytes.h"
#include "support/core/test_arrays.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using BytesPlotRecords = std::vector<char>;

// A writable container in memory with the diagram written under the id.
BytesPlotRecords Written(const Diagram& d, uint16_t id, uint32_t kind = 0) {
    // The write and close calls return null on success and an error text otherwise. Close(true)
    // comes before the bytes are taken, so that the image is complete, and they are copied because
    // the file object ends with this function.
    XtdMemFile file;
    file.CreateInMemory(kind, "Test");
    EXPECT_EQ(WriteDiagram(file, d, id, "Diagramm A"), nullptr);
    EXPECT_EQ(file.Close(true), nullptr);
    return BytesPlotRecords(file.Bytes(), file.Bytes() + file.Size());
}

// The record of entry `index` in a container image (its offset from the
// directory).
uint32_t EntryOffset(XtdMemFile& file, uint16_t type, int32_t n) {
    // n counts the entries of this type from 0, and FindEntryIndex turns it into a place in the
    // whole directory. The entry has to exist, as the result is used unchecked.
    return file.Entry(file.FindEntryIndex(n, type))->offset;
}

// An image opened for reading, together with its own copy of the bytes. Since bytes is declared
// before file, it is destroyed after it, so the memory lasts as long as the file object and a
// caller may pass a temporary.
struct Opened {
    explicit Opened(const BytesPlotRecords& image) : bytes(image) {
        EXPECT_EQ(file.OpenImage(bytes.data(), bytes.size()), nullptr);
    }
    BytesPlotRecords bytes;
    XtdMemFile file;
};

TEST(PlotRecords, DiagramObjectLayout) {
    DiagramPtr d(SampleDiagram(kDiagram2D));
    const BytesPlotRecords image = Written(*d, kDiagramFullId);
    Opened o(image);
    xdfile& f = o.file;
    ASSERT_EQ(f.CountEntries(kXdfDiagram), 1);
    EXPECT_EQ(f.FindEntryId(0, kXdfDiagram), kDiagramFullId);
    // The diagram record is a header of 46 bytes, a description of 80 and then the settings, hence
    // the offset 46 + 80 = 126 further down. The number at offset 2 is the length of the settings.
    const char* rec = image.data() + EntryOffset(o.file, kXdfDiagram, 0);
    EXPECT_EQ(ValueAt<uint16_t>(rec, 0), 28292);
    EXPECT_EQ(ValueAt<uint32_t>(rec, 2), 1910u);
    EXPECT_EQ(ValueAt<uint16_t>(rec, 6), 3); // X, Y and the upper X axis
    EXPECT_EQ(ValueAt<uint16_t>(rec, 8), 0);
    EXPECT_EQ(ValueAt<uint16_t>(rec, 10), 2);
    EXPECT_EQ(ValueAt<uint16_t>(rec, 12), 0);
    EXPECT_EQ(ValueAt<uint16_t>(rec, 14), 0);
    EXPECT_TRUE(AllZero(rec, 18, 28));
    EXPECT_STREQ(rec + 46, "Diagramm A");
    EXPECT_EQ(std::memcmp(rec + 126, &SettingsOf(*d), 1910), 0);
    // Axes in ascending id with diagram type x 4096 + id.
    ASSERT_EQ(f.CountEntries(kXdfAxis), 3);
    // The ids may have gaps: the upper X axis is 3 although there is no axis 2, so the third entry
    // has the id 8192 + 3 = 8195.
    EXPECT_EQ(f.FindEntryId(0, kXdfAxis), 2 * 4096 + 0);
    EXPECT_EQ(f.FindEntryId(1, kXdfAxis), 2 * 4096 + 1);
    EXPECT_EQ(f.FindEntryId(2, kXdfAxis), 2 * 4096 + 3);
    EXPECT_EQ(ValueAt<uint32_t>(image.data() + EntryOffset(o.file, kXdfAxis, 0), 0), 548u);
    // Curves: header, record, data set with two arrays, then the extra array.
    ASSERT_EQ(f.CountEntries(kXdfCurve), 2);
    const char* curve = image.data() + EntryOffset(o.file, kXdfCurve, 0);
    EXPECT_EQ(ValueAt<uint16_t>(curve, 0), 27292);
    EXPECT_EQ(ValueAt<uint32_t>(curve, 2), 1718u);
    EXPECT_EQ(ValueAt<uint16_t>(curve, 6), 0);
    EXPECT_EQ(ValueAt<uint16_t>(curve, 8), 0x21); // slot 1 holds an array
    EXPECT_EQ(ValueAt<uint16_t>(curve, 10), 2);
    EXPECT_EQ(ValueAt<uint16_t>(curve, 12), 0);
    EXPECT_EQ(ValueAt<uint16_t>(curve, 14), 1);
    // The data-set number of the curve, which the round trip below gets back as dataSetNumber.
    EXPECT_EQ(ValueAt<int32_t>(curve, 16), 4);
    EXPECT_TRUE(AllZero(curve, 20, 24));
    const char* second = image.data() + EntryOffset(o.file, kXdfCurve, 1);
    EXPECT_EQ(ValueAt<uint16_t>(second, 6), 1);  // the second data-set record
    EXPECT_EQ(ValueAt<uint16_t>(second, 10), 5); // after 2 + 1 + 2 arrays
    EXPECT_EQ(f.CountEntries(kXdfDataSet), 2);
    EXPECT_EQ(f.CountEntries(kXdfDataLabelParams), 1);
}

TEST(PlotRecords, DiagramRoundTripsEqual) {
    for (const int32_t type : {kDiagram2D, kDiagram3D, kDiagramContour}) {
        SCOPED_TRACE(type);
        DiagramPtr d(SampleDiagram(type));
        const BytesPlotRecords image = Written(*d, kDiagramFullId);
        Opened o(image);
        DiagramPtr backOwned(NewDiagramToRead());
        Diagram& back = *backOwned;
        char description[80] = {};
        // The 0 is the diagram's place among the diagrams of the container. The description buffer
        // has 80 characters, the size of the field in the record.
        ASSERT_EQ(ReadDiagram(o.file, 0, back, kReadAll, description, false), nullptr);
        EXPECT_STREQ(description, "Diagramm A");
        EXPECT_EQ(CurvesOf(back).curveCount, 2);
        EXPECT_EQ(AxesOf(back).CountAxes(true), 3);
        ASSERT_NE(AxesOf(back).AxisById(3), nullptr);
        // The owner is a pointer and has no meaning in a container, so reading has to set it to
        // the new diagram.
        EXPECT_EQ(AxesOf(back).AxisById(3)->owner, &back);
        EXPECT_EQ(CurvesOf(back).CurveAt(0)->Data()->dataSetNumber, 4);
        ASSERT_NE(CurvesOf(back).CurveAt(0)->ExtraSlotAt(1).array, nullptr);
        EXPECT_EQ(CurvesOf(back).CurveAt(0)->ExtraSlotAt(1).mode, kExtraArray);
        EXPECT_NE(CurvesOf(back).CurveAt(0)->DataLabels(), nullptr);
        // Writing the diagram again and comparing whole images also covers the fields that are not
        // checked one by one above.
        EXPECT_EQ(Written(back, kDiagramFullId), image);
    }
}

TEST(PlotRecords, TwoDiagramsAndAPlotRecordInOneContainer) {
    DiagramPtr a(SampleDiagram(kDiagram2D));
    DiagramPtr b(SampleDiagram(kDiagram3D));
    // Just the second diagram gets a template. Its curves therefore start after two others in the
    // container, while its template is the first one there.
    CurvesOf(*b).SetCurveTemplate(Curve::ConstructEmpty(kDiagram3D));
    XtdMemFile file;
    file.CreateInMemory(0, "Plot");
    PlotRecord plot{};
    plot.tag = kPlotRecordTag;
    plot.colorCount = kPlotPaletteSize;
    plot.diagramCount = 2;
    plot.background = -5;
    plot.paperHeight = 210;
    plot.paperWidth = 297;
    plot.version = kPlotRecordVersion;
    std::strcpy(plot.title, "Messung");
    int32_t colors[kPlotPaletteSize];
    for (int32_t i = 0; i < kPlotPaletteSize; ++i)
        colors[i] = 0x10101 * i;
    ASSERT_EQ(WritePlotRecord(file, plot, colors, kPlotRecordId), nullptr);
    // Both diagrams get the same id; reading tells them apart by their order.
    ASSERT_EQ(WriteDiagram(file, *a, kDiagramFullId, "A"), nullptr);
    ASSERT_EQ(WriteDiagram(file, *b, kDiagramFullId, "B"), nullptr);
    ASSERT_EQ(file.Close(true), nullptr);
    const BytesPlotRecords image(file.Bytes(), file.Bytes() + file.Size());
    Opened o(image);
    EXPECT_EQ(ValueAt<uint32_t>(image.data(), 0), 0x17A6BB14u);
    const char* stored = image.data() + EntryOffset(o.file, kXdfPlot, 0);
    EXPECT_EQ(ValueAt<uint16_t>(stored, 0), 26294);
    // The colours follow the fixed part of 198 bytes as 32-bit values, so entry 15 lies at 198 +
    // 60 = 258.
    EXPECT_EQ(ValueAt<int32_t>(stored, 198 + 4 * 15), 0x10101 * 15);

    PlotRecord back{};
    int32_t backColors[kPlotPaletteSize] = {};
    ASSERT_EQ(ReadPlotRecord(o.file, 0, back, backColors), nullptr);
    EXPECT_EQ(std::memcmp(&back, &plot, sizeof plot), 0);
    EXPECT_EQ(std::memcmp(backColors, colors, sizeof colors), 0);
    for (int32_t n = 0; n < 2; ++n) {
        DiagramPtr owned(NewDiagramToRead());
        Diagram& d = *owned;
        char name[80];
        ASSERT_EQ(ReadDiagram(o.file, n, d, kReadAll, name, false), nullptr);
        EXPECT_STREQ(name, n == 0 ? "A" : "B");
        // Both sides are written alone into fresh containers, so the places their records have in
        // the shared container do not enter the comparison.
        EXPECT_EQ(Written(d, kDiagramFullId), Written(n == 0 ? *a : *b, kDiagramFullId));
    }
    // The second diagram's curves and template follow the first one's records.
    DiagramPtr owned(NewDiagramToRead());
    Diagram& d = *owned;
    ASSERT_EQ(ReadDiagram(o.file, 1, d, kReadAll, nullptr, false), nullptr);
    EXPECT_NE(CurvesOf(d).curveTemplate, nullptr);
}

TEST(PlotRecords, EntryIdsSteerWhatIsWritten) {
    DiagramPtr d(SampleDiagram(kDiagram2D));
    {
        // 22084 without a template: no curves, the first curve as the template.
        const BytesPlotRecords image = Written(*d, kDiagramTemplateId);
        Opened o(image);
        const char* rec = image.data() + EntryOffset(o.file, kXdfDiagram, 0);
        EXPECT_EQ(ValueAt<uint16_t>(rec, 10), 0);
        EXPECT_EQ(ValueAt<uint16_t>(rec, 14), 1);
        EXPECT_EQ(o.file.CountEntries(kXdfCurve), 0);
        EXPECT_EQ(o.file.CountEntries(kXdfCurveTemplate), 1);
        // Without curve records nothing refers to a data set, and none is stored.
        EXPECT_EQ(o.file.CountEntries(kXdfDataSet), 0);
        DiagramPtr backOwned(NewDiagramToRead());
        Diagram& back = *backOwned;
        const char* error = ReadDiagram(o.file, 0, back, kReadAll, nullptr, false);
        ASSERT_EQ(error, nullptr) << error;
        EXPECT_EQ(CurvesOf(back).curveCount, 0);
        ASSERT_NE(CurvesOf(back).curveTemplate, nullptr);
        EXPECT_EQ(CurvesOf(back).curveTemplate->colorIndex, CurvesOf(*d).CurveAt(0)->colorIndex);
        EXPECT_STREQ(CurvesOf(back).curveTemplate->name, "Messung 4");
        // A template holds no data: the curve stored as one comes back without its
        // data kind and extra fields, and from then on stays the same.
        EXPECT_EQ(CurvesOf(back).curveTemplate->dataKind, 0);
        // The first image was made from a curve that still had its data kind, so it cannot be the
        // measure. The diagram read back is written, read and written once more, and these two
        // later images must agree.
        const BytesPlotRecords again = Written(back, kDiagramTemplateId);
        Opened second(again);
        DiagramPtr thirdOwned(NewDiagramToRead());
        Diagram& third = *thirdOwned;
        ASSERT_EQ(ReadDiagram(second.file, 0, third, kReadAll, nullptr, false), nullptr);
        EXPECT_EQ(Written(third, kDiagramTemplateId), again);
    }
    {
        // 22596: header, settings and axes only.
        const BytesPlotRecords image = Written(*d, kDiagramBareId);
        Opened o(image);
        EXPECT_EQ(o.file.CountEntries(kXdfCurve), 0);
        EXPECT_EQ(o.file.CountEntries(kXdfCurveTemplate), 0);
        EXPECT_EQ(o.file.CountEntries(kXdfAxis), 3);
        DiagramPtr backOwned(NewDiagramToRead());
        Diagram& back = *backOwned;
        ASSERT_EQ(ReadDiagram(o.file, 0, back, kReadAll, nullptr, false), nullptr);
        // The diagram read back has no curves and the first one has two, yet the images agree,
        // because the bare id leaves the curves out of both.
        EXPECT_EQ(Written(back, kDiagramBareId), image);
    }
    {
        // 12612 with a template: everything.
        CurvesOf(*d).SetCurveTemplate(Curve::ConstructEmpty(kDiagram2D));
        // The template set above stays in the diagram, so this block has to come after the 22084
        // one, which needs a diagram without a template.
        const BytesPlotRecords image = Written(*d, kDiagramFullId);
        Opened o(image);
        EXPECT_EQ(o.file.CountEntries(kXdfCurve), 2);
        EXPECT_EQ(o.file.CountEntries(kXdfCurveTemplate), 1);
        DiagramPtr backOwned(NewDiagramToRead());
        Diagram& back = *backOwned;
        ASSERT_EQ(ReadDiagram(o.file, 0, back, kReadAll, nullptr, false), nullptr);
        EXPECT_EQ(Written(back, kDiagramFullId), image);
    }
}

TEST(PlotRecords, ProjectCurvesOnlyReferToTheirDataSet) {
    DiagramPtr d(SampleDiagram(kDiagram2D));
    // The container kind decides here: in a project container a curve whose data set has a number
    // stores that number, with 0xFFFF in place of the index of a data-set record. The second curve
    // has no number and is written with its data.
    const BytesPlotRecords image = Written(*d, kDiagramFullId, kProjectFileFamily | 3);
    Opened o(image);
    const char* curve = image.data() + EntryOffset(o.file, kXdfCurve, 0);
    EXPECT_EQ(ValueAt<uint16_t>(curve, 6), 0xFFFF);
    EXPECT_EQ(ValueAt<int32_t>(curve, 16), 4);
    EXPECT_EQ(o.file.CountEntries(kXdfDataSet), 1); // only the second curve, without number
    DiagramPtr backOwned(NewDiagramToRead());
    Diagram& back = *backOwned;
    // With referencesOnly set, the curve gets a data object that carries the number 4 but no X
    // array, and the absent data set is no error.
    ASSERT_EQ(ReadDiagram(o.file, 0, back, kReadAll, nullptr, true), nullptr);
    const Curve* first = CurvesOf(back).CurveAt(0);
    ASSERT_NE(first->Data(), nullptr);
    EXPECT_EQ(first->Data()->dataSetNumber, 4);
    EXPECT_EQ(first->Data()->X, nullptr);
    // Without referencesOnly the set's object must be in the container.
    DiagramPtr missingOwned(NewDiagramToRead());
    Diagram& missing = *missingOwned;
    EXPECT_NE(ReadDiagram(o.file, 0, missing, kReadAll, nullptr, false), nullptr);
}

TEST(PlotRecords, AxisEntryIdsCarryTheDiagramTypeInBits12To14) {
    for (const int32_t type : {kDiagram2D, kDiagram3D, kDiagramContour}) {
        SCOPED_TRACE(type);
        DiagramPtr d(SampleDiagram(type));
        const BytesPlotRecords image = Written(*d, kDiagramBareId);
        Opened o(image);
        EXPECT_EQ(o.file.FindEntryId(2, kXdfAxis), type * 4096 + 3);
        Axis axis;
        // -1 says that the caller does not know the id or the type. Both are then taken from the
        // entry id: for the 2-D diagram 8195 / 4096 = 2, remainder 3.
        int32_t id = -1;
        int32_t axisType = -1;
        ASSERT_EQ(ReadAxis(o.file, 2, axis, &id, &axisType), nullptr);
        EXPECT_EQ(id, 3);
        EXPECT_EQ(axisType, type);
    }
}

// A diagram container whose settings part is patched before it is read.
BytesPlotRecords WithSettings(const BytesPlotRecords& image, int32_t offset, const void* value,
                              size_t size) {
    // The offset counts from the start of the settings, 126 bytes into the diagram record. The
    // patch overwrites bytes in place and keeps the length, so the directory stays valid. Offset
    // plus size must stay within the settings.
    BytesPlotRecords patched = image;
    XtdMemFile file;
    EXPECT_EQ(file.OpenImage(image.data(), image.size()), nullptr);
    const uint32_t rec = EntryOffset(file, kXdfDiagram, 0);
    std::memcpy(patched.data() + rec + 126 + offset, value, size);
    return patched;
}

TEST(PlotRecords, OldDiagramVersionsAreUpgraded) {
    DiagramPtr d(SampleDiagram(kDiagram2D));
    // These values differ from what the upgrades write, so the checks below can tell a field that
    // was reset from one that was left alone.
    SettingsOf(*d).legendBackground = 0xFF;
    SettingsOf(*d).backgroundColor = 0xFF00;
    SettingsOf(*d).arrowSize = 7;
    SettingsOf(*d).pointLimit = 1000;
    std::memset(SettingsOf(*d).reserved, 0x5A, sizeof SettingsOf(*d).reserved);
    const BytesPlotRecords image = Written(*d, kDiagramBareId);
    {
        // The settings begin with their record version as a 16-bit number, so patching offset 0 is
        // enough to make the record an old one.
        const uint16_t v = 5;
        Opened o(WithSettings(image, 0, &v, 2));
        DiagramPtr backOwned(NewDiagramToRead());
        Diagram& back = *backOwned;
        ASSERT_EQ(ReadDiagram(o.file, 0, back, kReadAll, nullptr, false), nullptr);
        // Version 5 ends as 6, while version 7 below ends as 9. The stored colours 0xFF and 0xFF00
        // give way to -5.
        EXPECT_EQ(SettingsOf(back).recordVersion, 6);
        EXPECT_EQ(SettingsOf(back).legendBackground, -5);
        EXPECT_EQ(SettingsOf(back).backgroundColor, -5);
        EXPECT_EQ(SettingsOf(back).dataAreaColor, -5);
        EXPECT_EQ(SettingsOf(back).legendFontSize, 100);
    }
    {
        const uint16_t v = 7;
        Opened o(WithSettings(image, 0, &v, 2));
        DiagramPtr backOwned(NewDiagramToRead());
        Diagram& back = *backOwned;
        ASSERT_EQ(ReadDiagram(o.file, 0, back, kReadAll, nullptr, false), nullptr);
        EXPECT_EQ(SettingsOf(back).recordVersion, 9);
        const DiagramSettings* s = &SettingsOf(back);
        // BytesPlotRecords 1028 to 1907 are zeroed; then the area colour density (1036) is
        // taken from the interpolation density.
        EXPECT_TRUE(AllZero(s, 1028, 1036 - 1028));
        // The zeroing has to come first; the other way round it would wipe out the density just
        // copied to 1036.
        EXPECT_EQ(ValueAt<int16_t>(s, 1036), int16_t(SettingsOf(*d).interpolationDensity));
        EXPECT_TRUE(AllZero(s, 1038, 1908 - 1038));
        EXPECT_EQ(SettingsOf(back).backgroundColor, 0xFF00); // untouched for version 7
    }
    {
        // Version 9 is read as it is.
        Opened o(image);
        DiagramPtr backOwned(NewDiagramToRead());
        Diagram& back = *backOwned;
        ASSERT_EQ(ReadDiagram(o.file, 0, back, kReadAll, nullptr, false), nullptr);
        EXPECT_EQ(SettingsOf(back).arrowSize, 7);
        EXPECT_EQ(SettingsOf(back).reserved[0], 0x5A);
    }
}

TEST(PlotRecords, OldTwoDimensionalAxisIdsAreRenumbered) {
    // Axis ids 0, 1, 2, 3 of an old 2-D layout (two per group) become 0, 1, 3, 4.
    DiagramPtr d(NewDiagram(kDiagram2D));
    // Today's ids are group x 3 + axis, so id % 3 is the axis and id / 3 the group: 4 is axis 1 of
    // group 1.
    for (const int32_t id : {0, 1, 3, 4})
        AddAxisNamed(*d, id % 3, id / 3, "A", 0);
    const BytesPlotRecords image = Written(*d, kDiagramBareId);
    BytesPlotRecords old = image;
    {
        XtdMemFile file;
        ASSERT_EQ(file.OpenImage(image.data(), image.size()), nullptr);
        const uint16_t v = 3;
        std::memcpy(old.data() + EntryOffset(file, kXdfDiagram, 0) + 126, &v, 2);
        // The directory entries of the axes get the old ids 0, 1, 2, 3.
        for (int32_t n = 0; n < 4; ++n) {
            const int32_t index = file.FindEntryIndex(n, kXdfAxis);
            // Old ids were group x 2 + axis. Reading turns n into (n / 2) x 3 + n % 2, so 2
            // becomes 3 and 3 becomes 4, while 0 and 1 stay.
            const uint16_t oldId = uint16_t(2 * 4096 + n);
            // The address worked out below holds for directory entries inside the container
            // header, so an index beyond them must stop the test before it writes.
            ASSERT_LT(index, int32_t(kXdfHeaderEntries));
            // A directory entry takes 8 bytes and its id starts 2 bytes in.
            const size_t at = offsetof(XdfHeaderImage, entries) + 8 * size_t(index);
            std::memcpy(old.data() + at + 2, &oldId, 2);
        }
    }
    Opened o(old);
    ASSERT_EQ(o.file.FindEntryId(2, kXdfAxis), 2 * 4096 + 2);
    DiagramPtr backOwned(NewDiagramToRead());
    Diagram& back = *backOwned;
    ASSERT_EQ(ReadDiagram(o.file, 0, back, kReadAll, nullptr, false), nullptr);
    for (const int32_t id : {0, 1, 3, 4})
        EXPECT_NE(AxesOf(back).AxisById(id), nullptr) << id;
    // An axis 2 here would mean that an old number had been kept.
    EXPECT_EQ(AxesOf(back).AxisById(2), nullptr);
}

TEST(PlotRecords, UnknownFormatsAreRefused) {
    DiagramPtr d(SampleDiagram(kDiagram2D));
    XtdMemFile file;
    file.CreateInMemory(0, "");
    PlotRecord plot{};
    plot.tag = kPlotRecordTag;
    ASSERT_EQ(WritePlotRecord(file, plot, nullptr, kPlotRecordId), nullptr);
    ASSERT_EQ(WriteDiagram(file, *d, kDiagramFullId, ""), nullptr);
    ASSERT_EQ(file.Close(true), nullptr);
    const BytesPlotRecords image(file.Bytes(), file.Bytes() + file.Size());
    Opened o(image);
    const uint32_t diagramAt = EntryOffset(o.file, kXdfDiagram, 0);
    // The second curve is the one damaged, so reading has already taken in the first one and must
    // give up what it has built.
    const uint32_t curveAt = EntryOffset(o.file, kXdfCurve, 1);
    const uint32_t plotAt = EntryOffset(o.file, kXdfPlot, 0);

    struct Case {
        const char* name;
        uint32_t at;
        // Replaces the two bytes at that offset. The length fields are 32 bits wide, and changing
        // their low half is enough to turn 1910 into 1911.
        uint16_t value;
        const char* text;
    };
    const Case cases[] = {
        {"diagram tag", diagramAt, 0x6E85, "Diagrammformat nicht bekannt"},
        {"diagram length", diagramAt + 2, 1911, "Diagrammformat nicht bekannt"},
        {"diagram type", diagramAt + 126 + 2, 7, "Diagrammformat nicht bekannt"},
        {"curve tag", curveAt, 0x6A9D, "Kurvenformat nicht bekannt"},
        {"curve length", curveAt + 2, 1700, "Kurvenformat nicht bekannt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BytesPlotRecords bad = image;
        std::memcpy(bad.data() + c.at, &c.value, 2);
        Opened broken(bad);
        // A diagram of another type with content of its own, so that anything taken over from the
        // damaged container shows in the comparison.
        DiagramPtr kept(SampleDiagram(kDiagram3D));
        const BytesPlotRecords before = Written(*kept, kDiagramFullId);
        const char* error = ReadDiagram(broken.file, 0, *kept, kReadAll, nullptr, false);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, c.text);
        // Nothing half built: the diagram keeps what it held.
        EXPECT_EQ(Written(*kept, kDiagramFullId), before);
    }
    BytesPlotRecords bad = image;
    const uint16_t wrong = 26295;
    std::memcpy(bad.data() + plotAt, &wrong, 2);
    Opened broken(bad);
    PlotRecord record{};
    EXPECT_STREQ(ReadPlotRecord(broken.file, 0, record, nullptr), "Plotformat nicht bekannt");
}

TEST(PlotRecords, TruncatedAndFlippedContainersNeverHalfBuildADiagram) {
    DiagramPtr d(SampleDiagram(kDiagram3D));
    const BytesPlotRecords image = Written(*d, kDiagramFullId);
    DiagramPtr kept(SampleDiagram(kDiagram2D));
    const BytesPlotRecords before = Written(*kept, kDiagramFullId);
    // Every cut of the container's tail.
    for (size_t cut = 1100; cut < image.size(); cut += 97) {
        BytesPlotRecords shorter(image.begin(), image.begin() + long(cut));
        XtdMemFile file;
        // A non-null result means that the container itself was refused. That is an accepted
        // outcome, and the diagram reader is not reached.
        if (file.OpenImage(shorter.data(), shorter.size())) continue;
        // The same target serves for the whole loop, and one comparison after it shows whether a
        // failed read changed anything.
        const char* error = ReadDiagram(file, 0, *kept, kReadAll, nullptr, false);
        EXPECT_NE(error, nullptr) << cut;
    }
    EXPECT_EQ(Written(*kept, kDiagramFullId), before);
    // Flipped bytes: either an error and the old diagram, or a whole diagram.
    for (size_t at = 1024; at < image.size(); at += 13) {
        BytesPlotRecords flipped = image;
        // Inverting the bits changes the byte whatever its value was.
        flipped[at] = char(~flipped[at]);
        XtdMemFile file;
        if (file.OpenImage(flipped.data(), flipped.size())) continue;
        // A fresh target for each flip, since a read that succeeds replaces its content. Success
        // is not checked further, because the flipped byte may lie in a field where the new value
        // is just as valid.
        DiagramPtr targetOwned = MakeDiagram(kDiagram2D);
        Diagram& target = *targetOwned;
        const BytesPlotRecords untouched = Written(target, kDiagramFullId);
        if (ReadDiagram(file, 0, target, kReadAll, nullptr, false)) {
            EXPECT_EQ(Written(target, kDiagramFullId), untouched) << at;
        }
    }
}

// A made-up, non-zero window handle for the clipboard calls below.
const auto kWindow = static_cast<win::HWND>(1);

// Copies the first record of the type in a container file to the clipboard, the
// way the file information dialog does.
const char* CopyFirstToClipboard(const BytesPlotRecords& image, uint16_t type) {
    // The folder has to last until the copy call is done, as the copier is given the file by its
    // name.
    TempFolder folder;
    const std::string name = folder.File("copy.dgm");
    WriteWholeFile(name, image);
    int32_t entryIndex = -1;
    {
        // The copier takes the place in the whole directory, not the count within the type, so it
        // is looked up in the image first.
        Opened o(image);
        entryIndex = o.file.FindEntryIndex(0, type);
    }
    return CopyObjectToClipboard(kWindow, name.c_str(), entryIndex);
}

TEST(PlotRecords, ClipboardCopierCopiesADiagramThatPastesEqual) {
    InstallPlotClipboardCopier();
    RegisterClipFormats();
    DiagramPtr d(SampleDiagram(kDiagram2D));
    const BytesPlotRecords image = Written(*d, kDiagramFullId);
    ASSERT_EQ(CopyFirstToClipboard(image, kXdfDiagram), nullptr);
    EXPECT_EQ(FindClipboardFormat(), kClipDiagram);
    XtdClipbdFile clip(kWindow, kClipDiagram);
    ASSERT_EQ(clip.OpenError(), nullptr);
    DiagramPtr pastedOwned(NewDiagramToRead());
    Diagram& pasted = *pastedOwned;
    ASSERT_EQ(ReadDiagram(clip, 0, pasted, kReadAll, nullptr, false), nullptr);
    // The diagram is built by now, so the clipboard can be let go before the diagram is written
    // out for the comparison.
    clip.Release();
    EXPECT_EQ(Written(pasted, kDiagramFullId), image);
}

TEST(PlotRecords, OldAxisRecordsAreUpgraded) {
    Axis old;
    old.recordVersion = 1;
    old.scaleType = 3;
    // Reading turns 5 steps of 0.5 into one tick step of 5 x 0.5 = 2.5, with 5 - 1 = 4 minor ticks
    // in between.
    old.minorTicks = 5;
    old.tickStep = 0.5;
    // 0xFA is 1111 1010. Dropping the upper four bits leaves the pairs 10 and 10, and copying the
    // upper bit of each pair into the lower one gives 1111 = 0x0F.
    old.tickFlags = 0x00FA; // upper bits of both tick pairs and label bits
    old.oldTickPlacement = 7;
    XtdMemFile file;
    file.CreateInMemory(0, "");
    // The cast writes the AxisRecord base of the axis and nothing that Axis adds to it.
    ASSERT_EQ(file.WriteBlob(kXdfAxis, static_cast<AxisRecord*>(&old), sizeof(AxisRecord),
                             uint16_t(4 * 4096 + 0)),
              nullptr);
    Axis named;
    // This axis is stored under the plain id 3 without type bits, so the type has to be found from
    // the right angle and the name.
    named.recordVersion = 0;
    named.oldAngle = 1.570796326794;
    std::strcpy(named.axisName, "Y-Achse");
    ASSERT_EQ(file.WriteBlob(kXdfAxis, static_cast<AxisRecord*>(&named), sizeof(AxisRecord), 3),
              nullptr);
    ASSERT_EQ(file.Close(true), nullptr);
    const BytesPlotRecords image(file.Bytes(), file.Bytes() + file.Size());
    Opened o(image);

    Axis axis;
    // Here the caller names the axis itself: id 0 of a contour diagram, the case in which the tick
    // pairs are filled up.
    int32_t id = 0;
    int32_t type = kDiagramContour;
    ASSERT_EQ(ReadAxis(o.file, 0, axis, &id, &type), nullptr);
    EXPECT_EQ(axis.minorTicks, 4);
    EXPECT_DOUBLE_EQ(axis.tickStep, 2.5);
    EXPECT_EQ(axis.minorPattern, -2);
    // Low four bits kept; in the X axis of a contour diagram the lower bit of
    // each pair follows the upper one.
    EXPECT_EQ(axis.tickFlags, 0x000F);
    EXPECT_EQ(axis.oldTickPlacement, 0);
    EXPECT_EQ(axis.recordVersion, 3);

    // Version 0 without the caller's knowledge: a right angle and a "Y" name make
    // it an axis of a 2-D diagram, renumbered to three axes per group.
    id = -1;
    type = -1;
    ASSERT_EQ(ReadAxis(o.file, 1, axis, &id, &type), nullptr);
    // In the old count 3 = 1 x 2 + 1 is axis 1 of group 1, which becomes 1 x 3 + 1 = 4.
    EXPECT_EQ(type, kDiagram2D);
    EXPECT_EQ(id, 4);
    // A blob of another size.
    XtdMemFile small;
    small.CreateInMemory(0, "");
    // 10 bytes instead of a whole axis record: the stored size is compared, so a short blob gives
    // an error. The call also shows that the id and type pointers may be null.
    const char bytes[10] = {};
    ASSERT_EQ(small.WriteBlob(kXdfAxis, bytes, sizeof bytes, 0), nullptr);
    ASSERT_EQ(small.Close(true), nullptr);
    const BytesPlotRecords smallImage(small.Bytes(), small.Bytes() + small.Size());
    Opened s(smallImage);
    EXPECT_STREQ(ReadAxis(s.file, 0, axis, nullptr, nullptr), FileErrorText(kFileBadObjectSize));
}

TEST(PlotRecords, ClipboardCopierCopiesAPlotWithItsDiagrams) {
    InstallPlotClipboardCopier();
    RegisterClipFormats();
    DiagramPtr a(SampleDiagram(kDiagram2D));
    DiagramPtr b(SampleDiagram(kDiagramContour));
    XtdMemFile file;
    file.CreateInMemory(0, "");
    DiagramPtr before(SampleDiagram(kDiagram3D));
    // A diagram of another plot comes first in the file.
    ASSERT_EQ(WriteDiagram(file, *before, kDiagramFullId, "anders"), nullptr);
    PlotRecord plot{};
    plot.tag = kPlotRecordTag;
    plot.colorCount = 2;
    plot.diagramCount = 2;
    // The plot's own diagrams are the records 1 and 2; record 0 belongs to another plot.
    plot.firstDiagram = 1;
    const int32_t colors[2] = {0x112233, 0x445566};
    ASSERT_EQ(WritePlotRecord(file, plot, colors, kPlotRecordId), nullptr);
    ASSERT_EQ(WriteDiagram(file, *a, kDiagramFullId, "A"), nullptr);
    ASSERT_EQ(WriteDiagram(file, *b, kDiagramBareId, "B"), nullptr);
    ASSERT_EQ(file.Close(true), nullptr);
    const BytesPlotRecords image(file.Bytes(), file.Bytes() + file.Size());
    ASSERT_EQ(CopyFirstToClipboard(image, kXdfPlot), nullptr);
    XtdClipbdFile clip(kWindow, kClipPlot);
    ASSERT_EQ(clip.OpenError(), nullptr);
    PlotRecord record{};
    int32_t pasted[kPlotPaletteSize] = {};
    ASSERT_EQ(ReadPlotRecord(clip, 0, record, pasted), nullptr);
    EXPECT_EQ(record.diagramCount, 2);
    // The clipboard holds the plot's two diagrams without the foreign one, so the first index is
    // rewritten from 1 to 0.
    EXPECT_EQ(record.firstDiagram, 0);
    EXPECT_EQ(pasted[1], 0x445566);
    DiagramPtr firstOwned(NewDiagramToRead());
    Diagram& first = *firstOwned;
    DiagramPtr secondOwned(NewDiagramToRead());
    Diagram& second = *secondOwned;
    char description[80];
    ASSERT_EQ(ReadDiagram(clip, 0, first, kReadAll, description, false), nullptr);
    EXPECT_STREQ(description, "A");
    ASSERT_EQ(ReadDiagram(clip, 1, second, kReadAll, description, false), nullptr);
    EXPECT_STREQ(description, "B");
    // The entry id travels with the diagram, so one that was stored bare stays bare.
    EXPECT_EQ(clip.FindEntryId(1, kXdfDiagram), kDiagramBareId);
    clip.Release();
    EXPECT_EQ(Written(first, kDiagramFullId), Written(*a, kDiagramFullId));
    // B was stored without its curves, so the comparison has to use the bare id; under the full id
    // the original would have curves that the copy lacks.
    EXPECT_EQ(Written(second, kDiagramBareId), Written(*b, kDiagramBareId));
}

TEST(PlotRecords, UnterminatedTextsEndInsideTheirFields) {
    DiagramPtr d(SampleDiagram(kDiagram2D));
    // Fields filled to the last byte have no terminator. Reading must put one in the last place,
    // which leaves 255 characters of the title and the curve name, 15 of the axis name and 79 of
    // the description.
    std::memset(SettingsOf(*d).title, 'A', sizeof SettingsOf(*d).title);
    std::memset(CurvesOf(*d).CurveAt(0)->name, 'B', sizeof CurvesOf(*d).CurveAt(0)->name);
    std::memset(AxesOf(*d).AxisById(0)->axisName, 'C', sizeof AxesOf(*d).AxisById(0)->axisName);
    BytesPlotRecords image = Written(*d, kDiagramFullId);
    {
        Opened o(image);
        // The writer gets the description as an ordinary string, so a field without a terminator
        // has to be patched into the image, 80 bytes from offset 46.
        std::memset(image.data() + EntryOffset(o.file, kXdfDiagram, 0) + 46, 'D', 80);
    }
    // Opened copies the image, so this one has to be made after the patch.
    Opened o(image);
    DiagramPtr backOwned(NewDiagramToRead());
    Diagram& back = *backOwned;
    char description[80];
    ASSERT_EQ(ReadDiagram(o.file, 0, back, kReadAll, description, false), nullptr);
    EXPECT_EQ(std::strlen(SettingsOf(back).title), 255u);
    EXPECT_EQ(std::strlen(CurvesOf(back).CurveAt(0)->name), 255u);
    EXPECT_EQ(std::strlen(AxesOf(back).AxisById(0)->axisName), 15u);
    EXPECT_EQ(std::strlen(description), 79u);
}

TEST(PlotRecords, APlotPageIsReadWholeOrNotAtAll) {
    PlotPage page;
    page.Append(new PlotPageEntry(SampleDiagram(kDiagram2D), 1));
    page.Append(new PlotPageEntry(SampleDiagram(kDiagramContour), 1));
    std::strcpy(page.EntryAt(0)->name, "Links");
    std::strcpy(page.EntryAt(1)->name, "Rechts");
    // The diagram count and the first index are left at 0. WritePlotPage fills them in, and the
    // values 2 and 1 are checked after reading.
    PlotRecord plot{};
    plot.tag = kPlotRecordTag;
    plot.version = kPlotRecordVersion;
    plot.colorCount = kPlotPaletteSize;
    int32_t colors[kPlotPaletteSize] = {};
    colors[3] = 0x123456;
    XtdMemFile file;
    file.CreateInMemory(0, "");
    DiagramPtr other(SampleDiagram(kDiagram3D));
    // Takes diagram index 0, so that the plot's first index is 1 and a reader that ignored it
    // would pick the wrong diagram.
    ASSERT_EQ(WriteDiagram(file, *other, kDiagramFullId, "davor"), nullptr);
    ASSERT_EQ(WritePlotPage(file, plot, colors, page), nullptr);
    ASSERT_EQ(file.Close(true), nullptr);
    const BytesPlotRecords image(file.Bytes(), file.Bytes() + file.Size());

    PlotPage back;
    PlotRecord record{};
    int32_t backColors[kPlotPaletteSize] = {};
    {
        Opened o(image);
        ASSERT_EQ(ReadPlotPage(o.file, 0, record, backColors, back), nullptr);
    }
    EXPECT_EQ(record.diagramCount, 2);
    EXPECT_EQ(record.firstDiagram, 1);
    EXPECT_EQ(backColors[3], 0x123456);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_STREQ(back.EntryAt(1)->name, "Rechts");
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(Written(*back.DiagramAt(i), kDiagramFullId),
                  Written(*page.DiagramAt(i), kDiagramFullId));

    // Damaged copies: an error and the page as it was, or the whole plot.
    const BytesPlotRecords before0 = Written(*back.DiagramAt(0), kDiagramFullId);
    // Counts the rejected copies. Without the check after the loops the test would also pass if no
    // damage had ever reached an error path.
    int32_t errors = 0;
    for (size_t at = 1024; at < image.size(); at += 7) {
        for (const bool truncate : {false, true}) {
            BytesPlotRecords bad = image;
            if (truncate) {
                bad.resize(at);
            } else {
                bad[at] = char(bad[at] ^ 0x5A);
            }
            XtdMemFile broken;
            if (broken.OpenImage(bad.data(), bad.size())) continue;
            PlotPage target;
            // The target starts with the same sample diagram as entry 0 of the page, so before0
            // describes its content too.
            target.Append(new PlotPageEntry(SampleDiagram(kDiagram2D), 1));
            PlotRecord r{};
            if (ReadPlotPage(broken, 0, r, nullptr, target)) {
                ++errors;
                ASSERT_EQ(target.Count(), 1) << at;
                EXPECT_EQ(Written(*target.DiagramAt(0), kDiagramFullId), before0) << at;
            } else {
                // The old entry must have been replaced: if the diagrams had been added to it, the
                // count would be one higher.
                EXPECT_EQ(target.Count(), r.diagramCount) << at;
            }
        }
    }
    EXPECT_GT(errors, 0);
}

TEST(PlotRecords, PlotWindowValuesByRecordVersion) {
    PlotWindowValues values;
    values.palette[2] = 0x00FF00;
    values.paperWidth = 297;
    values.paperHeight = 210;
    values.fontValues[0] = 100;
    std::strcpy(values.faceName, "Arial");
    std::strcpy(values.title, "Plot 1");
    values.background = 0xEEEEEE;
    values.decimalComma = 1;
    values.fileNamePrintPos = 3;
    values.option = 55;
    PlotRecord record;
    PlotRecordFromValues(values, 2, record);
    EXPECT_EQ(record.version, 3);
    EXPECT_EQ(record.colorCount, 16);
    // Checked by byte offset, because records of versions 2 and 0 give some of the same bytes
    // another meaning, as the patches below show.
    const char* bytes = reinterpret_cast<const char*>(&record);
    EXPECT_EQ(ValueAt<int32_t>(bytes, 8), 0xEEEEEE);
    EXPECT_EQ(ValueAt<uint8_t>(bytes, 82), 1);
    EXPECT_EQ(ValueAt<uint16_t>(bytes, 84), 3);
    EXPECT_TRUE(AllZero(bytes, 86, 32));

    PlotWindowValues back;
    PlotValuesFromRecord(record, values.palette, back);
    EXPECT_EQ(back.background, 0xEEEEEE);
    EXPECT_EQ(back.palette[2], 0x00FF00);
    EXPECT_STREQ(back.faceName, "Arial");
    EXPECT_STREQ(back.title, "Plot 1");
    EXPECT_DOUBLE_EQ(back.paperWidth, 297);
    EXPECT_FALSE(back.hasOption); // version 3 does not carry it

    // Version 2: the background is the palette colour of the word at offset 10.
    record.version = 2;
    const int16_t index = 2;
    // The word at 10 is the upper half of the 32-bit background at 8, so it is written through the
    // bytes. Index 2 then picks palette[2] = 0x00FF00.
    std::memcpy(reinterpret_cast<char*>(&record) + 10, &index, 2);
    PlotValuesFromRecord(record, values.palette, back);
    EXPECT_EQ(back.background, 0x00FF00);
    // Version 0: font height from the word at offset 8, paper from area and
    // aspect, a zero option becomes 100.
    record.version = 0;
    record.option = 0;
    const int16_t size = 12;
    std::memcpy(reinterpret_cast<char*>(&record) + 8, &size, 2);
    // In version 0 the two paper fields hold other quantities, aspect 4 and 10 for the area. With
    // sqrt(4) = 2 the width is 2 x 10 / 2.6147 = 7.65 and the height 10 / 2 / 2.6147 = 1.91, whose
    // ratio is 4 again.
    record.paperHeight = 4; // e
    record.paperWidth = 10; // g
    PlotValuesFromRecord(record, values.palette, back);
    EXPECT_EQ(back.fontValues[0], 90);
    EXPECT_DOUBLE_EQ(back.paperWidth, 2 * 10 / 2.614720725068);
    EXPECT_DOUBLE_EQ(back.paperHeight, 10 / 2.0 / 2.614720725068);
    EXPECT_TRUE(back.hasOption);
    EXPECT_EQ(back.option, 100);
}

} // namespace
