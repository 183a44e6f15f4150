// The file-selection data on real files: names and full paths, backups of
// overwritten files, appending, numbered names and series, the save query on an
// existing file, the scripted open and save dialogs, and the change check of a
// bound file.
#include "datafiles/dialogs/file_dialog_data.h"

#include "datafiles/dialogs/document_file_guard.h"

#include "core/strings/new_str.h"
#include "core/arrays/arry.h"
#include "datafiles/ascii_file.h"
#include "datafiles/asyst_file.h"
#include "datafiles/compression_settings.h"
#include "datafiles/data_file.h"
#include "datafiles/random_file.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/xdf_container.h"
#include "platform/files/native_path.h"
#include "platform/qt/file_dialog.h"
#include "platform/base/win_constants.h"
#include "platform/testing/test_driver.h"
#include "support/failing_media.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}
std::string Text(const std::string& file) {
    const std::vector<uint8_t> bytes = ReadWholeFile(file);
    return {bytes.begin(), bytes.end()};
}
bool Exists(const std::string& file) {
    return win::StatFile(file).exists;
}

// Answers the file dialogs from a script and records what they were asked.
class ScriptedFileDialogs {
public:
    ScriptedFileDialogs() {
        win::SetFileDialogHookForTesting([this](const win::FileDialogRequest& request) {
            requests.push_back(request);
            win::FileDialogResult result;
            if (answers.empty()) return result;
            result = answers.front();
            answers.erase(answers.begin());
            return result;
        });
    }
    ~ScriptedFileDialogs() { win::SetFileDialogHookForTesting({}); }
    void Choose(std::vector<std::string> names, int filterIndex = 1) {
        answers.push_back({true, std::move(names), filterIndex});
    }
    void Cancel() { answers.push_back({}); }

    std::vector<win::FileDialogRequest> requests;
    std::vector<win::FileDialogResult> answers;
};

// Writes the text to a raw file opened through the selection data.
bool SaveRaw(FileDialogData& data, const std::string& name, uint32_t flags,
             const std::string& text) {
    data.SetFileType(kFileTypeRaw);
    data.SetOverrideName(name.c_str());
    std::unique_ptr<DataFile> file =
        data.CreateDataFile(flags | kSelectOpenNow, "Speichern", nullptr);
    if (!file) return false;
    EXPECT_EQ(file->WriteRaw(text.data(), static_cast<uint32_t>(text.size())), nullptr);
    EXPECT_EQ(file->Close(true), nullptr);
    return true;
}

class FileDialogDataTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterDatafilesResources(); }
    TempFolder temp;
    win::TestDriver driver;
};

// ---------------------------------------------------------------------------
// Names.

TEST_F(FileDialogDataTest, PresetNamesAreResolvedInTheSelectedFolder) {
    FileDialogData data;
    data.SetName("/messungen/alt.xdf", kSetNameEmptyToo);
    std::string full;
    EXPECT_STREQ(data.MakeFullPath(full, "daten.txt", 0), "daten.txt");
    EXPECT_EQ(full, "/messungen/daten.txt");
    data.MakeFullPath(full, "sub/daten.txt", 0);
    EXPECT_EQ(full, "/messungen/daten.txt");
    // Only what starts at the root (or a Windows drive) stands for itself;
    // colons, bars and doubled separators further on make no name absolute.
    const struct {
        const char* text;
        const char* full;
    } cases[] = {
        {"/home/u/out/a.fits", "/home/u/out/a.fits"},
        {"/home/u/./out/../b.fits", "/home/u/b.fits"},
        {"\\home\\u\\c.fits", "/home/u/c.fits"},
        {"C:\\Messungen\\alt.xdf", "C:\\Messungen\\alt.xdf"},
        {"D:daten.txt", "/messungen/D:daten.txt"},
        {"a|b.txt", "/messungen/a|b.txt"},
        {"sub//c.txt", "/messungen/c.txt"},
    };
    for (const auto& c : cases) {
        data.MakeFullPath(full, c.text, 0);
        EXPECT_EQ(full, c.full) << c.text;
    }

    // Select takes a preset name without a dialog and makes it the full name.
    ScriptedFileDialogs dialogs;
    data.SetOverrideName("daten.txt");
    EXPECT_TRUE(data.Select(kSelectOpenDialog, "Laden"));
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_STREQ(data.GetName(), "/messungen/daten.txt");
    EXPECT_EQ(data.NameBuffer(), "/messungen/daten.txt");
}

TEST_F(FileDialogDataTest, NamePartsAreReplacedInTheBuffer) {
    FileDialogData data;
    data.SetName("/a/b/messung.xdf", kSetNameEmptyToo);
    EXPECT_STREQ(data.GetFileNamePart(), "messung.xdf");
    EXPECT_STREQ(data.GetExtension(), "xdf");
    data.SetExtension("txt");
    EXPECT_EQ(data.NameBuffer(), "/a/b/messung.txt");
    data.SetExtension(nullptr);
    EXPECT_EQ(data.NameBuffer(), "/a/b/messung");
    data.SetExtension("asc");
    EXPECT_EQ(data.NameBuffer(), "/a/b/messung.asc");
    data.SetDirectory("/c");
    EXPECT_EQ(data.NameBuffer(), "/c/messung.asc");
    data.SetName("/c/", kSetNameEmptyToo);
    data.SetExtension("xdf"); // no file-name part: nothing happens
    EXPECT_EQ(data.NameBuffer(), "/c/");

    FileDialogData empty;
    EXPECT_FALSE(empty.SetName("", 0));
    EXPECT_TRUE(empty.SetName("", kSetNameEmptyToo));
    EXPECT_FALSE(empty.SetName("x.xdf", kSetNameOverrideOnly));
    EXPECT_STREQ(empty.GetName(), "x.xdf");
    EXPECT_EQ(empty.NameBuffer(), "");
}

TEST_F(FileDialogDataTest, ForeignExtensionsAreCutBeforeTheDialog) {
    FileDialogData data;
    data.SetFilter("Daten (*.xdf)|*.xdf|Text (*.txt, *.asc)|*.txt;*.asc|");
    data.SetDefaultExtension("xdf");
    data.SetFilterIndex(2);
    data.SetName("/m/a.asc", kSetNameEmptyToo);
    EXPECT_FALSE(data.StripForeignExtension()); // the filter offers it
    data.SetName("/m/a.XDF", kSetNameEmptyToo);
    EXPECT_FALSE(data.StripForeignExtension()); // the default extension
    data.SetName("/m/a.dgm", kSetNameEmptyToo);
    EXPECT_TRUE(data.StripForeignExtension());
    EXPECT_EQ(data.NameBuffer(), "/m/a");
}

TEST_F(FileDialogDataTest, BackupNames) {
    struct Case {
        const char* ext;
        const char* name;
        const char* backup;
    } cases[] = {
        {"bak", "/x/messung", "/x/messung.bak"},
        {"bak", "/x/messung.xdf", "/x/messung.bak"},
        {"bak", "/x/messung.bak", "/x/messung.ba~"},
        {"bak", "/x/messung.BAK", "/x/messung.BA~"},
        {"dp~", "/x/projekt.dp~", "/x/projekt.dp_"},
        {"bak", "/x/a.messdaten", "/x/a.messdaten.bak"},
        {"bak", "/x.y/name", "/x.y/name.bak"},
    };
    for (const Case& c : cases) {
        FileDialogData data;
        data.SetBackupExtension(c.ext);
        data.SetName(c.name, kSetNameEmptyToo);
        EXPECT_EQ(data.BackupName(), c.backup) << c.name;
    }
    FileDialogData data;
    data.SetBackupExtension("abcdefghij");
    EXPECT_STREQ(data.BackupExtension(), "abcdefg");
}

TEST_F(FileDialogDataTest, InitialNamesAreTidied) {
    EXPECT_EQ(FileDialogData::TidyInitialName("C:"), "C:*");
    EXPECT_EQ(FileDialogData::TidyInitialName("C:\\"), "C:\\*");
    EXPECT_EQ(FileDialogData::TidyInitialName("\\\\:server\\\\pfad\\ "), "\\\\server\\pfad");
    EXPECT_EQ(FileDialogData::TidyInitialName("/a//b/c.xdf"), "/a/b/c.xdf");
}

TEST_F(FileDialogDataTest, NameEntriesRoundTripThroughAContainer) {
    const std::string file = temp.File("namen.xdf");
    FileDialogData data;
    {
        XtdDataFile container;
        ASSERT_EQ(container.CreateFile(file.c_str(), 0, ""), nullptr);
        data.SetName("/m/erste.xdf", kSetNameEmptyToo);
        ASSERT_EQ(data.SaveNameEntry(container, false), nullptr);
        data.SetName("/m/zweite.txt", kSetNameEmptyToo);
        ASSERT_EQ(data.SaveNameEntry(container, true), nullptr);
        ASSERT_EQ(container.WriteText("kein Name", 5), nullptr);
        ASSERT_EQ(container.Close(true), nullptr);
    }
    XtdDataFile container;
    ASSERT_EQ(container.OpenFile(file.c_str(), false), nullptr);
    NewStr name;
    bool flag = true;
    ASSERT_EQ(container.ReadFileName(0, name, &flag), nullptr);
    EXPECT_FALSE(flag);
    EXPECT_STREQ(name.Text(), "/m/erste.xdf");
    ASSERT_EQ(container.ReadFileName(1, name, &flag), nullptr);
    EXPECT_TRUE(flag);
    EXPECT_STREQ(name.Text(), "/m/zweite.txt");
    EXPECT_STREQ(container.ReadFileName(2, name, &flag), "Dateinamenseintrag nicht gefunden!");
}

// ---------------------------------------------------------------------------
// Overwriting, backups and appending.

TEST_F(FileDialogDataTest, OverwriteKeepsOneBackup) {
    const std::string name = temp.File("werte.bak");
    WriteWholeFile(name, Bytes("erste"));
    FileDialogData data;
    data.SetBackupExtension("bak");
    ASSERT_TRUE(SaveRaw(data, name, kSaveModeOverwrite, "zweite"));
    EXPECT_EQ(Text(name), "zweite");
    EXPECT_EQ(Text(temp.File("werte.ba~")), "erste");
    ASSERT_TRUE(SaveRaw(data, name, kSaveModeOverwrite, "dritte"));
    EXPECT_EQ(Text(name), "dritte");
    EXPECT_EQ(Text(temp.File("werte.ba~")), "zweite");
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(data.GetOverrideName(), nullptr);
    EXPECT_EQ(data.NameBuffer(), name);
}

TEST_F(FileDialogDataTest, NoBackupWithoutExtensionOrWhenAppending) {
    const std::string name = temp.File("a.dat");
    WriteWholeFile(name, Bytes("alt"));
    FileDialogData data;
    ASSERT_TRUE(SaveRaw(data, name, kSaveModeOverwrite, "neu"));
    EXPECT_EQ(temp.Names().size(), 1u);

    data.SetBackupExtension("bak");
    ASSERT_TRUE(SaveRaw(data, name, kSaveModeAppend, "+mehr"));
    EXPECT_EQ(Text(name), "neu+mehr");
    ASSERT_TRUE(SaveRaw(data, name, 4, "+noch")); // append when it exists
    EXPECT_EQ(Text(name), "neu+mehr+noch");
    ASSERT_TRUE(SaveRaw(data, temp.File("b.dat"), 4, "b")); // else create
    EXPECT_EQ(Text(temp.File("b.dat")), "b");
    ASSERT_TRUE(SaveRaw(data, temp.File("c.dat"), 7, "c")); // numbered only when it exists
    EXPECT_EQ(Text(temp.File("c.dat")), "c");
    EXPECT_FALSE(Exists(temp.File("a.bak")));
    EXPECT_EQ(temp.Names().size(), 3u);
}

// ---------------------------------------------------------------------------
// A save that fails half-way (the medium fills up) leaves the old file as it was.

// Writes 256 KiB of values through the data-file object of the type; the first
// error, then that of closing with the finish step.
std::string WriteTooMuch(DataFile& file, int32_t type) {
    constexpr int32_t kCount = 32768;
    Arry values;
    values.Construct1D(kArryDouble, kCount);
    values.Ramp(1.25, 0.5);
    const char* error = nullptr;
    if (type == kFileTypeXdf) {
        SetCompressionLevel(0);
        error = dynamic_cast<xdfile&>(file).WriteArray(values, 0, 0);
    } else if (type == kFileTypeAsyst) {
        auto& asyst = dynamic_cast<AsystDataFile&>(file);
        asyst.InitHeader(0);
        error = asyst.WriteFields(1, &values);
    } else if (type == kFileTypeText) {
        auto& text = dynamic_cast<AsciiFile&>(file);
        for (int32_t i = 0; i < kCount && !error; i += 1024)
            error = text.WriteDoubles(&values.At1D<double>(i), 1024);
    } else {
        error = file.WriteRaw(values.Data(), kCount * sizeof(double));
    }
    const char* closeError = file.Close(true);
    return std::string(error ? error : "-") + "|" + (closeError ? closeError : "-");
}

// Saves over the file "alt.dat" of the folder, which holds "alte Daten", in mode
// 1 and tells what happened: the errors of the writes and of the close, the
// file's contents afterwards and the names in the folder.
std::string FailingSave(const std::string& folder, int32_t type, const char* backupExtension) {
    const std::string name = folder + "/alt.dat";
    WriteWholeFile(name, Bytes("alte Daten"));
    FileDialogData data;
    data.SetFileType(type);
    data.SetBackupExtension(backupExtension);
    data.SetOverrideName(name.c_str());
    std::unique_ptr<DataFile> file =
        data.CreateDataFile(kSaveModeOverwrite | kSelectOpenNow, "Speichern", nullptr);
    std::string report = file ? WriteTooMuch(*file, type) : "not opened";
    report += "|" + Text(name).substr(0, 40) + "|"; // the start shows what happened
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        report += n + " ";
    return report;
}

struct FailingSaveCase {
    int32_t type;
    const char* backupExtension;
    const char* names;      // the folder's names afterwards
    const char* closeError; // "-": the writer closed the file at its error already
};

const FailingSaveCase kFailingSaves[] = {
    {kFileTypeXdf, "", "alt.dat ", "-"},
    {kFileTypeXdf, "bak", "alt.bak alt.dat ", "-"},
    {kFileTypeAsyst, "", "alt.dat ", "-"},
    {kFileTypeText, "", "alt.dat ", "Diskette/Platte voll"},
    {kFileTypeRaw, "bak", "alt.bak alt.dat ", "Diskette/Platte voll"},
};

std::string ExpectedReport(const FailingSaveCase& c) {
    return std::string("Diskette/Platte voll|") + c.closeError + "|alte Daten|" + c.names;
}

// Every file type the selection data save, with and without a backup: the write
// fails with the full-disk error, a close of a file still open reports it again,
// and the old file is there with its contents; no temporary file is left behind.
TEST_F(FileDialogDataTest, AFileSizeLimitLeavesTheOldFileIntact) {
    for (const FailingSaveCase& c : kFailingSaves) {
        SCOPED_TRACE(std::to_string(c.type) + c.backupExtension);
        const std::string report = RunWithFileSizeLimit(
            65536, [&] { return FailingSave(temp.Path(), c.type, c.backupExtension); });
        EXPECT_EQ(report, ExpectedReport(c));
        std::filesystem::remove(temp.File("alt.bak"));
    }
}

TEST_F(FileDialogDataTest, AFullFileSystemLeavesTheOldFileIntact) {
    const std::string mountPoint = temp.File("klein");
    std::filesystem::create_directory(mountPoint);
    for (const FailingSaveCase& c : kFailingSaves) {
        SCOPED_TRACE(std::to_string(c.type) + c.backupExtension);
        bool available = true;
        const std::string report = RunOnSmallFileSystem(
            mountPoint, 256 * 1024,
            [&] { return FailingSave(mountPoint, c.type, c.backupExtension); }, &available);
        if (!available) GTEST_SKIP() << "this system lets no test mount a small file system";
        EXPECT_EQ(report, ExpectedReport(c));
    }
}

// The same saves on a medium with room: the new contents replace the old ones
// and the backup holds the old ones.
TEST_F(FileDialogDataTest, ACompleteSaveReplacesTheFile) {
    for (const FailingSaveCase& c : kFailingSaves) {
        SCOPED_TRACE(std::to_string(c.type) + c.backupExtension);
        const std::string name = temp.File("alt.dat");
        WriteWholeFile(name, Bytes("alte Daten"));
        FileDialogData data;
        data.SetFileType(c.type);
        data.SetBackupExtension(c.backupExtension);
        data.SetOverrideName(name.c_str());
        std::unique_ptr<DataFile> file =
            data.CreateDataFile(kSaveModeOverwrite | kSelectOpenNow, "Speichern", nullptr);
        ASSERT_NE(file, nullptr);
        // Until the new file is complete the old one keeps its name and contents.
        EXPECT_EQ(Text(name), "alte Daten");
        EXPECT_EQ(WriteTooMuch(*file, c.type), "-|-");
        EXPECT_GT(ReadWholeFile(name).size(), 200000u);
        if (*c.backupExtension) {
            EXPECT_EQ(Text(temp.File("alt.bak")), "alte Daten");
        }
        std::vector<std::string> names = temp.Names();
        std::sort(names.begin(), names.end());
        std::string listed;
        for (const std::string& n : names)
            listed += n + " ";
        EXPECT_EQ(listed, c.names);
        std::filesystem::remove(temp.File("alt.bak"));
    }
    SetCompressionLevel(kDefaultCompressionLevel);
}

TEST_F(FileDialogDataTest, AppendToMissingFileFails) {
    FileDialogData data;
    EXPECT_FALSE(SaveRaw(data, temp.File("fehlt.dat"), kSaveModeAppend, "x"));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler beim Öffnen der Datei!");
    EXPECT_EQ(data.GetOverrideName(), nullptr);
}

TEST_F(FileDialogDataTest, ExistingFileAsksAppendOrOverwrite) {
    const std::string name = temp.File("q.dat");
    WriteWholeFile(name, Bytes("alt"));
    FileDialogData data;
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, IDC_SAVE_FIRST); });
    ASSERT_TRUE(SaveRaw(data, name, 3, "+an"));
    EXPECT_EQ(Text(name), "alt+an");
    EXPECT_EQ(data.SelectFlags() & kSelectModeMask, static_cast<uint32_t>(kSaveModeAppend));

    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, IDC_SAVE_OVERWRITE); });
    ASSERT_TRUE(SaveRaw(data, name, 3, "neu"));
    EXPECT_EQ(Text(name), "neu");

    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDCANCEL); });
    EXPECT_FALSE(SaveRaw(data, name, 3, "nie"));
    EXPECT_EQ(Text(name), "neu");
    EXPECT_EQ(data.SelectFlags(), 0u);
    EXPECT_EQ(data.GetOverrideName(), nullptr);

    // A new file is created without a question.
    ASSERT_TRUE(SaveRaw(data, temp.File("neu.dat"), 3, "n"));
    EXPECT_EQ(driver.ModalRuns(), 3);
}

// ---------------------------------------------------------------------------
// Numbered names.

TEST_F(FileDialogDataTest, NumberedSaveTakesTheFirstFreeName) {
    WriteWholeFile(temp.File("serie001.xdf"), Bytes("1"));
    WriteWholeFile(temp.File("serie002.xdf"), Bytes("2"));
    FileDialogData data;
    ASSERT_TRUE(SaveRaw(data, temp.File("serie.xdf"), kSaveModeNumbered, "3"));
    EXPECT_EQ(Text(temp.File("serie003.xdf")), "3");
    EXPECT_EQ(data.NameBuffer(), temp.File("serie003.xdf"));
    EXPECT_FALSE(Exists(temp.File("serie.xdf")));

    // A name with a counter keeps it and is used when it is free.
    ASSERT_TRUE(SaveRaw(data, temp.File("lauf007.xdf"), kSaveModeNumbered, "7"));
    EXPECT_EQ(Text(temp.File("lauf007.xdf")), "7");
    ASSERT_TRUE(SaveRaw(data, temp.File("lauf007.xdf"), kSaveModeNumbered, "8"));
    EXPECT_EQ(Text(temp.File("lauf008.xdf")), "8");
    EXPECT_EQ(Text(temp.File("lauf007.xdf")), "7");
}

TEST_F(FileDialogDataTest, NumberingOverflowFails) {
    WriteWholeFile(temp.File("serie998.xdf"), Bytes("a"));
    WriteWholeFile(temp.File("serie999.xdf"), Bytes("b"));
    FileDialogData data;
    EXPECT_FALSE(SaveRaw(data, temp.File("serie998.xdf"), kSaveModeNumbered, "c"));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler!");
    EXPECT_NE(driver.Boxes()[0].text.find(kNumberingOverflow), std::string::npos);
    EXPECT_EQ(Text(temp.File("serie998.xdf")), "a");
    EXPECT_EQ(Text(temp.File("serie999.xdf")), "b");
}

TEST_F(FileDialogDataTest, SeriesNumbersFromTheSecondFile) {
    const std::string name = temp.File("bild.bmp");
    FileDialogData data;
    data.SetName(name.c_str(), kSetNameEmptyToo);
    data.SetSelectFlags(7);
    FileNumbering numbering(data, 3);
    EXPECT_EQ(numbering.Next(), nullptr);
    EXPECT_EQ(data.NameBuffer(), name);
    WriteWholeFile(name, Bytes("0"));
    EXPECT_EQ(numbering.Next(), nullptr);
    EXPECT_EQ(data.NameBuffer(), temp.File("bild001.bmp"));
    WriteWholeFile(temp.File("bild001.bmp"), Bytes("1"));
    WriteWholeFile(temp.File("bild002.bmp"), Bytes("x")); // someone else's file
    EXPECT_EQ(numbering.Next(), nullptr);
    EXPECT_EQ(data.NameBuffer(), temp.File("bild003.bmp"));

    // Overwriting series count on without looking.
    FileDialogData over;
    over.SetName(name.c_str(), kSetNameEmptyToo);
    over.SetSelectFlags(kSaveModeOverwrite);
    FileNumbering overNumbering(over, 3);
    EXPECT_EQ(overNumbering.Next(), nullptr);
    EXPECT_EQ(overNumbering.Next(), nullptr);
    EXPECT_EQ(over.NameBuffer(), temp.File("bild001.bmp"));
    EXPECT_EQ(overNumbering.Next(), nullptr);
    EXPECT_EQ(over.NameBuffer(), temp.File("bild002.bmp"));
}

TEST_F(FileDialogDataTest, SeriesAsksOnceAndRemembersTheAnswer) {
    const std::string name = temp.File("s.bmp");
    WriteWholeFile(temp.File("s001.bmp"), Bytes("1"));
    FileDialogData data;
    data.SetName(name.c_str(), kSetNameEmptyToo);
    data.SetSelectFlags(kSaveModeAskNumbered);
    FileNumbering numbering(data, 3);
    EXPECT_EQ(numbering.Next(), nullptr);
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, IDC_SAVE_FIRST); });
    EXPECT_EQ(numbering.Next(), nullptr);
    EXPECT_EQ(data.NameBuffer(), temp.File("s002.bmp"));
    EXPECT_EQ(data.SelectFlags() & kSelectModeMask, static_cast<uint32_t>(kSaveModeNumbered));

    FileDialogData cancel;
    cancel.SetName(name.c_str(), kSetNameEmptyToo);
    cancel.SetSelectFlags(kSaveModeAskNumbered);
    FileNumbering cancelled(cancel, 3);
    EXPECT_EQ(cancelled.Next(), nullptr);
    driver.OnNextModal([](win::Window& d) { win::TestDriver::Click(d, win::IDCANCEL); });
    const char* result = cancelled.Next();
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, "");
}

// ---------------------------------------------------------------------------
// Dialogs.

// The real file dialog: a name typed by hand that does not exist gets the
// program's own message (not one of Qt's), and the dialog comes back.
TEST_F(FileDialogDataTest, TypedNameThatDoesNotExistGetsTheProgramsMessage) {
    const std::string there = temp.File("da.xdf");
    WriteWholeFile(there, Bytes("x"));
    FileDialogData data;
    data.SetFilter("Daten-Files (*.xdf)|*.xdf|");
    data.SetName(there.c_str(), kSetNameEmptyToo);
    const auto typeAndEnter = [](const QString& text, std::function<void()> then = {}) {
        return [text, then](QWidget& w) {
            auto* name = w.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name) << w.metaObject()->className();
            QApplication::processEvents(); // the window system's answers to the show
            name->setFocus();
            EXPECT_TRUE(name->hasFocus()) << "the shown dialog is active";
            QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
            QApplication::sendEvent(name, &all);
            for (QChar ch : text) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(name, &press);
            }
            // Qt's own "not found" box would run its loop inside the key press.
            QTimer::singleShot(300, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    ADD_FAILURE() << "Qt asked: " << box->text().toStdString();
                    box->reject();
                }
            });
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(name, &enter);
            EXPECT_FALSE(w.isVisible()) << "the dialog took " << name->text().toStdString();
            if (then) then();
        };
    };
    // The program's box is answered; then the dialog is there again.
    driver.AnswerNextBox(win::IDOK);
    win::TestDriver::OnQtModal(typeAndEnter(QStringLiteral("fehlt.xdf"), [&] {
        win::TestDriver::OnQtModal(typeAndEnter(QStringLiteral("da.xdf")));
    }));
    ASSERT_TRUE(data.Select(kSelectOpenDialog, "Laden"));
    EXPECT_EQ(data.NameBuffer(), there);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              temp.File("fehlt.xdf") +
                  " :\n\nDie Datei wurde nicht gefunden!\nÜberprüfen Sie, ob der "
                  "Dateiname richtig ist.");
}

TEST_F(FileDialogDataTest, OpenDialogRepeatsUntilAnExistingFileIsChosen) {
    const std::string there = temp.File("da.xdf");
    WriteWholeFile(there, Bytes("x"));
    ScriptedFileDialogs dialogs;
    dialogs.Choose({temp.File("weg.xdf")});
    dialogs.Choose({there}, 2);
    FileDialogData data;
    data.SetFilter("Daten (*.xdf)|*.xdf|Alle Dateien  (*.*)|*.*|");
    data.SetName(temp.File("vorher.xdf").c_str(), kSetNameEmptyToo);
    ASSERT_TRUE(data.Select(kSelectOpenDialog, "Laden"));
    EXPECT_EQ(data.NameBuffer(), there);
    EXPECT_EQ(data.FilterIndex(), 2);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_FALSE(dialogs.requests[0].save);
    // The program checks a single name itself; the dialog lets any name through.
    EXPECT_FALSE(dialogs.requests[0].mustExist);
    EXPECT_EQ(dialogs.requests[0].title, "Laden");
    EXPECT_EQ(dialogs.requests[0].initialName, temp.File("vorher.xdf"));
    EXPECT_EQ(data.DialogFlags(), 0x28100Cu);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(
        driver.Boxes()[0].text.find(temp.File("weg.xdf") + " :\n\nDie Datei wurde nicht gefunden!"),
        0u);

    // Cancelling keeps the last name.
    dialogs.Cancel();
    EXPECT_FALSE(data.Select(kSelectOpenDialog, "Laden"));
    EXPECT_EQ(data.NameBuffer(), there);
}

TEST_F(FileDialogDataTest, MultipleSelectionAndSaveDialogFlags) {
    ScriptedFileDialogs dialogs;
    dialogs.Choose({temp.File("a.txt"), temp.File("b.txt")});
    FileDialogData data;
    ASSERT_TRUE(data.Select(kSelectOpenDialog | kSelectMulti, "Laden"));
    EXPECT_EQ(data.DialogFlags(), 0x28120Cu);
    EXPECT_TRUE(dialogs.requests[0].multiSelect);
    EXPECT_EQ(data.NameBuffer(), temp.File("a.txt"));
    EXPECT_EQ(data.FurtherNames(), std::vector<std::string>{temp.File("b.txt")});

    dialogs.Choose({temp.File("neu.xdf")});
    data.SetFileType(kFileTypeXdf);
    std::unique_ptr<DataFile> file =
        data.CreateDataFile(kSaveModeOverwrite | kSelectOpenNow, "Speichern", nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(dynamic_cast<XtdDataFile*>(file.get()), nullptr);
    EXPECT_TRUE(file->IsOpen());
    EXPECT_TRUE(dialogs.requests[1].save);
    EXPECT_TRUE(dialogs.requests[1].overwritePrompt);
    EXPECT_EQ(data.DialogFlags(), 0x28000Eu);
    file.reset();
    EXPECT_TRUE(Exists(temp.File("neu.xdf")));

    // Without 0x40 the object is made but not opened; an unknown type makes none.
    dialogs.Choose({temp.File("spaeter.dat")});
    data.SetFileType(kFileTypeRaw);
    file = data.CreateDataFile(kSaveModeOverwrite, "Speichern", nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsOpen());
    EXPECT_NE(dynamic_cast<RandomFile*>(file.get()), nullptr);
    dialogs.Choose({temp.File("x.dat")});
    data.SetFileType(9);
    EXPECT_EQ(data.CreateDataFile(kSaveModeOverwrite, "Speichern", nullptr), nullptr);
}

// The comment dialog runs after the name was chosen, with the file name as its
// caption; confirmed, it stores the comment and the data file is made and opened.
TEST_F(FileDialogDataTest, TheCommentDialogRunsBetweenNameAndFile) {
    ScriptedFileDialogs dialogs;
    const std::string name = temp.File("messung.xdf");
    dialogs.Choose({name});
    FileDialogData data;
    data.SetFileType(kFileTypeXdf);
    char line[kCommentLineWidth] = "alter Kommentar";
    CmntCheck check{0, "&Nur den Ausschnitt"};
    CmntDialog comment(nullptr, line, &check, nullptr);
    driver.OnNextModal([&](win::Window& w) {
        auto& d = dynamic_cast<win::Dialog&>(w);
        // The name is chosen, the file not yet made.
        EXPECT_EQ(dialogs.requests.size(), 1u);
        EXPECT_FALSE(Exists(name));
        EXPECT_EQ(d.GetWindowText(), name);
        EXPECT_EQ(d.GetDlgItemText(IDC_COMMENT_LINE1), "alter Kommentar");
        win::TestDriver::TypeText(w, IDC_COMMENT_LINE1, "bei 20 °C");
        win::TestDriver::Click(w, IDC_COMMENT_CHECK);
        win::TestDriver::Click(w, win::IDOK);
    });
    std::unique_ptr<DataFile> file =
        data.CreateDataFile(kSaveModeOverwrite | kSelectOpenNow, "Speichern", &comment);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsOpen());
    EXPECT_STREQ(line, "bei 20 °C");
    EXPECT_EQ(check.state, 1);
    EXPECT_EQ(driver.ModalRuns(), 1);
    file.reset();
    EXPECT_TRUE(Exists(name));
}

// Cancelling the comment dialog (Escape, the Cancel button) or passing over it
// makes no data file, and an existing file of the name is left as it was.
TEST_F(FileDialogDataTest, ACommentDialogNotConfirmedMakesNoFile) {
    ScriptedFileDialogs dialogs;
    const std::string name = temp.File("alt.dat");
    WriteWholeFile(name, Bytes("alte Daten"));
    const std::function<void(win::Window&)> answers[] = {
        [](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); },
        [](win::Window& w) { win::TestDriver::Click(w, win::IDCANCEL); },
        [](win::Window& w) { win::TestDriver::Click(w, IDC_COMMENT_SKIP); },
    };
    for (const auto& answer : answers) {
        dialogs.Choose({name});
        FileDialogData data;
        data.SetFileType(kFileTypeRaw);
        NewStr text;
        text.Assign("Kommentar");
        CmntDialog comment(nullptr, &text, nullptr, "Kommentar zur Datei");
        comment.SetSkipButton(true, nullptr);
        driver.OnNextModal([&](win::Window& w) {
            EXPECT_EQ(w.GetWindowText(), "Kommentar zur Datei"); // a caption given stays
            win::TestDriver::TypeText(w, IDC_COMMENT_LINE1, "verworfen");
            answer(w);
        });
        std::unique_ptr<DataFile> file = std::make_unique<RandomFile>();
        EXPECT_FALSE(
            data.ReplaceDataFile(file, kSaveModeOverwrite | kSelectOpenNow, "Speichern", &comment));
        EXPECT_EQ(file, nullptr);
        EXPECT_STREQ(text.Text(), "Kommentar");
        EXPECT_EQ(Text(name), "alte Daten");
        EXPECT_EQ(data.GetOverrideName(), nullptr);
        EXPECT_EQ(data.NameBuffer(), name);
    }
    EXPECT_EQ(driver.ModalRuns(), 3);
    EXPECT_EQ(temp.Names().size(), 1u);
}

// A file dialog that a test does not answer fails the test at once instead of
// waiting for a user for ever; the comment dialog behind it never runs.
TEST_F(FileDialogDataTest, AnUnansweredFileDialogFailsInsteadOfHanging) {
    FileDialogData data;
    data.SetFileType(kFileTypeXdf);
    NewStr text;
    CmntDialog comment(nullptr, &text, nullptr, nullptr);
    std::unique_ptr<DataFile> file;
    EXPECT_NONFATAL_FAILURE(
        file = data.CreateDataFile(kSaveModeOverwrite | kSelectOpenNow, "Speichern", &comment),
        "a file dialog (\"Speichern\") was shown without a scripted answer");
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(driver.ModalRuns(), 0);
}

TEST_F(FileDialogDataTest, ReplaceTheDataFile) {
    ScriptedFileDialogs dialogs;
    FileDialogData data;
    data.SetFileType(kFileTypeText);
    const std::string name = temp.File("text.txt");
    std::unique_ptr<DataFile> file = std::make_unique<RandomFile>();
    data.SetOverrideName(name.c_str());
    ASSERT_TRUE(
        data.ReplaceDataFile(file, kSaveModeOverwrite | kSelectOpenNow, "Speichern", nullptr));
    EXPECT_TRUE(file->IsOpen());
    EXPECT_EQ(data.GetOverrideName(), nullptr);
    file.reset();
    EXPECT_TRUE(Exists(name));
    EXPECT_TRUE(dialogs.requests.empty());
    // A cancelled dialog leaves the pointer empty.
    dialogs.Cancel();
    EXPECT_FALSE(
        data.ReplaceDataFile(file, kSaveModeOverwrite | kSelectOpenNow, "Speichern", nullptr));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(data.NameBuffer(), name);
}

TEST_F(FileDialogDataTest, FiltersBecomeDialogNameFilters) {
    EXPECT_EQ(win::SplitFileFilter(
                  "Velquo Daten (*.xdf)|*.xdf|Textformate|*.txt;*.asc|Alle Dateien  (*.*)|*.*|"),
              (std::vector<std::string>{"Velquo Daten (*.xdf) (*.xdf)", "Textformate (*.txt *.asc)",
                                        "Alle Dateien  (*.*) (*.*)"}));
    EXPECT_TRUE(win::SplitFileFilter("").empty());
}

// ---------------------------------------------------------------------------
// Change check and file times.

TEST_F(FileDialogDataTest, ChangedProjectFileAsksBeforeOverwriting) {
    const std::string name = temp.File("projekt.dpr");
    {
        XtdDataFile make;
        ASSERT_EQ(make.CreateFile(name.c_str(), 0, ""), nullptr);
    }
    TimedFileData project;
    std::unique_ptr<DataFile> file;
    // An empty container is opened as an empty project.
    ASSERT_TRUE(project.OpenForRead(file, name.c_str(), true, "Laden"));
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
    ASSERT_TRUE(project.KnownFile().exists);
    project.SetBound(true);

    // Someone else writes the file.
    struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, win::PathToNative(name).c_str(), times, 0), 0);
    driver.AnswerNextBox(win::IDNO);
    EXPECT_FALSE(project.OpenForWrite(file, nullptr, "Projekt speichern", nullptr));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Projekt speichern");
    EXPECT_NE(driver.Boxes()[0].text.find("Die Datei wurde seit dem letzten Zugriff geändert!"),
              std::string::npos);

    // An empty name asks for the name and never about the bound file.
    {
        ScriptedFileDialogs dialogs;
        const std::string other = temp.File("anderes.dpr");
        dialogs.Choose({other});
        ASSERT_TRUE(project.OpenForWrite(file, "", "Projekt speichern", nullptr));
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(driver.Boxes().size(), 1u);
        ASSERT_NE(file, nullptr);
        file.reset();
        EXPECT_TRUE(Exists(other));
        EXPECT_EQ(project.NameBuffer(), other);
        project.SetName(name.c_str(), kSetNameEmptyToo);
    }

    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(project.OpenForWrite(file, nullptr, "Projekt speichern", nullptr));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsOpen());
    file.reset();
    project.RememberFile();

    // A file gone since never asks.
    driver.ClearBoxes();
    ASSERT_EQ(::utimensat(AT_FDCWD, win::PathToNative(name).c_str(), times, 0), 0);
    project.RememberFile();
    std::filesystem::remove(win::PathToNative(name));
    project.RememberFile();
    EXPECT_FALSE(project.KnownFile().exists);
    ASSERT_TRUE(project.OpenForWrite(file, nullptr, "Projekt speichern", nullptr));
    EXPECT_TRUE(driver.Boxes().empty());
}

// A document's save into its own file asks when another program wrote the
// file since the document read or wrote it: "Nein" keeps that file, "Ja"
// writes. A file of another name, an unchanged file and a file gone since are
// written without a question.
TEST_F(FileDialogDataTest, ADocumentsSaveAsksWhenAnotherProgramWroteItsFile) {
    const std::string name = temp.File("bild.dim"), other = temp.File("anderes.dim");
    // A save as a document does it: the old file is replaced once the new one
    // (a container without records) is complete.
    const auto save = [&](DocumentFileGuard& guard, const std::string& target, bool* asked) {
        const size_t before = driver.Boxes().size();
        XtdDataFile file;
        EXPECT_EQ(file.CreateFile(target.c_str(), 0, "", 1), nullptr);
        const bool go = guard.ConfirmSave(file, target.c_str(), nullptr, "Speichern");
        const char* error = file.Close(true);
        *asked = driver.Boxes().size() > before;
        return go && error == nullptr;
    };
    const std::vector<char> old{'a', 'l', 't'}, theirs{'f', 'r', 'e', 'm', 'd'};
    WriteWholeFile(name, old);
    DocumentFileGuard guard;
    guard.Remember(name.c_str());
    bool asked = false;
    EXPECT_TRUE(save(guard, name, &asked));
    EXPECT_FALSE(asked);
    EXPECT_NE(ReadWholeFile<std::vector<char>>(name), old);
    guard.Remember(name.c_str());

    // Another program renames its file over the name.
    WriteWholeFile(other, theirs);
    ASSERT_EQ(std::rename(win::PathToNative(other).c_str(), win::PathToNative(name).c_str()), 0);
    driver.AnswerNextBox(win::IDNO);
    EXPECT_FALSE(save(guard, name, &asked));
    ASSERT_TRUE(asked);
    EXPECT_EQ(driver.Boxes().back().caption, "Speichern");
    EXPECT_NE(driver.Boxes().back().text.find("seit dem letzten Zugriff ge"), std::string::npos);
    EXPECT_EQ(ReadWholeFile<std::vector<char>>(name), theirs);
    driver.AnswerNextBox(win::IDYES);
    EXPECT_TRUE(save(guard, name, &asked));
    EXPECT_TRUE(asked);
    EXPECT_NE(ReadWholeFile<std::vector<char>>(name), theirs);

    // Another name, or the remembered file gone: no question.
    EXPECT_TRUE(save(guard, other, &asked));
    EXPECT_FALSE(asked);
    std::filesystem::remove(win::PathToNative(name));
    EXPECT_TRUE(save(guard, name, &asked));
    EXPECT_FALSE(asked);
}

} // namespace
