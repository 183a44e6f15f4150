// The MLV reader: block scan with resynchronisation, frame index and frame
// decoding.
#include "image/io/mlv_file.h"

#include "core/arrays/arry.h"
#include "image/io/image_file_iter.h"
#include "image/io/lj92_decoder.h"
#include "image/io/raw_frame.h"
#include "platform/files/native_path.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

const char* const kMlvOpenError = "Die MLV-Datei konnte nicht geöffnet werden!";
const char* const kMlvNoFrameError = "Die MLV-Datei enthält das gesuchte Bild nicht!";
const char* const kMlvReadError = "Fehler beim Lesen der MLV-Datei";
const char* const kMlvFormatError =
    "Das Format des MLV-Videos konnte nicht bestimmt werden!\n\r(Falls es sich um eine "
    "MLV-Erweiterungsdatei handelt, konnte das Basis-MLV nicht gefunden werden.)";
const char* const kMlvFrameNotFound = "Frame nicht gefunden!";
const char* const kMlvFrameFormatUnknown = "Frame-Format nicht bekannt";

namespace {

constexpr int32_t kMaxFrames = 1000000;

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint64_t Le64(const uint8_t* p) {
    return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32;
}
bool Is(const uint8_t* p, const char* type) {
    return std::memcmp(p, type, 4) == 0;
}

} // namespace

bool UnpackMlvSamples(const uint8_t* data, size_t size, int32_t bits, uint16_t* out,
                      int64_t count) {
    if (bits < 1 || bits > 16) return false;
    // Whole 16-bit words are needed for the bits of `count` samples.
    const int64_t words = (count * bits + 15) / 16;
    if (int64_t(size) < words * 2) return false;
    uint32_t acc = 0;
    int32_t held = 0;
    size_t at = 0;
    const uint32_t mask = (1u << bits) - 1;
    for (int64_t i = 0; i < count; ++i) {
        if (held < bits) {
            acc = acc << 16 | Le16(data + at);
            at += 2;
            held += 16;
        }
        out[i] = uint16_t((acc >> (held - bits)) & mask);
        held -= bits;
    }
    return true;
}

bool MlvReader::FrameCanHold(uint32_t blockSize, int64_t pixels) const {
    // The block's 32-byte header comes first. Packed samples need their bits;
    // lossless-JPEG data take at least one bit a sample.
    if (blockSize < 32) return false;
    const int64_t bits = compressed ? 1 : std::clamp(bitsPerPixel, 1, 16);
    return (pixels * bits + 7) / 8 <= int64_t{blockSize} - 32;
}

void MlvReader::Close() {
    if (file >= 0) ::close(file);
    file = -1;
    frames.clear();
    width = height = bitsPerPixel = blackLevel = whiteLevel = pattern = 0;
    compressed = false;
    largestFrame = 0;
}

bool MlvReader::ReadAt(int64_t offset, void* buffer, size_t size) const {
    if (offset < 0 || offset + int64_t(size) > fileSize) return false;
    return ::pread(file, buffer, size, offset) == ssize_t(size);
}

int64_t MlvReader::Resync(int64_t from, ScanWindow& window) const {
    // The window is kept between calls: a file of many damaged blocks is read
    // once from front to back, not a window per damaged block.
    constexpr size_t kWindow = 1 << 16;
    for (int64_t at = from; at + 4 <= fileSize;) {
        if (at < window.start || at + 4 > window.start + int64_t(window.bytes.size())) {
            const size_t n = size_t(std::min<int64_t>(int64_t(kWindow), fileSize - at));
            window.bytes.resize(n);
            window.start = at;
            if (!ReadAt(at, window.bytes.data(), n)) {
                window.bytes.clear();
                return -1;
            }
        }
        const size_t end = window.bytes.size();
        for (size_t i = size_t(at - window.start); i + 4 <= end; ++i) {
            const uint8_t* p = &window.bytes[i];
            if (Is(p, "VIDF") || Is(p, "AUDF") || Is(p, "NULL") || Is(p, "RTCI"))
                return window.start + int64_t(i);
        }
        // The last three bytes may start a marker: the next window begins there.
        at = window.start + int64_t(end) - 3;
        if (window.start + int64_t(end) >= fileSize) break;
    }
    return -1;
}

void MlvReader::Scan() {
    bool haveRawi = false, haveMlvi = false;
    int64_t offset = 0;
    ScanWindow window;
    while (offset + 16 <= fileSize && FrameCount() < kMaxFrames) {
        uint8_t head[16];
        if (!ReadAt(offset, head, 16)) break;
        const uint32_t size = Le32(head + 4);
        const uint64_t stamp = Le64(head + 8);
        const bool known =
            Is(head, "VIDF") || Is(head, "MLVI") || Is(head, "RAWI") || Is(head, "RAWC") ||
            Is(head, "IDNT") || Is(head, "LENS") || Is(head, "RTCI") || Is(head, "EXPO") ||
            Is(head, "NULL") || Is(head, "AUDF") || Is(head, "WAVI") || Is(head, "DARK") ||
            Is(head, "MARK") || Is(head, "WBAL") || Is(head, "ELVL") || Is(head, "STYL") ||
            Is(head, "INFO") || Is(head, "DISO") || Is(head, "VERS") || Is(head, "BKUP");
        // A block smaller than its own header, or one beyond the file, is damaged:
        // the scan looks for the next block instead of standing still.
        if (!known || size < 16 || offset + int64_t(size) > fileSize) {
            offset = Resync(offset + 1, window);
            if (offset < 0) break;
            continue;
        }
        if (Is(head, "VIDF")) {
            frames.push_back({int64_t(stamp / 1000), size, offset});
            largestFrame = std::max(largestFrame, size);
        } else if (Is(head, "RAWI") && !haveRawi && size >= 100) {
            uint8_t b[100];
            if (ReadAt(offset, b, sizeof b)) {
                haveRawi = true;
                width = Le16(b + 16);
                height = Le16(b + 18);
                bitsPerPixel = int32_t(Le32(b + 44));
                blackLevel = int32_t(Le32(b + 48));
                whiteLevel = int32_t(Le32(b + 52));
                pattern = int32_t(Le32(b + 96)) & 3;
            }
        } else if (Is(head, "MLVI") && !haveMlvi && size >= 52) {
            uint8_t b[52];
            if (ReadAt(offset, b, sizeof b)) {
                haveMlvi = true;
                compressed = (Le16(b + 32) & 0x20) != 0;
                fpsNumerator = Le32(b + 44);
                fpsDenominator = Le32(b + 48);
            }
        } else if (Is(head, "IDNT") && camera.empty() && size >= 48) {
            char name[33] = {};
            if (ReadAt(offset + 16, name, 32)) camera = name;
        }
        offset += size;
    }
    // Frames recorded out of order are taken by their time.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame& a, const Frame& b) { return a.timeMs < b.timeMs; });
}

const char* MlvReader::Open(std::string_view path, int32_t n) {
    Close();
    camera.clear();
    file = win::OpenFile(path, O_RDONLY);
    if (file < 0) return kMlvOpenError;
    fileSize = win::StatFile(path).size;
    try {
        Scan();
    } catch (const std::bad_alloc&) {
        Close();
        return kMlvOpenError;
    }
    if (n < 0 || n >= FrameCount()) {
        Close();
        return kMlvNoFrameError;
    }
    return nullptr;
}

bool MlvReader::ReadFrame(int32_t n, ImageFileIter& r) {
    if (!IsOpen() || n < 0 || n >= FrameCount()) {
        r.SetError(kMlvReadError);
        return false;
    }
    if (int64_t{width} * height == 0 || !ImageSizeAllowed(width, height, 1, 2, 0, 1)) {
        r.SetError(kMlvFormatError);
        return false;
    }
    const Frame& f = frames[size_t(n)];
    if (!FrameCanHold(f.size, int64_t{width} * height)) {
        r.SetError(kMlvFrameNotFound);
        return false;
    }
    std::vector<uint8_t> block;
    SampleBuffer samples;
    try {
        block.resize(f.size);
        samples.assign(size_t(int64_t{width} * height), 0);
    } catch (const std::bad_alloc&) {
        r.SetOutOfMemory();
        return false;
    }
    if (f.size < 32 || !ReadAt(f.offset, block.data(), block.size())) {
        r.SetError(kMlvFrameNotFound);
        return false;
    }
    const uint32_t space = Le32(block.data() + 28);
    if (space > f.size - 32) {
        r.SetError(kMlvFrameNotFound);
        return false;
    }
    const uint8_t* pixels = block.data() + 32 + space;
    const size_t bytes = f.size - 32 - space;
    if (compressed) {
        const uint8_t* start = pixels;
        const uint8_t* end = pixels + bytes;
        while (start < end && *start != 0xFF)
            ++start;
        bool ok = start + 1 < end && start[1] == 0xD8;
        if (ok) {
            Lj92Decoder decoder(start, size_t(end - start));
            ok = decoder.ParseHeaders() == 0 &&
                 int64_t{decoder.width} * decoder.components * decoder.height ==
                     int64_t{width} * height &&
                 decoder.Decode(samples.data(), samples.size()) == 0;
        }
        // A frame that does not decode is reported, not shown half decoded.
        if (!ok) {
            r.SetError(kMlvReadError);
            return false;
        }
    } else if (bitsPerPixel == 10 || bitsPerPixel == 12 || bitsPerPixel == 14 ||
               bitsPerPixel == 16) {
        if (!UnpackMlvSamples(pixels, bytes, bitsPerPixel, samples.data(),
                              int64_t{width} * height)) {
            r.SetError(kMlvFrameNotFound);
            return false;
        }
    } else {
        r.SetError(kMlvFrameFormatUnknown);
        return false;
    }
    const int32_t code = height % 2 == 0 ? pattern ^ 2 : pattern;
    r.SetError(nullptr);
    if (!RawFrameToImage(r, samples, width, height, true, code)) return false;
    r.format = 0x315;
    r.bitsPerSample = bitsPerPixel;
    r.blackOffsets[0] = r.blackOffsets[1] = r.blackOffsets[2] = r.blackOffsets[3] =
        float(blackLevel);
    return true;
}

int32_t CountMlvFrames(std::string_view path) {
    MlvReader reader;
    return reader.Open(path, 0) ? 0 : reader.FrameCount();
}
