// Data sets as objects through the real client: the clipboard copy and paste of
// the command language, bitmaps pasted as Z, image files imported and exported,
// and the import and export commands of the main menu.
#include "support/shell/dset_test_support.h"

#include "core/strings/new_str.h"
#include "shell/client/client_layers.h"
#include "datafiles/clip_formats.h"
#include "datafiles/dialogs/text_import_dialog.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "platform/qt/file_dialog.h"
#include "shell/client/client_request.h"
#include "shell/client/dset_files.h"
#include "shell/client/startup_files.h"
#include "shell/frame/dec_mdi_frame.h"
#include "shell/plotframe/plot_frame.h"
#include "shell/shell_messages.h"
#include "support/temp_folder.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <fstream>

using win::TestDriver;

namespace {

class DsetObjectsTest : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        MakeSets(2);
        Store(client->At(0)->X, {1, 2, 3});
        Store(client->At(0)->Y, {10, 20, 30});
        client->At(0)->SetName("Messung");
        client->At(0)->SetSource("/daten/messung.xdf");
    }
    // A data-set code of the command language for set n; the answer.
    int32_t Code(int32_t code, int32_t n, intptr_t b = 0, intptr_t c = 0) {
        ClientRequest r;
        r.Number = kCoDataSet;
        r.Value = code;
        r.ArgA = n;
        r.ArgB = b;
        r.ArgC = c;
        EXPECT_EQ(
            client->Send(shell::WM_CLIENTREQUEST, kCrObject, reinterpret_cast<win::LPARAM>(&r)),
            shell::kRequestDone);
        return r.Value;
    }
    std::string BoxTexts() const {
        std::string out;
        for (const auto& box : driver.Boxes())
            out += box.caption + ": " + box.text + "|";
        return out;
    }
    // Clicks a row of a selection dialog's list, then OK.
    static void ChooseRow(win::Window& w, int row) {
        auto* list = static_cast<win::Dialog&>(w).DlgItem<IdxListBox>(IDC_SEL_LIST);
        ASSERT_NE(list, nullptr);
        QListWidget* l = list->List();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier,
                          l->visualItemRect(l->item(row)).center());
        TestDriver::Click(w, win::IDOK);
    }
    // A 3 × 2 image: row 0 (the top) red, green, blue; row 1 grey levels.
    static QImage Picture() {
        QImage image(3, 2, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(255, 0, 0));
        image.setPixel(1, 0, qRgb(0, 255, 0));
        image.setPixel(2, 0, qRgb(0, 0, 255));
        image.setPixel(0, 1, qRgb(1, 1, 1));
        image.setPixel(1, 1, qRgb(2, 2, 2));
        image.setPixel(2, 1, qRgb(3, 3, 3));
        return image;
    }

    TempFolder folder;
    TestDriver driver;
};

// COPY puts the set on the clipboard as a data-set object; PASTE brings arrays,
// name and source into another set without its curve style (the script's mode).
TEST_F(DsetObjectsTest, ASetCopiedByTheScriptPastesIntoAnotherSet) {
    client->At(0)->layout.record.colors.colorIndex = 7;
    const int16_t style = client->At(1)->layout.record.colors.colorIndex;
    EXPECT_EQ(Code(1028, 0), 1);
    EXPECT_EQ(FindClipboardFormat(), kClipDataSetObject);
    EXPECT_EQ(Code(1029, 1), 1) << BoxTexts();
    VelquoData* pasted = client->At(1);
    EXPECT_EQ(Values(pasted->X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(pasted->Y), (std::vector<double>{10, 20, 30}));
    EXPECT_STREQ(pasted->Name(), "Messung");
    EXPECT_EQ(pasted->Source(), "/daten/messung.xdf");
    EXPECT_EQ(pasted->layout.record.colors.colorIndex, style) << "the style stays";
    EXPECT_EQ(client->Count(), 2) << "no set is made for the copied set's number";

    // The object is also read where arrays are pasted (into a script's array).
    Arry* arrays[3] = {};
    EXPECT_EQ(ReadClipboardArrays(client->GetHandle(), arrays, kArryDouble, nullptr), nullptr);
    ASSERT_NE(arrays[1], nullptr);
    EXPECT_EQ(Values(*arrays[1]), (std::vector<double>{10, 20, 30}));
    for (Arry* a : arrays)
        delete a;

    // With style: the menu's paste takes the copied set's curve style too.
    EXPECT_TRUE(client->Files().PasteIntoDataSet(1, 0));
    EXPECT_EQ(client->At(1)->layout.record.colors.colorIndex, 7);
    EXPECT_FALSE(client->Files().CopyDataSetsToClipboard(5)) << "no such set";
    EXPECT_EQ(Code(1028, 5), 0);
}

TEST_F(DsetObjectsTest, NothingPastableGivesItsMessageUnlessTheCallerSilencesIt) {
    // An empty clipboard, and a text without a table of numbers.
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {{nullptr, "Kein geeignetes Datenformat!"},
                          {"nur Text", "Kann keine Daten finden!"}};
    for (const Case& c : cases) {
        if (c.text)
            QGuiApplication::clipboard()->setText(c.text);
        else
            QGuiApplication::clipboard()->clear();
        driver.ClearBoxes();
        Store(client->At(1)->Y, {5});
        EXPECT_EQ(Code(1029, 1), 0);
        EXPECT_TRUE(driver.Boxes().empty()) << "the script's paste shows no box: " << BoxTexts();
        EXPECT_FALSE(client->Files().PasteIntoDataSet(1, 0));
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].caption, "Fehler beim Einfügen");
        EXPECT_TRUE(BoxSays(driver, 0, c.message)) << BoxTexts();
        EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{5}));
    }
}

// A bitmap becomes Z with the image's bottom row as row 0 and colour numbers
// R + 256 G + 65536 B; X and Y count the columns and rows; the source is cleared.
TEST_F(DsetObjectsTest, ABitmapOnTheClipboardBecomesZ) {
    QGuiApplication::clipboard()->setImage(Picture());
    client->At(1)->SetSource("/alt.txt");
    EXPECT_TRUE(client->Files().PasteIntoDataSet(1, 0)) << BoxTexts();
    const VelquoData* set = client->At(1);
    ASSERT_EQ(set->Z.NumDims(), 2);
    EXPECT_EQ(set->Z.DimSize(0), 3);
    EXPECT_EQ(set->Z.DimSize(1), 2);
    EXPECT_EQ(set->Z.Array2DElement(0, 0), 1 + 256 + 65536);
    EXPECT_EQ(set->Z.Array2DElement(2, 0), 3 + 3 * 256 + 3 * 65536);
    EXPECT_EQ(set->Z.Array2DElement(0, 1), 255);
    EXPECT_EQ(set->Z.Array2DElement(1, 1), 255 * 256);
    EXPECT_EQ(set->Z.Array2DElement(2, 1), 255 * 65536);
    EXPECT_EQ(Values(set->X), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(Values(set->Y), (std::vector<double>{0, 1}));
    EXPECT_TRUE(set->Source().empty());
    EXPECT_TRUE(driver.Boxes().empty()) << "a colour image asks nothing";

    // A grey image asks whether to read grey values.
    QImage grey(2, 1, QImage::Format_RGB32);
    grey.setPixel(0, 0, qRgb(40, 40, 40));
    grey.setPixel(1, 0, qRgb(90, 90, 90));
    QGuiApplication::clipboard()->setImage(grey);
    driver.AnswerNextBox(win::IDYES);
    EXPECT_TRUE(client->Files().PasteIntoDataSet(1, 0));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Bitmap-Import:");
    EXPECT_NEAR(client->At(1)->Z.Array2DElement(1, 0), 90, 1e-9);
}

// A script's paste into an array takes a bitmap as its colours.
TEST_F(DsetObjectsTest, AScriptsArrayPasteTakesABitmap) {
    QGuiApplication::clipboard()->setImage(Picture());
    Arry pasted(kArryDouble);
    NewStr text;
    ClientRequest r;
    r.Number = kCoClipboardRead;
    r.ArgA = 4; // an array is wanted
    r.ArgB = reinterpret_cast<intptr_t>(&pasted);
    r.ArgC = reinterpret_cast<intptr_t>(&text);
    client->Send(shell::WM_CLIENTREQUEST, kCrObject, reinterpret_cast<win::LPARAM>(&r));
    EXPECT_EQ(r.Value, 4);
    ASSERT_EQ(pasted.NumDims(), 2);
    EXPECT_EQ(pasted.Array2DElement(1, 1), 255 * 256);
}

// An array on the clipboard goes into the field the user names.
TEST_F(DsetObjectsTest, AnArrayIsPastedIntoTheFieldTheUserNames) {
    XtdClipbdFile clip;
    Arry array;
    Store(array, {4, 5, 6});
    ASSERT_EQ(clip.WriteArray(array, 0, 0), nullptr);
    ASSERT_EQ(clip.CopyToClipboard(client->GetHandle(), nullptr, kClipArray), nullptr);
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "1");
        TestDriver::Click(w, win::IDOK);
    });
    EXPECT_TRUE(client->Files().PasteIntoDataSet(0, 0)) << BoxTexts();
    EXPECT_EQ(caption, "Datenfeld in einen Datensatz einfügen:");
    EXPECT_EQ(Values(client->At(0)->X), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(client->At(0)->Y), (std::vector<double>{4, 5, 6}));
    // Cancelled: nothing changes, no box.
    driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, win::IDCANCEL); });
    EXPECT_FALSE(client->Files().PasteIntoDataSet(1, 0));
    EXPECT_FALSE(client->At(1)->HoldsArrays());
    EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();
}

// SAVEIMG writes the set's grid as a 24-bit bitmap (value v: red v & 255, green
// v >> 8, blue v >> 16) and records the file as the set's source; save index 3
// numbers the name; a set without a grid is refused with the message.
TEST_F(DsetObjectsTest, TheScriptsImageExportWritesTheGridAsABitmap) {
    StoreGrid(client->At(1)->Z, 3, 2,
              [](int32_t i, int32_t j) { return double(i * 100 + j * 65536); });
    const std::string file = folder.File("bild.bmp");
    const int32_t values[3] = {1, 0, 0};
    EXPECT_EQ(
        Code(1025, 1, reinterpret_cast<intptr_t>(file.c_str()), reinterpret_cast<intptr_t>(values)),
        1)
        << BoxTexts();
    QImage back(QString::fromStdString(file));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(3, 2));
    // Row 0 of the grid is the bottom row of the picture.
    EXPECT_EQ(back.pixel(2, 1), qRgb(200, 0, 0));
    EXPECT_EQ(back.pixel(1, 0), qRgb(100, 0, 1));
    EXPECT_EQ(client->At(1)->Source(), file);

    const int32_t numbered[3] = {3, 0, 0};
    EXPECT_EQ(Code(1025, 1, reinterpret_cast<intptr_t>(file.c_str()),
                   reinterpret_cast<intptr_t>(numbered)),
              1)
        << BoxTexts();
    EXPECT_TRUE(QImage(QString::fromStdString(folder.File("bild001.bmp"))).size() == QSize(3, 2));

    const std::string other = folder.File("kurve.png");
    EXPECT_EQ(Code(1025, 0, reinterpret_cast<intptr_t>(other.c_str()),
                   reinterpret_cast<intptr_t>(values)),
              0);
    EXPECT_FALSE(std::ifstream(other).good());
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Der Datensatz kann nicht in eine Bitmap umgewandelt "
                                          "werden!"),
              std::string::npos)
        << BoxTexts();
}

// A TIFF name gets a TIFF file, which the image import reads back to the same
// colour numbers.
TEST_F(DsetObjectsTest, ATiffExportReadsBackThroughTheImageImport) {
    StoreGrid(client->At(1)->Z, 4, 3,
              [](int32_t i, int32_t j) { return double(i * 70 + j * 256 * 90 + 65536 * (i + j)); });
    const std::string file = folder.File("gitter.tif");
    const int32_t overwrite[3] = {1, 0, 0};
    ASSERT_EQ(Code(1025, 1, reinterpret_cast<intptr_t>(file.c_str()),
                   reinterpret_cast<intptr_t>(overwrite)),
              1)
        << BoxTexts();
    std::ifstream in(file, std::ios::binary);
    char head[4] = {};
    in.read(head, 4);
    EXPECT_TRUE(std::string(head, 4) == std::string("II*\0", 4) ||
                std::string(head, 4) == std::string("MM\0*", 4));
    const int32_t colours[2] = {0, 0};
    ASSERT_EQ(Code(1021, 0, reinterpret_cast<intptr_t>(file.c_str()),
                   reinterpret_cast<intptr_t>(colours)),
              1)
        << BoxTexts();
    EXPECT_EQ(Values(client->At(0)->Z), Values(client->At(1)->Z));
}

// A file that cannot be written gives the message, and the set keeps its source.
TEST_F(DsetObjectsTest, AnImageThatCannotBeWrittenIsReported) {
    StoreGrid(client->At(1)->Z, 2, 2, [](int32_t, int32_t) { return 1.0; });
    const std::string file = folder.File("fehlt/bild.bmp");
    const int32_t values[3] = {1, 0, 0};
    EXPECT_EQ(
        Code(1025, 1, reinterpret_cast<intptr_t>(file.c_str()), reinterpret_cast<intptr_t>(values)),
        0);
    EXPECT_TRUE(client->At(1)->Source().empty());
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(BoxSays(driver, 0, "Fehler beim Schreiben der Bitmap!")) << BoxTexts();
}

// OPENIMG reads an image file into its set with the script's conversion; the
// import by kind asks for the conversion in a dialog.
TEST_F(DsetObjectsTest, ImageFilesImportAsZWithTheChosenConversion) {
    const std::string file = folder.File("foto.png");
    ASSERT_TRUE(Picture().save(QString::fromStdString(file), "PNG"));
    const int32_t mean[2] = {3, 0};
    EXPECT_EQ(
        Code(1021, 1, reinterpret_cast<intptr_t>(file.c_str()), reinterpret_cast<intptr_t>(mean)),
        1)
        << BoxTexts();
    ASSERT_EQ(client->Count(), 2) << "the set is overwritten";
    const VelquoData* set = client->At(1);
    ASSERT_EQ(set->Z.NumDims(), 2);
    EXPECT_NEAR(set->Z.Array2DElement(0, 1), 255.0 / 3, 1e-6);
    EXPECT_NEAR(set->Z.Array2DElement(2, 0), 3.0, 1e-6);
    EXPECT_EQ(Values(set->X), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(set->Source(), file);
    EXPECT_NE(std::string(set->Name()).find("foto.png"), std::string::npos) << set->Name();

    std::string caption;
    int rows = 0;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        rows = static_cast<win::Dialog&>(w).DlgItem<IdxListBox>(IDC_SEL_LIST)->List()->count();
        ChooseRow(w, 2);
    });
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 0), 1) << BoxTexts();
    EXPECT_EQ(caption, "Zielformat für Bild-Import:");
    EXPECT_EQ(rows, 5);
    // The weighted grey of pure green: its factor on the 16-bit word.
    EXPECT_NEAR(client->At(0)->Z.Array2DElement(1, 1), 0.002292879184406859 * 255 * 256, 1e-9);

    // OPEN reads an image into its set the same way; the dialog's first choice
    // keeps the colour numbers.
    driver.OnNextModal([](win::Window& w) { ChooseRow(w, 0); });
    const int32_t before = client->Count();
    EXPECT_EQ(Code(1017, 1, reinterpret_cast<intptr_t>(file.c_str()), 0), 1) << BoxTexts();
    EXPECT_EQ(client->Count(), before);
    EXPECT_EQ(client->At(1)->Z.Array2DElement(2, 1), 255 * 65536);

    // A one-channel image offers no weighted grey: its third choice is the mean.
    const std::string grey = folder.File("grau.png");
    QImage plain(2, 1, QImage::Format_Grayscale8);
    plain.setPixel(0, 0, qRgb(30, 30, 30));
    plain.setPixel(1, 0, qRgb(60, 60, 60));
    ASSERT_TRUE(plain.save(QString::fromStdString(grey), "PNG"));
    driver.OnNextModal([&](win::Window& w) {
        rows = static_cast<win::Dialog&>(w).DlgItem<IdxListBox>(IDC_SEL_LIST)->List()->count();
        ChooseRow(w, 2);
    });
    EXPECT_EQ(Code(1017, 1, reinterpret_cast<intptr_t>(grey.c_str()), 0), 1) << BoxTexts();
    EXPECT_EQ(rows, 4);
    EXPECT_NEAR(client->At(1)->Z.Array2DElement(1, 0), 60, 1e-6);
}

// Astronomical images open through the image readers at their full 16 bits: a
// FITS file chosen for OPEN becomes a grid of 16-bit pixels, or its mean grey.
TEST_F(DsetObjectsTest, FitsFilesOpenIntoASetAtFullPrecision) {
    Arry image;
    DimSpec spec;
    spec.Set2(3, 2);
    image.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            const dRGB16 px = MakeRGB16(uint16_t(1000 * x + 7 * y + 1), 0, 0);
            std::memcpy(image.Array2DElementPtr(x, y), &px, sizeof px);
        }
    const std::string file = folder.File("stern.fits");
    ASSERT_EQ(WriteFitsImage(file, image, false, 1, "Stern", FitsWriteOptions{}), nullptr);

    std::string caption;
    int rows = 0;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        rows = static_cast<win::Dialog&>(w).DlgItem<IdxListBox>(IDC_SEL_LIST)->List()->count();
        ChooseRow(w, 1);
    });
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 0), 1) << BoxTexts();
    EXPECT_EQ(caption, "Zielformat für Bild-Import:");
    EXPECT_EQ(rows, 4) << "a grey frame offers no weighted grey";
    const Arry& z = client->At(0)->Z;
    ASSERT_EQ(z.NumDims(), 2);
    ASSERT_EQ(z.DimSize(0), 3);
    dRGB16 px;
    std::memcpy(&px, z.Array2DElementPtr(2, 1), sizeof px);
    EXPECT_EQ(px.r, 2008);
    EXPECT_EQ(px.g, 2008);

    // The mean grey keeps the fraction of 8-bit units.
    driver.OnNextModal([](win::Window& w) { ChooseRow(w, 2); });
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 0), 1) << BoxTexts();
    EXPECT_NEAR(client->At(0)->Z.Array2DElement(1, 0), 1001 * 3 * 0.001302083333, 1e-9);

    // A video of several key frames asks which one; the first is kept here.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") == 0) {
        const std::string avi = folder.File("film.avi");
        ASSERT_EQ(std::system(("ffmpeg -loglevel quiet -y -f lavfi -i color=c=red:s=6x4:d=0.2 "
                               "-c:v rawvideo -pix_fmt bgr24 " +
                               avi)
                                  .c_str()),
                  0);
        std::string question;
        driver.OnNextModal([&](win::Window& w) {
            question = w.GetWindowText();
            driver.OnNextModal([](win::Window& f) { ChooseRow(f, 1); });
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, avi.c_str(), 0), 1) << BoxTexts();
        EXPECT_EQ(question, "Bild aus Video laden:");
        const Arry& frame = client->At(0)->Z;
        ASSERT_EQ(frame.NumDims(), 2);
        EXPECT_EQ(frame.DimSize(0), 6);
        std::memcpy(&px, frame.Array2DElementPtr(0, 0), sizeof px);
        EXPECT_GT(px.r, 0xF000);
        EXPECT_LT(px.g, 0x1000);
    }

    // A damaged FITS file gives the reader's message.
    const std::string bad = folder.File("kaputt.fits");
    std::ofstream(bad) << "SIMPLE  =                    T";
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, bad.c_str(), 0), 0);
    EXPECT_NE(BoxTexts().find("Die FITS-Datei konnte nicht geöffnet werden!"), std::string::npos)
        << BoxTexts();
}

// The import dialog's last choice opens the file in an image window instead of
// a data set: no set is made or changed.
TEST_F(DsetObjectsTest, AnImageFileCanBeOpenedInAnImageWindowInstead) {
    const std::string file = folder.File("foto.png");
    ASSERT_TRUE(Picture().save(QString::fromStdString(file), "PNG"));
    StartupFileHandlers& handlers = FileLinkHandlers();
    const auto kept = handlers.image;
    static std::vector<std::string> opened;
    opened.clear();
    handlers.image = [](Velquo&, const char* path, const win::POINT*) { opened.push_back(path); };
    const int32_t sets = client->Count();
    driver.OnNextModal([&](win::Window& w) { ChooseRow(w, 4); });
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 0), 1) << BoxTexts();
    handlers.image = kept;
    EXPECT_EQ(opened, std::vector<std::string>{file});
    EXPECT_EQ(client->Count(), sets) << "no set is made";
}

// The file-information dialog's load request: an array record goes into a new
// set (a grid to Z), a text record is refused, a bad index named.
// Text images and the headerless camera frames open through the image readers
// too: a text table's first row is the picture's top, a camera word is unrotated.
TEST_F(DsetObjectsTest, TextImagesAndCameraFramesOpenIntoASet) {
    const std::string table = folder.File("lockin.txt");
    std::ofstream(table, std::ios::binary) << "#TSG Lock-In data consisting of 2 lines with 3 "
                                              "values\n1 2 3\n400,5 5 6\n";
    driver.OnNextModal([](win::Window& w) { ChooseRow(w, 1); });
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, table.c_str(), 0), 1) << BoxTexts();
    const Arry& z = client->At(0)->Z;
    ASSERT_EQ(z.NumDims(), 2);
    ASSERT_EQ(z.DimSize(0), 3);
    ASSERT_EQ(z.DimSize(1), 2);
    dRGB16 px;
    std::memcpy(&px, z.Array2DElementPtr(0, 1), sizeof px);
    EXPECT_EQ(px.r, 1);
    std::memcpy(&px, z.Array2DElementPtr(0, 0), sizeof px);
    EXPECT_EQ(px.b, 400) << "the decimal comma, the fraction cut";

    const std::string frame = folder.File("kamera.raw");
    {
        std::vector<char> bytes(712320, 0);
        bytes[0] = char(0x30);
        bytes[1] = char(0x12);
        std::ofstream(frame, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    driver.OnNextModal([](win::Window& w) { ChooseRow(w, 2); });
    EXPECT_EQ(client->Files().ImportFileInto(kImportModeAuto, frame.c_str(), 0), 1) << BoxTexts();
    const Arry& grid = client->At(0)->Z;
    ASSERT_EQ(grid.DimSize(0), 688);
    ASSERT_EQ(grid.DimSize(1), 516);
    EXPECT_NEAR(grid.Array2DElement(0, 515), 0x0123 * 3 * 0.001302083333, 1e-9);
}

TEST_F(DsetObjectsTest, SingleRecordsOfAnXdfFileLoadByTheirType) {
    const std::string file = folder.File("objekte.xdf");
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(file.c_str(), 0, nullptr), nullptr);
        Arry grid;
        StoreGrid(grid, 2, 3, [](int32_t i, int32_t j) { return double(i + 10 * j); });
        ASSERT_EQ(xdf.WriteArray(grid, 0, 1), nullptr);
        ASSERT_EQ(xdf.WriteText("nur Text", 2), nullptr);
        char layers[ClientLayers::kLayerCount][ClientLayers::kLayerNameSize] = {};
        std::strcpy(layers[1], "Messungen");
        ASSERT_EQ(xdf.WriteFixedRecord(kXdfLayerNames, layers, sizeof layers, 3), nullptr);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
    driver.OnNextModal([](win::Window& w) {
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "3");
        TestDriver::Click(w, win::IDOK);
    });
    EXPECT_EQ(client->Files().ImportXdfObject(0, file.c_str(), 0), 1) << BoxTexts();
    ASSERT_EQ(client->Count(), 3);
    EXPECT_EQ(client->At(2)->Z.DimSize(0), 2);
    EXPECT_EQ(client->At(2)->Z.Array2DElement(1, 2), 21);
    EXPECT_EQ(client->At(2)->Source(), file);

    // The layer names go to the client's layers.
    EXPECT_EQ(client->Files().ImportXdfObject(0, file.c_str(), 2), 0);
    EXPECT_STREQ(client->Layers().LayerName(2), "Messungen");
    EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();

    EXPECT_EQ(client->Files().ImportXdfObject(0, file.c_str(), 1), 0);
    EXPECT_EQ(client->Files().ImportXdfObject(0, file.c_str(), 40), 0);
    ASSERT_EQ(driver.Boxes().size(), 2u) << BoxTexts();
    EXPECT_NE(driver.Boxes()[0].text.find("Objekte dieses Typs können nicht in Datensätze geladen "
                                          "werden!"),
              std::string::npos);
    EXPECT_NE(driver.Boxes()[1].text.find("Ungültiger Objektindex!"), std::string::npos);
}

// The plot-object export explains that a plot needs no export, and Yes makes a
// plot of the data.
TEST_F(DsetObjectsTest, ThePlotObjectExportOffersToMakeAPlot) {
    client->SetActiveDataSet(0);
    driver.AnswerNextBox(win::IDYES);
    client->Send(win::WM_COMMAND, CM_EXPORTPLOTOBJECT, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Plot als Objekt exportieren");
    EXPECT_NE(FindPlotWindow(client, 1), nullptr);
}

// "Datei > Importieren > Bilddatei..." opens on the image entry, which lists the
// packed FITS forms the import reads besides the plain extensions.
TEST_F(DsetObjectsTest, TheImageImportListsPackedFitsFiles) {
    win::FileDialogRequest asked;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        asked = request;
        return win::FileDialogResult{};
    });
    client->Send(win::WM_COMMAND, win::WPARAM(7169), 0);
    win::SetFileDialogHookForTesting(nullptr);
    // The chosen entry's patterns, as the dialog shows them: "… (*.a *.b)".
    const std::vector<std::string> entries = win::SplitFileFilter(asked.filter);
    ASSERT_GE(asked.filterIndex, 1);
    ASSERT_LE(size_t(asked.filterIndex), entries.size()) << asked.filter;
    const std::string& entry = entries[size_t(asked.filterIndex - 1)];
    EXPECT_EQ(entry.rfind("Bilddateien", 0), 0u) << entry;
    const std::string patterns =
        " " + entry.substr(entry.rfind(" (") + 2, entry.size() - entry.rfind(" (") - 3) + " ";
    for (const char* p : {"*.fits.gz", "*.fit.gz", "*.fts.gz", "*.fz", "*.fits", "*.png", "*.dim"})
        EXPECT_NE(patterns.find(std::string(" ") + p + " "), std::string::npos)
            << p << " in " << entry;
}

// Every import and export command of the main menu is enabled and reaches its
// operation, which asks the user first (cancelled here).
TEST_F(DsetObjectsTest, TheMenusImportAndExportCommandsReachTheirOperations) {
    struct Case {
        int id;
        const char* asks; // a file dialog's title, a dialog's or a box's caption
    };
    const Case cases[] = {
        {7165, "Datei-Import"},
        {7166, "Asyst-Datei importieren (*.dat)"},
        {7167, "Text-Datei importieren (*.txt)"},
        {7168, "Kennlinien-Datei importieren (*.dat)"},
        {7169, "Bitmap-Grafik importieren (*.bmp, *.png, *.jpg, *.tif, *.avi)"},
        {7170, "Excel Arbeitsmappe importieren (*.xls)"},
        {7171, "Datei im Binärformat importieren"},
        {7172, "Datensätze als Text exportieren:"},
        {7173, "Datensätze als Bitmap-Grafik exportieren"},
        {7177, "Datensätze als Excel Arbeitsmappe exportieren"},
        {7178, "Datensätze nach Asyst exportieren"},
        {7179, "Plot als Objekt exportieren"},
    };
    std::string asked;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        asked = request.title;
        return win::FileDialogResult{};
    });
    for (const Case& c : cases) {
        win::CommandEnabler ce;
        ce.id = win::UINT(c.id);
        win::Window::RouteCommandEnable(client, ce);
        EXPECT_TRUE(ce.enabled) << c.id;
        asked.clear();
        driver.ClearBoxes();
        const int runs = driver.ModalRuns();
        if (c.id == 7172 || c.id == 7173 || c.id == 7177 || c.id == 7178)
            driver.OnNextModal([&](win::Window& w) {
                asked = w.GetWindowText();
                TestDriver::Click(w, win::IDCANCEL);
            });
        if (c.id == 7179) driver.AnswerNextBox(win::IDNO);
        client->Send(win::WM_COMMAND, win::WPARAM(c.id), 0);
        if (c.id == 7179) {
            ASSERT_EQ(driver.Boxes().size(), 1u) << c.id;
            asked = driver.Boxes()[0].caption;
            EXPECT_NE(driver.Boxes()[0].text.find("Velquo-Diagramm"), std::string::npos);
        }
        EXPECT_EQ(asked, c.asks) << c.id;
        EXPECT_LE(driver.ModalRuns() - runs, 1) << c.id;
    }
    win::SetFileDialogHookForTesting(nullptr);
    // Without a set that holds arrays there is nothing to export.
    MakeSets(1);
    for (int id : {7172, 7173, 7177, 7178}) {
        win::CommandEnabler ce;
        ce.id = win::UINT(id);
        win::Window::RouteCommandEnable(client, ce);
        EXPECT_FALSE(ce.enabled) << id;
    }
}

// The automatic import takes several files from one dialog: the text-format
// dialog comes once and offers to take its format for all, the target once, and
// the files fill consecutive sets.
TEST_F(DsetObjectsTest, SeveralFilesChosenAtOnceImportAsOneSeries) {
    const std::string a = folder.File("a.txt"), b = folder.File("b.txt");
    std::ofstream(a) << "1 10\n2 20\n";
    std::ofstream(b) << "1 30\n2 40\n";
    bool multi = false;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        multi = request.multiSelect;
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {a, b};
        return result;
    });
    std::vector<std::string> asked;
    const auto answer = [&](win::Window& w) {
        asked.push_back(w.GetWindowText());
        if (D(w).GetDlgItem(IDC_TEXT_OK_FOR_ALL)) {
            TestDriver::Click(w, IDC_TEXT_OK_FOR_ALL);
        } else {
            TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
            TestDriver::Click(w, win::IDOK);
        }
    };
    driver.OnNextModal(answer);
    driver.OnNextModal(answer);
    client->Send(win::WM_COMMAND, CM_IMPORTAUTO, 0);
    win::SetFileDialogHookForTesting(nullptr);
    EXPECT_TRUE(multi);
    EXPECT_EQ(driver.ModalRuns(), 2) << BoxTexts();
    ASSERT_EQ(client->Count(), 3) << BoxTexts();
    EXPECT_EQ(Values(client->At(1)->Y), (std::vector<double>{10, 20}));
    EXPECT_EQ(Values(client->At(2)->Y), (std::vector<double>{30, 40}));
    EXPECT_EQ(client->At(2)->Source(), b);
}

// The file menu of the main window shows the data files used last as it opens,
// also those added since the menu was built.
TEST_F(DsetObjectsTest, TheOpeningFileMenuShowsTheFilesUsedLast) {
    client->Files().recentFiles.Clean([](const std::string&) { return true; });
    const std::string file = folder.File("zuletzt.xdf");
    {
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(file.c_str(), 0, nullptr), nullptr);
        d2DSet set;
        Store(set.X, {1, 2});
        Store(set.Y, {3, 4});
        ASSERT_EQ(xdf.WriteDataSet(set, 0, 0, "z", 0), nullptr);
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
    driver.OnNextModal([](win::Window& w) {
        TestDriver::Click(w, IDC_SEL_ALL);
        TestDriver::Click(w, win::IDOK);
    });
    ASSERT_EQ(client->Files().ImportFileInto(kImportModeLoad, file.c_str(), 0), 1) << BoxTexts();
    QMenuBar* bar = frame->MainWindow()->menuBar();
    ASSERT_FALSE(bar->actions().isEmpty());
    QMenu* fileMenu = bar->actions().front()->menu();
    ASSERT_NE(fileMenu, nullptr);
    const auto entry = [&]() -> QAction* {
        for (QAction* a : fileMenu->actions())
            if (a->data().toInt() == DsetFiles::kRecentFileBase) return a;
        return nullptr;
    };
    for (int opening = 0; opening < 2; ++opening) {
        Q_EMIT fileMenu->aboutToShow();
        QAction* first = entry();
        ASSERT_NE(first, nullptr) << opening;
        EXPECT_EQ(first->text().toStdString(), "&1  " + file);
        EXPECT_TRUE(first->isEnabled());
        int runs = 0;
        for (QAction* a : fileMenu->actions())
            runs += a->data().toInt() == DsetFiles::kRecentFileBase;
        EXPECT_EQ(runs, 1) << "the run is shown once";
    }
}

} // namespace
