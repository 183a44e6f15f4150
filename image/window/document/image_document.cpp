// The image document's state, the rules that decide which image is on display,
// and its image-processing record: read into a document of its own and taken
// over whole (AdoptDim), so that a damaged record changes nothing, and written
// with the parts that belong to the window handed over in DimWindowParts.
#include "image/window/document/image_document.h"
#include "core/arrays/arry_cursor.h"
#include "core/errors/any_error.h"
#include "core/strings/new_str.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/document_arrays.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/image_format_word.h"
#include "image/stack/align/align_region.h"
#include "image/window/document/dim_record.h"
#include "image/window/document/image_document_state.h"
#include "image/window/image_window_codes.h"
#include "platform/files/native_path.h"
#include "shell/client/velquo_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The manual alignment defaults, 22 words.
constexpr uint16_t kManualAlignDefaults[22] = {44,     0xFFFF, 1, 1, 0, 0, 0, 3, 1, 2, 0,
                                               0x817C, 3,      0, 0, 0, 0, 1, 0, 0, 0, 0};

// The fourth word of the first pixel of a two-dimensional image.
bool FirstPixelHasWeight(const Arry* image) {
    // The tests come before the read, so that a null, empty or differently laid out image answers
    // false instead of being read as a pixel. One pixel speaks for the whole image: any fourth
    // word other than kNoWeightTag counts as a weight.
    if (!image || image->NumDims() != 2 || image->ElemSize() != 8 || image->Count() == 0)
        return false;
    uint16_t words[4];
    std::memcpy(words, image->FirstPtr(), sizeof words);
    return words[3] != kNoWeightTag;
}

} // namespace

// The settings pointer starts at the document's own settings, so Settings() is valid from here on;
// UseSettings can point it elsewhere later.
ImageDocument::ImageDocument(ImageListOwner* listOwner) : d_(std::make_unique<Data>(listOwner)) {
    d_->settings_ = &d_->ownSettings_;
    InitImageSettings(d_->ownSettings_);
    std::memcpy(d_->manualAlign_, kManualAlignDefaults, sizeof d_->manualAlign_);
    // A negative slot means that no list entry is being previewed; LoadedIsSource and
    // LoadedOnDisplay test for >= 0.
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

// Makes the document work on settings held by someone else, or on its own again with null. The
// pointer is borrowed, so the settings must live as long as they are in use here. No values are
// carried over between the two.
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

// Asks for the image as full pixel records. Where the size or the plane is enough, LoadedImageSize
// and LoadedPlane answer from the form the image is held in.
Arry& ImageDocument::LoadedImage() {
    return d_->loadedImage_.Records();
}

// An image that is a compact plane is kept in that form, anything else as records. Either way the
// caller's array is given up.
void ImageDocument::TakeLoadedImage(Arry&& image) {
    if (IsCompactPlane(image))
        d_->loadedImage_.TakePlane(std::move(image));
    else
        d_->loadedImage_ = std::move(image);
}

// Gives 0 when no two-dimensional image is loaded, so a caller can use the result without a test
// of its own.
int32_t ImageDocument::LoadedImageSize(int32_t dim) const {
    return d_->loadedImage_.NumDims() == 2 ? d_->loadedImage_.DimSize(dim) : 0;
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

uint16_t* ImageDocument::ManualAlignSettings() {
    return d_->manualAlign_;
}

int32_t ImageDocument::LinkedDataSet() const {
    return d_->linkedDataSet_;
}

// Numbers from 0 up name a linked set. Negative ones mean no live link, and SetImageSource uses
// those from -2 down to remember a former one.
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

// Returns true only when the value really changed, so that a caller can skip follow-up work for an
// unchanged one.
bool ImageDocument::UpdateAutoApplyList(uint16_t value) {
    if (value == d_->autoApplyList_) return false;
    d_->autoApplyList_ = value;
    return true;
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

// The flag alone is not enough, since it can still be on while the list has no entries.
bool ImageDocument::IsImageListActive() const {
    return d_->list_.active && d_->list_.Count() > 0;
}

bool ImageDocument::HasListEntries() const {
    return d_->list_.Count() > 0;
}

const int32_t* ImageDocument::RecordedImageSize() const {
    return d_->readerCrop_;
}

// The caller's array must hold six values. They go into the same field that RecordedImageSize
// returns and ClearViewOffsets zeroes.
void ImageDocument::RecordImageSize(const int32_t values[6]) {
    std::copy(values, values + 6, d_->readerCrop_);
}

int32_t ImageDocument::FormatCode() const {
    return d_->settings_->format & kFormatDataMask;
}

StarList& ImageDocument::MasterStars() {
    return d_->masterStars_;
}

// Z is preferred, then Y, then X. The result points into the set and is valid no longer than the
// set's array; null means no set or no array of pixels in it.
const Arry* ImageDocument::FindImageArray(const VelquoData* set) {
    if (!set) return nullptr;
    // Only arrays of the pixels painted: a table of other elements would be
    // read as pixels of another size.
    for (const Arry* a : {&set->Z, &set->Y, &set->X})
        if (IsPixelImage(*a)) return a;
    return nullptr;
}

// The rule for where pixels are read from. A loaded image gives way to a linked set that has a
// picture, unless a list entry is being previewed, which puts the loaded image first again.
bool ImageDocument::LoadedIsSource() const {
    if (d_->loadedImage_.NumDims() == 0) return false;
    return d_->previewEntry_ >= 0 || !FindImageArray(LinkedSet());
}

// The pointer refers to the document's loaded image or to the linked set's array, so do not keep
// it across a change of image. A local image is not looked at here: it gets in through the copy
// that SetImageSource puts into the loaded image.
const Arry* ImageDocument::GetSourceArray() const {
    if (LoadedIsSource()) return &d_->loadedImage_.Records();
    return FindImageArray(LinkedSet());
}

bool ImageDocument::HasSourceArray() const {
    return LoadedIsSource() || FindImageArray(LinkedSet()) != nullptr;
}

// Null means that the source is held as records or is not the loaded image; the caller then works
// with GetSourceArray instead.
const Arry* ImageDocument::LoadedPlane() const {
    if (!d_->loadedImage_.IsPlane() || !LoadedIsSource()) return nullptr;
    return &d_->loadedImage_.HeldForm();
}

int64_t ImageDocument::LoadedExpansionsForTesting() const {
    return d_->loadedImage_.ExpansionsForTesting();
}

// Stricter than LoadedIsSource: the loaded image must be there in its own right and not as a copy
// of the local image, which SetImageSource also stores in loadedImage_. The format queries below
// rely on this, because the format word, channels and bits describe a loaded file.
bool ImageDocument::LoadedOnDisplay() const {
    if (d_->loadedImage_.NumDims() == 0) return false;
    return d_->previewEntry_ >= 0 || (d_->linkedDataSet_ < 0 && d_->localImage_.NumDims() == 0);
}

// Copies the given image, or the current source when `source` is null, optionally cut to the
// active section, and turns values that are not pixels into pixel words. The result is false with
// no source, and also when memory runs out, in which case the target is emptied and the error
// reported.
bool ImageDocument::GetImageCopy(Arry& target, bool cutToSection, bool want16Bit,
                                 const Arry* source) {
    const Arry* image = source ? source : GetSourceArray();
    if (!image) return false;
    const uint32_t effective = FormatWord();
    const int32_t code = int32_t(effective & kFormatDataMask);
    try {
        Arry view;
        // The section is cut on this separate array object, so that the source keeps its full
        // ranges.
        view.Copy(*image, 4);
        if (cutToSection && ActiveSection()) {
            const ImageRect& r = *ActiveSection();
            view.SubRangeN(r.x.start, r.x.count, uint32_t(r.x.step), 0);
            view.SubRangeN(r.y.start, r.y.count, uint32_t(r.y.step), 1);
        }
        target.Copy(view, want16Bit && code == 1 ? 4 : 0);
        // Code 1 means that the elements already are 16-bit pixels; other codes are values that
        // have to be converted by that code.
        if (code == 1) return true;
        ValuesToPixelWords(target, code);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const ArryError& e) {
        // Running out of memory is dealt with here; other array errors go on to the caller.
        if (e.Code() != ArryError::kOutOfMemory) throw;
    }
    // Both out-of-memory cases arrive here. A copy may have been half built, so the target is
    // emptied before anything is reported.
    target.Reset();
    ShowImageError(nullptr);
    return false;
}

bool ImageDocument::HasLoadedImage() const {
    return LoadedOnDisplay();
}

// The test for display comes first because formatWord_ stays as it was when a data set takes over
// the display, and would then describe an image that is not shown. The queries that follow use the
// same guard.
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

// Counts by the size of the bit number whatever its sign: 32 and -32 are deep, 16 and -16 are not.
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

// A single channel is not proof of a grey picture, since a Bayer mosaic has one channel as well
// and still carries colour. The settings' Bayer bit therefore rules out the first test, while the
// loaded file's own monochrome mark is enough alone.
bool ImageDocument::IsMonochrome() const {
    return (d_->channelCount_ == 1 && !(d_->settings_->format & kFormatBayer)) ||
           (LoadedOnDisplay() && (d_->formatWord_ & kImageMonochrome));
}

// While an active list has a master, the code can change only if the loaded image is shown and its
// format word is that of an XDF array. Otherwise it is fixed just for a local image marked as a
// computed result.
bool ImageDocument::CanChangeFormatCode() const {
    if (d_->list_.active && d_->list_.HasMaster())
        return LoadedOnDisplay() &&
               (d_->formatWord_ & kImageFormatCodeAndRawBits) == kImageXdfArray;
    return !(d_->localImage_.NumDims() > 0 && (d_->settings_->procFlags & kProcComputedResult));
}

// The stored factor belongs to the loaded file, so any other picture gets 1.0.
double ImageDocument::GetLevelCorrection() const {
    return LoadedOnDisplay() ? d_->levelCorrection_ : 1.0;
}

int32_t ImageDocument::ImageHeight() const {
    uint32_t w = 0, h = 0;
    return SourceSize(w, h) ? int32_t(h) : 0;
}

// Looks at the local image, then the linked set, then the size noted in the list's master entry,
// which needs no pixels in memory. The loaded image is not asked; SourceSize does that. On false
// the two outputs are left untouched.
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

// Dark and bias sit in the correction data, the other two directly in the document's state. The
// frame stays owned by the document, and an unknown kind gives null.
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

// Replaces the data code and keeps the other bits of the format word. The code is masked too, so
// that stray high bits cannot switch on the mosaic or other settings.
void ImageDocument::SetFormatCode(int32_t code) {
    d_->settings_->format =
        uint16_t((d_->settings_->format & ~kFormatDataMask) | (code & kFormatDataMask));
}

// Switches the document to another source and brings everything that depends on it into line: the
// images held, the link, the recorded size, the odd-height bit, the masters' source bits and the
// star list. For the local source, localImage_ must already hold the new picture.
void ImageDocument::SetImageSource(int32_t s) {
    // The list's own state for the new source is reset by the list handling of
    // the image selection, which calls this with the list sources 1 and 2.
    if (s == kSourceLocal) {
        // The copy makes the local picture reachable through GetSourceArray, which reads the
        // loaded image. The file details are zeroed because this picture did not come from a file.
        d_->loadedImage_.Copy(d_->localImage_, 4);
        d_->formatWord_ = 0;
        d_->channelCount_ = 0;
        d_->bitsPerSample_ = 0;
        // This value, taken from the old source height, lasts only if SourceSize fails below;
        // otherwise the bit is set again from the new height.
        d_->settings_->format = uint16_t((d_->settings_->format & ~kFormatOddHeight) |
                                         ((d_->sourceHeight_ & 1) ? kFormatOddHeight : 0));
    } else {
        d_->localImage_.Reset();
    }
    // The link is switched off but its number can be recovered: set 3 becomes -5, and -(-5) - 2 is
    // 3 again. Set 0 becomes -2, so -1 never stands for a former link.
    if (s != kSourceDataSet && d_->linkedDataSet_ >= 0)
        d_->linkedDataSet_ = -d_->linkedDataSet_ - 2;
    // The size alone: a grey frame held as its plane stays so.
    if (uint32_t w = 0, h = 0; SourceSize(w, h)) {
        // For the other sources the recorded size is not touched here.
        if (s == kSourceLocal || s == kSourceDataSet) {
            d_->sourceWidth_ = int32_t(w);
            d_->sourceHeight_ = int32_t(h);
        }
        // The bit tells an odd height from an even one: 1025 rows set it, 1024 clear it. The Bayer
        // phase depends on this, as rows are counted from the bottom.
        d_->settings_->format = uint16_t((d_->settings_->format & ~kFormatOddHeight) |
                                         ((h & 1) ? kFormatOddHeight : 0));
    }
    d_->corrections_.dark.flags &= ~kMasterSourceBits;
    d_->flatMaster_.flags &= ~kMasterSourceBits;
    // A master change leaves the star list as it is; each other source starts with an empty one.
    if (s != kSourceMasterChange) ResetStarList(0);
    // A master change checks the master's position against the masters; that
    // check belongs to the master handling and asks for a repaint at most.
    MarkModified();
}

// Makes the picture already placed in localImage_ the current one. The order matters:
// SetImageSource must have copied it into the loaded image before CheckWeights reads the source,
// and ImageChanged comes last so that it finds the finished state. `silent` is passed to
// DeactivateList and has no other use here.
void ImageDocument::UseLocalImage(bool keepMasters, bool silent) {
    DeactivateList(silent);
    SetImageSource(kSourceLocal);
    // Code 1, 16-bit pixels, is the form a local image is taken to be in.
    d_->settings_->format = uint16_t((d_->settings_->format & ~kFormatDataMask) | 1);
    // Without keepMasters the new picture starts uncorrected, with dark and flat switched off and
    // the recorded crop cleared. The master frames themselves stay loaded.
    if (!keepMasters) {
        EnableMaster(kMasterDark, false);
        EnableMaster(kMasterFlat, false);
        ClearViewOffsets();
    }
    CheckWeights();
    ImageChanged();
}

// The caller keeps its image; TakeLocalImage is the variant that avoids the copy.
void ImageDocument::SetLocalImage(const Arry& image) {
    d_->localImage_.Copy(image, 0);
    UseLocalImage(false, false);
}

// The arrays are exchanged, so afterwards the caller's variable holds the former local image.
void ImageDocument::TakeLocalImage(Arry& image) {
    d_->localImage_.Swap(image);
    UseLocalImage(false, false);
}

void ImageDocument::TakeLocalImageNamed(Arry& image, NewStr& text) {
    // The text goes first, so that it is already in place when TakeLocalImage ends by announcing
    // the change.
    d_->description_.MoveFrom(text);
    TakeLocalImage(image);
}

bool ImageDocument::RequestSetImage(const Arry& image) {
    SetLocalImage(image);
    // With this bit and a local image present, CanChangeFormatCode refuses a new data code when no
    // active list with a master decides the matter. The bit is set after ImageChanged has run.
    d_->settings_->procFlags |= kProcComputedResult;
    return true;
}

// Empties the two pictures and nothing else: the format details, the link and the recorded size
// keep their values.
void ImageDocument::DropImages() {
    d_->localImage_.Reset();
    d_->loadedImage_.Reset();
}

void ImageDocument::RestoreLoadedImage() {
    d_->loadedImage_.Copy(d_->localImage_, 4);
}

// An image that DetectArrayFormat cannot place leaves the settings as they were. Weights exist
// only in the fourth word of a 16-bit pixel, so for the other codes the flag is cleared instead of
// looked up.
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
    // Gives 1 for a = 0 and 3 for a = 1, so the state after a reset is an odd number.
    d_->starListState_ = uint8_t(2 * a + 1);
    d_->starText_.Assign(nullptr);
    d_->masterStars_.Clear();
}

void ImageDocument::ClearViewOffsets() {
    for (int32_t& v : d_->readerCrop_)
        v = 0;
}

void ImageDocument::EnableMaster(int32_t kind, bool on) {
    // Each kind other than the dark falls to the flat-field bit, so call this with the dark or the
    // flat only.
    const uint16_t bit = kind == kMasterDark ? kProcDarkSubtraction : kProcFlatField;
    d_->settings_->procFlags =
        uint16_t(on ? d_->settings_->procFlags | bit : d_->settings_->procFlags & ~bit);
}

// Like GetSourceArray but for the size alone, so that a grey frame held as its plane need not be
// expanded. On false, w and h are left untouched.
bool ImageDocument::SourceSize(uint32_t& w, uint32_t& h) const {
    // The loaded image answers from the form it is held in.
    if (LoadedIsSource()) {
        w = uint32_t(d_->loadedImage_.DimSize(0));
        h = uint32_t(d_->loadedImage_.DimSize(1));
        return true;
    }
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
    // The override belongs to the loaded image, so a local or linked picture is described by the
    // settings alone.
    return GetImageFormatFlags(*d_->settings_,
                               uint32_t(LoadedOnDisplay() ? d_->formatOverride_ : 0));
}

// Points into the list's master entry, so it holds only until the list changes; null without a
// master.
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
    // The entries stay, so the list can be switched on again. The parameter has no effect in this
    // version of the method.
    d_->list_.active = false;
}

void ImageDocument::ImageChanged() {
    MarkModified();
}

// Without a window there is nobody to tell, so this does nothing and the shared methods above can
// call it freely.
void ImageDocument::MarkModified() {}

bool ImageDocument::IsModified() const {
    return false;
}

void ImageDocument::ShowImageError(const char*) {}

const VelquoData* ImageDocument::LinkedSet() const {
    // With no set, FindImageArray gives null and the source rules fall back to the loaded image.
    return nullptr;
}

const ImageRect* ImageDocument::ActiveSection() const {
    // Null means no section, so GetImageCopy copies the whole picture even when asked to cut.
    return nullptr;
}

// Counts the elements: a = tagged 16-bit pixels (word 3 is 0xBF8D), non-finite
// values and values in (0, 1]; c = values in (0, 255]; b = values above 255.
int32_t DetectArrayFormat(const Arry& image) {
    // Refuses anything but a two-dimensional array of eight-byte elements, since each element is
    // read below both as four words and as a double.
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
        // Tagged pixels and non-finite values are sorted out first, so the comparisons that follow
        // see ordinary numbers. Zero and negative values fall into no group but still count in n.
        if (words[3] == kNoWeightTag || !std::isfinite(v) || (v > 0 && v <= 1))
            ++a;
        else if (v > 0 && v <= 255)
            ++c;
        else if (v > 255)
            ++b;
    }
    // A small share decides for pixels, a majority for the others. Of 1600 elements, 101 in the
    // first group give code 1, else 801 up to 255 give the grey code 2, else 801 above 255 give
    // the packed colours of code 0. The 64-bit counters keep the products from overflowing.
    if (16 * a > n) return 1;
    if (2 * c > n) return 2;
    if (2 * b > n) return 0;
    return -1;
}

namespace {

// The settings' format word for an image read from a file and kept as 16-bit
// pixels: the data format 16 bits, the Bayer bit and matrix as the image's
// format code says (a mosaic with its matrix, else no mosaic), the rest of
// `settingsWord` kept.
uint16_t LoadedImageFormat(uint16_t settingsWord, uint32_t code) {
    const uint16_t loaded = FormatWordFromCode(code | 1, settingsWord);
    const uint16_t mosaic = uint16_t(kFormatBayer | kFormatMatrixMask);
    // Only the mosaic bits are taken from the file's word. They are first cleared in the settings,
    // so an old matrix cannot mix with the new one.
    return uint16_t((settingsWord & ~(kFormatDataMask | mosaic)) | 1 | (loaded & mosaic));
}

constexpr uint16_t kImageArrayId = 11201;
constexpr uint16_t kRegionArrayId = 11202;
constexpr uint16_t kAlignArrayId = 11203;
const char* const kLinkImageError = "Das Bild konnte nicht geladen werden!";

// `out` must be a field of 80 bytes. Clearing it first ends the text with a zero even when 79
// characters are copied, and leaves no old bytes behind in the record; a null text gives an empty
// field.
void BoundedCopy(char* out, const char* text) {
    std::memset(out, 0, 80);
    if (text) std::strncpy(out, text, 79);
}

// The test is whether the file opens for reading, so one that is there but cannot be read counts
// as gone.
bool FileExists(const char* path) {
    if (!path || !*path) return false;
    const int fd = win::OpenFile(path, O_RDONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool HasImage(const MasterFrame& m) {
    return m.image.NumDims() > 0;
}

// The crop and bad-pixel data are a table of numbers, not a picture: one
// dimension of doubles whose header and lists fit in it (a crop alone is such a
// table too). Anything else is refused before the document takes it.
const char* ReadBadPixelArray(xdfile& file, int32_t n, Arry& target) {
    // Read into a local array first, so the target keeps its content when the data is refused. An
    // array without dimensions is accepted as no data.
    Arry read;
    if (const char* e = ReadDoubleArray(file, n, read)) return e;
    BadPixelCrop crop{};
    if (read.NumDims() != 0 && !BadPixelData::GetCrop(read, crop))
        return FileErrorText(kFileIncompatibleType);
    target.Swap(read);
    return nullptr;
}

// The manual alignment settings of an older layout brought to the current one.
// The bit that asked for the interpolation word is kept: clearing it would lose
// it at the next save.
void UpgradeManualAlign(uint16_t* words) {
    uint16_t& flags = words[kManualWordOptions];
    // Done before the layout test, so that it applies to words of the current layout as well.
    if (flags & kManualSnapScale) words[kManualWordInterpolation] = 1;
    if (flags & kManualCurrentLayout) return;
    // The inverted bits may be flipped only once, as a second pass would turn them back. Setting
    // the layout bit in the same step makes the next call return early.
    flags = uint16_t((flags | kManualCurrentLayout) ^ kManualLegacyInverted);
    // An older word without bit 0 had no stop limit.
    if (!(flags & kManualAlwaysCentroid)) words[kManualWordStop] = 999;
    flags &= uint16_t(~kManualAlwaysCentroid);
}

// The file name without its folder.
const char* FileNamePart(const char* path) {
    if (!path) return "";
    const char* name = path;
    // Both kinds of slash separate, so "a/b\c.fit" gives "c.fit", and a path ending in a slash
    // gives an empty name.
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

} // namespace

// Packs the low six flag bits of both masters into one word: the two lowest of each at bits 2 and
// 4, the next four at bits 6 and 10. Dark 5 and flat 2 give 4 + 64 + 32 = 100. Higher flag bits
// are lost, which is why WriteDim stores the full flags as well.
int16_t PackMasterFlags(uint32_t dark, uint32_t flat) {
    return int16_t(((dark & 3) << 2) | ((flat & 3) << 4) | (((dark & 0x3C) >> 2) << 6) |
                   (((flat & 0x3C) >> 2) << 10));
}

void UnpackMasterFlags(int16_t packed, uint32_t& dark, uint32_t& flat) {
    // Widened through uint16_t, so that a negative word does not fill the upper bits with ones.
    // The word 100 gives dark 5 and flat 2 again.
    const auto p = uint32_t(uint16_t(packed));
    dark = ((p >> 2) & 3) | (((p >> 6) & 0xF) << 2);
    flat = ((p >> 4) & 3) | (((p >> 10) & 0xF) << 2);
}

// Builds the text that WriteDim stores when the user gave none. Linked set 2 named "Sky" gives
// "D3: Sky", without a name "Datensatz 3"; frame 4 of a list master gives "sky.avi, Frame 4: ".
// The star text, if there is one, follows on a new line in each case.
std::string ImageDocument::DefaultDescription() const {
    std::string out;
    char number[48];
    const int32_t linked = d_->linkedDataSet_;
    if (const VelquoData* set = LinkedSet()) {
        const char* name = set->Name();
        if (name && *name) {
            std::snprintf(number, sizeof number, "D%d: ", linked + 1);
            out = std::string(number) + name;
        } else {
            std::snprintf(number, sizeof number, "Datensatz %d", linked + 1);
            out = number;
        }
    } else if (d_->list_.active && d_->list_.HasMaster()) {
        const ImageListEntry* master = d_->list_.MasterEntry();
        out = FileNamePart(d_->list_.MasterFileName());
        if (master && master->frame != 0) {
            std::snprintf(number, sizeof number, ", Frame %d: ", int32_t(master->frame));
            out += number;
        }
    }
    if (!d_->starText_.IsEmpty()) out += std::string("\r\n") + d_->starText_.Text();
    return out;
}

// Works in two passes: it first fills the record with the index each block is going to have, then
// writes the blocks in exactly that order. A new block therefore has to be added at the same place
// in both passes. Returns null or the container's error text; blocks written before an error are
// not taken back.
const char* ImageDocument::WriteDim(xdfile& file, const DimWindowParts& window, bool projectMode) {
    ImageProcessingRecord h{};
    // Index -1 means that the block is absent; ReadDim reads only those with an index from 0 up.
    h.size = kImageProcessingRecordSize;
    h.image = h.dark = h.list = h.settings = h.flat = h.texts = h.strings = h.badPixel = h.regions =
        -1;
    h.zoom = window.zoom;
    h.viewFlags = window.viewFlags;
    h.linkedDataSet = d_->linkedDataSet_;
    h.thirdSection = window.thirdSection;
    std::memcpy(h.manualAlign, d_->manualAlign_, sizeof h.manualAlign);
    MasterFrame& dark = d_->corrections_.dark;
    MasterFrame& bias = d_->corrections_.bias;
    MasterFrame& flat = d_->flatMaster_;
    MasterFrame& bad = d_->badPixelMaster_;
    h.darkWeight = dark.weight;
    h.flatWeight = flat.weight;
    // Shifted by 2 to fit an unsigned byte: no section is stored as 1, sections 0 to 2 as 2 to 4.
    // ReadDim subtracts it again.
    h.activeSection = uint8_t(window.activeSection + 2);
    h.one = 1;

    // The image: the local one, else (in a file) the linked data set's or the
    // image read from a file, so that the file stands for itself. A frame of
    // an active list of several frames is not stored: read back, the list
    // shows its master again and stays on, as it was saved.
    const Arry* image = nullptr;
    if (d_->localImage_.NumDims() == 2)
        image = &d_->localImage_;
    else if (!projectMode)
        image = FindImageArray(LinkedSet());
    ImageList& list = d_->list_;
    const bool listShows = list.active && list.HasMaster() && list.Count() > 1;
    if (!image && !listShows && d_->loadedImage_.NumDims() == 2 && LoadedOnDisplay())
        image = &d_->loadedImage_.Records();
    // A master kept by a path whose file is gone is stored with its pixels.
    for (MasterFrame* m : {&dark, &flat})
        if (HasImage(*m) && m->KeptByPath() && !FileExists(m->path.Text())) m->flags &= ~1u;
    // The next free array index. With 5 arrays in the container, an image and a flat get 5 and 6,
    // and an alignment array after them is 7.
    int16_t arrays = int16_t(file.CountEntries(kXdfArray));
    if (image) h.image = arrays++;
    if (HasImage(dark) && !dark.KeptByPath()) h.dark = arrays++;
    if (HasImage(flat) && !flat.KeptByPath()) h.flat = arrays++;
    if (HasImage(bad)) h.badPixel = arrays++;
    const Arry& regionArray = window.regions;
    const bool regions = regionArray.NumDims() > 0 && regionArray.Count() > 0;
    if (regions) h.regions = arrays++;
    const bool align = d_->alignArray_.NumDims() == 2;
    // Stored one higher than the index, so that 0 can mean none. A shorter record leaves this
    // field at zero and thus reads back as having no alignment array.
    h.alignArray = align ? int16_t(arrays + 1) : 0;
    if (HasImage(dark)) BoundedCopy(h.darkName, dark.name.Text());
    if (HasImage(flat)) BoundedCopy(h.flatName, flat.name.Text());
    // The packed form serves a record without a string list; with one, ReadDim takes the full
    // flags written below.
    h.packedFlags = PackMasterFlags(dark.flags, flat.flags);
    h.biasWeight = bias.weight;
    h.darkFlags = dark.flags;
    h.flatFlags = flat.flags;
    // The extra bit notes that there is a bias by image or by path. It is added and not combined
    // by or, so bias.flags must not contain it already; ReadDim removes it for that reason.
    h.biasFlags =
        bias.flags + (HasImage(bias) || !bias.path.IsEmpty() ? uint32_t{kMasterBiasPresent} : 0u);
    // Index of the first of three texts in a row: the description, the dark's path and the flat's
    // path.
    h.texts = int16_t(file.CountEntries(kXdfText));
    h.strings = int16_t(file.CountEntries(kXdfStringList));
    if (list.Count() > 0) h.list = int16_t(file.CountEntries(kXdfImageFileList));
    h.settings = int16_t(file.CountEntries(kXdfColorSettings));

    if (const char* e = file.WriteFixedRecord(kXdfImageProcessing, &h, sizeof h, 0)) return e;
    if (image)
        if (const char* e = file.WriteArray(*image, 1, kImageArrayId)) return e;
    // A master held as a plane is written as the records it stands for, made
    // for the writing only.
    Arry expanded;
    // The test is on the index given out above, so the arrays written match the record even for a
    // master kept by its path.
    if (h.dark >= 0)
        if (const char* e = file.WriteArray(dark.image.RecordsFor(expanded), 1, kImageArrayId))
            return e;
    // Frees the dark's expanded records before the flat may need as much memory again.
    expanded.Reset();
    if (h.flat >= 0)
        if (const char* e = file.WriteArray(flat.image.RecordsFor(expanded), 1, kImageArrayId))
            return e;
    if (h.badPixel >= 0)
        if (const char* e = file.WriteArray(bad.image, 1, kImageArrayId)) return e;
    // An empty description is written as the default one, marked generated (id
    // 1): other readers see what the image is, this document reads it back empty.
    const bool generated = d_->description_.IsEmpty();
    const std::string standard = generated ? DefaultDescription() : std::string();
    if (const char* e = file.WriteText(generated ? standard.c_str() : d_->description_.Text(),
                                       generated ? 1 : 0))
        return e;
    // The paths are written even when empty, because ReadDim finds them by position, one and two
    // after the description.
    if (const char* e = file.WriteText(dark.path.Text(), 0)) return e;
    if (const char* e = file.WriteText(flat.path.Text(), 0)) return e;
    if (h.list >= 0) {
        // A stored picture is what the document shows when it is read back, with
        // the list off: the record says so, and the file written again from the
        // reopened document is the same.
        const bool listOn = list.active;
        if (image) list.active = false;
        const char* e = list.Write(file);
        // Put back before the error is examined, so a failed write does not leave the user's list
        // switched off.
        list.active = listOn;
        if (e) return e;
    }
    // The image read from a file is stored as 16-bit pixels, and as the mosaic
    // or grey picture its reader found: the stored settings say so, so that the
    // image read back is decoded as it was shown.
    ImageSettings& settings = *d_->settings_;
    const uint16_t format = settings.format;
    if (image == &d_->loadedImage_.HeldForm() && (d_->formatOverride_ & 1))
        settings.format = LoadedImageFormat(format, uint32_t(d_->formatOverride_));
    const char* settingsError = WriteImageSettings(settings, file);
    // Restored before the error return for the same reason: the changed format is meant for the
    // file alone.
    settings.format = format;
    if (settingsError) return settingsError;
    NewStr strings;
    // ReadDim assigns these by position, so the order here must match its table of targets. A null
    // text is written as an empty item to keep the later ones in their places.
    for (const NewStr* t : {&bias.path, &dark.name, &flat.name, &bias.name, &bad.path, &bad.name})
        strings.AppendItem(t->Text() ? t->Text() : "");
    if (const char* e = file.WriteStringList(strings, 0)) return e;
    if (regions)
        if (const char* e = file.WriteArray(regionArray, 1, kRegionArrayId)) return e;
    if (align)
        if (const char* e = file.WriteArray(d_->alignArray_, 1, kAlignArrayId)) return e;
    return nullptr;
}

// Fills this document step by step and returns at the first error, which leaves it half changed;
// AdoptDim then takes over a complete result. Mode 1 does not fetch a linked set's pixels for a
// record that has none, and mode 2 leaves a linked picture's values unconverted.
const char* ImageDocument::ReadDim(xdfile& file, int32_t entry, int32_t mode,
                                   DimWindowParts& window) {
    ImageProcessingRecord h{};
    std::memcpy(h.manualAlign, d_->manualAlign_, sizeof h.manualAlign);
    const int32_t n = entry < 0 ? -1 : entry;
    if (const char* e = ReadDimRecord(file, n, h)) return e;
    // A shorter record may not reach as far as the alignment words, so the document then keeps the
    // ones it has.
    if (h.size >= kImageProcessingRecordSize) {
        std::memcpy(d_->manualAlign_, h.manualAlign, sizeof d_->manualAlign_);
        UpgradeManualAlign(d_->manualAlign_);
    }
    d_->linkedDataSet_ = h.linkedDataSet;
    // A stored zoom of 0 would show nothing; it is read as 256, which is 100 %.
    window.zoom = h.zoom ? h.zoom : 256;
    window.viewFlags = h.viewFlags;
    MasterFrame& dark = d_->corrections_.dark;
    MasterFrame& bias = d_->corrections_.bias;
    MasterFrame& flat = d_->flatMaster_;
    MasterFrame& bad = d_->badPixelMaster_;
    // The masters are cleared before the weights and flags are filled in, since the images and
    // names that follow are read only where the record has them.
    for (MasterFrame* m : {&dark, &flat, &bias, &bad})
        m->Clear();
    d_->corrections_.darkTemperature = kNoTemperature;
    dark.weight = h.darkWeight;
    flat.weight = h.flatWeight;
    UnpackMasterFlags(h.packedFlags, dark.flags, flat.flags);
    d_->localImage_.Reset();
    d_->loadedImage_.Reset();
    // The override described a file that had been loaded. The pixels now come from the record, so
    // the stored settings alone decide how they are decoded.
    d_->formatOverride_ = 0;
    // An image that came with a link to a data set holds that set's values,
    // to be read as the stored settings say.
    bool linkImage = false;
    if (h.image >= 0) {
        if (const char* e = ReadPixelArray(file, h.image, d_->localImage_)) return e;
        d_->settings_->procFlags &= uint16_t(~kProcComputedResult);
        linkImage = h.linkedDataSet >= 0;
    } else if (mode != 1 && h.linkedDataSet >= 0) {
        // Without pixels of its own the record stands for the data set of that
        // number in the same container (a project's sets), when it is there.
        linkImage = ReadLinkedSetImage(file, h.linkedDataSet, d_->localImage_);
    }
    if (h.dark >= 0) {
        if (const char* e = ReadPixelArray(file, h.dark, dark.image)) return e;
        // The length is limited to the field, as a name that fills all 80 bytes has no closing
        // zero.
        dark.name.Assign(std::string(h.darkName, strnlen(h.darkName, 80)).c_str());
    }
    if (h.flat >= 0) {
        if (const char* e = ReadPixelArray(file, h.flat, flat.image)) return e;
        flat.name.Assign(std::string(h.flatName, strnlen(h.flatName, 80)).c_str());
    }
    if (h.badPixel >= 0)
        if (const char* e = ReadBadPixelArray(file, h.badPixel, bad.image)) return e;
    // A record without texts carries its description in the field that otherwise holds the flat's
    // name.
    if (h.texts < 0) {
        d_->description_.Assign(std::string(h.flatName, strnlen(h.flatName, 80)).c_str());
    } else {
        NewStr text;
        if (const char* e = file.ReadString(h.texts, text)) return e;
        const int32_t index = file.FindEntryIndex(h.texts, kXdfText);
        const bool generated = index >= 0 && file.Entry(index)->id == 1;
        // A generated text is dropped and the description left empty, so the next save builds it
        // anew from what is shown then.
        d_->description_.Assign(generated ? nullptr : text.Text());
        if (const char* e = file.ReadString(h.texts + 1, dark.path)) return e;
        if (const char* e = file.ReadString(h.texts + 2, flat.path)) return e;
    }
    {
        // Emptied first, so that a record without a list does not inherit entries read earlier.
        const ImageList empty;
        d_->list_.Assign(empty);
        d_->list_.active = false;
    }
    if (h.list >= 0)
        if (const char* e = d_->list_.ReadRecord(file, h.list)) return e;
    // Sub-records of a newer program ("") are skipped: the settings are taken.
    if (h.settings >= 0)
        if (const char* e = ReadImageSettings(*d_->settings_, file, h.settings); e && *e) return e;
    if (h.strings >= 0) {
        NewStr strings;
        if (const char* e = file.ReadStringList(h.strings, strings)) return e;
        NewStr* targets[6] = {&bias.path, &dark.name, &flat.name, &bias.name, &bad.path, &bad.name};
        // An item beyond the end of a shorter list leaves its target as it was, so names read from
        // the record's own fields survive; an empty item clears the target.
        for (int32_t i = 0; i < 6; ++i)
            if (const char* item = strings.ItemAt(i)) targets[i]->Assign(*item ? item : nullptr);
        // Replaces the flags unpacked above, which hold just six bits for each master.
        dark.flags = h.darkFlags;
        flat.flags = h.flatFlags;
        bias.flags = h.biasFlags & ~kMasterBiasPresent;
        bad.weight = 0;
    }
    window.regions.Reset();
    if (h.regions >= 0)
        if (const char* e = ReadDoubleArray(file, h.regions, window.regions)) return e;
    d_->alignArray_.Reset();
    if (h.alignArray > 0)
        if (const char* e = ReadDoubleArray(file, h.alignArray - 1, d_->alignArray_)) return e;
    window.thirdSection = h.thirdSection;
    window.activeSection = int32_t(h.activeSection) - 2;
    // Sections 0 and 1 depend on the list, so without one they fall back to none. The third
    // section comes from the record itself and stays selectable.
    if (h.list < 0 && (window.activeSection == 0 || window.activeSection == 1))
        window.activeSection = -1;
    // With no picture read, the list or the link stands for it, and the steps below, which need
    // pixels, are left out.
    if (d_->localImage_.NumDims() != 2) return nullptr;
    // GetSourceArray reads the loaded image, so this copy must be in place before GetImageCopy is
    // called below.
    d_->loadedImage_.Copy(d_->localImage_, 4);
    d_->list_.active = false;
    d_->sourceWidth_ = d_->localImage_.DimSize(0);
    d_->sourceHeight_ = d_->localImage_.DimSize(1);
    // A converting read keeps a link's values and their format as stored.
    if (linkImage && mode == 2) return nullptr;
    if (linkImage) {
        // The set's values become the document's own 16-bit picture, as the
        // stored format showed them; the link is kept as a former one.
        Arry pixels;
        // The values are converted by the code in the settings just read, so this has to come
        // before that code is set to 1 at the end.
        if (!GetImageCopy(pixels, false, true) || pixels.NumDims() != 2) return kLinkImageError;
        d_->localImage_.Swap(pixels);
        d_->loadedImage_.Copy(d_->localImage_, 4);
        // Written as a former link in the way SetImageSource does it: set 3 is kept as -5. A
        // negative number also stops the set from being treated as the live source.
        d_->linkedDataSet_ = -h.linkedDataSet - 2;
    }
    d_->settings_->format = uint16_t((d_->settings_->format & ~kFormatDataMask) | 1);
    return nullptr;
}

// Takes over a document that ReadDim has filled completely. Images are exchanged and not copied,
// so `read` ends up with this document's old ones and should be thrown away afterwards. Nothing
// here returns an error, so failures in reading have to be caught before this call.
void ImageDocument::AdoptDim(ImageDocument& read) {
    std::memcpy(d_->manualAlign_, read.d_->manualAlign_, sizeof d_->manualAlign_);
    d_->linkedDataSet_ = read.d_->linkedDataSet_;
    Data& r = *read.d_;
    for (auto [mine, from] : {std::pair{&d_->corrections_.dark, &r.corrections_.dark},
                              std::pair{&d_->corrections_.bias, &r.corrections_.bias},
                              std::pair{&d_->flatMaster_, &r.flatMaster_},
                              std::pair{&d_->badPixelMaster_, &r.badPixelMaster_}}) {
        mine->image.Swap(from->image);
        mine->name = std::move(from->name);
        mine->path = std::move(from->path);
        mine->weight = from->weight;
        mine->flags = from->flags;
    }
    d_->corrections_.darkTemperature = r.corrections_.darkTemperature;
    d_->localImage_.Swap(r.localImage_);
    std::swap(d_->loadedImage_, r.loadedImage_);
    d_->formatOverride_ = r.formatOverride_;
    d_->sourceWidth_ = r.sourceWidth_;
    d_->sourceHeight_ = r.sourceHeight_;
    // Taken from the other document's own settings, so it must have been read without UseSettings.
    // They are written to whichever settings this document works on, which may be shared ones.
    CopyImageSettings(*d_->settings_, r.ownSettings_);
    d_->description_ = std::move(r.description_);
    d_->list_.Assign(r.list_);
    d_->alignArray_.Swap(r.alignArray_);
    // Has to follow the exchange of the images, as the flag is decided from the first pixel of the
    // new source.
    if (d_->localImage_.NumDims() == 2) CheckWeights();
}
