// Masters loaded from image files through the "Nachbearbeitung" menu, switched by
// Ctrl+D and the flat entry, and removed: the frames, names, paths and options,
// the sensor temperature taken from the file name, the file dialog's title, and
// the bad-pixel data removed with their entry.
#include "image/window/masters/master_load.h"

#include "image_window_fixture.h"
#include "support/shell/window_menus_check.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/window/masters/bad_pixel_commands.h"
#include "image/window/view/compute_image.h"
#include "image/window/files/image_file_open.h"
#include "image/geometry/image_rect.h"
#include "image/calib/masters/master_frame.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"
#include "image/window/file_operations.h"
#include "image/window/image_window_codes.h"
#include "image/window/section_operations.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kMasterWidth = 8, kMasterHeight = 6;

Arry Picture(uint16_t base, int32_t dx, int32_t dy) {
    Arry a;
    MakePixelArray(a, kMasterWidth, kMasterHeight);
    for (int32_t y = 0; y < kMasterHeight; ++y)
        for (int32_t x = 0; x < kMasterWidth; ++x) {
            const auto v = uint16_t(base + dx * x + dy * y);
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

class MasterLoadTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        folder = fs::temp_directory_path() / ("velquo_masterload_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        view->SetLocalImage(Picture(5000, 10, 1));
        Settle();
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        fs::remove_all(folder);
        ImageWindowTest::TearDown();
    }
    std::string WriteFrame(const std::string& name, const Arry& frame, uint16_t colour = 0x0001) {
        const std::string path = folder.string() + "/" + name;
        EXPECT_EQ(WriteFitsImage(path, frame, false, colour, nullptr, FitsWriteOptions{}), nullptr);
        return path;
    }
    // The next file dialogs choose `path` (none: they are cancelled); their
    // titles are kept.
    void ChooseInFileDialogs(const std::string& path) {
        win::SetFileDialogHookForTesting([this, path](const win::FileDialogRequest& request) {
            titles.push_back(request.title);
            filters.push_back(request.filter);
            win::FileDialogResult result;
            result.accepted = !path.empty();
            if (result.accepted) result.names = {path};
            return std::optional<win::FileDialogResult>(result);
        });
    }
    bool Choose(int id) {
        view->AsWindow().Widget()->setFocus();
        const bool chosen = menucheck::Choose(*frame, id);
        Settle();
        return chosen;
    }
    void CtrlD() {
        view->AsWindow().Widget()->setFocus();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key_D, Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    bool On(uint16_t option) const { return (view->Settings().procFlags & option) != 0; }
    static Arry Shown(ImageWindow& v) {
        Arry out;
        EXPECT_TRUE(ComputeImage(v, &out, kCiAllChannels | kCiWholeImage, nullptr));
        return out;
    }

    fs::path folder;
    std::vector<std::string> titles;
    std::vector<std::string> filters;
    win::TestDriver driver;
};

using win::TestDriver;

// "Master-Dark laden...": the file's frame becomes the dark, named by the file,
// kept by its path, switched on, and the temperature of the name is recorded
// switched off (−trunc((−10 + 274) · 64)). Ctrl+D switches the subtraction off
// and on; "Master-Dark löschen" removes the dark, after which Ctrl+D offers the
// file dialog again (cancelled here: nothing changes).
TEST_F(MasterLoadTest, ADarkLoadedFromItsFileIsSwitchedAndRemoved) {
    const std::string path = WriteFrame("dark_-10°C_300s.fits", Picture(100, 0, 7));
    ChooseInFileDialogs(path);
    ASSERT_TRUE(Choose(CM_BV_LOADDARK));
    EXPECT_EQ(titles, std::vector<std::string>{"Master-Dark auswählen (*.bmp, *.png, ...)"});
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(PixelAt(dark.image, 3, 2)->r, 114);
    EXPECT_STREQ(dark.name.Text(), "dark_-10°C_300s.fits");
    EXPECT_STREQ(dark.path.Text(), path.c_str());
    EXPECT_TRUE(dark.KeptByPath());
    EXPECT_TRUE(On(kProcDarkSubtraction));
    EXPECT_EQ(view->Settings().darkTemp, -16896);
    const Arry subtracted = Shown(*view);

    CtrlD();
    EXPECT_FALSE(On(kProcDarkSubtraction));
    const Arry plain = Shown(*view);
    // The dark is 100 + 7 y: the rendering differs by row, the same in a row.
    EXPECT_NE(PixelAt(plain, 4, 5)->r, PixelAt(subtracted, 4, 5)->r);
    CtrlD();
    EXPECT_TRUE(On(kProcDarkSubtraction));
    EXPECT_EQ(PixelAt(Shown(*view), 4, 5)->r, PixelAt(subtracted, 4, 5)->r);

    ASSERT_TRUE(Choose(CM_BV_REMOVEDARK));
    EXPECT_TRUE(view->Master(kMasterDark)->IsEmpty());
    EXPECT_FALSE(On(kProcDarkSubtraction));
    EXPECT_EQ(PixelAt(Shown(*view), 4, 5)->r, PixelAt(plain, 4, 5)->r);
    ChooseInFileDialogs("");
    CtrlD();
    EXPECT_EQ(titles.size(), 2u);
    EXPECT_TRUE(view->Master(kMasterDark)->IsEmpty());
    EXPECT_FALSE(On(kProcDarkSubtraction));
}

// The flat through its own entries: loaded (its dialog title), the correction
// switched by "Flat-Korrektur durchführen", removed by "Master-Flat löschen". A
// flat's file name names no temperature.
TEST_F(MasterLoadTest, AFlatIsLoadedSwitchedAndRemovedByItsEntries) {
    const std::string path = WriteFrame("flat_20°C.fits", Picture(30000, 100, 0));
    ChooseInFileDialogs(path);
    const int16_t darkTemp = view->Settings().darkTemp;
    ASSERT_TRUE(Choose(CM_BV_LOADFLAT));
    EXPECT_EQ(titles, std::vector<std::string>{"Master-Flat auswählen (*.bmp, *.png, ...)"});
    const MasterFrame& flat = *view->Master(kMasterFlat);
    ASSERT_FALSE(flat.IsEmpty());
    EXPECT_EQ(PixelAt(flat.image, 5, 1)->g, 30500);
    EXPECT_TRUE(On(kProcFlatField));
    EXPECT_EQ(view->Settings().darkTemp, darkTemp);
    ASSERT_TRUE(Choose(CM_BV_FLATUSE));
    EXPECT_FALSE(On(kProcFlatField));
    ASSERT_TRUE(Choose(CM_BV_FLATUSE));
    EXPECT_TRUE(On(kProcFlatField));
    ASSERT_TRUE(Choose(CM_BV_REMOVEFLAT));
    EXPECT_TRUE(view->Master(kMasterFlat)->IsEmpty());
    EXPECT_FALSE(On(kProcFlatField));
    EXPECT_EQ(titles.size(), 1u);
}

// A grey bias counts as RAW; its file's temperature goes to the bias temperature.
// "Biasframe entfernen" removes it.
TEST_F(MasterLoadTest, ABiasIsLoadedWithItsTemperatureAndRemoved) {
    const std::string path = WriteFrame("bias_5°C.fits", Picture(200, 0, 0));
    ChooseInFileDialogs(path);
    ASSERT_TRUE(Choose(CM_BV_LOADBIAS));
    EXPECT_EQ(titles, std::vector<std::string>{"Master-Bias auswählen (*.bmp, *.png, ...)"});
    const MasterFrame& bias = *view->Master(kMasterBias);
    ASSERT_FALSE(bias.IsEmpty());
    EXPECT_EQ(PixelAt(bias.image, 0, 0)->b, 200);
    EXPECT_TRUE(bias.flags & kMasterRaw);
    EXPECT_EQ(view->Settings().biasTemp, -17856); // −trunc(279 · 64)
    ASSERT_TRUE(Choose(CM_BV_REMOVEBIAS));
    EXPECT_TRUE(view->Master(kMasterBias)->IsEmpty());
}

// With bad-pixel data held, a loaded dark is filled at the listed pixel when the
// user says Yes; "Badpixel- und Crop-Daten entfernen" removes the data.
TEST_F(MasterLoadTest, ALoadedDarkIsFilledAtTheBadPixelsAndTheDataRemoved) {
    const std::string list = folder.string() + "/bad.txt";
    // Pixel (3, 2) of the image, rows counted from the top in the file.
    std::ofstream(list) << "height " << kMasterHeight << "\n3, " << (kMasterHeight - 1 - 2) << "\n";
    ASSERT_TRUE(ReadBadPixelFile(*view, list));
    ASSERT_EQ(BadPixelCount(*view), 1);
    Arry dark = Picture(100, 0, 0);
    *PixelAt(dark, 3, 2) = MakeRGB16(9000, 9000, 9000);
    ChooseInFileDialogs(WriteFrame("dark.fits", dark));
    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(Choose(CM_BV_LOADDARK));
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes().back().caption, "Master-Dark geladen:");
    EXPECT_EQ(driver.Boxes().back().text,
              "Soll das neue Master-Dark nach den aktuellen Badpixeldaten interpoliert werden?");
    EXPECT_EQ(PixelAt(view->Master(kMasterDark)->image, 3, 2)->r, 100);
    ASSERT_TRUE(Choose(CM_BV_REMOVEBADPIXEL));
    EXPECT_TRUE(view->Master(kMasterBadPixel)->IsEmpty());
}

// New bad-pixel data read from their file ("Badpixel- und Crop-Daten aus Datei
// laden...") offer the fill to the master dark in use: Yes fills it.
TEST_F(MasterLoadTest, NewBadPixelDataOfferTheFillToTheDark) {
    Arry dark = Picture(100, 0, 0);
    *PixelAt(dark, 3, 2) = MakeRGB16(9000, 9000, 9000);
    ChooseInFileDialogs(WriteFrame("dark.fits", dark));
    ASSERT_TRUE(Choose(CM_BV_LOADDARK));
    ASSERT_EQ(PixelAt(view->Master(kMasterDark)->image, 3, 2)->r, 9000);
    const std::string list = folder.string() + "/bad.txt";
    std::ofstream(list) << "height " << kMasterHeight << "\n3, " << (kMasterHeight - 1 - 2) << "\n";
    ChooseInFileDialogs(list);
    driver.AnswerNextBox(win::IDYES); // go on although the image is not from a file
    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(Choose(CM_BV_LOADBADPIXELS));
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes().back().caption, "Neue Badpixeldaten gelesen:");
    EXPECT_EQ(driver.Boxes().back().text,
              "Soll das Master-Dark (und ggf. -Bias) nach den neuen Badpixeldaten interpoliert "
              "werden?");
    EXPECT_EQ(PixelAt(view->Master(kMasterDark)->image, 3, 2)->r, 100);
}

// A dark loaded from its file is kept by its path: the image-processing file
// stores only the path, and opening it reads the dark from its file again (still
// switched on). When the file has gone the user is told and asked for another;
// cancelled, the dark goes and is switched off.
TEST_F(MasterLoadTest, ADarkKeptByItsFileComesBackWithTheDocument) {
    const std::string darkPath = WriteFrame("dark.fits", Picture(100, 0, 7));
    ChooseInFileDialogs(darkPath);
    ASSERT_TRUE(Choose(CM_BV_LOADDARK));
    ASSERT_TRUE(view->Master(kMasterDark)->KeptByPath());
    const std::string dim = folder.string() + "/bild.dim";
    ChooseInFileDialogs(dim);
    ASSERT_TRUE(view->FileOps().SaveDim(false));

    BitmapFrame* second = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(second, nullptr);
    Settle();
    ASSERT_TRUE(second->View()->FileOps().OpenDimFile(dim.c_str()));
    const MasterFrame& back = *second->View()->Master(kMasterDark);
    ASSERT_FALSE(back.IsEmpty());
    EXPECT_EQ(PixelAt(back.image, 2, 3)->r, 121);
    EXPECT_STREQ(back.path.Text(), darkPath.c_str());
    EXPECT_TRUE(second->View()->Settings().procFlags & kProcDarkSubtraction);

    fs::remove(darkPath);
    BitmapFrame* third = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(third, nullptr);
    Settle();
    ChooseInFileDialogs("");
    ASSERT_TRUE(third->View()->FileOps().OpenDimFile(dim.c_str()));
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes().back().text.find(
                  "Die eingetragene Master-Dark Datei konnte nicht gefunden werden!"),
              std::string::npos)
        << driver.Boxes().back().text;
    EXPECT_TRUE(third->View()->Master(kMasterDark)->IsEmpty());
    EXPECT_FALSE(third->View()->Settings().procFlags & kProcDarkSubtraction);
}

// A bad-pixel file with a crop, loaded for an image read from a file: the image
// is read again cut by the crop, and a section moves with the crop's corner. A
// file without anything, answered Ja, removes the data and the crop again.
TEST_F(MasterLoadTest, ABadPixelFileWithACropReadsTheImageAgainCut) {
    const std::string light = WriteFrame("light.fits", Picture(5000, 10, 1));
    ASSERT_TRUE(OpenImageFileIntoView(*view, light.c_str()));
    Settle();
    ASSERT_EQ(view->GetSourceArray()->DimSize(0), kMasterWidth);
    ImageRect* section = view->SectionOps().GetSection(0);
    ASSERT_NE(section, nullptr);
    section->x = AxisRange{3, 4, 1};
    section->y = AxisRange{2, 3, 1};
    const std::string list = folder.string() + "/crop.txt";
    std::ofstream(list) << "crop 2 1 0 1\n";
    ChooseInFileDialogs(list);
    // The question how sections follow the crop: taken as it stands.
    driver.OnNextModal([](win::Window& w) { TestDriver::PressKey(w, Qt::Key_Return); });
    ASSERT_TRUE(Choose(CM_BV_LOADBADPIXELS));
    const Arry* shown = view->GetSourceArray();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->DimSize(0), kMasterWidth - 3);
    EXPECT_EQ(shown->DimSize(1), kMasterHeight - 1);
    // Column 2, row 1 of the file is the corner now: 5000 + 10·2 + 1.
    EXPECT_EQ(PixelAt(*const_cast<Arry*>(shown), 0, 0)->r, 5021);
    EXPECT_EQ(section->x.start, 1u);
    EXPECT_EQ(section->y.start, 1u);

    const std::string empty = folder.string() + "/empty.txt";
    std::ofstream(empty) << "# nothing\n";
    ChooseInFileDialogs(empty);
    driver.AnswerNextBox(win::IDYES);
    driver.OnNextModal([](win::Window& w) { TestDriver::PressKey(w, Qt::Key_Return); });
    ASSERT_TRUE(Choose(CM_BV_LOADBADPIXELS));
    EXPECT_TRUE(view->Master(kMasterBadPixel)->IsEmpty());
    EXPECT_EQ(view->GetSourceArray()->DimSize(0), kMasterWidth);
    EXPECT_EQ(view->GetSourceArray()->DimSize(1), kMasterHeight);
}

// "Badpixel- und Crop-Daten aus Datei laden..." on an image that is not from a
// file asks first (No: no file dialog); the file is then chosen under its own
// title and types, and the folder dialog shared with the darks keeps its own types.
TEST_F(MasterLoadTest, TheBadPixelFileIsChosenAfterTheQuestionUnderItsOwnTitle) {
    const std::string list = folder.string() + "/bad.txt";
    std::ofstream(list) << "height " << kMasterHeight << "\n3, 1\n";
    ChooseInFileDialogs(list);
    driver.AnswerNextBox(win::IDNO);
    ASSERT_TRUE(Choose(CM_BV_LOADBADPIXELS));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Crop & Badpixel-Korrektur konfigurieren");
    EXPECT_TRUE(titles.empty());
    EXPECT_TRUE(view->Master(kMasterBadPixel)->IsEmpty());

    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(Choose(CM_BV_LOADBADPIXELS));
    ASSERT_EQ(titles, std::vector<std::string>{"Bad-Pixel Datei auswählen"});
    EXPECT_EQ(filters.back(), "Textdateien (*.txt, *.asc)|*.txt;*.asc|Datenfelder (*.xdf)|*.xdf|"
                              "Alle Dateien (*.*)|*.*|");
    EXPECT_EQ(BadPixelCount(*view), 1);

    const std::string dark = WriteFrame("dark.fits", Picture(100, 0, 0));
    ChooseInFileDialogs(dark);
    ASSERT_TRUE(Choose(CM_BV_LOADDARK));
    EXPECT_EQ(filters.back().find("Textdateien"), std::string::npos) << filters.back();
}

// Filling a RAW dark (a grey dark counts as RAW, and "Dark ist RAW" is on) asks
// first, since the reader subtracts it before the bad pixels are filled: No
// leaves it, Yes fills it. The bias is asked about twice; Abbrechen at the
// second question leaves it.
TEST_F(MasterLoadTest, FillingARawDarkOrBiasAsksFirst) {
    // A colour picture on display: the grey dark stays RAW when its question
    // ("als RAW-Bild eingestuft") is ignored.
    Arry light;
    MakePixelArray(light, kMasterWidth, kMasterHeight);
    for (int32_t y = 0; y < kMasterHeight; ++y)
        for (int32_t x = 0; x < kMasterWidth; ++x)
            *PixelAt(light, x, y) = MakeRGB16(5000, 6000, uint16_t(7000 + x));
    view->SetLocalImage(light);
    Settle();
    Arry frame = Picture(100, 0, 0);
    *PixelAt(frame, 3, 2) = MakeRGB16(9000, 9000, 9000);
    ChooseInFileDialogs(WriteFrame("dark.fits", frame));
    driver.AnswerNextBox(win::IDCANCEL);
    ASSERT_TRUE(Choose(CM_BV_LOADDARK));
    ChooseInFileDialogs(WriteFrame("bias.fits", frame));
    ASSERT_TRUE(Choose(CM_BV_LOADBIAS));
    ASSERT_TRUE(view->Master(kMasterDark)->flags & kMasterRaw);
    ASSERT_TRUE(view->Settings().rawFlags & kRawDarkIsRaw);
    const std::string list = folder.string() + "/bad.txt";
    std::ofstream(list) << "height " << kMasterHeight << "\n3, " << (kMasterHeight - 1 - 2) << "\n";
    ASSERT_TRUE(ReadBadPixelFile(*view, list));
    const char* question = "Raw-Darks und -Bias brauchen nicht interpoliert werden, weil der "
                           "Raw-Abzug schon vor der Badpixel-Korrektur durchgeführt wird!\n\n"
                           "Soll die Interpolation trotzdem durchgeführt werden?";
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDNO);
    ASSERT_TRUE(Choose(CM_BV_BADPIXELDARK));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, question);
    EXPECT_EQ(driver.Boxes()[0].caption, "Badpixel-Interpolation von Korrekturbildern");
    EXPECT_EQ(PixelAt(view->Master(kMasterDark)->image, 3, 2)->r, 9000);
    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(Choose(CM_BV_BADPIXELDARK));
    EXPECT_EQ(PixelAt(view->Master(kMasterDark)->image, 3, 2)->r, 100);
    EXPECT_STREQ(view->Master(kMasterDark)->name.Text(), "BadPix(1)dark.fits");

    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDYES);
    driver.AnswerNextBox(win::IDCANCEL);
    ASSERT_TRUE(Choose(CM_BV_BADPIXELBIAS));
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[1].text,
              "Achtung: Bias-Bilder werden bei Bedarf immer neu geladen. Für eine dauerhafte "
              "Badpixel-Korrektur muss ein Bias als Light oder Dark ausgewählt, interpoliert und "
              "gespeichert werden!");
    EXPECT_EQ(PixelAt(view->Master(kMasterBias)->image, 3, 2)->r, 9000);
    driver.AnswerNextBox(win::IDYES);
    driver.AnswerNextBox(win::IDOK);
    ASSERT_TRUE(Choose(CM_BV_BADPIXELBIAS));
    EXPECT_EQ(PixelAt(view->Master(kMasterBias)->image, 3, 2)->r, 100);
}

// A bias chosen for the dark's scaling must have the dark's size: one of another
// size is dropped with a message.
TEST_F(MasterLoadTest, ABiasOfAnotherSizeThanTheDarkIsDropped) {
    ChooseInFileDialogs(WriteFrame("dark.fits", Picture(100, 0, 0)));
    ASSERT_TRUE(Choose(CM_BV_LOADDARK));
    Arry small;
    MakePixelArray(small, kMasterWidth - 2, kMasterHeight);
    ChooseInFileDialogs(WriteFrame("bias.fits", small));
    driver.ClearBoxes();
    ASSERT_TRUE(Choose(CM_BV_LOADBIAS));
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes().back().text,
              "Bias und Dark müssen dieselbe Größe haben!\nDas Bias wird abgeschaltet.");
    EXPECT_EQ(driver.Boxes().back().caption, "Fehler mit dem Bias-Frame");
    EXPECT_TRUE(view->Master(kMasterBias)->IsEmpty());
}

// A grey bias beside a colour dark is asked about once: Ja treats it like the
// dark (not RAW), Nein drops it, Abbrechen keeps it as it looks (RAW); settled
// either way, so a second load of the same question's answer is not asked again.
TEST_F(MasterLoadTest, AGreyBiasBesideAColourDarkIsAskedAbout) {
    Arry colour;
    MakePixelArray(colour, kMasterWidth, kMasterHeight);
    for (int32_t y = 0; y < kMasterHeight; ++y)
        for (int32_t x = 0; x < kMasterWidth; ++x)
            *PixelAt(colour, x, y) = MakeRGB16(100, 200, 300);
    ChooseInFileDialogs(WriteFrame("dark.fits", colour, 0));
    ASSERT_TRUE(Choose(CM_BV_LOADDARK));
    ASSERT_FALSE(view->Master(kMasterDark)->flags & kMasterRaw);
    const std::string bias = WriteFrame("bias.fits", Picture(50, 0, 0));
    struct Case {
        int answer;
        bool kept;
        uint32_t flags; // of 0x18
    };
    for (const Case& c : {Case{win::IDYES, true, 0x10}, Case{win::IDNO, false, 0},
                          Case{win::IDCANCEL, true, 0x18}}) {
        ChooseInFileDialogs(bias);
        driver.ClearBoxes();
        driver.AnswerNextBox(c.answer);
        ASSERT_TRUE(Choose(CM_BV_LOADBIAS));
        ASSERT_EQ(driver.Boxes().size(), 1u) << c.answer;
        EXPECT_EQ(driver.Boxes()[0].text,
                  "Das Bias scheint ein RAW-Bild zu sein, während das Dark als Farbbild "
                  "eingestuft wurde!\n\nSoll das Bias wie das Dark behandelt werden?\n"
                  "(Abschalten mit Nein, ignorieren mit Abbrechen)");
        const MasterFrame& b = *view->Master(kMasterBias);
        EXPECT_EQ(!b.IsEmpty(), c.kept) << c.answer;
        if (c.kept) {
            EXPECT_EQ(b.flags & 0x18u, c.flags) << c.answer;
        }
    }
}

TEST(MasterLoadNames, TheTemperatureIsReadFromTheFileName) {
    struct Case {
        const char* name;
        bool found;
        double celsius;
    };
    const Case cases[] = {
        {"/data/dark_-10°C_300s.fits", true, -10},
        {"dark-10°C-300s", true, 10}, // the '-' joins the name's parts
        {"-10°C-300s", true, -10},    // ... but not at the start
        {"dark--10°C-300s", true, -10},
        {"dark_12°C5.fits", true, 12.5}, // a digit after the unit adds its tenth
        {"dark_1.5°C7.fits", true, 1.5}, // not after a decimal point
        {"°C12.fits", false, 0},
        {"dark_°C.fits", false, 0},
        {"dark.fits", false, 0},
        {"d:\\frames\\dark 7°C.fit", true, 7},
    };
    for (const Case& c : cases) {
        double t = 99;
        EXPECT_EQ(TemperatureFromFileName(c.name, t), c.found) << c.name;
        if (c.found) {
            EXPECT_DOUBLE_EQ(t, c.celsius) << c.name;
        }
    }
    EXPECT_EQ(TemperatureToCode(10, false), -18176);
}

} // namespace
