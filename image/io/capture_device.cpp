// Video4Linux2 capture, the ppdev parallel port and captured frames as pixels.
#include "image/io/capture_device.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/avi_file.h"
#include "image/io/raw_frame.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Repeats a call that a signal interrupted (EINTR), so that callers see a negative result only for
// a real failure, with errno still as the call left it.
int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Video4Linux2: frames by read() where the driver offers it, else by two
// memory-mapped streaming buffers.
class V4l2Device : public VideoDevice {
public:
    ~V4l2Device() override { Disconnect(); }

    // Probes /dev/video0 to /dev/video63 and stops after ten usable devices. The names and `paths`
    // grow together, so a position in the returned list is the index Connect takes; a new listing
    // renumbers both.
    std::vector<std::string> ListDrivers() override {
        paths.clear();
        std::vector<std::string> names;
        for (int32_t n = 0; n < 64 && names.size() < 10; ++n) {
            const std::string path = "/dev/video" + std::to_string(n);
            const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            v4l2_capability cap{};
            if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
                // A driver that sets V4L2_CAP_DEVICE_CAPS reports the whole device in
                // `capabilities` and this node alone in `device_caps`. Without the choice, a node
                // that delivers no pictures could be listed because its sibling does.
                const uint32_t caps =
                    (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
                if ((caps & V4L2_CAP_VIDEO_CAPTURE) &&
                    (caps & (V4L2_CAP_READWRITE | V4L2_CAP_STREAMING))) {
                    // The path in the name tells two cameras of the same model apart.
                    names.push_back(std::string(reinterpret_cast<const char*>(cap.card)) + " (" +
                                    path + ")");
                    paths.push_back(path);
                }
            }
            ::close(fd);
        }
        return names;
    }

    // Leaves the device ready for ReadFrame: the format settled and, for a driver without read(),
    // the buffers queued and the stream running. The index refers to the last ListDrivers, which
    // is run here when no paths are known. Failures after the open go through Fail, which undoes
    // the steps taken so far.
    bool Connect(int32_t index) override {
        Disconnect();
        if (paths.empty()) ListDrivers();
        if (index < 0 || index >= int32_t(paths.size())) return false;
        fd = ::open(paths[size_t(index)].c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        v4l2_capability cap{};
        if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) return Fail();
        const uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        // The first format of the device that is decoded here, in this order.
        const uint32_t preferred[] = {V4L2_PIX_FMT_BGR24,  V4L2_PIX_FMT_RGB24,  V4L2_PIX_FMT_YUYV,
                                      V4L2_PIX_FMT_UYVY,   V4L2_PIX_FMT_GREY,   V4L2_PIX_FMT_MJPEG,
                                      V4L2_PIX_FMT_XBGR32, V4L2_PIX_FMT_RGB555, V4L2_PIX_FMT_BGR32};
        // Stays 0 when the device offers none of the preferred formats; its current format is then
        // kept, and CaptureFrameToPixels decides whether it can be decoded.
        uint32_t chosen = 0;
        for (uint32_t want : preferred) {
            // The driver refuses the first index past its list, which ends the search for this
            // format. The outer loop sets the priority: a device that lists YUYV before RGB24
            // still gets RGB24.
            for (uint32_t i = 0; !chosen && i < 64; ++i) {
                v4l2_fmtdesc desc{};
                desc.index = i;
                desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                if (Ioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0) break;
                if (desc.pixelformat == want) chosen = want;
            }
            if (chosen) break;
        }
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd, VIDIOC_G_FMT, &fmt) != 0) return Fail();
        if (chosen && fmt.fmt.pix.pixelformat != chosen) {
            fmt.fmt.pix.pixelformat = chosen;
            fmt.fmt.pix.field = V4L2_FIELD_NONE;
            // The driver may adjust what it is asked for, so the format is read back, and the
            // fields below describe what it really set. Width and height are passed on as the
            // device had them.
            Ioctl(fd, VIDIOC_S_FMT, &fmt);
            if (Ioctl(fd, VIDIOC_G_FMT, &fmt) != 0) return Fail();
        }
        format.width = int32_t(fmt.fmt.pix.width);
        format.height = int32_t(fmt.fmt.pix.height);
        format.fourcc = fmt.fmt.pix.pixelformat;
        format.bytesPerLine = int32_t(fmt.fmt.pix.bytesperline);
        frameBytes = fmt.fmt.pix.sizeimage;
        // With read() no buffers are needed; `streaming` stays false, which is how ReadFrame picks
        // its path.
        if (caps & V4L2_CAP_READWRITE) return true;
        if (!(caps & V4L2_CAP_STREAMING)) return Fail();
        v4l2_requestbuffers req{};
        req.count = 2;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver writes the number of buffers it granted back into `count`. Of more than two,
        // only the first two are mapped and queued.
        if (Ioctl(fd, VIDIOC_REQBUFS, &req) != 0 || req.count < 1) return Fail();
        for (uint32_t i = 0; i < req.count && i < 2; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Ioctl(fd, VIDIOC_QUERYBUF, &buf) != 0) return Fail();
            void* p =
                ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buf.m.offset);
            if (p == MAP_FAILED) return Fail();
            // Recorded before the buffer is queued, so that a failure there still gets it unmapped
            // by Disconnect.
            buffers.push_back({p, buf.length});
            if (Ioctl(fd, VIDIOC_QBUF, &buf) != 0) return Fail();
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd, VIDIOC_STREAMON, &type) != 0) return Fail();
        streaming = true;
        return true;
    }

    // The stream is stopped before its buffers are unmapped, and the descriptor closed last
    // because STREAMOFF needs it. `paths` is kept, since Connect calls this before it looks up its
    // index. Without an open device it does nothing.
    void Disconnect() override {
        if (fd < 0) return;
        if (streaming) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Ioctl(fd, VIDIOC_STREAMOFF, &type);
        }
        for (const Buffer& b : buffers)
            ::munmap(b.start, b.length);
        buffers.clear();
        streaming = false;
        ::close(fd);
        fd = -1;
    }

    bool IsConnected() const override { return fd >= 0; }

    bool GetFormat(VideoFrameFormat& out) const override {
        if (fd < 0) return false;
        out = format;
        return true;
    }

    // Waits up to two seconds for a frame and gives false when none comes. After a failed read()
    // `data` keeps the size it was given, so its content is a frame only when the result is true.
    bool ReadFrame(std::vector<uint8_t>& data) override {
        if (fd < 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return false;
        if (!streaming) {
            // Room for the largest frame the driver announced, at least one byte; cut afterwards
            // to what arrived, as compressed frames vary in length.
            data.resize(std::max<size_t>(frameBytes, 1));
            const ssize_t n = ::read(fd, data.data(), data.size());
            if (n <= 0) return false;
            data.resize(size_t(n));
            return true;
        }
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(fd, VIDIOC_DQBUF, &buf) != 0) return false;
        const bool ok = buf.index < buffers.size();
        if (ok) {
            const auto* start = static_cast<const uint8_t*>(buffers[buf.index].start);
            // Copied before the buffer is queued again, because from then on the driver may
            // overwrite it. The length is capped at the mapped size.
            data.assign(start, start + std::min<size_t>(buf.bytesused, buffers[buf.index].length));
        }
        Ioctl(fd, VIDIOC_QBUF, &buf);
        return ok;
    }

private:
    bool Fail() {
        Disconnect();
        return false;
    }
    struct Buffer {
        void* start;
        size_t length;
    };
    std::vector<std::string> paths;
    int fd = -1;
    bool streaming = false;
    // Mapped in order from 0, so the position equals the driver's buffer index.
    std::vector<Buffer> buffers;
    VideoFrameFormat format;
    size_t frameBytes = 0;
};

// The first parallel port through ppdev: claimed while open.
class PpdevPort : public ParallelPort {
public:
    ~PpdevPort() override { Close(); }
    // The descriptor is kept only when the claim succeeds, so IsOpen also means claimed, and the
    // release in Close always has its claim.
    bool Open() override {
        Close();
        fd = ::open("/dev/parport0", O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        if (Ioctl(fd, PPCLAIM, nullptr) != 0) {
            ::close(fd);
            fd = -1;
            return false;
        }
        return true;
    }
    void Close() override {
        if (fd < 0) return;
        Ioctl(fd, PPRELEASE, nullptr);
        ::close(fd);
        fd = -1;
    }
    bool IsOpen() const override { return fd >= 0; }
    bool ReadByte(uint8_t& value) override {
        unsigned char v = 0;
        if (fd < 0 || Ioctl(fd, PPRDATA, &v) != 0) return false;
        value = v;
        return true;
    }
    bool WriteByte(uint8_t value) override {
        unsigned char v = value;
        return fd >= 0 && Ioctl(fd, PPWDATA, &v) == 0;
    }

private:
    int fd = -1;
};

// Puts the byte in the high half of a 16-bit sample: 0xFF becomes 0xFF00, not 0xFFFF.
uint16_t Up(uint8_t v) {
    return uint16_t(v << 8);
}

} // namespace

std::unique_ptr<VideoDevice> MakeSystemVideoDevice() {
    return std::make_unique<V4l2Device>();
}

std::unique_ptr<ParallelPort> MakeSystemParallelPort() {
    return std::make_unique<PpdevPort>();
}

// Every call returns the same object, built on the first one, so a change made through the
// reference is seen by later callers.
CaptureDeviceMakers& CaptureDevices() {
    static CaptureDeviceMakers makers;
    return makers;
}

// Size and format are checked before the pixel array is made. `unknownCode` is set only for a
// format without a decoder here; a refused size, a short frame or a JPEG error gives false with it
// clear.
bool CaptureFrameToPixels(const VideoFrameFormat& f, const std::vector<uint8_t>& data, Arry& image,
                          bool& unknownCode) {
    unknownCode = false;
    const int32_t w = f.width, h = f.height;
    if (!ImageSizeAllowed(w, h, 1, 1, 0, 1)) return false;
    const uint32_t code = f.fourcc;
    // Bytes per pixel; 0 is left for the JPEG formats, which have no fixed row length.
    int32_t bytes = 0;
    if (code == V4L2_PIX_FMT_BGR24 || code == V4L2_PIX_FMT_RGB24)
        bytes = 3;
    else if (code == V4L2_PIX_FMT_BGR32 || code == V4L2_PIX_FMT_XBGR32)
        bytes = 4;
    else if (code == V4L2_PIX_FMT_RGB555 || code == V4L2_PIX_FMT_YUYV || code == V4L2_PIX_FMT_UYVY)
        bytes = 2;
    else if (code == V4L2_PIX_FMT_GREY)
        bytes = 1;
    else if (code != V4L2_PIX_FMT_MJPEG && code != V4L2_PIX_FMT_JPEG) {
        unknownCode = true;
        return false;
    }
    MakePixelArray(image, w, h);
    const PixelGrid at(image);
    if (bytes == 0) return DecodeMjpegFrame(data.data(), data.size(), at, w, h);
    // Rows may be padded: the device's line length wins over the packed one.
    const int64_t stride = std::max<int64_t>(f.bytesPerLine, int64_t{w} * bytes);
    // The last row may come without its padding. For 640 x 480 YUYV with 1344-byte lines, 1344 *
    // 479 + 1280 = 645056 bytes are enough, not 645120.
    if (int64_t(data.size()) < stride * (h - 1) + int64_t{w} * bytes) return false;
    // Two neighbouring pixels share their colour bytes here, so these formats cannot go through
    // the pixel-by-pixel loop below.
    if (code == V4L2_PIX_FMT_YUYV || code == V4L2_PIX_FMT_UYVY) {
        DecodeYuv422Rows(data.data(), stride, code == V4L2_PIX_FMT_YUYV, at, w, h);
        return true;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = data.data() + stride * y;
        for (int32_t x = 0; x < w; ++x, p += bytes) {
            dRGB16 px;
            switch (code) {
            case V4L2_PIX_FMT_RGB24:
                px = MakeRGB16(Up(p[0]), Up(p[1]), Up(p[2]));
                break;
            case V4L2_PIX_FMT_RGB555: {
                // Five bits each, blue in the lowest.
                const uint32_t v = uint32_t(p[0] | (p[1] << 8));
                // Each shift brings a colour's five bits to the top of a byte and the mask drops
                // its neighbours: full red, 0x7C00, gives 0xF8 and then the sample 0xF800.
                px = MakeRGB16(Up(uint8_t((v >> 7) & 0xF8)), Up(uint8_t((v >> 2) & 0xF8)),
                               Up(uint8_t((v << 3) & 0xF8)));
                break;
            }
            case V4L2_PIX_FMT_GREY:
                px = MakeRGB16(Up(p[0]), Up(p[0]), Up(p[0]));
                break;
            default: // blue, green, red (and an unused byte)
                px = MakeRGB16(Up(p[2]), Up(p[1]), Up(p[0]));
                break;
            }
            // The rows are turned over: with 480 rows, the first one received goes to row 479 of
            // the array.
            at(x, h - 1 - y) = px;
        }
    }
    return true;
}
