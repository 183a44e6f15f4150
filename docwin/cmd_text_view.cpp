// The command window's text view.
#include "docwin/cmd_text_view.h"

#include "platform/qt/qtext.h"
#include "platform/qt/system_clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimerEvent>

#include <array>
#include <cmath>
#include <cstring>

namespace {

// The space between the viewport's edges and the text, in pixels.
constexpr int kMargin = 3;
// Tab stops every this many average character widths.
constexpr int kTabColumns = 8;

// Which bytes of program text belong to a word: letters, digits and "_" of all
// 256 characters.
const std::array<bool, 256>& WordBytes() {
    // The table is built on the first call and kept. Each byte goes through the same conversion as
    // displayed text, so letters above 127 count as the program's character set defines them.
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> bytes{};
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QString s = win::ToQString(std::string_view(&c, 1));
            bytes[size_t(b)] = b == '_' || (!s.isEmpty() && s[0].isLetterOrNumber());
        }
        return bytes;
    }();
    return table;
}

bool IsWordByte(char c) {
    // The cast matters where char is signed: byte 0xE9 would otherwise index the table with -23
    // instead of 233.
    return WordBytes()[uint8_t(c)];
}

// Text with every line end ("\r\n", "\n" or "\r") made "\r\n".
std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // A "\r\n" pair has been written as one line end already, so its "\n" is skipped;
            // without this "a\r\nb" would gain an empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Whether the text has a line end other than "\r\n".
bool HasLoneLineEnd(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // A "\r" as the last character counts as lone too, since nothing behind it completes
            // the pair.
            if (i + 1 == text.size() || text[i + 1] != '\n') return true;
            ++i;
        } else if (text[i] == '\n') {
            return true;
        }
    }
    return false;
}

// The desktop's text with "\n" line ends.
QString ClipboardText(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (char c : text)
        if (c != '\r') plain.push_back(c);
    // Dropping every "\r" is enough to get "\n" line ends, because the buffer this text is taken
    // from holds "\r" only in front of "\n".
    return win::ToQString(plain);
}

} // namespace

CmdTextView::CmdTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt sends input method events and queries only to widgets that have this attribute.
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // The background is filled before paintEvent runs, which therefore draws only selection, text
    // and caret.
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

CmdTextView::~CmdTextView() = default;

std::string_view CmdTextView::LineText(int32_t line) const {
    const size_t start = size_t(lineStarts_[size_t(line)]);
    const size_t end = size_t(line) + 1 < lineStarts_.size()
                           ? size_t(lineStarts_[size_t(line) + 1]) - 2
                           : text_.size();
    return std::string_view(text_).substr(start, end - start);
}

int32_t CmdTextView::LineOf(int32_t position) const {
    const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), position);
    return int32_t(it - lineStarts_.begin()) - 1;
}

// `text` must not be a view into text_, which is cleared before it is read.
void CmdTextView::SetText(std::string_view text) {
    text_.clear();
    lineStarts_.assign(1, 0);
    // Resets the longest line to the empty text. Replace takes its append path next and only
    // compares new lines with the stored length, so an old, longer value would stay.
    FindLongestLine();
    Replace(0, 0, text);
    caret_ = anchor_ = 0;
    desiredX_ = -1;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    ScheduleUpdate(true);
    viewport()->update();
}

// The end is noted before the change, because "was at the end" can't be told afterwards. Caret and
// anchor are tested separately: a selection that reaches the end with one of them grows with the
// output, and a caret further up stays where it is.
void CmdTextView::Append(std::string_view text) {
    const int32_t old = Length();
    const int32_t lastLine = LineCount() - 1;
    Replace(old, old, text);
    if (caret_ == old) caret_ = Length();
    if (anchor_ == old) anchor_ = Length();
    // Appending doesn't ask for the caret to be shown, so a user who has scrolled up isn't pulled
    // down by output.
    ScheduleUpdate(false);
    // Nothing is painted while a run hides the text, and output far below the
    // lines in sight changes nothing on the screen.
    if (!viewport()->updatesEnabled()) return;
    // lastLine is the line the new text began on, taken before the append; lines above it are
    // unchanged. The extra line covers one that is only partly visible at the bottom.
    if (lastLine <= verticalScrollBar()->value() + VisibleLineCount() + 1) viewport()->update();
}

void CmdTextView::InsertText(std::string_view text) {
    const int32_t from = SelectionStart();
    const int32_t to = SelectionEnd();
    const int32_t before = Length();
    Replace(from, to, text);
    // Works from the change in length, not from text.size(), since Replace may lengthen the text
    // by normalizing line ends. Replacing [2, 5) with "ab\n" stores 4 bytes, the length grows by
    // 1, and the caret lands at 5 + 1 = 6, right behind them.
    caret_ = anchor_ = to + (Length() - before);
    desiredX_ = -1;
    ScheduleUpdate(true);
    viewport()->update();
}

void CmdTextView::RemoveSelectedText() {
    if (HasSelection()) InsertText({});
}

void CmdTextView::RemoveHead(int32_t count) {
    // Clamp moves a cut that falls between "\r" and "\n" behind the pair, so the kept text never
    // starts with half a line end. One character more than asked for may go.
    count = Clamp(std::clamp(count, 0, Length()));
    if (count == 0) return;
    // The lines in sight stay in sight.
    const int32_t first = verticalScrollBar()->value();
    // Has to be read before the index changes. It is the number of lines that vanish completely,
    // by which the scroll position moves up below.
    const int32_t goneLines = LineOf(count);
    text_.erase(0, size_t(count));
    const auto kept = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), count);
    std::vector<int32_t> starts{0};
    starts.reserve(size_t(lineStarts_.end() - kept) + 1);
    for (auto it = kept; it != lineStarts_.end(); ++it)
        starts.push_back(*it - count);
    lineStarts_ = std::move(starts);
    caret_ = std::max(caret_ - count, 0);
    anchor_ = std::max(anchor_ - count, 0);
    FindLongestLine();
    // A caret that was to come into sight still does, after the lines kept
    // their place.
    const bool showCaret = showCaretPending_;
    // Cleared so that UpdateScrollBars sets only the ranges here. Otherwise it would scroll to the
    // caret and the next line would overwrite that position.
    showCaretPending_ = false;
    UpdateScrollBars();
    verticalScrollBar()->setValue(std::max(first - goneLines, 0));
    if (showCaret) ScheduleUpdate(true);
    viewport()->update();
}

// The one place that changes text and line index together for inserts, appends and removals.
// Callers pass 0 <= from <= to <= Length(), with neither end inside a "\r\n". Caret and anchor may
// be out of range afterwards until the caller sets them.
void CmdTextView::Replace(int32_t from, int32_t to, std::string_view text) {
    std::string normalized;
    if (HasLoneLineEnd(text)) {
        normalized = WithCrLf(text);
        // The view now points into `normalized`, which is declared outside the block so that it
        // outlives every later use of `text`.
        text = normalized;
    }
    if (from == Length() && to == from) {
        // Appending, the common case: new line starts go behind the others, and
        // only the lines appended to can become the longest.
        const int32_t firstLine = LineCount() - 1;
        text_.append(text);
        // An empty text may have no characters at all to search (a null pointer).
        const char* const end = text.data() + text.size();
        for (const char* p = text.data();
             !text.empty() && (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))));
             ++p)
            lineStarts_.push_back(from + int32_t(p - text.data()) + 1);
        for (int32_t line = firstLine; line < LineCount(); ++line)
            if (const int32_t length = LineLength(line); length >= longestLength_) {
                longestLine_ = line;
                longestLength_ = length;
                // Only marks the width as unknown; measuring needs a layout, which would be too
                // costly for each piece of output. UpdateScrollBars measures once when it needs
                // the value.
                longestWidth_ = -1;
            }
        return;
    }
    text_.replace(size_t(from), size_t(to - from), text);
    // Starts behind a removed line end go, the later ones move.
    const int32_t delta = int32_t(text.size()) - (to - from);
    // A line start s belongs to the "\n" at s - 1, so the starts to drop are those with from < s
    // <= to. With starts 0, 5, 9 and [3, 6) replaced by "x", start 5 goes, delta is -2, and 9
    // becomes 7.
    auto gone = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), from);
    auto after = std::upper_bound(gone, lineStarts_.end(), to);
    for (auto it = after; it != lineStarts_.end(); ++it)
        *it += delta;
    std::vector<int32_t> added;
    for (size_t k = 0; k < text.size(); ++k)
        if (text[k] == '\n') added.push_back(from + int32_t(k) + 1);
    // erase returns the place where the removed starts stood. Inserting the new ones there keeps
    // the index sorted, which the binary searches depend on.
    gone = lineStarts_.erase(gone, after);
    lineStarts_.insert(gone, added.begin(), added.end());
    // Any other change than an append measures all lines again.
    FindLongestLine();
}

// Compares character counts only, which needs no layout, but visits every line. On a tie the first
// line wins here.
void CmdTextView::FindLongestLine() {
    longestLine_ = 0;
    longestLength_ = 0;
    for (int32_t line = 0; line < LineCount(); ++line)
        if (const int32_t length = LineLength(line); length > longestLength_) {
            longestLine_ = line;
            longestLength_ = length;
        }
    longestWidth_ = -1;
}

int32_t CmdTextView::Clamp(int32_t position) const {
    position = std::clamp(position, 0, Length());
    // A position on "\n" lies between the two bytes of a line end. It always moves forward, so
    // code that steps backwards has to subtract 2 at a line end itself; with 1 it would be sent
    // back to where it started.
    if (position > 0 && position < Length() && text_[size_t(position)] == '\n') ++position;
    return position;
}

std::string CmdTextView::SelectedText() const {
    return text_.substr(size_t(SelectionStart()), size_t(SelectionEnd() - SelectionStart()));
}

void CmdTextView::SetSelection(int32_t anchor, int32_t caret) {
    anchor_ = Clamp(anchor);
    caret_ = Clamp(caret);
    desiredX_ = -1;
    ScheduleUpdate(true);
    viewport()->update();
}

void CmdTextView::SelectAll() {
    anchor_ = 0;
    caret_ = Length();
    ScheduleUpdate(true);
    viewport()->update();
}

// Leaves desiredX_ alone, because MoveByLines needs it to survive. Other callers reset it
// themselves.
void CmdTextView::MoveCaret(int32_t position, bool extend) {
    caret_ = Clamp(position);
    if (!extend) anchor_ = caret_;
    ScheduleUpdate(true);
    viewport()->update();
}

void CmdTextView::Copy() const {
    if (HasSelection()) QApplication::clipboard()->setText(ClipboardText(SelectedText()));
}

void CmdTextView::Cut() {
    if (!HasSelection()) return;
    Copy();
    RemoveSelectedText();
}

void CmdTextView::Paste() {
    QString text;
    // An unsuccessful read is reported through PasteRefused and leaves text and selection
    // untouched; an empty clipboard does nothing, so it doesn't delete the selection.
    if (!win::SystemClipboard::ReadText(false, text)) {
        PasteRefused();
        return;
    }
    if (!text.isEmpty()) InsertText(win::FromQString(text));
}

int32_t CmdTextView::LineHeight() const {
    // Whole pixels at least as high as a laid-out line, so that the selection
    // of one line never reaches into the next.
    if (lineHeight_ <= 0) {
        // Computed on first use and kept until changeEvent sets it back to 0 for a new font. The
        // lower limit of 1 keeps the divisions by this height valid.
        const QFontMetricsF metrics(font());
        lineHeight_ =
            std::max(int(std::ceil(std::max(metrics.lineSpacing(), metrics.height()))), 1);
    }
    return lineHeight_;
}

int32_t CmdTextView::VisibleLineCount() const {
    return std::max((viewport()->height() - 2 * kMargin) / LineHeight(), 1);
}

int32_t CmdTextView::FirstVisibleLine() {
    // After a change the scroll bars lag behind the text until the queued update runs. Applying it
    // here makes mouse positions and caret points agree with what will be painted.
    if (updatePending_) UpdateScrollBars();
    return verticalScrollBar()->value();
}

// Painting, hit testing and caret placement all use this one layout, so they agree on every x.
// Layout cursors are used as byte columns, which requires ToQString to give one QChar for each
// byte.
void CmdTextView::LayoutLine(int32_t line, QTextLayout& layout) const {
    layout.setText(win::ToQString(LineText(line)));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabColumns * QFontMetricsF(font()).averageCharWidth());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (textLine.isValid()) {
        textLine.setLineWidth(1e9);
        textLine.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

qreal CmdTextView::XOf(int32_t position) const {
    const int32_t line = LineOf(position);
    QTextLayout layout;
    LayoutLine(line, layout);
    if (layout.lineCount() == 0) return 0;
    return layout.lineAt(0).cursorToX(position - LineStart(line));
}

int32_t CmdTextView::PositionOnLine(int32_t line, qreal x) const {
    QTextLayout layout;
    LayoutLine(line, layout);
    if (layout.lineCount() == 0) return LineStart(line);
    const int column = layout.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
    // The layout's answer is limited to the line's text, so an x far to the right gives the line's
    // end and never a place inside the line end.
    return LineStart(line) + std::clamp(column, 0, int(LineText(line).size()));
}

int32_t CmdTextView::PositionAt(QPoint point) {
    const int32_t first = FirstVisibleLine();
    // Rounds down instead of toward zero, so a point above the text gives a negative row. With a
    // line height of 16, y = 1 gives floor(-2 / 16) = -1, where integer division would give 0. The
    // clamp then keeps the line within the text.
    const int32_t row = int32_t(std::floor(double(point.y() - kMargin) / LineHeight()));
    const int32_t line = std::clamp(first + row, 0, LineCount() - 1);
    return PositionOnLine(line, point.x() - kMargin + horizontalScrollBar()->value());
}

QPoint CmdTextView::PointAt(int32_t position) {
    // Comes before the horizontal scroll value is read below, since the pending update it applies
    // may change that value too.
    const int32_t first = FirstVisibleLine();
    position = Clamp(position);
    const int x = int(std::floor(XOf(position))) + kMargin - horizontalScrollBar()->value();
    return QPoint(x, kMargin + (LineOf(position) - first) * LineHeight());
}

void CmdTextView::ScheduleUpdate(bool showCaret) {
    // A caret that moves is shown at once, the blinking starts again.
    if (showCaret && !caretOn_) {
        caretOn_ = true;
        if (blink_.isActive()) StartBlinking();
    }
    // Requests add up: once one change asks for the caret, later ones that don't can't cancel it
    // before the update runs.
    showCaretPending_ = showCaretPending_ || showCaret;
    if (updatePending_) return;
    updatePending_ = true;
    // Queued, so many changes in one pass of the event loop cost one update. The flag is tested
    // again inside because painting or a position query may have done the work meanwhile. With
    // `this` as context, Qt drops the call if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (updatePending_) UpdateScrollBars();
        },
        Qt::QueuedConnection);
}

void CmdTextView::UpdateScrollBars() {
    updatePending_ = false;
    const int32_t visible = VisibleLineCount();
    QScrollBar* vertical = verticalScrollBar();
    // The last scroll position puts the last line at the bottom: 100 lines with 20 visible scroll
    // from 0 to 80.
    vertical->setRange(0, std::max(LineCount() - visible, 0));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);
    if (longestWidth_ < 0) {
        QTextLayout layout;
        LayoutLine(longestLine_, layout);
        longestWidth_ = layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
    }
    const int textWidth = viewport()->width() - 2 * kMargin;
    qreal width = longestWidth_;
    qreal caretX = 0;
    if (showCaretPending_) {
        caretX = XOf(caret_);
        // The line with the most characters need not be the widest in a proportional font.
        // Including the caret's x keeps the range large enough to reach the caret on a wider line.
        width = std::max(width, caretX);
    }
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(int(std::ceil(width)) + 1 - textWidth, 0));
    horizontal->setPageStep(std::max(textWidth, 1));
    horizontal->setSingleStep(std::max(QFontMetrics(font()).averageCharWidth(), 1));
    if (!showCaretPending_) return;
    showCaretPending_ = false;
    const int32_t line = CaretLine();
    if (line < vertical->value())
        vertical->setValue(line);
    else if (line >= vertical->value() + visible)
        vertical->setValue(line - visible + 1);
    // Sideways the view jumps a quarter of its width beyond the caret, so that typing on doesn't
    // scroll with each character. With a width of 400 and a scroll position of 0, x = 500 asks for
    // 501 - 400 + 100 = 201; the scroll bar limits this to its range.
    const int x = int(std::floor(caretX));
    if (x < horizontal->value())
        horizontal->setValue(std::max(x - textWidth / 4, 0));
    else if (x + 1 > horizontal->value() + textWidth)
        horizontal->setValue(x + 1 - textWidth + textWidth / 4);
}

void CmdTextView::paintEvent(QPaintEvent* event) {
    // Must come before the scroll position is read, or this paint would show the lines from before
    // a pending scroll.
    if (updatePending_) UpdateScrollBars();
    QPainter painter(viewport());
    const int32_t height = LineHeight();
    const int32_t first = verticalScrollBar()->value();
    const QRect area = event->rect();
    // Only rows touched by the exposed area are laid out. With a height of 16 and an area from y =
    // 0 to 99 these are rows 0 to (99 - 3) / 16 = 6, including a partly visible last one.
    const int32_t from = first + std::max((area.top() - kMargin) / height, 0);
    const int32_t to = std::min(first + (area.bottom() - kMargin) / height, LineCount() - 1);
    const qreal left = kMargin - horizontalScrollBar()->value();
    const bool caretShown = hasFocus() && caretOn_;
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Text));
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));
    for (int32_t line = from; line <= to; ++line) {
        QTextLayout layout;
        LayoutLine(line, layout);
        const QPointF origin(left, kMargin + (line - first) * height);
        const int32_t start = LineStart(line);
        const int32_t end = start + int32_t(LineText(line).size());
        QList<QTextLayout::FormatRange> ranges;
        // `<= end` lets in a selection that starts right at the line's end; it has no text to
        // highlight here but still needs the line end block below.
        if (HasSelection() && SelectionStart() <= end && SelectionEnd() > start) {
            const int32_t a = std::max(SelectionStart(), start);
            const int32_t b = std::min(SelectionEnd(), end);
            if (b > a) ranges.push_back({a - start, b - a, selected});
            // A selected line end shows as a small block behind the text.
            if (SelectionEnd() > end && line + 1 < LineCount() && layout.lineCount() > 0) {
                const qreal x = left + layout.lineAt(0).naturalTextWidth();
                painter.fillRect(
                    QRectF(x, origin.y(), QFontMetricsF(font()).averageCharWidth(), height),
                    colours.brush(QPalette::Highlight));
            }
        }
        layout.draw(&painter, origin, ranges);
        // The position at `end` belongs to this line, and the next line starts two further on, so
        // the caret is never drawn twice.
        if (caretShown && caret_ >= start && caret_ <= end)
            layout.drawCursor(&painter, origin, caret_ - start, 1);
    }
}

void CmdTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Done at once, not queued, because the ranges and page steps depend on the viewport's size.
    UpdateScrollBars();
}

void CmdTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Height and width are both measured in the old font and are dropped together; they are
        // measured again when next needed.
        lineHeight_ = 0;
        longestWidth_ = -1;
        ScheduleUpdate(false);
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

void CmdTextView::scrollContentsBy(int, int) {
    // Repaints instead of moving pixels, since paintEvent derives every line's place from the
    // scroll bars.
    viewport()->update();
}

void CmdTextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    caretOn_ = true;
    StartBlinking();
    viewport()->update();
}

void CmdTextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    viewport()->update();
}

void CmdTextView::StartBlinking() {
    // A flash time of 0 is a caret that does not blink.
    const int period = QApplication::cursorFlashTime() / 2;
    if (period > 0) blink_.start(period, this);
}

void CmdTextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretOn_ = !caretOn_;
    const int32_t row = CaretLine() - verticalScrollBar()->value();
    // Only the strip of the caret's line is repainted, so blinking lays out a single line.
    viewport()->update(0, kMargin + row * LineHeight(), viewport()->width(), LineHeight());
}

std::pair<int32_t, int32_t> CmdTextView::WordAt(int32_t position) const {
    const int32_t line = LineOf(position);
    const int32_t start = LineStart(line);
    const int32_t end = start + int32_t(LineText(line).size());
    // The bounds test comes first, so the searches below may step to either side of the line
    // without reading outside the text or joining words across lines.
    auto isWord = [&](int32_t at) {
        return at >= start && at < end && IsWordByte(text_[size_t(at)]);
    };
    // A click just behind a word still takes the word.
    int32_t a = isWord(position) ? position : isWord(position - 1) ? position - 1 : -1;
    // Away from words a single character is taken, or an empty range at the line's end. In "foo
    // bar", position 3 still gives "foo" as [0, 3) through the test of position - 1.
    if (a < 0) return {position, std::min(position + 1, end)};
    int32_t b = a;
    while (isWord(a - 1))
        --a;
    while (isWord(b))
        ++b;
    return {a, b};
}

// Passes the rest of the current word and then what separates it from the next: in "ab  cd" 0 goes
// to 4. A line end is a stop of its own, so the caret first halts before it and the next step
// crosses it.
int32_t CmdTextView::NextWord(int32_t position) const {
    const int32_t n = Length();
    if (position < n && text_[size_t(position)] == '\r') return Clamp(position + 2);
    while (position < n && IsWordByte(text_[size_t(position)]))
        ++position;
    while (position < n && !IsWordByte(text_[size_t(position)]) && text_[size_t(position)] != '\r')
        ++position;
    return position;
}

// The mirror of NextWord, except that it stops at the beginning of a word: in "ab  cd" 6 goes to 4
// and 4 to 0. At a line's start it goes back over the two bytes of the line end.
int32_t CmdTextView::PreviousWord(int32_t position) const {
    if (position > 0 && text_[size_t(position) - 1] == '\n') return position - 2;
    while (position > 0 && !IsWordByte(text_[size_t(position) - 1]) &&
           text_[size_t(position) - 1] != '\n')
        --position;
    while (position > 0 && IsWordByte(text_[size_t(position) - 1]))
        --position;
    return position;
}

void CmdTextView::MoveByLines(int32_t lines, bool extend) {
    // The x is taken from the caret only on the first of several moves. Passing through a short
    // line thus doesn't lose the column for the longer lines behind it.
    if (desiredX_ < 0) desiredX_ = XOf(caret_);
    const qreal x = desiredX_;
    const int32_t line = std::clamp(CaretLine() + lines, 0, LineCount() - 1);
    MoveCaret(PositionOnLine(line, x), extend);
    desiredX_ = x;
}

void CmdTextView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (event == QKeySequence::Cut) {
        Cut();
        return;
    }
    if (event == QKeySequence::Paste) {
        Paste();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int32_t line = CaretLine();
    const int32_t lineEnd = LineStart(line) + int32_t(LineText(line).size());
    const qreal keptX = desiredX_;
    // Any key from here on ends a run of vertical moves; the up, down and page keys put the kept
    // value back.
    desiredX_ = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        // Without Shift or Control a selection collapses to its near edge, and the caret doesn't
        // step beyond it. At the text's start the position -1 is caught by Clamp.
        if (!shift && HasSelection() && !ctrl)
            MoveCaret(SelectionStart(), false);
        else if (ctrl)
            MoveCaret(PreviousWord(caret_), shift);
        else
            MoveCaret(caret_ > 0 && text_[size_t(caret_) - 1] == '\n' ? caret_ - 2 : caret_ - 1,
                      shift);
        return;
    case Qt::Key_Right:
        if (!shift && HasSelection() && !ctrl)
            MoveCaret(SelectionEnd(), false);
        else
            MoveCaret(ctrl ? NextWord(caret_) : caret_ + 1, shift);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int32_t page = VisibleLineCount();
        const int key = event->key();
        const int32_t lines = key == Qt::Key_Up       ? -1
                              : key == Qt::Key_Down   ? 1
                              : key == Qt::Key_PageUp ? -page
                                                      : page;
        desiredX_ = keptX;
        // Scrolling by as many lines as the caret moves keeps the caret on about the same row of
        // the view.
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + lines);
        MoveByLines(lines, shift);
        return;
    }
    case Qt::Key_Home:
        MoveCaret(ctrl ? 0 : LineStart(line), shift);
        return;
    case Qt::Key_End:
        MoveCaret(ctrl ? Length() : lineEnd, shift);
        return;
    case Qt::Key_Backspace:
        // Deleting one character or word is done by selecting it first, so both paths end in
        // RemoveSelectedText. At the text's start nothing gets selected and nothing happens.
        if (!HasSelection() && caret_ > 0)
            anchor_ = ctrl                                ? PreviousWord(caret_)
                      : text_[size_t(caret_) - 1] == '\n' ? caret_ - 2
                                                          : caret_ - 1;
        RemoveSelectedText();
        return;
    case Qt::Key_Delete:
        // At the text's end Clamp brings the anchor back to the caret, so the selection stays
        // empty and nothing is removed.
        if (!HasSelection()) anchor_ = Clamp(ctrl ? NextWord(caret_) : caret_ + 1);
        RemoveSelectedText();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        InsertText("\r\n");
        return;
    case Qt::Key_Tab:
        InsertText("\t");
        return;
    default:
        break;
    }
    const QString typed = event->text();
    // Control alone makes shortcuts, not characters; Control with Alt is AltGr.
    const bool shortcut = ctrl && !(event->modifiers() & Qt::AltModifier);
    bool printable = !typed.isEmpty() && !shortcut;
    for (QChar c : typed)
        printable = printable && c.isPrint();
    if (!printable) {
        // An ignored key event goes on to the parent widget, which can then act on keys this view
        // has no use for.
        event->ignore();
        return;
    }
    InsertText(win::FromQString(typed));
}

void CmdTextView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) InsertText(win::FromQString(event->commitString()));
    event->accept();
}

QVariant CmdTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle) {
        // Pending scroll-bar updates are applied first (PointAt does), so that the
        // input method's window follows a caret that has just been scrolled into sight.
        const QPoint caret = const_cast<CmdTextView*>(this)->PointAt(caret_);
        // PointAt gives viewport coordinates, while the input method expects those of the widget.
        return QRect(caret, QSize(1, LineHeight())).translated(viewport()->pos());
    }
    // Counted within the caret's line, because that line is what the surrounding text query
    // returns; the two answers have to fit together.
    if (query == Qt::ImCursorPosition) return CaretColumn();
    if (query == Qt::ImSurroundingText) return win::ToQString(LineText(CaretLine()));
    return QAbstractScrollArea::inputMethodQuery(query);
}

void CmdTextView::AutoScroll(QPoint point) {
    QScrollBar* vertical = verticalScrollBar();
    // Moves one step for each mouse move outside the viewport. The scroll bars keep the values
    // within their ranges.
    if (point.y() < 0) vertical->setValue(vertical->value() - 1);
    if (point.y() > viewport()->height()) vertical->setValue(vertical->value() + 1);
    QScrollBar* horizontal = horizontalScrollBar();
    if (point.x() < 0) horizontal->setValue(horizontal->value() - horizontal->singleStep());
    if (point.x() > viewport()->width())
        horizontal->setValue(horizontal->value() + horizontal->singleStep());
}

void CmdTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        // The desktop's selection is pasted where the middle button clicks.
        QString text;
        if (!win::SystemClipboard::ReadText(true, text)) {
            PasteRefused();
            return;
        }
        if (text.isEmpty()) return;
        // The caret moves only after a successful read. Collapsing the selection first makes
        // InsertText insert at the click instead of replacing what was selected.
        MoveCaret(PositionAt(event->position().toPoint()), false);
        InsertText(win::FromQString(text));
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    selecting_ = true;
    wordSelecting_ = false;
    desiredX_ = -1;
    MoveCaret(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void CmdTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    // Scrolls first, so that the position is looked up among the lines now in sight and the
    // selection reaches the newly shown one.
    AutoScroll(point);
    const int32_t position = PositionAt(point);
    if (!wordSelecting_) {
        MoveCaret(position, true);
        return;
    }
    const auto word = WordAt(position);
    // The double-clicked word stays selected in both directions by switching the anchor to its far
    // side. In "one two three" with "two" as [4, 7), moving to position 1 selects from 7 back to
    // 0, and moving to 9 selects from 4 to 13.
    if (position < selectedWord_.first)
        SetSelection(selectedWord_.second, word.first);
    else
        SetSelection(selectedWord_.first, std::max(word.second, selectedWord_.second));
}

void CmdTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    selecting_ = false;
    QClipboard* clipboard = QApplication::clipboard();
    // Set once the button is up, not on each move, and only where the platform has a separate
    // mouse selection.
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(ClipboardText(SelectedText()), QClipboard::Selection);
}

void CmdTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    selectedWord_ = WordAt(PositionAt(event->position().toPoint()));
    SetSelection(selectedWord_.first, selectedWord_.second);
    // A double click arrives in place of a second press event, so dragging has to be switched on
    // again here after the first click's release ended it.
    selecting_ = true;
    wordSelecting_ = true;
}

void CmdTextView::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void CmdTextView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void CmdTextView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasText()) return;
    event->acceptProposedAction();
    // Drops the old selection, so the text is inserted where it was dropped and replaces nothing.
    SetCaret(PositionAt(event->position().toPoint()));
    InsertText(win::FromQString(event->mimeData()->text()));
}
