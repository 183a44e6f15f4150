// Printing of diagram windows and plots on the shared printer, and the export of a
// plot as an Enhanced Metafile into a file or onto the clipboard. A printout
// answers the print job's questions (page range, pages, drawing of a page) the
// same way for the printer and for the page-by-page preview.
#pragma once

#include "platform/qt/win_types.h"

#include <cstdint>
#include <functional>
#include <string>

class DiagPrnWin;
class PlotWindow;
class QPrinter;
class QWidget;
namespace win {
class DC;
class Printer;
class Window;
} // namespace win

inline constexpr const char* kNoPrinterText = "Kann Drucker nicht ansprechen!";
inline constexpr const char* kNoMetafileText = "Kann Metafile nicht erstellen";
inline constexpr const char* kCannotDeleteText = "Kann Datei nicht löschen!";
inline constexpr const char* kPrintErrorCaption = "Fehler bei der Druckausgabe!";
inline constexpr const char* kMetafileDialogTitle = "Grafik speichern in Windows Metafile";
inline constexpr const char* kNoPictureText = "Kann Bild nicht erstellen";
inline constexpr const char* kMetafileFilter =
    "Windows Metafile(*.wmf, *.emf)|*.wmf;*.emf|PNG-Bild (*.png)|*.png|Alle Dateien   (*.*)|*.*|";
// The place of the PNG picture in that filter (counted from 1), and its extension.
inline constexpr int32_t kMetafileFilterPng = 2;
inline constexpr const char* kMetafileFilterPngExtension = "png";
inline constexpr const char* kPaperMismatchText =
    "Das gewählte Plotformat stimmt nicht mit dem am Drucker eingestellten Papierformat "
    "überein!\nSoll der Plot auf die Größe und das Seitenverhältnis des Druckerformats "
    "skaliert werden?";

// The plot window's export and print commands.
inline constexpr uint32_t CM_METAFILE_FILE = 6824;
inline constexpr uint32_t CM_METAFILE_FILE_HIGH = 6825;
inline constexpr uint32_t CM_METAFILE_CLIP = 6826;
inline constexpr uint32_t CM_METAFILE_CLIP_HIGH = 6827;
inline constexpr uint32_t CM_PLOT_PRINT = 6846;
// Flags of ExportPlotMetafile.
inline constexpr uint32_t kMetafileToFile = 1;
inline constexpr uint32_t kMetafileHighRes = 2;

// Where the windows find the shared printer: the application installs the lookup
// at start-up (an empty one leaves them without a printer).
using PrinterLookup = std::function<win::Printer*(win::Window*)>;
void SetPrinterLookup(PrinterLookup lookup);
win::Printer* FindSharedPrinter(win::Window* window);

// The print dialog as tests answer it: true for OK. An empty runner restores Qt's.
using PrintDialogRunner = std::function<bool(QPrinter& printer, QWidget* parent)>;
void SetPrintDialogRunnerForTesting(PrintDialogRunner runner);

// What a print job prints: the printer context and page size are set before the
// job asks anything.
class Printout {
public:
    explicit Printout(const char* title);
    virtual ~Printout() = default;
    Printout(const Printout&) = delete;
    Printout& operator=(const Printout&) = delete;

    virtual void SetPrintParams(win::DC* dc, win::SIZE pageSize);
    // All four 0: the print dialog offers no page choice.
    virtual void GetDialogInfo(int32_t& minPage, int32_t& maxPage, int32_t& fromPage,
                               int32_t& toPage);
    virtual void BeginPrinting() {}
    virtual void BeginDocument(int32_t fromPage, int32_t toPage, uint32_t flags);
    virtual bool HasPage(int32_t page) { return page == 1; }
    virtual void PrintPage(int32_t page, win::RECT& rect, uint32_t flags) = 0;
    virtual void EndDocument() {}
    virtual void EndPrinting() {}

    const std::string& Title() const { return title_; }
    win::DC* Context() const { return dc_; }
    win::SIZE PageSize() const { return pageSize_; }
    // Whether the printer may band the page (the preview's print switches it off).
    bool banding = true;

protected:
    std::string title_;
    win::DC* dc_ = nullptr;
    win::SIZE pageSize_{0, 0};
};

// Runs a print job: with `prompt` the print dialog over the parent first (false
// when it is cancelled), then the pages the printout has. True when printed.
bool PrintPrintout(win::Printer& printer, Printout& printout, win::Window* parent, bool prompt);

// The printout of one diagram window: one page.
class DiagPrintout : public Printout {
public:
    DiagPrintout(const char* title, DiagPrnWin& window);
    void BeginPrinting() override;
    void PrintPage(int32_t page, win::RECT& rect, uint32_t flags) override;
    void EndPrinting() override;

private:
    DiagPrnWin& window_;
};

// Prints the window's diagram on the shared printer; false without a printer.
bool PrintDiagramWindow(DiagPrnWin& window);
// Draws the diagram on a page of the context: 28 mm from the left and 20 mm from
// the bottom edge of the sheet, with the base font at 12 pt.
void PrintDiagramPage(DiagPrnWin& window, win::DC& dc, const win::RECT& page, uint32_t flags);
// Asks whether to print a data diagram directly (1) or to open a plot window (2);
// any other answer (0) cancels.
int32_t AskPrintDataDiagram(win::Window* window);

// The printout of a plot: one page, the plot scaled to the printer's paper or
// kept at its size as the user chooses.
class PlotPrintout : public Printout {
public:
    PlotPrintout(const char* title, PlotWindow& window);
    void BeginPrinting() override;
    void PrintPage(int32_t page, win::RECT& rect, uint32_t flags) override;
    void EndPrinting() override;
    const win::RECT& Part() const { return part_; }

private:
    PlotWindow& window_;
    win::RECT part_{0, 0, 0, 0};
};

// Compares the plot's paper with the printer's; when they differ by more than
// 12 mm, asks whether to scale the plot to the printer's paper (the part stays
// the whole page) or to keep its size (the part shrinks to it, centred).
void CheckPrintFormat(PlotWindow& window, win::RECT& part, const win::DC& dc);
// The print command of a plot window; false when nothing was printed.
bool PrintPlot(PlotWindow& window);

// The size of an exported metafile: the frame in hundredths of a millimetre and
// the drawing in logical units (high resolution: up to 100 per millimetre, no side
// above 32767; else the screen's pixels).
struct MetafileExtent {
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t width = 0;
    int32_t height = 0;
};
MetafileExtent ComputeMetafileExtent(double paperWidth, double paperHeight, bool highRes,
                                     double pixelsPerMmX, double pixelsPerMmY);
// The screen's pixels per millimetre as the metafile takes them.
double ScreenPixelsPerMm(bool vertical);
// Exports the plot as a metafile (flags kMetafileToFile, kMetafileHighRes); errors
// are shown.
void ExportPlotMetafile(PlotWindow& window, uint32_t flags);
