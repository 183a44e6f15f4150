// Tests of evaluations and references through files and the clipboard: saving
// over an old file, a failed save, reference files, loading, and copying and
// pasting evaluations and single layers.
#include "optics/evaluation_transfer.h"

#include "datafiles/file_errors.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "evaluation_sample.h"
#include "optics/dat_ldr.h"
#include "optics/optics_records.h"
#include "plot/model/diagram_settings.h"
#include "platform/base/clipboard.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace evaluation_test;

// The tests create no window, so the clipboard calls that ask for one get the null handle.
constexpr win::HWND kWindow = win::HWND::Null;

// The clipboard has to be open before it can be emptied. A failed ASSERT here leaves just this
// helper; the calling test is marked as failed but runs on.
void EmptyClipboard() {
    ASSERT_TRUE(win::Clipboard::Open(kWindow));
    win::Clipboard::Empty();
    win::Clipboard::Close();
}

TEST(EvaluationTransferTest, SaveReplacesAnOldFileAndLoadsBack) {
    TempFolder folder;
    const std::string name = folder.File("probe.trd");
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the save has to replace it.
    std::ofstream(name) << "alt";
    Sample s;
    ASSERT_EQ(SaveEvaluationFile(name.c_str(), s.eval, s.parts), nullptr);
    // One file in the folder means that the save left no temporary or backup file beside the
    // result.
    EXPECT_EQ(folder.Count(), 1u);
    const char* error = nullptr;
    EXPECT_EQ(CountEvaluationRecords(name.c_str(), &error), 1);

    DatLdr loader;
    EvaluationParts parts;
    // The result is a bit mask of what was found. The substrate reference reports itself through a
    // bit of its own, kLoadedSubstrate, next to the requested parts.
    EXPECT_EQ(LoadEvaluationFile(name.c_str(), loader, kLoadAll, 0, parts),
              kLoadSettings | kLoadLayers | kLoadPeakSets | kLoadMeasurement | kLoadedSubstrate);
    EXPECT_EQ(TestValues(loader.Y), TestValues(s.eval.data.Y));
    EXPECT_EQ(loader.layers.Count(), 2);
    EXPECT_STREQ(parts.view.substrateDescription, "Quarzglas");
}

TEST(EvaluationTransferTest, AFailedSaveLeavesTheOldFile) {
    TempFolder folder;
    const std::string name = folder.File("probe.trd");
    std::ofstream(name) << "alt";
    Sample s;
    // A reference file text too long for its record makes the write fail midway.
    const std::string longText(70000, 'x');
    // Layer 1 is the one with its own reference, so its file text is certain to be written; this
    // call replaces the short text that Sample gave it.
    s.eval.layers.At(1)->reference.SetSource(longText.c_str(), 1);
    EXPECT_STREQ(SaveEvaluationFile(name.c_str(), s.eval, s.parts),
                 FileErrorText(kFileStringTooLong));
    // The old content must survive byte for byte, so the target may not be touched before the new
    // data have been written completely.
    EXPECT_EQ(ReadWholeFile<std::string>(name), "alt");
    EXPECT_EQ(folder.Count(), 1u);
    // Nor is a new file left behind.
    const std::string other = folder.File("neu.trd");
    EXPECT_NE(SaveEvaluationFile(other.c_str(), s.eval, s.parts), nullptr);
    // Passes when the file is absent or has length zero. The existence check comes first because
    // file_size throws for a missing file.
    EXPECT_FALSE(std::filesystem::exists(other) && std::filesystem::file_size(other) > 0);
}

TEST(EvaluationTransferTest, ReferenceFileHoldsOneReferenceRecord) {
    TempFolder folder;
    const std::string name = folder.File("glas.ord");
    OptikRef ref;
    MakeRef(ref, 1.0, "");
    // The null third pointer stands for a reference without k values; X and Y are still required
    // by the checks below.
    const Arry* const arrays[3] = {&ref.X, &ref.Y, nullptr};
    ASSERT_EQ(ExportReferenceFile(name.c_str(), arrays, "Kronglas"), nullptr);
    const std::string image = ReadWholeFile<std::string>(name);
    const Entry first = EntryAt(image.data(), 0);
    EXPECT_EQ(first.type, kXdfOpticsReference);
    EXPECT_EQ(At<uint16_t>(image.data(), first.offset), 27299);
    // The description starts 42 bytes into the record. The comparison reads up to a zero byte, so
    // the text must be stored with its terminator.
    EXPECT_STREQ(image.data() + first.offset + 42, "Kronglas");

    XtdDataFile file;
    ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    OptikRef back;
    ASSERT_EQ(ReadOptikRef(file, 0, back), nullptr);
    // MakeRef supplied 3000, 1000, 2000, so the points have been sorted by ascending X by the time
    // ReadOptikRef returns.
    EXPECT_EQ(TestValues(back.X), (std::vector<double>{1000, 2000, 3000}));
    EXPECT_EQ(TestValues(back.Z), (std::vector<double>{0, 0, 0})); // no k: zeros
    EXPECT_STREQ(back.description, "Kronglas");
}

// Two different failures give the same result 0: a readable file that holds a reference but no
// evaluation, and a file that does not exist. The loader's message tells them apart, so each case
// uses a fresh loader.
TEST(EvaluationTransferTest, LoadErrors) {
    TempFolder folder;
    const std::string name = folder.File("nur.ord");
    OptikRef ref;
    MakeRef(ref, 1.0, "");
    const Arry* const arrays[3] = {&ref.X, &ref.Y, &ref.Z};
    ASSERT_EQ(ExportReferenceFile(name.c_str(), arrays, "r"), nullptr);
    DatLdr loader;
    EvaluationParts parts;
    EXPECT_EQ(LoadEvaluationFile(name.c_str(), loader, kLoadAll, 0, parts), 0);
    EXPECT_STREQ(loader.message.Text(), FileErrorText(kFileUnknownObject));
    DatLdr missing;
    EXPECT_EQ(LoadEvaluationFile(folder.File("fehlt.trd").c_str(), missing, kLoadAll, 0, parts), 0);
    EXPECT_FALSE(missing.message.IsEmpty());
}

TEST(EvaluationTransferTest, CopyAndPasteAnEvaluation) {
    // Whatever other programs or tests left on the clipboard would decide the first paste, so it
    // starts from an empty one.
    EmptyClipboard();
    DatLdr none;
    EvaluationParts noParts;
    EXPECT_EQ(PasteEvaluation(kWindow, none, kLoadAll, 0, noParts), 0);
    EXPECT_STREQ(none.message.Text(), kNoSuitableFormatText);
    EXPECT_EQ(CountClipboardEvaluations(kWindow), 0);

    Sample s;
    ASSERT_EQ(CopyEvaluationToClipboard(kWindow, s.eval, s.parts), nullptr);
    EXPECT_EQ(CountClipboardEvaluations(kWindow), 1);
    DatLdr loader;
    EvaluationParts parts;
    // The caller provides the diagram and keeps ownership; the paste writes the stored settings
    // into it through parts.diagram. The origin 0.25 checked below comes from Sample and is exact
    // in binary.
    DiagramPtr diagram = MakeDiagram(2);
    parts.diagram = diagram.get();
    EXPECT_NE(PasteEvaluation(kWindow, loader, kLoadAll, 0, parts), 0) << loader.message.Text();
    EXPECT_EQ(TestValues(loader.X), TestValues(s.eval.data.X));
    EXPECT_EQ(loader.layers.Count(), 2);
    EXPECT_DOUBLE_EQ(SettingsOf(*diagram).originX, 0.25);
    EmptyClipboard();
}

// Copies layer 0 alone, checks the raw header of the resulting record, then pastes it back as a
// layer definition. The header refers to the parts by index, and a part that was not copied has
// the index -1.
TEST(EvaluationTransferTest, ACopiedLayerIsTakenAsLayerDefinition) {
    Sample s;
    const OpticLayer& layer = *s.eval.layers.At(0);
    ASSERT_EQ(CopyLayerToClipboard(kWindow, s.eval, layer, s.parts), nullptr);
    {
        // The inner block ends the life of clip before PasteEvaluation reads the clipboard again.
        XtdClipbdFile clip(kWindow, kClipOptics);
        ASSERT_TRUE(clip.IsOpen());
        const Entry e = EntryAt(clip.Bytes(), 0);
        EXPECT_EQ(e.type, kXdfOptics);
        const char* h = clip.Bytes() + e.offset;
        EXPECT_EQ(At<uint16_t>(h, 2), 1);
        EXPECT_EQ(At<int16_t>(h, 4), 0);  // its peak set
        EXPECT_EQ(At<int16_t>(h, 6), -1); // no measurement
        // 0xFFFF read as unsigned is the same bit pattern as -1 read as int16_t, so this and the
        // next check both look for an empty index.
        EXPECT_EQ(At<uint16_t>(h, 12), 0xFFFF);
        EXPECT_EQ(At<int16_t>(h, 16), -1);
        EXPECT_EQ(At<uint16_t>(h, 18), 0xFFFF); // no reference
        EXPECT_EQ(At<uint16_t>(h, 22), 1);      // its function
        // Offset 6 within the block that starts at byte 106, which is byte 112 of the record.
        EXPECT_EQ(At<int16_t>(h + 106, 6), 1);
    }
    DatLdr loader;
    EvaluationParts parts;
    // Peak sets are reported although just kLoadLayers was asked for, because the peaks come along
    // with their layer.
    EXPECT_EQ(PasteEvaluation(kWindow, loader, kLoadLayers, 0, parts), kLoadLayers | kLoadPeakSets)
        << loader.message.Text();
    ASSERT_EQ(loader.layers.Count(), 1);
    OpticLayerRecord written, read;
    layer.ToRecord(written);
    loader.layers.At(0)->ToRecord(read);
    // Compares the records byte by byte, including any padding, so ToRecord has to fill the whole
    // record for equal layers to compare equal.
    EXPECT_EQ(std::memcmp(&written, &read, sizeof read), 0);
    EXPECT_EQ(loader.layers.At(0)->peaks.Count(), 2);
    EXPECT_STREQ(loader.layers.At(0)->VolumeFractionText(), layer.VolumeFractionText());
    EmptyClipboard();
}

TEST(EvaluationTransferTest, DataSetFilesAndDroppedObjects) {
    TempFolder folder;
    const std::string name = folder.File("daten.xdf");
    {
        XtdDataFile file;
        ASSERT_EQ(file.CreateFile(name.c_str(), 0, "d"), nullptr);
        const Arry x = TestArray({1, 2}), y = TestArray({3, 4}), z = TestArray({5, 6});
        const Arry* const first[3] = {&x, &y, nullptr};
        const Arry* const second[3] = {&x, &y, &z};
        // The count tells how many arrays are stored: two here, with the third pointer null, and
        // three in the next call. This gives three and four entries, seven in total.
        ASSERT_EQ(file.WriteDataSetArrays(first, 2, 0, "erste", 0), nullptr);
        ASSERT_EQ(file.WriteDataSetArrays(second, 3, 0, "zweite", 0), nullptr);
        // The file must be closed before the functions below open it again by name.
        ASSERT_EQ(file.Close(true), nullptr);
    }
    const char* error = nullptr;
    EXPECT_EQ(CountDataSetRecords(name.c_str(), &error), 2);
    DatLdr loader;
    // The index counts data sets from zero, so 1 selects the second one, recognisable by its Z
    // values and its caption.
    ASSERT_TRUE(LoadDataSetFile(name.c_str(), loader, 1)) << loader.message.Text();
    EXPECT_EQ(TestValues(loader.X), (std::vector<double>{1, 2}));
    EXPECT_EQ(TestValues(loader.Z), (std::vector<double>{5, 6}));
    EXPECT_STREQ(loader.caption[0].Text(), "zweite");
    DatLdr missing;
    EXPECT_FALSE(LoadDataSetFile(folder.File("fehlt.xdf").c_str(), missing, 0));
    EXPECT_FALSE(missing.message.IsEmpty());

    // Entries: set, X, Y, set, X, Y, Z.
    uint16_t type = 0;
    // Starts at a value that none of the expected results has, so a call that fails to set the
    // ordinal is noticed.
    int32_t ordinal = -2;
    // The ordinal counts entries of the same type from zero. Entry 3 is the second set, hence 1;
    // entry 6 is the fifth array after entries 1, 2, 4 and 5, hence 4.
    EXPECT_EQ(IdentifyDroppedObject(name.c_str(), 3, &type, &ordinal), nullptr);
    EXPECT_EQ(type, kXdfDataSet);
    EXPECT_EQ(ordinal, 1);
    EXPECT_EQ(IdentifyDroppedObject(name.c_str(), 6, &type, &ordinal), nullptr);
    EXPECT_EQ(type, kXdfArray);
    EXPECT_EQ(ordinal, 4);
    // Seven entries exist, so valid indices run from 0 to 6; 40 and -1 miss on either side and
    // yield the same text.
    EXPECT_STREQ(IdentifyDroppedObject(name.c_str(), 40, &type, &ordinal), kBadObjectIndexText);
    EXPECT_STREQ(IdentifyDroppedObject(name.c_str(), -1, &type, &ordinal), kBadObjectIndexText);
}

TEST(EvaluationTransferTest, PasteMeasurementTakesADataSet) {
    EmptyClipboard();
    DatLdr none;
    EXPECT_FALSE(PasteMeasurementDataSet(kWindow, none));
    EXPECT_STREQ(none.message.Text(), kNoSuitableFormatText);

    // Without arguments the object starts empty and is filled like a file; nothing reaches the
    // clipboard until CopyToClipboard is called.
    XtdClipbdFile clip;
    const Arry x = TestArray({1, 2, 3}), y = TestArray({4, 5, 6});
    const Arry* const arrays[3] = {&x, &y, nullptr};
    ASSERT_EQ(clip.WriteDataSetArrays(arrays, 2, 0, "Kopie", 0), nullptr);
    ASSERT_EQ(clip.CopyToClipboard(kWindow, nullptr, kClipDataSet), nullptr);
    DatLdr loader;
    ASSERT_TRUE(PasteMeasurementDataSet(kWindow, loader)) << loader.message.Text();
    EXPECT_EQ(TestValues(loader.Y), (std::vector<double>{4, 5, 6}));
    EXPECT_STREQ(loader.caption[0].Text(), "Kopie");

    EmptyClipboard();
}

TEST(EvaluationTransferTest, DisplayedDataGoOnTheClipboardAsDataSet) {
    const int32_t quantities[2] = {7, 6};
    // The quantity codes become short names joined by commas, 7 giving Trn and 6 giving Rfl. The
    // count limits how many are used, and the flag puts "Modell zu" before the caption.
    EXPECT_EQ(DisplayedDataName(quantities, 2, false, "Probe"), "Trn, Rfl Probe");
    EXPECT_EQ(DisplayedDataName(quantities, 1, true, "Probe"), "Trn Modell zu Probe");
    const std::string longCaption(100, 'c');
    // The prefix "Trn Modell zu " takes 14 characters, so the full name would have 114; it is cut
    // to 79.
    EXPECT_EQ(DisplayedDataName(quantities, 1, true, longCaption.c_str()).size(), 79u);

    EmptyClipboard();
    const Arry x = TestArray({1, 2}), t = TestArray({0.5, 0.6}), r = TestArray({0.1, 0.2});
    const Arry* const series[2] = {&t, &r};
    // The series become the columns of one data set: x is its X, the first series its Y and the
    // second its Z. The caption is the name that DisplayedDataName builds from the same arguments.
    ASSERT_EQ(CopyDisplayedDataToClipboard(kWindow, x, series, quantities, 2, false, "Probe"),
              nullptr);
    DatLdr loader;
    ASSERT_TRUE(PasteMeasurementDataSet(kWindow, loader)) << loader.message.Text();
    EXPECT_EQ(TestValues(loader.Y), (std::vector<double>{0.5, 0.6}));
    EXPECT_EQ(TestValues(loader.Z), (std::vector<double>{0.1, 0.2}));
    EXPECT_STREQ(loader.caption[0].Text(), "Trn, Rfl Probe");
    EmptyClipboard();
}

TEST(EvaluationTransferTest, TheEvaluationFileNamesItsSubstrateReference) {
    TempFolder folder;
    const std::string name = folder.File("probe.trd");
    Sample s;
    // Clears the file name that Sample set. The evaluation file is then the sole source the
    // substrate reference can name, and loading reports the path it was opened with.
    s.parts.substrateFile = NewStr();
    ASSERT_EQ(SaveEvaluationFile(name.c_str(), s.eval, s.parts), nullptr);
    DatLdr loader;
    EvaluationParts parts;
    ASSERT_NE(LoadEvaluationFile(name.c_str(), loader, kLoadAll, 0, parts), 0);
    EXPECT_EQ(std::string(parts.substrateFile.Text()), name);
}

} // namespace
