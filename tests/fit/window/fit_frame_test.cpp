// The curve-fit window as a person meets it: opened on the active data set by
// the client's command, its caption, its fit data taken from data sets, drops
// and change notices, and the settings of its curve templates.
#include "fit_window_fixture.h"

#include "plotwin/plot_elements.h"
#include "shell/client/client_windows.h"
#include "shell/shell_messages.h"
#include "uikit/controls/dset_drop.h"
#include "uikit/settings/profile_key.h"
#include "shell/app/app_services.h"
#include "support/uikit/help_topic_recorder.h"
#include "platform/base/win_constants.h"

#include <string>
#include <vector>

TEST_F(FitWindowTest, ClientCommandOpensAFitWindowOnTheActiveSet) {
    // SetLine takes set number, point count, slope, offset and an optional description. Here x
    // runs from 0 to 29 and y = 2x + 1, so the last y is 2 * 29 + 1 = 59.
    SetLine(0, 30, 2, 1, "Messung");
    // A second set with only five points, so the count of 30 below shows that the window took the
    // active set and not just some set.
    SetLine(1, 5, 1, 0);
    client->SetActiveDataSet(0);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dataSetNumber, 0);
    EXPECT_EQ(f->dataSource, kFitSourceReference);
    EXPECT_EQ(Column(f->dataY).size(), 30u);
    EXPECT_DOUBLE_EQ(f->dataY.Value1D(29), 59);
    // Thirty points give a fit curve of fifty evenly spaced points.
    EXPECT_EQ(f->curvePoints, kGridAuto);
    ASSERT_EQ(f->curveX.Count(), 50);
    EXPECT_DOUBLE_EQ(f->curveX.Value1D(0), 0);
    // The curve spans exactly the x range of the data: 50 points from 0 to 29 lie 29/49 apart.
    EXPECT_DOUBLE_EQ(f->curveX.Value1D(49), 29);
    const std::string caption = f->GetWindowText();
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    // The rest of the title is left open.
    EXPECT_EQ(caption.rfind("Kurvenfit ", 0), 0u) << caption;
    EXPECT_NE(caption.find(": (D1, Messung)"), std::string::npos) << caption;
    EXPECT_EQ(f->MenuId(), kFitMenuNoModel);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(FitWindowTest, ANewWindowWithoutUsableSetKeepsEmptyDataAndTenPoints) {
    // Set 0 holds a single array: no curve of x and y.
    ASSERT_TRUE(client->EnsureDataSet(0));
    Store(client->At(0)->Y, {1, 2, 3});
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // An unusable active set does not stop the window from opening. It merely stays without data,
    // which shows as zero dimensions.
    EXPECT_EQ(f->dataX.NumDims(), 0);
    EXPECT_EQ(f->curvePoints, kGridDefault);
}

TEST_F(FitWindowTest, TheTwoPointDefaultGivesTenCurvePoints) {
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // TransferData returns nullptr on success and an error text otherwise. The number -5 names no
    // data set but asks for the built-in points (0,0) and (1,1).
    EXPECT_EQ(f->TransferData(-5, false), nullptr);
    EXPECT_EQ(Column(f->dataX), (std::vector<double>{0, 1}));
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{0, 1}));
    EXPECT_EQ(f->dataSource, kFitSourceCommand);
    EXPECT_EQ(f->curveX.Count(), 10);
}

TEST_F(FitWindowTest, CopiedSetNamesTheFitAndSetsThePrivateCopyFlag) {
    SetLine(0, 10, 1, 0);
    SetLine(2, 12, 3, 0, "Probe");
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // With false as second argument the set is copied instead of referenced, so the source changes
    // from the reference made on opening to a copy.
    EXPECT_EQ(f->TransferData(2, false), nullptr);
    EXPECT_EQ(f->dataSource, kFitSourceCopy);
    EXPECT_TRUE(f->frameFlags & kFitPrivateCopy);
    EXPECT_STREQ(f->description, "Probe");
    // Captions count data sets from one: set 2 appears as D3.
    EXPECT_NE(f->GetWindowText().find(": (Kopie D3) - Probe"), std::string::npos)
        << f->GetWindowText();
    // A set that is no curve cannot be copied.
    ASSERT_TRUE(client->EnsureDataSet(3));
    Store(client->At(3)->Y, {1, 2});
    EXPECT_STREQ(f->TransferData(3, false), kFitUnsuitableSet);
}

TEST_F(FitWindowTest, ADropOfThreeSetsTakesTheFirstAndSaysSo) {
    // The sets get 8, 9, 10 and 11 points, so the point count alone tells which one the window
    // took.
    for (int32_t n = 0; n < 4; ++n)
        SetLine(n, 8 + n, 1, n);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    DropRecord drop;
    // The order is deliberately not ascending: the first set in the drop is 2, not the lowest
    // number.
    for (int32_t n : {2, 0, 1})
        drop.sets.Append(n);
    // The query reports 2 for this drop of three sets, while the take that follows reports 1. Both
    // together leave a single message box.
    EXPECT_EQ(f->Send(shell::WM_DROPDATASETS, kDropQuery, reinterpret_cast<win::LPARAM>(&drop)), 2);
    EXPECT_EQ(f->Send(shell::WM_DROPDATASETS, kDropTake, reinterpret_cast<win::LPARAM>(&drop)), 1);
    EXPECT_EQ(f->dataSetNumber, 2);
    // Ten points belong to set 2 (8 + 2).
    EXPECT_EQ(f->dataX.Count(), 10);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, kFitOneSetOnly);
    EXPECT_NE(driver.Boxes()[0].caption.find(", Fehler:"), std::string::npos);
}

TEST_F(FitWindowTest, AChangeOfTheReferencedSetIsReadAgainAndOfACopyIgnored) {
    SetLine(0, 10, 1, 0);
    SetLine(1, 10, 1, 0);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->dataSource, kFitSourceReference);
    // This rewrites the set with another length and slope. The window is told by the
    // DataSetChanged call below, and the last y becomes 5 * 19 = 95.
    SetLine(0, 20, 5, 0);
    client->DataSetChanged(0, true);
    Settle();
    EXPECT_EQ(f->dataX.Count(), 20);
    EXPECT_DOUBLE_EQ(f->dataY.Value1D(19), 95);

    // From here on the window holds a copy of set 1. The same kind of change as above must now
    // leave it at its 10 points although the set grows to 30.
    ASSERT_EQ(f->TransferData(1, false), nullptr);
    SetLine(1, 30, 1, 0);
    client->DataSetChanged(1, true);
    Settle();
    EXPECT_EQ(f->dataX.Count(), 10);
}

// A command file tells of the sets it changed when it pauses or ends, also of
// changes made before the window read the set: a range set on the data after
// that read stays. A change after the read is read again.
TEST_F(FitWindowTest, ANoticeOfAChangeReadBeforeKeepsTheRangeAndALaterOneIsRead) {
    SetLine(0, 10, 1, 0);
    // The flag is set before the window opens, so the window reads data that already contain the
    // change.
    client->At(0)->SetFlag(true, kSetModified);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // Five points starting at index 2. x and y get the same range so that they stay paired.
    f->dataX.SetRangeN(2, 5, 1, 0);
    f->dataY.SetRangeN(2, 5, 1, 0);
    client->NotifyDataSetsChanged(false);
    Settle();
    // Reading the set again would have replaced the arrays and lost the range, so a surviving
    // range shows that the notice was skipped.
    EXPECT_TRUE(f->dataY.IsSubRange(0));
    EXPECT_EQ(f->dataY.Count(), 5);

    // Marking the set again after the window has read it makes this a new change. The next notice
    // reloads all ten points and the range is gone.
    client->At(0)->SetFlag(true, kSetModified);
    client->NotifyDataSetsChanged(false);
    Settle();
    EXPECT_FALSE(f->dataY.IsSubRange(0));
    EXPECT_EQ(f->dataY.Count(), 10);
}

TEST_F(FitWindowTest, RenumberedSetsAreFollowed) {
    SetLine(0, 10, 1, 0);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // The renumbering turns set 0 into set 2. The window must follow its set to the new number,
    // and the caption then shows D3.
    const DataSetMove insertTwo{0, -1, 2};
    f->Send(shell::WM_DATASETNOTICE, 5, reinterpret_cast<win::LPARAM>(&insertTwo));
    EXPECT_EQ(f->dataSetNumber, 2);
    EXPECT_NE(f->GetWindowText().find("(D3)"), std::string::npos) << f->GetWindowText();
}

TEST_F(FitWindowTest, DataOfTheWrongShapeFromAFileAreRefused) {
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    Arry x, y;
    Store(x, {1, 2, 3});
    Store(y, {1, 2});
    // Three x values against two y values do not pair up. The call answers with an error text, and
    // the next one succeeds once the lengths match.
    EXPECT_STREQ(f->SetFitData(x, y, kFitSourceDataFile), kFitUnsuitableFile);
    Store(y, {4, 5, 6});
    EXPECT_EQ(f->SetFitData(x, y, kFitSourceDataFile), nullptr);
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{4, 5, 6}));
    // Data from a file do not count as a private copy of a set, unlike those in the copy test
    // above.
    EXPECT_FALSE(f->frameFlags & kFitPrivateCopy);
}

TEST_F(FitWindowTest, CurveTemplatesGoToTheSettingsAndComeBack) {
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // The defaults of data, fit and difference curves.
    EXPECT_EQ(f->curveTemplates[0]->colorIndex, 1);
    EXPECT_EQ(f->curveTemplates[0]->patternDensity, -33);
    EXPECT_EQ(f->curveTemplates[2]->patternCode, 4444);
    EXPECT_EQ(f->curveTemplates[1]->patternDensity, 33);
    f->curveTemplates[1]->colorIndex = 7;
    f->curveTemplates[2]->interpolation = 1;
    ASSERT_TRUE(f->WriteSettings());
    const ProfileKey key(SettingsRoot(), "Fit", true);
    // The digit in the entry name is the template's index. The fallback 0 differs from the stored
    // 7, so a missing entry would fail here.
    EXPECT_EQ(key.ReadInt("PC1Color", 0), 7);
    EXPECT_EQ(key.ReadInt("PC2Spline", 0), 1);
    // Overwriting the value in memory first makes sure that the 7 below really comes from the
    // settings.
    f->curveTemplates[1]->colorIndex = 3;
    f->ReadCurveTemplates();
    EXPECT_EQ(f->curveTemplates[1]->colorIndex, 7);
}

TEST_F(FitWindowTest, ParamIndexNeedsAModel) {
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ParamIndex(1), -1);
    f->SetModel(Line(2, 1));
    // Parameter numbers start at one and indexes at zero. The higher bits of 0x2001 do not matter:
    // it leads to index 0, as parameter 1.
    EXPECT_EQ(f->ParamIndex(0x2001), 0);
    EXPECT_EQ(f->ParamIndex(2), 1);
    // The model has two parameters, so number 3 is out of range and gives -1, the same answer as
    // without a model.
    EXPECT_EQ(f->ParamIndex(3), -1);
    EXPECT_EQ(f->MenuId(), kFitMenuWithModel);
}

// The caption ---------------------------------------------------------------------

struct CaptionCase {
    // Printed when a case fails, to tell which one it was.
    const char* name;
    std::string source;
    std::string description;
    std::string expected;
};

TEST(FitCaption, IsCutToTheCaptionBuffer) {
    const std::string longText(200, 'd');
    // 7 + 150 + 12 = 169 characters, too long to fit beside title and description. The expected
    // caption keeps only the file name.
    const std::string longPath = "/daten/" + std::string(150, 'v') + "/messung.fmo";
    const std::vector<CaptionCase> cases = {
        {"both", "(D1)", "Probe", "Kurvenfit 1: (D1) - Probe"},
        {"source only", "(D1)", "", "Kurvenfit 1: (D1)"},
        {"description only", "", "Probe", "Kurvenfit 1: Probe"},
        // Room for 162 - 13 - 4 = 145 characters of it.
        {"long description", "(D1)", longText,
         "Kurvenfit 1: (D1) - " + longText.substr(0, 145) + "..."},
        {"long path", longPath, "Probe", "Kurvenfit 1: messung.fmo - Probe"},
    };
    for (const CaptionCase& c : cases)
        EXPECT_EQ(ComposeFitCaption("Kurvenfit 1", c.source, c.description.c_str()), c.expected)
            << c.name;
    EXPECT_EQ(ComposeFitCaption("", "", "x"), "KurvenFit: x");
    // The longest result is the cut description: 13 + 4 + 3 + 145 + 3 = 168 characters, just
    // within the limit.
    for (const CaptionCase& c : cases)
        EXPECT_LE(ComposeFitCaption("Kurvenfit 1", c.source, c.description.c_str()).size(), 169u)
            << c.name;
}

TEST_F(FitWindowTest, ThePlotObjectQuestionMakesAPlotOnlyWithYes) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // The answer has to be queued before the command is sent, because the question is asked and
    // answered while Send is running.
    driver.AnswerNextBox(win::IDNO);
    f->Send(win::WM_COMMAND, CM_FIT_PLOTOBJECT, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Plot als Objekt exportieren");
    EXPECT_NE(driver.Boxes()[0].text.find("Soll aus den aktuellen Daten jetzt ein Plot erzeugt"),
              std::string::npos);
    EXPECT_EQ(driver.ModalRuns(), 0);
    driver.AnswerNextBox(win::IDYES);
    // Yes leads on to a modal dialog, which this callback cancels. It must be registered
    // beforehand, since Send returns only after the dialog has ended.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); });
    f->Send(win::WM_COMMAND, CM_FIT_PLOTOBJECT, 0);
    EXPECT_EQ(driver.ModalRuns(), 1);
}

TEST_F(FitWindowTest, ClosingWithAModelAsksAndCancelKeepsTheWindow) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // Without a model there is nothing to save: no question.
    EXPECT_TRUE(f->CanClose());
    EXPECT_TRUE(driver.Boxes().empty());
    // A model is what makes closing ask. CanClose only decides and closes nothing, so it can be
    // called repeatedly on the same window.
    f->SetModel(Line(1, 1));
    driver.AnswerNextBox(win::IDCANCEL);
    EXPECT_FALSE(f->CanClose());
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Funktions-Fit beenden: soll das Fit-Modell gespeichert werden?");
    // No gives up the model without saving and lets the window close, whereas Cancel above kept it
    // open.
    driver.AnswerNextBox(win::IDNO);
    EXPECT_TRUE(f->CanClose());
}

TEST_F(FitWindowTest, TheDialogsAreTidy) {
    SetLine(0, 30, 2, 1);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    f->SetModel(Line(1, 1));
    driver.OnNextModal([](win::Window& w) {
        ExpectTidy(w, "fit_plot_dialog");
        win::TestDriver::Click(w, win::IDCANCEL);
    });
    f->Send(win::WM_COMMAND, CM_FIT_PLOT, 0);
    driver.OnNextModal([](win::Window& w) {
        ExpectTidy(w, "fit_options_dialog");
        win::TestDriver::Click(w, win::IDCANCEL);
    });
    f->Send(win::WM_COMMAND, CM_FIT_PLOTOPTIONS, 0);
    // The checks sit inside the callbacks and would be skipped silently if a dialog failed to
    // open. The count of two rules that out.
    EXPECT_EQ(driver.ModalRuns(), 2);
}

TEST_F(FitWindowTest, CtrlFInTheMainWindowOpensAFitWindow) {
    SetLine(0, 30, 2, 1);
    QApplication::setActiveWindow(frame->Widget()->window());
    win::TestDriver::PressKey(*frame, Qt::Key_F, Qt::ControlModifier);
    Settle();
    int32_t fits = 0;
    // The key press returns no window, so the new one is looked up among the document windows. The
    // cast passes over those of other kinds.
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (auto* f = dynamic_cast<FitFrame*>(w)) {
            ++fits;
            EXPECT_EQ(f->dataX.Count(), 30);
        }
    EXPECT_EQ(fits, 1);
}

TEST_F(FitWindowTest, WeightsOfASectionWeighTheOtherPointsOne) {
    SetLine(0, 10, 1, 0);
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // The section covers indexes 2 to 4 of the ten points, so three weights match it.
    f->dataX.SetRangeN(2, 3, 1, 0);
    f->dataY.SetRangeN(2, 3, 1, 0);
    Arry w;
    Store(w, {5, 6, 7});
    EXPECT_EQ(f->SetWeights(w), 1);
    EXPECT_EQ(f->weightMode, 3);
    EXPECT_EQ(f->dataCheck, -1);
    EXPECT_EQ(Column(f->weights), (std::vector<double>{5, 6, 7}));
    Arry all;
    // Copying with the full view and whole block flags reaches past the section to all ten
    // weights: those outside it are 1.
    all.CopyConstruct(f->weights, kArryDouble, kArryFullView | kArryWholeBlock);
    EXPECT_EQ(Column(all), (std::vector<double>{1, 1, 5, 6, 7, 1, 1, 1, 1, 1}));
    // Same shape again: only the values change.
    Store(w, {8, 8, 8});
    f->SetWeights(w);
    EXPECT_EQ(Column(f->weights), (std::vector<double>{8, 8, 8}));
    EXPECT_EQ(f->SetWeightMode(0), 1);
    EXPECT_EQ(f->weights.NumDims(), 0);
    // Mode 0 has thrown the weights away, so mode 3 has nothing to work with and is refused with
    // 0.
    EXPECT_EQ(f->SetWeightMode(3), 0);
}

// Strg+F1 (the window's accelerator, or the program's key sending the command
// to the active window) asks for the fit window's own topic.
TEST_F(FitWindowTest, HelpOnTheActiveWindowAsksForTheFitWindowsTopic) {
    FitFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // The recorder must exist before the command is sent in order to catch the request.
    HelpTopicRecorder help;
    f->Send(win::WM_COMMAND, shell::CM_HELPACTIVE, 0);
    EXPECT_EQ(help.topics, std::vector<uintptr_t>{8200});
}
