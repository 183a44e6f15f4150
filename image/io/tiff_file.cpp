// TIFF reading and writing through libtiff.
#include "image/io/tiff_file.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/export_rows.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/raw_frame.h"
#include "platform/files/native_path.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

const char* const kTiffReadError = "Fehler beim Lesen eines TIFF-Bildes!";
const char* const kTiffCreateError = "Kann TIF-Datei nicht anlegen!";
const char* const kTiffWriteError = "Fehler beim Schreiben der TIFF Datei!";

namespace {

const char* const kTiff8BitText = "Das TIFF-Bild konnte nur mit 8 Bit Auflösung gelesen werden!";
const char* const kTiffCmykText = "Nicht unterstütztes TIFF Format: CMYK als RGB eingelesen!";

// Compressed strips cannot expand beyond this ratio of the file.
constexpr int64_t kCompressedExpansion = 1100;

// libtiff's messages are not printed while a file is read; the handlers are
// given back afterwards.
class QuietTiff {
public:
    QuietTiff() : error(TIFFSetErrorHandler(nullptr)), warning(TIFFSetWarningHandler(nullptr)) {}
    ~QuietTiff() {
        TIFFSetErrorHandler(error);
        TIFFSetWarningHandler(warning);
    }

private:
    TIFFErrorHandler error;
    TIFFErrorHandler warning;
};

TIFF* OpenTiff(std::string_view path) {
    const int fd = win::OpenFile(path, O_RDONLY);
    if (fd < 0) return nullptr;
    TIFF* tif = TIFFFdOpen(fd, "image", "r");
    if (!tif) ::close(fd);
    return tif;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// The Bayer code of a FITS-style header in the description (-1 none).
int32_t BayerFromDescription(TIFF* tif, int32_t height) {
    char* text = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) || !text) return -1;
    std::string_view all(text);
    FitsKeywordState state;
    bool header = false;
    size_t i = 0;
    while (i < all.size()) {
        size_t end = all.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(i, end - i);
        if (!header && line.substr(0, 6) == "SIMPLE")
            header = true;
        else if (header)
            ParseFitsKeyword(state, line);
        i = all.find_first_not_of("\r\n", end);
        if (i == std::string_view::npos) break;
    }
    if (!header) return -1;
    state.Finish();
    return state.BayerCode(height);
}

// The pixels of a tiled image as whole rows of `pixelBytes` bytes per pixel,
// plane after plane; false when a tile cannot be read or the tiling is damaged.
// Whether a tiled image's tiles are no larger than the image, rounded up to the
// 16 pixels that tile sizes come in, in pixels and in bytes: a damaged tile size
// would otherwise size the buffer of every tile read (ours and the library's
// colour interface alike) before the first read fails.
bool TilesFitImage(TIFF* t, uint32_t w, uint32_t h, int64_t pixelBytes) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    const auto padded = [](uint32_t n) { return (int64_t{n} + 15) / 16 * 16; };
    if (tw == 0 || th == 0 || tw > padded(w) || th > padded(h)) return false;
    const int64_t tileSize = TIFFTileSize64(t);
    return tileSize > 0 && tileSize <= padded(w) * padded(h) * pixelBytes;
}

bool ReadTiledRows(TIFF* t, int32_t w, int32_t h, int32_t pixelBytes, int32_t planes,
                   std::vector<uint8_t>& whole) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tileSize = TIFFTileSize(t);
    // A tile's size comes from the file: it must hold its pixels and stay small.
    if (tw == 0 || th == 0 || tw > 65536 || th > 65536 ||
        tileSize < tmsize_t(int64_t{tw} * th * pixelBytes))
        return false;
    const int64_t rowBytes = int64_t{w} * pixelBytes;
    whole.resize(size_t(rowBytes * h * planes));
    std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
    for (int32_t p = 0; p < planes; ++p)
        for (int64_t ty = 0; ty < h; ty += th)
            for (int64_t tx = 0; tx < w; tx += tw) {
                if (TIFFReadTile(t, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(p)) < 0)
                    return false;
                const int64_t rows = std::min<int64_t>(th, h - ty);
                const size_t bytes = size_t(std::min<int64_t>(tw, w - tx) * pixelBytes);
                for (int64_t y = 0; y < rows; ++y)
                    std::memcpy(&whole[size_t((p * h + ty + y) * rowBytes + tx * pixelBytes)],
                                &tile[size_t(y * tw * pixelBytes)], bytes);
            }
    return true;
}

} // namespace

bool IsTiffFile(std::string_view path) {
    QuietTiff quiet;
    TIFF* tif = OpenTiff(path);
    if (tif) TIFFClose(tif);
    return tif != nullptr;
}

namespace {

// The longest texts of the information tags taken into the information text;
// longer ones are cut there. A date is 19 characters.
constexpr size_t kTiffDateLimit = 64;
constexpr size_t kTiffSoftwareLimit = 256;
constexpr size_t kTiffDescriptionLimit = 64 * 1024;

// One text tag of the file, cut to `limit` characters; empty when absent.
std::string TiffTextTag(TIFF* t, uint32_t tag, size_t limit) {
    const char* text = nullptr;
    if (!TIFFGetField(t, tag, &text) || !text) return {};
    return std::string(text, strnlen(text, limit));
}

// The file's time stamp, software and description in the information text.
void AppendTiffInfo(TIFF* t, NewStr& info) {
    const std::string date = TiffTextTag(t, TIFFTAG_DATETIME, kTiffDateLimit);
    if (!date.empty()) info.AppendFmtS("Timestamp: %s\r\n", date.c_str());
    const std::string software = TiffTextTag(t, TIFFTAG_SOFTWARE, kTiffSoftwareLimit);
    if (!software.empty()) info.AppendFmtS("Software: %s\r\n", software.c_str());
    const std::string description = TiffTextTag(t, TIFFTAG_IMAGEDESCRIPTION, kTiffDescriptionLimit);
    if (!description.empty()) info.AppendFmtS("Description:\r\n%s\r\n", description.c_str());
}

int32_t ReadTiffImage(TIFF* t, std::string_view path, ImageFileIter& r, bool headerOnly);

} // namespace

int32_t ReadTiffFile(std::string_view path, ImageFileIter& r, bool headerOnly, int32_t page) {
    QuietTiff quiet;
    r.SetError(nullptr);
    std::unique_ptr<TIFF, TiffCloser> tif(OpenTiff(path));
    if (!tif) {
        if (!headerOnly) r.SetError(kTiffReadError);
        return -1;
    }
    // A later page of a file of several: that page, or the message when the
    // file has none of that number.
    if (page > 0 && !TIFFSetDirectory(tif.get(), tdir_t(page))) {
        r.SetError(kTiffReadError);
        return -1;
    }
    const int32_t result = ReadTiffImage(tif.get(), path, r, headerOnly);
    if (result >= 0 && r.infoText) AppendTiffInfo(tif.get(), *r.infoText);
    return result;
}

namespace {

int32_t ReadTiffImage(TIFF* t, std::string_view path, ImageFileIter& r, bool headerOnly) {
    uint32_t w = 0, h = 0;
    uint16_t spp = 1, bits = 1, format = 1, photometric = 0, planar = 1, compression = 1;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    r.width = int32_t(std::min<uint32_t>(w, INT32_MAX));
    r.height = int32_t(std::min<uint32_t>(h, INT32_MAX));
    r.channels = photometric == PHOTOMETRIC_PALETTE ? -int32_t(spp) : int32_t(spp);
    r.bitsPerSample = format == 3 ? -int32_t(bits) : int32_t(bits);
    r.format = (r.format & ~kImageFormatCodeMask) | kImageTiff;
    const int64_t fileSize = win::StatFile(path).size;
    // Samples of fewer than 8 bits share their bytes: 8 / bits of them to a byte.
    const int64_t packing = bits >= 1 && bits < 8 ? 8 / bits : 1;
    const int64_t expansion =
        (compression == COMPRESSION_NONE ? 1 : kCompressedExpansion) * packing;
    // Colour images need their three colour samples: an RGB image of fewer
    // samples per pixel is damaged.
    if (!ImageSizeAllowed(w, h, std::max<uint16_t>(spp, 1), std::max(bits / 8, 1), fileSize,
                          expansion) ||
        (photometric == PHOTOMETRIC_RGB && spp < 3) ||
        (TIFFIsTiled(t) &&
         !TilesFitImage(t, w, h,
                        int64_t{std::max<uint16_t>(spp, 1)} * std::max((bits + 7) / 8, 1)))) {
        r.SetError(kTiffReadError);
        return -1;
    }
    // The information of a file whose sizes the reader refuses is its message.
    if (headerOnly) return 0;
    const int32_t W = int32_t(w), H = int32_t(h);
    const bool tiled = TIFFIsTiled(t);
    const bool direct =
        spp >= 1 && spp <= 4 &&
        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_RGB) &&
        (((format == 1 || format == 2) && (bits == 8 || bits == 16 || bits == 32)) ||
         (format == 3 && (bits == 32 || bits == 64)));
    const bool grey = photometric != PHOTOMETRIC_RGB && spp <= 2;
    try {
        if (direct) {
            const int32_t bytes = bits / 8;
            const int32_t stored = planar == PLANARCONFIG_SEPARATE ? 1 : spp;
            const int64_t rowBytes = int64_t{W} * stored * bytes;
            const tmsize_t lineSize = tiled ? tmsize_t(rowBytes) : TIFFScanlineSize(t);
            if (lineSize < tmsize_t(rowBytes)) {
                r.SetError(kTiffReadError);
                return -1;
            }
            const int32_t used = std::min<int32_t>(spp, 4);
            const int32_t planeCount = planar == PLANARCONFIG_SEPARATE ? used : 1;
            // Tiles are gathered into whole rows first, plane by plane.
            std::vector<uint8_t> whole;
            if (tiled && !ReadTiledRows(t, W, H, int32_t(stored * bytes), planeCount, whole)) {
                r.SetError(kTiffReadError);
                return -1;
            }
            // A 16-bit grey frame, the common camera and scanner case, is read
            // straight into its samples.
            if (!tiled && grey && spp == 1 && bits == 16 && format != 3) {
                SampleBuffer frame(static_cast<size_t>(int64_t{W} * H) + 4);
                // Rows without padding are decoded in place.
                const bool inPlace = lineSize == tmsize_t(int64_t{W} * 2);
                std::vector<uint8_t> buffer(inPlace ? 0 : size_t(lineSize) + 8);
                uint32_t rowsPerStrip = 0;
                TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
                // Whole strips straight into the frame: one read per strip.
                const bool strips = inPlace && !TIFFIsTiled(t) && rowsPerStrip > 0;
                for (int32_t y = 0; strips && y < H;
                     y += int32_t(std::min<uint32_t>(rowsPerStrip, uint32_t(H - y)))) {
                    const int64_t rows = std::min<int64_t>(rowsPerStrip, H - y);
                    if (TIFFReadEncodedStrip(
                            t, TIFFComputeStrip(t, uint32_t(y), 0), frame.data() + int64_t{y} * W,
                            tmsize_t(rows * lineSize)) != tmsize_t(rows * lineSize)) {
                        r.SetError(kTiffReadError);
                        return -1;
                    }
                }
                for (int32_t y = 0; !strips && y < H; ++y) {
                    uint16_t* row = frame.data() + int64_t{y} * W;
                    void* into = inPlace ? static_cast<void*>(row) : buffer.data();
                    if (TIFFReadScanline(t, into, uint32_t(y), 0) < 0) {
                        r.SetError(kTiffReadError);
                        return -1;
                    }
                    if (!inPlace) std::memcpy(row, buffer.data(), size_t(W) * 2);
                }
                const int32_t code = BayerFromDescription(t, H);
                if (!RawFrameToImage(r, frame, W, H, true, code)) return -1;
                r.format = (r.format & ~kImageFormatCodeMask) | kImageTiff;
                r.bitsPerSample = bits;
                return 1;
            }
            std::vector<uint8_t> line(size_t(lineSize) + 8);
            // All samples as doubles, row by row, top row first.
            std::vector<std::vector<float>> planes(size_t(used),
                                                   std::vector<float>(size_t(int64_t{W} * H)));
            for (int32_t p = 0; p < planeCount; ++p)
                for (int32_t y = 0; y < H; ++y) {
                    if (tiled) {
                        std::memcpy(line.data(), &whole[size_t((int64_t{p} * H + y) * rowBytes)],
                                    size_t(rowBytes));
                    } else if (TIFFReadScanline(t, line.data(), uint32_t(y), uint16_t(p)) < 0) {
                        r.SetError(kTiffReadError);
                        return -1;
                    }
                    for (int32_t c = 0; c < (planar == PLANARCONFIG_SEPARATE ? 1 : used); ++c)
                        for (int32_t x = 0; x < W; ++x) {
                            const uint8_t* q = line.data() + (int64_t{x} * stored + c) * bytes;
                            float v = 0;
                            if (format == 3) {
                                if (bits == 32) {
                                    float f;
                                    std::memcpy(&f, q, 4);
                                    v = f;
                                } else {
                                    double d;
                                    std::memcpy(&d, q, 8);
                                    v = float(d);
                                }
                            } else if (bits == 8) {
                                v = float(q[0] << 8);
                            } else if (bits == 16) {
                                uint16_t u;
                                std::memcpy(&u, q, 2);
                                v = u;
                            } else {
                                uint32_t u;
                                std::memcpy(&u, q, 4);
                                v = float(u >> 16);
                            }
                            planes[size_t(planar == PLANARCONFIG_SEPARATE ? p : c)]
                                  [size_t(int64_t{y} * W + x)] = v;
                        }
                }
            // Normalised floating-point data (all in 0 … 1) are spread over the
            // 16-bit range, as FITS files are read; other data as they are.
            float factor = 1.0f;
            if (format == 3) {
                factor = kUnitFloatScale;
                for (const auto& plane : planes)
                    if (!FloatsInUnitRange(plane.data(), plane.size())) factor = 1.0f;
            }
            bool clipped = false;
            const auto word = [&](float v) { return SampleToWord(v * factor, clipped); };
            if (grey) {
                SampleBuffer frame(size_t(int64_t{W} * H));
                for (size_t i = 0; i < frame.size(); ++i)
                    frame[i] = word(planes[0][i]);
                const int32_t code = BayerFromDescription(t, H);
                if (!RawFrameToImage(r, frame, W, H, true, code)) return -1;
                r.format = (r.format & ~kImageFormatCodeMask) | kImageTiff;
                r.bitsPerSample = format == 3 ? -int32_t(bits) : int32_t(bits);
                if (used == 2) {
                    const PixelGrid at(*r.GetArray());
                    for (int32_t y = 0; y < H; ++y)
                        for (int32_t x = 0; x < W; ++x)
                            at(x, H - 1 - y).tag = word(planes[1][size_t(int64_t{y} * W + x)]);
                    r.hasAlpha = 1;
                }
                return 1;
            }
            std::unique_ptr<Arry> image = r.NewImageArray(W, H);
            if (!image) return -1;
            // The planes' first row is the picture's top.
            FillPixelColumns(*image, W, H, [&](int32_t x, int32_t y0, int32_t y1, dRGB16* out) {
                for (int32_t y = y0; y < y1; ++y, ++out) {
                    const size_t i = size_t(int64_t{H - 1 - y} * W + x);
                    *out = dRGB16{word(planes[0][i]), word(planes[1][i]), word(planes[2][i]),
                                  used > 3 ? word(planes[3][i]) : dRGB16::kTag};
                }
            });
            r.HoldArray(std::move(image));
            r.hasAlpha = used > 3;
            r.width = W;
            r.height = H;
            return 0;
        }
        // Everything else through the RGBA interface, 8 bits per channel.
        std::vector<uint32_t> raster(size_t(int64_t{W} * H));
        if (!TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_BOTLEFT, 0)) {
            r.SetError(kTiffReadError);
            return -1;
        }
        std::unique_ptr<Arry> image = r.NewImageArray(W, H);
        if (!image) return -1;
        const bool withAlpha = spp == 2 || spp == 4;
        // The raster's first row is the picture's bottom.
        FillPixelColumns(*image, W, H, [&](int32_t x, int32_t y0, int32_t y1, dRGB16* out) {
            for (int32_t y = y0; y < y1; ++y, ++out) {
                const uint32_t p = raster[size_t(int64_t{y} * W + x)];
                *out = dRGB16{uint16_t(TIFFGetR(p) << 8), uint16_t(TIFFGetG(p) << 8),
                              uint16_t(TIFFGetB(p) << 8),
                              withAlpha ? uint16_t(TIFFGetA(p) << 8) : dRGB16::kTag};
            }
        });
        r.HoldArray(std::move(image));
        r.hasAlpha = withAlpha;
        r.width = W;
        r.height = H;
        if (bits > 8) r.SetErrorIfNone(0, kTiff8BitText);
        if (photometric == PHOTOMETRIC_SEPARATED) r.SetErrorIfNone(0, kTiffCmykText);
        return 0;
    } catch (const std::bad_alloc&) {
        r.SetOutOfMemory();
        return -1;
    }
}

} // namespace

std::string MakeTiffDescription(const char* text) {
    if (!text) return {};
    const std::string_view all(text);
    const size_t end = all.find_first_of("\r\n");
    if (end == std::string_view::npos) return std::string(all);
    const size_t second = all.find_first_not_of("\r\n", end);
    if (second == std::string_view::npos || all.substr(second, 6) != "SIMPLE")
        return std::string(all);
    std::string out(all.substr(second));
    out += "\r\n";
    out += all.substr(0, end);
    out += "\r\n";
    return out;
}

namespace {

// Writes an uncompressed TIFF of the rows of `rows` (grey or RGB, the last
// sample alpha with `alpha`; samples in the machine's byte order) and the
// description, through a temporary file beside `path`.
template <class Rows>
const char* WriteTiffRows(std::string_view path, Rows& rows, bool grey, bool alpha,
                          const char* text) {
    const int32_t w = rows.RowLength(), h = rows.Height();
    const int32_t samples = rows.SamplesPerPixel(), bytes = rows.BytesPerSample();
    QuietTiff quiet;
    std::string temp;
    const int fd = win::CreateTempBeside(path, temp);
    if (fd < 0) return kTiffCreateError;
    TIFF* t = TIFFFdOpen(fd, "image", "wb");
    if (!t) {
        ::close(fd);
        win::FinishTempBeside(temp, path, false);
        return kTiffCreateError;
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * bytes));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_UINT));
    TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    // A grey image is stored as one grey sample, not as an RGB image of one
    // sample that readers cannot interpret.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
    if (alpha) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    if (text && *text) {
        const std::string description = MakeTiffDescription(text);
        TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
    }
    TIFFSetField(t, TIFFTAG_SOFTWARE, "Velquo Version 0.9.7 (64-Bit)");
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    const char* error = nullptr;
    for (int32_t y = 0; y < h && !error; ++y) {
        // libtiff swaps the samples to the file's order.
        auto* row = const_cast<uint8_t*>(rows.NextRow());
        if (!row || TIFFWriteScanline(t, row, uint32_t(y), 0) < 0) error = kTiffWriteError;
    }
    TIFFClose(t); // closes the descriptor
    if (!win::FinishTempBeside(temp, path, !error) && !error) error = kTiffWriteError;
    return error;
}

} // namespace

const char* WriteTiffImage(std::string_view path, const Arry& image, bool sixteen, bool alpha,
                           bool grey, const char* text) {
    if (image.NumDims() != 2 || image.ElemSize() != sizeof(dRGB16) || !image.Data() ||
        image.DimSize(0) <= 0 || image.DimSize(1) <= 0)
        return kTiffCreateError;
    dRGB16ExportIter rows({sixteen ? 2 : 1, alpha, grey, true}, image);
    return WriteTiffRows(path, rows, grey, alpha, text);
}

const char* WriteTiffHiRes(std::string_view path, const HiRes* sums, int32_t w, int32_t h,
                           bool grey, bool alpha, const char* text) {
    if (!sums || w <= 0 || h <= 0) return kTiffCreateError;
    HiResExportIter rows({4, alpha, grey, true}, sums, w, h);
    return WriteTiffRows(path, rows, grey, alpha, text);
}
