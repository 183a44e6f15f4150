// Reading Windows bitmap files: the file header, one of the two header forms,
// the colour table and the rows, made into the program's packed bitmap.
#include "image/io/bmp_file.h"

#include "image/calib/pixels/dib.h"
#include "image/io/image_file_iter.h"
#include "image/io/raw_frame.h"
#include "platform/files/native_path.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The open bitmap file, opened through the path boundary so that names with
// characters beyond ASCII open too.
class BmpIn {
public:
    explicit BmpIn(const char* path) {
        const int fd = win::OpenFile(path, O_RDONLY);
        if (fd >= 0 && !(file_ = ::fdopen(fd, "rb"))) ::close(fd);
    }
    ~BmpIn() {
        if (file_) std::fclose(file_);
    }
    BmpIn(const BmpIn&) = delete;
    BmpIn& operator=(const BmpIn&) = delete;
    explicit operator bool() const { return file_ != nullptr; }
    bool read(char* to, int64_t count) {
        return count >= 0 && std::fread(to, 1, size_t(count), file_) == size_t(count);
    }
    bool seekg(int64_t offset) { return ::fseeko(file_, off_t(offset), SEEK_SET) == 0; }

private:
    std::FILE* file_ = nullptr;
};

const char* const kBmpOpenPreset = "Die Bild-Datei konnte nicht geöffnet werden!";
const char* const kDibError = "Die Bilddatei konnte nicht geöffnet werden!";

uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// What the headers say, checked before anything is allocated.
struct BmpLayout {
    int32_t width = 0;
    int32_t height = 0; // rows, always positive
    bool topDown = false;
    int32_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t headerSize = 0;
    uint32_t bitsOffset = 0;
    int64_t paletteEntries = 0;
    int32_t paletteEntrySize = 4;
};

// Reads the file header and the bitmap header; false for anything that is not a
// bitmap of a known header form.
bool ReadLayout(BmpIn& in, BmpLayout& l) {
    uint8_t head[14 + 40] = {};
    if (!in.read(reinterpret_cast<char*>(head), 18)) return false;
    if (Get16(head) != 0x4D42) return false;
    l.bitsOffset = Get32(head + 10);
    l.headerSize = Get32(head + 14);
    if (l.headerSize == 12) {
        if (!in.read(reinterpret_cast<char*>(head + 18), 8)) return false;
        l.width = Get16(head + 18);
        l.height = Get16(head + 20);
        l.bitCount = Get16(head + 24);
        l.paletteEntrySize = 3;
    } else if (l.headerSize == 40) {
        if (!in.read(reinterpret_cast<char*>(head + 18), 36)) return false;
        l.width = int32_t(Get32(head + 18));
        const int32_t h = int32_t(Get32(head + 22));
        l.topDown = h < 0;
        l.height = h == INT32_MIN ? 0 : (h < 0 ? -h : h);
        l.bitCount = Get16(head + 28);
        l.compression = Get32(head + 30);
        l.paletteEntries = Get32(head + 46);
    } else {
        return false;
    }
    if (l.bitCount <= 8) {
        const int64_t full = int64_t{1} << (l.bitCount > 0 ? l.bitCount : 1);
        if (l.paletteEntries == 0 || l.paletteEntries > full) l.paletteEntries = full;
    } else {
        l.paletteEntries = 0;
    }
    return true;
}

// Whether the size, depth and layout can be read: positive sizes the image code
// accepts, a depth the bitmap knows, no compression, and rows that lie inside
// the file.
bool LayoutReadable(const BmpLayout& l, int64_t fileSize) {
    switch (l.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    if (l.compression != kBitmapUncompressed) return false;
    if (l.width <= 0 || l.height <= 0 || int64_t{l.width} * l.height > kMaxDibPixels) return false;
    if (!ImageSizeAllowed(l.width, l.height, 1, 1, 0, 1)) return false;
    const int64_t rows = Dib::StrideOf(l.width, l.bitCount) * l.height;
    const int64_t tableEnd = 14 + int64_t{l.headerSize} + l.paletteEntries * l.paletteEntrySize;
    if (int64_t{l.bitsOffset} < 14 + int64_t{l.headerSize}) return false;
    return tableEnd <= fileSize && int64_t{l.bitsOffset} + rows <= fileSize;
}

// The bitmap's palette is the grey ramp: entry i is (i, i, i).
bool IsGreyRamp(const Dib& dib) {
    const RgbQuad* p = dib.Palette();
    for (int32_t i = 0; i < dib.PaletteSize(); ++i)
        if (p[i].red != i || p[i].green != i || p[i].blue != i) return false;
    return true;
}

// Builds the packed bitmap: rows bottom first, the palette in four-byte entries.
std::unique_ptr<Dib> ReadDib(BmpIn& in, const BmpLayout& l) {
    std::unique_ptr<Dib> dib = Dib::Create(l.width, l.height, l.bitCount);
    if (!dib) return nullptr;
    if (l.paletteEntries > 0) {
        std::vector<uint8_t> table(size_t(l.paletteEntries * l.paletteEntrySize));
        if (!in.seekg(14 + int64_t{l.headerSize}) ||
            !in.read(reinterpret_cast<char*>(table.data()), int64_t(table.size())))
            return nullptr;
        RgbQuad* palette = dib->Palette();
        for (int64_t i = 0; i < l.paletteEntries && i < dib->PaletteSize(); ++i) {
            const uint8_t* e = table.data() + i * l.paletteEntrySize;
            palette[i] = RgbQuad{e[0], e[1], e[2], 0};
        }
    }
    if (!in.seekg(int64_t{l.bitsOffset})) return nullptr;
    const int64_t stride = dib->Stride();
    for (int32_t y = 0; y < l.height; ++y) {
        char* row = dib->Row(l.topDown ? l.height - 1 - y : y);
        if (!in.read(row, stride)) return nullptr;
    }
    return dib;
}

} // namespace

bool ReadBmpFile(const char* path, ImageFileIter& r, bool headerOnly) {
    BmpIn in(path);
    if (!in) return false; // the preset error stays
    const int64_t fileSize = win::StatFile(path).size;
    BmpLayout l;
    if (!ReadLayout(in, l)) return false;
    r.format = (r.format & ~kImageFormatCodeMask) | kImageBmp;
    r.width = l.width;
    r.height = l.height;
    switch (l.bitCount) {
    case 1:
        r.channels = 1;
        r.bitsPerSample = 1;
        break;
    case 4:
    case 8:
        r.channels = 3;
        r.bitsPerSample = headerOnly ? -l.bitCount : l.bitCount;
        break;
    case 16:
        r.channels = 3;
        r.bitsPerSample = 5;
        break;
    default:
        r.channels = 3;
        r.bitsPerSample = 8;
        break;
    }
    if (!LayoutReadable(l, fileSize)) {
        r.SetError(kBmpOpenPreset);
        return false;
    }
    r.SetError(nullptr);
    if (headerOnly) return true;
    std::unique_ptr<Dib> dib = ReadDib(in, l);
    if (!dib) {
        r.SetError(kDibError);
        return false;
    }
    if (l.bitCount == 8 && IsGreyRamp(*dib)) {
        // One sample per pixel, the byte in the high half, in the bitmap's row
        // order (bottom row first).
        r.channels = 1;
        SampleBuffer samples(size_t(int64_t{l.width} * l.height));
        for (int32_t y = 0; y < l.height; ++y) {
            const auto* row = reinterpret_cast<const uint8_t*>(dib->Row(y));
            uint16_t* out = samples.data() + int64_t{y} * l.width;
            for (int32_t x = 0; x < l.width; ++x)
                out[x] = uint16_t(row[x] << 8);
        }
        return RawFrameToImage(r, samples, l.width, l.height, false, -1);
    }
    r.HoldDib(std::move(dib));
    return true;
}
