// The dialogs of saving files: CmntDialog edits the descriptive text that goes
// with a file or a data set before it is written (one line, up to four lines or a
// long multi-line text, with an optional check box and a button that passes over
// the remaining questions of a series), and SaveAppDialog asks what to do with a
// file that exists already. Both are built on the caller's stack, run modally
// over the main window and leave their answers in the caller's variables. Also
// the helpers for the four 80-character comment lines of the data-set commands.
#pragma once

#include "datafiles/dialogs/datafiles_resources.h"
#include "platform/qt/dialog.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class NewStr;
class CommentLineEdit;

namespace win {
class CheckBox;
}

// Templates, controls, commands and the accelerator table of the comment dialog.
inline constexpr int kCommentLinesTemplate = 15430;    // up to four single lines
inline constexpr int kCommentTextTemplate = 15432;     // one multi-line text
inline constexpr int kCommentLongTextTemplate = 15433; // a large multi-line text with Help
// The same for a text to read (a log): Return presses OK instead of breaking the line.
inline constexpr int kCommentResultTemplate = 15434;
inline constexpr int IDC_COMMENT_CHECK = 15435;
inline constexpr int IDC_COMMENT_SKIP = 15436;
inline constexpr int IDC_COMMENT_LINE1 = 15438; // lines 2 to 4 follow: 15439 to 15441
inline constexpr int CM_COMMENT_FONT_LARGER = 1141;
inline constexpr int CM_COMMENT_FONT_SMALLER = 1142;
inline constexpr int kCommentAccelId = 1143;
// What the skip button ends the dialog with.
inline constexpr int kCommentSkipResult = 4;

// Templates and buttons of the save query.
inline constexpr int kSaveNumberTemplate = 15450; // number the name or overwrite
inline constexpr int kSaveAppendTemplate = 15451; // append or overwrite
inline constexpr int IDC_SAVE_FIRST = 15452;      // "&Durchnummerieren" or "&Anhängen"
inline constexpr int IDC_SAVE_OVERWRITE = 15453;

// Save modes the query reads and writes.
inline constexpr int32_t kSaveModeCancelled = 0;
inline constexpr int32_t kSaveModeOverwrite = 1;
inline constexpr int32_t kSaveModeAppend = 2;
inline constexpr int32_t kSaveModeNumbered = 5;
inline constexpr int32_t kSaveModeAskNumbered = 6; // asks "number or overwrite"

// The four comment lines of 80 characters (each line's buffer holds 79
// characters and the terminating zero).
inline constexpr int kCommentLineWidth = 80;
inline constexpr int kCommentLineCount = 4;
using CommentLines = char[kCommentLineCount][kCommentLineWidth];

// Empties all four lines and copies the text into the first (null: empty).
void ClearCommentLines(CommentLines& lines, const char* text);
// Copies the text into line i when i is 0 to 3; any other i does nothing.
void SetCommentLine(CommentLines& lines, int i, const char* text);

// The check box of a comment dialog: state above 0 shows it checked, 0
// unchecked, below 0 unchecked and disabled (a read-only note that keeps its
// state). After OK a state of 0 or above is 1 for a checked box, else 0.
struct CmntCheck {
    int32_t state;
    const char* label;
};

class CmntDialog : public HDialog {
public:
    // One multi-line text bound to a growing string (template 15432).
    CmntDialog(win::Window* parent, NewStr* text, CmntCheck* check, const char* caption);
    // A large multi-line text with a Help button (template 15433), no check box.
    CmntDialog(win::Window* parent, NewStr* text, const char* caption, int32_t helpId);
    // The caller's template and help; its item 15438 is bound to the string.
    CmntDialog(win::Window* parent, NewStr* text, const HDialogDef& def, const char* caption);
    // One line of 80 characters (template 15430).
    CmntDialog(win::Window* parent, char* line, CmntCheck* check, const char* caption);
    // min(n, 4) lines of 80 characters, one after the other (template 15430).
    CmntDialog(win::Window* parent, int32_t n, char (*lines)[kCommentLineWidth], CmntCheck* check,
               const char* caption);
    // One line in a buffer of the given width (template 15430).
    CmntDialog(win::Window* parent, char* line, int32_t width, CmntCheck* check,
               const char* caption);
    ~CmntDialog() override;

    VQ_DECLARE_RESPONSE_TABLE(CmntDialog);

    // Enables the skip button (15436) when `enable` is set and relabels it when a
    // text is given; at once when the dialog is shown, else when it is set up.
    void SetSkipButton(bool enable, const char* text);

    // Whether a caption was given; a dialog without one gets the file name.
    bool CaptionSet() const { return captionSet_ != 0; }
    // Sets the caption and marks it as given.
    void SetCommentCaption(const char* caption);

    int32_t LineCount() const { return lineCount_; }
    int32_t LineWidth() const { return lineWidth_; }
    // The edit of line i (0-based), null when there is none.
    win::Edit* LineEdit(int i) const;

    bool PreProcessMsg(win::MSG& msg) override;

protected:
    void SetupWindow() override;
    void SetupLayout() override;
    void CmOk() override;
    void CmSkip();
    void CmFontLarger();
    void CmFontSmaller();

private:
    // The common part of the constructors.
    void Build(const char* caption, CmntCheck* check);
    bool OwnTemplate() const;
    void ApplySkipButton();
    // A long text (a log) widens the dialog until its longest line shows whole,
    // within nine tenths of the screen.
    void FitLongestLine();
    void ChangeFont(double step);

    int32_t lineCount_ = 1;
    int32_t lineWidth_ = -1; // -1: the single line is bound to a NewStr
    char* lines_ = nullptr;  // lineCount_ lines of lineWidth_ characters; not owned
    void* text_ = nullptr;   // the NewStr or the buffer of a one-line dialog; not owned
    CmntCheck* check_ = nullptr;
    uint8_t captionSet_ = 0;
    uint8_t skipEnabled_ = 0;
    const char* skipText_ = nullptr;
    CommentLineEdit* edits_[kCommentLineCount] = {nullptr, nullptr, nullptr, nullptr};
    win::CheckBox* checkBox_ = nullptr;
};

class SaveAppDialog : public win::Dialog {
public:
    // Template 15450 when *mode is 6, else 15451; sets *mode to 0 and makes the
    // file name, when one is given, the caption.
    SaveAppDialog(win::Window* parent, int32_t* mode, const char* fileName);

    VQ_DECLARE_RESPONSE_TABLE(SaveAppDialog);

    // Runs modally over the main window (the class library's modal execution
    // when there is none); the answer is then in the mode word: 5 or 2 for the
    // first button, 1 for overwriting, 0 for Cancel.
    int RunModal();
    int32_t FirstAnswer() const { return firstAnswer_; }

protected:
    void SetupWindow() override;
    bool PreProcessMsg(win::MSG& msg) override;
    void CmFirst();
    void CmOverwrite();

private:
    int32_t* mode_;
    int32_t firstAnswer_;
    int32_t ownMode_ = 0; // stands in when the caller gives no mode word
};
