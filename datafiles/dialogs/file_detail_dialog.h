// FileDetailDialog shows a file from any position: a dump of the bytes read as
// one of six element types, and the bytes at the position read as 8-, 16- and
// 32-bit integers and as floating-point values. InspectFile runs it.
#pragma once

#include "datafiles/dialogs/datafiles_resources.h"
#include "datafiles/random_file.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <memory>
#include <string>

class QEvent;

class U32Edit;

inline constexpr int kFileDetailTemplate = 15740;
inline constexpr int32_t kFileDetailHelpId = 7710;
inline constexpr int IDC_DETAIL_LENGTH = 15741;
inline constexpr int IDC_DETAIL_POSITION = 15742;
inline constexpr int IDC_DETAIL_BYTE_SIGNED = 15743; // to 15751: Byte, Wort, Long x 3
inline constexpr int IDC_DETAIL_DUMP = 15752;
inline constexpr int IDC_DETAIL_FLOAT = 15753; // 15754 Double, 15755 Long Double
inline constexpr int IDC_DETAIL_STEP_GROUP = 15758;
inline constexpr int IDC_DETAIL_TYPE0 = 15759; // to 15764: the six element types
inline constexpr int IDC_DETAIL_STEP_LINES = 15765;
inline constexpr int IDC_DETAIL_STEP_256 = 15766; // 15767 1024, 15768 64K

// The height of a dump line in pixels: the dump shows height / 12 lines.
inline constexpr int32_t kDetailLinePixels = 12;

class FileDetailDialog : public HDialog {
public:
    // The file stays the caller's; it must stay open while the dialog runs.
    FileDetailDialog(win::Window* parent, RandomFile* file, const char* fileName);

    VQ_DECLARE_RESPONSE_TABLE(FileDetailDialog);

    uint32_t Position() const { return position_; }
    int32_t Lines() const { return lines_; }

protected:
    void SetupWindow() override;
    bool NativeEvent(QWidget* target, QEvent* event) override;

private:
    void TypeClicked(win::UINT id);
    void LineStepClicked();
    void ByteStepClicked(win::UINT id);
    void PositionChanged();
    void Refresh();
    void ShowLength();

    // A file dropped on the dialog replaces the caller's.
    void ReplaceFile(const std::string& name);

    RandomFile* file_;
    std::unique_ptr<RandomFile> dropped_;
    std::string fileName_;
    uint32_t position_ = 0;
    int64_t length_ = 0;
    int32_t type_ = 0;
    int32_t lines_ = 8;
    U32Edit* positionEdit_;
};

// The caption of the file-information dialogs: the base, then the owner's title
// in parentheses when it has one, cut with "..." to stay within 80 characters.
std::string InfoCaption(const char* base, win::Window* owner);

// "Dateilänge: %ld Bytes", or the name (at most 30 characters) followed by
// " (%ld Bytes)".
std::string FileLengthText(const std::string& name, int64_t length);

// Drops of files on a dialog: accepts the drag of local files and gives the
// first dropped file's name (program text) when the event is a drop of one.
// True when the event was a drag or drop of files and was taken.
bool TakeDroppedFile(QEvent* event, std::string& name);

// "Die Datei ist leer!" for an empty file, else the details run modally.
void InspectFile(win::Window* owner, RandomFile& file, const char* fileName);
// The same for a file by name: opened read-only for the run.
void InspectFile(win::Window* owner, const char* fileName);
