// The accessors of BitmapView's parts, out of line so that its state stays in
// the private header.
#include "image/window/bitmap_view.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/bitmap_view_state.h"
#include "image/window/script/window_script.h"
#include "image/window/list/window_list.h"
#include "image/window/align/window_alignment.h"
#include "image/window/masters/window_masters.h"
#include "image/window/mouse/window_sections.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/view/window_display.h"
#include "image/window/files/window_files.h"
#include "image/window/process/window_process.h"

#include <algorithm>

Velquo* BitmapView::Client() const {
    return d_->client_;
}
BitmapFrame* BitmapView::Frame() const {
    return d_->frame_;
}
void BitmapView::SetFrame(BitmapFrame* frame) {
    d_->frame_ = frame;
}
ImageSettings& BitmapView::Settings() {
    return *d_->settings_;
}
void BitmapView::UseSettings(ImageSettings* settings) {
    d_->settings_ = settings ? settings : &d_->ownSettings_;
}
ImageSettings& BitmapView::OwnSettings() {
    return d_->ownSettings_;
}
const ImageSettings& BitmapView::Settings() const {
    return *d_->settings_;
}
ImageList& BitmapView::List() {
    return d_->list_;
}
const ImageList& BitmapView::List() const {
    return d_->list_;
}
Arry& BitmapView::LocalImage() {
    return d_->localImage_;
}
Arry& BitmapView::LoadedImage() {
    return d_->loadedImage_;
}
NewStr& BitmapView::Description() {
    return d_->description_;
}
CorrectionData& BitmapView::Corrections() {
    return d_->corrections_;
}
FileDialogData& BitmapView::DimFiles() {
    return d_->dimFiles_;
}
FileDialogData& BitmapView::ImageFiles() {
    return d_->imageFiles_;
}
FileDialogData& BitmapView::CorrFiles() {
    return d_->corrFiles_;
}
FileDialogData& BitmapView::FlatFiles() {
    return d_->flatFiles_;
}
AlignSettings& BitmapView::Alignment() {
    return d_->alignSettings_;
}
Arry& BitmapView::AlignArray() {
    return d_->alignArray_;
}
const uint16_t* BitmapView::ManualAlignSettings() const {
    return d_->manualAlign_;
}
uint16_t* BitmapView::ManualAlignSettings() {
    return d_->manualAlign_;
}
int32_t BitmapView::LinkedDataSet() const {
    return d_->linkedDataSet_;
}
void BitmapView::SetLinkedDataSet(int32_t n) {
    d_->linkedDataSet_ = n;
}
int32_t BitmapView::PreviewEntry() const {
    return d_->previewEntry_;
}
void BitmapView::SetPreviewEntry(int32_t slot) {
    d_->previewEntry_ = slot;
}
int32_t BitmapView::RedrawLevel() const {
    return d_->redrawLevel_;
}
void BitmapView::SetRedrawLevel(int32_t level) {
    d_->redrawLevel_ = level;
}
int32_t BitmapView::FormatOverride() const {
    return d_->formatOverride_;
}
void BitmapView::SetFormatOverride(int32_t code) {
    d_->formatOverride_ = code;
}
uint32_t BitmapView::LoadedFormatWord() const {
    return d_->formatWord_;
}
int32_t BitmapView::LoadedChannels() const {
    return d_->channelCount_;
}
int32_t BitmapView::LoadedBitsPerSample() const {
    return d_->bitsPerSample_;
}
void BitmapView::SetLevelCorrection(double f) {
    d_->levelCorrection_ = f;
}
double BitmapView::FrameTemperature() const {
    return d_->frameTemperature_;
}
void BitmapView::SetFrameTemperature(double t) {
    d_->frameTemperature_ = t;
}
int32_t BitmapView::SourceWidth() const {
    return d_->sourceWidth_;
}
int32_t BitmapView::SourceHeight() const {
    return d_->sourceHeight_;
}
uint16_t BitmapView::ZoomWord() const {
    return Display().Zoom();
}
uint16_t BitmapView::ViewFlags() const {
    return Display().Flags();
}
int32_t BitmapView::MouseTool() const {
    return Mouse().Tool();
}
double BitmapView::ResizeFactor() const {
    return d_->resizeFactor_;
}
void BitmapView::SetResizeFactor(double f) {
    d_->resizeFactor_ = f;
}
uint16_t BitmapView::JpegQuality() const {
    return d_->jpegQuality_;
}
void BitmapView::SetJpegQuality(uint16_t quality) {
    d_->jpegQuality_ = quality;
}
bool& BitmapView::ListFitsFlip() {
    return d_->listFitsFlip_;
}
bool& BitmapView::ListOddCompatibility() {
    return d_->list_.rawSizeCompat;
}
uint16_t BitmapView::AutoApplyList() const {
    return d_->autoApplyList_;
}
uint8_t BitmapView::StarListState() const {
    return d_->starListState_;
}
const NewStr& BitmapView::StarText() const {
    return d_->starText_;
}
bool BitmapView::OwnFile() const {
    return d_->ownFile_;
}
void BitmapView::SetOwnFile(bool on) {
    d_->ownFile_ = on;
    d_->namesDimFile_ = on;
}
void BitmapView::ReleaseOwnFile() {
    d_->ownFile_ = false;
}
bool BitmapView::NamesDimFile() const {
    return d_->namesDimFile_;
}
win::HWND BitmapView::NotifyWindow() const {
    return d_->notifyWindow_;
}
bool BitmapView::HasWeights() const {
    return d_->weightFlag_;
}
void BitmapView::SetHasWeights(bool on) {
    d_->weightFlag_ = on;
}
bool BitmapView::IsImageListActive() const {
    return d_->list_.active && d_->list_.Count() > 0;
}
bool BitmapView::HasListEntries() const {
    return d_->list_.Count() > 0;
}
const int32_t* BitmapView::RecordedImageSize() const {
    return d_->readerCrop_;
}
void BitmapView::RecordImageSize(const int32_t values[6]) {
    std::copy(values, values + 6, d_->readerCrop_);
}
int32_t WindowSections::ZoomMode() const {
    return zoomMode_;
}
void WindowSections::SetZoomMode(int32_t mode) {
    zoomMode_ = mode;
}
Dib* WindowDisplay::GetDib() const {
    return dib_.get();
}
GradationLut& WindowDisplay::Gradation() {
    return gradLut_;
}
int32_t WindowDisplay::ScrollX() const {
    return scrollX_;
}
int32_t WindowDisplay::ScrollY() const {
    return scrollY_;
}
int32_t WindowDisplay::DisplayWidth() const {
    return displayW_;
}
int32_t WindowDisplay::DisplayHeight() const {
    return displayH_;
}
double WindowDisplay::ScaleX() const {
    return scaleX_;
}
double WindowDisplay::ScaleY() const {
    return scaleY_;
}
int32_t BitmapView::FormatCode() const {
    return d_->settings_->format & kFormatDataMask;
}
StarList& BitmapView::MasterStars() {
    return d_->masterStars_;
}

WindowFiles& BitmapView::Files() const {
    if (!d_->files_) d_->files_ = std::make_unique<WindowFiles>(const_cast<BitmapView&>(*this));
    return *d_->files_;
}

FileOperations& BitmapView::FileOps() const {
    return Files();
}

WindowDisplay& BitmapView::Display() const {
    if (!d_->display_)
        d_->display_ = std::make_unique<WindowDisplay>(const_cast<BitmapView&>(*this));
    return *d_->display_;
}

WindowMouse& BitmapView::Mouse() const {
    if (!d_->mouse_) d_->mouse_ = std::make_unique<WindowMouse>(const_cast<BitmapView&>(*this));
    return *d_->mouse_;
}

WindowSections& BitmapView::Sections() const {
    if (!d_->sections_)
        d_->sections_ = std::make_unique<WindowSections>(const_cast<BitmapView&>(*this));
    return *d_->sections_;
}

SectionOperations& BitmapView::SectionOps() const {
    return Sections();
}

WindowMasters& BitmapView::Masters() const {
    if (!d_->masters_)
        d_->masters_ = std::make_unique<WindowMasters>(const_cast<BitmapView&>(*this));
    return *d_->masters_;
}

MasterOperations& BitmapView::MasterOps() const {
    return Masters();
}

DisplayOperations& BitmapView::DisplayOps() const {
    return Display();
}

WindowAlignment& BitmapView::Aligning() const {
    if (!d_->aligning_)
        d_->aligning_ = std::make_unique<WindowAlignment>(const_cast<BitmapView&>(*this));
    return *d_->aligning_;
}

WindowListCommands& BitmapView::ListCommands() const {
    if (!d_->listCommands_)
        d_->listCommands_ = std::make_unique<WindowListCommands>(const_cast<BitmapView&>(*this));
    return *d_->listCommands_;
}

ListOperations& BitmapView::ListOps() const {
    return ListCommands();
}

WindowScript& BitmapView::Script() const {
    if (!d_->script_) d_->script_ = std::make_unique<WindowScript>(const_cast<BitmapView&>(*this));
    return *d_->script_;
}

WindowProcess& BitmapView::Process() const {
    if (!d_->process_)
        d_->process_ = std::make_unique<WindowProcess>(const_cast<BitmapView&>(*this));
    return *d_->process_;
}
