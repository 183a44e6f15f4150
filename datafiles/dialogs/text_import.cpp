// The text import into one data set.
#include "datafiles/dialogs/text_import.h"

#include "core/datasets/dset.h"
#include "datafiles/ascii_file.h"
#include "datafiles/dialogs/text_import_dialog.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// Imports one text file in a loop of detecting the format, letting the user correct it, and
// reading. An error of the reader leads back to the detection and the dialog, while a cancel, a
// file that cannot be opened or a silent format ends the loop. The format object carries the
// settings from pass to pass, and the reader's messages reach the user through a notices object.
// For large files a progress window lives just as long as the read.
constexpr const char* kImportCaption = "Fehler beim Textimport";
// IsCancel compares against this text, so it must stay identical to the one the progress report
// delivers when the user stops the read.
constexpr const char* kCancelledText = "Import abgebrochen!";
constexpr const char* kQuestionCaption = "Textdatei importieren:";

// The readers' warnings in the error box of the import; their questions in a
// Yes/No box, unless the format asks for none (then the answer is yes).
class BoxNotices : public TextImportNotices {
public:
    BoxNotices(win::Window* owner, bool silent) : owner_(owner), silent_(silent) {}
    void Warn(const char* text) override { ErrorBoxTitled(owner_, text, kImportCaption); }
    bool Ask(const char* text) override {
        return silent_ || TitledMessageBox(owner_, text, kQuestionCaption,
                                           win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
    }

private:
    win::Window* owner_;
    bool silent_;
};

// A negative comment-line count and a negative decimal character mark these settings as given: '.'
// is 46, so -46 means a fixed point. The cast is needed because plain char may be unsigned. Such a
// format skips the detection as well as the dialog.
bool AllFixed(const TextFormat& format) {
    return (format.flags & kTextSilent) && format.commentLines < 0 &&
           static_cast<signed char>(format.decimalChar[0]) < 0;
}

} // namespace

bool ImportTextIntoDataSet(win::Window* owner, const char* fileName, d2DSet& set,
                           TextFormat& format, ProgressInfo* progress) {
    if (!fileName || !*fileName) return false;
    const bool silent = (format.flags & kTextSilent) != 0;
    for (;;) {
        if (!AllFixed(format)) {
            format.DetectFromMemory(ReadTextHead(fileName).c_str());
            if (!silent && !RunTextInDialog(owner, &format, fileName)) return false;
        }
        // Opened anew on each pass, so that a retry reads from the beginning.
        AsciiFile file;
        if (const char* error = file.OpenFile(fileName, false)) {
            FileErrorBox(owner, fileName, error, nullptr, 0);
            return false;
        }
        const int64_t length = file.Length();
        std::unique_ptr<TextReadProgress> own;
        ProgressInfo* used = progress;
        if (!used) {
            own = std::make_unique<TextReadProgress>(owner, length);
            used = own->Info();
        } else {
            // The range counts kilobytes: a file of 5242880 bytes gives 5120. It is limited before
            // the cast so that a huge file cannot overflow it.
            used->SetRange(0, static_cast<int32_t>(std::min<int64_t>(length >> 10, INT32_MAX)));
        }
        BoxNotices notices(owner, silent);
        const char* error = format.ReadIntoDataSet(file, set, &notices, used);
        // Closes the progress window before an error box can open. `used` may point into it and
        // must not be touched from here on.
        own.reset();
        if (!error) return true;
        if (TextReadProgress::IsCancel(error)) return false;
        ErrorBoxTitled(owner, error, kImportCaption);
        // Without the dialog nothing would change between passes, and the same error would come
        // back endlessly.
        if (silent) return false;
    }
}

TextReadProgress::TextReadProgress(win::Window* owner, int64_t length) {
    // Without a dialog Info returns null and the destructor has nothing to close.
    if (length <= kTextProgressBytes) return;
    dialog_ = std::make_unique<SimpleProgressDialog>(owner, 0, "Textdatei importieren");
    dialog_->CheckAlive();
    dialog_->SetRange(0, static_cast<int32_t>(std::min<int64_t>(length >> 10, INT32_MAX)));
}

TextReadProgress::~TextReadProgress() {
    if (dialog_ && !dialog_->IsCancelled()) dialog_->Destroy(win::IDOK);
}

// The dialog stays owned here, so the pointer holds only as long as this object lives.
ProgressInfo* TextReadProgress::Info() const {
    return dialog_.get();
}

bool TextReadProgress::IsCancel(const char* error) {
    // Compares the characters, not the pointers; null, the reader's success, is no cancel.
    return error && std::strcmp(error, kCancelledText) == 0;
}
