// What a stack or a conversion leaves: the grey stack saved as one FITS plane,
// the converted frames on disk, a section's rectangle stacked and converted, and
// the result's description.
#include "stack_command_fixture.h"
#include "image/window/section_operations.h"

namespace {

using namespace stacktest;

// Grey frames (one FITS plane each) stack into a grey result, which the save
// dialog writes as one FITS plane equal to astropy's sigma-clipped mean of the
// aligned frames.
TEST_F(StackCommandTest, AGreyStackIsSavedAsOneFitsPlaneEqualToAstropy) {
    if (std::system("/usr/bin/python3 -c 'import numpy, astropy' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-astropy missing";
    // The frames' green samples (which carry the hits) as grey frames.
    for (const std::string& path : paths) {
        ImageFileIter reader(nullptr, nullptr);
        ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1));
        Arry grey;
        grey.Copy(*reader.GetArray(), 0);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const uint16_t v = PixelAt(grey, x, y)->g;
                *PixelAt(grey, x, y) = MakeRGB16(v, v, v);
            }
        fs::remove(path);
        ASSERT_EQ(WriteFitsImage(path, grey, false, 1, nullptr, FitsWriteOptions{}), nullptr);
    }
    ImageWindow* view = OpenWindow(kStackSigmaClip | kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    std::vector<double> ref;
    ASSERT_NO_FATAL_FAILURE(StackFivePasses(view, ref));
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const std::string saved = (folder / "summe.fits").string();
    AnswerFileDialog(saved, 6);
    ASSERT_EQ(SaveImageAs(*result, result->ImageFiles(), nullptr, nullptr, ""), 2);

    // astropy reads the file: one plane of the master's size.
    std::ofstream(folder / "read.py") << R"(import sys
import numpy as np
from astropy.io import fits
d = fits.getdata(sys.argv[1])
assert d.shape == (40, 48), d.shape
d.astype(np.float64).tofile(sys.argv[2])
)";
    const std::string plane = (folder / "plane.f64").string();
    ASSERT_EQ(std::system(
                  ("/usr/bin/python3 " + (folder / "read.py").string() + " " + saved + " " + plane)
                      .c_str()),
              0);
    std::vector<double> back(size_t(kW) * kH);
    std::ifstream(plane, std::ios::binary)
        .read(reinterpret_cast<char*>(back.data()), std::streamsize(back.size() * sizeof(double)));
    // FITS rows run from the bottom as the pixel array's do.
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const double r = ref[(size_t(y) * kW + x) * 3];
            ASSERT_LE(std::fabs(back[size_t(y) * kW + x] - r), 0.5 + 1e-5 * r) << x << ", " << y;
        }
}

// "Bilder konvertieren (kalibrieren)": the chosen frames are written as FITS
// files into the chosen folder under their own names; a second run finds them
// there and never overwrites them ("Fehler beim Schreiben:", Abort ends it).
TEST_F(StackCommandTest, ConversionWritesEveryChosenFrameAndNeverOverwrites) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    for (uint32_t k = 0; k < view->List().Count(); ++k)
        view->List().Entry(k)->SetMarked(k < 3);
    const fs::path out = folder / "converted";
    fs::create_directories(out);
    std::vector<std::string> titles;
    const auto run = [&]() { Convert(view, out, &titles); };
    run();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Zielformat und -verzeichnis für Konvertierung wählen:");
    for (int32_t k = 0; k < 3; ++k) {
        const std::string written = (out / ("light" + std::to_string(k) + ".fits")).string();
        ASSERT_TRUE(fs::exists(written)) << written;
        ImageFileIter a(nullptr, nullptr), b(nullptr, nullptr);
        ASSERT_TRUE(a.Load(written.c_str(), 0, true, 1));
        ASSERT_TRUE(b.Load(paths[size_t(k)].c_str(), 0, true, 1));
        for (int32_t y = 0; y < kH; y += 7)
            for (int32_t x = 0; x < kW; x += 5)
                for (int32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(PixelAt(*a.GetArray(), x, y)->Word(c),
                              PixelAt(*b.GetArray(), x, y)->Word(c))
                        << k << ": " << x << ", " << y;
    }
    EXPECT_FALSE(fs::exists(out / "light3.fits"));
    EXPECT_TRUE(driver.Boxes().empty());

    const auto before = fs::last_write_time(out / "light0.fits");
    driver.AnswerNextBox(win::IDABORT);
    run();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler beim Schreiben:");
    EXPECT_EQ(driver.Boxes()[0].text,
              (out / "light0.fits").string() +
                  " :\n\nEine Datei dieses Namens existiert bereits - bitte zuerst löschen!");
    EXPECT_EQ(fs::last_write_time(out / "light0.fits"), before);
}

// Only the active section: the combined stack is the section's rectangle of
// the whole stack, the frame-by-frame job sizes its sums to it (the result
// windows' sections follow), and the conversion cuts each frame to it,
// corrected by the window's dark.
TEST_F(StackCommandTest, SectionOnlyStacksAndConvertsTheSectionsRectangle) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    Stack(view);
    ImageWindow* whole = ResultWindow(view);
    ASSERT_NE(whole, nullptr);
    ImageRect* section = view->SectionOps().GetSection(0);
    ASSERT_NE(section, nullptr);
    section->x = AxisRange{4, 20, 1};
    section->y = AxisRange{2, 25, 1};
    view->SectionOps().SetActive(section);
    view->Settings().flatCutoff = 7;
    Stack(view, [](win::Window& w) {
        win::TestDriver::Click(w, kStackOptionsFirstBox + 0); // only the section
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    EXPECT_EQ(view->List().stackOptions & kStackSectionOnly, kStackSectionOnly);
    ImageWindow* cut = ResultWindow(whole);
    ASSERT_NE(cut, nullptr);
    // The result window has the source's settings and its section moved with
    // the result: it starts at the result's first pixel.
    EXPECT_EQ(cut->Settings().flatCutoff, 7);
    EXPECT_EQ(cut->SectionOps().GetSection(0)->x, (AxisRange{0, 20, 1}));
    EXPECT_EQ(cut->SectionOps().GetSection(0)->y, (AxisRange{0, 25, 1}));
    ASSERT_EQ(cut->LocalImage().DimSize(0), 20);
    ASSERT_EQ(cut->LocalImage().DimSize(1), 25);
    for (int32_t y = 0; y < 25; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(PixelAt(cut->LocalImage(), x, y)->Word(c),
                          PixelAt(whole->LocalImage(), x + 4, y + 2)->Word(c))
                    << x << ", " << y;
    // The frame-by-frame job at twice the size.
    view->List().stackScaling = 1;
    Stack(view);
    WaitForJob(view);
    ImageWindow* scaled = ResultWindow(cut);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->LocalImage().DimSize(0), 40);
    EXPECT_EQ(scaled->LocalImage().DimSize(1), 50);
    EXPECT_EQ(scaled->SectionOps().GetSection(0)->x, (AxisRange{0, 40, 1}));
    EXPECT_EQ(scaled->SectionOps().GetSection(0)->y, (AxisRange{0, 50, 1}));
    view->List().stackScaling = 0;

    // The conversion of three frames, cut and corrected.
    view->Master(kMasterDark)->image = HalvesImage(100, 300);
    view->Settings().procFlags |= kProcDarkSubtraction;
    for (uint32_t k = 0; k < view->List().Count(); ++k)
        view->List().Entry(k)->SetMarked(k < 3);
    const fs::path out = folder / "cut";
    fs::create_directories(out);
    // The section box keeps its state from the list's options.
    Convert(view, out);
    EXPECT_TRUE(driver.Boxes().empty());
    for (int32_t k = 0; k < 3; ++k) {
        const std::string written = (out / ("light" + std::to_string(k) + ".fits")).string();
        ImageFileIter a(nullptr, nullptr), b(nullptr, nullptr);
        ASSERT_TRUE(a.Load(written.c_str(), 0, true, 1)) << written;
        ASSERT_TRUE(b.Load(paths[size_t(k)].c_str(), 0, true, 1));
        ASSERT_EQ(a.GetArray()->DimSize(0), 20);
        ASSERT_EQ(a.GetArray()->DimSize(1), 25);
        for (int32_t y = 0; y < 25; ++y)
            for (int32_t x = 0; x < 20; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t v = PixelAt(*b.GetArray(), x + 4, y + 2)->Word(c);
                    const int32_t dark = x + 4 < kW / 2 ? 100 : 300;
                    ASSERT_EQ(PixelAt(*a.GetArray(), x, y)->Word(c), std::max(0, v - dark))
                        << k << ": " << x << ", " << y;
                }
    }
}

// The conversion decodes a mosaic of the other height parity with the other
// row phase too: every converted frame shows the three colours.
TEST_F(StackCommandTest, ConversionDecodesAFrameOfAnotherHeightParityWithTheOtherRowPhase) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    const int32_t code = 2;
    uint16_t colour[3];
    colour[kBayerRed] = 1000;
    colour[kBayerGreen] = 2000;
    colour[kBayerBlue] = 3000;
    const auto mosaic = [&](int32_t h) { return ConstantMosaic(h, code, colour); };
    const int32_t heights[3] = {kH, kH + 1, kH};
    ImageList& list = view->List();
    for (uint32_t k = 0; k < list.Count(); ++k) {
        list.Entry(k)->SetMarked(k < 3);
        if (k >= 3) continue;
        ASSERT_EQ(WriteFitsImage(paths[k], mosaic(heights[k]), false, 0x0001, nullptr,
                                 FitsWriteOptions{}),
                  nullptr);
    }
    view->SetLocalImage(mosaic(kH));
    view->Settings().format = uint16_t((view->Settings().format & ~kFormatMatrixMask) |
                                       kFormatBayer | (code << kFormatMatrixShift));
    view->Settings().procFlags |= kProcDebayer;
    const fs::path out = folder / "decoded";
    fs::create_directories(out);
    Convert(view, out);
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::string written = (out / ("light" + std::to_string(k) + ".fits")).string();
        ImageFileIter r(nullptr, nullptr);
        ASSERT_TRUE(r.Load(written.c_str(), 0, true, 1)) << written;
        const Arry& a = *r.GetArray();
        ASSERT_EQ(a.DimSize(1), heights[k]);
        for (int32_t y = 1; y + 1 < heights[k]; ++y)
            for (int32_t x = 1; x + 1 < kW; ++x) {
                const dRGB16* p = PixelAt(a, x, y);
                ASSERT_NEAR(p->r, colour[kBayerRed], 1) << x << ", " << y;
                ASSERT_NEAR(p->g, colour[kBayerGreen], 1) << x << ", " << y;
                ASSERT_NEAR(p->b, colour[kBayerBlue], 1) << x << ", " << y;
            }
    }
}

// The description of a stack names, after the frames and the scale, the time
// of the stack, the level correction, the selection by the list's limits and the
// window's own description, in the combined stack and the frame-by-frame job;
// the result's list marks the frames added, an unmarked one that was used too.
TEST_F(StackCommandTest, TheDescriptionNamesTheTimeTheSelectionAndTheWindowsDescription) {
    for (const bool job : {false, true}) {
        ImageWindow* view =
            OpenWindow(uint16_t(kStackLimitInterpolation | kStackSelectLimit | kStackUnmarked));
        ASSERT_NE(view, nullptr);
        ImageList& list = view->List();
        list.selectLimit = 1.5f;
        list.normalGain = 2.0f;
        list.darkDifferenceLimit = 512; // 2
        list.darkIntensityLimit = 1024; // 4
        view->Description().Assign("Serie vom Dach");
        // The RAW reading's gain and offset, and a dark every frame goes through.
        view->Settings().rawGain = 1.5;
        view->Settings().rawOffset = 12.0;
        MasterFrame& dark = *view->Master(kMasterDark);
        dark.image = HalvesImage(0, 0);
        dark.name.Assign("Dach-Dark");
        view->Settings().procFlags |= kProcDarkSubtraction;
        // Used with "Auch nicht markierte Bilder", so marked in the result's list.
        list.Entry(3)->SetMarked(false);
        ImageWindow* before = ResultWindow(view);
        Stack(view, [&](win::Window& w) {
            if (job) win::TestDriver::Click(w, kStackScalingGroup + 2); // 2x
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        WaitForJob(view);
        ImageWindow* result = ResultWindow(before ? before : view);
        ASSERT_NE(result, nullptr);
        const std::string text = result->Description().Text();
        const std::string head = job ? "light0.fits : Stack(20), x2 (begrenzte Interpolation)"
                                     : "light0.fits : Stack(20)";
        ASSERT_EQ(text.rfind(head, 0), 0u) << text;
        // "dd/MM/yyyy hh:mm:ss" after a line break.
        const std::string date = text.substr(head.size(), 21);
        EXPECT_EQ(date.substr(0, 2), "\r\n") << text;
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[2])) && date[4] == '/' &&
                    date[7] == '/' && date[12] == ' ' && date[15] == ':')
            << text;
        // Behind the date the RAW reading, then the window's corrections.
        const std::string raw =
            "\r\nRaw Gain = 1.5, Offset = 12\r\n\r\nDark: (intern) \"Dach-Dark\"";
        EXPECT_EQ(text.substr(head.size() + 21, raw.size()), raw) << text;
        EXPECT_NE(text.find("\r\nPegelkorrektur nach Summation: x2\r\nAuswahl: Limit = 1.5 (aus "
                            "allen ausgerichteten), bei Abweichung < 2 für Hintergrund bis "
                            "Helligkeit 4\r\n\r\nSerie vom Dach"),
                  std::string::npos)
            << text;
        for (uint32_t k = 0; k < result->List().Count(); ++k)
            EXPECT_TRUE(result->List().Entry(k)->IsMarked()) << k;
        view->Frame()->EnableWindow(true);
    }
}

} // namespace
