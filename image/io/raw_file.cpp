// Camera RAW decoding through LibRaw.
#include "image/io/raw_file.h"

#include "core/arrays/arry.h"
#include "image/calib/correction/dark_frame_set.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/image_file_iter.h"
#include "image/io/raw_frame.h"
#include "platform/files/native_path.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <new>
#include <vector>

const char* const kRawReadError = "Kann RAW-Datei nicht lesen!";

namespace {

// Compressed raw data hold at least one bit per pixel.
constexpr int64_t kRawExpansion = 16;

// LibRaw's complaints about damaged data are not printed: the reader's message
// tells the user.
void QuietDataError(void*, const char*, const int) {}

std::unique_ptr<LibRaw> NewDecoder() {
    auto raw = std::make_unique<LibRaw>(0);
    raw->set_dataerror_handler(QuietDataError, nullptr);
    return raw;
}

// The Bayer code of LibRaw's filter word (-1 none).
int32_t BayerCodeOf(uint32_t filters, int32_t colors) {
    if (filters <= 1000 || colors != 3) return -1;
    const uint32_t folded = filters & ~((filters & 0xD5555555u) << 1);
    switch (folded) {
    case 0x49494949u:
        return 0;
    case 0x16161616u:
        return 1;
    case 0x94949494u:
        return 2;
    case 0x61616161u:
        return 3;
    default:
        return -1;
    }
}

// The letters of the colour filter pattern: 16 × 16 for Leaf's pattern, 6 × 6
// for X-Trans, else two columns and as many rows as the filter word repeats
// after, rows separated by "/".
std::string FilterPattern(LibRaw& raw) {
    const libraw_iparams_t& id = raw.imgdata.idata;
    const uint32_t f = id.filters;
    int32_t rows = 2, cols = 2;
    if (f == 1) {
        rows = cols = 16;
    } else if (f == 9) {
        rows = cols = 6;
    } else if ((f >> 16) != (f & 0xFFFF)) {
        rows = 8;
    } else if (((f >> 8) & 0xFF) != (f & 0xFF)) {
        rows = 4;
    }
    std::string out;
    for (int32_t y = 0; y < rows; ++y) {
        if (y) out += '/';
        for (int32_t x = 0; x < cols; ++x) {
            const int c = raw.COLOR(y, x);
            out += c >= 0 && c < 4 && id.cdesc[c] ? id.cdesc[c] : '?';
        }
    }
    return out;
}

// The camera's black level of each colour: the common level, the colour's own
// and the pattern's part at the colour's place.
void ColourBlack(LibRaw& raw, double black[4]) {
    const libraw_colordata_t& c = raw.imgdata.color;
    for (int32_t i = 0; i < 4; ++i)
        black[i] = double(c.black) + double(c.cblack[i]);
    const uint32_t rows = c.cblack[4], cols = c.cblack[5];
    if (rows >= 1 && rows <= 2 && cols >= 1 && cols <= 2)
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x) {
                const int32_t colour = raw.COLOR(int(y), int(x));
                if (colour >= 0 && colour < 4)
                    black[colour] += double(c.cblack[6 + (y % rows) * cols + (x % cols)]);
            }
}

// The camera's colour data and levels as the file gives them, before any stage
// replaces them.
struct CameraColours {
    float preMul[4];
    float camMul[4];
    float rgbCam[3][4];
    int32_t black; // the lowest of the colours' black levels
    int32_t white;
};

// The levels as the file gives them; some formats know them only once the data
// are unpacked.
void NoteLevels(LibRaw& raw, CameraColours& out) {
    double black[4];
    ColourBlack(raw, black);
    out.black = int32_t(std::clamp(*std::min_element(black, black + 4), 0.0, 65535.0));
    out.white = int32_t(std::min<unsigned>(raw.imgdata.color.maximum, 0x7FFFFFFF));
}

CameraColours SaveColours(LibRaw& raw) {
    const libraw_colordata_t& c = raw.imgdata.color;
    CameraColours out;
    std::copy(c.pre_mul, c.pre_mul + 4, out.preMul);
    std::copy(c.cam_mul, c.cam_mul + 4, out.camMul);
    for (int i = 0; i < 3; ++i)
        std::copy(c.rgb_cam[i], c.rgb_cam[i] + 4, out.rgbCam[i]);
    NoteLevels(raw, out);
    return out;
}

// The gains the reading applied to the colours and the number of bad pixels
// it interpolated; the description's last line.
void AppendGainsAndBadPixels(ImageFileIter& r) {
    char line[128];
    std::snprintf(line, sizeof line, "\r\nTotal Color Gain:  %.4g  %.4g  %.4g", double(r.gains[0]),
                  double(r.gains[1]), double(r.gains[2]));
    r.infoText->Append(line);
    const Arry* bad = r.badPixelData;
    if (bad && bad->NumDims() == 1 && bad->Count() >= 1 && bad->Value1D(0) >= 1) {
        std::snprintf(line, sizeof line, "\r\nBad pixels interpolated: %d",
                      int(std::min(bad->Value1D(0), 2147483647.0)));
        r.infoText->Append(line);
    }
    r.infoText->Append("\r\n");
}

void AppendInfo(LibRaw& raw, ImageFileIter& r, const CameraColours& colours) {
    if (!r.infoText) return;
    const libraw_data_t& d = raw.imgdata;
    char line[256];
    auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        r.infoText->Append(line);
    };
    if (d.other.timestamp != 0) {
        const time_t when = d.other.timestamp;
        struct tm parts;
        char text[64];
        if (::localtime_r(&when, &parts) && ::asctime_r(&parts, text)) {
            std::string stamp(text);
            if (!stamp.empty() && stamp.back() == '\n') stamp.pop_back();
            add("Timestamp: %s\r\n", stamp.c_str());
        }
    }
    add("Camera: %s %s\r\n", d.idata.make, d.idata.model);
    if (d.other.artist[0]) add("Owner: %s\r\n", d.other.artist);
    if (const uint32_t v = d.idata.dng_version)
        add("DNG Version: %d.%d.%d.%d\r\n", int(v >> 24), int((v >> 16) & 0xFF),
            int((v >> 8) & 0xFF), int(v & 0xFF));
    if (r.temperature != kUnknownTemperature)
        add("Camera Temperature: %d °C\r\n", int(r.temperature));
    if (d.other.iso_speed != 0) add("ISO speed: %d\r\n", int(d.other.iso_speed));
    if (d.other.shutter > 0 && d.other.shutter < 1)
        add("Shutter: 1/%0.1f sec\r\n", 1.0 / d.other.shutter);
    else if (d.other.shutter != 0)
        add("Shutter: %0.1f sec\r\n", double(d.other.shutter));
    if (d.other.aperture != 0) add("Aperture: f/%0.1f\r\n", double(d.other.aperture));
    if (d.other.focal_len > 0) add("Focal length: %0.1f mm\r\n", double(d.other.focal_len));
    add("Embedded ICC profile: %s\r\n", d.color.profile ? "yes" : "no");
    add("Number of raw images: %d\r\n", int(d.idata.raw_count));
    if (d.sizes.pixel_aspect != 1.0)
        add("Pixel Aspect Ratio: %0.6f\r\n", double(d.sizes.pixel_aspect));
    if (d.thumbnail.twidth && d.thumbnail.theight)
        add("Thumb size:  %d x %d\r\n", int(d.thumbnail.twidth), int(d.thumbnail.theight));
    add("Image size:  %d x %d\r\n", int(d.sizes.width), int(d.sizes.height));
    if (d.idata.filters)
        add("Filter pattern: %s\r\n",
            (r.raw.rawFlags & kRawMonochrome) ? "None" : FilterPattern(raw).c_str());
    add("Raw colors: %d\r\n", int(d.idata.colors));
    AppendRawLevelsInfo(r, int32_t(colours.black), int32_t(colours.white));
    const int32_t zero = int32_t(std::clamp(std::trunc(r.raw.offset), -65535.0, 65535.0));
    if (zero != 0) add("\r\nZero Offset: %d", int(zero));
    if (r.raw.gain != 1.0) add("%sRaw Gain: %.3g", zero != 0 ? ", " : "\r\n", r.raw.gain);
    if (r.raw.rawFlags & kRawMonochrome) {
        r.infoText->Append("\r\nMonochromatic Decoding");
        AppendGainsAndBadPixels(r);
        return;
    }
    // The camera's colour data are shown; the program keeps its matrix out of
    // the image, and the multipliers when the settings switch them off.
    const char* notApplied = (r.raw.rawFlags & kRawCameraWhiteBalanceOff) ? " (not applied)" : "";
    add("\r\nDaylight multipliers: %f %f %f", double(colours.preMul[0]), double(colours.preMul[1]),
        double(colours.preMul[2]));
    if (d.params.four_color_rgb) add(" %f", double(colours.preMul[3]));
    r.infoText->Append(notApplied);
    if (colours.camMul[0] > 0)
        add("\r\nCamera multipliers: %.4g %.4g %.4g %.4g (not applied)", double(colours.camMul[0]),
            double(colours.camMul[1]), double(colours.camMul[2]), double(colours.camMul[3]));
    r.infoText->Append("\r\nRGB-Matrix (not applied):");
    for (int j = 0; j < 3; ++j)
        add("\r\n  % 1.4f, % 1.4f, % 1.4f", double(colours.rgbCam[0][j]),
            double(colours.rgbCam[1][j]), double(colours.rgbCam[2][j]));
    AppendGainsAndBadPixels(r);
}

// The camera's black and white levels and colour multipliers as the reading
// settings take them: the per-colour black (its pattern folded in) unless the
// black level is not to be applied (black mode 1); the white level, or the whole
// 16-bit range above black when it is not to be applied (0x10); the zero offset
// and gain; the multipliers (largest 1) unless monochrome (0x80) or switched off
// (0x04).
RawLevels CameraLevels(LibRaw& raw, const RawReadSettings& settings) {
    const libraw_colordata_t& c = raw.imgdata.color;
    double black[4];
    ColourBlack(raw, black);
    const bool mono = settings.rawFlags & kRawMonochrome;
    const int32_t blackMode = (settings.rawFlags & kRawBlackLevelMask) >> kRawBlackLevelShift;
    double base = *std::min_element(black, black + 4);
    if (mono)
        for (double& b : black)
            b = base;
    if (blackMode == 1) {
        for (double& b : black)
            b = 0;
        base = 0;
    }
    double maximum = double(c.maximum);
    if (settings.rawFlags & kRawAutoSaturationOff) maximum = base + 0xFFFF;
    const double zero = std::trunc(settings.offset);
    double shift = 0;
    if (zero != 0 || settings.gain != 1.0) {
        shift = zero;
        maximum = std::max(base + zero + 1, (maximum - base) / settings.gain + base + zero);
    }
    double mul[4] = {1, 1, 1, 1};
    if (!mono && !(settings.rawFlags & kRawCameraWhiteBalanceOff)) {
        for (int32_t i = 0; i < 4; ++i)
            mul[i] = c.pre_mul[i] > 0 ? c.pre_mul[i] : (i == 3 ? mul[1] : 1.0);
        const double largest = *std::max_element(mul, mul + 4);
        for (double& m : mul)
            m /= largest;
    }
    RawLevels levels{};
    const double range = std::max(1.0, maximum - base - shift);
    for (int32_t ch = 0; ch < 3; ++ch) {
        levels.black[ch] = float(std::clamp(black[ch] + shift, -65534.0, 65534.0));
        levels.gain[ch] = float(mul[ch] * 65535.0 / range);
    }
    return levels;
}

// Whether odd top and left margins of a Bayer file stay as the file gives them.
// LibRaw itself moves them to the next even value and shrinks the visible area;
// files read by older versions of the program keep their odd margins, which the
// image list's compatibility option asks for. Process-wide: the last decoder made
// sets it.
std::atomic<bool> keepOddMargins{true};

// LibRaw's decoder state with the program's own stages between LibRaw's own:
// the odd-margin switch around the open step, the dark, bad pixels and black
// level on the mosaic, then LibRaw's colour scaling and interpolation, its
// camera matrix kept out of the image.
class DCLibRaw : public LibRaw {
public:
    explicit DCLibRaw(const ImageFileIter* owner) : LibRaw(0) {
        set_dataerror_handler(QuietDataError, nullptr);
        if (owner) keepOddMargins = owner->oddCompatibility != 0;
    }

    // LibRaw's open step; the margins and filters as the file gives them are
    // taken from the end of LibRaw's identification and put back when the
    // switch keeps odd margins.
    int OpenFile(std::string_view path) {
        // A named pipe or device would hold the library's open.
        if (win::CheckFileKind(path) != 0) return LIBRAW_IO_ERROR;
        set_progress_handler(NoteSizes, this);
        const int result = open_file(win::PathToNative(path).c_str());
        set_progress_handler(nullptr, nullptr);
        if (result != LIBRAW_SUCCESS || !keepOddMargins || !identified) return result;
        libraw_image_sizes_t& s = imgdata.sizes;
        const bool moved = (fileSizes.top_margin & 1) || (fileSizes.left_margin & 1);
        if (moved && imgdata.idata.filters >= 1000 && !is_fuji_rotated() &&
            s.raw_width == fileSizes.raw_width && s.raw_height == fileSizes.raw_height) {
            s.top_margin = fileSizes.top_margin;
            s.left_margin = fileSizes.left_margin;
            s.width = fileSizes.width;
            s.height = fileSizes.height;
            s.iwidth = fileSizes.width;
            s.iheight = fileSizes.height;
            imgdata.idata.filters = fileFilters;
        }
        return result;
    }

    // Pixels of value 0 that the camera marks as bad take the mean of their
    // non-zero neighbours of the same colour (LibRaw's own repair).
    bool ZeroIsBad() const { return libraw_internal_data.internal_output_params.zero_is_bad != 0; }
    void RepairZeroPixels() {
        if (ZeroIsBad()) remove_zeroes();
    }

    // The black pattern folded into the per-colour black, the common part of
    // the per-colour black moved into `black`.
    void NormalizeBlack(bool mono) {
        libraw_colordata_t& c = imgdata.color;
        const uint32_t rows = c.cblack[4], cols = c.cblack[5];
        if (imgdata.idata.filters > 1000 && rows >= 1 && rows <= 2 && cols >= 1 && cols <= 2) {
            for (uint32_t y = 0; y < 2; ++y)
                for (uint32_t x = 0; x < 2; ++x) {
                    const int colour = FC(int(y), int(x));
                    c.cblack[colour] += c.cblack[6 + (y % rows) * cols + (x % cols)];
                }
            c.cblack[4] = c.cblack[5] = 0;
        }
        const unsigned least = *std::min_element(c.cblack, c.cblack + 4);
        for (int i = 0; i < 4; ++i)
            c.cblack[i] -= least;
        c.black += least;
        const uint32_t n = c.cblack[4] * c.cblack[5];
        if (n > 0 && n <= LIBRAW_CBLACK_SIZE - 6) {
            const unsigned low = *std::min_element(c.cblack + 6, c.cblack + 6 + n);
            bool zero = true;
            for (uint32_t i = 0; i < n; ++i)
                zero = (c.cblack[6 + i] -= low) == 0 && zero;
            c.black += low;
            if (zero) c.cblack[4] = c.cblack[5] = 0;
        }
        if (mono)
            for (int i = 0; i < 4; ++i)
                c.cblack[i] = 0;
    }

    // The mosaic of `image` (each pixel's value in the word of its colour) as
    // one sample per pixel, and back.
    void MosaicOut(SampleBuffer& samples) {
        const int32_t w = imgdata.sizes.iwidth, h = imgdata.sizes.iheight;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                samples[size_t(y) * w + x] = imgdata.image[size_t(y) * w + x][COLOR(y, x)];
    }
    void MosaicIn(const SampleBuffer& samples) {
        const int32_t w = imgdata.sizes.iwidth, h = imgdata.sizes.iheight;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                imgdata.image[size_t(y) * w + x][COLOR(y, x)] = samples[size_t(y) * w + x];
    }

    // LibRaw's black subtraction, colour scaling and interpolation by the
    // decoding quality d (0 bilinear, 1 VNG, 2 PPG, 3 AHD), with an identity
    // colour matrix so that the camera's matrix never reaches the image.
    void Process(int32_t d) {
        libraw_output_params_t& o = imgdata.params;
        if (!imgdata.idata.is_foveon) {
            subtract_black_internal();
            scale_colors();
        }
        imgdata.progress_flags |= LIBRAW_PROGRESS_SCALE_COLORS;
        pre_interpolate();
        imgdata.progress_flags |= LIBRAW_PROGRESS_PRE_INTERPOLATE;
        const uint32_t filters = imgdata.idata.filters;
        if (filters != 0) {
            o.output_color = 1;
            if (d == 0)
                lin_interpolate();
            else if (d == 1 || imgdata.idata.colors > 3)
                vng_interpolate();
            else if (d == 2 && filters > 1000)
                ppg_interpolate();
            else if (filters == 9)
                xtrans_interpolate(1);
            else
                ahd_interpolate();
        }
        if (o.use_fuji_rotate) fuji_rotate();
        auto& histogram = libraw_internal_data.output_data.histogram;
        if (!histogram)
            histogram = static_cast<int(*)[LIBRAW_HISTOGRAM_SIZE]>(malloc(sizeof(*histogram) * 4));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                imgdata.color.rgb_cam[i][j] = i == j ? 1.0f : 0.0f;
        convert_to_rgb();
        if (o.use_fuji_rotate) stretch();
    }

private:
    static int NoteSizes(void* self, LibRaw_progress stage, int iteration, int) {
        auto* raw = static_cast<DCLibRaw*>(self);
        if (stage == LIBRAW_PROGRESS_IDENTIFY && iteration == 1) {
            raw->fileSizes = raw->imgdata.sizes;
            raw->fileFilters = raw->imgdata.idata.filters;
            raw->identified = true;
        }
        return 0;
    }

    libraw_image_sizes_t fileSizes{};
    uint32_t fileFilters = 0;
    bool identified = false;
};

// Reads a Bayer or other filtered file with LibRaw's own interpolation (decoding
// quality d ≥ 0) into the reader's pixel array, the top row of the picture at the
// array's top. The dark, bad pixels, black level, white level and gain of the
// reading settings are applied to the mosaic before LibRaw scales and
// interpolates it.
bool InterpolateWithLibRaw(DCLibRaw& raw, ImageFileIter& r, int32_t d, int32_t code) {
    libraw_data_t& data = raw.imgdata;
    if (raw.raw2image_ex(0) != LIBRAW_SUCCESS) return false;
    const bool mono = r.raw.rawFlags & kRawMonochrome;
    raw.RepairZeroPixels();
    raw.NormalizeBlack(mono);
    libraw_colordata_t& c = data.color;
    const int32_t w = data.sizes.iwidth, h = data.sizes.iheight;
    if (!ImageSizeAllowed(w, h, 1, 2, 0, 1)) return false;
    r.raw.bias = int32_t(c.black);
    // The reader's dark (on the mosaic, top row first) and its bad pixels.
    int32_t zero = int32_t(std::trunc(r.raw.offset));
    const int32_t blackMode = (r.raw.rawFlags & kRawBlackLevelMask) >> kRawBlackLevelShift;
    {
        SampleBuffer samples(size_t(int64_t{w} * h));
        raw.MosaicOut(samples);
        if (data.idata.filters > 1000 &&
            SubtractRawDark(r, samples, w, h, true, int32_t(c.black))) {
            c.maximum -= std::min(c.maximum, c.black);
            std::fill(c.cblack, c.cblack + 7, 0u);
            c.black = 0;
            zero = 0;
        } else if (blackMode == 1) {
            std::fill(c.cblack, c.cblack + 7, 0u);
            c.black = 0;
        }
        if (code >= 0) InterpolateRawBadPixels(r, samples, w, h, true, code);
        raw.MosaicIn(samples);
    }
    if (mono || (r.raw.rawFlags & kRawCameraWhiteBalanceOff))
        std::fill(c.pre_mul, c.pre_mul + 4, 1.0f);
    if (r.raw.rawFlags & kRawAutoSaturationOff) c.maximum = c.black + 0xFFFF;
    if (zero != 0 || r.raw.gain != 1.0) {
        const int64_t black = std::clamp<int64_t>(int64_t(c.black) + zero, -0xFFFE, 0xFFFE);
        const double span = (double(c.maximum) - double(c.black)) / r.raw.gain + double(black);
        c.black = unsigned(std::max<int64_t>(black, 0));
        c.maximum = unsigned(std::max(double(c.black) + 1, std::trunc(span)));
    }
    for (int i = 0; i < 4; ++i)
        c.cblack[i] += c.black;
    raw.Process(d);
    // The interpolated picture inside the crop of the bad-pixel data, top row at
    // the array's top.
    const int32_t ow = data.sizes.iwidth, oh = data.sizes.iheight;
    r.width = ow;
    r.height = oh;
    const int32_t parity = r.SetCropFromBadPixelData(1, true);
    const CropRect& rect = r.cropRect;
    const int32_t cw = rect.x1 - rect.x0, ch = rect.y1 - rect.y0;
    if (cw < 1 || ch < 1 || rect.x1 > ow || rect.y1 > oh) return false;
    std::unique_ptr<Arry> image = r.NewImageArray(cw, ch);
    if (!image) return false;
    const PixelGrid at(*image);
    for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x) {
            const uint16_t* px = data.image[size_t(rect.y0 + y) * ow + size_t(rect.x0 + x)];
            at(x, ch - 1 - y) = MakeRGB16(px[0], px[1], px[2]);
        }
    r.HoldArray(std::move(image));
    r.channels = mono ? 1 : 3;
    r.bayerResult = ((code >= 0 ? code : 0) ^ parity) | kBayerResultDecoded;
    for (int i = 0; i < 4; ++i)
        r.gains[i] = c.pre_mul[i];
    return true;
}

} // namespace

int32_t CountRawImages(std::string_view path) {
    if (win::CheckFileKind(path) != 0) return 0;
    auto raw = NewDecoder();
    if (raw->open_file(win::PathToNative(path).c_str()) != LIBRAW_SUCCESS) return 0;
    return int32_t(raw->imgdata.idata.raw_count);
}

bool LoadRaw(std::string_view path, int32_t frame, ImageFileIter& r, bool headerOnly) {
    r.SetError(nullptr);
    try {
        auto raw = std::make_unique<DCLibRaw>(&r);
        libraw_data_t& d = raw->imgdata;
        d.params.shot_select = unsigned(frame < 0 ? 0 : frame);
        d.params.use_camera_wb = 0;
        d.params.use_camera_matrix = 0;
        d.params.highlight = 1;
        const int32_t quality = GetReaderDecodingQuality(r.raw);
        d.params.user_qual = quality;
        if (raw->OpenFile(path) != LIBRAW_SUCCESS) {
            r.SetError(kRawReadError);
            return false;
        }
        CameraColours colours = SaveColours(*raw);
        const int64_t fileSize = win::StatFile(path).size;
        const int32_t W = d.sizes.width, H = d.sizes.height;
        if (!ImageSizeAllowed(d.sizes.raw_width, d.sizes.raw_height, 1, 2, fileSize,
                              kRawExpansion) ||
            !ImageSizeAllowed(W, H, 1, 2, 0, 1) || d.sizes.top_margin + H > d.sizes.raw_height ||
            d.sizes.left_margin + W > d.sizes.raw_width) {
            r.SetError(kRawReadError);
            return false;
        }
        const int32_t code = BayerCodeOf(d.idata.filters, d.idata.colors);
        r.width = W;
        r.height = H;
        r.format = (r.format & ~kImageFormatCodeMask) | kImageCameraRaw;
        r.channels = code >= 0 ? 1 : d.idata.colors;
        r.bitsPerSample = 16;
        if (d.makernotes.common.CameraTemperature > -273.0f)
            r.temperature = int32_t(d.makernotes.common.CameraTemperature);
        if (d.makernotes.common.SensorTemperature > -273.0f)
            r.temperature = int32_t(d.makernotes.common.SensorTemperature);
        if (headerOnly) {
            r.bayerResult = code;
            AppendInfo(*raw, r, colours);
            return true;
        }
        if (raw->unpack() != LIBRAW_SUCCESS) {
            r.SetError(kRawReadError);
            return false;
        }
        NoteLevels(*raw, colours);
        const libraw_rawdata_t& rd = d.rawdata;
        if (quality >= 0 && d.idata.filters != 0 && !d.idata.is_foveon && rd.raw_image &&
            (r.bayerPhase < 16 || code < 0)) {
            if (!InterpolateWithLibRaw(*raw, r, quality, code)) {
                r.SetErrorIfNone(-1, kRawReadError);
                return false;
            }
            r.format = (r.format & ~kImageFormatCodeMask) | kImageCameraRaw | kImageRawConverted |
                       kImageRawPhaseKnown;
            AppendInfo(*raw, r, colours);
            AppendCropInfo(r);
            return true;
        }
        const int32_t pitch = int32_t(rd.sizes.raw_pitch / 2);
        if (rd.raw_image && code >= 0) {
            // The visible mosaic, scaled by the camera's levels below.
            SampleBuffer samples(size_t(int64_t{W} * H));
            if (raw->ZeroIsBad()) {
                // Cameras whose zeros are dead pixels: LibRaw's repair runs on
                // its own image, which the mosaic is then taken from.
                if (raw->raw2image_ex(0) != LIBRAW_SUCCESS || d.sizes.iwidth != W ||
                    d.sizes.iheight != H) {
                    r.SetError(kRawReadError);
                    return false;
                }
                raw->RepairZeroPixels();
                raw->MosaicOut(samples);
            } else {
                for (int32_t y = 0; y < H; ++y) {
                    const uint16_t* src = rd.raw_image + int64_t{y + d.sizes.top_margin} * pitch +
                                          d.sizes.left_margin;
                    std::copy(src, src + W, samples.begin() + int64_t{y} * W);
                }
            }
            const RawLevels levels = CameraLevels(*raw, r.raw);
            if (!RawFrameToImage(r, samples, W, H, true, code, 0, &levels)) return false;
        } else if (rd.raw_image || rd.color3_image || rd.color4_image) {
            // A grey raw or a linear colour file: its values as they are.
            std::unique_ptr<Arry> image = r.NewImageArray(W, H);
            if (!image) return false;
            const int32_t step = rd.color3_image ? 3 : rd.color4_image ? 4 : 1;
            const uint16_t* base = rd.color3_image   ? &rd.color3_image[0][0]
                                   : rd.color4_image ? &rd.color4_image[0][0]
                                                     : rd.raw_image;
            const int32_t rowWords = int32_t(rd.sizes.raw_pitch / 2);
            const PixelGrid at(*image);
            for (int32_t y = 0; y < H; ++y) {
                const uint16_t* src = base + int64_t{y + d.sizes.top_margin} * rowWords +
                                      int64_t{d.sizes.left_margin} * step;
                for (int32_t x = 0; x < W; ++x, src += step)
                    at(x, H - 1 - y) = step == 1 ? MakeRGB16(src[0], src[0], src[0])
                                                 : MakeRGB16(src[0], src[1], src[2]);
            }
            r.HoldArray(std::move(image));
            r.bayerResult = -1;
        } else {
            r.SetError(kRawReadError);
            return false;
        }
        r.format = (r.format & ~kImageFormatCodeMask) | kImageCameraRaw | kImageRawConverted;
        r.width = W;
        r.height = H;
        AppendInfo(*raw, r, colours);
        return true;
    } catch (const std::bad_alloc&) {
        r.SetError(kRawReadError);
    } catch (...) {
        r.SetError(kRawReadError);
    }
    return false;
}
