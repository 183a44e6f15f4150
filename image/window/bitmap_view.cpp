/*
 * Shows one image in a child window and ties its parts together through the shared state in w_.
 * The constructor only records what to show; SetupWindow, run once the window is being created,
 * opens the file or links the data set. Later changes set a redraw level, rewrite the caption and
 * invalidate the widget, and those that alter the document also mark the frame as modified.
 * Messages arrive through one response table that chains the entries of the window's parts. The
 * caption and the modified mark need a frame, so both do nothing until SetFrame was called and
 * after the frame has withdrawn itself.
 */
#include "image/window/bitmap_view.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/stack/align/align_settings.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/script/window_script.h"
#include "image/window/list/window_list.h"
#include "image/window/align/window_alignment.h"
#include "image/window/masters/window_masters.h"
#include "image/window/mouse/window_sections.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/view/window_display.h"
#include "image/window/files/window_files.h"
#include "image/window/process/window_process.h"
#include "image/window/bitmap_view_state.h"
#include "image/window/files/data_set_exchange.h"
#include "image/window/process/raw_size_command.h"
#include "image/window/window_settings.h"

#include "image/window/masters/master_commands.h"
#include "image/window/files/clipboard_commands.h"
#include "image/window/files/clipboard_combine.h"
#include "image/window/files/window_file_commands.h"
#include "image/window/view/popup_menus.h"
#include "image/window/process/description_command.h"
#include "image/window/process/crop_command.h"
#include "image/window/process/processing_commands.h"
#include "image/window/process/image_debayer.h"
#include "image/window/process/bayer_encode.h"
#include "image/window/process/image_transform.h"
#include "image/window/process/bayer_artefacts.h"
#include "image/window/process/pixel_weights.h"
#include "image/window/masters/master_load.h"
#include "image/window/masters/master_decode.h"
#include "image/window/masters/master_exchange.h"
#include "image/window/masters/image_corrections.h"
#include "image/window/masters/reflex_correction.h"
#include "image/window/masters/anti_blooming.h"
#include "image/window/masters/bad_pixel_commands.h"
#include "image/window/align/auto_align.h"
#include "image/window/align/manual_align.h"
#include "image/window/align/distortion_commands.h"
#include "image/window/list/video_frames_dialog.h"
#include "image/window/list/image_list_commands.h"
#include "image/window/list/image_list_files.h"
#include "image/window/stack/stack_command.h"
#include "image/window/stack/stack_passes.h"
#include "image/window/masters/master_files.h"
#include "image/window/histo/histo_dialog.h"
#include "core/arrays/arry_cursor.h"
#include "core/errors/any_error.h"
#include "core/strings/one_line_name.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/document_arrays.h"
#include "image/io/image_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/view/image_commands.h"
#include "image/window/files/image_texts.h"
#include "image/window/files/image_file_open.h"
#include "image/window/view/compute_image.h"
#include "image/window/view/live_capture.h"
#include "platform/qt/app.h"
#include "platform/qt/message_box.h"
#include "plotwin/plot_elements.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/image_window_codes.h"
#include "image/window/window_responses.h"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* const kImageErrorCaption = "Fehler bei der Bilderzeugung:";
const char* const kOutOfMemoryText = "Nicht ausreichend Speicher verfügbar!";
const char* const kDimFilter =
    "Bildbearbeitungsdateien (*.dim)|*.dim|Datensätze (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|";

} // namespace

// The window's own messages; each room's commands come from its fragment
// (window_responses.h), chained in the order of the rooms' blocks. No two entries
// claim one command.
const win::ResponseTable& BitmapView::ClassResponseTable() {
    // Entries and table are static: they are built on the first call and must outlive it, because
    // the table is returned by reference and serves every window of this class.
    static const win::Response entries[] = {
        win::Response{}, win::OnMessage<&BitmapView::EvListChanged>(WM_BV_LISTCHANGED),
        win::OnMessage<&BitmapView::EvSetNotify>(WM_BV_SETNOTIFY),
        win::OnMessage<&BitmapView::EvSize>(win::WM_SIZE),
        win::OnMessage<&BitmapView::EvChar>(win::WM_CHAR)};
    // The calls nest, so the innermost, ScriptResponses, receives the base window's table and each
    // outer one receives the result of the one inside it. A new fragment has to take the table it
    // wraps as its argument, or everything inside it drops out of the chain.
    static const win::ResponseTable table{
        &FileResponses(ViewResponses(MouseResponses(MasterResponses(ProcessResponses(AlignResponses(
            ListResponses(StackResponses(ScriptResponses(win::Window::ClassResponseTable()))))))))),
        entries, std::size(entries)};
    return table;
}

// The state has to exist before InitState, which writes into it. No frame is known yet, since the
// frame calls SetFrame only after this constructor has returned; nothing here may count on the
// caption or the modified mark.
BitmapView::BitmapView(win::Window* parent, Velquo* client, int32_t dataSet, const char* imagePath)
    : win::Window(parent), ImageWindow(this), w_(std::make_unique<State>()) {
    w_->client_ = client;
    InitState();
    if (imagePath && *imagePath) {
        // The path is only kept here; SetupWindow opens the file. A null or empty path leaves the
        // window without one.
        w_->imagePath_ = imagePath;
        w_->imageFiles_.SetName(imagePath, 0);
        w_->imageFiles_.SetOverrideName(w_->imagePath_.c_str());
    }
    // This notes the number alone. The checks, the format detection and the redraw of LinkDataSet
    // follow in SetupWindow.
    SetLinkedDataSet(dataSet);
    int32_t w = 640, h = 480;
    // The start size is that of the linked set's image. Without a client, a set or an image array
    // in it, 640 x 480 stands.
    if (dataSet >= 0 && w_->client_)
        if (const Arry* image = FindImageArray(w_->client_->At(dataSet))) {
            w = image->DimSize(0);
            h = image->DimSize(1);
        }
    WindowDisplay::InitialSize(w, h, Attr().w, Attr().h);
    Attr().style |= win::WS_HSCROLL | win::WS_VSCROLL | win::WS_BORDER;
}

// The destructor and those of State are defined here and not in the header, because unique_ptr
// needs the complete State to delete it and the header only declares that type.
BitmapView::~BitmapView() = default;

BitmapView::State::State() = default;
BitmapView::State::~State() = default;

// The stacking part is made on first use and then kept, so repeated calls return the same object
// and its state lasts as long as the window's.
ImageStacking& BitmapView::Stacking() {
    if (!w_->stacking_) w_->stacking_ = std::make_unique<ImageStacking>(*this);
    return *w_->stacking_;
}

// The stacking part as the stack room's response table reaches it.
ImageStacking& StackingPartOf(win::Window& window) {
    // The cast is unchecked: the window handed in must be a BitmapView, as it is when the call
    // comes through this class's response table.
    return static_cast<BitmapView&>(window).Stacking();
}

void BitmapView::InitState() {
    w_->redrawLevel_ = 0;
    w_->notifyWindow_ = win::HWND::Null;
    Sections().ThirdSection().Clear();
    Sections().MarkedRect().Clear();
    Sections().SetActive(nullptr);
    w_->dimFiles_.SetFilter(kDimFilter);
    w_->dimFiles_.SetDefaultExtension("dim");
    w_->dimFiles_.SetFileType(0);
    // The three image file dialogs share the PNG extension; dimFiles_ is left out of this loop
    // because it has its own extension, but it joins the next one, which makes this window the
    // parent of all four.
    for (FileDialogData* f : {&w_->imageFiles_, &w_->corrFiles_, &w_->flatFiles_})
        f->SetDefaultExtension(ImageFormatOf(ImageFormatId::kPng).saveExtension);
    for (FileDialogData* f : {&w_->dimFiles_, &w_->imageFiles_, &w_->corrFiles_, &w_->flatFiles_})
        f->SetParent(this);
}

QWidget* BitmapView::MakeWidget(QWidget* parentWidget) {
    // The display is painted into this widget; its two scroll bars are children
    // at its right and bottom edges, shown when the image does not fit.
    auto* frame = dynamic_cast<DMDIChild*>(Parent());
    // Inside a DMDIChild that has a view area the canvas goes there; with another parent, or
    // without that area, it goes into the widget passed in.
    QWidget* host = frame && frame->ViewArea() ? frame->ViewArea() : parentWidget;
    QWidget* w = MakeImageCanvas(host);
    if (frame && host == frame->ViewArea()) {
        // A QWidget holds only one layout, so one that is already there is reused. Without margins
        // the canvas fills the whole area.
        auto* layout = host->layout() ? host->layout() : new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(w);
    }
    return w;
}

void BitmapView::SetupWindow() {
    win::Window::SetupWindow();
    DragAcceptFiles(true);
    DetectImageFormat();
    ClearViewOffsets();
    List().rawSizeCompat = RawSizeCompatibility(*this);
    if (!w_->imagePath_.empty()) {
        // The constructor set the override name from imagePath_, so it is withdrawn before that
        // string is cleared. The path moves to a local copy because the open call below still
        // needs it.
        w_->imageFiles_.SetOverrideName(nullptr);
        const std::string path = w_->imagePath_;
        w_->imagePath_.clear();
        // A window opened on a file (command line, drop, import, recent files)
        // is a person's: a frame whose values were clipped asks what to do.
        if (OpenImageFileIntoView(*this, path.c_str(), 0, true))
            w_->redrawLevel_ = 3;
        else
            UpdateTitle();
    } else if (LinkedDataSet() < 0) {
        UpdateTitle();
    } else {
        // The number is already zero or more here, so no question is asked. The first -1 has the
        // format detected from the data, the second leaves the Bayer settings as they are.
        LinkDataSet(LinkedDataSet(), -1, -1);
        w_->redrawLevel_ = 3;
    }
}

// ---------------------------------------------------------------------------
// Reading

const VelquoData* BitmapView::LinkedSet() const {
    // Null means that there is no client or that the number is negative; callers have to allow for
    // both.
    return w_->client_ && LinkedDataSet() >= 0 ? w_->client_->At(LinkedDataSet()) : nullptr;
}

const ImageRect* BitmapView::ActiveSection() const {
    return Sections().Active();
}

// A null or empty text stands for lack of memory, which is how the live capture's target reports
// its failures. Before the window is created the box has no owner.
void BitmapView::ShowImageError(const char* text) {
    ErrorBoxTitled(IsCreated() ? this : nullptr, text && *text ? text : kOutOfMemoryText,
                   kImageErrorCaption);
}

// ---------------------------------------------------------------------------
// Changing

void BitmapView::MarkModified() {
    // Code 1 sets the frame's modified mark, while IsModified asks for it with -1. Without a frame
    // the change goes unrecorded and IsModified answers false.
    if (w_->frame_) w_->frame_->ModifiedState(1);
}

bool BitmapView::IsModified() const {
    return w_->frame_ && w_->frame_->ModifiedState(-1);
}

// Changes up to three things in one call: the linked set n (-1 asks the user, below -1 leaves it
// alone), the format code c (0 to 2) and the Bayer flags b (negative leaves them alone). A
// cancelled question or an unsuitable set returns false before anything is altered, so c and b are
// then not applied either. True is also returned when there was nothing to change.
bool BitmapView::LinkDataSet(int32_t n, int32_t c, int32_t b) {
    bool changed = false;
    if (n >= -1) {
        int32_t chosen = n;
        if (n == -1) {
            // A linked number below -1 still holds a set to suggest, coded as -n - 2: -2 suggests
            // set 0 and -5 suggests set 3. Plain -1 suggests none.
            const int32_t preset = LinkedDataSet() >= 0   ? LinkedDataSet()
                                   : LinkedDataSet() < -1 ? -LinkedDataSet() - 2
                                                          : -1;
            chosen =
                ChooseDataSet(*this, preset, "Welcher Datensatz soll als Bitmap angezeigt werden?");
            if (chosen < 0) return false;
        }
        // The array is looked up before anything is dropped, so a refused set leaves the present
        // image in place.
        if (!FindImageArray(w_->client_ ? w_->client_->At(chosen) : nullptr)) {
            ShowImageError("Der ausgewählte Datensatz kann nicht als Bitmap angezeigt werden!");
            return false;
        }
        // The new set is linked and made the source before GetSourceArray is called, so that the
        // format is detected from its data and not from the previous image. The list is
        // deactivated with false, which tells the user if one was active.
        SetLinkedDataSet(chosen);
        DropImages();
        DeactivateList(false);
        SetImageSource(kSourceDataSet);
        // Detection runs only when the caller names no format. A negative code keeps the present
        // format, and only code 1 has the weights checked; every other result clears them.
        if (c < 0) {
            const Arry* image = GetSourceArray();
            const int32_t code = image ? DetectArrayFormat(*image) : -1;
            if (code >= 0) SetFormatCode(code);
            if (code == 1)
                CheckWeights();
            else
                SetHasWeights(false);
        }
        Description().Assign(nullptr);
        ClearViewOffsets();
        changed = true;
    }
    if (c >= 0 && c <= 2) {
        SetFormatCode(c);
        changed = true;
    }
    if (b >= 0) {
        if (b & 7) {
            ImageSettings& s = Settings();
            // The low three bits of b count from 1 and are stored from 0 in the bits from 32
            // upward: b = 1 gives 31, so 0 there, and b = 3 gives 95, so 2 there. The mask cuts
            // away whatever lies outside the matrix field, including what the higher bits of b
            // carry along.
            s.format = uint16_t((s.format & ~kFormatMatrixMask) | kFormatBayer |
                                (((b * 32) - 1) & kFormatMatrixMask));
            // Bits 8 and 16 of b move to 0x20 and 0x40, and both are rewritten each time. With b =
            // 10 the first is set and the second cleared.
            s.procFlags =
                uint16_t((s.procFlags & ~0x60) | ((b & 8) ? 0x20 : 0) | ((b & 0x10) ? 0x40 : 0));
        } else {
            // With the low three bits at zero only the Bayer flag goes; the matrix field and
            // procFlags keep their values for a later switch back.
            Settings().format &= uint16_t(~kFormatBayer);
        }
        changed = true;
    }
    // One refresh serves all three changes. It comes last, so the caption is built from the final
    // set and format.
    if (changed) {
        Sections().SetActive(nullptr);
        w_->redrawLevel_ = 2;
        UpdateTitle();
        if (IsCreated()) Invalidate();
        MarkModified();
    }
    return true;
}

// For a change of the image itself: the active section is given up, the image is due for
// recomputing and the document counts as modified. Redraw does neither the first nor the last of
// these.
void BitmapView::ImageChanged() {
    Sections().SetActive(nullptr);
    w_->redrawLevel_ = 2;
    UpdateTitle();
    if (IsCreated()) Invalidate();
    MarkModified();
}

void BitmapView::Redraw(bool recompute) {
    if (recompute) {
        w_->redrawLevel_ = 2;
        UpdateTitle();
    } else if (w_->redrawLevel_ < 1) {
        // A plain repaint only raises the level. A pending 2 or 3 stays, otherwise the
        // recomputation it stands for would be lost.
        w_->redrawLevel_ = 1;
    }
    if (IsCreated()) Invalidate();
}

void BitmapView::SetAutoApplyList(uint16_t value) {
    // When the update returns false nothing is written; otherwise just this one setting is saved,
    // not the whole group as in CanClose.
    if (!UpdateAutoApplyList(value)) return;
    SaveImageWindowSettings(*this, kSaveAutoApplyList);
}

void BitmapView::DeactivateList(bool silent) {
    // A list of frames no longer decides what the window shows: the person is told.
    if (!silent && IsImageListActive())
        win::ShowMessageBox(IsCreated() ? static_cast<win::Window*>(this) : nullptr,
                            "Achtung: Die Bilderliste wurde deaktiviert!",
                            "Bearbeitetes Bild lokal verwenden",
                            win::MB_OK | win::MB_ICONEXCLAMATION);
    // The base call follows the message because the test above has to see the list while it is
    // still active.
    ImageDocument::DeactivateList(silent);
}

// " [n: x, y - w x h]" for an active section that restricts the image: its
// number (0 for one that is none of the three user sections) and its place with
// the rows counted from the top, cut to the image of w x h.
static void AppendSectionSuffix(std::string& title, const ImageRect& section, int32_t index,
                                uint32_t w, uint32_t h) {
    // A width of zero would make the limit w - 1 below negative, so no suffix is added.
    if (w == 0) return;
    const int64_t x = std::min<int64_t>(section.x.start, int64_t(w) - 1);
    const int64_t y = section.y.start;
    const int64_t cw = std::min<int64_t>(section.x.count, int64_t(w) - x);
    const int64_t ch = std::max<int64_t>(0, std::min<int64_t>(section.y.count, int64_t(h) - y));
    // Section rows count from the bottom, the caption's from the top. In an image 480 high, a
    // section starting at row 50 with 100 rows gets 480 - 100 - 50 = 330. A section beginning
    // above the image has height 0 and top 0.
    const int64_t top = std::max<int64_t>(0, int64_t(h) - ch - y);
    char text[96];
    std::snprintf(text, sizeof text, " [%d: %d, %d - %d x %d]", index + 1, int32_t(x), int32_t(top),
                  int32_t(cw), int32_t(ch));
    title += text;
}

void BitmapView::UpdateTitle() {
    if (!w_->frame_) return;
    char text[64];
    // The number is the distance from the first id of image windows (kImageWindowFirstId), so id
    // 20305 reads "Bild 3".
    std::snprintf(text, sizeof text, "Bild %d", w_->frame_->WindowId() - 20302);
    std::string title = text;
    // The description follows the number after a colon; once a *.dim name has taken that place it
    // follows after a dash, as in "Bild 3: a.dim - text".
    const char* separator = ": ";
    if (w_->namesDimFile_) {
        const char* name = w_->dimFiles_.GetFileNamePart();
        title += std::string(": ") + (name ? name : "");
        separator = " - ";
    }
    // During live capture the driver's name stands for the description.
    const LiveCapture* live = w_->frame_->CaptureIfMade();
    const bool capturing = live && live->PreviewOn();
    std::string d;
    if (capturing) {
        d = live->DriverName();
    } else if (Description().IsEmpty()) {
        Files().BuildDefaultDescription(d);
        if (d.size() > 79) d.resize(79); // the caption's room for it
    } else {
        // A description of several lines (a stack's log) would push the zoom and
        // the list's count out of the title bar: its first line stands for it.
        d = Description().Text();
        // Leading line breaks are skipped first, or a text that starts with one would yield an
        // empty first line. If no break follows, find_first_of returns npos and the minimum keeps
        // the full length.
        const size_t first = d.find_first_not_of("\r\n");
        d = first == std::string::npos ? std::string() : d.substr(first);
        d.resize(std::min(d.size(), d.find_first_of("\r\n")));
    }
    if (!d.empty()) title += separator + OneLineName(d);
    const ImageRect* section = Sections().GetActiveSection();
    uint32_t w = 0, h = 0;
    const bool sized = SourceSize(w, h);
    if (section && sized && !capturing)
        AppendSectionSuffix(title, *section, Sections().ActiveSectionIndex(), w, h);
    // Zoomed to the window; a live picture only counts as zoomed when the
    // window's shape differs from the video's.
    bool zoomed = (Display().Flags() & kViewZoomToWindow) != 0;
    if (zoomed && capturing && sized && IsCreated()) {
        const QSize room = Widget()->size();
        // Cross-multiplying compares the two shapes without division: a 1280 x 960 window and a
        // 640 x 480 video both give 614400, so this does not count as zoomed. The 64-bit factors
        // keep the products from overflowing.
        zoomed = int64_t(room.width()) * h != int64_t(room.height()) * w;
    }
    if (zoomed) {
        title += " (Zoom)";
    } else if (Display().Zoom() != 256) {
        // A zoom of 256 is 100 %, and adding 128 rounds to the nearest percent: 171 gives 17228 /
        // 256, shown as 67%.
        std::snprintf(text, sizeof text, " (%d%%)", (Display().Zoom() * 100 + 128) / 256);
        title += text;
    }
    const ImageList& list = List();
    if (list.active && list.Count() > 1) {
        // Positions are shown from 1, which leaves 0 to say that the list has no master.
        const int32_t master = list.HasMaster() ? list.MasterPosition() + 1 : 0;
        std::snprintf(text, sizeof text, " %d/%d (%d ausgewählt)", master, int32_t(list.Count()),
                      list.CountMarked(false));
        title += text;
    }
    w_->frame_->SetWindowText(title);
}

// ---------------------------------------------------------------------------
// Sections and regions

// ---------------------------------------------------------------------------
// Questions

bool BitmapView::CanClose() {
    // A refusal keeps the window open and leaves the stored settings untouched; they are written
    // only when closing goes ahead.
    if (!Files().QuerySave("Bildbearbeitung speichern?")) return false;
    SaveImageWindowSettings(*this, -1);
    return true;
}

// ---------------------------------------------------------------------------
// Commands and messages

win::LRESULT BitmapView::EvListChanged(win::WPARAM code, win::LPARAM change) {
    // The frame passes the client's notices on to here. A window without a linked set ignores them
    // all.
    if (LinkedDataSet() < 0 || !w_->client_) return 0;
    if (int32_t(code) == kNoticeRenumbered) {
        // The client's record of the move: where the linked set stands now.
        const auto* move = reinterpret_cast<const DataSetMove*>(change);
        if (!move) return 0;
        const int32_t n = RenumberedSet(*move, LinkedDataSet());
        // A move changes only the number, not the picture, so the caption is renewed without
        // recomputing or marking the document as modified. Should the new number be negative,
        // later notices are ignored.
        if (n != LinkedDataSet()) {
            SetLinkedDataSet(n);
            UpdateTitle();
        }
    } else if (int32_t(code) == kNoticeSetsChanged) {
        // The client tells whether the notice's change concerns the linked set.
        if (ChangeConcernsSet(w_->client_, LinkedDataSet(), change)) ImageChanged();
    }
    return 0;
}

win::LRESULT BitmapView::EvSetNotify(win::WPARAM, win::LPARAM window) {
    // The handle travels in the LPARAM and replaces the one set before, so one window at a time is
    // remembered.
    w_->notifyWindow_ = static_cast<win::HWND>(uintptr_t(window));
    return 0;
}

// ---------------------------------------------------------------------------
// Star host and list owner

int32_t BitmapView::ChooseVideoFrames(int32_t keyFrames) {
    // A cancelled question takes all frames.
    return std::max(AskVideoFrames(this, -1, keyFrames > 1), 0);
}
