// Bad pixels and crop after loading.
#include "image/io/load_finishing.h"

#include "core/arrays/arry.h"
#include "image/calib/bad_pixel_data.h"
#include "image/io/image_file_iter.h"

#include <cstdio>
#include <memory>

namespace {

// Readers that fill the bad pixels and cut the crop themselves: camera RAW
// files, the mosaics of sensor frames (their phase known), and the formats that
// have no bad-pixel step.
bool FinishedByReader(const ImageFileIter& r) {
    switch (r.format & kImageFormatCodeMask) {
    case kImageCameraRaw:
    case kImageMlv:
    case kImageAvi:
    case kImageBmp:
        return true;
    default:
        return (r.format & kImageRawPhaseKnown) != 0;
    }
}

} // namespace

void FinishLoadedImage(ImageFileIter& r) {
    // Samples kept for a caller that takes them itself stay as they are.
    if (!r.badPixelData || r.Kind() == kSourceNone || r.Kind() == kSourceSamples ||
        FinishedByReader(r))
        return;
    BadPixelReader bad;
    bad.Open(r.badPixelData);
    BadPixelCrop crop{};
    const bool cropped = BadPixelData::GetCrop(*r.badPixelData, crop) &&
                         (crop.left || crop.right || crop.top || crop.bottom);
    // A crop made while reading (rows streamed from the file) is not made again.
    const bool croppedWhileReading = r.cropRect.width != 0;
    if (bad.Count() < 1 && (!cropped || croppedWhileReading)) return;
    const Arry* loaded = r.GetArray();
    if (!loaded || loaded->NumDims() != 2) return;
    // A copy of its own: the array may be borrowed from the caller.
    auto image = std::make_unique<Arry>();
    image->Copy(*loaded, 0);
    image->MakeUnique();
    const bool filled = bad.Count() > 0 && bad.InterpolateArray(*image, -1);
    const int32_t fullWidth = r.width, fullHeight = r.height;
    const int32_t w = image->DimSize(0), h = image->DimSize(1);
    if (cropped && (filled || !croppedWhileReading)) {
        r.width = w;
        r.height = h;
        r.SetCropFromBadPixelData(1, false);
        const CropRect& rect = r.cropRect;
        if (rect.x1 > rect.x0 && rect.y1 > rect.y0 &&
            (rect.x1 - rect.x0 != w || rect.y1 - rect.y0 != h)) {
            image->SubRangeN(uint32_t(rect.x0), uint32_t(rect.x1 - rect.x0), 1, 0);
            image->SubRangeN(uint32_t(rect.y0), uint32_t(rect.y1 - rect.y0), 1, 1);
        }
        r.width = fullWidth;
        r.height = fullHeight;
    }
    const int32_t cw = image->DimSize(0), ch = image->DimSize(1);
    r.HoldArray(std::move(image));
    r.InitCursor();
    const CropMargins& m = r.crop;
    if (r.infoText && (m.left || m.right || m.top || m.bottom)) {
        char text[200];
        std::snprintf(text, sizeof text, "[%d x %d], Crop(%d, %d, %d, %d) aus [%d x %d]", cw, ch,
                      m.left, m.right, m.top, m.bottom, fullWidth, fullHeight);
        r.infoText->Append(text);
    }
}
