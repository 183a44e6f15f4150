// The image window's further clipboard commands from the menu bar and by key:
// the image as it is and as rendered (array and bitmap), the format and
// preview settings and the gradation curve copied and pasted (Ctrl+Shift+V),
// the clipboard image pasted into a section drawn with Shift (Ctrl+Alt+V) and
// combined with the window's image pixel by pixel.
#include "image_window_fixture.h"
#include "grey_data_set.h"
#include "core/strings/new_str.h"
#include "image_window_mouse.h"
#include "support/shell/window_menus_check.h"
#include "shell/client/client_windows.h"

#include "core/arrays/arry.h"
#include "datafiles/xdf_clipboard.h"
#include "image/calib/settings/gradation_lut.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/files/clipboard_commands.h"
#include "image/window/view/image_commands.h"
#include "datafiles/clip_formats.h"
#include "image/geometry/image_rect.h"
#include "image/geometry/region_list.h"
#include "platform/testing/test_driver.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

Arry PictureClipboardCommands(int32_t w, int32_t h, uint16_t base = 0) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(uint16_t(base + x * 997 + y * 13),
                                          uint16_t(base + y * 1201 + 7), uint16_t(x * y * 37));
    return a;
}

Arry Filled(int32_t w, int32_t h, uint16_t v) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
    return a;
}

class ClipboardCommandsTest : public ImageWindowTest {
protected:
    bool Choose(int id) {
        if (!menucheck::Choose(*frame, id)) return false;
        Settle();
        return true;
    }
    void Press(int key, Qt::KeyboardModifiers keys) {
        view->AsWindow().Widget()->setFocus();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key(key), keys);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // The first array of the clipboard in the program's formats; its title.
    std::unique_ptr<Arry> ClipboardArray(std::string* title = nullptr) {
        Arry* arrays[3] = {};
        char name[81] = {};
        const char* error = ReadClipboardArrays(view->GetHandle(), arrays, -1, name);
        std::unique_ptr<Arry> first(arrays[0]);
        delete arrays[1];
        delete arrays[2];
        if (title) *title = name;
        return error ? nullptr : std::move(first);
    }
    // Puts an array on the clipboard as "Rohbild als Datenfeld" of a window
    // showing it copies it.
    void ArrayOnClipboard(const Arry& a) { ASSERT_TRUE(CopyArrayToClipboard(*view, a, "Quelle")); }

    win::TestDriver driver;
};

// The raw image as array and as bitmap, the rendered image through the display's
// gradation, titled with the description.
TEST_F(ClipboardCommandsTest, TheImageIsCopiedAsItIsAndAsRendered) {
    const Arry picture = PictureClipboardCommands(40, 30);
    view->SetLocalImage(picture);
    view->Description().Assign("Testbild");
    view->Settings().gradType = kGradGamma;
    view->Settings().gradParam = 2.0;
    view->Redraw(true);
    Settle();

    ASSERT_TRUE(Choose(CM_BV_COPYRAWARRAY));
    std::unique_ptr<Arry> raw = ClipboardArray();
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw->DimSize(0), 40);
    ASSERT_EQ(raw->DimSize(1), 30);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{39, 0}, std::pair{17, 23}}) {
        EXPECT_EQ(PixelAt(*raw, x, y)->r, PixelAt(picture, x, y)->r);
        EXPECT_EQ(PixelAt(*raw, x, y)->b, PixelAt(picture, x, y)->b);
    }

    ASSERT_TRUE(Choose(CM_BV_COPYRAWBITMAP));
    const QImage bitmap = QGuiApplication::clipboard()->image();
    ASSERT_EQ(bitmap.width(), 40);
    const dRGB16 p = *PixelAt(picture, 5, 29); // the top row
    const auto byte = [](uint16_t c) { return c >= 65409 ? 255 : (c + 127) >> 8; };
    EXPECT_EQ(bitmap.pixel(5, 0), qRgb(byte(p.r), byte(p.g), byte(p.b)));

    ASSERT_TRUE(Choose(CM_BV_COPYARRAY16));
    std::unique_ptr<Arry> rendered = ClipboardArray();
    ASSERT_NE(rendered, nullptr);
    const std::string title = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(title.rfind("Testbild", 0), 0u) << title;
    std::vector<uint16_t> table(65536);
    BuildGradationLut(table.data(), 65536, 1.0 / 65535.0, view->Settings());
    int32_t wrong = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const dRGB16 a = *PixelAt(*rendered, x, y), b = *PixelAt(picture, x, y);
            if (a.r != table[b.r] || a.g != table[b.g]) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// The settings go to the clipboard and come back with Ctrl+Shift+V; without
// settings on the clipboard the paste says so.
TEST_F(ClipboardCommandsTest, TheSettingsAreCopiedAndPastedByKey) {
    view->SetLocalImage(PictureClipboardCommands(20, 10));
    view->Settings().gradType = kGradGamma;
    view->Settings().gradParam = 2.5;
    view->Settings().blackPoint = 1000;
    Settle();
    ASSERT_TRUE(Choose(CM_BV_COPYSETTINGS));
    view->Settings().gradType = kGradLinear;
    view->Settings().gradParam = 1.0;
    view->Settings().blackPoint = 0;
    Press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(view->Settings().gradType, kGradGamma);
    EXPECT_DOUBLE_EQ(view->Settings().gradParam, 2.5);
    EXPECT_EQ(view->Settings().blackPoint, 1000u);

    QGuiApplication::clipboard()->clear();
    driver.AnswerNextBox(win::IDOK);
    Press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text.rfind("Die Zwischenablage enthält kein Objekt vom Typ ", 0),
              0u)
        << driver.Boxes()[0].text;
}

// The free gradation curve from the menu and back.
TEST_F(ClipboardCommandsTest, TheGradationCurveIsCopiedAndPasted) {
    view->SetLocalImage(PictureClipboardCommands(20, 10));
    Arry x, y;
    x.Construct1D(kArryDouble, 3);
    y.Construct1D(kArryDouble, 3);
    const double xs[3] = {0, 0.4, 1}, ys[3] = {0, 0.7, 1};
    for (int i = 0; i < 3; ++i) {
        reinterpret_cast<double*>(x.Data())[i] = xs[i];
        reinterpret_cast<double*>(y.Data())[i] = ys[i];
    }
    ASSERT_EQ(SetGradationCurve(view->Settings(), x, y, false), nullptr);
    view->Settings().gradType = kGradCurve;
    Settle();
    ASSERT_TRUE(Choose(CM_BV_COPYGRADATION));
    InitImageSettings(view->Settings());
    view->Settings().curve.X.Destroy();
    view->Settings().curve.Y.Destroy();
    EXPECT_FALSE(GradationHasCurve(view->Settings()));
    ASSERT_TRUE(Choose(CM_BV_PASTEGRADATION));
    ASSERT_TRUE(GradationHasCurve(view->Settings()));
    EXPECT_DOUBLE_EQ(reinterpret_cast<const double*>(view->Settings().curve.Y.Data())[1], 0.7);
    // Another program's bitmap is no business of the curve paste: no message.
    QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    Settle();
    ASSERT_TRUE(Choose(CM_BV_PASTEGRADATION));
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
    // A data set that is no curve says so.
    ArrayOnClipboard(Filled(3, 3, 1));
    driver.AnswerNextBox(win::IDOK);
    ASSERT_TRUE(Choose(CM_BV_PASTEGRADATION));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Die Zwischenablage enthält keine Gradationskurve!");
    EXPECT_DOUBLE_EQ(reinterpret_cast<const double*>(view->Settings().curve.Y.Data())[1], 0.7);
}

// Add, subtract, product: each colour word against the clipboard's, clamped;
// a clipboard image of another size is refused.
TEST_F(ClipboardCommandsTest, TheClipboardImageIsCombinedPixelByPixel) {
    view->SetLocalImage(Filled(8, 6, 40000));
    view->Description().Assign("Bild");
    Settle();
    ArrayOnClipboard(Filled(8, 6, 40000));
    ASSERT_TRUE(Choose(CM_BV_COMBINE_ADD));
    EXPECT_EQ(PixelAt(view->LocalImage(), 3, 2)->r, 65535);
    EXPECT_NE(std::string(view->Description().Text()).find("Quelle"), std::string::npos);
    EXPECT_NE(std::string(view->Description().Text()).find(" addiert"), std::string::npos);
    ArrayOnClipboard(Filled(8, 6, 65535));
    ASSERT_TRUE(Choose(CM_BV_COMBINE_PRODUCT));
    EXPECT_EQ(PixelAt(view->LocalImage(), 3, 2)->g, 65534);
    ASSERT_TRUE(Choose(CM_BV_COMBINE_ADD + 1)); // subtract
    EXPECT_EQ(PixelAt(view->LocalImage(), 0, 0)->b, 0);

    ArrayOnClipboard(Filled(7, 6, 1));
    driver.AnswerNextBox(win::IDOK);
    ASSERT_TRUE(Choose(CM_BV_COMBINE_ADD));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Das Bild in der Zwischenablage hat nicht die passende Größe!");
    EXPECT_EQ(PixelAt(view->LocalImage(), 0, 0)->b, 0);
}

// Ctrl+Alt+V puts the clipboard image into the section drawn with Shift; one of
// another size is pasted after Yes (aligned at the section's top), not after No.
TEST_F(ClipboardCommandsTest, CtrlAltVPastesIntoTheSection) {
    view->SetLocalImage(Filled(40, 30, 1000));
    Settle();
    imagetest::Drag(*view, 30, 10, 5, 19, 14, Qt::ShiftModifier);
    ASSERT_TRUE(view->SectionOps().HasActiveSection());
    const ImageRect section = *view->SectionOps().GetActiveSection();
    const int32_t x0 = int32_t(section.x.start), y0 = int32_t(section.y.start);
    const int32_t w = int32_t(section.x.count), h = int32_t(section.y.count);
    ASSERT_GT(w, 4);
    ASSERT_GT(h, 4);
    ArrayOnClipboard(Filled(w, h, 50000));
    Press(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    const Arry& image = view->LocalImage();
    EXPECT_EQ(PixelAt(image, x0, y0)->r, 50000);
    EXPECT_EQ(PixelAt(image, x0 + w - 1, y0 + h - 1)->r, 50000);
    EXPECT_EQ(PixelAt(image, x0 - 1, y0)->r, 1000);
    EXPECT_EQ(PixelAt(image, x0 + w, y0 + h - 1)->r, 1000);
    EXPECT_EQ(PixelAt(image, x0, y0 + h)->r, 1000);

    // Two rows fewer: after Yes the section's top rows.
    ArrayOnClipboard(Filled(w, h - 2, 7));
    driver.AnswerNextBox(win::IDNO);
    Press(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Das Bild passt nicht in den aktuellen Ausschnitt! Soll es trotzdem eingefügt "
              "werden?");
    EXPECT_EQ(PixelAt(view->LocalImage(), x0, y0 + h - 1)->r, 50000);
    driver.AnswerNextBox(win::IDYES);
    Press(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(PixelAt(view->LocalImage(), x0, y0 + h - 1)->r, 7);
    EXPECT_EQ(PixelAt(view->LocalImage(), x0, y0 + 2)->r, 7);
    EXPECT_EQ(PixelAt(view->LocalImage(), x0, y0 + 1)->r, 50000);
}

// Ctrl+V with an array of four edge distances per row takes it as the region
// list; a value outside 0 … 1e6 makes it an image again.
TEST_F(ClipboardCommandsTest, CtrlVTakesAnEdgeDistanceTableAsRegions) {
    view->SetLocalImage(Filled(40, 30, 1000));
    Settle();
    Arry table;
    const int32_t sizes[2] = {4, 3};
    table.ConstructN(kArryDouble, 2, sizes);
    auto* v = reinterpret_cast<double*>(table.Data());
    for (int32_t i = 0; i < 12; ++i)
        v[i] = double(2 + (i * 37) % 10);
    ArrayOnClipboard(table);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
    EXPECT_EQ(RegionList::Count(view->SectionOps().Regions()), 3);
    EXPECT_EQ(view->LocalImage().DimSize(0), 40);

    v[5] = -1;
    ArrayOnClipboard(table);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(RegionList::Count(view->SectionOps().Regions()), 3);
    EXPECT_EQ(view->LocalImage().DimSize(0), 4) << "pasted as an image";
}

// Ctrl+V with format and preview settings on the clipboard takes them (the
// image stays); an array copied with its title names the pasted image.
TEST_F(ClipboardCommandsTest, CtrlVTakesSettingsAndNamesAnImageByItsTitle) {
    view->SetLocalImage(PictureClipboardCommands(20, 10));
    view->Description().Assign("Testbild");
    view->Settings().gradType = kGradGamma;
    view->Settings().gradParam = 2.5;
    Settle();
    ASSERT_TRUE(Choose(CM_BV_COPYSETTINGS));
    view->Settings().gradType = kGradLinear;
    view->Settings().gradParam = 1.0;
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
    EXPECT_EQ(view->Settings().gradType, kGradGamma);
    EXPECT_DOUBLE_EQ(view->Settings().gradParam, 2.5);
    EXPECT_EQ(view->LocalImage().DimSize(0), 20);
    // "Nur Bild ohne Einstellungen" finds no image in settings.
    driver.AnswerNextBox(win::IDOK);
    ASSERT_TRUE(Choose(CM_BV_PASTEIMAGE));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Kein geeignetes Datenformat!");
    EXPECT_EQ(view->LocalImage().DimSize(0), 20);

    // The rendered image is titled with the description; pasted into a new
    // window it brings the title along.
    ASSERT_TRUE(Choose(CM_BV_COPYARRAY16));
    ImageWindow* other = OpenWindowWith(Filled(5, 5, 100));
    ASSERT_NE(other, nullptr);
    other->Description().Assign(nullptr);
    other->AsWindow().Widget()->setFocus();
    QTest::keyClick(other->AsWindow().Widget(), Qt::Key_V, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    EXPECT_EQ(driver.Boxes().size(), 1u) << AllBoxTexts(driver);
    EXPECT_EQ(other->LocalImage().DimSize(0), 20);
    EXPECT_EQ(std::string(other->Description().Text()).rfind("Testbild", 0), 0u)
        << other->Description().Text();
}

// "Nur Bild ohne Einstellungen" with a whole image-processing record on the
// clipboard: its image with its description, the window's description behind
// it, the window's settings kept.
TEST_F(ClipboardCommandsTest, TheImageOfAWholeRecordKeepsBothDescriptions) {
    const Arry picture = PictureClipboardCommands(12, 8, 300);
    view->SetLocalImage(picture);
    view->Description().Assign("Quelle A");
    Settle();
    Press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(FindClipboardFormat(), 20);

    ImageWindow* other = OpenWindowWith(Filled(30, 20, 5));
    ASSERT_NE(other, nullptr);
    other->Description().Assign("Ziel");
    other->Settings().gradType = kGradGamma;
    other->Settings().gradParam = 3.0;
    other->Settings().procFlags |= 0x2000;
    client->Windows().ActivateWindow(other->Frame());
    other->AsWindow().Widget()->setFocus();
    ASSERT_TRUE(Choose(CM_BV_PASTEIMAGE));
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
    ASSERT_EQ(other->LocalImage().DimSize(0), 12);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{11, 7}, std::pair{5, 3}})
        EXPECT_EQ(PixelAt(other->LocalImage(), x, y)->r, PixelAt(picture, x, y)->r);
    EXPECT_STREQ(other->Description().Text(), "Quelle A\r\n eingefügt in: \r\nZiel");
    EXPECT_DOUBLE_EQ(other->Settings().gradParam, 3.0);
    EXPECT_EQ(other->Settings().procFlags & 0x2000, 0);

    // A record without a description, into a window without one.
    view->Description().Assign(nullptr);
    view->AsWindow().Widget()->setFocus();
    client->Windows().ActivateWindow(view->Frame());
    Settle();
    Press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    other->Description().Assign(nullptr);
    client->Windows().ActivateWindow(other->Frame());
    other->AsWindow().Widget()->setFocus();
    Settle();
    ASSERT_TRUE(Choose(CM_BV_PASTEIMAGE));
    EXPECT_STREQ(other->Description().Text(), "Bild aus Zwischenablage");
}

// "Alles kopieren" in a window showing a data set (grey values 10 ... 171)
// carries the set's values; "Bild einfügen" elsewhere reads them as the window
// showed them: 16-bit grey pixels of 256 times the value.
TEST_F(ClipboardCommandsTest, TheImageOfALinkedWindowsRecordIsPastedAsItWasShown) {
    ASSERT_TRUE(client->EnsureDataSet(1));
    FillGreySet(*client->At(1));
    BitmapFrame* linked = NewBitmapFrame(*client, 1, nullptr, false, nullptr);
    ASSERT_NE(linked, nullptr);
    client->Windows().ActivateWindow(linked);
    Settle();
    ImageWindow& source = *linked->View();
    ASSERT_EQ(source.LinkedDataSet(), 1);
    source.AsWindow().Widget()->setFocus();
    QTest::keyClick(source.AsWindow().Widget(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    ASSERT_EQ(FindClipboardFormat(), 20);

    client->Windows().ActivateWindow(view->Frame());
    view->AsWindow().Widget()->setFocus();
    Settle();
    ASSERT_TRUE(Choose(CM_BV_PASTEIMAGE));
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
    ASSERT_EQ(view->LocalImage().NumDims(), 2);
    ASSERT_EQ(view->LocalImage().DimSize(0), kGreySetWidth);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{2, 1}}) {
        const dRGB16 px = *PixelAt(view->LocalImage(), x, y);
        EXPECT_EQ(px.r, uint16_t(GreySetValue(x, y) * 256)) << x << "," << y;
        EXPECT_EQ(px.g, px.r);
    }
}

// Data sets on the clipboard: the first picture among them, in their order,
// named by its data set; a set of curves alone gives none.
TEST_F(ClipboardCommandsTest, CtrlVTakesTheFirstPictureAmongTheDataSets) {
    view->SetLocalImage(PictureClipboardCommands(6, 4));
    Settle();
    Arry x, y;
    x.Construct1D(kArryDouble, 5);
    y.Construct1D(kArryDouble, 5);
    Arry z;
    const int32_t sizes[2] = {7, 3};
    z.ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < 21; ++i)
        reinterpret_cast<double*>(z.Data())[i] = 1000.0 * i;
    const auto put = [&](bool withPicture) {
        XtdClipbdFile clip;
        const Arry* curve[2] = {&x, &y};
        ASSERT_EQ(clip.WriteDataSetArrays(curve, 2, 0, "Kurve", 0), nullptr);
        if (withPicture) {
            const Arry* picture[3] = {&x, &y, &z};
            ASSERT_EQ(clip.WriteDataSetArrays(picture, 3, 0, "Aufnahme", 0), nullptr);
        }
        ASSERT_EQ(clip.CopyToClipboard(view->GetHandle(), nullptr, kClipDataSet), nullptr);
    };
    put(false);
    driver.AnswerNextBox(win::IDOK);
    Press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Kein 2D-Feld gefunden!");
    EXPECT_EQ(view->LocalImage().DimSize(0), 6);

    put(true);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(driver.Boxes().size(), 1u) << AllBoxTexts(driver);
    ASSERT_EQ(view->LocalImage().DimSize(0), 7);
    ASSERT_EQ(view->LocalImage().DimSize(1), 3);
    EXPECT_STREQ(view->Description().Text(), "Aufnahme");
}

// A bitmap pasted into a window whose list of frames is on: the list is
// switched off, and the person is told once.
TEST_F(ClipboardCommandsTest, PastingOverAListSwitchesItOffWithAWarning) {
    view->List().AddFromBuffer("/nacht/a.fits", 1);
    view->List().AddFromBuffer("/nacht/b.fits", 1);
    view->List().active = true;
    QGuiApplication::clipboard()->setImage(QImage(8, 4, QImage::Format_RGB32));
    Settle();
    driver.AnswerNextBox(win::IDOK);
    Press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Achtung: Die Bilderliste wurde deaktiviert!");
    EXPECT_EQ(driver.Boxes()[0].caption, "Bearbeitetes Bild lokal verwenden");
    EXPECT_FALSE(view->List().active);
    EXPECT_EQ(view->LocalImage().DimSize(0), 8);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(driver.Boxes().size(), 1u) << AllBoxTexts(driver);
}

} // namespace
