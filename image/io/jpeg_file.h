// JPEG images through libjpeg: the decompressor that the image loaders drive row by
// row, with the error exit that jumps back to the loader instead of ending the
// program, and the writer of exported images.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>

class Arry;
class ImageIter;

// libjpeg's error manager followed by the jump buffer the error exit returns to.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Whether a JPEG whose header gives `width` x `height` can be decoded from
// `fileBytes` of compressed data: at most 2^28 pixels, and at most 1024 pixels
// per byte, twice what the coding of a complete file packs at the most; a
// damaged header asking for gigabytes is refused before libjpeg allocates its
// buffers.
bool JpegSizeFits(int64_t width, int64_t height, int64_t fileBytes);

// Never returns: jumps to the jump buffer behind the error manager with 1.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo);

// The decompressor of an image loader. The loader sets the jump point
// (setjmp(reader.error.jump)) before every libjpeg call and reports
// kJpegReadError when it is reached; destroying the reader then releases libjpeg's
// state and closes the stream.
class JpegReader {
public:
    JpegReader();
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // Opens a program path for reading; false when it cannot be opened.
    bool Open(std::string_view path);
    // Creates the decompression object; afterwards the loader attaches the stream
    // (jpeg_stdio_src) and reads the header.
    void Setup();
    // Reads the next scanline into the buffer.
    void ReadScanline();
    // Rewinds the stream and reads its marker sections; when the start of the scan
    // was reached, `info` is replaced by the description of the metadata and the
    // result is true; otherwise `info` stays and the result is false.
    bool ReadExifInfo(std::string& info);

    JpegErrorManager error;
    jpeg_decompress_struct cinfo;
    std::FILE* file = nullptr;
    std::vector<JSAMPLE> scanline;
    bool created = false;
};

extern const char* const kJpegReadError;
extern const char* const kJpegWriteError;
extern const char* const kImageFileWriteError;

// Reads a JPEG file into `image`, a width × height array of dRGB16 pixels (8-bit
// samples shifted left by 8, R = G = B for grey files) with the file's top row as
// the array's last row; `info`, when given, receives the description. Returns null
// or an error text; `image` is changed only on success.
const char* LoadJpegImage(std::string_view path, Arry& image, std::string* info);

// Writes the iterator's image (its rows run bottom-up) as a baseline RGB JPEG of
// `quality` (0 … 100, passed to libjpeg unchanged) into a temporary file beside
// `path` that replaces it when complete. Returns null, kImageFileWriteError when
// the file cannot be made, or kJpegWriteError on a libjpeg error; an existing file
// is left as it was on failure.
const char* WriteJpegFile(std::string_view path, ImageIter& it, int32_t quality);
