// The master dark and flat applied to an image: for the result image and, while
// the settings switch them on, for the display.
#include "core/arrays/arry.h"
#include "image/calib/corr_iter.h"
#include "image/calib/dib.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"
#include "image/window/bitmap_view.h"
#include "image/window/compute_image.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool SameSize(const Arry& a, const Arry& b) {
    return a.NumDims() == 2 && b.NumDims() == 2 && a.DimSize(0) == b.DimSize(0) &&
           a.DimSize(1) == b.DimSize(1);
}

// The dark as the scaling asks for it: about the bias when one of the same size
// is held, else about 0. The master itself without scaling, or when it is not
// a plain pixel array.
const Arry* ScaledDark(BitmapView& view, const Arry& dark, Arry& scaled) {
    const double scale = view.Settings().darkScale;
    if (scale == 1.0 || dark.NumDims() != 2 || dark.ElemSize() != sizeof(dRGB16)) return &dark;
    const Arry& bias = view.GetMaster(kMasterBias)->image;
    const bool aboutBias = SameSize(bias, dark) && bias.ElemSize() == sizeof(dRGB16);
    scaled.Copy(dark, 0);
    scaled.MakeUnique();
    for (int32_t y = 0; y < dark.DimSize(1); ++y)
        for (int32_t x = 0; x < dark.DimSize(0); ++x) {
            dRGB16& p = *PixelAt(scaled, x, y);
            const dRGB16 zero = aboutBias ? *PixelAt(bias, x, y) : dRGB16{0, 0, 0, 0};
            for (int32_t c = 0; c < 3; ++c) {
                const double v = zero.Word(c) + scale * (double(p.Word(c)) - zero.Word(c));
                p.Word(c) = uint16_t(std::clamp(std::lround(v), 0L, 65535L));
            }
        }
    return &scaled;
}

} // namespace

bool CorrectWithMasters(BitmapView& view, Arry& image) {
    const MasterFrame& dark = *view.GetMaster(kMasterDark);
    const MasterFrame& flat = *view.GetMaster(kMasterFlat);
    const bool useDark = !dark.IsEmpty() && (view.Settings().procFlags & kProcDarkSubtraction);
    const bool useFlat = !flat.IsEmpty() && (view.Settings().procFlags & kProcFlatField);
    if (!useDark && !useFlat) return true;
    CorrIterCopy corr;
    std::vector<float> table;
    Arry scaled;
    if (useDark && !corr.SetDark(ScaledDark(view, dark.image, scaled), nullptr)) return false;
    if (useFlat) {
        if (!corr.SetFlat(&flat.image, nullptr)) return false;
        table.resize(kFlatTableSize);
        BuildFlatTable(flat.image, uint32_t(view.Settings().flatCutoff) * 256, table.data());
        corr.SetFlatTable(table.data());
    }
    corr.SetMode((useDark ? 1 : 0) | (useFlat ? 2 : 0));
    // The image may share its block with the window's source: that stays as it is.
    image.MakeUnique();
    corr.CorrectImage(image, nullptr);
    return true;
}

bool DisplayCorrection(BitmapView& view, const Arry& image, Arry& corrected) {
    const MasterFrame& dark = *view.GetMaster(kMasterDark);
    const MasterFrame& flat = *view.GetMaster(kMasterFlat);
    const uint16_t proc = view.Settings().procFlags;
    const bool useDark = (proc & kProcDarkSubtraction) && !dark.IsEmpty();
    const bool useFlat = (proc & kProcFlatField) && !flat.IsEmpty();
    if (!useDark && !useFlat) return false;
    // Masters of another size than the image are not applied.
    if ((useDark && !SameSize(dark.image, image)) || (useFlat && !SameSize(flat.image, image)))
        return false;
    corrected.Copy(image, 0);
    return CorrectWithMasters(view, corrected);
}
