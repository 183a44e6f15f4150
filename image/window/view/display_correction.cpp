// The master dark and flat applied to an image: for the result image and, while
// the settings switch them on, for the display.
#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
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

// The dark to subtract: the derived dark (scaled for weight, or for the frame's
// sensor temperature) when the settings ask for one, else the master dark.
const Arry* DarkSource(ImageDocument& doc, const MasterFrame& dark) {
    const Arry* scaled = EffectiveDark(doc);
    // Without a derived dark while scaling is on: the records the set shares.
    return scaled ? scaled : &dark.image.Records();
}

// The dark applied after decoding: not when the reader subtracted it from the
// raw data already.
bool DarkAfterDecoding(ImageDocument& doc, const MasterFrame& dark) {
    return !dark.IsEmpty() && (doc.Settings().procFlags & kProcDarkSubtraction) &&
           !RawDarkInUse(doc);
}

// The flat divided into the displayed picture.
bool FlatInUse(ImageDocument& doc, const MasterFrame& flat) {
    return !flat.IsEmpty() && (doc.Settings().procFlags & kProcFlatField);
}

} // namespace

bool DisplayCorrectionWanted(ImageDocument& doc) {
    return DarkAfterDecoding(doc, *doc.Master(kMasterDark)) ||
           FlatInUse(doc, *doc.Master(kMasterFlat));
}

namespace {

// Where each master in use lies under the image (MasterPartUnderImage): its
// rectangle in `rect` and `at` pointing at it when the master is the whole area
// the crop was cut from, `at` null when it has the image's size. False when a
// master in use fits the image neither way.
struct MasterPlaces {
    ArrRect darkRect{}, flatRect{};
    const ArrRect* dark = nullptr;
    const ArrRect* flat = nullptr;
};

bool PlaceUnder(ImageDocument& doc, const MasterImage& master, const Arry& image, ArrRect& rect,
                const ArrRect*& at) {
    bool cut = false;
    if (image.NumDims() != 2 || !MasterPartUnderImage(doc, master.HeldForm(), image.DimSize(0),
                                                      image.DimSize(1), rect, cut))
        return false;
    at = cut ? &rect : nullptr;
    return true;
}

bool PlaceMasters(ImageDocument& doc, const Arry& image, bool useDark, bool useFlat,
                  MasterPlaces& places) {
    return (!useDark ||
            PlaceUnder(doc, doc.Master(kMasterDark)->image, image, places.darkRect, places.dark)) &&
           (!useFlat ||
            PlaceUnder(doc, doc.Master(kMasterFlat)->image, image, places.flatRect, places.flat));
}

} // namespace

bool CorrectWithMasters(ImageDocument& doc, Arry& image) {
    const MasterFrame& dark = *doc.Master(kMasterDark);
    const MasterFrame& flat = *doc.Master(kMasterFlat);
    const bool useDark = DarkAfterDecoding(doc, dark);
    const bool useFlat = FlatInUse(doc, flat);
    if (!useDark && !useFlat) return true;
    // Masters of the whole area a crop was cut from correct through the part
    // under the image; others are walked from their corner as before.
    MasterPlaces places;
    PlaceMasters(doc, image, useDark, useFlat, places);
    CorrIterCopy corr;
    if (!CopyMasterCorrection(doc, corr, useDark ? DarkSource(doc, dark) : nullptr, false,
                              places.dark, places.flat))
        return false;
    // The image may share its block with the window's source: that stays as it is.
    image.MakeUnique();
    corr.CorrectImage(image, nullptr);
    return true;
}

bool DisplayCorrection(ImageDocument& doc, const Arry& image, Arry& corrected) {
    const MasterFrame& dark = *doc.Master(kMasterDark);
    const MasterFrame& flat = *doc.Master(kMasterFlat);
    const bool useDark = DarkAfterDecoding(doc, dark);
    const bool useFlat = FlatInUse(doc, flat);
    if (!useDark && !useFlat) return false;
    // Masters that fit the image neither as they are nor through the crop's
    // part are not applied.
    MasterPlaces places;
    if (!PlaceMasters(doc, image, useDark, useFlat, places)) return false;
    corrected.Copy(image, 0);
    return CorrectWithMasters(doc, corrected);
}
