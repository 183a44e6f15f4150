// The rows of the image-format table, the lists taken from them and the image
// layer's part of the data-file probe.
#include "image/io/image_formats.h"

#include "datafiles/path_names.h"
#include "image/io/image_format_readers_p.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

namespace {

bool StartsWith(const FileProbe& probe, const char* pattern, size_t length) {
    return std::memcmp(probe.bytes, pattern, length) == 0;
}
bool StartsWith(const FileProbe& probe, const char* pattern) {
    return StartsWith(probe, pattern, std::strlen(pattern));
}

// --- Extensions -------------------------------------------------------------------

const char* const kFitsExtensions[] = {"fit", "fits", "fts", nullptr};
// Gzipped FITS files, which the reader unpacks, and fpack's files (FITS files
// of tile-compressed images, "m31.fits.fz"), which it reads as FITS.
const char* const kFitsPackedForms[] = {"fit.gz", "fits.gz", "fts.gz", "fz", nullptr};
const char* const kTiffExtensions[] = {"tif", "tiff", nullptr};
const char* const kPngExtensions[] = {"png", nullptr};
const char* const kJpegExtensions[] = {"jpg", "jpeg", nullptr};
const char* const kBmpExtensions[] = {"bmp", nullptr};
const char* const kAviExtensions[] = {"avi", nullptr};
const char* const kMlvExtensions[] = {"mlv", nullptr};
// Camera RAW files carry no signature that the probe knows; their names tell
// them, and LibRaw decides whether it can read them.
const char* const kCameraRawExtensions[] = {"cr2", "cr3", "nef", "arw", "dng",
                                            "orf", "raf", "rw2", "pef", nullptr};

// --- Signatures and names ---------------------------------------------------------

bool IsFitsName(const char* name) {
    return name && HasExtensionIn(name, kFitsExtensions);
}

// A FITS text header: with a FITS name, or a first card that says T in column 30.
bool FitsHeader(const FileProbe& p) {
    return StartsWith(p, "SIMPLE  =") &&
           (IsFitsName(p.name) || StartsWith(p, "SIMPLE  =                    T", 30));
}

// A gzipped FITS file ("m31.fits.gz"), which the FITS reader opens as it is.
bool GzippedFitsName(const char* name) {
    if (!name || !HasExtension(name, "gz")) return false;
    const std::string inner(name, std::strlen(name) - 3);
    return IsFitsName(inner.c_str());
}
bool GzippedFits(const FileProbe& p) {
    return p.count >= 2 && StartsWith(p, "\x1f\x8b", 2) && GzippedFitsName(p.name);
}

bool PngSignature(const FileProbe& p) {
    return p.count >= 8 && StartsWith(p, "\x89PNG\r\n\x1a\n", 8);
}
bool JpegSignature(const FileProbe& p) {
    return p.count >= 3 && StartsWith(p, "\xff\xd8\xff", 3);
}
// "BM" counts only after every name: texts and named files starting so are not bitmaps.
bool BmpSignature(const FileProbe& p) {
    return StartsWith(p, "BM");
}
bool MlvSignature(const FileProbe& p) {
    return StartsWith(p, "MLVI");
}
// An extension chunk of an MLV recording: "name.M00" to "name.M99".
bool IsMlvChunkName(const char* name) {
    if (!name) return false;
    const size_t n = std::strlen(name);
    if (n < 4 || name[n - 4] != '.' || (name[n - 3] != 'M' && name[n - 3] != 'm')) return false;
    return std::isdigit(static_cast<unsigned char>(name[n - 2])) &&
           std::isdigit(static_cast<unsigned char>(name[n - 1]));
}
bool AndorSignature(const FileProbe& p) {
    return StartsWith(p, "Andor Technology Multi-Channel File");
}
bool LockInSignature(const FileProbe& p) {
    return StartsWith(p, "#TSG Lock-In data");
}
// Sensor frames have no header; the two sensors' frame sizes tell them.
bool RawFrameSize(const FileProbe& p) {
    return p.length == 2888952 || p.length == 712320;
}

// --- The table --------------------------------------------------------------------

using R = ImageFormatReaders;
using Id = ImageFormatId;

// Detection walks the rows in this order at each stage, so that the raw-frame
// size comes after every signature.
constexpr ImageFormat kFormats[] = {
    {Id::kFits, kKindFits, "FITS", kFitsExtensions, "fits", kFormatByName | kFormatOwnReaders,
     nullptr, FitsHeader, GzippedFits, nullptr, R::Fits, kFitsPackedForms},
    {Id::kTiff, kKindTiff, "TIFF", kTiffExtensions, "tif",
     kFormatByName | kFormatOwnReaders | kFormatOnePicture, nullptr, nullptr, nullptr, nullptr,
     R::Tiff},
    {Id::kPng, kKindPng, "PNG", kPngExtensions, "png", kFormatOwnReaders | kFormatOnePicture,
     PngSignature, nullptr, nullptr, nullptr, R::Png},
    {Id::kJpeg, kKindJpeg, "JPEG", kJpegExtensions, "jpg", kFormatOnePicture, JpegSignature,
     nullptr, nullptr, nullptr, R::Jpeg},
    {Id::kBmp, kKindBmp, "BMP", kBmpExtensions, "bmp", kFormatByName | kFormatOnePicture, nullptr,
     nullptr, BmpSignature, nullptr, R::Bmp},
    {Id::kAvi, kKindAvi, "AVI", kAviExtensions, "avi", kFormatByName | kFormatOwnReaders, nullptr,
     nullptr, nullptr, nullptr, R::Avi},
    {Id::kMlv, kKindMlv, "MLV", kMlvExtensions, "mlv", kFormatByName | kFormatOwnReaders,
     MlvSignature, nullptr, nullptr, IsMlvChunkName, R::Mlv},
    {Id::kCameraRaw, 0, "RAW", kCameraRawExtensions, nullptr, kFormatOnePicture, nullptr, nullptr,
     nullptr, nullptr, R::CameraRaw},
    {Id::kAndor, kKindAndor, "Andor", nullptr, nullptr, kFormatOwnReaders, AndorSignature, nullptr,
     nullptr, nullptr, R::Andor},
    {Id::kLockIn, kKindLockIn, "Lock-In", nullptr, nullptr, kFormatOwnReaders, LockInSignature,
     nullptr, nullptr, nullptr, R::LockIn},
    {Id::kRawFrame, kKindRawFrame, "Sensor", nullptr, nullptr, kFormatOwnReaders, RawFrameSize,
     nullptr, nullptr, nullptr, R::RawFrame},
    {Id::kXdf, kKindXdf, "XDF", nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, R::Xdf},
};
static_assert(std::size(kFormats) == size_t(Id::kCount));

constexpr bool RowsInIdOrder() {
    for (size_t i = 0; i < std::size(kFormats); ++i)
        if (kFormats[i].id != Id(i)) return false;
    return true;
}
static_assert(RowsInIdOrder(), "the rows stand in the order of their ids");

bool HasOwnExtension(const ImageFormat& f, const char* name) {
    return f.extensions && name && HasExtensionIn(name, f.extensions);
}

void AppendPattern(std::string& patterns, const char* extension) {
    if (!patterns.empty()) patterns += ';';
    patterns += "*.";
    patterns += extension;
}

bool NamesFormatByName(const char* fileName, const char* format) {
    const ImageFormat* f = ImageFormatOfName(fileName);
    return f && std::strcmp(f->name, format) == 0;
}

// The table's hooks are in the probe whenever the table is linked in.
[[maybe_unused]] const bool kInstalled = (InstallImageFormats(), true);

} // namespace

const ImageFormat& ImageFormatOf(ImageFormatId id) {
    return kFormats[size_t(id)];
}

const ImageFormat* ImageFormatOfKind(int32_t kind) {
    if (kind == 0) return nullptr;
    for (const ImageFormat& f : kFormats)
        if (f.kind == kind) return &f;
    return nullptr;
}

const ImageFormat* ImageFormatOfName(const char* fileName) {
    for (const ImageFormat& f : kFormats)
        if (HasOwnExtension(f, fileName)) return &f;
    return nullptr;
}

bool NamesImageFormat(const char* fileName, ImageFormatId id) {
    return HasOwnExtension(ImageFormatOf(id), fileName);
}

bool NamesCodedImageFormat(const char* fileName) {
    const ImageFormat* f = ImageFormatOfName(fileName);
    return f && f->kind != 0;
}

bool SameImageFormat(const char* extension, const char* other) {
    if (!extension || !other) return false;
    if (strcasecmp(extension, other) == 0) return true;
    const std::string a = std::string(".") + extension, b = std::string(".") + other;
    const ImageFormat* f = ImageFormatOfName(a.c_str());
    return f && f == ImageFormatOfName(b.c_str());
}

namespace {

// Whether the name ends in "." + ending (case ignored) with a name before it.
bool EndsInExtension(const std::string& name, const char* ending) {
    const size_t n = std::strlen(ending);
    return name.size() > n + 1 && name[name.size() - n - 1] == '.' &&
           strcasecmp(name.c_str() + name.size() - n, ending) == 0;
}

} // namespace

std::string ImageNameStem(const std::string& fileName) {
    for (const ImageFormat& f : kFormats)
        for (const char* const* e = f.packedForms; e && *e; ++e) {
            if (!EndsInExtension(fileName, *e)) continue;
            std::string stem = fileName.substr(0, fileName.size() - std::strlen(*e) - 1);
            // "m31.fits.fz": the packed ending names no extension of its own.
            for (const char* const* own = f.extensions; own && *own; ++own)
                if (EndsInExtension(stem, *own)) {
                    stem.resize(stem.size() - std::strlen(*own) - 1);
                    break;
                }
            return stem;
        }
    const size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

std::string ImageFilterPatterns(std::initializer_list<ImageFormatId> formats, PatternOrder order,
                                bool packed) {
    std::string patterns;
    for (ImageFormatId id : formats) {
        const ImageFormat& f = ImageFormatOf(id);
        const char* first = order == PatternOrder::kListed ? nullptr : f.saveExtension;
        if (first) AppendPattern(patterns, first);
        if (order != PatternOrder::kSaveOnly || !first)
            for (const char* const* e = f.extensions; e && *e; ++e)
                if (!first || std::strcmp(*e, first) != 0) AppendPattern(patterns, *e);
        if (packed)
            for (const char* const* e = f.packedForms; e && *e; ++e)
                AppendPattern(patterns, *e);
    }
    return patterns;
}

std::string AllImageFilterPatterns() {
    std::string patterns;
    for (const ImageFormat& f : kFormats) {
        if (!f.extensions) continue;
        if (!patterns.empty()) patterns += ';';
        patterns += ImageFilterPatterns({f.id}, PatternOrder::kListed, true);
    }
    return patterns;
}

int16_t DetectImageKind(const FileProbe& probe, ProbeStage stage) {
    switch (stage) {
    case ProbeStage::kSignature:
        for (const ImageFormat& f : kFormats)
            if (f.signature && f.signature(probe)) return f.kind;
        return 0;
    case ProbeStage::kText:
        for (const ImageFormat& f : kFormats)
            if (f.textSignature && f.textSignature(probe)) return f.kind;
        return 0;
    case ProbeStage::kName:
        for (const ImageFormat& f : kFormats)
            if (((f.flags & kFormatByName) && HasOwnExtension(f, probe.name)) ||
                (f.otherName && f.otherName(probe.name)))
                return f.kind;
        for (const ImageFormat& f : kFormats)
            if (f.weakSignature && f.weakSignature(probe)) return f.kind;
        return 0;
    }
    return 0;
}

void InstallImageFormats() {
    ImageProbeHooks hooks;
    hooks.detect = DetectImageKind;
    hooks.namesFormat = NamesFormatByName;
    SetImageProbeHooks(hooks);
}
