// The editor's search and replace.
#include "docwin/editor_frame.h"

#include "platform/qt/dialog.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "uikit/dialogs/help_services.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

// F1 in the search: the editor's page.
constexpr int32_t kEditorHelp = 7687;

// The search dialog: the texts and the case switch are read when a button ends
// it (the result is the button's id).
class SearchDialog : public win::Dialog {
public:
    // Holds references to the caller's variables, so these must outlive the dialog; they supply
    // its initial values and receive the final ones.
    SearchDialog(win::Window* parent, std::string& text, std::string& replacement, bool& matchCase)
        : win::Dialog(parent, kSearchDialog), text_(text), replacement_(replacement),
          matchCase_(matchCase) {}
    VQ_DECLARE_RESPONSE_TABLE(SearchDialog);

protected:
    void SetupWindow() override {
        win::Dialog::SetupWindow();
        SetDlgItemText(IDC_SEARCH_TEXT, text_);
        SetDlgItemText(IDC_SEARCH_REPLACEMENT, replacement_);
        CheckDlgButton(IDC_SEARCH_CASE, matchCase_ ? 1 : 0);
        MarkHelpTopic(*this, kEditorHelp);
    }
    bool PreProcessMsg(win::MSG& msg) override {
        return HelpKeyOpensTopic(*this, msg, kEditorHelp) || win::Dialog::PreProcessMsg(msg);
    }

private:
    // The controls are read before Destroy ends the dialog with the button's id as its result. An
    // ending that doesn't come through here leaves the three variables as they were.
    void End(win::UINT id) {
        text_ = GetDlgItemText(IDC_SEARCH_TEXT);
        replacement_ = GetDlgItemText(IDC_SEARCH_REPLACEMENT);
        matchCase_ = IsDlgButtonChecked(IDC_SEARCH_CASE) != 0;
        Destroy(int(id));
    }
    void CmButton(win::UINT id) { End(id); }
    void CmFind() { End(win::IDOK); }

    std::string& text_;
    std::string& replacement_;
    bool& matchCase_;
};

// The range handler passes on the id it was called with, so Search can tell the two replace
// buttons apart by the result.
VQ_DEFINE_RESPONSE_TABLE(SearchDialog, win::Dialog,
                         win::OnCommand<&SearchDialog::CmFind>(win::IDOK),
                         win::OnCommandRange<&SearchDialog::CmButton>(IDC_SEARCH_REPLACE,
                                                                      IDC_SEARCH_REPLACEALL))

} // namespace

void FileEdit::Search() {
    SearchDialog dialog(frame_, searchText_, replacement_, matchCase_);
    const int result = dialog.Execute();
    // Also keeps FindNext from opening the dialog again, as it calls Search when the text is
    // empty.
    if (searchText_.empty()) return;
    if (result == win::IDOK) {
        FindNext();
    } else if (result == IDC_SEARCH_REPLACE) {
        // The selection is replaced when it is the search text, then the next
        // place is selected.
        QTextCursor cursor = textCursor();
        const Qt::CaseSensitivity cs = matchCase_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // The whole selection must match under the chosen case rule: with the case switch off, a
        // selected "Haus" is replaced for "haus", but "Haustür" is not.
        if (cursor.hasSelection() &&
            cursor.selectedText().compare(win::ToQString(searchText_), cs) == 0)
            cursor.insertText(win::ToQString(replacement_));
        // After a replacement the cursor stands behind the inserted text, so FindNext doesn't
        // search the replacement itself.
        setTextCursor(cursor);
        FindNext();
    } else if (result == IDC_SEARCH_REPLACEALL) {
        ReplaceAll();
    }
}

bool FileEdit::FindNext() {
    if (searchText_.empty()) {
        // Search calls FindNext itself once a text is entered; the false returned here says
        // nothing about what that found.
        Search();
        return false;
    }
    const QString what = win::ToQString(searchText_);
    const QTextDocument::FindFlags flags =
        matchCase_ ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    // The search starts behind a selection, so repeated calls step from match to match. A sole
    // match is found again by the second pass.
    QTextCursor found = document()->find(what, textCursor(), flags);
    // Once round: from the start when nothing follows the selection.
    if (found.isNull()) found = document()->find(what, 0, flags);
    if (found.isNull()) {
        win::ShowMessageBox(frame_, "\"" + searchText_ + "\" wurde nicht gefunden.",
                            frame_->GetWindowText(), win::MB_OK | win::MB_ICONINFORMATION);
        return false;
    }
    setTextCursor(found);
    return true;
}

int32_t FileEdit::ReplaceAll() {
    if (searchText_.empty()) return 0;
    const QString what = win::ToQString(searchText_);
    const QString with = win::ToQString(replacement_);
    const QTextDocument::FindFlags flags =
        matchCase_ ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    int32_t count = 0;
    QTextCursor edit(document());
    // Groups all replacements into one undo step, though they are made through another cursor.
    edit.beginEditBlock();
    QTextCursor at = document()->find(what, 0, flags);
    while (!at.isNull()) {
        at.insertText(with);
        ++count;
        // Continues behind the inserted text, so the loop ends even when the replacement contains
        // the search text: "a" to "aa" turns "aba" into "aabaa" with count 2.
        at = document()->find(what, at, flags);
    }
    edit.endEditBlock();
    return count;
}
