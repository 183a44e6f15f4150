// Printing through QPrinter: win::Printer holds a printer (a real one or a PDF
// file) with its page, and PrinterDC draws one document on it, page by page, in
// the printer's device pixels.
#pragma once

#include "platform/qt/dc.h"

#include <QString>

#include <functional>
#include <memory>

class QPrinter;

namespace win {

class Window;

class Printer {
public:
    Printer();
    virtual ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // PDF output into a file: a page of widthMm x heightMm (landscape when wider
    // than high) without margins, at `dpi` device pixels per inch. The file is
    // written beside its final name and replaces it only when the document ends.
    void SetPdfOutputForTesting(const QString& fileName, double widthMm, double heightMm,
                                int32_t dpi);
    QPrinter& Qt() { return *printer_; }
    // After the document ended: the PDF moved into place; true for a printer.
    bool Commit();
    // Landscape for a ratio above 1, portrait otherwise; always true.
    virtual bool FitOrientation(double ratio);
    // Runs a print job for the window; a failure inside it (an exception too)
    // gives false.
    virtual bool Print(Window* window, const std::function<bool(Printer&)>& job);

private:
    std::unique_ptr<QPrinter> printer_;
    QString target_;
    QString pending_;
};

// A printer document: painting starts with the first page.
class PrinterDC : public PainterDC {
public:
    explicit PrinterDC(Printer& printer);
    ~PrinterDC() override;
    // Ends the page and starts the next one.
    bool NewPage();
    // Ends the document (also done by the destructor).
    bool EndDoc();
    int32_t GetDeviceCaps(int32_t index) const override;

protected:
    int32_t Technology() const override { return DT_RASPRINTER; }

private:
    Printer& printer_;
};

} // namespace win
