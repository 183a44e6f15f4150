// The image document's state and the rules that decide which image is on display.
#include "image/window/document/image_document.h"
#include "core/arrays/arry_cursor.h"
#include "core/errors/any_error.h"
#include "image/calib/pixels/document_arrays.h"
#include "image/io/image_format_word.h"
#include "image/window/document/dim_record.h"
#include "image/window/document/image_document_state.h"
#include "image/window/image_window_codes.h"
#include "shell/client/velquo_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The manual alignment defaults, 22 words.
constexpr uint16_t kManualAlignDefaults[22] = {44,     0xFFFF, 1, 1, 0, 0, 0, 3, 1, 2, 0,
                                               0x817C, 3,      0, 0, 0, 0, 1, 0, 0, 0, 0};

// The fourth word of the first pixel of a two-dimensional image.
bool FirstPixelHasWeight(const Arry* image) {
    if (!image || image->NumDims() != 2 || image->ElemSize() != 8 || image->Count() == 0)
        return false;
    uint16_t words[4];
    std::memcpy(words, image->FirstPtr(), sizeof words);
    return words[3] != kNoWeightTag;
}

} // namespace

ImageDocument::ImageDocument(ImageListOwner* listOwner) : d_(std::make_unique<Data>(listOwner)) {
    d_->settings_ = &d_->ownSettings_;
    InitImageSettings(d_->ownSettings_);
    std::memcpy(d_->manualAlign_, kManualAlignDefaults, sizeof d_->manualAlign_);
    d_->previewEntry_ = -1;
    d_->resizeFactor_ = 0.5;
    d_->alignSettings_ = DefaultAlignSettings();
    ResetStarList(0);
    d_->corrections_.darkTemperature = kNoTemperature;
    d_->corrections_.biasTemperature = kNoTemperature;
    d_->corrections_.doubling = 4.5;
}

ImageDocument::~ImageDocument() = default;

ImageSettings& ImageDocument::Settings() {
    return *d_->settings_;
}

void ImageDocument::UseSettings(ImageSettings* settings) {
    d_->settings_ = settings ? settings : &d_->ownSettings_;
}

ImageSettings& ImageDocument::OwnSettings() {
    return d_->ownSettings_;
}

const ImageSettings& ImageDocument::Settings() const {
    return *d_->settings_;
}

ImageList& ImageDocument::List() {
    return d_->list_;
}

const ImageList& ImageDocument::List() const {
    return d_->list_;
}

Arry& ImageDocument::LocalImage() {
    return d_->localImage_;
}

Arry& ImageDocument::LoadedImage() {
    return d_->loadedImage_;
}

NewStr& ImageDocument::Description() {
    return d_->description_;
}

CorrectionData& ImageDocument::Corrections() {
    return d_->corrections_;
}

AlignSettings& ImageDocument::Alignment() {
    return d_->alignSettings_;
}

Arry& ImageDocument::AlignArray() {
    return d_->alignArray_;
}

const uint16_t* ImageDocument::ManualAlignSettings() const {
    return d_->manualAlign_;
}

uint16_t* ImageDocument::ManualAlignSettings() {
    return d_->manualAlign_;
}

int32_t ImageDocument::LinkedDataSet() const {
    return d_->linkedDataSet_;
}

void ImageDocument::SetLinkedDataSet(int32_t n) {
    d_->linkedDataSet_ = n;
}

int32_t ImageDocument::PreviewEntry() const {
    return d_->previewEntry_;
}

void ImageDocument::SetPreviewEntry(int32_t slot) {
    d_->previewEntry_ = slot;
}

int32_t ImageDocument::FormatOverride() const {
    return d_->formatOverride_;
}

void ImageDocument::SetFormatOverride(int32_t code) {
    d_->formatOverride_ = code;
}

uint32_t ImageDocument::LoadedFormatWord() const {
    return d_->formatWord_;
}

int32_t ImageDocument::LoadedChannels() const {
    return d_->channelCount_;
}

int32_t ImageDocument::LoadedBitsPerSample() const {
    return d_->bitsPerSample_;
}

double ImageDocument::FrameTemperature() const {
    return d_->frameTemperature_;
}

void ImageDocument::SetFrameTemperature(double t) {
    d_->frameTemperature_ = t;
}

int32_t ImageDocument::SourceWidth() const {
    return d_->sourceWidth_;
}

int32_t ImageDocument::SourceHeight() const {
    return d_->sourceHeight_;
}

double ImageDocument::ResizeFactor() const {
    return d_->resizeFactor_;
}

void ImageDocument::SetResizeFactor(double f) {
    d_->resizeFactor_ = f;
}

uint16_t ImageDocument::JpegQuality() const {
    return d_->jpegQuality_;
}

void ImageDocument::SetJpegQuality(uint16_t quality) {
    d_->jpegQuality_ = quality;
}

bool& ImageDocument::ListFitsFlip() {
    return d_->listFitsFlip_;
}

bool& ImageDocument::ListOddCompatibility() {
    return d_->list_.rawSizeCompat;
}

uint16_t ImageDocument::AutoApplyList() const {
    return d_->autoApplyList_;
}

uint8_t ImageDocument::StarListState() const {
    return d_->starListState_;
}

const NewStr& ImageDocument::StarText() const {
    return d_->starText_;
}

bool ImageDocument::HasWeights() const {
    return d_->weightFlag_;
}

void ImageDocument::SetHasWeights(bool on) {
    d_->weightFlag_ = on;
}

bool ImageDocument::IsImageListActive() const {
    return d_->list_.active && d_->list_.Count() > 0;
}

bool ImageDocument::HasListEntries() const {
    return d_->list_.Count() > 0;
}

const int32_t* ImageDocument::RecordedImageSize() const {
    return d_->readerCrop_;
}

void ImageDocument::RecordImageSize(const int32_t values[6]) {
    std::copy(values, values + 6, d_->readerCrop_);
}

int32_t ImageDocument::FormatCode() const {
    return d_->settings_->format & kFormatDataMask;
}

StarList& ImageDocument::MasterStars() {
    return d_->masterStars_;
}

const Arry* ImageDocument::FindImageArray(const VelquoData* set) {
    if (!set) return nullptr;
    // Only arrays of the pixels painted: a table of other elements would be
    // read as pixels of another size.
    for (const Arry* a : {&set->Z, &set->Y, &set->X})
        if (IsPixelImage(*a)) return a;
    return nullptr;
}

const Arry* ImageDocument::GetSourceArray() const {
    const bool loaded = d_->loadedImage_.NumDims() > 0;
    if (d_->previewEntry_ < 0 || !loaded) {
        if (const Arry* linked = FindImageArray(LinkedSet())) return linked;
        return loaded ? &d_->loadedImage_ : nullptr;
    }
    return &d_->loadedImage_;
}

bool ImageDocument::LoadedOnDisplay() const {
    if (d_->loadedImage_.NumDims() == 0) return false;
    return d_->previewEntry_ >= 0 || (d_->linkedDataSet_ < 0 && d_->localImage_.NumDims() == 0);
}

bool ImageDocument::GetImageCopy(Arry& target, bool cutToSection, bool want16Bit) {
    const Arry* image = GetSourceArray();
    if (!image) return false;
    const uint32_t effective = FormatWord();
    const int32_t code = int32_t(effective & kFormatDataMask);
    try {
        Arry view;
        view.Copy(*image, 4);
        if (cutToSection && ActiveSection()) {
            const ImageRect& r = *ActiveSection();
            view.SubRangeN(r.x.start, r.x.count, uint32_t(r.x.step), 0);
            view.SubRangeN(r.y.start, r.y.count, uint32_t(r.y.step), 1);
        }
        target.Copy(view, want16Bit && code == 1 ? 4 : 0);
        if (code == 1) return true;
        ValuesToPixelWords(target, code);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const ArryError& e) {
        if (e.Code() != ArryError::kOutOfMemory) throw;
    }
    target.Reset();
    ShowImageError(nullptr);
    return false;
}

bool ImageDocument::HasLoadedImage() const {
    return LoadedOnDisplay();
}

bool ImageDocument::IsRawData() const {
    return LoadedOnDisplay() && IsRawDataFormat(int32_t(d_->formatWord_));
}

bool ImageDocument::IsRawMarked() const {
    return LoadedOnDisplay() && (d_->formatWord_ & kImageDarkSubtracted);
}

bool ImageDocument::IsCameraRaw() const {
    return LoadedOnDisplay() && ImageFormatCode(int32_t(d_->formatWord_)) == kImageCameraRaw;
}

bool ImageDocument::IsCameraRawOrKind21() const {
    return LoadedOnDisplay() && IsCameraRawOrMlvFormat(int32_t(d_->formatWord_));
}

bool ImageDocument::IsRawNotCamera() const {
    return LoadedOnDisplay() && IsOtherRawFormat(int32_t(d_->formatWord_));
}

bool ImageDocument::IsRawOrDeep() const {
    return IsRawData() ||
           (LoadedOnDisplay() && (d_->bitsPerSample_ > 16 || d_->bitsPerSample_ < -16));
}

bool ImageDocument::IsRawOrKind2() const {
    return IsRawData() ||
           (LoadedOnDisplay() && ImageFormatCode(int32_t(d_->formatWord_)) == kImageFits);
}

bool ImageDocument::ReaderDebayers() const {
    return LoadedOnDisplay() && (d_->formatWord_ & kImageRawConverted);
}

bool ImageDocument::MaskSelectable() const {
    return LoadedOnDisplay() && (d_->formatWord_ & kImageRawPhaseKnown);
}

bool ImageDocument::IsMonochrome() const {
    return (d_->channelCount_ == 1 && !(d_->settings_->format & kFormatBayer)) ||
           (LoadedOnDisplay() && (d_->formatWord_ & kImageMonochrome));
}

bool ImageDocument::CanChangeFormatCode() const {
    if (d_->list_.active && d_->list_.HasMaster())
        return LoadedOnDisplay() &&
               (d_->formatWord_ & kImageFormatCodeAndRawBits) == kImageXdfArray;
    return !(d_->localImage_.NumDims() > 0 && (d_->settings_->procFlags & kProcComputedResult));
}

double ImageDocument::GetLevelCorrection() const {
    return LoadedOnDisplay() ? d_->levelCorrection_ : 1.0;
}

int32_t ImageDocument::ImageHeight() const {
    const Arry* image = GetSourceArray();
    return image ? image->DimSize(1) : 0;
}

bool ImageDocument::ImageSize(int32_t& width, int32_t& height) const {
    const Arry* image =
        d_->localImage_.NumDims() == 2 ? &d_->localImage_ : FindImageArray(LinkedSet());
    if (image) {
        width = image->DimSize(0);
        height = image->DimSize(1);
        return true;
    }
    const ImageListEntry* master = d_->list_.MasterEntry();
    if (master && master->width != 0 && master->height != 0) {
        width = master->width;
        height = master->height;
        return true;
    }
    return false;
}

MasterFrame* ImageDocument::Master(int32_t kind) {
    switch (kind) {
    case kMasterDark:
        return &Corrections().dark;
    case kMasterFlat:
        return &d_->flatMaster_;
    case kMasterBias:
        return &Corrections().bias;
    case kMasterBadPixel:
        return &d_->badPixelMaster_;
    default:
        return nullptr;
    }
}

void ImageDocument::SetLoadedImageInfo(uint32_t formatWord, int32_t channels, int32_t bits) {
    d_->formatWord_ = formatWord;
    d_->channelCount_ = channels;
    d_->bitsPerSample_ = bits;
}

void ImageDocument::SetFormatCode(int32_t code) {
    d_->settings_->format =
        uint16_t((d_->settings_->format & ~kFormatDataMask) | (code & kFormatDataMask));
}

void ImageDocument::SetImageSource(int32_t s) {
    // The list's own state for the new source is reset by the list handling of
    // the image selection, which calls this with the list sources 1 and 2.
    if (s == kSourceLocal) {
        d_->loadedImage_.Copy(d_->localImage_, 4);
        d_->formatWord_ = 0;
        d_->channelCount_ = 0;
        d_->bitsPerSample_ = 0;
        d_->settings_->format = uint16_t((d_->settings_->format & ~kFormatOddHeight) |
                                         ((d_->sourceHeight_ & 1) ? kFormatOddHeight : 0));
    } else {
        d_->localImage_.Reset();
    }
    if (s != kSourceDataSet && d_->linkedDataSet_ >= 0)
        d_->linkedDataSet_ = -d_->linkedDataSet_ - 2;
    if (const Arry* image = GetSourceArray()) {
        if (s == kSourceLocal || s == kSourceDataSet) {
            d_->sourceWidth_ = image->DimSize(0);
            d_->sourceHeight_ = image->DimSize(1);
        }
        d_->settings_->format = uint16_t((d_->settings_->format & ~kFormatOddHeight) |
                                         ((image->DimSize(1) & 1) ? kFormatOddHeight : 0));
    }
    d_->corrections_.dark.flags &= ~kMasterSourceBits;
    d_->flatMaster_.flags &= ~kMasterSourceBits;
    if (s != kSourceMasterChange) ResetStarList(0);
    // A master change checks the master's position against the masters; that
    // check belongs to the master handling and asks for a repaint at most.
    MarkModified();
}

void ImageDocument::UseLocalImage(bool keepMasters, bool silent) {
    DeactivateList(silent);
    SetImageSource(kSourceLocal);
    d_->settings_->format = uint16_t((d_->settings_->format & ~kFormatDataMask) | 1);
    if (!keepMasters) {
        EnableMaster(kMasterDark, false);
        EnableMaster(kMasterFlat, false);
        ClearViewOffsets();
    }
    CheckWeights();
    ImageChanged();
}

void ImageDocument::SetLocalImage(const Arry& image) {
    d_->localImage_.Copy(image, 0);
    UseLocalImage(false, false);
}

void ImageDocument::TakeLocalImage(Arry& image) {
    d_->localImage_.Swap(image);
    UseLocalImage(false, false);
}

void ImageDocument::TakeLocalImageNamed(Arry& image, NewStr& text) {
    d_->description_.MoveFrom(text);
    TakeLocalImage(image);
}

bool ImageDocument::RequestSetImage(const Arry& image) {
    SetLocalImage(image);
    d_->settings_->procFlags |= kProcComputedResult;
    return true;
}

void ImageDocument::RestoreLoadedImage() {
    d_->loadedImage_.Copy(d_->localImage_, 4);
}

void ImageDocument::DetectImageFormat() {
    const Arry* image = GetSourceArray();
    const int32_t code = image ? DetectArrayFormat(*image) : -1;
    if (code < 0) return;
    SetFormatCode(code);
    if (code == 1)
        CheckWeights();
    else
        d_->weightFlag_ = false;
}

void ImageDocument::CheckWeights() {
    d_->weightFlag_ = FirstPixelHasWeight(GetSourceArray());
}

void ImageDocument::ResetStarList(int32_t a) {
    d_->starListState_ = uint8_t(2 * a + 1);
    d_->starText_.Assign(nullptr);
    d_->masterStars_.Clear();
}

void ImageDocument::ClearViewOffsets() {
    for (int32_t& v : d_->readerCrop_)
        v = 0;
}

void ImageDocument::EnableMaster(int32_t kind, bool on) {
    const uint16_t bit = kind == kMasterDark ? kProcDarkSubtraction : kProcFlatField;
    d_->settings_->procFlags =
        uint16_t(on ? d_->settings_->procFlags | bit : d_->settings_->procFlags & ~bit);
}

bool ImageDocument::SourceSize(uint32_t& w, uint32_t& h) const {
    const Arry* image = GetSourceArray();
    if (!image) return false;
    w = uint32_t(image->DimSize(0));
    h = uint32_t(image->DimSize(1));
    return true;
}

bool ImageDocument::CopyImage(Arry& image) {
    return GetImageCopy(image, false, true);
}

uint32_t ImageDocument::FormatWord() const {
    return GetImageFormatFlags(*d_->settings_,
                               uint32_t(LoadedOnDisplay() ? d_->formatOverride_ : 0));
}

const TRANS* ImageDocument::MasterEntryTrans() {
    const ImageListEntry* master = d_->list_.MasterEntry();
    return master ? &master->trans : nullptr;
}

const Arry* ImageDocument::DistortionTemplate() {
    return d_->alignArray_.NumDims() == 2 ? &d_->alignArray_ : nullptr;
}

// ---------------------------------------------------------------------------
// What the window adds

void ImageDocument::DeactivateList(bool) {
    d_->list_.active = false;
}

void ImageDocument::ImageChanged() {
    MarkModified();
}

void ImageDocument::MarkModified() {}

bool ImageDocument::IsModified() const {
    return false;
}

void ImageDocument::ShowImageError(const char*) {}

const VelquoData* ImageDocument::LinkedSet() const {
    return nullptr;
}

const ImageRect* ImageDocument::ActiveSection() const {
    return nullptr;
}

// Counts the elements: a = tagged 16-bit pixels (word 3 is 0xBF8D), non-finite
// values and values in (0, 1]; c = values in (0, 255]; b = values above 255.
int32_t DetectArrayFormat(const Arry& image) {
    if (image.NumDims() != 2 || image.ElemSize() != 8) return -1;
    Arry doubles;
    doubles.Copy(image, 0);
    const int32_t n = doubles.Count();
    const auto* p = reinterpret_cast<const unsigned char*>(doubles.Data());
    if (n <= 0 || !p) return -1;
    int64_t a = 0, b = 0, c = 0;
    for (int32_t i = 0; i < n; ++i, p += 8) {
        uint16_t words[4];
        std::memcpy(words, p, 8);
        double v;
        std::memcpy(&v, p, 8);
        if (words[3] == kNoWeightTag || !std::isfinite(v) || (v > 0 && v <= 1))
            ++a;
        else if (v > 0 && v <= 255)
            ++c;
        else if (v > 255)
            ++b;
    }
    if (16 * a > n) return 1;
    if (2 * c > n) return 2;
    if (2 * b > n) return 0;
    return -1;
}
