// Opening image files by type code: identification, the per-format branches and
// the frame count.
#include "core/arrays/arry.h"
#include "datafiles/unknown_file.h"
#include "image/io/avi_file.h"
#include "image/io/bmp_file.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/jpeg_file.h"
#include "image/io/load_finishing.h"
#include "image/io/mlv_file.h"
#include "image/io/other_sources.h"
#include "image/io/png_file.h"
#include "image/io/raw_file.h"
#include "image/io/tiff_file.h"
#include "image/io/xdf_image_file.h"
#include "datafiles/path_names.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

const char* const kOpenPreset = "Die Bild-Datei konnte nicht geöffnet werden!";
const char* const kImageOpenError = "Die Bilddatei konnte nicht geöffnet werden!";

bool HasAnyExtension(const char* path, std::initializer_list<const char*> list) {
    for (const char* e : list)
        if (HasExtension(path, e)) return true;
    return false;
}

} // namespace

int32_t IdentifyImageFile(const char* path) {
    UnknownFile probe;
    return probe.DetectFile(path).kind;
}

bool ImageFileIter::OpenInfo(const char* path, int32_t frame, int32_t type) {
    return OpenByType(path, frame, type, true) && !HasError();
}

bool ImageFileIter::Load(const char* path, int32_t frame, bool sixteen, int32_t type) {
    (void)sixteen; // every reader delivers 16-bit pixel arrays
    cropRect = CropRect{};
    signedOffset = 0;
    zeroOffsetTaken = false;
    if (!OpenByType(path, frame, type, false) || Kind() == kSourceNone) return false;
    FinishLoadedImage(*this);
    return true;
}

bool ImageFileIter::OpenByType(const char* path, int32_t frame, int32_t type, bool headerOnly) {
    if (!path || !*path) {
        SetError(kOpenPreset);
        return false;
    }
    // The next frame of the FITS file already open.
    const bool sameFits = fits && fits->IsOpen() && path == std::string(this->path.Text());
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
    try {
        switch (type) {
        case kKindPng:
            return ReadPngFile(path, *this, headerOnly);
        case kKindJpeg: {
            SetError(nullptr);
            std::string info;
            auto image = std::make_unique<Arry>();
            if (const char* error = LoadJpegImage(path, *image, infoText ? &info : nullptr)) {
                SetError(error);
                return false;
            }
            width = image->DimSize(0);
            height = image->DimSize(1);
            format = kImageJpeg;
            if (infoText) infoText->Assign(info.c_str());
            if (!headerOnly) HoldArray(std::move(image));
            return true;
        }
        case kKindTiff:
            if (IsTiffFile(path)) return ReadTiffFile(path, *this, headerOnly, frame) >= 0;
            break; // a TIFF-based camera RAW
        case kKindFits: {
            SetError(nullptr);
            if (!sameFits) {
                if (!fits) fits = std::make_unique<FitsReader>();
                if (fits->Open(path) <= 0) {
                    fits->Close();
                    this->path.Free();
                    SetError(kFitsOpenError);
                    return false;
                }
                this->path.Assign(path);
            }
            if (frame < 0 || frame >= fits->FrameCount()) {
                SetError(kFitsNoImageError);
                return false;
            }
            format = kImageFits;
            return headerOnly ? fits->ReadHeader(frame, *this) : fits->ReadFrame(frame, *this);
        }
        case kKindAvi: {
            SetError(nullptr);
            if (!avi || !avi->IsOpen() || aviPath != path) {
                if (!avi) avi = std::make_unique<AviReader>();
                aviPath.clear();
                if (!avi->Open(path, *this,
                               headerOnly ? AviOpening::kInformation : AviOpening::kPictures))
                    return false;
                aviPath = path;
            } else {
                width = avi->width;
                height = avi->height;
                format = kImageAvi;
            }
            if (headerOnly) return true;
            if (HasError()) return false; // no frames
            return avi->ReadFrame(frame, *this);
        }
        case kKindMlv: {
            SetError(nullptr);
            if (!mlv || !mlv->IsOpen() || mlvPath != path) {
                if (!mlv) mlv = std::make_unique<MlvReader>();
                mlvPath.clear();
                if (const char* error = mlv->Open(path, frame, mlvFrames)) {
                    SetError(error);
                    return false;
                }
                mlvPath = path;
            } else if (frame < 0 || frame >= mlv->FrameCount()) {
                SetError(kMlvNoFrameError);
                return false;
            }
            width = mlv->width;
            height = mlv->height;
            channels = 1;
            bitsPerSample = mlv->bitsPerPixel;
            format = kImageMlv;
            if (headerOnly) return true;
            return mlv->ReadFrame(frame, *this);
        }
        case kKindAndor: {
            SetError(nullptr);
            const int32_t count = ReadAndorFile(path, frame, this, headerOnly);
            if (count <= 0) {
                SetErrorIfNone(-1, kImageOpenError);
                return false;
            }
            if (frame < 0 || frame >= count) {
                SetError(kImageOpenError);
                return false;
            }
            format = (format & ~kImageFormatCodeMask) | kImageAndor | kImageMonochrome;
            channels = 1;
            return headerOnly || Kind() != kSourceNone;
        }
        case kKindLockIn:
            SetError(nullptr);
            return ReadTextImage(path, frame, *this, headerOnly);
        case kKindRawFrame:
            SetError(nullptr);
            if (!ReadCameraFrame(path, frame, *this, headerOnly)) {
                SetErrorIfNone(-1, frame != 0 ? kTextImageOneImage : kImageOpenError);
                return false;
            }
            return true;
        case kKindBmp:
            return ReadBmpFile(path, *this, headerOnly);
        case kKindXdf:
            return ReadXdfImageFile(path, frame, *this, headerOnly);
        default:
            break;
        }
        if (!LoadRaw(path, frame, *this, headerOnly)) {
            SetError(kImageOpenError);
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        SetOutOfMemory();
    }
    return false;
}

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
    if (type == kKindAndor) return -ReadAndorFile(path, -1, nullptr, true);
    if (type == kKindLockIn || type == kKindRawFrame) return 1;
    if (type == 1 && !HasAnyExtension(path, {"bmp", "png", "tif", "tiff", "jpg", "jpeg", "avi",
                                             "fits", "fts", "fit"}))
        return -CountRawImages(path);
    return 0;
}
