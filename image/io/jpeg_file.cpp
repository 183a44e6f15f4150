// The libjpeg decompressor of the image loaders with its jumping error exit, a
// loader into dRGB16 arrays, and the JPEG writer of exported images.
#include "image/io/jpeg_file.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "image/calib/pixels/image_iter.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/exif_info.h"
#include "image/io/temp_stream_p.h"
#include "platform/files/native_path.h"

#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const kJpegReadError = "Kann JPEG-Datei nicht lesen!";
const char* const kJpegWriteError = "Kann JPEG-Datei nicht schreiben!";
const char* const kImageFileWriteError = "Fehler beim Schreiben der Bilddatei!";

namespace {

// Warnings of damaged data are not printed; errors jump back to the caller.
void SilentMessage(j_common_ptr) {}

void InstallErrorExit(JpegErrorManager& error, j_common_ptr cinfo) {
    cinfo->err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegErrorExit;
    error.pub.output_message = SilentMessage;
}

// Pixels of a decoded image at the most (a 2 GB array): larger headers are refused
// before anything is allocated.
constexpr int64_t kMaxJpegPixels = int64_t{1} << 28;
// Pixels per byte of the file at the most. Every 8 x 8 block of a complete
// file costs at least one bit of Huffman code (its DC difference), so a file
// holds at least a byte per 512 pixels; twice that is allowed. A damaged header
// asking for far more pixels than its few bytes could code is refused before
// libjpeg allocates its buffers and fills the missing data for seconds on end.
constexpr int64_t kMaxJpegPixelsPerByte = 1024;

} // namespace

bool JpegSizeFits(int64_t width, int64_t height, int64_t fileBytes) {
    if (width <= 0 || height <= 0) return false;
    const int64_t pixels = width * height; // both below 2^32: no overflow
    return pixels <= kMaxJpegPixels && pixels / kMaxJpegPixelsPerByte <= fileBytes;
}

void JpegErrorExit(j_common_ptr cinfo) {
    // The error manager is the first member of JpegErrorManager.
    auto* error = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(error->jump, 1);
}

JpegReader::JpegReader() {
    std::memset(&cinfo, 0, sizeof cinfo);
    InstallErrorExit(error, reinterpret_cast<j_common_ptr>(&cinfo));
}

JpegReader::~JpegReader() {
    if (created) jpeg_destroy_decompress(&cinfo);
    if (file) std::fclose(file);
}

bool JpegReader::Open(std::string_view path) {
    if (file) return false;
    const int fd = win::OpenFile(path, O_RDONLY);
    if (fd < 0) return false;
    file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file != nullptr;
}

void JpegReader::Setup() {
    jpeg_create_decompress(&cinfo);
    created = true;
}

void JpegReader::ReadScanline() {
    const size_t size = size_t(cinfo.output_width) * size_t(cinfo.output_components);
    if (scanline.size() < size) scanline.resize(size);
    JSAMPROW row = scanline.data();
    jpeg_read_scanlines(&cinfo, &row, 1);
}

bool JpegReader::ReadExifInfo(std::string& info) {
    if (!file) return false;
    // The decompressor may still be reading from the stream: its position is
    // given back afterwards.
    const long position = std::ftell(file);
    std::rewind(file);
    ExifInfo exif;
    const bool found = ReadJpegSections(exif, file);
    if (found) {
        info.clear();
        exif.Describe(info);
    }
    if (position >= 0) std::fseek(file, position, SEEK_SET);
    return found;
}

namespace {

// The scanlines into the rows of `image`, the first into its last row. A libjpeg
// error jumps over this frame back to the loader, so it holds nothing to destroy.
// Kept out of line: inlined into the loader its locals would share the frame of
// the jump point.
// CMYK scanlines (four samples, `inverted` as Adobe's files store them) become
// R, G, B = (1 - C) (1 - K) and so on.
[[gnu::noinline]] void DecodeRows(JpegReader& reader, Arry& image, int32_t w, int32_t h, bool cmyk,
                                  bool inverted) {
    const auto ink = [inverted](JSAMPLE v) { return inverted ? 255 - int32_t(v) : int32_t(v); };
    const auto channel = [](int32_t c, int32_t k) {
        return uint16_t(((255 - c) * (255 - k) + 127) / 255 << 8);
    };
    for (int32_t s = 0; s < h; ++s) {
        reader.ReadScanline();
        const JSAMPLE* row = reader.scanline.data();
        for (int32_t x = 0; x < w; ++x) {
            dRGB16 px;
            if (cmyk) {
                const JSAMPLE* p = row + 4 * x;
                const int32_t k = ink(p[3]);
                px = MakeRGB16(channel(ink(p[0]), k), channel(ink(p[1]), k), channel(ink(p[2]), k));
            } else {
                px = MakeRGB16(uint16_t(row[3 * x] << 8), uint16_t(row[3 * x + 1] << 8),
                               uint16_t(row[3 * x + 2] << 8));
            }
            std::memcpy(image.Array2DElementPtr(x, h - 1 - s), &px, sizeof px);
        }
    }
}

} // namespace

const char* LoadJpegImage(std::string_view path, Arry& image, std::string* info) {
    JpegReader reader;
    if (!reader.Open(path)) return kJpegReadError;
    Arry result;
    if (setjmp(reader.error.jump)) return kJpegReadError;
    reader.Setup();
    jpeg_stdio_src(&reader.cinfo, reader.file);
    jpeg_read_header(&reader.cinfo, TRUE);
    struct stat st;
    if (::fstat(::fileno(reader.file), &st) != 0 ||
        !JpegSizeFits(reader.cinfo.image_width, reader.cinfo.image_height, st.st_size))
        return kJpegReadError;
    // Print files come as CMYK, which the library gives only as it is.
    const bool cmyk =
        reader.cinfo.jpeg_color_space == JCS_CMYK || reader.cinfo.jpeg_color_space == JCS_YCCK;
    reader.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&reader.cinfo);
    const int32_t w = int32_t(reader.cinfo.output_width);
    const int32_t h = int32_t(reader.cinfo.output_height);
    if (!JpegSizeFits(w, h, st.st_size) || reader.cinfo.output_components != (cmyk ? 4 : 3))
        return kJpegReadError;
    try {
        DimSpec spec;
        spec.Set2(w, h);
        result.ConstructDims(kArryDouble, spec);
    } catch (const AnyError&) {
        return kJpegReadError;
    } catch (const std::bad_alloc&) {
        return kJpegReadError;
    }
    DecodeRows(reader, result, w, h, cmyk, reader.cinfo.saw_Adobe_marker != 0);
    jpeg_finish_decompress(&reader.cinfo);
    if (info) reader.ReadExifInfo(*info);
    image.Swap(result);
    return nullptr;
}

namespace {

// Compresses the iterator's image into an open file; false on a libjpeg error.
bool CompressJpeg(std::FILE* file, ImageIter& it, int32_t quality) {
    // libjpeg divides by the row size when it allocates the sample row: an image
    // without pixels has to be refused before.
    if (it.axis[0].count <= 0 || it.axis[1].count <= 0) return false;
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JpegErrorManager error;
    InstallErrorExit(error, reinterpret_cast<j_common_ptr>(&cinfo));
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(it.axis[0].count);
    cinfo.image_height = JDIMENSION(it.axis[1].count);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE, cinfo.image_width * 3, 1);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Image rows run bottom-up: the top row is the first scanline.
        it.Seek(0, int32_t(cinfo.image_height - cinfo.next_scanline - 1));
        it.ReadRow8(rows[0]);
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

const char* WriteJpegFile(std::string_view path, ImageIter& it, int32_t quality) {
    std::string temp;
    std::FILE* file = OpenTempStreamBeside(path, temp);
    if (!file) return kImageFileWriteError;
    const bool compressed = CompressJpeg(file, it, quality);
    const bool closed = std::fclose(file) == 0;
    if (!compressed || !closed) {
        win::FinishTempBeside(temp, path, false);
        return compressed ? kImageFileWriteError : kJpegWriteError;
    }
    if (!win::FinishTempBeside(temp, path, true)) return kImageFileWriteError;
    return nullptr;
}
