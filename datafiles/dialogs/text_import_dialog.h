// TextInDialog lets the user check and edit the arrangement of a text file's
// numbers before it is imported; a preview shows what the chosen arrangement reads
// from the beginning of the file and follows every change at once.
#pragma once

#include "datafiles/dialogs/datafiles_resources.h"
#include "datafiles/text_format.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <string>

class IntEdit;
class DblEdit;

inline constexpr int kTextImportTemplate = 15800;
inline constexpr int32_t kTextImportHelpId = 7700;
inline constexpr int IDC_TEXT_COMMENTS = 15801;
inline constexpr int IDC_TEXT_X = 15802;
inline constexpr int IDC_TEXT_Y = 15803;
inline constexpr int IDC_TEXT_Z = 15804;
inline constexpr int IDC_TEXT_FILE_INFO = 15805;
inline constexpr int IDC_TEXT_FILE_NAME = 15807;
inline constexpr int IDC_TEXT_COUNT = 15808;
inline constexpr int IDC_TEXT_OWN_ABSCISSA = 15809;
inline constexpr int IDC_TEXT_LAYOUT_GROUP = 15810;
inline constexpr int IDC_TEXT_LAYOUT0 = 15811; // to 15817: layouts 0 to 6
inline constexpr int IDC_TEXT_X_LABEL = 15820;
inline constexpr int IDC_TEXT_MISSING = 15821;
inline constexpr int IDC_TEXT_REPLACEMENT = 15822;
inline constexpr int IDC_TEXT_POINT = 15824;
inline constexpr int IDC_TEXT_COMMA = 15825;
inline constexpr int IDC_TEXT_OK_FOR_ALL = 15826;
inline constexpr int IDC_TEXT_PREVIEW = 15827;
// The note on how columns are counted.
inline constexpr int IDC_TEXT_COLUMN_NOTE = 15828;
// The note on a number of the file that reads two ways.
inline constexpr int IDC_TEXT_AMBIGUOUS = 15829;

// Rows of the preview (which reads the file's head, ReadTextHead).
inline constexpr int32_t kTextPreviewRows = 12;

class TextInDialog : public HDialog {
public:
    // Edits the format in place (only OK and "Ok für alle" store); the file is
    // read for the preview.
    TextInDialog(win::Window* parent, TextFormat* format, const char* fileName);

    VQ_DECLARE_RESPONSE_TABLE(TextInDialog);

    // The preview lines for a format over a text: the rows read, or the error text.
    static std::vector<std::string> PreviewLines(const TextFormat& format, const std::string& text);
    // The note on a number that reads two ways ("1,234"), with its reading by
    // either decimal character as the preview shows numbers; empty for none.
    static std::string AmbiguityNote(const char* number);

protected:
    void SetupWindow() override;
    bool CanClose() override;

private:
    void LayoutClicked(win::UINT id);
    void DecimalClicked(win::UINT id);
    void LayoutChanged(int32_t layout);
    void OkForAll();
    void ShowFileInfo();
    void FieldChanged();
    void UpdatePreview();
    int32_t ChosenLayout() const;
    // The format as the fields show it now, without error boxes.
    TextFormat CurrentFormat() const;

    TextFormat* format_;
    TextFormat edited_;
    std::string fileName_;
    std::string head_; // the beginning of the file, whole lines
    bool okForAll_ = false;
    bool settingUp_ = true;
    int32_t count_ = 1;
    IntEdit* commentEdit_;
    IntEdit* xEdit_;
    IntEdit* yEdit_;
    IntEdit* zEdit_;
    IntEdit* countEdit_;
    DblEdit* replacementEdit_;
};

// Runs the dialog modally; true for OK and "Ok für alle".
bool RunTextInDialog(win::Window* parent, TextFormat* format, const char* fileName);
