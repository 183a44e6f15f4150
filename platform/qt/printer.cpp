// Printer and printer document over QPrinter.
#include "platform/qt/printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <cmath>
#include <cstdio>

namespace win {

// Wraps a QPrinter and draws documents on it. For PDF output the pages go to a temporary file
// beside the target, which Commit renames into place. A PrinterDC paints on the printer it was
// given and keeps a reference to it, so the printer must outlive it, and its document must have
// ended before Commit is called.
Printer::Printer() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

// A name still in pending_ means no Commit succeeded, so the partial PDF is deleted.
Printer::~Printer() {
    if (!pending_.isEmpty()) QFile::remove(pending_);
}

void Printer::SetPdfOutputForTesting(const QString& fileName, double widthMm, double heightMm,
                                     int32_t dpi) {
    target_ = fileName;
    const QFileInfo info(fileName);
    // For "out.pdf" this gives ".out.pdf.part" in the same directory, which keeps the later rename
    // within one file system.
    pending_ = info.dir().filePath("." + info.fileName() + ".part");
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(pending_);
    printer_->setResolution(dpi);
    const bool landscape = widthMm > heightMm;
    // The page size is given upright and the orientation turns it: 297 x 210 mm becomes 210 x 297
    // with Landscape.
    const QSizeF portrait = landscape ? QSizeF(heightMm, widthMm) : QSizeF(widthMm, heightMm);
    const QPageLayout layout(QPageSize(portrait, QPageSize::Millimeter),
                             landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer_->setPageLayout(layout);
    printer_->setFullPage(true);
}

bool Printer::Commit() {
    if (pending_.isEmpty()) return true;
    if (!QFile::exists(pending_)) return false;
    // rename(2) replaces the old file in one step.
    const bool ok = std::rename(QFile::encodeName(pending_).constData(),
                                QFile::encodeName(target_).constData()) == 0;
    // After a failed rename the name stays, so Commit can be tried again and the destructor still
    // cleans up.
    if (ok) pending_.clear();
    return ok;
}

bool Printer::FitOrientation(double ratio) {
    printer_->setPageOrientation(ratio > 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    return true;
}

bool Printer::Print(Window*, const std::function<bool(Printer&)>& job) {
    try {
        // An empty job gives false without being called.
        return job && job(*this);
    } catch (...) {
        return false;
    }
}

PrinterDC::PrinterDC(Printer& printer) : PainterDC(&printer.Qt()), printer_(printer) {}

PrinterDC::~PrinterDC() {
    EndDoc();
}

bool PrinterDC::NewPage() {
    return printer_.Qt().newPage();
}

bool PrinterDC::EndDoc() {
    // Makes a second call harmless, such as the destructor's after an explicit EndDoc.
    if (!Painter().isActive()) return true;
    return Painter().end();
}

int32_t PrinterDC::GetDeviceCaps(int32_t index) const {
    QPrinter& p = printer_.Qt();
    const QRectF paper = p.paperRect(QPrinter::DevicePixel);
    const QRectF page = p.pageRect(QPrinter::DevicePixel);
    const QRectF pageMm = p.pageRect(QPrinter::Millimeter);
    switch (index) {
    case TECHNOLOGY:
        return DT_RASPRINTER;
    case HORZRES:
        return int32_t(std::lround(page.width()));
    case VERTRES:
        return int32_t(std::lround(page.height()));
    case HORZSIZE:
        return int32_t(std::lround(pageMm.width()));
    case VERTSIZE:
        return int32_t(std::lround(pageMm.height()));
    case PHYSICALWIDTH:
        return int32_t(std::lround(paper.width()));
    case PHYSICALHEIGHT:
        return int32_t(std::lround(paper.height()));
    case PHYSICALOFFSETX:
        // The offset of the printable area from the paper's edge, 0 for the full-page PDF set up
        // above.
        return int32_t(std::lround(page.left() - paper.left()));
    case PHYSICALOFFSETY:
        return int32_t(std::lround(page.top() - paper.top()));
    case LOGPIXELSX:
    case LOGPIXELSY:
        return p.resolution();
    default:
        return 0;
    }
}

} // namespace win
