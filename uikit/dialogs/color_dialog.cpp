// The colour dialog and the palette helpers.
#include "uikit/dialogs/color_dialog.h"

#include "core/datasets/color_table.h"
#include "uikit/controls/colorref_p.h"
#include "uikit/controls/number_edit.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/uikit_resources.h"
#include "uikit/settings/profile_key.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWidget>

#include <algorithm>

using namespace win;

namespace {

// F1 where the caller named no topic: the page on choosing colours.
constexpr int32_t kColourChoiceHelp = 5011;

// Fixes the layout of both grids: 48 basic colours make six rows, 16 custom colours two.
constexpr int kCellsPerRow = 8;

// The basic colours, six rows of eight from dark to light.
const uint32_t kBasicColours[48] = {
    0x8080FF, 0x80FFFF, 0x80FF80, 0x80FF00, 0xFFFF80, 0xFF8000, 0xC080FF, 0xFF80FF,
    0x0000FF, 0x00FFFF, 0x00FF80, 0x40FF00, 0xFFFF00, 0xC08000, 0xC08080, 0xFF00FF,
    0x404080, 0x4080FF, 0x00FF00, 0x808000, 0x804000, 0xFF8080, 0x400080, 0x8000FF,
    0x000080, 0x0080FF, 0x008000, 0x408000, 0xFF0000, 0xA00000, 0x800080, 0xFF0080,
    0x000040, 0x004080, 0x004000, 0x404000, 0x800000, 0x400000, 0x400040, 0x800040,
    0x000000, 0x008080, 0x408080, 0x808080, 0x808040, 0xC0C0C0, 0x400040, 0xFFFFFF,
};

// The Qt side of a ColorGrid. It holds no colours or selection of its own but asks the grid at
// each paint, so a change shows after Invalidate().
class GridWidget : public QWidget {
public:
    GridWidget(QWidget* parent, ColorGrid* grid) : QWidget(parent), grid_(grid) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (int i = 0; i < grid_->Count(); ++i) {
            const QRect r = QRectFromRect(grid_->CellRect(i));
            // The fill leaves a margin of two pixels for the selection frame. drawRect with a
            // one-pixel pen covers one pixel more than the rectangle's size, hence -3 against -2
            // for the outline and -1 for the frame.
            p.fillRect(r.adjusted(2, 2, -2, -2), QColorFromRef(grid_->ColourAt(i)));
            p.setPen(palette().color(QPalette::Dark));
            p.drawRect(r.adjusted(2, 2, -3, -3));
            if (i == grid_->Selected()) {
                p.setPen(QPen(palette().color(QPalette::WindowText), 1));
                p.drawRect(r.adjusted(0, 0, -1, -1));
            }
        }
    }

private:
    ColorGrid* grid_;
};

} // namespace

// ---------------------------------------------------------------------------
// ColorGrid

ColorGrid::ColorGrid(Window* parent, int id, uint32_t* colours, int count)
    : Control(parent, id, ControlKind::Custom), colours_(colours), count_(count) {
    // The colour array is borrowed, and SetColour writes into it, so it must outlive the grid.
    Attr().style |= WS_TABSTOP;
}

QWidget* ColorGrid::MakeWidget(QWidget* parentWidget) {
    return new GridWidget(parentWidget, this);
}

RECT ColorGrid::CellRect(int cell) const {
    const RECT c = GetClientRect();
    // Rounds up, so a part-filled last row counts: 48 cells give (48 + 7) / 8 = 6 rows. Without
    // cells the height falls to 0 instead of dividing by zero.
    const int rows = (count_ + kCellsPerRow - 1) / kCellsPerRow;
    const int w = c.Width() / kCellsPerRow, h = rows > 0 ? c.Height() / rows : 0;
    // In a client area of 200 x 122 a cell is 25 x 20, and cell 10 (column 2, row 1) starts at 50,
    // 20. The two pixels left at the bottom belong to no cell.
    const int x = (cell % kCellsPerRow) * w, y = (cell / kCellsPerRow) * h;
    return RECT{x, y, x + w, y + h};
}

int ColorGrid::CellAt(int x, int y) const {
    for (int i = 0; i < count_; ++i) {
        const RECT r = CellRect(i);
        // Right and bottom edges are excluded, so a point on a shared border belongs to one cell
        // only.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
    }
    return -1;
}

void ColorGrid::Select(int cell) {
    // An index out of range clears the selection. The parent is not told; only a mouse click
    // notifies it.
    selected_ = cell >= 0 && cell < count_ ? cell : -1;
    Invalidate();
}

void ColorGrid::SetColour(int cell, uint32_t colour) {
    if (cell < 0 || cell >= count_) return;
    colours_[cell] = colour;
    Invalidate();
}

bool ColorGrid::NativeEvent(QWidget* target, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        const int cell = CellAt(int(me->position().x()), int(me->position().y()));
        if (me->button() == Qt::LeftButton && cell >= 0) {
            // The selection must change before the notice goes out, because the dialog's handlers
            // read Selected().
            Select(cell);
            NotifyParent(BN_CLICKED);
            return true;
        }
    }
    return Control::NativeEvent(target, event);
}

// ---------------------------------------------------------------------------
// HColorDialog

VQ_DEFINE_RESPONSE_TABLE(HColorDialog, HDialog,
                         OnNotify<&HColorDialog::BasicClicked>(IDC_COLOR_BASIC, BN_CLICKED),
                         OnNotify<&HColorDialog::CustomClicked>(IDC_COLOR_CUSTOM, BN_CLICKED),
                         OnCommand<&HColorDialog::CmAdd>(IDC_COLOR_ADD),
                         OnCommand<&HColorDialog::CmColorHelp>(IDC_COLOR_HELP),
                         OnNotify<&HColorDialog::RgbChanged>(IDC_COLOR_RED, kEditChangeCode),
                         OnNotify<&HColorDialog::RgbChanged>(IDC_COLOR_GREEN, kEditChangeCode),
                         OnNotify<&HColorDialog::RgbChanged>(IDC_COLOR_BLUE, kEditChangeCode))

HColorDialog::HColorDialog(Window* parent, uint32_t* colour, uint32_t* custom, int32_t helpContext)
    : HDialog(parent, (RegisterUikitResources(),
                       HDialogDef{helpContext != 0 ? helpContext : kColourChoiceHelp,
                                  kColorDialogTemplate, nullptr, nullptr})),
      colour_(colour), customOut_(custom), current_(colour ? *colour & 0xFFFFFF : 0),
      helpContext_(helpContext) {
    // The dialog works on its own copies. Custom slots start white when the caller passes no
    // array, and the caller's array is written only in CanClose.
    std::copy(std::begin(kBasicColours), std::end(kBasicColours), basic_);
    for (int i = 0; i < 16; ++i)
        custom_[i] = custom ? custom[i] & 0xFFFFFF : 0xFFFFFF;
    basicGrid_ = new ColorGrid(this, IDC_COLOR_BASIC, basic_, 48);
    customGrid_ = new ColorGrid(this, IDC_COLOR_CUSTOM, custom_, 16);
    const int ids[3] = {IDC_COLOR_RED, IDC_COLOR_GREEN, IDC_COLOR_BLUE};
    for (int k = 0; k < 3; ++k) {
        // Each field is bound to its entry in rgbValue_, so a successful Commit() leaves the
        // number there for RgbChanged and CanClose.
        rgb_[k] = new U16Edit(this, ids[k], &rgbValue_[k], 0, 255);
        rgb_[k]->SetFlags(kEditNotifyStep | kEditAcceptNotify);
    }
}

void HColorDialog::SetupWindow() {
    HDialog::SetupWindow();
    // The button needs a topic from the caller; the default colour topic serves only the dialog's
    // own help id.
    EnableDlgItem(this, IDC_COLOR_HELP, helpContext_ != 0);
    ShowColour(current_, true);
    // The loop does not stop at a match, so the last one wins: 0x400040 stands at 38 and 46, and
    // 46 is selected. A colour not in the table selects nothing.
    for (int i = 0; i < 48; ++i)
        if (basic_[i] == current_) basicGrid_->Select(i);
    customGrid_->Select(0);
}

// Makes a colour current and paints the sample. fields is false when the colour comes from the
// edits themselves, so that text being typed is not rewritten.
void HColorDialog::ShowColour(uint32_t colour, bool fields) {
    current_ = colour & 0xFFFFFF;
    if (fields) {
        // Refreshing the fields can raise their change notice; the flag makes RgbChanged ignore it
        // while only some of the three values are updated.
        showing_ = true;
        for (int k = 0; k < 3; ++k) {
            // Red sits in the low byte, then green, then blue: 0xFF8000 gives 0, 128, 255.
            rgbValue_[k] = static_cast<uint16_t>((current_ >> (8 * k)) & 0xFF);
            rgb_[k]->Refresh();
        }
        showing_ = false;
    }
    if (Window* sample = GetDlgItem(IDC_COLOR_SAMPLE); sample && sample->Widget()) {
        QWidget* w = sample->Widget();
        // Without this a plain widget does not paint its Window colour, and the sample would not
        // show the choice.
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, QColorFromRef(current_));
        w->setPalette(pal);
    }
}

void HColorDialog::BasicClicked() {
    ShowColour(basicGrid_->ColourAt(basicGrid_->Selected()), true);
}

void HColorDialog::CustomClicked() {
    // The clicked slot becomes the one that CmAdd overwrites next.
    nextCustom_ = customGrid_->Selected();
    ShowColour(customGrid_->ColourAt(nextCustom_), true);
}

void HColorDialog::RgbChanged() {
    if (showing_) return;
    uint32_t c = 0;
    for (int k = 0; k < 3; ++k) {
        // While a field holds no valid number, the last good colour and its sample stay.
        if (!rgb_[k]->Commit()) return;
        c |= static_cast<uint32_t>(rgbValue_[k] & 0xFF) << (8 * k);
    }
    ShowColour(c, false);
}

void HColorDialog::CmAdd() {
    // Takes over what has been typed so far before the colour is stored.
    RgbChanged();
    const int slot = nextCustom_ >= 0 && nextCustom_ < 16 ? nextCustom_ : 0;
    customGrid_->SetColour(slot, current_);
    // Moves on to the next slot and wraps round: after slot 15 comes (15 + 1) % 16 = 0, so
    // repeated adding replaces the oldest entries in turn.
    nextCustom_ = (slot + 1) % 16;
    customGrid_->Select(nextCustom_);
}

void HColorDialog::CmColorHelp() {
    if (helpContext_ != 0) ShowHelpOnId(this, helpContext_);
}

// Builds the colour anew from the three fields. The caller's colour and custom array are written
// only after all three have committed.
bool HColorDialog::CanClose() {
    uint32_t c = 0;
    for (int k = 0; k < 3; ++k) {
        if (!rgb_[k]->Commit()) return false;
        c |= static_cast<uint32_t>(rgbValue_[k] & 0xFF) << (8 * k);
    }
    current_ = c;
    if (colour_) *colour_ = c;
    if (customOut_) std::copy(std::begin(custom_), std::end(custom_), customOut_);
    return true;
}

// ---------------------------------------------------------------------------
// Palette helpers

int32_t ChooseColorWithCustom(Window* window, ColorTable* palette, int32_t helpContext) {
    // Without a palette the default one is used, and changes to its entries are lost on return.
    ColorTable fallback;
    if (!palette) {
        fallback.InitDefault();
        palette = &fallback;
    }
    // The dialog edits a copy, so the palette can be compared with it afterwards and stays
    // untouched on Cancel.
    uint32_t custom[16];
    for (int i = 0; i < 16; ++i)
        custom[i] = palette->entries[i];
    uint32_t colour = 0;
    HColorDialog dlg(window, &colour, custom, helpContext);
    if (dlg.RunModal() != IDOK) return -1;
    bool changed = false;
    int32_t index = kNoCustomColour;
    for (int i = 0; i < 16; ++i) {
        if (custom[i] != palette->entries[i]) {
            palette->entries[i] = custom[i];
            changed = true;
        }
        // When several slots hold the chosen colour, the last one gives the index.
        if (custom[i] == colour) index = i;
    }
    // Without this bit the caller could not tell a changed palette from Cancel.
    if (!changed) return index == kNoCustomColour ? -1 : index;
    // The index may be kNoCustomColour here: the palette changed, but the chosen colour is in none
    // of the 16 slots.
    return static_cast<int32_t>(kPaletteChanged | static_cast<uint32_t>(index));
}

int32_t ChooseColorIndex(Window* window, ColorTable* palette, int32_t helpContext) {
    const int32_t r = ChooseColorWithCustom(window, palette, helpContext);
    if (r == -1) return -1;
    // Drops the palette-changed mark and keeps the slot number. A colour outside the 16 slots
    // gives -1, even though the palette may have been updated.
    const int32_t index = r & 0xFFFF;
    return index < 16 ? index : -1;
}

void ReadPackedColors(ColorTable& palette, const ProfileKey& key, const char* format, int first) {
    // Entry i is read under number i + first, so with first = 1 entry 0 comes from number 1. The
    // present entry is passed along as the default value.
    for (int i = 0; i < ColorTable::kCount; ++i)
        palette.Set(i, uint32_t(key.ReadIntF(format, i + first, int32_t(palette.entries[i]))));
}
