// The number fields: display, reading, validation and stepping.
#include "uikit/controls/number_edit.h"

#include "core/errors/any_error.h"
#include "core/strings/non_finite.h"
#include "core/strings/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// Moves a number between the field's text, current_ and the variable behind bound_; without a
// variable, bound_ points at current_ itself, so the same code serves both cases. Input passes
// through IsValid, whose ParseValue call sets current_ and whose CheckRange call tests the limits,
// before Commit or Store writes the variable. Steps are limited by StepValue instead. A minimum
// above the maximum turns the range into an excluded band between the two.
constexpr double kDblLimit = 1.797693e+308;

// Saturating, truncating conversions of an evaluated number.
void Convert(double x, int32_t* t) {
    ClampToInt32(x, t);
}
void Convert(double x, uint32_t* t) {
    ClampToUInt32(x, t);
}
void Convert(double x, int16_t* t) {
    ClampToInt16(x, t);
}
void Convert(double x, uint16_t* t) {
    ClampToUInt16(x, t);
}
void Convert(double x, double* t) {
    *t = x;
}

template <class T> T ToValue(double x) {
    if constexpr (!std::is_floating_point_v<T>) {
        if (std::isnan(x)) return 0; // NaN never reaches an integer field as garbage
    }
    T t{};
    Convert(x, &t);
    return t;
}

// The first line of a field, cut to fit a buffer of `size` characters; `fits`
// tells whether it did.
std::string LineFor(const HEdit& edit, size_t size, bool* fits) {
    std::string line = edit.FirstLine();
    *fits = line.size() < size;
    // Size 40 leaves 39 characters, as a buffer with a terminating zero would.
    if (!*fits) line.resize(size - 1);
    return line;
}

} // namespace

// ---------------------------------------------------------------------------
// NumberEdit

template <class T>
NumberEdit<T>::NumberEdit(win::Window* parent, int id, int textLimit, T* var, T min, T max)
    : HEdit(parent, id, textLimit),
      bound_(var ? static_cast<void*>(var) : static_cast<void*>(&current_)), min_(min), max_(max) {
    // Read at once, so that current_ is right before the window exists.
    if (var) current_ = *var;
}

template <class T> void NumberEdit<T>::SetupWindow() {
    HEdit::SetupWindow();
    if (IsInternal()) return;
    DisplayValue(*Bound());
    SetModified(false);
}

template <class T> void NumberEdit<T>::DisplayValue(T value) {
    // Taken over even without a window; only the text needs one.
    current_ = value;
    if (!IsCreated()) return;
    ReplaceText((flags_ & kEditBlank) ? nullptr : FormatValue(value).c_str());
    // ReplaceText has just cleared the flag. Setting it makes a later Commit read the shown value;
    // callers that show an already stored value clear it again.
    SetModified();
}

template <class T> T NumberEdit<T>::StepValue(int dir, double factor) const {
    const double cur = static_cast<double>(current_);
    const double lo = static_cast<double>(min_), hi = static_cast<double>(max_);
    const double step = static_cast<double>(step_);
    double delta = dir * factor * step;
    // Integer fields move by whole numbers: a step of 25 with factor 0.1 gives 2.5 and moves by 2.
    if constexpr (!std::is_floating_point_v<T>) delta = std::trunc(delta);
    // A step that vanished is replaced by dir, so a key still moves the value: step 1 with factor
    // 0.1 is truncated to 0 and becomes 1 for dir 1. For signed types a negative step keeps its
    // reversed direction.
    if (!(delta != 0) || std::isnan(delta)) {
        if constexpr (std::is_unsigned_v<T>)
            delta = dir;
        else
            delta = step > 0 ? dir : -dir;
    }
    if (lo <= hi) {
        // Comparing with hi - delta finds the end before the sum is formed: at 98 with limit 100
        // and delta 5, 98 is above 95 and the result is exactly max_.
        if (dir > 0 && cur > hi - delta) return max_;
        if (dir < 0 && cur < lo - delta) return min_;
        double next = cur + delta;
        // These bounds also catch a delta that runs against dir, as a negative step produces, and
        // a current value that lay outside the range.
        if (next > hi) next = hi;
        if (next < lo) next = lo;
        return ToValue<T>(next);
    }
    const double next = cur + delta;
    // A step that lands in the band jumps across it in the direction of dir. With min_ 10 and max_
    // 5, going up from 5 by 1 gives 6 and so 10, and going down from 10 gives 5.
    if (hi < next && next < lo) return dir <= 0 ? max_ : min_;
    return ToValue<T>(next);
}

template <class T> void NumberEdit<T>::BindVar(T* var) {
    // Null detaches the field from its variable but keeps the current value, which becomes its own
    // storage.
    bound_ = var ? static_cast<void*>(var) : static_cast<void*>(&current_);
    DisplayValue(*Bound());
    if (IsCreated()) SetModified(false);
}

template <class T> void NumberEdit<T>::BindVarRange(T* var, T min, T max) {
    min_ = min;
    max_ = max;
    BindVar(var);
}

template <class T> void NumberEdit<T>::Refresh() {
    DisplayValue(*Bound());
    SetModified(false);
}

template <class T> void NumberEdit<T>::SetValue(T value) {
    current_ = value;
    // Unbinds the field: the variable bound before is no longer written.
    bound_ = &current_;
    DisplayValue(current_);
    SetModified(false);
}

template <class T> void NumberEdit<T>::SetValueRange(T value, T min, T max) {
    min_ = min;
    max_ = max;
    SetValue(value);
}

template <class T> T NumberEdit<T>::GetValue() {
    // The text is not read here, so typed input counts only after IsValid, Commit or ParseAndStore
    // has taken it into current_.
    SetModified(false);
    return current_;
}

template <class T> void NumberEdit<T>::Store() {
    SetModified(false);
    *Bound() = current_;
}

template <class T> bool NumberEdit<T>::Commit() {
    // An unchanged field still shows the current value: reading its text back
    // would only lose the digits the display rounded away.
    if (IsCreated() && !IsModified()) {
        *Bound() = current_;
        return true;
    }
    // IsValid shows its own error box and on success has already put the parsed value into
    // current_. On failure the variable stays unwritten and the field stays modified.
    if (!IsValid(false)) return false;
    SetModified(false);
    *Bound() = current_;
    return true;
}

template <class T> void NumberEdit<T>::AcceptInput() {
    if (!(flags_ & (kEditAcceptNotify | kEditAccept | kEditStoreAtOnce))) return;
    // The modified test keeps untouched text from being read and reported again.
    if (!IsCreated() || !IsModified() || !IsValid(false)) return;
    // Without kEditStoreAtOnce the modified flag stays set, so a later Commit still reads the text
    // and writes the variable.
    if (flags_ & kEditStoreAtOnce) Store();
    NotifyChange(2);
}

template <class T> void NumberEdit<T>::Step(int dir, double factor) {
    if (dir == 0) return;
    T next;
    if (factor != 0) { // NaN counts as not 0
        // Typed text that was not accepted yet is the starting point: typing 12 and pressing Up
        // gives 13 with step 1. No range check is needed, as StepValue limits the result.
        if (IsCreated() && IsModified()) ParseValue(nullptr);
        next = StepValue(dir, factor);
    } else {
        next = dir < 0 ? min_ : max_;
    }
    current_ = next;
    if (flags_ & kEditStoreAtOnce) {
        *Bound() = next;
        DisplayValue(*Bound());
        SetModified(false);
    } else {
        DisplayValue(next);
    }
    // Sent last, so that the parent already finds the new value and text.
    NotifyChange(1);
}

template <class T> void NumberEdit<T>::ParseAndStore() {
    // No range check and no error box: empty text keeps the bound value, or gives NaN where a
    // DblEdit allows it, and text that cannot be evaluated gives 0.
    ParseValue(nullptr);
    SetModified(false);
    *Bound() = current_;
}

template <class T> void NumberEdit<T>::SetBlank(bool blank) {
    // Returning when nothing changes keeps text the user is typing from being overwritten by the
    // redisplay.
    if (((flags_ & kEditBlank) != 0) == blank) return;
    if (blank)
        flags_ |= kEditBlank;
    else
        flags_ &= static_cast<uint16_t>(~kEditBlank);
    DisplayValue(current_);
}

// Tests the number as evaluated, not current_, because the conversion to T saturates: 70000 in an
// int16_t field becomes 32767 and would pass a maximum of 32767.
template <class T> bool NumberEdit<T>::CheckRange(double x, bool quiet) {
    const double lo = static_cast<double>(min_), hi = static_cast<double>(max_);
    int kind = 0;
    std::string text;
    if (lo <= hi) {
        if (x > hi) {
            kind = 1;
            text = FormatValue(max_);
        } else if (x < lo) {
            kind = 2;
            text = FormatValue(min_);
        }
    } else if (hi < x && x < lo) {
        // The limits themselves are allowed: with min_ 10 and max_ 5 the message names "5 bis 10",
        // yet 5 and 10 are accepted.
        kind = 3;
        text = FormatValue(max_) + " bis " + FormatValue(min_);
    }
    if (kind == 0) return true;
    // ParseValue has already overwritten current_; with a variable bound, its value is taken back
    // from there.
    current_ = *Bound();
    if (!quiet) ShowInputError(kind, text.c_str());
    return false;
}

// ---------------------------------------------------------------------------
// IntegerEdit

template <class T> std::string IntegerEdit<T>::FormatValue(T value) const {
    char buffer[40];
    if constexpr (std::is_signed_v<T>)
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    else
        std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value));
    return buffer;
}

// Never reports an error: text that cannot be evaluated counts as 0, so IsValid has to look for
// errors before it calls this.
template <class T> T IntegerEdit<T>::ParseValue(double* out) {
    bool fits = false;
    const std::string line = LineFor(*this, 40, &fits);
    double number = 0;
    if (fits) {
        const int32_t r = CheckIntegerText(line.c_str(), std::is_signed_v<T>);
        // Empty input keeps the bound value instead of becoming 0.
        if (r == 0) {
            this->current_ = *this->Bound();
            if (out) *out = static_cast<double>(this->current_);
            return this->current_;
        }
        if (r == 1)
            number = StrToDoubleX(line.c_str(), static_cast<const char**>(nullptr));
        else if (EvaluateWithCommaRetry(line.c_str(), &number))
            number = 0;
    } else if (EvaluateWithCommaRetry(line.c_str(), &number)) {
        number = 0;
    }
    this->current_ = ToValue<T>(number);
    // The caller gets the number before truncation and saturation, which CheckRange relies on.
    if (out) *out = number;
    return this->current_;
}

template <class T> bool IntegerEdit<T>::IsValid(bool quiet) {
    auto fail = [&](const char* message) {
        if (!quiet) this->ShowInputError(-1, message);
        return false;
    };
    const std::string line = this->FirstLine();
    // The same bound as in ParseValue, so that a line which would be cut there is refused here.
    if (line.size() >= 40) return fail("Die Eingabe ist zu lang!");
    if (CheckIntegerText(line.c_str(), std::is_signed_v<T>) < 0) {
        // A plain number such as 2.5 gets its own message. An expression with the result 2.5 is
        // not caught here and is truncated to 2.
        if (CheckNumberText(line.c_str(), false) == 1)
            return fail("Hier sind nur ganzzahlige Werte erlaubt!");
        double y = 0;
        // Evaluated without the comma retry, so an integer field refuses text that needs its
        // commas read as decimal points.
        if (const char* error = EvaluateScalar(line.c_str(), &y)) return fail(error);
        if (std::is_unsigned_v<T> && y < 0) return fail("Negative Werte sind hier nicht erlaubt!");
    }
    double x = 0;
    this->ParseValue(&x);
    return this->CheckRange(x, quiet);
}

// ---------------------------------------------------------------------------
// DblEdit

DblEdit::DblEdit(win::Window* parent, int id, double* var, const double* min, const double* max)
    : NumberEdit<double>(parent, id, 80, var, min ? *min : -kDblLimit, max ? *max : kDblLimit) {
    // The width of the range decides the digits: 0 to 1000 gives 3, -600 to 600 gives 4. With both
    // default limits the sum overflows to infinity, which also gives 4.
    digits_ = std::fabs(min_) + std::fabs(max_) > 1000 ? 4 : 3;
}

std::string DblEdit::FormatValue(double value) const {
    char buffer[512];
    // One significant digit more than digits_, kept between 1 and 41; digits_ 3 shows 12.3456 as
    // 12.35.
    const int precision = digits_ < 0 ? 1 : digits_ > 40 ? 41 : digits_ + 1;
    if (FormatNonFinite(buffer, value) == 0)
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    return buffer;
}

double DblEdit::ParseValue(double* out) {
    bool fits = false;
    const std::string line = LineFor(*this, 80, &fits);
    double number = 0;
    // A line that was cut skips the plain-number path and goes to the evaluator.
    const int32_t r = fits ? CheckNumberText(line.c_str(), true) : -1;
    if (r == 0) {
        // Empty input is a value of its own only where NaN is allowed; elsewhere it keeps the
        // bound value.
        current_ = (flags_ & kEditAllowNaN) ? NaNValue : *Bound();
        if (out) *out = current_;
        return current_;
    }
    if (r == 1)
        number = StrToDoubleX(line.c_str(), static_cast<const char**>(nullptr));
    else if (EvaluateWithCommaRetry(line.c_str(), &number))
        number = 0;
    current_ = number;
    if (out) *out = number;
    return current_;
}

bool DblEdit::IsValid(bool quiet) {
    auto fail = [&](const char* message) {
        if (!quiet) ShowInputError(-1, message);
        return false;
    };
    const std::string line = FirstLine();
    if (line.size() >= 80) return fail("Die Eingabe ist zu lang!");
    if (CheckNumberText(line.c_str(), true) < 0) {
        double y = 0;
        // Evaluated here only for the error text, since ParseValue below would turn a failure into
        // 0 without a word.
        if (const char* error = EvaluateWithCommaRetry(line.c_str(), &y)) return fail(error);
    }
    double x = 0;
    ParseValue(&x);
    // Has to come before CheckRange, where every comparison with NaN is false and NaN would pass
    // as being within the limits.
    if (IsNaNSigned(x) != 0) {
        if (flags_ & kEditAllowNaN) return true;
        return fail("Die Werte +/-NAN sind hier nicht erlaubt!");
    }
    return CheckRange(x, quiet);
}

void DblEdit::SetDigits(int16_t digits) {
    if (digits == digits_) return;
    digits_ = digits;
    // Typed input is committed before the redisplay would overwrite it. If Commit refuses it, the
    // text stays and the new digits apply from the next display.
    if (IsCreated() && (!IsModified() || Commit())) Show(&current_);
}

void DblEdit::Show(const double* value) {
    DisplayValue(*value);
    SetModified(false);
}

// Affects later reading and checking only; the text and current_ stay as they are.
void DblEdit::SetAllowNaN(bool allow) {
    if (allow)
        flags_ |= kEditAllowNaN;
    else
        flags_ &= static_cast<uint16_t>(~kEditAllowNaN);
}

// The template bodies are in this source file, so a field of another type needs its instantiation
// here to link, and a Convert overload for that type as well.
template class NumberEdit<int32_t>;
template class NumberEdit<uint32_t>;
template class NumberEdit<int16_t>;
template class NumberEdit<uint16_t>;
template class NumberEdit<double>;
template class IntegerEdit<int32_t>;
template class IntegerEdit<uint32_t>;
template class IntegerEdit<int16_t>;
template class IntegerEdit<uint16_t>;
