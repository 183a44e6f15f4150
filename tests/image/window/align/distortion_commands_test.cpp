// The distortion-correction template commands of the image window, through its
// alignment menu: taken from an entry's order-4 alignment, entered into the
// list, copied and pasted through the clipboard into another window, refused for
// linear alignments and foreign arrays, removed again with the count of entries,
// and computed from a list of star pairs in the clipboard.
#include "image/window/align/distortion_commands.h"

#include "support/shell/shell_fixture.h"
#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/view/image_commands.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

// Drives the distortion commands of a real image window by sending it WM_COMMAND, then compares
// the window's align array and the transformations of the list entries with known terms. Set and
// TemplateOf build the double arrays that serve as templates, while the fixture writes small FITS
// files, opens windows and presets alignments. Boxes and dialogs come up while a command is still
// running, so their answers have to be queued in the test driver before the command is sent.
// Recorded boxes add up within a test and are cleared before a step that counts them afresh.
void Set(Arry& a, int32_t x, int32_t y, double v) {
    *static_cast<double*>(a.Array2DElementPtr(x, y)) = v;
}

// x², x·y, y², x·r², y·r² for x and for y.
constexpr double kTermsX[5] = {1e-5, -2e-6, 3e-6, 4e-8, -1e-8};
constexpr double kTermsY[5] = {-3e-6, 5e-6, 2e-6, 1e-8, 6e-8};

// Column 0 holds the x terms and column 1 the y terms. Row 0 carries the mark, and term j goes to
// row j + 1, so tx[3], the x·r² term, lies at (0, 4). Another mark gives an array of the same
// shape and type that is no template.
Arry TemplateOf(const double* tx, const double* ty, double mark = kDistortionTemplateMark) {
    Arry a;
    const int32_t sizes[2] = {2, 6};
    a.ConstructN(kArryDouble, 2, sizes);
    Set(a, 0, 0, mark);
    Set(a, 1, 0, 0.0);
    for (int j = 0; j < 5; ++j) {
        Set(a, 0, j + 1, tx[j]);
        Set(a, 1, j + 1, ty[j]);
    }
    return a;
}

class DistortionCommandsTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        Arry image;
        MakePixelArray(image, 64, 48);
        for (int k = 0; k < 3; ++k) {
            const std::string path = dir_.filePath(QString("f%1.fits").arg(k)).toStdString();
            ASSERT_EQ(WriteFitsImage(path, image, false, 0, nullptr, FitsWriteOptions{}), nullptr);
            // Each path keeps its own terminating NUL and one more ends the whole list:
            // "…f0.fits\0…f1.fits\0…f2.fits\0\0".
            names_ += path + '\0';
        }
        names_ += '\0';
    }
    void TearDown() override {
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
    }
    // Gives nullptr if no frame or view came up, so callers must assert before using the window.
    // Without a list the window still has its image, but commands that need entries refuse.
    ImageWindow* OpenWindow(bool withList = true) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        if (!f || !f->View()) return nullptr;
        ImageWindow* view = f->View();
        Arry image;
        MakePixelArray(image, 64, 48);
        view->SetLocalImage(image);
        if (withList) {
            ImageList& list = view->List();
            list.AddFromBuffer(names_.data(), 3);
            list.master = 0;
            // The apply command refuses an inactive list just like an empty one.
            list.active = true;
        }
        return view;
    }
    static void Command(ImageWindow& view, int id) {
        view.Send(win::WM_COMMAND, win::WPARAM(id), 0);
        QApplication::processEvents();
    }
    // Gives the entry a linear part first, a shift of 300/256 ≈ 1.17 pixels, and then adds the
    // distortion terms to a TRANS copy that is stored back.
    static void SetOrder4(ImageListEntry& e) {
        const Arry t = TemplateOf(kTermsX, kTermsY);
        e.shiftX = 300.0f;
        e.DeriveLinearTrans();
        TRANS trans = e.trans;
        TransSetDistortion(trans, &t);
        e.trans = trans;
    }
    // The ASSERT leaves only this helper; the calling test goes on after a failure here.
    static void ExpectTerms(const Arry& a) {
        ASSERT_EQ(a.NumDims(), 2);
        EXPECT_EQ(a.Array2DElement(0, 0), kDistortionTemplateMark);
        for (int j = 0; j < 5; ++j) {
            EXPECT_DOUBLE_EQ(a.Array2DElement(0, j + 1), kTermsX[j]) << j;
            EXPECT_DOUBLE_EQ(a.Array2DElement(1, j + 1), kTermsY[j]) << j;
        }
    }

    QTemporaryDir dir_;
    std::string names_;
    win::TestDriver driver_;
};

TEST_F(DistortionCommandsTest, FromAnAlignmentIntoTheListThenThroughTheClipboard) {
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    // Only entry 1 has order 4, so there is no choice of source to ask about.
    SetOrder4(*view->List().Entry(1));
    // One aligned entry: taken without asking; "No" enters it without realigning.
    driver_.AnswerNextBox(win::IDNO);
    Command(*view, CM_BV_DISTORTIONFROMALIGNMENT);
    ExpectTerms(view->AlignArray());
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].caption,
              "Verzeichnungskorrekturvorlage aus einer Ausrichtung extrahieren");
    // All three entries receive the terms, the master and the unaligned entry 2 included.
    for (uint32_t s = 0; s < 3; ++s) {
        const TRANS t = view->List().Entry(s)->trans;
        EXPECT_EQ(t.order, 4) << s;
        // The constant, two linear and three quadratic coefficients come first, so the x·r² term,
        // index 3 of the template's terms, is cx[6].
        EXPECT_DOUBLE_EQ(t.cx[6], kTermsX[3]) << s;
    }
    // Copied, and pasted into a window without a list: the paste asks whether to
    // apply it; No keeps the template only.
    Command(*view, CM_BV_COPYDISTORTION);
    ImageWindow* other = OpenWindow(false);
    ASSERT_NE(other, nullptr);
    driver_.ClearBoxes();
    driver_.AnswerNextBox(win::IDNO);
    Command(*other, CM_BV_PASTEDISTORTION);
    ExpectTerms(other->AlignArray());
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].text, "Verzeichnungskorrektur auch auf die Bilderliste anwenden?");
    // Applying to an empty list is refused.
    driver_.ClearBoxes();
    // The template pasted above is still there, so the missing list is the only ground for
    // refusal.
    Command(*other, CM_BV_APPLYDISTORTION);
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].text, "Die Bilderliste ist leer oder inaktiv!");
}

TEST_F(DistortionCommandsTest, EnteringWithoutTheMasterLeavesItsTransformation) {
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    view->AlignArray() = TemplateOf(kTermsX, kTermsY);
    // The handler runs inside the Command call below. The master option has to be switched off
    // before the button that carries out the entering.
    driver_.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Verzeichnungskorrektur in die Bilderliste einarbeiten:");
        win::TestDriver::Click(w, 19391); // "&Auch den Master korrigieren" off
        win::TestDriver::Click(w, 19393); // "&Nur eintragen"
    });
    Command(*view, CM_BV_APPLYDISTORTION);
    const ImageList& list = view->List();
    // The master was never aligned here, so the check asks only that its order stayed below 4, not
    // for a certain value.
    EXPECT_LT(TRANS(list.Entry(0)->trans).order, 4);
    EXPECT_EQ(TRANS(list.Entry(1)->trans).order, 4);
    EXPECT_EQ(TRANS(list.Entry(2)->trans).order, 4);
    // Removed again, without the master: the count of entries that had it.
    driver_.AnswerNextBox(win::IDNO);
    Command(*view, CM_BV_REMOVEDISTORTION);
    // The question about the master and the result make two boxes; the options dialog went through
    // OnNextModal and is not counted.
    ASSERT_EQ(driver_.Boxes().size(), 2u);
    EXPECT_EQ(driver_.Boxes()[1].text,
              "Die Verzeichnungskorrektur wurde aus 2 der 3 Einträge der Bilderliste entfernt.");
    // Removal drops the order from 4 to 1: a linear transformation remains.
    EXPECT_EQ(TRANS(list.Entry(1)->trans).order, 1);
    // Nothing left to remove.
    driver_.ClearBoxes();
    // Yes includes the master this time, so the message covers all three entries.
    driver_.AnswerNextBox(win::IDYES);
    Command(*view, CM_BV_REMOVEDISTORTION);
    ASSERT_EQ(driver_.Boxes().size(), 2u);
    EXPECT_EQ(driver_.Boxes()[1].text,
              "Kein Eintrag der Bilderliste hatte eine Verzeichnungskorrektur!");
}

TEST_F(DistortionCommandsTest, LinearAlignmentsAndForeignArraysAreRefused) {
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    ImageListEntry& e = *view->List().Entry(2);
    e.shiftX = 512.0f;
    e.DeriveLinearTrans();
    TRANS t = e.trans;
    // Order 2 is above linear but below the 4 that the first test extracts from, and it is refused
    // as well.
    t.order = 2;
    e.trans = t;
    Command(*view, CM_BV_DISTORTIONFROMALIGNMENT);
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].text, "Verzeichnungskorrekturvorlagen können nur aus "
                                       "nichtlinearen Ausrichtungen erzeugt werden!");
    EXPECT_EQ(view->AlignArray().NumDims(), 0);
    // A 2 x 6 array without the exact mark is no template.
    {
        XtdClipbdFile clip;
        // Size, type and terms equal those of a valid template, so only the mark can cause the
        // refusal.
        const Arry foreign = TemplateOf(kTermsX, kTermsY, -3777.0);
        ASSERT_EQ(clip.WriteArray(foreign, 0, 0), nullptr);
        ASSERT_EQ(clip.CopyToClipboard(view->GetHandle(), "Array", kClipArray), nullptr);
    }
    driver_.ClearBoxes();
    Command(*view, CM_BV_PASTEDISTORTION);
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].caption, "Fehler beim Einfügen:");
    EXPECT_EQ(driver_.Boxes()[0].text,
              "Die Zwischenablage enthält keine Verzeichnungskorrekturvorlage!");
    EXPECT_EQ(view->AlignArray().NumDims(), 0);
}

// Star pairs: rows 0 and 1 the master's star, 2 and 3 the image's (its y counted
// downwards); 3 of 10 pairs without an image star leave 7, too few.
TEST_F(DistortionCommandsTest, StarPairsInTheClipboardGiveATemplate) {
    ImageWindow* view = OpenWindow(false);
    ASSERT_NE(view, nullptr);
    // Puts n pairs on the clipboard, the first `missing` of them without an image star. The fixed
    // seed restarts with each call, so runs are repeatable. A failed ASSERT leaves only the
    // lambda.
    const auto put = [&](int32_t n, int32_t missing) {
        Arry x, y, z;
        x.Construct1D(kArryDouble, 4);
        y.Construct1D(kArryDouble, n);
        const int32_t sizes[2] = {4, n};
        z.ConstructN(kArryDouble, 2, sizes);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> ux(-28.0, 28.0), uy(-20.0, 20.0);
        for (int32_t i = 0; i < n; ++i) {
            // The factor 40 spreads the stars to ±1120 by ±800 pixels, far beyond the 64 x 48
            // image, to make the cubic term measurable: at mx = 1000, my = 0 it is 2e-8 · 1e9 = 20
            // pixels, at mx = 28 less than a thousandth.
            const double mx = ux(random) * 40, my = uy(random) * 40;
            const double r2 = mx * mx + my * my;
            // The shift of 3 and -2 has no cell in the template, so the fit must separate it from
            // the radial term.
            const double fx = mx + 3.0 + 2e-8 * mx * r2, fy = my - 2.0 + 2e-8 * my * r2;
            // Coordinates are taken about the image centre (32, 24) and stored from the corner.
            Set(z, 0, i, mx + 32);
            Set(z, 1, i, my + 24);
            // An x of 0 alone marks the image star as missing; row 3 is filled regardless.
            Set(z, 2, i, i < missing ? 0.0 : fx + 32);
            // Counting downwards turns the sign about the centre row: fy = 10 is stored as 14.
            Set(z, 3, i, 24 - fy);
        }
        d2DSet set;
        set.SetArrays(&x, &y, &z, 0);
        XtdClipbdFile clip;
        ASSERT_EQ(clip.WriteDataSet(set, 0, 0, "Sternpaare", 0), nullptr);
        ASSERT_EQ(clip.CopyToClipboard(view->GetHandle(), "Sternpaare", kClipDataSet), nullptr);
    };
    put(10, 3);
    Command(*view, CM_BV_DISTORTIONFROMPAIRS);
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].text,
              "Die Korrekturdaten in der Zwischenablage enthalten zu wenige (weniger als 8) "
              "Sternpaare");
    put(40, 0);
    driver_.ClearBoxes();
    Command(*view, CM_BV_DISTORTIONFROMPAIRS);
    ASSERT_EQ(driver_.Boxes().size(), 1u);
    EXPECT_EQ(driver_.Boxes()[0].caption, "Verzeichnungskorrektur");
    EXPECT_NE(driver_.Boxes()[0].text.find("Stern-Übereinstimmungen (von"), std::string::npos)
        << driver_.Boxes()[0].text;
    const Arry& a = view->AlignArray();
    ASSERT_EQ(a.NumDims(), 2);
    EXPECT_EQ(a.Array2DElement(0, 0), kDistortionTemplateMark);
    // The cubic radial term is found (x·r² for x, y·r² for y).
    EXPECT_NEAR(a.Array2DElement(0, 4), 2e-8, 5e-9);
    // Row 5 is the y·r² term, in the y column. The tolerance admits 1.5e-8 to 2.5e-8, so a fit
    // without the radial term fails.
    EXPECT_NEAR(a.Array2DElement(1, 5), 2e-8, 5e-9);
}

} // namespace
