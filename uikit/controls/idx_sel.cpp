// Index-mapped lists and the stock lists.
#include "uikit/controls/idx_sel.h"

#include "core/strings/new_str.h"

#include <algorithm>
#include <climits>
#include <cstring>

// Keeps the values of a list in step with its texts: the value of list position k stands in slot
// k, and -1 marks a free slot. Fill offers AddEntry the values 0, 1, 2 and so on until it reports
// the end, and AddItem places single entries. position caches the selection for lookups by value;
// it follows the control only when Fill, FetchSel or SelectValue updates it.
bool SelList::EnsureSlot(int32_t index) {
    if (index < 0) return false;
    if (values.empty()) {
        growable = true;
        values.assign(10, -1);
    }
    if (index < Size()) return true;
    if (!growable) return false;
    // Slot 10 of a full array of 10 adds 11 values and gives 21.
    const int32_t more = std::min(index + 1, 100);
    values.resize(values.size() + static_cast<size_t>(more), -1);
    // One growth step may not reach a distant index: slot 500 of an array of 10 gets 100 more
    // values and still fails.
    return index < Size();
}

void SelList::Replace(int32_t n, bool canGrow) {
    values.assign(static_cast<size_t>(std::max(n, 0)), -1);
    growable = canGrow;
}

IdxSel::IdxSel(int32_t capacity, int32_t initialValue) : position(initialValue) {
    if (capacity > 0)
        values.Replace(capacity, false);
    else if (capacity < 0)
        values.Replace(-capacity, true);
    else
        values.Replace(0, true);
}

int IdxSel::ValueAt(int32_t pos) const {
    return pos >= 0 && pos < values.Size() ? values[pos] : -1;
}

int IdxSel::Fill(int32_t capacity, int32_t wanted) {
    if (wanted == -1) {
        // Before the first filling position holds the initial value, not a list position. Later it
        // is a position, and its value is looked up so that the same value is selected again after
        // the refill.
        wanted = position;
        if (filled) wanted = ValueAt(position);
    }
    if (capacity != 0) {
        const bool canGrow = capacity <= 0;
        const int32_t n = capacity > 0 ? capacity : -capacity;
        // The array is replaced only by a larger one; a smaller request keeps the present slots
        // and changes only whether they may grow.
        if (n > values.Size())
            values.Replace(n, canGrow);
        else
            values.growable = canGrow;
    }
    if (filled) Clear();
    // Entries that add themselves take the first free slot: a refill starts with
    // every slot free, or it would put its first entry behind the old ones.
    for (int32_t k = 0; k < values.Size(); ++k)
        values[k] = -1;

    // i counts the slots filled and j the values offered. If AddEntry returns 1, 0, 1, -1 the
    // slots hold 0 and 2, and wanted 1 selects position 1, because 2 is the first value to reach
    // it.
    int32_t i = 0, j = -1, selected = -1;
    while (values.EnsureSlot(i)) {
        int r;
        do {
            // Tested before the increment, which would overflow.
            if (j == INT32_MAX) { // a list that never reports its end
                r = -1;
                break;
            }
            ++j;
            r = AddEntry(j);
        } while (r == 0);
        if (r < 0) {
            for (int32_t k = i; k < values.Size(); ++k)
                values[k] = -1;
            break;
        }
        values[i] = j;
        if (selected == -1 && j >= wanted) selected = i;
        ++i;
    }
    // When no value reaches the wanted one the last entry is selected; an empty list gets no
    // selection call.
    if (i > 0) SetSel(selected != -1 ? selected : i - 1);
    filled = true;
    position = GetSelPos();
    return i;
}

bool IdxSel::AddItem(const char* text, int32_t value) {
    int32_t slot = -1;
    for (int32_t k = 0; k < values.Size(); ++k)
        if (values[k] == -1) {
            slot = k;
            break;
        }
    if (slot < 0) {
        // With no free slot the next index is asked for, which fails for a full fixed array before
        // any text is inserted.
        slot = values.Size();
        if (!values.EnsureSlot(slot)) return false;
    }
    values[slot] = value;
    // Inserting at the slot's own index keeps text and value paired.
    InsertString(text, slot);
    return true;
}

int IdxSel::SelectValue(int32_t value) {
    for (int32_t k = 0; k < values.Size(); ++k)
        if (values[k] == value) {
            position = k;
            SetSel(k);
            return k;
        }
    return -1;
}

void HListBox::SelectIndex(int index) {
    if (IsMultiSelect())
        SetSel(index, true);
    else
        SetSelIndex(index);
}

int IdxListBox::GetSelPos() const {
    if (!IsMultiSelect()) return GetSelIndex();
    const std::vector<int> sel = GetSelIndexes();
    return sel.empty() ? -1 : sel.front();
}

int IdxListBox::GetSelValues(IndexList& out) const {
    std::vector<int> positions;
    if (IsMultiSelect())
        positions = GetSelIndexes();
    else if (int p = GetSelIndex(); p >= 0)
        positions.push_back(p);
    out.Prepare(static_cast<int32_t>(positions.size()));
    for (int p : positions) {
        if (p < 0) break;
        out.Append(ValueAt(p));
    }
    return out.Count();
}

void IdxListBox::SetupWindow() {
    HListBox::SetupWindow();
    // A newly created control is empty, so the next Fill has nothing to clear.
    filled = false;
}

void IdxComboBox::SetupWindow() {
    win::ComboBox::SetupWindow();
    filled = false;
}

std::string EnumEntryText(const char* format, int value) {
    NewStr text;
    // Values count from 0 but texts from 1: value 0 with "Kurve %d" gives "Kurve 1".
    text.AssignFmtU(format, static_cast<uint32_t>(value + 1));
    return text.Text();
}

bool StringListItem(const char* items, char separator, int j, std::string& out) {
    if (!items || !*items || j < 0) return false;
    const char* p = items;
    if (separator == 0) {
        // Each step skips one text and its terminating zero; meeting an empty text means the list
        // ended before item j.
        for (int k = 0; k < j; ++k) {
            if (!*p) return false;
            p += std::strlen(p) + 1;
        }
        if (!*p) return false;
        out = p;
        return true;
    }
    for (int k = 0; k < j; ++k) {
        p = std::strchr(p, separator);
        if (!p) return false;
        ++p;
    }
    // Empty items between separators count: with ';' the text "a;;b" has the items "a", "" and
    // "b".
    const char* end = std::strchr(p, separator);
    out.assign(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
    return true;
}
