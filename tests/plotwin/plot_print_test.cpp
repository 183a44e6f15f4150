// Printing and metafile export: a diagram window printed into a PDF lies where its
// margins put it (found on the page that pdftoppm renders), a plot of another
// paper is scaled or centred as the user answers, no printer gives its message,
// and an exported metafile has its frame and size, opens in LibreOffice and
// reports a folder it cannot be written to.
#include "plotwin/plot_print.h"

#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_settings.h"
#include "print_fixture.h"
#include "support/plot/diagram_builder.h"

#include "platform/base/clipboard.h"
#include "platform/qt/dc.h"
#include "platform/qt/file_dialog.h"
#include "support/platform/qt/file_dialog_answer.h"
#include "platform/qt/printer.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_window.h"
#include "uikit/dialogs/input_dialogs.h"
#include "support/core/test_arrays.h"

#include <QDir>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using win::FileDialogRequest;
using win::FileDialogResult;

// Installs a printer lookup and print-dialog answer for one test.
struct PrinterScope {
    explicit PrinterScope(win::Printer* printer, bool acceptDialog = true) {
        SetPrinterLookup([printer](win::Window*) { return printer; });
        SetPrintDialogRunnerForTesting([this, acceptDialog](QPrinter&, QWidget*) {
            ++dialogs;
            return acceptDialog;
        });
    }
    ~PrinterScope() {
        SetPrinterLookup(nullptr);
        SetPrintDialogRunnerForTesting(nullptr);
    }
    int dialogs = 0;
};

// A PDF of the paper as the shared printer, its print dialog answered.
struct PdfPrinter {
    QTemporaryDir dir;
    win::Printer printer;
    QString pdf;
    PrinterScope scope;
    PdfPrinter(double widthMm, double heightMm, bool acceptDialog = true)
        : pdf(dir.filePath("print.pdf")), scope(&printer, acceptDialog) {
        printer.SetPdfOutputForTesting(pdf, widthMm, heightMm, 300);
    }
};

// The first page of a PDF as pdftoppm renders it at `dpi`; null when it fails.
QImage RenderPdf(const QString& pdf, int dpi) {
    QProcess p;
    const QString stem = pdf + ".page";
    p.start("pdftoppm", {"-png", "-r", QString::number(dpi), "-singlefile", pdf, stem});
    if (!p.waitForFinished(60000)) return QImage();
    return QImage(stem + ".png").convertToFormat(QImage::Format_RGB32);
}

bool Dark(QRgb p) {
    return qGray(p) < 128;
}

// The longest run of dark pixels in a row (horizontal) or column: where it is
// and where it begins and ends.
struct InkRun {
    int line = -1, from = 0, to = -1;
    int Length() const { return to - from + 1; }
};
InkRun LongestRun(const QImage& img, bool horizontal) {
    InkRun best;
    const int lines = horizontal ? img.height() : img.width();
    const int length = horizontal ? img.width() : img.height();
    for (int l = 0; l < lines; ++l) {
        int start = -1;
        for (int i = 0; i <= length; ++i) {
            const bool dark = i < length && Dark(horizontal ? img.pixel(i, l) : img.pixel(l, i));
            if (dark && start < 0) start = i;
            if (!dark && start >= 0) {
                if (i - start > best.Length()) best = InkRun{l, start, i - 1};
                start = -1;
            }
        }
    }
    return best;
}

QRect InkBox(const QImage& img, const std::function<bool(QRgb)>& inked) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (inked(img.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(DiagramPrint, TheAxesLieWithinTheMarginsOfTheSheet) {
    InstallCurvePainter2D();
    DiagFixture f;
    // Given as portrait: the window's wide diagram turns the paper to landscape.
    PdfPrinter out(210, 297);
    win::TestDriver driver;
    EXPECT_TRUE(PrintDiagramWindow(*f.w));
    EXPECT_EQ(out.scope.dialogs, 1);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(f.w->printing, 0);
    const int dpi = 100;
    const QImage page = RenderPdf(out.pdf, dpi);
    ASSERT_FALSE(page.isNull()) << "pdftoppm gave no page";
    const double mm = dpi / 25.4;
    ASSERT_NEAR(page.width() / mm, 297, 1);
    ASSERT_NEAR(page.height() / mm, 210, 1);
    // The X axis is the longest horizontal line, the Y axis the longest vertical.
    const InkRun x = LongestRun(page, true), y = LongestRun(page, false);
    EXPECT_NEAR(x.from / mm, 28, 1.2);                      // left margin
    EXPECT_NEAR(page.width() / mm - x.to / mm, 15, 1.2);    // right margin
    EXPECT_NEAR(page.height() / mm - x.line / mm, 20, 1.2); // bottom margin
    EXPECT_NEAR(y.line / mm, 28, 1.2);
    EXPECT_NEAR(y.from / mm, 20, 1.2); // top margin
    EXPECT_NEAR(page.height() / mm - y.to / mm, 20, 1.2);
    // The window's own layout and font are back after the printout.
    EXPECT_FALSE(f.w->DrawingStopped());
}

TEST(DiagramPrint, StoppedDrawingPrintsAnEmptyPage) {
    InstallCurvePainter2D();
    DiagFixture f;
    f.w->SetDrawingStopped(true);
    PdfPrinter out(297, 210);
    win::TestDriver driver;
    EXPECT_TRUE(PrintDiagramWindow(*f.w));
    const QImage page = RenderPdf(out.pdf, 50);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(InkBox(page, [](QRgb p) { return qGray(p) < 250; }).isNull());
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST(DiagramPrint, DrawingErrorIsShownAndThePageStillPrinted) {
    InstallCurvePainter2D();
    DiagFixture f;
    auto* complexY = new Arry;
    complexY->Construct1D(kArryComplex, 2);
    AddCurveFromArrays(f.w->Dgm(), Values({1, 2}), complexY, nullptr, 1, true, false);
    PdfPrinter out(297, 210);
    win::TestDriver driver;
    EXPECT_TRUE(PrintDiagramWindow(*f.w));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler bei der Druckausgabe!");
    EXPECT_TRUE(QFile::exists(out.pdf));
}

TEST(DiagramPrint, CancelledPrintDialogPrintsNothing) {
    DiagFixture f;
    PdfPrinter out(297, 210, false);
    EXPECT_TRUE(PrintDiagramWindow(*f.w)); // the dialog ran
    EXPECT_EQ(out.scope.dialogs, 1);
    EXPECT_FALSE(QFile::exists(out.pdf));
    EXPECT_EQ(f.w->printing, 0);
}

TEST(DiagramPrint, WithoutPrinterTheUserIsTold) {
    DiagFixture f;
    win::TestDriver driver;
    SetPrinterLookup(nullptr);
    EXPECT_FALSE(PrintDiagramWindow(*f.w));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Kann Drucker nicht ansprechen!"), std::string::npos);

    PlotWindow plot(nullptr, "Plot");
    EXPECT_FALSE(PrintPlot(plot));
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_NE(driver.Boxes()[1].text.find("Kann Drucker nicht ansprechen!"), std::string::npos);
}

TEST(DiagramPrint, DataDiagramQuestionAnswersByButton) {
    struct Case {
        int button; // 0: closed
        int32_t answer;
    };
    for (const Case& c :
         {Case{IDC_CHOICE1, 1}, Case{IDC_CHOICE2, 2}, Case{IDC_CHOICE3, 0}, Case{0, 0}}) {
        win::TestDriver driver;
        driver.OnNextModal([&](win::Window& w) {
            EXPECT_EQ(w.GetWindowText(), "Datendiagramm drucken");
            if (c.button)
                win::TestDriver::Click(w, c.button);
            else
                w.Send(win::WM_COMMAND, win::IDCANCEL, 0);
        });
        EXPECT_EQ(AskPrintDataDiagram(nullptr), c.answer) << c.button;
    }
}

// A plot of one diagram holding a thick line.
Diagram* LineDiagram() {
    auto* d = NewDiagram(kDiagram2D);
    SetDiagramOrigin(*d, 0.1, 0.1);
    SetDiagramSize(*d, 0.8, 0.8, 0.3);
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.Init(kind, 0);
        AddAxisFromDesc(*d, desc);
        AxesOf(*d).AxisAt(kind, 0)->SetRange(0, 10, 0);
    }
    Curve* c = AddCurveFromArrays(*d, Values({0, 10}), Values({5, 5}), nullptr, 1, true, false);
    c->colorIndex = 2;
    c->symbolType = 0;
    c->lineWidth = 300;
    return d;
}

TEST(PlotPrint, PaperQuestionScalesOrCentresThePlot) {
    InstallCurvePainter2D();
    QTemporaryDir dir;
    struct Case {
        double width, height;
        int answer;                                      // 0: no question
        double partLeft, partTop, partWidth, partHeight; // shares of the page
    };
    const Case cases[] = {
        {297, 210, 0, 0, 0, 1, 1}, // the same paper
        {290, 200, 0, 0, 0, 1, 1}, // within 12 mm
        {150, 100, win::IDNO, (1 - 150.0 / 297) / 2, (1 - 100.0 / 210) / 2, 150.0 / 297,
         100.0 / 210},                                         // kept at its size, centred
        {150, 100, win::IDYES, 0, 0, 1, 1},                    // scaled to the page
        {150, 100, win::IDCANCEL, 0, 0, 1, 1},                 // goes on as scaled
        {400, 300, win::IDNO, 0, 0, 400.0 / 297, 300.0 / 210}, // cut right and below
    };
    for (const Case& c : cases) {
        PlotWindow plot(nullptr, "Plot");
        plot.paperWidth = c.width;
        plot.paperHeight = c.height;
        plot.AddDiagram(LineDiagram(), 1, nullptr, -1);
        win::Printer printer;
        printer.SetPdfOutputForTesting(dir.filePath("plot.pdf"), 297, 210, 100);
        win::TestDriver driver;
        if (c.answer) driver.AnswerNextBox(c.answer);
        win::PrinterDC dc(printer);
        PlotPrintout printout("Plot", plot);
        const win::SIZE size{dc.GetDeviceCaps(win::HORZRES), dc.GetDeviceCaps(win::VERTRES)};
        printout.SetPrintParams(&dc, size);
        printout.BeginPrinting();
        EXPECT_EQ(plot.printing, 1);
        ASSERT_EQ(driver.Boxes().size(), c.answer ? 1u : 0u) << c.width;
        if (c.answer) {
            EXPECT_EQ(driver.Boxes()[0].text, kPaperMismatchText);
            EXPECT_EQ(driver.Boxes()[0].buttons,
                      (std::vector<std::string>{"Ja", "Nein", "Abbrechen"}));
        }
        const win::RECT& p = printout.Part();
        EXPECT_NEAR(p.left, c.partLeft * size.cx, 1) << c.width;
        EXPECT_NEAR(p.top, c.partTop * size.cy, 1) << c.width;
        EXPECT_NEAR(p.right - p.left, c.partWidth * size.cx, 1) << c.width;
        EXPECT_NEAR(p.bottom - p.top, c.partHeight * size.cy, 1) << c.width;
        printout.EndPrinting();
        EXPECT_EQ(plot.printing, 0);
    }
}

TEST(PlotPrint, KeptSizeIsPrintedInTheMiddleOfThePage) {
    InstallCurvePainter2D();
    PlotWindow plot(nullptr, "Plot");
    plot.paperWidth = 150;
    plot.paperHeight = 100;
    plot.AddDiagram(LineDiagram(), 1, nullptr, -1);
    PdfPrinter out(210, 297);
    win::TestDriver driver;
    driver.AnswerNextBox(win::IDNO);
    EXPECT_TRUE(PrintPlot(plot));
    EXPECT_EQ(driver.Boxes().size(), 1u);
    const int dpi = 100;
    const double mm = dpi / 25.4;
    const QImage page = RenderPdf(out.pdf, dpi);
    ASSERT_FALSE(page.isNull());
    EXPECT_NEAR(page.width() / mm, 297, 1); // turned to landscape
    // The thick line runs from 10 % to 90 % of the plot's width, at half its height.
    const InkRun line = LongestRun(page, true);
    EXPECT_NEAR(line.from / mm, (297 - 150) / 2.0 + 15, 2);
    EXPECT_NEAR(line.to / mm, (297 - 150) / 2.0 + 135, 2);
    EXPECT_NEAR(line.line / mm, 105, 2);
}

// Metafiles ------------------------------------------------------------------------------

int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

std::vector<uint8_t> ReadAll(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray a = f.readAll();
    return std::vector<uint8_t>(a.begin(), a.end());
}

TEST(PlotMetafile, ExtentOfPlainAndHighResolution) {
    struct Case {
        double w, h;
        bool high;
        MetafileExtent want;
    };
    const double screen = 96 / 25.4; // 3.78 pixels per millimetre
    for (const Case& c : {Case{297, 210, true, {29700, 21000, 29700, 21000}},
                          Case{400, 210, true, {40000, 21000, 32400, 17010}},
                          Case{210, 400, true, {21000, 40000, 17010, 32400}},
                          Case{297, 210, false, {29700, 21000, 1122, 793}}}) {
        const MetafileExtent e = ComputeMetafileExtent(c.w, c.h, c.high, screen, screen);
        EXPECT_EQ(e.frameWidth, c.want.frameWidth) << c.w;
        EXPECT_EQ(e.frameHeight, c.want.frameHeight) << c.w;
        EXPECT_EQ(e.width, c.want.width) << c.w;
        EXPECT_EQ(e.height, c.want.height) << c.w;
    }
}

// A name typed with another extension ("plot.png") gets the metafile's: the
// file is plot.emf, nothing is written under the PNG's name; an existing
// plot.emf is replaced only after the question says yes.
TEST(PlotMetafile, AFileNamedForAnotherKindGetsTheMetafilesExtension) {
    InstallCurvePainter2D();
    QTemporaryDir dir;
    PlotWindow plot(nullptr, "Plot");
    plot.AddDiagram(LineDiagram(), 1, nullptr, -1);
    const QString txt = dir.filePath("plot.txt"), emf = dir.filePath("plot.emf");
    win::TestDriver driver;
    {
        FileDialogAnswer answer(txt.toStdString());
        plot.EvCommand(CM_METAFILE_FILE_HIGH, win::HWND::Null, 0);
    }
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_FALSE(QFile::exists(txt));
    std::vector<uint8_t> b = ReadAll(emf);
    ASSERT_GE(b.size(), 108u);
    EXPECT_EQ(I32At(b, 0), 1);           // the metafile's header record
    EXPECT_EQ(I32At(b, 40), 0x464D4520); // " EMF"

    for (const int answer : {win::IDNO, win::IDYES}) {
        {
            QFile old(emf);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        driver.ClearBoxes();
        driver.AnswerNextBox(answer);
        FileDialogAnswer name(txt.toStdString());
        plot.EvCommand(CM_METAFILE_FILE, win::HWND::Null, 0);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].caption, "Grafik speichern in Windows Metafile");
        EXPECT_EQ(driver.Boxes()[0].text,
                  emf.toStdString() + " existiert bereits.\nSoll die Datei ersetzt werden?");
        b = ReadAll(emf);
        if (answer == win::IDNO)
            EXPECT_EQ(std::string(b.begin(), b.end()), "old");
        else
            EXPECT_EQ(I32At(b, 0), 1);
        EXPECT_FALSE(QFile::exists(txt));
    }
}

// A name ending in ".png" gets a picture of the page: in high resolution at
// 300 dots per inch of the A4 landscape paper, with the diagram drawn on white.
TEST(PlotMetafile, AFileNamedPngGetsAPictureOfThePage) {
    InstallCurvePainter2D();
    QTemporaryDir dir;
    PlotWindow plot(nullptr, "Plot");
    plot.AddDiagram(LineDiagram(), 1, nullptr, -1);
    const QString png = dir.filePath("hires.png");
    win::TestDriver driver;
    {
        FileDialogAnswer answer(png.toStdString());
        plot.EvCommand(CM_METAFILE_FILE_HIGH, win::HWND::Null, 0);
    }
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_FALSE(QFile::exists(dir.filePath("hires.emf")));
    const QImage page(png);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width(), 3508);
    EXPECT_EQ(page.height(), 2480);
    // Tagged with its 300 dpi, so that a word processor shows it at A4 landscape.
    EXPECT_NEAR(page.dotsPerMeterX(), 300 / 0.0254, 1);
    EXPECT_NEAR(page.dotsPerMeterY(), 300 / 0.0254, 1);
    EXPECT_EQ(page.pixel(2, 2), qRgb(255, 255, 255));
    int dark = 0;
    for (int y = 0; y < page.height(); y += 4)
        for (int x = 0; x < page.width(); x += 4)
            if (qGray(page.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 100);
}

// Each file export's dialog starts with the kind it writes chosen in its list:
// the plain export the metafile, the high-resolution one the PNG picture (whose
// extension a name typed without one gets), also after the other export ran.
TEST(PlotMetafile, EachFileExportsDialogProposesItsKind) {
    InstallCurvePainter2D();
    QTemporaryDir dir;
    PlotWindow plot(nullptr, "Plot");
    plot.AddDiagram(LineDiagram(), 1, nullptr, -1);
    struct Case {
        uint32_t command;
        const char* title;
        const char* chosen; // the pattern of the filter chosen at the start
        const char* extension;
    };
    const Case cases[] = {
        {CM_METAFILE_FILE_HIGH, "Grafik speichern in Windows Metafile", "*.png", "png"},
        {CM_METAFILE_FILE, "Grafik speichern in Windows Metafile", "*.wmf;*.emf", "emf"},
        {CM_METAFILE_FILE_HIGH, "Grafik speichern in Windows Metafile", "*.png", "png"},
    };
    win::TestDriver driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FileDialogAnswer answer(dir.filePath(QStringLiteral("bild.") + c.extension).toStdString());
        plot.EvCommand(c.command, win::HWND::Null, 0);
        ASSERT_EQ(answer.requests.size(), 1u);
        const win::FileDialogRequest& r = answer.requests[0];
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.defaultExt, c.extension);
        const std::vector<std::string> parts = win::SplitFilterParts(r.filter);
        ASSERT_GE(r.filterIndex, 1);
        ASSERT_LE(size_t(r.filterIndex) * 2, parts.size()) << r.filter;
        EXPECT_EQ(parts[size_t(r.filterIndex) * 2 - 1], c.chosen) << r.filter;
    }
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_FALSE(QImage(dir.filePath("bild.png")).isNull());
}

TEST(PlotMetafile, FileExportHasTheFrameAndSizeAndLibreOfficeShowsIt) {
    InstallCurvePainter2D();
    QTemporaryDir dir;
    PlotWindow plot(nullptr, "Plot");
    plot.AddDiagram(LineDiagram(), 1, nullptr, -1);
    ASSERT_NEAR(ScreenPixelsPerMm(false), 96 / 25.4, 1e-9); // the offscreen screen
    const std::string name = dir.filePath("plot.emf").toStdString();
    win::TestDriver driver;
    FileDialogAnswer answer(name);
    {
        QFile old(QString::fromStdString(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The menu command of the plain file export.
    plot.EvCommand(CM_METAFILE_FILE, win::HWND::Null, 0);
    ASSERT_EQ(answer.requests.size(), 1u);
    EXPECT_EQ(answer.requests[0].title, "Grafik speichern in Windows Metafile");
    EXPECT_EQ(answer.requests[0].defaultExt, "emf");
    EXPECT_TRUE(answer.requests[0].save);
    EXPECT_TRUE(driver.Boxes().empty());
    const std::vector<uint8_t> b = ReadAll(QString::fromStdString(name));
    ASSERT_GE(b.size(), 108u);
    EXPECT_EQ(I32At(b, 0), 1);      // the header record
    EXPECT_EQ(I32At(b, 32), 29700); // frame right, 0.01 mm
    EXPECT_EQ(I32At(b, 36), 21000); // frame bottom
    EXPECT_EQ(I32At(b, 72), 1122);  // logical width
    EXPECT_EQ(I32At(b, 76), 793);   // logical height
    // Bounds (device pixels, inclusive) and frame (0.01 mm at the reference
    // device's pixels per millimetre) describe the same rectangle: LibreOffice
    // and Inkscape place the picture alike, margins included.
    const double perPixelX = I32At(b, 80) * 100.0 / I32At(b, 72);
    const double perPixelY = I32At(b, 84) * 100.0 / I32At(b, 76);
    EXPECT_NEAR(I32At(b, 8) * perPixelX, I32At(b, 24), perPixelX);
    EXPECT_NEAR(I32At(b, 12) * perPixelY, I32At(b, 28), perPixelY);
    EXPECT_NEAR((I32At(b, 16) + 1) * perPixelX, I32At(b, 32), perPixelX);
    EXPECT_NEAR((I32At(b, 20) + 1) * perPixelY, I32At(b, 36), perPixelY);

    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) GTEST_SKIP() << "soffice is not installed; metafile not opened";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    p.setProcessEnvironment(env);
    p.start(soffice,
            {"--headless", "--norestore", "-env:UserInstallation=file://" + dir.filePath("profile"),
             "--convert-to", "png", "--outdir", dir.path(), QString::fromStdString(name)});
    ASSERT_TRUE(p.waitForFinished(180000));
    const QImage png = QImage(dir.filePath("plot.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(png.isNull()) << p.readAllStandardError().toStdString();
    // The same page drawn into a bitmap tells the curve's colour and where it lies.
    QImage reference(1122, 793, QImage::Format_RGB32);
    reference.fill(Qt::white);
    {
        win::BitmapDC dc(reference);
        const win::RECT r{0, 0, 1122, 793};
        plot.showPrintable = 0;
        plot.fNamePrnPos = 0; // the screen's "(unbenannt)" is not part of the export
        plot.DrawPage(dc, true, r, r);
    }
    const QRgb curve = reference.pixel(561, 396);
    ASSERT_GT(qAbs(qRed(curve) - qBlue(curve)) + qAbs(qGreen(curve) - qBlue(curve)), 60)
        << "the reference has no coloured line in the middle";
    auto near = [curve](QRgb p) {
        return qAbs(qRed(p) - qRed(curve)) + qAbs(qGreen(p) - qGreen(curve)) +
                   qAbs(qBlue(p) - qBlue(curve)) <
               90;
    };
    const QRect want = InkBox(reference, near), got = InkBox(png, near);
    ASSERT_FALSE(got.isNull()) << "the converted picture shows no curve";
    const QRect page = InkBox(png, [](QRgb p) { return qGray(p) < 200; });
    // The line lies across the diagram at half its height in both pictures.
    const QRect wantPage = InkBox(reference, [](QRgb p) { return qGray(p) < 200; });
    EXPECT_NEAR(double(got.width()) / page.width(), double(want.width()) / wantPage.width(), 0.03);
    EXPECT_NEAR(double(got.center().y() - page.top()) / page.height(),
                double(want.center().y() - wantPage.top()) / wantPage.height(), 0.03);
}

TEST(PlotMetafile, ExportThatCannotBeWrittenIsReported) {
    InstallCurvePainter2D();
    QTemporaryDir dir;
    // A folder where no file can be created, even by the superuser.
    std::vector<std::string> names = {"/proc/velquo-plot.emf",
                                      dir.filePath("missing/plot.emf").toStdString()};
    if (geteuid() != 0) {
        const QString locked = dir.filePath("locked");
        ASSERT_TRUE(QDir().mkdir(locked));
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        names.push_back((locked + "/plot.emf").toStdString());
    }
    for (const std::string& name : names) {
        PlotWindow plot(nullptr, "Plot");
        plot.AddDiagram(LineDiagram(), 1, nullptr, -1);
        win::TestDriver driver;
        FileDialogAnswer answer(name);
        ExportPlotMetafile(plot, kMetafileToFile | kMetafileHighRes);
        ASSERT_EQ(driver.Boxes().size(), 1u) << name;
        EXPECT_NE(driver.Boxes()[0].text.find("Kann Metafile nicht erstellen"), std::string::npos)
            << driver.Boxes()[0].text;
    }
}

TEST(PlotMetafile, FileThatMayNotBeReplacedStaysAsItWas) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser may replace any file";
    InstallCurvePainter2D();
    QTemporaryDir dir;
    const QString locked = dir.filePath("locked.emf");
    {
        QFile old(locked);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QFile::setPermissions(locked, QFile::ReadOwner);
    PlotWindow plot(nullptr, "Plot");
    plot.AddDiagram(LineDiagram(), 1, nullptr, -1);
    win::TestDriver driver;
    FileDialogAnswer answer(locked.toStdString());
    ExportPlotMetafile(plot, kMetafileToFile);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Kann Datei nicht löschen!"), std::string::npos);
    EXPECT_EQ(ReadAll(locked), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// The width and height an SVG document declares, in mm (0 when missing).
QSizeF SvgSizeMm(const QByteArray& svg) {
    static const QRegularExpression size(
        "<svg[^>]*\\swidth=\"([0-9.]+)mm\"[^>]*\\sheight=\"([0-9.]+)mm\"");
    const QRegularExpressionMatch m = size.match(QString::fromUtf8(svg));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

TEST(PlotMetafile, ClipboardGetsTheMetafile) {
    InstallCurvePainter2D();
    PlotWindow plot(nullptr, "Plot");
    plot.AddDiagram(LineDiagram(), 1, nullptr, -1);
    win::TestDriver driver;
    plot.EvCommand(CM_METAFILE_CLIP_HIGH, win::HWND::Null, 0);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_TRUE(win::Clipboard::Open(win::HWND::Null));
    std::vector<char> data;
    EXPECT_TRUE(win::Clipboard::GetData(win::CF_ENHMETAFILE, data));
    win::Clipboard::Close();
    ASSERT_GE(data.size(), 108u);
    const std::vector<uint8_t> b(data.begin(), data.end());
    EXPECT_EQ(I32At(b, 72), 29700);
    EXPECT_EQ(I32At(b, 76), 21000);
    // Beside it the same page as SVG for the desktop's programs that take no
    // metafile: the line of the diagram is in it.
    const QMimeData* desk = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(desk, nullptr);
    EXPECT_TRUE(desk->hasFormat(QStringLiteral("image/emf")));
    ASSERT_TRUE(desk->hasFormat(QStringLiteral("image/svg+xml")));
    const QByteArray svg = desk->data(QStringLiteral("image/svg+xml"));
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
    EXPECT_TRUE(svg.contains("<path") || svg.contains("<polyline")) << svg.size();
    // Each text run is one element (the axes' numbers whole), not one per
    // character.
    static const QRegularExpression text("<text[^>]*>([^<]*)</text>");
    qsizetype longest = 0;
    for (const QRegularExpressionMatch& t : text.globalMatch(QString::fromUtf8(svg)))
        longest = std::max(longest, t.captured(1).trimmed().size());
    EXPECT_GE(longest, 2) << svg.left(3000).toStdString();

    // Both forms of the copy declare the paper's size: pasted into a document
    // the page is as large as the paper.
    for (const win::UINT command : {CM_METAFILE_CLIP_HIGH, CM_METAFILE_CLIP}) {
        plot.EvCommand(command, win::HWND::Null, 0);
        const QByteArray page =
            QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/svg+xml"));
        const QSizeF mm = SvgSizeMm(page);
        EXPECT_NEAR(mm.width(), 297, 0.5) << command << ": " << page.left(400).toStdString();
        EXPECT_NEAR(mm.height(), 210, 0.5) << command << ": " << page.left(400).toStdString();
    }

    // A clipboard held open elsewhere is blocked.
    ASSERT_TRUE(win::Clipboard::Open(win::HWND::Null));
    ExportPlotMetafile(plot, 0);
    win::Clipboard::Close();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Die Zwischenablage wird momentan von einer anderen Applikation blockiert!");
}

} // namespace
