// The editor in the program: its text record in projects, printing and preview,
// the client's command that opens it and its installation.
#include "docwin/editor_frame.h"

#include "core/containers/block_chain.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "docwin/docwin_resources.h"
#include "docwin/project_description.h"
#include "docwin/text_record.h"
#include "core/strings/new_str.h"
#include "platform/qt/app.h"
#include "platform/qt/printer.h"
#include "platform/qt/qtext.h"
#include "plotwin/plot_print.h"
#include "plotwin/print_preview.h"
#include "shell/client/client_commands.h"
#include "shell/client/projects.h"
#include "shell/client/velquo.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "shell/frame/app_printer.h"
#include "uikit/dialogs/message_boxes.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Stores editors in projects and brings them back, prints and previews their text, and hooks the
// editor into the client. A project holds two entries for each editor, first the text record and
// then the file-name entry, and reading must follow the same order. Printing and preview share
// EditPrintout, which paginates a private copy of the text when it is constructed.
// RegisterEditorWindows installs the two callbacks through which the client opens a new editor or
// restores one; both build the frame first and create its window before they use its control.
constexpr const char* kNoNameEntryText = "Dateinamenseintrag nicht gefunden!";
// The resolution the printout lays its pages out in.
constexpr double kLayoutDpi = 96.0;

} // namespace

// --- Text record ------------------------------------------------------------------------

std::vector<uint8_t> EditFrame::TextRecordBytes() const {
    if (!edit_) return {};
    // The text is stored as RTF even in plain mode; the header's richText remembers which mode to
    // return to.
    const std::string rtf = edit_->StreamOut(kStreamRtf);
    std::vector<uint8_t> bytes;
    // An empty text gets no header, so its mode, selection and margins are not stored.
    // LoadTextRecord then chooses rich mode and leaves the margins alone.
    if (!edit_->document()->isEmpty()) {
        TextRecordHeader header;
        header.richText = edit_->RichText() ? 1 : 0;
        header.selStart = edit_->SelStart();
        header.selEnd = edit_->SelEnd();
        MarginRecord margins;
        const int32_t* page = edit_->PageSetup();
        margins = {page[0], page[1], page[2], page[3], page[4]};
        // The record keeps the margins in another order than the control's left, top, right,
        // bottom. LoadTextRecord turns them back with MarginsFromTopFirst, so the two conversions
        // must stay each other's inverse.
        const MarginRecord stored = MarginsToTopFirst(margins);
        const int32_t order[5] = {stored.left, stored.top, stored.right, stored.bottom,
                                  stored.units};
        std::memcpy(header.pageSetup, order, sizeof order);
        bytes.resize(sizeof header);
        std::memcpy(bytes.data(), &header, sizeof header);
    }
    bytes.insert(bytes.end(), rtf.begin(), rtf.end());
    return bytes;
}

bool EditFrame::LoadTextRecord(const uint8_t* data, size_t size) {
    if (!edit_) return false;
    TextRecordHeader header;
    bool withHeader = false;
    if (size >= 4) {
        uint16_t tag = 0, length = 0;
        // Copied byte by byte because the data need not be aligned for a 16-bit read.
        std::memcpy(&tag, data, 2);
        std::memcpy(&length, data + 2, 2);
        // Without the tag and a plausible length the whole block is taken as RTF. The upper limit
        // keeps the steps below from running past the data.
        withHeader = tag == TextRecordHeader::kTag && length >= 12 && length <= size;
        if (withHeader) {
            // The header's own length counts, not the size of the struct: a shorter header fills
            // only its first fields, and a longer one is cut here but skipped whole below. With
            // 100 bytes and a length of 40, 60 bytes of RTF remain.
            std::memcpy(&header, data, std::min<size_t>(length, sizeof header));
            data += length;
            size -= length;
            // A header of 35 bytes or fewer leaves the control's margins as they are.
            if (length > 35) {
                MarginRecord stored{header.pageSetup[0], header.pageSetup[1], header.pageSetup[2],
                                    header.pageSetup[3], header.pageSetup[4]};
                const MarginRecord m = MarginsFromTopFirst(stored);
                int32_t* page = edit_->PageSetup();
                page[0] = m.left;
                page[1] = m.top;
                page[2] = m.right;
                page[3] = m.bottom;
                page[4] = m.units;
            }
        }
    }
    edit_->SetRichMode(withHeader ? header.richText != 0 : true);
    const std::string rtf(reinterpret_cast<const char*>(data), size);
    // An empty stream is an empty text.
    if (!rtf.empty() && !edit_->StreamIn(rtf, kStreamRtf)) return false;
    if (rtf.empty()) edit_->clear();
    edit_->SetModified(false);
    // Comes last because the positions refer to the loaded text and StreamIn has just put the
    // caret at the start.
    if (withHeader) edit_->SetSelection(header.selStart, header.selEnd);
    return true;
}

void EditFrame::ProjectInfo(ProjectWindowRecord& record) {
    record.recordType = 1;
    record.second = 1;
}

const char* EditFrame::WriteProjectRecord(xdfile& file) {
    if (!edit_) return nullptr;
    const std::vector<uint8_t> blob = TextRecordBytes();
    if (const char* error = file.WriteBlob(kXdfRtfDocument, blob.data(), blob.size(), 0))
        return error;
    // The entry is the plain file name, or ":title:name" when there is a title. Colons inside the
    // title are doubled so that the closing one can be told apart: title "Run 1: test" with
    // "a.rtf" gives ":Run 1:: test:a.rtf".
    std::string entry = edit_->DialogFileName();
    if (!edit_->Title().empty()) {
        std::string title;
        for (char c : edit_->Title()) {
            title.push_back(c);
            if (c == ':') title.push_back(':');
        }
        entry = ":" + title + ":" + entry;
    }
    // True for an editor linked to a file and for one that was itself restored with this flag, so
    // the mark survives repeated saving of the project.
    const bool flag = edit_->TakenOver() || !edit_->FileName().empty();
    return file.WriteFileName(entry.c_str(), flag);
}

const char* EditFrame::ReadFromProject(xdfile& file) {
    if (!edit_) return nullptr;
    BlockChain blob;
    if (const char* error = file.ReadBlob(-1, kXdfRtfDocument, blob, nullptr)) return error;
    // The chain may hold the record in several blocks, while LoadTextRecord needs it in one piece.
    std::vector<uint8_t> bytes(blob.TotalSize());
    BlockChainReader(&blob).Read(bytes.data(), bytes.size());
    if (!LoadTextRecord(bytes.data(), bytes.size())) return kReadFailedText;
    file.NextEntry();
    NewStr name;
    bool flag = false;
    if (file.ReadFileName(-1, name, &flag)) return kNoNameEntryText;
    const std::string text = name.Text() ? name.Text() : "";
    edit_->SetTakenOver(flag);
    // A restored text comes from the project and not from its file, so it is unlinked and the next
    // Save asks for a name.
    edit_->SetFileName("");
    size_t rest = 0;
    std::string title;
    // Undoes the form written by WriteProjectRecord. In ":Run 1:: test:a.rtf" the pair at 6 and 7
    // becomes one colon, the single colon at 13 ends the title, and the name starts at 14.
    if (!text.empty() && text[0] == ':') {
        size_t i = 1;
        for (; i < text.size(); ++i) {
            if (text[i] != ':') {
                title.push_back(text[i]);
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == ':') {
                title.push_back(':');
                ++i;
                continue;
            }
            break;
        }
        // When the closing colon is missing, i has reached the end and i + 1 lies beyond it. The
        // limit makes the name empty instead of letting substr throw.
        rest = std::min(i + 1, text.size());
    }
    edit_->SetTitle(title);
    edit_->SetDialogFileName(text.substr(rest));
    edit_->SetDocTitle();
    return nullptr;
}

// --- Printing ---------------------------------------------------------------------------

// The text laid out in pages of the paper less the margins; drawn onto any
// device at that device's resolution.
class EditPrintout : public Printout {
public:
    EditPrintout(const FileEdit& edit, win::Printer& printer, const char* title)
        : Printout(title), printer_(printer), layoutDevice_(1, 1, QImage::Format_RGB32) {
        const int32_t* page = edit.PageSetup();
        // Units per millimetre: 2500 hundredths of a millimetre make 25 mm, 1000 thousandths of an
        // inch make 25.4 mm. Negative margins count as 0.
        const double perMm = (page[4] & kMarginsMetric) ? 100.0 : 1000.0 / 25.4;
        for (int i = 0; i < 4; ++i)
            marginsMm_[i] = std::max(0, page[i]) / perMm;
        // QImage takes its resolution in dots per metre; 96 dpi rounds to 3780. The image has a
        // single pixel and serves only to give the layout this resolution.
        const int dpm = int(kLayoutDpi / 0.0254 + 0.5);
        layoutDevice_.setDotsPerMeterX(dpm);
        layoutDevice_.setDotsPerMeterY(dpm);
        // A clone, so that the page size and the paint device set here never reach the document on
        // screen, and later typing does not change the printout.
        document_.reset(edit.document()->clone());
        // Must precede Paginate, since the device's resolution decides how large the fonts are and
        // so where the pages break.
        document_->documentLayout()->setPaintDevice(&layoutDevice_);
        Paginate();
    }

    int32_t Pages() const { return pages_; }

    void GetDialogInfo(int32_t& minPage, int32_t& maxPage, int32_t& fromPage,
                       int32_t& toPage) override {
        minPage = fromPage = 1;
        maxPage = toPage = pages_;
    }
    // Pages count from 1, as in GetDialogInfo.
    bool HasPage(int32_t page) override { return page >= 1 && page <= pages_; }

    void PrintPage(int32_t page, win::RECT&, uint32_t) override {
        auto* dc = dynamic_cast<win::PainterDC*>(Context());
        if (!dc || !HasPage(page)) return;
        QPainter& painter = dc->Painter();
        QPaintDevice* device = painter.device();
        if (!device) return;
        const double dpiX = device->logicalDpiX(), dpiY = device->logicalDpiY();
        // In device dots: a margin of 25 mm at 600 dpi is about 591 dots.
        QPointF origin(marginsMm_[0] / 25.4 * dpiX, marginsMm_[1] / 25.4 * dpiY);
        // A printer's painter starts at the printable area, not at the paper's edge.
        if (auto* printer = dynamic_cast<QPrinter*>(device); printer && !printer->fullPage())
            origin -= printer->pageRect(QPrinter::DevicePixel).topLeft() -
                      printer->paperRect(QPrinter::DevicePixel).topLeft();
        // The shift, scale and clipping must not carry over to what is drawn next with the same
        // painter.
        painter.save();
        painter.translate(origin);
        // Comes after the shift because the origin is in device dots. From here on the units are
        // those of the layout; at 600 dpi the factor is 6.25.
        painter.scale(dpiX / kLayoutDpi, dpiY / kLayoutDpi);
        // The document is one tall strip with the pages below each other. Page 3 starts at twice
        // the body height, is moved up to the origin, and the clipping keeps the neighbouring
        // pages out.
        const QRectF area(0, (page - 1) * bodyHeight_, bodyWidth_, bodyHeight_);
        painter.translate(0, -area.top());
        painter.setClipRect(area);
        document_->drawContents(&painter, area);
        painter.restore();
    }

private:
    void Paginate() {
        // The paper is read once, at construction, so another paper size or other margins need a
        // new printout.
        const QRectF paper = printer_.Qt().pageLayout().fullRect(QPageLayout::Millimeter);
        // At least 10 mm remain in each direction, however large the margins. A4 with margins of
        // 25 mm left and 20 mm elsewhere leaves 165 by 257 mm, about 624 by 971 layout units.
        const double widthMm = std::max(10.0, paper.width() - marginsMm_[0] - marginsMm_[2]);
        const double heightMm = std::max(10.0, paper.height() - marginsMm_[1] - marginsMm_[3]);
        bodyWidth_ = widthMm / 25.4 * kLayoutDpi;
        bodyHeight_ = heightMm / 25.4 * kLayoutDpi;
        document_->setPageSize(QSizeF(bodyWidth_, bodyHeight_));
        // An empty text still gives one page.
        pages_ = std::max(1, document_->pageCount());
    }

    win::Printer& printer_;
    // Declared before document_ so that it is destroyed after it; the document's layout keeps a
    // pointer to this image.
    QImage layoutDevice_;
    std::unique_ptr<QTextDocument> document_;
    double marginsMm_[4] = {};
    double bodyWidth_ = 1, bodyHeight_ = 1;
    int32_t pages_ = 1;
};

namespace {

// A preview that owns its printout and goes with it.
class EditPreviewFrame : public PreviewFrame {
public:
    // The base class is initialised first, while the pointer still holds the printout. The move
    // afterwards passes on only the ownership, so the object the base refers to stays where it is.
    EditPreviewFrame(win::Window* parent, win::Printer& printer,
                     std::unique_ptr<EditPrintout> printout, win::Window* dataWindow,
                     const char* title)
        : PreviewFrame(parent, printer, *printout, dataWindow, title, true),
          printout_(std::move(printout)) {}

private:
    std::unique_ptr<EditPrintout> printout_;
};

} // namespace

AppPrinter* EditFrame::Printer() {
    AppPrinter* printer = GetAppPrinter(this);
    if (!printer) ErrorBox(this, kNoPrinterText);
    return printer;
}

void EditFrame::CmPrint() {
    if (!edit_) return;
    AppPrinter* printer = Printer();
    if (!printer) return;
    EditPrintout printout(*edit_, *printer, edit_->FileName().c_str());
    win::Window* owner = win::App::Instance().GetMainWindow();
    // The callback refers to local variables, the printout among them, so it may run only while
    // this method is active.
    printer->Print(owner ? owner : this, [&](win::Printer& p) {
        return PrintPrintout(p, printout, owner ? owner : this, true);
    });
}

PreviewFrame* EditFrame::CmPreview() {
    if (!edit_) return nullptr;
    AppPrinter* printer = Printer();
    if (!printer) return nullptr;
    auto printout = std::make_unique<EditPrintout>(*edit_, *printer, edit_->FileName().c_str());
    auto* preview = new EditPreviewFrame(Client(), *printer, std::move(printout), this,
                                         edit_->FileName().c_str());
    if (!preview->Create()) {
        // Nothing else holds the preview when creation fails, and deleting it also frees the
        // printout.
        delete preview;
        return nullptr;
    }
    preview->ShowWindow(win::SW_SHOWMAXIMIZED);
    return preview;
}

void EditFrame::CmPageSetup() {
    if (!edit_) return;
    AppPrinter* printer = Printer();
    if (!printer) return;
    int32_t* page = edit_->PageSetup();
    // The dialog works on a copy, so leaving it without a result keeps the old margins. A preview
    // already open keeps the margins it was built with.
    MarginRecord margins{page[0], page[1], page[2], page[3], page[4]};
    if (!printer->PageSetup(this, margins)) return;
    page[0] = margins.left;
    page[1] = margins.top;
    page[2] = margins.right;
    page[3] = margins.bottom;
    page[4] = margins.units;
}

// --- The client's side ------------------------------------------------------------------

EditFrame* NewEditor(Velquo* client, int32_t id) {
    // The pointer overload lets the frame take its number from the client's counter, while a
    // restored editor is given its number directly.
    if (id == 0) return new EditFrame(client, nullptr, client->Windows().Counter(kCntEditor));
    return new EditFrame(client, nullptr, id);
}

EditFrame* OpenNewEditor(Velquo* client) {
    EditFrame* frame = NewEditor(client, 0);
    if (!frame->CreateWithSize(500, 300, client->Layers().CurrentLayer() - 1)) {
        delete frame;
        return nullptr;
    }
    client->Windows().ActivateWindow(frame);
    // Done after activation, so that typing goes to the text at once.
    if (frame->Edit()) frame->Edit()->setFocus();
    return frame;
}

namespace {

void EditorCommand(Velquo& client, int) {
    OpenNewEditor(&client);
}

const char* EditorFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                              int32_t id) {
    EditFrame* frame = NewEditor(&client, id);
    // The window must exist before the record is read, because ReadFromProject fills its control.
    if (!frame->CreateRestored(PlacementFromRecord(record, 500, 300), record.layerWord)) {
        delete frame;
        return "Fehler beim Erzeugen des Editorfensters";
    }
    // When reading fails, the window is not removed here; only the error text goes back to the
    // caller.
    return frame->ReadFromProject(file);
}

} // namespace

void RegisterEditorWindows() {
    RegisterDocwinResources();
    SetClientCommand(CM_EDITOR, CM_EDITOR, &EditorCommand);
    // The kind is stored in project records, so its value must stay the same for existing projects
    // to find this maker.
    SetProjectWindowMaker(kEditorProjectKind, &EditorFromProject);
    RegisterProjectDescription();
}
