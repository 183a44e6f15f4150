// Print jobs of diagram windows and plots, and the metafile export of plots.
#include "plotwin/plot_print.h"

#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/xdf_clipboard.h"
#include "platform/base/clipboard.h"
#include "platform/files/native_path.h"
#include "platform/qt/emf_dc.h"
#include "platform/qt/qt_dialog_text.h"
#include "platform/qt/printer.h"
#include "platform/qt/qtext.h"
#include "platform/qt/system_clipboard.h"
#include "plot/model/diagram.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_window.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QSvgGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// F1 in the question how a data view is printed: the data view's page.
constexpr int32_t kDataViewPrintHelp = 7685;

PrinterLookup g_printerLookup;
PrintDialogRunner g_printDialogRunner;

bool RunPrintDialog(QPrinter& printer, QWidget* parent, int32_t minPage, int32_t maxPage) {
    if (g_printDialogRunner) return g_printDialogRunner(printer, parent);
    QPrintDialog dialog(&printer, parent);
    if (maxPage > 0) {
        dialog.setMinMax(minPage, maxPage);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    } else {
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    }
    // Qt's German texts of the dialog give some letters to two controls; each
    // control gets a key of its own.
    win::MakeMnemonicsDistinct(dialog);
    return dialog.exec() == QDialog::Accepted;
}

// Whether an existing file refuses to be replaced because access is denied.
bool AccessDenied(const std::string& name) {
    if (!win::StatFile(name).exists) return false;
    const int fd = win::OpenFile(name, O_WRONLY);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

// After the name the file gets with the metafile's extension.
constexpr const char* kMetafileReplaceQuestion =
    " existiert bereits.\nSoll die Datei ersetzt werden?";

// A metafile is written under a metafile's name: a name typed with another
// extension ("plot.txt"; a picture's, such as ".png", asks for a picture) gets
// ".emf" in its place, so that no program
// takes the file for what its name says; an existing file of the new name is replaced only when the
// person says so. False when the person said no.
bool GiveMetafileExtension(PlotWindow& window, FileDialogData& selector) {
    const QString extension = QString::fromUtf8(selector.GetExtension()).toLower();
    if (extension == QStringLiteral("emf") || extension == QStringLiteral("wmf")) return true;
    selector.SetExtension("emf");
    const std::string name = selector.GetName();
    if (!win::StatFile(name).exists) return true;
    const std::string question = name + kMetafileReplaceQuestion;
    return TitledMessageBox(&window, question.c_str(), kMetafileDialogTitle,
                            win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
}

// The picture format a name asks for instead of a metafile: its extension, when
// it is one that Qt writes pictures in ("png"); empty for any other.
QByteArray PictureFormatOf(const FileDialogData& selector) {
    const QByteArray extension = QByteArray(selector.GetExtension()).toLower();
    return QImageWriter::supportedImageFormats().contains(extension) ? extension : QByteArray();
}

// The page as a picture of the format: 300 dots per inch in high resolution,
// else the screen's; written whole beside the old file before it takes its
// place.
void SavePagePicture(PlotWindow& window, const std::string& name, const QByteArray& format,
                     bool highRes, FileDialogData& selector) {
    const double perMmX = highRes ? 300 / 25.4 : ScreenPixelsPerMm(false);
    const double perMmY = highRes ? 300 / 25.4 : ScreenPixelsPerMm(true);
    const int width = int(std::lround(window.paperWidth * perMmX));
    const int height = int(std::lround(window.paperHeight * perMmY));
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        selector.ShowError(kNoPictureText);
        return;
    }
    image.fill(Qt::white);
    // The picture says its resolution, so that other programs show it at the
    // paper's size.
    image.setDotsPerMeterX(int(std::lround(perMmX * 1000)));
    image.setDotsPerMeterY(int(std::lround(perMmY * 1000)));
    {
        win::BitmapDC dc(image);
        const win::RECT rect{0, 0, width, height};
        window.DrawPage(dc, false, rect, rect, nullptr);
    }
    window.SetOutputRect(window.GetClientRect());
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(win::PathToNative(name))));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format.constData()) ||
        !file.commit())
        selector.ShowError(kNoPictureText);
}

} // namespace

void SetPrinterLookup(PrinterLookup lookup) {
    g_printerLookup = std::move(lookup);
}

win::Printer* FindSharedPrinter(win::Window* window) {
    return g_printerLookup ? g_printerLookup(window) : nullptr;
}

void SetPrintDialogRunnerForTesting(PrintDialogRunner runner) {
    g_printDialogRunner = std::move(runner);
}

// Printout ---------------------------------------------------------------------------

Printout::Printout(const char* title) : title_(title ? title : "") {}

void Printout::SetPrintParams(win::DC* dc, win::SIZE pageSize) {
    dc_ = dc;
    pageSize_ = pageSize;
}

void Printout::GetDialogInfo(int32_t& minPage, int32_t& maxPage, int32_t& fromPage,
                             int32_t& toPage) {
    minPage = maxPage = fromPage = toPage = 0;
}

void Printout::BeginDocument(int32_t, int32_t, uint32_t) {}

bool PrintPrintout(win::Printer& printer, Printout& printout, win::Window* parent, bool prompt) {
    int32_t minPage = 0, maxPage = 0, fromPage = 0, toPage = 0;
    printout.GetDialogInfo(minPage, maxPage, fromPage, toPage);
    QPrinter& qt = printer.Qt();
    if (maxPage > 0)
        qt.setFromTo(std::max(1, fromPage), std::max(1, toPage));
    else
        qt.setFromTo(0, 0);
    if (prompt && !RunPrintDialog(qt, parent ? parent->Widget() : nullptr, minPage, maxPage))
        return false;
    if (maxPage > 0 && qt.fromPage() > 0) {
        fromPage = qt.fromPage();
        toPage = qt.toPage();
    }
    qt.setDocName(win::ToQString(printout.Title()));
    bool ok = false;
    {
        win::PrinterDC dc(printer);
        if (!dc.Painter().isActive()) return false;
        const win::SIZE size{dc.GetDeviceCaps(win::HORZRES), dc.GetDeviceCaps(win::VERTRES)};
        printout.SetPrintParams(&dc, size);
        printout.BeginPrinting();
        // Copies the printer cannot make itself are printed one after the other.
        const int copies = qt.supportsMultipleCopies() ? 1 : std::max(1, qt.copyCount());
        bool first = true;
        for (int copy = 0; copy < copies; ++copy) {
            printout.BeginDocument(fromPage, toPage, 0);
            for (int32_t page = std::max(1, fromPage);
                 printout.HasPage(page) && (toPage <= 0 || page <= toPage); ++page) {
                if (!first) dc.NewPage();
                first = false;
                win::RECT rect{0, 0, size.cx, size.cy};
                printout.PrintPage(page, rect, 0);
            }
            printout.EndDocument();
        }
        printout.EndPrinting();
        printout.SetPrintParams(nullptr, win::SIZE{0, 0});
        ok = dc.EndDoc();
    }
    return printer.Commit() && ok;
}

// Diagram windows ----------------------------------------------------------------------

DiagPrintout::DiagPrintout(const char* title, DiagPrnWin& window)
    : Printout(title), window_(window) {}

void DiagPrintout::BeginPrinting() {
    window_.printing = 1;
}

void DiagPrintout::PrintPage(int32_t, win::RECT&, uint32_t flags) {
    if (!dc_) return;
    PrintDiagramPage(window_, *dc_, win::RECT{0, 0, pageSize_.cx, pageSize_.cy}, flags);
}

void DiagPrintout::EndPrinting() {
    window_.printing = 0;
}

bool PrintDiagramWindow(DiagPrnWin& window) {
    win::Printer* printer = FindSharedPrinter(&window);
    if (!printer) {
        ErrorBox(&window, kNoPrinterText);
        return false;
    }
    printer->FitOrientation(window.Aspect());
    const char* caption = window.CaptionText();
    DiagPrintout printout(caption ? caption : "", window);
    printer->Print(&window,
                   [&](win::Printer& p) { return PrintPrintout(p, printout, &window, true); });
    return true;
}

void PrintDiagramPage(DiagPrnWin& window, win::DC& dc, const win::RECT& page, uint32_t) {
    window.AttachOutput(&dc);
    const int32_t saved = dc.SaveDC();
    if (window.SetOutputRect(page) && !window.DrawingStopped()) {
        Diagram& d = window.Dgm();
        const double ox = d.originX, oy = d.originY;
        const double w = d.relWidth, h = d.relHeight, depth = d.relDepth;
        win::LOGFONTA font;
        window.GetFont(font, 0);
        window.ScaleForOutput(d, 12, 12);
        const double paperW = window.PaperMetric(&dc, 1), paperH = window.PaperMetric(&dc, 9);
        if (paperW > 0 && paperH > 0) {
            d.SetOrigin(28 / paperW, 20 / paperH);
            if (d.diagramType == kDiagram2D)
                d.SetSize(1 - 43 / paperW, 1 - 40 / paperH, 0);
            else
                d.SetSize(0.63 - 28 / paperW, 0.68 - 20 / paperH, 0.27);
        }
        const DrawStatus& status = d.Draw(&window, 0, 0);
        if (status.Severity() != 0) ErrorBoxTitled(&window, status.Message(), kPrintErrorCaption);
        d.SetSize(w, h, depth);
        d.SetOrigin(ox, oy);
        window.SetFont(font, 0);
    }
    dc.RestoreDC(saved);
    window.DetachOutput();
}

int32_t AskPrintDataDiagram(win::Window* window) {
    ButtonDlgSpec spec{"Datendiagramm drucken",
                       "Diagrammansichten besitzen nur eingeschränkte Plot-Optionen.\n"
                       "Wenn eine zusätzliche Formatierung des Ausdrucks benötigt wird, kann ein "
                       "Plotfenster mit den angezeigten Daten geöffnet werden.",
                       {"&Direkt drucken", "&Plotfenster öffnen", "&Abbrechen"},
                       nullptr,
                       0,
                       0,
                       0,
                       kDataViewPrintHelp};
    ButtonDialog dialog(window, &spec);
    dialog.RunModal();
    return spec.result == 1 || spec.result == 2 ? spec.result : 0;
}

// Plots ----------------------------------------------------------------------------------

PlotPrintout::PlotPrintout(const char* title, PlotWindow& window)
    : Printout(title), window_(window) {}

void PlotPrintout::BeginPrinting() {
    part_ = win::RECT{0, 0, pageSize_.cx, pageSize_.cy};
    if (dc_) CheckPrintFormat(window_, part_, *dc_);
    window_.printing = 1;
}

void PlotPrintout::PrintPage(int32_t, win::RECT&, uint32_t) {
    if (!dc_) return;
    const win::RECT page{0, 0, pageSize_.cx, pageSize_.cy};
    const bool whole = part_.left == page.left && part_.top == page.top &&
                       part_.right == page.right && part_.bottom == page.bottom;
    window_.DrawPage(*dc_, false, page, page, whole ? nullptr : &part_);
}

void PlotPrintout::EndPrinting() {
    window_.printing = 0;
}

void CheckPrintFormat(PlotWindow& window, win::RECT& part, const win::DC& dc) {
    const double printerW = window.PaperMetric(&dc, 1), printerH = window.PaperMetric(&dc, 9);
    if (printerW <= 0 || printerH <= 0) return;
    if (std::fabs(window.paperWidth - printerW) <= 12 &&
        std::fabs(window.paperHeight - printerH) <= 12)
        return;
    const int answer = TitledMessageBox(&window, kPaperMismatchText, window.CaptionText(),
                                        win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    // Yes scales the plot to the whole page; Cancel lets the job go on as Yes.
    if (answer != win::IDNO) return;
    const double fx = window.paperWidth / printerW, fy = window.paperHeight / printerH;
    const int32_t width = part.right - part.left, height = part.bottom - part.top;
    part.left = fx >= 1 ? 0 : int32_t(width * (1 - fx) * 0.5);
    part.top = fy >= 1 ? 0 : int32_t(height * (1 - fy) * 0.5);
    part.right = part.left + int32_t(width * fx);
    part.bottom = part.top + int32_t(height * fy);
}

bool PrintPlot(PlotWindow& window) {
    win::Printer* printer = FindSharedPrinter(&window);
    if (!printer) {
        ErrorBox(&window, kNoPrinterText);
        return false;
    }
    if (window.paperHeight <= 0 || !printer->FitOrientation(window.paperWidth / window.paperHeight))
        return false;
    PlotPrintout printout(window.CaptionText(), window);
    return printer->Print(
        &window, [&](win::Printer& p) { return PrintPrintout(p, printout, &window, true); });
}

void PlotWindow::CmPrint() {
    PrintPlot(*this);
}

// Metafiles ------------------------------------------------------------------------------

MetafileExtent ComputeMetafileExtent(double paperWidth, double paperHeight, bool highRes,
                                     double pixelsPerMmX, double pixelsPerMmY) {
    MetafileExtent e;
    e.frameWidth = int32_t(std::floor(paperWidth * 100 + 0.5));
    e.frameHeight = int32_t(std::floor(paperHeight * 100 + 0.5));
    if (highRes) {
        // The logical coordinates of a metafile are 16-bit on older readers.
        int32_t u = 100;
        if (u * paperWidth > 32767) u = std::max(1, int32_t(32767 / paperWidth));
        if (u * paperHeight > 32767) u = std::max(1, int32_t(32767 / paperHeight));
        e.width = int32_t(std::floor(u * paperWidth + 0.5));
        e.height = int32_t(std::floor(u * paperHeight + 0.5));
    } else {
        e.width = int32_t(std::floor(pixelsPerMmX * paperWidth));
        e.height = int32_t(std::floor(pixelsPerMmY * paperHeight));
    }
    return e;
}

double ScreenPixelsPerMm(bool vertical) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = !screen    ? 96.0
                       : vertical ? screen->logicalDotsPerInchY()
                                  : screen->logicalDotsPerInchX();
    return dpi / 25.4;
}

namespace {

// A vector page: drawn like a metafile, measured by the SVG generator.
class SvgDC final : public win::PainterDC {
public:
    explicit SvgDC(QSvgGenerator* generator) : PainterDC(generator) {}

protected:
    int32_t Technology() const override { return win::DT_METAFILE; }
};

// The page drawn as an SVG document of width x height device units; the
// document declares the paper's size (its width in mm spans `width` units).
QByteArray PageAsSvg(PlotWindow& window, int32_t width, int32_t height, double paperWidthMm) {
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    // The generator turns the size into millimetres by its resolution, which
    // must be that of the drawing, not the generator's default of 72 dpi.
    generator.setResolution(std::max(1, int(std::lround(width * 25.4 / paperWidthMm))));
    generator.setViewBox(QRect(0, 0, width, height));
    generator.setTitle(QStringLiteral("Velquo"));
    {
        SvgDC dc(&generator);
        const win::RECT rect{0, 0, width, height};
        window.DrawPage(dc, false, rect, rect, nullptr);
    }
    window.SetOutputRect(window.GetClientRect());
    return svg;
}

} // namespace

void ExportPlotMetafile(PlotWindow& window, uint32_t flags) {
    const bool toFile = (flags & kMetafileToFile) != 0;
    FileDialogData& selector = window.metafileFile;
    std::string name;
    QByteArray picture;
    if (toFile) {
        selector.SetParent(&window);
        selector.SetDialogFlags(kOfnOverwritePrompt | kOfnHideReadOnly);
        // The high resolution is wanted for a picture to print or publish: its
        // dialog starts with the PNG picture chosen, so that a name typed
        // without an extension becomes one; the plain export proposes the
        // metafile.
        const bool highRes = (flags & kMetafileHighRes) != 0;
        selector.SetFilterIndex(highRes ? kMetafileFilterPng : 1);
        selector.SetDefaultExtension(highRes ? kMetafileFilterPngExtension : "emf");
        if (!selector.RunSaveDialog(kMetafileDialogTitle)) return;
        picture = PictureFormatOf(selector);
        if (picture.isEmpty() && !GiveMetafileExtension(window, selector)) return;
        name = selector.GetName();
        // The old file stays until the new one is complete; one that may not be
        // replaced ends the command before anything is drawn.
        if (AccessDenied(name)) {
            selector.ShowError(kCannotDeleteText);
            return;
        }
    }
    if (window.paperWidth <= 0 || window.paperHeight <= 0) return;
    if (!picture.isEmpty()) {
        SavePagePicture(window, name, picture, flags & kMetafileHighRes, selector);
        return;
    }
    const MetafileExtent e =
        ComputeMetafileExtent(window.paperWidth, window.paperHeight, flags & kMetafileHighRes,
                              ScreenPixelsPerMm(false), ScreenPixelsPerMm(true));
    win::EmfDC metafile(window.paperWidth, window.paperHeight, e.width, e.height, "Velquo");
    const win::RECT rect{0, 0, e.width, e.height};
    window.DrawPage(metafile, false, rect, rect, nullptr);
    window.SetOutputRect(window.GetClientRect());
    if (toFile) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(win::PathToNative(name)));
        if (!metafile.Save(path)) selector.ShowError(kNoMetafileText);
        return;
    }
    const std::vector<uint8_t>& bytes = metafile.Finish();
    // Programs on the desktop that take no metafile get the same page as SVG.
    const QByteArray svg = PageAsSvg(window, e.width, e.height, window.paperWidth);
    const char* message = ClipboardOpenError(win::Clipboard::Open(window.GetHandle()));
    if (!message) {
        if (!win::Clipboard::Empty() ||
            !win::Clipboard::SetData(win::CF_ENHMETAFILE, bytes.data(), bytes.size()))
            message = kClipCannotCopyText;
        if (!message && !svg.isEmpty())
            win::SystemClipboard::SetMimeData(QStringLiteral("image/svg+xml"), svg);
        win::Clipboard::Close();
    }
    if (message) ErrorBoxHelp(&window, message, 0);
}

void PlotWindow::CmMetafile(win::UINT id) {
    static constexpr uint32_t kFlags[4] = {kMetafileToFile, kMetafileToFile | kMetafileHighRes, 0,
                                           kMetafileHighRes};
    if (id >= CM_METAFILE_FILE && id <= CM_METAFILE_CLIP_HIGH)
        ExportPlotMetafile(*this, kFlags[id - CM_METAFILE_FILE]);
}
