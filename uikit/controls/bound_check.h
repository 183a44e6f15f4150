// Small controls bound to settings: BitCheck, a row of check boxes bound to the
// bits of a flag word; V16Check, one check box bound to a 16-bit value;
// FileComboBox, a combo box of recently used file names kept in a settings
// section, with an optional browse button; AssociatedButton, the button that
// belongs to another control.
#pragma once

#include "uikit/controls/edit_variants.h"
#include "uikit/settings/profile_key.h"

#include <cstdint>

// Options of a BitCheck.
inline constexpr int32_t kBitCheckWide = 0x1;      // the word is 32 bits wide (else 16)
inline constexpr int32_t kBitCheckShowsBits = 0x2; // EnableBits also shows the boxes it enables

// The box of the lowest mask bit is this window; the boxes of the following mask
// bits have the following control ids and are reached through the parent.
class BitCheck : public win::CheckBox {
public:
    BitCheck(win::Window* parent, int firstId, int32_t mask);
    BitCheck(win::Window* parent, int firstId, int32_t mask, int16_t* word);
    BitCheck(win::Window* parent, int firstId, int32_t mask, int32_t* word);

    void SetBits(int32_t bits);
    int32_t GetBits() const;
    // Replaces the mask bits of the bound word by the checked boxes.
    void Store();
    void Refresh();
    void EnableBits(int32_t bits);
    void EnableBit(int bit, bool enable);
    void SetBit(int bit, bool check);
    bool IsBitChecked(int bit) const;

    int32_t Options() const { return options_; }
    void SetOptions(int32_t options) { options_ = options; }
    // The control id of a bit's box; 0 when the bit has none.
    int BoxId(int bit) const;

protected:
    void SetupWindow() override;

private:
    win::Window* Box(int bit) const;

    void* word_ = nullptr;
    int32_t options_ = 0;
    int32_t mask_;
    int32_t firstId_;
};

// A check box bound to a 16-bit value: checked means non-zero.
class V16Check : public Check16 {
public:
    V16Check(win::Window* parent, int id) : Check16(parent, id) {}
    V16Check(win::Window* parent, int id, int16_t* value) : Check16(parent, id), value_(value) {}
    void Bind(int16_t* value);
    // Writes 1 for a checked box, else 0.
    void Store();

protected:
    void SetupWindow() override;

private:
    int16_t* value_ = nullptr;
};

// The command an associated button sends to its control.
inline constexpr win::UINT CM_ASSOCIATEDBUTTON = 1180;

class AssociatedButton : public win::Button {
public:
    // The button with the resource id on the associated control's parent.
    AssociatedButton(int id, win::Window* associated);
    ~AssociatedButton() override;
    // Enables or disables the button, or records the state until it exists.
    bool EnableWindow(bool enable);
    bool ShowWindow(int cmd);
    uint32_t State() const { return state_; }
    // The pointer of the owner that this button clears when it goes first.
    void SetOwnerSlot(AssociatedButton** slot) { ownerSlot_ = slot; }

protected:
    void SetupWindow() override;
    QWidget* MakeWidget(QWidget* parentWidget) override;

private:
    win::Window* associated_;
    uint32_t state_ = 3; // bit 0 visible, bit 1 enabled
    AssociatedButton** ownerSlot_ = nullptr;
};

class FileComboBox : public win::ComboBox {
public:
    static constexpr int kMaxEntries = 10;
    static constexpr int kMaxName = 260;

    // A non-zero browse code makes the browse button on the resource control id + 1.
    FileComboBox(win::Window* parent, int id, int32_t browseCode)
        : FileComboBox(parent, id, browseCode, nullptr) {}
    FileComboBox(win::Window* parent, int id, int32_t browseCode, ProfileKey* key);
    ~FileComboBox() override;

    void LoadRecent(ProfileKey* key);
    void AddRecent(const char* name);
    void RemoveName(const char* name);
    void SaveRecent();
    bool EnableWindow(bool enable);
    AssociatedButton* Button() const { return button_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    ProfileKey* key_;
    int32_t browseCode_;
    int32_t maximum_ = kMaxEntries;
    AssociatedButton* button_ = nullptr;
};
