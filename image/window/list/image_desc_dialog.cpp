// The alignment edit dialog of one image-list entry. It asks the window for its
// list at every step, so that the list may change between steps.
#include "image/window/list/image_desc_dialog.h"

#include "core/strings/str_printf.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/image_list_edit.h"
#include "image/window/bitmap_frame.h"
#include "platform/qt/window.h"
#include "image/window/files/image_file_open.h"
#include "platform/qt/message_box.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/radio_group.h"
#include "uikit/grid/dbl_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

enum : int {
    kGrid = 19371,
    kTypes = 19373,
    kFile = 19380,
    kMatchText = 19382,
    kEntryText = 19383,
    kNext = 19384,
    kPrevious = 19385,
};
// The notification of the file box's browse button.
constexpr int32_t kBrowseCode = 0x7F00;

// Both title lists end in a null pointer. The row titles follow the coefficient index, so row i of
// the grid stands beside cx[i] and cy[i]; reordering them would mislabel the numbers.
const char* const kColumnTitles[] = {"X", "Y", nullptr};
const char* const kRowTitles[] = {"<--  --> ", "cos | sin", "sin | cos", "x²  ", "x y ",
                                  "y²  ",      "r² x ",     "r² y ",     nullptr};
constexpr const char* kCaption = "Bildausrichtung bearbeiten:";
// F1 and the Help button: the part on editing an entry's alignment.
constexpr int32_t kImageDescHelp = 7683;

// The statistics appear only for an order of at least 1 with three or more matched stars.
// Otherwise orders 1 to 3 count as aligned by hand, and an order of 0 or 4 gives an empty text.
std::string MatchText(const ImageListEntry& e) {
    const TRANS& t = e.trans;
    if (t.order >= 1 && t.N_match >= 3) {
        std::string s = "Sternfeld-Match Ergebnis:";
        s += "\r\n " + std::to_string(t.N) + " Sterne gefunden";
        s += "\r\n " + std::to_string(t.N_ok) + " Sternpaare identifiert";
        s += "\r\n " + std::to_string(t.N_match) + " Sterne verwendet";
        s += StrPrintf("\r\n sigma (Sternabstand) = %.2g", t.sig);
        s += StrPrintf("\r\n Mittlere Drift = %.2g Px", e.drift);
        // The entry holds the angle in radians: 0.5 becomes 28.6 degrees and is printed with two
        // significant digits as 29.
        s += StrPrintf("\r\n  Winkel = %.2g°", e.ellipticityAngle * 180.0 / M_PI);
        s += StrPrintf("\r\n  Exzentrizität = %.2g Px", e.eccentricity);
        s += StrPrintf("\r\n  FWHM (aus Fit) = %.2g Px", e.fwhm);
        return s;
    }
    if (t.order == 1) return "\r\nManuell ausgerichtet\r\n(linear, isotrop";
    if (t.order == 2 || t.order == 3) return "\r\nManuell ausgerichtet\r\n(linear mit Entzerrung)";
    return "";
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(ImageDescDialog, HDialog,
                         win::OnCommand<&ImageDescDialog::Previous>(kPrevious),
                         win::OnCommand<&ImageDescDialog::Next>(kNext),
                         win::OnNotify<&ImageDescDialog::Browse>(kFile, kBrowseCode))

ImageDescDialog::ImageDescDialog(win::Window& parent, ImageList& list, FileDialogData& files,
                                 int32_t slot, Applied applied)
    : HDialog(&parent, (RegisterImagewinResources(),
                        HDialogDef{kImageDescHelp, kImageDescDialog, nullptr, nullptr})),
      list_(list), files_(files), applied_(std::move(applied)), slot_(slot) {
    file_ = new FileComboBox(this, kFile, kBrowseCode);
    // The grid is handed values_ itself, as 2 columns by 8 rows, which is why ApplyEntry can read
    // the coefficients from that array.
    grid_ = new DblGrid(this, kGrid, values_, 2, 8, false, nullptr, nullptr);
    types_ = new RadioGroup(this, kTypes, 5, 1);
}

ImageDescDialog::~ImageDescDialog() = default;

void ImageDescDialog::SetupWindow() {
    HDialog::SetupWindow();
    grid_->SetColumnTitles(kColumnTitles);
    grid_->SetRowTitleList(kRowTitles);
    grid_->SetDigits(8);
    ShowEntry(slot_);
}

ImageList* ImageDescDialog::ListFor(int32_t slot) const {
    return slot >= 0 && uint32_t(slot) < list_.Count() ? &list_ : nullptr;
}

// The coefficients and the type are zeroed before the slot is tested, but slot_ moves only to a
// slot the list really has. With an invalid slot the result is null and the dialog keeps its old
// slot number.
ImageList* ImageDescDialog::ShowEntry(int32_t slot) {
    std::fill(std::begin(values_), std::end(values_), 0.0);
    type_ = 0;
    ImageList* list = ListFor(slot);
    if (!list) return nullptr;
    slot_ = slot;
    const ImageListEntry& e = *list->Entry(uint32_t(slot));
    const char* path = list->Name(uint32_t(slot));
    file_->AddRecent(path);
    file_->SetWindowText(path);
    // The grid data is interleaved by row: cx[3] goes to values_[6] and cy[3] to values_[7].
    // ApplyEntry undoes exactly this layout.
    for (int i = 0; i < 8; ++i) {
        values_[2 * i] = e.trans.cx[i];
        values_[2 * i + 1] = e.trans.cy[i];
    }
    grid_->SetData(values_, 2, 8, false, nullptr, nullptr);
    grid_->SetRowTitleList(kRowTitles);
    // The order is clamped to the five radio buttons, 0 to 4, so that Select always gets an
    // existing one.
    type_ = int16_t(std::clamp(e.trans.order, 0, 4));
    SetDlgItemText(kMatchText, MatchText(e));
    std::string line;
    FormatAlignment(e, nullptr, line,
                    (uint32_t(slot) << kAlignLineNumberShift) | kAlignLineNumbered |
                        kAlignLineNoName);
    SetDlgItemText(kEntryText, "Bilderlisteneintrag:\r\n" + line);
    // In a list of three entries slot 2 turns Next off and slot 0 turns Previous off, so stepping
    // stays inside the list.
    EnableDlgItem(this, kNext, uint32_t(slot) + 1 < list->Count());
    EnableDlgItem(this, kPrevious, slot > 0);
    types_->Select(type_, false);
    return list;
}

// True means that the dialog may go on: nothing changed, the user declined the changes, or they
// were written. False comes from a grid that refuses its input or from a Cancel.
bool ImageDescDialog::ApplyEntry(bool ask) {
    ImageList* list = ListFor(slot_);
    if (!list) return true;
    if (!grid_->CanCloseTable()) return false;
    ImageListEntry& e = *list->Entry(uint32_t(slot_));
    bool confirmed = false;
    std::string path = file_->GetWindowText();
    if (path.empty() || path == list->Name(uint32_t(slot_))) {
        // From here on an empty path means "keep the entry's file".
        path.clear();
    } else if (!ImageFileExists(path.c_str())) {
        const int answer = win::ShowMessageBox(
            this,
            "Die angegebene Bilddatei ist nicht vorhanden!\n\nSoll sie trotzdem eingetragen "
            "werden?",
            kCaption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        // No drops only the new file name; changed coefficients or a changed type are still
        // handled below. Yes counts as consent to everything, so the second question is skipped.
        if (answer == win::IDNO)
            path.clear();
        else
            confirmed = true;
    }
    bool coefficients = false;
    // The comparison is exact, without a tolerance, because ShowEntry filled the array with copies
    // of these very values.
    for (int i = 0; i < 8; ++i)
        coefficients = coefficients || !(values_[2 * i] == e.trans.cx[i]) ||
                       !(values_[2 * i + 1] == e.trans.cy[i]);
    // A negative selection, meaning no button, is taken as type 0.
    const int type = std::max(types_->GetSelection(), 0);
    const bool typeChanged = type != e.trans.order;
    if (path.empty() && !coefficients && !typeChanged) return true;
    if (ask && !confirmed) {
        const int answer =
            win::ShowMessageBox(this, "Änderungen in die Bilderliste übernehmen?", kCaption,
                                win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        // No still returns true: the entry stays as it was, and a step then overwrites the
        // controls with the neighbour's values.
        if (answer == win::IDNO) return true;
    }
    const bool newFile = !path.empty();
    if (newFile) list->SetEntry(uint32_t(slot_), path.c_str());
    // The entry is fetched again after SetEntry instead of relying on the earlier reference. The
    // alignment is written after the file, so whatever SetEntry does to it, the dialog's values
    // stand.
    ImageListEntry& changed = *list->Entry(uint32_t(slot_));
    for (int i = 0; i < 8; ++i) {
        changed.trans.cx[i] = values_[2 * i];
        changed.trans.cy[i] = values_[2 * i + 1];
    }
    changed.trans.order = type;
    // The geometry is derived from the transformation, so this must follow both the coefficients
    // and the order.
    changed.GeometryFromTrans();
    // Calling an empty std::function would throw, hence the test.
    if (applied_) applied_(slot_, newFile);
    return true;
}

bool ImageDescDialog::CanClose() {
    // Closing does not ask whether to take the changes; only the question about a missing file can
    // still appear.
    return ApplyEntry(false) && HDialog::CanClose();
}

void ImageDescDialog::Step(int32_t delta) {
    if (ApplyEntry(true)) ShowEntry(slot_ + delta);
}

void ImageDescDialog::Previous() {
    Step(-1);
}

void ImageDescDialog::Next() {
    Step(1);
}

// Browsing changes only the file box. The entry gets the file later, when ApplyEntry finds that
// the text differs from the entry's name.
void ImageDescDialog::Browse() {
    FileDialogData& files = files_;
    files.SetFilter(kImageFileFilter);
    files.SetParent(this);
    const std::string proposed = file_->GetWindowText();
    files.SetName(proposed.c_str(), 0);
    if (!files.RunOpenDialog("Datei für Info auswählen")) return;
    file_->AddRecent(files.NameBuffer().c_str());
    file_->SetWindowText(files.NameBuffer());
}
