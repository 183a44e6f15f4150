// The check edits, scrolled edits, factor and power fields, the text field and
// the program's check box.
#include "uikit/controls/edit_variants.h"

#include "core/errors/any_error.h"
#include "core/strings/number_format.h"
#include "platform/qt/keys.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using namespace win;

namespace {

// Saturating conversions of a read number to the field's type (NaN reads as 0).
void ToInt(double x, int16_t* t) {
    if (std::isnan(x)) x = 0;
    ClampToInt16(x, t);
}
void ToInt(double x, int32_t* t) {
    if (std::isnan(x)) x = 0;
    ClampToInt32(x, t);
}

// The negation of an integer value; the most negative value, which has no
// negation in its type, gives the most positive one.
template <class T> T Negate(T v) {
    // The 64-bit step makes the negation representable: for int16_t, -32768 becomes 32768, which
    // is over the maximum and gives 32767.
    const int64_t n = -static_cast<int64_t>(v);
    return n > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : static_cast<T>(n);
}

} // namespace

// ---------------------------------------------------------------------------
// edCheck

void edCheck::Put(bool checked) {
    // Before the window exists the state is only remembered, and SetupWindow applies it. Later
    // calls leave initial_ alone, so Initial is meaningful only before creation.
    if (IsCreated())
        SetCheck(static_cast<int16_t>(checked));
    else
        initial_ = checked;
}

void edCheck::SetupWindow() {
    Check16::SetupWindow();
    SetCheck(static_cast<int16_t>(initial_));
}

QWidget* edCheck::MakeWidget(QWidget* parentWidget) {
    QWidget* w = Check16::MakeWidget(parentWidget);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // Qt emits clicked for the user's clicks but not for setChecked, so the callback answers
        // to the user. The button is the connection's context, which ends the connection with the
        // widget.
        QObject::connect(b, &QAbstractButton::clicked, b, [this] {
            if (onClick_) onClick_();
        });
    }
    return w;
}

// ---------------------------------------------------------------------------
// Integer check edits

template <class Base, class T>
IntChkEdit<Base, T>::IntChkEdit(Window* parent, int id) : Base(parent, id) {
    // A negative value means off, which agrees with the unchecked box created next. The box takes
    // the id after the field's, so that id must be left free for it.
    this->current_ = -1;
    box_ = new edCheck(parent, id + 1, false);
    box_->SetOnClick([this] { FollowBox(); });
}

template <class Base, class T> void IntChkEdit<Base, T>::FollowBox() {
    const T v = this->current_;
    // Taking the magnitude first makes the result depend on the box alone: both 7 and -7 become 7
    // when it means on and -7 when it means off.
    const T a = v < 0 ? Negate(v) : v;
    this->current_ = IsOn() ? a : Negate(a);
}

template <class Base, class T> bool IntChkEdit<Base, T>::IsOn() const {
    // Until the box is created its initial state stands in for it, so the sign can be worked out
    // before set-up. The inverted flag then swaps the meaning.
    const bool checked = box_->IsCreated() ? box_->IsChecked() : box_->Initial();
    return checked != ((checkFlags_ & kCheckInverted) != 0);
}

template <class Base, class T> void IntChkEdit<Base, T>::DisplayValue(T value) {
    // Zero counts as on. For -5 the box is cleared, or checked when the meaning is inverted, and
    // the field shows 5 without the sign.
    box_->Put((value >= 0) != ((checkFlags_ & kCheckInverted) != 0));
    this->current_ = value;
    // The box and current_ are set even without a window; only the text needs one.
    if (!this->IsCreated()) return;
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%lld", std::llabs(static_cast<long long>(value)));
    this->ReplaceText((this->flags_ & kEditBlank) ? nullptr : buffer);
    this->SetModified();
}

template <class Base, class T> T IntChkEdit<Base, T>::ParseValue(double* out) {
    const std::string line = this->FirstLine();
    double number = 0;
    bool read = false;
    // Lines of 40 characters or more are not read at all and fall back to the bound value.
    if (line.size() < 40) {
        const int32_t r = CheckIntegerText(line.c_str(), true);
        if (r == 1) {
            number = StrToDoubleX(line.c_str(), static_cast<const char**>(nullptr));
            read = true;
        } else if (r < 0 && CheckNumberText(line.c_str(), false) != 1) {
            read = EvaluateWithCommaRetry(line.c_str(), &number) == nullptr;
        }
    }
    // The fallback uses the magnitude of the bound value, because the sign is set from the box
    // below.
    if (!read) number = std::fabs(static_cast<double>(*this->Bound()));
    T v{};
    ToInt(number, &v);
    // The box decides the sign: in a 16-bit field 40000 is limited to 32767 and becomes -32767
    // when off. The caller's out value stays 40000, without limit or box sign.
    this->current_ = IsOn() ? v : Negate(v);
    if (out) *out = number;
    return this->current_;
}

template <class Base, class T> bool IntChkEdit<Base, T>::EnableWindow(bool enable) {
    box_->EnableWindow(enable);
    return Base::EnableWindow(enable);
}

template <class Base, class T> void IntChkEdit<Base, T>::FocusChanged(bool gained) {
    // Leaving a modified field that is off switches it on. This comes before the base handling, so
    // a ParseValue run from there takes its sign from the updated box.
    if (!gained && (checkFlags_ & kCheckAutoCheck) && this->IsCreated() && this->IsModified() &&
        !IsOn())
        box_->Put(!(checkFlags_ & kCheckInverted));
    Base::FocusChanged(gained);
}

template <class Base, class T> void IntChkEdit<Base, T>::AutoCheckBeforeScroll() {
    if (!(checkFlags_ & kCheckAutoCheck) || IsOn()) return;
    box_->Put(!(checkFlags_ & kCheckInverted));
    // Being off, the value is stored negative, so -12 becomes 12 and the scroll step that follows
    // starts from the visible number.
    this->current_ = Negate(this->current_);
}

// The template's members are defined only in this file, and the header declares these instances
// extern. Another base and type pair needs a line in both places.
template class IntChkEdit<S16Edit, int16_t>;
template class IntChkEdit<S32Edit, int32_t>;

VQ_DEFINE_RESPONSE_TABLE(S16ChkEdit, HEdit, OnMessage<&S16ChkEdit::EvCheckVScroll>(WM_VSCROLL))
VQ_DEFINE_RESPONSE_TABLE(S32ChkEdit, HEdit, OnMessage<&S32ChkEdit::EvCheckVScroll>(WM_VSCROLL))

void S16ChkEdit::SetInverted() {
    // The meaning and the box are flipped together, so IsOn gives the same answer before and
    // after. Call this once: a second call would flip the box again while the flag stays set.
    checkFlags_ |= kCheckInverted;
    box_->SetInitial(!box_->Initial());
    if (box_->IsCreated()) box_->Toggle();
}

LRESULT S16ChkEdit::EvCheckVScroll(WPARAM wParam, LPARAM lParam) {
    AutoCheckBeforeScroll();
    return EvVScroll(wParam, lParam);
}

LRESULT S32ChkEdit::EvCheckVScroll(WPARAM wParam, LPARAM lParam) {
    AutoCheckBeforeScroll();
    return EvVScroll(wParam, lParam);
}

// ---------------------------------------------------------------------------
// Scrolled edits

void edScrollBar::Forward(UINT code) {
    // The message carries the scroll code in its low word and the bar's handle in lParam, as a
    // Windows scroll bar sends it.
    if (edit_) edit_->Send(WM_VSCROLL, MAKEWPARAM(code, 0), HandleToLParam(GetHandle()));
}

QWidget* edScrollBar::MakeWidget(QWidget* parentWidget) {
    QWidget* w = ScrollBar::MakeWidget(parentWidget);
    if (auto* bar = qobject_cast<QScrollBar*>(w)) {
        // Only single and page steps are passed on; dragging the slider or jumping to an end falls
        // to the default case and leaves the edit unchanged. Qt's "add" direction is down, as in
        // the Windows codes.
        QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this](int action) {
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd:
                Forward(SB_LINEDOWN);
                break;
            case QAbstractSlider::SliderSingleStepSub:
                Forward(SB_LINEUP);
                break;
            case QAbstractSlider::SliderPageStepAdd:
                Forward(SB_PAGEDOWN);
                break;
            case QAbstractSlider::SliderPageStepSub:
                Forward(SB_PAGEUP);
                break;
            default:
                break;
            }
        });
    }
    return w;
}

IntEditScrl::IntEditScrl(Window* parent, int id, int scrollId, int32_t* var, int32_t min,
                         int32_t max)
    : IntEdit(parent, id, var, min, max) {
    // A scroll id of 0 means a field without a bar, so bar_ may be null and is tested before each
    // use.
    if (scrollId != 0) bar_ = new edScrollBar(parent, scrollId, this);
}

bool IntEditScrl::EnableWindow(bool enable) {
    if (bar_) bar_->EnableWindow(enable);
    return IntEdit::EnableWindow(enable);
}

void IntEditScrl::SetVisible(bool visible) {
    EnableWindow(visible);
    // Hiding also disables the field, and showing enables it again whatever its earlier enabled
    // state was.
    ShowWindow(visible ? SW_SHOW : SW_HIDE);
    if (bar_) bar_->ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

DblEditScrl::DblEditScrl(Window* parent, int id, int scrollId, double* var, const double* min,
                         const double* max)
    : DblEdit(parent, id, var, min, max) {
    if (scrollId != 0) bar_ = new edScrollBar(parent, scrollId, this);
}

bool DblEditScrl::EnableWindow(bool enable) {
    if (bar_) bar_->EnableWindow(enable);
    return DblEdit::EnableWindow(enable);
}

void DblEditScrl::SetVisible(bool visible) {
    EnableWindow(visible);
    ShowWindow(visible ? SW_SHOW : SW_HIDE);
    if (bar_) bar_->ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

double DblEditSPwr::StepValue(int dir, double factor) const {
    // A key factor above 1 raises to the 4th power, one below 1 to 1.414, and exactly 1 squares.
    // Stepping down uses the inverse exponent, so with factor 1 the value 3 steps up to 9 and 9
    // back down to 3.
    const double e = factor > 1 ? 4.0 : factor < 1 ? 1.414 : 2.0;
    // A NaN power (a negative value under a fractional exponent) keeps the value.
    if (dir > 0) {
        const double next = std::pow(current_, e);
        // Each direction is limited only at its own end: up at max_, down at min_.
        return std::isnan(next) ? current_ : std::min(next, max_);
    }
    const double next = std::pow(current_, 1 / e);
    return std::isnan(next) ? current_ : std::max(next, min_);
}

double DblEditSFac::StepValue(int dir, double factor) const {
    double b = 1;
    if (power_) {
        // Typed but uncommitted text in the power field is committed first, so the step uses the
        // base the user sees.
        if (power_->IsCreated() && power_->IsModified()) power_->Commit();
        b = power_->Current();
    } else if (base_) {
        b = *base_;
    }
    // With base 2 and factor 3 a step up multiplies by 8 and a step down by 1/8. Without a base or
    // power field b stays 1 and the value does not change.
    double f = std::pow(b, factor);
    if (dir < 0) f = 1 / f;
    // LastFactor returns the multiplier really used, thus the reciprocal after a step down.
    lastFactor_ = f;
    return current_ * f;
}

// ---------------------------------------------------------------------------
// TxtEdit

VQ_DEFINE_RESPONSE_TABLE(TxtEdit, HEdit, OnKey<&TxtEdit::EvTxtKeyDown>(WM_KEYDOWN),
                         OnKey<&TxtEdit::EvTxtChar>(WM_CHAR))

TxtEdit::TxtEdit(Window* parent, int id, NewStr* text)
    : HEdit(parent, id, 0), bound_(text), length_(-1) {}

// Without a bound target Refresh and Store do nothing, so the length of -1 has no effect until
// Bind replaces it.
TxtEdit::TxtEdit(Window* parent, int id, int textLimit)
    : HEdit(parent, id, textLimit), length_(-1) {}

void TxtEdit::SetupWindow() {
    HEdit::SetupWindow();
    Refresh();
}

void TxtEdit::Refresh() {
    if (!bound_) return;
    if (length_ < 0)
        ReplaceText(static_cast<NewStr*>(bound_)->Text());
    else if (length_ > 0) {
        // A buffer that is not terminated within its length shows its first
        // length - 1 characters.
        const char* b = static_cast<const char*>(bound_);
        ReplaceText(std::string(b, strnlen(b, static_cast<size_t>(length_ - 1))).c_str());
    } else {
        ReplaceText("");
    }
}

void TxtEdit::Bind(char* buffer, int size) {
    bound_ = buffer;
    // A negative length marks a NewStr, so a negative size must become 0, or the buffer would be
    // treated as one. The field keeps the pointer itself, so the buffer must stay valid while it
    // is bound.
    length_ = std::max(size, 0);
    Refresh();
}

void TxtEdit::Store() {
    if (!bound_) return;
    const std::string text = GetWindowText();
    if (length_ < 0) {
        auto* s = static_cast<NewStr*>(bound_);
        const auto n = static_cast<int32_t>(text.size() + 1);
        // Capacity n: room for the text and its terminating zero.
        if (static_cast<uint32_t>(n) >= s->Capacity()) s->ReserveDiscard(n - 1);
        std::memcpy(s->Data(), text.c_str(), text.size() + 1);
    } else if (length_ > 0) {
        // A buffer of 8 takes at most 7 bytes and the terminating zero; longer text is cut off. A
        // length of 0 writes nothing.
        const size_t n = std::min(text.size(), static_cast<size_t>(length_ - 1));
        char* b = static_cast<char*>(bound_);
        std::memcpy(b, text.data(), n);
        b[n] = 0;
    }
}

// The character is processed by the control after this handler; its text
// signal tells whether the character changed the text. The modified flag then
// is set by the change, or keeps its earlier state.
void TxtEdit::EvTxtChar(UINT, UINT, UINT) {
    charPending_ = true;
    DefaultProcessing();
}

void TxtEdit::EvTxtKeyDown(UINT key, UINT repeat, UINT flags) {
    // A character that changed no text leaves the mark set; clearing it at the next key keeps a
    // later change from being reported as typed.
    charPending_ = false;
    EvKeyDown(key, repeat, flags);
}

void TxtEdit::CharChangedText() {
    if (!charPending_) return;
    // Cleared before sending, so one character gives at most one notification even if the parent
    // changes the text while handling it.
    charPending_ = false;
    if (Window* parent = Parent())
        parent->Send(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(GetId()), WM_EDITFORWARDKEY),
                     HandleToLParam(GetHandle()));
}

QWidget* TxtEdit::MakeWidget(QWidget* parentWidget) {
    QWidget* w = HEdit::MakeWidget(parentWidget);
    // QLineEdit::textEdited comes only from user edits, but QPlainTextEdit::textChanged also fires
    // when the program sets the text. The charPending_ test in CharChangedText filters those out.
    if (auto* le = qobject_cast<QLineEdit*>(w))
        QObject::connect(le, &QLineEdit::textEdited, le, [this] { CharChangedText(); });
    else if (auto* te = qobject_cast<QPlainTextEdit*>(w))
        QObject::connect(te, &QPlainTextEdit::textChanged, te, [this] { CharChangedText(); });
    return w;
}
