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

bool HasDark(ImageDocument& view) {
    const MasterFrame* dark = view.Master(kMasterDark);
    return dark && !dark->IsEmpty();
}

} // namespace

bool IsRawDarkActive(ImageDocument& view, bool checkImage) {
    const ImageSettings& s = view.Settings();
    return (s.rawFlags & kRawDarkIsRaw) && (!checkImage || view.IsRawData()) &&
           (s.procFlags & kProcDarkSubtraction) && HasDark(view);
}

bool RawDarkInUse(ImageDocument& view) {
    return IsRawDarkActive(view, true) && view.IsRawMarked();
}

bool IsDarkRaw(ImageDocument& view) {
    return (view.Settings().rawFlags & kRawDarkIsRaw) && HasDark(view) &&
           (view.Master(kMasterDark)->flags & kMasterRaw);
}

DarkFrameSet& PrepareScaledDark(ImageDocument& view) {
    const ImageSettings& settings = view.Settings();
    CorrectionData& data = view.Corrections();
    DarkFrameSet& set = data.darks;
    // The set derives its darks from pixel records, which it shares.
    const Arry& darkRecords = data.dark.image.Records();
    // The set keeps its derived dark while the factors stay; another master or
    // bias (a new block) must not be used through the old one.
    const char* biasBlock = data.bias.IsEmpty() ? nullptr : data.bias.image.Data();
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

const Arry* EffectiveDark(ImageDocument& view) {
    const MasterFrame& dark = *view.Master(kMasterDark);
    if (!DarkFrameSet::IsScalingOn(view.Settings()))
        return dark.IsEmpty() ? nullptr : &dark.image.HeldForm();
    DarkFrameSet& set = PrepareScaledDark(view);
    set.ComputeScaledDark(false, 0, view.FrameTemperature(), nullptr);
    return set.derivedDark.NumDims() == 2 ? &set.derivedDark : nullptr;
}

bool SetRawDarkForReader(ImageDocument& view, ImageFileIter& reader, bool force) {
    reader.darkSource = nullptr;
    if (!(force ? HasDark(view) : IsRawDarkActive(view, false))) return false;
    try {
        reader.darkSource = &PrepareScaledDark(view);
        return true;
    } catch (const std::bad_alloc&) {
        view.ShowImageError(nullptr);
        return false;
    }
}

bool CopyRawDarkForReaders(ImageDocument& view, CorrIterCopy& corr) {
    if (!RawDarkInUse(view)) return false;
    corr.SetRawDarks(PrepareScaledDark(view));
    return true;
}

namespace {

template <class Frame> bool HasRecordedSize(const ImageDocument& view, const Frame& frame) {
    const int32_t* size = view.RecordedImageSize();
    return frame.NumDims() == 2 && frame.DimSize(0) == size[0] && frame.DimSize(1) == size[1];
}

} // namespace

bool HasRawImageSize(const ImageDocument& view, const Arry& array) {
    return HasRecordedSize(view, array);
}

// The master's shape, without turning a plane into records.
bool HasRawImageSize(const ImageDocument& view, const MasterImage& master) {
    return HasRecordedSize(view, master);
}

bool IsDarkApplicable(ImageDocument& view) {
    if (!view.IsRawData() || !HasDark(view)) return false;
    const int32_t* size = view.RecordedImageSize();
    return size[0] <= 0 || !view.HasSourceArray() ||
           HasRawImageSize(view, view.Master(kMasterDark)->image);
}
