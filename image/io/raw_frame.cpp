// Size bounds and the sensor-frame conversion shared by the image readers.
#include "image/io/raw_frame.h"

#include "core/arrays/arry.h"
#include "image/calib/demosaic.h"
#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"
#include "image/io/image_file_iter.h"

#include <algorithm>
#include <memory>

bool ImageSizeAllowed(int64_t w, int64_t h, int64_t planes, int64_t bytesPerSample,
                      int64_t fileSize, int64_t expansion) {
    if (w <= 0 || h <= 0 || planes <= 0 || bytesPerSample <= 0) return false;
    if (w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxImagePixels) return false;
    if (planes > 1024 || bytesPerSample > 16) return false;
    if (fileSize > 0) {
        const int64_t stored = w * h * planes * bytesPerSample;
        if (stored / expansion > fileSize) return false;
    }
    return true;
}

PixelGrid::PixelGrid(const Arry& image)
    : base(static_cast<char*>(image.Array2DElementPtr(0, 0))), stepX(0), stepY(0) {
    if (image.DimSize(0) > 1) stepX = static_cast<char*>(image.Array2DElementPtr(1, 0)) - base;
    if (image.DimSize(1) > 1) stepY = static_cast<char*>(image.Array2DElementPtr(0, 1)) - base;
}

void SamplesToPixels(const Arry& image, const uint16_t* samples, int32_t w, int32_t h,
                     bool topFirst) {
    // The pixel arrays keep a column together while the frame keeps a row:
    // the copy runs in tiles so that both sides stay in the cache.
    constexpr int32_t kTile = 64;
    const PixelGrid at(image);
    for (int32_t y0 = 0; y0 < h; y0 += kTile)
        for (int32_t x0 = 0; x0 < w; x0 += kTile) {
            const int32_t y1 = std::min(h, y0 + kTile), x1 = std::min(w, x0 + kTile);
            for (int32_t x = x0; x < x1; ++x)
                for (int32_t y = y0; y < y1; ++y) {
                    const uint16_t v = samples[int64_t{topFirst ? h - 1 - y : y} * w + x];
                    at(x, y) = MakeRGB16(v, v, v);
                }
        }
}

bool RawFrameToImage(ImageFileIter& r, SampleBuffer& samples, int32_t w, int32_t h, bool topFirst,
                     int32_t bayerCode) {
    // A matrix forced by the settings wins over the file's.
    if (r.bayerPhase >= 16 || (bayerCode < 0 && r.bayerPhase >= 0)) bayerCode = r.bayerPhase & 3;
    const int32_t q = bayerCode >= 0 ? GetReaderDecodingQuality(r.raw) : -1;
    if (r.keepSamples && q < 0 && int64_t(samples.size()) >= int64_t{w} * h) {
        r.HoldSamples(std::move(samples), w, h, topFirst);
    } else {
        std::unique_ptr<Arry> image = r.NewImageArray(w, h);
        if (!image) return false;
        SamplesToPixels(*image, samples.data(), w, h, topFirst);
        if (q >= 0) {
            // The mosaic's samples go into the words of their own colours first.
            const int32_t code = BayerSamplesToGrey(*image, bayerCode & 3);
            DemosaicByCode(kDecodeBilinear + q, BayerPhase::FromCode(code), *image);
        }
        r.HoldArray(std::move(image));
    }
    r.width = w;
    r.height = h;
    r.channels = q >= 0 ? 3 : 1;
    r.format |= 0x240;
    if (bayerCode >= 0) {
        r.format |= 0x100;
        r.bayerResult = (bayerCode & 3) | (q >= 0 ? 0x100 : 0);
    } else {
        r.bayerResult = -1;
    }
    return true;
}
