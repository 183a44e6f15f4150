// The colour combinations with the clipboard image, chosen from the menu bar
// ("Bearbeiten" / "Mit Zwischenablage verknüpfen") and answered in their dialogs
// by typed values and clicks: a mix of the clipboard's planes into one plane or
// the weights of the window's image, and the hue or the intensity of the
// window's image taken from the clipboard image.
#include "image_window_fixture.h"
#include "core/strings/new_str.h"

#include "core/arrays/arry.h"
#include "shell/client/client_windows.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/files/clipboard_combine.h"
#include "image/window/files/clipboard_commands.h"
#include "image/geometry/image_rect.h"
#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"
#include "image/window/image_window_codes.h"
#include "image/window/section_operations.h"

#include <string>
#include <vector>

namespace {

using win::TestDriver;

Arry Filled(int32_t w, int32_t h, dRGB16 v) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            *PixelAt(a, x, y) = v;
    return a;
}

dRGB16 Weighted(uint16_t r, uint16_t g, uint16_t b, uint16_t weight) {
    dRGB16 p = MakeRGB16(r, g, b);
    p.tag = weight;
    return p;
}

// The edits of the numbered-edit dialog's rows.
constexpr int kPlaneEdit = 1221, kOwnEdit = 1222, kRedEdit = 1223, kGreenEdit = 1224,
              kBlueEdit = 1225, kWeightEdit = 1226;
// The hue and intensity dialog's boxes and offset.
constexpr int kRedBox = 19034, kGreenBox = 19035, kBlueBox = 19036, kEyeBox = 19037,
              kLevelBox = 19038, kRawBox = 19039, kNewWindowBox = 19040, kOffsetEdit = 19031;

class ColourCombineTest : public ImageWindowTest {
protected:
    void OnClipboard(const Arry& a) { ASSERT_TRUE(CopyArrayToClipboard(*view, a, "Quelle")); }
    // Sets a box of the dialog by clicking it when it is not as wanted.
    static void SetBox(win::Window& w, int id, bool on) {
        if (static_cast<win::Dialog&>(w).IsDlgButtonChecked(id) != on) TestDriver::Click(w, id);
    }
    std::string Description() const {
        return view->Description().Text() ? view->Description().Text() : "";
    }

    TestDriver driver;
};

struct MixCase {
    const char* name;
    bool weighted;      // the window's image carries weights
    const char* plane;  // 1 … 4
    const char* own;    // E
    const char* red;    // wR
    const char* green;  // wG
    const char* blue;   // wB
    const char* weight; // wW
    int32_t word;       // the plane's word
    uint16_t expected;  // its value afterwards
    const char* text;   // the step text before the source's name
};

// The clipboard pixel is (40000, 10000, 20000, weight 8000), the window's
// (1000, 2000, 3000) with weight 500 when weighted.
const MixCase kMixCases[] = {
    // Half the clipboard's red into the weights of an unweighted image.
    {"red half into the weights", false, "4", "0", "0.5", "0", "0", "0", 3, 20000,
     "Gewichtung eingefügt (zu RGBA,E = 0.5|0|0|0|0) aus "},
    // 0.5·10000 + 0.25·20000 + 1·2000 (the own plane counts with weights).
    {"green with its own plane", true, "2", "1", "0", "0.5", "0.25", "0", 1, 12000,
     "Grün eingefügt (zu RGBA,E = 0|0.5|0.25|0|1) aus "},
    // Without weights the own plane does not count: 0.5·10000 + 0.25·20000.
    {"own plane ignored without weights", false, "2", "1", "0", "0.5", "0.25", "0", 1, 10000,
     "Grün eingefügt (zu RGBA,E = 0|0.5|0.25|0|1) aus "},
    // 2·40000 is cut to 65535; −1·40000 + 0.5·8000 to 0.
    {"red clipped high", false, "1", "0", "2", "0", "0", "0", 0, 65535,
     "Rot eingefügt (zu RGBA,E = 2|0|0|0|0) aus "},
    {"blue clipped at zero", false, "3", "0", "-1", "0", "0", "0.5", 2, 0,
     "Blau eingefügt (zu RGBA,E = -1|0|0|0.5|0) aus "},
    // 0.1 · 40000 = 4000 in single precision, 3999.9998 … truncated.
    {"single precision truncation", false, "1", "0", "0.1", "0", "0", "0", 0, 4000,
     "Rot eingefügt (zu RGBA,E = 0.1|0|0|0|0) aus "},
};

class ChannelMixTest : public ColourCombineTest, public testing::WithParamInterface<MixCase> {};

TEST_P(ChannelMixTest, TheChosenPlaneBecomesTheWeightedSum) {
    const MixCase& c = GetParam();
    view->SetLocalImage(
        Filled(6, 4, c.weighted ? Weighted(1000, 2000, 3000, 500) : MakeRGB16(1000, 2000, 3000)));
    view->Description().Assign("Bild");
    Settle();
    ASSERT_EQ(view->HasWeights(), c.weighted);
    OnClipboard(Filled(6, 4, Weighted(40000, 10000, 20000, 8000)));
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        TestDriver::TypeText(w, kPlaneEdit, c.plane);
        TestDriver::TypeText(w, kOwnEdit, c.own);
        TestDriver::TypeText(w, kRedEdit, c.red);
        TestDriver::TypeText(w, kGreenEdit, c.green);
        TestDriver::TypeText(w, kBlueEdit, c.blue);
        TestDriver::TypeText(w, kWeightEdit, c.weight);
        TestDriver::Click(w, win::IDOK);
    });
    ASSERT_TRUE(Choose(CM_BV_COMBINE_CHANNELMIX));
    ASSERT_EQ(driver.ModalRuns(), 1);
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
    EXPECT_EQ(caption, "Farbebenen mischen und einfügen:");
    const dRGB16 before =
        c.weighted ? Weighted(1000, 2000, 3000, 500) : MakeRGB16(1000, 2000, 3000);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{2, 1}}) {
        const dRGB16 p = *PixelAt(view->LocalImage(), x, y);
        for (int32_t word = 0; word < 4; ++word)
            EXPECT_EQ(p.Word(word), word == c.word ? c.expected : before.Word(word))
                << "word " << word << " at " << x << "," << y;
    }
    // The window shows the mixed image.
    ASSERT_NE(view->GetSourceArray(), nullptr);
    EXPECT_EQ(PixelAt(*view->GetSourceArray(), 1, 1)->Word(c.word), c.expected);
    // A mix into the weights makes the image weighted.
    EXPECT_EQ(view->HasWeights(), c.weighted || c.word == 3);
    EXPECT_EQ(Description(), std::string("Bild\r\n") + c.text + "{\r\nQuelle\r\n}");
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelMixTest, testing::ValuesIn(kMixCases),
                         [](const testing::TestParamInfo<MixCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Inside the active section only; Cancel changes nothing; the values typed are
// offered again next time.
TEST_F(ColourCombineTest, TheMixStaysInTheSectionAndCancelKeepsTheImage) {
    view->SetLocalImage(Filled(10, 8, MakeRGB16(1000, 2000, 3000)));
    *view->SectionOps().GetSection(2) = ImageRect{{2, 4, 1}, {3, 2, 1}};
    view->SectionOps().SetActive(view->SectionOps().GetSection(2));
    Settle();
    OnClipboard(Filled(4, 2, MakeRGB16(40000, 10000, 20000)));
    driver.OnNextModal([&](win::Window& w) {
        TestDriver::TypeText(w, kPlaneEdit, "3");
        TestDriver::TypeText(w, kOwnEdit, "0");
        TestDriver::TypeText(w, kRedEdit, "0");
        TestDriver::TypeText(w, kGreenEdit, "1");
        TestDriver::TypeText(w, kBlueEdit, "0");
        TestDriver::TypeText(w, kWeightEdit, "0");
        TestDriver::Click(w, win::IDOK);
    });
    ASSERT_TRUE(Choose(CM_BV_COMBINE_CHANNELMIX));
    EXPECT_EQ(PixelAt(view->LocalImage(), 2, 3)->b, 10000);
    EXPECT_EQ(PixelAt(view->LocalImage(), 5, 4)->b, 10000);
    EXPECT_EQ(PixelAt(view->LocalImage(), 1, 3)->b, 3000);
    EXPECT_EQ(PixelAt(view->LocalImage(), 6, 3)->b, 3000);
    EXPECT_EQ(PixelAt(view->LocalImage(), 2, 5)->b, 3000);

    std::string plane, green;
    driver.OnNextModal([&](win::Window& w) {
        plane = static_cast<win::Dialog&>(w).GetDlgItemText(kPlaneEdit);
        green = static_cast<win::Dialog&>(w).GetDlgItemText(kGreenEdit);
        TestDriver::TypeText(w, kGreenEdit, "0");
        TestDriver::Click(w, win::IDCANCEL);
    });
    const std::string description = Description();
    ASSERT_TRUE(Choose(CM_BV_COMBINE_CHANNELMIX));
    EXPECT_EQ(plane, "3");
    EXPECT_EQ(green, "1");
    EXPECT_EQ(PixelAt(view->LocalImage(), 2, 3)->b, 10000);
    EXPECT_EQ(Description(), description);

    // A clipboard image of another size than the section is refused before
    // the dialog.
    OnClipboard(Filled(10, 8, MakeRGB16(1, 1, 1)));
    driver.AnswerNextBox(win::IDOK);
    const int runs = driver.ModalRuns();
    ASSERT_TRUE(Choose(CM_BV_COMBINE_CHANNELMIX));
    EXPECT_EQ(driver.ModalRuns(), runs);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Das Bild in der Zwischenablage hat nicht die passende Größe!");
}

// Hue from the clipboard, intensity from green of the window's image with the
// eye's weights (the dialog's first settings), on the image as it is, in this
// window: h = 0.587·30000 / (0.299·10000 + 0.587·20000 + 0.114·40000)
//   = 17610 / 19290, each colour of the clipboard times h.
TEST_F(ColourCombineTest, TheHueOfTheClipboardImageKeepsTheIntensity) {
    view->SetLocalImage(Filled(5, 3, MakeRGB16(30000, 30000, 30000)));
    view->Description().Assign("Bild");
    Settle();
    OnClipboard(Filled(5, 3, MakeRGB16(10000, 20000, 40000)));
    std::string caption;
    bool red = true, green = false, eye = false, level = true, fresh = false;
    driver.OnNextModal([&](win::Window& w) {
        auto& d = static_cast<win::Dialog&>(w);
        caption = w.GetWindowText();
        red = d.IsDlgButtonChecked(kRedBox);
        green = d.IsDlgButtonChecked(kGreenBox);
        eye = d.IsDlgButtonChecked(kEyeBox);
        level = d.IsDlgButtonChecked(kLevelBox);
        fresh = d.IsDlgButtonChecked(kNewWindowBox);
        SetBox(w, kRawBox, true);
        SetBox(w, kNewWindowBox, false);
        TestDriver::Click(w, win::IDOK);
    });
    ASSERT_TRUE(Choose(CM_BV_COMBINE_HUE));
    ASSERT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(caption, "Farbton und Intensität kombinieren");
    EXPECT_FALSE(red);
    EXPECT_TRUE(green);
    EXPECT_TRUE(eye);
    EXPECT_FALSE(level);
    EXPECT_TRUE(fresh);
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
    const dRGB16 p = *PixelAt(view->LocalImage(), 4, 2);
    EXPECT_EQ(p.r, 9129);  // 10000 · 0.912908
    EXPECT_EQ(p.g, 18258); // 20000 · 0.912908
    EXPECT_EQ(p.b, 36516); // 40000 · 0.912908
    EXPECT_NE(Description().find("\r\nIntensität (aus Farbe: G, gewichtet) kombiniert mit Farbton "
                                 "aus { {\r\nQuelle\r\n}\r\n}\n\r"),
              std::string::npos)
        << Description();
}

// Intensity from the clipboard (all colours, eye weights), colour from the
// window: no colour chosen is refused and the dialog comes again; the result
// opens in a new window and this one keeps its image.
//   h = 19290 / (0.299·20000 + 0.587·30000 + 0.114·40000) = 19290 / 28150.
TEST_F(ColourCombineTest, TheIntensityOfTheClipboardImageGoesToANewWindow) {
    view->SetLocalImage(Filled(5, 3, MakeRGB16(20000, 30000, 40000)));
    view->Description().Assign("Bild");
    Settle();
    OnClipboard(Filled(5, 3, MakeRGB16(10000, 20000, 40000)));
    driver.OnNextModal([&](win::Window& w) {
        SetBox(w, kRedBox, false);
        SetBox(w, kGreenBox, false);
        SetBox(w, kBlueBox, false);
        TestDriver::Click(w, win::IDOK);
    });
    driver.AnswerNextBox(win::IDOK);
    driver.OnNextModal([&](win::Window& w) {
        SetBox(w, kRedBox, true);
        SetBox(w, kGreenBox, true);
        SetBox(w, kBlueBox, true);
        SetBox(w, kEyeBox, true);
        SetBox(w, kRawBox, true);
        SetBox(w, kNewWindowBox, true);
        TestDriver::Click(w, win::IDOK);
    });
    ASSERT_TRUE(Choose(CM_BV_COMBINE_INTENSITY));
    EXPECT_EQ(driver.ModalRuns(), 2);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Mindestens eine Farbebene muss für die Intensitätsberechnung ausgewählt werden!");
    auto* made = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, image);
    const dRGB16 p = *PixelAt(made->View()->LocalImage(), 0, 0);
    EXPECT_EQ(p.r, 13705); // 20000 · 0.685258
    EXPECT_EQ(p.g, 20557); // 30000 · 0.685258
    EXPECT_EQ(p.b, 27410); // 40000 · 0.685258
    EXPECT_EQ(PixelAt(view->LocalImage(), 0, 0)->r, 20000);
    const std::string text = made->View()->Description().Text();
    EXPECT_NE(text.find("Farbton kombiniert mit Intensität(gewichtet) aus {"), std::string::npos)
        << text;
}

// A window without an image takes a grey one (32768, weight 1) of the
// clipboard's size; an offset of 1 shifts the colour values by 256; red alone
// with the level correction and without the eye's weights counts fully:
// h = 32768 / ((10256 + 20256 + 40256) / 3).
TEST_F(ColourCombineTest, WithoutAnImageTheHueGoesIntoAGreyImage) {
    Settle();
    OnClipboard(Filled(4, 2, MakeRGB16(10000, 20000, 40000)));
    driver.OnNextModal([&](win::Window& w) {
        SetBox(w, kRedBox, true);
        SetBox(w, kGreenBox, false);
        SetBox(w, kBlueBox, false);
        SetBox(w, kEyeBox, false);
        SetBox(w, kLevelBox, true);
        TestDriver::TypeText(w, kOffsetEdit, "1");
        TestDriver::Click(w, win::IDOK);
    });
    ASSERT_TRUE(Choose(CM_BV_COMBINE_HUE));
    ASSERT_EQ(view->LocalImage().NumDims(), 2);
    ASSERT_EQ(view->LocalImage().DimSize(0), 4);
    // h = 32768 / 23589.33 = 1.389102
    const dRGB16 p = *PixelAt(view->LocalImage(), 3, 1);
    EXPECT_EQ(p.r, 14246); // 10256 · h
    EXPECT_EQ(p.g, 28137); // 20256 · h
    EXPECT_EQ(p.b, 55919); // 40256 · h
    EXPECT_EQ(p.tag, 1);
    EXPECT_NE(Description().find("Intensität (aus Farbe: R, Pegel x 3.000) kombiniert mit Farbton"),
              std::string::npos)
        << Description();
}

} // namespace
