// Projects: what a saved project file holds, opening it again, the guard against
// damaged and foreign files, crash saves and the window records.
#include "support/file_bytes.h"
#include "support/shell/shell_fixture.h"

#include "core/arrays/arry.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "datafiles/asyst_file.h"
#include "datafiles/compression_settings.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/recent_files.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"
#include "platform/files/native_path.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "plotwin/plot_window.h"
#include "shell/client/client_commands.h"
#include "shell/client/dset_files.h"
#include "shell/client/projects.h"
#include "shell/client/user_tools.h"
#include "shell/shell_messages.h"
#include "uikit/settings/profile_key.h"
#include "shell/plotframe/plot_frame.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QStatusBar>
#include <QWidget>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The file offset of the first record of a type.
size_t RecordOffset(const std::string& name, uint16_t type) {
    XtdDataFile file;
    EXPECT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    const int32_t index = file.FindEntryIndex(0, type);
    EXPECT_GE(index, 0);
    return index < 0 ? 0 : file.Entry(index)->offset;
}

void FillLine(Arry& a, int32_t n, double start, double step) {
    a.Reset();
    a.ConstructN(kArryDouble, 1, &n);
    for (int32_t i = 0; i < n; ++i)
        a.At1D<double>(i) = start + step * i;
}

// A window of the data-view range that a project can re-make.
const char* MakeTestWindow(Velquo& client, const ProjectWindowRecord& record, xdfile&, int32_t id) {
    auto* w = new DMDIChild(&client, "Ansicht", id);
    w->CreateWithSize(record.w, record.h, -1);
    w->SetLayerWord(record.layerWord);
    return nullptr;
}

class ProjectTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        SetProjectWindowMaker(0, &MakeTestWindow);
        ClearRecentLists();
    }
    void TearDown() override {
        SetProjectWindowMaker(0, nullptr);
        ClearRecentLists();
        client->Tools().Clear();
        win::SetFileDialogHookForTesting(nullptr);
        ShellTest::TearDown();
    }
    // The recent list of a settings section as the windows of its kind keep it.
    std::unique_ptr<RecentProfile> RecentList(const char* section, bool dirs) {
        auto list = std::make_unique<RecentProfile>();
        list->Load(std::unique_ptr<ProfileKey>(GetProfileKey(client, section, nullptr)),
                   dirs ? "MRU%dDir" : "MRU%dFile", dirs ? 20 : 10, 1024);
        return list;
    }
    // The lists live in the settings, which the tests of a run share.
    void ClearRecentLists() {
        for (const char* section : {"Client", "Cmd", "Edit", "Trn", "Fit", "PlotWin", "BmpView"})
            for (bool dirs : {false, true})
                RecentList(section, dirs)->Clean([](const std::string&) { return true; });
        RecentProfile projects;
        projects.Load(std::unique_ptr<ProfileKey>(GetProfileKey(client, "Client", nullptr)),
                      "MRU%dPrj", 10, 1024);
        projects.Clean([](const std::string&) { return true; });
    }
    static std::vector<std::string> Entries(const RecentProfile& list) {
        std::vector<std::string> entries;
        std::string e;
        for (int32_t i = 0; list.GetEntry(i, e); ++i)
            entries.push_back(e);
        return entries;
    }
    // Two buttons and a script watching set 2.
    void MakeTools() {
        ASSERT_TRUE(client->Tools().Define(0, "Rechnen", {}, "?2*21", kToolStatements));
        ASSERT_TRUE(client->Tools().Define(3, "Datei", {}, "/skripte/lauf.dcm", 0));
        ASSERT_TRUE(client->Tools().Define(
            -1, "", {int32_t(kTriggerFilter | 0x30), kSetTrigger + 2}, "?1", kToolStatements | 2));
    }
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }

    // Sets 0 and 2 hold data, set 1 is empty; set 2 has a Z grid, a name and a
    // source.
    void MakeSets() {
        client->EnsureDataSet(2);
        VelquoData* a = client->At(0);
        FillLine(a->X, 4, 0, 1);
        FillLine(a->Y, 4, 10, -2.5);
        a->Z.Reset();
        client->At(1)->Clear();
        VelquoData* b = client->At(2);
        FillLine(b->X, 3, 1, 1);
        FillLine(b->Y, 2, 5, 1);
        const int32_t sizes[2] = {3, 2};
        b->Z.Reset();
        b->Z.ConstructN(kArryDouble, 2, sizes);
        for (int32_t i = 0; i < 6; ++i)
            reinterpret_cast<double*>(b->Z.Data())[i] = i * 0.5;
        b->noZ = 0;
        client->RenameDataSet(2, "Gitter ü");
        b->SetSource("/messungen/gitter.xdf");
        b->layout.record.symbolType = 7;
    }
    bool Save(const std::string& name) { return client->Projects().SaveProject(name.c_str(), 0); }
    // Opening asks whether unsaved work should be saved first (no), or for the
    // open project's own file whether it may be read again losing the changes (yes).
    bool Open(const std::string& name) {
        if (client->Projects().ProjectModified())
            driver.AnswerNextBox(name == client->Projects().ProjectName() ? win::IDYES : win::IDNO);
        return client->Projects().OpenProject(name.c_str(), false);
    }
    std::string LastBoxText() const {
        return driver.Boxes().empty() ? std::string() : driver.Boxes().back().text;
    }

    QTemporaryDir dir;
    win::TestDriver driver;
};

TEST_F(ProjectTest, SetsZeroAndTwoReopenWithAnEmptySetOne) {
    MakeSets();
    const std::string file = Path("zwei.dpr");
    ASSERT_TRUE(Save(file)) << LastBoxText();
    EXPECT_EQ(client->Projects().ProjectName(), file);
    EXPECT_FALSE(client->Projects().ProjectModified());
    {
        XtdDataFile f;
        ASSERT_EQ(f.OpenFile(file.c_str(), false), nullptr);
        EXPECT_EQ(f.GetFileKind(), kProjectFileKind);
        EXPECT_EQ(f.CountEntries(kXdfDataSetObject), 2);
    }
    client->DeleteDataSets(1, 2);
    FillLine(client->At(0)->X, 2, 7, 7);
    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(client->Projects().OpenProject(file.c_str(), false)) << LastBoxText();
    EXPECT_NE(LastBoxText().find("erneut geöffnet"), std::string::npos);

    ASSERT_EQ(client->Count(), 3);
    EXPECT_FALSE(client->At(1)->HoldsArrays());
    EXPECT_EQ(client->At(0)->X.DimSize(0), 4);
    EXPECT_DOUBLE_EQ(client->At(0)->Y.At1D<double>(3), 2.5);
    const VelquoData* b = client->At(2);
    EXPECT_STREQ(b->Name(), "Gitter ü");
    EXPECT_EQ(b->Source(), "/messungen/gitter.xdf");
    EXPECT_EQ(b->layout.record.symbolType, 7);
    ASSERT_EQ(b->Z.NumDims(), 2);
    EXPECT_DOUBLE_EQ(reinterpret_cast<const double*>(b->Z.Data())[5], 2.5);
    EXPECT_EQ(b->flags & kSetUnsaved, 0u);
    EXPECT_FALSE(client->Projects().ProjectModified());
}

// The progress row of '#' in the status bar goes when the project has been
// written or read.
TEST_F(ProjectTest, TheStatusBarIsClearedAfterASaveAndAnOpen) {
    MakeSets();
    const std::string file = Path("status.dpr");
    // What the status bar showed meanwhile.
    QStringList shown;
    QObject::connect(frame->MainWindow()->statusBar(), &QStatusBar::messageChanged,
                     frame->MainWindow(), [&](const QString& text) { shown << text; });
    ASSERT_TRUE(Save(file)) << LastBoxText();
    EXPECT_EQ(frame->StatusTextForTesting(), "");
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Projekt wird gespeichert #")))
        << shown.first().toStdString();
    shown.clear();
    // The row grows at most ten times a second: the reading comes later than that.
    QThread::msleep(150);
    ASSERT_TRUE(Open(file)) << LastBoxText();
    EXPECT_EQ(frame->StatusTextForTesting(), "");
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Projekt wird geladen  #")))
        << shown.first().toStdString();
}

// One large set whose arrays take most of the time to deflate and inflate: the
// status bar's row shows at once and grows while the other cores work, not
// only once the arrays are done (then the save of 120 MB showed nothing). The
// deflation of these values takes a good part of a second on any machine, so
// the row grows at least once during the save; how evenly it grows is a
// matter of speed, which a loaded machine's scheduler decides, not of this test.
TEST_F(ProjectTest, TheStatusBarRowGrowsWhileALargeSetIsSavedAndOpened) {
    client->EnsureDataSet(0);
    VelquoData* big = client->At(0);
    // Noisy values: their deflation takes a good part of a second.
    constexpr int32_t kCount = 4'000'000;
    FillLine(big->X, kCount, 0, 1);
    FillLine(big->Y, kCount, 0, 0);
    uint64_t state = 12345;
    for (int32_t i = 0; i < kCount; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        big->Y.At1D<double>(i) = double(state >> 11) / double(1ull << 53);
    }
    const double last = big->Y.At1D<double>(kCount - 1);
    const std::string file = Path("gross.dpr");
    // The texts the row showed, in order.
    QStringList shown;
    QObject::connect(frame->MainWindow()->statusBar(), &QStatusBar::messageChanged,
                     frame->MainWindow(), [&](const QString& text) {
                         if (text.startsWith(QStringLiteral("Projekt wird "))) shown << text;
                     });
    ASSERT_TRUE(Save(file)) << LastBoxText();
    ASSERT_GE(shown.size(), 2) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Projekt wird gespeichert")));
    EXPECT_EQ(frame->StatusTextForTesting(), "");

    shown.clear();
    ASSERT_TRUE(Open(file)) << LastBoxText();
    ASSERT_GE(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Projekt wird geladen")));
    EXPECT_EQ(frame->StatusTextForTesting(), "");
    ASSERT_EQ(client->At(0)->Y.DimSize(0), kCount);
    EXPECT_EQ(client->At(0)->Y.At1D<double>(kCount - 1), last);
}

TEST_F(ProjectTest, TheHeaderRecordHoldsTheFixedFields) {
    MakeSets();
    client->SetActiveDataSet(2);
    const std::string file = Path("kopf.dpr");
    ASSERT_TRUE(Save(file));
    const std::vector<char> bytes = ReadWholeFile<std::vector<char>>(file);
    const size_t at = RecordOffset(file, kXdfProject);
    ProjectHeader h;
    ASSERT_LE(at + sizeof h, bytes.size());
    std::memcpy(&h, bytes.data() + at, sizeof h);
    EXPECT_EQ(h.magic, 0x6622);
    EXPECT_EQ(h.version, 2);
    EXPECT_EQ(h.setRecords, 2);
    EXPECT_EQ(h.lastSet, 2);
    EXPECT_EQ(h.flags, 2u); // variables always, no description
    EXPECT_EQ(h.kinds, 511u);
    EXPECT_EQ(h.activeSet, 2);
    EXPECT_EQ(uint32_t(h.managerPosition), 0x80008000u);
    EXPECT_EQ(h.layerWord, 0);
    const size_t set = RecordOffset(file, kXdfDataSetObject);
    uint32_t magic = 0;
    std::memcpy(&magic, bytes.data() + set, 4);
    EXPECT_EQ(magic, 0x664Fu);
}

TEST_F(ProjectTest, SavingAgainAfterReopeningGivesTheSameBytes) {
    MakeSets();
    client->Layers().SetLayerName(3, "Auswertung");
    client->Projects().ProjectDescription() = "Messreihe vom Dienstag";
    MakeTools();
    client->Files().AddRecentFile("/messungen/a.xdf");
    RecentList("PlotWin", false)->AddEntry("/plots/b.dgm");
    const std::string first = Path("eins.dpr"), second = Path("zwei.dpr");
    ASSERT_TRUE(Save(first));
    ASSERT_TRUE(Open(first));
    EXPECT_STREQ(client->Layers().LayerName(3), "Auswertung");
    EXPECT_EQ(client->Projects().ProjectDescription(), "Messreihe vom Dienstag");
    ASSERT_TRUE(Save(second));
    EXPECT_EQ(ReadWholeFile<std::vector<char>>(first), ReadWholeFile<std::vector<char>>(second));
}

TEST_F(ProjectTest, TheOlderMagicIsReadAndAForeignFileIsRefused) {
    MakeSets();
    const std::string file = Path("magie.dpr");
    ASSERT_TRUE(Save(file));
    std::vector<char> bytes = ReadWholeFile<std::vector<char>>(file);
    bytes[RecordOffset(file, kXdfProject)] = 0x23;
    WriteWholeFile(file, bytes);
    EXPECT_TRUE(Open(file)) << LastBoxText();

    // A data file is an XDF container but no project.
    const std::string data = Path("daten.xdf");
    {
        XtdDataFile f;
        ASSERT_EQ(f.CreateFile(data.c_str(), 0x12345678, "Daten"), nullptr);
        ASSERT_EQ(f.WriteDataSet(*client->At(0), 0, 0, "Kurve", 1), nullptr);
        ASSERT_EQ(f.Close(true), nullptr);
    }
    EXPECT_FALSE(Open(data));
    EXPECT_NE(LastBoxText().find("Die Datei enthält kein Velquo-Projekt!"), std::string::npos);
    EXPECT_EQ(client->Count(), 3);
    EXPECT_EQ(client->Projects().ProjectName(), file);
}

TEST_F(ProjectTest, APlotCounterOutsideItsRangeBecomes15312) {
    const std::string file = Path("plots.dpr");
    ASSERT_TRUE(Save(file));
    const size_t at = RecordOffset(file, kXdfProject) + offsetof(ProjectHeader, counters) + 4;
    struct Case {
        int32_t stored, expected;
    };
    for (const Case c : {Case{4999, 15312}, Case{-1, 15312}, Case{4998, 20300}, Case{7, 15309}}) {
        std::vector<char> bytes = ReadWholeFile<std::vector<char>>(file);
        std::memcpy(bytes.data() + at, &c.stored, 4);
        WriteWholeFile(file, bytes);
        ASSERT_TRUE(Open(file)) << LastBoxText();
        EXPECT_EQ(*client->Windows().Counter(kCntPlot), c.expected) << c.stored;
    }
}

TEST_F(ProjectTest, ACutFileOpensNothingAndLeavesTheWorkspaceAlone) {
    MakeSets();
    const std::string file = Path("ganz.dpr");
    ASSERT_TRUE(Save(file));
    const std::vector<char> bytes = ReadWholeFile<std::vector<char>>(file);
    // Another workspace is open while the damaged copies are tried.
    client->DeleteDataSets(1, 2);
    client->RenameDataSet(0, "Offen");
    MakeTools();
    const std::string cut = Path("kaputt.dpr");
    const size_t places = 20;
    for (size_t k = 1; k <= places; ++k) {
        const size_t length = bytes.size() * k / (places + 1);
        WriteWholeFile(cut, bytes.data(), length);
        driver.ClearBoxes();
        EXPECT_FALSE(Open(cut)) << "cut at " << length;
        EXPECT_FALSE(driver.Boxes().empty()) << "cut at " << length;
        ASSERT_EQ(client->Count(), 1) << "cut at " << length;
        EXPECT_STREQ(client->At(0)->Name(), "Offen");
        EXPECT_EQ(client->At(0)->X.DimSize(0), 4);
        EXPECT_EQ(client->Projects().ProjectName(), file);
        EXPECT_EQ(client->Tools().Tools().size(), 3u) << "cut at " << length;
    }
}

// A set's data-label format that runs past its field (a damaged record) is
// refused as too long a text; the open work stays.
TEST_F(ProjectTest, AnUnterminatedDataLabelFormatIsRefused) {
    MakeSets();
    VelquoData* set = client->At(0);
    set->layout.EnableDataLabels(true);
    std::memset(set->layout.dataLabels->format, 'x', sizeof set->layout.dataLabels->format);
    const std::string file = Path("etiketten.dpr");
    ASSERT_TRUE(Save(file));
    client->DeleteDataSets(1, 2);
    client->RenameDataSet(0, "Offen");
    driver.ClearBoxes();
    EXPECT_FALSE(Open(file));
    EXPECT_NE(LastBoxText().find(FileErrorText(kFileStringTooLong)), std::string::npos)
        << LastBoxText();
    ASSERT_EQ(client->Count(), 1);
    EXPECT_STREQ(client->At(0)->Name(), "Offen");
}

// A project of many sets with deflated arrays (the default compression) opens
// with every value as saved, its streams inflated on all cores. A damaged stream
// in a later set refuses the whole project with the inflation's error, and the
// open work stays.
TEST_F(ProjectTest, DeflatedSetsOpenWithTheirValuesAndADamagedStreamIsRefused) {
    const int32_t level = SetCompressionLevel(kDefaultCompressionLevel);
    const uint32_t limit = SetCompressionLimit(kDefaultCompressionLimit);
    constexpr int32_t kSets = 24;
    client->EnsureDataSet(kSets - 1);
    for (int32_t s = 0; s < kSets; ++s) {
        FillLine(client->At(s)->X, 300 + 97 * s, 0.5 * s, 0.01);
        FillLine(client->At(s)->Y, 300 + 97 * s, -3.0, 0.125 * (s + 1));
    }
    const std::string file = Path("gepackt.dpr");
    ASSERT_TRUE(Save(file));
    SetCompressionLevel(level);
    SetCompressionLimit(limit);
    client->DeleteDataSets(1, kSets - 1);
    FillLine(client->At(0)->X, 5, 0, 1);
    client->RenameDataSet(0, "Offen");
    ASSERT_TRUE(Open(file)) << LastBoxText();
    ASSERT_EQ(client->Count(), kSets);
    for (int32_t s = 0; s < kSets; ++s) {
        SCOPED_TRACE(s);
        const VelquoData* set = client->At(s);
        ASSERT_EQ(set->X.Length(), 300 + 97 * s);
        ASSERT_EQ(set->Y.Length(), 300 + 97 * s);
        const int32_t last = set->X.Length() - 1;
        EXPECT_EQ(set->X.Value1D(last), 0.5 * s + 0.01 * last);
        EXPECT_EQ(set->Y.Value1D(last), -3.0 + 0.125 * (s + 1) * last);
    }

    // The checksum of the array stored as the 41st (set 20's X) damaged.
    std::vector<char> bytes = ReadWholeFile<std::vector<char>>(file);
    {
        XtdDataFile container;
        ASSERT_EQ(container.OpenFile(file.c_str(), false), nullptr);
        const int32_t index = container.FindEntryIndex(40, kXdfArray);
        ASSERT_GE(index, 0);
        bytes[container.Entry(index + 1)->offset - 1] ^= 0x5A;
    }
    const std::string damaged = Path("beschaedigt.dpr");
    WriteWholeFile(damaged, bytes);
    client->DeleteDataSets(1, kSets - 1);
    client->RenameDataSet(0, "Offen");
    driver.ClearBoxes();
    EXPECT_FALSE(Open(damaged));
    EXPECT_NE(LastBoxText().find(FileErrorText(kFileInflateFailed)), std::string::npos)
        << LastBoxText();
    ASSERT_EQ(client->Count(), 1);
    EXPECT_STREQ(client->At(0)->Name(), "Offen");
}

// The files of `folder` whose names begin with `stem` and end in ".dpr".
std::vector<std::string> CrashSavesIn(const std::string& folder, const std::string& stem) {
    std::vector<std::string> found;
    for (const QString& name :
         QDir(QString::fromStdString(folder))
             .entryList({QString::fromStdString(stem) + "*.dpr"}, QDir::Files, QDir::Name))
        found.push_back(folder + "/" + name.toStdString());
    return found;
}

TEST_F(ProjectTest, CrashSavesBesideTheProjectOrAsCrashSave) {
    MakeSets();
    client->SetDataChanged(true);
    client->Projects().ProjectSelector().SetName(Path("irgendwas.dpr").c_str(), 0);
    ASSERT_TRUE(client->Projects().SaveProject(nullptr, 2));
    EXPECT_EQ(driver.Boxes().back().caption,
              "Unbehandelte Exception! Das Projekt wurde gesichert in:");
    const std::vector<std::string> unnamed = CrashSavesIn(dir.path().toStdString(), "CrashSave-");
    ASSERT_EQ(unnamed.size(), 1u);
    EXPECT_FALSE(ReadWholeFile<std::vector<char>>(unnamed[0]).empty());
    EXPECT_EQ(driver.Boxes().back().text, unnamed[0]);

    const std::string file = Path("messung.dpr");
    ASSERT_TRUE(Save(file));
    client->SetDataChanged(true);
    ASSERT_TRUE(client->Projects().SaveProject(nullptr, 2));
    const std::vector<std::string> named = CrashSavesIn(dir.path().toStdString(), "messung~");
    ASSERT_EQ(named.size(), 1u);
    EXPECT_FALSE(ReadWholeFile<std::vector<char>>(named[0]).empty());
    EXPECT_EQ(client->Projects().ProjectName(), file); // the crash save does not rename

    // Nothing unsaved: no file, only the message.
    driver.ClearBoxes();
    ASSERT_TRUE(Save(file));
    EXPECT_FALSE(client->Projects().SaveProject(Path("leer.dpr").c_str(), 2));
    EXPECT_NE(LastBoxText().find("Es sind keine ungesicherten Daten vorhanden."),
              std::string::npos);
    EXPECT_TRUE(ReadWholeFile<std::vector<char>>(Path("leer.dpr")).empty());
    client->Projects().NameLastCrashSave();
}

// Crash saves never replace one another, also within one second of one
// program, nor one that is there from an earlier run; where the project's
// folder cannot be written (here: it is gone, as a removed medium is), the
// crash save goes beside the settings. The next start names every one in one
// box, once.
TEST_F(ProjectTest, EachCrashSaveKeepsItsOwnFileAndTheNextStartNamesThemAll) {
    client->Projects().NameLastCrashSave();
    MakeSets();
    QDir(dir.path()).mkpath("medium");
    const std::string file = Path("medium/messung.dpr");
    ASSERT_TRUE(Save(file));
    const std::string folder = Path("medium");
    // One left from an earlier run under the plain name stays as it is.
    WriteWholeFile(Path("medium/messung~.dpr"), std::vector<char>{'a', 'l', 't'});
    for (int i = 0; i < 2; ++i) {
        client->SetDataChanged(true);
        ASSERT_TRUE(client->Projects().SaveProject(nullptr, ClientProjects::kSaveAtEnd));
    }
    EXPECT_EQ(ReadWholeFile<std::vector<char>>(Path("medium/messung~.dpr")),
              (std::vector<char>{'a', 'l', 't'}));
    std::vector<std::string> kept = CrashSavesIn(folder, "messung~");
    ASSERT_EQ(kept.size(), 3u);
    kept.erase(std::remove(kept.begin(), kept.end(), Path("medium/messung~.dpr")), kept.end());
    ASSERT_EQ(kept.size(), 2u);

    // The medium goes away: the folder beside the settings takes the next one.
    std::unique_ptr<ProfileKey> key(GetProfileKey(client, "Client", nullptr));
    ASSERT_NE(key, nullptr);
    const std::string settings = key->FileName();
    key.reset();
    const std::string settingsFolder = settings.substr(0, settings.find_last_of('/'));
    for (const std::string& stale : CrashSavesIn(settingsFolder, "CrashSave-"))
        win::RemoveFile(stale);
    ASSERT_TRUE(QDir(QString::fromStdString(folder)).removeRecursively());
    client->SetDataChanged(true);
    ASSERT_TRUE(client->Projects().SaveProject(nullptr, ClientProjects::kSaveAtEnd));
    const std::vector<std::string> beside = CrashSavesIn(settingsFolder, "CrashSave-");
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_FALSE(ReadWholeFile<std::vector<char>>(beside[0]).empty());

    driver.ClearBoxes();
    client->Projects().NameLastCrashSave();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Projekt gesichert");
    for (const std::string& saved : {kept[0], kept[1], beside[0]})
        EXPECT_NE(driver.Boxes()[0].text.find(saved), std::string::npos)
            << saved << " in " << driver.Boxes()[0].text;
    // Named once.
    driver.ClearBoxes();
    client->Projects().NameLastCrashSave();
    EXPECT_TRUE(driver.Boxes().empty());
    win::RemoveFile(beside[0]);
}

TEST_F(ProjectTest, WindowsComeBackWithTheirIdsAndLayers) {
    DMDIChild* view = NewWindow(client->Windows().Counter(kCntDataView), "Ansicht");
    const int32_t id = view->WindowId();
    view->SetLayerWord(0x4);
    const std::string file = Path("fenster.dpr");
    ASSERT_TRUE(Save(file));
    view->Destroy(0);
    win::App::Instance().DeleteCondemned();
    ASSERT_EQ(client->Windows().FindChildById(id), nullptr);
    ASSERT_TRUE(Open(file)) << LastBoxText();
    DMDIChild* back = client->Windows().FindChildById(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->LayerMask(), 0x4);
    EXPECT_FALSE(client->Projects().ProjectModified());
}

TEST_F(ProjectTest, AFailedSaveKeepsThePreviousFile) {
    const std::string file = Path("sicher.dpr");
    ASSERT_TRUE(Save(file));
    const std::vector<char> before = ReadWholeFile<std::vector<char>>(file);
    ASSERT_FALSE(before.empty());
    // The new project is far larger than the file size the process may write.
    FillLine(client->At(1)->X, 100000, 0, 1);
    FillLine(client->At(1)->Y, 100000, 0, 2);
    client->DataSetChanged(1, false);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const rlimit small{rlim_t(before.size() + 4096), old.rlim_max};
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = Save(file);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes().back().caption, "Fehler beim Schreiben der Projekt-Datei");
    EXPECT_EQ(ReadWholeFile<std::vector<char>>(file), before);
    // Beside it only its backup, which holds the same.
    QStringList names = QDir(dir.path()).entryList(QDir::Files);
    names.sort();
    EXPECT_EQ(names, (QStringList{"sicher.dpr", "sicher.dp~"}));
    EXPECT_EQ(ReadWholeFile<std::vector<char>>(Path("sicher.dp~")), before);
    EXPECT_TRUE(client->Projects().ProjectModified());
}

TEST_F(ProjectTest, AKilledSaveLeavesTheOldFileAndItsTemporaryGoesAtTheNextSave) {
    const std::string file = Path("sicher.dpr");
    ASSERT_TRUE(Save(file));
    const std::vector<char> before = ReadWholeFile<std::vector<char>>(file);
    FillLine(client->At(1)->X, 100000, 0, 1);
    FillLine(client->At(1)->Y, 100000, 0, 2);
    client->DataSetChanged(1, false);
    // A process saving the project is killed halfway: the system ends it when
    // its file grows beyond the limit.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit small{rlim_t(before.size() + 65536), rlim_t(before.size() + 65536)};
        setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        client->Projects().SaveProject(file.c_str(), 0);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(ReadWholeFile<std::vector<char>>(file), before);
    // The file, its backup and the killed save's temporary file.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(left.size(), 3) << left.join(' ').toStdString();
    // A temporary file of a process that still runs is never taken away.
    const std::string running = file + ".~" + std::to_string(getppid()) + "-1-0.tmp";
    WriteWholeFile(running, before);

    ASSERT_TRUE(Save(file)) << LastBoxText();
    QStringList after = QDir(dir.path()).entryList(QDir::Files);
    after.sort();
    EXPECT_EQ(after, (QStringList{"sicher.dpr",
                                  QString::fromStdString(running.substr(dir.path().size() + 1)),
                                  "sicher.dp~"}));
    ASSERT_TRUE(Open(file)) << LastBoxText();
    EXPECT_EQ(client->At(1)->X.DimSize(0), 100000);
}

// Another program writes the project file after it was saved or opened here:
// "Projekt speichern" (Strg+Shift+S) asks before overwriting it, No leaves the
// other program's file as it is, Yes saves. A file nobody changed is saved
// without a question.
TEST_F(ProjectTest, SavingOverAProjectFileChangedOnDiskAsksFirst) {
    MakeSets();
    const std::string file = Path("geteilt.dpr");
    const std::vector<char> foreign = {'f', 'r', 'e', 'm', 'd'};
    const auto changeOnDisk = [&] {
        WriteWholeFile(file, foreign);
        const struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    const auto saveCommand = [&](int answer) {
        driver.ClearBoxes();
        FillLine(client->At(0)->X, 5, 1, 1);
        FillLine(client->At(0)->Y, 5, 1, 1);
        client->DataSetChanged(0, false);
        if (answer) driver.AnswerNextBox(answer);
        client->Send(win::WM_COMMAND, shell::CM_SAVEPROJECT, 0);
        QApplication::processEvents();
    };
    ASSERT_TRUE(Save(file)) << LastBoxText();
    saveCommand(0);
    EXPECT_TRUE(driver.Boxes().empty()) << LastBoxText();
    EXPECT_FALSE(client->Projects().ProjectModified());

    struct Case {
        bool reopen; // the file was last read here, not written
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.reopen);
        if (c.reopen) {
            ASSERT_TRUE(Open(file)) << LastBoxText();
        }
        changeOnDisk();
        saveCommand(win::IDNO);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text, file + " :\n\nDie Datei wurde seit dem letzten Zugriff "
                                                 "geändert! Trotzdem überschreiben?");
        EXPECT_EQ(driver.Boxes()[0].caption, "Projekt speichern (*.dpr)");
        EXPECT_EQ(ReadWholeFile<std::vector<char>>(file), foreign);
        EXPECT_TRUE(client->Projects().ProjectModified());

        saveCommand(win::IDYES);
        EXPECT_EQ(driver.Boxes().size(), 1u);
        EXPECT_FALSE(client->Projects().ProjectModified());
        EXPECT_NE(ReadWholeFile<std::vector<char>>(file), foreign);
    }
    // What was saved is the project.
    client->DeleteDataSets(0, 2);
    ASSERT_TRUE(Open(file)) << LastBoxText();
    EXPECT_EQ(client->At(0)->X.DimSize(0), 5);
}

// Saving over a project keeps the file it replaces beside it under the backup
// extension "dp~", one generation deep.
TEST_F(ProjectTest, ASaveKeepsTheReplacedProjectAsItsBackup) {
    MakeSets();
    const std::string file = Path("messung.dpr");
    const std::string backup = Path("messung.dp~");
    ASSERT_TRUE(Save(file)) << LastBoxText();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(backup)));
    const std::vector<char> first = ReadWholeFile<std::vector<char>>(file);

    FillLine(client->At(0)->X, 6, 1, 1);
    FillLine(client->At(0)->Y, 6, 1, 1);
    client->DataSetChanged(0, false);
    client->Send(win::WM_COMMAND, shell::CM_SAVEPROJECT, 0);
    QApplication::processEvents();
    EXPECT_FALSE(client->Projects().ProjectModified()) << LastBoxText();
    const std::vector<char> second = ReadWholeFile<std::vector<char>>(file);
    ASSERT_NE(second, first);
    EXPECT_EQ(ReadWholeFile<std::vector<char>>(backup), first);

    ASSERT_TRUE(Save(file)) << LastBoxText();
    EXPECT_EQ(ReadWholeFile<std::vector<char>>(backup), second);
    // The backup is a project of its own.
    client->DeleteDataSets(0, 2);
    ASSERT_TRUE(Open(backup)) << LastBoxText();
    EXPECT_EQ(client->At(0)->X.DimSize(0), 6);
}

TEST_F(ProjectTest, TheLayerNamesRecordOnlyForCustomNames) {
    struct Case {
        int layer;
        const char* name;
        bool custom;
    };
    const Case cases[] = {
        {1, "1", false}, {2, "&2", false}, {4, "", false}, {5, "&6", true}, {9, "Bilder", true}};
    for (const Case& c : cases) {
        for (int k = 1; k <= 9; ++k)
            client->Layers().SetLayerName(k, "");
        client->Layers().SetLayerName(c.layer, c.name);
        const std::string file = Path("ebenen.dpr");
        ASSERT_TRUE(Save(file));
        XtdDataFile f;
        ASSERT_EQ(f.OpenFile(file.c_str(), false), nullptr);
        EXPECT_EQ(f.CountEntries(kXdfLayerNames), c.custom ? 1 : 0) << c.name;
    }
}

// The user buttons the tool bars were told of, as the main frame receives them.
class ToolBarFrame : public DecMDIFrame {
public:
    using DecMDIFrame::DecMDIFrame;
    win::LRESULT WindowProc(win::UINT msg, win::WPARAM w, win::LPARAM l) override {
        if (msg == shell::WM_SETUSERTOOLS) {
            const auto* tools = reinterpret_cast<const UserTools*>(l);
            buttons.push_back(tools ? tools->ButtonCount() : -1);
        }
        return DecMDIFrame::WindowProc(msg, w, l);
    }
    std::vector<int32_t> buttons;
};

class ProjectListsTest : public ProjectTest {
protected:
    std::unique_ptr<DecMDIFrame> MakeFrame() override {
        return std::make_unique<ToolBarFrame>("Velquo", "VelquoApp", int(arguments.size()),
                                              arguments.data());
    }
    ToolBarFrame& Frame() { return static_cast<ToolBarFrame&>(*frame); }
    // A project menu command whose file dialog is answered with the name.
    void MenuCommand(int id, const std::string& name) {
        win::SetFileDialogHookForTesting([name](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {name};
            return std::optional<win::FileDialogResult>(result);
        });
        client->Send(win::WM_COMMAND, win::WPARAM(id), 0);
        win::SetFileDialogHookForTesting(nullptr);
        QApplication::processEvents();
    }
};

TEST_F(ProjectListsTest, TheProjectMenuListsTheProjectsUsedLastAndOpensThem) {
    MakeSets();
    const std::string first = Path("erstes.dpr");
    const std::string second = Path("zweites.dpr");
    MenuCommand(shell::CM_SAVEPROJECTAS, first);
    MenuCommand(shell::CM_NEWPROJECT, "");
    FillLine(client->At(0)->X, 9, 1, 1);
    FillLine(client->At(0)->Y, 9, 1, 1);
    client->DataSetChanged(0, false);
    MenuCommand(shell::CM_SAVEPROJECTAS, second);
    ASSERT_EQ(client->Projects().ProjectName(), second) << LastBoxText();

    // The project menu (Alt+P) lists them behind its anchor, the last project
    // first, with the list's clean-up entry; choosing one opens it.
    const auto popup = [&](int choose) {
        driver.ChooseNextMenuItem(choose);
        client->Send(win::WM_COMMAND, shell::CM_PROJECTPOPUP, 0);
        QApplication::processEvents();
        return win::Menu(driver.Menus().back().items);
    };
    win::Menu menu = popup(15951);
    ASSERT_NE(menu.FindItem(15950), nullptr);
    ASSERT_NE(menu.FindItem(15951), nullptr);
    EXPECT_EQ(menu.FindItem(15950)->text, "&1  " + second);
    EXPECT_EQ(menu.FindItem(15951)->text, "&2  " + first);
    ASSERT_NE(menu.FindItem(15960), nullptr);
    EXPECT_EQ(menu.FindItem(15960)->text, "Be&reinigen");
    ASSERT_EQ(client->Projects().ProjectName(), first) << LastBoxText();
    EXPECT_EQ(client->At(0)->X.DimSize(0), 4);

    // A vanished project is offered for a search; No takes it off the list.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(second)));
    driver.AnswerNextBox(win::IDNO);
    menu = popup(15951);
    EXPECT_EQ(menu.FindItem(15950)->text, "&1  " + first);
    EXPECT_NE(LastBoxText().find("konnte nicht gefunden werden"), std::string::npos);
    EXPECT_EQ(client->Projects().ProjectName(), first);
    menu = popup(0);
    EXPECT_EQ(menu.FindItem(15951), nullptr);
}

// A project saved into another folder than the last import came from is
// listed under the name it was saved as, and that entry opens it.
TEST_F(ProjectListsTest, TheRecentEntryOfAProjectSavedElsewhereOpensThatFile) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("import"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("projekte"));
    // The import dialog remembers the last file read, in another folder.
    const std::string data = Path("import/werte.dat");
    client->Files().importData.SetName(data.c_str(), kSetNameEmptyToo);
    const std::string project = Path("projekte/anderswo.dpr");
    MenuCommand(shell::CM_SAVEPROJECTAS, project);
    ASSERT_EQ(client->Projects().ProjectName(), project) << LastBoxText();
    MenuCommand(shell::CM_NEWPROJECT, "");
    ASSERT_NE(client->Projects().ProjectName(), project);

    driver.ChooseNextMenuItem(15950);
    client->Send(win::WM_COMMAND, shell::CM_PROJECTPOPUP, 0);
    QApplication::processEvents();
    const win::Menu menu(driver.Menus().back().items);
    ASSERT_NE(menu.FindItem(15950), nullptr);
    EXPECT_EQ(menu.FindItem(15950)->text, "&1  " + project);
    EXPECT_EQ(client->Projects().ProjectName(), project) << LastBoxText();
}

TEST_F(ProjectListsTest, RecentListsAndUserToolsComeBackWithTheProject) {
    MakeSets();
    MakeTools();
    client->Files().AddRecentFile("/messungen/a.xdf");
    client->Files().AddRecentFile("/messungen/b.xdf");
    RecentList("Cmd", false)->AddEntry("/skripte/lauf.dcm");
    RecentList("Cmd", true)->AddEntry("/skripte");
    // Folders alone are not kept: the list of their files is empty.
    RecentList("Edit", true)->AddEntry("/texte");
    const std::string file = Path("listen.dpr");
    MenuCommand(shell::CM_SAVEPROJECTAS, file);
    ASSERT_EQ(client->Projects().ProjectName(), file) << LastBoxText();
    {
        const std::vector<char> bytes = ReadWholeFile<std::vector<char>>(file);
        ProjectHeader h;
        std::memcpy(&h, bytes.data() + RecordOffset(file, kXdfProject), sizeof h);
        EXPECT_EQ(h.flags, 2u | 0x100u | 0x200u);
        EXPECT_EQ(h.userTools, 3);
        XtdDataFile f;
        ASSERT_EQ(f.OpenFile(file.c_str(), false), nullptr);
        EXPECT_EQ(f.CountEntries(kXdfUserButton), 3);
    }

    // Meanwhile the lists change and the tools go with a new project.
    ClearRecentLists();
    client->Files().AddRecentFile("/anderswo/c.xdf");
    MenuCommand(shell::CM_NEWPROJECT, "");
    EXPECT_TRUE(client->Tools().Tools().empty());
    ASSERT_FALSE(Frame().buttons.empty());
    EXPECT_EQ(Frame().buttons.back(), 0);

    Frame().buttons.clear();
    MenuCommand(shell::CM_OPENPROJECT, file);
    ASSERT_EQ(client->Projects().ProjectName(), file) << LastBoxText();
    EXPECT_EQ(
        Entries(*RecentList("Client", false)),
        (std::vector<std::string>{"/messungen/b.xdf", "/messungen/a.xdf", "/anderswo/c.xdf"}));
    EXPECT_EQ(Entries(*RecentList("Client", true)),
              (std::vector<std::string>{"/messungen", "/anderswo"}));
    EXPECT_EQ(Entries(*RecentList("Cmd", false)), std::vector<std::string>{"/skripte/lauf.dcm"});
    EXPECT_EQ(Entries(*RecentList("Cmd", true)), std::vector<std::string>{"/skripte"});
    EXPECT_TRUE(Entries(*RecentList("Edit", true)).empty());

    // The buttons and the script as they were, and the tool bars told once.
    ASSERT_EQ(client->Tools().Tools().size(), 3u);
    const UserTool* button = client->Tools().Find(kUserToolBase);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->ButtonText(), "Rechnen");
    EXPECT_EQ(button->command, "?2*21");
    EXPECT_EQ(button->flags, kToolStatements);
    ASSERT_NE(client->Tools().Find(kUserToolBase + 3), nullptr);
    EXPECT_EQ(client->Tools().Find(kUserToolBase + 3)->command, "/skripte/lauf.dcm");
    const UserTool* script = client->Tools().Find(kUserToolBase - 1);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->triggers,
              (std::vector<int32_t>{int32_t(kTriggerFilter | 0x30), kSetTrigger + 2}));
    EXPECT_EQ(Frame().buttons, std::vector<int32_t>{2});
}

TEST_F(ProjectListsTest, ATemplateLeavesTheListsOutWhenAskedTo) {
    client->Files().AddRecentFile("/messungen/a.xdf");
    MakeTools();
    struct Case {
        int answer;
        uint32_t flags;
    };
    for (const Case& c : {Case{win::IDNO, 2u}, Case{win::IDYES, 2u | 0x100u}}) {
        const std::string file = Path("vorlage.dpr");
        driver.AnswerNextBox(c.answer);
        ASSERT_TRUE(client->Projects().SaveProject(file.c_str(), 1)) << LastBoxText();
        EXPECT_EQ(driver.Boxes().back().caption, "Projektvorlage speichern");
        const std::vector<char> bytes = ReadWholeFile<std::vector<char>>(file);
        ProjectHeader h;
        std::memcpy(&h, bytes.data() + RecordOffset(file, kXdfProject), sizeof h);
        EXPECT_EQ(h.flags, c.flags);
        // The tools are part of the template either way.
        EXPECT_EQ(h.userTools, 3);
    }
}

} // namespace

// Closing the program is the project's close query: cancel keeps the program,
// no discards; a changed plot adds the choice to save the windows one by one.
TEST_F(ProjectTest, TheClientsCloseQueryIsTheProjects) {
    MakeSets();
    client->MarkDataSet(0, true);
    ASSERT_TRUE(client->Projects().ProjectModified());
    driver.AnswerNextBox(win::IDCANCEL);
    EXPECT_FALSE(client->CanClose());
    EXPECT_NE(LastBoxText().find("ungesicherten Daten"), std::string::npos) << LastBoxText();
    driver.AnswerNextBox(win::IDNO);
    EXPECT_TRUE(client->CanClose());

    int32_t id = 0;
    PlotWindow* plot = NewPlotFrame(client, nullptr, nullptr, &id, nullptr);
    ASSERT_NE(plot, nullptr);
    plot->SetModified(true);
    int32_t offered = 0;
    const auto answer = [&](int button, bool singly) {
        driver.OnNextModal([&, button, singly](win::Window& w) {
            ++offered;
            ASSERT_NE(w.ChildWithId(IDC_INPUT_OPTION), nullptr);
            EXPECT_TRUE(w.ChildWithId(IDC_INPUT_OPTION)->IsWindowVisible());
            if (singly) win::TestDriver::Click(w, IDC_INPUT_OPTION);
            win::TestDriver::Click(w, button);
        });
    };
    answer(IDC_CHOICE3, false);
    EXPECT_FALSE(client->CanClose());
    answer(IDC_CHOICE2, false);
    EXPECT_TRUE(client->CanClose());
    EXPECT_EQ(offered, 2);

    // The question shows all its lines, the check box its whole text, and the
    // box can be made larger.
    client->MarkDataSet(0, true);
    plot->SetModified(true);
    driver.OnNextModal([&](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Velquo Projektverwaltung");
        QWidget* prompt = w.ChildWithId(IDC_INPUT_PROMPT)->Widget();
        const QFontMetrics metrics(prompt->font());
        EXPECT_GE(prompt->height(), 3 * metrics.height()) << prompt->height();
        EXPECT_TRUE(prompt->isVisible());
        EXPECT_NE(w.ChildWithId(IDC_INPUT_PROMPT)->GetWindowText().find("ungesicherten Daten"),
                  std::string::npos);
        QWidget* check = w.ChildWithId(IDC_INPUT_OPTION)->Widget();
        EXPECT_GE(check->width(), check->sizeHint().width());
        EXPECT_LE(check->geometry().right(), w.Widget()->width());
        EXPECT_GE(check->y(), prompt->geometry().bottom());
        EXPECT_LT(w.Widget()->minimumWidth(), w.Widget()->maximumWidth());
        win::TestDriver::Click(w, IDC_CHOICE3);
    });
    EXPECT_FALSE(client->CanClose());
}
