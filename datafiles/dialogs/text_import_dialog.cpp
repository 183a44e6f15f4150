// The text-import dialog with its preview.
#include "datafiles/dialogs/text_import_dialog.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "datafiles/ascii_file.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "platform/qt/controls.h"
#include "uikit/controls/number_edit.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace win;

namespace {

// Shows a text format for editing and previews what it reads from the head of the file. The edits
// go into a working copy, and the caller's format is written only when the dialog closes with
// valid fields. Each change of a layout, decimal character or field rebuilds the preview: the
// controls are gathered into a temporary format, which is run over the stored head. Filling the
// controls during setup would trigger the same path, so a flag holds it back until everything is
// in place.
constexpr int32_t kMissingTextMax = 9;

void AppendNumber(std::string& line, double value) {
    char text[32];
    // The tab goes before each number but the first of a line, which is recognised by the line
    // still being empty.
    std::snprintf(text, sizeof text, "%s%g", line.empty() ? "" : "\t", value);
    line += text;
}

bool HoldsData(const Arry& array) {
    return array.Data() && array.NumDims() > 0;
}

} // namespace

// The layout buttons are handled as one range, so their IDs must stay consecutive and in layout
// order; LayoutClicked gets the layout by subtraction.
VQ_DEFINE_RESPONSE_TABLE(
    TextInDialog, HDialog,
    OnCommandRange<&TextInDialog::LayoutClicked>(IDC_TEXT_LAYOUT0,
                                                 IDC_TEXT_LAYOUT0 + kTextLayoutCount - 1),
    OnCommandRange<&TextInDialog::DecimalClicked>(IDC_TEXT_POINT, IDC_TEXT_COMMA),
    OnCommand<&TextInDialog::OkForAll>(IDC_TEXT_OK_FOR_ALL),
    OnCommand<&TextInDialog::ShowFileInfo>(IDC_TEXT_FILE_INFO),
    OnNotify<&TextInDialog::FieldChanged>(IDC_TEXT_COMMENTS, EN_CHANGE),
    OnNotify<&TextInDialog::FieldChanged>(IDC_TEXT_X, EN_CHANGE),
    OnNotify<&TextInDialog::FieldChanged>(IDC_TEXT_Y, EN_CHANGE),
    OnNotify<&TextInDialog::FieldChanged>(IDC_TEXT_Z, EN_CHANGE),
    OnNotify<&TextInDialog::FieldChanged>(IDC_TEXT_COUNT, EN_CHANGE),
    OnNotify<&TextInDialog::FieldChanged>(IDC_TEXT_MISSING, EN_CHANGE),
    OnNotify<&TextInDialog::FieldChanged>(IDC_TEXT_REPLACEMENT, EN_CHANGE))

TextInDialog::TextInDialog(Window* parent, TextFormat* format, const char* fileName)
    : HDialog(parent, (RegisterDatafilesResources(),
                       HDialogDef{kTextImportHelpId, kTextImportTemplate, nullptr, nullptr})),
      format_(format), edited_(*format), fileName_(fileName ? fileName : "") {
    // The sign bit marks a fixed number of comment lines. It is cleared so that the field shows
    // the plain count.
    edited_.commentLines &= 0x7FFFFFFF;
    const signed char decimal = static_cast<signed char>(edited_.decimalChar[0]);
    // A negative character is the mark for a fixed one: -44 becomes 44, the comma.
    if (decimal < 0) edited_.decimalChar[0] = static_cast<char>(-decimal);
    // A count of zero or below means that the user may not change it. Its magnitude is still
    // shown: -3 appears as 3, and 0 as 1.
    count_ = std::max(std::abs(edited_.ordinateSets), 1);
    // The edits are bound to the working copy and to count_, not to the caller's format, so a
    // cancelled dialog leaves that format alone.
    commentEdit_ = new IntEdit(this, IDC_TEXT_COMMENTS, &edited_.commentLines, 0, INT32_MAX);
    xEdit_ = new IntEdit(this, IDC_TEXT_X, &edited_.xIndex, 0, INT32_MAX);
    yEdit_ = new IntEdit(this, IDC_TEXT_Y, &edited_.yIndex, 0, INT32_MAX);
    zEdit_ = new IntEdit(this, IDC_TEXT_Z, &edited_.zIndex, 1, INT32_MAX);
    countEdit_ = new IntEdit(this, IDC_TEXT_COUNT, &count_, 1, INT32_MAX);
    replacementEdit_ = new DblEdit(this, IDC_TEXT_REPLACEMENT, &edited_.replacement);
    // Read once; each preview parses this text again instead of the file.
    head_ = ReadTextHead(fileName_.c_str());
}

void TextInDialog::SetupWindow() {
    HDialog::SetupWindow();
    // The texts set below can raise EN_CHANGE. FieldChanged ignores it while this is set, so no
    // preview is made from half-filled fields.
    settingUp_ = true;
    CheckDlgButton(edited_.decimalChar[0] == ',' ? IDC_TEXT_COMMA : IDC_TEXT_POINT, BST_CHECKED);
    if (auto* missing = DlgItem<Edit>(IDC_TEXT_MISSING)) {
        missing->LimitText(kMissingTextMax);
        // The bounded length covers a text that fills all nine characters without a zero byte
        // among them.
        missing->SetText(
            std::string(edited_.missingText, strnlen(edited_.missingText, kMissingTextMax)));
    }
    // Layouts the caller does not offer are disabled; the first offered one
    // replaces a current layout among them.
    int32_t firstOffered = -1;
    for (int32_t i = 0; i < kTextLayoutCount; ++i) {
        // A set bit i withdraws layout i: flags with bits 0 and 2 disable layouts 0 and 2, and the
        // first offered one is then 1.
        const bool offered = (edited_.flags & (1u << i)) == 0;
        if (Window* button = GetDlgItem(IDC_TEXT_LAYOUT0 + i)) button->EnableWindow(offered);
        if (offered && firstOffered < 0) firstOffered = i;
    }
    // Clamped first, because the layout is used as a shift count in the next line. If no layout is
    // offered, the current one stays.
    int32_t layout = std::clamp(edited_.layout, 0, kTextLayoutCount - 1);
    if ((edited_.flags & (1u << layout)) && firstOffered >= 0) layout = firstOffered;
    if (Window* all = GetDlgItem(IDC_TEXT_OK_FOR_ALL))
        all->EnableWindow((edited_.flags & kTextOfferOkForAll) != 0);
    // This bit reports how the dialog was closed, so a value left from an earlier file must not
    // survive.
    edited_.flags &= ~kTextOkForAll;
    CheckDlgButton(IDC_TEXT_OWN_ABSCISSA,
                   (edited_.options & kTextOwnAbscissa) ? BST_CHECKED : BST_UNCHECKED);
    if (edited_.ordinateSets <= 0) {
        // A fixed count is shown but cannot be changed.
        if (Window* count = GetDlgItem(IDC_TEXT_COUNT)) count->EnableWindow(false);
        if (Window* own = GetDlgItem(IDC_TEXT_OWN_ABSCISSA)) own->EnableWindow(false);
    }
    // LayoutChanged leaves the count and own-abscissa controls alone for a fixed count, so the
    // disabling above stands.
    LayoutChanged(layout);
    SetDlgItemText(IDC_TEXT_FILE_NAME, fileName_);
    SetDlgItemText(IDC_TEXT_AMBIGUOUS, AmbiguityNote(edited_.ambiguousNumber));
    if (Window* info = GetDlgItem(IDC_TEXT_FILE_INFO)) info->EnableWindow(!fileName_.empty());
    // Cleared before the one preview of the setup; from here on each change makes its own.
    settingUp_ = false;
    UpdatePreview();
}

void TextInDialog::LayoutClicked(UINT id) {
    LayoutChanged(static_cast<int32_t>(id) - IDC_TEXT_LAYOUT0);
    UpdatePreview();
}

void TextInDialog::DecimalClicked(UINT id) {
    // Both buttons are set explicitly, so exactly one of them is checked after a click.
    CheckDlgButton(IDC_TEXT_POINT,
                   static_cast<int>(id) == IDC_TEXT_POINT ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_TEXT_COMMA,
                   static_cast<int>(id) == IDC_TEXT_COMMA ? BST_CHECKED : BST_UNCHECKED);
    UpdatePreview();
}

// Adapts the fields to the layout without refreshing the preview. The callers do that afterwards,
// which lets SetupWindow use it before all controls are filled.
void TextInDialog::LayoutChanged(int32_t layout) {
    for (int32_t i = 0; i < kTextLayoutCount; ++i)
        CheckDlgButton(IDC_TEXT_LAYOUT0 + i, i == layout ? BST_CHECKED : BST_UNCHECKED);
    struct Row {
        int32_t minimum;
        const char* label;
        bool ordinates;
        bool z;
    };
    // One row per layout, in the order of the layout numbers: the smallest index allowed, the
    // label of the first field, and whether the Y and Z fields apply. The first two layouts accept
    // index 0, the others start at 1.
    static constexpr Row kRows[kTextLayoutCount] = {
        {0, "Zeile &X:", true, false},       {0, "Spalte &X:", true, false},
        {1, "&Erste Spalte:", false, false}, {1, "&Erste Spalte:", false, false},
        {1, "Zeile &X:", true, true},        {1, "Spalte &X:", true, true},
        {1, "&Erste Zeile:", false, false},
    };
    const Row& row = kRows[std::clamp(layout, 0, kTextLayoutCount - 1)];
    xEdit_->SetRange(row.minimum, INT32_MAX);
    yEdit_->SetRange(row.minimum, INT32_MAX);
    SetDlgItemText(IDC_TEXT_X_LABEL, row.label);
    if (Window* y = GetDlgItem(IDC_TEXT_Y)) y->EnableWindow(row.ordinates);
    if (Window* z = GetDlgItem(IDC_TEXT_Z)) z->EnableWindow(row.z);
    // Only a changeable count follows the layout; a fixed one must not be enabled again by a
    // click.
    if (edited_.ordinateSets > 0) {
        if (Window* count = GetDlgItem(IDC_TEXT_COUNT)) count->EnableWindow(row.ordinates);
        if (Window* own = GetDlgItem(IDC_TEXT_OWN_ABSCISSA)) own->EnableWindow(row.ordinates);
    }
}

int32_t TextInDialog::ChosenLayout() const {
    for (int32_t i = 0; i < kTextLayoutCount; ++i) {
        if (IsDlgButtonChecked(IDC_TEXT_LAYOUT0 + i) == BST_CHECKED) return i;
    }
    // With no button checked the layout of the working copy counts.
    return edited_.layout;
}

TextFormat TextInDialog::CurrentFormat() const {
    // Starts from the working copy, so settings without a control and fields with invalid input
    // keep their last stored values. Nothing is written back: a half-typed number affects neither
    // edited_ nor the caller.
    TextFormat format(edited_);
    auto quiet = [](IntEdit* edit, int32_t& value) {
        if (edit->IsValid(true)) value = edit->ParseValue();
    };
    quiet(commentEdit_, format.commentLines);
    quiet(xEdit_, format.xIndex);
    quiet(yEdit_, format.yIndex);
    quiet(zEdit_, format.zIndex);
    if (replacementEdit_->IsValid(true)) format.replacement = replacementEdit_->ParseValue();
    format.layout = ChosenLayout();
    format.decimalChar[0] = IsDlgButtonChecked(IDC_TEXT_COMMA) == BST_CHECKED ? ',' : '.';
    format.decimalChar[1] = 0;
    // Cut to the permitted length, since the field's text is copied into a fixed array below.
    const std::string missing = GetDlgItemText(IDC_TEXT_MISSING).substr(0, kMissingTextMax);
    // Clears the whole array first, so that a shorter text leaves no tail of the former one.
    std::memset(format.missingText, 0, sizeof format.missingText);
    std::memcpy(format.missingText, missing.data(), missing.size());
    return format;
}

void TextInDialog::FieldChanged() {
    if (!settingUp_) UpdatePreview();
}

std::vector<std::string> TextInDialog::PreviewLines(const TextFormat& format,
                                                    const std::string& text) {
    AsciiFile file;
    // A text that cannot be opened gives an empty preview, whereas an error of the reader is shown
    // as the single line.
    if (!file.OpenText(text.data(), static_cast<uint32_t>(text.size()))) return {};
    // The triples as read: the grid is the import's later step (and the head of a
    // large file would give only part of it).
    d2DSet set;
    if (const char* error =
            format.ReadIntoDataSet(file, set, nullptr, nullptr, TextFormat::Triples::kList))
        return {error};
    std::vector<std::string> lines;
    const bool grid = set.Z.NumDims() == 2;
    // A grid has one line per first index. For vectors the longer of X and Y counts: with 5 X and
    // 8 Y values there are 8 lines, and the last three omit X.
    const int32_t rows = grid ? set.Z.DimSize(0)
                              : std::max(HoldsData(set.X) ? set.X.Length() : 0,
                                         HoldsData(set.Y) ? set.Y.Length() : 0);
    for (int32_t i = 0; i < std::min(rows, kTextPreviewRows); ++i) {
        std::string line;
        if (HoldsData(set.X) && i < set.X.Length()) AppendNumber(line, set.X.Value1D(i));
        if (grid) {
            // At most eight values of a grid row are shown, after the X value if there is one.
            for (int32_t j = 0; j < std::min(set.Z.DimSize(1), 8); ++j)
                AppendNumber(line, set.Z.Array2DElement(i, j));
        } else {
            if (HoldsData(set.Y) && i < set.Y.Length()) AppendNumber(line, set.Y.Value1D(i));
            if (HoldsData(set.Z) && set.Z.NumDims() == 1 && i < set.Z.Length())
                AppendNumber(line, set.Z.Value1D(i));
        }
        lines.push_back(std::move(line));
    }
    // The marker appears from 13 rows on; exactly 12 are shown without it.
    if (rows > kTextPreviewRows) lines.emplace_back("...");
    return lines;
}

std::string TextInDialog::AmbiguityNote(const char* number) {
    const std::string text(number ? number : "");
    // Only the first separator is examined. "1,234" is read once with it as the decimal character,
    // "1.234", and once with it removed, "1234".
    const size_t at = text.find_first_of(".,");
    if (at == std::string::npos) return {};
    std::string decimal = text;
    decimal[at] = '.';
    std::string grouped = text;
    grouped.erase(at, 1);
    const double asDecimal = std::strtod(decimal.c_str(), nullptr);
    const double asGroups = std::strtod(grouped.c_str(), nullptr);
    const bool point = text[at] == '.';
    char note[128];
    // The separator found decides which reading belongs to which character: for "1,234" the note
    // gives 1234 with the point and 1.234 with the comma. snprintf cuts an overlong number to the
    // buffer.
    std::snprintf(note, sizeof note, "\"%s\" ist mehrdeutig: mit Punkt %g, mit Komma %g",
                  text.c_str(), point ? asDecimal : asGroups, point ? asGroups : asDecimal);
    return note;
}

void TextInDialog::UpdatePreview() {
    auto* list = DlgItem<ListBox>(IDC_TEXT_PREVIEW);
    if (!list) return;
    // The list is rebuilt from scratch, so no line of an earlier format remains.
    list->ClearList();
    for (const std::string& line : PreviewLines(CurrentFormat(), head_))
        list->AddString(line);
}

bool TextInDialog::CanClose() {
    const int32_t layout = ChosenLayout();
    const bool matrix = layout == kTextMatrixXY || layout == kTextMatrix;
    // All checks come before the first write to format_, so a refused close leaves the caller's
    // format unchanged. Commit stores a field into the working copy.
    if (!commentEdit_->Commit() || !replacementEdit_->Commit() || !xEdit_->Commit()) return false;
    // Fields the layout does not use are not checked: invalid input in a disabled Y field must not
    // block a matrix import.
    if (!matrix && !yEdit_->Commit()) return false;
    if ((layout == kTextRowTriples || layout == kTextColTriples) && !zEdit_->Commit()) return false;
    if (edited_.ordinateSets > 0 && !matrix && !countEdit_->Commit()) return false;
    // Taken for the decimal character and the missing-value text, which have no edit object that
    // commits them.
    const TextFormat shown = CurrentFormat();
    format_->commentLines = edited_.commentLines;
    format_->xIndex = edited_.xIndex;
    format_->yIndex = edited_.yIndex;
    format_->zIndex = edited_.zIndex;
    // A fixed count keeps the caller's value, including its sign, instead of the magnitude shown.
    if (edited_.ordinateSets > 0) format_->ordinateSets = count_;
    format_->layout = layout;
    // The plain character is stored, so a negative mark the caller had set is gone after OK.
    std::memcpy(format_->decimalChar, shown.decimalChar, sizeof shown.decimalChar);
    std::memcpy(format_->missingText, shown.missingText, sizeof shown.missingText);
    format_->replacement = edited_.replacement;
    const bool own = IsDlgButtonChecked(IDC_TEXT_OWN_ABSCISSA) == BST_CHECKED;
    format_->options = static_cast<uint8_t>(own ? (format_->options | kTextOwnAbscissa)
                                                : (format_->options & ~kTextOwnAbscissa));
    // Both ways are written out, so a plain OK also removes a mark from before.
    format_->flags &= ~kTextOkForAll;
    if (okForAll_) format_->flags |= kTextOkForAll;
    return true;
}

void TextInDialog::OkForAll() {
    // Set before closing because CanClose passes it on to the format. It is reset afterwards: if
    // the close was refused, a later plain OK must not count as one for all files.
    okForAll_ = true;
    CloseWindow(IDOK);
    okForAll_ = false;
}

void TextInDialog::ShowFileInfo() {
    ShowFileInfoDialogFor(this, fileName_.c_str(), nullptr, kInfoFilterText, nullptr);
}

bool RunTextInDialog(Window* parent, TextFormat* format, const char* fileName) {
    TextInDialog dialog(parent, format, fileName);
    return dialog.RunModal() == IDOK;
}
