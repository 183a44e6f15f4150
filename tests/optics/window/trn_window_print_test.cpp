// "Drucken..." of the optics window, chosen from the main menu: the question
// "Datendiagramm drucken", a printout of the plot with its axes and curves
// (rendered back from the PDF), or a plot window with a copy of the diagram.
#include "optics_window_fixture.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"

#include "support/shell/window_menus_check.h"
#include "shell/client/client_windows.h"

#include "platform/qt/icon.h"
#include "platform/qt/printer.h"
#include "plotwin/plot_print.h"
#include "plotwin/plot_window.h"
#include "shell/docwin/window_icons.h"
#include "shell/plotframe/plot_frame.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QColor>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPrintCommand = 8350;

// A PDF of A4 landscape as the shared printer, its print dialog accepted.
struct PdfPrinter {
    QTemporaryDir dir;
    win::Printer printer;
    QString pdf;
    int dialogs = 0;
    PdfPrinter() : pdf(dir.filePath("optics.pdf")) {
        printer.SetPdfOutputForTesting(pdf, 297, 210, 300);
        SetPrinterLookup([this](win::Window*) { return &printer; });
        SetPrintDialogRunnerForTesting([this](QPrinter&, QWidget*) {
            ++dialogs;
            return true;
        });
    }
    ~PdfPrinter() {
        SetPrinterLookup(nullptr);
        SetPrintDialogRunnerForTesting(nullptr);
    }
};

class OpticsPrintTest : public OpticsWindowTest {
protected:
    bool ChooseFromMainMenu(int id) {
        const bool chosen = menucheck::Choose(*frame, id);
        Settle();
        return chosen;
    }
    std::vector<PlotFrame*> Plots() const {
        std::vector<PlotFrame*> out;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* p = dynamic_cast<PlotFrame*>(w)) out.push_back(p);
        return out;
    }
    // The window with the focus in its plot, as after a click into it.
    TrnFrame* Ready() {
        TrnFrame* f = OpenOnSpectrum();
        if (!f) return nullptr;
        f->Plot()->Widget()->setFocus();
        Settle();
        return f;
    }
};

QImage RenderPdf(const QString& pdf) {
    QProcess p;
    const QString stem = pdf + ".page";
    p.start("pdftoppm", {"-png", "-r", "60", "-singlefile", pdf, stem});
    if (!p.waitForFinished(60000)) return QImage();
    return QImage(stem + ".png").convertToFormat(QImage::Format_RGB32);
}

TEST_F(OpticsPrintTest, PrintingFromTheMenuPutsAxesAndCurvesOnThePage) {
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    TrnFrame* f = Ready();
    ASSERT_NE(f, nullptr);
    PdfPrinter out;
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        win::TestDriver::Click(w, IDC_CHOICE1);
    });
    ASSERT_TRUE(ChooseFromMainMenu(kPrintCommand));
    EXPECT_EQ(caption, "Datendiagramm drucken");
    EXPECT_EQ(out.dialogs, 1);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_TRUE(Plots().empty());
    const QImage page = RenderPdf(out.pdf);
    ASSERT_FALSE(page.isNull()) << "no page printed";
    // Black ink of the axes and coloured ink of the data and model curves.
    int dark = 0, coloured = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = QColor::fromRgb(page.pixel(x, y));
            if (c.value() < 80) ++dark;
            if (c.hsvSaturation() > 120 && c.value() > 80) ++coloured;
        }
    EXPECT_GT(dark, 200);
    EXPECT_GT(coloured, 200);
    // The window draws on the screen again as before.
    EXPECT_EQ(f->Plot()->printing, 0);
}

TEST_F(OpticsPrintTest, ThePlotWindowChoiceCopiesTheDiagramAndCancelDoesNothing) {
    TrnFrame* f = Ready();
    ASSERT_NE(f, nullptr);
    PdfPrinter out;
    const int32_t shownCurves = CurvesOf(f->Plot()->Dgm()).curveCount;
    ASSERT_GE(shownCurves, 2);
    const int32_t targetBefore = f->PlotRequest().windowId;

    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, IDC_CHOICE3); });
    ASSERT_TRUE(ChooseFromMainMenu(kPrintCommand));
    EXPECT_TRUE(Plots().empty());
    EXPECT_EQ(out.dialogs, 0);

    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, IDC_CHOICE2); });
    ASSERT_TRUE(ChooseFromMainMenu(kPrintCommand));
    EXPECT_EQ(out.dialogs, 0);
    EXPECT_FALSE(QFile::exists(out.pdf));
    const std::vector<PlotFrame*> plots = Plots();
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0]->GetWindowText(), "Trn-Plot (1): " + f->GetWindowText());
    const Diagram* d = plots[0]->Plot()->page.DiagramAt(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(SettingsOf(*d).title), f->GetWindowText());
    EXPECT_EQ(CurvesOf(*d).curveCount, shownCurves);
    // A copy: the plot keeps its curves when the evaluation changes.
    EXPECT_NE(CurvesOf(*d).firstCurve, CurvesOf(f->Plot()->Dgm()).firstCurve);
    // The plot window carries the plot icon.
    std::unique_ptr<win::Icon> icon = win::LoadIconResource(kPlotWindowIcon, 32, 32);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(plots[0]->Widget()->windowIcon().pixmap(32, 32).toImage(),
              icon->GetQIcon().pixmap(32, 32).toImage());
    // "Plot erweitern" keeps its target.
    EXPECT_EQ(f->PlotRequest().windowId, targetBefore);
    EXPECT_TRUE(driver.Boxes().empty());
}

} // namespace
