// The command window's text view as a person uses it: typing, keys, mouse
// selection, the clipboard, scrolling, trimming and what is painted.
#include "docwin/cmd_text_view.h"

#include "support/docwin/cmd_frame_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

#include <string>

namespace {

// Each test gets a fresh shown view. Keys go to the view itself and mouse events to its viewport,
// so positions in the tests are viewport pixels. Text positions count single bytes, and a line end
// takes two of them.
class CmdTextViewTest : public ::testing::Test {
protected:
    // The fixed-pitch font lets CellOf find a character from one average width. The size matters
    // too: the click at (300, 150) in the mouse test must land inside the view, right of and below
    // three short lines.
    void SetUp() override {
        view.setFont(QFont("DejaVu Sans Mono", 10));
        view.resize(320, 160);
        view.show();
        view.setFocus();
    }

    // Line ends come back as "\r\n" even where a test sets "\n", and the characters come back as
    // Windows-1252 bytes.
    std::string Text() const { return view.Text(); }
    // Types the text character by character as the keyboard sends it.
    void TypeText(const QString& text) {
        // The key code is 0 and the character travels as the string, so the view has to take what
        // was typed from the event's text. That lets a test type characters without knowing a key
        // for them.
        for (QChar c : text)
            SendKey(&view, 0, Qt::NoModifier, QString(c));
    }
    void Keys(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1) {
        for (int k = 0; k < times; ++k)
            QTest::keyClick(&view, Qt::Key(key), modifiers);
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Qt separates the button that caused an event from the buttons held after it. A move has
        // no cause but keeps the left button held, while a release names the left button and holds
        // none.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), button,
                          buttons, modifiers);
        QApplication::sendEvent(view.viewport(), &event);
    }
    // The middle of the character cell behind a position.
    QPoint CellOf(int32_t position) {
        // PointAt gives the cell's top left corner, so half a cell each way reaches the middle.
        const int width = QFontMetrics(view.font()).averageCharWidth();
        return view.PointAt(position) + QPoint(width / 2, QFontMetrics(view.font()).height() / 2);
    }
    // A drag with the left button from one position to another.
    void Drag(int32_t from, int32_t to) {
        // Two pixels left of the middle keep the point in the left half of the cell, so a hit test
        // that rounds to the nearest gap between characters still gives the position itself.
        Mouse(QEvent::MouseButtonPress, CellOf(from) - QPoint(2, 0), Qt::LeftButton);
        Mouse(QEvent::MouseMove, CellOf(to) - QPoint(2, 0), Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, CellOf(to) - QPoint(2, 0), Qt::NoButton);
    }

    CmdTextView view;
};

TEST_F(CmdTextViewTest, TypingAndEditingKeys) {
    QTest::keyClicks(&view, "abc");
    // The caret goes from 3 to 1, so the X lands between a and b and leaves the caret at 2.
    // Backspace then takes the X and Delete the b.
    Keys(Qt::Key_Left, Qt::NoModifier, 2);
    QTest::keyClicks(&view, "X");
    EXPECT_EQ(Text(), "aXbc");
    Keys(Qt::Key_Backspace);
    Keys(Qt::Key_Delete);
    EXPECT_EQ(Text(), "ac");
    Keys(Qt::Key_End);
    Keys(Qt::Key_Return);
    QTest::keyClicks(&view, "d\te");
    EXPECT_EQ(Text(), "ac\r\nd\te");
    // A line end goes as one piece from both sides.
    Keys(Qt::Key_Home);
    // The caret stands at 4, after "ac\r\n". One Backspace must remove both bytes and leave it at
    // 2.
    Keys(Qt::Key_Backspace);
    EXPECT_EQ(Text(), "acd\te");
    EXPECT_EQ(view.Caret(), 2);
    Keys(Qt::Key_Return);
    // Left must jump from 4 to 2 in one step. If it stopped between "\r" and "\n", Delete would
    // leave half a line end behind.
    Keys(Qt::Key_Left);
    Keys(Qt::Key_Delete);
    EXPECT_EQ(Text(), "acd\te");
    Keys(Qt::Key_Home, Qt::ControlModifier);
    Keys(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(view.Caret(), 4); // the start of the next word
    // Control alone types nothing.
    QTest::keyClick(&view, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Text(), "acd\te");
}

TEST_F(CmdTextViewTest, ShiftWithCaretKeysSelects) {
    // With "\r\n" stored, the lines start at 0, 12 and 20 and the text ends at 30. The carets in
    // the table are counted this way.
    view.SetText("first line\nsecond\nthird line");
    struct Case {
        const char* name;
        int32_t caret;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        std::string selected;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // "Shift down" goes from 2, column 2, to 14, column 2 of the next line. "Up from the end"
    // starts at column 10, beyond the six characters of "second", and Home then makes the result
    // independent of the column Up chose.
    const Case cases[] = {
        {"shift right", 0, {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}}, "fi"},
        {"shift end", 6, {{Qt::Key_End, shift}}, "line"},
        {"shift down keeps the column", 2, {{Qt::Key_Down, shift}}, "rst line\r\nse"},
        {"over a line end", 10, {{Qt::Key_Right, shift}}, "\r\n"},
        {"up from the end",
         30,
         {{Qt::Key_Up, shift}, {Qt::Key_Home, shift}},
         "second\r\nthird line"},
        {"ctrl shift end", 20, {{Qt::Key_End, shift | Qt::ControlModifier}}, "third line"},
        {"ctrl shift left", 30, {{Qt::Key_Left, shift | Qt::ControlModifier}}, "line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the caret drops the selection of the case before, so each case selects from its
        // own starting position.
        view.SetCaret(c.caret);
        for (const auto& [key, modifiers] : c.keys)
            Keys(key, modifiers);
        EXPECT_EQ(view.SelectedText(), c.selected);
    }
    // An arrow without Shift ends the selection at its side.
    view.SetSelection(2, 5);
    // The caret goes to the selection's start, 2, rather than one step left of where it stood.
    Keys(Qt::Key_Left);
    EXPECT_EQ(view.Caret(), 2);
    EXPECT_FALSE(view.HasSelection());
    // Typing replaces the selection.
    view.SetSelection(0, 5);
    QTest::keyClicks(&view, "1st");
    EXPECT_EQ(Text().substr(0, 8), "1st line");
}

TEST_F(CmdTextViewTest, PageKeysMoveByTheLinesInSight) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    // The final "\n" opens an empty last line, so there are 101 lines and the last has index 100.
    view.SetText(text);
    const int32_t page = view.VisibleLineCount();
    ASSERT_GT(page, 2);
    Keys(Qt::Key_PageDown);
    EXPECT_EQ(view.CaretLine(), page);
    EXPECT_GE(view.FirstVisibleLine(), 1);
    Keys(Qt::Key_PageUp);
    EXPECT_EQ(view.CaretLine(), 0);
    EXPECT_EQ(view.FirstVisibleLine(), 0);
    Keys(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.CaretLine(), 100);
    // The last line sits in the bottom row. With 8 lines in sight, for example, the first would be
    // 93.
    EXPECT_EQ(view.FirstVisibleLine(), 100 - page + 1);
}

TEST_F(CmdTextViewTest, TheWheelScrollsWithoutMovingTheCaret) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    view.SetText(text);
    QCoreApplication::processEvents();
    const QPoint at(20, 20);
    // An angle delta of 120 is one notch of a common mouse wheel, and a negative one scrolls
    // towards the end of the text.
    QWheelEvent down(QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &down);
    const int32_t first = view.FirstVisibleLine();
    EXPECT_GT(first, 0);
    EXPECT_EQ(view.Caret(), 0);
    // What the wheel brought into sight is what a click there hits.
    EXPECT_EQ(view.LineOf(view.PositionAt(view.PointAt(view.LineStart(first)) + QPoint(1, 2))),
              first);
    QWheelEvent up(QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &up);
    EXPECT_EQ(view.FirstVisibleLine(), 0);
}

TEST_F(CmdTextViewTest, MouseDragAndDoubleClickSelect) {
    // "beta_2" covers 6 to 12, "gamma" 13 to 18, and "second" starts at 20 because the line end
    // takes 18 and 19.
    view.SetText("alpha beta_2 gamma\nsecond line\nthird");
    Drag(6, 12);
    EXPECT_EQ(view.SelectedText(), "beta_2");
    // Across lines, and backwards.
    Drag(26, 3);
    EXPECT_EQ(view.SelectedText(), "ha beta_2 gamma\r\nsecond");
    // Shift and a click extend the selection.
    view.SetCaret(0);
    Mouse(QEvent::MouseButtonPress, CellOf(5) - QPoint(2, 0), Qt::LeftButton, Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonRelease, CellOf(5), Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedText(), "alpha");
    // A double click takes the word; moving on takes whole words.
    const QPoint inWord = CellOf(8);
    Mouse(QEvent::MouseButtonPress, inWord, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, inWord, Qt::NoButton);
    // Qt delivers a double click as press, release, double click, so the first click must come
    // before it as it would from a real mouse.
    Mouse(QEvent::MouseButtonDblClick, inWord, Qt::LeftButton);
    EXPECT_EQ(view.SelectedText(), "beta_2");
    // Position 15 is in the middle of "gamma", yet the selection must grow to the word's end at
    // 18.
    Mouse(QEvent::MouseMove, CellOf(15), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, CellOf(15), Qt::NoButton);
    EXPECT_EQ(view.SelectedText(), "beta_2 gamma");
    // A click below the last line puts the caret on it.
    Mouse(QEvent::MouseButtonPress, QPoint(300, 150), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, QPoint(300, 150), Qt::NoButton);
    EXPECT_EQ(view.Caret(), view.Length());
}

TEST_F(CmdTextViewTest, ClipboardCopyCutAndPaste) {
    view.SetText("one\ntwo\nthree");
    // Position 8 is the end of "two": three characters, two for the line end, three more.
    view.SetSelection(0, 8);
    Keys(Qt::Key_C, Qt::ControlModifier);
    // The clipboard carries "\n" alone. Pasting turns it back into "\r\n", as the next check
    // shows.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
    Keys(Qt::Key_End, Qt::ControlModifier);
    Keys(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "one\r\ntwo\r\nthreeone\r\ntwo");
    view.SetSelection(0, 5);
    Keys(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\n"));
    EXPECT_EQ(Text(), "two\r\nthreeone\r\ntwo");
    Keys(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.SelectedText(), Text());
}

TEST_F(CmdTextViewTest, WindowsCharactersRoundTripThroughTypingAndClipboard) {
    TypeText(QStringLiteral("Größe 5€ „x“"));
    EXPECT_EQ(Text(), "Größe 5€ „x“");
    // The same text as bytes, one for each character. The literal is split after \xDF because the
    // following "e" is a hex digit and would be read as part of the escape.
    EXPECT_EQ(Text(), "Gr\xF6\xDF"
                      "e 5\x80 \x84x\x93");
    Keys(Qt::Key_A, Qt::ControlModifier);
    Keys(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Größe 5€ „x“"));
    QGuiApplication::clipboard()->setText(QStringLiteral("ä€\nü"));
    Keys(Qt::Key_End, Qt::ControlModifier);
    Keys(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "Größe 5€ „x“ä€\r\nü");
    // A character outside Windows-1252 becomes "?".
    TypeText(QStringLiteral("\u0394"));
    EXPECT_EQ(Text().back(), '?');
}

TEST_F(CmdTextViewTest, RemovingTheHeadKeepsTheLinesInSight) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\n";
    view.SetText(text);
    view.SetCaret(view.LineStart(150));
    // Any scrolling still pending from the caret move has to finish here, or it could override the
    // scroll bar value set next.
    QCoreApplication::processEvents();
    view.verticalScrollBar()->setValue(100);
    ASSERT_EQ(view.FirstVisibleLine(), 100);
    view.RemoveHead(view.LineStart(60));
    EXPECT_EQ(view.LineText(0), "line 60");
    EXPECT_EQ(view.LineText(view.FirstVisibleLine()), "line 100");
    EXPECT_EQ(view.LineText(view.CaretLine()), "line 150");
    EXPECT_EQ(view.CaretColumn(), 0);
    // A cut inside a line end takes the whole line end.
    view.RemoveHead(8);
    EXPECT_EQ(view.LineText(0), "line 61");
}

TEST_F(CmdTextViewTest, LongLinesScrollSideways) {
    const std::string longLine = std::string(20000, 'x') + "END";
    view.SetText("short\n" + longLine + "\nlast");
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
    Keys(Qt::Key_Down);
    Keys(Qt::Key_End);
    EXPECT_EQ(view.Caret(), view.LineStart(1) + int32_t(longLine.size()));
    // The result is dropped. The call counts only for what it brings up to date in the view before
    // the scroll bar is read.
    view.FirstVisibleLine();
    // The line has 20003 characters, so even at 6 pixels each it is about 120000 pixels wide, and
    // showing its end needs an offset above 100000.
    EXPECT_GT(view.horizontalScrollBar()->value(), 100000);
    const QPoint caret = view.PointAt(view.Caret());
    EXPECT_GE(caret.x(), 0);
    EXPECT_LT(caret.x(), view.viewport()->width());
    // An input method places its window at the caret, in the widget's coordinates.
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QApplication::sendEvent(&view, &query);
    const QRect forInput = query.value(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(forInput.topLeft(), caret + view.viewport()->pos());
    EXPECT_GT(forInput.height(), 0);
    // The caret at the end of the long line shows "END" in sight.
    const QImage shown = view.viewport()->grab().toImage();
    int dark = 0;
    // Counts dark pixels in a strip up to 40 wide and 12 high that stops just before the caret, so
    // the caret's own pixels do not count. The lower bound keeps x inside the image.
    for (int x = std::max(caret.x() - 40, 0); x < caret.x(); ++x)
        for (int y = caret.y(); y < caret.y() + 12; ++y)
            dark += qGray(shown.pixel(x, y)) < 128;
    EXPECT_GT(dark, 10);
    Keys(Qt::Key_Home, Qt::ControlModifier);
    view.FirstVisibleLine();
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
}

TEST_F(CmdTextViewTest, PaintsTheLinesInSightAndTheSelection) {
    // Line k holds k % 10 + 1 hashes, so each line's width tells which it is.
    std::string text;
    for (int k = 0; k < 500; ++k)
        text += std::string(size_t(k % 10 + 1), '#') + "\n";
    view.SetText(text);
    view.verticalScrollBar()->setValue(237);
    view.SetSelection(view.LineStart(239), view.LineStart(240));
    QCoreApplication::processEvents();
    // Set again because selecting may have scrolled the view to the caret.
    view.verticalScrollBar()->setValue(237);
    // Focus goes before the picture is taken, so that a caret is not mistaken for text.
    view.clearFocus();
    const QImage shown = view.viewport()->grab().toImage();
    const int height =
        view.PointAt(view.LineStart(238)).y() - view.PointAt(view.LineStart(237)).y();
    const qreal cell = QFontMetricsF(view.font()).horizontalAdvance('#');
    const QColor highlight = view.palette().color(QPalette::Highlight);
    const int32_t visible = view.VisibleLineCount();
    // Four lines, 237 to 240, are the least that show the selected line with unselected ones on
    // both sides.
    ASSERT_GE(visible, 4);
    for (int32_t line = 237; line < 237 + visible; ++line) {
        SCOPED_TRACE(line);
        const int top = view.PointAt(view.LineStart(line)).y();
        // Stays -1 if the line has no dark pixel, which then fails the lower bound below.
        int right = -1;
        bool highlighted = false;
        for (int y = top; y < top + height; ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                if (pixel == highlight) highlighted = true;
                // The highlight colour may itself be dark, so it is left out of the search for
                // text.
                if (qGray(pixel.rgb()) < 100 && pixel != highlight) right = std::max(right, x);
            }
        const int hashes = line % 10 + 1;
        EXPECT_EQ(highlighted, line == 239);
        if (line == 239) continue; // the selected line is drawn in the selection's colours
        const int left = view.PointAt(view.LineStart(line)).x();
        EXPECT_GT(right, left + int((hashes - 1) * cell)) << hashes;
        EXPECT_LE(right, left + int(hashes * cell) + 1) << hashes;
    }
    // Below the last line nothing is drawn.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    const QImage end = view.viewport()->grab().toImage();
    const int below = view.PointAt(view.Length()).y() + height;
    // The text ends with a line end, so its last line is empty and the search starts one line
    // height below it. ASSERT stops at the first dark pixel instead of reporting each one.
    for (int y = below; y < end.height(); ++y)
        for (int x = 0; x < end.width(); ++x)
            ASSERT_GE(qGray(end.pixel(x, y)), 200) << x << "," << y;
}

// Enter on an earlier line of the command window runs that line again.
TEST_F(CmdFrameTest, EnterOnAnEarlierLineRunsIt) {
    Type("?3*4");
    Key(Qt::Key_Return);
    Type("?1+1");
    Key(Qt::Key_Return);
    ASSERT_EQ(Text(), ">?3*4\r\n12\r\n>?1+1\r\n2\r\n>");
    CmdTextView* edit = window->Edit();
    // Position 2 lies in the first line, after the prompt and the "?".
    const QPoint onLine = edit->PointAt(2) + QPoint(1, 3);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(onLine), QPointF(onLine), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(onLine), QPointF(onLine),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &release);
    EXPECT_EQ(edit->CaretLine(), 0);
    Key(Qt::Key_Return);
    // The command is not copied to the last prompt. Only its result and a new prompt are added
    // after it, and the caret returns to the end.
    EXPECT_EQ(Text(), ">?3*4\r\n12\r\n>?1+1\r\n2\r\n>\r\n12\r\n>");
    EXPECT_EQ(edit->Caret(), edit->Length());
}

// Output that fills the window far beyond its limit keeps the newest text and
// follows it: the last line is in sight.
TEST_F(CmdFrameTest, LongOutputIsTrimmedAndFollowed) {
    // The numbers have one to four digits, so with "\r\n" the lines take 15 to 18 bytes each,
    // 52890 in all.
    for (int i = 0; i < 3000; ++i)
        window->AppendOutput(("output line " + std::to_string(i) + "\n").c_str());
    CmdTextView* edit = window->Edit();
    EXPECT_LE(edit->Length(), CmdFrame::kTextLimit);
    EXPECT_NE(Text().find("output line 2999\r\n"), std::string::npos);
    EXPECT_EQ(Text().find("output line 10\r\n"), std::string::npos);
    const int32_t first = edit->FirstVisibleLine();
    EXPECT_LE(first, edit->CaretLine());
    // Together with the check above, this puts the caret's line between the first and the last
    // line in sight.
    EXPECT_GT(first + edit->VisibleLineCount(), edit->CaretLine());
    EXPECT_EQ(edit->Caret(), edit->Length());
}

} // namespace
