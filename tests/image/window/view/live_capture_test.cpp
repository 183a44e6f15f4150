// Live video and long exposure of an image window through its menu commands,
// against a stand-in video device and parallel port: the driver choice, the live
// picture as the window's image, grabbing and saving a frame, the frame rate,
// formats without a decoder, and the exposure pulses on the port's data line.
#include "image/window/view/live_capture.h"

#include "image_window_fixture.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/capture_device.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/display_operations.h"
#include "image/window/view/image_commands.h"
#include "image/window/files/image_texts.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/view/window_display.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <linux/videodev2.h>

namespace {

// What the stand-ins were asked and what they answer.
struct FakeState {
    std::vector<std::string> drivers;
    int32_t connected = -1;
    int32_t connects = 0;
    VideoFrameFormat format;
    std::vector<uint8_t> frame;
    bool portOpens = true;
    bool portReads = true;
    uint8_t portValue = 0xF0;
    bool portOpen = false;
    std::vector<uint8_t> written;
};

class FakeVideo : public VideoDevice {
public:
    explicit FakeVideo(FakeState& s) : state(s) {}
    std::vector<std::string> ListDrivers() override { return state.drivers; }
    bool Connect(int32_t index) override {
        ++state.connects;
        if (index < 0 || index >= int32_t(state.drivers.size())) return false;
        state.connected = index;
        return true;
    }
    void Disconnect() override { state.connected = -1; }
    bool IsConnected() const override { return state.connected >= 0; }
    bool GetFormat(VideoFrameFormat& f) const override {
        f = state.format;
        return state.connected >= 0;
    }
    bool ReadFrame(std::vector<uint8_t>& data) override {
        data = state.frame;
        return !data.empty();
    }
    FakeState& state;
};

class FakePort : public ParallelPort {
public:
    explicit FakePort(FakeState& s) : state(s) {}
    bool Open() override { return state.portOpen = state.portOpens; }
    void Close() override { state.portOpen = false; }
    bool IsOpen() const override { return state.portOpen; }
    bool ReadByte(uint8_t& v) override {
        v = state.portValue;
        return state.portReads;
    }
    bool WriteByte(uint8_t v) override {
        state.written.push_back(v);
        state.portValue = v;
        return true;
    }
    FakeState& state;
};

// Runs the event loop (the window's timers) for a while.
void Wait(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void SendKey(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Types the number into the input dialog's field (its old text selected away)
// and presses Enter.
void TypeNumber(win::Window& dialog, const std::string& digits) {
    win::TestDriver::Focus(dialog, IDC_INPUT_EDIT);
    QWidget* edit = dialog.ChildWithId(IDC_INPUT_EDIT)->Widget();
    SendKey(edit, Qt::Key_End);
    for (int i = 0; i < 12; ++i)
        SendKey(edit, Qt::Key_Backspace);
    for (char c : digits)
        SendKey(edit, Qt::Key_0 + (c - '0'), QString(QChar(c)));
    SendKey(edit, Qt::Key_Return, "\r");
}

class LiveCaptureTest : public ImageWindowTest {
protected:
    void SetUp() override {
        CaptureDevices().video = [this] { return std::make_unique<FakeVideo>(state); };
        CaptureDevices().port = [this] { return std::make_unique<FakePort>(state); };
        // A 2 × 2 frame, blue-green-red bytes, top row first: red, green / blue, white.
        state.format = {2, 2, V4L2_PIX_FMT_BGR24, 6};
        state.frame = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
        ImageWindowTest::SetUp();
    }
    void TearDown() override {
        CaptureDevices() = CaptureDeviceMakers{};
        ImageWindowTest::TearDown();
        for (const std::string& f : saved)
            std::filesystem::remove(f);
    }
    // The command as the menu gives it: to the main window, which hands it to
    // the active image window.
    void Menu(int id) { frame->Send(win::WM_COMMAND, win::WPARAM(id), 0); }
    bool Checked(int id) {
        win::CommandEnabler ce;
        ce.id = win::UINT(id);
        image->EvCommandEnable(ce);
        return ce.checked == 1;
    }
    dRGB16 Pixel(int32_t x, int32_t y) {
        dRGB16 px;
        std::memcpy(&px, image->View()->LocalImage().Array2DElementPtr(x, y), sizeof px);
        return px;
    }
    std::string BoxTexts() const { return AllBoxTexts(driver); }

    FakeState state;
    win::TestDriver driver;
    std::vector<std::string> saved;
};

TEST_F(LiveCaptureTest, WithoutADeviceTheLiveVideoSaysSo) {
    Menu(CM_BV_LIVEVIDEO);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text.find("Kann keine Video-Quelle finden!") != std::string::npos,
              true)
        << BoxTexts();
    EXPECT_FALSE(Checked(CM_BV_LIVEVIDEO));
}

// The system's own devices: this machine has no camera and no parallel port.
TEST_F(LiveCaptureTest, TheSystemDevicesAreAskedThroughVideo4LinuxAndPpdev) {
    if (std::filesystem::exists("/dev/video0") || std::filesystem::exists("/dev/parport0"))
        GTEST_SKIP() << "a camera or a parallel port is attached";
    CaptureDevices() = CaptureDeviceMakers{};
    BitmapFrame* other = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_NE(other, nullptr);
    client->Windows().ActivateWindow(other);
    image = other;
    Menu(CM_BV_GRABFRAME);
    driver.OnNextModal([&](win::Window& w) { TypeNumber(w, "3"); });
    Menu(CM_BV_LONGEXPOSURE);
    ASSERT_EQ(driver.Boxes().size(), 2u) << BoxTexts();
    EXPECT_NE(driver.Boxes()[0].text.find("Kann keine Video-Quelle finden!"), std::string::npos);
    EXPECT_NE(driver.Boxes()[1].text.find("Zugriff auf den Parallelport nicht möglich!"),
              std::string::npos);
}

TEST_F(LiveCaptureTest, TheChosenDriverShowsItsLivePictureUntilSwitchedOff) {
    state.drivers = {"Kamera A", "Kamera B"};
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        TypeNumber(w, "2");
    });
    Menu(CM_BV_LIVEVIDEO);
    EXPECT_EQ(caption, "Video-Treiber auswählen");
    EXPECT_EQ(state.connected, 1);
    EXPECT_TRUE(Checked(CM_BV_LIVEVIDEO));
    LiveCapture& capture = image->Capture();
    EXPECT_EQ(capture.DriverName(), "Kamera B");
    EXPECT_EQ(capture.PreviewPeriodForTesting(), 1000 / 15);
    // The frame is the window's image, upright: row 0 of the array is the bottom.
    const Arry& local = image->View()->LocalImage();
    ASSERT_EQ(local.DimSize(0), 2);
    EXPECT_EQ(Pixel(0, 1).r, 0xFF00);
    EXPECT_EQ(Pixel(0, 1).g, 0);
    EXPECT_EQ(Pixel(1, 1).g, 0xFF00);
    EXPECT_EQ(Pixel(0, 0).b, 0xFF00);
    EXPECT_EQ(Pixel(0, 0).tag, 0xBF8D);
    // The caption and the image information name the driver while it runs.
    EXPECT_NE(image->GetWindowText().find(": Kamera B"), std::string::npos)
        << image->GetWindowText();
    Menu(CM_BV_COPYIMAGEINFO);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString().rfind(
                  "Live-Capture:\tKamera B\r\nMaster-Frame:\t", 0),
              0u)
        << QGuiApplication::clipboard()->text().toStdString();
    // Later frames replace it while the preview runs.
    state.frame = {0, 0, 0, 0, 0, 0, 10, 20, 30, 0, 0, 0};
    Wait(200);
    EXPECT_EQ(Pixel(0, 0).r, 30 * 256);

    // The frame rate: 7 per second gives 142 ms.
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        TypeNumber(w, "7");
    });
    Menu(CM_BV_FRAMERATE);
    EXPECT_EQ(caption, "Bildwiederholrate einstellen");
    EXPECT_EQ(capture.FrameRate(), 7);
    EXPECT_EQ(capture.PreviewPeriodForTesting(), 142);

    Menu(CM_BV_LIVEVIDEO);
    EXPECT_FALSE(Checked(CM_BV_LIVEVIDEO));
    EXPECT_EQ(capture.PreviewPeriodForTesting(), 0);
    EXPECT_EQ(image->GetWindowText().find("Kamera B"), std::string::npos) << image->GetWindowText();
    // Disconnected, the next live command takes the same device without asking.
    Menu(CM_BV_VIDEODISCONNECT);
    EXPECT_EQ(state.connected, -1);
    const int runs = driver.ModalRuns();
    Menu(CM_BV_LIVEVIDEO);
    EXPECT_EQ(driver.ModalRuns(), runs);
    EXPECT_EQ(state.connected, 1);
    EXPECT_TRUE(Checked(CM_BV_LIVEVIDEO));
    EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();
}

// While the live picture runs, "Bild-Info" tells the scale of the video in the
// window as both are at that moment: the zoom, or stretched to the window in
// zoom-to-window mode (each direction for itself).
TEST_F(LiveCaptureTest, TheImageInformationTellsTheScaleOfTheLivePicture) {
    state.drivers = {"Kamera"};
    state.format = {4, 2, V4L2_PIX_FMT_BGR24, 12};
    state.frame.assign(24, 128);
    Menu(CM_BV_LIVEVIDEO);
    ASSERT_TRUE(Checked(CM_BV_LIVEVIDEO));
    const auto info = [&] {
        Menu(CM_BV_COPYIMAGEINFO);
        // In the program's own character set, as the texts of this file.
        return QGuiApplication::clipboard()->text().toLatin1().toStdString();
    };
    std::string text = info();
    EXPECT_NE(text.find("\r\nSkalierung:\t100%"), std::string::npos) << text;
    EXPECT_EQ(text.find("(auf Fenster"), std::string::npos) << text;
    Menu(CM_BV_ZOOMTOWINDOW);
    // The window changes its size; the information follows at once.
    image->View()->AsWindow().Widget()->resize(330, 170);
    int32_t cw = 0, ch = 0;
    image->View()->Display().ClientSize(cw, ch);
    ASSERT_GT(cw, 0);
    char expected[96];
    std::snprintf(expected, sizeof expected, "\r\nSkalierung:\t%d%% x %d%% (auf Fenstergröße)",
                  int(std::lround(cw * 100.0 / 4)), int(std::lround(ch * 100.0 / 2)));
    text = info();
    EXPECT_NE(text.find(expected), std::string::npos) << text << "\nexpected " << expected;
    EXPECT_EQ(text.rfind("Live-Capture:\tKamera\r\n", 0), 0u) << text;
    // "+" steps on from the scale the stretched picture is shown at: the mean of
    // both directions (limited to 3200 %) one step up, 4000 %.
    const int32_t shown = std::clamp(ch * 128 / 2 + cw * 128 / 4, 8, 8192);
    ASSERT_EQ(shown, 8192);
    Menu(CM_BV_ZOOMIN);
    EXPECT_EQ(image->View()->DisplayOps().Zoom(), 10240);
    EXPECT_NE(image->GetWindowText().find(" (4000%)"), std::string::npos) << image->GetWindowText();
}

TEST_F(LiveCaptureTest, AGrabbedFrameStaysAsTheImageAndIsSaved) {
    state.drivers = {"Kamera"};
    Menu(CM_BV_GRABFRAME);
    EXPECT_EQ(driver.ModalRuns(), 0) << "one driver needs no choice";
    EXPECT_FALSE(Checked(CM_BV_LIVEVIDEO)) << "the grabbed frame ends the preview";
    EXPECT_EQ(Pixel(1, 0).r, 0xFF00);
    EXPECT_STREQ(image->View()->Description().Text(), "(Bildeinzug)");
    // A second later the frame is saved as a bitmap in the temporary folder.
    Wait(1400);
    LiveCapture& capture = image->Capture();
    EXPECT_EQ(capture.SavedFrames(), 1);
    ASSERT_EQ(capture.SavedFiles().size(), 1u);
    saved = capture.SavedFiles();
    const std::string name = std::filesystem::path(saved[0]).filename().string();
    EXPECT_EQ(name.rfind("VLQ", 0), 0u) << name;
    QImage bitmap(QString::fromStdString(saved[0]), "BMP");
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.pixel(1, 1), qRgb(255, 255, 255));
}

TEST_F(LiveCaptureTest, FramesOfEveryFormatBecomePixels) {
    // A 5-5-5 pixel 0x7C00 is pure red.
    VideoFrameFormat f{1, 1, V4L2_PIX_FMT_RGB555, 0};
    Arry image16;
    bool unknown = false;
    ASSERT_TRUE(CaptureFrameToPixels(f, {0x00, 0x7C}, image16, unknown));
    dRGB16 px;
    std::memcpy(&px, image16.Array2DElementPtr(0, 0), sizeof px);
    EXPECT_EQ(px.r, 0xF800);
    EXPECT_EQ(px.g, 0);
    EXPECT_EQ(px.b, 0);
    // Padded rows are read by the device's line length.
    f = {1, 2, V4L2_PIX_FMT_GREY, 4};
    ASSERT_TRUE(CaptureFrameToPixels(f, {7, 0, 0, 0, 9}, image16, unknown));
    std::memcpy(&px, image16.Array2DElementPtr(0, 0), sizeof px);
    EXPECT_EQ(px.g, 9 * 256);
    // A short frame is refused, not read past its end.
    f = {4, 4, V4L2_PIX_FMT_BGR24, 0};
    EXPECT_FALSE(CaptureFrameToPixels(f, {1, 2, 3}, image16, unknown));
    EXPECT_FALSE(unknown);
}

TEST_F(LiveCaptureTest, AFormatWithoutDecoderIsReportedOnce) {
    state.drivers = {"Kamera"};
    state.format = {2, 2, CaptureFourCC("H264"), 0};
    Menu(CM_BV_LIVEVIDEO);
    ASSERT_GE(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Kann keinen H264 Dekoder für den Bildeinzug finden!"),
              std::string::npos)
        << BoxTexts();
    EXPECT_FALSE(Checked(CM_BV_LIVEVIDEO));
    const size_t boxes = driver.Boxes().size();
    Menu(CM_BV_GRABFRAME);
    EXPECT_EQ(std::count_if(driver.Boxes().begin() + long(boxes), driver.Boxes().end(),
                            [](const auto& b) { return b.text.find("H264") != std::string::npos; }),
              0);
}

TEST_F(LiveCaptureTest, TheExposureTimePulsesTheDataLineEachPeriod) {
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        TypeNumber(w, "1");
    });
    Menu(CM_BV_LONGEXPOSURE);
    EXPECT_EQ(caption, "Langzeit-Belichtung via LPT:");
    LiveCapture& capture = image->Capture();
    EXPECT_TRUE(capture.PortOpen());
    EXPECT_EQ(capture.ExposurePeriodForTesting(), 1000);
    ASSERT_EQ(state.written.size(), 1u);
    EXPECT_EQ(state.written[0], 0xF0) << "the line low, the other lines kept";
    Wait(2300);
    // Each tick writes the line high and then low again.
    ASSERT_GE(state.written.size(), 5u);
    EXPECT_EQ(state.written[1], 0xF1);
    EXPECT_EQ(state.written[2], 0xF0);
    EXPECT_EQ(state.written[3], 0xF1);
    EXPECT_EQ(state.written[4], 0xF0);

    // 0 closes the port and stops the pulses.
    driver.OnNextModal([&](win::Window& w) { TypeNumber(w, "0"); });
    Menu(CM_BV_LONGEXPOSURE);
    EXPECT_FALSE(capture.PortOpen());
    EXPECT_EQ(capture.ExposurePeriodForTesting(), 0);
    const size_t writes = state.written.size();
    Wait(1200);
    EXPECT_EQ(state.written.size(), writes);
    EXPECT_TRUE(driver.Boxes().empty()) << BoxTexts();
}

TEST_F(LiveCaptureTest, APortThatCannotBeUsedIsReported) {
    state.portOpens = false;
    driver.OnNextModal([&](win::Window& w) { TypeNumber(w, "5"); });
    Menu(CM_BV_LONGEXPOSURE);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Zugriff auf den Parallelport nicht möglich!"),
              std::string::npos);
    state.portOpens = true;
    state.portReads = false;
    driver.OnNextModal([&](win::Window& w) { TypeNumber(w, "5"); });
    Menu(CM_BV_LONGEXPOSURE);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_NE(driver.Boxes()[1].text.find("Lesen und Schreiben des Parallelport ist "
                                          "fehlgeschlagen!"),
              std::string::npos);
    EXPECT_FALSE(image->Capture().PortOpen());
    EXPECT_TRUE(state.written.empty());
}

} // namespace
