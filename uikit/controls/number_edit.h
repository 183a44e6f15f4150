// The number fields: IntEdit, S32Edit, U32Edit, ASTEdit, S16Edit, U16Edit and
// DblEdit. Each is bound to a variable of the caller (or keeps its own value),
// shows it, reads typed numbers or command-language expressions, validates them
// against its limits (or, with maximum < minimum, against the excluded band
// between them), steps the value and tells its parent about changes.
#pragma once

#include "uikit/controls/hedit.h"

#include <cstdint>
#include <string>

template <class T> class NumberEdit : public HEdit {
public:
    // Shows the value (nothing while blank) and marks the field as changed.
    virtual void DisplayValue(T value);
    // Reads the text into the current value; out receives the unconverted number.
    virtual T ParseValue(double* out = nullptr) = 0;
    // The value one step away from the current one; changes nothing.
    virtual T StepValue(int dir, double factor) const;
    // Validates the text; shows the input-error box unless quiet.
    virtual bool IsValid(bool quiet) = 0;
    // The value in the field's display format.
    virtual std::string FormatValue(T value) const = 0;

    void BindVar(T* var);
    void BindVarRange(T* var, T min, T max);
    void Refresh();
    void SetValue(T value);
    void SetValueRange(T value, T min, T max);
    void SetRange(T min, T max) {
        min_ = min;
        max_ = max;
    }
    T GetValue();
    void Store();
    bool Commit();
    void AcceptInput() override;
    void Step(int dir, double factor) override;
    void ParseAndStore();
    void SetBlank(bool blank);
    void SetStep(T step) { step_ = step; }

    T Current() const { return current_; }
    T Minimum() const { return min_; }
    T* Bound() const { return static_cast<T*>(bound_); }
    bool IsInternal() const { return bound_ == &current_; }

protected:
    NumberEdit(win::Window* parent, int id, int textLimit, T* var, T min, T max);
    void SetupWindow() override;
    void ShowCurrent() override { DisplayValue(current_); }
    // The range test of a read number x; shows the box for kinds 1 to 3 unless
    // quiet, and resets the current value to the bound one on failure.
    bool CheckRange(double x, bool quiet);

    void* bound_;
    T current_{};
    T min_, max_;
    T step_ = 1;
};

// The integer fields, sharing their reading and validation.
template <class T> class IntegerEdit : public NumberEdit<T> {
public:
    T ParseValue(double* out = nullptr) override;
    bool IsValid(bool quiet) override;
    std::string FormatValue(T value) const override;

protected:
    IntegerEdit(win::Window* parent, int id, T* var, T min, T max)
        : NumberEdit<T>(parent, id, 40, var, min, max) {}
};

extern template class NumberEdit<int32_t>;
extern template class NumberEdit<uint32_t>;
extern template class NumberEdit<int16_t>;
extern template class NumberEdit<uint16_t>;
extern template class NumberEdit<double>;
extern template class IntegerEdit<int32_t>;
extern template class IntegerEdit<uint32_t>;
extern template class IntegerEdit<int16_t>;
extern template class IntegerEdit<uint16_t>;

class IntEdit : public IntegerEdit<int32_t> {
public:
    IntEdit(win::Window* parent, int id) : IntEdit(parent, id, nullptr) {}
    IntEdit(win::Window* parent, int id, int32_t* var)
        : IntEdit(parent, id, var, -2147483647, 2147483647) {}
    IntEdit(win::Window* parent, int id, int32_t* var, int32_t min, int32_t max)
        : IntegerEdit<int32_t>(parent, id, var, min, max) {}
};

class S32Edit : public IntegerEdit<int32_t> {
public:
    S32Edit(win::Window* parent, int id) : S32Edit(parent, id, nullptr) {}
    S32Edit(win::Window* parent, int id, int32_t* var)
        : S32Edit(parent, id, var, INT32_MIN, INT32_MAX) {}
    S32Edit(win::Window* parent, int id, int32_t* var, int32_t min, int32_t max)
        : IntegerEdit<int32_t>(parent, id, var, min, max) {}
};

class U32Edit : public IntegerEdit<uint32_t> {
public:
    U32Edit(win::Window* parent, int id)
        : IntegerEdit<uint32_t>(parent, id, nullptr, 0, UINT32_MAX) {}
};

class ASTEdit : public IntegerEdit<uint32_t> {
public:
    ASTEdit(win::Window* parent, int id)
        : IntegerEdit<uint32_t>(parent, id, nullptr, 0, UINT32_MAX) {}
    ASTEdit(win::Window* parent, int id, uint32_t* var, uint32_t min, uint32_t max)
        : IntegerEdit<uint32_t>(parent, id, var, min, max) {}
};

class S16Edit : public IntegerEdit<int16_t> {
public:
    S16Edit(win::Window* parent, int id) : S16Edit(parent, id, nullptr) {}
    S16Edit(win::Window* parent, int id, int16_t* var)
        : S16Edit(parent, id, var, INT16_MIN, INT16_MAX) {}
    S16Edit(win::Window* parent, int id, int16_t* var, int16_t min, int16_t max)
        : IntegerEdit<int16_t>(parent, id, var, min, max) {}
};

class U16Edit : public IntegerEdit<uint16_t> {
public:
    U16Edit(win::Window* parent, int id) : U16Edit(parent, id, nullptr) {}
    U16Edit(win::Window* parent, int id, uint16_t* var) : U16Edit(parent, id, var, 0, UINT16_MAX) {}
    U16Edit(win::Window* parent, int id, uint16_t* var, uint16_t min, uint16_t max)
        : IntegerEdit<uint16_t>(parent, id, var, min, max) {}
};

class DblEdit : public NumberEdit<double> {
public:
    DblEdit(win::Window* parent, int id) : DblEdit(parent, id, nullptr) {}
    DblEdit(win::Window* parent, int id, double* var)
        : DblEdit(parent, id, var, nullptr, nullptr) {}
    // Null limits take the defaults (+-1.797693e+308).
    DblEdit(win::Window* parent, int id, double* var, const double* min, const double* max);

    double ParseValue(double* out = nullptr) override;
    bool IsValid(bool quiet) override;
    // +INF, -NAN, ... for non-finite values, else digits + 1 significant digits.
    std::string FormatValue(double value) const override;

    void SetDigits(int16_t digits);
    int16_t Digits() const { return digits_; }
    void Show(const double* value);
    void SetAllowNaN(bool allow);

private:
    int16_t digits_;
};
