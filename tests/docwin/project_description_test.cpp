// The project-description window as a person meets it: opened and toggled by the
// client's command, written into, closed without a question, and kept with the
// project through saving and opening it again.
#include "docwin/project_description.h"

#include "support/shell/shell_fixture.h"
#include "editor_fixture.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/help.h"
#include "uikit/dialogs/help_services.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"
#include "shell/client/velquo.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <string>

namespace {

// Drives the project-description window through the client's command routing and checks what it
// shows, what it stores and how it answers keys and dropped files. Command() both sends the
// command and looks the window up, so one call can open, hide or show it depending on its state at
// that moment. The tests type into its editor and then save, close or reopen, following the text
// from the editor into the project and back. Reopening a project can replace the window, so those
// tests look it up again.
class DescriptionTest : public EditorWindowsTest {
protected:
    // The result is the window found after the command, not proof that it is visible: a window
    // toggled off is still found.
    PDocFrame* Command() {
        win::Window::RouteCommand(client, CM_PROJECTDESCRIPTION_WINDOW);
        return FindProjectDescription(client);
    }
    // The check mark of the main-menu entry.
    int Checked() {
        // Asks for the state as a menu would: the routed handler fills in the enabler, and its
        // check mark is read back.
        win::CommandEnabler ce;
        ce.id = CM_PROJECTDESCRIPTION_WINDOW;
        win::Window::RouteCommandEnable(client, ce);
        return ce.checked;
    }
};

TEST_F(DescriptionTest, CommandOpensTheRichTextWindowWithoutProjectName) {
    EXPECT_EQ(Checked(), 0);
    PDocFrame* f = Command();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->WindowId(), 5101);
    EXPECT_EQ(f->GetWindowText(), "Projektbeschreibung");
    EXPECT_TRUE(f->Edit()->RichText());
    EXPECT_TRUE(f->Edit()->DescriptionMode());
    EXPECT_EQ(f->Widget()->size(), QSize(600, 400));
    EXPECT_EQ(Checked(), 1);
}

TEST_F(DescriptionTest, TheCommandTogglesTheActiveWindowOffTheLayer) {
    // The layer is chosen before the window opens, because the toggle below acts on the current
    // layer.
    client->Layers().SwitchLayer(1);
    PDocFrame* f = Command();
    ASSERT_NE(f, nullptr);
    // Precondition for the next press, which hides the window only because it is the active child.
    ASSERT_EQ(client->Windows().ActiveChild(), f);
    EXPECT_TRUE(f->IsWindowVisible());
    // Second press while it is active: off the current layer.
    EXPECT_EQ(Command(), f);
    EXPECT_FALSE(f->IsWindowVisible());
    // Third press shows it again.
    EXPECT_EQ(Command(), f);
    EXPECT_TRUE(f->IsWindowVisible());
    EXPECT_EQ(client->Windows().ActiveChild(), f);
}

TEST_F(DescriptionTest, ClosingKeepsTheTextAndTheProjectCarriesIt) {
    PDocFrame* f = Command();
    ASSERT_NE(f, nullptr);
    EditorType(f->Edit(), "Messreihe Mai, Küvette 3");
    EXPECT_TRUE(client->Projects().ProjectModified());
    // Closing asks nothing and hands the text to the storage.
    EXPECT_TRUE(f->CanClose());
    EXPECT_TRUE(driver.Boxes().empty());
    // After Destroy and DeleteCondemned the frame is gone; f must not be used again, and the
    // lookup has to return null.
    f->Destroy(0);
    win::App::Instance().DeleteCondemned();
    ASSERT_EQ(FindProjectDescription(client), nullptr);
    // Closing must not drop the unsaved state, since the text is not yet in a project file.
    EXPECT_TRUE(client->Projects().ProjectModified());
    EXPECT_FALSE(client->Projects().ProjectDescription().empty());

    const std::string project = Path("mai.dpr");
    ASSERT_TRUE(client->Projects().SaveProject(project.c_str(), 0));
    EXPECT_FALSE(client->Projects().ProjectModified());
    // Emptied so that the text checked below can only have come from the file.
    client->Projects().ProjectDescription().clear();

    ASSERT_TRUE(client->Projects().OpenProject(project.c_str(), false));
    PDocFrame* back = Command();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Text(back->Edit()), "Messreihe Mai, Küvette 3");
    // Filling the editor from the project must not count as an edit.
    EXPECT_FALSE(back->Edit()->IsModified());
    EXPECT_EQ(back->GetWindowText(), "Projektbeschreibung [mai.dpr]");
}

TEST_F(DescriptionTest, AnOpenWindowIsSavedWithTheProjectAndReopened) {
    PDocFrame* f = Command();
    ASSERT_NE(f, nullptr);
    EditorType(f->Edit(), "offen");
    const std::string project = Path("offen.dpr");
    // Saved with the window still open, so the text has to be fetched from the editor without a
    // close.
    ASSERT_TRUE(client->Projects().SaveProject(project.c_str(), 0));
    EXPECT_EQ(f->GetWindowText(), "Projektbeschreibung [offen.dpr]");
    EXPECT_FALSE(f->Edit()->IsModified());

    ASSERT_TRUE(client->Projects().OpenProject(project.c_str(), false));
    // Looked up without Command(), which would open a missing window and so hide a failure to
    // restore it.
    PDocFrame* back = FindProjectDescription(client);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Text(back->Edit()), "offen");
    EXPECT_EQ(back->GetWindowText(), "Projektbeschreibung [offen.dpr]");
    EXPECT_FALSE(client->Projects().ProjectModified());
}

TEST_F(DescriptionTest, ADroppedFileIsNotOpened) {
    const std::string file = Path("fremd.txt");
    {
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("fremder Text");
    }
    PDocFrame* f = Command();
    ASSERT_NE(f, nullptr);
    EditorType(f->Edit(), "eigen");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    QWidget* target = f->Edit()->viewport();
    // The enter event must precede the drop, because QApplication delivers a drop to the widget
    // that accepted the enter.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The exact comparison also fails if the file's path were inserted as text.
    EXPECT_EQ(Text(f->Edit()), "eigen");
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(DescriptionTest, AFileIsInsertedAtTheSelectionAsTextWhenItIsNoRtf) {
    const std::string file = Path("einschub.txt");
    {
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("123");
    }
    PDocFrame* f = Command();
    ASSERT_NE(f, nullptr);
    EditorType(f->Edit(), "AB");
    // An empty selection between A and B, so the insertion replaces nothing: "AB" becomes "A123B".
    f->Edit()->SetSelection(1, 1);
    {
        DialogAnswers answers(file);
        win::Window::RouteCommand(f, CM_EDIT_OPENFORMAT);
        ASSERT_EQ(answers.requests.size(), 1u);
        EXPECT_EQ(answers.requests[0].title, "Datei einfügen:");
    }
    EXPECT_EQ(Text(f->Edit()), "A123B");
    EXPECT_TRUE(f->Edit()->RichText());
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(DescriptionTest, SavingTheTextAsAFileLeavesTheWindowUnlinkedAndModified) {
    PDocFrame* f = Command();
    ASSERT_NE(f, nullptr);
    EditorType(f->Edit(), "Bericht");
    const std::string file = Path("bericht.rtf");
    {
        DialogAnswers answers(file);
        win::Window::RouteCommand(f, CM_EDIT_SAVEAS);
    }
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    EXPECT_TRUE(f->Edit()->FileName().empty());
    // Writing a copy to a file does not store the text in the project, so the modified mark has to
    // stay.
    EXPECT_TRUE(f->Edit()->IsModified());
    EXPECT_EQ(f->GetWindowText(), "Projektbeschreibung");
}

class HelpRecorder : public win::HelpLauncher {
public:
    void ShowHelp(win::Window*, uint32_t command, uintptr_t data) override {
        // The meaning of data depends on the command: for a keyword it is the address of a C
        // string, copied at once; otherwise it is a number, recorded in decimal, such as "7690".
        asked.push_back(command == kHelpKeyword ? std::string(reinterpret_cast<const char*>(data))
                                                : std::to_string(data));
    }
    std::vector<std::string> asked;
};

TEST_F(DescriptionTest, CtrlF1GivesTheWindowsTopicWhereAnEditorAsksForTheWord) {
    HelpRecorder help;
    win::SetHelpLauncher(&help);
    PDocFrame* f = Command();
    ASSERT_NE(f, nullptr);
    EditorType(f->Edit(), "y = sin(x)");
    // Offset 5 lies between the "s" (4) and the "i" (5) of "sin", so there is a word at the caret
    // that the window has to ignore.
    f->Edit()->SetSelection(5, 5);
    EditorKey(f->Edit(), Qt::Key_F1, Qt::ControlModifier);
    EditFrame* e = OpenNewEditor(client);
    ASSERT_NE(e, nullptr);
    EditorType(e->Edit(), "y = sin(x)");
    e->Edit()->SetSelection(5, 5);
    EditorKey(e->Edit(), Qt::Key_F1, Qt::ControlModifier);
    // Withdrawn while help still exists, because the launcher was registered by the address of a
    // local.
    win::SetHelpLauncher(nullptr);
    EXPECT_EQ(help.asked, (std::vector<std::string>{"7690", "sin"}));
}

} // namespace
