// Printing of arrays through the installed print function: rows separated by
// newlines, a "[i,j,*,*]" header in front of every two-dimensional slice of a
// higher-dimensional view, one call per element.
#include "core/arrays/arry_print.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/arrays/arry_scalar_p.h"
#include "core/strings/number_format.h"

namespace {

ArryPrintFunc gPrintFunc = nullptr;

// The callback result that ends the current row.
constexpr int kPrintFailed = -1;

// Room for one formatted float or double; a wider format is cut, never overrun.
constexpr int32_t kElementTextSize = 512;

template <class T>
int PrintElement(ArryPrintFunc print, const char* format, const T& x, int32_t type) {
    if constexpr (kArryIsComplex<T>) {
        return print(format, x.re, x.im);
    } else if constexpr (kArryIsInteger<T>) {
        // The platform's long of type 2 is 64 bits here: its "%ld" needs a long.
        if (type == kArryLong) return print(format, long(x));
        return print(format, int(x));
    } else {
        if (type == kArryLongDouble) return print(format, double(x));
        char text[kElementTextSize];
        SprintfX(text, kElementTextSize, format, double(x));
        return print("%s", text);
    }
}

template <class T>
void PrintRows(const ArryStrided& view, ArryPrintFunc print, const char* format, int32_t type) {
    bool output = false;
    // One callback call; false when it failed. Any output that succeeded counts.
    const auto emit = [&](int result) {
        if (result == kPrintFailed) return false;
        output = true;
        return true;
    };
    const int32_t n = view.n;
    ArryForEachRow(view, [&](char* p, int64_t step, int32_t count, const int32_t* index) {
        if (n >= 3 && index[n - 2] == 0) {
            if (output && !emit(print("\n"))) return true;
            if (!emit(print("["))) return true;
            for (int32_t d = 0; d < n - 2; ++d) {
                if (!emit(print("%d,", int(index[d])))) return true;
            }
            if (!emit(print("*,*]"))) return true;
        }
        if (output && !emit(print("\n"))) return true;
        for (int32_t i = 0; i < count; ++i, p += step) {
            if (!emit(PrintElement(print, format, *reinterpret_cast<const T*>(p), type))) break;
        }
        return true;
    });
}

} // namespace

ArryPrintFunc ArrySetPrintFunc(ArryPrintFunc func) {
    const ArryPrintFunc previous = gPrintFunc;
    gPrintFunc = func;
    return previous;
}

ArryPrintFunc ArryGetPrintFunc() {
    return gPrintFunc;
}

void ArryScalarPrint(const Arry& array, const char* format) {
    const ArryPrintFunc print = gPrintFunc;
    if (!print || !format) return;
    const ArryStrided view(array);
    ArryDispatch(array.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        PrintRows<T>(view, print, format, array.Type());
    });
}

Arry& Arry::Print(const char* format) {
    if (!gPrintFunc) throw ArryError(ArryError::kNoPrintFunction, this, 0);
    ArryScalarOp(*this, kArryPrint, const_cast<char*>(format ? format : kArryPrintFormat[type]),
                 nullptr);
    return *this;
}
