// Every dialog of the image window as a person opens it: through the menu bar
// while the window shows the first of a list of pictures from files. Each row is one test, so a row
// that hangs or crashes names itself; each dialog passes the layout and dialog checks on every page
// and closes on Escape.
#include "image_window_fixture.h"

#include "core/arrays/arry.h"
#include "docwin/data_view.h"
#include "shell/client/velquo_data.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "platform/testing/menu_dialog_check.h"
#include "support/uikit/menu_dialog_report.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using win::MenuDialogPath;

class ImageMenuDialogsTest : public ImageWindowClientTest,
                             public ::testing::WithParamInterface<MenuDialogPath> {
protected:
    void SetUp() override {
        ImageWindowClientTest::SetUp();
        // The data-set choices, as the program installs them with its data views.
        RegisterDataViewWindows();
        frame->Widget()->setGeometry(0, 0, 1000, 800);
        // Three grey ramps of 64 x 48 pixels in files, chosen as the image
        // list, the first one shown.
        const std::filesystem::path& dir = MakeFolder("menu_dialogs");
        std::vector<std::string> names;
        for (int n = 0; n < 3; ++n) {
            Arry picture;
            MakePixelArray(picture, 64, 48);
            for (int32_t y = 0; y < 48; ++y)
                for (int32_t x = 0; x < 64; ++x) {
                    const auto v = uint16_t(x * 900 + y * 300 + n * 50);
                    *PixelAt(picture, x, y) = MakeRGB16(v, v, v);
                }
            names.push_back((dir / ("bild" + std::to_string(n) + ".fits")).string());
            ASSERT_EQ(WriteFitsImage(names.back(), picture, false, 0, nullptr, FitsWriteOptions{}),
                      nullptr);
        }
        // Set 1 a grey picture of 64 x 48 values, to be shown as an image.
        ASSERT_TRUE(client->EnsureDataSet(0));
        const int32_t sizes[2] = {64, 48};
        client->At(0)->Z.ConstructN(kArryDouble, 2, sizes);
        for (int32_t i = 0; i < 64 * 48; ++i)
            reinterpret_cast<double*>(client->At(0)->Z.Data())[i] = 20 + i % 200;
        client->At(0)->noZ = 0;
        ASSERT_NE(NewBitmapFrame(*client, -1, nullptr, false, nullptr), nullptr);
        Settle();
        driver.emplace();
        win::SetFileDialogHookForTesting([names](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = names;
            return std::optional<win::FileDialogResult>(result);
        });
        QAction* open = win::FindMenuItem(*frame->MainWindow()->menuBar(),
                                          {"Datei", "Bilder auswählen, erstes öffnen..."});
        ASSERT_TRUE(open && open->isEnabled());
        open->trigger();
        Settle();
        // A fresh driver for the row, with its own answer to file dialogs.
        driver.reset();
        driver.emplace();
    }

    void TearDown() override {
        driver.reset();
        SetClientCommand(CM_NEWDATAVIEW, CM_NEWDATAVIEW, nullptr);
        ImageWindowClientTest::TearDown();
    }

    std::optional<win::TestDriver> driver;
};

std::string RowName(const ::testing::TestParamInfo<MenuDialogPath>& info) {
    return win::MenuPathName(info.param);
}

TEST_P(ImageMenuDialogsTest, OpensThroughItsMenuIsWholeAndClosesOnEscape) {
    const std::string report =
        MenuDialogReport(*driver, *frame->MainWindow()->menuBar(), GetParam());
    EXPECT_TRUE(report.empty()) << report;
}

const MenuDialogPath kRows[] = {
    {{"Datei", "Datensatz als Bild verwenden..."}},
    {{"Datei", "Optionen", "JPEG-Qualität einstellen"}},
    {{"Datei", "Optionen", "FITS-Optionen"}},
    {{"Bearbeiten", "Einstellungen: Format + Vorschau"}},
    {{"Bearbeiten", "Beschreibung bearbeiten"}},
    {{"Bilderliste", "Auswahl nach Abweichung"}},
    {{"Bilderliste", "Auswahl nach Verschiebung"}},
    {{"Bilderliste", "Auswahl nach Rotation"}},
    {{"Nachbearbeitung", "Bild ebnen durch Polynom-Fit"}},
    {{"Nachbearbeitung", "Untergrund subtrahieren nach Polynom-Fit"}},
    {{"Nachbearbeitung", "Untergrund manuell subtrahieren"}},
    {{"Nachbearbeitung", "Reflex-Korrektur für das aktuelle Bild berechnen"}},
    {{"Nachbearbeitung", "Streuung für das aktuelle Bild korrigieren"}},
    {{"Nachbearbeitung", "Streukegel um helle Sterne entfernen"}},
    {{"Nachbearbeitung", "Antiblooming-Artefakte korrigieren"}},
    {{"Nachbearbeitung", "Bayer-Artefakte korrigieren"}},
    {{"Nachbearbeitung", "Gewichtung für die automatische Ausrichtung wählen"}},
    {{"Capture", "Bild-Rate wählen"}},
    {{"Capture", "Belichtungszeit (ToUCam etc.)"}},
    {{"Bearbeiten", "Ausschnitt manuell definieren"}},
    {{"Bilderliste", "Bilder-Liste bearbeiten..."}},
    {{"Bilderliste", "Auswahlkriterien für automatische Ausrichtung"}},
    {{"Nachbearbeitung", "Hotpixel und Badpixel", "Crop-Daten bearbeiten..."}},
    {{"Nachbearbeitung", "Bild transformieren..."}},
    {{"Nachbearbeitung", "Bayer-Bild erzeugen..."}},
    {{"Nachbearbeitung", "Ränder abblenden (oder abgewichten)..."}},
    {{"Nachbearbeitung", "Gewichtung", "Definieren..."}},
    {{"Nachbearbeitung", "Gewichtung", "Ränder abblenden oder abgewichten..."}},
    {{"Nachbearbeitung", "Bilder ausrichten..."}},
    // Without a section 1 the whole image is taken, after a question.
    {{"Nachbearbeitung", "Bilder manuell ausrichten..."}, -1, "Ausschnitt 1 ist nicht definiert"},
    {{"Nachbearbeitung", "Ausrichtung an Größenänderung anpassen..."}},
    {{"Nachbearbeitung", "Bilder addieren (stacken)..."}},
    {{"Nachbearbeitung", "Bilder konvertieren (kalibrieren)..."}},
};

INSTANTIATE_TEST_SUITE_P(Rows, ImageMenuDialogsTest, ::testing::ValuesIn(kRows), RowName);

} // namespace
