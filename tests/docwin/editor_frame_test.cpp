// The editor window as a person meets it: opened by the client's command, typed
// into, saved and opened again, asked about its changes on close, converted
// between plain and rich text, previewed in pages and kept in projects.
#include "docwin/editor_frame.h"

#include "support/shell/shell_fixture.h"
#include "editor_fixture.h"
#include "docwin/rtf_stream.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"
#include "plotwin/plot_print.h"
#include "plotwin/print_preview.h"
#include "datafiles/dialogs/datafiles_resources.h"
#include "shell/frame/app_printer.h"
#include "shell/client/velquo.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "shell/shell_messages.h"
#include "uikit/controls/small_helpers.h"
#include "uikit/dialogs/color_dialog.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPrinter>
#include <QUrl>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Runs the client's editor windows as a person would and checks what reaches the text, the
// captions, the files and the projects. Editors are opened by the client's menu command and driven
// by keys, commands and a dropped file, while hooks and queued answers stand in for the dialogs.
// Those must be in place before the action, because a modal dialog runs inside it. FileBytes
// returns a file's exact bytes, so encoding and line ends are visible, or "<missing>" if it cannot
// be opened. The hooks are global: DialogAnswers removes its own on destruction, the others are
// reset by a call right after use.
std::string FileBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    const QByteArray b = f.readAll();
    return std::string(b.constData(), size_t(b.size()));
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // Opened without text translation, so "\r\n" reaches the disk exactly as given; the file is
    // closed when f goes out of scope, before the caller reads it.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
}

class EditorTest : public EditorWindowsTest {
protected:
    // A new editor through the client's menu command.
    EditFrame* OpenEditor() {
        // A new editor becomes the active child, and that is how it is found; the result is null
        // if the active child is no editor.
        win::Window::RouteCommand(client, CM_EDITOR);
        return dynamic_cast<EditFrame*>(client->Windows().ActiveChild());
    }
    // Asks the client for its current windows instead of keeping pointers, which matters after a
    // project has been opened and brought its own editors.
    std::vector<EditFrame*> Editors() const {
        std::vector<EditFrame*> all;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* e = dynamic_cast<EditFrame*>(w)) all.push_back(e);
        return all;
    }
};

TEST_F(EditorTest, MenuCommandOpensANumberedPlainTextEditor) {
    EditFrame* first = OpenEditor();
    ASSERT_NE(first, nullptr);
    // The caption counts from the first id of the editors' range.
    const int32_t id = first->WindowId();
    ASSERT_GE(id, 5202);
    ASSERT_LE(id, 5301);
    // The range 5202 to 5301 has room for 100 editors; id 5202 is captioned "Editor 0" and 5301
    // "Editor 99".
    EXPECT_EQ(first->GetWindowText(), "Editor " + std::to_string(id - 5202));
    EXPECT_FALSE(first->Edit()->RichText());
    EXPECT_EQ(first->Widget()->size(), QSize(500, 300));
    EditFrame* second = OpenEditor();
    ASSERT_NE(second, nullptr);
    // The first editor is still open and holds its id, so the second gets the next one.
    EXPECT_EQ(second->WindowId(), id + 1);
    EXPECT_EQ(second->GetWindowText(), "Editor " + std::to_string(id + 1 - 5202));
    EXPECT_EQ(client->Windows().ActiveChild(), second);
}

TEST_F(EditorTest, TypedTextIsSavedWithCrLfInWindows1252AndReadBack) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    EditorType(e->Edit(), "Grüße\n€ 5");
    const std::string file = Path("brief.txt");
    {
        // The block limits the hook to this one save; the request is made while the key event is
        // being handled.
        DialogAnswers answers(file);
        EditorKey(e->Edit(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(answers.requests.size(), 1u);
        EXPECT_EQ(answers.requests[0].title, "Datei speichern unter... (*.txt)");
        EXPECT_EQ(answers.requests[0].filterIndex, 3);
        EXPECT_TRUE(answers.requests[0].save);
    }
    // In Windows-1252 ü, ß and € are the single bytes FC, DF and 80, and the Enter key is written
    // as CR LF. The literal is split because "\xDFe" would read the e as another hex digit.
    EXPECT_EQ(FileBytes(file), "Gr\xFC\xDF"
                               "e\r\n\x80 5");
    EXPECT_EQ(e->Edit()->FileName(), file);
    EXPECT_EQ(e->GetWindowText(), e->OwnCaption() + " - " + file);
    // Saving clears the modified flag, on which the question at closing depends.
    EXPECT_FALSE(e->Edit()->IsModified());

    // A second editor opens the file with Ctrl+O.
    EditFrame* other = OpenEditor();
    ASSERT_NE(other, nullptr);
    {
        DialogAnswers answers(file);
        EditorKey(other->Edit(), Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(answers.requests.size(), 1u);
        EXPECT_EQ(answers.requests[0].title, "Text- oder RTF-Datei öffnen");
    }
    // CR LF has become a single line break again and the three special characters have survived
    // the round trip.
    EXPECT_EQ(Text(other->Edit()), "Grüße\n€ 5");
    EXPECT_FALSE(other->Edit()->RichText());
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(EditorTest, SavingOverAFileReplacesItWhole) {
    const std::string file = Path("alt.txt");
    // The old file is far longer than the new text: if it were only written over from the start,
    // 4996 of the 5000 x would remain after "kurz".
    WriteBytes(file, std::string(5000, 'x'));
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    EditorType(e->Edit(), "kurz");
    DialogAnswers answers(file);
    // true saves as plain text, false as RTF.
    ASSERT_TRUE(e->Edit()->SaveAsWithFormat(true));
    EXPECT_EQ(FileBytes(file), "kurz");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(EditorTest, ClosingAModifiedEditorAsksAndFollowsTheAnswer) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    EditorType(e->Edit(), "Notiz");
    // Cancel keeps the window.
    driver.AnswerNextBox(win::IDCANCEL);
    // CanClose() only asks and saves; it does not close the window, so the same editor can be
    // asked again below with another answer.
    EXPECT_FALSE(e->CanClose());
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Der Text in (unbenannt) wurde geändert.\n\nSollen die Änderungen gespeichert "
              "werden?");
    EXPECT_EQ(driver.Boxes()[0].buttons, (std::vector<std::string>{"Ja", "Nein", "Abbrechen"}));
    // Yes saves through the save dialog before the window may close.
    const std::string file = Path("notiz.txt");
    // Two replies are needed: Yes for the box, then a file name for the save dialog, since this
    // text has none yet.
    driver.AnswerNextBox(win::IDYES);
    {
        DialogAnswers answers(file);
        EXPECT_TRUE(e->CanClose());
    }
    EXPECT_EQ(FileBytes(file), "Notiz");
    // An unchanged text closes without a question.
    driver.ClearBoxes();
    // The save has cleared the modified flag, so there is nothing left to ask.
    EXPECT_TRUE(e->CanClose());
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(EditorTest, RichTextKeepsItsFormattingThroughAnRtfFile) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    // Converting an empty text asks nothing.
    win::Window::RouteCommand(e, CM_EDIT_RICHTEXT);
    ASSERT_TRUE(e->Edit()->RichText());
    EXPECT_TRUE(driver.Boxes().empty());
    EditorType(e->Edit(), "normal ");
    // Ctrl+Shift+F switches bold on, and the same keys after "fett" switch it off, so only these
    // four characters are bold.
    EditorKey(e->Edit(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EditorType(e->Edit(), "fett");
    EditorKey(e->Edit(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    // Braces mark groups in RTF and ä lies outside ASCII, so the writer must escape all three or
    // the text would not come back the same.
    EditorType(e->Edit(), " {ä}\nzwei");
    // Centring applies to the paragraph holding the cursor, here the last one, "zwei".
    win::Window::RouteCommand(e, CM_EDIT_CENTER);
    const std::string file = Path("text.rtf");
    {
        DialogAnswers answers(file);
        ASSERT_TRUE(e->Edit()->SaveAsWithFormat(false));
        EXPECT_EQ(answers.requests[0].title, "RTF-Datei speichern unter... (*.rtf)");
    }
    const std::string bytes = FileBytes(file);
    EXPECT_TRUE(rtf::LooksLikeRtf(bytes)) << bytes;
    // E4 is ä in Windows-1252, written in RTF as a hex escape.
    EXPECT_NE(bytes.find("\\'e4"), std::string::npos) << bytes;

    EditFrame* other = OpenEditor();
    ASSERT_NE(other, nullptr);
    {
        DialogAnswers answers(file);
        ASSERT_TRUE(other->Edit()->Open());
    }
    // A new editor starts in plain text; opening the RTF file has switched its mode.
    ASSERT_TRUE(other->Edit()->RichText());
    EXPECT_EQ(Text(other->Edit()), "normal fett {ä}\nzwei");
    QTextDocument* doc = other->Edit()->document();
    QTextCursor probe(doc);
    // charFormat() describes the character before the cursor. "normal " fills places 0 to 6 and
    // "fett" 7 to 10, so position 9 reads the e of "fett" and position 3 an ordinary letter.
    probe.setPosition(9); // inside "fett"
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
    probe.setPosition(3);
    EXPECT_NE(probe.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(doc->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    // Selecting the mixed text shows bold as indeterminate.
    other->Edit()->SetSelection(3, 10);
    // CommandState() gives 1 for on, 0 for off, 2 for mixed and -1 for not available. Places 3 to
    // 9 cover ordinary and bold letters, whereas 8 to 9 below are all bold.
    EXPECT_EQ(other->Edit()->CommandState(CM_EDIT_BOLD), 2);
    other->Edit()->SetSelection(8, 10);
    EXPECT_EQ(other->Edit()->CommandState(CM_EDIT_BOLD), 1);
}

TEST_F(EditorTest, ConvertingRichTextToPlainAsksFirst) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    e->Edit()->ToRichText();
    EditorType(e->Edit(), "abc");
    // The text is not empty, so the conversion asks; No has to leave the rich mode as it is.
    driver.AnswerNextBox(win::IDNO);
    win::Window::RouteCommand(e, CM_EDIT_RICHTEXT); // in rich mode: to plain text
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Textformat wählen:");
    EXPECT_TRUE(e->Edit()->RichText());
    driver.AnswerNextBox(win::IDYES);
    // The plain-text command leads to the same conversion as the rich-text command does in rich
    // mode.
    win::Window::RouteCommand(e, CM_EDIT_PLAINTEXT);
    EXPECT_FALSE(e->Edit()->RichText());
    EXPECT_EQ(Text(e->Edit()), "abc");
    // The formatting commands are off in plain text.
    EXPECT_EQ(e->Edit()->CommandState(CM_EDIT_BOLD), -1);
}

TEST_F(EditorTest, ABinaryFileOpensOnlyAsTextWithAWarning) {
    const std::string file = Path("daten.bin");
    // The literal is split because a, b and c are hex digits and would be drawn into "\x02". The
    // length 5 counts two control characters and three letters.
    WriteBytes(file, std::string("\x01\x02"
                                 "abc",
                                 5));
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    // In rich mode the command below tries the file as RTF. These bytes are none, so it falls back
    // to text, says so in a box and leaves the editor in plain mode.
    e->Edit()->ToRichText();
    DialogAnswers answers(file);
    win::Window::RouteCommand(e, CM_EDIT_OPENFORMAT);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Die Datei konnte nur als Text geöffnet werden"),
              std::string::npos)
        << driver.Boxes()[0].text;
    EXPECT_EQ(driver.Boxes()[0].caption, "Datei im RTF-Format öffnen:");
    EXPECT_FALSE(e->Edit()->RichText());
    // Both control characters must arrive in the text unchanged.
    EXPECT_EQ(Text(e->Edit()), std::string("\x01\x02"
                                           "abc",
                                           5));
}

TEST_F(EditorTest, AFailedAutomaticOpenKeepsTextAndMode) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    e->Edit()->ToRichText();
    EditorType(e->Edit(), "bleibt");
    // Without this the open would first ask about the typed text, and the single box expected
    // below would not be the one about reading.
    e->Edit()->SetModified(false);
    DialogAnswers answers(Path("fehlt.txt"));
    EXPECT_FALSE(e->Edit()->Open());
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Die Datei konnte nicht gelesen werden"),
              std::string::npos);
    // A failed read must change nothing: neither the mode nor the text may be given up before the
    // file has been read.
    EXPECT_TRUE(e->Edit()->RichText());
    EXPECT_EQ(Text(e->Edit()), "bleibt");
}

TEST_F(EditorTest, CtrlPlusGrowsANinePixelFontByOne) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    // Stands for a font dialog closed with OK. The size is set in pixels, so the steps below do
    // not depend on the screen's resolution.
    SetFontDialogHookForTesting([](QFont& font) {
        font = QFont(QStringLiteral("Courier New"));
        font.setPixelSize(9);
        return true;
    });
    win::Window::RouteCommand(e, CM_EDIT_FONT);
    SetFontDialogHookForTesting(nullptr);
    EXPECT_EQ(e->Edit()->font().pixelSize(), 9);
    // One pixel per key: 9 + 1 = 10, then 10 - 1 - 1 = 8.
    EditorKey(e->Edit(), Qt::Key_Plus, Qt::ControlModifier, QStringLiteral("+"));
    EXPECT_EQ(e->Edit()->font().pixelSize(), 10);
    EditorKey(e->Edit(), Qt::Key_Minus, Qt::ControlModifier, QStringLiteral("-"));
    EditorKey(e->Edit(), Qt::Key_Minus, Qt::ControlModifier, QStringLiteral("-"));
    EXPECT_EQ(e->Edit()->font().pixelSize(), 8);
}

TEST_F(EditorTest, PreviewRendersEveryPageOfALongText) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "Zeile " + std::to_string(i) + "\n";
    // Set in one go, as only the length of the text matters here; 150 lines are more than one page
    // holds.
    e->Edit()->setPlainText(win::ToQString(text));
    PreviewFrame* preview = e->CmPreview();
    ASSERT_NE(preview, nullptr);
    // The text fills more than one page: a second page window shows page 2.
    preview->SetPageCount(2);
    preview->LayoutPages();
    // Page numbers count from 1, the page windows used below from 0.
    EXPECT_EQ(preview->ShownPagesForTesting(), (std::vector<int32_t>{1, 2}));
    const PreviewPage* page = preview->PageWindow(0);
    ASSERT_NE(page, nullptr);
    const QImage image = page->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    // Ink lies inside the margins: none in the top fifth of the left margin area.
    int inked = 0, inMargin = 0;
    // The margin is scaled to the picture: at a width of 420 pixels it would be 420 * 20 / 210 =
    // 40.
    const int marginX = int(image.width() * 20.0 / 210.0); // 2 cm of an A4 sheet
    // Two pixels on each side are left out, so that anything drawn along the edge of the page
    // window is not taken for text.
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++inked;
                // Two pixels of tolerance allow for rounding and for the smoothed edges of
                // letters.
                if (x < marginX - 2) ++inMargin;
            }
    // Proves that text was drawn at all; on an empty page the margin check below would pass
    // without meaning anything.
    EXPECT_GT(inked, 50);
    EXPECT_EQ(inMargin, 0);
    preview->CloseWindow();
}

TEST_F(EditorTest, TitleAndTextComeBackFromTheProject) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    EditorType(e->Edit(), "Inhalt");
    const std::string brief = Path("brief.txt");
    {
        DialogAnswers answers(brief);
        ASSERT_TRUE(e->Edit()->SaveAsWithFormat(true));
    }
    // The colon and the trailing blank are there on purpose: the project separates its entries
    // with colons, and both characters must return unchanged.
    e->Edit()->SetTitle("A:B ");
    e->Edit()->SetDocTitle();
    EXPECT_EQ(e->GetWindowText(), "A:B ");
    e->Edit()->SetSelection(1, 3);
    // Noted before the project is opened, since e is not to be used after that.
    const int32_t id = e->WindowId();

    const std::string project = Path("p.dpr");
    ASSERT_TRUE(client->Projects().SaveProject(project.c_str(), 0));
    // The project took the text over: unlinked, the caption names the file.
    EXPECT_TRUE(e->Edit()->FileName().empty());
    // The project now holds the text, so the link to brief.txt is cut, though its name is kept for
    // the caption and for the next save dialog.
    EXPECT_TRUE(e->Edit()->TakenOver());
    EXPECT_EQ(e->GetWindowText(), "A:B (~ brief.txt)");

    // Opening brings the project's own windows, so the editor is looked up anew and no longer
    // reached through e.
    ASSERT_TRUE(client->Projects().OpenProject(project.c_str(), false));
    const std::vector<EditFrame*> editors = Editors();
    ASSERT_EQ(editors.size(), 1u);
    EditFrame* back = editors[0];
    EXPECT_EQ(back->WindowId(), id);
    EXPECT_EQ(Text(back->Edit()), "Inhalt");
    EXPECT_EQ(back->Edit()->Title(), "A:B ");
    // FileName() was emptied by the save, but the name for the dialog travels with the project.
    EXPECT_EQ(back->Edit()->DialogFileName(), brief);
    EXPECT_TRUE(back->Edit()->TakenOver());
    EXPECT_FALSE(back->Edit()->RichText());
    EXPECT_EQ(back->Edit()->SelStart(), 1);
    EXPECT_EQ(back->Edit()->SelEnd(), 3);
    EXPECT_EQ(back->GetWindowText(), "A:B (~ brief.txt)");
    // Loading puts in text, title and selection, and none of this may count as a change to the
    // editor or the project.
    EXPECT_FALSE(back->Edit()->IsModified());
    EXPECT_FALSE(client->Projects().ProjectModified());
    // The next save asks for a name again.
    DialogAnswers answers(Path("neu.txt"));
    ASSERT_TRUE(back->Edit()->Save());
    // With no linked file Save() has no target of its own and must go through the dialog.
    EXPECT_EQ(answers.requests.size(), 1u);
}

TEST_F(EditorTest, TheFileNameEntryDoublesTheColonsOfTheTitle) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    e->Edit()->SetTitle("A:B");
    e->Edit()->SetDialogFileName("/tmp/x.txt");
    const std::string project = Path("t.dpr");
    ASSERT_TRUE(client->Projects().SaveProject(project.c_str(), 0));
    const std::string bytes = FileBytes(project);
    // A doubled colon belongs to the title and a single one ends it: "A:B" is written as "A::B",
    // followed by ":" and the file name.
    EXPECT_NE(bytes.find(":A::B:/tmp/x.txt"), std::string::npos);
}

TEST_F(EditorTest, AnEmptyEditorWritesNoHeaderAndComesBackAsRichText) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    const std::vector<uint8_t> record = e->TextRecordBytes();
    // Checked with ASSERT, because the next line reads the first byte.
    ASSERT_FALSE(record.empty());
    // An opening brace is how RTF begins. With no header before it, nothing tells the loader that
    // the editor was in plain mode, so the record comes back as rich text.
    EXPECT_EQ(record[0], '{');
    ASSERT_TRUE(e->LoadTextRecord(record.data(), record.size()));
    EXPECT_TRUE(e->Edit()->RichText());
    EXPECT_TRUE(e->Edit()->document()->isEmpty());
}

TEST_F(EditorTest, CtrlTSetsAndTheSecondButtonRemovesTheTitle) {
    // Done before Ctrl+T, which opens a dialog that needs these resources.
    RegisterDatafilesResources();
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    // The steps are queued first, as the dialog runs inside the key event and EditorKey returns
    // only after it has closed. 15438 is the input field, and 15436 further down is the button
    // that removes the title.
    driver.OnNextModal([](win::Window& d) {
        win::TestDriver::TypeText(d, 15438, "Messung 1");
        win::TestDriver::Click(d, win::IDOK);
    });
    EditorKey(e->Edit(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(e->GetWindowText(), "Messung 1");
    EXPECT_EQ(e->Edit()->CommandState(CM_EDIT_TITLE), 1);
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, 15436); });
    EditorKey(e->Edit(), Qt::Key_T, Qt::ControlModifier);
    // Without a title the caption falls back to the editor's own, and the command loses its tick.
    EXPECT_EQ(e->GetWindowText(), e->OwnCaption());
    EXPECT_EQ(e->Edit()->CommandState(CM_EDIT_TITLE), 0);
}

TEST_F(EditorTest, AnAutomaticOpenOfATextFileLeavesRichText) {
    const std::string file = Path("liste.txt");
    WriteBytes(file, "eins\r\nzwei\r\n");
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    // The editor is in rich mode but empty, so opening may change the mode without asking.
    e->Edit()->ToRichText();
    DialogAnswers answers(file);
    ASSERT_TRUE(e->Edit()->Open());
    EXPECT_FALSE(e->Edit()->RichText());
    // Each CR LF becomes one line break, the one at the end of the file included.
    EXPECT_EQ(Text(e->Edit()), "eins\nzwei\n");
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(EditorTest, PrintingWritesThePagesToThePrinter) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    EditorType(e->Edit(), "Gedruckt");
    AppPrinter* printer = GetAppPrinter(e);
    ASSERT_NE(printer, nullptr);
    const QString pdf = dir.filePath(QStringLiteral("druck.pdf"));
    // Output goes to a file in the test's folder, so no printer is needed; 210 by 297 millimetres
    // is an A4 sheet.
    printer->SetPdfOutputForTesting(pdf, 210, 297, 150);
    int dialogs = 0;
    // Returning true stands for a confirmed dialog, and the counter shows that it came up exactly
    // once. The lambda refers to a local variable, so it is taken out again before the test ends.
    SetPrintDialogRunnerForTesting([&](QPrinter&, QWidget*) {
        ++dialogs;
        return true;
    });
    EditorKey(e->Edit(), Qt::Key_P, Qt::ControlModifier);
    SetPrintDialogRunnerForTesting(nullptr);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(driver.Boxes().empty());
    // A PDF file begins with these five bytes; a missing file would give "<missi" cut to five
    // characters and fail.
    EXPECT_EQ(FileBytes(pdf.toStdString()).substr(0, 5), "%PDF-");
}

TEST_F(EditorTest, ADroppedFileOpensAfterTheChangesQuestion) {
    const std::string file = Path("gezogen.txt");
    WriteBytes(file, "gezogen");
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    EditorType(e->Edit(), "alt");
    // Both events keep only a pointer to data, so it has to live until the drop is done.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    // In a text edit the drag events arrive at the viewport, not at the outer widget.
    QWidget* target = e->Edit()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // No gives up the typed "alt" without saving; the box comes up while the drop is being
    // handled.
    driver.AnswerNextBox(win::IDNO);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(Text(e->Edit()), "gezogen");
    EXPECT_EQ(e->Edit()->FileName(), file);
}

TEST_F(EditorTest, PageSetupKeepsTheChosenMarginsInTheWindow) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    // The window's margins reach the dialog; the chosen ones come back.
    QMarginsF shown;
    // Takes the dialog's place: it notes the margins the window passed in, then sets others as a
    // user would and confirms.
    AppPrinter::SetPageSetupRunnerForTesting([&](QPrinter& printer, QWidget*) {
        shown = printer.pageLayout().margins(QPageLayout::Millimeter);
        QPageLayout layout = printer.pageLayout();
        // The unit has to be set first, because setMargins() reads its numbers in the layout's
        // current unit.
        layout.setUnits(QPageLayout::Millimeter);
        layout.setMargins(QMarginsF(10, 15, 12, 18));
        printer.setPageLayout(layout);
        return true;
    });
    win::Window::RouteCommand(e, CM_EDIT_PAGESETUP);
    AppPrinter::SetPageSetupRunnerForTesting(nullptr);
    // A new editor starts with 25 mm on the left and 20 mm at the top.
    EXPECT_NEAR(shown.left(), 25.0, 0.01);
    EXPECT_NEAR(shown.top(), 20.0, 0.01);
    const int32_t* page = e->Edit()->PageSetup();
    // Margins are kept in hundredths of a millimetre, in the order left, top, right, bottom: 10 mm
    // becomes 1000 and 15 mm becomes 1500.
    EXPECT_EQ(page[0], 1000);
    EXPECT_EQ(page[1], 1500);
    EXPECT_EQ(page[2], 1200);
    EXPECT_EQ(page[3], 1800);
    EXPECT_EQ(page[4], 8);
}

TEST_F(EditorTest, SearchFindsGoesRoundAndReplaces) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    EditorType(e->Edit(), "Wert a, Wert b, wert c");
    // Typing leaves the cursor at the end; the search is to start from the front.
    e->Edit()->SetSelection(0, 0);
    driver.OnNextModal([](win::Window& d) {
        win::TestDriver::TypeText(d, IDC_SEARCH_TEXT, "wert");
        // Case now counts, so "wert" passes over "Wert" at 0 and at 8. "Wert a, " has 8
        // characters, which puts the third word at 2 * 8 = 16.
        win::TestDriver::Click(d, IDC_SEARCH_CASE);
        win::TestDriver::Click(d, win::IDOK);
    });
    win::Window::RouteCommand(e, CM_EDIT_FIND);
    EXPECT_EQ(e->Edit()->SelStart(), 16);
    // F3 goes round to the same place: the only one of that case.
    EditorKey(e->Edit(), Qt::Key_F3);
    EXPECT_EQ(e->Edit()->SelStart(), 16);
    EXPECT_TRUE(driver.Boxes().empty());
    // Replace all, without the case switch.
    driver.OnNextModal([](win::Window& d) {
        win::TestDriver::TypeText(d, IDC_SEARCH_TEXT, "Wert");
        win::TestDriver::TypeText(d, IDC_SEARCH_REPLACEMENT, "Werte");
        // The dialog remembers the switch from the search before, so this click turns it off.
        win::TestDriver::Click(d, IDC_SEARCH_CASE);
        win::TestDriver::Click(d, IDC_SEARCH_REPLACEALL);
    });
    win::Window::RouteCommand(e, CM_EDIT_REPLACE);
    // "Werte" itself contains "Wert", so text already replaced must not be searched again. With
    // case ignored "wert c" is changed as well.
    EXPECT_EQ(Text(e->Edit()), "Werte a, Werte b, Werte c");
    // A text that is not there says so.
    driver.OnNextModal([](win::Window& d) {
        win::TestDriver::TypeText(d, IDC_SEARCH_TEXT, "fehlt");
        win::TestDriver::Click(d, win::IDOK);
    });
    win::Window::RouteCommand(e, CM_EDIT_FIND);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "\"fehlt\" wurde nicht gefunden.");
}

// Clicks a custom colour cell of the colour dialog.
void PickCustomColour(win::Window& dialog, int cell) {
    auto* grid = dynamic_cast<ColorGrid*>(dialog.ChildWithId(IDC_COLOR_CUSTOM));
    ASSERT_NE(grid, nullptr);
    const win::RECT r = grid->CellRect(cell);
    // The middle of the cell, well away from its borders.
    const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QWidget* w = grid->Widget();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(w->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The last button argument names the buttons still held: the left one during the press, none
    // once it is released.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(w->mapToGlobal(at)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    win::TestDriver::Click(dialog, win::IDOK);
}

TEST_F(EditorTest, TextAndHighlightColoursGoOnTheSelection) {
    RegisterUikitResources();
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    // Plain text has no colours.
    EXPECT_EQ(e->Edit()->CommandState(CM_EDIT_COLOR), -1);
    // Colours belong to rich text, so the mode is changed before the text is typed and selected.
    e->Edit()->ToRichText();
    EditorType(e->Edit(), "rot");
    e->Edit()->SetSelection(0, 3);
    // Cell 1 holds the pure red and cell 4 the yellow that are checked at the end.
    driver.OnNextModal([](win::Window& d) { PickCustomColour(d, 1); });
    win::Window::RouteCommand(e, CM_EDIT_COLOR);
    driver.OnNextModal([](win::Window& d) { PickCustomColour(d, 4); });
    win::Window::RouteCommand(e, CM_EDIT_HIGHLIGHT);
    QTextCursor probe(e->Edit()->document());
    // Position 2 reads the second letter, which lies inside the selection; text colour and
    // highlight must both be on it, the second not replacing the first.
    probe.setPosition(2);
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(probe.charFormat().background().color(), QColor(255, 224, 0));
}

TEST_F(EditorTest, TheContextMenuFollowsTheTextMode) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    // Reads the latest menu at the time of the call, so the same lambda serves both modes. Entries
    // without text, such as separators, are left out.
    auto texts = [&] {
        std::vector<std::string> out;
        for (const win::MenuItem& item : driver.Menus().back().items)
            if (!item.text.empty()) out.push_back(item.text);
        return out;
    };
    QContextMenuEvent plain(QContextMenuEvent::Mouse, QPoint(5, 5),
                            e->Edit()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(e->Edit()->viewport(), &plain);
    ASSERT_EQ(driver.Menus().size(), 1u);
    EXPECT_EQ(texts(), (std::vector<std::string>{"&Ausschneiden", "&Kopieren", "&Einfügen",
                                                 "Fenstert&itel vorgeben", "&Schriftart wählen"}));
    e->Edit()->ToRichText();
    // The menu's choice runs: the bullet command of the rich-text menu.
    driver.ChooseNextMenuItem(CM_EDIT_BULLET);
    // Opened by keyboard this time; the choice queued above is taken as soon as the menu appears.
    QContextMenuEvent rich(QContextMenuEvent::Keyboard, QPoint(0, 0),
                           e->Edit()->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(e->Edit()->viewport(), &rich);
    ASSERT_EQ(driver.Menus().size(), 2u);
    EXPECT_EQ(texts().size(), 10u);
    // State 1 shows that the chosen command really ran on the text.
    EXPECT_EQ(e->Edit()->CommandState(CM_EDIT_BULLET), 1);
}

TEST_F(EditorTest, CtrlPlusGrowsTheSelectionsFontInRichText) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    e->Edit()->ToRichText();
    EditorType(e->Edit(), "abc");
    e->Edit()->SetSelection(0, 3);
    QTextCharFormat nine;
    // 96 pixels make 72 points, so 9 pixels are 6.75 points and the expected 10 pixels are 7.5. In
    // rich text the step changes the format of the selected characters, in plain text the font of
    // the whole edit.
    nine.setFontPointSize(9 * 72.0 / 96.0); // 9 pixels
    e->Edit()->mergeCurrentCharFormat(nine);
    EditorKey(e->Edit(), Qt::Key_Plus, Qt::ControlModifier, QStringLiteral("+"));
    QTextCursor probe(e->Edit()->document());
    probe.setPosition(2);
    EXPECT_NEAR(probe.charFormat().fontPointSize() * 96.0 / 72.0, 10.0, 1e-6);
}

TEST_F(EditorTest, TheRecentListsOfferTheFilesSavedAndOpened) {
    EditFrame* e = OpenEditor();
    ASSERT_NE(e, nullptr);
    EditorType(e->Edit(), "zuletzt");
    const std::string file = Path("zuletzt.txt");
    {
        DialogAnswers answers(file);
        ASSERT_TRUE(e->Edit()->SaveAsWithFormat(true));
    }
    EditFrame* other = OpenEditor();
    ASSERT_NE(other, nullptr);
    // The first entry of the recent files opens without a dialog.
    win::Window::RouteCommand(other, shell::CM_WINRECENT_FIRST);
    // No file dialog hook is set at this point; the path comes from the list, where the save above
    // has put it.
    EXPECT_EQ(Text(other->Edit()), "zuletzt");
    EXPECT_EQ(other->Edit()->FileName(), file);
    // The first recent folder asks for a file in it.
    EditFrame* third = OpenEditor();
    ASSERT_NE(third, nullptr);
    DialogAnswers answers(file);
    win::Window::RouteCommand(third, shell::CM_WINRECENT2_FIRST);
    ASSERT_EQ(answers.requests.size(), 1u);
    // The folder is passed with a closing slash and no file name, so the dialog starts inside it.
    EXPECT_EQ(answers.requests[0].initialName, dir.path().toStdString() + "/");
    EXPECT_EQ(Text(third->Edit()), "zuletzt");
}

} // namespace
