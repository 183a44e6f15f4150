// Bound check boxes, the file combo box of recent names and the associated button.
#include "uikit/controls/bound_check.h"

#include <QAbstractButton>

#include <string>

using namespace win;

// ---------------------------------------------------------------------------
// BitCheck

BitCheck::BitCheck(Window* parent, int firstId, int32_t mask)
    : CheckBox(parent, firstId), mask_(mask), firstId_(firstId) {}

// Leaves options_ at 0, which makes Store and Refresh treat the word as 16 bits wide. The control
// keeps the plain pointer, so the word has to outlive it.
BitCheck::BitCheck(Window* parent, int firstId, int32_t mask, int16_t* word)
    : CheckBox(parent, firstId), word_(word), mask_(mask), firstId_(firstId) {}

// The wide flag has to match the type of the pointer: word_ is a void*, and Store and Refresh pick
// their cast from this flag alone. SetOptions replaces the whole set of options, so a caller that
// adds another option must pass kBitCheckWide again.
BitCheck::BitCheck(Window* parent, int firstId, int32_t mask, int32_t* word)
    : CheckBox(parent, firstId), word_(word), options_(kBitCheckWide), mask_(mask),
      firstId_(firstId) {}

// Ids count the set bits of the mask, not bit positions. With mask 0x2C (bits 2, 3 and 5) and
// first id 100, bit 5 has two mask bits below it and gets id 102, while bit 4 gets 0.
int BitCheck::BoxId(int bit) const {
    // Shifting a 32-bit value by a negative count or by 32 or more is undefined, so the range is
    // tested before the shifts below.
    if (bit < 0 || bit > 31) return 0;
    const uint32_t mask = static_cast<uint32_t>(mask_);
    if (!(mask & (1u << bit))) return 0;
    // The k-th set bit of the mask has the id first + k.
    const uint32_t below = mask & ((1u << bit) - 1u);
    return firstId_ + __builtin_popcount(below);
}

// Yields null both for a bit outside the mask and for a box the parent does not have; callers have
// to test the result.
Window* BitCheck::Box(int bit) const {
    const int id = BoxId(bit);
    if (id == 0) return nullptr;
    // The lowest mask bit is answered without asking the parent, so it works for a control that
    // has none.
    if (id == firstId_) return const_cast<BitCheck*>(this);
    return Parent() ? Parent()->ChildWithId(id) : nullptr;
}

void BitCheck::SetBit(int bit, bool check) {
    // A box made later than this one (set-up runs in template order) keeps the
    // state until it is created.
    if (auto* box = dynamic_cast<CheckBox*>(Box(bit)))
        box->SetCheck(check ? BST_CHECKED : BST_UNCHECKED);
}

// A box that cannot be found counts as unchecked, and so does one in a state other than
// BST_CHECKED.
bool BitCheck::IsBitChecked(int bit) const {
    auto* box = dynamic_cast<CheckBox*>(Box(bit));
    return box && box->GetCheck() == BST_CHECKED;
}

// Bits outside the mask are ignored, so a whole flag word can be passed. Mask bits that are 0 in
// the argument uncheck their boxes.
void BitCheck::SetBits(int32_t bits) {
    for (int bit = 0; bit < 32; ++bit)
        if (BoxId(bit)) SetBit(bit, (static_cast<uint32_t>(bits) >> bit) & 1u);
}

// The result holds mask bits only; the rest of the bound word has to be merged in by Store.
int32_t BitCheck::GetBits() const {
    uint32_t bits = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (BoxId(bit) && IsBitChecked(bit)) bits |= 1u << bit;
    return static_cast<int32_t>(bits);
}

// Bits outside the mask survive. With word 0xF1, mask 0x06 and just the box of bit 1 checked, the
// result is 0x02 | 0xF1 = 0xF3. A mask bit whose box is not found is written as 0, so call this
// while the boxes exist.
void BitCheck::Store() {
    if (!word_) return;
    const uint32_t bits = static_cast<uint32_t>(GetBits()), mask = static_cast<uint32_t>(mask_);
    if (options_ & kBitCheckWide) {
        auto* w = static_cast<int32_t*>(word_);
        *w = static_cast<int32_t>(bits | (static_cast<uint32_t>(*w) & ~mask));
    } else {
        auto* w = static_cast<int16_t*>(word_);
        // The work is done in 32 bits and narrowed at the end, so mask bits above 15 do not reach
        // a 16-bit word.
        const uint32_t v = static_cast<uint16_t>(*w);
        *w = static_cast<int16_t>(static_cast<uint16_t>(bits | (v & ~mask)));
    }
}

// Sign extension matters just for a mask with bits above 15: a 16-bit word 0x8000 arrives as
// 0xFFFF8000 and would check the boxes of bits 16 to 31 as well.
void BitCheck::Refresh() {
    if (!word_) return;
    if (options_ & kBitCheckWide)
        SetBits(*static_cast<int32_t*>(word_));
    else
        SetBits(*static_cast<int16_t*>(word_)); // sign-extended
}

void BitCheck::EnableBit(int bit, bool enable) {
    if (Window* box = Box(bit)) box->EnableWindow(enable);
}

// Unlike EnableBit this sets all boxes of the mask: a 0 bit disables its box.
void BitCheck::EnableBits(int32_t bits) {
    for (int bit = 0; bit < 32; ++bit) {
        Window* box = Box(bit);
        if (!box) continue;
        const bool on = (static_cast<uint32_t>(bits) >> bit) & 1u;
        box->EnableWindow(on);
        // Boxes are shown here but not hidden again when their bit is cleared.
        if (on && (options_ & kBitCheckShowsBits)) box->ShowWindow(SW_SHOW);
    }
}

// The word is read after the base set-up, so it overrides a check state given earlier.
void BitCheck::SetupWindow() {
    CheckBox::SetupWindow();
    Refresh();
}

// ---------------------------------------------------------------------------
// V16Check

void V16Check::Bind(int16_t* value) {
    value_ = value;
    if (value_) SetCheck(static_cast<int16_t>(*value_ != 0));
}

// The value is normalised: a bound 5 shows as checked and is stored back as 1.
void V16Check::Store() {
    if (value_) *value_ = static_cast<int16_t>(GetCheck() == BST_CHECKED ? 1 : 0);
}

// Repeats the load of Bind, because a pointer given to the constructor has not been shown yet.
void V16Check::SetupWindow() {
    Check16::SetupWindow();
    if (value_) SetCheck(static_cast<int16_t>(*value_ != 0));
}

// ---------------------------------------------------------------------------
// AssociatedButton

AssociatedButton::AssociatedButton(int id, Window* associated)
    : Button(associated->Parent(), id), associated_(associated) {}

// The slot is cleared only while it still points here, so an owner that has put another button in
// it keeps that one.
AssociatedButton::~AssociatedButton() {
    if (ownerSlot_ && *ownerSlot_ == this) *ownerSlot_ = nullptr;
}

// state_ is updated in either case, so SetupWindow can apply the last request. The result follows
// the window system's convention: true if the button was disabled before.
bool AssociatedButton::EnableWindow(bool enable) {
    const bool wasDisabled = !(state_ & 2u);
    if (enable)
        state_ |= 2u;
    else
        state_ &= ~2u;
    if (IsCreated()) return Button::EnableWindow(enable);
    return wasDisabled;
}

bool AssociatedButton::ShowWindow(int cmd) {
    if (cmd == SW_HIDE)
        state_ &= ~1u;
    else
        state_ |= 1u;
    return Button::ShowWindow(cmd);
}

// Applies the recorded bits through the base class calls, which leaves state_ itself unchanged.
void AssociatedButton::SetupWindow() {
    Button::SetupWindow();
    Button::ShowWindow((state_ & 1u) ? SW_SHOW : SW_HIDE);
    Button::EnableWindow((state_ & 2u) != 0);
}

QWidget* AssociatedButton::MakeWidget(QWidget* parentWidget) {
    QWidget* w = Button::MakeWidget(parentWidget);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // The widget is the context object of the connection, so the connection ends when the
        // widget is destroyed. The command is posted with a zero last parameter; the owner's
        // EvCommand recognises it by the id together with a null control handle.
        QObject::connect(b, &QAbstractButton::clicked, b, [this] {
            if (associated_) associated_->Post(WM_COMMAND, CM_ASSOCIATEDBUTTON, 0);
        });
    }
    return w;
}

// ---------------------------------------------------------------------------
// FileComboBox

FileComboBox::FileComboBox(Window* parent, int id, int32_t browseCode, ProfileKey* key)
    : ComboBox(parent, id), key_(key), browseCode_(browseCode) {
    // The button is built on this control's parent, so it is a sibling of the combo box and not
    // its child. Parent() is usable here because the base class is already constructed.
    if (browseCode != 0) {
        button_ = new AssociatedButton(id + 1, this);
        // If the button is destroyed first, it sets button_ to null, and the delete in the
        // destructor then does nothing.
        button_->SetOwnerSlot(&button_);
    }
}

FileComboBox::~FileComboBox() {
    // The button goes first (it would otherwise outlive its control).
    delete button_;
}

void FileComboBox::SetupWindow() {
    ComboBox::SetupWindow();
    if (key_) LoadRecent(key_);
}

// Rows without an entry are skipped, so names stored under 0 and 2 become list items 0 and 1. The
// key passed here is not remembered; SaveRecent writes to the one from the constructor. A null key
// just empties the list.
void FileComboBox::LoadRecent(ProfileKey* key) {
    ClearList();
    if (key) {
        for (int i = 0; i < maximum_; ++i) {
            char buffer[kMaxName + 1];
            if (key->ReadStringF(key->NameFormat(), i, buffer, sizeof buffer, ""))
                AddString(buffer);
        }
    }
    if (GetCount() > 0) SetSelIndex(0);
}

// Runs from the end, because deleting an item moves the later ones up and a forward loop would
// skip the next name.
void FileComboBox::RemoveName(const char* name) {
    if (!name) return;
    for (int i = GetCount() - 1; i >= 0; --i)
        if (GetString(i) == name) DeleteString(i);
}

// The list is kept newest first and without duplicates: adding C to A, B, C gives C, A, B. The old
// copy has to go before the insert, or RemoveName would delete the new one too.
void FileComboBox::AddRecent(const char* name) {
    if (!name) return;
    RemoveName(name);
    InsertString(name, 0);
    SetSelIndex(0);
}

void FileComboBox::SaveRecent() {
    if (!key_) return;
    // AddRecent does not limit the list; the limit is applied here, and the oldest names at the
    // end are the ones left out.
    const int n = std::min(GetCount(), static_cast<int>(maximum_));
    for (int i = 0; i < n; ++i) {
        std::string name = GetString(i);
        // Keeps a stored name within the buffer LoadRecent reads into, which holds kMaxName
        // characters and the terminator.
        if (name.size() > kMaxName) name.resize(kMaxName);
        key_->WriteStringF(key_->NameFormat(), i, name.c_str());
    }
}

bool FileComboBox::EnableWindow(bool enable) {
    if (button_) button_->EnableWindow(enable);
    return ComboBox::EnableWindow(enable);
}

// Turns the button's private command into an ordinary notification of the combo box: the parent
// sees the combo's id in the low word, the browse code in the high word and the combo's handle.
bool FileComboBox::EvCommand(UINT id, HWND control, UINT notifyCode) {
    if (id == CM_ASSOCIATEDBUTTON && control == HWND::Null) {
        if (Window* parent = Parent())
            parent->Send(WM_COMMAND,
                         MAKEWPARAM(static_cast<UINT>(GetId()), static_cast<UINT>(browseCode_)),
                         HandleToLParam(GetHandle()));
        return true;
    }
    return ComboBox::EvCommand(id, control, notifyCode);
}
