// Opening image files by type code: identification, the format table's readers
// and the frame count.
#include "core/arrays/arry.h"
#include "datafiles/unknown_file.h"
#include "image/io/avi_file.h"
#include "image/io/bmp_file.h"
#include "image/io/fits_file.h"
#include "image/io/fits_open.h"
#include "image/io/image_format_readers_p.h"
#include "image/io/image_file_iter.h"
#include "image/io/jpeg_file.h"
#include "image/io/load_finishing.h"
#include "image/io/mlv_file.h"
#include "image/io/other_sources.h"
#include "image/io/png_file.h"
#include "image/io/raw_frame.h"
#include "image/io/raw_file.h"
#include "image/io/tiff_file.h"
#include "image/io/xdf_image_file.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Preset by OpenByType before any reader runs, so a failure that sets no message of its own still
// leaves one.
const char* const kOpenPreset = "Die Bild-Datei konnte nicht geöffnet werden!";
const char* const kImageOpenError = "Die Bilddatei konnte nicht geöffnet werden!";

} // namespace

// Two results steer the callers: on 0 OpenByType fails and CountImageFileFrames returns 0, while 1
// stands for a file the probe did not know, which ends at LibRaw.
int32_t IdentifyImageFile(const char* path) {
    UnknownFile probe;
    return probe.DetectFile(path).kind;
}

// A reader may return true with an error still set, as Avi does for a header-only opening; the
// HasError test turns that into a failure.
bool ImageFileIter::OpenInfo(const char* path, int32_t frame, int32_t type) {
    return OpenByType(path, frame, type, true) && !HasError();
}

bool ImageFileIter::Load(const char* path, int32_t frame, bool sixteen, int32_t type) {
    (void)sixteen; // every reader delivers 16-bit pixel arrays
    // Only Load resets these three; OpenInfo leaves them as they were.
    cropRect = CropRect{};
    signedOffset = 0;
    zeroOffsetTaken = false;
    // A reader's true is not enough here: without a pixel source the load fails and
    // FinishLoadedImage is not run.
    if (!OpenByType(path, frame, type, false) || Kind() == kSourceNone) return false;
    FinishLoadedImage(*this);
    return true;
}

// Common path of OpenInfo and Load: resets the image's fields to defaults, settles the type code
// and hands over to the row's reader. Type 1 asks for detection. Readers set only what differs
// from the defaults, so Jpeg leaves 3 channels of 8 bits as they stand here.
bool ImageFileIter::OpenByType(const char* path, int32_t frame, int32_t type, bool headerOnly) {
    if (!path || !*path) {
        SetError(kOpenPreset);
        return false;
    }
    // The next frame of the FITS file already open.
    const bool sameFits = fits && fits->IsOpen() && path == std::string(this->path.Text());
    // Stepping through frames of the open FITS file skips the probe, which would otherwise look at
    // the file again for each frame.
    if (type == 1 && sameFits) type = kKindFits;
    Close();
    hasAlpha = 0;
    channels = 3;
    bitsPerSample = 8;
    width = height = 0;
    crop = CropMargins{};
    for (int32_t i = 0; i < 4; ++i) {
        gains[i] = 1.0f;
        blackOffsets[i] = 0;
    }
    temperature = kUnknownTemperature;
    format = 0;
    bayerResult = -1;
    SetError(kOpenPreset);
    if (type == 1) type = IdentifyImageFile(path);
    if (type == 0) return false;
    const ImageOpening opening{path, frame, headerOnly, sameFits};
    const ImageFormat* row = ImageFormatOfKind(type);
    try {
        // The camera RAW row has kind 0, for which ImageFormatOfKind gives null, so a lookup never
        // finds that row; its reader is reached through this fallback and from Tiff.
        return row ? row->read(*this, opening) : ImageFormatReaders::CameraRaw(*this, opening);
    } catch (const std::bad_alloc&) {
        // Other exceptions than bad_alloc pass on to the caller.
        SetOutOfMemory();
    }
    return false;
}

bool ImageFormatReaders::Png(ImageFileIter& it, const ImageOpening& o) {
    return ReadPngFile(o.path, it, o.headerOnly);
}

bool ImageFormatReaders::Jpeg(ImageFileIter& it, const ImageOpening& o) {
    it.SetError(nullptr);
    std::string info;
    auto image = std::make_unique<Arry>();
    // Decodes the whole picture even for a header-only opening, since the size is taken from the
    // array. The info text is requested only when the iterator has a place for it.
    if (const char* error = LoadJpegImage(o.path, *image, it.infoText ? &info : nullptr)) {
        it.SetError(error);
        return false;
    }
    it.width = image->DimSize(0);
    it.height = image->DimSize(1);
    it.format = kImageJpeg;
    if (it.infoText) it.infoText->Assign(info.c_str());
    // Hands over ownership, so the sizes above must be read first.
    if (!o.headerOnly) it.HoldArray(std::move(image));
    return true;
}

bool ImageFormatReaders::Tiff(ImageFileIter& it, const ImageOpening& o) {
    // Zero counts as success; only a negative result is a failure.
    if (IsTiffFile(o.path)) return ReadTiffFile(o.path, it, o.headerOnly, o.frame) >= 0;
    return CameraRaw(it, o); // a TIFF-based camera RAW
}

namespace {

// Why a FITS file cannot be opened: a frame beyond the pixel limit is named with
// its size and the limit, anything else in general words.
std::string FitsOpenErrorText(const char* path) {
    int64_t width = 0, height = 0;
    if (!FitsImageTooLarge(path, width, height)) return kFitsOpenError;
    // snprintf cuts the text at 319 bytes; a longer wording needs a larger buffer.
    char text[320];
    std::snprintf(text, sizeof text,
                  "Die FITS-Datei konnte nicht geöffnet werden: ihr Bild hat %lld x %lld Pixel, "
                  "mehr als die %lld Pixel (%lld x %lld), die ein Bild höchstens haben kann!",
                  static_cast<long long>(width), static_cast<long long>(height),
                  static_cast<long long>(kMaxImagePixels), static_cast<long long>(kMaxImageSide),
                  static_cast<long long>(kMaxImageSide));
    return text;
}

} // namespace

bool ImageFormatReaders::Fits(ImageFileIter& it, const ImageOpening& o) {
    it.SetError(nullptr);
    auto& fits = it.fits;
    // A reader that left out units of a gzipped file opens it again for a frame
    // beyond those it holds.
    if (!o.sameFits || (fits->LeftOut() && o.frame >= fits->FrameCount())) {
        // sameFits implies an existing reader, so only the other case can find none. Example: a
        // reader that left units out and holds 3 frames serves frame 2 as it is, but opens the
        // file again for frame 3.
        if (!fits) fits = std::make_unique<FitsReader>();
        if (fits->Open(o.path, o.frame) <= 0) {
            const char* error = fits->OpenError();
            fits->Close();
            // With the path gone, the next OpenByType cannot take this file for the one already
            // open.
            it.path.Free();
            // The reader's own reason where it has one (a packed file too large
            // to unpack), else the general one, which names a frame too large.
            it.SetError(error ? error : FitsOpenErrorText(o.path).c_str());
            return false;
        }
        // OpenByType compares against this path to set sameFits, so it is stored only after a
        // successful opening.
        it.path.Assign(o.path);
    }
    if (o.frame < 0 || o.frame >= fits->FrameCount()) {
        it.SetError(kFitsNoImageError);
        return false;
    }
    it.format = kImageFits;
    return o.headerOnly ? fits->ReadHeader(o.frame, it) : fits->ReadFrame(o.frame, it);
}

bool ImageFormatReaders::Avi(ImageFileIter& it, const ImageOpening& o) {
    it.SetError(nullptr);
    auto& avi = it.avi;
    if (!avi || !avi->IsOpen() || it.aviPath != o.path) {
        if (!avi) avi = std::make_unique<AviReader>();
        // Cleared before opening and set again only on success, so a failed opening is never
        // matched by a later call.
        it.aviPath.clear();
        if (!avi->Open(o.path, it, o.headerOnly ? AviOpening::kInformation : AviOpening::kPictures))
            return false;
        it.aviPath = o.path;
    } else {
        // OpenByType has zeroed the sizes, and a reused reader does not go through Open again, so
        // they are copied back.
        it.width = avi->width;
        it.height = avi->height;
        it.format = kImageAvi;
    }
    if (o.headerOnly) return true;
    if (it.HasError()) return false; // no frames
    return avi->ReadFrame(o.frame, it);
}

bool ImageFormatReaders::Mlv(ImageFileIter& it, const ImageOpening& o) {
    it.SetError(nullptr);
    auto& mlv = it.mlv;
    if (!mlv || !mlv->IsOpen() || it.mlvPath != o.path) {
        if (!mlv) mlv = std::make_unique<MlvReader>();
        it.mlvPath.clear();
        if (const char* error = mlv->Open(o.path, o.frame, it.mlvFrames)) {
            it.SetError(error);
            return false;
        }
        it.mlvPath = o.path;
    } else if (o.frame < 0 || o.frame >= mlv->FrameCount()) {
        // Open receives the frame number itself; a reused reader skips Open, so its range is
        // tested here.
        it.SetError(kMlvNoFrameError);
        return false;
    }
    it.width = mlv->width;
    it.height = mlv->height;
    it.channels = 1;
    it.bitsPerSample = mlv->bitsPerPixel;
    it.format = kImageMlv;
    if (o.headerOnly) return true;
    return mlv->ReadFrame(o.frame, it);
}

bool ImageFormatReaders::Andor(ImageFileIter& it, const ImageOpening& o) {
    it.SetError(nullptr);
    const int32_t count = ReadAndorFile(o.path, o.frame, &it, o.headerOnly);
    if (count <= 0) {
        it.SetErrorIfNone(-1, kImageOpenError);
        return false;
    }
    // The frame count is known only from the reading, hence the range test after it.
    if (o.frame < 0 || o.frame >= count) {
        it.SetError(kImageOpenError);
        return false;
    }
    // Swaps the low five bits for the Andor code and keeps those above: 0x206 becomes 0x200, then
    // 0x214 with code 20, then 0x614 with the monochrome bit.
    it.format = (it.format & ~kImageFormatCodeMask) | kImageAndor | kImageMonochrome;
    it.channels = 1;
    return o.headerOnly || it.Kind() != kSourceNone;
}

bool ImageFormatReaders::LockIn(ImageFileIter& it, const ImageOpening& o) {
    it.SetError(nullptr);
    return ReadTextImage(o.path, o.frame, it, o.headerOnly);
}

bool ImageFormatReaders::RawFrame(ImageFileIter& it, const ImageOpening& o) {
    it.SetError(nullptr);
    if (!ReadCameraFrame(o.path, o.frame, it, o.headerOnly)) {
        // A frame number other than 0 gets the message about a single image, matching the count of
        // 1 that CountImageFileFrames gives for this kind.
        it.SetErrorIfNone(-1, o.frame != 0 ? kTextImageOneImage : kImageOpenError);
        return false;
    }
    return true;
}

bool ImageFormatReaders::Bmp(ImageFileIter& it, const ImageOpening& o) {
    return ReadBmpFile(o.path, it, o.headerOnly);
}

bool ImageFormatReaders::Xdf(ImageFileIter& it, const ImageOpening& o) {
    return ReadXdfImageFile(o.path, o.frame, it, o.headerOnly);
}

bool ImageFormatReaders::CameraRaw(ImageFileIter& it, const ImageOpening& o) {
    // Whatever the cause, a failure ends with the general message.
    if (!LoadRaw(o.path, o.frame, it, o.headerOnly)) {
        it.SetError(kImageOpenError);
        return false;
    }
    return true;
}

// The sign differs by format and callers must allow for it: where CountFitsFrames gives 5 the
// result is -5, while AVI and XDF counts pass unchanged.
int32_t CountImageFileFrames(const char* path, int32_t type) {
    if (type == 1) type = IdentifyImageFile(path);
    if (type == 0) return 0;
    if (type == kKindXdf) {
        std::vector<int32_t> list;
        return CountXdfImageArrays(path, list);
    }
    if (type == kKindFits) return -CountFitsFrames(path);
    if (type == kKindAvi) return CountAviFrames(path, nullptr);
    if (type == kKindMlv) return -CountMlvFrames(path);
    // Frame -1 with no iterator asks for the count alone.
    if (type == kKindAndor) return -ReadAndorFile(path, -1, nullptr, true);
    if (type == kKindLockIn || type == kKindRawFrame) return 1;
    // A file the probe did not know, unless its name is that of a format the
    // probe knows by its signature.
    if (type == 1 && !NamesCodedImageFormat(path)) return -CountRawImages(path);
    // Reached by the one-picture formats with a code, such as PNG, and by unknown files with a
    // coded name: "x.png" without the PNG signature gives 0, while "x.cr2" is counted through
    // CountRawImages.
    return 0;
}
