// The MLV reader: block scan with resynchronisation, frame index and frame
// decoding.
#include "image/io/mlv_file.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/image_file_iter.h"
#include "image/io/image_formats.h"
#include "image/io/lj92_decoder.h"
#include "image/io/raw_frame.h"
#include "platform/files/native_path.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

// Finds the blocks of a raw video file and turns one chosen frame into an image. Open runs Scan,
// which steps from block to block, keeps the first good header of each kind and notes exposures
// and frame positions without reading pixels; for an extension file ScanHeadersOf first gathers
// the main file's headers into the same members. ReadFrame then fetches a single block, unpacks or
// decompresses its samples and finishes through DescribeFrame, so both need an Open that
// succeeded. CountMlvFrames does the same walk with a reader of its own.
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

// Samples are cut from the high end of little-endian 16-bit words. With 14 bits the first word
// gives one sample and leaves 2 bits; the next makes 18, of which the second sample takes 14 and
// leaves 4. At most 15 + 16 bits are held, so the 32-bit accumulator never loses a needed one.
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
    // bitsPerPixel comes unchecked from the file and may even be negative, so it is clamped for
    // this estimate; ReadFrame refuses unsupported depths later.
    const int64_t bits = compressed ? 1 : std::clamp(bitsPerPixel, 1, 16);
    // 1920 x 1080 pixels of 14 bits need 3628800 bytes, so their block must have at least 3628832.
    return (pixels * bits + 7) / 8 <= int64_t{blockSize} - 32;
}

void MlvReader::Close() {
    if (file >= 0) ::close(file);
    file = -1;
    frames.clear();
    width = height = bitsPerPixel = blackLevel = whiteLevel = pattern = 0;
    compressed = false;
    largestFrame = 0;
    fpsNumerator = fpsDenominator = 0;
    camera.clear();
    lens.clear();
    focalLength = 0;
    binning[0] = binning[1] = skipping[0] = skipping[1] = 0;
    haveClock = false;
    std::fill(std::begin(clock), std::end(clock), 0);
    exposures.clear();
    // Without this the next file's headers would count as already read and Scan would pass them
    // over.
    seen = 0;
}

// All or nothing: a range beyond the file or a short read gives false. pread leaves the
// descriptor's position alone, so calls do not depend on one another.
bool MlvReader::ReadAt(int64_t offset, void* buffer, size_t size) const {
    if (offset < 0 || offset + int64_t(size) > fileSize) return false;
    return ::pread(file, buffer, size, offset) == ssize_t(size);
}

// Gives the offset of the next marker at or after `from`, or -1. Only four of the types Scan knows
// are landing points, so other blocks on the way are passed over.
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

// Every turn moves on, by a block size of at least 16 or by Resync from the next byte, so damaged
// data cannot hold the loop. With `indexFrames` false, frames are passed over and the scan may
// stop early.
void MlvReader::Scan(bool indexFrames) {
    int64_t offset = 0;
    ScanWindow window;
    // The header blocks the header-only scan waits for before it stops.
    constexpr uint32_t kAllHeaders = kSeenRawi | kSeenRawc | kSeenMlvi | kSeenClock | kSeenIdnt;
    while (offset + 16 <= fileSize && FrameCount() < kMaxFrames) {
        uint8_t head[16];
        if (!ReadAt(offset, head, 16)) break;
        const uint32_t size = Le32(head + 4);
        const uint64_t stamp = Le64(head + 8);
        // A type missing from this list counts as damage: its size is not used, and Resync decides
        // where the scan goes on.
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
        uint8_t b[100];
        // Takes each header kind once, across the main file and its extension, since `seen`
        // outlives a scan. The bit is set only after a full read, so a block that is too short
        // leaves the place to a later one. `b` must hold the largest request, 100 bytes.
        const auto first = [&](uint32_t bit, uint32_t bytes) {
            if ((seen & bit) || size < bytes || !ReadAt(offset, b, bytes)) return false;
            seen |= bit;
            return true;
        };
        if (Is(head, "VIDF")) {
            if (!indexFrames) {
                // The lens block is not waited for; a file that lacks any of the awaited blocks is
                // walked to its end.
                if (!exposures.empty() && (seen & kAllHeaders) == kAllHeaders) break;
            } else {
                // Only time, size and place are kept; the stamp is divided down to milliseconds,
                // so 1500000 becomes 1500.
                frames.push_back({int64_t(stamp / 1000), size, offset});
                largestFrame = std::max(largestFrame, size);
            }
        } else if (Is(head, "RAWI") && first(kSeenRawi, 100)) {
            width = Le16(b + 16);
            height = Le16(b + 18);
            bitsPerPixel = int32_t(Le32(b + 44));
            blackLevel = int32_t(Le32(b + 48));
            whiteLevel = int32_t(Le32(b + 52));
            pattern = int32_t(Le32(b + 96)) & 3;
        } else if (Is(head, "MLVI") && first(kSeenMlvi, 52)) {
            compressed = (Le16(b + 32) & 0x20) != 0;
            fpsNumerator = Le32(b + 44);
            fpsDenominator = Le32(b + 48);
        } else if (Is(head, "IDNT") && first(kSeenIdnt, 48)) {
            // The field is 32 bytes and may lack a closing zero; the string adds its own, and
            // strlen then cuts at the first one.
            camera.assign(reinterpret_cast<const char*>(b + 16), 32);
            camera.resize(std::strlen(camera.c_str()));
        } else if (Is(head, "RAWC") && first(kSeenRawc, 28)) {
            binning[0] = b[24];
            skipping[0] = b[25];
            binning[1] = b[26];
            skipping[1] = b[27];
        } else if (Is(head, "LENS") && first(kSeenLens, 64)) {
            focalLength = Le16(b + 16);
            lens.assign(reinterpret_cast<const char*>(b + 32), 32);
            lens.resize(std::strlen(lens.c_str()));
        } else if (Is(head, "RTCI") && first(kSeenClock, 28)) {
            haveClock = true;
            for (int i = 0; i < 6; ++i)
                clock[i] = Le16(b + 16 + 2 * i);
        } else if (Is(head, "EXPO") && size >= 40 && ReadAt(offset, b, 40)) {
            // Unlike the headers, every exposure block that can be read is kept, because
            // ExposureOfFrame picks the one in force by time.
            exposures.push_back({int64_t(stamp / 1000), int32_t(Le32(b + 20)), Le32(b + 32)});
        }
        offset += size;
    }
    // Frames recorded out of order are taken by their time.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame& a, const Frame& b) { return a.timeMs < b.timeMs; });
    // The binary search in ExposureOfFrame needs this order; being stable, the sort keeps file
    // order among equal times, so the last of them counts.
    std::stable_sort(exposures.begin(), exposures.end(),
                     [](const Exposure& a, const Exposure& b) { return a.timeMs < b.timeMs; });
}

bool MlvReader::ScanHeadersOf(std::string_view path) {
    const int other = win::OpenFile(path, O_RDONLY);
    if (other < 0) return false;
    const int kept = file;
    const int64_t keptSize = fileSize;
    // ReadAt works on these members, so they are lent to the other file for the scan. If memory
    // runs out in Scan, `file` still names it and Open's handler closes it through Close.
    file = other;
    fileSize = win::StatFile(path).size;
    Scan(false);
    ::close(other);
    file = kept;
    fileSize = keptSize;
    return true;
}

const char* MlvReader::Open(std::string_view path, int32_t n, const std::vector<Frame>* known) {
    Close();
    try {
        // An extension chunk has its header blocks in the base file.
        const std::string name(path);
        const size_t slash = name.find_last_of('/');
        const size_t dot = name.find_last_of('.');
        // A dot before the last slash belongs to a directory: /a.b/clip has no extension.
        const bool hasExtension =
            dot != std::string::npos && (slash == std::string::npos || dot > slash);
        std::string extension = hasExtension ? name.substr(dot + 1) : std::string();
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        bool baseScanned = false;
        // A chunk's headers begin with those of the recording's main file.
        const std::string mainExtension = ImageFormatOf(ImageFormatId::kMlv).extensions[0];
        if (extension != mainExtension)
            baseScanned =
                ScanHeadersOf((hasExtension ? name.substr(0, dot) : name) + "." + mainExtension);
        file = win::OpenFile(path, O_RDONLY);
        if (file < 0) {
            Close();
            return kMlvOpenError;
        }
        fileSize = win::StatFile(path).size;
        // A given index saves the walk over all frames; a wanted frame outside it leads to a full
        // scan instead.
        if (known && !known->empty() && n >= 0 && n < int32_t(known->size())) {
            if (!baseScanned) Scan(false);
            frames = *known;
        } else {
            Scan(true);
        }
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

MlvReader::Exposure MlvReader::ExposureOfFrame(int32_t n) const {
    if (exposures.empty() || n < 0 || n >= FrameCount()) return {0, 0, 0};
    const int64_t t = frames[size_t(n)].timeMs;
    // Finds the first exposure later than the frame; the one before it was in force. With
    // exposures at 100 and 5000 ms, a frame at 4999 takes the first and one at 5000 the second; a
    // frame at 50, before both, takes the first.
    const auto after = std::upper_bound(exposures.begin(), exposures.end(), t,
                                        [](int64_t v, const Exposure& e) { return v < e.timeMs; });
    return after == exposures.begin() ? exposures.front() : *(after - 1);
}

std::string MlvReader::FrameTime(int32_t n) const {
    if (!haveClock || n < 0 || n >= FrameCount()) return {};
    char text[96];
    // The clock holds seconds first and the year last, with months from 0 and years from 1900. The
    // frame's time is shown beside it, not added: 1500 ms prints as + 1.5.
    std::snprintf(text, sizeof text, "%4d:%02d:%02d %02d:%02d:%02d + %.6g", clock[5] + 1900,
                  clock[4] + 1, clock[3], clock[2], clock[1], clock[0],
                  double(frames[size_t(n)].timeMs) / 1000.0);
    return text;
}

bool MlvReader::DescribeFrame(int32_t n, ImageFileIter& r) const {
    r.SetError(nullptr);
    if (!IsOpen() || n < 0 || n >= FrameCount()) {
        r.SetError(kMlvReadError);
        return false;
    }
    if (!r.infoText) return true;
    NewStr& info = *r.infoText;
    char line[256];
    const auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        info.Append(line);
    };
    static const char* const kPatterns[4] = {"GB/RG", "BG/GR", "RG/GB", "GR/BG"};
    add("Bit depth: %i\r\n", int(bitsPerPixel));
    const bool mono = (r.raw.rawFlags & kRawMonochrome) != 0;
    // An even height swaps the two rows of the pattern, as in ReadFrame: pattern 0 at height 1080
    // becomes 2, shown as RG/GB.
    add("Filter pattern: %s\r\n",
        mono ? "None (mono)" : kPatterns[(height % 2 == 0 ? pattern ^ 2 : pattern) & 3]);
    add("Frame rate: %.1f fps\r\n",
        fpsDenominator ? double(fpsNumerator) / double(fpsDenominator) : 0.0);
    const Exposure e = ExposureOfFrame(n);
    add("ISO speed: %i\r\n", int(e.iso));
    // 8000 microseconds give 0.008 s and print as 1/125. A video without exposure data gives 0 and
    // falls to the last branch, so nothing is divided by zero.
    const double t = double(e.shutterUs) / 1e6;
    if (t >= 1)
        add("Shutter speed: %f s\r\n", t);
    else if (t >= 0.5)
        add("Shutter speed: %.1g s\r\n", t);
    else if (t >= 0.1)
        add("Shutter speed: %.2g s\r\n", t);
    else if (t >= 0.01)
        add("Shutter speed: 1/%.2g s\r\n", 1 / t);
    else if (t > 0)
        add("Shutter speed: 1/%.0f s\r\n", 1 / t);
    else
        info.Append("Shutter speed: 0 s\r\n");
    add("Binning: [%dx%d]\r\n", int(binning[0]), int(binning[1]));
    add("Skipping: [%d, %d]\r\n", int(skipping[0]), int(skipping[1]));
    add("Date Time: %s\r\n", FrameTime(n).c_str());
    add("Camera: %s\r\n", camera.c_str());
    const std::string lensText = lens.empty() ? "No electronic lens" : lens;
    add("Lens: %s\r\n", lensText.c_str());
    if (lensText.rfind("No ", 0) != 0) add("Focal length: %i mm\r\n", int(focalLength));
    info.Append("\r\n");
    AppendRawLevelsInfo(r, blackLevel, whiteLevel);
    info.Append("\r\n");
    const int32_t offset = int32_t(std::clamp(std::trunc(r.raw.offset), -65535.0, 65535.0));
    if (offset != 0) add("Raw Offset: %d", int(offset));
    if (r.raw.gain != 1.0) add("%sRaw Gain: %.3g", offset != 0 ? ", " : "", r.raw.gain);
    if (mono) info.Append("\r\nMonochromatic Decoding");
    const Arry* bad = r.badPixelData;
    // The first value of the list is printed as its count, capped before the cast because a larger
    // double does not fit an int.
    if (bad && bad->NumDims() == 1 && bad->Count() >= 1 && bad->Value1D(0) >= 1)
        add("\r\nBad pixels interpolated: %d", int(std::min(bad->Value1D(0), 2147483647.0)));
    info.Append("\r\n");
    return true;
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
    // Tested before the buffers are allocated, so a damaged header cannot ask for memory that its
    // block could never fill.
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
    // Positions kept by an image list may be stale: the block must be a frame.
    if (f.size < 32 || !ReadAt(f.offset, block.data(), block.size()) || !Is(block.data(), "VIDF")) {
        r.SetError(kMlvFrameNotFound);
        return false;
    }
    const uint32_t space = Le32(block.data() + 28);
    // Keeps the unsigned subtraction below from wrapping. For a block of 1000 bytes with a space
    // of 64, the samples start at byte 96 and have 904 bytes.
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
            // Only the product of the sizes must match, so a stream of 960 x 1080 with 2
            // components serves a frame of 1920 x 1080. The match also makes `samples` exactly
            // large enough for Decode.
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
    r.format = kImageMlv | kImageRawConverted | kImageRawPhaseKnown;
    r.bitsPerSample = bitsPerPixel;
    r.blackOffsets[0] = r.blackOffsets[1] = r.blackOffsets[2] = r.blackOffsets[3] =
        float(blackLevel);
    return DescribeFrame(n, r);
}

// The index begins with its own length, followed by time, offset and size of each frame: two
// frames give 7 values, the first being 7.
int32_t CountMlvFrames(std::string_view path, std::vector<int32_t>* index) {
    MlvReader reader;
    if (index) index->clear();
    if (reader.Open(path, 0)) return 0;
    const int32_t n = reader.FrameCount();
    if (!index) return n;
    const bool fits =
        std::all_of(reader.Frames().begin(), reader.Frames().end(), [](const auto& f) {
            return f.offset <= INT32_MAX && f.timeMs >= 0 && f.timeMs <= INT32_MAX &&
                   f.size <= INT32_MAX;
        });
    // If a value does not fit 32 bits, such as an offset beyond 2 GB, the index stays empty while
    // the count is still returned.
    if (!fits || int64_t{n} * 3 + 1 > INT32_MAX) return n;
    index->reserve(size_t(n) * 3 + 1);
    index->push_back(3 * n + 1);
    for (const MlvReader::Frame& f : reader.Frames()) {
        index->push_back(int32_t(f.timeMs));
        index->push_back(int32_t(f.offset));
        index->push_back(int32_t(f.size));
    }
    return n;
}
