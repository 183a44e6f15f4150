#include "image/stack/frames/fits_band_reader.h"

#include "image/io/fits_open.h"
#include "platform/files/native_path.h"

#include <fitsio.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Samples read from the file and turned into samples at a time: few enough to
// stay in the cache between the two.
constexpr size_t kChunk = size_t{1} << 15;

// Scaled values that still become samples, rounded towards zero: cfitsio's
// limits, a little beyond 0 … 65535; values beyond them are clipped.
constexpr double kLowestSample = -0.49;
constexpr double kHighestSample = 65535.49;

uint16_t ScaledSample(double v) {
    if (v < kLowestSample) return 0;
    if (v > kHighestSample) return 65535;
    return uint16_t(v);
}

// n big-endian 16-bit integers, as they lie in the file, turned in place into
// samples by the file's scaling, exactly as cfitsio turns them.
void WordsToSamples(uint16_t* words, size_t n, double zero, double scale) {
    if (scale == 1.0 && zero == 32768.0) {
        for (size_t i = 0; i < n; ++i)
            words[i] = uint16_t(__builtin_bswap16(words[i]) ^ 0x8000u);
    } else if (scale == 1.0 && zero == 0.0) {
        for (size_t i = 0; i < n; ++i) {
            const int16_t v = int16_t(__builtin_bswap16(words[i]));
            words[i] = uint16_t(v < 0 ? 0 : v);
        }
    } else {
        for (size_t i = 0; i < n; ++i)
            words[i] = ScaledSample(double(int16_t(__builtin_bswap16(words[i]))) * scale + zero);
    }
}

// n unsigned bytes turned into samples by the file's scaling.
void BytesToSamples(const unsigned char* bytes, size_t n, double zero, double scale,
                    uint16_t* out) {
    if (scale == 1.0 && zero == 0.0) {
        for (size_t i = 0; i < n; ++i)
            out[i] = bytes[i];
    } else {
        for (size_t i = 0; i < n; ++i)
            out[i] = ScaledSample(double(bytes[i]) * scale + zero);
    }
}

// n bytes from offset `at`; false when the file ends before them or cannot be read.
bool ReadFully(int fd, void* into, size_t n, int64_t at) {
    auto* p = static_cast<unsigned char*>(into);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, off_t(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
        at += got;
    }
    return true;
}

} // namespace

bool FitsBandReader::Concurrent() {
    return fits_is_reentrant() != 0;
}

FitsBandReader::~FitsBandReader() {
    Close();
}

void FitsBandReader::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (file_) {
        CloseFitsChecked(static_cast<fitsfile*>(file_));
        file_ = nullptr;
    }
    width_ = height_ = 0;
    path_.clear();
}

bool FitsBandReader::Open(const std::string& path, int32_t frame) {
    Close();
    if (frame != 0) return false;
    // The same opening and checks as the whole-image reader's: a frame the
    // file cannot hold, or a compressed one with a damaged tile, is left to
    // that reader, which names the damage.
    int64_t dataBytes = 0;
    int status = 0;
    // Of a gzipped file the units up to its first image.
    FitsUnpacking unpacking;
    unpacking.images = 1;
    fitsfile* f = OpenFitsChecked(path, dataBytes, status, &unpacking);
    if (!f) return false;
    int hdus = 0;
    fits_get_num_hdus(f, &hdus, &status);
    for (int h = 1; h <= hdus && status == 0; ++h) {
        int type = 0;
        if (fits_movabs_hdu(f, h, &type, &status) != 0) break;
        if (type != IMAGE_HDU) continue;
        int naxis = 0;
        fits_get_img_dim(f, &naxis, &status);
        if (status != 0) break;
        if (naxis == 0) continue;
        FitsImageShape shape;
        if (!FitsImageReadable(f, dataBytes, shape)) break;
        const int bitpix = shape.bitpix;
        if (shape.naxis != 2 || (bitpix != 8 && bitpix != 16)) break;
        char order[FLEN_VALUE] = "";
        int s = 0;
        fits_read_key(f, TSTRING, "ROWORDER", order, nullptr, &s);
        if (s == 0 && std::strstr(order, "TOP-DOWN")) break;
        Samples form;
        form.bits = bitpix;
        s = 0;
        fits_read_key(f, TDOUBLE, "BZERO", &form.zero, nullptr, &s);
        if (s != 0) form.zero = 0.0;
        s = 0;
        fits_read_key(f, TDOUBLE, "BSCALE", &form.scale, nullptr, &s);
        if (s != 0) form.scale = 1.0;
        samples_ = form;
        file_ = f;
        width_ = int32_t(shape.naxes[0]);
        height_ = int32_t(shape.naxes[1]);
        path_ = path;
        OpenBytes(path);
        return true;
    }
    CloseFitsChecked(f);
    return false;
}

void FitsBandReader::OpenBytes(const std::string& path) {
    fitsfile* f = static_cast<fitsfile*>(file_);
    int s = 0;
    LONGLONG head = 0, data = 0, end = 0;
    if (fits_is_compressed_image(f, &s) || s != 0 ||
        fits_get_hduaddrll(f, &head, &data, &end, &s) != 0)
        return;
    const int fd = win::OpenFile(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // A packed file (gzip and the like) is unpacked by cfitsio: its bytes on
    // disk are not the stream, and its unit does not begin where cfitsio says.
    char key[8];
    if (!ReadFully(fd, key, sizeof key, int64_t(head)) ||
        std::memcmp(key, head == 0 ? "SIMPLE  " : "XTENSION", sizeof key) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    dataStart_ = int64_t(data);
}

bool FitsBandReader::ReadBytes(int32_t y0, int32_t rows, uint16_t* out) const {
    const size_t width = size_t(width_);
    const size_t sampleBytes = samples_.bits == 16 ? 2 : 1;
    const size_t count = size_t(rows) * width;
    int64_t at = dataStart_ + int64_t(y0) * int64_t(width * sampleBytes);
    unsigned char bytes[kChunk];
    for (size_t i = 0; i < count; i += kChunk) {
        const size_t n = std::min(kChunk, count - i);
        // 16-bit words are read where their samples go and turned there.
        if (!ReadFully(fd_, sampleBytes == 2 ? static_cast<void*>(out + i) : bytes, n * sampleBytes,
                       at))
            return false;
        at += int64_t(n * sampleBytes);
        if (sampleBytes == 2)
            WordsToSamples(out + i, n, samples_.zero, samples_.scale);
        else
            BytesToSamples(bytes, n, samples_.zero, samples_.scale, out + i);
    }
    return true;
}

bool FitsBandReader::ReadRows(int32_t y0, int32_t rows, uint16_t* out) {
    if (!file_ || y0 < 0 || rows < 1 || y0 + rows > height_) return false;
    if (fd_ >= 0) return ReadBytes(y0, rows, out);
    bool clipped = false;
    return ReadFitsWords(static_cast<fitsfile*>(file_), int64_t{y0} * width_ + 1,
                         int64_t{rows} * width_, out, clipped) == 0;
}
