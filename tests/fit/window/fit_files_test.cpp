// The fit window's fit files, its copy and paste, its project record and the
// command language's fit requests, driven as a person and a script reach them:
// the menu commands and keys of the fit window, the clipboard between two fit
// windows, a project saved and reopened, and a command file run in the command
// window of the program.
#include "fit_window_fixture.h"

#include "support/datafiles/dialogs/file_info_choice.h"
#include "support/docwin/cmd_frame_fixture.h"
#include "support/shell/window_menus_check.h"
#include "support/file_bytes.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "datafiles/clip_formats.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_mem_file.h"
#include "docwin/cmd_frame.h"
#include "fit/files/fit_sequence.h"
#include "fit/window/fit_param_dialog.h"
#include "plot/model/diagram.h"
#include "platform/qt/app.h"
#include "platform/qt/file_dialog.h"
#include "support/platform/qt/file_dialog_answer.h"
#include "shell/client/client_request.h"
#include "shell/client/fit_request_handler.h"
#include "shell/app/app_services.h"
#include "shell/client/projects.h"
#include "shell/client/startup_files.h"
#include "shell/shell_messages.h"
#include "uikit/settings/profile_key.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include "velquo_source_paths.h"

namespace {

class FitFilesTest : public FitWindowTest {
protected:
    // "Datei | Befehlsdatei ausführen" of the main menu on the file; false when
    // the menu item was not there to choose.
    bool RunCommandFile(const std::string& script) {
        FileDialogAnswer answer(script);
        if (!ChooseFromMainMenu(QStringLiteral("&Datei"), CM_CMD_RUNFILE)) return false;
        Settle();
        return true;
    }
    void SetUp() override {
        FitWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Set 2 holds a Gaussian peak: 1.5 e^-((x - 2) / 0.8)^2 over x = 0 .. 5.
        ASSERT_TRUE(client->EnsureDataSet(1));
        std::vector<double> x, y;
        for (int32_t k = 0; k <= 20; ++k) {
            const double v = 0.25 * k, c = (v - 2.0) / 0.8;
            x.push_back(v);
            y.push_back(1.5 * std::exp(-c * c));
        }
        VelquoData* s = client->At(1);
        Store(s->X, x);
        Store(s->Y, y);
        s->Z.Destroy();
        s->noZ = 1;
        s->SetName("Peak");
        client->SetActiveDataSet(1);
    }
    void TearDown() override {
        SetProjectWindowMaker(kFitProjectKind, nullptr);
        SetFitRequestHandler(nullptr);
        FileLinkHandlers().fit = nullptr;
        FitWindowTest::TearDown();
    }

    // A fit window on set 2 with a Gauss peak whose second parameter is frozen.
    FitFrame* GaussWindow() {
        FitFrame* f = OpenThroughClient();
        EXPECT_NE(f, nullptr);
        if (!f) return nullptr;
        auto model = FitModel::ConstructFromDesc(FitFunctionDesc::Find(kFitGauss));
        while (model->InitDefaults())
            model->SetSize(1);
        model->Values()[0] = 1.25;
        model->Values()[1] = 1.75;
        model->Values()[2] = 0.5;
        model->SetFree(1, false);
        f->SetModel(std::move(model), true);
        f->SetComment("Erste Messung");
        f->ModifiedState(1);
        Settle();
        return f;
    }
    // The window's fit in the clipboard's writer mode: the record and the data.
    static std::vector<char> Sequence(FitFrame* f, int32_t mode = kFitWriteClipboard) {
        XtdMemFile file;
        file.CreateInMemory(0, "Fit");
        EXPECT_EQ(f->WriteFitRecords(file, mode), nullptr);
        EXPECT_EQ(file.Close(true), nullptr);
        return std::vector<char>(file.Bytes(), file.Bytes() + file.Size());
    }
    static FitModelRecord Record(FitFrame* f) {
        const std::vector<char> bytes = Sequence(f, kFitWriteModelOnly);
        XtdMemFile file;
        EXPECT_EQ(file.OpenImage(bytes.data(), bytes.size()), nullptr);
        FitModelRecord r{};
        EXPECT_EQ(file.ReadFixedBlob(0, kXdfCurveFit, &r, sizeof r, nullptr), nullptr);
        return r;
    }
    // Model, parameters and flags as the fit record holds them.
    static void ExpectSameModel(FitFrame* a, FitFrame* b) {
        ASSERT_NE(a->Model(), nullptr);
        ASSERT_NE(b->Model(), nullptr);
        const FitModelRecord ra = Record(a), rb = Record(b);
        EXPECT_EQ(std::memcmp(&ra.model, &rb.model, sizeof ra.model), 0);
        EXPECT_EQ(b->Model()->Key(), a->Model()->Key());
        for (int32_t i = 0; i < a->Model()->ParamCount(); ++i) {
            EXPECT_EQ(b->Model()->Values()[i], a->Model()->Values()[i]) << i;
            EXPECT_EQ(b->Model()->Flags()[i], a->Model()->Flags()[i]) << i;
        }
    }
    // Saves through "Fit speichern..." (Ctrl+S) with the comment dialog's OK.
    void SaveWithKeys(FitFrame* f, const std::string& path) {
        FileDialogAnswer answer(path);
        driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDOK); });
        Type(f, Qt::Key_S, Qt::ControlModifier);
    }
    // Opens a popup of the main menu as the menu bar does and chooses an entry;
    // false when the entry is missing or disabled.
    bool ChooseFromMainMenu(const QString& title, int id) {
        for (QAction* top : frame->MainWindow()->menuBar()->actions()) {
            if (top->text() != title || !top->menu()) continue;
            Q_EMIT top->menu()->aboutToShow();
            for (QAction* a : top->menu()->actions())
                if (a->data().toInt() == id) {
                    if (!a->isEnabled()) return false;
                    a->trigger();
                    QApplication::processEvents();
                    return true;
                }
        }
        return false;
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    std::vector<FitFrame*> FitWindows() const {
        std::vector<FitFrame*> out;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<FitFrame*>(w)) out.push_back(f);
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(FitFilesTest, ASavedFitLoadsIntoANewWindowAsItWas) {
    FitFrame* a = GaussWindow();
    ASSERT_NE(a, nullptr);
    const std::string path = Path("peak.fmo");
    SaveWithKeys(a, path);
    ASSERT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    EXPECT_EQ(a->hasFitFile, 1);
    EXPECT_EQ(a->fitFileName, path);
    EXPECT_FALSE(a->State() & kWinModified);
    const std::vector<char> bytes = ReadWholeFile<std::vector<char>>(path);
    ASSERT_GT(bytes.size(), size_t(kFitRecordSize));

    // "Fit öffnen..." in a second window on another set.
    SetLine(2, 4, 1, 0, "Linie");
    client->SetActiveDataSet(2);
    FitFrame* b = OpenThroughClient();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b, a);
    {
        FileDialogAnswer answer(path);
        Type(b, Qt::Key_O, Qt::ControlModifier);
    }
    EXPECT_TRUE(driver.Boxes().empty());
    ExpectSameModel(a, b);
    EXPECT_EQ(b->MenuId(), kFitMenuWithModel);
    EXPECT_STREQ(b->description, "Erste Messung");
    EXPECT_EQ(Column(b->dataX), Column(a->dataX));
    EXPECT_EQ(Column(b->dataY), Column(a->dataY));
    EXPECT_EQ(b->dataSource, kFitSourceFitFile);
    EXPECT_EQ(b->dataSetNumber, a->dataSetNumber);
    EXPECT_EQ(b->hasFitFile, 1);
    EXPECT_EQ(b->fitFileName, path);
    // Saved again, the file holds the same records.
    const std::string again = Path("wieder.fmo");
    {
        FileDialogAnswer answer(again);
        driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDOK); });
        b->Send(win::WM_COMMAND, CM_FIT_SAVEAS, 0);
    }
    const FitModelRecord ra = Record(a), rb = Record(b);
    EXPECT_EQ(std::memcmp(&ra, &rb, kFitModelPartSize), 0);

    // A fit file named on the command line opens in a fit window of its own.
    ProfileKey(SettingsRoot(), "Links", true).WriteInt("fmo", '2');
    frame->SetArguments({path});
    client->Send(shell::WM_OPENARGUMENTS, win::WPARAM(-1), 0);
    Settle();
    const std::vector<FitFrame*> all = FitWindows();
    ASSERT_EQ(all.size(), 3u);
    FitFrame* c = all.back() == a || all.back() == b ? all.front() : all.back();
    ASSERT_NE(c, a);
    ASSERT_NE(c, b);
    ExpectSameModel(a, c);
    EXPECT_EQ(Column(c->dataY), Column(a->dataY));
    EXPECT_EQ(c->fitFileName, path);
}

TEST_F(FitFilesTest, ADamagedFitFileLeavesTheWindowAsItWas) {
    FitFrame* a = GaussWindow();
    ASSERT_NE(a, nullptr);
    const std::string path = Path("ganz.fmo");
    SaveWithKeys(a, path);
    const std::vector<char> bytes = ReadWholeFile<std::vector<char>>(path);
    ASSERT_FALSE(bytes.empty());

    SetLine(2, 4, 1, 0, "Linie");
    client->SetActiveDataSet(2);
    FitFrame* b = OpenThroughClient();
    ASSERT_NE(b, nullptr);
    std::vector<char> before = Sequence(b);
    const std::string damaged = Path("kaputt.fmo");
    int32_t refused = 0;
    for (int32_t k = 0; k < 20; ++k) {
        const size_t cut = 1 + (bytes.size() - 2) * size_t(k) / 19;
        SCOPED_TRACE(cut);
        WriteWholeFile(damaged,
                       std::vector<char>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
        driver.ClearBoxes();
        EXPECT_EQ(b->LoadModelFile(damaged.c_str(), -1, 0), 0);
        ASSERT_FALSE(driver.Boxes().empty());
        ++refused;
        EXPECT_EQ(b->Model(), nullptr);
        EXPECT_EQ(Sequence(b), before);
    }
    EXPECT_EQ(refused, 20);
    // Flipped bytes in the fit record's follow flags and in the data-set record.
    for (size_t at : {bytes.size() / 2, bytes.size() - 40, size_t(1024 + 4 + 1696)}) {
        std::vector<char> flipped = bytes;
        flipped[at] = char(~flipped[at]);
        WriteWholeFile(damaged, flipped);
        driver.ClearBoxes();
        const int32_t result = b->LoadModelFile(damaged.c_str(), -1, 0);
        if (result == 0) {
            EXPECT_FALSE(driver.Boxes().empty()) << at;
            EXPECT_EQ(Sequence(b), before) << at;
        } else {
            before = Sequence(b);
        }
    }

    // A data file without fit records, asked for by record, is refused by name.
    XtdDataFile data;
    const std::string plain = Path("daten.xdf");
    ASSERT_EQ(data.CreateFile(plain.c_str(), 0, "Daten", false), nullptr);
    const Arry* arrays[2] = {&a->dataX, &a->dataY};
    ASSERT_EQ(data.WriteDataSetArrays(arrays, 2, 0, "D", 0), nullptr);
    ASSERT_EQ(data.Close(true), nullptr);
    driver.ClearBoxes();
    FitFrame* c = b;
    EXPECT_EQ(c->LoadModelFile(plain.c_str(), 0, 0), 0);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes().back().text.find("Die Datei enthält keine Fitmodelldaten!"),
              std::string::npos);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(int& count) : count_(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count_;
        return false;
    }

private:
    int& count_;
};

// The damaged fit files of the fuzzing round, each opened with "Fit öffnen..."
// (Ctrl+O): a file whose arrays do not match is refused with a box and the
// window stays as it was; a file the program wrote with a parameter named c
// opens; a file whose record opens the fit dialog opens in a window that is
// then closed, and activating the remaining window reaches nothing of it.
TEST_F(FitFilesTest, TheDamagedFitFilesOpenOrAreRefusedAndTheWindowStays) {
    const auto damaged = [](const char* name) {
        return std::string(VELQUO_TEST_DATA_DIR "/damaged/") + name;
    };
    FitFrame* b = OpenThroughClient();
    ASSERT_NE(b, nullptr);
    const std::vector<char> before = Sequence(b);
    {
        FileDialogAnswer answer(damaged("fit_weights_array_exception_escapes.fmo"));
        driver.ClearBoxes();
        // The file holds several fits: the first is chosen.
        driver.OnNextModal([](win::Window& d) {
            EXPECT_EQ(d.GetWindowText(), "Fitmodell-Auswahl");
            win::TestDriver::Click(d, win::IDOK);
        });
        Type(b, Qt::Key_O, Qt::ControlModifier);
    }
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("fit_weights_array_exception_escapes.fmo"),
              std::string::npos)
        << driver.Boxes()[0].text;
    EXPECT_EQ(Sequence(b), before);

    {
        FileDialogAnswer answer(damaged("fit_user_formula_error_text_use_after_free.fmo"));
        driver.ClearBoxes();
        Type(b, Qt::Key_O, Qt::ControlModifier);
    }
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    ASSERT_NE(b->Model(), nullptr);
    EXPECT_STREQ(b->Model()->ParamName(0), "c");

    FitFrame* c = OpenThroughClient();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c, b);
    {
        FileDialogAnswer answer(damaged("fit_dialog_activation_lambda_dangling_frame.fmo"));
        driver.ClearBoxes();
        Type(c, Qt::Key_O, Qt::ControlModifier);
    }
    c->ModifiedState(0);
    c->CloseWindow(0);
    Settle();
    ASSERT_EQ(FitWindows(), std::vector<FitFrame*>{b});
    client->Windows().ActivateWindow(b);
    Settle();
    FitFrame* d = OpenThroughClient();
    ASSERT_NE(d, nullptr);
    client->Windows().ActivateWindow(b);
    Settle();
    EXPECT_STREQ(b->Model()->ParamName(0), "c");
}

TEST_F(FitFilesTest, CopyInOneWindowAndPasteInAnother) {
    FitFrame* a = GaussWindow();
    ASSERT_NE(a, nullptr);
    Type(a, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(FindClipboardFormat(), int32_t(kClipCurveFit));

    SetLine(2, 4, 1, 0, "Linie");
    client->SetActiveDataSet(2);
    FitFrame* b = OpenThroughClient();
    ASSERT_NE(b, nullptr);
    // "Einfügen" from the plot's context menu.
    driver.ChooseNextMenuItem(CM_FIT_PASTE);
    QWidget* plot = b->Plot()->Widget();
    QTest::mouseClick(plot, Qt::RightButton, Qt::NoModifier, plot->rect().center());
    Settle();
    ASSERT_FALSE(driver.Menus().empty());
    EXPECT_TRUE(driver.Boxes().empty());
    ExpectSameModel(a, b);
    // The pasted fit is painted at once, not at the next event that repaints.
    int paints = 0;
    PaintCounter counter(paints);
    plot->installEventFilter(&counter);
    b->Send(win::WM_COMMAND, CM_FIT_PASTE, 0);
    Settle();
    plot->removeEventFilter(&counter);
    EXPECT_GT(paints, 0);
    ExpectSameModel(a, b);
    EXPECT_EQ(Column(b->dataX), Column(a->dataX));
    EXPECT_EQ(Column(b->dataY), Column(a->dataY));
    EXPECT_TRUE(b->State() & kWinModified);
    EXPECT_EQ(b->hasFitFile, 0);
    // The pasted fit shows its curve, which the first window never showed.
    EXPECT_TRUE(b->frameFlags & kFitCurveShown);
    EXPECT_FALSE(a->frameFlags & kFitCurveShown);
    // Copied again from the second window, the fit's records are the first's,
    // but for that curve.
    a->ShowFitCurveIfHidden();
    Settle();
    const FitModelRecord ra = Record(a), rb = Record(b);
    EXPECT_EQ(std::memcmp(&ra, &rb, kFitModelPartSize), 0);
    EXPECT_EQ(std::memcmp(&ra.curvePoints, &rb.curvePoints, 1676 - 1648), 0);

    // An empty clipboard is refused with the paste's heading.
    CopyTextToClipboard(b->GetHandle(), "Text", true);
    driver.ClearBoxes();
    b->Send(win::WM_COMMAND, CM_FIT_PASTE, 0);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes().back().text.find("Kein geeignetes Datenformat!"), std::string::npos);
}

// "Datei-Info" of a fit window on a fit file: the fit record chosen and
// "Kopieren" pressed put the fit on the clipboard; the window that asked keeps
// its own model and data, and another fit window pastes the fit with its data,
// also a user model with its formula.
TEST_F(FitFilesTest, TheFileInformationCopiesAFitToTheClipboard) {
    FitFrame* gauss = GaussWindow();
    ASSERT_NE(gauss, nullptr);
    const std::string peak = Path("peak.fmo");
    SaveWithKeys(gauss, peak);
    ASSERT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;

    // A window with a changed model of its own on other data.
    SetLine(2, 4, 1, 0, "Linie");
    client->SetActiveDataSet(2);
    FitFrame* line = OpenThroughClient();
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line, gauss);
    line->SetModel(Line(2, 1), true);
    line->ModifiedState(1);
    Settle();
    const std::string lineFile = Path("linie.fmo");
    SaveWithKeys(line, lineFile);
    line->Model()->Values()[0] = 3;
    line->ModifiedState(1);

    // "Datei-Info" on the file, its fit record, "Kopieren", "Abbrechen".
    const auto copyFit = [&](const std::string& file) {
        CopyTextToClipboard(gauss->GetHandle(), "leer", true);
        const int runs = driver.ModalRuns();
        FileDialogAnswer answer(file);
        bool listed = false;
        driver.OnNextModal([&](win::Window& d) {
            // "Durchsuchen...": the dialog shows the last file it showed first.
            win::App::Instance().PumpWaitingMessages();
            win::TestDriver::Click(d, IDC_INFO_BROWSE);
            listed = infochoice::ClickRecord(dynamic_cast<win::Dialog&>(d), " Kurvenfit", 1);
            win::TestDriver::Click(d, IDC_INFO_COPY);
            win::TestDriver::Click(d, win::IDCANCEL);
        });
        EXPECT_TRUE(menucheck::Choose(*frame, CM_FIT_FILEINFO));
        Settle();
        EXPECT_TRUE(listed) << file;
        EXPECT_EQ(driver.ModalRuns(), runs + 1) << file;
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
        EXPECT_EQ(FindClipboardFormat(), int32_t(kClipCurveFit)) << file;
    };
    copyFit(peak);
    // Nothing was loaded into the window that asked.
    EXPECT_EQ(line->Model()->Key(), kFitUser);
    EXPECT_EQ(line->Model()->Values()[0], 3);
    EXPECT_EQ(Column(line->dataY), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_TRUE(line->State() & kWinModified);

    // Pasted into a third window, the fit is the file's, with its data.
    FitFrame* pasted = OpenThroughClient();
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted, line);
    ASSERT_TRUE(menucheck::Choose(*frame, CM_FIT_PASTE));
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    ExpectSameModel(gauss, pasted);
    EXPECT_STREQ(pasted->description, "Erste Messung");
    EXPECT_EQ(Column(pasted->dataX), Column(gauss->dataX));
    EXPECT_EQ(Column(pasted->dataY), Column(gauss->dataY));

    // A user model comes with its formula, and its saved parameters.
    copyFit(lineFile);
    ASSERT_TRUE(menucheck::Choose(*frame, CM_FIT_PASTE));
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    ASSERT_NE(pasted->Model(), nullptr);
    EXPECT_EQ(pasted->Model()->Key(), kFitUser);
    EXPECT_EQ(pasted->Model()->Values()[0], 2);
    EXPECT_EQ(pasted->Model()->Values()[1], 1);
    EXPECT_STREQ(pasted->Model()->ParamName(0), "a");
    EXPECT_EQ(Column(pasted->dataY), (std::vector<double>{0, 1, 2, 3}));
}

TEST_F(FitFilesTest, AFitWindowSurvivesItsProject) {
    FitFrame* a = GaussWindow();
    ASSERT_NE(a, nullptr);
    a->RunFit(20, false, 1e-12);
    // The fit curve shown, as after a fit in the parameter dialog.
    a->ShowFitCurveIfHidden();
    Settle();
    ASSERT_TRUE(a->frameFlags & kFitCurveShown);
    const int32_t id = a->WindowId();
    const FitModelRecord before = Record(a);
    const std::vector<double> x = Column(a->dataX);
    const int32_t number = a->dataSetNumber;
    const std::string file = Path("fit.dpr");
    ASSERT_TRUE(client->Projects().SaveProject(file.c_str(), 0));

    ASSERT_TRUE(client->Projects().OpenProject("", false));
    QApplication::processEvents();
    win::App::Instance().DeleteCondemned();
    ASSERT_TRUE(FitWindows().empty());
    ASSERT_TRUE(client->Projects().OpenProject(file.c_str(), false));
    Settle();
    const std::vector<FitFrame*> back = FitWindows();
    ASSERT_EQ(back.size(), 1u);
    FitFrame* b = back[0];
    EXPECT_EQ(b->WindowId(), id);
    ASSERT_NE(b->Model(), nullptr);
    const FitModelRecord after = Record(b);
    EXPECT_EQ(std::memcmp(&before.model, &after.model, sizeof before.model), 0);
    // The data are the referenced set again.
    EXPECT_EQ(b->dataSource, kFitSourceReference);
    EXPECT_EQ(b->dataSetNumber, number);
    EXPECT_EQ(Column(b->dataX), x);
    EXPECT_STREQ(b->description, "Erste Messung");
    EXPECT_EQ(std::memcmp(&before.dataSetNumber, &after.dataSetNumber, 1676 - 1644), 0);
    // The fit curve is back in the plot with the model's values.
    EXPECT_TRUE(b->frameFlags & kFitCurveShown);
    EXPECT_EQ(b->Plot()->SlotState(kFitSlotModel), kSlotShown);
    ASSERT_GT(b->curveY.Count(), 1);
    Arry expected;
    b->Model()->EvalArray(b->curveX, expected);
    EXPECT_EQ(Column(b->curveY), Column(expected));
    EXPECT_FALSE(b->State() & kWinModified);
}

// The start of the command files below: a fit window for set 2 with the Gauss
// model and its starting parameters.
constexpr const char* kGaussFitOfSet2 =
    "HANDLE F = FIT()\r\nF.SETDATA(DS(2))\r\nF.SETMODEL(3, 1)\r\n"
    "F.SETPARAM(1, 1)\r\nF.SETPARAM(2, 1.5)\r\nF.SETPARAM(3, 1)\r\n";

// The command file of a person: a fit window for set 2, the Gauss model, a fit
// and the parameters printed; the printed values are the window's.
TEST_F(FitFilesTest, ACommandFileFitsInAFitWindow) {
    RegisterCommandWindow();
    CmdFrame* window = FreshCommandWindow(client);
    ASSERT_NE(window, nullptr);
    const std::string script = Path("fit.dcm");
    std::ofstream(script, std::ios::binary)
        << kGaussFitOfSet2
        << "F.ITERATE(50, 1e-12)\r\n?FORMAT(\"P=%.10g;%.10g;%.10g;%i;%i\", F.GETPARAM(1), "
           "F.GETPARAM(2), F.GETPARAM(3), F.GETPARCOUNT(), F.GETMODEL())\r\n";
    ASSERT_TRUE(RunCommandFile(script));
    const std::vector<FitFrame*> fits = FitWindows();
    ASSERT_EQ(fits.size(), 1u);
    FitFrame* f = fits[0];
    ASSERT_NE(f->Model(), nullptr);
    EXPECT_EQ(f->Model()->Key(), kFitGauss);
    EXPECT_EQ(f->dataSetNumber, 1);
    EXPECT_EQ(f->dataSource, kFitSourceReference);
    EXPECT_NEAR(f->Model()->Values()[0], 1.5, 1e-6);
    EXPECT_NEAR(f->Model()->Values()[1], 2.0, 1e-6);
    EXPECT_NEAR(f->Model()->Values()[2], 0.8, 1e-6);
    const std::string text = window->Text();
    const size_t at = text.rfind("P=");
    ASSERT_NE(at, std::string::npos) << text;
    double p[3] = {};
    int count = 0, key = 0;
    ASSERT_EQ(
        std::sscanf(text.c_str() + at, "P=%lf;%lf;%lf;%d;%d", &p[0], &p[1], &p[2], &count, &key), 5)
        << text;
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], f->Model()->Values()[i], 1e-5 * (1 + std::abs(p[i]))) << i;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(key, kFitGauss);
    ResetCommandVariables();
}

// A command file fits a parabola with a ripple to the current set and prints
// the chi-square: the value is the sum of squared residuals of the fitted
// parameters over the set, long after the run's own copies of the data went.
TEST_F(FitFilesTest, TheChiSquareAfterAFitInACommandFileIsThatOfTheFit) {
    RegisterCommandWindow();
    CmdFrame* window = FreshCommandWindow(client);
    ASSERT_NE(window, nullptr);
    struct Case {
        int32_t points;
        double chi; // near the value, to a tenth of a percent
    };
    // 20000 points make copies large enough to go back to the system when freed.
    for (const Case c : {Case{1000, 0.0496}, Case{20000, 0.9947}}) {
        SCOPED_TRACE(c.points);
        ASSERT_TRUE(client->EnsureDataSet(0));
        client->SetActiveDataSet(0);
        const std::string script = Path("chi.dcm");
        std::ofstream(script, std::ios::binary)
            << "DS(1).DIM(" << c.points << ")\r\nX(1).FILL(0, 1, -1)\r\n"
            << "Y(1) = 3*X(1)*X(1) + 2 + SIN(X(1)*50)*0.01\r\n"
            << "HANDLE FH = FIT()\r\nFH.SETMODEL(1, 2)\r\nFH.ITERATE(10, 0.001)\r\n"
            << "?FORMAT(\"CHI=%.12g\", FH.GETCHISQR())\r\n";
        // The main menu of the command window runs the file.
        client->Windows().ActivateWindow(window);
        Settle();
        ASSERT_TRUE(RunCommandFile(script));
        const std::string text = window->Text();
        const size_t at = text.rfind("CHI=");
        ASSERT_NE(at, std::string::npos) << text;
        const double printed = std::atof(text.c_str() + at + 4);

        std::vector<FitFrame*> fits = FitWindows();
        ASSERT_FALSE(fits.empty());
        FitFrame* f = fits.back();
        ASSERT_NE(f->Model(), nullptr);
        ASSERT_EQ(f->Model()->ParamCount(), 3);
        const VelquoData* set = client->At(0);
        ASSERT_EQ(set->X.Count(), c.points);
        const double* p = f->Model()->Values();
        double sum = 0.0;
        for (int32_t i = 0; i < c.points; ++i) {
            const double x = set->X.Value1D(i);
            const double r = set->Y.Value1D(i) - (p[0] + p[1] * x + p[2] * x * x);
            sum += r * r;
        }
        EXPECT_NEAR(printed, sum, 1e-9 * sum);
        EXPECT_NEAR(printed, c.chi, 1e-3 * c.chi);
        // Asked again, the model answers the same.
        EXPECT_NEAR(f->Model()->ChiSquare(), printed, 1e-11 * printed);
        ResetCommandVariables();
    }
}

// A fit window opened on a grid, from the menu "Fenster | Kurvenfits" or by a
// statement, keeps empty data as for any set it cannot fit: its plot is drawn
// without an error, and data of a curve then come in and are shown.
TEST_F(FitFilesTest, AFitWindowOnAGridKeepsEmptyDataAndStaysUsable) {
    RegisterCommandWindow();
    CmdFrame* window = FreshCommandWindow(client);
    ASSERT_NE(window, nullptr);
    const std::string grid = Path("grid.dcm");
    std::ofstream(grid, std::ios::binary)
        << "X1=VECTOR(1,2)\r\nY1=VECTOR(5,6,7)\r\nZ1=MATRIX(2,1,2,3,4,5,6)\r\n";
    const std::string statement = Path("open.dcm");
    std::ofstream(statement, std::ios::binary) << "HANDLE QF = FIT()\r\n";
    for (const bool menu : {true, false}) {
        SCOPED_TRACE(menu ? "menu" : "statement");
        ASSERT_TRUE(client->EnsureDataSet(0));
        client->SetActiveDataSet(0);
        client->Windows().ActivateWindow(window);
        Settle();
        ASSERT_TRUE(RunCommandFile(grid));
        const VelquoData* set = client->At(0);
        ASSERT_EQ(set->Z.NumDims(), 2);
        ASSERT_EQ(set->Z.DimSize(0), 2);
        ASSERT_EQ(set->Z.DimSize(1), 3);
        client->SetActiveDataSet(0);
        driver.ClearBoxes();
        const size_t windows = FitWindows().size();
        client->Windows().ActivateWindow(window);
        Settle();
        if (menu)
            ASSERT_TRUE(ChooseFromMainMenu(QStringLiteral("&Fenster"), CM_FITWINDOW));
        else
            ASSERT_TRUE(RunCommandFile(statement));
        Settle();
        const std::vector<FitFrame*> fits = FitWindows();
        ASSERT_EQ(fits.size(), windows + 1);
        FitFrame* f = fits.back();
        EXPECT_EQ(f->dataX.NumDims(), 0);
        EXPECT_EQ(f->dataY.NumDims(), 0);
        Grab(f);
        Settle();
        for (const win::RecordedBox& b : driver.Boxes())
            if (b.text != kFitUnsuitableSet) ADD_FAILURE() << b.caption << ": " << b.text;
        EXPECT_FALSE(f->Plot()->DrawingStopped());

        // Still usable: the peak of set 2 comes in and is drawn.
        driver.ClearBoxes();
        EXPECT_EQ(f->TransferData(1, false), nullptr);
        Settle();
        EXPECT_EQ(f->dataX.Count(), 21);
        Grab(f);
        Settle();
        EXPECT_FALSE(f->Plot()->DrawingStopped());
        for (const win::RecordedBox& b : driver.Boxes())
            ADD_FAILURE() << b.caption << ": " << b.text;
        ResetCommandVariables();
    }
}

// The fit curve and its parameter text show without the parameter dialog ever
// opened: after ITERATE in a command file, after the window came back from its
// project, and in a window that opened the fit's file ("Fit öffnen...", Ctrl+O).
TEST_F(FitFilesTest, AFitShowsItsCurveAfterIterateItsProjectAndItsFile) {
    RegisterCommandWindow();
    CmdFrame* window = FreshCommandWindow(client);
    ASSERT_NE(window, nullptr);
    const std::string script = Path("iter.dcm");
    std::ofstream(script, std::ios::binary) << kGaussFitOfSet2 << "F.ITERATE(50, 1e-12)\r\n";
    ASSERT_TRUE(RunCommandFile(script));
    ResetCommandVariables();
    auto expectFitShown = [&](FitFrame* f, const char* road) {
        SCOPED_TRACE(road);
        Settle();
        ASSERT_NE(f->Model(), nullptr);
        EXPECT_FALSE(f->IsFitDialogOpen());
        EXPECT_TRUE(f->frameFlags & kFitCurveShown);
        EXPECT_EQ(f->Plot()->SlotState(kFitSlotModel), kSlotShown);
        EXPECT_TRUE(f->Plot()->HasCurveLabel(kFitSlotModel));
        ASSERT_GT(f->curveY.Count(), 1);
        Arry expected;
        f->Model()->EvalArray(f->curveX, expected);
        EXPECT_EQ(Column(f->curveY), Column(expected));
    };
    std::vector<FitFrame*> fits = FitWindows();
    ASSERT_EQ(fits.size(), 1u);
    expectFitShown(fits[0], "ITERATE");

    const std::string project = Path("iter.dpr");
    ASSERT_TRUE(client->Projects().SaveProject(project.c_str(), 0));
    ASSERT_TRUE(client->Projects().OpenProject("", false));
    QApplication::processEvents();
    win::App::Instance().DeleteCondemned();
    ASSERT_TRUE(FitWindows().empty());
    ASSERT_TRUE(client->Projects().OpenProject(project.c_str(), false));
    fits = FitWindows();
    ASSERT_EQ(fits.size(), 1u);
    expectFitShown(fits[0], "project");

    // A fit saved from a window that never showed its curve, as one whose
    // model a script set.
    FitFrame* a = GaussWindow();
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(a->frameFlags & kFitCurveShown);
    const std::string path = Path("gauss.fmo");
    SaveWithKeys(a, path);
    FitFrame* b = OpenThroughClient();
    ASSERT_NE(b, nullptr);
    {
        FileDialogAnswer answer(path);
        Type(b, Qt::Key_O, Qt::ControlModifier);
    }
    expectFitShown(b, "fit file");
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
}

// Individual weights of a fit range come back with the project: "Iterieren" in
// the reopened window fits with them as the window did before it was saved,
// and so does the fit file of the same window.
TEST_F(FitFilesTest, IndividualWeightsOfAFitRangeComeBackWithTheProject) {
    // Noise on the peak, so that weighted and unweighted fits differ.
    VelquoData* s = client->At(1);
    for (int32_t k = 0; k < s->Y.Count(); ++k)
        s->Y.At1D<double>(k) += 0.05 * std::sin(7.0 * k);
    RegisterCommandWindow();
    CmdFrame* window = FreshCommandWindow(client);
    ASSERT_NE(window, nullptr);
    const std::string script = Path("weights.dcm");
    std::ofstream(script, std::ios::binary)
        << kGaussFitOfSet2
        << "F.SUB(3, 14)\r\nVAR W = VECTOR(1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9, 1, 9)\r\n"
           "F.SETWEIGHT(W)\r\nF.ITERATE(50, 1e-12)\r\n?FORMAT(\"C=%.12g\", F.GETCHISQR())\r\n";
    ASSERT_TRUE(RunCommandFile(script));
    ResetCommandVariables();
    const std::string text = window->Text();
    const size_t at = text.rfind("C=");
    ASSERT_NE(at, std::string::npos) << text;
    const double chi = std::stod(text.substr(at + 2));
    ASSERT_GT(chi, 0.0);
    std::vector<FitFrame*> fits = FitWindows();
    ASSERT_EQ(fits.size(), 1u);
    ASSERT_EQ(fits[0]->dataX.Count(), 14);
    ASSERT_EQ(std::abs(fits[0]->weightMode), 3);
    const std::vector<double> parameters(fits[0]->Model()->Values(),
                                         fits[0]->Model()->Values() + 3);
    const std::string fitFile = Path("weights.fmo");
    SaveWithKeys(fits[0], fitFile);

    // "Iterieren" in the parameter dialog: no box, the weights on, the same
    // minimum.
    auto iterateAgain = [&](FitFrame* f, const char* road) {
        SCOPED_TRACE(road);
        driver.ClearBoxes();
        f->Send(win::WM_COMMAND, CM_FIT_PARAMS, 0);
        Settle();
        FitDialog* d = f->IsFitDialogOpen() ? f->ParamDialog() : nullptr;
        ASSERT_NE(d, nullptr);
        win::TestDriver::Click(*d, IDC_FITDLG_FIT);
        Settle();
        for (const win::RecordedBox& b : driver.Boxes())
            ADD_FAILURE() << b.caption << ": " << b.text;
        EXPECT_EQ(std::abs(f->weightMode), 3);
        EXPECT_EQ(f->dataX.Count(), 14);
        ASSERT_NE(f->Model(), nullptr);
        EXPECT_NEAR(f->Model()->ChiSquare(), chi, 1e-6 * chi);
        ASSERT_FALSE(d->ChiText().empty());
        EXPECT_NEAR(std::stod(d->ChiText()), chi, 1e-3 * chi);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(f->Model()->Values()[i], parameters[size_t(i)], 1e-5) << i;
    };

    const std::string project = Path("weights.dpr");
    ASSERT_TRUE(client->Projects().SaveProject(project.c_str(), 0));
    ASSERT_TRUE(client->Projects().OpenProject("", false));
    QApplication::processEvents();
    win::App::Instance().DeleteCondemned();
    ASSERT_TRUE(FitWindows().empty());
    ASSERT_TRUE(client->Projects().OpenProject(project.c_str(), false));
    Settle();
    fits = FitWindows();
    ASSERT_EQ(fits.size(), 1u);
    iterateAgain(fits[0], "project");

    FitFrame* b = OpenThroughClient();
    ASSERT_NE(b, nullptr);
    {
        FileDialogAnswer answer(fitFile);
        Type(b, Qt::Key_O, Qt::ControlModifier);
    }
    iterateAgain(b, "fit file");
}

// SETAXIS and SETAXISTEXT of a command file reach the fit window's plot: the range
// holds until the user fits the limits again; an axis that is not there answers 0.
TEST_F(FitFilesTest, ACommandFileSetsTheRangeAndTitleOfThePlotsAxis) {
    RegisterCommandWindow();
    CmdFrame* window = FreshCommandWindow(client);
    ASSERT_NE(window, nullptr);
    const std::string script = Path("achsen.dcm");
    std::ofstream(script, std::ios::binary)
        << "VAR OK1, OK2, OK3\r\nHANDLE F = FIT()\r\nF.SETDATA(DS(2))\r\n"
           "OK1 = F.SETAXIS(1, , 0.2, 1.8)\r\nOK2 = F.SETAXISTEXT(1, \"Signal\")\r\n"
           "OK3 = F.SETAXISTEXT(7, \"keine\")\r\n"
           "?FORMAT(\"A=%i\", OK1 + 10 * OK2 + 100 * OK3)\r\n";
    ASSERT_TRUE(RunCommandFile(script));
    const std::vector<FitFrame*> fits = FitWindows();
    ASSERT_EQ(fits.size(), 1u);
    FitFrame* f = fits[0];
    EXPECT_NE(window->Text().find("A=11"), std::string::npos) << window->Text();
    const Axis* y = f->Plot()->Dgm().AxisAt(kAxisY, 0);
    ASSERT_NE(y, nullptr);
    EXPECT_DOUBLE_EQ(y->rangeMin, 0.2);
    EXPECT_DOUBLE_EQ(y->rangeMax, 1.8);
    EXPECT_STREQ(y->title, "Signal");
    EXPECT_TRUE(f->Plot()->Flags() & kPrnAxesFixed);
    ResetCommandVariables();
}

// OPENTXT of a script reads a text file into the fit with the script's format;
// a layout that gives no single pair is refused and the data stay.
TEST_F(FitFilesTest, AScriptReadsTextDataWithItsFormat) {
    RegisterCommandWindow();
    CmdFrame* window = FreshCommandWindow(client);
    ASSERT_NE(window, nullptr);
    const std::string data = Path("messung.txt");
    std::ofstream(data, std::ios::binary) << "# Messung\r\n1 5\r\n2 7\r\n4 11\r\n";
    const std::string script = Path("text.dcm");
    // -2147483648: no dialog.
    std::ofstream(script, std::ios::binary)
        << "HANDLE F = FIT()\r\n?FORMAT(\"R=%i;%i\", F.OPENTXT(\"" << data
        << "\", 1, 1, -2147483648), F.OPENTXT(\"" << data << "\", 1, 3, -2147483648))\r\n";
    ASSERT_TRUE(RunCommandFile(script));
    const std::vector<FitFrame*> fits = FitWindows();
    ASSERT_EQ(fits.size(), 1u);
    FitFrame* f = fits[0];
    EXPECT_EQ(Column(f->dataX), (std::vector<double>{1, 2, 4}));
    EXPECT_EQ(Column(f->dataY), (std::vector<double>{5, 7, 11}));
    EXPECT_EQ(f->dataSource, kFitSourceDataFile);
    const std::string text = window->Text();
    EXPECT_NE(text.find("R=1;0"), std::string::npos) << text;
    bool refused = false;
    for (const auto& box : driver.Boxes())
        refused |= box.text.find("Das gewählte Dateiformat kann hier nicht verarbeitet werden!") !=
                   std::string::npos;
    EXPECT_TRUE(refused);
    ResetCommandVariables();
}

TEST_F(FitFilesTest, RequestsAnswerZeroWhereTheyCannotServe) {
    FitFrame* f = GaussWindow();
    ASSERT_NE(f, nullptr);
    const auto send = [&](int32_t window, int32_t code, intptr_t first, intptr_t second) {
        ClientRequest r;
        r.Number = kCoFit;
        r.Value = code;
        r.ArgA = window;
        r.ArgB = first;
        r.ArgC = second;
        EXPECT_EQ(
            client->Send(shell::WM_CLIENTREQUEST, kCrObject, reinterpret_cast<win::LPARAM>(&r)),
            shell::kRequestDone);
        return r;
    };
    const size_t windows = client->Windows().DocumentWindows().size();
    EXPECT_EQ(send(0, 17, 3, 1).Value, 10305);
    EXPECT_EQ(client->Windows().DocumentWindows().size(), windows);
    const int32_t id = f->WindowId();
    double value = 42;
    EXPECT_EQ(send(id, 2010, 0, reinterpret_cast<intptr_t>(&value)).Value, 0);
    EXPECT_EQ(send(id, 2010, 4, reinterpret_cast<intptr_t>(&value)).Value, 0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(send(id, 2010, 2, reinterpret_cast<intptr_t>(&value)).Value, 1);
    EXPECT_EQ(value, 1.75);
    // Bits 13 and 14: nothing changes.
    EXPECT_EQ(
        send(id, 2011, 2 | 0x2000 | 0x4000 | 0x8000, reinterpret_cast<intptr_t>(&value)).Value, 1);
    EXPECT_EQ(f->Model()->Flags()[1], 0);
    EXPECT_EQ(send(id, 2019, 1, 30).Value, 0);
    EXPECT_EQ(f->Model()->Key(), kFitGauss);
    EXPECT_EQ(send(id, 2019, 1, 29).Value, 1);
    EXPECT_EQ(f->Model()->ParamCount(), 30);
    EXPECT_EQ(send(id, 2001, 3, 0).Value, 0);
    EXPECT_EQ(send(id, 2024, 1, 1).Value, 0);
    // Another kind of window.
    const ClientRequest other =
        send(client->Windows().DocumentWindows().front() == f ? 1 : 100, 2009, 0, 0);
    EXPECT_EQ(other.Value, 0);
    EXPECT_EQ(other.ArgA, 0);
}

TEST_F(FitFilesTest, TheDiagramDialogsOpenFromTheMenu) {
    FitFrame* f = GaussWindow();
    ASSERT_NE(f, nullptr);
    int32_t seen = 0;
    driver.OnNextModal([&](win::Window& d) {
        seen += d.GetWindowText().find("Achsenlayout") != std::string::npos ? 1 : 0;
        d.Destroy(win::IDCANCEL);
    });
    f->Send(win::WM_COMMAND, CM_FIT_AXES, 0);
    driver.OnNextModal([&](win::Window& d) {
        seen += d.GetWindowText().find("Kurvendarstellung") != std::string::npos ? 1 : 0;
        d.Destroy(win::IDCANCEL);
    });
    f->Send(win::WM_COMMAND, CM_FIT_CURVESTYLE, 0);
    EXPECT_EQ(seen, 2);
}

} // namespace
