// The weight commands of the image window's "Gewichtung" menu, each chosen from
// the menu bar and its number typed into its dialog: the weights of the pixels
// against values computed by hand, over the whole image, the active section,
// outside it, and inside and outside the region list.
#include "image/window/process/pixel_weights.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/masters/master_frame.h"

#include "image_window_fixture.h"
#include "support/shell/shell_fixture.h"
#include "support/shell/window_menus_check.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "platform/qt/dialog.h"
#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/mouse/window_sections.h"
#include "image/window/image_window_codes.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

namespace {

constexpr int kDefine = 0, kScale = 2, kBright = 3, kGauss = 4, kLimit = 5, kRemove = 6,
              kWeak = 7; // offsets from an area's first id

// A w × h image of grey level 30000 with weights 0xBF8D (none), or the weight.
Arry Image(int32_t w, int32_t h, uint16_t weight = kNoWeightTag) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = dRGB16{30000, 30000, 30000, weight};
    return a;
}

class PixelWeightsTest : public ImageWindowTest {
protected:
    // Chooses the entry from the menu bar; its dialog gets the typed value and
    // Enter (none for "Entfernen").
    bool Run(int id, const char* value) {
        if (value)
            driver.OnNextModal([value](win::Window& w) {
                win::TestDriver::TypeText(w, IDC_INPUT_EDIT, value);
                win::TestDriver::PressKey(w, Qt::Key_Return);
            });
        const bool chosen = menucheck::Choose(*frame, id);
        Settle();
        return chosen;
    }
    uint16_t W(int32_t x, int32_t y) { return PixelAt(*view->GetSourceArray(), x, y)->tag; }
    void SetSection(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        ImageRect* s = view->SectionOps().GetSection(0);
        s->x = AxisRange{x, w, 1};
        s->y = AxisRange{y, h, 1};
        view->SectionOps().SetActive(s);
    }

    win::TestDriver driver;
};

// Defining over the whole image sets every weight and makes the image weighted;
// scaling, limiting from below and above, and removing follow by hand.
TEST_F(PixelWeightsTest, WholeImageDefineScaleLimitRemove) {
    view->SetLocalImage(Image(6, 4));
    view->Description().Assign("Bild");
    Settle();
    ASSERT_FALSE(view->HasWeights());
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kDefine, "8"));
    EXPECT_TRUE(view->HasWeights());
    EXPECT_EQ(W(0, 0), 8);
    EXPECT_EQ(W(5, 3), 8);
    EXPECT_EQ(std::string(view->Description().Text()), "Bild\r\nGewicht = 8");

    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kScale, "2.5"));
    EXPECT_EQ(W(2, 2), 20);
    // -30: every weight below 30 raised to 30; then 25 lowers them to 25.
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kLimit, "-30"));
    EXPECT_EQ(W(1, 1), 30);
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kLimit, "25"));
    EXPECT_EQ(W(1, 1), 25);
    EXPECT_NE(std::string(view->Description().Text()).find("\r\nGewicht <= 25"), std::string::npos);

    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kRemove, nullptr));
    EXPECT_EQ(W(3, 3), kNoWeightTag);
    EXPECT_FALSE(view->HasWeights());
    EXPECT_TRUE(driver.Boxes().empty());
}

// Brightness: w · (r + g + b) · k / 196605, inverse with k < 0.
TEST_F(PixelWeightsTest, BrightnessScalesByTheRelativeBrightness) {
    Arry a = Image(4, 2, 1000);
    *PixelAt(a, 1, 0) = dRGB16{65535, 65535, 65535, 1000};
    *PixelAt(a, 2, 0) = dRGB16{0, 0, 0, 1000};
    view->SetLocalImage(a);
    Settle();
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kBright, "2"));
    EXPECT_EQ(W(1, 0), 2000);
    EXPECT_EQ(W(2, 0), 0);
    EXPECT_EQ(W(0, 0), uint16_t(1000.0 * 90000 * 2 / 196605));
    view->SetLocalImage(a);
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kBright, "-1"));
    EXPECT_EQ(W(1, 0), 0);
    EXPECT_EQ(W(2, 0), 1000);
    EXPECT_NE(std::string(view->Description().Text()).find("(1 - rel. Helligkeit) * 1"),
              std::string::npos);
}

// Weak pixels: 5 blackens those of weight 0..4, -5 only sets their weight to 0.
TEST_F(PixelWeightsTest, WeakPixelsAreBlackenedOrUnweighted) {
    Arry a = Image(5, 1, 10);
    for (int32_t x = 0; x < 5; ++x)
        PixelAt(a, x, 0)->tag = uint16_t(x * 2 + 1); // 1 3 5 7 9
    view->SetLocalImage(a);
    Settle();
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kWeak, "5"));
    const Arry& out = *view->GetSourceArray();
    EXPECT_EQ(PixelAt(out, 1, 0)->r, 0);
    EXPECT_EQ(PixelAt(out, 1, 0)->tag, 0);
    EXPECT_EQ(PixelAt(out, 2, 0)->r, 30000);
    EXPECT_EQ(PixelAt(out, 2, 0)->tag, 5);
    view->SetLocalImage(a);
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kWeak, "-5"));
    const Arry& out2 = *view->GetSourceArray();
    EXPECT_EQ(PixelAt(out2, 1, 0)->r, 30000);
    EXPECT_EQ(PixelAt(out2, 1, 0)->tag, 0);
    EXPECT_EQ(PixelAt(out2, 2, 0)->tag, 5);
}

// Gauss 0.5 over a 100 × 100 section: the centre keeps its weight, the middle
// of each edge is halved; -0.5 makes the centre 0. Outside nothing changes.
TEST_F(PixelWeightsTest, GaussOverTheSectionHalvesTheEdgeMiddles) {
    view->SetLocalImage(Image(140, 120, 1000));
    SetSection(20, 10, 100, 100);
    Settle();
    driver.AnswerNextBox(win::IDNO); // only the section
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kGauss, "0.5"));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Gewichte mit einer Gauss-Funktion skalieren:");
    EXPECT_EQ(W(70, 60), 1000);
    EXPECT_EQ(W(20, 60), 500); // left edge middle
    EXPECT_EQ(W(70, 10), 500); // bottom edge middle
    EXPECT_EQ(W(5, 5), 1000);  // outside
    EXPECT_EQ(W(130, 60), 1000);

    view->SetLocalImage(Image(140, 120, 1000));
    SetSection(20, 10, 100, 100);
    driver.AnswerNextBox(win::IDNO);
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kGauss, "-0.5"));
    EXPECT_EQ(W(70, 60), 0);
    EXPECT_EQ(W(20, 60), 500);
}

// Outside the active section: only the pixels around it.
TEST_F(PixelWeightsTest, OutsideTheSectionLeavesTheSection) {
    view->SetLocalImage(Image(10, 8, 100));
    SetSection(2, 2, 4, 3);
    Settle();
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_OUTSIDESECTION + kScale, "0.5"));
    EXPECT_EQ(W(0, 0), 50);
    EXPECT_EQ(W(2, 2), 100);
    EXPECT_EQ(W(5, 4), 100);
    EXPECT_EQ(W(6, 4), 50);
    EXPECT_EQ(W(5, 5), 50);
    EXPECT_NE(std::string(view->Description().Text())
                  .find("Gewicht * 0.5 im Ausschnitt: (2, 3), 4 x 3 Pixel"),
              std::string::npos);
}

// Defining inside the region list on an image without weights asks the
// inconsistency question; No defines only the regions and leaves the image
// unweighted. Outside the region list scales the rest.
TEST_F(PixelWeightsTest, RegionListDefinesAndScales) {
    view->SetLocalImage(Image(12, 10));
    view->Sections().AddRegion(ImageRect{AxisRange{3, 2, 1}, AxisRange{4, 3, 1}});
    view->Sections().AddRegion(ImageRect{AxisRange{8, 3, 1}, AxisRange{1, 2, 1}});
    Settle();
    driver.AnswerNextBox(win::IDNO);
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_REGIONS + kDefine, "40"));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Gewichte definieren:");
    EXPECT_FALSE(view->HasWeights());
    EXPECT_EQ(W(3, 4), 40);
    EXPECT_EQ(W(4, 6), 40);
    EXPECT_EQ(W(10, 2), 40);
    EXPECT_EQ(W(5, 4), kNoWeightTag);
    EXPECT_NE(std::string(view->Description().Text()).find("Gewicht = 40 in Bereichsliste\r\n  "),
              std::string::npos);

    // The whole image weighted 100, then the pixels outside the regions halved.
    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_REGIONS + kDefine, "100"));
    EXPECT_TRUE(view->HasWeights());
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_OUTSIDEREGIONS + kScale, "0.5"));
    EXPECT_EQ(W(3, 4), 100);
    EXPECT_EQ(W(0, 0), 50);
    EXPECT_EQ(W(10, 2), 100);
    EXPECT_EQ(W(11, 9), 50);

    // With an active section (columns 2 to 9, rows 3 to 7) only its pixels
    // outside the regions are halved again; the regions keep their image places.
    SetSection(2, 3, 8, 5);
    Settle();
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_OUTSIDEREGIONS + kScale, "0.5"));
    EXPECT_EQ(W(3, 4), 100);
    EXPECT_EQ(W(4, 6), 100);
    EXPECT_EQ(W(2, 3), 25);
    EXPECT_EQ(W(9, 7), 25);
    EXPECT_EQ(W(5, 4), 25);
    EXPECT_EQ(W(0, 0), 50);
    EXPECT_EQ(W(10, 2), 100);
    EXPECT_EQ(W(11, 9), 50);
}

// Without weights only "Definieren" is possible; the region entries need regions.
TEST_F(PixelWeightsTest, EntriesFollowWeightsRegionsAndSection) {
    view->SetLocalImage(Image(6, 4));
    Settle();
    EXPECT_FALSE(Run(CM_BV_WEIGHTS_WHOLE + kScale, nullptr));
    EXPECT_FALSE(Run(CM_BV_WEIGHTS_REGIONS + kDefine, nullptr));
    EXPECT_FALSE(Run(CM_BV_WEIGHTS_OUTSIDESECTION + kDefine, nullptr));
    // Escape in the dialog changes nothing.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); });
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_WEIGHTS_WHOLE + kDefine));
    Settle();
    EXPECT_EQ(W(0, 0), kNoWeightTag);
}

// With the new-window box the weights go into a copy in a new window.
TEST_F(PixelWeightsTest, NewWindowOptionKeepsThisWindow) {
    view->SetLocalImage(Image(6, 4));
    Settle();
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "9");
        win::TestDriver::Click(w, IDC_INPUT_OPTION);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_WEIGHTS_WHOLE + kDefine));
    Settle();
    EXPECT_EQ(W(0, 0), kNoWeightTag);
    BitmapFrame* made = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, image);
    EXPECT_EQ(PixelAt(*made->View()->GetSourceArray(), 2, 2)->tag, 9);
    // The option stays on for the next command; switched off again here.
    Settle();
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(dynamic_cast<win::Dialog&>(w).IsDlgButtonChecked(IDC_INPUT_OPTION), 1u);
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "1");
        win::TestDriver::Click(w, IDC_INPUT_OPTION);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_WEIGHTS_WHOLE + kDefine, 0);
    EXPECT_EQ(W(0, 0), 1);
}

} // namespace

namespace {

// The edge fading dialog's rows: edits 1221 + row, check boxes 1231 + row.
constexpr int kWidthEdit = 1221, kOutsideBox = 1232, kFringeEdit = 1223, kThresholdEdit = 1225,
              kRawBox = 1236, kNewWindowBox = 1238;

class EdgeFadingTest : public PixelWeightsTest {
protected:
    // The dialog gets width, fringe and threshold typed, raw mode and this window
    // chosen (and the outside box when asked), then Enter.
    void Fade(int id, const char* width, const char* fringe, bool outside) {
        driver.OnNextModal([=](win::Window& w) {
            auto& d = dynamic_cast<win::Dialog&>(w);
            EXPECT_EQ(d.GetWindowText(), "Randabblendung");
            win::TestDriver::TypeText(w, kWidthEdit, width);
            win::TestDriver::TypeText(w, kFringeEdit, fringe);
            win::TestDriver::TypeText(w, kThresholdEdit, "255");
            if (!d.IsDlgButtonChecked(kRawBox)) win::TestDriver::Click(w, kRawBox);
            if (d.IsDlgButtonChecked(kNewWindowBox)) win::TestDriver::Click(w, kNewWindowBox);
            win::Window* box = d.GetDlgItem(kOutsideBox);
            if (box && box->IsWindowEnabled() &&
                outside != (d.IsDlgButtonChecked(kOutsideBox) != 0))
                win::TestDriver::Click(w, kOutsideBox);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        ASSERT_TRUE(menucheck::Choose(*frame, id));
        Settle();
    }
    uint16_t R(int32_t x, int32_t y) { return PixelAt(*view->GetSourceArray(), x, y)->r; }
};

// Width 20 without fringe: the pixel at the edge keeps 1/21, the one at
// distance 19 keeps 20/21, the middle is untouched.
TEST_F(EdgeFadingTest, BandRampsFromTheEdge) {
    view->SetLocalImage(Image(60, 50));
    view->Description().Assign("Bild");
    Settle();
    Fade(CM_BV_EDGEFADE, "20", "0", false);
    EXPECT_EQ(R(0, 25), uint16_t(30000.0 / 21));
    EXPECT_EQ(R(19, 25), uint16_t(30000.0 * 20 / 21));
    EXPECT_EQ(R(20, 25), 30000);
    EXPECT_EQ(R(59, 25), uint16_t(30000.0 / 21));
    EXPECT_EQ(R(30, 49), uint16_t(30000.0 / 21));
    EXPECT_EQ(R(0, 0), uint16_t(uint16_t(30000.0 / 21) / 21.0));
    // The step carries its date and time.
    const std::string text = view->Description().Text();
    EXPECT_TRUE(std::regex_match(text, std::regex("Bild\r\nRandabblendung 20 Pixel \\(\\d\\d/"
                                                  "\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\)")))
        << text;
}

// Fading outside the section with width 0: each band spans the distance from
// the section to the edge, from 1/(B + 1) at the edge to B/(B + 1) beside the
// section; nothing is black and the section is untouched.
TEST_F(EdgeFadingTest, OutsideTheSectionRampsTheWholeDistance) {
    view->SetLocalImage(Image(40, 40));
    SetSection(10, 12, 20, 16); // left 10, right 10, bottom 12, top 12
    Settle();
    Fade(CM_BV_EDGEFADE, "0", "0", true);
    EXPECT_EQ(R(0, 20), uint16_t(30000.0 / 11));
    EXPECT_EQ(R(9, 20), uint16_t(30000.0 * 10 / 11));
    EXPECT_EQ(R(10, 20), 30000);
    EXPECT_EQ(R(20, 0), uint16_t(30000.0 / 13));
    EXPECT_EQ(R(20, 11), uint16_t(30000.0 * 12 / 13));
    EXPECT_EQ(R(20, 20), 30000);
    const std::string text = view->Description().Text();
    EXPECT_NE(text.find("Randabblendung 10, 10, 12, 12 Pixel (L,R,U,O) um Sub(10,12  20x16), "
                        "Außenbereich ausgeblendet"),
              std::string::npos)
        << text;
}

// "Ränder abblenden oder abgewichten" fades the weights of a weighted image and
// leaves its colours; a fringe blackens the weight of the outermost pixels of
// every line but the first.
TEST_F(EdgeFadingTest, WeightsAreFadedWithARaggedBorder) {
    view->SetLocalImage(Image(60, 50, 2100));
    Settle();
    Fade(CM_BV_EDGEFADE_WEIGHTS, "20", "0", false);
    EXPECT_EQ(W(0, 25), 100);
    EXPECT_EQ(W(19, 25), 2000);
    EXPECT_EQ(R(0, 25), 30000);
    EXPECT_NE(std::string(view->Description().Text()).find("Randabblendung der Gewichtung 20"),
              std::string::npos);

    // Width 11, fringe 50 %: depth 5; the offset runs 0, 1, ..., 5, 4, ... over
    // the columns, so column 15 has offset 5 (and lies outside the side bands).
    view->SetLocalImage(Image(40, 30, 2100));
    Fade(CM_BV_EDGEFADE_WEIGHTS, "11", "50", false);
    EXPECT_EQ(W(15, 0), 0);
    EXPECT_EQ(W(15, 4), 0);
    EXPECT_EQ(W(15, 5), 2100 / 7);  // ramp from the offset: 1/(11 - 5 + 1)
    EXPECT_EQ(W(20, 0), 2100 / 12); // offset 0 again in column 20: 1/(11 + 1)
    EXPECT_NE(std::string(view->Description().Text()).find(", Fransentiefe 50%"),
              std::string::npos);
}

// Without raw mode the image as the display settings render it is faded; the
// band keeps its ramp against the rendered middle.
TEST_F(EdgeFadingTest, RenderedImageIsFaded) {
    view->SetLocalImage(Image(60, 50));
    Settle();
    driver.OnNextModal([](win::Window& w) {
        auto& d = dynamic_cast<win::Dialog&>(w);
        win::TestDriver::TypeText(w, kWidthEdit, "20");
        win::TestDriver::TypeText(w, kFringeEdit, "0");
        win::TestDriver::TypeText(w, kThresholdEdit, "255");
        if (d.IsDlgButtonChecked(kRawBox)) win::TestDriver::Click(w, kRawBox);
        if (d.IsDlgButtonChecked(kNewWindowBox)) win::TestDriver::Click(w, kNewWindowBox);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_EDGEFADE));
    Settle();
    const uint16_t middle = R(30, 25);
    ASSERT_GT(middle, 0);
    EXPECT_EQ(R(0, 25), uint16_t(middle / 21.0));
    EXPECT_EQ(R(19, 25), uint16_t(middle * 20 / 21.0));
}

} // namespace

namespace {

// Weights change no pixel colour: a master dark in use stays in use.
TEST_F(PixelWeightsTest, MastersInUseStayInUse) {
    view->SetLocalImage(Image(6, 4));
    Arry dark = Image(6, 4);
    view->Master(kMasterDark)->image.Copy(dark, 0);
    view->EnableMaster(kMasterDark, true);
    Settle();
    ASSERT_TRUE(Run(CM_BV_WEIGHTS_WHOLE + kDefine, "3"));
    EXPECT_EQ(W(1, 1), 3);
    EXPECT_TRUE(view->Settings().procFlags & kProcDarkSubtraction);
}

} // namespace
