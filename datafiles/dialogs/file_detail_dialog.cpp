// The details of a file from any position.
#include "datafiles/dialogs/file_detail_dialog.h"

#include "datafiles/file_info_listing.h"
#include "platform/qt/qtext.h"
#include "platform/qt/controls.h"
#include "uikit/controls/number_edit.h"
#include "uikit/dialogs/message_boxes.h"

#include <QDropEvent>
#include <QFontDatabase>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

using namespace win;

namespace {

// Counted in bytes, the final "..." included.
constexpr size_t kCaptionMax = 80;
constexpr const char* kEmptyFileText = "Die Datei ist leer!";
constexpr const char* kEmptyDropText = "Datei ist leer";

// The first local file of a drag's data, empty when it carries none.
std::string FirstLocalFile(const QMimeData* data) {
    // Links to remote files are passed over; when several files are dragged, the first local one
    // wins.
    if (!data) return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) return win::FromQString(url.toLocalFile());
    }
    return {};
}

// The value fields in the order of FormatDetailValues.
constexpr int kValueIds[kDetailValueFields] = {15743, 15744, 15745, 15746, 15747, 15748,
                                               15749, 15750, 15751, 15753, 15754, 15755};

} // namespace

std::string InfoCaption(const char* base, Window* owner) {
    std::string caption = base;
    const std::string title = owner ? owner->GetWindowText() : std::string();
    if (title.empty()) return caption;
    caption += " (" + title + ")";
    // A caption of 90 bytes keeps its first 77 and gets three dots, 80 in all.
    if (caption.size() > kCaptionMax) caption = caption.substr(0, kCaptionMax - 3) + "...";
    return caption;
}

// True means that the event was handled. The name is filled only by a drop, so a caller that
// passes an empty string can tell a drag in progress from a finished drop.
bool TakeDroppedFile(QEvent* event, std::string& name) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The cast also holds for DragEnter, as QDragEnterEvent derives from QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (FirstLocalFile(drag->mimeData()).empty()) return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        name = FirstLocalFile(drop->mimeData());
        if (name.empty()) return false;
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

VQ_DEFINE_RESPONSE_TABLE(
    FileDetailDialog, HDialog,
    OnCommandRange<&FileDetailDialog::TypeClicked>(IDC_DETAIL_TYPE0,
                                                   IDC_DETAIL_TYPE0 + kDetailTypeCount - 1),
    OnCommand<&FileDetailDialog::LineStepClicked>(IDC_DETAIL_STEP_LINES),
    OnCommandRange<&FileDetailDialog::ByteStepClicked>(IDC_DETAIL_STEP_256,
                                                       IDC_DETAIL_STEP_256 + 2),
    OnNotify<&FileDetailDialog::PositionChanged>(IDC_DETAIL_POSITION, EN_CHANGE))

FileDetailDialog::FileDetailDialog(Window* parent, RandomFile* file, const char* fileName)
    : HDialog(parent, (RegisterDatafilesResources(),
                       HDialogDef{kFileDetailHelpId, kFileDetailTemplate, nullptr, nullptr})),
      file_(file), fileName_(fileName ? fileName : "") {
    // A null file is allowed: the length is then 0 and Refresh returns at once.
    length_ = file_ ? file_->Length() : 0;
    positionEdit_ = new U32Edit(this, IDC_DETAIL_POSITION);
    // The last valid position is length - 1, limited to what the 32-bit edit can hold: a file of
    // 5000000000 bytes can be viewed from positions up to 4294967295. An empty file gives 0.
    const int64_t last = std::clamp<int64_t>(length_ - 1, 0, UINT32_MAX);
    positionEdit_->SetValueRange(0, 0, static_cast<uint32_t>(last));
}

void FileDetailDialog::SetupWindow() {
    HDialog::SetupWindow();
    SetWindowText(InfoCaption("Datei-Info -- Details", Parent()));
    if (Window* dump = GetDlgItem(IDC_DETAIL_DUMP)) {
        dump->Widget()->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // The number of lines follows from the field's height and must be known before Refresh,
        // which reads that many. At least one line is kept for a very low field.
        lines_ = std::max(dump->GetClientRect().Height() / kDetailLinePixels, 1);
    }
    Widget()->setAcceptDrops(true);
    positionEdit_->SetValue(position_);
    ShowLength();
    Refresh();
}

bool FileDetailDialog::NativeEvent(QWidget* target, QEvent* event) {
    std::string name;
    // Only events on the dialog's own widget count as drops. While a file is dragged over it the
    // name is still empty, so the event is consumed without replacing anything.
    if (target == Widget() && TakeDroppedFile(event, name)) {
        if (!name.empty()) ReplaceFile(name);
        return true;
    }
    return HDialog::NativeEvent(target, event);
}

void FileDetailDialog::ReplaceFile(const std::string& name) {
    // The new file is opened and checked on its own first, so after an error the dialog goes on
    // showing the current one.
    auto file = std::make_unique<RandomFile>();
    const char* error = file->OpenRead(name.c_str(), false);
    if (!error && file->Length() < 1) error = kEmptyDropText;
    if (error) {
        FileErrorBox(this, name.c_str(), error, nullptr, 0);
        return;
    }
    // This frees a file dropped earlier, so file_ must be repointed before anything reads through
    // it. The file passed to the constructor is not owned here and is left alone.
    dropped_ = std::move(file);
    file_ = dropped_.get();
    fileName_ = name;
    length_ = file_->Length();
    // The old position may lie beyond the end of the new file, so viewing starts again at 0 with a
    // new range.
    position_ = 0;
    const int64_t last = std::clamp<int64_t>(length_ - 1, 0, UINT32_MAX);
    positionEdit_->SetValueRange(0, 0, static_cast<uint32_t>(last));
    ShowLength();
    Refresh();
}

std::string FileLengthText(const std::string& name, int64_t length) {
    char text[96];
    if (name.empty()) {
        std::snprintf(text, sizeof text, "Dateilänge: %" PRId64 " Bytes", length);
    } else {
        // The name is cut to 30 bytes, which keeps the text within the buffer even for the longest
        // 64-bit length.
        std::snprintf(text, sizeof text, "%.30s (%" PRId64 " Bytes)", name.c_str(), length);
    }
    return text;
}

void FileDetailDialog::ShowLength() {
    SetDlgItemText(IDC_DETAIL_LENGTH, FileLengthText(fileName_, length_));
}

void FileDetailDialog::TypeClicked(UINT id) {
    type_ = static_cast<int32_t>(id) - IDC_DETAIL_TYPE0;
    // The step becomes the element's size, so that stepping moves from one value to the next.
    positionEdit_->SetStep(static_cast<uint32_t>(DetailElementSize(type_)));
    // The label depends on the type because LineStepClicked steps by eight lines, and a line's
    // bytes depend on the type.
    SetDlgItemText(IDC_DETAIL_STEP_LINES, type_ == 5 ? "80" : "64");
    Refresh();
}

void FileDetailDialog::LineStepClicked() {
    positionEdit_->SetStep(static_cast<uint32_t>(8 * DetailLineBytes(type_)));
    Refresh();
}

void FileDetailDialog::ByteStepClicked(UINT id) {
    // Indexed by the distance from IDC_DETAIL_STEP_256, so the order must match the three
    // consecutive button ids.
    static constexpr uint32_t kSteps[3] = {256, 1024, 65536};
    positionEdit_->SetStep(kSteps[static_cast<int>(id) - IDC_DETAIL_STEP_256]);
    Refresh();
}

void FileDetailDialog::PositionChanged() {
    // While the input is invalid, the dump stays at the last valid position.
    if (!positionEdit_->IsValid(true)) return;
    position_ = positionEdit_->ParseValue();
    Refresh();
}

void FileDetailDialog::Refresh() {
    if (!file_) return;
    const int64_t wanted = int64_t{DetailLineBytes(type_)} * lines_;
    // Reads no further than the end of the file: with length 100 and position 96, n is 4. A
    // position at or past the end gives 0.
    const uint32_t n = static_cast<uint32_t>(std::clamp<int64_t>(length_ - position_, 0, wanted));
    std::vector<uint8_t> bytes(n);
    std::string dump;
    if (n > 0 && file_->Seek(position_) == position_) {
        // A read error is shown in place of the dump. The bytes are cleared so that the value
        // fields are not formatted from a failed read.
        if (const char* error = file_->ReadRaw(bytes.data(), n)) {
            dump = error;
            bytes.clear();
        } else {
            dump = FormatDetailDump(bytes.data(), n, position_, type_);
        }
    } else {
        bytes.clear();
    }
    SetDlgItemText(IDC_DETAIL_DUMP, dump);
    // Runs after failures as well, with a size of 0, so the fields do not keep values from the
    // previous position.
    const DetailValues values =
        FormatDetailValues(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // kValueIds maps the fields to their controls because the ids have a gap: 15752 is not among
    // them.
    for (int i = 0; i < kDetailValueFields; ++i)
        SetDlgItemText(kValueIds[i], values.fields[i]);
}

void InspectFile(Window* owner, RandomFile& file, const char* fileName) {
    // An empty file is refused here, since the dialog would have no byte to show.
    if (file.Length() < 1) {
        ErrorBox(owner, kEmptyFileText);
        return;
    }
    FileDetailDialog dialog(owner, &file, fileName);
    dialog.RunModal();
}

void InspectFile(Window* owner, const char* fileName) {
    // The file lives on this stack frame, which is enough because the dialog that borrows it is
    // modal and ends before the return.
    RandomFile file;
    if (const char* error = file.OpenRead(fileName, false)) {
        FileErrorBox(owner, fileName, error, nullptr, 0);
        return;
    }
    InspectFile(owner, file, fileName);
}
