// Infinity and NaN: text forms, constants and sign-aware tests.
#include "core/strings/non_finite.h"

#include <cstring>

namespace {

// Works on the bit pattern of a double, because a NaN compares unequal even to itself and its sign
// shows only in the top bit. With all exponent bits set, a zero mantissa means infinity and any
// other a NaN. FormatNonFinite writes the forms that ParseNonFinite reads back, keeping kind and
// sign.
constexpr uint64_t kExponent64 = 0x7FF0000000000000;
constexpr uint64_t kMantissa64 = 0x000FFFFFFFFFFFFF;

int32_t SignOf64(uint64_t bits) {
    return (bits >> 63) ? -1 : 1;
}

bool IsLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

int32_t FormatNonFinite(char* buffer, double x) {
    const auto bits = std::bit_cast<uint64_t>(x);
    if ((bits & kExponent64) != kExponent64) return 0;
    buffer[0] = (bits >> 63) ? '-' : '+';
    // Copies four bytes to include the literal's terminator.
    std::memcpy(buffer + 1, (bits & kMantissa64) ? "NAN" : "INF", 4);
    return 4;
}

int32_t ParseNonFinite(const char* text, double* out) {
    if (!text || (text[0] != '+' && text[0] != '-')) return 0;
    const bool negative = text[0] == '-';
    double value;
    if (std::strncmp(text + 1, "INF", 3) == 0) {
        value = negative ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
    } else if (std::strncmp(text + 1, "NAN", 3) == 0) {
        value = std::bit_cast<double>(negative ? uint64_t{0xFFF8000000000000}
                                               : uint64_t{0x7FF8000000000000});
    } else {
        return 0;
    }
    // Rejects longer words: "+INF)" is accepted, "+INFO" is not.
    if (IsLetterOrDigit(text[4])) return 0;
    if (out) *out = value;
    return 4;
}

int32_t IsNaNSigned(double x) {
    const auto bits = std::bit_cast<uint64_t>(x);
    return ((bits & kExponent64) == kExponent64 && (bits & kMantissa64)) ? SignOf64(bits) : 0;
}
