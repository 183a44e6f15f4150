// Tests of the stored optics evaluation: a full evaluation written and read back,
// the bytes of its header and settings, every load mode, an older record built
// byte by byte, and cut and damaged containers.
#include "optics/evaluation_file.h"

#include "datafiles/file_errors.h"
#include "datafiles/xdf_mem_file.h"
#include "optics/dat_ldr.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_records.h"
#include "evaluation_sample.h"
#include "optics_sample.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace evaluation_test;

// Writes evaluations into a container in memory, reads them back and checks both the loaded
// objects and the stored bytes. Write() turns a sample into the byte string of a closed container;
// a Reader opens its own copy of such a string, and ReadEvaluation fills the loader and the parts.
// The result is a bit mask of the portions that were read, or 0 on failure with the text in the
// loader's message. Damage is made by changing or cutting the byte string at offsets looked up in
// the container's directory, so these tests depend on the exact record layout.
std::string Image(XtdMemFile& mem) {
    // The size is passed along because the image contains zero bytes, at which a string built from
    // the pointer alone would end.
    return std::string(mem.Bytes(), mem.Size());
}

// References written ahead of the evaluation shift its ordinals, which count through the whole
// container. The bytes are taken after Close, so the image is that of a finished container.
std::string Write(Sample& s, int extraReferences = 0) {
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    for (int i = 0; i < extraReferences; ++i) {
        OptikRef ref;
        MakeRef(ref, 2.0, "davor");
        EXPECT_EQ(ref.Write(mem), nullptr);
    }
    EXPECT_EQ(WriteEvaluation(mem, s.eval, s.parts), nullptr);
    EXPECT_EQ(mem.Close(true), nullptr);
    return Image(mem);
}

// A reader over a container image, with targets for the curves and diagram.
struct Reader {
    // The container reads the image in place: the reader keeps its own copy.
    std::string image;
    // Declared after the image on purpose: members are destroyed in reverse order, so the bytes
    // outlive the file that reads them in place.
    XtdMemFile file;
    DatLdr loader;
    EvaluationParts parts;
    // The parts hold plain pointers to these curves and to the diagram. The Reader owns them, so
    // they live as long as the parts that refer to them.
    std::unique_ptr<Curve> styles[2];
    DiagramPtr diagram = MakeDiagram(2);
    int32_t result = -1;

    explicit Reader(const std::string& bytes) : image(bytes) {
        for (int i = 0; i < 2; ++i) {
            styles[i].reset(Curve::ConstructEmpty(2));
            parts.styles[i] = styles[i].get();
        }
        parts.diagram = diagram.get();
        // The member is declared last, but its initializer runs before the constructor body, so
        // this result is kept.
        open = file.OpenImage(image.data(), image.size());
    }
    // The index counts the evaluations in the container from 0; the mode is a mask of the portions
    // wanted.
    int32_t Read(int32_t mode, int32_t index = 0) {
        result = ReadEvaluation(file, loader, index, mode, parts);
        return result;
    }
    std::string Message() const { return loader.message.IsEmpty() ? "" : loader.message.Text(); }
    // Null when the container opened. Tests on damaged images look at it first and leave out Read
    // when it is set.
    const char* open = nullptr;
};

TEST(EvaluationFileTest, RoundTripKeepsEveryField) {
    Sample s;
    const std::string image = Write(s);
    Reader r(image);
    ASSERT_EQ(r.open, nullptr);
    // The returned mask also reports the substrate, which has a bit of its own.
    ASSERT_EQ(r.Read(kLoadAll),
              kLoadSettings | kLoadLayers | kLoadPeakSets | kLoadMeasurement | kLoadedSubstrate)
        << r.Message();

    const DatLdr& l = r.loader;
    EXPECT_EQ(TestValues(l.X), TestValues(s.eval.data.X));
    EXPECT_EQ(TestValues(l.Y), TestValues(s.eval.data.Y));
    EXPECT_EQ(TestValues(l.Z), TestValues(s.eval.data.Z));
    EXPECT_STREQ(l.caption[0].Text(), "Transmission");
    EXPECT_STREQ(l.caption[1].Text(), "Reflexion");
    EXPECT_EQ(l.dataType[1], 1);
    EXPECT_EQ(l.unitCode, 2);
    EXPECT_DOUBLE_EQ(l.angle, 45.0);
    // The file holds this index as a four-byte float, so 1.33 does not come back to full double
    // precision.
    EXPECT_NEAR(l.ambient[1], 1.33, 1e-6);
    // The energy follows from the stored wavenumber: 16000 times 0.000123984 is about 1.984 eV.
    EXPECT_NEAR(l.photonEnergy, 16000.0 * 0.00012398419843, 1e-6);
    EXPECT_EQ(l.takeOverMode, 1);
    ASSERT_TRUE(l.settings);
    OpticsEvaluationSettings settings;
    // The loader keeps the settings as a block of raw bytes, so they are copied into a structure
    // before their fields are read.
    std::memcpy(&settings, l.settings.get(), sizeof settings);
    EXPECT_EQ(std::memcmp(settings.preserved, "ABCDEFGH", 8), 0);
    EXPECT_EQ(settings.seriesUse, 3);
    EXPECT_EQ(settings.correction1, 3);
    EXPECT_EQ(settings.correction2, 4);
    EXPECT_EQ(settings.substrateModel, 1);

    ASSERT_EQ(l.layers.Count(), 2);
    EXPECT_EQ(l.layers.Current(), 1);
    LayerList& layers = r.loader.layers;
    // Whole layer records are compared as bytes, which also covers fields that are not named here.
    // Peaks, references and the fraction text lie outside the record and are checked separately
    // below.
    for (int i = 0; i < 2; ++i) {
        OpticLayerRecord written, read;
        s.eval.layers.At(i)->ToRecord(written);
        layers.At(i)->ToRecord(read);
        EXPECT_EQ(std::memcmp(&written, &read, sizeof read), 0) << "layer " << i;
    }
    const OpticLayer& a = *layers.At(0);
    ASSERT_EQ(a.peaks.Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(GaussSet::Equals(a.peaks.Peaks()[i], s.eval.layers.At(0)->peaks.Peaks()[i]));
    EXPECT_STREQ(a.VolumeFractionText(), "Var a=0.5; vf = a*z;");
    const OpticLayer& b = *layers.At(1);
    EXPECT_EQ(b.peaks.Count(), 0);
    EXPECT_EQ(TestValues(b.reference.X), (std::vector<double>{1000, 2000, 3000}));
    EXPECT_EQ(TestValues(b.reference.Y), (std::vector<double>{1.3, 1.4, 1.5}));
    EXPECT_EQ(TestValues(b.reference.Z), (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_STREQ(b.reference.description, "eigene Referenz");
    EXPECT_STREQ(b.reference.Source(), "schicht.ord");
    EXPECT_EQ(b.reference.SourceId(), 3);

    EXPECT_EQ(r.parts.substrateSource, 1);
    EXPECT_EQ(TestValues(r.parts.substrate.X), (std::vector<double>{1000, 2000, 3000}));
    EXPECT_STREQ(r.parts.substrate.description, "Quarzglas");
    EXPECT_STREQ(r.parts.substrateFile.Text(), "substrat.ord");
    EXPECT_STREQ(r.parts.view.substrateDescription, "Quarzglas");
    EXPECT_EQ(std::memcmp(r.parts.view.preserved, "12345678", 8), 0);
    EXPECT_EQ(r.parts.view.differenceShown, 1);
    EXPECT_EQ(r.parts.view.modellingActive, 0);
    EXPECT_EQ(r.parts.view.language, 1);
    EXPECT_EQ(r.parts.view.plotOptions, 0x1234u);
    // The top bit is set, so the value is negative as a signed number; the cast keeps the
    // comparison signed on both sides.
    EXPECT_EQ(r.parts.dialogFlags, int32_t(0x80000005u));
    // Two 16-bit numbers share one integer: 20 in the upper half and 30 in the lower give 1310750.
    EXPECT_EQ(r.parts.dialogOffset, (20 << 16) | 30);
    // Version 1 loads without a notice. The versions 0 and 2, tested further down, each produce
    // one.
    EXPECT_EQ(r.parts.extensionVersion, 1);
    EXPECT_EQ(r.parts.notice, nullptr);
    EXPECT_EQ(r.styles[0]->colorIndex, 3);
    EXPECT_EQ(r.styles[1]->colorIndex, 4);
    EXPECT_DOUBLE_EQ(SettingsOf(*r.diagram).originX, 0.25);
    EXPECT_DOUBLE_EQ(SettingsOf(*r.diagram).originY, 0.125);
}

TEST(EvaluationFileTest, HeaderAndSettingsBytes) {
    Sample s;
    // One reference goes in front so that the ordinals in the header differ from a plain count of
    // the evaluation's own records.
    const std::string image = Write(s, 1);
    const int i = FindEntry(image, kXdfOptics);
    ASSERT_GE(i, 0);
    const Entry e = EntryAt(image.data(), i);
    EXPECT_EQ(e.id, 0);
    const char* h = image.data() + e.offset;
    EXPECT_EQ(At<uint16_t>(h, 0), 23816);
    EXPECT_EQ(At<uint16_t>(h, 2), 2);    // layers
    // Peak sets are stored from the last layer to the first. With none before, layer 1 has ordinal
    // 0 and layer 0 has ordinal 1, and the header points to the latter.
    EXPECT_EQ(At<int16_t>(h, 4), 0 + 1); // no sets before, two layers
    EXPECT_EQ(At<int16_t>(h, 6), 0);     // measurement ordinal
    EXPECT_EQ(At<uint16_t>(h, 8), 2);
    // This is the substrate's reference. It is written after those of the layers, so it comes
    // third and has ordinal 2; -1 would mean that there is none.
    EXPECT_EQ(At<int16_t>(h, 10), 1 + 1); // one reference before, one layer reference
    EXPECT_EQ(At<uint16_t>(h, 12), 0xE002);
    EXPECT_EQ(At<int16_t>(h, 14), 0); // second series
    EXPECT_EQ(At<int16_t>(h, 16), 1); // current layer
    EXPECT_EQ(At<uint16_t>(h, 18), 1);
    EXPECT_EQ(At<uint16_t>(h, 20), 1);
    EXPECT_EQ(At<uint16_t>(h, 22), 1);
    EXPECT_EQ(At<uint16_t>(h, 24), 0xFFFF);
    EXPECT_STREQ(h + 26, "Probe 17");
    // The settings start behind the 80 bytes of the name field, 26 + 80 = 106. The layer records
    // follow 74 bytes later, at 180.
    const char* st = h + 106;
    EXPECT_EQ(At<int16_t>(st, 6), 1);
    EXPECT_EQ(At<int16_t>(st, 50), 1);
    EXPECT_EQ(At<uint8_t>(st, 56), 1);
    EXPECT_EQ(At<uint8_t>(st, 57), 3);
    EXPECT_EQ(At<uint8_t>(st, 58), 1);
    EXPECT_FLOAT_EQ(At<float>(st, 62), 1.33f);
    EXPECT_FLOAT_EQ(At<float>(st, 66), 16000.0f);
    EXPECT_FLOAT_EQ(At<float>(st, 70), 45.0f);
    // The first layer record follows the settings.
    const char* layer = st + 74;
    EXPECT_DOUBLE_EQ(At<double>(layer, 0), 512.5);
    EXPECT_EQ(At<uint16_t>(layer, 170) & 0xE, kLayerRecVolumeFraction);
    // Layer records without this magic are read as older ones, whose fraction flag and name are
    // ignored; see the record built by hand below.
    EXPECT_EQ(At<uint32_t>(layer, 172), 0x8765A4A1u);
    // The sub-records and the trailing records in their order.
    std::vector<uint16_t> types;
    for (int k = i + 1; k < 113 && EntryAt(image.data(), k).type != 0; ++k)
        types.push_back(EntryAt(image.data(), k).type);
    // The order matters because the header refers to records by ordinal within their type.
    // References come before the peak sets, and a data set is followed at once by its arrays.
    const std::vector<uint16_t> expected = {
        kXdfMathFunction,    kXdfStringList, // layer 0
        kXdfOpticsReference, kXdfDataSet,      kXdfArray,     kXdfArray,
        kXdfArray,           kXdfText,                    // layer 1
        kXdfDataSet,         kXdfArray,                   // second series
        kXdfDataSet,         kXdfArray,        kXdfArray, // measurement
        kXdfOpticsReference, kXdfDataSet,      kXdfArray,     kXdfArray,
        kXdfArray,                                                           // substrate
        kXdfGaussSet,        kXdfGaussSet,     kXdfGaussPeak, kXdfGaussPeak, // layer 1, layer 0
        kXdfCurveTemplate,   kXdfCurveTemplate};
    // Must stop the test when there are too few entries, since the range built next would run past
    // the end of the vector.
    ASSERT_GE(types.size(), expected.size());
    EXPECT_EQ(std::vector<uint16_t>(types.begin(), types.begin() + expected.size()), expected);
    // The extension and the text with the substrate's file name close the group. Records between
    // the list above and these two are not checked here.
    EXPECT_EQ(types[types.size() - 2], kXdfOpticsExtension);
    EXPECT_EQ(types.back(), kXdfText);
    // The first collected type belongs to entry i + 1, so the last one is i + size and the
    // extension, one before it, is i + size - 1.
    const Entry ext = EntryAt(image.data(), i + int(types.size()) - 1);
    const char* x = image.data() + ext.offset;
    // A length of 312 comes first and the extension's own fields start 4 bytes later, hence the 4
    // in the offsets that follow. The version lies at 298 within them.
    EXPECT_EQ(At<uint32_t>(x, 0), 312u);
    EXPECT_STREQ(x + 4, "Quarzglas");
    EXPECT_EQ(At<int16_t>(x, 4 + 298), 1);
    EXPECT_EQ(At<uint32_t>(x, 4 + 300), 0x80008000u);
    EXPECT_EQ(At<int32_t>(x, 4 + 304), int32_t(0x80000005u));
}

TEST(EvaluationFileTest, WithoutCurrentLayerOneLayerRecordAndNoSecondSeries) {
    Sample s;
    // Without a current layer the writer stores a single layer record, although the list still
    // holds two.
    s.eval.layers.SetCurrent(-1);
    s.eval.data.Z = Arry();
    s.parts.settings.substrateSource = 0;
    s.parts.substrateFile = NewStr();
    const std::string image = Write(s);
    const char* h = image.data() + EntryAt(image.data(), FindEntry(image, kXdfOptics)).offset;
    EXPECT_EQ(At<uint16_t>(h, 2), 1);
    EXPECT_EQ(At<int16_t>(h, 10), -1);
    EXPECT_EQ(At<int16_t>(h, 14), -1);
    EXPECT_EQ(At<uint16_t>(h, 12), 0xC002);
    Reader r(image);
    // A value is put in beforehand to show that a missing second series leaves the loader's array
    // untouched instead of clearing it.
    r.loader.Z = TestArray({7.0});
    ASSERT_EQ(r.Read(kLoadAll), kLoadSettings | kLoadLayers | kLoadPeakSets | kLoadMeasurement)
        << r.Message();
    EXPECT_EQ(r.loader.layers.Count(), 1);
    EXPECT_EQ(TestValues(r.loader.Z), std::vector<double>{7.0});
    EXPECT_STREQ(r.loader.caption[1].Text(), "Probe 17");
}

TEST(EvaluationFileTest, PlaceholderSecondSeriesNameKeepsTheEvaluationName) {
    Sample s;
    // The placeholder does not count as a name, so the caption of the second series falls back to
    // the name of the evaluation.
    std::strcpy(s.parts.seriesName[1], kSecondSeriesPlaceholder);
    Reader r(Write(s));
    ASSERT_NE(r.Read(kLoadAll), 0) << r.Message();
    EXPECT_STREQ(r.loader.caption[1].Text(), "Probe 17");
}

TEST(EvaluationFileTest, LoadModesReadWhatTheyAskFor) {
    Sample s;
    const std::string image = Write(s);
    struct Case {
        int32_t mode;
        int32_t result;
        int32_t layers;
        bool measurement;
    };
    // Some requests bring more than they name: layers come with their peak sets, and settings come
    // with the substrate. The measurement alone returns just its own bit.
    const Case cases[] = {
        {kLoadSettings, kLoadSettings | kLoadedSubstrate, 0, false},
        {kLoadLayers, kLoadLayers | kLoadPeakSets, 2, false},
        {kLoadSettings | kLoadLayers,
         kLoadSettings | kLoadLayers | kLoadPeakSets | kLoadedSubstrate, 2, false},
        {kLoadMeasurement, kLoadMeasurement, 0, true},
    };
    for (const Case& c : cases) {
        // A fresh Reader for each case, so that nothing loaded by an earlier mode can be taken for
        // a result of this one.
        Reader r(image);
        EXPECT_EQ(r.Read(c.mode), c.result) << "mode " << c.mode << ": " << r.Message();
        EXPECT_EQ(r.loader.layers.Count(), c.layers) << "mode " << c.mode;
        EXPECT_EQ(r.loader.X.Count() > 0, c.measurement) << "mode " << c.mode;
        EXPECT_EQ(bool(r.loader.settings), (c.mode & kLoadSettings) != 0);
        // The trailing records are read only with the measurement.
        EXPECT_EQ(r.styles[0]->colorIndex == 3, c.measurement) << "mode " << c.mode;
        EXPECT_EQ(r.parts.extensionVersion == 1, c.measurement) << "mode " << c.mode;
    }
    // Peak sets alone go into the loader's layers.
    Reader r(image);
    // Two empty layers are made first, because this mode creates none: it fills the peaks of
    // layers that the loader already has, set by set in the order of the layers.
    r.loader.layers.InsertNew(-1, 0);
    r.loader.layers.InsertNew(-1, 0);
    EXPECT_EQ(r.Read(kLoadPeakSets), kLoadPeakSets) << r.Message();
    EXPECT_EQ(r.loader.layers.At(0)->peaks.Count(), 2);
    EXPECT_EQ(r.loader.layers.At(1)->peaks.Count(), 0);
}

TEST(EvaluationFileTest, SecondEvaluationInOneContainer) {
    Sample s1, s2;
    std::strcpy(s2.parts.name, "Zweite");
    // Different values for the two evaluations, so that loading the wrong one cannot go unnoticed.
    s2.eval.data.Y = TestArray({0.1, 0.2, 0.3, 0.4});
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    ASSERT_EQ(WriteEvaluation(mem, s1.eval, s1.parts), nullptr);
    ASSERT_EQ(WriteEvaluation(mem, s2.eval, s2.parts), nullptr);
    ASSERT_EQ(mem.Close(true), nullptr);
    Reader r(Image(mem));
    ASSERT_NE(r.Read(kLoadAll, 1), 0) << r.Message();
    EXPECT_EQ(TestValues(r.loader.Y), TestValues(s2.eval.data.Y));
    // The peaks of the second evaluation are found behind those of the first, which requires
    // ordinals that count the records of both.
    EXPECT_EQ(r.loader.layers.At(0)->peaks.Count(), 2);
    EXPECT_EQ(r.parts.dialogFlags, int32_t(0x80000005u));
    // Indexes run from 0, so with two evaluations stored the index 2 is past the end and gives 0.
    EXPECT_EQ(Reader(Image(mem)).Read(kLoadAll, 2), 0);
}

// A copied layer shares its reference's data with the original; the container
// stores the shared data once and refers to them.
TEST(EvaluationFileTest, LayersSharingReferenceData) {
    Sample s;
    // Both copies go to the end of the list. The order becomes layer 0, layer 1, copy of 1, copy
    // of 0, which is why the positions 1 and 2 are expected to have a reference of their own.
    s.eval.layers.InsertCopy(-1, *s.eval.layers.At(1));
    s.eval.layers.InsertCopy(-1, *s.eval.layers.At(0));
    const std::string image = Write(s);
    Reader r(image);
    ASSERT_NE(r.Read(kLoadAll), 0) << r.Message();
    ASSERT_EQ(r.loader.layers.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        OpticLayerRecord written, read;
        s.eval.layers.At(i)->ToRecord(written);
        r.loader.layers.At(i)->ToRecord(read);
        EXPECT_EQ(std::memcmp(&written, &read, sizeof read), 0) << "layer " << i;
        const std::vector<double> own = {1.3, 1.4, 1.5};
        const bool hasOwn = i == 1 || i == 2;
        EXPECT_EQ(TestValues(r.loader.layers.At(i)->reference.Y),
                  hasOwn ? own : std::vector<double>())
            << "layer " << i;
    }
}

TEST(EvaluationFileTest, CurrentLayerBeyondTheCountIsClamped) {
    Sample s;
    std::string image = Write(s);
    const int16_t current = 9;
    // Offset 16 of the header holds the current layer. It is set to 9 while two layers are stored,
    // and the reader is expected to take the last one, 1.
    std::memcpy(&image[EntryAt(image.data(), FindEntry(image, kXdfOptics)).offset + 16], &current,
                2);
    Reader r(image);
    ASSERT_NE(r.Read(kLoadAll), 0) << r.Message();
    EXPECT_EQ(r.loader.layers.Current(), 1);
}

TEST(EvaluationFileTest, ASinglePointReferenceIsNotWritten) {
    Sample s;
    OptikRef& ref = s.eval.layers.At(0)->reference;
    // A reference with one point is treated as none. It must be absent from the count in the
    // header and from the flags of its layer, or the ordinals of the references after it would no
    // longer fit.
    ref.X = TestArray({1000});
    ref.Y = TestArray({1.5});
    ref.Z = TestArray({0.0});
    const std::string image = Write(s);
    const char* h = image.data() + EntryAt(image.data(), FindEntry(image, kXdfOptics)).offset;
    EXPECT_EQ(At<uint16_t>(h, 18), 1); // layer 1's only
    // Header 106, settings 74 and the flags at 170 within the first layer record.
    EXPECT_EQ(At<uint16_t>(h, 106 + 74 + 170) & kLayerRecReference, 0);
    Reader r(image);
    ASSERT_NE(r.Read(kLoadAll), 0) << r.Message();
    EXPECT_EQ(r.loader.layers.At(0)->reference.X.Count(), 0);
    EXPECT_EQ(r.loader.layers.At(1)->reference.X.Count(), 3);
}

// An evaluation of an older version: no trailing records, a layer record without
// the magic and with a pending single peak, the data type still at offset 2.
TEST(EvaluationFileTest, OlderRecordBuiltByteByByte) {
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    // Header with name 106 bytes, settings 74, one layer record 304: 484 bytes in all. The zeros
    // stand for every field not set below, the missing magic among them.
    std::vector<char> block(106 + 74 + 304, 0);
    // The type of the value decides how many bytes are written, hence the explicit types at the
    // calls. Copying also avoids unaligned access, since doubles such as the one at layer offset
    // 146 do not lie on multiples of 8.
    auto put = [&block](size_t at, auto value) { std::memcpy(&block[at], &value, sizeof value); };
    put(0, uint16_t{23816});
    put(2, uint16_t{1});
    put(4, int16_t{0}); // peak set 0
    put(6, int16_t{0}); // measurement
    put(8, uint16_t{2});
    put(10, int16_t{-1}); // no substrate reference
    put(12, uint16_t{0xFFFF});
    put(14, int16_t{-1});
    // A current layer is given here, but the switch at settings offset 57 is off, so the result
    // has to be -1 all the same.
    put(16, int16_t{3});
    std::memcpy(&block[26], "Alt", 3);
    const size_t st = 106;
    put(st + 2, int16_t{5}); // data type kept as category
    put(st + 4, int16_t{0});
    put(st + 8, int16_t{-1});
    put(st + 57, uint8_t{0});
    const size_t ly = st + 74;
    put(ly + 0, 250.0);                               // thickness
    put(ly + 24, 2.0);                                // base index
    put(ly + 142, int16_t{0});                        // peaks off
    put(ly + 144, int16_t{1});                        // pending single peak
    put(ly + 146, 4.0e20);                            // N m/m*
    put(ly + 154, 100.0);                             // conductivity
    put(ly + 162, 0.5);                               // binding energy
    put(ly + 170, uint16_t{kLayerRecVolumeFraction}); // ignored without the magic
    std::memcpy(&block[ly + 176], "Name", 4);         // ignored without the magic
    uint32_t entry = 0;
    // The record is written by hand in three steps: an entry is opened, the bytes follow, and the
    // entry is completed with its type and size.
    ASSERT_EQ(mem.NewEntry(&entry, 0), nullptr);
    ASSERT_EQ(mem.WriteChecked(block.data(), uint32_t(block.size())), 0);
    ASSERT_EQ(mem.CompleteEntry(entry, kXdfOptics, block.size()), nullptr);
    const Arry x = TestArray({1000, 2000}), y = TestArray({0.5, 0.6});
    const Arry* arrays[2] = {&x, &y};
    ASSERT_EQ(mem.WriteDataSetArrays(arrays, 2, 0, "Messung", 0), nullptr);
    GaussSet set;
    set.Insert(-1, nullptr);
    // Kind 1 marks the stored peak, so that it can be told from the converted single peak, which
    // gets kind 4.
    set.Peaks()[0].kind = 1;
    ASSERT_EQ(WriteGaussSet(mem, set, ""), nullptr);
    ASSERT_EQ(mem.Close(true), nullptr);

    Reader r(Image(mem));
    // The first layer's peaks were off: its stored set is not read.
    ASSERT_EQ(r.Read(kLoadAll), kLoadSettings | kLoadLayers | kLoadMeasurement) << r.Message();
    EXPECT_EQ(r.loader.dataType[0], 5);
    EXPECT_EQ(r.loader.layers.Current(), -1); // offset 57 is 0: not taken
    ASSERT_EQ(r.loader.layers.Count(), 1);
    OpticLayer& layer = *r.loader.layers.At(0);
    EXPECT_STREQ(layer.p.name, "");
    EXPECT_EQ(layer.p.subLayers, 1);
    EXPECT_EQ(layer.p.mixingModel, 0);
    EXPECT_STREQ(layer.VolumeFractionText(), "");
    EXPECT_DOUBLE_EQ(layer.p.thickness, 250.0);
    // The single peak became the layer's peak and switched the peaks on.
    EXPECT_EQ(layer.p.peaksOn, 1);
    EXPECT_EQ(layer.p.freeCarriersOn, 0);
    ASSERT_EQ(layer.peaks.Count(), 1);
    const GaussPeak& peak = layer.peaks.Peaks()[0];
    EXPECT_EQ(peak.kind, 4);
    // The binding energy of 0.5 eV becomes a wavenumber: 0.5 times 8065.752 is about 4032.9 per
    // cm.
    EXPECT_DOUBLE_EQ(peak.position, 0.5 * 8065.752010388688);
    // The quotient of the two stored values is 4e20 / 100 = 4e18, and with the factor the width is
    // about 5779.7.
    EXPECT_DOUBLE_EQ(peak.width, 4.0e20 / 100.0 * 1.4449198792821248e-15);
    // The conductivity is divided by the base index 2, which gives about 18193.4.
    EXPECT_DOUBLE_EQ(peak.amplitude, 100.0 * 363.8673706738604 / 2.0);
    EXPECT_DOUBLE_EQ(peak.fraction, 1.0);
    EXPECT_EQ(r.parts.extensionVersion, -1);

    // With its peaks on, the stored set is read first, then the single peak goes
    // in front of it.
    std::string on = Image(mem);
    const int16_t one = 1;
    // The same image with one field changed: the peak switch at layer offset 142 goes from 0 to 1.
    // The result now also has the bit for peak sets.
    std::memcpy(&on[EntryAt(on.data(), FindEntry(on, kXdfOptics)).offset + ly + 142], &one, 2);
    Reader r2(on);
    ASSERT_EQ(r2.Read(kLoadAll), kLoadSettings | kLoadLayers | kLoadPeakSets | kLoadMeasurement)
        << r2.Message();
    OpticLayer& layer2 = *r2.loader.layers.At(0);
    ASSERT_EQ(layer2.peaks.Count(), 2);
    EXPECT_EQ(layer2.peaks.Peaks()[0].kind, 4);
    EXPECT_EQ(layer2.peaks.Peaks()[1].kind, 1);
}

// Patches the extension's version in a written image.
std::string WithExtensionVersion(const std::string& image, int16_t version) {
    std::string out = image;
    const Entry e = EntryAt(out.data(), FindEntry(out, kXdfOpticsExtension));
    // Skips the four-byte length and writes to offset 298 of the extension. The change is made in
    // a copy, so one written image serves several versions.
    std::memcpy(&out[e.offset + 4 + 298], &version, sizeof version);
    return out;
}

TEST(EvaluationFileTest, ExtensionVersions) {
    Sample s;
    // Types 13 and 14 are measured Psi and Delta. How they are taken depends on the version of the
    // extension, which is what the two blocks below compare.
    s.parts.settings.dataType = 13;
    s.eval.data.dataType2 = 14;
    const std::string image = Write(s);
    {
        Reader r(WithExtensionVersion(image, 2));
        ASSERT_NE(r.Read(kLoadAll), 0) << r.Message();
        ASSERT_NE(r.parts.notice, nullptr);
        EXPECT_NE(std::strstr(r.parts.notice, "neueren Programmversion"), nullptr);
        // A newer version leads to a notice, but the types stay as they are stored.
        EXPECT_EQ(r.loader.dataType[0], 13);
    }
    {
        Reader r(WithExtensionVersion(image, 0));
        ASSERT_NE(r.Read(kLoadAll), 0) << r.Message();
        ASSERT_NE(r.parts.notice, nullptr);
        EXPECT_NE(std::strstr(r.parts.notice, "Einfallswinkel"), nullptr);
        EXPECT_STREQ(r.parts.noticeCaption, "Auswertung von früherer Programmversion geladen:");
        // Under version 0 the pair 13 and 14 is taken as the permittivity pair 9 and 10. The types
        // are held twice, in the loader and in the raw settings, and both places have to change
        // together.
        EXPECT_EQ(r.loader.dataType[0], 9);
        EXPECT_EQ(r.loader.dataType[1], 10);
        OpticsEvaluationSettings settings;
        std::memcpy(&settings, r.loader.settings.get(), sizeof settings);
        EXPECT_EQ(settings.dataType, 9);
        EXPECT_EQ(settings.dataType2, 10);
    }
}

TEST(EvaluationFileTest, TheErrorsOfDamagedRecords) {
    Sample s;
    const std::string image = Write(s);
    // Overwrites bytes of the first record of the given type in a copy of the image. The size
    // stays the same, so the offsets of the other records remain valid.
    auto patched = [&image](int type, size_t at, const std::string& bytes) {
        std::string out = image;
        const Entry e = EntryAt(out.data(), FindEntry(out, uint16_t(type)));
        out.replace(e.offset + at, bytes.size(), bytes);
        return out;
    };
    struct Case {
        std::string image;
        int32_t code;
    };
    // Each case spoils the start of one record. The last writes the length 0x139 = 313 where 312
    // is expected, so a size that is off by one must already be refused.
    const Case cases[] = {
        {patched(kXdfOptics, 0, std::string("\x01\x01", 2)), kFileUnknownDataType},
        {patched(kXdfOpticsReference, 0, std::string("\x01\x01", 2)), kFileUnknownReference},
        {patched(kXdfOpticsExtension, 0, std::string("\x39\x01\x00\x00", 4)), kFileBadObjectSize},
    };
    for (const Case& c : cases) {
        Reader r(c.image);
        EXPECT_EQ(r.Read(kLoadAll), 0);
        EXPECT_EQ(r.Message(), FileErrorText(c.code));
    }
    // A container without an evaluation.
    XtdMemFile mem;
    mem.CreateInMemory(0, "");
    OptikRef ref;
    MakeRef(ref, 1.0, "nur");
    // The container itself is complete and opens; it merely has a reference and no evaluation,
    // which is reported as an unknown object.
    ASSERT_EQ(ref.Write(mem), nullptr);
    ASSERT_EQ(mem.Close(true), nullptr);
    Reader r(Image(mem));
    EXPECT_EQ(r.Read(kLoadAll), 0);
    EXPECT_EQ(r.Message(), FileErrorText(kFileUnknownObject));
    // A failed peak-set read switches the layer's peaks off.
    Reader p(patched(kXdfGaussSet, 0, std::string("\x01\x01", 2)));
    r.loader.layers.Clear();
    // Asking for the layers also reads their peak sets, so one bad set makes the whole request
    // fail.
    EXPECT_EQ(p.Read(kLoadLayers), 0);
    EXPECT_EQ(p.Message(), FileErrorText(kFileUnknownDataType));
}

// The loader reports a text and not a code, so the text is compared with those of the codes 17220
// to 17247, both ends included.
bool IsFileErrorText(const std::string& text) {
    for (int code = 17220; code <= 17247; ++code)
        if (text == FileErrorText(code)) return true;
    return false;
}

TEST(EvaluationFileTest, CutContainersGiveFileErrors) {
    Sample s;
    const std::string image = Write(s);
    const size_t start = EntryAt(image.data(), FindEntry(image, kXdfOptics)).offset;
    // A failed read of the substrate file name only clears the name.
    int last = FindEntry(image, kXdfOpticsExtension) + 1;
    // Makes sure that the text directly behind the extension is the one meant, because the border
    // between the two expectations below depends on it.
    ASSERT_EQ(EntryAt(image.data(), last).type, kXdfText);
    const size_t nameRecord = EntryAt(image.data(), last).offset;
    int read = 0;
    for (size_t cut = start; cut < image.size(); cut += 13) {
        Reader r(image.substr(0, cut));
        // A cut that the container refuses on opening says nothing about the reader of evaluations
        // and is not counted.
        if (r.open) continue;
        ++read;
        // Behind this point just the file name is incomplete. The evaluation still loads, and the
        // name is left empty.
        if (cut > nameRecord) {
            EXPECT_NE(r.Read(kLoadAll), 0) << "cut at " << cut << ": " << r.Message();
            EXPECT_TRUE(r.parts.substrateFile.IsEmpty());
            continue;
        }
        EXPECT_EQ(r.Read(kLoadAll), 0) << "cut at " << cut;
        EXPECT_TRUE(IsFileErrorText(r.Message())) << "cut at " << cut << ": " << r.Message();
    }
    // The container opens when only records are cut off.
    EXPECT_GT(read, 100);
}

TEST(EvaluationFileTest, FlippedBytesNeverCrash) {
    Sample s;
    const std::string image = Write(s);
    const size_t start = EntryAt(image.data(), FindEntry(image, kXdfOptics)).offset;
    int read = 0;
    // Takes larger steps in front of the evaluation record and finer ones from there on, where the
    // fields under test lie.
    for (size_t at = 0; at < image.size(); at += (at < start ? 7 : 3)) {
        // Flips the lowest bit, the highest bit and the whole byte in turn: a small change, a
        // change of sign or size, and a complete one.
        for (unsigned char mask : {0x01u, 0x80u, 0xFFu}) {
            std::string damaged = image;
            damaged[at] = char(damaged[at] ^ mask);
            Reader r(damaged);
            if (r.open) continue;
            ++read;
            const int32_t result = r.Read(kLoadAll);
            // Both outcomes are allowed, since a changed number can still be valid. What is
            // required is that a failure comes with a message.
            if (result == 0) {
                EXPECT_FALSE(r.Message().empty())
                    << "byte " << at << " mask " << int(mask) << " evaluation at "
                    << EntryAt(image.data(), FindEntry(image, kXdfOptics)).offset;
            }
        }
    }
    EXPECT_GT(read, 1000);
}

} // namespace
namespace {
// The container's record catalogue counts the group's records from the header.
// It has no count for a second series, so the case here has none.
TEST(EvaluationFileTest, SkippingTheGroupLandsBehindIt) {
    evaluation_test::Sample s;
    // Clears the second series before writing, so that the records present match the counts in the
    // header.
    s.eval.data.Z = Arry();
    const std::string image = Write(s);
    XtdMemFile file;
    ASSERT_EQ(file.OpenImage(image.data(), image.size()), nullptr);
    ASSERT_EQ(file.SkipObject(0, kXdfOptics, false), nullptr);
    // The evaluation is the sole group in this container, so the position after skipping has to be
    // an empty entry. Stopping at one of the group's own records would show that the count was too
    // small.
    EXPECT_EQ(file.GetEntryType(file.Current()), kXdfEmpty) << file.Current();
}
} // namespace
