// The print preview frame and its page windows.
#include "plotwin/print_preview.h"

#include "platform/qt/accel.h"
#include "platform/qt/dc.h"
#include "platform/qt/printer.h"
#include "platform/qt/qtext.h"
#include "plotwin/plot_print.h"
#include "plotwin/plotwin_resources.h"
#include "uikit/dialogs/message_boxes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

namespace {

// Shows a run of consecutive printout pages on screen and lets buttons and keys page through,
// regroup, print or close it. A button sends WM_COMMAND to the frame, whose response table leads
// to a Cm handler; paging and count changes end in MovePages, which hands page numbers to the page
// windows. SetupWindow must read the printer's page and paper sizes before it makes a page window,
// because each window copies the paper size when constructed. The frame and its page windows share
// one Printout, so painting and printing set its parameters back when they are done.
constexpr int32_t kFarAway = 1073741823;

} // namespace

// Page windows ---------------------------------------------------------------------------

PreviewPage::PreviewPage(win::Window* parent, Printout& printout, double paperWidthMm,
                         double paperHeightMm, int32_t page)
    : win::Window(parent), printout_(printout), paperWidth_(paperWidthMm),
      paperHeight_(paperHeightMm), page_(page) {}

void PreviewPage::SetPage(int32_t page) {
    if (page == page_) return;
    page_ = page;
    Invalidate(true);
}

// Handles just the paint event of its own widget; other events go to the base class. The page is
// drawn into an image of the widget's size first and then copied to the window in one step.
bool PreviewPage::NativeEvent(QWidget* target, QEvent* event) {
    if (event->type() != QEvent::Paint || !target || target != Widget())
        return win::Window::NativeEvent(target, event);
    const int w = std::max(1, target->width()), h = std::max(1, target->height());
    QImage sheet(w, h, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    // Page 0 and pages the printout does not have stay a white sheet with a border. The tests on
    // the paper size also guard the two divisions below.
    if (page_ > 0 && printout_.HasPage(page_) && paperWidth_ > 0 && paperHeight_ > 0) {
        // The sheet measures as the paper does, so that margins in millimetres
        // come out as on the printer.
        sheet.setDotsPerMeterX(int(w * 1000.0 / paperWidth_ + 0.5));
        // A sheet 420 pixels high for 210 mm of paper gives 420 * 1000 / 210 = 2000 dots per
        // metre; the 0.5 rounds to the nearest whole number.
        sheet.setDotsPerMeterY(int(h * 1000.0 / paperHeight_ + 0.5));
        // The shared printout is pointed at the image below, so its context and page size are kept
        // here and set again after drawing. Without that, later users would work with this sheet's
        // pixel size.
        win::DC* const context = printout_.Context();
        const win::SIZE extent = printout_.PageSize();
        {
            win::BitmapDC dc(sheet);
            printout_.SetPrintParams(&dc, win::SIZE{w, h});
            win::RECT rect{0, 0, w, h};
            printout_.PrintPage(page_, rect, 0);
        }
        printout_.SetPrintParams(context, extent);
    }
    QPainter painter(target);
    painter.drawImage(0, 0, sheet);
    painter.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom edges at x + width and y + height, so the size is
    // one less to keep them inside the widget.
    painter.drawRect(0, 0, w - 1, h - 1);
    return true;
}

// The frame ------------------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(PreviewFrame, win::Window,
                         win::OnCommand<&PreviewFrame::CmFirst>(CM_PREVIEW_FIRST),
                         win::OnCommand<&PreviewFrame::CmPrev>(CM_PREVIEW_PREV),
                         win::OnCommand<&PreviewFrame::CmNext>(CM_PREVIEW_NEXT),
                         win::OnCommand<&PreviewFrame::CmLast>(CM_PREVIEW_LAST),
                         win::OnCommandRange<&PreviewFrame::CmCount>(CM_PREVIEW_TEN,
                                                                     CM_PREVIEW_ONE + 8),
                         win::OnCommand<&PreviewFrame::CmPrint>(CM_PREVIEW_PRINT),
                         win::OnCommand<&PreviewFrame::CmClose>(CM_PREVIEW_CLOSE));

PreviewFrame::PreviewFrame(win::Window* parent, win::Printer& printer, Printout& printout,
                           win::Window* dataWindow, const char* title, bool printButton)
    : win::Window(parent), dataWindow_(dataWindow), printer_(printer), printout_(printout),
      printButton_(printButton) {
    RegisterPlotwinResources();
    Attr().text = title ? title : "";
    // Over a created parent the frame starts one pixel above the client area and is one pixel
    // higher, so its bottom edge still meets the parent's. Otherwise it becomes a sizeable window
    // of 800 by 600.
    if (parent && parent->IsCreated()) {
        const win::RECT r = parent->GetClientRect();
        Attr().x = 0;
        Attr().y = -1;
        Attr().w = r.Width();
        Attr().h = r.Height() + 1;
    } else {
        Attr().style = win::WS_VISIBLE | win::WS_THICKFRAME;
        Attr().w = 800;
        Attr().h = 600;
    }
    // The page windows become children of this area, not of the frame. It gets its place below the
    // bar from the resize handling in NativeEvent.
    client_ = new win::Window(this);
}

PreviewFrame::~PreviewFrame() = default;

QWidget* PreviewFrame::MakeWidget(QWidget* parentWidget) {
    QWidget* frame = win::Window::MakeWidget(parentWidget);
    frame->setFocusPolicy(Qt::StrongFocus);
    auto* bar = new QWidget(frame);
    // NativeEvent finds the bar by this object name, so both places must use the same one.
    bar->setObjectName(QStringLiteral("PreviewControlBar"));
    BuildControlBar(bar);
    return frame;
}

void PreviewFrame::BuildControlBar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    // Makes a button and files it in buttons_ under its command id, which UpdateControls and
    // SetPageCount rely on. The flag only makes the button checkable; SetPageCount is what keeps
    // at most one of them pressed.
    auto button = [&](uint32_t id, const char* text, bool exclusive) {
        auto* b = new QToolButton(bar);
        b->setText(win::ToQString(text));
        b->setFocusPolicy(Qt::NoFocus);
        b->setCheckable(exclusive);
        // The click takes the same command path as any other WM_COMMAND, so the handlers need no
        // separate code for buttons. With the bar as context object, the connection ends when the
        // bar is destroyed.
        QObject::connect(b, &QToolButton::clicked, bar,
                         [this, id] { Send(win::WM_COMMAND, id, 0); });
        row->addWidget(b);
        buttons_.emplace_back(id, b);
    };
    button(CM_PREVIEW_FIRST, "|<", false);
    button(CM_PREVIEW_PREV, "<", false);
    button(CM_PREVIEW_NEXT, ">", false);
    button(CM_PREVIEW_LAST, ">|", false);
    row->addSpacing(6);
    button(CM_PREVIEW_ONE, "1", true);
    button(CM_PREVIEW_ONE + 1, "2", true);
    button(CM_PREVIEW_ONE + 3, "4", true);
    // Index 4 is the "1" button, because four navigation buttons were added before it; the index
    // must follow if that order changes. The frame starts with one page window.
    buttons_[4].second->setChecked(true);
    auto* hint = new QLabel(QStringLiteral("1..10"), bar);
    hint->setMinimumWidth(hint->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 5);
    row->addWidget(hint);
    row->addSpacing(12);
    pageLabel_ = new QLabel(bar);
    pageLabel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pageLabel_->setMinimumWidth(pageLabel_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    row->addWidget(pageLabel_);
    if (printButton_) {
        row->addSpacing(20);
        button(CM_PREVIEW_PRINT, "Drucken", false);
    }
    row->addSpacing(20);
    button(CM_PREVIEW_CLOSE, "Schließen", false);
    row->addStretch(1);
}

void PreviewFrame::SetupWindow() {
    win::Window::SetupWindow();
    if (QWidget* area = client_->Widget()) {
        // The workspace colour of the desktop around the sheets.
        area->setAutoFillBackground(true);
        QPalette palette = area->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Dark));
        area->setPalette(palette);
    }
    QPrinter& printer = printer_.Qt();
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer.paperRect(QPrinter::Millimeter);
    pageExtent_ = win::SIZE{int32_t(page.width()), int32_t(page.height())};
    paperWidth_ = paper.width();
    paperHeight_ = paper.height();
    // Without usable sizes no page window is made, and LayoutPages returns early on the empty
    // list. The close is posted rather than done here, so that setup can return first.
    if (pageExtent_.cx <= 0 || pageExtent_.cy <= 0 || paperWidth_ <= 0 || paperHeight_ <= 0) {
        TitledMessageBox(this, "Cannot retrieve Printer Data!",
                         "Preview:", win::MB_OK | win::MB_ICONERROR);
        Post(win::WM_CLOSE);
        return;
    }
    // The page size is set before the page range is asked for, so a range that depends on it can
    // be worked out. There is no device context yet, hence the null.
    printout_.SetPrintParams(nullptr, pageExtent_);
    printout_.GetDialogInfo(minPage_, maxPage_, fromPage_, toPage_);
    if (maxPage_ <= 0) {
        // A printout without a page range has its one page.
        minPage_ = maxPage_ = fromPage_ = toPage_ = 1;
    }
    PreviewPage* first = NewPageWindow(client_, std::max(1, fromPage_));
    first->Create();
    first->ShowWindow(win::SW_SHOW);
    pages_.push_back(first);
    // From here on fromPage_ and toPage_ stand for the pages on view, no longer for the range the
    // printout proposed. One page window exists, so both are equal.
    toPage_ = fromPage_;
    // The size is recorded before the resize event below is passed in by hand. NativeEvent then
    // places the bar and the client area but sees no change of size, and the pages are laid out
    // once, by the call that follows.
    const win::RECT r = GetClientRect();
    lastWidth_ = r.Width();
    lastHeight_ = r.Height();
    QEvent resize(QEvent::Resize);
    NativeEvent(Widget(), &resize);
    LayoutPages();
    ShowPageNumbers();
    UpdateControls();
}

// A derived frame can supply its own page windows here. SetPageCount deletes the windows it
// removes, so the result must come from new.
PreviewPage* PreviewFrame::NewPageWindow(win::Window* parent, int32_t page) {
    return new PreviewPage(parent, printout_, paperWidth_, paperHeight_, page);
}

bool PreviewFrame::NativeEvent(QWidget* target, QEvent* event) {
    if (event->type() == QEvent::Resize && target && target == Widget()) {
        QWidget* bar = target->findChild<QWidget*>(QStringLiteral("PreviewControlBar"));
        const int barHeight = bar ? bar->sizeHint().height() : 0;
        if (bar) bar->setGeometry(0, 0, target->width(), barHeight);
        if (client_->IsCreated())
            client_->MoveWindow(0, barHeight, target->width(),
                                std::max(0, target->height() - barHeight));
        // A minimized frame keeps its layout and its recorded size, so restoring it to the same
        // size needs no new layout.
        if (!target->isMinimized() && !pages_.empty() &&
            (target->width() != lastWidth_ || target->height() != lastHeight_)) {
            lastWidth_ = target->width();
            lastHeight_ = target->height();
            LayoutPages();
        }
    }
    return win::Window::NativeEvent(target, event);
}

void PreviewFrame::LayoutPages() {
    if (pages_.empty() || pageExtent_.cy <= 0 || !client_->IsCreated()) return;
    const win::RECT area = client_->GetClientRect();
    const int32_t W = area.Width(), H = area.Height();
    // The gap around and between the sheets is 1/32 of the shorter side: an area of 1280 by 640
    // gives d = 20, w = 1260 and h = 620.
    const int32_t d = std::min(W, H) >> 5;
    const int32_t w = W - d, h = H - d;
    const double e = double(pageExtent_.cx) / pageExtent_.cy;
    // Only the first layout may raise the count by itself, to two pages, when a second sheet fits
    // without shrinking the first much. With w = 1260, h = 620, d = 20 and e = 0.75, half the
    // width less the gap is 610, more than the 465 a full-height page needs, so two are shown. The
    // other test covers pages stacked in a narrow area. SetPageCount does not call back into
    // LayoutPages, so there is no recursion.
    if (firstLayout_) {
        if (PageCount() == 1 && minPage_ < maxPage_ &&
            (int32_t(((h >> 1) - d) * e) > w || (w >> 1) - d > int32_t(h * e))) {
            SetPageCount(2);
            for (auto& [id, b] : buttons_)
                if (b->isCheckable()) b->setChecked(id == CM_PREVIEW_ONE + 1);
        }
        firstLayout_ = 0;
    }
    const int32_t f = PageCount();
    struct Layout {
        int32_t columns, width, height;
        int64_t area;
    };
    // Sizes f pages in r rows: the columns are f / r rounded up, and the sheet is limited by row
    // height or column width, whichever binds first. For f = 2, w = 1260, h = 620, d = 20 and e =
    // 0.75, one row gives 450 by 600 and a total area of 540000; two rows give 217 by 290 and
    // 125860.
    auto layoutFor = [&](int32_t r) {
        const int32_t c = (f - 1) / r + 1;
        const int32_t p = h / r - d;
        const int32_t pe = int32_t(p * e);
        const int32_t q = w / c - d;
        Layout l{c, 0, 0, 0};
        if (pe < q) {
            l.height = p;
            l.width = pe;
        } else {
            l.width = q;
            l.height = int32_t(q / e);
        }
        l.area = int64_t(l.height) * l.width * f;
        return l;
    };
    int32_t rows = f;
    Layout previous = layoutFor(1);
    // Rows are added until the total sheet area drops, and the count before the drop is taken.
    // Equal areas go on to more rows; if the area does not drop, all pages stand in one column.
    for (int32_t r = 2; r <= f; ++r) {
        const Layout l = layoutFor(r);
        if (l.area < previous.area) {
            rows = r - 1;
            break;
        }
        previous = l;
    }
    const Layout chosen = layoutFor(rows);
    // In a very small area the computed sizes can be zero or negative, so each side is at least
    // one pixel.
    const int32_t pw = std::max(1, chosen.width), ph = std::max(1, chosen.height);
    for (int32_t i = 0; i < f; ++i) {
        // Sheets fill row by row. With 450 by 600 sheets and d = 20, the second of two in a row
        // starts at x = 20 + 470 = 490.
        const int32_t row = i / chosen.columns, column = i % chosen.columns;
        pages_[size_t(i)]->SetWindowPos(d + column * (d + pw), d + row * (d + ph), pw, ph,
                                        win::SWP_NOZORDER);
    }
}

int32_t PreviewFrame::MovePages(int32_t delta) {
    const int32_t n = PageCount();
    // The sum is 64 bits wide so that a very large delta cannot overflow. The start is held back
    // so that the last window shows the last page: with pages 1 to 10, four windows and start 5, a
    // delta of 4 gives 7, and the method returns 2. The lower limit is applied last and wins when
    // there are more windows than pages.
    const int64_t wanted = std::min<int64_t>(int64_t(fromPage_) + delta, maxPage_ - n + 1);
    const int32_t newFrom = int32_t(std::max<int64_t>(minPage_, wanted));
    // A delta of 0 goes through on purpose: SetPageCount uses it to give numbers to windows it has
    // just added.
    if (newFrom == fromPage_ && delta != 0) return 0;
    const int32_t old = fromPage_;
    fromPage_ = newFrom;
    toPage_ = std::min(maxPage_, fromPage_ + n - 1);
    for (int32_t i = 0; i < n; ++i)
        pages_[size_t(i)]->SetPage(fromPage_ + i <= toPage_ ? fromPage_ + i : 0);
    ShowPageNumbers();
    UpdateControls();
    return fromPage_ - old;
}

// Changes the number of page windows but does not place them; the caller has to run LayoutPages
// when this returns true.
bool PreviewFrame::SetPageCount(int32_t n) {
    n = std::clamp(n, 1, kPreviewMaxPages);
    if (n == PageCount()) return false;
    if (n < PageCount()) {
        // Windows go from the end, so the first page shown stays the same.
        while (PageCount() > n) {
            PreviewPage* last = pages_.back();
            pages_.pop_back();
            last->Destroy();
            delete last;
        }
        toPage_ = std::max(fromPage_, fromPage_ + n - 1);
        ShowPageNumbers();
    } else {
        while (PageCount() < n) {
            // New windows start with page 0, an empty sheet, until MovePages(0) numbers them all.
            // That call can also move the start back: going from one window on page 10 of 10 to
            // four shows 7 to 10.
            PreviewPage* page = NewPageWindow(client_, 0);
            page->Create();
            page->ShowWindow(win::SW_SHOW);
            pages_.push_back(page);
        }
        MovePages(0);
    }
    // Counts without a button, such as 3 or 10, leave all the count buttons unpressed.
    for (auto& [id, b] : buttons_)
        if (b->isCheckable()) b->setChecked(id - CM_PREVIEW_ONE + 1 == uint32_t(n));
    UpdateControls();
    return true;
}

void PreviewFrame::ShowPageNumbers() {
    char text[40];
    if (fromPage_ < toPage_)
        std::snprintf(text, sizeof text, "Seite %d - %d", int(fromPage_), int(toPage_));
    else
        std::snprintf(text, sizeof text, "Seite %d", int(fromPage_));
    pageText_ = text;
    if (pageLabel_) pageLabel_->setText(win::ToQString(pageText_));
}

std::vector<int32_t> PreviewFrame::ShownPagesForTesting() const {
    std::vector<int32_t> shown;
    for (const PreviewPage* p : pages_)
        shown.push_back(p->Page());
    return shown;
}

uint32_t PreviewFrame::PressedCountButtonForTesting() const {
    for (const auto& [id, b] : buttons_)
        if (b->isCheckable() && b->isChecked()) return id;
    return 0;
}

// Decides both which buttons are greyed and whether a handler acts, because a command can arrive
// without its button. A count is allowed only if the document has that many pages: the id for four
// pages, CM_PREVIEW_ONE + 3, needs maxPage_ >= minPage_ + 3.
bool PreviewFrame::Enabled(uint32_t id) const {
    switch (id) {
    case CM_PREVIEW_FIRST:
    case CM_PREVIEW_PREV:
        return fromPage_ > minPage_;
    case CM_PREVIEW_NEXT:
    case CM_PREVIEW_LAST:
        return toPage_ < maxPage_;
    case CM_PREVIEW_TEN:
        return maxPage_ >= minPage_ + 9;
    default:
        if (id > CM_PREVIEW_ONE && id <= CM_PREVIEW_ONE + 8)
            return maxPage_ >= minPage_ + int32_t(id - CM_PREVIEW_ONE);
        return true;
    }
}

void PreviewFrame::UpdateControls() {
    for (auto& [id, b] : buttons_)
        b->setEnabled(Enabled(id));
}

// The preview's own keys are tried before the base class sees the message; if the table is not
// found, the base class handles everything.
bool PreviewFrame::PreProcessMsg(win::MSG& msg) {
    if (const win::AccelTable* keys = win::FindAccelTable(kPreviewAccelerators);
        keys && keys->Translate(*this, msg))
        return true;
    return win::Window::PreProcessMsg(msg);
}

void PreviewFrame::CmFirst() {
    // The distance only has to exceed any real document; MovePages stops at the first page.
    if (Enabled(CM_PREVIEW_FIRST)) MovePages(-kFarAway);
}

void PreviewFrame::CmPrev() {
    // Pages by a whole screenful: with four windows the view moves four pages, or fewer at the
    // edge of the document.
    if (Enabled(CM_PREVIEW_PREV)) MovePages(-PageCount());
}

void PreviewFrame::CmNext() {
    if (Enabled(CM_PREVIEW_NEXT)) MovePages(PageCount());
}

void PreviewFrame::CmLast() {
    if (Enabled(CM_PREVIEW_LAST)) MovePages(kFarAway);
}

void PreviewFrame::CmCount(win::UINT id) {
    if (!Enabled(id)) return;
    // The id for ten lies below the one for one page, so it is handled apart; 15314 gives 15314 -
    // 15311 + 1 = 4. Nothing is laid out again if the count stays.
    if (SetPageCount(id == CM_PREVIEW_TEN ? 10 : int32_t(id - CM_PREVIEW_ONE + 1))) LayoutPages();
}

void PreviewFrame::CmPrint() {
    printout_.banding = false;
    win::Window* owner = dataWindow_ ? dataWindow_ : Parent();
    printer_.Print(owner,
                   [&](win::Printer& p) { return PrintPrintout(p, printout_, owner, true); });
    // Printing works on the same printout, so the preview's page size is set again before the
    // frame closes. The result of Print is not looked at: the preview closes either way.
    printout_.SetPrintParams(nullptr, pageExtent_);
    CloseWindow();
}

void PreviewFrame::CmClose() {
    CloseWindow();
}
