// A command file drives an image window: IMAGE makes it, OPENIMG opens an image
// file in it, GETDATA reads its pixels (a pixel's red word through plane 1) and
// the image goes into a data set; VIEW zooms, SETRANGE sets a section, DIM makes
// a local image and SETGRADATION a free gradation curve.
#include "image_script_fixture.h"
#include "cmdlang/cmd_symbols.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "docwin/cmd_frame.h"
#include "docwin/data_view.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/calib/masters/master_frame.h"
#include "image/stack/list/image_list.h"
#include "image/calib/settings/image_settings.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/file_operations.h"
#include "image/window/script/window_script.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"
#include "image/window/view/image_commands.h"
#include "platform/qt/app.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QDir>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fitsio.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

namespace {

TEST_F(ImageScriptTest, ACommandFileOpensAnImageReadsAPixelAndWritesTheImageToADataSet) {
    Arry picture;
    MakePixelArray(picture, 40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            *PixelAt(picture, x, y) = MakeRGB16(uint16_t(x * 1000 + y), uint16_t(y * 2000), 77);
    const std::string file = dir.filePath("stern.fits").toStdString();
    ASSERT_EQ(WriteFitsImage(file, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    client->EnsureDataSet(2);
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()",
        "VAR rot",
        "?img.OPENIMG(\"" + file + "\")",
        "rot = img.GETDATA(4 + 64)",
        "?rot[12, 7]",
        "?img.GETINFO(51)",
        "DS(2).Z() = img.GETDATA(4)",
        "?DIMS(DS(2).Z())",
        "?img.VIEW(-1, -1, -1, -1, 2)",
        "?img.SETRANGE(3, 1, 10, 20, 5, 8)",
        "?DIMS(img.GETDATA(4))",
    });
    ASSERT_EQ(printed.size(), 7u) << window->Text();
    EXPECT_EQ(printed[0], "1");
    EXPECT_EQ(printed[1], "12007");
    EXPECT_EQ(printed[2], "40");
    // DS(2) is the second data set.
    const VelquoData* set = client->At(1);
    ASSERT_EQ(set->Z.NumDims(), 2) << window->Text();
    EXPECT_EQ(set->Z.DimSize(0), 40);
    EXPECT_EQ(PixelAt(set->Z, 12, 7)->r, 12007);
    EXPECT_EQ(printed[4], "1");
    ImageWindow* view = LastImageWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->DisplayOps().Zoom(), 512);
    // Section 3 from x 10, 20 wide, 5 rows from the top, 8 high.
    const ImageRect* s = view->SectionOps().GetActiveSection();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x.start, 10u);
    EXPECT_EQ(s->x.count, 20u);
    EXPECT_EQ(s->y.start, 30u - 5u - 8u);
    EXPECT_EQ(s->y.count, 8u);
    EXPECT_EQ(printed[5], "0");
    EXPECT_EQ(printed[6], "2");
    // The pixels of the section: a 20 x 8 copy.
    Arry copy;
    ASSERT_TRUE(view->Script().GetDataRequest(copy, 4));
    EXPECT_EQ(copy.DimSize(0), 20);
    EXPECT_EQ(copy.DimSize(1), 8);

    // VIEW with a data set shows it, its pixel format found from its elements.
    const std::vector<std::string> linked = RunFile({"HANDLE img = IMAGE()", "?img.VIEW(2)"});
    ASSERT_EQ(linked.size(), 1u) << window->Text();
    EXPECT_EQ(linked[0], "1");
    ImageWindow* shown = nullptr;
    for (DMDIChild* child : client->Windows().DocumentWindows())
        if (auto* f = dynamic_cast<BitmapFrame*>(child); f && f->View()->LinkedDataSet() == 1)
            shown = f->View();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Settings().format & kFormatDataMask, 1);
    Arry processed;
    ASSERT_TRUE(shown->Script().GetDataRequest(processed, 0x10));
    EXPECT_EQ(PixelAt(processed, 12, 7)->r, 12007);
}

// A data set shown in an image window (VIEW) and then changed by a script
// statement: the window computes its picture again from the set's new pixels; a
// statement that changes another set leaves the window as it was.
TEST_F(ImageScriptTest, AWindowShowingADataSetRedrawsWhenTheSetChanges) {
    // DS(2) dark on the left and bright on the right, DS(3) the other way round,
    // DS(4) shown nowhere.
    const auto halves = [](Arry& a, uint16_t left, uint16_t right) {
        MakePixelArray(a, 40, 30);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const uint16_t v = x < 20 ? left : right;
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
            }
    };
    for (int32_t n = 1; n <= 3; ++n)
        ASSERT_TRUE(client->EnsureDataSet(n));
    halves(client->At(1)->Z, 2000, 60000);
    halves(client->At(2)->Z, 60000, 2000);
    halves(client->At(3)->Z, 30000, 30000);
    ASSERT_EQ(RunFile({"HANDLE img = IMAGE()", "?img.VIEW(2)"}), std::vector<std::string>{"1"})
        << window->Text();
    ImageWindow* view = LastImageWindow();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->LinkedDataSet(), 1);
    BitmapFrame* frame = view->Frame();
    // The picture as painted: the grey level left and right of the middle.
    const auto painted = [&] {
        view->AsWindow().Widget()->grab();
        QApplication::processEvents();
        const Dib* dib = view->DisplayOps().GetDib();
        EXPECT_NE(dib, nullptr);
        if (!dib) return std::pair<int, int>{-1, -1};
        const int32_t y = dib->Height() / 2;
        return std::pair<int, int>{int(dib->PixelColor(2, y) & 0xFF),
                                   int(dib->PixelColor(dib->Width() - 3, y) & 0xFF)};
    };
    const auto before = painted();
    EXPECT_LT(before.first, before.second);
    frame->ModifiedState(0);

    RunFile({"DS(4).Z() = DS(2).Z()"});
    EXPECT_EQ(view->RedrawLevel(), 0);
    EXPECT_FALSE(frame->ModifiedState(-1));
    EXPECT_EQ(painted(), before);

    RunFile({"DS(2).Z() = DS(3).Z()"});
    EXPECT_EQ(view->RedrawLevel(), 2);
    EXPECT_TRUE(frame->ModifiedState(-1));
    const auto after = painted();
    EXPECT_EQ(after.first, before.second);
    EXPECT_EQ(after.second, before.first);
    frame->ModifiedState(0);
}

// CLOSE on an image handle closes its window as it closes any other window of
// the program: an unchanged window goes at once and the answer is 1.
TEST_F(ImageScriptTest, CloseEndsTheImageWindowOfTheHandle) {
    RegisterDataViewWindows();
    const std::vector<std::string> printed =
        RunFile({"HANDLE img = IMAGE()", "?img.ISVALID()", "?img.CLOSE()"});
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
    ASSERT_EQ(printed.size(), 2u) << window->Text();
    EXPECT_NE(printed[0], "0");
    EXPECT_EQ(printed[1], "1");
    EXPECT_EQ(LastImageWindow(), nullptr);
    SetDataViewRequestHandler(nullptr);
    SetClientCommand(CM_NEWDATAVIEW, CM_NEWDATAVIEW, nullptr);
}

// VIEW's fourth argument chooses how the window follows its picture: 0 the frame
// fitted to the image, 1 the picture zoomed to the window, 2 neither; the check
// marks of the two menu entries show the choice.
TEST_F(ImageScriptTest, ViewsFitModeChoosesHowTheWindowFollowsItsPicture) {
    struct Case {
        int mode;
        int zoomToWindow;
        int fitFrame;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{0, 0, 1}, Case{2, 0, 0}}) {
        const std::vector<std::string> printed = RunFile(
            {"HANDLE img = IMAGE()", "?img.VIEW(-1, -1, -1, " + std::to_string(c.mode) + ")"});
        ASSERT_EQ(printed, std::vector<std::string>{"1"}) << window->Text();
        ImageWindow* view = LastImageWindow();
        ASSERT_NE(view, nullptr);
        const auto checked = [&](win::UINT id) {
            win::CommandEnabler ce;
            ce.id = id;
            view->AsWindow().EvCommandEnable(ce);
            return ce.checked;
        };
        EXPECT_EQ(checked(CM_BV_ZOOMTOWINDOW), c.zoomToWindow) << c.mode;
        EXPECT_EQ(checked(CM_BV_FITFRAME), c.fitFrame) << c.mode;
        // The window goes, so that the next case's is the only one.
        view->Frame()->ModifiedState(0);
        view->Frame()->CloseWindow();
        QApplication::processEvents();
        win::App::Instance().DeleteCondemned();
        ASSERT_EQ(LastImageWindow(), nullptr);
    }
}

} // namespace

namespace {

// SAVEIMG writes the image on display under the given name, the type from its
// extension, with no file dialog; the raw source array with bit 6 of the
// second word; nothing for "what" 3 and for a master the window lacks.
TEST_F(ImageScriptTest, SaveImgWritesTheImageUnderTheGivenName) {
    Arry picture;
    MakePixelArray(picture, 16, 12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            *PixelAt(picture, x, y) = MakeRGB16(uint16_t(x * 4000), uint16_t(y * 5000), 300);
    const std::string file = dir.filePath("quelle.fits").toStdString();
    ASSERT_EQ(WriteFitsImage(file, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    const std::string png = dir.filePath("aus.png").toStdString();
    const std::string fits = dir.filePath("roh.fits").toStdString();
    const std::string none = dir.filePath("nichts.png").toStdString();
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()",
        "?img.OPENIMG(\"" + file + "\")",
        "?img.SAVEIMG(\"" + png + "\")",
        "?img.SAVEIMG(\"" + fits + "\", 0, 64)",
        "?img.SAVEIMG(\"" + none + "\", 0, 3)",
        "?img.SAVEIMG(\"" + none + "\", 0, 1)",
    });
    ASSERT_EQ(printed.size(), 5u) << window->Text();
    EXPECT_EQ(printed[1], "1");
    EXPECT_EQ(printed[2], "1");
    EXPECT_EQ(printed[3], "0");
    EXPECT_EQ(printed[4], "0");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(png)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(none)));
    ImageFileIter reader(nullptr, nullptr);
    Arry back;
    ASSERT_TRUE(reader.Load(fits.c_str(), 0, true, 1) && reader.ReadArray(back));
    ASSERT_EQ(back.DimSize(0), 16);
    EXPECT_EQ(PixelAt(back, 5, 3)->r, 20000);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

// SAVEIMG with Bayer output (bit 0 of the third word) and bit 1 encodes an image
// that is no mosaic with the matrix of bits 2-3, without asking: one plane, the
// matrix in the header (named from the file's first row, the bottom one).
TEST_F(ImageScriptTest, SaveImgEncodesAColourImageWithTheGivenMatrix) {
    Arry picture;
    MakePixelArray(picture, 16, 12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            *PixelAt(picture, x, y) = MakeRGB16(40000, 20000, 5000);
    const std::string file = dir.filePath("farbe.fits").toStdString();
    ASSERT_EQ(WriteFitsImage(file, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    const std::string bayer = dir.filePath("bayer.fits").toStdString();
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()", "?img.OPENIMG(\"" + file + "\")",
        "?img.SAVEIMG(\"" + bayer + "\", 0, 0, 11)", // matrix 2: RG/GB
    });
    ASSERT_EQ(printed.size(), 2u) << window->Text();
    EXPECT_EQ(printed[1], "1");
    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(fits_open_diskfile(&f, bayer.c_str(), READONLY, &status), 0);
    int naxis = 0;
    fits_get_img_dim(f, &naxis, &status);
    char pattern[FLEN_VALUE] = "";
    fits_read_key(f, TSTRING, "BAYERPAT", pattern, nullptr, &status);
    long first[2] = {1, 1};
    uint16_t corner[2] = {0, 0};
    fits_read_pix(f, TUSHORT, first, 2, nullptr, corner, nullptr, &status);
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(naxis, 2);
    EXPECT_STREQ(pattern, "GBRG");
    EXPECT_LT(corner[1], corner[0]) << "green, then blue in the bottom row";
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

// GETINFO answers for the entries of the image list and for the master frames;
// COPY hands the whole document to another image window, PASTE takes the one
// copied with COPY(img, 32).
TEST_F(ImageScriptTest, GetInfoAnswersForListEntriesAndMastersAndCopyMovesTheDocument) {
    std::vector<std::string> files;
    for (const auto& [name, w, h] : {std::tuple{"a.fits", 40, 30}, std::tuple{"b.fits", 20, 10}}) {
        Arry picture;
        MakePixelArray(picture, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *PixelAt(picture, x, y) = MakeRGB16(uint16_t(x * 100 + y), 500, uint16_t(w));
        files.push_back(dir.filePath(name).toStdString());
        ASSERT_EQ(WriteFitsImage(files.back(), picture, false, 0, nullptr, FitsWriteOptions{}),
                  nullptr);
    }
    BitmapFrame* frame = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(frame, nullptr);
    ImageWindow& view = *frame->View();
    // The two files dropped on the window: the list with the first one shown.
    view.FileOps().AddDroppedToList(files);
    ASSERT_EQ(view.List().Count(), 2u);
    MasterFrame& dark = *view.Master(kMasterDark);
    MakePixelArray(dark.image, 8, 6);
    dark.name.Assign("Dunkel");
    const std::string handle =
        "HANDLE img = IMAGE(" + std::to_string(frame->WindowId() - kImageWindowFirstId) + ")";
    const std::vector<std::string> printed = RunFile({
        handle,
        "?img.GETINFO(34)",
        "?img.GETINFO(40, 2)",
        "?img.GETINFO(51, 2)",
        "?img.GETINFO(52, 1)",
        "?img.GETINFO(54, 2)",
        "?img.GETINFO(54, 3)",
        "?img.GETINFO(41, 3)",
        "?img.GETINFO(0, -1)",
        "?img.GETINFO(51, -1)",
        "?img.GETINFO(54, -2)",
        "?img.GETINFO(47, -5)",
        "?img.GETINFO(39, 7) == 4294967295",
        "?img.GETINFO(14)",
        "VAR eintrag",
        "eintrag = img.GETDATA(3 + 4 + 16 + 64, 2)",
        "?eintrag[5, 3]",
        "?DIMS(img.GETDATA(1 + 4 + 16))",
        "HANDLE other = IMAGE()",
        "?img.COPY(other)",
    });
    ASSERT_EQ(printed.size(), 16u) << window->Text();
    EXPECT_EQ(printed[0], "2");
    EXPECT_EQ(printed[1], files[1]);
    EXPECT_EQ(printed[2], "20");
    EXPECT_EQ(printed[3], "30");
    EXPECT_EQ(printed[4], "1");
    EXPECT_EQ(printed[5], "0");
    EXPECT_EQ(printed[6], "-1");
    EXPECT_EQ(printed[7], "Dunkel");
    EXPECT_EQ(printed[8], "8");
    EXPECT_EQ(printed[9], "0");
    EXPECT_EQ(printed[10], "-1");
    EXPECT_EQ(printed[11], "1");
    EXPECT_FALSE(printed[12].empty());
    // GETDATA of list entry 2 (raw, whole, red words) and of the master dark.
    EXPECT_EQ(printed[13], "503");
    EXPECT_EQ(printed[14], "2");
    EXPECT_EQ(printed[15], "1");
    // The size read from the header is kept in the entry.
    EXPECT_EQ(view.List().Entry(1)->width, 20);

    ImageWindow* copy = nullptr;
    for (DMDIChild* child : client->Windows().DocumentWindows())
        if (auto* f = dynamic_cast<BitmapFrame*>(child); f && f != frame) copy = f->View();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->List().Count(), 2u);
    EXPECT_EQ(std::string(copy->List().Name(1)), files[1]);
    ASSERT_FALSE(copy->Master(kMasterDark)->IsEmpty());
    EXPECT_EQ(copy->Master(kMasterDark)->image.DimSize(0), 8);
    EXPECT_TRUE(copy->IsModified());

    // COPY(img, 32) puts the whole document on the clipboard; PASTE into a third
    // window takes it.
    const std::vector<std::string> pasted =
        RunFile({handle, "?img.COPY(32)", "HANDLE third = IMAGE()", "?third.PASTE()"});
    ASSERT_EQ(pasted.size(), 2u) << window->Text();
    EXPECT_EQ(pasted[0], "1");
    EXPECT_NE(pasted[1], "0");
    int32_t withDark = 0;
    for (DMDIChild* child : client->Windows().DocumentWindows())
        if (auto* f = dynamic_cast<BitmapFrame*>(child); f && !f->View()->Master(0)->IsEmpty())
            ++withDark;
    EXPECT_EQ(withDark, 3);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

// "Script > Lupe" runs the command file of that name in the command window;
// "Script-Datei auswählen" lets the user choose the file.
TEST_F(ImageScriptTest, TheScriptMenuRunsItsCommandFileInTheCommandWindow) {
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        std::ofstream out(dir.filePath("Bild-Lupe.dcm").toStdString(), std::ios::binary);
        out << "?4711 + 1\r\n";
        std::ofstream own(dir.filePath("eigen.dcm").toStdString(), std::ios::binary);
        own << "?99 * 2\r\n";
    }
    BitmapFrame* image = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(image, nullptr);
    const auto choose = [&](int id) {
        client->Windows().ActivateWindow(image);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
            Q_EMIT menu->aboutToShow();
            for (QAction* a : menu->actions()) {
                if (a->menu()) {
                    if (QAction* found = find(a->menu())) return found;
                } else if (a->data().toInt() == id) {
                    return a;
                }
            }
            return nullptr;
        };
        for (QAction* top : frame->MainWindow()->menuBar()->actions())
            if (top->menu() && top->text() == QStringLiteral("&Script"))
                if (QAction* a = find(top->menu())) {
                    if (!a->isEnabled()) return false;
                    a->trigger();
                    for (int i = 0; i < 8; ++i)
                        QApplication::processEvents();
                    return true;
                }
        return false;
    };
    size_t before = window->Text().size();
    ASSERT_TRUE(choose(18471));
    EXPECT_NE(window->Text().substr(before).find("4712"), std::string::npos) << window->Text();

    std::string title;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        title = request.title;
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {dir.filePath("eigen.dcm").toStdString()};
        return std::optional<win::FileDialogResult>(result);
    });
    before = window->Text().size();
    ASSERT_TRUE(choose(18494));
    win::SetFileDialogHookForTesting({});
    EXPECT_FALSE(title.empty());
    EXPECT_NE(window->Text().substr(before).find("198"), std::string::npos) << window->Text();

    // A script that is in none of the places: the box names the file and the
    // program's script folder, then the file choice follows.
    driver.ClearBoxes();
    bool offered = false;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        offered = true;
        return std::optional<win::FileDialogResult>(win::FileDialogResult{});
    });
    ASSERT_TRUE(choose(18472));
    win::SetFileDialogHookForTesting({});
    ASSERT_EQ(driver.Boxes().size(), 1u);
    const std::string& said = driver.Boxes()[0].text;
    EXPECT_NE(said.find("\"Flatkombination.dcm\""), std::string::npos) << said;
    EXPECT_NE(said.find(ProgramScriptFolder()), std::string::npos) << said;
    EXPECT_TRUE(offered);
    QDir::setCurrent(previous);
}

// MAPIMAGE maps the window's image through a transformation: four values (x, y,
// scaling, angle) or the 23 values MATCHSTARS gives, the pixel at x taken from
// x + dx of the source (a block of 3 x 3 bright pixels moves) as MATCHSTARS's shift of a frame
// against its master says; bit 1 inverts, and a transformation about the image's corner (the
// default) gives the same picture as its form about the centre with bit 0.
TEST_F(ImageScriptTest, MapImageMovesAndTurnsTheImage) {
    Arry picture;
    MakePixelArray(picture, 40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            *PixelAt(picture, x, y) = MakeRGB16(1000, 1000, 1000);
    for (int32_t y = 9; y <= 11; ++y)
        for (int32_t x = 19; x <= 21; ++x)
            *PixelAt(picture, x, y) = MakeRGB16(60000, 60000, 60000);
    const std::string file = dir.filePath("punkt.fits").toStdString();
    ASSERT_EQ(WriteFitsImage(file, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    for (int32_t k = 2; k <= 7; ++k)
        client->EnsureDataSet(k);
    // A quarter turn as 23 values: about the centre (20, 15), and about the corner.
    const std::string turn = "1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0";
    const std::string cornerTurn =
        "1, 35, 0, -1, 0, 0, 0, 0, 0, -5, 1, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0";
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()",
        "?img.OPENIMG(\"" + file + "\")",
        "DS(2).Z() = MAPIMAGE(img, VECTOR(5, 0, 1, 0), -1)",
        "DS(3).Z() = MAPIMAGE(img, VECTOR(1, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 2, "
        "0, 0, 0, 0), -1)",
        "DS(4).Z() = MAPIMAGE(img, VECTOR(5, 0, 1, 0), -1, 2)",
        "DS(5).Z() = MAPIMAGE(img, VECTOR(" + turn + "), -1, 1)",
        "DS(6).Z() = MAPIMAGE(img, VECTOR(0, 0, 1, 1.5707963267948966), -1)",
        "DS(7).Z() = MAPIMAGE(img, VECTOR(" + cornerTurn + "), -1)",
        "?DIMS(DS(7).Z())",
    });
    ASSERT_EQ(printed.size(), 2u) << window->Text();
    EXPECT_EQ(printed[0], "1");
    EXPECT_EQ(printed[1], "2");
    // Where the bright block's last pixel (21, 11) went.
    const auto bright = [&](int32_t set, int32_t& bx, int32_t& by) {
        const Arry& z = client->At(set - 1)->Z;
        bx = by = -1;
        if (z.NumDims() != 2 || z.DimSize(0) != 40 || z.DimSize(1) != 30) return;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                if (PixelAt(z, x, y)->g > 30000) bx = x, by = y;
    };
    int32_t x = 0, y = 0;
    bright(2, x, y);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 11);
    bright(3, x, y);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 11);
    bright(4, x, y);
    EXPECT_EQ(x, 26);
    EXPECT_EQ(y, 11);
    // The turn: the same pixels from all three forms, the point moved.
    int32_t tx = 0, ty = 0;
    bright(5, tx, ty);
    EXPECT_GE(tx, 0);
    EXPECT_FALSE(tx == 21 && ty == 11);
    for (int32_t set : {6, 7}) {
        bright(set, x, y);
        EXPECT_EQ(x, tx) << set;
        EXPECT_EQ(y, ty) << set;
    }
}

// COPY with the codes of the further copies: the image as it is (3), the
// master dark (17), the settings (33); a code without a copy answers 0.
TEST_F(ImageScriptTest, CopyCodesPutTheImageMastersAndSettingsOnTheClipboard) {
    BitmapFrame* frame = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(frame, nullptr);
    ImageWindow& view = *frame->View();
    Arry picture;
    MakePixelArray(picture, 16, 9);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 16; ++x)
            *PixelAt(picture, x, y) = MakeRGB16(uint16_t(x * 1000 + y), 7, 9);
    view.SetLocalImage(picture);
    MakePixelArray(view.Master(kMasterDark)->image, 5, 4);
    const std::string handle =
        "HANDLE img = IMAGE(" + std::to_string(frame->WindowId() - kImageWindowFirstId) + ")";
    const auto clipboardWidth = [&view]() {
        Arry* arrays[3] = {};
        if (ReadClipboardArrays(view.GetHandle(), arrays, -1, nullptr)) return -1;
        const int32_t w = arrays[0] ? arrays[0]->DimSize(0) : -1;
        for (Arry* a : arrays)
            delete a;
        return w;
    };
    std::vector<std::string> printed = RunFile({handle, "?img.COPY(3)"});
    ASSERT_EQ(printed.size(), 1u) << window->Text();
    EXPECT_EQ(printed[0], "1");
    EXPECT_EQ(clipboardWidth(), 16);
    printed = RunFile({handle, "?img.COPY(19)"});
    ASSERT_EQ(printed.size(), 1u) << window->Text();
    EXPECT_EQ(printed[0], "1");
    EXPECT_EQ(clipboardWidth(), 5);
    printed = RunFile({handle, "?img.COPY(33)", "?img.COPY(99)"});
    ASSERT_EQ(printed.size(), 2u) << window->Text();
    EXPECT_EQ(printed[0], "1");
    EXPECT_EQ(FindClipboardFormat(), kClipColorSettings);
    EXPECT_EQ(printed[1], "0");
}

// COPY 34 puts the image list on the clipboard, 36 its x shifts as a data set
// (nothing, 0, for an empty list); 4 and 5 the mosaic undecoded as bitmap and array.
TEST_F(ImageScriptTest, CopyCodesPutTheListItsShiftsAndTheMosaicOnTheClipboard) {
    BitmapFrame* frame = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(frame, nullptr);
    ImageWindow& view = *frame->View();
    Arry picture;
    MakePixelArray(picture, 6, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            *PixelAt(picture, x, y) = MakeRGB16(uint16_t(x * 3000 + 100), 0, 0);
    view.SetLocalImage(picture);
    const std::string handle =
        "HANDLE img = IMAGE(" + std::to_string(frame->WindowId() - kImageWindowFirstId) + ")";
    std::vector<std::string> printed = RunFile({handle, "?img.COPY(34)", "?img.COPY(36)"});
    ASSERT_EQ(printed.size(), 2u) << window->Text();
    EXPECT_EQ(printed[1], "0");
    view.List().AddFromBuffer("/nacht/a.fits", 1);
    view.List().AddFromBuffer("/nacht/b.fits", 1);
    view.List().Entry(1)->shiftX = -768;
    printed = RunFile({handle, "?img.COPY(34)"});
    ASSERT_EQ(printed.size(), 1u) << window->Text();
    EXPECT_EQ(printed[0], "1");
    EXPECT_EQ(FindClipboardFormat(), int32_t(kClipImageList));
    printed = RunFile({handle, "?img.COPY(36)"});
    ASSERT_EQ(printed.size(), 1u) << window->Text();
    EXPECT_EQ(printed[0], "1");
    Arry* arrays[3] = {};
    char name[81] = {};
    ASSERT_EQ(ReadClipboardArrays(view.GetHandle(), arrays, kArryDouble, name), nullptr);
    std::unique_ptr<Arry> x(arrays[0]), y(arrays[1]), z(arrays[2]);
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(y->Count(), 2);
    EXPECT_EQ(reinterpret_cast<const double*>(y->Data())[1], 3.0);
    EXPECT_EQ(std::string(name).rfind("X-Positionskorrektur, ", 0), 0u) << name;

    view.Settings().format = uint16_t(view.Settings().format | kFormatBayer);
    printed = RunFile({handle, "?img.COPY(5)", "?img.COPY(4)"});
    ASSERT_EQ(printed.size(), 2u) << window->Text();
    EXPECT_EQ(printed[0], "1");
    EXPECT_EQ(printed[1], "1");
    EXPECT_EQ(QGuiApplication::clipboard()->image().width(), 6);
}

} // namespace

// Every further COPY code from a command file: 0 the display bitmap, 1 the
// rendered image, 2 the image as it is as bitmap, 16-18 and 24-27 the masters,
// 35 the gradation curve, 37-40 the list's y shifts, rotations, scalings and
// deviations; each gives 0 when there is nothing to copy.
TEST_F(ImageScriptTest, CopyCodesForTheDisplayTheMastersTheCurveAndTheAlignment) {
    BitmapFrame* frame = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(frame, nullptr);
    ImageWindow& view = *frame->View();
    const std::string handle =
        "HANDLE img = IMAGE(" + std::to_string(frame->WindowId() - kImageWindowFirstId) + ")";
    // What landed on the clipboard: the width of its first array, or of its
    // bitmap as a negative number, 0 when it is empty.
    const auto landed = [&view]() {
        if (FindClipboardFormat() < 0) return -QGuiApplication::clipboard()->image().width();
        Arry* arrays[3] = {};
        if (ReadClipboardArrays(view.GetHandle(), arrays, -1, nullptr)) return 0;
        const int32_t w = arrays[0] ? arrays[0]->DimSize(0) : 0;
        for (Arry* a : arrays)
            delete a;
        return w;
    };
    struct Case {
        int code;
        const char* result;
        int width; // of what landed
    };
    const auto run = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            QGuiApplication::clipboard()->clear();
            const std::vector<std::string> printed =
                RunFile({handle, "?img.COPY(" + std::to_string(c.code) + ")"});
            ASSERT_EQ(printed.size(), 1u) << window->Text();
            EXPECT_EQ(printed[0], c.result) << "COPY " << c.code;
            EXPECT_EQ(landed(), c.width) << "COPY " << c.code;
        }
    };
    // An empty window copies nothing.
    run({{0, "0", 0},
         {1, "0", 0},
         {2, "0", 0},
         {16, "0", 0},
         {24, "0", 0},
         {35, "0", 0},
         {37, "0", 0}});

    Arry picture;
    MakePixelArray(picture, 16, 9);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 16; ++x)
            *PixelAt(picture, x, y) = MakeRGB16(uint16_t(x * 4000), uint16_t(y * 7000), 9000);
    view.SetLocalImage(picture);
    MakePixelArray(view.Master(kMasterDark)->image, 5, 4);
    MakePixelArray(view.Master(kMasterFlat)->image, 7, 3);
    Arry cx, cy;
    cx.Construct1D(kArryDouble, 2);
    cy.Construct1D(kArryDouble, 2);
    // A new array's block is not cleared: the curve runs from (0, 0) to (1, 1).
    reinterpret_cast<double*>(cx.Data())[0] = reinterpret_cast<double*>(cy.Data())[0] = 0.0;
    reinterpret_cast<double*>(cx.Data())[1] = reinterpret_cast<double*>(cy.Data())[1] = 1.0;
    ASSERT_EQ(SetGradationCurve(view.OwnSettings(), cx, cy, false), nullptr);
    view.List().AddFromBuffer("/nacht/a.fits", 1);
    view.List().AddFromBuffer("/nacht/b.fits", 1);
    view.List().Entry(1)->shiftY = 512;
    view.List().Entry(1)->angle = 0.01f;
    view.List().Entry(1)->scaling = 1.01f;
    view.List().Entry(1)->deviation = 300;
    view.Redraw(true);
    run({{0, "1", -16},
         {1, "1", 16},
         {2, "1", -16},
         {16, "1", -5},
         {17, "1", 5},
         {18, "1", -5},
         {24, "1", -7},
         {25, "1", 7},
         {26, "1", -7},
         {27, "1", 7},
         {35, "1", 2},
         {37, "1", 2},
         {38, "1", 2},
         {39, "1", 2},
         {40, "1", 2}});
    // The display bitmap is the picture as the window shows it.
    QGuiApplication::clipboard()->clear();
    ASSERT_EQ(RunFile({handle, "?img.COPY(0)"}), std::vector<std::string>{"1"});
    view.DisplayOps().UpdateDisplay();
    ASSERT_NE(view.DisplayOps().GetDib(), nullptr);
    const QImage copied =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(copied.height(), 9);
    // The bitmap's first row is the bottom one.
    const auto* bottom = reinterpret_cast<const uint8_t*>(view.DisplayOps().GetDib()->Bits());
    EXPECT_EQ(copied.pixel(3, 8), qRgb(bottom[3 * 3 + 2], bottom[3 * 3 + 1], bottom[3 * 3]));
}
