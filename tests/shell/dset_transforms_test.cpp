// The data-set transforms: derivative and integrals, smoothing through its
// dialog, sorting, reversing, resampling, field arithmetic, triangulation, the
// interpolated arithmetic, convolution and Fourier transforms on the first three
// sets, and their refusals, which leave every set as it was.
#include "support/shell/dset_test_support.h"

#include "core/arrays/arry_join.h"
#include "shell/client/dset_edits.h"
#include "shell/client/dset_commands.h"
#include "support/special_values.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cmath>
#include <limits>

using namespace win;
using namespace dsets;

namespace {

using Doubles = std::vector<double>;

// Adds two helpers to DataSetTest: one fills a set as a curve, the other copies out the arrays, so
// that a refused command can be shown to have changed nothing.
class TransformTest : public DataSetTest {
protected:
    // Writes X and Y only, so a Z stored earlier stays in place. The lengths are not compared,
    // which lets the Fourier refusals build a set whose X and Y differ in length.
    void Curve(int32_t n, const Doubles& x, const Doubles& y) {
        Store(client->At(n)->X, x);
        Store(client->At(n)->Y, y);
    }
    // Every array of the first three sets, to compare before and after.
    std::vector<Doubles> Snapshot() const {
        std::vector<Doubles> out;
        // Sets after the third are ignored, and fewer than three give a shorter result. The order
        // is X, Y, Z for each set, so array k of set n is at index 3 * n + k.
        for (int32_t n = 0; n < std::min(client->Count(), 3); ++n)
            for (const Arry* a : {&client->At(n)->X, &client->At(n)->Y, &client->At(n)->Z})
                out.push_back(Values(*a));
        return out;
    }
};

// The size check guards the indexing below. A failed ASSERT leaves only this helper, so the
// calling test runs on. NaN is near nothing, not even NaN, so results with invalid points need
// their own checks.
void ExpectNear(const Doubles& got, const Doubles& want, double tolerance = 1e-12) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "at " << i;
}

// The action of the main menu reached through the popups with these texts, with
// each popup's enablers run as when it opens; null when one is missing.
QAction* MenuPath(QMainWindow* window, std::initializer_list<const char*> path) {
    QList<QAction*> actions = window->menuBar()->actions();
    QAction* found = nullptr;
    for (const char* text : path) {
        // Cleared for each level, so that a missing text gives null and not the action found one
        // level up.
        found = nullptr;
        // The text must match exactly, with its "&" mnemonic. If two actions share a text, the
        // last one wins, as the loop does not stop at the first.
        for (QAction* a : actions)
            if (a->text() == QString::fromLatin1(text)) found = a;
        if (!found) return nullptr;
        if (QMenu* menu = found->menu()) {
            // The signal is sent by hand because the popup is never really opened. The actions are
            // read only afterwards, so entries that a slot adds or changes are seen.
            Q_EMIT menu->aboutToShow();
            actions = menu->actions();
        }
    }
    return found;
}

TEST_F(TransformTest, TheMainMenuReachesTheTransformsOfTheActiveSet) {
    Curve(0, {1, 2, 3}, {10, 20, 30});
    // The menu commands carry no set number, so the set has to be made active before its popups
    // are reached.
    client->SetActiveDataSet(0);
    QAction* swap =
        MenuPath(frame->MainWindow(), {"Daten&sätze", "&Transformationen", "&X und Y vertauschen"});
    ASSERT_NE(swap, nullptr);
    EXPECT_TRUE(swap->isEnabled());
    // Triggering a disabled QAction does nothing, hence the check before it. Events are processed
    // afterwards so that anything the command has queued is done before the values are read.
    swap->trigger();
    QApplication::processEvents();
    ExpectNear(Values(client->At(0)->X), {10, 20, 30});
    ExpectNear(Values(client->At(0)->Y), {1, 2, 3});
    // A curve has no Z to sort by.
    QAction* byZ =
        MenuPath(frame->MainWindow(), {"Daten&sätze", "&Transformationen", "Aufsteigend nach &Z"});
    ASSERT_NE(byZ, nullptr);
    EXPECT_FALSE(byZ->isEnabled());
    // X holds the old Y values 10, 20 and 30 after the swap, so the roots also show that this
    // command works on the swapped data.
    QAction* sqrtY =
        MenuPath(frame->MainWindow(), {"Daten&sätze", "&Feldarithmetik", "&X", "sqrt (&X)"});
    ASSERT_NE(sqrtY, nullptr);
    sqrtY->trigger();
    QApplication::processEvents();
    ExpectNear(Values(client->At(0)->X), {std::sqrt(10.0), std::sqrt(20.0), std::sqrt(30.0)});
}

TEST_F(TransformTest, DerivativeAndItsInverse) {
    MakeSets(1);
    // The uneven steps of 1 and 2 matter. The slopes are 1 / 1 = 1 and 4 / 2 = 2; the ends take
    // the slope beside them and the middle point their plain mean, 1.5, not one weighted by step
    // length.
    Curve(0, {0, 1, 3}, {0, 1, 5});
    client->Edits().GridTransform(7134, 0);
    ExpectNear(Values(client->At(0)->Y), {1, 1.5, 2});
    ExpectNear(Values(client->At(0)->X), {0, 1, 3});
    // This undoes the derivative exactly, which the trapezoid rule would not: that gives 1 * (1 +
    // 1.5) / 2 = 1.25 at the second point instead of 1. The result starts at 0, so a curve with
    // another first value would come back shifted.
    client->Edits().GridTransform(7135, 0);
    ExpectNear(Values(client->At(0)->Y), {0, 1, 5});
    EXPECT_NE(client->At(0)->flags & kSetUnsaved, 0u);
}

TEST_F(TransformTest, TrapezoidIntegral) {
    MakeSets(1);
    // One trapezoid: 2 * (1 + 3) / 2 = 4, with the running integral starting at 0.
    Curve(0, {0, 2}, {1, 3});
    client->Edits().GridTransform(7136, 0);
    ExpectNear(Values(client->At(0)->Y), {0, 4});
}

TEST_F(TransformTest, CalculusNeedsACurve) {
    MakeSets(2);
    Curve(1, {0}, {1}); // one point: nothing happens
    client->Edits().Differentiate(1);
    ExpectNear(Values(client->At(1)->Y), {1});
    // Created after the one-point call, so the count of boxes below covers only the refusal of set
    // 0, which was never filled. The message counts sets from 1, so index 0 appears as 1.
    TestDriver driver;
    client->Edits().Differentiate(0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, "Der Datensatz 1 ist nicht 2-dimensional"));
}

TEST_F(TransformTest, MeanFilterThroughItsDialog) {
    MakeSets(1);
    Curve(0, {0, 1, 2, 3, 4, 5}, {0, 0, 3, 0, 0, 6});
    TestDriver driver;
    // The handler has to be registered before the transform is called, since the dialog runs
    // inside that call.
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Datensatz 1: Mittelwert Filter-Parameter");
        ExpectTidy(w, "mean_filter");
        TestDriver::TypeText(w, kMeanWidthEdit, "1");
        TestDriver::TypeText(w, kMeanOrderEdit, "0");
        TestDriver::Click(w, kMeanWeighting + 1); // rectangle
        TestDriver::Click(w, IDOK);
    });
    client->Edits().GridTransform(7131, 0);
    const Doubles y = Values(client->At(0)->Y);
    ASSERT_EQ(y.size(), 6u);
    // A width of 1 means one neighbour on each side, so y[1] is (0 + 0 + 3) / 3 = 1 and y[4] is (0
    // + 0 + 6) / 3 = 2. The two end points are left unchecked.
    EXPECT_NEAR(y[1], 1.0, 1e-12);
    EXPECT_NEAR(y[2], 1.0, 1e-12);
    EXPECT_NEAR(y[3], 1.0, 1e-12);
    EXPECT_NEAR(y[4], 2.0, 1e-12);
}

TEST_F(TransformTest, TriangleWeightedMean) {
    MakeSets(1);
    Curve(0, {0, 1, 2, 3, 4}, {0, 0, 4, 0, 0});
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        TestDriver::TypeText(w, kMeanWidthEdit, "1");
        TestDriver::Click(w, kMeanWeighting + 2); // triangle: weights 1/4, 1/2, 1/4
        TestDriver::Click(w, IDOK);
    });
    client->Edits().GridTransform(7131, 0);
    // The single 4 shows the weights directly: 4 * 1/4 = 1 on either side and 4 * 1/2 = 2 in the
    // middle.
    ExpectNear(Values(client->At(0)->Y), {0, 1, 2, 1, 0});
}

TEST_F(TransformTest, SavitzkyGolayAsksForTheOrderAndKeepsAParabola) {
    MakeSets(1);
    Doubles x, y;
    for (int i = 0; i < 9; ++i) {
        x.push_back(i);
        // A parabola, because a fit of order 2 must reproduce it without error; any deviation
        // comes from the filter and not from the data.
        y.push_back(0.5 * i * i - 3 * i + 2);
    }
    Curve(0, x, y);
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Datensatz 1: Savitzky-Golay Filter-Parameter");
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        TestDriver::Click(w, IDOK);
    });
    // The handlers are used in the order they are registered: the first dialog takes the half
    // width, this second one the order of the polynomial.
    driver.OnNextModal([&](Window& w) {
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        TestDriver::Click(w, IDOK);
    });
    client->Edits().GridTransform(7133, 0);
    // Full windows of five points hold the parabola exactly; next to the ends the
    // windows shrink to three points and a line.
    const Doubles smoothed = Values(client->At(0)->Y);
    ASSERT_EQ(smoothed.size(), y.size());
    // Only i = 2 to 6 have two neighbours on both sides. The bound is written as i + 2 < size so
    // that the unsigned size is never subtracted from.
    for (size_t i = 2; i + 2 < y.size(); ++i)
        EXPECT_NEAR(smoothed[i], y[i], 1e-9) << i;
    // Cancelling the order question changes nothing.
    Curve(0, x, {0, 9, 0, 9, 0, 9, 0, 9, 0});
    // The width is accepted and only the second question is cancelled, so the command is already
    // under way when it is abandoned. The zigzag would visibly change if any smoothing were
    // applied.
    driver.OnNextModal([&](Window& w) { TestDriver::Click(w, IDOK); });
    driver.OnNextModal([&](Window& w) { TestDriver::Click(w, IDCANCEL); });
    client->Edits().GridTransform(7133, 0);
    ExpectNear(Values(client->At(0)->Y), {0, 9, 0, 9, 0, 9, 0, 9, 0});
}

TEST_F(TransformTest, SwappingTransposesTheGridInItsSection) {
    MakeSets(1);
    Store(client->At(0)->X, {1, 2, 3});
    Store(client->At(0)->Y, {5, 6});
    StoreGrid(client->At(0)->Z, 3, 2, [](int i, int j) { return 10.0 * i + j; });
    // The section: X and the grid's rows 1 and 2.
    client->At(0)->X.SubRangeN(1, 2, 1, 0);
    // X runs along the rows of Z, so both get the same section; otherwise two X values would face
    // three rows.
    client->At(0)->Z.SubRangeN(1, 2, 1, 0);
    client->Edits().GridTransform(7137, 0);
    ExpectNear(Values(client->At(0)->Y), {2, 3});
    ExpectNear(Values(client->At(0)->X), {5, 6});
    // The section's rows are {10, 11} and {20, 21}. Transposed they become {10, 20} and {11, 21},
    // matching the new X {5, 6} and Y {2, 3}.
    ExpectNear(Values(client->At(0)->Z), {10, 20, 11, 21});
}

TEST_F(TransformTest, SwappingAndReducingToTheSection) {
    MakeSets(1);
    Curve(0, {1, 2, 3, 4}, {5, 6, 7, 8});
    client->Edits().GridTransform(7137, 0);
    ExpectNear(Values(client->At(0)->X), {5, 6, 7, 8});
    // Indices count from 0, so 1 to 2 picks the middle two points of the swapped curve: 6 and 7 in
    // X with 2 and 3 in Y.
    client->At(0)->X.SubRangeN(1, 2, 1, 0);
    client->At(0)->Y.SubRangeN(1, 2, 1, 0);
    client->Edits().GridTransform(7151, 0);
    EXPECT_EQ(client->At(0)->X.Extent(0), 2);
    ExpectNear(Values(client->At(0)->X), {6, 7});
    ExpectNear(Values(client->At(0)->Y), {2, 3});
}

TEST_F(TransformTest, MeanFilterDialogOfAGridHasNoOrder) {
    MakeSets(1);
    Store(client->At(0)->X, {0, 1, 2, 3});
    Store(client->At(0)->Y, {0, 1, 2});
    StoreGrid(client->At(0)->Z, 4, 3, [](int i, int j) { return i == 1 && j == 1 ? 9.0 : 0.0; });
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        // Visibility is asked relative to the dialog, so the answer does not depend on whether the
        // dialog itself is on screen.
        EXPECT_FALSE(w.ChildWithId(kMeanOrderEdit)->Widget()->isVisibleTo(w.Widget()));
        ExpectTidy(w, "mean_filter_grid");
        TestDriver::TypeText(w, kMeanWidthEdit, "1");
        TestDriver::Click(w, kMeanWeighting + 1); // rectangle
        TestDriver::Click(w, IDOK);
    });
    client->Edits().GridTransform(7131, 0);
    // A 3 x 3 running mean spreads the single 9 over its neighbours.
    const Doubles z = Values(client->At(0)->Z);
    // Values lie row by row, so z(i, j) is at i * 3 + j. The corner also expects 9 / 9 = 1: a
    // window cut down to the four existing points would give 9 / 4.
    EXPECT_NEAR(z[0 * 3 + 0], 1.0, 1e-12);
    EXPECT_NEAR(z[1 * 3 + 1], 1.0, 1e-12);
    // Row 3 is two rows from the spike in row 1, out of reach of a half width of 1.
    EXPECT_NEAR(z[3 * 3 + 2], 0.0, 1e-12);
}

TEST_F(TransformTest, MedianOfAGridAsksForTheAveragingBelowTheHalfWidth) {
    MakeSets(1);
    Store(client->At(0)->X, {0, 1, 2, 3, 4});
    Store(client->At(0)->Y, {0, 1, 2, 3, 4});
    StoreGrid(client->At(0)->Z, 5, 5, [](int i, int j) { return i == 2 && j == 2 ? 50.0 : 1.0; });
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Datensatz 1: Median Filter-Parameter");
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "1");
        TestDriver::Click(w, IDOK);
    });
    // The second question has to survive a refused entry: with a half width m of 1 only 0 is
    // allowed, so 1 raises a box and leaves the dialog open for another try.
    driver.OnNextModal([&](Window& w) {
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "1"); // above m - 1 = 0
        TestDriver::Click(w, IDOK);
        EXPECT_TRUE(w.IsCreated());
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "0");
        TestDriver::Click(w, IDOK);
    });
    // Prepared before the transform because the box appears while the second dialog's handler is
    // still running.
    driver.AnswerNextBox(IDOK);
    client->Edits().GridTransform(7132, 0);
    // The spike is gone; everything else was 1 already.
    for (double z : Values(client->At(0)->Z))
        EXPECT_DOUBLE_EQ(z, 1.0);
}

TEST_F(TransformTest, SavitzkyGolayRefusesAGridAndShortData) {
    MakeSets(2);
    Store(client->At(0)->X, {0, 1});
    Store(client->At(0)->Y, {0, 1});
    StoreGrid(client->At(0)->Z, 2, 2, [](int, int) { return 1.0; });
    Curve(1, {0}, {1});
    const auto before = Snapshot();
    TestDriver driver;
    // The first argument is the kind of smoothing, the second the set. This call meets a grid, the
    // next one a curve of a single point, and each must raise its own box.
    client->Edits().SmoothDataSet(3, 0);
    client->Edits().SmoothDataSet(1, 1);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_TRUE(BoxSays(driver, 0, "nur für 1-dimensionale Felder mit mindestens 2"));
    EXPECT_EQ(Snapshot(), before);
    CommandEnabler ce;
    // CanSmooth takes no set number and judges the active set.
    client->SetActiveDataSet(0);
    client->Edits().CanSmooth(ce, 3);
    EXPECT_FALSE(ce.enabled);
    // The same enabler is used again on purpose: it was just switched off, so this also shows that
    // CanSmooth switches it back on.
    client->Edits().CanSmooth(ce, 0);
    EXPECT_TRUE(ce.enabled);
}

TEST_F(TransformTest, SortingCarriesTheOtherFields) {
    MakeSets(1);
    Curve(0, {1, 2, 3, 4}, {30, 10, 40, 20});
    Store(client->At(0)->Z, {100, 200, 300, 400});
    // X and Z must follow the permutation of Y: 40 stood third, so X begins with 3 and Z with 300.
    // Sorting by X afterwards restores the first order, since X was ascending at the start.
    client->Edits().GridTransform(7147, 0); // descending by Y
    ExpectNear(Values(client->At(0)->Y), {40, 30, 20, 10});
    ExpectNear(Values(client->At(0)->X), {3, 1, 4, 2});
    ExpectNear(Values(client->At(0)->Z), {300, 100, 400, 200});
    client->Edits().GridTransform(7143, 0); // ascending by X
    ExpectNear(Values(client->At(0)->X), {1, 2, 3, 4});
    ExpectNear(Values(client->At(0)->Z), {100, 200, 300, 400});
}

TEST_F(TransformTest, SortingAGridReordersItsRows) {
    MakeSets(1);
    Store(client->At(0)->X, {2, 1});
    Store(client->At(0)->Y, {5, 6, 7});
    StoreGrid(client->At(0)->Z, 2, 3, [](int i, int j) { return 10.0 * i + j; });
    // The two X values change places, and the whole rows {0, 1, 2} and {10, 11, 12} with them. Y
    // belongs to the columns and plays no part.
    client->Edits().GridTransform(7143, 0);
    ExpectNear(Values(client->At(0)->X), {1, 2});
    ExpectNear(Values(client->At(0)->Z), {10, 11, 12, 0, 1, 2});
}

TEST_F(TransformTest, ReversingAGridReversesBothAxes) {
    MakeSets(1);
    Store(client->At(0)->X, {1, 2});
    Store(client->At(0)->Y, {5, 6});
    StoreGrid(client->At(0)->Z, 2, 2, [](int i, int j) { return 10.0 * i + j; });
    // The value 0 stood first, at x = 1 and y = 5. After the reversal these coordinates are last
    // on both axes, so 0 must be the last value of Z.
    client->Edits().GridTransform(7149, 0);
    ExpectNear(Values(client->At(0)->X), {2, 1});
    ExpectNear(Values(client->At(0)->Y), {6, 5});
    // z(x, y) keeps its value at the same coordinates.
    ExpectNear(Values(client->At(0)->Z), {11, 10, 1, 0});
}

TEST_F(TransformTest, ResamplingRefusesOnePoint) {
    MakeSets(1);
    Curve(0, {0, 1, 4}, {0, 2, 8});
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Äquidistante Verteilung für y(x) oder z(x,y)");
        // The dialog proposes the present number of points.
        EXPECT_EQ(D(w).GetDlgItemText(IDC_INPUT_EDIT), "3");
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "1");
        TestDriver::Click(w, IDOK);
        // A refused 1 must leave the dialog open, so the same handler can go on and enter 5.
        EXPECT_TRUE(w.IsCreated());
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "5");
        TestDriver::Click(w, IDOK);
    });
    driver.AnswerNextBox(IDOK);
    client->Edits().GridTransform(7139, 0);
    // Five points from 0 to 4 are 4 / (5 - 1) = 1 apart. The data lie on y = 2x, so linear
    // interpolation gives exact values.
    ExpectNear(Values(client->At(0)->X), {0, 1, 2, 3, 4});
    ExpectNear(Values(client->At(0)->Y), {0, 2, 4, 6, 8});
    // Z is resampled only as a list.
    client->Edits().GridTransform(7141, 0);
    EXPECT_EQ(Values(client->At(0)->X).size(), 5u);
}

TEST_F(TransformTest, FieldArithmetic) {
    MakeSets(1);
    Curve(0, {1, 10, 100}, {1, 2, 3});
    // The commands build on each other's results: X becomes its decimal logarithm here and is the
    // argument of sinh further down, while Y is first raised and then divided.
    client->Edits().AxisArithmetic(7302, 0); // log (X)
    ExpectNear(Values(client->At(0)->X), {0, 1, 2});
    client->Edits().AxisArithmetic(7308, 0); // 10 ^ Y
    ExpectNear(Values(client->At(0)->Y), {10, 100, 1000}, 1e-9);
    client->Edits().AxisArithmetic(7372, 0); // sinh (X)
    ExpectNear(Values(client->At(0)->X), {0, std::sinh(1.0), std::sinh(2.0)});
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Datenfeld durch Zahlenwert dividieren:");
        EXPECT_EQ(D(w).GetDlgItemText(IDC_INPUT_EDIT), "1");
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "4");
        TestDriver::Click(w, IDOK);
    });
    client->Edits().AxisArithmetic(7398, 0); // Y / const
    // Y held 10, 100 and 1000 after the power, divided by the 4 typed in the dialog.
    ExpectNear(Values(client->At(0)->Y), {2.5, 25, 250}, 1e-9);
    client->Edits().AxisArithmetic(7304, 0); // log (Z) without Z
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, "Das gewählte Datenfeld ist nicht geeignet"));
}

TEST_F(TransformTest, FieldArithmeticOnComplexValues) {
    MakeSets(1);
    Arry re, im;
    Store(re, {1, 0});
    Store(im, {0, 1});
    ArryNewComplex(client->At(0)->Z, &re, &im, 0, kArryComplexArrays);
    client->Edits().AxisArithmetic(7329, 0); // sqr (Z): i squared is -1
    // Checked with ASSERT because the cast below reads the data as pairs of re and im; going on
    // with a real array would misread it. The type stays complex although both squares are real.
    ASSERT_EQ(client->At(0)->Z.Type(), kArryComplex);
    const auto* z = reinterpret_cast<const ArryComplex*>(client->At(0)->Z.Data());
    EXPECT_NEAR(z[0].re, 1.0, 1e-15);
    EXPECT_NEAR(z[1].re, -1.0, 1e-15);
    EXPECT_NEAR(z[1].im, 0.0, 1e-15);
}

TEST_F(TransformTest, ListArrangedAsGridOffersToFillTheGaps) {
    MakeSets(1);
    // A 3 x 3 grid of z = x + y without its centre.
    Curve(0, {0, 1, 2, 0, 2, 0, 1, 2}, {0, 0, 0, 1, 1, 2, 2, 2});
    Store(client->At(0)->Z, {0, 1, 2, 1, 3, 2, 3, 4});
    TestDriver driver;
    driver.AnswerNextBox(IDYES);
    // The missing point is (1, 1). Its neighbours in the same row are 1 and 3, and the gap is
    // filled with 2, which is also x + y there.
    client->Edits().GridTransform(7154, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Koordinatenliste auf Grid umrechnen:");
    ExpectNear(Values(client->At(0)->X), {0, 1, 2});
    ExpectNear(Values(client->At(0)->Z), {0, 1, 2, 1, 2, 3, 2, 3, 4});
}

TEST_F(TransformTest, TriangulationGivesTheEdges) {
    MakeSets(1);
    Curve(0, {0, 1, 0}, {0, 0, 1});
    TestDriver driver;
    driver.AnswerNextBox(IDYES);
    client->Edits().GridTransform(7157, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Dreiecksvermaschung");
    // Three edges of two points, separated by two invalid points.
    const Doubles y = Values(client->At(0)->Y);
    // Three edges of two points plus two separators make 8 values, with the separators at indices
    // 2 and 5.
    ASSERT_EQ(y.size(), 8u);
    EXPECT_TRUE(std::isnan(y[2]));
    EXPECT_TRUE(std::isnan(y[5]));

    // With Z the edges keep their heights; No joins them into one line.
    Curve(0, {0, 1, 0}, {0, 0, 1});
    Store(client->At(0)->Z, {7, 8, 9});
    driver.AnswerNextBox(IDNO);
    client->Edits().GridTransform(7157, 0);
    const Doubles z = Values(client->At(0)->Z);
    // Without separators only the 3 * 2 end points remain. Heights are copied from the corners and
    // not computed, so they can be compared exactly.
    ASSERT_EQ(z.size(), 6u);
    for (double v : z)
        EXPECT_TRUE(v == 7 || v == 8 || v == 9) << v;
    EXPECT_EQ(Values(client->At(0)->X).size(), 6u);
}

TEST_F(TransformTest, InterpolatedArithmeticOnTheFirstSets) {
    MakeSets(3);
    Curve(1, {0, 1, 2}, {1, 1, 1});
    Curve(2, {0, 2}, {0, 20});
    // The combination works on the X of the first set, so this gives it the points 0, 1 and 2. D3
    // has no point at 1; interpolation gives 10 there, hence 1 + 10 = 11.
    ASSERT_TRUE(client->Edits().CopyDataSet(0, 1));
    client->Edits().CombineDataSets(0); // D1 = D2 + D3, interpolated
    ExpectNear(Values(client->At(0)->Y), {1, 11, 21});
    Curve(2, {0, 1}, {0, 10});
    // Copied anew because the first set already holds 1, 11, 21; without this a command that did
    // nothing would pass.
    ASSERT_TRUE(client->Edits().CopyDataSet(0, 1));
    // D3 now ends at x = 1, and its slope of 10 is carried on to give 20 at x = 2.
    client->Edits().CombineDataSets(4); // extrapolated past the end of D3
    ExpectNear(Values(client->At(0)->Y), {1, 11, 21});
}

TEST_F(TransformTest, ConvolutionAndItsRefusalOfInvalidValues) {
    MakeSets(3);
    Curve(1, {0, 1, 2}, {1, 2, 3});
    Curve(2, {0, 1}, {1, 1});
    client->Edits().CombineDataSets(8);
    // Full convolution of 3 and 2 values gives 3 + 2 - 1 = 4: 1, 2 + 1, 3 + 2 and 3.
    ExpectNear(Values(client->At(0)->Y), {1, 3, 5, 3}, 1e-9);
    ExpectNear(Values(client->At(0)->X), {0, 1, 2, 3});

    Curve(2, {0, 1}, {1, kNaN});
    const auto before = Snapshot();
    TestDriver driver;
    client->Edits().CombineDataSets(9);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(
        BoxSays(driver, 0, "Die Felder dürfen keine ungültigen Werten (+/-NAN) enthalten!"));
    const auto after = Snapshot();
    ASSERT_EQ(after.size(), before.size());
    // Compares the six arrays of the first two sets only. The third holds a NaN, which is unequal
    // to itself and would fail even when untouched.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(after[i], before[i]);
}

TEST_F(TransformTest, RealFftOfSixValues) {
    MakeSets(3);
    // X is uneven on purpose: the sampling rate comes from its ends and the count, five intervals
    // over a length of 10, and not from the first step.
    Curve(1, {0, 1, 2, 3, 4, 10}, {1, 2, 3, 4, 5, 6});
    client->Edits().FourierTransform(10);
    const Doubles re = Values(client->At(1)->Y);
    const Doubles im = Values(client->At(2)->Y);
    const Doubles magnitude = Values(client->At(0)->Y);
    ASSERT_EQ(re.size(), 4u); // padded to 8: four complex values
    ASSERT_EQ(im.size(), 4u);
    ASSERT_EQ(magnitude.size(), 4u);
    // Padding with zeros leaves the sum unchanged: 1 + 2 + ... + 6 = 21.
    EXPECT_NEAR(re[0], 21.0, 1e-9); // the sum of the values
    // Starts at 1 because the imaginary part at index 0 is not one: it carries the packed value at
    // N/2.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(magnitude[i], std::hypot(re[i], im[i]), 1e-9);
    // From 0 to half the sampling rate of the old X: 0.5 * 5 / 10.
    ExpectNear(Values(client->At(1)->X), {0, 0.25 / 3, 0.5 / 3, 0.25}, 1e-12);
    EXPECT_EQ(Values(client->At(0)->X), Values(client->At(1)->X));
    EXPECT_EQ(Values(client->At(2)->X), Values(client->At(1)->X));
}

TEST_F(TransformTest, RealFftOfOneValueAndMissingThirdSet) {
    // Only two sets exist, so the transform has to add the third to hold the imaginary part.
    MakeSets(2);
    Curve(1, {3}, {2});
    client->Edits().FourierTransform(10);
    ASSERT_EQ(client->Count(), 3);
    ExpectNear(Values(client->At(1)->Y), {2});
    ExpectNear(Values(client->At(2)->Y), {2}); // the packed value at N/2
}

TEST_F(TransformTest, ComplexFftAndItsInverseRestoreTheData) {
    MakeSets(3);
    Curve(1, {0, 1, 2, 3}, {1, -2, 0.5, 4});
    Curve(2, {0, 1, 2, 3}, {0, 1, 0, -1});
    // Sets 2 and 3 are the real and imaginary part of both input and output, so the inverse reads
    // what the forward transform left there. Getting the data back without a factor of 4 shows
    // that the pair is scaled as a whole.
    client->Edits().FourierTransform(12);
    client->Edits().FourierTransform(13);
    ExpectNear(Values(client->At(1)->Y), {1, -2, 0.5, 4}, 1e-12);
    ExpectNear(Values(client->At(2)->Y), {0, 1, 0, -1}, 1e-12);
}

TEST_F(TransformTest, FourierRefusalsLeaveTheSetsAlone) {
    struct Case {
        const char* name;
        int kind;
        Doubles x2, y2, y3;
        const char* text;
    };
    const Case cases[] = {
        {"lengths", 10, {0, 1, 2}, {1, 2}, {1, 2}, "Datensatz 2 ist für FFT nicht geeignet"},
        {"parts", 12, {0, 1}, {1, 2}, {1, 2, 3}, "Real- und Imaginärteil (aus Datensatz 2 und 3)"},
        {"nan", 12, {0, 1}, {1, kNaN}, {1, 2}, "(+/-NAN, +/-INF)"},
        {"inf", 13, {0, 1}, {1, 2}, {INFINITY, 2}, "(+/-NAN, +/-INF)"},
    };
    for (const Case& c : cases) {
        MakeSets(3);
        // The first set would receive the magnitude, so it gets recognisable values that a refused
        // transform must not overwrite.
        Curve(0, {7}, {8});
        Curve(1, c.x2, c.y2);
        Curve(2, {0, 1, 2}, c.y3);
        const auto before = Snapshot();
        // A new driver for each case, so the count of boxes starts at zero.
        TestDriver driver;
        client->Edits().FourierTransform(c.kind);
        ASSERT_EQ(driver.Boxes().size(), 1u) << c.name;
        EXPECT_TRUE(BoxSays(driver, 0, c.text)) << c.name;
        const auto after = Snapshot();
        ASSERT_EQ(after.size(), before.size());
        // Compared value by value because the "nan" case holds a NaN that must count as unchanged;
        // infinity equals itself and needs no special handling.
        for (size_t i = 0; i < after.size(); ++i)
            for (size_t j = 0; j < after[i].size(); ++j)
                EXPECT_TRUE(after[i][j] == before[i][j] ||
                            (std::isnan(after[i][j]) && std::isnan(before[i][j])))
                    << c.name << " array " << i;
    }
}

TEST_F(TransformTest, TwoDimensionalFft) {
    MakeSets(3);
    Store(client->At(1)->X, {0, 1});
    Store(client->At(1)->Y, {0, 1, 2, 3});
    StoreGrid(client->At(1)->Z, 2, 4, [](int, int) { return 1.0; });
    StoreGrid(client->At(2)->Z, 2, 4, [](int, int) { return 0.0; });
    client->Edits().FourierTransform(12);
    const Doubles z1 = Values(client->At(0)->Z);
    ASSERT_EQ(z1.size(), 8u);
    // At frequency 0 the transform is the sum of the values, 2 * 4 * 1 = 8, with no scaling in the
    // forward direction.
    EXPECT_NEAR(z1[0], 8.0, 1e-9); // all of a constant's power at frequency 0
    for (size_t i = 1; i < 8; ++i)
        EXPECT_NEAR(z1[i], 0.0, 1e-9);
    EXPECT_EQ(Values(client->At(0)->Y).size(), 4u);
    TestDriver driver;
    // The real transform takes curves only, so a grid is refused with a box that names the general
    // FFT.
    client->Edits().FourierTransform(10);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, "allgemeine FFT"));
}

} // namespace
