// The text view of the command window: program text (Windows-1252) with "\r\n"
// line ends held in one buffer with an index of line starts, painted a visible
// line at a time, with caret, selection, typing, mouse, clipboard and scrolling.
// Appending output costs a copy of its bytes; nothing is laid out until a line
// comes into sight.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QTextLayout;

class CmdTextView : public QAbstractScrollArea {
public:
    explicit CmdTextView(QWidget* parent = nullptr);
    ~CmdTextView() override;

    // The text; every line end is "\r\n" and counts as two characters.
    const std::string& Text() const { return text_; }
    int32_t Length() const { return int32_t(text_.size()); }
    int32_t LineCount() const { return int32_t(lineStarts_.size()); }
    // Where a line starts and the line's text without its line end.
    int32_t LineStart(int32_t line) const { return lineStarts_[size_t(line)]; }
    std::string_view LineText(int32_t line) const;
    int32_t LineLength(int32_t line) const {
        const size_t next = size_t(line) + 1;
        return (next < lineStarts_.size() ? lineStarts_[next] - 2 : Length()) - LineStart(line);
    }
    // The line holding a text position.
    int32_t LineOf(int32_t position) const;

    // Replaces the whole text; the caret goes to its start. Any of "\r\n", "\n"
    // and "\r" ends a line.
    void SetText(std::string_view text);
    void Clear() { SetText({}); }
    // Appends at the end; a caret or anchor at the end stays there.
    void Append(std::string_view text);
    // Replaces the selection, or inserts at the caret, and puts the caret behind.
    void InsertText(std::string_view text);
    void RemoveSelectedText();
    // Takes the first `count` characters off; the caret and anchor move with
    // the text (to the start when they were inside).
    void RemoveHead(int32_t count);

    // Caret and selection as text positions; a position inside a line end goes
    // behind it.
    int32_t Caret() const { return caret_; }
    bool HasSelection() const { return caret_ != anchor_; }
    int32_t SelectionStart() const { return std::min(caret_, anchor_); }
    int32_t SelectionEnd() const { return std::max(caret_, anchor_); }
    std::string SelectedText() const;
    // Sets the selection and scrolls the caret into sight.
    void SetSelection(int32_t anchor, int32_t caret);
    void SetCaret(int32_t position) { SetSelection(position, position); }
    void MoveCaretToEnd() { SetCaret(Length()); }
    void SelectAll();
    // The caret's line and its column in it.
    int32_t CaretLine() const { return LineOf(caret_); }
    int32_t CaretColumn() const { return caret_ - LineStart(CaretLine()); }

    // The desktop's clipboard, line ends there as "\n". A paste from a
    // program that holds the clipboard but does not answer gives up after a
    // few seconds (PasteRefused); the middle button's paste of the mouse
    // selection as well.
    void Copy() const;
    void Cut();
    void Paste();

    // The first line in sight (after pending scroll-bar updates).
    int32_t FirstVisibleLine();
    // How many whole lines the view shows.
    int32_t VisibleLineCount() const;
    // The text position under a point of the viewport.
    int32_t PositionAt(QPoint point);
    // The viewport point where a position's caret stands: left edge, top of
    // its line.
    QPoint PointAt(int32_t position);

protected:
    // A paste gave up on a program that did not answer; nothing was inserted.
    virtual void PasteRefused() {}
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* event) override;
    // Tab is typed into the text, never a move to the next control.
    bool focusNextPrevChild(bool) override { return false; }

private:
    // Finds the longest line again after a change other than an append.
    void FindLongestLine();
    // Replaces [from, to) with text whose line ends are made "\r\n"; keeps the
    // line index and the longest line up to date. The caret and anchor are the
    // caller's business.
    void Replace(int32_t from, int32_t to, std::string_view text);
    // A position moved out of a line end and into the text.
    int32_t Clamp(int32_t position) const;
    // The caret moved to `position`; with `extend` the anchor stays.
    void MoveCaret(int32_t position, bool extend);
    // The line laid out as shown: font, tab stops, no wrapping.
    void LayoutLine(int32_t line, QTextLayout& layout) const;
    int32_t LineHeight() const;
    // Brings the scroll bars up to the text and, when asked, the caret into
    // sight; runs once per pass of the event loop after changes.
    void UpdateScrollBars();
    void ScheduleUpdate(bool showCaret);
    // The x of a text position in its line, in text coordinates.
    qreal XOf(int32_t position) const;
    // The position on a line nearest to x (text coordinates).
    int32_t PositionOnLine(int32_t line, qreal x) const;
    // The word around a position (letters, digits and "_").
    std::pair<int32_t, int32_t> WordAt(int32_t position) const;
    int32_t NextWord(int32_t position) const;
    int32_t PreviousWord(int32_t position) const;
    // Moves the caret up or down by lines, keeping its x.
    void MoveByLines(int32_t lines, bool extend);
    void AutoScroll(QPoint point);
    void StartBlinking();

    std::string text_;
    std::vector<int32_t> lineStarts_{0};
    int32_t caret_ = 0;
    int32_t anchor_ = 0;
    // The longest line in characters; its width is measured when the scroll
    // bars need it (-1: not yet).
    int32_t longestLine_ = 0;
    int32_t longestLength_ = 0;
    qreal longestWidth_ = -1;
    // The height of a line in pixels, of the present font (0: not yet known).
    mutable int32_t lineHeight_ = 0;
    // The x the caret keeps while it moves up and down (-1: none).
    qreal desiredX_ = -1;
    bool updatePending_ = false;
    bool showCaretPending_ = false;
    bool selecting_ = false;
    // The blinking caret: shown or not, and the timer that turns it.
    bool caretOn_ = true;
    QBasicTimer blink_;
    // A double click selects by words while the mouse moves on.
    bool wordSelecting_ = false;
    std::pair<int32_t, int32_t> selectedWord_{0, 0};
};
