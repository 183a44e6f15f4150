// Tests of the fit sequence: the records of one fit written and read back, the
// stored bytes of the fit record, the oldest records, and damaged containers
// (cut short or with flipped bytes), which must give the container's errors and
// never a half-read sequence.
#include "fit/files/fit_sequence.h"

#include "core/strings/new_str.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "datafiles/xdf_mem_file.h"
#include "fit/models/fit_model.h"
#include "fit_test_util.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "support/plot/diagram_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "velquo_source_paths.h"

namespace {

std::unique_ptr<FitModel> Gauss() {
    auto model = FitModel::ConstructFromDesc(FitFunctionDesc::Find(kFitGauss));
    while (model->InitDefaults())
        model->SetSize(1);
    return model;
}

// One fit with everything a sequence can carry.
struct Fixture {
    std::unique_ptr<FitModel> model;
    FitModelRecord record{};
    Arry x, y, weights;
    std::unique_ptr<Curve> templates[3];
    DiagramPtr diagram;
    std::string formula;

    // Sets up the model first and fills the record from it at the end. The follow flags in the
    // record have to agree with what Parts() supplies, since writer and reader go by them.
    explicit Fixture(bool user, const char* text = "Var a=2, b=-1; y = a*x + b;") {
        if (user) {
            formula = text;
            model = FitModel::ConstructUser(formula.c_str());
        } else {
            model = Gauss();
            model->Values()[0] = 2.5;
            model->Values()[1] = -0.75;
        }
        model->SetFree(1, false);
        model->SetName("Beschreibung");
        MakeArry(x, {0, 1, 2, 3, 4});
        MakeArry(y, {0.5, 1.5, 2.5, 1.5, 0.5});
        MakeArry(weights, {1, 2, 3, 2, 1});
        for (int32_t i = 0; i < 3; ++i) {
            templates[i].reset(Curve::ConstructEmpty(kDiagram2D));
            // The colours 5, 6 and 7 mark the three templates, so a swapped order would be noticed
            // after reading.
            templates[i]->SetColor(i + 5);
        }
        diagram = MakeDiagram(kDiagram2D);
        SettingsOf(*diagram).relFontSize = 1.75;
        // Clears the bytes as a whole, any padding included, because tests compare the record with
        // memcmp and not field by field.
        std::memset(&record, 0, sizeof record);
        // Exported only now, after the held flag and the name are set; later changes to the model
        // would not reach the record. A fatal assertion cannot be used in a constructor, so the
        // check is an EXPECT.
        EXPECT_EQ(model->ExportRecord(&record.model, kFitModelPartSize, 0), nullptr);
        record.version = kFitRecordVersion;
        record.isUserModel = user ? 1 : 0;
        record.hasDataSet = 1;
        record.hasWeights = 1;
        record.curveTemplates = 3;
        record.hasDiagram = 1;
        record.dataSetNumber = 1;
        record.curvePoints = 50;
        record.curveStart = -1;
        record.curveEnd = 6;
        record.weighting = 3;
        record.dataArrays = 2;
        record.windowFlags = 5;
        record.labelFlags = 1;
        record.sectionDialogPos = kFitNoPosition;
    }
    // Hands out addresses of the fixture's own members, so the result must not outlive the
    // fixture. They are taken anew at each call, and a test may therefore alter an array or the
    // formula before it asks for an image.
    FitSequenceParts Parts() const {
        FitSequenceParts p;
        p.x = &x;
        p.y = &y;
        p.dataName = "Messung";
        p.weights = &weights;
        for (int32_t i = 0; i < 3; ++i)
            p.templates[i] = templates[i].get();
        p.diagram = diagram.get();
        p.formula = formula.c_str();
        return p;
    }
    std::vector<char> Image() const {
        XtdMemFile file;
        file.CreateInMemory(0, "Fit");
        EXPECT_EQ(WriteFitSequence(file, record, Parts()), nullptr);
        // The container has to be closed before its bytes are taken, so that they form a complete
        // image. The bytes are copied because the file object ends with this function.
        EXPECT_EQ(file.Close(true), nullptr);
        return std::vector<char>(file.Bytes(), file.Bytes() + file.Size());
    }
};

// Goes through the steps of opening a fit file: open the image, see whether it has a fit record,
// read the first one. The first error ends it; null means success.
const char* Read(const std::vector<char>& image, FitSequence& out, bool withData = true) {
    XtdMemFile file;
    if (const char* error = file.OpenImage(image.data(), image.size())) return error;
    if (CountFitRecords(file) == 0) return kFitNoFitData;
    return ReadFitSequence(file, 0, withData, out);
}

// Copies the elements into a vector of double, which the test library can compare as a whole,
// length included, and print on a mismatch.
std::vector<double> Values(const Arry& a) {
    std::vector<double> v;
    for (int32_t i = 0; i < a.Count(); ++i)
        v.push_back(a.Value1D(i));
    return v;
}

TEST(FitSequenceTest, EverythingComesBack) {
    for (const bool user : {false, true}) {
        SCOPED_TRACE(user ? "user formula" : "Gauss");
        Fixture f(user);
        FitSequence s;
        ASSERT_EQ(Read(f.Image(), s), nullptr);
        ASSERT_NE(s.model, nullptr);
        EXPECT_EQ(s.model->Key(), f.model->Key());
        ASSERT_EQ(s.model->ParamCount(), f.model->ParamCount());
        for (int32_t i = 0; i < f.model->ParamCount(); ++i) {
            // Compared exactly: the values are stored as binary doubles, so no digit may be lost
            // on the way.
            EXPECT_EQ(s.model->Values()[i], f.model->Values()[i]) << i;
            EXPECT_EQ(s.model->Flags()[i], f.model->Flags()[i]) << i;
        }
        EXPECT_STREQ(s.model->Title(), "Beschreibung");
        if (user) {
            EXPECT_EQ(s.formula, f.formula);
            EXPECT_STREQ(s.model->Formula().Definition(), f.formula.c_str());
            EXPECT_STREQ(s.model->ParamName(1), "b");
        }
        EXPECT_TRUE(s.dataRead);
        EXPECT_EQ(Values(s.x), Values(f.x));
        EXPECT_EQ(Values(s.y), Values(f.y));
        EXPECT_STREQ(s.dataName, "Messung");
        EXPECT_TRUE(s.weightsRead);
        EXPECT_EQ(Values(s.weights), Values(f.weights));
        ASSERT_EQ(s.templatesRead, 3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(s.templates[i]->colorIndex, i + 5);
        ASSERT_NE(s.diagram, nullptr);
        EXPECT_EQ(SettingsOf(*s.diagram).relFontSize, 1.75);
        // The window part comes back as it was written.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&s.record) + kFitModelPartSize,
                              reinterpret_cast<const char*>(&f.record) + kFitModelPartSize,
                              kFitRecordSize - kFitModelPartSize),
                  0);
    }
}

// Parameters named like the language's constants (c, k, e) are the formula's
// own: the model is made, saved and read back equal, and computes with them.
TEST(FitSequenceTest, ParametersNamedLikeConstantsSaveAndReadBackEqual) {
    struct Case {
        const char* formula;
        double x;
        double y;
    };
    const Case cases[] = {
        {"Var c=0.5; y = c*x;", 4, 2},
        {"Var k=3; y = k + x;", 1, 4},
        {"Var e=2; y = e*x;", 3, 6},
        {"Var a=1, c=2, k=3, e=4; y = a + c*x + k*x*x + e;", 1, 10},
        // Undeclared, the constants keep their values.
        {"Var a=1; y = a*e;", 0, 2.718281828459045},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Fixture f(true, c.formula);
        ASSERT_STREQ(f.model->Formula().compiled.ErrorText(), "");
        FitSequence s;
        ASSERT_EQ(Read(f.Image(), s), nullptr);
        ASSERT_NE(s.model, nullptr);
        EXPECT_EQ(s.model->Key(), kFitUser);
        EXPECT_EQ(s.formula, c.formula);
        ASSERT_EQ(s.model->ParamCount(), f.model->ParamCount());
        for (int32_t i = 0; i < f.model->ParamCount(); ++i) {
            EXPECT_STREQ(s.model->ParamName(i), f.model->ParamName(i)) << i;
            EXPECT_EQ(s.model->Values()[i], f.model->Values()[i]) << i;
        }
        double y = 0;
        // Evaluates with the compiled formula of the model that was read back, so the stored
        // values must have reached it. In the fourth case, x = 1 gives 1 + 2 * 1 + 3 * 1 + 4 = 10.
        ASSERT_TRUE(s.model->Formula().compiled.EvalNumber(c.x, y));
        EXPECT_DOUBLE_EQ(y, c.y);
    }
}

// A formula that does not compile gives its text, which stays readable after
// the sequence that read it is gone.
TEST(FitSequenceTest, AFormulaErrorOutlivesTheSequence) {
    Fixture f(true);
    // Replaces only the text that will be written. The model and its record were made from the
    // valid formula, so the reader gets through the fit record and fails at the formula, where the
    // factor after the * is missing.
    f.formula = "Var a=1; y = a*;";
    const std::vector<char> image = f.Image();
    const char* error = nullptr;
    {
        // The sequence is gone at the end of this block, before the text is looked at. An error
        // pointer into the formula of its model would then dangle.
        auto s = std::make_unique<FitSequence>();
        error = Read(image, *s);
    }
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error), "");
}

// The damaged fit files of the fuzzing round each end with an error text of
// their own, nothing escaping the reader.
TEST(FitSequenceTest, DamagedFitFilesGiveTheirErrors) {
    for (const char* name : {"fit_dialog_activation_lambda_dangling_frame.fmo",
                             "fit_weights_array_exception_escapes.fmo"}) {
        SCOPED_TRACE(name);
        xdfile file;
        ASSERT_EQ(
            file.OpenFile((std::string(VELQUO_TEST_DATA_DIR "/damaged/") + name).c_str(), false),
            nullptr);
        for (int32_t i = 0; i < CountFitRecords(file); ++i) {
            FitSequence s;
            // Both outcomes are accepted here, a read sequence or an error, but an error must come
            // with a text. An exception that got out of the reader would fail the test.
            const char* error = ReadFitSequence(file, i, true, s);
            if (error) {
                EXPECT_NE(std::string(error), "");
            }
        }
    }
    // Written by the program with a parameter named c: it reads back.
    xdfile file;
    ASSERT_EQ(file.OpenFile(VELQUO_TEST_DATA_DIR
                            "/damaged/fit_user_formula_error_text_use_after_free.fmo",
                            false),
              nullptr);
    FitSequence s;
    ASSERT_EQ(ReadFitSequence(file, 0, true, s), nullptr);
    ASSERT_NE(s.model, nullptr);
    EXPECT_STREQ(s.model->ParamName(0), "c");
}

TEST(FitSequenceTest, TheFitRecordIsStoredAsItsBytesWithALengthWord) {
    Fixture f(false);
    const std::vector<char> image = f.Image();
    XtdMemFile file;
    ASSERT_EQ(file.OpenImage(image.data(), image.size()), nullptr);
    const int32_t index = file.FindEntryIndex(0, kXdfCurveFit);
    // Checked before the index is cast to unsigned: a negative result for a type that was not
    // found would turn into a huge entry number.
    ASSERT_GE(index, 0);
    EXPECT_EQ(file.Entry(uint32_t(index))->id, kFitRecordId);
    const uint32_t offset = file.Entry(uint32_t(index))->offset;
    uint32_t length = 0;
    // A stored blob begins with a four-byte length, which counts the record without itself. The
    // record's bytes follow at offset + 4.
    std::memcpy(&length, image.data() + offset, 4);
    EXPECT_EQ(length, uint32_t(kFitRecordSize));
    EXPECT_EQ(std::memcmp(image.data() + offset + 4, &f.record, sizeof f.record), 0);
    // The following records in the sequence's order.
    const uint16_t order[] = {kXdfDataSet,       kXdfArray,         kXdfArray,         kXdfArray,
                              kXdfCurveTemplate, kXdfCurveTemplate, kXdfCurveTemplate, kXdfDiagram};
    int32_t at = index + 1;
    for (const uint16_t type : order) {
        // The three array entries are x, y and the weights, in that order. There is no text entry,
        // as this fixture has no user formula.
        EXPECT_EQ(file.GetEntryType(at), type) << at;
        ++at;
    }
}

TEST(FitSequenceTest, ModelOnlyPassesOverTheData) {
    Fixture f(false);
    FitSequence s;
    ASSERT_EQ(Read(f.Image(), s, false), nullptr);
    EXPECT_NE(s.model, nullptr);
    // The flag comes from the fit record and says that the file has data. Whether they were loaded
    // is told by dataRead, which stays false here.
    EXPECT_TRUE(s.hasData);
    EXPECT_FALSE(s.dataRead);
    EXPECT_FALSE(s.weightsRead);
    EXPECT_EQ(s.templatesRead, 0);
    EXPECT_EQ(s.diagram, nullptr);
}

TEST(FitSequenceTest, AFitFileWithoutDataHoldsOnlyTheRecordAndTheFormula) {
    Fixture f(true);
    // Parts() still offers data, weights, templates and diagram. That none of them is in the file
    // shows that the writer goes by the record's flags and not by the pointers it is given.
    f.record.hasDataSet = f.record.hasWeights = f.record.curveTemplates = f.record.hasDiagram = 0;
    const std::vector<char> image = f.Image();
    XtdMemFile file;
    ASSERT_EQ(file.OpenImage(image.data(), image.size()), nullptr);
    EXPECT_EQ(file.CountEntries(kXdfCurveFit), 1);
    EXPECT_EQ(file.CountEntries(kXdfStringList), 1);
    EXPECT_EQ(file.CountEntries(kXdfDataSet), 0);
    EXPECT_EQ(file.CountEntries(kXdfDiagram), 0);
    FitSequence s;
    ASSERT_EQ(ReadFitSequence(file, 0, true, s), nullptr);
    EXPECT_FALSE(s.hasData);
    EXPECT_EQ(s.model->Key(), kFitUser);
}

TEST(FitSequenceTest, ARecordOfVersionZeroTakesItsDataFlagFromTheModel) {
    Fixture f(false);
    f.record.hasWeights = f.record.curveTemplates = f.record.hasDiagram = 0;
    const std::vector<char> image = [&] {
        // Written as a newer record, then made version 0 in the image: the
        // follow flags must no longer count.
        FitModelRecord old = f.record;
        // These flags promise records that the container does not hold, since it is written from
        // f.record, where they are zero. A reader that believed them would look for entries that
        // are missing.
        old.hasWeights = 1;
        old.curveTemplates = 3;
        old.hasDiagram = 1;
        XtdMemFile file;
        file.CreateInMemory(0, "Fit");
        EXPECT_EQ(WriteFitSequence(file, f.record, f.Parts()), nullptr);
        EXPECT_EQ(file.Close(true), nullptr);
        std::vector<char> bytes(file.Bytes(), file.Bytes() + file.Size());
        XtdMemFile probe;
        EXPECT_EQ(probe.OpenImage(bytes.data(), bytes.size()), nullptr);
        // A second container object is used just to look up where the record lies. The patch goes
        // to offset + 4, behind the length word, and keeps the size, so the other entries do not
        // move.
        const uint32_t at = probe.Entry(uint32_t(probe.FindEntryIndex(0, kXdfCurveFit)))->offset;
        old.version = 0;
        std::memcpy(bytes.data() + at + 4, &old, sizeof old);
        return bytes;
    }();
    FitSequence s;
    ASSERT_EQ(Read(image, s), nullptr);
    EXPECT_TRUE(s.dataRead);
    EXPECT_EQ(Values(s.y), Values(f.y));
    EXPECT_FALSE(s.weightsRead);
    EXPECT_EQ(s.diagram, nullptr);
}

TEST(FitSequenceTest, ComplexDataAreRefused) {
    Fixture f(false);
    // Five elements, as many as x has, so that only the complex type can be the reason for the
    // refusal and not the length.
    f.y.Construct1D(kArryComplex, 5);
    FitSequence s;
    EXPECT_STREQ(Read(f.Image(), s), kFitComplexData);
}

TEST(FitSequenceTest, DataOfUnequalLengthAreRefused) {
    Fixture f(false);
    // Three values of y against five of x. The writer accepts the pair; it is the reader that
    // compares the lengths.
    MakeArry(f.y, {1, 2, 3});
    FitSequence s;
    EXPECT_STREQ(Read(f.Image(), s), kFitUnsuitableFile);
}

TEST(FitSequenceTest, AContainerWithoutFitRecords) {
    XtdMemFile file;
    file.CreateInMemory(0, "Daten");
    Arry a;
    MakeArry(a, {1, 2});
    const Arry* arrays[2] = {&a, &a};
    // A valid container with a data set but no fit record. Opening succeeds, and the error comes
    // from the count of fit records in Read.
    ASSERT_EQ(file.WriteDataSetArrays(arrays, 2, 0, "D", 0), nullptr);
    ASSERT_EQ(file.Close(true), nullptr);
    std::vector<char> image(file.Bytes(), file.Bytes() + file.Size());
    FitSequence s;
    EXPECT_STREQ(Read(image, s), kFitNoFitData);
}

TEST(FitSequenceTest, AContainerCutShortGivesAnErrorWherever) {
    Fixture f(true);
    const std::vector<char> image = f.Image();
    const size_t n = image.size();
    for (int32_t k = 0; k < 20; ++k) {
        // Spreads 20 cuts evenly over the image. k = 0 keeps 1 byte and k = 19 keeps 1 + (n - 2) =
        // n - 1, so the image is never empty and at least the last byte is always missing.
        const size_t cut = 1 + (n - 2) * size_t(k) / 19;
        SCOPED_TRACE(cut);
        const std::vector<char> part(image.begin(), image.begin() + std::ptrdiff_t(cut));
        FitSequence s;
        const char* error = Read(part, s);
        ASSERT_NE(error, nullptr);
        EXPECT_STRNE(error, "");
    }
}

TEST(FitSequenceTest, FlippedBytesNeverGiveAHalfReadSequence) {
    Fixture f(true);
    const std::vector<char> image = f.Image();
    int32_t errors = 0;
    // A step of 7 shares no factor with 4 or 8, so the flips move through all positions within a
    // word and reach low and high bytes of lengths, offsets and values alike.
    for (size_t at = 0; at < image.size(); at += 7) {
        std::vector<char> damaged = image;
        // Inverting all eight bits is certain to change the byte: 0x00 becomes 0xFF. Each round
        // starts from a fresh copy, so one byte is damaged at a time.
        damaged[at] = char(~damaged[at]);
        FitSequence s;
        if (const char* error = Read(damaged, s)) {
            EXPECT_STRNE(error, "");
            ++errors;
            continue;
        }
        // Whatever is taken is whole: a model, and data of equal length.
        if (s.dataRead) {
            EXPECT_EQ(s.x.NumDims(), 1);
            EXPECT_EQ(s.x.Count(), s.y.Count());
        }
    }
    // Guards the test itself: if no flip gave an error, the loop would have passed without ever
    // reaching the reader's error paths.
    EXPECT_GT(errors, 0);
}

} // namespace
