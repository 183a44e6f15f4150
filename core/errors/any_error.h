// The program's exception classes, thrown and caught by value: AnyError and its
// subclasses MathError (arithmetic and command language) and ArryError (arrays).
#pragma once

#include <cstdint>

class Arry;

class AnyError {
public:
    static constexpr int32_t kMessageSize = 80;

    // The message is a bounded copy of `text` (at most 79 characters); null gives
    // the empty message.
    explicit AnyError(const char* text = nullptr);
    virtual ~AnyError() = default;
    AnyError(const AnyError&) = default;
    AnyError& operator=(const AnyError&) = default;

    // The message in one static buffer shared by all errors; each call overwrites
    // it, so a caller that keeps the text beyond the next call copies it.
    virtual const char* What() const;

    int32_t Code() const { return code; }
    const char* Message() const { return message; }

protected:
    int32_t code = 0;
    char message[kMessageSize] = {};
};

class MathError : public AnyError {
public:
    explicit MathError(const char* text = nullptr) : AnyError(text) {}
};

class ArryError : public AnyError {
public:
    // The twelve fixed messages, by code.
    enum : int32_t {
        kUnknown = 0,
        kBadIndex = 1,
        kBadDimension = 2,
        kOutOfMemory = 3,
        kBadSize = 4,
        kUnequalSizes = 5,
        kNotFor1D = 6,
        kOnlyFor1D = 7,
        kBadType = 8,
        kUnequalTypes = 9,
        kIncompatibleShapes = 10,
        kNoPrintFunction = 11,
    };
    static constexpr int32_t kMessageCount = 12;

    // The table text of `code`; code 0's text for codes outside the table.
    static const char* MessageText(int32_t code);

    ArryError(int32_t code, const Arry* array, int32_t value);
    ArryError(int32_t code, int32_t value) : ArryError(code, nullptr, value) {}

    int32_t Value() const { return value; }
    const Arry* Array() const { return array; }

private:
    int32_t value = 0;
    const Arry* array = nullptr;
};

// Masks the floating-point exceptions invalid operation, division by zero and
// overflow, so that such operations yield infinities and NaN instead of trapping.
// SIGFPE keeps its default handling: on Linux the signal also reports integer
// division by zero, which must never be ignored and resumed.
void SetupFloatingPoint();

// Saturating conversions of a double; true when the value converted without
// clamping. The bounds themselves are not clamped; NaN is not out of range and
// converts as the processor's truncating conversion does.
bool ClampToInt16(double value, int16_t* target);
bool ClampToUInt16(double value, uint16_t* target);
bool ClampToInt32(double value, int32_t* target);
bool ClampToUInt32(double value, uint32_t* target);
