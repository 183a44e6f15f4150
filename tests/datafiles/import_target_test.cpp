// Tests of the import targets: choosing, creating and inserting the target data
// set, the question about fields the new data do not replace, and the Z question.
#include "datafiles/import_target.h"

#include "core/arrays/arry.h"
#include "fake_import_host.h"
#include "platform/base/win_constants.h"

#include <gtest/gtest.h>

namespace {

// Counts up from start in steps of 1: Filled(3, 10) holds 10, 11 and 12. Different starts and
// lengths let the tests tell held fields from imported ones.
Arry Filled(int32_t n, double start) {
    Arry array;
    array.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        array.At1D<double>(i) = start + i;
    return array;
}

// Appends a set whose fields have three values each. Without withZ the Z array stays
// unconstructed, which the tests see as NumDims() == 0.
void AddSet(FakeImportHost& host, bool withZ) {
    auto set = std::make_unique<DSetList>();
    set->X = Filled(3, 0);
    set->Y = Filled(3, 10);
    if (withZ) set->Z = Filled(3, 20);
    host.sets.push_back(std::move(set));
}

// DefaultImportOptions() gives access to one value shared by the whole program, and a choice in
// the dialog changes it. Clearing it before and after a test keeps the result independent of the
// order in which tests run.
class DefaultOptionsReset : public ::testing::Test {
protected:
    void SetUp() override { DefaultImportOptions() = 0; }
    void TearDown() override { DefaultImportOptions() = 0; }
};

using SelectTarget = DefaultOptionsReset;
using AssignImported = DefaultOptionsReset;

// With one set held, index 5 needs five more, so the count becomes 6. A fixed index opens no
// dialog, and the options pointer may be null.
TEST_F(SelectTarget, IndexFarBeyondTheEndCreatesTheMissingSets) {
    FakeImportHost host;
    AddSet(host, false);
    EXPECT_EQ(SelectTargetDataSet(host, 5, nullptr), 5);
    EXPECT_EQ(host.DataSetCount(), 6);
    EXPECT_TRUE(host.dialogStarts.empty());
}

TEST_F(SelectTarget, InsertsBeforeAHeldSetUnlessOverwriting) {
    FakeImportHost host;
    AddSet(host, false);
    AddSet(host, false);
    int32_t options = 0;
    // Without the overwrite bit, an index that is already in use gets a new empty set, and the old
    // one moves up: two sets become three.
    EXPECT_EQ(SelectTargetDataSet(host, 1, &options), 1);
    EXPECT_EQ(host.DataSetCount(), 3);
    // No dimensions means that the new, empty set stands at index 1, not the filled one that was
    // there before.
    EXPECT_EQ(host.sets[1]->X.NumDims(), 0);

    // With the overwrite bit, the set at index 2 is used as it is and the count stays at 3.
    options = kImportOverwrite;
    EXPECT_EQ(SelectTargetDataSet(host, 2, &options), 2);
    EXPECT_EQ(host.DataSetCount(), 3);
    // The first data set is filled in place.
    options = 0;
    EXPECT_EQ(SelectTargetDataSet(host, 0, &options), 0);
    EXPECT_EQ(host.DataSetCount(), 3);
}

// Index -1 asks the person. The dialog counts sets from 1 while the code counts from 0, so current
// target 1 is offered as 2, and the answer 2 comes back as index 1.
TEST_F(SelectTarget, DialogChoiceAndItsOverwriteBit) {
    FakeImportHost host;
    AddSet(host, false);
    AddSet(host, false);
    host.currentTarget = 1;
    // An answer holds whether the dialog was accepted, the number of the set and the overwrite
    // choice.
    host.targetAnswers.push_back({true, 2, true});
    int32_t options = 0;
    EXPECT_EQ(SelectTargetDataSet(host, -1, &options), 1);
    EXPECT_EQ(host.dialogStarts, (std::vector<int32_t>{2}));
    // The dialog lets the person go up to 3000 beyond the number of sets held, here 2.
    EXPECT_EQ(host.lastMax, 2 + 3000);
    // The overwrite choice is written to the caller's options and to the shared default. Because
    // of the default, the ImportTarget set up below starts with the same bit.
    EXPECT_EQ(options, kImportOverwrite);
    EXPECT_EQ(DefaultImportOptions(), kImportOverwrite);
    EXPECT_EQ(host.DataSetCount(), 2);

    ImportTarget target;
    target.Init("a.txt");
    EXPECT_EQ(target.options, kImportOverwrite);

    host.targetAnswers.push_back({false, 1, false});
    // A cancelled dialog returns -2, which differs from the -1 that asks for the dialog.
    EXPECT_EQ(SelectTargetDataSet(host, -1, &options), -2);
}

// Index 7 would need eight sets, more than the host's limit of 3 allows. The error is shown first,
// then the dialog opens at set 1, and its answer (set 1, overwrite) gives index 0.
TEST_F(SelectTarget, FailureAsksAgainFromTheFirstSet) {
    FakeImportHost host;
    AddSet(host, false);
    host.creationLimit = 3;
    host.targetAnswers.push_back({true, 1, true});
    EXPECT_EQ(SelectTargetDataSet(host, 7, nullptr), 0);
    EXPECT_EQ(host.errors, (std::vector<std::string>{"Kann Datensatz nicht erzeugen!"}));
    EXPECT_EQ(host.dialogStarts, (std::vector<int32_t>{1}));
}

// The import brings X alone, so the held Y and Z are in question. No keeps them, Yes deletes them,
// and both go on to replace X; Cancel returns false and leaves the whole set as it was.
TEST_F(AssignImported, AsksAboutTheFieldsNotReplaced) {
    struct Case {
        const char* name;
        int32_t answer;
        bool result;
        bool yKept;
        bool zKept;
        bool xReplaced;
    };
    const Case cases[] = {
        {"no keeps them", win::IDNO, true, true, true, true},
        {"yes deletes them", win::IDYES, true, false, false, true},
        {"cancel changes nothing", win::IDCANCEL, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeImportHost host;
        AddSet(host, true);
        host.questionAnswer = c.answer;
        // The addresses are noted before the call. A field counts as kept when its address and
        // length are unchanged, so a copy with equal values would fail the test.
        const char* y = host.sets[0]->Y.Data();
        const char* z = host.sets[0]->Z.Data();
        ImportTarget target;
        target.index = 0;
        // Five values against the three held, so the length of X shows below whether it was
        // replaced.
        const Arry x = Filled(5, 100);
        EXPECT_EQ(AssignImportedDataSet(host, target, &x, nullptr, nullptr, 0, true, true,
                                        &target.options),
                  c.result);
        // Two missing fields lead to a single question that names both. The set number in the text
        // counts from 1, so index 0 reads "Datensatz 1".
        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(host.questions[0],
                  "Datensatz zuweisen:|Das Y- und das Z-Feld von Datensatz 1 sind im neuen "
                  "Datensatz nicht vorhanden!\nSollen diese Felder gelöscht werden?");
        const DSetList& set = *host.sets[0];
        EXPECT_EQ(set.Y.Data() == y && set.Y.Length() == 3, c.yKept);
        EXPECT_EQ(set.Z.Data() == z && set.Z.Length() == 3, c.zKept);
        EXPECT_EQ(set.X.Length() == 5, c.xReplaced);
        // The modified flag follows the return value: it is set after Yes and No, and stays clear
        // after Cancel.
        EXPECT_EQ((set.flags & DSetList::kModified) != 0, c.result);
    }
}

// When just one field is missing, the question uses the singular. Y is part of the import here, so
// Z alone is asked about.
TEST_F(AssignImported, OneFieldQuestionAndReferenceAxes) {
    FakeImportHost host;
    AddSet(host, false);
    AddSet(host, true);
    ImportTarget target;
    target.index = 1;
    int32_t options = kImportOverwrite;
    const Arry x = Filled(4, 1);
    const Arry y = Filled(4, 2);
    EXPECT_TRUE(AssignImportedDataSet(host, target, &x, &y, nullptr, 0, false, true, &options));
    EXPECT_EQ(host.questions, (std::vector<std::string>{
                                  "Datensatz zuweisen:|Das Z-Feld von Datensatz 2 ist im neuen "
                                  "Datensatz nicht vorhanden!\nSoll dieses Feld gelöscht "
                                  "werden?"}));
    // A successful assignment tells the host once that the data have changed.
    EXPECT_EQ(host.propagations, 1);

    // Mode 2: data set 1 lends X and Y to a Z-only import, sharing their data.
    FakeImportHost lender;
    AddSet(lender, false);
    ImportTarget second;
    // The lender holds just set 0, so the call has to create set 1. A new set has no old fields,
    // and therefore no question is asked.
    second.index = 1;
    const Arry z = Filled(3, 50);
    EXPECT_TRUE(
        AssignImportedDataSet(lender, second, nullptr, nullptr, &z, 2, false, true, nullptr));
    EXPECT_TRUE(lender.questions.empty());
    // Equal addresses prove that the X and Y data are shared with set 0, not copied.
    EXPECT_EQ(lender.sets[1]->X.Data(), lender.sets[0]->X.Data());
    EXPECT_EQ(lender.sets[1]->Y.Data(), lender.sets[0]->Y.Data());
    EXPECT_EQ(lender.sets[1]->Z.Length(), 3);
}

// The result tells the caller whether to go on: true for Yes and No, false for Cancel. Z
// disappears just for Yes.
TEST(AskDeleteZ, Answers) {
    struct Case {
        int32_t answer;
        bool result;
        bool zKept;
    };
    for (const Case c : {Case{win::IDYES, true, false}, Case{win::IDNO, true, true},
                         Case{win::IDCANCEL, false, true}}) {
        FakeImportHost host;
        AddSet(host, false);
        AddSet(host, true);
        host.questionAnswer = c.answer;
        EXPECT_EQ(AskDeleteZArray(host, 1, true), c.result);
        EXPECT_EQ(host.questions,
                  (std::vector<std::string>{
                      "Datensatz zuweisen:|Bestehendes Z-Array von Datensatz 2 löschen?"}));
        EXPECT_EQ(host.sets[1]->Z.NumDims() > 0, c.zKept);
        // The modified flag goes with the result, so it is also set after No, when Z was kept.
        EXPECT_EQ((host.sets[1]->flags & DSetList::kModified) != 0, c.result);
    }
    // A set without Z leaves nothing to decide: the result is true and no question appears.
    FakeImportHost host;
    AddSet(host, false);
    EXPECT_TRUE(AskDeleteZArray(host, 0, true));
    EXPECT_TRUE(host.questions.empty());
}

} // namespace
