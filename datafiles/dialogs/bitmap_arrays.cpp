/*
 * Moves pictures between the clipboard, image files and two-dimensional arrays, with QImage as the
 * form in between. The readers produce a QImage, the converters bring it to 32-bit RGB and fill a
 * freshly constructed array, and the way back builds an image from an array and writes it out.
 * Both directions flip the rows in the same way, so a picture keeps its orientation. Qt handles
 * the image formats, but TIFF also goes through libtiff: on reading when Qt has failed, on writing
 * whenever the extension names it. Failures come back as an error text or as false, and allocation
 * failures of the array are caught here.
 */
#include "datafiles/dialogs/bitmap_arrays.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "datafiles/file_errors.h"
#include "datafiles/unknown_file.h"
#include "platform/base/clipboard.h"
#include "platform/base/win_constants.h"
#include "platform/files/native_path.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <tiffio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The tag word of a 16-bit RGB pixel converted from 8-bit colours.
constexpr uint16_t kPixelTag = 0xBF8D;

// Converts the path in the same way as the calls to fopen and libtiff do, then decodes the bytes
// for Qt, so that all of them open the same file.
QString NativeName(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(win::PathToNative(name)));
}

// The image's pixel (x, y) counted from its bottom row.
QRgb PixelFromBottom(const QImage& image, int32_t x, int32_t y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(image.height() - 1 - y))[x];
}

// A width × height array of the type; false when the memory is not there.
bool MakeGrid(Arry& target, int32_t type, int32_t width, int32_t height) {
    const int32_t sizes[2] = {width, height};
    try {
        // Dimension 0 is the width. The exception ends here, so callers can return their own
        // memory text.
        target.ConstructN(type, 2, sizes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The four 16-bit words fill the 8 bytes of one double element, which is why callers make a double
// array for pixels too. The largest component, 255 * 256 = 65280, still fits a word.
void StorePixel16(Arry& target, int32_t x, int32_t y, QRgb c) {
    const uint16_t words[4] = {uint16_t(qRed(c) * 256), uint16_t(qGreen(c) * 256),
                               uint16_t(qBlue(c) * 256), kPixelTag};
    std::memcpy(target.Array2DElementPtr(x, y), words, sizeof words);
}

// White gives 255 + 65280 + 16711680 = 16777215, which a double holds exactly.
double ColourNumber(QRgb c) {
    return double(qRed(c) + 256 * qGreen(c) + 65536 * qBlue(c));
}

// Grey from colour in 8-bit units: 0.299 R + 0.587 G + 0.114 B.
double WeightedGrey(QRgb c) {
    // The factors add up to 1, so white gives 255; the result keeps its fraction.
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

bool IsTiffFile(const std::string& name) {
    char head[4] = {};
    // The kind is checked before opening, because fopen on a named pipe could block.
    if (win::CheckFileKind(name) != 0) return false;
    std::FILE* f = std::fopen(win::PathToNative(name).c_str(), "rb");
    if (!f) return false;
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // The two marks are the little-endian and big-endian headers of classic TIFF. They contain a
    // zero byte, hence memcmp, and a file shorter than four bytes does not match.
    return n == 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0);
}

// The first image of a TIFF file through libtiff, as 8-bit RGB.
const char* ReadTiffFile(const char* name, QImage& image) {
    // A frame of more pixels than this is refused before anything is allocated.
    constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
    if (win::CheckFileKind(name) != 0) return FileErrorText(kFileNotRegular);
    TIFF* tif = TIFFOpen(win::PathToNative(name).c_str(), "r");
    if (!tif) return "Die TIFF-Datei kann nicht geöffnet werden!";
    // The zeros stay when a tag is missing, and the size check below then refuses the file.
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // Widened before multiplying: 70000 × 70000 would overflow 32 bits. The limit of 2^28 pixels
    // keeps the raster of 4-byte values at 1 GiB or less.
    const uint64_t pixels = uint64_t(width) * height;
    const char* error = nullptr;
    if (width == 0 || height == 0 || pixels > kMaxPixels) {
        error = kNoBitmapText;
    } else {
        std::vector<uint32_t> raster;
        try {
            raster.resize(pixels);
        } catch (const std::bad_alloc&) {
            error = kImageMemoryText;
        }
        // ORIENTATION_TOPLEFT puts the top row first, as QImage's scan lines expect. The final 0
        // tells libtiff not to stop at a read error.
        if (!error &&
            !TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
            error = "Die TIFF-Datei kann nicht gelesen werden!";
        if (!error) {
            image = QImage(int(width), int(height), QImage::Format_RGB32);
            if (image.isNull()) error = kImageMemoryText;
        }
        for (uint32_t y = 0; !error && y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            for (uint32_t x = 0; x < width; ++x) {
                // libtiff packs its components in another order than QRgb, so they are taken out
                // with its macros and packed again; alpha is dropped.
                const uint32_t p = raster[size_t(y) * width + x];
                row[x] = qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)));
            }
        }
    }
    // Every path after a successful open arrives here, so the file is closed on errors too.
    TIFFClose(tif);
    return error;
}

// The image layer's table knows TIFF's extensions.
bool HasTiffExtension(const std::string& name) {
    // Without a namesFormat function no name counts as TIFF, and WriteImageFile goes on to Qt's
    // writer.
    const auto namesFormat = ImageProbe().namesFormat;
    return namesFormat && namesFormat(name.c_str(), "TIFF");
}

// The image as an 8-bit RGB TIFF through libtiff, into a temporary file in the
// target's folder that is renamed over the target when complete.
bool WriteTiffFile(const QImage& source, const std::string& name) {
    // Format_RGB888 has three bytes per pixel in the order R, G, B, matching the contiguous 8-bit
    // samples declared below.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    if (image.isNull()) return false;
    std::string temp;
    const int fd = win::CreateTempBeside(name, temp);
    if (fd < 0) return false;
    // On success the TIFF handle takes over the descriptor; on failure it must be closed here.
    TIFF* tif = TIFFFdOpen(fd, temp.c_str(), "w");
    if (!tif) {
        ::close(fd);
        return win::FinishTempBeside(temp, name, false);
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    bool ok = true;
    std::vector<uint8_t> row(size_t(image.width()) * 3);
    for (int y = 0; ok && y < image.height(); ++y) {
        // Qt pads scan lines to 4 bytes, so just the pixel bytes are copied: 15 of 16 for a width
        // of 5. The copy also gives libtiff a buffer it may change.
        std::memcpy(row.data(), image.constScanLine(y), row.size());
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    // TIFFClose reports no result, so the flush is what reveals a failure in the last writes. It
    // stands before ok in the expression and therefore runs even after a failed line.
    ok = TIFFFlush(tif) == 1 && ok;
    TIFFClose(tif); // closes the descriptor as well
    return win::FinishTempBeside(temp, name, ok);
}

} // namespace

bool IsGreyImage(const QImage& source) {
    // Converting first means that palette images are compared by their colours and not by their
    // indexes. An image without lines counts as grey.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qRed(row[x]) != qGreen(row[x]) || qGreen(row[x]) != qBlue(row[x])) return false;
    }
    return true;
}

const char* ImportBitmapToArray(win::Window* parent, const QImage& bitmap, Arry& target,
                                uint32_t flags) {
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0) return kNoBitmapText;
    const QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
    bool grey = (flags & kBitmapToGrey) != 0;
    // The scan of all pixels comes last, so it runs only when the question could really be asked.
    // Without a parent there is no question, and colour numbers are stored.
    if (!grey && !(flags & kBitmapToPixels) && (flags & kBitmapAskGrey) && parent &&
        IsGreyImage(image)) {
        // The depth comes from the original bitmap, as the converted one is always 32 bits deep.
        // The cap leaves out the extra byte: 32 bits give 2^24 = 16777216 colours, 8 bits give
        // 256.
        const int bits = bitmap.depth() > 24 ? 24 : bitmap.depth();
        char text[200];
        std::snprintf(text, sizeof text,
                      "Bitmap-Grafik mit %.0f Farben (oder Grauwerten) gelesen.\nRGB-Farbwerte "
                      "in 256 Graustufen umrechnen?",
                      std::pow(2.0, bits));
        grey = win::ShowMessageBox(parent, text,
                                   "Bitmap-Import:", win::MB_YESNO | win::MB_ICONQUESTION) ==
               win::IDYES;
    }
    const int32_t width = image.width();
    const int32_t height = image.height();
    // Pixels take precedence: with kBitmapToPixels set, the grey flag has no effect in the loop.
    const bool pixels = (flags & kBitmapToPixels) != 0;
    if (!MakeGrid(target, kArryDouble, width, height)) return kBitmapMemoryText;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const QRgb c = PixelFromBottom(image, x, y);
            if (pixels)
                StorePixel16(target, x, y, c);
            else
                *static_cast<double*>(target.Array2DElementPtr(x, y)) =
                    grey ? WeightedGrey(c) : ColourNumber(c);
        }
    return nullptr;
}

bool ClipboardHasBitmap(win::HWND window) {
    // A blocked clipboard also gives false here; ReadClipboardBitmap tells the two cases apart.
    if (!win::Clipboard::Open(window)) return false;
    const bool has = win::Clipboard::IsFormatAvailable(win::CF_DIB);
    win::Clipboard::Close();
    return has;
}

bool ReadClipboardBitmap(win::HWND window, QImage& bitmap, bool& blocked) {
    blocked = false;
    if (!win::Clipboard::Open(window)) {
        blocked = true;
        return false;
    }
    std::vector<char> data;
    const bool found = win::Clipboard::GetData(win::CF_DIB, data);
    // The data is already copied, so the clipboard is released before the image is decoded.
    win::Clipboard::Close();
    // The desktop's clipboard hands images over as PNG bytes.
    return found &&
           bitmap.loadFromData(reinterpret_cast<const uchar*>(data.data()), int(data.size()));
}

const char* ReadImageFile(const char* name, QImage& image) {
    // Static because the caller gets a pointer into it; the text lasts until the next read that
    // fails this way.
    static std::string message;
    QImageReader reader(NativeName(name ? name : ""));
    // The contents decide the format, so a file with a wrong extension can still be read.
    reader.setDecideFormatFromContent(true);
    if (reader.read(&image)) return nullptr;
    // Qt has failed at this point. A TIFF gets a second attempt through libtiff, whose error then
    // replaces Qt's.
    if (IsTiffFile(name ? name : "")) {
        if (const char* error = ReadTiffFile(name, image)) return error;
        return nullptr;
    }
    message = "Die Bilddatei kann nicht gelesen werden: " + win::FromQString(reader.errorString());
    return message.c_str();
}

const char* ImageToArray(const QImage& source, int32_t mode, Arry& target) {
    if (source.isNull()) return kNoBitmapText;
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return kImageMemoryText;
    const int32_t width = image.width();
    const int32_t height = image.height();
    if (!MakeGrid(target, kArryDouble, width, height)) return kImageMemoryText;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const QRgb c = PixelFromBottom(image, x, y);
            double* element = static_cast<double*>(target.Array2DElementPtr(x, y));
            // The grey factors work on the 16-bit words (the bytes × 256) and give
            // 8-bit units with a fraction.
            const double r = qRed(c) * 256.0, g = qGreen(c) * 256.0, b = qBlue(c) * 256.0;
            // The mode picks what the 8 bytes of the element hold: four words for kImageColour16,
            // otherwise a double.
            switch (mode) {
            case kImageColour16:
                StorePixel16(target, x, y, c);
                break;
            case kImageGreyWeighted:
                *element = 0.00116796875 * r + 0.002292879184406859 * g + 0.0004453125 * b;
                break;
            // The factor is 1 / (3 * 256): white sums to 195840 and gives 255.
            case kImageGreyMean:
                *element = (r + g + b) * 0.001302083333;
                break;
            // Takes kImageColour8 and any unknown mode.
            default:
                *element = ColourNumber(c);
                break;
            }
        }
    return nullptr;
}

bool ArrayToImage(const Arry& array, QImage& image) {
    if (array.NumDims() != 2) return false;
    const int32_t width = array.DimSize(0);
    const int32_t height = array.DimSize(1);
    if (width <= 0 || height <= 0) return false;
    image = QImage(width, height, QImage::Format_RGB32);
    if (image.isNull()) return false;
    for (int32_t y = 0; y < height; ++y) {
        // Array row 0 goes to the last scan line, the reverse of PixelFromBottom.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(height - 1 - y));
        for (int32_t x = 0; x < width; ++x) {
            const double v = array.Array2DElement(x, y);
            // Out of range and NaN give black rather than an undefined conversion.
            const int64_t n = std::isfinite(v) && std::fabs(v) < 9.2e18 ? int64_t(v) : 0;
            // 197121 = 1 + 2 * 256 + 3 * 65536 gives red 1, green 2 and blue 3. Bits above the
            // lowest 24 are ignored, so 16777216 is black again.
            row[x] = qRgb(int(n & 255), int((n >> 8) & 255), int((n >> 16) & 255));
        }
    }
    return true;
}

bool WriteImageFile(const QImage& image, const std::string& name) {
    if (HasTiffExtension(name)) return WriteTiffFile(image, name);
    QSaveFile file(NativeName(name));
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray format = "BMP";
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    // A dot counts only after the last separator: "pics.old/image" has no extension and becomes a
    // BMP.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const QByteArray ext = QByteArray::fromStdString(name.substr(dot + 1)).toLower();
        // Qt lists its formats in lower case, which is why the extension was lowered.
        if (QImageWriter::supportedImageFormats().contains(ext)) format = ext;
    }
    QImageWriter writer(&file, format);
    if (!writer.write(image)) {
        // Cancelling discards the temporary file, so the old target survives.
        file.cancelWriting();
        return false;
    }
    // Only the commit puts the new file in place, and its result covers late write errors.
    return file.commit();
}
