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

constexpr const char* kImportCaption = "Fehler beim Textimport";
constexpr const char* kCancelledText = "Import abgebrochen!";

// The readers' warnings in the error box of the import.
class BoxNotices : public TextImportNotices {
public:
    explicit BoxNotices(win::Window* owner) : owner_(owner) {}
    void Warn(const char* text) override { ErrorBoxTitled(owner_, text, kImportCaption); }

private:
    win::Window* owner_;
};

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
            AsciiFile probe;
            if (!probe.OpenFile(fileName, false)) format.DetectFromText(probe);
            if (!silent && !RunTextInDialog(owner, &format, fileName)) return false;
        }
        AsciiFile file;
        if (const char* error = file.OpenFile(fileName, false)) {
            FileErrorBox(owner, fileName, error, nullptr, 0);
            return false;
        }
        const int64_t length = file.Length();
        std::unique_ptr<SimpleProgressDialog> own;
        ProgressInfo* used = progress;
        if (!used && length > kTextProgressBytes) {
            own = std::make_unique<SimpleProgressDialog>(owner, 0, "Textdatei importieren");
            own->CheckAlive();
            used = own.get();
        }
        if (used)
            used->SetRange(0, static_cast<int32_t>(std::min<int64_t>(length >> 10, INT32_MAX)));
        BoxNotices notices(owner);
        const char* error = format.ReadIntoDataSet(file, set, &notices, used);
        if (own && !own->IsCancelled()) own->Destroy(win::IDOK);
        if (!error) return true;
        if (std::strcmp(error, kCancelledText) == 0) return false;
        ErrorBoxTitled(owner, error, kImportCaption);
        if (silent) return false;
    }
}
