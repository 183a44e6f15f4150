// The quit of the program with plots, a fit and an optics window open, each
// holding work no file has: "Nein" to saving the project with "einzeln
// speichern" ticked asks every one of them in turn; the end of the desktop's
// session asks as the quit does, or keeps the work where it may not ask.
#include "program_windows_fixture.h"

#include "docwin/dset_dialogs.h"
#include "fit/models/fit_model.h"
#include "fit/window/fit_frame.h"
#include "optics/window/optics_window_register.h"
#include "platform/files/native_path.h"
#include "platform/testing/test_driver.h"
#include "plotwin/plot_window.h"
#include "shell/app/app_services.h"
#include "shell/app/velquo_app.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/client_windows.h"
#include "shell/docwin/dmdi_child.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <QApplication>
#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class QuitQueryTest : public ProgramWindowsTest {
protected:
    void SetUp() override {
        ProgramWindowsTest::SetUp();
        RegisterDataSetDialogs();
        RegisterOpticsWindows();
        frame->Widget()->setGeometry(0, 0, 1000, 800);
    }
    void TearDown() override {
        ProgramWindowsTest::TearDown();
        SetClientCommand(shell::CM_OPTICSWINDOW, shell::CM_OPTICSWINDOW, nullptr);
        SetDataSetChoiceHandler(nullptr);
    }
    static void Settle() {
        for (int i = 0; i < 8; ++i)
            QApplication::processEvents();
    }
    // The newest window of a kind: 2 plot, 16 optics, 32 fit.
    DMDIChild* Newest(uint32_t kind) const {
        DMDIChild* found = nullptr;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (WindowKindBit(w->WindowId()) == kind) found = w;
        return found;
    }
    static constexpr uint32_t kPlot = 2, kOptics = 16, kFit = 32;
    // "Plot erstellen" and OK on the set the dialog opens with highlighted.
    DMDIChild* PlotTheHighlightedSet() {
        driver.OnNextModal([](win::Window& dialog) { win::TestDriver::Click(dialog, win::IDOK); });
        client->Send(win::WM_COMMAND, CM_CREATEPLOT, 0);
        Settle();
        return Newest(kPlot);
    }
    win::TestDriver driver;
};

TEST_F(QuitQueryTest, NoWithSinglySavingAsksEveryWindowWithUnsavedWork) {
    ASSERT_TRUE(InitialDataSets(*client));
    client->SetActiveDataSet(1);
    DMDIChild* first = PlotTheHighlightedSet();
    DMDIChild* second = PlotTheHighlightedSet();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, first);
    client->Send(win::WM_COMMAND, CM_FITWINDOW, 0);
    Settle();
    DMDIChild* fit = Newest(kFit);
    ASSERT_NE(fit, nullptr);
    client->Send(win::WM_COMMAND, shell::CM_OPTICSWINDOW, 0);
    Settle();
    DMDIChild* optics = Newest(kOptics);
    ASSERT_NE(optics, nullptr);
    // Work in the fit (a model of its own) and in the optics window, marked as
    // their editing commands mark it.
    auto* fitFrame = dynamic_cast<FitFrame*>(fit);
    ASSERT_NE(fitFrame, nullptr);
    fitFrame->SetModel(FitModel::ConstructUser("Var a=1, b=0; y = a*x + b;"));
    fit->ModifiedState(1);
    optics->ModifiedState(1);
    driver.ClearBoxes();

    // The project question: "einzeln speichern" ticked, then "Nein".
    int projectQuestions = 0;
    driver.OnNextModal([&](win::Window& w) {
        ++projectQuestions;
        ASSERT_NE(w.ChildWithId(IDC_INPUT_OPTION), nullptr);
        win::TestDriver::Click(w, IDC_INPUT_OPTION);
        win::TestDriver::Click(w, IDC_CHOICE2);
    });
    // Each window's own question, answered "Nein".
    for (int i = 0; i < 4; ++i)
        driver.AnswerNextBox(win::IDNO);
    EXPECT_TRUE(client->CanClose());
    EXPECT_EQ(projectQuestions, 1);
    std::vector<std::string> asked;
    for (const auto& box : driver.Boxes())
        asked.push_back(box.text);
    const std::string plotQuestion =
        "Plotfenster schließen: sollen die Plotdaten zuvor gesichert werden?";
    const auto count = [&](const std::string& text) {
        return std::count_if(asked.begin(), asked.end(), [&](const std::string& a) {
            return a.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(count(plotQuestion), 2);
    EXPECT_EQ(count("Funktions-Fit beenden: soll das Fit-Modell gespeichert werden?"), 1);
    EXPECT_EQ(count("Optik-Auswertung beenden: sollen die Daten gesichert werden?"), 1);
}

// A plot made with "Plot erstellen" holds work no file has: its own close
// asks, "Abbrechen" keeps it and "Nein" lets it go.
TEST_F(QuitQueryTest, ANewPlotAsksOnItsOwnClose) {
    ASSERT_TRUE(InitialDataSets(*client));
    client->SetActiveDataSet(1);
    struct Case {
        const char* name;
        int answer;
        bool kept;
    };
    const Case cases[] = {{"Abbrechen", win::IDCANCEL, true}, {"Nein", win::IDNO, false}};
    DMDIChild* plot = PlotTheHighlightedSet();
    ASSERT_NE(plot, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver.ClearBoxes();
        driver.AnswerNextBox(c.answer);
        plot->CloseWindow(0);
        Settle();
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text.find("Plotfenster schlie"), 0u) << driver.Boxes()[0].text;
        EXPECT_EQ(Newest(kPlot) == plot, c.kept);
    }
}

} // namespace

// The desktop's request at a log-out: where the program may ask, the usual
// close query decides ("Abbrechen" keeps the program, and the log-out is to be
// cancelled); where it may not, the unsaved work goes into the crash save
// beside the settings without any box.
TEST_F(QuitQueryTest, TheEndOfTheSessionAsksTheCloseQueryOrKeepsTheWork) {
    ASSERT_TRUE(InitialDataSets(*client));
    client->SetDataChanged(true);
    VelquoApp::InstallHelpKeys(frame.get());
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDCANCEL);
    EXPECT_FALSE(VelquoApp::CommitSessionData(true));
    EXPECT_EQ(driver.Boxes().size(), 1u);

    std::unique_ptr<ProfileKey> key(GetProfileKey(client, "Client", nullptr));
    ASSERT_NE(key, nullptr);
    const QString settings = QString::fromStdString(key->FileName());
    key.reset();
    QDir folder(settings.left(settings.lastIndexOf('/')));
    const QStringList crashSaves{QStringLiteral("CrashSave-*.dpr")};
    for (const QString& stale : folder.entryList(crashSaves, QDir::Files))
        folder.remove(stale);
    driver.ClearBoxes();
    EXPECT_TRUE(VelquoApp::CommitSessionData(false));
    EXPECT_TRUE(driver.Boxes().empty());
    const QStringList saved = folder.entryList(crashSaves, QDir::Files);
    EXPECT_EQ(saved.size(), 1) << folder.path().toStdString();
    for (const QString& file : saved)
        folder.remove(file);
    VelquoApp::InstallHelpKeys(nullptr);
}
