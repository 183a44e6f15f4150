#include "image/stack/frames/fits_band_reader.h"

#include "image/io/fits_open.h"

#include <fitsio.h>

#include <cstdint>
#include <cstring>

bool FitsBandReader::Concurrent() {
    return fits_is_reentrant() != 0;
}

FitsBandReader::~FitsBandReader() {
    Close();
}

void FitsBandReader::Close() {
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
        return true;
    }
    CloseFitsChecked(f);
    return false;
}

bool FitsBandReader::ReadRows(int32_t y0, int32_t rows, uint16_t* out) {
    if (!file_ || y0 < 0 || rows < 1 || y0 + rows > height_) return false;
    bool clipped = false;
    return ReadFitsWords(static_cast<fitsfile*>(file_), int64_t{y0} * width_ + 1,
                         int64_t{rows} * width_, out, clipped) == 0;
}
