// PNG reading and writing through libpng, with its errors caught by the jump
// buffer of each structure.
#include "image/io/png_file.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/export_rows.h"
#include "image/io/image_file_iter.h"
#include "image/io/jpeg_file.h"
#include "image/io/raw_frame.h"
#include "image/io/temp_stream_p.h"
#include "platform/files/native_path.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Decodes PNG files into the reader's pixel array and encodes pixel arrays as PNG. libpng reports
// errors by a long jump, so in both directions a state struct owns the libpng structures, one
// function makes the coding calls, and its caller sets the jump point first. On reading, DecodePng
// fills a block of rows from which ReadPngFile builds 16-bit pixels, turned upside down because
// PNG starts at the top row and the array at the bottom one. On writing, rows from
// dRGB16ExportIter go to a temporary file, which is then finished according to the outcome.
const char* const kPngReadError = "Kann PNG-Datei nicht lesen!";
const char* const kPngStructError = "Kann PNG Datenstruktur nicht initialisieren!";
const char* const kPngInfoError = "Kann PNG Info-Struktur nicht initialisieren!";
const char* const kPngCreateError = "Kann PNG-Struktur nicht anlegen!";

namespace {

// zlib cannot expand data more than about 1032 times.
constexpr int64_t kDeflateExpansion = 1100;

// Replaces libpng's default handler, which would print the warning; decoding simply goes on.
void SilentWarning(png_structp, png_const_charp) {}
// Errors go back to the caller's jump point without a printed message.
[[noreturn]] void SilentError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Owns all that a read needs. It lives in ReadPngFile's frame, outside the function the jump
// leaves, so its destructor still runs after a libpng error.
struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    ~PngReadState() {
        // The info pointer is null when only the first structure could be created.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

// The decoding steps that libpng may leave by its jump; they own nothing that
// would need unwinding.
[[gnu::noinline]] bool DecodePng(PngReadState& s, ImageFileIter& r, bool headerOnly,
                                 int64_t fileSize, int32_t& w, int32_t& h, int32_t& channels,
                                 int32_t& depth) {
    png_init_io(s.png, s.file);
    png_set_sig_bytes(s.png, 0);
    png_read_info(s.png, s.info);
    w = int32_t(png_get_image_width(s.png, s.info));
    h = int32_t(png_get_image_height(s.png, s.info));
    const int type = png_get_color_type(s.png, s.info);
    depth = png_get_bit_depth(s.png, s.info);
    const bool tRNS = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    channels = (type & PNG_COLOR_MASK_COLOR) ? 3 : 1;
    // The palette type also carries the colour bit, so -1 must overwrite the 3 just set. A
    // header-only read leaves -1 in the reader; a full read ends with 3.
    if (type == PNG_COLOR_TYPE_PALETTE) channels = -1;
    r.hasAlpha = (type & PNG_COLOR_MASK_ALPHA) || tRNS;
    r.width = w;
    r.height = h;
    r.bitsPerSample = depth;
    r.channels = channels;
    if (headerOnly) return true;
    // The dimensions come from the file, so they are checked before any buffer is sized from them,
    // for the largest case of four samples per pixel.
    if (!ImageSizeAllowed(w, h, 4, depth > 8 ? 2 : 1, fileSize, kDeflateExpansion)) return false;
    // Turns palette entries into RGB, grey below 8 bits into 8 bits and tRNS into an alpha
    // channel. `depth` keeps the file's value, such as 4, though the samples are now 8 bits wide.
    png_set_expand(s.png);
    // PNG stores 16-bit samples high byte first; ReadPngFile's `sample` expects the low byte
    // first.
    if (depth > 8) png_set_swap(s.png);
    // Must come before the row size is asked for: a 4-bit palette row of 100 pixels has 50 bytes
    // in the file but 300 after expansion to RGB.
    png_read_update_info(s.png, s.info);
    const size_t rowBytes = png_get_rowbytes(s.png, s.info);
    s.pixels.resize(rowBytes * size_t(h));
    s.rows.resize(size_t(h));
    // The pointers lead into `pixels`, which must not be resized from here on.
    for (int32_t y = 0; y < h; ++y)
        s.rows[size_t(y)] = s.pixels.data() + rowBytes * size_t(y);
    png_read_image(s.png, s.rows.data());
    png_read_end(s.png, nullptr);
    return true;
}

} // namespace

bool ReadPngFile(std::string_view path, ImageFileIter& r, bool headerOnly) {
    PngReadState s;
    const int fd = win::OpenFile(path, O_RDONLY);
    if (fd < 0 || !(s.file = ::fdopen(fd, "rb"))) {
        // Only a failed fdopen leaves the descriptor to be closed here; otherwise the stream owns
        // it.
        if (fd >= 0) ::close(fd);
        r.SetError("Die Bild-Datei konnte nicht geöffnet werden!");
        return false;
    }
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (!s.png) {
        r.SetError(kPngStructError);
        return false;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        r.SetError(kPngInfoError);
        return false;
    }
    // Limits each side on its own; the size check in DecodePng looks at both together.
    png_set_user_limits(s.png, uint32_t(kMaxImagePixels), uint32_t(kMaxImagePixels));
    png_set_chunk_malloc_max(s.png, 64u << 20);
    const int64_t fileSize = win::StatFile(path).size;
    int32_t w = 0, h = 0, channels = 0, depth = 0;
    // Returns 0 when set and non-zero when SilentError jumps back, so this branch is the exit for
    // libpng errors raised in DecodePng.
    if (setjmp(png_jmpbuf(s.png))) {
        r.SetError(kPngReadError);
        return false;
    }
    bool ok = false;
    // The row buffers can fail to allocate, which arrives as an exception and not as a jump.
    try {
        ok = DecodePng(s, r, headerOnly, fileSize, w, h, channels, depth);
    } catch (const std::bad_alloc&) {
        r.SetOutOfMemory();
        return false;
    }
    if (!ok) {
        r.SetError(kPngReadError);
        return false;
    }
    r.format = (r.format & ~kImageFormatCodeMask) | kImagePng;
    r.SetError(nullptr);
    if (headerOnly) return true;
    const bool sixteen = depth > 8;
    // Asked of libpng again because `channels` describes the file before expansion: a palette
    // image has -1 there but 3 or 4 samples here.
    const int32_t samples = int32_t(png_get_channels(s.png, s.info)); // after expansion: 1 … 4
    auto sample = [&](const png_byte* row, int64_t i) -> uint16_t {
        // Bytes 0x34, 0x12 give 0x1234; below, an 8-bit 255 becomes 65280, not 65535.
        if (sixteen) return uint16_t(row[2 * i] | (row[2 * i + 1] << 8));
        return uint16_t(row[i] << 8);
    };
    if (samples <= 2) {
        // Grey: a sensor frame, and grey with alpha keeps its alpha.
        SampleBuffer frame(size_t(int64_t{w} * h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                frame[size_t(int64_t{y} * w + x)] = sample(s.rows[size_t(y)], int64_t{x} * samples);
        // The -1 stands for no Bayer pattern.
        if (!RawFrameToImage(r, frame, w, h, true, -1)) return false;
        // Set after the conversion, so that the PNG's own code and depth stand whatever it leaves
        // there.
        r.format = (r.format & ~kImageFormatCodeMask) | kImagePng;
        r.bitsPerSample = depth;
        if (samples == 2) {
            const PixelGrid at(*r.GetArray());
            // Alpha is the second sample of each pair: pixel 10 has it at index 21. With h = 480,
            // file row 0 goes to array row 479.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    at(x, h - 1 - y).tag = sample(s.rows[size_t(y)], int64_t{x} * 2 + 1);
        }
        return true;
    }
    std::unique_ptr<Arry> image = r.NewImageArray(w, h);
    if (!image) return false;
    const PixelGrid at(*image);
    for (int32_t y = 0; y < h; ++y) {
        const png_byte* row = s.rows[size_t(y)];
        for (int32_t x = 0; x < w; ++x) {
            // Index of the pixel's first sample: x = 5 starts at 15 for RGB and at 20 with alpha.
            const int64_t i = int64_t{x} * samples;
            // Without alpha the fourth word is the program's tag, never 0.
            at(x, h - 1 - y) = dRGB16{sample(row, i), sample(row, i + 1), sample(row, i + 2),
                                      samples == 4 ? sample(row, i + 3) : dRGB16::kTag};
        }
    }
    r.HoldArray(std::move(image));
    r.width = w;
    r.height = h;
    r.channels = 3;
    r.bitsPerSample = depth;
    return true;
}

namespace {

struct PngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteState() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// One to four samples per pixel mean grey, grey with alpha, RGB and RGB with alpha, so an even
// count means alpha. Errors leave by the jump to TryEncodePng.
[[gnu::noinline]] void EncodePng(PngWriteState& s, std::FILE* file, dRGB16ExportIter& rows) {
    const bool grey = rows.SamplesPerPixel() <= 2;
    const bool alpha = rows.SamplesPerPixel() % 2 == 0;
    png_init_io(s.png, file);
    const int type = grey ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                          : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(s.png, s.info, png_uint_32(rows.RowLength()), png_uint_32(rows.Height()),
                 8 * rows.BytesPerSample(), type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The byte swap follows the header because libpng applies it only once the depth is known to
    // be 16; 8-bit rows pass unchanged.
    png_write_info(s.png, s.info);
    // The rows hold the 16-bit words in the machine's (little-endian) order.
    png_set_swap(s.png);
    for (int32_t y = 0; y < rows.Height(); ++y) {
        const uint8_t* row = rows.NextRow();
        // Sends a missing row down the same error path as libpng's own failures.
        if (!row) png_error(s.png, "no row");
        png_write_row(s.png, row);
    }
    png_write_end(s.png, s.info);
}

// False when libpng jumped back with an error.
bool TryEncodePng(PngWriteState& s, std::FILE* file, dRGB16ExportIter& rows) {
    // The jump point stays valid because this frame is still active while EncodePng runs.
    if (setjmp(png_jmpbuf(s.png))) return false;
    EncodePng(s, file, rows);
    return true;
}

} // namespace

const char* WritePngFile(std::string_view path, const Arry& image, bool sixteen, bool alpha,
                         bool grey) {
    // Checked before the temporary file is opened, so a rejected array creates nothing.
    if (image.NumDims() != 2 || image.ElemSize() != sizeof(dRGB16) || !image.Data() ||
        image.DimSize(0) <= 0 || image.DimSize(1) <= 0)
        return kImageFileWriteError;
    dRGB16ExportIter rows({sixteen ? 2 : 1, alpha, grey, true}, image);
    std::string temp;
    std::FILE* file = OpenTempStreamBeside(path, temp);
    if (!file) return kImageFileWriteError;
    const char* error = nullptr;
    {
        // The inner scope destroys the libpng structures before the stream they write to is
        // closed.
        PngWriteState s;
        s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
        if (s.png) s.info = png_create_info_struct(s.png);
        if (!s.png || !s.info) {
            error = kPngCreateError;
        } else if (!TryEncodePng(s, file, rows)) {
            error = kImageFileWriteError;
        }
    }
    // Buffered data may reach the disk only here, so a failed close counts as a failed write.
    const bool closed = std::fclose(file) == 0;
    if (!error && !closed) error = kImageFileWriteError;
    // Called after failures too, with the outcome as its last argument; an earlier error text is
    // kept.
    if (!win::FinishTempBeside(temp, path, !error) && !error) error = kImageFileWriteError;
    return error;
}
