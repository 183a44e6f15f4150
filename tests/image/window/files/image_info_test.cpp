// The image window's information commands as a person uses them: key I shows
// "Bild-Info" in a box, "Bild-Info kopieren" puts the whole text on the
// clipboard, "Datei-Info" opens the file-information dialog whose load button
// brings an image file or an array of a container into the window; and the
// processing text that cropping to the section leaves as the description.
#include "image_window_fixture.h"
#include "support/shell/shell_fixture.h"
#include "support/shell/window_menus_check.h"
#include "core/arrays/arry.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/section_operations.h"
#include "image/window/view/image_commands.h"
#include "image/window/files/image_texts.h"
#include "image/window/masters/master_commands.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/process/processing_commands.h"
#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/controls.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "shell/client/dset_files.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/file_operations.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include <utime.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using win::TestDriver;

Arry Grey(int32_t w, int32_t h, uint16_t v) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
    return a;
}

class ImageInfoTest : public ImageWindowTest {
protected:
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        SetImageFileDescriber(nullptr);
        ImageWindowTest::TearDown();
    }
    void Local(int32_t w, int32_t h) {
        view->SetLocalImage(Grey(w, h, 1000));
        view->Send(win::WM_COMMAND, CM_BV_FORMAT_RGB16, 0);
        Settle();
    }
    void SetSection(int i, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        ImageRect* s = view->SectionOps().GetSection(i);
        s->x = AxisRange{x, w, 1};
        s->y = AxisRange{y, h, 1};
        view->SectionOps().SetActive(s);
    }
    // Key I on the image, as typed; the text of the box it shows.
    std::string PressI() {
        driver.ClearBoxes();
        view->AsWindow().Widget()->setFocus();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key_I);
        Settle();
        EXPECT_EQ(driver.Boxes().size(), 1u);
        return driver.Boxes().empty() ? std::string() : driver.Boxes().back().text;
    }

    // "Datei-Info" on the file (its dialog answered with the name): the row's
    // object loaded with the dialog's load button.
    void LoadFromFileInfo(const std::string& path, int row) {
        win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path};
            return result;
        });
        driver.OnNextModal([&, row](win::Window& w) {
            auto& d = dynamic_cast<FileInfoDialog&>(w);
            win::App::Instance().PumpWaitingMessages();
            d.Choose(path);
            auto* list = d.DlgItem<win::ListBox>(IDC_INFO_LIST);
            ASSERT_NE(list, nullptr);
            QListWidget* l = list->List();
            ASSERT_GT(l->count(), row);
            QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier,
                              l->visualItemRect(l->item(row)).center());
            TestDriver::Click(d, IDC_INFO_LOAD);
            TestDriver::Click(d, win::IDCANCEL);
        });
        ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_FILEINFO));
        Settle();
    }

    TestDriver driver;
};

// Key I: the source, the empty list, no masters, the size and depth, every
// section with the active one marked (y counted from the top), the zoom and the
// description.
TEST_F(ImageInfoTest, KeyIShowsTheImageInformation) {
    Local(40, 31);
    SetSection(1, 20, 0, 30, 10); // reaches beyond the right edge
    SetSection(0, 2, 3, 10, 5);
    view->Description().Assign("Bild\r\nzweite Zeile");
    const std::string text = PressI();
    EXPECT_EQ(driver.Boxes()[0].caption.rfind("Info: Bild ", 0), 0u) << driver.Boxes()[0].caption;
    EXPECT_EQ(text.rfind("Master-Frame:\tLokales Bild\r\nDatei-Pfad:\t(Keine Datei)"
                         "\r\nDatei-Liste:\t(leer)"
                         "\r\nMaster-Dark:     \t-\r\nMaster-Flat:     \t-"
                         "\r\nMaster-Bias:     \t-\r\n~~~~",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\r\nGröße:\t\t40 x 31 Pixel\r\nFarbtiefe:   \t16 Bit RGB"
                        "\r\nAusschnitt 1: [*]\tx = 2, y = 23, Größe = 10 x 5 Pixel"
                        "\r\nAusschnitt 2:\tx = 20, y = 21, Größe = 20 x 10 Pixel"
                        " : teilweise außerhalb\r\nSkalierung:\t100%"),
              std::string::npos)
        << text;
    const std::string tail = "\r\n---------- Beschreibung: ---------\r\nBild\r\nzweite Zeile";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

// An empty window says so; the box shows 15 lines of a long description while
// "Bild-Info kopieren" from the menu copies all of it.
TEST_F(ImageInfoTest, EmptyWindowAndTheCopiedFullDescription) {
    std::string text = PressI();
    EXPECT_EQ(text.rfind("Master-Frame:\t(Kein Bild vorhanden)\r\nDatei-Pfad:\t(Keine Datei)", 0),
              0u)
        << text;
    EXPECT_NE(text.find("\r\n\r\nKeine Bilddaten vorhanden!"), std::string::npos) << text;

    Local(8, 6);
    std::string lines;
    for (int i = 1; i <= 20; ++i)
        lines += (i > 1 ? "\r\nZeile " : "Zeile ") + std::to_string(i);
    view->Description().Assign(lines.c_str());
    text = PressI();
    EXPECT_NE(text.find("Zeile 15\r\n..."), std::string::npos) << text;
    EXPECT_EQ(text.find("Zeile 16"), std::string::npos) << text;

    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_COPYIMAGEINFO));
    Settle();
    NewStr copied;
    ASSERT_EQ(GetClipboardText(view->GetHandle(), copied), nullptr);
    const std::string full = copied.Text();
    EXPECT_EQ(full.rfind("Master-Frame:\tLokales Bild", 0), 0u) << full;
    EXPECT_NE(full.find("Zeile 16\r\nZeile 17"), std::string::npos) << full;
    EXPECT_EQ(full.substr(full.size() - 8), "Zeile 20");
}

// "Datei-Info" from the menu: the dialog's "Datei laden" opens the chosen image
// file in the window; the information then names the file, its date and folder.
TEST_F(ImageInfoTest, FileInfoLoadsAnImageFileThatInfoThenNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string path = folder + "/probe.png";
    QImage picture(5, 4, QImage::Format_RGB888);
    picture.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {path};
        return result;
    });
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        auto& d = dynamic_cast<FileInfoDialog&>(w);
        win::App::Instance().PumpWaitingMessages();
        d.Choose(path);
        caption = d.GetWindowText();
        TestDriver::Click(d, IDC_INFO_LOAD);
        TestDriver::Click(d, win::IDCANCEL);
    });
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_FILEINFO));
    Settle();
    EXPECT_EQ(caption.rfind("Datei-Info", 0), 0u) << caption;
    const Arry* shown = view->GetSourceArray();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->DimSize(0), 5);
    EXPECT_EQ(shown->DimSize(1), 4);
    const std::string text = PressI();
    EXPECT_TRUE(std::regex_search(
        text, std::regex("^Master-Frame:\tprobe\\.png  \\(\\d\\d\\.\\d\\d\\.\\d{4} "
                         "\\d\\d:\\d\\d:\\d\\d\\)\r\nDatei-Pfad:\t")))
        << text;
    EXPECT_NE(text.find("Datei-Pfad:\t" + folder + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nGröße:\t\t5 x 4 Pixel"), std::string::npos) << text;
    // The date is the file's own, in local time.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 13;
    local.tm_hour = 22;
    local.tm_min = 15;
    local.tm_sec = 42;
    local.tm_isdst = -1;
    const struct utimbuf times { std::mktime(&local), std::mktime(&local) };
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
    const std::string dated = PressI();
    EXPECT_NE(dated.find("probe.png  (13.12.2026 22:15:42)"), std::string::npos) << dated;
}

// "Datei-Info" of the image window in a program whose main window's "Datei-Info"
// never ran: a FITS frame chosen in it is described by the image reader (its
// size and header), as the program's start made every such dialog do.
TEST_F(ImageInfoTest, FileInfoDescribesAnImageFileFromTheStart) {
    SetImageFileDescriber(nullptr);
    InstallImageFileDescriber();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/stern.fits";
    ASSERT_EQ(WriteFitsImage(path, Grey(7, 5, 900), false, 1, nullptr, FitsWriteOptions{}),
              nullptr);
    win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {path};
        return result;
    });
    std::vector<std::string> lines;
    driver.OnNextModal([&](win::Window& w) {
        auto& d = dynamic_cast<FileInfoDialog&>(w);
        win::App::Instance().PumpWaitingMessages();
        d.Choose(path);
        win::App::Instance().PumpWaitingMessages();
        auto* list = d.DlgItem<win::ListBox>(IDC_INFO_LIST);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->GetCount(); ++i)
            lines.push_back(list->GetString(i));
        TestDriver::Click(d, win::IDCANCEL);
    });
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_FILEINFO));
    Settle();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Image size:  7 x 5"), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("NAXIS1", 0) == 0; }),
              lines.end())
        << ::testing::PrintToString(lines);
}

// An object of a container chosen in the dialog: a one-dimensional array is
// refused with its message, a two-dimensional one becomes the window's image.
TEST_F(ImageInfoTest, FileInfoTakesATwoDimensionalArrayOfAContainer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/felder.xdf";
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(path.c_str(), 7, ""), nullptr);
        Arry line;
        line.Construct1D(kArryDouble, 4);
        ASSERT_EQ(xdf.WriteArray(line, 0, 0), nullptr);
        ASSERT_EQ(xdf.WriteArray(Grey(7, 3, 500), 0, 0), nullptr);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
    const auto load = [&](int row) { LoadFromFileInfo(path, row); };
    load(0);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes().back().text.find("Nur 2D-Felder können als Bild verwendet werden!"),
              std::string::npos)
        << driver.Boxes().back().text;
    EXPECT_EQ(view->GetSourceArray(), nullptr);
    load(1);
    const Arry* shown = view->GetSourceArray();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->DimSize(0), 7);
    EXPECT_EQ(shown->DimSize(1), 3);
    EXPECT_EQ(PixelAt(*shown, 6, 2)->g, 500);
    EXPECT_EQ(std::string(view->Description().Text()), path);
}

// An image list of a container loaded through "Datei-Info" keeps the window's
// entries when the person says so (its entries then follow the old ones),
// replaces them on No and shows the new master, and changes nothing on Cancel.
TEST_F(ImageInfoTest, FileInfoReadsAnImageListKeepingTheEntriesWhenAsked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string first = dir.path().toStdString() + "/neu1.png";
    const std::string second = dir.path().toStdString() + "/neu2.png";
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(90, 90, 90));
    ASSERT_TRUE(picture.save(QString::fromStdString(first)));
    ASSERT_TRUE(picture.save(QString::fromStdString(second)));
    const std::string path = dir.path().toStdString() + "/liste.xdf";
    {
        ImageList stored;
        stored.AddFromBuffer(first.c_str(), 1);
        stored.AddFromBuffer(second.c_str(), 1);
        stored.master = 1;
        stored.active = true;
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(path.c_str(), 7, ""), nullptr);
        ASSERT_EQ(stored.Write(xdf), nullptr);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
    struct Case {
        int answer;
        std::vector<std::string> names; // the list's files afterwards
        std::vector<int32_t> positions;
        bool masterShown;
    };
    const std::string old = dir.path().toStdString() + "/alt.png";
    const Case cases[] = {
        {win::IDYES, {old, first, second}, {0, 1, 2}, false},
        {win::IDCANCEL, {old}, {0}, false},
        {win::IDNO, {first, second}, {0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ImageList& list = view->List();
        list.Clear();
        list.AddFromBuffer(old.c_str(), 1);
        list.active = false;
        image->ModifiedState(0);
        driver.ClearBoxes();
        driver.AnswerNextBox(c.answer);
        LoadFromFileInfo(path, 0);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text,
                  "Sollen die bisher ausgewählten Bilder erhalten bleiben?");
        EXPECT_EQ(driver.Boxes()[0].caption, "Bilder-Liste laden oder einfügen");
        std::vector<std::string> names;
        std::vector<int32_t> positions;
        for (uint32_t s = 0; s < list.Count(); ++s) {
            names.push_back(list.Name(s));
            positions.push_back(list.Entry(s)->position);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(positions, c.positions);
        const bool cancelled = c.answer == win::IDCANCEL;
        EXPECT_EQ(list.active, !cancelled);
        EXPECT_EQ(view->IsModified(), !cancelled);
        const Arry* shown = view->GetSourceArray();
        EXPECT_EQ(shown != nullptr, c.masterShown);
        if (c.masterShown) {
            EXPECT_EQ(list.master, 1);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->DimSize(0), 6);
        }
    }
}

// An image-processing record of a *.dim copied in the dialog ("Kopieren") is
// pasted into the window with "Alles einfügen".
TEST_F(ImageInfoTest, FileInfoCopiesAnImageProcessingRecord) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/probe.dim";
    {
        BitmapView record(nullptr, nullptr, -1, nullptr);
        record.SetLocalImage(Grey(6, 5, 700));
        record.Description().Assign("Gespeichert");
        xdfile file;
        ASSERT_EQ(file.CreateFile(path.c_str(), 0, "Bildbearbeitung", true), nullptr);
        ASSERT_EQ(record.FileOps().WriteDim(file, false), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {path};
        return result;
    });
    driver.OnNextModal([&](win::Window& w) {
        auto& d = dynamic_cast<FileInfoDialog&>(w);
        win::App::Instance().PumpWaitingMessages();
        d.Choose(path);
        auto* list = d.DlgItem<win::ListBox>(IDC_INFO_LIST);
        ASSERT_NE(list, nullptr);
        int row = -1;
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetString(i).find("(ID = 40)") != std::string::npos) row = i;
        ASSERT_GE(row, 0);
        QListWidget* l = list->List();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier,
                          l->visualItemRect(l->item(row)).center());
        TestDriver::Click(d, IDC_INFO_COPY);
        TestDriver::Click(d, win::IDCANCEL);
    });
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_FILEINFO));
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    EXPECT_EQ(view->GetSourceArray(), nullptr);
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_PASTEALL));
    Settle();
    const Arry* shown = view->GetSourceArray();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->DimSize(0), 6);
    EXPECT_EQ(PixelAt(*shown, 2, 2)->r, 700);
}

// Cropping to the section: the description, then the section part of the
// processing text; an empty description is replaced by the default one.
TEST_F(ImageInfoTest, CropLeavesTheProcessingText) {
    Local(30, 20);
    SetSection(0, 4, 5, 10, 6);
    view->Description().Assign("Mond");
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_CROPTOSECTION));
    Settle();
    EXPECT_EQ(std::string(view->Description().Text()), "Mond\r\nAusschnitt: (4, 9), 10 x 6 Pixel");
}

// "Ergebnisbild erzeugen" kept in the window: the description names the master
// dark and the display settings that are now part of the pixels; the information
// box lists that dark as in use.
TEST_F(ImageInfoTest, ResultImageNamesTheDarkItSubtracted) {
    Local(12, 10);
    MasterFrame& dark = view->Corrections().dark;
    Arry frameOfDark = Grey(12, 10, 100);
    dark.image.Swap(frameOfDark);
    dark.name.Assign("Dunkel");
    view->EnableMaster(kMasterDark, true);
    Settle();
    std::string text = PressI();
    EXPECT_NE(text.find("\r\nMaster-Dark:     \t\"Dunkel\""), std::string::npos) << text;
    view->Description().Assign("Roh");
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDNO); // the result stays in this window
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_RESULTIMAGE));
    Settle();
    EXPECT_EQ(std::string(view->Description().Text()),
              "Roh\r\nDark: (intern) \"Dunkel\"\r\nR, G, B: Offset = +0, Pegel = 1\r\n");
    EXPECT_EQ(PixelAt(*view->GetSourceArray(), 3, 3)->r, 900);
}

// The display-settings part: one line for equal channels, the gradation, and
// the processing text with a step carries the date and time.
TEST_F(ImageInfoTest, ProcessingTextWithStepAndDisplaySettings) {
    Local(10, 10);
    view->Description().Assign("Bild");
    std::string text;
    view->FileOps().BuildProcessingText(text, "\r\nSchritt", kTextAll);
    EXPECT_TRUE(std::regex_search(
        text, std::regex("^Bild\r\nSchritt \\(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\)\r\n"
                         "R, G, B: Offset = \\+0, Pegel = 1")))
        << text;
    std::string letters;
    EXPECT_FALSE(AppendChannelLetters(letters, 0));
    EXPECT_TRUE(AppendChannelLetters(letters, 5));
    EXPECT_EQ(letters, "R, B: ");
}

} // namespace
