// Master frames exchanged through the clipboard from the image window's menus,
// fitted to the image on display when the result image is made (cropped to the
// crop margins, a flat scaled, a dark switched off on the user's word), and the
// empty dark of the background corrections.
#include "image/window/masters/master_exchange.h"
#include "image/calib/masters/master_frame.h"

#include "image_window_fixture.h"
#include "shell/client/client_windows.h"
#include "image_window_mouse.h"
#include "support/shell/shell_fixture.h"
#include "support/shell/window_menus_check.h"
#include "core/arrays/arry.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/process/crop_command.h"
#include "image/window/masters/master_commands.h"
#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace {

// A w × h image whose pixels tell their place: red = x·100 + base, green =
// y·100 + base, blue = base.
Arry Pattern(int32_t w, int32_t h, uint16_t base) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(uint16_t(x * 100 + base), uint16_t(y * 100 + base), base);
    return a;
}

Arry Flat(int32_t w, int32_t h, uint16_t v) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
    return a;
}

bool SamePixels(const Arry& a, const Arry& b) {
    if (a.DimSize(0) != b.DimSize(0) || a.DimSize(1) != b.DimSize(1)) return false;
    for (int32_t y = 0; y < a.DimSize(1); ++y)
        for (int32_t x = 0; x < a.DimSize(0); ++x) {
            const dRGB16 *p = PixelAt(a, x, y), *q = PixelAt(b, x, y);
            if (p->r != q->r || p->g != q->g || p->b != q->b) return false;
        }
    return true;
}

class MasterExchangeTest : public ImageWindowTest {
protected:
    MasterFrame& Master(int32_t kind) { return *view->Master(kind); }
    void SetMaster(int32_t kind, const Arry& image, const char* name) {
        Master(kind).image.Copy(image, 0);
        Master(kind).name.Assign(name);
        view->EnableMaster(kind, true);
    }
    // The crop margins {left, right, top, bottom} of the window's crop data.
    void SetCrop(const int32_t crop[4]) {
        BadPixelData::SetCrop(crop, Master(kMasterBadPixel).image);
    }
    const win::RecordedBox* LastBox() const {
        return driver.Boxes().empty() ? nullptr : &driver.Boxes().back();
    }

    win::TestDriver driver;
};

// "Master-Dark kopieren" then "Master-Flat einfügen": the flat gets the dark's
// pixels and its description as the title, and is switched on.
TEST_F(MasterExchangeTest, DarkCopiedFromTheMenuIsPastedAsTheFlat) {
    view->SetLocalImage(Pattern(12, 8, 40));
    SetMaster(kMasterDark, Pattern(12, 8, 7), "Dunkel S(10)");
    Master(kMasterDark).path.Assign("/tmp/dark_S10.fits");
    Master(kMasterDark).flags |= kMasterByPath;
    Settle();
    ASSERT_TRUE(Choose(CM_BV_COPYDARK));
    ASSERT_TRUE(Choose(CM_BV_PASTEFLAT));
    EXPECT_TRUE(SamePixels(Master(kMasterFlat).image, Master(kMasterDark).image));
    // A master kept in its own file names that file after its description.
    EXPECT_STREQ(Master(kMasterFlat).name.Text(), "Dunkel S(10), /tmp/dark_S10.fits");
    EXPECT_TRUE(view->Settings().procFlags & kProcFlatField);
    EXPECT_EQ(Master(kMasterFlat).weight, 0);
    EXPECT_FALSE(Master(kMasterFlat).KeptByPath());
    EXPECT_TRUE(driver.Boxes().empty());
}

// Without a section "kopieren" copies the whole frame; with one only the
// section, and "... vollständig" the whole frame again.
TEST_F(MasterExchangeTest, CopyTakesTheActiveSectionUnlessWhole) {
    view->SetLocalImage(Pattern(16, 10, 40));
    SetMaster(kMasterFlat, Pattern(16, 10, 9), "Flat");
    ImageRect* section = view->SectionOps().GetSection(0);
    ASSERT_NE(section, nullptr);
    section->x = AxisRange{3, 5, 1};
    section->y = AxisRange{2, 4, 1};
    view->SectionOps().SetActive(section);
    ASSERT_TRUE(view->SectionOps().HasActiveSection());
    Settle();
    struct Case {
        int id;
        int32_t w, h;
        uint16_t firstRed;
    } cases[] = {{CM_BV_COPYFLAT, 5, 4, 309}, {CM_BV_COPYFLATFULL, 16, 10, 9}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Choose(c.id)) << c.id;
        Master(kMasterDark).Clear();
        // A section-sized dark does not fit the image: kept on No.
        if (c.w != 16) driver.AnswerNextBox(win::IDNO);
        ASSERT_TRUE(PasteMaster(*view, kMasterDark, false)) << c.id;
        const Arry& dark = Master(kMasterDark).image;
        ASSERT_EQ(dark.DimSize(0), c.w) << c.id;
        ASSERT_EQ(dark.DimSize(1), c.h) << c.id;
        EXPECT_EQ(PixelAt(dark, 0, 0)->r, c.firstRed) << c.id;
        EXPECT_TRUE(view->Settings().procFlags & kProcDarkSubtraction) << c.id;
    }
}

// "... in Ausschnitt" with an image one pixel wider than the section refuses
// and leaves the master; one of the section's size goes into a blank master of
// the image's shape.
TEST_F(MasterExchangeTest, PasteIntoSectionNeedsTheSectionsSize) {
    view->SetLocalImage(Pattern(20, 12, 40));
    ImageRect* section = view->SectionOps().GetSection(0);
    section->x = AxisRange{4, 6, 1};
    section->y = AxisRange{3, 5, 1};
    view->SectionOps().SetActive(section);
    // The clipboard gets a 7 × 5 image from a flat of another window.
    SetMaster(kMasterFlat, Pattern(7, 5, 11), "Klein");
    Settle();
    ASSERT_TRUE(Choose(CM_BV_COPYFLATFULL));
    Master(kMasterFlat).Clear();
    SetMaster(kMasterDark, Pattern(20, 12, 3), "Alt");
    ASSERT_TRUE(Choose(CM_BV_PASTEDARKSECTION));
    ASSERT_NE(LastBox(), nullptr);
    EXPECT_EQ(LastBox()->text, "Das einzufügende Bild passt nicht zum aktuellen Ausschnitt!");
    EXPECT_EQ(LastBox()->caption, "Fehler beim Einfügen");
    EXPECT_TRUE(SamePixels(Master(kMasterDark).image, Pattern(20, 12, 3)));
    EXPECT_STREQ(Master(kMasterDark).name.Text(), "Alt");

    // A 6 × 5 image fits: pasted into a flat that did not exist, white around.
    SetMaster(kMasterDark, Pattern(6, 5, 500), "Passend");
    ASSERT_TRUE(Choose(CM_BV_COPYDARKFULL));
    ASSERT_TRUE(Choose(CM_BV_PASTEFLATSECTION));
    const Arry& flat = Master(kMasterFlat).image;
    ASSERT_EQ(flat.DimSize(0), 20);
    ASSERT_EQ(flat.DimSize(1), 12);
    EXPECT_EQ(PixelAt(flat, 0, 0)->g, 65535);
    EXPECT_EQ(PixelAt(flat, 19, 11)->b, 65535);
    EXPECT_EQ(PixelAt(flat, 4, 3)->r, 500);
    EXPECT_EQ(PixelAt(flat, 9, 7)->r, 1000);
    EXPECT_EQ(PixelAt(flat, 9, 7)->g, 900);
    EXPECT_EQ(PixelAt(flat, 10, 7)->r, 65535);
    EXPECT_STREQ(Master(kMasterFlat).name.Text(), "Passend");
}

// "kopieren als Bitmap" puts a bitmap of the frame's size on the desktop's
// clipboard, its rows from the top.
TEST_F(MasterExchangeTest, BitmapCopyHasTheFramesSizeAndRows) {
    view->SetLocalImage(Pattern(9, 6, 40));
    Arry dark = Flat(9, 6, 0);
    *PixelAt(dark, 0, 5) = MakeRGB16(65535, 0, 0); // top left, rows from the bottom
    SetMaster(kMasterDark, dark, "Dark");
    Settle();
    ASSERT_TRUE(Choose(CM_BV_COPYDARKBITMAP));
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.width(), 9);
    ASSERT_EQ(copied.height(), 6);
    EXPECT_EQ(qRed(copied.pixel(0, 0)), 255);
    EXPECT_EQ(qRed(copied.pixel(0, 5)), 0);
}

// A flat twice the image's size, made with the result image: the question is
// answered Yes and the flat is averaged down, named "Scl 0.5, ...".
TEST_F(MasterExchangeTest, ResultImageScalesAFlatOfTwiceTheSize) {
    view->SetLocalImage(Flat(10, 8, 1000));
    Arry flat = Flat(20, 16, 30000);
    for (int32_t x = 0; x < 2; ++x)
        *PixelAt(flat, x, 0) = MakeRGB16(10000, 10000, 10000);
    SetMaster(kMasterFlat, flat, "Flat S(5)");
    Settle();
    driver.AnswerNextBox(win::IDYES); // scale the flat
    driver.AnswerNextBox(win::IDYES); // the result in a new window: this one keeps its flat
    ASSERT_TRUE(Choose(CM_BV_RESULTIMAGE));
    ASSERT_GE(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler mit dem Master-Flat");
    EXPECT_EQ(driver.Boxes()[0].text.rfind("Das Master-Flat passt nicht zum angezeigten Bild! Soll "
                                           "seine Größe angepasst (skaliert) werden?",
                                           0),
              0u);
    const MasterFrame& f = Master(kMasterFlat);
    ASSERT_EQ(f.image.DimSize(0), 10);
    ASSERT_EQ(f.image.DimSize(1), 8);
    EXPECT_STREQ(f.name.Text(), "Scl 0.5, Flat S(5)");
    // The 2 × 2 block of the corner: two pixels of 10000 and two of 30000.
    EXPECT_EQ(PixelAt(f.image, 0, 0)->r, 20000);
    EXPECT_EQ(PixelAt(f.image, 1, 0)->r, 30000);
    // The flat's factors are its least value over each value: 1 in the darker
    // corner, 20000 / 30000 elsewhere.
    ImageWindow* result = imagetest::WindowAfter(*client, view);
    ASSERT_NE(result, nullptr);
    const Arry* shown = result->GetSourceArray();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(PixelAt(*shown, 0, 0)->r, 1000);
    EXPECT_EQ(PixelAt(*shown, 5, 5)->r, 666);
}

// A dark of another size: "Cancel"-less question; No keeps it (and asks no
// more), Yes switches dark subtraction off.
TEST_F(MasterExchangeTest, ADarkThatDoesNotFitIsSwitchedOffOnYes) {
    view->SetLocalImage(Flat(10, 8, 1000));
    SetMaster(kMasterDark, Flat(12, 8, 100), "Dark");
    Settle();
    driver.AnswerNextBox(win::IDNO); // keep the dark
    EXPECT_EQ(VerifyMaster(*view, kMasterDark), 0);
    ASSERT_NE(LastBox(), nullptr);
    EXPECT_EQ(LastBox()->text,
              "Das Master-Dark passt nicht zum angezeigten Bild! Soll es abgeschaltet werden?");
    EXPECT_TRUE(Master(kMasterDark).flags & kMasterSizeAccepted);
    const size_t asked = driver.Boxes().size();
    EXPECT_EQ(VerifyMaster(*view, kMasterDark), 0);
    EXPECT_EQ(driver.Boxes().size(), asked);

    Master(kMasterDark).flags &= ~uint32_t(kMasterSizeAccepted);
    driver.AnswerNextBox(win::IDYES); // switch it off
    driver.AnswerNextBox(win::IDNO);  // the result stays in the window
    ASSERT_TRUE(Choose(CM_BV_RESULTIMAGE));
    EXPECT_FALSE(view->Settings().procFlags & kProcDarkSubtraction);
    EXPECT_EQ(PixelAt(*view->GetSourceArray(), 3, 3)->r, 1000);
}

// A full-size dark with crop margins in the crop data is cut to the image
// without a question; when the crop is removed again it gets its full view back.
TEST_F(MasterExchangeTest, AFullSizeDarkIsCutToTheCropAndUncropped) {
    const int32_t crop[4] = {2, 1, 3, 1}; // left, right, top, bottom
    SetCrop(crop);
    view->SetLocalImage(Flat(9, 8, 1000));
    SetMaster(kMasterDark, Pattern(12, 12, 5), "Dark");
    // A RAW dark (the default) is subtracted by the reader at full size.
    view->Settings().rawFlags &= uint16_t(~kRawDarkIsRaw);
    Settle();
    EXPECT_EQ(VerifyMaster(*view, kMasterDark), -1);
    EXPECT_TRUE(driver.Boxes().empty());
    const Arry& dark = Master(kMasterDark).image;
    ASSERT_EQ(dark.DimSize(0), 9);
    ASSERT_EQ(dark.DimSize(1), 8);
    // Column 2 and row 1 (the bottom margin) of the full frame come first.
    EXPECT_EQ(PixelAt(dark, 0, 0)->r, 205);
    EXPECT_EQ(PixelAt(dark, 0, 0)->g, 105);
    EXPECT_EQ(IsMasterValid(*view, kMasterDark, false), 1);

    // The crop removed in the crop dialog: the dark gets its whole frame back.
    driver.AnswerNextBox(win::IDYES); // go on with an image not from a file
    driver.OnNextModal([](win::Window& w) {
        for (int id : {1221, 1222, 1223, 1224})
            win::TestDriver::TypeText(w, id, "0");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(CM_BV_CROPDIALOG));
    EXPECT_EQ(Master(kMasterDark).image.DimSize(0), 12);
    EXPECT_EQ(Master(kMasterDark).image.DimSize(1), 12);
    // A view that is not the old crop stays.
    CropMaster(*view, kMasterDark, 0, false);
    const int32_t other[4] = {1, 1, 1, 1};
    EXPECT_FALSE(UncropMasters(*view, true, other, 12, 12));
}

// CropMaster with copy names the crop and frees the master from its file.
TEST_F(MasterExchangeTest, CroppedCopyIsNamedWithTheMargins) {
    const int32_t crop[4] = {1, 2, 0, 3};
    SetCrop(crop);
    SetMaster(kMasterFlat, Pattern(10, 10, 1), "F");
    Master(kMasterFlat).flags |= kMasterByPath | kMasterRaw;
    ASSERT_TRUE(CropMaster(*view, kMasterFlat, 1, true));
    EXPECT_STREQ(Master(kMasterFlat).name.Text(), "F, Crop(1, 2, 1, 3)");
    EXPECT_EQ(Master(kMasterFlat).image.DimSize(0), 7);
    EXPECT_EQ(Master(kMasterFlat).image.DimSize(1), 6);
    EXPECT_EQ(Master(kMasterFlat).flags & (kMasterByPath | kMasterRaw), 0u);
}

// The empty dark: a black frame of the image's shape when there is none; an
// inactive dark that fits is kept on No and replaced on Yes.
TEST_F(MasterExchangeTest, CreateDarkMakesABlackDarkOrTakesTheInactiveOne) {
    view->SetLocalImage(Flat(8, 6, 1000));
    Arry* dark = CreateDark(*view, nullptr, true);
    ASSERT_NE(dark, nullptr);
    EXPECT_TRUE(SamePixels(*dark, Flat(8, 6, 0)));
    EXPECT_TRUE(driver.Boxes().empty());

    SetMaster(kMasterDark, Flat(8, 6, 77), "Alt");
    view->EnableMaster(kMasterDark, false);
    view->Settings().darkScale = 2.5;
    driver.AnswerNextBox(win::IDNO);
    dark = CreateDark(*view, nullptr, true);
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(LastBox()->caption, "Dark für Bildkorrektur anlegen:");
    EXPECT_EQ(PixelAt(*dark, 2, 2)->r, 77);
    EXPECT_TRUE(view->Settings().procFlags & kProcDarkSubtraction);
    EXPECT_EQ(view->Settings().darkScale, 1.0);

    view->EnableMaster(kMasterDark, false);
    driver.AnswerNextBox(win::IDYES);
    dark = CreateDark(*view, nullptr, true);
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(PixelAt(*dark, 2, 2)->r, 0);
    EXPECT_STREQ(Master(kMasterDark).name.Text(), "");

    // A RAW dark in use must be deleted: No gives none.
    view->EnableMaster(kMasterDark, true);
    view->Settings().rawFlags |= kRawDarkIsRaw;
    driver.AnswerNextBox(win::IDNO);
    EXPECT_EQ(CreateDark(*view, nullptr, true), nullptr);
}

} // namespace

namespace {

// "&Ergebnisbild erzeugen" in this window ("Nein"): the masters that corrected
// the image go with it, unless a list of two frames or more still needs them; a
// master not in use stays, switched off; after a Bayer decoding both go.
TEST_F(MasterExchangeTest, AResultInThisWindowRemovesTheMastersThatMadeIt) {
    struct Case {
        const char* name;
        bool darkOn, flatOn;
        uint32_t listEntries;
        bool decodedMosaic;
        bool darkGone, flatGone;
    } cases[] = {
        {"both in use", true, true, 0, false, true, true},
        {"flat switched off", true, false, 0, false, true, false},
        {"dark switched off", false, true, 0, false, false, true},
        {"one list entry", true, true, 1, false, true, true},
        {"a list of two", true, true, 2, false, false, false},
        {"decoded mosaic", false, false, 0, true, true, true},
        {"decoded mosaic of a list", false, false, 2, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        ASSERT_NE(f, nullptr);
        client->Windows().ActivateWindow(f);
        Settle();
        view = f->View();
        view->SetLocalImage(Flat(10, 8, 1000));
        SetMaster(kMasterDark, Flat(10, 8, 100), "Dark");
        SetMaster(kMasterFlat, Flat(10, 8, 30000), "Flat");
        view->EnableMaster(kMasterDark, c.darkOn);
        view->EnableMaster(kMasterFlat, c.flatOn);
        if (c.decodedMosaic) {
            view->Settings().format |= kFormatBayer;
            view->Settings().procFlags |= kProcDebayer;
        }
        std::string names;
        for (uint32_t k = 0; k < c.listEntries; ++k)
            names += "/tmp/frame" + std::to_string(k) + ".fits" + '\0';
        names += '\0';
        if (c.listEntries > 0) view->List().AddFromBuffer(names.data(), c.listEntries);
        Settle();
        driver.AnswerNextBox(win::IDNO); // the result stays in this window
        ASSERT_TRUE(Choose(*view, CM_BV_RESULTIMAGE));
        EXPECT_EQ(Master(kMasterDark).IsEmpty(), c.darkGone);
        EXPECT_EQ(Master(kMasterFlat).IsEmpty(), c.flatGone);
        // Whatever stays is switched off: the pixels hold the corrections now.
        EXPECT_FALSE(view->Settings().procFlags & (kProcDarkSubtraction | kProcFlatField));
        if (!c.decodedMosaic && c.darkOn) {
            EXPECT_EQ(PixelAt(*view->GetSourceArray(), 3, 3)->r, 900);
        }
    }
}

} // namespace
