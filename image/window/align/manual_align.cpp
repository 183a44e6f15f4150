/*
 * Aligns the frames of an image list by hand against the window's master, in a modal dialog that
 * shows one or two regions as master, difference and frame. CmManualAlign checks the sections,
 * fills unset levels and runs AlignDialog, once more when the dialog asks for it after a change of
 * master. Inside, NextEntry picks an entry, LoadFrame reads it as 8-bit pixels and places the
 * regions, buttons, keys and drags move them through the shared RegionMatcher, and Apply writes
 * the outcome into the entry. An automatic run repeats Apply on a timer. Region positions count in
 * 1/256 pixel.
 */
#include "image/window/align/manual_align.h"

#include "core/arrays/arry.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/image_file_iter.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/align/align_region.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/image_list_edit.h"
#include "image/stack/align/match_store.h"
#include "image/stack/frames/reader_correction.h"
#include "image/stack/align/star_list.h"
#include "image/stack/align/star_match.h"
#include "image/stack/align/trans_fit.h"
#include "image/window/align/auto_align.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "image/window/align/window_alignment.h"
#include "image/window/master_operations.h"
#include "image/geometry/dib_bayer.h"
#include "image/geometry/region_list.h"
#include "image/window/files/image_file_open.h"
#include "image/window/stack_correction.h"
#include "platform/qt/controls.h"
#include "platform/qt/keys.h"
#include "platform/qt/message_box.h"
#include "uikit/controls/drag_list.h"
#include "uikit/dialogs/hdialog.h"
#include "uikit/dialogs/menu_button.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"
#include "image/window/list/window_list.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

void RegisterImagewinResources();

namespace {

// Control and command ids of the dialog. The response table and several loops address them as
// first id plus offset (kBackground0 + c, kMethod0 + k, kPageFirst + 10 + k) or as ranges such as
// kLeft1 to kDown1, so the numbers within such a group have to stay consecutive and in this order.
enum : int {
    kUp1 = 19416,
    kDown1 = 19417,
    kLeft1 = 19414,
    kRight1 = 19415,
    kUp2 = 19466,
    kDown2 = 19467,
    kLeft2 = 19464,
    kRight2 = 19465,
    kSearch1 = 19403,
    kSearch2 = 19463,
    kCentroid = 19408,
    kSwap = 19409,
    kOffset1 = 19404,
    kOffset2 = 19468,
    kApplyMarked = 19491,
    kApplyUnmarked = 19402,
    kSkip = 19436,
    kAutoLimit = 19405,
    kRunToLimit = 19406,
    kLimit = 19437,
    kStop = 19473,
    kStack = 19489,
    kClose = 19490,
    kBackground0 = 19430,
    kLevel0 = 19433,
    kRadius = 19438,
    kSearches = 19439,
    kInterpolation = 19440,
    kGain = 19471,
    kMethod0 = 19442,
    kResolution0 = 19480,
    kPreview = 19469,
    kPreviewWhole = 19470,
    kPageFirst = 19410, // Home, End, PgUp, PgDn; + 10 with Ctrl
    kTenFirst = 19424,  // Ctrl+Left, Ctrl+Right, Ctrl+Up, Ctrl+Down
    kNextLine = 19492,
    kPrevLine = 19493,
    kStarMatch = 19476,
    kStarMatchMenu = 19477,
    kStarMatchNew = 19478,
};

// The help of the dialog's controls: (control, help id) pairs ended by 0.
constexpr int32_t kAlignHelpIds[] = {
    19407, 6320,  19416, 6321,  19414, 6321,  19415, 6321,  19417, 6321,  19466, 6321,  19464,
    6321,  19465, 6321,  19467, 6321,  19403, 6322,  19408, 6323,  19409, 6324,  19404, 6325,
    19451, 6326,  19452, 6327,  19453, 6328,  19463, 6329,  19468, 6331,  19430, 6332,  19431,
    6332,  19432, 6332,  19433, 6333,  19434, 6333,  19435, 6333,  19441, 6334,  19442, 6334,
    19443, 6334,  19444, 6334,  19446, 6334,  19438, 6335,  19439, 6336,  19479, 6337,  19480,
    6337,  19481, 6337,  19482, 6337,  19483, 6337,  19440, 6337,  19491, 6338,  19402, 6338,
    19436, 6338,  19405, 6339,  19406, 6339,  19437, 6339,  19473, 6339,  19469, 6340,  19470,
    6340,  19448, 6341,  19450, 6341,  19454, 6341,  19455, 6341,  19449, 6341,  19489, 6342,
    19490, 6343,  19494, 6345,  19495, 6345,  19496, 6345,  19497, 6345,  19498, 6345,  19499,
    6345,  19471, 6346,  19456, 6347,  19476, 6348,  19477, 6348,  19457, 6349,  0};

constexpr const char* kManualAttention = "Achtung:";
constexpr win::UINT kRunTimer = 1;

// The delta pair of the picture windows' drags (one drag at a time).
int32_t g_delta[2] = {0, 0};

// One picture of a region: paints it stretched to the window (row 0 at the
// bottom, as the image window shows its rows) and reports drags, clicks and
// double clicks to the dialog.
class XPictureWindow : public win::Control {
public:
    // The code sent with a drag or double click packs the region into bits 8 and up and the
    // picture's place in its row into bits 4 and 5. The sixth picture has id offset 5, so it gets
    // 5 / 3 * 256 + 5 % 3 * 16 = 288 = 0x120: region 1, picture 2. EvPicture takes it apart again.
    XPictureWindow(win::Window* parent, int id)
        : Control(parent, id, win::ControlKind::Custom),
          code_((id - kManualAlignFirstPicture) / 3 * 256 +
                (id - kManualAlignFirstPicture) % 3 * 16) {}
    // Keeps the pointer, not a copy: the picture must outlive the window's use of it, and a change
    // of its pixels shows up at the next paint. The dialog passes pictures held by its own
    // members.
    void SetPicture(const RegionPicture* picture) {
        picture_ = picture;
        Invalidate();
    }
    const RegionPicture* Picture() const { return picture_; }

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override {
        class Widget : public QWidget {
        public:
            Widget(QWidget* parent, XPictureWindow* owner) : QWidget(parent), owner_(owner) {}

        protected:
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                const RegionPicture* pic = owner_->picture_;
                if (!pic || pic->Empty()) {
                    p.fillRect(rect(), Qt::black);
                    return;
                }
                // Built anew from the region's pixels at each paint, so there is no cached image
                // that a move of the region would have to discard.
                QImage image(pic->width, pic->height, QImage::Format_RGB888);
                for (int32_t y = 0; y < pic->height; ++y) {
                    uchar* line = image.scanLine(pic->height - 1 - y);
                    for (int32_t x = 0; x < pic->width; ++x) {
                        const uint8_t* s = pic->Pixel(x, y);
                        // The region stores blue, green, red; Format_RGB888 wants red first.
                        line[3 * x] = s[2];
                        line[3 * x + 1] = s[1];
                        line[3 * x + 2] = s[0];
                    }
                }
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(rect(), image);
            }

        private:
            XPictureWindow* owner_;
        };
        return new Widget(parentWidget, this);
    }

    // Turns mouse events into messages for the dialog. A left press starts the capture, moves
    // report the way covered so far, and a release without any move counts as a click. Events
    // handled here return true and do not reach the base class.
    bool NativeEvent(QWidget* target, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) break;
            last_ = me->position().toPoint();
            moved_ = false;
            captured_ = true;
            return true;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (!captured_) break;
            Drag(me->position().toPoint(), me->modifiers());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (!captured_ || me->button() != Qt::LeftButton) break;
            if (!moved_) {
                // A click: the clicked point goes to the window's centre.
                const QPoint centre(target->width() / 2, target->height() / 2);
                // A click is reported as a drag from the clicked point to the centre, so the
                // dialog needs no separate case for it. A click at x = 50 in a window 250 wide
                // gives a displacement of 75 screen pixels to the right.
                last_ = me->position().toPoint();
                Drag(centre, me->modifiers());
            }
            captured_ = false;
            return true;
        }
        case QEvent::MouseButtonDblClick:
            // The double click ends the capture, so the button release that follows it finds
            // nothing captured and is not taken for one more click.
            captured_ = false;
            // Adding 2 sets the low four bits, which hold the kind of message: 0 is a drag with
            // the delta pair in LPARAM, 2 a double click without data.
            Parent()->Send(WM_ALIGN_PICTURE, win::WPARAM(code_ + 2), 0);
            return true;
        case QEvent::KeyPress:
            // Escape drops the drag: later moves and the release are ignored, but what was already
            // moved stays. The key itself still goes on to the base class.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) captured_ = false;
            break;
        default:
            break;
        }
        return Control::NativeEvent(target, event);
    }

private:
    void Drag(const QPoint& to, Qt::KeyboardModifiers keys) {
        // The pair is cleared at the first move of a drag and then accumulates. The dialog
        // subtracts from the same pair what it could apply, so the remainder is still there at the
        // next move; clearing it on each move would lose slow drags.
        if (!moved_) g_delta[0] = g_delta[1] = 0;
        // Screen pixels are counted in 1/256, the scale the regions use: 3 pixels to the right add
        // 768.
        g_delta[0] += (to.x() - last_.x()) * 256;
        g_delta[1] += (to.y() - last_.y()) * 256;
        last_ = to;
        moved_ = true;
        // Nothing to report when the way adds up to zero, as for a click exactly on the centre.
        if (g_delta[0] == 0 && g_delta[1] == 0) return;
        int32_t code = code_;
        // The modifier keys travel in bits 12 and 13, above the region number, and are read anew
        // for each move, so Ctrl can be pressed in the middle of a drag.
        if (keys & Qt::ControlModifier) code |= 0x1000;
        if (keys & Qt::ShiftModifier) code |= 0x2000;
        Parent()->Send(WM_ALIGN_PICTURE, win::WPARAM(code), reinterpret_cast<win::LPARAM>(g_delta));
    }

    const RegionPicture* picture_ = nullptr;
    int32_t code_;
    QPoint last_;
    bool moved_ = false;
    bool captured_ = false;
};

// Accepts a finite number followed by nothing but spaces: "12 " is fine, while "", "12x" and "inf"
// set ok to false. The return value means something only when ok is true.
double ParseNumber(const std::string& text, bool& ok) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    ok = end && end != text.c_str() && std::isfinite(v);
    while (ok && *end == ' ')
        ++end;
    ok = ok && *end == '\0';
    return v;
}

// The 8-bit value of a 16-bit one with the brightness factor f (x 65536).
inline int32_t EightBit(int64_t v, int64_t f) {
    // 16777216 is 256 * 65536, so whatever would reach 256 becomes 255. With f = 256 (preamp 1,
    // smallest level 1) the high byte remains: 65535 * 256 / 65536 gives 255, and 1000 gives 3.
    // The 64-bit product keeps large factors from overflowing.
    const int64_t x = v * f;
    return x >= 16777216 ? 255 : int32_t(x / 65536);
}

// The owner of the dialog's list box: the lines come from the dialog, and a
// changed check box or a line dragged to a new place is handed to it at once.
class AlignListData : public DragListData {
public:
    // Has a finished change handed to Apply at once instead of waiting for the dialog to close.
    AlignListData() { options = kApplyAtOnce; }
    void Fill(HDragList* box) override {
        if (fill) fill(*box);
    }
    bool Apply(HDragList* box) override {
        if (!box) return false;
        // The moves first, so that line j is again the entry at position j.
        const std::vector<dragresult> steps = Log();
        // The steps were copied before, because clearing the log empties it; it is cleared before
        // the callbacks so that the same moves are not applied a second time.
        ClearLog();
        if (!steps.empty() && moved) moved(steps);
        // Runs after each Apply, with or without a move: the dialog finds the changed boxes itself
        // by comparing the lines with the entries.
        if (checks) checks(*box);
        // Comes last, because it makes the dropped line the current one and loads its frame, which
        // needs the new order and the new marks. The target of the last step is where the line
        // ended up; a negative target is skipped.
        if (!steps.empty() && steps.back().to >= 0 && dropped) dropped(steps.back().to);
        return false;
    }
    std::function<void(HDragList&)> fill;
    std::function<void(HDragList&)> checks;
    std::function<void(const std::vector<dragresult>&)> moved;
    std::function<void(int32_t)> dropped;
};

// The dialog itself. An entry is known by its slot (its fixed index in the list, current_) and by
// its position (its line in the list box, position_); the two differ once lines have been dragged.
// *result_ tells the caller why the dialog ended: 0 plain close, 1 stack the frames, 2 open again
// on the newly chosen master.
class AlignDialog : public HDialog {
public:
    AlignDialog(ImageWindow& view, int32_t* result, Arry& master, bool twoRegions)
        : HDialog(&ServicesOf(view).AsWindow(),
                  HDialogDef{7649, kManualAlignDialog, nullptr, kAlignHelpIds}),
          view_(view), doc_(DocumentOf(view)), window_(ServicesOf(view)), result_(result),
          masterImage_(master), list_(DocumentOf(view).List()),
          settings_(DocumentOf(view).ManualAlignSettings()),
          readOptions_(WindowReadOptions(DocumentOf(view))),
          readerCorrection_(MakeReaderCorrection(DocumentOf(view))) {
        *result_ = 0;
        // Two regions make it possible to determine rotation and scale; with one, the controls of
        // the second are hidden and its pictures stay unused.
        matcher_.count = twoRegions ? 2 : 1;
        // Picture k belongs to region k / 3; within a region 0 is the master, 1 the difference and
        // 2 the frame. All six exist even with one region, so the array can be walked without null
        // checks.
        for (int k = 0; k < 6; ++k)
            pictures_[k] = new XPictureWindow(this, kManualAlignFirstPicture + k);
        listData_.fill = [this](HDragList& box) { FillLines(box); };
        listData_.checks = [this](HDragList& box) { ChecksChanged(box); };
        listData_.moved = [this](const std::vector<dragresult>& steps) { LinesMoved(steps); };
        listData_.dropped = [this](int32_t line) { LineDropped(line); };
        list_box_ =
            new ChkDragList(this, kManualAlignList, kDragCheckBoxes | kDragEnabled, &listData_);
        new MenuButton(this, kStarMatchMenu);
        new MenuButton(this, kSkip);
        // The button of method 3 is hidden in SetupWindow, so a stored 3 falls back to 0. The
        // assignment changes the document's own settings, as settings_ points into them.
        if (settings_[kManualWordMethod] == 3) settings_[kManualWordMethod] = 0;
        const int32_t mw = masterImage_.DimSize(0), mh = masterImage_.DimSize(1);
        for (int32_t k = 0; k < matcher_.count; ++k) {
            AlignRegion& r = matcher_.regions[k];
            // Setup has to come before ZoomFor, which works on the width and height it determines
            // from the section and the master's size.
            r.Setup(list_.sections[k], mw, mh);
            r.zoom = ZoomFor(r.width, r.height, twoRegions);
        }
    }
    VQ_DECLARE_RESPONSE_TABLE(AlignDialog);

protected:
    // The order matters: the pictures are placed before the anchors are set, the settings shown
    // before the regions are built from them, and the list filled before a frame is loaded,
    // because LoadFrame selects a line in it.
    void SetupWindow() override {
        HDialog::SetupWindow();
        ShowDlgItem(this, kMethod0 + 3, false);
        ShowDlgItem(this, kMethod0 + 4, false);
        if (matcher_.count < 2)
            for (int id : {int(kOffset2), int(kDown2), int(kLeft2), int(kRight2), int(kUp2),
                           int(kSearch2), 19451, 19452, 19453, 19456})
                ShowDlgItem(this, id, false);
        for (int k = matcher_.count * 3; k < 6; ++k)
            pictures_[k]->ShowWindow(win::SW_HIDE);
        // Taken before the pictures are placed: this is the template's own size, which the width
        // limit below is derived from.
        const win::RECT natural = GetWindowRect();
        const bool grew = PlacePictures();
        // The dialog has a sizing border; the list box alone follows its size.
        // Anchored after the pictures made the dialog grow, so that the growth
        // does not count. It may narrow to the template's width, or, when the
        // pictures widened it, as far as the list box keeps 100 pixels; the
        // height reached is the smallest, so that the lower rows stay whole.
        if (const QWidget* self = Widget()) {
            const win::RECT r = GetWindowRect();
            const int32_t width = r.Width() > 0 ? r.Width() : self->width();
            int32_t minWidth = natural.Width() > 0 ? natural.Width() : width;
            if (grew)
                if (const win::Window* box = GetDlgItem(kManualAlignList); box && box->Widget())
                    minWidth = box->Widget()->geometry().left() + 100;
            listAnchors_[0] =
                DlgMinSize(std::min(minWidth, width), r.Height() > 0 ? r.Height() : self->height());
        }
        SetAnchors(listAnchors_);
        // Below the image window's frame, on its left edge; above it when the
        // screen has no room below.
        PlaceInitially(0x2AB8);
        ShowSettings();
        EnableDlgItem(this, kPreviewWhole, window_.SectionOps().HasActiveSection());
        // Option 9 is the distortion fit. Six is the least number of regions it accepts, the
        // further regions of the window included.
        EnableDlgItem(this, kManualAlignFirstOption + 9, DistortionRegions() >= 6);
        SetupRegions();
        FillList();
        // The stored value is one less than the position last shown, because NextEntry increments
        // before it looks. A stored 4 therefore resumes at position 5.
        position_ = list_.resumePosition;
        const int32_t remembered = position_;
        bool found = NextEntry();
        // Nothing followed the remembered place: search once more from the first line. With a
        // negative start the whole list has been tried already.
        if (!found && remembered >= 0) {
            position_ = -1;
            found = NextEntry();
        }
        if (found) LoadFrame(-1);
    }

    bool PreProcessMsg(win::MSG& msg) override {
        static const win::AccelTable* keys = win::FindAccelTable(kManualAlignKeys);
        // While an edit has the focus, keys such as the arrows, Home or End belong to the text, so
        // the dialog's accelerator table is passed over.
        if (msg.message == win::WM_KEYDOWN && FocusInEdit()) return HDialog::PreProcessMsg(msg);
        if (keys && keys->Translate(*this, msg)) return true;
        return HDialog::PreProcessMsg(msg);
    }

    // During an automatic run closing is refused and only the stop is requested; the next timer
    // tick ends the run. Otherwise an alignment not yet taken over may lead to a question, where
    // Cancel keeps the dialog open and No closes without storing it.
    bool CanClose() override {
        if (runState_ != 0) {
            runState_ = 255;
            return false;
        }
        if (modified_ && *result_ == 0 && current_ >= 0 && position_ != -2) {
            // The transformation is computed into a copy, so the entry in the list stays untouched
            // until the user agrees.
            ImageListEntry probe = *list_.Entry(uint32_t(current_));
            matcher_.ComputeTransform(probe);
            const ImageListEntry& stored = *list_.Entry(uint32_t(current_));
            // The question comes only if the geometry really differs from the stored one and the
            // match is within the limit; a poor match is dropped silently.
            if ((probe.shiftX != stored.shiftX || probe.shiftY != stored.shiftY ||
                 probe.angle != stored.angle || probe.scaling != stored.scaling) &&
                matcher_.SumMeasures() <= StoredLimit()) {
                const int answer = win::ShowMessageBox(
                    this, "Anpassung des aktuellen Bildes übernehmen und Bild markieren?",
                    "Bildausrichtung beenden", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
                if (answer == win::IDCANCEL) return false;
                // Marks and stores, without loading a next frame into a dialog about to close.
                if (answer == win::IDYES) Apply(true, false);
            }
        }
        RememberPosition();
        return HDialog::CanClose();
    }

    // Unlike CanClose this asks nothing about a pending alignment. During a run it merely requests
    // the stop, unless *result_ is 2, where the dialog has to close to be opened again.
    void CmCancel() override {
        if (runState_ != 0 && *result_ != 2) {
            runState_ = 255;
            return;
        }
        RememberPosition();
        HDialog::CmCancel();
    }

    // Does not end the dialog. In an edit, Enter takes over the typed values; during a run it
    // requests the stop; otherwise it stores the frame as marked and moves on to the next one.
    void CmOk() override {
        // Enter: a focused edit takes it; otherwise the frame is taken over.
        if (FocusInEdit()) {
            ReadSettings();
            return;
        }
        if (runState_ != 0) {
            runState_ = 255;
            return;
        }
        if (auto* button = GetDlgItem(kApplyMarked)) button->SetFocus();
        Apply(true, true);
    }

private:
    // --- Set-up -----------------------------------------------------------------

    static int32_t ZoomFor(int32_t w, int32_t h, bool twoRegions) {
        // A positive result enlarges, a negative one reduces by its absolute value. An empty
        // region gets 1, which also avoids the divisions by zero below.
        if (w <= 0 || h <= 0) return 1;
        const int32_t maxH = twoRegions ? 250 : 350, maxW = 250;
        // The largest whole factor with which the region fits into 250 columns and 250 or 350
        // rows. Of two regions, one 60 wide and 40 high gets min(250 / 40, 250 / 60) = 4.
        const int32_t f = std::min(maxH / h, maxW / w);
        if (f >= 2) return f;
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int32_t sw = screen ? screen->geometry().width() : 1024;
        const int32_t sh = screen ? screen->geometry().height() : 768;
        const int32_t rows = std::max(sh / (twoRegions ? 3 : 2), 1);
        // For large regions the picture may take a fifth of the screen's width and a half or a
        // third of its height. One region of 1000 x 800 on a 1920 x 1080 screen gives max(799 /
        // 540, 999 / 384) = 2 and so the zoom -3: 333 columns fit into 384. Subtracting 1 first
        // keeps an exact fit from being reduced further.
        const int32_t v = std::max((h - 1) / rows, (w - 1) / std::max(sw / 5, 1));
        return v + 1 > 1 ? -(v + 1) : 1;
    }

    // True when the dialog had to grow for the pictures.
    bool PlacePictures() {
        // One row of three pictures for each region, 4 pixels apart and 6 between the rows. The
        // size follows from the region and its zoom, so the zoom must already be set.
        int32_t y = 4;
        for (int32_t k = 0; k < matcher_.count; ++k) {
            const AlignRegion& r = matcher_.regions[k];
            const int32_t w = r.ToScreen(r.width), h = r.ToScreen(r.height);
            int32_t x = 4;
            for (int i = 0; i < 3; ++i) {
                pictures_[k * 3 + i]->MoveWindow(x, y, w, h);
                x += w + 4;
            }
            y += h + 6;
        }
        return GrowForPictures();
    }

    // When the pictures need more room than the template gives them, the dialog
    // grows: the controls right of the pictures move right, those below move down.
    bool GrowForPictures() {
        QWidget* self = Widget();
        const win::Window* pad = GetDlgItem(kLeft1);
        const win::Window* lower = GetDlgItem(kBackground0);
        // The left arrow button marks where the column right of the pictures begins, the first
        // background edit where the rows below them begin. Without these widgets there is nothing
        // to measure against and the layout stays as it is.
        if (!self || !pad || !pad->Widget() || !lower || !lower->Widget()) return false;
        int32_t right = 0, bottom = 0;
        for (int32_t k = 0; k < matcher_.count * 3; ++k)
            if (QWidget* w = pictures_[k]->Widget()) {
                // QRect::right() is the last column inside the rectangle, hence the + 1 to get the
                // edge.
                right = std::max(right, w->geometry().right() + 1);
                bottom = std::max(bottom, w->geometry().bottom() + 1);
            }
        const int32_t columnX = pad->Widget()->geometry().left();
        const int32_t rowsY = lower->Widget()->geometry().top();
        // Keeps 8 pixels between the pictures and the controls. With pictures ending at 620 and
        // the column at 400, dx is 228; when there is room enough it is 0, so the dialog is not
        // made smaller.
        const int32_t dx = std::max(0, right + 8 - columnX);
        const int32_t dy = std::max(0, bottom + 8 - rowsY);
        if (dx == 0 && dy == 0) return false;
        for (QObject* child : self->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // Child windows of their own, such as popups, are not part of the layout and keep
            // their place.
            if (!w || w->isWindow()) continue;
            bool picture = false;
            for (XPictureWindow* p : pictures_)
                picture = picture || p->Widget() == w;
            if (picture) continue;
            const QRect g = w->geometry();
            // The two directions are decided separately: a control right of the pictures and below
            // them moves both ways, one that lies in neither zone stays.
            w->move(g.left() + (g.left() >= columnX ? dx : 0),
                    g.top() + (g.top() >= rowsY ? dy : 0));
        }
        self->resize(self->width() + dx, self->height() + dy);
        return true;
    }

    void ShowSettings() {
        char buffer[64];
        for (int c = 0; c < 3; ++c) {
            // Backgrounds may be negative but are stored in unsigned words; the cast restores the
            // sign, so 65531 shows as -5.
            SetDlgItemInt(kBackground0 + c, int16_t(settings_[kManualWordBackgrounds + c]));
            SetDlgItemInt(kLevel0 + c, settings_[kManualWordLevels + c]);
        }
        SetDlgItemInt(kRadius, settings_[kManualWordRadius]);
        SetDlgItemInt(kSearches, settings_[kManualWordSearches]);
        SetDlgItemInt(kInterpolation, settings_[kManualWordInterpolation]);
        SetDlgItemInt(kStop, settings_[kManualWordStop]);
        std::snprintf(buffer, sizeof buffer, "%.6g", StoredLimit());
        SetDlgItemText(kLimit, buffer);
        SetDlgItemText(kGain, "1");
        // Ten check boxes mirror the lowest ten bits of the option word: box b is bit b, and
        // CmOption writes them back in the same way.
        for (int b = 0; b < 10; ++b)
            CheckDlgButton(kManualAlignFirstOption + b, (settings_[kManualWordOptions] >> b) & 1);
        const int method = std::min<int>(settings_[kManualWordMethod], 4);
        for (int k = 0; k < 5; ++k)
            CheckDlgButton(kMethod0 + k, k == method);
        const int res = std::min<int>(settings_[kManualWordResolution], 3);
        for (int k = 0; k < 4; ++k)
            CheckDlgButton(kResolution0 + k, k == res);
        // The interpolation setting can be edited only with a resolution finer than whole pixels;
        // CmResolution keeps to the same rule.
        EnableDlgItem(this, kInterpolation, res != 0);
        ApplyExclusion();
        ApplyPadEnabling();
    }

    double StoredLimit() const {
        double limit;
        // The limit is a double laid over consecutive 16-bit words of the settings. Copying the
        // bytes avoids reading it through a pointer that may be misaligned or of the wrong type.
        std::memcpy(&limit, settings_ + kManualWordLimit, sizeof limit);
        return limit;
    }
    void StoreLimit(double limit) {
        std::memcpy(settings_ + kManualWordLimit, &limit, sizeof limit);
    }

    // Tells whether a key press belongs to one of the number fields. CmOk, CmMove and the
    // accelerator handling depend on it, so a new edit has to be added to this list.
    bool FocusInEdit() const {
        const int ids[] = {
            kBackground0, kBackground0 + 1, kBackground0 + 2, kLevel0, kLevel0 + 1, kLevel0 + 2,
            kRadius,      kSearches,        kInterpolation,   kGain,   kLimit,      kStop};
        for (int id : ids)
            if (const win::Window* w = GetDlgItem(id))
                if (w->Widget() && w->Widget()->hasFocus()) return true;
        return false;
    }

    // The edits into the settings (values out of range are clamped).
    void ReadSettings() {
        // Rounds to the nearest whole number and clamps. A level of "300" becomes 255, while
        // unreadable text leaves the stored value as it was.
        const auto read = [&](int id, int32_t lo, int32_t hi, int32_t fallback) {
            bool ok = false;
            const double v = ParseNumber(GetDlgItemText(id), ok);
            return ok ? std::clamp(int32_t(std::lround(v)), lo, hi) : fallback;
        };
        // Set by values that go into the pixels when the pictures are built, or by a new gain;
        // these need a reload. Radius, number of searches, interpolation and limits act on later
        // searches and do without.
        bool changed = false;
        for (int c = 0; c < 3; ++c) {
            // The cast to an unsigned word makes a negative background comparable with the stored
            // form: -5 becomes 65531 on both sides.
            const uint16_t bg = uint16_t(
                read(kBackground0 + c, -255, 255, int16_t(settings_[kManualWordBackgrounds + c])));
            const uint16_t lv =
                uint16_t(read(kLevel0 + c, 0, 255, settings_[kManualWordLevels + c]));
            changed |= bg != settings_[kManualWordBackgrounds + c] ||
                       lv != settings_[kManualWordLevels + c];
            settings_[kManualWordBackgrounds + c] = bg;
            settings_[kManualWordLevels + c] = lv;
        }
        settings_[kManualWordRadius] = uint16_t(read(kRadius, 1, 30, settings_[kManualWordRadius]));
        settings_[kManualWordSearches] =
            uint16_t(read(kSearches, 1, 10, settings_[kManualWordSearches]));
        settings_[kManualWordInterpolation] =
            uint16_t(read(kInterpolation, 0, 10, settings_[kManualWordInterpolation]));
        settings_[kManualWordStop] = uint16_t(read(kStop, 0, 999, settings_[kManualWordStop]));
        bool ok = false;
        const double limit = ParseNumber(GetDlgItemText(kLimit), ok);
        if (ok) StoreLimit(std::clamp(limit, 0.0, 1e33));
        const double gain = ParseNumber(GetDlgItemText(kGain), ok);
        // A gain out of range is ignored here, and Apply refuses to store anything while the field
        // holds one.
        if (ok && gain >= 0.00391015625 && gain <= 1000 && current_ >= 0 && gain != gain_) {
            gain_ = gain;
            changed = true;
        }
        // Comes before the reload, so that the search parameters match the settings even when no
        // picture has to be rebuilt.
        UpdateSearch();
        if (changed) Reload();
    }

    // Frames shown as undecoded Bayer mosaics: each pixel holds one colour, so
    // the regions move by whole cells of two pixels and compare only the colour
    // of each pixel's place in the pattern.
    bool UndecodedBayer() const {
        const ImageSettings& is = doc_.Settings();
        return (is.format & kFormatBayer) && !(is.procFlags & kProcDebayer);
    }

    // Frames of a Bayer format shown decoded: their pictures are filled with the
    // mosaic as grey and demosaiced before the level transfer.
    bool DecodedBayer() const {
        const ImageSettings& is = doc_.Settings();
        return (is.format & kFormatBayer) && (is.procFlags & kProcDebayer);
    }

    // Demosaics a picture whose first pixel is pixel (x0, y0) of the master (cut
    // to the active section) or of the whole frame.
    void DecodePicture(RegionPicture& picture, int32_t x0, int32_t y0, bool inSection) const {
        if (picture.Empty()) return;
        // The Bayer matrix is taken out of the format word. Its phase depends on where the picture
        // starts, which the following steps take into account.
        int32_t matrix = (doc_.Settings().format & kFormatMatrixMask) >> kFormatMatrixShift;
        if (inSection && window_.SectionOps().GetActiveSection()) {
            const ArrRect active = window_.SectionOps().GetActiveSection()->ToArrRect();
            // The master was cut to the active section, so its first pixel may be another colour
            // of the pattern than that of the whole frame. The phase is shifted accordingly;
            // without it red and blue could change places.
            matrix = ShiftBayerPhase(matrix, &active);
        }
        const ArrRect origin{uint32_t(x0), 0, 1, uint32_t(y0), 0, 1};
        Arr2DIter walker;
        // The walker works directly on the picture's bytes, three per pixel and without padding at
        // the end of a row, so the picture is decoded in place.
        walker.InitRaw(reinterpret_cast<char*>(picture.bgr.data()), picture.width, picture.height,
                       3, int64_t(picture.width) * 3);
        Dib24DecodeBayer(walker, doc_.Settings(), matrix, &origin);
    }

    // Keeps the channel of the pixel's Bayer colour (8-bit blue, green, red) in the
    // mosaic of the format word (BayerMosaic).
    static void MaskBayer(uint8_t* p, uint32_t mosaic, int32_t x, int32_t y) {
        // The colours count as red 0, green 1, blue 2, while the bytes lie the other way round;
        // channel 2 - colour is kept. For red that is p[2], and p[0] and p[1] become 0. A negative
        // colour leaves the pixel whole.
        const int32_t colour = BayerColourOf(mosaic, x, y);
        for (int c = 0; c < 3; ++c)
            if (colour >= 0 && c != 2 - colour) p[c] = 0;
    }

    // Carries the stored settings over into the matcher. It has to run after each change of them,
    // because the search reads its own copy; the clamps repeat the edits' ranges for values that
    // did not come through the edits.
    void UpdateSearch() {
        RegionSearch& s = matcher_.search;
        const bool bayer = UndecodedBayer();
        // In 1/256 pixel: 512 is the two-pixel cell of a mosaic, 256 a single pixel.
        s.unit = bayer ? 512 : 256;
        s.resolution = settings_[kManualWordResolution] & 3;
        // The shift belongs to the 256 alone. Resolution 0 gives whole pixels (256), 1 halves
        // (128), 2 quarters (64) and 3 eighths (32); a mosaic stays at 512, and the resolution
        // buttons are disabled for it.
        s.step = bayer ? 512 : 256 >> s.resolution;
        for (int k = 0; k < 4; ++k)
            EnableDlgItem(this, kResolution0 + k, !bayer);
        s.method = std::min<int>(settings_[kManualWordMethod], 4);
        for (int c = 0; c < 3; ++c)
            s.levels[c] = settings_[kManualWordLevels + c];
        s.radius = std::clamp<int>(settings_[kManualWordRadius], 1, 30);
        s.interpolation = std::clamp<int>(settings_[kManualWordInterpolation], 0, 10);
        matcher_.options = settings_[kManualWordOptions];
    }

    // The two options contradict each other: option 1 skips marked frames, option 7 skips unmarked
    // ones. Each one, once set, disables the other's box.
    void ApplyExclusion() {
        const uint16_t o = settings_[kManualWordOptions];
        EnableDlgItem(this, kManualAlignFirstOption + 1, !(o & kManualOnlyMarked));
        EnableDlgItem(this, kManualAlignFirstOption + 7, !(o & kManualLockMarked));
    }

    void ApplyPadEnabling() {
        const bool two = matcher_.count == 2;
        for (int id : {int(kDown2), int(kLeft2), int(kRight2), int(kUp2), int(kSearch2)})
            EnableDlgItem(this, id, two);
        EnableDlgItem(this, 19451, two && (settings_[kManualWordOptions] & kManualRotation));
    }

    // The smallest level that is not 0 (65535 when all are).
    int32_t SmallestLevel() const {
        // Zero levels switch a channel off and are passed over, so the result can serve as a
        // divisor in Transfer. Levels 0, 4, 6 give 4.
        int32_t d = 65535;
        for (int c = 0; c < 3; ++c)
            if (settings_[kManualWordLevels + c] != 0)
                d = std::min<int32_t>(d, settings_[kManualWordLevels + c]);
        return d;
    }

    // The level transfer of one 8-bit pixel (blue, green, red).
    void Transfer(uint8_t* p, int32_t d) const {
        for (int c = 0; c < 3; ++c) {
            // Settings are ordered red, green, blue and the pixel bytes blue, green, red, hence 2
            // - c.
            const int32_t level = settings_[kManualWordLevels + 2 - c];
            const int32_t background = int16_t(settings_[kManualWordBackgrounds + 2 - c]);
            // The pixel was already multiplied by d in EightBit, so that weak signals keep more of
            // their bits; here the background is scaled to match and d divided out again. With p =
            // 40, d = 2, background -5 and level 6: (40 - 10) * 6 / 2 = 90, the same as (20 - 5) *
            // 6.
            const int64_t v = (int64_t(p[c]) + int64_t(d) * background) * level / d;
            p[c] = uint8_t(std::clamp<int64_t>(v, 0, 255));
        }
    }

    void SetupRegions() {
        // The further regions hold master pictures made with the old levels or the old master.
        // FitDistortion builds them anew when it finds the list empty.
        extra_.clear();
        UpdateSearch();
        for (int32_t k = 0; k < matcher_.count; ++k)
            BuildMasterRegion(matcher_.regions[k], k);
    }

    void BuildMasterRegion(AlignRegion& r, int32_t k) {
        FillMasterPicture(r, list_.sections[k]);
        // The window keeps pointing to the region's own picture, which the later rebuilds fill
        // again.
        pictures_[k * 3]->SetPicture(&r.master);
    }

    // The region's master picture from the master image over the section, and
    // its statistics.
    void FillMasterPicture(AlignRegion& r, const ImageRect& section) {
        const int32_t d = SmallestLevel();
        // Preamplification and smallest level combined into one factor for EightBit, where 256
        // stands for the plain step from 16 to 8 bits. ReadFrame uses the same formula with the
        // entry's preamp, so master and frame stay comparable.
        const int64_t f = int64_t(window_.MasterOps().GetMasterEntry().preamp * d * 256.0);
        // A section may take just every second or third pixel; a step of 0 counts as 1, as it
        // would otherwise read the same pixel over and over.
        const int32_t sx = std::max(section.x.step, 1), sy = std::max(section.y.step, 1);
        const bool bayer = UndecodedBayer();
        const uint32_t mosaic = bayer ? window_.DisplayOps().BayerMosaic(true) : 0;
        for (int32_t j = 0; j < r.height; ++j)
            for (int32_t i = 0; i < r.width; ++i) {
                const dRGB16* src =
                    PixelAt(masterImage_, r.originX / 256 + i * sx, r.originY / 256 + j * sy);
                uint8_t* p = r.master.Pixel(i, j);
                p[0] = uint8_t(EightBit(src->b, f));
                p[1] = uint8_t(EightBit(src->g, f));
                p[2] = uint8_t(EightBit(src->r, f));
            }
        // The decoding needs the neighbours' untouched values, so it stands between the two loops:
        // all pixels are filled, then decoded, then sent through the level transfer.
        if (DecodedBayer()) DecodePicture(r.master, r.originX / 256, r.originY / 256, true);
        for (int32_t j = 0; j < r.height; ++j)
            for (int32_t i = 0; i < r.width; ++i) {
                uint8_t* p = r.master.Pixel(i, j);
                Transfer(p, d);
                // Masking follows the transfer. The other way round, a positive background would
                // lift the emptied channels above 0 again and they would take part in the
                // comparison.
                if (bayer) MaskBayer(p, mosaic, r.originX / 256 + i * sx, r.originY / 256 + j * sy);
            }
        // Has to come last, as the statistics are those of the finished picture.
        matcher_.MasterStatistics(r);
    }

    // Rebuilds the master pictures and reads the frame again after a change of levels or
    // background. Kind 0 keeps the regions where they are and leaves the gain field alone.
    void Reload() {
        SetupRegions();
        if (current_ >= 0) LoadFrame(0);
    }

    // --- The list --------------------------------------------------------------

    void FillList() { list_box_->Refill(); }

    // One line per entry in position order: its alignment, checked when marked,
    // the master tagged.
    void FillLines(HDragList& box) {
        // Goes by position, so line p shows the entry at position p. RewriteLine and the selection
        // rely on line and position being the same number.
        for (int32_t p = 0; p < int32_t(list_.Count()); ++p) {
            const int32_t slot = list_.FindByNumber(p);
            if (slot >= 0) box.AddWithData(LineOf(slot).c_str(), LineState(slot));
        }
    }

    std::string LineOf(int32_t slot) const {
        std::string text;
        const ImageListEntry& e = *list_.Entry(uint32_t(slot));
        // The slot number travels in the upper bits of the format flags, above the bits that
        // choose how the alignment is written.
        uint32_t flags = uint32_t(slot) << kAlignLineNumberShift;
        if (settings_[kManualWordOptions] & kManualSnapScale) flags |= kAlignLineCompactScale;
        FormatAlignment(e, list_.Name(uint32_t(slot)), text, flags);
        return text;
    }

    intptr_t LineState(int32_t slot) const {
        intptr_t state = list_.Entry(uint32_t(slot))->IsMarked() ? intptr_t(kEntryChecked) : 0;
        if (slot == list_.master) state |= kEntryTagged;
        return state;
    }

    // Refreshes one line after its entry changed. An entry whose position has no line in the box
    // is left out.
    void RewriteLine(int32_t slot) {
        const int32_t line = list_.Entry(uint32_t(slot))->position;
        if (line < 0 || line >= list_box_->GetCount()) return;
        list_box_->ReplaceEntry(LineOf(slot).c_str(), line, LineState(slot));
    }

    // A check box changed by a click or Space: the entry is marked or unmarked
    // and becomes the current one.
    void ChecksChanged(HDragList& box) {
        auto& checks = static_cast<ChkDragList&>(box);
        for (int32_t line = 0; line < checks.GetCount(); ++line) {
            const int32_t slot = list_.FindByNumber(line);
            if (slot < 0) continue;
            ImageListEntry& e = *list_.Entry(uint32_t(slot));
            // The boxes do not say which of them changed, so each line is compared with its entry;
            // those that agree are skipped.
            if (e.IsMarked() == checks.IsChecked(line)) continue;
            e.SetMarked(checks.IsChecked(line));
            doc_.MarkModified();
            RewriteLine(slot);
            // During a run the mark is taken over, but the current frame stays, since the run is
            // working on it.
            if (runState_ == 0) {
                checks.SetSelIndex(line);
                SelectLine(line);
            }
        }
    }

    // Lines dragged to a new place: the entries take the new order, and the
    // current frame keeps its entry at the entry's new position.
    void LinesMoved(const std::vector<dragresult>& steps) {
        bool changed = false;
        for (const dragresult& step : steps) {
            if (step.to < 0 || step.from == step.to) continue;
            MovePosition(list_, step.from, step.to);
            changed = true;
        }
        if (!changed) return;
        doc_.MarkModified();
        window_.UpdateTitle();
        if (current_ >= 0 && position_ != -2) {
            // The slot survives the move, the position does not: without this, NextEntry would go
            // on from the old line and could skip frames or show them twice.
            position_ = list_.Entry(uint32_t(current_))->position;
            ShowCaption();
        }
    }

    // The end of a drag: the dropped entry becomes the current frame.
    void LineDropped(int32_t line) {
        if (runState_ != 0 || line < 0 || line >= list_box_->GetCount()) return;
        list_box_->SetSelIndex(line);
        SelectLine(line);
    }

    void RememberPosition() {
        // Stores one less than the current position, to match NextEntry, which starts with the
        // entry after the stored one. Without a current entry the old value stays.
        if (current_ >= 0) list_.resumePosition = list_.Entry(uint32_t(current_))->position - 1;
    }

    // --- The frame cycle ---------------------------------------------------------

    bool NextEntry() {
        const int32_t n = int32_t(list_.Count());
        // A position of -2 means that the master's line is selected. The search then goes on from
        // the frame that was current before it.
        int32_t p = position_ == -2 && current_ >= 0 ? list_.Entry(uint32_t(current_))->position
                                                     : position_;
        for (;;) {
            ++p;
            if (p >= n) {
                modified_ = false;
                return false;
            }
            const int32_t slot = list_.FindByNumber(p);
            if (slot < 0 || slot == list_.master) continue;
            position_ = p;
            current_ = slot;
            return true;
        }
    }

    bool NextFrame() {
        const uint16_t o = settings_[kManualWordOptions];
        // Together the two options would exclude each frame. CmOption does not let both be set,
        // but a stored option word may contain both.
        if ((o & kManualLockMarked) && (o & kManualOnlyMarked)) {
            win::ShowMessageBox(this,
                                "Die gewählten Optionen schließen sowohl markierte als auch "
                                "unmarkierte Bilder aus!",
                                kManualAttention, win::MB_OK | win::MB_ICONERROR);
            return false;
        }
        // NextEntry has already moved on over the frames that the options reject. If none fits,
        // the frame still on display has to become the current one again.
        const int32_t keepPos = position_, keepCur = current_;
        while (NextEntry()) {
            const bool marked = list_.Entry(uint32_t(current_))->IsMarked();
            if ((o & kManualOnlyMarked) && !marked) continue;
            if ((o & kManualLockMarked) && marked) continue;
            return true;
        }
        position_ = keepPos;
        current_ = keepCur;
        return false;
    }

    // Reads the entry's frame as the window reads its own images: in its RAW
    // sizes and FITS row order, with its bad pixels and its RAW dark.
    const Arry* ReadEntry(ImageFileIter& reader, const ImageListEntry& e, const char* path) {
        // The corrections must be attached before the loading, during which the reader applies
        // them. The array is obtained from the reader, so the callers keep the reader alive as
        // long as they use it; null means that reading failed.
        ApplyCorrectionToReader(readerCorrection_.get(), reader);
        return reader.Load(path, int32_t(e.frame), true, 1) ? reader.GetArray() : nullptr;
    }

    // Reads the current entry completely into frame_, through the same steps as the master
    // picture: 8 bits, decoding, level transfer, mask. It also records the frame's size in the
    // entry and the centring offsets in the search.
    bool ReadFrame() {
        const ImageListEntry& e = *list_.Entry(uint32_t(current_));
        const char* path = list_.Name(uint32_t(current_));
        ImageFileIter reader(&doc_.Settings(), &readOptions_);
        const Arry* image = ReadEntry(reader, e, path);
        // The loops below read the array as two-dimensional dRGB16 pixels of 8 bytes; anything
        // else is reported like a read error.
        if (!image || image->NumDims() != 2 || image->ElemSize() != 8) {
            const char* error = reader.ErrorText();
            FileErrorBox(this, path, error && *error ? error : "Lesefehler!",
                         "Fehler beim Lesen von:", 0);
            // An empty frame keeps Apply from storing an alignment that would belong to the frame
            // shown before.
            frame_ = RegionPicture{};
            return false;
        }
        const int32_t w = image->DimSize(0), h = image->DimSize(1);
        ImageListEntry& entry = *list_.Entry(uint32_t(current_));
        // The entry holds the size in 16 bits, so larger values are cut to 65535 instead of
        // wrapping around.
        entry.width = uint16_t(std::min(w, 65535));
        entry.height = uint16_t(std::min(h, 65535));
        const int32_t d = SmallestLevel();
        const int64_t f = int64_t(e.preamp * d * 256.0);
        const bool bayer = UndecodedBayer();
        const uint32_t mosaic = bayer ? window_.DisplayOps().BayerMosaic(false) : 0;
        frame_.Create(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const dRGB16* src = PixelAt(*image, x, y);
                uint8_t* p = frame_.Pixel(x, y);
                p[0] = uint8_t(EightBit(src->b, f));
                p[1] = uint8_t(EightBit(src->g, f));
                p[2] = uint8_t(EightBit(src->r, f));
            }
        if (DecodedBayer()) DecodePicture(frame_, 0, 0, false);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = frame_.Pixel(x, y);
                Transfer(p, d);
                if (bayer) MaskBayer(p, mosaic, x, y);
            }
        // The centring offsets: half the frame's size less half the master's.
        matcher_.search.cx = (w / 2 - masterImage_.DimSize(0) / 2) * 256;
        // Both halves are rounded down separately: a frame 1001 rows high against a master of 800
        // gives (500 - 400) * 256 = 25600, that is 100 pixels.
        matcher_.search.cy = (h / 2 - masterImage_.DimSize(1) / 2) * 256;
        return true;
    }

    // Shows the current entry. The kind tells how it was reached: -1 on opening or after a change
    // of master, 0 a reload of the same frame, 1 the next one after Apply or skip, 2 a line chosen
    // in the list. It decides on the gain field, on the start of the regions and on the search
    // that follows.
    bool LoadFrame(int32_t kind) {
        if (current_ < 0) return false;
        list_box_->SetSelIndex(list_.Entry(uint32_t(current_))->position);
        modified_ = false;
        const ImageListEntry& e = *list_.Entry(uint32_t(current_));
        // A reload keeps the gain the user has typed; for another frame the field shows that
        // frame's stored preamp, or 1 when it is not positive.
        if (kind != 0) {
            gain_ = e.preamp > 0 ? e.preamp : 1.0;
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.6g", gain_);
            SetDlgItemText(kGain, buffer);
        }
        UpdateSearch();
        // Cleared before the reading, so that after a failure the matcher does not go on comparing
        // with the picture of the previous frame.
        matcher_.frame = nullptr;
        if (!ReadFrame()) return false;
        matcher_.frame = &frame_;
        matcher_.PredictRegions(e);
        const uint16_t o = settings_[kManualWordOptions];
        const bool autoAdjust = (o & kManualAutoAdjust) != 0;
        // Goes by the whole part of the shift: -0.5 and 255.9 count as inside, -1 and 256 as
        // outside.
        const auto outsideByte = [](float v) {
            const double t = std::trunc(v);
            return t < 0 || t > 255;
        };
        // Decides whether the regions start where the stored alignment predicts them. For kinds -1
        // and 2 that holds in each case; for kind 1 it takes the option kManualFromPosition and a
        // marked entry, no automatic adjustment, or a shift outside the byte range. Otherwise they
        // stay where they stood on the previous frame, which suits a series that drifts slowly.
        if (kind != 0 &&
            (kind == -1 || kind == 2 || e.IsMarked() || !autoAdjust || outsideByte(e.shiftX) ||
             outsideByte(e.shiftY)) &&
            ((o & kManualFromPosition) || kind != 1)) {
            for (int32_t k = 0; k < matcher_.count; ++k) {
                AlignRegion& r = matcher_.regions[k];
                // The place before the jump is kept, so that CmSkip can return to it.
                r.prevX = r.curX;
                r.prevY = r.curY;
                r.curX = r.startX;
                r.curY = r.startY;
            }
        }
        int32_t steps = 0;
        const int32_t searches = std::max<int32_t>(settings_[kManualWordSearches], 1);
        // The sign selects the way of searching: positive with the centroid, negative without. A
        // reload makes do with a single step, and without automatic adjustment 0 steps leave the
        // regions at their start.
        if ((kind == 1 || kind == -1) && autoAdjust)
            steps = (o & kManualAlwaysCentroid) ? searches : -searches;
        else if (kind == 0 && autoAdjust)
            steps = -1;
        int32_t dx = 0, dy = 0;
        // Region number -1 addresses the regions together instead of one of them. The displacement
        // is zero, so apart from the search this call just brings pictures and measures up to
        // date.
        matcher_.MoveRegions(-1, dx, dy, steps);
        modified_ = steps != 0;
        ShowRegions();
        ShowCaption();
        Preview(false);
        return true;
    }

    // "Ausrichten (position/count) - name" of the current frame.
    void ShowCaption() {
        // Positions start at 0 and the title at 1, so the third of ten frames shows as "(3/10)".
        // Both kinds of slash end a folder name, as lists may hold paths of either form.
        if (current_ < 0) return;
        char caption[300];
        std::snprintf(caption, sizeof caption, "Ausrichten (%d/%d) - ",
                      list_.Entry(uint32_t(current_))->position + 1, int32_t(list_.Count()));
        std::string title = caption;
        const char* path = list_.Name(uint32_t(current_));
        const char* name = path;
        for (const char* p = path; *p; ++p)
            if (*p == '/' || *p == '\\') name = p + 1;
        SetWindowText(title + name);
    }

    void Preview(bool whole) {
        if (IsDlgButtonChecked(kPreview) || whole) {
            // During a run no preview is drawn; AutoRunTick calls this again once the run is over.
            if (runState_ != 0) return;
            uint32_t flags = 0;
            if (IsDlgButtonChecked(kPreviewWhole)) flags |= WindowListCommands::kShowWholeImage;
            if (current_ >= 0)
                window_.ListCommands().ShowListEntry(list_.Entry(uint32_t(current_))->position,
                                                     flags);
        } else {
            // With the box cleared the image window goes back from the previewed frame to its own
            // image.
            window_.ListCommands().EndPreview();
        }
    }

    // The texts, the limit button and the pictures after a move.
    void ShowRegions() {
        const AlignRegion& a = matcher_.regions[0];
        std::string text;
        // The displacement against the centred position: with the origin at pixel 100, no centring
        // offset and the region at pixel 98, the text stands for +2 pixels, 512 in internal units.
        FormatOffset(text, a.originX + matcher_.search.cx - a.curX);
        text += ' ';
        FormatOffset(text, a.originY + matcher_.search.cy - a.curY);
        SetDlgItemText(kOffset1, text);
        double sum = matcher_.SumMeasures();
        // Method 4 is shown as the mean of the regions, the other methods as their sum. Apply
        // treats the stored deviation in the same way.
        if (matcher_.search.method == 4) sum /= matcher_.count;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "&Auto-Limit %.4g", sum);
        SetDlgItemText(kAutoLimit, buffer);
        if (matcher_.count == 2) {
            const AlignRegion& b = matcher_.regions[1];
            text.clear();
            // With rotation the second text gives the second region's own offset, the angle in
            // degrees and the scale. Without it just that region's measure appears, in brackets
            // when the search works without sub-pixels.
            if (matcher_.Rotation()) {
                FormatOffset(text, b.originX + matcher_.search.cx - b.curX);
                text += ' ';
                FormatOffset(text, b.originY + matcher_.search.cy - b.curY);
                double angle, scale;
                matcher_.RegionRotation(angle, scale);
                std::snprintf(buffer, sizeof buffer, "\n%.4g°\n%.5fx", angle * 180.0 / M_PI, scale);
            } else {
                std::snprintf(buffer, sizeof buffer, matcher_.SubPixel() ? "\n  %.4g" : "\n (%.4g)",
                              b.measure);
            }
            SetDlgItemText(kOffset2, text + buffer);
        }
        for (int32_t k = 0; k < matcher_.count; ++k) {
            AlignRegion& r = matcher_.regions[k];
            // The whole-frame view stays until it is double-clicked away.
            pictures_[k * 3 + 1]->SetPicture(&r.difference);
            // In whole-frame view the picture shows frame_ itself, otherwise the part cut out for
            // the region.
            pictures_[k * 3 + 2]->SetPicture(r.wholeFrame ? &frame_ : &r.frame);
        }
        modified_ = true;
    }

    // Stores the current alignment in the entry and, with loadNext, goes on to the next frame. The
    // result says whether a next frame was loaded, not whether something was stored; the automatic
    // run uses it to decide whether to go on.
    bool Apply(bool mark, bool loadNext) {
        bool ok = false;
        const double gain = ParseNumber(GetDlgItemText(kGain), ok);
        if (!ok || gain < 0.00391015625 || gain > 1000) return false;
        // With the master's line selected or without a readable frame nothing is stored, but the
        // step to the next frame is still made.
        if (current_ >= 0 && position_ != -2 && !frame_.Empty()) {
            ImageListEntry& e = *list_.Entry(uint32_t(current_));
            matcher_.ComputeTransform(e);
            double sum = matcher_.SumMeasures();
            // Must follow ComputeTransform, because it places the further regions by the shift,
            // angle and scale just written into the entry. It may add their measures to the sum.
            FitDistortion(e, sum);
            if (matcher_.search.method == 4) sum /= matcher_.count;
            // Kept as a fixed-point number with 8 fractional bits: 3.5 becomes 896, and sums of
            // 256 or more stay at 65535.
            e.deviation = uint16_t(std::clamp(sum * 256.0, 0.0, 65535.0));
            e.flags = int16_t(e.flags & ~0x4);
            for (int32_t k = 0; k < matcher_.count; ++k) {
                // The accepted place becomes the one that CmSkip returns to if a later frame is
                // skipped.
                matcher_.regions[k].prevX = matcher_.regions[k].curX;
                matcher_.regions[k].prevY = matcher_.regions[k].curY;
            }
            e.preamp = float(gain);
            e.SetMarked(mark);
            doc_.MarkModified();
            RewriteLine(current_);
        }
        modified_ = false;
        if (!loadNext) return false;
        if (!NextFrame()) return false;
        return LoadFrame(1);
    }

    // --- Commands ------------------------------------------------------------------

    void CmMove(win::UINT id) {
        if (FocusInEdit()) return;
        ReadSettingsQuiet();
        // One key press moves by the search's step, so by half a pixel at resolution 1 and by a
        // whole cell in a mosaic.
        const int32_t s = matcher_.search.step;
        int32_t dx = 0, dy = 0, region = 0;
        switch (id) {
        case kUp2:
            region = 1;
            [[fallthrough]];
        case kUp1:
            dy = s;
            break;
        case kDown2:
            region = 1;
            [[fallthrough]];
        case kDown1:
            dy = -s;
            break;
        case kLeft2:
            region = 1;
            [[fallthrough]];
        case kLeft1:
            dx = -s;
            break;
        case kRight2:
            region = 1;
            [[fallthrough]];
        case kRight1:
            dx = s;
            break;
        default:
            return;
        }
        if (region == 1 && matcher_.count < 2) return;
        int32_t flags = region;
        // Ctrl adds the flag 8 for the first region, the same flag that a picture drag with Ctrl
        // sets in EvPicture.
        if (region == 0 && win::GetKeyState(win::VK_CONTROL) < 0) flags |= 8;
        matcher_.MoveRegions(flags, dx, dy, 0);
        ShowRegions();
    }

    void CmPage(win::UINT id) {
        ReadSettingsQuiet();
        const AlignRegion& r = matcher_.regions[0];
        // The ids come in two groups of four: 0 to 3 move by the region's full size, 10 to 13
        // (with Ctrl) by half of it.
        const bool half = id >= kPageFirst + 10;
        const int k = int(id - (half ? kPageFirst + 10 : kPageFirst));
        const int32_t w = half ? r.width / 2 : r.width, h = half ? r.height / 2 : r.height;
        // Home x +, End x -, PgUp y -, PgDn y + (the region's place in the frame).
        const int32_t dx[] = {-w, w, 0, 0}, dy[] = {0, 0, h, -h};
        matcher_.MoveRegionPixels(0, dx[k], dy[k]);
        ShowRegions();
    }

    void CmTen(win::UINT id) {
        ReadSettingsQuiet();
        // MoveRegionPixels takes whole pixels, so ten steps are converted from 1/256: a step of
        // 256 gives 10, a mosaic's 512 gives 20, and a quarter pixel (64) gives 640 >> 8 = 2.
        const int32_t t = (10 * matcher_.search.step) >> 8;
        const int k = int(id - kTenFirst);
        // Ctrl+Left x +, Ctrl+Right x -, Ctrl+Up y -, Ctrl+Down y +.
        const int32_t dx[] = {-t, t, 0, 0}, dy[] = {0, 0, t, -t};
        matcher_.MoveRegionPixels(0, dx[k], dy[k]);
        ShowRegions();
    }

    // Derives the search parameters from the stored settings without looking at the edits, so a
    // key press cannot trigger a reload of the frame.
    void ReadSettingsQuiet() { UpdateSearch(); }

    // The count carries the way of searching in its sign, as MoveRegions expects it: n with the
    // centroid, -n without. At least one step is made even if 0 is stored.
    int32_t SearchCount(bool centroid) const {
        const int32_t n = std::max<int32_t>(settings_[kManualWordSearches], 1);
        return centroid || (settings_[kManualWordOptions] & kManualAlwaysCentroid) ? n : -n;
    }

    void CmSearch1() {
        // May reload the frame when levels or gain were edited, so it has to come before the
        // search.
        ReadSettings();
        int32_t flags = 0;
        if (win::GetKeyState(win::VK_CONTROL) < 0) flags |= 8;
        int32_t dx = 0, dy = 0;
        matcher_.MoveRegions(flags, dx, dy, SearchCount(false));
        ShowRegions();
    }

    void CmSearch2() {
        if (matcher_.count < 2) return;
        ReadSettings();
        int32_t dx = 0, dy = 0;
        matcher_.MoveRegions(1, dx, dy, SearchCount(false));
        ShowRegions();
    }

    void CmCentroid() {
        ReadSettings();
        int32_t dx = 0, dy = 0;
        matcher_.MoveRegions(0, dx, dy, SearchCount(true));
        ShowRegions();
    }

    void CmSwap() {
        matcher_.SwapPositions();
        ShowRegions();
    }

    // While a run is on, this button like the others merely requests its stop. Otherwise the edits
    // are read first, so that Apply works with what the fields show.
    void CmApplyMarked() {
        if (runState_ != 0) {
            runState_ = 255;
            return;
        }
        ReadSettings();
        Apply(true, true);
    }

    void CmApplyUnmarked() {
        if (runState_ != 0) {
            runState_ = 255;
            return;
        }
        ReadSettings();
        Apply(false, true);
    }

    // A menu item arrives with a null control, a click on the button itself with the button's
    // handle; that is how the two are told apart although they share one id.
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override {
        // The skip button only opens its menu; the skip is the menu's item.
        if (id == win::UINT(kSkip) && control != win::HWND::Null) return true;
        return HDialog::EvCommand(id, control, notifyCode);
    }

    // Leaves the frame unmarked and its alignment as stored, then goes on. Nothing of the current
    // region positions is taken over.
    void CmSkip() {
        if (runState_ != 0) {
            runState_ = 255;
            return;
        }
        if (current_ >= 0 && position_ != -2) {
            list_.Entry(uint32_t(current_))->SetMarked(false);
            RewriteLine(current_);
        }
        modified_ = false;
        // Back to the places before this frame was adjusted, so that a useless frame does not
        // spoil the start on the next one.
        for (int32_t k = 0; k < matcher_.count; ++k) {
            matcher_.regions[k].curX = matcher_.regions[k].prevX;
            matcher_.regions[k].curY = matcher_.regions[k].prevY;
        }
        if (NextFrame()) LoadFrame(1);
    }

    void CmOption(win::UINT id) {
        const int bit = int(id) - kManualAlignFirstOption;
        uint16_t& o = settings_[kManualWordOptions];
        const bool on = IsDlgButtonChecked(int(id)) != 0;
        // The box's distance from the first option id is the bit number, so the ids must follow
        // the order of the bits.
        o = uint16_t(on ? o | (1u << bit) : o & ~(1u << bit));
        // Options 7 and 1 exclude each other: setting one clears the other in the settings and on
        // the screen.
        if (bit == 7 && on) {
            o = uint16_t(o & ~kManualLockMarked);
            CheckDlgButton(kManualAlignFirstOption + 1, 0);
        }
        if (bit == 1 && on) {
            o = uint16_t(o & ~kManualOnlyMarked);
            CheckDlgButton(kManualAlignFirstOption + 7, 0);
        }
        ApplyExclusion();
        ApplyPadEnabling();
        UpdateSearch();
    }

    void CmMethod(win::UINT id) {
        settings_[kManualWordMethod] = uint16_t(id - kMethod0);
        // The new method has to reach the matcher first; then the master statistics are taken
        // again, and after that the regions are evaluated and shown with it.
        UpdateSearch();
        for (int32_t k = 0; k < matcher_.count; ++k)
            matcher_.MasterStatistics(matcher_.regions[k]);
        matcher_.PlaceRegion(-1, 0, 0, 0, true);
        ShowRegions();
    }

    void CmResolution(win::UINT id) {
        // A unit of 512 means an undecoded mosaic, where the step is fixed at a whole cell and the
        // resolution has no effect.
        if (matcher_.search.unit == 512) return;
        settings_[kManualWordResolution] = uint16_t(id - kResolution0);
        EnableDlgItem(this, kInterpolation, id != kResolution0);
        UpdateSearch();
    }

    void CmPreviewBox() { Preview(false); }

    void CmAutoLimit() {
        if (runState_ != 0) {
            runState_ = 255;
            return;
        }
        ReadSettings();
        // The current match is the yardstick: the run goes on as long as no frame is worse than
        // this one. The first tick compares the sum with itself and therefore takes the current
        // frame over.
        runLimit_ = matcher_.SumMeasures();
        StartRun(3);
    }

    void CmRunToLimit() {
        if (runState_ != 0) {
            runState_ = 255;
            return;
        }
        ReadSettings();
        // A limit of 0 counts as not set and is replaced by the current sum, also in the
        // document's settings.
        if (StoredLimit() == 0) StoreLimit(matcher_.SumMeasures());
        runLimit_ = StoredLimit();
        StartRun(1);
    }

    void StartRun(int32_t state) {
        // From here to the end of the run the other buttons see a state other than 0 and act as
        // stop buttons. The first frame is handled at once, the rest by the timer.
        runState_ = state;
        SetDlgItemText(kRunToLimit, "&Stop");
        AutoRunTick();
    }

    void EvTimer(win::UINT id) {
        if (id != kRunTimer) return;
        // The timer is used as a single shot; AutoRunTick sets it again if the run goes on, so
        // ticks cannot pile up behind a slow frame.
        KillTimer(kRunTimer);
        AutoRunTick();
    }

    // Handles one frame and returns to the message loop, which lets a click or key set the state
    // to 255 between two frames. It goes on while Apply loads a next frame and the state's limit
    // is kept.
    void AutoRunTick() {
        bool goOn = false;
        const double sum = matcher_.SumMeasures();
        switch (runState_) {
        case 3:
            // Ends before storing a frame whose sum exceeds the limit, so that this frame stays on
            // display for the user to adjust.
            goOn = sum <= runLimit_ && Apply(true, true);
            break;
        case 1:
            // The first frame of this run is stored whatever its sum, marked if it keeps the
            // limit. From the second one on the stop value applies too.
            goOn = Apply(sum <= runLimit_, true);
            runState_ = 2;
            break;
        case 2: {
            const double stop =
                settings_[kManualWordStop] != 0 ? settings_[kManualWordStop] : StoredLimit();
            // Two thresholds: with limit 5 and stop 20, a sum of 4 is stored as marked, 12 is
            // stored unmarked, and 25 ends the run without being stored. A stop value of 0 makes
            // the stored limit end the run.
            goOn = sum <= stop && Apply(sum <= runLimit_, true);
            break;
        }
        default:
            break;
        }
        if (goOn && runState_ != 255) {
            SetTimer(kRunTimer, 1);
            return;
        }
        // A run that ends by itself calls the user back; a requested stop does not.
        if (runState_ >= 1 && runState_ <= 3) ManualAlignRunEndSound()();
        SetDlgItemText(kRunToLimit, "     ... bis &Limit:");
        // Must be reset before the preview, which does nothing while a run is on.
        runState_ = 0;
        Preview(false);
        ShowRegions();
    }

    void CmStackFrames() {
        // Goes through the same question as closing; a Cancel there or a run still going keeps the
        // dialog open.
        if (!CanClose()) return;
        *result_ = 1;
        // The 1 becomes the return value of RunModal, upon which CmManualAlign starts the stacking
        // command.
        Destroy(1);
    }

    void CmCloseButton() {
        if (CanClose() || *result_ == 2) Destroy(win::IDCANCEL);
    }

    void CmLine(win::UINT id) {
        const int sel = list_box_->GetSelIndex();
        const int line = id == kNextLine ? sel + 1 : sel - 1;
        // The selection does not wrap around: at the first or last line the key has no effect.
        if (line < 0 || line >= list_box_->GetCount()) return;
        list_box_->SetSelIndex(line);
        SelectLine(line);
    }

    void CmListSelChange() { SelectLine(list_box_->GetSelIndex()); }

    // A double click makes the line's entry the window's master. With a master
    // of the same size the dialog goes on with it; otherwise it closes and the
    // command opens it again on the new master.
    void CmListActivate() {
        const int32_t slot = list_.FindByNumber(list_box_->GetSelIndex());
        if (slot < 0 || runState_ != 0) return;
        int32_t w = 0, h = 0, nw = 0, nh = 0;
        // The size before the change, to see whether pictures and zoom still fit the new master.
        const bool sized = doc_.ImageSize(w, h);
        if (!window_.MasterOps().SelectMasterEntry(slot, true)) return;
        if (!sized || !doc_.ImageSize(nw, nh) || nw != w || nh != h ||
            !doc_.GetImageCopy(masterImage_, true, true) || masterImage_.NumDims() != 2) {
            *result_ = 2;
            RememberPosition();
            Destroy(win::IDCANCEL);
            return;
        }
        // The master is the reference and not a frame to align, so its entry loses the mark.
        list_.Entry(uint32_t(slot))->SetMarked(false);
        for (int32_t k = 0; k < matcher_.count; ++k)
            matcher_.regions[k].Setup(list_.sections[k], masterImage_.DimSize(0),
                                      masterImage_.DimSize(1));
        // The new master may be the very frame being aligned, which NextEntry passes over. Of five
        // entries with the last one chosen, position_ becomes 4 - 2 = 2, so NextEntry tries
        // position 3; if there is no other entry at all, no frame is current.
        if (current_ == slot && !NextEntry()) {
            // The new master was the last frame: the one before it.
            position_ = std::max(list_.Entry(uint32_t(slot))->position - 2, -1);
            if (!NextEntry()) current_ = -1;
        }
        // The new master changes the region pictures, the marks and the tag in the list; the frame
        // comes last, as it is compared with those pictures.
        SetupRegions();
        FillList();
        if (current_ >= 0) LoadFrame(-1);
    }

    void SelectLine(int line) {
        const int32_t slot = list_.FindByNumber(line);
        if (slot < 0 || slot == current_) return;
        if (slot == list_.master) {
            // The master cannot be aligned to itself. The previous frame stays current and on
            // display, but -2 keeps Apply, CmSkip and the star match from acting on it.
            position_ = -2;
            return;
        }
        current_ = slot;
        position_ = line;
        LoadFrame(2);
    }

    // The current frame aligned by its stars against the master's.
    void StarFieldMatch() {
        if (current_ < 0 || position_ == -2) return;
        if (!RunAutoMatchDialog(view_, false, kMatchModeManual, nullptr)) return;
        ImageListEntry& e = *list_.Entry(uint32_t(current_));
        const char* path = list_.Name(uint32_t(current_));
        ImageFileIter reader(&doc_.Settings(), &readOptions_);
        const Arry* image = ReadEntry(reader, e, path);
        if (!image) {
            const char* error = reader.ErrorText();
            FileErrorBox(this, path, error && *error ? error : "Lesefehler!",
                         "Fehler beim Lesen von:", 0);
            return;
        }
        // Works on a copy with an empty match result, so a failed attempt leaves the document's
        // alignment settings as they were.
        AlignSettings settings = doc_.Alignment();
        settings.match = MatchResult{};
        StarList stars(settings.stars);
        const char* error =
            FindAndMatchStars(stars, *image, doc_.FormatWord(), settings, doc_.MasterStars());
        const TRANS result = settings.match.trans;
        // Fewer than two recognised stars cannot fix shift and rotation together, so the entry is
        // left unchanged.
        if (error || result.N_ok < 2) {
            win::ShowMessageBox(
                this,
                error ? error
                      : "Im aktuellen Bild konnten weniger als 2 Sterne wiedererkannt werden!",
                kManualAttention, win::MB_OK | win::MB_ICONERROR);
            return;
        }
        // Written into the entry at once. Shift, angle and scale follow when the user takes the
        // frame over.
        e.trans = result;
        StoreStarStatistics(e, stars);
        if (list_.HasMaster())
            StoreStarStatistics(*list_.Entry(uint32_t(list_.master)), doc_.MasterStars());
        // The regions start where the match puts them.
        ImageListEntry predicted = e;
        // The geometry is derived on a copy that serves just to place the regions; the entry keeps
        // its stored values until Apply.
        predicted.GeometryFromTrans();
        matcher_.PredictRegions(predicted);
        matcher_.SwapPositions();
        ShowRegions();
        modified_ = true;
    }

    void CmStarMatch() { StarFieldMatch(); }

    void CmStarMatchNew() {
        if (RunAutoMatchDialog(view_, true, kMatchModeManual, nullptr)) StarFieldMatch();
    }

    // Decodes the code built by XPictureWindow: 0x1120 is a drag with Ctrl on region 1, picture 2.
    // LPARAM points to the shared delta pair, which this method may change.
    win::LRESULT EvPicture(win::WPARAM wParam, win::LPARAM lParam) {
        const int32_t kind = int32_t(wParam & 0xF), index = int32_t((wParam >> 4) & 3);
        const int32_t k = int32_t((wParam >> 8) & 0xF);
        // Messages of a region that is not in use are ignored.
        if (k >= matcher_.count) return 0;
        AlignRegion& r = matcher_.regions[k];
        if (kind == 2) {
            // A double click switches between region and whole frame on the frame's picture; on
            // the other two pictures it has no effect.
            if (index == 2) {
                r.wholeFrame = !r.wholeFrame;
                pictures_[k * 3 + 2]->SetPicture(r.wholeFrame ? &frame_ : &r.frame);
            }
            return 0;
        }
        if (kind != 0 || !lParam) return 0;
        auto* delta = reinterpret_cast<int32_t*>(lParam);
        // In whole-frame view the delta is not reduced, so each move works with the whole way
        // since the drag began.
        if (r.wholeFrame && index == 2) {
            PlaceOnWholeFrame(k, delta, (wParam & 0x1000) != 0);
            return 0;
        }
        // Screen rows count downwards and picture rows upwards, hence the sign of the vertical
        // part.
        int32_t dx = r.FromScreen(delta[0]), dy = r.FromScreen(-delta[1]);
        const int32_t beforeX = r.curX, beforeY = r.curY;
        int32_t flags = k;
        if (wParam & 0x1000) flags |= 8;
        matcher_.MoveRegions(flags, dx, dy, 0);
        // What was not applied carries over to the next move.
        delta[0] -= r.ToScreen(beforeX - r.curX);
        // The region moves in whole steps, so at an enlargement of 4 a drag of one screen pixel
        // may move nothing yet. What was really moved is taken off, and the rest adds up until a
        // step is reached.
        delta[1] += r.ToScreen(beforeY - r.curY);
        ShowRegions();
        return 0;
    }

    int32_t DistortionRegions() {
        return RegionList::Count(window_.SectionOps().Regions()) + matcher_.count;
    }

    // "&Entzerren": the window's further regions are searched where the new
    // shift, angle and scale put them; with enough of them matching, a quadratic
    // (6 or 7 regions) or cubic (more) transformation from the master's region
    // centres to the frame's is fitted into the entry. `sum` takes the measures
    // of the further regions that count.
    void FitDistortion(ImageListEntry& e, double& sum) {
        // Without the option or with fewer than six regions the entry keeps the plain
        // transformation of ComputeTransform.
        if (!(settings_[kManualWordOptions] & kManualDistortion) || DistortionRegions() < 6) return;
        const int32_t mw = masterImage_.DimSize(0), mh = masterImage_.DimSize(1);
        // Built on the first use and kept for the following frames, as the master pictures do not
        // depend on the frame. SetupRegions clears them.
        if (extra_.empty()) {
            const int32_t n = RegionList::Count(window_.SectionOps().Regions());
            extra_.resize(size_t(n));
            for (int32_t i = 0; i < n; ++i) {
                ImageRect rect;
                RegionList::GetRect(window_.SectionOps().Regions(), i, rect);
                AlignRegion& r = extra_[size_t(i)];
                r.Setup(rect, mw, mh);
                FillMasterPicture(r, rect);
            }
        }
        const uint16_t o = settings_[kManualWordOptions];
        const int32_t searches = std::max<int32_t>(settings_[kManualWordSearches], 1);
        const int32_t steps = (o & kManualAlwaysCentroid) ? searches : -searches;
        // The mean measure of the main regions serves as the yardstick for the further ones.
        const double average = matcher_.SumMeasures() / matcher_.count;
        // A scale that is not positive would spoil the division below and counts as 1.
        const double angle = e.angle, scale = e.scaling > 0 ? e.scaling : 1.0;
        std::vector<const AlignRegion*> counted;
        for (int32_t k = 0; k < matcher_.count; ++k)
            counted.push_back(&matcher_.regions[k]);
        for (AlignRegion& r : extra_) {
            // The region's centre turned by the angle and divided by the scale.
            double x = r.originX + matcher_.search.cx + e.shiftX;
            double y = r.originY + matcher_.search.cy + e.shiftY;
            const double cx = r.centreX, cy = r.centreY;
            // Exchanges the distance of the centre for the turned and scaled one. With angle 0 and
            // scale 1 nothing changes; with scale 2 and cx = 25600 the region moves by 12800 -
            // 25600 = -12800, which is 50 pixels.
            x += (cx * std::cos(angle) - cy * std::sin(angle)) / scale - cx;
            y += (cy * std::cos(angle) + cx * std::sin(angle)) / scale - cy;
            matcher_.MoveRegionTo(r, int32_t(std::lround(x)), int32_t(std::lround(y)), steps);
            // A region that leaves the frame has no complete picture to compare and does not
            // count.
            if (r.outside) continue;
            if (matcher_.SubPixel())
                matcher_.SearchOffset(r);
            else
                matcher_.PixelSearch(r);
            const double measure = matcher_.CompareMeasure(r);
            // Regions five times worse than the mean are taken as not found: with a mean of 3, a
            // measure of 14 counts and 15 does not. The negated comparison also rejects a NaN.
            // Method 4 has no such threshold.
            if (matcher_.search.method != 4 && !(measure < 5 * average)) continue;
            if (matcher_.search.method != 4) sum += measure;
            counted.push_back(&r);
        }
        const size_t n = counted.size();
        // A quadratic in two variables has six coefficients per axis, so fewer than six pairs
        // cannot determine it.
        if (n < 6) return;
        // Solved into a copy, so that a failed solution leaves the entry's transformation alone.
        TRANS trans = e.trans;
        // Generic, because the quadratic and the cubic sums are different types with the same two
        // calls. The pairs go in as pixels: the region's centre in the master, and the same centre
        // moved by the displacement found.
        const auto pairs = [&](auto& sums) {
            for (const AlignRegion* r : counted)
                sums.AddPair(r->centreX / 256.0, r->centreY / 256.0,
                             (r->centreX + r->curX - r->originX) / 256.0,
                             (r->centreY + r->curY - r->originY) / 256.0);
            return sums.Solve(trans);
        };
        bool solved;
        if (n > 7) {
            CubicTransSums cubic;
            solved = pairs(cubic);
        } else {
            QuadTransSums quad;
            solved = pairs(quad);
        }
        if (!solved) return;
        // Records how many regions the fit rests on, in the fields that otherwise count matched
        // stars.
        trans.N_match = trans.N_ok = int32_t(n);
        e.trans = trans;
    }

    // A drag or click on the whole-frame view: the point dragged to the
    // picture's centre becomes the region's centre (picture rows run upwards);
    // with two turning regions the second moves by the same displacement.
    void PlaceOnWholeFrame(int32_t k, const int32_t* delta, bool ctrl) {
        QWidget* widget = pictures_[k * 3 + 2]->Widget();
        // The picture is stretched to the widget, so the scale follows from its present size;
        // without a widget or a frame there is nothing to convert.
        const int32_t shownW = widget ? widget->width() : 0, shownH = widget ? widget->height() : 0;
        if (shownW <= 0 || shownH <= 0 || frame_.width <= 0) return;
        AlignRegion& r = matcher_.regions[k];
        // A frame 1000 wide shown in 250 columns and clicked at column 50 gives a delta of 75 *
        // 256; 500 - 75000 / 250 = 200 is the clicked pixel. Less half the region's width, 20 for
        // a width of 40, the region starts at pixel 180, or 46080.
        const int32_t fw = frame_.width, fh = frame_.height;
        const int32_t x =
            (fw / 2 - int32_t(int64_t(fw) * delta[0] / 256) / shownW - r.width / 2) * 256;
        const int32_t y =
            (int32_t(int64_t(fh) * delta[1] / 256) / shownH + fh / 2 - r.height / 2) * 256;
        // The second region goes first: its new place is computed from the first one's old
        // position, which the call after this block overwrites.
        if (!ctrl && k == 0 && matcher_.Rotation()) {
            const AlignRegion& other = matcher_.regions[1];
            matcher_.PlaceRegion(1, other.curX + x - r.curX, other.curY + y - r.curY, 0, true);
        }
        matcher_.PlaceRegion(k, x, y, 0, true);
        modified_ = true;
        ShowRegions();
    }

    ImageWindow& view_;
    ImageDocument& doc_;
    WindowServices& window_;
    int32_t* result_;
    // The caller's array, filled again in place when a new master of the same size is chosen.
    Arry& masterImage_;
    ImageList& list_;
    // Points into the document's settings, so changes made in the dialog persist after it closes,
    // whichever way it ends.
    uint16_t* settings_;
    ImageListOptions readOptions_;
    std::unique_ptr<CorrIterCopy> readerCorrection_; // null without bad pixels or RAW dark
    XPictureWindow* pictures_[6];
    AlignListData listData_;
    ChkDragList* list_box_;
    DlgAnchor listAnchors_[3] = {{0, 0}, {kManualAlignList, kAnchorGrowX | kAnchorGrowY}, {0, 0}};
    RegionMatcher matcher_;
    // The whole current frame in 8 bits. The matcher and the whole-frame view hold pointers to it,
    // so it must not be moved while they are in use.
    RegionPicture frame_;
    std::vector<AlignRegion> extra_; // the further regions of "&Entzerren"
    // Line of the current frame; -1 before the first line, -2 while the master's line is selected.
    int32_t position_ = -1;
    // Slot of the frame on display, or -1 without one. It stays valid while position_ is -2.
    int32_t current_ = -1;
    double gain_ = 1.0;
    // Largest sum with which a run marks a frame; set when the run starts, so it stays fixed for
    // its duration.
    double runLimit_ = 0.0;
    // 0 no run, 1 first frame of a run to the limit, 2 its further frames, 3 a run with the
    // automatic limit, 255 stop requested.
    int32_t runState_ = 0;
    // Set once the regions were moved or searched, cleared when the frame is stored, skipped or
    // loaded. CanClose asks its question only if it is set.
    bool modified_ = false;
};

// Ranges cover neighbouring ids with one handler, which works out the offset itself. A new id
// placed inside such a range would end up in that handler.
VQ_DEFINE_RESPONSE_TABLE(
    AlignDialog, HDialog, win::OnCommandRange<&AlignDialog::CmMove>(kLeft1, kDown1),
    win::OnCommandRange<&AlignDialog::CmMove>(kLeft2, kDown2),
    win::OnCommandRange<&AlignDialog::CmPage>(kPageFirst, kPageFirst + 3),
    win::OnCommandRange<&AlignDialog::CmPage>(kPageFirst + 10, kPageFirst + 13),
    win::OnCommandRange<&AlignDialog::CmTen>(kTenFirst, kTenFirst + 3),
    win::OnCommand<&AlignDialog::CmSearch1>(kSearch1),
    win::OnCommand<&AlignDialog::CmSearch2>(kSearch2),
    win::OnCommand<&AlignDialog::CmCentroid>(kCentroid),
    win::OnCommand<&AlignDialog::CmSwap>(kSwap),
    win::OnCommand<&AlignDialog::CmApplyMarked>(kApplyMarked),
    win::OnCommand<&AlignDialog::CmApplyUnmarked>(kApplyUnmarked),
    win::OnCommand<&AlignDialog::CmSkip>(kSkip),
    win::OnCommandRange<&AlignDialog::CmOption>(kManualAlignFirstOption,
                                                kManualAlignFirstOption + 9),
    win::OnCommandRange<&AlignDialog::CmMethod>(kMethod0, kMethod0 + 4),
    win::OnCommandRange<&AlignDialog::CmResolution>(kResolution0, kResolution0 + 3),
    win::OnCommand<&AlignDialog::CmPreviewBox>(kPreview),
    win::OnCommand<&AlignDialog::CmPreviewBox>(kPreviewWhole),
    win::OnCommand<&AlignDialog::CmAutoLimit>(kAutoLimit),
    win::OnCommand<&AlignDialog::CmRunToLimit>(kRunToLimit),
    win::OnCommand<&AlignDialog::CmStackFrames>(kStack),
    win::OnCommand<&AlignDialog::CmCloseButton>(kClose),
    win::OnCommandRange<&AlignDialog::CmLine>(kNextLine, kPrevLine),
    win::OnNotify<&AlignDialog::CmListSelChange>(kManualAlignList, win::LBN_SELCHANGE),
    win::OnNotify<&AlignDialog::CmListActivate>(kManualAlignList, win::LBN_DBLCLK),
    win::OnCommand<&AlignDialog::CmStarMatch>(kStarMatch),
    win::OnCommand<&AlignDialog::CmStarMatchNew>(kStarMatchNew),
    win::OnTimer<&AlignDialog::EvTimer>(),
    win::OnMessage<&AlignDialog::EvPicture>(WM_ALIGN_PICTURE));

// Whether a section lies outside the master: 0 inside, 1 partly, 2 completely.
int32_t SectionOutside(const ImageRect& s, int32_t w, int32_t h) {
    if (int64_t(s.y.start) > h || int64_t(s.x.start) >= w) return 2;
    // A count of 0xFFFFFFFF stands for a section open to the edge; its end is set to 0 and so
    // cannot lie beyond the master. The sums are 64 bits wide, since start plus count may exceed
    // 32.
    const int64_t xEnd = s.x.count == 0xFFFFFFFF ? 0 : int64_t(s.x.start) + s.x.count;
    const int64_t yEnd = s.y.count == 0xFFFFFFFF ? 0 : int64_t(s.y.start) + s.y.count;
    // A section from column 900 with 200 columns ends at 1100 and is partly outside a master 1000
    // wide.
    if (xEnd > w || yEnd > h) return 1;
    return 0;
}

} // namespace

// Returns a reference, so the sound can be replaced from outside. The replacement must be
// callable: AutoRunTick calls it without a check, and an empty std::function would throw.
std::function<void()>& ManualAlignRunEndSound() {
    static std::function<void()> sound = [] { QApplication::beep(); };
    return sound;
}

void RegisterManualAlignControls() {
    // The class is registered on the first call; later ones return at once, so each entry point
    // may call this.
    static bool registered = false;
    if (registered) return;
    registered = true;
    win::Control::RegisterClass("XPictureWindow", [](win::Window* parent, int id) {
        return static_cast<win::Control*>(new XPictureWindow(parent, id));
    });
}

int32_t WindowAlignment::CmManualAlign() {
    RegisterImagewinResources();
    RegisterManualAlignControls();
    int32_t width = 0, height = 0;
    if (!doc_.HasSourceArray() || !doc_.ImageSize(width, height)) return 0;
    int32_t result = 0;
    // Normally runs once. It repeats when the dialog closed with result 2 after a change of
    // master, so that the sections are checked and the dialog is laid out anew.
    while (doc_.List().CountFrames() > 0) {
        ImageRect* first = window_.SectionOps().GetSection(0);
        ImageRect* second = window_.SectionOps().GetSection(1);
        const bool firstSet = first && window_.SectionOps().SectionRestricts(first);
        const bool secondSet = second && window_.SectionOps().SectionRestricts(second);
        if (!firstSet) {
            if (win::ShowMessageBox(&window_.AsWindow(),
                                    "Achtung: Ausschnitt 1 ist nicht definiert!\nAusrichtung mit "
                                    "dem gesamten Bild durchführen?",
                                    "Bilder ausrichten:", win::MB_YESNO | win::MB_ICONQUESTION) !=
                win::IDYES)
                return 0;
        } else {
            const int32_t o1 = SectionOutside(*first, width, height);
            // The second section is checked only if it restricts the image; otherwise it counts as
            // not used.
            const int32_t o2 = secondSet ? SectionOutside(*second, width, height) : 0;
            if (o1 || o2) {
                std::string text = "Achtung: Ausschnitt ";
                if (o1) text += "1 ";
                if (o1 && o2) text += "+ ";
                if (o2) text += "2 ";
                text += o1 && o2 ? "liegen" : "liegt";
                // A section wholly outside ends the command, one partly outside may be accepted by
                // the user. With 1 partly and 2 wholly outside, the text names both and says "ganz
                // oder teilweise".
                const bool complete = o1 == 2 || o2 == 2;
                const bool partly = o1 == 1 || o2 == 1;
                if (complete && partly)
                    text += " ganz oder teilweise";
                else if (!complete)
                    text += " teilweise";
                text += " außerhalb des Masters!";
                if (complete) {
                    win::ShowMessageBox(&window_.AsWindow(), text,
                                        "Bilder ausrichten:", win::MB_OK | win::MB_ICONINFORMATION);
                    return 0;
                }
                if (win::ShowMessageBox(&window_.AsWindow(), text, "Bilder ausrichten:",
                                        win::MB_OKCANCEL | win::MB_ICONERROR) != win::IDOK)
                    return 0;
            }
        }
        // 65535 in the first level marks settings that have not been filled yet. They are then
        // derived from the window's channel gains and offsets; later calls keep what the user has
        // set.
        if (doc_.ManualAlignSettings()[kManualWordLevels] == 65535) {
            const bool bayer = (doc_.Settings().format & kFormatBayer) != 0;
            for (int c = 0; c < 3; ++c) {
                // The addition makes a gain just below a whole number reach it: 1.9 becomes 2.1
                // and is cut to level 2. A gain of 0.5 gives 0, which the clamp raises to 1, so
                // the channel is not switched off. For Bayer formats only green gets a level.
                const double gain = GetChannelGain(doc_.Settings(), c) + 0.2;
                doc_.ManualAlignSettings()[kManualWordLevels + c] =
                    uint16_t(bayer && c != 1 ? 0 : std::clamp(std::floor(gain), 1.0, 65535.0));
                // The high byte of the 16-bit offset, as the dialog counts in 8 bits, and at most
                // 128.
                doc_.ManualAlignSettings()[kManualWordBackgrounds + c] =
                    uint16_t(std::min(GetChannelOffset(doc_.Settings(), c) >> 8, 128));
            }
        }
        Arry master;
        // The dialog works on its own copy of the master and reads it as rows and columns, so
        // another number of dimensions ends the command.
        if (!doc_.GetImageCopy(master, true, true) || master.NumDims() != 2) return 0;
        // With a whole-image region the sections are the whole master.
        if (!firstSet) doc_.List().sections[0] = ImageRect{};
        // Two regions are used only if both sections restrict the image; a second section alone is
        // ignored.
        AlignDialog dialog(view_, &result, master, firstSet && secondSet);
        const int code = dialog.RunModal();
        if (result == 2) continue;
        // If no preview was open, the title has to be refreshed here, since order and marks may
        // have changed.
        if (!window_.ListCommands().EndPreview()) window_.UpdateTitle();
        if (code == 1) {
            // Posted instead of called, so the stacking starts after this command has returned and
            // its dialog is gone.
            win::PostMessage(window_.GetHandle(), win::WM_COMMAND, CM_BV_STACK, 0);
            return 1;
        }
        return 0;
    }
    return 0;
}
