#include "image/stack/frames/fits_band_reader.h"

#include "image/io/fits_file.h"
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
    samples_ = Samples{};
}

namespace {

// The row order and Bayer keys of the current unit's header as the image
// reader reads them; false when the header cannot be read.
bool ReadKeywords(fitsfile* f, FitsKeywordState& state) {
    int s = 0, keys = 0, more = 0;
    if (fits_get_hdrspace(f, &keys, &more, &s) != 0) return false;
    char card[FLEN_CARD];
    for (int i = 1; i <= keys; ++i) {
        if (fits_read_record(f, i, card, &s) != 0) return false;
        ParseFitsKeyword(state, card);
    }
    state.Finish();
    return true;
}

} // namespace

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
        // A unit of fewer axes holds no frame; the image reader passes it over.
        if (naxis < 2) continue;
        FitsImageShape shape;
        // A compressed frame's tiles are checked before its first rows are
        // read: a stack opens every frame once only to look at its header, and
        // the check decodes every tile.
        if (!FitsImageReadable(f, dataBytes, shape, false)) break;
        const int bitpix = shape.bitpix;
        if (shape.naxis != 2 || (bitpix != 8 && bitpix != 16)) break;
        FitsKeywordState keywords;
        if (!ReadKeywords(f, keywords) || keywords.topDown) break;
        // The bytes are read where they lie only by a rule the library's own
        // reads share; without one the library reads the rows.
        const bool ruled = FitsUnitWordRule(f, samples_.words);
        samples_.bayer = keywords.BayerCode(int32_t(shape.naxes[1]));
        file_ = f;
        dataBytes_ = dataBytes;
        tilesChecked_ = false;
        tileDamaged_ = false;
        width_ = int32_t(shape.naxes[0]);
        height_ = int32_t(shape.naxes[1]);
        path_ = path;
        if (ruled && !unpacking.packed) OpenBytes(path);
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
    fd_ = fd;
    dataStart_ = int64_t(data);
}

bool FitsBandReader::ReadBytes(int32_t y0, int32_t rows, uint16_t* out) const {
    const size_t width = size_t(width_);
    const size_t sampleBytes = samples_.words.bits == 16 ? 2 : 1;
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
        samples_.words.StoredToWords(sampleBytes == 2 ? static_cast<const void*>(out + i) : bytes,
                                     n, out + i);
    }
    return true;
}

bool FitsBandReader::ReadRows(int32_t y0, int32_t rows, uint16_t* out) {
    if (!file_ || y0 < 0 || rows < 1 || y0 + rows > height_) return false;
    if (fd_ >= 0) return ReadBytes(y0, rows, out);
    fitsfile* f = static_cast<fitsfile*>(file_);
    int s = 0;
    // Tiles that the read checks as it decodes them need no check before.
    if (!tilesChecked_ && fits_is_compressed_image(f, &s) && !FitsTilesCheckedAsRead(f)) {
        tileDamaged_ = !FitsTilesReadable(f, dataBytes_);
        if (tileDamaged_) return false;
    }
    tilesChecked_ = true;
    bool clipped = false;
    const int read =
        ReadFitsWords(f, int64_t{y0} * width_ + 1, int64_t{rows} * width_, out, clipped);
    tileDamaged_ = read == kFitsTileDamaged;
    return read == 0;
}
