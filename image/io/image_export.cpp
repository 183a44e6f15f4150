// Image writers by type code, the XDF array file and the Windows bitmap writer.
#include "image/io/image_export.h"

#include "core/arrays/arry.h"
#include "datafiles/xdf_container.h"
#include "image/calib/pixels/image_iter.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_formats.h"
#include "image/io/jpeg_file.h"
#include "image/io/png_file.h"
#include "image/io/raw_frame.h"
#include "image/io/tiff_file.h"
#include "platform/files/native_path.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Id = ImageFormatId;

// The returned pointer goes straight into the exported extension arrays below, so the format's
// entry must keep its text for as long as the program runs.
const char* SaveExtension(ImageFormatId id) {
    return ImageFormatOf(id).saveExtension;
}

// One entry of a save filter: the label, then the format's patterns with the
// extension it writes first.
std::string SaveEntry(const char* label, ImageFormatId id,
                      PatternOrder order = PatternOrder::kSaveFirst) {
    // Each entry is a label and its patterns, both closed by a bar, so entries can be joined with
    // plain `+` and a literal can follow directly.
    return std::string(label) + "|" + ImageFilterPatterns({id}, order) + "|";
}

// The first eight entries stand in the order of kImageSaveExtensions: entry 0 is 16-bit PNG, entry
// 4 is 8-bit TIFF, entry 7 is XDF. The two entries after them, for all image files and all files,
// have no extension there. An entry added or moved among the first eight needs the same change in
// that array.
const std::string kSaveFilterText =
    SaveEntry("PNG - 16-Bit Farbtiefe (*.png)", Id::kPng) +
    SaveEntry("PNG - 8-Bit Farbtiefe (*.png)", Id::kPng) +
    SaveEntry("JPG - JPEG komprimiert (*.jpg)", Id::kJpeg, PatternOrder::kSaveOnly) +
    SaveEntry("TIFF - 16-Bit Farbtiefe (*.tif, *.tiff)", Id::kTiff) +
    SaveEntry("TIFF - 8-Bit Farbtiefe (*.tif)", Id::kTiff, PatternOrder::kSaveOnly) +
    SaveEntry("FITS - FITS Datei (16 Bit) (*.fits, *.fit *.fts)", Id::kFits) +
    SaveEntry("BMP - Windows Bitmap (*.bmp)", Id::kBmp) +
    "XDF - Velquo Datenfeld (*.xdf)|*.xdf|Bilddateien (*.bmp, *.png, *.jpg, *.tif, *.fits, *.mlv, "
    "*.avi)|" +
    ImageFilterPatterns({Id::kBmp, Id::kPng, Id::kJpeg, Id::kTiff, Id::kFits, Id::kAvi, Id::kMlv},
                        PatternOrder::kSaveFirst) +
    "|Alle Dateien (*.*)|*.*|";
const std::string kWeightsFilterText =
    SaveEntry("PNG - 16 Bit Farbtiefe (*.png)", Id::kPng) +
    SaveEntry("TIFF - 16 Bit Farbtiefe (*.tif, *.tiff)", Id::kTiff) +
    SaveEntry("FITS - 16 Bit Farbtiefe (*.fits, *.fit *.fts)", Id::kFits) +
    "XDF - Velquo Datenfeld (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|";
// TIFF comes first here, unlike in the weights filter, and kStackExportExtensions follows this
// order.
const std::string kStackFilterText =
    SaveEntry("TIFF - 32-Bit Farbtiefe (*.tif, *.tiff)", Id::kTiff) +
    SaveEntry("FITS - 32-Bit Farbtiefe (*.fits, *.fit *.fts)", Id::kFits) +
    SaveEntry("PNG - 16-Bit Farbtiefe (*.png)", Id::kPng) +
    "XDF - Velquo/Korvist Datenfeld (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|";

} // namespace

// Points into the string above, which must therefore be defined earlier in this file and never
// change.
const char* const kImageSaveFilter = kSaveFilterText.c_str();
const char* const kImageSaveExtensions[8] = {SaveExtension(Id::kPng),  SaveExtension(Id::kPng),
                                             SaveExtension(Id::kJpeg), SaveExtension(Id::kTiff),
                                             SaveExtension(Id::kTiff), SaveExtension(Id::kFits),
                                             SaveExtension(Id::kBmp),  "xdf"};
const char* const kWeightsExportFilter = kWeightsFilterText.c_str();
const char* const kWeightsExportExtensions[4] = {SaveExtension(Id::kPng), SaveExtension(Id::kTiff),
                                                 SaveExtension(Id::kFits), "xdf"};
const char* const kStackExportFilter = kStackFilterText.c_str();
const char* const kStackExportExtensions[4] = {SaveExtension(Id::kTiff), SaveExtension(Id::kFits),
                                               SaveExtension(Id::kPng), "xdf"};

const char* const kImageMemoryError = "Nicht genug Speicher verfügbar";

namespace {

// Sub-types of the data set's array: an image, and one whose fourth words are
// pixel weights.
constexpr uint16_t kXdfImageArray = 11201;
constexpr uint16_t kXdfWeightedImageArray = 11202;

// Low byte first, as the bitmap header needs on any host; the upper half of `v` is dropped.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Low byte first: 2835, which is 0x0B13, is stored as 13 0B 00 00.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// One write may take only part of the bytes, so the loop goes on from where it stopped. A result
// of 0 counts as failure, or the loop might never end.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

} // namespace

const char* WriteBmpImage(std::string_view path, const Arry& image) {
    // WriteBmpFile reads the counts of axes 0 and 1, so an array with fewer axes is turned away
    // first.
    if (image.NumDims() < 2) return kImageFileWriteError;
    dRGB16ImageIter it(&image);
    return WriteBmpFile(path, it);
}

const char* WriteBmpFile(std::string_view path, ImageIter& it) {
    const int32_t w = it.axis[0].count, h = it.axis[1].count;
    if (!ImageSizeAllowed(w, h, 1, 3, 0, 1)) return kImageFileWriteError;
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of
    // 16.
    const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    const uint64_t bits = uint64_t(stride) * uint64_t(h);
    // The header holds the file's size in 32 bits, so the sum is made in 64 bits and checked
    // before it is narrowed.
    if (bits + 54 > 0xFFFFFFFFu) return kImageFileWriteError;
    std::vector<uint8_t> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    Put32(header, 2, uint32_t(bits + 54));
    // 54 is the 14-byte file header plus the 40-byte info header; the pixels start right after
    // them.
    Put32(header, 10, 54);
    Put32(header, 14, 40);
    Put32(header, 18, uint32_t(w));
    Put32(header, 22, uint32_t(h)); // bottom-up, as the iterator's rows
    Put16(header, 26, 1);
    Put16(header, 28, 24);
    Put32(header, 34, uint32_t(bits));
    // The field counts pixels per metre: 72 / 0.0254 is about 2835.
    Put32(header, 38, 2835); // 72 dpi
    Put32(header, 42, 2835);
    std::string temp;
    const int fd = win::CreateTempBeside(path, temp);
    if (fd < 0) return kImageFileWriteError;
    bool ok = WriteAll(fd, header.data(), header.size());
    // `row` starts as zeros and the loop sets only its first w * 3 bytes, so the padding is
    // written as zero in each row.
    std::vector<uint8_t> rgb(size_t(w) * 3), row(stride, 0);
    for (int32_t y = 0; ok && y < h; ++y) {
        it.Seek(0, y);
        it.ReadRow8(rgb.data());
        for (size_t x = 0; x < size_t(w); ++x) {
            // The iterator gives red, green, blue; the bitmap stores blue, green, red.
            row[x * 3] = rgb[x * 3 + 2];
            row[x * 3 + 1] = rgb[x * 3 + 1];
            row[x * 3 + 2] = rgb[x * 3];
        }
        ok = WriteAll(fd, row.data(), row.size());
    }
    // The close stands left of `&&` so that it runs even after a failed write; an error reported
    // only at closing also fails the export.
    ok = ::close(fd) == 0 && ok;
    // Called on failure too, with `ok` false, so that the temporary file is dealt with on both
    // paths.
    if (!win::FinishTempBeside(temp, path, ok)) return kImageFileWriteError;
    return nullptr;
}

const char* WriteXdfImage(std::string_view path, const Arry& image, bool weights, const char* text,
                          bool replace) {
    xdfile file;
    const std::string name(path);
    // A string_view need not end in a null, and CreateFile takes a C string.
    if (const char* error = file.CreateFile(name.c_str(), 0, text ? text : "", replace))
        return error;
    const Arry* arrays[1] = {&image};
    const char* error = file.WriteDataSetArrays(arrays, 1, 0, text ? text : "",
                                                weights ? kXdfWeightedImageArray : kXdfImageArray);
    // The file is closed after a failed write as well, and Close is told which case it is. The
    // write's error is returned ahead of one from closing, since it came first.
    const char* closed = file.Close(error == nullptr);
    return error ? error : closed;
}

// Returns null on success, otherwise a message. `alpha` and `greyOrColourWord` change meaning with
// the type: for XDF, `alpha` marks the fourth words as weights; PNG and TIFF take the word as a
// yes or no, while FITS gets its low 16 bits. JPEG and BMP use neither.
const char* WriteImageFile(int32_t type, std::string_view path, const Arry& image, bool alpha,
                           int32_t jpegQuality, int32_t greyOrColourWord, const char* text) {
    try {
        switch (type) {
        case kExportPng16:
        case kExportPng8:
            return WritePngFile(path, image, type == kExportPng16, alpha, greyOrColourWord != 0);
        case kExportJpeg: {
            dRGB16ImageIter it(&image);
            return WriteJpegFile(path, it, jpegQuality);
        }
        case kExportTiff16:
        case kExportTiff8:
            return WriteTiffImage(path, image, type == kExportTiff16, alpha, greyOrColourWord != 0,
                                  text);
        case kExportFits:
            return WriteFitsImage(path, image, alpha, uint16_t(greyOrColourWord), text,
                                  FitsWriteOptions{});
        case kExportXdf:
            return WriteXdfImage(path, image, alpha, text);
        default:
            // Any type without a case of its own is written as a bitmap.
            return WriteBmpImage(path, image);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory in a writer reaches the caller as a message like the other errors;
        // other exceptions pass through.
        return kImageMemoryError;
    }
}
