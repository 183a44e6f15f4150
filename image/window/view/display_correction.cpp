// The master dark and flat applied to an image: for the result image and, while
// the settings switch them on, for the display.
#include "core/arrays/arry.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/correction/dark_frame_set.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/document/image_document.h"
#include "image/window/view/compute_image.h"
#include "image/window/raw_dark.h"
#include "image/window/stack_correction.h"

namespace {

// Asked of the master's own shape, which a master held as a plane answers
// without turning into pixel records.
bool SameSize(const MasterImage& a, const Arry& b) {
    return a.NumDims() == 2 && b.NumDims() == 2 && a.DimSize(0) == b.DimSize(0) &&
           a.DimSize(1) == b.DimSize(1);
}

// The dark to subtract: the derived dark (scaled for weight, or for the frame's
// sensor temperature) when the settings ask for one, else the master dark.
const Arry* DarkSource(ImageDocument& view, const MasterFrame& dark) {
    const Arry* scaled = EffectiveDark(view);
    // Without a derived dark while scaling is on: the records the set shares.
    return scaled ? scaled : &dark.image.Records();
}

// The dark applied after decoding: not when the reader subtracted it from the
// raw data already.
bool DarkAfterDecoding(ImageDocument& view, const MasterFrame& dark) {
    return !dark.IsEmpty() && (view.Settings().procFlags & kProcDarkSubtraction) &&
           !RawDarkInUse(view);
}

// The flat divided into the displayed picture.
bool FlatInUse(ImageDocument& view, const MasterFrame& flat) {
    return !flat.IsEmpty() && (view.Settings().procFlags & kProcFlatField);
}

} // namespace

bool DisplayCorrectionWanted(ImageDocument& view) {
    return DarkAfterDecoding(view, *view.Master(kMasterDark)) ||
           FlatInUse(view, *view.Master(kMasterFlat));
}

bool CorrectWithMasters(ImageDocument& view, Arry& image) {
    const MasterFrame& dark = *view.Master(kMasterDark);
    const MasterFrame& flat = *view.Master(kMasterFlat);
    const bool useDark = DarkAfterDecoding(view, dark);
    const bool useFlat = FlatInUse(view, flat);
    if (!useDark && !useFlat) return true;
    CorrIterCopy corr;
    if (!CopyMasterCorrection(view, corr, useDark ? DarkSource(view, dark) : nullptr, false))
        return false;
    // The image may share its block with the window's source: that stays as it is.
    image.MakeUnique();
    corr.CorrectImage(image, nullptr);
    return true;
}

bool DisplayCorrection(ImageDocument& view, const Arry& image, Arry& corrected) {
    const MasterFrame& dark = *view.Master(kMasterDark);
    const MasterFrame& flat = *view.Master(kMasterFlat);
    const bool useDark = DarkAfterDecoding(view, dark);
    const bool useFlat = FlatInUse(view, flat);
    if (!useDark && !useFlat) return false;
    // Masters of another size than the image are not applied.
    if ((useDark && !SameSize(dark.image, image)) || (useFlat && !SameSize(flat.image, image)))
        return false;
    corrected.Copy(image, 0);
    return CorrectWithMasters(view, corrected);
}
