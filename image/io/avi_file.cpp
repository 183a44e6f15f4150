// The RIFF/AVI reader: the header lists, the frame index, and the decoders of
// the frame formats the program takes.
#include "image/io/avi_file.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_file_iter.h"
#include "image/io/jpeg_file.h"
#include "image/io/raw_frame.h"
#include "image/io/video_codec.h"
#include "platform/files/native_path.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <unistd.h>

const char* const kAviNoStreamError = "Die AVI-Datei enthält keinen Video-Stream!";
const char* const kAviNoFramesError = "Die AVI-Datei enthält keine Video-Frames!";
const char* const kAviDecodeError = "Kann Video-Daten nicht dekodieren!";
const char* const kAviFrameError = "Kann Video-Frame nicht lesen!";

namespace {

// The most pixels a byte of a video's frames is taken to hold. JPEG needs a
// byte for every 60 or so pixels of a flat picture, the lossless and
// range-coded codecs about as much or more; beyond this bound a picture is
// taken for a damaged header. The decoders allocate by the picture's size
// (libavcodec already when the decoder is opened), so this bound is what
// keeps their memory in proportion to the file.
constexpr int64_t kPixelsPerByte = 1024;

// The most pixels a byte of one frame is taken to hold where the decoder must
// be told the picture's size (its stream carries none): it makes a picture of
// that size from one key frame, and some (Snow) use more than 20 bytes a pixel
// for it. Frames of camera pictures take a byte for a few pixels in any of these
// codecs; beyond this bound a picture is taken for a damaged header.
constexpr int64_t kPixelsPerFrameByte = 64;

constexpr uint32_t FourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Nested lists deeper than this are not followed.
constexpr int32_t kMaxListDepth = 8;
constexpr uint32_t kKeyFrameFlag = 0x10;
// Codec data behind a stream format are a few hundred bytes; more is not taken.
constexpr size_t kMaxExtraData = size_t{1} << 20;

bool IsGreyCode(uint32_t c) {
    return c == FourCC("Y800") || c == FourCC("Y8  ") || c == FourCC("GREY");
}
bool IsYuyvCode(uint32_t c) {
    return c == FourCC("YUY2") || c == FourCC("YUYV") || c == FourCC("YUNV");
}
bool IsUyvyCode(uint32_t c) {
    return c == FourCC("UYVY") || c == FourCC("UYNV") || c == FourCC("HDYC");
}
bool IsMjpegCode(uint32_t c) {
    return c == FourCC("MJPG") || c == FourCC("mjpg") || c == FourCC("AVRn") || c == FourCC("dmb1");
}

uint16_t Byte16(int32_t v) {
    return uint16_t(std::clamp(v, 0, 255) << 8);
}

// One pixel from limited-range BT.601 Y'CbCr in 16.16 fixed point.
dRGB16 FromYuv(int32_t y, int32_t u, int32_t v) {
    const int32_t c = (y - 16) * 76309, d = u - 128, e = v - 128;
    return MakeRGB16(Byte16((c + 104597 * e + 32768) >> 16),
                     Byte16((c - 25675 * d - 53279 * e + 32768) >> 16),
                     Byte16((c + 132201 * d + 32768) >> 16));
}

// A Motion-JPEG frame into the image (top row first); false on a libjpeg error.
[[gnu::noinline]] void DecodeJpegRows(jpeg_decompress_struct& cinfo, const PixelGrid& at, int32_t w,
                                      int32_t h, std::vector<JSAMPLE>& line) {
    for (int32_t y = 0; y < h && cinfo.output_scanline < cinfo.output_height; ++y) {
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&cinfo, &row, 1);
        for (int32_t x = 0; x < w; ++x)
            at(x, h - 1 - y) = MakeRGB16(uint16_t(line[3 * x] << 8), uint16_t(line[3 * x + 1] << 8),
                                         uint16_t(line[3 * x + 2] << 8));
    }
}

} // namespace

bool DecodeMjpegFrame(const uint8_t* data, size_t size, const PixelGrid& at, int32_t w, int32_t h) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JpegErrorManager error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegErrorExit;
    error.pub.output_message = [](j_common_ptr) {};
    std::vector<JSAMPLE> line;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // A damaged frame header must not make libjpeg allocate what the frame cannot hold.
    if (!JpegSizeFits(cinfo.image_width, cinfo.image_height, int64_t(size))) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // A frame of another size than the stream's is refused.
    if (int32_t(cinfo.output_width) != w || int32_t(cinfo.output_height) < h ||
        cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    line.resize(size_t(w) * 3);
    DecodeJpegRows(cinfo, at, w, h, line);
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void DecodeYuv422Rows(const uint8_t* data, int64_t stride, bool yuyv, const PixelGrid& at,
                      int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = data + stride * y;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* q = p + (x / 2) * 4;
            const int32_t Y = yuyv ? q[(x & 1) * 2] : q[1 + (x & 1) * 2];
            const int32_t U = yuyv ? q[1] : q[0];
            const int32_t V = yuyv ? q[3] : q[2];
            at(x, h - 1 - y) = FromYuv(Y, U, V);
        }
    }
}

AviReader::AviReader() = default;
AviReader::~AviReader() {
    Close();
}

bool AviReader::PictureFitsFrames(bool oneFrame) const {
    int64_t bytes = 0;
    for (const Chunk& c : frames) {
        bytes = oneFrame ? std::max<int64_t>(bytes, c.size) : bytes + c.size;
        if (bytes >= fileSize) break;
    }
    return int64_t{width} * height <=
           std::min(bytes, fileSize) * (oneFrame ? kPixelsPerFrameByte : kPixelsPerByte);
}

bool AviReader::OwnDecoderServes() const {
    return compression == 0 || IsGreyCode(compression) || IsYuyvCode(compression) ||
           IsUyvyCode(compression) || IsMjpegCode(compression);
}

void AviReader::Close() {
    if (file >= 0) ::close(file);
    codec.reset();
    codecTried = false;
    codecNext = codecHave = -1;
    extraData.clear();
    file = -1;
    frames.clear();
    keyFrames.clear();
    index.clear();
    indexKey.clear();
    palette.clear();
    movi = -1;
    stream = -1;
    streamsSeen = 0;
}

bool AviReader::ReadAt(int64_t offset, void* buffer, size_t size) const {
    if (offset < 0 || offset + int64_t(size) > fileSize) return false;
    return ::pread(file, buffer, size, offset) == ssize_t(size);
}

bool AviReader::ParseList(int64_t start, int64_t end, int32_t depth) {
    if (depth > kMaxListDepth) return false;
    int64_t at = start;
    bool inStreamList = false;
    int32_t thisStream = -1;
    uint32_t streamType = 0;
    while (at + 8 <= end) {
        uint8_t head[12];
        if (!ReadAt(at, head, 8)) return false;
        const uint32_t id = Le32(head);
        const uint32_t size = Le32(head + 4);
        const int64_t data = at + 8;
        const int64_t next = data + int64_t(size) + (size & 1);
        // A chunk that runs beyond its list ends the list (a cut file keeps what
        // came before).
        if (data + int64_t(size) > end) break;
        if (id == FourCC("LIST") && size >= 4) {
            if (!ReadAt(data, head + 8, 4)) return false;
            const uint32_t type = Le32(head + 8);
            if (type == FourCC("movi")) {
                if (movi < 0) movi = data;
                // Without an index the frames are found in the list itself.
                if (index.empty()) {
                    const std::string own = {char('0' + (stream / 10) % 10),
                                             char('0' + stream % 10)};
                    int64_t c = data + 4;
                    const int64_t listEnd = data + int64_t(size);
                    int32_t guard = 0;
                    while (c + 8 <= listEnd && stream >= 0 && ++guard < (1 << 24)) {
                        uint8_t h[12];
                        if (!ReadAt(c, h, 8)) break;
                        const uint32_t cid = Le32(h), csize = Le32(h + 4);
                        if (c + 8 + int64_t(csize) > listEnd) break;
                        if (cid == FourCC("LIST")) { // "rec " groups: step inside
                            c += 12;
                            continue;
                        }
                        if (std::memcmp(h, own.data(), 2) == 0 && (h[2] == 'd' || h[2] == 'D'))
                            frames.push_back({c + 8, csize});
                        c += 8 + int64_t(csize) + (csize & 1);
                    }
                }
            } else if (type == FourCC("strl")) {
                thisStream = streamsSeen++;
                if (!ParseList(data + 4, data + int64_t(size), depth + 1)) return false;
            } else if (type == FourCC("hdrl")) {
                if (!ParseList(data + 4, data + int64_t(size), depth + 1)) return false;
            }
        } else if (id == FourCC("strh") && size >= 8) {
            if (!ReadAt(data, head, 4)) return false;
            streamType = Le32(head);
            inStreamList = true;
        } else if (id == FourCC("strf") && inStreamList && streamType == FourCC("vids") &&
                   stream < 0 && size >= 40) {
            uint8_t bih[40];
            if (!ReadAt(data, bih, 40)) return false;
            stream = streamsSeen - 1;
            width = int32_t(Le32(bih + 4));
            // The sign tells the row order; the size is taken in 64 bits, so the
            // most negative height is no overflow but a size the check refuses.
            const int64_t h = int32_t(Le32(bih + 8));
            topDown = h < 0;
            height = int32_t(std::min<int64_t>(h < 0 ? -h : h, INT32_MAX));
            bitCount = Le16(bih + 14);
            compression = Le32(bih + 16);
            const uint32_t headerSize = std::min<uint32_t>(Le32(bih), size);
            if (bitCount <= 8 && size > headerSize) {
                palette.resize(std::min<size_t>(size - headerSize, 1024));
                if (!ReadAt(data + headerSize, palette.data(), palette.size())) palette.clear();
            }
            // What follows the fixed 40 bytes is the codec's own data (HuffYUV's
            // tables, FFV1's configuration), which writers count in the header's
            // size; the chunk lies within the file already.
            if (compression != 0 && size > 40) {
                extraData.resize(std::min<size_t>(size - 40, kMaxExtraData));
                if (!ReadAt(data + 40, extraData.data(), extraData.size())) extraData.clear();
            }
        } else if (id == FourCC("idx1") && movi >= 0 && stream >= 0) {
            const uint32_t count = size / 16;
            std::vector<uint8_t> entries;
            entries.resize(size_t(count) * 16);
            if (!ReadAt(data, entries.data(), entries.size())) return false;
            const char own[2] = {char('0' + (stream / 10) % 10), char('0' + stream % 10)};
            std::vector<Chunk> indexed;
            std::vector<int32_t> keys;
            // Offsets count from the movie list's type field, or from the file's
            // start in some writers: the first entry tells which.
            int64_t base = movi;
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* e = &entries[size_t(i) * 16];
                if (std::memcmp(e, own, 2) != 0 || (e[2] != 'd' && e[2] != 'D')) continue;
                const int64_t offset = Le32(e + 8);
                if (indexed.empty()) {
                    uint8_t probe[4];
                    if (ReadAt(offset, probe, 4) && std::memcmp(probe, e, 4) == 0) base = 0;
                }
                if (Le32(e + 4) & kKeyFrameFlag) keys.push_back(int32_t(indexed.size()));
                indexed.push_back({base + offset + 8, Le32(e + 12)});
            }
            if (!indexed.empty()) {
                frames.swap(indexed);
                keyFrames.swap(keys);
            }
        }
        (void)thisStream;
        at = next;
    }
    return true;
}

bool AviReader::Open(std::string_view path, ImageFileIter& r, AviOpening use) {
    Close();
    r.SetError(nullptr);
    file = win::OpenFile(path, O_RDONLY);
    if (file < 0) {
        r.SetError(kAviNoStreamError);
        return false;
    }
    fileSize = win::StatFile(path).size;
    uint8_t head[12];
    bool ok = ReadAt(0, head, 12) && std::memcmp(head, "RIFF", 4) == 0 &&
              std::memcmp(head + 8, "AVI ", 4) == 0;
    try {
        if (ok) ok = ParseList(12, std::min<int64_t>(fileSize, 8 + int64_t(Le32(head + 4))), 0);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok || stream < 0 || !ImageSizeAllowed(width, height, 1, 1, 0, 1)) {
        Close();
        r.SetError(kAviNoStreamError);
        return false;
    }
    // Every frame is a key frame when the stream names none.
    if (keyFrames.empty())
        for (int32_t i = 0; i < FrameCount(); ++i)
            keyFrames.push_back(i);
    r.width = width;
    r.height = height;
    r.bitsPerSample = 8;
    r.channels = (bitCount > 8 && !IsGreyCode(compression)) ? 3 : 1;
    if (!frames.empty() && !PictureFitsFrames()) {
        Close();
        r.SetError(kAviFrameError);
        return false;
    }
    // A stream without frames has nothing to decode: no decoder is opened.
    if (!OwnDecoderServes() && !frames.empty() && use != AviOpening::kFrames &&
        !OpenCodec(r, use == AviOpening::kPictures)) {
        Close();
        return false;
    }
    r.format = (r.format & ~kImageFormatCodeMask) | kImageAvi;
    if (frames.empty()) r.SetError(kAviNoFramesError);
    return true;
}

bool AviReader::ReadFrame(int32_t n, ImageFileIter& r) {
    if (n < 0 || n >= FrameCount()) {
        r.SetError(kAviFrameError);
        return false;
    }
    if (!OwnDecoderServes()) {
        // Opened for the frame count alone: the decoder comes with the first picture.
        if (!codec && !codecTried && !OpenCodec(r, true)) return false;
        if (!codec) {
            r.SetError(kAviDecodeError);
            return false;
        }
        if (!ReadCodecFrame(n, r)) return false;
        r.format = (r.format & ~kImageFormatCodeMask) | kImageAvi;
        return true;
    }
    // A frame of no bytes repeats the one before it.
    int32_t k = n;
    while (k > 0 && frames[size_t(k)].size == 0)
        --k;
    const Chunk c = frames[size_t(k)];
    const int32_t w = width, h = height;
    // The index's size and offset must lie within the file before the frame's
    // buffer is sized from them.
    if (c.offset < 0 || c.offset + int64_t(c.size) > fileSize) {
        r.SetError(kAviFrameError);
        return false;
    }
    std::vector<uint8_t> data;
    try {
        data.resize(c.size);
    } catch (const std::bad_alloc&) {
        r.SetOutOfMemory();
        return false;
    }
    if (!ReadAt(c.offset, data.data(), data.size())) {
        r.SetError(kAviFrameError);
        return false;
    }
    const int64_t pixels = int64_t{w} * h;
    // An uncompressed frame holds the picture's bytes exactly: one of another
    // size is a picture of another size, never cut or padded to the header's.
    auto need = [&](int64_t bytes) { return int64_t(data.size()) == bytes; };
    if (IsGreyCode(compression) || (compression == 0 && bitCount == 8 && palette.empty())) {
        if (!need(pixels)) {
            r.SetError(kAviFrameError);
            return false;
        }
        SampleBuffer frame(static_cast<size_t>(pixels));
        for (int64_t i = 0; i < pixels; ++i)
            frame[size_t(i)] = uint16_t(data[size_t(i)] << 8);
        // Grey streams are stored top row first unless they are bitmaps.
        const bool topFirst = IsGreyCode(compression) || topDown;
        if (!RawFrameToImage(r, frame, w, h, topFirst, -1)) return false;
    } else {
        const bool raw = compression == 0 &&
                         (bitCount == 24 || bitCount == 32 || bitCount == 16 || bitCount == 8);
        const bool yuv = IsYuyvCode(compression) || IsUyvyCode(compression);
        const int64_t rawStride = ((int64_t{w} * bitCount + 31) / 32) * 4;
        const int64_t yuvStride = int64_t{(w + 1) / 2} * 4;
        if ((raw && !need(rawStride * h)) || (yuv && !need(yuvStride * h)) ||
            (IsMjpegCode(compression) && pixels > int64_t(data.size()) * kPixelsPerByte)) {
            r.SetError(kAviFrameError);
            return false;
        }
        std::unique_ptr<Arry> image = r.NewImageArray(w, h);
        if (!image) return false;
        const PixelGrid at(*image);
        bool ok = true;
        if (IsMjpegCode(compression)) {
            ok = DecodeMjpegFrame(data.data(), data.size(), at, w, h);
        } else if (yuv) {
            DecodeYuv422Rows(data.data(), yuvStride, IsYuyvCode(compression), at, w, h);
        } else if (raw) {
            const int32_t bytes = bitCount / 8;
            const int64_t stride = rawStride;
            for (int32_t y = 0; y < h; ++y) {
                // Bitmap rows run bottom-up like the pixel array's, unless marked.
                const uint8_t* p = data.data() + stride * (topDown ? h - 1 - y : y);
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t* q = p + int64_t{x} * bytes;
                    if (bytes >= 3) {
                        at(x, y) = MakeRGB16(uint16_t(q[2] << 8), uint16_t(q[1] << 8),
                                             uint16_t(q[0] << 8));
                    } else if (bytes == 2) {
                        const uint16_t v = Le16(q);
                        at(x, y) =
                            MakeRGB16(uint16_t(((v >> 10) & 31) << 11),
                                      uint16_t(((v >> 5) & 31) << 11), uint16_t((v & 31) << 11));
                    } else {
                        const size_t e = size_t(q[0]) * 4;
                        const uint8_t* c4 = e + 3 < palette.size() ? &palette[e] : nullptr;
                        at(x, y) = c4 ? MakeRGB16(uint16_t(c4[2] << 8), uint16_t(c4[1] << 8),
                                                  uint16_t(c4[0] << 8))
                                      : MakeRGB16(0, 0, 0);
                    }
                }
            }
        } else {
            r.SetError(kAviDecodeError);
            return false;
        }
        if (!ok) {
            r.SetError(kAviFrameError);
            return false;
        }
        r.HoldArray(std::move(image));
        r.channels = 3;
    }
    r.width = w;
    r.height = h;
    r.bitsPerSample = 8;
    r.format = (r.format & ~kImageFormatCodeMask) | kImageAvi;
    return true;
}

int32_t CountAviFrames(std::string_view path, std::vector<int32_t>* keyFrames) {
    AviReader reader;
    ImageFileIter r(nullptr, nullptr);
    if (!reader.Open(path, r, AviOpening::kFrames)) return 0;
    if (keyFrames) *keyFrames = reader.KeyFrames();
    return reader.FrameCount();
}
