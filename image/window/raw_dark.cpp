/*
 * Decides whether the master dark is subtracted from sensor data before decoding, and supplies the
 * dark frames for it. The window's settings, its master dark and the mark on the loaded image give
 * the answer. Readers, correction copies and EffectiveDark all get their frames through
 * PrepareScaledDark, which refreshes the one DarkFrameSet held in the document's corrections. A
 * derived dark is therefore shared between them and lasts until its master, its bias or the
 * scaling changes.
 */
#include "image/window/raw_dark.h"
#include "image/calib/masters/master_frame.h"

#include "core/arrays/arry.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/correction/dark_frame_set.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/image_file_iter.h"
#include "image/window/document/image_document.h"

#include <new>

namespace {

bool HasDark(ImageDocument& doc) {
    const MasterFrame* dark = doc.Master(kMasterDark);
    return dark && !dark->IsEmpty();
}

} // namespace

bool IsRawDarkActive(ImageDocument& doc, bool checkImage) {
    const ImageSettings& s = doc.Settings();
    return (s.rawFlags & kRawDarkIsRaw) && (!checkImage || doc.IsRawData()) &&
           (s.procFlags & kProcDarkSubtraction) && HasDark(doc);
}

bool RawDarkInUse(ImageDocument& doc) {
    return IsRawDarkActive(doc, true) && doc.IsRawMarked();
}

bool IsDarkRaw(ImageDocument& doc) {
    // HasDark comes before the flags are read, because it also rules out a null master.
    return (doc.Settings().rawFlags & kRawDarkIsRaw) && HasDark(doc) &&
           (doc.Master(kMasterDark)->flags & kMasterRaw);
}

DarkFrameSet& PrepareScaledDark(ImageDocument& doc) {
    const ImageSettings& settings = doc.Settings();
    CorrectionData& data = doc.Corrections();
    DarkFrameSet& set = data.darks;
    // The set derives its darks from pixel records, which it shares.
    const Arry& darkRecords = data.dark.image.Records();
    // The set keeps its derived dark while the factors stay; another master or
    // bias (a new block) must not be used through the old one.
    const char* biasBlock = data.bias.IsEmpty() ? nullptr : data.bias.image.Data();
    // Compares block addresses, not pixels, and must run before the copies below replace the old
    // addresses. Removing the bias makes biasBlock null, which differs from the old block and
    // drops the derived dark.
    if (set.masterDark.Data() != darkRecords.Data() || set.bias.Data() != biasBlock)
        set.FreeDerived();
    if (DarkFrameSet::IsScalingOn(settings))
        set.TakeSettings(settings);
    else
        set.FreeDerived();
    set.masterDark.Copy(darkRecords, 4);
    if (!data.bias.IsEmpty())
        set.bias.Copy(data.bias.image, 4);
    else
        set.bias.Reset();
    return set;
}

const Arry* EffectiveDark(ImageDocument& doc) {
    const MasterFrame& dark = *doc.Master(kMasterDark);
    if (!DarkFrameSet::IsScalingOn(doc.Settings()))
        return dark.IsEmpty() ? nullptr : &dark.image.HeldForm();
    DarkFrameSet& set = PrepareScaledDark(doc);
    set.ComputeScaledDark(false, 0, doc.FrameTemperature(), nullptr);
    // A derived dark that is not two-dimensional was not formed; the unscaled master is not used
    // in its place.
    return set.derivedDark.NumDims() == 2 ? &set.derivedDark : nullptr;
}

bool SetRawDarkForReader(ImageDocument& doc, ImageFileIter& reader, bool force) {
    // Cleared first, so that a false return leaves no dark from earlier use in the reader.
    reader.darkSource = nullptr;
    if (!(force ? HasDark(doc) : IsRawDarkActive(doc, false))) return false;
    try {
        // The reader gets a pointer to the document's own set, so the document must outlive that
        // use.
        reader.darkSource = &PrepareScaledDark(doc);
        return true;
    } catch (const std::bad_alloc&) {
        doc.ShowImageError(nullptr);
        return false;
    }
}

bool CopyRawDarkForReaders(ImageDocument& doc, CorrIterCopy& corr) {
    if (!RawDarkInUse(doc)) return false;
    corr.SetRawDarks(PrepareScaledDark(doc));
    return true;
}

namespace {

template <class Frame> bool HasRecordedSize(const ImageDocument& doc, const Frame& frame) {
    const int32_t* size = doc.RecordedImageSize();
    return frame.NumDims() == 2 && frame.DimSize(0) == size[0] && frame.DimSize(1) == size[1];
}

} // namespace

bool HasRawImageSize(const ImageDocument& doc, const Arry& array) {
    return HasRecordedSize(doc, array);
}

// The master's shape, without turning a plane into records.
bool HasRawImageSize(const ImageDocument& doc, const MasterImage& master) {
    return HasRecordedSize(doc, master);
}

bool IsDarkApplicable(ImageDocument& doc) {
    if (!doc.IsRawData() || !HasDark(doc)) return false;
    const int32_t* size = doc.RecordedImageSize();
    // A recorded first size of 0 or less means no size is known, and the comparison is skipped.
    return size[0] <= 0 || !doc.HasSourceArray() ||
           HasRawImageSize(doc, doc.Master(kMasterDark)->image);
}
