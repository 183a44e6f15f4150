// StrComboBox and VComboBox.
#include "uikit/controls/str_combo_box.h"

#include "uikit/dialogs/message_boxes.h"

using namespace win;

// Fills a combo box from a borrowed array of texts. The constructor only keeps the pointer;
// SetupWindow hands it to SetStrings after the base setup, so the array must stay valid until
// then.
StrComboBox::StrComboBox(Window* parent, int id, const char* const* texts)
    : ComboBox(parent, id), texts_(texts) {}

void StrComboBox::SetStrings(const char* const* texts) {
    ClearList();
    texts_ = texts;
    // A null array leaves the list empty.
    if (texts_)
        for (const char* const* t = texts_; *t; ++t)
            AddString(*t);
    SetSelIndex(0);
}

void StrComboBox::SetupWindow() {
    ComboBox::SetupWindow();
    SetStrings(texts_);
}

VComboBox::VComboBox(Window* parent, int id, const char* const* texts)
    : StrComboBox(parent, id, texts) {}

void VComboBox::ShowError(const char* text, const char* caption) {
    // Without a text no box appears, but the focus still returns here.
    if (text) TitledMessageBox(this, text, caption ? caption : "Eingabefehler", MB_ICONERROR);
    if (Parent()) Parent()->BringWindowToTop();
    SetFocus();
}
