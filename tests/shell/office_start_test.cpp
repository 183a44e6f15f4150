// The first spreadsheet import as a person meets it: the office starts in the
// background as soon as the import's file dialog opens, and when the file is
// chosen while it still starts, a progress dialog shows and the windows stay
// painted. A fake office on the search path takes its time and ends without
// answering, so the import ends with the office's message.
#include "support/shell/dset_test_support.h"
#include "support/temp_folder.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/data_set_access.h"
#include "datafiles/excelio/calc_app.h"
#include "platform/qt/app.h"
#include "platform/qt/file_dialog.h"
#include "shell/client/client_forward_request.h"
#include "shell/client/client_request.h"
#include "shell/client/dset_files.h"
#include "uikit/dialogs/progress_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace {

using win::TestDriver;

// Puts a folder with a fake "soffice" (it waits `seconds`, then ends) in front of
// the search path while it lives.
class SlowFakeOffice {
public:
    SlowFakeOffice(const TempFolder& folder, int seconds) {
        // An office that an earlier test left running would serve at once.
        ShutdownCalcOffice();
        const std::string script = folder.File("soffice");
        std::ofstream(script) << "#!/bin/sh\nsleep " << seconds << "\nexit 1\n";
        ::chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        ::setenv("PATH", (folder.Path() + ":" + saved_).c_str(), 1);
    }
    ~SlowFakeOffice() {
        ShutdownCalcOffice();
        ::setenv("PATH", saved_.c_str(), 1);
    }

private:
    std::string saved_;
};

// The shown progress dialog's text, empty when none shows.
std::string ShownProgressText() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        for (QLabel* label : w->findChildren<QLabel*>())
            if (label->isVisibleTo(w) &&
                label->text().startsWith(QStringLiteral("LibreOffice/Calc wird gestartet")))
                return label->text().toStdString();
    }
    return {};
}

class OfficeStartTest : public DataSetTest {
protected:
    TempFolder folder;
    TestDriver driver;

    // Looks from the event loop, as often as it runs, while the office starts:
    // the progress dialog's text and whether the main window paints meanwhile.
    struct ProgressWatch {
        QTimer timer;
        std::string text;
        bool painted = false;
        explicit ProgressWatch(win::Window& frame) {
            QObject::connect(&timer, &QTimer::timeout, [this, &frame] {
                if (!CalcOfficeStarting() && !CalcOfficeStarting(true)) return;
                const std::string shown = ShownProgressText();
                if (shown.empty()) return;
                text = shown;
                painted = painted || !frame.Widget()->grab().isNull();
            });
            timer.start(20);
        }
    };
};

TEST_F(OfficeStartTest, TheImportDialogOpensAtOnceAndTheStartShowsItsProgress) {
    SlowFakeOffice office(folder, 3);
    const std::string book = folder.File("mappe.xls");
    std::ofstream(book) << "keine Tabelle";
    bool startingWhileChoosing = false;
    std::string progressText;
    bool paintedMeanwhile = false;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        EXPECT_EQ(request.title, "Excel Arbeitsmappe importieren (*.xls)");
        // The dialog is open and the office with windows, in which the person
        // marks the ranges, is starting: the dialog did not wait.
        startingWhileChoosing = CalcOfficeStarting(true) && CalcOfficePidForTesting(true) > 0;
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {book};
        return result;
    });
    // The progress dialog shows and the main window paints while the office starts.
    {
        ProgressWatch look(*frame);
        client->Send(win::WM_COMMAND, CM_IMPORTEXCEL, 0);
        progressText = look.text;
        paintedMeanwhile = look.painted;
    }
    win::SetFileDialogHookForTesting(nullptr);
    EXPECT_TRUE(startingWhileChoosing);
    EXPECT_EQ(progressText, "LibreOffice/Calc wird gestartet...");
    EXPECT_TRUE(paintedMeanwhile);
    EXPECT_FALSE(CalcOfficeStarting(true));
    win::App::Instance().DeleteCondemned();
    QApplication::processEvents();
    EXPECT_TRUE(ShownProgressText().empty()) << "the progress dialog closes";

    // The fake ended without answering: the import says so, under its own name.
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, "Kann Excel oder OpenOffice/Calc nicht aktivieren!"))
        << driver.Boxes()[0].text;
    EXPECT_EQ(driver.Boxes()[0].caption, "Excel-Import");
}

// A script's OPENXLS meets the office's start as the menu's import does: the
// progress dialog shows, the windows stay painted, and the failed start ends the
// import with the workbook named in the box; the data set stays as it was.
TEST_F(OfficeStartTest, AScriptsSheetImportShowsTheStartsProgress) {
    SlowFakeOffice office(folder, 2);
    MakeSets(1);
    Store(client->At(0)->Y, {5, 6});
    const std::string book = folder.File("mappe.xls");
    std::ofstream(book) << "keine Tabelle";
    struct Host {
        Velquo* client;
        static void Callback(void* self, CmdRequest& request) {
            if (ForwardRequestToClient(static_cast<Host*>(self)->client, request) ==
                ClientForward::Done)
                return;
            request.type = -1;
            request.result = -1;
        }
    } host{client};
    DataSetAccess access;
    access.SetDataSets(client->ScriptChain());
    const std::string statement = "DS(1).OPENXLS(\"" + book + "\")";
    std::string shown;
    bool painted = false;
    {
        ProgressWatch look(*frame);
        EXPECT_GE(ExecuteCommandText(statement.c_str(), &access, &Host::Callback, &host, false), 0);
        shown = look.text;
        painted = look.painted;
    }
    EXPECT_EQ(shown, "LibreOffice/Calc wird gestartet...");
    EXPECT_TRUE(painted);
    EXPECT_FALSE(CalcOfficeStarting());
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{5, 6}));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, book)) << driver.Boxes()[0].text;
}

// A person who cancels the file dialog needs no office: the start ends with it.
TEST_F(OfficeStartTest, CancellingTheImportDialogEndsTheStart) {
    SlowFakeOffice office(folder, 30);
    pid_t started = -1;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        started = CalcOfficePidForTesting(true);
        return win::FileDialogResult{};
    });
    client->Send(win::WM_COMMAND, CM_IMPORTEXCEL, 0);
    win::SetFileDialogHookForTesting(nullptr);
    EXPECT_GT(started, 0);
    EXPECT_FALSE(CalcOfficeStarting(true));
    EXPECT_EQ(CalcOfficePidForTesting(true), -1);
    EXPECT_TRUE(driver.Boxes().empty());
}

} // namespace
