// Calibration and the crop under a real X server, as an astronomer works in
// the image window. A grey FITS frame, a master dark with hot pixels and a
// vignetting master flat, a list of frames by Strg+O and a crop set through
// "Crop-Daten bearbeiten...": the pixel text at a pixel names the masters'
// values of the same file pixel and its calibrated value, and the picture is
// the calibrated frame cut the same way. A master dark with a bias taken as
// second dark in Strg+E: the new dark shows at once. A video opened as a list
// and cropped: the window names the cut, and the stack has the cut size.
#include "real_program_fixture.h"
#include "small_files.h"
#include "star_fits.h"
#include "support/image/io/small_avi.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kCalWalkW = 160, kCalWalkH = 120;

// A grey frame of the walk's size as values row by row (the file's first row
// at the bottom).
std::vector<uint16_t> GreyValues(int w, int h, const std::function<int(int, int)>& value) {
    std::vector<uint16_t> values;
    values.reserve(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            values.push_back(uint16_t(std::clamp(value(x, y), 0, 65535)));
    return values;
}

bool HotInDark(int x, int y) {
    return (x * 31 + y * 17) % 97 == 0;
}
int LightValue(int x, int y) {
    return 9000 + 40 * x + 25 * y + (x * y) % 13 * 30;
}
// A pattern that differs a good deal from itself moved by a few pixels, and
// hot pixels.
int DarkValue(int x, int y) {
    return HotInDark(x, y) ? 6000 : 500 + (x * 7 + y * 3) % 90 * 30;
}
// Vignetting: brightest (least corrected) at (80, 60), which every crop of
// the walk keeps, so the flat's normalisation is the same cut or whole.
int FlatValue(int x, int y) {
    return 20000 + 90 * std::abs(x - 80) + 120 * std::abs(y - 60);
}
constexpr int kFlatLeast = 20000;

// The calibrated value at a file pixel: the dark subtracted, the difference
// multiplied by the flat's least value over the flat's value there.
float FlatFactor(int x, int y) {
    return float(kFlatLeast) / float(FlatValue(x, y));
}
int CalibratedValue(int x, int y) {
    const int diff = std::max(0, LightValue(x, y) - DarkValue(x, y));
    return int(std::min(65535.0f, float(diff) * FlatFactor(x, y)));
}

class CalibratedCropWalkTest : public RealProgramTest {
protected:
    // How the image information names the size of frames of w x h pixels cut
    // by a crop: the cut size, the frames' own and the margins.
    static QString CutSize(int w, int h, int left, int right, int top, int bottom) {
        return QStringLiteral("%1 x %2 Pixel (Raw: %3 x %4), Crop(%5, %6, %7, %8)")
            .arg(w - left - right)
            .arg(h - top - bottom)
            .arg(w)
            .arg(h)
            .arg(left)
            .arg(right)
            .arg(top)
            .arg(bottom);
    }

    QString WriteGrey(const QString& name, int w, int h,
                      const std::function<int(int, int)>& value) {
        const QString path = session.Home() + "/" + name;
        EXPECT_TRUE(WriteFile(path, Fits16(w, h, GreyValues(w, h, value), true)));
        return path;
    }

    // A master read through its menu keys (or Strg+D) and its file dialog
    // ("Master-Dark auswählen ..."); waits until the image information names
    // its file.
    void LoadMaster(const QStringList& keys, const QString& kind, const QString& path) {
        const QString dialog = KeysUntil(keys, "^Master-" + kind + " ausw");
        ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(dialog));
        ASSERT_TRUE(session.Keys({"ctrl+a"}));
        ASSERT_TRUE(session.Type(path));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Master-" + kind + " ausw")) << ShownWindows();
        const QString name = path.section('/', -1);
        QString info;
        const QDeadlineTimer deadline(30000);
        while (!info.contains(name) && !deadline.hasExpired())
            info = ImageInfo();
        ASSERT_TRUE(info.contains(name)) << info.toStdString() << ShownWindows();
    }

    // Where the image window shows its picture of w x h pixels in the main
    // window, at 100 %: found from the pixel text of two points of it.
    struct PictureOnScreen {
        bool found = false;
        int x = 0, y = 0;
    };
    PictureOnScreen FindPicture(int w, int h) {
        const PixelInfo p = PixelUnder(40, 120);
        if (p.x < 0) return {};
        const PictureOnScreen at{true, 40 - p.x, 120 - p.y};
        const PixelInfo q = PixelUnder(at.x + w - 1, at.y + h - 1);
        if (q.x != w - 1 || q.y != h - 1) return {};
        return at;
    }

    // The pixel text of the window's pixel (x, y) (rows from the top) of a
    // grey frame whose file holds `raw` there: the grey shown (the high byte of
    // the calibrated value), the file's value, the flat's factor when a flat is
    // in use, the dark subtracted and the calibrated value.
    static QString PixelText(int x, int y, int raw, std::optional<float> flat, int dark,
                             int calibrated) {
        QString text = QStringLiteral("Pixel %1, %2:\n R, G, B = %3, %3, %3\n"
                                      " RawRGB: 0x%4, 0x%4, 0x%4\n")
                           .arg(x)
                           .arg(y)
                           .arg(calibrated >> 8)
                           .arg(raw, 0, 16);
        if (flat) text += QStringLiteral(" Flat: %1\n").arg(double(*flat), 0, 'f', 3);
        return text + QStringLiteral(" Dark: 0x%1\n cal.Raw: 0x%2, 0x%2, 0x%2")
                          .arg(dark, 0, 16)
                          .arg(calibrated, 0, 16);
    }
    // The text "Pixel-Info kopieren" gives for the picture's pixel (x, y), rows
    // from the top, line by line against `expected`.
    void ExpectPixelText(const PictureOnScreen& picture, int x, int y, const QString& expected) {
        const QString text = PixelTextUnder(picture.x + x, picture.y + y);
        EXPECT_EQ(Lines(text).join(" | ").toStdString(), Lines(expected).join(" | ").toStdString());
    }

    // A click at the point of the settings of Strg+E given in the dialog units
    // of its layout (its client is 650 x 298 of them), where its fields without
    // a letter are; waits until the dialog shows the click.
    void ClickInSettings(const QString& dialog, int ux, int uy) {
        const XSession::Picture before = session.Screenshot(dialog);
        ASSERT_GT(before.width, 0) << ShownWindows();
        ASSERT_TRUE(session.Click(dialog, int(std::lround(ux * before.width / 650.0)),
                                  int(std::lround(uy * before.height / 298.0))));
        const QDeadlineTimer deadline(15000);
        XSession::Picture now = session.Screenshot(dialog);
        while (now.pixels == before.pixels && !deadline.hasExpired()) {
            QThread::msleep(50);
            now = session.Screenshot(dialog);
        }
        ASSERT_TRUE(now.pixels != before.pixels) << ShownWindows();
    }

    // Waits until the main window's screen shows, at each pixel (x, y) of the
    // picture (rows from the bottom), the grey of the high byte of value(x, y)
    // (one step of rounding allowed); the mouse is moved off the picture first.
    void ExpectPicture(const PictureOnScreen& picture, int w, int h,
                       const std::function<int(int, int)>& value) {
        ASSERT_TRUE(session.Xdo({"mousemove", "--window", session.MainWindow(), "600", "460"}));
        int wrong = 0;
        std::string first;
        const QDeadlineTimer deadline(15000);
        do {
            const XSession::Picture shot = session.Screenshot(session.MainWindow());
            wrong = 0;
            first.clear();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int sx = picture.x + x, sy = picture.y + h - 1 - y;
                    const int grey = value(x, y) >> 8;
                    const quint32 c = sx < shot.width && sy < shot.height ? shot.At(sx, sy) : 0;
                    const int r = int(c >> 16) & 0xFF, g = int(c >> 8) & 0xFF, b = int(c) & 0xFF;
                    if (std::abs(r - grey) <= 1 && g == r && b == r) continue;
                    if (wrong++ == 0)
                        first = std::to_string(x) + ", " + std::to_string(y) + ": " +
                                std::to_string(r) + "/" + std::to_string(g) + "/" +
                                std::to_string(b) + " for " + std::to_string(grey);
                }
            if (wrong != 0) QThread::msleep(200);
        } while (wrong != 0 && !deadline.hasExpired());
        EXPECT_EQ(wrong, 0) << "first: " << first;
    }
};

TEST_F(CalibratedCropWalkTest, TheCroppedWindowShowsAndReadsTheCalibrationOfItsFilePixels) {
    constexpr int left = 10, right = 20, top = 6, bottom = 9;
    constexpr int w = kCalWalkW - left - right, h = kCalWalkH - top - bottom;
    const QString light = WriteGrey("light.fits", kCalWalkW, kCalWalkH, LightValue);
    const QString second = WriteGrey("light2.fits", kCalWalkW, kCalWalkH,
                                     [](int x, int y) { return LightValue(x, y) + 300; });
    const QString dark = WriteGrey("dark.fits", kCalWalkW, kCalWalkH, DarkValue);
    const QString flat = WriteGrey("flat.fits", kCalWalkW, kCalWalkH, FlatValue);
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames({light}));
    // Strg+D without a master dark asks for one.
    ASSERT_NO_FATAL_FAILURE(LoadMaster({"ctrl+d"}, "Dark", dark));
    // "Nachbearbeitung > Master-Flat"; its "f" marks the first of two entries,
    // "Master-&Flat laden...", and Return takes it.
    ASSERT_NO_FATAL_FAILURE(LoadMaster({"alt+n", "f", "f", "Return"}, "Flat", flat));
    ASSERT_NO_FATAL_FAILURE(OpenFrames({light, second}));
    ASSERT_NO_FATAL_FAILURE(SetCropByMenu(left, right, top, bottom));
    const QString info = ImageInfo();
    ASSERT_TRUE(info.contains(CutSize(kCalWalkW, kCalWalkH, left, right, top, bottom)))
        << info.toStdString();

    const PictureOnScreen picture = FindPicture(w, h);
    ASSERT_TRUE(picture.found) << ShownWindows();

    // File pixels inside the crop: its first one, an ordinary one and the
    // dark's hot pixels.
    std::vector<std::pair<int, int>> probes = {{left, bottom}, {46, 70}};
    for (int y = bottom + 2; y < kCalWalkH - top - 2 && probes.size() < 5; ++y)
        for (int x = left + 2; x < kCalWalkW - right - 2 && probes.size() < 5; ++x)
            if (HotInDark(x, y)) probes.push_back({x, y});
    ASSERT_EQ(probes.size(), 5u);
    for (const auto& [fx, fy] : probes) {
        SCOPED_TRACE(std::to_string(fx) + ", " + std::to_string(fy));
        // The window's pixel of the file pixel, its rows counted from the top.
        const int wx = fx - left, wy = h - 1 - (fy - bottom);
        ExpectPixelText(picture, wx, wy,
                        PixelText(wx, wy, LightValue(fx, fy), FlatFactor(fx, fy), DarkValue(fx, fy),
                                  CalibratedValue(fx, fy)));
    }

    // The picture is the calibrated frame cut by the crop: each pixel's grey
    // the high byte of its calibrated value (within the rounding).
    ExpectPicture(picture, w, h,
                  [&](int x, int y) { return CalibratedValue(x + left, y + bottom); });
    EXPECT_TRUE(session.ProgramRunning());
}

// The value of a pixel text's line that begins with `label` ("Raw:",
// "cal.Raw:", "RawDark:", "Flat:"): each of its fields as a number, a missing
// one ("--", a colour the mosaic's site lacks) as -1; empty without the line.
std::vector<double> PixelTextFields(const QString& text, const QString& label) {
    for (const QString& line : text.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(label)) continue;
        std::vector<double> fields;
        for (const QString& field : trimmed.mid(label.size()).split(',')) {
            const QString f = field.trimmed();
            bool ok = false;
            const double v = f.startsWith("0x") ? double(f.mid(2).toInt(&ok, 16)) : f.toDouble(&ok);
            fields.push_back(ok ? v : -1.0);
        }
        return fields;
    }
    return {};
}

// The field of a mosaic site's colour (the one given), or the only one.
double SiteField(const std::vector<double>& fields, int colour) {
    if (fields.size() == 1) return fields[0];
    return colour >= 0 && size_t(colour) < fields.size() ? fields[size_t(colour)] : -1.0;
}

// The colour a line names for a mosaic site: the one field that is given.
int SiteColour(const std::vector<double>& fields) {
    int colour = -1, given = 0;
    for (size_t c = 0; c < fields.size(); ++c)
        if (fields[c] >= 0) {
            colour = int(c);
            ++given;
        }
    return given == 1 ? colour : -1;
}

// An RGGB frame whose dark is computed from darks through "Nachbearbeitung >
// Master-Dark > Darks auswählen" (the window shows the sensor's mosaic, so the
// master becomes a RAW dark, taken off by the reader before decoding). The
// pixel text of a site reads the file's value less the dark as its raw value,
// names that dark, and gives as the calibrated value the raw value itself, then,
// with a master flat loaded, the raw value times the flat's factor; so too
// after a crop of odd margins, and at the dark's hot pixels, where the light
// holds the dark's heat as well.
TEST_F(CalibratedCropWalkTest, TheRawDarkOfAMosaicIsTakenOffOnceInThePixelText) {
    static const QByteArray kRggb = "RGGB";
    // What the light holds beyond the dark: red sites brighter, so that the
    // shown colour never reads as the raw word.
    const auto signal = [](int x, int y) {
        return 400 + 4 * x + 3 * y + (MosaicColour(kRggb, x, y) == 0 ? 900 : 0);
    };
    const auto light = [&](int x, int y) { return DarkValue(x, y) + signal(x, y); };
    const auto write = [&](const QString& name, const std::function<int(int, int)>& value) {
        const QString path = session.Home() + "/" + name;
        EXPECT_TRUE(
            WriteFile(path, Fits16(kCalWalkW, kCalWalkH, GreyValues(kCalWalkW, kCalWalkH, value),
                                   true, kRggb.constData())));
        return path;
    };
    const QString lightPath = write("light.fits", light);
    const QString darks[] = {write("dark1.fits", DarkValue), write("dark2.fits", DarkValue)};
    const QString flat = write("flat.fits", FlatValue);
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames({lightPath}));
    ASSERT_FALSE(KeysUntil({"alt+n", "d", "u"}, "^Darks ausw").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Type("\"" + darks[0] + "\" \"" + darks[1] + "\""));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Darks ausw"));
    ASSERT_NO_FATAL_FAILURE(ConfirmUntilMainWindowAlone());

    // Checks the pixel text at window pixels (rows from the top) of a picture
    // of w x h cut by `left` and `bottom` from the file: waits until the text
    // reads the frame with its RAW dark taken off (the window reads the frame
    // again for a new master), then its dark and its calibrated value.
    const auto probe = [&](const char* road, int w, int h, int left, int bottom, bool withFlat) {
        SCOPED_TRACE(road);
        const PictureOnScreen picture = FindPicture(w, h);
        ASSERT_TRUE(picture.found) << ShownWindows();
        std::vector<std::pair<int, int>> files = {{left + 1, bottom + 1}, {left + 46, bottom + 33}};
        for (int y = bottom + 2; y < bottom + h - 2 && files.size() < 4; ++y)
            for (int x = left + 2; x < left + w - 2 && files.size() < 4; ++x)
                if (HotInDark(x, y)) files.push_back({x, y});
        ASSERT_EQ(files.size(), 4u);
        for (const auto& [fx, fy] : files) {
            SCOPED_TRACE(std::to_string(fx) + ", " + std::to_string(fy));
            const int wx = fx - left, wy = h - 1 - (fy - bottom);
            QString text;
            int colour = -1;
            const QDeadlineTimer deadline(30000);
            do {
                text = PixelTextUnder(picture.x + wx, picture.y + wy);
                colour = SiteColour(PixelTextFields(text, "Raw:"));
            } while ((colour < 0 ||
                      SiteField(PixelTextFields(text, "Raw:"), colour) != signal(fx, fy) ||
                      PixelTextFields(text, "Flat:").empty() == withFlat) &&
                     !deadline.hasExpired());
            ASSERT_GE(colour, 0) << text.toStdString();
            EXPECT_EQ(SiteField(PixelTextFields(text, "Raw:"), colour), signal(fx, fy))
                << text.toStdString();
            EXPECT_EQ(SiteField(PixelTextFields(text, "RawDark:"), colour), DarkValue(fx, fy))
                << text.toStdString();
            const double calibrated = SiteField(PixelTextFields(text, "cal.Raw:"), colour);
            if (!withFlat) {
                EXPECT_EQ(calibrated, signal(fx, fy)) << text.toStdString();
                continue;
            }
            // The factor is shown to three places.
            const double factor = SiteField(PixelTextFields(text, "Flat:"), colour);
            ASSERT_GT(factor, 0.0) << text.toStdString();
            EXPECT_NEAR(calibrated, signal(fx, fy) * factor, signal(fx, fy) * 0.0005 + 1)
                << text.toStdString();
        }
    };
    ASSERT_NO_FATAL_FAILURE(probe("dark", kCalWalkW, kCalWalkH, 0, 0, false));
    ASSERT_NO_FATAL_FAILURE(LoadMaster({"alt+n", "f", "f", "Return"}, "Flat", flat));
    ASSERT_NO_FATAL_FAILURE(probe("dark and flat", kCalWalkW, kCalWalkH, 0, 0, true));
    constexpr int left = 11, right = 14, top = 9, bottom = 13;
    ASSERT_NO_FATAL_FAILURE(SetCropByMenu(left, right, top, bottom));
    ASSERT_NO_FATAL_FAILURE(
        probe("cropped", kCalWalkW - left - right, kCalWalkH - top - bottom, left, bottom, true));
    EXPECT_TRUE(session.ProgramRunning());
}

// A master dark and a "Master-Bias für Dark-Skalierung", then Strg+E with
// "Skalierung:" 0.5 and "mit Bias als zweitem Dark" ticked, OK: the dark the
// calibration subtracts is bias + 0.5 × (dark − bias) at once, in the pixel
// text and in the picture, without switching the dark off and on.
TEST_F(CalibratedCropWalkTest, TheBiasAsSecondDarkIsShownAndReadAtOnce) {
    const auto lightValue = [](int x, int y) { return 20000 + 60 * x + 40 * y; };
    const auto darkValue = [](int x, int y) { return 3000 + 20 * x + 7 * y; };
    constexpr int bias = 1200;
    // The dark the calibration takes: bias + 0.5 × (dark − bias).
    const auto usedDark = [&](int x, int y) { return int(bias * 0.5 + darkValue(x, y) * 0.5); };
    const QString light = WriteGrey("light.fits", kCalWalkW, kCalWalkH, lightValue);
    const QString dark = WriteGrey("dark.fits", kCalWalkW, kCalWalkH, darkValue);
    const QString biasFile =
        WriteGrey("bias.fits", kCalWalkW, kCalWalkH, [](int, int) { return bias; });
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames({light}));
    ASSERT_NO_FATAL_FAILURE(LoadMaster({"ctrl+d"}, "Dark", dark));
    // "Nachbearbeitung" opens on "Master-Dark", whose entries "b" steps
    // through: "...&berechnen", then "Master-&Bias für Dark-Skalierung".
    ASSERT_NO_FATAL_FAILURE(LoadMaster({"alt+n", "Right", "b", "b", "Return"}, "Bias", biasFile));
    const PictureOnScreen picture = FindPicture(kCalWalkW, kCalWalkH);
    ASSERT_TRUE(picture.found) << ShownWindows();

    // Strg+E opens the settings named after the image.
    const QString settings = KeysUntil({"ctrl+e"}, "^Bild 1: light\\.fits");
    ASSERT_FALSE(settings.isEmpty()) << ShownWindows();
    ASSERT_NO_FATAL_FAILURE(ClickInSettings(settings, 410, 234)); // "Skalierung:"
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type("0.5"));
    ASSERT_NO_FATAL_FAILURE(ClickInSettings(settings, 481, 191)); // "mit Bias als zweitem Dark"
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bild 1: light\\.fits")) << ShownWindows();

    for (const auto& [x, y] : {std::pair{7, 5}, std::pair{120, 90}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        const int wy = kCalWalkH - 1 - y;
        const int used = usedDark(x, y);
        ExpectPixelText(
            picture, x, wy,
            PixelText(x, wy, lightValue(x, y), std::nullopt, used, lightValue(x, y) - used));
    }
    ExpectPicture(picture, kCalWalkW, kCalWalkH,
                  [&](int x, int y) { return lightValue(x, y) - usedDark(x, y); });
    EXPECT_TRUE(session.ProgramRunning());
}

// A grey video opened as a list with Strg+O and cropped through "Crop-Daten
// bearbeiten...": the window names the cut size, the video's and the crop, and
// the stack (Strg+A, Strg+I) has the cut size with the stars where the first
// frame's cut has them.
TEST_F(CalibratedCropWalkTest, AVideosFramesAreCutAndStackedCut) {
    constexpr int w = 320, h = 240, frames = 4;
    constexpr int left = 12, right = 20, top = 8, bottom = 14;
    // Stars on a grid 45 pixels apart inside the crop (the alignment takes
    // only stars far from brighter ones), each a little off the grid.
    std::vector<SkyStar> stars;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j)
            stars.push_back(SkyStar{30 + 45.0 * i + (i * 7 + j * 3) % 5 * 0.7,
                                    32 + 45.0 * j + (i * 3 + j * 5) % 7 * 0.6,
                                    8000.0 + (i * 5 + j * 11) % 7 * 3000});
    // Each frame moved by whole pixels, as the video's bytes: a background of
    // 20, the stars 40 to 200 above it and noise of two steps (rows counted from
    // the bottom, as the stars').
    static const int shifts[frames][2] = {{0, 0}, {3, -2}, {-4, 1}, {2, 4}};
    std::vector<std::vector<uint8_t>> bytes;
    for (int f = 0; f < frames; ++f) {
        const std::vector<uint16_t> sky =
            StarFrameValues(w, h, stars, shifts[f][0], shifts[f][1], uint32_t(30 + f));
        std::mt19937 random(uint32_t(70 + f));
        std::normal_distribution<double> noise(0.0, 2.0);
        std::vector<uint8_t> frame;
        for (const uint16_t v : sky)
            frame.push_back(uint8_t(
                std::clamp(std::lround(20 + (v - 1000) / 150.0 + noise(random)), 0L, 255L)));
        bytes.push_back(std::move(frame));
    }
    const QString video = session.Home() + "/video.avi";
    smallavi::Write(video.toStdString(), w, h, true, frames, {0, 1, 2, 3},
                    [&](int32_t f, int32_t x, int32_t yFromTop, int32_t) {
                        return bytes[size_t(f)][size_t(h - 1 - yFromTop) * size_t(w) + size_t(x)];
                    });
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames({video}));
    ASSERT_NO_FATAL_FAILURE(SetCropByMenu(left, right, top, bottom));
    const int cw = w - left - right, ch = h - top - bottom;
    const QString info = ImageInfo();
    EXPECT_TRUE(info.contains(CutSize(w, h, left, right, top, bottom))) << info.toStdString();

    const QString log = AlignFrames("video.avi");
    EXPECT_EQ(log.count("[+]"), frames - 1) << log.toStdString();
    ASSERT_NO_FATAL_FAILURE(OpenStackOptionsAndConfirm());
    ASSERT_TRUE(session.WaitUntilGone("^Bildaddition", 60000)) << ShownWindows();
    const QString saved = session.Home() + "/stack.fits";
    ASSERT_NO_FATAL_FAILURE(SavePictureAs(saved));
    const FitsPlane stack = ReadFitsPlane(saved);
    ASSERT_EQ(stack.width, cw);
    ASSERT_EQ(stack.height, ch);
    for (const SkyStar& s : stars) {
        const double x = s.x - left, y = s.y - bottom;
        double cx = 0, cy = 0;
        ASSERT_TRUE(StarCentre(stack, x, y, cx, cy)) << x << ", " << y;
        EXPECT_NEAR(cx, x, 0.3) << "star at " << x << ", " << y;
        EXPECT_NEAR(cy, y, 0.3) << "star at " << x << ", " << y;
    }
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
