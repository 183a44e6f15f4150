// The optics window's files as a person uses them: "Messung laden..." on a
// spectrum of each instrument format, "Auswertung speichern" and "Auswertung
// laden" into a new window, the clipboard, and a command file that makes an
// optics window, loads a measurement, sets a layer thickness and reads R back.
#include "optics_window_fixture.h"

#include "support/datafiles/dialogs/file_info_choice.h"
#include "support/datafiles/excelio/office_fixture.h"
#include "support/file_bytes.h"
#include "support/shell/window_menus_check.h"
#include "shell/client/user_tools.h"

#include "datafiles/asyst_file.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/xdf_container.h"
#include "optics/evaluation_file.h"
#include "optics/gauss_set.h"
#include "optics/optics_records.h"
#include "optics/evaluation_transfer.h"
#include "optics/measurement_files.h"
#include "platform/qt/file_dialog.h"
#include "support/platform/qt/file_dialog_answer.h"
#include "datafiles/xdf_clipboard.h"
#include "optics/dat_ldr.h"
#include "platform/testing/menu_dialog_check.h"
#include "uikit/dialogs/section_dialog.h"

#include <QAction>
#include <QClipboard>
#include <QMainWindow>
#include <QMenuBar>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;

template <typename T> void Put(Bytes& b, size_t offset, T value) {
    if (b.size() < offset + sizeof value) b.resize(offset + sizeof value, 0);
    std::memcpy(b.data() + offset, &value, sizeof value);
}
void PutText(Bytes& b, size_t offset, const std::string& text) {
    if (b.size() < offset + text.size()) b.resize(offset + text.size(), ' ');
    std::memcpy(b.data() + offset, text.data(), text.size());
}

constexpr int32_t kPoints = 41;
// The transmission of the fixtures over 400 .. 800 nm.
double TransmissionTrnFiles(int32_t i) {
    return 0.85 + 0.05 * std::sin(i * 0.4);
}

// Cary5: a header of 220 bytes, then one data block of 5-byte entries.
Bytes CaryFile() {
    Bytes b(220, ' ');
    PutText(b, 4, "Glasprobe");
    PutText(b, 46, "Scan 1");
    Put<int32_t>(b, 220, 0);
    Put<float>(b, 224, 400.0f);
    Put<float>(b, 228, 10.0f);
    Put<int32_t>(b, 232, kPoints);
    for (int32_t i = 0; i < kPoints; ++i) {
        Put<uint8_t>(b, size_t(236 + 5 * i), 0x01);
        Put<float>(b, size_t(237 + 5 * i), float(TransmissionTrnFiles(i)));
    }
    return b;
}

// Other spectra, the wavelength raster layout: first and last wavelength and a
// scale, then the count and the values.
Bytes OtherSpectrumFile() {
    Bytes b(120, 0);
    Put<float>(b, 10, 400.0f);
    Put<float>(b, 14, 800.0f);
    Put<float>(b, 18, 100.0f);
    PutText(b, 100, "12:00");
    PutText(b, 109, "01.02.03");
    Put<int16_t>(b, 118, kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
        Put<float>(b, size_t(120 + 4 * i), float(100 * TransmissionTrnFiles(i)));
    return b;
}

// Bruker IFS25: first and last wavenumber, count, texts, 16-bit values.
Bytes BrukerFile() {
    Bytes b(506, 0);
    Put<float>(b, 4, 25000.0f);
    Put<float>(b, 8, 12500.0f);
    Put<int16_t>(b, 16, kPoints);
    PutText(b, 120, "Probe 7");
    PutText(b, 129, "1.1.99");
    PutText(b, 151, "Glas");
    for (int32_t i = 0; i < kPoints; ++i)
        Put<int16_t>(b, size_t(506 + 2 * i), int16_t(TransmissionTrnFiles(i) * 0.005 / 2.5e-7));
    return b;
}

// Lambda9 (ASYST): the raster {last, first, scale, ...}, a spare field and the
// values.
void WriteLambda9(const std::string& name, double scale, bool reflection) {
    std::vector<double> raster = {800, 400, scale, 0, 0, 0, 0, 0};
    std::vector<double> values;
    for (int32_t i = 0; i < kPoints; ++i)
        values.push_back(scale *
                         (reflection ? 0.1 + 0.02 * std::cos(i * 0.3) : TransmissionTrnFiles(i)));
    Arry fields[3];
    Store(fields[0], raster);
    Store(fields[1], {0});
    Store(fields[2], values);
    AsystDataFile file;
    ASSERT_EQ(file.Create(name.c_str()), nullptr);
    file.InitHeader(2);
    ASSERT_EQ(file.WriteComment(0, "Kommentar"), nullptr);
    ASSERT_EQ(file.WriteComment(1, "Glasprobe"), nullptr);
    ASSERT_EQ(file.WriteFields(3, fields), nullptr);
    ASSERT_EQ(file.Close(true), nullptr);
}

// A plain text file of two columns: wavelength in nm and transmission.
void WriteTextSpectrum(const std::string& name) {
    std::ofstream out(name);
    for (int32_t i = 0; i < kPoints; ++i)
        out << 400 + 10 * i << "\t" << TransmissionTrnFiles(i) << "\n";
}

class OpticsFilesTest : public OpticsWindowTest {
protected:
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }
    // A key as a person presses it on the window's plot.
    static void Press(TrnFrame* f, int key, Qt::KeyboardModifiers keys) {
        f->Plot()->Widget()->setFocus();
        QTest::keyClick(f->Plot()->Widget(), Qt::Key(key), keys);
        Settle();
    }
    // "Messung laden..." through its key with the file chosen in the dialog.
    void LoadThroughKey(TrnFrame* f, const std::string& file) {
        FileDialogAnswer answer(file);
        Press(f, Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(answer.Titles().size(), 1u);
        EXPECT_EQ(answer.Titles()[0], kTrnLoadMeasurementTitle);
        EXPECT_EQ(answer.Filters()[0], kMeasurementFilter);
    }
    static std::vector<double> FullColumn(const Arry& a) {
        Arry full;
        full.CopyConstruct(a, kArryDouble, kArryFullView | kArryWholeBlock);
        return Column(full);
    }

    QTemporaryDir dir;
};

struct FormatCase {
    const char* file;
    int32_t kind;
};

TEST_F(OpticsFilesTest, EachInstrumentFormatLoadsThroughMessungLaden) {
    WriteWholeFile(Path("probe.cry"), CaryFile());
    WriteWholeFile(Path("probe.spc"), OtherSpectrumFile());
    WriteWholeFile(Path("probe.irs"), BrukerFile());
    WriteLambda9(Path("probe.trn"), 100, false);
    WriteTextSpectrum(Path("probe.txt"));
    const FormatCase cases[] = {
        {"probe.cry", kOptCary5},       {"probe.spc", kOptOtherSpectra},
        {"probe.irs", kOptBrukerIfs25}, {"probe.trn", kOptLambda9Transmission},
        {"probe.txt", kOptText},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.file);
        TrnFrame* f = OpenThroughClient();
        ASSERT_NE(f, nullptr);
        // A text file shows its layout for confirmation first.
        std::string importCaption;
        if (c.kind == kOptText)
            driver.OnNextModal([&](win::Window& w) {
                importCaption = w.GetWindowText();
                win::TestDriver::PressKey(w, Qt::Key_Return);
            });
        LoadThroughKey(f, Path(c.file));
        if (c.kind == kOptText) {
            EXPECT_EQ(importCaption, "Messung im Textformat laden");
        }
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
        driver.ClearBoxes();
        const OpticsEvaluation& e = f->Evaluation();
        ASSERT_EQ(e.SeriesCount(), 1);
        EXPECT_EQ(e.dataType, 0);
        ASSERT_EQ(e.data.Y.Count(), kPoints);
        EXPECT_EQ(f->MenuId(), kTrnMenuFull);
        // 400 nm is 25000 1/cm, in every format.
        double largest = 0;
        for (int32_t i = 0; i < e.data.X.Count(); ++i)
            largest = std::max(largest, e.data.X.Value1D(i));
        EXPECT_NEAR(largest, 25000, 1e-3);
        // The data curve and the model curve are on the screen.
        ASSERT_EQ(e.model[0].Count(), kPoints);
        EXPECT_EQ(f->Plot()->SlotState(kTrnSlotData1), kSlotShown);
        EXPECT_EQ(f->Plot()->SlotState(kTrnSlotModel1), kSlotShown);
        const QImage img = Grab(f);
        EXPECT_GE(PointsShown(f, img, e.derived.X, e.derived.Y, f->SeriesCurve(0)->colorIndex), 4);
        EXPECT_GE(PointsShown(f, img, e.derived.X, e.model[0], 2), 4);
    }
}

// A text spectrum whose header names its columns with a tab between them
// ("lambda_nm<TAB>R", as spreadsheets write them): the window's title and the
// set of "Simulation in Velquo Datensatz exportieren" name them with a blank
// there, no tab (which the window list took for its shortcut column).
TEST_F(OpticsFilesTest, TabsOfAHeaderBecomeBlanksInTheTitleAndTheExportedSet) {
    {
        std::ofstream out(Path("reflexion.txt"));
        out << "lambda_nm\tR\n";
        for (int32_t i = 0; i < kPoints; ++i)
            out << 400 + 10 * i << "\t" << 0.1 + 0.02 * std::cos(i * 0.3) << "\n";
    }
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
    LoadThroughKey(f, Path("reflexion.txt"));
    ASSERT_EQ(f->Evaluation().SeriesCount(), 1);
    const std::string title = f->GetWindowText();
    EXPECT_NE(title.find("lambda_nm R"), std::string::npos) << title;
    EXPECT_EQ(title.find('\t'), std::string::npos) << title;

    const int32_t before = client->Count();
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    f->Send(win::WM_COMMAND, CM_TRN_EXPORTSIMULATION, 0);
    Settle();
    ASSERT_EQ(client->Count(), before + 1)
        << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
    const std::string name = client->At(1)->Name();
    EXPECT_EQ(name.find('\t'), std::string::npos) << name;
    EXPECT_NE(name.find(" Modell zu " + title), std::string::npos) << name;
}

// A workbook chosen in "Messung laden..." opens in the office's window, where
// the person marks the spectrum: a block with its header row gives its first
// column as X and the next as Y, named by their headers; three columns marked
// one after the other give X and two series, named by the file. Cancelling the
// marking loads nothing and shows no box.
TEST_F(OpticsFilesTest, AWorkbookLoadsTheRangesMarkedInIt) {
    SKIP_WITHOUT_OFFICE();
    const std::string book = Path("spektrum.xlsx");
    {
        std::string why;
        ASSERT_TRUE(WriteMeasurementWorkbook(book, &why)) << why;
    }
    const struct {
        std::vector<std::string> ranges;
        std::vector<int> answers; // to the question for more values
        int32_t series;
        const char* caption;
    } cases[] = {
        {{"A1:C4"}, {}, 1, "Wert vs. Zeit"},
        {{"A2:A4", "B2:B4", "C2:C4"},
         {win::IDYES, win::IDYES},
         2,
         "spektrum.xlsx + n, k spektrum.xlsx"},
        {{""}, {}, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ranges.front() + " and " + std::to_string(c.ranges.size() - 1) + " more");
        TrnFrame* f = OpenThroughClient();
        ASSERT_NE(f, nullptr);
        const std::string before = f->GetWindowText();
        {
            RangeMarker person(c.ranges, c.answers);
            LoadThroughKey(f, book);
            ASSERT_FALSE(person.captions.empty());
            EXPECT_EQ(person.captions.front(), "Excel Arbeitsmappe einlesen");
            EXPECT_EQ(person.texts.size(), c.ranges.size() + c.answers.size())
                << person.texts.back();
        }
        const OpticsEvaluation& e = f->Evaluation();
        ASSERT_EQ(e.SeriesCount(), c.series);
        if (c.series == 0) {
            EXPECT_EQ(f->GetWindowText(), before);
            continue;
        }
        EXPECT_EQ(Column(e.data.Y), (std::vector<double>{10, 20, 30}));
        EXPECT_EQ(f->GetWindowText(), c.caption);
    }
}

// A PDS file: photon energy, then the measured signal, the reference signal
// and the phase of each point, after a header whose first line counts the
// lines that follow it.
void WritePdsFile(const std::string& name) {
    std::ofstream out(name);
    out << "2\nKopf\nProbe A\n";
    for (int32_t i = 0; i < kPoints; ++i)
        out << 1.5 + 0.01 * i << " " << 10 + i << " 2 " << 45 << "\n";
}

TEST_F(OpticsFilesTest, APdsFileShowsItsImportDialogAndLoadsWhatIsChosen) {
    WritePdsFile(Path("probe.pds"));
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    std::string caption, comments;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        comments = w.ChildWithId(7843)->GetWindowText();
        // "Si&gnal": the measured signal alone.
        win::TestDriver::Click(w, 7883);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    LoadThroughKey(f, Path("probe.pds"));
    EXPECT_EQ(caption, "PDS-Messung laden");
    EXPECT_EQ(comments, "3");
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    const OpticsEvaluation& e = f->Evaluation();
    ASSERT_EQ(e.SeriesCount(), 1);
    EXPECT_EQ(e.dataType, 8);
    const std::vector<double> y = FullColumn(e.data.Y);
    ASSERT_EQ(y.size(), size_t(kPoints));
    // The abscissa is held in wavenumbers; either order keeps the values.
    EXPECT_EQ(std::min(y.front(), y.back()), 10.0);
    EXPECT_EQ(std::max(y.front(), y.back()), 10.0 + kPoints - 1);

    // Abbrechen loads nothing and says nothing.
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); });
    LoadThroughKey(g, Path("probe.pds"));
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(g->Evaluation().SeriesCount(), 0);
}

// The file information's "Objekt laden" (and an object dragged from it) sends
// the object of an XDF file to the window, which loads it by its kind.
TEST_F(OpticsFilesTest, AnObjectOfAnXdfFileLoadsByItsKind) {
    const std::string name = Path("daten.xdf");
    std::vector<double> x, y1, y2;
    for (int32_t i = 0; i < kPoints; ++i) {
        x.push_back(400 + 10 * i);
        y1.push_back(TransmissionTrnFiles(i));
        y2.push_back(0.5 * TransmissionTrnFiles(i));
    }
    {
        XtdDataFile file;
        ASSERT_EQ(file.CreateFile(name.c_str(), 0, "d"), nullptr);
        Arry ax, a1, a2;
        Store(ax, x);
        Store(a1, y1);
        Store(a2, y2);
        const Arry* const first[3] = {&ax, &a1, nullptr};
        const Arry* const second[3] = {&ax, &a2, nullptr};
        ASSERT_EQ(file.WriteDataSetArrays(first, 2, 0, "erste", 0), nullptr);
        ASSERT_EQ(file.WriteDataSetArrays(second, 2, 0, "zweite", 0), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    // The directory index of the first record of a type; -1 when there is none.
    auto entryOf = [](const std::string& file, uint16_t type) {
        XtdDataFile xdf;
        if (xdf.OpenFile(file.c_str(), false)) return -1;
        const int32_t entry = xdf.FindEntryFrom(type, 0);
        xdf.Close(false);
        return entry;
    };
    auto request = [&](TrnFrame* f, const std::string& file, int32_t entry) {
        FileInfoRequest r;
        r.what = 2;
        r.objectIndex = entry;
        r.fileName = file;
        const win::LRESULT answer =
            f->Send(WM_FILEINFO_REQUEST, kFileInfoObject, reinterpret_cast<win::LPARAM>(&r));
        Settle();
        return answer;
    };
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // "Datei-Info": the file chosen in the open dialog is listed; "Objekt laden"
    // on the second data-set record makes it the measurement.
    FileDialogAnswer answer(name);
    std::string loadText;
    driver.OnNextModal([&](win::Window& w) {
        auto& d = dynamic_cast<win::Dialog&>(w);
        ASSERT_TRUE(infochoice::ClickRecord(d, " Datensatz", 2))
            << "two data-set records are listed";
        loadText = d.GetDlgItemText(IDC_INFO_LOAD);
        win::TestDriver::Click(d, IDC_INFO_LOAD);
        win::TestDriver::Click(d, win::IDCANCEL);
    });
    ASSERT_TRUE(menucheck::Choose(*frame, CM_TRN_FILEINFO));
    Settle();
    EXPECT_EQ(loadText, "Objekt &laden");
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_EQ(f->Evaluation().SeriesCount(), 1);
    std::vector<double> shown = FullColumn(f->Evaluation().data.Y);
    if (!shown.empty() && shown.front() != y2.front()) std::reverse(shown.begin(), shown.end());
    EXPECT_EQ(shown, y2);

    // An array alone, and an entry the file does not have, are refused.
    const struct {
        int32_t entry;
        const char* text;
    } refused[] = {{1, kObjectTypeNotUsableText}, {40, kBadObjectIndexText}};
    for (const auto& c : refused) {
        driver.ClearBoxes();
        EXPECT_EQ(request(f, name, c.entry), 0);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(driver.Boxes()[0].text.find(c.text), std::string::npos) << driver.Boxes()[0].text;
        EXPECT_EQ(FullColumn(f->Evaluation().data.Y).size(), y2.size());
    }
    driver.ClearBoxes();

    // An evaluation record opens in another window as it was saved.
    const std::string saved = Path("auswertung.trd");
    ASSERT_TRUE(f->SaveEvaluation(saved.c_str()));
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(request(g, saved, 0), 1);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_EQ(g->Evaluation().SeriesCount(), 1);
    EXPECT_EQ(FullColumn(g->Evaluation().data.Y), FullColumn(f->Evaluation().data.Y));
    EXPECT_EQ(g->EvaluationPath(), saved);

    // A reference record becomes the substrate's reference.
    const std::string ord = Path("substrat.ord");
    Arry rx, rn, rk;
    Store(rx, {10000.0, 20000.0, 30000.0});
    Store(rn, {1.50, 1.52, 1.55});
    Store(rk, {0.0, 1e-7, 2e-7});
    const Arry* const reference[3] = {&rx, &rn, &rk};
    ASSERT_EQ(ExportReferenceFile(ord.c_str(), reference, "Glas B270"), nullptr);
    int32_t entry = entryOf(ord, kXdfOpticsReference);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(request(g, ord, entry), 1);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(g->Evaluation().substrateFromData, 1);
    EXPECT_EQ(Column(g->Evaluation().reference.Y), (std::vector<double>{1.50, 1.52, 1.55}));

    // A peak set replaces the model layer's peaks.
    const std::string peaks = Path("peaks.xdf");
    {
        GaussSet set;
        for (int32_t i = 0; i < 3; ++i)
            set.Insert(-1, nullptr);
        XtdDataFile file;
        ASSERT_EQ(file.CreateFile(peaks.c_str(), 0, "Peaks"), nullptr);
        ASSERT_EQ(WriteGaussSet(file, set, "drei"), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    entry = entryOf(peaks, kXdfGaussSet);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(request(g, peaks, entry), 1);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(g->Evaluation().layers.At(0)->peaks.Count(), 3);
}

// "Auswertung laden" on a file of two evaluations asks which one.
TEST_F(OpticsFilesTest, AFileOfTwoEvaluationsAsksWhichIsLoaded) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    const std::string name = Path("zwei.trd");
    {
        XtdDataFile file;
        ASSERT_EQ(file.CreateFile(name.c_str(), 0, "Auswertungen"), nullptr);
        for (const char* series : {"Erste Probe", "Zweite Probe"}) {
            f->SetCaption(0, series);
            EvaluationParts parts;
            f->FillEvaluationParts(parts);
            ASSERT_EQ(WriteEvaluation(file, f->Evaluation(), parts), nullptr);
        }
        ASSERT_EQ(file.Close(true), nullptr);
    }
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    std::string caption, prompt;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        prompt = w.ChildWithId(IDC_INPUT_PROMPT)->GetWindowText();
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    {
        FileDialogAnswer answer(name);
        Press(g, Qt::Key_F3, Qt::ControlModifier);
    }
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(caption, "Optikauswertung laden");
    EXPECT_EQ(prompt, "Welche Optikauswertung soll geladen werden?");
    ASSERT_EQ(g->Evaluation().SeriesCount(), 1);
    EXPECT_EQ(g->Measurement().caption[0], "Zweite Probe");
}

TEST_F(OpticsFilesTest, ADamagedFileSaysSoAndKeepsTheMeasurement) {
    WriteWholeFile(Path("gut.cry"), CaryFile());
    Bytes loop = CaryFile();
    // A block chain pointing back to its own block.
    Put<int32_t>(loop, 220, 220);
    WriteWholeFile(Path("schleife.cry"), loop);
    Bytes negative = CaryFile();
    Put<int32_t>(negative, 232, -5);
    WriteWholeFile(Path("negativ.cry"), negative);
    Bytes cut = BrukerFile();
    cut.resize(520);
    WriteWholeFile(Path("kurz.irs"), cut);
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    LoadThroughKey(f, Path("gut.cry"));
    ASSERT_EQ(f->Evaluation().SeriesCount(), 1);
    const std::vector<double> kept = Column(f->Evaluation().data.Y);
    {
        // Cancel on the save question: no file dialog, the measurement stays.
        FileDialogAnswer answer(Path("schleife.cry"));
        driver.ClearBoxes();
        driver.AnswerNextBox(win::IDCANCEL);
        Press(f, Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(answer.Titles().empty());
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text, kTrnLoadQuestion);
        EXPECT_EQ(driver.Boxes()[0].caption, f->GetWindowText());
        EXPECT_EQ(Column(f->Evaluation().data.Y), kept);
    }
    for (const char* name : {"schleife.cry", "negativ.cry", "kurz.irs"}) {
        SCOPED_TRACE(name);
        driver.ClearBoxes();
        // The loaded measurement is not saved: the save question first, No.
        driver.AnswerNextBox(win::IDNO);
        LoadThroughKey(f, Path(name));
        ASSERT_EQ(driver.Boxes().size(), 2u);
        EXPECT_EQ(driver.Boxes()[0].text, kTrnLoadQuestion);
        EXPECT_NE(driver.Boxes()[1].text.find("Fehler beim Lesen der Datei"), std::string::npos);
        EXPECT_EQ(Column(f->Evaluation().data.Y), kept);
    }
}

// A section of the measurement ("Datenausschnitt", 1.5 .. 2.5 eV of 601 points)
// is a view: the evaluation file and the project keep the whole measurement and
// the section, the dialog shows the section again and "Alle Elemente" brings
// back every point.
TEST_F(OpticsFilesTest, ASavedSectionKeepsTheWholeMeasurement) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    std::vector<double> x, y;
    for (int32_t k = 0; k <= 600; ++k) {
        x.push_back(400 + k);
        y.push_back(0.8 + 0.05 * std::sin(0.05 * k));
    }
    VelquoData* s = client->At(0);
    Store(s->X, x);
    Store(s->Y, y);
    s->Z.Destroy();
    s->noZ = 1;
    s->SetName("Messung");
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    Drop(f, 0);
    ASSERT_EQ(f->Evaluation().SeriesCount(), 1);
    f->Send(win::WM_COMMAND, CM_TRN_UNIT_EV, 0);
    Settle();
    // "Datenausschnitt": notes the bounds shown, then "Alle Elemente" or the
    // bounds typed, and Enter.
    auto section = [&](TrnFrame* w, bool all, const char* lower, const char* upper) {
        std::pair<double, double> shown{NAN, NAN};
        driver.OnNextModal([&](win::Window& d) {
            shown.first = std::stod(d.ChildWithId(IDC_SEC_LOWER)->GetWindowText());
            shown.second = std::stod(d.ChildWithId(IDC_SEC_UPPER)->GetWindowText());
            if (all) win::TestDriver::Click(d, IDC_SEC_ALL);
            if (lower) win::TestDriver::TypeText(d, IDC_SEC_LOWER, lower);
            if (upper) win::TestDriver::TypeText(d, IDC_SEC_UPPER, upper);
            win::TestDriver::PressKey(d, Qt::Key_Return);
        });
        w->Send(win::WM_COMMAND, CM_TRN_SECTION, 0);
        Settle();
        return shown;
    };
    section(f, false, "1.5", "2.5");
    const MeasurementSection cut = f->Measurement().section;
    ASSERT_EQ(cut.count, 331u);
    const std::vector<double> shownX = Column(f->Evaluation().data.X);
    const std::vector<double> shownY = Column(f->Evaluation().data.Y);
    const std::vector<double> wholeX = FullColumn(f->Evaluation().data.X);
    const std::vector<double> wholeY = FullColumn(f->Evaluation().data.Y);
    ASSERT_EQ(wholeX.size(), 601u);

    auto expectWhole = [&](TrnFrame* g, const char* road) {
        SCOPED_TRACE(road);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->Evaluation().SeriesCount(), 1);
        EXPECT_EQ(FullColumn(g->Evaluation().data.X), wholeX);
        EXPECT_EQ(FullColumn(g->Evaluation().data.Y), wholeY);
        EXPECT_EQ(g->Measurement().section.start, cut.start);
        EXPECT_EQ(g->Measurement().section.count, cut.count);
        EXPECT_EQ(Column(g->Evaluation().data.X), shownX);
        EXPECT_EQ(Column(g->Evaluation().data.Y), shownY);
        const std::pair<double, double> again = section(g, false, nullptr, nullptr);
        EXPECT_NEAR(again.first, 1.5, 0.003);
        EXPECT_NEAR(again.second, 2.5, 0.006);
        EXPECT_EQ(g->Measurement().section.count, cut.count);
        section(g, true, nullptr, nullptr);
        EXPECT_EQ(g->Measurement().section.start, 0u);
        EXPECT_EQ(g->Measurement().section.count, 601u);
        EXPECT_EQ(Column(g->Evaluation().data.X).size(), 601u);
        for (const win::RecordedBox& b : driver.Boxes())
            ADD_FAILURE() << b.caption << ": " << b.text;
    };

    // "Auswertung speichern" (Ctrl+S); then the project with that window.
    const std::string saved = Path("ausschnitt.trd");
    {
        FileDialogAnswer answer(saved);
        Press(f, Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(answer.Titles().size(), 1u);
    }
    const std::vector<TrnFrame*> back =
        OpenSavedProject(SaveAndCloseProject(dir, "ausschnitt.dpr"));
    ASSERT_EQ(back.size(), 1u);
    expectWhole(back[0], "project");

    // "Auswertung laden" (Ctrl+F3) in a new window.
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    {
        FileDialogAnswer answer(saved);
        Press(g, Qt::Key_F3, Qt::ControlModifier);
        ASSERT_EQ(answer.Titles().size(), 1u);
    }
    expectWhole(g, "evaluation file");
}

TEST_F(OpticsFilesTest, SavedEvaluationLoadsIntoANewWindowAsItWas) {
    WriteWholeFile(Path("probe.cry"), CaryFile());
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    LoadThroughKey(f, Path("probe.cry"));
    ASSERT_EQ(f->Evaluation().SeriesCount(), 1);
    OpticLayer* layer = f->Evaluation().layers.At(0);
    ASSERT_NE(layer, nullptr);
    layer->p.indexE0 = 2.1;
    layer->p.thickness = 480;
    f->ParametersChanged();
    Settle();
    f->Send(win::WM_COMMAND, CM_TRN_UNIT_NM, 0);
    Settle();
    EXPECT_TRUE(f->State() & kWinModified);

    // "Auswertung speichern" (Ctrl+S) asks for the name the first time.
    const std::string saved = Path("auswertung.trd");
    {
        FileDialogAnswer answer(saved);
        Press(f, Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(answer.Titles().size(), 1u);
        EXPECT_EQ(answer.Titles()[0], "Auswertung speichern (*.trd)");
    }
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_FALSE(f->State() & kWinModified);
    EXPECT_EQ(f->EvaluationPath(), saved);
    // The next save writes the same file without asking.
    {
        FileDialogAnswer answer(Path("anders.trd"));
        f->Send(win::WM_COMMAND, CM_TRN_SAVEEVALUATION, 0);
        EXPECT_TRUE(answer.Titles().empty());
    }

    // A new window: "Auswertung laden" (Ctrl+F3).
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    {
        FileDialogAnswer answer(saved);
        Press(g, Qt::Key_F3, Qt::ControlModifier);
        ASSERT_EQ(answer.Titles().size(), 1u);
        EXPECT_EQ(answer.Titles()[0], kTrnLoadEvaluationTitle);
    }
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    OpticsEvaluation& a = f->Evaluation();
    OpticsEvaluation& b = g->Evaluation();
    ASSERT_EQ(b.SeriesCount(), 1);
    EXPECT_EQ(FullColumn(b.data.X), FullColumn(a.data.X));
    EXPECT_EQ(FullColumn(b.data.Y), FullColumn(a.data.Y));
    EXPECT_EQ(b.dataType, a.dataType);
    ASSERT_EQ(b.layers.Count(), a.layers.Count());
    for (int32_t i = 0; i < a.layers.Count(); ++i) {
        OpticLayerRecord ra{}, rb{};
        a.layers.At(i)->ToRecord(ra);
        b.layers.At(i)->ToRecord(rb);
        EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0) << i;
    }
    EXPECT_EQ(g->Display().unit, kUnitNm);
    EXPECT_EQ(g->GetWindowText(), f->GetWindowText());
    EXPECT_FALSE(g->State() & kWinModified);
    EXPECT_EQ(g->EvaluationPath(), saved);
    ASSERT_EQ(Column(b.model[0]).size(), Column(a.model[0]).size());
    for (int32_t i = 0; i < a.model[0].Count(); ++i)
        EXPECT_NEAR(b.model[0].Value1D(i), a.model[0].Value1D(i), 1e-12) << i;
    // Saved again, the new window writes the same evaluation record.
    EvaluationParts pa, pb;
    f->FillEvaluationParts(pa);
    g->FillEvaluationParts(pb);
    EXPECT_EQ(std::memcmp(&pa.settings, &pb.settings, sizeof pa.settings), 0);
    EXPECT_STREQ(pa.name, pb.name);
    EXPECT_STREQ(pa.seriesName[0], pb.seriesName[0]);
    // Its model and data are on the screen.
    const QImage img = Grab(g);
    EXPECT_GE(PointsShown(g, img, b.derived.X, b.model[0], 2), 4);
}

TEST_F(OpticsFilesTest, AFailedSaveKeepsTheOldFileAndTheWindowModified) {
    WriteWholeFile(Path("probe.cry"), CaryFile());
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    LoadThroughKey(f, Path("probe.cry"));
    // A folder of the name cannot be written.
    const std::string folder = Path("ordner.trd");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    EXPECT_FALSE(f->SaveEvaluation(folder.c_str()));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text.rfind(kSaveEvaluationErrorText, 0), 0u);
    EXPECT_TRUE(f->State() & kWinModified);
    EXPECT_TRUE(f->EvaluationPath().empty());
}

// The evaluation's file written by another program since this window saved
// it: the next save into it asks, and "Nein" keeps that file, without an
// error box, and the window modified.
TEST_F(OpticsFilesTest, ASaveIntoAnEvaluationAnotherProgramWroteMeanwhileAsks) {
    WriteWholeFile(Path("probe.cry"), CaryFile());
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    LoadThroughKey(f, Path("probe.cry"));
    const std::string target = Path("gemeinsam.trd");
    ASSERT_TRUE(f->SaveEvaluation(target.c_str()));
    const std::string theirs = "die Auswertung des anderen Programms";
    WriteWholeFile(Path("anderes.tmp"), theirs);
    ASSERT_EQ(std::rename(Path("anderes.tmp").c_str(), target.c_str()), 0);
    f->ModifiedState(1);
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDNO);
    EXPECT_FALSE(f->SaveEvaluation(target.c_str()));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("seit dem letzten Zugriff ge"), std::string::npos)
        << driver.Boxes()[0].text;
    EXPECT_EQ(ReadWholeFile<std::string>(target), theirs);
    EXPECT_TRUE(f->State() & kWinModified);
}

TEST_F(OpticsFilesTest, YesOnClosingSavesTheEvaluation) {
    WriteWholeFile(Path("probe.cry"), CaryFile());
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    LoadThroughKey(f, Path("probe.cry"));
    const std::string target = Path("beim_schliessen.trd");
    // A cancelled save dialog keeps the window open.
    win::SetFileDialogHookForTesting([](const win::FileDialogRequest&) {
        return std::optional<win::FileDialogResult>(win::FileDialogResult{});
    });
    driver.AnswerNextBox(win::IDYES);
    EXPECT_FALSE(f->CanClose());
    win::SetFileDialogHookForTesting({});
    FileDialogAnswer answer(target);
    driver.AnswerNextBox(win::IDYES);
    EXPECT_TRUE(f->CanClose());
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[1].text, kTrnCloseQuestion);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(target)));
    EXPECT_EQ(CountEvaluationRecords(target.c_str(), nullptr), 1);
}

TEST_F(OpticsFilesTest, CopyAllAndPasteCarryTheEvaluation) {
    WriteWholeFile(Path("probe.cry"), CaryFile());
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    LoadThroughKey(f, Path("probe.cry"));
    f->Evaluation().layers.At(0)->p.thickness = 333;
    Press(f, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    Press(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_EQ(g->Evaluation().SeriesCount(), 1);
    EXPECT_EQ(Column(g->Evaluation().data.Y), Column(f->Evaluation().data.Y));
    EXPECT_DOUBLE_EQ(g->Evaluation().layers.At(0)->p.thickness, 333);
    EXPECT_TRUE(g->EvaluationPath().empty());
}

TEST_F(OpticsFilesTest, TheCopiedSimulationPastesAsAMeasurement) {
    WriteWholeFile(Path("probe.cry"), CaryFile());
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    LoadThroughKey(f, Path("probe.cry"));
    f->Send(win::WM_COMMAND, CM_TRN_COPYSIMULATION, 0);
    TrnFrame* g = OpenThroughClient();
    ASSERT_NE(g, nullptr);
    g->Send(win::WM_COMMAND, CM_TRN_PASTEEVALUATION, 0);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_EQ(g->Evaluation().SeriesCount(), 1);
    const std::vector<double> model = Column(f->Evaluation().model[0]);
    const std::vector<double> pasted = Column(g->Evaluation().data.Y);
    ASSERT_EQ(pasted.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i)
        EXPECT_NEAR(pasted[i], model[i], 1e-12) << i;
}

// "Bearbeiten > Kopieren > Datenwerte" and "... > Simulation" put the data set
// in the program's own format and, beside it, plain text for an editor or a
// spreadsheet: a head line naming the abscissa in its unit and the quantity,
// then one tab-separated line per point with a decimal point even on a German
// desktop.
TEST_F(OpticsFilesTest, CopiedValuesGoOnTheClipboardAlsoAsPlainText) {
    struct Case {
        const char* item;
        bool simulation;
        Qt::Key unitKey;
        QString head;
    };
    const Case cases[] = {
        {"Datenwerte", false, Qt::Key_L, QStringLiteral(u"Wellenlänge (nm)\tTrn")},
        {"Simulation", true, Qt::Key_L, QStringLiteral(u"Wellenlänge (nm)\tTrn")},
        {"Simulation", true, Qt::Key_W, QStringLiteral(u"Wellenzahl (cm^-1)\tTrn")},
    };
    WriteWholeFile(Path("probe.cry"), CaryFile());
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    LoadThroughKey(f, Path("probe.cry"));
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.head.toStdString());
        Press(f, c.unitKey, Qt::ControlModifier);
        QApplication::clipboard()->clear();
        QAction* item =
            win::FindMenuItem(*frame->MainWindow()->menuBar(), {"Bearbeiten", "Kopieren", c.item});
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
        Settle();
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
        const Arry& x = f->Evaluation().derived.X;
        const Arry& y = c.simulation ? f->Evaluation().model[0] : f->Evaluation().derived.Y;
        ASSERT_EQ(x.Count(), kPoints);

        const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), kPoints + 2) << lines.join('|').toStdString();
        EXPECT_EQ(lines[0], c.head);
        EXPECT_EQ(lines.last(), QString());
        for (int32_t i = 0; i < kPoints; ++i) {
            const QStringList fields = lines[i + 1].split('\t');
            ASSERT_EQ(fields.size(), 2) << lines[i + 1].toStdString();
            EXPECT_FALSE(lines[i + 1].contains(',')) << lines[i + 1].toStdString();
            EXPECT_NEAR(fields[0].toDouble(), x.Value1D(i), 1e-9 * std::fabs(x.Value1D(i))) << i;
            EXPECT_NEAR(fields[1].toDouble(), y.Value1D(i), 1e-9) << i;
        }

        // The own format is there as before, without a text of its own.
        XtdClipbdFile clip(f->GetHandle(), kClipDataSet);
        ASSERT_EQ(clip.OpenError(), nullptr);
        NewStr blockText;
        EXPECT_FALSE(clip.GetText(blockText));
        clip.Release();
        DatLdr loader;
        ASSERT_TRUE(PasteMeasurementDataSet(f->GetHandle(), loader));
        EXPECT_EQ(Column(loader.X), Column(x));
        EXPECT_EQ(Column(loader.Y), Column(y));
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german) GTEST_SKIP() << "no German locale to check the decimal point under";
}

TEST_F(OpticsFilesTest, ACommandFileLoadsSetsAThicknessAndReadsR) {
    RegisterCommandWindow();
    WriteLambda9(Path("reflexion.rfl"), 100, true);
    const std::string script = Path("optik.dcm");
    std::ofstream(script, std::ios::binary) << "VAR XS, RS, DICKE\r\n"
                                            << "HANDLE OPT = OPTICS()\r\n"
                                            << "OPT.OPEN(\"" << Path("reflexion.rfl") << "\")\r\n"
                                            << "OPT.SETPARAM(0, 250)\r\n"
                                            << "DICKE = OPT.GETPARAM(0)\r\n"
                                            << "XS = OPT.GETSIM(0)\r\n"
                                            << "RS = OPT.GETSIM(1)\r\n"
                                            << "?DICKE\r\n"
                                            << "?RS[10]\r\n";
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {script};
        return std::optional<win::FileDialogResult>(result);
    });
    client->Send(win::WM_COMMAND, CM_CMD_RUNFILE, 0);
    // The file runs statement by statement from the event loop.
    for (int i = 0;
         i < 200 && (FindCommandWindow(client) == nullptr ||
                     FindCommandWindow(client)->Text().find("?RS[10]") == std::string::npos);
         ++i)
        Settle();
    Settle();
    win::SetFileDialogHookForTesting({});
    const std::vector<TrnFrame*> windows = OpticsWindows();
    ASSERT_EQ(windows.size(), 1u);
    TrnFrame* f = windows[0];
    OpticsEvaluation& e = f->Evaluation();
    CmdFrame* cmd = FindCommandWindow(client);
    ASSERT_NE(cmd, nullptr);
    const std::string text = cmd->Text();
    ASSERT_EQ(e.SeriesCount(), 1) << text << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
    EXPECT_EQ(e.dataType, 1);
    EXPECT_DOUBLE_EQ(e.layers.At(0)->p.thickness, 250);
    ASSERT_GT(e.model[0].Count(), 10);
    EXPECT_NE(text.find("250"), std::string::npos) << text;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.4g", e.model[0].Value1D(10));
    EXPECT_NE(text.find(std::string(expected).substr(0, 5)), std::string::npos)
        << text << " / " << expected;
    // The thickness change recomputed the model once, for the request.
    const int32_t runs = f->Computations();
    Settle();
    EXPECT_EQ(f->Computations(), runs);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    SetProjectWindowMaker(kCmdProjectKind, nullptr);
    SetClientCommand(CM_CMD_RUNFILE, CM_CMD_RUNFILE, nullptr);
    SetClientCommand(CM_COMMANDLINE, CM_COMMANDLINE, nullptr);
    SetClientCommandCheck(CM_COMMANDLINE, nullptr);
    SetToolRunner(nullptr);
    SetCommandTextHandler(nullptr);
    ResetCommandVariables();
}

// R and T of a film on a thick glass plate at normal incidence: the film by its
// characteristic matrix (N = n - ik), the plate's back side added
// incoherently.
struct FilmOnGlass {
    double R, T;
};
FilmOnGlass CharacteristicMatrix(double n, double k, double dNm, double wavenumber, double ns) {
    using C = std::complex<double>;
    const C N(n, -k);
    const C delta = 2.0 * M_PI * N * (dNm * 1e-7) * wavenumber;
    const C i(0, 1);
    // One side of the film: from medium a through the film into medium b.
    auto side = [&](double a, double b, C& r, double& T) {
        const C B = std::cos(delta) + i * std::sin(delta) / N * b;
        const C Cc = i * N * std::sin(delta) + std::cos(delta) * b;
        r = (a * B - Cc) / (a * B + Cc);
        const C t = 2.0 * a / (a * B + Cc);
        T = b / a * std::norm(t);
    };
    C rf, rb;
    double Tf = 0, Tr = 0;
    side(1.0, ns, rf, Tf);
    side(ns, 1.0, rb, Tr);
    const double Rf = std::norm(rf), Rr = std::norm(rb);
    const double Rback = std::pow((ns - 1) / (ns + 1), 2), Tback = 1 - Rback;
    return {Rf + Tf * Tr * Rback / (1 - Rr * Rback), Tf * Tback / (1 - Rr * Rback)};
}

TEST_F(OpticsFilesTest, AFilmOnGlassAgreesWithTheCharacteristicMatrix) {
    WriteWholeFile(Path("probe.cry"), CaryFile());
    WriteLambda9(Path("probe.rfl"), 100, true);
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    LoadThroughKey(f, Path("probe.cry"));
    {
        // "Zweite Messreihe > Aus Datei laden...": the reflection spectrum.
        FileDialogAnswer answer(Path("probe.rfl"));
        f->Send(win::WM_COMMAND, CM_TRN_LOADSECOND, 0);
        ASSERT_EQ(answer.Titles().size(), 1u);
    }
    OpticsEvaluation& e = f->Evaluation();
    ASSERT_EQ(e.SeriesCount(), 2);
    ASSERT_EQ(e.data.dataType2, 1);
    EXPECT_DOUBLE_EQ(e.substrateIndex, 1.52);
    // One coherent film of the layer model over the glass.
    e.layers.SetCurrent(0);
    OpticLayer* layer = e.layers.At(0);
    layer->p.thickness = 420;
    layer->p.thicknessRange = 0;
    layer->p.coherence = 1;
    layer->p.scattering = 0;
    layer->p.indexE0 = 2.0;
    f->ParametersChanged();
    Settle();
    ASSERT_EQ(e.model[0].Count(), kPoints);
    ASSERT_EQ(e.model[1].Count(), kPoints);
    ASSERT_EQ(e.index.Count(), kPoints);
    const bool absorbing = e.extinction.Count() == kPoints;
    for (int32_t j = 0; j < kPoints; ++j) {
        const double k = absorbing ? e.extinction.Value1D(j) : 0.0;
        const FilmOnGlass expected =
            CharacteristicMatrix(e.index.Value1D(j), k, 420, e.data.X.Value1D(j), 1.52);
        EXPECT_NEAR(e.model[0].Value1D(j), expected.T, 1e-6) << j;
        EXPECT_NEAR(e.model[1].Value1D(j), expected.R, 1e-6) << j;
    }
}

TEST_F(OpticsFilesTest, RequestsToOtherWindowsAreRefused) {
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    ClientRequest r;
    r.Number = kCoOptics;
    r.Value = 1014;
    r.ArgA = 10302;
    EXPECT_EQ(client->Send(shell::WM_CLIENTREQUEST, kCrObject, reinterpret_cast<win::LPARAM>(&r)),
              shell::kRequestDone);
    EXPECT_EQ(r.Value, 0);
    // The display request: mode 3 is in force; mode 128 needs two series;
    // difference curves on.
    WriteWholeFile(Path("probe.cry"), CaryFile());
    LoadThroughKey(f, Path("probe.cry"));
    int32_t display[3] = {3, -1, -1};
    r.Value = 1030;
    r.ArgA = f->WindowId();
    r.ArgB = reinterpret_cast<intptr_t>(display);
    client->Send(shell::WM_CLIENTREQUEST, kCrObject, reinterpret_cast<win::LPARAM>(&r));
    EXPECT_EQ(r.Value, 1);
    display[0] = 4;
    display[1] = 1;
    r.Value = 1030;
    r.ArgA = f->WindowId();
    client->Send(shell::WM_CLIENTREQUEST, kCrObject, reinterpret_cast<win::LPARAM>(&r));
    EXPECT_EQ(r.Value, 0);
    Settle();
    EXPECT_TRUE(f->DifferenceShown());
    // GETSIM of a second series that is not there.
    Arry out;
    r.Value = 2007;
    r.ArgA = f->WindowId();
    r.ArgB = reinterpret_cast<intptr_t>(&out);
    r.ArgC = 2;
    client->Send(shell::WM_CLIENTREQUEST, kCrObject, reinterpret_cast<win::LPARAM>(&r));
    EXPECT_EQ(r.Value, 0);
    EXPECT_EQ(r.ArgA, 0);
}

} // namespace
