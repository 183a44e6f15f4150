// TGEdit and TGDoubleEdit: keys, mouse and paste in cooperation with the grid,
// cell drawing, number formatting, validation and stepping.
#include "uikit/grid/grid_edit.h"

#include "core/strings/number_format.h"
#include "platform/base/clipboard.h"
#include "platform/qt/keys.h"
#include "platform/qt/qtext.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/grid/grid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>

#include <cmath>
#include <cstring>
#include <vector>

using namespace win;

namespace {

// One switch for the whole program: Format reads it for every TGDoubleEdit, so editors and painted
// cells show zeros the same way.
bool g_zeroBlank = false;

constexpr uint32_t kDisabledBackground = 0xE8E8E8;
constexpr char kInputErrorCaption[] = "Eingabefehler!";

// Packs red into the lowest byte and blue into the third, the order GridColor unpacks; alpha is
// dropped. Red 255, green 128, blue 0 gives 0x0080FF.
uint32_t FromQColor(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

// F2 starts editing a cell in place.
constexpr UINT kKeyF2 = VK_F1 + 1;

// Keys offered to the grid before the editor sees them. Escape is not among them: EvKeyDown
// handles it apart, because it first has to undo an edit.
bool IsGridKey(UINT key) {
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
        return true;
    default:
        return false;
    }
}

// A grid's cells live in byte-packed records, where a double need not stand at
// an address divisible by eight: it is copied out, never read in place.
double ReadCellDouble(const void* cell) {
    double value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

} // namespace

QColor GridColor(uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Reads the palette anew at each call, but ResetColors stores the results, so an editor keeps its
// old colours after a palette change until that runs again. An unknown index gives 0, which is
// black.
uint32_t GridSysColor(int index) {
    const QPalette pal = QApplication::palette();
    switch (index) {
    case kColorScrollBar:
        return FromQColor(pal.color(QPalette::Midlight));
    case kColorWindow:
        return FromQColor(pal.color(QPalette::Base));
    case kColorWindowFrame:
        return FromQColor(pal.color(QPalette::Shadow));
    case kColorWindowText:
        return FromQColor(pal.color(QPalette::Text));
    case kColorHighlight:
        return FromQColor(pal.color(QPalette::Highlight));
    case kColorHighlightText:
        return FromQColor(pal.color(QPalette::HighlightedText));
    case kColorBtnFace:
        return FromQColor(pal.color(QPalette::Button));
    case kColorBtnShadow:
        return FromQColor(pal.color(QPalette::Dark));
    case kColorBtnText:
        return FromQColor(pal.color(QPalette::ButtonText));
    case kColorBtnHighlight:
        return FromQColor(pal.color(QPalette::Light));
    default:
        return 0;
    }
}

// Returns null on success and the message text on failure. Null with an empty text means the
// clipboard opened but gave no text, so callers must test both.
const char* GridClipboardText(HWND owner, std::string& text) {
    text.clear();
    if (!Clipboard::Open(owner)) return "Die Zwischenablage kann nicht geöffnet werden!";
    std::vector<char> data;
    const bool ok = Clipboard::GetData(CF_TEXT, data);
    Clipboard::Close();
    // The data need not end in a zero byte, so the search for the end is bounded by their size.
    if (ok) text.assign(data.data(), strnlen(data.data(), data.size()));
    return nullptr;
}

// ---------------------------------------------------------------------------
// TGEdit.

VQ_DEFINE_RESPONSE_TABLE(TGEdit, Edit, win::OnKey<&TGEdit::EvKeyDown>(WM_KEYDOWN),
                         win::OnKey<&TGEdit::EvKeyUp>(WM_KEYUP),
                         win::OnKey<&TGEdit::EvChar>(WM_CHAR),
                         win::OnMouse<&TGEdit::EvLButtonDown>(WM_LBUTTONDOWN),
                         win::OnMouse<&TGEdit::EvLButtonUp>(WM_LBUTTONUP),
                         win::OnMouse<&TGEdit::EvLButtonDblClk>(WM_LBUTTONDBLCLK),
                         win::OnMouse<&TGEdit::EvRButtonDown>(WM_RBUTTONDOWN),
                         win::OnMouse<&TGEdit::EvRButtonUp>(WM_RBUTTONUP),
                         win::OnMouse<&TGEdit::EvMouseMove>(WM_MOUSEMOVE))

TGEdit::TGEdit(Window* parent, int id, int textLimit) : Edit(parent, id), textLimit_(textLimit) {
    LimitText(textLimit);
    ResetColors();
}

// Resets more than colours: it also forgets the text for Escape and detaches the grid. With grid_
// null, keys and mouse get the plain edit handling.
void TGEdit::ResetColors() {
    saved_.clear();
    hasSaved_ = false;
    grid_ = nullptr;
    textColor_ = GridSysColor(kColorWindowText);
    background_ = GridSysColor(kColorWindow);
}

// Loads a cell's value and keeps it in saved_, which Escape brings back. Null counts as empty, and
// trailing white space goes first, so "12 \r\n" is both shown and saved as "12".
void TGEdit::SetText(const char* text) {
    std::string t = text ? text : "";
    while (!t.empty() &&
           (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
        t.pop_back();
    saved_ = t;
    hasSaved_ = true;
    inPlace_ = false;
    SetWindowText(t);
    // A loaded value is offered whole: typing replaces it.
    SetSelection(0, -1);
}

// Clears the modified mark as well, so in a grid with sheet keys the next character typed replaces
// the text, unless the cell is being edited in place.
void TGEdit::SelectAll() {
    SetSelection(0, -1);
    SetModified(false);
}

// The size counts the closing zero byte: with a text limit of 10 the buffer must hold 11 bytes,
// and GetData cuts the text to 10 before it ends it. A null buffer on GetData only yields the
// size.
int32_t TGEdit::Transfer(void* buffer, GridTransfer direction) {
    const int32_t size = TextLimit() + 1;
    switch (direction) {
    case GridTransfer::SizeData:
        return size;
    case GridTransfer::SetData:
        SetText(static_cast<const char*>(buffer));
        return size;
    case GridTransfer::GetData: {
        if (!buffer) return size;
        const std::string t = GetWindowText();
        const size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, t.data(), n);
        static_cast<char*>(buffer)[n] = '\0';
        return size;
    }
    }
    return 0;
}

bool TGEdit::Validate(bool) {
    return true;
}

std::string TGEdit::CellText(const void* value) const {
    return value ? static_cast<const char*>(value) : "";
}

bool TGEdit::StepValue(int, int) {
    return false;
}

// Draws a cell without the editor window, through CellText, so a derived editor changes only the
// text and not the drawing. Selection colours win: HighlightCell is asked only for cells outside
// the selection.
void TGEdit::PaintCell(QPainter& p, const RECT& rect, int column, const void* value,
                       int alignment) {
    // Only the column is passed in, so the row is found again from the top of the rectangle.
    const int32_t row = grid_ ? grid_->RowAtY(rect.top) : 0;
    uint32_t text = textColor_;
    uint32_t background = IsWindowEnabled() ? background_ : kDisabledBackground;
    const bool selected = grid_ && (grid_->IsRowSelected(row) || grid_->InBlock(row, column));
    if (selected) {
        text = grid_->SelectionText();
        background = grid_->SelectionBackground();
    } else if (grid_) {
        grid_->HighlightCell(row, column, background, text);
    }
    const QRect cell = QRectFromRect(rect);
    p.fillRect(cell, GridColor(background));
    const std::string shown = CellText(value);
    // Leaves only after the fill, so that an empty cell still gets its background.
    if (shown.empty()) return;
    // The text stands where the editor's own text would: inside its margins.
    const int left = 2, top = 1;
    // In a cell 60 wide the text gets 54 pixels, or 56 when selected; right-aligned text therefore
    // stands two pixels further right in a selected cell.
    QRect r(rect.left + left, rect.top + top, rect.Width() - 2 * left - (selected ? 0 : 2),
            rect.Height() - top);
    const Qt::Alignment h = alignment == 1   ? Qt::AlignHCenter
                            : alignment == 2 ? Qt::AlignRight
                                             : Qt::AlignLeft;
    p.setPen(GridColor(text));
    p.drawText(r, h | Qt::AlignVCenter | Qt::TextSingleLine, ToQString(shown));
}

// The point is relative to the line edit's parent. With the line edit at x 100, a point at x 130
// becomes 30 before the nearest caret position is looked up.
void TGEdit::PlaceCaret(const POINT& gridPoint) {
    QLineEdit* le = LineEdit();
    if (!le) return;
    const QPoint local(gridPoint.x - le->x(), gridPoint.y - le->y());
    le->setCursorPosition(le->cursorPositionAt(local));
}

void TGEdit::FocusChanged(bool gained) {
    if (grid_) {
        if (gained)
            grid_->EditorFocused(this);
        else
            grid_->EditorChanged(this);
    }
    Edit::FocusChanged(gained);
}

LRESULT TGEdit::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PASTE) {
        Paste();
        return 0;
    }
    // In a grid, Enter, Tab and Escape move between the cells or leave an edit
    // unstored: the editor takes every key before the dialog does.
    if (msg == WM_GETDLGCODE && grid_)
        return Edit::DefWindowProc(msg, wParam, lParam) | DLGC_WANTALLKEYS;
    return Edit::DefWindowProc(msg, wParam, lParam);
}

// The grid has the first say; only when PasteBlock declines does the text go in at the caret. A
// clipboard that cannot be opened ends the paste here without a message.
void TGEdit::Paste() {
    if (grid_ && grid_->PasteBlock()) return;
    std::string text;
    if (GridClipboardText(GetHandle(), text) || text.empty()) return;
    Insert(text);
}

// The order of the tests matters: Shift+Insert must be caught as a paste before Insert reaches the
// grid as a grid key. Each key used up here is noted in swallowUp_, so that EvKeyUp can drop its
// release too.
void TGEdit::EvKeyDown(UINT key, UINT repeat, UINT flags) {
    (void)flags;
    if (!grid_) {
        DefaultProcessing();
        return;
    }
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    // The paste keys go through the grid's block paste; Qt would paste by itself.
    if ((ctrl && !shift && key == 'V') || (shift && !ctrl && key == VK_INSERT)) {
        Paste();
        swallowUp_ = key;
        return;
    }
    // Without a marked block, Ctrl+C falls through to the editor, which copies its own selection.
    if (ctrl && key == 'C' && grid_->HasBlock()) {
        grid_->CopyBlock();
        swallowUp_ = key;
        return;
    }
    if (IsGridKey(key)) {
        // A repeat count of 0 is raised to 1, so the grid gets at least one step. A key the grid
        // declines goes on to the editor.
        if (grid_->OnKey(key, static_cast<int32_t>(std::max<UINT>(repeat, 1)))) {
            swallowUp_ = key;
            return;
        }
        DefaultProcessing();
        return;
    }
    if (key == kKeyF2 && grid_->SheetKeys()) {
        // Editing in place: the caret goes behind the text.
        inPlace_ = true;
        const int end = int(GetWindowText().size());
        SetSelection(end, end);
        swallowUp_ = key;
        return;
    }
    if (key == VK_ESCAPE) {
        // Escape works in two stages: the first press restores the loaded text and ends the edit,
        // and a further one, with nothing left to undo, goes to the grid.
        if (IsModified() || inPlace_) {
            // Leaving without storing: the text shown when the cell was loaded.
            if (hasSaved_) SetWindowText(saved_);
            SetModified(false);
            SelectAll();
            inPlace_ = false;
            swallowUp_ = key;
            return;
        }
        if (grid_->OnKey(key, 1)) {
            swallowUp_ = key;
            return;
        }
    }
    DefaultProcessing();
}

// The release of a grid key is dropped even when the grid declined the press. Other keys are
// dropped only if EvKeyDown noted them.
void TGEdit::EvKeyUp(UINT key, UINT, UINT) {
    if (grid_ && (IsGridKey(key) || key == swallowUp_)) {
        swallowUp_ = 0;
        return;
    }
    DefaultProcessing();
}

void TGEdit::EvChar(UINT key, UINT, UINT) {
    // Tab and Enter were already dealt with as key presses; their characters must not reach the
    // text.
    if (grid_ && (key == '\t' || key == '\r')) return;
    // Typing into a cell that is not edited in place replaces its value.
    if (grid_ && grid_->SheetKeys() && !inPlace_ && !IsModified() && key >= 0x20) {
        SetSelection(0, -1);
        inPlace_ = true;
    }
    if (grid_ && key == 0x1B && IsModified()) {
        if (hasSaved_) SetWindowText(saved_);
        SetModified(false);
        return;
    }
    DefaultProcessing();
}

void TGEdit::EvMouse(UINT msg, UINT keys, const POINT& point) {
    // Moves count for the grid only while the left button is held, as in dragging out a block;
    // button messages are all passed on.
    if (grid_ && Widget() && (msg != WM_MOUSEMOVE || (keys & MK_LBUTTON))) {
        // The grid expects points in the parent's coordinates: a click at x 5 in an editor
        // standing at x 100 is reported as 105.
        const QPoint at = Widget()->mapTo(Widget()->parentWidget(), QPoint(point.x, point.y));
        grid_->OnMouse(keys, POINT{at.x(), at.y()}, msg, false);
    }
    if (grid_ && grid_->SheetKeys() && Widget()) {
        if (msg == WM_LBUTTONDBLCLK) {
            // A double click edits the cell in place, the caret where it was.
            inPlace_ = true;
            if (QLineEdit* le = LineEdit())
                le->setCursorPosition(le->cursorPositionAt(QPoint(point.x, point.y)));
            return;
        }
        // A click on a cell that is not edited keeps its value offered whole.
        if (!inPlace_ && !IsModified() &&
            (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_MOUSEMOVE)) {
            // Takes the focus without the default handling, which would set the caret and so lose
            // the selection of the whole text.
            SetFocus();
            return;
        }
    }
    DefaultProcessing();
}

// ---------------------------------------------------------------------------
// TGDoubleEdit.

TGDoubleEdit::TGDoubleEdit(Window* parent, int id, int textLimit, int digits)
    : TGDoubleEdit(parent, id, 0, textLimit, digits, -kGridDoubleMax, kGridDoubleMax) {}

// The value is only kept here; SetupWindow writes it into the text once the window exists.
// SetDigits must have run by then, since Format needs format_.
TGDoubleEdit::TGDoubleEdit(Window* parent, int id, double value, int textLimit, int digits,
                           double min, double max)
    : TGEdit(parent, id, textLimit + 1), value_(value), min_(min), max_(max) {
    SetDigits(digits);
}

void TGDoubleEdit::SetZeroBlank(bool on) {
    g_zeroBlank = on;
}

// The sign picks the notation: 3 gives "%.3lf", three decimals, and -3 gives "%.3lg", three
// significant digits. Painted cells use the same format and are redrawn, but the editor's own text
// stays as it is until the next SetValue.
void TGDoubleEdit::SetDigits(int n) {
    digits_ = n;
    format_ = "%." + std::to_string(n < 0 ? -n : n) + (n < 0 ? "lg" : "lf");
    if (grid_) grid_->InvalidateCells();
    Invalidate();
}

// Blanking tests the value, not the shown digits: with two decimals 0.001 still appears as "0.00".
std::string TGDoubleEdit::Format(double x) const {
    if (g_zeroBlank && x == 0) return {};
    char buffer[64];
    SprintfX(buffer, sizeof buffer, format_.c_str(), x);
    return buffer;
}

// value_ keeps full precision while the text is rounded. Validate relies on this pair: as long as
// the text equals Format(value_), it does not read it back.
void TGDoubleEdit::SetValue(double x) {
    value_ = x;
    SetText(Format(x).c_str());
}

std::string TGDoubleEdit::CellText(const void* value) const {
    return value ? Format(ReadCellDouble(value)) : std::string();
}

void TGDoubleEdit::SetupWindow() {
    TGEdit::SetupWindow();
    SetValue(value_);
}

// GetData answers 0 when the entry is refused, and the buffer is then untouched; Validate has
// already told the person why.
int32_t TGDoubleEdit::Transfer(void* buffer, GridTransfer direction) {
    switch (direction) {
    case GridTransfer::SizeData:
        return 8;
    case GridTransfer::SetData:
        if (buffer) SetValue(ReadCellDouble(buffer));
        return 8;
    case GridTransfer::GetData:
        if (!buffer || !Validate(true)) return 0;
        std::memcpy(buffer, &value_, sizeof value_);
        return 8;
    }
    return 0;
}

// Reads the text into value_ and checks the range. The grid's parser comes first and looser
// readings follow only when it fails; without a grid, AtofX alone decides.
bool TGDoubleEdit::Validate(bool messages) {
    const std::string text = GetWindowText();
    double x = value_;
    // An untouched text shows the value itself: reading it back would round the
    // value to the shown digits.
    if (IsModified() || text != Format(value_)) {
        if (grid_) {
            const char* error = grid_->ParseCell(text.c_str(), &x);
            // A number with digit groups, as other programs copy it ("1.234,5",
            // "1,234.5", "1 234,5"), reads as the text import reads it.
            if (error && ReadGroupedNumber(text.c_str(), &x)) error = nullptr;
            // Without a dot in the text, a comma is tried as the decimal sign, so "1,5" is parsed
            // again as "1.5". A text with neither goes to AtofX if CheckNumberText accepts it.
            if (error && text.find('.') == std::string::npos) {
                if (text.find(',') != std::string::npos) {
                    std::string dotted = text;
                    for (char& c : dotted)
                        if (c == ',') c = '.';
                    if (!grid_->ParseCell(dotted.c_str(), &x)) error = nullptr;
                } else if (CheckNumberText(text.c_str(), true) == 1) {
                    x = AtofX(text.c_str());
                    error = nullptr;
                }
            }
            if (error) {
                if (messages) {
                    const std::string shown = error; // the parser's text may be reused
                    TitledMessageBox(this, shown.c_str(), kInputErrorCaption,
                                     MB_TASKMODAL | MB_ICONEXCLAMATION);
                }
                return false;
            }
        } else {
            x = AtofX(text.c_str());
        }
    }
    bool ok;
    // NaN fails every comparison, so it needs its own case. acceptBeyond_ opens only an end that
    // stands at the widest limit: with a range from 0 to kGridDoubleMax, infinity passes but -1 is
    // still refused.
    if (std::isnan(x))
        ok = acceptBeyond_;
    else
        ok = (x >= min_ && x <= max_) || (acceptBeyond_ && ((x < min_ && min_ == -kGridDoubleMax) ||
                                                            (x > max_ && max_ == kGridDoubleMax)));
    // A number outside the range is kept in value_ although the answer is false; a text that
    // cannot be parsed returned earlier and left value_ alone.
    value_ = x;
    if (ok) return true;
    if (messages) {
        const std::string message =
            "Die Eingabe liegt außerhalb des zulässigen Wertebereichs von " + Format(min_) +
            " bis " + Format(max_) + "!";
        TitledMessageBox(this, message.c_str(), kInputErrorCaption,
                         MB_TASKMODAL | MB_ICONEXCLAMATION);
    }
    return false;
}

// One unit of s is one percent, compounded. Up from 100 with s 1 gives 101, down gives about
// 99.01. For negative values multiplying and dividing swap, so up from -100 gives about -99.01.
// Zero stays zero.
double TGDoubleEdit::StepFactor(int direction, double s) const {
    const double f = std::pow(1.01, s);
    return ((direction > 0) == (value_ >= 0)) ? value_ * f : value_ / f;
}

// Brings a typed number into value_ before a step, without message boxes; if the text cannot be
// parsed, the step starts from the last value.
void TGDoubleEdit::ParseQuietly() {
    if (IsModified()) Validate(false);
}

// A step size of 0 means a jump to the limit, min_ downwards and max_ upwards. Other steps are not
// held to the range here.
void TGDoubleEdit::Step(int direction, double s) {
    if (direction == 0) return;
    double x;
    if (s != 0) {
        ParseQuietly();
        x = StepFactor(direction, s);
    } else {
        x = direction <= 0 ? min_ : max_;
    }
    SetValue(x);
    if (grid_) grid_->StoreEditor(false);
}

// The amount counts tenths of a step: 10 gives s 1, a change by the factor 1.01. It starts from
// value_ without reading typed text first.
bool TGDoubleEdit::StepValue(int direction, int amount) {
    if (direction == 0) return true;
    SetValue(StepFactor(direction, amount / 10.0));
    if (grid_) grid_->StoreEditor(false);
    return true;
}

// Shift makes the step 10, Ctrl makes it 0.1, and both together cancel out to 1.
double TGDoubleEdit::HeldStep() {
    double s = GetKeyState(VK_SHIFT) < 0 ? 10 : 1;
    if (GetKeyState(VK_CONTROL) < 0) s *= 0.1;
    return s;
}

void TGDoubleEdit::EvKeyDown(UINT key, UINT repeat, UINT flags) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const int plusMinus = (key == VK_OEM_PLUS || key == VK_ADD)         ? 1
                          : (key == VK_OEM_MINUS || key == VK_SUBTRACT) ? -1
                                                                        : 0;
    if (ctrl && plusMinus) {
        ParseQuietly();
        // Ctrl is down on this path, so HeldStep gives 0.1, and the 10 brings the step back to one
        // percent. With Shift as well, s is 10, a factor of about 1.105.
        SetValue(StepFactor(plusMinus, 10 * HeldStep()));
        if (grid_) grid_->StoreEditor(false);
        swallowUp_ = key;
        return;
    }
    // Comes before the base handler, which would hand the arrow keys to the grid to move between
    // cells.
    if (arrowStep_ && (key == VK_UP || key == VK_DOWN)) {
        Step(key == VK_UP ? 1 : -1, HeldStep());
        swallowUp_ = key;
        return;
    }
    TGEdit::EvKeyDown(key, repeat, flags);
}

void TGDoubleEdit::EvKeyUp(UINT key, UINT repeat, UINT flags) {
    // The base looks at swallowUp_ only when there is a grid, but stepping also works without one,
    // so the release is dropped here.
    if (key == swallowUp_) {
        swallowUp_ = 0;
        return;
    }
    TGEdit::EvKeyUp(key, repeat, flags);
}

LRESULT TGDoubleEdit::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Line up raises the value and line down lowers it; other scroll codes are consumed without
    // effect.
    if (msg == WM_VSCROLL) {
        const UINT code = LOWORD(wParam);
        if (code == SB_LINEUP)
            Step(1, HeldStep());
        else if (code == SB_LINEDOWN)
            Step(-1, HeldStep());
        return 0;
    }
    return TGEdit::DefWindowProc(msg, wParam, lParam);
}
