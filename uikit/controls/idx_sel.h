// Index-mapped lists: IdxSel keeps, beside the texts of a list or combo box, the
// caller's value of each list position, so that dialogs select and read by value.
// A derived list says value by value whether and how an entry is shown
// (AddEntry); filling, the first selection and the lookups are common. Also the
// plain list-box base HListBox and the stock lists EnumList and StringList.
#pragma once

#include "platform/qt/controls.h"
#include "uikit/controls/index_list.h"

#include <cstdint>
#include <string>
#include <vector>

// The value array of an index-mapped list; free slots hold -1.
class SelList {
public:
    // Makes sure slot index exists: without storage the array becomes growable
    // with 10 values; a growable array grows by index + 1 values, at most 100.
    // False when the slot cannot be had (a full fixed array).
    bool EnsureSlot(int32_t index);
    // A new array of n free slots.
    void Replace(int32_t n, bool growable);
    int32_t Size() const { return static_cast<int32_t>(values.size()); }
    int32_t& operator[](int32_t i) { return values[static_cast<size_t>(i)]; }
    int32_t operator[](int32_t i) const { return values[static_cast<size_t>(i)]; }
    bool growable = true;

private:
    std::vector<int32_t> values;
};

class IdxSel {
public:
    // capacity > 0: a fixed array of that many values; < 0: growable, starting
    // with |capacity|; 0: growable, storage at the first need. initialValue is
    // the value to select at the first filling.
    IdxSel(int32_t capacity, int32_t initialValue);
    virtual ~IdxSel() = default;

    // The entry for value: > 0 added at the end of the control, 0 no entry for
    // this value, < 0 no more values.
    virtual int AddEntry(int value) {
        (void)value;
        return -1;
    }
    virtual int GetCount() const { return 0; }
    virtual void SetSel(int position) { (void)position; }
    virtual int GetSelPos() const { return 0; }
    virtual void Clear() {}
    virtual int InsertString(const char* text, int position) {
        (void)text;
        (void)position;
        return 0;
    }
    virtual int DeleteString(int position) {
        (void)position;
        return 0;
    }

    // Fills the control from AddEntry and selects the first position whose value
    // reaches `wanted` (the last one when none does). capacity 0 keeps the array;
    // wanted -1 keeps the present selection. Returns the number of entries.
    int Fill(int32_t capacity = 0, int32_t wanted = -1);
    // Puts the value into the first free slot (appending one when the array may
    // grow) and inserts the text there; false when no slot is available.
    bool AddItem(const char* text, int32_t value);
    void FetchSel() { position = GetSelPos(); }
    // The value at the cached position / at the control's selection; -1 when out
    // of range or none.
    int GetSelValue() const { return ValueAt(position); }
    int GetCurValue() const { return ValueAt(GetSelPos()); }
    int ValueAt(int32_t pos) const;
    // Caches and selects the first position holding the value; -1 (and nothing
    // changed) when the value is not in the list.
    int SelectValue(int32_t value);

    int32_t Position() const { return position; }
    bool Filled() const { return filled; }
    SelList& Values() { return values; }

protected:
    SelList values;
    int32_t position;
    bool filled = false;
};

// The list-box base: selecting an index in a multiple-selection list box extends
// the selection instead of replacing it.
class HListBox : public win::ListBox {
public:
    HListBox(win::Window* parent, int id) : win::ListBox(parent, id) {}
    bool IsMultiSelect() const { return IsMultipleSel(); }
    void SelectIndex(int index);
};

class IdxListBox : public HListBox, public IdxSel {
public:
    IdxListBox(win::Window* parent, int id, int32_t capacity, int32_t initialValue)
        : HListBox(parent, id), IdxSel(capacity, initialValue) {}
    // No storage yet, growable, nothing to select.
    IdxListBox(win::Window* parent, int id) : HListBox(parent, id), IdxSel(0, -1) {}

    int GetCount() const override { return win::ListBox::GetCount(); }
    void SetSel(int position) override { SelectIndex(position); }
    int GetSelPos() const override;
    void Clear() override { ClearList(); }
    int InsertString(const char* text, int position) override {
        return win::ListBox::InsertString(text, position);
    }
    int DeleteString(int position) override { return win::ListBox::DeleteString(position); }

    // The values of the selected entries (of all of them in a multiple-selection
    // list box), -1 for a position beyond the value array; returns the count.
    int GetSelValues(IndexList& out) const;

protected:
    void SetupWindow() override;
};

class IdxComboBox : public win::ComboBox, public IdxSel {
public:
    IdxComboBox(win::Window* parent, int id, int32_t capacity, int32_t initialValue)
        : win::ComboBox(parent, id), IdxSel(capacity, initialValue) {}
    IdxComboBox(win::Window* parent, int id) : win::ComboBox(parent, id), IdxSel(0, -1) {}

    int GetCount() const override { return win::ComboBox::GetCount(); }
    void SetSel(int position) override { SetSelIndex(position); }
    int GetSelPos() const override { return GetSelIndex(); }
    void Clear() override { ClearList(); }
    int InsertString(const char* text, int position) override {
        return win::ComboBox::InsertString(text, position);
    }
    int DeleteString(int position) override { return win::ComboBox::DeleteString(position); }

protected:
    void SetupWindow() override;
};

// A fixed number of entries, the text of value j made by a printf format with
// j + 1 ("Kurve %d"); the capacity ends the filling.
template <class Base = IdxComboBox> class EnumList : public Base {
public:
    EnumList(win::Window* parent, int id, const char* format, int32_t count,
             int32_t initialValue = 0)
        : Base(parent, id, count > 0 ? count : 1, initialValue), format_(format) {}
    int AddEntry(int value) override;

private:
    std::string format_;
};

// The items of a text separated by a character, or with separator 0 consecutive
// zero-terminated texts ending with an empty one; value j is the j-th item.
template <class Base = IdxComboBox> class StringList : public Base {
public:
    StringList(win::Window* parent, int id, const char* items, char separator,
               int32_t initialValue = 0)
        : Base(parent, id, 0, initialValue), items_(items), separator_(separator) {}
    int AddEntry(int value) override;

private:
    const char* items_; // not owned
    char separator_;
};

// The text of an entry; declared for the stock lists.
std::string EnumEntryText(const char* format, int value);
// The j-th item of a separated list (see StringList); false after the last.
bool StringListItem(const char* items, char separator, int j, std::string& out);

template <class Base> int EnumList<Base>::AddEntry(int value) {
    this->InsertString(EnumEntryText(format_.c_str(), value).c_str(), -1);
    return 1;
}

template <class Base> int StringList<Base>::AddEntry(int value) {
    std::string item;
    if (!StringListItem(items_, separator_, value, item)) return -1;
    this->InsertString(item.c_str(), -1);
    return 1;
}
