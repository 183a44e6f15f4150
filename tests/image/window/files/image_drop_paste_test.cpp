// Images reaching an image window by a drop of files and through the clipboard:
// one dropped file is shown, several become the image list with the first one
// shown, Ctrl adds to the list; Ctrl+Shift+C in one window and Ctrl+V in another
// carry the whole document, a bitmap on the clipboard becomes the local image;
// a data set dragged from the data-set manager becomes the image on display.
#include "support/shell/window_menus_check.h"
#include "image/calib/settings/image_settings.h"
#include "support/docwin/list_drag.h"
#include "support/shell/shell_fixture.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "core/arrays/arry.h"
#include "cmdlang/cmd_symbols.h"
#include "docwin/cmd_frame.h"
#include "docwin/dset_manager.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/calib/masters/master_frame.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/keys.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ImageDropPasteTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        folder = fs::temp_directory_path() / ("velquo_imgdrop_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        win::SetSimulatedModifiersForTesting(std::nullopt);
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
        fs::remove_all(folder);
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    ImageWindow& NewWindow() {
        CmImageWindow(*client);
        Settle();
        auto* frame = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
        EXPECT_NE(frame, nullptr);
        return *frame->View();
    }
    static void Press(ImageWindow& view, int key, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        view.AsWindow().Widget()->setFocus();
        QTest::keyClick(view.AsWindow().Widget(), Qt::Key(key), keys);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // The files dragged from the desktop and dropped on the image with the keys
    // held; without keys the drop dialog asks and `choice` is clicked (its title
    // into `dialogTitle`).
    void Drop(ImageWindow& view, const std::vector<std::string>& paths,
              Qt::KeyboardModifiers keys = Qt::NoModifier, int choice = 0) {
        if (choice)
            driver.OnNextModal([this, choice](win::Window& dialog) {
                dialogTitle = dialog.GetWindowText();
                win::TestDriver::Click(dialog, choice);
            });
        EXPECT_TRUE(win::TestDriver::DropFiles(view.AsWindow().Widget(), paths, keys));
        Settle();
    }
    std::string WritePicture(const char* name, int32_t w, int32_t h, uint16_t seed) {
        Arry a;
        MakePixelArray(a, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *PixelAt(a, x, y) = MakeRGB16(uint16_t(x * 997 + y * 13 + seed),
                                              uint16_t(y * 1201 + seed), uint16_t(x * y * 37));
        const std::string path = (folder / name).string();
        EXPECT_EQ(WriteFitsImage(path, a, false, 0, nullptr, FitsWriteOptions{}), nullptr);
        return path;
    }
    static QImage Grab(ImageWindow& view) {
        Settle();
        return view.AsWindow().Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The red word of an image pixel on display.
    static uint16_t RedAt(ImageWindow& view, int32_t x, int32_t y) {
        const Arry* a = view.GetSourceArray();
        return a ? PixelAt(*a, x, y)->r : 0;
    }

    fs::path folder;
    win::TestDriver driver;
    std::string dialogTitle;
};

// The choices of the drop dialog.
constexpr int kLightFrames = 19262, kAddLightFrames = 19263, kDarkFrames = 19264;

TEST_F(ImageDropPasteTest, DroppedFilesAreShownOrBecomeTheImageList) {
    const std::string a = WritePicture("a.fits", 40, 30, 0);
    const std::string b = WritePicture("b.fits", 40, 30, 5000);
    const std::string c = WritePicture("c.fits", 40, 30, 9000);
    ImageWindow& view = NewWindow();
    // One file, taken as light frame: its image on display, no list.
    Drop(view, {b}, Qt::NoModifier, kLightFrames);
    EXPECT_EQ(dialogTitle, "Bild laden:");
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_TRUE(view.HasLoadedImage());
    EXPECT_EQ(RedAt(view, 1, 0), uint16_t(997 + 5000));
    EXPECT_EQ(view.List().Count(), 0u);
    EXPECT_EQ(view.DisplayOps().ImagePath(), b);
    // Two files: the list in their order, the first one its master and shown.
    view.Frame()->ModifiedState(0);
    Drop(view, {a, c}, Qt::NoModifier, kLightFrames);
    EXPECT_EQ(dialogTitle, "2 Bilder laden:");
    ASSERT_EQ(view.List().Count(), 2u);
    EXPECT_STREQ(view.List().Name(0), a.c_str());
    EXPECT_STREQ(view.List().Name(1), c.c_str());
    EXPECT_EQ(view.List().master, 0);
    EXPECT_TRUE(view.IsImageListActive());
    EXPECT_EQ(RedAt(view, 1, 0), uint16_t(997));
    EXPECT_EQ(view.DisplayOps().ImagePath(), a);
    // Ctrl adds to the list; the image on display stays.
    Drop(view, {b}, Qt::ControlModifier);
    ASSERT_EQ(view.List().Count(), 3u);
    EXPECT_STREQ(view.List().Name(2), b.c_str());
    EXPECT_EQ(RedAt(view, 1, 0), uint16_t(997));
    EXPECT_TRUE(view.IsModified());
    // The dialog's second choice adds as well.
    Drop(view, {c}, Qt::NoModifier, kAddLightFrames);
    ASSERT_EQ(view.List().Count(), 4u);
    EXPECT_STREQ(view.List().Name(3), c.c_str());
}

// "Weitere Bilder auswählen..." (its dialog lists the image files) after a
// picture was opened on its own: that picture stays, the first entry and master
// of the list the chosen files join; after Strg+O, which made the list that
// picture, they are appended. "Liste verwenden" switches the list off and on.
TEST_F(ImageDropPasteTest, FurtherImagesJoinThePictureShownAndTheListSwitchesOffAndOn) {
    const std::string a = WritePicture("a.fits", 20, 10, 0);
    const std::string b = WritePicture("b.fits", 20, 10, 70);
    const std::string c = WritePicture("c.fits", 20, 10, 90);
    struct Road {
        const char* name;
        bool dropped; // else Strg+O
    };
    for (const Road road : {Road{"gezogen", true}, Road{"Strg+O", false}}) {
        SCOPED_TRACE(road.name);
        ImageWindow& view = NewWindow();
        if (road.dropped) {
            Drop(view, {a}, Qt::NoModifier, kLightFrames);
            ASSERT_EQ(view.List().Count(), 0u);
        } else {
            win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
                win::FileDialogResult result;
                result.accepted = true;
                result.names = {a};
                return std::optional<win::FileDialogResult>(result);
            });
            view.Send(win::WM_COMMAND, 18125, 0);
            ASSERT_EQ(view.List().Count(), 1u);
        }
        ASSERT_EQ(RedAt(view, 1, 0), uint16_t(997));
        std::string title, filter;
        win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
            title = request.title;
            filter = request.filter;
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {b, c};
            return std::optional<win::FileDialogResult>(result);
        });
        view.Send(win::WM_COMMAND, 18127, 0);
        win::SetFileDialogHookForTesting({});
        Settle();
        EXPECT_EQ(title, "Weitere Bilder auswählen");
        EXPECT_EQ(filter.rfind("Bilddateien (*.fit;*.fits;", 0), 0u) << filter;
        ASSERT_EQ(view.List().Count(), 3u);
        EXPECT_STREQ(view.List().Name(0), a.c_str());
        EXPECT_STREQ(view.List().Name(1), b.c_str());
        EXPECT_STREQ(view.List().Name(2), c.c_str());
        EXPECT_EQ(view.List().master, 0);
        EXPECT_EQ(view.List().Entry(0)->width, 20);
        EXPECT_TRUE(view.List().active);
        EXPECT_EQ(RedAt(view, 1, 0), uint16_t(997));
        view.UpdateTitle();
        EXPECT_NE(view.Frame()->GetWindowText().find(" 1/3 ("), std::string::npos)
            << view.Frame()->GetWindowText();
        // "Liste verwenden" switches the list off and on again.
        view.Send(win::WM_COMMAND, 18162, 0);
        EXPECT_FALSE(view.List().active);
        view.Send(win::WM_COMMAND, 18162, 0);
        EXPECT_TRUE(view.List().active);
        view.Frame()->ModifiedState(0);
    }
}

// One command file dropped without keys runs in the command-line window; with
// Ctrl it joins the light frames like any file.
TEST_F(ImageDropPasteTest, ADroppedCommandFileRunsUnlessCtrlIsHeld) {
    RegisterCommandWindow();
    ClearCommandVariables(3);
    CmdFrame* commands = EnsureCommandWindow(client);
    ASSERT_NE(commands, nullptr);
    const std::string script = (folder / "rechnung.DCM").string();
    std::ofstream(script, std::ios::binary) << "VAR zz = 17\r\n?zz*2+1\r\n";
    ImageWindow& view = NewWindow();
    const size_t before = commands->Text().size();
    Drop(view, {script});
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_NE(commands->Text().find("35", before), std::string::npos) << commands->Text();
    EXPECT_EQ(view.List().Count(), 0u);
    // With Ctrl the file is a light frame for the empty list: it does not run,
    // and as the first frame it is read, which the image reader refuses in a
    // box naming it; no entry of it stays in the list.
    const std::string ran = commands->Text();
    Drop(view, {script}, Qt::ControlModifier);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("rechnung.DCM"), std::string::npos)
        << driver.Boxes()[0].text;
    EXPECT_EQ(commands->Text(), ran);
    EXPECT_EQ(view.List().Count(), 0u);
    EXPECT_FALSE(view.List().active);
    ClearCommandVariables(3);
}

// Project files among dropped light frames are asked about: No leaves them
// out, Yes takes them, Cancel takes nothing.
TEST_F(ImageDropPasteTest, ProjectFilesAmongTheLightFramesAreAskedAbout) {
    const std::string picture = WritePicture("licht.fits", 16, 12, 100);
    const std::string project = (folder / "nacht.dpr").string();
    std::ofstream(project) << "x";
    ImageWindow& view = NewWindow();
    driver.AnswerNextBox(win::IDNO);
    Drop(view, {picture, project}, Qt::ControlModifier);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Auch Projekt-Dateien in die Bilderliste aufnehmen?");
    EXPECT_EQ(driver.Boxes()[0].caption, "Bilder-Liste laden oder einfügen");
    ASSERT_EQ(view.List().Count(), 1u);
    EXPECT_STREQ(view.List().Name(0), picture.c_str());
    driver.AnswerNextBox(win::IDCANCEL);
    Drop(view, {picture, project}, Qt::ControlModifier);
    EXPECT_EQ(view.List().Count(), 1u);
    driver.AnswerNextBox(win::IDYES);
    Drop(view, {picture, project}, Qt::NoModifier, kAddLightFrames);
    ASSERT_EQ(view.List().Count(), 3u);
    EXPECT_STREQ(view.List().Name(2), project.c_str());
}

TEST_F(ImageDropPasteTest, DarksDroppedWithShiftOrChosenBecomeTheMasterDark) {
    const std::string d1 = WritePicture("d1.fits", 32, 24, 100);
    const std::string d2 = WritePicture("d2.fits", 32, 24, 300);
    ImageWindow& view = NewWindow();
    // Shift: no drop dialog, only the options of the master dark, confirmed.
    std::vector<std::string> shown;
    const auto confirm = [&shown](win::Window& w) {
        shown.push_back(w.GetWindowText());
        win::TestDriver::PressKey(w, Qt::Key_Return);
    };
    driver.OnNextModal(confirm);
    Drop(view, {d1, d2}, Qt::ShiftModifier);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].find("laden"), std::string::npos) << shown[0];
    const MasterFrame* dark = view.Master(kMasterDark);
    ASSERT_NE(dark, nullptr);
    EXPECT_FALSE(dark->IsEmpty());
    // A dropped folder: the dialog for several files titled for the folder.
    const fs::path darks = folder / "darks";
    fs::create_directories(darks);
    fs::copy_file(d1, darks / "x.fits");
    view.Master(kMasterDark)->image.Reset();
    driver.OnNextModal([&](win::Window& dialog) {
        dialogTitle = dialog.GetWindowText();
        driver.OnNextModal(confirm);
        win::TestDriver::Click(dialog, kDarkFrames);
    });
    Drop(view, {darks.string()});
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(dialogTitle, "Bild-Verzeichnis laden:");
    EXPECT_FALSE(view.Master(kMasterDark)->IsEmpty());
}

// One file dropped and chosen as a master: the file itself becomes the dark,
// bias or flat (the dark's temperature from its name), or the bad-pixel map;
// the picture on display stays as it was.
TEST_F(ImageDropPasteTest, OneDroppedFileIsLoadedAsTheMasterChosen) {
    const std::string light = WritePicture("light.fits", 16, 12, 5000);
    ImageWindow& view = NewWindow();
    Drop(view, {light}, Qt::NoModifier, kLightFrames);
    ASSERT_EQ(RedAt(view, 0, 0), 5000);
    struct Case {
        int choice;
        const char* name;
        int32_t kind;
        uint16_t seed;
    };
    const std::vector<Case> cases = {
        {19266, "dark_-12°C.fits", kMasterDark, 100},
        {19267, "bias.fits", kMasterBias, 200},
        {19268, "flat.fits", kMasterFlat, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WritePicture(c.name, 16, 12, c.seed);
        Drop(view, {path}, Qt::NoModifier, c.choice);
        EXPECT_EQ(dialogTitle, "Bild laden:");
        const MasterFrame& master = *view.Master(c.kind);
        ASSERT_FALSE(master.IsEmpty());
        EXPECT_EQ(PixelAt(master.image, 0, 0)->r, c.seed);
        EXPECT_STREQ(master.path.Text(), path.c_str());
        EXPECT_EQ(RedAt(view, 0, 0), 5000) << "the picture stays";
    }
    EXPECT_EQ(view.Settings().darkTemp, -16768) << "-trunc((-12 + 274) * 64)";

    const std::string bad = (folder / "bad.txt").string();
    std::ofstream(bad) << "height 12\n3, 4\n";
    Drop(view, {bad}, Qt::NoModifier, 19269);
    EXPECT_FALSE(view.Master(kMasterBadPixel)->IsEmpty());
    EXPECT_EQ(RedAt(view, 0, 0), 5000) << "the picture stays";
}

TEST_F(ImageDropPasteTest, CopyAllInOneWindowPastesTheDocumentIntoAnother) {
    const std::string a = WritePicture("a.fits", 48, 20, 300);
    ImageWindow& first = NewWindow();
    Drop(first, {a}, Qt::NoModifier, kLightFrames);
    ASSERT_TRUE(first.HasLoadedImage());
    // The document as a local image, so that the record carries the pixels.
    Arry image;
    ASSERT_TRUE(first.GetImageCopy(image, false, true));
    first.TakeLocalImage(image);
    first.Description().Assign("Erstes Bild");
    const QImage before = Grab(first);
    Press(first, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;

    ImageWindow& second = NewWindow();
    ASSERT_NE(&second, &first);
    Press(second, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_NE(second.GetSourceArray(), nullptr);
    EXPECT_STREQ(second.Description().Text(), "Erstes Bild");
    const Arry* pasted = second.GetSourceArray();
    ASSERT_EQ(pasted->DimSize(0), 48);
    ASSERT_EQ(pasted->DimSize(1), 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 48; ++x)
            ASSERT_EQ(PixelAt(*pasted, x, y)->g, PixelAt(*first.GetSourceArray(), x, y)->g);
    // The grabbed pictures agree pixel for pixel.
    const QImage after = Grab(second);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << ", " << y;
}

TEST_F(ImageDropPasteTest, ABitmapOnTheClipboardBecomesTheLocalImage) {
    ImageWindow& view = NewWindow();
    QImage bitmap(16, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            bitmap.setPixel(x, y, qRgb(x * 16, y * 32, 200));
    QGuiApplication::clipboard()->setImage(bitmap);
    Settle();
    Press(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    ASSERT_NE(view.GetSourceArray(), nullptr);
    EXPECT_EQ(view.LocalImage().DimSize(0), 16);
    EXPECT_STREQ(view.Description().Text(), "(Zwischenablage)");
    // Rows of the image run from the bottom.
    const QImage shown = Grab(view);
    EXPECT_EQ(shown.pixel(3, 2), qRgb(48, 64, 200));
    EXPECT_EQ(shown.pixel(15, 7), qRgb(240, 224, 200));
    // Nothing usable on the clipboard: the error and the window unchanged.
    QGuiApplication::clipboard()->clear();
    Settle();
    Press(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Kein geeignetes Datenformat!");
    EXPECT_EQ(view.LocalImage().DimSize(0), 16);
}

// A data set dragged with the mouse from the data-set manager's list and dropped
// on the image becomes the window's image; a set without an image is refused
// with its message and the image on display stays.
TEST_F(ImageDropPasteTest, ADataSetDraggedFromTheManagerBecomesTheImage) {
    ASSERT_TRUE(client->EnsureDataSet(3));
    Arry& z = client->At(2)->Z;
    const int32_t sizes[2] = {24, 16};
    z.ConstructN(kArryDouble, 2, sizes);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x)
            *reinterpret_cast<double*>(z.Data() + 8 * (y * 24 + x)) = double(x * 100 + y);
    client->At(2)->noZ = 0;

    ImageWindow& view = NewWindow();
    view.AsWindow().Widget()->parentWidget()->resize(400, 300);
    RegisterDataSetManager();
    ZuwsDialog* manager = DataSetManager::Of(*client).Open(0);
    ASSERT_NE(manager, nullptr);
    manager->Widget()->move(1100, 0); // beside the main frame
    Settle();
    auto* list = manager->DlgItem<DListBox>(11542);
    ASSERT_NE(list, nullptr);
    QWidget* target = view.AsWindow().Widget();
    const QPoint onImage = target->mapToGlobal(target->rect().center());
    ASSERT_EQ(QApplication::widgetAt(onImage), target);

    DragListEntry(*list, 2, onImage);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(view.LinkedDataSet(), 2);
    ASSERT_EQ(view.GetSourceArray(), &z);
    EXPECT_EQ(view.SourceWidth(), 24);
    EXPECT_EQ(view.SourceHeight(), 16);
    const QImage shown = Grab(view);

    // Set 2 holds no image: refused, set 3 stays on display.
    driver.AnswerNextBox(win::IDOK);
    DragListEntry(*list, 1, onImage);
    Settle();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Der ausgewählte Datensatz kann nicht als Bitmap angezeigt werden!");
    EXPECT_EQ(view.LinkedDataSet(), 2);
    EXPECT_EQ(Grab(view), shown);

    // With Shift the set becomes the master dark; the picture stays linked.
    driver.ClearBoxes();
    DragListEntry(*list, 2, onImage, Qt::ShiftModifier);
    Settle();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    const MasterFrame& dark = *view.Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(dark.image.DimSize(0), 24);
    EXPECT_EQ(dark.image.DimSize(1), 16);
    EXPECT_EQ(std::string(dark.name.Text()).rfind("Master-Dark aus Datensatz ", 0), 0u)
        << dark.name.Text();
    EXPECT_EQ(view.LinkedDataSet(), 2);
    client->SetManagerDialogs(nullptr);
}

// Alt+0 chooses the region tool: every rectangle drawn joins the region list
// until Escape; "Bereichsliste kopieren" puts the list on the clipboard as an
// edge-distance table and "Bereichsliste an-/einfügen" in another window takes
// it, asking whether to extend the regions that window has.
TEST_F(ImageDropPasteTest, RegionsDrawnWithTheToolAreCopiedAndPasted) {
    const auto choose = [this](int id) {
        if (!menucheck::Choose(*frame, id)) return false;
        Settle();
        return true;
    };
    const auto drag = [](ImageWindow& view, QPoint from, QPoint to) {
        QWidget* w = view.AsWindow().Widget();
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
        Settle();
    };
    Arry picture;
    MakePixelArray(picture, 100, 80);
    ImageWindow& a = NewWindow();
    a.SetLocalImage(picture);
    Settle();
    Press(a, Qt::Key_0, Qt::AltModifier);
    EXPECT_EQ(a.MouseTool(), 201);
    drag(a, QPoint(10, 10), QPoint(30, 25));
    drag(a, QPoint(50, 40), QPoint(70, 60));
    EXPECT_EQ(a.MouseTool(), 201);
    Press(a, Qt::Key_Escape);
    EXPECT_EQ(a.MouseTool(), -1);
    ASSERT_EQ(a.SectionOps().Regions().NumDims(), 2);
    ASSERT_EQ(a.SectionOps().Regions().DimSize(1), 2);
    Arry table;
    a.SectionOps().RegionEditTable(table);
    ASSERT_TRUE(choose(17894));

    ImageWindow& b = NewWindow();
    b.SetLocalImage(picture);
    Settle();
    Press(b, Qt::Key_0, Qt::AltModifier);
    drag(b, QPoint(80, 5), QPoint(95, 15));
    Press(b, Qt::Key_Escape);
    ASSERT_EQ(b.SectionOps().Regions().DimSize(1), 1);
    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(choose(17895));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Soll die Bereichsliste erweitert statt ersetzt werden?");
    ASSERT_EQ(b.SectionOps().Regions().DimSize(1), 3);
    Arry pasted;
    b.SectionOps().RegionEditTable(pasted);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(*static_cast<const double*>(pasted.Array2DElementPtr(k, i + 1)),
                      *static_cast<const double*>(table.Array2DElementPtr(k, i)))
                << i << "," << k;
    // No replaces.
    driver.AnswerNextBox(win::IDNO);
    ASSERT_TRUE(choose(17895));
    EXPECT_EQ(b.SectionOps().Regions().DimSize(1), 2);
}

} // namespace
