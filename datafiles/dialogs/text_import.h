// The text import of one file into one data set: detection of the format, the
// format dialog, the reading with a progress dialog for large files, and the
// error box after which the dialog comes again.
#pragma once

#include "datafiles/text_format.h"

#include <cstdint>
#include <memory>

class d2DSet;
class ProgressInfo;
class SimpleProgressDialog;

namespace win {
class Window;
}

// Files above this size are read under a progress dialog.
inline constexpr int64_t kTextProgressBytes = 1 << 20;

// The progress window "Textdatei importieren" of one text read: shown while it
// lives for a file above kTextProgressBytes, its range the file's kilobytes;
// none for smaller files. Its "Abbrechen" ends the read with the error text
// that IsCancel recognises.
class TextReadProgress {
public:
    TextReadProgress(win::Window* owner, int64_t length);
    ~TextReadProgress();
    TextReadProgress(const TextReadProgress&) = delete;
    TextReadProgress& operator=(const TextReadProgress&) = delete;

    // The report the readers take; null for a small file.
    ProgressInfo* Info() const;
    // Whether a reader's error text means the user stopped the read.
    static bool IsCancel(const char* error);

private:
    std::unique_ptr<SimpleProgressDialog> dialog_;
};

// Returns true when data were read into the set; the set keeps its arrays when
// the user cancels the dialog or the reading, or when the file cannot be read.
// `progress` replaces the own progress dialog of large files. A silent format
// (no dialog) is read once: an error is shown and ends the import.
bool ImportTextIntoDataSet(win::Window* owner, const char* fileName, d2DSet& set,
                           TextFormat& format, ProgressInfo* progress = nullptr);
