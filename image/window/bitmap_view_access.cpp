// The accessors of BitmapView's parts, out of line so that its state stays in
// the private header.
#include "image/window/bitmap_view.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/bitmap_view_state.h"
#include "image/window/window_part.h"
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

// Hands out the client pointer as it stands in the state: null until it has been set, and still
// owned elsewhere, since the state holds it as a raw pointer.
Velquo* BitmapView::Client() const {
    return w_->client_;
}
BitmapFrame* BitmapView::Frame() const {
    return w_->frame_;
}
void BitmapView::SetFrame(BitmapFrame* frame) {
    w_->frame_ = frame;
}
FileDialogData& BitmapView::DimFiles() {
    return w_->dimFiles_;
}
FileDialogData& BitmapView::ImageFiles() {
    return w_->imageFiles_;
}
FileDialogData& BitmapView::CorrFiles() {
    return w_->corrFiles_;
}
FileDialogData& BitmapView::FlatFiles() {
    return w_->flatFiles_;
}
int32_t BitmapView::RedrawLevel() const {
    return w_->redrawLevel_;
}
void BitmapView::SetRedrawLevel(int32_t level) {
    w_->redrawLevel_ = level;
}
// Goes through Mouse(), so even this plain query creates the mouse part when nothing has asked for
// it before.
int32_t BitmapView::MouseTool() const {
    return Mouse().Tool();
}
bool BitmapView::OwnFile() const {
    return w_->ownFile_;
}
// Sets both flags together, so a window that gets its own file also names it in the caption, and
// switching this off drops both. To give up the file but keep the name, use ReleaseOwnFile, which
// leaves namesDimFile_ alone.
void BitmapView::SetOwnFile(bool on) {
    w_->ownFile_ = on;
    w_->namesDimFile_ = on;
}
void BitmapView::ReleaseOwnFile() {
    w_->ownFile_ = false;
}
bool BitmapView::NamesDimFile() const {
    return w_->namesDimFile_;
}
win::HWND BitmapView::NotifyWindow() const {
    return w_->notifyWindow_;
}
int32_t WindowSections::ZoomMode() const {
    return zoomMode_;
}
void WindowSections::SetZoomMode(int32_t mode) {
    zoomMode_ = mode;
}
// The bitmap stays owned by dib_, so the pointer is null while there is none and dangles once the
// display replaces its bitmap. Fetch it again rather than keep it.
Dib* WindowDisplay::GetDib() const {
    return dib_.get();
}
// A reference to the display's own table, so what a caller writes through it takes effect there
// without a setter.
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

// The part is built at the first request and then kept, so every later call returns the same
// object. The method can be const because only what w_ points to changes; the const_cast is needed
// since the part takes a view it may change.
WindowFiles& BitmapView::Files() const {
    // files_ is filled only after the constructor has returned. A constructor that asked the view
    // for this same part would find the pointer still null and start building it again without
    // end.
    if (!w_->files_) w_->files_ = std::make_unique<WindowFiles>(const_cast<BitmapView&>(*this));
    return *w_->files_;
}

// The same object as Files(), seen through its interface, so both names share one state and either
// call may be the one that creates it.
FileOperations& BitmapView::FileOps() const {
    return Files();
}

WindowDisplay& BitmapView::Display() const {
    if (!w_->display_)
        w_->display_ = std::make_unique<WindowDisplay>(const_cast<BitmapView&>(*this));
    return *w_->display_;
}

// MouseTool() and MousePartOf() both end here, so whichever is called first creates the part.
WindowMouse& BitmapView::Mouse() const {
    if (!w_->mouse_) w_->mouse_ = std::make_unique<WindowMouse>(const_cast<BitmapView&>(*this));
    return *w_->mouse_;
}

WindowSections& BitmapView::Sections() const {
    if (!w_->sections_)
        w_->sections_ = std::make_unique<WindowSections>(const_cast<BitmapView&>(*this));
    return *w_->sections_;
}

SectionOperations& BitmapView::SectionOps() const {
    return Sections();
}

WindowMasters& BitmapView::Masters() const {
    if (!w_->masters_)
        w_->masters_ = std::make_unique<WindowMasters>(const_cast<BitmapView&>(*this));
    return *w_->masters_;
}

MasterOperations& BitmapView::MasterOps() const {
    return Masters();
}

DisplayOperations& BitmapView::DisplayOps() const {
    return Display();
}

WindowAlignment& BitmapView::Aligning() const {
    if (!w_->aligning_)
        w_->aligning_ = std::make_unique<WindowAlignment>(const_cast<BitmapView&>(*this));
    return *w_->aligning_;
}

WindowListCommands& BitmapView::ListCommands() const {
    if (!w_->listCommands_)
        w_->listCommands_ = std::make_unique<WindowListCommands>(const_cast<BitmapView&>(*this));
    return *w_->listCommands_;
}

ListOperations& BitmapView::ListOps() const {
    return ListCommands();
}

WindowScript& BitmapView::Script() const {
    if (!w_->script_) w_->script_ = std::make_unique<WindowScript>(const_cast<BitmapView&>(*this));
    return *w_->script_;
}

WindowProcess& BitmapView::Process() const {
    if (!w_->process_)
        w_->process_ = std::make_unique<WindowProcess>(const_cast<BitmapView&>(*this));
    return *w_->process_;
}

// The parts as the rooms' response tables reach them.
WindowAlignment& AlignmentPartOf(win::Window& window) {
    // The cast is not checked at run time: the caller must pass a window that really is a
    // BitmapView. The same holds for each of the functions below that take a win::Window. The part
    // is created here if this is its first use.
    return static_cast<BitmapView&>(window).Aligning();
}
WindowScript& ScriptPartOf(win::Window& window) {
    return static_cast<BitmapView&>(window).Script();
}
WindowProcess& ProcessPartOf(win::Window& window) {
    return static_cast<BitmapView&>(window).Process();
}
WindowFiles& FilesPartOf(win::Window& window) {
    return static_cast<BitmapView&>(window).Files();
}
WindowDisplay& DisplayPartOf(win::Window& window) {
    return static_cast<BitmapView&>(window).Display();
}
WindowMouse& MousePartOf(win::Window& window) {
    return static_cast<BitmapView&>(window).Mouse();
}
WindowSections& SectionsPartOf(win::Window& window) {
    return static_cast<BitmapView&>(window).Sections();
}
WindowMasters& MastersPartOf(win::Window& window) {
    return static_cast<BitmapView&>(window).Masters();
}
WindowListCommands& ListPartOf(win::Window& window) {
    return static_cast<BitmapView&>(window).ListCommands();
}

// The window's two halves and the parts' view of them, here where the window's
// class is complete.
ImageDocument& DocumentOf(ImageWindow& window) {
    // The window itself seen as its document, not a copy, so changes made through the result are
    // changes to the window.
    return window;
}
WindowServices& ServicesOf(ImageWindow& window) {
    return window;
}

WindowPart::WindowPart(ImageWindow& view) : view_(view), doc_(view), window_(view) {}
