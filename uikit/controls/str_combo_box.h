// Combo boxes over a fixed list of texts: StrComboBox fills itself from a
// null-terminated array of texts; VComboBox is one whose text is also typed
// and that shows the errors of its input.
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
    // With a text: an error box (caption default "Eingabefehler") owned by the
    // combo box; then its dialog comes to the top and the combo box gets the focus.
    void ShowError(const char* text, const char* caption = nullptr);
};
