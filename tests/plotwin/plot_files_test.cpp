// Plot files: a plot saved and loaded back is equal record for record, the plot
// record comes before its diagrams, files without diagrams or settings are
// refused with their texts, damaged files leave the plot as it was, a failing
// save keeps the old file, the element-load dialog as a user drives it, and the
// paste of a whole plot.
#include "plotwin/plot_files.h"

#include "datafiles/clip_formats.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_mem_file.h"
#include "platform/base/clipboard.h"
#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "support/platform/qt/file_dialog_answer.h"
#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/plot_records.h"
#include "plotwin/plot_clipboard.h"
#include "plotwin/plot_window.h"
#include "support/plot/diagram_builder.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "support/file_bytes.h"
#include "support/core/test_arrays.h"
#include "mouse_setup.h"
#include "notice_frame.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A 2-D diagram with two axes and one curve whose values tell it apart.
Diagram* NumberedDiagram(double level, const char* titleText) {
    auto* d = NewDiagram(kDiagram2D);
    SetDiagramOrigin(*d, 0.1 + level / 100, 0.2);
    SetDiagramSize(*d, 0.3, 0.3, 0.3);
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.Init(kind, 0);
        AddAxisFromDesc(*d, desc);
        AxesOf(*d).AxisAt(kind, 0)->SetRange(0, 10 + level, 0);
    }
    Curve* c = AddCurveFromArrays(*d, Values({0, 1, 2}), Values({level, level + 1, level * 2}),
                                  nullptr, 1, true, false);
    c->colorIndex = 3;
    std::snprintf(SettingsOf(*d).title, sizeof SettingsOf(*d).title, "%s", titleText);
    return d;
}

// The records of the window's whole plot as the writer stores them.
std::string PlotBytes(PlotWindow& w) {
    XtdMemFile file;
    file.CreateInMemory(0, nullptr);
    EXPECT_EQ(w.WritePlot(file), nullptr);
    file.Close(true);
    return std::string(file.Bytes(), file.Size());
}

// The records of each diagram of the page.
std::vector<std::string> DiagramRecords(const PlotWindow& w) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < w.page.Count(); ++i) {
        XtdMemFile file;
        file.CreateInMemory(0, nullptr);
        EXPECT_EQ(WriteDiagram(file, *w.page.DiagramAt(i), kDiagramFullId, w.page.EntryAt(i)->name),
                  nullptr);
        file.Close(true);
        out.emplace_back(file.Bytes(), file.Size());
    }
    return out;
}

struct Plot {
    NoticeFrame frame;
    PlotWindow* w = nullptr;
    explicit Plot(const char* title = "Plot 1") {
        frame.Create();
        w = new PlotWindow(&frame, title);
        w->Create();
    }
};

// A plot of two diagrams with settings of its own.
void FillPlot(PlotWindow& w) {
    w.AddDiagram(NumberedDiagram(1, "Spektrum"), 1, "erstes", -1);
    w.AddDiagram(NumberedDiagram(2, "Verlauf"), 1, "zweites", -1);
    std::strcpy(w.title, "Messreihe März");
    w.paperWidth = 250;
    w.paperHeight = 180;
    w.palette.entries[4] = 0x123456;
    w.baseFont.lfHeight = 140;
    std::strcpy(w.baseFont.lfFaceName, "Liberation Serif");
    w.decimalChar = 1;
    w.fNamePrnPos = 3;
    w.backgroundColor = 0xF0F0F0;
}

// Writes the window's plot (or only its diagrams) to a file on disk.
void WritePlotFile(PlotWindow& w, const std::string& path, bool withPlotRecord = true) {
    XtdDataFile file;
    ASSERT_EQ(file.CreateFile(path.c_str(), 0, "", true), nullptr);
    if (withPlotRecord) {
        ASSERT_EQ(w.WritePlot(file), nullptr);
    } else {
        for (int32_t i = 0; i < w.page.Count(); ++i)
            ASSERT_EQ(WriteDiagram(file, *w.page.DiagramAt(i), kDiagramFullId, ""), nullptr);
    }
    ASSERT_EQ(file.Close(true), nullptr);
}

// Files of one diagram each, titled "Datei 1", "Datei 2", ...
std::vector<std::string> DiagramFiles(const QTemporaryDir& dir, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        Plot source;
        const std::string text = "Datei " + std::to_string(i + 1);
        source.w->AddDiagram(NumberedDiagram(i, text.c_str()), 1, nullptr, -1);
        names.push_back(dir.filePath(QString("d%1.dgm").arg(i)).toStdString());
        WritePlotFile(*source.w, names.back(), false);
    }
    return names;
}

bool BoxSaid(const win::TestDriver& driver, const std::string& text) {
    for (const win::RecordedBox& box : driver.Boxes())
        if (box.text.find(text) != std::string::npos) return true;
    return false;
}

// Saves the plot as `path` through the save dialog, with Ok in the comment
// dialog on the plot's description.
bool SaveThroughDialog(win::TestDriver& driver, PlotWindow& plot, const std::string& path) {
    FileDialogAnswer answer(path);
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDOK); });
    return plot.SavePlot();
}

TEST(PlotFiles, SavedAndLoadedPlotIsEqualRecordForRecord) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("messung.dgm").toStdString();
    Plot source;
    FillPlot(*source.w);
    source.w->modified = 1;
    ASSERT_TRUE(SaveThroughDialog(driver, *source.w, path));
    EXPECT_EQ(source.w->modified, 0);
    EXPECT_EQ(source.w->boundToFile, 1);
    EXPECT_EQ(source.w->plotFileName, path);

    Plot target("Plot 2");
    target.w->AddDiagram(NumberedDiagram(7, "alt"), 1, nullptr, -1);
    target.w->modified = 0;
    ASSERT_TRUE(target.w->LoadPlotFile(path.c_str(), -1));
    EXPECT_TRUE(driver.Boxes().empty());
    ASSERT_EQ(target.w->page.Count(), 2);
    EXPECT_EQ(DiagramRecords(*target.w), DiagramRecords(*source.w));
    EXPECT_EQ(PlotBytes(*target.w), PlotBytes(*source.w));
    EXPECT_STREQ(target.w->title, "Messreihe März");
    EXPECT_EQ(target.w->paperWidth, 250);
    EXPECT_EQ(target.w->palette.entries[4], 0x123456u);
    EXPECT_STREQ(target.w->page.EntryAt(1)->name, "zweites");
    EXPECT_EQ(target.w->boundToFile, 1);
    EXPECT_EQ(target.w->modified, 0);
}

// The plot's file written by another program since this one saved it: the
// next save into it asks, and "Nein" keeps the other program's file without
// an error box; the plot stays unsaved.
TEST(PlotFiles, ASaveIntoAFileAnotherProgramWroteMeanwhileAsks) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("gemeinsam.dgm").toStdString();
    Plot plot;
    FillPlot(*plot.w);
    plot.w->modified = 1;
    ASSERT_TRUE(SaveThroughDialog(driver, *plot.w, path));
    const std::string theirs = "der Plot des anderen Programms";
    const std::string other = dir.filePath("anderes.tmp").toStdString();
    WriteWholeFile(other, theirs);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    plot.w->modified = 1;
    driver.ClearBoxes();
    {
        FileDialogAnswer answer(path);
        // "&Überschreiben" in the question about the existing file, Ok in the
        // comment dialog, then "Nein" to the question about the changed file.
        driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, 15453); });
        driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDOK); });
        driver.AnswerNextBox(win::IDNO);
        EXPECT_FALSE(plot.w->SavePlot());
    }
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSaid(driver, "seit dem letzten Zugriff ge"));
    EXPECT_EQ(ReadWholeFile<std::string>(path), theirs);
    EXPECT_EQ(plot.w->modified, 1);
}

// A plot re-made from a project's records: the page, the settings, unmodified.
TEST(PlotFiles, RestoredPlotEqualsTheWrittenOne) {
    Plot source;
    FillPlot(*source.w);
    XtdMemFile file;
    file.CreateInMemory(0, nullptr);
    ASSERT_EQ(source.w->WritePlot(file), nullptr);
    Plot plot;
    plot.w->AddDiagram(NumberedDiagram(7, "alt"), 1, nullptr, -1);
    ASSERT_EQ(plot.w->RestorePlot(0, file, false), nullptr);
    EXPECT_EQ(PlotBytes(*plot.w), PlotBytes(*source.w));
    EXPECT_EQ(plot.w->modified, 0);
    EXPECT_NE(plot.w->RestorePlot(1, file, false), nullptr);
    EXPECT_EQ(PlotBytes(*plot.w), PlotBytes(*source.w));
}

TEST(PlotFiles, PlotRecordComesBeforeItsDiagrams) {
    Plot plot;
    FillPlot(*plot.w);
    XtdMemFile file;
    file.CreateInMemory(0, nullptr);
    ASSERT_EQ(plot.w->WritePlot(file), nullptr);
    EXPECT_EQ(file.FindEntryIndex(0, 0), file.FindEntryIndex(0, kXdfPlot));
    EXPECT_EQ(file.FindEntryId(0, kXdfPlot), 27728);
    ASSERT_EQ(file.CountEntries(kXdfDiagram), 2);
    EXPECT_LT(file.FindEntryIndex(0, kXdfPlot), file.FindEntryIndex(0, kXdfDiagram));
    EXPECT_LT(file.FindEntryIndex(0, kXdfDiagram), file.FindEntryIndex(1, kXdfDiagram));
    for (int32_t k = 0; k < 2; ++k)
        EXPECT_EQ(file.FindEntryId(k, kXdfDiagram), 12612);
    PlotRecord record;
    ASSERT_EQ(ReadPlotRecord(file, 0, record, nullptr), nullptr);
    EXPECT_EQ(record.diagramCount, 2);
    EXPECT_EQ(record.firstDiagram, 0);
}

TEST(PlotFiles, FileWithoutPlotRecordLoadsAllItsDiagrams) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("nur.dgm").toStdString();
    Plot source;
    FillPlot(*source.w);
    WritePlotFile(*source.w, path, false);
    Plot target;
    target.w->AddDiagram(NumberedDiagram(7, "alt"), 1, nullptr, -1);
    target.w->modified = 0;
    ASSERT_TRUE(target.w->LoadPlotFile(path.c_str(), -1));
    EXPECT_EQ(DiagramRecords(*target.w).size(), 2u);
    EXPECT_STREQ(SettingsOf(*target.w->page.DiagramAt(1)).title, "Verlauf");
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST(PlotFiles, FilesWithoutDiagramsOrSettingsAreRefused) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string empty = dir.filePath("leer.dgm").toStdString();
    {
        XtdDataFile file;
        ASSERT_EQ(file.CreateFile(empty.c_str(), 0, "", true), nullptr);
        ASSERT_EQ(file.WriteText("kein Plot", 1), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    const std::string diagramsOnly = dir.filePath("diagramme.dgm").toStdString();
    Plot source;
    FillPlot(*source.w);
    WritePlotFile(*source.w, diagramsOnly, false);

    Plot plot;
    plot.w->AddDiagram(NumberedDiagram(7, "alt"), 1, nullptr, -1);
    plot.w->modified = 1;
    const std::vector<std::string> before = DiagramRecords(*plot.w);
    // Nothing unsaved is at stake in these loads.
    driver.AnswerNextBox(win::IDNO);
    EXPECT_FALSE(plot.w->LoadPlotFile(empty.c_str(), -1));
    EXPECT_TRUE(BoxSaid(driver, "Die Datei enthält keine Diagramme!"));

    XtdDataFile file;
    ASSERT_EQ(file.OpenFile(diagramsOnly.c_str(), false), nullptr);
    FileDialogData selector;
    selector.SetName(diagramsOnly.c_str(), kSetNameEmptyToo);
    EXPECT_FALSE(plot.w->ReadPlotFile(file, selector, true, -1));
    EXPECT_TRUE(BoxSaid(driver, "Die Datei enthält keine Plot-Einstellungen!"));
    EXPECT_EQ(DiagramRecords(*plot.w), before);
    // A refused load leaves the unsaved changes marked as such.
    EXPECT_EQ(plot.w->modified, 1);
}

TEST(PlotFiles, SeveralPlotsLastTakenWithoutAsking) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("zwei.dgm").toStdString();
    Plot first, second;
    FillPlot(*first.w);
    second.w->AddDiagram(NumberedDiagram(5, "einzig"), 1, nullptr, -1);
    std::strcpy(second.w->title, "zweiter");
    {
        XtdDataFile file;
        ASSERT_EQ(file.CreateFile(path.c_str(), 0, "", true), nullptr);
        ASSERT_EQ(first.w->WritePlot(file), nullptr);
        ASSERT_EQ(second.w->WritePlot(file), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    Plot target;
    ASSERT_TRUE(target.w->LoadPlotFile(path.c_str(), -2));
    EXPECT_EQ(driver.ModalRuns(), 0);
    EXPECT_EQ(DiagramRecords(*target.w), DiagramRecords(*second.w));
    EXPECT_STREQ(target.w->title, "zweiter");
    ASSERT_TRUE(target.w->LoadPlotFile(path.c_str(), 0));
    EXPECT_EQ(DiagramRecords(*target.w), DiagramRecords(*first.w));
}

// A damaged file is refused with an error and the plot stays as it was, whatever
// part of the file is missing or changed.
TEST(PlotFiles, TruncatedOrCorruptedFileLeavesThePlotAsItWas) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string good = dir.filePath("gut.dgm").toStdString();
    const std::string bad = dir.filePath("kaputt.dgm").toStdString();
    Plot source;
    FillPlot(*source.w);
    WritePlotFile(*source.w, good);
    const std::string bytes = ReadWholeFile<std::string>(good);
    ASSERT_GT(bytes.size(), 2000u);

    Plot plot("Plot 9");
    plot.w->AddDiagram(NumberedDiagram(7, "alt"), 1, "bleibt", -1);
    const std::vector<std::string> before = DiagramRecords(*plot.w);
    const std::string beforePlot = PlotBytes(*plot.w);
    const std::string base = dir.filePath("basis.dgm").toStdString();
    WritePlotFile(*plot.w, base);
    auto restore = [&] {
        ASSERT_TRUE(plot.w->LoadPlotFile(base.c_str(), -1));
        plot.w->boundToFile = 0;
        plot.w->plotFileName.clear();
    };

    auto check = [&](const std::string& content, const std::string& what, bool mustFail) {
        WriteWholeFile(bad, content);
        plot.w->modified = 0;
        driver.ClearBoxes();
        const bool loaded = plot.w->LoadPlotFile(bad.c_str(), -1);
        if (mustFail) {
            EXPECT_FALSE(loaded) << what;
            EXPECT_FALSE(driver.Boxes().empty()) << what;
        }
        if (!loaded) {
            EXPECT_EQ(DiagramRecords(*plot.w), before) << what;
            EXPECT_EQ(PlotBytes(*plot.w), beforePlot) << what;
            EXPECT_EQ(plot.w->boundToFile, 0) << what;
        } else {
            // A change that still reads must have loaded the whole plot.
            EXPECT_EQ(plot.w->page.Count(), 2) << what;
            restore();
        }
    };
    for (size_t cut = 0; cut < bytes.size(); cut += 97)
        check(bytes.substr(0, cut), "cut at " + std::to_string(cut), true);
    check(bytes.substr(0, bytes.size() - 1), "last byte missing", true);
    for (size_t at = 0; at < bytes.size(); at += 61) {
        std::string flipped = bytes;
        flipped[at] = char(~flipped[at]);
        check(flipped, "flipped at " + std::to_string(at), false);
    }
}

struct FailingSave {
    const char* name;
    bool readOnlyFolder; // else the file size is limited below the plot's size
};

// Saving over an existing file that fails half-way keeps the old file, leaves no
// temporary file behind and reports the error.
TEST(PlotFiles, FailingSaveKeepsTheOldFile) {
    for (const FailingSave& c :
         {FailingSave{"read-only folder", true}, FailingSave{"file size limit", false}}) {
        SCOPED_TRACE(c.name);
        // The superuser writes into read-only folders.
        if (c.readOnlyFolder && ::geteuid() == 0) continue;
        win::TestDriver driver;
        QTemporaryDir dir;
        const std::string folder = dir.filePath("plots").toStdString();
        fs::create_directory(folder);
        const std::string path = folder + "/alt.dgm";
        const std::string old = "die alte Datei";
        WriteWholeFile(path, old);
        Plot plot;
        FillPlot(*plot.w);
        plot.w->modified = 1;
        FileDialogAnswer answer(path);
        // "&Überschreiben" in the question about the existing file, then Ok in the
        // comment dialog.
        driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, 15453); });
        driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDOK); });
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        void (*oldHandler)(int) = SIG_DFL;
        if (c.readOnlyFolder) {
            ::chmod(folder.c_str(), 0555);
        } else {
            oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            small.rlim_cur = 1500;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        const bool saved_ok = plot.w->SavePlot();
        if (c.readOnlyFolder) {
            ::chmod(folder.c_str(), 0755);
        } else {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        }
        EXPECT_FALSE(saved_ok);
        EXPECT_EQ(ReadWholeFile<std::string>(path), old);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        ASSERT_EQ(driver.ModalRuns(), 2);
        ASSERT_FALSE(driver.Boxes().empty());
        // The error names the file.
        EXPECT_NE(driver.Boxes().back().text.find(path), std::string::npos)
            << driver.Boxes().back().text;
        EXPECT_EQ(plot.w->modified, 1);
        EXPECT_EQ(plot.w->boundToFile, 0);
    }
}

// The element-load dialog for a file that offers a plot and two diagrams, into a
// plot of one diagram: the user picks "&Diagramme" and the new-diagram entry with
// the keyboard, then both diagrams of the file in the list selection.
TEST(PlotLoadDialog, DiagramsLoadedAsNewDiagramsByKeyAndMouse) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("quelle.dgm").toStdString();
    Plot source;
    FillPlot(*source.w);
    WritePlotFile(*source.w, path);
    const std::vector<std::string> sourceRecords = DiagramRecords(*source.w);

    Plot plot("Ziel");
    plot.w->AddDiagram(NumberedDiagram(7, "vorhanden"), 1, "bleibt", -1);
    const std::string kept = DiagramRecords(*plot.w)[0];
    driver.OnNextModal([&](win::Window& w) {
        auto& d = dynamic_cast<PlotLoadDialog&>(w);
        EXPECT_EQ(d.GetWindowText(), "Plotelemente laden in Ziel");
        EXPECT_EQ(d.GetDlgItemText(IDC_LOAD_SOURCE), path);
        // Every content is offered; the parts only once they are chosen; one
        // file cannot be skipped.
        for (int id = 2502; id <= 2505; ++id)
            EXPECT_TRUE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
        EXPECT_FALSE(d.GetDlgItem(IDC_LOAD_PART_FIRST)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(IDC_LOAD_SKIP)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(IDC_LOAD_FOLLOWING)->IsWindowEnabled());
        win::TestDriver::Click(d, 2504);
        ASSERT_EQ(d.Diagrams()->GetCount(), 2);
        EXPECT_EQ(d.Diagrams()->GetString(0), "Diagramm 1 (vorhanden)");
        EXPECT_EQ(d.Diagrams()->GetString(1), "<Neues Diagramm erzeugen>");
        EXPECT_EQ(d.Diagrams()->GetCurValue(), 1);
        EXPECT_FALSE(d.Curves()->IsWindowEnabled());
        win::App::Instance().PumpWaitingMessages();
        win::TestDriver::Focus(d, IDC_LOAD_DIAGRAMS);
        win::TestDriver::PressKey(d, Qt::Key_Down);
        EXPECT_EQ(d.Diagrams()->GetCurValue(), 0);
        win::TestDriver::Click(d, win::IDOK);
    });
    driver.OnNextModal([](win::Window& d) {
        win::TestDriver::Click(d, IDC_SEL_ALL);
        win::TestDriver::Click(d, win::IDOK);
    });
    EXPECT_EQ(plot.w->LoadPlotElements(path.c_str(), 0), 2);
    EXPECT_EQ(driver.ModalRuns(), 2);
    EXPECT_EQ(plot.w->loadChoices.content, kLoadDiagrams);
    EXPECT_EQ(plot.w->loadChoices.targetDiagram, 0);
    EXPECT_EQ(plot.w->loadChoices.cancelled, 0);
    const std::vector<std::string> now = DiagramRecords(*plot.w);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], kept);
    EXPECT_EQ(now[1].size(), sourceRecords[0].size());
    EXPECT_STREQ(SettingsOf(*plot.w->page.DiagramAt(1)).title, "Spektrum");
    EXPECT_STREQ(SettingsOf(*plot.w->page.DiagramAt(2)).title, "Verlauf");
}

// Replacing diagram 2 by the file's diagram keeps the page order, and undo brings
// the old diagram back.
TEST(PlotLoadDialog, ReplacedDiagramKeepsItsPlaceAndComesBackByUndo) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("eins.dgm").toStdString();
    Plot source;
    source.w->AddDiagram(NumberedDiagram(3, "neu"), 1, nullptr, -1);
    WritePlotFile(*source.w, path, false);

    Plot plot;
    plot.w->AddDiagram(NumberedDiagram(1, "a"), 1, nullptr, -1);
    plot.w->AddDiagram(NumberedDiagram(2, "b"), 1, nullptr, -1);
    plot.w->AddDiagram(NumberedDiagram(4, "c"), 1, nullptr, -1);
    const std::vector<std::string> before = DiagramRecords(*plot.w);
    driver.OnNextModal([](win::Window& w) {
        auto& d = dynamic_cast<PlotLoadDialog&>(w);
        // A file without plot record offers only diagrams.
        EXPECT_FALSE(d.GetDlgItem(2502)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(2503)->IsWindowEnabled());
        EXPECT_EQ(d.IsDlgButtonChecked(2504), win::BST_CHECKED);
        EXPECT_EQ(d.Diagrams()->GetCurValue(), 2);
        // Return from the diagram list (on the focused "Info" button it would
        // press that one).
        win::TestDriver::Focus(d, d.Diagrams()->GetId());
        win::TestDriver::PressKey(d, Qt::Key_Return);
    });
    EXPECT_EQ(plot.w->LoadPlotElements(path.c_str(), 1), 1);
    ASSERT_EQ(plot.w->page.Count(), 3);
    EXPECT_STREQ(SettingsOf(*plot.w->page.DiagramAt(0)).title, "a");
    EXPECT_STREQ(SettingsOf(*plot.w->page.DiagramAt(1)).title, "neu");
    EXPECT_STREQ(SettingsOf(*plot.w->page.DiagramAt(2)).title, "c");
    plot.w->Send(win::WM_COMMAND, CM_PLOT_UNDO, 0);
    ASSERT_EQ(plot.w->page.Count(), 4);
    EXPECT_EQ(DiagramRecords(*plot.w)[1], before[1]);
}

// Settings only: the plot's settings come from the file, its diagrams stay.
TEST(PlotLoadDialog, SettingsLoadedWithoutTouchingTheDiagrams) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("einstellungen.dgm").toStdString();
    Plot source;
    FillPlot(*source.w);
    WritePlotFile(*source.w, path);
    Plot plot;
    plot.w->AddDiagram(NumberedDiagram(7, "bleibt"), 1, nullptr, -1);
    const std::vector<std::string> before = DiagramRecords(*plot.w);
    driver.OnNextModal([](win::Window& d) {
        win::TestDriver::Click(d, 2503);
        win::TestDriver::Click(d, win::IDOK);
    });
    EXPECT_EQ(plot.w->LoadPlotElements(path.c_str(), 0), 1);
    EXPECT_EQ(DiagramRecords(*plot.w), before);
    EXPECT_STREQ(plot.w->title, "Messreihe März");
    EXPECT_EQ(plot.w->paperHeight, 180);
}

// Diagram parts: the curves of the file's diagram go into curve 1 of the target,
// overwriting it when the user says so, inserted before it otherwise.
TEST(PlotLoadDialog, CurvesLoadedIntoATargetCurve) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("kurven.dgm").toStdString();
    Plot source;
    Diagram* two = NumberedDiagram(5, "Quelle");
    AddCurveFromArrays(*two, Values({0, 1}), Values({8, 9}), nullptr, 1, true, false);
    source.w->AddDiagram(two, 1, nullptr, -1);
    WritePlotFile(*source.w, path, false);

    struct Case {
        int answer;
        std::vector<double> firstValues; // Y[0] of each curve of the target afterwards
    };
    for (const Case& c : {Case{win::IDYES, {5, 8}}, Case{win::IDNO, {5, 8, 1, 2}}}) {
        Plot plot;
        Diagram* target = NumberedDiagram(1, "Ziel");
        AddCurveFromArrays(*target, Values({0, 1}), Values({2, 3}), nullptr, 1, true, false);
        plot.w->AddDiagram(target, 1, nullptr, -1);
        // Another diagram is current; the target is chosen in the dialog.
        plot.w->AddDiagram(NumberedDiagram(9, "andere"), 1, nullptr, -1);
        plot.w->SelectDiagram(1, -1);
        driver.OnNextModal([](win::Window& w) {
            auto& d = dynamic_cast<PlotLoadDialog&>(w);
            win::TestDriver::Click(d, 2505);
            // Only the curves: no axes, no layout.
            d.CheckDlgButton(IDC_LOAD_PART_FIRST, win::BST_UNCHECKED);
            d.CheckDlgButton(IDC_LOAD_PART_FIRST + 1, win::BST_UNCHECKED);
            d.CheckDlgButton(IDC_LOAD_PART_FIRST + 2, win::BST_UNCHECKED);
            if (d.IsDlgButtonChecked(IDC_LOAD_PART_FIRST + 3) != win::BST_CHECKED)
                win::TestDriver::Click(d, IDC_LOAD_PART_FIRST + 3);
            EXPECT_TRUE(d.ChildWithId(IDC_LOAD_PART_FIRST + 4)->IsWindowEnabled());
            EXPECT_TRUE(d.Curves()->IsWindowEnabled());
            EXPECT_EQ(d.Curves()->GetCurValue(), 1);
            win::TestDriver::Click(d, win::IDOK);
        });
        driver.OnNextModal([](win::Window& d) {
            win::TestDriver::Click(d, IDC_SEL_ALL);
            win::TestDriver::Click(d, win::IDOK);
        });
        driver.AnswerNextBox(c.answer);
        EXPECT_EQ(plot.w->LoadPlotElements(path.c_str(), 0), 1);
        const Diagram* d = plot.w->page.DiagramAt(0);
        ASSERT_EQ(plot.w->page.Count(), 2);
        std::vector<double> firsts;
        for (int32_t i = 0; i < CurvesOf(*d).curveCount; ++i)
            firsts.push_back(CurvesOf(*d).CurveAt(i)->DataArray(1)->Value1D(0));
        EXPECT_EQ(firsts, c.firstValues) << c.answer;
        // The target is current now, and its change can be undone.
        EXPECT_EQ(plot.w->page.CurrentIndex(), 0);
        plot.w->Send(win::WM_COMMAND, CM_PLOT_UNDO, 0);
        d = plot.w->page.DiagramAt(0);
        ASSERT_EQ(CurvesOf(*d).curveCount, 2);
        EXPECT_EQ(CurvesOf(*d).CurveAt(1)->DataArray(1)->Value1D(0), 2.0);
    }
}

// Diagram parts into a new diagram: with axes and layout the file's diagram is
// taken whole; the curve template alone goes into a new diagram of its type.
TEST(PlotLoadDialog, PartsIntoANewDiagram) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("teile.dgm").toStdString();
    Plot source;
    Diagram* d = NumberedDiagram(5, "Quelle");
    CurvesOf(*d).SetCurveTemplate(Curve::ConstructEmpty(kDiagram2D));
    source.w->AddDiagram(d, 1, nullptr, -1);
    WritePlotFile(*source.w, path, false);

    Plot plot;
    plot.w->AddDiagram(NumberedDiagram(1, "Ziel"), 1, nullptr, -1);
    auto choose = [&](std::vector<int> parts) {
        driver.OnNextModal([parts](win::Window& w) {
            auto& dlg = dynamic_cast<PlotLoadDialog&>(w);
            win::TestDriver::Click(dlg, 2505);
            for (int i = 0; i < 6; ++i)
                dlg.CheckDlgButton(IDC_LOAD_PART_FIRST + i, win::BST_UNCHECKED);
            for (int part : parts)
                win::TestDriver::Click(dlg, IDC_LOAD_PART_FIRST + part);
            ASSERT_TRUE(dlg.Diagrams()->SelectValue(0) >= 0);
            win::TestDriver::Click(dlg, win::IDOK);
        });
        return plot.w->LoadPlotElements(path.c_str(), 0);
    };
    EXPECT_EQ(choose({0, 1, 3}), 1);
    ASSERT_EQ(plot.w->page.Count(), 2);
    EXPECT_STREQ(SettingsOf(*plot.w->page.DiagramAt(1)).title, "Quelle");
    EXPECT_EQ(CurvesOf(*plot.w->page.DiagramAt(1)).curveCount, 1);
    EXPECT_EQ(plot.w->page.CurrentIndex(), 1);

    EXPECT_EQ(choose({2}), 1);
    ASSERT_EQ(plot.w->page.Count(), 3);
    const Diagram* made = plot.w->page.DiagramAt(2);
    EXPECT_EQ(CurvesOf(*made).curveCount, 0);
    EXPECT_NE(CurvesOf(*made).curveTemplate, nullptr);
    EXPECT_STREQ(SettingsOf(*made).title, "");
    EXPECT_TRUE(driver.Boxes().empty());
}

// "&nur Daten" from a file of data sets: the set becomes a new curve of the
// chosen diagram; the other diagram stays as it was.
TEST(PlotLoadDialog, DataOnlyBecomesANewCurveOfTheTargetDiagram) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("messung.xdf").toStdString();
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(path.c_str(), 0, ""), nullptr);
        std::unique_ptr<Arry> x(Values({0, 1, 2})), y(Values({7, 8, 9}));
        const Arry* xy[3] = {x.get(), y.get(), nullptr};
        ASSERT_EQ(xdf.WriteDataSetArrays(xy, 2, 0, "Messung", 0), nullptr);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
    Plot plot;
    Diagram* target = NumberedDiagram(1, "Ziel");
    AddCurveFromArrays(*target, Values({0, 1}), Values({2, 3}), nullptr, 1, true, false);
    plot.w->AddDiagram(target, 1, nullptr, -1);
    plot.w->AddDiagram(NumberedDiagram(9, "andere"), 1, nullptr, -1);
    plot.w->SelectDiagram(1, -1);
    driver.OnNextModal([](win::Window& w) {
        auto& d = dynamic_cast<PlotLoadDialog&>(w);
        win::TestDriver::Click(d, 2505);
        if (d.IsDlgButtonChecked(IDC_LOAD_PART_FIRST + 4) != win::BST_CHECKED)
            win::TestDriver::Click(d, IDC_LOAD_PART_FIRST + 4);
        // The first diagram, a new curve.
        ASSERT_GE(d.Diagrams()->SelectValue(1), 0);
        EXPECT_TRUE(d.Curves()->IsWindowEnabled());
        ASSERT_GE(d.Curves()->SelectValue(0), 0);
        win::TestDriver::Click(d, win::IDOK);
    });
    // The data set to read, as the curve commands ask for it.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDOK); });
    EXPECT_EQ(plot.w->LoadPlotElements(path.c_str(), 0), 1);
    ASSERT_EQ(plot.w->page.Count(), 2);
    const Diagram* d = plot.w->page.DiagramAt(0);
    // Its own curve, the added one, and the set's data as the last.
    ASSERT_EQ(CurvesOf(*d).curveCount, 3);
    EXPECT_EQ(CurvesOf(*d).CurveAt(2)->DataArray(1)->Value1D(2), 9.0);
    EXPECT_EQ(CurvesOf(*plot.w->page.DiagramAt(1)).curveCount, 1);
    EXPECT_EQ(plot.w->page.CurrentIndex(), 0);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    // One step to undo, and it is the changed diagram's.
    EXPECT_EQ(plot.w->undoList.Count(), 1);
    plot.w->Send(win::WM_COMMAND, CM_PLOT_UNDO, 0);
    EXPECT_EQ(CurvesOf(*plot.w->page.DiagramAt(0)).curveCount, 2);
    EXPECT_EQ(CurvesOf(*plot.w->page.DiagramAt(1)).curveCount, 1);
}

// Layout and "&nur Daten" from one file into a diagram: the diagram takes the
// file's layout and a curve of its data, and one "Rückgängig" takes both back.
TEST(PlotLoadDialog, PartsWithDataOnlyAreOneUndoStep) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("beides.dgm").toStdString();
    {
        Plot source;
        source.w->AddDiagram(NumberedDiagram(30, "Quelle"), 1, nullptr, -1);
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(path.c_str(), 0, "", true), nullptr);
        ASSERT_EQ(WriteDiagram(xdf, *source.w->page.DiagramAt(0), kDiagramFullId, ""), nullptr);
        std::unique_ptr<Arry> x(Values({0, 1, 2})), y(Values({7, 8, 9}));
        const Arry* xy[3] = {x.get(), y.get(), nullptr};
        ASSERT_EQ(xdf.WriteDataSetArrays(xy, 2, 0, "Messung", 0), nullptr);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
    Plot plot;
    plot.w->AddDiagram(NumberedDiagram(1, "Ziel"), 1, nullptr, -1);
    const double originBefore = SettingsOf(*plot.w->page.DiagramAt(0)).originX;
    const int32_t stepsBefore = plot.w->undoList.Count();
    driver.OnNextModal([](win::Window& w) {
        auto& d = dynamic_cast<PlotLoadDialog&>(w);
        win::TestDriver::Click(d, 2505);
        for (int i = 0; i < 6; ++i)
            d.CheckDlgButton(IDC_LOAD_PART_FIRST + i, win::BST_UNCHECKED);
        win::TestDriver::Click(d, IDC_LOAD_PART_FIRST + 1); // layout
        win::TestDriver::Click(d, IDC_LOAD_PART_FIRST + 4); // nur Daten
        ASSERT_GE(d.Diagrams()->SelectValue(1), 0);
        ASSERT_GE(d.Curves()->SelectValue(0), 0);
        win::TestDriver::Click(d, win::IDOK);
    });
    // The file holds curves beside the data set: "Nein" offers the data sets,
    // then the set to read.
    driver.AnswerNextBox(win::IDNO);
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDOK); });
    EXPECT_EQ(plot.w->LoadPlotElements(path.c_str(), 0), 1);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("auch Kurven"), std::string::npos);
    const Diagram* d = plot.w->page.DiagramAt(0);
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    EXPECT_NE(SettingsOf(*d).originX, originBefore);
    EXPECT_EQ(plot.w->undoList.Count(), stepsBefore + 1);

    plot.w->Send(win::WM_COMMAND, CM_PLOT_UNDO, 0);
    d = plot.w->page.DiagramAt(0);
    EXPECT_EQ(CurvesOf(*d).curveCount, 1);
    EXPECT_EQ(SettingsOf(*d).originX, originBefore);
    EXPECT_STREQ(SettingsOf(*d).title, "Ziel");
}

// Several files: "&Übergehen" skips one file and lets the next follow, Cancel
// stops them all; with apply-to-following the choice is taken without asking.
TEST(PlotLoadDialog, SkipCancelAndApplyToFollowingFiles) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("viele.dgm").toStdString();
    Plot source;
    source.w->AddDiagram(NumberedDiagram(3, "neu"), 1, nullptr, -1);
    WritePlotFile(*source.w, path, false);
    Plot plot;
    PlotLoadChoices& choices = plot.w->loadChoices;

    choices.multiFileState = kFilesBeforeDialog;
    driver.OnNextModal([](win::Window& d) {
        EXPECT_TRUE(d.ChildWithId(IDC_LOAD_SKIP)->IsWindowEnabled());
        EXPECT_TRUE(d.ChildWithId(IDC_LOAD_FOLLOWING)->IsWindowEnabled());
        win::TestDriver::Click(d, IDC_LOAD_SKIP);
    });
    EXPECT_EQ(plot.w->LoadPlotElements(path.c_str(), -1), 0);
    EXPECT_EQ(choices.cancelled, 0);

    driver.OnNextModal([](win::Window& d) { win::TestDriver::PressKey(d, Qt::Key_Escape); });
    EXPECT_EQ(plot.w->LoadPlotElements(path.c_str(), -1), 0);
    EXPECT_EQ(choices.cancelled, 1);
    EXPECT_EQ(plot.w->page.Count(), 0);

    driver.OnNextModal([](win::Window& d) {
        win::TestDriver::Click(d, IDC_LOAD_FOLLOWING);
        win::TestDriver::Click(d, win::IDOK);
    });
    EXPECT_EQ(plot.w->LoadPlotElements(path.c_str(), -1), 1);
    EXPECT_EQ(choices.multiFileState, kFilesAfterDialog);
    EXPECT_EQ(choices.applyToFollowing, 1);
    choices.multiFileState = kLastOfFiles;
    EXPECT_EQ(plot.w->LoadPlotElements(path.c_str(), -1), 1);
    EXPECT_EQ(driver.ModalRuns(), 3);
    EXPECT_EQ(plot.w->page.Count(), 2);
}

// Three dropped files: the choice of the first dialog, with "Vorgehen für die
// &folgenden Dateien übernehmen", serves the other two without asking again.
TEST(PlotLoadDialog, DroppedFilesAskOnceWithApplyToFollowing) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::vector<std::string> names = DiagramFiles(dir, 3);
    Plot plot;
    driver.OnNextModal([](win::Window& d) {
        win::TestDriver::Click(d, IDC_LOAD_FOLLOWING);
        win::TestDriver::Click(d, win::IDOK);
    });
    EXPECT_EQ(plot.w->DropFiles(names, win::POINT{5, 5}), 3);
    EXPECT_EQ(driver.ModalRuns(), 1);
    ASSERT_EQ(plot.w->page.Count(), 3);
    EXPECT_STREQ(SettingsOf(*plot.w->page.DiagramAt(2)).title, "Datei 3");
    EXPECT_TRUE(plot.w->IsWindowEnabled());
}

// "&Übergehen" skips one file and the next one is asked for; "Abbrechen" stops
// the rest of the drop.
TEST(PlotLoadDialog, DroppedFilesSkippedOrCancelled) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::vector<std::string> names = DiagramFiles(dir, 3);
    Plot plot;
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, IDC_LOAD_SKIP); });
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDOK); });
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDCANCEL); });
    EXPECT_EQ(plot.w->DropFiles(names, win::POINT{5, 5}), 1);
    ASSERT_EQ(plot.w->page.Count(), 1);
    EXPECT_STREQ(SettingsOf(*plot.w->page.DiagramAt(0)).title, "Datei 2");

    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDCANCEL); });
    EXPECT_EQ(plot.w->DropFiles(names, win::POINT{5, 5}), 0);
    EXPECT_EQ(driver.ModalRuns(), 4);
    EXPECT_EQ(plot.w->page.Count(), 1);
}

// Drags the URLs onto the window's widget at a client point and drops them there,
// as the desktop does; true when the window took both the drag and the drop.
bool DragAndDrop(win::Window& w, const QList<QUrl>& urls, QPoint at) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Widget(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Widget(), &drop);
    // The window hears of the drop from the event loop, after the drag has ended.
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

QList<QUrl> FileUrls(const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    return urls;
}

// A file dropped from the desktop on the plot window is offered in the
// element-load dialog and loaded into the plot.
TEST(PlotFileDrop, DroppedFileIsLoaded) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::vector<std::string> names = DiagramFiles(dir, 1);
    Plot plot;
    std::string source;
    driver.OnNextModal([&source](win::Window& d) {
        source = static_cast<win::Dialog&>(d).GetDlgItemText(IDC_LOAD_SOURCE);
        win::TestDriver::Click(d, win::IDOK);
    });
    EXPECT_TRUE(DragAndDrop(*plot.w, FileUrls(names), QPoint(5, 5)));
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(source, names[0]);
    ASSERT_EQ(plot.w->page.Count(), 1);
    EXPECT_STREQ(SettingsOf(*plot.w->page.DiagramAt(0)).title, "Datei 1");
    EXPECT_TRUE(plot.w->IsWindowEnabled());
}

// The diagram under the drop point is the dialog's target, whichever is current;
// a point beside every diagram targets a new one.
TEST(PlotFileDrop, DropPointChoosesTheTargetDiagram) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::vector<std::string> names = DiagramFiles(dir, 1);
    MouseSetup plot;
    // A client point over each diagram and one over none, found as the window
    // itself sees them.
    std::map<int32_t, win::POINT> points;
    const win::RECT client = plot.w->GetClientRect();
    for (int32_t y = 2; y < client.bottom; y += 4)
        for (int32_t x = 2; x < client.right; x += 4)
            points.emplace(plot.w->DiagramAtPoint(win::POINT{x, y}, 0), win::POINT{x, y});
    for (int32_t index : {1, -1, 0}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(points.count(index), 1u);
        int32_t target = -2;
        driver.OnNextModal([&](win::Window& d) {
            target = plot.w->loadChoices.targetDiagram;
            win::TestDriver::Click(d, win::IDCANCEL);
        });
        const win::POINT p = points[index];
        EXPECT_TRUE(DragAndDrop(*plot.w, FileUrls(names), QPoint(p.x, p.y)));
        EXPECT_EQ(target, index + 1);
    }
    EXPECT_EQ(driver.ModalRuns(), 3);
    EXPECT_EQ(plot.w->page.Count(), 2);
}

// A dropped link is loaded from its target; a drag of web addresses only is
// refused and asks nothing.
TEST(PlotFileDrop, LinksResolvedAndWebAddressesRefused) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::vector<std::string> names = DiagramFiles(dir, 1);
    const std::string link = dir.filePath("verweis.dgm").toStdString();
    fs::create_symlink(names[0], link);
    Plot plot;
    std::string source;
    driver.OnNextModal([&source](win::Window& d) {
        source = static_cast<win::Dialog&>(d).GetDlgItemText(IDC_LOAD_SOURCE);
        win::TestDriver::Click(d, win::IDOK);
    });
    EXPECT_TRUE(DragAndDrop(*plot.w, FileUrls({link}), QPoint(5, 5)));
    EXPECT_EQ(source, fs::canonical(names[0]).string());
    EXPECT_EQ(plot.w->page.Count(), 1);

    EXPECT_FALSE(DragAndDrop(*plot.w, {QUrl("https://example.org/plot.dgm")}, QPoint(5, 5)));
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(plot.w->page.Count(), 1);
}

// Closing a changed plot asks whether to save: No closes, Cancel keeps it open.
TEST(PlotFiles, ClosingAChangedPlotAsksToSave) {
    win::TestDriver driver;
    Plot plot;
    plot.w->AddDiagram(NumberedDiagram(1, "a"), 1, nullptr, -1);
    std::strcpy(plot.w->title, "Plot 1");
    plot.w->modified = 1;
    driver.AnswerNextBox(win::IDCANCEL);
    EXPECT_FALSE(plot.w->CanClose());
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find(
                  "Plotfenster schließen: sollen die Plotdaten zuvor gesichert werden?"),
              std::string::npos);
    EXPECT_EQ(driver.Boxes()[0].caption, "Plot 1");
    EXPECT_EQ(driver.Boxes()[0].buttons, (std::vector<std::string>{"Ja", "Nein", "Abbrechen"}));
    driver.AnswerNextBox(win::IDNO);
    EXPECT_TRUE(plot.w->CanClose());
    // Nothing to save: no question.
    plot.w->modified = 0;
    EXPECT_TRUE(plot.w->CanClose());
    EXPECT_EQ(driver.Boxes().size(), 2u);
}

// The file commands stay available on an empty page and reach their handlers:
// each opens its file dialog or asks its question, and the user cancels.
TEST(PlotFiles, FileCommandsWorkOnAnEmptyPage) {
    struct Case {
        uint32_t id;
        const char* fileDialog; // the title of the file dialog it opens, or null
        const char* boxCaption; // the caption of the box it shows, or null
    };
    const Case cases[] = {
        {CM_LOAD_PLOT, "Plot-Datei laden (*.dgm)", nullptr},
        {CM_SAVE_PLOT, "Plot speichern (*.dgm)", nullptr},
        {CM_LOAD_ELEMENTS, "Plotelemente laden", nullptr},
        {CM_EXPORT_OBJECT, nullptr, "Plot als Objekt exportieren"},
    };
    win::TestDriver driver;
    std::vector<std::string> titles;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        titles.push_back(request.title);
        return std::optional<win::FileDialogResult>(win::FileDialogResult{});
    });
    Plot plot;
    for (const Case& c : cases) {
        win::CommandEnabler ce;
        ce.id = c.id;
        plot.w->EvCommandEnable(ce);
        EXPECT_TRUE(ce.enabled) << c.id;
        titles.clear();
        driver.ClearBoxes();
        if (c.boxCaption) driver.AnswerNextBox(win::IDNO);
        plot.w->Send(win::WM_COMMAND, c.id, 0);
        if (c.fileDialog) {
            ASSERT_EQ(titles.size(), 1u) << c.id;
            EXPECT_EQ(titles[0], c.fileDialog);
        }
        if (c.boxCaption) {
            ASSERT_EQ(driver.Boxes().size(), 1u) << c.id;
            EXPECT_EQ(driver.Boxes()[0].caption, c.boxCaption);
            EXPECT_TRUE(titles.empty());
        }
    }
    win::SetFileDialogHookForTesting({});
    // A new plot on an unchanged plot asks nothing and forgets the file.
    plot.w->boundToFile = 1;
    std::strcpy(plot.w->title, "alt");
    plot.w->Send(win::WM_COMMAND, CM_NEW_PLOT, 0);
    EXPECT_EQ(plot.w->boundToFile, 0);
    EXPECT_STREQ(plot.w->title, "");
}

// "Bes&chreibung...": the typed description becomes the title and the caption.
TEST(PlotFiles, DescriptionEditedThroughItsDialog) {
    win::TestDriver driver;
    Plot plot;
    plot.w->modified = 0;
    driver.OnNextModal([](win::Window& d) {
        EXPECT_EQ(d.GetWindowText(), "Plot-Beschreibung bearbeiten");
        win::TestDriver::TypeText(d, 15438, "Kalibrierung Mai");
        win::TestDriver::Click(d, win::IDOK);
    });
    plot.w->Send(win::WM_COMMAND, CM_PLOT_DESCRIPTION, 0);
    EXPECT_STREQ(plot.w->title, "Kalibrierung Mai");
    EXPECT_EQ(plot.w->modified, 1);
    EXPECT_NE(plot.frame.GetWindowText().find("Kalibrierung Mai"), std::string::npos);
}

// Objects chosen in the file-information dialog, by their directory index.
TEST(PlotFiles, SingleObjectsOfAFileComeIntoThePlot) {
    win::TestDriver driver;
    QTemporaryDir dir;
    const std::string path = dir.filePath("objekte.dgm").toStdString();
    Plot source;
    FillPlot(*source.w);
    {
        XtdDataFile file;
        ASSERT_EQ(file.CreateFile(path.c_str(), 0, "", true), nullptr);
        ASSERT_EQ(source.w->WritePlot(file), nullptr);
        ASSERT_EQ(file.WriteText("Notiz", 1), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    XtdDataFile file;
    ASSERT_EQ(file.OpenFile(path.c_str(), false), nullptr);
    const int32_t plotEntry = file.FindEntryIndex(0, kXdfPlot);
    const int32_t diagramEntry = file.FindEntryIndex(1, kXdfDiagram);
    const int32_t curveEntry = file.FindEntryIndex(0, kXdfCurve);
    const int32_t textEntry = file.FindEntryIndex(0, kXdfText);
    const int32_t dataEntry = file.FindEntryIndex(0, kXdfDataSet);
    const int32_t axisEntry = file.FindEntryIndex(1, kXdfAxis);
    const int32_t lastEntry = int32_t(file.LastIndex());
    file.Close(false);
    const std::vector<std::string> sourceRecords = DiagramRecords(*source.w);

    Plot plot;
    auto send = [&](int32_t index, win::WPARAM flag = kFileInfoObject) {
        FileInfoRequest request;
        request.what = 2;
        request.objectIndex = index;
        request.fileName = path;
        driver.ClearBoxes();
        plot.w->Send(WM_FILEINFO_REQUEST, flag, reinterpret_cast<win::LPARAM>(&request));
    };
    // A curve on an empty page gets a diagram of its own.
    send(curveEntry);
    ASSERT_EQ(plot.w->page.Count(), 1);
    ASSERT_EQ(CurvesOf(*plot.w->Current()).curveCount, 1);
    EXPECT_EQ(CurvesOf(*plot.w->Current()).CurveAt(0)->DataArray(1)->Value1D(2), 2.0);
    send(diagramEntry);
    ASSERT_EQ(plot.w->page.Count(), 2);
    EXPECT_EQ(DiagramRecords(*plot.w)[1], sourceRecords[1]);
    EXPECT_TRUE(driver.Boxes().empty());
    // The data of a data set become a curve of the current diagram.
    send(dataEntry);
    ASSERT_EQ(CurvesOf(*plot.w->Current()).curveCount, 2);
    EXPECT_EQ(CurvesOf(*plot.w->Current()).CurveAt(1)->DataArray(1)->Value1D(2), 2.0);
    // An axis goes into the group the user picks: the one after the last is new.
    const int32_t axesBefore = AxesOf(*plot.w->Current()).CountAxes(true);
    driver.OnNextModal([](win::Window& d) {
        win::TestDriver::TypeText(d, IDC_INPUT_EDIT, "2");
        win::TestDriver::Click(d, win::IDOK);
    });
    send(axisEntry);
    EXPECT_EQ(AxesOf(*plot.w->Current()).CountAxes(true), axesBefore + 1);
    EXPECT_TRUE(driver.Boxes().empty());
    send(textEntry);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find(
                  "Objekte dieses Typs können nicht in Plots aufgenommen werden!"),
              std::string::npos);
    send(lastEntry + 5);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Ungültiger Objektindex!"), std::string::npos);
    EXPECT_EQ(plot.w->page.Count(), 2);
    // The whole plot replaces the page (nothing unsaved is at stake).
    plot.w->modified = 0;
    send(plotEntry);
    EXPECT_EQ(DiagramRecords(*plot.w), sourceRecords);
    EXPECT_EQ(plot.w->boundToFile, 1);
    // The whole file: its diagrams are added; only the choice among them is asked.
    driver.OnNextModal([](win::Window& d) {
        win::TestDriver::Click(d, IDC_SEL_ALL);
        win::TestDriver::Click(d, win::IDOK);
    });
    send(-1, kFileInfoWholeFile);
    EXPECT_EQ(plot.w->page.Count(), 4);
    EXPECT_EQ(driver.ModalRuns(), 2); // the group and the list of the two diagrams
}

TEST(PlotLoadChoices, ContentsAndPartsFollowTheFile) {
    struct Case {
        int16_t file;
        bool contents[4];
        uint16_t parts;
    };
    const Case cases[] = {
        {kOffersData, {false, false, false, true}, kPartDataOnly},
        {kOffersData | kOffersPlot | kOffersDiagrams, {true, true, true, true}, kPartLayout},
        {kOffersData | kOffersAxes | kOffersCurves | kOffersTemplates,
         {false, false, false, true},
         kPartAxes | kPartReplaceAxes | kPartCurves | kPartDataOnly | kPartTemplate},
    };
    for (const Case& c : cases) {
        PlotLoadChoices choices;
        choices.fileContent = c.file;
        for (int16_t k = 0; k < 4; ++k)
            EXPECT_EQ(choices.ContentAvailable(k), c.contents[k]) << c.file << " " << k;
        EXPECT_EQ(choices.AvailableParts(), c.parts) << c.file;
    }
}

TEST(PlotClipboard, WholePlotPastedReplacesThePlotAndKeepsTheNumber) {
    win::TestDriver driver;
    Plot source("Plot 4: Quelle");
    FillPlot(*source.w);
    std::strcpy(source.w->title, "Plot 4: Spektren");
    XtdMemFile file;
    file.CreateInMemory(0, nullptr);
    ASSERT_EQ(source.w->WritePlot(file), nullptr);
    ASSERT_EQ(CopyPlotObjectToClipboard(win::HWND::Null, file, kXdfPlot, 0, kPlotRecordId),
              nullptr);
    ASSERT_EQ(FindClipboardFormat(), kClipPlot);

    Plot target("Plot 12");
    std::strcpy(target.w->title, "Plot 12");
    target.w->AddDiagram(NumberedDiagram(7, "alt"), 1, nullptr, -1);
    target.w->modified = 0;
    win::CommandEnabler ce;
    ce.id = CM_PLOT_PASTE;
    target.w->EvCommandEnable(ce);
    EXPECT_TRUE(ce.enabled);
    target.w->Send(win::WM_COMMAND, CM_PLOT_PASTE, 0);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(DiagramRecords(*target.w), DiagramRecords(*source.w));
    EXPECT_STREQ(target.w->title, "Plot 12: Spektren");
    EXPECT_EQ(target.w->modified, 1);
}

TEST(PlotClipboard, PastedPlotTitles) {
    struct Case {
        const char* previous;
        const char* pasted;
        const char* expected;
    };
    const Case cases[] = {
        {"Plot 3", "Plot 1: Spektrum", "Plot 3: Spektrum"},
        {"Plot 12: alt", "Plot 7", "Plot 12"},
        {"Messung", "Plot 1: Spektrum", "Spektrum"},
        {"Messung", "Plot 22:: x", "x"},
        {"Plot 3", "Plotter", "Plotter"},
        {"Plot 3", "Plot x", "Plot x"},
        {"", "Spektrum", "Spektrum"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PastedPlotTitle(c.previous, c.pasted), c.expected) << c.previous << c.pasted;
}

} // namespace
