// The dialog of the raw binary format.
#include "datafiles/dialogs/bin_format_dialog.h"

#include "datafiles/bin_format_range.h"
#include "datafiles/dialogs/file_detail_dialog.h"
#include "uikit/controls/number_edit.h"
#include "uikit/dialogs/message_boxes.h"

#include <climits>
#include <cstdio>

using namespace win;

namespace {

// The format buttons have consecutive ids, so a button's id minus IDC_BIN_BYTE is its choice, 0 to
// 5.
constexpr int kFormatButtons = 6;

} // namespace

VQ_DEFINE_RESPONSE_TABLE(
    BinFmtDialog, HDialog,
    OnCommandRange<&BinFmtDialog::FormatClicked>(IDC_BIN_BYTE, IDC_BIN_BYTE + kFormatButtons - 1),
    OnCommandRange<&BinFmtDialog::TargetClicked>(IDC_BIN_TARGET_X, IDC_BIN_TARGET_X + 2),
    OnCommand<&BinFmtDialog::Inspect>(IDC_BIN_INSPECT))

BinFmtDialog::BinFmtDialog(Window* parent, BinImportFormat* format, int64_t fileLength,
                           const char* fileName)
    : HDialog(parent, (RegisterDatafilesResources(),
                       HDialogDef{kBinFormatHelpId, kBinFormatTemplate, nullptr, nullptr})),
      format_(format), edited_(*format), fileLength_(fileLength),
      fileName_(fileName ? fileName : "") {
    // The edits are bound to edited_, the dialog's own copy, so the caller's format stays
    // untouched while the user types.
    offsetEdit_ = new S32Edit(this, IDC_BIN_OFFSET, &edited_.offset, 0, INT32_MAX);
    countEdit_ = new S32Edit(this, IDC_BIN_COUNT, &edited_.count);
    gapEdit_ = new S32Edit(this, IDC_BIN_GAP, &edited_.gap, 0, INT32_MAX);
}

void BinFmtDialog::SetupWindow() {
    HDialog::SetupWindow();
    CheckDlgButton(IDC_BIN_SIGNED,
                   IsSignedElementType(edited_.elementType) ? BST_CHECKED : BST_UNCHECKED);
    ChooseFormat(BinElementChoice(edited_.elementType));
    // A targetField outside 0 to 2 has no matching button, so the group and its three buttons are
    // hidden.
    if (edited_.targetField >= 0 && edited_.targetField <= 2) {
        TargetClicked(static_cast<UINT>(IDC_BIN_TARGET_X + edited_.targetField));
    } else {
        for (int id = IDC_BIN_TARGET_GROUP; id <= IDC_BIN_TARGET_X + 2; ++id) {
            if (Window* item = GetDlgItem(id)) item->ShowWindow(SW_HIDE);
        }
    }
    // A length of 0 is still shown; only a negative one means that there is no file.
    if (fileLength_ >= 0) SetDlgItemText(IDC_BIN_LENGTH, FileLengthText(fileName_, fileLength_));
    // The bytes can be inspected only in a file that has some.
    if (Window* inspect = GetDlgItem(IDC_BIN_INSPECT))
        inspect->EnableWindow(fileLength_ > 0 && !fileName_.empty());
}

// Checks one button and clears the others by hand; SetupWindow and FormatClicked both come through
// here, so the sign box always follows the choice.
void BinFmtDialog::ChooseFormat(int32_t choice) {
    for (int i = 0; i < kFormatButtons; ++i)
        CheckDlgButton(IDC_BIN_BYTE + i, i == choice ? BST_CHECKED : BST_UNCHECKED);
    // The sign matters only for the integer formats.
    if (Window* sign = GetDlgItem(IDC_BIN_SIGNED)) sign->EnableWindow(choice < 3);
}

// Falls back to the type in edited_ when no button is checked, so CanClose always has a choice to
// encode.
int32_t BinFmtDialog::ChosenFormat() const {
    for (int i = 0; i < kFormatButtons; ++i) {
        if (IsDlgButtonChecked(IDC_BIN_BYTE + i) == BST_CHECKED) return i;
    }
    return BinElementChoice(edited_.elementType);
}

// For example, id 15706 gives choice 3, which disables the sign box.
void BinFmtDialog::FormatClicked(UINT id) {
    ChooseFormat(static_cast<int32_t>(id) - IDC_BIN_BYTE);
}

// SetupWindow calls this too, with an id computed from targetField, to set the first state.
void BinFmtDialog::TargetClicked(UINT id) {
    for (int i = 0; i < 3; ++i)
        CheckDlgButton(IDC_BIN_TARGET_X + i,
                       static_cast<int>(id) == IDC_BIN_TARGET_X + i ? BST_CHECKED : BST_UNCHECKED);
}

void BinFmtDialog::Inspect() {
    InspectFile(this, fileName_.c_str());
}

bool BinFmtDialog::CanClose() {
    // The edits commit first because the range check below reads their values from edited_. The
    // first one that fails ends the attempt.
    if (!offsetEdit_->Commit() || !countEdit_->Commit() || !gapEdit_->Commit()) return false;
    edited_.elementType =
        BinElementCode(ChosenFormat(), IsDlgButtonChecked(IDC_BIN_SIGNED) == BST_CHECKED);
    // Without a file there is no length to check against, so the values are taken as entered. A
    // refusal leaves *format_ as it was, though edited_ already holds the new input.
    if (fileLength_ >= 0) {
        if (const char* error = CheckBinImportRange(edited_, fileLength_)) {
            if (fileName_.empty()) {
                ErrorBox(this, error);
            } else {
                FileErrorBox(this, fileName_.c_str(), error, nullptr, 0);
            }
            return false;
        }
    }
    // A negative targetField is kept as it came. Otherwise the checked button's index, 0 to 2,
    // replaces it, and with none checked the old value remains.
    if (edited_.targetField >= 0) {
        for (int i = 0; i < 3; ++i) {
            if (IsDlgButtonChecked(IDC_BIN_TARGET_X + i) == BST_CHECKED)
                edited_.targetField = static_cast<int16_t>(i);
        }
    }
    *format_ = edited_;
    return true;
}

int RunBinFmtDialog(Window* parent, BinImportFormat* format, int64_t fileLength,
                    const char* fileName) {
    // The caller's format must outlive this call, since the dialog keeps a pointer to it and
    // writes through it in CanClose.
    BinFmtDialog dialog(parent, format, fileLength, fileName);
    return dialog.RunModal() == IDOK ? 1 : 0;
}
