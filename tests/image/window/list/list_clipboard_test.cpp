// The image list and its alignment data on the clipboard from the menu bar and
// by key ("Liste kopieren", "Liste einfügen", Ctrl+V, "Bilder-Liste" and the
// per-frame quantities), and the image copied with its mosaic undecoded
// ("... als Bayer-Bitmap", "... als Bayer-Datenfeld in 16 Bit").
#include "image_window_fixture.h"
#include "core/strings/new_str.h"

#include "core/arrays/arry.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/list/image_list.h"
#include "image/window/files/clipboard_commands.h"
#include "platform/testing/test_driver.h"
#include "image/window/display_operations.h"
#include "image/window/image_window_codes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

class ListClipboardTest : public ImageWindowTest {
protected:
    // Three frames: the master in slot 0, slot 1 shifted, turned and rated,
    // slot 2 with star data; `paths` give the files (none exist by default).
    void FillList(const std::vector<std::string>& paths = {"/nacht/m0.fits", "/nacht/m1.fits",
                                                           "/nacht/m2.fits"}) {
        ImageList& list = view->List();
        for (const std::string& p : paths)
            list.AddFromBuffer(p.c_str(), 1);
        ASSERT_EQ(list.Count(), 3u);
        list.SetMaster(0);
        list.active = true;
        ImageListEntry& e1 = *list.Entry(1);
        e1.shiftX = -512; // 2 pixels to the right as the user sees it
        e1.shiftY = 128;
        e1.angle = float(-1.5 * kRadiansPerDegree);
        e1.deviation = 3 * 256;
        e1.SetMarked(true);
        ImageListEntry& e2 = *list.Entry(2);
        e2.stars = 42;
        e2.starsInSection = 17;
        e2.fwhm = 2.5;
        e2.drift = 0.75;
        e2.trans.order = 2;
        e2.trans.cx[0] = 1.25;
        e2.frame = 3;
    }
    void Press(int key, Qt::KeyboardModifiers keys) {
        view->AsWindow().Widget()->setFocus();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key(key), keys);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // The data set on the clipboard: its arrays and name.
    struct DataSet {
        std::unique_ptr<Arry> a[3];
        std::string name;
        double X(int32_t i) const { return reinterpret_cast<const double*>(a[0]->Data())[i]; }
        double Y(int32_t i) const { return reinterpret_cast<const double*>(a[1]->Data())[i]; }
        double Z(int32_t i) const { return reinterpret_cast<const double*>(a[2]->Data())[i]; }
    };
    bool ClipboardDataSet(DataSet& set) {
        Arry* arrays[3] = {};
        char name[81] = {};
        if (ReadClipboardArrays(view->GetHandle(), arrays, kArryDouble, name)) return false;
        for (int i = 0; i < 3; ++i)
            set.a[i].reset(arrays[i]);
        set.name = name;
        return set.a[0] && set.a[1];
    }

    std::unique_ptr<Arry> ClipboardImage() {
        Arry* arrays[3] = {};
        if (ReadClipboardArrays(view->GetHandle(), arrays, -1, nullptr)) return nullptr;
        delete arrays[1];
        delete arrays[2];
        return std::unique_ptr<Arry>(arrays[0]);
    }

    win::TestDriver driver;
};

// "Liste kopieren" puts the list in its own format; after the list was
// changed, "Liste einfügen" and Ctrl+V bring it back, entries and master.
TEST_F(ListClipboardTest, TheListIsCopiedAndPastedBack) {
    FillList();
    ASSERT_TRUE(Choose(CM_BV_LISTCOPY));
    EXPECT_EQ(FindClipboardFormat(), kClipImageList);
    // Beside it the list's text form, for an editor: a row per frame.
    const QString text = QApplication::clipboard()->text();
    for (const char* name : {"/nacht/m0.fits", "/nacht/m1.fits", "/nacht/m2.fits"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(name))) << text.toStdString();
    for (int paste : {int(CM_BV_LISTPASTE), -1}) {
        view->List().RemoveSlot(2);
        view->List().Entry(1)->shiftX = 0;
        view->List().SetMaster(1);
        if (paste < 0)
            Press(Qt::Key_V, Qt::ControlModifier);
        else
            ASSERT_TRUE(Choose(paste));
        EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
        const ImageList& list = view->List();
        ASSERT_EQ(list.Count(), 3u) << paste;
        EXPECT_STREQ(list.Name(2), "/nacht/m2.fits");
        EXPECT_EQ(list.Entry(1)->shiftX, -512.0f);
        EXPECT_TRUE(list.Entry(1)->IsMarked());
        EXPECT_EQ(list.master, 0);
        EXPECT_EQ(list.Entry(2)->stars, 42);
    }
    // "Bilder-Liste" of the copy menu writes the same.
    view->List().Entry(1)->shiftX = -256;
    ASSERT_TRUE(Choose(CM_BV_COPYLIST));
    view->List().Entry(1)->shiftX = 0;
    ASSERT_TRUE(Choose(CM_BV_LISTPASTE));
    EXPECT_EQ(view->List().Entry(1)->shiftX, -256.0f);
}

// Without a list on the clipboard the paste says so and keeps the window's list;
// an empty list cannot be copied.
TEST_F(ListClipboardTest, PastingWithoutAListKeepsTheWindowsList) {
    EXPECT_FALSE(menucheck::Choose(*frame, CM_BV_LISTCOPY));
    EXPECT_FALSE(menucheck::Choose(*frame, CM_BV_COPYLIST));
    EXPECT_FALSE(menucheck::Choose(*frame, CM_BV_COPYALIGN_FIRST));
    FillList();
    ASSERT_TRUE(Choose(CM_BV_COPYSETTINGS));
    ASSERT_TRUE(Choose(CM_BV_LISTPASTE));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text.rfind("Die Zwischenablage enthält kein Objekt vom Typ ", 0),
              0u)
        << driver.Boxes()[0].text;
    EXPECT_EQ(view->List().Count(), 3u);
    EXPECT_EQ(view->List().Entry(1)->shiftX, -512.0f);
}

// Each alignment-data command copies one value per entry, by position, titled
// with the quantity and the window's caption; X counts the slots when the files
// have no time.
TEST_F(ListClipboardTest, AlignmentDataAreCopiedPerFrame) {
    FillList();
    struct Case {
        int id;
        const char* title;
        double values[3];
    } cases[] = {
        {18200, "X-Positionskorrektur", {0, 2, 0}},
        {18201, "Y-Positionskorrektur", {0, -0.5, 0}},
        {18202, "Rotationskorrektur", {0, 1.5, 0}},
        {18203, "Skalierungskorrektur", {1, 1, 1}},
        {18204, "Abweichung vom Master", {0, 3, 0}},
        {18208, "Zahl der im Bild identifizierten Sterne", {0, 0, 42}},
        {18209, "Zahl der im vorgegebenen Master-Ausschnitt identifizierten Sterne", {0, 0, 17}},
        {18210, "Sterndurchmesser (FWHM) aus der Anpassung einer Gausskurve ", {0, 0, 2.5}},
        {18214, "Sterndrift", {0, 0, 0.75}},
    };
    const std::string caption = ", " + image->GetWindowText();
    for (const Case& c : cases) {
        ASSERT_TRUE(Choose(c.id)) << c.id;
        DataSet set;
        ASSERT_TRUE(ClipboardDataSet(set)) << c.id;
        EXPECT_EQ(set.name, (c.title + caption).substr(0, 79)) << c.id;
        // The same values as text beside the data set: X and Y per line.
        std::string lines;
        for (int32_t i = 0; i < 3; ++i) {
            std::string y = std::to_string(c.values[i]); // "2.500000": the zeros go
            y = std::regex_replace(y, std::regex("\\.?0+$"), "");
            lines += std::to_string(i) + "\t" + y + "\r\n";
        }
        EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QString::fromLatin1(lines)))
            << c.id << ": " << QApplication::clipboard()->text().toStdString();
        ASSERT_EQ(set.a[1]->Count(), 3) << c.id;
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(set.X(i), i) << c.id;
            EXPECT_NEAR(set.Y(i), c.values[i], 1e-5) << c.id << " row " << i;
        }
    }
    // The transformation coefficients and the star table: one row per entry.
    ASSERT_TRUE(Choose(18205));
    DataSet trans;
    ASSERT_TRUE(ClipboardDataSet(trans));
    ASSERT_NE(trans.a[2], nullptr);
    ASSERT_EQ(trans.a[1]->Count(), 23);
    EXPECT_EQ(trans.Y(22), 23);
    ASSERT_EQ(trans.a[2]->Count(), 3 * 23);
    EXPECT_EQ(trans.Z(2), 2);        // order of the entry at position 2
    EXPECT_EQ(trans.Z(2 + 3), 1.25); // its cx[0]
    ASSERT_TRUE(Choose(18207));
    DataSet stars;
    ASSERT_TRUE(ClipboardDataSet(stars));
    ASSERT_NE(stars.a[2], nullptr);
    ASSERT_EQ(stars.a[2]->Count(), 3 * 7);
    EXPECT_EQ(stars.Z(2), 42);
    EXPECT_EQ(stars.Z(2 + 6 * 3), 0.75);
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
}

// When the first frame's file has a time, X is the seconds since it was
// written, plus the frame number in millionths, and the title says so.
TEST_F(ListClipboardTest, AlignmentDataRunOverTheFilesTimes) {
    const auto& dir = MakeFolder("list_times");
    std::vector<std::string> paths;
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (int i = 0; i < 3; ++i) {
        const std::string p = (dir / ("f" + std::to_string(i) + ".fits")).string();
        std::ofstream(p) << "x";
        std::filesystem::last_write_time(p, base + std::chrono::seconds(10 * i));
        paths.push_back(p);
    }
    FillList(paths);
    ASSERT_TRUE(Choose(18200));
    DataSet set;
    ASSERT_TRUE(ClipboardDataSet(set));
    EXPECT_NE(set.name.find("X-Positionskorrektur vs. t(s)"), std::string::npos) << set.name;
    EXPECT_NEAR(set.X(0), 0, 1e-6);
    EXPECT_NEAR(set.X(1), 10, 1e-6);
    EXPECT_NEAR(set.X(2), 20 + 3e-6, 1e-7);
}

// A mosaic with one level per colour: the Bayer copies keep one sample per pixel,
// where the decoded copy has all three colours; the title says undecoded.
TEST_F(ListClipboardTest, TheMosaicIsCopiedUndecoded) {
    Arry mosaic;
    MakePixelArray(mosaic, 8, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint16_t v = (x + y) % 2 == 0 ? 20000 : (y % 2 ? 40000 : 60000);
            *PixelAt(mosaic, x, y) = MakeRGB16(v, v, v);
        }
    view->SetLocalImage(mosaic);
    view->Description().Assign("Roh");
    Settle();
    EXPECT_FALSE(menucheck::Choose(*frame, CM_BV_COPYBAYERARRAY));
    view->Settings().format = uint16_t((view->Settings().format & ~kFormatMatrixMask) |
                                       kFormatBayer | (2 << kFormatMatrixShift));
    view->Redraw(true);
    Settle();
    ASSERT_TRUE(Choose(CM_BV_COPYARRAY16));
    const QString decodedTitle = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(decodedTitle.contains("\nDekodiert f")) << decodedTitle.toStdString();
    std::unique_ptr<Arry> decoded = ClipboardImage();
    ASSERT_NE(decoded, nullptr);
    const dRGB16 d = *PixelAt(*decoded, 3, 3);
    EXPECT_FALSE(d.r == d.g && d.g == d.b);

    ASSERT_TRUE(Choose(CM_BV_COPYBAYERARRAY));
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
    const QString title = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(title.startsWith("Roh")) << title.toStdString();
    EXPECT_TRUE(title.contains("\nUndekodiert, Bayer-Matrix GB/RG")) << title.toStdString();
    EXPECT_FALSE(title.contains("Dekodiert f")) << title.toStdString();
    std::unique_ptr<Arry> undecoded = ClipboardImage();
    ASSERT_NE(undecoded, nullptr);
    ASSERT_EQ(undecoded->DimSize(0), 8);
    ASSERT_EQ(undecoded->DimSize(1), 6);
    // Each pixel shows its own sample (the gradation is linear), the decoded copy
    // the colours around it.
    int32_t samples = 0;
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const dRGB16 p = *PixelAt(*undecoded, x, y);
            const uint16_t v = PixelAt(mosaic, x, y)->r;
            samples += p.r == v && p.g == v && p.b == v;
        }
    EXPECT_EQ(samples, 48);

    // The bitmap: the same one sample per pixel, and the window keeps its own.
    const Dib* before = view->DisplayOps().GetDib();
    ASSERT_TRUE(Choose(CM_BV_COPYBAYERBITMAP));
    EXPECT_EQ(view->DisplayOps().GetDib(), before);
    const QImage bitmap = QGuiApplication::clipboard()->image();
    ASSERT_EQ(bitmap.width(), 8);
    ASSERT_EQ(bitmap.height(), 6);
    int32_t greySamples = 0;
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const QRgb c = bitmap.pixel(x, 5 - y); // the bitmap's top row first
            const int v = PixelAt(mosaic, x, y)->r >> 8;
            greySamples +=
                qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && std::abs(qRed(c) - v) <= 1;
        }
    EXPECT_EQ(greySamples, 48);
}

} // namespace
