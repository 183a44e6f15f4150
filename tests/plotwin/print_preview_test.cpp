// The print preview driven by keys: paging through a document, the number of
// pages shown and their layout, two pages from the start in a wide frame, the
// empty page windows past the end, and a diagram printout drawn on its page.
#include "plotwin/print_preview.h"

#include "print_fixture.h"

#include "platform/qt/dc.h"
#include "platform/qt/printer.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/curve.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_print.h"
#include "support/core/test_arrays.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A document of n pages; each page is filled with a grey of its number.
class PagesPrintout : public Printout {
public:
    explicit PagesPrintout(int32_t n) : Printout("Seiten"), n_(n) {}
    void GetDialogInfo(int32_t& minPage, int32_t& maxPage, int32_t& from, int32_t& to) override {
        minPage = 1;
        maxPage = n_;
        from = 1;
        to = n_;
    }
    bool HasPage(int32_t page) override { return page >= 1 && page <= n_; }
    void PrintPage(int32_t, win::RECT&, uint32_t) override {}

private:
    int32_t n_;
};

// A printer of A4 landscape as a PDF that is never written.
struct PreviewFixture {
    QTemporaryDir dir;
    NoticeFrame parent;
    win::Printer printer;
    std::unique_ptr<PreviewFrame> frame;
    PreviewFixture(Printout& printout, int width, int height) {
        printer.SetPdfOutputForTesting(dir.filePath("unused.pdf"), 297, 210, 100);
        parent.Attr().w = width;
        parent.Attr().h = height;
        parent.Create();
        parent.Widget()->resize(width, height);
        frame =
            std::make_unique<PreviewFrame>(&parent, printer, printout, &parent, "Vorschau", true);
        frame->Create();
        parent.Widget()->show();
        QApplication::setActiveWindow(parent.Widget());
        frame->SetFocus();
        QApplication::processEvents();
    }
    void Press(int key) {
        win::TestDriver::PressKey(*frame, key);
        QApplication::processEvents();
    }
};

using Pages = std::vector<int32_t>;

TEST(PrintPreview, KeysPageThroughThreePagesTwoAtATime) {
    PagesPrintout doc(3);
    win::TestDriver driver;
    PreviewFixture f(doc, 500, 700); // tall: one page at first
    EXPECT_EQ(f.frame->ShownPagesForTesting(), Pages{1});
    EXPECT_EQ(f.frame->PageText(), "Seite 1");
    f.Press(Qt::Key_2);
    EXPECT_EQ(f.frame->ShownPagesForTesting(), (Pages{1, 2}));
    EXPECT_EQ(f.frame->PageText(), "Seite 1 - 2");
    EXPECT_EQ(f.frame->PressedCountButtonForTesting(), CM_PREVIEW_ONE + 1);
    struct Step {
        int key;
        Pages shown;
        const char* text;
    };
    for (const Step& s :
         {Step{Qt::Key_End, {2, 3}, "Seite 2 - 3"}, Step{Qt::Key_Home, {1, 2}, "Seite 1 - 2"},
          Step{Qt::Key_PageDown, {2, 3}, "Seite 2 - 3"},
          Step{Qt::Key_PageDown, {2, 3}, "Seite 2 - 3"}, // at the end
          Step{Qt::Key_Left, {1, 2}, "Seite 1 - 2"}, Step{Qt::Key_Right, {2, 3}, "Seite 2 - 3"},
          Step{Qt::Key_PageUp, {1, 2}, "Seite 1 - 2"},
          // Four pages of a three-page document: one stays empty.
          Step{Qt::Key_4, {}, nullptr}, // disabled: nothing changes
          Step{Qt::Key_3, {1, 2, 3}, "Seite 1 - 3"}, Step{Qt::Key_1, {1}, "Seite 1"}}) {
        const Pages before = f.frame->ShownPagesForTesting();
        f.Press(s.key);
        if (!s.text) {
            EXPECT_EQ(f.frame->ShownPagesForTesting(), before) << s.key;
            continue;
        }
        EXPECT_EQ(f.frame->ShownPagesForTesting(), s.shown) << s.key;
        EXPECT_EQ(f.frame->PageText(), s.text) << s.key;
    }
    // More windows than pages: the extra ones stay empty.
    EXPECT_TRUE(f.frame->SetPageCount(12));
    EXPECT_EQ(f.frame->PageCount(), 10);
    EXPECT_EQ(f.frame->ShownPagesForTesting(), (Pages{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(f.frame->SetPageCount(10));
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST(PrintPreview, PrintButtonPrintsTheDocumentAndCloses) {
    PagesPrintout doc(3);
    PreviewFixture f(doc, 600, 400);
    int dialogs = 0;
    SetPrintDialogRunnerForTesting([&](QPrinter& printer, QWidget*) {
        printer.setCopyCount(2); // a PDF holds each copy's pages
        return ++dialogs > 0;
    });
    f.frame->Send(win::WM_COMMAND, CM_PREVIEW_PRINT, 0);
    SetPrintDialogRunnerForTesting(nullptr);
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(doc.banding);
    EXPECT_FALSE(f.frame->IsCreated());
    QProcess info;
    info.start("pdfinfo", {f.dir.filePath("unused.pdf")});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromLatin1(info.readAllStandardOutput())
                    .contains(QRegularExpression("Pages:\\s+6\\b")));
}

TEST(PrintPreview, ResizedFrameLaysThePagesOutAgain) {
    PagesPrintout doc(1);
    PreviewFixture f(doc, 400, 300);
    const int before = f.frame->PageWindow(0)->Widget()->width();
    f.frame->Widget()->resize(800, 600);
    QApplication::processEvents();
    EXPECT_GT(f.frame->PageWindow(0)->Widget()->width(), before * 3 / 2);
    EXPECT_EQ(f.frame->PageCount(), 1); // only the first layout may add a page
}

TEST(PrintPreview, EscapeClosesThePreview) {
    PagesPrintout doc(2);
    PreviewFixture f(doc, 600, 400);
    ASSERT_TRUE(f.frame->IsCreated());
    f.Press(Qt::Key_Escape);
    EXPECT_FALSE(f.frame->IsCreated());
}

TEST(PrintPreview, PagesAreLaidOutAsLargeAsTheClientAllows) {
    struct Case {
        int32_t pages;
        int width, height;
        int32_t shownAtStart;
    };
    // A page of A4 landscape is 1.41 times as wide as high.
    for (const Case& c : {Case{1, 1200, 400, 1}, Case{2, 1200, 400, 2}, Case{2, 500, 700, 1}}) {
        PagesPrintout doc(c.pages);
        PreviewFixture f(doc, c.width, c.height);
        EXPECT_EQ(f.frame->PageCount(), c.shownAtStart) << c.pages << " " << c.width;
        EXPECT_EQ(f.frame->PressedCountButtonForTesting(),
                  c.shownAtStart == 2 ? CM_PREVIEW_ONE + 1 : CM_PREVIEW_ONE);
        // The pages keep the paper's shape and lie side by side, inside the client.
        const win::RECT client = f.frame->ClientArea()->GetClientRect();
        int32_t right = 0;
        for (int32_t i = 0; i < f.frame->PageCount(); ++i) {
            const QRect g = f.frame->PageWindow(i)->Widget()->geometry();
            EXPECT_NEAR(double(g.width()) / g.height(), 297.0 / 210, 0.02);
            EXPECT_GT(g.left(), right);
            EXPECT_LE(g.right(), client.right);
            EXPECT_LE(g.bottom(), client.bottom);
            right = g.right();
        }
    }
    // Four pages in a square client: two rows of two.
    PagesPrintout doc(6);
    PreviewFixture f(doc, 800, 800);
    f.Press(Qt::Key_4);
    ASSERT_EQ(f.frame->PageCount(), 4);
    EXPECT_EQ(f.frame->PressedCountButtonForTesting(), CM_PREVIEW_ONE + 3);
    const QRect a = f.frame->PageWindow(0)->Widget()->geometry();
    const QRect b = f.frame->PageWindow(1)->Widget()->geometry();
    const QRect c = f.frame->PageWindow(2)->Widget()->geometry();
    EXPECT_EQ(a.top(), b.top());
    EXPECT_GT(c.top(), a.bottom());
    EXPECT_EQ(c.left(), a.left());
}

TEST(PrintPreview, DiagramPageShowsTheDiagramWithinItsMargins) {
    InstallCurvePainter2D();
    DiagFixture holder;
    DiagPrintout printout("Daten", *holder.w);
    win::TestDriver driver;
    PreviewFixture f(printout, 900, 700);
    ASSERT_EQ(f.frame->PageCount(), 1);
    EXPECT_EQ(f.frame->PageText(), "Seite 1");
    QWidget* page = f.frame->PageWindow(0)->Widget();
    const QImage img = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GT(img.width(), 100);
    // The axes: the longest dark column lies 28 mm from the sheet's left edge.
    int bestColumn = -1, bestLength = 0;
    for (int x = 2; x < img.width() - 2; ++x) {
        int n = 0;
        for (int y = 2; y < img.height() - 2; ++y)
            if (qGray(img.pixel(x, y)) < 128) ++n;
        if (n > bestLength) {
            bestLength = n;
            bestColumn = x;
        }
    }
    const double mm = img.width() / 297.0;
    EXPECT_NEAR(bestColumn / mm, 28, 2);
    EXPECT_NEAR(bestLength / mm, 210 - 40, 4);
    EXPECT_TRUE(driver.Boxes().empty());
}

} // namespace
