// Video capture devices (Video4Linux2) and the parallel port that pulses the
// long exposure of modified webcams, each behind a small interface so that the
// image window's capture commands run against stand-ins in tests; and the
// conversion of a captured frame into a pixel array.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Arry;

// The format of the frames a connected device delivers.
struct VideoFrameFormat {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t fourcc = 0;      // the device's pixel format code, four characters
    int32_t bytesPerLine = 0; // 0: rows without padding
};

// A four-character code from its text ("MJPG").
constexpr uint32_t CaptureFourCC(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

class VideoDevice {
public:
    virtual ~VideoDevice() = default;
    // Descriptions of the capture devices present, at most ten.
    virtual std::vector<std::string> ListDrivers() = 0;
    // Connects to entry `index` of the list; false when that fails.
    virtual bool Connect(int32_t index) = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    virtual bool GetFormat(VideoFrameFormat& format) const = 0;
    // The next frame's bytes; false when none came in time.
    virtual bool ReadFrame(std::vector<uint8_t>& data) = 0;
};

class ParallelPort {
public:
    virtual ~ParallelPort() = default;
    // Opens the first parallel port; false when it cannot be had.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The data lines D0-D7.
    virtual bool ReadByte(uint8_t& value) = 0;
    virtual bool WriteByte(uint8_t value) = 0;
};

// The system's devices: /dev/video0 … through Video4Linux2, /dev/parport0
// through the kernel's user-space parallel-port driver (ppdev).
std::unique_ptr<VideoDevice> MakeSystemVideoDevice();
std::unique_ptr<ParallelPort> MakeSystemParallelPort();

// What the capture commands use: the system's devices unless a test installed
// its own makers.
struct CaptureDeviceMakers {
    std::function<std::unique_ptr<VideoDevice>()> video = MakeSystemVideoDevice;
    std::function<std::unique_ptr<ParallelPort>()> port = MakeSystemParallelPort;
};
CaptureDeviceMakers& CaptureDevices();

// A captured frame (rows top first) as a new w × h pixel array, each 8-bit value
// times 256 and the fourth word 0xBF8D: 24- and 32-bit BGR, 24-bit RGB, 5-5-5
// RGB, grey, YUYV/UYVY and Motion-JPEG. Null with `unknownCode` set for a
// format without a decoder here; null with it clear for a frame too short or
// undecodable.
bool CaptureFrameToPixels(const VideoFrameFormat& format, const std::vector<uint8_t>& data,
                          Arry& image, bool& unknownCode);
