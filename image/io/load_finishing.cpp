// Bad pixels and crop after loading.
#include "image/io/load_finishing.h"

#include "core/arrays/arry.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/io/image_file_iter.h"

#include <cstdio>
#include <memory>

namespace {

// Readers that fill the bad pixels and cut the crop themselves: camera RAW
// files and the mosaics of sensor frames (their phase known). A video's frames
// and bitmaps are frames like any file's and are filled and cut here; a grey
// bitmap handed over as a grey sensor frame is not cut by the sensor-frame
// step, one read as a mosaic is, and has its phase known.
bool FinishedByReader(const ImageFileIter& r) {
    switch (r.format & kImageFormatCodeMask) {
    case kImageCameraRaw:
    case kImageMlv:
        return true;
    default:
        return (r.format & kImageRawPhaseKnown) != 0;
    }
}

} // namespace

void FinishLoadedImage(ImageFileIter& r) {
    if (!r.badPixelData || r.Kind() == kSourceNone || FinishedByReader(r)) return;
    BadPixelReader bad;
    bad.Open(r.badPixelData);
    BadPixelCrop crop{};
    const bool cropped = BadPixelData::GetCrop(*r.badPixelData, crop) &&
                         (crop.left || crop.right || crop.top || crop.bottom);
    // A crop made while reading (rows streamed from the file) is not made again.
    const bool croppedWhileReading = r.cropRect.width != 0;
    if (bad.Count() < 1 && (!cropped || croppedWhileReading)) return;
    // Kept samples are the frame as read, before its bad pixels and crop: a
    // caller that took them for the frame (the star search of the alignment)
    // measured the whole frame about its own centre. With either to apply the
    // frame becomes pixels here, like any other.
    const Arry* loaded = r.GetArray();
    if (!loaded || loaded->NumDims() != 2) return;
    const int32_t fullWidth = r.width, fullHeight = r.height;
    const int32_t w = loaded->DimSize(0), h = loaded->DimSize(1);
    // The part of the image kept, in its own pixels; the whole image when the
    // crop does not apply.
    const auto keptRect = [&](bool filled) {
        CropRect kept{};
        if (!cropped || (!filled && croppedWhileReading)) return kept;
        r.width = w;
        r.height = h;
        r.SetCropFromBadPixelData(1, false);
        kept = r.cropRect;
        r.width = fullWidth;
        r.height = fullHeight;
        if (!(kept.x1 > kept.x0 && kept.y1 > kept.y0) ||
            (kept.x1 - kept.x0 == w && kept.y1 - kept.y0 == h))
            kept.x1 = kept.x0;
        return kept;
    };
    const auto cut = [](Arry& a, const CropRect& kept) {
        if (kept.x1 <= kept.x0) return;
        a.SubRangeN(uint32_t(kept.x0), uint32_t(kept.x1 - kept.x0), 1, 0);
        a.SubRangeN(uint32_t(kept.y0), uint32_t(kept.y1 - kept.y0), 1, 1);
    };
    auto image = std::make_unique<Arry>();
    if (bad.Count() > 0) {
        // An array of its own to fill, whole: the pixels next to the crop's edge
        // are filled from beyond it. The reader's own array is filled in place;
        // a borrowed one is the caller's and is copied.
        if (r.Kind() == kSourceHeldArray)
            image = r.ReleaseHeldArray();
        else
            image->Copy(*loaded, 0);
        image->MakeUnique();
        cut(*image, keptRect(bad.InterpolateArray(*image, -1)));
    } else {
        // A crop alone copies only the part kept, through a view of the loaded
        // array.
        Arry view;
        view.AssignFrom(*loaded, kArryShare);
        cut(view, keptRect(false));
        image->Copy(view, 0);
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
