// Live video and long exposure of an image window: the window connects to a
// video capture device, shows its live picture as the window's local image,
// grabs one frame into the window, saves frames to temporary files, and pulses
// a data line of the parallel port once per exposure period for webcams
// modified for long exposures. Everything runs on the user-interface thread;
// frames and pulses are driven by timers.
#pragma once

#include "image/io/capture_device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Arry;
class NewStr;
class QTimer;
namespace win {
struct CommandEnabler;
class Window;
} // namespace win

// The capture commands of the image window's menu.
enum : int {
    CM_BV_LIVEVIDEO = 18101,
    CM_BV_VIDEOSOURCE = 18102,
    CM_BV_VIDEODISCONNECT = 18103,
    CM_BV_FRAMERATE = 18104,
    CM_BV_VIDEOSETTINGS = 18105,
    CM_BV_LONGEXPOSURE = 18106,
    CM_BV_GRABFRAME = 18107,
    CM_BV_GRABCONTINUOUS = 18108,
};

// What the capture asks of the window whose image it shows: the owner of its
// dialogs and boxes, the caption (which names whether the preview runs), the
// window's local image and description, repainting, and the image error.
class CaptureTarget {
public:
    virtual ~CaptureTarget() = default;
    virtual win::Window* DialogOwner() = 0;
    virtual void UpdateTitle() = 0;
    virtual void TakeLocalImage(Arry& image) = 0;
    virtual NewStr& Description() = 0;
    // Repainted without erasing.
    virtual void Repaint() = 0;
    virtual void ShowImageError() = 0;
};

class LiveCapture {
public:
    explicit LiveCapture(std::unique_ptr<CaptureTarget> view);
    ~LiveCapture();
    LiveCapture(const LiveCapture&) = delete;
    LiveCapture& operator=(const LiveCapture&) = delete;

    // The commands 18101 … 18108 and the check mark of 18101.
    void Command(int id);
    void Enable(win::CommandEnabler& ce) const;

    void ToggleLiveVideo();
    void ChooseVideoSource();
    void DisconnectVideo();
    void SetFrameRate();
    void VideoSourceDialog();
    void SetLongExposure();
    void GrabFrame();

    bool PreviewOn() const { return preview; }
    bool PortOpen() const { return port && port->IsOpen(); }
    const std::string& DriverName() const { return driverName; }
    int32_t FrameRate() const { return frameRate; }
    // Milliseconds between preview frames and between exposure pulses (0: off).
    int32_t PreviewPeriodForTesting() const;
    int32_t ExposurePeriodForTesting() const;
    int32_t SavedFrames() const { return savedFrames; }
    // The size and pixel format of the last frame shown.
    const VideoFrameFormat& VideoFormat() const { return lastFormat; }
    const std::vector<std::string>& SavedFiles() const { return savedFiles; }

private:
    bool ChooseVideoDriver();
    bool StartPreview();
    void StopLive();
    void CloseLpt();
    // One frame from the device into the view; with `grab` the preview ends
    // with it. False when no frame came or it could not be shown.
    bool ShowFrame(bool grab);
    void PreviewTick();
    void ExposureTick();
    void SaveTick(bool series);
    void SaveCaptureFrame();
    win::Window* Owner() const;

    std::unique_ptr<CaptureTarget> view;
    std::unique_ptr<VideoDevice> device;
    std::unique_ptr<ParallelPort> port;
    std::unique_ptr<QTimer> previewTimer;
    std::unique_ptr<QTimer> exposureTimer;
    std::unique_ptr<QTimer> saveTimer;
    std::unique_ptr<QTimer> seriesTimer;
    bool preview = false;
    uint8_t lptMask = 1;
    int32_t driverIndex = -2;
    std::string driverName;
    int32_t frameRate = 15;
    int32_t exposureSeconds = 1;
    int32_t saveDelay = 1000;
    int32_t seriesPeriod = -1;
    int32_t seriesLimit = -1;
    int32_t savedFrames = 0;
    bool grabPending = false;
    bool unknownCodeShown = false;
    std::vector<uint8_t> lastFrame;
    VideoFrameFormat lastFormat;
    std::vector<std::string> savedFiles;
};
