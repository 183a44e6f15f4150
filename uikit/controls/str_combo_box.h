// Combo boxes over a fixed list of texts: StrComboBox fills itself from a
// null-terminated array of texts; VComboBox also edits a bound text buffer.
#pragma once

#include "platform/qt/controls.h"

#include <cstdint>

class StrComboBox : public win::ComboBox {
public:
    // texts: null-terminated array, not owned; may be null.
    StrComboBox(win::Window* parent, int id, const char* const* texts);
    // Clears the entries, keeps the array, adds each text and selects entry 0.
    void SetStrings(const char* const* texts);

protected:
    void SetupWindow() override;
    const char* const* texts_;
};

class VComboBox : public StrComboBox {
public:
    VComboBox(win::Window* parent, int id, const char* const* texts);
    VComboBox(win::Window* parent, int id, const char* const* texts, char* buffer, int32_t size);
    // Binds the buffer (size with the terminator), limits the text and shows it.
    void Bind(char* buffer, int32_t size);
    // Copies the text into the bound buffer (at most size - 1 characters).
    void Store();
    // With a text: an error box (caption default "Eingabefehler") owned by the
    // combo box; then its dialog comes to the top and the combo box gets the focus.
    void ShowError(const char* text, const char* caption = nullptr);

protected:
    void SetupWindow() override;

private:
    char* buffer_ = nullptr;
    int32_t size_ = 0;
};
