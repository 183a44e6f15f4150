/*
 * Reads bands of rows from a two-dimensional 8- or 16-bit FITS image through cfitsio, delivering
 * 16-bit samples. Open looks for the first image unit that holds data and leaves the file
 * positioned there, which ReadRows relies on. A successful Open hands the cfitsio handle to the
 * object, which keeps it until Close, the next Open or destruction.
 */
#include "image/stack/fits_band_reader.h"

#include <fitsio.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

bool FitsBandReader::Concurrent() {
    return fits_is_reentrant() != 0;
}

FitsBandReader::~FitsBandReader() {
    Close();
}

void FitsBandReader::Close() {
    if (file_) {
        int status = 0;
        fits_close_file(static_cast<fitsfile*>(file_), &status);
        file_ = nullptr;
    }
    width_ = height_ = 0;
    path_.clear();
}

bool FitsBandReader::Open(const std::string& path, int32_t frame) {
    Close();
    if (frame != 0) return false;
    fitsfile* f = nullptr;
    int status = 0;
    // The plain open: a path is a path, never cfitsio's extended syntax.
    if (fits_open_diskfile(&f, path.c_str(), READONLY, &status) != 0) return false;
    int hdus = 0;
    fits_get_num_hdus(f, &hdus, &status);
    // Units are numbered from 1. Tables and empty images are passed over, but the first image with
    // data decides: if it is unsuitable, the search ends.
    for (int h = 1; h <= hdus && status == 0; ++h) {
        int type = 0;
        if (fits_movabs_hdu(f, h, &type, &status) != 0) break;
        if (type != IMAGE_HDU) continue;
        int naxis = 0, bitpix = 0;
        long size[3] = {0, 0, 0};
        // At most three sizes are stored, yet naxis still reports the true count, so a colour cube
        // fails the test for two axes.
        fits_get_img_param(f, 3, &bitpix, &naxis, size, &status);
        if (status != 0) break;
        if (naxis == 0) continue;
        if (naxis != 2 || (bitpix != 8 && bitpix != 16) || size[0] < 1 || size[1] < 1) break;
        // The sizes come from the header: a frame the file cannot hold is left
        // to the whole-image reader, which names the damage.
        constexpr long kMaxSide = std::numeric_limits<int32_t>::max();
        if (size[0] > kMaxSide || size[1] > kMaxSide) break;
        std::error_code ec;
        const uintmax_t fileBytes = std::filesystem::file_size(path, ec);
        // A 6000 × 4000 image of 16 bits needs 48,000,000 bytes. A compressed file smaller than
        // its unpacked samples is turned away here too.
        if (ec || uintmax_t(size[0]) * uintmax_t(size[1]) * uintmax_t(bitpix / 8) > fileBytes)
            break;
        char order[FLEN_VALUE] = "";
        // Optional keywords get their own status, since cfitsio calls do nothing once handed an
        // error; a missing one must not stop the following reads.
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
        // Members are set only after every check has passed, so a failed Open leaves the reader
        // closed.
        file_ = f;
        width_ = int32_t(size[0]);
        height_ = int32_t(size[1]);
        path_ = path;
        return true;
    }
    status = 0;
    fits_close_file(f, &status);
    return false;
}

bool FitsBandReader::ReadRows(int32_t y0, int32_t rows, uint16_t* out) {
    if (!file_ || y0 < 0 || rows < 1 || y0 + rows > height_) return false;
    int status = 0, anynul = 0;
    uint16_t nul = 0;
    // cfitsio counts pixels from 1 through the whole image: row 2 at width 6000 starts at 12001.
    // The 64-bit type keeps the product from overflowing.
    const LONGLONG first = LONGLONG(y0) * width_ + 1;
    fits_read_img(static_cast<fitsfile*>(file_), TUSHORT, first, LONGLONG(rows) * width_, &nul, out,
                  &anynul, &status);
    // On NUM_OVERFLOW cfitsio has clamped the values outside 16 bits to the range's ends, so the
    // band is still filled and accepted.
    return status == 0 || status == NUM_OVERFLOW;
}
