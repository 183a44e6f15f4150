// The exception classes, the floating-point set-up and the saturating conversions.
#include "core/errors/any_error.h"

#include "core/strings/text_helpers.h"

#include <cfenv>
#include <cmath>

namespace {

const char* const kArryMessages[ArryError::kMessageCount] = {
    "Unbekannter Fehler",
    "Ungültiger Array-Index",
    "Ungültige Array-Dimension",
    "Nicht genügend Speicher",
    "Unzulässige Arraygröße",
    "Ungleiche Arraygrößen",
    "Operation nicht zulässig für 1D-Arrays",
    "Operation nur für 1D-Arrays zulässig",
    "Operation für Datentyp nicht möglich",
    "Ungleiche Datentypen",
    "Arrayformen sind nicht kompatibel",
    "Print-Funktion nicht initialisiert",
};

char whatBuffer[AnyError::kMessageSize];

// The x86-64 conversion of NaN or an out-of-range double to a 32-bit integer gives
// the "integer indefinite" value; C++ leaves it undefined, so it is spelled out.
int32_t TruncateToInt32(double value) {
    if (std::isnan(value) || value >= 2147483648.0 || value < -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// The same for the 64-bit conversion through which unsigned and 16-bit targets go.
int64_t TruncateToInt64(double value) {
    if (std::isnan(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

} // namespace

AnyError::AnyError(const char* text) {
    StrCopyN(message, text, kMessageSize);
}

const char* AnyError::What() const {
    StrCopyN(whatBuffer, message, kMessageSize);
    return whatBuffer;
}

const char* ArryError::MessageText(int32_t code) {
    if (code < 0 || code >= kMessageCount) return kArryMessages[kUnknown];
    return kArryMessages[code];
}

ArryError::ArryError(int32_t code_, const Arry* array_, int32_t value_)
    : AnyError(MessageText(code_)), value(value_), array(array_) {
    code = code_;
}

void SetupFloatingPoint() {
    // Masked is the glibc default; clearing the three enables makes it so even if
    // a library enabled them.
    fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    std::feclearexcept(FE_ALL_EXCEPT);
}

bool ClampToInt16(double value, int16_t* target) {
    if (value > 32767.0) {
        *target = 32767;
        return false;
    }
    if (value < -32768.0) {
        *target = -32768;
        return false;
    }
    // A 16-bit store of the 32-bit conversion, as the processor does it: NaN gives 0.
    *target = static_cast<int16_t>(TruncateToInt32(value));
    return true;
}

bool ClampToUInt16(double value, uint16_t* target) {
    if (value > 65535.0) {
        *target = 65535;
        return false;
    }
    if (value < 0.0) {
        *target = 0;
        return false;
    }
    *target = static_cast<uint16_t>(TruncateToInt32(value));
    return true;
}

bool ClampToInt32(double value, int32_t* target) {
    if (value > 2147483647.0) {
        *target = 2147483647;
        return false;
    }
    if (value < -2147483648.0) {
        *target = INT32_MIN;
        return false;
    }
    *target = TruncateToInt32(value);
    return true;
}

bool ClampToUInt32(double value, uint32_t* target) {
    if (value > 4294967295.0) {
        *target = 4294967295u;
        return false;
    }
    if (value < 0.0) {
        *target = 0;
        return false;
    }
    *target = static_cast<uint32_t>(TruncateToInt64(value));
    return true;
}
