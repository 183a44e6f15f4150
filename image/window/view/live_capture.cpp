// The image window's live video, frame grabbing and long exposure.
#include "image/window/view/live_capture.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"
#include "core/strings/new_str.h"
#include "platform/qt/window.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/image_window_codes.h"

#include <QDir>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <new>

#include <unistd.h>

namespace {

// F1 in the dialogs of these commands: the part on capturing.
constexpr int32_t kCaptureHelp = 7768;

const char* const kNoSource = "Kann keine Video-Quelle finden!";
const char* const kNoConnection = "Kann nicht mit der Video-Quelle verbinden!";
const char* const kCannotShow = "Kann die ausgewählte Video-Quelle nicht darstellen!";
const char* const kNoPort = "Zugriff auf den Parallelport nicht möglich!\n (Ist Porttalk "
                            "installiert?)";
const char* const kPortFailed = "Lesen und Schreiben des Parallelport ist fehlgeschlagen!\n (Sind "
                                "Busy und nAck beschaltet? Druckertreiber?)";
// The largest count of seconds whose milliseconds fit a signed 32-bit value.
constexpr int32_t kMaxExposure = 2147483;

// No context object is given, so the connection and the stored callback live exactly as long as
// the timer.
std::unique_ptr<QTimer> MakeTimer(std::function<void()> tick) {
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, std::move(tick));
    return timer;
}

} // namespace

// The timers are only created here; the commands start them. Their callbacks hold this object's
// address, so it must stay at one place while they exist. Both save timers share SaveTick, and the
// flag tells the first save from the ones of the series.
LiveCapture::LiveCapture(std::unique_ptr<CaptureTarget> v)
    : view(std::move(v)), previewTimer(MakeTimer([this] { PreviewTick(); })),
      exposureTimer(MakeTimer([this] { ExposureTick(); })),
      saveTimer(MakeTimer([this] { SaveTick(false); })),
      seriesTimer(MakeTimer([this] { SaveTick(true); })) {}

LiveCapture::~LiveCapture() {
    previewTimer->stop();
    CloseLpt();
    if (device) device->Disconnect();
}

win::Window* LiveCapture::Owner() const {
    return view->DialogOwner();
}

void LiveCapture::Command(int id) {
    switch (id) {
    case CM_BV_LIVEVIDEO:
        ToggleLiveVideo();
        break;
    case CM_BV_VIDEOSOURCE:
        ChooseVideoSource();
        break;
    case CM_BV_VIDEODISCONNECT:
        DisconnectVideo();
        break;
    case CM_BV_FRAMERATE:
        SetFrameRate();
        break;
    case CM_BV_VIDEOSETTINGS:
        VideoSourceDialog();
        break;
    case CM_BV_LONGEXPOSURE:
        SetLongExposure();
        break;
    case CM_BV_GRABFRAME:
        GrabFrame();
        break;
    default: // continuous grabbing has no action
        break;
    }
}

// Every command stays enabled even without a device, because the handlers connect on demand or
// show an error.
void LiveCapture::Enable(win::CommandEnabler& ce) const {
    if (ce.id == CM_BV_LIVEVIDEO) ce.SetCheck(preview ? 1 : 0);
    ce.Enable(true);
}

// Zero means the timer is stopped. It can't be mistaken for a period, since the highest rate the
// dialog accepts, 1000, still gives 1 ms.
int32_t LiveCapture::PreviewPeriodForTesting() const {
    return previewTimer->isActive() ? previewTimer->interval() : 0;
}

int32_t LiveCapture::ExposurePeriodForTesting() const {
    return exposureTimer->isActive() ? exposureTimer->interval() : 0;
}

// The device object is fetched once and then reused. A single driver is taken without asking.
bool LiveCapture::ChooseVideoDriver() {
    if (!device) device = CaptureDevices().video();
    if (!device) {
        ErrorBox(Owner(), kNoSource);
        return false;
    }
    const std::vector<std::string> drivers = device->ListDrivers();
    if (drivers.empty()) {
        ErrorBox(Owner(), kNoSource);
        return false;
    }
    int32_t chosen = 1;
    if (drivers.size() > 1) {
        IntInputDialog dialog(Owner(), "Video-Treiber auswählen", "Video-Treiber:", &chosen, 1,
                              int32_t(drivers.size()), kCaptureHelp);
        if (dialog.RunModal() != win::IDOK) return false;
    }
    // The dialog counts from 1 and the device from 0: entry 2 connects driver 1 and takes its name
    // from drivers[1]. The choice is stored only after the connection succeeds, so a failure
    // leaves the earlier index for StartPreview to reconnect with.
    if (!device->Connect(chosen - 1)) {
        ErrorBox(Owner(), kNoConnection);
        return false;
    }
    driverIndex = chosen - 1;
    driverName = drivers[size_t(chosen - 1)];
    return true;
}

bool LiveCapture::StartPreview() {
    if ((!device || !device->IsConnected()) && driverIndex >= 0 && device) {
        // Disconnected earlier: the same device again without asking.
        if (!device->Connect(driverIndex)) {
            ErrorBox(Owner(), kNoConnection);
            return false;
        }
    } else if (!device || !device->IsConnected()) {
        if (!ChooseVideoDriver()) return false;
    }
    // The preview is on when the device delivers a frame that can be shown.
    preview = ShowFrame(false);
    // The period is a whole number of milliseconds: 25 frames per second give 40 ms, 30 give 33
    // ms.
    if (preview) previewTimer->start(1000 / frameRate);
    view->UpdateTitle();
    return preview;
}

void LiveCapture::ToggleLiveVideo() {
    if (preview) {
        StopLive();
        return;
    }
    // The message is shown only with a connection in place; without one, ChooseVideoDriver or
    // StartPreview has already reported the error, or the user cancelled.
    if (!StartPreview() && (device && device->IsConnected())) ErrorBox(Owner(), kCannotShow);
}

// The device stays connected, so the preview can start again without asking. Clearing the pending
// grab keeps a later preview from ending at its first tick.
void LiveCapture::StopLive() {
    previewTimer->stop();
    preview = false;
    grabPending = false;
    CloseLpt();
    view->UpdateTitle();
}

void LiveCapture::DisconnectVideo() {
    if (preview) StopLive();
    if (device) device->Disconnect();
}

void LiveCapture::SetFrameRate() {
    int32_t rate = frameRate;
    IntInputDialog dialog(Owner(), "Bildwiederholrate einstellen", "Bilder pro Sekunde:", &rate, 1,
                          1000, kCaptureHelp);
    // The lower limit of 1 keeps the divisions by the rate valid.
    if (dialog.RunModal() != win::IDOK || rate == frameRate) return;
    frameRate = rate;
    // A stopped timer is left alone; StartPreview computes the period from the new rate.
    if (previewTimer->isActive()) previewTimer->setInterval(1000 / frameRate);
}

// The old connection is given up before the question. After a cancel the device stays
// disconnected, but the earlier driver index remains, so the next preview reconnects to it. A
// preview that was running is not resumed.
void LiveCapture::ChooseVideoSource() {
    if (device) device->Disconnect();
    if (preview) StopLive();
    ChooseVideoDriver();
}

void LiveCapture::VideoSourceDialog() {
    // The device's own settings are made with the system's camera tools; here
    // only the connection is made when there is none.
    if (!device || !device->IsConnected()) ChooseVideoDriver();
}

// The time is kept only after OK, and 0 ends the pulses and closes the port.
void LiveCapture::SetLongExposure() {
    int32_t seconds = exposureSeconds;
    IntInputDialog dialog(Owner(), "Langzeit-Belichtung via LPT:",
                          "Belichtungszeit in Sekunden:\n (0, um Langzeit-Belichtung abzuschalten)",
                          &seconds, 0, kMaxExposure, kCaptureHelp);
    if (dialog.RunModal() != win::IDOK) return;
    exposureSeconds = seconds;
    if (seconds == 0) {
        CloseLpt();
        return;
    }
    if (PortOpen()) return; // the running period stays
    if (!port) port = CaptureDevices().port();
    if (!port || !port->Open()) {
        ErrorBox(Owner(), kNoPort);
        return;
    }
    uint8_t value = 0;
    // Reading once shows whether the port answers and yields the current byte, whose other bits
    // must survive the write below. On failure the port is closed again before the message, so
    // that PortOpen doesn't take it for a running exposure.
    if (!port->ReadByte(value)) {
        port->Close();
        ErrorBox(Owner(), kPortFailed);
        return;
    }
    // The exposure line goes low; each period pulses it.
    port->WriteByte(uint8_t(value & ~lptMask));
    // The dialog's upper limit keeps this product in range: 2147483 * 1000 is 2147483000, just
    // below the 32-bit maximum of 2147483647.
    if (!exposureTimer->isActive()) exposureTimer->start(seconds * 1000);
}

// The timer stops before the port closes, and the port object is kept for reopening. Calling this
// with no port is allowed.
void LiveCapture::CloseLpt() {
    exposureTimer->stop();
    if (port) port->Close();
}

// The byte is read anew at each tick so that only the masked bits change. With a mask of 0x01, for
// instance, 0x10 is written as 0x11 and then as 0x10 again. A failed read skips this pulse, and
// the timer runs on.
void LiveCapture::ExposureTick() {
    if (!PortOpen()) return;
    uint8_t value = 0;
    if (!port->ReadByte(value)) return;
    port->WriteByte(uint8_t(value | lptMask));
    port->WriteByte(uint8_t(value & ~lptMask));
}

// Starts the preview first if it is off, which already shows one frame. If the grab below gets no
// frame, the pending flag stays set and PreviewTick tries again at its next tick.
void LiveCapture::GrabFrame() {
    if (!preview && !StartPreview()) {
        if (device && device->IsConnected()) ErrorBox(Owner(), kCannotShow);
        return;
    }
    grabPending = true;
    saveTimer->setSingleShot(true);
    // The save runs later from the event loop and uses the last frame ShowFrame has stored by
    // then.
    saveTimer->start(saveDelay);
    // The next frame becomes the window's image and ends the preview.
    ShowFrame(true);
}

void LiveCapture::PreviewTick() {
    if (!preview) {
        previewTimer->stop();
        return;
    }
    if (!ShowFrame(grabPending)) {
        // The device stopped delivering: the preview ends.
        previewTimer->stop();
        preview = false;
        view->UpdateTitle();
    }
}

// Reads, decodes and shows one frame; with grab it also ends the preview. On most failures the
// preview state is left to the caller, and PreviewTick then stops it.
bool LiveCapture::ShowFrame(bool grab) {
    if (!device || !device->IsConnected()) return false;
    VideoFrameFormat format;
    // The product is taken in 64 bits because large sizes would overflow 32: 65536 * 65536 would
    // wrap to 0.
    if (!device->GetFormat(format) || int64_t{format.width} * format.height <= 0) return false;
    std::vector<uint8_t> data;
    if (!device->ReadFrame(data)) return false;
    try {
        Arry image;
        bool unknownCode = false;
        if (!CaptureFrameToPixels(format, data, image, unknownCode)) {
            if (unknownCode) {
                // Shown once; the frames stop.
                char code[5] = {char(format.fourcc), char(format.fourcc >> 8),
                                char(format.fourcc >> 16), char(format.fourcc >> 24), 0};
                char text[128];
                // The code's lowest byte comes first, so 0x32595559 reads as YUY2.
                std::snprintf(text, sizeof text,
                              "Kann keinen %s Dekoder für den Bildeinzug finden!", code);
                // The timer stops before the message box opens, since the box runs an event loop
                // in which further ticks would arrive.
                previewTimer->stop();
                preview = false;
                grabPending = false;
                if (!unknownCodeShown) ErrorBox(Owner(), text);
                unknownCodeShown = true;
            }
            return false;
        }
        // Only a frame that could be decoded is kept, together with its format, because
        // SaveCaptureFrame decodes the raw bytes again.
        lastFrame = std::move(data);
        lastFormat = format;
        view->TakeLocalImage(image);
        if (grab) {
            grabPending = false;
            // Unlike StopLive, this leaves the parallel port open and its exposure timer running.
            previewTimer->stop();
            preview = false;
            // A description that is already there is kept.
            if (view->Description().IsEmpty()) view->Description().Assign("(Bildeinzug)");
            view->UpdateTitle();
        }
        view->Repaint();
        return true;
    } catch (const std::bad_alloc&) {
        // Running out of memory counts as a failed frame, so PreviewTick ends the preview.
        view->ShowImageError();
        return false;
    }
}

// The single save comes first and starts the series unless its period is -1. A limit of -1 lets
// the series run on. Counting from 0 with a limit of 3, the single save makes 1 and the series
// stops after its second tick.
void LiveCapture::SaveTick(bool series) {
    if (!series) {
        saveTimer->stop();
        SaveCaptureFrame();
        ++savedFrames;
        if (seriesPeriod != -1) seriesTimer->start(seriesPeriod);
        return;
    }
    SaveCaptureFrame();
    // The count goes up for each attempt, even if no file was written.
    ++savedFrames;
    if (seriesLimit != -1 && savedFrames >= seriesLimit) seriesTimer->stop();
}

// Does nothing until a frame has been decoded.
void LiveCapture::SaveCaptureFrame() {
    if (lastFrame.empty()) return;
    const QByteArray pattern = QDir::temp().filePath("VLQXXXXXX").toLocal8Bit();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    // It also creates the file, which reserves the name; the descriptor isn't needed, as QImage
    // opens the file by name.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        ErrorBox(Owner(), "Failed to generate temp filename");
        return;
    }
    ::close(fd);
    Arry image;
    bool unknownCode = false;
    if (!CaptureFrameToPixels(lastFormat, lastFrame, image, unknownCode)) return;
    // The frame as a 24-bit Windows bitmap, top row first on the screen.
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    QImage picture(w, h, QImage::Format_RGB888);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            dRGB16 px;
            // Rows are stored bottom first: with a height of 480, picture row 0 is read from image
            // row 479.
            std::memcpy(&px, image.Array2DElementPtr(x, h - 1 - y), sizeof px);
            // The upper byte of each 16-bit channel is kept, so 65535 becomes 255 and 255 becomes
            // 0.
            picture.setPixel(x, y, qRgb(px.r >> 8, px.g >> 8, px.b >> 8));
        }
    // Only files written successfully enter the list.
    if (picture.save(QString::fromLocal8Bit(name.data()), "BMP")) savedFiles.push_back(name.data());
}
