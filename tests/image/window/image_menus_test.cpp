// The image window's menus as the main window's menu bar shows them while it is
// active: the capture, master and bad-pixel commands are on the full menu with
// the enabled state their conditions give, every enabled item is answered, and
// "Speichern" writes the image through its choice dialog and the file dialog.
#include "support/shell/window_menus_check.h"
#include "image/calib/masters/master_frame.h"
#include "image/stack/align/align_settings.h"
#include "file_dialog_answer.h"
#include "image_window_fixture.h"
#include "core/arrays/arry.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_file_iter.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/window/section_operations.h"
#include "image/window/view/image_commands.h"
#include "image/window/list/image_list_commands.h"
#include "image/window/align/auto_align.h"
#include "uikit/dialogs/input_dialogs.h"
#include "image/window/files/save_choice.h"
#include "platform/qt/dialog.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fitsio.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

Arry Picture() {
    Arry a;
    DimSpec spec;
    spec.Set2(4, 3);
    a.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const dRGB16 px = MakeRGB16(uint16_t(x * 9000 + 0x100), uint16_t(y * 11000 + 0x200),
                                        uint16_t(x * y * 300 + 9));
            std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
        }
    return a;
}

// The main menu's fit and optics window commands.
constexpr int kOtherWindows[] = {7495, shell::CM_OPTICSWINDOW};

class ImageMenusTest : public ImageWindowTest {
protected:
    void SetUp() override {
        // Stand-ins for the main menu's window commands whose libraries are not
        // linked here.
        for (int id : kOtherWindows)
            SetClientCommand(id, id, [](Velquo&, int) {});
        ImageWindowTest::SetUp();
        MakeFolder("imgmenu");
    }
    void TearDown() override {
        RememberedSaveChoice() = SaveChoice{};
        for (int id : kOtherWindows)
            SetClientCommand(id, id, nullptr);
        ImageWindowTest::TearDown();
    }
    // Every item of the menu bar by its id, opened as the bar opens it: the
    // pop-up's title path and whether the item is enabled.
    struct Item {
        std::string path;
        bool enabled = false;
    };
    std::map<int, Item> BarItems() const {
        std::map<int, Item> items;
        std::function<void(QMenu*, const std::string&)> walk = [&](QMenu* menu,
                                                                   const std::string& path) {
            Q_EMIT menu->aboutToShow();
            for (QAction* a : menu->actions()) {
                if (a->menu()) {
                    walk(a->menu(), path + "/" + win::FromQString(a->text()));
                    continue;
                }
                const int id = a->data().toInt();
                if (id > 0) items[id] = {path, a->isEnabled()};
            }
        };
        for (QAction* top : frame->MainWindow()->menuBar()->actions())
            if (top->menu()) walk(top->menu(), win::FromQString(top->text()));
        return items;
    }

    win::TestDriver driver;
};

// The pop-up each command sits in and whether it is possible in an empty window.
struct MenuCase {
    int id;
    const char* popup;
    bool enabledWithoutImage;
};
const MenuCase kFullMenu[] = {
    {18101, "&Capture", true},
    {18102, "&Capture", true},
    {18103, "&Capture", true},
    {18104, "&Capture", true},
    {18105, "&Capture", true},
    {18106, "&Capture", true},
    {18107, "&Capture", true},
    {18108, "&Capture", true},
    {18282, "&Nachbearbeitung/Master-&Dark", true},
    {18283, "&Nachbearbeitung/Master-&Dark", false},
    {18295, "&Nachbearbeitung/Master-&Dark", false},
    {18296, "&Nachbearbeitung/Master-&Dark", false},
    {18325, "&Nachbearbeitung/Master-&Dark", false},
    {18326, "&Nachbearbeitung/Master-&Dark", false},
    {18327, "&Nachbearbeitung/Master-&Dark", false},
    {18328, "&Nachbearbeitung/Master-&Dark", false},
    {18291, "&Nachbearbeitung/Master-&Dark", false},
    {18292, "&Nachbearbeitung/Master-&Dark", false},
    {18286, "&Nachbearbeitung/Master-&Dark", false},
    {18293, "&Nachbearbeitung/Master-&Dark", false},
    {18289, "&Nachbearbeitung/Master-&Dark", true},
    {18290, "&Nachbearbeitung/Master-&Dark", false}, // needs an active section
    {18402, "&Nachbearbeitung/Master-&Flat", true},
    {18403, "&Nachbearbeitung/Master-&Flat", false},
    {18414, "&Nachbearbeitung/Master-&Flat", false},
    {18415, "&Nachbearbeitung/Master-&Flat", false},
    {18416, "&Nachbearbeitung/Master-&Flat", false},
    {18417, "&Nachbearbeitung/Master-&Flat", false},
    {18418, "&Nachbearbeitung/Master-&Flat", false},
    {18419, "&Nachbearbeitung/Master-&Flat", false},
    {18411, "&Nachbearbeitung/Master-&Flat", false},
    {18406, "&Nachbearbeitung/Master-&Flat", false},
    {18409, "&Nachbearbeitung/Master-&Flat", true},
    {18324, "&Nachbearbeitung/Master-&Dark", true},
    {18281, "&Nachbearbeitung/Master-&Dark", true},
    {18285, "&Nachbearbeitung/Master-&Dark", false},
    {18331, "&Nachbearbeitung/Master-&Dark", true},
    {18332, "&Nachbearbeitung/Master-&Dark", false},
    {18404, "&Nachbearbeitung/Master-&Flat", true},
    {18401, "&Nachbearbeitung/Master-&Flat", true},
    {18405, "&Nachbearbeitung/Master-&Flat", false},
    {18336, "&Nachbearbeitung/&Hotpixel und Badpixel", false},
    {18297, "&Nachbearbeitung/&Hotpixel und Badpixel", true},
    {18298, "&Nachbearbeitung/&Hotpixel und Badpixel", false},
    {18334, "&Nachbearbeitung/&Hotpixel und Badpixel", true},
    {18338, "&Nachbearbeitung/&Hotpixel und Badpixel", false},
    {18339, "&Nachbearbeitung/&Hotpixel und Badpixel", false},
    {18340, "&Nachbearbeitung/&Hotpixel und Badpixel", false},
    {18446, "&Nachbearbeitung", false},
    {18438, "&Nachbearbeitung", false},
    {18447, "&Nachbearbeitung", false},
    // The pop-up's title names the matrix (an empty window's default).
    {18440, "&Nachbearbeitung/(&De)bayer [RG/GB]", true},
    {18444, "&Nachbearbeitung/(&De)bayer [RG/GB]", true},
    {18445, "&Nachbearbeitung", true},
    {17985, "&Nachbearbeitung/&Gewichtung", false},
    {17993, "&Nachbearbeitung/&Gewichtung", false},
    {17930, "&Nachbearbeitung/&Gewichtung/N&ur in der Bereichsliste", false},
    {17957, "&Nachbearbeitung/&Gewichtung/Außerhalb der &Bereichsliste", false},
    {17978, "&Nachbearbeitung/&Gewichtung/&Außerhalb des aktiven Ausschnitts", false},
    {CM_BV_SAVE, "&Datei", true},
    {17845, "&Datei", true},
    {18273, "&Datei", true},
    {18274, "&Datei/&Export in Datensatz", false},
    // The masters exchanged with data sets: the exports need their master.
    {18287, "&Nachbearbeitung/Master-&Dark/Da&tensatz", false},
    {18288, "&Nachbearbeitung/Master-&Dark/Da&tensatz", false},
    {18294, "&Nachbearbeitung/Master-&Dark/Da&tensatz", true},
    {18407, "&Nachbearbeitung/Master-&Flat/Da&tensatz", false},
    {18408, "&Nachbearbeitung/Master-&Flat/Da&tensatz", false},
    {18413, "&Nachbearbeitung/Master-&Flat/Da&tensatz", true},
    {18410, "&Nachbearbeitung/Master-&Flat", false},
    {18337, "&Nachbearbeitung/&Hotpixel und Badpixel", false},
    {18254, "&Nachbearbeitung", false},
    {18255, "&Nachbearbeitung", true},
    {18160, "&Datei/E&xportieren", false},
    {18267, "&Datei/&Export in Datensatz", false},
    {17891, "&Bearbeiten/Be&reichsliste", false},
    {18236, "&Bearbeiten/Ein&fügen", false}, // no section to paste into
};

TEST_F(ImageMenusTest, FullMenuCarriesCaptureAndMasterCommands) {
    std::map<int, Item> items = BarItems();
    for (const MenuCase& c : kFullMenu) {
        ASSERT_TRUE(items.count(c.id)) << c.id << " is not on the menu";
        EXPECT_EQ(items[c.id].path, c.popup) << c.id;
        EXPECT_EQ(items[c.id].enabled, c.enabledWithoutImage) << c.id;
    }
    EXPECT_EQ(menucheck::EnabledButUnanswered(*frame), "");

    // With an image on display the commands on the current images and the
    // result image become possible; those on a master still need the master.
    Arry picture = Picture();
    image->View()->SetLocalImage(picture);
    Settle();
    items = BarItems();
    for (int id : {18283, 18298, 18403, 18446, 18438, 18447, 17985, 17993})
        EXPECT_TRUE(items[id].enabled) << id;
    // Weights need a weighted image, the region entries regions, the section
    // entries a section.
    for (int id : {17987, 17991, 17930, 17957, 17970, 17978})
        EXPECT_FALSE(items[id].enabled) << id;
    for (int id : {18295, 18325, 18414, 18416, 18338})
        EXPECT_FALSE(items[id].enabled) << id;
    // The image exports need the image, the Bayer ones a mosaic, the region
    // outlines regions.
    for (int id : {18265, 18266, 18269, 18270})
        EXPECT_TRUE(items[id].enabled) << id;
    for (int id : {18267, 18268, 17891, 18287})
        EXPECT_FALSE(items[id].enabled) << id;
    EXPECT_EQ(menucheck::EnabledButUnanswered(*frame), "");
    // One user section restricting the image is where the clipboard image goes.
    image->View()->SectionOps().GetSection(1)->x = AxisRange{2, 1, 1};
    items = BarItems();
    EXPECT_TRUE(items[18236].enabled);
    image->View()->SectionOps().GetSection(1)->Clear();

    // A master dark makes its own commands possible, not the flat's.
    image->View()->Master(kMasterDark)->image.Copy(picture, 0);
    items = BarItems();
    for (int id : {18295, 18325, 18326, 18327, 18287, 18288})
        EXPECT_TRUE(items[id].enabled) << id;
    for (int id : {18296, 18328, 18414, 18416, 18338, 18407, 18408})
        EXPECT_FALSE(items[id].enabled) << id;
    EXPECT_EQ(menucheck::EnabledButUnanswered(*frame), "");
}

TEST_F(ImageMenusTest, ReducedMenuHasNoCapture) {
    image->Send(win::WM_COMMAND, win::WPARAM(CM_BF_MENUTYPE), 0);
    Settle();
    ASSERT_EQ(image->MenuType(), 1);
    const std::map<int, Item> items = BarItems();
    EXPECT_FALSE(items.count(18101));
    EXPECT_FALSE(items.count(18325));
    for (int id : {18282, 18402, 18446, int(CM_BV_SAVE)})
        EXPECT_TRUE(items.count(id)) << id;
    EXPECT_EQ(menucheck::EnabledButUnanswered(*frame), "");
}

// "Speichern" from the file menu: the choice dialog (Grafik by its mnemonic,
// then Enter), the file dialog answered with a typed name and Enter; the file
// read back has the image's pixels.
TEST_F(ImageMenusTest, SaveFromTheMenuWritesThePicture) {
    Arry picture = Picture();
    image->View()->SetLocalImage(picture);
    RememberedSaveChoice().object = SaveObject::Project;
    Settle();
    const std::string path = (folder / "menu.png").string();
    std::string caption;
    driver.OnNextModal([&](win::Window& dialog) {
        // The remembered choice was the project; a click takes the picture.
        EXPECT_EQ(dynamic_cast<win::Dialog&>(dialog).IsDlgButtonChecked(18971), 1u);
        // The project entry names the extension projects are saved with.
        auto* project = qobject_cast<QAbstractButton*>(
            dynamic_cast<win::Dialog&>(dialog).GetDlgItem(18971)->Widget());
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(project->text(), QStringLiteral("&Projekt (*.dpr)"));
        win::TestDriver::Click(dialog, 18973);
        win::TestDriver::OnQtModal([&](QWidget& w) {
            auto* files = qobject_cast<QFileDialog*>(&w);
            ASSERT_NE(files, nullptr);
            caption = files->windowTitle().toStdString();
            auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->setText(QString::fromStdString(path));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(CM_BV_SAVE));
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(RememberedSaveChoice().object, SaveObject::Picture);
    EXPECT_EQ(caption, "Bild speichern als ...");
    ASSERT_TRUE(fs::exists(path));
    ImageFileIter reader(nullptr, nullptr);
    Arry back;
    ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1) && reader.ReadArray(back));
    ASSERT_EQ(back.DimSize(0), 4);
    ASSERT_EQ(back.DimSize(1), 3);
}

// The list menu works on the window's list: Ctrl+A's command and the list
// commands wait for an image and a list with frames; marking, inverting,
// selecting by shift with its dialog, removing the unmarked entries and a
// range (the master stays), rating all matches with the weighting dialog.
TEST_F(ImageMenusTest, ListMenuCommandsWorkOnTheList) {
    std::map<int, Item> items = BarItems();
    for (int id : {int(CM_BV_AUTOALIGN), int(CM_BV_MARKALL), int(CM_BV_REMOVEUNMARKED)}) {
        ASSERT_TRUE(items.count(id)) << id;
        EXPECT_FALSE(items[id].enabled) << id;
    }
    EXPECT_EQ(items[CM_BV_AUTOALIGN].path, "&Nachbearbeitung");
    EXPECT_EQ(items[CM_BV_REMOVERANGE].path, "Bilder&liste/&Entfernen");
    ImageWindow& view = *image->View();
    Arry picture = Picture();
    view.SetLocalImage(picture);
    ImageList& list = view.List();
    const char* names[6] = {"/nacht/m0.fits", "/nacht/m1.fits", "/nacht/m2.fits",
                            "/nacht/m3.fits", "/nacht/m4.fits", "/nacht/m5.fits"};
    list.SetEntry(0, names[0]);
    list.Entry(0)->Reset();
    list.master = 0;
    list.active = true;
    Settle();
    // Only the master: nothing to align.
    EXPECT_FALSE(BarItems()[CM_BV_AUTOALIGN].enabled);
    for (uint32_t i = 1; i < 6; ++i) {
        list.SetEntry(i, names[i]);
        list.Entry(i)->Reset();
        list.Entry(i)->position = int32_t(i);
        list.Entry(i)->shiftX = float(256 * 4 * i); // 4, 8, ... 20 px
        list.Entry(i)->trans.order = 1;
        list.Entry(i)->trans.N_match = 12;
        list.Entry(i)->trans.N_ok = 12;
        list.Entry(i)->trans.N_Master = 12;
        list.Entry(i)->trans.sig = 2.0 * i; // ratings 2, 4, ... 10
    }
    items = BarItems();
    EXPECT_TRUE(items[CM_BV_AUTOALIGN].enabled);
    EXPECT_TRUE(items[CM_BV_SELECTSHIFT].enabled);
    EXPECT_EQ(menucheck::EnabledButUnanswered(*frame), "");

    ASSERT_TRUE(Choose(CM_BV_MARKALL));
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_TRUE(list.Entry(i)->IsMarked()) << i;
    EXPECT_TRUE(view.IsModified());
    ASSERT_TRUE(Choose(CM_BV_INVERTMARKS));
    EXPECT_FALSE(list.Entry(3)->IsMarked());
    // Select by shift: at most 10 px, marking those within.
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Einträge der Bilderliste abwählen oder markieren");
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "10");
        win::TestDriver::Click(w, IDC_INPUT_OPTION);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(CM_BV_SELECTSHIFT));
    EXPECT_TRUE(list.Entry(1)->IsMarked());
    EXPECT_TRUE(list.Entry(2)->IsMarked());
    EXPECT_FALSE(list.Entry(3)->IsMarked());
    ASSERT_TRUE(Choose(CM_BV_REMOVEUNMARKED));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_STREQ(list.Name(0), names[0]);
    EXPECT_EQ(list.master, 0);

    // The range 1 to 2 holds the master: it stays, and one more goes instead.
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "1");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "2");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.AnswerNextBox(win::IDOK);
    ASSERT_TRUE(Choose(CM_BV_REMOVERANGE));
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes().back().text,
              "Damit werden alle Einträge\n\nvon: /nacht/m0.fits\n  bis: /nacht/m1.fits\n\nin "
              "der momentanen Reihenfolge entfernt.\nDer Master-Eintrag (Position 1) bleibt "
              "erhalten!");
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_STREQ(list.Name(0), names[0]);

    // Rating by the weighting: a limit of 5 unmarks what lies above it.
    for (uint32_t i = 1; i < 4; ++i) {
        list.SetEntry(i, names[i]);
        list.Entry(i)->Reset();
        list.Entry(i)->position = int32_t(i);
        list.Entry(i)->trans.order = 1;
        list.Entry(i)->trans.N_match = 12;
        list.Entry(i)->trans.N_ok = 12;
        list.Entry(i)->trans.N_Master = 12;
        list.Entry(i)->trans.sig = 3.0 * i; // 3, 6, 9
        list.Entry(i)->SetMarked(true);
    }
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Koeffizienten für die Beiträge zur Match-Bewertung:");
        win::TestDriver::TypeText(w, 1226, "5");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.AnswerNextBox(win::IDOK);
    ASSERT_TRUE(Choose(CM_BV_EVALUATEMATCHES));
    EXPECT_EQ(driver.Boxes().back().text,
              "0 Einträge wurden neu markiert, 1 bestätigt,\n2 Einträge wurden abgewählt.\n1 "
              "Eintrag konnte nicht bewertet werden.");
    EXPECT_TRUE(list.Entry(1)->IsMarked());
    EXPECT_FALSE(list.Entry(2)->IsMarked());
    EXPECT_EQ(list.Entry(3)->deviation, 9 * 256);
    EXPECT_DOUBLE_EQ(view.Alignment().selectionLimit, 5.0);
}

// "Bilder-Liste bearbeiten..." (Strg+L): one line per entry with its alignment,
// the marks as checks; Space toggles a mark, Delete removes a line, Enter takes
// the dialog's state into the list.
TEST_F(ImageMenusTest, ListDialogMarksAndRemovesEntries) {
    ImageWindow& view = *image->View();
    Arry picture = Picture();
    view.SetLocalImage(picture);
    ImageList& list = view.List();
    const char* names[4] = {"/nacht/m0.fits", "/nacht/m1.fits", "/nacht/m2.fits", "/nacht/m3.fits"};
    for (uint32_t i = 0; i < 4; ++i) {
        list.SetEntry(i, names[i]);
        list.Entry(i)->Reset();
        list.Entry(i)->position = int32_t(i);
        list.Entry(i)->SetMarked(i == 1);
    }
    list.master = 0;
    list.active = true;
    Settle();
    std::vector<std::string> lines;
    driver.OnNextModal([&](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Bilderliste");
        auto* box = dynamic_cast<win::ListBox*>(static_cast<win::Dialog&>(w).GetDlgItem(1305));
        ASSERT_NE(box, nullptr);
        for (int i = 0; i < box->GetCount(); ++i)
            lines.push_back(box->GetString(i));
        box->SetSelIndex(2);
        win::TestDriver::PressKey(*box, Qt::Key_Space);
        box->SetSelIndex(3);
        win::TestDriver::PressKey(*box, Qt::Key_Delete);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    view.AsWindow().Widget()->setFocus();
    QTest::keyClick(view.AsWindow().Widget(), Qt::Key_L, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    ASSERT_EQ(lines.size(), 4u);
    // The manual alignment snaps the scaling by default: a scale of 1 is left out.
    EXPECT_EQ(lines[1], "-0\t-0\t 0°   \t     0\tm1.fits");
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_STREQ(list.Name(2), names[2]);
    EXPECT_TRUE(list.Entry(1)->IsMarked());
    EXPECT_TRUE(list.Entry(2)->IsMarked());
    EXPECT_EQ(list.master, 0);
    EXPECT_TRUE(view.IsModified());
}

// The raw data of a mosaic saved as FITS: one plane, the window's matrix named
// in the header, the text marking the Bayer image.
TEST_F(ImageMenusTest, RawDataOfAMosaicAreSavedWithTheirMatrix) {
    Arry picture = Picture();
    ImageWindow& view = *image->View();
    view.SetLocalImage(picture);
    view.Settings().format = uint16_t((view.Settings().format & ~kFormatMatrixMask) | kFormatBayer |
                                      (2 << kFormatMatrixShift));
    RememberedSaveChoice() = SaveChoice{};
    Settle();
    const std::string path = (folder / "mosaik.fits").string();
    driver.OnNextModal([&](win::Window& dialog) {
        win::TestDriver::Click(dialog, 18973); // Grafik
        win::TestDriver::Click(dialog, 18978); // raw data
        AnswerFileDialog(path, 0);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(CM_BV_SAVE));
    ASSERT_TRUE(fs::exists(path));
    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(fits_open_diskfile(&f, path.c_str(), READONLY, &status), 0);
    int naxis = 0;
    fits_get_img_dim(f, &naxis, &status);
    EXPECT_EQ(naxis, 2) << "one plane";
    char pattern[FLEN_VALUE] = "";
    EXPECT_EQ(fits_read_key(f, TSTRING, "BAYERPAT", pattern, nullptr, &status), 0);
    EXPECT_STREQ(pattern, "RGGB");
    char card[FLEN_CARD];
    std::string comments;
    int keys = 0;
    fits_get_hdrspace(f, &keys, nullptr, &status);
    for (int k = 1; k <= keys; ++k)
        if (fits_read_record(f, k, card, &status) == 0) comments += card;
    fits_close_file(f, &status);
    EXPECT_NE(comments.find("als Bayerbild"), std::string::npos) << comments;
}

} // namespace
