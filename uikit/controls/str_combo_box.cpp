// StrComboBox and VComboBox.
#include "uikit/controls/str_combo_box.h"

#include "uikit/dialogs/message_boxes.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace win;

StrComboBox::StrComboBox(Window* parent, int id, const char* const* texts)
    : ComboBox(parent, id), texts_(texts) {}

void StrComboBox::SetStrings(const char* const* texts) {
    ClearList();
    texts_ = texts;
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

VComboBox::VComboBox(Window* parent, int id, const char* const* texts, char* buffer, int32_t size)
    : StrComboBox(parent, id, texts), buffer_(buffer), size_(size) {}

void VComboBox::Bind(char* buffer, int32_t size) {
    buffer_ = buffer;
    size_ = size;
    if (IsCreated()) {
        Send(CB_LIMITTEXT, static_cast<WPARAM>(std::max(size_ - 1, 0)), 0);
        if (buffer_) SetWindowText(buffer_);
    }
}

void VComboBox::Store() {
    if (!buffer_ || size_ <= 0) return;
    const std::string text = GetWindowText();
    const size_t n = std::min(text.size(), static_cast<size_t>(size_ - 1));
    std::memcpy(buffer_, text.data(), n);
    buffer_[n] = 0;
}

void VComboBox::ShowError(const char* text, const char* caption) {
    if (text) TitledMessageBox(this, text, caption ? caption : "Eingabefehler", MB_ICONERROR);
    if (Parent()) Parent()->BringWindowToTop();
    SetFocus();
}

void VComboBox::SetupWindow() {
    StrComboBox::SetupWindow();
    Bind(buffer_, size_);
}
